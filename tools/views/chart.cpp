// tintl tables chart: a code page as 16 x 16 grids, read through the
// library from the table file in use, optionally against a second table
// file or against ICU's or iconv's converter of the same code page.
#include "views/chart.h"

#include <iconv.h>
#include <unicode/ucnv.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace cli {

// Decodes each code with ICU or iconv; a code the converter leaves
// undefined gives no characters.
struct Reference {
    std::string name;  // the converter's name that was found
    UConverter *icu = nullptr;
    iconv_t iconv = reinterpret_cast<iconv_t>(-1);

    Reference() = default;
    Reference(const Reference &) = delete;
    Reference &operator=(const Reference &) = delete;
    ~Reference()
    {
        if (icu)
            ucnv_close(icu);
        if (iconv != reinterpret_cast<iconv_t>(-1))
            iconv_close(iconv);
    }
};

namespace {

// ---- Reading a code page --------------------------------------------------

// The character one code (a byte, or a lead and a trail byte) gives,
// through tuIntlTranslateStr; empty when the call fails.
std::vector<uint16_t> Decode(IntlHandle *h, uint32_t cp, const uint8_t *bytes, size_t n)
{
    uint16_t out[4] = {};
    if (tuIntlTranslateStr(h, static_cast<CodePageId>(cp), bytes, static_cast<uint32_t>(n), CP_UNICODE, out, 0, 0) !=
        INTL_OK)
        return {};
    return {out[0]};
}

// The bytes a character goes back to (two when the first is one of the
// page's lead bytes); empty when the call fails.
std::string Encode(IntlHandle *h, uint32_t cp, const std::vector<uint16_t> &units, const bool *isLead)
{
    uint8_t out[8] = {};
    if (units.empty() || tuIntlTranslateStr(h, CP_UNICODE, units.data(), 2, static_cast<CodePageId>(cp), out, 0, 0) !=
                             INTL_OK)
        return {};
    return std::string(reinterpret_cast<char *>(out), isLead[out[0]] ? 2 : 1);
}

bool IsTrail(unsigned t) { return t >= 0x40 && t <= 0xFC && t != 0x7F; }

// Whether b starts a two-byte code: the library reads a lead byte and the
// byte after it as one character, where two single bytes give two.
bool IsLead(IntlHandle *h, uint32_t cp, uint8_t b)
{
    uint8_t two[2] = {b, 0x40};
    uint16_t out[2] = {0xFFFF, 0xFFFF};
    return tuIntlTranslateStr(h, static_cast<CodePageId>(cp), two, 2, CP_UNICODE, out, 0, 0) == INTL_OK &&
           out[1] == 0xFFFF;
}

// ---- References -------------------------------------------------------------

// Names under which the reference converters know a Windows code page.
std::vector<std::string> ReferenceNames(uint32_t cp, bool icu)
{
    std::vector<std::string> names;
    auto add = [&](std::string s) { names.push_back(std::move(s)); };
    std::string n = std::to_string(cp);
    if (cp >= 28591 && cp <= 28606)
        add("ISO-8859-" + std::to_string(cp - 28590));
    switch (cp) {
    case 10000: add(icu ? "macintosh" : "MACINTOSH"); break;
    case 10006: add(icu ? "x-mac-greek" : "MAC-GREEK"); break;
    case 10007: add(icu ? "x-mac-cyrillic" : "MAC-CYRILLIC"); break;
    case 10029: add(icu ? "x-mac-centraleurroman" : "MAC-CENTRALEUROPE"); break;
    case 10079: add(icu ? "x-mac-icelandic" : "MAC-IS"); break;
    case 10081: add(icu ? "x-mac-turkish" : "MAC-TURKISH"); break;
    case 10017: add(icu ? "x-mac-ukrainian" : "MAC-UK"); break;
    case 20127: add("US-ASCII"); break;
    case 20866: add("KOI8-R"); break;
    case 21866: add("KOI8-U"); break;
    case 932: add(icu ? "windows-31j" : "CP932"); break;
    case 17316: add(icu ? "windows-31j" : "CP932"); break;
    default: break;
    }
    if (icu) {
        add("windows-" + n);
        add("ibm-" + n);
        add("cp" + n);
    } else {
        add("CP" + n);
        add("IBM" + n);
        add("IBM0" + n);
        add("WINDOWS-" + n);
    }
    return names;
}

bool OpenReference(const std::string &kind, uint32_t cp, Reference &ref)
{
    bool icu = kind == "icu";
    for (const std::string &name : ReferenceNames(cp, icu)) {
        if (icu) {
            UErrorCode status = U_ZERO_ERROR;
            UConverter *c = ucnv_open(name.c_str(), &status);
            if (U_FAILURE(status) || !c)
                continue;
            status = U_ZERO_ERROR;
            ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            ref.icu = c;
        } else {
            iconv_t c = iconv_open("UTF-16LE", name.c_str());
            if (c == reinterpret_cast<iconv_t>(-1))
                continue;
            ref.iconv = c;
        }
        ref.name = name;
        return true;
    }
    return false;
}

std::vector<uint16_t> ReferenceDecode(Reference &ref, const uint8_t *bytes, size_t n)
{
    uint16_t out[8];
    size_t units = 0;
    if (ref.icu) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_reset(ref.icu);
        int32_t len = ucnv_toUChars(ref.icu, reinterpret_cast<UChar *>(out), 8, reinterpret_cast<const char *>(bytes),
                                    static_cast<int32_t>(n), &status);
        if (U_FAILURE(status) || len <= 0)
            return {};
        units = static_cast<size_t>(len);
    } else {
        iconv(ref.iconv, nullptr, nullptr, nullptr, nullptr);
        char *in = reinterpret_cast<char *>(const_cast<uint8_t *>(bytes));
        size_t inLeft = n, outLeft = sizeof out;
        char *o = reinterpret_cast<char *>(out);
        if (iconv(ref.iconv, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
            return {};
        units = (sizeof out - outLeft) / 2;
    }
    if (units == 0)
        return {};
    // iconv's UTF-16LE has no byte-order mark; ICU writes none either.
    return {out, out + units};
}

// ---- Building the charts ---------------------------------------------------

void Judge(Cell &cell)
{
    uint16_t u = cell.units.empty() ? 0 : cell.units[0];
    cell.replacement = cell.units.size() == 1 && u == 0xFFFD;
    cell.c1 = cell.units.size() == 1 && u >= 0x80 && u <= 0x9F;
}

std::string Code(uint8_t lead, unsigned b)
{
    std::string s;
    if (lead)
        s.push_back(static_cast<char>(lead));
    s.push_back(static_cast<char>(b));
    return s;
}

} // namespace

std::optional<std::vector<Chart>> BuildCharts(IntlHandle *h, uint32_t cp, bool canEncode, const ChartSources &other)
{
    std::vector<uint8_t> leads;
    bool isLead[256] = {};
    std::vector<Chart> charts;
    for (unsigned b = 0x80; b < 256; ++b)
        if (IsLead(h, cp, static_cast<uint8_t>(b))) {
            isLead[b] = true;
            leads.push_back(static_cast<uint8_t>(b));
        }
    {
        Chart single;
        single.cp = cp;
        for (unsigned b = 0; b < 256; ++b) {
            Cell &cell = single.cells[b];
            cell.present = true;
            uint8_t byte = static_cast<uint8_t>(b);
            if (isLead[b]) {
                cell.lead = true;
                continue;
            }
            cell.units = Decode(h, cp, &byte, 1);
            if (cell.units.empty())
                return std::nullopt;
            Judge(cell);
            if (canEncode && !cell.replacement)
                cell.roundTrips = Encode(h, cp, cell.units, isLead) == Code(0, b);
            else
                cell.roundTrips = true;
        }
        charts.push_back(std::move(single));
    }
    for (uint8_t lead : leads) {
        Chart chart;
        chart.cp = cp;
        chart.lead = lead;
        for (unsigned t = 0; t < 256; ++t) {
            if (!IsTrail(t))
                continue;
            Cell &cell = chart.cells[t];
            cell.present = true;
            uint8_t code[2] = {lead, static_cast<uint8_t>(t)};
            cell.units = Decode(h, cp, code, 2);
            if (cell.units.empty())
                return std::nullopt;
            Judge(cell);
            // An unassigned code reads as U+FFFD and is marked as such
            // alone; a table whose grid has another filler shows it as it is.
            cell.roundTrips =
                !canEncode || cell.replacement || Encode(h, cp, cell.units, isLead) == Code(lead, t);
        }
        charts.push_back(std::move(chart));
    }
    // The second view: cells where the other source decodes differently.
    if (other.handle || other.reference) {
        Reference *ref = other.reference;
        for (Chart &chart : charts) {
            for (unsigned b = 0; b < 256; ++b) {
                Cell &cell = chart.cells[b];
                if (!cell.present || cell.lead)
                    continue;
                std::string code = Code(chart.lead, b);
                const uint8_t *bytes = reinterpret_cast<const uint8_t *>(code.data());
                std::vector<uint16_t> theirs;
                if (other.handle) {
                    theirs = Decode(other.handle, cp, bytes, code.size());
                } else {
                    theirs = ReferenceDecode(*ref, bytes, code.size());
                }
                // A code the reference leaves undefined is what the table
                // file calls U+FFFD.
                std::vector<uint16_t> mine = cell.units;
                if (theirs.empty())
                    theirs = {0xFFFD};
                if (theirs != mine) {
                    cell.differs = true;
                    cell.other = theirs;
                }
            }
        }
    }
    return charts;
}

// Declared in chart.h; defined here so that chart.h needs no ICU or iconv.
Reference *NewReference(const std::string &kind, uint32_t cp, std::string &name)
{
    auto *ref = new Reference;
    if (!OpenReference(kind, cp, *ref)) {
        delete ref;
        return nullptr;
    }
    name = ref->name;
    return ref;
}

void DeleteReference(Reference *ref) { delete ref; }

} // namespace cli
