// Sort keys and the multi-level comparison beside ICU, on Debian's word
// lists (wngerman, wfrench, wswedish, hunspell-ru) and the default table
// file (the build tree's, or --tables DIR):
//   keys      tuIntlSortKey with INTL_SORT_LEVELS on every word, one call a
//             word into one buffer, against ucol_getSortKey with the
//             tertiary collator of the language;
//   keys-cold the same over a pool of the words repeated past the
//             last-level cache;
//   pairs     tuIntlStrCmpLevels on adjacent words against ucol_strcoll;
//   sort      a shuffled list sorted by keys built once per word (keys and
//             sort together), tintl's against ICU's.
// tintl runs on UTF-16 and on the language's code page (1252, 1251).  After
// the runs a table gives tintl's rate over ICU's for each, and the average
// key length of both (--csv FILE adds the ratios for scripts/plot-bench).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unicode/ucol.h>

#include "collation.h"
#include "best_rates.h"
#include "ratios.h"
#include "texts.h"
#include "tintl.h"

#ifndef TINTL_BENCH_TABLES
// Used when the build passes no directory; --tables replaces it at run time.
#define TINTL_BENCH_TABLES "."
#endif

namespace {

struct Language {
    const char *code;
    // LoadWords treats a path containing "hunspell" as a dictionary file, so the path also selects
    // how the list is parsed.
    const char *wordList;
    // This has to be a single-byte page: benchtext::InCodePage gives a word exactly one byte for
    // each UTF-16 unit.
    CodePageId cp;
};

// Each Corpus keeps a pointer into this array. The code goes to tuIntlInit and to the ICU
// collator, and it also forms part of the benchmark names.
const Language kLanguages[] = {
    {"de", "/usr/share/dict/ngerman", 1252},
    {"fr", "/usr/share/dict/french", 1252},
    {"sv", "/usr/share/dict/swedish", 1252},
    {"ru", "/usr/share/hunspell/ru_RU.dic", 1251},
};

constexpr size_t COLD_POOL_BYTES = 64 << 20;

// One language's words with the engines that process them. utf16[i] and bytes[i] are the same
// word, so the two vectors must grow together. The struct has no destructor: handle and collator
// are plain pointers that TearDown releases, so two entries of Corpora() must not share them.
struct Corpus {
    const Language *language = nullptr;
    std::vector<std::u16string> utf16;
    std::vector<std::string> bytes;  // in the code page
    bool cold = false;
    IntlHandle *handle = nullptr;
    UCollator *collator = nullptr;
};

// The registered benchmarks hold pointers to elements of this vector, so nothing may be added once
// main has begun registering.
std::vector<Corpus> &Corpora()
{
    static std::vector<Corpus> corpora;
    return corpora;
}

std::string g_directory = TINTL_BENCH_TABLES;

// The words of a list (UTF-8, else Latin-1; a dictionary's "/flags" left
// out) that the code page holds, in both forms.
bool LoadWords(Corpus *corpus)
{
    std::ifstream in(corpus->language->wordList, std::ios::binary);
    if (!in)
        return false;
    const bool dictionary = std::string(corpus->language->wordList).find("hunspell") != std::string::npos;
    std::string line;
    // The first line of a hunspell .dic file is the entry count, not a word.
    if (dictionary)
        std::getline(in, line);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Everything from the first slash goes, so "Haus/AB" becomes "Haus"; a line that held only
        // flags ends up empty and is skipped below.
        if (dictionary && line.find('/') != std::string::npos)
            line.erase(line.find('/'));
        if (line.empty())
            continue;
        std::u16string word;
        if (!benchtext::FromUtf8(line, &word))
            word.assign(line.begin(), line.end());
        std::string bytes;
        // Words that do not survive the round trip through the code page are dropped from both
        // forms, so the UTF-16 and byte runs work on the same words.
        if (!benchtext::InCodePage(corpus->handle, corpus->language->cp, word, &bytes))
            continue;
        corpus->utf16.push_back(word);
        corpus->bytes.push_back(bytes);
    }
    // SetUp relies on this result: its loop that fills the cold pool would not end with an empty
    // list.
    return !corpus->utf16.empty();
}

// Builds two corpora a language, the plain list and then the cold pool. A list that yields no
// words only leaves its language out, whereas a failed tuIntlInit for the plain list or a missing
// ICU collator for it ends the whole set-up.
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
            std::fprintf(stderr, "no words in %s (install the word list); %s left out\n", language.wordList,
                         language.code);
            // This corpus never reaches Corpora(), which is all that TearDown walks, so its handle
            // is released here.
            tuIntlTerminate(corpus.handle);
            continue;
        }
        corpus.collator = icudata::OpenSortCollator(language.code, 2, error);  // tertiary
        if (corpus.collator == nullptr)
            return false;
        Corpus cold;
        cold.language = &language;
        cold.cold = true;
        size_t bytes = 0;
        // Whole copies of the list are appended until the estimate reaches the limit. With 300,000
        // words averaging 10 units, a word counts 2 * 10 + 32 = 52 bytes and a pass 15.6 million,
        // so five passes are needed to reach 67,108,864.
        while (bytes < COLD_POOL_BYTES) {
            for (size_t i = 0; i < corpus.utf16.size(); ++i) {
                cold.utf16.push_back(corpus.utf16[i]);
                cold.bytes.push_back(corpus.bytes[i]);
                bytes += 2 * corpus.utf16[i].size() + 32;
            }
        }
        // The cold corpus gets a handle and a collator of its own, because TearDown releases both
        // for every entry.
        tuIntlInit(g_directory.c_str(), 0, language.code, &cold.handle);
        cold.collator = icudata::OpenSortCollator(language.code, 2, error);
        // Moving a Corpus copies its raw pointers, and the local left behind releases nothing when
        // it goes out of scope.
        Corpora().push_back(std::move(corpus));
        Corpora().push_back(std::move(cold));
    }
    return true;
}

// Must run after the last use of any corpus, and only once, since the entries stay in the vector
// with their old pointers. It also serves the failure path in main, where it releases the
// languages completed so far.
void TearDown()
{
    for (Corpus &corpus : Corpora()) {
        tuIntlTerminate(corpus.handle);
        ucol_close(corpus.collator);
    }
}

// ---- Keys, one word at a time into one buffer ------------------------------

uint32_t TintlKey(const Corpus &c, size_t i, bool bytes, uint8_t *key, uint32_t capacity)
{
    uint32_t length = 0;
    // tintl takes text lengths in bytes for both forms: a five-letter word is passed as 5 in the
    // code page and as 10 in UTF-16.
    if (bytes)
        tuIntlSortKey(c.handle, c.language->cp, c.bytes[i].data(), static_cast<uint32_t>(c.bytes[i].size()),
                      INTL_SORT_LEVELS, key, capacity, &length);
    else
        tuIntlSortKey(c.handle, CP_UNICODE, c.utf16[i].data(), static_cast<uint32_t>(2 * c.utf16[i].size()),
                      INTL_SORT_LEVELS, key, capacity, &length);
    return length;
}

// ICU counts the source in UTF-16 units, not bytes. The length it returns includes the key's
// terminating zero byte, which therefore enters the printed averages.
uint32_t IcuKey(const Corpus &c, size_t i, uint8_t *key, uint32_t capacity)
{
    return static_cast<uint32_t>(ucol_getSortKey(c.collator, reinterpret_cast<const UChar *>(c.utf16[i].data()),
                                                 static_cast<int32_t>(c.utf16[i].size()), key,
                                                 static_cast<int32_t>(capacity)));
}

// The values index kWhoNames and the sums array in main, so the order here and there must agree.
enum class Who { TintlUtf16, TintlBytes, Icu };
const char *const kWhoNames[] = {"tintl_utf16", "tintl_bytes", "icu_utf16"};

// The timed runs, the sort and the key-length table all build their keys here, so the printed
// lengths belong to the keys that were timed.
uint32_t KeyOf(Who who, const Corpus &c, size_t i, uint8_t *key, uint32_t capacity)
{
    return who == Who::Icu ? IcuKey(c, i, key, capacity) : TintlKey(c, i, who == Who::TintlBytes, key, capacity);
}

// One iteration is a pass over the whole corpus, while the items are words, so lists of different
// sizes still give comparable rates. Adding the length and the first key byte to sink keeps the
// results in use.
void Keys(benchmark::State &state, const Corpus *c, Who who)
{
    uint8_t key[1024];
    uint64_t sink = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < c->utf16.size(); ++i)
            sink += KeyOf(who, *c, i, key, sizeof key) + key[0];
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c->utf16.size()));
}

void Pairs(benchmark::State &state, const Corpus *c, Who who)
{
    int sink = 0;
    for (auto _ : state) {
        // Compares each word with its successor in list order: n words give n - 1 pairs, which is
        // also the count reported as items.
        for (size_t i = 0; i + 1 < c->utf16.size(); ++i) {
            if (who == Who::Icu) {
                sink += ucol_strcoll(c->collator, reinterpret_cast<const UChar *>(c->utf16[i].data()),
                                     static_cast<int32_t>(c->utf16[i].size()),
                                     reinterpret_cast<const UChar *>(c->utf16[i + 1].data()),
                                     static_cast<int32_t>(c->utf16[i + 1].size()));
            } else {
                int16_t verdict = 0;
                if (who == Who::TintlBytes)
                    tuIntlStrCmpLevels(c->handle, c->language->cp, c->bytes[i].data(),
                                       static_cast<uint32_t>(c->bytes[i].size()), c->bytes[i + 1].data(),
                                       static_cast<uint32_t>(c->bytes[i + 1].size()), 0, &verdict);
                else
                    tuIntlStrCmpLevels(c->handle, CP_UNICODE, c->utf16[i].data(),
                                       static_cast<uint32_t>(2 * c->utf16[i].size()), c->utf16[i + 1].data(),
                                       static_cast<uint32_t>(2 * c->utf16[i + 1].size()), 0, &verdict);
                sink += verdict;
            }
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (c->utf16.size() - 1)));
}

// A shuffled list sorted as an application sorts by keys: every word's key
// built once into one arena, then the indices sorted by memcmp of keys.
void SortByKeys(benchmark::State &state, const Corpus *c, Who who)
{
    std::vector<uint32_t> shuffled(c->utf16.size());
    for (uint32_t i = 0; i < shuffled.size(); ++i)
        shuffled[i] = i;
    // The fixed seed gives every implementation the same starting order, so their sorts face the
    // same input.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(42));
    std::vector<uint8_t> arena;
    // start has one entry more than there are words, so the length of key i is start[i + 1] -
    // start[i] even for the last. Keys of 5, 7 and 3 bytes give 0, 5, 12, 15. The offsets are
    // 32-bit, which limits the arena to 4 GiB.
    std::vector<uint32_t> start(c->utf16.size() + 1), order;
    for (auto _ : state) {
        // Shrinking back to this size keeps the vector's capacity, so iterations after the first
        // reuse the memory already obtained.
        arena.resize(64 * c->utf16.size());
        size_t at = 0;
        for (size_t i = 0; i < c->utf16.size(); ++i) {
            if (arena.size() - at < 1024)
                arena.resize(2 * arena.size());
            start[i] = static_cast<uint32_t>(at);
            at += KeyOf(who, *c, i, arena.data() + at, 1024);
        }
        start[c->utf16.size()] = static_cast<uint32_t>(at);
        // Without this copy the second iteration would sort an already sorted list. The copy is
        // part of the measured time.
        order = shuffled;
        // Taken only after all keys are built, because a resize in the loop above may move the
        // arena.
        const uint8_t *base = arena.data();
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const uint32_t la = start[a + 1] - start[a], lb = start[b + 1] - start[b];
            const int x = std::memcmp(base + start[a], base + start[b], std::min(la, lb));
            // When one key is a prefix of the other, the shorter sorts first: 2A 30 comes before
            // 2A 30 01. Equal keys give false both ways, as std::sort requires, and their relative
            // order is unspecified.
            return x != 0 ? x < 0 : la < lb;
        });
        benchmark::DoNotOptimize(order.data());
    }
    // An item here is one complete sort of the list, not a word, so this rate compares only with
    // sorts of the same list.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        // A trailing --tables without a value is not consumed and passes on with the other
        // arguments.
        if (std::strcmp(argv[i], "--tables") == 0 && i + 1 < argc)
            g_directory = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    bench::Ratios csv = bench::OpenRatios(&restCount, rest.data());
    benchmark::Initialize(&restCount, rest.data());
    std::string error;
    if (!SetUp(&error)) {
        std::fprintf(stderr, "sortkey_bench: %s\n", error.c_str());
        TearDown();
        return 1;
    }
    for (const Corpus &c : Corpora()) {
        const std::string code = c.language->code;
        for (Who who : {Who::TintlUtf16, Who::TintlBytes, Who::Icu}) {
            const std::string suffix = code + "/" + kWhoNames[static_cast<int>(who)];
            // The repeated pool serves only the keys-cold runs; the plain list gets the other
            // three tests.
            if (c.cold) {
                benchmark::RegisterBenchmark(("keys-cold/" + suffix).c_str(), Keys, &c, who)
                    ->Unit(benchmark::kMillisecond);
                continue;
            }
            benchmark::RegisterBenchmark(("keys/" + suffix).c_str(), Keys, &c, who)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("pairs/" + suffix).c_str(), Pairs, &c, who)->Unit(benchmark::kMillisecond);
            // The iteration count is fixed at two instead of being left to the library, as each
            // iteration builds and sorts a full list.
            benchmark::RegisterBenchmark(("sort/" + suffix).c_str(), SortByKeys, &c, who)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2);
        }
    }
    bench::BestRates collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\nRatios of rates: tintl's multi-level keys and comparison (on UTF-16, and on the code page's\n"
                "bytes) over ICU's tertiary ucol_getSortKey and ucol_strcoll; average key lengths in bytes\n");
    std::printf("%-4s %8s  %-10s %10s %10s   %s\n", "lang", "words", "test", "utf16/icu", "bytes/icu",
                "key bytes: tintl utf16, bytes, ICU (tintl/ICU)");
    for (const Corpus &c : Corpora()) {
        const std::string lang = c.language->code;
        for (const char *test : {"keys", "keys-cold", "pairs", "sort"}) {
            // Pairs each corpus with its own tests: the cold one passes only for "keys-cold", the
            // plain one for the rest.
            if (c.cold != (std::string(test) == "keys-cold"))
                continue;
            // Must spell the names exactly as registered above, for example "sort/de/" followed by
            // "icu_utf16", or the lookup finds no rate.
            const std::string base = std::string(test) + "/" + lang + "/";
            auto ratio = [&](const char *over) {
                auto a = collector.rates.find(base + over), b = collector.rates.find(base + "icu_utf16");
                // A rate can be absent, for instance when a benchmark filter skipped the run. The
                // cell then shows "-" and no ratio is added to the CSV.
                if (a == collector.rates.end() || b == collector.rates.end() || b->second <= 0)
                    return std::string("-");
                // over + 6 skips "tintl_" and leaves "utf16" or "bytes". Rates of 6 and 4 million
                // words a second are recorded as 1.5 and printed as "1.50x".
                bench::AddRatio(csv, "sort keys", std::string(test) + " " + lang + " " + (over + 6), "ICU",
                                a->second / b->second);
                char text[32];
                std::snprintf(text, sizeof text, "%.2fx", a->second / b->second);
                return std::string(text);
            };
            std::string lengths;
            // The cold pool repeats the same words, so its averages would be the same; they are
            // worked out once, outside any timing.
            if (std::string(test) == "keys") {
                uint8_t key[1024];
                double sums[3] = {0, 0, 0};
                for (size_t i = 0; i < c.utf16.size(); ++i)
                    for (Who who : {Who::TintlUtf16, Who::TintlBytes, Who::Icu})
                        sums[static_cast<int>(who)] += KeyOf(who, c, i, key, sizeof key);
                const double n = static_cast<double>(c.utf16.size());
                char text[96];
                // The figure in parentheses compares only the UTF-16 keys with ICU's: averages of
                // 12 and 16 bytes give 0.75.
                std::snprintf(text, sizeof text, "%.1f, %.1f, %.1f (%.2f)", sums[0] / n, sums[1] / n, sums[2] / n,
                              sums[0] / sums[2]);
                lengths = text;
            }
            // For keys-cold the word count is that of the pool, repeats included.
            std::printf("%-4s %8zu  %-10s %10s %10s   %s\n", lang.c_str(), c.utf16.size(), test,
                        ratio("tintl_utf16").c_str(), ratio("tintl_bytes").c_str(), lengths.c_str());
        }
    }
    bench::CloseRatios(csv);
    // The length table above still builds keys with the handles and collators, so they can be
    // released only now.
    TearDown();
    benchmark::Shutdown();
    return 0;
}
