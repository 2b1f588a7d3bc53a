// tuIntlTranslateStr between single-byte code pages and Unicode: the copy,
// one-table and two-table paths, the fallback step, and every failure.
#include "handle_view.h"
#include "translate_fixture.h"

#include "store/store.h"

namespace translate_test {
namespace {

// Checks tuIntlTranslateStr by its output, its status and the file reads it causes. Each test
// starts on a fresh handle that SetUp opens on the standard tables; tests needing odd tables call
// OpenWith again, which closes that handle first. Bytes go through Separate or InPlace, and
// ExpectOutput compares the result and the canary after it. Because loaded tables stay with the
// handle, tests that count reads or inject a fault at the nth one call tuIntlUnloadTables first,
// so that the tables have to be read again.
class Translate : public TranslateTest {
protected:
    void SetUp() override
    {
        TranslateTest::SetUp();
        ASSERT_NE(OpenWith(StandardFile()), nullptr);
    }

    // Looks into the handle itself, since a translation's output cannot tell whether the fallback
    // table was loaded for it or before it.
    bool FallbackResident() const { return handle_->fallbackTable != nullptr; }
};

// expected holds only the bytes the call must produce; the room beyond them is checked against the
// canary in the separate-buffer run alone.
struct Case {
    const char *label;
    CodePageId fromCp;
    Bytes src;
    CodePageId toCp;
    Bytes expected;
};

TEST_F(Translate, TranslatesEveryPathInPlaceAndIntoASeparateBuffer)
{
    // Two-table example, 1251 to 1252: 0xC0 reads as U+0410, which 1252 lacks, so it becomes "?"
    // and the fallback pair turns that into "A". 0xA8 reads as U+0401, which has no fallback pair,
    // so its "?" stays. 0x88 reads as U+20AC and is written as 0x80. In 1200 to 1252, the pair
    // value 0x128C for U+0152 comes out as 0x8C.
    const Case cases[] = {
        {"copy, same code page", CP_LATIN, Text("ab\x80"), CP_LATIN, Text("ab\x80")},
        {"copy, 1200 to 1200", CP_UNICODE, Utf16({0x20AC, 0x41}), CP_UNICODE, Utf16({0x20AC, 0x41})},
        {"copy, 0 to 932 never reaches Shift-JIS", CP_NONE, Text("\x82"), CP_SJIS, Text("\x82")},
        {"copy, 932 to 0", CP_SJIS, Text("\x82\xA0"), CP_NONE, Text("\x82\xA0")},
        {"copy, code pages without tables", CP_ABSENT, Text("xyz"), CP_NONE, Text("xyz")},
        {"1252 to 1200", CP_LATIN, Text("A\x80\x8C\xE4\x9F"), CP_UNICODE,
         Utf16({0x41, 0x20AC, 0x0152, 0xE4, 0x0178})},
        {"1251 to 1200", CP_CYRILLIC, Text("\xCF\xF0\xE8\xA8 \x88"), CP_UNICODE,
         Utf16({0x041F, 0x0440, 0x0438, 0x0401, 0x20, 0x20AC})},
        {"1200 to 1252: direct, pairs, high byte dropped", CP_UNICODE, Utf16({0x41, 0xFF, 0x20AC, 0x0152, 0x0178}),
         CP_LATIN, Text("A\xFF\x80\x8C\x9F")},
        {"1200 to 1252: a unit the table lacks, with and without a fallback pair", CP_UNICODE,
         Utf16({0x0101, 0x0100, 0x0081, 0x3F}), CP_LATIN, Text("a???")},
        {"1200 to 1251", CP_UNICODE, Utf16({0x041F, 0x0440, 0x0438, 0x0432, 0x0435, 0x0442, 0x0451, 0x044F}),
         CP_CYRILLIC, Text("\xCF\xF0\xE8\xE2\xE5\xF2\xB8\xFF")},
        {"1200 to 1251: first and last pair, below and above them", CP_UNICODE,
         Utf16({0x0401, 0x20AC, 0x0400, 0x20AD, 0xFFFF, 0x00E4}), CP_CYRILLIC, Text("\xA8\x88???a")},
        {"1200 of odd length: the half unit is dropped", CP_UNICODE, Bytes{'A', 0, 'B', 0, 'C'}, CP_LATIN, Text("AB")},
        {"1251 to 1252", CP_CYRILLIC, Text("\xC0\xA8\x88z"), CP_LATIN, Text("A?\x80z")},
        {"1252 to 1251", CP_LATIN, Text("\xE4\xA9\x80\x81?"), CP_CYRILLIC, Text("a\xA9\x88\x61?")},
        {"17316 to 1200 reads each byte alone", CP_SJIS_ALT, Text("\x82\xA0\x80\xB1"), CP_UNICODE,
         Utf16({0x82, 0xA0, 0x3042, 0xFF71})},
        {"1200 to 17316", CP_UNICODE, Utf16({0x41, 0xFF61, 0x3042, 0x4E00}), CP_SJIS_ALT, Text("A\xA1\xB1?")},
        {"17316 to 1252", CP_SJIS_ALT, Text("\x41\x82"), CP_LATIN, Text("A\x82")},
        {"empty source", CP_LATIN, Bytes{}, CP_UNICODE, Bytes{}},
    };
    for (const Case &c : cases)
        ExpectTranslation(c.fromCp, c.src, c.toCp, c.expected, c.label);
}

TEST_F(Translate, LongTextsAnswerAsTheSameTextInShortCalls)
{
    // Long calls take the text in blocks; the result must be that of many
    // short calls, fallback steps included.
    std::string latin, cyrillic;
    std::vector<uint16_t> units;
    for (int i = 0; i < 3000; ++i) {
        // Stretches of ASCII of every length between other characters.
        bool plain = (i / 40) % 2 == 0 && i % 37 != 0;
        // The multiplier 7 is odd, so the index steps through all eight characters, and i / 13
        // shifts the order now and then so that the pattern does not simply repeat every eight
        // characters.
        latin += plain ? static_cast<char>('A' + i % 26) : "ab\xE4\x81\x80\x8Cz\xFF"[(i * 7 + i / 13) % 8];
        cyrillic += "\xC0\xE8 \xA8\x88\xFF\xA9q"[(i * 5 + i / 11) % 8];
        units.push_back(plain ? static_cast<uint16_t>('a' + i % 26)
                              : std::vector<uint16_t>{'a', 0x0410, 0x044F, 0x20AC, 0x0101, 0x00E4, 0x0152, 0x3F}[(i * 3 + i / 7) % 8]);
    }
    const struct {
        CodePageId fromCp;
        Bytes src;
        CodePageId toCp;
        size_t unit;  // bytes of a source character
    } cases[] = {
        {CP_LATIN, Text(latin), CP_CYRILLIC, 1},     {CP_CYRILLIC, Text(cyrillic), CP_LATIN, 1},
        {CP_LATIN, Text(latin), CP_UNICODE, 1},      {CP_UNICODE, Utf16(units), CP_LATIN, 2},
        {CP_UNICODE, Utf16(units), CP_CYRILLIC, 2},
    };
    for (const auto &c : cases) {
        Bytes expected;
        // Pieces are ten characters long, which is 10 bytes of a single-byte page and 20 of 1200,
        // so a cut never falls inside a UTF-16 unit.
        for (size_t at = 0; at < c.src.size(); at += 10 * c.unit) {
            Bytes piece(c.src.begin() + static_cast<long>(at),
                        c.src.begin() + static_cast<long>(std::min(c.src.size(), at + 10 * c.unit)));
            Outcome run = Separate(c.fromCp, piece, c.toCp);
            ASSERT_EQ(run.status, INTL_OK);
            // Separate returns its whole buffer, so the output length is worked out here: two
            // bytes per source byte towards 1200, otherwise one byte per source character. A
            // 20-byte piece of 1200 gives 10 bytes.
            size_t length = c.toCp == CP_UNICODE ? 2 * piece.size() : piece.size() / c.unit;
            expected.insert(expected.end(), run.buffer.begin(), run.buffer.begin() + static_cast<long>(length));
        }
        ExpectTranslation(c.fromCp, c.src, c.toCp, expected, std::to_string(c.fromCp) + " to " + std::to_string(c.toCp));
    }
    // A fallback table that fails part-way through a long text.
    tuIntlUnloadTables(handle_);
    // With everything unloaded, reads 1 and 2 fetch the two conversion tables, and read 3 is the
    // fallback table, asked for at the first "?" that needs it.
    fakes::FailFileCall(FileOp::Read, 3, fakes::FAKE_FILE_ERROR);
    // 0x81 reads as U+0101, which 1251 lacks. The 2500 characters before it and its own "?" must
    // be in the output, and none of the "y" run may be, even if it shares a block with them.
    std::string text = std::string(2500, 'x') + "\x81" + std::string(100, 'y');
    Outcome run = Separate(CP_LATIN, Text(text), CP_CYRILLIC);
    EXPECT_EQ(run.status, fakes::FAKE_FILE_ERROR);
    ExpectOutput(run.buffer, Text(std::string(2500, 'x') + "?"), "long text, fallback failed");
}

TEST_F(Translate, LongAsciiGoesThroughTablesThatDoNotMapItToItself)
{
    // 'A' reads as U+0391 and U+0041 writes as 'a': runs of ASCII must
    // still be looked up.
    std::array<uint16_t, 256> to = builder::Identity16();
    // A shortcut that widened or narrowed ASCII without a lookup would give U+0041 and "A" here
    // instead of U+0391 and "a".
    to['A'] = 0x0391;
    std::array<uint8_t, 256> from = builder::Identity8();
    from['A'] = 'a';
    TableFile file;
    file.conv = {builder::ToUnicode(CP_LATIN, to), builder::FromUnicode(CP_LATIN, from, {{0x0391, 'Q'}})};
    ASSERT_NE(OpenWith(file), nullptr);
    std::string text(200, 'A');
    std::vector<uint16_t> units(200, 0x0391);
    ExpectTranslation(CP_LATIN, Text(text), CP_UNICODE, Utf16(units), "to Unicode");
    ExpectTranslation(CP_UNICODE, Utf16(std::vector<uint16_t>(200, 'A')), CP_LATIN, Text(std::string(200, 'a')),
                      "from Unicode");
}

TEST_F(Translate, CopiesAnyOverlapAndLeavesTheSameBufferAlone)
{
    // The destination starts inside the source, so a plain forward copy would reread bytes it had
    // just written and give "ababab". The second call overlaps the other way, where a backward
    // copy would give "efefef".
    Bytes buffer = Text("abcdef");
    ASSERT_EQ(tuIntlTranslateStr(handle_, CP_LATIN, buffer.data(), 4, CP_LATIN, buffer.data() + 2, 0, 0), INTL_OK);
    EXPECT_EQ(buffer, Text("ababcd"));
    buffer = Text("abcdef");
    ASSERT_EQ(tuIntlTranslateStr(handle_, CP_SJIS, buffer.data() + 2, 4, CP_SJIS, buffer.data(), 0, 0), INTL_OK);
    EXPECT_EQ(buffer, Text("cdefef"));
    EXPECT_TRUE(fakes::FileCalls().empty()) << "copying looks up no table";
}

TEST_F(Translate, ReadsEachTableOnceAndTheFallbackTableOnlyForAQuestionMarkItMayMend)
{
    // Reads are told apart by their size alone, so the expected lists are built from the sizes in
    // the handle's own table directory.
    uint32_t latinFrom = SizeOf(CP_LATIN, CP_UNICODE);
    uint32_t latinTo = SizeOf(CP_UNICODE, CP_LATIN);
    // An empty source still reads the tables of its pair.
    ASSERT_EQ(Separate(CP_LATIN, {}, CP_UNICODE).status, INTL_OK);
    EXPECT_EQ(Reads(), std::vector<uint32_t>{latinFrom});
    ASSERT_EQ(Separate(CP_LATIN, Text("abc"), CP_UNICODE).status, INTL_OK);
    EXPECT_EQ(Reads(), std::vector<uint32_t>{latinFrom}) << "resident: not read again";

    // A "?" in the text, and one the table gives for itself, need no
    // fallback table.
    ASSERT_EQ(Separate(CP_UNICODE, Utf16({0x3F, 0x41}), CP_LATIN).status, INTL_OK);
    EXPECT_FALSE(FallbackResident());
    EXPECT_EQ(Reads(), (std::vector<uint32_t>{latinFrom, latinTo}));

    // The first other "?" reads the fallback table, once for the handle.
    fakes::ResetCounters();
    ExpectOutput(Separate(CP_UNICODE, Utf16({0x0100, 0x0101}), CP_LATIN).buffer, Text("?a"), "first");
    // The 1252 to 1200 table and the fallback table are already resident, so this call adds just
    // one read, that of the 1200 to 1251 table.
    ExpectOutput(Separate(CP_LATIN, Text("\x81\x81"), CP_CYRILLIC).buffer, Text("aa"), "second");
    uint32_t fallback = static_cast<uint32_t>(Fallback().size());
    EXPECT_EQ(Reads(), (std::vector<uint32_t>{fallback, SizeOf(CP_UNICODE, CP_CYRILLIC)}));

    // Unloading drops it; the next such "?" reads it again.
    tuIntlUnloadTables(handle_);
    fakes::ResetCounters();
    ASSERT_EQ(Separate(CP_UNICODE, Utf16({0x0101}), CP_LATIN).status, INTL_OK);
    // The order matters: the conversion table comes first, and the fallback table only once a "?"
    // has come out of it.
    EXPECT_EQ(Reads(), (std::vector<uint32_t>{latinTo, fallback}));
}

TEST_F(Translate, ABadHandleReadsAndWritesNothing)
{
    IntlHandle closed = handle_view::Untagged(*handle_);
    // The targets include 1252 itself, so the handle has to be rejected even where the work would
    // be a plain copy that needs no table.
    for (IntlHandle *handle : {static_cast<IntlHandle *>(nullptr), &closed})
        for (CodePageId toCp : {CP_LATIN, CP_UNICODE, CP_SJIS, CP_CYRILLIC}) {
            Bytes dst(8, CANARY);
            EXPECT_EQ(tuIntlTranslateStr(handle, CP_LATIN, "abcd", 4, toCp, dst.data(), 0, 0),
                      INTL_ERR_BAD_HANDLE);
            EXPECT_EQ(dst, Bytes(8, CANARY));
        }
    EXPECT_TRUE(fakes::FileCalls().empty());
}

TEST_F(Translate, AMissingTableFailsBeforeTheTextIsLookedAt)
{
    uint32_t latinFrom = SizeOf(CP_LATIN, CP_UNICODE);
    const struct {
        CodePageId fromCp, toCp;
        std::vector<uint32_t> reads;  // tables read before the failure
    } cases[] = {
        {CP_ABSENT, CP_UNICODE, {}},
        {CP_UNICODE, CP_ABSENT, {}},
        {CP_ABSENT, CP_LATIN, {}},
        {CP_LATIN, CP_ABSENT, {latinFrom}},  // the source's table is read first
    };
    // Length 0 shows that the missing table is reported even when there is no text to translate.
    for (const auto &c : cases)
        for (size_t length : {0u, 4u}) {
            tuIntlUnloadTables(handle_);
            fakes::ResetCounters();
            Bytes src = Text(std::string(length, 'a'));
            Outcome run = Separate(c.fromCp, src, c.toCp);
            EXPECT_EQ(run.status, INTL_ERR_NO_CONV_TABLE) << c.fromCp << " to " << c.toCp;
            // With an empty expected output, every byte of the buffer must still be the canary.
            ExpectOutput(run.buffer, {}, "missing table");
            EXPECT_EQ(Reads(), c.reads) << c.fromCp << " to " << c.toCp;
        }
}

TEST_F(Translate, ATableThatCannotBeReadFailsWithNothingWritten)
{
    const struct {
        FileOp op;  // FileOp::Open stands for the heap here
        int nth;
        IntlStatus status;
    } faults[] = {
        {FileOp::Seek, 1, fakes::FAKE_FILE_ERROR},
        {FileOp::Read, 1, fakes::FAKE_FILE_ERROR + 1},
        {FileOp::Read, 2, fakes::FAKE_FILE_ERROR + 2},  // the second table
        {FileOp::Open, 1, INTL_ERR_NO_MEMORY},
        {FileOp::Open, 2, INTL_ERR_NO_MEMORY},
    };
    for (const auto &fault : faults)
        for (CodePageId fromCp : {CP_LATIN, CP_UNICODE}) {
            // From 1200 only the 1251 table is needed, and "A" and "B" are both in it, so no
            // fallback read follows either. A fault set for the second read or allocation would
            // not fire in the call under test.
            if (fault.nth == 2 && fromCp == CP_UNICODE)
                continue;  // one table: no second read
            tuIntlUnloadTables(handle_);
            if (fault.op == FileOp::Open)
                fakes::FailAllocation(fault.nth);
            else
                fakes::FailFileCall(fault.op, fault.nth, fault.status);
            Outcome run = Separate(fromCp, Utf16({0x41, 0x42}), CP_CYRILLIC);
            EXPECT_EQ(run.status, fault.status) << fromCp << " fault " << fault.nth;
            ExpectOutput(run.buffer, {}, "unreadable table");
            // Nothing is retried within the call; the next call reads it.
            EXPECT_EQ(Separate(fromCp, Text("AB"), CP_CYRILLIC).status, INTL_OK);
        }
}

TEST_F(Translate, AFallbackTableThatCannotBeReadStopsAtTheCurrentCharacter)
{
    for (bool allocation : {false, true}) {
        tuIntlUnloadTables(handle_);
        if (allocation)
            fakes::FailAllocation(3);  // after both conversion tables
        else
            fakes::FailFileCall(FileOp::Read, 3, fakes::FAKE_FILE_ERROR);
        IntlStatus expected = allocation ? INTL_ERR_NO_MEMORY : fakes::FAKE_FILE_ERROR;
        // The literal is split because "\x81cd" would be taken as one long hex escape.
        Outcome run = Separate(CP_LATIN, Text("ab\x81" "cd"), CP_CYRILLIC);
        EXPECT_EQ(run.status, expected);
        ExpectOutput(run.buffer, Text("ab?"), "two tables");
        EXPECT_FALSE(FallbackResident());

        // From 1200 there is one conversion table, so the fallback table is now the second read or
        // allocation instead of the third.
        tuIntlUnloadTables(handle_);
        if (allocation)
            fakes::FailAllocation(2);
        else
            fakes::FailFileCall(FileOp::Read, 2, fakes::FAKE_FILE_ERROR);
        run = InPlace(CP_UNICODE, Utf16({'x', 0x0101, 'y'}), CP_LATIN);
        EXPECT_EQ(run.status, expected);
        // Only two bytes are compared: in place, what follows them may still be source text rather
        // than canary.
        EXPECT_EQ(Bytes(run.buffer.begin(), run.buffer.begin() + 2), Text("x?"));
    }
    ExpectTranslation(CP_LATIN, Text("ab\x81" "cd"), CP_CYRILLIC, Text("abacd"), "the next call reads it");
}

TEST_F(Translate, TablesShorterThanTheirDirectPartGiveTheQuestionMarkBeyondTheirSize)
{
    TableFile file;
    Bytes to = tablefile::ToUnicodeTable(builder::Identity16());
    // That is 197 bytes: the entry of "a" fills bytes 194 and 195, and byte 196 is the first half
    // of the entry of "b".
    to.resize(0x62 * 2 + 1);  // 'a' (0x61) has its entry; 'b' only half of one
    std::array<uint8_t, 256> identity = builder::Identity8();
    Bytes from(identity.begin(), identity.begin() + 0x62);  // up to 'a'
    file.conv = {{CP_LATIN, CP_UNICODE, to}, {CP_UNICODE, CP_LATIN, from},
                 {CP_CYRILLIC, CP_UNICODE, Bytes{}}, {CP_UNICODE, CP_CYRILLIC, Bytes{}}};
    // This pair shows that a "?" caused by a short table is still offered to the fallback: from
    // Unicode, "b" ends as "B" while "c", which has no pair, stays "?". Towards Unicode no such
    // step applies, and "b" stays "?".
    file.fallback = tablefile::EncodePairs({{'b', 'B'}});
    ASSERT_NE(OpenWith(file), nullptr);
    ExpectTranslation(CP_LATIN, Text("ab"), CP_UNICODE, Utf16({'a', '?'}), "to Unicode");
    ExpectTranslation(CP_UNICODE, Utf16({'a', 'b', 'c', 0x100}), CP_LATIN, Text("aB??"), "from Unicode");
    // A copy uses no table, so "b" and "c" survive although both tables end before them.
    ExpectTranslation(CP_LATIN, Text("abc"), CP_LATIN, Text("abc"), "copy");
    ExpectTranslation(CP_LATIN, Text("a"), CP_CYRILLIC, Text("?"), "empty target table");
    ExpectTranslation(CP_CYRILLIC, Text("a"), CP_UNICODE, Utf16({'?'}), "empty source table");
}

} // namespace
} // namespace translate_test
