// tintl compress / decompress: UTF-16 (or UTF-8) text and the compressed
// byte form.  Each input file becomes one stream; decompress reads streams
// one after another until its input ends.
//
// The library's decompressor takes no source length: a stream delimits
// itself.  A compressed file is outside input, so the tool first walks each
// stream as the decompressor reads it (format/stream.h) and hands the
// library only a stream that it reads whole inside the bytes read.
#include "cli.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "format/stream.h"

namespace cli {

namespace {

const OptionDef kCompressOptions[] = {
    {'f', "from-code", true}, {'t', "to-code", true}, {'o', "output", true}, {0, "stats", false},
};

constexpr uint32_t kMaxChars = COUNT_MAX;  // the largest count a stream holds

bool IsUnicodeSide(uint32_t cp)
{
    return cp == CP_UTF8 || cp == CP_UNICODE || cp == CP_UTF16BE;
}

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
    FILE *out = OpenOutput(outName, files);
    if (!out)
        return EXIT_USAGE;
    // Any stop leaves an output file as it was.
    auto Abandon = [](int result) {
        AbandonOutput();
        return result;
    };
    int status = EXIT_EXACT;
    for (const auto &file : files) {
        std::string data;
        if (!ReadWhole(file, data))
            return Abandon(EXIT_USAGE);
        std::string where = DisplayName(file);
        if (!decompress) {
            Text text;
            if (!ToLibraryText(data, cp, where, text))
                return Abandon(EXIT_LOSSY);
            if (text.bytes.size() % 2) {
                Error("%s: byte %zu: incomplete UTF-16 unit at end of input", where.c_str(), text.bytes.size() - 1);
                return Abandon(EXIT_LOSSY);
            }
            size_t chars = text.bytes.size() / 2;
            if (chars > kMaxChars) {
                Error("%s: %zu characters; a stream holds at most %u", where.c_str(), chars, kMaxChars);
                return Abandon(EXIT_USAGE);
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
                return Abandon(EXIT_USAGE);
            }
            // The library writes nothing for an empty text; the stream of
            // the empty text is the one byte 00 (its leading count), which
            // a reader can decode.
            if (chars == 0) {
                packed[0] = 0;
                size = 1;
            }
            if (std::fwrite(packed.data(), 1, size, out) != size) {
                Error("%s: %s", OutputLabel().c_str(), std::strerror(errno));
                return Abandon(EXIT_USAGE);
            }
            if (stats)
                Stats(file, chars, size);
            continue;
        }
        const auto *p = reinterpret_cast<const uint8_t *>(data.data());
        size_t at = 0;
        uint64_t totalChars = 0;
        bool lossy = false;
        while (at < data.size()) {
            // The library reads a stream as the format's walk does: only a
            // stream that walks whole within the input is handed to it.
            const StreamWalk walk = WalkStream(p + at, data.size() - at);
            if (walk.end != StreamEnd::Whole) {
                Error("%s: byte %llu: not a compressed stream: %s", where.c_str(),
                      static_cast<unsigned long long>(at + walk.at), BreakReason(walk.end));
                return Abandon(EXIT_LOSSY);
            }
            const uint32_t chars = walk.chars;
            const size_t used = static_cast<size_t>(walk.used);
            std::vector<uint16_t> units(chars);
            IntlStatus s = tuIntlDecompressUnicode(p + at, units.data(), chars);
            if (s != INTL_OK) {
                Error("%s: byte %zu: the decompressor failed: %s", where.c_str(), at, StatusText(s).c_str());
                return Abandon(EXIT_USAGE);
            }
            if (!WriteText(out, units, cp, where, lossy)) {
                Error("%s: %s", OutputLabel().c_str(), std::strerror(errno));
                return Abandon(EXIT_USAGE);
            }
            at += used;
            totalChars += chars;
        }
        if (lossy)
            status = EXIT_LOSSY;
        if (stats)
            Stats(file, totalChars, data.size());
    }
    if (status != EXIT_EXACT && OutputIsInput() && OutputIsReplaced()) {
        Error("%s: left as it was: lone surrogates would have been replaced", outName.c_str());
        return Abandon(status);
    }
    return FinishOutput(out, outName) ? status : EXIT_USAGE;
}

} // namespace cli
