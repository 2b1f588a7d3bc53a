// tintl tables chart CP and tintl tables order LANG: options, the table
// files they read, and where the picture goes.
#include <unistd.h>

#include <filesystem>

#include "views/chart.h"
#include "commands.h"

namespace cli {

namespace {

// Draws a code page or a language's sort order as text, SVG or HTML. ViewsMain parses the
// arguments, locates the tables and hands over to ChartCommand or OrderCommand. Both check their
// options before they read a table file, build the view in memory, render it to a string and give
// that to Emit. The chart is read through library handles that OpenPage opens, while the order is
// built from the table file and its directory. A failed step returns EXIT_USAGE, a finished
// picture EXIT_EXACT.
enum class Format { Text, Svg, Html };

// --format, else from -o's extension, else text on a terminal and SVG
// elsewhere.
bool PickFormat(const std::string &value, const std::string &output, Format &format)
{
    // An explicit --format beats the extension: "--format text -o a.svg" writes text into a.svg.
    // An unknown value returns false with format still unset, so the caller must not read it then.
    if (!value.empty()) {
        if (value == "svg")
            format = Format::Svg;
        else if (value == "html")
            format = Format::Html;
        else if (value == "text")
            format = Format::Text;
        else {
            Error("--format must be svg, html or text, not '%s'", value.c_str());
            return false;
        }
        return true;
    }
    // The comparison is case-sensitive, so "a.HTML" matches none of the extensions and becomes
    // SVG. An empty output has an empty extension and reaches the last branch, where the terminal
    // decides.
    std::string ext = std::filesystem::path(output).extension().string();
    if (ext == ".html" || ext == ".htm")
        format = Format::Html;
    else if (ext == ".svg")
        format = Format::Svg;
    else if (ext == ".txt")
        format = Format::Text;
    else
        format = (output.empty() || output == "-") && isatty(1) ? Format::Text : Format::Svg;
    return true;
}

bool Emit(const std::string &data, const std::string &output)
{
    FILE *out = OpenOutput(output);
    if (!out)
        return false;
    bool ok = WriteOutput(out, data.data(), data.size());
    // FinishOutput stands left of && so that it also runs after a failed write; with the operands
    // swapped, an opened output would then never be finished.
    return FinishOutput(out, output) && ok;
}

// Opens a handle on a table file that reads code page cp; canEncode (when
// given) tells whether it also writes cp.
bool OpenPage(const Tables &tables, uint32_t cp, Handle &handle, bool *canEncode)
{
    // The directory is read before the library is asked for a handle, so that an unreadable file
    // and a missing page each get their own message.
    std::string error;
    auto dir = ReadDirectory(tables.file, error);
    if (!dir) {
        Error("%s", error.c_str());
        return false;
    }
    if (!HasConv(*dir, cp, CP_UNICODE)) {
        Error("%s: no table from %s to Unicode", tables.file.c_str(), CodePageLabel(cp).c_str());
        return false;
    }
    // A page that can be read but not written is still accepted; the answer only goes back to the
    // caller. On the failing returns above, *canEncode keeps the caller's value.
    if (canEncode)
        *canEncode = HasConv(*dir, CP_UNICODE, cp);
    return OpenHandle(tables, "en", handle);
}

}  // namespace

// Works in stages: options and operands, then the format and the page, then the table files, then
// the charts, then the output. A mistake in the command line therefore shows up before a file is
// opened.
int ChartCommand(const std::vector<Option> &options, const std::vector<std::string> &operands, const Tables &tables)
{
    std::string formatValue, output, diff, against;
    // A repeated option overwrites the earlier value, and an empty value counts as not given.
    // --tables passes without effect because ViewsMain has already used it; options of the other
    // table commands, such as --variant, are refused.
    for (const auto &o : options) {
        if (Is(o, "format"))
            formatValue = o.value;
        else if (Is(o, "output"))
            output = o.value;
        else if (Is(o, "diff"))
            diff = o.value;
        else if (Is(o, "against"))
            against = o.value;
        else if (!Is(o, "tables")) {
            Error("'tables chart' does not take --%s", o.def->longName);
            return EXIT_USAGE;
        }
    }
    // The subcommand's own name is counted: "tables chart 1252" arrives as {"chart", "1252"}.
    if (operands.size() != 2) {
        Error("give one code page: 'tables chart CP'; see '%s --help'", g_command);
        return EXIT_USAGE;
    }
    if (!diff.empty() && !against.empty()) {
        Error("give --diff or --against, not both");
        return EXIT_USAGE;
    }
    if (!against.empty() && against != "icu" && against != "iconv") {
        Error("--against must be icu or iconv, not '%s'", against.c_str());
        return EXIT_USAGE;
    }
    // Both variables start without a value. The test below returns unless PickFormat and
    // CodePageOption have both succeeded, so they are set from there on.
    Format format;
    uint32_t cp;
    if (!PickFormat(formatValue, output, format) || !CodePageOption(operands[1], cp))
        return EXIT_USAGE;
    if (IsToolEncoding(cp)) {
        Error("%s is a Unicode form, not a code page with a chart", CodePageLabel(cp).c_str());
        return EXIT_USAGE;
    }
    // theirs is declared out here, not in the --diff branch, because sources.handle keeps its h
    // until BuildCharts has run.
    Handle mine, theirs;
    bool canEncode = false;
    if (!OpenPage(tables, cp, mine, &canEncode))
        return EXIT_USAGE;
    ChartSources sources;
    ChartText text;
    text.title = CodePageLabel(cp) + " (code page " + std::to_string(cp) + ")";
    text.source = tables.file;
    Reference *reference = nullptr;
    if (!diff.empty()) {
        // The other table file, by its directory or its own name.
        std::error_code ec;
        std::filesystem::path place(diff);
        Tables other;
        // The error_code overload makes a path that does not exist count as "not a directory"
        // instead of throwing, so it goes on to the file name test.
        if (std::filesystem::is_directory(place, ec)) {
            other = {diff, (place / "TUINTL.TB").string()};
        } else if (place.filename() == "TUINTL.TB") {
            // A handle is opened on a directory, so the file's parent is needed: "old/TUINTL.TB"
            // gives "old", and a bare "TUINTL.TB", whose parent is empty, gives ".".
            std::string parent = place.parent_path().string();
            other = {parent.empty() ? "." : parent, diff};
        } else {
            Error("--diff takes a file named TUINTL.TB or its directory, not '%s'", diff.c_str());
            return EXIT_USAGE;
        }
        if (!OpenPage(other, cp, theirs, nullptr))
            return EXIT_USAGE;
        sources.handle = theirs.h;
        text.against = other.file;
    } else if (!against.empty()) {
        std::string name;
        reference = NewReference(against, cp, name);
        if (!reference) {
            Error("%s has no converter for %s", against == "icu" ? "ICU" : "iconv", CodePageLabel(cp).c_str());
            return EXIT_USAGE;
        }
        sources.reference = reference;
        text.against = (against == "icu" ? "ICU " : "iconv ") + name;
    }
    auto charts = BuildCharts(mine.h, cp, canEncode, sources);
    // The reference is needed only while the charts are built and is released before the result is
    // looked at, so the failing return below does not leak it. It is null unless --against was
    // given.
    DeleteReference(reference);
    if (!charts) {
        Error("%s: the library could not read the tables of %s", tables.file.c_str(), CodePageLabel(cp).c_str());
        return EXIT_USAGE;
    }
    // Text and HTML put all charts into one output; only SVG may need several files.
    if (format != Format::Svg)
        return Emit(format == Format::Html ? ChartHtml(*charts, text) : ChartPlain(*charts, text), output)
                   ? EXIT_EXACT
                   : EXIT_USAGE;
    if (charts->size() == 1)
        return Emit(ChartSvg(*charts, 0, text, ""), output) ? EXIT_EXACT : EXIT_USAGE;
    // A page with lead bytes: one SVG file per chart beside the output,
    // which holds the single bytes and links to them.
    if (output.empty() || output == "-") {
        Error("%s in SVG is one file per lead byte: give -o FILE.svg, or --format html for one file",
              CodePageLabel(cp).c_str());
        return EXIT_USAGE;
    }
    std::filesystem::path place(output);
    // Only a ".svg" ending is cut off: "sjis.svg" gives the stem "sjis", but "sjis.v2" with
    // --format svg stays "sjis.v2".
    std::string stem = place.extension() == ".svg" ? place.stem().string() : place.filename().string();
    text.index = place.filename().string();
    if (!Emit(ChartSvg(*charts, 0, text, stem), output))
        return EXIT_USAGE;
    // Chart 0 is already written, so the loop starts at 1. The other files go into the output's
    // directory, and a failure stops the loop but leaves the files written before it.
    for (size_t i = 1; i < charts->size(); ++i) {
        std::string name = (place.parent_path() / ChartSvgName(stem, (*charts)[i].lead)).string();
        if (!Emit(ChartSvg(*charts, i, text, stem), name))
            return EXIT_USAGE;
    }
    return EXIT_EXACT;
}

// Follows the same stages as ChartCommand but opens no library handle, and its SVG is always a
// single picture.
int OrderCommand(const std::vector<Option> &options, const std::vector<std::string> &operands, const Tables &tables)
{
    std::string formatValue, output;
    unsigned long variant = 0;
    for (const auto &o : options) {
        if (Is(o, "format"))
            formatValue = o.value;
        else if (Is(o, "output"))
            output = o.value;
        else if (Is(o, "variant")) {
            if (!NumberOption(o.value, "--variant", 3, variant))
                return EXIT_USAGE;
        } else if (!Is(o, "tables")) {
            Error("'tables order' does not take --%s", o.def->longName);
            return EXIT_USAGE;
        }
    }
    if (operands.size() != 2) {
        Error("give one language: 'tables order LANG'; see '%s --help'", g_command);
        return EXIT_USAGE;
    }
    auto language = ParseLanguage(operands[1]);
    if (!language) {
        Error("'%s' is not a language code such as de or de_DE", operands[1].c_str());
        return EXIT_USAGE;
    }
    Format format;
    if (!PickFormat(formatValue, output, format))
        return EXIT_USAGE;
    std::string error;
    auto dir = ReadDirectory(tables.file, error);
    if (!dir) {
        Error("%s", error.c_str());
        return EXIT_USAGE;
    }
    // BuildOrder reports failure through error, not through its result, so error must still be
    // empty when it is called: leftover text would be taken for a failure.
    OrderView view = BuildOrder(tables.file, *dir, *language, static_cast<unsigned>(variant), error);
    if (!error.empty()) {
        Error("%s", error.c_str());
        return EXIT_USAGE;
    }
    std::string data = format == Format::Svg    ? OrderSvg(view)
                       : format == Format::Html ? OrderHtml(view)
                                                : OrderPlain(view);
    return Emit(data, output) ? EXIT_EXACT : EXIT_USAGE;
}

int ViewsMain(int argc, char **argv, int first)
{
    std::vector<Option> options;
    std::vector<std::string> operands;
    std::string tablesOption;
    if (!ParseTablesArguments(argc, argv, first, options, operands, tablesOption))
        return EXIT_USAGE;
    // This test comes before the tables are located, so a wrong word is reported even where no
    // table file can be found. It also lets the last line treat whatever is not "chart" as
    // "order".
    if (operands.empty() || (operands[0] != "chart" && operands[0] != "order")) {
        Error("give 'chart' or 'order'; see 'tintl tables --help'");
        return EXIT_USAGE;
    }
    auto tables = LocateTables(tablesOption, g_argv0);
    if (!tables)
        return EXIT_USAGE;
    return operands[0] == "chart" ? ChartCommand(options, operands, *tables) : OrderCommand(options, operands, *tables);
}

}  // namespace cli
