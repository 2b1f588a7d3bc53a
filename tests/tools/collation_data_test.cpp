// tuIntlStrCmp on the default table file against ICU's collator, on Debian's
// word lists: the share of adjacent pairs of ICU's order that the library
// orders the same way, per language and variant, with a floor under each
// figure.  The same pairs, in the language's single-byte code page, must
// get the same verdicts as in UTF-16.
//
// Where a single weight per character cannot follow ICU (variants 1 to 3
// weigh accents or case at the first character that differs, where ICU
// looks at them only after all primary differences), the figures are lower;
// variant 0 stays above 99.5%.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucol.h>

#include "collation.h"
#include "data_support.h"

namespace {

struct List {
    const char *language;
    const char *path;
    uint16_t cp;        // the single-byte code page the words are also compared in
    const char *icuCp;  // its ICU converter
    double floor[4];    // per cent of adjacent pairs, per variant
};

// Floors just under the figures measured with ICU 72 and Debian 12's lists
// (6000 words taken evenly through each list).
const List kLists[] = {
    {"en", "/usr/share/dict/american-english", 1252, "ibm-5348_P100-1997", {99.9, 99.5, 82.5, 82.5}},
    {"de", "/usr/share/dict/ngerman", 1252, "ibm-5348_P100-1997", {99.9, 94.5, 71.0, 99.9}},
    {"fr", "/usr/share/dict/french", 1252, "ibm-5348_P100-1997", {99.9, 92.5, 92.5, 92.5}},
    {"es", "/usr/share/dict/spanish", 1252, "ibm-5348_P100-1997", {99.9, 96.0, 96.0, 99.9}},
    {"it", "/usr/share/dict/italian", 1252, "ibm-5348_P100-1997", {99.9, 99.5, 99.0, 99.0}},
    {"sv", "/usr/share/dict/swedish", 1252, "ibm-5348_P100-1997", {99.9, 99.9, 96.0, 99.9}},
    {"nl", "/usr/share/dict/dutch", 1252, "ibm-5348_P100-1997", {99.9, 99.5, 88.0, 88.0}},
    {"bg", "/usr/share/dict/bulgarian", 1251, "ibm-5347_P100-1998", {99.9, 99.9, 99.0, 99.0}},
};

constexpr size_t kWords = 6000;

std::u16string FromUtf8(const std::string &bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::u16string out(bytes.size() + 1, u'\0');
    int32_t n = ucnv_convert("UTF-16LE", "UTF-8", reinterpret_cast<char *>(out.data()),
                             static_cast<int32_t>(2 * out.size()), bytes.data(), static_cast<int32_t>(bytes.size()),
                             &status);
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) / 2 : 0);
    return out;
}

// About kWords distinct words, lines taken evenly through a UTF-8 list
// (only the sample is decoded and sorted, which keeps sanitizer builds
// quick).
std::vector<std::u16string> ReadWords(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::move(line));
    std::vector<std::u16string> words;
    for (size_t i = 0; i < kWords && !lines.empty(); ++i) {
        std::string &line = lines[i * lines.size() / kWords];
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            words.push_back(FromUtf8(line));
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

// The word in the code page, or empty when a character has no byte there.
std::string ToCodePage(data::Icu &icu, const std::u16string &word)
{
    std::string out;
    for (char16_t c : word) {
        std::string bytes = icu.Encode(c);
        if (bytes.size() != 1)
            return {};
        out += bytes;
    }
    return out;
}

std::string ToUtf8(const std::u16string &text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::string out(4 * text.size() + 1, '\0');
    int32_t n = ucnv_convert("UTF-8", "UTF-16LE", out.data(), static_cast<int32_t>(out.size()),
                             reinterpret_cast<const char *>(text.data()), static_cast<int32_t>(2 * text.size()),
                             &status);
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
    return out;
}

class CollationData : public testing::TestWithParam<List> {};

TEST_P(CollationData, AdjacentPairsOfIcuOrderKeepTheirOrder)
{
    const List &list = GetParam();
    std::vector<std::u16string> words = ReadWords(list.path);
    ASSERT_GT(words.size(), 1000u) << list.path << " is missing or short: install its Debian package";
    IntlHandle *handle = data::Open(list.language);
    ASSERT_NE(handle, nullptr);
    data::Icu codePage(list.icuCp);
    std::vector<std::string> encoded;
    for (const std::u16string &word : words)
        encoded.push_back(ToCodePage(codePage, word));

    for (int variant = 0; variant < 4; ++variant) {
        std::string error;
        std::unique_ptr<UCollator, void (*)(UCollator *)> collator(
            icudata::OpenSortCollator(list.language, variant, &error), ucol_close);
        ASSERT_TRUE(collator) << error;
        std::vector<std::pair<std::string, size_t>> keyed;
        for (size_t i = 0; i < words.size(); ++i) {
            uint8_t key[512];
            int32_t size = ucol_getSortKey(collator.get(), reinterpret_cast<const UChar *>(words[i].data()),
                                           static_cast<int32_t>(words[i].size()), key, sizeof key);
            ASSERT_GT(size, 0);
            ASSERT_LE(size, static_cast<int32_t>(sizeof key));
            keyed.emplace_back(std::string(key, key + size), i);
        }
        std::sort(keyed.begin(), keyed.end());

        size_t agree = 0, pairs = 0, bytePairs = 0;
        std::string examples;
        for (size_t k = 0; k + 1 < keyed.size(); ++k) {
            const size_t a = keyed[k].second, b = keyed[k + 1].second;
            const int icu = keyed[k].first == keyed[k + 1].first ? 0 : -1;
            int16_t ours = 2;
            ASSERT_EQ(tuIntlStrCmp(handle, CP_UNICODE, words[a].data(), static_cast<uint32_t>(2 * words[a].size()),
                                   words[b].data(), static_cast<uint32_t>(2 * words[b].size()),
                                   static_cast<uint16_t>(variant), &ours),
                      INTL_OK);
            ++pairs;
            if (ours == icu)
                ++agree;
            else if (examples.size() < 300)
                examples += "; " + ToUtf8(words[a]) + (icu ? " < " : " = ") + ToUtf8(words[b]) + " (ours " +
                            std::to_string(ours) + ")";
            if (encoded[a].empty() || encoded[b].empty())
                continue;
            int16_t inBytes = 2;
            ASSERT_EQ(tuIntlStrCmp(handle, list.cp, encoded[a].data(), static_cast<uint32_t>(encoded[a].size()),
                                   encoded[b].data(), static_cast<uint32_t>(encoded[b].size()),
                                   static_cast<uint16_t>(variant), &inBytes),
                      INTL_OK);
            ASSERT_EQ(inBytes, ours) << ToUtf8(words[a]) << " / " << ToUtf8(words[b]) << " in " << list.cp;
            ++bytePairs;
        }
        const double share = 100.0 * static_cast<double>(agree) / static_cast<double>(pairs);
        std::printf("%s variant %d: %.2f%% of %zu pairs agree (%zu also compared in %u)%s\n", list.language, variant,
                    share, pairs, bytePairs, list.cp, examples.c_str());
        EXPECT_GE(share, list.floor[variant]) << list.language << " variant " << variant;
        EXPECT_GT(bytePairs, pairs / 2);
    }
    tuIntlTerminate(handle);
}

INSTANTIATE_TEST_SUITE_P(Languages, CollationData, testing::ValuesIn(kLists),
                         [](const testing::TestParamInfo<List> &info) { return std::string(info.param.language); });

} // namespace
