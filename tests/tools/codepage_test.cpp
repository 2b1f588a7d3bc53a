// The conversion tables built from ICU and from mapping files, read back
// byte by byte.  (Every page of the default file against ICU, iconv and the
// mapping files: translate_data_test.cpp.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unicode/ucnv.h>

#include "icudata/codepage.h"

namespace {

using tablefile::Bytes;
using tablefile::ConvTable;

// Reads a 16-bit value stored low byte first: 0x71 0xFF gives 0xFF71. The indexing is by byte, so
// callers double an entry number themselves, and at() throws on a table that is too short, which
// fails the test instead of reading past the end.
uint16_t U16(const Bytes &bytes, size_t at)
{
    return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

// The value for key in the pair list from byte `from` to the end, or 0x3F.
uint16_t Lookup(const Bytes &table, size_t from, uint16_t key)
{
    // A binary search over four-byte entries, the key and then the value, so the keys must ascend
    // or entries would be missed. The caller's `from` skips the directly indexed part before the
    // list: 512 bytes where that holds 256 two-byte entries, 256 where it holds single bytes, 0
    // where there is none. It must not exceed the table's size, as the subtraction is unsigned.
    size_t lo = 0, hi = (table.size() - from) / 4;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        uint16_t k = U16(table, from + 4 * mid);
        if (k == key)
            return U16(table, from + 4 * mid + 2);
        if (k < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    // A key that is not listed and a listed value of 0x3F look the same to the caller, so a check
    // against 0x3F accepts either.
    return 0x3F;
}

// The reference points into `tables` and holds only until that vector is changed or destroyed.
const ConvTable &Find(const std::vector<ConvTable> &tables, uint16_t from, uint16_t to)
{
    for (const ConvTable &t : tables)
        if (t.fromCp == from && t.toCp == to)
            return t;
    ADD_FAILURE() << "no table " << from << " -> " << to;
    // Static because a reference to it is returned. It has no bytes, so reading it through U16
    // throws after the failure above was recorded.
    static const ConvTable none{};
    return none;
}

std::string SourceRoot()
{
    return TINTL_SOURCE_DIR;  // not __FILE__, which -ffile-prefix-map makes relative
}

// A failed build is recorded but does not end the test; the caller gets whatever tables there are,
// and Find reports the one it misses.
std::vector<ConvTable> Build(uint16_t cp)
{
    std::vector<ConvTable> tables;
    std::string error;
    EXPECT_TRUE(icudata::BuildCodePage(cp, &tables, &error)) << cp << ": " << error;
    return tables;
}

// ICU as the yardstick for the built tables. Each object owns its converter and closes it when
// destroyed, so it must not be copied: two objects would close the same one.
struct Icu {
    UConverter *converter = nullptr;
    explicit Icu(const char *name)
    {
        UErrorCode status = U_ZERO_ERROR;
        converter = ucnv_open(name, &status);
        EXPECT_TRUE(U_SUCCESS(status)) << name;
        // With the stop callbacks an unmappable byte or character is an error, which the two
        // methods below turn into "none". ICU's default callbacks would put in a substitution
        // character, which could pass for a real mapping.
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    ~Icu() { ucnv_close(converter); }
    // Unicode of bytes, 0xFFFD when ICU has none.
    uint16_t ToUnicode(const std::string &bytes)
    {
        UErrorCode status = U_ZERO_ERROR;
        UChar out[4];
        int32_t n = ucnv_toUChars(converter, out, 4, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        // Exactly one 16-bit unit counts: a surrogate pair or a sequence of characters cannot be
        // one table entry, so it is reported as none too.
        return U_SUCCESS(status) && n == 1 ? out[0] : 0xFFFD;
    }
    // The bytes for one character in the order ICU writes them, lead byte first; empty when it has
    // no mapping.
    std::string FromUnicode(uint16_t u)
    {
        UErrorCode status = U_ZERO_ERROR;
        char out[8];
        UChar in = u;
        int32_t n = ucnv_fromUChars(converter, out, 8, &in, 1, &status);
        return U_SUCCESS(status) && n > 0 ? std::string(out, static_cast<size_t>(n)) : std::string();
    }
};

// Bytes where the tables behind one code page's aliases differ: the pinned
// converter has the later additions, and the other table really differs.
TEST(CodePageTables, PinnedVariantsHoldTheirDistinguishingBytes)
{
    struct Case {
        uint16_t cp;
        uint8_t byte;
        uint16_t unicode;
        const char *other;      // an older or IBM table under the same aliases
        uint16_t otherUnicode;  // 0xFFFD: unassigned there
    };
    const Case cases[] = {
        {1252, 0x80, 0x20AC, "ibm-1252_P100-2000", 0x0080}, {1252, 0x8E, 0x017D, "ibm-1252_P100-2000", 0x008E},
        {1250, 0x80, 0x20AC, "ibm-1250_P100-1995", 0x0080}, {1251, 0x88, 0x20AC, "ibm-1251_P100-1995", 0x0088},
        {1255, 0xAA, 0x00D7, "ibm-5351_P100-1998", 0xFFFD}, {1256, 0xAA, 0x06BE, "ibm-5352_P100-1998", 0xFFFD},
        {1257, 0x8D, 0x00A8, "ibm-5353_P100-1998", 0x008D}, {874, 0x80, 0x20AC, "ibm-874_P100-1995", 0xFFFD},
        {28597, 0xA4, 0x20AC, "ibm-813_P100-1995", 0xFFFD}, {28598, 0xAF, 0x00AF, "ibm-916_P100-1995", 0x203E},
        {932, 0x5C, 0x005C, "ibm-943_P130-1999", 0x00A5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cp);
        std::vector<ConvTable> tables = Build(c.cp);
        // A table to 1200 (UTF-16 little-endian) begins with one two-byte entry per byte value, so
        // byte 0x80 is read at offset 256.
        EXPECT_EQ(U16(Find(tables, c.cp, 1200).bytes, 2 * c.byte), c.unicode) << "byte " << int(c.byte);
        Icu other(c.other);
        // Shows that the row can tell the two tables apart: if the other one gave the same
        // character, the check above would pass whichever had been used.
        EXPECT_EQ(other.ToUnicode(std::string(1, static_cast<char>(c.byte))), c.otherUnicode) << c.other;
    }
    // The controls keep their places, not those of ICU's IBM PC tables.
    for (uint16_t cp : {437, 850, 866}) {
        std::vector<ConvTable> tables = Build(cp);
        const Bytes &to = Find(tables, cp, 1200).bytes;
        EXPECT_EQ(U16(to, 2 * 0x1A), 0x1A);
        EXPECT_EQ(U16(to, 2 * 0x1C), 0x1C);
        EXPECT_EQ(U16(to, 2 * 0x7F), 0x7F);
    }
}

// The cell of a double-byte code in a grid of 189 cells a row, one for each trail from 0x40 to
// 0xFC. The sum is meant to wrap at 16 bits, leaving the row in the high byte and the cell in the
// low one: 0x8140 + 0x7EC0 wraps to 0, cell 0; 0xE040 + 0x3EC0 wraps to 0x1F00, row 31, right
// after the 31 rows of leads 0x81 to 0x9F. A trail outside that range would land in a wrong cell.
uint16_t GridIndex(uint16_t code)
{
    uint16_t sum = static_cast<uint16_t>(code + (code < 0xE000 ? 0x7EC0 : code < 0xEF40 ? 0x3EC0 : 0x33C0));
    return static_cast<uint16_t>((sum >> 8) * 189 + (sum & 0xFF));
}

// Every double-byte code that ICU's Windows Shift-JIS converter decodes is
// in the grid (leads 0xEF-0xF9 share rows with 0xE4-0xEE and are left out),
// and every Unicode value it encodes comes back out of the pair list.
TEST(CodePageTables, ShiftJisGridAndPairsAgreeWithIcu)
{
    std::vector<ConvTable> tables = Build(932);
    const Bytes &to = Find(tables, 932, 1200).bytes;
    const Bytes &from = Find(tables, 1200, 932).bytes;
    // 512 bytes for the single bytes, then 49 rows of 189 two-byte cells: 512 + 49 * 189 * 2 =
    // 19034. GridIndex rests on this layout.
    ASSERT_EQ(to.size(), 19034u);
    Icu icu("ibm-943_P15A-2003");
    size_t decoded = 0;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        // Leads 0xA0 to 0xDF have no rows in the grid. Of the leads that share rows, 0xF040 and
        // 0xE540 both come to row 36, cell 0, so only one of them can be compared.
        if ((lead > 0x9F && lead < 0xE0) || (lead >= 0xEF && lead <= 0xF9))
            continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
            // 0x7F is not a trail byte, but the rows run on without a gap, so its cell exists and
            // must hold 0xFFFD.
            uint16_t expected = trail == 0x7F ? 0xFFFD : icu.ToUnicode({char(lead), char(trail)});
            ASSERT_EQ(U16(to, 512 + 2 * GridIndex(code)), expected) << std::hex << code;
            decoded += expected != 0xFFFD;
        }
    }
    // Guards against an empty success: the loop would also pass if ICU and the grid both gave
    // 0xFFFD for every code.
    EXPECT_GT(decoded, 7000u);
    // Characters below 0x100 are in the directly indexed part, not in the pair list. Surrogates
    // are skipped as they are not characters by themselves.
    for (uint32_t u = 0x100; u < 0x10000; ++u) {
        if (u >= 0xD800 && u < 0xE000)
            continue;
        std::string bytes = icu.FromUnicode(static_cast<uint16_t>(u));
        uint16_t out = Lookup(from, 512, static_cast<uint16_t>(u));
        // A two-byte code counts only if it decodes to the same character again; a one-way mapping
        // must come out as 0x3F. The value holds the lead in its low byte, so that it lies in
        // memory in text order: U+3042, bytes 0x82 0xA0, is stored as 0xA082.
        if (bytes.size() == 2 && icu.ToUnicode(bytes) == u)
            ASSERT_EQ(out, uint16_t(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8)) << std::hex << u;
        else if (bytes.size() == 1)
            ASSERT_EQ(out, uint8_t(bytes[0])) << std::hex << u;
        else
            ASSERT_EQ(out, 0x3F) << std::hex << u;
    }
    // Single bytes: ASCII with the Windows backslash and tilde, halfwidth katakana.
    EXPECT_EQ(U16(to, 2 * 0x5C), 0x5C);
    EXPECT_EQ(U16(to, 2 * 0x7E), 0x7E);
    EXPECT_EQ(U16(to, 2 * 0xB1), 0xFF71);
    // A lead byte alone is no character.
    EXPECT_EQ(U16(to, 2 * 0x81), 0xFFFD);
    EXPECT_EQ(U16(from, 2 * 0xA5), 0x3F);  // the yen sign has no round trip in 932
}

// This page has a pair list in both directions, no grid. On the way to Unicode, fullwidth forms
// become their ASCII counterparts, so that single-byte pages can hold them. The way back writes
// single bytes only: halfwidth katakana has one, hiragana gives the question mark.
TEST(CodePageTables, ShiftJisAltPrefersWhatSingleBytePagesHold)
{
    std::vector<ConvTable> tables = Build(17316);
    const Bytes &to = Find(tables, 17316, 1200).bytes;
    const Bytes &from = Find(tables, 1200, 17316).bytes;
    struct Case {
        uint16_t code, unicode;
    };
    // The keys here are numbers with the lead in the high byte, unlike the values of 932's list
    // from Unicode. The last row, 0x813F, is no code and gets Lookup's 0x3F.
    const Case cases[] = {
        {0x8260, 'A'}, {0x824F, '0'}, {0x8149, '!'}, {0x8140, ' '}, {0x815F, '\\'},
        {0x82A0, 0x3042}, {0x889F, 0x4E9C}, {0x8191, 0x00A2}, {0xF040, 0xE000}, {0x8140 - 1, 0x3F},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Lookup(to, 512, c.code), c.unicode) << std::hex << c.code;
    EXPECT_EQ(U16(to, 2 * 'A'), 'A');
    EXPECT_EQ(from['A'], 'A');
    EXPECT_EQ(from[0xE9], 0x3F);
    EXPECT_EQ(Lookup(from, 256, 0xFF71), 0xB1);
    EXPECT_EQ(Lookup(from, 256, 0x3042), 0x3F);
}

TEST(CodePageTables, FallbackAndNormalisation)
{
    std::vector<std::string> converters;
    for (uint16_t cp : icudata::PinnedSingleBytePages())
        converters.push_back(icudata::ConverterName(cp));
    Bytes fallback, norm;
    std::string error;
    ASSERT_TRUE(icudata::BuildFallbackTable(converters, &fallback, &error)) << error;
    ASSERT_TRUE(icudata::BuildNormTable(&norm, &error)) << error;
    // Both tables must have a size that fits in 16 bits.
    ASSERT_LE(fallback.size(), 65535u);
    ASSERT_LE(norm.size(), 65535u);
    struct Case {
        uint16_t u, ascii;
    };
    const Case fallbacks[] = {{0x00E9, 'e'}, {0x2019, '\''}, {0x201C, '"'}, {0x2013, '-'}, {0x2014, '-'},
                              {0x00A0, ' '}, {0x0141, 'L'},  {0xFF21, 'A'}, {0x4E00, '?'}, {0x00C6, '?'},
                              {0x201E, '"'}, {0x201A, '\''}, {0x00AB, '"'}, {0x2039, '<'}};
    // The fallback table is a pair list from its first byte. The rows expecting '?' hold whether
    // the character is listed that way or not listed.
    for (const Case &c : fallbacks)
        EXPECT_EQ(Lookup(fallback, 0, c.u), c.ascii) << std::hex << c.u;
    const Case norms[] = {{0x00C9, 'E'}, {0x00E9, 'e'}, {0x0105, 'a'}, {0x0141, 'L'}, {0x00D8, 'O'},
                          {0x1EA0, 'A'}, {0x00A0, ' '}, {0x00DF, 0x00DF}, {'A', 'A'}, {0x0439, 0x0438}};
    // The normalisation table is indexed by character, two bytes each, and may stop early; a
    // character past its end maps to itself. U+00C9 is read at bytes 402 and 403, so both must lie
    // inside the table.
    for (const Case &c : norms)
        EXPECT_EQ(c.u * 2u + 1 < norm.size() ? U16(norm, c.u * 2) : c.u, c.ascii) << std::hex << c.u;
}

// EBCDIC keeps its own controls (0x25 is LF, 0x05 TAB, 0x15 NEL) and has
// the fallback table's stand-ins as its own bytes; 864 encodes '%' to the
// Arabic percent sign's byte, one way.
TEST(CodePageTables, PagesWithoutAsciiBytesAtTheirPlaces)
{
    // Each pair names an ASCII character to write in place of the first. The table must hold the
    // page's byte for it, not the ASCII code: U+0141 goes to 'L' and then to 0xD3 in page 37.
    const std::vector<tablefile::Pair> standIns = {{0x0141, 'L'}, {0x2013, '-'}, {0x0100, '['}};
    std::string error;
    std::vector<ConvTable> tables;
    // The three strings are the ICU converter, the mapping file and the best-fit file, in that
    // order.
    ASSERT_TRUE(icudata::BuildCodePage(37, {"ibm-37_P100-1995", "", ""}, standIns, &tables, &error)) << error;
    const Bytes &to = Find(tables, 37, 1200).bytes;
    const Bytes &from = Find(tables, 1200, 37).bytes;
    struct Case {
        uint8_t byte;
        uint16_t unicode;
    };
    for (const Case &c : {Case{0x25, 0x0A}, Case{0x05, 0x09}, Case{0x15, 0x85}, Case{0x0D, 0x0D}, Case{0x3F, 0x1A},
                          Case{0x07, 0x7F}, Case{0xC1, 'A'}, Case{0x6F, '?'}, Case{0x40, ' '}}) {
        EXPECT_EQ(U16(to, 2 * c.byte), c.unicode) << std::hex << int(c.byte);
        // From Unicode the first 256 entries are one byte each, which is why the list begins at
        // byte 256 here and at 512 for page 932.
        EXPECT_EQ(c.unicode < 256 ? from[c.unicode] : Lookup(from, 256, c.unicode), c.byte) << std::hex << c.unicode;
    }
    EXPECT_EQ(Lookup(from, 256, 0x0141), 0xD3);  // EBCDIC 'L'
    EXPECT_EQ(Lookup(from, 256, 0x2013), 0x60);  // EBCDIC '-'
    EXPECT_EQ(Lookup(from, 256, 0x0100), 0xBA);  // 037 has '[' at 0xBA
    EXPECT_EQ(Lookup(from, 256, 0x20AC), 0x3F);  // no stand-in: SUB

    // A page lacking a stand-in's character gives its question mark: a
    // mapping file of EBCDIC digits and letters only.
    const std::string dir = testing::TempDir() + "codepage_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/ebcdic.txt") << "# digits and capitals\n0xC1 0x0041\n0xD3 0x004C\n0x6F 0x003F\n0x25\n";
    // Ends the references `to` and `from` above, which point into this vector; the checks below
    // call Find again.
    tables.clear();
    ASSERT_TRUE(icudata::BuildCodePage(4711, {"", dir + "/ebcdic.txt", ""}, standIns, &tables, &error)) << error;
    EXPECT_EQ(Lookup(Find(tables, 1200, 4711).bytes, 256, 0x0141), 0xD3);
    EXPECT_EQ(Lookup(Find(tables, 1200, 4711).bytes, 256, 0x2013), 0x6F);
    EXPECT_EQ(U16(Find(tables, 4711, 1200).bytes, 2 * 0x25), 0xFFFD);
    std::filesystem::remove_all(dir);

    tables.clear();
    ASSERT_TRUE(icudata::BuildCodePage(864, {"", SourceRoot() + "/tables/mappings/cp864.txt", ""}, standIns, &tables,
                                       &error))
        << error;
    EXPECT_EQ(U16(Find(tables, 864, 1200).bytes, 2 * 0x25), 0x066A);
    EXPECT_EQ(Find(tables, 1200, 864).bytes[0x25], 0x25);
    EXPECT_EQ(Lookup(Find(tables, 1200, 864).bytes, 256, 0x066A), 0x25);
    EXPECT_EQ(Lookup(Find(tables, 1200, 864).bytes, 256, 0x0141), 0x3F);  // an ASCII page: the library's fallback
}

TEST(CodePageTables, MappingFilesAreReadStrictly)
{
    // The process id keeps test runs at the same time out of each other's files.
    const std::string dir = testing::TempDir() + "mapping_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    struct Case {
        const char *text;
        const char *message;  // null: read
    };
    // Messages are matched as parts of the error and carry the file name and the line counted from
    // 1. The refused rows cover a repeated byte, a third field, a code over one byte, a missing 0x
    // prefix, a surrogate and a value over 16 bits.
    const Case cases[] = {
        {"# comment\n\n0x41\t0x0041\t# LATIN CAPITAL LETTER A\n0x81\t\t#UNDEFINED\n", nullptr},
        {"0x41 0x0041\n0x41 0x0042\n", "m.txt:2: byte 0x41 is given twice"},
        {"0x41 0x0041 0x0042\n", "m.txt:1: expected \"0xBB 0xUUUU\""},
        {"0x141 0x0041\n", "m.txt:1: expected"},
        {"41 0x0041\n", "m.txt:1: expected"},
        {"0x41 0xD800\n", "m.txt:1: \"0xD800\" is not a Unicode value"},
        {"0x41 0x10000\n", "m.txt:1: \"0x10000\" is not a Unicode value"},
        {"0x41 A\n", "m.txt:1: \"A\" is not a Unicode value"},
    };
    for (const Case &c : cases) {
        // The temporary stream is destroyed at the end of the statement, so the file is complete
        // before it is read.
        std::ofstream(dir + "/m.txt", std::ios::trunc) << c.text;
        std::array<uint16_t, 256> bytes;
        std::string error;
        const bool read = icudata::ReadMappingFile(dir + "/m.txt", &bytes, &error);
        EXPECT_EQ(read, c.message == nullptr) << c.text << error;
        if (c.message)
            EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave " << error;
        else
            EXPECT_TRUE(bytes[0x41] == 'A' && bytes[0x81] == 0xFFFD && bytes[0x42] == 0xFFFD);
    }
    std::array<uint16_t, 256> bytes;
    std::string error;
    EXPECT_FALSE(icudata::ReadMappingFile(dir + "/missing.txt", &bytes, &error));
    EXPECT_NE(error.find("cannot read mapping file"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(CodePageTables, BestFitFilesAreReadStrictly)
{
    const std::string dir = testing::TempDir() + "bestfit_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    // Also covers carriage returns, comments after a semicolon and text after ENDCODEPAGE, which
    // is ignored. U+00C0 is written as 0x41 but nothing decodes to it: a best fit, one way.
    const std::string single = "CODEPAGE 9 ; x\r\nCPINFO 1 0x3f 0x003f\r\nMBTABLE 2\r\n0x41\t0x0041 ;A\r\n"
                               "0x80 0x20ac\r\nWCTABLE 3\r\n0x0041 0x41\r\n0x00c0 0x41 ;best fit\r\n"
                               "0x20ac 0x80\r\nENDCODEPAGE\r\nanything\r\n";
    // The number after a tag counts its records, or its ranges for DBCSRANGE. Each range is
    // followed by one DBCSTABLE per lead byte in order, empty ones included: one for 0x81, then
    // two for 0x85 and 0x86.
    const std::string dbcs = "CODEPAGE 8\nCPINFO 2 0x3f 0x30fb\nMBTABLE 1\n0x41 0x0041\nDBCSRANGE 2\n0x81 0x81\n"
                             "DBCSTABLE 2\n0x40 0x3000\n0x45 0x30fb\n0x85 0x86\nDBCSTABLE 1\n0x40 0x30fb\n"
                             "DBCSTABLE 0\nWCTABLE 2\n0x3000 0x8140\n0x30fb 0x8145\nENDCODEPAGE\n";
    struct Case {
        std::string text;
        const char *message;  // null: read
    };
    // The counts must be exact: one record too few is noticed at the next tag, one too many at the
    // record itself. In the last row the range has two leads but only one table, so WCTABLE comes
    // too early.
    const Case cases[] = {
        {single, nullptr},
        {dbcs, nullptr},
        {"MBTABLE 2\n0x41 0x0041\nWCTABLE 0\nENDCODEPAGE\n", "b.txt:3: 1 more records expected before WCTABLE"},
        {"MBTABLE 1\n0x41 0x0041\n0x42 0x0042\nENDCODEPAGE\n", "b.txt:3: a record outside a table"},
        {"MBTABLE 1\n0x41 0x0041 0x1\nENDCODEPAGE\n", "b.txt:2: expected a tag or a record"},
        {"MBTABLE 1\n0x141 0x0041\nENDCODEPAGE\n", "b.txt:2: \"0x141 0x0041\" is not a code and a value"},
        {"WCTABLE 2\n0x41 0x41\n0x41 0x42\nENDCODEPAGE\n", "b.txt:3: a Unicode value given twice"},
        {"CPINFO 3 0x3f 0x3f\n", "b.txt:1: expected \"CPINFO"},
        {"MBTABLE 1\n0x41 0x0041\n", "b.txt: no ENDCODEPAGE"},
        {"DBCSRANGE 1\n0x81 0x82\nDBCSTABLE 0\nWCTABLE 0\nENDCODEPAGE\n", "b.txt:4: WCTABLE before"},
    };
    for (const Case &c : cases) {
        std::ofstream(dir + "/b.txt", std::ios::trunc | std::ios::binary) << c.text;
        icudata::OwnerTable owner;
        std::string error;
        const bool read = icudata::ReadBestFitFile(dir + "/b.txt", &owner, &error);
        EXPECT_EQ(read, c.message == nullptr) << c.text << error;
        if (c.message) {
            EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave " << error;
        }
    }

    // The loop's own results are gone with each round, so the two good files are read again to
    // look at their contents.
    icudata::OwnerTable owner;
    std::string error;
    std::ofstream(dir + "/b.txt", std::ios::trunc | std::ios::binary) << single;
    ASSERT_TRUE(icudata::ReadBestFitFile(dir + "/b.txt", &owner, &error)) << error;
    EXPECT_FALSE(owner.doubleByte);
    EXPECT_TRUE(owner.singles[0x41] == 'A' && owner.singles[0x80] == 0x20AC && owner.singles[0x81] == 0xFFFD);
    EXPECT_EQ(owner.wide.size(), 3u);
    EXPECT_TRUE(owner.wide[1].key == 0xC0 && owner.wide[1].value == 0x41);
    std::ofstream(dir + "/b.txt", std::ios::trunc | std::ios::binary) << dbcs;
    ASSERT_TRUE(icudata::ReadBestFitFile(dir + "/b.txt", &owner, &error)) << error;
    EXPECT_TRUE(owner.doubleByte && owner.lead[0x81] && owner.lead[0x86] && !owner.lead[0x82]);
    EXPECT_EQ(owner.singles[0x81], 0xFFFD);
    // 0x8145 is the default character's own code; 0x8540 only holds its place.
    ASSERT_EQ(owner.codes.size(), 2u);
    // Both 0x8145 and 0x8540 give U+30FB, the default character in CPINFO, but WCTABLE writes it
    // as 0x8145, so only that code is kept.
    EXPECT_TRUE(owner.codes[0].key == 0x8140 && owner.codes[1].key == 0x8145 && owner.codes[1].value == 0x30FB);
    std::filesystem::remove_all(dir);
}

// A best-fit file adds to a page what its source leaves out, and stops the
// build where the two disagree; 932's must say of the codes the grid
// cannot hold what the library reads there.
TEST(CodePageTables, BestFitFilesAddToAPageAndMustAgreeWithIt)
{
    const std::string dir = testing::TempDir() + "owner_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/m.txt") << "0x41 0x0041\n0x42 0x0042\n";
    // The headers announce two and three records, so `mb` must have two lines and `wc` three;
    // otherwise the file would be refused for its counts before the two sources are compared.
    const auto owner = [&](const std::string &mb, const std::string &wc) {
        std::ofstream(dir + "/b.txt", std::ios::trunc) << "CPINFO 1 0x3f 0x003f\nMBTABLE 2\n" << mb << "WCTABLE 3\n"
                                                       << wc << "ENDCODEPAGE\n";
    };
    std::vector<ConvTable> tables;
    std::string error;
    owner("0x41 0x0041\n0x43 0xf8f0\n", "0x0041 0x41\n0x00c0 0x41\n0xf8f0 0x43\n");
    ASSERT_TRUE(icudata::BuildCodePage(4711, {"", dir + "/m.txt", dir + "/b.txt"}, {}, &tables, &error)) << error;
    // 0x43 comes from the best-fit file alone and 0x42 from the mapping file alone: neither source
    // has to be complete. U+F8F0 lies above 0xFF, so its way back is in the pair list.
    EXPECT_EQ(U16(Find(tables, 4711, 1200).bytes, 2 * 0x43), 0xF8F0);
    EXPECT_EQ(U16(Find(tables, 4711, 1200).bytes, 2 * 0x42), 'B');
    EXPECT_EQ(Find(tables, 1200, 4711).bytes[0xC0], 0x41);
    EXPECT_EQ(Lookup(Find(tables, 1200, 4711).bytes, 256, 0xF8F0), 0x43);

    // Nothing is built successfully after this, so the emptiness check at the end covers all the
    // failures in between.
    tables.clear();
    owner("0x41 0x0041\n0x42 0x0043\n", "0x0041 0x41\n0x0043 0x42\n0x00c0 0x41\n");
    EXPECT_FALSE(icudata::BuildCodePage(4711, {"", dir + "/m.txt", dir + "/b.txt"}, {}, &tables, &error));
    EXPECT_NE(error.find("byte 0x42 is U+0042 in its source and U+0043 in the best-fit file"), std::string::npos)
        << error;
    // Here the decoding does not conflict, as 0x42 is absent from the best-fit file. The clash is
    // in the other direction: the source has 'B' at 0x42, the best-fit file writes it as 0x43.
    owner("0x41 0x0041\n0x43 0x0043\n", "0x0041 0x41\n0x0042 0x43\n0x0043 0x43\n");
    EXPECT_FALSE(icudata::BuildCodePage(4711, {"", dir + "/m.txt", dir + "/b.txt"}, {}, &tables, &error));
    EXPECT_NE(error.find("U+0042 writes 0x43 in the best-fit file"), std::string::npos) << error;

    // A well-formed file that lists one double-byte code only. 0xF040 is then undefined in it, and
    // since the grid has no cell of its own for that code, the file must state it or the build
    // stops.
    std::ofstream(dir + "/b.txt", std::ios::trunc) << "CPINFO 2 0x3f 0x30fb\nMBTABLE 1\n0x41 0x0041\nDBCSRANGE 1\n"
                                                      "0x81 0x81\nDBCSTABLE 1\n0x40 0x3000\nWCTABLE 1\n"
                                                      "0x3000 0x8140\nENDCODEPAGE\n";
    EXPECT_FALSE(icudata::BuildCodePage(932, {"", "", dir + "/b.txt"}, {}, &tables, &error));
    EXPECT_NE(error.find("code 0xF040 is U+FFFD in the best-fit file, which the grid cannot hold"), std::string::npos)
        << error;
    EXPECT_FALSE(icudata::BuildCodePage(932, {"ibm-943_P15A-2003", "", dir + "/b.txt"}, {}, &tables, &error));
    EXPECT_TRUE(tables.empty());
    std::filesystem::remove_all(dir);
}

// Refused are an unknown converter, a double-byte one for a single-byte page, a single-byte one or
// mapping file for 932, and page numbers that have no table to build. None of them may leave a
// partly built table behind.
TEST(CodePageTables, BadRequestsAreRefused)
{
    std::vector<ConvTable> tables;
    std::string error;
    EXPECT_FALSE(icudata::BuildCodePage(1252, "no-such-converter", &tables, &error));
    EXPECT_NE(error.find("no-such-converter"), std::string::npos);
    EXPECT_FALSE(icudata::BuildCodePage(1252, "ibm-943_P15A-2003", &tables, &error));
    EXPECT_FALSE(icudata::BuildCodePage(932, "ibm-5348_P100-1997", &tables, &error));
    EXPECT_FALSE(icudata::BuildCodePage(1200, &tables, &error));
    EXPECT_FALSE(icudata::BuildCodePage(9999, &tables, &error));
    EXPECT_FALSE(icudata::BuildCodePage(932, {"", SourceRoot() + "/tables/mappings/cp1252.txt", ""}, {}, &tables, &error));
    EXPECT_TRUE(tables.empty());
}

} // namespace
