// Decompress: compressed streams back into text, in large pieces.
//
// The library's decompressor takes no source length: a stream delimits
// itself.  A compressed file is outside input, so each stream is first
// walked as the decompressor reads it (format/stream.h), and the library
// is handed only a stream that walks whole inside the bytes held.  The walk
// costs a step a run, and is made once a stream: before it, the bytes a
// writer's stream of its leading count can take (three a character) are
// held, and a stream that still walks cut (one a writer does not make)
// waits for twice what it had.  The text goes out in the
// buffer's pieces, each stream decoded and encoded with one call.
#include "compress/packed.h"

#include <algorithm>
#include <cstring>

#include "format/bytes.h"
#include "format/packed_file.h"
#include "format/stream.h"
#include "text/library.h"
#include "text/text.h"

namespace packed {

namespace {

constexpr size_t kRead = 1 << 20;     // bytes read at a time, at least
constexpr size_t kBuffer = 8 << 20;  // the input buffer's size, at least

// Why a stream that does not walk whole breaks off.
const char *BreakReason(StreamEnd end)
{
    switch (end) {
    case StreamEnd::CountCut: return "the leading count is cut off";
    case StreamEnd::RunCountCut: return "a run's count is cut off";
    case StreamEnd::RunCut: return "a run reaches beyond the end of the input";
    case StreamEnd::TooShort: return "a run is shorter than its own header";
    case StreamEnd::NoCharacter: return "a run has no room for a character";
    case StreamEnd::EmptyTwice: return "two empty runs in a row";
    case StreamEnd::Whole: break;
    }
    return "";
}

// Whether more bytes may complete a stream that broke off.
bool IsCut(StreamEnd end)
{
    return end == StreamEnd::CountCut || end == StreamEnd::RunCountCut || end == StreamEnd::RunCut;
}

Step Fail(Unpack &u, uint64_t at, std::string what, bool input = true)
{
    u.failure = Failure{input, true, at, std::move(what)};
    return Step::Failed;
}

Step FailHeader(Unpack &u, std::string what)
{
    u.failure = Failure{true, false, 0, std::move(what)};
    return Step::Failed;
}

// Room for bytes more bytes of text after textSize.
uint8_t *TextRoom(Unpack &u, size_t bytes)
{
    uint16_t *text = Grow(u.textStore, (u.textSize + bytes + 1) / 2, (u.textSize + 1) / 2);
    return reinterpret_cast<uint8_t *>(text) + u.textSize;
}

// Appends units[0..n), which hold no lone surrogate, as UTF-8.
void AppendUtf8(Unpack &u, const uint16_t *units, size_t n)
{
    uint8_t *const start = TextRoom(u, 3 * n);
    uint8_t *p = start;
    for (size_t k = 0; k < n;) {
        k += cli::EncodeUtf8Run(units + k, n - k, &p);
        if (k < n) {  // a pair
            size_t used = 0;
            p += cli::PutUtf8(p, units + k, n - k, &used);
            k += used;
        }
    }
    u.textSize += static_cast<size_t>(p - start);
}

// Checks the header at buffer[pos..n); More while it may still come.
Step ReadHeader(Unpack &u, bool eof)
{
    const size_t have = u.n - u.pos;
    if (have < PACKED_HEADER_SIZE && !eof)
        return Step::More;
    const uint8_t *h = u.buffer.data.get() + u.pos;
    if (have < 4 || ReadU32(h) != PACKED_SIGNATURE)
        return FailHeader(u, "not a compressed file of tintl (no signature); --raw reads a bare stream");
    if (have < PACKED_HEADER_SIZE)
        return FailHeader(u, "the compressed file is cut off in its header");
    if (h[4] != PACKED_VERSION || h[5] != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "a compressed file of version %u, flags 0x%02X; this tintl reads version %u",
                      h[4], h[5], PACKED_VERSION);
        return FailHeader(u, text);
    }
    u.pos += PACKED_HEADER_SIZE;
    u.headerRead = true;
    return Step::Done;
}

// The trailer at buffer[pos..pos + 12) against the streams' text.
Step CheckTrailer(Unpack &u)
{
    const uint8_t *t = u.buffer.data.get() + u.pos;
    uint64_t length = 0;
    for (int i = 0; i < 8; ++i)
        length |= static_cast<uint64_t>(t[i]) << (8 * i);
    const uint32_t crc = ReadU32(t + 8);
    char text[96];
    if (length != u.digest.units) {
        std::snprintf(text, sizeof text, "damaged: the trailer says %llu characters, the streams hold %llu",
                      static_cast<unsigned long long>(length), static_cast<unsigned long long>(u.digest.units));
        return Fail(u, u.base + u.pos, text);
    }
    if (crc != u.digest.crc) {
        std::snprintf(text, sizeof text, "damaged: CRC-32 0x%08X, the trailer says 0x%08X", u.digest.crc, crc);
        return Fail(u, u.base + u.pos + 8, text);
    }
    return Step::Done;
}

// The whole stream at buffer[pos], of count characters, into text.
Step Unpacked(Unpack &u, uint32_t count)
{
    const uint8_t *stream = u.buffer.data.get() + u.pos;
    // UTF-16LE is the decompressor's own form: decoded where it goes out.
    const bool inPlace = u.form != Form::Utf8;
    uint16_t *units =
        inPlace ? reinterpret_cast<uint16_t *>(TextRoom(u, 2 * size_t{count})) : Grow(u.units, count, 0);
    const IntlStatus st = tuIntlDecompressUnicode(stream, units, count);
    if (st != INTL_OK)
        return Fail(u, u.base + u.pos, "the decompressor failed: " + cli::StatusText(st), false);
    const size_t lone = LoneSurrogate(units, count, true);
    if (lone < count)
        return Fail(u, u.base + u.pos,
                    "malformed UTF-16 in the stream, a lone surrogate " + cli::CharName(units[lone]) +
                        " at character " + std::to_string(u.chars + lone));
    Add(u.digest, units, count);
    u.chars += count;
    if (u.form == Form::Utf8) {
        AppendUtf8(u, units, count);
        return Step::More;
    }
    if (u.form == Form::Utf16be)
        for (size_t k = 0; k < count; ++k)
            units[k] = static_cast<uint16_t>(units[k] << 8 | units[k] >> 8);
    u.textSize += 2 * size_t{count};
    return Step::More;
}

} // namespace

uint8_t *Room(Unpack &u, size_t *room)
{
    // A long stream is read in reads that at most double what is held, so
    // that a count that lies costs no more memory than the input has.
    const size_t held = u.n - u.pos;
    size_t take = kRead;
    if (u.want > held)
        take = std::max(take, std::min(u.want - held, held));
    // What is held moves to the front only when the end has no room, which
    // in a buffer of several streams is seldom.
    if (u.buffer.size - u.n < take && u.pos > 0) {
        std::memmove(u.buffer.data.get(), u.buffer.data.get() + u.pos, held);
        u.base += u.pos;
        u.n = held;
        u.pos = 0;
    }
    uint8_t *buffer = Grow(u.buffer, std::max(u.n + take, kBuffer), u.n);
    *room = take;
    return buffer + u.n;
}

void Received(Unpack &u, size_t got)
{
    u.n += got;
}

Step Decode(Unpack &u, bool eof)
{
    if (!u.raw && !u.headerRead) {
        const Step header = ReadHeader(u, eof);
        if (header != Step::Done)
            return header;
    }
    const size_t held = u.raw ? 0 : PACKED_TRAILER_SIZE;  // the trailer, held back
    for (;;) {
        const size_t end = u.n >= held ? u.n - held : 0;  // the streams lie before it
        if (eof && u.pos >= end) {
            if (u.pos > end || u.n < held)
                return Fail(u, u.base + u.n, "the compressed file is cut off (no room for its trailer)");
            return u.raw ? Step::Done : CheckTrailer(u);
        }
        if (u.pos >= end)
            return Step::More;
        const uint8_t *p = u.buffer.data.get() + u.pos;
        const size_t have = end - u.pos;
        if (!eof) {
            uint64_t need = std::max<uint64_t>(u.want, 4);
            uint32_t count = 0, width = 0;
            if (ReadCountIn(p, have, 0, &count, &width))
                need = std::max<uint64_t>(need, width + 3 * uint64_t{count} + 16);
            if (have < need) {
                u.want = static_cast<size_t>(std::min<uint64_t>(need, SIZE_MAX / 2));
                return Step::More;
            }
        }
        const StreamWalk walk = WalkStream(p, have);
        if (walk.end == StreamEnd::Whole) {
            const Step step = Unpacked(u, walk.chars);
            if (step != Step::More)
                return step;
            u.pos += static_cast<size_t>(walk.used);
            u.want = 0;
            continue;
        }
        if (!IsCut(walk.end) || eof)  // broken, or cut off by the end of the input
            return Fail(u, u.base + u.pos + walk.at,
                        std::string(u.raw ? "not a compressed stream: " : "damaged: ") + BreakReason(walk.end));
        u.want = 2 * have;
        return Step::More;
    }
}

} // namespace packed
