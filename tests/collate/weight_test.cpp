// ExpandWeight and ContractWeight on resident sort tables: the cursor rules,
// the run scan, and what broken entries weigh.
#include "collate/weight.h"
#include "collate_support.h"
#include "store/store.h"

namespace {

using namespace collate_test;

class Weights : public CollateTest {
protected:
    uint16_t Resident(const TableFile &file, const char *language = "en")
    {
        Open(file, language);
        uint16_t index = 0xFFFF;
        EXPECT_EQ(FindSortTable(handle_, 0, &index, 1), INTL_OK);
        return index;
    }
};

TEST_F(Weights, TableWeightEndsAtTheEntryCount)
{
    const uint8_t weights[6] = {0x34, 0x12, 0xFF, 0x7F, 0x99, 0x99};  // two entries and an odd byte
    EXPECT_EQ(TableWeight(weights, 2, 0), 0x1234);
    EXPECT_EQ(TableWeight(weights, 2, 1), 0x7FFF);
    EXPECT_EQ(TableWeight(weights, 2, 2), WEIGHT_UNLISTED);
    EXPECT_EQ(TableWeight(weights, 2, 0xFFFF), WEIGHT_UNLISTED);

    struct Kind {
        uint16_t weight;
        bool expansion, contraction;
    };
    for (Kind k : {Kind{0x7FFF, false, false}, Kind{0x8000, false, false}, Kind{0x9FFF, false, false},
                   Kind{0xA000, false, true}, Kind{0xBFFF, false, true}, Kind{0xC000, true, false},
                   Kind{0xFFFF, true, false}}) {
        EXPECT_EQ(IsExpansionMarker(k.weight), k.expansion) << std::hex << k.weight;
        EXPECT_EQ(IsContractionMarker(k.weight), k.contraction) << std::hex << k.weight;
    }
}

TEST_F(Weights, ExpandWeightQueuesTheSecondAndStepsBack)
{
    uint16_t sort = Resident(FileWith({MainTable()}));
    struct Case {
        uint16_t marker;
        bool unicode;
        int64_t cursor;
        uint16_t weight;
        uint16_t queued;
        int64_t cursorAfter;
    };
    const Case cases[] = {
        {Exp(0), true, 4, W('a'), 'e', 2},
        {Exp(0), false, 4, W('a'), 'e', 3},
        // On the first character the cursor stands before the text.
        {Exp(0), true, 0, W('a'), 'e', -2},
        {Exp(0), false, 0, W('a'), 'e', -1},
        {Exp(2), false, 1, W('a'), 0xE6, 0},
        // The first character's weight as it stands, even a marker.
        {Exp(6), false, 1, Con(0), 'x', 0},
        // Broken: first past the WeightTable weighs 0x0FFF, second still queued.
        {Exp(3), false, 1, WEIGHT_UNLISTED, 'x', 0},
        // Broken: second 0 queues nothing and fills one step.
        {Exp(4), true, 2, W('b'), 0, 2},
        // Broken: index past the ExpansionTable (8 entries), and the 14-bit mask.
        {Exp(8), true, 2, WEIGHT_UNLISTED, 0, 2},
        {0xFFFF, false, 2, WEIGHT_UNLISTED, 0, 2},
    };
    for (const Case &c : cases) {
        int64_t cursor = c.cursor;
        uint16_t queued = 0;
        EXPECT_EQ(ExpandWeight(handle_, cursor, sort, c.marker, queued, c.unicode), c.weight)
            << std::hex << c.marker;
        EXPECT_EQ(queued, c.queued) << std::hex << c.marker;
        EXPECT_EQ(cursor, c.cursorAfter) << std::hex << c.marker;
    }
}

TEST_F(Weights, ContractWeightMatchesPairsOfTheRun)
{
    uint16_t sort = Resident(FileWith({MainTable()}));
    struct Case {
        std::string text;
        int64_t cursor;
        uint32_t remaining;  // in characters
        uint16_t marker;
        uint16_t weight;
        bool moves;
    };
    const Case cases[] = {
        {"ch", 0, 2, Con(0), W('c') + 2, true},
        {"ck", 0, 2, Con(0), W('c') + 3, true},  // the second pair of the run
        {"cx", 0, 2, Con(0), W('c'), false},
        {"xch", 1, 2, Con(0), W('c') + 2, true},
        // The last character: what follows the given length is not looked at.
        {"ch", 0, 1, Con(0), W('c'), false},
        // The last run ends at the table's end, matched or not.
        {"ll", 0, 2, Con(3), W('l') + 2, true},
        {"lx", 0, 2, Con(3), W('l'), false},
        // A run is not entered in the middle: entry 1 is (c, h), its
        // successor (c, k) is tried, the run ends at (l, 0).
        {"ch", 0, 2, Con(1), W('c') + 2, false},
        {"ck", 0, 2, Con(1), W('c') + 3, true},
        // Broken: index past the ContractionTable.
        {"ch", 0, 2, Con(5), WEIGHT_UNLISTED, false},
        {"ch", 0, 2, 0xBFFF, WEIGHT_UNLISTED, false},
    };
    const Bytes toUnicode = tablefile::ToUnicodeTable(builder::Identity16());
    for (bool unicode : {false, true}) {
        const int64_t step = unicode ? 2 : 1;
        for (const Case &c : cases) {
            Bytes text = InForm(c.text, unicode);
            int64_t cursor = c.cursor * step;
            EXPECT_EQ(ContractWeight(handle_, text.data(), cursor, sort, c.marker, c.remaining * step,
                                     toUnicode.data(), static_cast<uint32_t>(toUnicode.size()), unicode),
                      c.weight)
                << c.text << " unicode " << unicode << " marker " << std::hex << c.marker;
            EXPECT_EQ(cursor, (c.cursor + (c.moves ? 1 : 0)) * step) << c.text << " unicode " << unicode;
        }
    }
    // Unicode: a pair needs four bytes; three remaining leave the cursor.
    Bytes text = U16("ch");
    int64_t cursor = 0;
    EXPECT_EQ(ContractWeight(handle_, text.data(), cursor, sort, Con(0), 3, nullptr, 0, true), W('c'));
    EXPECT_EQ(cursor, 0);
}

TEST_F(Weights, SingleBytePairsAreMatchedOnUnicodeValues)
{
    uint16_t sort = Resident(FileWith({MainTable()}));
    const Bytes swap = tablefile::ToUnicodeTable(SwapDirect());
    struct Case {
        Bytes text;
        uint16_t weight;
    };
    for (const Case &c : {Case{{'c', 0x90}, W('c') + 2}, Case{{'c', 'h'}, W('c')}}) {
        int64_t cursor = 0;
        EXPECT_EQ(ContractWeight(handle_, c.text.data(), cursor, sort, Con(0), 2, swap.data(),
                                 static_cast<uint32_t>(swap.size()), false),
                  c.weight);
        EXPECT_EQ(cursor, c.weight == W('c') ? 0 : 1);
    }
    // A short table to Unicode: bytes past it read as "?", never past it.
    const Bytes shortTable(swap.begin(), swap.begin() + 2 * 0x70);
    Bytes text = {'c', 0x90};
    int64_t cursor = 0;
    EXPECT_EQ(ContractWeight(handle_, text.data(), cursor, sort, Con(0), 2, shortTable.data(),
                             static_cast<uint32_t>(shortTable.size()), false),
              W('c'));
}

TEST_F(Weights, MarkersWithoutTheirSubTableWeighUnlisted)
{
    std::vector<uint16_t> weights(0x80, 0x0200);
    weights['a'] = Exp(0);
    weights['b'] = Con(0);
    uint16_t sort = Resident(FileWith({builder::Sort("en", 0, weights)}));
    Bytes text = B("bb");
    int64_t cursor = 0;
    uint16_t queued = 0;
    EXPECT_EQ(ExpandWeight(handle_, cursor, sort, Exp(0), queued, false), WEIGHT_UNLISTED);
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(cursor, 0);
    EXPECT_EQ(ContractWeight(handle_, text.data(), cursor, sort, Con(0), 2, nullptr, 0, true), WEIGHT_UNLISTED);
    EXPECT_EQ(cursor, 0);
}

TEST_F(Weights, HeadThatIsTheTableLastEntryIsNotScannedPast)
{
    std::vector<uint16_t> weights(0x80, 0x0200);
    weights['c'] = Con(1);
    uint16_t sort = Resident(FileWith({builder::Sort("en", 0, weights, {}, {{'x', 'y', 0x300}, {'c', 0, 0x0345}})}));
    Bytes text = U16("ch");
    int64_t cursor = 0;
    EXPECT_EQ(ContractWeight(handle_, text.data(), cursor, sort, Con(1), 4, nullptr, 0, true), 0x0345);
    EXPECT_EQ(cursor, 0);
}

TEST_F(Weights, OnlySecondsFromTheTablesFloorUpOrZeroArePairedAtAll)
{
    // The lowest second other than 0 is 0x300; a broken entry pairs the
    // head with 0, which is still looked for.
    std::vector<uint16_t> weights(0x80, 0x0200);
    weights['c'] = Con(0);
    uint16_t sort = Resident(FileWith({builder::Sort(
        "en", 0, weights, {}, {{'c', 0, 0x0345}, {'c', 0, 0x0346}, {'c', 0x301, 0x0347}, {'c', 0x300, 0x0348}})}));
    EXPECT_EQ(handle_->sortDir[sort].contractionSecondFloor, 0x300);
    struct Case {
        uint16_t second;
        uint16_t weight;
    };
    for (Case c : {Case{0, 0x0346}, Case{0x2FF, 0x0345}, Case{'h', 0x0345}, Case{0x300, 0x0348},
                   Case{0x301, 0x0347}, Case{0x302, 0x0345}}) {
        const Bytes text = {'c', 0, static_cast<uint8_t>(c.second), static_cast<uint8_t>(c.second >> 8)};
        int64_t cursor = 0;
        EXPECT_EQ(ContractWeight(handle_, text.data(), cursor, sort, Con(0), 4, nullptr, 0, true), c.weight)
            << std::hex << c.second;
        EXPECT_EQ(cursor, c.weight == 0x0345 ? 0 : 2) << std::hex << c.second;
    }
}

} // namespace
