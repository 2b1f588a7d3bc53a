#include "codepage.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/utrans.h>

#include "format/table_file.h"

namespace icudata {

namespace {

// Unicode's replacement character stands for "no character" in the arrays here, so a byte that
// really decodes to U+FFFD counts as unassigned too.
constexpr uint16_t kNoChar = 0xFFFD;
// The Windows number of little-endian UTF-16; it is the other side of each pair of tables.
constexpr uint16_t kCpUnicode = 1200;
constexpr uint16_t kCpSjis = 932;
// Shares the converter of 932 in kPins, but its tables turn double-byte codes into single-byte
// forms where there is one, and write single bytes only.
constexpr uint16_t kCpSjisAlt = 17316;

// ConverterName takes the first row whose number matches, so a second row for the same page would
// have no effect.
struct Pin {
    uint16_t cp;
    const char *converter;
};

// Windows code-page numbers and the ICU tables of those pages.  The IBM PC
// and EBCDIC pages and ISO 8859-1 are the same under every alias; the
// others are named exactly because their aliases have pointed at older
// tables without the euro sign and later additions.
constexpr Pin kPins[] = {
    // IBM PC (OEM)
    {437, "ibm-437_P100-1995"}, {720, "ibm-720_P100-1997"}, {737, "ibm-737_P100-1997"},
    {775, "ibm-775_P100-1996"}, {850, "ibm-850_P100-1995"}, {852, "ibm-852_P100-1995"},
    {855, "ibm-855_P100-1995"}, {857, "ibm-857_P100-1995"}, {858, "ibm-858_P100-1997"},
    {860, "ibm-860_P100-1995"}, {861, "ibm-861_P100-1995"}, {862, "ibm-862_P100-1995"},
    {863, "ibm-863_P100-1995"}, {864, "ibm-864_X110-1999"}, {865, "ibm-865_P100-1995"},
    {866, "ibm-866_P100-1995"}, {869, "ibm-869_P100-1995"}, {1125, "ibm-1125_P100-1997"},
    // Windows
    {874, "windows-874-2000"}, {1250, "ibm-5346_P100-1998"}, {1251, "ibm-5347_P100-1998"},
    {1252, "ibm-5348_P100-1997"}, {1253, "ibm-5349_P100-1998"}, {1254, "ibm-5350_P100-1998"},
    {1255, "ibm-9447_P100-2002"}, {1256, "ibm-9448_X100-2005"}, {1257, "ibm-9449_P100-2002"},
    {1258, "ibm-5354_P100-1998"},
    // Shift-JIS
    {932, "ibm-943_P15A-2003"}, {17316, "ibm-943_P15A-2003"},
    // Macintosh
    {10000, "macos-0_2-10.2"}, {10006, "macos-6_2-10.4"}, {10007, "macos-7_3-10.2"},
    {10029, "macos-29-10.2"}, {10081, "macos-35-10.2"},
    // US-ASCII, KOI8
    {20127, "US-ASCII"}, {20866, "ibm-878_P100-1996"}, {21866, "ibm-1168_P100-2002"},
    // ISO 8859
    {28591, "ISO-8859-1"}, {28592, "ibm-912_P100-1995"}, {28593, "ibm-913_P100-2000"},
    {28594, "ibm-914_P100-1995"}, {28595, "ibm-915_P100-1995"}, {28596, "ibm-1089_P100-1995"},
    {28597, "ibm-9005_X110-2007"}, {28598, "ibm-5012_P100-1999"}, {28599, "ibm-920_P100-1995"},
    {28600, "iso-8859_10-1998"}, {28601, "iso-8859_11-2001"}, {28603, "ibm-921_P100-1995"},
    {28604, "iso-8859_14-1998"}, {28605, "ibm-923_P100-1998"},
    // Arabic ASMO 708 (ISO 8859-6), ISO 8859-8 logical order (the bytes of 28598)
    {708, "ibm-1089_P100-1995"}, {38598, "ibm-5012_P100-1999"},
    // EBCDIC
    {37, "ibm-37_P100-1995"}, {500, "ibm-500_P100-1995"}, {870, "ibm-870_P100-1995"},
    {875, "ibm-875_P100-1995"}, {1026, "ibm-1026_P100-1995"}, {1047, "ibm-1047_P100-1995"},
    {1140, "ibm-1140_P100-1997"}, {1141, "ibm-1141_P100-1997"}, {1142, "ibm-1142_P100-1997"},
    {1143, "ibm-1143_P100-1997"}, {1144, "ibm-1144_P100-1997"}, {1145, "ibm-1145_P100-1997"},
    {1146, "ibm-1146_P100-1997"}, {1147, "ibm-1147_P100-1997"}, {1148, "ibm-1148_P100-1997"},
    {1149, "ibm-1149_P100-1997"}, {20273, "ibm-273_P100-1995"}, {20277, "ibm-277_P100-1995"},
    {20278, "ibm-278_P100-1995"}, {20280, "ibm-280_P100-1995"}, {20284, "ibm-284_P100-1995"},
    {20285, "ibm-285_P100-1995"}, {20297, "ibm-297_P100-1995"}, {20871, "ibm-871_P100-1995"},
    {20290, "ibm-290_P100-1995"}, {20420, "ibm-420_X120-1999"}, {20424, "ibm-424_P100-1995"},
    {20838, "ibm-838_P100-1995"}, {21025, "ibm-1025_P100-1995"},
};

// Lets unique_ptr close the converter, so the early returns below leak nothing.
struct CloseConverter {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

// A converter that stops at every unmapped or illegal sequence and uses
// round-trip mappings only (or the one-way ones too, with fallbacks).
Converter Open(const std::string &name, bool fallbacks, std::string *error)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !converter) {
        *error = "cannot open ICU converter " + name + ": " + u_errorName(status);
        return nullptr;
    }
    // ICU's default callbacks put in a substitute character. With the STOP callbacks an unmapped
    // sequence gives a failure status instead, which Decode and Encode turn into "no mapping".
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFallback(converter.get(), fallbacks);
    // One check covers both callback calls, because ICU functions do nothing once the status holds
    // a failure.
    if (U_FAILURE(status)) {
        *error = "cannot set up ICU converter " + name + ": " + u_errorName(status);
        return nullptr;
    }
    return converter;
}

// The one BMP value that bytes decode to, or kNoChar.
uint16_t Decode(UConverter *converter, const char *bytes, int length)
{
    UErrorCode status = U_ZERO_ERROR;
    UChar out[4];
    ucnv_reset(converter);
    int32_t n = ucnv_toUChars(converter, out, 4, bytes, length, &status);
    // A table entry holds one 16-bit value, so a sequence that decodes to a surrogate pair or to a
    // letter with a combining mark (n is 2) counts as unassigned.
    if (U_FAILURE(status) || n != 1 || U_IS_SURROGATE(out[0]))
        return kNoChar;
    return out[0];
}

// The bytes that u encodes to (none when unmapped).
std::string Encode(UConverter *converter, uint16_t u)
{
    UErrorCode status = U_ZERO_ERROR;
    char out[8];
    UChar in = u;
    ucnv_reset(converter);
    int32_t n = ucnv_fromUChars(converter, out, sizeof out, &in, 1, &status);
    // A result longer than the buffer sets an overflow error, so it reads as unmapped as well; it
    // is never cut short.
    if (U_FAILURE(status) || n <= 0)
        return {};
    return std::string(out, static_cast<size_t>(n));
}

bool IsControl(unsigned value)
{
    // C0 controls and DEL. The range 0x80 to 0x9F is left out, so those bytes go through the
    // converter like other characters.
    return value < 0x20 || value == 0x7F;
}

// The single-byte characters of a converter: byte -> Unicode, controls to
// themselves.  For a double-byte converter the lead bytes are unassigned.
std::array<uint16_t, 256> SingleBytes(UConverter *converter, bool sjis)
{
    std::array<uint16_t, 256> direct{};
    for (unsigned b = 0; b < 256; ++b) {
        // Controls are set without asking the converter, whose own order for them may differ.
        if (IsControl(b)) {
            direct[b] = static_cast<uint16_t>(b);
            continue;
        }
        char byte = static_cast<char>(b);
        direct[b] = sjis && IsSjisLeadByte(static_cast<uint8_t>(b)) ? kNoChar : Decode(converter, &byte, 1);
    }
    return direct;
}

// Round-trip encoding of u: its bytes when they decode back to u (controls
// to themselves), otherwise empty.
std::string RoundTrip(UConverter *converter, uint16_t u, const std::array<uint16_t, 256> &singles)
{
    // The singles come from SingleBytes, where controls map to themselves, so both directions
    // agree on them.
    if (IsControl(u))
        return std::string(1, static_cast<char>(u));
    if (U_IS_SURROGATE(u))
        return {};
    std::string bytes = Encode(converter, u);
    if (bytes.size() == 1) {
        // Control bytes belong to the control characters alone: another character that encodes to
        // 0x1A, for example, is refused. Any other byte must give u back in singles.
        if (IsControl(static_cast<uint8_t>(bytes[0])) || singles[static_cast<uint8_t>(bytes[0])] != u)
            return {};
        return bytes;
    }
    // Two Shift-JIS codes can decode to the same character. The one kept is the code ICU encodes
    // to, and decoding it again rules out one-way mappings.
    if (bytes.size() == 2 && Decode(converter, bytes.data(), 2) == u)
        return bytes;
    return {};
}

// Whether a page's control bytes (0x00-0x1F, 0x7F) hold the control
// characters of the same set, in whatever order: then each maps to itself.
// EBCDIC pages place their controls elsewhere and keep their own mapping.
bool ControlsAreAscii(const std::array<uint16_t, 256> &toUnicode)
{
    // The test is on the set, not the order: 0x1A on U+007F passes. EBCDIC's 0x04 on U+009C fails,
    // and so does an unassigned control byte, since U+FFFD is no control.
    for (unsigned b = 0; b < 256; ++b)
        if (IsControl(b) && !IsControl(toUnicode[b]))
            return false;
    return true;
}

// Whether a page holds the ASCII letters and digits at their ASCII bytes, so
// that the fallback table's ASCII stand-ins can be written into it as they
// are.
bool LettersAreAscii(const std::array<uint16_t, 256> &toUnicode)
{
    // The range from '0' to 'z' also crosses punctuation, which isalnum leaves out; a page may
    // differ there and still pass.
    for (unsigned c = '0'; c <= 'z'; ++c)
        if (std::isalnum(static_cast<int>(c)) && toUnicode[c] != c)
            return false;
    return true;
}

// A single-byte page as read from its source, before the table rules: each
// byte's Unicode value (kNoChar: unassigned), and for each Unicode value the
// byte the source encodes it to, when that byte decodes back to it.
struct SingleByteSource {
    // Starts as U+0000 throughout, not as kNoChar, so whoever fills a source must set all 256
    // entries.
    std::array<uint16_t, 256> toUnicode{};
    // Indexed by the 16-bit Unicode value; -1 means no byte. The signed 16-bit type keeps -1 apart
    // from byte 0xFF.
    std::vector<int16_t> byteOf = std::vector<int16_t>(0x10000, -1);
};

// What each byte decodes to in a single-byte converter.
std::array<uint16_t, 256> DecodeBytes(UConverter *converter)
{
    // Unlike SingleBytes, this keeps the controls as the converter has them, because
    // ControlsAreAscii has to judge the page's own mapping.
    std::array<uint16_t, 256> toUnicode;
    for (unsigned b = 0; b < 256; ++b) {
        char byte = static_cast<char>(b);
        toUnicode[b] = Decode(converter, &byte, 1);
    }
    return toUnicode;
}

// The ICU converter's round-trip mappings.
SingleByteSource IcuSource(UConverter *converter)
{
    SingleByteSource source;
    source.toUnicode = DecodeBytes(converter);
    for (uint32_t u = 0; u < 0x10000; ++u) {
        // Half of a surrogate pair is no character by itself, so its entry stays -1.
        if (U_IS_SURROGATE(u))
            continue;
        std::string bytes = Encode(converter, static_cast<uint16_t>(u));
        // The byte must decode back to u. A mapping that works in one direction only is dropped
        // here.
        if (bytes.size() == 1 && source.toUnicode[static_cast<uint8_t>(bytes[0])] == u)
            source.byteOf[u] = static_cast<uint8_t>(bytes[0]);
    }
    return source;
}

// A mapping file's bytes; a value held by several bytes encodes to the
// first of them.
SingleByteSource MappingSource(const std::array<uint16_t, 256> &toUnicode)
{
    SingleByteSource source;
    source.toUnicode = toUnicode;
    // Counts down so that the lowest byte is stored last and wins: with 0x41 and 0xC1 both on
    // U+0041, byteOf ends as 0x41.
    for (unsigned b = 256; b-- > 0;)
        if (toUnicode[b] != kNoChar)
            source.byteOf[toUnicode[b]] = static_cast<int16_t>(b);
    return source;
}

// Upper-case and padded with zeros to at least the given digits: Hex(0x1F, 4) gives 001F. A longer
// value is printed in full.
std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// A single-byte page from its source and, when owner is not null, the
// owner's additions (see PageSource); false with a message where the two
// disagree.
bool BuildSingleByte(uint16_t cp, const SingleByteSource &source, const OwnerTable *owner,
                     const std::vector<tablefile::Pair> &standIns, std::vector<tablefile::ConvTable> *out,
                     std::string *error)
{
    std::array<uint16_t, 256> toUnicode = source.toUnicode;
    // Judged on the source's bytes before the owner's additions are merged. The answer also steers
    // the reverse mapping and the one-way additions further down.
    const bool asciiControls = ControlsAreAscii(toUnicode);
    if (asciiControls)
        for (unsigned b = 0; b < 256; ++b)
            if (IsControl(b))
                toUnicode[b] = static_cast<uint16_t>(b);
    const std::string page = "code page " + std::to_string(cp) + ": ";
    if (owner) {
        if (owner->doubleByte) {
            *error = page + "the best-fit file is of a double-byte code page";
            return false;
        }
        // The owner fills bytes that the source leaves unassigned. Where both assign a byte they
        // must agree, and a byte the owner leaves open changes nothing.
        for (unsigned b = 0; b < 256; ++b) {
            const uint16_t theirs = owner->singles[b];
            if (toUnicode[b] == kNoChar)
                toUnicode[b] = theirs;
            else if (theirs != kNoChar && theirs != toUnicode[b]) {
                *error = page + "byte 0x" + Hex(b, 2) + " is U+" + Hex(toUnicode[b], 4) + " in its source and U+" +
                         Hex(theirs, 4) + " in the best-fit file";
                return false;
            }
        }
    }
    std::vector<int> byteOf(0x10000, -1);
    for (uint32_t u = 0; u < 0x10000; ++u) {
        // On a page with ASCII controls each control character writes its own number, even where
        // the source has them in another order: if the source has 0x1A on U+001C, U+001C still
        // writes 0x1C.
        int b = source.byteOf[u];
        if (asciiControls && IsControl(u))
            b = static_cast<int>(u);
        // Checked against the merged toUnicode, so that a byte stored here reads back as the same
        // character.
        if (b >= 0 && toUnicode[static_cast<unsigned>(b)] == u)
            byteOf[u] = b;
    }
    // The owner's mappings from Unicode: the round trips of the bytes it
    // added, and its best fits, one way.
    if (owner) {
        for (const tablefile::Pair &pair : owner->wide) {
            const int b = pair.value;
            // A best fit may name a byte that decodes to another character: U+0100 on 0x41 is
            // taken while 0x41 still reads as A. Refused are values over one byte and a byte other
            // than the one the character already has.
            if (b > 0xFF || (byteOf[pair.key] >= 0 && byteOf[pair.key] != b)) {
                *error = page + "U+" + Hex(pair.key, 4) + " writes 0x" + Hex(static_cast<unsigned>(b), 2) +
                         " in the best-fit file, not as its source does";
                return false;
            }
            byteOf[pair.key] = b;
        }
    }
    // One-way additions.  A printable ASCII character that the page lacks,
    // where its byte holds another character (864's 0x25, the Arabic percent
    // sign), still encodes to that byte.
    std::vector<std::pair<uint16_t, uint8_t>> oneWay;
    // If the byte itself is unassigned, nothing is added, and the character gets the question mark
    // in the direct table.
    if (asciiControls)
        for (unsigned c = 0x20; c < 0x7F; ++c)
            if (byteOf[c] < 0 && toUnicode[c] != kNoChar)
                oneWay.push_back({static_cast<uint16_t>(c), static_cast<uint8_t>(c)});
    // On a page whose letters are not at their ASCII bytes (EBCDIC), the
    // library's fallback step would write the stand-in's ASCII byte, which
    // means something else there: the page's own byte for the stand-in is
    // stored instead, or its question mark when it lacks the stand-in.
    if (!LettersAreAscii(toUnicode)) {
        const int question = byteOf['?'];
        for (const tablefile::Pair &pair : standIns) {
            if (byteOf[pair.key] >= 0)
                continue;
            int b = byteOf[pair.value & 0xFF];
            if (b < 0)
                b = question;
            // A byte of 0x3F is not stored, being what the direct table holds for a missing
            // character anyway.
            if (b >= 0 && b != 0x3F)
                oneWay.push_back({pair.key, static_cast<uint8_t>(b)});
        }
    }
    for (const auto &[u, b] : oneWay)
        byteOf[u] = b;

    std::array<uint8_t, 256> direct;
    std::vector<tablefile::Pair> pairs;
    for (uint32_t u = 0; u < 0x10000; ++u) {
        // Below U+0100 every value needs a byte, with 0x3F for a missing one. Above that, unmapped
        // values are left out, and the pairs come in rising order because u rises.
        if (u < 256)
            direct[u] = byteOf[u] >= 0 ? static_cast<uint8_t>(byteOf[u]) : 0x3F;
        else if (byteOf[u] >= 0)
            pairs.push_back({static_cast<uint16_t>(u), static_cast<uint16_t>(byteOf[u])});
    }
    // Both tables are pushed together at the end, so a failure above leaves out as it was.
    out->push_back({cp, kCpUnicode, tablefile::ToUnicodeTable(toUnicode)});
    out->push_back({kCpUnicode, cp, tablefile::FromUnicodeTable(direct, pairs)});
    return true;
}

// Every double-byte code of a lead byte's row: trail 0x40 to 0xFC.
uint16_t DecodeSjis(UConverter *converter, unsigned lead, unsigned trail)
{
    // 0x7F is no trail byte, yet the grid keeps a column for it, so that the column is the trail
    // minus 0x40 along the whole row.
    if (trail == 0x7F)
        return kNoChar;
    const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    return Decode(converter, bytes, 2);
}

void BuildSjis(UConverter *converter, std::vector<tablefile::ConvTable> *out)
{
    // Serves twice: as the single-byte half of the table to Unicode and as the check on one-byte
    // encodings in RoundTrip.
    const std::array<uint16_t, 256> singles = SingleBytes(converter, true);

    // Rows 0-30: leads 0x81-0x9F; 31-45: 0xE0-0xEE; 46-48: 0xFA-0xFC.
    std::vector<uint16_t> grid;
    // 49 rows of 189 trails, 0x40 to 0xFC, make 9,261 entries.
    grid.reserve(49 * 189);
    for (unsigned row = 0; row < 49; ++row) {
        // Turns the row into its lead byte: row 30 is 0x9F, row 31 is 0xE0, row 45 is 0xEE and row
        // 46 is 0xFA. Leads 0xEF to 0xF9 have no row. BuildSjisOwner uses the same formula, and
        // the two must stay alike.
        unsigned lead = row < 31 ? 0x81 + row : row < 46 ? 0xE0 + (row - 31) : 0xFA + (row - 46);
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
            grid.push_back(DecodeSjis(converter, lead, trail));
    }
    out->push_back({kCpSjis, kCpUnicode, tablefile::SjisToUnicodeTable(singles, grid)});

    std::array<uint16_t, 256> direct;
    std::vector<tablefile::Pair> pairs;
    for (uint32_t u = 0; u < 0x10000; ++u) {
        std::string bytes = RoundTrip(converter, static_cast<uint16_t>(u), singles);
        // The question mark remains for an unmapped character below U+0100, where the direct table
        // needs a value; higher ones are skipped.
        uint16_t code = 0x3F;
        if (bytes.size() == 1)
            code = static_cast<uint8_t>(bytes[0]);
        else if (bytes.size() == 2)
            code = static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) << 8 | static_cast<uint8_t>(bytes[1]));
        else if (u >= 256)
            continue;
        // The question mark passes through SjisOutput like any other code, so the whole table has
        // one form.
        if (u < 256)
            direct[u] = tablefile::SjisOutput(code);
        else
            pairs.push_back({static_cast<uint16_t>(u), tablefile::SjisOutput(code)});
    }
    out->push_back({kCpUnicode, kCpSjis, tablefile::FromUnicodeSjisTable(direct, pairs)});
}

// The character a single-byte code page most likely holds for u: its
// compatibility form when that is one character below U+0100, else u.
uint16_t SingleByteForm(uint16_t u)
{
    // Full-width A (U+FF21) becomes U+0041 and the ideographic space becomes U+0020. Katakana
    // U+30A2 has no form below U+0100 and stays, as does any character for which ICU reports an
    // error.
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfkc = unorm2_getNFKCInstance(&status);
    UChar in = u;
    UChar form[8];
    int32_t n = unorm2_normalize(nfkc, &in, 1, form, 8, &status);
    if (U_SUCCESS(status) && n == 1 && form[0] < 0x100)
        return form[0];
    return u;
}

void BuildSjisAlt(UConverter *converter, std::vector<tablefile::ConvTable> *out)
{
    const std::array<uint16_t, 256> singles = SingleBytes(converter, true);
    // Listed as code and character pairs instead of a grid, so lead bytes 0xEF to 0xF9 can appear
    // too when the converter decodes them.
    std::vector<tablefile::Pair> codes;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsSjisLeadByte(static_cast<uint8_t>(lead)))
            continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            uint16_t u = DecodeSjis(converter, lead, trail);
            // Tested before the folding, so unassigned codes get no pair at all.
            if (u != kNoChar)
                codes.push_back({static_cast<uint16_t>(lead << 8 | trail), SingleByteForm(u)});
        }
    }
    out->push_back({kCpSjisAlt, kCpUnicode, tablefile::ToUnicodeTable(singles, codes)});

    std::array<uint8_t, 256> direct;
    std::vector<tablefile::Pair> pairs;
    for (uint32_t u = 0; u < 0x10000; ++u) {
        std::string bytes = RoundTrip(converter, static_cast<uint16_t>(u), singles);
        // A character with a two-byte code cannot be written here. U+00D7, which is 0x817E in
        // Shift-JIS, gets the question mark, and one above U+00FF gets no pair.
        if (u < 256)
            direct[u] = bytes.size() == 1 ? static_cast<uint8_t>(bytes[0]) : 0x3F;
        else if (bytes.size() == 1)
            pairs.push_back({static_cast<uint16_t>(u), static_cast<uint8_t>(bytes[0])});
    }
    out->push_back({kCpUnicode, kCpSjisAlt, tablefile::FromUnicodeTable(direct, pairs)});
}

// The owner's 932: its single bytes, the grid of its double-byte codes,
// and every mapping of its WCTABLE.  What the grid cannot hold (lead bytes
// 0xEF-0xF9, codes without a trail byte) must be what the library reads
// there: no character on 0xEF, the user-defined characters on 0xF0-0xF9.
bool BuildSjisOwner(const OwnerTable &owner, std::vector<tablefile::ConvTable> *out, std::string *error)
{
    // A flat array with an entry for each 16-bit code, so codes the file does not list read as
    // unassigned in the checks below.
    std::vector<uint16_t> codes(0x10000, kNoChar);
    for (const tablefile::Pair &pair : owner.codes)
        codes[pair.key] = pair.value;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsSjisLeadByte(static_cast<uint8_t>(lead)))
            continue;
        for (unsigned trail = 0; trail < 256; ++trail) {
            const auto code = static_cast<uint16_t>(lead << 8 | trail);
            const auto l = static_cast<uint8_t>(lead), t = static_cast<uint8_t>(trail);
            uint16_t must = kNoChar;  // what the library reads where the grid does not say
            // Three cases. A user-defined lead with a valid trail must hold the computed
            // character. Other leads except 0xEF with a valid trail may hold anything, since the
            // grid stores them. The rest, such as 0xEF40 or a trail of 0x20, must be unassigned.
            if (IsSjisTrailByte(t) && IsSjisUserLeadByte(l))
                must = SjisUserDefinedChar(l, t);
            else if (IsSjisTrailByte(t) && lead != 0xEF)
                continue;
            // Runs before anything is pushed, so a refused file adds no table.
            if (codes[code] != must) {
                *error = "code 0x" + Hex(code, 4) + " is U+" + Hex(codes[code], 4) +
                         " in the best-fit file, which the grid cannot hold (the library reads U+" + Hex(must, 4) +
                         ")";
                return false;
            }
        }
    }
    // Same row and column layout as in BuildSjis, because both feed SjisToUnicodeTable.
    std::vector<uint16_t> grid;
    grid.reserve(49 * 189);
    for (unsigned row = 0; row < 49; ++row) {
        unsigned lead = row < 31 ? 0x81 + row : row < 46 ? 0xE0 + (row - 31) : 0xFA + (row - 46);
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
            grid.push_back(trail == 0x7F ? kNoChar : codes[lead << 8 | trail]);
    }
    out->push_back({kCpSjis, kCpUnicode, tablefile::SjisToUnicodeTable(owner.singles, grid)});

    std::array<uint16_t, 256> direct;
    // The owner's list names mapped characters only, so each entry starts as the question mark and
    // is overwritten where there is a mapping.
    direct.fill(tablefile::SjisOutput(0x3F));
    std::vector<tablefile::Pair> pairs;
    // ReadBestFitFile fills this list from a std::map, so the characters arrive in rising order
    // and each appears once.
    for (const tablefile::Pair &pair : owner.wide) {
        if (pair.key < 256)
            direct[pair.key] = tablefile::SjisOutput(pair.value);
        else
            pairs.push_back({pair.key, tablefile::SjisOutput(pair.value)});
    }
    out->push_back({kCpUnicode, kCpSjis, tablefile::FromUnicodeSjisTable(direct, pairs)});
    return true;
}

// The owner's 932 as 17316: the same single bytes, every double-byte code
// to its character's single-byte form, and the WCTABLE's one-byte mappings.
void BuildSjisAltOwner(const OwnerTable &owner, std::vector<tablefile::ConvTable> *out)
{
    // The codes keep the order ReadBestFitFile gave them, rising by code. Several may fold to one
    // character, which does no harm in this direction.
    std::vector<tablefile::Pair> codes;
    for (const tablefile::Pair &pair : owner.codes)
        codes.push_back({pair.key, SingleByteForm(pair.value)});
    out->push_back({kCpSjisAlt, kCpUnicode, tablefile::ToUnicodeTable(owner.singles, codes)});

    std::array<uint8_t, 256> direct;
    direct.fill(0x3F);
    std::vector<tablefile::Pair> pairs;
    for (const tablefile::Pair &pair : owner.wide) {
        // Characters with a two-byte code are passed over: below U+0100 they keep the question
        // mark set above.
        if (pair.value > 0xFF)
            continue;
        if (pair.key < 256)
            direct[pair.key] = static_cast<uint8_t>(pair.value);
        else
            pairs.push_back(pair);
    }
    out->push_back({kCpUnicode, kCpSjisAlt, tablefile::FromUnicodeTable(direct, pairs)});
}

bool IsPrintableAscii(UChar c)
{
    // Zero fails this test, which lets Transliterate and the best fits use 0 for "none". DEL fails
    // too.
    return c >= 0x20 && c < 0x7F;
}

// Whether u lies in a block that holds no Latin, Greek or Cyrillic letters
// nor punctuation (CJK ideographs, Hangul, surrogates, private use): the
// transliteration is not asked about those.
bool SkipForTransliteration(uint32_t u)
{
    // Covers U+3400 to U+9FFF and U+AC00 to U+F8FF. The full-width forms near U+FF00 lie outside
    // and are still looked at.
    return (u >= 0x3400 && u < 0xA000) || (u >= 0xAC00 && u < 0xF900);
}

struct CloseTransliterator {
    void operator()(UTransliterator *t) const { utrans_close(t); }
};
using Transliterator = std::unique_ptr<UTransliterator, CloseTransliterator>;

Transliterator OpenLatinAscii(std::string *error)
{
    UErrorCode status = U_ZERO_ERROR;
    static const UChar id[] = u"Latin-ASCII";
    // The length -1 tells ICU that the name ends at its null character. No rules are passed, since
    // the name is that of a built-in transliterator.
    Transliterator t(utrans_openU(id, -1, UTRANS_FORWARD, nullptr, 0, nullptr, &status));
    if (U_FAILURE(status) || !t) {
        *error = std::string("cannot open ICU transliterator Latin-ASCII: ") + u_errorName(status);
        return nullptr;
    }
    return t;
}

// The Latin-ASCII transliteration of u when it is one character, else 0.
UChar Transliterate(UTransliterator *t, uint16_t u)
{
    UErrorCode status = U_ZERO_ERROR;
    // The spare room is for results that grow; one longer than 16 units sets an error and counts
    // as none.
    UChar text[16] = {u};
    int32_t length = 1;
    int32_t limit = 1;
    utrans_transUChars(t, text, &length, 16, 0, &limit, &status);
    // ICU updates the length in place: æ becomes "ae", so its length is 2 and the answer is 0. An
    // unchanged character gives 0 as well.
    if (U_FAILURE(status) || length != 1 || text[0] == u)
        return 0;
    return text[0];
}

// A quotation mark's ASCII form: the transliteration when it is a quote or
// an angle bracket, otherwise the straight double or single quote (the
// transliteration makes low-9 marks commas, and „ and « two characters).
UChar QuoteForm(uint16_t u, UChar transliterated)
{
    if (transliterated == '"' || transliterated == '\'' || transliterated == '<' || transliterated == '>')
        return transliterated;
    UErrorCode status = U_ZERO_ERROR;
    char name[128];
    // The Unicode name decides: U+201E, DOUBLE LOW-9 QUOTATION MARK, gives the double quote, and
    // U+201A, SINGLE LOW-9 QUOTATION MARK, the single one. If the name cannot be read, the single
    // quote is used.
    u_charName(static_cast<UChar32>(u), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
    return U_SUCCESS(status) && std::strstr(name, "DOUBLE") ? '"' : '\'';
}

// The whitespace-separated words of a line before its comment character.
std::vector<std::string> WordsOf(const std::string &line, char comment)
{
    // Without a comment character find returns npos, and substr then takes the whole line.
    // Splitting at whitespace also drops the carriage return of a file with Windows line ends,
    // which matters because the files are opened as binary.
    std::istringstream fields(line.substr(0, line.find(comment)));
    std::vector<std::string> words;
    for (std::string word; fields >> word;)
        words.push_back(word);
    return words;
}

// "0x" and one to maxDigits hex digits.
bool ParseHex(const std::string &word, size_t maxDigits, unsigned long *value)
{
    // These checks come before stoul because it throws on a word without digits or a value out of
    // range. Callers ask for at most eight digits, so the value fits 32 bits. On failure value is
    // left alone.
    if (word.size() < 3 || word.size() > 2 + maxDigits || word[0] != '0' || (word[1] != 'x' && word[1] != 'X') ||
        word.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
        return false;
    *value = std::stoul(word.substr(2), nullptr, 16);
    return true;
}

} // namespace

// Returns a pointer into the static table, which the caller must not free, or null for a page
// without a row.
const char *ConverterName(uint16_t cp)
{
    for (const Pin &pin : kPins)
        if (pin.cp == cp)
            return pin.converter;
    return nullptr;
}

bool CanOpenConverter(const std::string &name, std::string *error)
{
    // The converter is a temporary here and is closed again as soon as it has been compared.
    return Open(name, false, error) != nullptr;
}

// In the order of kPins, without the two Shift-JIS numbers, which BuildSingleByte cannot build.
std::vector<uint16_t> PinnedSingleBytePages()
{
    std::vector<uint16_t> pages;
    for (const Pin &pin : kPins)
        if (pin.cp != kCpSjis && pin.cp != kCpSjisAlt)
            pages.push_back(pin.cp);
    return pages;
}

bool ReadMappingFile(const std::string &path, std::array<uint16_t, 256> *toUnicode, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read mapping file " + path;
        return false;
    }
    // Bytes the file does not mention stay unassigned. The caller's array is overwritten even if a
    // later line turns out to be wrong.
    toUnicode->fill(kNoChar);
    // Kept apart from toUnicode because a byte may be listed without a value; it then stays at
    // kNoChar but still counts as given.
    std::array<bool, 256> seen{};
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        const std::vector<std::string> words = WordsOf(raw, '#');
        if (words.empty())
            continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        unsigned long byte = 0, u = 0;
        // A word of up to two hex digits keeps byte below 256, so it can index both arrays.
        if (words.size() > 2 || !ParseHex(words[0], 2, &byte)) {
            *error = where + "expected \"0xBB 0xUUUU\" (a byte and its Unicode value)";
            return false;
        }
        // "0x80 0x20AC" assigns the byte, while "0x80" alone leaves it unassigned. Surrogates are
        // refused, since one 16-bit entry cannot hold a full pair.
        if (words.size() == 2 && (!ParseHex(words[1], 4, &u) || (u >= 0xD800 && u < 0xE000))) {
            *error = where + "\"" + words[1] + "\" is not a Unicode value from 0x0000 to 0xFFFF outside the surrogates";
            return false;
        }
        if (seen[byte]) {
            *error = where + "byte " + words[0] + " is given twice";
            return false;
        }
        seen[byte] = true;
        if (words.size() == 2)
            (*toUnicode)[byte] = static_cast<uint16_t>(u);
    }
    return true;
}

bool ReadBestFitFile(const std::string &path, OwnerTable *table, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read best-fit file " + path;
        return false;
    }
    *table = OwnerTable{};
    table->singles.fill(kNoChar);
    // The section says how a record of two numbers is read. A record of DBCSRANGE queues its lead
    // bytes and moves to DOUBLES, each DBCSTABLE then takes the next lead from the queue, and
    // after the last one a further range may follow.
    enum Section { NONE, SINGLES, RANGES, DOUBLES, WIDE, END } section = NONE;
    uint32_t left = 0;            // records still to come in the section
    uint32_t rangesLeft = 0;      // lead-byte ranges still to come
    std::vector<unsigned> leads;  // lead bytes whose DBCSTABLE is still to come
    unsigned lead = 0;
    // Without a CPINFO line this stays kNoChar, so codes given as U+FFFD are the ones dropped at
    // the end.
    uint16_t defaultChar = kNoChar;
    // The maps find duplicates through emplace and give sorted lists to the table.
    std::map<uint16_t, uint16_t> codes, wide;
    std::string raw, where;
    // Returns false so that a caller can report and leave in one statement; where already holds
    // the path and the current line.
    auto fail = [&](const std::string &problem) {
        *error = where + problem;
        return false;
    };
    auto number = [](const std::string &word, unsigned long limit, unsigned long *value) {
        return ParseHex(word, 8, value) && *value <= limit;
    };
    // Decimal, at most six digits, so stoul cannot throw and the result fits 32 bits.
    auto count = [](const std::string &word, uint32_t *value) {
        if (word.empty() || word.size() > 6 || word.find_first_not_of("0123456789") != std::string::npos)
            return false;
        *value = static_cast<uint32_t>(std::stoul(word));
        return true;
    };
    // Stops at ENDCODEPAGE; whatever follows that tag is not read.
    for (int line = 1; section != END && std::getline(in, raw); ++line) {
        where = path + ":" + std::to_string(line) + ": ";
        const std::vector<std::string> words = WordsOf(raw, ';');
        if (words.empty())
            continue;
        const std::string &tag = words[0];
        const bool tagged = std::isalpha(static_cast<unsigned char>(tag[0])) != 0;
        // A new tag may come only when the current table has had all its records, so a table
        // shorter than its count fails here.
        if (tagged && left != 0)
            return fail(std::to_string(left) + " more records expected before " + tag);
        if (tag == "CODEPAGE") {
            continue;
        } else if (tag == "CPINFO") {
            uint32_t kind = 0;
            unsigned long ignored = 0, u = 0;
            // The kind is 1 for a single-byte page and 2 for a double-byte one. The default byte
            // is checked for form but not used.
            if (words.size() != 4 || !count(words[1], &kind) || (kind != 1 && kind != 2) ||
                !number(words[2], 0xFFFF, &ignored) || !number(words[3], 0xFFFF, &u))
                return fail("expected \"CPINFO 1|2 0xDEFAULTBYTE 0xDEFAULTCHAR\"");
            table->doubleByte = kind == 2;
            defaultChar = static_cast<uint16_t>(u);
        } else if (tag == "MBTABLE" || tag == "WCTABLE" || tag == "DBCSRANGE" || tag == "DBCSTABLE") {
            uint32_t n = 0;
            if (words.size() != 2 || !count(words[1], &n))
                return fail("expected \"" + tag + " COUNT\"");
            if (tag == "MBTABLE") {
                section = SINGLES, left = n;
            } else if (tag == "WCTABLE") {
                // Also refuses a file whose DBCSRANGE promised more ranges than it gave.
                if (!leads.empty() || rangesLeft != 0)
                    return fail("WCTABLE before the DBCSTABLE of every lead byte");
                section = WIDE, left = n;
            } else if (tag == "DBCSRANGE") {
                section = RANGES, rangesLeft = n;
            } else {
                // Tables carry no lead byte of their own; the order links them. After the range
                // 0x81 to 0x9F the first DBCSTABLE is for 0x81 and the second for 0x82.
                if (leads.empty())
                    return fail("DBCSTABLE without a lead byte left in its range");
                lead = leads.front();
                leads.erase(leads.begin());
                section = DOUBLES, left = n;
            }
        } else if (tag == "ENDCODEPAGE") {
            section = END;
        } else if (tagged || words.size() != 2) {
            // An untagged line must have exactly two words, which makes words[1] below valid.
            return fail("expected a tag or a record of two numbers");
        } else if (section == DOUBLES && left == 0 && rangesLeft != 0 && leads.empty()) {
            section = RANGES;  // the next lead-byte range follows the last table of the one before
        }
        if (tagged)
            continue;
        unsigned long a = 0, b = 0;
        if (section == RANGES) {
            // One range at a time: the tables of its lead bytes must have come before the next
            // range is accepted.
            if (rangesLeft == 0 || !leads.empty() || !number(words[0], 0xFF, &a) || !number(words[1], 0xFF, &b) ||
                b < a)
                return fail("expected a lead-byte range \"0xFIRST 0xLAST\"");
            // The range is inclusive: 0x81 to 0x9F queues 31 lead bytes.
            for (unsigned long l = a; l <= b; ++l) {
                leads.push_back(static_cast<unsigned>(l));
                table->lead[l] = true;
            }
            --rangesLeft;
            // With left at 0, a record that comes before the next DBCSTABLE tag is refused.
            section = DOUBLES;
            left = 0;
            continue;
        }
        if (section == NONE || section == END || left == 0)
            return fail("a record outside a table, or more records than its count");
        --left;
        const bool wideSection = section == WIDE;
        // Keys are Unicode values in the WCTABLE and single bytes elsewhere; in a DBCSTABLE the
        // byte is the trail.
        if (!number(words[0], wideSection ? 0xFFFF : 0xFF, &a) || !number(words[1], 0xFFFF, &b))
            return fail("\"" + words[0] + " " + words[1] + "\" is not a code and a value");
        if (section == SINGLES) {
            table->singles[a] = static_cast<uint16_t>(b);
        } else if (section == DOUBLES) {
            // Lead 0x81 with trail 0x40 makes the code 0x8140; emplace reports false if it is
            // already there.
            if (!codes.emplace(static_cast<uint16_t>(lead << 8 | a), static_cast<uint16_t>(b)).second)
                return fail("a code given twice");
        } else if (!wide.emplace(static_cast<uint16_t>(a), static_cast<uint16_t>(b)).second) {
            return fail("a Unicode value given twice");
        }
    }
    where = path + ": ";
    // Reaching the end of the file without the closing tag means the file was cut off, even if
    // each table so far was complete.
    if (section != END)
        return fail("no ENDCODEPAGE");
    if (!leads.empty() || rangesLeft != 0)
        return fail("lead bytes without their DBCSTABLE");
    // A lead byte means nothing by itself, so whatever the MBTABLE says for it is dropped. This
    // has to wait until every range is known.
    for (unsigned b = 0; b < 256; ++b)
        if (table->lead[b])
            table->singles[b] = kNoChar;
    // Codes on the default character are taken as unassigned, except the one that this character
    // itself is written as. With a default of U+30FB written as 0x8145, code 0x8145 stays and any
    // other code on U+30FB is dropped.
    const auto defaultCode = wide.find(defaultChar);
    for (const auto &[code, u] : codes)
        if (u != defaultChar || (defaultCode != wide.end() && defaultCode->second == code))
            table->codes.push_back({code, u});
    for (const auto &[u, code] : wide)
        table->wide.push_back({u, code});
    return true;
}

bool BuildCodePage(uint16_t cp, const PageSource &source, const std::vector<tablefile::Pair> &standIns,
                   std::vector<tablefile::ConvTable> *out, std::string *error)
{
    // 1200 is the Unicode side of each table, so a table from it to itself is refused, as is page
    // 0.
    if (cp == 0 || cp == kCpUnicode) {
        *error = "code page " + std::to_string(cp) + " has no conversion tables";
        return false;
    }
    const bool sjis = cp == kCpSjis || cp == kCpSjisAlt;
    OwnerTable owner;
    if (!source.bestFit.empty()) {
        // Read before the source is chosen, since the file may be the whole source, an addition to
        // another one, or unfit for this page.
        if (!ReadBestFitFile(source.bestFit, &owner, error))
            return false;
        if (sjis) {
            // For the two Shift-JIS numbers a best-fit file replaces the other sources and is not
            // merged with them.
            if (!source.converter.empty() || !source.mapping.empty() || !owner.doubleByte) {
                *error = "code page " + std::to_string(cp) +
                         " takes its tables from a double-byte best-fit file alone";
                return false;
            }
            if (cp == kCpSjisAlt) {
                BuildSjisAltOwner(owner, out);
                return true;
            }
            return BuildSjisOwner(owner, out, error);
        }
    }
    // Null tells BuildSingleByte that there is nothing to merge; an empty OwnerTable would be read
    // as real data.
    const OwnerTable *additions = source.bestFit.empty() ? nullptr : &owner;
    // A mapping file is used ahead of a converter name when both are set. A best-fit file without
    // either is its own source.
    if (!source.mapping.empty() || (source.converter.empty() && additions)) {
        if (sjis) {
            *error = "code page " + std::to_string(cp) + " is not single-byte and cannot come from a mapping file";
            return false;
        }
        // With a best-fit file alone these single bytes are the page. With a mapping file
        // ReadMappingFile refills the whole array first.
        std::array<uint16_t, 256> toUnicode = owner.singles;
        if (!source.mapping.empty() && !ReadMappingFile(source.mapping, &toUnicode, error))
            return false;
        return BuildSingleByte(cp, MappingSource(toUnicode), additions, standIns, out, error);
    }
    const std::string &converterName = source.converter;
    Converter converter = Open(converterName, false, error);
    if (!converter)
        return false;
    // The most bytes one character can take in this converter, which tells single-byte pages from
    // Shift-JIS before any table is built.
    int maxBytes = ucnv_getMaxCharSize(converter.get());
    if (sjis) {
        if (maxBytes != 2) {
            *error = "converter " + converterName + " is not a Shift-JIS converter";
            return false;
        }
        if (cp == kCpSjis)
            BuildSjis(converter.get(), out);
        else
            BuildSjisAlt(converter.get(), out);
        return true;
    }
    if (maxBytes != 1) {
        *error = "converter " + converterName + " is not single-byte (up to " + std::to_string(maxBytes) +
                 " bytes a character)";
        return false;
    }
    // The converter is needed only while IcuSource copies its mappings; the builder works on that
    // copy.
    return BuildSingleByte(cp, IcuSource(converter.get()), additions, standIns, out, error);
}

bool BuildCodePage(uint16_t cp, const std::string &converterName, std::vector<tablefile::ConvTable> *out,
                   std::string *error)
{
    return BuildCodePage(cp, PageSource{converterName, "", ""}, {}, out, error);
}

bool BuildCodePage(uint16_t cp, std::vector<tablefile::ConvTable> *out, std::string *error)
{
    // Null for an unpinned number, which has to be caught before it is turned into a std::string.
    const char *name = ConverterName(cp);
    if (!name) {
        *error = "no converter is pinned for code page " + std::to_string(cp);
        return false;
    }
    return BuildCodePage(cp, name, out, error);
}

bool BuildFallbackTable(const std::vector<std::string> &converters, tablefile::Bytes *out, std::string *error,
                        std::vector<tablefile::Pair> *pairsOut)
{
    // Best fits: u -> the byte every converter that has one agrees on, or 0
    // once two disagree.
    std::map<uint16_t, uint8_t> bestFits;
    for (const std::string &name : converters) {
        Converter strict = Open(name, false, error);
        // If the strict converter failed, the second is not opened and the first message stays in
        // error.
        Converter loose = strict ? Open(name, true, error) : nullptr;
        if (!loose)
            return false;
        if (ucnv_getMaxCharSize(loose.get()) != 1 || !LettersAreAscii(DecodeBytes(strict.get())))
            continue;  // best fits in other bytes than ASCII's (EBCDIC) say nothing about ASCII stand-ins
        for (uint32_t u = 0x80; u < 0x10000; ++u) {
            if (U_IS_SURROGATE(u) || SkipForTransliteration(u))
                continue;
            std::string bytes = Encode(loose.get(), static_cast<uint16_t>(u));
            // A best fit is a character that the loose converter writes as one byte and the strict
            // one cannot; this comparison leaves out the real round trips.
            if (bytes.size() != 1 || Encode(strict.get(), static_cast<uint16_t>(u)).size() == 1)
                continue;
            uint8_t byte = static_cast<uint8_t>(bytes[0]);
            // The first converter to have a best fit sets the value, and a byte that is not
            // printable ASCII is stored as 0.
            auto [it, added] = bestFits.emplace(static_cast<uint16_t>(u), IsPrintableAscii(byte) ? byte : 0);
            // Once 0, an entry stays 0: after 'a' from one converter and 'b' from another, a third
            // with 'a' does not bring it back.
            if (!added && it->second != byte)
                it->second = 0;
        }
    }

    Transliterator latinAscii = OpenLatinAscii(error);
    if (!latinAscii)
        return false;
    std::vector<tablefile::Pair> pairs;
    for (uint32_t u = 0x80; u < 0x10000; ++u) {
        if (U_IS_SURROGATE(u) || SkipForTransliteration(u))
            continue;
        UChar ascii = Transliterate(latinAscii.get(), static_cast<uint16_t>(u));
        // Above U+3000 quotation marks follow the transliteration alone, with no quote forced on
        // them.
        if (u < 0x3000 && u_hasBinaryProperty(static_cast<UChar32>(u), UCHAR_QUOTATION_MARK))
            ascii = QuoteForm(static_cast<uint16_t>(u), ascii);
        if (IsPrintableAscii(ascii) && ascii != '?') {
            pairs.push_back({static_cast<uint16_t>(u), ascii});
            continue;
        }
        // Reached when the transliteration gave nothing usable; a value of 0 marks converters that
        // disagreed.
        auto fit = bestFits.find(static_cast<uint16_t>(u));
        if (fit != bestFits.end() && fit->second != 0 && fit->second != '?')
            pairs.push_back({static_cast<uint16_t>(u), fit->second});
    }
    // A pair takes four bytes and the size must fit 16 bits: 16,383 pairs are 65,532 bytes, one
    // more would make 65,536.
    if (pairs.size() * 4 > 0xFFFF) {
        *error = "the fallback table has " + std::to_string(pairs.size()) + " pairs, more than 16383";
        return false;
    }
    *out = tablefile::EncodePairs(pairs);
    if (pairsOut)
        *pairsOut = std::move(pairs);
    return true;
}

bool BuildNormTable(tablefile::Bytes *out, std::string *error)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfkd = unorm2_getNFKDInstance(&status);
    if (U_FAILURE(status)) {
        *error = std::string("cannot open ICU's NFKD normaliser: ") + u_errorName(status);
        return false;
    }
    Transliterator latinAscii = OpenLatinAscii(error);
    if (!latinAscii)
        return false;

    constexpr uint32_t kLimit = 0x7FFF;  // entries; 65,534 bytes
    std::vector<uint16_t> entries(kLimit);
    uint32_t used = 0;
    for (uint32_t u = 0; u < kLimit; ++u) {
        // Each character starts as itself, so the skips below simply leave it unchanged.
        entries[u] = static_cast<uint16_t>(u);
        if (U_IS_SURROGATE(u) || u < 0x80 || SkipForTransliteration(u))
            continue;
        uint16_t base = 0;
        // The no-break space U+00A0 and the ideographic space U+3000 both become a plain space.
        if (u_charType(static_cast<UChar32>(u)) == U_SPACE_SEPARATOR) {
            base = 0x20;
        } else {
            UChar in = static_cast<UChar>(u);
            UChar decomposed[32];
            status = U_ZERO_ERROR;
            int32_t n = unorm2_normalize(nfkd, &in, 1, decomposed, 32, &status);
            UChar kept[32];
            int32_t k = 0;
            // Drops the marks from the decomposition: é becomes e and U+0301, and e is kept. If
            // the decomposition failed, the loop does not run and k stays 0.
            for (int32_t i = 0; U_SUCCESS(status) && i < n; ++i)
                if (u_charType(decomposed[i]) != U_NON_SPACING_MARK && u_charType(decomposed[i]) != U_ENCLOSING_MARK)
                    kept[k++] = decomposed[i];
            // Exactly one letter or digit must remain. The superscript two gives 2, while the
            // fraction one half gives three characters and is left as it is.
            if (U_SUCCESS(status) && k == 1 && kept[0] != u && u_isalnum(kept[0]))
                base = kept[0];
            // For letters without a decomposition, such as ø, which the transliteration turns into
            // o. For æ it yields two letters, so Transliterate returns 0 and the entry stays.
            if (!base && u_isalpha(static_cast<UChar32>(u))) {
                UChar ascii = Transliterate(latinAscii.get(), static_cast<uint16_t>(u));
                if (ascii < 0x80 && u_isalpha(ascii))
                    base = ascii;
            }
        }
        if (base && base != u) {
            entries[u] = base;
            // Ends as one past the last changed character.
            used = u + 1;
        }
    }
    // The entries cut off here all map to themselves, so a shorter table loses no information.
    entries.resize(used);
    *out = tablefile::EncodeU16s(entries);
    return true;
}

} // namespace icudata
