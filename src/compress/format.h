// The compressed Unicode form: count codes, run overheads and the choice of
// the next run.
//
// A count code is an unsigned number of 1, 2 or 4 bytes whose first byte's
// low bits give its width: bit 0 clear, one byte holding value * 2; bits 0
// and 1 = 01, two bytes holding value * 4 + 1; bits = 11, four bytes holding
// value * 4 + 3.  A stream is a leading count (its number of characters)
// followed by runs of alternating kinds, a high-byte run first.  Each run
// starts with a count code of its own total length in bytes; a high-byte run
// then has the shared high byte and one low byte per character, a raw run one
// 16-bit little-endian unit per character.  The single byte 0x00 is an empty
// run of whichever kind is due.
#pragma once

#include <cstdint>

constexpr uint32_t COUNT_MAX = 0x3FFFFFFF;          // largest value of a count code
constexpr uint32_t COUNT_MAX_ONE_BYTE = 127;
constexpr uint32_t COUNT_MAX_TWO_BYTES = 0x3FFF;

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
inline uint16_t RunOverhead(uint32_t dataBytes, uint16_t isHighByte)
{
    uint32_t f = isHighByte ? 1 : 0;
    uint32_t x = dataBytes + f;
    if (x <= 126)
        return static_cast<uint16_t>(f + 1);
    if (x <= 16381)
        return static_cast<uint16_t>(f + 2);
    return static_cast<uint16_t>(f + 4);
}

struct Run {
    uint16_t isHighByte; // 1: high-byte run, 0: raw run
    uint8_t high;        // the shared high byte of a high-byte run
    uint32_t chars;      // characters in the run
};

// The run that starts at position, for the text that ends at end: a
// high-byte run when the first four characters share their high byte (it
// lasts while they do), else a raw run that ends before the first four
// characters in a row with one high byte, or at end.
//
// A high-byte run is followed for at most highLimit characters (at least
// 4): a longer one is reported as highLimit characters long.  The compressor
// uses this to stop scanning where the run no longer fits its buffer.
Run SelectRun(const uint16_t *position, const uint16_t *end, uint32_t highLimit = COUNT_MAX);
