// Reading tables on demand, the conversion cache, and the sort directory.
#include <cstring>
#include <random>
#include <tuple>

#include "builder.h"
#include "fakes.h"
#include "store/store.h"
#include "tfile.h"

namespace {

using namespace builder;
using fakes::FileOp;

// Exercises the table store on an open handle: finding conversion and sort tables, loading their
// data on first use, keeping a bounded list of recently used conversion tables, and recovering
// from failed reads and allocations. The fixture installs a file, opens one handle and resets the
// fake counters, so that counted calls belong to the test itself. Tests then compare file calls,
// live blocks, entry fields and the order of the cache list. A handle opened in a loop has to be
// terminated before the next one replaces it, since the fixture holds a single pointer.
class Store : public fakes::FakeTest {
protected:
    // Runs before the base teardown, so the handle's blocks and file are released by then. A test
    // that closes the handle itself has to null handle_ to avoid a second terminate.
    void TearDown() override
    {
        if (handle_)
            tuIntlTerminate(handle_);
        fakes::FakeTest::TearDown();
    }

    // Keeps the written bytes and layout, so tests can compare loaded tables with the file. The
    // counters are reset after the handle is open, so the calls made by opening do not show up in
    // later counts.
    IntlHandle *OpenWith(const TableFile &file, uint16_t cacheLimit, const char *language = "en")
    {
        bytes_ = Install("d", file, &layout_);
        handle_ = Open("d", cacheLimit, language);
        base_ = fakes::LiveBlocks();
        fakes::ResetCounters();
        return handle_;
    }

    // The cache list, most recently used first, as code pages of the
    // entries' non-Unicode side.
    std::vector<uint16_t> List() const
    {
        std::vector<uint16_t> order;
        // Index 0 is a valid entry, so the walk stops by cacheCount and not by a special link
        // value.
        uint16_t at = handle_->cacheHead;
        for (uint16_t i = 0; i < handle_->cacheCount; ++i) {
            const ConvDirEntry &entry = handle_->convDir[at];
            order.push_back(entry.fromCp == CP_UNICODE ? entry.toCp : entry.fromCp);
            at = entry.next;
        }
        return order;
    }

    // Lists tables held in memory whether or not they are on the cache list, which matters for a
    // limit of 0, where the list stays empty.
    std::vector<uint16_t> Resident() const
    {
        std::vector<uint16_t> cps;
        for (uint16_t i = 0; i < handle_->convCount; ++i)
            if (handle_->convDir[i].table)
                cps.push_back(handle_->convDir[i].fromCp);
        return cps;
    }

    IntlStatus Find(uint16_t cp)
    {
        uint16_t index = 0;
        return FindConvTable(handle_, cp, CP_UNICODE, &index, 1);
    }

    IntlHandle *handle_ = nullptr;
    size_t base_ = 0;  // blocks of the open handle
    Bytes bytes_;
    tablefile::Layout layout_;
};

TableFile FourCodePages()
{
    TableFile file;
    file.conv = {ToUnicode(1), ToUnicode(2), ToUnicode(3), ToUnicode(4)};
    return file;
}

TEST_F(Store, FindConvTableReadsOnceWithOneSeekAndOneRead)
{
    TableFile file = FourCodePages();
    file.conv.push_back(Filler(2, CP_UNICODE, 600));  // a second entry for pair 2: never used
    ASSERT_NE(OpenWith(file, 0), nullptr);
    uint16_t index = 0xFFFF;
    // Misses are settled from the directory in memory, so they make no file call and leave the
    // index unwritten.
    EXPECT_EQ(FindConvTable(handle_, 9, CP_UNICODE, &index, 1), INTL_ERR_NO_CONV_TABLE);
    EXPECT_EQ(FindConvTable(handle_, CP_UNICODE, 2, &index, 1), INTL_ERR_NO_CONV_TABLE) << "direction counts";
    EXPECT_EQ(index, 0xFFFF);
    EXPECT_TRUE(fakes::FileCalls().empty());

    ASSERT_EQ(FindConvTable(handle_, 2, CP_UNICODE, &index, 1), INTL_OK);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(fakes::FileCalls().size(), 2u);
    EXPECT_EQ(fakes::FileCalls()[0].op, FileOp::Seek);
    EXPECT_EQ(fakes::FileCalls()[0].arg, layout_.convOffsets[1]);
    EXPECT_EQ(fakes::FileCalls()[1].op, FileOp::Read);
    EXPECT_EQ(fakes::FileCalls()[1].arg, 512u);
    EXPECT_EQ(std::memcmp(handle_->convDir[1].table, bytes_.data() + layout_.convOffsets[1], 512), 0);
    EXPECT_EQ(handle_->convDir[1].full, 0);

    ASSERT_EQ(FindConvTable(handle_, 2, CP_UNICODE, &index, 1), INTL_OK);
    EXPECT_EQ(fakes::FileCalls().size(), 2u) << "resident: not read again";
    ASSERT_EQ(FindConvTable(handle_, 3, CP_UNICODE, &index, 0), INTL_OK);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(handle_->convDir[2].table, nullptr) << "load 0 only finds";
    EXPECT_EQ(handle_->cacheCount, 0) << "no list without a bound";
}

// For CP_SJIS a find reads at most the first 512 bytes, and ReloadConvTableFull later swaps them
// for the whole table. The full field marks that second state; the CP_SJIS_ALT table is read whole
// by its first find, with full left at 0.
TEST_F(Store, ShiftJisTablesLoadInPartThenWhole)
{
    TableFile file;
    file.conv = {Filler(CP_SJIS, CP_UNICODE, 19034), Filler(CP_SJIS_ALT, CP_UNICODE, 3000),
                 Filler(CP_UNICODE, CP_SJIS, 300)};
    ASSERT_NE(OpenWith(file, 4), nullptr);
    uint16_t index = 0;
    ASSERT_EQ(FindConvTable(handle_, CP_SJIS, CP_UNICODE, &index, 1), INTL_OK);
    ConvDirEntry &sjis = handle_->convDir[index];
    EXPECT_EQ(fakes::FileCalls().back().arg, 512u);
    EXPECT_EQ(fakes::BlockSize(sjis.table), 512u);
    EXPECT_EQ(sjis.full, 0);
    EXPECT_EQ(ConvResidentSize(sjis), 512u);
    EXPECT_EQ(handle_->cacheCount, 1);

    ASSERT_EQ(ReloadConvTableFull(handle_, index), INTL_OK);
    EXPECT_EQ(fakes::FileCalls().back().arg, 19034u);
    // The 512-byte block is replaced by one of 19034 bytes, and cacheCount stays 1 because the
    // entry is relinked, not added again.
    EXPECT_EQ(fakes::BlockSize(sjis.table), 19034u);
    EXPECT_EQ(sjis.full, 1);
    EXPECT_EQ(ConvResidentSize(sjis), 19034u);
    EXPECT_EQ(handle_->cacheCount, 1);
    EXPECT_EQ(std::memcmp(sjis.table, bytes_.data() + layout_.convOffsets[0], 19034), 0);
    // A later find keeps the whole table and its full mark.
    ASSERT_EQ(FindConvTable(handle_, CP_SJIS, CP_UNICODE, &index, 1), INTL_OK);
    EXPECT_EQ(sjis.full, 1);

    // 17316 is read whole at once, full stays 0.
    ASSERT_EQ(FindConvTable(handle_, CP_SJIS_ALT, CP_UNICODE, &index, 1), INTL_OK);
    EXPECT_EQ(fakes::FileCalls().back().arg, 3000u);
    EXPECT_EQ(handle_->convDir[index].full, 0);
    // A 932 table shorter than 512 bytes is read as far as it goes.
    ASSERT_EQ(FindConvTable(handle_, CP_UNICODE, CP_SJIS, &index, 1), INTL_OK);
    EXPECT_EQ(fakes::FileCalls().back().arg, 300u);
    EXPECT_EQ(ConvResidentSize(handle_->convDir[index]), 300u);
}

// The eviction and move-to-front rules, as sequences of finds.
TEST_F(Store, CacheKeepsTheMostRecentlyUsed)
{
    // Worked through with limit 2 and finds 1, 2, 1, 3: the list goes (1), (2 1), and is then
    // full, so the hit on 1 gives (1 2), and loading 3 drops the tail 2 for (3 1). With limit 3
    // the second find of 1 meets a list of two, leaves it at (2 1), and so 1 is the one dropped
    // when 4 arrives.
    struct Case {
        uint16_t limit;
        std::vector<uint16_t> finds;
        std::vector<uint16_t> list;      // most recent first
        std::vector<uint16_t> resident;  // by directory order
    } cases[] = {
        {2, {1, 2, 3}, {3, 2}, {2, 3}},
        {2, {1, 2, 1, 3}, {3, 1}, {1, 3}},          // A moved to the front: B evicted
        {3, {1, 2, 1, 3, 4}, {4, 3, 2}, {2, 3, 4}}, // list not full: A keeps its place
        {1, {1, 2, 3}, {3, 2}, {2, 3}},             // 1 is taken as 2
        {4, {1, 2, 3, 4, 4, 1, 3}, {3, 1, 4, 2}, {1, 2, 3, 4}},  // full: used ones move up
    };
    for (const Case &c : cases) {
        ASSERT_NE(OpenWith(FourCodePages(), c.limit), nullptr);
        for (uint16_t cp : c.finds)
            ASSERT_EQ(Find(cp), INTL_OK);
        EXPECT_EQ(List(), c.list) << "limit " << c.limit;
        EXPECT_EQ(Resident(), c.resident) << "limit " << c.limit;
        // One block per resident table shows that evicted tables were freed and not just unlinked.
        EXPECT_EQ(fakes::LiveBlocks(), base_ + c.resident.size());
        tuIntlTerminate(handle_);
        handle_ = nullptr;
    }
}

TEST_F(Store, UnboundedCacheKeepsEverything)
{
    ASSERT_NE(OpenWith(FourCodePages(), 0), nullptr);
    for (uint16_t cp : {1, 2, 3, 4, 1})
        ASSERT_EQ(Find(cp), INTL_OK);
    EXPECT_EQ(Resident(), (std::vector<uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(handle_->cacheCount, 0);
    EXPECT_EQ(fakes::CountCalls(FileOp::Read), 4);
}

// Reloading with a full list must not count the entry as a newcomer: with limit 2 and both places
// taken, treating it as a third table would push one out.
TEST_F(Store, FullReloadEvictsNothingElse)
{
    TableFile file;
    file.conv = {Filler(CP_SJIS, CP_UNICODE, 2000), ToUnicode(1252)};
    ASSERT_NE(OpenWith(file, 2), nullptr);
    uint16_t a = 0, b = 0;
    ASSERT_EQ(FindConvTable(handle_, CP_SJIS, CP_UNICODE, &a, 1), INTL_OK);
    ASSERT_EQ(FindConvTable(handle_, 1252, CP_UNICODE, &b, 1), INTL_OK);
    ASSERT_EQ(ReloadConvTableFull(handle_, a), INTL_OK);
    EXPECT_NE(handle_->convDir[a].table, nullptr);
    EXPECT_NE(handle_->convDir[b].table, nullptr);
    EXPECT_EQ(List(), (std::vector<uint16_t>{CP_SJIS, 1252}));
    // Reloading the second entry of the list unlinks it from behind the head.
    ASSERT_EQ(ReloadConvTableFull(handle_, b), INTL_OK);
    EXPECT_EQ(List(), (std::vector<uint16_t>{1252, CP_SJIS}));
    // An absent entry is simply read whole.
    tuIntlUnloadTables(handle_);
    ASSERT_EQ(ReloadConvTableFull(handle_, a), INTL_OK);
    EXPECT_EQ(handle_->convDir[a].full, 1);
    EXPECT_EQ(List(), (std::vector<uint16_t>{CP_SJIS}));
}

TEST_F(Store, ConvLoadFailuresLeaveTheEntryAbsent)
{
    // Limit 2 with tables 1 and 2 loaded: finding 3 evicts 1 to make room, then the seek or read
    // fails, and the list is left as (2). The retry loads 3 and gives (3 2).
    for (FileOp op : {FileOp::Seek, FileOp::Read}) {
        ASSERT_NE(OpenWith(FourCodePages(), 2), nullptr);
        ASSERT_EQ(Find(1), INTL_OK);
        ASSERT_EQ(Find(2), INTL_OK);
        fakes::FailFileCall(op, 1, fakes::FAKE_FILE_ERROR);
        uint16_t index = 0xFFFF;
        EXPECT_EQ(FindConvTable(handle_, 3, CP_UNICODE, &index, 1), fakes::FAKE_FILE_ERROR);
        EXPECT_EQ(index, 2) << "index written although the load failed";
        EXPECT_EQ(handle_->convDir[2].table, nullptr);
        EXPECT_EQ(Resident(), (std::vector<uint16_t>{2})) << "the eviction made room first and stands";
        EXPECT_EQ(List(), (std::vector<uint16_t>{2}));
        ASSERT_EQ(Find(3), INTL_OK) << "the next call tries again";
        EXPECT_EQ(List(), (std::vector<uint16_t>{3, 2}));
        tuIntlTerminate(handle_);
        handle_ = nullptr;
    }
    ASSERT_NE(OpenWith(FourCodePages(), 0), nullptr);
    fakes::FailAllocation(1);
    EXPECT_EQ(Find(1), INTL_ERR_NO_MEMORY);
    EXPECT_EQ(handle_->convDir[0].table, nullptr);
}

// The part loaded earlier is gone once the read has failed, so the entry ends up absent and
// unlinked, not back at its first 512 bytes. The other table stays on the list.
TEST_F(Store, FailedFullReloadLeavesTheEntryAbsentAndOffTheList)
{
    TableFile file;
    file.conv = {Filler(CP_SJIS, CP_UNICODE, 2000), ToUnicode(1252)};
    ASSERT_NE(OpenWith(file, 2), nullptr);
    uint16_t a = 0, b = 0;
    ASSERT_EQ(FindConvTable(handle_, CP_SJIS, CP_UNICODE, &a, 1), INTL_OK);
    ASSERT_EQ(FindConvTable(handle_, 1252, CP_UNICODE, &b, 1), INTL_OK);
    fakes::FailFileCall(FileOp::Read, 1, fakes::FAKE_FILE_ERROR);
    EXPECT_EQ(ReloadConvTableFull(handle_, a), fakes::FAKE_FILE_ERROR);
    EXPECT_EQ(handle_->convDir[a].table, nullptr);
    EXPECT_EQ(List(), (std::vector<uint16_t>{1252}));
}

// Sort tables for three languages in runs of four: "en" at 0 to 3, "fr" at 4 to 7 and "de" from 8.
// The "de" run is partly filled, and its two tables both have 2 in the low two bits of the
// variant.
TableFile Languages()
{
    TableFile file;
    file.conv = {ToUnicode(1252)};
    SetSortTables(file, {Sort("en", 0, {1}), Sort("en", 1, {1}), Sort("en", 2, {1}), Sort("en", 3, {1}),
                         Sort("fr", 0, {2}), Sort("fr", 1, {2}), Sort("fr", 2, {2, 2}), Sort("fr", 3, {2}),
                         Sort("de", 0x0106, {3}), Sort("de", 0x0002, {3, 3})});
    return file;
}

TEST_F(Store, SortSearchWalksRunsOfFour)
{
    // A search first looks for the language's run and then compares the low two bits of the
    // variant inside it: for "fr" and 6, 6 & 3 = 2, found at 4 + 2 = 6. 0x0106 & 3 is also 2, so
    // index 8 is met before index 9.
    struct Case {
        const char *language;
        uint16_t variant;
        IntlStatus status;
        uint16_t index;
    } cases[] = {
        {"fr", 2, INTL_OK, 6},
        {"fr", 6, INTL_OK, 6},         // only the low two bits count
        {"de", 2, INTL_OK, 8},         // stored variant 0x0106 is variant 2; the second 2 is never found
        {"de", 1, INTL_ERR_NO_SORT_TABLE, 0xFFFF},
        {"sv", 0, INTL_ERR_NO_SORT_TABLE, 0xFFFF},
        {"EN", 3, INTL_OK, 3},
    };
    for (const Case &c : cases) {
        ASSERT_NE(OpenWith(Languages(), 0, c.language), nullptr);
        uint16_t index = 0xFFFF;
        EXPECT_EQ(FindSortTable(handle_, c.variant, &index, 0), c.status) << c.language << c.variant;
        EXPECT_EQ(index, c.index) << c.language << c.variant;
        EXPECT_TRUE(fakes::FileCalls().empty()) << "load 0 reads nothing";
        tuIntlTerminate(handle_);
        handle_ = nullptr;
    }
}

TEST_F(Store, SortSearchLooksAtLanguagesOnlyAtMultiplesOfFour)
{
    // A table for "fr" at index 1 lies inside en's run: the search never sees it.
    TableFile file;
    SortTable stray = Sort("fr", 0, {9});
    // The search passes over the "en" run at 0, moves on to 4 and matches there; going entry by
    // entry would have returned 1.
    file.sortDir = {Sort("en", 0, {1}), stray, std::nullopt, std::nullopt, Sort("fr", 0, {2})};
    ASSERT_NE(OpenWith(file, 0, "fr"), nullptr);
    uint16_t index = 0;
    EXPECT_EQ(FindSortTable(handle_, 0, &index, 0), INTL_OK);
    EXPECT_EQ(index, 4);
}

TEST_F(Store, SortTableLoadsItsSubTables)
{
    TableFile file;
    SortTable contractionsOnly = Sort("en", 0, {1, 2, 3}, {}, {{'c', 'h', 7}});
    contractionsOnly.expansions = std::nullopt;
    SortTable both = Sort("en", 1, {4, 5}, {{'s', 's'}}, {{'l', 'l', 8}, {'x', 'y', 9}});
    SetSortTables(file, {contractionsOnly, both});
    ASSERT_NE(OpenWith(file, 0), nullptr);
    // An expansion size without an offset reads nothing.
    handle_->sortDir[0].expansionSize = 600;

    uint16_t index = 0;
    ASSERT_EQ(FindSortTable(handle_, 0, &index, 1), INTL_OK);
    const SortDirEntry &first = handle_->sortDir[0];
    EXPECT_EQ(first.expansions, nullptr);
    ASSERT_NE(first.contractions, nullptr);
    // Three 16-bit weights take 6 bytes, and a contraction takes 6 as well, so the two
    // contractions of the second table take 12.
    EXPECT_EQ(fakes::BlockSize(first.weights), 6u);
    EXPECT_EQ(fakes::BlockSize(first.contractions), 6u);
    EXPECT_EQ(fakes::CountCalls(FileOp::Read), 2);

    ASSERT_EQ(FindSortTable(handle_, 1, &index, 1), INTL_OK);
    const SortDirEntry &second = handle_->sortDir[1];
    EXPECT_EQ(std::memcmp(second.expansions, bytes_.data() + layout_.sortOffsets[1].expansions, 6), 0);
    EXPECT_EQ(fakes::BlockSize(second.contractions), 12u);
    EXPECT_EQ(fakes::CountCalls(FileOp::Read), 5);
    ASSERT_EQ(FindSortTable(handle_, 1, &index, 1), INTL_OK);
    EXPECT_EQ(fakes::CountCalls(FileOp::Read), 5) << "resident: not read again";
}

// Any seek, allocation or read of a sort table failing keeps nothing, and
// the next find reads all three sub-tables again.
TEST_F(Store, SortTableFailuresKeepNothing)
{
    TableFile file;
    SetSortTables(file, {Sort("en", 0, {1, 2}, {{'a', 'e'}}, {{'c', 'h', 7}})});
    // A full load is three rounds of seek and read, so nth from 1 to 3 fails each sub-table in
    // turn. Failing at the second or third leaves earlier blocks that have to be freed, which the
    // check against base_ covers.
    struct Fault {
        FileOp op;
        int nth;
    } faults[] = {{FileOp::Seek, 1}, {FileOp::Seek, 2}, {FileOp::Seek, 3},
                  {FileOp::Read, 1}, {FileOp::Read, 2}, {FileOp::Read, 3}};
    for (const Fault &fault : faults) {
        ASSERT_NE(OpenWith(file, 0), nullptr);
        fakes::FailFileCall(fault.op, fault.nth, fakes::FAKE_FILE_ERROR);
        uint16_t index = 0xFFFF;
        EXPECT_EQ(FindSortTable(handle_, 0, &index, 1), fakes::FAKE_FILE_ERROR);
        // The search succeeded before the load failed, so the index is written even with an error
        // status.
        EXPECT_EQ(index, 0);
        const SortDirEntry &entry = handle_->sortDir[0];
        EXPECT_EQ(entry.weights, nullptr);
        EXPECT_EQ(entry.expansions, nullptr);
        EXPECT_EQ(entry.contractions, nullptr);
        EXPECT_EQ(fakes::LiveBlocks(), base_);
        fakes::ResetCounters();
        EXPECT_EQ(FindSortTable(handle_, 0, &index, 1), INTL_OK);
        EXPECT_EQ(fakes::CountCalls(FileOp::Read), 3);
        tuIntlTerminate(handle_);
        handle_ = nullptr;
    }
    for (int nth = 1; nth <= 3; ++nth) {
        ASSERT_NE(OpenWith(file, 0), nullptr);
        fakes::FailAllocation(nth);
        uint16_t index = 0;
        EXPECT_EQ(FindSortTable(handle_, 0, &index, 1), INTL_ERR_NO_MEMORY);
        EXPECT_EQ(handle_->sortDir[0].weights, nullptr);
        EXPECT_EQ(fakes::LiveBlocks(), base_);
        tuIntlTerminate(handle_);
        handle_ = nullptr;
    }
}

TEST_F(Store, NormAndFallbackTablesLoadOnce)
{
    TableFile file;
    file.norm = tablefile::EncodeU16s({'a', 'b', 'c'});
    file.fallback = tablefile::EncodePairs({{0xE9, 'e'}, {0x2019, '\''}});
    ASSERT_NE(OpenWith(file, 0), nullptr);
    size_t expected = base_;
    // The two loaders follow the same rules, so one loop runs both. After a seek, read or
    // allocation failure the table stays absent and the next call tries again.
    for (auto load : {LoadNormTable, LoadFallbackTable}) {
        for (FileOp op : {FileOp::Seek, FileOp::Read}) {
            fakes::FailFileCall(op, 1, fakes::FAKE_FILE_ERROR);
            EXPECT_EQ(load(handle_), fakes::FAKE_FILE_ERROR);
        }
        fakes::FailAllocation(1);
        EXPECT_EQ(load(handle_), INTL_ERR_NO_MEMORY);
        // The count has to be unchanged after three failures; the increment then accounts for the
        // table that the next load keeps, so the second round starts with one block more.
        EXPECT_EQ(fakes::LiveBlocks(), expected++);
        fakes::ResetCounters();
        EXPECT_EQ(load(handle_), INTL_OK);
        EXPECT_EQ(load(handle_), INTL_OK);
        EXPECT_EQ(fakes::CountCalls(FileOp::Read), 1);
    }
    EXPECT_EQ(std::memcmp(handle_->normTable, bytes_.data() + layout_.normOffset, 6), 0);
    EXPECT_EQ(std::memcmp(handle_->fallbackTable, bytes_.data() + layout_.fallbackOffset, 8), 0);
}

// Broken files as outside input: a status, never a crash or a leak.
TEST_F(Store, BrokenFilesGiveTheShortReadStatus)
{
    Bytes good = tablefile::Write(Languages());
    // A case either truncates the file or patches a 32-bit header field: offset 4 holds the
    // position of the conversion directory and offset 12 that of the sort directory. A truncateTo
    // of 0 means a patch, except for the empty file, which is picked out by its text.
    struct Case {
        const char *what;
        size_t truncateTo;
        size_t patchAt;
        uint32_t value;
    } cases[] = {
        {"header cut short", 100, 0, 0},
        {"empty file", 0, 0, 0},
        {"conversion directory past the end", 0, 4, 0x00FFFFFF},
        {"sort directory past the end", 0, 12, 0xFFFFFFF0},
        {"sort directory cut short", 132 + 14 + 100, 0, 0},
    };
    for (const Case &c : cases) {
        Bytes bytes = good;
        if (c.truncateTo || std::string(c.what) == "empty file")
            bytes.resize(c.truncateTo);
        else
            tablefile::PutU32(bytes, c.patchAt, c.value);
        InstallBytes("bad", bytes);
        IntlHandle *handle = reinterpret_cast<IntlHandle *>(0x5);
        EXPECT_EQ(tuIntlInit("bad", 0, "en", &handle), TFILE_ERR_SHORT_READ) << c.what;
        EXPECT_EQ(handle, reinterpret_cast<IntlHandle *>(0x5));
        EXPECT_EQ(fakes::LiveBlocks(), 0u) << c.what;
        EXPECT_EQ(fakes::OpenFiles(), 0) << c.what;
    }
}

TEST_F(Store, TablesPointingPastTheFileGiveAStatus)
{
    TableFile file = Languages();
    file.norm = tablefile::EncodeU16s({1, 2});
    file.fallback = tablefile::EncodePairs({{1, 2}});
    tablefile::Layout layout;
    Bytes bytes = tablefile::Write(file, &layout);
    const uint32_t conv0 = layout.convDirOffset;
    const uint32_t sort4 = layout.sortDirOffset + 4 * 32;
    tablefile::PutU32(bytes, conv0 + 2, 0x7FFFFFFF);         // offset past the end
    tablefile::PutU32(bytes, sort4 + 6, 0xFFFFFFF0);         // weight size of 4 GiB
    tablefile::PutU32(bytes, sort4 + 32 + 16, 0x7FFFFFF0);   // expansion offset past the end
    tablefile::PutU32(bytes, 28, static_cast<uint32_t>(bytes.size()) - 1);  // fallback runs off the end
    InstallBytes("d", bytes);
    handle_ = Open("d", 0, "fr");
    ASSERT_NE(handle_, nullptr);
    uint16_t index = 0;
    EXPECT_EQ(FindConvTable(handle_, 1252, CP_UNICODE, &index, 1), TFILE_ERR_SHORT_READ);
    // 0xFFFFFFF0 is 16 bytes short of 4 GiB. The block may be refused or granted, and in the
    // second case the read comes up short, so either status is accepted.
    IntlStatus huge = FindSortTable(handle_, 0, &index, 1);
    EXPECT_TRUE(huge == INTL_ERR_NO_MEMORY || huge == TFILE_ERR_SHORT_READ) << huge;
    EXPECT_EQ(FindSortTable(handle_, 1, &index, 1), INTL_OK) << "its expansions are absent (offset set, size 0)";
    EXPECT_EQ(LoadNormTable(handle_), INTL_OK);
    EXPECT_EQ(LoadFallbackTable(handle_), TFILE_ERR_SHORT_READ);
    EXPECT_EQ(handle_->fallbackTable, nullptr);
}

// A table from Unicode gets room past its bytes; a size that would wrap
// round with that room is more than the heap can give, not a small block.
TEST_F(Store, ATableTooLargeForItsRoomIsNoMemory)
{
    TableFile file;
    file.conv = {ToUnicode(1252), FromUnicode(1252)};
    tablefile::Layout layout;
    Bytes bytes = tablefile::Write(file, &layout);
    // Patches the size field of the second entry, the one from Unicode. In 32 bits 0xFFFFFFF0 plus
    // 16 is already 0, so an unchecked sum would ask for a tiny block and then read far past it.
    tablefile::PutU32(bytes, layout.convDirOffset + CONV_ENTRY_SIZE + CONV_SIZE, 0xFFFFFFF0);
    InstallBytes("d", bytes);
    handle_ = Open("d", 0, "en");
    ASSERT_NE(handle_, nullptr);
    uint16_t index = 0;
    EXPECT_EQ(FindConvTable(handle_, CP_UNICODE, 1252, &index, 1), INTL_ERR_NO_MEMORY);
    EXPECT_EQ(handle_->convDir[1].table, nullptr);
    EXPECT_EQ(FindConvTable(handle_, 1252, CP_UNICODE, &index, 1), INTL_OK);
}

// The file calls since the last reset, without the file numbers, which
// differ between handles.
std::vector<std::tuple<FileOp, uint32_t, uint16_t, uint32_t>> CallShapes()
{
    std::vector<std::tuple<FileOp, uint32_t, uint16_t, uint32_t>> shapes;
    for (const fakes::FileCall &call : fakes::FileCalls())
        shapes.emplace_back(call.op, call.arg, call.origin, call.status);
    return shapes;
}

// A sort table once found is found again without a search or a file call
// while resident; after unloading, the same entry is found and read again
// with the same calls, and a miss stays a miss.
TEST_F(Store, SortFindsAreRememberedAndUnloadingReadsAgain)
{
    ASSERT_NE(OpenWith(Languages(), 0, "fr"), nullptr);
    uint16_t index = 0xFFFF;
    ASSERT_EQ(FindSortTable(handle_, 2, &index, 1), INTL_OK);
    EXPECT_EQ(index, 6);
    const auto firstReads = CallShapes();
    const size_t resident = fakes::LiveBlocks();
    ASSERT_FALSE(firstReads.empty());
    fakes::ResetCounters();
    // The low two bits of 2, 6 and 0xFFFE are all 2, so the three requests mean the same table.
    for (uint16_t variant : {2, 6, 0xFFFE}) {
        index = 0xFFFF;
        EXPECT_EQ(FindSortTable(handle_, variant, &index, 1), INTL_OK);
        EXPECT_EQ(index, 6) << variant;
    }
    EXPECT_TRUE(fakes::FileCalls().empty());

    // After unloading, a find with load 0 must still give the index without a file call, and must
    // not take the data for resident.
    tuIntlUnloadTables(handle_);
    index = 0xFFFF;
    EXPECT_EQ(FindSortTable(handle_, 2, &index, 0), INTL_OK);
    EXPECT_EQ(index, 6);
    EXPECT_EQ(handle_->sortDir[6].weights, nullptr) << "load 0 reads nothing";
    EXPECT_TRUE(fakes::FileCalls().empty());
    index = 0xFFFF;
    EXPECT_EQ(FindSortTable(handle_, 6, &index, 1), INTL_OK);
    EXPECT_EQ(index, 6);
    EXPECT_NE(handle_->sortDir[6].weights, nullptr);
    EXPECT_EQ(CallShapes(), firstReads);
    EXPECT_EQ(fakes::LiveBlocks(), resident);
    EXPECT_EQ(FindSortTable(handle_, 1, &index, 1), INTL_OK);
    EXPECT_EQ(index, 5) << "each variant has its own entry";
    tuIntlTerminate(handle_);

    ASSERT_NE(OpenWith(Languages(), 0, "de"), nullptr);
    // Two rounds, so that the second miss on variant 1 comes after variant 2 has been found and
    // loaded: a remembered hit must not answer for another variant.
    for (int i = 0; i < 2; ++i) {
        index = 0xFFFF;
        EXPECT_EQ(FindSortTable(handle_, 1, &index, 1), INTL_ERR_NO_SORT_TABLE);
        EXPECT_EQ(index, 0xFFFF);
        EXPECT_EQ(FindSortTable(handle_, 2, &index, 1), INTL_OK);
        EXPECT_EQ(index, 8);
    }
}

// FindToUnicodeTable on one handle and FindConvTable to Unicode on another,
// through random runs of finds, other finds, full reloads, unloads and
// failing file calls and allocations: the same statuses, indices, file
// calls, resident tables and lists.
TEST_F(Store, ToUnicodeFindsMatchFindConvTable)
{
    TableFile file;
    // The mix covers a table from Unicode, a partly loaded CP_SJIS table and a second table for
    // code page 2, which has to lose to the one at index 2 on both sides.
    file.conv = {ToUnicode(1), FromUnicode(1), ToUnicode(2), Filler(CP_SJIS, CP_UNICODE, 2000),
                 ToUnicode(3), ToUnicode(2, Identity16(), {{0x100, 0x41}}), ToUnicode(4)};
    const uint16_t cps[] = {1, 2, 3, 4, CP_SJIS, 9};
    // Flattens the cache list and the tables in memory into one vector. Block size times two plus
    // full keeps both in one number: 512 with full 0 gives 1024, 2000 with full 1 gives 4001, and
    // -1 stands for an absent table.
    auto state = [](const IntlHandle *h) {
        std::vector<int64_t> s{h->cacheCount};
        uint16_t at = h->cacheHead;
        for (uint16_t i = 0; i < h->cacheCount; ++i) {
            s.push_back(at);
            at = h->convDir[at].next;
        }
        for (uint16_t i = 0; i < h->convCount; ++i) {
            const ConvDirEntry &e = h->convDir[i];
            s.push_back(e.table == nullptr ? -1 : int64_t{fakes::BlockSize(e.table)} * 2 + e.full);
        }
        return s;
    };
    // A fixed seed repeats the same steps on each run, so the limit and step in a failure message
    // lead back to the same state.
    std::mt19937 random(7);
    for (uint16_t limit : {0, 2, 3}) {
        ASSERT_NE(OpenWith(file, limit), nullptr);
        IntlHandle *model = Open("d", limit);
        ASSERT_NE(model, nullptr);
        for (int step = 0; step < 400; ++step) {
            // The random values are drawn before the two sides run, so both get the same
            // operation, code page, entry and fault. Three values of twelve inject a fault, about
            // one step in four.
            const unsigned op = random() % 8;
            const uint16_t cp = cps[random() % std::size(cps)];
            const uint16_t entry = static_cast<uint16_t>(random() % file.conv.size());
            const unsigned fault = random() % 12;
            IntlStatus status[2];
            uint16_t index[2];
            std::vector<std::tuple<FileOp, uint32_t, uint16_t, uint32_t>> calls[2];
            for (int side = 0; side < 2; ++side) {
                IntlHandle *h = side == 0 ? handle_ : model;
                fakes::ResetCounters();
                if (fault == 0)
                    fakes::FailFileCall(FileOp::Seek, 1, fakes::FAKE_FILE_ERROR);
                else if (fault == 1)
                    fakes::FailFileCall(FileOp::Read, 1, fakes::FAKE_FILE_ERROR);
                else if (fault == 2)
                    fakes::FailAllocation(1);
                // An index that the call does not write stays 0xFFFF, so the comparison also
                // covers whether it was written.
                index[side] = 0xFFFF;
                // Five of eight operations are finds to Unicode; the others are a find from
                // Unicode, a full reload and an unload, which change the list and tables between
                // finds.
                if (op < 5)
                    status[side] = side == 0 ? FindToUnicodeTable(h, cp, &index[side])
                                             : FindConvTable(h, cp, CP_UNICODE, &index[side], 1);
                else if (op == 5)
                    status[side] = FindConvTable(h, CP_UNICODE, 1, &index[side], 1);
                else if (op == 6)
                    status[side] = ReloadConvTableFull(h, entry);
                else
                    status[side] = tuIntlUnloadTables(h);
                calls[side] = CallShapes();
                // A step may allocate nothing and leave the failure pending, so it is cleared
                // before it can strike a later call.
                fakes::FailAllocation(0);
            }
            ASSERT_EQ(status[0], status[1]) << "limit " << limit << " step " << step;
            ASSERT_EQ(index[0], index[1]) << "limit " << limit << " step " << step;
            ASSERT_EQ(calls[0], calls[1]) << "limit " << limit << " step " << step;
            ASSERT_EQ(state(handle_), state(model)) << "limit " << limit << " step " << step;
        }
        tuIntlTerminate(model);
        tuIntlTerminate(handle_);
        handle_ = nullptr;
    }
}

} // namespace
