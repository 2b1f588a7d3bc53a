// Comparison speed of tuIntlStrCmp beside ICU's ucol_strcoll, glibc's
// wcscoll_l and memcmp (the floor), on pairs of adjacent words of Debian's
// word lists (packages wngerman, wfrench, wspanish, wswedish, hunspell-ru)
// and on sorting a whole list, on the default table file (the build tree's,
// or --tables DIR).
//
// tuIntlStrCmp runs on UTF-16 text and on the language's code page (1252,
// 1251 for Russian), ICU on UTF-16, glibc on wchar_t; every form holds the
// same words (those that the code page can hold).  The variant is 2,
// against the ICU collator it stands for (tertiary strength).  The pairs
// run warm (the list once, as it is) and cold ("pairs-cold": the list
// repeated into a pool bigger than the last-level cache).  glibc needs the
// locales de_DE.UTF-8, fr_FR.UTF-8, es_ES.UTF-8, sv_SE.UTF-8 and
// ru_RU.UTF-8 (localedef -i de_DE -f UTF-8 de_DE.UTF-8); without one its
// benchmarks are left out.
//
// After the runs a table gives, per language, tuIntlStrCmp's comparisons a
// second over ICU's, over glibc's and over memcmp's, and how often its
// verdict on an adjacent pair agrees with ICU's (--csv FILE adds the ratios
// to FILE for scripts/plot-bench).
// With --count[=FILTER] each warm case runs once under callgrind's client
// requests, for bench/count to print instructions a comparison (a cold run
// executes the same instructions; memcmp is left out: valgrind puts its own
// in its place).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <locale.h>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include "callgrind.h"
#include "collation.h"
#include "best_rates.h"
#include "options.h"
#include "ratios.h"
#include "tintl.h"

#ifndef TINTL_BENCH_TABLES
#define TINTL_BENCH_TABLES "."
#endif

namespace {

// Sort variant 2: case- and accent-aware, the collator's default strength.
constexpr uint16_t VARIANT = 2;

struct Language {
    const char *code;
    const char *wordList;  // one word a line; a hunspell dictionary's "/flags" are left out
    const char *locale;
    CodePageId cp;
};

const Language kLanguages[] = {
    {"de", "/usr/share/dict/ngerman", "de_DE.UTF-8", 1252},
    {"fr", "/usr/share/dict/french", "fr_FR.UTF-8", 1252},
    {"es", "/usr/share/dict/spanish", "es_ES.UTF-8", 1252},
    {"sv", "/usr/share/dict/swedish", "sv_SE.UTF-8", 1252},
    {"ru", "/usr/share/hunspell/ru_RU.dic", "ru_RU.UTF-8", 1251},
};

// Bytes of UTF-16 text in the cold pools: twice the last-level cache of
// most machines.
constexpr size_t COLD_POOL_BYTES = 64 << 20;

// Words packed one after the other, as an application holds a list; word i
// is [start[i], start[i + 1]) less its terminator.
template <typename Unit>
struct Packed {
    std::vector<Unit> units;
    std::vector<uint32_t> start{0};
    void Add(const std::basic_string<Unit> &word)
    {
        units.insert(units.end(), word.begin(), word.end());
        units.push_back(0);  // for wcscoll_l
        start.push_back(static_cast<uint32_t>(units.size()));
    }
    const Unit *Word(size_t i) const { return units.data() + start[i]; }
    uint32_t Length(size_t i) const { return start[i + 1] - start[i] - 1; }
    size_t size() const { return start.size() - 1; }
};

// One word list in every form.
struct Corpus {
    const Language *language = nullptr;
    Packed<char16_t> utf16;
    Packed<char> bytes;      // in the language's code page
    Packed<wchar_t> wide;    // empty in a cold corpus
    bool cold = false;
    IntlHandle *handle = nullptr;
    UCollator *collator = nullptr;
    locale_t locale = nullptr;
};

// The code points of a line: UTF-8 when it is valid, else Latin-1 (the
// Swedish list is ISO-8859-1).
std::vector<char32_t> Decode(const std::string &line)
{
    std::vector<char32_t> out;
    size_t i = 0;
    while (i < line.size()) {
        auto c = static_cast<unsigned char>(line[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra >= line.size())
            break;
        char32_t u = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto t = static_cast<unsigned char>(line[i + k]);
            ok = ok && (t >> 6) == 2;
            u = (u << 6) | (t & 0x3F);
        }
        if (!ok)
            break;
        out.push_back(u);
        i += 1 + extra;
    }
    if (i == line.size())
        return out;
    out.clear();
    for (char c : line)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

bool LoadWords(const Language &language, const std::array<uint16_t, 256> &toUnicode, Corpus *corpus)
{
    std::ifstream in(language.wordList, std::ios::binary);
    if (!in)
        return false;
    std::map<char32_t, uint8_t> fromUnicode;
    for (int b = 255; b >= 1; --b)
        fromUnicode[toUnicode[b]] = static_cast<uint8_t>(b);
    std::string line;
    bool dictionary = std::string(language.wordList).find("hunspell") != std::string::npos;
    if (dictionary)
        std::getline(in, line);  // the word count
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (dictionary && line.find('/') != std::string::npos)
            line.erase(line.find('/'));
        if (line.empty())
            continue;
        std::vector<char32_t> word = Decode(line);
        std::u16string utf16;
        std::string bytes;
        std::wstring wide;
        bool fits = true;
        for (char32_t u : word) {
            auto it = fromUnicode.find(u);
            if (u > 0xFFFF || it == fromUnicode.end()) {
                fits = false;
                break;
            }
            utf16.push_back(static_cast<char16_t>(u));
            bytes.push_back(static_cast<char>(it->second));
            wide.push_back(static_cast<wchar_t>(u));
        }
        if (!fits)
            continue;
        corpus->utf16.Add(utf16);
        corpus->bytes.Add(bytes);
        corpus->wide.Add(wide);
    }
    return corpus->utf16.size() != 0;
}

std::vector<Corpus> &Corpora()
{
    static std::vector<Corpus> corpora;
    return corpora;
}

std::string g_directory;
bool g_count = false;  // --count: no cold pools (they run the same instructions)

// Opens the table file and the corpora; false with a message on failure.
bool SetUp(std::string *error)
{
    for (const Language &language : kLanguages) {
        Corpus corpus;
        corpus.language = &language;
        IntlStatus status = tuIntlInit(g_directory.c_str(), 0, language.code, &corpus.handle);
        if (status != INTL_OK) {
            *error = "tuIntlInit(" + g_directory + ") failed: build the default table file or give --tables DIR";
            return false;
        }
        // The code page as the library maps it.
        uint8_t bytes[256];
        std::array<uint16_t, 256> toUnicode{};
        for (int b = 0; b < 256; ++b)
            bytes[b] = static_cast<uint8_t>(b);
        if (tuIntlTranslateStr(corpus.handle, language.cp, bytes, 256, CP_UNICODE, toUnicode.data(), 0, 0) !=
            INTL_OK) {
            *error = "no table for code page " + std::to_string(language.cp);
            return false;
        }
        if (!LoadWords(language, toUnicode, &corpus)) {
            std::fprintf(stderr, "no words in %s (install the word list); %s left out\n", language.wordList,
                         language.code);
            tuIntlTerminate(corpus.handle);
            continue;
        }
        corpus.collator = icudata::OpenSortCollator(language.code, VARIANT, error);
        if (corpus.collator == nullptr)
            return false;
        corpus.locale = newlocale(LC_COLLATE_MASK, language.locale, nullptr);
        if (corpus.locale == nullptr)
            std::fprintf(stderr, "locale %s missing: wcscoll left out for %s\n", language.locale, language.code);
        // The same words again and again, past the last-level cache, with a
        // handle and a collator of their own.
        Corpora().push_back(std::move(corpus));
        if (g_count)
            continue;
        Corpus cold;
        cold.language = &language;
        cold.cold = true;
        const Corpus &warm = Corpora().back();
        while (2 * cold.utf16.units.size() < COLD_POOL_BYTES) {
            for (size_t i = 0; i < warm.utf16.size(); ++i) {
                cold.utf16.Add(std::u16string(warm.utf16.Word(i), warm.utf16.Length(i)));
                cold.bytes.Add(std::string(warm.bytes.Word(i), warm.bytes.Length(i)));
            }
        }
        tuIntlInit(g_directory.c_str(), 0, language.code, &cold.handle);
        cold.collator = icudata::OpenSortCollator(language.code, VARIANT, error);
        Corpora().push_back(std::move(cold));
    }
    return true;
}

void TearDown()
{
    for (Corpus &corpus : Corpora()) {
        tuIntlTerminate(corpus.handle);
        ucol_close(corpus.collator);
        if (corpus.locale != nullptr)
            freelocale(corpus.locale);
    }
}

// ---- The comparisons, each as a three-way verdict. ---------------------

int TintlUtf16(const Corpus &c, size_t a, size_t b)
{
    int16_t result = 0;
    tuIntlStrCmp(c.handle, CP_UNICODE, c.utf16.Word(a), 2 * c.utf16.Length(a), c.utf16.Word(b),
                 2 * c.utf16.Length(b), VARIANT, &result);
    return result;
}

int TintlBytes(const Corpus &c, size_t a, size_t b)
{
    int16_t result = 0;
    tuIntlStrCmp(c.handle, c.language->cp, c.bytes.Word(a), c.bytes.Length(a), c.bytes.Word(b), c.bytes.Length(b),
                 VARIANT, &result);
    return result;
}

int Icu(const Corpus &c, size_t a, size_t b)
{
    return ucol_strcoll(c.collator, reinterpret_cast<const UChar *>(c.utf16.Word(a)),
                        static_cast<int32_t>(c.utf16.Length(a)), reinterpret_cast<const UChar *>(c.utf16.Word(b)),
                        static_cast<int32_t>(c.utf16.Length(b)));
}

int Glibc(const Corpus &c, size_t a, size_t b)
{
    return wcscoll_l(c.wide.Word(a), c.wide.Word(b), c.locale);
}

// The floor: the UTF-16 words compared unit by unit.
int Memcmp(const Corpus &c, size_t a, size_t b)
{
    uint32_t m = c.utf16.Length(a), n = c.utf16.Length(b);
    int order = std::memcmp(c.utf16.Word(a), c.utf16.Word(b), 2 * std::min(m, n));
    return order != 0 ? order : m < n ? -1 : m > n;
}

using Compare = int (*)(const Corpus &, size_t, size_t);

struct Implementation {
    const char *name;
    Compare compare;
};

const Implementation kImplementations[] = {
    {"tintl_utf16", TintlUtf16},
    {"tintl_bytes", TintlBytes},
    {"icu_utf16", Icu},
    {"glibc_wchar", Glibc},
    {"memcmp_utf16", Memcmp},
};

void AdjacentPairs(benchmark::State &state, const Corpus *corpus, Compare compare)
{
    const size_t n = corpus->utf16.size();
    int sink = 0;
    for (auto _ : state) {
        for (size_t i = 0; i + 1 < n; ++i)
            sink += compare(*corpus, i, i + 1);
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (n - 1)));
}

// The cost of a call that compares nothing: the set-up alone.
void EmptyTexts(benchmark::State &state, const Corpus *corpus, CodePageId cp)
{
    int16_t result = 0;
    const char16_t empty[1] = {0};
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            tuIntlStrCmp(corpus->handle, cp, empty, 0, empty, 0, VARIANT, &result);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 1000));
}

void SortList(benchmark::State &state, const Corpus *corpus, Compare compare)
{
    std::vector<uint32_t> shuffled(corpus->utf16.size());
    for (uint32_t i = 0; i < shuffled.size(); ++i)
        shuffled[i] = i;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(42));
    std::vector<uint32_t> order;
    for (auto _ : state) {
        state.PauseTiming();
        order = shuffled;
        state.ResumeTiming();
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return compare(*corpus, a, b) < 0; });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

std::string Ratio(const std::map<std::string, double> &rates, const std::string &over, const std::string &under)
{
    auto a = rates.find(over), b = rates.find(under);
    if (a == rates.end() || b == rates.end() || b->second <= 0)
        return "    -";
    char text[32];
    std::snprintf(text, sizeof text, "%6.2fx", a->second / b->second);
    return text;
}

// How often tuIntlStrCmp's verdict on an adjacent pair has ICU's sign.
double Agreement(const Corpus &c, Compare compare)
{
    size_t same = 0, n = c.utf16.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        int ours = compare(c, i, i + 1), icu = Icu(c, i, i + 1);
        same += (ours > 0) == (icu > 0) && (ours < 0) == (icu < 0);
    }
    return n > 1 ? 100.0 * static_cast<double>(same) / static_cast<double>(n - 1) : 0;
}

// Each warm case once per implementation after a warm-up, between
// callgrind's client requests: bench/count reads the dumps.
void Count(const std::string &filter)
{
    CALLGRIND_START_INSTRUMENTATION;
    for (const Corpus &c : Corpora()) {
        if (c.cold)
            continue;
        const std::string code = c.language->code;
        for (const Implementation &impl : kImplementations) {
            if (impl.compare == Memcmp || (impl.compare == Glibc && c.locale == nullptr))
                continue;
            const std::string name = "pairs/" + code + "/" + impl.name;
            if (name.find(filter) == std::string::npos)
                continue;
            const size_t n = c.utf16.size();
            int sink = 0;
            for (size_t i = 0; i + 1 < n && i < 1000; ++i)
                sink += impl.compare(c, i, i + 1);
            CALLGRIND_ZERO_STATS;
            for (size_t i = 0; i + 1 < n; ++i)
                sink += impl.compare(c, i, i + 1);
            CALLGRIND_DUMP_STATS_AT(name.c_str());
            benchmark::DoNotOptimize(sink);
            std::printf("count %s %zu\n", name.c_str(), n - 1);
        }
        for (CodePageId cp : {CodePageId{CP_UNICODE}, c.language->cp}) {
            const std::string name = "setup/" + code + (cp == CP_UNICODE ? "/tintl_utf16" : "/tintl_bytes");
            if (name.find(filter) == std::string::npos)
                continue;
            int16_t result = 0;
            const char16_t empty[1] = {0};
            tuIntlStrCmp(c.handle, cp, empty, 0, empty, 0, VARIANT, &result);
            CALLGRIND_ZERO_STATS;
            for (int i = 0; i < 1000; ++i)
                tuIntlStrCmp(c.handle, cp, empty, 0, empty, 0, VARIANT, &result);
            CALLGRIND_DUMP_STATS_AT(name.c_str());
            std::printf("count %s %d\n", name.c_str(), 1000);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    bench::Options options = bench::TakeOptions(argc, argv, TINTL_BENCH_TABLES);
    g_directory = options.tables;
    const bool count = g_count = options.count;
    const std::string filter = options.filter;
    std::vector<char *> &rest = options.rest;
    int restCount = static_cast<int>(rest.size());
    bench::Ratios csv = bench::OpenRatios(&restCount, rest.data());
    benchmark::Initialize(&restCount, rest.data());
    std::string error;
    if (!SetUp(&error)) {
        std::fprintf(stderr, "collate_bench: %s\n", error.c_str());
        TearDown();
        return 1;
    }
    if (count) {
        Count(filter);
        TearDown();
        benchmark::Shutdown();
        return 0;
    }
    for (const Corpus &corpus : Corpora()) {
        const std::string code = corpus.language->code;
        if (corpus.cold) {
            for (const Implementation &impl : kImplementations)
                if (impl.compare != Glibc)
                    benchmark::RegisterBenchmark(("pairs-cold/" + code + "/" + impl.name).c_str(), AdjacentPairs,
                                                 &corpus, impl.compare)
                        ->Unit(benchmark::kMillisecond);
            continue;
        }
        benchmark::RegisterBenchmark(("setup/" + code + "/tintl_utf16").c_str(), EmptyTexts, &corpus, CP_UNICODE);
        benchmark::RegisterBenchmark(("setup/" + code + "/tintl_bytes").c_str(), EmptyTexts, &corpus,
                                     corpus.language->cp);
        for (const Implementation &impl : kImplementations) {
            if (impl.compare == Glibc && corpus.locale == nullptr)
                continue;
            std::string suffix = code + "/" + impl.name;
            benchmark::RegisterBenchmark(("pairs/" + suffix).c_str(), AdjacentPairs, &corpus, impl.compare)
                ->Unit(benchmark::kMillisecond);
            if (impl.compare != Memcmp)
                benchmark::RegisterBenchmark(("sort/" + suffix).c_str(), SortList, &corpus, impl.compare)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(2);
        }
    }
    bench::BestRates collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\nRatios of comparisons a second: tintl (on UTF-16, and on the code page's bytes) over ICU's\n"
                "ucol_strcoll, glibc's wcscoll_l and memcmp\n");
    std::printf("%-4s %8s  %-10s %9s %9s %9s %9s %9s %9s   %s\n", "lang", "words", "test", "utf16/icu", "bytes/icu",
                "utf16/gl", "bytes/gl", "utf16/mem", "bytes/mem", "agrees with ICU (utf16, bytes)");
    for (const Corpus &c : Corpora()) {
        const std::string lang = c.language->code;
        for (const char *test : {"pairs", "pairs-cold", "sort"}) {
            if (c.cold != (std::string(test) == "pairs-cold"))
                continue;
            const std::string base = std::string(test) + "/" + lang + "/";
            std::string agreement;
            if (std::string(test) == "pairs") {
                char text[64];
                std::snprintf(text, sizeof text, "%.2f%%, %.2f%%", Agreement(c, TintlUtf16),
                              Agreement(c, TintlBytes));
                agreement = text;
            }
            auto ratio = [&](const char *over, const char *under) {
                auto a = collector.rates.find(base + over), b = collector.rates.find(base + under);
                if (a != collector.rates.end() && b != collector.rates.end() && b->second > 0)
                    bench::AddRatio(csv, "collation", std::string(test) + " " + lang + " " + (over + 6),
                                    under == std::string("icu_utf16") ? "ICU" : under == std::string("glibc_wchar") ? "glibc" : "memcmp",
                                    a->second / b->second);
                return Ratio(collector.rates, base + over, base + under);
            };
            std::printf("%-4s %8zu  %-10s %9s %9s %9s %9s %9s %9s   %s\n", lang.c_str(), c.utf16.size(), test,
                        ratio("tintl_utf16", "icu_utf16").c_str(), ratio("tintl_bytes", "icu_utf16").c_str(),
                        ratio("tintl_utf16", "glibc_wchar").c_str(), ratio("tintl_bytes", "glibc_wchar").c_str(),
                        ratio("tintl_utf16", "memcmp_utf16").c_str(), ratio("tintl_bytes", "memcmp_utf16").c_str(),
                        agreement.c_str());
        }
    }
    bench::CloseRatios(csv);
    TearDown();
    benchmark::Shutdown();
    return 0;
}
