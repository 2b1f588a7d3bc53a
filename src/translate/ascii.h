// Runs of ASCII taken sixteen or eight characters at a time, for tables
// whose direct part maps ASCII to itself.  With SSE2 (every x86-64 and
// 32-bit x86 build with SSE2 enabled) or little-endian ARM64's NEON these
// move whole blocks; elsewhere they report that nothing was taken (or that
// no character is ASCII) and the callers' table loops do the work.
#pragma once

#include <cstdint>
#include <cstring>

#include "cpu/simd.h"
#include "format/bytes.h"

// Entries 0-127 of a direct part that maps ASCII to itself, as stored
// (u16 little-endian each).
struct AsciiIdentity16 {
    uint8_t bytes[256];
};

constexpr AsciiIdentity16 MakeAsciiIdentity16()
{
    AsciiIdentity16 identity{};
    for (uint32_t b = 0; b < 128; ++b)
        identity.bytes[2 * b] = static_cast<uint8_t>(b);
    return identity;
}

inline constexpr AsciiIdentity16 ASCII_IDENTITY16 = MakeAsciiIdentity16();

// True when entries 0-127 of a to-Unicode direct part (u16 each) are
// U+0000-U+007F in order: one comparison of 256 bytes, as short calls make
// this check every time.
inline bool AsciiToItself16(const uint8_t *table)
{
    return std::memcmp(table, ASCII_IDENTITY16.bytes, sizeof ASCII_IDENTITY16.bytes) == 0;
}

// True when bytes 0-127 of a from-Unicode direct part are 0x00-0x7F.
inline bool AsciiToItself8(const uint8_t *table)
{
    for (uint32_t u = 0; u < 128; ++u)
        if (table[u] != u)
            return false;
    return true;
}

// Eight bytes at src, all ASCII, as eight UTF-16LE units at dst (which
// lies before src or at least eight bytes after it).
inline void WidenAscii8(const uint8_t *src, uint8_t *dst)
{
#if defined(TINTL_SSE2)
    __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#elif defined(TINTL_NEON)
    vst1q_u8(dst, vreinterpretq_u8_u16(vmovl_u8(vld1_u8(src))));
#else
    for (int i = 0; i < 8; ++i)
        WriteU16(dst + 2 * i, src[i]);
#endif
}

// Eight UTF-16LE units at src, when all are below 0x80, as eight bytes at
// dst (which may lie at or before src: all are read first).
inline bool NarrowAscii8(const uint8_t *src, uint8_t *dst)
{
#ifdef TINTL_SSE2
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
        return false;
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(units, units));
    return true;
#elif defined(TINTL_NEON)
    uint16x8_t units = vreinterpretq_u16_u8(vld1q_u8(src));
    if (vmaxvq_u16(units) >= 0x80)
        return false;
    vst1_u8(dst, vmovn_u16(units));
    return true;
#else
    (void)src;
    (void)dst;
    return false;
#endif
}


// Bit j set when byte j of the sixteen at src is 0x80 or above.  Without
// vectors every bit is set.
inline uint32_t HighBytes16(const uint8_t *src)
{
#ifdef TINTL_SSE2
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src))));
#elif defined(TINTL_NEON)
    static const uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    uint8x16_t bits = vandq_u8(vcgeq_u8(vld1q_u8(src), vdupq_n_u8(0x80)), vld1q_u8(kBits));
    return static_cast<uint32_t>(vaddv_u8(vget_low_u8(bits))) | static_cast<uint32_t>(vaddv_u8(vget_high_u8(bits))) << 8;
#else
    (void)src;
    return 0xFFFF;
#endif
}

// Bit j set when UTF-16LE unit j of the sixteen at src (32 bytes) is 0x80
// or above.  Without vectors every bit is set.
inline uint32_t HighUnits16(const uint8_t *src)
{
#ifdef TINTL_SSE2
    const __m128i ascii = _mm_set1_epi16(0x7F);
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
    // Units above 0x7F compare greater as signed numbers too, except those
    // from 0x8000 up, which the sign bit catches.
    __m128i above = _mm_packs_epi16(_mm_or_si128(_mm_cmpgt_epi16(low, ascii), low),
                                    _mm_or_si128(_mm_cmpgt_epi16(high, ascii), high));
    return static_cast<uint32_t>(_mm_movemask_epi8(above));
#elif defined(TINTL_NEON)
    static const uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint16x8_t ascii = vdupq_n_u16(0x7F);
    uint8x16_t above = vcombine_u8(vmovn_u16(vcgtq_u16(vreinterpretq_u16_u8(vld1q_u8(src)), ascii)),
                                   vmovn_u16(vcgtq_u16(vreinterpretq_u16_u8(vld1q_u8(src + 16)), ascii)));
    uint8x16_t bits = vandq_u8(above, vld1q_u8(kBits));
    return static_cast<uint32_t>(vaddv_u8(vget_low_u8(bits))) | static_cast<uint32_t>(vaddv_u8(vget_high_u8(bits))) << 8;
#else
    (void)src;
    return 0xFFFF;
#endif
}

// The sixteen bytes at src as sixteen UTF-16LE units at dst, each byte as
// its own unit (which is right for ASCII; callers overwrite the others).
// Every byte is read before any is written.
inline void Widen16(const uint8_t *src, uint8_t *dst)
{
#ifdef TINTL_SSE2
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16), _mm_unpackhi_epi8(bytes, zero));
#elif defined(TINTL_NEON)
    uint8x16_t bytes = vld1q_u8(src);
    uint8x16_t zero = vdupq_n_u8(0);
    vst1q_u8(dst, vzip1q_u8(bytes, zero));
    vst1q_u8(dst + 16, vzip2q_u8(bytes, zero));
#else
    uint8_t copy[16];
    std::memcpy(copy, src, 16);
    for (int j = 0; j < 16; ++j)
        WriteU16(dst + 2 * j, copy[j]);
#endif
}

// The sixteen UTF-16LE units at src (32 bytes) as sixteen bytes at dst:
// each unit below 0x80 as itself, any other as some byte (callers
// overwrite those).  Every unit is read before any byte is written.
inline void Narrow16(const uint8_t *src, uint8_t *dst)
{
#ifdef TINTL_SSE2
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(low, high));
#elif defined(TINTL_NEON)
    vst1q_u8(dst, vcombine_u8(vmovn_u16(vreinterpretq_u16_u8(vld1q_u8(src))),
                              vmovn_u16(vreinterpretq_u16_u8(vld1q_u8(src + 16)))));
#else
    uint8_t copy[32];
    std::memcpy(copy, src, 32);
    for (int j = 0; j < 16; ++j)
        dst[j] = copy[2 * j];
#endif
}

// HighBytes16 for the eight bytes at src.
inline uint32_t HighBytes8(const uint8_t *src)
{
#ifdef TINTL_SSE2
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(src)))) & 0xFF;
#elif defined(TINTL_NEON)
    static const uint8_t kBits[8] = {1, 2, 4, 8, 16, 32, 64, 128};
    return vaddv_u8(vand_u8(vcge_u8(vld1_u8(src), vdup_n_u8(0x80)), vld1_u8(kBits)));
#else
    (void)src;
    return 0xFF;
#endif
}

// HighUnits16 for the eight units at src (16 bytes).
inline uint32_t HighUnits8(const uint8_t *src)
{
#ifdef TINTL_SSE2
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    __m128i above = _mm_or_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(0x7F)), units);
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(above, above))) & 0xFF;
#elif defined(TINTL_NEON)
    static const uint8_t kBits[8] = {1, 2, 4, 8, 16, 32, 64, 128};
    uint8x8_t above = vmovn_u16(vcgtq_u16(vreinterpretq_u16_u8(vld1q_u8(src)), vdupq_n_u16(0x7F)));
    return vaddv_u8(vand_u8(above, vld1_u8(kBits)));
#else
    (void)src;
    return 0xFF;
#endif
}

// Widen16 for the eight bytes at src.
inline void Widen8(const uint8_t *src, uint8_t *dst)
{
#ifdef TINTL_SSE2
    __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#elif defined(TINTL_NEON)
    vst1q_u8(dst, vreinterpretq_u8_u16(vmovl_u8(vld1_u8(src))));
#else
    uint8_t copy[8];
    std::memcpy(copy, src, 8);
    for (int j = 0; j < 8; ++j)
        WriteU16(dst + 2 * j, copy[j]);
#endif
}

// Narrow16 for the eight units at src (16 bytes).
inline void Narrow8(const uint8_t *src, uint8_t *dst)
{
#ifdef TINTL_SSE2
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(units, units));
#elif defined(TINTL_NEON)
    vst1_u8(dst, vmovn_u16(vreinterpretq_u16_u8(vld1q_u8(src))));
#else
    uint8_t copy[16];
    std::memcpy(copy, src, 16);
    for (int j = 0; j < 8; ++j)
        dst[j] = copy[2 * j];
#endif
}
