// The file layer on real files, the POSIX one and the Windows one
// (TFILEW32.dll, TFILEW64.dll) by the same tests.  What differs between the
// systems -- where a scratch folder goes, the system's error codes, which
// numbers are not handles -- is set out in the platform section first.
#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tfile.h"

namespace {

// ---- Platform ------------------------------------------------------------

#ifdef _WIN32
uint32_t OsError(DWORD error)
{
    // The parameter type turns the headers' signed codes into unsigned ones, so the sum compares
    // cleanly with a uint32_t status.
    return TFILE_ERR_OS_BASE + error;
}

const uint32_t FILE_NOT_FOUND = OsError(ERROR_FILE_NOT_FOUND);
const uint32_t PATH_NOT_FOUND = OsError(ERROR_PATH_NOT_FOUND);
constexpr char SEPARATOR = '\\';

// Must be called from a running test, whose name goes into the folder's name; with the process id
// this keeps tests run in parallel apart. Returns an empty string on failure, also when the folder
// already exists.
std::string NewScratchFolder()
{
    char temp[MAX_PATH];
    if (GetTempPathA(sizeof temp, temp) == 0)
        return "";
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = std::string(temp) + "tfile-test-" + std::to_string(GetCurrentProcessId()) + "-" + info->name();
    return CreateDirectoryA(dir.c_str(), nullptr) ? dir : "";
}

bool MakeFolder(const std::string &path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }
void RemoveFolder(const std::string &path) { RemoveDirectoryA(path.c_str()); }

// Numbers that no open returned: on Windows also 0 and a handle of
// another kind.
std::vector<uint32_t> NotFiles()
{
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // left to the process's end
    // Windows handles have only 32 significant bits, so the cut value still names the event.
    return {0u, static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(event))};
}
#else
const uint32_t FILE_NOT_FOUND = TFILE_ERR_OS_BASE + ENOENT;
// POSIX reports a missing folder and a missing file alike, so both constants are the same here.
const uint32_t PATH_NOT_FOUND = TFILE_ERR_OS_BASE + ENOENT;
constexpr char SEPARATOR = '/';

std::string NewScratchFolder()
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // literal.
    char pattern[] = "/tmp/tfile-test-XXXXXX";
    return mkdtemp(pattern) ? pattern : "";
}

bool MakeFolder(const std::string &path) { return mkdir(path.c_str(), 0700) == 0; }
void RemoveFolder(const std::string &path) { rmdir(path.c_str()); }

// Descriptor 0 is standard input here: a file.
std::vector<uint32_t> NotFiles()
{
    return {};
}
#endif

// ---- Tests ---------------------------------------------------------------

// A folder "tables" holding TUINTL.TB of 300 bytes 0, 1, ..., 255, 0, ....
class TFile : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        dir_ = NewScratchFolder();
        ASSERT_FALSE(dir_.empty());
        ASSERT_TRUE(MakeFolder(dir_ + SEPARATOR + "tables"));
        path_ = dir_ + SEPARATOR + "tables" + SEPARATOR + "TUINTL.TB";
        std::FILE *f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Each byte is its offset modulo 256, so a byte read back tells where the read began:
        // offset 290 holds 34 and offset 299 holds 43.
        for (int i = 0; i < 300; ++i)
            std::fputc(i & 0xFF, f);
        // Buffered bytes may reach the disk only at the close, so a failure here would mean a file
        // shorter than the tests count on.
        ASSERT_EQ(std::fclose(f), 0);
    }
    // The order matters: a folder can be removed only once it is empty.
    void TearDown() override
    {
        std::remove(path_.c_str());
        RemoveFolder(dir_ + SEPARATOR + "tables");
        RemoveFolder(dir_);
    }
    std::string dir_, path_;
};

TEST_F(TFile, SlashAndBackslashAreSeparators)
{
    std::string slashes = dir_;
    // Changes something only where the scratch path has backslashes, as on Windows; there it gives
    // a path with no backslash at all.
    for (char &c : slashes)
        if (c == '\\')
            c = '/';
    // Mixed and doubled separators must all lead to the one file. On POSIX a backslash is an
    // ordinary character in a name, so those spellings open only if the layer translates them.
    for (const std::string &path : {dir_ + "/tables/TUINTL.TB", dir_ + "\\tables\\TUINTL.TB",
                                     dir_ + "/tables\\TUINTL.TB", dir_ + "/tables/\\TUINTL.TB",
                                     dir_ + "\\tables\\\\TUINTL.TB", slashes + "/tables/TUINTL.TB"}) {
        uint32_t file = 0xDEAD;
        ASSERT_EQ(tFileOpen(path.c_str(), 65, &file), 0u) << path;
        // Starts as something other than the expected 0, so the read must really have stored the
        // byte.
        unsigned char byte = 0xFF;
        EXPECT_EQ(tFileRead(file, &byte, 1, nullptr), 0u) << path;
        EXPECT_EQ(byte, 0) << path;
        EXPECT_EQ(tFileClose(file), 0u);
    }
}

// One handle is used throughout, and the relative seek builds on the position left by the read
// before it.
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
    // Offset 256 wraps to byte 0, and the four bytes leave the position at 260, from which the
    // next seek of 10 reaches 270.
    ASSERT_EQ(tFileRead(file, buffer, 4, &got), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[3], 3);
    ASSERT_EQ(tFileSeek(file, 10, TFILE_SEEK_CUR, &position), 0u);
    EXPECT_EQ(position, 270u);
    ASSERT_EQ(tFileSeek(file, 290, TFILE_SEEK_SET, &position), 0u);
    // Only offsets 290 to 299 exist, so 10 of the 20 bytes arrive; they are delivered and counted
    // although the status is an error.
    EXPECT_EQ(tFileRead(file, buffer, 20, &got), TFILE_ERR_SHORT_READ);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(buffer[9], (299 & 0xFF));
    // Past the end: the seek succeeds and the read comes up short.
    ASSERT_EQ(tFileSeek(file, 100000, TFILE_SEEK_SET, nullptr), 0u);
    // A leftover 7 would show that a read of nothing failed to set the count.
    got = 7;
    EXPECT_EQ(tFileRead(file, buffer, 1, &got), TFILE_ERR_SHORT_READ);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(tFileRead(file, buffer, 1, nullptr), TFILE_ERR_SHORT_READ);
    EXPECT_EQ(tFileSeek(file, 0, 7, nullptr), TFILE_ERR_ORIGIN);
    // Offsets from the end count forward, past the last byte: 300 + 5 = 305. The refused origin
    // before this left the handle usable.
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
    // The largest position that 32 bits can hold is still accepted, far past the end of the file.
    ASSERT_EQ(tFileSeek(file, 0xFFFFFFFFu, TFILE_SEEK_SET, &position), 0u);
    EXPECT_EQ(position, 0xFFFFFFFFu);
    ASSERT_EQ(tFileSeek(file, 20, TFILE_SEEK_SET, nullptr), 0u);
    position = 1;
    EXPECT_EQ(tFileSeek(file, 0xFFFFFFFFu, TFILE_SEEK_END, &position), TFILE_ERR_RANGE);
    // Offsets are unsigned: 20 + 0xFFFFFFF0 is 0x100000004 and is refused, not taken as 16 bytes
    // back.
    EXPECT_EQ(tFileSeek(file, 0xFFFFFFF0u, TFILE_SEEK_CUR, &position), TFILE_ERR_RANGE);
    EXPECT_EQ(position, 1u) << "not written on failure";
    unsigned char byte = 0;
    // Byte 20 proves that the position did not move; a sum wrapped to 32 bits would have left it
    // at 4.
    ASSERT_EQ(tFileRead(file, &byte, 1, nullptr), 0u);
    EXPECT_EQ(byte, 20);
    EXPECT_EQ(tFileClose(file), 0u);
}

TEST_F(TFile, FailedOpensCarryTheSystemErrorAndStayOutOfTheLibraryRange)
{
    const std::string missing = dir_ + SEPARATOR + "missing";
    const std::string noFolder = dir_ + SEPARATOR + "none" + SEPARATOR + "TUINTL.TB";
    const std::string tooLong(5000, 'a');
    // The rows hold bare pointers into the strings above, which therefore have to be named
    // variables that outlive the loop. Mode 65 is 0x41: 0x43 adds the write bit and 0x40 lacks the
    // read bit.
    const struct {
        const char *what;
        const char *path;
        uint16_t mode;
        bool withFile;
        uint32_t status;
    } cases[] = {
        {"no such file", missing.c_str(), 65, true, FILE_NOT_FOUND},
        {"no such folder", noFolder.c_str(), 65, true, PATH_NOT_FOUND},
        {"write access", path_.c_str(), 0x43, true, TFILE_ERR_MODE},
        {"no read access", path_.c_str(), 0x40, true, TFILE_ERR_MODE},
        {"no path", nullptr, 65, true, TFILE_ERR_PATH},
        {"no handle variable", path_.c_str(), 65, false, TFILE_ERR_PATH},
        {"a path too long", tooLong.c_str(), 65, true, TFILE_ERR_PATH},
    };
    for (const auto &c : cases) {
        uint32_t file = 0xDEAD;
        EXPECT_EQ(tFileOpen(c.path, c.mode, c.withFile ? &file : nullptr), c.status) << c.what;
        // A failed open must leave the caller's variable as it was.
        EXPECT_EQ(file, 0xDEADu) << c.what;
        // Neither 2 nor 0xC00-0xCFF, which the library's own statuses use.
        EXPECT_TRUE(c.status != 2 && (c.status < 0xC00 || c.status > 0xCFF)) << c.what;
    }
}

// Values that tFileOpen did not return, or a handle already closed, are
// refused rather than handed to the system.
TEST_F(TFile, HandlesNotFromOpenAreRefused)
{
    uint32_t closed = 0;
    ASSERT_EQ(tFileOpen(path_.c_str(), 65, &closed), 0u);
    // No file is opened after this close, so that the old number is not given out again to a valid
    // file.
    ASSERT_EQ(tFileClose(closed), 0u);
    // 0xFFFFFFFF is -1, the value by which both systems report a failed open.
    std::vector<uint32_t> files = {0xFFFFFFFFu, 0x7FFFFF00u, closed};
    for (uint32_t other : NotFiles())
        files.push_back(other);
    unsigned char byte = 0;
    for (uint32_t file : files) {
        // Set afresh for each handle, so every refused read has to write the 0 itself.
        uint32_t got = 9;
        EXPECT_EQ(tFileRead(file, &byte, 1, &got), TFILE_ERR_BAD_FILE) << file;
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(tFileSeek(file, 0, 0, nullptr), TFILE_ERR_BAD_FILE) << file;
        EXPECT_EQ(tFileClose(file), TFILE_ERR_BAD_FILE) << file;
    }
}

TEST_F(TFile, OneFileOpenTwiceKeepsTwoPositions)
{
    uint32_t a = 0, b = 0;
    ASSERT_EQ(tFileOpen(path_.c_str(), 65, &a), 0u);
    ASSERT_EQ(tFileOpen(path_.c_str(), 65, &b), 0u);
    EXPECT_NE(a, b);
    unsigned char x = 0, y = 0;
    // Handle a is moved and read first; if the two shared a position, b would then read byte 101
    // instead of 0.
    ASSERT_EQ(tFileSeek(a, 100, 0, nullptr), 0u);
    ASSERT_EQ(tFileRead(a, &x, 1, nullptr), 0u);
    ASSERT_EQ(tFileRead(b, &y, 1, nullptr), 0u);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(tFileClose(a), 0u);
    EXPECT_EQ(tFileClose(b), 0u);
}

#ifdef _WIN32
// Without the share bit the file is opened for this handle alone.
TEST_F(TFile, ShareBitDecidesWhetherOthersMayRead)
{
    uint32_t alone = 0, other = 0;
    ASSERT_EQ(tFileOpen(path_.c_str(), TFILE_MODE_READ, &alone), 0u);
    // The second open allows sharing, yet it fails because the handle still open does not. It
    // yields no handle, so only the first is closed.
    EXPECT_EQ(tFileOpen(path_.c_str(), 65, &other), OsError(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(tFileClose(alone), 0u);
}
#endif

} // namespace
