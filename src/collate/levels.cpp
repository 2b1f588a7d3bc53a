// The levels of an order (levels.h) and the multi-level comparison.
#include "collate/levels.h"

#include "collate/weight.h"
#include "store/store.h"

LevelText MakeLevelText(const uint8_t *text, uint32_t length, bool isUnicode, const uint8_t *toUnicode,
                        uint32_t toUnicodeSize)
{
    LevelText t;
    t.text = text;
    t.isUnicode = isUnicode;
    t.toUnicode = toUnicode;
    t.toUnicodeSize = toUnicodeSize;
    int64_t end = isUnicode ? length & ~1u : length;
    t.units = end;
    if (isUnicode) {
        while (end >= 2 && text[end - 1] == 0 && text[end - 2] == 0)
            end -= 2;
    } else {
        while (end >= 1 && text[end - 1] == 0)
            --end;
    }
    t.end = end;
    return t;
}

bool NextStep(const Level &level, const LevelText &text, LevelCursor &at, LevelStep *step)
{
    if (at.cursor >= text.end)
        return false;
    const int64_t width = text.isUnicode ? 2 : 1;
    if (level.sortIndex == NO_SORT) {
        uint16_t b = text.text[at.cursor];
        if (level.foldAscii && b - 0x61u <= 0x19u)
            b = static_cast<uint16_t>(b - 0x20);
        *step = {b, 0};
        at.cursor += 1;
        return true;
    }
    uint16_t u;
    if (at.queued != 0) {
        u = at.queued;
        at.queued = 0;
    } else {
        at.chain = 0;
        const uint8_t *p = text.text + at.cursor;
        u = text.isUnicode ? ReadU16(p) : ByteToUnicodeIn(text.toUnicode, text.toUnicodeSize, *p);
        if (level.secondPass && u < level.normCount)
            u = ReadU16(level.norm + 2u * u);
    }
    uint16_t weight = TableWeight(level.weights, level.weightCount, u);
    if (weight >= WEIGHT_FLAGGED) {
        if (IsExpansionMarker(weight)) {
            if (level.secondPass || at.chain >= level.chainLimit) {
                weight = WEIGHT_UNLISTED;
            } else {
                ++at.chain;
                weight = ExpandWeight(level.handle, at.cursor, level.sortIndex, weight, at.queued, text.isUnicode);
            }
        } else if (IsContractionMarker(weight)) {
            weight = ContractWeight(level.handle, text.text, at.cursor, level.sortIndex, weight,
                                    static_cast<uint32_t>(text.end - at.cursor), text.toUnicode, text.toUnicodeSize,
                                    text.isUnicode);
        }
    }
    *step = {weight, u};
    at.cursor += width;
    return true;
}

namespace {

// A sort table of the handle's language for the level, resident and of the
// right kind.  A missing table of a tie level leaves the level absent
// when optional is set.
IntlStatus PrepareLevel(IntlHandle *handle, uint16_t variant, bool optional, Level *level)
{
    *level = Level{false, handle, 0, nullptr, 0, 0, false, nullptr, 0, false};
    uint16_t index = 0;
    IntlStatus status = FindSortTable(handle, variant, &index, true);
    if (status == INTL_ERR_NO_SORT_TABLE && optional) {
        level->absent = true;
        return INTL_OK;
    }
    if (status != INTL_OK)
        return status;
    const SortDirEntry &sort = handle->sortDir[index];
    if (sort.kind != SORT_KIND)
        return INTL_ERR_SORT_TABLE_KIND;
    level->sortIndex = index;
    level->weights = sort.weights;
    level->weightCount = WeightCount(sort.weightSize);
    level->chainLimit = ExpansionChainLimit(sort);
    return INTL_OK;
}

// -1, 0 or +1 for two texts' walks of one level.
int CompareLevel(const Level &level, const LevelText &left, const LevelText &right)
{
    if (level.absent)
        return 0;
    LevelCursor l, r;
    LevelStep a{}, b{};
    for (;;) {
        const bool moreLeft = NextStep(level, left, l, &a);
        const bool moreRight = NextStep(level, right, r, &b);
        if (!moreLeft || !moreRight)
            return moreLeft ? 1 : moreRight ? -1 : 0;
        if (a.weight != b.weight)
            return a.weight > b.weight ? 1 : -1;
        if (a.weight == WEIGHT_UNLISTED && a.ch != b.ch)
            return a.ch > b.ch ? 1 : -1;
    }
}

int CompareUnits(const LevelText &left, const LevelText &right)
{
    const int64_t width = left.isUnicode ? 2 : 1;
    const int64_t n = left.units < right.units ? left.units : right.units;
    for (int64_t at = 0; at < n; at += width) {
        const unsigned a = width == 2 ? ReadU16(left.text + at) : left.text[at];
        const unsigned b = width == 2 ? ReadU16(right.text + at) : right.text[at];
        if (a != b)
            return a > b ? 1 : -1;
    }
    return left.units == right.units ? 0 : left.units > right.units ? 1 : -1;
}

} // namespace

IntlStatus PrepareOrder(IntlHandle *handle, CodePageId codePage, uint16_t flags, Order *order, LevelText *form)
{
    const bool levels = (flags & INTL_SORT_LEVELS) != 0;
    const bool foldCase = (flags & INTL_CMP_FOLD_CASE) != 0;
    *form = MakeLevelText(nullptr, 0, codePage == CP_UNICODE, nullptr, 0);
    order->count = 0;
    order->codeUnits = false;
    if (codePage == CP_SJIS) {
        // Bytes, a to z folded as the comparison folds them; in the
        // multi-level order folded, then as they stand.
        Level &bytes = order->levels[0];
        bytes = Level{false, handle, NO_SORT, nullptr, 0, 0, false, nullptr, 0, false};
        bytes.foldAscii = levels || (flags & 0x0001) == 0 || foldCase;
        order->count = 1;
        order->codeUnits = levels && !foldCase;
        return INTL_OK;
    }
    if (codePage != CP_UNICODE) {
        uint16_t convIndex = 0;
        IntlStatus status = FindToUnicodeTable(handle, codePage, &convIndex);
        if (status != INTL_OK)
            return status;
        const ConvDirEntry &conv = handle->convDir[convIndex];
        form->toUnicode = conv.table;
        form->toUnicodeSize = ConvResidentSize(conv);
    }
    if (!levels) {
        // The variant's first pass, then its second.
        IntlStatus status = PrepareLevel(handle, SortVariant(flags), false, &order->levels[0]);
        if (status != INTL_OK)
            return status;
        status = LoadNormTable(handle);
        if (status != INTL_OK)
            return status;
        order->levels[1] = order->levels[0];
        order->levels[1].secondPass = true;
        order->levels[1].norm = handle->normTable;
        order->levels[1].normCount = static_cast<uint16_t>(WeightCount(handle->normSize));
        order->count = 2;
        return INTL_OK;
    }
    // Primary (variant 0, or 3 for the alternative order), accents
    // (variant 1), case (variant 2), then the code units; folding case
    // ends the order after the accents.
    const uint16_t primary = SortVariant(flags) == 3 ? 3 : 0;
    IntlStatus status = PrepareLevel(handle, primary, false, &order->levels[0]);
    if (status != INTL_OK)
        return status;
    status = PrepareLevel(handle, 1, true, &order->levels[1]);
    if (status != INTL_OK)
        return status;
    order->count = 2;
    if (!foldCase) {
        status = PrepareLevel(handle, 2, true, &order->levels[2]);
        if (status != INTL_OK)
            return status;
        order->count = 3;
        order->codeUnits = true;
    }
    return INTL_OK;
}

int CompareOrder(const Order &order, const LevelText &left, const LevelText &right)
{
    for (int i = 0; i < order.count; ++i) {
        const int verdict = CompareLevel(order.levels[i], left, right);
        if (verdict != 0)
            return verdict;
    }
    return order.codeUnits ? CompareUnits(left, right) : 0;
}

TINTL_API IntlStatus TINTL_CALL tuIntlStrCmpLevels(IntlHandle *handle, CodePageId codePage, const void *left,
                                                   uint32_t leftLen, const void *right, uint32_t rightLen,
                                                   uint16_t flags, int16_t *result)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    Order order;
    LevelText form;
    IntlStatus status =
        PrepareOrder(handle, codePage, static_cast<uint16_t>(flags | INTL_SORT_LEVELS), &order, &form);
    if (status != INTL_OK)
        return status;
    const LevelText l = MakeLevelText(static_cast<const uint8_t *>(left), leftLen, form.isUnicode, form.toUnicode,
                                      form.toUnicodeSize);
    const LevelText r = MakeLevelText(static_cast<const uint8_t *>(right), rightLen, form.isUnicode, form.toUnicode,
                                      form.toUnicodeSize);
    *result = static_cast<int16_t>(CompareOrder(order, l, r));
    return INTL_OK;
}
