// Comparisons of shuffled word pairs beside ICU: a second measurement of
// tuIntlStrCmp and tuIntlStrCmpLevels, on other words and another order
// than collate_bench's sorted lists.  The words are the hunspell
// dictionaries' (Debian's hunspell-de-de, -fr-classical, -es, -sv; each entry's
// "/flags" and fields left out) that code page 1252 holds, shuffled with a
// fixed seed and packed one after the other in that order; word i is
// compared with word i + 1, so that most pairs differ early, as in a
// hash join's or a tree's look-ups, and the fixed cost of a call counts.
//   strcmp  tuIntlStrCmp, variant 2, against ucol_strcoll with the
//           collator the variant stands for (tertiary);
//   levels  tuIntlStrCmpLevels (the multi-level order) against the same
//           ucol_strcoll.
// tintl runs on UTF-16 and on the 1252 bytes, ICU on UTF-16.  After the
// runs a table gives tintl's comparisons a second over ICU's and how often
// its verdicts agree with ICU's (--csv FILE adds the ratios for
// scripts/plot-bench).  --count[=FILTER] runs each case once under
// callgrind's client requests, for bench/count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unicode/ucol.h>

#include "best_rates.h"
#include "callgrind.h"
#include "collation.h"
#include "options.h"
#include "ratios.h"
#include "texts.h"
#include "tintl.h"

#ifndef TINTL_BENCH_TABLES
#define TINTL_BENCH_TABLES "."
#endif

namespace {

constexpr uint16_t VARIANT = 2;
constexpr CodePageId CODE_PAGE = 1252;

struct Language {
    const char *code;
    const char *dictionary;
};

const Language kLanguages[] = {
    {"de", "/usr/share/hunspell/de_DE.dic"},
    {"fr", "/usr/share/hunspell/fr_FR.dic"},
    {"es", "/usr/share/hunspell/es_ES.dic"},
    {"sv", "/usr/share/hunspell/sv_SE.dic"},
};

// The shuffled words in both forms, packed: word i is [start[i],
// start[i + 1]) of units (UTF-16) and of bytes (1252).
struct Corpus {
    const Language *language = nullptr;
    std::vector<char16_t> units;
    std::vector<char> bytes;
    std::vector<uint32_t> start{0};
    IntlHandle *handle = nullptr;
    UCollator *collator = nullptr;

    size_t size() const { return start.size() - 1; }
    uint32_t Length(size_t i) const { return start[i + 1] - start[i]; }
};

std::vector<Corpus> &Corpora()
{
    static std::vector<Corpus> corpora;
    return corpora;
}

std::string g_directory = TINTL_BENCH_TABLES;

// A dictionary's entries: the first line is a count, a line starting with
// a tab is a comment; an entry ends at an unescaped "/" (its flags) or at
// white space (its fields).
std::vector<std::string> ReadDictionary(const char *path)
{
    std::vector<std::string> words;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!std::getline(in, line))
        return words;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '\t')
            continue;
        std::string word;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '\\' && i + 1 < line.size() && line[i + 1] == '/') {
                word += '/';
                ++i;
                continue;
            }
            if (c == '/' || c == ' ' || c == '\t' || c == '\r')
                break;
            word += c;
        }
        if (!word.empty())
            words.push_back(word);
    }
    return words;
}

bool LoadWords(Corpus *corpus)
{
    std::vector<std::string> lines = ReadDictionary(corpus->language->dictionary);
    std::shuffle(lines.begin(), lines.end(), std::mt19937(20270105));
    for (const std::string &line : lines) {
        std::u16string word;
        std::string bytes;
        if (!benchtext::FromUtf8(line, &word) || !benchtext::InCodePage(corpus->handle, CODE_PAGE, word, &bytes))
            continue;
        corpus->units.insert(corpus->units.end(), word.begin(), word.end());
        corpus->bytes.insert(corpus->bytes.end(), bytes.begin(), bytes.end());
        corpus->start.push_back(static_cast<uint32_t>(corpus->units.size()));
    }
    return corpus->size() > 1;
}

bool SetUp(std::string *error)
{
    for (const Language &language : kLanguages) {
        Corpus corpus;
        corpus.language = &language;
        if (tuIntlInit(g_directory.c_str(), 0, language.code, &corpus.handle) != INTL_OK) {
            *error = "tuIntlInit(" + g_directory + ") failed: build the default table file or give --tables DIR";
            return false;
        }
        if (!LoadWords(&corpus)) {
            std::fprintf(stderr, "no words in %s (install the dictionary); %s left out\n", language.dictionary,
                         language.code);
            tuIntlTerminate(corpus.handle);
            continue;
        }
        corpus.collator = icudata::OpenSortCollator(language.code, VARIANT, error);
        if (corpus.collator == nullptr) {
            tuIntlTerminate(corpus.handle);
            return false;
        }
        Corpora().push_back(std::move(corpus));
    }
    return true;
}

void TearDown()
{
    for (Corpus &corpus : Corpora()) {
        tuIntlTerminate(corpus.handle);
        ucol_close(corpus.collator);
    }
}

// ---- The comparisons of word i and word i + 1 ------------------------------

using Export = IntlStatus(TINTL_CALL *)(IntlHandle *, CodePageId, const void *, uint32_t, const void *, uint32_t,
                                        uint16_t, int16_t *);

template <Export Compare, uint16_t Flags>
int TintlUtf16(const Corpus &c, size_t i)
{
    int16_t result = 0;
    Compare(c.handle, CP_UNICODE, c.units.data() + c.start[i], 2 * c.Length(i), c.units.data() + c.start[i + 1],
            2 * c.Length(i + 1), Flags, &result);
    return result;
}

template <Export Compare, uint16_t Flags>
int TintlBytes(const Corpus &c, size_t i)
{
    int16_t result = 0;
    Compare(c.handle, CODE_PAGE, c.bytes.data() + c.start[i], c.Length(i), c.bytes.data() + c.start[i + 1],
            c.Length(i + 1), Flags, &result);
    return result;
}

int Icu(const Corpus &c, size_t i)
{
    return ucol_strcoll(c.collator, reinterpret_cast<const UChar *>(c.units.data() + c.start[i]),
                        static_cast<int32_t>(c.Length(i)),
                        reinterpret_cast<const UChar *>(c.units.data() + c.start[i + 1]),
                        static_cast<int32_t>(c.Length(i + 1)));
}

using Compare = int (*)(const Corpus &, size_t);

struct Case {
    const char *test;  // strcmp or levels
    const char *name;
    Compare compare;
};

const Case kCases[] = {
    {"strcmp", "tintl_utf16", TintlUtf16<tuIntlStrCmp, VARIANT>},
    {"strcmp", "tintl_bytes", TintlBytes<tuIntlStrCmp, VARIANT>},
    {"strcmp", "icu_utf16", Icu},
    {"levels", "tintl_utf16", TintlUtf16<tuIntlStrCmpLevels, 0>},
    {"levels", "tintl_bytes", TintlBytes<tuIntlStrCmpLevels, 0>},
    {"levels", "icu_utf16", Icu},
};

void Pairs(benchmark::State &state, const Corpus *corpus, Compare compare)
{
    const size_t n = corpus->size();
    int sink = 0;
    for (auto _ : state) {
        for (size_t i = 0; i + 1 < n; ++i)
            sink += compare(*corpus, i);
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (n - 1)));
}

// How often a verdict has ICU's sign.
double Agreement(const Corpus &c, Compare compare)
{
    size_t same = 0;
    const size_t n = c.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        const int ours = compare(c, i), icu = Icu(c, i);
        same += (ours > 0) == (icu > 0) && (ours < 0) == (icu < 0);
    }
    return 100.0 * static_cast<double>(same) / static_cast<double>(n - 1);
}

std::string Name(const Corpus &c, const Case &k)
{
    return std::string(k.test) + "/" + c.language->code + "/" + k.name;
}

// Each case once after a warm-up, between callgrind's client requests.
void Count(const std::string &filter)
{
    CALLGRIND_START_INSTRUMENTATION;
    for (const Corpus &c : Corpora()) {
        for (const Case &k : kCases) {
            const std::string name = Name(c, k);
            if (name.find(filter) == std::string::npos)
                continue;
            const size_t n = c.size();
            int sink = 0;
            for (size_t i = 0; i + 1 < n && i < 1000; ++i)
                sink += k.compare(c, i);
            CALLGRIND_ZERO_STATS;
            for (size_t i = 0; i + 1 < n; ++i)
                sink += k.compare(c, i);
            CALLGRIND_DUMP_STATS_AT(name.c_str());
            benchmark::DoNotOptimize(sink);
            std::printf("count %s %zu\n", name.c_str(), n - 1);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    bench::Options options = bench::TakeOptions(argc, argv, g_directory);
    g_directory = options.tables;
    const bool count = options.count;
    const std::string filter = options.filter;
    std::vector<char *> &rest = options.rest;
    int restCount = static_cast<int>(rest.size());
    bench::Ratios csv = bench::OpenRatios(&restCount, rest.data());
    benchmark::Initialize(&restCount, rest.data());
    std::string error;
    if (!SetUp(&error)) {
        std::fprintf(stderr, "shuffled_bench: %s\n", error.c_str());
        TearDown();
        return 1;
    }
    if (count) {
        Count(filter);
        TearDown();
        benchmark::Shutdown();
        return 0;
    }
    for (const Corpus &c : Corpora())
        for (const Case &k : kCases)
            benchmark::RegisterBenchmark(Name(c, k).c_str(), Pairs, &c, k.compare)->Unit(benchmark::kMillisecond);
    bench::BestRates collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\nShuffled pairs of the hunspell words: tintl's comparisons a second (on UTF-16, and on the\n"
                "1252 bytes) over ICU's tertiary ucol_strcoll, and how often tintl's verdict has ICU's sign\n");
    std::printf("%-4s %8s  %-7s %10s %10s   %s\n", "lang", "words", "test", "utf16/icu", "bytes/icu",
                "agrees with ICU (utf16, bytes)");
    for (const Corpus &c : Corpora()) {
        const std::string lang = c.language->code;
        for (const char *test : {"strcmp", "levels"}) {
            const std::string base = std::string(test) + "/" + lang + "/";
            auto ratio = [&](const char *over) {
                auto a = collector.rates.find(base + over), b = collector.rates.find(base + "icu_utf16");
                if (a == collector.rates.end() || b == collector.rates.end() || b->second <= 0)
                    return std::string("-");
                bench::AddRatio(csv, "collation", std::string("shuffled ") + test + " " + lang + " " + (over + 6),
                                "ICU", a->second / b->second);
                char text[32];
                std::snprintf(text, sizeof text, "%.2fx", a->second / b->second);
                return std::string(text);
            };
            Compare utf16 = nullptr, bytes = nullptr;
            for (const Case &k : kCases) {
                if (std::string(k.test) != test)
                    continue;
                if (std::string(k.name) == "tintl_utf16")
                    utf16 = k.compare;
                else if (std::string(k.name) == "tintl_bytes")
                    bytes = k.compare;
            }
            char agreement[64];
            std::snprintf(agreement, sizeof agreement, "%.2f%%, %.2f%%", Agreement(c, utf16), Agreement(c, bytes));
            std::printf("%-4s %8zu  %-7s %10s %10s   %s\n", lang.c_str(), c.size(), test, ratio("tintl_utf16").c_str(),
                        ratio("tintl_bytes").c_str(), agreement);
        }
    }
    bench::CloseRatios(csv);
    TearDown();
    benchmark::Shutdown();
    return 0;
}
