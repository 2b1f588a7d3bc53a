// The levels of an order (levels.h) and the multi-level comparison.
#include "collate/levels.h"

#include <cstring>

#include "collate/first_steps.h"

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

namespace {

// A sort table of the handle's language for the level, resident and of the
// right kind.  A missing table of a tie level leaves the level absent
// when optional is set.
IntlStatus PrepareLevel(IntlHandle *handle, uint16_t variant, bool optional, Level *level)
{
    *level = Level{false, handle, 0, nullptr, 0, 0, false, true, nullptr, 0, false};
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

// Where both walks of a level may start when the texts hold the same code
// units up to byte common, at or before both ends: the steps before are the
// same on both sides.
// That is common itself after a character that is no marker (it neither
// pairs with nor queues what follows); one character before, when that
// character begins a contraction and the one before it is no marker (so
// that a step begins there); else the start.
int64_t SharedStart(const Level &level, const LevelText &left, int64_t common)
{
    int64_t start = common;
    if (level.sortIndex != NO_SORT && common != 0) {
        const int64_t width = left.isUnicode ? 2 : 1;
        auto weightAt = [&](int64_t at) {
            const uint8_t *p = left.text + at;
            uint16_t u = left.isUnicode ? ReadU16(p) : ByteToUnicodeIn(left.toUnicode, left.toUnicodeSize, *p);
            if (level.secondPass && u < level.normCount)
                u = ReadU16(level.norm + 2u * u);
            return TableWeight(level.weights, level.weightCount, u);
        };
        const uint16_t before = weightAt(common - width);
        if (before >= MARKER_FLOOR) {
            start = IsContractionMarker(before) &&
                            (common == width || weightAt(common - 2 * width) < MARKER_FLOOR)
                        ? common - width
                        : 0;
        }
    }
    return start;
}

// -1, 0 or +1 for two texts' walks of one level, which agree up to byte
// common of both.
int CompareLevel(const Level &level, const LevelText &left, const LevelText &right, int64_t common)
{
    if (level.absent)
        return 0;
    LevelCursor l, r;
    l.cursor = r.cursor = SharedStart(level, left, common);
    LevelStep a{}, b{};
    for (;;) {
        const bool moreLeft = NextStep(level, left, l, &a);
        const bool moreRight = NextStep(level, right, r, &b);
        if (!moreLeft || !moreRight)
            return moreLeft ? 1 : moreRight ? -1 : 0;
        if (a.weight != b.weight)
            return a.weight > b.weight ? 1 : -1;
        if (a.weight == WEIGHT_UNLISTED && a.ch != b.ch && level.byChar)
            return a.ch > b.ch ? 1 : -1;
    }
}

// The bytes, in whole characters, at the start of both texts that are the
// same.
int64_t CommonStart(const LevelText &left, const LevelText &right)
{
    const int64_t n = left.units < right.units ? left.units : right.units;
    int64_t at = 0;
    while (at + 8 <= n && std::memcmp(left.text + at, right.text + at, 8) == 0)
        at += 8;
    while (at < n && left.text[at] == right.text[at])
        ++at;
    return left.isUnicode ? at & ~int64_t{1} : at;
}

int CompareUnits(const LevelText &left, const LevelText &right, int64_t common)
{
    const int64_t width = left.isUnicode ? 2 : 1;
    const int64_t n = left.units < right.units ? left.units : right.units;
    for (int64_t at = common; at < n; at += width) {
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
        bytes = Level{false, handle, NO_SORT, nullptr, 0, 0, false, true, nullptr, 0, false};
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
    order->levels[1].byChar = false;
    order->count = 2;
    if (!foldCase) {
        status = PrepareLevel(handle, 2, true, &order->levels[2]);
        if (status != INTL_OK)
            return status;
        order->levels[2].byChar = false;
        order->count = 3;
        order->codeUnits = true;
    }
    return INTL_OK;
}

int CompareOrder(const Order &order, const LevelText &left, const LevelText &right)
{
    // The levels read no further than the texts' ends without their
    // trailing zeros, which may lie inside the common start.
    const int64_t common = CommonStart(left, right);
    int64_t shared = common < left.end ? common : left.end;
    shared = shared < right.end ? shared : right.end;
    for (int i = 0; i < order.count; ++i) {
        const int verdict = CompareLevel(order.levels[i], left, right, shared);
        if (verdict != 0)
            return verdict;
    }
    return order.codeUnits ? CompareUnits(left, right, common) : 0;
}

namespace {

static_assert(sizeof(Order) + sizeof(LevelText) <= PREPARED_ORDER_SIZE, "the handle keeps an order and a form");

// Whether an earlier call with these flags (their variant and fold bits,
// key) on this code page found its tables and nothing changed since.
inline bool LevelsReady(const IntlHandle *handle, CodePageId codePage, uint16_t key)
{
    if (codePage == CP_UNICODE)
        return (handle->preparedReady >> READY_LEVELS & 1u) != 0 && handle->preparedLevelsFlags[0] == key;
    return (handle->preparedReady >> READY_LEVELS & 2u) != 0 && handle->preparedLevelsFlags[1] == key &&
           handle->preparedLevelsCp == codePage;
}

} // namespace

// The multi-level order for these flags (their variant and fold bits) on
// this code page: the one an earlier call prepared when it found every
// table in place and nothing changed since, else PrepareOrder's, which is
// then kept with the first steps' entries for the next call
// (store/handle.h).
IntlStatus PrepareLevelsOrder(IntlHandle *handle, CodePageId codePage, uint16_t flags, Order *order, LevelText *form)
{
    const uint16_t key = static_cast<uint16_t>(flags & (INTL_SORT_VARIANT_MASK | INTL_CMP_FOLD_CASE));
    const int slot = codePage == CP_UNICODE ? 0 : 1;
    if (LevelsReady(handle, codePage, key)) {
        // The order this call's searches would prepare again.
        std::memcpy(static_cast<void *>(order), handle->preparedOrders[slot], sizeof *order);
        std::memcpy(static_cast<void *>(form), handle->preparedOrders[slot] + sizeof *order, sizeof *form);
        return INTL_OK;
    }
    IntlStatus status = PrepareOrder(handle, codePage, static_cast<uint16_t>(flags | INTL_SORT_LEVELS), order, form);
    if (status != INTL_OK)
        return status;
    if (codePage != CP_SJIS && (form->isUnicode || form->toUnicodeSize >= TO_UNICODE_DIRECT_SIZE)) {
        const uint16_t primary = SortVariant(flags) == 3 ? 3 : 0;
        PrepareEntries(handle, primary, order->levels[0].sortIndex);
        std::memcpy(handle->preparedOrders[slot], static_cast<const void *>(order), sizeof *order);
        std::memcpy(handle->preparedOrders[slot] + sizeof *order, static_cast<const void *>(form), sizeof *form);
        if (form->isUnicode) {
            handle->preparedLevelsFlags[0] = key;
            handle->preparedReady |= 1u << READY_LEVELS;
        } else {
            handle->preparedLevelsFlags[1] = key;
            handle->preparedLevelsCp = codePage;
            handle->preparedLevelsToUnicode = form->toUnicode;
            handle->preparedReady |= 2u << READY_LEVELS;
        }
    }
    return INTL_OK;
}

namespace {

// The multi-level comparison once the handle is known to be good.
[[gnu::noinline]] IntlStatus CompareLevelsFully(IntlHandle *handle, CodePageId codePage, const uint8_t *left,
                                                uint32_t leftLen, const uint8_t *right, uint32_t rightLen,
                                                uint16_t flags, int16_t *result)
{
    Order order;
    LevelText form;
    IntlStatus status = PrepareLevelsOrder(handle, codePage, flags, &order, &form);
    if (status != INTL_OK)
        return status;
    const LevelText l = MakeLevelText(left, leftLen, form.isUnicode, form.toUnicode, form.toUnicodeSize);
    const LevelText r = MakeLevelText(right, rightLen, form.isUnicode, form.toUnicode, form.toUnicodeSize);
    *result = static_cast<int16_t>(CompareOrder(order, l, r));
    return INTL_OK;
}

// The first steps at the primary level from the common start on, on
// tables in place (the flags' preparedReady bit for the form is set), then,
// undecided, the whole comparison.
template <TextForm Form>
[[gnu::noinline]] IntlStatus CompareLevelsFromFirstSteps(IntlHandle *handle, CodePageId codePage,
                                                         const uint8_t *left, uint32_t leftLen, const uint8_t *right,
                                                         uint32_t rightLen, uint16_t flags, int16_t *result)
{
    const uint16_t primary = SortVariant(flags) == 3 ? 3 : 0;
    const bool isUnicode = Form == TextForm::Unicode;
    const int verdict = FirstSteps<Form, true>(handle->preparedEntries[primary], PreparedSort(handle, primary),
                                               isUnicode ? nullptr : handle->preparedLevelsToUnicode, left,
                                               isUnicode ? leftLen & ~1u : leftLen, right,
                                               isUnicode ? rightLen & ~1u : rightLen, 0);
    if (verdict != UNDECIDED) {
        *result = static_cast<int16_t>(verdict);
        return INTL_OK;
    }
    return CompareLevelsFully(handle, codePage, left, leftLen, right, rightLen, flags, result);
}

} // namespace

// Most calls are decided at the primary level where the texts part, by
// the first steps (collate/first_steps.h), when an earlier call with these
// flags found the tables and nothing changed since; everything else goes
// to CompareLevelsFully, which gives the same answer.
TINTL_API IntlStatus TINTL_CALL tuIntlStrCmpLevels(IntlHandle *handle, CodePageId codePage, const void *left,
                                                   uint32_t leftLen, const void *right, uint32_t rightLen,
                                                   uint16_t flags, int16_t *result)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    const auto *leftBytes = static_cast<const uint8_t *>(left);
    const auto *rightBytes = static_cast<const uint8_t *>(right);
    const uint16_t key = static_cast<uint16_t>(flags & (INTL_SORT_VARIANT_MASK | INTL_CMP_FOLD_CASE));
    const uint16_t primary = SortVariant(flags) == 3 ? 3 : 0;
    if (codePage == CP_UNICODE && LevelsReady(handle, codePage, key)) {
        const int verdict = StartVerdict<TextForm::Unicode, true>(handle->preparedEntries[primary], nullptr,
                                                                  leftBytes, leftLen & ~1u, rightBytes,
                                                                  rightLen & ~1u);
        if (verdict == FROM_FIRST_STEPS)
            return CompareLevelsFromFirstSteps<TextForm::Unicode>(handle, codePage, leftBytes, leftLen, rightBytes,
                                                                  rightLen, flags, result);
        if (verdict != UNDECIDED) {
            *result = static_cast<int16_t>(verdict);
            return INTL_OK;
        }
    } else if (codePage != CP_UNICODE && LevelsReady(handle, codePage, key)) {
        const int verdict = StartVerdict<TextForm::Bytes, true>(handle->preparedEntries[primary],
                                                                handle->preparedLevelsToUnicode, leftBytes, leftLen,
                                                                rightBytes, rightLen);
        if (verdict == FROM_FIRST_STEPS)
            return CompareLevelsFromFirstSteps<TextForm::Bytes>(handle, codePage, leftBytes, leftLen, rightBytes,
                                                                rightLen, flags, result);
        if (verdict != UNDECIDED) {
            *result = static_cast<int16_t>(verdict);
            return INTL_OK;
        }
    }
    return CompareLevelsFully(handle, codePage, leftBytes, leftLen, rightBytes, rightLen, flags, result);
}
