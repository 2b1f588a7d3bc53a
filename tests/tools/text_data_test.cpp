// Split points, the highest character and normalisation on the default
// table file, against ICU's collator and normaliser.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unicode/ucol.h>
#include <unicode/unorm2.h>

#include "collation.h"
#include "data_support.h"
#include "icudata/codepage.h"

namespace {

std::string Key(UCollator *collator, char16_t c)
{
    uint8_t key[64];
    UChar text = c;
    int32_t size = ucol_getSortKey(collator, &text, 1, key, sizeof key);
    return std::string(key, key + std::min<int32_t>(size, sizeof key));
}

// The upper-half byte of a code page that sorts highest: the one whose
// character has the greatest sort key in ICU's collator for the variant
// (the higher byte among equals; an unassigned byte is U+FFFD, which sorts
// last in both).  The library passes over characters whose weights are
// expansion or contraction markers; in these pages and languages none of
// them is ICU's last but where an unassigned byte comes after it (™ in
// Greek, whose order puts Latin after Greek).
TEST(TextData, HighestCharacterIsIcusLast)
{
    struct Case {
        const char *language;
        uint16_t cp;
    };
    const Case cases[] = {{"de", 1252}, {"sv", 1252}, {"es", 1252}, {"fr", 1252}, {"pl", 1250},
                          {"cs", 1250}, {"ru", 1251}, {"bg", 1251}, {"el", 1253}, {"tr", 1254}};
    for (const Case &c : cases) {
        IntlHandle *handle = data::Open(c.language);
        ASSERT_NE(handle, nullptr);
        data::Icu icu(icudata::ConverterName(c.cp));
        for (uint16_t variant = 0; variant < 4; ++variant) {
            SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.cp) + " variant " + std::to_string(variant));
            std::string error;
            std::unique_ptr<UCollator, void (*)(UCollator *)> collator(
                icudata::OpenSortCollator(c.language, variant, &error), ucol_close);
            ASSERT_TRUE(collator) << error;
            int best = -1;
            std::string bestKey;
            for (unsigned b = 0x80; b < 0x100; ++b) {
                int u = icu.Decode(std::string(1, static_cast<char>(b)));
                if (u < 0)
                    u = 0xFFFD;  // an unassigned byte, as the table maps it
                std::string key = Key(collator.get(), static_cast<char16_t>(u));
                if (best < 0 || key >= bestKey)
                    best = static_cast<int>(b), bestKey = key;
            }
            uint8_t highest = 0;
            ASSERT_EQ(tuIntlHighestChar(handle, c.cp, variant, &highest), INTL_OK);
            EXPECT_EQ(highest, best);
        }
        tuIntlTerminate(handle);
    }
}

// Normalisation of every Latin-1 and Latin Extended-A letter in UTF-16:
// the letter ICU's canonical decomposition starts with.
TEST(TextData, NormalisationTakesTheBaseLetter)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfd = unorm2_getNFDInstance(&status);
    ASSERT_TRUE(U_SUCCESS(status));
    IntlHandle *handle = data::Open("de");
    ASSERT_NE(handle, nullptr);
    std::vector<char16_t> text, expected;
    for (char16_t c = 0xC0; c < 0x180; ++c) {
        if (c == 0xD7 || c == 0xF7)
            continue;
        UChar decomposed[8];
        status = U_ZERO_ERROR;
        int32_t n = unorm2_normalize(nfd, reinterpret_cast<const UChar *>(&c), 1, decomposed, 8, &status);
        if (U_FAILURE(status) || n < 2)
            continue;  // no diacritic to take away (Æ, ß, Ł are their own letters here)
        text.push_back(c);
        expected.push_back(decomposed[0]);
    }
    ASSERT_GT(text.size(), 150u);
    ASSERT_EQ(tuIntlNormalizeStr(handle, CP_UNICODE, text.data(), static_cast<uint32_t>(text.size())), INTL_OK);
    EXPECT_EQ(text, expected);

    // And in 1252: "Crème brûlée à l'École" -> "Creme brulee a l'Ecole".
    std::string bytes = "Cr\xE8me br\xFBl\xE9" "e \xE0 l'\xC9" "cole";
    ASSERT_EQ(tuIntlNormalizeStr(handle, 1252, bytes.data(), static_cast<uint32_t>(bytes.size())), INTL_OK);
    EXPECT_EQ(bytes, "Creme brulee a l'Ecole");
    tuIntlTerminate(handle);
}

// Split points do not cut the contractions of a language's variant 0.
TEST(TextData, SplitPointsKeepContractionsWhole)
{
    struct Case {
        const char *language;
        const char *text;  // 1252 (1250 for cs)
        uint16_t cp, split, expected;
    };
    const Case cases[] = {
        {"cs", "ochrana", 1250, 2, 1}, {"cs", "ochrana", 1250, 3, 3}, {"cs", "Chrudim", 1250, 1, 0},
        {"cs", "chata", 1250, 2, 2},   {"es", "ochenta", 1252, 2, 2},  {"de", "Bach", 1252, 3, 3},
    };
    for (const Case &c : cases) {
        IntlHandle *handle = data::Open(c.language);
        ASSERT_NE(handle, nullptr);
        uint16_t length = static_cast<uint16_t>(std::string(c.text).size());
        ASSERT_EQ(tuIntlSplitStr(handle, c.cp, c.text, c.split, &length), INTL_OK);
        EXPECT_EQ(length, c.expected) << c.language << " " << c.text << " at " << c.split;
        tuIntlTerminate(handle);
    }
}

} // namespace
