// tintl compare, split, highest and unaccent: the text services over
// arguments or standard input.
#include "commands.h"

#include <cerrno>
#include <cstring>

namespace cli {

namespace {

// Each command takes the options that mean something to it, and no others.
const OptionDef kCompareOptions[] = {
    {'l', "language", true},  {'V', "variant", true},      {'f', "from-code", true},
    {'o', "output", true},    {0, "tables", true},         {0, "fold-case", false},
    {0, "ignore-left-tail", false}, {0, "ignore-right-tail", false},
};
const OptionDef kSplitOptions[] = {
    {'l', "language", true}, {'f', "from-code", true}, {'o', "output", true}, {0, "tables", true},
};
const OptionDef kHighestOptions[] = {
    {'l', "language", true}, {'V', "variant", true}, {'o', "output", true}, {0, "tables", true},
};
const OptionDef kNormalizeOptions[] = {
    {'f', "from-code", true}, {'o', "output", true}, {0, "tables", true},
};

struct Common {
    uint16_t flags = 0;
    bool variantGiven = false;  // -V: that variant, not the multi-level order
    std::string language;
    uint32_t cp = CP_UTF8;
    std::string outName, tablesOption;
    std::vector<std::string> operands;
    Handle handle;
    FILE *out = stdout;
};

// Parses the shared options and opens the handle; false after a message.
bool Setup(int argc, char **argv, int first, std::span<const OptionDef> defs, Common &c)
{
    std::vector<Option> options;
    if (!ParseOptions(argc, argv, first, defs, options, c.operands))
        return false;
    c.language = DefaultLanguage();
    for (const auto &o : options) {
        bool ok;
        if (CompareOption(o, c.flags, c.language, ok)) {
            if (!ok)
                return false;
            c.variantGiven = c.variantGiven || Is(o, "variant");
        } else if (Is(o, "from-code")) {
            if (!TextCodePageOption(o.value, c.cp))
                return false;
        } else if (Is(o, "output"))
            c.outName = o.value;
        else
            c.tablesOption = o.value;
    }
    auto tables = LocateTables(c.tablesOption, g_argv0);
    return tables && OpenHandle(*tables, c.language, c.handle);
}

// Opens -o (or stdout); inputs are the files read.
bool OpenOut(Common &c, const std::vector<std::string> &inputs)
{
    c.out = OpenOutput(c.outName, inputs);
    return c.out != nullptr;
}

// Turns a library status into a message and a true result, so callers can write the call inside an
// if. The message names c.cp, which must therefore be the page in use.
bool Failed(const Common &c, IntlStatus status)
{
    if (status == INTL_OK)
        return false;
    Error("language '%s', %s: %s", c.language.c_str(), CodePageLabel(c.cp).c_str(), StatusText(status).c_str());
    return true;
}

// The input encoding's line feed, tab and carriage return; false after a
// message when the table file has no table for the code page.
bool ReadSeparators(Common &c, std::string &newline, std::string &tab, std::string &cr)
{
    TextBytes text;
    if (Failed(c, ReadTextBytes(c.handle.h, c.cp, text)))
        return false;
    // Each separator is two bytes long in UTF-16 and one byte otherwise; InputLines relies on
    // these lengths to step over them.
    newline = Encoded(text, '\n');
    tab = Encoded(text, '\t');
    cr = Encoded(text, '\r');
    return true;
}

// Lines of standard input, without their line feed (and a carriage return
// before it), split where the input's encoding has its line feed: a
// two-byte unit in UTF-16, the page's own byte in a single-byte code page.
// False after a message.
bool InputLines(Common &c, std::vector<std::string> &lines, std::string *tab = nullptr)
{
    std::string data, newline, ownTab, cr;
    // The separators come first, so a missing table is reported before any input is read. A caller
    // that also splits on tabs passes tab to receive that separator.
    if (!ReadSeparators(c, newline, tab ? *tab : ownTab, cr) || !ReadWhole("-", data))
        return false;
    // With "a\r\nb\n" the first line ends at 2 and loses its carriage return, the second runs from
    // 3 to 4, and at becomes 5, the end. A final line feed thus adds no empty line, while an empty
    // line in the middle is kept.
    for (size_t at = 0; at < data.size();) {
        // FindEncoded returns npos when no line feed is left; the minimum turns that into the end
        // of the data, so an unterminated last line still counts.
        size_t end = std::min(FindEncoded(data, at, newline), data.size());
        size_t length = end - at;
        // The length test keeps the subtraction from wrapping on a line shorter than a carriage
        // return.
        if (length >= cr.size() && data.compare(at + length - cr.size(), cr.size(), cr) == 0)
            length -= cr.size();
        lines.push_back(data.substr(at, length));
        // In UTF-16 both end and the separator length are even, so the next search starts on a
        // unit boundary. After an unterminated line this goes past the end and stops the loop.
        at = end + newline.size();
    }
    return true;
}

} // namespace

int CompareMain(int argc, char **argv, int first)
{
    Common c;
    if (!Setup(argc, argv, first, kCompareOptions, c))
        return EXIT_USAGE;
    if (!OpenOut(c, c.operands.empty() ? std::vector<std::string>{"-"} : std::vector<std::string>{}))
        return EXIT_USAGE;
    std::vector<std::pair<std::string, std::string>> pairs;
    if (c.operands.size() == 2)
        pairs.emplace_back(c.operands[0], c.operands[1]);
    else if (c.operands.empty()) {
        std::vector<std::string> lines;
        std::string tab;
        if (!InputLines(c, lines, &tab))
            return EXIT_USAGE;
        for (const auto &line : lines) {
            size_t at = FindEncoded(line, 0, tab);
            if (at == std::string::npos) {
                Error("input line without a tab between the two texts: '%s'", line.c_str());
                return EXIT_USAGE;
            }
            pairs.emplace_back(line.substr(0, at), line.substr(at + tab.size()));
        }
    } else {
        Error("give two texts, or none to read TEXT<TAB>TEXT lines; see '%s --help'", g_command);
        return EXIT_USAGE;
    }
    for (const auto &[left, right] : pairs) {
        Text a, b;
        if (!ToLibraryText(left, c.cp, "first text", a) || !ToLibraryText(right, c.cp, "second text", b))
            return EXIT_LOSSY;
        int16_t result = 0;
        // The multi-level order, as sort's, unless a variant or a tail flag
        // asks for the one-variant comparison.
        bool levels = !c.variantGiven && !(c.flags & (INTL_CMP_IGNORE_LEFT_TAIL | INTL_CMP_IGNORE_RIGHT_TAIL));
        auto compare = levels ? tuIntlStrCmpLevels : tuIntlStrCmp;
        if (Failed(c, compare(c.handle.h, static_cast<CodePageId>(a.cp), a.bytes.data(),
                              static_cast<uint32_t>(a.bytes.size()), b.bytes.data(),
                              static_cast<uint32_t>(b.bytes.size()), c.flags, &result)))
            return EXIT_USAGE;
        std::fprintf(c.out, "%d\n", result);
    }
    return FinishOutput(c.out, c.outName) ? EXIT_EXACT : EXIT_USAGE;
}

// The first operand is the split point in characters and the rest are texts; with no texts, lines
// of standard input are used. One adjusted point is printed per text.
int SplitMain(int argc, char **argv, int first)
{
    Common c;
    if (!Setup(argc, argv, first, kSplitOptions, c))
        return EXIT_USAGE;
    if (c.operands.empty()) {
        Error("give the split point; see '%s --help'", g_command);
        return EXIT_USAGE;
    }
    unsigned long at;
    if (!NumberOption(c.operands[0], "the split point", 0xFFFF, at))
        return EXIT_USAGE;
    // The check for empty operands above makes begin() + 1 valid.
    std::vector<std::string> texts(c.operands.begin() + 1, c.operands.end());
    if (!OpenOut(c, texts.empty() ? std::vector<std::string>{"-"} : std::vector<std::string>{}))
        return EXIT_USAGE;
    if (texts.empty() && !InputLines(c, texts))
        return EXIT_USAGE;
    for (const auto &input : texts) {
        Text text;
        if (!ToLibraryText(input, c.cp, "text", text))
            return EXIT_LOSSY;
        // Characters: UTF-16 units for Unicode, bytes otherwise.
        size_t unit = text.cp == CP_UNICODE ? 2 : 1;
        // The library call takes 16-bit lengths. The size is measured after conversion, so 40000
        // ASCII characters given as UTF-8 count as 80000 bytes and are refused.
        if (text.bytes.size() > 0xFFFF) {
            Error("a text to split is at most 65535 bytes as the library sees it");
            return EXIT_USAGE;
        }
        size_t total = text.bytes.size() / unit;
        unsigned long point = at;
        // A point of 0 or one at the end is already a valid answer and is printed without asking
        // the library.
        if (point > 0 && point < total) {
            // length goes in as the size of the whole text and comes back as the size of the first
            // part, both in bytes. For ten UTF-16 units and a point of 4 the call gets 20 and 8;
            // if it returns 6, the printed point is 3.
            uint16_t length = static_cast<uint16_t>(text.bytes.size());
            if (Failed(c, tuIntlSplitStr(c.handle.h, static_cast<CodePageId>(text.cp), text.bytes.data(),
                                         static_cast<uint16_t>(point * unit), &length)))
                return EXIT_USAGE;
            point = length / unit;
        } else if (point > total)
            point = total;  // past the end: the whole text is the first part
        std::fprintf(c.out, "%lu\n", point);
    }
    return FinishOutput(c.out, c.outName) ? EXIT_EXACT : EXIT_USAGE;
}

// Prints a tab-separated line for each code page: its label, the highest byte, that byte's Unicode
// value and the character itself.
int HighestMain(int argc, char **argv, int first)
{
    Common c;
    if (!Setup(argc, argv, first, kHighestOptions, c))
        return EXIT_USAGE;
    if (c.operands.empty()) {
        Error("give one or more single-byte code pages; see '%s --help'", g_command);
        return EXIT_USAGE;
    }
    if (!OpenOut(c, {}))
        return EXIT_USAGE;
    for (const auto &name : c.operands) {
        uint32_t cp;
        if (!CodePageOption(name, cp))
            return EXIT_USAGE;
        if (IsToolEncoding(cp) || cp == CP_SJIS) {
            Error("%s is not a single-byte code page", CodePageLabel(cp).c_str());
            return EXIT_USAGE;
        }
        // Failed names c.cp in its message, so it has to follow the page being handled.
        c.cp = cp;
        uint8_t highest = 0;
        if (Failed(c, tuIntlHighestChar(c.handle.h, static_cast<CodePageId>(cp), c.flags, &highest)))
            return EXIT_USAGE;
        uint16_t u = 0;
        // The library gives the highest character as a byte of the page; translating that single
        // byte yields the Unicode value to show.
        if (Failed(c, tuIntlTranslateStr(c.handle.h, static_cast<CodePageId>(cp), &highest, 1, CP_UNICODE, &u, 0, 0)))
            return EXIT_USAGE;
        // Values below 0x20 would disturb the tab-separated line, and a lone surrogate has no
        // UTF-8 form, so the last column stays empty for them.
        std::string shown = u >= 0x20 && !IsHighSurrogate(u) && !IsLowSurrogate(u) ? UnitsToUtf8({&u, 1}) : "";
        std::fprintf(c.out, "%s\t0x%02X\t%s\t%s\n", CodePageLabel(cp).c_str(), highest, CharName(u).c_str(),
                     shown.c_str());
    }
    return FinishOutput(c.out, c.outName) ? EXIT_EXACT : EXIT_USAGE;
}

namespace {

// Normalises text in code page cp (UTF-8, UTF-16 or any code page the
// table file has a table for) and returns it in the same code page; the
// exit status: 1 for malformed UTF-8, 2 when the library fails.
int NormalizeText(Common &c, const std::string &where, std::string_view input, std::string &output)
{
    Text text;
    if (!ToLibraryText(input, c.cp, where, text))
        return EXIT_LOSSY;
    // This call counts characters, not bytes as tuIntlStrCmp does: four bytes of UTF-16 are a
    // count of 2.
    uint32_t count = static_cast<uint32_t>(text.cp == CP_UNICODE ? text.bytes.size() / 2 : text.bytes.size());
    if (Failed(c, tuIntlNormalizeStr(c.handle.h, static_cast<CodePageId>(text.cp), text.bytes.data(), count)))
        return EXIT_USAGE;
    // The library has changed text.bytes in place, so the same buffer is converted back.
    output = FromLibraryText(text.bytes, text.cp, c.cp);
    return EXIT_EXACT;
}

// How much of a block ends on a character boundary.
size_t WholeCharacters(uint32_t cp, const std::string &block)
{
    // The caller keeps whatever lies past the returned size and puts the next read after it.
    size_t n = block.size();
    // Clears the lowest bit, so 65535 bytes give 65534 and the odd byte waits for its other half.
    if (cp == CP_UNICODE || cp == CP_UTF16BE)
        return n & ~static_cast<size_t>(1);
    if (cp != CP_UTF8)
        return n;
    // Back over the start of a sequence that the next block completes.
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        auto b = static_cast<uint8_t>(block[n - back]);
        if ((b & 0xC0) == 0x80)
            continue;
        // For a block ending in E2 82 the loop skips 82 and finds E2 with two bytes available; the
        // result is -1 and both bytes are held back. A complete or malformed sequence stays in the
        // block, where the conversion reports any error.
        int len = Utf8SequenceLength(reinterpret_cast<const uint8_t *>(block.data()) + n - back, back);
        return len < 0 ? n - back : n;
    }
    // Reached when the last three bytes are all continuation bytes, as at the end of a whole
    // four-byte sequence, or when the block is empty. Nothing is held back.
    return n;
}

// Normalises one file ("-" for stdin) block by block: normalisation maps
// each character by itself, so blocks cut on character boundaries give the
// same result.  Returns the exit status.
int NormalizeFile(Common &c, const std::string &name)
{
    FILE *in = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    if (!in) {
        Error("%s: %s", name.c_str(), std::strerror(errno));
        return EXIT_USAGE;
    }
    std::string where = DisplayName(name);
    std::string block, result;
    char buffer[65536];
    int status = EXIT_EXACT;
    for (;;) {
        size_t got = std::fread(buffer, 1, sizeof buffer, in);
        block.append(buffer, got);
        bool eof = got < sizeof buffer;
        if (eof && std::ferror(in)) {
            Error("%s: %s", where.c_str(), std::strerror(errno));
            status = EXIT_USAGE;
            break;
        }
        size_t whole = eof ? block.size() : WholeCharacters(c.cp, block);
        if ((c.cp == CP_UNICODE || c.cp == CP_UTF16BE) && eof && block.size() % 2) {
            Error("%s: byte %zu: incomplete UTF-16 unit at end of input", where.c_str(), block.size() - 1);
            status = EXIT_LOSSY;
            break;
        }
        if ((status = NormalizeText(c, where, std::string_view(block).substr(0, whole), result)))
            break;
        if (!WriteOutput(c.out, result.data(), result.size())) {
            status = EXIT_USAGE;
            break;
        }
        block.erase(0, whole);
        if (eof)
            break;
    }
    if (in != stdin)
        std::fclose(in);
    return status;
}

} // namespace

int UnaccentMain(int argc, char **argv, int first)
{
    Common c;
    if (!Setup(argc, argv, first, kNormalizeOptions, c))
        return EXIT_USAGE;
    if (c.cp == CP_SJIS) {
        Error("Shift-JIS text is normalised byte by byte, which breaks its double-byte characters; "
              "convert it to UTF-8 first");
        return EXIT_USAGE;
    }
    std::vector<std::string> files = c.operands;
    if (files.empty())
        files.push_back("-");
    if (!OpenOut(c, files))
        return EXIT_USAGE;
    for (const auto &file : files)
        if (int status = NormalizeFile(c, file)) {
            AbandonOutput();
            return status;
        }
    return FinishOutput(c.out, c.outName) ? EXIT_EXACT : EXIT_USAGE;
}

} // namespace cli
