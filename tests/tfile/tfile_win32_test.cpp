// The Windows file layer (TFILEW32.dll) on real files.
#include <windows.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tfile.h"

namespace {

// The status for a system error code (which the headers define as long).
uint32_t OsError(DWORD error)
{
    return TFILE_ERR_OS_BASE + error;
}

// Gives each test its own scratch folder with a 300-byte file in a subfolder, and removes them
// afterwards. Byte i of the file is i modulo 256, so the tests can tell a position from the byte
// they read there.
class TFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
        // Available only while a test is running, as it is during SetUp.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The temp path already ends in a backslash. The process id and the test name keep runs
        // side by side from meeting in one folder.
        dir_ = std::string(temp) + "tfile-test-" + std::to_string(GetCurrentProcessId()) + "-" + info->name();
        // The parent has to come first, since CreateDirectoryA makes only the last part of a path.
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr)) << GetLastError();
        ASSERT_TRUE(CreateDirectoryA((dir_ + "\\tables").c_str(), nullptr)) << GetLastError();
        path_ = dir_ + "\\tables\\TUINTL.TB";
        std::FILE *f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 300; ++i)
            std::fputc(i & 0xFF, f);
        std::fclose(f);
    }
    void TearDown() override
    {
        // File, inner folder, outer folder: RemoveDirectoryA refuses a folder that still has
        // something in it.
        DeleteFileA(path_.c_str());
        RemoveDirectoryA((dir_ + "\\tables").c_str());
        RemoveDirectoryA(dir_.c_str());
    }
    std::string dir_, path_;
};

TEST_F(TFile, SlashAndBackslashAreSeparators)
{
    std::string slashes = dir_;
    for (char &c : slashes)
        if (c == '\\')
            c = '/';
    // The last spelling has forward slashes even in the drive and temp part; two others double the
    // separator before the file name.
    for (const std::string &path : {dir_ + "\\tables\\TUINTL.TB", dir_ + "/tables/TUINTL.TB",
                                     dir_ + "/tables/\\TUINTL.TB", dir_ + "\\tables\\\\TUINTL.TB",
                                     slashes + "/tables/TUINTL.TB"}) {
        uint32_t file = 0xDEAD;
        ASSERT_EQ(tFileOpen(path.c_str(), 65, &file), 0u) << path;
        // Differs from the file's first byte, so a read that stored nothing would be noticed.
        unsigned char byte = 0xFF;
        EXPECT_EQ(tFileRead(file, &byte, 1, nullptr), 0u) << path;
        EXPECT_EQ(byte, 0) << path;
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
    // From 10 the position jumps to 256, where the byte values start again at 0; reading four
    // bytes leads to 260, and the relative seek to 270.
    ASSERT_EQ(tFileSeek(file, 256, TFILE_SEEK_SET, &position), 0u);
    EXPECT_EQ(position, 256u);
    ASSERT_EQ(tFileRead(file, buffer, 4, &got), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[3], 3);
    ASSERT_EQ(tFileSeek(file, 10, TFILE_SEEK_CUR, &position), 0u);
    EXPECT_EQ(position, 270u);
    ASSERT_EQ(tFileSeek(file, 290, TFILE_SEEK_SET, &position), 0u);
    // With 300 bytes in the file, only 10 remain from offset 290. The last one, at offset 299, is
    // 43.
    EXPECT_EQ(tFileRead(file, buffer, 20, &got), TFILE_ERR_SHORT_READ);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(buffer[9], (299 & 0xFF));
    // Past the end: the seek succeeds and the read comes up short.
    ASSERT_EQ(tFileSeek(file, 100000, TFILE_SEEK_SET, nullptr), 0u);
    got = 7;
    EXPECT_EQ(tFileRead(file, buffer, 1, &got), TFILE_ERR_SHORT_READ);
    EXPECT_EQ(got, 0u);
    // An unknown origin is an error of its own, and the same handle goes on to serve the next
    // seek.
    EXPECT_EQ(tFileSeek(file, 0, 7, nullptr), TFILE_ERR_ORIGIN);
    ASSERT_EQ(tFileSeek(file, 5, TFILE_SEEK_END, &position), 0u);
    EXPECT_EQ(position, 305u);
    EXPECT_EQ(tFileClose(file), 0u);
}

// Positions beyond 32 bits are refused and leave the position where it was.
TEST_F(TFile, SeekBeyondFourGigabytesIsRefused)
{
    uint32_t file = 0;
    ASSERT_EQ(tFileOpen(path_.c_str(), 65, &file), 0u);
    uint32_t position = 0;
    ASSERT_EQ(tFileSeek(file, 0xFFFFFFFFu, TFILE_SEEK_SET, &position), 0u);
    EXPECT_EQ(position, 0xFFFFFFFFu);
    // Puts the position at a known byte before the two seeks that must fail.
    ASSERT_EQ(tFileSeek(file, 20, TFILE_SEEK_SET, nullptr), 0u);
    position = 1;
    // 300 + 0xFFFFFFFF does not fit in 32 bits, and neither does 20 + 0xFFFFFFF0 in the next
    // check.
    EXPECT_EQ(tFileSeek(file, 0xFFFFFFFFu, TFILE_SEEK_END, &position), TFILE_ERR_RANGE);
    EXPECT_EQ(tFileSeek(file, 0xFFFFFFF0u, TFILE_SEEK_CUR, &position), TFILE_ERR_RANGE);
    EXPECT_EQ(position, 1u) << "not written on failure";
    unsigned char byte = 0;
    ASSERT_EQ(tFileRead(file, &byte, 1, nullptr), 0u);
    // The byte at offset 20 is 20, so neither refused seek moved the handle.
    EXPECT_EQ(byte, 20);
    EXPECT_EQ(tFileClose(file), 0u);
}

TEST_F(TFile, StatusesCarryTheSystemErrorAndStayOutOfTheLibraryRange)
{
    uint32_t file = 0xDEAD;
    // Windows tells a missing file from a missing folder, and the status has to keep that
    // difference.
    EXPECT_EQ(tFileOpen((dir_ + "\\missing").c_str(), 65, &file), OsError(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(tFileOpen((dir_ + "\\none\\TUINTL.TB").c_str(), 65, &file), OsError(ERROR_PATH_NOT_FOUND));
    // The variable is shared by the opens in this test, so one check covers the failures up to
    // here and the later one covers the rest.
    EXPECT_EQ(file, 0xDEADu);
    EXPECT_EQ(tFileOpen(path_.c_str(), 0x43, &file), TFILE_ERR_MODE) << "write access";
    EXPECT_EQ(tFileOpen(path_.c_str(), 0x40, &file), TFILE_ERR_MODE) << "no read access";
    EXPECT_EQ(tFileOpen(nullptr, 65, &file), TFILE_ERR_PATH);
    EXPECT_EQ(tFileOpen(path_.c_str(), 65, nullptr), TFILE_ERR_PATH);
    EXPECT_EQ(tFileOpen(std::string(2000, 'a').c_str(), 65, &file), TFILE_ERR_PATH);
    EXPECT_EQ(file, 0xDEADu);
    // Values 2 and 0xC00 to 0xCFF belong to the library's own statuses, and a file status among
    // them could not be told apart.
    for (uint32_t s : {OsError(ERROR_FILE_NOT_FOUND), TFILE_ERR_SHORT_READ, TFILE_ERR_MODE,
                       TFILE_ERR_BAD_FILE}) {
        EXPECT_TRUE(s != 2 && (s < 0xC00 || s > 0xCFF)) << s;
    }
}

// Values that tFileOpen did not return, or a handle already closed, are
// refused rather than handed to the system; so is a handle that is not a
// disk file.
TEST_F(TFile, HandlesNotFromOpenAreRefused)
{
    uint32_t closed = 0;
    ASSERT_EQ(tFileOpen(path_.c_str(), 65, &closed), 0u);
    ASSERT_EQ(tFileClose(closed), 0u);
    // An event is a live handle that the system accepts, but no file, so a check for mere validity
    // would let it through.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    // Cut to 32 bits, which loses nothing of a Windows handle. The type must also match the other
    // values in the loop's list, or the list would not compile.
    auto notAFile = static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(event));
    unsigned char byte = 0;
    uint32_t got = 9;
    for (uint32_t file : {0u, 0xFFFFFFFFu, 0x7FFFFF00u, closed, notAFile}) {
        EXPECT_EQ(tFileRead(file, &byte, 1, &got), TFILE_ERR_BAD_FILE) << file;
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(tFileSeek(file, 0, 0, nullptr), TFILE_ERR_BAD_FILE) << file;
        EXPECT_EQ(tFileClose(file), TFILE_ERR_BAD_FILE) << file;
    }
    // Closed only after the loop, so that its number names a live event while it is being tried.
    CloseHandle(event);
}

TEST_F(TFile, OneFileOpenTwiceKeepsTwoPositions)
{
    uint32_t a = 0, b = 0;
    ASSERT_EQ(tFileOpen(path_.c_str(), 65, &a), 0u);
    ASSERT_EQ(tFileOpen(path_.c_str(), 65, &b), 0u);
    EXPECT_NE(a, b);
    unsigned char x = 0, y = 0;
    // Moving a before b is read is the point: b must still start at offset 0, not at the 101 where
    // a ends up.
    ASSERT_EQ(tFileSeek(a, 100, 0, nullptr), 0u);
    ASSERT_EQ(tFileRead(a, &x, 1, nullptr), 0u);
    ASSERT_EQ(tFileRead(b, &y, 1, nullptr), 0u);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(tFileClose(a), 0u);
    EXPECT_EQ(tFileClose(b), 0u);
}

// Without the share bit the file is opened for this handle alone.
TEST_F(TFile, ShareBitDecidesWhetherOthersMayRead)
{
    uint32_t alone = 0, other = 0;
    // This handle has to stay open during the second attempt, as its refusal to share is what
    // makes that one fail.
    ASSERT_EQ(tFileOpen(path_.c_str(), TFILE_MODE_READ, &alone), 0u);
    EXPECT_EQ(tFileOpen(path_.c_str(), 65, &other), OsError(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(tFileClose(alone), 0u);
}

} // namespace
