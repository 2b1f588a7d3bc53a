// Runs of ASCII taken sixteen or eight characters at a time, for tables
// whose direct part maps ASCII to itself.  With SSE2 (every x86-64 and
// 32-bit x86 build with SSE2 enabled) or little-endian ARM64's NEON these
// move whole blocks; elsewhere they report that nothing was taken and the
// callers' loops do the work.
#pragma once

#include <cstdint>
#include <cstring>

#include "format/bytes.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TINTL_ASCII_BLOCKS 1
#elif defined(__aarch64__) && defined(__ARM_NEON) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define TINTL_ASCII_NEON 1
#endif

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

// Sixteen bytes at src, when all are ASCII, as sixteen UTF-16LE units at
// dst (which may lie at or after src: all are read first).
inline bool WidenAscii16(const uint8_t *src, uint8_t *dst)
{
#ifdef TINTL_ASCII_BLOCKS
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    if (_mm_movemask_epi8(bytes) != 0)
        return false;
    __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16), _mm_unpackhi_epi8(bytes, zero));
    return true;
#elif defined(TINTL_ASCII_NEON)
    uint8x16_t bytes = vld1q_u8(src);
    if (vmaxvq_u8(bytes) >= 0x80)
        return false;
    uint8x16_t zero = vdupq_n_u8(0);
    vst1q_u8(dst, vzip1q_u8(bytes, zero));
    vst1q_u8(dst + 16, vzip2q_u8(bytes, zero));
    return true;
#else
    (void)src;
    (void)dst;
    return false;
#endif
}

// Eight bytes at src, all ASCII, as eight UTF-16LE units at dst (which
// lies before src or at least eight bytes after it).
inline void WidenAscii8(const uint8_t *src, uint8_t *dst)
{
#if defined(TINTL_ASCII_BLOCKS)
    __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#elif defined(TINTL_ASCII_NEON)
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
#ifdef TINTL_ASCII_BLOCKS
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
        return false;
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(units, units));
    return true;
#elif defined(TINTL_ASCII_NEON)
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

