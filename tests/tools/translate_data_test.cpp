// The library on the default table file, translating every byte of every
// single-byte code page and every BMP value, compared with ICU's converters
// and with glibc's iconv; Shift-JIS over every double-byte code.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unicode/uset.h>

#include "data_support.h"
#include "icudata/codepage.h"

namespace {

using data::Icu;
using data::Iconv;
using data::IsControl;

struct Page {
    uint16_t cp;
    const char *iconvName;  // null: iconv does not know it
    // Every way iconv differs from ICU's table, as "dBB:UUUU/VVVV" (byte BB
    // decodes to UUUU here and VVVV in iconv, "-" for none) and
    // "eUUUU:BB/CC" (U+UUUU encodes to BB here and CC in iconv), apart from
    // the bytes that Windows leaves undefined and ICU maps to the C1 control
    // of the same value or to private use, which iconv leaves undefined.
    std::set<std::string> differences;
};

// The differences, explained:
// - 437, 860-865: ICU's IBM tables take 0xE6 as U+03BC GREEK SMALL LETTER
//   MU; iconv, like Windows, as U+00B5 MICRO SIGN.
// - 852: ICU's ibm-852 leaves 0xAA unassigned; iconv has U+00AC NOT SIGN.
// - 864: the IBM and glibc tables disagree on the percent sign (ICU keeps
//   ASCII 0x25, iconv has U+066A ARABIC PERCENT SIGN), 0x9F (U+200B in ICU)
//   and three Arabic presentation forms.
// - 869: ICU has U+0387 GREEK ANO TELEIA and U+00B4 where iconv has U+00B7
//   and U+0384 GREEK TONOS.
// - 1253: ICU maps 0xAA, unassigned in Windows, to U+00AA.
// - 1258: iconv also encodes the combining tone marks U+0340 and U+0341 as
//   the grave and acute tone marks 0xCC and 0xEC; ICU only U+0300/U+0301.
// - 10000: U+2206 INCREMENT (ICU, Apple's later table) against U+0394 GREEK
//   CAPITAL LETTER DELTA; the Apple logo at U+F8FF (ICU) or U+E01E (iconv).
// - 10007: ICU's table has the euro sign at 0xFF where iconv keeps the
//   older U+00A4 CURRENCY SIGN.
const std::vector<Page> &Pages()
{
    static const std::set<std::string> mu = {"dE6:03BC/00B5", "e00B5:-/E6", "e03BC:E6/-"};
    static const std::vector<Page> pages = {
        {437, "CP437", mu}, {737, "CP737", {}}, {775, "CP775", {}},
        {850, "CP850", {}}, {852, "CP852", {"dAA:-/00AC", "e00AC:-/AA"}}, {855, "CP855", {}},
        {857, "CP857", {}}, {860, "CP860", mu}, {861, "CP861", mu}, {862, "CP862", mu}, {863, "CP863", mu},
        {864, "CP864", {"d25:0025/066A", "d9F:200B/-", "dD7:FEC3/FEC1", "dD8:FEC7/FEC5", "dF1:FE7C/0651",
                         "e0025:25/-", "e0651:-/F1", "e066A:-/25", "e200B:9F/-", "eFE7C:F1/-", "eFEC1:-/D7",
                         "eFEC3:D7/-", "eFEC5:-/D8", "eFEC7:D8/-"}},
        {865, "CP865", mu}, {866, "CP866", {}},
        {869, "CP869", {"d88:0387/00B7", "dEF:00B4/0384", "e00B4:EF/-", "e00B7:-/88", "e0384:-/EF", "e0387:88/-"}},
        {874, "CP874", {}}, {1250, "CP1250", {}}, {1251, "CP1251", {}}, {1252, "CP1252", {}},
        {1253, "CP1253", {"dAA:00AA/-", "e00AA:AA/-"}}, {1254, "CP1254", {}}, {1255, "CP1255", {}},
        {1256, "CP1256", {}}, {1257, "CP1257", {}}, {1258, "CP1258", {"e0340:-/CC", "e0341:-/EC"}},
        {10000, "MACINTOSH", {"dC6:2206/0394", "dF0:F8FF/E01E", "e0394:-/C6", "e2206:C6/-", "eE01E:-/F0", "eF8FF:F0/-"}},
        {10007, "MAC-CYRILLIC", {"dFF:20AC/00A4", "e00A4:-/FF", "e20AC:FF/-"}},
        {20866, "KOI8-R", {}}, {21866, "KOI8-U", {}}, {28591, "ISO-8859-1", {}}, {28592, "ISO-8859-2", {}},
        {28593, "ISO-8859-3", {}}, {28594, "ISO-8859-4", {}}, {28595, "ISO-8859-5", {}}, {28596, "ISO-8859-6", {}},
        {28597, "ISO-8859-7", {}}, {28598, "ISO-8859-8", {}}, {28599, "ISO-8859-9", {}}, {28600, "ISO-8859-10", {}},
        {28601, "ISO-8859-11", {}}, {28603, "ISO-8859-13", {}}, {28604, "ISO-8859-14", {}}, {28605, "ISO-8859-15", {}},
    };
    return pages;
}

std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The file's fallback table as a map from every BMP value, '?' where it
// has no pair.
std::vector<uint8_t> FallbackBytes(const tablefile::Bytes &file)
{
    std::vector<uint8_t> bytes(0x10000, '?');
    tablefile::Contents contents;
    tablefile::Problem problem;
    EXPECT_TRUE(tablefile::ReadContents(file, &contents, &problem));
    for (uint32_t at = 0; at + 4 <= (contents.fallbackSize & 0xFFFF); at += 4)
        bytes[data::U16(file, contents.fallbackOffset + at)] = file[contents.fallbackOffset + at + 2];
    return bytes;
}

// The BMP values in one of ICU's sets for a converter.
std::vector<bool> IcuSet(UConverter *converter, UConverterUnicodeSet which)
{
    UErrorCode status = U_ZERO_ERROR;
    USet *set = uset_openEmpty();
    ucnv_getUnicodeSet(converter, set, which, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    std::vector<bool> members(0x10000);
    for (uint32_t u = 0; u < 0x10000; ++u)
        members[u] = uset_contains(set, static_cast<UChar32>(u));
    uset_close(set);
    return members;
}

class TranslateData : public ::testing::Test {
protected:
    static void SetUpTestSuite() { file_ = new tablefile::Bytes(data::DefaultFile()); }
    static void TearDownTestSuite() { delete file_; }
    void SetUp() override { handle_ = data::Open(); }
    void TearDown() override { tuIntlTerminate(handle_); }

    std::vector<uint8_t> Translate(uint16_t fromCp, const std::vector<uint8_t> &src, uint16_t toCp)
    {
        std::vector<uint8_t> dst(2 * src.size() + 16, 0xCC);
        EXPECT_EQ(tuIntlTranslateStr(handle_, fromCp, src.data(), static_cast<uint32_t>(src.size()), toCp,
                                     dst.data(), 0, 0),
                  INTL_OK)
            << fromCp << " -> " << toCp;
        return dst;
    }

    static tablefile::Bytes *file_;
    IntlHandle *handle_ = nullptr;
};

tablefile::Bytes *TranslateData::file_ = nullptr;

// Every byte to Unicode and every BMP value from Unicode: what ICU's
// converter maps, the library maps the same way; what ICU lacks comes out
// as U+FFFD, or as '?' after the fallback table.  The controls map to
// themselves.
TEST_F(TranslateData, SingleBytePagesAgreeWithIcu)
{
    std::vector<uint8_t> bytes(256), units(2 * 0x10000);
    for (unsigned b = 0; b < 256; ++b)
        bytes[b] = static_cast<uint8_t>(b);
    for (uint32_t u = 0; u < 0x10000; ++u)
        units[2 * u] = static_cast<uint8_t>(u), units[2 * u + 1] = static_cast<uint8_t>(u >> 8);
    const std::vector<uint8_t> fallback = FallbackBytes(*file_);
    size_t bestFits = 0, bestFitsFollowed = 0;
    for (const Page &page : Pages()) {
        SCOPED_TRACE(page.cp);
        Icu icu(icudata::ConverterName(page.cp));
        Icu loose(icudata::ConverterName(page.cp), true);
        std::vector<uint8_t> decoded = Translate(page.cp, bytes, CP_UNICODE);
        for (unsigned b = 0; b < 256; ++b) {
            int expected = IsControl(b) ? static_cast<int>(b) : icu.Decode(std::string(1, static_cast<char>(b)));
            ASSERT_EQ(data::U16(decoded, 2 * b), expected < 0 ? 0xFFFD : expected) << "byte " << Hex(b, 2);
        }
        const std::vector<bool> roundTrip = IcuSet(icu.converter, UCNV_ROUNDTRIP_SET);
        const std::vector<bool> withFits = IcuSet(icu.converter, UCNV_ROUNDTRIP_AND_FALLBACK_SET);
        std::vector<uint8_t> encoded = Translate(CP_UNICODE, units, page.cp);
        for (uint32_t u = 0; u < 0x10000; ++u) {
            const uint8_t got = encoded[u];
            if (IsControl(u)) {
                ASSERT_EQ(got, u) << "U+" << Hex(u, 4);
                continue;
            }
            if (roundTrip[u]) {
                std::string icuBytes = icu.Encode(static_cast<uint16_t>(u));
                ASSERT_EQ(icuBytes.size(), 1u);
                // ICU's rotated controls: the control byte stays with its control.
                ASSERT_EQ(got, IsControl(static_cast<uint8_t>(icuBytes[0])) ? '?' : static_cast<uint8_t>(icuBytes[0]))
                    << "U+" << Hex(u, 4);
                continue;
            }
            ASSERT_EQ(got, fallback[u]) << "U+" << Hex(u, 4);
            if (withFits[u]) {
                std::string fit = loose.Encode(static_cast<uint16_t>(u));
                ++bestFits;
                bestFitsFollowed += fit.size() == 1 && static_cast<uint8_t>(fit[0]) == got;
            }
        }
    }
    std::printf("ICU's one-way best fits: %zu, of which the fallback table gives the same byte: %zu\n", bestFits,
                bestFitsFollowed);
}

// The same bytes and values against glibc's iconv: every difference is one
// of the explained ones above.
TEST_F(TranslateData, SingleBytePagesAgreeWithIconv)
{
    std::vector<uint8_t> bytes(256), units(2 * 0x10000);
    for (unsigned b = 0; b < 256; ++b)
        bytes[b] = static_cast<uint8_t>(b);
    for (uint32_t u = 0; u < 0x10000; ++u)
        units[2 * u] = static_cast<uint8_t>(u), units[2 * u + 1] = static_cast<uint8_t>(u >> 8);
    for (const Page &page : Pages()) {
        SCOPED_TRACE(page.cp);
        Iconv reference(page.iconvName);
        ASSERT_TRUE(reference.Known()) << page.iconvName;
        std::vector<uint8_t> decoded = Translate(page.cp, bytes, CP_UNICODE);
        std::vector<uint8_t> encoded = Translate(CP_UNICODE, units, page.cp);
        std::set<std::string> differences;
        std::set<uint16_t> undefinedInIconv;  // C1 or private use here, nothing in iconv
        for (unsigned b = 0; b < 256; ++b) {
            uint16_t ours = data::U16(decoded, 2 * b);
            int theirs = reference.Decode(std::string(1, static_cast<char>(b)));
            if (theirs == ours || (theirs < 0 && ours == 0xFFFD))
                continue;
            if (theirs < 0 && ((ours == b && b >= 0x80 && b < 0xA0) || (ours >= 0xE000 && ours < 0xF900))) {
                undefinedInIconv.insert(ours);
                continue;
            }
            differences.insert("d" + Hex(b, 2) + ":" + (ours == 0xFFFD ? "-" : Hex(ours, 4)) + "/" +
                               (theirs < 0 ? "-" : Hex(static_cast<unsigned>(theirs), 4)));
        }
        for (uint32_t u = 0; u < 0x10000; ++u) {
            if (u >= 0xD800 && u < 0xE000)
                continue;
            std::string theirs = reference.Encode(static_cast<uint16_t>(u));
            // Ours is a mapping when it decodes back to u.
            const uint8_t got = encoded[u];
            const bool mapped = data::U16(decoded, 2 * got) == u;
            if (theirs.size() == 1 && mapped && static_cast<uint8_t>(theirs[0]) == got)
                continue;
            if (theirs.size() != 1 && (!mapped || undefinedInIconv.count(static_cast<uint16_t>(u))))
                continue;
            differences.insert("e" + Hex(u, 4) + ":" + (mapped ? Hex(got, 2) : "-") + "/" +
                               (theirs.size() == 1 ? Hex(static_cast<uint8_t>(theirs[0]), 2) : "-"));
        }
        EXPECT_EQ(differences, page.differences);
    }
}

// Every double-byte code that ICU's Windows Shift-JIS converter knows,
// decoded by the library as by ICU and by iconv (they agree on every one),
// and every character encoded back as ICU encodes it.  Leads 0xF0-0xF9 (the
// user-defined area, private use in Unicode) are not part of the grid: by
// its layout they read the rows of 0xE4-0xEE.
TEST_F(TranslateData, ShiftJisRoundTripsOverEveryDoubleByteCode)
{
    Icu icu(icudata::ConverterName(CP_SJIS));
    Iconv reference("CP932");
    ASSERT_TRUE(reference.Known());
    std::vector<uint8_t> text;
    std::vector<uint16_t> expected;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if ((lead > 0x9F && lead < 0xE0) || (lead >= 0xF0 && lead <= 0xF9))
            continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string code = {static_cast<char>(lead), static_cast<char>(trail)};
            int u = icu.Decode(code);
            if (u < 0)
                continue;
            ASSERT_EQ(reference.Decode(code), u) << Hex(lead, 2) << Hex(trail, 2);
            text.push_back(static_cast<uint8_t>(lead));
            text.push_back(static_cast<uint8_t>(trail));
            expected.push_back(static_cast<uint16_t>(u));
        }
    }
    ASSERT_GT(expected.size(), 7000u);
    std::vector<uint8_t> unicode = Translate(CP_SJIS, text, CP_UNICODE);
    std::vector<uint8_t> units;
    std::string icuBack;
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(data::U16(unicode, 2 * i), expected[i]) << Hex(text[2 * i], 2) << Hex(text[2 * i + 1], 2);
        units.push_back(static_cast<uint8_t>(expected[i]));
        units.push_back(static_cast<uint8_t>(expected[i] >> 8));
        icuBack += icu.Encode(expected[i]);
    }
    ASSERT_EQ(icuBack.size(), text.size());  // every character has a double-byte code
    std::vector<uint8_t> back = Translate(CP_UNICODE, units, CP_SJIS);
    EXPECT_EQ(std::string(back.begin(), back.begin() + static_cast<long>(icuBack.size())), icuBack);
    // ICU's choice among the NEC and IBM duplicates decodes to the same text.
    std::vector<uint8_t> again = Translate(CP_SJIS, std::vector<uint8_t>(back.begin(), back.begin() + static_cast<long>(text.size())), CP_UNICODE);
    EXPECT_TRUE(std::equal(unicode.begin(), unicode.begin() + static_cast<long>(2 * expected.size()), again.begin()));

    // The single bytes: ASCII, halfwidth katakana, and what ICU lacks.
    std::vector<uint8_t> singles;
    for (unsigned b = 0; b < 256; ++b)
        if (!(b >= 0x81 && b <= 0x9F) && !(b >= 0xE0 && b <= 0xFC))
            singles.push_back(static_cast<uint8_t>(b));
    std::vector<uint8_t> decoded = Translate(CP_SJIS, singles, CP_UNICODE);
    for (size_t i = 0; i < singles.size(); ++i) {
        int u = IsControl(singles[i]) ? singles[i] : icu.Decode(std::string(1, static_cast<char>(singles[i])));
        EXPECT_EQ(data::U16(decoded, 2 * i), u < 0 ? 0xFFFD : u) << Hex(singles[i], 2);
    }
}

// Every BMP value into Shift-JIS: ICU's round-trip code where it has one,
// else '?' or the fallback table's ASCII; against iconv's CP932 the same
// codes, apart from iconv's one-way mappings (characters ICU's table
// reaches only as best fits: ¢ £ ¥ ¬ and four dashes and lines).
TEST_F(TranslateData, ShiftJisFromUnicodeAgreesWithIcuAndIconv)
{
    Icu icu(icudata::ConverterName(CP_SJIS));
    Iconv reference("CP932");
    ASSERT_TRUE(reference.Known());
    const std::vector<uint8_t> fallback = FallbackBytes(*file_);
    std::set<std::string> differences;
    for (uint32_t u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u < 0xE000)
            continue;
        const uint8_t unit[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
        uint8_t out[4] = {0xCC, 0xCC, 0xCC, 0xCC};
        ASSERT_EQ(tuIntlTranslateStr(handle_, CP_UNICODE, unit, 2, CP_SJIS, out, 0, 0), INTL_OK);
        const bool lead = (out[0] >= 0x81 && out[0] <= 0x9F) || (out[0] >= 0xE0 && out[0] <= 0xFC);
        const std::string ours(reinterpret_cast<char *>(out), lead ? 2 : 1);
        ASSERT_EQ(out[lead ? 2 : 1], 0xCC);
        std::string icuBytes = data::IsControl(u) ? std::string(1, static_cast<char>(u)) : icu.Encode(uint16_t(u));
        if (!data::IsControl(u) && (icu.Decode(icuBytes) != static_cast<int>(u) ||
                                    (icuBytes.size() == 1 && data::IsControl(static_cast<uint8_t>(icuBytes[0])))))
            icuBytes.clear();  // no round trip (or one of ICU's rotated controls)
        if (!icuBytes.empty()) {
            ASSERT_EQ(ours, icuBytes) << "U+" << Hex(u, 4);
        }
        std::string theirs = data::IsControl(u) ? std::string(1, static_cast<char>(u)) : reference.Encode(uint16_t(u));
        if (ours == theirs)
            continue;
        ASSERT_TRUE(ours == "?" || (ours.size() == 1 && static_cast<uint8_t>(ours[0]) == fallback[u]))
            << "U+" << Hex(u, 4);
        if (!theirs.empty())
            differences.insert(Hex(u, 4));
    }
    EXPECT_EQ(differences,
              (std::set<std::string>{"00A2", "00A3", "00A5", "00AC", "2014", "2016", "203E", "2212", "301C"}));
}

// Shift-JIS to and from single-byte code pages goes through 17316: the
// fullwidth forms reach the single-byte page as ASCII.
TEST_F(TranslateData, ShiftJisToSingleBytePages)
{
    struct Case {
        uint16_t fromCp;
        std::vector<uint8_t> src;
        uint16_t toCp;
        std::vector<uint8_t> dst;
    };
    const Case cases[] = {
        // "Ａ１！" fullwidth, an ideographic space, "あ", halfwidth "ｱ".
        {CP_SJIS, {0x82, 0x60, 0x82, 0x50, 0x81, 0x49, 0x81, 0x40, 0x82, 0xA0, 0xB1}, 1252,
         {'A', '1', '!', ' ', '?', '?'}},
        {CP_SJIS, {0x82, 0x60, 0xB1, 'x'}, CP_SJIS_ALT, {'A', 0xB1, 'x'}},
        {CP_SJIS_ALT, {0x82, 0x60, 0xB1}, CP_SJIS, {'A', 0xB1}},
        // "Größe" in 1252: no umlauts or ß in 932; the fallback gives o, and
        // ß has no one-letter approximation.
        {1252, {'G', 'r', 0xF6, 0xDF, 'e'}, CP_SJIS, {'G', 'r', 'o', '?', 'e'}},
        {1252, {0x80}, CP_SJIS, {'?'}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> out = Translate(c.fromCp, c.src, c.toCp);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(c.dst.size())), c.dst)
            << c.fromCp << " -> " << c.toCp;
    }
}

} // namespace
