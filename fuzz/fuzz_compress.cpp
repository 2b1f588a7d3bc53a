// The compressed-Unicode codec.  The first input byte picks the direction:
//   even: the rest, after a u16 capacity choice, is a stream for the
//         decompressor;
//   odd:  the rest, after a u32 capacity choice, is UTF-16LE text for the
//         compressor, whose output is then read back.
// Streams, texts and destinations end against guard pages.  The
// decompressor has no source length, so a well-formed stream is given
// exactly the bytes a reader needs; any other stream is cut or padded to the
// leading count's width and 11 bytes a character, the most the decompressor
// promises to read of it (0xFF begins a count code of the largest length),
// and then only the destination is checked.
#include <algorithm>
#include <cstring>

#include "reference/stream.h"
#include "support.h"
#include "tintl.h"

using namespace fuzz;
using namespace reference;

namespace {

constexpr uint32_t MAX_CHARS = 1u << 18;

std::vector<uint16_t> Units(const uint8_t *bytes, size_t n)
{
    std::vector<uint16_t> units(n / 2);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return units;
}

// Characters as UTF-16LE bytes, as the library writes them on every host.
Bytes LittleEndian(const std::vector<uint16_t> &units)
{
    Bytes bytes(2 * units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(units[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
    return bytes;
}

void Decompress(const uint8_t *stream, size_t size, uint16_t choice)
{
    Decoded d = DecodeStream(stream, size);
    if (d.leadWidth == 0)
        return;  // not even a leading count: nothing a caller may pass

    // The leading count alone answers the size query.
    {
        Guarded lead(stream, d.leadWidth);
        lead.Protect();
        Check(tuIntlGetCompUnicodeNoOfBytes(lead.data) == 2 * d.count, "size of the decompressed text");
    }

    const uint32_t n = d.count;
    uint32_t dstChars;
    switch (choice % 4) {
    case 0: dstChars = n; break;
    case 1: dstChars = n ? n - 1 : 0; break;
    case 2: dstChars = n + (choice >> 2) % 8; break;
    default: dstChars = choice >> 2; break;
    }
    if (dstChars > MAX_CHARS && n > MAX_CHARS)
        dstChars = MAX_CHARS;  // too small either way
    if (n > MAX_CHARS && dstChars >= n)
        return;

    Guarded src;
    if (d.complete) {
        src = Guarded(stream, d.extent);
    } else {
        // A reader that stops at what a writer never makes reads at most
        // the leading count and 11 bytes a character (a 4-byte count code, a
        // unit and the odd byte a raw run may leave, and an empty run before
        // them).
        Bytes padded(stream, stream + size);
        padded.resize(d.leadWidth + 11 * size_t(std::min(n, dstChars)), 0xFF);
        src = Guarded(padded.data(), padded.size());
    }
    src.Protect();

    if (n > dstChars) {
        Guarded dst(2 * size_t(dstChars), 0xCC);
        Check(tuIntlDecompressUnicode(src.data, reinterpret_cast<uint16_t *>(dst.data), dstChars) ==
                  INTL_ERR_BUFFER_TOO_SMALL, "decompression into too small a buffer");
        Check(std::all_of(dst.data, dst.data + dst.size, [](uint8_t b) { return b == 0xCC; }),
              "decompression into too small a buffer wrote");
        return;
    }
    // Room for dstChars, but only the n characters may be written.
    Guarded dst(2 * size_t(n), 0xCC);
    Check(tuIntlDecompressUnicode(src.data, reinterpret_cast<uint16_t *>(dst.data), dstChars) == INTL_OK,
          "decompression status");
    if (d.complete && n > 0)
        Check(std::memcmp(dst.data, LittleEndian(d.chars).data(), 2 * size_t(n)) == 0, "decompressed text");
}

void Compress(const uint8_t *bytes, size_t srcLen, uint32_t choice)
{
    const std::vector<uint16_t> text = Units(bytes, srcLen);
    const uint32_t n = static_cast<uint32_t>(text.size());
    const uint32_t whole = static_cast<uint32_t>(CompressStream(text, 0xFFFFFFFF).bytes.size());
    uint32_t capacity;
    switch (choice % 4) {
    case 0: capacity = whole; break;
    case 1: capacity = whole - std::min(whole, 1 + (choice >> 2) % 8); break;
    case 2: capacity = (choice >> 2) % (whole + 8); break;
    default: capacity = whole + 1 + (choice >> 2) % 16; break;
    }

    // The odd last byte of the source is not read: the buffer ends before it.
    Guarded src(bytes, srcLen & ~size_t(1));
    src.Protect();
    Guarded dst(capacity, 0xCC);
    uint32_t dstSize = capacity;
    IntlStatus status = tuIntlCompressUnicode(reinterpret_cast<const uint16_t *>(src.data),
                                              static_cast<uint32_t>(srcLen), dst.data, &dstSize);
    bool untouched = std::all_of(dst.data, dst.data + dst.size, [](uint8_t b) { return b == 0xCC; });
    if (capacity < 4) {
        Check(status == INTL_ERR_BUFFER_TOO_SMALL, "compression into fewer than 4 bytes");
        Check(dstSize == capacity && untouched, "compression into fewer than 4 bytes changed something");
        return;
    }
    Check(status == INTL_OK, "compression status");
    Check(dstSize <= capacity, "compressed size beyond the capacity");
    if (n == 0) {
        Check(dstSize == 0 && untouched, "compression of an empty text wrote");
        return;
    }

    // What was written reads back, within its size, as the text's start.
    Guarded stream(dst.data, dstSize);
    stream.Protect();
    Decoded d = DecodeStream(stream.data, stream.size);
    Check(d.complete, "compressed stream is not well formed");
    Check(d.count == CompressStream(text, capacity).stored, "characters kept in a cut-short stream");
    Check(std::equal(d.chars.begin(), d.chars.end(), text.begin()), "compressed characters");
    if (capacity > whole) {
        Check(d.count == n, "a stream with room to spare was cut short");
        Compressed expected = CompressStream(text, capacity);
        Check(dstSize == expected.bytes.size() && std::memcmp(dst.data, expected.bytes.data(), dstSize) == 0,
              "compressed stream differs from the documented run choice");
    }

    // And the library's own decompressor agrees.
    Guarded out(2 * size_t(d.count), 0xCC);
    Check(tuIntlDecompressUnicode(stream.data, reinterpret_cast<uint16_t *>(out.data), d.count) == INTL_OK,
          "round-trip decompression");
    Check(std::memcmp(out.data, bytes, out.size) == 0, "round trip");
    Check(tuIntlGetCompUnicodeNoOfBytes(stream.data) == 2 * d.count, "size of a compressed stream");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in{data, size};
    uint8_t mode = in.U8();
    if (mode % 2 == 0) {
        uint16_t choice = in.U16();
        Decompress(in.Rest(), in.Left(), choice);
    } else {
        uint32_t choice = in.U32();
        Compress(in.Rest(), std::min<size_t>(in.Left(), 2 * size_t(MAX_CHARS)), choice);
    }
    return 0;
}
