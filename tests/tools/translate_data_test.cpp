// The library on the default table file, translating every byte of every
// single-byte code page and every BMP value, compared with ICU's converters
// and with glibc's iconv; Shift-JIS over every double-byte code.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unicode/uset.h>

#include "data_support.h"
#include "format/table_file.h"
#include "icudata/codepage.h"

namespace {

using data::Icu;
using data::Iconv;
using data::IsControl;

// A page and its names in the sources: ICU's converter is the pinned one
// (none where ICU lacks the page); the mapping file tables/mappings/cpNNN.txt,
// from Python's codecs, where Python has the page.
struct Page {
    uint16_t cp;
    const char *iconvName;  // null: iconv lacks it
    // Every way a source differs from the file, as "S:dBB:UUUU/VVVV" (byte
    // BB decodes to UUUU here and VVVV in source S, "-" for none) and
    // "S:eUUUU:BB/CC" (U+UUUU encodes to BB here and CC in S); S is icu,
    // iconv or py.  Not listed: a byte a source leaves undefined that the
    // file maps, as Windows does, to the C1 control of the same value or to
    // private use; ICU's rotated controls (0x1A, 0x1C, 0x7F), which the file
    // maps to themselves.
    std::set<std::string> differences;
};

// The differences, explained:
// - 437, 860-865: ICU's IBM tables take 0xE6 as U+03BC GREEK SMALL LETTER
//   MU; the owner (Windows) and iconv as U+00B5 MICRO SIGN.
// - 852: ICU's ibm-852 leaves 0xAA unassigned; the others have U+00AC.
// - 864: ICU keeps ASCII's percent sign at 0x25, Windows and iconv have
//   U+066A ARABIC PERCENT SIGN (the file still encodes '%' to 0x25, one
//   way); ICU has U+200B at 0x9F and other forms at 0xD7, 0xD8 and 0xF1.
// - 869: ICU has U+0387 GREEK ANO TELEIA and U+00B4 where the others have
//   U+00B7 and U+0384 GREEK TONOS.
// - 1125: ICU has U+00F7 and U+00B1 at 0xFA and 0xFB, the others U+00B7
//   and U+221A.
// - 1253: ICU maps 0xAA to U+00AA, Windows to private use (U+F8F9).
// - 1255: Windows has U+05BA HEBREW POINT HOLAM HASER FOR VAV at 0xCA, a
//   later addition the others lack.
// - 1258: iconv also encodes the combining tone marks U+0340 and U+0341 as
//   the grave and acute tone marks 0xCC and 0xEC; ICU only U+0300/U+0301.
// - 10000: U+2206 INCREMENT (ICU, Apple's later table) against iconv's
//   U+0394 GREEK CAPITAL LETTER DELTA; the Apple logo at U+F8FF or U+E01E.
// - 10007: the euro sign at 0xFF (Apple's later table) where iconv keeps
//   the older U+00A4 CURRENCY SIGN.
// - 10079: iconv's MAC-IS is an older table than Apple's (no euro, the
//   dashes swapped, Ý ý Ð ð elsewhere).
// - 875: Windows maps the bytes IBM leaves undefined to U+001A SUB; iconv
//   has U+2207 and U+00B7 at 0x74 and 0xDD and nothing at 0x6A.
// - 1026: ICU has the Turkish lira at 0x9A where Windows and iconv keep
//   U+00AA; iconv has U+02DB and U+2014 at 0x9D and 0xBC.
// - 20273: Python's cp273 (not Windows' table) has U+203E at 0xBC where ICU
//   and iconv have U+00AF MACRON.
// - 870, 20278, 20285, 20871: iconv's tables differ from IBM's (ICU) on one
//   or two bytes (U+00B7/U+02D9, É and \\ swapped, U+203E for U+00AF, Þ and þ
//   swapped).
// - 1140-1149: iconv also encodes U+203E OVERLINE, one way, to the byte of
//   U+00AF MACRON.
// - 20290: not against iconv, whose IBM290 is the older table (fullwidth
//   katakana and punctuation where IBM's and Windows' have the halfwidth
//   forms, and none of the lowercase letters of the extended page).
// - 20420: ICU has U+200B at 0x45, which iconv leaves undefined.
// - 20424 (from Python's cp424, which iconv follows on these): ICU has
//   U+2022 BULLET and U+203E OVERLINE at 0xB3 and 0xBC, the others U+00B7
//   and U+00AF; iconv has U+21D4 at 0x78 for U+2017 and nothing at 0x8F.
const std::vector<Page> &Pages()
{
    static const std::set<std::string> mu = {"icu:dE6:00B5/03BC", "icu:e00B5:E6/-", "icu:e03BC:-/E6"};
    static const std::set<std::string> overline = {"iconv:e203E:-/BC"};
    static const std::vector<Page> pages = {
        {437, "CP437", mu},
        {720, nullptr, {}},
        {737, "CP737", {}},
        {775, "CP775", {}},
        {850, "CP850", {}},
        {852, "CP852", {"icu:dAA:00AC/-", "icu:e00AC:AA/-"}},
        {855, "CP855", {}},
        {857, "CP857", {}},
        {858, "CP858", {}},
        {860, "CP860", mu},
        {861, "CP861", mu},
        {862, "CP862", mu},
        {863, "CP863", mu},
        {864, "CP864", {"icu:d25:066A/0025", "icu:d9F:-/200B", "icu:dD7:FEC1/FEC3", "icu:dD8:FEC5/FEC7",
             "icu:dF1:0651/FE7C", "icu:e0025:-/25", "icu:e0651:F1/-", "icu:e066A:25/-", "icu:e200B:-/9F",
             "icu:eFE7C:-/F1", "icu:eFEC1:D7/-", "icu:eFEC3:-/D7", "icu:eFEC5:D8/-", "icu:eFEC7:-/D8"}},
        {865, "CP865", mu},
        {866, "CP866", {}},
        {869, "CP869", {"icu:d88:00B7/0387", "icu:dEF:0384/00B4", "icu:e00B4:-/EF", "icu:e00B7:88/-", "icu:e0384:EF/-",
             "icu:e0387:-/88"}},
        {1125, "CP1125", {"icu:dFA:00B7/00F7", "icu:dFB:221A/00B1", "icu:e00B1:-/FB", "icu:e00B7:FA/-", "icu:e00F7:-/FA",
             "icu:e221A:FB/-"}},
        {874, "CP874", {}},
        {1250, "CP1250", {}},
        {1251, "CP1251", {}},
        {1252, "CP1252", {}},
        {1253, "CP1253", {"icu:dAA:F8F9/00AA", "icu:e00AA:-/AA", "icu:eF8F9:AA/-"}},
        {1254, "CP1254", {}},
        {1255, "CP1255", {"iconv:dCA:05BA/-", "iconv:e05BA:CA/-", "icu:dCA:05BA/-", "icu:e05BA:CA/-", "py:dCA:05BA/-",
             "py:e05BA:CA/-"}},
        {1256, "CP1256", {}},
        {1257, "CP1257", {}},
        {1258, "CP1258", {"iconv:e0340:-/CC", "iconv:e0341:-/EC"}},
        {10000, "MACINTOSH", {"iconv:dC6:2206/0394", "iconv:dF0:F8FF/E01E", "iconv:e0394:-/C6", "iconv:e2206:C6/-",
             "iconv:eE01E:-/F0", "iconv:eF8FF:F0/-"}},
        {10006, nullptr, {}},
        {10007, "MAC-CYRILLIC", {"iconv:dFF:20AC/00A4", "iconv:e00A4:-/FF", "iconv:e20AC:FF/-"}},
        {10017, "MAC-UK", {}},
        {10029, "MAC-CENTRALEUROPE", {}},
        {10079, "MAC-IS", {"iconv:dA0:00DD/2020", "iconv:dC6:2206/0394", "iconv:dD0:2013/2014", "iconv:dD1:2014/2013",
             "iconv:dD7:25CA/25C6", "iconv:dDB:20AC/00A4", "iconv:dDC:00D0/0110", "iconv:dDD:00F0/0111",
             "iconv:dE0:00FD/2021", "iconv:dF0:F8FF/E01E", "iconv:dF6:02C6/-", "iconv:dF7:02DC/-",
             "iconv:e00A4:-/DB", "iconv:e00D0:DC/-", "iconv:e00DD:A0/-", "iconv:e00F0:DD/-",
             "iconv:e00FD:E0/-", "iconv:e0110:-/DC", "iconv:e0111:-/DD", "iconv:e02C6:F6/-",
             "iconv:e02DC:F7/-", "iconv:e0394:-/C6", "iconv:e2013:D0/D1", "iconv:e2014:D1/D0",
             "iconv:e2020:-/A0", "iconv:e2021:-/E0", "iconv:e20AC:DB/-", "iconv:e2206:C6/-",
             "iconv:e25C6:-/D7", "iconv:e25CA:D7/-", "iconv:eE01E:-/F0", "iconv:eF8FF:F0/-"}},
        {10081, nullptr, {}},
        {20127, "ANSI_X3.4-1968", {}},
        {20866, "KOI8-R", {}},
        {21866, "KOI8-U", {}},
        {28591, "ISO-8859-1", {}},
        {28592, "ISO-8859-2", {}},
        {28593, "ISO-8859-3", {}},
        {28594, "ISO-8859-4", {}},
        {28595, "ISO-8859-5", {}},
        {28596, "ISO-8859-6", {}},
        {28597, "ISO-8859-7", {}},
        {28598, "ISO-8859-8", {}},
        {28599, "ISO-8859-9", {}},
        {28600, "ISO-8859-10", {}},
        {28601, "ISO-8859-11", {}},
        {28603, "ISO-8859-13", {}},
        {28604, "ISO-8859-14", {}},
        {28605, "ISO-8859-15", {}},
        {28606, "ISO-8859-16", {}},
        {37, "IBM037", {}},
        {500, "IBM500", {}},
        {870, "IBM870", {"iconv:dB0:02D9/00B7", "iconv:e00B7:-/B0", "iconv:e02D9:B0/-"}},
        {875, "IBM875", {"iconv:d6A:007C/-", "iconv:d74:00A0/2207", "iconv:dDC:001A/-", "iconv:dDD:0387/00B7",
             "iconv:dE1:001A/-", "iconv:dEC:001A/-", "iconv:dED:001A/-", "iconv:dFC:001A/-",
             "iconv:dFD:001A/-", "iconv:e007C:6A/-", "iconv:e00A0:74/-", "iconv:e00B7:-/DD",
             "iconv:e0387:DD/-", "iconv:e2207:-/74", "icu:dDC:001A/-", "icu:dE1:001A/-", "icu:dEC:001A/-",
             "icu:dED:001A/-", "icu:dFC:001A/-", "icu:dFD:001A/-"}},
        {1026, "IBM1026", {"iconv:d9D:00B8/02DB", "iconv:dBC:00AF/2014", "iconv:e00AF:BC/-", "iconv:e00B8:9D/-",
             "iconv:e02DB:-/9D", "iconv:e2014:-/BC", "icu:d9A:00AA/20BA", "icu:e00AA:9A/-",
             "icu:e20BA:-/9A"}},
        {1047, "IBM1047", {}},
        {1140, "IBM1140", overline},
        {1141, "IBM1141", overline},
        {1142, "IBM1142", overline},
        {1143, "IBM1143", overline},
        {1144, "IBM1144", overline},
        {1145, "IBM1145", overline},
        {1146, "IBM1146", {"iconv:e203E:-/A1"}},
        {1147, "IBM1147", overline},
        {1148, "IBM1148", overline},
        {1149, "IBM1149", overline},
        {20273, "IBM273", {"py:dBC:00AF/203E", "py:e00AF:BC/-", "py:e203E:-/BC"}},
        {20277, "IBM277", {}},
        {20278, "IBM278", {"iconv:d71:005C/00C9", "iconv:dE0:00C9/005C", "iconv:e005C:71/E0", "iconv:e00C9:E0/71"}},
        {20280, "IBM280", {}},
        {20284, "IBM284", {}},
        {20285, "IBM285", {"iconv:dA1:00AF/203E", "iconv:e00AF:A1/-", "iconv:e203E:-/A1"}},
        {20297, "IBM297", {}},
        {20871, "IBM871", {"iconv:d4A:00DE/00FE", "iconv:dC0:00FE/00DE", "iconv:e00DE:4A/C0", "iconv:e00FE:C0/4A"}},
        {20880, "IBM880", {}},
        {20905, "IBM905", {}},
        {708, "ASMO-708", {}},
        {10004, nullptr, {}},
        {10010, nullptr, {}},
        {10082, nullptr, {}},
        {20106, "DIN_66003", {}},
        {20107, "SEN_850200_B", {}},
        {20108, "NS_4551-1", {}},
        {20290, nullptr, {}},
        {20420, "IBM420", {"iconv:d45:200B/-", "iconv:e200B:45/-"}},
        {20423, "IBM423", {}},
        {20424, "IBM424", {"iconv:d78:2017/21D4", "iconv:d8F:00B1/-", "iconv:e00B1:8F/-", "iconv:e2017:78/-",
             "iconv:e21D4:-/78", "icu:dB3:00B7/2022", "icu:dBC:00AF/203E", "icu:e00AF:BC/-", "icu:e00B7:B3/-",
             "icu:e2022:-/B3", "icu:e203E:-/BC"}},
        {20838, nullptr, {}},
        {21025, "IBM1025", {}},
        {38598, "ISO-8859-8", {}},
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

// One source's view of a single-byte page: what each byte decodes to (-1:
// undefined) and, for each BMP value, the byte it encodes to (-1: none).
struct View {
    std::vector<int> decode = std::vector<int>(256, -1);
    std::vector<int> encode = std::vector<int>(0x10000, -1);
};

std::string SourceRoot()
{
    return TINTL_SOURCE_DIR;  // not __FILE__, which -ffile-prefix-map makes relative
}

View IcuView(const char *name)
{
    View view;
    Icu icu(name);
    for (unsigned b = 0; b < 256; ++b)
        view.decode[b] = icu.Decode(std::string(1, static_cast<char>(b)));
    const std::vector<bool> roundTrip = IcuSet(icu.converter, UCNV_ROUNDTRIP_SET);
    for (uint32_t u = 0; u < 0x10000; ++u) {
        if (!roundTrip[u])
            continue;
        std::string bytes = icu.Encode(static_cast<uint16_t>(u));
        if (bytes.size() == 1)
            view.encode[u] = static_cast<uint8_t>(bytes[0]);
    }
    return view;
}

View IconvView(const char *name)
{
    View view;
    Iconv iconv(name);
    EXPECT_TRUE(iconv.Known()) << name;
    if (!iconv.Known())
        return view;
    for (unsigned b = 0; b < 256; ++b)
        view.decode[b] = iconv.Decode(std::string(1, static_cast<char>(b)));
    for (uint32_t u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u < 0xE000)
            continue;
        std::string bytes = iconv.Encode(static_cast<uint16_t>(u));
        if (bytes.size() == 1)
            view.encode[u] = static_cast<uint8_t>(bytes[0]);
    }
    return view;
}

// A mapping file of tables/mappings, or false when there is none.
bool MappingView(uint16_t cp, View *view)
{
    std::array<uint16_t, 256> bytes;
    std::string error;
    const std::string path = SourceRoot() + "/tables/mappings/cp" + std::to_string(cp) + ".txt";
    if (!std::filesystem::exists(path))
        return false;
    EXPECT_TRUE(icudata::ReadMappingFile(path, &bytes, &error)) << error;
    for (unsigned b = 256; b-- > 0;) {
        view->decode[b] = bytes[b] == 0xFFFD ? -1 : bytes[b];
        if (bytes[b] != 0xFFFD)
            view->encode[bytes[b]] = static_cast<int>(b);
    }
    return true;
}

// The owner's best-fit file of a page, tables/mappings/bestfitNNN.txt, or
// false when there is none.
bool OwnerTableOf(uint16_t cp, icudata::OwnerTable *owner)
{
    const std::string path = SourceRoot() + "/tables/mappings/bestfit" + std::to_string(cp) + ".txt";
    if (!std::filesystem::exists(path))
        return false;
    std::string error;
    EXPECT_TRUE(icudata::ReadBestFitFile(path, owner, &error)) << error;
    return true;
}

// Every way the file's page (decoded: its 256 values; encoded: the byte of
// each BMP value) differs from a source, in the form of Page::differences.
std::set<std::string> Differences(const std::string &source, const std::vector<uint8_t> &decoded,
                                  const std::vector<uint8_t> &encoded, const View &theirs)
{
    std::set<std::string> differences;
    std::set<uint16_t> undefinedThere;  // C1 or private use here, nothing there
    for (unsigned b = 0; b < 256; ++b) {
        const uint16_t ours = data::U16(decoded, 2 * b);
        const int their = theirs.decode[b];
        if (their == ours || (their < 0 && ours == 0xFFFD))
            continue;
        if (their < 0 && ((ours == b && b >= 0x80 && b < 0xA0) || (ours >= 0xE000 && ours < 0xF900))) {
            undefinedThere.insert(ours);
            continue;
        }
        if (IsControl(b) && ours == b && their >= 0 && IsControl(static_cast<unsigned>(their)))
            continue;  // ICU's rotated controls
        differences.insert(source + ":d" + Hex(b, 2) + ":" + (ours == 0xFFFD ? "-" : Hex(ours, 4)) + "/" +
                           (their < 0 ? "-" : Hex(static_cast<unsigned>(their), 4)));
    }
    for (uint32_t u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u < 0xE000)
            continue;
        const uint8_t got = encoded[u];
        const bool mapped = data::U16(decoded, 2 * got) == u;  // ours is a mapping when it decodes back
        const int their = theirs.encode[u];
        if (their >= 0 && mapped && their == got)
            continue;
        if (their < 0 && (!mapped || undefinedThere.count(static_cast<uint16_t>(u))))
            continue;
        if (IsControl(u) && mapped && got == u && their >= 0 && IsControl(static_cast<unsigned>(their)))
            continue;
        differences.insert(source + ":e" + Hex(u, 4) + ":" + (mapped ? Hex(got, 2) : "-") + "/" +
                           (their >= 0 ? Hex(static_cast<unsigned>(their), 2) : "-"));
    }
    return differences;
}

// Every byte of every single-byte page to Unicode and every BMP value back,
// through the library on the default file, against each source that has
// the page: ICU's converter, glibc's iconv and the mapping file from
// Python's codecs.  Every difference is one of the explained ones above.
// What the file does not map comes out as the fallback table's stand-in
// (or '?') on pages with the ASCII letters.
TEST_F(TranslateData, SingleBytePagesAgreeWithTheirSources)
{
    std::vector<uint8_t> bytes(256), units(2 * 0x10000);
    for (unsigned b = 0; b < 256; ++b)
        bytes[b] = static_cast<uint8_t>(b);
    for (uint32_t u = 0; u < 0x10000; ++u)
        units[2 * u] = static_cast<uint8_t>(u), units[2 * u + 1] = static_cast<uint8_t>(u >> 8);
    const std::vector<uint8_t> fallback = FallbackBytes(*file_);
    for (const Page &page : Pages()) {
        SCOPED_TRACE(page.cp);
        const std::vector<uint8_t> decoded = Translate(page.cp, bytes, CP_UNICODE);
        const std::vector<uint8_t> encoded = Translate(CP_UNICODE, units, page.cp);
        std::set<std::string> differences;
        int sources = 0;
        auto compare = [&](const char *source, const View &view) {
            std::set<std::string> found = Differences(source, decoded, encoded, view);
            differences.insert(found.begin(), found.end());
            ++sources;
        };
        if (const char *converter = icudata::ConverterName(page.cp))
            compare("icu", IcuView(converter));
        if (page.iconvName)
            compare("iconv", IconvView(page.iconvName));
        View python;
        if (MappingView(page.cp, &python))
            compare("py", python);
        EXPECT_GE(sources, 1);
        EXPECT_EQ(differences, page.differences);

        // The Windows pages as their owner's best-fit file has them: every
        // byte, and every Unicode value it writes, best fits included.
        icudata::OwnerTable owner;
        const bool owned = OwnerTableOf(page.cp, &owner);
        std::vector<int> bestFit(0x10000, -1);
        if (owned) {
            for (unsigned b = 0; b < 256; ++b)
                EXPECT_EQ(data::U16(decoded, 2 * b), owner.singles[b]) << Hex(b, 2);
            for (const tablefile::Pair &pair : owner.wide) {
                EXPECT_EQ(encoded[pair.key], pair.value) << "U+" << Hex(pair.key, 4);
                bestFit[pair.key] = pair.value;
            }
        }

        bool asciiLetters = true;
        for (unsigned c : {'0', '9', 'A', 'Z', 'a', 'z'})
            asciiLetters = asciiLetters && data::U16(decoded, 2 * c) == c;
        if (!asciiLetters)
            continue;
        for (uint32_t u = 0; u < 0x10000; ++u) {
            const uint8_t got = encoded[u];
            if (data::U16(decoded, 2 * got) != u && !(u < 0x80 && got == u) && bestFit[u] < 0) {
                ASSERT_EQ(got, fallback[u]) << "U+" << Hex(u, 4);
            }
        }
    }
}

// The owner's round-trip table of 932 (tables/mappings/cp932.txt): code
// (one byte, or lead * 256 + trail) -> Unicode value.
std::map<uint16_t, uint16_t> OwnerRoundTrips()
{
    std::map<uint16_t, uint16_t> codes;
    std::ifstream in(SourceRoot() + "/tables/mappings/cp932.txt");
    EXPECT_TRUE(in);
    for (std::string line; std::getline(in, line);) {
        unsigned code = 0, u = 0;
        if (line[0] != '#' && std::sscanf(line.c_str(), "0x%x 0x%x", &code, &u) == 2)
            codes[static_cast<uint16_t>(code)] = static_cast<uint16_t>(u);
    }
    return codes;
}

// Every one of 932's 11,476 codes (196 single bytes, 60 lead bytes times
// 188 trail bytes) decodes as the owner's best-fit file has it, U+FFFD
// where it has no character, and the round-trip table agrees; every
// character the owner maps from Unicode, round trips and best fits,
// encodes to the owner's code.
TEST_F(TranslateData, ShiftJisIsTheOwnersTable)
{
    icudata::OwnerTable owner;
    ASSERT_TRUE(OwnerTableOf(CP_SJIS, &owner));
    std::map<uint16_t, uint16_t> defined;
    for (unsigned b = 0; b < 256; ++b)
        if (owner.singles[b] != 0xFFFD)
            defined[static_cast<uint16_t>(b)] = owner.singles[b];
    for (const tablefile::Pair &pair : owner.codes)
        defined[pair.key] = pair.value;
    const std::map<uint16_t, uint16_t> roundTrips = OwnerRoundTrips();
    EXPECT_EQ(roundTrips.size(), 7915u);
    for (const auto &[code, u] : roundTrips)
        EXPECT_EQ(defined.count(code) ? defined[code] : -1, u) << Hex(code, 4);
    EXPECT_EQ(defined.size(), 9800u);  // with the user-defined area and the five single bytes

    std::vector<uint8_t> text;
    std::vector<uint16_t> codes;
    for (unsigned b = 0; b < 256; ++b)
        if (!IsSjisLeadByte(static_cast<uint8_t>(b)))
            codes.push_back(static_cast<uint16_t>(b));
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFC && IsSjisLeadByte(static_cast<uint8_t>(lead)); ++trail)
            if (trail != 0x7F)
                codes.push_back(static_cast<uint16_t>(lead << 8 | trail));
    ASSERT_EQ(codes.size(), 11476u);
    for (uint16_t code : codes) {
        if (code > 0xFF)
            text.push_back(static_cast<uint8_t>(code >> 8));
        text.push_back(static_cast<uint8_t>(code));
    }
    const std::vector<uint8_t> unicode = Translate(CP_SJIS, text, CP_UNICODE);
    size_t agree = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        const auto it = defined.find(codes[i]);
        const uint16_t expected = it == defined.end() ? 0xFFFD : it->second;
        EXPECT_EQ(data::U16(unicode, 2 * i), expected) << Hex(codes[i], 4);
        agree += data::U16(unicode, 2 * i) == expected;
    }
    EXPECT_EQ(agree, codes.size());

    // From Unicode: all of the WCTABLE in one text.
    std::vector<uint8_t> units, expected;
    std::set<uint16_t> mapped, beyond;
    std::set<uint16_t> roundTripValues;
    for (const auto &[code, u] : roundTrips)
        roundTripValues.insert(u);
    for (const tablefile::Pair &pair : owner.wide) {
        units.push_back(static_cast<uint8_t>(pair.key));
        units.push_back(static_cast<uint8_t>(pair.key >> 8));
        if (pair.value > 0xFF)
            expected.push_back(static_cast<uint8_t>(pair.value >> 8));
        expected.push_back(static_cast<uint8_t>(pair.value));
        const auto it = defined.find(pair.value);
        if (it != defined.end() && it->second == pair.key)
            mapped.insert(pair.key);
        if (!roundTripValues.count(pair.key))
            beyond.insert(pair.key);
    }
    EXPECT_EQ(mapped.size(), 9402u);  // every character the owner decodes to
    EXPECT_EQ(beyond.size(), 1969u);  // what bestfit932.txt adds to cp932.txt
    for (const auto &[code, u] : defined)
        EXPECT_TRUE(mapped.count(u)) << "U+" << Hex(u, 4);
    const std::vector<uint8_t> back = Translate(CP_UNICODE, units, CP_SJIS);
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + static_cast<long>(expected.size())), expected);
}

// Every other BMP value into Shift-JIS is '?' or the fallback table's
// ASCII.  Against glibc's CP932 the owner maps none of U+2014 EM DASH,
// U+2016 DOUBLE VERTICAL LINE, U+203E OVERLINE, U+2212 MINUS SIGN and
// U+301C WAVE DASH, which glibc writes one way (it reads those codes as
// U+2015, U+2225, U+FFE3, U+FF0D and U+FF5E, as the owner does).
TEST_F(TranslateData, ShiftJisFromUnicodeBeyondTheOwnersTable)
{
    icudata::OwnerTable owner;
    ASSERT_TRUE(OwnerTableOf(CP_SJIS, &owner));
    std::vector<int> owned(0x10000, -1);
    for (const tablefile::Pair &pair : owner.wide)
        owned[pair.key] = pair.value;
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
        const bool lead = IsSjisLeadByte(out[0]);
        const std::string ours(reinterpret_cast<char *>(out), lead ? 2 : 1);
        ASSERT_EQ(out[lead ? 2 : 1], 0xCC);
        if (owned[u] < 0) {
            ASSERT_TRUE(ours == "?" || (ours.size() == 1 && static_cast<uint8_t>(ours[0]) == fallback[u]))
                << "U+" << Hex(u, 4);
        }
        const std::string theirs = reference.Encode(static_cast<uint16_t>(u));
        if (!theirs.empty() && ours != theirs)
            differences.insert(Hex(u, 4) + ":" + Hex(owned[u] < 0 ? 0 : static_cast<unsigned>(owned[u]), 4));
    }
    EXPECT_EQ(differences, (std::set<std::string>{"2014:0000", "2016:0000", "203E:0000", "2212:0000", "301C:0000"}));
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
        // "Größe" in 1252: no umlauts or ß in 932; the owner's best fits
        // give o and s.
        {1252, {'G', 'r', 0xF6, 0xDF, 'e'}, CP_SJIS, {'G', 'r', 'o', 's', 'e'}},
        {1252, {0x80}, CP_SJIS, {'?'}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> out = Translate(c.fromCp, c.src, c.toCp);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(c.dst.size())), c.dst)
            << c.fromCp << " -> " << c.toCp;
    }
}

} // namespace
