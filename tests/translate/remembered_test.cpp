// What a handle remembers between translations, and what it works out once
// per table read: the last table found in each direction, whether a table
// maps ASCII to itself, the index of a table into a single-byte page or into
// 932, and the byte map between two pages.  None may change an answer,
// a status, a file call, the tables resident or the order of the cache; all
// must follow the bytes whenever a table is read again.
#include "translate_fixture.h"

#include "store/store.h"
#include "translate/table_facts.h"

namespace translate_test {
namespace {

constexpr CodePageId CP_GREEK = 1253;
constexpr uint16_t FALLBACK_ONLY = 0xFFFE;  // the fallback table's one key

// A from-Unicode table for 1251 with pairs in several blocks of 256, keys
// below 256 (never used: the direct part answers them) and a value with a
// high byte (only its low byte is written).
std::vector<Pair> SoundPairs()
{
    std::vector<Pair> pairs = {{0x00E9, 'e'}, {0x2013, 0x96}, {0x2116, 0x12B9}, {0x2122, 0x99}, {0x25A0, 0x3F},
                               {0xFF01, 0x21}};
    for (int b = 0xC0; b <= 0xFF; ++b)
        pairs.push_back({static_cast<uint16_t>(0x0410 + (b - 0xC0)), static_cast<uint16_t>(b)});
    return tablefile::SortedPairs(pairs);
}

// Pairs with one key in each of n blocks of 256 from 0x0100 on.
std::vector<Pair> PairsInBlocks(int n)
{
    std::vector<Pair> pairs;
    for (int block = 1; block <= n; ++block)
        pairs.push_back({static_cast<uint16_t>(block << 8 | 0x41), static_cast<uint16_t>(0x80 + block)});
    return pairs;
}

std::array<uint8_t, 256> HighHalfMissing()
{
    std::array<uint8_t, 256> direct = builder::Identity8();
    for (int u = 0x80; u < 256; ++u)
        direct[u] = '?';
    direct[0xA0] = 0xA0;
    return direct;
}

// The byte a from-Unicode table of a single-byte page gives u, by its
// layout: the direct part below 256 (a question mark past the table's
// size), else the low byte of the value of the first pair with u as its
// key, or a question mark.
uint8_t ByteOf(const Bytes &table, uint16_t u)
{
    if (u < 256)
        return u < table.size() ? table[u] : '?';
    for (size_t p = 256; p + 4 <= table.size(); p += 4)
        if (ReadU16(table.data() + p) == u)
            return table[p + 2];
    return '?';
}

// Every Unicode value but the fallback table's key, in UTF-16LE.
Bytes EveryUnit()
{
    std::vector<uint16_t> units;
    for (uint32_t u = 1; u < 0x10000; ++u)
        if (u != FALLBACK_ONLY)
            units.push_back(static_cast<uint16_t>(u));
    return Utf16(units);
}

class Remembered : public TranslateTest {
protected:
    // The standard file with target in place of its table, and 1253 read
    // as the values of keys (bytes from 0x80 on, in turn).
    TableFile FileWith(const builder::ConvTable &target, const std::vector<uint16_t> &keys)
    {
        TableFile file = StandardFile();
        for (builder::ConvTable &conv : file.conv)
            if (conv.fromCp == target.fromCp && conv.toCp == target.toCp)
                conv = target;
        std::array<uint16_t, 256> direct = builder::Identity16();
        for (int b = 0x80; b < 256 && !keys.empty(); ++b)
            direct[b] = keys[static_cast<size_t>(b) % keys.size()];
        file.conv.push_back(builder::ToUnicode(CP_GREEK, direct));
        file.fallback = tablefile::EncodePairs({{FALLBACK_ONLY, 'x'}});
        return file;
    }

    uint16_t Facts(CodePageId fromCp, CodePageId toCp) const
    {
        for (uint16_t i = 0; i < handle_->convCount; ++i)
            if (handle_->convDir[i].fromCp == fromCp && handle_->convDir[i].toCp == toCp)
                return handle_->convDir[i].facts;
        return 0;
    }

    size_t ReadsOf(CodePageId fromCp, const Bytes &src, CodePageId toCp)
    {
        fakes::ResetCounters();
        EXPECT_EQ(Separate(fromCp, src, toCp).status, INTL_OK);
        return Reads().size();
    }
};

TEST_F(Remembered, TheIndexOfASingleByteTargetGivesTheSearchesAnswers)
{
    // Blocks of an index past its all-question-mark block and the direct
    // part's.
    constexpr int kMostHighBytes = static_cast<int>(BYTE_INDEX_BLOCKS) - 2;
    std::vector<Pair> unsorted = SoundPairs();
    std::swap(unsorted[2], unsorted[7]);
    std::vector<Pair> repeated = SoundPairs();
    repeated.insert(repeated.begin() + 3, {repeated[3].key, 0xAA});
    builder::ConvTable shortTable = builder::FromUnicode(CP_CYRILLIC, HighHalfMissing());
    shortTable.bytes.resize(200);
    builder::ConvTable oddTail = builder::FromUnicode(CP_CYRILLIC, HighHalfMissing(), SoundPairs());
    oddTail.bytes.insert(oddTail.bytes.end(), {0x10, 0x04});
    const struct {
        const char *label;
        builder::ConvTable table;
        bool sound;    // sorted with single keys: every answer is the search's
        bool indexed;  // and it fits an index
    } cases[] = {
        {"sorted pairs in several blocks", builder::FromUnicode(CP_CYRILLIC, HighHalfMissing(), SoundPairs()), true,
         true},
        {"as many blocks as an index holds", builder::FromUnicode(CP_CYRILLIC, HighHalfMissing(), PairsInBlocks(kMostHighBytes)),
         true, true},
        {"a block more", builder::FromUnicode(CP_CYRILLIC, HighHalfMissing(), PairsInBlocks(kMostHighBytes + 1)), true,
         false},
        {"a pair list with a remainder", oddTail, true, true},
        {"shorter than its direct part", shortTable, true, false},
        {"unsorted pairs", builder::FromUnicode(CP_CYRILLIC, HighHalfMissing(), unsorted), false, false},
        {"a repeated key", builder::FromUnicode(CP_CYRILLIC, HighHalfMissing(), repeated), false, false},
    };
    const Bytes every = EveryUnit();
    for (const auto &c : cases) {
        const Bytes &table = c.table.bytes;
        const auto size = static_cast<uint32_t>(table.size());
        const uint32_t count = size > 256 ? (size - 256) / 4 : 0;
        std::vector<uint16_t> keys;
        for (uint32_t p = 0; p < count; ++p)
            keys.push_back(ReadU16(table.data() + 256 + 4 * p));
        ASSERT_NE(OpenWith(FileWith(c.table, keys)), nullptr);
        Outcome whole = Separate(CP_UNICODE, every, CP_CYRILLIC);
        Outcome inPlace = InPlace(CP_UNICODE, every, CP_CYRILLIC);
        ASSERT_EQ(whole.status, INTL_OK) << c.label;
        ASSERT_EQ(inPlace.status, INTL_OK) << c.label;
        EXPECT_EQ((Facts(CP_UNICODE, CP_CYRILLIC) & FACTS_INDEXED) != 0, c.indexed) << c.label;
        size_t wrong = 0;
        for (size_t i = 0; i < every.size() / 2; ++i) {
            const uint16_t u = ReadU16(every.data() + 2 * i);
            const uint8_t got = whole.buffer[i];
            bool right;
            if (c.sound) {
                right = got == ByteOf(table, u);
            } else {
                // Documented: the value of some pair with the key, or '?'.
                right = u < 256 ? got == table[u] : got == '?';
                for (uint32_t p = 0; p < count && !right; ++p)
                    right = ReadU16(table.data() + 256 + 4 * p) == u && table[256 + 4 * p + 2] == got;
            }
            wrong += !right || inPlace.buffer[i] != got;
        }
        EXPECT_EQ(wrong, 0u) << c.label;
        ExpectOutput(whole.buffer, Bytes(whole.buffer.begin(), whole.buffer.begin() + every.size() / 2), c.label);
        // Short calls answer as the long one, and byte-to-byte calls from a
        // page that reads as the pairs' keys as the search does, short and
        // long (through a map of the 256 bytes).
        if (c.sound) {
            Bytes bytes, expected;
            for (int round = 0; round < 9; ++round)
                for (int b = 1; b < 256; ++b) {
                    bytes.push_back(static_cast<uint8_t>(b));
                    uint16_t u = b < 0x80 || keys.empty() ? static_cast<uint16_t>(b) : keys[b % keys.size()];
                    expected.push_back(ByteOf(table, u));
                }
            ExpectTranslation(CP_GREEK, bytes, CP_CYRILLIC, expected, std::string(c.label) + ", 1253 to 1251");
            ExpectTranslation(CP_GREEK, Bytes(bytes.begin(), bytes.begin() + 300), CP_CYRILLIC,
                              Bytes(expected.begin(), expected.begin() + 300),
                              std::string(c.label) + ", 1253 to 1251, short");
            for (size_t at = 0; at + 14 <= every.size(); at += 14 * 97) {
                Bytes piece(every.begin() + static_cast<long>(at), every.begin() + static_cast<long>(at + 14));
                Outcome run = Separate(CP_UNICODE, piece, CP_CYRILLIC);
                EXPECT_EQ(Bytes(run.buffer.begin(), run.buffer.begin() + 7),
                          Bytes(whole.buffer.begin() + static_cast<long>(at / 2),
                                whole.buffer.begin() + static_cast<long>(at / 2 + 7)))
                    << c.label << " at unit " << at / 2;
            }
        }
    }
}

TEST_F(Remembered, SkippedSearchesKeepTheCacheOrderAndTheFileCalls)
{
    TableFile file = StandardFile();
    file.conv.push_back(builder::ToUnicode(CP_GREEK));
    ASSERT_NE(OpenWith(file, 2), nullptr);
    const Bytes latin = Text("abc"), unicode = Utf16({0x0410});
    // Each step: a call, and the table reads it makes on a list of two.
    const struct {
        CodePageId fromCp, toCp;
        size_t reads;
    } steps[] = {
        {CP_LATIN, CP_UNICODE, 1},     // [1252]
        {CP_UNICODE, CP_CYRILLIC, 1},  // [1200-1251, 1252]
        {CP_LATIN, CP_UNICODE, 0},     // found last in its direction, not at the head: moves, [1252, 1200-1251]
        {CP_GREEK, CP_UNICODE, 1},     // evicts 1200-1251: [1253, 1252]
        {CP_UNICODE, CP_CYRILLIC, 1},  // read again, evicts 1252: [1200-1251, 1253]
        {CP_GREEK, CP_UNICODE, 0},     // [1253, 1200-1251]
        {CP_LATIN, CP_UNICODE, 1},     // read again
        {CP_LATIN, CP_UNICODE, 0},     // at the head
    };
    int n = 0;
    for (const auto &step : steps)
        EXPECT_EQ(ReadsOf(step.fromCp, step.fromCp == CP_UNICODE ? unicode : latin, step.toCp), step.reads)
            << "step " << ++n;
    // Unloaded tables are read again, with or without a bound.
    for (uint16_t limit : {uint16_t{2}, uint16_t{0}}) {
        ASSERT_NE(OpenWith(StandardFile(), limit), nullptr);
        EXPECT_EQ(ReadsOf(CP_UNICODE, unicode, CP_CYRILLIC), 1u);
        EXPECT_EQ(ReadsOf(CP_UNICODE, unicode, CP_CYRILLIC), 0u);
        tuIntlUnloadTables(handle_);
        EXPECT_EQ(ReadsOf(CP_UNICODE, unicode, CP_CYRILLIC), 1u);
        ExpectOutput(Separate(CP_UNICODE, unicode, CP_CYRILLIC).buffer, Text("\xC0"), "after unload");
    }
}

TEST_F(Remembered, WhatIsWorkedOutFollowsTheBytesReadAgain)
{
    // The same layout with other bytes: 'A' and U+0410 and U+3042 map
    // elsewhere, so that a fact, an index or a cache kept from the first
    // read would show.
    TableFile first = StandardFile();
    TableFile second = StandardFile();
    // Sets byte which (0 low, 1 high) of key's value in the pair list from
    // byte at on.
    auto setPair = [](builder::ConvTable &conv, size_t at, uint16_t key, int which, uint8_t byte) {
        for (size_t p = at; p + 4 <= conv.bytes.size(); p += 4)
            if (ReadU16(conv.bytes.data() + p) == key)
                conv.bytes[p + 2 + static_cast<size_t>(which)] = byte;
    };
    for (builder::ConvTable &conv : second.conv) {
        if (conv.fromCp == CP_UNICODE && conv.toCp == CP_CYRILLIC) {
            conv.bytes['A'] = 'Z';  // ASCII no longer maps to itself
            setPair(conv, 256, 0x0410, 0, 0xC1);
        }
        if (conv.fromCp == CP_UNICODE && conv.toCp == CP_SJIS)
            setPair(conv, 512, 0x3042, 1, 0xA1);  // 0x82A0 becomes 0x82A1 (lead byte first)
    }
    ASSERT_EQ(tablefile::Write(first).size(), tablefile::Write(second).size());
    const Bytes cyrillic = Utf16({'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 0x0410});
    const Bytes japanese = Utf16({0x3042, 0x3042, 'A'});
    for (bool evict : {false, true}) {
        ASSERT_NE(OpenWith(first, evict ? 2 : 0), nullptr);
        ExpectOutput(Separate(CP_UNICODE, cyrillic, CP_CYRILLIC).buffer, Text("AAAAAAAAA\xC0"), "first read");
        ExpectOutput(Separate(CP_UNICODE, japanese, CP_SJIS).buffer, Text("\x82\xA0\x82\xA0" "A"), "first read");
        builder::Install("t", second);
        // Resident tables stay as read.
        ExpectOutput(Separate(CP_UNICODE, japanese, CP_SJIS).buffer, Text("\x82\xA0\x82\xA0" "A"), "resident");
        if (evict) {
            ASSERT_EQ(Separate(CP_LATIN, Text("a"), CP_UNICODE).status, INTL_OK);
            ASSERT_EQ(Separate(CP_CYRILLIC, Text("a"), CP_UNICODE).status, INTL_OK);
        } else {
            tuIntlUnloadTables(handle_);
        }
        // A read that fails leaves nothing half-known behind.
        fakes::FailAllocation(1);
        EXPECT_EQ(Separate(CP_UNICODE, cyrillic, CP_CYRILLIC).status, INTL_ERR_NO_MEMORY);
        ExpectOutput(Separate(CP_UNICODE, cyrillic, CP_CYRILLIC).buffer, Text("ZZZZZZZZZ\xC1"), "read again");
        ExpectOutput(Separate(CP_UNICODE, japanese, CP_SJIS).buffer, Text("\x82\xA1\x82\xA1" "A"), "read again");
    }
}

TEST_F(Remembered, RunsOfAsciiOfEveryLengthAnswerAsOneCharacterAtATime)
{
    ASSERT_NE(OpenWith(StandardFile()), nullptr);
    const struct {
        CodePageId fromCp, toCp;
        std::vector<uint16_t> other;  // characters that are not ASCII, as source units or bytes
    } paths[] = {
        {CP_LATIN, CP_UNICODE, {0xE4, 0x80}},         {CP_UNICODE, CP_LATIN, {0x20AC, 0xE4, 0x0101}},
        {CP_UNICODE, CP_CYRILLIC, {0x0410, 0x00E4}},  {CP_CYRILLIC, CP_LATIN, {0xC0, 0x88}},
        {CP_SJIS, CP_UNICODE, {0x82A0, 0xB1}},         {CP_UNICODE, CP_SJIS, {0x3042, 0xFF61, 0x0410}},
    };
    for (const auto &path : paths) {
        for (size_t length = 0; length <= 40; ++length) {
            for (size_t odd = 0; odd <= length; odd += 7) {
                std::vector<uint16_t> chars;
                for (size_t i = 0; i < length; ++i)
                    chars.push_back(i == odd ? path.other[length % path.other.size()]
                                             : static_cast<uint16_t>('a' + (i * 5 + length) % 26));
                Bytes src, expected;
                for (uint16_t c : chars) {
                    Bytes one = path.fromCp == CP_UNICODE ? Utf16({c})
                                : c > 0xFF ? Bytes{static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)}
                                           : Bytes{static_cast<uint8_t>(c)};
                    Outcome alone = Separate(path.fromCp, one, path.toCp);
                    ASSERT_EQ(alone.status, INTL_OK);
                    size_t n = path.toCp == CP_UNICODE ? 2 : path.toCp == CP_SJIS ? (alone.buffer[1] == CANARY ? 1 : 2) : 1;
                    src.insert(src.end(), one.begin(), one.end());
                    expected.insert(expected.end(), alone.buffer.begin(), alone.buffer.begin() + static_cast<long>(n));
                }
                ExpectTranslation(path.fromCp, src, path.toCp, expected,
                                  std::to_string(path.fromCp) + " to " + std::to_string(path.toCp) + ", length " +
                                      std::to_string(length));
            }
        }
    }
}

TEST_F(Remembered, AsciiIsCopiedBetweenPagesOnlyWhereBothTablesMapItToItself)
{
    // 1252 reads 'A' as U+0391, which 1251 writes as 'Q'; 1251 reads ASCII
    // as itself, and 1252 writes U+0041 as 'a'.
    std::array<uint16_t, 256> latinIn = builder::Identity16();
    latinIn['A'] = 0x0391;
    std::array<uint8_t, 256> latinOut = builder::Identity8();
    latinOut['A'] = 'a';
    TableFile file;
    file.conv = {builder::ToUnicode(CP_LATIN, latinIn), builder::FromUnicode(CP_LATIN, latinOut),
                 builder::ToUnicode(CP_CYRILLIC), builder::FromUnicode(CP_CYRILLIC, builder::Identity8(), {{0x0391, 'Q'}})};
    ASSERT_NE(OpenWith(file), nullptr);
    for (size_t length : {size_t{200}, size_t{3000}}) {
        const std::string text = std::string(length, 'A') + "bc";
        ExpectTranslation(CP_LATIN, Text(text), CP_CYRILLIC, Text(std::string(length, 'Q') + "bc"),
                          "1252 to 1251, " + std::to_string(length));
        ExpectTranslation(CP_CYRILLIC, Text(text), CP_LATIN, Text(std::string(length, 'a') + "bc"),
                          "1251 to 1252, " + std::to_string(length));
    }
}

TEST_F(Remembered, AByteMapFollowsItsSourceReadAgainForEveryTarget)
{
    // 1252 reads 0xA9 as U+00A9 and then, read again, as U+00A0; 1251 and
    // 1253 write both as themselves.  Two targets keep a map of 1252; on a
    // list of four, 1252 alone is read again while both stay resident.
    TableFile first = StandardFile();
    first.conv.push_back(builder::ToUnicode(CP_GREEK));
    first.conv.push_back(builder::FromUnicode(CP_GREEK, builder::Identity8()));
    TableFile second = first;
    for (builder::ConvTable &conv : second.conv)
        if (conv.fromCp == CP_LATIN && conv.toCp == CP_UNICODE)
            conv.bytes[2 * 0xA9] = 0xA0;
    ASSERT_EQ(tablefile::Write(first).size(), tablefile::Write(second).size());
    ASSERT_NE(OpenWith(first, 4), nullptr);
    const Bytes text = Text(std::string(20, '\xA9') + "xyz");
    const Bytes unicode = Utf16({'a'});
    auto expect = [&](CodePageId toCp, char mark, const std::string &label) {
        ExpectTranslation(CP_LATIN, text, toCp, Text(std::string(20, mark) + "xyz"), label);
    };
    for (CodePageId toCp : {CP_CYRILLIC, CP_GREEK})
        expect(toCp, '\xA9', "first read, " + std::to_string(toCp));
    builder::Install("t", second);
    // [1200-1253, 1200-1251, 1252] and two more pages: 1252 goes.
    for (CodePageId toCp : {CP_CYRILLIC, CP_GREEK})
        ASSERT_EQ(Separate(CP_UNICODE, unicode, toCp).status, INTL_OK);
    ASSERT_EQ(Separate(CP_CYRILLIC, Text("a"), CP_UNICODE).status, INTL_OK);
    ASSERT_EQ(Separate(CP_SJIS_ALT, Text("a"), CP_UNICODE).status, INTL_OK);
    for (CodePageId toCp : {CP_CYRILLIC, CP_GREEK})
        ASSERT_EQ(Separate(CP_UNICODE, unicode, toCp).status, INTL_OK);
    // 1252 read again, over 1251's place; the target used first works its
    // map out again, and the other must not keep the one it had.
    EXPECT_EQ(ReadsOf(CP_LATIN, text, CP_GREEK), 1u);
    for (CodePageId toCp : {CP_GREEK, CP_CYRILLIC})
        expect(toCp, '\xA0', "read again, " + std::to_string(toCp));
}

} // namespace
} // namespace translate_test
