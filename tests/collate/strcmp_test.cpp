// tuIntlStrCmp: set-up and failures, both passes, end and stop rules, broken
// sort tables, and the byte comparison of code page 932.
#include "collate_support.h"
#include "handle_view.h"
#include "store/handle.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace collate_test;
using fakes::FileOp;

constexpr int16_t UNTOUCHED = 7;

// The multi-level order through its keys, in the shape of a comparison:
// both keys built, their bytes compared.
IntlStatus TINTL_CALL CompareByKeys(IntlHandle *handle, CodePageId cp, const void *left, uint32_t leftLen,
                                    const void *right, uint32_t rightLen, uint16_t flags, int16_t *result)
{
    uint8_t keys[2][64];
    uint32_t lens[2] = {0, 0};
    const void *texts[2] = {left, right};
    const uint32_t textLens[2] = {leftLen, rightLen};
    for (int i = 0; i < 2; ++i) {
        const IntlStatus status = tuIntlSortKey(handle, cp, texts[i], textLens[i],
                                                static_cast<uint16_t>(flags | INTL_SORT_LEVELS), keys[i],
                                                sizeof keys[i], &lens[i]);
        if (status != INTL_OK)
            return status;
    }
    const int c = std::memcmp(keys[0], keys[1], std::min(lens[0], lens[1]));
    *result = static_cast<int16_t>(c != 0 ? (c < 0 ? -1 : 1) : (lens[0] > lens[1]) - (lens[0] < lens[1]));
    return INTL_OK;
}
constexpr uint16_t LEFT_TAIL = INTL_CMP_IGNORE_LEFT_TAIL;
constexpr uint16_t RIGHT_TAIL = INTL_CMP_IGNORE_RIGHT_TAIL;

class StrCmp : public CollateTest {
protected:
    // The verdict on two texts given as bytes, with exactly their lengths
    // allocated so that any read past them is caught.
    int16_t Verdict(CodePageId cp, const Bytes &left, const Bytes &right, uint16_t flags = 0)
    {
        Bytes l(left), r(right);
        int16_t result = UNTOUCHED;
        IntlStatus status = tuIntlStrCmp(handle_, cp, l.empty() ? nullptr : l.data(), static_cast<uint32_t>(l.size()),
                                         r.empty() ? nullptr : r.data(), static_cast<uint32_t>(r.size()), flags,
                                         &result);
        EXPECT_EQ(status, INTL_OK);
        return result;
    }
    using Compare = IntlStatus(TINTL_CALL *)(IntlHandle *, CodePageId, const void *, uint32_t, const void *,
                                             uint32_t, uint16_t, int16_t *);
    // The reads and the list's order over a run of calls on pages in turn.
    void LaterCallsReadTheSameTables(Compare compare);
    // The same Latin-1 texts compared in CP_TEST and in CP_UNICODE.
    void ExpectBoth(const std::string &left, const std::string &right, uint16_t flags, int16_t expected)
    {
        EXPECT_EQ(Verdict(CP_TEST, B(left), B(right), flags), expected)
            << "bytes \"" << left << "\" vs \"" << right << "\" flags " << flags;
        EXPECT_EQ(Verdict(CP_UNICODE, U16(left), U16(right), flags), expected)
            << "unicode \"" << left << "\" vs \"" << right << "\" flags " << flags;
    }
};

struct Case {
    std::string left, right;
    uint16_t flags;
    int16_t expected;
};

TEST_F(StrCmp, PlainWeightsEndsAndTails)
{
    ASSERT_NE(Open(FileWith({MainTable()})), nullptr);
    const std::string z("\0", 1);
    const Case cases[] = {
        {"", "", 0, 0},
        {"abd", "abc", 0, 1},
        {"abc", "abd", 0, -1},
        {"ab", "abc", 0, -1},
        {"ab", "abc", RIGHT_TAIL, 0},
        {"ab", "abc", LEFT_TAIL, -1},
        {"abc", "ab", 0, 1},
        {"abc", "ab", LEFT_TAIL, 0},
        {"", "a", 0, -1},
        // Trailing zero characters never make a text sort later; what
        // follows a zero does.
        {"ab" + z + z, "ab", 0, 0},
        {"ab", "ab" + z, 0, 0},
        {"ab" + z + "a", "ab", 0, 1},
        {"ab", "ab" + z + "a", RIGHT_TAIL, 0},
        // B weighs as b: equal, and no second pass without an expansion.
        {"aB", "ab", 0, 0},
        // Weight 0x0FFF on both sides: the characters decide, also past the
        // table (0xF0 up) and against the table's own 0x0FFF (~).
        {"\xF1", "\xF2", 0, -1},
        {"\xF2", "\xF1", 0, 1},
        {"\xF1", "\xF1", 0, 0},
        {"~", "\xF1", 0, -1},
        {"\xF1", "~", 0, 1},
        {"\xF1", "z", 0, 1},
    };
    for (const Case &c : cases)
        ExpectBoth(c.left, c.right, c.flags, c.expected);
    // Units that differ only in their high byte, inside the first eight bytes.
    // U+0141 and U+0241 lie past the table: their values decide.
    Bytes low = U16("abc"), high = U16("abc");
    low.insert(low.end(), {0x41, 0x01, 'y', 0, 'z', 0});
    high.insert(high.end(), {0x41, 0x02, 'x', 0, 'z', 0});
    EXPECT_EQ(Verdict(CP_UNICODE, low, high), -1);
    EXPECT_EQ(Verdict(CP_UNICODE, high, low), 1);
    EXPECT_EQ(handle_->normTable, nullptr) << "no expansion, no second pass";
}

TEST_F(StrCmp, ExpansionsAndTheSecondPass)
{
    ASSERT_NE(Open(FileWith({MainTable()})), nullptr);
    const Case cases[] = {
        // Equal in pass 1; in pass 2 U+00E6 weighs 0x0FFF, after "a".
        {"\xE6", "ae", 0, 1},
        {"ae", "\xE6", 0, -1},
        {"\xE6", "\xE6", 0, 0},
        {"x\xE6y", "x\xE6y", 0, 0},
        // Pass 1 decides on the second weight of the expansion.
        {"\xE6", "ad", 0, 1},
        {"\xE6", "af", 0, -1},
        {"\xE6", "a", 0, 1},
        {"a", "\xE6", 0, -1},
        // Pass 2 runs only when pass 1 ended equal.
        {"\xE6" "b", "aec", 0, -1},
        // Pass 2 maps through the normalisation table: U+00E4 becomes a,
        // B becomes C.
        {"\xE4", "a", 0, 1},
        {"\xE4", "ae", 0, -1},
        {"\xE6" "B", "\xE6" "b", 0, -1},
        // A queued character that expands again: U+00E5 is a, a, e.
        {"\xE5", "aae", 0, 1},
        {"\xE5", "aaf", 0, -1},
        {"\xE5" "b", "aaea", 0, 1},
        {"\xE5" "b", "aaec", 0, -1},
    };
    for (const Case &c : cases)
        ExpectBoth(c.left, c.right, c.flags, c.expected);
    EXPECT_NE(handle_->normTable, nullptr);
}

TEST_F(StrCmp, StopRuleAtAnExpansionEndingAnIgnoredTail)
{
    ASSERT_NE(Open(FileWith({MainTable()})), nullptr);
    const Case cases[] = {
        // Without the rule pass 1 would find e > a; with it pass 1 ends equal
        // and pass 2 (U+00E4 as a) sees the rest of the right text.
        {"\xE4", "aa", 0, 1},
        {"\xE4", "aa", LEFT_TAIL, -1},
        {"\xE4", "aa", LEFT_TAIL | RIGHT_TAIL, 0},
        {"aa", "\xE4", RIGHT_TAIL, 1},
        {"x\xE4", "xaa", LEFT_TAIL, -1},
        // Only the expanding character's own text's flag counts.
        {"\xE4", "aa", RIGHT_TAIL, 1},
    };
    for (const Case &c : cases)
        ExpectBoth(c.left, c.right, c.flags, c.expected);
}

TEST_F(StrCmp, Contractions)
{
    ASSERT_NE(Open(FileWith({MainTable()})), nullptr);
    const Case cases[] = {
        {"ch", "cz", 0, 1},   // ch sorts after every c + letter
        {"ch", "d", 0, -1},
        {"ck", "ch", 0, 1},   // the run's second pair
        {"ci", "ch", 0, -1},
        {"bc", "bb", 0, 1},   // last character: the head's weight
        {"c", "c", 0, 0},
        {"ll", "lz", 0, 1},   // the table's last run
        {"lla", "llb", 0, -1},
        // A pair inside the common start is consumed whole: ll, then l alone.
        {"lll", "llz", 0, -1},
        {"\xE6lll", "\xE6llz", 0, -1},  // the same after an expansion
        {"abcdefghll", "abcdefghlz", 0, 1},
        // The pair is consumed in one step.
        {"ch", "K", 0, 0},
        {"cha", "Ka", 0, 0},
        {"\xE6" "ch", "aech", 0, 1},
        // The pair after a queued character is read at the expanding one:
        // X is a, c and the c meets X, not h.
        {"Xh", "ach", 0, -1},
        {"Xh", "acz", 0, -1},
    };
    for (const Case &c : cases)
        ExpectBoth(c.left, c.right, c.flags, c.expected);
    // Single-byte pairs are matched on Unicode values: in CP_SWAP the byte
    // 0x90 is h, and the byte h is not.
    EXPECT_EQ(Verdict(CP_SWAP, {'c', 0x90}, B("K")), 0);
    EXPECT_EQ(Verdict(CP_SWAP, B("ch"), {'c', 0x90}), -1);
}

TEST_F(StrCmp, BrokenSortTablesStayInBoundsAndEnd)
{
    ASSERT_NE(Open(FileWith({MainTable()})), nullptr);
    const Case cases[] = {
        // Marker index past its table: 0x0FFF, so the character decides.
        {"P", "Q", 0, -1},
        {"P", "z", 0, 1},
        {"Q", "Q", 0, 0},
        // First character past the WeightTable weighs 0x0FFF; x still follows.
        {"F", "\xF1", 0, -1},
        {"Fx", "Fy", 0, -1},
        // A second character of 0: one step, the weight of b.
        {"Z", "b", 0, 1},   // pass 2: 0x0FFF
        {"Za", "ba", 0, 1},
        {"Z", "c", 0, -1},
        // R expands to a, R for ever: eight expansions (the table's entry
        // count), then 0x0FFF.
        {"R", "R", 0, 0},
        {"R", "aaaaaaaa", 0, 1},
        {"R", "aaaaaaaab", 0, 1},
        {"R", "aaaaaaaa~", 0, -1},
        {"Rb", "Rc", 0, -1},
    };
    for (const Case &c : cases)
        ExpectBoth(c.left, c.right, c.flags, c.expected);

    // Odd Unicode lengths: the last byte is no character and is not read
    // as one, nor counted in the tail.
    EXPECT_EQ(Verdict(CP_UNICODE, {'a', 0, 'b'}, U16("a")), 0);
    EXPECT_EQ(Verdict(CP_UNICODE, {'a', 0, 'b'}, U16("ab")), -1);
    EXPECT_EQ(Verdict(CP_UNICODE, {'b'}, {}), 0);
}

TEST_F(StrCmp, MarkersWithoutSubTablesAndShortCodePageTables)
{
    std::vector<uint16_t> weights(0x80);
    for (uint16_t c = 0; c < weights.size(); ++c)
        weights[c] = W(c);
    weights['e'] = Exp(0);
    weights['c'] = Con(0);
    TableFile file = FileWith({builder::Sort("en", 0, weights)});
    // CP_SWAP's table to Unicode holds only bytes 0 to 0x6F.
    file.conv[1].bytes.resize(2 * 0x70);
    ASSERT_NE(Open(file), nullptr);
    EXPECT_EQ(Verdict(CP_TEST, B("e"), B("c")), 1);
    EXPECT_EQ(Verdict(CP_TEST, B("c"), B("\x80")), -1);
    EXPECT_EQ(Verdict(CP_UNICODE, U16("ec"), U16("ec")), 0);
    // Bytes the short table lacks read as "?".
    EXPECT_EQ(Verdict(CP_SWAP, {0x90}, B("?")), 0);
    EXPECT_EQ(Verdict(CP_SWAP, {0x90}, B("@")), -1);
}

TEST_F(StrCmp, SortVariantComesFromTheFlags)
{
    std::vector<uint16_t> reversed(0x80);
    for (uint16_t c = 0; c < reversed.size(); ++c)
        reversed[c] = static_cast<uint16_t>(0x200 - c);
    SortTable v1 = builder::Sort("en", 1, reversed);
    ASSERT_NE(Open(FileWith({MainTable(), v1})), nullptr);
    EXPECT_EQ(Verdict(CP_UNICODE, U16("a"), U16("b"), 0), -1);
    EXPECT_EQ(Verdict(CP_UNICODE, U16("a"), U16("b"), 1), 1);
    EXPECT_EQ(Verdict(CP_UNICODE, U16("a"), U16("b"), 0x0105), 1);
    int16_t result = UNTOUCHED;
    EXPECT_EQ(tuIntlStrCmp(handle_, CP_UNICODE, "a", 1, "b", 1, 2, &result), INTL_ERR_NO_SORT_TABLE);
    EXPECT_EQ(result, UNTOUCHED);
}

TEST_F(StrCmp, FailuresLeaveTheResultAndComeInOrder)
{
    SortTable badKind = MainTable();
    badKind.kind = 0x8002;
    SortTable fr = MainTable();
    fr.language = "fr";
    TableFile file = FileWith({badKind, fr});
    ASSERT_NE(Open(file, "en"), nullptr);

    struct Failure {
        IntlHandle *handle;
        CodePageId cp;
        IntlStatus status;
    };
    IntlHandle wrongTag = handle_view::Untagged();
    for (const Failure &f : {Failure{nullptr, CP_UNICODE, INTL_ERR_BAD_HANDLE},
                             Failure{&wrongTag, CP_SJIS, INTL_ERR_BAD_HANDLE},
                             Failure{handle_, 437, INTL_ERR_NO_CONV_TABLE},
                             Failure{handle_, CP_NONE, INTL_ERR_NO_CONV_TABLE},
                             Failure{handle_, CP_UNICODE, INTL_ERR_SORT_TABLE_KIND},
                             Failure{handle_, CP_TEST, INTL_ERR_SORT_TABLE_KIND}}) {
        int16_t result = UNTOUCHED;
        EXPECT_EQ(tuIntlStrCmp(f.handle, f.cp, "", 0, "", 0, 0, &result), f.status) << f.cp;
        EXPECT_EQ(result, UNTOUCHED) << f.cp;
    }
    // The conversion table is looked for before the sort table.
    ASSERT_NE(Open(file, "de"), nullptr);
    int16_t result = UNTOUCHED;
    EXPECT_EQ(tuIntlStrCmp(handle_, 437, "", 0, "", 0, 0, &result), INTL_ERR_NO_CONV_TABLE);
    EXPECT_EQ(tuIntlStrCmp(handle_, CP_TEST, "", 0, "", 0, 0, &result), INTL_ERR_NO_SORT_TABLE);
    EXPECT_EQ(result, UNTOUCHED);
    // Code page 932 needs no table at all.
    EXPECT_EQ(tuIntlStrCmp(handle_, CP_SJIS, "a", 1, "b", 1, 0, &result), INTL_OK);
    EXPECT_EQ(result, -1);
}

TEST_F(StrCmp, TableReadFailuresPassUpTheirStatus)
{
    ASSERT_NE(Open(FileWith({MainTable()})), nullptr);
    int16_t result = UNTOUCHED;
    fakes::FailFileCall(FileOp::Read, 1, fakes::FAKE_FILE_ERROR);
    EXPECT_EQ(tuIntlStrCmp(handle_, CP_TEST, "a", 1, "b", 1, 0, &result), fakes::FAKE_FILE_ERROR);
    EXPECT_EQ(result, UNTOUCHED);
    fakes::FailAllocation(2);  // the conversion table loads, the WeightTable does not
    EXPECT_EQ(tuIntlStrCmp(handle_, CP_TEST, "a", 1, "b", 1, 0, &result), INTL_ERR_NO_MEMORY);
    EXPECT_EQ(result, UNTOUCHED);

    // The normalisation table fails at the start of pass 2: the result is 0.
    EXPECT_EQ(Verdict(CP_TEST, B("a"), B("b")), -1);
    fakes::FailFileCall(FileOp::Read, 1, fakes::FAKE_FILE_ERROR);
    EXPECT_EQ(tuIntlStrCmp(handle_, CP_TEST, "\xE6", 1, "ae", 2, 0, &result), fakes::FAKE_FILE_ERROR);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Verdict(CP_TEST, B("\xE6"), B("ae")), 1) << "the next call reads it";
}

// Calls after the first find its tables without reading them, a full list
// of two conversion tables is reordered and evicts as the finds dictate,
// and after unloading the same tables are read again: the same for the
// multi-level compare and the multi-level keys, whose later calls skip the
// finds while nothing changed.
TEST_F(StrCmp, LaterCallsAndUnloadingReadTheSameTables)
{
    for (auto compare : {tuIntlStrCmp, tuIntlStrCmpLevels, CompareByKeys}) {
        TableFile file = FileWith({MainTable()});
        file.conv.push_back(builder::ToUnicode(437));
        Close();
        builder::Install("t", file);
        handle_ = builder::Open("t", 2);
        ASSERT_NE(handle_, nullptr);
        LaterCallsReadTheSameTables(compare);
    }
}

void StrCmp::LaterCallsReadTheSameTables(Compare compare)
{
    struct Call {
        CodePageId cp;
        int reads;
        CodePageId head;  // of the list afterwards
    } calls[] = {
        {CP_TEST, 4, CP_TEST},  // the conversion table and three sort sub-tables
        {CP_TEST, 0, CP_TEST},    {CP_UNICODE, 0, CP_TEST}, {CP_SWAP, 1, CP_SWAP},
        {CP_TEST, 0, CP_TEST},  // the list is full: CP_TEST moves to its head
        {437, 1, 437},            // evicts CP_SWAP
        {CP_SWAP, 1, CP_SWAP},    {CP_TEST, 1, CP_TEST}, {CP_TEST, 0, CP_TEST},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Call &call : calls) {
            fakes::ResetCounters();
            const bool unicode = call.cp == CP_UNICODE;
            const Bytes l = InForm("ab", unicode), r = InForm("aa", unicode);
            int16_t result = UNTOUCHED;
            EXPECT_EQ(compare(handle_, call.cp, l.data(), static_cast<uint32_t>(l.size()), r.data(),
                              static_cast<uint32_t>(r.size()), 0, &result),
                      INTL_OK);
            EXPECT_EQ(result, 1) << call.cp;
            EXPECT_EQ(fakes::CountCalls(FileOp::Read), call.reads) << "round " << round << " cp " << call.cp;
            EXPECT_EQ(handle_->convDir[handle_->cacheHead].fromCp, call.head) << "round " << round;
        }
        EXPECT_EQ(tuIntlUnloadTables(handle_), INTL_OK);
    }
}

TEST_F(StrCmp, ShiftJisComparesFoldedBytes)
{
    ASSERT_NE(Open(FileWith({MainTable()}), "xx"), nullptr);  // no sort table for xx
    const std::string z("\0", 1);
    const Case cases[] = {
        {"abc", "ABC", 0, 0},
        {"abc", "ABC", 0x0001, 1},
        {"abc", "ABC", 0x0001 | INTL_CMP_FOLD_CASE, 0},
        {"abc", "ABC", 0x0002, 0},
        {"{", "[", 0, 1},    // 0x7B is not folded
        {"`", "@", 0, 1},    // nor 0x60
        {"z", "Z", 0, 0},
        {"\x82\x61", "\x82\x41", 0, 0},  // second bytes fold too
        {"\x82\x61", "\x82\x41", 1, 1},
        {"\x81", "\x7F", 0, 1},  // unsigned
        {"ab", "abc", 0, -1},
        {"ab", "abc", RIGHT_TAIL, 0},
        {"abc", "ab", 0, 1},
        {"abc", "ab", LEFT_TAIL, 0},
        {"ab" + z, "ab", 0, 0},
        {"ab", "ab" + z + "a", 0, -1},
        {"", "", 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Verdict(CP_SJIS, B(c.left), B(c.right), c.flags), c.expected)
            << c.left << " vs " << c.right << " flags " << c.flags;
}

} // namespace
