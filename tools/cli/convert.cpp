// tintl convert: text from one code page into another, streamed in blocks
// of bounded size through UTF-16, the library's pivot.
//
// Every block is decoded into UTF-16 (by the library, or by the tool for
// UTF-8 and UTF-16), then encoded into the target.  A block ends on a
// character boundary: an incomplete character at its end (a Shift-JIS lead
// byte, half a UTF-16 unit, a high surrogate, the start of a UTF-8
// sequence) is carried into the next block.
//
// The library reports no replacements, so the tool judges each UTF-16
// unit once per run: it encodes the unit alone and decodes the result
// back; a unit that does not come back (a "?" or a fallback stand-in) is
// one the target lacks.  The verdicts are kept in a 64 Ki-entry table with
// the library's output for each unit, so a block costs one array read per
// character.
#include "cli.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace cli {

namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr int kMessageLimit = 10;  // messages per file about replaced characters

enum class Form { Utf8, Utf16le, Utf16be, Sjis, Single };

Form FormOf(uint32_t cp)
{
    switch (cp) {
    case CP_UTF8: return Form::Utf8;
    case CP_UNICODE: return Form::Utf16le;
    case CP_UTF16BE: return Form::Utf16be;
    case CP_SJIS: return Form::Sjis;
    default: return Form::Single;
    }
}

// Shift-JIS as the library reads it: these bytes and the byte after them
// form one character.
bool IsSjisLead(uint8_t b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

enum : uint8_t { kUnknown = 0, kExact = 1, kLossy = 2 };

struct Converter {
    IntlHandle *h = nullptr;
    uint32_t fromCp = 0, toCp = 0;
    Form from = Form::Single, to = Form::Single;
    bool drop = false;         // -c or //IGNORE
    bool translit = false;     // //TRANSLIT: stand-ins asked for
    bool haveReverse = false;  // a table from the target back to UTF-16
    // Per UTF-16 unit: verdict, output length and first output byte in the
    // target (single-byte and Shift-JIS targets only).
    std::vector<uint8_t> verdict, outLen;
    std::vector<uint16_t> outBytes;  // the library's output: first byte, then second
    std::vector<uint16_t> units;
    std::vector<uint8_t> out;
    FILE *output = nullptr;
    // The file being converted.
    std::string name;
    uint64_t lossyCount = 0;
    bool failed = false;   // library or write failure: status 2
    bool stopped = false;  // malformed input without -c, or a read error
    uint64_t replaced = 0; // characters replaced without -c or //TRANSLIT, all files
};

// Where the k-th unit decoded from chunk came from, in bytes from its start.
size_t SourceOffset(const Converter &c, const uint8_t *chunk, size_t n, size_t k)
{
    switch (c.from) {
    case Form::Single: return k;
    case Form::Utf16le:
    case Form::Utf16be: return 2 * k;
    case Form::Sjis: {
        size_t i = 0;
        for (size_t unit = 0; unit < k && i < n; ++unit)
            i += IsSjisLead(chunk[i]) ? 2 : 1;
        return i;
    }
    case Form::Utf8: {
        size_t i = 0;
        for (size_t unit = 0; unit < k && i < n;) {
            int len = Utf8SequenceLength(chunk + i, n - i);
            if (len <= 0)
                break;
            unit += len == 4 ? 2 : 1;
            i += static_cast<size_t>(len);
        }
        return i;
    }
    }
    return 0;
}

bool Library(Converter &c, IntlStatus status)
{
    if (status == INTL_OK)
        return true;
    Error("%s", StatusText(status).c_str());
    c.failed = true;
    return false;
}

// Judges unit u: encoded alone, does it come back?
bool Judge(Converter &c, uint16_t u)
{
    uint16_t src = u;
    uint8_t a[4] = {0xAA, 0xAA, 0xAA, 0xAA}, b[4] = {0x55, 0x55, 0x55, 0x55};
    if (!Library(c, tuIntlTranslateStr(c.h, CP_UNICODE, &src, 2, static_cast<CodePageId>(c.toCp), a, 0, 0)) ||
        !Library(c, tuIntlTranslateStr(c.h, CP_UNICODE, &src, 2, static_cast<CodePageId>(c.toCp), b, 0, 0)))
        return false;
    // A byte is written when both canaries were overwritten alike.
    uint8_t len = c.to == Form::Sjis && a[1] == b[1] ? 2 : 1;
    bool exact;
    if (c.haveReverse) {
        uint16_t back[4] = {0, 0, 0, 0};
        if (!Library(c, tuIntlTranslateStr(c.h, static_cast<CodePageId>(c.toCp), a, len, CP_UNICODE, back, 0, 0)))
            return false;
        exact = back[0] == u;
    } else {
        exact = !(len == 1 && a[0] == '?' && u != '?');
    }
    c.verdict[u] = exact ? kExact : kLossy;
    c.outLen[u] = len;
    c.outBytes[u] = static_cast<uint16_t>(a[0] | (len == 2 ? a[1] << 8 : 0));
    return true;
}

bool Write(Converter &c, const void *data, size_t size)
{
    if (size && std::fwrite(data, 1, size, c.output) != size) {
        Error("%s: %s", OutputLabel().c_str(), std::strerror(errno));
        c.failed = true;
        return false;
    }
    return true;
}

void ReportLossy(Converter &c, uint64_t offset, uint32_t ch, uint8_t written)
{
    ++c.lossyCount;
    if (c.lossyCount > kMessageLimit)
        return;
    std::string how;
    if (c.drop)
        how = "dropped";
    else if (written >= 0x20 && written < 0x7F)
        how = std::string("replaced by \"") + static_cast<char>(written) + "\"";
    else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", written);
        how = std::string("replaced by byte ") + hex;
    }
    Error("%s: byte %llu: %s is not in %s, %s", DisplayName(c.name).c_str(), static_cast<unsigned long long>(offset),
          CharName(ch).c_str(), CodePageLabel(c.toCp).c_str(), how.c_str());
}

// Writes the library's output of in[0..m) from the tables while the units
// are judged exact; returns how many were written and advances *out.  A
// function of its own, so that the loop keeps its pointers in registers.
[[gnu::noinline]] size_t WriteExact(const uint16_t *in, size_t m, const uint8_t *verdict, const uint8_t *outLen,
                                    const uint16_t *outBytes, uint8_t **out)
{
    uint8_t *p = *out;
    size_t k = 0;
    for (; k < m; ++k) {
        uint16_t u = in[k];
        if (verdict[u] != kExact)
            break;
        uint16_t bytes = outBytes[u];
        p[0] = static_cast<uint8_t>(bytes);
        p[1] = static_cast<uint8_t>(bytes >> 8);
        p += outLen[u];
    }
    *out = p;
    return k;
}

// Encodes c.units (decoded from chunk, which starts at byte base of the
// file) into the target and writes them.
bool Encode(Converter &c, const uint8_t *chunk, size_t chunkLen, uint64_t base)
{
    const std::vector<uint16_t> &units = c.units;
    size_t m = units.size();
    if (m == 0)
        return true;
    auto report = [&](size_t k, uint8_t written) {
        if (c.lossyCount >= kMessageLimit) {  // counted, not located
            ++c.lossyCount;
            return;
        }
        uint32_t ch = units[k];
        if (IsHighSurrogate(units[k]) && k + 1 < m && IsLowSurrogate(units[k + 1]))
            ch = 0x10000 + ((ch - 0xD800) << 10) + (units[k + 1] - 0xDC00u);
        ReportLossy(c, base + SourceOffset(c, chunk, chunkLen, k), ch, written);
    };
    switch (c.to) {
    case Form::Utf16le:
        return Write(c, units.data(), 2 * m);
    case Form::Utf16be: {
        c.out.resize(2 * m);
        for (size_t k = 0; k < m; ++k) {
            c.out[2 * k] = static_cast<uint8_t>(units[k] >> 8);
            c.out[2 * k + 1] = static_cast<uint8_t>(units[k]);
        }
        return Write(c, c.out.data(), 2 * m);
    }
    case Form::Utf8: {
        c.out.resize(3 * m);
        uint8_t *p = c.out.data();
        for (size_t k = 0; k < m;) {
            k += EncodeUtf8Run(units.data() + k, m - k, &p);  // up to a surrogate
            if (k == m)
                break;
            uint16_t u = units[k];
            bool lone = (IsHighSurrogate(u) && !(k + 1 < m && IsLowSurrogate(units[k + 1]))) || IsLowSurrogate(u);
            if (lone) {
                report(k, '?');
                if (!c.drop)
                    *p++ = '?';
                ++k;
                continue;
            }
            size_t used;
            p += PutUtf8(p, &units[k], m - k, &used);
            k += used;
        }
        return Write(c, c.out.data(), static_cast<size_t>(p - c.out.data()));
    }
    case Form::Sjis:
    case Form::Single: break;
    }
    // Single-byte and Shift-JIS targets.  Each unit's output is the
    // library's own, kept when the unit was judged: into these code pages
    // every character is translated by itself, whatever stands around it.
    // Runs of exact units are copied from the table; each lost one is
    // reported, then dropped (-c) or replaced; a lost pair is one
    // character, with one message and one stand-in.
    c.out.resize(2 * m + 1);
    uint8_t *p = c.out.data();
    for (size_t k = 0; k < m;) {
        k += WriteExact(units.data() + k, m - k, c.verdict.data(), c.outLen.data(), c.outBytes.data(), &p);
        if (k == m)
            break;
        uint16_t u = units[k];
        if (c.verdict[u] == kUnknown) {
            if (!Judge(c, u))
                return false;
            continue;
        }
        bool secondOfPair = IsLowSurrogate(u) && k > 0 && IsHighSurrogate(units[k - 1]) &&
                            c.verdict[units[k - 1]] == kLossy;
        if (!secondOfPair) {
            report(k, static_cast<uint8_t>(c.outBytes[u]));
            if (!c.drop) {
                uint16_t bytes = c.outBytes[u];
                p[0] = static_cast<uint8_t>(bytes);
                p[1] = static_cast<uint8_t>(bytes >> 8);
                p += c.outLen[u];
            }
        }
        ++k;
    }
    return Write(c, c.out.data(), static_cast<size_t>(p - c.out.data()));
}

enum class Problem { None, Malformed, Incomplete };

struct Decoded {
    size_t consumed = 0;  // bytes decoded into c.units
    Problem problem = Problem::None;
    size_t badLen = 0;  // bytes of the malformed sequence at consumed
};

// Decodes as much of in[0..n) as forms whole characters into c.units; at
// the end of the input an incomplete character is a problem, otherwise it
// is left for the next block.
bool Decode(Converter &c, const uint8_t *in, size_t n, bool eof, Decoded &d)
{
    c.units.clear();
    d = {};
    switch (c.from) {
    case Form::Single:
        c.units.resize(n);
        if (!Library(c, tuIntlTranslateStr(c.h, static_cast<CodePageId>(c.fromCp), in, static_cast<uint32_t>(n),
                                           CP_UNICODE, c.units.data(), 0, 0)))
            return false;
        d.consumed = n;
        return true;
    case Form::Utf16le:
    case Form::Utf16be: {
        size_t whole = n & ~static_cast<size_t>(1);
        bool be = c.from == Form::Utf16be;
        auto unitAt = [&](size_t i) {
            return static_cast<uint16_t>(be ? in[i] << 8 | in[i + 1] : in[i] | in[i + 1] << 8);
        };
        if (!eof && whole >= 2 && IsHighSurrogate(unitAt(whole - 2)))
            whole -= 2;  // its low surrogate may open the next block
        c.units.resize(whole / 2);
        for (size_t k = 0; k < whole / 2; ++k)
            c.units[k] = unitAt(2 * k);
        d.consumed = whole;
        if (eof && whole < n) {
            d.problem = Problem::Incomplete;
            d.badLen = n - whole;
        }
        return true;
    }
    case Form::Sjis: {
        size_t i = 0, count = 0;
        while (i < n) {
            size_t len = IsSjisLead(in[i]) ? 2 : 1;
            if (i + len > n)
                break;
            i += len;
            ++count;
        }
        c.units.resize(count);
        if (!Library(c, tuIntlTranslateStr(c.h, CP_SJIS, in, static_cast<uint32_t>(i), CP_UNICODE, c.units.data(),
                                           0, 0)))
            return false;
        d.consumed = i;
        if (eof && i < n) {
            d.problem = Problem::Incomplete;
            d.badLen = n - i;
        }
        return true;
    }
    case Form::Utf8: {
        c.units.resize(n);
        size_t produced = 0;
        Utf8Stop stop = DecodeUtf8Run(in, n, c.units.data(), &d.consumed, &produced);
        c.units.resize(produced);
        if (stop == Utf8Stop::Malformed) {
            d.problem = Problem::Malformed;
            d.badLen = 1;
        } else if (stop == Utf8Stop::Incomplete && eof) {
            d.problem = Problem::Incomplete;
            d.badLen = n - d.consumed;
        }
        return true;
    }
    }
    return true;
}

struct Progress {
    bool on = false;
    uint64_t total = 0;
    int shown = -1;
};

void ShowProgress(Progress &progress, uint64_t done)
{
    if (!progress.on)
        return;
    int percent = progress.total ? static_cast<int>(done * 100 / progress.total) : 100;
    if (percent == progress.shown)
        return;
    progress.shown = percent;
    char bar[41];
    int filled = percent * 40 / 100;
    for (int i = 0; i < 40; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[40] = 0;
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
}

void EndProgress(Progress &progress)
{
    if (progress.on && progress.shown >= 0)
        std::fputs("\r\033[K", stderr);
}

// Converts one input; returns its exit status.
int ConvertFile(Converter &c, const std::string &name)
{
    c.name = name;
    c.lossyCount = 0;
    FILE *in = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    if (!in) {
        Error("%s: %s", name.c_str(), std::strerror(errno));
        return EXIT_USAGE;
    }
    Progress progress;
    if (isatty(fileno(stderr))) {
        std::error_code ec;
        uint64_t size = name == "-" ? 0 : std::filesystem::file_size(name, ec);
        progress.on = !ec && size > (8u << 20);
        progress.total = size;
    }
    std::vector<uint8_t> buffer(kBlock + 8);
    size_t carry = 0;
    uint64_t base = 0;  // file offset of buffer[0]
    int status = EXIT_EXACT;
    bool eof = false;
    while (!eof && !c.failed) {
        size_t got = std::fread(buffer.data() + carry, 1, kBlock, in);
        if (got < kBlock) {
            if (std::ferror(in)) {
                Error("%s: %s", DisplayName(name).c_str(), std::strerror(errno));
                status = EXIT_USAGE;
                c.stopped = true;
                break;
            }
            eof = true;
        }
        size_t n = carry + got;
        size_t pos = 0;
        bool stop = false;
        while (!c.failed) {
            Decoded d;
            if (!Decode(c, buffer.data() + pos, n - pos, eof, d) ||
                !Encode(c, buffer.data() + pos, d.consumed, base + pos))
                break;
            pos += d.consumed;
            if (d.problem == Problem::None)
                break;
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", buffer[pos]);
            const char *what = d.problem == Problem::Incomplete ? "incomplete character at end of input"
                               : "malformed UTF-8";
            Error("%s: byte %llu: %s (byte %s), %s", DisplayName(name).c_str(),
                  static_cast<unsigned long long>(base + pos), what, hex,
                  c.drop ? "dropped" : "conversion stopped");
            status = EXIT_LOSSY;
            if (!c.drop) {
                stop = true;
                c.stopped = true;
                break;
            }
            pos += d.badLen;
            if (pos >= n)
                break;
        }
        if (stop)
            break;
        carry = n - pos;
        std::memmove(buffer.data(), buffer.data() + pos, carry);
        base += pos;
        ShowProgress(progress, base);
    }
    EndProgress(progress);
    if (in != stdin)
        std::fclose(in);
    if (c.lossyCount > kMessageLimit)
        Error("%s: %llu more characters not in %s %s", DisplayName(name).c_str(),
              static_cast<unsigned long long>(c.lossyCount - kMessageLimit), CodePageLabel(c.toCp).c_str(),
              c.drop ? "dropped" : "replaced");
    if (c.failed)
        return EXIT_USAGE;
    if (c.lossyCount)
        status = std::max(status, EXIT_LOSSY);
    if (!c.drop && !c.translit)
        c.replaced += c.lossyCount;
    return status;
}

const OptionDef kConvertOptions[] = {
    {'f', "from-code", true}, {'t', "to-code", true}, {'c', nullptr, false},    {'o', "output", true},
    {'l', "list", false},     {0, "tables", true},    {0, "from", true},        {0, "to", true},
};

// Is a table file conversion possible from cp (toUnicode) or into it?
bool CheckSide(const Directory *dir, uint32_t cp, bool toUnicode)
{
    if (IsToolEncoding(cp) || !dir)
        return true;
    if (HasConv(*dir, toUnicode ? cp : CP_UNICODE, toUnicode ? CP_UNICODE : cp))
        return true;
    Error("the table file holds no conversion %s %s (see 'tintl --list')", toUnicode ? "from" : "into",
          CodePageLabel(cp).c_str());
    return false;
}

// Puts the output in place when the run is whole.  A file is replaced only
// by a complete conversion; one that is also an input only when nothing
// was lost that the user did not ask to lose.
int FinishConvert(Converter &c, const std::string &outName, int status)
{
    const char *shown = outName.c_str();
    if (c.failed) {  // reported
        AbandonOutput();
        return EXIT_USAGE;
    }
    if (OutputIsReplaced() && (c.failed || c.stopped || status == EXIT_USAGE)) {
        AbandonOutput();
        Error("%s: not written, the conversion did not finish", shown);
        return std::max(status, EXIT_LOSSY);
    }
    if (OutputIsInput() && OutputIsReplaced() && c.replaced) {
        AbandonOutput();
        Error("%s: left as it was: %llu characters would have been replaced; -c drops them, "
              "//TRANSLIT after the target accepts the stand-ins",
              shown, static_cast<unsigned long long>(c.replaced));
        return EXIT_LOSSY;
    }
    if (!FinishOutput(c.output, outName))
        return EXIT_USAGE;
    return c.failed ? EXIT_USAGE : status;
}

} // namespace

int ListCodePages(const std::string &tablesOption, const char *argv0)
{
    auto tables = LocateTables(tablesOption, argv0);
    if (!tables)
        return EXIT_USAGE;
    std::string error;
    auto dir = ReadDirectory(tables->file, error);
    if (!dir) {
        Error("%s", error.c_str());
        return EXIT_USAGE;
    }
    std::vector<uint32_t> cps = {CP_UTF8, CP_UNICODE, CP_UTF16BE};
    for (const auto &e : dir->conv)
        for (uint32_t cp : {static_cast<uint32_t>(e.fromCp), static_cast<uint32_t>(e.toCp)})
            if (cp != CP_UNICODE && cp != CP_NONE && std::find(cps.begin(), cps.end(), cp) == cps.end())
                cps.push_back(cp);
    std::sort(cps.begin() + 3, cps.end());
    std::printf("%-6s %-16s %-10s %s\n", "CP", "NAME", "DIRECTION", "ALIASES");
    for (uint32_t cp : cps) {
        bool read = IsToolEncoding(cp) || HasConv(*dir, cp, CP_UNICODE);
        bool write = IsToolEncoding(cp) || HasConv(*dir, CP_UNICODE, cp);
        const char *direction = read && write ? "from,to" : read ? "from" : write ? "to" : "-";
        std::string aliases;
        const char *description = "";
        if (const CodePageName *entry = FindCodePageName(cp)) {
            for (const char *alias : entry->aliases)
                if (alias)
                    aliases += (aliases.empty() ? "" : ", ") + std::string(alias);
            description = entry->description;
        }
        std::printf("%-6u %-16s %-10s %s%s%s\n", static_cast<unsigned>(cp), CodePageLabel(cp).c_str(), direction,
                    aliases.c_str(), *description ? (aliases.empty() ? "(" : " (") : "",
                    *description ? (std::string(description) + ")").c_str() : "");
    }
    return EXIT_EXACT;
}

int ConvertMain(int argc, char **argv, int first)
{
    std::vector<Option> options;
    std::vector<std::string> files;
    if (!ParseOptions(argc, argv, first, kConvertOptions, options, files))
        return EXIT_USAGE;
    Converter c;
    std::string fromName, toName, outName, tablesOption;
    bool list = false;
    for (const auto &o : options) {
        switch (o.def->shortName) {
        case 'f': fromName = o.value; break;
        case 't': toName = o.value; break;
        case 'c': c.drop = true; break;
        case 'o': outName = o.value; break;
        case 'l': list = true; break;
        default:
            if (Is(o, "tables"))
                tablesOption = o.value;
            else if (Is(o, "from"))
                fromName = o.value;
            else
                toName = o.value;
        }
    }
    if (list)
        return ListCodePages(tablesOption, g_argv0);
    if (fromName.empty() || toName.empty()) {
        Error("both -f CODEPAGE and -t CODEPAGE are needed; see '%s --help'", g_command);
        return EXIT_USAGE;
    }
    // iconv's suffixes: "//IGNORE" is -c; "//TRANSLIT" is what the tool
    // does anyway (the fallback table's stand-ins).
    for (;;) {
        size_t slash = toName.rfind("//");
        if (slash == std::string::npos)
            break;
        std::string suffix = toName.substr(slash + 2);
        for (char &ch : suffix)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (suffix == "IGNORE")
            c.drop = true;
        else if (suffix == "TRANSLIT")
            c.translit = true;
        else
            break;
        toName.erase(slash);
    }
    if (!CodePageOption(fromName, c.fromCp) || !CodePageOption(toName, c.toCp))
        return EXIT_USAGE;
    c.from = FormOf(c.fromCp);
    c.to = FormOf(c.toCp);
    if (files.empty())
        files.push_back("-");

    // The table file is needed unless the tool does both sides itself.
    Handle handle;
    std::optional<Directory> dir;
    if (!IsToolEncoding(c.fromCp) || !IsToolEncoding(c.toCp)) {
        auto tables = LocateTables(tablesOption, g_argv0);
        if (!tables)
            return EXIT_USAGE;
        std::string error;
        dir = ReadDirectory(tables->file, error);
        if (!dir) {
            Error("%s", error.c_str());
            return EXIT_USAGE;
        }
        if (!CheckSide(&*dir, c.fromCp, true) || !CheckSide(&*dir, c.toCp, false))
            return EXIT_USAGE;
        if (!OpenHandle(*tables, "en", handle))
            return EXIT_USAGE;
        c.h = handle.h;
        c.haveReverse = HasConv(*dir, c.toCp, CP_UNICODE);
    }
    c.verdict.assign(65536, kUnknown);
    c.outLen.assign(65536, 1);
    c.outBytes.assign(65536, 0);

    c.output = OpenOutput(outName, files);
    if (!c.output)
        return EXIT_USAGE;
    static char outBuffer[1 << 16];  // outlives stdout's last flush
    if (c.output == stdout)
        std::setvbuf(c.output, outBuffer, _IOFBF, sizeof outBuffer);

    int status = EXIT_EXACT;
    for (const auto &file : files) {
        status = std::max(status, ConvertFile(c, file));
        if (c.failed || c.stopped)
            break;
    }
    return FinishConvert(c, outName, status);
}

} // namespace cli
