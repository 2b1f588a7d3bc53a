// String comparison by a language's sort table, and the byte comparison of
// Shift-JIS text.
#include "collate/weight.h"
#include "store/store.h"
#include "translate/lookup.h"

namespace {

// How the characters of a text are read.
enum class TextForm {
    Unicode,     // 16-bit little-endian units
    Bytes,       // single bytes through a to-Unicode table of 512 bytes or more
    ShortBytes,  // single bytes through a shorter table (missing entries read as U+003F)
};

struct Side {
    const uint8_t *text;
    int64_t cursor;    // byte offset of the next character; see weight.h
    int64_t end;       // whole characters only: an odd last byte of Unicode text is left out
    uint16_t queued;   // character queued by an expansion, 0 for none
    uint32_t chain;    // expansions in a row since the last character read from the text
};

struct Comparison {
    IntlHandle *handle;
    uint16_t sortIndex;
    const uint8_t *weights;
    uint32_t weightCount;
    const uint8_t *toUnicode;
    uint32_t toUnicodeSize;
    const uint8_t *norm;
    uint32_t normCount;
    uint32_t chainLimit;
    uint16_t flags;
    bool expansionSeen;
};

template <TextForm Form>
constexpr int64_t Step()
{
    return Form == TextForm::Unicode ? 2 : 1;
}

template <TextForm Form>
inline uint16_t ReadChar(const Comparison &c, const uint8_t *at)
{
    if constexpr (Form == TextForm::Unicode)
        return ReadU16(at);
    else if constexpr (Form == TextForm::Bytes)
        return ByteToUnicode(c.toUnicode, *at);
    else
        return ByteToUnicodeIn(c.toUnicode, c.toUnicodeSize, *at);
}

// The character for this step: the queued one, or the one at the cursor
// (in pass 2 replaced through the normalisation table).
template <TextForm Form, bool Pass2>
inline uint16_t TakeChar(const Comparison &c, Side &side)
{
    if (side.queued != 0) {
        uint16_t queued = side.queued;
        side.queued = 0;
        return queued;
    }
    side.chain = 0;
    uint16_t u = ReadChar<Form>(c, side.text + side.cursor);
    if constexpr (Pass2) {
        if (u < c.normCount)
            u = ReadU16(c.norm + 2u * u);
    }
    return u;
}

template <TextForm Form, bool Pass2>
uint16_t ResolveMarker(Comparison &c, Side &side, uint16_t weight)
{
    constexpr bool isUnicode = Form == TextForm::Unicode;
    if (IsExpansionMarker(weight)) {
        c.expansionSeen = true;
        if (Pass2 || side.chain >= c.chainLimit)
            return WEIGHT_UNLISTED;
        ++side.chain;
        return ExpandWeight(c.handle, side.cursor, c.sortIndex, weight, side.queued, isUnicode);
    }
    if (IsContractionMarker(weight)) {
        auto remaining = static_cast<uint32_t>(side.end - side.cursor);
        return ContractWeight(c.handle, side.text, side.cursor, c.sortIndex, weight, remaining, c.toUnicode,
                              c.toUnicodeSize, isUnicode);
    }
    return weight;
}

template <TextForm Form, bool Pass2>
inline uint16_t Weigh(Comparison &c, Side &side, uint16_t u)
{
    uint16_t weight = TableWeight(c.weights, c.weightCount, u);
    if (weight < 0x8000)
        return weight;
    return ResolveMarker<Form, Pass2>(c, side, weight);
}

// True when a byte of text from offset from up to offset to is not zero.
bool HasData(const uint8_t *text, int64_t from, int64_t to)
{
    for (int64_t at = from; at < to; ++at) {
        if (text[at] != 0)
            return true;
    }
    return false;
}

// One pass over both texts; returns -1, 0 or +1.
template <TextForm Form, bool Pass2>
int16_t RunPass(Comparison &c, Side &left, Side &right)
{
    constexpr int64_t step = Step<Form>();
    const bool ignoreLeftTail = (c.flags & INTL_CMP_IGNORE_LEFT_TAIL) != 0;
    const bool ignoreRightTail = (c.flags & INTL_CMP_IGNORE_RIGHT_TAIL) != 0;
    for (;;) {
        if (left.cursor >= left.end)
            return !ignoreRightTail && HasData(right.text, right.cursor, right.end) ? -1 : 0;
        if (right.cursor >= right.end)
            return !ignoreLeftTail && HasData(left.text, left.cursor, left.end) ? 1 : 0;
        uint16_t leftChar = TakeChar<Form, Pass2>(c, left);
        uint16_t rightChar = TakeChar<Form, Pass2>(c, right);
        uint16_t leftWeight = Weigh<Form, Pass2>(c, left, leftChar);
        uint16_t rightWeight = Weigh<Form, Pass2>(c, right, rightChar);
        if (leftWeight != rightWeight)
            return leftWeight > rightWeight ? 1 : -1;
        if (leftWeight == WEIGHT_UNLISTED && leftChar != rightChar)
            return leftChar > rightChar ? 1 : -1;
        left.cursor += step;
        right.cursor += step;
        // The last character of a text expanded and its first weight came
        // out equal: with that text's tail ignored, the texts are equal.
        if (ignoreLeftTail && left.queued != 0 && left.cursor + step >= left.end)
            return 0;
        if (ignoreRightTail && right.queued != 0 && right.cursor + step >= right.end)
            return 0;
    }
}

template <TextForm Form>
IntlStatus CompareWeights(Comparison &c, const uint8_t *left, int64_t leftEnd, const uint8_t *right,
                          int64_t rightEnd, int16_t *result)
{
    *result = 0;
    Side l{left, 0, leftEnd, 0, 0};
    Side r{right, 0, rightEnd, 0, 0};
    int16_t verdict = RunPass<Form, false>(c, l, r);
    if (verdict != 0 || !c.expansionSeen) {
        *result = verdict;
        return INTL_OK;
    }
    IntlHandle *handle = c.handle;
    IntlStatus status = LoadNormTable(handle);
    if (status != INTL_OK)
        return status;
    c.norm = handle->normTable;
    c.normCount = static_cast<uint16_t>(handle->normSize / 2);
    l = Side{left, 0, leftEnd, 0, 0};
    r = Side{right, 0, rightEnd, 0, 0};
    *result = RunPass<Form, true>(c, l, r);
    return INTL_OK;
}

// Flag bit of the Shift-JIS comparison: ASCII letters keep their case
// (unless INTL_CMP_FOLD_CASE is set too).
constexpr uint16_t SJIS_KEEP_CASE = 0x0001;

// Code page 932: bytes compared as unsigned values, a to z folded to A to Z
// when SJIS_KEEP_CASE is clear or INTL_CMP_FOLD_CASE is set; every byte is
// folded, also the second byte of a double-byte character.
IntlStatus CompareBytes(const uint8_t *left, uint32_t leftLen, const uint8_t *right, uint32_t rightLen,
                        uint16_t flags, int16_t *result)
{
    const bool fold = (flags & SJIS_KEEP_CASE) == 0 || (flags & INTL_CMP_FOLD_CASE) != 0;
    *result = 0;
    uint32_t common = leftLen < rightLen ? leftLen : rightLen;
    for (uint32_t i = 0; i < common; ++i) {
        unsigned a = left[i];
        unsigned b = right[i];
        if (fold) {
            if (a - 0x61u <= 0x19u)
                a -= 0x20;
            if (b - 0x61u <= 0x19u)
                b -= 0x20;
        }
        if (a != b) {
            *result = a > b ? 1 : -1;
            return INTL_OK;
        }
    }
    // The left text's end is tested first, so texts of equal length are equal.
    if (leftLen == common) {
        if ((flags & INTL_CMP_IGNORE_RIGHT_TAIL) == 0 && HasData(right, common, rightLen))
            *result = -1;
    } else if ((flags & INTL_CMP_IGNORE_LEFT_TAIL) == 0 && HasData(left, common, leftLen)) {
        *result = 1;
    }
    return INTL_OK;
}

} // namespace

TINTL_API IntlStatus TINTL_CALL tuIntlStrCmp(IntlHandle *handle, CodePageId codePage, const void *left,
                                             uint32_t leftLen, const void *right, uint32_t rightLen,
                                             uint16_t flags, int16_t *result)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    const auto *leftBytes = static_cast<const uint8_t *>(left);
    const auto *rightBytes = static_cast<const uint8_t *>(right);
    if (codePage == CP_SJIS)
        return CompareBytes(leftBytes, leftLen, rightBytes, rightLen, flags, result);

    const bool isUnicode = codePage == CP_UNICODE;
    Comparison c{};
    c.handle = handle;
    c.flags = flags;
    if (!isUnicode) {
        uint16_t convIndex = 0;
        IntlStatus status = FindConvTable(handle, codePage, CP_UNICODE, &convIndex, 1);
        if (status != INTL_OK)
            return status;
        const ConvDirEntry &conv = handle->convDir[convIndex];
        c.toUnicode = conv.table;
        c.toUnicodeSize = ConvResidentSize(conv);
    }
    IntlStatus status = FindSortTable(handle, flags, &c.sortIndex, 1);
    if (status != INTL_OK)
        return status;
    const SortDirEntry &sort = handle->sortDir[c.sortIndex];
    if (sort.kind != SORT_KIND)
        return INTL_ERR_SORT_TABLE_KIND;
    c.weights = sort.weights;
    c.weightCount = sort.weightSize / 2;
    c.chainLimit = ExpansionChainLimit(sort);

    if (isUnicode) {
        // An odd last byte is no character and is not compared.
        return CompareWeights<TextForm::Unicode>(c, leftBytes, leftLen & ~1u, rightBytes, rightLen & ~1u,
                                                 result);
    }
    if (c.toUnicodeSize >= TO_UNICODE_DIRECT_SIZE)
        return CompareWeights<TextForm::Bytes>(c, leftBytes, leftLen, rightBytes, rightLen, result);
    return CompareWeights<TextForm::ShortBytes>(c, leftBytes, leftLen, rightBytes, rightLen, result);
}
