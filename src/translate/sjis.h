// Translation with Shift-JIS (code page 932) on one side.
#pragma once

#include <cstdint>

#include "format/table_file.h"
#include "store/handle.h"
#include "store/store.h"

inline bool IsSjisCodePage(CodePageId cp)
{
    return cp == CP_SJIS || cp == CP_SJIS_ALT;
}

// 932 text to UTF-16 and UTF-16 to 932 with the table at index, resident
// (the whole of a source, an odd last byte of UTF-16 aside, is translated:
// srcLen is at least 1, and at least 2 for UTF-16).
IntlStatus SjisToUnicode(IntlHandle *handle, uint16_t index, const uint8_t *src, uint32_t srcLen, uint8_t *dst);
IntlStatus UnicodeToSjis(IntlHandle *handle, uint16_t index, const uint8_t *src, uint32_t srcLen, uint8_t *dst);

// 932 and a code page other than 1200, through Unicode.
IntlStatus TranslateSjisPages(IntlHandle *handle, CodePageId fromCp, const uint8_t *src, uint32_t srcLen,
                              CodePageId toCp, uint8_t *dst);

// tuIntlTranslateStr for a pair with 932 on one side (fromCp != toCp,
// neither 0).  Inline, so that a call with 1200 on the other side finds its
// table and, with no text, returns from the export itself.
inline IntlStatus TranslateSjis(IntlHandle *handle, CodePageId fromCp, const uint8_t *src, uint32_t srcLen,
                                CodePageId toCp, uint8_t *dst)
{
    if (fromCp != CP_UNICODE && toCp != CP_UNICODE)
        return TranslateSjisPages(handle, fromCp, src, srcLen, toCp, dst);
    uint16_t index = 0;
    IntlStatus status = FindConvTableLoaded(handle, fromCp, toCp, &index);
    if (status != INTL_OK)
        return status;
    if (fromCp == CP_UNICODE)
        return srcLen >= 2 ? UnicodeToSjis(handle, index, src, srcLen, dst) : INTL_OK;
    return srcLen != 0 ? SjisToUnicode(handle, index, src, srcLen, dst) : INTL_OK;
}
