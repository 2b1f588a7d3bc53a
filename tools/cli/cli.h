// The command-line tool: shared declarations of its parts.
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

#include "tintl.h"
#include "toolkit/toolkit.h"
#include "text/library.h"
#include "text/text.h"

namespace cli {

// ---- subcommands ----------------------------------------------------------
int ConvertMain(int argc, char **argv, int first);
int SortMain(int argc, char **argv, int first);
int CompareMain(int argc, char **argv, int first);
int SplitMain(int argc, char **argv, int first);
int HighestMain(int argc, char **argv, int first);
int NormalizeMain(int argc, char **argv, int first);
int CompressMain(int argc, char **argv, int first, bool decompress);
int TablesMain(int argc, char **argv, int first);
int ListCodePages(const std::string &tablesOption, const char *argv0);

// ---- chartcmd.cpp: tintl tables chart and order ----------------------------
// operands[0] is "chart" or "order"; the options are those of "tintl tables".
int ChartCommand(const std::vector<Option> &options, const std::vector<std::string> &operands, const Tables &tables);
int OrderCommand(const std::vector<Option> &options, const std::vector<std::string> &operands, const Tables &tables);

// ---- help.cpp -------------------------------------------------------------
// The --help text of a subcommand ("" for the tool itself); nullptr when
// there is no such subcommand.
const char *HelpText(std::string_view command);

} // namespace cli
