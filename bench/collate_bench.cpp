// Comparison speed of tuIntlStrCmp beside ICU's ucol_strcoll and glibc's
// wcscoll_l, on pairs of adjacent words of Debian's word lists (packages
// wngerman, wfrench, wspanish, wswedish) and on sorting a whole list.
//
// tuIntlStrCmp runs on UTF-16 text and on code page 1252 text, ICU on
// UTF-16, glibc on wchar_t; every form holds the same words (those that
// code page 1252 can hold).  The sort tables come from ICU's collation data
// for the same language (variant 2, against the ICU collator it stands
// for: tertiary strength).  glibc needs the locales de_DE.UTF-8, fr_FR.UTF-8,
// es_ES.UTF-8 and sv_SE.UTF-8 (localedef -i de_DE -f UTF-8 de_DE.UTF-8);
// without one its benchmarks are left out.
//
// After the runs a table gives, per language, tuIntlStrCmp's comparisons a
// second over ICU's and over glibc's, and how often its verdict on an
// adjacent pair agrees with ICU's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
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

#include "codepage.h"
#include "collation.h"
#include "tablefile.h"
#include "tintl.h"


namespace {

constexpr CodePageId CP_BENCH = 1252;
// Sort variant 2: case- and accent-aware, the collator's default strength.
constexpr uint16_t VARIANT = 2;

struct Language {
    const char *code;
    const char *wordList;
    const char *locale;
};

const Language kLanguages[] = {
    {"de", "/usr/share/dict/ngerman", "de_DE.UTF-8"},
    {"fr", "/usr/share/dict/french", "fr_FR.UTF-8"},
    {"es", "/usr/share/dict/spanish", "es_ES.UTF-8"},
    {"sv", "/usr/share/dict/swedish", "sv_SE.UTF-8"},
};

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
    Packed<char> bytes;      // code page 1252
    Packed<wchar_t> wide;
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
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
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

// Builds the table file and the corpora; false with a message on failure.
bool SetUp(std::string *error)
{
    tablefile::TableFile file;
    if (!icudata::BuildCodePage(CP_BENCH, &file.conv, error))
        return false;
    if (!icudata::BuildNormTable(&file.norm, error))
        return false;
    std::array<uint16_t, 256> toUnicode{};
    for (const tablefile::ConvTable &conv : file.conv) {
        if (conv.toCp == CP_UNICODE)
            for (int b = 0; b < 256; ++b)
                toUnicode[b] = static_cast<uint16_t>(conv.bytes[2 * b] | (conv.bytes[2 * b + 1] << 8));
    }
    std::vector<tablefile::SortTable> sorts;
    for (const Language &language : kLanguages) {
        if (!icudata::BuildSortTables(language.code, &sorts, error))
            return false;
    }
    auto grouped = tablefile::GroupSortRuns(sorts);
    if (!grouped) {
        *error = "more than four sort tables for one language";
        return false;
    }
    file.sortDir = *grouped;

    char directory[] = "/tmp/tintl-bench-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        *error = "cannot make a temporary directory";
        return false;
    }
    g_directory = directory;
    if (!tablefile::SaveFile(g_directory + "/TUINTL.TB", tablefile::Write(file))) {
        *error = "cannot write the table file";
        return false;
    }

    for (const Language &language : kLanguages) {
        Corpus corpus;
        corpus.language = &language;
        if (!LoadWords(language, toUnicode, &corpus)) {
            std::fprintf(stderr, "no words in %s (install the word list); %s left out\n", language.wordList,
                         language.code);
            continue;
        }
        IntlStatus status = tuIntlInit(g_directory.c_str(), 0, language.code, &corpus.handle);
        if (status != INTL_OK) {
            *error = "tuIntlInit failed for " + std::string(language.code);
            return false;
        }
        corpus.collator = icudata::OpenSortCollator(language.code, VARIANT, error);
        if (corpus.collator == nullptr)
            return false;
        corpus.locale = newlocale(LC_COLLATE_MASK, language.locale, nullptr);
        if (corpus.locale == nullptr)
            std::fprintf(stderr, "locale %s missing: wcscoll left out for %s\n", language.locale, language.code);
        Corpora().push_back(std::move(corpus));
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
    if (!g_directory.empty()) {
        std::remove((g_directory + "/TUINTL.TB").c_str());
        rmdir(g_directory.c_str());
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
    tuIntlStrCmp(c.handle, CP_BENCH, c.bytes.Word(a), c.bytes.Length(a), c.bytes.Word(b), c.bytes.Length(b),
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

using Compare = int (*)(const Corpus &, size_t, size_t);

struct Implementation {
    const char *name;
    Compare compare;
};

const Implementation kImplementations[] = {
    {"tintl_utf16", TintlUtf16},
    {"tintl_cp1252", TintlBytes},
    {"icu_utf16", Icu},
    {"glibc_wchar", Glibc},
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

// Keeps each benchmark's best rate for the summary.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration) {
                // The best of the repetitions: the machine's other work
                // only ever slows a run down.
                std::string name = run.benchmark_name();
                name = name.substr(0, name.find("/iterations:"));
                double &rate = rates[name];
                rate = std::max(rate, static_cast<double>(it->second));
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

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

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    std::string error;
    if (!SetUp(&error)) {
        std::fprintf(stderr, "collate_bench: %s\n", error.c_str());
        TearDown();
        return 1;
    }
    for (const Corpus &corpus : Corpora()) {
        benchmark::RegisterBenchmark(("setup/" + std::string(corpus.language->code) + "/tintl_utf16").c_str(),
                                     EmptyTexts, &corpus, CP_UNICODE);
        benchmark::RegisterBenchmark(("setup/" + std::string(corpus.language->code) + "/tintl_cp1252").c_str(),
                                     EmptyTexts, &corpus, CP_BENCH);
        for (const Implementation &impl : kImplementations) {
            if (impl.compare == Glibc && corpus.locale == nullptr)
                continue;
            std::string suffix = std::string(corpus.language->code) + "/" + impl.name;
            benchmark::RegisterBenchmark(("pairs/" + suffix).c_str(), AdjacentPairs, &corpus, impl.compare)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("sort/" + suffix).c_str(), SortList, &corpus, impl.compare)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2);
        }
    }
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\nRatios of comparisons a second (tintl over ICU ucol_strcoll and over glibc wcscoll_l)\n");
    std::printf("%-4s %8s  %-13s %9s %9s %9s %9s   %s\n", "lang", "words", "test", "utf16/icu", "1252/icu",
                "utf16/gl", "1252/gl", "agrees with ICU (utf16, 1252)");
    for (const Corpus &c : Corpora()) {
        const std::string lang = c.language->code;
        for (const char *test : {"pairs", "sort"}) {
            const std::string base = std::string(test) + "/" + lang + "/";
            std::string agreement;
            if (std::string(test) == "pairs") {
                char text[64];
                std::snprintf(text, sizeof text, "%.2f%%, %.2f%%", Agreement(c, TintlUtf16),
                              Agreement(c, TintlBytes));
                agreement = text;
            }
            std::printf("%-4s %8zu  %-13s %9s %9s %9s %9s   %s\n", lang.c_str(), c.utf16.size(), test,
                        Ratio(collector.rates, base + "tintl_utf16", base + "icu_utf16").c_str(),
                        Ratio(collector.rates, base + "tintl_cp1252", base + "icu_utf16").c_str(),
                        Ratio(collector.rates, base + "tintl_utf16", base + "glibc_wchar").c_str(),
                        Ratio(collector.rates, base + "tintl_cp1252", base + "glibc_wchar").c_str(),
                        agreement.c_str());
        }
    }
    TearDown();
    benchmark::Shutdown();
    return 0;
}
