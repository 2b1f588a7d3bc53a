// tintl sort on a real word list with the default table file, against
// ICU's collator: the output is the input reordered, and adjacent lines are
// in ICU's primary order.  The tables give one weight a character and
// decide at the first character that differs, which is ICU's primary order
// apart from a few multi-character rules, so nearly every pair agrees.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/ucol.h>

#include "run_tool.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line))
        lines.push_back(line);
    return lines;
}

TEST(SortAgainstIcu, GermanWordListInPrimaryOrder)
{
    const fs::path list = "/usr/share/dict/ngerman";
    if (!fs::exists(list))
        GTEST_SKIP() << "no German word list (wngerman)";
    fs::path work = fs::temp_directory_path() / ("tintl-sort-icu-" + std::to_string(getpid()));
    fs::create_directories(work);
    const std::vector<std::string> tables = {std::string("TINTL_TABLES=") + TINTL_DEFAULT_TABLES_DIR};
    toolrun::Result listed = toolrun::RunTool({.program = TINTL_CLI_PATH, .args = {"tables", "list"}, .env = tables}, work);
    if (listed.out.find("\n  de variant 0") == std::string::npos)
        GTEST_SKIP() << "the default table file has no German sort table";
    toolrun::Result r = toolrun::RunTool(
        {.program = TINTL_CLI_PATH, .args = {"sort", "--lang", "de", "--variant", "0", list.string()}, .env = tables},
        work);
    fs::remove_all(work);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> sorted = Lines(r.out), input = Lines(toolrun::ReadFile(list));
    ASSERT_EQ(sorted.size(), input.size());
    {
        std::vector<std::string> x = sorted, y = input;
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        EXPECT_TRUE(x == y) << "the output is not the input reordered";
    }

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, decltype(&ucol_close)> collator(ucol_open("de", &status), ucol_close);
    ASSERT_TRUE(U_SUCCESS(status));
    ucol_setStrength(collator.get(), UCOL_PRIMARY);
    size_t agree = 0;
    std::string first;
    for (size_t i = 1; i < sorted.size(); ++i) {
        const std::string &x = sorted[i - 1], &y = sorted[i];
        UErrorCode s = U_ZERO_ERROR;
        UCollationResult r = ucol_strcollUTF8(collator.get(), x.data(), static_cast<int32_t>(x.size()), y.data(),
                                              static_cast<int32_t>(y.size()), &s);
        if (r != UCOL_GREATER)
            ++agree;
        else if (first.empty())
            first = x + " / " + y;
    }
    double share = static_cast<double>(agree) / static_cast<double>(sorted.size() - 1);
    std::printf("  %zu of %zu adjacent pairs in ICU's primary order (%.3f%%); first other: %s\n", agree,
                sorted.size() - 1, 100 * share, first.c_str());
    EXPECT_GE(share, 0.995);
}

// tintl sort beside GNU sort in de_DE.UTF-8 (a locale compiled here from
// the locales package's source into a directory of the test's, through
// LOCPATH): the examples line for line, and the German word list
// with nearly every word in the same place.
TEST(SortAgainstGnuSort, GermanInTheGermanLocale)
{
    const fs::path list = "/usr/share/dict/ngerman", source = "/usr/share/i18n/locales/de_DE";
    if (!fs::exists("/usr/bin/localedef") || !fs::exists(source))
        GTEST_SKIP() << "skipped: install locales (de_DE's source for localedef)";
    fs::path work = fs::temp_directory_path() / ("tintl-sort-gnu-" + std::to_string(getpid()));
    fs::create_directories(work / "locale");
    const std::vector<std::string> tables = {std::string("TINTL_TABLES=") + TINTL_DEFAULT_TABLES_DIR};
    toolrun::Result made = toolrun::RunTool(
        {.program = "/usr/bin/localedef",
         .args = {"-i", "de_DE", "-f", "UTF-8", (work / "locale" / "de_DE.UTF-8").string()}},
        work);
    if (made.status != 0) {
        fs::remove_all(work);
        GTEST_SKIP() << "skipped: localedef failed: " << made.err;
    }
    const std::vector<std::string> german = {"LOCPATH=" + (work / "locale").string(), "LC_ALL=de_DE.UTF-8"};
    auto both = [&](const std::string &input, std::vector<std::string> args) {
        std::vector<std::string> ours = {"sort", "-l", "de"};
        ours.insert(ours.end(), args.begin(), args.end());
        toolrun::Result mine = toolrun::RunTool({.program = TINTL_CLI_PATH, .args = ours, .input = input, .env = tables},
                                                work);
        toolrun::Result theirs = toolrun::RunTool({.program = "/usr/bin/sort", .args = args, .input = input, .env = german},
                                                  work);
        EXPECT_EQ(mine.status, 0) << mine.err;
        return std::make_pair(mine.out, theirs.out);
    };
    for (const char *input : {"aal\nAachen\n", "Zebra\nzon\nApfel\naal\n",
                              "\xc3\xa4rger\nArger\narg\nargern\n\xc3\x84rger\n"}) {
        auto [mine, theirs] = both(input, {});
        EXPECT_EQ(mine, theirs) << input;
    }
    // The case level, then -f without it: GNU sort's -f folds to upper case.
    EXPECT_EQ(both("Zebra\nzon\nApfel\naal\n", {"-r"}).first, "zon\nZebra\nApfel\naal\n");
    if (fs::exists(list)) {
        std::string words = toolrun::ReadFile(list);
        auto [mine, theirs] = both(words, {});
        std::vector<std::string> a = Lines(mine), b = Lines(theirs);
        ASSERT_EQ(a.size(), b.size());
        size_t same = 0;
        for (size_t i = 0; i < a.size(); ++i)
            same += a[i] == b[i];
        std::printf("  %zu of %zu words where GNU sort puts them\n", same, a.size());
        EXPECT_GE(static_cast<double>(same), 0.999 * static_cast<double>(a.size()));
    }
    fs::remove_all(work);
}

} // namespace
