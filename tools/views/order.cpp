// tintl tables order LANG: the order a sort table gives the letters of a
// language, one row per primary group, with the table's expansions and
// contractions, as text, SVG or HTML.
#include <unicode/uchar.h>
#include <unicode/ulocdata.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

#include "collate/weight.h"
#include "format/table_file.h"
#include "views/chart.h"

namespace cli {

namespace {

// One sort table's three parts, as stored.
struct SortBytes {
    // The two optional parts stay empty when the directory entry has none; Resident turns an empty
    // one into a null pointer.
    std::vector<uint8_t> weights, expansions, contractions;
};

// Succeeds only if all `size` bytes were read, so a part that runs past the end of the file is a
// failure and not a shortened table. An empty part succeeds without seeking, so its offset does
// not matter.
bool ReadPart(FILE *f, uint32_t offset, uint32_t size, std::vector<uint8_t> &out)
{
    out.assign(size, 0);
    return size == 0 ||
           (std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(out.data(), 1, size, f) == size);
}

// False when the file does not open or a part the entry declares cannot be read whole. The parts
// are read in turn and the first failure stops the rest, so after false `t` may be partly filled
// and must not be used.
bool LoadSort(const std::string &file, const SortEntry &e, SortBytes &t)
{
    FILE *f = std::fopen(file.c_str(), "rb");
    if (!f)
        return false;
    // The contraction part's size goes through ContractionEntryCount and is multiplied by the
    // entry size to get the bytes to read; `contractionSize` itself is not taken as the length,
    // unlike the sizes of the other two parts.
    bool ok = ReadPart(f, e.weightOffset, e.weightSize, t.weights) &&
              (!e.hasExpansions || ReadPart(f, e.expansionOffset, e.expansionSize, t.expansions)) &&
              (!e.hasContractions ||
               ReadPart(f, e.contractionOffset, CONTRACTION_ENTRY_SIZE * ContractionEntryCount(e.contractionSize),
                        t.contractions));
    // The result is held in `ok` so that the file is closed on success and on failure alike.
    std::fclose(f);
    return ok;
}

// The value as stored, which may be an ordinary weight or a marker pointing into the expansions or
// contractions. Callers test it with IsExpansionMarker and IsContractionMarker before taking it
// for a weight; Key does this resolving.
uint16_t RawWeight(const SortBytes &t, uint16_t c)
{
    return TableWeight(t.weights.data(), WeightCount(static_cast<uint32_t>(t.weights.size())), c);
}

// The table as the library's lookups (collate/weight.h) see it; they only
// read it.
SortDirEntry Resident(const SortBytes &t)
{
    // Value-initialised, so the fields not set below are zero. The entry borrows the vectors'
    // memory: it is good only while `t` lives and its vectors are not resized.
    SortDirEntry entry{};
    entry.weightSize = static_cast<uint32_t>(t.weights.size());
    entry.expansionSize = static_cast<uint32_t>(t.expansions.size());
    entry.contractionSize = static_cast<uint32_t>(t.contractions.size());
    entry.weights = const_cast<uint8_t *>(t.weights.data());
    entry.expansions = t.expansions.empty() ? nullptr : const_cast<uint8_t *>(t.expansions.data());
    entry.contractions = t.contractions.empty() ? nullptr : const_cast<uint8_t *>(t.contractions.data());
    return entry;
}

// Both counts go through Resident, so that the library's own rule turns the sizes into numbers of
// entries.
uint32_t Expansions(const SortBytes &t) { return ExpansionCount(Resident(t)); }
uint32_t Contractions(const SortBytes &t) { return ContractionCount(Resident(t)); }

// The weights a character standing alone sorts by, by the library's rule
// (collate/weight.h): an expansion gives its first's weight as it stands
// and weighs its second in turn (none when the second is 0); a chain of
// expansions is cut after ExpansionChainLimit of them, where the character
// that would expand once more weighs WEIGHT_UNLISTED; a contraction head
// alone weighs its head entry; a marker past its table weighs
// WEIGHT_UNLISTED.
std::vector<uint16_t> Key(const SortBytes &t, uint16_t c)
{
    const SortDirEntry entry = Resident(t);
    // Gets at least one weight on every path, which lets BuildOrder call front() on a key
    // unchecked.
    std::vector<uint16_t> key;
    uint16_t w = RawWeight(t, c);
    // `chain` counts the expansions already followed. A letter whose entry has a first weighing 10
    // and a second weighing 20 pushes 10, goes round with w = 20 and pushes that, giving {10, 20}.
    for (uint32_t chain = 0;; ++chain) {
        if (IsContractionMarker(w)) {
            uint32_t k = ContractionIndex(w);
            key.push_back(k < ContractionCount(entry) ? ContractionWeight(entry.contractions, k) : WEIGHT_UNLISTED);
            return key;
        }
        if (!IsExpansionMarker(w)) {
            key.push_back(w);
            return key;
        }
        uint32_t k = ExpansionIndex(w);
        // The limit also ends a chain that leads back to itself. Were it 2, passes 0 and 1 would
        // each push a first weight, and a marker met on pass 2 would push WEIGHT_UNLISTED, making
        // a key of three.
        if (k >= ExpansionCount(entry) || chain >= ExpansionChainLimit(entry)) {
            key.push_back(WEIGHT_UNLISTED);
            return key;
        }
        key.push_back(RawWeight(t, ExpansionFirst(entry.expansions, k)));
        uint16_t second = ExpansionSecond(entry.expansions, k);
        if (second == 0)
            return key;
        w = RawWeight(t, second);
    }
}

// One expansion entry, with the character `c` that it stands for; `second` is 0 when the entry has
// only a first.
struct Expansion {
    uint16_t c, first, second;
};
// A pair that sorts as one unit, with the weight of the pair as a whole.
struct Contraction {
    uint16_t first, second, weight;
};

// Gives the entry of `c` one step deep: a second that expands in turn is not followed, as Key
// would do. Nothing comes back for a character that does not expand or whose marker points past
// the table.
std::optional<Expansion> ExpansionOf(const SortBytes &t, uint16_t c)
{
    uint16_t w = RawWeight(t, c);
    if (!IsExpansionMarker(w) || ExpansionIndex(w) >= Expansions(t))
        return std::nullopt;
    uint32_t k = ExpansionIndex(w);
    return Expansion{c, ExpansionFirst(t.expansions.data(), k), ExpansionSecond(t.expansions.data(), k)};
}

// The pairs of the contraction run that character c heads.
std::vector<Contraction> ContractionsOf(const SortBytes &t, uint16_t c)
{
    std::vector<Contraction> pairs;
    uint16_t w = RawWeight(t, c);
    if (!IsContractionMarker(w))
        return pairs;
    const uint8_t *table = t.contractions.data();
    // The marker points at the head entry, which holds the weight of `c` alone, so the pairs start
    // one further on. With a marker index of 5, entries 6 and 7 are pairs if their first is `c`,
    // and an entry 8 with another first ends the run. The end of the table ends it too, so a
    // marker past the table gives no pairs.
    for (uint32_t k = ContractionIndex(w) + 1u; k < Contractions(t); ++k) {
        if (ContractionFirst(table, k) != c)
            break;
        pairs.push_back({c, ContractionSecond(table, k), ContractionWeight(table, k)});
    }
    return pairs;
}

// The letters of the language: ICU's exemplar characters (standard and
// auxiliary) with their capitals; a to z where ICU has none.
std::set<uint16_t> Letters(const std::string &language)
{
    std::set<uint16_t> letters;
    for (ULocaleDataExemplarSetType type : {ULOCDATA_ES_STANDARD, ULOCDATA_ES_AUXILIARY}) {
        // Set afresh for each type, because ICU calls do nothing when handed a failed status. A
        // type that fails is skipped and the other still counts.
        UErrorCode status = U_ZERO_ERROR;
        ULocaleData *data = ulocdata_open(language.c_str(), &status);
        if (U_FAILURE(status))
            continue;
        // With a null set to fill, ICU makes a new one, which is ours to close. It does not depend
        // on `data`, so the locale data can be closed at once, before the result is checked.
        USet *set = ulocdata_getExemplarSet(data, nullptr, USET_ADD_CASE_MAPPINGS, type, &status);
        ulocdata_close(data);
        if (U_FAILURE(status) || !set)
            continue;
        for (int32_t i = 0, n = uset_getItemCount(set); i < n; ++i) {
            UChar32 start, end;
            UChar str[8];
            UErrorCode s = U_ZERO_ERROR;
            if (uset_getItem(set, i, &start, &end, str, 8, &s) != 0)
                continue;  // a string of several characters
            // The tables are looked up by 16-bit characters, so a range is cut at U+FFFF. `c` is
            // wider than that, so the count cannot wrap round at the top. Characters in the set
            // that are not alphabetic are passed over.
            for (UChar32 c = start; c <= end && c <= 0xFFFF; ++c)
                if (u_isalpha(c))
                    letters.insert(static_cast<uint16_t>(c));
        }
        uset_close(set);
    }
    if (letters.empty())
        for (uint16_t c = 'a'; c <= 'z'; ++c) {
            letters.insert(c);
            letters.insert(static_cast<uint16_t>(c - 'a' + 'A'));
        }
    return letters;
}

// Whether a letter is a base letter: it has no canonical decomposition
// (A, not Ä or Ă).
bool IsBase(uint16_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    // A shared instance that ICU owns; it must not be closed.
    const UNormalizer2 *nfd = unorm2_getNFDInstance(&status);
    UChar buf[8];
    // ICU returns a negative length for a character without a decomposition. If the normalizer
    // cannot be had, every character counts as a base letter, so ranking falls back on case and
    // value.
    return U_FAILURE(status) || unorm2_getDecomposition(nfd, c, buf, 8, &status) < 0;
}

// Of candidate letters, the one a reader takes for the step: a base letter
// first, then one of the expanding letter's case, then the lowest.
std::optional<uint16_t> Likeliest(const std::vector<uint16_t> &candidates, bool upper)
{
    // Stays empty when there are no candidates, which makes Shown print the U+ value.
    std::optional<uint16_t> best;
    // False sorts before true, so each test is written to be false for the preferred letter. For
    // A, a and Ä with `upper` set, the ranks are (0, 0, 0x41), (0, 1, 0x61) and (1, 0, 0xC4), and
    // A wins. The letter's own value comes last and settles what is left, so the order of the
    // candidates does not matter.
    auto rank = [&](uint16_t l) { return std::make_tuple(!IsBase(l), (u_isupper(l) != 0) != upper, l); };
    for (uint16_t l : candidates)
        if (!best || rank(l) < rank(*best))
            best = l;
    return best;
}

// A step of an expansion as a reader knows it: a letter of the language
// in the step's primary group (the table compiler's stand-ins weigh as
// letters), a base letter of the expanding letter's case where there is
// one ("Ä sorts as A + E", "ä sorts as a + e"); else its U+ value.
std::string Shown(const SortBytes &groups, const std::set<uint16_t> &letters, uint16_t c, bool upper)
{
    // The whole key has to match, not just its first weight: a letter weighing {10, 20} does not
    // stand for a step weighing {10}. The step itself joins only if it is one of the letters.
    std::vector<uint16_t> group;
    std::vector<uint16_t> groupKey = Key(groups, c);
    for (uint16_t l : letters)
        if (l == c || Key(groups, l) == groupKey)
            group.push_back(l);
    if (auto l = Likeliest(group, upper))
        return Utf8(*l);
    char buf[12];
    std::snprintf(buf, sizeof buf, "U+%04X", c);
    return buf;
}

// The contractions left out of the view, in words.
std::string OtherContractions(const OrderView &view)
{
    // Reads "3 more, with ..." when the view lists some contractions and "3 contractions, with
    // ..." when it lists none.
    return std::to_string(view.otherContractions) + (view.contractions.empty() ? " contractions" : " more") +
           ", with a combining mark or a character that is not one of the language's letters, not shown";
}

}  // namespace

// Fills the view that the three writers below print. On failure `error` is set and the view has
// its language and variant but no rows; on success `error` is left as it was, so the caller should
// pass it in empty.
OrderView BuildOrder(const std::string &file, const Directory &dir, const std::string &language, unsigned variant,
                     std::string &error)
{
    OrderView view;
    view.language = language;
    view.variant = variant;
    // `chosen` is the table asked for and `primary` the language's variant 0; both point into
    // `dir.sort`, and the first match wins. For variant 0 they are the same entry, which is then
    // loaded into both `table` and `base`.
    const SortEntry *chosen = nullptr, *primary = nullptr;
    for (const auto &e : dir.sort) {
        if (e.language != language)
            continue;
        if (e.variant == variant && !chosen)
            chosen = &e;
        if (e.variant == 0 && !primary)
            primary = &e;
    }
    if (!chosen) {
        error = file + ": no sort table for " + language + " variant " + std::to_string(variant);
        return view;
    }
    SortBytes table, base;
    if (!LoadSort(file, *chosen, table) || (primary && !LoadSort(file, *primary, base))) {
        error = file + ": the sort table of " + language + " lies beyond the end of the file";
        return view;
    }
    // Weights from this table decide where one row ends and the next begins, while those from
    // `table` decide the order. A language without a variant 0 uses the chosen table for both.
    const SortBytes &groups = primary ? base : table;

    // Items: the letters, then every contraction one of them heads.
    struct Item {
        // `key` places the item by the chosen table; `groupKey` tells its row by the grouping
        // table.
        OrderItem shown;
        std::vector<uint16_t> key, groupKey;
    };
    std::vector<Item> items;
    std::set<uint16_t> letters = Letters(language);
    for (uint16_t c : letters) {
        std::vector<uint16_t> key = Key(table, c);
        // Only a key that is WEIGHT_UNLISTED alone drops the letter. A longer key with that weight
        // in it belongs to a letter the table does expand, and stays.
        if (key.size() == 1 && key[0] == WEIGHT_UNLISTED)
            continue;  // the table does not list it
        items.push_back({{Utf8(c), {c}}, key, Key(groups, c)});
        if (auto e = ExpansionOf(table, c)) {
            bool upper = u_isupper(c) != 0;
            view.expansions.push_back({Utf8(c), Shown(groups, letters, e->first, upper) + " + " +
                                                     Shown(groups, letters, e->second, upper)});
        }
        for (const auto &p : ContractionsOf(table, c)) {
            // Pairs with a character that is not one of the language's
            // letters (a combining mark, which weighs decomposed text as the
            // precomposed letter; a letter of other languages): counted,
            // not shown.
            if (!letters.count(p.second)) {
                ++view.otherContractions;
                continue;
            }
            std::string unit = Utf8(p.first) + Utf8(p.second);
            // The pair's own weight serves as its group unless the grouping table has the same
            // pair, whose weight then replaces it.
            std::vector<uint16_t> groupKey = {p.weight};
            for (const auto &q : ContractionsOf(groups, c))
                if (q.second == p.second)
                    groupKey = {q.weight};
            items.push_back({{unit, {p.first, p.second}}, {p.weight}, groupKey});
            view.contractions.push_back({unit, std::to_string(p.weight)});
        }
    }
    // Keys compare weight by weight and a prefix comes first, so {10} precedes {10, 20} and both
    // precede {11}. Equal keys are ordered by their code units, which makes the output the same on
    // each run.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.key != b.key ? a.key < b.key : a.shown.units < b.shown.units;
    });
    for (size_t i = 0; i < items.size(); ++i) {
        // Only the first weight is compared, so a letter weighing {10, 20} shares a row with one
        // weighing {10}. The comparison is with the previous item alone, so the items must be
        // sorted by now, and a group interrupted by another starts a second row.
        bool newGroup = i == 0 || items[i].groupKey.front() != items[i - 1].groupKey.front();
        if (newGroup)
            view.rows.emplace_back();
        OrderItem item = items[i].shown;
        // A tie needs the whole key to be equal. The test of `newGroup` comes first and keeps item
        // 0 from looking at an item before it.
        item.tiedWithPrevious = !newGroup && items[i].key == items[i - 1].key;
        view.rows.back().push_back(item);
    }
    return view;
}

std::string OrderPlain(const OrderView &view)
{
    std::string s = view.language + ", variant " + std::to_string(view.variant) +
                    ": one line per primary group, \"<\" sorts before, \"=\" ties\n";
    for (const auto &row : view.rows) {
        std::string line;
        // An empty line marks the first item, which takes no sign: three letters, the last two
        // tied, give "a < b = c".
        for (const auto &item : row)
            line += (line.empty() ? "" : item.tiedWithPrevious ? " = " : " < ") + item.text;
        s += "  " + line + "\n";
    }
    // A section with nothing to list is left out.
    if (!view.expansions.empty())
        s += "expansions:\n";
    for (const auto &e : view.expansions)
        s += "  " + e.first + " sorts as " + e.second + "\n";
    if (!view.contractions.empty())
        s += "contractions:\n";
    for (const auto &c : view.contractions)
        s += "  " + c.first + " sorts as one letter\n";
    if (view.otherContractions)
        s += OtherContractions(view) + "\n";
    return s;
}

std::string OrderHtml(const OrderView &view)
{
    std::string title = "Sort order of " + view.language + ", variant " + std::to_string(view.variant);
    std::string s = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
                    "</title>\n<style>\nbody { font-family: 'DejaVu Sans', 'Noto Sans', sans-serif; margin: 1.5em; }\n"
                    "ol.groups li { margin: 4px 0; }\n"
                    "span.item { display: inline-block; min-width: 1.6em; padding: 2px 6px; border: 1px solid #999;"
                    " text-align: center; }\n"
                    "span.contraction { background: #d6e6ff; }\nspan.expansion { background: #ffd8b0; }\n"
                    "span.rel { color: #777; margin: 0 4px; }\n</style>\n</head>\n<body>\n<h1>" +
                    title + "</h1>\n<p>One line per primary group; <span class=\"rel\">&lt;</span> sorts before, "
                    "<span class=\"rel\">=</span> ties. <span class=\"item contraction\">ch</span> a contraction, "
                    "<span class=\"item expansion\">ß</span> an expansion.</p>\n<ol class=\"groups\">\n";
    // Rows do not say which items expand, so the expanding letters are gathered here and matched
    // by their text.
    std::set<std::string> expanding;
    for (const auto &e : view.expansions)
        expanding.insert(e.first);
    for (const auto &row : view.rows) {
        s += "<li>";
        bool first = true;
        for (const auto &item : row) {
            // The explicit std::string is needed because two character pointers cannot be added.
            if (!first)
                s += std::string("<span class=\"rel\">") + (item.tiedWithPrevious ? "=" : "&lt;") + "</span>";
            first = false;
            // The number of units is tested first, so an item of several characters is always
            // marked as a contraction.
            std::string cls = item.units.size() > 1 ? "item contraction" : expanding.count(item.text) ? "item expansion" : "item";
            s += "<span class=\"" + cls + "\">" + Escape(item.text) + "</span>";
        }
        s += "</li>\n";
    }
    s += "</ol>\n";
    if (!view.expansions.empty()) {
        s += "<h2>Expansions</h2>\n<ul class=\"expansions\">\n";
        for (const auto &e : view.expansions)
            s += "<li>" + Escape(e.first) + " sorts as " + Escape(e.second) + "</li>\n";
        s += "</ul>\n";
    }
    if (!view.contractions.empty()) {
        s += "<h2>Contractions</h2>\n<ul class=\"contractions\">\n";
        for (const auto &c : view.contractions)
            s += "<li>" + Escape(c.first) + " sorts as one letter</li>\n";
        s += "</ul>\n";
    }
    if (view.otherContractions)
        s += "<p>" + Escape(OtherContractions(view)) + "</p>\n";
    s += "</body>\n</html>\n";
    return s;
}

std::string OrderSvg(const OrderView &view)
{
    constexpr int kLine = 30, kBox = 34, kRel = 16, kLeft = 20;
    std::set<std::string> expanding;
    for (const auto &e : view.expansions)
        expanding.insert(e.first);
    // Each item is allowed a box and a sign, 50 units, plus both margins. A row of 14 needs 740
    // and keeps the minimum of 780; a row of 20 widens the picture to 1040.
    int width = 780;
    for (const auto &row : view.rows)
        width = std::max(width, kLeft * 2 + static_cast<int>(row.size()) * (kBox + kRel));
    // The extra 6 lines cover the legend, the gap below the groups, two headings and the closing
    // note. Three rows and one expansion make 10 lines and a height of 380. A new block below
    // needs its lines added here, or it falls outside the picture.
    int lines = static_cast<int>(view.rows.size() + view.expansions.size() + view.contractions.size()) + 6;
    int height = 80 + lines * kLine;
    std::string title = "Sort order of " + view.language + ", variant " + std::to_string(view.variant);
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                    "version=\"1.1\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                    "\" font-family=\"'DejaVu Sans', 'Noto Sans', sans-serif\">\n<title>" + title + "</title>\n"
                    "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n<text x=\"" + std::to_string(kLeft) +
                    "\" y=\"30\" font-size=\"18\" font-weight=\"bold\">" + title + "</text>\n";
    // The top of the line being drawn; each line moves it down by kLine, and the text baselines
    // are offsets from it.
    int y = 50;
    // Escapes `t` itself, so callers pass plain text such as "<". `extra` goes in as it is and has
    // to start with a space, since it follows a closing quote directly.
    auto text = [&](int x, int yy, const std::string &t, int size, const char *extra = "") {
        s += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(yy) + "\" font-size=\"" +
             std::to_string(size) + "\"" + extra + ">" + Escape(t) + "</text>";
    };
    // The legend, above the groups.
    text(kLeft, y + 14, "One line per primary group; < sorts before, = ties.", 13, " fill=\"#555\"");
    s += "<g class=\"legend\"><rect x=\"" + std::to_string(kLeft + 400) + "\" y=\"" + std::to_string(y + 2) +
         "\" width=\"16\" height=\"16\" fill=\"#d6e6ff\" stroke=\"#999\"/>";
    text(kLeft + 422, y + 14, "a contraction", 13);
    s += "<rect x=\"" + std::to_string(kLeft + 540) + "\" y=\"" + std::to_string(y + 2) +
         "\" width=\"16\" height=\"16\" fill=\"#ffd8b0\" stroke=\"#999\"/>";
    text(kLeft + 562, y + 14, "an expansion (listed below)", 13);
    s += "</g>\n";
    y += kLine;
    for (const auto &row : view.rows) {
        s += "<g class=\"group\">";
        int x = kLeft;
        bool first = true;
        for (const auto &item : row) {
            if (!first) {
                // The sign is centred in the gap between two boxes: the first box spans 20 to 54,
                // the sign sits at 62 and the next box starts at 70.
                text(x + kRel / 2, y + 20, item.tiedWithPrevious ? "=" : "<", 13, " text-anchor=\"middle\" fill=\"#777\"");
                x += kRel;
            }
            first = false;
            // The same choice, in the same order, as the classes in OrderHtml, with the colours of
            // its style sheet.
            const char *fill = item.units.size() > 1 ? "#d6e6ff" : expanding.count(item.text) ? "#ffd8b0" : "#ffffff";
            s += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y + 2) + "\" width=\"" +
                 std::to_string(kBox) + "\" height=\"" + std::to_string(kLine - 4) + "\" fill=\"" + fill +
                 "\" stroke=\"#999\"/>";
            text(x + kBox / 2, y + 21, item.text, 16, " text-anchor=\"middle\" class=\"item\"");
            x += kBox;
        }
        s += "</g>\n";
        y += kLine;
    }
    y += kLine / 2;
    // The heading takes a line only when there is something to list, so an absent section leaves
    // no gap.
    if (!view.expansions.empty()) {
        text(kLeft, y + 18, "Expansions", 15, " font-weight=\"bold\"");
        y += kLine;
    }
    for (const auto &e : view.expansions) {
        text(kLeft, y + 18, e.first + " sorts as " + e.second, 14, " class=\"expansion\"");
        y += kLine;
    }
    if (!view.contractions.empty()) {
        text(kLeft, y + 18, "Contractions", 15, " font-weight=\"bold\"");
        y += kLine;
    }
    for (const auto &c : view.contractions) {
        text(kLeft, y + 18, c.first + " sorts as one letter", 14, " class=\"contraction\"");
        y += kLine;
    }
    if (view.otherContractions)
        text(kLeft, y + 18, OtherContractions(view), 13, " fill=\"#555\"");
    s += "\n</svg>\n";
    return s;
}

}  // namespace cli
