// The POSIX file layer on real files.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tfile.h"

namespace {

class TFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tfile-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_EQ(mkdir((dir_ + "/tables").c_str(), 0700), 0);
        path_ = dir_ + "/tables/TUINTL.TB";
        std::FILE *f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 300; ++i)
            std::fputc(i & 0xFF, f);
        std::fclose(f);
    }
    void TearDown() override
    {
        std::remove(path_.c_str());
        rmdir((dir_ + "/tables").c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_, path_;
};

TEST_F(TFile, BackslashIsASeparator)
{
    for (const std::string &path : {dir_ + "/tables/TUINTL.TB", dir_ + "/tables\\TUINTL.TB",
                                     dir_ + "/tables/\\TUINTL.TB", dir_ + "\\tables\\TUINTL.TB"}) {
        uint32_t file = 0xDEAD;
        ASSERT_EQ(tFileOpen(path.c_str(), 65, &file), 0u) << path;
        EXPECT_EQ(tFileClose(file), 0u);
    }
}

TEST_F(TFile, ReadSeekAndShortRead)
{
    uint32_t file = 0;
    ASSERT_EQ(tFileOpen(path_.c_str(), 65, &file), 0u);
    unsigned char buffer[400];
    uint32_t got = 0;
    ASSERT_EQ(tFileRead(file, buffer, 10, &got), 0u);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(buffer[9], 9);
    uint32_t position = 0;
    ASSERT_EQ(tFileSeek(file, 256, TFILE_SEEK_SET, &position), 0u);
    EXPECT_EQ(position, 256u);
    ASSERT_EQ(tFileRead(file, buffer, 4, &got), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[3], 3);
    ASSERT_EQ(tFileSeek(file, 290, TFILE_SEEK_SET, &position), 0u);
    EXPECT_EQ(tFileRead(file, buffer, 20, &got), TFILE_ERR_SHORT_READ);
    EXPECT_EQ(got, 10u);
    // Past the end: the seek succeeds and the read comes up short.
    ASSERT_EQ(tFileSeek(file, 100000, TFILE_SEEK_SET, nullptr), 0u);
    EXPECT_EQ(tFileRead(file, buffer, 1, nullptr), TFILE_ERR_SHORT_READ);
    EXPECT_EQ(tFileSeek(file, 0, 7, nullptr), TFILE_ERR_ORIGIN);
    ASSERT_EQ(tFileSeek(file, 5, TFILE_SEEK_END, &position), 0u);
    EXPECT_EQ(position, 305u);
    EXPECT_EQ(tFileClose(file), 0u);
}

TEST_F(TFile, StatusesStayOutOfTheLibraryRange)
{
    uint32_t file = 0xDEAD;
    uint32_t status = tFileOpen((dir_ + "/missing").c_str(), 65, &file);
    EXPECT_EQ(status, TFILE_ERR_OS_BASE + ENOENT);
    EXPECT_EQ(file, 0xDEADu);
    EXPECT_EQ(tFileOpen(path_.c_str(), 0x43, &file), TFILE_ERR_MODE) << "write access";
    EXPECT_EQ(tFileOpen(path_.c_str(), 0x40, &file), TFILE_ERR_MODE) << "no read access";
    EXPECT_EQ(tFileOpen(nullptr, 65, &file), TFILE_ERR_PATH);
    EXPECT_EQ(tFileRead(0x7FFFFF00u, &file, 1, nullptr), TFILE_ERR_BAD_FILE);
    EXPECT_EQ(tFileSeek(0xFFFFFFFFu, 0, 0, nullptr), TFILE_ERR_BAD_FILE);
    EXPECT_EQ(tFileClose(0x7FFFFF00u), TFILE_ERR_BAD_FILE);
    for (uint32_t s : {TFILE_ERR_OS_BASE + ENOENT, TFILE_ERR_SHORT_READ, TFILE_ERR_MODE, TFILE_ERR_BAD_FILE}) {
        EXPECT_TRUE(s != 2 && (s < 0xC00 || s > 0xCFF)) << s;
    }
}

TEST_F(TFile, OneFileOpenTwiceKeepsTwoPositions)
{
    uint32_t a = 0, b = 0;
    ASSERT_EQ(tFileOpen(path_.c_str(), 65, &a), 0u);
    ASSERT_EQ(tFileOpen(path_.c_str(), 65, &b), 0u);
    EXPECT_NE(a, b);
    unsigned char x = 0, y = 0;
    ASSERT_EQ(tFileSeek(a, 100, 0, nullptr), 0u);
    ASSERT_EQ(tFileRead(a, &x, 1, nullptr), 0u);
    ASSERT_EQ(tFileRead(b, &y, 1, nullptr), 0u);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(tFileClose(a), 0u);
    EXPECT_EQ(tFileClose(b), 0u);
}

} // namespace
