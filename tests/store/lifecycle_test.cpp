// Opening, closing and unloading a handle.
#include <cstring>

#include "builder.h"
#include "fakes.h"
#include "handle_view.h"
#include "store/store.h"
#include "tfile.h"

namespace {

using namespace builder;
using fakes::FileOp;

// Covers the life of a handle from tuIntlInit through tuIntlUnloadTables to tuIntlTerminate,
// against a fake file layer and heap that record calls and can be told to fail. Tests install a
// table file under a directory name, open it, and then inspect the handle's fields, the recorded
// file calls and the number of live blocks. Several failure tests put a sentinel pointer in the
// handle variable to show that a failed tuIntlInit does not write it. The fake counters and faults
// are shared state, so tests reset them before measuring.
class Lifecycle : public fakes::FakeTest {};

// Shared sample: three conversion tables, an "en" sort table of variant 0, an "fr" one of variant
// 1, three norm values and one fallback pair. The sort directory comes out at eight entries, with
// "en" at index 0 and "fr" at index 4.
TableFile SmallFile()
{
    TableFile file;
    file.conv = {ToUnicode(1252), FromUnicode(1252), ToUnicode(850)};
    SetSortTables(file, {Sort("en", 0, {1, 2, 3}), Sort("fr", 1, {4, 5})});
    file.norm = tablefile::EncodeU16s({0, 1, 2});
    file.fallback = tablefile::EncodePairs({{0xE9, 'e'}});
    return file;
}

TEST_F(Lifecycle, ComposesThePathWithABackslash)
{
    // The file is installed under the exact expected path, so tuIntlInit succeeds when it composes
    // that path and no other. A forward slash does not count as a separator: "tables/" still gets
    // a backslash after it.
    struct Case {
        const char *directory;
        const char *path;
    } cases[] = {
        {nullptr, "TUINTL.TB"},
        {"", "TUINTL.TB"},
        {"C:\\tables", "C:\\tables\\TUINTL.TB"},
        {"C:\\tables\\", "C:\\tables\\TUINTL.TB"},
        {"tables/", "tables/\\TUINTL.TB"},
    };
    for (const Case &c : cases) {
        fakes::Reset();
        fakes::AddFile(c.path, tablefile::Write(SmallFile()));
        IntlHandle *handle = nullptr;
        ASSERT_EQ(tuIntlInit(c.directory, 0, "en", &handle), INTL_OK) << c.path;
        EXPECT_EQ(fakes::FileCalls().at(0).path, c.path);
        EXPECT_EQ(fakes::FileCalls().at(0).arg, 65u) << "open mode";
        EXPECT_EQ(tuIntlTerminate(handle), INTL_OK);
    }
}

TEST_F(Lifecycle, RejectsADirectoryTooLongForThePathBuffer)
{
    // 253 + "\" + "TUINTL.TB" + terminator is exactly 264 bytes.
    std::string fits(253, 'd');
    Install(fits, SmallFile());
    IntlHandle *handle = Open(fits);
    ASSERT_NE(handle, nullptr);
    tuIntlTerminate(handle);

    // 254 + 1 + 9 + 1 = 265, one byte over the 264-byte buffer, so 254 is the shortest length
    // refused here. The refusal comes before a file call is made.
    for (size_t length : {254u, 263u, 264u, 1000u}) {
        fakes::ResetCounters();
        std::string tooLong(length, 'd');
        IntlHandle *sentinel = reinterpret_cast<IntlHandle *>(0x1234);
        handle = sentinel;
        EXPECT_EQ(tuIntlInit(tooLong.c_str(), 0, "en", &handle), INTL_ERR_PATH_TOO_LONG) << length;
        EXPECT_EQ(handle, sentinel);
        EXPECT_TRUE(fakes::FileCalls().empty());
    }
    // A directory already ending in "\" needs no extra byte.
    std::string withSeparator(253, 'd');
    withSeparator += '\\';
    Install(withSeparator, SmallFile());
    handle = Open(withSeparator);
    ASSERT_NE(handle, nullptr);
    tuIntlTerminate(handle);
}

TEST_F(Lifecycle, StoresLanguageLoweredAndCacheLimit)
{
    Install("d", SmallFile());
    struct Case {
        const char *language;
        // A digit, the byte 0x80, "[" just after "Z" and "@" just before "A" are stored as given,
        // so lowercasing has to stop exactly at the ends of the alphabet.
        const char *stored;
    } languages[] = {{"EN", "en"}, {"En", "en"}, {"en", "en"}, {"E1", "e1"}, {"\x80Z", "\x80z"}, {"[@", "[@"}};
    for (const Case &c : languages) {
        IntlHandle *handle = Open("d", 0, c.language);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(std::memcmp(handle->language, c.stored, 2), 0) << c.language;
        tuIntlTerminate(handle);
    }
    struct Limit {
        // A bound of 1 is raised to 2, while 0 stays 0 and stands for no bound at all.
        uint16_t given, stored;
    } limits[] = {{0, 0}, {1, 2}, {2, 2}, {7, 7}, {65535, 65535}};
    for (const Limit &c : limits) {
        IntlHandle *handle = Open("d", c.given);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->cacheLimit, c.stored);
        EXPECT_EQ(handle->cacheCount, 0);
        tuIntlTerminate(handle);
    }
}

TEST_F(Lifecycle, ReadsOnlyTheHeaderAndBothDirectories)
{
    tablefile::Layout layout;
    Install("d", SmallFile(), &layout);
    IntlHandle *handle = Open("d");
    ASSERT_NE(handle, nullptr);

    // Six calls make up the whole opening: open, header read, then a seek and a read for each
    // directory. Table data is not touched until a find or load asks for it.
    const auto &calls = fakes::FileCalls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].op, FileOp::Open);
    EXPECT_EQ(calls[1].op, FileOp::Read);
    EXPECT_EQ(calls[1].arg, 132u);
    EXPECT_EQ(calls[2].op, FileOp::Seek);
    EXPECT_EQ(calls[2].arg, layout.convDirOffset);
    EXPECT_EQ(calls[2].origin, 0);
    EXPECT_EQ(calls[3].op, FileOp::Read);
    EXPECT_EQ(calls[3].arg, 3u * 14);
    EXPECT_EQ(calls[4].op, FileOp::Seek);
    EXPECT_EQ(calls[4].arg, layout.sortDirOffset);
    EXPECT_EQ(calls[5].op, FileOp::Read);
    EXPECT_EQ(calls[5].arg, 8u * 32);

    // Entries spread out in place, every field as stored.
    ASSERT_EQ(handle->convCount, 3);
    EXPECT_EQ(handle->convDir[1].fromCp, CP_UNICODE);
    EXPECT_EQ(handle->convDir[1].toCp, 1252);
    EXPECT_EQ(handle->convDir[1].offset, layout.convOffsets[1]);
    EXPECT_EQ(handle->convDir[1].size, 256u);
    EXPECT_EQ(handle->convDir[2].fromCp, 850);
    EXPECT_EQ(handle->convDir[2].size, 512u);
    // A next of 0 is also a valid index, so it means nothing until the entry is on the cache list;
    // cacheCount says how many links to follow.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(handle->convDir[i].table, nullptr);
        EXPECT_EQ(handle->convDir[i].full, 0);
        EXPECT_EQ(handle->convDir[i].next, 0);
    }
    ASSERT_EQ(handle->sortCount, 8);
    const SortDirEntry &fr = handle->sortDir[4];
    EXPECT_EQ(fr.kind, 0x8003);
    EXPECT_EQ(std::memcmp(fr.language, "fr", 2), 0);
    EXPECT_EQ(fr.variant, 1);
    EXPECT_EQ(fr.weightOffset, layout.sortOffsets[4].weights);
    // Two 16-bit weights, 4 and 5, make 4 bytes; a sub-table that was not stored has offset 0.
    EXPECT_EQ(fr.weightSize, 4u);
    EXPECT_EQ(fr.expansionOffset, 0u);
    EXPECT_EQ(fr.weights, nullptr);
    EXPECT_EQ(handle->normSize, 6);
    EXPECT_EQ(handle->normOffset, layout.normOffset);
    EXPECT_EQ(handle->fallbackSize, 4);
    EXPECT_EQ(handle->fallbackOffset, layout.fallbackOffset);
    EXPECT_EQ(handle->normTable, nullptr);
    EXPECT_EQ(handle->fallbackTable, nullptr);
    EXPECT_EQ(tuIntlTerminate(handle), INTL_OK);
    EXPECT_EQ(fakes::CountCalls(FileOp::Close), 1);
}

TEST_F(Lifecycle, HeaderChecksOnlyTheVersion)
{
    // 0x0300 is 3 with its two bytes swapped, and it is refused like the others. The file, opened
    // to read the header, is closed again.
    for (uint16_t version : {0, 2, 4, 0x0300}) {
        Bytes bytes = tablefile::Write(SmallFile());
        tablefile::PutU16(bytes, 0, version);
        InstallBytes("d", bytes);
        IntlHandle *sentinel = reinterpret_cast<IntlHandle *>(0x99);
        IntlHandle *handle = sentinel;
        EXPECT_EQ(tuIntlInit("d", 0, "en", &handle), INTL_ERR_TABLE_VERSION) << version;
        EXPECT_EQ(handle, sentinel);
        EXPECT_EQ(fakes::OpenFiles(), 0);
    }
    Bytes bytes = tablefile::Write(SmallFile());
    // Filling bytes 2 to 3 and 36 to 131 with junk and still opening shows that those parts of the
    // header do not matter.
    tablefile::PutU16(bytes, 2, 0xFFFF);
    for (size_t i = 36; i < 132; ++i)
        bytes[i] = 0xEE;
    InstallBytes("d", bytes);
    IntlHandle *handle = Open("d");
    ASSERT_NE(handle, nullptr);
    tuIntlTerminate(handle);
}

TEST_F(Lifecycle, DirectorySizesDropRemaindersAndHighBits)
{
    // Counts come from the low 16 bits of the size divided by the entry size, rounded down: 44 /
    // 14 = 3, 100 / 32 = 3, 0x1001C becomes 0x1C = 28 and gives 2, 0x10020 becomes 32 and gives 1.
    struct Case {
        uint32_t convDirSize, sortDirSize;
        uint16_t convCount, sortCount;
    } cases[] = {
        {44, 100, 3, 3},          // last 2 and last 4 bytes unread
        {0x1001C, 0x10020, 2, 1}, // high 16 bits ignored
        {13, 31, 0, 0},
        {0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        TableFile file = SmallFile();
        file.conv.push_back(ToUnicode(437));
        file.convDirSize = c.convDirSize;
        file.sortDirSize = c.sortDirSize;
        Install("d", file);
        fakes::ResetCounters();
        IntlHandle *handle = Open("d");
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->convCount, c.convCount);
        EXPECT_EQ(handle->sortCount, c.sortCount);
        // Calls 3 and 5 are the two directory reads; they are made even when the count is 0, with
        // a length of 0.
        EXPECT_EQ(fakes::FileCalls().at(3).arg, c.convCount * 14u);
        EXPECT_EQ(fakes::FileCalls().at(5).arg, c.sortCount * 32u);
        uint16_t index = 0xFFFF;
        if (c.convCount == 0) {
            EXPECT_EQ(FindConvTable(handle, 1252, CP_UNICODE, &index, 1), INTL_ERR_NO_CONV_TABLE);
        }
        if (c.sortCount == 0) {
            EXPECT_EQ(FindSortTable(handle, 0, &index, 1), INTL_ERR_NO_SORT_TABLE);
        }
        EXPECT_EQ(index, 0xFFFF);
        tuIntlTerminate(handle);
    }
}

// Every file call and every allocation of tuIntlInit failing in turn: the
// failure comes back unchanged, nothing is left allocated or open, and the
// caller's handle variable is untouched.
TEST_F(Lifecycle, EveryInitFailureReleasesEverything)
{
    Install("d", SmallFile());
    struct Fault {
        FileOp op;
        // The counts match the six calls of a good opening, one open, three reads and two seeks,
        // so the loop reaches each of them. Adding nth to the error makes the status name the call
        // that failed.
        int calls;
    } faults[] = {{FileOp::Open, 1}, {FileOp::Read, 3}, {FileOp::Seek, 2}};
    for (const Fault &fault : faults) {
        for (int nth = 1; nth <= fault.calls; ++nth) {
            fakes::ResetCounters();
            fakes::FailFileCall(fault.op, nth, fakes::FAKE_FILE_ERROR + nth);
            IntlHandle *sentinel = reinterpret_cast<IntlHandle *>(0x77);
            IntlHandle *handle = sentinel;
            EXPECT_EQ(tuIntlInit("d", 0, "en", &handle), fakes::FAKE_FILE_ERROR + nth);
            EXPECT_EQ(handle, sentinel);
            EXPECT_EQ(fakes::LiveBlocks(), 0u);
            EXPECT_EQ(fakes::OpenFiles(), 0);
            EXPECT_EQ(fakes::CountCalls(FileOp::Close), fault.op == FileOp::Open ? 0 : 1);
        }
    }
    for (int nth = 1; nth <= 3; ++nth) {
        fakes::ResetCounters();
        fakes::FailAllocation(nth);
        IntlHandle *handle = nullptr;
        EXPECT_EQ(tuIntlInit("d", 0, "en", &handle), INTL_ERR_NO_MEMORY) << nth;
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(fakes::LiveBlocks(), 0u);
        EXPECT_EQ(fakes::OpenFiles(), 0);
    }
    // Counts the allocations of a good opening, to prove that the three failures above cover them
    // all.
    uint64_t before = fakes::Allocations();
    IntlHandle *handle = Open("d");
    EXPECT_EQ(fakes::Allocations() - before, 3u) << "record and two directories";
    tuIntlTerminate(handle);
}

TEST_F(Lifecycle, MissingFileAndNullArguments)
{
    IntlHandle *handle = nullptr;
    EXPECT_EQ(tuIntlInit("nowhere", 0, "en", &handle), TFILE_ERR_OS_BASE + 2);
    EXPECT_EQ(handle, nullptr);
    Install("d", SmallFile());
    // With the file installed now, the null argument is what fails the call, not a missing file.
    EXPECT_EQ(tuIntlInit("d", 0, nullptr, &handle), INTL_ERR_BAD_HANDLE);
    EXPECT_EQ(tuIntlInit("d", 0, "en", nullptr), INTL_ERR_BAD_HANDLE);
    EXPECT_EQ(fakes::LiveBlocks(), 0u);
}

TEST_F(Lifecycle, TerminateAndUnloadOnBadHandles)
{
    EXPECT_EQ(tuIntlTerminate(nullptr), INTL_ERR_BAD_HANDLE);
    EXPECT_EQ(tuIntlUnloadTables(nullptr), INTL_OK);
    // An object without the handle tag is treated like null: terminating reports an error, while
    // unloading does nothing and returns INTL_OK.
    IntlHandle fake = handle_view::Untagged();
    EXPECT_EQ(tuIntlTerminate(&fake), INTL_ERR_BAD_HANDLE);
    EXPECT_EQ(tuIntlUnloadTables(&fake), INTL_OK);
    EXPECT_TRUE(fakes::FileCalls().empty());
}

TEST_F(Lifecycle, TerminateReleasesTablesAndReportsTheCloseStatus)
{
    Install("d", SmallFile());
    IntlHandle *handle = Open("d", 2);
    ASSERT_NE(handle, nullptr);
    uint16_t index = 0;
    ASSERT_EQ(FindConvTable(handle, 1252, CP_UNICODE, &index, 1), INTL_OK);
    ASSERT_EQ(FindSortTable(handle, 0, &index, 1), INTL_OK);
    ASSERT_EQ(LoadNormTable(handle), INTL_OK);
    ASSERT_EQ(LoadFallbackTable(handle), INTL_OK);
    // A failing close must not stop the cleanup: its status is returned, and the tables,
    // directories and record are still freed.
    fakes::FailFileCall(FileOp::Close, 1, 0x1ABC);
    EXPECT_EQ(tuIntlTerminate(handle), 0x1ABCu);
    EXPECT_EQ(fakes::LiveBlocks(), 0u);
}

TEST_F(Lifecycle, UnloadLeavesTheHandleAsOpened)
{
    Install("d", SmallFile());
    IntlHandle *handle = Open("d", 2);
    ASSERT_NE(handle, nullptr);
    uint16_t index = 0;
    ASSERT_EQ(FindConvTable(handle, 1252, CP_UNICODE, &index, 1), INTL_OK);
    ASSERT_EQ(FindConvTable(handle, CP_UNICODE, 1252, &index, 1), INTL_OK);
    // "en" has variant 0 alone, so this finds nothing and must not disturb the loads around it.
    ASSERT_EQ(FindSortTable(handle, 1, &index, 1), INTL_ERR_NO_SORT_TABLE);
    ASSERT_EQ(FindSortTable(handle, 0, &index, 1), INTL_OK);
    ASSERT_EQ(LoadNormTable(handle), INTL_OK);
    ASSERT_EQ(LoadFallbackTable(handle), INTL_OK);
    EXPECT_EQ(handle->cacheCount, 2);
    size_t blocksOpen = 3;  // record and directories

    EXPECT_EQ(tuIntlUnloadTables(handle), INTL_OK);
    EXPECT_EQ(fakes::LiveBlocks(), blocksOpen);
    EXPECT_EQ(handle->cacheCount, 0);
    EXPECT_EQ(handle->cacheHead, 0);
    // Unloading drops table data and the cache list; the tag, directories and cache limit stay, so
    // the handle works on without being opened again.
    EXPECT_EQ(handle->tag, INTL_HANDLE_TAG);
    EXPECT_EQ(handle->convCount, 3);
    EXPECT_EQ(handle->cacheLimit, 2);
    EXPECT_EQ(handle->normTable, nullptr);
    EXPECT_EQ(handle->sortDir[0].weights, nullptr);

    fakes::ResetCounters();
    ASSERT_EQ(FindConvTable(handle, 1252, CP_UNICODE, &index, 1), INTL_OK);
    EXPECT_EQ(fakes::CountCalls(FileOp::Read), 1) << "read again after unloading";
    EXPECT_EQ(handle->cacheCount, 1);
    EXPECT_EQ(handle->cacheHead, index);
    tuIntlTerminate(handle);
}

TEST_F(Lifecycle, TwoHandlesShareNothing)
{
    TableFile other = SmallFile();
    other.conv = {ToUnicode(1251)};
    Install("a", SmallFile());
    Install("b", other);
    IntlHandle *a = Open("a", 0, "en");
    IntlHandle *b = Open("b", 0, "fr");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->file, b->file);
    uint16_t index = 0;
    EXPECT_EQ(FindConvTable(a, 1251, CP_UNICODE, &index, 1), INTL_ERR_NO_CONV_TABLE);
    EXPECT_EQ(FindConvTable(b, 1251, CP_UNICODE, &index, 1), INTL_OK);
    // Closing one handle must leave the other able to read: b still finds "fr" variant 1 at index
    // 4 through its own file.
    EXPECT_EQ(tuIntlTerminate(a), INTL_OK);
    EXPECT_EQ(FindSortTable(b, 1, &index, 1), INTL_OK);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(tuIntlTerminate(b), INTL_OK);
}

} // namespace
