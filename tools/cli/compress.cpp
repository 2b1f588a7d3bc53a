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
// Decompress turns the streams into text in tools/compress (packed.h):
// the command reads, writes and reports.
#include "commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "compress/packed.h"
#include "format/packed_file.h"

namespace cli {

namespace {

const OptionDef kCompressOptions[] = {
    {0, "from-code", true}, {0, "to-code", true}, {'o', "output", true}, {0, "stats", false},
    {'f', "force", false},  {'c', "stdout", false}, {'k', "keep", false}, {'d', "decompress", false},
    {0, "raw", false},
};

constexpr size_t kStreamChars = 1 << 20;  // characters a stream of compress holds at most
constexpr size_t kRead = 1 << 20;         // bytes read at a time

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

packed::Form FormOf(uint32_t cp)
{
    return cp == CP_UTF8 ? packed::Form::Utf8 : cp == CP_UTF16BE ? packed::Form::Utf16be : packed::Form::Utf16le;
}

void Stats(const std::string &name, uint64_t chars, uint64_t bytes)
{
    std::fprintf(stderr, "%s: %llu characters, %llu bytes compressed, %.3f bytes per character (UTF-16: 2)\n",
                 DisplayName(name).c_str(), static_cast<unsigned long long>(chars),
                 static_cast<unsigned long long>(bytes), chars ? static_cast<double>(bytes) / chars : 0.0);
}

// Packs units[0..n) as one stream into packed (kept from stream to
// stream) and writes it; false after a message.
bool WriteStream(FILE *out, const uint16_t *units, size_t n, std::vector<uint8_t> &stream, const std::string &where,
                 uint64_t &written)
{
    // Never more than 3 bytes a character (a one-character raw run between
    // high-byte runs), plus the leading count.
    if (stream.size() < 3 * n + 16)
        stream.resize(3 * n + 16);
    uint32_t size = static_cast<uint32_t>(3 * n + 16);
    IntlStatus s = tuIntlCompressUnicode(units, static_cast<uint32_t>(2 * n), stream.data(), &size);
    if (s != INTL_OK || size > 3 * n + 16 || tuIntlGetCompUnicodeNoOfBytes(stream.data()) != 2 * n) {
        Error("%s: the compressor failed: %s", where.c_str(),
              s != INTL_OK ? StatusText(s).c_str() : "the stream does not hold the whole text");
        return false;
    }
    // The library writes nothing for an empty text; the stream of the
    // empty text is the one byte 00 (its leading count), which a reader can
    // decode.
    if (n == 0) {
        stream[0] = 0;
        size = 1;
    }
    if (!WriteOutput(out, stream.data(), size))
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

// Reads up to kRead bytes after the n carried in buffer (whose size only
// grows, so that nothing is filled twice); false after a message.
bool ReadBlock(FILE *in, const std::string &where, std::vector<uint8_t> &buffer, size_t &n, bool &eof)
{
    if (buffer.size() < n + kRead)
        buffer.resize(n + kRead);
    size_t got = std::fread(buffer.data() + n, 1, kRead, in);
    n += got;
    if (got < kRead) {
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
int CompressFile(const Settings &s, const std::string &name, FILE *out, packed::Digest &digest, bool &stopped)
{
    std::string where = DisplayName(name);
    FILE *in = OpenInput(name);
    if (!in)
        return EXIT_USAGE;
    std::vector<uint8_t> buffer, stream;  // read; one stream packed
    std::vector<uint16_t> units;  // units[0..count): decoded, not yet packed; its size only grows
    size_t n = 0, count = 0;
    uint64_t base = 0, chars = 0, written = 0, streams = 0;
    bool eof = false;
    int status = EXIT_EXACT;
    while (!eof && status == EXIT_EXACT) {
        if (!ReadBlock(in, where, buffer, n, eof)) {
            status = EXIT_USAGE;
            break;
        }
        if (units.size() < count + n)
            units.resize(count + n);
        size_t used = 0;
        if (s.cp == CP_UTF8) {
            size_t produced = 0;
            Utf8Stop stop = DecodeUtf8Run(buffer.data(), n, units.data() + count, &used, &produced);
            count += produced;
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
            uint16_t *to = units.data() + count;
            std::memcpy(to, buffer.data(), used);
            if (s.cp == CP_UTF16BE)
                for (size_t k = 0; k < used / 2; ++k)
                    to[k] = static_cast<uint16_t>(to[k] << 8 | to[k] >> 8);
            // A surrogate not in a pair is no character, as in every command;
            // a high one that ended the last read is checked with its pair.
            const size_t fresh = count;  // units[fresh] is the byte base
            const size_t from = count > 0 && IsHighSurrogate(units[count - 1]) ? count - 1 : count;
            count += used / 2;
            const size_t lone = from + packed::LoneSurrogate(units.data() + from, count - from, eof);
            if (lone < count) {
                const uint64_t at = base + 2 * lone - 2 * fresh;
                const uint16_t u = units[lone];
                const uint16_t shown = s.cp == CP_UTF16BE ? static_cast<uint16_t>(u << 8 | u >> 8) : u;
                Error("%s: byte %llu: malformed UTF-16, a %s surrogate without its %s one (bytes 0x%02X 0x%02X)",
                      where.c_str(), static_cast<unsigned long long>(at), IsHighSurrogate(u) ? "high" : "low",
                      IsHighSurrogate(u) ? "low" : "high", shown & 0xFF, shown >> 8);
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
        while (count - at >= kStreamChars + 1 || (eof && (at < count || streams == 0))) {
            size_t take = std::min(count - at, kStreamChars);
            if (take < count - at && IsHighSurrogate(units[at + take - 1]))
                --take;
            if (!WriteStream(out, units.data() + at, take, stream, where, written)) {
                status = EXIT_USAGE;
                break;
            }
            packed::Add(digest, units.data() + at, take);
            at += take;
            chars += take;
            ++streams;
        }
        if (at > 0) {
            std::memmove(units.data(), units.data() + at, 2 * (count - at));
            count -= at;
        }
    }
    CloseInput(in);
    if (status == EXIT_EXACT && s.stats)
        Stats(name, chars, written);
    return status;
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
    packed::Unpack u;
    u.raw = s.raw;
    u.form = FormOf(s.cp);
    int status = EXIT_EXACT;
    for (bool eof = false; status == EXIT_EXACT;) {
        size_t room = 0;
        uint8_t *at = packed::Room(u, &room);
        const size_t got = std::fread(at, 1, room, in);
        packed::Received(u, got);
        if (got < room) {
            if (std::ferror(in)) {
                Error("%s: %s", where.c_str(), std::strerror(errno));
                status = EXIT_USAGE;
                break;
            }
            eof = true;
        }
        const packed::Step step = packed::Decode(u, eof);
        // The text of the streams before a failure goes out too.
        if (u.textSize && !WriteOutput(out, packed::Text(u), u.textSize))
            status = EXIT_USAGE;
        u.textSize = 0;
        if (status != EXIT_EXACT || step == packed::Step::Done)
            break;
        if (step == packed::Step::Failed) {
            const packed::Failure &f = u.failure;
            if (f.hasOffset)
                Error("%s: byte %llu: %s", where.c_str(), static_cast<unsigned long long>(f.at), f.what.c_str());
            else
                Error("%s: %s", where.c_str(), f.what.c_str());
            status = f.input ? EXIT_LOSSY : EXIT_USAGE;
            stopped = f.input;
        }
    }
    CloseInput(in);
    if (status != EXIT_USAGE && s.stats)
        Stats(name, u.chars, packed::BytesRead(u));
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
    packed::Digest digest;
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
