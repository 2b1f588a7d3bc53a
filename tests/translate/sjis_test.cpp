// Translation with Shift-JIS on one side: decoding and encoding by pair,
// the grid's arithmetic, the tables read in part and then whole, the shift
// of the unread source in place, and the failures part-way.
#include <random>

#include "translate_fixture.h"

#include "store/store.h"
#include "translate/lookup.h"
#include "translate/sjis.h"

namespace translate_test {
namespace {

class Sjis : public TranslateTest {
protected:
    void SetUp() override
    {
        TranslateTest::SetUp();
        ASSERT_NE(OpenWith(StandardFile()), nullptr);
    }

    const ConvDirEntry &Entry(CodePageId fromCp, CodePageId toCp) const
    {
        for (uint16_t i = 0; i < handle_->convCount; ++i)
            if (handle_->convDir[i].fromCp == fromCp && handle_->convDir[i].toCp == toCp)
                return handle_->convDir[i];
        static ConvDirEntry none{};
        return none;
    }
};

Bytes Sjis2(uint16_t code)
{
    return Bytes{static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
}

TEST(SjisCodes, GridIndexLeadBytesAndCodePages)
{
    const struct {
        uint16_t code;
        uint16_t cell;
    } cells[] = {
        {0x8140, 0},    {0x817E, 62},   {0x817F, 63},   {0x8180, 64},   {0x81FC, 188},
        {0x8240, 189},  {0x9FFC, 5858}, {0xE040, 5859}, {0xEEFC, 8693}, {0xFA40, 8694},
        {0xFCFC, 9260}, {0xF040, 6804}, {0xE540, 6804}, {0xEF40, 6615}, {0xE440, 6615},
        {0xF9FC, 8693},
        // Trails outside 0x40-0xFC land on the neighbouring row; 0x81 with a
        // low trail wraps to row 255.
        {0x823F, 255},  {0x81FD, 189},  {0x813F, 255 * 189 + 255}, {0xFCFD, 9261},
    };
    for (const auto &c : cells)
        EXPECT_EQ(SjisGridIndex(c.code), c.cell) << std::hex << c.code;
    for (uint32_t code = 0x8100; code <= 0xFCFF; ++code) {
        if (IsSjisLeadByte(static_cast<uint8_t>(code >> 8)) && (code & 0xFF) >= 0x40 && (code & 0xFF) <= 0xFC) {
            ASSERT_EQ(SjisGridIndex(static_cast<uint16_t>(code)), GridCell(static_cast<uint16_t>(code)))
                << std::hex << code;
        }
    }

    for (int b = 0; b < 256; ++b) {
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(IsSjisLeadByte(static_cast<uint8_t>(b)), lead) << b;
    }
    EXPECT_TRUE(IsSjisCodePage(CP_SJIS));
    EXPECT_TRUE(IsSjisCodePage(CP_SJIS_ALT));
    for (CodePageId cp : {CP_NONE, CP_UNICODE, CP_LATIN, static_cast<CodePageId>(933)})
        EXPECT_FALSE(IsSjisCodePage(cp)) << cp;
}

struct Case {
    const char *label;
    CodePageId fromCp;
    Bytes src;
    CodePageId toCp;
    Bytes expected;
};

TEST_F(Sjis, TranslatesEveryPairInPlaceAndIntoASeparateBuffer)
{
    const Case cases[] = {
        {"932 to 1200: single bytes", CP_SJIS, Text("A\x80\xA0\xA1\xDF\xFD\xFF"), CP_UNICODE,
         Utf16({'A', 0x80, 0xA0, 0xFF61, 0xFF9F, 0xFD, 0xFF})},
        {"932 to 1200: every lead range through the grid", CP_SJIS,
         Concat({Sjis2(0x8140), Sjis2(0x9FFC), Sjis2(0xE040), Sjis2(0xEEFC), Sjis2(0xF040), Sjis2(0xFA40),
                 Sjis2(0xFCFC)}),
         CP_UNICODE, Utf16({Cell(0), Cell(5858), Cell(5859), Cell(8693), Cell(6804), Cell(8694), Cell(9260)})},
        {"932 to 1200: any trail byte, even a lead byte or ASCII", CP_SJIS,
         Concat({Sjis2(0x8181), Text("a"), Sjis2(0x8241), Text("b")}), CP_UNICODE,
         Utf16({Cell(GridCell(0x8181)), 'a', Cell(GridCell(0x8241)), 'b'})},
        {"932 to 1200: past the grid's end, a lone lead byte", CP_SJIS,
         Concat({Sjis2(0x813F), Sjis2(0xFCFD), Text("\x82")}), CP_UNICODE, Utf16({'?', '?', '?'})},
        {"1200 to 932: one and two bytes, lead byte first", CP_UNICODE,
         Utf16({'A', 0xFF61, Cell(GridCell(0x82A0)), 0x3042, 0x00A7, Cell(GridCell(0xFCFC)), 0x0410}), CP_SJIS,
         Concat({Text("A\xA1"), Sjis2(0x82A0), Sjis2(0x82A0), Sjis2(0x8198), Sjis2(0xFCFC), Sjis2(0x8440)})},
        {"1200 to 932: unmapped, with and without a fallback pair", CP_UNICODE,
         Utf16({0x00E4, 0x9999, 0x00E5, '?'}), CP_SJIS, Text("a???")},
        {"1200 to 932: odd length", CP_UNICODE, Bytes{'A', 0, 0x61, 0xFF, 'B'}, CP_SJIS, Text("A\xA1")},
        {"932 to 1251 reads through 17316", CP_SJIS,
         Concat({Sjis2(0x8440), Text("A"), Sjis2(0x82A0), Sjis2(0x889F), Sjis2(0x8441), Text("\x84")}),
         CP_CYRILLIC, Text("\xC0" "A????")},
        {"932 to 1252: single bytes through the 17316 direct part", CP_SJIS, Text("\x80z"), CP_LATIN,
         Text("?z")},
        {"932 to 17316 through the grid", CP_SJIS, Concat({Sjis2(0x82A0), Text("A\xA1"), Sjis2(0x8140)}),
         CP_SJIS_ALT, Text("\xB1" "A\xA1?")},
        {"17316 to 932 through the pair list", CP_SJIS_ALT,
         Concat({Sjis2(0x82A0), Sjis2(0x8441), Text("\x80" "A"), Sjis2(0x889F), Sjis2(0xE040)}), CP_SJIS,
         Concat({Sjis2(0x82A0), Text("\xA1"), Sjis2(0x82A0), Text("A?"), Sjis2(0xE040)})},
        {"1251 to 932", CP_CYRILLIC, Text("\xC0" "A\xE4\xC0"), CP_SJIS,
         Concat({Sjis2(0x8440), Text("A?"), Sjis2(0x8440)})},
        {"1252 to 932 with a fallback", CP_LATIN, Text("\xE4\x81x"), CP_SJIS, Text("aax")},
        {"932 to 1200 in place: each single byte shifts the rest", CP_SJIS, Text("abc"), CP_UNICODE,
         Utf16({'a', 'b', 'c'})},
        {"932 to 1200 in place: a double byte, then a single one", CP_SJIS, Concat({Sjis2(0x82A0), Text("a")}),
         CP_UNICODE, Utf16({Cell(GridCell(0x82A0)), 'a'})},
        {"empty source", CP_SJIS, Bytes{}, CP_UNICODE, Bytes{}},
    };
    for (const Case &c : cases)
        ExpectTranslation(c.fromCp, c.src, c.toCp, c.expected, c.label);
}

TEST_F(Sjis, InPlaceEqualsASeparateBufferOnMixedText)
{
    // Characters of every width in each direction: single bytes written as
    // one or two bytes, double bytes written as one or two, lone lead bytes.
    std::mt19937 random(7);
    const struct {
        CodePageId fromCp, toCp;
        std::vector<Bytes> pieces;
    } pairs[] = {
        {CP_SJIS, CP_UNICODE, {Text("a"), Text("\xA1"), Sjis2(0x82A0), Sjis2(0x8140), Sjis2(0xFCFD)}},
        {CP_SJIS_ALT, CP_SJIS, {Text("a"), Text("\x80"), Sjis2(0x82A0), Sjis2(0x8441), Sjis2(0x889F)}},
        {CP_CYRILLIC, CP_SJIS, {Text("a"), Text("\xC0"), Text("\xE4"), Text("\xFF")}},
        {CP_LATIN, CP_SJIS, {Text("a"), Text("\xA7"), Text("\x81")}},
        {CP_SJIS, CP_CYRILLIC, {Text("a"), Sjis2(0x8440), Sjis2(0x889F)}},
        {CP_UNICODE, CP_SJIS, {Utf16({'a'}), Utf16({0x3042}), Utf16({0xFF61}), Utf16({0x9999})}},
    };
    for (const auto &pair : pairs)
        for (int round = 0; round < 200; ++round) {
            Bytes src;
            size_t count = random() % 24;
            for (size_t i = 0; i < count; ++i) {
                const Bytes &piece = pair.pieces[random() % pair.pieces.size()];
                src.insert(src.end(), piece.begin(), piece.end());
            }
            if (random() % 4 == 0 && pair.fromCp == CP_SJIS)
                src.push_back(0x82);  // a lone lead byte at the end
            Outcome separate = Separate(pair.fromCp, src, pair.toCp);
            Outcome inPlace = InPlace(pair.fromCp, src, pair.toCp);
            ASSERT_EQ(separate.status, INTL_OK);
            ASSERT_EQ(inPlace.status, INTL_OK);
            size_t length = 0;
            while (length < separate.buffer.size() &&
                   !std::all_of(separate.buffer.begin() + static_cast<long>(length), separate.buffer.end(),
                                [](uint8_t b) { return b == CANARY; }))
                ++length;
            ASSERT_LE(length, 2 * src.size());
            EXPECT_EQ(Bytes(inPlace.buffer.begin(), inPlace.buffer.begin() + static_cast<long>(length)),
                      Bytes(separate.buffer.begin(), separate.buffer.begin() + static_cast<long>(length)))
                << pair.fromCp << " to " << pair.toCp << ", round " << round;
        }
}

TEST_F(Sjis, LongTextsAnswerAsTheSameTextInShortCalls)
{
    // Long texts go through caches and blocks of the pair list; the answer
    // must be that of short calls, the fallback step included.
    const std::vector<uint16_t> alphabet = {'a', 0x3042, 0xFF61, 0x00E4, 0x9999, Cell(GridCell(0xE040)),
                                            0x00A7, 0x0410, Cell(GridCell(0xFCFC)), '?', 0x00E5};
    std::vector<uint16_t> units;
    Bytes sjis;
    for (int i = 0; i < 5000; ++i) {
        bool plain = (i / 50) % 3 == 0 && i % 41 != 0;  // stretches of ASCII
        units.push_back(plain ? static_cast<uint16_t>('a' + i % 26) : alphabet[(i * 7 + i / 17) % alphabet.size()]);
        Bytes piece = i % 3 ? Text("x") : Sjis2(EncodableCodes()[(i / 3) % EncodableCodes().size()]);
        sjis.insert(sjis.end(), piece.begin(), piece.end());
    }
    Bytes expected;
    for (size_t at = 0; at < units.size(); at += 9) {
        std::vector<uint16_t> piece(units.begin() + static_cast<long>(at),
                                    units.begin() + static_cast<long>(std::min(units.size(), at + 9)));
        Outcome run = Separate(CP_UNICODE, Utf16(piece), CP_SJIS);
        ASSERT_EQ(run.status, INTL_OK);
        auto end = std::find(run.buffer.begin(), run.buffer.end(), CANARY);
        expected.insert(expected.end(), run.buffer.begin(), end);
    }
    ExpectTranslation(CP_UNICODE, Utf16(units), CP_SJIS, expected, "1200 to 932");
    // And back: the long 932 text against its characters one call each.
    Bytes back;
    for (size_t at = 0; at < sjis.size();) {
        size_t length = IsSjisLeadByte(sjis[at]) ? 2 : 1;
        Outcome run = Separate(CP_SJIS, Bytes(sjis.begin() + static_cast<long>(at),
                                              sjis.begin() + static_cast<long>(at + length)), CP_UNICODE);
        back.insert(back.end(), run.buffer.begin(), run.buffer.begin() + 2);
        at += length;
    }
    ExpectTranslation(CP_SJIS, sjis, CP_UNICODE, back, "932 to 1200");
}

TEST_F(Sjis, ShortCallsAnswerThroughTheIndexOfASoundPairListOnly)
{
    // Read whole, the 1200 to 932 table carries an index of its pairs when
    // they are sorted with single keys; every key answers as the search does.
    ASSERT_EQ(Separate(CP_UNICODE, Utf16({0x3042}), CP_SJIS).status, INTL_OK);
    const ConvDirEntry &entry = Entry(CP_UNICODE, CP_SJIS);
    ASSERT_EQ(entry.full, 1);
    EXPECT_EQ(entry.indexed, 1);
    for (uint32_t u = 256; u < 65536; ++u) {
        uint16_t v = LookupPair(entry.table + 512, entry.size - 512, static_cast<uint16_t>(u));
        Outcome run = Separate(CP_UNICODE, Utf16({static_cast<uint16_t>(u)}), CP_SJIS);
        ASSERT_EQ(run.status, INTL_OK) << u;
        if (v == QUESTION_MARK)
            continue;  // the fallback's to answer
        Bytes expected{static_cast<uint8_t>(v)};
        if ((v >> 8) != 0)
            expected.push_back(static_cast<uint8_t>(v >> 8));
        ExpectOutput(run.buffer, expected, std::to_string(u));
    }

    // Out of order or with a repeated key, the list is searched as before:
    // a pair of the key or the question mark.
    const std::vector<Pair> broken[] = {
        {{0x3042, tablefile::SjisOutput(0x82A0)}, {0x0410, tablefile::SjisOutput(0x8440)}},
        {{0x0410, tablefile::SjisOutput(0x8440)}, {0x0410, tablefile::SjisOutput(0x82A0)},
         {0x3042, tablefile::SjisOutput(0x82A0)}},
    };
    for (const auto &pairs : broken) {
        TableFile file;
        file.conv = {{CP_UNICODE, CP_SJIS, tablefile::FromUnicodeSjisTable(builder::Identity16(), pairs)}};
        ASSERT_NE(OpenWith(file), nullptr);
        ASSERT_EQ(Separate(CP_UNICODE, Utf16({0x3042}), CP_SJIS).status, INTL_OK);
        const ConvDirEntry &whole = Entry(CP_UNICODE, CP_SJIS);
        ASSERT_EQ(whole.full, 1);
        EXPECT_EQ(whole.indexed, 0) << pairs.size();
        for (const Pair &pair : pairs) {
            Bytes out = Separate(CP_UNICODE, Utf16({pair.key}), CP_SJIS).buffer;
            uint16_t got = static_cast<uint16_t>(out[0] | out[1] << 8);
            // A search may miss the key.
            EXPECT_TRUE(out[0] == QUESTION_MARK || builder::HoldsPair(pairs, pair.key, got))
                << std::hex << pair.key << " " << got;
        }
    }
}

TEST_F(Sjis, ReadsTablesWithShiftJisInPartUntilACharacterNeedsMore)
{
    uint32_t grid = SizeOf(CP_SJIS, CP_UNICODE);
    ASSERT_EQ(grid, 19034u);
    // Single-byte characters are served by the first 512 bytes.
    ExpectTranslation(CP_SJIS, Text("abc\xA1"), CP_UNICODE, Utf16({'a', 'b', 'c', 0xFF61}), "single bytes");
    EXPECT_EQ(Reads(), std::vector<uint32_t>{512});
    EXPECT_EQ(Entry(CP_SJIS, CP_UNICODE).full, 0);
    // The first double byte reads the table whole, once.
    ExpectTranslation(CP_SJIS, Text("a\x81\x40"), CP_UNICODE, Utf16({'a', Cell(0)}), "a double byte");
    EXPECT_EQ(Reads(), (std::vector<uint32_t>{512, grid}));
    EXPECT_EQ(Entry(CP_SJIS, CP_UNICODE).full, 1);
    ExpectTranslation(CP_SJIS, Text("\x81\x40"), CP_UNICODE, Utf16({Cell(0)}), "again");
    EXPECT_EQ(Reads(), (std::vector<uint32_t>{512, grid}));
    // A lone lead byte needs nothing past the direct part.
    tuIntlUnloadTables(handle_);
    fakes::ResetCounters();
    ExpectTranslation(CP_SJIS, Text("a\x81"), CP_UNICODE, Utf16({'a', '?'}), "lone lead byte");
    EXPECT_EQ(Reads(), std::vector<uint32_t>{512});

    // 1200 to 932: values below 256 from the direct part, others from the
    // whole table.
    uint32_t pairs = SizeOf(CP_UNICODE, CP_SJIS);
    fakes::ResetCounters();
    ExpectTranslation(CP_UNICODE, Utf16({'a', 0xA7}), CP_SJIS, Concat({Text("a"), Sjis2(0x8198)}), "below 256");
    EXPECT_EQ(Reads(), std::vector<uint32_t>{512});
    ExpectTranslation(CP_UNICODE, Utf16({0x3042}), CP_SJIS, Sjis2(0x82A0), "a pair");
    EXPECT_EQ(Reads(), (std::vector<uint32_t>{512, pairs}));

    // A single-byte code page to 932 reads the 1200 to 932 table whole at
    // the first value above 255.
    tuIntlUnloadTables(handle_);
    fakes::ResetCounters();
    uint32_t cyrillic = SizeOf(CP_CYRILLIC, CP_UNICODE);
    ExpectTranslation(CP_CYRILLIC, Text("ab"), CP_SJIS, Text("ab"), "ASCII");
    EXPECT_EQ(Reads(), (std::vector<uint32_t>{cyrillic, 512}));
    ExpectTranslation(CP_CYRILLIC, Text("a\xC0"), CP_SJIS, Concat({Text("a"), Sjis2(0x8440)}), "Cyrillic");
    EXPECT_EQ(Reads(), (std::vector<uint32_t>{cyrillic, 512, pairs}));

    // 17316 is read whole at once, and whole again, once, at its first
    // double byte.
    tuIntlUnloadTables(handle_);
    fakes::ResetCounters();
    uint32_t alt = SizeOf(CP_SJIS_ALT, CP_UNICODE);
    uint32_t toCyrillic = SizeOf(CP_UNICODE, CP_CYRILLIC);
    ExpectTranslation(CP_SJIS, Text("a"), CP_CYRILLIC, Text("a"), "single byte");
    EXPECT_EQ(Reads(), (std::vector<uint32_t>{alt, toCyrillic}));
    EXPECT_EQ(Entry(CP_SJIS_ALT, CP_UNICODE).full, 0);
    ExpectTranslation(CP_SJIS, Sjis2(0x8440), CP_CYRILLIC, Text("\xC0"), "double byte");
    ExpectTranslation(CP_SJIS, Sjis2(0x8440), CP_CYRILLIC, Text("\xC0"), "again");
    EXPECT_EQ(Reads(), (std::vector<uint32_t>{alt, toCyrillic, alt}));
    EXPECT_EQ(Entry(CP_SJIS_ALT, CP_UNICODE).full, 1);
    EXPECT_EQ(Entry(CP_SJIS, CP_UNICODE).table, nullptr) << "932 to 1200 is not needed";

    // An empty source still reads the tables of its pair.
    tuIntlUnloadTables(handle_);
    fakes::ResetCounters();
    ASSERT_EQ(Separate(CP_SJIS_ALT, {}, CP_SJIS).status, INTL_OK);
    EXPECT_EQ(Reads(), (std::vector<uint32_t>{alt, 512}));
}

TEST_F(Sjis, ReloadsKeepTheOtherTableWithTheSmallestCache)
{
    ASSERT_NE(OpenWith(StandardFile(), 2), nullptr);
    // Both tables of 17316 to 932 need their full reads in one call.
    ExpectTranslation(CP_SJIS_ALT, Concat({Sjis2(0x82A0), Text("a"), Sjis2(0x8441)}), CP_SJIS,
                      Concat({Sjis2(0x82A0), Text("a\xA1")}), "17316 to 932");
    uint32_t alt = SizeOf(CP_SJIS_ALT, CP_UNICODE);
    uint32_t pairs = SizeOf(CP_UNICODE, CP_SJIS);
    EXPECT_EQ(Reads(), (std::vector<uint32_t>{alt, 512, alt, pairs}));
    EXPECT_EQ(handle_->cacheCount, 2);
}

TEST_F(Sjis, AMissingTableFailsBeforeTheTextIsLookedAt)
{
    const struct {
        CodePageId fromCp, toCp;
        TableFile file;
    } cases[] = {
        // 932 to a single-byte code page needs 17316 to 1200, not 932's table.
        {CP_SJIS, CP_CYRILLIC, [] {
             TableFile file = StandardFile();
             file.conv.erase(file.conv.begin() + 6);  // 17316 to 1200
             return file;
         }()},
        {CP_SJIS, CP_ABSENT, StandardFile()},
        {CP_ABSENT, CP_SJIS, StandardFile()},
        {CP_SJIS, CP_UNICODE, [] {
             TableFile file = StandardFile();
             file.conv.erase(file.conv.begin() + 4);  // 932 to 1200
             return file;
         }()},
        {CP_CYRILLIC, CP_SJIS, [] {
             TableFile file = StandardFile();
             file.conv.erase(file.conv.begin() + 5);  // 1200 to 932
             return file;
         }()},
    };
    for (const auto &c : cases) {
        ASSERT_NE(OpenWith(c.file), nullptr);
        for (size_t length : {0u, 3u}) {
            Outcome run = Separate(c.fromCp, Text(std::string(length, 'a')), c.toCp);
            EXPECT_EQ(run.status, INTL_ERR_NO_CONV_TABLE) << c.fromCp << " to " << c.toCp;
            ExpectOutput(run.buffer, {}, "missing table");
        }
    }
}

TEST_F(Sjis, AFailedReadPartWayKeepsTheEarlierOutput)
{
    // The full reload of 932 to 1200 fails at the double byte.
    for (bool inPlace : {false, true}) {
        tuIntlUnloadTables(handle_);
        fakes::FailFileCall(FileOp::Read, 2, fakes::FAKE_FILE_ERROR);
        Bytes src = Concat({Text("ab"), Sjis2(0x82A0), Text("c")});
        Outcome run = inPlace ? InPlace(CP_SJIS, src, CP_UNICODE) : Separate(CP_SJIS, src, CP_UNICODE);
        EXPECT_EQ(run.status, fakes::FAKE_FILE_ERROR);
        Bytes earlier = Utf16({'a', 'b'});
        if (inPlace)
            EXPECT_EQ(Bytes(run.buffer.begin(), run.buffer.begin() + 4), earlier);
        else
            ExpectOutput(run.buffer, earlier, "reload failed");
        EXPECT_EQ(Entry(CP_SJIS, CP_UNICODE).table, nullptr);
    }
    // The next call reads the table again, in part and then whole.
    fakes::ResetCounters();
    ExpectTranslation(CP_SJIS, Sjis2(0x8140), CP_UNICODE, Utf16({Cell(0)}), "after the failure");
    EXPECT_EQ(Reads(), (std::vector<uint32_t>{512, SizeOf(CP_SJIS, CP_UNICODE)}));

    // The fallback table fails after two bytes of output in 1200 to 932
    // (after 512 bytes and then all of the table).
    for (bool allocation : {false, true}) {
        tuIntlUnloadTables(handle_);
        if (allocation)
            fakes::FailAllocation(3);
        else
            fakes::FailFileCall(FileOp::Read, 3, fakes::FAKE_FILE_ERROR);
        Outcome run = Separate(CP_UNICODE, Utf16({'x', 0xFF61, 0x00E4, 'y'}), CP_SJIS);
        EXPECT_EQ(run.status, allocation ? INTL_ERR_NO_MEMORY : fakes::FAKE_FILE_ERROR);
        ExpectOutput(run.buffer, Text("x\xA1?"), "fallback failed");
    }
    // And in place, after a shift of the source: 1251 to 932 reads the
    // source table, 512 bytes and then all of 1200 to 932, then fails on the
    // fallback table.
    tuIntlUnloadTables(handle_);
    fakes::FailFileCall(FileOp::Read, 4, fakes::FAKE_FILE_ERROR);
    Outcome run = InPlace(CP_CYRILLIC, Text("\xC0\xC1z"), CP_SJIS);
    EXPECT_EQ(run.status, fakes::FAKE_FILE_ERROR);
    EXPECT_EQ(Bytes(run.buffer.begin(), run.buffer.begin() + 3), Concat({Sjis2(0x8440), Text("?")}));
}

} // namespace
} // namespace translate_test
