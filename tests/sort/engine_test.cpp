// The sort engine (tools/sort) and the cleanup registry (tools/toolkit)
// in process: arguments into settings, keys into records, records into
// an order, and a sort that spills runs to temporary files and merges
// them, leaving none behind.
//
// The test table: en weighs ASCII by its code in variants 0 and 2 (the C
// locale's order) and folds a-z onto A-Z in variant 1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sort/sort.h"
#include "tablefile.h"
#include "test_pages.h"
#include "tintl.h"
#include "toolkit/cleanup.h"

namespace {

namespace fs = std::filesystem;
using namespace cli::sort;

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Arguments as a command line gives them, after "sort".
int Parse(std::vector<std::string> args, SortSettings &s)
{
    args.insert(args.begin(), "sort");
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParseSortArguments(static_cast<int>(args.size()), argv.data(), 1, s);
}

class Engine : public ::testing::Test {
protected:
    static fs::path dir_;
    static IntlHandle *h_;

    static void SetUpTestSuite()
    {
        dir_ = fs::temp_directory_path() / ("tintl-sort-engine-" + std::to_string(getpid()));
        fs::create_directories(dir_ / "tmp");
        tablefile::TableFile file;
        file.sortDir = *tablefile::GroupSortRuns(testpages::EnglishSorts());
        ASSERT_TRUE(tablefile::SaveFile((dir_ / "TUINTL.TB").string(), tablefile::Write(file)));
        ASSERT_EQ(tuIntlInit(dir_.c_str(), 8, "en", &h_), INTL_OK);
    }
    static void TearDownTestSuite()
    {
        tuIntlTerminate(h_);
        fs::remove_all(dir_);
    }

    // Settings from args in the en order (not the byte order a POSIX
    // environment would give), with the encoding's bytes read through the
    // handle.
    static SortSettings Settings(std::vector<std::string> args)
    {
        SortSettings s;
        args.insert(args.begin(), {"--lang", "en", "--variant", "2"});
        EXPECT_EQ(Parse(args, s), -1);
        EXPECT_EQ(SetEncodingBytes(h_, s), -1);
        return s;
    }

    // SortFiles on the settings' threads, each with a handle of its own.
    static int SortWithThreads(const SortSettings &s)
    {
        std::vector<Comparer> comparers(s.threads, Comparer{h_, &s, INTL_OK});
        for (size_t i = 1; i < comparers.size(); ++i)
            EXPECT_EQ(tuIntlInit(dir_.c_str(), 8, "en", &comparers[i].h), INTL_OK);
        cleanup::Install();
        Output output;
        int status = SortFiles(s, comparers, output);
        cleanup::RemoveAll();
        for (size_t i = 1; i < comparers.size(); ++i)
            tuIntlTerminate(comparers[i].h);
        return status;
    }

    // -1, 0 or 1 as line a sorts before, with or after line b.
    static int Order(const SortSettings &s, const std::string &a, const std::string &b)
    {
        std::string ba, bb;
        size_t at;
        Comparer c{h_, &s, INTL_OK};
        BuildRecord(c, a, ba, &at);
        BuildRecord(c, b, bb, &at);
        Record ra{ba.data(), static_cast<uint32_t>(a.size()), 0}, rb{bb.data(), static_cast<uint32_t>(b.size()), 0};
        int r = CompareRecords(c, ra, rb, LastResort(s));
        EXPECT_EQ(c.failure, INTL_OK);
        return r < 0 ? -1 : r > 0;
    }
};

fs::path Engine::dir_;
IntlHandle *Engine::h_ = nullptr;

TEST(SortOptions, SizesAndNumbers)
{
    struct SizeCase {
        const char *text;
        bool ok;
        uint64_t bytes;
    } sizes[] = {
        {"64", true, 64 << 10},  {"64K", true, 64 << 10}, {"64k", true, 64 << 10}, {"3M", true, 3 << 20},
        {"1G", true, 1ull << 30}, {"10b", true, 10},       {"", false, 0},          {"K", false, 0},
        {"1X", false, 0},         {"1KB", false, 0},        {"99999999999999999999", false, 0},
    };
    for (const auto &c : sizes) {
        uint64_t bytes = 0;
        EXPECT_EQ(ParseSize(c.text, bytes), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
    // A share of the physical memory, more than all of it too (sort(1)
    // reads 200% as twice the memory).
    uint64_t all = 0, twice = 0;
    EXPECT_TRUE(ParseSize("100%", all));
    EXPECT_TRUE(ParseSize("200%", twice));
    EXPECT_GT(all, 0u);
    EXPECT_EQ(twice, 2 * all);
    struct NumberCase {
        const char *a, *b;
        int order;
    } numbers[] = {
        {"9", "10", -1}, {"-10", "-9", -1}, {"  7", "7", 0}, {"1.5", "1.25", 1}, {"x", "0", 0}, {"-0", "0", 0},
        {"010", "10", 0}, {"", "1", -1},
    };
    for (const auto &c : numbers) {
        int r = CompareNumbers(c.a, c.b);
        EXPECT_EQ(r < 0 ? -1 : r > 0, c.order) << c.a << " vs " << c.b;
    }
}

TEST(SortOptions, KeysAndTheirModifiers)
{
    SortSettings s;
    ASSERT_EQ(Parse({"-t:", "-k2,2n", "-k3r", "-f", "a", "b"}, s), -1);
    ASSERT_EQ(s.keys.size(), 2u);
    EXPECT_EQ(s.keys[0].sword, 1u);
    EXPECT_EQ(s.keys[0].eword, 1u);
    EXPECT_TRUE(s.keys[0].numeric);
    EXPECT_FALSE(s.keys[0].fold);  // a key with modifiers of its own keeps them
    EXPECT_TRUE(s.keys[1].reverse);
    EXPECT_EQ(s.keys[1].eword, SIZE_MAX);
    EXPECT_EQ(s.tabText, ":");
    EXPECT_EQ(s.files, (std::vector<std::string>{"a", "b"}));

    SortSettings whole;
    ASSERT_EQ(Parse({"-fr"}, whole), -1);
    ASSERT_EQ(whole.keys.size(), 1u);  // the whole line, with the global modifiers
    EXPECT_TRUE(whole.keys[0].fold && whole.keys[0].reverse);
    EXPECT_EQ(whole.files, std::vector<std::string>{"-"});
    EXPECT_GT(whole.memory, 0u);
    EXPECT_GT(whole.threads, 0u);
    EXPECT_FALSE(whole.tempDirs.empty());

    for (std::vector<std::string> bad : {std::vector<std::string>{"-k0"}, {"-c", "a", "b"}, {"-c", "-o", "x"},
                                         {"--no-such"}, {"-S", "lots"}, {"-k"}}) {
        SortSettings b;
        EXPECT_EQ(Parse(bad, b), 2) << bad[0];
    }
}

TEST_F(Engine, RecordsOrderByTheirKeys)
{
    struct Case {
        std::vector<std::string> args;
        const char *a, *b;
        int order;
    } cases[] = {
        {{}, "B", "a", -1},                  // variant 2: ASCII order
        {{"-f"}, "a", "B", -1},              // folded: A = a < B
        {{"-f"}, "a", "A", 1},               // tied keys: the bytes decide
        {{"-f", "-s"}, "a", "A", 0},         // -s: no last resort
        {{"-k2"}, "x b", "y a", 1},          // the second field decides
        {{"-k2n"}, "x 10", "y 9", 1},        // numerically
        {{"-t:", "-k2,2"}, "b:a:z", "a:a:y", 1},  // equal keys, then the bytes
        {{"-r"}, "a", "b", 1},
        {{"-k1,1", "-k2r"}, "a 1", "a 2", 1},
    };
    for (const auto &c : cases) {
        SortSettings s = Settings(c.args);
        EXPECT_EQ(Order(s, c.a, c.b), c.order) << c.a << " vs " << c.b << " with " << (c.args.empty() ? "" : c.args[0]);
    }
    // A line that is not UTF-8 has no keys: it sorts after every valid one.
    SortSettings s = Settings({});
    std::string block;
    size_t at = 0;
    Comparer c{h_, &s, INTL_OK};
    EXPECT_FALSE(BuildRecord(c, "ab\xff", block, &at));
    EXPECT_EQ(at, 2u);
}

TEST_F(Engine, SpilledRunsAreMergedAndRemoved)
{
    // Many times the buffer: the runs go to the temporary directory, are
    // merged back in order, and none is left there.
    std::mt19937 random(7);
    std::vector<std::string> lines;
    std::string input;
    for (int i = 0; i < 20000; ++i) {
        std::string line = std::to_string(random() % 100000) + " line " + std::to_string(i);
        lines.push_back(line);
        input += line + "\n";
    }
    fs::path in = dir_ / "input", out = dir_ / "sorted", tmp = dir_ / "tmp";
    std::ofstream(in, std::ios::binary) << input;
    SortSettings s = Settings({"-S", "16K", "--parallel=2", "-T", tmp.string(), "-o", out.string(), in.string()});
    EXPECT_EQ(SortWithThreads(s), 0);
    std::sort(lines.begin(), lines.end());
    std::string expected;
    for (const auto &line : lines)
        expected += line + "\n";
    EXPECT_EQ(ReadFile(out), expected);
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST_F(Engine, LargeSpillsMergedInRangesAsASortOfTheLines)
{
    // Runs large enough to be written in parts and merged in ranges side
    // by side: words that share long beginnings (coded against each
    // other), repeats, an empty line, lines longer than a read block, and
    // lines that are not UTF-8 (after the others, by their bytes).
    std::mt19937 random(11);
    std::vector<std::string> lines;
    const char *stems[] = {"Abfall", "Abfallbeseitigung", "Zebra", "zon", "Apfel", "aal", "Aachen"};
    for (int i = 0; i < 60000; ++i) {
        std::string line = stems[random() % 7];
        for (unsigned k = random() % 6; k--;)
            line += static_cast<char>('a' + random() % 26);
        lines.push_back(line);
    }
    lines.push_back("");
    lines.push_back(std::string(300000, 'q'));
    lines.push_back(std::string(200000, 'q') + "r");
    lines.push_back("bad\xff");
    lines.push_back("bad\xff");
    lines.push_back("ba\xfe");
    std::shuffle(lines.begin(), lines.end(), random);
    std::string input;
    for (const auto &line : lines)
        input += line + "\n";
    fs::path in = dir_ / "large", out = dir_ / "large-sorted", tmp = dir_ / "tmp";
    std::ofstream(in, std::ios::binary) << input;
    auto valid = [](const std::string &line) { return line.find_first_of("\xff\xfe") == std::string::npos; };
    struct Case {
        std::vector<std::string> args;
        bool unique, reverse;
    } cases[] = {{{}, false, false},
                 {{"-u"}, true, false},
                 {{"-r"}, false, true},
                 {{"-s", "-r"}, false, true},
                 {{"-k1.1,1.3", "-k1.4"}, false, false}};  // two keys, together the line's bytes
    for (const auto &c : cases) {
        std::vector<std::string> args = {"-S", "1M", "--parallel=3", "-T", tmp.string(), "-o", out.string(), in.string()};
        args.insert(args.begin(), c.args.begin(), c.args.end());
        SortSettings s = Settings(args);
        EXPECT_EQ(SortWithThreads(s), 0);
        // en's variant 2 orders ASCII by its codes: the bytes' order.
        std::vector<std::string> expected = lines;
        std::stable_partition(expected.begin(), expected.end(), valid);
        auto bad = std::find_if_not(expected.begin(), expected.end(), valid);
        std::sort(expected.begin(), bad);
        std::sort(bad, expected.end());
        if (c.unique)
            expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        if (c.reverse)
            std::reverse(expected.begin(), expected.end());
        std::string text;
        for (const auto &line : expected)
            text += line + "\n";
        EXPECT_TRUE(ReadFile(out) == text) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_TRUE(fs::is_empty(tmp));
    }
}

TEST(Cleanup, RegistryRemovesWhatItHolds)
{
    fs::path dir = fs::temp_directory_path() / ("tintl-cleanup-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto make = [&](const char *name) {
        std::ofstream(dir / name) << name;
        return (dir / name).string();
    };
    std::string kept = make("kept"), dropped = make("dropped"), left = make("left"), other = make("other");
    cleanup::Add(kept);
    cleanup::Add(dropped);
    cleanup::Add(left);
    cleanup::Forget(kept, false);    // off the registry, still there
    cleanup::Forget(dropped, true);  // off the registry and removed
    cleanup::Forget(other, true);    // never registered: left alone
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(dropped));
    EXPECT_TRUE(fs::exists(other));
    cleanup::RemoveAll();
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(kept));
    fs::remove_all(dir);
}

} // namespace
