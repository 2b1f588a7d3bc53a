// tintl tables chart and tintl tables order, run as a user runs them on
// small table files written by the table-file writer; the SVG and HTML
// they write are read back with Python's standard XML and HTML parsers,
// and one is drawn by a headless browser.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tablefile.h"
#include "tintl.h"
#include "run_tool.h"

namespace {

namespace fs = std::filesystem;
using toolrun::ReadFile;
using toolrun::Result;
using toolrun::WriteFile;

// One cell as chart_cells.py prints it.
struct CellLine {
    std::string lead, code, chars, classes, other, link;
};

class Chart : public ::testing::Test {
protected:
    // The name carries the process id, so two test processes running at once keep apart.
    static fs::path dir_;

    static void SetUpTestSuite();
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // Runs a shell command line (the chart reader) with TINTL_TABLES set to
    // the test tables.
    static Result Shell(const std::string &command)
    {
        fs::path out = dir_ / "out", err = dir_ / "err";
        std::string line = "TINTL_TABLES='" + (dir_ / "mine").string() + "' " + command + " >'" + out.string() +
                           "' 2>'" + err.string() + "'";
        int status = std::system(line.c_str());
        Result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        return r;
    }
    // Runs the tool with args (words, single quotes keeping blanks in).
    static Result Tool(const std::string &args)
    {
        return toolrun::RunTool({.program = TINTL_CLI_PATH,
                                 .args = toolrun::Words(args),
                                 .env = {"TINTL_TABLES=" + (dir_ / "mine").string()}},
                                dir_);
    }

    // The cells of a chart file, keyed by code.
    static std::map<std::string, CellLine> Cells(const fs::path &file)
    {
        Result r = Shell(std::string(TINTL_PYTHON) + " '" + TINTL_CHART_CELLS + "' '" + file.string() + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<std::string, CellLine> cells;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, '|');)
                f.push_back(field);
            EXPECT_EQ(f.size(), 6u) << line;
            if (f.size() == 6)
                cells[f[1]] = {f[0], f[1], f[2], f[3], f[4], f[5]};
        }
        return cells;
    }

    // The codes whose classes hold the word.
    static std::set<std::string> Marked(const std::map<std::string, CellLine> &cells, const std::string &word)
    {
        std::set<std::string> codes;
        for (const auto &[code, cell] : cells) {
            // Whole words are compared, so a class that merely contains the word does not count.
            std::istringstream words(cell.classes);
            for (std::string w; words >> w;)
                if (w == word)
                    codes.insert(code);
        }
        return codes;
    }
};

fs::path Chart::dir_;

// mine/TUINTL.TB:
//   1252: identity, but 0x80 <-> U+20AC, 0x81 has no character, 0xA0
//         reads as U+00E9, which encodes to 0xE9 (one way)
//   28591: ISO 8859-1, but 0xA4 reads as U+20AC
//   932:  ASCII, half-width katakana, 0x82A0 = U+3042, 0x82A1 no
//         character; the rest of the grid U+30FB
//   sk:   a sort table (variant 0) with "ch" after h and a-umlaut as "ae"
//   de:   a-umlaut and A-umlaut sorting as a-breve (which weighs as a)
//         and e; no contractions
// other/TUINTL.TB: as mine, but 0x41 reads as U+0391 and 0x80 as U+0080.
void Chart::SetUpTestSuite()
{
    dir_ = fs::temp_directory_path() / ("tintl-chart-test-" + std::to_string(getpid()));
    for (const char *name : {"mine", "other"}) {
        fs::create_directories(dir_ / name);
        bool other = std::string(name) == "other";
        std::array<uint16_t, 256> to{};
        std::array<uint8_t, 256> from{};
        for (int i = 0; i < 256; ++i) {
            to[i] = static_cast<uint16_t>(i);
            from[i] = static_cast<uint8_t>(i);
        }
        to[0x80] = other ? 0x0080 : 0x20AC;
        to[0x81] = 0xFFFD;
        to[0xA0] = 0x00E9;
        if (other)
            to[0x41] = 0x0391;
        from[0x80] = from[0x81] = from[0xA0] = '?';
        tablefile::TableFile file;
        file.conv.push_back({1252, CP_UNICODE, tablefile::ToUnicodeTable(to)});
        file.conv.push_back({CP_UNICODE, 1252, tablefile::FromUnicodeTable(from, {{0x20AC, 0x80}})});
        std::array<uint16_t, 256> latin1{};
        for (int i = 0; i < 256; ++i)
            latin1[i] = static_cast<uint16_t>(i);
        latin1[0xA4] = 0x20AC;
        file.conv.push_back({28591, CP_UNICODE, tablefile::ToUnicodeTable(latin1)});

        std::array<uint16_t, 256> sjis16{}, sjisOut{};
        for (int i = 0; i < 256; ++i) {
            sjis16[i] = i < 0x80 ? static_cast<uint16_t>(i) : 0xFFFD;
            sjisOut[i] = i < 0x80 ? static_cast<uint16_t>(i) : '?';
        }
        std::vector<tablefile::Pair> pairs;
        for (int b = 0xA1; b <= 0xDF; ++b) {
            sjis16[b] = static_cast<uint16_t>(0xFF61 + b - 0xA1);
            pairs.push_back({static_cast<uint16_t>(0xFF61 + b - 0xA1), static_cast<uint16_t>(b)});
        }
        std::vector<uint16_t> grid(49 * 189, 0x30FB);
        grid[189 + 0x60] = 0x3042;  // 0x82A0
        grid[189 + 0x61] = 0xFFFD;  // 0x82A1
        pairs.push_back({0x3042, tablefile::SjisOutput(0x82A0)});
        file.conv.push_back({CP_SJIS, CP_UNICODE, tablefile::SjisToUnicodeTable(sjis16, grid)});
        file.conv.push_back({CP_UNICODE, CP_SJIS, tablefile::FromUnicodeSjisTable(sjisOut, tablefile::SortedPairs(pairs))});
        // sk: letters by alphabet, case equal; "ch" a letter after h, and
        // a-umlaut sorting as "ae".
        std::vector<uint16_t> weights(256, 0x0FFF);
        for (int i = 0; i < 128; ++i)
            weights[i] = static_cast<uint16_t>(i);
        for (int i = 0; i < 26; ++i)
            weights['a' + i] = weights['A' + i] = static_cast<uint16_t>(0x100 + 4 * i);
        std::vector<tablefile::Contraction> contractions = {{0, 0, weights['c']},
                                                            {'c', 'h', static_cast<uint16_t>(weights['h'] + 1)}};
        weights['c'] = 0xA000;
        weights[0xE4] = 0xC000;
        tablefile::SortTable sk;
        sk.language = "sk";
        sk.weights = tablefile::EncodeU16s(weights);
        sk.contractions = tablefile::EncodeContractions(contractions);
        sk.expansions = tablefile::EncodeExpansions({{'a', 'e'}});
        std::vector<uint16_t> deWeights(512, 0x0FFF);
        for (int i = 0; i < 128; ++i)
            deWeights[i] = static_cast<uint16_t>(i);
        for (int i = 0; i < 26; ++i)
            deWeights['a' + i] = deWeights['A' + i] = static_cast<uint16_t>(0x100 + 4 * i);
        deWeights[0x102] = deWeights[0x103] = deWeights['a'];
        deWeights[0xC4] = 0xC000;
        deWeights[0xE4] = 0xC001;
        tablefile::SortTable de;
        de.language = "de";
        de.weights = tablefile::EncodeU16s(deWeights);
        de.expansions = tablefile::EncodeExpansions({{0x0103, 'E'}, {0x0103, 'e'}});
        file.sortDir = *tablefile::GroupSortRuns({de, sk});
        std::vector<uint16_t> norm(128);
        for (int i = 0; i < 128; ++i)
            norm[i] = static_cast<uint16_t>(i);
        file.norm = tablefile::EncodeU16s(norm);
        ASSERT_TRUE(tablefile::SaveFile((dir_ / name / "TUINTL.TB").string(), tablefile::Write(file)));
    }
}

TEST_F(Chart, EachCellHasItsCharacterAndMarksInSvgAndHtml)
{
    for (const char *format : {"svg", "html"}) {
        SCOPED_TRACE(format);
        fs::path file = dir_ / (std::string("cp1252.") + format);
        // No --format is given, so the tool has to take the format from the extension of the
        // output file.
        Result r = Tool("tables chart windows-1252 -o '" + file.string() + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        auto cells = Cells(file);
        ASSERT_EQ(cells.size(), 256u);
        EXPECT_EQ(cells["41"].chars, "U+0041");
        EXPECT_EQ(cells["80"].chars, "U+20AC");
        EXPECT_EQ(cells["A0"].chars, "U+00E9");
        EXPECT_EQ(Marked(cells, "fffd"), (std::set<std::string>{"81"}));
        std::set<std::string> c1;
        // The range starts at 0x82 because 0x80 reads as the euro sign and 0x81 has no character;
        // the remaining bytes up to 0x9F read as control characters.
        for (int b = 0x82; b <= 0x9F; ++b) {
            char code[3];
            std::snprintf(code, sizeof code, "%02X", b);
            c1.insert(code);
        }
        EXPECT_EQ(Marked(cells, "c1"), c1);
        EXPECT_EQ(Marked(cells, "oneway"), (std::set<std::string>{"A0"}));
        EXPECT_TRUE(Marked(cells, "differs").empty());
    }
}

TEST_F(Chart, DiffMarksExactlyTheChangedCells)
{
    fs::path file = dir_ / "diff.svg";
    Result r = Tool("tables chart 1252 --diff '" + (dir_ / "other" / "TUINTL.TB").string() + "' -o '" +
                    file.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto cells = Cells(file);
    // 0x81 and 0xA0 are unusual in both files but alike, so they must not be marked.
    EXPECT_EQ(Marked(cells, "differs"), (std::set<std::string>{"41", "80"}));
    EXPECT_EQ(cells["41"].other, "U+0391");
    EXPECT_EQ(cells["80"].other, "U+0080");

    // The same by the other file's directory, as HTML.
    file = dir_ / "diff.html";
    r = Tool("tables chart 1252 --format html --diff '" + (dir_ / "other").string() + "' -o '" + file.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Marked(Cells(file), "differs"), (std::set<std::string>{"41", "80"}));
}

TEST_F(Chart, AgainstIcuOrIconvMarksWhereTheyDiffer)
{
    for (const char *reference : {"iconv", "icu"}) {
        SCOPED_TRACE(reference);
        fs::path file = dir_ / "reference.svg";
        Result r = Tool(std::string("tables chart latin1 --against ") + reference + " -o '" + file.string() + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        auto cells = Cells(file);
        EXPECT_EQ(Marked(cells, "differs"), (std::set<std::string>{"A4"}));
        EXPECT_EQ(cells["A4"].other, "U+00A4");
    }
}

TEST_F(Chart, ShiftJisIsAnIndexOfLeadBytesLinkedToTheirCharts)
{
    // SVG: the single bytes in the file named, each lead byte's cell linking
    // to a file of its own beside it.
    fs::path svgDir = dir_ / "sjis-svg";
    fs::create_directories(svgDir);
    Result r = Tool("tables chart sjis -o '" + (svgDir / "sjis.svg").string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto index = Cells(svgDir / "sjis.svg");
    EXPECT_EQ(index.size(), 256u);
    EXPECT_EQ(index["B1"].chars, "U+FF71");
    EXPECT_EQ(index["82"].link, "sjis-82.svg");
    EXPECT_EQ(index["41"].link, "-");
    size_t files = 0;
    for (const auto &entry : fs::directory_iterator(svgDir))
        files += entry.path().filename().string().starts_with("sjis");
    EXPECT_EQ(files, 1u + 31 + 29);  // the single bytes, 0x81-0x9F, 0xE0-0xFC
    auto lead82 = Cells(svgDir / "sjis-82.svg");
    EXPECT_NE(ReadFile(svgDir / "sjis-82.svg").find("href=\"sjis.svg\""), std::string::npos);
    // Without the extension, the link back names the file as given.
    r = Tool("tables chart sjis --format svg -o '" + (svgDir / "bare").string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(svgDir / "bare-82.svg").find("href=\"bare\""), std::string::npos);

    // HTML: one file, the lead bytes' cells linking to their charts in it.
    fs::path html = dir_ / "sjis.html";
    r = Tool("tables chart sjis -o '" + html.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto all = Cells(html);
    std::set<std::string> leads;
    for (const auto &[code, cell] : all)
        leads.insert(cell.lead);
    EXPECT_EQ(leads.size(), 1u + 31 + 29);
    EXPECT_EQ(all["82"].link, "#lead-82");
    std::string doc = ReadFile(html);
    EXPECT_NE(doc.find("<section id=\"lead-82\">"), std::string::npos);
    EXPECT_NE(doc.find("<nav class=\"index\">"), std::string::npos);

    for (auto *cells : {&lead82, &all}) {
        EXPECT_EQ((*cells)["82A0"].chars, "U+3042");
        EXPECT_EQ((*cells)["82A0"].lead, "82");
        EXPECT_EQ(cells->count("827F"), 0u);  // not a trail byte
        // Each mark means one thing: a code with no character is marked
        // as such, not also as one that does not encode back; U+30FB
        // stands in for the rest and encodes back to none of them.
        EXPECT_EQ(Marked(*cells, "fffd").count("82A1"), 1u);
        EXPECT_EQ(Marked(*cells, "oneway").count("82A1"), 0u);
        EXPECT_EQ(Marked(*cells, "oneway").count("8240"), 1u);
        EXPECT_EQ(Marked(*cells, "oneway").count("82A0"), 0u);
    }

    // Many files cannot go to standard output.
    r = Tool("tables chart sjis --format svg");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("one file per lead byte"), std::string::npos) << r.err;
}

TEST_F(Chart, LegendOnTopAndTheReferenceInTheTitle)
{
    struct Case {
        const char *args, *file, *title;
    } cases[] = {
        {"tables chart latin1 --against iconv", "ref.svg", ", compared with iconv ISO-8859-1</text>"},
        {"tables chart latin1 --against icu", "ref.html", ", compared with ICU ISO-8859-1</h1>"},
        {"tables chart 1252", "plain.svg", "(code page 1252)</text>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        fs::path file = dir_ / c.file;
        Result r = Tool(std::string(c.args) + " -o '" + file.string() + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        std::string doc = ReadFile(file);
        size_t title = doc.find(c.title), legend = doc.find("class=\"legend\""), chart = doc.find("class=\"chart\"");
        ASSERT_NE(title, std::string::npos);
        EXPECT_LT(title, legend);
        EXPECT_LT(legend, chart);
        // Names are framed, never drawn as glyphs.
        EXPECT_NE(doc.find(std::string(c.file).ends_with("svg") ? "<rect class=\"name\"" : "<span class=\"name\">SP</span>"),
                  std::string::npos);
    }
}

TEST_F(Chart, TextOnATerminalAndUsageErrors)
{
    Result r = Tool("tables chart 1252 --format text");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" 8_  \u20AC  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" \u00E9 ~"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("A0 U+00E9 oneway"), std::string::npos) << r.out;

    // Each invisible character has a symbol of its own, none the middle dot.
    r = Tool("tables chart latin1 --format text");
    ASSERT_EQ(r.status, 0) << r.err;
    struct Row {
        const char *start, *what;
    } rows[] = {
        {" 2_  \u2420  ", "space"},
        {" 8_  \u25AF  ", "C1 control"},
        {" A_  \u237D  ", "no-break space"},
        {" B_  \u00B0   \u00B1   \u00B2   \u00B3   \u00B4   \u00B5   \u00B6   \u00B7  ", "middle dot"},
    };
    for (const auto &row : rows)
        EXPECT_NE(r.out.find(row.start), std::string::npos) << row.what << "\n" << r.out;
    EXPECT_NE(r.out.find(" \u2043   \u00AE"), std::string::npos) << "soft hyphen\n" << r.out;

    struct Case {
        const char *args;
        const char *message;
    } cases[] = {
        {"tables chart", "give one code page"},
        {"tables chart klingon", "unknown code page"},
        {"tables chart 1250", "no table from"},
        {"tables chart utf-8", "Unicode form"},
        {"tables chart 1252 --format png", "--format must be"},
        {"tables chart 1252 --against perl", "--against must be"},
        {"tables chart 1252 --against icu --diff x", "not both"},
        {"tables list --format svg", "does not take --format"},
    };
    for (const auto &c : cases) {
        Result e = Tool(c.args);
        EXPECT_EQ(e.status, 2) << c.args;
        EXPECT_NE(e.err.find(c.message), std::string::npos) << c.args << ": " << e.err;
    }
}

TEST_F(Chart, OrderListsGroupsExpansionsAndContractions)
{
    Result r = Tool("tables order sk --format text");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n  A = a < \u00E4\n  B = b\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  C = c\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  H = h\n  ch\n  I = i\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\u00E4 sorts as a + e"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ch sorts as one letter"), std::string::npos) << r.out;

    // Expansions as the letters they sort as, in the letter's case; a
    // section with nothing in it is left out.
    r = Tool("tables order de --format text");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n  \u00C4 sorts as A + E\n  \u00E4 sorts as a + e\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("contractions"), std::string::npos) << r.out;
    for (const char *ext : {"svg", "html"}) {
        fs::path file = dir_ / (std::string("de.") + ext);
        ASSERT_EQ(Tool("tables order de -o '" + file.string() + "'").status, 0);
        std::string doc = ReadFile(file);
        EXPECT_NE(doc.find("\u00C4 sorts as A + E"), std::string::npos) << ext;
        EXPECT_EQ(doc.find("Contractions"), std::string::npos) << ext;
    }

    for (const char *ext : {"svg", "html"}) {
        fs::path file = dir_ / (std::string("order.") + ext);
        r = Tool("tables order sk_SK.UTF-8 -o '" + file.string() + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        std::string doc = ReadFile(file);
        EXPECT_NE(doc.find(">ch<"), std::string::npos) << ext;
        EXPECT_NE(doc.find("\u00E4 sorts as a + e"), std::string::npos) << ext;
        Result parsed = Shell(std::string(TINTL_PYTHON) + " '" + TINTL_CHART_CELLS + "' --parse '" + file.string() + "'");
        EXPECT_EQ(parsed.status, 0) << ext << ": " << parsed.err;
    }

    struct Case {
        const char *args;
        const char *message;
    } cases[] = {
        {"tables order sk --variant 2", "no sort table for sk variant 2"},
        {"tables order fr", "no sort table for fr"},
        {"tables order 42", "not a language"},
        {"tables order sk --variant 7", "--variant must be"},
        {"tables order sk --against icu", "does not take --against"},
    };
    for (const auto &c : cases) {
        Result e = Tool(c.args);
        EXPECT_EQ(e.status, 2) << c.args;
        EXPECT_NE(e.err.find(c.message), std::string::npos) << c.args << ": " << e.err;
    }
}

TEST_F(Chart, ABrowserDrawsTheMarksWithTheirLegendOnTop)
{
    // The comparison marks 41 and 80 (differs) and A0 (one way).
    struct Case {
        const char *file;
        int width, height;
    } cases[] = {{"shot.svg", 1000, 1200}, {"shot.html", 1000, 1250}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        fs::path file = dir_ / c.file, png = dir_ / (std::string(c.file) + ".png");
        Result r = Tool("tables chart 1252 --diff '" + (dir_ / "other").string() + "' -o '" + file.string() + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        Result shot = Shell(std::string(TINTL_PYTHON) + " '" + TINTL_CHART_SHOT + "' '" + file.string() + "' '" +
                            png.string() + "' " + std::to_string(c.width) + " " + std::to_string(c.height) +
                            " e65100 c62828 fff1b8");
        if (shot.status == 77)
            GTEST_SKIP() << shot.out;
        ASSERT_EQ(shot.status, 0) << shot.err;
        std::map<std::string, std::pair<long, long>> seen;
        std::istringstream lines(shot.out);
        for (std::string name; lines >> name;) {
            long count, top;
            lines >> count >> top;
            seen[name] = {count, top};
        }
        EXPECT_EQ(seen["size"], std::make_pair(long(c.width), long(c.height)));
        // Each mark is in the legend above the grid and in its cells: two
        // cells with the thick outline, one with the dashed one.
        for (const char *colour : {"e65100", "c62828", "fff1b8"}) {
            SCOPED_TRACE(colour);
            EXPECT_GE(seen[colour].second, 0);
            EXPECT_LT(seen[colour].second, 220) << "legend below the top";  // the grid starts below it
        }
        EXPECT_GT(seen["e65100"].first, 800);
        EXPECT_GT(seen["c62828"].first, 200);
    }
}

}  // namespace
