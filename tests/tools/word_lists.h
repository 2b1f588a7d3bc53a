// The word lists of the languages of the default table file, as the tests
// that measure orders against ICU's collators read them, and the figures
// each variant of a language's tables reaches on its list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ulocdata.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/uset.h>

#include <gtest/gtest.h>

#include "collation.h"
#include "tintl.h"

namespace wordlists {

inline std::u16string Decode(const std::string &bytes, const char *charset, bool *ok)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(charset, &status);
    if (!strcmp(charset, "UTF-8"))
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::u16string out(bytes.size() + 1, u'\0');
    int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(out.data()), static_cast<int32_t>(out.size()),
                                   bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    ucnv_close(converter);
    *ok = U_SUCCESS(status);
    out.resize(*ok ? static_cast<size_t>(length) : 0);
    return out;
}

// text in a code page of the handle's table file, or "" when the page lacks
// one of its characters (or there is no page).
inline std::string ToCodePage(IntlHandle *handle, const std::u16string &text, uint16_t cp)
{
    if (cp == 0 || text.empty())
        return "";
    std::string bytes(text.size(), '\0');
    std::u16string back(text.size(), u'\0');
    if (tuIntlTranslateStr(handle, CP_UNICODE, text.data(), static_cast<uint32_t>(2 * text.size()), cp,
                           bytes.data(), 0, 0) != INTL_OK ||
        tuIntlTranslateStr(handle, cp, bytes.data(), static_cast<uint32_t>(bytes.size()), CP_UNICODE, back.data(), 0,
                           0) != INTL_OK ||
        back != text)
        return "";
    return bytes;
}

// How a word list's file holds its words.
enum class Form {
    kLines,       // one word a line; a spelling dictionary (".dic"): a count
                  // first, flags after a '/'
    kComposed,    // a spelling dictionary in conjoining jamo, composed (NFC)
    kFirstField,  // the first field of each line, up to a space
    kHeadwords,   // ChaSen's dictionary source: each entry's (見出し語 (WORD ...
    kAspell,      // aspell's compressed word list (.cwl.gz), read through precat
    kCatalogues,  // gettext catalogues (a ':'-separated list of .mo files):
                  // the translations' runs of the script's letters
};

inline std::string ReadFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

// The output of a shell command, or "" when it fails.
inline std::string ReadCommand(const std::string &command)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    return pclose(pipe) == 0 ? out : std::string();
}

// The translations of a gettext catalogue (each plural form apart), one a
// line.
inline std::string CatalogueTranslations(const std::string &bytes)
{
    auto u32 = [&bytes](size_t at) -> uint32_t {
        if (at + 4 > bytes.size())
            return 0;
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    std::string out;
    if (u32(0) != 0x950412DE)
        return out;
    const uint32_t count = u32(8), table = u32(16);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t length = u32(table + 8 * i), offset = u32(table + 8 * i + 4);
        if (offset + uint64_t{length} > bytes.size())
            break;
        std::string text = bytes.substr(offset, length);
        std::replace(text.begin(), text.end(), '\0', '\n');
        out += text + "\n";
    }
    return out;
}

inline bool InScript(char16_t c, const std::vector<icudata::CharRange> &script)
{
    for (const icudata::CharRange &range : script)
        if (c >= range.first && c <= range.last)
            return true;
    return false;
}

// The text of a word list, one word (or entry) a line, in UTF-8 or charset.
inline std::u16string ListText(const std::string &path, const char *charset, Form form)
{
    std::string bytes;
    if (form == Form::kAspell)
        bytes = ReadCommand("gzip -dc '" + path + "' | precat");
    else if (form == Form::kCatalogues) {
        std::stringstream paths(path);
        for (std::string one; std::getline(paths, one, ':');)
            bytes += CatalogueTranslations(ReadFile(one));
    } else
        bytes = ReadFile(path);
    bool ok;
    std::u16string text = Decode(bytes, "UTF-8", &ok);
    if (!ok)
        text = Decode(bytes, charset, &ok);
    return text;
}

// The list's distinct words, at most limit of them, taken evenly through
// the file.  The file is UTF-8, or else in charset; script gives the
// letters of a catalogue's words.
inline std::vector<std::u16string> ReadWords(const std::string &path, const char *charset, size_t limit, Form form,
                                      const std::vector<icudata::CharRange> &script = {})
{
    const std::u16string text = ListText(path, charset, form);
    const bool dictionary = (form == Form::kLines || form == Form::kComposed) && path.size() > 4 &&
                            path.compare(path.size() - 4, 4, ".dic") == 0;
    const UNormalizer2 *nfc = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    if (form == Form::kComposed)
        nfc = unorm2_getNFCInstance(&status);
    std::vector<std::u16string> words;
    size_t at = 0;
    for (bool firstLine = true; at < text.size(); firstLine = false) {
        size_t end = text.find(u'\n', at);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string word = text.substr(at, end - at);
        at = end + 1;
        if (dictionary) {
            if (firstLine)
                continue;
            word = word.substr(0, word.find_first_of(u"/\t "));
        } else if (form == Form::kFirstField) {
            word = word.substr(0, word.find(u' '));
        } else if (form == Form::kHeadwords) {
            const std::u16string mark = u"(見出し語 (";
            size_t found = word.find(mark);
            word = found == std::u16string::npos ? u"" : word.substr(found + mark.size());
            word = word.substr(0, word.find(u' '));
        } else if (form == Form::kCatalogues) {
            for (size_t i = 0; i < word.size();) {
                size_t run = i;
                while (run < word.size() && InScript(word[run], script))
                    ++run;
                if (run - i > 1)
                    words.push_back(word.substr(i, run - i));
                i = std::max(run, i + 1);
            }
            continue;
        }
        while (!word.empty() && (word.back() == u'\r' || word.back() == u' '))
            word.pop_back();
        if (nfc && !word.empty()) {
            std::u16string composed(word.size() + 8, u'\0');
            status = U_ZERO_ERROR;
            int32_t length = unorm2_normalize(nfc, reinterpret_cast<const UChar *>(word.data()),
                                              static_cast<int32_t>(word.size()),
                                              reinterpret_cast<UChar *>(composed.data()),
                                              static_cast<int32_t>(composed.size()), &status);
            word = U_SUCCESS(status) ? composed.substr(0, static_cast<size_t>(length)) : u"";
        }
        if (!word.empty())
            words.push_back(word);
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    if (words.size() > limit) {
        std::vector<std::u16string> sample;
        for (size_t i = 0; i < limit; ++i)
            sample.push_back(words[i * words.size() / limit]);
        words.swap(sample);
    }
    return words;
}

// Words of 2 to 9 letters of the language's exemplar set (its strings,
// such as Czech ch, included), every fifth one capitalised, from a fixed
// seed.
inline std::vector<std::u16string> MadeUpWords(const std::string &language, size_t count)
{
    UErrorCode status = U_ZERO_ERROR;
    std::string locale = language == "no" ? "nb" : language;
    ULocaleData *data = ulocdata_open(locale.c_str(), &status);
    USet *set = ulocdata_getExemplarSet(data, nullptr, 0, ULOCDATA_ES_STANDARD, &status);
    std::vector<std::u16string> letters;
    for (int32_t i = 0, n = uset_getItemCount(set); U_SUCCESS(status) && i < n; ++i) {
        UChar32 start, end;
        UChar text[16];
        int32_t length = uset_getItem(set, i, &start, &end, text, 16, &status);
        if (length > 0)
            letters.emplace_back(reinterpret_cast<char16_t *>(text), static_cast<size_t>(length));
        else
            for (UChar32 c = start; c <= end; ++c)
                if (c <= 0xFFFF)
                    letters.emplace_back(1, static_cast<char16_t>(c));
    }
    uset_close(set);
    ulocdata_close(data);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    std::vector<std::u16string> words;
    while (!letters.empty() && words.size() < count) {
        std::u16string word;
        for (uint32_t n = 2 + next(8); n > 0; --n)
            word += letters[next(static_cast<uint32_t>(letters.size()))];
        if (next(5) == 0) {
            UChar upper[32];
            status = U_ZERO_ERROR;
            int32_t length = u_strToUpper(upper, 32, reinterpret_cast<const UChar *>(word.data()), 1,
                                          locale.c_str(), &status);
            if (U_SUCCESS(status))
                word.replace(0, 1, reinterpret_cast<char16_t *>(upper), static_cast<size_t>(length));
        }
        words.push_back(word);
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

struct Language {
    const char *code;
    const char *wordList;   // a path, or null for made-up words
    const char *charset;    // of a word list that is not UTF-8
    uint16_t codePage;      // a single-byte code page of the language, 0 for none
    double floor[4];        // per cent agreement per variant
    int inPage = 50;        // per cent of the pairs at least that the code page holds
    Form form = Form::kLines;
    size_t least = 1000;    // words the list must give at least
};

inline void PrintTo(const Language &language, std::ostream *out)
{
    *out << language.code;
}

// Khmer has no word list in Debian: its words are taken from the Khmer
// message catalogues of dpkg, apt, login and iso-codes.
inline constexpr const char *kKhmerCatalogues =
    "/usr/share/locale/km/LC_MESSAGES/dpkg.mo:/usr/share/locale/km/LC_MESSAGES/apt.mo:"
    "/usr/share/locale/km/LC_MESSAGES/libapt-pkg6.0.mo:/usr/share/locale/km/LC_MESSAGES/shadow.mo:"
    "/usr/share/locale/km/LC_MESSAGES/iso_3166-1.mo";
inline const std::vector<icudata::CharRange> kKhmerLetters = {{0x1780, 0x17FF}, {0x19E0, 0x19FF}};

// The floors sit just under the figures measured with ICU 72 and Debian 12's
// lists, so that a change that makes the tables follow ICU less closely
// fails.  Variant 0 stays at 99.5% or above but for Thai (98.2%): a
// prevowel and the consonant after it are one contraction, so a tone mark
// after them (เจ่) cannot join the consonant and weighs the lowest rank
// instead of nothing; that needs a unit of three characters.  Of the
// Persian words only a few are in 1256, which lacks U+06CC FARSI YEH.
//
// Chinese is measured on jieba's dictionary, Japanese on the headwords of
// ChaSen's IPA dictionary (nouns), Korean on its spelling dictionary
// composed from jamo into syllables, Tamil, Marathi, Punjabi and Kannada on
// aspell's lists.  Japanese (99.68%) loses the prefix rules of ー and the
// iteration marks; Tamil (99.98%), Marathi (99.72%) and Malayalam (99.64%)
// their contractions of three characters (க்ஷ, क्ष, ക്‍); Khmer (99.70%)
// has only the 1,354 words of its catalogues, Punjabi the 2,045 of its
// list.
//
// At variant 1 a mark without a primary weight (nukta, candrabindu, Thai
// tone marks, Gurmukhi addak, Khmer register shifters) weighs with the
// letter before it, as an accent on a precomposed letter does, and decides
// at the first difference as that accent does: ICU puts ਉੱਚ before ਉਚਾਈ,
// the letters first, and variant 1 after it.  Hindi gains pairs by it
// (95.8%), where the mark is the only difference; Punjabi (89.4%), Khmer
// (94.6%), Thai (89.8%) and Nepali (97.6%) lose some.
inline const Language kLanguages[] = {
    {"en", "/usr/share/dict/american-english", "ISO-8859-1", 1252, {99.9, 99.3, 88.5, 88.5}},
    {"de", "/usr/share/dict/ngerman", "ISO-8859-1", 1252, {99.9, 95.5, 79.4, 99.9}},
    {"fr", "/usr/share/dict/french", "ISO-8859-1", 1252, {99.9, 86.7, 86.7, 86.7}},
    {"es", "/usr/share/dict/spanish", "ISO-8859-1", 1252, {99.9, 92.8, 92.8, 99.9}},
    {"it", "/usr/share/dict/italian", "ISO-8859-1", 1252, {99.9, 98.0, 97.6, 97.6}},
    {"nl", "/usr/share/dict/dutch", "ISO-8859-1", 1252, {99.9, 99.1, 90.0, 90.0}},
    {"pt", "/usr/share/dict/portuguese", "ISO-8859-1", 1252, {99.9, 88.7, 88.1, 88.1}},
    {"sv", "/usr/share/dict/swedish", "ISO-8859-1", 1252, {99.9, 99.4, 96.4, 99.9}},
    {"da", "/usr/share/dict/danish", "ISO-8859-1", 1252, {99.9, 99.3, 95.7, 95.7}},
    {"no", "/usr/share/dict/bokmaal", "ISO-8859-1", 1252, {99.9, 99.3, 97.4, 97.4}},
    {"fi", nullptr, nullptr, 1252, {99.9, 92.4, 77.4, 99.9}},
    {"pl", "/usr/share/dict/polish", "ISO-8859-2", 1250, {99.9, 99.4, 92.9, 92.9}},
    {"cs", "/usr/share/hunspell/cs_CZ.dic", "ISO-8859-2", 1250, {99.9, 87.9, 74.7, 74.8}},
    {"hu", "/usr/share/hunspell/hu_HU.dic", "ISO-8859-2", 1250, {99.5, 87.4, 80.0, 80.0}},
    {"tr", "/usr/share/hunspell/tr_TR.dic", "ISO-8859-9", 1254, {99.9, 99.4, 97.3, 97.3}},
    {"ru", "/usr/share/hunspell/ru_RU.dic", "KOI8-R", 1251, {99.9, 96.8, 94.8, 94.8}},
    {"uk", "/usr/share/dict/ukrainian", "KOI8-U", 1251, {99.9, 99.5, 96.6, 96.7}},
    {"bg", "/usr/share/dict/bulgarian", "CP1251", 1251, {99.9, 99.5, 98.8, 98.8}},
    {"el", "/usr/share/hunspell/el_GR.dic", "ISO-8859-7", 1253, {99.9, 72.4, 71.1, 71.1}},
    {"ca", "/usr/share/dict/catalan", "ISO-8859-1", 1252, {99.9, 88.9, 87.5, 87.5}},
    {"ro", "/usr/share/hunspell/ro_RO.dic", "ISO-8859-16", 28606, {99.9, 99.6, 92.1, 92.0}},
    {"sk", "/usr/share/hunspell/sk_SK.dic", "ISO-8859-2", 1250, {99.9, 87.2, 83.0, 83.0}},
    {"sl", "/usr/share/hunspell/sl_SI.dic", "ISO-8859-2", 1250, {99.9, 99.6, 86.9, 86.9}},
    {"hr", "/usr/share/hunspell/hr_HR.dic", "ISO-8859-2", 1250, {99.9, 99.7, 96.6, 96.6}},
    {"bs", "/usr/share/hunspell/bs_BA.dic", "ISO-8859-2", 1250, {99.9, 99.7, 95.7, 95.7}},
    {"sr", "/usr/share/hunspell/sr_RS.dic", "ISO-8859-5", 1251, {99.9, 99.7, 87.4, 87.4}},
    {"sh", "/usr/share/hunspell/sr_Latn_RS.dic", "ISO-8859-2", 1250, {99.9, 99.7, 87.3, 87.4}},
    {"lt", "/usr/share/hunspell/lt_LT.dic", "ISO-8859-13", 1257, {99.9, 91.7, 80.3, 80.4}},
    {"lv", "/usr/share/hunspell/lv_LV.dic", "ISO-8859-13", 1257, {99.9, 89.9, 86.6, 86.6}},
    {"et", "/usr/share/hunspell/et_EE.dic", "ISO-8859-15", 1257, {99.9, 99.7, 99.6, 99.6}},
    {"is", "/usr/share/hunspell/is_IS.dic", "ISO-8859-1", 1252, {99.9, 99.7, 97.5, 97.6}},
    {"ga", "/usr/share/hunspell/ga_IE.dic", "ISO-8859-1", 1252, {99.9, 85.6, 83.7, 83.7}},
    {"cy", nullptr, nullptr, 28604, {99.9, 63.5, 58.7, 58.8}},
    {"eu", "/usr/share/hunspell/eu.dic", "ISO-8859-1", 1252, {99.9, 99.4, 91.7, 91.7}},
    {"gl", "/usr/share/hunspell/gl_ES.dic", "ISO-8859-1", 1252, {99.9, 92.3, 76.3, 76.5}},
    {"sq", "/usr/share/hunspell/sq_AL.dic", "ISO-8859-1", 1250, {99.9, 99.7, 98.5, 98.5}},
    {"af", "/usr/share/hunspell/af_ZA.dic", "ISO-8859-1", 1252, {99.9, 98.9, 95.8, 95.9}},
    {"mk", nullptr, nullptr, 1251, {99.9, 99.7, 82.4, 82.3}},
    {"be", "/usr/share/hunspell/be_BY.dic", "CP1251", 1251, {99.9, 99.7, 95.9, 95.9}},
    {"kk", "/usr/share/hunspell/kk_KZ.dic", "UTF-8", 0, {99.9, 99.7, 99.0, 99.0}},
    {"az", nullptr, nullptr, 0, {99.9, 99.7, 80.9, 81.0}},
    {"vi", "/usr/share/hunspell/vi_VN.dic", "CP1258", 0, {99.9, 75.7, 75.5, 99.6}},
    {"he", "/usr/share/hunspell/he_IL.dic", "ISO-8859-8", 1255, {99.9, 99.7, 98.9, 98.9}},
    {"ar", "/usr/share/hunspell/ar.dic", "CP1256", 1256, {99.6, 90.2, 90.2, 90.2}},
    {"fa", "/usr/share/hunspell/fa.dic", "CP1256", 1256, {99.9, 99.6, 99.6, 99.6}, 5},
    {"th", "/usr/share/hunspell/th_TH.dic", "TIS-620", 874, {97.9, 89.6, 90.2, 90.2}},
    {"zh", "/usr/lib/python3/dist-packages/jieba/dict.txt", nullptr, 0, {99.9, 99.9, 99.9, 99.9}, 0, Form::kFirstField},
    {"ja", "/usr/share/chasen/ipadic/Noun.dic", "EUC-JP", 0, {99.6, 96.5, 96.3, 96.3}, 0, Form::kHeadwords},
    {"ko", "/usr/share/hunspell/ko.dic", nullptr, 0, {99.9, 99.9, 99.9, 99.9}, 0, Form::kComposed},
    {"hi", "/usr/share/hunspell/hi_IN.dic", nullptr, 0, {99.9, 95.7, 95.2, 95.2}},
    {"bn", "/usr/share/hunspell/bn_BD.dic", nullptr, 0, {99.9, 99.8, 99.8, 99.5}},
    {"ta", "/usr/share/aspell/ta.cwl.gz", nullptr, 0, {99.9, 99.9, 99.9, 99.9}, 0, Form::kAspell},
    {"si", "/usr/share/hunspell/si_LK.dic", nullptr, 0, {99.9, 99.9, 99.9, 99.9}},
    {"mn", "/usr/share/hunspell/mn_MN.dic", nullptr, 1251, {99.9, 99.9, 98.8, 98.8}},
    {"mr", "/usr/share/aspell/mr.cwl.gz", nullptr, 0, {99.7, 98.9, 98.9, 98.9}, 0, Form::kAspell},
    {"ne", "/usr/share/hunspell/ne_NP.dic", nullptr, 0, {99.9, 97.5, 97.7, 97.7}},
    {"gu", "/usr/share/hunspell/gu_IN.dic", nullptr, 0, {99.9, 99.9, 99.9, 99.9}},
    {"pa", "/usr/share/aspell/pa.cwl.gz", nullptr, 0, {99.8, 89.3, 91.2, 91.2}, 0, Form::kAspell},
    {"te", "/usr/share/hunspell/te_IN.dic", nullptr, 0, {99.9, 99.9, 99.9, 99.9}},
    {"kn", "/usr/share/aspell/kn.cwl.gz", nullptr, 0, {99.9, 99.9, 99.9, 97.7}, 0, Form::kAspell},
    {"ml", "/usr/share/hunspell/ml_IN.dic", nullptr, 0, {99.6, 99.4, 99.4, 99.4}},
    {"hy", "/usr/share/hunspell/hy_AM.dic", nullptr, 0, {99.9, 99.9, 98.7, 98.7}},
    {"km", kKhmerCatalogues, nullptr, 0, {99.6, 94.5, 95.3, 95.3}, 0, Form::kCatalogues, 1000},
};


inline std::string ToUtf8(const std::u16string &text)
{
    std::string out(text.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, reinterpret_cast<const UChar *>(text.data()),
                static_cast<int32_t>(text.size()), &status);
    out.resize(static_cast<size_t>(std::max(length, 0)));
    return out;
}

// A language's words: its list's (at most limit), or words made from its
// letters.
inline std::vector<std::u16string> LanguageWords(const Language &language, size_t limit)
{
    if (!language.wordList)
        return MadeUpWords(language.code, limit);
    return ReadWords(language.wordList, language.charset, limit, language.form,
                     language.form == Form::kCatalogues ? kKhmerLetters : std::vector<icudata::CharRange>{});
}

} // namespace wordlists
