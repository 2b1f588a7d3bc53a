// Lookups in resident conversion and fallback tables, read in place.
#pragma once

#include <cstdint>

#include "store/bytes.h"
#include "store/handle.h"

// Direct part of a to-Unicode table: 256 u16 values (512 bytes); of a
// from-Unicode table for a single-byte target: 256 bytes.
constexpr uint32_t TO_UNICODE_DIRECT_SIZE = 512;
constexpr uint32_t FROM_UNICODE_DIRECT_SIZE = 256;
constexpr uint16_t QUESTION_MARK = 0x003F;

// The value of the pair whose key equals key in a sorted pair list of
// byteSize bytes (a remainder of 1 to 3 bytes ignored), or 0x003F.
uint16_t LookupPair(const uint8_t *pairs, uint32_t byteSize, uint16_t key);

// Entry b of a to-Unicode table's direct part.  The table must have its
// first 512 bytes resident; see ByteToUnicodeIn for shorter tables.
inline uint16_t ByteToUnicode(const uint8_t *table, uint8_t b)
{
    return ReadU16(table + 2 * b);
}

// As ByteToUnicode for a table of which only residentSize bytes may be read:
// a byte whose entry lies past them maps to the question mark.
inline uint16_t ByteToUnicodeIn(const uint8_t *table, uint32_t residentSize, uint8_t b)
{
    return 2u * b + 2 <= residentSize ? ReadU16(table + 2 * b) : QUESTION_MARK;
}

// The output byte (low byte of the result) for Unicode value u in a
// from-Unicode table of size bytes for a single-byte target.  A table
// shorter than its direct part answers the question mark past its size.
uint16_t UnicodeToByte(const uint8_t *table, uint32_t size, uint16_t u);

// The fallback step for one output byte *out just written for Unicode value
// u: a question mark produced for anything but U+003F is looked up once more
// in the fallback table, which is loaded on first need.
IntlStatus ApplyFallback(IntlHandle *handle, uint16_t u, uint8_t *out);
