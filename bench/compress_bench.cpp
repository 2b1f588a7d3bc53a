// Compressed Unicode against ICU's SCSU and BOCU-1 converters and UTF-8, on
// real text in every script the library's users write: bytes per
// character, and MB/s each way (megabytes of UTF-16 text per second, for
// every codec alike), as ratios of tintl over the others in one run.
//
// Texts: each language's gettext catalogues and manual pages (texts.h;
// Debian packages gettext, manpages-de, -fr, -ru, -uk, -el, -ja), and a
// mixed text whose lines take turns among German, Russian, Greek, Japanese
// and Chinese ones.  Each runs
//   line  one line a call, through the first 64 K lines;
//   1M    one call a buffer of up to 1 MiB, each taken at another place of
//         a pool of the text bigger than the last-level cache (tintl and
//         SCSU only: the others' encoded pools would not fit beside them).
// The best of the repetitions counts (--benchmark_repetitions=5);
// --pool-mb N sets the pool (default 48), --csv FILE adds the ratios to
// FILE for scripts/plot-bench.  With --count each case runs
// once under callgrind's client requests for bench/count.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "callgrind.h"
#include "ratios.h"
#include "texts.h"
#include "tintl.h"

namespace {

// The upper bound on a window's length, which MakeSample keeps; the scratch buffers in MakeJob,
// Bench and main are sized from it, so they grow with it.
constexpr size_t WINDOW_CHARS = 1 << 19;  // 1 MiB of UTF-16
constexpr size_t LINES = 1 << 16;
// Lines are short, so one timed iteration takes 2048 of them; with the full 65536 lines a sample
// is walked once in 32 batches.
constexpr size_t LINES_A_BATCH = 2048;
// Read by MakeSample for both the pool's size and the number of windows, so main must settle it
// before it calls LoadSamples.
size_t g_poolBytes = 48 << 20;

// A length counts UTF-16 code units, so a surrogate pair is two characters here. In
// Job::encodedSpans both fields count bytes instead.
struct Span {
    size_t offset, length;  // in characters
};

// One language's text: its distinct lines, and a pool of them repeated
// (each line with its newline) with windows into it.
struct Sample {
    std::string name;
    std::u16string lines;  // the first LINES lines, one after the other
    std::vector<Span> lineSpans;
    std::u16string pool;
    std::vector<Span> windows;
};

// Returns null for an empty list, which the callers take as a text to skip. Without that check the
// pool loop below would add nothing and run forever.
std::unique_ptr<Sample> MakeSample(const std::string &name, const std::vector<std::u16string> &lines)
{
    if (lines.empty())
        return nullptr;
    auto sample = std::make_unique<Sample>();
    sample->name = name;
    for (size_t i = 0; i < lines.size() && i < LINES; ++i) {
        // The offset is the size of the text before the line is appended. The lines are joined
        // without newlines, so the spans alone tell where one ends.
        sample->lineSpans.push_back({sample->lines.size(), lines[i].size()});
        sample->lines += lines[i];
    }
    std::vector<size_t> starts;
    // Adds whole passes over the lines until the pool reaches its size, so it can overshoot by up
    // to a pass. The factor 2 turns characters into bytes.
    while (2 * sample->pool.size() < g_poolBytes) {
        for (const std::u16string &line : lines) {
            starts.push_back(sample->pool.size());
            sample->pool += line;
            sample->pool += u'\n';
        }
    }
    // The fixed seed gives the same windows on each run over the same text and pool size, and
    // every codec of a sample shares them.
    std::mt19937 random(1200);
    // The windows together cover about twice the pool: at 48 MiB that is 96 windows of up to 1 MiB
    // each.
    for (size_t w = 0; w < 2 * g_poolBytes / (2 * WINDOW_CHARS); ++w) {
        // A window starts at a random line and grows by whole lines while it stays within
        // WINDOW_CHARS, so it ends just after a newline. One that starts near the pool's end comes
        // out shorter.
        size_t first = random() % starts.size(), end = first;
        while (end + 1 < starts.size() && starts[end + 1] - starts[first] <= WINDOW_CHARS)
            ++end;
        // No window results when the first line alone is too long, or when it is the pool's last
        // line, which has no following start to end at.
        if (end > first)
            sample->windows.push_back({starts[first], starts[end] - starts[first]});
    }
    return sample;
}

// Keeps each language's lines in the map after its own sample is made, because the mixed sample is
// built from them afterwards. A language without lines is reported and adds nothing to the mix.
std::vector<std::unique_ptr<Sample>> LoadSamples()
{
    std::vector<std::unique_ptr<Sample>> samples;
    std::map<std::string, std::vector<std::u16string>> lines;
    for (const char *language : {"de", "fr", "ru", "uk", "el", "ja", "zh_CN"}) {
        lines[language] = benchtext::Lines(language, 8 << 20);
        if (auto sample = MakeSample(language, lines[language]))
            samples.push_back(std::move(sample));
        else
            std::fprintf(stderr, "skipping %s: no catalogues or manual pages\n", language);
    }
    std::vector<std::u16string> mixed;
    // Takes line i of each language in turn. A language that runs out drops from the rounds while
    // the others go on: with three German lines and one Russian the order is de, ru, de, de. The
    // first round that adds nothing ends the loop.
    for (size_t i = 0;; ++i) {
        bool any = false;
        for (const char *language : {"de", "ru", "el", "ja", "zh_CN"}) {
            if (i < lines[language].size()) {
                mixed.push_back(lines[language][i]);
                any = true;
            }
        }
        if (!any)
            break;
    }
    if (auto sample = MakeSample("mixed", mixed))
        samples.push_back(std::move(sample));
    return samples;
}

// ---- The codecs, each as encode (UTF-16 to bytes) and decode (bytes to UTF-16).

enum Codec { TINTL, SCSU, BOCU, UTF8, CODECS };
// Indexed by Codec, so the order must follow the enum. The names become the last part of the
// benchmark names, and PrintSummary looks up "/tintl" literally.
const char *const CODEC_NAMES[CODECS] = {"tintl", "SCSU", "BOCU-1", "UTF-8"};

// Plain pointers with no destructor: whoever calls OpenConverters closes both. ICU converters hold
// conversion state, so each Bench run opens its own pair.
struct Converters {
    UConverter *scsu = nullptr;
    UConverter *bocu = nullptr;
};

// Returns the bytes written to out, or 0 when ICU reports an error. MakeJob finds such a failure
// as a round trip that differs, since the 0 bytes do not decode to the text.
__attribute__((noinline)) size_t Encode(Codec codec, Converters &c, const char16_t *text, size_t length, uint8_t *out,
                                        size_t room)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    const auto *u = reinterpret_cast<const UChar *>(text);
    switch (codec) {
    case TINTL: {
        // Goes in as the room in out and is read back as the compressed size. The text's length is
        // passed in bytes, hence 2 * length.
        uint32_t size = static_cast<uint32_t>(room);
        tuIntlCompressUnicode(reinterpret_cast<const uint16_t *>(text), static_cast<uint32_t>(2 * length), out, &size);
        return size;
    }
    case SCSU:
    case BOCU:
        n = ucnv_fromUChars(codec == SCSU ? c.scsu : c.bocu, reinterpret_cast<char *>(out), static_cast<int32_t>(room), u,
                            static_cast<int32_t>(length), &status);
        break;
    default:
        u_strToUTF8(reinterpret_cast<char *>(out), static_cast<int32_t>(room), &n, u, static_cast<int32_t>(length),
                    &status);
    }
    // On overflow ICU sets n to the length it would have needed, which can exceed room, so n
    // counts only on success. Warnings, such as a missing terminator, pass as success.
    return U_SUCCESS(status) ? static_cast<size_t>(n) : 0;
}

// The characters decoded.
__attribute__((noinline)) size_t Decode(Codec codec, Converters &c, const uint8_t *in, size_t size, char16_t *out,
                                        size_t room)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    auto *u = reinterpret_cast<UChar *>(out);
    switch (codec) {
    case TINTL:
        // The length below is read from the compressed bytes themselves, and an empty input has
        // none; out in MakeJob would still hold the previous span's bytes.
        if (size == 0)
            return 0;
        tuIntlDecompressUnicode(in, reinterpret_cast<uint16_t *>(out), static_cast<uint32_t>(room));
        // The compressed text states its original size in bytes, so 10 means 5 characters.
        return tuIntlGetCompUnicodeNoOfBytes(in) / 2;
    case SCSU:
    case BOCU:
        n = ucnv_toUChars(codec == SCSU ? c.scsu : c.bocu, u, static_cast<int32_t>(room),
                          reinterpret_cast<const char *>(in), static_cast<int32_t>(size), &status);
        break;
    default:
        u_strFromUTF8(u, static_cast<int32_t>(room), &n, reinterpret_cast<const char *>(in), static_cast<int32_t>(size),
                      &status);
    }
    return U_SUCCESS(status) ? static_cast<size_t>(n) : 0;
}

Converters OpenConverters()
{
    // One status serves both calls: ICU functions return at once when it already holds an error,
    // so a failure of the first open is still seen at the check.
    UErrorCode status = U_ZERO_ERROR;
    Converters c;
    c.scsu = ucnv_open("SCSU", &status);
    c.bocu = ucnv_open("BOCU-1", &status);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "cannot open the ICU converters: %s\n", u_errorName(status));
        std::exit(1);
    }
    return c;
}

// ---- Cases ---------------------------------------------------------------------

// The texts of a case, and each one encoded by its codec (for decoding).
struct Job {
    const Sample *sample;
    Codec codec;
    bool lines;          // else 1 MiB windows
    // Points into the sample's lines or pool, so the sample must outlive the job and its strings
    // must not change.
    const char16_t *base;
    std::vector<Span> spans;
    std::vector<uint8_t> encoded;
    // Entry i is the encoded form of spans[i]; Step relies on the shared index.
    std::vector<Span> encodedSpans;  // in bytes
    size_t characters = 0;
    double bytesPerChar = 0;
};

// Encodes every span once ahead of the timing, which gives the decode cases their input and the
// summary its bytes per character. Each span is decoded again and compared, and a difference ends
// the program, so no rate is reported for a codec that loses text.
std::unique_ptr<Job> MakeJob(const Sample *sample, Codec codec, bool lines, Converters &c)
{
    auto job = std::make_unique<Job>();
    job->sample = sample;
    job->codec = codec;
    job->lines = lines;
    job->base = lines ? sample->lines.data() : sample->pool.data();
    job->spans = lines ? sample->lineSpans : sample->windows;
    // Room for 4 bytes a character of the longest window, 2097152 in all, and 16 to spare.
    std::vector<uint8_t> out(4 * WINDOW_CHARS + 16);
    std::vector<char16_t> back(WINDOW_CHARS + 16);
    for (const Span &span : job->spans) {
        size_t n = Encode(codec, c, job->base + span.offset, span.length, out.data(), out.size());
        // The lengths are compared first, so the contents are looked at only when the decoded text
        // is as long as the original.
        if (Decode(codec, c, out.data(), n, back.data(), back.size()) != span.length ||
            !std::equal(back.begin(), back.begin() + static_cast<ptrdiff_t>(span.length), job->base + span.offset)) {
            std::fprintf(stderr, "%s/%s: round trip differs\n", sample->name.c_str(), CODEC_NAMES[codec]);
            std::exit(1);
        }
        job->encodedSpans.push_back({job->encoded.size(), n});
        job->encoded.insert(job->encoded.end(), out.begin(), out.begin() + static_cast<ptrdiff_t>(n));
        job->characters += span.length;
    }
    job->bytesPerChar = static_cast<double>(job->encoded.size()) / static_cast<double>(job->characters);
    return job;
}

// One batch from *next on: a window, or LINES_A_BATCH lines; the characters.
size_t Step(Job &job, Converters &c, bool encode, size_t *next, std::vector<uint8_t> &out,
            std::vector<char16_t> &text)
{
    size_t characters = 0;
    for (size_t k = 0; k < (job.lines ? LINES_A_BATCH : 1); ++k) {
        // Wraps round at the end of the spans, so *next may grow without limit, and a sample with
        // fewer than 2048 lines repeats some within a batch.
        size_t i = (*next)++ % job.spans.size();
        const Span &span = job.spans[i];
        if (encode) {
            Encode(job.codec, c, job.base + span.offset, span.length, out.data(), out.size());
        } else {
            const Span &bytes = job.encodedSpans[i];
            Decode(job.codec, c, job.encoded.data() + bytes.offset, bytes.length, text.data(), text.size());
        }
        // Counts the original text in both directions, so decoding is also measured by the UTF-16
        // it yields and not by its compressed input.
        characters += span.length;
    }
    return characters;
}

// Converters and buffers are set up outside the timed loop. The library may call this several
// times with different iteration counts, and each call starts again at the first span.
void Bench(benchmark::State &state, Job *job, bool encode)
{
    Converters c = OpenConverters();
    std::vector<uint8_t> out(4 * WINDOW_CHARS + 16);
    std::vector<char16_t> text(WINDOW_CHARS + 16);
    size_t next = 0, characters = 0;
    for (auto _ : state) {
        characters += Step(*job, c, encode, &next, out, text);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(text.data());
        benchmark::ClobberMemory();
    }
    // Two bytes a character, whatever the codec's output size, which makes bytes_per_second
    // comparable among the codecs.
    state.SetBytesProcessed(static_cast<int64_t>(2 * characters));
    ucnv_close(c.scsu);
    ucnv_close(c.bocu);
}

// Keeps each run's best rate for the summary.
class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rates;  // "encode/text/size/codec"

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const auto bytes = run.counters.find("bytes_per_second");
            // Aggregates such as mean and median are passed over, so that only measured runs
            // compete for the best rate.
            if (run.error_occurred || run.run_type != Run::RT_Iteration || bytes == run.counters.end())
                continue;
            // The function name carries no repetition suffix, so all repetitions share one entry,
            // which starts at 0. Rates are in millions of bytes, not MiB.
            double &best = rates[run.run_name.function_name];
            best = std::max(best, static_cast<double>(bytes->second.value) / 1e6);
        }
    }
};

void PrintSummary(const std::vector<std::unique_ptr<Job>> &jobs, std::map<std::string, double> &rates,
                  bench::Ratios &csv)
{
    std::printf("\nMB/s of UTF-16 text; ratios are tintl over the other codec (speed: above 1 is faster; "
                "size: below 1 is smaller).\n\n");
    std::printf("%-16s %-7s %9s %10s %10s %11s %11s %10s\n", "text", "codec", "bytes/ch", "enc MB/s", "dec MB/s",
                "enc ratio", "dec ratio", "size ratio");
    // Maps each text and size to tintl's job, whose bytes per character are the numerator of the
    // size ratios.
    std::map<std::string, const Job *> own;
    for (const auto &job : jobs)
        if (job->codec == TINTL)
            own[job->sample->name + (job->lines ? "/line" : "/1M")] = job.get();
    for (const auto &job : jobs) {
        std::string text = job->sample->name + (job->lines ? "/line" : "/1M");
        std::string suffix = text + "/" + CODEC_NAMES[job->codec];
        // A benchmark that a filter left out has no entry, and the lookup then inserts 0, which
        // the checks below take as not run.
        double enc = rates["encode/" + suffix], dec = rates["decode/" + suffix];
        if (enc == 0 && dec == 0)
            continue;  // not run
        std::printf("%-16s %-7s %9.3f %10.0f %10.0f", text.c_str(), CODEC_NAMES[job->codec], job->bytesPerChar, enc,
                    dec);
        std::string mine = text + "/tintl";
        if (job->codec != TINTL && enc > 0 && dec > 0) {
            // Speeds divide tintl's rate by the other's, so 300 over 150 MB/s prints 2.00x; sizes
            // divide bytes per character, so 1.2 over 1.5 prints 0.800.
            std::printf(" %10.2fx %10.2fx %10.3f", rates["encode/" + mine] / enc, rates["decode/" + mine] / dec,
                        own[text]->bytesPerChar / job->bytesPerChar);
            bench::AddRatio(csv, "compression", "encode " + text, CODEC_NAMES[job->codec], rates["encode/" + mine] / enc);
            bench::AddRatio(csv, "compression", "decode " + text, CODEC_NAMES[job->codec], rates["decode/" + mine] / dec);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    bool count = false;
    // A plain --count leaves this empty, which matches every case name; --count=de/line keeps the
    // names that contain that text.
    std::string filter;
    std::vector<char *> rest;
    // Starts at 0 so that the program's name stays first in rest, where benchmark::Initialize
    // expects it.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pool-mb") == 0 && i + 1 < argc)
            g_poolBytes = std::strtoul(argv[++i], nullptr, 10) << 20;
        else if (std::strncmp(argv[i], "--count", 7) == 0 && (argv[i][7] == 0 || argv[i][7] == '='))
            count = true, filter = argv[i][7] ? argv[i] + 8 : "";
        else
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    bench::Ratios csv = bench::OpenRatios(&restCount, rest.data());
    benchmark::Initialize(&restCount, rest.data());
    // Replaces any --pool-mb value too. A counted 1M case runs a single window, so 4 MiB with up
    // to 8 windows is enough.
    if (count)
        g_poolBytes = 4 << 20;

    Converters converters = OpenConverters();
    // The registered benchmarks and the jobs hold plain pointers into these two vectors' elements.
    // The unique_ptrs keep each element in place while the vectors grow.
    static std::vector<std::unique_ptr<Sample>> samples = LoadSamples();
    static std::vector<std::unique_ptr<Job>> jobs;
    for (const auto &sample : samples) {
        std::printf("%s: %zu lines, a pool of %zu characters\n", sample->name.c_str(), sample->lineSpans.size(),
                    sample->pool.size());
        for (bool lines : {true, false}) {
            for (int codec = 0; codec < CODECS; ++codec) {
                if (!lines && codec != TINTL && codec != SCSU)
                    continue;
                jobs.push_back(MakeJob(sample.get(), Codec(codec), lines, converters));
                Job *job = jobs.back().get();
                // PrintSummary builds the same "text/size/codec" string to find the rates, so the
                // two must change together.
                const std::string suffix =
                    sample->name + (lines ? "/line/" : "/1M/") + CODEC_NAMES[codec];
                for (bool encode : {true, false})
                    benchmark::RegisterBenchmark(((encode ? "encode/" : "decode/") + suffix).c_str(),
                                                 [job, encode](benchmark::State &state) { Bench(state, job, encode); })
                        ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    if (count) {
        CALLGRIND_START_INSTRUMENTATION;
        std::vector<uint8_t> out(4 * WINDOW_CHARS + 16);
        std::vector<char16_t> text(WINDOW_CHARS + 16);
        for (const auto &job : jobs) {
            for (bool encode : {true, false}) {
                // "encode/de/line/tintl" is counted as case encode/de/line, implementation tintl.
                std::string name = std::string(encode ? "encode/" : "decode/") + job->sample->name +
                                   (job->lines ? "/line/" : "/1M/") + CODEC_NAMES[job->codec];
                if (name.find(filter) == std::string::npos)
                    continue;
                // Both positions start at 0, so the warm-up runs exactly the spans that are
                // counted next, and zeroing the counters between them drops its cost.
                size_t warm = 0, next = 0;
                Step(*job, converters, encode, &warm, out, text);
                CALLGRIND_ZERO_STATS;
                size_t characters = Step(*job, converters, encode, &next, out, text);
                CALLGRIND_DUMP_STATS_AT(name.c_str());
                // The last number is the UTF-16 bytes processed, the amount of work to set the
                // instruction count against.
                std::printf("count %s %zu\n", name.c_str(), 2 * characters);
            }
        }
    } else {
        Recorder recorder;
        benchmark::RunSpecifiedBenchmarks(&recorder);
        PrintSummary(jobs, recorder.rates, csv);
        bench::CloseRatios(csv);
    }
    ucnv_close(converters.scsu);
    ucnv_close(converters.bocu);
    benchmark::Shutdown();
    return 0;
}
