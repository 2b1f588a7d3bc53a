// Translation with Shift-JIS on one side: decoding and encoding by pair,
// the grid's arithmetic, the tables read in part and then whole, the shift
// of the unread source in place, and the failures part-way.
#include <fstream>
#include <iterator>
#include <random>

#include "translate_fixture.h"

#include "store/store.h"
#include "translate/lookup.h"
#include "translate/pair_index.h"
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

    // A handle on the file's bytes as they are, written by no builder.
    IntlHandle *OpenBytes(const Bytes &bytes)
    {
        if (handle_)
            tuIntlTerminate(handle_);
        fakes::Reset();
        builder::InstallBytes("t", bytes);
        handle_ = builder::Open("t");
        fakes::ResetCounters();
        return handle_;
    }

    // The 1200 to 932 table read whole, as the first value from 256 up
    // reads it; expects its index to be there or not.
    const ConvDirEntry &WholeUnicodeToSjis(bool indexed, const std::string &label)
    {
        EXPECT_EQ(Separate(CP_UNICODE, Utf16({0x3042}), CP_SJIS).status, INTL_OK) << label;
        const ConvDirEntry &entry = Entry(CP_UNICODE, CP_SJIS);
        EXPECT_EQ(entry.full, 1) << label;
        EXPECT_EQ(entry.indexed, indexed ? 1 : 0) << label;
        return entry;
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
         Concat({Sjis2(0x8140), Sjis2(0x9FFC), Sjis2(0xE040), Sjis2(0xEEFC), Sjis2(0xFA40), Sjis2(0xFCFC)}),
         CP_UNICODE, Utf16({Cell(0), Cell(5858), Cell(5859), Cell(8693), Cell(8694), Cell(9260)})},
        // Off the grid: the user-defined leads by their arithmetic, not the
        // rows they share; 0xEF and a second byte that cannot be a trail
        // give U+FFFD for the pair, whose second byte (LF here) is taken.
        {"932 to 1200: user-defined codes, lead 0xEF, impossible trails", CP_SJIS,
         Concat({Sjis2(0xF040), Sjis2(0xF07E), Sjis2(0xF080), Sjis2(0xF140), Sjis2(0xF9FC), Sjis2(0xEF40),
                 Sjis2(0x813F), Sjis2(0x827F), Sjis2(0x9FFD), Sjis2(0xFCFF), Sjis2(0xF53F), Bytes{0xE0, '\n'},
                 Text("a")}),
         CP_UNICODE,
         Utf16({0xE000, 0xE03E, 0xE03F, 0xE0BC, 0xE757, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
                'a'})},
        {"932 to 1200: any trail byte, even a lead byte or ASCII", CP_SJIS,
         Concat({Sjis2(0x8181), Text("a"), Sjis2(0x8241), Text("b")}), CP_UNICODE,
         Utf16({Cell(GridCell(0x8181)), 'a', Cell(GridCell(0x8241)), 'b'})},
        {"932 to 1200: a lone lead byte", CP_SJIS, Text("a\x82"), CP_UNICODE, Utf16({'a', '?'})},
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

    // The fallback table fails after the output of the characters before
    // in 1200 to 932 (after 512 bytes and then all of the table), also in a
    // block of four.
    for (bool allocation : {false, true}) {
        for (bool block : {false, true}) {
            tuIntlUnloadTables(handle_);
            if (allocation)
                fakes::FailAllocation(3);
            else
                fakes::FailFileCall(FileOp::Read, 3, fakes::FAKE_FILE_ERROR);
            Outcome run = block ? Separate(CP_UNICODE, Utf16({'x', 0xFF61, 0x3042, 0x00E4, 'y', 'z'}), CP_SJIS)
                                : Separate(CP_UNICODE, Utf16({'x', 0xFF61, 0x00E4, 'y'}), CP_SJIS);
            EXPECT_EQ(run.status, allocation ? INTL_ERR_NO_MEMORY : fakes::FAKE_FILE_ERROR);
            ExpectOutput(run.buffer, block ? Concat({Text("x\xA1"), Sjis2(0x82A0), Text("?")}) : Text("x\xA1?"),
                         "fallback failed");
        }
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

// What the encoder answers for u without an index: the direct part below
// 256, the search of the pair list above.
uint16_t SearchedSjis(const ConvDirEntry &entry, uint16_t u)
{
    return u < 256 ? ReadU16(entry.table + 2 * u) : LookupPair(entry.table + 512, entry.size - 512, u);
}

// A 1200 to 932 table with a pair in each of the given blocks of 256
// values (one at the block's start, one at its end and one between), and
// pairs below 256 that the direct part overrides.
builder::ConvTable SpreadUnicodeToSjis(uint32_t firstBlock, uint32_t blocks)
{
    std::array<uint16_t, 256> direct{};
    for (int u = 0; u < 256; ++u)
        direct[u] = u < 0x80 ? static_cast<uint16_t>(u) : 0x003F;
    direct[0xA7] = tablefile::SjisOutput(0x8198);
    std::vector<Pair> pairs = {{0x0041, tablefile::SjisOutput(0x8260)}, {0x00A7, 0x00B1}};
    for (uint32_t b = firstBlock; b < firstBlock + blocks; ++b) {
        const auto code = static_cast<uint16_t>(0x8140 + b);
        pairs.push_back({static_cast<uint16_t>(b << 8), tablefile::SjisOutput(code)});
        pairs.push_back({static_cast<uint16_t>(b << 8 | ((b * 37) % 254 + 1)), static_cast<uint16_t>(0xA1 + b % 63)});
        pairs.push_back({static_cast<uint16_t>(b << 8 | 0xFF), b % 5 ? tablefile::SjisOutput(code) : uint16_t{0x003F}});
    }
    return {CP_UNICODE, CP_SJIS, tablefile::FromUnicodeSjisTable(direct, tablefile::SortedPairs(pairs))};
}

TEST_F(Sjis, TheIndexOfAWholeTableAnswersAsTheSearchForEveryValue)
{
    struct Table {
        std::string label;
        Bytes file;
        bool indexed;
    };
    std::vector<Table> tables;
#ifdef TINTL_DEFAULT_TABLE
    {
        std::ifstream in(TINTL_DEFAULT_TABLE, std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << TINTL_DEFAULT_TABLE;
        tables.push_back({"the default table file", bytes, true});
    }
#endif
    auto with = [](builder::ConvTable table) {
        TableFile file = StandardFile();
        for (builder::ConvTable &conv : file.conv)
            if (conv.fromCp == CP_UNICODE && conv.toCp == CP_SJIS)
                conv = table;
        return tablefile::Write(file);
    };
    tables.push_back({"the test table", tablefile::Write(StandardFile()), true});
    // The blocks of 256 past the direct part that the index has room for,
    // the last of them the block of U+FFxx; one more has none.
    tables.push_back({"every block the index holds", with(SpreadUnicodeToSjis(256 - 126, 126)), true});
    tables.push_back({"a block too many", with(SpreadUnicodeToSjis(256 - 127, 127)), false});
    tables.push_back({"one pair", with({CP_UNICODE, CP_SJIS,
                                        tablefile::FromUnicodeSjisTable(builder::Identity16(), {{0x3042, 0x00B1}})}),
                      true});
    for (const Table &table : tables) {
        ASSERT_NE(OpenBytes(table.file), nullptr) << table.label;
        const ConvDirEntry &entry = WholeUnicodeToSjis(table.indexed, table.label);
        if (!table.indexed)
            continue;
        const uint8_t *index = entry.table + entry.size;
        for (uint32_t u = 0; u < 65536; ++u)
            ASSERT_EQ(IndexedSjis(index, static_cast<uint16_t>(u)), SearchedSjis(entry, static_cast<uint16_t>(u)))
                << table.label << ", U+" << std::hex << u;
    }
}

TEST_F(Sjis, EveryValueInOneTextAnswersAsTheSearch)
{
    // Every value in one text, in place and separate: blocks of four with a
    // question mark anywhere among them (the fallback table's answer, or
    // '?'), values below 256 from the direct part, and the last unit.
    const Bytes fallback = Fallback();
    const std::vector<std::pair<std::string, TableFile>> files = {
        {"the test table", StandardFile()},
        {"a table of many blocks", [] {
             TableFile file = StandardFile();
             file.conv[5] = SpreadUnicodeToSjis(0x30, 100);
             return file;
         }()},
    };
    for (const auto &[label, file] : files) {
        ASSERT_NE(OpenWith(file), nullptr);
        ASSERT_EQ(file.conv[5].toCp, CP_SJIS);
        const ConvDirEntry &entry = WholeUnicodeToSjis(true, label);
        std::vector<uint16_t> units;
        Bytes expected;
        // From U+FFFF down, so that the text ends on a one-byte character.
        for (uint32_t u = 65535; u + 1 > 0; --u) {
            const auto unit = static_cast<uint16_t>(u);
            const uint16_t v = SearchedSjis(entry, unit);
            units.push_back(unit);
            if (v == QUESTION_MARK && unit != QUESTION_MARK)
                expected.push_back(static_cast<uint8_t>(LookupPair(fallback.data(), static_cast<uint32_t>(fallback.size()), unit)));
            else
                expected.push_back(static_cast<uint8_t>(v));
            if ((v >> 8) != 0)
                expected.push_back(static_cast<uint8_t>(v >> 8));
        }
        ExpectTranslation(CP_UNICODE, Utf16(units), CP_SJIS, expected, label);
    }
}

TEST_F(Sjis, ShortTextsThroughTheIndexAnswerAsOneUnitAtATime)
{
    // Lengths around the blocks of four and eight: ASCII, one and two
    // output bytes, a question mark with and without a fallback, and '?'.
    ASSERT_EQ(Separate(CP_UNICODE, Utf16({0x3042}), CP_SJIS).status, INTL_OK);
    const std::vector<uint16_t> alphabet = {'a', 'b', 0x3042, 0xFF61, 0x00E4, 0x9999, '?', 0x00A7, 0x0410};
    std::mt19937 random(932);
    for (size_t length = 0; length <= 40; ++length) {
        for (int round = 0; round < 6; ++round) {
            std::vector<uint16_t> units;
            Bytes expected;
            for (size_t i = 0; i < length; ++i) {
                // Mostly ASCII in some rounds, so that blocks of eight occur.
                const uint16_t u = round % 2 && random() % 8 ? static_cast<uint16_t>('c' + i % 20)
                                                             : alphabet[random() % alphabet.size()];
                Outcome alone = Separate(CP_UNICODE, Utf16({u}), CP_SJIS);
                ASSERT_EQ(alone.status, INTL_OK);
                units.push_back(u);
                expected.insert(expected.end(), alone.buffer.begin(),
                                alone.buffer.begin() + (alone.buffer[1] == CANARY ? 1 : 2));
            }
            ExpectTranslation(CP_UNICODE, Utf16(units), CP_SJIS, expected,
                              "length " + std::to_string(length) + ", round " + std::to_string(round));
        }
    }
}

} // namespace
} // namespace translate_test
