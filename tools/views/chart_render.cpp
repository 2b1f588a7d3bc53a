// The forms of a code-page chart: a standalone SVG (no scripts, a font
// stack in the document), one self-contained HTML file with a legend, and
// plain text for a terminal.
#include "views/chart.h"

#include <cstdio>

#include "text/text.h"

namespace cli {

namespace {

// The family names are in single quotes because ChartSvg puts this list inside a double-quoted
// font-family attribute; ChartHtml puts the same text in its stylesheet.
constexpr const char *kFonts = "'DejaVu Sans', 'Noto Sans', 'Noto Sans CJK JP', 'Segoe UI', 'Arial Unicode MS', sans-serif";

// The width is a minimum, padded with zeros: Hex(0xA, 2) gives "0A", while a larger value keeps
// its digits. The anchors, file names and data-code values are built from this form, so its upper
// case and padding are part of the links.
std::string Hex(unsigned v, int width)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", width, v);
    return buf;
}

// A lead of 0 marks the single-byte chart, so the label has two digits there and four elsewhere: b
// = 0xA0 gives "A0", and after lead 0x82 it gives "82A0".
std::string CodeLabel(const Chart &chart, unsigned b)
{
    return chart.lead ? Hex(chart.lead, 2) + Hex(b, 2) : Hex(b, 2);
}

// Joins the units with spaces, as in "U+0041 U+0300". An empty vector, which a lead cell has,
// gives an empty string.
std::string UnitsLabel(const std::vector<uint16_t> &units)
{
    std::string s;
    for (uint16_t u : units)
        s += (s.empty() ? "U+" : " U+") + Hex(u, 4);
    return s;
}

// A short name (ASCII letters) rather than the character itself.
bool IsName(const std::string &glyph)
{
    // Relies on VisibleChar's names being ASCII and at least two letters long. "A" is a single
    // byte and fails the size test; "é" is two bytes but starts with 0xC3, so it is no name
    // either. Without the cast, a signed char would make 0xC3 negative and pass it as a name.
    return glyph.size() > 1 && static_cast<unsigned char>(glyph[0]) < 0x80;
}

// The classes of a cell, as the legend names them.
std::string Classes(const Cell &cell)
{
    // "cell" comes first and any other class follows after a space; ChartPlain cuts off those five
    // characters to get the bare marks. The words are also the selectors in ChartHtml's stylesheet
    // and the keys in kLegend, so a rename has to reach all of them.
    std::string s = "cell";
    if (cell.lead)
        s += " lead";
    if (cell.replacement)
        s += " fffd";
    if (cell.c1)
        s += " c1";
    if (!cell.roundTrips)
        s += " oneway";
    if (cell.differs)
        s += " differs";
    return s;
}

// Returns unescaped text, for instance "0x80 → U+20AC". It can contain text.against, so the
// callers pass it through Escape before it enters markup. A lead cell returns early because it has
// no units to show.
std::string Tooltip(const Chart &chart, unsigned b, const Cell &cell, const ChartText &text)
{
    std::string s = "0x" + CodeLabel(chart, b);
    if (cell.lead)
        return s + ": lead byte";
    s += " \u2192 " + UnitsLabel(cell.units);
    if (cell.replacement)
        s += " (no character)";
    if (cell.c1)
        s += " (C1 control)";
    if (!cell.roundTrips)
        s += " (does not encode back to this code)";
    if (cell.differs)
        s += "; " + text.against + ": " + UnitsLabel(cell.other);
    return s;
}

// Plain text without escaping: ChartPlain prints it as it is, while the SVG and HTML forms escape
// it themselves.
std::string ChartTitle(const Chart &chart, const ChartText &text)
{
    std::string s = chart.lead ? text.title + ", lead byte 0x" + Hex(chart.lead, 2) : text.title;
    return text.against.empty() ? s : s + ", compared with " + text.against;
}

// What the legend says; each mark stands for one thing.  Fills tell what a
// code holds, outlines what a check found, a frame a name.
struct LegendEntry {
    // Compared as text in Legend, LegendWords, SvgSwatch and HtmlLegend, which choose the wording
    // and the swatch by it.
    const char *cls;    // the cell class it explains
    const char *words;
};
// The array order is the order shown. "differs from " ends in a space because LegendWords appends
// the name of the other source. "name" is not a class of a cell: it belongs to the frame drawn
// around a short name.
constexpr LegendEntry kLegend[] = {
    {"fffd", "no character (U+FFFD)"},
    {"c1", "C1 control (U+0080-U+009F)"},
    {"lead", "lead byte: its chart holds the two-byte codes"},
    {"oneway", "does not encode back to this code"},
    {"differs", "differs from "},
    {"name", "a name for a control or invisible character"},
};

// Used by the SVG cells, the SVG swatches and the HTML stylesheet alike, so that a colour changed
// here stays the same in the legend and the grid.
constexpr const char *kFillFffd = "#d9d9d9", *kFillC1 = "#fff1b8", *kFillLead = "#d6e6ff";
constexpr const char *kOneway = "#c62828", *kDiffers = "#e65100";

// The legend entries a set of charts needs: lead bytes only where there
// are some, "differs" only in a comparison.
std::vector<LegendEntry> Legend(const std::vector<Chart> &charts, const ChartText &text)
{
    // The lead entry is decided by the number of charts, since BuildCharts puts the single-byte
    // chart first and adds one for each lead byte. A page without lead bytes and without a
    // comparison keeps four entries: fffd, c1, oneway and name.
    std::vector<LegendEntry> entries;
    for (const auto &e : kLegend) {
        std::string cls = e.cls;
        if ((cls == "lead" && charts.size() < 2) || (cls == "differs" && text.against.empty()))
            continue;
        entries.push_back(e);
    }
    return entries;
}

// The result may hold a file name from text.against and is not escaped here.
std::string LegendWords(const LegendEntry &e, const ChartText &text)
{
    return std::string(e.words) + (std::string(e.cls) == "differs" ? text.against : "");
}

// One fill per cell, the first match winning. Judge cannot set both replacement and c1, as U+FFFD
// lies outside U+0080 to U+009F; the two outlines are drawn separately and may come on top of any
// fill.
const char *Fill(const Cell &cell)
{
    if (cell.lead)
        return kFillLead;
    if (cell.replacement)
        return kFillFffd;
    if (cell.c1)
        return kFillC1;
    return "#ffffff";
}

// Draws the first unit alone; where a code decodes to more, the rest can be read in the UnitsLabel
// text under the glyph. Callers handle lead cells beforehand, because an empty vector would come
// out as "NUL".
std::string Glyph(const Cell &cell) { return VisibleChar(cell.units.empty() ? 0 : cell.units[0]); }

}  // namespace

// Single quotes pass unchanged, so an attribute that takes this text must be in double quotes.
// Working byte by byte keeps UTF-8 whole, since the bytes of a multi-byte character are 0x80 or
// above and match no case.
std::string Escape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Utf8(uint16_t c)
{
    std::string s;
    AppendUtf8(s, &c, 1);
    return s;
}

// Returns either an ASCII name of two or more letters or the character in UTF-8, and IsName tells
// the two apart by that. A new name must keep to this form. C0 controls, space and DEL come back
// as names here; PlainGlyph substitutes the picture symbols for the terminal.
std::string VisibleChar(uint16_t u)
{
    // Indexed by u - 0x80, so the order is fixed: U+0085 takes entry 5, "NEL".
    static const char *const kC1[32] = {"PAD", "HOP", "BPH", "NBH", "IND", "NEL", "SSA", "ESA", "HTS", "HTJ", "VTS",
                                        "PLD", "PLU", "RI",  "SS2", "SS3", "DCS", "PU1", "PU2", "STS", "CCH", "MW",
                                        "SPA", "EPA", "SOS", "SGCI", "SCI", "CSI", "ST", "OSC", "PM",  "APC"};
    static const char *const kC0[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",
                                        "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                        "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    if (u < 0x20)
        return kC0[u];
    if (u == 0x20)
        return "SP";
    if (u == 0x7F)
        return "DEL";
    if (u >= 0x80 && u <= 0x9F)
        return kC1[u - 0x80];
    // These characters leave no visible mark, and the direction controls among them would also
    // rearrange the text around them if they were written out raw.
    switch (u) {
    case 0x00A0: return "NBSP";
    case 0x00AD: return "SHY";
    case 0x061C: return "ALM";
    case 0x200B: return "ZWSP";
    case 0x200C: return "ZWNJ";
    case 0x200D: return "ZWJ";
    case 0x200E: return "LRM";
    case 0x200F: return "RLM";
    case 0x2028: return "LSEP";
    case 0x2029: return "PSEP";
    case 0x202A: return "LRE";
    case 0x202B: return "RLE";
    case 0x202C: return "PDF";
    case 0x202D: return "LRO";
    case 0x202E: return "RLO";
    case 0x2060: return "WJ";
    case 0x3000: return "IDSP";
    case 0xFEFF: return "BOM";
    default: break;
    }
    if (u >= 0x2000 && u <= 0x200A)
        return "SP";
    // Private-use characters have no agreed shape, so what a font drew here would say nothing
    // about the page.
    if (u >= 0xE000 && u <= 0xF8FF)
        return "PUA";
    // Half of a surrogate pair has no valid UTF-8 form, so it must be caught before the calls to
    // Utf8 below.
    if (u >= 0xD800 && u <= 0xDFFF)
        return "SURR";
    // Combining marks shown on a dotted circle.
    if ((u >= 0x0300 && u <= 0x036F) || (u >= 0x0591 && u <= 0x05C7) || (u >= 0x064B && u <= 0x065F) ||
        u == 0x0670 || (u >= 0x0E31 && u <= 0x0E3A && u != 0x0E32 && u != 0x0E33) || (u >= 0x0E47 && u <= 0x0E4E) ||
        (u >= 0x3099 && u <= 0x309A))
        return Utf8(0x25CC) + Utf8(u);
    // U+0E32 and U+0E33 arrive here although they lie inside the Thai range above: they take a
    // space of their own and need no dotted circle. U+FFFD is also drawn as itself.
    return Utf8(u);
}


// ChartSvg uses this for the links in its lead cells, so the file holding a lead byte's chart has
// to be saved under the same name for the link to work.
std::string ChartSvgName(const std::string &stem, uint8_t lead) { return stem + "-" + Hex(lead, 2) + ".svg"; }

namespace {

std::string N(int v) { return std::to_string(v); }

// A legend swatch at x, y (16 x 16): the fill, outline or frame the entry
// explains.
std::string SvgSwatch(const std::string &cls, int x, int y)
{
    std::string r = "<rect x=\"" + N(x) + "\" y=\"" + N(y) + "\" width=\"16\" height=\"16\" ";
    if (cls == "fffd" || cls == "c1" || cls == "lead")
        return r + "fill=\"" + (cls == "fffd" ? kFillFffd : cls == "c1" ? kFillC1 : kFillLead) +
               "\" stroke=\"#999\"/>";
    if (cls == "oneway")
        return r + "fill=\"#fff\" stroke=\"" + kOneway + "\" stroke-width=\"2\" stroke-dasharray=\"4 2\"/>";
    if (cls == "differs")
        return r + "fill=\"#fff\" stroke=\"" + kDiffers + "\" stroke-width=\"3\"/>";
    // Reached for "name". The frame is 24 wide and starts at x - 4, so its middle is x + 8, the
    // same as that of the 16-pixel squares, and the sample text is anchored there.
    return "<rect x=\"" + N(x - 4) + "\" y=\"" + N(y + 2) + "\" width=\"24\" height=\"13\" rx=\"2\" fill=\"none\" "
           "stroke=\"#555\"/><text x=\"" + N(x + 8) + "\" y=\"" + N(y + 12) +
           "\" font-size=\"9\" text-anchor=\"middle\">SP</text>";
}

}  // namespace

// Takes the whole set, though it draws one chart, because Legend needs the number of charts. which
// must be a valid index; it is not checked.
std::string ChartSvg(const std::vector<Chart> &charts, size_t which, const ChartText &text, const std::string &stem)
{
    constexpr int kCell = 58, kLeft = 40, kHead = 22;
    const Chart &chart = charts[which];
    std::vector<LegendEntry> legend = Legend(charts, text);
    // Two entries share a row, rounded up: four entries give 5 / 2 = 2 rows, five give 3.
    const int legendRows = static_cast<int>(legend.size() + 1) / 2;
    // The grid moves down as the legend grows: two rows give 64 + 44 + 8 = 116.
    const int kTitle = 64 + legendRows * 22 + 8;  // title, source line, legend
    // The grid is 16 * 58 = 928 pixels each way. The width is 40 + 928 + 20 = 988 and, with two
    // legend rows, the height is 116 + 22 + 928 + 20 = 1086.
    const int width = kLeft + 16 * kCell + 20, height = kTitle + kHead + 16 * kCell + 20;
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The xlink namespace must be declared because the links below carry both href and xlink:href,
    // for viewers that know just one of them.
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" "
         "width=\"" + N(width) + "\" height=\"" + N(height) + "\" viewBox=\"0 0 " + N(width) + " " + N(height) +
         "\" font-family=\"" + kFonts + "\">\n";
    s += "<title>" + Escape(ChartTitle(chart, text)) + "</title>\n";
    s += "<desc>Read from " + Escape(text.source) +
         (text.against.empty() ? "" : ", compared with " + Escape(text.against)) + "</desc>\n";
    // SVG has no background of its own; without this the page behind would show through.
    s += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    s += "<text x=\"" + N(kLeft) + "\" y=\"28\" font-size=\"18\" font-weight=\"bold\">" +
         Escape(ChartTitle(chart, text)) + "</text>\n";
    std::string sub = "read from " + text.source;
    s += "<text x=\"" + N(kLeft) + "\" y=\"48\" font-size=\"12\" fill=\"#555\">" + Escape(sub) + "</text>\n";
    // A lead byte's chart is a file of its own, so it needs text.index to lead back. The link ends
    // at width - 20, which is the right edge of the grid.
    if (chart.lead) {
        const std::string &back = text.index;
        s += "<a href=\"" + Escape(back) + "\" xlink:href=\"" + Escape(back) + "\"><text x=\"" + N(width - 20) +
             "\" y=\"28\" font-size=\"13\" text-anchor=\"end\" fill=\"#1a56b0\" text-decoration=\"underline\">"
             "all lead bytes</text></a>\n";
    }
    s += "<g class=\"legend\">\n";
    for (size_t i = 0; i < legend.size(); ++i) {
        // The entries run left to right in two columns 440 pixels apart: entry 3 lands at x = 480,
        // y = 82.
        int x = kLeft + static_cast<int>(i % 2) * 440, y = 60 + static_cast<int>(i / 2) * 22;
        s += SvgSwatch(legend[i].cls, x, y) + "<text x=\"" + N(x + 26) + "\" y=\"" + N(y + 13) +
             "\" font-size=\"13\">" + Escape(LegendWords(legend[i], text)) + "</text>\n";
    }
    s += "</g>\n";
    s += "<g class=\"chart\" data-lead=\"" + (chart.lead ? Hex(chart.lead, 2) : std::string()) + "\">\n";
    // One pass labels both axes, since columns and rows both count from 0 to F.
    for (int i = 0; i < 16; ++i) {
        s += "<text x=\"" + N(kLeft + i * kCell + kCell / 2) + "\" y=\"" + N(kTitle + 15) +
             "\" font-size=\"12\" text-anchor=\"middle\" fill=\"#555\">_" + Hex(i, 1) + "</text>\n";
        s += "<text x=\"" + N(kLeft - 6) + "\" y=\"" + N(kTitle + kHead + i * kCell + kCell / 2 + 4) +
             "\" font-size=\"12\" text-anchor=\"end\" fill=\"#555\">" + Hex(i, 1) + "_</text>\n";
    }
    for (unsigned b = 0; b < 256; ++b) {
        const Cell &cell = chart.cells[b];
        if (!cell.present)
            continue;
        // The low digit gives the column and the high digit the row. With kTitle at 116, code 0x41
        // is at x = 40 + 58 = 98 and y = 138 + 4 * 58 = 370. Positions are absolute, so a skipped
        // cell leaves a gap and shifts nothing.
        int x = kLeft + static_cast<int>(b % 16) * kCell, y = kTitle + kHead + static_cast<int>(b / 16) * kCell;
        std::string code = CodeLabel(chart, b);
        std::string link = cell.lead ? ChartSvgName(stem, static_cast<uint8_t>(b)) : std::string();
        if (!link.empty())
            s += "<a href=\"" + Escape(link) + "\" xlink:href=\"" + Escape(link) + "\">";
        // The code and unit labels consist of hex digits, "U+" and spaces and need no escaping;
        // the link contains the caller's stem and does.
        s += "<g class=\"" + Classes(cell) + "\" data-code=\"" + code + "\" data-char=\"" +
             (cell.lead ? std::string() : UnitsLabel(cell.units)) + "\"" +
             (cell.differs ? " data-other=\"" + UnitsLabel(cell.other) + "\"" : std::string()) +
             (link.empty() ? std::string() : " data-link=\"" + Escape(link) + "\"") + ">";
        // A title as the first child of the group is what viewers show as its tooltip.
        s += "<title>" + Escape(Tooltip(chart, b, cell, text)) + "</title>";
        s += "<rect x=\"" + N(x + 1) + "\" y=\"" + N(y + 1) + "\" width=\"" + N(kCell - 2) + "\" height=\"" +
             N(kCell - 2) + "\" fill=\"" + Fill(cell) + "\" stroke=\"#999\"/>";
        // The outlines sit at different depths so that a cell can show both: this one is inset by
        // 2 pixels with a stroke of 3, the dashed one by 6 with a stroke of 2, and they do not
        // touch.
        if (cell.differs)
            s += "<rect x=\"" + N(x + 2) + "\" y=\"" + N(y + 2) + "\" width=\"" + N(kCell - 4) + "\" height=\"" +
                 N(kCell - 4) + "\" fill=\"none\" stroke=\"" + kDiffers + "\" stroke-width=\"3\"/>";
        if (!cell.roundTrips)
            s += "<rect x=\"" + N(x + 6) + "\" y=\"" + N(y + 6) + "\" width=\"" + N(kCell - 12) + "\" height=\"" +
                 N(kCell - 12) + "\" fill=\"none\" stroke=\"" + kOneway +
                 "\" stroke-width=\"2\" stroke-dasharray=\"4 2\"/>";
        s += "<text x=\"" + N(x + 4) + "\" y=\"" + N(y + 13) + "\" font-size=\"10\" fill=\"#666\">" + code + "</text>";
        if (cell.lead) {
            // The two underscores stand for the trail byte still to come, as in "82__".
            s += "<text x=\"" + N(x + kCell / 2) + "\" y=\"" + N(y + 36) +
                 "\" font-size=\"12\" text-anchor=\"middle\" fill=\"#1a56b0\" text-decoration=\"underline\">" +
                 Hex(b, 2) + "__</text>";
        } else {
            std::string glyph = Glyph(cell);
            if (IsName(glyph)) {
                // A name, small and framed, so that it does not read as
                // characters of the page.
                int w = 7 * static_cast<int>(glyph.size()) + 6;
                // The width allows 7 pixels a letter plus 6 of margin, so "NBSP" gets 34 of the
                // cell's 58. Counting bytes is enough because a name is ASCII.
                s += "<rect class=\"name\" x=\"" + N(x + kCell / 2 - w / 2) + "\" y=\"" + N(y + 23) + "\" width=\"" +
                     N(w) + "\" height=\"15\" rx=\"2\" fill=\"none\" stroke=\"#555\"/><text x=\"" + N(x + kCell / 2) +
                     "\" y=\"" + N(y + 34) + "\" font-size=\"10\" text-anchor=\"middle\">" + Escape(glyph) + "</text>";
            } else {
                s += "<text x=\"" + N(x + kCell / 2) + "\" y=\"" + N(y + 38) +
                     "\" font-size=\"20\" text-anchor=\"middle\">" + Escape(glyph) + "</text>";
            }
            s += "<text x=\"" + N(x + kCell / 2) + "\" y=\"" + N(y + kCell - 6) +
                 "\" font-size=\"9\" text-anchor=\"middle\" fill=\"#444\">" + UnitsLabel(cell.units) + "</text>";
        }
        // The group closes before the link, the reverse of the order in which they were opened.
        s += "</g>";
        if (!link.empty())
            s += "</a>";
        s += "\n";
    }
    s += "</g>\n</svg>\n";
    return s;
}

namespace {

// These ids are the targets of "#single" and "#lead-82" in the index, the lead cells and the links
// above each chart, which spell them out by hand in places; change them together.
std::string HtmlId(const Chart &chart) { return chart.lead ? "lead-" + Hex(chart.lead, 2) : "single"; }

std::string HtmlLegend(const std::vector<LegendEntry> &legend, const ChartText &text)
{
    std::string s = "<ul class=\"legend\">";
    for (const auto &e : legend) {
        std::string cls = e.cls;
        // The swatch carries the cell's own class, so the fill rules colour both. The outer span
        // of the "name" entry also matches span.name; the rule span.swatch.name takes its border
        // away, leaving the inner frame alone.
        s += "<li><span class=\"swatch " + cls + "\">" + (cls == "name" ? "<span class=\"name\">SP</span>" : "") +
             "</span>" + Escape(LegendWords(e, text)) + "</li>";
    }
    return s + "</ul>\n";
}

}  // namespace

// charts must not be empty: charts[0], the single-byte chart, supplies the title of the page.
std::string ChartHtml(const std::vector<Chart> &charts, const ChartText &text)
{
    std::vector<LegendEntry> legend = Legend(charts, text);
    std::string s;
    s += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         Escape(ChartTitle(charts[0], text)) + "</title>\n<style>\n";
    s += std::string("body { font-family: ") + kFonts + "; margin: 1.5em; }\n";
    // Two nested boxes carry the two outlines: the outer one turns solid for differs, the inner
    // one dashed for oneway. Their borders are there but transparent in unmarked cells, so a mark
    // does not change a cell's size and both can show at once.
    s += "table.chart { border-collapse: collapse; margin-bottom: 1em; }\n"
         "table.chart th { font-weight: normal; color: #555; font-size: 12px; padding: 2px 4px; }\n"
         "td.cell { width: 56px; height: 56px; border: 1px solid #999; text-align: center; vertical-align: middle;"
         " padding: 0; }\n"
         "td.cell > div { box-sizing: border-box; width: 56px; height: 56px; border: 3px solid transparent;"
         " padding: 1px; }\n"
         "td.cell > div > div { box-sizing: border-box; height: 100%; border: 2px dashed transparent; }\n"
         "td.cell .code { display: block; font-size: 10px; color: #666; text-align: left; }\n"
         "td.cell .glyph { display: block; font-size: 20px; line-height: 22px; height: 22px; }\n"
         "td.cell .uplus { display: block; font-size: 9px; color: #444; }\n"
         "td.cell a { color: #1a56b0; font-size: 14px; }\n"
         "td.empty { border: 1px solid #eee; background: #fafafa; }\n"
         "span.name { display: inline-block; font-size: 10px; line-height: 12px; border: 1px solid #555;"
         " border-radius: 2px; padding: 0 2px; vertical-align: middle; }\n"
         ".fffd { background: " + std::string(kFillFffd) + "; }\n.c1 { background: " + kFillC1 +
         "; }\n.lead { background: " + kFillLead + "; }\n"
         "td.differs > div { border-color: " + kDiffers + "; }\n"
         "td.oneway > div > div { border-color: " + kOneway + "; }\n"
         "ul.legend { list-style: none; padding: 0; margin: 0.5em 0; font-size: 13px; }\n"
         "ul.legend li { display: inline-block; margin-right: 1.5em; }\n"
         "span.swatch { display: inline-block; box-sizing: border-box; width: 18px; height: 18px;"
         " border: 1px solid #999; margin-right: 6px; vertical-align: middle; text-align: center; }\n"
         "span.swatch.oneway { border: 2px dashed " + kOneway + "; }\n"
         "span.swatch.differs { border: 3px solid " + kDiffers + "; }\n"
         "span.swatch.name { border: none; width: auto; }\n"
         "nav.index a { display: inline-block; min-width: 2.2em; margin: 0 2px 4px 0; }\n"
         "</style>\n</head>\n<body>\n";
    s += "<h1 id=\"top\">" + Escape(ChartTitle(charts[0], text)) + "</h1>\n<p>Read from <code>" + Escape(text.source) +
         "</code>" + (text.against.empty() ? "" : ", compared with <code>" + Escape(text.against) + "</code>") +
         ".</p>\n";
    // With one chart there is nothing to jump to, so the index and the section headings are left
    // out. The number counts the single-byte chart too.
    if (charts.size() > 1) {
        s += "<nav class=\"index\"><p>" + std::to_string(charts.size()) + " charts: <a href=\"#single\">single bytes</a>";
        s += "; lead bytes:</p><p>";
        for (const Chart &chart : charts)
            if (chart.lead)
                s += "<a href=\"#" + HtmlId(chart) + "\">" + Hex(chart.lead, 2) + "</a> ";
        s += "</p></nav>\n";
    }
    for (const Chart &chart : charts) {
        s += "<section id=\"" + HtmlId(chart) + "\">\n";
        if (charts.size() > 1)
            s += "<h2>" + Escape(ChartTitle(chart, text)) + "</h2>\n";
        if (chart.lead)
            s += "<p><a href=\"#single\">single bytes</a> \u00B7 <a href=\"#top\">index</a></p>\n";
        s += HtmlLegend(legend, text);
        s += "<table class=\"chart\" data-lead=\"" + (chart.lead ? Hex(chart.lead, 2) : std::string()) +
             "\">\n<tr><th></th>";
        for (int i = 0; i < 16; ++i)
            s += "<th>_" + Hex(i, 1) + "</th>";
        s += "</tr>\n";
        for (unsigned row = 0; row < 16; ++row) {
            s += "<tr><th>" + Hex(row, 1) + "_</th>";
            for (unsigned col = 0; col < 16; ++col) {
                // Row 8, column 2 gives 8 * 16 + 2 = 0x82, matching the SVG's layout.
                unsigned b = row * 16 + col;
                const Cell &cell = chart.cells[b];
                if (!cell.present) {
                    // Unlike in the SVG, an absent code still needs a cell, or the rest of its row
                    // would slide to the left.
                    s += "<td class=\"empty\"></td>";
                    continue;
                }
                std::string code = CodeLabel(chart, b);
                // The tooltip is escaped because it becomes a quoted attribute and may name a
                // file. The two inner boxes opened here are closed after the cell's contents.
                s += "<td class=\"" + Classes(cell) + "\" data-code=\"" + code + "\" data-char=\"" +
                     (cell.lead ? std::string() : UnitsLabel(cell.units)) + "\"" +
                     (cell.differs ? " data-other=\"" + UnitsLabel(cell.other) + "\"" : std::string()) + " title=\"" +
                     Escape(Tooltip(chart, b, cell, text)) + "\"><div><div>";
                s += "<span class=\"code\">" + code + "</span>";
                if (cell.lead) {
                    s += "<span class=\"glyph\"><a href=\"#lead-" + Hex(b, 2) + "\">" + Hex(b, 2) + "__</a></span>";
                } else {
                    std::string glyph = Glyph(cell);
                    s += "<span class=\"glyph\">" +
                         (IsName(glyph) ? "<span class=\"name\">" + Escape(glyph) + "</span>" : Escape(glyph)) +
                         "</span><span class=\"uplus\">" + UnitsLabel(cell.units) + "</span>";
                }
                s += "</div></div></td>";
            }
            s += "</tr>\n";
        }
        s += "</table>\n</section>\n";
    }
    s += "</body>\n</html>\n";
    return s;
}

namespace {

// One terminal column for a character: control pictures for C0, space
// and DEL, and a symbol of its own for each kind of name.
std::string PlainGlyph(const Cell &cell)
{
    if (!cell.present)
        return " ";
    // Comes before the units are read: a lead cell has none and would otherwise appear as NUL.
    if (cell.lead)
        return "+";
    uint16_t u = cell.units.empty() ? 0 : cell.units[0];
    // Unicode's control pictures follow the codes from U+2400, so a line feed, 0x0A, becomes
    // U+240A and space U+2420. DEL does not fit the pattern and is given U+2421 separately.
    if (u <= 0x20 || u == 0x7F)
        return Utf8(u == 0x7F ? 0x2421 : 0x2400 + u);
    // Whatever is not a name is printed as it is, including a combining mark with its dotted
    // circle, which together fill one column. The tests after this deal just with names, too wide
    // for the grid.
    std::string glyph = VisibleChar(u);
    if (!IsName(glyph))
        return glyph;
    if (u == 0x00A0)
        return "\u237D";  // shouldered open box: no-break space
    if (u == 0x00AD)
        return "\u2043";  // hyphen bullet: soft hyphen
    if (u >= 0x80 && u <= 0x9F)
        return "\u25AF";  // white vertical rectangle: a C1 control
    if ((u >= 0x2000 && u <= 0x200A) || u == 0x3000)
        return "\u2423";  // open box: another space
    // Left for this symbol are the zero-width and direction characters, the line and paragraph
    // separators, private use and surrogates.
    return "\u25AB";      // small white square: another invisible character
}

// Repeats PlainGlyph's choices in words, so a symbol changed there must be changed here as well.
constexpr const char *kPlainKey =
    "symbols: \u2400-\u241F \u2420 \u2421 C0 controls, space, DEL  \u25AF C1 control  \u237D no-break space\n"
    "         \u2043 soft hyphen  \u2423 other space  \u25AB other invisible  \uFFFD no character\n";

}  // namespace

std::string ChartPlain(const std::vector<Chart> &charts, const ChartText &text)
{
    // Built once, since the marks that apply depend on the whole set and on the comparison, not on
    // a single chart.
    std::string marks = "marks:   ~ after a character: does not encode back";
    if (charts.size() > 1)
        marks += "  + lead byte (its chart follows)";
    if (!text.against.empty())
        marks += "  ! differs from " + text.against;
    std::string s;
    for (const Chart &chart : charts) {
        // The four spaces at the end match the width of a row label such as " 8_ ", and each
        // column heading is four characters wide like the cells below it.
        s += ChartTitle(chart, text) + "\n" + kPlainKey + marks + "\n    ";
        for (int i = 0; i < 16; ++i)
            s += " _" + Hex(i, 1) + " ";
        s += "\n";
        // Gathered while the grid is printed and shown after it; declared inside the loop so that
        // each chart lists its own codes.
        std::string notes;
        for (unsigned row = 0; row < 16; ++row) {
            s += " " + Hex(row, 1) + "_ ";
            for (unsigned col = 0; col < 16; ++col) {
                unsigned b = row * 16 + col;
                const Cell &cell = chart.cells[b];
                // Both mark positions are filled, with a space where there is no mark, to keep the
                // columns aligned: a cell with both marks prints as " é!~".
                s += " " + PlainGlyph(cell) + (cell.differs ? "!" : " ") + (!cell.roundTrips ? "~" : " ");
                // Any of these four flags adds a class, so the substr(5) below has something to
                // cut; on a bare "cell" it would throw. An unassigned code 81 gives the note "81
                // U+FFFD fffd".
                if (cell.present && !cell.lead && (cell.differs || !cell.roundTrips || cell.replacement || cell.c1))
                    notes += "  " + CodeLabel(chart, b) + " " + UnitsLabel(cell.units) + " " +
                             Classes(cell).substr(5) +
                             (cell.differs ? " (" + text.against + ": " + UnitsLabel(cell.other) + ")" : "") + "\n";
            }
            s += "\n";
        }
        if (!notes.empty())
            s += "marked:\n" + notes;
        s += "\n";
    }
    return s;
}

}  // namespace cli
