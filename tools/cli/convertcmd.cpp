// tintl convert: text from one code page into another, streamed in blocks
// of bounded size through UTF-16, the library's pivot (see convert.h for
// the parts).  This file holds the options and the run: the table file,
// the output, each input block by block, and the decision whether the
// output may replace the file it names.
#include "commands.h"
#include "convert/convert.h"
#include "format/table_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace cli {

namespace {

constexpr size_t kBlock = 64 * 1024;

const OptionDef kConvertOptions[] = {
    {'f', "from-code", true}, {'t', "to-code", true},   {'c', nullptr, false},
    {'o', "output", true},    {'l', "list", false},     {'s', "silent", false},
    {0, "verbose", false},    {0, "tables", true},      {0, "from", true},
    {0, "to", true},          {0, "add-signature", false}, {0, "remove-signature", false},
    {0, "list-stand-ins", false},
};

struct Settings {
    std::string fromName, toName, outName, tablesOption;
    bool list = false;
    bool listStandIns = false;
    bool addSignature = false;
    bool writeSignature = false;  // -t utf-16: FF FE, then little-endian
};

bool ParseSettings(int argc, char **argv, int first, Converter &c, Settings &s, std::vector<std::string> &files)
{
    std::vector<Option> options;
    if (!ParseOptions(argc, argv, first, kConvertOptions, options, files))
        return false;
    for (const auto &o : options) {
        switch (o.def->shortName) {
        case 'f': s.fromName = o.value; break;
        case 't': s.toName = o.value; break;
        case 'c': c.drop = true; break;
        case 'o': s.outName = o.value; break;
        case 'l': s.list = true; break;
        case 's': c.silent = true; break;
        default:
            if (Is(o, "tables"))
                s.tablesOption = o.value;
            else if (Is(o, "from"))
                s.fromName = o.value;
            else if (Is(o, "to"))
                s.toName = o.value;
            else if (Is(o, "verbose"))
                c.verbose = true;
            else if (Is(o, "add-signature"))
                s.addSignature = true;
            else if (Is(o, "list-stand-ins"))
                s.listStandIns = true;
            else
                c.removeSignature = true;
        }
    }
    if (files.empty())
        files.push_back("-");
    return true;
}

// Takes iconv's suffixes off a code page's name: "//IGNORE" sets *ignore,
// "//TRANSLIT" *translit (nullptr where it is not taken).  False with a
// message for another one.
bool TakeSuffixes(std::string &name, bool *ignore, bool *translit)
{
    for (;;) {
        size_t slash = name.rfind("//");
        if (slash == std::string::npos)
            return true;
        std::string suffix = name.substr(slash + 2);
        for (char &ch : suffix)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (suffix == "IGNORE")
            *ignore = true;
        else if (suffix == "TRANSLIT" && translit)
            *translit = true;
        else if (!suffix.empty())
            return true;  // left for the code page's name, which it will not match
        name.erase(slash);
    }
}

// The code pages: a missing one is the locale's, as for iconv; iconv's
// suffixes: "TO//IGNORE" is -c, "TO//TRANSLIT" asks for stand-ins,
// "FROM//IGNORE" drops malformed and undefined input.
bool ResolveCodePages(Converter &c, Settings &s)
{
    for (std::string *name : {&s.fromName, &s.toName})
        if (name->empty()) {
            *name = LocaleCharset();
            if (name->empty()) {
                Error("no -f or -t, and the locale names no character set; see '%s --help'", g_command);
                return false;
            }
        }
    TakeSuffixes(s.toName, &c.drop, &c.translit);
    TakeSuffixes(s.fromName, &c.dropInput, nullptr);
    if (!TextCodePageOption(s.fromName, c.fromCp) || !TextCodePageOption(s.toName, c.toCp))
        return false;
    c.from = c.fileFrom = FormOf(c.fromCp);
    c.to = FormOf(c.toCp);
    c.readSignature = IsSignatureName(s.fromName, true);
    s.writeSignature = IsSignatureName(s.toName, false) || s.addSignature;
    if (s.addSignature && SignatureOf(c.to).empty()) {
        Error("--add-signature: %s has no signature (only utf-8, utf-16le and utf-16be have one)",
              CodePageLabel(c.toCp).c_str());
        return false;
    }
    return true;
}

// Is a table file conversion possible from cp (toUnicode) or into it?
bool CheckSide(const Directory &dir, uint32_t cp, bool toUnicode)
{
    if (IsToolEncoding(cp))
        return true;
    if (HasConv(dir, toUnicode ? cp : CP_UNICODE, toUnicode ? CP_UNICODE : cp))
        return true;
    Error("the table file holds no conversion %s %s (see 'tintl --list')", toUnicode ? "from" : "into",
          CodePageLabel(cp).c_str());
    return false;
}

// The table file, needed unless the tool does both sides itself.
bool OpenTables(Converter &c, const Settings &s, Handle &handle)
{
    if (!NewTables(c))
        return false;
    if (IsToolEncoding(c.fromCp) && IsToolEncoding(c.toCp))
        return true;
    auto tables = LocateTables(s.tablesOption, g_argv0);
    if (!tables)
        return false;
    std::string error;
    auto dir = ReadDirectory(tables->file, error);
    if (!dir) {
        Error("%s", error.c_str());
        return false;
    }
    if (!CheckSide(*dir, c.fromCp, true) || !CheckSide(*dir, c.toCp, false) || !OpenHandle(*tables, "en", handle))
        return false;
    c.h = handle.h;
    c.haveReverse = HasConv(*dir, c.toCp, CP_UNICODE);
    return true;
}

std::string Bytes(const uint8_t *p, size_t n)
{
    std::string text = n == 1 ? "byte" : "bytes";
    for (size_t i = 0; i < n; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02X", p[i]);
        text += hex;
    }
    return text;
}

// Reports the problem at buffer[pos] (of n bytes, at file offset base +
// pos); true when the conversion goes on past it (-c).
bool OnProblem(Converter &c, const Decoded &d, const uint8_t *buffer, size_t pos, size_t n, uint64_t base)
{
    bool drop = c.drop || c.dropInput;
    if (drop && !Report(c, Kind::Malformed))
        return true;
    size_t shown = d.badLen;
    if (d.problem == Problem::Incomplete)
        shown = 1;
    else if (c.fileFrom == Form::Sjis && IsSjisLeadByte(buffer[pos]) && pos + 1 < n)
        shown = 2;  // the lead byte and the byte that cannot follow it
    const char *what = d.problem == Problem::Incomplete ? "incomplete character at end of input" : d.what.c_str();
    Error("%s: byte %llu: %s (%s), %s", DisplayName(c.name).c_str(), static_cast<unsigned long long>(base + pos),
          what, Bytes(buffer + pos, std::min(shown, n - pos)).c_str(), drop ? "dropped" : "conversion stopped");
    return drop;
}

// Converts one input; returns its exit status.
int ConvertFile(Converter &c, const std::string &name)
{
    c.name = name;
    std::fill(std::begin(c.counts), std::end(c.counts), 0);
    c.fileFrom = c.from;
    FILE *in = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    if (!in) {
        Error("%s: %s", name.c_str(), std::strerror(errno));
        return EXIT_USAGE;
    }
    if (c.verbose)
        std::fprintf(stderr, "%s:\n", DisplayName(name).c_str());
    Progress progress = StartProgress(name);
    Buffer<uint8_t> buffer(kBlock + 8);
    size_t carry = 0;
    uint64_t base = 0;  // file offset of buffer[0]
    int status = EXIT_EXACT;
    bool eof = false, start = true;
    while (!eof && !c.failed && !c.stopped) {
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
        if (start) {  // a whole block, or the whole file
            pos = SignatureLength(c, buffer.data(), n, c.fileFrom);
            start = false;
        }
        while (!c.failed) {
            Decoded d;
            if (!Decode(c, buffer.data() + pos, n - pos, eof, d) ||
                !Encode(c, buffer.data() + pos, d.consumed, base + pos))
                break;
            pos += d.consumed;
            if (d.problem == Problem::None)
                break;
            status = EXIT_LOSSY;
            if (!OnProblem(c, d, buffer.data(), pos, n, base)) {
                c.stopped = true;
                break;
            }
            pos += d.badLen;
            if (pos >= n)
                break;
        }
        carry = n - pos;
        std::memmove(buffer.data(), buffer.data() + pos, carry);
        base += pos;
        ShowProgress(progress, base);
    }
    EndProgress(progress);
    if (in != stdin)
        std::fclose(in);
    ReportRest(c);
    if (c.failed)
        return EXIT_USAGE;
    uint64_t lossy = c.counts[static_cast<int>(Kind::Lossy)];
    if (lossy)
        status = std::max(status, EXIT_LOSSY);
    if (!c.drop && !c.translit)
        c.replaced += lossy;
    return status;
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
    if (OutputIsReplaced() && (c.stopped || status == EXIT_USAGE)) {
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
    return status;
}

} // namespace

int ConvertMain(int argc, char **argv, int first)
{
    Converter c;
    Settings s;
    std::vector<std::string> files;
    if (!ParseSettings(argc, argv, first, c, s, files))
        return EXIT_USAGE;
    if (s.list)
        return ListCodePages(s.tablesOption, g_argv0);
    if (s.listStandIns) {
        ListStandIns(stdout);
        return EXIT_EXACT;
    }
    Handle handle;
    if (!ResolveCodePages(c, s) || !OpenTables(c, s, handle))
        return EXIT_USAGE;

    c.output = OpenOutput(s.outName, files);
    if (!c.output)
        return EXIT_USAGE;
    static char outBuffer[1 << 16];  // outlives stdout's last flush
    if (c.output == stdout)
        std::setvbuf(c.output, outBuffer, _IOFBF, sizeof outBuffer);
    if (s.writeSignature)
        c.signature = SignatureOf(c.to);  // as iconv, none for an empty text
    int status = EXIT_EXACT;
    for (const auto &file : files) {
        status = std::max(status, ConvertFile(c, file));
        if (c.failed || c.stopped)
            break;
    }
    return FinishConvert(c, s.outName, status);
}

} // namespace cli
