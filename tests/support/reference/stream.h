// The compressed-Unicode form as the tests and the fuzz targets understand
// it, written from the format's description and not from the library: a
// strict reader that tells whether a stream is well formed and how many
// bytes a reader needs, and a compressor that follows the documented run
// choice, a run at a time.
// Well formed means as a writer makes it: runs that are not empty hold at
// least one character, and an empty run never follows another.  What the
// decompressor makes of anything else is its own choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reference {

struct Decoded {
    bool complete = false;    // well formed and whole within the bytes given
    size_t extent = 0;        // bytes a reader needs (when complete)
    size_t leadWidth = 0;     // width of the leading count (0: not even that)
    uint32_t count = 0;       // the leading count
    std::vector<uint16_t> chars;
};
Decoded DecodeStream(const uint8_t *data, size_t size);

// The stream for text in a buffer of capacity bytes: bytes (the count code
// of a cut-short run may differ) and the number of characters it stores.
struct Compressed {
    std::vector<uint8_t> bytes;
    uint32_t stored = 0;
};
Compressed CompressStream(const std::vector<uint16_t> &text, uint32_t capacity);

} // namespace reference
