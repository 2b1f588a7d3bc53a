// UTF-8 with the instructions of AVX2 processors (byte shuffles), on 16
// to 32 bytes or 8 to 16 units at a time: sequences of one to three bytes
// decoded and checked together, with runs of three-byte sequences (CJK)
// and of units below U+0800 (Latin, Cyrillic, Greek) taken on their own
// shorter way; units below the surrogates encoded together; anything
// else (four-byte sequences, surrogates, malformed input) a character at a
// time (utf8_step.h).  Compiled for that target alone; utf8.cpp calls it
// only where the processor has AVX2 and keeps the portable code as the
// reference.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/utf8_step.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TINTL_TOOL_AVX2 1
#define TINTL_TOOL_AVX2_FN __attribute__((target("avx2")))
#define TINTL_TOOL_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace cli::utf8_avx2 {

// A shuffle that gathers the bytes a mask keeps, with their count.
struct Gather {
    alignas(16) uint8_t index[16];
    uint8_t count;
};

// Keep mask of 8 units (bit j: unit j stays) -> their 16 bytes, packed.
constexpr std::array<Gather, 256> MakeUnitGathers()
{
    std::array<Gather, 256> table{};
    for (int mask = 0; mask < 256; ++mask) {
        Gather &g = table[static_cast<size_t>(mask)];
        int at = 0;
        for (int j = 0; j < 8; ++j)
            if (mask & (1 << j)) {
                g.index[at++] = static_cast<uint8_t>(2 * j);
                g.index[at++] = static_cast<uint8_t>(2 * j + 1);
            }
        for (int k = at; k < 16; ++k)
            g.index[k] = 0x80;
        g.count = static_cast<uint8_t>(at / 2);
    }
    return table;
}

// 4 units of up to three bytes each as 32-bit lanes; bits 0-3 say which
// take two bytes or more, bits 4-7 which take three: their bytes, packed.
constexpr std::array<Gather, 256> MakeTripleGathers()
{
    std::array<Gather, 256> table{};
    for (int mask = 0; mask < 256; ++mask) {
        Gather &g = table[static_cast<size_t>(mask)];
        int at = 0;
        for (int j = 0; j < 4; ++j) {
            int len = 1 + ((mask >> j) & 1) + ((mask >> (j + 4)) & 1);
            for (int b = 0; b < len; ++b)
                g.index[at++] = static_cast<uint8_t>(4 * j + b);
        }
        for (int k = at; k < 16; ++k)
            g.index[k] = 0x80;
        g.count = static_cast<uint8_t>(at);
    }
    return table;
}

// 8 units of up to two bytes each as 16-bit lanes, bit j set when unit j
// takes two: their bytes, packed.
constexpr std::array<Gather, 256> MakePairGathers()
{
    std::array<Gather, 256> table{};
    for (int mask = 0; mask < 256; ++mask) {
        Gather &g = table[static_cast<size_t>(mask)];
        int at = 0;
        for (int j = 0; j < 8; ++j) {
            g.index[at++] = static_cast<uint8_t>(2 * j);
            if (mask & (1 << j))
                g.index[at++] = static_cast<uint8_t>(2 * j + 1);
        }
        for (int k = at; k < 16; ++k)
            g.index[k] = 0x80;
        g.count = static_cast<uint8_t>(at);
    }
    return table;
}

inline constexpr std::array<Gather, 256> kUnitGathers = MakeUnitGathers();
inline constexpr std::array<Gather, 256> kTripleGathers = MakeTripleGathers();
inline constexpr std::array<Gather, 256> kPairGathers = MakePairGathers();

TINTL_TOOL_AVX2_INLINE __m128i Index(const Gather &g)
{
    return _mm_load_si128(reinterpret_cast<const __m128i *>(g.index));
}

// Decodes 16 bytes at in, whose sequences are of one to three bytes, into
// out (room for 16 units); returns the bytes consumed (14 to 16: a sequence
// cut off at the end is left for the next step), 0 when the block holds
// anything else or is malformed.
TINTL_TOOL_AVX2_INLINE size_t DecodeBlock(const uint8_t *in, uint16_t **out)
{
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const auto upper = static_cast<uint32_t>(_mm_movemask_epi8(b));
    const __m128i zero = _mm_setzero_si128();
    if (upper == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(*out), _mm_unpacklo_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(*out + 8), _mm_unpackhi_epi8(b, zero));
        *out += 16;
        return 16;
    }
    const __m128i cont = _mm_cmpeq_epi8(_mm_and_si128(b, _mm_set1_epi8(static_cast<char>(0xC0))),
                                        _mm_set1_epi8(static_cast<char>(0x80)));
    const __m128i lead2 = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(b, _mm_set1_epi8(static_cast<char>(0xC2))), b),
                                        _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(static_cast<char>(0xDF))), b));
    const __m128i lead3 = _mm_cmpeq_epi8(_mm_and_si128(b, _mm_set1_epi8(static_cast<char>(0xF0))),
                                         _mm_set1_epi8(static_cast<char>(0xE0)));
    const auto c = static_cast<uint32_t>(_mm_movemask_epi8(cont));
    uint32_t l2 = static_cast<uint32_t>(_mm_movemask_epi8(lead2));
    uint32_t l3 = static_cast<uint32_t>(_mm_movemask_epi8(lead3));
    if ((c | l2 | l3) != upper)
        return 0;  // C0, C1, F0-FF: four-byte sequences or malformed
    // A sequence cut off by the block's end waits for the next step.
    size_t k = (l3 & 0x4000) ? 14 : ((l2 | l3) & 0x8000) ? 15 : 16;
    const uint32_t within = (1u << k) - 1;
    l2 &= within;
    l3 &= within;
    // Every continuation byte where a lead byte wants one, and no other.
    if (((l2 << 1) | (l3 << 1) | (l3 << 2)) != (c & within))
        return 0;
    const __m128i n1 = _mm_srli_si128(b, 1);
    const __m128i low6 = _mm_set1_epi16(0x3F);
    if (l3 == 0) {
        // One and two bytes (Latin, Greek, Cyrillic, Hebrew, Arabic).
        const uint32_t keep = ~c & within;
        for (int half = 0; half < 2; ++half) {
            const __m128i w0 = half ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
            const __m128i w1 = half ? _mm_unpackhi_epi8(n1, zero) : _mm_unpacklo_epi8(n1, zero);
            const __m128i isAscii = _mm_cmplt_epi16(w0, _mm_set1_epi16(0x80));
            const __m128i v2 =
                _mm_or_si128(_mm_slli_epi16(_mm_and_si128(w0, _mm_set1_epi16(0x1F)), 6), _mm_and_si128(w1, low6));
            const Gather &g = kUnitGathers[keep >> (8 * half) & 0xFF];
            _mm_storeu_si128(reinterpret_cast<__m128i *>(*out),
                             _mm_shuffle_epi8(_mm_blendv_epi8(v2, w0, isAscii), Index(g)));
            *out += g.count;
        }
        return k;
    }
    const __m128i n2 = _mm_srli_si128(b, 2);
    const __m128i low5 = _mm_set1_epi16(0x1F), low4 = _mm_set1_epi16(0x0F);
    const __m128i top = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogates = _mm_set1_epi16(static_cast<short>(0xD800));
    __m128i values[2], bad[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i w0 = half ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
        const __m128i w1 = half ? _mm_unpackhi_epi8(n1, zero) : _mm_unpacklo_epi8(n1, zero);
        const __m128i w2 = half ? _mm_unpackhi_epi8(n2, zero) : _mm_unpacklo_epi8(n2, zero);
        const __m128i is3 = half ? _mm_unpackhi_epi8(lead3, lead3) : _mm_unpacklo_epi8(lead3, lead3);
        const __m128i isAscii = _mm_cmplt_epi16(w0, _mm_set1_epi16(0x80));
        const __m128i v2 = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(w0, low5), 6), _mm_and_si128(w1, low6));
        const __m128i v3 = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(w0, low4), 12),
                                                     _mm_slli_epi16(_mm_and_si128(w1, low6), 6)),
                                        _mm_and_si128(w2, low6));
        // Three bytes for what two would hold (E0 80-9F), or a surrogate (ED A0-BF).
        const __m128i range = _mm_and_si128(v3, top);
        bad[half] = _mm_or_si128(_mm_cmpeq_epi16(range, zero), _mm_cmpeq_epi16(range, surrogates));
        values[half] = _mm_blendv_epi8(_mm_blendv_epi8(v2, v3, is3), w0, isAscii);
    }
    if (static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(bad[0], bad[1]))) & l3)
        return 0;
    // The units of the lead and ASCII bytes, packed.
    const uint32_t keep = ~c & within;
    const Gather &g0 = kUnitGathers[keep & 0xFF], &g1 = kUnitGathers[keep >> 8 & 0xFF];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(*out), _mm_shuffle_epi8(values[0], Index(g0)));
    *out += g0.count;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(*out), _mm_shuffle_epi8(values[1], Index(g1)));
    *out += g1.count;
    return k;
}

// The same for 32 bytes at in, whose two bytes after them may be read too
// (in[0..34) lies in the text); 30 to 32 consumed, 0 when the block holds
// anything else.
TINTL_TOOL_AVX2_INLINE size_t DecodeBlock32(const uint8_t *in, uint16_t **out)
{
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    const auto upper = static_cast<uint32_t>(_mm256_movemask_epi8(b));
    const __m128i b0 = _mm256_castsi256_si128(b), b1 = _mm256_extracti128_si256(b, 1);
    if (upper == 0) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(*out), _mm256_cvtepu8_epi16(b0));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(*out + 16), _mm256_cvtepu8_epi16(b1));
        *out += 32;
        return 32;
    }
    const __m256i cont = _mm256_cmpeq_epi8(_mm256_and_si256(b, _mm256_set1_epi8(static_cast<char>(0xC0))),
                                           _mm256_set1_epi8(static_cast<char>(0x80)));
    const __m256i lead2 =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(b, _mm256_set1_epi8(static_cast<char>(0xC2))), b),
                         _mm256_cmpeq_epi8(_mm256_min_epu8(b, _mm256_set1_epi8(static_cast<char>(0xDF))), b));
    const __m256i lead3 = _mm256_cmpeq_epi8(_mm256_and_si256(b, _mm256_set1_epi8(static_cast<char>(0xF0))),
                                            _mm256_set1_epi8(static_cast<char>(0xE0)));
    const auto c = static_cast<uint32_t>(_mm256_movemask_epi8(cont));
    uint64_t l2 = static_cast<uint32_t>(_mm256_movemask_epi8(lead2));
    uint64_t l3 = static_cast<uint32_t>(_mm256_movemask_epi8(lead3));
    if ((c | l2 | l3) != upper)
        return 0;
    size_t k = (l3 & (1u << 30)) ? 30 : ((l2 | l3) & (1u << 31)) ? 31 : 32;
    const uint64_t within = (uint64_t{1} << k) - 1;
    l2 &= within;
    l3 &= within;
    if (((l2 << 1) | (l3 << 1) | (l3 << 2)) != (c & within))
        return 0;
    const __m256i n1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 1));
    const __m128i n10 = _mm256_castsi256_si128(n1), n11 = _mm256_extracti128_si256(n1, 1);
    const __m256i low6 = _mm256_set1_epi16(0x3F), low5 = _mm256_set1_epi16(0x1F);
    const __m256i ascii = _mm256_set1_epi16(0x80);
    __m256i values[2];
    for (int half = 0; half < 2; ++half) {
        const __m256i w0 = _mm256_cvtepu8_epi16(half ? b1 : b0);
        const __m256i w1 = _mm256_cvtepu8_epi16(half ? n11 : n10);
        const __m256i isAscii = _mm256_cmpgt_epi16(ascii, w0);
        const __m256i v2 =
            _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(w0, low5), 6), _mm256_and_si256(w1, low6));
        values[half] = _mm256_blendv_epi8(v2, w0, isAscii);
    }
    if (l3) {
        const __m256i n2 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 2));
        const __m256i top = _mm256_set1_epi16(static_cast<short>(0xF800));
        const __m256i low4 = _mm256_set1_epi16(0x0F);
        __m256i bad[2];
        for (int half = 0; half < 2; ++half) {
            const __m256i w0 = _mm256_cvtepu8_epi16(half ? b1 : b0);
            const __m256i w1 = _mm256_cvtepu8_epi16(half ? n11 : n10);
            const __m256i w2 = _mm256_cvtepu8_epi16(half ? _mm256_extracti128_si256(n2, 1) : _mm256_castsi256_si128(n2));
            const __m256i is3 = _mm256_cvtepi8_epi16(half ? _mm256_extracti128_si256(lead3, 1) : _mm256_castsi256_si128(lead3));
            const __m256i v3 = _mm256_or_si256(
                _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(w0, low4), 12),
                                _mm256_slli_epi16(_mm256_and_si256(w1, low6), 6)),
                _mm256_and_si256(w2, low6));
            const __m256i range = _mm256_and_si256(v3, top);
            bad[half] = _mm256_or_si256(_mm256_cmpeq_epi16(range, _mm256_setzero_si256()),
                                        _mm256_cmpeq_epi16(range, _mm256_set1_epi16(static_cast<short>(0xD800))));
            values[half] = _mm256_blendv_epi8(values[half], v3, is3);
        }
        // packs works within each 128-bit lane: put the lanes back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(bad[0], bad[1]), 0xD8);
        if (static_cast<uint32_t>(_mm256_movemask_epi8(packed)) & l3)
            return 0;
    }
    const uint32_t keep = ~c & static_cast<uint32_t>(within);
    for (int q = 0; q < 4; ++q) {
        const __m256i v = values[q >> 1];
        const __m128i part = (q & 1) ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v);
        const Gather &g = kUnitGathers[keep >> (8 * q) & 0xFF];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(*out), _mm_shuffle_epi8(part, Index(g)));
        *out += g.count;
    }
    return k;
}

// Decodes 24 bytes at in that are 8 three-byte sequences (CJK, kana,
// punctuation) into 8 units at out; false, nothing written, when they are
// anything else, which the blocks above or the single steps then take.
TINTL_TOOL_AVX2_INLINE bool DecodeTriples(const uint8_t *in, uint16_t *out)
{
    const __m256i b = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 8)), 1);
    // Each sequence into a 32-bit lane: last byte lowest, lead byte third.
    const __m256i order = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1,  //
                                           6, 5, 4, -1, 9, 8, 7, -1, 12, 11, 10, -1, 15, 14, 13, -1);
    const __m256i x = _mm256_shuffle_epi8(b, order);
    const __m256i form = _mm256_cmpeq_epi32(_mm256_and_si256(x, _mm256_set1_epi32(0x00F0C0C0)),
                                            _mm256_set1_epi32(0x00E08080));
    const __m256i v = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(x, 4), _mm256_set1_epi32(0xF000)),
                        _mm256_and_si256(_mm256_srli_epi32(x, 2), _mm256_set1_epi32(0x0FC0))),
        _mm256_and_si256(x, _mm256_set1_epi32(0x3F)));
    // Three bytes for what two would hold (E0 80-9F), or a surrogate (ED A0-BF).
    const __m256i range = _mm256_and_si256(v, _mm256_set1_epi32(0xF800));
    const __m256i bad = _mm256_or_si256(_mm256_cmpeq_epi32(range, _mm256_setzero_si256()),
                                        _mm256_cmpeq_epi32(range, _mm256_set1_epi32(0xD800)));
    if (_mm256_movemask_epi8(_mm256_andnot_si256(bad, form)) != -1)
        return false;
    // packus works within each 128-bit lane: units 0-3 in the first quarter, 4-7 in the third.
    const __m256i units = _mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(units));
    return true;
}

// Decodes up to n bytes, as DecodeUtf8Run.
TINTL_TOOL_AVX2_FN inline Utf8Stop Decode(const uint8_t *in, size_t n, uint16_t *out, size_t *consumed,
                                          size_t *produced)
{
    size_t i = 0;
    uint16_t *p = out;
    Utf8Stop stop = Utf8Stop::End;
    while (i < n) {
        if (n - i >= 24 && (in[i] & 0xF0) == 0xE0 && DecodeTriples(in + i, p)) {
            do {
                i += 24;
                p += 8;
            } while (n - i >= 24 && DecodeTriples(in + i, p));
            continue;
        }
        if (n - i >= 34) {
            size_t used = DecodeBlock32(in + i, &p);
            if (used) {
                i += used;
                continue;
            }
        }
        if (n - i >= 16) {
            size_t used = DecodeBlock(in + i, &p);
            if (used) {
                i += used;
                continue;
            }
        }
        // A block the vectors do not take, a character at a time.
        size_t until = i + 16 < n ? i + 16 : n;
        while (i < until && utf8_step::DecodeOne(in, n, &i, &p)) {
        }
        if (i < until) {
            stop = utf8_step::StopAt(in, n, i);
            break;
        }
    }
    *consumed = i;
    *produced = static_cast<size_t>(p - out);
    return stop;
}

// Encodes 8 units below the surrogates at in into *out (room for 24
// bytes); false, nothing written, when any is a surrogate.
TINTL_TOOL_AVX2_INLINE bool EncodeBlock(const uint16_t *in, uint8_t **out)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi16(static_cast<short>(0xF800));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, top), _mm_set1_epi16(static_cast<short>(0xD800)))))
        return false;
    const __m128i isAscii = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
    const __m128i isShort = _mm_cmpeq_epi16(_mm_and_si128(v, top), zero);  // below U+0800
    const auto ascii = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(isAscii, zero))) & 0xFF;
    const auto below800 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(isShort, zero))) & 0xFF;
    if (ascii == 0xFF) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(*out), _mm_packus_epi16(v, v));
        *out += 8;
        return true;
    }
    const __m128i low6 = _mm_set1_epi16(0x3F), mark = _mm_set1_epi16(0x80);
    if (below800 == 0xFF) {
        // Each unit as its lead byte and continuation byte; ASCII as itself.
        const __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0));
        const __m128i next = _mm_or_si128(_mm_and_si128(v, low6), mark);
        const __m128i pairs = _mm_blendv_epi8(_mm_or_si128(lead, _mm_slli_epi16(next, 8)), v, isAscii);
        const Gather &g = kPairGathers[~ascii & 0xFF];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(*out), _mm_shuffle_epi8(pairs, Index(g)));
        *out += g.count;
        return true;
    }
    // Up to three bytes a unit, as 32-bit lanes: the shuffles work on each
    // half of four units.
    const __m256i u = _mm256_cvtepu16_epi32(v);
    const __m256i oneByte = _mm256_cmpgt_epi32(_mm256_set1_epi32(0x80), u);
    const __m256i isTwo = _mm256_cmpgt_epi32(_mm256_set1_epi32(0x800), u);
    const __m256i l6 = _mm256_set1_epi32(0x3F), m80 = _mm256_set1_epi32(0x80);
    const __m256i last = _mm256_or_si256(_mm256_and_si256(u, l6), m80);
    const __m256i middle = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(u, 6), l6), m80);
    const __m256i lead3 = _mm256_or_si256(_mm256_srli_epi32(u, 12), _mm256_set1_epi32(0xE0));
    const __m256i lead2 = _mm256_or_si256(_mm256_srli_epi32(u, 6), _mm256_set1_epi32(0xC0));
    // Three bytes: lead3 middle last; two: lead2 last; one: the unit.
    const __m256i three =
        _mm256_or_si256(_mm256_or_si256(lead3, _mm256_slli_epi32(middle, 8)), _mm256_slli_epi32(last, 16));
    const __m256i twoBytes = _mm256_or_si256(lead2, _mm256_slli_epi32(last, 8));
    const __m256i bytes = _mm256_blendv_epi8(_mm256_blendv_epi8(three, twoBytes, isTwo), u, oneByte);
    const auto over1 = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(oneByte))) ^ 0xFF;
    const auto over2 = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(isTwo))) ^ 0xFF;
    const Gather &g0 = kTripleGathers[(over1 & 0xF) | (over2 & 0xF) << 4];
    const Gather &g1 = kTripleGathers[over1 >> 4 | (over2 >> 4) << 4];
    const __m256i shuffled = _mm256_shuffle_epi8(bytes, _mm256_set_m128i(Index(g1), Index(g0)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(*out), _mm256_castsi256_si128(shuffled));
    *out += g0.count;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(*out), _mm256_extracti128_si256(shuffled, 1));
    *out += g1.count;
    return true;
}

// Encodes 16 units at in that all lie below U+0800 (ASCII with Latin,
// Greek, Cyrillic, Hebrew, Arabic) into *out (room for 48 bytes); false,
// nothing written, when any lies above.
TINTL_TOOL_AVX2_INLINE bool EncodeShort(const uint16_t *in, uint8_t **out)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi16(static_cast<short>(0xF800));
    if (~_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(v, top), zero)))
        return false;
    const __m256i isAscii =
        _mm256_cmpeq_epi16(_mm256_and_si256(v, _mm256_set1_epi16(static_cast<short>(0xFF80))), zero);
    // Bits 0-7: units 0-7 ASCII, bits 16-23: units 8-15.
    const auto ascii = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(isAscii, zero)));
    if ((ascii & 0x00FF00FF) == 0x00FF00FF) {
        const __m256i packed = _mm256_packus_epi16(v, zero);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(*out), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(*out + 8), _mm256_extracti128_si256(packed, 1));
        *out += 16;
        return true;
    }
    // Each unit as its lead byte and continuation byte; ASCII as itself.
    const __m256i lead = _mm256_or_si256(_mm256_srli_epi16(v, 6), _mm256_set1_epi16(0xC0));
    const __m256i next = _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi16(0x3F)), _mm256_set1_epi16(0x80));
    const __m256i pairs = _mm256_blendv_epi8(_mm256_or_si256(lead, _mm256_slli_epi16(next, 8)), v, isAscii);
    const uint32_t wide = ~ascii;
    const Gather &g0 = kPairGathers[wide & 0xFF], &g1 = kPairGathers[wide >> 16 & 0xFF];
    const __m256i bytes = _mm256_shuffle_epi8(pairs, _mm256_set_m128i(Index(g1), Index(g0)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(*out), _mm256_castsi256_si128(bytes));
    *out += g0.count;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(*out), _mm256_extracti128_si256(bytes, 1));
    *out += g1.count;
    return true;
}

// Encodes up to m units, as EncodeUtf8Run.
TINTL_TOOL_AVX2_FN inline size_t Encode(const uint16_t *in, size_t m, uint8_t **out)
{
    uint8_t *p = *out;
    size_t k = 0;
    while (k < m) {
        if (m - k >= 16 && in[k] < 0x800 && EncodeShort(in + k, &p)) {
            k += 16;
            while (m - k >= 16 && EncodeShort(in + k, &p))
                k += 16;
            continue;
        }
        // 16 units ahead: the last block's stores stay within the room.
        if (m - k >= 16 && EncodeBlock(in + k, &p)) {
            k += 8;
            continue;
        }
        if (!utf8_step::EncodeOne(in[k], &p))
            break;
        ++k;
    }
    *out = p;
    return k;
}

} // namespace cli::utf8_avx2

#endif
