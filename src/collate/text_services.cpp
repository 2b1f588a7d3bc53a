// Split point, highest character and normalisation.
#include <cstddef>

#include "collate/weight.h"
#include "format/table_file.h"
#include "store/store.h"

// Answers three questions about text by looking its characters up in tables reached through the
// handle: where it may be cut without parting a contracting pair, which upper-half byte sorts
// last, and what each character normalises to. Text in a single-byte code page goes through a
// to-Unicode table first, because the sort and normalisation tables are indexed by Unicode value.
// Each function finds its tables before it uses them and hands back the status of a failed search.
// Lengths for the split are in bytes, whereas normalisation counts characters and rewrites the
// text in place.
TINTL_API IntlStatus TINTL_CALL tuIntlSplitStr(IntlHandle *handle, CodePageId codePage, const void *text,
                                               uint16_t splitLen, uint16_t *length)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    if (codePage == CP_SJIS || codePage == CP_NONE) {
        *length = splitLen;
        return INTL_OK;
    }
    const bool isUnicode = codePage == CP_UNICODE;
    const uint16_t step = isUnicode ? 2 : 1;
    // An odd split would fall inside a 16-bit unit, so it is rounded down: 7 becomes 6.
    uint16_t split = isUnicode ? static_cast<uint16_t>(splitLen & ~1u) : splitLen;

    uint16_t sortIndex = 0;
    IntlStatus status = FindSortTable(handle, 0, &sortIndex, 1);
    if (status != INTL_OK)
        return status;
    // The same parameter brings the text's total length in and takes the split point out, so the
    // total has to be saved before the write below.
    const uint16_t total = *length;
    // A split point past the text is taken back to its end (a whole number
    // of characters for Unicode), so that no byte past the text is read.
    if (split > total)
        split = isUnicode ? static_cast<uint16_t>(total & ~1u) : total;
    *length = split;
    const SortDirEntry &sort = handle->sortDir[sortIndex];
    // With no character before the split point there is nothing to keep
    // together.
    if (sort.contractions == nullptr || split < step)
        return INTL_OK;

    const auto *bytes = static_cast<const uint8_t *>(text);
    const uint8_t *toUnicode = nullptr;
    uint32_t toUnicodeSize = 0;
    uint16_t u = 0;
    if (isUnicode) {
        u = ReadU16(bytes + split - 2);
    } else {
        uint16_t convIndex = 0;
        status = FindToUnicodeTable(handle, codePage, &convIndex);
        if (status != INTL_OK)
            return status;
        const ConvDirEntry &conv = handle->convDir[convIndex];
        toUnicode = conv.table;
        toUnicodeSize = ConvResidentSize(conv);
        u = ByteToUnicodeIn(toUnicode, toUnicodeSize, bytes[split - 1]);
    }
    uint16_t weight = TableWeight(sort.weights, sort.weightSize / 2, u);
    if (IsContractionMarker(weight)) {
        // The lookup starts at the character before the split. With Unicode text, a total of 10
        // and a split of 6, before is 4 and 6 bytes remain, so the pair in bytes 4 to 7 is tried;
        // a match moves the cursor to 6 and the result becomes 4. With the split at 10 only 2
        // bytes remain, too few for a pair, and the split stands.
        const int64_t before = split - step;
        int64_t cursor = before;
        // The pair is looked at only when a whole character follows the
        // split point within the total length.
        ContractWeight(handle, bytes, cursor, sortIndex, weight, static_cast<uint32_t>(total - before),
                       toUnicode, toUnicodeSize, isUnicode);
        // The returned weight is not needed: the cursor moves only when the pair is found in the
        // contraction table.
        if (cursor != before)
            *length = static_cast<uint16_t>(before);
    }
    return INTL_OK;
}

TINTL_API IntlStatus TINTL_CALL tuIntlHighestChar(IntlHandle *handle, CodePageId codePage, uint16_t flags,
                                                  uint8_t *highest)
{
    *highest = 255;
    if (codePage == CP_UNICODE || codePage == CP_SJIS || codePage == CP_NONE)
        return INTL_OK;
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    uint16_t sortIndex = 0;
    IntlStatus status = FindSortTable(handle, flags, &sortIndex, 1);
    if (status != INTL_OK)
        return status;
    const SortDirEntry &sort = handle->sortDir[sortIndex];
    if (sort.kind != SORT_KIND)
        return INTL_ERR_SORT_TABLE_KIND;
    const uint32_t count = sort.weightSize / 2;
    uint16_t convIndex = 0;
    status = FindToUnicodeTable(handle, codePage, &convIndex);
    if (status != INTL_OK)
        return status;
    const ConvDirEntry &conv = handle->convDir[convIndex];
    const uint32_t convSize = ConvResidentSize(conv);

    uint16_t bestWeight = 0;
    // Starting at count lets the first character past the weight table be accepted; among several
    // such characters the largest Unicode value wins.
    uint32_t bestChar = count;
    for (unsigned b = 128; b < 256; ++b) {
        uint16_t u = ByteToUnicodeIn(conv.table, convSize, static_cast<uint8_t>(b));
        if (u < count) {
            uint16_t w = ReadU16(sort.weights + 2u * u);
            // Equal weights pass, so the later byte wins a tie: weights 0x0120, 0x0150, 0x0150 for
            // bytes 130 to 132 leave 132. Entries with the top bit set are not compared as
            // weights.
            if (w < bestWeight || (w & 0x8000) != 0)
                continue;
            bestWeight = w;
        } else {
            if (u < bestChar)
                continue;
            bestWeight = WEIGHT_UNLISTED;
        }
        bestChar = u;
        *highest = static_cast<uint8_t>(b);
    }
    return INTL_OK;
}

TINTL_API IntlStatus TINTL_CALL tuIntlNormalizeStr(IntlHandle *handle, CodePageId codePage, void *text,
                                                   uint32_t count)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    IntlStatus status = LoadNormTable(handle);
    if (status != INTL_OK)
        return status;
    const uint8_t *norm = handle->normTable;
    const uint16_t normCount = static_cast<uint16_t>(handle->normSize / 2);
    auto *bytes = static_cast<uint8_t *>(text);

    if (codePage == CP_UNICODE) {
        for (uint32_t i = 0; i < count; ++i) {
            // The index is widened before doubling, since 2 * i in 32 bits would wrap to 0 at i =
            // 0x80000000.
            uint8_t *unit = bytes + 2 * static_cast<size_t>(i);
            uint16_t u = ReadU16(unit);
            if (u < normCount)
                WriteU16(unit, ReadU16(norm + 2u * u));
        }
        return INTL_OK;
    }
    uint16_t convIndex = 0;
    status = FindToUnicodeTable(handle, codePage, &convIndex);
    if (status != INTL_OK)
        return status;
    const ConvDirEntry &conv = handle->convDir[convIndex];
    const uint32_t convSize = ConvResidentSize(conv);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        // A byte past a short to-Unicode table has no Unicode value and is
        // left as it is.
        if (2u * b + 2 > convSize)
            continue;
        uint16_t u = ByteToUnicode(conv.table, b);
        if (u < normCount)
            bytes[i] = static_cast<uint8_t>(ReadU16(norm + 2u * u));
    }
    return INTL_OK;
}
