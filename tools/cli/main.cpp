// The command-line tool: subcommand dispatch, option parsing and the small
// file helpers every subcommand shares.
#include "cli.h"
#include "output.h"

#include <cctype>
#include <clocale>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <langinfo.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#ifndef TINTL_VERSION
#define TINTL_VERSION "0"
#endif

namespace cli {

const char *g_command = "tintl";
const char *g_argv0 = "tintl";

// Adds the command label and the newline itself, so callers pass bare text: "unknown option '-x'"
// comes out as "tintl sort: unknown option '-x'".
void Error(const char *format, ...)
{
    std::fprintf(stderr, "%s: ", g_command);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

std::optional<std::string> ParseLanguage(std::string_view text)
{
    if (text.size() < 2 || !std::isalpha(static_cast<unsigned char>(text[0])) ||
        !std::isalpha(static_cast<unsigned char>(text[1])))
        return std::nullopt;
    if (text.size() > 2 && std::isalpha(static_cast<unsigned char>(text[2])))
        return std::nullopt;  // "deu", "German": not a two-letter code
    // What follows the two letters must begin a territory, charset or modifier: "de_DE.UTF-8" and
    // "DE-at" give "de", while "de1" gives nothing.
    if (text.size() > 2 && text[2] != '_' && text[2] != '-' && text[2] != '.' && text[2] != '@')
        return std::nullopt;
    std::string language;
    language += static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    language += static_cast<char>(std::tolower(static_cast<unsigned char>(text[1])));
    return language;
}

std::string DefaultLanguage()
{
    // The first of these that is set decides, as for setlocale(); "C" and
    // "POSIX" name no language.
    for (const char *name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char *value = std::getenv(name);
        if (!value || !*value)
            continue;
        if (auto language = ParseLanguage(value))
            return *language;
        // A variable that is set but names no language still ends the search: LC_ALL=C beside
        // LANG=de_DE gives "en", not "de".
        break;
    }
    return "en";
}

std::string LocaleCharset()
{
    // LC_ALL, then LC_CTYPE, then LANG, as setlocale() reads them.
    const char *saved = std::setlocale(LC_CTYPE, nullptr);
    // Copied, since the next setlocale() call may overwrite the string it returned.
    std::string previous = saved ? saved : "C";
    std::string charset;
    if (std::setlocale(LC_CTYPE, "")) {
        charset = nl_langinfo(CODESET);
        std::setlocale(LC_CTYPE, previous.c_str());
        return charset;
    }
    // A locale that is not installed still names its character set.
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string_view text = value;
        size_t dot = text.find('.');
        // A set variable without a charset part, such as "de_DE", ends the search and leaves the
        // answer to the locale in force.
        if (dot == std::string_view::npos)
            break;
        text = text.substr(dot + 1);
        // "de_DE.ISO-8859-15@euro" gives "ISO-8859-15"; without '@' find() returns npos and the
        // whole rest is kept.
        return std::string(text.substr(0, text.find('@')));
    }
    return nl_langinfo(CODESET);
}

std::string DisplayName(const std::string &name)
{
    return name == "-" ? "<stdin>" : name;
}

// A failed open leaves data as it was, while a failed read leaves the bytes got so far; both have
// printed their message when false is returned.
bool ReadWhole(const std::string &name, std::string &data)
{
    FILE *in = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    if (!in) {
        Error("%s: %s", name.c_str(), std::strerror(errno));
        return false;
    }
    data.clear();
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        data.append(buffer, got);
    bool failed = std::ferror(in);
    int err = errno;
    if (in != stdin)
        std::fclose(in);
    if (failed) {
        Error("%s: %s", DisplayName(name).c_str(), std::strerror(err));
        return false;
    }
    return true;
}

namespace {
output::File g_output;  // one output a run
} // namespace

// The stream stays the property of g_output: the caller ends it through FinishOutput or
// AbandonOutput rather than fclose(). Null means the error is already printed.
FILE *OpenOutput(const std::string &name, const std::vector<std::string> &inputs)
{
    std::string error;
    if (!output::Open(name, inputs, g_output, error)) {
        Error("%s", error.c_str());
        return nullptr;
    }
    return g_output.stream;
}

bool OutputIsInput()
{
    return g_output.isInput;
}

bool OutputIsReplaced()
{
    // Only an output written through a temporary has this name set, and a successful commit
    // empties it, so the answer holds between OpenOutput and FinishOutput.
    return !g_output.temporary.empty();
}

bool FinishOutput(FILE *out, const std::string &name)
{
    std::string error;
    if (out == g_output.stream && output::Commit(g_output, error))
        return true;
    if (out == g_output.stream || out != stdout) {
        Error("%s", error.c_str());
        return false;
    }
    // Standard output without OpenOutput.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    // The stream's error flag may stem from an earlier write while errno is 0 by now; EIO then
    // stands in for the lost reason.
    Error("%s: %s", name.empty() || name == "-" ? "<stdout>" : name.c_str(), std::strerror(errno ? errno : EIO));
    return false;
}

std::string OutputLabel()
{
    return output::Label(g_output);
}

void AbandonOutput()
{
    output::Abandon(g_output);
}

// options keeps the order given and points into defs, so the array behind defs must outlive it.
// Options and operands may be mixed: "a -c b" with a valueless c yields the operands a and b.
bool ParseOptions(int argc, char **argv, int first, std::span<const OptionDef> defs,
                  std::vector<Option> &options, std::vector<std::string> &operands)
{
    bool optionsDone = false;
    for (int i = first; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A lone "-" and an empty argument are shorter than two characters and so count as
        // operands; "-" is the name for stdin.
        if (optionsDone || arg.size() < 2 || arg[0] != '-') {
            operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        const OptionDef *found = nullptr;
        std::string value;
        bool haveValue = false;
        if (arg[1] == '-') {
            std::string_view name = arg.substr(2);
            size_t eq = name.find('=');
            if (eq != std::string_view::npos) {
                value = name.substr(eq + 1);
                haveValue = true;
                name = name.substr(0, eq);
            }
            for (const auto &def : defs)
                if (def.longName && name == def.longName)
                    found = &def;
        } else {
            // Short options, bundled: "-cs", "-cf CP", "-fCP".
            size_t at = 1;
            // Each valueless letter but the last is stored here; the last letter, or the first
            // that takes a value, leaves the loop in found and is stored by the common code below.
            // "-cs" stores c here and s below; "-fCP" leaves with f and the value "CP".
            for (;;) {
                found = nullptr;
                for (const auto &def : defs)
                    if (def.shortName == arg[at])
                        found = &def;
                if (!found) {
                    Error("unknown option '-%c' (in '%s'); see '%s --help'", arg[at], argv[i], g_command);
                    return false;
                }
                if (found->takesValue || at + 1 >= arg.size())
                    break;
                options.push_back({found, ""});
                ++at;
            }
            if (found->takesValue && at + 1 < arg.size()) {
                value = arg.substr(at + 1);
                haveValue = true;
            }
        }
        if (!found) {
            Error("unknown option '%s'; see '%s --help'", argv[i], g_command);
            return false;
        }
        // haveValue decides, not an empty value, so "--name=" passes an empty string. Otherwise
        // the next argument is taken as it stands, even when it begins with '-'.
        if (found->takesValue && !haveValue) {
            if (i + 1 >= argc) {
                Error("option '%s' needs a value; see '%s --help'", argv[i], g_command);
                return false;
            }
            value = argv[++i];
        } else if (!found->takesValue && haveValue) {
            Error("option '%s' takes no value; see '%s --help'", argv[i], g_command);
            return false;
        }
        options.push_back({found, value});
    }
    return true;
}

// Compares through the definition, so a short and a long spelling of the same option both match; a
// definition without a long name matches nothing.
bool Is(const Option &option, const char *longName)
{
    return option.def->longName && std::strcmp(option.def->longName, longName) == 0;
}

bool CodePageOption(const std::string &value, uint32_t &cp)
{
    auto parsed = ParseCodePage(value);
    if (!parsed) {
        Error("unknown code page '%s'; 'tintl --list' shows the known ones", value.c_str());
        return false;
    }
    cp = *parsed;
    return true;
}

bool NumberOption(const std::string &value, const char *what, unsigned long max, unsigned long &n)
{
    char *end = nullptr;
    errno = 0;
    // strtoul() skips blanks and accepts a sign, turning "-1" into a huge value, so the first
    // character must be a digit. If it is not, end stays null and the check below refuses the
    // text.
    n = value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) ? 0 : std::strtoul(value.c_str(), &end, 10);
    // Refuses trailing characters ("12x"), overflow (errno becomes ERANGE) and values above max;
    // max itself passes.
    if (!end || *end || errno || n > max) {
        Error("%s must be a number from 0 to %lu, not '%s'", what, max, value.c_str());
        return false;
    }
    return true;
}

namespace {

int Usage()
{
    std::fputs(HelpText(""), stderr);
    return EXIT_USAGE;
}

// "-h" asks for help except in sort, where it is sort(1)'s -h.
bool WantsHelp(int argc, char **argv, int first, bool shortHelp)
{
    // Scans the raw arguments, so "--help" counts even where it stands as another option's value;
    // after "--" it is an operand.
    for (int i = first; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--help") == 0 || (shortHelp && std::strcmp(argv[i], "-h") == 0))
            return true;
    }
    return false;
}

} // namespace

} // namespace cli

namespace {

int Dispatch(int argc, char **argv)
{
    using namespace cli;
    g_argv0 = argv[0];
    if (argc < 2)
        return Usage();
    std::string_view command = argv[1];
    // These are tested before the iconv style below, which would otherwise take "--version" or
    // "-h" for options of convert.
    if (command == "--version" || command == "-V") {
        std::printf("tintl %s\n", TINTL_VERSION);
        return EXIT_EXACT;
    }
    if (command == "--help" || command == "-h" || command == "help") {
        const char *text = argc > 2 && command == "help" ? HelpText(argv[2]) : HelpText("");
        if (!text) {
            Error("no subcommand '%s'; see 'tintl --help'", argv[2]);
            return EXIT_USAGE;
        }
        std::fputs(text, stdout);
        return EXIT_EXACT;
    }
    // "tintl --tables DIR COMMAND ...": the table option before the
    // command is the command's.
    static std::vector<char *> moved;
    // Ends at the first argument after the leading table options. Index 8 is the character after
    // "--tables": '=' means the value is in the same argument, otherwise the next one is stepped
    // over too.
    int global = 1;
    while (global < argc && (std::strncmp(argv[global], "--tables=", 9) == 0 ||
                             (std::strcmp(argv[global], "--tables") == 0 && global + 1 < argc)))
        global += argv[global][8] == '=' ? 1 : 2;
    // "tintl --tables D sort x" becomes "tintl sort --tables D x". The count is unchanged, so argc
    // still fits. Without a known subcommand there, argv stays as it was and the iconv style
    // applies.
    if (global > 1 && global < argc && argv[global][0] != '-' && HelpText(argv[global])) {
        moved.assign(argv, argv + 1);
        moved.push_back(argv[global]);
        moved.insert(moved.end(), argv + 1, argv + global);
        moved.insert(moved.end(), argv + global + 1, argv + argc);
        moved.push_back(nullptr);
        argv = moved.data();
        command = argv[1];
    }
    // iconv style: "tintl -f CP -t CP FILE", "tintl -l".
    bool iconvStyle = command.size() > 1 && command[0] == '-';
    int first = iconvStyle ? 1 : 2;
    std::string name = iconvStyle ? "convert" : std::string(command);
    if (!HelpText(name)) {
        Error("no subcommand '%s'; see 'tintl --help'", argv[1]);
        return EXIT_USAGE;
    }
    // Static because g_command points into it and main still prints with g_command after Dispatch
    // has returned.
    static std::string label;
    label = iconvStyle ? "tintl" : "tintl " + name;
    g_command = label.c_str();
    output::SetProgram(g_command);
    if (WantsHelp(argc, argv, first, name != "sort")) {
        std::fputs(HelpText(name), stdout);
        return EXIT_EXACT;
    }
    if (name == "convert")
        return ConvertMain(argc, argv, first);
    if (name == "sort")
        return SortMain(argc, argv, first);
    if (name == "compare")
        return CompareMain(argc, argv, first);
    if (name == "split")
        return SplitMain(argc, argv, first);
    if (name == "highest")
        return HighestMain(argc, argv, first);
    if (name == "normalize")
        return NormalizeMain(argc, argv, first);
    if (name == "compress")
        return CompressMain(argc, argv, first, false);
    if (name == "decompress")
        return CompressMain(argc, argv, first, true);
    return TablesMain(argc, argv, first);
}

} // namespace

int main(int argc, char **argv)
{
    using namespace cli;
#ifdef _WIN32
    // In text mode the C runtime would translate line ends and so alter the bytes read and
    // written.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    int status = Dispatch(argc, argv);
    // Whatever went to stdout must have reached it: a full disk is an error.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status != EXIT_USAGE) {
        Error("<stdout>: %s", std::strerror(errno ? errno : EIO));
        return EXIT_USAGE;
    }
    return status;
}
