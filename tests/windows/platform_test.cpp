// The table store on the Windows heap and file layer, in a 32-bit and a
// 64-bit process: tables are read from a real file into blocks of the
// process heap, and sizes and offsets near 4 GiB fail cleanly instead of
// wrapping around.
#include <windows.h>

#include <ios>
#include <string>

#include <gtest/gtest.h>

#include "store/store.h"
#include "tablefile.h"
#include "tfile.h"

namespace {

class WindowsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::string(temp) + "tintl-store-" + std::to_string(GetCurrentProcessId()) + "-" + info->name();
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr)) << GetLastError();
    }
    void TearDown() override
    {
        if (handle_) {
            EXPECT_EQ(tuIntlTerminate(handle_), INTL_OK);
        }
        DeleteFileA((dir_ + "\\TUINTL.TB").c_str());
        RemoveDirectoryA(dir_.c_str());
    }

    // Four conversion tables of 600 bytes, a sort table and the two single
    // tables; patch may change the bytes before they are written.
    template <typename Patch>
    void Open(Patch patch, uint16_t cacheLimit = 0)
    {
        tablefile::TableFile file;
        for (uint16_t cp : {1250, 1251, 1252, 932})
            file.conv.push_back({cp, CP_UNICODE, tablefile::Bytes(600, static_cast<uint8_t>(cp))});
        tablefile::SortTable sort;
        sort.language = "en";
        sort.weights = tablefile::Bytes(512, 1);
        sort.contractions = tablefile::Bytes(12, 2);
        file.sortDir = {sort};
        file.norm = tablefile::Bytes(64, 3);
        file.fallback = tablefile::Bytes(8, 4);
        tablefile::Bytes bytes = tablefile::Write(file, &layout_);
        patch(bytes);
        ASSERT_TRUE(tablefile::SaveFile(dir_ + "\\TUINTL.TB", bytes));
        ASSERT_EQ(tuIntlInit(dir_.c_str(), cacheLimit, "en", &handle_), INTL_OK);
    }
    void Open() { Open([](tablefile::Bytes &) {}); }

    // Byte position of a field of conversion entry i in the file.
    size_t ConvField(int i, size_t at) const { return layout_.convDirOffset + 14 * i + at; }

    std::string dir_;
    tablefile::Layout layout_;
    IntlHandle *handle_ = nullptr;
};

// A load of a block near 4 GiB: no 32-bit process can hold it, so the heap
// refuses; a 64-bit heap may give it, and then the read from the shorter
// file fails.  Either way the load fails.
::testing::AssertionResult FailsForHugeBlock(IntlStatus status)
{
    if (status == INTL_ERR_NO_MEMORY || (sizeof(void *) == 8 && status == TFILE_ERR_SHORT_READ))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "status 0x" << std::hex << status;
}

bool FromProcessHeap(const void *block, SIZE_T size)
{
    return block != nullptr && HeapValidate(GetProcessHeap(), 0, block) &&
           HeapSize(GetProcessHeap(), 0, block) >= size;
}

TEST_F(WindowsStore, TablesAreReadIntoProcessHeapBlocks)
{
    Open();
    EXPECT_TRUE(FromProcessHeap(handle_, sizeof(IntlHandle)));
    EXPECT_TRUE(FromProcessHeap(handle_->convDir, 4 * sizeof(ConvDirEntry)));
    uint16_t index = 0;
    ASSERT_EQ(FindConvTable(handle_, 1251, CP_UNICODE, &index, 1), INTL_OK);
    const uint8_t *table = handle_->convDir[index].table;
    ASSERT_TRUE(FromProcessHeap(table, 600));
    EXPECT_EQ(table[0], static_cast<uint8_t>(1251));
    EXPECT_EQ(table[599], static_cast<uint8_t>(1251));
    // 932 is read in part, then whole.
    ASSERT_EQ(FindConvTable(handle_, CP_SJIS, CP_UNICODE, &index, 1), INTL_OK);
    EXPECT_TRUE(FromProcessHeap(handle_->convDir[index].table, 512));
    ASSERT_EQ(ReloadConvTableFull(handle_, index), INTL_OK);
    EXPECT_TRUE(FromProcessHeap(handle_->convDir[index].table, 600));
    ASSERT_EQ(FindSortTable(handle_, 0, &index, 1), INTL_OK);
    EXPECT_TRUE(FromProcessHeap(handle_->sortDir[index].weights, 512));
    EXPECT_TRUE(FromProcessHeap(handle_->sortDir[index].contractions, 12));
    EXPECT_EQ(handle_->sortDir[index].expansions, nullptr);
    ASSERT_EQ(LoadNormTable(handle_), INTL_OK);
    ASSERT_EQ(LoadFallbackTable(handle_), INTL_OK);
    EXPECT_TRUE(FromProcessHeap(handle_->normTable, 64));
    EXPECT_TRUE(FromProcessHeap(handle_->fallbackTable, 8));
    EXPECT_EQ(tuIntlUnloadTables(handle_), INTL_OK);
    EXPECT_EQ(handle_->normTable, nullptr);
}

// Sizes that a 32-bit process cannot hold, or a file cannot supply, and
// offsets beyond the end: each load fails with the heap's or the file
// layer's status, keeps nothing, and a sound table still loads afterwards.
TEST_F(WindowsStore, SizesAndOffsetsNearFourGigabytesFailCleanly)
{
    struct Case {
        const char *what;
        size_t field;       // 2 = offset, 6 = size
        uint32_t value;
        IntlStatus status;  // INTL_OK: see FailsForHugeBlock
    };
    const Case cases[] = {
        {"size 4 GiB - 1", 6, 0xFFFFFFFFu, INTL_OK},
        {"size 3 GiB", 6, 0xC0000000u, INTL_OK},
        {"size 64 MiB, file shorter", 6, 64u << 20, TFILE_ERR_SHORT_READ},
        {"offset 4 GiB - 16", 2, 0xFFFFFFF0u, TFILE_ERR_SHORT_READ},
        {"offset 2 GiB", 2, 0x80000000u, TFILE_ERR_SHORT_READ},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Open([&](tablefile::Bytes &bytes) { tablefile::PutU32(bytes, ConvField(0, c.field), c.value); }, 2);
        uint16_t index = 0xFFFF;
        const IntlStatus status = FindConvTable(handle_, 1250, CP_UNICODE, &index, 1);
        if (c.status == INTL_OK)
            EXPECT_TRUE(FailsForHugeBlock(status));
        else
            EXPECT_EQ(status, c.status);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(handle_->convDir[0].table, nullptr);
        EXPECT_EQ(handle_->cacheCount, 0);
        ASSERT_EQ(FindConvTable(handle_, 1252, CP_UNICODE, &index, 1), INTL_OK);
        EXPECT_EQ(handle_->convDir[index].table[0], static_cast<uint8_t>(1252));
        EXPECT_EQ(tuIntlTerminate(handle_), INTL_OK);
        handle_ = nullptr;
    }
}

// A sort table whose last sub-table cannot be allocated (or, in a 64-bit
// process, read) keeps none.
TEST_F(WindowsStore, SortTableThatCannotBeAllocatedKeepsNothing)
{
    Open([&](tablefile::Bytes &bytes) {
        tablefile::PutU32(bytes, layout_.sortDirOffset + 28, 0xFFFFFFF0u);  // contractionSize
    });
    uint16_t index = 0xFFFF;
    EXPECT_TRUE(FailsForHugeBlock(FindSortTable(handle_, 0, &index, 1)));
    EXPECT_EQ(handle_->sortDir[0].weights, nullptr);
    EXPECT_EQ(handle_->sortDir[0].contractions, nullptr);
}

} // namespace
