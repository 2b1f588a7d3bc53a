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

} // namespace
