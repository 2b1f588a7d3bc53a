// The single-byte pages that do not hold ASCII at its bytes (EBCDIC) and
// US-ASCII, through the command-line tool as users run it: every byte a
// page defines decodes to UTF-8 and encodes back to itself, and known text
// gives the page's own bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data_support.h"
#include "run_tool.h"

#ifdef TINTL_CLI_PATH

namespace {

namespace fs = std::filesystem;

class CliPages : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = testing::TempDir() + "cli_pages_" + std::to_string(getpid());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static void Write(const fs::path &path, const std::string &bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const fs::path &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // tintl -f FROM -t TO on input; the exit status, the output in *out.
    int Convert(const std::string &from, const std::string &to, const std::string &input, std::string *out)
    {
        Write(dir_ / "in", input);
        toolrun::Result r = toolrun::RunTool(
            {.program = TINTL_CLI_PATH,
             .args = {"--tables", data::TablesDirectory(), "-f", from, "-t", to, (dir_ / "in").string()}},
            dir_);
        *out = r.out;
        return r.status;
    }

    fs::path dir_;
};

TEST_F(CliPages, KnownTextInEbcdicAndAscii)
{
    struct Case {
        const char *page;
        std::string utf8;
        std::string bytes;
        int status;
    };
    const Case cases[] = {
        {"ibm037", "Hello, World!\n", "\xC8\x85\x93\x93\x96\x6B\x40\xE6\x96\x99\x93\x84\x5A\x25", 0},
        {"cp037", "a\tb\r\n", "\x81\x05\x82\x0D\x25", 0},
        {"ebcdic-cp-us", "[]{}|", "\xBA\xBB\xC0\xD0\x4F", 0},
        {"IBM1047", "[]^\xC3\xA9", "\xAD\xBD\x5F\x51", 0},
        {"ibm01140", "\xE2\x82\xAC", "\x9F", 0},
        {"cp273", "\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F", "\x4A\xE0\x5A\xA1", 0},
        // Not in 037: Ł has the stand-in L, in EBCDIC; € has none (SUB).
        {"ibm037", "\xC5\x81\xE2\x82\xAC", "\xD3\x3F", 1},
        {"us-ascii", "plain text\n", "plain text\n", 0},
        {"ascii", "caf\xC3\xA9", "cafe", 1},
        {"646", "\xE2\x80\x9Cquoted\xE2\x80\x9D", "\"quoted\"", 1},
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(Convert("utf-8", c.page, c.utf8, &out), c.status) << c.page << " " << c.utf8;
        EXPECT_EQ(out, c.bytes) << c.page << " " << c.utf8;
    }
    std::string out;
    EXPECT_EQ(Convert("ascii", "utf-8", "ok\x80", &out), 1);  // 0x80 is not ASCII: bad input
    EXPECT_EQ(out, "ok");
}

TEST_F(CliPages, EveryDefinedByteRoundTrips)
{
    for (const char *page : {"37", "500", "870", "875", "1026", "1047", "1140", "1141", "1142", "1143", "1144", "1145",
                             "1146", "1147", "1148", "1149", "20273", "20277", "20278", "20280", "20284", "20285",
                             "20297", "20871", "20880", "20905", "20127"}) {
        SCOPED_TRACE(page);
        // Each byte in a file of its own: -c drops the undefined ones, each
        // reported under its file's name.
        std::vector<std::string> args = {"--tables", data::TablesDirectory(), "-c", "-f", page, "-t", "utf-8"};
        for (int b = 0; b < 256; ++b) {
            Write(dir_ / ("b" + std::to_string(b)), std::string(1, static_cast<char>(b)));
            args.push_back((dir_ / ("b" + std::to_string(b))).string());
        }
        toolrun::Result r = toolrun::RunTool({.program = TINTL_CLI_PATH, .args = args}, dir_);
        const std::string &utf8 = r.out;
        // Keep the bytes that decode to a character of their own.
        std::string defined, text;
        for (size_t at = 0, b = 0; at < utf8.size() && b < 256; ++b) {
            if (r.err.find("/b" + std::to_string(b) + ": byte 0: undefined") != std::string::npos)
                continue;
            size_t length = 1;
            for (unsigned char lead = static_cast<unsigned char>(utf8[at]); lead >= 0xC0 && (lead << length) & 0x80;)
                ++length;
            const std::string ch = utf8.substr(at, length);
            at += length;
            if (ch == "\x1A" && b != 0x3F && std::string(page) == "875")
                continue;  // one of 875's bytes Windows reads as SUB
            defined += static_cast<char>(b);
            text += ch;
        }
        EXPECT_GT(defined.size(), std::string(page) == "20127" ? 127u : 190u);
        std::string back;
        EXPECT_EQ(Convert("utf-8", page, text, &back), 0);
        EXPECT_EQ(back, defined);
    }
}

} // namespace

#endif
