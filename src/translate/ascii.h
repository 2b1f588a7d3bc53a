// Runs of ASCII taken sixteen or eight characters at a time, for tables
// whose direct part maps ASCII to itself.  With SSE2 (ascii_sse2.h) or
// NEON (ascii_neon.h, see cpu/simd.h) these move whole blocks.  The
// portable code below is the reference for what each function does; it
// moves a block a character at a time, and reports that nothing was taken
// (or that no character is ASCII), so that the callers' table loops do the
// work.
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

// The blocks: from the file of the build's instruction set, or the
// portable code.
#if defined(TINTL_SSE2)
#include "translate/ascii_sse2.h"
#elif defined(TINTL_NEON)
#include "translate/ascii_neon.h"
#else

// Eight UTF-16LE units at src, when all are below 0x80, as eight bytes at
// dst (which may lie at or before src: all are read first); false, with
// nothing written, otherwise.  Here always false.
inline bool NarrowAscii8(const uint8_t *src, uint8_t *dst)
{
    (void)src;
    (void)dst;
    return false;
}

// Bit j set when byte j of the sixteen at src is 0x80 or above: here every
// bit, so that no byte is taken as ASCII.
inline uint32_t HighBytes16(const uint8_t *src)
{
    (void)src;
    return 0xFFFF;
}

// Bit j set when UTF-16LE unit j of the sixteen at src (32 bytes) is 0x80
// or above: here every bit.
inline uint32_t HighUnits16(const uint8_t *src)
{
    (void)src;
    return 0xFFFF;
}

// The sixteen bytes at src as sixteen UTF-16LE units at dst, each byte as
// its own unit (which is right for ASCII; callers overwrite the others).
// Every byte is read before any is written.
inline void Widen16(const uint8_t *src, uint8_t *dst)
{
    uint8_t copy[16];
    std::memcpy(copy, src, 16);
    for (int j = 0; j < 16; ++j)
        WriteU16(dst + 2 * j, copy[j]);
}

// The sixteen UTF-16LE units at src (32 bytes) as sixteen bytes at dst:
// each unit below 0x80 as itself, any other as some byte (callers
// overwrite those).  Every unit is read before any byte is written.
inline void Narrow16(const uint8_t *src, uint8_t *dst)
{
    uint8_t copy[32];
    std::memcpy(copy, src, 32);
    for (int j = 0; j < 16; ++j)
        dst[j] = copy[2 * j];
}

// HighBytes16 for the eight bytes at src.
inline uint32_t HighBytes8(const uint8_t *src)
{
    (void)src;
    return 0xFF;
}

// HighUnits16 for the eight units at src (16 bytes).
inline uint32_t HighUnits8(const uint8_t *src)
{
    (void)src;
    return 0xFF;
}

// Widen16 for the eight bytes at src.
inline void Widen8(const uint8_t *src, uint8_t *dst)
{
    uint8_t copy[8];
    std::memcpy(copy, src, 8);
    for (int j = 0; j < 8; ++j)
        WriteU16(dst + 2 * j, copy[j]);
}

// Narrow16 for the eight units at src (16 bytes).
inline void Narrow8(const uint8_t *src, uint8_t *dst)
{
    uint8_t copy[16];
    std::memcpy(copy, src, 16);
    for (int j = 0; j < 8; ++j)
        dst[j] = copy[2 * j];
}

#endif

// Eight bytes at src, all ASCII, as eight UTF-16LE units at dst (which
// lies before src or at least eight bytes after it): Widen8 with vectors,
// and without them a loop that needs no copy for such a dst.
inline void WidenAscii8(const uint8_t *src, uint8_t *dst)
{
#if defined(TINTL_SSE2) || defined(TINTL_NEON)
    Widen8(src, dst);
#else
    for (int i = 0; i < 8; ++i)
        WriteU16(dst + 2 * i, src[i]);
#endif
}
