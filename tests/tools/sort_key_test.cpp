// The multi-level order and the sort keys on the default table file: the
// order against ICU's tertiary collator on each language's word list
// (adjacent pairs of ICU's order), the keys against the comparisons on the
// same words in UTF-16 and in a code page of the language, and orders users
// expect (case, accents, the alternative orders) as tables of cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unicode/ucol.h>

#include "collation.h"
#include "data_support.h"
#include "word_lists.h"

namespace {

using namespace wordlists;

constexpr size_t kWords = 20000;

using Key = std::vector<uint8_t>;

Key SortKey(IntlHandle *handle, CodePageId cp, const void *text, size_t size, uint16_t flags)
{
    uint32_t length = 0;
    IntlStatus status = tuIntlSortKey(handle, cp, text, static_cast<uint32_t>(size), flags, nullptr, 0, &length);
    Key key(length);
    if (status == INTL_ERR_BUFFER_TOO_SMALL)
        status = tuIntlSortKey(handle, cp, text, static_cast<uint32_t>(size), flags, key.data(), length, &length);
    EXPECT_EQ(status, INTL_OK);
    EXPECT_EQ(length, key.size());
    return key;
}

Key SortKey(IntlHandle *handle, const std::u16string &word, uint16_t flags)
{
    return SortKey(handle, CP_UNICODE, word.data(), 2 * word.size(), flags);
}

int KeyOrder(const Key &a, const Key &b)
{
    const size_t n = std::min(a.size(), b.size());
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int16_t StrCmp(IntlHandle *handle, CodePageId cp, const void *a, size_t la, const void *b, size_t lb, uint16_t flags,
               bool levels)
{
    int16_t verdict = 2;
    const IntlStatus status =
        levels ? tuIntlStrCmpLevels(handle, cp, a, static_cast<uint32_t>(la), b, static_cast<uint32_t>(lb), flags,
                                    &verdict)
               : tuIntlStrCmp(handle, cp, a, static_cast<uint32_t>(la), b, static_cast<uint32_t>(lb), flags, &verdict);
    EXPECT_EQ(status, INTL_OK);
    return verdict;
}

// Whether memcmp of the keys agrees with a comparison's verdict: the same
// sign where it says -1 or +1, and equal keys only where it says 0 (a
// multi-level comparison: exactly the same sign).
bool KeysAgree(int keys, int verdict, bool levels)
{
    if (levels)
        return keys == verdict;
    return verdict == 0 ? true : keys == verdict;
}

// The orders keys are checked for: each variant, and the multi-level order
// with each primary and folding case.
struct KeyForm {
    uint16_t flags;
    bool levels;
};
const KeyForm kForms[] = {{0, false},
                          {1, false},
                          {2, false},
                          {3, false},
                          {INTL_SORT_LEVELS, true},
                          {INTL_SORT_LEVELS | 3, true},
                          {INTL_SORT_LEVELS | INTL_CMP_FOLD_CASE, true}};

// The multi-level order reaches 99.9% of ICU's tertiary order wherever
// variant 0 reaches 99.9% of its primary order.  Below that it misses
// only where variant 0 does (word_lists.h says why), and stays close to
// variant 0's figure.
double LevelsFloor(const Language &language)
{
    static const std::map<std::string, double> below = {{"hu", 99.3}, {"th", 98.1}, {"ja", 99.5},
                                                         {"mr", 99.5}, {"ml", 99.5}, {"km", 99.6}};
    const auto found = below.find(language.code);
    return found == below.end() ? 99.9 : found->second;
}

class Keys : public testing::TestWithParam<Language> {};

TEST_P(Keys, FollowTheComparisonsAndIcuOnTheWordList)
{
    const Language &language = GetParam();
    std::vector<std::u16string> words = LanguageWords(language, kWords);
    ASSERT_GT(words.size(), language.wordList ? language.least : 1000u)
        << language.code << ": install the word list's Debian package";
    IntlHandle *handle = data::Open(language.code);
    ASSERT_NE(handle, nullptr);
    std::unique_ptr<IntlHandle, IntlStatus (*)(IntlHandle *)> closer(handle, tuIntlTerminate);
    std::string error;
    std::unique_ptr<UCollator, void (*)(UCollator *)> collator(icudata::OpenSortCollator(language.code, 2, &error),
                                                               ucol_close);
    ASSERT_TRUE(collator) << error;

    // ICU's tertiary order, and the lengths of its keys.
    std::vector<std::pair<std::string, size_t>> keyed;
    double icuBytes = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        uint8_t key[512];
        const int32_t size = ucol_getSortKey(collator.get(), reinterpret_cast<const UChar *>(words[i].data()),
                                             static_cast<int32_t>(words[i].size()), key, sizeof key);
        ASSERT_GT(size, 0);
        ASSERT_LE(size, static_cast<int32_t>(sizeof key));
        keyed.emplace_back(std::string(key, key + size), i);
        icuBytes += size;
    }
    std::sort(keyed.begin(), keyed.end());

    // The words in the code page (empty where it lacks a character).
    std::vector<std::string> paged;
    for (const std::u16string &word : words)
        paged.push_back(ToCodePage(handle, word, language.codePage));

    for (const KeyForm &form : kForms) {
        std::vector<Key> keys, pagedKeys;
        double ourBytes = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            keys.push_back(SortKey(handle, words[i], form.flags));
            ourBytes += static_cast<double>(keys.back().size());
            pagedKeys.push_back(paged[i].empty() ? Key{}
                                                 : SortKey(handle, language.codePage, paged[i].data(),
                                                           paged[i].size(), form.flags));
        }
        size_t agreeIcu = 0, unlike = 0;
        std::string shown;
        for (size_t k = 0; k + 1 < keyed.size(); ++k) {
            const size_t i = keyed[k].second, j = keyed[k + 1].second;
            const std::u16string &a = words[i], &b = words[j];
            const int verdict =
                StrCmp(handle, CP_UNICODE, a.data(), 2 * a.size(), b.data(), 2 * b.size(), form.flags, form.levels);
            // Keys against the comparison, on this pair and on a pair far
            // apart in the order.
            const size_t far = keyed[(k * 7919) % keyed.size()].second;
            const int farVerdict = StrCmp(handle, CP_UNICODE, a.data(), 2 * a.size(), words[far].data(),
                                          2 * words[far].size(), form.flags, form.levels);
            if (!KeysAgree(KeyOrder(keys[i], keys[j]), verdict, form.levels) ||
                !KeysAgree(KeyOrder(keys[i], keys[far]), farVerdict, form.levels)) {
                if (++unlike <= 3)
                    ADD_FAILURE() << language.code << " flags " << form.flags << ": keys unlike the comparison on "
                                  << ToUtf8(a) << ", " << ToUtf8(b) << ", " << ToUtf8(words[far]);
            }
            if (!paged[i].empty() && !paged[j].empty()) {
                const int pagedVerdict = StrCmp(handle, language.codePage, paged[i].data(), paged[i].size(),
                                                paged[j].data(), paged[j].size(), form.flags, form.levels);
                if (!KeysAgree(KeyOrder(pagedKeys[i], pagedKeys[j]), pagedVerdict, form.levels) && ++unlike <= 3)
                    ADD_FAILURE() << language.code << " flags " << form.flags << ": code page "
                                  << language.codePage << " keys unlike its comparison on " << ToUtf8(a) << ", "
                                  << ToUtf8(b);
            }
            // An ICU tie agrees with either answer of an order that ties
            // only equal texts.
            const bool icuTie = keyed[k].first == keyed[k + 1].first;
            if (verdict == -1 || (icuTie && verdict != 1) || (icuTie && form.levels))
                ++agreeIcu;
            else if (form.levels && form.flags == INTL_SORT_LEVELS && shown.size() < 300)
                shown += "; " + ToUtf8(a) + " < " + ToUtf8(b);
        }
        const double share = 100.0 * static_cast<double>(agreeIcu) / static_cast<double>(keyed.size() - 1);
        std::printf("%s flags 0x%04x: %.3f%% of pairs in ICU's tertiary order; keys %.2f bytes a word, %.3f of "
                    "ICU's%s\n",
                    language.code, form.flags, share, ourBytes / static_cast<double>(words.size()),
                    ourBytes / icuBytes, shown.c_str());
        if (form.levels && form.flags == INTL_SORT_LEVELS) {
            EXPECT_GE(share, LevelsFloor(language)) << language.code << shown;
        }
    }
}

// Orders users expect, as the multi-level comparison and the keys give
// them on the default table file: each list in order, every pair checked.
TEST(KeyCases, OrdersUsersExpect)
{
    struct Case {
        const char *language;
        uint16_t flags;
        std::vector<std::u16string> words;  // in order, each after the one before
    };
    const uint16_t FOLD = INTL_CMP_FOLD_CASE;
    const Case cases[] = {
        {"de", 0, {u"Aachen", u"aal"}},                            // a letter counts before case
        {"de", 0, {u"aal", u"Apfel", u"Zebra", u"zon"}},
        {"de", 0, {u"Muller", u"Müller", u"Mullers"}},              // an accent counts less than a letter
        {"de", 3, {u"Mueller", u"Müller", u"Muller"}},              // phonebook: ü as ue
        {"de", 0, {u"ss", u"ß", u"SS"}},
        {"en", 0, {u"apple", u"Apple", u"apples", u"Apples"}},       // lower case first
        {"da", 0, {u"Abc", u"abc", u"zz", u"aa"}},                  // upper case first; aa as å
        {"fr", 0, {u"cote", u"coté", u"côte", u"côté"}},
        {"es", 0, {u"chico", u"cuna", u"llama", u"luz"}},
        {"es", 3, {u"cuna", u"chico", u"luz", u"llama"}},           // traditional: ch and ll letters of their own
        {"sv", 0, {u"vb", u"wa"}},
        {"sv", 3, {u"wa", u"vb"}},                                  // traditional: v and w as one letter
        {"en", FOLD, {u"apple", u"apples"}},
        // A mark without a primary weight counts less than a letter, and
        // more than no mark.
        {"hi", 0, {u"कदम", u"क़दम", u"कमर"}},                      // nukta
        {"hi", 0, {u"अंग्रेजी", u"अंग्रेज़ी", u"अंग्रेजों"}},
        {"ne", 0, {u"आट", u"आँट", u"आठा"}},                        // candrabindu
        {"pa", 0, {u"ਪਤੇ", u"ਪੱਤੇ", u"ਪਥ"}},                        // addak
        {"th", 0, {u"กาง", u"ก้าง", u"กาน"}},                       // mai tho
        {"km", 0, {u"សម្ពន្ធ", u"សម្ព័ន្ធ", u"សម្រាប់"}},             // samyok sannya
    };
    for (const Case &c : cases) {
        IntlHandle *handle = data::Open(c.language);
        ASSERT_NE(handle, nullptr);
        for (size_t i = 0; i < c.words.size(); ++i) {
            for (size_t j = 0; j < c.words.size(); ++j) {
                const std::u16string &a = c.words[i], &b = c.words[j];
                const int expected = i < j ? -1 : i > j ? 1 : 0;
                EXPECT_EQ(StrCmp(handle, CP_UNICODE, a.data(), 2 * a.size(), b.data(), 2 * b.size(), c.flags, true),
                          expected)
                    << c.language << " " << ToUtf8(a) << " vs " << ToUtf8(b) << " flags " << c.flags;
                const uint16_t flags = static_cast<uint16_t>(c.flags | INTL_SORT_LEVELS);
                EXPECT_EQ(KeyOrder(SortKey(handle, a, flags), SortKey(handle, b, flags)), expected)
                    << c.language << " " << ToUtf8(a) << " vs " << ToUtf8(b);
            }
        }
        tuIntlTerminate(handle);
    }
    // Folding case ties what differs in case only.
    IntlHandle *handle = data::Open("en");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(StrCmp(handle, CP_UNICODE, u"Apple", 10, u"apple", 10, FOLD, true), 0);
    EXPECT_EQ(SortKey(handle, u"Apple", INTL_SORT_LEVELS | FOLD), SortKey(handle, u"apple", INTL_SORT_LEVELS | FOLD));

    // Where the comparison of one variant is no total order (U+0000 and
    // U+0001 weigh the same, ß expands), the keys take the texts without
    // their trailing zeros.
    IntlHandle *de = data::Open("de");
    ASSERT_NE(de, nullptr);
    const std::u16string sharp = u"ß", sharp0(u"ß\0", 2), ss1 = u"ss\x01";
    EXPECT_EQ(StrCmp(de, CP_UNICODE, sharp.data(), 2, sharp0.data(), 4, 0, false), 0);
    EXPECT_EQ(StrCmp(de, CP_UNICODE, sharp.data(), 2, ss1.data(), 6, 0, false), -1);
    EXPECT_EQ(StrCmp(de, CP_UNICODE, sharp0.data(), 4, ss1.data(), 6, 0, false), 1);
    EXPECT_EQ(SortKey(de, sharp0, 0), SortKey(de, sharp, 0));
    EXPECT_EQ(KeyOrder(SortKey(de, sharp0, 0), SortKey(de, ss1, 0)), -1);
    tuIntlTerminate(de);
    tuIntlTerminate(handle);
}

INSTANTIATE_TEST_SUITE_P(Languages, Keys, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<Language> &info) { return std::string(info.param.code); });

} // namespace
