// The views of a table file: code-page charts (tintl tables chart) and
// sort-order views (tintl tables order), their data and their SVG, HTML and
// text forms.  The only part of tintl that needs ICU (the table compiler
// reads its data through tools/icudata).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/library.h"
#include "text/text.h"
#include "tintl.h"

namespace cli {

// ---- Code-page charts (chart.cpp, chart_render.cpp) ------------------------

struct Cell {
    bool present = false;     // false: no code here (not a trail byte)
    bool lead = false;        // a Shift-JIS lead byte: a chart of its own
    std::vector<uint16_t> units;  // what the code decodes to
    bool replacement = false; // U+FFFD: the page has no character here
    bool c1 = false;          // a C1 control, U+0080 to U+009F
    bool roundTrips = true;   // the character encodes back to the same code
    bool differs = false;     // the other table file or the reference differs
    std::vector<uint16_t> other;  // what the other source decodes it to
};

// One 16 x 16 grid: the single bytes, or the trail bytes after one lead.
struct Chart {
    uint32_t cp = 0;
    uint8_t lead = 0;  // 0 for the single-byte chart
    std::array<Cell, 256> cells;
};

struct Reference;  // an ICU or iconv converter (chart.cpp)
// "icu" or "iconv" for code page cp; nullptr when neither knows the page.
// name receives the converter's name.
Reference *NewReference(const std::string &kind, uint32_t cp, std::string &name);
void DeleteReference(Reference *ref);

// What the charts are compared with: a second table file, a reference, or
// neither.
struct ChartSources {
    IntlHandle *handle = nullptr;
    Reference *reference = nullptr;
};

// The single-byte chart, then one chart per lead byte in byte order.
// canEncode: the table file translates from Unicode into cp, so round trips
// are checked.  nullopt when the library refuses a call.
std::optional<std::vector<Chart>> BuildCharts(IntlHandle *h, uint32_t cp, bool canEncode,
                                              const ChartSources &other);

struct ChartText {
    std::string title;      // "windows-1252 (code page 1252)"
    std::string source;     // the table file read
    std::string against;    // the other table file or reference, or ""
    std::string index;      // SVG: the single-byte chart's file, for links back
};
// One chart as a standalone SVG: charts[which], its legend at the top.  A
// page with lead bytes is one file per chart: the single-byte chart's lead
// cells link to ChartSvgName(stem, lead), and each lead byte's chart links
// back to text.index.
std::string ChartSvg(const std::vector<Chart> &charts, size_t which, const ChartText &text, const std::string &stem);
std::string ChartSvgName(const std::string &stem, uint8_t lead);  // "stem-82.svg"
// One HTML file: an index over the charts, each chart with its legend; a
// lead byte's cell links to its chart.
std::string ChartHtml(const std::vector<Chart> &charts, const ChartText &text);
std::string ChartPlain(const std::vector<Chart> &charts, const ChartText &text);

// Text for SVG and HTML: &, <, > and " escaped.
std::string Escape(const std::string &s);
std::string Utf8(uint16_t c);  // one BMP character

// The visible form of a character in a chart: control pictures for C0
// controls, space and DEL, short names for C1 controls and invisible
// characters, a dotted circle under combining marks; UTF-8.
std::string VisibleChar(uint16_t u);

// ---- Sort-order views (order.cpp) --------------------------------------------

struct OrderItem {
    std::string text;             // a letter, or a contraction's two letters
    std::vector<uint16_t> units;
    bool tiedWithPrevious = false;  // sorts equal to the item before it
};
struct OrderView {
    std::string language;
    unsigned variant = 0;
    // Rows in sort order; a row holds the items of one primary group (equal
    // at variant 0), in the variant's order.
    std::vector<std::vector<OrderItem>> rows;
    std::vector<std::pair<std::string, std::string>> expansions;    // letter, what it sorts as
    std::vector<std::pair<std::string, std::string>> contractions;  // the two letters, ""
    unsigned otherContractions = 0;  // with a mark or another language's letter: left out
};
// The language's letters (ICU's exemplar characters with their capitals)
// and the contractions they head, ordered by the sort table of the variant.
// error is set when the table file has no such table or cannot be read.
OrderView BuildOrder(const std::string &file, const Directory &dir, const std::string &language, unsigned variant,
                     std::string &error);
std::string OrderPlain(const OrderView &view);
std::string OrderSvg(const OrderView &view);
std::string OrderHtml(const OrderView &view);

}  // namespace cli
