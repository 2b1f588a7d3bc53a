// The choice of the next run of the compressed form (see format/stream.h).
#pragma once

#include <cstdint>

#include "format/stream.h"

struct Run {
    bool isHighByte;     // a high-byte run, else a raw run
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
