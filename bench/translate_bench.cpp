// tuIntlTranslateStr of the installed library on the default table file,
// side by side in one run with ICU (ucnv_toUChars, ucnv_fromUChars,
// ucnv_convertEx) and with two floors: memcpy of the same bytes, and the
// plainest table loop (a 256-entry table into UTF-16 and between
// single-byte pages, a flat 64 K reverse table out of UTF-16, and for 932 a
// flat 64 K table each way).
//
// Texts: each language's gettext catalogues and manual pages (see texts.h;
// Debian packages gettext and manpages-de, -fr, -ru, -uk, -ja, -el, -pl,
// -cs; Hebrew, Arabic and Thai from the catalogues alone), lines that
// the code page cannot hold left out.  Every case runs
//   1M    one call a buffer of up to 1 MiB, each buffer taken at another
//         place of a pool of the text bigger than the last-level cache;
//   line  one line a call, lines taken in turn through the same pool;
//   empty a call with no text: the set-up alone;
// line and empty on the default table file, with the page where the file
// has it ("dir"), and on a copy whose directory has the page last ("last").
// The 1M and line cases also run with N handles on N threads (2, 4), and
// so does the floor, to show how far the machine itself scales.
//
// Each case and thread has its own handle, with no bound on its cache (the
// store then finds a pair by its place in the directory), and the empty
// call also with a cache of eight tables ("-c8").  The best of the repetitions counts: run with
//   taskset -c 2-5 translate_bench --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true
// and --tables DIR for another table file (default: the build tree's),
// --pool-mb N for pools of N MiB (default 64), --csv FILE to add the
// ratios to FILE for scripts/plot-bench.
// With --count each case runs once under callgrind's client requests, for
// bench/count to print instructions a byte (timing on a shared machine is
// noisy; instruction counts are not).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "codepage.h"
#include "format/table_file.h"
#include "callgrind.h"
#include "ratios.h"
#include "texts.h"
#include "tintl.h"

#ifndef TINTL_BENCH_TABLES
#define TINTL_BENCH_TABLES "."
#endif

namespace {

constexpr size_t WINDOW = 1 << 20;
constexpr size_t WINDOWS = 64;
constexpr size_t LINES_A_BATCH = 2048;
constexpr int EMPTY_CALLS = 1000;

// Bytes of each pool: twice the last-level cache of most machines (the OS
// reports the host's in a virtual machine; --pool-mb sets it).
size_t g_poolBytes = 64 << 20;

// ---- ICU -------------------------------------------------------------------

// The converter the default table file's tables come from.
UConverter *OpenIcu(CodePageId cp)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(icudata::ConverterName(cp), &status);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "cannot open ICU converter for %u: %s\n", cp, u_errorName(status));
        std::exit(1);
    }
    return converter;
}

// The line in code page cp, or false when it holds a character cp lacks.
bool Encode(UConverter *converter, const std::u16string &line, std::string *out)
{
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    out->resize(line.size() * 2 + 4);
    int32_t n = ucnv_fromUChars(converter, out->data(), static_cast<int32_t>(out->size()),
                                reinterpret_cast<const UChar *>(line.data()), static_cast<int32_t>(line.size()),
                                &status);
    if (U_FAILURE(status))
        return false;
    out->resize(static_cast<size_t>(n));
    return true;
}

// ---- Texts -------------------------------------------------------------------

struct Span {
    size_t offset, length;
};

// A pool of text in one form: lines joined with a newline, repeated until
// the pool holds at least g_poolBytes; the 1 MiB windows start at lines
// chosen at random and end at a line's end.
struct Pool {
    std::string bytes;
    std::vector<Span> lines;
    std::vector<Span> windows;
};

Pool MakePool(const std::vector<std::string> &lines, size_t unit)
{
    Pool pool;
    std::string nl = unit == 2 ? std::string("\n\0", 2) : std::string("\n");
    size_t total = 0;
    for (const std::string &line : lines)
        total += line.size() + nl.size();
    pool.bytes.reserve((g_poolBytes / total + 1) * total);
    while (pool.bytes.size() < g_poolBytes) {
        for (const std::string &line : lines) {
            pool.lines.push_back({pool.bytes.size(), line.size()});
            pool.bytes += line;
            pool.bytes += nl;
        }
    }
    std::mt19937 random(1252);
    for (size_t w = 0; w < WINDOWS; ++w) {
        size_t first = random() % pool.lines.size();
        size_t end = first;
        while (end < pool.lines.size() &&
               pool.lines[end].offset + pool.lines[end].length - pool.lines[first].offset <= WINDOW)
            ++end;
        if (end == first)
            continue;
        const Span &last = pool.lines[end - 1];
        pool.windows.push_back({pool.lines[first].offset, last.offset + last.length - pool.lines[first].offset});
    }
    return pool;
}

struct Corpus {
    std::string name;   // "de"
    CodePageId cp;      // its code page
    CodePageId other;   // a second single-byte page for byte to byte, or 0
    Pool inCp, inUtf16;
};

std::unique_ptr<Corpus> MakeCorpus(const std::string &name, CodePageId cp, CodePageId other)
{
    auto corpus = std::make_unique<Corpus>();
    corpus->name = name;
    corpus->cp = cp;
    corpus->other = other;
    UConverter *converter = OpenIcu(cp);
    UConverter *second = other ? OpenIcu(other) : nullptr;
    std::vector<std::string> inCp, inUtf16;
    std::string encoded, scratch;
    for (const std::u16string &line : benchtext::Lines(name, 16 << 20)) {
        // ICU's tables of some pages rotate the controls 0x1A, 0x1C and
        // 0x7F; the library's do not.
        if (line.find_first_of(u"\u001A\u001C\u007F") != std::u16string::npos)
            continue;
        if (!Encode(converter, line, &encoded) || (second && !Encode(second, line, &scratch)))
            continue;
        inCp.push_back(encoded);
        inUtf16.emplace_back(reinterpret_cast<const char *>(line.data()), line.size() * 2);
    }
    ucnv_close(converter);
    if (second)
        ucnv_close(second);
    if (inCp.empty())
        return nullptr;
    corpus->inCp = MakePool(inCp, 1);
    corpus->inUtf16 = MakePool(inUtf16, 2);
    return corpus;
}

// ---- Table files -------------------------------------------------------------

std::vector<uint8_t> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Get(const std::vector<uint8_t> &b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n; i-- > 0;)
        v = v << 8 | b[at + i];
    return v;
}

// Where the table file's conversion directory (14-byte entries at the
// offset and of the byte size the header gives at 4 and 8) has the pair.
int Position(const std::vector<uint8_t> &file, CodePageId from, CodePageId to)
{
    size_t at = Get(file, 4, 4), count = Get(file, 8, 2) / 14;
    for (size_t i = 0; i < count; ++i)
        if (Get(file, at + 14 * i + 10, 2) == from && Get(file, at + 14 * i + 12, 2) == to)
            return static_cast<int>(i);
    return -1;
}

// A copy of the table file in a new directory with the entries of the pages
// moved to the end of its conversion directory, in their order.
std::string MoveLast(const std::vector<uint8_t> &file, const std::vector<CodePageId> &pages)
{
    std::vector<uint8_t> out = file;
    size_t at = Get(file, 4, 4), count = Get(file, 8, 2) / 14;
    std::vector<size_t> front, back;
    for (size_t i = 0; i < count; ++i) {
        CodePageId from = static_cast<CodePageId>(Get(file, at + 14 * i + 10, 2));
        CodePageId to = static_cast<CodePageId>(Get(file, at + 14 * i + 12, 2));
        bool moves = std::find(pages.begin(), pages.end(), from == CP_UNICODE ? to : from) != pages.end();
        (moves ? back : front).push_back(i);
    }
    front.insert(front.end(), back.begin(), back.end());
    for (size_t i = 0; i < count; ++i)
        std::memcpy(out.data() + at + 14 * i, file.data() + at + 14 * front[i], 14);
    char directory[] = "/tmp/tintl-bench-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    std::ofstream(std::string(directory) + "/TUINTL.TB", std::ios::binary)
        .write(reinterpret_cast<const char *>(out.data()), static_cast<std::streamsize>(out.size()));
    return directory;
}

// ---- Floors ------------------------------------------------------------------

enum class Path { ToUtf16, FromUtf16, ByteToByte };

// The plainest table loops for a pair, from ICU's mappings.
struct Floor {
    bool sjis = false;
    std::array<uint16_t, 256> toUnicode{};  // single bytes
    std::vector<uint16_t> toUnicode2;        // 932: lead << 8 | trail
    std::vector<uint16_t> fromUnicode;       // 64 K: output byte(s), lead << 8 | trail
    std::array<uint8_t, 256> byteToByte{};
};

uint16_t IcuToUnicode(UConverter *converter, const char *bytes, int length)
{
    UChar u[4];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(converter, u, 4, bytes, length, &status);
    return U_SUCCESS(status) && n == 1 ? u[0] : 0xFFFD;
}

std::unique_ptr<Floor> MakeFloor(CodePageId cp, CodePageId other)
{
    auto floor = std::make_unique<Floor>();
    floor->sjis = cp == CP_SJIS;
    floor->fromUnicode.assign(65536, '?');
    UConverter *converter = OpenIcu(cp);
    for (int b = 255; b >= 0; --b) {
        char c = static_cast<char>(b);
        floor->toUnicode[b] = IcuToUnicode(converter, &c, 1);
        floor->fromUnicode[floor->toUnicode[b]] = static_cast<uint16_t>(b);
    }
    if (floor->sjis) {
        floor->toUnicode2.assign(65536, 0xFFFD);
        for (int code = 0x8140; code <= 0xFCFC; ++code) {
            char c[2] = {static_cast<char>(code >> 8), static_cast<char>(code)};
            uint16_t u = IcuToUnicode(converter, c, 2);
            floor->toUnicode2[code] = u;
            if (u != 0xFFFD && floor->fromUnicode[u] == '?')
                floor->fromUnicode[u] = static_cast<uint16_t>(code);
        }
    }
    ucnv_close(converter);
    if (other) {
        std::vector<uint8_t> reverse(65536, '?');
        UConverter *second = OpenIcu(other);
        for (int b = 255; b >= 0; --b) {
            char c = static_cast<char>(b);
            reverse[IcuToUnicode(second, &c, 1)] = static_cast<uint8_t>(b);
        }
        ucnv_close(second);
        for (int b = 0; b < 256; ++b)
            floor->byteToByte[b] = reverse[floor->toUnicode[b]];
    }
    return floor;
}

__attribute__((noinline)) void FloorToUnicode(const Floor &f, const uint8_t *src, size_t n, uint8_t *dst)
{
    if (!f.sjis) {
        for (size_t i = 0; i < n; ++i)
            std::memcpy(dst + 2 * i, &f.toUnicode[src[i]], 2);
        return;
    }
    for (size_t i = 0; i < n; dst += 2) {
        uint8_t b = src[i];
        uint16_t u;
        if (b >= 0x81 && (b < 0xA0 || b >= 0xE0) && i + 1 < n) {
            u = f.toUnicode2[b << 8 | src[i + 1]];
            i += 2;
        } else {
            u = f.toUnicode[b];
            i += 1;
        }
        std::memcpy(dst, &u, 2);
    }
}

__attribute__((noinline)) void FloorFromUnicode(const Floor &f, const uint8_t *src, size_t n, uint8_t *dst)
{
    for (size_t i = 0; i + 1 < n; i += 2) {
        uint16_t u;
        std::memcpy(&u, src + i, 2);
        uint16_t v = f.fromUnicode[u];
        if (f.sjis && v > 0xFF)
            *dst++ = static_cast<uint8_t>(v >> 8);
        *dst++ = static_cast<uint8_t>(v);
    }
}

__attribute__((noinline)) void FloorByteToByte(const Floor &f, const uint8_t *src, size_t n, uint8_t *dst)
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = f.byteToByte[src[i]];
}

__attribute__((noinline)) void Memcpy(const uint8_t *src, size_t n, uint8_t *dst)
{
    std::memcpy(dst, src, n);
    benchmark::ClobberMemory();
}

// ---- Cases ---------------------------------------------------------------------

enum class Size { Window, Line, Empty };
enum class Impl { Tintl, Icu, Floor, Memcpy };
const char *const kImplNames[] = {"tintl", "icu", "floor", "memcpy"};
constexpr int MAX_THREADS = 4;

struct Job {
    std::string name;  // path/language/size/where
    Path path;
    CodePageId fromCp, toCp;
    const Pool *pool;
    const Floor *floor;
    Size size;
    std::string directory;  // of the table file
    uint16_t cacheLimit;    // of its handles
    IntlHandle *handles[MAX_THREADS] = {};
};

__attribute__((noinline)) void RunTintl(const Job &job, IntlHandle *handle, const uint8_t *src, size_t length,
                                        uint8_t *dst)
{
    IntlStatus status =
        tuIntlTranslateStr(handle, job.fromCp, src, static_cast<uint32_t>(length), job.toCp, dst, 0, 0);
    if (status != INTL_OK) {
        std::fprintf(stderr, "%s: tuIntlTranslateStr failed: 0x%X\n", job.name.c_str(), status);
        std::exit(1);
    }
}

struct Icu {
    UConverter *from = nullptr;  // the source page (the target out of UTF-16)
    UConverter *to = nullptr;    // the target between two pages
    UChar pivot[1024];
};

__attribute__((noinline)) size_t RunIcu(const Job &job, Icu *icu, const uint8_t *src, size_t length, uint8_t *dst,
                                        size_t room)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    const char *in = reinterpret_cast<const char *>(src);
    switch (job.path) {
    case Path::ToUtf16:
        n = ucnv_toUChars(icu->from, reinterpret_cast<UChar *>(dst), static_cast<int32_t>(room / 2), in,
                          static_cast<int32_t>(length), &status);
        n *= 2;
        break;
    case Path::FromUtf16:
        n = ucnv_fromUChars(icu->from, reinterpret_cast<char *>(dst), static_cast<int32_t>(room),
                            reinterpret_cast<const UChar *>(src), static_cast<int32_t>(length / 2), &status);
        break;
    case Path::ByteToByte: {
        char *target = reinterpret_cast<char *>(dst);
        UChar *pivotSource = icu->pivot, *pivotTarget = icu->pivot;
        ucnv_convertEx(icu->to, icu->from, &target, target + room, &in, in + length, icu->pivot, &pivotSource,
                       &pivotTarget, icu->pivot + 1024, true, true, &status);
        n = static_cast<int32_t>(target - reinterpret_cast<char *>(dst));
        break;
    }
    }
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "%s: ICU failed: %s\n", job.name.c_str(), u_errorName(status));
        std::exit(1);
    }
    return static_cast<size_t>(n);
}

__attribute__((noinline)) void RunFloor(const Job &job, const uint8_t *src, size_t length, uint8_t *dst)
{
    switch (job.path) {
    case Path::ToUtf16: FloorToUnicode(*job.floor, src, length, dst); break;
    case Path::FromUtf16: FloorFromUnicode(*job.floor, src, length, dst); break;
    case Path::ByteToByte: FloorByteToByte(*job.floor, src, length, dst); break;
    }
}

// One implementation on one thread: its handle or converters, its output.
struct Runner {
    const Job &job;
    Impl impl;
    IntlHandle *handle = nullptr;
    Icu icu;
    std::vector<uint8_t> dst;

    Runner(Job &j, Impl i, int thread) : job(j), impl(i), dst(2 * WINDOW + 64)
    {
        if (impl == Impl::Tintl) {
            if (j.handles[thread] == nullptr && tuIntlInit(j.directory.c_str(), j.cacheLimit, "en", &j.handles[thread]) != INTL_OK) {
                std::fprintf(stderr, "tuIntlInit(%s) failed\n", j.directory.c_str());
                std::exit(1);
            }
            handle = j.handles[thread];
        } else if (impl == Impl::Icu) {
            icu.from = OpenIcu(job.path == Path::FromUtf16 ? job.toCp : job.fromCp);
            if (job.path == Path::ByteToByte)
                icu.to = OpenIcu(job.toCp);
        }
    }
    ~Runner()
    {
        if (icu.from)
            ucnv_close(icu.from);
        if (icu.to)
            ucnv_close(icu.to);
    }

    void One(const uint8_t *src, size_t length)
    {
        switch (impl) {
        case Impl::Tintl: RunTintl(job, handle, src, length, dst.data()); break;
        case Impl::Icu: RunIcu(job, &icu, src, length, dst.data(), dst.size()); break;
        case Impl::Floor: RunFloor(job, src, length, dst.data()); break;
        case Impl::Memcpy: Memcpy(src, length, dst.data()); break;
        }
    }

    // One unit of work from position *next on: a window, a batch of lines
    // or a batch of empty calls; returns the bytes (or calls) it took.
    size_t Step(size_t *next)
    {
        const Pool &pool = *job.pool;
        const auto *base = reinterpret_cast<const uint8_t *>(pool.bytes.data());
        switch (job.size) {
        case Size::Window: {
            const Span &w = pool.windows[(*next)++ % pool.windows.size()];
            One(base + w.offset, w.length);
            return w.length;
        }
        case Size::Line: {
            size_t bytes = 0;
            for (size_t k = 0; k < LINES_A_BATCH; ++k) {
                const Span &line = pool.lines[(*next)++ % pool.lines.size()];
                One(base + line.offset, line.length);
                bytes += line.length;
            }
            return bytes;
        }
        case Size::Empty:
            for (int k = 0; k < EMPTY_CALLS; ++k)
                One(base, 0);
            return EMPTY_CALLS;
        }
        return 0;
    }
};

void Bench(benchmark::State &state, Job *job, Impl impl)
{
    Runner runner(*job, impl, state.thread_index());
    // Threads start at different places of the pool.
    size_t next = static_cast<size_t>(state.thread_index()) *
                  (job->size == Size::Window ? WINDOWS / MAX_THREADS : job->pool->lines.size() / MAX_THREADS);
    size_t warm = next;
    runner.Step(&warm);  // tables read, converters set up
    size_t done = 0;
    for (auto _ : state) {
        done += runner.Step(&next);
        benchmark::DoNotOptimize(runner.dst.data());
        benchmark::ClobberMemory();
    }
    if (job->size == Size::Empty)
        state.SetItemsProcessed(static_cast<int64_t>(done));
    else
        state.SetBytesProcessed(static_cast<int64_t>(done));
}

// A character the page lacks as the page's default character, '?', as the
// owner's tables have it (bestfit*.txt: no WCTABLE entry, so the default
// character) and so the library: ICU's own callbacks drop the
// default-ignorable ones (U+200B, U+200E, U+FEFF and the like) instead.
void QuestionMarkForUnassigned(const void *, UConverterFromUnicodeArgs *args, const UChar *, int32_t, UChar32,
                               UConverterCallbackReason reason, UErrorCode *status)
{
    if (reason != UCNV_UNASSIGNED)
        return;
    *status = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, "?", 1, 0, status);
}

// Compares tintl's output with ICU's on a window once before timing; out
// of UTF-16, ICU writes '?' for what the page lacks, as the library does.
void CheckSameOutput(Job *job)
{
    const Span &w = job->pool->windows[0];
    const auto *src = reinterpret_cast<const uint8_t *>(job->pool->bytes.data()) + w.offset;
    Runner mine(*job, Impl::Tintl, 0), theirs(*job, Impl::Icu, 0);
    if (job->path == Path::FromUtf16) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(theirs.icu.from, QuestionMarkForUnassigned, nullptr, nullptr, nullptr, &status);
    }
    mine.One(src, w.length);
    size_t n = RunIcu(*job, &theirs.icu, src, w.length, theirs.dst.data(), theirs.dst.size());
    size_t at = 0;
    while (at < n && mine.dst[at] == theirs.dst[at])
        ++at;
    if (at != n)
        std::fprintf(stderr, "warning: %s: output differs from ICU's at byte %zu: %02X, ICU %02X\n",
                     job->name.c_str(), at, mine.dst[at], theirs.dst[at]);
}

// ---- The summary -------------------------------------------------------------

// Collects each run's best rate and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(bench::Ratios *csv) : csv_(csv) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end())
                it = run.counters.find("items_per_second");
            if (it == run.counters.end())
                continue;
            std::string name = run.run_name.function_name;  // case/impl
            size_t slash = name.rfind('/');
            std::string group = name.substr(0, slash), impl = name.substr(slash + 1);
            // The fastest repetition is the one least disturbed.
            double &best = rates_[group][impl][run.threads];
            best = std::max(best, static_cast<double>(it->second.value));
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nOne thread: MB/s of input (empty: million calls/s) and tintl's ratios; "
                    "floor = plainest table loop\n");
        std::printf("%-34s %9s %9s %9s %9s %9s %9s %9s\n", "case", "tintl", "ICU", "floor", "memcpy", "/ICU",
                    "/floor", "/memcpy");
        for (auto &[group, impls] : rates_) {
            auto rate = [&](const char *impl) { return impls.count(impl) ? impls[impl][1] / 1e6 : 0.0; };
            auto ratio = [&](const char *impl) {
                char text[16] = "        -";
                if (rate(impl) > 0)
                    std::snprintf(text, sizeof text, "%8.2fx", rate("tintl") / rate(impl));
                return std::string(text);
            };
            std::printf("%-34s %9.1f %9.1f %9.1f %9.1f %s %s %s\n", group.c_str(), rate("tintl"), rate("icu"),
                        rate("floor"), rate("memcpy"), ratio("icu").c_str(), ratio("floor").c_str(),
                        ratio("memcpy").c_str());
            for (const char *versus : {"icu", "floor", "memcpy"})
                if (rate(versus) > 0 && rate("tintl") > 0)
                    bench::AddRatio(*csv_, "translation", group, versus == std::string("icu") ? "ICU" : versus,
                                    rate("tintl") / rate(versus));
        }
        std::printf("\nN handles on N threads: total rate over N times one thread's (the floor shows what the "
                    "machine gives)\n");
        std::printf("%-34s %9s %9s %9s %9s %9s %9s\n", "case", "tintl 2", "tintl 4", "ICU 2", "ICU 4", "floor 2",
                    "floor 4");
        for (auto &[group, impls] : rates_) {
            auto scale = [&](const char *impl, int n) {
                auto &by = impls[impl];
                return by.count(n) && by[1] > 0 ? by[n] / (n * by[1]) : 0.0;
            };
            if (!impls["tintl"].count(2))
                continue;
            std::printf("%-34s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f\n", group.c_str(), scale("tintl", 2),
                        scale("tintl", 4), scale("icu", 2), scale("icu", 4), scale("floor", 2), scale("floor", 4));
            for (int n : {2, 4})
                bench::AddRatio(*csv_, "translation threads", group,
                                std::to_string(n) + " threads over " + std::to_string(n) + "x one", scale("tintl", n));
        }
    }

private:
    bench::Ratios *csv_;
    std::map<std::string, std::map<std::string, std::map<int64_t, double>>> rates_;
};

// ---- Counting ------------------------------------------------------------------

// Each case once per implementation, after a warm-up, between callgrind's
// client requests: bench/count reads the dumps.  (memcpy is left out:
// valgrind puts its own in its place.)
void Count(std::vector<std::unique_ptr<Job>> &jobs, const std::string &filter)
{
    CALLGRIND_START_INSTRUMENTATION;
    for (auto &job : jobs) {
        if (job->name.find(filter) == std::string::npos)
            continue;
        for (Impl impl : {Impl::Tintl, Impl::Icu, Impl::Floor}) {
            if (job->size == Size::Empty && impl >= Impl::Floor)
                continue;
            Runner runner(*job, impl, 0);
            size_t warm = 0, next = 0;
            runner.Step(&warm);
            std::string name = job->name + "/" + kImplNames[static_cast<int>(impl)];
            CALLGRIND_ZERO_STATS;
            size_t done = runner.Step(&next);
            CALLGRIND_DUMP_STATS_AT(name.c_str());
            std::printf("count %s %zu\n", name.c_str(), done);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::string tables = TINTL_BENCH_TABLES;
    bool count = false;
    std::string filter;
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tables") == 0 && i + 1 < argc)
            tables = argv[++i];
        else if (std::strcmp(argv[i], "--pool-mb") == 0 && i + 1 < argc)
            g_poolBytes = std::strtoul(argv[++i], nullptr, 10) << 20;
        else if (std::strncmp(argv[i], "--count", 7) == 0 && (argv[i][7] == 0 || argv[i][7] == '='))
            count = true, filter = argv[i][7] ? argv[i] + 8 : "";
        else
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    bench::Ratios csv = bench::OpenRatios(&restCount, rest.data());
    benchmark::Initialize(&restCount, rest.data());
    if (count)
        g_poolBytes = 4 << 20;  // no cache to defeat, and quicker under valgrind

    const std::vector<uint8_t> file = ReadFile(tables + "/TUINTL.TB");
    if (file.size() < TABLE_HEADER_SIZE) {
        std::fprintf(stderr, "no table file in %s (build the default one, or give --tables DIR)\n", tables.c_str());
        return 1;
    }

    struct Language {
        const char *name;
        CodePageId cp, other;
        bool threads;  // also on 2 and 4 threads
    };
    const Language languages[] = {
        {"de", 1252, 850, true}, {"fr", 1252, 850, false}, {"ru", 1251, 866, true},
        {"uk", 1251, 0, false},  {"bg", 1251, 866, false}, {"ja", CP_SJIS, 0, true},
        {"el", 1253, 0, false},  {"he", 1255, 0, false},   {"ar", 1256, 0, false},
        {"th", 874, 0, false},   {"pl", 1250, 0, false},   {"cs", 28592, 0, false},
    };
    static std::vector<std::unique_ptr<Corpus>> corpora;
    static std::vector<std::unique_ptr<Floor>> floors;
    static std::vector<std::unique_ptr<Job>> jobs;
    std::vector<std::string> directories;
    std::map<std::string, std::string> lastDirectory;
    for (const Language &language : languages) {
        std::unique_ptr<Corpus> corpus = MakeCorpus(language.name, language.cp, language.other);
        if (!corpus) {
            std::fprintf(stderr, "no text for %s: are gettext and manpages-%s installed?\n", language.name,
                         language.name);
            continue;
        }
        floors.push_back(MakeFloor(language.cp, 0));
        const Floor *floor = floors.back().get();
        const Floor *pairFloor = nullptr;
        if (language.other) {
            floors.push_back(MakeFloor(language.cp, language.other));
            pairFloor = floors.back().get();
        }
        std::string cp = "cp" + std::to_string(language.cp);
        struct Variant {
            Path path;
            CodePageId from, to;
            std::string label;
            const Pool *pool;
            const Floor *floor;
        };
        std::vector<Variant> variants = {
            {Path::ToUtf16, language.cp, CP_UNICODE, cp + "-to-utf16", &corpus->inCp, floor},
            {Path::FromUtf16, CP_UNICODE, language.cp, "utf16-to-" + cp, &corpus->inUtf16, floor},
        };
        if (language.other)
            variants.push_back({Path::ByteToByte, language.cp, language.other,
                                cp + "-to-cp" + std::to_string(language.other), &corpus->inCp, pairFloor});
        for (const Variant &v : variants) {
            std::vector<CodePageId> pages = {language.cp};
            if (language.other)
                pages.push_back(language.other);
            std::string key = std::to_string(language.cp) + "-" + std::to_string(language.other);
            if (lastDirectory[key].empty()) {
                lastDirectory[key] = MoveLast(file, pages);
                directories.push_back(lastDirectory[key]);
            }
            std::printf("%s: %s at directory entry %d of the table file\n", v.label.c_str(),
                        v.path == Path::FromUtf16 ? "1200 to the page" : "the page to 1200",
                        v.path == Path::FromUtf16 ? Position(file, CP_UNICODE, v.to) : Position(file, v.from, CP_UNICODE));
            struct Shape {
                Size size;
                const char *label;
                bool last;
                uint16_t cacheLimit;
            };
            for (Shape shape : {Shape{Size::Window, "1M", false, 0}, Shape{Size::Line, "line", false, 0},
                                Shape{Size::Line, "line", true, 0}, Shape{Size::Empty, "empty", false, 0},
                                Shape{Size::Empty, "empty", true, 0}, Shape{Size::Empty, "empty", true, 8}}) {
                auto job = std::make_unique<Job>();
                job->name = v.label + "/" + language.name + "/" + shape.label + "/" + (shape.last ? "last" : "dir") +
                            (shape.cacheLimit ? "-c" + std::to_string(shape.cacheLimit) : "");
                job->cacheLimit = shape.cacheLimit;
                job->path = v.path;
                job->fromCp = v.from;
                job->toCp = v.to;
                job->pool = v.pool;
                job->floor = v.floor;
                job->size = shape.size;
                job->directory = shape.last ? lastDirectory[key] : tables;
                if (!count && shape.size == Size::Window)
                    CheckSameOutput(job.get());
                for (Impl impl : {Impl::Tintl, Impl::Icu, Impl::Floor, Impl::Memcpy}) {
                    if (shape.size == Size::Empty && impl >= Impl::Floor)
                        continue;
                    Job *pointer = job.get();
                    auto *b = benchmark::RegisterBenchmark((job->name + "/" + kImplNames[static_cast<int>(impl)]).c_str(),
                                                           [pointer, impl](benchmark::State &state) {
                                                               Bench(state, pointer, impl);
                                                           });
                    b->Unit(benchmark::kMicrosecond);
                    if (language.threads && !shape.last && shape.size != Size::Empty && impl <= Impl::Floor)
                        b->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
                }
                jobs.push_back(std::move(job));
            }
        }
        corpora.push_back(std::move(corpus));
    }

    if (count) {
        Count(jobs, filter);
    } else {
        RatioReporter reporter(&csv);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        bench::CloseRatios(csv);
    }
    benchmark::Shutdown();
    for (auto &job : jobs)
        for (IntlHandle *handle : job->handles)
            if (handle)
                tuIntlTerminate(handle);
    for (const std::string &directory : directories) {
        unlink((directory + "/TUINTL.TB").c_str());
        rmdir(directory.c_str());
    }
    return 0;
}
