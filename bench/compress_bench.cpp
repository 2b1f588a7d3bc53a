// Compressed Unicode against ICU's SCSU and BOCU-1 converters and UTF-8, on
// real text in several scripts: bytes per character, and MB/s each way
// (megabytes of UTF-16 text per second, for every codec alike).
//
// Texts: German and French word lists (wngerman, wfrench), a Bulgarian word
// list (wbulgarian), Russian and Japanese prose (vim-runtime's tutors), and
// a mixed text whose lines take turns among the German, Russian, Greek,
// Japanese and Chinese tutors.  A text whose file is missing is skipped.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include "tintl.h"

namespace {

using Text = std::vector<UChar>;

const char *const TUTORS = "/usr/share/vim/vim90/tutor/";

bool ReadFile(const std::string &path, std::string *bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    *bytes = all.str();
    return true;
}

Text FromUtf8(const std::string &bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    Text text(static_cast<size_t>(length));
    status = U_ZERO_ERROR;
    u_strFromUTF8(text.data(), length, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    return U_SUCCESS(status) ? text : Text{};
}

// Lines of the given files in turn, one from each, until all are used up.
Text Interleave(const std::vector<std::string> &paths)
{
    std::vector<std::istringstream> files;
    for (const std::string &path : paths) {
        std::string bytes;
        if (ReadFile(path, &bytes))
            files.emplace_back(bytes);
    }
    std::string mixed, line;
    for (bool any = true; any;) {
        any = false;
        for (auto &file : files)
            if (std::getline(file, line)) {
                mixed += line + '\n';
                any = true;
            }
    }
    return FromUtf8(mixed);
}

struct Sample {
    std::string name;
    Text text;
};

std::vector<Sample> LoadSamples()
{
    std::vector<Sample> samples;
    const std::string tutors = TUTORS;
    const std::pair<const char *, std::string> files[] = {
        {"german", "/usr/share/dict/ngerman"},          {"french", "/usr/share/dict/french"},
        {"bulgarian", "/usr/share/dict/bulgarian"},      {"russian", tutors + "tutor.ru.utf-8"},
        {"japanese", tutors + "tutor.ja.utf-8"},
    };
    for (const auto &[name, path] : files) {
        std::string bytes;
        if (ReadFile(path, &bytes))
            samples.push_back({name, FromUtf8(bytes)});
        else
            std::fprintf(stderr, "skipping %s: %s not found\n", name, path.c_str());
    }
    Text mixed = Interleave({tutors + "tutor.de.utf-8", tutors + "tutor.ru.utf-8", tutors + "tutor.el.utf-8",
                             tutors + "tutor.ja.utf-8", tutors + "tutor.zh.utf-8"});
    if (!mixed.empty())
        samples.push_back({"mixed", std::move(mixed)});
    return samples;
}

// ---------------------------------------------------------------------------
// The codecs, each as encode (UTF-16 to bytes) and decode (bytes to UTF-16).

size_t TintlEncode(const Text &text, std::vector<uint8_t> &out)
{
    uint32_t size = static_cast<uint32_t>(out.size());
    tuIntlCompressUnicode(reinterpret_cast<const uint16_t *>(text.data()), static_cast<uint32_t>(2 * text.size()),
                          out.data(), &size);
    return size;
}

size_t TintlDecode(const std::vector<uint8_t> &in, Text &out)
{
    tuIntlDecompressUnicode(in.data(), reinterpret_cast<uint16_t *>(out.data()), static_cast<uint32_t>(out.size()));
    return tuIntlGetCompUnicodeNoOfBytes(in.data()) / 2;
}

size_t IcuEncode(UConverter *conv, const Text &text, std::vector<uint8_t> &out)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(conv, reinterpret_cast<char *>(out.data()), static_cast<int32_t>(out.size()),
                                text.data(), static_cast<int32_t>(text.size()), &status);
    return U_SUCCESS(status) ? static_cast<size_t>(n) : 0;
}

size_t IcuDecode(UConverter *conv, const std::vector<uint8_t> &in, size_t inSize, Text &out)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const char *>(in.data()), static_cast<int32_t>(inSize), &status);
    return U_SUCCESS(status) ? static_cast<size_t>(n) : 0;
}

size_t Utf8Encode(const Text &text, std::vector<uint8_t> &out)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    u_strToUTF8(reinterpret_cast<char *>(out.data()), static_cast<int32_t>(out.size()), &n, text.data(),
                static_cast<int32_t>(text.size()), &status);
    return U_SUCCESS(status) ? static_cast<size_t>(n) : 0;
}

size_t Utf8Decode(const std::vector<uint8_t> &in, size_t inSize, Text &out)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &n, reinterpret_cast<const char *>(in.data()),
                  static_cast<int32_t>(inSize), &status);
    return U_SUCCESS(status) ? static_cast<size_t>(n) : 0;
}

enum Codec { TINTL, SCSU, BOCU, UTF8, CODECS };
const char *const CODEC_NAMES[CODECS] = {"tintl", "SCSU", "BOCU-1", "UTF-8"};

struct Converters {
    UConverter *scsu = nullptr;
    UConverter *bocu = nullptr;
};

size_t Encode(Codec codec, Converters &c, const Text &text, std::vector<uint8_t> &out)
{
    switch (codec) {
    case TINTL: return TintlEncode(text, out);
    case SCSU: return IcuEncode(c.scsu, text, out);
    case BOCU: return IcuEncode(c.bocu, text, out);
    default: return Utf8Encode(text, out);
    }
}

size_t Decode(Codec codec, Converters &c, const std::vector<uint8_t> &in, size_t inSize, Text &out)
{
    switch (codec) {
    case TINTL: return TintlDecode(in, out);
    case SCSU: return IcuDecode(c.scsu, in, inSize, out);
    case BOCU: return IcuDecode(c.bocu, in, inSize, out);
    default: return Utf8Decode(in, inSize, out);
    }
}

// ---------------------------------------------------------------------------
// Results: bytes per character, and MB/s of UTF-16 text each way.

struct Result {
    double bytesPerChar = 0;
    double encodeMBs = 0;
    double decodeMBs = 0;
};
std::map<std::string, Result> results; // by "text/codec"

void BenchEncode(benchmark::State &state, const Sample *sample, Codec codec, Converters *c)
{
    std::vector<uint8_t> out(4 * sample->text.size() + 16);
    size_t size = 0;
    for (auto _ : state) {
        size = Encode(codec, *c, sample->text, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * sample->text.size()));
    const double bytesPerChar = static_cast<double>(size) / static_cast<double>(sample->text.size());
    state.counters["bytes/char"] = bytesPerChar;
    results[sample->name + "/" + CODEC_NAMES[codec]].bytesPerChar = bytesPerChar;
}

void BenchDecode(benchmark::State &state, const Sample *sample, Codec codec, Converters *c)
{
    std::vector<uint8_t> encoded(4 * sample->text.size() + 16);
    const size_t size = Encode(codec, *c, sample->text, encoded);
    Text out(sample->text.size() + 16);
    if (Decode(codec, *c, encoded, size, out) != sample->text.size() ||
        !std::equal(sample->text.begin(), sample->text.end(), out.begin())) {
        state.SkipWithError("round trip differs");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Decode(codec, *c, encoded, size, out));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * sample->text.size()));
}

// Records each run's MB/s as it is reported.
class Recorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // With repetitions, only their median counts.
            if (run.run_type == Run::RT_Aggregate ? run.aggregate_name != "median" : run.repetitions > 1)
                continue;
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name; // "encode/text/codec"
            const size_t slash = name.find('/');
            const auto bytes = run.counters.find("bytes_per_second");
            if (slash == std::string::npos || bytes == run.counters.end())
                continue;
            Result &result = results[name.substr(slash + 1)];
            (name.compare(0, slash, "encode") == 0 ? result.encodeMBs : result.decodeMBs) = bytes->second.value / 1e6;
        }
    }
};

void PrintSummary(const std::vector<Sample> &samples)
{
    std::printf("\nMB/s are megabytes of UTF-16 text per second; ratios are tintl over the other codec\n");
    std::printf("(speed: above 1 is faster; size: below 1 is smaller).\n\n");
    std::printf("%-10s %-7s %9s %10s %10s %11s %11s %10s\n", "text", "codec", "bytes/ch", "enc MB/s", "dec MB/s",
                "enc ratio", "dec ratio", "size ratio");
    for (const Sample &sample : samples) {
        const Result &own = results[sample.name + "/tintl"];
        for (int codec = 0; codec < CODECS; ++codec) {
            const Result &r = results[sample.name + "/" + CODEC_NAMES[codec]];
            std::printf("%-10s %-7s %9.3f %10.0f %10.0f", sample.name.c_str(), CODEC_NAMES[codec], r.bytesPerChar,
                        r.encodeMBs, r.decodeMBs);
            if (codec != TINTL && r.encodeMBs > 0 && r.decodeMBs > 0 && r.bytesPerChar > 0)
                std::printf(" %10.2fx %10.2fx %10.3f", own.encodeMBs / r.encodeMBs, own.decodeMBs / r.decodeMBs,
                            own.bytesPerChar / r.bytesPerChar);
            std::printf("\n");
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    UErrorCode status = U_ZERO_ERROR;
    Converters converters;
    converters.scsu = ucnv_open("SCSU", &status);
    converters.bocu = ucnv_open("BOCU-1", &status);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "cannot open the ICU converters: %s\n", u_errorName(status));
        return 1;
    }
    const std::vector<Sample> samples = LoadSamples();
    for (const Sample &sample : samples) {
        std::printf("%s: %zu characters\n", sample.name.c_str(), sample.text.size());
        for (int codec = 0; codec < CODECS; ++codec) {
            const std::string suffix = sample.name + "/" + CODEC_NAMES[codec];
            benchmark::RegisterBenchmark(("encode/" + suffix).c_str(), BenchEncode, &sample, Codec(codec),
                                         &converters);
            benchmark::RegisterBenchmark(("decode/" + suffix).c_str(), BenchDecode, &sample, Codec(codec),
                                         &converters);
        }
    }
    // Five repetitions, reported as their median, unless asked otherwise.
    std::vector<char *> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5", aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions, aggregates});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    PrintSummary(samples);
    ucnv_close(converters.scsu);
    ucnv_close(converters.bocu);
    benchmark::Shutdown();
    return 0;
}
