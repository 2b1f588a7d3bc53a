// tuIntlSplitStr, tuIntlHighestChar and tuIntlNormalizeStr: results and the
// outputs of every failure.
#include <map>

#include "collate_support.h"
#include "handle_view.h"
#include "store/handle.h"

namespace {

using namespace collate_test;
using fakes::FileOp;

class Split : public CollateTest {
protected:
    // The split point for text in cp, with exactly its bytes allocated.
    uint16_t SplitAt(CodePageId cp, const Bytes &text, uint16_t splitLen, uint16_t total)
    {
        Bytes copy(text);
        uint16_t length = total;
        EXPECT_EQ(tuIntlSplitStr(handle_, cp, copy.empty() ? nullptr : copy.data(), splitLen, &length), INTL_OK);
        return length;
    }
};

TEST_F(Split, MovesBackOneCharacterOnlyInsideAContraction)
{
    ASSERT_NE(Open(FileWith({MainTable()})), nullptr);
    struct Case {
        CodePageId cp;
        Bytes text;
        uint16_t splitLen, total, expected;
    };
    const Case cases[] = {
        {CP_TEST, B("ch"), 1, 2, 0},
        {CP_TEST, B("ch"), 1, 1, 1},       // the h past the total is not looked at
        {CP_TEST, B("xch"), 2, 3, 1},
        {CP_TEST, B("ck"), 1, 2, 0},       // the run's second pair
        {CP_TEST, B("cx"), 1, 2, 1},       // no pair of the run
        {CP_TEST, B("hc"), 1, 2, 1},       // not a contraction head
        {CP_TEST, B("cc"), 2, 2, 2},       // at the end: never moved
        {CP_TEST, B("ll"), 1, 2, 0},
        {CP_SWAP, {'c', 0x90}, 1, 2, 0},   // matched on Unicode values
        {CP_SWAP, B("ch"), 1, 2, 1},
        {CP_UNICODE, U16("ch"), 2, 4, 0},
        {CP_UNICODE, U16("ch"), 3, 4, 0},  // odd: made even first
        {CP_UNICODE, {'c', 0, 'h'}, 2, 3, 2},  // half a character after the split
        {CP_UNICODE, U16("abxde"), 7, 10, 6},
        // No character before the split point, or a split past the text.
        {CP_TEST, B(""), 0, 0, 0},
        {CP_UNICODE, U16("ch"), 1, 4, 0},
        {CP_TEST, B("c"), 5, 1, 1},
        {CP_UNICODE, {'c', 0, 'h'}, 9, 3, 2},
        // Without tables: as given, odd or not.
        {CP_SJIS, B("ch"), 1, 2, 1},
        {CP_NONE, B("abc"), 7, 3, 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitAt(c.cp, c.text, c.splitLen, c.total), c.expected)
            << c.cp << " split " << c.splitLen << " of " << c.total;
}

TEST_F(Split, UsesVariantZeroAndReadsNoConversionTableWithoutContractions)
{
    std::vector<uint16_t> plain(0x80, 0x0300);
    SortTable v1 = MainTable();
    v1.variant = 1;
    ASSERT_NE(Open(FileWith({builder::Sort("en", 0, plain), v1})), nullptr);
    EXPECT_EQ(SplitAt(437, B("ch"), 1, 2), 1) << "no conversion table needed";
    EXPECT_EQ(SplitAt(CP_UNICODE, U16("ch"), 3, 4), 2);
    // Code pages 932 and 0 need no sort table either.
    ASSERT_NE(Open(FileWith({MainTable()}), "xx"), nullptr);
    EXPECT_EQ(SplitAt(CP_SJIS, B("ch"), 1, 2), 1);
    EXPECT_EQ(SplitAt(CP_NONE, B("ch"), 1, 2), 1);
}

TEST_F(Split, FailureOutputs)
{
    ASSERT_NE(Open(FileWith({MainTable()})), nullptr);
    IntlHandle wrongTag = handle_view::Untagged();
    uint16_t length = 9;
    EXPECT_EQ(tuIntlSplitStr(nullptr, CP_SJIS, "ch", 1, &length), INTL_ERR_BAD_HANDLE);
    EXPECT_EQ(tuIntlSplitStr(&wrongTag, CP_TEST, "ch", 1, &length), INTL_ERR_BAD_HANDLE);
    EXPECT_EQ(length, 9);
    // The sort table cannot be read: length unchanged.
    fakes::FailFileCall(FileOp::Read, 1, fakes::FAKE_FILE_ERROR);
    EXPECT_EQ(tuIntlSplitStr(handle_, CP_TEST, "ch", 1, &length), fakes::FAKE_FILE_ERROR);
    EXPECT_EQ(length, 9);
    // No conversion table, or it cannot be read: length holds the split.
    length = 2;
    EXPECT_EQ(tuIntlSplitStr(handle_, 437, "ch", 1, &length), INTL_ERR_NO_CONV_TABLE);
    EXPECT_EQ(length, 1);
    length = 2;
    fakes::FailAllocation(1);
    EXPECT_EQ(tuIntlSplitStr(handle_, CP_TEST, "ch", 1, &length), INTL_ERR_NO_MEMORY);
    EXPECT_EQ(length, 1);

    ASSERT_NE(Open(FileWith({MainTable()}), "xx"), nullptr);
    length = 2;
    EXPECT_EQ(tuIntlSplitStr(handle_, CP_UNICODE, "ch", 1, &length), INTL_ERR_NO_SORT_TABLE);
    EXPECT_EQ(length, 2);
}

// Upper-half bytes weigh 1 unless a case says otherwise; the WeightTable
// ends at 0x100, so characters from U+0100 up lie past it.
class Highest : public CollateTest {
protected:
    struct Case {
        std::map<uint8_t, uint16_t> weights;   // byte (its identity character) -> weight
        std::map<uint8_t, uint16_t> beyond;    // byte -> a character past the table
        uint8_t expected;
    };
    uint8_t HighestFor(const Case &c)
    {
        std::vector<uint16_t> weights(0x100, 0x0200);
        for (int b = 0x80; b < 0x100; ++b)
            weights[b] = 1;
        for (auto [b, w] : c.weights)
            weights[b] = w;
        std::array<uint16_t, 256> direct = builder::Identity16();
        for (auto [b, u] : c.beyond)
            direct[b] = u;
        TableFile file;
        file.conv = {builder::ToUnicode(CP_TEST, direct)};
        builder::SetSortTables(file, {builder::Sort("en", 0, weights)});
        Open(file);
        uint8_t highest = 0;
        EXPECT_EQ(tuIntlHighestChar(handle_, CP_TEST, 0, &highest), INTL_OK);
        return highest;
    }
};

TEST_F(Highest, TiesMarkersAndUnlistedCharacters)
{
    const Case cases[] = {
        {{{0x90, 0x500}, {0xA0, 0x500}}, {}, 0xA0},                     // a tie: the higher byte
        {{{0x90, 0x500}, {0xA0, 0x8001}, {0xB0, 0xC000}, {0xC0, 0xA000}}, {}, 0x90},  // bit 15 passed over
        {{{0x90, 0x7FFF}}, {}, 0x90},
        {{{0x90, 0x7000}}, {{0xA0, 0x300}}, 0xA0},                      // past the table: taken
        {{{0x90, 0x7000}}, {{0xA0, 0x300}, {0xB0, 0x200}}, 0xA0},       // a lower one is not
        {{{0x90, 0x7000}}, {{0xA0, 0x300}, {0xB0, 0x400}}, 0xB0},
        {{{0x90, 0x7000}}, {{0xA0, 0x300}, {0xB0, 0x300}}, 0xB0},
        {{{0xC0, 0x0FFE}}, {{0xA0, 0x300}}, 0xA0},                      // then counts as 0x0FFF
        {{{0xC0, 0x0FFF}}, {{0xA0, 0x300}}, 0xC0},
        {{{0x80, 0x0000}, {0xFF, 0x8000}}, {}, 0xFE},                   // all 1 but 0x80
    };
    for (const Case &c : cases)
        EXPECT_EQ(HighestFor(c), c.expected);
}

TEST_F(Highest, VariantAndFailureOutputs)
{
    std::vector<uint16_t> weights(0x100, 1);
    weights[0x85] = 0x700;
    SortTable v2 = builder::Sort("en", 2, weights);
    SortTable badKind = builder::Sort("en", 3, weights);
    badKind.kind = 0x1234;
    TableFile file;
    file.conv = {builder::ToUnicode(CP_TEST)};
    builder::SetSortTables(file, {builder::Sort("en", 0, std::vector<uint16_t>(0x100, 1)), v2, badKind});
    ASSERT_NE(Open(file), nullptr);

    uint8_t highest = 0;
    EXPECT_EQ(tuIntlHighestChar(handle_, CP_TEST, 0x0006, &highest), INTL_OK);
    EXPECT_EQ(highest, 0x85) << "variant from the low two bits";

    IntlHandle wrongTag = handle_view::Untagged();
    struct Failure {
        IntlHandle *handle;
        CodePageId cp;
        uint16_t flags;
        IntlStatus status;
    };
    for (const Failure &f : {Failure{nullptr, CP_UNICODE, 0, INTL_OK}, Failure{nullptr, CP_SJIS, 0, INTL_OK},
                             Failure{&wrongTag, CP_NONE, 0, INTL_OK},
                             Failure{nullptr, CP_TEST, 0, INTL_ERR_BAD_HANDLE},
                             Failure{&wrongTag, CP_TEST, 0, INTL_ERR_BAD_HANDLE},
                             Failure{handle_, CP_TEST, 1, INTL_ERR_NO_SORT_TABLE},
                             Failure{handle_, CP_TEST, 3, INTL_ERR_SORT_TABLE_KIND},
                             Failure{handle_, 437, 0, INTL_ERR_NO_CONV_TABLE}}) {
        highest = 0;
        EXPECT_EQ(tuIntlHighestChar(f.handle, f.cp, f.flags, &highest), f.status) << f.cp << " " << f.flags;
        EXPECT_EQ(highest, 255) << f.cp << " " << f.flags;
    }
    tuIntlUnloadTables(handle_);
    fakes::FailFileCall(FileOp::Read, 2, fakes::FAKE_FILE_ERROR);  // the conversion table
    highest = 0;
    EXPECT_EQ(tuIntlHighestChar(handle_, CP_TEST, 2, &highest), fakes::FAKE_FILE_ERROR);
    EXPECT_EQ(highest, 255);
}

class Normalize : public CollateTest {};

TEST_F(Normalize, ReplacesCharactersBelowTheTableEnd)
{
    std::vector<uint16_t> norm(0x100);
    for (uint16_t c = 0; c < norm.size(); ++c)
        norm[c] = c;
    norm['a'] = 'A';
    norm[0xC9] = 0x0045;
    norm[0xC8] = 0x0404;
    norm[0x90] = 0x1234;
    ASSERT_NE(Open(FileWith({MainTable()}, norm)), nullptr);

    Bytes unicode = {'a', 0, 0xC9, 0, 0x00, 0x01, 0xC8, 0, 'a', 0};
    EXPECT_EQ(tuIntlNormalizeStr(handle_, CP_UNICODE, unicode.data(), 4), INTL_OK);
    EXPECT_EQ(unicode, (Bytes{'A', 0, 0x45, 0, 0x00, 0x01, 0x04, 0x04, 'a', 0})) << "count in units; U+0100 stays";

    // Single-byte text gets the replacement's low byte.
    Bytes bytes = {'a', 0xC9, 0xC8, 'b'};
    EXPECT_EQ(tuIntlNormalizeStr(handle_, CP_TEST, bytes.data(), 3), INTL_OK);
    EXPECT_EQ(bytes, (Bytes{'A', 0x45, 0x04, 'b'}));
    // Through the code page's table: in CP_SWAP the byte h is U+0090.
    bytes = {'h', 0x90};
    EXPECT_EQ(tuIntlNormalizeStr(handle_, CP_SWAP, bytes.data(), 2), INTL_OK);
    EXPECT_EQ(bytes, (Bytes{0x34, 'h'}));
}

TEST_F(Normalize, ShortTablesLeaveCharactersAsTheyAre)
{
    for (uint32_t normSize : {0u, 1u, 7u}) {
        std::vector<uint16_t> norm = {'x', 'y', 'z', 'w'};
        TableFile file = FileWith({MainTable()}, norm);
        file.norm.resize(normSize);  // 7 bytes: three entries
        // CP_SWAP's table to Unicode holds only bytes 0 to 0x3F.
        file.conv[1].bytes.resize(2 * 0x40);
        ASSERT_NE(Open(file), nullptr);
        Bytes unicode = {0, 0, 2, 0, 3, 0};
        EXPECT_EQ(tuIntlNormalizeStr(handle_, CP_UNICODE, unicode.data(), 3), INTL_OK);
        if (normSize == 7)
            EXPECT_EQ(unicode, (Bytes{'x', 0, 'z', 0, 3, 0}));
        else
            EXPECT_EQ(unicode, (Bytes{0, 0, 2, 0, 3, 0})) << normSize;
        Bytes bytes = {1, 0x41};
        EXPECT_EQ(tuIntlNormalizeStr(handle_, CP_SWAP, bytes.data(), 2), INTL_OK);
        EXPECT_EQ(bytes, (Bytes{static_cast<uint8_t>(normSize == 7 ? 'y' : 1), 0x41})) << normSize;
    }
}

TEST_F(Normalize, FailuresLeaveTheTextUnchanged)
{
    TableFile file = FileWith({MainTable()});
    file.norm = tablefile::EncodeU16s(std::vector<uint16_t>(0x100, 'q'));
    ASSERT_NE(Open(file), nullptr);
    IntlHandle wrongTag = handle_view::Untagged();
    Bytes text = B("ab");
    EXPECT_EQ(tuIntlNormalizeStr(nullptr, CP_TEST, text.data(), 2), INTL_ERR_BAD_HANDLE);
    EXPECT_EQ(tuIntlNormalizeStr(&wrongTag, CP_TEST, text.data(), 2), INTL_ERR_BAD_HANDLE);
    fakes::FailFileCall(FileOp::Read, 1, fakes::FAKE_FILE_ERROR);
    EXPECT_EQ(tuIntlNormalizeStr(handle_, CP_UNICODE, text.data(), 1), fakes::FAKE_FILE_ERROR);
    // CP_NONE and CP_SJIS need a table to Unicode like any code page, also
    // for an empty text.
    EXPECT_EQ(tuIntlNormalizeStr(handle_, CP_SJIS, text.data(), 2), INTL_ERR_NO_CONV_TABLE);
    EXPECT_EQ(tuIntlNormalizeStr(handle_, CP_NONE, text.data(), 0), INTL_ERR_NO_CONV_TABLE);
    fakes::FailAllocation(1);
    EXPECT_EQ(tuIntlNormalizeStr(handle_, CP_TEST, text.data(), 2), INTL_ERR_NO_MEMORY);
    EXPECT_EQ(text, B("ab"));
    EXPECT_EQ(tuIntlNormalizeStr(handle_, CP_TEST, text.data(), 2), INTL_OK);
    EXPECT_EQ(text, B("qq"));
}

} // namespace
