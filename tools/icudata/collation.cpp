#include "collation.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include <unicode/uchar.h>
#include <unicode/ucoleitr.h>
#include <unicode/uscript.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>
#include <unicode/uset.h>

#include "format/table_file.h"

namespace icudata {

const std::vector<CharRange> kListedRanges = {
    {0x0000, 0x052F},  // Latin, IPA, modifiers, combining marks, Greek, Cyrillic
    {0x0590, 0x06FF},  // Hebrew, Arabic
    {0x0E00, 0x0E7F},  // Thai
    {0x1E00, 0x1FFF},  // Latin Extended Additional, Greek Extended
    {0x2000, 0x23FF},  // punctuation, currency, letterlike, number forms, arrows, mathematics
    {0x2460, 0x26FF},  // enclosed alphanumerics, box drawing, blocks, shapes, symbols
};

const std::vector<ScriptRanges> kScriptRanges = {
    {USCRIPT_ARMENIAN, {{0x0530, 0x058F}}},
    {USCRIPT_DEVANAGARI, {{0x0900, 0x097F}}},
    {USCRIPT_BENGALI, {{0x0980, 0x09FF}}},
    {USCRIPT_GURMUKHI, {{0x0A00, 0x0A7F}}},
    {USCRIPT_GUJARATI, {{0x0A80, 0x0AFF}}},
    {USCRIPT_ORIYA, {{0x0B00, 0x0B7F}}},
    {USCRIPT_TAMIL, {{0x0B80, 0x0BFF}}},
    {USCRIPT_TELUGU, {{0x0C00, 0x0C7F}}},
    {USCRIPT_KANNADA, {{0x0C80, 0x0CFF}}},
    {USCRIPT_MALAYALAM, {{0x0D00, 0x0D7F}}},
    {USCRIPT_SINHALA, {{0x0D80, 0x0DFF}}},
    {USCRIPT_LAO, {{0x0E80, 0x0EFF}}},
    {USCRIPT_MYANMAR, {{0x1000, 0x109F}}},
    {USCRIPT_GEORGIAN, {{0x10A0, 0x10FF}}},
    {USCRIPT_ETHIOPIC, {{0x1200, 0x139F}}},
    {USCRIPT_KHMER, {{0x1780, 0x17FF}, {0x19E0, 0x19FF}}},
    {USCRIPT_MONGOLIAN, {{0x1800, 0x18AF}}},
    // East Asian text writes CJK punctuation and the fullwidth forms of
    // ASCII and punctuation (U+FF00 to U+FFEF) between its letters.
    {USCRIPT_HANGUL, {{0x1100, 0x11FF}, {0x3000, 0x303F}, {0x3130, 0x318F}, {0xAC00, 0xD7A3}, {0xFF00, 0xFFEF}}},
    {USCRIPT_HIRAGANA, {{0x3000, 0x303F}, {0x3040, 0x309F}, {0xFF00, 0xFFEF}}},
    {USCRIPT_KATAKANA, {{0x3000, 0x303F}, {0x30A0, 0x30FF}, {0x31F0, 0x31FF}, {0xFF00, 0xFFEF}}},
    // The BMP's Han: Extension A, the unified ideographs up to U+9FFF and
    // the compatibility ideographs.
    {USCRIPT_HAN, {{0x3000, 0x303F}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0xFF00, 0xFFEF}}},
};

const std::vector<std::string> kSortLanguages = {
    "en", "de", "fr", "es", "it", "nl", "pt", "sv", "da", "no", "fi", "pl", "cs", "hu", "tr", "ru",
    "uk", "bg", "el", "ca", "ro", "sk", "sl", "hr", "sr", "sh", "bs", "lt", "lv", "et", "is", "mk",
    "be", "he", "ar", "fa", "th", "vi", "ga", "cy", "eu", "gl", "sq", "af", "az", "kk", "zh", "ja", "ko", "hi",
    "bn", "ta", "si", "km", "mn", "mr", "ne", "gu", "pa", "te", "kn", "ml", "hy"};

namespace {

constexpr uint16_t kUnlisted = WEIGHT_UNLISTED;
constexpr uint16_t kLargestPlain = 0x7FFF;
constexpr uint16_t kContractionMarker = CONTRACTION_MARKER;
constexpr uint16_t kExpansionMarker = EXPANSION_MARKER;
constexpr size_t kMaxContractionHeads = 0x2000;    // 13-bit marker index
constexpr size_t kMaxContractionEntries = 65535 / 6;
constexpr size_t kMaxExpansions = 0x4000;          // 14-bit marker index

enum Level { kPrimary = 0, kSecondary = 1, kTertiary = 2 };

struct Ce {
    uint32_t p = 0;
    uint16_t s = 0;
    uint16_t t = 0;
};

using Key = std::string;  // bytes, compared as unsigned

struct Closer {
    void operator()(UCollator *c) const { ucol_close(c); }
    void operator()(UCollationElements *e) const { ucol_closeElements(e); }
    void operator()(USet *s) const { uset_close(s); }
};

std::string IcuLocale(const std::string &language)
{
    return language == "no" ? "nb" : language == "sh" ? "sr_Latn" : language;
}

// Whether ICU knows the locale: it has collation data for it, or locale
// data without a tailoring of its own (Basque), ordered by the root
// collation.
bool IcuHasCollator(const std::string &locale)
{
    for (int32_t i = 0, n = ucol_countAvailable(); i < n; ++i)
        if (locale == ucol_getAvailable(i))
            return true;
    for (int32_t i = 0, n = uloc_countAvailable(); i < n; ++i)
        if (locale == uloc_getAvailable(i))
            return true;
    return false;
}

// The CLDR collation type that variant 3 stands for, or "" for none.
std::string AlternativeType(const std::string &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration *values = ucol_getKeywordValuesForLocale("collation", locale.c_str(), true, &status);
    if (U_FAILURE(status))
        return "";
    std::set<std::string> types;
    const char *value;
    while ((value = uenum_next(values, nullptr, &status)) != nullptr && U_SUCCESS(status))
        types.insert(value);
    uenum_close(values);
    for (const char *preferred : {"phonebook", "traditional"})
        if (types.count(preferred))
            return preferred;
    return "";
}

// The level each variant weighs at.
Level VariantLevel(const std::string &language, int variant)
{
    switch (variant) {
    case 0: return kPrimary;
    case 1: return kSecondary;
    case 2: return kTertiary;
    default: return AlternativeType(IcuLocale(language)).empty() ? kTertiary : kPrimary;
    }
}

// One unit's collation elements, with each element split into two halves
// by the iterator put back together.
std::vector<Ce> Elements(UCollationElements *iterator, const char16_t *text, int32_t length)
{
    std::vector<Ce> ces;
    UErrorCode status = U_ZERO_ERROR;
    ucol_setText(iterator, reinterpret_cast<const UChar *>(text), length, &status);
    if (U_FAILURE(status))
        return ces;
    for (;;) {
        int32_t raw = ucol_next(iterator, &status);
        if (raw == UCOL_NULLORDER || U_FAILURE(status))
            break;
        uint32_t half = static_cast<uint32_t>(raw);
        if (half == 0)
            continue;
        if ((half & 0xC0) == 0xC0 && !ces.empty()) {  // continuation of the element before
            Ce &ce = ces.back();
            ce.p |= half >> 16;
            ce.s = static_cast<uint16_t>(ce.s | ((half >> 8) & 0xFF));
            ce.t = static_cast<uint16_t>(ce.t | (half & 0x3F));
            continue;
        }
        ces.push_back({half & 0xFFFF0000u, static_cast<uint16_t>(half & 0xFF00),
                       static_cast<uint16_t>((half & 0xFF) << 8)});
    }
    return ces;
}

void AppendBig(Key &key, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        key.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The elements of a unit that count at level, split into groups: each
// element with a primary weight starts a group.  Each group is encoded as
// bytes so that groups can be looked up and compared.
std::vector<Key> Groups(const std::vector<Ce> &ces, Level level)
{
    std::vector<Key> groups;
    for (const Ce &ce : ces) {
        uint16_t s = level >= kSecondary ? ce.s : 0;
        uint16_t t = level >= kTertiary ? ce.t : 0;
        if (ce.p == 0 && s == 0 && t == 0)
            continue;
        if (ce.p != 0 || groups.empty())
            groups.emplace_back();
        Key &group = groups.back();
        AppendBig(group, ce.p, 4);
        AppendBig(group, s, 2);
        AppendBig(group, t, 2);
    }
    return groups;
}

// A group seen at a coarser level: the same elements with the finer
// weights cleared and elements left empty dropped.
Key Coarsen(const Key &group, Level level)
{
    Key out;
    for (size_t at = 0; at + 8 <= group.size(); at += 8) {
        Key ce = group.substr(at, 8);
        if (level < kTertiary)
            ce[6] = ce[7] = 0;
        if (level < kSecondary)
            ce[4] = ce[5] = 0;
        if (ce != Key(8, '\0'))
            out += ce;
    }
    return out;
}

Key SortKey(const UCollator *collator, const char16_t *text, int32_t length)
{
    uint8_t buffer[256];
    int32_t size = ucol_getSortKey(collator, reinterpret_cast<const UChar *>(text), length, buffer, sizeof buffer);
    if (size > static_cast<int32_t>(sizeof buffer)) {
        std::vector<uint8_t> big(static_cast<size_t>(size));
        ucol_getSortKey(collator, reinterpret_cast<const UChar *>(text), length, big.data(), size);
        return Key(big.begin(), big.end());
    }
    return Key(buffer, buffer + size);
}

struct Unit {
    std::vector<Key> groups;
    Key sortKey;
};

struct Pair {
    char16_t second;
    Key sortKey;
};

using Units = std::map<char16_t, Unit>;
using Contractions = std::map<char16_t, std::vector<Pair>>;
using Expanding = std::map<char16_t, tablefile::Expansion>;

// The characters of the language's exemplar sets: the standard one, and
// with auxiliary the auxiliary one too.
std::set<char16_t> ExemplarCharacters(const std::string &language, bool auxiliary = true)
{
    std::set<char16_t> characters;
    UErrorCode status = U_ZERO_ERROR;
    ULocaleData *data = ulocdata_open(IcuLocale(language).c_str(), &status);
    for (ULocaleDataExemplarSetType type : {ULOCDATA_ES_STANDARD, ULOCDATA_ES_AUXILIARY}) {
        if (type == ULOCDATA_ES_AUXILIARY && !auxiliary)
            break;
        status = U_ZERO_ERROR;
        USet *set = ulocdata_getExemplarSet(data, nullptr, 0, type, &status);
        if (U_FAILURE(status) || !set)
            continue;
        for (int32_t i = 0, n = uset_size(set); i < n; ++i) {
            UChar32 c = uset_charAt(set, i);
            if (c >= 0 && c <= 0xFFFF)
                characters.insert(static_cast<char16_t>(c));
        }
        uset_close(set);
    }
    if (data)
        ulocdata_close(data);
    return characters;
}

// Everything one variant's table is derived from.
struct Variant {
    std::unique_ptr<UCollator, Closer> collator;
    std::unique_ptr<UCollationElements, Closer> iterator;
    Level level = kPrimary;
    std::vector<CharRange> ranges;  // the language's listed ranges
    char16_t end = 0;               // the last listed character
};

bool OpenVariant(const std::string &language, int variant, Variant *v, std::string *error)
{
    v->collator.reset(OpenSortCollator(language, variant, error));
    if (!v->collator)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    v->iterator.reset(ucol_openElements(v->collator.get(), nullptr, 0, &status));
    if (U_FAILURE(status)) {
        *error = std::string("cannot iterate collation elements: ") + u_errorName(status);
        return false;
    }
    v->level = VariantLevel(language, variant);
    v->ranges = ListedRanges(language);
    for (const CharRange &range : v->ranges)
        v->end = std::max(v->end, range.last);
    return true;
}

// Every listed character's groups at the variant's level and its sort key.
Units ListedUnits(const Variant &v)
{
    Units units;
    for (const CharRange &range : v.ranges)
        for (uint32_t c = range.first; c <= range.last; ++c) {
            char16_t ch = static_cast<char16_t>(c);
            if (u_charType(ch) == U_UNASSIGNED || units.count(ch))
                continue;
            Unit &unit = units[ch];
            unit.groups = Groups(Elements(v.iterator.get(), &ch, 1), v.level);
            unit.sortKey = SortKey(v.collator.get(), &ch, 1);
        }
    return units;
}

// Whether a pair's groups are its first character's one group followed
// by more: a prefix rule such as Japanese カー, which the collator weighs as
// カ and the vowel ア.
bool ExtendsHead(const std::vector<Key> &together, const std::vector<Key> &head)
{
    return head.size() == 1 && together.size() > 1 && together[0] == head[0];
}

// The collator's two-character contractions that change the groups and
// make one.  A pair that keeps its first character's group and gives the
// second character, which weighs on its own, other groups (the prefix
// rules of Japanese: ー after カ weighs as the vowel ア) cannot weigh both in
// one step and is left out: the second character keeps its own weight.
// Japanese ー and the iteration marks then weigh below every letter, so
// カーX still sorts before カY for every letter Y but the vowels of カ's row.
bool FindContractions(const Variant &v, Units &units, Contractions *contractions, std::string *error)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USet, Closer> contractionSet(uset_openEmpty());
    ucol_getContractionsAndExpansions(v.collator.get(), contractionSet.get(), nullptr, true, &status);
    if (U_FAILURE(status)) {
        *error = std::string("cannot list contractions: ") + u_errorName(status);
        return false;
    }
    for (int32_t i = 0, n = uset_getItemCount(contractionSet.get()); i < n; ++i) {
        UChar32 start, last;
        UChar text[8];
        int32_t length = uset_getItem(contractionSet.get(), i, &start, &last, text, 8, &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            continue;
        }
        if (length != 2 || !units.count(text[0]) || !units.count(text[1]))
            continue;
        const char16_t pair[2] = {text[0], text[1]};
        std::vector<Key> together = Groups(Elements(v.iterator.get(), pair, 2), v.level);
        std::vector<Key> apart = units[pair[0]].groups;
        const std::vector<Key> &second = units[pair[1]].groups;
        apart.insert(apart.end(), second.begin(), second.end());
        if (together.empty() || together == apart || units[pair[0]].groups.size() > 1)
            continue;
        if (ExtendsHead(together, units[pair[0]].groups) && !second.empty())
            continue;
        (*contractions)[pair[0]].push_back({pair[1], SortKey(v.collator.get(), pair, 2)});
    }
    return true;
}

// Marks and format characters that the language writes inside words, which
// one step each would weigh wrongly (collation.h): after each letter of the
// exemplar sets (a mark of one group included), one that the collator
// ignores at the variant's level (Persian's zero width non-joiner, Thai
// tone marks, Arabic vowel signs) is a contraction weighing as the letter
// alone; at the secondary level, one without a primary weight (nukta,
// candrabindu, Thai tone marks) is a contraction weighing the two
// characters' key, just above the letter.
void JoinMarks(const std::string &language, Level level, const UCollator *collator, Units &units,
               Contractions *contractions)
{
    const std::set<char16_t> exemplars = ExemplarCharacters(language);
    std::vector<char16_t> ignorables, joined, letters;
    for (char16_t c : exemplars) {
        auto unit = units.find(c);
        if (unit == units.end())
            continue;
        const std::vector<Key> &groups = unit->second.groups;
        const int8_t type = u_charType(c);
        const bool mark = type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR;
        if (mark && groups.empty()) {
            ignorables.push_back(c);
            continue;
        }
        const bool noPrimary = groups.size() == 1 && groups[0].compare(0, 4, Key(4, '\0')) == 0;
        if (mark && level == kSecondary && noPrimary)
            joined.push_back(c);
        if (groups.size() == 1)
            letters.push_back(c);
    }
    if (ignorables.empty() && joined.empty())
        return;
    for (char16_t letter : letters) {
        std::vector<Pair> &pairs = (*contractions)[letter];
        auto add = [&pairs](char16_t mark, const Key &sortKey) {
            for (const Pair &pair : pairs)
                if (pair.second == mark)
                    return;
            pairs.push_back({mark, sortKey});
        };
        for (char16_t ignorable : ignorables)
            add(ignorable, units[letter].sortKey);
        for (char16_t mark : joined) {
            const char16_t pair[2] = {letter, mark};
            add(mark, SortKey(collator, pair, 2));
        }
    }
}

// A precomposed Hangul syllable: the collator weighs it as its two or
// three jamo, and text holds syllables, not jamo.  Weighed by its own key,
// one syllable against another compares as their jamo do; as an expansion
// into a leading jamo and a rest, a syllable of two jamo would compare by
// that jamo alone against one of three that weighs by its own key.
bool IsHangulSyllable(char16_t c)
{
    return c >= 0xAC00 && c <= 0xD7A3;
}

// Characters of two or more groups, each as its first group's stand-in and
// the character with the rest (itself expanding when there are more).
Expanding FindExpansions(const Variant &v, const Units &units, const Contractions &contractions)
{
    // Stand-ins for groups: characters of one group with a plain weight.
    // At each level from the variant's own down to primary, the group's
    // weights at that level find the character of the lowest key.
    std::map<Key, char16_t> standIn[3];
    for (const auto &[ch, unit] : units) {
        if (unit.groups.size() != 1 || contractions.count(ch))
            continue;
        for (int l = kPrimary; l <= v.level; ++l) {
            Key group = Coarsen(unit.groups[0], static_cast<Level>(l));
            auto found = standIn[l].find(group);
            if (found == standIn[l].end() || unit.sortKey < units.at(found->second).sortKey)
                standIn[l][group] = ch;
        }
    }
    auto findStandIn = [&](const Key &group) -> int {
        for (int l = v.level; l >= kPrimary; --l) {
            auto found = standIn[l].find(Coarsen(group, static_cast<Level>(l)));
            if (found != standIn[l].end())
                return found->second;
        }
        return -1;
    };
    // Expanding characters found by their whole run of groups, for chains.
    std::map<std::vector<Key>, char16_t> byGroups;
    for (const auto &[ch, unit] : units)
        if (unit.groups.size() > 1 && !byGroups.count(unit.groups))
            byGroups[unit.groups] = ch;

    Expanding expanding;
    for (const auto &[ch, unit] : units) {
        if (unit.groups.size() < 2 || IsHangulSyllable(ch))
            continue;
        int first = findStandIn(unit.groups[0]);
        int second = -1;
        if (unit.groups.size() > 2) {
            auto rest = byGroups.find(std::vector<Key>(unit.groups.begin() + 1, unit.groups.end()));
            if (rest != byGroups.end())
                second = rest->second;
        }
        if (second < 0)
            second = findStandIn(unit.groups[1]);
        if (first < 0 || second <= 0)
            continue;  // weighed by its own key
        expanding[ch] = {static_cast<uint16_t>(first), static_cast<uint16_t>(second)};
    }
    // A chain's link that could not expand itself falls back to its own key
    // and is still a usable second character, so no fix-up is needed.
    return expanding;
}

// The weights, contraction and expansion tables: ranks of whole sort keys
// over everything that gets a plain weight.
bool EncodeVariant(const std::string &language, int variant, const Variant &v, const Units &units,
                   const Contractions &contractions, const Expanding &expanding, tablefile::SortTable *table,
                   std::string *error)
{
    std::vector<Key> keys;
    for (const auto &[ch, unit] : units)
        if (!expanding.count(ch))
            keys.push_back(unit.sortKey);
    for (const auto &[head, pairs] : contractions)
        for (const Pair &pair : pairs)
            keys.push_back(pair.sortKey);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.size() + 1 > kLargestPlain) {
        *error = "too many distinct weights for " + language + " (" + std::to_string(keys.size()) + ")";
        return false;
    }
    auto weightOf = [&](const Key &key) -> uint16_t {
        size_t rank = static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
        return static_cast<uint16_t>(rank < kUnlisted ? rank : rank + 1);
    };

    if (contractions.size() > kMaxContractionHeads || expanding.size() > kMaxExpansions) {
        *error = "too many contractions or expansions for " + language;
        return false;
    }
    std::vector<uint16_t> weights(static_cast<size_t>(v.end) + 1, kUnlisted);
    for (const auto &[ch, unit] : units)
        weights[ch] = weightOf(unit.sortKey);

    std::vector<tablefile::Contraction> contractionEntries;
    for (const auto &[head, pairs] : contractions) {
        weights[head] = static_cast<uint16_t>(kContractionMarker | contractionEntries.size());
        contractionEntries.push_back({head, 0, weightOf(units.at(head).sortKey)});
        for (const Pair &pair : pairs)
            contractionEntries.push_back({head, pair.second, weightOf(pair.sortKey)});
    }
    if (contractionEntries.size() > kMaxContractionEntries) {
        *error = "contraction table too large for " + language;
        return false;
    }

    std::vector<tablefile::Expansion> expansionEntries;
    std::map<std::pair<uint16_t, uint16_t>, size_t> expansionIndex;
    for (const auto &[ch, expansion] : expanding) {
        auto [at, added] = expansionIndex.try_emplace({expansion.first, expansion.second}, expansionEntries.size());
        if (added)
            expansionEntries.push_back(expansion);
        weights[ch] = static_cast<uint16_t>(kExpansionMarker | at->second);
    }

    table->kind = SORT_KIND;
    table->language = language.substr(0, 2);
    table->variant = static_cast<uint16_t>(variant);
    table->weights = tablefile::EncodeU16s(weights);
    table->expansions.reset();
    table->contractions.reset();
    if (!expansionEntries.empty())
        table->expansions = tablefile::EncodeExpansions(expansionEntries);
    if (!contractionEntries.empty())
        table->contractions = tablefile::EncodeContractions(contractionEntries);
    return true;
}

bool BuildVariant(const std::string &language, int variant, tablefile::SortTable *table, std::string *error)
{
    Variant v;
    if (!OpenVariant(language, variant, &v, error))
        return false;
    Units units = ListedUnits(v);
    Contractions contractions;
    if (!FindContractions(v, units, &contractions, error))
        return false;
    JoinMarks(language, v.level, v.collator.get(), units, &contractions);
    const Expanding expanding = FindExpansions(v, units, contractions);
    return EncodeVariant(language, variant, v, units, contractions, expanding, table, error);
}

} // namespace

std::vector<CharRange> ListedRanges(const std::string &language)
{
    std::set<int> scripts;
    for (char16_t c : ExemplarCharacters(language, false)) {
        UErrorCode status = U_ZERO_ERROR;
        scripts.insert(uscript_getScript(c, &status));
    }
    std::vector<CharRange> ranges = kListedRanges;
    for (const ScriptRanges &script : kScriptRanges) {
        if (!scripts.count(script.script))
            continue;
        for (const CharRange &range : script.ranges) {
            bool known = false;
            for (const CharRange &have : ranges)
                known = known || (have.first == range.first && have.last == range.last);
            if (!known)
                ranges.push_back(range);
        }
    }
    return ranges;
}

UCollator *OpenSortCollator(const std::string &language, int variant, std::string *error)
{
    std::string locale = IcuLocale(language);
    if (variant < 0 || variant > 3) {
        *error = "no sort variant " + std::to_string(variant);
        return nullptr;
    }
    if (!IcuHasCollator(locale)) {
        *error = "no collation data for language \"" + language + "\"";
        return nullptr;
    }
    std::string alternative = variant == 3 ? AlternativeType(locale) : "";
    std::string name = alternative.empty() ? locale : locale + "@collation=" + alternative;
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open(name.c_str(), &status);
    if (U_FAILURE(status)) {
        *error = "cannot open the collator for " + name + ": " + u_errorName(status);
        return nullptr;
    }
    static const UColAttributeValue strengths[] = {UCOL_PRIMARY, UCOL_SECONDARY, UCOL_TERTIARY};
    ucol_setAttribute(collator, UCOL_STRENGTH, strengths[VariantLevel(language, variant)], &status);
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    if (variant == 3 && alternative.empty())
        ucol_setAttribute(collator, UCOL_CASE_FIRST, UCOL_UPPER_FIRST, &status);
    if (U_FAILURE(status)) {
        ucol_close(collator);
        *error = "cannot configure the collator for " + name + ": " + u_errorName(status);
        return nullptr;
    }
    return collator;
}

bool BuildSortTables(const std::string &language, std::vector<tablefile::SortTable> *out, std::string *error)
{
    std::vector<tablefile::SortTable> tables(4);
    for (int variant = 0; variant < 4; ++variant)
        if (!BuildVariant(language, variant, &tables[static_cast<size_t>(variant)], error))
            return false;
    out->insert(out->end(), tables.begin(), tables.end());
    return true;
}

} // namespace icudata
