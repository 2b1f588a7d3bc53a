// tintl compress / decompress: UTF-16 (or UTF-8) text and the compressed
// byte form, streamed: memory stays flat in the size of the input.
//
// compress packs each input in pieces of at most kStreamChars characters,
// one stream per piece (a small file is one stream); decompress reads
// streams one after another until its input ends, so the pieces come back
// as one text.  The options are gzip's where they mean the same: -d
// decompresses, -c writes to stdout (the default), -k keeps the input
// (always), -f writes compressed data to a terminal.
//
// The library's decompressor takes no source length: a stream delimits
// itself.  A compressed file is outside input, so the tool first walks each
// stream as the decompressor reads it (format/stream.h) and hands the
// library only a stream that it reads whole inside the bytes read.
#include "commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "format/bytes.h"
#include "format/packed_file.h"
#include "format/stream.h"

namespace cli {

namespace {

const OptionDef kCompressOptions[] = {
    {0, "from-code", true}, {0, "to-code", true}, {'o', "output", true}, {0, "stats", false},
    {'f', "force", false},  {'c', "stdout", false}, {'k', "keep", false}, {'d', "decompress", false},
    {0, "raw", false},
};

constexpr size_t kStreamChars = 1 << 20;  // characters a stream of compress holds at most
constexpr size_t kBlock = 1 << 16;        // bytes read at a time

struct Settings {
    bool decompress = false, stats = false, force = false;
    bool raw = false;  // bare streams, without the file's signature and trailer (packed_file.h)
    uint32_t cp = CP_UTF8;  // the text side
    std::string outName;
};

bool IsUnicodeSide(uint32_t cp)
{
    return cp == CP_UTF8 || cp == CP_UNICODE || cp == CP_UTF16BE;
}

bool ParseSettings(int argc, char **argv, int first, Settings &s, std::vector<std::string> &files)
{
    std::vector<Option> options;
    if (!ParseOptions(argc, argv, first, kCompressOptions, options, files))
        return false;
    for (const auto &o : options)
        if (Is(o, "decompress"))
            s.decompress = true;
    for (const auto &o : options) {
        if (Is(o, "from-code") || Is(o, "to-code")) {
            if (Is(o, s.decompress ? "from-code" : "to-code")) {
                Error("option '--%s' is for '%s'; see '%s --help'", o.def->longName,
                      s.decompress ? "compress" : "decompress", g_command);
                return false;
            }
            if (!CodePageOption(o.value, s.cp))
                return false;
            if (!IsUnicodeSide(s.cp)) {
                Error("the compressed form holds UTF-16; the text side is utf-8, utf-16le or utf-16be "
                      "(use 'tintl convert' for %s)", CodePageLabel(s.cp).c_str());
                return false;
            }
        } else if (Is(o, "output"))
            s.outName = o.value;
        else if (Is(o, "stats"))
            s.stats = true;
        else if (Is(o, "force"))
            s.force = true;
        else if (Is(o, "raw"))
            s.raw = true;
        else if (Is(o, "stdout"))
            s.outName.clear();
    }
    if (files.empty())
        files.push_back("-");
    return true;
}

// The text's length and CRC-32, as the file's trailer holds them.
struct Digest {
    uint64_t units = 0;
    uint32_t crc = 0;
};

void Add(Digest &d, const uint16_t *units, size_t n)
{
    d.units += n;
    if (HOST_LITTLE_ENDIAN) {  // the units are UTF-16LE bytes as they lie
        d.crc = Crc32Update(d.crc, reinterpret_cast<const uint8_t *>(units), 2 * n);
        return;
    }
    uint8_t bytes[2 * 4096];
    for (size_t done = 0; done < n;) {
        size_t take = std::min<size_t>(n - done, 4096);
        for (size_t k = 0; k < take; ++k)
            WriteU16(bytes + 2 * k, units[done + k]);
        d.crc = Crc32Update(d.crc, bytes, 2 * take);
        done += take;
    }
}

// The first lone surrogate in units[0..n), n for none; a high surrogate at
// the end waits for its pair unless the text ends there.
size_t LoneSurrogate(const uint16_t *units, size_t n, bool end)
{
    for (size_t k = 0; k < n; ++k) {
        if (IsHighSurrogate(units[k])) {
            if (k + 1 < n && IsLowSurrogate(units[k + 1]))
                ++k;
            else if (k + 1 < n || end)
                return k;
        } else if (IsLowSurrogate(units[k])) {
            return k;
        }
    }
    return n;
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

// Whether more bytes may complete a stream that broke off.
bool IsCut(StreamEnd end)
{
    return end == StreamEnd::CountCut || end == StreamEnd::RunCountCut || end == StreamEnd::RunCut;
}

// Writes units as text in code page cp: the caller has found no lone
// surrogate in them.
bool WriteText(FILE *out, const uint16_t *units, size_t n, uint32_t cp)
{
    std::string bytes;
    if (cp == CP_UTF8) {
        for (size_t k = 0; k < n;)
            k += AppendUtf8(bytes, &units[k], n - k);
    } else {
        bytes.resize(2 * n);
        if (n)
            std::memcpy(bytes.data(), units, bytes.size());
        if (cp == CP_UTF16BE)
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                std::swap(bytes[i], bytes[i + 1]);
    }
    return WriteOutput(out, bytes.data(), bytes.size());
}

void Stats(const std::string &name, uint64_t chars, uint64_t bytes)
{
    std::fprintf(stderr, "%s: %llu characters, %llu bytes compressed, %.3f bytes per character (UTF-16: 2)\n",
                 DisplayName(name).c_str(), static_cast<unsigned long long>(chars),
                 static_cast<unsigned long long>(bytes), chars ? static_cast<double>(bytes) / chars : 0.0);
}


// Packs units[0..n) as one stream and writes it; false after a message.
bool WriteStream(FILE *out, const uint16_t *units, size_t n, const std::string &where, uint64_t &written)
{
    // Never more than 3 bytes a character (a one-character raw run between
    // high-byte runs), plus the leading count.
    std::vector<uint8_t> packed(3 * n + 16);
    uint32_t size = static_cast<uint32_t>(packed.size());
    IntlStatus s = tuIntlCompressUnicode(units, static_cast<uint32_t>(2 * n), packed.data(), &size);
    if (s != INTL_OK || size > packed.size() || tuIntlGetCompUnicodeNoOfBytes(packed.data()) != 2 * n) {
        Error("%s: the compressor failed: %s", where.c_str(),
              s != INTL_OK ? StatusText(s).c_str() : "the stream does not hold the whole text");
        return false;
    }
    // The library writes nothing for an empty text; the stream of the
    // empty text is the one byte 00 (its leading count), which a reader can
    // decode.
    if (n == 0) {
        packed[0] = 0;
        size = 1;
    }
    if (!WriteOutput(out, packed.data(), size))
        return false;
    written += size;
    return true;
}

FILE *OpenInput(const std::string &name)
{
    FILE *in = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    if (!in)
        Error("%s: %s", name.c_str(), std::strerror(errno));
    return in;
}

void CloseInput(FILE *in)
{
    if (in != stdin)
        std::fclose(in);
}

// Reads up to kBlock bytes after the carry in buffer; false after a message.
bool ReadBlock(FILE *in, const std::string &where, std::vector<uint8_t> &buffer, size_t &n, bool &eof)
{
    buffer.resize(n + kBlock);
    size_t got = std::fread(buffer.data() + n, 1, kBlock, in);
    n += got;
    if (got < kBlock) {
        if (std::ferror(in)) {
            Error("%s: %s", where.c_str(), std::strerror(errno));
            return false;
        }
        eof = true;
    }
    return true;
}

// Compresses one input into out, adding its text to digest; its exit
// status, with stopped set when the input is malformed.
int CompressFile(const Settings &s, const std::string &name, FILE *out, Digest &digest, bool &stopped)
{
    std::string where = DisplayName(name);
    FILE *in = OpenInput(name);
    if (!in)
        return EXIT_USAGE;
    std::vector<uint8_t> buffer;
    std::vector<uint16_t> units;  // decoded, not yet packed
    size_t n = 0;
    uint64_t base = 0, chars = 0, written = 0, streams = 0;
    bool eof = false;
    int status = EXIT_EXACT;
    while (!eof && status == EXIT_EXACT) {
        if (!ReadBlock(in, where, buffer, n, eof)) {
            status = EXIT_USAGE;
            break;
        }
        size_t used = 0;
        if (s.cp == CP_UTF8) {
            size_t at = units.size(), produced = 0;
            units.resize(at + n);
            Utf8Stop stop = DecodeUtf8Run(buffer.data(), n, units.data() + at, &used, &produced);
            units.resize(at + produced);
            if (stop == Utf8Stop::Malformed || (stop == Utf8Stop::Incomplete && eof)) {
                Error("%s: byte %llu: %s (byte 0x%02X)", where.c_str(), static_cast<unsigned long long>(base + used),
                      stop == Utf8Stop::Malformed ? "malformed UTF-8" : "incomplete character at end of input",
                      buffer[used]);
                status = EXIT_LOSSY;
                stopped = true;
                break;
            }
        } else {
            used = n & ~static_cast<size_t>(1);
            if (eof && used < n) {
                Error("%s: byte %llu: incomplete UTF-16 unit at end of input", where.c_str(),
                      static_cast<unsigned long long>(base + used));
                status = EXIT_LOSSY;
                stopped = true;
                break;
            }
            size_t at = units.size();
            units.resize(at + used / 2);
            for (size_t k = 0; k < used / 2; ++k)
                units[at + k] = s.cp == CP_UTF16BE ? static_cast<uint16_t>(buffer[2 * k] << 8 | buffer[2 * k + 1])
                                                   : static_cast<uint16_t>(buffer[2 * k] | buffer[2 * k + 1] << 8);
            // A surrogate not in a pair is no character, as in every command.
            size_t lone = LoneSurrogate(units.data() + at, units.size() - at, eof);
            if (lone < units.size() - at) {
                Error("%s: byte %llu: malformed UTF-16, a %s surrogate without its %s one (bytes 0x%02X 0x%02X)",
                      where.c_str(), static_cast<unsigned long long>(base + 2 * lone),
                      IsHighSurrogate(units[at + lone]) ? "high" : "low",
                      IsHighSurrogate(units[at + lone]) ? "low" : "high", buffer[2 * lone], buffer[2 * lone + 1]);
                status = EXIT_LOSSY;
                stopped = true;
                break;
            }
        }
        if (n > used)
            std::memmove(buffer.data(), buffer.data() + used, n - used);
        n -= used;
        base += used;
        // Whole streams of kStreamChars, a pair never cut; the rest waits.
        size_t at = 0;
        while (units.size() - at >= kStreamChars + 1 || (eof && (at < units.size() || streams == 0))) {
            size_t take = std::min(units.size() - at, kStreamChars);
            if (take < units.size() - at && IsHighSurrogate(units[at + take - 1]))
                --take;
            if (!WriteStream(out, units.data() + at, take, where, written)) {
                status = EXIT_USAGE;
                break;
            }
            Add(digest, units.data() + at, take);
            at += take;
            chars += take;
            ++streams;
        }
        units.erase(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(at));
    }
    CloseInput(in);
    if (status == EXIT_EXACT && s.stats)
        Stats(name, chars, written);
    return status;
}

// Reads and checks a compressed file's header at the start of buffer
// (reading more as needed); its exit status, after a message when not 0.
int ReadHeader(FILE *in, const std::string &where, std::vector<uint8_t> &buffer, size_t &n, bool &eof)
{
    while (n < PACKED_HEADER_SIZE && !eof)
        if (!ReadBlock(in, where, buffer, n, eof))
            return EXIT_USAGE;
    if (n < 4 || ReadU32(buffer.data()) != PACKED_SIGNATURE) {
        Error("%s: not a compressed file of tintl (no signature); --raw reads a bare stream", where.c_str());
        return EXIT_LOSSY;
    }
    if (n < PACKED_HEADER_SIZE) {
        Error("%s: the compressed file is cut off in its header", where.c_str());
        return EXIT_LOSSY;
    }
    if (buffer[4] != PACKED_VERSION || buffer[5] != 0) {
        Error("%s: a compressed file of version %u, flags 0x%02X; this tintl reads version %u", where.c_str(),
              buffer[4], buffer[5], PACKED_VERSION);
        return EXIT_LOSSY;
    }
    return EXIT_EXACT;
}

// Decompresses one input; its exit status, with stopped set when it is
// damaged, cut or holds a lone surrogate.  A file (not --raw) is its
// header, its streams and its trailer, which must match the text.
int DecompressFile(const Settings &s, const std::string &name, FILE *out, bool &stopped)
{
    std::string where = DisplayName(name);
    FILE *in = OpenInput(name);
    if (!in)
        return EXIT_USAGE;
    std::vector<uint8_t> buffer;
    std::vector<uint16_t> units;
    size_t n = 0, pos = 0;
    uint64_t base = 0, chars = 0;  // file offset of buffer[0]
    bool eof = false;
    Digest digest;
    int status = EXIT_EXACT;
    const size_t held = s.raw ? 0 : PACKED_TRAILER_SIZE;  // the trailer, held back
    if (!s.raw) {
        status = ReadHeader(in, where, buffer, n, eof);
        stopped = status != EXIT_EXACT;
        pos = PACKED_HEADER_SIZE;
    }
    auto fail = [&](uint64_t at, const std::string &what) {
        Error("%s: byte %llu: %s", where.c_str(), static_cast<unsigned long long>(at), what.c_str());
        status = EXIT_LOSSY;
        stopped = true;
    };
    while (status == EXIT_EXACT) {
        const size_t end = n >= held ? n - held : 0;  // the streams lie before it
        if (eof && pos >= end) {
            if (pos > end || n < held)
                fail(base + n, "the compressed file is cut off (no room for its trailer)");
            break;
        }
        // The library reads a stream as the format's walk does: only a
        // stream that walks whole within the bytes read is handed to it.
        const StreamWalk walk =
            pos < end ? WalkStream(buffer.data() + pos, end - pos) : StreamWalk{StreamEnd::CountCut, 0, 0, 0};
        if (walk.end == StreamEnd::Whole) {
            const uint32_t count = walk.chars;
            units.resize(count);
            IntlStatus st = tuIntlDecompressUnicode(buffer.data() + pos, units.data(), count);
            if (st != INTL_OK) {
                Error("%s: byte %llu: the decompressor failed: %s", where.c_str(),
                      static_cast<unsigned long long>(base + pos), StatusText(st).c_str());
                status = EXIT_USAGE;
                break;
            }
            size_t lone = LoneSurrogate(units.data(), count, true);
            if (lone < count) {
                fail(base + pos, "malformed UTF-16 in the stream, a lone surrogate " + CharName(units[lone]) +
                                     " at character " + std::to_string(chars + lone));
                break;
            }
            if (!WriteText(out, units.data(), count, s.cp)) {
                status = EXIT_USAGE;
                break;
            }
            Add(digest, units.data(), count);
            pos += static_cast<size_t>(walk.used);
            chars += count;
            continue;
        }
        if (!IsCut(walk.end) || eof) {  // broken, or cut off by the end of the input
            fail(base + pos + walk.at, std::string(s.raw ? "not a compressed stream: " : "damaged: ") +
                                           BreakReason(walk.end));
            break;
        }
        // A stream not yet read whole: more input after what is left.
        if (n > pos)
            std::memmove(buffer.data(), buffer.data() + pos, n - pos);
        n -= pos;
        base += pos;
        pos = 0;
        if (!ReadBlock(in, where, buffer, n, eof))
            status = EXIT_USAGE;
    }
    CloseInput(in);
    if (status == EXIT_EXACT && !s.raw) {
        const uint8_t *t = buffer.data() + pos;
        uint64_t length = 0;
        for (int i = 0; i < 8; ++i)
            length |= static_cast<uint64_t>(t[i]) << (8 * i);
        uint32_t crc = ReadU32(t + 8);
        char text[96];
        if (length != digest.units) {
            std::snprintf(text, sizeof text, "damaged: the trailer says %llu characters, the streams hold %llu",
                          static_cast<unsigned long long>(length), static_cast<unsigned long long>(digest.units));
            fail(base + pos, text);
        } else if (crc != digest.crc) {
            std::snprintf(text, sizeof text, "damaged: CRC-32 0x%08X, the trailer says 0x%08X", digest.crc, crc);
            fail(base + pos + 8, text);
        }
    }
    if (status != EXIT_USAGE && s.stats)
        Stats(name, chars, base + n);
    return status;
}

} // namespace

int CompressMain(int argc, char **argv, int first, bool decompress)
{
    Settings s;
    s.decompress = decompress;
    std::vector<std::string> files;
    if (!ParseSettings(argc, argv, first, s, files))
        return EXIT_USAGE;
    if (!s.decompress && !s.force && (s.outName.empty() || s.outName == "-") && isatty(STDOUT_FILENO)) {
        Error("compressed data not written to a terminal; use -f to force it, or -o FILE");
        return EXIT_USAGE;
    }
    FILE *out = OpenOutput(s.outName, files);
    if (!out)
        return EXIT_USAGE;
    int status = EXIT_EXACT;
    bool stopped = false;
    // The inputs' texts, one after another, make the one text of the file.
    Digest digest;
    if (!s.decompress && !s.raw) {
        auto header = PackedHeader();
        if (!WriteOutput(out, header.data(), header.size()))
            status = EXIT_USAGE;
    }
    for (const auto &file : files) {
        if (status == EXIT_USAGE)
            break;
        status = std::max(status, s.decompress ? DecompressFile(s, file, out, stopped)
                                               : CompressFile(s, file, out, digest, stopped));
        if (stopped || status == EXIT_USAGE)
            break;
    }
    if (!s.decompress && !s.raw && status == EXIT_EXACT) {
        auto trailer = PackedTrailer(digest.units, digest.crc);
        if (!WriteOutput(out, trailer.data(), trailer.size()))
            status = EXIT_USAGE;
    }
    // A stop leaves an output file as it was; so does a loss onto an input.
    if (stopped || status == EXIT_USAGE || (status == EXIT_LOSSY && OutputIsInput())) {
        if (OutputIsInput() && OutputIsReplaced())
            Error("%s: left as it was", s.outName.c_str());
        AbandonOutput();
        return status;
    }
    return FinishOutput(out, s.outName) ? status : EXIT_USAGE;
}

} // namespace cli
