// The tools' kit: exit statuses, messages, the environment's language,
// reading inputs, the run's one output and option parsing; beside them the
// safe output (output.h) and the one cleanup registry (cleanup.h).  Below every
// other part of the tools; linked by tintl and tintl-mktables.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Exit statuses, as iconv(1) has them.
constexpr int EXIT_EXACT = 0;
constexpr int EXIT_LOSSY = 1;  // something replaced or dropped, or malformed input
constexpr int EXIT_USAGE = 2;  // bad arguments, unknown code page, unreadable file, library failure

// ---- messages.cpp ---------------------------------------------------------
extern const char *g_command;  // "tintl convert", for messages
extern const char *g_argv0;    // as the program was started
void Error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---- locale.cpp -----------------------------------------------------------
// Language from LC_ALL, LC_COLLATE, LANG; "en" when none names one.
std::string DefaultLanguage();
// The locale's character set (LC_ALL, LC_CTYPE, LANG), as iconv takes it
// for a missing -f or -t: "UTF-8", "ANSI_X3.4-1968" for the C locale.
std::string LocaleCharset();
// Two lower-case letters from "de", "DE", "de_DE.UTF-8"; nullopt otherwise.
std::optional<std::string> ParseLanguage(std::string_view text);

// ---- files.cpp ------------------------------------------------------------
// The whole of a file ("-" for stdin); false with a message on failure.
bool ReadWhole(const std::string &name, std::string &data);
std::string DisplayName(const std::string &name);  // "-" is "<stdin>"
// The run's one output (output.h): stdout for "" or "-", otherwise written
// through a temporary that replaces the file only on FinishOutput.  inputs
// are the files the run reads ("-" for stdin).  nullptr with a message.
FILE *OpenOutput(const std::string &name, const std::vector<std::string> &inputs = {});
// Whether the output is one of the inputs (same device and inode).
bool OutputIsInput();
// Whether the output goes to a temporary that FinishOutput puts in place.
bool OutputIsReplaced();
// Writes to the run's output (or to stdout without one) through
// output::Write; the first failure is reported with the output's name and
// the system's words, and false returned from then on.
bool WriteOutput(FILE *out, const void *data, size_t size);
// Flushes and checks every write, then puts the output in place; false
// with a message, the old file left as it was.  Also takes stdout when no
// output was opened.
bool FinishOutput(FILE *out, const std::string &name);
// "<stdout>" or the output's name, for messages.
std::string OutputLabel();
// Drops the output: the temporary is removed, the old file stays.
void AbandonOutput();

// ---- options.cpp ----------------------------------------------------------
// Options of one subcommand, parsed in a loop over the arguments.
struct OptionDef {
    char shortName;        // 0 when there is none
    const char *longName;  // nullptr when there is none
    bool takesValue;
};
struct Option {
    const OptionDef *def;
    std::string value;
};
// Splits argv[first..] into options and operands ("--" ends options, "-"
// is an operand); false with a usage message on an unknown option.
bool ParseOptions(int argc, char **argv, int first, std::span<const OptionDef> defs,
                  std::vector<Option> &options, std::vector<std::string> &operands);
bool Is(const Option &option, const char *longName);
bool NumberOption(const std::string &value, const char *what, unsigned long max, unsigned long &n);

} // namespace cli
