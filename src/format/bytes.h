// Little-endian reads and writes of table-file, stream and text bytes, at any
// alignment.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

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

// Loads of 8 and 4 bytes at any alignment in the host's byte order, for
// code that asks only which of their bytes are zero or equal (or that
// knows the host is little-endian).
inline uint64_t Load64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t Load32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
