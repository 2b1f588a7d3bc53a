// tintl sort run as a user runs it: sort(1)'s options against sort(1)
// itself where the two orders coincide, the language order with its
// variants, bad input, spilling to temporary files within a small -S, and
// a run killed by a signal, and EBCDIC text, whose line feed is 0x25.
//
// The test tables: en weighs ASCII by its code (so its order is the C
// locale's) in variants 0 and 2, and folds a-z onto A-Z in variant 1 (as
// sort -f does); de weighs a, A, a-umlaut, A-umlaut and b as
//   variant 0: a = A = ae < b        (case- and accent-blind)
//   variant 1: a = A < ae = AE < b   (accent-aware, case-blind)
//   variant 2: a < A < ae < AE < b   (case- and accent-aware)
// Code page 37 has EBCDIC's bytes for ASCII (see Ebcdic) and the rest of
// U+0000-U+00FF on the bytes left over; 0x0A is U+008E, 0x15 NEL, 0xA0 U+00B5.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tablefile.h"
#include "test_pages.h"
#include "tintl.h"
#include "run_tool.h"

namespace {

namespace fs = std::filesystem;
using toolrun::ReadFile;
using toolrun::Result;
using toolrun::WriteFile;

class Sort : public ::testing::Test {
protected:
    static fs::path dir_;
    static void SetUpTestSuite();
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // Starts program with args and env added (the locale, table and
    // TMPDIR variables dropped); stdin from the file "stdin" of the test
    // directory, or a pipe whose write end the result holds.
    static toolrun::Started Start(const std::string &program, std::vector<std::string> args,
                                  std::vector<std::string> env, bool stdinPipe)
    {
        return toolrun::Start({.program = program,
                               .args = std::move(args),
                               .stdinFrom = stdinPipe ? fs::path() : dir_ / "stdin",
                               .stdinPipe = stdinPipe,
                               .env = std::move(env),
                               .unset = {"TINTL_TABLES", "LC_ALL", "LC_COLLATE", "LANG", "TMPDIR"}},
                              dir_);
    }
    static Result Finish(toolrun::Started child) { return toolrun::Finish(child); }
    // Sends sig to the sort child and checks that it died by it, left tmp
    // empty, and left outDir holding only "kept", as it was.
    static void ExpectDiesCleanly(toolrun::Started &child, int sig, const std::string &tmp, const std::string &outDir)
    {
        kill(child.pid, sig);
        Result r = toolrun::Finish(child);
        EXPECT_EQ(r.status, 128 + sig) << r.err;
        EXPECT_TRUE(fs::is_empty(Path(tmp))) << "signal " << sig;
        EXPECT_EQ(ReadFile(Path(outDir + "/kept")), "kept\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(Path(outDir)), fs::directory_iterator()), 1);
    }
    static Result RunProgram(const std::string &program, const std::vector<std::string> &args,
                             const std::string &input, const std::vector<std::string> &env)
    {
        WriteFile(dir_ / "stdin", input);
        return Finish(Start(program, args, env, false));
    }
    // tintl sort on the test tables (or those env names).
    static Result Tintl(std::vector<std::string> args, const std::string &input = "",
                        std::vector<std::string> env = {})
    {
        args.insert(args.begin(), "sort");
        return Command(args, input, env);
    }
    // Any tintl subcommand, the same way.
    static Result Command(std::vector<std::string> args, const std::string &input = "",
                          std::vector<std::string> env = {})
    {
        bool tables = false;
        for (const auto &e : env)
            tables = tables || e.rfind("TINTL_TABLES=", 0) == 0;
        if (!tables)
            env.push_back("TINTL_TABLES=" + (dir_ / "tables").string());
        return RunProgram(TINTL_CLI_PATH, args, input, env);
    }
    static fs::path Path(const std::string &name) { return dir_ / name; }
};

fs::path Sort::dir_;

// EBCDIC (code page 37) bytes of the ASCII characters the tests use.
int EbcdicByte(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + (c <= 'i' ? 0x81 : c <= 'r' ? 0x91 - 9 : 0xA2 - 18);
    if (c >= 'A' && c <= 'Z')
        return EbcdicByte(static_cast<unsigned char>(c - 'A' + 'a')) + 0x40;
    if (c >= '0' && c <= '9')
        return c - '0' + 0xF0;
    const char *from = " .+-_,:\t\r\n";
    const int to[] = {0x40, 0x4B, 0x4E, 0x60, 0x6D, 0x6B, 0x7A, 0x05, 0x0D, 0x25};
    if (c == 0)
        return 0;
    const char *at = std::strchr(from, c);
    return at ? to[at - from] : -1;
}

std::string Ebcdic(const std::string &ascii)
{
    std::string out;
    for (unsigned char c : ascii) {
        int b = EbcdicByte(c);
        EXPECT_GE(b, 0) << "no EBCDIC byte for '" << c << "' in the test";
        out.push_back(static_cast<char>(b));
    }
    return out;
}

void Sort::SetUpTestSuite()
{
    dir_ = fs::temp_directory_path() / ("tintl-sort-test-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "tables");
    tablefile::TableFile file;
    testpages::AddLatin1(file);
    std::array<int, 256> ebcdic;  // byte to Unicode
    std::array<bool, 256> placed{};
    ebcdic.fill(-1);
    for (int c = 0; c < 128; ++c)
        if (int b = EbcdicByte(static_cast<unsigned char>(c)); b >= 0) {
            ebcdic[b] = c;
            placed[c] = true;
        }
    ebcdic[0x15] = 0x85;
    ebcdic[0x0A] = 0x8E;
    ebcdic[0xA0] = 0xB5;  // MICRO SIGN
    placed[0x85] = placed[0x8E] = placed[0xB5] = true;
    for (int b = 0, u = 0; b < 256; ++b)
        if (ebcdic[b] < 0) {
            while (placed[u])
                ++u;
            ebcdic[b] = u++;
        }
    std::array<uint16_t, 256> ebcdicTo;
    std::array<uint8_t, 256> ebcdicFrom;
    for (int b = 0; b < 256; ++b) {
        ebcdicTo[b] = static_cast<uint16_t>(ebcdic[b]);
        ebcdicFrom[ebcdic[b]] = static_cast<uint8_t>(b);
    }
    file.conv.push_back({37, CP_UNICODE, tablefile::ToUnicodeTable(ebcdicTo)});
    file.conv.push_back({CP_UNICODE, 37, tablefile::FromUnicodeTable(ebcdicFrom, {})});

    std::vector<tablefile::SortTable> sorts = testpages::EnglishSorts();
    // de: letters from 0x100 on, four steps a letter; a-umlaut between a and b.
    for (int variant = 0; variant < 3; ++variant) {
        std::vector<uint16_t> w(256, 0x0FFF);
        for (int i = 0; i < 128; ++i)
            w[i] = static_cast<uint16_t>(i);
        for (int i = 0; i < 26; ++i) {
            uint16_t base = static_cast<uint16_t>(0x100 + 8 * i);
            w['a' + i] = base;
            w['A' + i] = static_cast<uint16_t>(variant == 2 ? base + 1 : base);
        }
        uint16_t a = 0x100;
        w[0xE4] = static_cast<uint16_t>(variant == 0 ? a : a + 2);
        w[0xC4] = static_cast<uint16_t>(variant == 0 ? a : variant == 1 ? a + 2 : a + 3);
        tablefile::SortTable de;
        de.language = "de";
        de.variant = static_cast<uint16_t>(variant);
        de.weights = tablefile::EncodeU16s(w);
        sorts.push_back(de);
    }
    file.sortDir = *tablefile::GroupSortRuns(sorts);
    std::vector<uint16_t> norm(256);
    for (int i = 0; i < 256; ++i)
        norm[i] = static_cast<uint16_t>(i);
    file.norm = tablefile::EncodeU16s(norm);
    ASSERT_TRUE(tablefile::SaveFile((dir_ / "tables" / "TUINTL.TB").string(), tablefile::Write(file)));
}

// ---------------------------------------------------------------------------
// Beside sort(1) in the C locale: the en test table orders ASCII as the C
// locale does, so every option must give sort(1)'s output and status.

TEST_F(Sort, SameAnswersAsSortInTheCLocale)
{
    if (!fs::exists("/usr/bin/sort"))
        GTEST_SKIP() << "no /usr/bin/sort";
    const std::string words = "banana\nApple\ncherry\napple\nBanana\n\nbanana\n_x\n10\n9\n";
    const std::string table = "x b 3\ny a 10\nz b 2\nw  a 10\nv c -1\nu b 2.5\n";
    const std::string colons = "a:3:x\nb:1:y\nc:2:x\nd:1:x\ne::y\n";
    const std::string numbers = "10\n9\n-1\n1.5\n 2\nabc\n-0\n0\n007\n.5\n-.5\n1.50\n+3\n";
    const std::string zero = std::string("b\0a\nc\0a\0", 8);
    struct Case {
        std::vector<std::string> args;
        std::string input, second;  // second: a second file, for -m
    } cases[] = {
        {{}, "", ""},
        {{"-m"}, "", "\n"},
        {{"-c"}, "", ""},
        {{}, "no newline", ""},
        {{}, words, ""},
        {{"-r"}, words, ""},
        {{"-u"}, words + words, ""},
        {{"-f"}, words, ""},
        {{"-f", "-u"}, words, ""},
        {{"-s", "-f"}, words, ""},
        {{"-ur"}, words + "apple\n", ""},
        {{"-k2"}, table, ""},
        {{"-k2,2"}, table, ""},
        {{"-k2,2", "-k3,3n"}, table, ""},
        {{"-k2,2", "-k3,3nr"}, table, ""},
        {{"-k2,2", "-s"}, table, ""},
        {{"-k2,2", "-u"}, table, ""},
        {{"-k2b,2"}, table, ""},
        {{"-b", "-k2,2"}, table, ""},
        {{"-k1.2,1.3"}, words, ""},
        {{"-k3n"}, table, ""},
        {{"-k", "3,3", "-n", "-r"}, table, ""},
        {{"-t:", "-k2,2"}, colons, ""},
        {{"-t", ":", "-k2n,2", "-k3,3r"}, colons, ""},
        {{"-t:", "-k3,3", "-u"}, colons, ""},
        {{"--field-separator=:", "--key=2,2n", "--stable"}, colons, ""},
        {{"-n"}, numbers, ""},
        {{"-nr"}, numbers, ""},
        {{"-nu"}, numbers, ""},
        {{"-ns"}, numbers, ""},
        {{"-z"}, zero, ""},
        {{"-zr"}, zero, ""},
        {{"-m"}, "a\nc\ne\n", "b\nc\nd\n"},
        {{"-m", "-u"}, "a\nc\ne\n", "b\nc\nd\n"},
        {{"-m", "-r"}, "e\nc\na\n", "d\nc\nb\n"},
        {{"-mn"}, "1\n5\n20\n", "2\n10\n"},
        {{"-c"}, "a\nb\nb\nc\n", ""},
        {{"-c"}, "a\nc\nb\nd\n", ""},
        {{"-cu"}, "a\nb\nb\nc\n", ""},
        {{"-C"}, "b\na\n", ""},
        {{"-c", "-n"}, "2\n10\n", ""},
        {{"-c", "-r"}, "c\nb\na\n", ""},
        {{"-c", "-k2,2"}, table, ""},
        // Character offsets past a field's end run on into the next
        // fields; a key that ends before it starts is empty.
        {{"-s", "-k1.4"}, table, ""},
        {{"-s", "-k1.3,1"}, table, ""},
        {{"-s", "-k1.2,2.1"}, table, ""},
        {{"-s", "-k2.4,3.2"}, table, ""},
        {{"-s", "-t:", "-k1.3"}, colons, ""},
        {{"-s", "-t:", "-k2.2,2"}, colons, ""},
        {{"-s", "-t:", "-k1.2,2.5"}, colons, ""},
        // -S as a share of the memory, over 100% too; of several, the largest.
        {{"-S", "200%"}, words, ""},
        {{"-S", "1%", "-S", "10"}, words, ""},
    };
    for (const auto &c : cases) {
        std::string label;
        for (const auto &a : c.args)
            label += a + " ";
        std::vector<std::string> args = c.args;
        WriteFile(Path("in1"), c.input);
        if (!c.second.empty()) {
            WriteFile(Path("in2"), c.second);
            args.push_back(Path("in1").string());
            args.push_back(Path("in2").string());
        } else
            args.push_back(Path("in1").string());
        Result theirs = RunProgram("/usr/bin/sort", args, "", {"LC_ALL=C"});
        std::vector<std::string> ours = args;
        ours.insert(ours.begin(), {"--lang", "en", "--variant", "2"});  // variant 2 and, with f, 1
        Result mine = Tintl(ours);
        EXPECT_EQ(mine.status, theirs.status) << label << mine.err;
        EXPECT_EQ(mine.out, theirs.out) << label;
        // Both name the first disorder by file and line.
        size_t at = theirs.err.find(": disorder: ");
        if (at != std::string::npos && c.args[0] == "-c") {
            std::string where = theirs.err.substr(theirs.err.rfind(':', at - 1));
            EXPECT_NE(mine.err.find(where), std::string::npos) << label << mine.err;
        }
    }
}

// ---------------------------------------------------------------------------
// The language order.

TEST_F(Sort, DefaultOrderIsCaseAndAccentAwareWithTiesByBytes)
{
    const std::string words = "b\nA\n\xc3\x84\na\n\xc3\xa4\nA\na\n";  // b A AE a ae A a
    struct Case {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{}, "a\na\nA\nA\n\xc3\xa4\n\xc3\x84\nb\n"},
        {{"-u"}, "a\nA\n\xc3\xa4\n\xc3\x84\nb\n"},                           // every distinct line stays
        {{"-r"}, "b\n\xc3\x84\n\xc3\xa4\nA\nA\na\na\n"},
        {{"-f"}, "A\nA\na\na\n\xc3\x84\n\xc3\xa4\nb\n"},                     // case-blind, ties by bytes
        {{"-f", "-s"}, "A\na\nA\na\n\xc3\x84\n\xc3\xa4\nb\n"},               // ... in input order
        {{"-f", "-u"}, "A\n\xc3\x84\nb\n"},                                  // the first of equal lines
        {{"--variant", "0", "-u"}, "A\nb\n"},                                // case- and accent-blind
        {{"--variant", "0", "-s"}, "A\n\xc3\x84\na\n\xc3\xa4\nA\na\nb\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--lang", "de"});
        Result r = Tintl(args, words);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.output) << args.back();
    }
    // The language comes from the locale; -l is --lang.
    EXPECT_EQ(Tintl({}, "\xc3\xa4\nb\n", {"LANG=de_DE.UTF-8"}).out, "\xc3\xa4\nb\n");
    EXPECT_EQ(Tintl({"-l", "de"}, "b\n\xc3\xa4\n").out, "\xc3\xa4\nb\n");
    EXPECT_EQ(Tintl({"--lang", "en"}, "b\n\xc3\xa4\n").out, "b\n\xc3\xa4\n");
}

// The POSIX locale (no locale set, C, POSIX, C.UTF-8, as the first of
// LC_ALL, LC_COLLATE and LANG names it) sorts bytes as sort(1) does there:
// no language, no table file for UTF-8, malformed lines among the others,
// character offsets in bytes.
TEST_F(Sort, PosixLocaleSortsBytesAsSortDoes)
{
    if (!fs::exists("/usr/bin/sort"))
        GTEST_SKIP() << "no /usr/bin/sort";
    const std::string words = "b\n\xc3\xa4\nB\na\n\xff\x41\nA\n\xc3\x84\nab\r\nab\n_\n";
    const std::vector<std::vector<std::string>> options = {
        {}, {"-r"}, {"-u"}, {"-f"}, {"-f", "-u"}, {"-f", "-s"}, {"-k1.2"}, {"-k1.2,1.2"}, {"-c"},
    };
    const std::vector<std::vector<std::string>> locales = {
        {}, {"LC_ALL=C"}, {"LC_ALL=POSIX"}, {"LANG=de_DE.UTF-8", "LC_COLLATE=C"}, {"LC_ALL=C.UTF-8"},
    };
    for (const auto &env : locales)
        for (const auto &args : options) {
            std::string label = (env.empty() ? "(none)" : env.back()) + " " + (args.empty() ? "" : args[0]);
            Result theirs = RunProgram("/usr/bin/sort", args, words, {"LC_ALL=C"});
            std::vector<std::string> tintlEnv = env;
            tintlEnv.push_back("TINTL_TABLES=" + Path("no-tables").string());
            Result mine = Tintl(args, words, tintlEnv);
            EXPECT_EQ(mine.status, theirs.status) << label << mine.err;
            EXPECT_TRUE(mine.out == theirs.out) << label;
            EXPECT_EQ(mine.err.empty(), theirs.err.empty()) << label << mine.err;
        }
    // --lang (or --variant) asks for a language's order there too.
    EXPECT_EQ(Tintl({"--lang", "de"}, "b\n\xc3\xa4\n", {"LC_ALL=C"}).out, "\xc3\xa4\nb\n");
    EXPECT_EQ(Tintl({"--variant", "2"}, "b\n\xc3\xa4\n", {"LC_ALL=C", "LANG=de"}).out, "b\n\xc3\xa4\n");
    EXPECT_EQ(Tintl({}, "b\n\xc3\xa4\n", {"LC_ALL=de_DE.UTF-8"}).out, "\xc3\xa4\nb\n");
    // UTF-16 in code-unit order; EBCDIC in its bytes (its table file
    // needed for the line feed).
    Result r = Tintl({"--encoding", "utf-16le"}, std::string("\0\xd8\n\0\x00\x01\n\0b\0\n\0", 12), {"LC_ALL=C"});
    EXPECT_TRUE(r.out == std::string("b\0\n\0\x00\x01\n\0\0\xd8\n\0", 12)) << r.err;
    r = Tintl({"--encoding", "ibm037", "-f"}, Ebcdic("b\nA\na\nB\n"), {"LC_ALL=C"});
    EXPECT_TRUE(r.out == Ebcdic("a\nA\nb\nB\n")) << r.err;  // A = a, then the bytes: 0x81 < 0xC1
}

std::string Words(size_t count, uint32_t seed);

// --keys writes each line's key in hex before it, in input order: sorted
// by their bytes (sort(1) in the C locale), the lines come out in tintl's
// order; a line without a key is reported and left out.
TEST_F(Sort, KeysSortByTheirBytesAsTheLinesDo)
{
    if (!fs::exists("/usr/bin/sort"))
        GTEST_SKIP() << "no /usr/bin/sort";
    const std::string words = Words(3000, 3);
    for (std::vector<std::string> options : {std::vector<std::string>{}, {"-f"}, {"--variant", "0"}, {"-k2"}}) {
        std::vector<std::string> args = {"--lang", "de"};
        args.insert(args.end(), options.begin(), options.end());
        Result sorted = Tintl(args, words);
        args.push_back("--keys");
        Result keys = Tintl(args, words);
        EXPECT_EQ(keys.status, 0) << keys.err;
        Result bytes = RunProgram("/usr/bin/sort", {}, keys.out, {"LC_ALL=C"});
        std::string lines;
        for (size_t at = 0; at < bytes.out.size();) {
            size_t tab = bytes.out.find('\t', at), end = bytes.out.find('\n', at);
            lines += bytes.out.substr(tab + 1, end + 1 - (tab + 1));
            at = end + 1;
        }
        EXPECT_TRUE(lines == sorted.out) << (options.empty() ? "" : options[0]);
    }
    Result r = Tintl({"--lang", "de", "--keys"}, "b\n\xff\na\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find('\xff'), std::string::npos);
    EXPECT_NE(r.err.find("malformed UTF-8"), std::string::npos) << r.err;
    r = Tintl({"--lang", "de", "--keys", "-k1,1", "-k2"}, "a\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--keys writes one key a line"), std::string::npos) << r.err;
}

// The real German table: the lines that differ only in case or accents
// all stay under -u.
TEST_F(Sort, UniqueKeepsCaseAndAccentVariantsWithTheDefaultTables)
{
    std::string tables = TINTL_DEFAULT_TABLES_DIR;
    if (!fs::exists(fs::path(tables) / "TUINTL.TB"))
        GTEST_SKIP() << "no default table file";
    Result r = Tintl({"-u", "--lang", "de"}, "Zebra\nzebra\nZEBRA\n\xc3\x84pfel\nApfel\napfel\n",
                     {"TINTL_TABLES=" + tables});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "apfel\nApfel\n\xc3\x84pfel\nzebra\nZebra\nZEBRA\n");
    r = Tintl({"-u", "-f", "--lang", "de"}, "Zebra\nzebra\nZEBRA\n\xc3\x84pfel\nApfel\napfel\n",
              {"TINTL_TABLES=" + tables});
    EXPECT_EQ(r.out, "Apfel\n\xc3\x84pfel\nZebra\n");
    // A locale whose language has no sort table falls back to en, once.
    r = Tintl({}, "b\na\nc\n", {"TINTL_TABLES=" + tables, "LANG=sw_KE.UTF-8"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "a\nb\nc\n");
    EXPECT_NE(r.err.find("no sort table for the locale's language 'sw'; sorting in 'en' order"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one warning: " << r.err;
    // A language asked for by name must be there.
    r = Tintl({"--lang", "sw"}, "b\na\n", {"TINTL_TABLES=" + tables});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("language 'sw', multi-level order"), std::string::npos) << r.err;
}

// Lines that are not valid in the encoding: a warning with the file and
// its own line number, then sorted by their bytes after the others.
TEST_F(Sort, InvalidLinesWarnAndSortByBytes)
{
    WriteFile(Path("good"), "b\na\n");
    WriteFile(Path("bad"), "c\n\xff\x41\n\xc3\n");
    Result r = Tintl({"--lang", "en", Path("good").string(), Path("bad").string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "a\nb\nc\n\xc3\n\xff\x41\n");
    EXPECT_NE(r.err.find(Path("bad").string() + ":2: malformed UTF-8 (byte 0: 0xFF)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(Path("bad").string() + ":3: malformed UTF-8"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(Path("good").string()), std::string::npos) << r.err;
    // -c fails on them.
    r = Tintl({"--lang", "en", "-c", Path("bad").string()});
    EXPECT_EQ(r.status, 1);
    // Single-byte and UTF-16 input are sorted as they stand and written
    // unchanged; the last line gains its terminator.
    r = Tintl({"--lang", "de", "--encoding", "latin1"}, "b\r\n\xe4\r\na");
    EXPECT_EQ(r.out, "a\n\xe4\r\nb\r\n");
    r = Tintl({"--lang", "de", "--encoding", "utf-16le"}, std::string("b\0\n\0\xe4\0\n\0a\0", 10));
    EXPECT_EQ(r.out, std::string("a\0\n\0\xe4\0\n\0b\0\n\0", 12));
    r = Tintl({"--lang", "de", "--encoding", "utf-16be", "-r"}, std::string("\0a\0\n\0b", 6));
    EXPECT_EQ(r.out, std::string("\0b\0\n\0a\0\n", 8));
}

TEST_F(Sort, UsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"-g"}, "general numeric order (-g) is not offered"},
        {{"-M"}, "month names (-M) is not offered"},
        {{"-h"}, "human-readable sizes (-h) is not offered"},
        {{"-R"}, "random order (-R) is not offered"},
        {{"--version-sort"}, "version order (-V) is not offered"},
        {{"-k2g"}, "key '2g': general numeric order (-g) is not offered"},
        {{"-k0"}, "key '0': the field number must be 1 or more"},
        {{"-k1.0"}, "the character offset must be 1 or more"},
        {{"-k1x"}, "stray character 'x'"},
        {{"-t", "ab"}, "the field separator must be one byte"},
        {{"-S", "lots"}, "invalid -S size 'lots'"},
        {{"--parallel=0"}, "--parallel must be 1 or more"},
        {{"--lang", "german"}, "two letters"},
        {{"--variant", "4"}, "sort variant must be a number from 0 to 3"},
        {{"--encoding", "klingon"}, "unknown code page 'klingon'"},
        {{"--encoding", "utf-16le", "-k2"}, "need an ASCII-compatible encoding"},
        {{"-c", "a", "b"}, "extra operand 'b'"},
        {{"--ignore-left-tail"}, "--ignore-left-tail is not offered: a comparison that ignores a tail is not an order"},
        {{"--ignore-right-tail", "-c"}, "--ignore-right-tail is not offered"},
        {{"-x"}, "unknown option '-x'"},
        {{"/nonexistent/in"}, "/nonexistent/in: No such file"},
    };
    for (const auto &c : cases) {
        Result r = Tintl(c.args, "a\n");
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.message;
    }
    Result r = Tintl({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char *option : {"-b", "-c", "-C", "-f", "-k", "-m", "-n", "-o", "-r", "-s", "-S", "-t", "-T", "-u",
                               "-z", "--parallel", "--debug", "--lang", "--variant", "--encoding"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// ---------------------------------------------------------------------------
// EBCDIC: lines end in 0x25, and blanks, digits and -t are the page's bytes.
// Code page 37 text sorted in en (code-point) order must be sort(1)'s output
// on the same text in ASCII, in EBCDIC bytes.

TEST_F(Sort, EbcdicTextSortsAsItsAsciiDoesWithSort)
{
    if (!fs::exists("/usr/bin/sort"))
        GTEST_SKIP() << "no /usr/bin/sort";
    const std::string words = "banana\nApple\ncherry\napple\nBanana\n\nbanana\n_x\n10\n9\n";
    const std::string table = "x b 3\ny a 10\nz b 2\nw  a 10\nv c -1\nu b 2.5\n";
    const std::string colons = "a:3:x\nb:1:y\nc:2:x\nd:1:x\ne::y\n";
    const std::string numbers = "10\n9\n-1\n1.5\n 2\nabc\n-0\n0\n007\n.5\n-.5\n1.50\n+3\n";
    std::string many;  // past a 64K budget: runs written and read back
    for (uint32_t i = 0, seed = 5; i < 20000; ++i) {
        seed = seed * 1103515245 + 12345;
        many += std::to_string(seed >> 8) + " x" + std::to_string(i % 7) + "\n";
    }
    struct Case {
        std::vector<std::string> args;
        std::string input, second;  // second: a second file, for -m
    } cases[] = {
        {{}, words, ""},
        {{"-r"}, words, ""},
        {{"-u"}, words + words, ""},
        {{}, "no newline", ""},
        {{}, "b\r\na\r\nb\n", ""},
        {{"-s", "-k2,2"}, table, ""},
        {{"-s", "-b", "-k2,2"}, table, ""},
        {{"-s", "-k3n"}, table, ""},
        {{"-k2,2", "-k3,3nr"}, table, ""},
        {{"-s", "-t:", "-k2,2"}, colons, ""},
        {{"-t", ":", "-k2n,2", "-k3,3r"}, colons, ""},
        {{"-s", "-t,", "-k2n"}, "pear,3\ncherry,10\napple,2\n", ""},
        {{"-ns"}, numbers, ""},
        {{"-z"}, std::string("b\0a\nc\0a\0", 8), ""},
        {{"-z", "-s", "-k2,2"}, std::string("x\nb\0y\na\0z a\0", 12), ""},
        {{"-m"}, "a\nc\ne\n", "b\nc\nd\n"},
        {{"-c"}, "a\nc\nb\n", ""},
        {{"-c"}, "a\nb\nb\n", ""},
        {{"-s", "-k2,2", "-S", "64K"}, many, ""},
    };
    for (const auto &c : cases) {
        std::string label;
        for (const auto &a : c.args)
            label += a + " ";
        std::vector<std::string> args = c.args;
        WriteFile(Path("in1"), c.input);
        WriteFile(Path("in2"), c.second);
        args.push_back(Path("in1").string());
        if (!c.second.empty())
            args.push_back(Path("in2").string());
        Result theirs = RunProgram("/usr/bin/sort", args, "", {"LC_ALL=C"});
        WriteFile(Path("in1"), Ebcdic(c.input));
        WriteFile(Path("in2"), Ebcdic(c.second));
        std::vector<std::string> ours = args;
        ours.insert(ours.begin(), {"--lang", "en", "--encoding", "ibm037"});
        Result mine = Tintl(ours);
        EXPECT_EQ(mine.status, theirs.status) << label << mine.err;
        EXPECT_TRUE(mine.out == Ebcdic(theirs.out)) << label;
    }
}

TEST_F(Sort, EbcdicLinesEndOnlyAtTheirLineFeed)
{
    const std::string a = Ebcdic("a"), b = Ebcdic("b"), x = Ebcdic("x"), lf = "\x25";
    struct Case {
        std::vector<std::string> args;
        std::string input, output;
    } cases[] = {
        // 0x0A and NEL (0x15) are characters of the line.
        {{}, b + "\x0A" + x + lf + a + "\x15" + x + lf + a + lf,
         a + lf + a + "\x15" + x + lf + b + "\x0A" + x + lf},
        // -t takes the page's byte for a UTF-8 character, or a byte
        // 0x80-0xFF as it stands.
        {{"-t", "\xc2\xb5", "-k2,2"}, a + "\xa0" + b + lf + b + "\xa0" + a + lf,
         b + "\xa0" + a + lf + a + "\xa0" + b + lf},
        {{"-t", "\xff", "-k2,2"}, a + "\xff" + b + lf + b + "\xff" + a + lf, b + "\xff" + a + lf + a + "\xff" + b + lf},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--lang", "en", "--encoding", "ibm037"});
        Result r = Tintl(args, c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == c.output) << args[4];
    }
    Result r = Tintl({"--lang", "en", "--encoding", "ibm037", "-t", "\xe2\x82\xac", "-k2"}, a + lf);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the field separator '\xe2\x82\xac' is not in ibm037"), std::string::npos) << r.err;
    r = Tintl({"--lang", "en", "--encoding", "ibm037", "-t", "ab", "-k2"}, a + lf);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the field separator must be one character"), std::string::npos) << r.err;

    // The subcommands that read lines from standard input split them the
    // same way, and UTF-16 by whole units (U+010A holds a 0x0A byte).
    struct Text {
        std::vector<std::string> args;
        std::string input, output;
    } texts[] = {
        {{"compare", "-f", "ibm037"}, Ebcdic("abc\tabd\nb\ta\r\n"), "-1\n1\n"},
        {{"compare", "-f", "utf-16le"}, std::string("a\0\t\0b\0\n\0\x0a\x01\t\0\x0a\x01\n\0", 16), "-1\n0\n"},
        {{"compare", "-f", "utf-16be"}, std::string("\0b\0\t\0a\0\n", 8), "1\n"},
        {{"split", "-f", "ibm037", "2"}, Ebcdic("abc\nd\n"), "2\n1\n"},
    };
    for (const auto &t : texts) {
        std::vector<std::string> args = t.args;
        args.insert(args.begin() + 1, {"-l", "en"});
        Result r = Command(args, t.input);
        EXPECT_EQ(r.status, 0) << t.args[2] << r.err;
        EXPECT_TRUE(r.out == t.output) << t.args[0] << " " << t.args[2];
    }
}

// The real EBCDIC tables: 0x25 ends the line and 0x0A does not; an ASCII
// page still ends lines at 0x0A.
TEST_F(Sort, RealEbcdicPagesEndLinesAt0x25)
{
    std::string tables = TINTL_DEFAULT_TABLES_DIR;
    if (!fs::exists(fs::path(tables) / "TUINTL.TB"))
        GTEST_SKIP() << "no default table file";
    const std::string input = "\x82\x25\x81\x0A\x82\x25";  // EBCDIC "b", "a<0x0A>b"
    for (const char *page : {"ibm037", "ibm500", "ibm1047", "ibm01141", "ibm273"}) {
        Result r = Tintl({"--lang", "en", "--encoding", page}, input, {"TINTL_TABLES=" + tables});
        EXPECT_EQ(r.status, 0) << page << r.err;
        EXPECT_TRUE(r.out == "\x81\x0A\x82\x25\x82\x25") << page;
        // -t, is the page's comma (0x6B).
        r = Tintl({"--lang", "en", "--encoding", page, "-t,", "-k2"}, "\x81\x6B\x82\x25\x82\x6B\x81\x25",
                  {"TINTL_TABLES=" + tables});
        EXPECT_TRUE(r.out == "\x82\x6B\x81\x25\x81\x6B\x82\x25") << page << r.err;
    }
    Result r = Tintl({"--lang", "en", "--encoding", "cp1252"}, "b\na%b\n", {"TINTL_TABLES=" + tables});
    EXPECT_TRUE(r.out == "a%b\nb\n") << r.err;
}

// ---------------------------------------------------------------------------
// Output and scale.

// -o may name an input: it is replaced only once all is written.
TEST_F(Sort, OutputMayBeAnInput)
{
    WriteFile(Path("words"), "c\nb\na\n");
    fs::permissions(Path("words"), fs::perms(0640));
    Result r = Tintl({"--lang", "en", "-o", Path("words").string(), Path("words").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(Path("words")), "a\nb\nc\n");
    EXPECT_EQ(fs::status(Path("words")).permissions(), fs::perms(0640));
    WriteFile(Path("other"), "b\nd\n");
    r = Tintl({"--lang", "en", "-m", "-o", Path("words").string(), Path("words").string(), Path("other").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(Path("words")), "a\nb\nb\nc\nd\n");
    // An output that cannot be written leaves nothing behind.
    r = Tintl({"--lang", "en", "-o", Path("missing/dir/out").string()}, "a\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(fs::exists(Path("missing")));
    r = Tintl({"--lang", "en", "-o", "/dev/full"}, "a\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("/dev/full: No space left"), std::string::npos) << r.err;
}

// -o FILE as the other subcommands write it: standard input may be FILE, a
// symlink is written through (and stays a link), a hard-linked file stays
// one file under both names.
TEST_F(Sort, OutputKeepsLinksAndMayBeStandardInput)
{
    WriteFile(Path("stdin"), "c\nb\na\n");
    Result r = Finish(Start(TINTL_CLI_PATH, {"sort", "--lang", "en", "-o", Path("stdin").string()},
                            {"TINTL_TABLES=" + (dir_ / "tables").string()}, false));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(Path("stdin")), "a\nb\nc\n");

    fs::remove(Path("link"));
    fs::remove(Path("second"));
    WriteFile(Path("target"), "old\n");
    fs::create_symlink("target", Path("link"));
    r = Tintl({"--lang", "en", "-o", Path("link").string()}, "y\nx\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(Path("link")));
    EXPECT_EQ(ReadFile(Path("target")), "x\ny\n");

    fs::create_hard_link(Path("target"), Path("second"));
    r = Tintl({"--lang", "en", "-m", "-o", Path("second").string(), Path("second").string(), "-"}, "w\nz\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::hard_link_count(Path("target")), 2u);
    EXPECT_EQ(ReadFile(Path("target")), "w\nx\ny\nz\n");
    EXPECT_EQ(ReadFile(Path("second")), "w\nx\ny\nz\n");
    for (const auto &entry : fs::directory_iterator(dir_))
        EXPECT_NE(entry.path().filename().string().rfind(".target.", 0), 0u) << entry.path();
}

// --encoding utf-16 reads and writes byte-order marks as convert -f/-t
// utf-16 does: each input's mark gives its order (little-endian without
// one) and is dropped; the output is FF FE and little-endian, with no
// mark for no lines.  utf-16le takes FF FE for a character.
TEST_F(Sort, Utf16ReadsAndWritesByteOrderMarks)
{
    auto le = [](const std::string &ascii) {
        std::string out;
        for (char c : ascii)
            out += std::string{c, '\0'};
        return out;
    };
    auto be = [](const std::string &ascii) {
        std::string out;
        for (char c : ascii)
            out += std::string{'\0', c};
        return out;
    };
    const std::string ff = "\xFF\xFE", fe = "\xFE\xFF";
    WriteFile(Path("le"), ff + le("c\na\n"));
    WriteFile(Path("be"), fe + be("d\nb"));
    WriteFile(Path("bare"), le("e\n"));
    WriteFile(Path("sorted"), ff + le("a\nc\n"));
    WriteFile(Path("empty"), "");
    WriteFile(Path("mark"), ff);
    struct Case {
        std::vector<std::string> args;
        std::string output;
        int status;
    } cases[] = {
        {{"le", "be", "bare"}, ff + le("a\nb\nc\nd\ne\n"), 0},
        {{"-r", "be"}, ff + le("d\nb\n"), 0},
        {{"-m", "sorted", "be"}, ff + le("a\nc\nd\nb\n"), 0},  // be is not sorted: merged as it stands
        {{"-c", "sorted"}, "", 0},
        {{"-c", "le"}, "", 1},
        {{"empty"}, "", 0},
        {{"mark"}, "", 0},
        {{"-", "le"}, ff + le("a\nc\nx\n"), 0},  // standard input: x, with its mark
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"--lang", "en", "--encoding", "utf-16"};
        for (const auto &a : c.args)
            args.push_back(a[0] == '-' || a == "-" ? a : Path(a).string());
        Result r = Tintl(args, ff + le("x\n"));
        EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
        EXPECT_TRUE(r.out == c.output) << c.args.back();
    }
    // Spilled runs hold no marks; the merged output has one, at the start.
    std::string many = fe;
    for (int i = 0; i < 30000; ++i)
        many += be(std::to_string((i * 7919) % 30000) + "\n");
    WriteFile(Path("many"), many);
    Result r = Tintl({"--lang", "en", "--encoding", "utf-16", "-S", "64K", "-T", Path("tmp").string(),
                      Path("many").string()});
    fs::create_directories(Path("tmp"));
    r = Tintl({"--lang", "en", "--encoding", "utf-16", "-S", "64K", "-T", Path("tmp").string(), "-u",
               Path("many").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), many.size());
    EXPECT_EQ(r.out.substr(0, 4), ff + le("0"));
    EXPECT_EQ(r.out.find(ff, 2), std::string::npos);
    EXPECT_EQ(r.out.find(fe), std::string::npos);
    // utf-16le names no mark: FF FE is U+FEFF, a character of the line.
    r = Tintl({"--lang", "en", "--encoding", "utf-16le", Path("sorted").string(), Path("bare").string()});
    EXPECT_TRUE(r.out == le("c\ne\n") + ff + le("a\n")) << r.err;
}

// -o FILE that the user may write in a directory they may not: written in
// place as sort(1) writes it, through a temporary under -T copied into it,
// so that a failure leaves FILE as it was.  Run as nobody when the tests
// run as root.
TEST_F(Sort, OutputInADirectoryThatCannotBeWritten)
{
    std::vector<std::string> prefix;
    if (geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "skipped: install util-linux (setpriv), to run as nobody";
        prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", TINTL_CLI_PATH};
    }
    fs::create_directories(Path("locked"));
    fs::create_directories(Path("spare"));
    fs::create_directories(Path("shut"));
    fs::permissions(dir_, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    fs::permissions(Path("spare"), fs::perms::all);
    fs::permissions(Path("shut"), fs::perms(0555));
    WriteFile(Path("locked/f"), "c\nb\na\n");
    fs::permissions(Path("locked/f"), fs::perms(0666));
    fs::permissions(Path("locked"), fs::perms(0555));
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"sort", "--lang", "en"});
        args.insert(args.begin(), prefix.begin(), prefix.end());
        return RunProgram(prefix.empty() ? TINTL_CLI_PATH : "/usr/bin/setpriv", args, "",
                          {"TINTL_TABLES=" + (dir_ / "tables").string()});
    };
    Result r = run({"-T", Path("spare").string(), "-o", Path("locked/f").string(), Path("locked/f").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(Path("locked/f")), "a\nb\nc\n");
    EXPECT_TRUE(fs::is_empty(Path("spare")));
    // No temporary to be had anywhere: refused, FILE as it was.
    r = run({"-T", Path("shut").string(), "-r", "-o", Path("locked/f").string(), Path("locked/f").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot create a temporary file in " + Path("locked").string()), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(Path("locked/f")), "a\nb\nc\n");
    fs::permissions(Path("locked"), fs::perms(0755));
}

// Lines generated from a seed: words of a-e and A-E with accents.
std::string Words(size_t count, uint32_t seed)
{
    const char *letters[] = {"a", "b", "c", "d", "e", "A", "B", "C", "\xc3\xa4", "\xc3\x84"};
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245 + 12345;
        int length = 1 + static_cast<int>(seed >> 16) % 6;
        for (int k = 0; k < length; ++k) {
            seed = seed * 1103515245 + 12345;
            text += letters[(seed >> 16) % 10];
        }
        text += '\n';
    }
    return text;
}

// An input many times the -S budget: runs are spilled, merged in more than
// one pass, and the output is the in-memory sort's; the temporaries are
// gone afterwards.  A line longer than the budget still sorts.
TEST_F(Sort, SpillsAndMergesWithinASmallBudget)
{
    std::string input = Words(50000, 7);
    input += std::string(200000, 'b') + "\n";
    WriteFile(Path("many"), input);
    fs::create_directories(Path("tmp"));
    for (std::vector<std::string> options : {std::vector<std::string>{}, {"-u"}, {"-r", "-f"}, {"-s", "-f"}}) {
        std::vector<std::string> args = options;
        args.insert(args.begin(), {"--lang", "de"});
        args.push_back(Path("many").string());
        Result whole = Tintl(args);
        ASSERT_EQ(whole.status, 0) << whole.err;
        args.insert(args.begin(), {"-S", "64K", "-T", Path("tmp").string(), "--debug", "--parallel=2"});
        Result spilled = Tintl(args);
        EXPECT_EQ(spilled.status, 0) << spilled.err;
        EXPECT_TRUE(spilled.out == whole.out) << "spilled output differs with " << options.size() << " options";
        EXPECT_NE(spilled.err.find("merging 32 runs into " + Path("tmp").string()), std::string::npos);
        EXPECT_TRUE(fs::is_empty(Path("tmp")));
    }
}

// A sort killed by a signal while it has runs on disk leaves none, and
// the -o file as it was.
TEST_F(Sort, SignalLeavesNoTemporaryFile)
{
    fs::create_directories(Path("sigtmp"));
    fs::create_directories(Path("sigout"));
    WriteFile(Path("sigout/kept"), "kept\n");
    std::string chunk = Words(20000, 11);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        toolrun::Started child =
            Start(TINTL_CLI_PATH, {"sort", "--lang", "de", "-S", "64K", "-o", Path("sigout/kept").string()},
                  {"TINTL_TABLES=" + (dir_ / "tables").string(), "TMPDIR=" + Path("sigtmp").string()}, true);
        ASSERT_GT(child.pid, 0);
        // Feed input until runs appear, then stop feeding and signal.
        bool spilled = false;
        for (int i = 0; i < 200 && !spilled; ++i) {
            ASSERT_EQ(write(child.stdinFd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
            spilled = !fs::is_empty(Path("sigtmp"));
        }
        EXPECT_TRUE(spilled);
        ExpectDiesCleanly(child, sig, "sigtmp", "sigout");
    }
}

// A signal while both a run and the output's temporary exist removes both:
// -m over more files than one pass merges leaves a run on disk, then waits
// on standard input with the output open.
TEST_F(Sort, SignalDuringTheLastMergeRemovesRunsAndOutput)
{
    fs::create_directories(Path("mtmp"));
    fs::create_directories(Path("mout"));
    WriteFile(Path("mout/kept"), "kept\n");
    std::vector<std::string> args = {"sort", "--lang", "en", "-m", "-T", Path("mtmp").string(),
                                     "-o", Path("mout/kept").string()};
    for (int i = 0; i < 32; ++i) {
        WriteFile(Path("m" + std::to_string(i)), std::to_string(i) + "\n");
        args.push_back(Path("m" + std::to_string(i)).string());
    }
    args.push_back("-");
    for (int sig : {SIGTERM, SIGINT}) {
        toolrun::Started child = Start(TINTL_CLI_PATH, args, {"TINTL_TABLES=" + (dir_ / "tables").string()}, true);
        ASSERT_GT(child.pid, 0);
        ASSERT_EQ(write(child.stdinFd, "a\n", 2), 2);
        bool both = false;
        for (int i = 0; i < 1000 && !both; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            both = !fs::is_empty(Path("mtmp")) &&
                   std::distance(fs::directory_iterator(Path("mout")), fs::directory_iterator()) == 2;
        }
        EXPECT_TRUE(both);
        ExpectDiesCleanly(child, sig, "mtmp", "mout");
    }
}

// A file-size limit is a failed write, not a death: reported, exit 2, no
// run left and the -o file as it was.
TEST_F(Sort, FileSizeLimitIsAFailedWrite)
{
    fs::create_directories(Path("ftmp"));
    WriteFile(Path("fout"), "kept\n");
    WriteFile(Path("fin"), Words(50000, 5));
    WriteFile(Path("stdin"), "");
    Result r = toolrun::RunTool({.program = TINTL_CLI_PATH,
                                 .args = {"sort", "--lang", "de", "-S", "64K", "-T", Path("ftmp").string(), "-o",
                                          Path("fout").string(), Path("fin").string()},
                                 .stdinFrom = Path("stdin"),
                                 .env = {"TINTL_TABLES=" + (dir_ / "tables").string()},
                                 .unset = {"TINTL_TABLES", "LC_ALL", "LC_COLLATE", "LANG", "TMPDIR"},
                                 .fileSizeLimit = 16 << 10},
                                dir_);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(Path("ftmp")));
    EXPECT_EQ(ReadFile(Path("fout")), "kept\n");
}

} // namespace
