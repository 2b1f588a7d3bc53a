// Translation with Shift-JIS (code page 932) on one side.
#pragma once

#include <cstdint>

#include "format/table_file.h"
#include "store/handle.h"

inline bool IsSjisCodePage(CodePageId cp)
{
    return cp == CP_SJIS || cp == CP_SJIS_ALT;
}

// tuIntlTranslateStr for a pair with 932 on one side (fromCp != toCp,
// neither 0).
IntlStatus TranslateSjis(IntlHandle *handle, CodePageId fromCp, const uint8_t *src, uint32_t srcLen,
                         CodePageId toCp, uint8_t *dst);
