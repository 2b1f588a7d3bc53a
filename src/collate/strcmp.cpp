// String comparison by a language's sort table, and the byte comparison of
// Shift-JIS text.
#include <cstring>

#include "collate/first_steps.h"
#include "collate/weight.h"
#include "format/table_file.h"
#include "store/store.h"

namespace {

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

// The weight of a character whose table weight has bit 15 set: markers are
// resolved, other values are used as they stand.  Kept out of line so that
// the comparison loop holds its state in registers.
template <TextForm Form, bool Pass2>
[[gnu::noinline]] uint16_t ResolveMarker(Comparison &c, Side &side, uint16_t weight)
{
    constexpr bool isUnicode = Form == TextForm::Unicode;
    if (IsExpansionMarker(weight)) {
        c.expansionSeen = true;
        if (Pass2 || side.chain >= ExpansionChainLimit(c.handle->sortDir[c.sortIndex]))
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
    if (weight < WEIGHT_FLAGGED) [[likely]]
        return weight;
    // A copy, so that the caller's side is never addressed.
    Side copy = side;
    weight = ResolveMarker<Form, Pass2>(c, copy, weight);
    side = copy;
    return weight;
}

// The weight of the character at a text position as the fast path sees
// it: read from the text, in pass 2 mapped through the normalisation table.
template <TextForm Form, bool Pass2>
inline uint16_t PlainWeightAt(const Comparison &c, const uint8_t *at)
{
    uint16_t u = ReadChar<Form>(c, at);
    if constexpr (Pass2) {
        if (u < c.normCount)
            u = ReadU16(c.norm + 2u * u);
    }
    return TableWeight(c.weights, c.weightCount, u);
}

template <TextForm Form>
inline bool SameChar(const uint8_t *a, const uint8_t *b)
{
    if constexpr (Form == TextForm::Unicode)
        return ReadU16(a) == ReadU16(b);
    else
        return *a == *b;
}

// Moves both cursors past the characters that are the same on both sides
// and have a weight below 0x8000, or begin a contraction that resolves the
// same on both: each such step compares equal, so it needs one weight read
// instead of two.  Eight bytes are compared at a time while both texts have
// them, then one character at a time; stops at the first difference, other
// marker or end.
template <TextForm Form, bool Pass2>
inline void SkipEqual(const Comparison &c, Side &left, Side &right)
{
    constexpr int64_t step = Step<Form>();
    constexpr int64_t block = 8;
    const uint8_t *const lt = left.text;
    const uint8_t *const rt = right.text;
    int64_t l = left.cursor;
    int64_t r = right.cursor;
    while (l + block <= left.end && r + block <= right.end) {
        uint64_t a, b;
        std::memcpy(&a, lt + l, block);
        std::memcpy(&b, rt + r, block);
        if (a != b)
            break;
        uint16_t marks = 0;
        for (int64_t k = 0; k < block; k += step)
            marks |= PlainWeightAt<Form, Pass2>(c, lt + l + k);
        if ((marks & WEIGHT_FLAGGED) != 0)
            break;
        l += block;
        r += block;
    }
    while (l < left.end && r < right.end) {
        if (!SameChar<Form>(lt + l, rt + r))
            break;
        uint16_t weight = PlainWeightAt<Form, Pass2>(c, lt + l);
        if (weight < WEIGHT_FLAGGED) {
            l += step;
            r += step;
            continue;
        }
        // A contraction head followed by the same character on both sides
        // contracts alike on both (the pair is read from the texts, which
        // agree): pass over it, and over the pair's second character when
        // the pair matches.
        if (!IsContractionMarker(weight) || l + 2 * step > left.end || r + 2 * step > right.end ||
            !SameChar<Form>(lt + l + step, rt + r + step))
            break;
        int64_t cursor = l;
        ContractWeight(c.handle, lt, cursor, c.sortIndex, weight, 2 * step, c.toUnicode, c.toUnicodeSize,
                       Form == TextForm::Unicode);
        const int64_t advance = step + (cursor - l);
        l += advance;
        r += advance;
    }
    left.cursor = l;
    right.cursor = r;
}

// One pass over both texts; returns -1, 0 or +1.
template <TextForm Form, bool Pass2>
int16_t RunPass(Comparison &c, Side left, Side right)
{
    constexpr int64_t step = Step<Form>();
    const bool ignoreLeftTail = (c.flags & INTL_CMP_IGNORE_LEFT_TAIL) != 0;
    const bool ignoreRightTail = (c.flags & INTL_CMP_IGNORE_RIGHT_TAIL) != 0;
    for (;;) {
        if (left.queued == 0 && right.queued == 0)
            SkipEqual<Form, Pass2>(c, left, right);
        if (left.cursor >= left.end || right.cursor >= right.end)
            return TailVerdict(left.text, left.cursor, left.end, right.text, right.cursor, right.end, c.flags);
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

// Where pass 1 may start on two texts that are the same up to byte `at`:
// the last point at or before it that follows a character weighing less
// than 0xA000 (no marker), or the start.  Such a character neither begins a
// contraction nor expands, so both texts are between two comparison steps
// there with nothing queued, and every step before it read the same
// characters on both sides and compared equal: the verdict of the pass is
// the same when it starts there.
template <TextForm Form>
inline int64_t StepBoundary(const Comparison &c, const uint8_t *text, int64_t at)
{
    constexpr int64_t step = Step<Form>();
    while (at > 0 && TableWeight(c.weights, c.weightCount, ReadChar<Form>(c, text + at - step)) >= MARKER_FLOOR)
        at -= step;
    return at;
}

// The weight of the contraction head at byte `at` of a text that ends at
// `end` (marker its table weight), with bit 16 set when its pair matched
// and the character after it is consumed.
template <TextForm Form>
[[gnu::always_inline]] inline uint32_t ContractAt(const SortDirEntry &sort, const Comparison &c,
                                                   const uint8_t *text, int64_t at, int64_t end, uint16_t marker)
{
    int64_t cursor = at;
    const uint16_t weight = ContractWeight(sort, text, cursor, marker, static_cast<uint32_t>(end - at), c.toUnicode,
                                           c.toUnicodeSize, Form == TextForm::Unicode);
    return weight | static_cast<uint32_t>(cursor != at) << 16;
}

// The passes that the fast steps of CompareWeights leave: with resume set,
// the rest of pass 1 from byte l of the left text and byte r of the right
// (an expanding character stands there); then pass 1 from the start when
// it came out equal after a common start passed over; then pass 2 when an
// expansion was met and the texts are still equal.  Out of line, with the
// comparison's state built here, so that the fast steps keep theirs in
// registers.
template <TextForm Form>
[[gnu::noinline]] IntlStatus LaterPasses(IntlHandle *handle, uint16_t sortIndex, const uint8_t *toUnicode,
                                         uint32_t toUnicodeSize, uint16_t flags, const uint8_t *left,
                                         int64_t leftEnd, const uint8_t *right, int64_t rightEnd, bool resume,
                                         int64_t l, int64_t r, int64_t start, int16_t *result)
{
    Comparison c;
    c.handle = handle;
    c.sortIndex = sortIndex;
    c.weights = handle->sortDir[sortIndex].weights;
    c.weightCount = WeightCount(handle->sortDir[sortIndex].weightSize);
    c.toUnicode = toUnicode;
    c.toUnicodeSize = toUnicodeSize;
    c.norm = nullptr;
    c.normCount = 0;
    c.flags = flags;
    c.expansionSeen = false;
    int16_t verdict = 0;
    if (resume)
        verdict = RunPass<Form, false>(c, Side{left, l, leftEnd, 0, 0}, Side{right, r, rightEnd, 0, 0});
    *result = 0;
    if (verdict == 0 && start != 0) {
        // Equal: whether an expansion was met decides on pass 2, and the
        // start passed over may hold one.  Run pass 1 whole.
        c.expansionSeen = false;
        verdict = RunPass<Form, false>(c, Side{left, 0, leftEnd, 0, 0}, Side{right, 0, rightEnd, 0, 0});
    }
    if (verdict != 0 || !c.expansionSeen) {
        *result = verdict;
        return INTL_OK;
    }
    IntlStatus status = LoadNormTable(c.handle);
    if (status != INTL_OK)
        return status;
    c.norm = c.handle->normTable;
    c.normCount = static_cast<uint16_t>(WeightCount(c.handle->normSize));
    *result = RunPass<Form, true>(c, Side{left, 0, leftEnd, 0, 0}, Side{right, 0, rightEnd, 0, 0});
    return INTL_OK;
}

// Both passes over two texts with the sort table sort at sortIndex
// (resident, of the right kind), one copy for each text form.
template <TextForm Form>
[[gnu::always_inline]] inline IntlStatus CompareWeights(IntlHandle *handle, uint16_t sortIndex,
                                                        const SortDirEntry &sort, const uint8_t *toUnicode,
                                                        uint32_t toUnicodeSize, const uint8_t *left,
                                                        int64_t leftEnd, const uint8_t *right, int64_t rightEnd,
                                                        uint16_t flags, int16_t *result)
{
    // The few fields the fast steps read (ReadChar, StepBoundary).
    Comparison c;
    c.weights = sort.weights;
    c.weightCount = WeightCount(sort.weightSize);
    c.toUnicode = toUnicode;
    c.toUnicodeSize = toUnicodeSize;

    // Most pairs differ after a common start: pass 1 begins after it, with
    // the steps that meet no expanding character taken here (no character
    // is queued then, so no stop rule applies), and the rest left to
    // LaterPasses.  Cursors are plain values here (a contraction's move
    // comes back in bit 16 of ContractAt's answer) so that they stay in
    // registers.
    constexpr int64_t step = Step<Form>();
    const int64_t start = StepBoundary<Form>(c, left, SameStart<Form>(left, leftEnd, right, rightEnd));
    int64_t l = start;
    int64_t r = start;
    int16_t verdict = 0;
    for (;;) {
        if (l >= leftEnd || r >= rightEnd) {
            verdict = TailVerdict(left, l, leftEnd, right, r, rightEnd, flags);
            break;
        }
        const uint16_t leftChar = ReadChar<Form>(c, left + l);
        const uint16_t rightChar = ReadChar<Form>(c, right + r);
        uint16_t leftWeight = TableWeight(c.weights, c.weightCount, leftChar);
        uint16_t rightWeight = TableWeight(c.weights, c.weightCount, rightChar);
        if ((leftWeight | rightWeight) >= WEIGHT_FLAGGED) [[unlikely]] {
            if (IsExpansionMarker(leftWeight) || IsExpansionMarker(rightWeight))
                return LaterPasses<Form>(handle, sortIndex, toUnicode, toUnicodeSize, flags, left, leftEnd, right,
                                         rightEnd, true, l, r, start, result);
            if (IsContractionMarker(leftWeight)) {
                const uint32_t outcome = ContractAt<Form>(sort, c, left, l, leftEnd, leftWeight);
                leftWeight = static_cast<uint16_t>(outcome);
                l += (outcome >> 16) * step;
            }
            if (IsContractionMarker(rightWeight)) {
                const uint32_t outcome = ContractAt<Form>(sort, c, right, r, rightEnd, rightWeight);
                rightWeight = static_cast<uint16_t>(outcome);
                r += (outcome >> 16) * step;
            }
        }
        if (leftWeight != rightWeight) {
            verdict = leftWeight > rightWeight ? 1 : -1;
            break;
        }
        if (leftWeight == WEIGHT_UNLISTED && leftChar != rightChar) {
            verdict = leftChar > rightChar ? 1 : -1;
            break;
        }
        l += step;
        r += step;
    }
    if (verdict == 0 && start != 0)
        return LaterPasses<Form>(handle, sortIndex, toUnicode, toUnicodeSize, flags, left, leftEnd, right, rightEnd,
                                 false, l, r, start, result);
    *result = verdict;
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
    *result = TailVerdict(left, common, leftLen, right, common, rightLen, flags);
    return INTL_OK;
}

// The comparison of text in a code page other than 932 once the handle is
// known to be good: the tables found (the store's searches, whose memos
// make this cheap on later calls), then both passes.  Notes in the handle
// that the next call may skip the searches (store/handle.h).
[[gnu::noinline]] IntlStatus CompareInCodePage(IntlHandle *handle, CodePageId codePage, const uint8_t *left,
                                               uint32_t leftLen, const uint8_t *right, uint32_t rightLen,
                                               uint16_t flags, int16_t *result)
{
    const ConvDirEntry *conv = nullptr;
    if (codePage != CP_UNICODE) {
        uint16_t convIndex = 0;
        IntlStatus status = FindToUnicodeTable(handle, codePage, &convIndex);
        if (status != INTL_OK)
            return status;
        conv = &handle->convDir[convIndex];
    }
    uint16_t sortIndex = 0;
    IntlStatus status = FindSortTable(handle, flags, &sortIndex, 1);
    if (status != INTL_OK)
        return status;
    const SortDirEntry &sort = handle->sortDir[sortIndex];
    if (sort.kind != SORT_KIND)
        return INTL_ERR_SORT_TABLE_KIND;

    // The tables are in place: until the store changes, the next call with
    // this variant and page may skip the searches.
    const uint16_t variant = SortVariant(flags);
    PrepareEntries(handle, variant, sortIndex);
    if (conv == nullptr) {
        handle->preparedReady |= 1u << variant;
    } else if (ConvResidentSize(*conv) >= TO_UNICODE_DIRECT_SIZE) {
        handle->preparedCp[variant] = codePage;
        handle->preparedToUnicode[variant] = conv->table;
        handle->preparedReady |= 1u << (READY_BYTES + variant);
    }

    if (conv == nullptr) {
        // An odd last byte is no character and is not compared.
        return CompareWeights<TextForm::Unicode>(handle, sortIndex, sort, nullptr, 0, left, leftLen & ~1u, right,
                                                 rightLen & ~1u, flags, result);
    }
    const uint32_t toUnicodeSize = ConvResidentSize(*conv);
    if (toUnicodeSize >= TO_UNICODE_DIRECT_SIZE)
        return CompareWeights<TextForm::Bytes>(handle, sortIndex, sort, conv->table, toUnicodeSize, left, leftLen,
                                               right, rightLen, flags, result);
    return CompareWeights<TextForm::ShortBytes>(handle, sortIndex, sort, conv->table, toUnicodeSize, left, leftLen,
                                                right, rightLen, flags, result);
}


// Everything but the first steps on tables in place: the handle checked,
// Shift-JIS text, the searches and both passes.
[[gnu::noinline]] IntlStatus CompareFully(IntlHandle *handle, CodePageId codePage, const uint8_t *left,
                                          uint32_t leftLen, const uint8_t *right, uint32_t rightLen, uint16_t flags,
                                          int16_t *result)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    if (codePage == CP_SJIS)
        return CompareBytes(left, leftLen, right, rightLen, flags, result);
    return CompareInCodePage(handle, codePage, left, leftLen, right, rightLen, flags, result);
}

} // namespace

// The export decides most calls on its own: when an earlier call found the
// tables and nothing changed since (so that the searches would do nothing
// else), and the first steps decide.  CompareFully takes the undecided and
// whatever comes before the tables are in place, and gives the same answer.
TINTL_API IntlStatus TINTL_CALL tuIntlStrCmp(IntlHandle *handle, CodePageId codePage, const void *left,
                                             uint32_t leftLen, const void *right, uint32_t rightLen,
                                             uint16_t flags, int16_t *result)
{
    const auto *leftBytes = static_cast<const uint8_t *>(left);
    const auto *rightBytes = static_cast<const uint8_t *>(right);
    if (IsValidHandle(handle)) [[likely]] {
        const uint16_t variant = SortVariant(flags);
        const uint32_t ready = handle->preparedReady;
        int verdict = UNDECIDED;
        if (codePage == CP_UNICODE) {
            if ((ready >> variant & 1u) != 0) {
                const uint32_t *entries = handle->preparedEntries[variant];
                verdict = StartVerdict<TextForm::Unicode, false>(entries, nullptr, leftBytes, leftLen & ~1u, rightBytes,
                                                                 rightLen & ~1u);
                if (verdict == FROM_FIRST_STEPS)
                    verdict = FirstSteps<TextForm::Unicode, false>(entries, PreparedSort(handle, variant), nullptr,
                                                                   leftBytes, leftLen & ~1u, rightBytes,
                                                                   rightLen & ~1u, flags);
            }
        } else if ((ready >> (READY_BYTES + variant) & 1u) != 0 && handle->preparedCp[variant] == codePage) {
            const uint32_t *entries = handle->preparedEntries[variant];
            const uint8_t *toUnicode = handle->preparedToUnicode[variant];
            verdict =
                StartVerdict<TextForm::Bytes, false>(entries, toUnicode, leftBytes, leftLen, rightBytes, rightLen);
            if (verdict == FROM_FIRST_STEPS)
                verdict = FirstSteps<TextForm::Bytes, false>(entries, PreparedSort(handle, variant), toUnicode,
                                                             leftBytes, leftLen, rightBytes, rightLen, flags);
        }
        if (verdict != UNDECIDED) [[likely]] {
            *result = static_cast<int16_t>(verdict);
            return INTL_OK;
        }
    }
    return CompareFully(handle, codePage, leftBytes, leftLen, rightBytes, rightLen, flags, result);
}
