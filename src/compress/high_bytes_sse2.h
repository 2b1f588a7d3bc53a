// The character loops of compress.cpp with SSE2: what each does is said
// there, beside the portable code.  Only x86 has SSE2, and it is
// little-endian: the text's units are read and written as they lie.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cpu/simd.h"

namespace {

// Measures how far a shared high byte reaches, and converts between 16-bit characters and their
// low bytes, a register at a time where the length allows. PackLowBytes drops the high bytes, and
// UnpackLowBytes puts one given high byte back on every character, so the pair restores a text
// only where its characters share that byte. The three keep no state and read and write strictly
// within the lengths given: tails go through narrower or overlapping blocks, not past the end.
// Source and destination must not overlap, since a tail block may read source characters again
// after earlier stores.
size_t SameHighLength(const uint16_t *at, const uint16_t *stop, uint8_t high)
{
    const uint16_t *p = at;
    const __m128i mask = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i want = _mm_set1_epi16(static_cast<short>(high << 8));
    while (stop - p >= 32) {
        __m128i a = _mm_cmpeq_epi16(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), mask), want);
        __m128i b = _mm_cmpeq_epi16(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8)), mask), want);
        __m128i c = _mm_cmpeq_epi16(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)), mask), want);
        __m128i d = _mm_cmpeq_epi16(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 24)), mask), want);
        __m128i all = _mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d));
        // One test covers all 32 characters. On a mismatch p stays at the start of this block, and
        // the loop of 8 below finds the exact place.
        if (_mm_movemask_epi8(all) != 0xFFFF)
            break;
        p += 32;
    }
    while (stop - p >= 8) {
        __m128i v = _mm_cmpeq_epi16(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), mask), want);
        unsigned same = static_cast<unsigned>(_mm_movemask_epi8(v));
        // The mask has two bits a character, lowest character first, so the ones at the bottom are
        // halved. If characters 0 to 2 match and 3 does not, the low six bits are set, bit 6 is
        // clear, and 6 / 2 = 3 is added.
        if (same != 0xFFFF)
            return static_cast<size_t>(p - at) + static_cast<size_t>(std::countr_one(same)) / 2;
        p += 8;
    }
    // Fewer than 8 characters are left here, so a whole block would read past stop.
    while (p < stop && static_cast<uint8_t>(*p >> 8) == high)
        ++p;
    return static_cast<size_t>(p - at);
}

void PackLowBytes(const uint16_t *from, uint32_t count, uint8_t *to)
{
    uint32_t i = 0;
    // The high bytes must be cleared before packing, because _mm_packus_epi16 saturates: 0x0441
    // would give 0xFF, not 0x41.
    const __m128i low = _mm_set1_epi16(0x00FF);
    if (count >= 16) {
        for (; count - i >= 16; i += 16) {
            __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i)), low);
            __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 8)), low);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_packus_epi16(a, b));
        }
        // With count 20 the loop stores 0 to 15, then i becomes 4 and this block stores 4 to 19;
        // bytes 4 to 15 are written twice with the same values.
        if (i < count) { // the last 16, overlapping what is done
            i = count - 16;
            __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i)), low);
            __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 8)), low);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_packus_epi16(a, b));
        }
        return;
    }
    // With count 11 these are characters 0 to 7 and 3 to 10. Only the low 8 bytes of each packed
    // register are stored, so nothing lands past to + count.
    if (count >= 8) { // the first 8 and the last 8
        __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from)), low);
        __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + count - 8)), low);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to), _mm_packus_epi16(a, a));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to + count - 8), _mm_packus_epi16(b, b));
        return;
    }
    if (count >= 4) { // the first 4 and the last 4
        __m128i a = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(from)), low);
        __m128i b = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(from + count - 4)), low);
        const uint32_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(a, a)));
        const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(b, b)));
        std::memcpy(to, &first, 4);
        std::memcpy(to + count - 4, &last, 4);
        return;
    }
    // At most 3 characters come here; a count of 0 writes nothing.
    for (; i < count; ++i)
        to[i] = static_cast<uint8_t>(from[i]);
}

void UnpackLowBytes(const uint8_t *from, uint32_t count, uint8_t high, uint16_t *to)
{
    uint32_t i = 0;
    // Interleaving puts each low byte before a copy of high, which is a little-endian unit: 0x41
    // with high 0x04 becomes 0x0441.
    const __m128i h = _mm_set1_epi8(static_cast<char>(high));
    if (count >= 16) {
        for (; count - i >= 16; i += 16) {
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_unpacklo_epi8(b, h));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i + 8), _mm_unpackhi_epi8(b, h));
        }
        if (i < count) { // the last 16, overlapping what is done
            i = count - 16;
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_unpacklo_epi8(b, h));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i + 8), _mm_unpackhi_epi8(b, h));
        }
        return;
    }
    // The offset count - 8 is in bytes for from but in characters for to, so both tails end
    // exactly at their range's end.
    if (count >= 8) { // the first 8 and the last 8
        __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from));
        __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from + count - 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_unpacklo_epi8(a, h));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + count - 8), _mm_unpacklo_epi8(b, h));
        return;
    }
    if (count >= 4) { // the first 4 and the last 4
        uint32_t first, last;
        // memcpy reads exactly four bytes and needs no alignment of from.
        std::memcpy(&first, from, 4);
        std::memcpy(&last, from + count - 4, 4);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to), _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(first)), h));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to + count - 4),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(last)), h));
        return;
    }
    const uint16_t base = static_cast<uint16_t>(high << 8);
    for (; i < count; ++i)
        to[i] = static_cast<uint16_t>(base | from[i]);
}

} // namespace
