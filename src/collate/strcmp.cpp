// String comparison by a language's sort table, and the byte comparison of
// Shift-JIS text.
#include <bit>
#include <cstring>

#include "collate/weight.h"
#include "cpu/simd.h"
#include "format/table_file.h"
#include "store/store.h"

// The common start of two texts is found sixteen bytes at a time with SSE2
// or NEON (cpu/simd.h); elsewhere eight bytes at a time.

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

// Load64 and Load32 (format/bytes.h) read in the host's order: only which
// bytes are zero or equal is asked of them, so the order does not matter
// except in DiffByte.

// The offset of the first byte that differs in two loads whose exclusive or
// is x: the lowest byte in memory order, or the load's size when x is 0.
template <typename Word>
inline int64_t DiffByte(Word x)
{
    if constexpr (HOST_LITTLE_ENDIAN)
        return std::countr_zero(x) / 8;
    else
        return std::countl_zero(x) / 8;
}

// True when a byte of text from offset from up to offset to is not zero.
// Eight bytes at a time, the last ones in a load that overlaps the one
// before (those bytes are known to be zero).
[[gnu::always_inline]] inline bool HasData(const uint8_t *text, int64_t from, int64_t to)
{
    const int64_t n = to - from;
    if (n > 0 && text[from] != 0)
        return true;  // the usual case: a character follows
    if (n >= 8) {
        for (; from + 8 <= to; from += 8) {
            if (Load64(text + from) != 0)
                return true;
        }
        return from < to && Load64(text + to - 8) != 0;
    }
    if (n >= 4)
        return (Load32(text + from) | Load32(text + to - 4)) != 0;
    for (int64_t at = from; at < to; ++at) {
        if (text[at] != 0)
            return true;
    }
    return false;
}

// The verdict once a text has ended (the left one is looked at first, so
// texts that end together are equal): the other text sorts later when the
// rest of it holds a byte that is not zero and its tail is not ignored.
[[gnu::always_inline]] inline int16_t TailVerdict(const uint8_t *left, int64_t l, int64_t leftEnd,
                                                  const uint8_t *right, int64_t r, int64_t rightEnd, uint16_t flags)
{
    if (l >= leftEnd)
        return (flags & INTL_CMP_IGNORE_RIGHT_TAIL) == 0 && HasData(right, r, rightEnd) ? -1 : 0;
    return (flags & INTL_CMP_IGNORE_LEFT_TAIL) == 0 && HasData(left, l, leftEnd) ? 1 : 0;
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

#if defined(TINTL_SSE2) || defined(TINTL_NEON)
// The offset of the first of the sixteen bytes at a and b that differ, or
// 16 when all are the same.
inline int64_t FirstDifference16(const uint8_t *a, const uint8_t *b)
{
#ifdef TINTL_SSE2
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
    const auto same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    return std::countr_zero(~same);  // bits 16 up of ~same are set
#else
    const uint8x16_t same = vceqq_u8(vld1q_u8(a), vld1q_u8(b));
    // Four bits a byte, all ones where the bytes are the same.
    const uint64_t mask = vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(same), 4)), 0);
    return std::countr_zero(~mask) / 4;
#endif
}
#endif

#ifdef TINTL_SSE2
// One bit a byte, set where the sixteen bytes at a and b differ.
inline uint32_t DifferenceMask16(const uint8_t *a, const uint8_t *b)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu;
}

// The same for the eight bytes at a and b.
inline uint32_t DifferenceMask8(const uint8_t *a, const uint8_t *b)
{
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(a));
    const __m128i y = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b));
    return (static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu) & 0xFFu;
}
#endif

// The number of bytes, in whole characters, at the start of both texts that
// are the same.  Blocks of sixteen (or eight) bytes while more than two
// blocks are left below the shorter length; then its last two blocks, the
// one from where the search stands and the one that ends at the length,
// which overlap: no byte past either length is read.  The first block's
// difference comes first; without one, the last block holds the first
// difference there is, or none.  Under eight bytes two blocks of four.
template <TextForm Form>
[[gnu::always_inline]] inline int64_t SameStart(const uint8_t *left, int64_t leftEnd, const uint8_t *right,
                                                int64_t rightEnd)
{
    const int64_t n = leftEnd < rightEnd ? leftEnd : rightEnd;
    int64_t i = 0;
#if defined(TINTL_SSE2) || defined(TINTL_NEON)
    if (n >= 16) {
#ifdef TINTL_SSE2
        if (n <= 32) {
            // The two blocks' differences in one mask, bit k for byte k,
            // with bit n set: its lowest bit is the first difference or n,
            // found without a branch on where it lies.
            const uint64_t diff = DifferenceMask16(left, right) |
                                  uint64_t{DifferenceMask16(left + n - 16, right + n - 16)} << (n - 16) |
                                  uint64_t{1} << n;
            i = std::countr_zero(diff);
            return Form == TextForm::Unicode ? i & ~int64_t{1} : i;
        }
#endif
        int64_t at = 0;
        for (; n - at > 32; at += 16) {
            const int64_t d = FirstDifference16(left + at, right + at);
            if (d < 16)
                return Form == TextForm::Unicode ? (at + d) & ~int64_t{1} : at + d;
        }
        const int64_t first = FirstDifference16(left + at, right + at);
        i = first < 16 ? at + first : n - 16 + FirstDifference16(left + n - 16, right + n - 16);
        return Form == TextForm::Unicode ? i & ~int64_t{1} : i;
    }
#endif
#ifdef TINTL_SSE2
    if (n >= 8) {
        // As above, with blocks of eight.
        const uint32_t diff = DifferenceMask8(left, right) | DifferenceMask8(left + n - 8, right + n - 8) << (n - 8) |
                              uint32_t{1} << n;
        i = std::countr_zero(diff);
        return Form == TextForm::Unicode ? i & ~int64_t{1} : i;
    }
#endif
    if (n >= 8) {
        int64_t at = 0;
        for (; n - at > 16; at += 8) {
            const int64_t d = DiffByte(Load64(left + at) ^ Load64(right + at));
            if (d < 8)
                return Form == TextForm::Unicode ? (at + d) & ~int64_t{1} : at + d;
        }
        const int64_t first = DiffByte(Load64(left + at) ^ Load64(right + at));
        i = first < 8 ? at + first : n - 8 + DiffByte(Load64(left + n - 8) ^ Load64(right + n - 8));
    } else if (n >= 4) {
        const int64_t first = DiffByte(Load32(left) ^ Load32(right));
        i = first < 4 ? first : n - 4 + DiffByte(Load32(left + n - 4) ^ Load32(right + n - 4));
    } else {
        while (i < n && left[i] == right[i])
            ++i;
    }
    return Form == TextForm::Unicode ? i & ~int64_t{1} : i;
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
// make this cheap on later calls), then both passes.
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

// The verdict of the first steps of pass 1 when they decide alone, on two
// texts with the sort table sort (resident, of the right kind) and, for
// single-byte text, a to-Unicode table of 512 bytes or more.  The texts are
// the same up to a point after a character that is no marker (see
// StepBoundary), or after a contraction head that forms no pair on either
// side and follows such a character: the steps up to there compared equal.
// There they differ in two weights that decide (a contraction's weight as
// the lookup gives it), or one text ends.  UNDECIDED otherwise: an
// expanding character, a pair formed at the head, equal weights there, or
// equal texts after a common start, for CompareInCodePage to decide from
// the start.
constexpr int UNDECIDED = 2;

// The few fields of a comparison that the first steps read (ReadChar,
// TableWeight), for text in UTF-16 or through a to-Unicode table of 512
// bytes or more.
inline Comparison FirstStepsComparison(const SortDirEntry &sort, const uint8_t *toUnicode)
{
    Comparison c;
    c.weights = sort.weights;
    c.weightCount = WeightCount(sort.weightSize);
    c.toUnicode = toUnicode;
    c.toUnicodeSize = TO_UNICODE_DIRECT_SIZE;
    return c;
}

// The first steps' verdict where a text ends at the common start `at`:
// undecided when the texts are equal after a common start.
inline int EndVerdict(const uint8_t *left, int64_t leftEnd, const uint8_t *right, int64_t rightEnd, uint16_t flags,
                      int64_t at)
{
    const int verdict = TailVerdict(left, at, leftEnd, right, at, rightEnd, flags);
    return verdict == 0 && at != 0 ? UNDECIDED : verdict;
}

// Whether the character before byte `at` of a text is a marker.
template <TextForm Form>
inline bool FollowsMarker(const Comparison &c, const uint8_t *text, int64_t at)
{
    return at != 0 && TableWeight(c.weights, c.weightCount, ReadChar<Form>(c, text + at - Step<Form>())) >= MARKER_FLOOR;
}

// Whether the contraction head `marker` at byte `head` of both texts (the
// same character on both, and the texts the same up to the character after
// it) forms a pair on either side: ContractAt's question for each text,
// with one search of the head's run for both.
template <TextForm Form>
[[gnu::always_inline]] inline bool EitherPairs(const SortDirEntry &sort, const Comparison &c, const uint8_t *left,
                                               int64_t leftEnd, const uint8_t *right, int64_t rightEnd,
                                               int64_t head, uint16_t marker)
{
    constexpr int64_t step = Step<Form>();
    const uint16_t count = ContractionCount(sort);
    uint16_t k = ContractionIndex(marker);
    if (k >= count)
        return false;
    // A text without a character after the head, or whose character there
    // is below the table's floor of seconds (weight.h), forms no pair: its
    // second is 0x10000, which no entry has.
    const int64_t at = head + step;
    const uint32_t floor = sort.contractionSecondFloor;
    uint32_t leftSecond = at < leftEnd ? ReadChar<Form>(c, left + at) : 0x10000u;
    uint32_t rightSecond = at < rightEnd ? ReadChar<Form>(c, right + at) : 0x10000u;
    if (leftSecond != 0 && leftSecond < floor)
        leftSecond = 0x10000u;
    if (rightSecond != 0 && rightSecond < floor)
        rightSecond = 0x10000u;
    if ((leftSecond & rightSecond) == 0x10000u)
        return false;
    const uint16_t first = ReadChar<Form>(c, left + head);
    const uint8_t *table = sort.contractions;
    for (++k; k < count; ++k) {
        if (ContractionFirst(table, k) != first)
            return false;
        const uint32_t second = ContractionSecond(table, k);
        if (second == leftSecond || second == rightSecond)
            return true;
    }
    return false;
}

// QuickVerdict (below) from the common start `at` on, where a marker is
// met: before it, or in either weight there.  Out of line, so that the
// usual path keeps its state in registers.
template <TextForm Form>
[[gnu::noinline]] int MarkedVerdict(const SortDirEntry &sort, const uint8_t *toUnicode, const uint8_t *left,
                                    int64_t leftEnd, const uint8_t *right, int64_t rightEnd, uint16_t flags,
                                    int64_t at)
{
    constexpr int64_t step = Step<Form>();
    const Comparison c = FirstStepsComparison(sort, toUnicode);
    if (at != 0) {
        const uint16_t before = TableWeight(c.weights, c.weightCount, ReadChar<Form>(c, left + at - step));
        if (before >= MARKER_FLOOR) {
            // A contraction head just before: the step starts there when
            // the character before it is no marker, and takes it alone on
            // both sides when neither forms a pair.
            const int64_t head = at - step;
            if (!IsContractionMarker(before) ||
                FollowsMarker<Form>(c, left, head) ||
                EitherPairs<Form>(sort, c, left, leftEnd, right, rightEnd, head, before))
                return UNDECIDED;
        }
    }
    if (at >= leftEnd || at >= rightEnd)
        return EndVerdict(left, leftEnd, right, rightEnd, flags, at);
    uint16_t leftWeight = TableWeight(c.weights, c.weightCount, ReadChar<Form>(c, left + at));
    uint16_t rightWeight = TableWeight(c.weights, c.weightCount, ReadChar<Form>(c, right + at));
    if ((leftWeight | rightWeight) >= WEIGHT_FLAGGED) {
        if (IsExpansionMarker(leftWeight) || IsExpansionMarker(rightWeight))
            return UNDECIDED;
        if (IsContractionMarker(leftWeight))
            leftWeight = static_cast<uint16_t>(ContractAt<Form>(sort, c, left, at, leftEnd, leftWeight));
        if (IsContractionMarker(rightWeight))
            rightWeight = static_cast<uint16_t>(ContractAt<Form>(sort, c, right, at, rightEnd, rightWeight));
    }
    if (leftWeight == rightWeight)
        return UNDECIDED;
    return leftWeight > rightWeight ? 1 : -1;
}

// The weight of the contraction head `marker` at byte `at` of a text that
// ends at `end`, as ContractWeight gives it, when no pair needs to be
// looked for: no character follows, or the one that does is below the
// table's floor of seconds and not 0.  0x10000 when the run must be
// searched.
template <TextForm Form>
[[gnu::always_inline]] inline uint32_t LoneHeadWeight(const SortDirEntry &sort, const Comparison &c,
                                                      const uint8_t *text, int64_t at, int64_t end, uint16_t marker)
{
    const int64_t next = at + Step<Form>();
    if (next < end) {
        const uint16_t second = ReadChar<Form>(c, text + next);
        if (second == 0 || second >= sort.contractionSecondFloor)
            return 0x10000u;
    }
    // k < ContractionCount(sort) without a division (this runs in a block
    // the compiler builds for size, where it keeps the divide).
    const uint32_t k = ContractionIndex(marker);
    return sort.contractions != nullptr && CONTRACTION_ENTRY_SIZE * (k + 1) <= (sort.contractionSize & 0xFFFFu)
               ? ContractionWeight(sort.contractions, k)
               : WEIGHT_UNLISTED;
}

template <TextForm Form>
[[gnu::always_inline]] inline int QuickVerdict(const SortDirEntry &sort, const uint8_t *toUnicode,
                                               const uint8_t *left, int64_t leftEnd, const uint8_t *right,
                                               int64_t rightEnd, uint16_t flags)
{
    constexpr int64_t step = Step<Form>();
    const Comparison c = FirstStepsComparison(sort, toUnicode);
    const int64_t at = SameStart<Form>(left, leftEnd, right, rightEnd);
    if (at != 0) {
        const uint16_t before = TableWeight(c.weights, c.weightCount, ReadChar<Form>(c, left + at - step));
        if (before >= MARKER_FLOOR) [[unlikely]] {
            // A contraction head alone on both sides (the usual marker):
            // the step starts there when the character before it is no
            // marker.  Anything else is MarkedVerdict's.
            const int64_t head = at - step;
            if (!IsContractionMarker(before) || (LoneHeadWeight<Form>(sort, c, left, head, leftEnd, before) |
                                                 LoneHeadWeight<Form>(sort, c, right, head, rightEnd, before)) >=
                                                    0x10000u)
                return MarkedVerdict<Form>(sort, toUnicode, left, leftEnd, right, rightEnd, flags, at);
            if (FollowsMarker<Form>(c, left, head))
                return UNDECIDED;
        }
    }
    if (at >= leftEnd || at >= rightEnd)
        return EndVerdict(left, leftEnd, right, rightEnd, flags, at);
    uint32_t leftWeight = TableWeight(c.weights, c.weightCount, ReadChar<Form>(c, left + at));
    uint32_t rightWeight = TableWeight(c.weights, c.weightCount, ReadChar<Form>(c, right + at));
    if ((leftWeight | rightWeight) >= WEIGHT_FLAGGED) [[unlikely]] {
        if (IsExpansionMarker(static_cast<uint16_t>(leftWeight)) ||
            IsExpansionMarker(static_cast<uint16_t>(rightWeight)))
            return UNDECIDED;
        if (IsContractionMarker(static_cast<uint16_t>(leftWeight)))
            leftWeight = LoneHeadWeight<Form>(sort, c, left, at, leftEnd, static_cast<uint16_t>(leftWeight));
        if (IsContractionMarker(static_cast<uint16_t>(rightWeight)))
            rightWeight = LoneHeadWeight<Form>(sort, c, right, at, rightEnd, static_cast<uint16_t>(rightWeight));
        if ((leftWeight | rightWeight) >= 0x10000u)
            return MarkedVerdict<Form>(sort, toUnicode, left, leftEnd, right, rightEnd, flags, at);
    }
    if (leftWeight == rightWeight)
        return UNDECIDED;
    return leftWeight > rightWeight ? 1 : -1;
}

} // namespace

// The export decides most calls on its own: when the store's memos show the
// tables found before and resident (so that CompareInCodePage's searches
// would do nothing else), and the first steps decide.  Everything else
// goes to CompareInCodePage, which starts again and gives the same answer.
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
    const uint16_t sortFound = handle->sortFound[SortVariant(flags)];
    if (sortFound != 0) [[likely]] {
        const SortDirEntry &sort = handle->sortDir[sortFound - 1];
        if (sort.weights != nullptr && sort.kind == SORT_KIND) {
            int verdict = UNDECIDED;
            if (codePage == CP_UNICODE) {
                verdict = QuickVerdict<TextForm::Unicode>(sort, nullptr, leftBytes, leftLen & ~1u, rightBytes,
                                                          rightLen & ~1u, flags);
            } else {
                // FindConvTableLoaded's look at its memo.
                const uint16_t convFound = handle->convFound[CONV_TO_UNICODE];
                if (convFound != 0 && handle->convCp[CONV_TO_UNICODE] == codePage) {
                    const uint16_t at = static_cast<uint16_t>(convFound - 1);
                    const ConvDirEntry &conv = handle->convDir[at];
                    if (conv.table != nullptr &&
                        (handle->cacheLimit == 0 || handle->cacheCount < handle->cacheLimit ||
                         handle->cacheHead == at) &&
                        ConvResidentSize(conv) >= TO_UNICODE_DIRECT_SIZE)
                        verdict = QuickVerdict<TextForm::Bytes>(sort, conv.table, leftBytes, leftLen, rightBytes,
                                                                rightLen, flags);
                }
            }
            if (verdict != UNDECIDED) {
                *result = static_cast<int16_t>(verdict);
                return INTL_OK;
            }
        }
    }
    return CompareInCodePage(handle, codePage, leftBytes, leftLen, rightBytes, rightLen, flags, result);
}
