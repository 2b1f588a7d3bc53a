// The first steps of a comparison, which decide most calls alone: the
// common start of two texts, and the weights where they part, read from
// what the handle keeps between calls (store/handle.h, preparedEntries)
// instead of the tables.  Shared by tuIntlStrCmp and tuIntlStrCmpLevels's
// primary level.
//
// The common start is found sixteen bytes at a time with SSE2 or NEON
// (cpu/simd.h); elsewhere eight bytes at a time.
#pragma once

#include <bit>
#include <cstdint>

#include "collate/weight.h"
#include "cpu/simd.h"
#include "format/bytes.h"
#include "format/table_file.h"
#include "store/handle.h"

// How the characters of a text are read.
enum class TextForm {
    Unicode,     // 16-bit little-endian units
    Bytes,       // single bytes through a to-Unicode table of 512 bytes or more
    ShortBytes,  // single bytes through a shorter table (missing entries read as U+003F)
};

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

// ---- What the first steps know of a character ---------------------------
//
// preparedEntries[v][u] for a character u below PREPARED_CHARS, and
// EntryOf for any: the low 16 bits are its weight in variant v as the
// first pass takes it when it pairs with nothing (a contraction head's own
// weight), and above them
//   ENTRY_HEAD     it begins a contraction;
//   ENTRY_EXPANDS  it expands (its weight is the marker);
//   ENTRY_SECOND   it may be the second character of a contraction: some
//                  entry of the table has it as its second (for characters
//                  from PREPARED_CHARS up: its block of 256 characters
//                  holds an entry's second, ENTRY_BLOCK_SECOND);
//   ENTRY_BLOCK_SECOND  (entry b, b below 256) the block of characters
//                  256 b up to 256 b + 255 holds some entry's second.  The
//                  tables' seconds lie among the combining marks, Arabic's
//                  and Thai's: Cyrillic and Greek letters, CJK and most
//                  others fall in blocks without one.
// A character without ENTRY_SECOND after a head pairs with none: the
// head weighs its own weight there.
constexpr uint32_t ENTRY_HEAD = 1u << 16;
constexpr uint32_t ENTRY_EXPANDS = 1u << 17;
constexpr uint32_t ENTRY_SECOND = 1u << 18;
constexpr uint32_t ENTRY_BLOCK_SECOND = ENTRY_SECOND << 1;
constexpr uint32_t ENTRY_MARKER = ENTRY_HEAD | ENTRY_EXPANDS;

// The first steps' answer when they cannot decide.
constexpr int UNDECIDED = 2;

// What a character's weight in a sort table (resident, of the right kind)
// gives the first steps, as above (but ENTRY_SECOND).
[[gnu::always_inline]] inline uint32_t WeightEntry(const SortDirEntry &sort, uint32_t weightCount, uint16_t u)
{
    const uint16_t w = TableWeight(sort.weights, weightCount, u);
    if (w < MARKER_FLOOR)
        return w;
    if (IsExpansionMarker(w))
        return ENTRY_EXPANDS | w;
    const uint16_t k = ContractionIndex(w);
    // k < ContractionCount(sort) without a division.
    const bool listed =
        sort.contractions != nullptr && CONTRACTION_ENTRY_SIZE * (k + 1u) <= (sort.contractionSize & 0xFFFFu);
    return ENTRY_HEAD | (listed ? ContractionWeight(sort.contractions, k) : WEIGHT_UNLISTED);
}

// Works out preparedEntries[variant] from the sort table at sortIndex
// (resident, of the right kind) unless done before.
void PrepareEntries(IntlHandle *handle, uint16_t variant, uint16_t sortIndex);

// The sort table of variant v, found before (resident while its
// preparedReady bit is set).
inline const SortDirEntry &PreparedSort(const IntlHandle *handle, uint16_t variant)
{
    return handle->sortDir[handle->sortFound[variant] - 1];
}

// The entry of character u for the first steps: entries are the variant's
// preparedEntries, sort its sort table (resident).
[[gnu::always_inline]] inline uint32_t EntryOf(const uint32_t *entries, const SortDirEntry &sort, uint16_t u)
{
    if (u < PREPARED_CHARS) [[likely]]
        return entries[u];
    const uint32_t second = entries[u >> 8] >> 1 & ENTRY_SECOND;
    return WeightEntry(sort, WeightCount(sort.weightSize), u) | second;
}

// A character of text in UTF-16 or in a page whose to-Unicode table has its
// direct part whole.
template <TextForm Form>
[[gnu::always_inline]] inline uint16_t FormChar(const uint8_t *toUnicode, const uint8_t *at)
{
    if constexpr (Form == TextForm::Unicode)
        return ReadU16(at);
    else
        return ByteToUnicode(toUnicode, *at);
}

// The code unit at a text position: 16 bits, or a byte.
template <TextForm Form>
[[gnu::always_inline]] inline uint16_t FormUnit(const uint8_t *at)
{
    if constexpr (Form == TextForm::Unicode)
        return ReadU16(at);
    else
        return *at;
}

// The weight of the contraction head at byte `at` of a text that ends at
// `end`, as ContractWeight gives it, with bit 16 set when it pairs with
// the character after it.
template <TextForm Form>
[[gnu::noinline]] uint32_t HeadWeight(const SortDirEntry &sort, const uint8_t *toUnicode, const uint8_t *text,
                                      int64_t at, int64_t end)
{
    const uint16_t u = FormChar<Form>(toUnicode, text + at);
    const uint16_t marker = TableWeight(sort.weights, WeightCount(sort.weightSize), u);
    int64_t cursor = at;
    const uint16_t weight = ContractWeight(sort, text, cursor, marker, static_cast<uint32_t>(end - at), toUnicode,
                                           TO_UNICODE_DIRECT_SIZE, Form == TextForm::Unicode);
    return weight | static_cast<uint32_t>(cursor != at) << 16;
}

// The entry of the character at byte `at` of a text.
template <TextForm Form>
[[gnu::always_inline]] inline uint32_t EntryAt(const uint32_t *entries, const SortDirEntry &sort,
                                               const uint8_t *toUnicode, const uint8_t *text, int64_t at)
{
    return EntryOf(entries, sort, FormChar<Form>(toUnicode, text + at));
}

// The first steps' verdict where a text ends at `at` (see FirstSteps).
template <bool Levels>
[[gnu::always_inline]] inline int EndVerdict(const uint8_t *left, int64_t leftEnd, const uint8_t *right,
                                             int64_t rightEnd, uint16_t flags, int64_t at)
{
    const bool leftMore = at < leftEnd;
    const bool rightMore = at < rightEnd;
    if constexpr (Levels) {
        if (!leftMore && !rightMore)
            return UNDECIDED;
        if (!leftMore)
            return HasData(right, at, rightEnd) ? -1 : UNDECIDED;
        return HasData(left, at, leftEnd) ? 1 : UNDECIDED;
    } else {
        const int verdict = TailVerdict(left, at, leftEnd, right, at, rightEnd, flags);
        return verdict == 0 && at != 0 ? UNDECIDED : verdict;
    }
}

// The first steps' verdict where the texts part at `at` in characters of
// entries l and r, a step ending there on both sides: by their weights,
// a head's as ContractWeight finds it where the character after it may
// pair with it; undecided where one expands or the weights are equal.
template <TextForm Form>
[[gnu::always_inline]] inline int PartVerdict(const uint32_t *entries, const SortDirEntry &sort,
                                              const uint8_t *toUnicode, const uint8_t *left, int64_t leftEnd,
                                              const uint8_t *right, int64_t rightEnd, int64_t at, uint32_t l,
                                              uint32_t r)
{
    constexpr int64_t step = Form == TextForm::Unicode ? 2 : 1;
    if (((l | r) & ENTRY_MARKER) != 0) [[unlikely]] {
        if (((l | r) & ENTRY_EXPANDS) != 0)
            return UNDECIDED;
        if ((l & ENTRY_HEAD) != 0 && at + step < leftEnd &&
            (EntryAt<Form>(entries, sort, toUnicode, left, at + step) & ENTRY_SECOND) != 0)
            l = HeadWeight<Form>(sort, toUnicode, left, at, leftEnd);
        if ((r & ENTRY_HEAD) != 0 && at + step < rightEnd &&
            (EntryAt<Form>(entries, sort, toUnicode, right, at + step) & ENTRY_SECOND) != 0)
            r = HeadWeight<Form>(sort, toUnicode, right, at, rightEnd);
    }
    const uint32_t lw = l & 0xFFFFu, rw = r & 0xFFFFu;
    if (lw == rw)
        return UNDECIDED;
    return lw > rw ? 1 : -1;
}

// FirstSteps's verdict (below) on texts the same up to byte `at`, with
// each check made as it needs it.  Out of line: FirstSteps comes here only
// where the character before `at` expands, or heads a contraction and
// may pair there or be a second itself.
template <TextForm Form, bool Levels>
[[gnu::noinline]] int CarefulSteps(const uint32_t *entries, const SortDirEntry &sort, const uint8_t *toUnicode,
                                   const uint8_t *left, int64_t leftEnd, const uint8_t *right, int64_t rightEnd,
                                   uint16_t flags, int64_t at)
{
    constexpr int64_t step = Form == TextForm::Unicode ? 2 : 1;
    const bool leftMore = at < leftEnd;
    const bool rightMore = at < rightEnd;
    if (at != 0) {
        const uint32_t before = EntryAt<Form>(entries, sort, toUnicode, left, at - step);
        if ((before & ENTRY_MARKER) != 0) [[unlikely]] {
            if ((before & ENTRY_EXPANDS) != 0)
                return UNDECIDED;
            if ((before & ENTRY_SECOND) != 0 && at >= 2 * step &&
                (EntryAt<Form>(entries, sort, toUnicode, left, at - 2 * step) & ENTRY_MARKER) != 0)
                return UNDECIDED;
            if ((leftMore && (EntryAt<Form>(entries, sort, toUnicode, left, at) & ENTRY_SECOND) != 0 &&
                 HeadWeight<Form>(sort, toUnicode, left, at - step, leftEnd) >> 16 != 0) ||
                (rightMore && (EntryAt<Form>(entries, sort, toUnicode, right, at) & ENTRY_SECOND) != 0 &&
                 HeadWeight<Form>(sort, toUnicode, right, at - step, rightEnd) >> 16 != 0))
                return UNDECIDED;
        }
    }
    if (!leftMore || !rightMore)
        return EndVerdict<Levels>(left, leftEnd, right, rightEnd, flags, at);
    if (Levels && (FormUnit<Form>(left + at) == 0 || FormUnit<Form>(right + at) == 0))
        return UNDECIDED;
    return PartVerdict<Form>(entries, sort, toUnicode, left, leftEnd, right, rightEnd, at,
                             EntryAt<Form>(entries, sort, toUnicode, left, at),
                             EntryAt<Form>(entries, sort, toUnicode, right, at));
}

// FirstSteps's verdict (below) on texts the same up to byte `at`.  Where
// the character before `at` heads a contraction (Swedish a, e, o, u),
// whether it may pair there is worked out without a branch on it, which
// would go either way: a head (bit 16) shifted onto the bit of a second
// (bit 18) meets a character that may pair with it.
template <TextForm Form, bool Levels>
[[gnu::always_inline]] inline int StepsAt(const uint32_t *entries, const SortDirEntry &sort, const uint8_t *toUnicode,
                                          const uint8_t *left, int64_t leftEnd, const uint8_t *right,
                                          int64_t rightEnd, uint16_t flags, int64_t at)
{
    constexpr int64_t step = Form == TextForm::Unicode ? 2 : 1;
    const bool leftMore = at < leftEnd;
    const bool rightMore = at < rightEnd;
    const uint32_t before = at != 0 ? EntryAt<Form>(entries, sort, toUnicode, left, at - step) : 0;
    auto careful = [before](uint32_t after) {
        return ((before & ENTRY_EXPANDS) | ((before << 2) & (before | after) & ENTRY_SECOND)) != 0;
    };
    if (!leftMore || !rightMore) {
        const uint32_t other = leftMore    ? EntryAt<Form>(entries, sort, toUnicode, left, at)
                               : rightMore ? EntryAt<Form>(entries, sort, toUnicode, right, at)
                                           : 0;
        if (careful(other)) [[unlikely]]
            return CarefulSteps<Form, Levels>(entries, sort, toUnicode, left, leftEnd, right, rightEnd, flags, at);
        return EndVerdict<Levels>(left, leftEnd, right, rightEnd, flags, at);
    }
    if (Levels && (FormUnit<Form>(left + at) == 0 || FormUnit<Form>(right + at) == 0))
        return UNDECIDED;
    const uint32_t l = EntryAt<Form>(entries, sort, toUnicode, left, at);
    const uint32_t r = EntryAt<Form>(entries, sort, toUnicode, right, at);
    if (careful(l | r)) [[unlikely]]
        return CarefulSteps<Form, Levels>(entries, sort, toUnicode, left, leftEnd, right, rightEnd, flags, at);
    return PartVerdict<Form>(entries, sort, toUnicode, left, leftEnd, right, rightEnd, at, l, r);
}

// The verdict of the first steps on two texts of whole characters, in
// UTF-16 or in a page through toUnicode (direct part whole), with variant
// v's entries (its tables resident): -1 or +1 when the texts part at the
// first character that differs in two weights, or where one of them ends;
// UNDECIDED otherwise.
//
// The texts are the same up to byte `at`.  Every step before it compared
// equal, and a step ends at `at` on both sides with nothing queued when the
// character before it is no marker, or is a contraction head that begins a
// step (it is no contraction's second, or the character before it is no
// marker) and pairs on neither side.  There the characters decide by their
// weights (a head's as ContractWeight finds it) when neither expands;
// equal weights are left undecided (two unlisted characters, and a
// multi-level order's later steps).
//
// Where a text ends at `at`, tuIntlStrCmp's verdict (Levels clear) is its
// tail rule, left undecided when it finds the texts equal after a common
// start (the second pass may decide); the multi-level order's (Levels set,
// flags 0) is that the other text sorts later when the rest of it holds a
// character that is not zero (a level step more), else undecided (the code
// units decide).  A multi-level order leaves a zero character where the
// texts part undecided: it may be one of a text's last, which take no step.
template <TextForm Form, bool Levels>
[[gnu::always_inline]] inline int FirstSteps(const uint32_t *entries, const SortDirEntry &sort,
                                             const uint8_t *toUnicode, const uint8_t *left, int64_t leftEnd,
                                             const uint8_t *right, int64_t rightEnd, uint16_t flags)
{
    return StepsAt<Form, Levels>(entries, sort, toUnicode, left, leftEnd, right, rightEnd, flags,
                                 SameStart<Form>(left, leftEnd, right, rightEnd));
}

// Whether the first character of a text, of entry e, is no head or a head
// that the character after it (below PREPARED_CHARS) cannot pair with.
template <TextForm Form>
[[gnu::always_inline]] inline bool LoneHead(const uint32_t *entries, const uint8_t *toUnicode, uint32_t e,
                                            const uint8_t *text, int64_t end)
{
    constexpr int64_t step = Form == TextForm::Unicode ? 2 : 1;
    if ((e & ENTRY_HEAD) == 0 || end < 2 * step)
        return true;
    const uint16_t n = FormChar<Form>(toUnicode, text + step);
    return n < PREPARED_CHARS && (entries[n] & ENTRY_SECOND) == 0;
}

// StartVerdict's answer when FirstSteps is to decide.
constexpr int FROM_FIRST_STEPS = 3;

// The first steps where texts differ in their first characters, both
// below PREPARED_CHARS and neither a marker (or a head followed by no
// second): FirstSteps's verdict from the entries alone, with few
// registers, for the exports to try first.  FROM_FIRST_STEPS for any
// other texts.
template <TextForm Form, bool Levels>
[[gnu::always_inline]] inline int StartVerdict(const uint32_t *entries, const uint8_t *toUnicode,
                                               const uint8_t *left, int64_t leftEnd, const uint8_t *right,
                                               int64_t rightEnd)
{
    constexpr int64_t step = Form == TextForm::Unicode ? 2 : 1;
    if (leftEnd < step || rightEnd < step)
        return FROM_FIRST_STEPS;
    const uint16_t a = FormUnit<Form>(left), b = FormUnit<Form>(right);
    if (a == b)
        return FROM_FIRST_STEPS;
    const uint16_t u = Form == TextForm::Unicode ? a : ByteToUnicode(toUnicode, static_cast<uint8_t>(a));
    const uint16_t v = Form == TextForm::Unicode ? b : ByteToUnicode(toUnicode, static_cast<uint8_t>(b));
    if ((u | v) >= PREPARED_CHARS || (Levels && (u == 0 || v == 0)))
        return FROM_FIRST_STEPS;
    const uint32_t l = entries[u], r = entries[v];
    if (((l | r) & ENTRY_MARKER) != 0) [[unlikely]] {
        if (((l | r) & ENTRY_EXPANDS) != 0)
            return UNDECIDED;
        if (!LoneHead<Form>(entries, toUnicode, l, left, leftEnd) ||
            !LoneHead<Form>(entries, toUnicode, r, right, rightEnd))
            return FROM_FIRST_STEPS;
    }
    const uint32_t lw = l & 0xFFFFu, rw = r & 0xFFFFu;
    if (lw == rw)
        return UNDECIDED;
    return lw > rw ? 1 : -1;
}
