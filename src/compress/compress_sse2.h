// The SSE2 paths of compress.cpp: the compressor that finds its runs from
// masks of 64 characters at a time and stores them in whole blocks, and the
// decompressor's block copies.  compress.cpp includes this file alone, after
// the helpers these build on (Unit, HighByte, SameHighLength, WriteRun and
// the low-byte packing), and calls CompressAhead, CompressRest,
// DecodeFarRun and DecodeRunNear where it has room for them; its portable
// code gives the same stream and the same text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "compress/runs.h"
#include "cpu/simd.h"
#include "format/stream.h"

namespace {

// The compressor's fast path is taken while at least this many characters
// are left, and only when the buffer holds the rest of the text whatever it
// is (3 bytes a character, see CompressAhead).
constexpr size_t COMPRESS_AHEAD = 192;

// Bit j: character j + 1 from at has the high byte of character j, for j
// from 0 to 63 (65 characters are read).
inline uint64_t SameHighMask(const uint16_t *at)
{
    const __m128i highBits = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i zero = _mm_setzero_si128();
    uint64_t mask = 0;
    for (int i = 0; i < 64; i += 16) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i + 8));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i + 1));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i + 9));
        const __m128i e0 = _mm_cmpeq_epi16(_mm_and_si128(_mm_xor_si128(a0, b0), highBits), zero);
        const __m128i e1 = _mm_cmpeq_epi16(_mm_and_si128(_mm_xor_si128(a1, b1), highBits), zero);
        mask |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(e0, e1)))) << i;
    }
    return mask;
}

// Bits offset to offset + 63 of the 128-bit number hi:lo (offset below 64).
inline uint64_t ShiftOut(uint64_t lo, uint64_t hi, unsigned offset)
{
    return (lo >> offset) | ((hi << 1) << (63 - offset));
}

// From a mask of neighbours that share a high byte (bit j: character j + 1
// has the high byte of character j, with hi the next 64 bits): bit j is set
// where characters j to j + 3 share one.
inline uint64_t Groups(uint64_t lo, uint64_t hi)
{
    return lo & ((lo >> 1) | (hi << 63)) & ((lo >> 2) | (hi << 62));
}

// Writes a raw run of chars characters from at, with an empty high-byte run
// before it when the previous run was raw too.  Up to 63 characters go in
// whole blocks of 16 (up to 30 bytes past the run, 15 characters read past
// it).
inline void WriteRawAhead(const uint16_t *at, uint32_t chars, uint8_t *&out, uint16_t &previous)
{
    out[0] = 0;
    out += 1 - previous;
    previous = 0;
    if (chars > 63) {
        const uint32_t data = 2 * chars;
        WriteRun(Run{false, 0, chars}, chars, data + RunOverhead(data, false), at, out);
        return;
    }
    out[0] = static_cast<uint8_t>((2 * chars + 1) << 1);
    uint32_t i = 0;
    do {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 1 + 2 * i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 17 + 2 * i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i + 8)));
        i += 16;
    } while (i < chars);
    out += 2 * chars + 1;
}

// Writes a high-byte run of 4 to 125 characters from at, with an empty raw
// run before it when the previous run was a high-byte run too, in whole
// blocks of 16 (up to 15 bytes written and characters read past the run).
inline void WriteHighAhead(const uint16_t *at, uint32_t chars, uint8_t *&out, uint16_t &previous)
{
    const __m128i lowBits = _mm_set1_epi16(0x00FF);
    out[0] = 0;
    out += previous;
    previous = 1;
    out[0] = static_cast<uint8_t>((chars + 2) << 1);
    out[1] = HighByte(Unit(at));
    uint32_t i = 0;
    do {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 + i),
                         _mm_packus_epi16(_mm_and_si128(a0, lowBits), _mm_and_si128(a1, lowBits)));
        i += 16;
    } while (i < chars);
    out += chars + 2;
}

// Compresses from at while COMPRESS_AHEAD characters are left, into a buffer
// known to hold the whole rest of the text.
//
// The runs follow from the groups of four characters in a row with one high
// byte: a high-byte run is a stretch of such groups, starting where the
// high byte changes, with the last three characters of its last group; the
// characters between two high-byte runs are a raw run.  So the starts of
// the stretches in 64 characters at a time (with the next 64 in view) give
// every run, one after another, without a chain of dependent searches.
//
// Characters are stored in whole blocks of 16; what lands past a run is
// overwritten by the runs that follow, since at least 64 characters, a byte
// each at least, come after it.  No run is cut here: a run takes at most 3
// bytes a character (an empty run and a high-byte run of 4 take 7 bytes, a
// raw run of 1 character 3), besides one more byte for an empty run at the
// very start.
void CompressAhead(const uint16_t *&at, const uint16_t *end, uint8_t *&out, uint16_t &previous)
{
    while (static_cast<size_t>(end - at) >= COMPRESS_AHEAD) {
        // The next run starts at pos: a raw run, unless a stretch starts there.
        const uint16_t *base = at;
        const uint16_t *pos = at;
        // Bit j of lo:hi: character j + 1 from base has the high byte of
        // character j.  Bit j of groupLo:groupHi: characters j to j + 3
        // share a high byte (the top two bits are not known).
        uint64_t lo = SameHighMask(base), hi = SameHighMask(base + 64);
        uint64_t groupLo = Groups(lo, hi), groupHi = Groups(hi, 0);
        uint64_t starts = groupLo & ~(groupLo << 1);
        const uint16_t *longRun = nullptr;
        for (;;) {
            // The stretches that start at or after pos (a raw run may have
            // begun in an earlier block, or a high-byte run end in the next).
            const std::ptrdiff_t from = pos - base;
            uint64_t pending = from <= 0 ? starts : from < 64 ? starts & (~uint64_t{0} << from) : 0;
            while (pending != 0) {
                const unsigned start = static_cast<unsigned>(std::countr_zero(pending));
                pending &= pending - 1;
                const unsigned groups = static_cast<unsigned>(std::countr_one(ShiftOut(groupLo, groupHi, start)));
                const uint16_t *const p = base + start;
                if (p > pos)
                    WriteRawAhead(pos, static_cast<uint32_t>(p - pos), out, previous);
                if (groups == 64 || start + groups >= 126) { // may go on past the masks
                    pos = longRun = p;
                    break;
                }
                WriteHighAhead(p, groups + 3, out, previous);
                pos = p + groups + 3;
            }
            if (longRun || base + 64 - pos >= static_cast<std::ptrdiff_t>(RUN_CHARS_MAX - 256))
                break;
            base += 64;
            if (static_cast<size_t>(end - base) < COMPRESS_AHEAD)
                break;
            const uint64_t carry = groupLo >> 63;
            lo = hi;
            hi = SameHighMask(base + 64);
            groupLo = Groups(lo, hi);
            groupHi = Groups(hi, 0);
            starts = groupLo & ~((groupLo << 1) | carry);
        }
        at = pos;
        if (!longRun)
            return; // the rest, from the raw run that pos starts, in the general loop
        // A high-byte run longer than the masks show.
        const uint16_t *runEnd = static_cast<size_t>(end - at) > RUN_CHARS_MAX ? at + RUN_CHARS_MAX : end;
        const Run run = SelectRun(at, runEnd);
        if (run.isHighByte == previous)
            *out++ = 0;
        previous = run.isHighByte;
        const uint32_t data = run.isHighByte ? run.chars : 2 * run.chars;
        WriteRun(run, run.chars, data + RunOverhead(data, run.isHighByte), at, out);
        at += run.chars;
    }
}

// Bits 0 to 15: character j + 1 from at has the high byte of character j
// (17 characters are read).
inline unsigned SameHigh16(const uint16_t *at)
{
    const __m128i highBits = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i zero = _mm_setzero_si128();
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 8));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 1));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 9));
    const __m128i e0 = _mm_cmpeq_epi16(_mm_and_si128(_mm_xor_si128(a0, b0), highBits), zero);
    const __m128i e1 = _mm_cmpeq_epi16(_mm_and_si128(_mm_xor_si128(a1, b1), highBits), zero);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(e0, e1)));
}

// Bits 0 to 7 likewise (9 characters are read).
inline unsigned SameHigh8(const uint16_t *at)
{
    const __m128i highBits = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 1));
    const __m128i e = _mm_cmpeq_epi16(_mm_and_si128(_mm_xor_si128(a, b), highBits), _mm_setzero_si128());
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(e, e))) & 0xFF;
}

// SameHighMask for the text that ends at end, reading nothing past it: the
// bits of the pairs that end comes before are 0.  Where fewer than 65
// characters are left, the last pairs come from blocks that end at end and
// overlap those before them.
inline uint64_t SameHighMaskIn(const uint16_t *at, const uint16_t *end)
{
    if (end - at >= 65)
        return SameHighMask(at);
    if (end - at < 2)
        return 0;
    const unsigned pairs = static_cast<unsigned>(end - at - 1);
    uint64_t mask = 0;
    unsigned i = 0;
    for (; pairs - i >= 16; i += 16)
        mask |= uint64_t{SameHigh16(at + i)} << i;
    if (i == pairs)
        return mask;
    if (pairs >= 16)
        return mask | uint64_t{SameHigh16(at + pairs - 16)} << (pairs - 16);
    if (pairs >= 8)
        return uint64_t{SameHigh8(at)} | uint64_t{SameHigh8(at + pairs - 8)} << (pairs - 8);
    for (; i < pairs; ++i)
        mask |= uint64_t{((Unit(at + i) ^ Unit(at + i + 1)) >> 8) == 0} << i;
    return mask;
}

// A run that starts at least this many characters before the end of the
// text is stored in one block (up to 16 characters of a high-byte run, 8 of
// a raw run): the block reads no character past the text, and what it
// writes past the run lies within the bytes of the characters after it, at
// least one each, which the following runs overwrite.  Runs nearer the end,
// and longer ones, are stored exactly.
constexpr size_t BLOCK_ROOM = 16;

// Writes a raw run of chars characters from at, with an empty high-byte run
// before it when the previous run was raw too.
inline void WriteRawNear(const uint16_t *at, uint32_t chars, const uint16_t *end, uint8_t *&out, uint16_t &previous)
{
    out[0] = 0;
    out += 1 - previous;
    previous = 0;
    if (chars > 8 || static_cast<size_t>(end - at) < BLOCK_ROOM) {
        const uint32_t data = 2 * chars;
        WriteRun(Run{false, 0, chars}, chars, data + RunOverhead(data, false), at, out);
        return;
    }
    out[0] = static_cast<uint8_t>((2 * chars + 1) << 1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 1), _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)));
    out += 2 * chars + 1;
}

// The low bytes of the 16 characters from at.
inline __m128i LowBytes16(const uint16_t *at)
{
    const __m128i lowBits = _mm_set1_epi16(0x00FF);
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 8));
    return _mm_packus_epi16(_mm_and_si128(a0, lowBits), _mm_and_si128(a1, lowBits));
}

// Writes a high-byte run of at least 4 characters from at, with an empty
// raw run before it when the previous run was a high-byte run too.
inline void WriteHighNear(const uint16_t *at, uint32_t chars, const uint16_t *end, uint8_t *&out, uint16_t &previous)
{
    out[0] = 0;
    out += previous;
    previous = 1;
    if (chars > 16 || static_cast<size_t>(end - at) < BLOCK_ROOM) {
        WriteRun(Run{true, HighByte(Unit(at)), chars}, chars, chars + RunOverhead(chars, true), at, out);
        return;
    }
    out[0] = static_cast<uint8_t>((chars + 2) << 1);
    out[1] = HighByte(Unit(at));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2), LowBytes16(at));
    out += chars + 2;
}

// Writes the raw run from pos (rawChars characters, maybe none) and the
// high-byte run of highChars (4 to 16) after it, BLOCK_ROOM characters or
// more before the end, each in one block and without a branch on whether
// the raw run is empty: an empty high-byte run goes before a raw run after
// a raw one, an empty raw run between two high-byte runs.
inline void WriteRawHigh(const uint16_t *pos, uint32_t rawChars, uint32_t highChars, uint8_t *&out,
                         uint16_t &previous)
{
    const uint32_t hasRaw = rawChars != 0;
    out[0] = 0;
    out += previous ^ hasRaw;
    out[0] = static_cast<uint8_t>((2 * rawChars + 1) << 1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 1), _mm_loadu_si128(reinterpret_cast<const __m128i *>(pos)));
    out += 2 * rawChars + hasRaw;
    const uint16_t *const at = pos + rawChars;
    out[0] = static_cast<uint8_t>((highChars + 2) << 1);
    out[1] = HighByte(Unit(at));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2), LowBytes16(at));
    out += highChars + 2;
    previous = 1;
}

// Compresses the text from at to end (fewer than RUN_CHARS_MAX characters)
// into a buffer known to hold all of it (3 bytes a character, and 2 more),
// with the runs taken from masks as in CompressAhead, but reading nothing
// past end and writing nothing past the stream: so short texts pay no
// search for each run and no look-ahead.
void CompressRest(const uint16_t *at, const uint16_t *end, uint8_t *&out, uint16_t &previous)
{
    const uint16_t *pos = at; // the next character not yet stored
    while (pos < end) {
        const uint16_t *base = pos;
        uint64_t lo = SameHighMaskIn(base, end);
        uint64_t hi = end - base > 64 ? SameHighMaskIn(base + 64, end) : 0;
        uint64_t groupLo = Groups(lo, hi), groupHi = Groups(hi, 0);
        uint64_t starts = groupLo & ~(groupLo << 1);
        const uint16_t *longRun = nullptr;
        for (;;) {
            const std::ptrdiff_t from = pos - base;
            uint64_t pending = from <= 0 ? starts : from < 64 ? starts & (~uint64_t{0} << from) : 0;
            while (pending != 0) {
                const unsigned start = static_cast<unsigned>(std::countr_zero(pending));
                pending &= pending - 1;
                const unsigned groups = static_cast<unsigned>(std::countr_one(ShiftOut(groupLo, groupHi, start)));
                const uint16_t *const p = base + start;
                if (groups <= 13 && p - pos <= 8 && end - p >= static_cast<std::ptrdiff_t>(BLOCK_ROOM)) {
                    WriteRawHigh(pos, static_cast<uint32_t>(p - pos), groups + 3, out, previous);
                    pos = p + groups + 3;
                    continue;
                }
                if (p > pos)
                    WriteRawNear(pos, static_cast<uint32_t>(p - pos), end, out, previous);
                if (groups == 64 || start + groups >= 126) { // may go on past the masks
                    pos = longRun = p;
                    break;
                }
                WriteHighNear(p, groups + 3, end, out, previous);
                pos = p + groups + 3;
            }
            if (longRun || end - base <= 64)
                break;
            base += 64;
            const uint64_t carry = groupLo >> 63;
            lo = hi;
            hi = end - base > 64 ? SameHighMaskIn(base + 64, end) : 0;
            groupLo = Groups(lo, hi);
            groupHi = Groups(hi, 0);
            starts = groupLo & ~((groupLo << 1) | carry);
        }
        if (!longRun) {
            if (pos < end)
                WriteRawNear(pos, static_cast<uint32_t>(end - pos), end, out, previous);
            return;
        }
        // A high-byte run longer than the masks show.
        const uint8_t high = HighByte(Unit(pos));
        const uint32_t chars = static_cast<uint32_t>(4 + SameHighLength(pos + 4, end, high));
        WriteHighNear(pos, chars, end, out, previous);
        pos += chars;
    }
}


// The decompressor's path for long texts: one run of the kind IS_HIGH_BYTE
// with a one-byte count code, stored in whole blocks of 16 characters.  It
// is taken while DECODE_FAR characters are still wanted, so that at least
// 32 are wanted after the run: the surplus is overwritten by them, and the
// reads (at most 30 bytes past the run) stay within the bytes that they
// take.  False, with nothing read, for a run that needs another path: a
// wider count code, a broken run, or a second empty run in a row.
constexpr uint32_t DECODE_FAR = 125 + 32;

template <bool IS_HIGH_BYTE>
inline bool DecodeFarRun(const uint8_t *&in, uint16_t *&out, uint32_t &remaining, bool &afterEmpty)
{
    const uint8_t code = *in;
    if ((code & 1) != 0 || code < 6) {
        if (code != 0 || afterEmpty)
            return false;
        afterEmpty = true; // an empty run
        ++in;
        return true;
    }
    const uint32_t length = code >> 1;
    uint32_t chars;
    uint32_t i = 0;
    if constexpr (IS_HIGH_BYTE) {
        chars = length - 2;
        const __m128i h = _mm_set1_epi8(static_cast<char>(in[1]));
        do {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(b, h));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(b, h));
            i += 16;
        } while (i < chars);
    } else {
        chars = (length - 1) / 2;
        do {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 1 + 2 * i)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 17 + 2 * i)));
            i += 16;
        } while (i < chars);
    }
    out += chars;
    remaining -= chars;
    in += length;
    afterEmpty = false;
    return true;
}

// The decompressor's path for short texts and the end of long ones: one
// run of the kind IS_HIGH_BYTE with a one-byte count code, taken while at
// least DECODE_ROOM characters are still wanted.  A run of up to 16
// characters (8 for a raw run) is stored as one whole block: the surplus is
// overwritten by the characters that follow, and the reads (at most 16
// bytes past the run's count code and high byte) stay within the bytes of
// the characters still wanted, a byte each at least.  Longer runs are
// stored exactly.  False, with nothing read, for a run that needs the
// general path: a wider count code, a broken run, a second empty run in a
// row, one with fewer than DECODE_ROOM characters wanted, or the last.
constexpr uint32_t DECODE_ROOM = 16;

template <bool IS_HIGH_BYTE>
inline bool DecodeRunNear(const uint8_t *&in, uint16_t *&out, uint32_t &remaining, bool &afterEmpty)
{
    const uint8_t code = *in;
    if ((code & 1) != 0 || code < 6) {
        if (code != 0 || afterEmpty)
            return false;
        afterEmpty = true; // an empty run
        ++in;
        return true;
    }
    const uint32_t length = code >> 1;
    const uint32_t chars = IS_HIGH_BYTE ? length - 2 : (length - 1) / 2;
    if (chars >= remaining || remaining < DECODE_ROOM)
        return false; // near the end, or the last run: nothing may be read after it
    if constexpr (IS_HIGH_BYTE) {
        if (chars <= 16) {
            const __m128i h = _mm_set1_epi8(static_cast<char>(in[1]));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(b, h));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(b, h));
        } else {
            UnpackLowBytes(in + 2, chars, in[1], out);
        }
    } else {
        if (chars <= 8)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 1)));
        else
            LoadUnits(in + 1, chars, out);
    }
    out += chars;
    remaining -= chars;
    in += length;
    afterEmpty = false;
    return true;
}

} // namespace
