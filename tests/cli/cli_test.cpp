// The command-line tool run as a user runs it: arguments, standard input,
// byte-exact output, exit status and messages, on a small table file
// written by the table-file writer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "checksum.h"
#include "tablefile.h"
#include "test_pages.h"
#include "tintl.h"
#include "run_tool.h"


namespace {

namespace fs = std::filesystem;
using toolrun::ReadFile;
using toolrun::Result;
using toolrun::WriteFile;
using tablefile::Bytes;
using tablefile::Pair;

// Gives the file as bytes that a test can alter and save again, as the checksum test does.
tablefile::Bytes ReadFileBytes(const fs::path &path)
{
    std::string text = ReadFile(path);
    return tablefile::Bytes(text.begin(), text.end());
}

// The variables the tool reads, dropped from its environment unless a test
// sets them.
const std::vector<std::string> kOurs = {"TINTL_TABLES", "LC_ALL", "LC_COLLATE", "LANG"};

class Cli : public ::testing::Test {
protected:
    static fs::path dir_;

    static void SetUpTestSuite();
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // Runs the tool with args and input on stdin; env adds variables
    // (TINTL_TABLES is set to the test tables unless env names it).
    static Result Run(std::vector<std::string> args, const std::string &input = "",
                      std::vector<std::string> env = {"TINTL_TABLES=@"})
    {
        return RunProgram(TINTL_CLI_PATH, std::move(args), input, std::move(env));
    }
    static Result RunProgram(const std::string &program, std::vector<std::string> args, const std::string &input,
                             std::vector<std::string> env)
    {
        for (auto &e : env)
            if (e == "TINTL_TABLES=@")
                e = "TINTL_TABLES=" + dir_.string();
        return toolrun::RunTool({.program = program, .args = std::move(args), .input = input, .env = std::move(env),
                                 .unset = kOurs},
                                dir_);
    }
};

fs::path Cli::dir_;

// The peak resident size of a running process (VmHWM), in KiB; 0 once it
// has ended.  Read while it runs: the peak that wait4 reports also counts
// the pages the child shared with this process until its exec.
long PeakKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The number follows the six characters of "VmHWM:"; atol skips the blanks before it and stops
    // at the unit. A process that has ended has no such line, or no status file, and the loop
    // falls through to 0.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The test tables:
//   28591  identity both ways
//   1252   identity, but 0x80 <-> U+20AC; 0x81 has no character
//   20127  ASCII; the fallback table gives "e" for U+00E9
//   932    ASCII, half-width katakana 0xA1.. and the double-byte codes
//          0x82A0 (U+3042) and 0x82A2 (U+3044)
//   1250   only towards Unicode
//   en: letters by alphabet, case equal, nothing above U+007F listed
//   de: as en, with U+00E4 right after a
//   sk: as en, with the contraction "ch" after h
//   normalisation: U+00C9 -> E, U+00E9 -> e
void Cli::SetUpTestSuite()
{
    dir_ = fs::temp_directory_path() / ("tintl-cli-test-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    tablefile::TableFile file;
    const auto [id16, id8] = testpages::MakeIdentity();
    testpages::AddLatin1(file);
    testpages::AddCp1252(file);

    // These copies drop the const of the identity arrays and can be changed; the originals are
    // used again for code page 1250.
    auto ascii16 = id16;
    auto ascii8 = id8;
    for (int i = 0x80; i < 256; ++i) {
        ascii16[i] = 0xFFFD;
        ascii8[i] = '?';
    }
    file.conv.push_back({20127, CP_UNICODE, tablefile::ToUnicodeTable(ascii16)});
    file.conv.push_back({CP_UNICODE, 20127, tablefile::FromUnicodeTable(ascii8, {})});
    // No table goes the other way, which the usage test needs for its message about windows-1250.
    file.conv.push_back({1250, CP_UNICODE, tablefile::ToUnicodeTable(id16)});

    // Starting from the ASCII array leaves 0x80 and above without a character until the loop below
    // fills in 0xA1 to 0xDF.
    std::array<uint16_t, 256> sjis16 = ascii16, sjisOut{};
    for (int i = 0; i < 256; ++i)
        sjisOut[i] = i < 0x80 ? static_cast<uint16_t>(i) : '?';
    std::vector<Pair> sjisPairs;
    for (int b = 0xA1; b <= 0xDF; ++b) {
        sjis16[b] = static_cast<uint16_t>(0xFF61 + b - 0xA1);
        sjisPairs.push_back({static_cast<uint16_t>(0xFF61 + b - 0xA1), static_cast<uint16_t>(b)});
    }
    // A row holds 189 trail bytes from 0x40 and the rows start at lead byte 0x81, so 0x82A2 is at
    // 189 + (0xA2 - 0x40) = 189 + 0x62. The remaining codes read as U+30FB.
    std::vector<uint16_t> grid(49 * 189, 0x30FB);
    grid[189 + 0x60] = 0x3042;  // 0x82A0
    grid[189 + 0x62] = 0x3044;  // 0x82A2
    sjisPairs.push_back({0x3042, tablefile::SjisOutput(0x82A0)});
    sjisPairs.push_back({0x3044, tablefile::SjisOutput(0x82A2)});
    file.conv.push_back({CP_SJIS, CP_UNICODE, tablefile::SjisToUnicodeTable(sjis16, grid)});
    file.conv.push_back({CP_UNICODE, CP_SJIS, tablefile::FromUnicodeSjisTable(sjisOut, tablefile::SortedPairs(sjisPairs))});

    // Weights: letters 0x100 + 2 * position, case equal; other ASCII by value.
    std::vector<uint16_t> weights(128);
    for (int i = 0; i < 128; ++i)
        weights[i] = static_cast<uint16_t>(i);
    // Letters are four apart: a is 0x100, b is 0x104, h is 0x11C and i is 0x120. The gaps take the
    // extra letters of the tables below.
    for (int i = 0; i < 26; ++i)
        weights['a' + i] = weights['A' + i] = static_cast<uint16_t>(0x100 + 4 * i);
    std::vector<uint16_t> de = weights;
    // The en table ends at U+007F. This one has to reach U+00E4, and 0x0FFF fills the places that
    // are not set.
    de.resize(256, 0x0FFF);
    // 0x101 falls between a at 0x100 and b at 0x104, and both cases of the umlaut share it.
    de[0xE4] = de[0xC4] = 0x100 + 1;  // a-umlaut right after a
    std::vector<uint16_t> sk = weights;
    sk['c'] = 0xA000;  // contraction run 0
    // sk is a copy, so weights['c'] still holds the plain weight 0x108 here. The first entry gives
    // that to a c on its own, the second puts "ch" at 0x11D, between h and i.
    std::vector<tablefile::Contraction> contractions = {
        {0, 0, weights['c']}, {'c', 'h', static_cast<uint16_t>(weights['h'] + 1)}};
    std::vector<tablefile::SortTable> sorts;
    tablefile::SortTable en;
    en.language = "en";
    en.weights = tablefile::EncodeU16s(weights);
    sorts.push_back(en);
    // The copies take over everything from en except what is set below them, so the three
    // languages differ in their letters only.
    tablefile::SortTable deTable = en;
    deTable.language = "de";
    deTable.weights = tablefile::EncodeU16s(de);
    sorts.push_back(deTable);
    tablefile::SortTable skTable = en;
    skTable.language = "sk";
    skTable.weights = tablefile::EncodeU16s(sk);
    skTable.contractions = tablefile::EncodeContractions(contractions);
    sorts.push_back(skTable);
    file.sortDir = *tablefile::GroupSortRuns(sorts);

    std::vector<uint16_t> norm(256);
    for (int i = 0; i < 256; ++i)
        norm[i] = static_cast<uint16_t>(i);
    norm[0xC9] = 'E';
    norm[0xE9] = 'e';
    file.norm = tablefile::EncodeU16s(norm);
    // Used when the target lacks U+00E9. That is why conversion to ASCII gives "cafe" while a euro
    // sign, which has no entry, becomes "?".
    file.fallback = tablefile::EncodePairs({{0x00E9, 'e'}});
    ASSERT_TRUE(tablefile::SaveFile((dir_ / "TUINTL.TB").string(), tablefile::Write(file)));
}

// ---------------------------------------------------------------------------
// Usage, help, tables lookup: no library export needed.

TEST_F(Cli, HelpVersionAndUsageErrors)
{
    for (const char *command : {"convert", "sort", "compare", "split", "highest", "unaccent", "compress",
                                "decompress", "tables"}) {
        Result r = Run({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find("Usage: tintl " + std::string(command)), std::string::npos) << command;
    }
    Result r = Run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("tintl ", 0), 0u);
    // ICU is loaded by tintl-views alone (tables chart and order).
    r = Run({"--version"}, "", {"TINTL_TABLES=@", "LD_TRACE_LOADED_OBJECTS=1"});
    EXPECT_NE(r.out.find("libtintl"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("libicu"), std::string::npos) << r.out;
    r = Run({"--help"});
    EXPECT_LT(r.out.find("--version"), r.out.find("Exit status")) << "options before the exit statuses";

    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{}, "Usage: tintl"},
        {{"frobnicate"}, "no subcommand 'frobnicate'"},
        {{"-f", "klingon", "-t", "utf-8"}, "unknown code page 'klingon'"},
        {{"convert", "--bogus"}, "unknown option '--bogus'"},
        {{"-f", "utf-8", "-t", "utf-16le", "/nonexistent/in.txt"}, "/nonexistent/in.txt: No such file"},
        {{"sort", "-l", "german"}, "two letters"},
        {{"sort", "--variant", "7"}, "sort variant must be a number from 0 to 3"},
        {{"-f", "utf-8", "-t", "cp1250"}, "holds no conversion into windows-1250"},
        {{"-f", "cp1251", "-t", "utf-8"}, "holds no conversion from windows-1251"},
        // Each command takes its own options only.
        {{"highest", "-f", "latin1", "latin1"}, "unknown option '-f'"},
        {{"normalize", "-l", "de"}, "unknown option '-l'"},
        {{"split", "--fold-case", "1", "ab"}, "unknown option '--fold-case'"},
        {{"compress", "-o"}, "option '-o' needs a value"},
        {{"tables", "path", "extra"}, "'path' takes no file"},
    };
    for (const auto &c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// The bash completion offers every name and alias of a code page, once.
TEST_F(Cli, CompletionOffersAliasesOnce)
{
    if (std::system("bash --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no bash";
    // The directory of the tool goes first on PATH, so that the completion script finds this build
    // when it calls tintl.
    fs::path tool = fs::path(TINTL_CLI_PATH).parent_path();
    fs::path script = fs::path(TINTL_SOURCE_DIR) / "tools" / "cli" / "tintl.bash-completion";
    fs::path out = dir_ / "completion";
    // Stands in for bash's own completion: COMP_WORDS holds the typed line, COMP_CWORD=2 points at
    // the word after -f, and _tintl leaves its offers in COMPREPLY. One line is printed per word,
    // in the order lat, utf, sj.
    std::string command = "PATH=" + tool.string() + ":$PATH TINTL_TABLES=" + dir_.string() + " bash -c '. " +
                          script.string() +
                          "; for w in lat utf sj; do COMP_WORDS=(tintl -f $w); COMP_CWORD=2; _tintl;"
                          " echo \"${COMPREPLY[*]}\"; done' > " + out.string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::stringstream lines(ReadFile(out));
    std::string lat, utf, sj;
    std::getline(lines, lat);
    std::getline(lines, utf);
    std::getline(lines, sj);
    // Blanks around the text and the name make this a whole-word search that also works at either
    // end of the line, so latin10 would not pass for latin1.
    EXPECT_NE((" " + lat + " ").find(" latin1 "), std::string::npos) << lat;
    // The full list is compared, so a name offered twice shows up as well as a lacking one.
    EXPECT_EQ(utf, "utf-16 utf-16be utf-16le utf-8 utf8");
    EXPECT_NE((" " + sj + " ").find(" sjis "), std::string::npos) << sj;
}

TEST_F(Cli, TableFileLookupOrder)
{
    // An existing directory without a table file, to tell a wrong place from a place that was not
    // given.
    fs::path empty = dir_ / "empty";
    fs::create_directories(empty);
    // --tables first, then TINTL_TABLES; a wrong explicit place is an error.
    Result r = Run({"tables", "path", "--tables", dir_.string()}, "", {"TINTL_TABLES=" + empty.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, (dir_ / "TUINTL.TB").string() + "\n");
    // --tables takes the file itself as well as its directory.
    r = Run({"tables", "path", "--tables", (dir_ / "TUINTL.TB").string()}, "", {});
    EXPECT_EQ(r.out, (dir_ / "TUINTL.TB").string() + "\n");
    r = Run({"tables", "path"}, "", {"TINTL_TABLES=" + dir_.string()});
    EXPECT_EQ(r.out, (dir_ / "TUINTL.TB").string() + "\n");
    // The good TINTL_TABLES must not rescue a wrong --tables.
    r = Run({"tables", "path", "--tables", empty.string()}, "", {"TINTL_TABLES=" + dir_.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no table file TUINTL.TB in " + empty.string() + " (given by --tables)"), std::string::npos)
        << r.err;
    r = Run({"tables", "path"}, "", {"TINTL_TABLES=" + empty.string()});
    EXPECT_NE(r.err.find("(given by TINTL_TABLES)"), std::string::npos) << r.err;
    // Neither: a copy of the tool outside the build tree names the places
    // it tried; beside it, P/share/tintl is found.
    fs::path prefix = dir_ / "prefix";
    fs::create_directories(prefix / "bin");
    // The copy has no build tree around it, so its search depends on its own place: from
    // prefix/bin it looks in prefix/share/tintl. The first run finds nothing there; the second
    // comes after the table file has been put in.
    fs::copy_file(TINTL_CLI_PATH, prefix / "bin" / "tintl", fs::copy_options::overwrite_existing);
    r = RunProgram((prefix / "bin" / "tintl").string(), {"-f", "cp1252", "-t", "utf-8"}, "", {});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("looked in " + (prefix / "share" / "tintl").string()), std::string::npos) << r.err;
    fs::create_directories(prefix / "share" / "tintl");
    fs::copy_file(dir_ / "TUINTL.TB", prefix / "share" / "tintl" / "TUINTL.TB", fs::copy_options::overwrite_existing);
    r = RunProgram((prefix / "bin" / "tintl").string(), {"tables", "path"}, "", {});
    EXPECT_EQ(r.out, (prefix / "share" / "tintl" / "TUINTL.TB").string() + "\n") << r.err;
    // UTF-8 to UTF-16 needs no table file at all.
    r = Run({"-f", "utf-8", "-t", "utf-16be"}, "h\xc3\xa9", {});
    EXPECT_EQ(r.status, 0) << r.err;
    // The length is given because the text starts with a zero byte, which would end a plain
    // literal.
    EXPECT_EQ(r.out, std::string("\0h\0\xe9", 4));
}

TEST_F(Cli, TablesListCheckAndCodePageList)
{
    Result r = Run({"tables", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("windows-1252     -> utf-16le"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sk variant 0"), std::string::npos) << r.out;
    r = Run({"tables", "check"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("sound"), std::string::npos);

    // A conversion table cut off by the end of the file.
    Bytes bytes = tablefile::Write([] {
        tablefile::TableFile f;
        f.conv.push_back({1252, CP_UNICODE, Bytes(512)});
        return f;
    }());
    // The file holds a single conversion table of 512 bytes, so losing the last 100 bytes cuts
    // into it.
    bytes.resize(bytes.size() - 100);
    fs::path broken = dir_ / "broken.tb";
    ASSERT_TRUE(tablefile::SaveFile(broken.string(), bytes));
    r = Run({"tables", "check", broken.string()});
    // An unsound file is the finding of the check and gives 1. The same damage met during a
    // conversion gives 2 below, because nothing can be converted.
    EXPECT_EQ(r.status, 1);
    // 1200 is how the message writes CP_UNICODE.
    EXPECT_NE(r.out.find("conversion table 1252 -> 1200"), std::string::npos) << r.out;
    // The library's file-layer statuses reach the user as words.
    fs::path brokenDir = dir_ / "broken";
    fs::create_directories(brokenDir);
    fs::copy_file(broken, brokenDir / "TUINTL.TB", fs::copy_options::overwrite_existing);
    r = Run({"-f", "cp1252", "-t", "utf-8", "--tables", brokenDir.string()}, "abc");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the table file is shorter than its tables say"), std::string::npos) << r.err;
    // An option before the command goes with the command.
    r = Run({"--tables", dir_.string(), "compare", "-l", "en", "a", "b"}, "", {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "-1\n");

    // The checksum: the test file has none; one written with it is checked,
    // by both tools alike, and a changed byte is found.
    Bytes good = ReadFileBytes(dir_ / "TUINTL.TB");
    r = Run({"tables", "check"});
    EXPECT_NE(r.out.find("sound, no checksum"), std::string::npos) << r.out;
    // Changes the bytes in place, so the file saved next is the test table with a checksum added.
    tablefile::AddChecksum(good);
    fs::path summed = dir_ / "summed.tb";
    ASSERT_TRUE(tablefile::SaveFile(summed.string(), good));
    r = Run({"tables", "check", summed.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("sound, checksum good"), std::string::npos) << r.out;
    // Exclusive-or with a nonzero value is sure to change the byte, whatever it held.
    good[good.size() / 2] ^= 0x10;
    ASSERT_TRUE(tablefile::SaveFile(summed.string(), good));
    r = Run({"tables", "check", summed.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("checksum bad"), std::string::npos) << r.out;
#ifdef TINTL_MKTABLES_PATH
    // A bad checksum, a cut-off table and a file that does not exist must give the same status
    // from both tools.
    for (const fs::path &file : {summed, broken, dir_ / "nonexistent.tb"}) {
        Result ours = Run({"tables", "check", file.string()});
        Result theirs = RunProgram(TINTL_MKTABLES_PATH, {"check", file.string()}, "", {});
        EXPECT_EQ(ours.status, 1) << file;
        EXPECT_EQ(ours.status, theirs.status) << file;
    }
    Result help = RunProgram(TINTL_MKTABLES_PATH, {"--help"}, "", {});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tintl-mktables", 0), 0u) << help.out;
    help = RunProgram(TINTL_MKTABLES_PATH, {"--version"}, "", {});
    EXPECT_EQ(help.out.rfind("tintl-mktables ", 0), 0u) << help.out;
#endif

    r = Run({"-l"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Code page 1250 has "from" without ",to" because the test file holds one direction for it;
    // the blank after the word is part of the check.
    for (const char *line : {"1252   windows-1252     from,to    cp1252", "1250   windows-1250     from ",
                             "65001  utf-8            from,to", "932    shift_jis        from,to    sjis, cp932, ms932"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// ---------------------------------------------------------------------------
// Conversion.

struct ConvertCase {
    const char *name;
    std::vector<std::string> args;
    // Strings rather than char pointers, since UTF-16 text contains zero bytes; such values are
    // built with an explicit length.
    std::string input, output;
    int status;
    const char *message;  // expected in stderr; "" for none
};

TEST_F(Cli, ConvertCases)
{
    const std::string lone("\x00\xD8", 2);
    const ConvertCase cases[] = {
        {"single-byte to UTF-8", {"-f", "cp1252", "-t", "utf-8"}, "caf\xe9 \x80", "caf\xc3\xa9 \xe2\x82\xac", 0, ""},
        {"names matched loosely", {"convert", "--from-code=Windows_1252", "--to-code", "UTF8"}, "\x80",
         "\xe2\x82\xac", 0, ""},
        {"UTF-8 to UTF-16LE", {"-f", "utf8", "-t", "ucs-2"}, "a\xe2\x82\xac", std::string("a\0\xac\x20", 4), 0, ""},
        {"replaced", {"-f", "utf-8", "-t", "latin1"}, "a\xe2\x82\xac" "b", "a?b", 1,
         "<stdin>: byte 1: U+20AC is not in iso-8859-1, replaced by \"?\""},
        {"dropped with -c", {"-c", "-f", "utf-8", "-t", "28591"}, "a\xe2\x82\xac" "b", "ab", 1,
         "byte 1: U+20AC is not in iso-8859-1, dropped"},
        {"iconv's //IGNORE is -c", {"-f", "utf-8", "-t", "latin1//IGNORE"}, "a\xe2\x82\xac" "b", "ab", 1,
         "U+20AC is not in iso-8859-1, dropped"},
        {"//IGNORE drops only what has no stand-in", {"-f", "utf-8", "-t", "latin1//TRANSLIT//IGNORE"},
         "a\xe2\x82\xac\xe4\xb8\xad" "b", "aEURb", 1, "U+4E2D is not in iso-8859-1, dropped"},
        {"fallback stand-in", {"-f", "utf-8", "-t", "ascii"}, "caf\xc3\xa9", "cafe", 1,
         "byte 3: U+00E9 is not in us-ascii, replaced by \"e\""},
        {"a lost pair is one character", {"-f", "utf-8", "-t", "cp1252"}, "x\xf0\x9f\x98\x80y", "x?y", 1,
         "byte 1: U+1F600 is not in windows-1252"},
        {"a question mark is exact", {"-f", "utf-8", "-t", "latin1"}, "?", "?", 0, ""},
        // Eight units at a time: ASCII as it is, U+0080 past it judged.
        {"U+0080 after ASCII", {"-f", "utf-8", "-t", "cp1252"}, "abcdefg\xc2\x80" "abcdefgh\xc3\xa9",
         "abcdefg?abcdefgh\xe9", 1, "byte 7: U+0080 is not in windows-1252"},
        {"single-byte to single-byte", {"-f", "cp1252", "-t", "latin1"}, "\x80\xe9", "?\xe9", 1,
         "byte 0: U+20AC is not in iso-8859-1"},
        {"Shift-JIS to UTF-8", {"-f", "sjis", "-t", "utf-8"}, "\x82\xa0" "A\xb1",
         "\xe3\x81\x82" "A\xef\xbd\xb1", 0, ""},
        {"UTF-8 to Shift-JIS", {"-f", "utf-8", "-t", "ms932"}, "\xe3\x81\x82\xe3\x81\x84x\xef\xbd\xb1",
         "\x82\xa0\x82\xa2x\xb1", 0, ""},
        {"Shift-JIS lacks a character", {"-f", "utf-8", "-t", "shift_jis"}, "\xe3\x81\x82\xc3\xa9\xe3\x81\x84",
         "\x82\xa0" "e\x82\xa2", 1, "byte 3: U+00E9 is not in shift_jis, replaced by \"e\""},
        {"malformed UTF-8 stops", {"-f", "utf-8", "-t", "utf-16le"}, "ab\xc3(x", std::string("a\0b\0", 4), 1,
         "<stdin>: byte 2: malformed UTF-8 (byte 0xC3), conversion stopped"},
        {"malformed UTF-8 dropped with -c", {"-c", "-f", "utf-8", "-t", "latin1"}, "ab\xc3(x\xff", "ab(x", 1,
         "byte 5: malformed UTF-8 (byte 0xFF), dropped"},
        {"UTF-8 cut off at the end", {"-f", "utf-8", "-t", "latin1"}, "ab\xe2\x82", "ab", 1,
         "byte 2: incomplete character at end of input (byte 0xE2)"},
        {"Shift-JIS lead byte at the end", {"-f", "sjis", "-t", "utf-8"}, "A\x82", "A", 1,
         "byte 1: incomplete character at end of input (byte 0x82)"},
        {"half a UTF-16 unit at the end", {"-f", "utf-16le", "-t", "utf-8"}, std::string("A\0B", 3), "A", 1,
         "byte 2: incomplete character"},
        {"lone surrogate to UTF-8", {"-f", "utf-16le", "-t", "utf-8"}, std::string("A\0", 2) + lone + std::string("B\0", 2),
         "A", 1, "byte 2: malformed UTF-16, a high surrogate without its low one (bytes 0x00 0xD8), conversion stopped"},
        {"UTF-16BE to cp1252", {"-f", "utf-16be", "-t", "cp1252"}, std::string("\x20\xac\0A", 4), "\x80" "A", 0, ""},
        {"a low surrogate alone", {"-c", "-f", "utf-16be", "-t", "utf-8"}, std::string("\xdc\0\0A", 4), "A", 1,
         "byte 0: malformed UTF-16, a low surrogate without its high one (bytes 0xDC 0x00), dropped"},
        // Malformed Shift-JIS: a lead byte without a trail byte.  0x80,
        // 0xA0 and 0xFD-0xFF are characters of their own, read through
        // the table (undefined in this one).
        {"Shift-JIS lead without trail", {"-f", "sjis", "-t", "utf-8"}, "A\x81\x7f", "A", 1,
         "<stdin>: byte 1: malformed Shift-JIS (bytes 0x81 0x7F), conversion stopped"},
        {"Shift-JIS 0xFF through the table", {"-f", "sjis", "-t", "utf-8"}, "A\xff", "A", 1,
         "byte 1: undefined in shift_jis (byte 0xFF), conversion stopped"},
        {"Shift-JIS malformed dropped", {"-c", "-f", "sjis", "-t", "utf-8"}, "A\xa0\xfd" "B\x81\x7f", "AB\x7f", 1,
         "byte 2: undefined in shift_jis (byte 0xFD), dropped"},
        // Byte-order marks: utf-16 reads either, removes it, takes
        // little-endian without one; utf-16le/be keep it as a character.
        {"utf-16 with FF FE", {"-f", "utf-16", "-t", "utf-8"}, std::string("\xff\xfe" "A\0", 4), "A", 0, ""},
        {"utf-16 with FE FF", {"-f", "unicode", "-t", "utf-8"}, std::string("\xfe\xff\0A", 4), "A", 0, ""},
        {"utf-16 without a mark", {"-f", "ucs-2", "-t", "utf-8"}, std::string("A\0", 2), "A", 0, ""},
        {"utf-16le keeps a mark", {"-f", "utf-16le", "-t", "utf-8"}, std::string("\xff\xfe" "A\0", 4),
         "\xef\xbb\xbf" "A", 0, ""},
        {"-t utf-16 writes FF FE", {"-f", "utf-8", "-t", "utf-16"}, "A", std::string("\xff\xfe" "A\0", 4), 0, ""},
        {"-t utf-16be writes none", {"-f", "utf-8", "-t", "utf-16be"}, "A", std::string("\0A", 2), 0, ""},
        {"--add-signature", {"--add-signature", "-f", "latin1", "-t", "utf-8"}, "A", "\xef\xbb\xbf" "A", 0, ""},
        {"--remove-signature", {"--remove-signature", "-f", "utf-8", "-t", "latin1"}, "\xef\xbb\xbf" "A\xef\xbb\xbf",
         "A?", 1, "byte 4: U+FEFF is not in iso-8859-1"},
        // Bundled short options; -s keeps the messages back, not the status.
        {"-cs", {"-cs", "-f", "utf-8", "-t", "latin1"}, "a\xe2\x82\xac" "b\xff", "ab", 1, ""},
        {"-cf CP", {"-cf", "utf-8", "-tlatin1"}, "a\xe2\x82\xac", "a", 1, "U+20AC is not in iso-8859-1, dropped"},
        // //TRANSLIT: readable ASCII stand-ins, several characters long
        // where need be; what the target has stays.
        {"//TRANSLIT", {"-f", "utf-8", "-t", "latin1//TRANSLIT"},
         "\xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d \xe2\x80\xa6 \xc3\x9f", "EUR \"q\" ... \xdf", 1,
         "byte 0: U+20AC is not in iso-8859-1, replaced by \"EUR\""},
        {"//TRANSLIT where the target lacks it", {"-f", "utf-8", "-t", "ascii//TRANSLIT"}, "\xc3\x9f\xc2\xa9", "ss(C)", 1,
         "U+00DF is not in us-ascii, replaced by \"ss\""},
        {"--verbose names the file", {"--verbose", "-f", "utf-8", "-t", "latin1"}, "a", "a", 0, "<stdin>:\n"},
    };
    for (const auto &c : cases) {
        Result r = Run(c.args, c.input);
        EXPECT_EQ(r.out, c.output) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        if (*c.message)
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
        else
            EXPECT_EQ(r.err, "") << c.name;
    }
}

TEST_F(Cli, ConvertFilesOutputAndMessageLimit)
{
    fs::path a = dir_ / "a.txt", b = dir_ / "b.txt", out = dir_ / "out.txt";
    WriteFile(a, "caf\xe9\n");
    WriteFile(b, "\x80\n");
    // Several files in order, "-" for stdin; messages name the file.
    Result r = Run({"-f", "cp1252", "-t", "latin1", "-o", out.string(), a.string(), "-", b.string()}, "x\n");
    // The euro sign in the last file is not in latin1, and that one loss sets the status of the
    // whole run.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile(out), "caf\xe9\nx\n?\n");
    // Offsets start again at 0 for each file.
    EXPECT_NE(r.err.find(b.string() + ": byte 0: U+20AC"), std::string::npos) << r.err;
    // Output onto an input goes through a temporary file.
    r = Run({"-f", "cp1252", "-t", "utf-16le", "-o", a.string(), a.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // Five characters become ten bytes. Had the output been opened directly, the input would have
    // been truncated before it was read.
    EXPECT_EQ(ReadFile(a), std::string("c\0a\0f\0\xe9\0\n\0", 10));
    EXPECT_FALSE(fs::exists(a.string() + ".tintl-tmp"));
    // Ten messages, then a count.
    std::string euros;
    for (int i = 0; i < 25; ++i)
        euros += "\xe2\x82\xac";
    r = Run({"-f", "utf-8", "-t", "latin1"}, euros);
    EXPECT_EQ(r.out, std::string(25, '?'));
    // A euro sign takes three bytes, so the characters are at 0, 3, 6 and so on. The tenth is at
    // 27 and is the last one reported; the eleventh at 30 is silent, and 25 - 10 leaves the 15 in
    // the count.
    EXPECT_NE(r.err.find("byte 27: U+20AC"), std::string::npos);
    EXPECT_EQ(r.err.find("byte 30: U+20AC"), std::string::npos);
    EXPECT_NE(r.err.find("15 more characters not in iso-8859-1 replaced"), std::string::npos) << r.err;
    // So for every kind of problem: random bytes with -c.
    std::string noise;
    // 37 is odd, so i * 37 runs through all 128 residues before it repeats. The bytes cover 0x80
    // to 0xFF and are the same on each run.
    for (int i = 0; i < 5000; ++i)
        noise += static_cast<char>(0x80 + (i * 37) % 128);
    r = Run({"-c", "-f", "utf-8", "-t", "latin1"}, noise);
    EXPECT_EQ(r.status, 1);
    EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 22) << r.err;  // ten a kind, two counts
    EXPECT_NE(r.err.find("more malformed sequences dropped"), std::string::npos) << r.err;
    // The stand-ins are listed.
    r = Run({"--list-stand-ins"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("U+20AC\t\xe2\x82\xac\tEUR\n"), std::string::npos);
    // A missing -f or -t is the locale's character set, as for iconv.
    r = Run({"-t", "utf-8"}, "\xe9", {"TINTL_TABLES=@", "LANG=xx_XX.ISO-8859-1"});
    // The character set comes from the part of LANG after the dot; language and country are made
    // up here.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\xc3\xa9");
}

// Inputs larger than a block, with a multi-byte character across every
// block boundary; the output must equal the per-character conversion.
TEST_F(Cli, BlockBoundariesInsideCharacters)
{
    // Goes past offsets 65536, 131072 and 196608, the multiples of 64 KiB that the shifts are
    // meant to hit.
    const size_t size = 3 * 65536 + 100;
    // Three shifts suit the three-byte UTF-8 characters. At offset 65536 a shift of 0 cuts one
    // after its first byte, 1 falls between two characters and 2 cuts after the second byte. An
    // odd shift also splits the two-byte Shift-JIS codes and the four-byte surrogate pairs.
    for (int shift = 0; shift < 3; ++shift) {
        // Shift-JIS: lead bytes at odd and even offsets of the boundary.
        std::string sjis(static_cast<size_t>(shift), 'A'), utf8Expected(static_cast<size_t>(shift), 'A');
        while (sjis.size() < size) {
            sjis += "\x82\xa0";
            utf8Expected += "\xe3\x81\x82";
        }
        Result r = Run({"-f", "sjis", "-t", "utf-8"}, sjis);
        EXPECT_EQ(r.status, 0) << r.err;
        // The strings are compared inside EXPECT_TRUE so that a failure does not print some 200 KB
        // of text.
        EXPECT_TRUE(r.out == utf8Expected) << "Shift-JIS, shift " << shift;
        // And back.
        r = Run({"-f", "utf-8", "-t", "sjis"}, utf8Expected);
        EXPECT_TRUE(r.out == sjis) << "UTF-8 to Shift-JIS, shift " << shift;
        // UTF-16 surrogate pairs across the boundary, to UTF-8.
        std::string utf16, utf8;
        for (int i = 0; i < shift; ++i) {
            utf16 += std::string("A\0", 2);
            utf8 += 'A';
        }
        while (utf16.size() < size) {
            // 0x1F600 - 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00. In little-endian
            // order that is 3D D8 00 DE.
            utf16 += std::string("\x3d\xd8\x00\xde", 4);  // U+1F600
            utf8 += "\xf0\x9f\x98\x80";
        }
        r = Run({"-f", "utf-16le", "-t", "utf-8"}, utf16);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == utf8) << "UTF-16, shift " << shift;
        r = Run({"-f", "utf-8", "-t", "utf-16le"}, utf8);
        EXPECT_TRUE(r.out == utf16) << "UTF-8 to UTF-16, shift " << shift;
    }
    // The offset in a message counts from the start of the file, not of a block.
    std::string text(200000, 'a');
    // Three letters make way for three bytes, so the length stays the same. Offset 150001 lies
    // beyond two blocks of 65536; counted within its block it would be 18929.
    text.replace(150001, 3, "\xe2\x82\xac");
    Result r = Run({"-f", "utf-8", "-t", "latin1"}, text);
    EXPECT_NE(r.err.find("byte 150001: U+20AC"), std::string::npos) << r.err;
}

// Into cp1252, the units it has at their own bytes are written sixteen a
// step and the others of a step looked up one by one, or all gathered
// when they are many: a lost character at each place of such steps, in
// sparse and dense text, is replaced and reported at its own byte.
TEST_F(Cli, SingleByteTargetLostAnywhere)
{
    struct Piece {
        const char *utf8, *cp1252;
    };
    const Piece pieces[] = {{"a", "a"},        {"\xc3\xa9", "\xe9"}, {" ", " "},   {"\xe2\x82\xac", "\x80"},
                            {"\xc3\xbf", "\xff"}, {"Z", "Z"},          {"\xc2\xa0", "\xa0"}, {"\xc2\x82", "\x82"}};
    for (bool dense : {false, true}) {
        std::string text, expected;
        std::vector<size_t> starts;
        for (size_t i = 0; starts.size() < 70; ++i) {
            size_t pick = dense ? (i % 3 ? 3 : i % 8) : (i * 5 + i / 7) % std::size(pieces);
            starts.push_back(text.size());
            text += pieces[pick].utf8;
            expected += pieces[pick].cp1252;
        }
        for (size_t k = 0; k < starts.size(); k += 3) {
            std::string lost = text.substr(0, starts[k]) + "\xc4\x80" + text.substr(starts[k]);  // U+0100
            Result r = Run({"-f", "utf-8", "-t", "cp1252"}, lost);
            EXPECT_EQ(r.status, 1) << k;
            EXPECT_TRUE(r.out == expected.substr(0, k) + "?" + expected.substr(k)) << (dense ? "dense, " : "") << k;
            EXPECT_NE(r.err.find("byte " + std::to_string(starts[k]) + ": U+0100 is not in windows-1252"),
                      std::string::npos)
                << r.err;
        }
        Result r = Run({"-f", "utf-8", "-t", "cp1252"}, text);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == expected) << (dense ? "dense" : "sparse");
    }
}

// Shift-JIS is read 64 bytes a step where its trail bytes are sound: a
// malformed lead byte at any place of a long text, after runs of lead-range
// bytes of either parity, stops the conversion at that byte, with the
// characters before it written.
TEST_F(Cli, ShiftJisMalformedAnywhere)
{
    // Pairs whose trail byte lies in the lead range, single bytes, ASCII.
    const std::vector<std::string> pieces = {"\x82\xa0", "\x81\x81", "\x88\x9f", "A", "\xb1", "\x82\xa2"};
    std::string text;
    std::vector<size_t> starts;
    for (size_t i = 0; text.size() < 400; ++i) {
        starts.push_back(text.size());
        text += pieces[(i * 7 + i / 5) % pieces.size()];
    }
    for (size_t k = 0; k < starts.size(); k += 3) {
        size_t at = starts[k];
        std::string bad = text.substr(0, at) + "\x81\x20" + text.substr(at);
        Result whole = Run({"-f", "sjis", "-t", "utf-8"}, text.substr(0, at));
        Result r = Run({"-f", "sjis", "-t", "utf-8"}, bad);
        EXPECT_EQ(r.status, 1) << at;
        EXPECT_TRUE(r.out == whole.out) << "at " << at;
        EXPECT_NE(r.err.find("byte " + std::to_string(at) + ": malformed Shift-JIS (bytes 0x81 0x20)"),
                  std::string::npos)
            << r.err;
    }
}

// A progress bar on a terminal for a large file, never when stderr is a
// file or a pipe.
TEST_F(Cli, ProgressOnlyOnATerminal)
{
    if (std::system("script --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no script(1) to give the tool a terminal";
    fs::path big = dir_ / "big.txt", typescript = dir_ / "typescript";
    WriteFile(big, std::string(9u << 20, 'a'));
    // The same file first with stderr in a file, where the bar must stay away. The run under
    // script below then differs in the terminal.
    Result r = Run({"-f", "cp1252", "-t", "utf-8", big.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // With -e script passes on the exit status of the command. The converted text goes to
    // /dev/null inside the quotes, so what the typescript records is the tool's stderr.
    std::string command = "TINTL_TABLES=" + dir_.string() + " script -qfec '" + TINTL_CLI_PATH +
                          " -f cp1252 -t utf-8 " + big.string() + " >/dev/null' " + typescript.string() +
                          " </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string shown = ReadFile(typescript);
    EXPECT_NE(shown.find("100%"), std::string::npos) << shown.substr(0, 200);
    EXPECT_NE(shown.find("[####"), std::string::npos);
}

// A large stream converted through pipes: memory stays flat.
TEST_F(Cli, LargeStreamInBoundedMemory)
{
#ifdef TINTL_CLI_SANITIZED
    const size_t total = 32u << 20;
#else
    const size_t total = 200u << 20;
#endif
    const std::string line = "Gr\xfc\xdf" "e, \x80uro!\n";  // cp1252
    const std::string lineOut = "Gr\xc3\xbc\xc3\x9f" "e, \xe2\x82\xacuro!\n";
    const size_t reps = total / line.size();

    toolrun::Started child = toolrun::Start({.program = TINTL_CLI_PATH,
                                             .args = {"-f", "cp1252", "-t", "utf-8"},
                                             .stdinPipe = true,
                                             .stdoutPipe = true,
                                             .env = {"TINTL_TABLES=" + dir_.string()},
                                             .unset = kOurs},
                                            dir_);
    ASSERT_GT(child.pid, 0);
    const int toChild = child.stdinFd;
    child.stdinFd = -1;  // the writer closes it
    std::thread writer([&] {
        std::string chunk;
        for (int i = 0; i < 4096; ++i)
            chunk += line;
        size_t written = 0;
        while (written < reps) {
            size_t n = std::min<size_t>(4096, reps - written);
            const char *p = chunk.data();
            size_t left = n * line.size();
            while (left) {
                ssize_t w = write(toChild, p, left);
                if (w <= 0)
                    break;
                p += w;
                left -= static_cast<size_t>(w);
            }
            written += n;
        }
        close(toChild);
    });
    size_t got = 0, mismatches = 0, at = 0;
    std::vector<char> buffer(1 << 16);
    ssize_t n;
    long peak = 0;
    for (int reads = 0; (n = read(child.stdoutFd, buffer.data(), buffer.size())) > 0; ++reads) {
        if (reads % 64 == 0)
            peak = std::max(peak, PeakKiB(child.pid));
        for (ssize_t i = 0; i < n; ++i) {
            mismatches += buffer[static_cast<size_t>(i)] != lineOut[at];
            at = at + 1 == lineOut.size() ? 0 : at + 1;
        }
        got += static_cast<size_t>(n);
    }
    writer.join();
    Result r = toolrun::Finish(child);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(got, reps * lineOut.size());
    EXPECT_EQ(mismatches, 0u);
    // Peak resident size: the program and its libraries plus a few blocks.
    EXPECT_GT(peak, 0);
#ifdef TINTL_CLI_SANITIZED
    EXPECT_LT(peak, 200 * 1024) << "KiB";
#else
    EXPECT_LT(peak, 16 * 1024) << "KiB";
#endif
}

// ---------------------------------------------------------------------------
// Sorting and the text services.

TEST_F(Cli, SortByLanguage)
{
    // A comes before a in the input; as the two sort equal, their order in the output shows
    // whether the sort is stable.
    const std::string words = "b\n\xc3\xa4rger\nA\na\nzebra\nAal\n";
    // With -r the equal lines A and a keep their input order, and -u keeps the first of them, A.
    // LC_COLLATE outranks LANG: with C the umlaut goes to the end although LANG says German.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string output;
    } cases[] = {
        // Unlisted characters sort after every letter; case is equal and stable.
        {{"sort", "-l", "en", "--variant", "0", "-s"}, {"TINTL_TABLES=@"}, "A\na\nAal\nb\nzebra\n\xc3\xa4rger\n"},
        {{"sort", "-l", "de", "--variant", "0", "-s"}, {"TINTL_TABLES=@"}, "A\na\nAal\n\xc3\xa4rger\nb\nzebra\n"},
        {{"sort", "--variant", "0", "-s"}, {"TINTL_TABLES=@", "LANG=de_DE.UTF-8"}, "A\na\nAal\n\xc3\xa4rger\nb\nzebra\n"},
        {{"sort", "--variant", "0", "-s"}, {"TINTL_TABLES=@", "LANG=de_DE.UTF-8", "LC_COLLATE=C"}, "A\na\nAal\nb\nzebra\n\xc3\xa4rger\n"},
        {{"sort", "-l", "de", "--variant", "0", "-s", "-r"}, {"TINTL_TABLES=@"}, "zebra\nb\n\xc3\xa4rger\nAal\nA\na\n"},
        {{"sort", "-l", "de", "--variant", "0", "-u"}, {"TINTL_TABLES=@"}, "A\nAal\n\xc3\xa4rger\nb\nzebra\n"},
    };
    for (const auto &c : cases) {
        Result r = Run(c.args, words, c.env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.output) << c.args.back();
    }
    // Single-byte input is sorted as it stands and written unchanged; the
    // last line gains its newline.
    Result r = Run({"sort", "-l", "de", "--variant", "0", "--encoding", "latin1"}, "b\r\n\xe4rger\r\na");
    // The carriage returns stay with their lines. The line "a" had no ending and gets a bare
    // newline, not the \r\n of its neighbours.
    EXPECT_EQ(r.out, "a\n\xe4rger\r\nb\r\n");
    r = Run({"sort", "-l", "en", "--variant", "0"}, "\xff\na\n");
    // Unlike a conversion, sorting loses nothing here: the malformed line is written out
    // unchanged, so the status is 0 and the message is a notice.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "a\n\xff\n");
    EXPECT_NE(r.err.find("<stdin>:1: malformed UTF-8 (byte 0: 0xFF)"), std::string::npos) << r.err;
    // xx has the form of a language but no table, so this passes the check on two letters and
    // fails at the lookup.
    r = Run({"sort", "-l", "xx", "--variant", "0"}, "a\nb\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("language 'xx', variant 0"), std::string::npos) << r.err;
}

// Enough lines that the tool sorts in parts on several threads and merges
// them: the order must still be the stable one, forwards and reversed.
TEST_F(Cli, LargeSortIsStable)
{
    std::vector<std::string> words;
    // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same words on each run.
    uint32_t seed = 12345;
    for (int i = 0; i < 120000; ++i) {
        std::string word;
        seed = seed * 1103515245 + 12345;
        // The cast applies before the remainder and the shifted value is at most 65535, so the
        // length is from 1 to 4.
        int length = 1 + static_cast<int>(seed >> 16) % 4;
        for (int k = 0; k < length; ++k) {
            seed = seed * 1103515245 + 12345;
            int letter = static_cast<int>(seed >> 16) % 10;  // a-e, A-E: case sorts equal
            word += static_cast<char>(letter < 5 ? 'a' + letter : 'A' + letter - 5);
        }
        words.push_back(word);
    }
    std::string input;
    for (const auto &w : words)
        input += w + "\n";
    // Folding case gives the order of the en table for these words, since it weighs both cases of
    // a letter alike and rises from a to e. There are just 5 + 25 + 125 + 625 = 780 folded words
    // for 120000 lines, so ties are plentiful.
    auto lower = [](std::string w) {
        for (char &c : w)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return w;
    };
    for (bool reverse : {false, true}) {
        std::vector<std::string> expected = words;
        std::stable_sort(expected.begin(), expected.end(), [&](const std::string &a, const std::string &b) {
            // Reversed by exchanging the operands, not by turning the sorted list round, so equal
            // words keep their input order in both directions.
            return reverse ? lower(b) < lower(a) : lower(a) < lower(b);
        });
        std::string output;
        for (const auto &w : expected)
            output += w + "\n";
        Result r = Run(reverse ? std::vector<std::string>{"sort", "-l", "en", "--variant", "0", "-s", "-r"}
                               : std::vector<std::string>{"sort", "-l", "en", "--variant", "0", "-s"},
                       input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == output) << (reverse ? "reversed" : "forwards");
    }
}

TEST_F(Cli, CompareSplitHighestNormalize)
{
    struct Case {
        std::vector<std::string> args;
        std::string input, output;
    } cases[] = {
        {{"compare", "-l", "de", "\xc3\xa4", "b"}, "", "-1\n"},
        {{"compare", "-l", "en", "\xc3\xa4", "b"}, "", "1\n"},
        {{"compare", "ab", "AB"}, "", "1\n"},         // the multi-level order: a case difference, last
        {{"compare", "-V", "0", "ab", "AB"}, "", "0\n"},  // one variant, case-blind
        {{"compare", "ab", "abc"}, "", "-1\n"},
        {{"compare", "--ignore-right-tail", "ab", "abc"}, "", "0\n"},
        {{"compare", "--ignore-left-tail", "abc", "ab"}, "", "0\n"},
        {{"compare"}, "a\tb\nb\ta\n", "-1\n1\n"},
        {{"split", "-l", "sk", "1", "ch", "ca"}, "", "0\n1\n"},
        {{"split", "-l", "sk", "2", "xch"}, "", "1\n"},
        {{"split", "-l", "sk", "9", "abc"}, "", "3\n"},
        {{"split", "-l", "sk", "-f", "latin1", "1"}, "ch\n", "0\n"},
        {{"highest", "-l", "de", "latin1"}, "", "iso-8859-1\t0xFF\tU+00FF\t\xc3\xbf\n"},
        {{"normalize"}, "\xc3\x89t\xc3\xa9\n", "Ete\n"},
        {{"normalize", "-f", "latin1"}, "\xc9t\xe9\n", "Ete\n"},
        {{"normalize"}, "", ""},
    };
    for (const auto &c : cases) {
        Result r = Run(c.args, c.input);
        EXPECT_EQ(r.status, 0) << c.args[0] << " " << c.args.back() << "\n" << r.err;
        EXPECT_EQ(r.out, c.output) << c.args[0] << " " << c.args.back();
    }
    Result r = Run({"compare", "a"});
    EXPECT_EQ(r.status, 2);
    r = Run({"highest", "utf-8"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("not a single-byte code page"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Compressed Unicode.

TEST_F(Cli, CompressAndDecompress)
{
    // "Hello, мир!": 19 bytes.
    const std::string text = "Hello, \xd0\xbc\xd0\xb8\xd1\x80!";
    const std::string packed("\x16\x12\x00Hello, \x12\x3c\x04\x38\x04\x40\x04\x21\x00", 19);
    Result r = Run({"compress", "--raw", "--stats"}, text);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, packed);
    EXPECT_NE(r.err.find("11 characters, 19 bytes compressed, 1.727 bytes per character"), std::string::npos)
        << r.err;
    r = Run({"decompress", "--raw"}, packed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, text);
    r = Run({"compress", "-d", "--raw", "--to-code", "utf-16le"}, packed + packed);
    EXPECT_EQ(r.out.size(), 44u);
    std::string utf16(reinterpret_cast<const char *>(u"Hello, \u043c\u0438\u0440!"), 22);
    r = Run({"compress", "--raw", "--from-code", "utf-16le"}, utf16);
    EXPECT_EQ(r.out, packed);

    // The file: signature, the stream, the length and the CRC-32 of the
    // text as UTF-16LE (as zlib computes it).
    const std::string file = std::string("TUZ\x1a\x01\x00", 6) + packed + std::string("\x0b\0\0\0\0\0\0\0", 8) +
                             "\x65\x71\xd2\x19";
    r = Run({"compress"}, text);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, file);
    r = Run({"decompress"}, file);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, text);
    r = Run({"decompress"}, packed);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a compressed file of tintl (no signature); --raw reads a bare stream"),
              std::string::npos)
        << r.err;

    // Every cut of the stream is reported, never read beyond.
    for (size_t cut = 0; cut < packed.size(); ++cut) {
        if (cut == 0)
            continue;  // empty input: nothing to decompress
        r = Run({"decompress", "--raw"}, packed.substr(0, cut));
        EXPECT_EQ(r.status, 1) << cut;
        EXPECT_NE(r.err.find("not a compressed stream"), std::string::npos) << cut << r.err;
        EXPECT_EQ(r.out, "") << cut;
    }
    r = Run({"decompress", "--raw"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The empty text is the one byte 00, and back.
    r = Run({"compress", "--raw"}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(1, '\0'));
    r = Run({"decompress", "--raw"}, std::string(1, '\0'));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // A run shorter than its own header.
    r = Run({"decompress", "--raw"}, std::string("\x0a\x02\x00", 3));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("byte 1: not a compressed stream: a run is shorter than its own header"),
              std::string::npos)
        << r.err;

    // A round trip of text with every kind of run.
    std::string mixed;
    for (int i = 0; i < 3000; ++i)
        mixed += i % 7 ? "abc \xd0\xb4\xd0\xb0 " : "\xe4\xb8\xad\xf0\x9f\x98\x80";
    fs::path in = dir_ / "mixed.txt", z = dir_ / "mixed.tuz";
    WriteFile(in, mixed);
    r = Run({"compress", "-o", z.string(), in.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Run({"decompress", z.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == mixed);

    // UTF-16 whose pairs straddle the ends of reads (64 KiB and 1 MiB) and
    // whose lone surrogate is named by its bytes, in either order.
    std::u16string units(600000, u'\u0434');
    for (size_t at : {32767u, 524287u})
        units.replace(at, 2, u"\U0001F600");
    units[599990] = 0xDC00;
    for (const char *code : {"utf-16le", "utf-16be"}) {
        std::string bytes(reinterpret_cast<const char *>(units.data()), 2 * units.size());
        if (code[6] == 'b')
            for (size_t i = 0; i < bytes.size(); i += 2)
                std::swap(bytes[i], bytes[i + 1]);
        WriteFile(in, bytes.substr(0, 2 * 599990));
        r = Run({"compress", "--from-code", code, "-o", z.string(), in.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        r = Run({"decompress", "--to-code", code, z.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == bytes.substr(0, 2 * 599990)) << code;
        WriteFile(in, bytes);
        r = Run({"compress", "--from-code", code, in.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string("byte 1199980: malformed UTF-16, a low surrogate without its high one ") +
                             (code[6] == 'b' ? "(bytes 0xDC 0x00)" : "(bytes 0x00 0xDC)")),
                  std::string::npos)
            << r.err;
    }
}

// A text of many streams' worth in one line, through files: the round trip
// is exact and memory stays flat; compressed data goes to a terminal only
// when forced.
TEST_F(Cli, CompressStreamsInBoundedMemory)
{
#ifdef TINTL_CLI_SANITIZED
    const size_t total = 8u << 20;
#else
    const size_t total = 48u << 20;
#endif
    std::string text;
    const std::string piece = "abc \xd0\xb4\xd0\xb0 \xe4\xb8\xad\xf0\x9f\x98\x80";  // pairs across stream ends
    while (text.size() < total)
        text += piece;
    fs::path in = dir_ / "line.txt", z = dir_ / "line.tuz", back = dir_ / "line.back";
    WriteFile(in, text);
    text.clear();
    // Runs args with stdout to a file, reading the child's peak while it runs.
    auto measured = [&](std::vector<std::string> args, const fs::path &to, long &peak) {
        toolrun::Started child =
            toolrun::Start({.program = TINTL_CLI_PATH, .args = std::move(args), .stdoutTo = to, .unset = kOurs}, dir_);
        peak = 0;
        while (toolrun::Running(child)) {
            peak = std::max(peak, PeakKiB(child.pid));
            usleep(2000);
        }
        return toolrun::Finish(child).status;
    };
    long compressPeak = 0, decompressPeak = 0;
    EXPECT_EQ(measured({"compress", in.string()}, z, compressPeak), 0);
    EXPECT_GT(fs::file_size(z), 0u);
    EXPECT_EQ(measured({"compress", "-d", z.string()}, back, decompressPeak), 0);
    EXPECT_TRUE(ReadFile(back) == ReadFile(in));
#ifdef TINTL_CLI_SANITIZED
    const long limit = 200 * 1024;
#else
    const long limit = 32 * 1024;
#endif
    EXPECT_LT(compressPeak, limit) << "KiB";
    EXPECT_LT(decompressPeak, limit) << "KiB";

    if (std::system("script --version >/dev/null 2>&1") != 0)
        return;
    fs::path small = dir_ / "small.txt", typescript = dir_ / "typescript";
    WriteFile(small, "abc");
    for (const char *force : {"", " -f"}) {
        std::string command = std::string("script -qfec '") + TINTL_CLI_PATH + " compress" + force + " " +
                              small.string() + "' " + typescript.string() + " </dev/null >/dev/null 2>&1";
        int status = std::system(command.c_str());
        std::string shown = ReadFile(typescript);
        if (*force) {
            EXPECT_EQ(status, 0) << shown;
        } else {
            EXPECT_NE(status, 0);
            EXPECT_NE(shown.find("compressed data not written to a terminal; use -f"), std::string::npos) << shown;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The default table file against the system's iconv, on every code page
// both know: each byte that iconv decodes must decode alike, and encode
// back to itself.  The two draw on different mapping sources, which part
// on a few bytes of some code pages (the micro sign of the IBM PC pages,
// for one), so a handful of differences per code page is tolerated and
// printed; a systematic fault differs on many.

#ifdef TINTL_DEFAULT_TABLES_DIR
class DefaultTables : public Cli {};

// US-ASCII under every name iconv users give it; the C locale's character
// set is it, so a missing -f reads ASCII there.
TEST_F(DefaultTables, AsciiByItsNames)
{
    // Given in env, this takes the place of the suite's small test file.
    const std::string tables = std::string("TINTL_TABLES=") + TINTL_DEFAULT_TABLES_DIR;
    for (const char *name : {"ascii", "us-ascii", "ANSI_X3.4-1968", "646"}) {
        Result r = Run({"-f", "utf-8", "-t", name}, "abc\xc3\xa9\x7f", {tables});
        EXPECT_EQ(r.out, "abce\x7f") << name;
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_NE(r.err.find("U+00E9 is not in us-ascii"), std::string::npos) << name << r.err;
    }
    Result r = Run({"-t", "utf-16le"}, "ab", {tables, "LC_ALL=C"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("a\0b\0", 4));
}

TEST_F(DefaultTables, AgreesWithIconvOnEveryCodePageBothKnow)
{
    if (std::system("iconv --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no iconv";
    const std::vector<std::string> env = {std::string("TINTL_TABLES=") + TINTL_DEFAULT_TABLES_DIR};
    const std::pair<int, const char *> pages[] = {
        {437, "CP437"}, {737, "CP737"}, {775, "CP775"}, {850, "CP850"}, {852, "CP852"}, {855, "CP855"},
        {857, "CP857"}, {860, "CP860"}, {861, "CP861"}, {862, "CP862"}, {863, "CP863"}, {864, "CP864"},
        {865, "CP865"}, {866, "CP866"}, {869, "CP869"}, {874, "CP874"}, {1250, "CP1250"}, {1251, "CP1251"},
        {1252, "CP1252"}, {1253, "CP1253"}, {1254, "CP1254"}, {1255, "CP1255"}, {1256, "CP1256"},
        {1257, "CP1257"}, {1258, "CP1258"}, {10000, "MACINTOSH"}, {10007, "MAC-CYRILLIC"}, {20866, "KOI8-R"},
        {21866, "KOI8-U"}, {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"}, {28593, "ISO-8859-3"},
        {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"}, {28597, "ISO-8859-7"},
        {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"}, {28600, "ISO-8859-10"}, {28601, "ISO-8859-11"},
        {28603, "ISO-8859-13"}, {28604, "ISO-8859-14"}, {28605, "ISO-8859-15"}, {932, "CP932"},
    };
    Result list = Run({"-l"}, "", env);
    ASSERT_EQ(list.status, 0) << list.err;
    int compared = 0;
    for (const auto &[cp, iconvName] : pages) {
        if (list.out.find("\n" + std::to_string(cp) + " ") == std::string::npos)
            continue;  // not in the table file
        // Every character on a line of its own; a line either cannot decode
        // comes out empty with -c.
        std::vector<std::string> codes;
        if (cp == 932) {
            for (int lead : {0x82, 0x83, 0x84, 0x88, 0x89, 0x90, 0x98, 0x99, 0xE0, 0xEA})
                for (int trail = 0x40; trail <= 0xFC; ++trail)
                    if (trail != 0x7F)
                        codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
        } else {
            for (int b = 0; b < 256; ++b)
                if (b != '\n' && b != '\r')
                    codes.emplace_back(1, static_cast<char>(b));
        }
        std::string input;
        for (const auto &code : codes)
            input += code + "\n";
        fs::path in = dir_ / "iconv-in", out = dir_ / "iconv-out";
        WriteFile(in, input);
        std::string command = std::string("iconv -c -f ") + iconvName + " -t UTF-8 < " + in.string() + " > " +
                              out.string() + " 2>/dev/null";
        // iconv -c exits 1 when it dropped a byte; anything else is a failure to run it.
        const int ran = std::system(command.c_str());
        ASSERT_TRUE(ran != -1 && WIFEXITED(ran) && WEXITSTATUS(ran) <= 1) << command;
        std::string theirs = ReadFile(out);
        Result ours = Run({"-c", "-f", std::to_string(cp), "-t", "utf-8"}, input, env);
        std::vector<std::string> a, b;
        for (auto [text, lines] : {std::pair{&theirs, &a}, std::pair{&ours.out, &b}}) {
            std::stringstream s(*text);
            std::string line;
            while (std::getline(s, line))
                lines->push_back(line);
        }
        ASSERT_EQ(a.size(), codes.size()) << iconvName;
        ASSERT_EQ(b.size(), codes.size()) << iconvName;
        std::string both, back, differences;
        int differ = 0, decoded = 0;
        for (size_t i = 0; i < codes.size(); ++i) {
            if (a[i].empty())
                continue;
            if (codes[i].size() == 2) {
                // iconv -c drops a lead byte it cannot pair and decodes the
                // trail byte alone: that is no decoding of the code.
                auto trail = static_cast<uint8_t>(codes[i][1]);
                std::string alone(1, static_cast<char>(trail));
                if (trail >= 0xA1 && trail <= 0xDF) {
                    unsigned u = 0xFF61 + trail - 0xA1;
                    alone = {static_cast<char>(0xE0 | u >> 12), static_cast<char>(0x80 | (u >> 6 & 0x3F)),
                             static_cast<char>(0x80 | (u & 0x3F))};
                }
                if (a[i] == alone)
                    continue;
            }
            ++decoded;
            if (a[i] != b[i]) {
                ++differ;
                differences += " " + std::to_string(static_cast<uint8_t>(codes[i][0])) +
                               (codes[i].size() > 1 ? ":" + std::to_string(static_cast<uint8_t>(codes[i][1])) : "");
                continue;
            }
            both += a[i] + "\n";
            back += codes[i] + "\n";
        }
        // What both decode alike encodes back to the same bytes.
        Result encoded = Run({"-f", "utf-8", "-t", std::to_string(cp)}, both, env);
        EXPECT_TRUE(encoded.out == back) << iconvName << " does not encode back";
        int tolerated = cp == 932 ? decoded / 100 : 4;
        EXPECT_LE(differ, tolerated) << iconvName << " differs on" << differences;
        if (differ)
            std::printf("  %s: %d of %d characters decode differently from iconv:%s\n", iconvName, differ, decoded,
                        differences.c_str());
        ++compared;
    }
    EXPECT_GT(compared, 0);
}
#endif
