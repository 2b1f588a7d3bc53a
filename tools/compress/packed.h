// The compressed text, read and written in large pieces: the compressed
// file (format/packed_file.h) and bare streams (format/stream.h) turned
// back into text with one walk of each stream and one library call, and
// the checks both ways share (the text's length and CRC-32, lone
// surrogates).  No reads or writes of its own: the command feeds bytes in
// and writes out what comes back, so any split of the input across reads
// gives the same text and the same failure.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace packed {

// The text side: what compress reads and decompress writes.
enum class Form { Utf8, Utf16le, Utf16be };

// The text's length in UTF-16 units and its CRC-32 as UTF-16LE bytes, as
// the file's trailer holds them.
struct Digest {
    uint64_t units = 0;
    uint32_t crc = 0;
};
void Add(Digest &d, const uint16_t *units, size_t n);
// Crc32Update (packed_file.h), with carry-less multiplication where the
// processor has it (crc32.cpp).
uint32_t Crc32(uint32_t crc, const uint8_t *p, size_t n);

// The first lone surrogate in units[0..n), n for none; a high surrogate
// at the end is lone only when the text ends there (end), else it waits
// for its pair.  A vector scan finds the surrogates, the pairs are checked
// one by one.
size_t LoneSurrogate(const uint16_t *units, size_t n, bool end);

// A stop of decompress: where (a byte offset of the input, when at is
// set) and what, and whether it is the input's fault (damaged, cut, not
// compressed: exit status 1) or the run's (the library failed: 2).
struct Failure {
    bool input = true;
    bool hasOffset = true;
    uint64_t at = 0;
    std::string what;
};

// Memory that grows without being filled first: data[0..size).
template <class T>
struct Store {
    std::unique_ptr<T[]> data;
    size_t size = 0;
};

// Makes s hold at least n, keeping its first keep elements; returns data.
template <class T>
T *Grow(Store<T> &s, size_t n, size_t keep)
{
    if (s.size < n) {
        const size_t size = std::max(n, s.size + s.size / 2);
        auto next = std::make_unique_for_overwrite<T[]>(size);
        if (keep)
            std::memcpy(next.get(), s.data.get(), keep * sizeof(T));
        s.data = std::move(next);
        s.size = size;
    }
    return s.data.get();
}

// Decompress of one input.  The command reads into Room(), tells Received()
// how much came, and calls Step(); the text so far is text[0..textSize),
// which the command writes and then empties (textSize = 0).
struct Unpack {
    bool raw = false;        // bare streams: no header, no trailer
    Form form = Form::Utf8;  // the text's form
    // The input: buffer[pos..n) is read and not yet used; base is the input's
    // offset of buffer[0].
    Store<uint8_t> buffer;
    size_t n = 0, pos = 0;
    uint64_t base = 0;
    bool headerRead = false;
    size_t want = 0;  // bytes after pos to hold before the next walk
    // The text: units as UTF-16 before encoding, then its bytes in form.
    Store<uint16_t> units;
    Store<uint16_t> textStore;  // in units, so that UTF-16 lies aligned
    size_t textSize = 0;              // bytes of text
    uint64_t chars = 0;               // characters of the streams so far
    Digest digest;
    Failure failure;
};

enum class Step {
    More,    // every whole stream is out; more input is needed
    Done,    // the input ended where it should (and the trailer matched)
    Failed,  // failure says why; the text before it is out
};

// Space to read into: at least a large read, and more while a stream is
// longer than what is held; what is held may move to the front.
uint8_t *Room(Unpack &u, size_t *room);
void Received(Unpack &u, size_t got);
// Turns every whole stream held into text; eof says no more input comes.
Step Decode(Unpack &u, bool eof);
inline const uint8_t *Text(const Unpack &u)
{
    return reinterpret_cast<const uint8_t *>(u.textStore.data.get());
}
// The input's bytes so far.
inline uint64_t BytesRead(const Unpack &u)
{
    return u.base + u.n;
}

} // namespace packed
