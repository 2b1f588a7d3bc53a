// The sort tables derived from ICU: their structure, the weights of each
// language's letters, and the expansions and contractions that the
// collator's tailorings call for.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ulocdata.h>
#include <unicode/uset.h>

#include "collation.h"
#include "tablefile.h"

namespace {

using tablefile::Bytes;
using tablefile::SortTable;

constexpr uint16_t kUnlisted = 0x0FFF;

uint16_t U16(const Bytes &bytes, size_t index)
{
    return static_cast<uint16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

// Field (0 to 2) of entry index of an expansion or contraction table.
uint16_t Field(const std::optional<Bytes> &table, size_t index, size_t field)
{
    return U16(*table, index * 3 + field);
}

size_t Entries(const std::optional<Bytes> &table)
{
    return table ? table->size() / 6 : 0;
}

uint16_t Raw(const SortTable &table, char16_t ch)
{
    return ch < table.weights.size() / 2 ? U16(table.weights, ch) : kUnlisted;
}

bool IsExpansion(uint16_t w) { return (w & 0xC000) == 0xC000; }
bool IsContraction(uint16_t w) { return (w & 0xE000) == 0xA000; }

// The weight a character takes on its own: its plain weight, the head
// weight of its contraction run, or the weight of its expansion's first
// character.
uint16_t Alone(const SortTable &table, char16_t ch)
{
    uint16_t w = Raw(table, ch);
    if (IsContraction(w))
        return Field(table.contractions, w & 0x1FFF, 2);
    if (IsExpansion(w))
        return Raw(table, Field(table.expansions, w & 0x3FFF, 1));
    return w;
}

// The expansion of ch as (first, second), or (0, 0) when it does not expand.
std::pair<char16_t, char16_t> Expansion(const SortTable &table, char16_t ch)
{
    uint16_t w = Raw(table, ch);
    if (!IsExpansion(w))
        return {0, 0};
    size_t index = w & 0x3FFF;
    return {Field(table.expansions, index, 1), Field(table.expansions, index, 2)};
}

// The weight of the pair first, second as one unit, or -1 without one.
int Pair(const SortTable &table, char16_t first, char16_t second)
{
    uint16_t w = Raw(table, first);
    if (!IsContraction(w))
        return -1;
    for (size_t k = (w & 0x1FFF) + 1; k < Entries(table.contractions) && Field(table.contractions, k, 0) == first;
         ++k)
        if (Field(table.contractions, k, 1) == second)
            return Field(table.contractions, k, 2);
    return -1;
}

// Each language's four tables, built once when first asked for (the tests
// that look at a few languages do not wait for all of them).
std::map<std::string, std::vector<SortTable>> &Built()
{
    static std::map<std::string, std::vector<SortTable>> built;
    return built;
}

const std::vector<SortTable> &Tables(const std::string &language)
{
    auto found = Built().find(language);
    if (found == Built().end()) {
        std::string error;
        found = Built().emplace(language, std::vector<SortTable>{}).first;
        EXPECT_TRUE(icudata::BuildSortTables(language, &found->second, &error)) << language << ": " << error;
    }
    return found->second;
}

const std::map<std::string, std::vector<SortTable>> &AllTables()
{
    for (const std::string &language : icudata::kSortLanguages)
        Tables(language);
    return Built();
}

const SortTable &Table(const std::string &language, int variant)
{
    return Tables(language).at(static_cast<size_t>(variant));
}

TEST(SortTables, EveryTableKeepsTheInvariantsTheComparisonReliesOn)
{
    for (const auto &[language, tables] : AllTables()) {
        ASSERT_EQ(tables.size(), 4u) << language;
        for (size_t v = 0; v < 4; ++v) {
            const SortTable &table = tables[v];
            SCOPED_TRACE(language + " variant " + std::to_string(v));
            EXPECT_EQ(table.kind, 0x8003);
            EXPECT_EQ(table.language, language);
            EXPECT_EQ(table.variant, v);
            const size_t count = table.weights.size() / 2;
            ASSERT_EQ(table.weights.size() % 2, 0u);
            ASSERT_GT(count, 0x052Fu);  // Latin, Greek and Cyrillic at least
            ASSERT_LE(Entries(table.contractions), 65535u / 6);
            ASSERT_LE(Entries(table.expansions), 0x4000u);
            for (size_t ch = 0; ch < count; ++ch) {
                uint16_t w = U16(table.weights, ch);
                if (IsExpansion(w)) {
                    size_t index = w & 0x3FFF;
                    ASSERT_LT(index, Entries(table.expansions)) << ch;
                    char16_t first = Field(table.expansions, index, 1);
                    ASSERT_LT(first, count) << ch;
                    EXPECT_LT(U16(table.weights, first), 0x8000) << "first of an expansion must weigh plainly";
                    EXPECT_NE(Field(table.expansions, index, 2), 0) << ch;
                } else if (IsContraction(w)) {
                    size_t index = w & 0x1FFF;
                    ASSERT_LT(index, Entries(table.contractions)) << ch;
                    EXPECT_EQ(Field(table.contractions, index, 0), ch) << "a marker indexes its own head";
                } else {
                    EXPECT_LT(w, 0x8000) << ch;
                }
            }
            // Runs: a head, then pairs of the head's character; the entry
            // after a run is another character's head.
            for (size_t k = 0; k < Entries(table.contractions);) {
                char16_t head = Field(table.contractions, k, 0);
                EXPECT_EQ(Raw(table, head), 0xA000 | k) << "entry " << k << " is no head";
                EXPECT_LT(Field(table.contractions, k, 2), 0x8000);
                for (++k; k < Entries(table.contractions) && Field(table.contractions, k, 0) == head; ++k)
                    EXPECT_LT(Field(table.contractions, k, 2), 0x8000);
            }
        }
    }
}

// Whether a table weighs more units than fit below WEIGHT_UNLISTED (the
// Han, kana and Hangul tables), so that its later ranks weigh above it.
bool Crowded(const SortTable &table)
{
    for (size_t ch = 0; ch < table.weights.size() / 2; ++ch)
        if (U16(table.weights, ch) > kUnlisted && U16(table.weights, ch) < 0x8000)
            return true;
    return false;
}

// Every letter ICU lists for the language, in both cases, weighs below
// WEIGHT_UNLISTED (in a crowded table, anything but it), and every listed
// character weighs.
TEST(SortTables, LettersAndListedCharactersWeighBelowUnlisted)
{
    for (const auto &[language, tables] : AllTables()) {
        UErrorCode status = U_ZERO_ERROR;
        ULocaleData *data = ulocdata_open(language == "no" ? "nb" : language.c_str(), &status);
        USet *letters = ulocdata_getExemplarSet(data, nullptr, 0, ULOCDATA_ES_STANDARD, &status);
        ASSERT_TRUE(U_SUCCESS(status)) << language << ": " << u_errorName(status);
        int32_t checked = 0;
        for (int32_t i = 0; i < uset_getItemCount(letters); ++i) {
            UChar32 start, end;
            UChar text[8];
            if (uset_getItem(letters, i, &start, &end, text, 8, &status) != 0)
                continue;  // strings such as "ch"
            for (UChar32 c = start; c <= end && c <= 0xFFFF; ++c, ++checked)
                for (UChar32 letter : {c, u_toupper(c)})
                    for (size_t v = 0; v < 4; ++v) {
                        const uint16_t w = Alone(tables[v], static_cast<char16_t>(letter));
                        if (Crowded(tables[v]))
                            EXPECT_NE(w, kUnlisted) << language << " variant " << v << " U+" << std::hex << letter;
                        else
                            EXPECT_LT(w, kUnlisted) << language << " variant " << v << " U+" << std::hex << letter;
                    }
        }
        EXPECT_GT(checked, 20) << language;
        uset_close(letters);
        ulocdata_close(data);
        for (const icudata::CharRange &range : icudata::ListedRanges(language))
            for (uint32_t c = range.first; c <= range.last; ++c)
                if (u_charType(static_cast<UChar32>(c)) != U_UNASSIGNED) {
                    for (size_t v = 0; v < 4; ++v)
                        ASSERT_NE(Raw(tables[v], static_cast<char16_t>(c)), kUnlisted)
                            << language << " variant " << v << " U+" << std::hex << c;
                }
    }
    // Beyond the table, CJK and the like, everything weighs WEIGHT_UNLISTED.
    EXPECT_EQ(Raw(Table("en", 0), u'\u4E00'), kUnlisted);
    EXPECT_LT(Table("en", 0).weights.size() / 2, 0x3000u);
}

// What each variant tells apart: case and accents, case only with upper
// case first where the language wants it.
TEST(SortTables, VariantsTellCaseAndAccentsApartAsDocumented)
{
    const SortTable &blind = Table("fr", 0), &accents = Table("fr", 1), &both = Table("fr", 2), &upper = Table("fr", 3);
    EXPECT_EQ(Alone(blind, u'e'), Alone(blind, u'E'));
    EXPECT_EQ(Alone(blind, u'e'), Alone(blind, u'é'));
    EXPECT_LT(Alone(blind, u'e'), Alone(blind, u'f'));

    EXPECT_EQ(Alone(accents, u'e'), Alone(accents, u'E'));
    EXPECT_LT(Alone(accents, u'e'), Alone(accents, u'é'));
    EXPECT_LT(Alone(accents, u'é'), Alone(accents, u'f'));
    EXPECT_EQ(Alone(accents, u'é'), Alone(accents, u'É'));

    EXPECT_LT(Alone(both, u'e'), Alone(both, u'E'));
    EXPECT_LT(Alone(both, u'E'), Alone(both, u'é'));
    EXPECT_LT(Alone(both, u'É'), Alone(both, u'f'));
    EXPECT_LT(Alone(upper, u'E'), Alone(upper, u'e'));
    EXPECT_LT(Alone(Table("da", 2), u'E'), Alone(Table("da", 2), u'e'));
}

TEST(SortTables, TailoredAlphabetsFollowTheLanguage)
{
    // Swedish: å ä ö after z; traditional Swedish and Finnish: v = w.
    const SortTable &sv = Table("sv", 0);
    EXPECT_LT(Alone(sv, u'z'), Alone(sv, u'å'));
    EXPECT_LT(Alone(sv, u'å'), Alone(sv, u'ä'));
    EXPECT_LT(Alone(sv, u'ä'), Alone(sv, u'ö'));
    EXPECT_NE(Alone(sv, u'v'), Alone(sv, u'w'));
    EXPECT_EQ(Alone(Table("sv", 3), u'v'), Alone(Table("sv", 3), u'w'));
    EXPECT_EQ(Alone(Table("fi", 3), u'v'), Alone(Table("fi", 3), u'w'));
    // German: ä is a with an accent, so case- and accent-blind it is a.
    EXPECT_EQ(Alone(Table("de", 0), u'ä'), Alone(Table("de", 0), u'a'));
    // Spanish ñ, Polish ł, Turkish dotless ı and Czech ř are letters of their own.
    EXPECT_LT(Alone(Table("es", 0), u'n'), Alone(Table("es", 0), u'ñ'));
    EXPECT_LT(Alone(Table("es", 0), u'ñ'), Alone(Table("es", 0), u'o'));
    EXPECT_LT(Alone(Table("pl", 0), u'l'), Alone(Table("pl", 0), u'ł'));
    EXPECT_LT(Alone(Table("tr", 0), u'ı'), Alone(Table("tr", 0), u'i'));
    EXPECT_LT(Alone(Table("tr", 0), u'h'), Alone(Table("tr", 0), u'ı'));
    EXPECT_LT(Alone(Table("cs", 0), u'r'), Alone(Table("cs", 0), u'ř'));
    EXPECT_LT(Alone(Table("cs", 0), u'ř'), Alone(Table("cs", 0), u's'));
    // Cyrillic and Greek languages put their own script before Latin.
    for (const char *language : {"ru", "uk", "bg"})
        EXPECT_LT(Alone(Table(language, 0), u'я'), Alone(Table(language, 0), u'a')) << language;
    EXPECT_LT(Alone(Table("el", 0), u'ω'), Alone(Table("el", 0), u'a'));
    EXPECT_LT(Alone(Table("en", 0), u'z'), Alone(Table("en", 0), u'α'));
    EXPECT_LT(Alone(Table("en", 0), u'ω'), Alone(Table("en", 0), u'а'));
}

TEST(SortTables, ExpansionsComeFromTheCollator)
{
    struct Case {
        const char *language;
        int variant;
        char16_t ch;
        char16_t first, second;  // characters weighing as the expansion's two steps
    };
    const Case cases[] = {
        {"de", 0, u'ß', u's', u's'}, {"de", 2, u'ß', u's', u's'}, {"de", 0, u'æ', u'a', u'e'},
        {"fr", 0, u'œ', u'o', u'e'}, {"fr", 1, u'Œ', u'o', u'e'}, {"en", 0, u'ǆ', u'd', u'z'},
        {"de", 3, u'ä', u'a', u'e'}, {"de", 3, u'Ö', u'o', u'e'}, {"de", 3, u'ü', u'u', u'e'},
        {"nl", 0, u'ĳ', u'i', u'j'},
    };
    for (const Case &c : cases) {
        const SortTable &table = Table(c.language, c.variant);
        SCOPED_TRACE(std::string(c.language) + " variant " + std::to_string(c.variant) + " U+" +
                     std::to_string(c.ch));
        auto [first, second] = Expansion(table, c.ch);
        ASSERT_NE(first, 0) << "no expansion";
        // The stand-ins weigh as the letters at the variant's own level,
        // up to the case and accent differences it does not tell apart.
        EXPECT_EQ(Alone(Table(c.language, 0), first), Alone(Table(c.language, 0), c.first));
        EXPECT_EQ(Alone(Table(c.language, 0), second), Alone(Table(c.language, 0), c.second));
    }
    // Three steps chain through a second expanding character: … is . and ‥.
    auto [dot, twoDots] = Expansion(Table("en", 0), u'…');
    EXPECT_EQ(Alone(Table("en", 0), dot), Alone(Table("en", 0), u'.'));
    EXPECT_EQ(twoDots, u'‥');
    EXPECT_EQ(Alone(Table("en", 0), Expansion(Table("en", 0), twoDots).second), Alone(Table("en", 0), u'.'));
    // Where ä is a letter of its own, it does not expand.
    EXPECT_EQ(Expansion(Table("de", 0), u'ä').first, 0);
    EXPECT_EQ(Expansion(Table("sv", 3), u'ä').first, 0);
    EXPECT_EQ(Expansion(Table("da", 0), u'æ').first, 0);
    EXPECT_LT(Alone(Table("da", 0), u'z'), Alone(Table("da", 0), u'æ'));
}

// Case- and accent-blind, an expanding Latin letter and its two steps are
// one text for ICU.  (Symbols of three or more steps with no character for
// the rest, such as ¼ and ⑴, are cut after two and left out here.)
TEST(SortTables, ExpansionsOfLatinLettersAreEqualToTheirStepsForIcu)
{
    for (const auto &[language, tables] : AllTables()) {
        for (int variant : {0, 3}) {
            std::string error;
            UCollator *collator = icudata::OpenSortCollator(language, variant, &error);
            ASSERT_NE(collator, nullptr) << error;
            if (ucol_getStrength(collator) != UCOL_PRIMARY) {
                ucol_close(collator);
                continue;
            }
            int expansions = 0;
            for (char16_t ch = 0x00C0; ch <= 0x024F; ++ch) {
                auto [first, second] = Expansion(tables[static_cast<size_t>(variant)], ch);
                if (!first)
                    continue;
                ++expansions;
                const UChar steps[2] = {first, second};
                EXPECT_EQ(ucol_strcoll(collator, &ch, 1, steps, 2), UCOL_EQUAL)
                    << language << " variant " << variant << " U+" << std::hex << int(ch);
            }
            EXPECT_GE(expansions, 8) << language;  // ß æ œ ǆ ĳ and their capitals at least
            ucol_close(collator);
        }
    }
}

TEST(SortTables, TwoCharacterContractionsComeFromTheCollator)
{
    struct Case {
        const char *language;
        int variant;
        char16_t first, second;
        char16_t after, before;  // the pair sorts after the one and before the other (0: last)
    };
    const Case cases[] = {
        {"es", 3, u'c', u'h', u'c', u'd'}, {"es", 3, u'C', u'h', u'c', u'd'}, {"es", 3, u'C', u'H', u'c', u'd'},
        {"es", 3, u'l', u'l', u'l', u'm'}, {"es", 3, u'L', u'L', u'l', u'm'}, {"cs", 0, u'c', u'h', u'h', u'i'},
        {"cs", 2, u'C', u'h', u'h', u'i'}, {"hu", 0, u'c', u's', u'c', u'd'}, {"hu", 0, u'g', u'y', u'g', u'h'},
        {"hu", 0, u'z', u's', u'z', 0},
        {"pl", 0, u'z', 0x0307, u'ź', 0},  // z with a combining dot above is ż
    };
    for (const Case &c : cases) {
        const SortTable &table = Table(c.language, c.variant);
        SCOPED_TRACE(std::string(c.language) + " variant " + std::to_string(c.variant));
        int w = Pair(table, c.first, c.second);
        ASSERT_GE(w, 0) << "no contraction for U+" << std::hex << int(c.first) << " U+" << int(c.second);
        EXPECT_GT(w, Alone(table, c.after));
        if (c.before) {
            EXPECT_LT(w, Alone(table, c.before));
        }
        EXPECT_LT(w, kUnlisted);
    }
    // Traditional Spanish only: the standard order has no ch.
    EXPECT_LT(Pair(Table("es", 0), u'c', u'h'), 0);
    // Danish aa is å.
    EXPECT_EQ(Pair(Table("da", 0), u'a', u'a'), Alone(Table("da", 0), u'å'));
    EXPECT_EQ(Pair(Table("no", 0), u'A', u'a'), Alone(Table("no", 0), u'å'));
    // Catalan l·l: the middle dot after l counts for nothing case- and accent-blind.
    EXPECT_EQ(Pair(Table("ca", 0), u'l', u'·'), Alone(Table("ca", 0), u'l'));
}

// Basque, which ICU orders by its root collation, has the root order
// (English has no tailoring either).  Marks the language writes inside
// words and the collator ignores count for nothing after a letter where
// they are ignored; a Thai prevowel and its consonant are one unit.
TEST(SortTables, RootOrderIgnorableMarksAndThaiPrevowels)
{
    for (int variant = 0; variant < 4; ++variant)
        EXPECT_EQ(Table("eu", variant).weights, Table("en", variant).weights) << variant;
    const SortTable &fa = Table("fa", 0);
    EXPECT_EQ(Pair(fa, u'ب', 0x200C), Alone(fa, u'ب'));      // zero width non-joiner
    EXPECT_EQ(Pair(Table("fa", 2), u'ی', 0x200C), Alone(Table("fa", 2), u'ی'));
    EXPECT_EQ(Pair(Table("ar", 0), u'ب', 0x064E), Alone(Table("ar", 0), u'ب'));  // fatha
    const SortTable &th = Table("th", 0);
    EXPECT_EQ(Pair(th, u'ก', 0x0E48), Alone(th, u'ก'));  // mai ek
    EXPECT_GT(Pair(th, u'เ', u'ก'), Alone(th, u'ก'));   // เก: ก, then the vowel
    EXPECT_LT(Pair(th, u'เ', u'ก'), Alone(th, u'ข'));
    EXPECT_LT(Pair(Table("en", 0), u'a', 0x200C), 0);
    // Serbian in Cyrillic and in Latin, each script first as ICU orders it.
    EXPECT_LT(Alone(Table("sr", 0), u'ш'), Alone(Table("sr", 0), u'a'));
    EXPECT_LT(Alone(Table("sh", 0), u'ž'), Alone(Table("sh", 0), u'а'));
    EXPECT_LT(Alone(Table("sh", 0), u'c'), Alone(Table("sh", 0), u'č'));
    EXPECT_LT(Alone(Table("sh", 0), u'č'), Alone(Table("sh", 0), u'd'));
}

// A mark without a primary weight counts for nothing after a letter at
// variant 0; at variant 1 the two weigh as the letter with an accent, just
// above the letter and as the precomposed letter; at variant 2 the mark
// weighs alone.
TEST(SortTables, MarksWithoutPrimaryJoinTheLetterAtTheAccentsLevel)
{
    struct Case {
        const char *language;
        char16_t letter, mark, next;  // next: the letter after letter
        char16_t precomposed;         // letter and mark composed, or 0
    };
    const Case cases[] = {
        {"hi", u'ज', 0x093C, u'झ', 0x095B},  // nukta
        {"hi", u'क', 0x093C, u'ख', 0x0958},
        {"ne", u'आ', 0x0901, u'इ', 0},       // candrabindu
        {"pa", u'ਪ', 0x0A71, u'ਫ', 0},       // addak
        {"th", u'ก', 0x0E48, u'ข', 0},       // mai ek
        {"km", u'ព', 0x17D0, u'ភ', 0},       // samyok sannya
    };
    for (const Case &c : cases) {
        const SortTable &blind = Table(c.language, 0), &accents = Table(c.language, 1);
        EXPECT_EQ(Pair(blind, c.letter, c.mark), Alone(blind, c.letter)) << c.language;
        const int joined = Pair(accents, c.letter, c.mark);
        EXPECT_GT(joined, Alone(accents, c.letter)) << c.language;
        EXPECT_LT(joined, Alone(accents, c.next)) << c.language;
        if (c.precomposed) {
            EXPECT_EQ(joined, Alone(accents, c.precomposed)) << c.language;
        }
        EXPECT_LT(Pair(Table(c.language, 2), c.letter, c.mark), 0) << c.language;
    }
    // Marks with a primary weight stay letters of their own.
    EXPECT_LT(Pair(Table("hi", 1), u'क', 0x0902), 0);  // Hindi anusvara
}

// Chinese, Japanese and Korean list the blocks of their scripts: the BMP's
// Han up to U+9FFF and beyond, kana, Hangul, and the fullwidth forms.
TEST(SortTables, EastAsianTablesListTheirScripts)
{
    const SortTable &zh = Table("zh", 0);
    EXPECT_GE(zh.weights.size() / 2, 0xA000u);
    EXPECT_EQ(Crowded(Table("zh", 2)), true);
    // Pinyin: 阿 a, 爸 ba, 中 zhong, and Han before Latin.
    EXPECT_LT(Alone(zh, u'阿'), Alone(zh, u'爸'));
    EXPECT_LT(Alone(zh, u'爸'), Alone(zh, u'中'));
    EXPECT_LT(Alone(zh, u'中'), Alone(zh, u'a'));
    EXPECT_NE(Raw(zh, u'\u3400'), kUnlisted);   // Extension A
    EXPECT_EQ(Alone(zh, u'Ａ'), Alone(zh, u'a'));  // fullwidth
    // Every Han character of the block has a weight of its own at variant 0.
    std::map<uint16_t, char16_t> owner;
    for (char16_t c = 0x4E00; c <= 0x9FFF; ++c)
        if (u_charType(c) != U_UNASSIGNED) {
            const uint16_t w = Alone(zh, c);
            EXPECT_TRUE(owner.emplace(w, c).second) << std::hex << int(c) << " weighs as " << int(owner[w]);
        }

    // Japanese: kana before kanji, a hiragana and its katakana alike.
    const SortTable &ja = Table("ja", 0);
    EXPECT_LT(Alone(ja, u'あ'), Alone(ja, u'か'));
    EXPECT_EQ(Alone(ja, u'あ'), Alone(ja, u'ア'));
    EXPECT_EQ(Alone(ja, u'か'), Alone(ja, u'が'));
    EXPECT_LT(Alone(ja, u'ん'), Alone(ja, u'亜'));
    // The long vowel mark's prefix rules are left out: ー weighs alone, below
    // every kana, so カーX sorts before カイ.
    EXPECT_LT(Pair(ja, u'カ', u'ー'), 0);
    EXPECT_LT(Alone(ja, u'ー'), Alone(ja, u'ア'));

    // Korean: syllables weigh plainly in their order; Hanja are not listed.
    const SortTable &ko = Table("ko", 2);
    EXPECT_LT(Raw(ko, u'가'), Raw(ko, u'각'));
    EXPECT_LT(Raw(ko, u'각'), Raw(ko, u'나'));
    EXPECT_LT(Raw(ko, u'힣'), 0x8000);
    EXPECT_EQ(Raw(ko, u'家'), kUnlisted);
    // Languages of other scripts keep the short table.
    EXPECT_EQ(Table("hi", 0).weights.size(), Table("en", 0).weights.size());
}

// Indic and Khmer tailorings of two characters: Tamil consonant with
// virama before the consonant, Hindi anusvara after om, Sinhala ඤ after ඥ.
TEST(SortTables, IndicTailoringsOfTwoCharacters)
{
    const SortTable &ta = Table("ta", 0);
    ASSERT_GE(Pair(ta, u'க', 0x0BCD), 0);
    EXPECT_LT(Pair(ta, u'க', 0x0BCD), Alone(ta, u'க'));
    EXPECT_GT(Pair(ta, u'க', 0x0BCD), Alone(ta, u'ஔ'));
    EXPECT_GT(Alone(Table("hi", 0), 0x0902), Alone(Table("hi", 0), 0x0950));
    EXPECT_GT(Alone(Table("si", 0), u'ඤ'), Alone(Table("si", 0), u'ඥ'));
    // Each script sorts before Latin in its own language only.
    EXPECT_LT(Alone(Table("bn", 0), u'ক'), Alone(Table("bn", 0), u'क'));
    EXPECT_GT(Alone(Table("hi", 0), u'ক'), Alone(Table("hi", 0), u'क'));
    EXPECT_LT(Alone(Table("km", 0), u'ក'), Alone(Table("km", 0), u'a'));
}

TEST(SortTables, LanguagesAreNamedByIcuLocale)
{
    std::vector<SortTable> bokmal, serbian;
    std::string error;
    ASSERT_TRUE(icudata::BuildSortTables("nb", &bokmal, &error)) << error;
    ASSERT_EQ(bokmal.size(), 4u);
    EXPECT_EQ(bokmal[0].language, "nb");
    EXPECT_EQ(bokmal[2].weights, Table("no", 2).weights);
    ASSERT_TRUE(icudata::BuildSortTables("sr_Latn", &serbian, &error)) << error;
    EXPECT_EQ(serbian[0].language, "sr");
    EXPECT_EQ(serbian[0].weights, Table("sh", 0).weights);
}

TEST(SortTables, UnknownLanguagesAndVariantsFail)
{
    std::vector<SortTable> out(1);
    std::string error;
    for (const char *language : {"xx", "", "EN", "eng"}) {
        error.clear();
        EXPECT_FALSE(icudata::BuildSortTables(language, &out, &error)) << language;
        EXPECT_NE(error.find("language"), std::string::npos) << error;
        EXPECT_EQ(out.size(), 1u);
    }
    EXPECT_EQ(icudata::OpenSortCollator("en", 4, &error), nullptr);
    EXPECT_NE(error.find("variant"), std::string::npos) << error;
}

TEST(SortTables, BuildingTwiceGivesTheSameBytes)
{
    std::vector<SortTable> again;
    std::string error;
    ASSERT_TRUE(icudata::BuildSortTables("es", &again, &error)) << error;
    ASSERT_EQ(again.size(), 4u);
    for (size_t v = 0; v < 4; ++v) {
        EXPECT_EQ(again[v].weights, Table("es", static_cast<int>(v)).weights);
        EXPECT_EQ(again[v].expansions, Table("es", static_cast<int>(v)).expansions);
        EXPECT_EQ(again[v].contractions, Table("es", static_cast<int>(v)).contractions);
    }
}

} // namespace
