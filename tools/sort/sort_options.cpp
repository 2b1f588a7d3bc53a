// tintl sort: the arguments, read as sort(1) reads them (bundled short
// flags, attached values, "--", "-" for standard input), plus tintl's own
// long options for the language, the variant and the input's code page.
#include "sort/sort.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace cli::sort {

namespace {

// Ordering options of sort(1) that tintl does not offer: refused by name,
// never ignored.
struct Refused {
    char shortName;
    const char *longName;
    const char *what;
};
const Refused kRefused[] = {
    {'g', "general-numeric-sort", "general numeric order (-g)"},
    {'h', "human-numeric-sort", "human-readable sizes (-h)"},
    {'M', "month-sort", "month names (-M)"},
    {'R', "random-sort", "random order (-R)"},
    {'V', "version-sort", "version order (-V)"},
    {'d', "dictionary-order", "dictionary order (-d)"},
    {'i', "ignore-nonprinting", "ignoring non-printing characters (-i)"},
    {0, "random-source", "--random-source"},
    {0, "sort", "--sort"},
    {0, "compress-program", "--compress-program"},
    {0, "files0-from", "--files0-from"},
    {0, "batch-size", "--batch-size"},
};

int RefuseOrdering(const char *what)
{
    Error("%s is not offered: tintl sorts by a language's rules (-n for numbers); see '%s --help'", what,
          g_command);
    return EXIT_USAGE;
}

// Options without a value, by short name.
bool Flag(char c, SortSettings &s, SortKey &global)
{
    switch (c) {
    case 'b': global.skipStartBlanks = global.skipEndBlanks = true; return true;
    case 'c': s.check = s.check ? s.check : 1; return true;
    case 'C': s.check = 2; return true;
    case 'f': global.fold = true; return true;
    case 'm': s.merge = true; return true;
    case 'n': global.numeric = true; return true;
    case 'r': global.reverse = true; s.reverse = true; return true;
    case 's': s.stable = true; return true;
    case 'u': s.unique = true; return true;
    case 'z': s.zero = true; return true;
    default: return false;
    }
}

bool TakesValue(char c)
{
    return std::strchr("kloStT", c) != nullptr;
}

// A field or character count of a -k argument.
bool Count(const char *&p, size_t &n)
{
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    errno = 0;
    char *end;
    unsigned long long v = std::strtoull(p, &end, 10);
    n = errno == ERANGE || v > SIZE_MAX / 2 ? SIZE_MAX / 2 : static_cast<size_t>(v);
    p = end;
    return true;
}

// Key modifiers after a position; false at a letter tintl does not offer.
bool Modifiers(const char *&p, SortKey &key, bool start, const char *keyText)
{
    for (; *p && *p != ','; ++p) {
        switch (*p) {
        case 'b': (start ? key.skipStartBlanks : key.skipEndBlanks) = true; break;
        case 'f': key.fold = true; break;
        case 'n': key.numeric = true; break;
        case 'r': key.reverse = true; break;
        default:
            for (const auto &r : kRefused)
                if (r.shortName == *p) {
                    Error("key '%s': %s is not offered", keyText, r.what);
                    return false;
                }
            Error("key '%s': stray character '%c' in the key", keyText, *p);
            return false;
        }
        key.own = true;
    }
    return true;
}

// -k POS1[,POS2]: F[.C][OPTS], fields and characters counted from 1; a
// character 0 in POS2 means the end of the field.
bool ParseKey(const char *keyText, SortKey &key)
{
    const char *p = keyText;
    size_t n;
    if (!Count(p, n) || n == 0) {
        Error("key '%s': the field number must be 1 or more", keyText);
        return false;
    }
    key.sword = n - 1;
    if (*p == '.') {
        ++p;
        if (!Count(p, n) || n == 0) {
            Error("key '%s': the character offset must be 1 or more", keyText);
            return false;
        }
        key.schar = n - 1;
    }
    if (!Modifiers(p, key, true, keyText))
        return false;
    if (*p == ',') {
        ++p;
        if (!Count(p, n) || n == 0) {
            Error("key '%s': the field number after ',' must be 1 or more", keyText);
            return false;
        }
        key.eword = n - 1;
        key.echar = 0;
        if (*p == '.') {
            ++p;
            if (!Count(p, n)) {
                Error("key '%s': a character offset must follow '.'", keyText);
                return false;
            }
            key.echar = n;
        }
        if (!Modifiers(p, key, false, keyText))
            return false;
    }
    if (*p) {
        Error("key '%s': stray character '%c' in the key", keyText, *p);
        return false;
    }
    return true;
}

// -t in UTF-8 or Shift-JIS input: one byte, or "\0".
bool ParseSeparator(const std::string &value, int &tab)
{
    if (value.size() == 1) {
        tab = static_cast<unsigned char>(value[0]);
        return true;
    }
    if (value == "\\0") {
        tab = 0;
        return true;
    }
    Error("the field separator must be one byte, not '%s'", value.c_str());
    return false;
}

// -t in a single-byte code page: one character of UTF-8 (the command
// line's text), at the byte the page has for it, so that -t, is 0x6B in
// EBCDIC; one byte 0x80-0xFF, which is no UTF-8 character, is the page's
// byte itself.
bool PageSeparator(const TextBytes &text, SortSettings &s)
{
    const std::string &value = s.tabText;
    if (value == "\\0" || (value.size() == 1 && static_cast<unsigned char>(value[0]) >= 0x80))
        return ParseSeparator(value, s.tab);
    std::vector<uint16_t> units;
    if (!Utf8ToUnits(value, units) || units.size() != 1) {
        Error("the field separator must be one character, not '%s'", value.c_str());
        return false;
    }
    s.tab = ByteOf(text, units[0]);
    if (s.tab < 0) {
        Error("the field separator '%s' is not in %s", value.c_str(), CodePageLabel(s.cp).c_str());
        return false;
    }
    return true;
}

bool IsSingleBytePage(uint32_t cp)
{
    return !IsToolEncoding(cp) && cp != CP_SJIS && cp != CP_SJIS_ALT;
}

bool ParseThreads(const std::string &value, unsigned &threads)
{
    unsigned long n;
    if (!NumberOption(value, "--parallel", 1024, n) || n == 0) {
        if (n == 0)
            Error("--parallel must be 1 or more");
        return false;
    }
    threads = static_cast<unsigned>(n);
    return true;
}

// The default budget: an eighth of the physical memory, as sort(1) takes
// it, at least 8 MiB and at most half of an address-space limit.
uint64_t DefaultMemory()
{
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    uint64_t physical = pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)
                                                  : uint64_t(1) << 30;
    uint64_t size = std::max<uint64_t>(physical / 8, 8 << 20);
    struct rlimit limit;
    for (int resource : {RLIMIT_AS, RLIMIT_DATA})
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            size = std::min<uint64_t>(size, limit.rlim_cur / 2);
    return std::max<uint64_t>(size, 1 << 20);
}

// A value option, by its long name; the value is in value.
int ValueOption(const std::string &name, const std::string &value, SortSettings &s)
{
    if (name == "key") {
        SortKey key;
        if (!ParseKey(value.c_str(), key))
            return EXIT_USAGE;
        s.keys.push_back(key);
    } else if (name == "output") {
        if (!s.output.empty() && s.output != value) {
            Error("more than one output file given with -o");
            return EXIT_USAGE;
        }
        s.output = value;
    } else if (name == "buffer-size") {
        uint64_t bytes;
        if (!ParseSize(value, bytes)) {
            Error("invalid -S size '%s' (a number with K, M, G, T or %%)", value.c_str());
            return EXIT_USAGE;
        }
        // Of several sizes the largest, as sort(1) takes them, so that
        // their order does not matter.
        s.memory = std::max(s.memory, bytes);
        s.memoryGiven = true;
    } else if (name == "field-separator") {
        if (value.empty()) {
            Error("the field separator is empty");
            return EXIT_USAGE;
        }
        if (!s.tabText.empty() && s.tabText != value) {
            Error("more than one field separator given with -t");
            return EXIT_USAGE;
        }
        s.tabText = value;  // read once the encoding is known
    } else if (name == "temporary-directory") {
        s.tempDirs.push_back(value);
    } else if (name == "parallel") {
        if (!ParseThreads(value, s.threads))
            return EXIT_USAGE;
    } else if (name == "lang" || name == "language") {
        auto parsed = ParseLanguage(value);
        if (!parsed) {
            Error("a language is two letters (de, en_US), not '%s'", value.c_str());
            return EXIT_USAGE;
        }
        s.language = *parsed;
        s.languageGiven = true;
    } else if (name == "variant") {
        unsigned long n;
        if (!NumberOption(value, "the sort variant", 3, n))
            return EXIT_USAGE;
        s.variant = static_cast<int>(n);
    } else if (name == "encoding" || name == "from-code") {
        if (!CodePageOption(value, s.cp))
            return EXIT_USAGE;
        s.signature = IsSignatureName(value, true);
    } else if (name == "tables") {
        s.tablesOption = value;
    } else if (name == "check") {
        if (value == "quiet" || value == "silent")
            s.check = 2;
        else if (value == "diagnose-first")
            s.check = 1;
        else {
            Error("--check takes quiet, silent or diagnose-first, not '%s'", value.c_str());
            return EXIT_USAGE;
        }
    } else
        return 0;
    return -1;
}

struct LongOption {
    const char *name;
    char shortName;  // the short flag it equals, or 0
    int value;       // 0 none, 1 required, 2 optional (only as --name=VALUE)
};
const LongOption kLong[] = {
    {"ignore-leading-blanks", 'b', 0}, {"check", 'c', 2},         {"ignore-case", 'f', 0},
    {"merge", 'm', 0},                 {"numeric-sort", 'n', 0},  {"reverse", 'r', 0},
    {"stable", 's', 0},                {"unique", 'u', 0},        {"zero-terminated", 'z', 0},
    {"key", 0, 1},                     {"output", 0, 1},          {"buffer-size", 0, 1},
    {"field-separator", 0, 1},         {"temporary-directory", 0, 1}, {"parallel", 0, 1},
    {"lang", 0, 1},                    {"language", 0, 1},        {"variant", 0, 1},
    {"encoding", 0, 1},                {"from-code", 0, 1},       {"tables", 0, 1},
    {"debug", 0, 0},                   {"fold-case", 0, 0},       {"keys", 0, 0},
};

const char *LongNameOf(char c)
{
    switch (c) {
    case 'k': return "key";
    case 'o': return "output";
    case 'S': return "buffer-size";
    case 't': return "field-separator";
    case 'T': return "temporary-directory";
    case 'l': return "lang";
    default: return "";
    }
}

} // namespace

bool ParseSize(std::string_view text, uint64_t &bytes)
{
    std::string value(text);
    if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])))
        return false;
    errno = 0;
    char *end;
    unsigned long long n = std::strtoull(value.c_str(), &end, 10);
    if (errno)
        return false;
    std::string_view suffix = end;
    unsigned shift = 10;  // a bare number is KiB, as sort(1) reads it
    if (suffix == "%") {  // of the physical memory, more than 100% too, as sort(1) takes it
        long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0)
            return false;
        uint64_t hundredth = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 100;
        if (n > UINT64_MAX / std::max<uint64_t>(hundredth, 1))
            return false;
        bytes = hundredth * n;
        return true;
    }
    if (suffix.size() > 1)
        return false;
    if (!suffix.empty()) {
        const char *units = "bKMGTPE";
        const char *at = std::strchr(units, suffix[0] == 'k' ? 'K' : suffix[0]);
        if (!at || !*at)
            return false;
        shift = 10 * static_cast<unsigned>(at - units);
    }
    if (shift >= 64 || n > (UINT64_MAX >> shift))
        return false;
    bytes = static_cast<uint64_t>(n) << shift;
    return true;
}

int SetEncodingBytes(IntlHandle *h, SortSettings &s)
{
    TextBytes text;
    if (IntlStatus status = ReadTextBytes(h, s.cp, text); status != INTL_OK) {
        Error("%s: %s", CodePageLabel(s.cp).c_str(), StatusText(status).c_str());
        return EXIT_USAGE;
    }
    for (size_t b = 0; b < s.ascii.size(); ++b) {
        s.ascii[b] = text.units[b] < 0x80 ? static_cast<uint8_t>(text.units[b]) : 0x80;
        s.upper[b] = static_cast<uint8_t>(b);
    }
    for (size_t b = 0; b < s.ascii.size(); ++b)
        if (s.ascii[b] >= 'a' && s.ascii[b] <= 'z')
            if (int to = ByteOf(text, static_cast<uint16_t>(s.ascii[b] - 'a' + 'A')); to >= 0)
                s.upper[b] = static_cast<uint8_t>(to);
    // NUL is 0x00 in every code page.
    s.terminator = s.zero ? std::string(s.wide ? 2 : 1, '\0') : Encoded(text, '\n');
    if (!s.tabText.empty() && IsSingleBytePage(s.cp) && !PageSeparator(text, s))
        return EXIT_USAGE;
    return -1;
}

uint16_t KeyFlags(const SortSettings &s, const SortKey &key)
{
    if (s.variant < 0)
        return static_cast<uint16_t>(INTL_SORT_LEVELS | s.cmpFlags | (key.fold ? INTL_CMP_FOLD_CASE : 0));
    return static_cast<uint16_t>((key.fold ? kFoldVariant : s.variant) | s.cmpFlags);
}

namespace {

// One long option at argv[i] ("--name" or "--name=value"), taking its value
// from the next argument when it needs one; -1, else the exit status after
// a message.
int ParseLongOption(int argc, char **argv, int &i, SortSettings &s, SortKey &global)
{
    std::string name = std::string(argv[i]).substr(2), value;
    size_t eq = name.find('=');
    bool haveValue = eq != std::string::npos;
    if (haveValue) {
        value = name.substr(eq + 1);
        name.resize(eq);
    }
    for (const auto &r : kRefused)
        if (name == r.longName)
            return RefuseOrdering(r.what);
    if (name == "ignore-left-tail" || name == "ignore-right-tail") {
        // With a tail ignored, "b" ties "bx" while "bx" sorts after "b": no
        // order that lines could be sorted by.
        Error("--%s is not offered: a comparison that ignores a tail is not an order; it is 'tintl compare's",
              name.c_str());
        return EXIT_USAGE;
    }
    const LongOption *found = nullptr;
    for (const auto &o : kLong)
        if (name == o.name)
            found = &o;
    if (!found) {
        Error("unknown option '%s'; see '%s --help'", argv[i], g_command);
        return EXIT_USAGE;
    }
    if (found->value == 0 && haveValue) {
        Error("option '--%s' takes no value; see '%s --help'", name.c_str(), g_command);
        return EXIT_USAGE;
    }
    if (found->value == 1 && !haveValue) {
        if (i + 1 >= argc) {
            Error("option '--%s' needs a value; see '%s --help'", name.c_str(), g_command);
            return EXIT_USAGE;
        }
        value = argv[++i];
        haveValue = true;
    }
    if (found->shortName && !(found->value == 2 && haveValue)) {
        Flag(found->shortName, s, global);
        return -1;
    }
    if (name == "debug")
        s.debug = true;
    else if (name == "keys")
        s.printKeys = true;
    else if (name == "fold-case")
        s.cmpFlags |= INTL_CMP_FOLD_CASE;
    else
        return ValueOption(name, value, s);
    return -1;
}

// Bundled short options at argv[i]: flags, then at most one that takes the
// rest of the argument (or the next one) as its value; -1, else the exit
// status after a message.
int ParseShortOptions(int argc, char **argv, int &i, SortSettings &s, SortKey &global)
{
    std::string arg = argv[i];
    for (size_t k = 1; k < arg.size(); ++k) {
        char c = arg[k];
        if (Flag(c, s, global))
            continue;
        if (TakesValue(c)) {
            std::string value;
            if (k + 1 < arg.size())
                value = arg.substr(k + 1);
            else if (i + 1 < argc)
                value = argv[++i];
            else {
                Error("option '-%c' needs a value; see '%s --help'", c, g_command);
                return EXIT_USAGE;
            }
            return ValueOption(LongNameOf(c), value, s);
        }
        for (const auto &r : kRefused)
            if (r.shortName == c)
                return RefuseOrdering(r.what);
        Error("unknown option '-%c' (in '%s'); see '%s --help'", c, argv[i], g_command);
        return EXIT_USAGE;
    }
    return -1;
}

// Keys without modifiers of their own take the global ones; without keys
// the whole line is the one key, with the global modifiers.
void SettleKeys(SortSettings &s, SortKey global)
{
    for (auto &key : s.keys)
        if (!key.own) {
            key.skipStartBlanks = global.skipStartBlanks;
            key.skipEndBlanks = global.skipEndBlanks;
            key.numeric = global.numeric;
            key.fold = global.fold;
            key.reverse = global.reverse;
        }
    if (s.keys.empty()) {
        global.sword = 0;
        global.schar = 0;
        global.eword = SIZE_MAX;
        global.own = true;
        s.keys.push_back(global);
    }
}

// The options that do not go together, and the keys a UTF-16 input cannot
// have; -1, else the exit status after a message.
int CheckCombinations(SortSettings &s)
{
    if (s.files.empty())
        s.files.push_back("-");
    if (s.check && s.files.size() > 1) {
        Error("extra operand '%s': -c checks one file", s.files[1].c_str());
        return EXIT_USAGE;
    }
    if (s.printKeys && (s.check || s.merge || s.keys.size() > 1 || s.keys[0].numeric || s.keys[0].reverse)) {
        Error("--keys writes one key a line: at most one -k, without n or r, and no -c or -m");
        return EXIT_USAGE;
    }
    if (s.check && !s.output.empty()) {
        Error("-c and -C write no output; -o cannot go with them");
        return EXIT_USAGE;
    }
    s.wide = s.cp == CP_UNICODE || s.cp == CP_UTF16BE;
    if (s.wide) {
        bool keyed = !s.tabText.empty();
        for (const auto &key : s.keys)
            keyed = keyed || key.numeric || key.sword || key.schar || key.eword != SIZE_MAX ||
                    key.skipStartBlanks || key.skipEndBlanks;
        if (keyed) {
            Error("-k, -t, -n and -b need an ASCII-compatible encoding, not %s (convert the text to UTF-8 first)",
                  CodePageLabel(s.cp).c_str());
            return EXIT_USAGE;
        }
    }
    if (!s.wide && !s.tabText.empty() && !IsSingleBytePage(s.cp) && !ParseSeparator(s.tabText, s.tab))
        return EXIT_USAGE;
    return -1;
}

// Whether the locale that decides collation (LC_ALL, else LC_COLLATE,
// else LANG, as for setlocale) is the POSIX one: none set, C, POSIX, or
// C.UTF-8 (whose order is the code points', so UTF-8's bytes').
bool PosixCollation()
{
    for (const char *name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char *value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string_view v = value;
        return v == "C" || v == "POSIX" || v.rfind("C.", 0) == 0;
    }
    return true;
}

// The buffer, the threads, the temporary directory and the language when
// the arguments leave them open.  Without --lang or --variant the POSIX
// locale means byte order, as sort(1) has it there.
void SetDefaults(SortSettings &s)
{
    if (!s.memoryGiven)
        s.memory = DefaultMemory();
    if (s.threads == 0)
        s.threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    if (s.tempDirs.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        s.tempDirs.push_back(tmp && *tmp ? tmp : "/tmp");
    }
    s.bytes = !s.languageGiven && s.variant < 0 && PosixCollation();
    s.needsTables = !s.bytes || !(IsToolEncoding(s.cp) || s.cp == CP_SJIS || s.cp == CP_SJIS_ALT);
    if (s.language.empty())
        s.language = DefaultLanguage();
}

} // namespace

int ParseSortArguments(int argc, char **argv, int first, SortSettings &s)
{
    SortKey global;
    bool optionsDone = false;
    for (int i = first; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (optionsDone || arg.size() < 2 || arg[0] != '-') {
            s.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        int status = arg[1] == '-' ? ParseLongOption(argc, argv, i, s, global)
                                    : ParseShortOptions(argc, argv, i, s, global);
        if (status >= 0)
            return status;
    }
    SettleKeys(s, global);
    if (int status = CheckCombinations(s); status >= 0)
        return status;
    SetDefaults(s);
    return -1;
}

} // namespace cli::sort
