// How closely the sort tables of the default table file follow ICU's
// collator: the share of adjacent pairs of ICU's order of a word list that
// tuIntlStrCmp orders the same way (before, or equal where ICU finds the
// two equal), per language and variant, with a floor under each figure.
// The same pairs in a single-byte code page of the language must get the
// same verdicts as in UTF-16, and a reference comparison over freshly
// built tables checks every verdict of the library.
//
// Word lists come from Debian's word-list packages (/usr/share/dict) and,
// for languages without one, its spelling dictionaries (hunspell-*,
// myspell-*, aspell-*) and other word data (a Chinese segmenter's and a
// Japanese morphological analyser's dictionaries); Khmer has none and is
// measured on the words of Debian's Khmer message catalogues; Finnish,
// Macedonian, Welsh and Azerbaijani have neither and are measured on words
// made from the letters ICU lists for them.  Each test prints its figures and the first pairs it orders
// differently.
//
// One weight per character cannot follow ICU's levels: ICU compares the
// primary weights of the whole texts before any accent or case, while the
// tables decide at the first character that differs.  So "abbés" sorts
// after "abbess" at variant 1 and "Aachen" after "aback" at variant 2, and
// those variants agree less.  At variant 0 the one-character-at-a-time
// order is ICU's primary order, apart from contractions of three
// characters (Hungarian dzs and doubled digraphs such as nny) and the
// second pass after an expansion deciding between texts ICU finds equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ulocdata.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/uset.h>

#include "collation.h"
#include "codepage.h"
#include "data_support.h"
#include "reference/compare.h"
#include "word_lists.h"

namespace {

using namespace wordlists;
using tablefile::Bytes;
using tablefile::SortTable;

uint16_t U16(const Bytes &bytes, size_t index)
{
    return static_cast<uint16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

// A sort table's bytes and the norm table's (empty: no mapping) as the
// reference comparison's rules.
reference::SortRules RulesOf(const SortTable &table, const Bytes &norm)
{
    const Bytes empty;
    const Bytes &expansions = table.expansions ? *table.expansions : empty;
    const Bytes &contractions = table.contractions ? *table.contractions : empty;
    auto entry = [](const Bytes &bytes, size_t index, size_t field) { return U16(bytes, index * 3 + field); };
    reference::SortRules rules;
    for (size_t i = 0; i < table.weights.size() / 2; ++i)
        rules.weights.push_back(U16(table.weights, i));
    for (size_t i = 0; i < expansions.size() / 6; ++i)
        rules.expansions.push_back({entry(expansions, i, 1), entry(expansions, i, 2)});
    for (size_t i = 0; i < (contractions.size() & 0xFFFF) / 6; ++i)
        rules.contractions.push_back({entry(contractions, i, 0), entry(contractions, i, 1), entry(contractions, i, 2)});
    for (size_t i = 0; i < norm.size() / 2; ++i)
        rules.norm.push_back(U16(norm, i));
    return rules;
}

// The reference's verdict on two UTF-16 texts, with no tail flag.
int ReferenceCompare(const reference::SortRules &rules, const std::u16string &left, const std::u16string &right)
{
    const std::vector<uint8_t> l = reference::Utf16({left.begin(), left.end()}),
                               r = reference::Utf16({right.begin(), right.end()});
    return reference::Compare(rules, {}, l.data(), l.size(), r.data(), r.size(), 0);
}

constexpr size_t kWordLimit = 40000;

class Agreement : public testing::TestWithParam<Language> {};

TEST_P(Agreement, AdjacentPairsOfIcuOrderKeepTheirOrder)
{
    const Language &language = GetParam();
    std::vector<std::u16string> words;
    if (language.wordList) {
        words = ReadWords(language.wordList, language.charset, kWordLimit, language.form,
                          language.form == Form::kCatalogues ? kKhmerLetters : std::vector<icudata::CharRange>{});
        ASSERT_GT(words.size(), language.least)
            << language.wordList << " is missing or short: install its Debian package";
    } else {
        words = MadeUpWords(language.code, 20000);
        ASSERT_GT(words.size(), 1000u);
    }
    std::vector<SortTable> tables;
    std::string error;
    ASSERT_TRUE(icudata::BuildSortTables(language.code, &tables, &error)) << error;
    ASSERT_EQ(tables.size(), 4u);
    Bytes norm;
    ASSERT_TRUE(icudata::BuildNormTable(&norm, &error)) << error;
    IntlHandle *handle = data::Open(language.code);
    ASSERT_NE(handle, nullptr);
    std::unique_ptr<IntlHandle, IntlStatus (*)(IntlHandle *)> closer(handle, tuIntlTerminate);
    // The words in the code page, empty where it lacks a character.
    std::vector<std::string> singleByte;
    for (const std::u16string &word : words)
        singleByte.push_back(ToCodePage(handle, word, language.codePage));

    for (int variant = 0; variant < 4; ++variant) {
        std::unique_ptr<UCollator, void (*)(UCollator *)> collator(
            icudata::OpenSortCollator(language.code, variant, &error), ucol_close);
        ASSERT_TRUE(collator) << error;
        std::vector<std::pair<std::string, size_t>> keyed;
        for (size_t i = 0; i < words.size(); ++i) {
            const std::u16string &word = words[i];
            uint8_t key[512];
            int32_t size = ucol_getSortKey(collator.get(), reinterpret_cast<const UChar *>(word.data()),
                                           static_cast<int32_t>(word.size()), key, sizeof key);
            if (size > 0 && size <= static_cast<int32_t>(sizeof key))
                keyed.emplace_back(std::string(key, key + size), i);
        }
        std::sort(keyed.begin(), keyed.end());
        const reference::SortRules rules = RulesOf(tables[static_cast<size_t>(variant)], norm);
        size_t agree = 0, pairs = 0, unlikeReference = 0, singleBytePairs = 0, unlikeUnicode = 0;
        std::vector<std::string> shown, shownUnlike;
        for (size_t i = 0; i + 1 < keyed.size(); ++i) {
            const std::u16string &a = words[keyed[i].second], &b = words[keyed[i + 1].second];
            int icu = keyed[i].first == keyed[i + 1].first ? 0 : -1;
            int16_t ours = 2;
            ASSERT_EQ(tuIntlStrCmp(handle, CP_UNICODE, a.data(), static_cast<uint32_t>(2 * a.size()), b.data(),
                                   static_cast<uint32_t>(2 * b.size()), static_cast<uint16_t>(variant), &ours),
                      INTL_OK);
            if (ReferenceCompare(rules, a, b) != ours &&
                ++unlikeReference <= 3)
                shownUnlike.push_back(ToUtf8(a) + " against " + ToUtf8(b));
            ++pairs;
            const std::string &x = singleByte[keyed[i].second], &y = singleByte[keyed[i + 1].second];
            if (!x.empty() && !y.empty()) {
                int16_t bytes = 2;
                ASSERT_EQ(tuIntlStrCmp(handle, language.codePage, x.data(), static_cast<uint32_t>(x.size()),
                                       y.data(), static_cast<uint32_t>(y.size()), static_cast<uint16_t>(variant),
                                       &bytes),
                          INTL_OK);
                ++singleBytePairs;
                if (bytes != ours)
                    ++unlikeUnicode;
            }
            if (ours == icu)
                ++agree;
            else if (shown.size() < 6)
                shown.push_back(ToUtf8(a) + (icu ? " < " : " = ") + ToUtf8(b) + " (ours " + std::to_string(ours) +
                                ")");
        }
        double share = 100.0 * static_cast<double>(agree) / static_cast<double>(pairs);
        std::string examples;
        for (const std::string &s : shown)
            examples += "; " + s;
        std::printf("%s variant %d: %.3f%% of %zu pairs%s\n", language.code, variant, share, pairs,
                    examples.c_str());
        // One sort table serves the language's single-byte code pages too.
        if (language.codePage) {
            EXPECT_GE(100 * singleBytePairs, static_cast<size_t>(language.inPage) * pairs) << language.code;
        }
        EXPECT_EQ(unlikeUnicode, 0u) << language.code << " variant " << variant << ": code page "
                                     << language.codePage << " orders words unlike their Unicode form";
        EXPECT_GE(share, language.floor[variant]) << language.code << " variant " << variant << examples;
        EXPECT_EQ(unlikeReference, 0u) << language.code << " variant " << variant << ": tuIntlStrCmp differs from "
                                       << "the reference on " << shownUnlike[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, Agreement, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<Language> &info) { return std::string(info.param.code); });

} // namespace
