// Little-endian reads and writes of table-file, stream and text bytes, at any
// alignment.
#pragma once

#include <bit>
#include <cstdint>

// Loops that move whole little-endian units with memcpy run on such hosts
// only; elsewhere the byte-by-byte reads below do the work.
constexpr bool HOST_LITTLE_ENDIAN = std::endian::native == std::endian::little;

inline uint16_t ReadU16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t ReadU32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void WriteU16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
