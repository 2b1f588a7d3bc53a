// tintl compress / decompress: UTF-16 (or UTF-8) text and the compressed
// byte form.  Each input file becomes one stream; decompress reads streams
// one after another until its input ends.
//
// The library's decompressor takes no source length: a stream delimits
// itself.  A compressed file is outside input, so the tool walks each
// stream's count codes first and hands the library only a stream that lies
// wholly inside the bytes read.
#include "cli.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cli {

namespace {

const OptionDef kCompressOptions[] = {
    {'f', "from-code", true}, {'t', "to-code", true}, {'o', "output", true}, {0, "stats", false},
};

constexpr uint32_t kMaxChars = 0x3FFFFFFF;  // the largest count a stream holds

bool IsUnicodeSide(uint32_t cp)
{
    return cp == CP_UTF8 || cp == CP_UNICODE || cp == CP_UTF16BE;
}

// Reads the count code at p[at..n): its value and width; false when it
// does not lie inside the bytes.
bool ReadCount(const uint8_t *p, size_t n, size_t at, uint32_t &value, size_t &width)
{
    if (at >= n)
        return false;
    uint8_t b = p[at];
    if (!(b & 1)) {
        value = b >> 1;
        width = 1;
        return true;
    }
    width = (b & 3) == 3 ? 4 : 2;
    if (n - at < width)
        return false;
    uint32_t number = p[at] | p[at + 1] << 8;
    if (width == 4)
        number |= static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
    value = number >> 2;
    return true;
}

// Walks the stream at p[0..n): the characters it holds and the bytes the
// decoder reads; false with the offset and reason where it breaks off.
bool WalkStream(const uint8_t *p, size_t n, uint32_t &chars, size_t &used, size_t &badAt, const char *&why)
{
    size_t width;
    uint32_t count;
    if (!ReadCount(p, n, 0, count, width)) {
        badAt = 0;
        why = "the leading count is cut off";
        return false;
    }
    chars = count;
    size_t at = width;
    uint32_t remaining = count;
    bool high = true;
    while (remaining > 0) {
        uint32_t length;
        if (!ReadCount(p, n, at, length, width)) {
            badAt = at;
            why = "a run's count is cut off";
            return false;
        }
        if (length == 0) {  // an empty run of the kind whose turn it is
            at += 1;
            high = !high;
            continue;
        }
        size_t header = width + (high ? 1 : 0);
        if (length < header) {
            badAt = at;
            why = "a run is shorter than its own header";
            return false;
        }
        size_t available = high ? length - header : (length - header) / 2;
        size_t take = std::min<size_t>(available, remaining);
        size_t end = at + header + (high ? take : 2 * take);
        if (end > n) {
            badAt = at;
            why = "a run reaches beyond the end of the input";
            return false;
        }
        remaining -= static_cast<uint32_t>(take);
        if (remaining == 0) {
            at = end;
            break;
        }
        at += length;
        high = !high;
    }
    used = at;
    return true;
}

bool WriteText(FILE *out, const std::vector<uint16_t> &units, uint32_t cp, const std::string &where, bool &lossy)
{
    std::string bytes;
    if (cp == CP_UTF8) {
        for (size_t k = 0; k < units.size();) {
            uint16_t u = units[k];
            if ((IsHighSurrogate(u) && !(k + 1 < units.size() && IsLowSurrogate(units[k + 1]))) || IsLowSurrogate(u)) {
                if (!lossy)
                    Error("%s: character %zu: lone surrogate %s has no UTF-8 form, replaced by \"?\"", where.c_str(),
                          k, CharName(u).c_str());
                lossy = true;
                bytes += '?';
                ++k;
                continue;
            }
            k += AppendUtf8(bytes, &units[k], units.size() - k);
        }
    } else {
        bytes.resize(2 * units.size());
        if (!bytes.empty())
            std::memcpy(bytes.data(), units.data(), bytes.size());
        if (cp == CP_UTF16BE)
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                std::swap(bytes[i], bytes[i + 1]);
    }
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

void Stats(const std::string &name, uint64_t chars, uint64_t bytes)
{
    std::fprintf(stderr, "%s: %llu characters, %llu bytes compressed, %.3f bytes per character (UTF-16: 2)\n",
                 DisplayName(name).c_str(), static_cast<unsigned long long>(chars),
                 static_cast<unsigned long long>(bytes), chars ? static_cast<double>(bytes) / chars : 0.0);
}

} // namespace

int CompressMain(int argc, char **argv, int first, bool decompress)
{
    std::vector<Option> options;
    std::vector<std::string> files;
    if (!ParseOptions(argc, argv, first, kCompressOptions, options, files))
        return EXIT_USAGE;
    uint32_t cp = CP_UTF8;
    std::string outName;
    bool stats = false;
    for (const auto &o : options) {
        if (Is(o, "from-code") || Is(o, "to-code")) {
            if (Is(o, decompress ? "from-code" : "to-code")) {
                Error("option '%s' is for '%s'; see '%s --help'", decompress ? "-f" : "-t",
                      decompress ? "compress" : "decompress", g_command);
                return EXIT_USAGE;
            }
            if (!CodePageOption(o.value, cp))
                return EXIT_USAGE;
            if (!IsUnicodeSide(cp)) {
                Error("the compressed form holds UTF-16; the text side is utf-8, utf-16le or utf-16be "
                      "(use 'tintl convert' for %s)", CodePageLabel(cp).c_str());
                return EXIT_USAGE;
            }
        } else if (Is(o, "output"))
            outName = o.value;
        else
            stats = true;
    }
    if (files.empty())
        files.push_back("-");
    FILE *out = OpenOutput(outName);
    if (!out)
        return EXIT_USAGE;
    int status = EXIT_EXACT;
    for (const auto &file : files) {
        std::string data;
        if (!ReadWhole(file, data))
            return EXIT_USAGE;
        std::string where = DisplayName(file);
        if (!decompress) {
            Text text;
            if (!ToLibraryText(data, cp, where, text))
                return EXIT_LOSSY;
            if (text.bytes.size() % 2) {
                Error("%s: byte %zu: incomplete UTF-16 unit at end of input", where.c_str(), text.bytes.size() - 1);
                return EXIT_LOSSY;
            }
            size_t chars = text.bytes.size() / 2;
            if (chars > kMaxChars) {
                Error("%s: %zu characters; a stream holds at most %u", where.c_str(), chars, kMaxChars);
                return EXIT_USAGE;
            }
            std::vector<uint16_t> units(chars);
            if (chars)
                std::memcpy(units.data(), text.bytes.data(), text.bytes.size());
            // Never more than 3 bytes a character (a one-character raw run
            // between high-byte runs), plus the leading count.
            std::vector<uint8_t> packed(3 * chars + 16);
            uint32_t size = static_cast<uint32_t>(std::min<size_t>(packed.size(), UINT32_MAX));
            IntlStatus s = tuIntlCompressUnicode(units.data(), static_cast<uint32_t>(text.bytes.size()), packed.data(),
                                                 &size);
            if (s != INTL_OK || size > packed.size() ||
                tuIntlGetCompUnicodeNoOfBytes(packed.data()) != text.bytes.size()) {
                Error("%s: the compressor failed: %s", where.c_str(),
                      s != INTL_OK ? StatusText(s).c_str() : "the stream does not hold the whole text");
                return EXIT_USAGE;
            }
            // The library writes nothing for an empty text; the stream of
            // the empty text is the one byte 00 (its leading count), which
            // a reader can decode.
            if (chars == 0) {
                packed[0] = 0;
                size = 1;
            }
            std::fwrite(packed.data(), 1, size, out);
            if (stats)
                Stats(file, chars, size);
            continue;
        }
        const auto *p = reinterpret_cast<const uint8_t *>(data.data());
        size_t at = 0;
        uint64_t totalChars = 0;
        bool lossy = false;
        while (at < data.size()) {
            uint32_t chars = 0;
            size_t used = 0, badAt = 0;
            const char *why = "";
            if (!WalkStream(p + at, data.size() - at, chars, used, badAt, why)) {
                Error("%s: byte %zu: not a compressed stream: %s", where.c_str(), at + badAt, why);
                return EXIT_LOSSY;
            }
            std::vector<uint16_t> units(chars);
            IntlStatus s = tuIntlDecompressUnicode(p + at, units.data(), chars);
            if (s != INTL_OK) {
                Error("%s: byte %zu: the decompressor failed: %s", where.c_str(), at, StatusText(s).c_str());
                return EXIT_USAGE;
            }
            if (!WriteText(out, units, cp, where, lossy)) {
                Error("writing: %s", std::strerror(errno));
                return EXIT_USAGE;
            }
            at += used;
            totalChars += chars;
        }
        if (lossy)
            status = EXIT_LOSSY;
        if (stats)
            Stats(file, totalChars, data.size());
    }
    return FinishOutput(out, outName) ? status : EXIT_USAGE;
}

} // namespace cli
