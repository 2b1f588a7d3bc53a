// The forms of a code-page chart: a standalone SVG (no scripts, a font
// stack in the document), one self-contained HTML file with a legend, and
// plain text for a terminal.
#include "views/chart.h"

#include <cstdio>

#include "text/text.h"

namespace cli {

namespace {

constexpr const char *kFonts = "'DejaVu Sans', 'Noto Sans', 'Segoe UI', 'Arial Unicode MS', sans-serif";

std::string Hex(unsigned v, int width)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", width, v);
    return buf;
}

std::string CodeLabel(const Chart &chart, unsigned b)
{
    return chart.lead ? Hex(chart.lead, 2) + Hex(b, 2) : Hex(b, 2);
}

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
    return glyph.size() > 1 && static_cast<unsigned char>(glyph[0]) < 0x80;
}

// The classes of a cell, as the legend names them.
std::string Classes(const Cell &cell)
{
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

std::string ChartTitle(const Chart &chart, const ChartText &text)
{
    return chart.lead ? text.title + ", lead byte 0x" + Hex(chart.lead, 2) : text.title;
}

struct LegendEntry {
    const char *cls;
    const char *fill;
    const char *stroke;
    const char *words;
};
constexpr LegendEntry kLegend[] = {
    {"fffd", "#d9d9d9", "#999999", "no character (U+FFFD)"},
    {"c1", "#fff1b8", "#999999", "C1 control (U+0080-U+009F)"},
    {"oneway", "#ffffff", "#c62828", "does not encode back to the same code"},
    {"differs", "#ffd8b0", "#e65100", "differs from the other source"},
    {"lead", "#d6e6ff", "#999999", "Shift-JIS lead byte (chart of its own)"},
};

const char *Fill(const Cell &cell)
{
    if (cell.differs)
        return "#ffd8b0";
    if (cell.lead)
        return "#d6e6ff";
    if (cell.replacement)
        return "#d9d9d9";
    if (cell.c1)
        return "#fff1b8";
    return "#ffffff";
}

}  // namespace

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

std::string VisibleChar(uint16_t u)
{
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
    if (u >= 0xE000 && u <= 0xF8FF)
        return "PUA";
    if (u >= 0xD800 && u <= 0xDFFF)
        return "SURR";
    // Combining marks shown on a dotted circle.
    if ((u >= 0x0300 && u <= 0x036F) || (u >= 0x0591 && u <= 0x05C7) || (u >= 0x064B && u <= 0x065F) ||
        u == 0x0670 || (u >= 0x0E31 && u <= 0x0E3A && u != 0x0E32 && u != 0x0E33) || (u >= 0x0E47 && u <= 0x0E4E) ||
        (u >= 0x3099 && u <= 0x309A))
        return Utf8(0x25CC) + Utf8(u);
    return Utf8(u);
}

std::string ChartSvg(const std::vector<Chart> &charts, const ChartText &text)
{
    constexpr int kCell = 58, kLeft = 40, kTitle = 44, kHead = 22, kGap = 30;
    const int gridWidth = 16 * kCell, width = kLeft + gridWidth + 20;
    const int chartHeight = kTitle + kHead + 16 * kCell + kGap;
    const int legendHeight = 30 + 22 * static_cast<int>(std::size(kLegend));
    const int height = static_cast<int>(charts.size()) * chartHeight + legendHeight;
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
         std::to_string(height) + "\" font-family=\"" + kFonts + "\">\n";
    s += "<title>" + Escape(text.title) + "</title>\n";
    s += "<desc>Read from " + Escape(text.source) +
         (text.against.empty() ? "" : ", compared with " + Escape(text.against)) + "</desc>\n";
    s += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    int y0 = 0;
    for (const Chart &chart : charts) {
        s += "<g class=\"chart\" data-lead=\"" + (chart.lead ? Hex(chart.lead, 2) : std::string()) + "\">\n";
        s += "<text x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(y0 + 28) +
             "\" font-size=\"18\" font-weight=\"bold\">" + Escape(ChartTitle(chart, text)) + "</text>\n";
        for (int i = 0; i < 16; ++i) {
            s += "<text x=\"" + std::to_string(kLeft + i * kCell + kCell / 2) + "\" y=\"" +
                 std::to_string(y0 + kTitle + 15) + "\" font-size=\"12\" text-anchor=\"middle\" fill=\"#555\">_" +
                 Hex(i, 1) + "</text>\n";
            s += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" +
                 std::to_string(y0 + kTitle + kHead + i * kCell + kCell / 2 + 4) +
                 "\" font-size=\"12\" text-anchor=\"end\" fill=\"#555\">" + Hex(i, 1) + "_</text>\n";
        }
        for (unsigned b = 0; b < 256; ++b) {
            const Cell &cell = chart.cells[b];
            if (!cell.present)
                continue;
            int x = kLeft + static_cast<int>(b % 16) * kCell, y = y0 + kTitle + kHead + static_cast<int>(b / 16) * kCell;
            std::string code = CodeLabel(chart, b);
            s += "<g class=\"" + Classes(cell) + "\" data-code=\"" + code + "\" data-char=\"" +
                 (cell.lead ? std::string() : UnitsLabel(cell.units)) + "\"" +
                 (cell.differs ? " data-other=\"" + UnitsLabel(cell.other) + "\"" : std::string()) + ">";
            s += "<title>" + Escape(Tooltip(chart, b, cell, text)) + "</title>";
            const char *stroke = cell.differs ? "#e65100" : !cell.roundTrips ? "#c62828" : "#999999";
            int strokeWidth = cell.differs || !cell.roundTrips ? 3 : 1;
            s += "<rect x=\"" + std::to_string(x + 1) + "\" y=\"" + std::to_string(y + 1) + "\" width=\"" +
                 std::to_string(kCell - 2) + "\" height=\"" + std::to_string(kCell - 2) + "\" fill=\"" + Fill(cell) +
                 "\" stroke=\"" + stroke + "\" stroke-width=\"" + std::to_string(strokeWidth) + "\"" +
                 (!cell.roundTrips && !cell.differs ? " stroke-dasharray=\"4 2\"" : "") + "/>";
            s += "<text x=\"" + std::to_string(x + 4) + "\" y=\"" + std::to_string(y + 13) +
                 "\" font-size=\"10\" fill=\"#666\">" + code + "</text>";
            if (cell.lead) {
                s += "<text x=\"" + std::to_string(x + kCell / 2) + "\" y=\"" + std::to_string(y + 36) +
                     "\" font-size=\"12\" text-anchor=\"middle\">lead</text>";
            } else {
                std::string glyph = VisibleChar(cell.units.empty() ? 0 : cell.units[0]);
                int size = IsName(glyph) ? 12 : 20;
                s += "<text x=\"" + std::to_string(x + kCell / 2) + "\" y=\"" + std::to_string(y + 38) +
                     "\" font-size=\"" + std::to_string(size) + "\" text-anchor=\"middle\">" + Escape(glyph) +
                     "</text>";
                s += "<text x=\"" + std::to_string(x + kCell / 2) + "\" y=\"" + std::to_string(y + kCell - 6) +
                     "\" font-size=\"9\" text-anchor=\"middle\" fill=\"#444\">" + UnitsLabel(cell.units) + "</text>";
            }
            s += "</g>\n";
        }
        s += "</g>\n";
        y0 += chartHeight;
    }
    s += "<g class=\"legend\">\n";
    int y = y0 + 10;
    for (const auto &entry : kLegend) {
        s += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(y) + "\" width=\"16\" height=\"16\" fill=\"" +
             entry.fill + "\" stroke=\"" + entry.stroke + "\" stroke-width=\"2\"/>";
        s += "<text x=\"" + std::to_string(kLeft + 24) + "\" y=\"" + std::to_string(y + 13) + "\" font-size=\"13\">" +
             entry.words + "</text>\n";
        y += 22;
    }
    s += "</g>\n</svg>\n";
    return s;
}

std::string ChartHtml(const std::vector<Chart> &charts, const ChartText &text)
{
    std::string s;
    s += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + Escape(text.title) +
         "</title>\n<style>\n";
    s += std::string("body { font-family: ") + kFonts + "; margin: 1.5em; }\n";
    s += "table.chart { border-collapse: collapse; margin-bottom: 2em; }\n"
         "table.chart th { font-weight: normal; color: #555; font-size: 12px; padding: 2px 4px; }\n"
         "td.cell { width: 56px; height: 56px; border: 1px solid #999; text-align: center; vertical-align: middle;"
         " padding: 0; }\n"
         "td.cell .code { display: block; font-size: 10px; color: #666; text-align: left; padding-left: 3px; }\n"
         "td.cell .glyph { display: block; font-size: 20px; line-height: 24px; }\n"
         "td.cell .uplus { display: block; font-size: 9px; color: #444; }\n"
         "td.empty { border: 1px solid #eee; background: #fafafa; }\n"
         ".fffd { background: #d9d9d9; }\n.c1 { background: #fff1b8; }\n.lead { background: #d6e6ff; }\n"
         ".oneway { outline: 3px dashed #c62828; outline-offset: -3px; }\n"
         ".differs { background: #ffd8b0; outline: 3px solid #e65100; outline-offset: -3px; }\n"
         "ul.legend { list-style: none; padding: 0; }\n"
         "ul.legend li span { display: inline-block; width: 16px; height: 16px; border: 1px solid #999;"
         " margin-right: 8px; vertical-align: middle; }\n"
         "</style>\n</head>\n<body>\n";
    s += "<h1>" + Escape(text.title) + "</h1>\n<p>Read from <code>" + Escape(text.source) + "</code>" +
         (text.against.empty() ? "" : ", compared with <code>" + Escape(text.against) + "</code>") + ".</p>\n";
    s += "<ul class=\"legend\">\n";
    for (const auto &entry : kLegend)
        s += std::string("<li><span class=\"") + entry.cls + "\"></span>" + entry.words + "</li>\n";
    s += "</ul>\n";
    for (const Chart &chart : charts) {
        s += "<h2>" + Escape(ChartTitle(chart, text)) + "</h2>\n";
        s += "<table class=\"chart\" data-lead=\"" + (chart.lead ? Hex(chart.lead, 2) : std::string()) + "\">\n<tr><th></th>";
        for (int i = 0; i < 16; ++i)
            s += "<th>_" + Hex(i, 1) + "</th>";
        s += "</tr>\n";
        for (unsigned row = 0; row < 16; ++row) {
            s += "<tr><th>" + Hex(row, 1) + "_</th>";
            for (unsigned col = 0; col < 16; ++col) {
                unsigned b = row * 16 + col;
                const Cell &cell = chart.cells[b];
                if (!cell.present) {
                    s += "<td class=\"empty\"></td>";
                    continue;
                }
                std::string code = CodeLabel(chart, b);
                s += "<td class=\"" + Classes(cell) + "\" data-code=\"" + code + "\" data-char=\"" +
                     (cell.lead ? std::string() : UnitsLabel(cell.units)) + "\"" +
                     (cell.differs ? " data-other=\"" + UnitsLabel(cell.other) + "\"" : std::string()) + " title=\"" +
                     Escape(Tooltip(chart, b, cell, text)) + "\">";
                s += "<span class=\"code\">" + code + "</span>";
                if (cell.lead)
                    s += "<span class=\"glyph\">lead</span>";
                else
                    s += "<span class=\"glyph\">" + Escape(VisibleChar(cell.units.empty() ? 0 : cell.units[0])) +
                         "</span><span class=\"uplus\">" + UnitsLabel(cell.units) + "</span>";
                s += "</td>";
            }
            s += "</tr>\n";
        }
        s += "</table>\n";
    }
    s += "</body>\n</html>\n";
    return s;
}

std::string ChartPlain(const std::vector<Chart> &charts, const ChartText &text)
{
    std::string s;
    for (const Chart &chart : charts) {
        s += ChartTitle(chart, text) + "\n    ";
        for (int i = 0; i < 16; ++i)
            s += "  _" + Hex(i, 1);
        s += "\n";
        std::string notes;
        for (unsigned row = 0; row < 16; ++row) {
            s += " " + Hex(row, 1) + "_ ";
            for (unsigned col = 0; col < 16; ++col) {
                unsigned b = row * 16 + col;
                const Cell &cell = chart.cells[b];
                uint16_t u = cell.units.empty() ? 0 : cell.units[0];
                std::string glyph = !cell.present ? " " : cell.lead ? "+" : VisibleChar(u);
                // A terminal column holds one character: control pictures
                // for C0, space and DEL, a dot for other names.
                if (cell.present && !cell.lead && (u <= 0x20 || u == 0x7F))
                    glyph = Utf8(u == 0x7F ? 0x2421 : 0x2400 + u);
                else if (IsName(glyph))
                    glyph = "\u00B7";
                std::string mark = cell.differs ? "!" : !cell.roundTrips ? "~" : " ";
                s += "  " + glyph + mark;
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
    s += "+ lead byte   ~ does not encode back   ! differs";
    s += text.against.empty() ? "\n" : " from " + text.against + "\n";
    return s;
}

}  // namespace cli
