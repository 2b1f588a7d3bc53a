// The compressed text file: the file tintl compress writes around the
// compressed streams (stream.h), as gzip wraps deflate.  The library
// neither reads nor writes it; the tool and the Python package do.
//
//   bytes 0-3    the signature 'T' 'U' 'Z' 0x1A (PACKED_SIGNATURE, read as
//                a little-endian u32)
//   byte 4       the version, PACKED_VERSION
//   byte 5       flags, 0; a reader refuses a file with any set
//   ...          the streams, one after another, each holding a piece of
//                the text (the whole text is their characters in order)
//   last 12      the text's length in UTF-16 units, a little-endian u64,
//                and the CRC-32 (zlib's) of the text as UTF-16LE bytes, a
//                little-endian u32
//
// The streams end where the trailer starts, 12 bytes before the file's end:
// a reader holds back the last 12 bytes it has read.  A file that is cut,
// has a flipped byte or has bytes after the trailer fails the walk of its
// streams, the length or the CRC-32.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint32_t PACKED_SIGNATURE = 0x1A5A5554;  // "TUZ\x1A"
constexpr uint8_t PACKED_VERSION = 1;
constexpr uint32_t PACKED_HEADER_SIZE = 6;
constexpr uint32_t PACKED_TRAILER_SIZE = 12;

// CRC-32 as zlib and gzip compute it (reflected, polynomial 0xEDB88320):
// start from 0, feed the bytes in pieces with Crc32Update.  Eight bytes a
// step through eight tables (slicing by 8), the rest a byte at a time.
namespace crc32_detail {
using Tables = std::array<std::array<uint32_t, 256>, 8>;
constexpr Tables MakeTables()
{
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}
inline constexpr Tables kTables = MakeTables();
} // namespace crc32_detail

inline uint32_t Crc32Update(uint32_t crc, const uint8_t *p, size_t n)
{
    const auto &t = crc32_detail::kTables;
    crc = ~crc;
    for (; n >= 8; n -= 8, p += 8) {
        uint32_t lo = crc ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
              t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n; --n, ++p)
        crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The header a writer puts first.
inline std::array<uint8_t, PACKED_HEADER_SIZE> PackedHeader()
{
    return {static_cast<uint8_t>(PACKED_SIGNATURE), static_cast<uint8_t>(PACKED_SIGNATURE >> 8),
            static_cast<uint8_t>(PACKED_SIGNATURE >> 16), static_cast<uint8_t>(PACKED_SIGNATURE >> 24),
            PACKED_VERSION, 0};
}

// The trailer of a text of units UTF-16 units whose CRC-32 is crc.
inline std::array<uint8_t, PACKED_TRAILER_SIZE> PackedTrailer(uint64_t units, uint32_t crc)
{
    std::array<uint8_t, PACKED_TRAILER_SIZE> t{};
    for (int i = 0; i < 8; ++i)
        t[i] = static_cast<uint8_t>(units >> (8 * i));
    for (int i = 0; i < 4; ++i)
        t[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return t;
}
