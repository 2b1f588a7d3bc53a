/*
 * Builds one set of code page, normalisation, fallback and sort data and uses it twice: encoded as
 * a table file, and as a plain model from which expected answers are worked out. BuildModel fills
 * the data; FixedTables encodes a model of its own, while the Expect functions read the shared
 * 49-row one from M(). A change to BuildModel therefore moves file and expectations together, but
 * an encoding rule changed on one side must be matched on the other. The comparison and split
 * answers rely on their status functions having returned INTL_OK for the same arguments first.
 */
#include "fixed_table.h"

#include <cstring>
#include <string>

#include "reference/compare.h"

namespace fuzz {

using tablefile::Bytes;
using tablefile::Pair;

// 850 has no conversion either way and 437 has none from Unicode, so a pair drawn from this list
// can fail on its source side, on its target side or on neither.
const CodePageId FIXED_CODE_PAGES[] = {CP_NONE, CP_UNICODE, CP_SJIS, CP_SJIS_ALT, 1252, 1251, 437, 850};
const int FIXED_CODE_PAGE_COUNT = sizeof FIXED_CODE_PAGES / sizeof FIXED_CODE_PAGES[0];
const char *const FIXED_LANGUAGES[] = {"en", "de", "fr", "xx"};
// Unlike the code page count above, this number is written by hand and must follow the array.
const int FIXED_LANGUAGE_COUNT = 4;

namespace {

// Second bytes 0x40 to 0xFC, 0xFC - 0x40 + 1 = 189. The column for 0x7F is kept although it is no
// trail byte, so that a column is simply the second byte less 0x40.
constexpr int GRID_COLUMNS = 189;

// A weight is indexed by UTF-16 unit. With bit 15 set it may point into one of the two lists
// instead of being a weight: 0xC000 plus an index into expansions, or 0xA000 plus the index where
// a run of contractions starts. Reordering either list means renumbering those weights.
struct SortModel {
    std::string language;
    uint16_t variant;
    uint16_t kind;
    std::vector<uint16_t> weights;
    std::vector<tablefile::Expansion> expansions;
    std::vector<tablefile::Contraction> contractions;
};

struct Model {
    std::map<CodePageId, std::array<uint16_t, 256>> toUnicode;
    std::map<CodePageId, std::array<uint8_t, 256>> fromDirect;  // single-byte targets
    std::map<CodePageId, std::map<uint16_t, uint16_t>> fromPairs;
    std::array<uint16_t, 256> sjisDirect{};                     // 1200 to 932
    std::map<uint16_t, uint16_t> sjisPairs;
    // Row after row of GRID_COLUMNS cells; SjisCodeOfCell and GridIndex turn a cell into its code
    // and back.
    std::vector<uint16_t> grid;                                 // 932 to 1200, beyond 512
    std::map<uint16_t, uint16_t> altPairs;                      // 17316 to 1200, beyond 512
    std::map<uint16_t, uint16_t> fallback;
    std::vector<uint16_t> norm;
    std::vector<SortModel> sorts;
};

// A Shift-JIS lead byte, as the model reads text.
bool IsLead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The rows skip the lead bytes that have no grid: 0 to 30 are 0x81 to 0x9F, 31 to 45 are 0xE0 to
// 0xEE, 46 to 48 are 0xFA to 0xFC. Cell 0 is 0x8140, cell 189 is 0x8240 and cell 31 * 189 is
// 0xE040.
uint16_t SjisCodeOfCell(int cell)
{
    int row = cell / GRID_COLUMNS, column = cell % GRID_COLUMNS;
    int lead = row < 31 ? 0x81 + row : row < 46 ? 0xE0 + (row - 31) : 0xFA + (row - 46);
    return static_cast<uint16_t>(lead << 8 | (0x40 + column));
}

// The map hands out its keys in ascending order and without duplicates, so the pairs come out
// sorted by key.
std::vector<Pair> PairsOf(const std::map<uint16_t, uint16_t> &map)
{
    std::vector<Pair> pairs;
    for (auto [key, value] : map)
        pairs.push_back({key, value});
    return pairs;
}

// The row count changes the grid and the two pair maps derived from it, nothing else. A file built
// with fewer rows than 49 no longer matches the Expect functions for the missing codes.
Model BuildModel(int sjisRows)
{
    Model m;
    // 1252: Latin-1 with two characters from elsewhere.
    std::array<uint16_t, 256> latin{};
    for (int b = 0; b < 256; ++b)
        latin[b] = static_cast<uint16_t>(b);
    // These two replace the identity entries, so U+0080 and U+0092 have no byte in 1252 and the
    // reverse table keeps 0x3F for them.
    latin[0x80] = 0x20AC;
    latin[0x92] = 0x2019;
    m.toUnicode[1252] = latin;
    // 1251: ASCII, Cyrillic in the top quarter, box drawing below it.
    std::array<uint16_t, 256> cyrillic{};
    for (int b = 0; b < 256; ++b)
        cyrillic[b] = static_cast<uint16_t>(b < 0x80 ? b : b >= 0xC0 ? 0x0410 + (b - 0xC0) : 0x2500 + (b - 0x80));
    m.toUnicode[1251] = cyrillic;
    // 437: only a table to Unicode.
    std::array<uint16_t, 256> oem = latin;
    for (int b = 0x80; b < 256; ++b)
        oem[b] = static_cast<uint16_t>(0x2580 + (b - 0x80));
    m.toUnicode[437] = oem;
    // Shift-JIS: ASCII and half-width katakana; lead bytes map to 0.
    std::array<uint16_t, 256> sjis{};
    for (int b = 0; b < 256; ++b) {
        // Bytes 0x80, 0xA0 and 0xFD to 0xFF are neither characters nor lead bytes and become
        // U+FFFD, which the reverse table below leaves out.
        sjis[b] = static_cast<uint16_t>(b < 0x80 ? b : (b >= 0xA1 && b <= 0xDF) ? 0xFF61 + (b - 0xA1) : IsLead(b) ? 0 : 0xFFFD);
    }
    m.toUnicode[CP_SJIS] = sjis;
    m.toUnicode[CP_SJIS_ALT] = sjis;

    // The reverse tables are derived from the forward ones, so the two directions cannot drift
    // apart. 437 is left out on purpose of having a page that can be read but not written.
    for (CodePageId cp : {CodePageId(1252), CodePageId(1251), CP_SJIS_ALT}) {
        std::array<uint8_t, 256> direct{};
        std::map<uint16_t, uint16_t> pairs;
        direct.fill(0x3F);
        const auto &to = m.toUnicode[cp];
        for (int b = 0; b < 256; ++b) {
            // A lead byte holds 0 here; without the skip each one would claim the slot of U+0000.
            // Byte 0 is skipped by the same test, so U+0000 becomes 0x3F in this page.
            if (cp == CP_SJIS_ALT && sjis[b] == 0)
                continue;
            if (to[b] < 256)
                direct[to[b]] = static_cast<uint8_t>(b);
            else if (to[b] != 0xFFFD)
                pairs[to[b]] = static_cast<uint16_t>(0x1200 | b);  // the high byte is never read
        }
        m.fromDirect[cp] = direct;
        m.fromPairs[cp] = pairs;
    }

    m.grid.resize(static_cast<size_t>(sjisRows) * GRID_COLUMNS);
    // Cells 13, 110, 207 and so on are holes that read as a question mark. The others get distinct
    // characters from U+4E00 up to U+722C, clear of the katakana at U+FF61, so each has a single
    // code to go back to.
    for (size_t cell = 0; cell < m.grid.size(); ++cell)
        m.grid[cell] = static_cast<uint16_t>(cell % 97 == 13 ? 0x003F : 0x4E00 + cell);
    for (int b = 0; b < 256; ++b)
        m.sjisDirect[b] = static_cast<uint16_t>(b < 0x80 ? b : 0x3F);
    for (int b = 0xA1; b <= 0xDF; ++b)
        m.sjisPairs[static_cast<uint16_t>(0xFF61 + (b - 0xA1))] = static_cast<uint16_t>(b);
    // Holes are left out, or the question mark would gain a two-byte code. A character already
    // present keeps its first code.
    for (size_t cell = 0; cell < m.grid.size(); ++cell)
        if (m.grid[cell] != 0x003F && !m.sjisPairs.count(m.grid[cell]))
            m.sjisPairs[m.grid[cell]] = tablefile::SjisOutput(SjisCodeOfCell(static_cast<int>(cell)));
    // The second Shift-JIS table knows the first four rows only.
    for (int cell = 0; cell < 4 * GRID_COLUMNS && cell < static_cast<int>(m.grid.size()); ++cell)
        m.altPairs[SjisCodeOfCell(cell)] = m.grid[cell];

    // Used only where the target page lacks the character: U+2019 is byte 0x92 in 1252 but an
    // apostrophe in 1251.
    m.fallback = {{0x00E0, 'a'}, {0x00E8, 'e'}, {0x00E9, 'e'}, {0x2019, '\''}, {0x20AC, 'E'},
                  {0x0416, 'Z'}, {0x4E01, 'K'}, {0xFF71, 'A'}};

    m.norm.resize(0x100);
    for (int u = 0; u < 0x100; ++u)
        m.norm[u] = static_cast<uint16_t>(u);
    for (int u = 0xC0; u <= 0xC5; ++u) { m.norm[u] = 'A'; m.norm[u + 0x20] = 'a'; }
    for (int u = 0xC8; u <= 0xCB; ++u) { m.norm[u] = 'E'; m.norm[u + 0x20] = 'e'; }
    // A result wider than a byte: UTF-16 text gets 0x0404, single-byte text only the low byte
    // 0x04.
    m.norm[0xDF] = 0x0404;

    // Sort tables.  Letters sort together across case, the rest by value.
    std::vector<uint16_t> base(0x250);
    // The highest of these is 0x0A3C for U+024F, below the 0x0FFF given to characters past the
    // table and below the letters at 0x2000.
    for (int c = 0; c < 0x250; ++c)
        base[c] = static_cast<uint16_t>(0x0100 + c * 4);
    for (int c = 0; c < 26; ++c) {
        // Steps of 16 leave room between letters for contractions: c is 0x2020, ch is 0x2028 and d
        // is 0x2030. A capital weighs one more than its small letter.
        base['a' + c] = static_cast<uint16_t>(0x2000 + c * 16);
        base['A' + c] = static_cast<uint16_t>(0x2000 + c * 16 + 1);
    }
    base[0x0127] = 0x8001;   // bit 15 without a sub-table
    base[0x0128] = 0x0FFF;   // unlisted, from the table itself
    std::vector<uint16_t> en = base;
    en[0xE6] = 0xC000;       // ae
    en[0xC6] = 0xC001;       // AE
    en[0xDF] = 0xC002;       // ss
    en[0x01E3] = 0xC003;     // a, then ae again
    en['c'] = 0xA000;
    en['C'] = 0xA003;
    std::vector<tablefile::Expansion> enExp = {{'a', 'e'}, {'A', 'E'}, {'s', 's'}, {'a', 0xE6}};
    // Each run opens with an entry whose second unit is 0 and whose weight is the letter's own.
    // The run for c starts at 0 and the one for C at 3, which is where 0xA000 and 0xA003 above
    // point.
    std::vector<tablefile::Contraction> enCon = {
        {'c', 0, base['c']}, {'c', 'h', static_cast<uint16_t>(base['c'] + 8)}, {'c', 'H', static_cast<uint16_t>(base['c'] + 8)},
        {'C', 0, base['C']}, {'C', 'H', static_cast<uint16_t>(base['C'] + 8)}, {'C', 'h', static_cast<uint16_t>(base['C'] + 8)}};
    std::vector<uint16_t> enNoCon = en;
    // This variant has no contraction list, so both letters must go back to plain weights; their
    // run indices would point at nothing.
    enNoCon['c'] = base['c'];
    enNoCon['C'] = base['C'];
    std::vector<uint16_t> ascii(base.begin(), base.begin() + 0x80);
    std::vector<uint16_t> de = base;
    de[0xE4] = 0xC000;
    std::vector<uint16_t> fr(base.begin(), base.begin() + 0x100);
    fr['c'] = 0xA000;
    // French has variant 1 alone, so a lookup with flags 0 finds no table for it although it has
    // contractions. The short tables, 0x80 units for en 2 and 0x100 for fr, leave higher
    // characters unlisted.
    m.sorts = {
        {"en", 0, SORT_KIND, en, enExp, enCon},
        {"en", 1, SORT_KIND, enNoCon, enExp, {}},
        {"en", 2, SORT_KIND, ascii, {}, {}},
        {"en", 0x0107, 0x8001, base, {}, {}},  // variant 3, of another kind
        {"de", 0, SORT_KIND, de, {{'a', 'e'}}, {}},
        {"fr", 1, SORT_KIND, fr, {}, {{'c', 0, base['c']}, {'c', 'k', 0x7FFF}}},
    };
    return m;
}

const Model &M()
{
    // Built on first use and never changed, so pointers and references into it stay good for the
    // whole run. FindSort, RulesOf and ExpectCompare depend on that.
    static const Model model = BuildModel(49);
    return model;
}

const SortModel *FindSort(const char *language, uint16_t flags)
{
    // Two bytes of the language are compared, so the caller must supply at least two. Of the
    // variant only the low two bits count: 0x0107 answers to flags ending in 3.
    for (const SortModel &sort : M().sorts)
        if (std::memcmp(sort.language.data(), language, 2) == 0 && (sort.variant & 3) == (flags & 3))
            return &sort;
    return nullptr;
}

uint16_t GridIndex(uint16_t code)
{
    // The constants close the gaps between lead byte ranges, and the sum wraps at 16 bits to leave
    // row and column in its two bytes. 0x8140 gives 0x0000, cell 0; 0xE040 gives 0x1F00, row 31;
    // 0xFA40 gives 0x2E00, row 46. A second byte below 0x40 lands in a wrong row, so the caller
    // must rule it out.
    uint16_t sum = static_cast<uint16_t>(code + (code < 0xE000 ? 0x7EC0 : code < 0xEF40 ? 0x3EC0 : 0x33C0));
    return static_cast<uint16_t>((sum >> 8) * GRID_COLUMNS + (sum & 0xFF));
}

struct Out {
    ExpectedTranslation &e;

    void Put(uint8_t b) { e.bytes.push_back(b); }
};

// The target needs a table from Unicode, which callers establish with FixedHasConv; at() throws
// otherwise.
void EncodeSingle(Out &out, CodePageId toCp, uint16_t u)
{
    const Model &m = M();
    uint8_t b;
    if (u < 256) {
        b = m.fromDirect.at(toCp)[u];
    } else {
        auto it = m.fromPairs.at(toCp).find(u);
        b = it == m.fromPairs.at(toCp).end() ? 0x3F : static_cast<uint8_t>(it->second);
    }
    // 0x3F stands for "no such character" unless the input was a question mark itself. U+0416 to
    // 1252 has no pair, gives 0x3F here and ends as Z through the fallback table.
    if (b == 0x3F && u != 0x3F) {
        auto it = m.fallback.find(u);
        if (it != m.fallback.end())
            b = static_cast<uint8_t>(it->second);
    }
    out.Put(b);
}

void EncodeSjis(Out &out, uint16_t u)
{
    const Model &m = M();
    uint16_t w;
    if (u < 256) {
        w = m.sjisDirect[u];
    } else {
        auto it = m.sjisPairs.find(u);
        w = it == m.sjisPairs.end() ? 0x3F : it->second;
    }
    // A nonzero high byte marks a two-byte character, written low byte first. It returns at once,
    // since the fallback table concerns single-byte results only.
    if (w >> 8) {
        out.Put(static_cast<uint8_t>(w));
        out.Put(static_cast<uint8_t>(w >> 8));
        return;
    }
    uint8_t b = static_cast<uint8_t>(w);
    if (b == 0x3F && u != 0x3F) {
        auto it = m.fallback.find(u);
        if (it != m.fallback.end())
            b = static_cast<uint8_t>(it->second);
    }
    out.Put(b);
}

} // namespace

tablefile::TableFile FixedTables(int sjisRows)
{
    const Model m = BuildModel(sjisRows);
    tablefile::TableFile file;
    for (CodePageId cp : {CodePageId(1252), CodePageId(1251), CodePageId(437)})
        file.conv.push_back({cp, CP_UNICODE, tablefile::ToUnicodeTable(m.toUnicode.at(cp))});
    for (CodePageId cp : {CodePageId(1252), CodePageId(1251), CP_SJIS_ALT})
        file.conv.push_back({CP_UNICODE, cp, tablefile::FromUnicodeTable(m.fromDirect.at(cp), PairsOf(m.fromPairs.at(cp)))});
    file.conv.push_back({CP_SJIS, CP_UNICODE, tablefile::SjisToUnicodeTable(m.toUnicode.at(CP_SJIS), m.grid)});
    file.conv.push_back({CP_UNICODE, CP_SJIS, tablefile::FromUnicodeSjisTable(m.sjisDirect, PairsOf(m.sjisPairs))});
    file.conv.push_back({CP_SJIS_ALT, CP_UNICODE, tablefile::ToUnicodeTable(m.toUnicode.at(CP_SJIS_ALT), PairsOf(m.altPairs))});
    // A second entry for a pair already listed: never used.
    file.conv.push_back({1252, CP_UNICODE, Bytes(512, 0xEE)});

    std::vector<tablefile::SortTable> sorts;
    for (const SortModel &s : m.sorts) {
        tablefile::SortTable t;
        t.kind = s.kind;
        t.language = s.language;
        t.variant = s.variant;
        t.weights = tablefile::EncodeU16s(s.weights);
        // An empty list is not encoded, so the table keeps the default for a missing sub-table.
        if (!s.expansions.empty())
            t.expansions = tablefile::EncodeExpansions(s.expansions);
        if (!s.contractions.empty())
            t.contractions = tablefile::EncodeContractions(s.contractions);
        sorts.push_back(t);
    }
    file.sortDir = *tablefile::GroupSortRuns(sorts);
    file.norm = tablefile::EncodeU16s(m.norm);
    file.fallback = tablefile::EncodePairs(PairsOf(m.fallback));
    return file;
}

tablefile::Bytes FixedTableFile(int sjisRows) { return tablefile::Write(FixedTables(sjisRows)); }

bool FixedHasConv(CodePageId fromCp, CodePageId toCp)
{
    if (toCp == CP_UNICODE)
        return M().toUnicode.count(fromCp) != 0;
    // 932 needs its own test because its reverse data lives in sjisDirect and sjisPairs, not in
    // fromDirect. Pairs without Unicode on either side are false here; they are translated in two
    // steps.
    if (fromCp == CP_UNICODE)
        return M().fromDirect.count(toCp) != 0 || toCp == CP_SJIS;
    return false;
}

ExpectedTranslation ExpectTranslate(CodePageId fromCp, CodePageId toCp, const uint8_t *src, uint32_t srcLen)
{
    const Model &m = M();
    ExpectedTranslation e;
    Out out{e};
    // A plain copy that needs no table, so even 850 to 850 succeeds.
    if (fromCp == toCp || fromCp == CP_NONE || toCp == CP_NONE) {
        for (uint32_t i = 0; i < srcLen; ++i)
            out.Put(src[i]);
        return e;
    }
    auto fail = [&] {
        // Throws away whatever was gathered, so a failure carries no bytes.
        e = ExpectedTranslation{};
        e.status = INTL_ERR_NO_CONV_TABLE;
        return e;
    };
    bool sjis = fromCp == CP_SJIS || toCp == CP_SJIS;
    if (fromCp == CP_UNICODE || toCp == CP_UNICODE) {
        if (!FixedHasConv(fromCp, toCp))
            return fail();
        if (fromCp == CP_UNICODE) {
            // An odd last byte is dropped.
            for (uint32_t k = 0; k + 1 < srcLen; k += 2) {
                uint16_t u = static_cast<uint16_t>(src[k] | src[k + 1] << 8);
                if (toCp == CP_SJIS)
                    EncodeSjis(out, u);
                else
                    EncodeSingle(out, toCp, u);
            }
            return e;
        }
        if (!sjis) {
            for (uint32_t k = 0; k < srcLen; ++k) {
                uint16_t u = m.toUnicode.at(fromCp)[src[k]];
                out.Put(static_cast<uint8_t>(u));
                out.Put(static_cast<uint8_t>(u >> 8));
            }
            return e;
        }
    }
    // Neither side Unicode, or 932 to Unicode.
    CodePageId source = fromCp;
    // Going from 932 to a single-byte page reads through the second table, which has four rows.
    // 0x8141 becomes U+4E01 and then K in 1252, while 0x8540, in the fifth row, becomes a question
    // mark.
    if (fromCp == CP_SJIS && toCp != CP_UNICODE && toCp != CP_SJIS_ALT)
        source = CP_SJIS_ALT;
    if (!FixedHasConv(source, CP_UNICODE))
        return fail();
    // Both halves must exist: 437 to 1252 works, 1252 to 437 does not.
    if (toCp != CP_UNICODE && !FixedHasConv(CP_UNICODE, toCp))
        return fail();
    // Lead bytes are paired only when 932 is one of the two sides. From 17316 to 1252 or Unicode
    // every byte is looked up alone, and a lead byte gives U+0000.
    bool decodeSjis = sjis && (source == CP_SJIS || source == CP_SJIS_ALT);
    for (uint32_t i = 0; i < srcLen; ++i) {
        uint8_t b = src[i];
        uint16_t u;
        if (decodeSjis && IsLead(b)) {
            // A lead byte at the end, and a code past the grid, give U+003F;
            // in 932, a second byte that is no trail byte and lead byte 0xEF
            // U+FFFD, and lead bytes 0xF0-0xF9 the user-defined characters.
            if (i + 1 >= srcLen) {
                u = 0x3F;
            } else {
                const int trail = src[i + 1];
                // The second byte is consumed even if it proves to be no trail byte. It is read
                // into trail first, because the increment here moves i.
                uint16_t code = static_cast<uint16_t>(b << 8 | src[++i]);
                if (source == CP_SJIS) {
                    uint16_t cell = GridIndex(code);
                    // User-defined characters come 188 to a lead byte, as 0x7F is no trail byte
                    // and the codes after it close up by one: 0xF07E is U+E03E, 0xF080 is U+E03F
                    // and 0xF140 is U+E0BC.
                    const bool isTrail = trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
                    if (!isTrail || b == 0xEF)
                        u = 0xFFFD;
                    else if (b >= 0xF0 && b <= 0xF9)
                        u = static_cast<uint16_t>(0xE000 + 188 * (b - 0xF0) + trail - 0x40 - (trail > 0x7F));
                    else
                        u = cell < m.grid.size() ? m.grid[cell] : 0x3F;
                } else {
                    auto it = m.altPairs.find(code);
                    u = it == m.altPairs.end() ? 0x3F : it->second;
                }
            }
        } else {
            u = m.toUnicode.at(source)[b];
        }
        if (toCp == CP_UNICODE) {
            out.Put(static_cast<uint8_t>(u));
            out.Put(static_cast<uint8_t>(u >> 8));
        } else if (toCp == CP_SJIS) {
            EncodeSjis(out, u);
        } else {
            EncodeSingle(out, toCp, u);
        }
    }
    return e;
}

// Works in place. The count is in characters, so UTF-16 text must hold twice as many bytes. Units
// past the table stay as they are, and a failing status leaves the text alone.
IntlStatus ExpectNormalize(CodePageId cp, std::vector<uint8_t> &text, uint32_t count)
{
    const Model &m = M();
    uint32_t n = static_cast<uint32_t>(m.norm.size());
    if (cp == CP_UNICODE) {
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t u = static_cast<uint16_t>(text[2 * i] | text[2 * i + 1] << 8);
            if (u < n) {
                text[2 * i] = static_cast<uint8_t>(m.norm[u]);
                text[2 * i + 1] = static_cast<uint8_t>(m.norm[u] >> 8);
            }
        }
        return INTL_OK;
    }
    if (!FixedHasConv(cp, CP_UNICODE))
        return INTL_ERR_NO_CONV_TABLE;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t u = m.toUnicode.at(cp)[text[i]];
        // The normalised unit is stored directly, not converted back to the code page.
        if (u < n)
            text[i] = static_cast<uint8_t>(m.norm[u]);
    }
    return INTL_OK;
}

IntlStatus ExpectHighest(const char *language, CodePageId cp, uint16_t flags, uint8_t *highest)
{
    *highest = 255;
    // These answer 255 without needing a sort table, so an unknown language succeeds too.
    if (cp == CP_UNICODE || cp == CP_SJIS || cp == CP_NONE)
        return INTL_OK;
    const SortModel *sort = FindSort(language, flags);
    if (!sort)
        return INTL_ERR_NO_SORT_TABLE;
    if (sort->kind != SORT_KIND)
        return INTL_ERR_SORT_TABLE_KIND;
    if (!FixedHasConv(cp, CP_UNICODE))
        return INTL_ERR_NO_CONV_TABLE;
    uint32_t count = static_cast<uint32_t>(sort->weights.size());
    uint16_t bestWeight = 0;
    uint32_t bestChar = count;
    // Equal weights go to the later byte, and weights with bit 15 are passed over. A character
    // past the table is judged by its value against the best character so far. In 1251 with en,
    // bytes 0x80 to 0xBF climb from U+2500 to U+253F, then 0xC0 falls back to U+0410, so the
    // answer is 0xBF.
    for (int b = 128; b < 256; ++b) {
        uint16_t u = M().toUnicode.at(cp)[b];
        if (u < count) {
            uint16_t w = sort->weights[u];
            if (w < bestWeight || (w & 0x8000))
                continue;
            bestWeight = w;
            bestChar = u;
        } else {
            if (u < bestChar)
                continue;
            bestWeight = 0x0FFF;
            bestChar = u;
        }
        *highest = static_cast<uint8_t>(b);
    }
    return INTL_OK;
}

namespace {

// The reference's rules for each sort table of the model, with its norm.
const reference::SortRules &RulesOf(const SortModel &sort)
{
    static const std::vector<reference::SortRules> rules = [] {
        std::vector<reference::SortRules> all;
        for (const SortModel &s : M().sorts)
            all.push_back({s.weights, s.expansions, s.contractions, M().norm});
        return all;
    }();
    // The index comes from the address, so the argument must be an element of M().sorts, as
    // FindSort returns, and never a copy.
    return rules[static_cast<size_t>(&sort - M().sorts.data())];
}

int16_t CompareBytesModel(const uint8_t *l, uint32_t ln, const uint8_t *r, uint32_t rn, uint16_t flags)
{
    // Case is folded by default; bit 0 turns that off unless INTL_CMP_FOLD_CASE turns it on again.
    bool fold = !(flags & 0x0001) || (flags & INTL_CMP_FOLD_CASE);
    for (uint32_t i = 0;; ++i) {
        if (i >= ln) {
            // A longer text wins only through a nonzero byte in its tail, so trailing zeros
            // compare equal to nothing at all.
            if (!(flags & INTL_CMP_IGNORE_RIGHT_TAIL))
                for (uint32_t j = i; j < rn; ++j)
                    if (r[j])
                        return -1;
            return 0;
        }
        if (i >= rn) {
            if (!(flags & INTL_CMP_IGNORE_LEFT_TAIL))
                for (uint32_t j = i; j < ln; ++j)
                    if (l[j])
                        return 1;
            return 0;
        }
        // Bytes are compared singly, without pairing lead and trail bytes, so a trail byte from
        // 0x61 to 0x7A is folded as well.
        int a = l[i], b = r[i];
        if (fold && a >= 0x61 && a <= 0x7A)
            a -= 0x20;
        if (fold && b >= 0x61 && b <= 0x7A)
            b -= 0x20;
        if (a != b)
            return a > b ? 1 : -1;
    }
}

} // namespace

int16_t ExpectCompare(const char *language, CodePageId cp, const uint8_t *left, uint32_t leftLen,
                      const uint8_t *right, uint32_t rightLen, uint16_t flags)
{
    if (cp == CP_SJIS)
        return CompareBytesModel(left, leftLen, right, rightLen, flags);
    reference::TextForm form;  // UTF-16, or single bytes through the page's to-Unicode table
    if (cp != CP_UNICODE)
        form.toUnicode = &M().toUnicode.at(cp);
    // FindSort's result is used untested: ExpectCompareStatus must have given INTL_OK.
    return static_cast<int16_t>(
        reference::Compare(RulesOf(*FindSort(language, flags)), form, left, leftLen, right, rightLen, flags));
}

IntlStatus ExpectCompareStatus(const char *language, CodePageId cp, uint16_t flags)
{
    if (cp == CP_SJIS)
        return INTL_OK;
    // The order of the tests decides which error is expected. With 850 and xx both are missing:
    // here the conversion is reported, in ExpectHighest the sort table.
    if (cp != CP_UNICODE && !FixedHasConv(cp, CP_UNICODE))
        return INTL_ERR_NO_CONV_TABLE;
    const SortModel *sort = FindSort(language, flags);
    if (!sort)
        return INTL_ERR_NO_SORT_TABLE;
    return sort->kind == SORT_KIND ? INTL_OK : INTL_ERR_SORT_TABLE_KIND;
}

bool FixedHasContractions(const char *language)
{
    const SortModel *sort = FindSort(language, 0);
    return sort && !sort->contractions.empty();
}

uint16_t ExpectSplit(const char *language, CodePageId cp, const uint8_t *text, uint16_t total, uint16_t splitLen)
{
    if (cp == CP_SJIS || cp == CP_NONE)
        return splitLen;
    const bool unicode = cp == CP_UNICODE;
    const uint16_t step = unicode ? 2 : 1;
    const uint16_t l = unicode ? static_cast<uint16_t>(splitLen & ~1) : splitLen;
    const SortModel *sort = FindSort(language, 0);
    if (!sort || sort->contractions.empty())
        return l;
    auto charAt = [&](uint32_t at) -> uint16_t {
        return unicode ? static_cast<uint16_t>(text[at] | text[at + 1] << 8) : M().toUnicode.at(cp)[text[at]];
    };
    // Looks at the last character before the split, so at least one whole character must precede
    // it.
    uint16_t u = charAt(l - step);
    uint16_t w = u < sort->weights.size() ? sort->weights[u] : 0x0FFF;
    // The top three bits 101 mark a contraction run; expansions have 110. With no whole character
    // after the split there is nothing to join.
    if ((w & 0xE000) != 0xA000 || total - l < step)
        return l;
    uint16_t next = charAt(l);
    const auto &runs = sort->contractions;
    // Starts one past the run's opening entry, which is the letter alone. Splitting "ch" after the
    // c in en finds the pair and moves the split from 1 to 0, keeping both letters together.
    for (size_t k = (w & 0x5FFF) + 1; k < runs.size() && runs[k].first == u; ++k)
        if (runs[k].second == next)
            return static_cast<uint16_t>(l - step);
    return l;
}

IntlStatus ExpectSplitStatus(const char *language, CodePageId cp)
{
    if (cp == CP_SJIS || cp == CP_NONE)
        return INTL_OK;
    if (!FindSort(language, 0))
        return INTL_ERR_NO_SORT_TABLE;
    // Without contractions no character is decoded, so the code page does not matter: de with 850
    // succeeds, en with 850 fails.
    if (!FixedHasContractions(language))
        return INTL_OK;
    if (cp != CP_UNICODE && !FixedHasConv(cp, CP_UNICODE))
        return INTL_ERR_NO_CONV_TABLE;
    return INTL_OK;
}

} // namespace fuzz
