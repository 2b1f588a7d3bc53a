// The compressed Unicode stream: count codes, run headers, and one bounded
// walk of a whole stream.
//
// A count code is an unsigned number of 1, 2 or 4 bytes whose first byte's
// low bits give its width: bit 0 clear, one byte holding value * 2; bits 0
// and 1 = 01, two bytes holding value * 4 + 1; bits = 11, four bytes holding
// value * 4 + 3.  A stream is a leading count (its number of characters)
// followed by runs of alternating kinds, a high-byte run first.  Each run
// starts with a count code of its own total length in bytes; a high-byte run
// then has the shared high byte and one low byte per character, a raw run one
// 16-bit little-endian unit per character.  A count of 0 is an empty run of
// whichever kind is due (the writer stores it as the single byte 0x00, and
// never writes two in a row).
#pragma once

#include <cstdint>

constexpr uint32_t COUNT_MAX = 0x3FFFFFFF;          // largest value of a count code
constexpr uint32_t COUNT_MAX_ONE_BYTE = 127;
constexpr uint32_t COUNT_MAX_TWO_BYTES = 0x3FFF;

// The width of the count code whose first byte is first: 1, 2 or 4.
inline uint32_t CountWidth(uint8_t first)
{
    return (first & 1) == 0 ? 1 : (first & 3) == 1 ? 2 : 4;
}

// Writes value (at most COUNT_MAX) as a count code of the smallest width at
// at, and moves at past it.
inline void WriteCount(uint32_t value, uint8_t *&at)
{
    if (value <= COUNT_MAX_ONE_BYTE) {
        *at++ = static_cast<uint8_t>(value << 1);
    } else if (value <= COUNT_MAX_TWO_BYTES) {
        uint32_t stored = (value << 2) | 1;
        at[0] = static_cast<uint8_t>(stored);
        at[1] = static_cast<uint8_t>(stored >> 8);
        at += 2;
    } else {
        uint32_t stored = (value << 2) | 3;
        at[0] = static_cast<uint8_t>(stored);
        at[1] = static_cast<uint8_t>(stored >> 8);
        at[2] = static_cast<uint8_t>(stored >> 16);
        at[3] = static_cast<uint8_t>(stored >> 24);
        at += 4;
    }
}

// Reads the count code at at, of any width (a value may be stored wider than
// it needs), and moves at past it.
inline uint32_t ReadCount(const uint8_t *&at)
{
    uint8_t first = at[0];
    if ((first & 1) == 0) {
        at += 1;
        return first >> 1;
    }
    if ((first & 3) == 1) {
        uint32_t stored = first | (static_cast<uint32_t>(at[1]) << 8);
        at += 2;
        return stored >> 2;
    }
    uint32_t stored = first | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
                      (static_cast<uint32_t>(at[3]) << 24);
    at += 4;
    return stored >> 2;
}

// Overwrites the count code at at with value, in the width that WriteCount
// chooses for widthValue; value must not exceed widthValue.
inline void RewriteCount(uint32_t widthValue, uint32_t value, uint8_t *at)
{
    if (widthValue <= COUNT_MAX_ONE_BYTE) {
        at[0] = static_cast<uint8_t>(value << 1);
    } else if (widthValue <= COUNT_MAX_TWO_BYTES) {
        uint32_t stored = (value << 2) | 1;
        at[0] = static_cast<uint8_t>(stored);
        at[1] = static_cast<uint8_t>(stored >> 8);
    } else {
        uint32_t stored = (value << 2) | 3;
        at[0] = static_cast<uint8_t>(stored);
        at[1] = static_cast<uint8_t>(stored >> 8);
        at[2] = static_cast<uint8_t>(stored >> 16);
        at[3] = static_cast<uint8_t>(stored >> 24);
    }
}

// The bytes a run needs besides its dataBytes bytes of characters: its count
// code, plus the high byte for a high-byte run.  The count code's width
// follows from dataBytes + isHighByte alone and is the smallest that holds
// the run's total length, so 1, 2 or 4 for a raw run and 2, 3 or 5 for a
// high-byte run.
inline uint16_t RunOverhead(uint32_t dataBytes, bool isHighByte)
{
    uint32_t f = isHighByte ? 1 : 0;
    uint32_t x = dataBytes + f;
    if (x <= 126)
        return static_cast<uint16_t>(f + 1);
    if (x <= 16381)
        return static_cast<uint16_t>(f + 2);
    return static_cast<uint16_t>(f + 4);
}

// The characters a run of total length `length` holds, whose count code is
// `width` bytes wide: 0 when it has no room for one (the reader then stops).
inline uint32_t RunChars(uint32_t length, uint32_t width, bool isHighByte)
{
    const uint32_t header = width + (isHighByte ? 1 : 0);
    const uint32_t unit = isHighByte ? 1 : 2;
    return length < header + unit ? 0 : (length - header) / unit;
}

// ---- A bounded walk --------------------------------------------------------

// Reads the count code at p[at..size): its value and width; false when it
// does not lie wholly inside.
inline bool ReadCountIn(const uint8_t *p, uint64_t size, uint64_t at, uint32_t *value, uint32_t *width)
{
    if (at >= size)
        return false;
    const uint32_t w = CountWidth(p[at]);
    if (size - at < w)
        return false;
    const uint8_t *q = p + at;
    *value = ReadCount(q);
    *width = w;
    return true;
}

enum class StreamEnd {
    Whole,          // every character of the leading count is held
    CountCut,       // the leading count is cut off
    RunCountCut,    // a run's count code is cut off
    RunCut,         // a run reaches beyond the bytes given
    TooShort,       // a run is shorter than its own count code and high byte
    NoCharacter,    // a run that is not empty has no room for a character
    EmptyTwice,     // two empty runs in a row
};

struct StreamWalk {
    StreamEnd end;
    uint32_t chars;  // the leading count (when it was read)
    uint64_t used;   // Whole: the bytes the decompressor reads
    uint64_t at;     // otherwise: where the stream breaks off
};

// Follows the stream at p[0..size) exactly as the decompressor reads it,
// reading nothing outside those bytes: where the decompressor would read
// past them, or stop early on a broken run, the walk says where and why.
// A stream that walks Whole is one the decompressor reads in full, within
// its `used` bytes.
inline StreamWalk WalkStream(const uint8_t *p, uint64_t size)
{
    uint32_t count = 0, width = 0;
    if (!ReadCountIn(p, size, 0, &count, &width))
        return {StreamEnd::CountCut, 0, 0, 0};
    uint64_t at = width;
    uint32_t remaining = count;
    bool isHighByte = true;
    bool afterEmpty = false;
    while (remaining > 0) {
        uint32_t length = 0;
        if (!ReadCountIn(p, size, at, &length, &width))
            return {StreamEnd::RunCountCut, count, 0, at};
        if (length == 0) {
            if (afterEmpty)
                return {StreamEnd::EmptyTwice, count, 0, at};
            afterEmpty = true;
            isHighByte = !isHighByte;
            at += width;
            continue;
        }
        const uint32_t header = width + (isHighByte ? 1 : 0);
        if (length < header)
            return {StreamEnd::TooShort, count, 0, at};
        const uint32_t available = RunChars(length, width, isHighByte);
        if (available == 0)
            return {StreamEnd::NoCharacter, count, 0, at};
        const uint32_t taken = available < remaining ? available : remaining;
        const uint64_t end = at + header + uint64_t{taken} * (isHighByte ? 1 : 2);
        if (end > size)
            return {StreamEnd::RunCut, count, 0, at};
        remaining -= taken;
        if (remaining == 0)
            return {StreamEnd::Whole, count, end, 0};
        at += length;
        afterEmpty = false;
        isHighByte = !isHighByte;
    }
    return {StreamEnd::Whole, count, at, 0};
}
