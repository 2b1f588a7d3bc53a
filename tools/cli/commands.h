// The command-line tool: its commands, over the libraries of the tools
// (toolkit, text, convert, sort, views).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/library.h"
#include "text/text.h"
#include "tintl.h"
#include "toolkit/toolkit.h"

namespace cli {

// ---- subcommands ----------------------------------------------------------
int ConvertMain(int argc, char **argv, int first);
int SortMain(int argc, char **argv, int first);
int CompareMain(int argc, char **argv, int first);
int SplitMain(int argc, char **argv, int first);
int HighestMain(int argc, char **argv, int first);
int UnaccentMain(int argc, char **argv, int first);
int CompressMain(int argc, char **argv, int first, bool decompress);
int TablesMain(int argc, char **argv, int first);
int ListCodePages(const std::string &tablesOption, const char *argv0);

// The options of "tintl tables", read by tintl and by tintl-views.
inline constexpr OptionDef kTablesOptions[] = {
    {0, "tables", true},
    // chart and order
    {'o', "output", true}, {0, "format", true}, {0, "diff", true}, {0, "against", true}, {0, "variant", true},
    // check
    {0, "require-checksum", false},
};

// Splits the arguments of "tintl tables" into options and operands, and
// takes --tables's value; false after a usage message.
inline bool ParseTablesArguments(int argc, char **argv, int first, std::vector<Option> &options,
                                 std::vector<std::string> &operands, std::string &tablesOption)
{
    if (!ParseOptions(argc, argv, first, kTablesOptions, options, operands))
        return false;
    for (const auto &o : options)
        if (Is(o, "tables"))
            tablesOption = o.value;
    return true;
}

// ---- views.cpp: tintl tables chart and order --------------------------------
// The views need ICU, which no other command loads: tintl runs them in a
// program of their own, tintl-views (installed in LIBEXECDIR/tintl, beside
// tintl in the build tree), given argv[first..] after "--tables=DIR" for
// the table file tintl found.  Returns only when it cannot be started.
int RunViews(int argc, char **argv, int first, const Tables &tables);

// ---- chartcmd.cpp (tintl-views) ---------------------------------------------
// "chart CP ..." or "order LANG ..." with the options of "tintl tables".
int ViewsMain(int argc, char **argv, int first);
// operands[0] is "chart" or "order"; the options are those of "tintl tables".
int ChartCommand(const std::vector<Option> &options, const std::vector<std::string> &operands, const Tables &tables);
int OrderCommand(const std::vector<Option> &options, const std::vector<std::string> &operands, const Tables &tables);

// ---- commands.cpp ---------------------------------------------------------
// The one table of commands: each with its --help text and its entry,
// which runs it on argv[first..] and returns the exit status.
struct Command {
    const char *name;
    const char *help;
    int (*run)(int argc, char **argv, int first);
};
// nullptr when there is no such command.
const Command *FindCommand(std::string_view name);
// The --help text of a command ("" for the tool itself); nullptr when
// there is no such command.
const char *HelpText(std::string_view command);

} // namespace cli
