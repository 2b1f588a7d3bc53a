// tuIntlTranslateStr side by side with ICU (ucnv_toUChars, ucnv_fromUChars,
// ucnv_convertEx) and glibc iconv, on the same text, with the library's
// tables built from the same ICU converters.  Prints input MB/s of each and,
// at the end, each one's ratio to ICU.
//
// Text: the word lists of wngerman, wfrench, wspanish and wbulgarian
// (/usr/share/dict) and the Japanese manual pages of manpages-ja; install
// them first (apt-get install wngerman wfrench wspanish wbulgarian
// manpages-ja).  Lines that a code page cannot hold are left out, so that
// all three translate exactly the same characters.  Each text is run as one
// call on 64 KiB and on 4 MiB, and line by line (one word per call, as
// applications call it) over the 64 KiB.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdlib.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codepage.h"
#include "tablefile.h"
#include "tintl.h"

namespace {

constexpr size_t SMALL = 64 << 10;
constexpr size_t LARGE = 4 << 20;

// ---- ICU helpers ------------------------------------------------------------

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

std::vector<std::u16string> ReadLines(const std::string &command)
{
    std::vector<std::u16string> lines;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    char buffer[8192];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        size_t n = std::strlen(buffer);
        while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r'))
            buffer[--n] = 0;
        if (n == 0 || buffer[0] == '.' || buffer[0] == '\'')
            continue;  // manual page requests
        std::u16string line(n, u'\0');
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(reinterpret_cast<UChar *>(line.data()), static_cast<int32_t>(n), &length, buffer,
                      static_cast<int32_t>(n), &status);
        if (U_FAILURE(status))
            continue;
        line.resize(static_cast<size_t>(length));
        // Some code pages' control characters 0x1A, 0x1C and 0x7F are
        // rotated in ICU's tables and not in the library's.
        if (line.find_first_of(u"\u001A\u001C\u007F") != std::u16string::npos)
            continue;
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

// ---- The texts ----------------------------------------------------------------

// One text: its lines in the source form of a path, joined with '\n' and cut
// at a line boundary.
struct Text {
    std::string bytes;                 // the text at its size
    std::vector<std::pair<size_t, size_t>> lines;  // offset and length of each line
};

Text Join(const std::vector<std::string> &lines, size_t size, size_t newline)
{
    Text text;
    if (lines.empty())
        return text;
    std::string nl = newline == 2 ? std::string("\n\0", 2) : std::string("\n");
    for (size_t i = 0;; i = (i + 1) % lines.size()) {
        if (text.bytes.size() + lines[i].size() + nl.size() > size)
            break;
        text.lines.push_back({text.bytes.size(), lines[i].size()});
        text.bytes += lines[i];
        text.bytes += nl;
    }
    return text;
}

struct Corpus {
    std::string name;           // e.g. "de"
    CodePageId cp;              // its code page
    CodePageId other;           // a second single-byte code page for sb->sb, or 0
    std::vector<std::string> inCp;     // lines in cp (held by cp and by other)
    std::vector<std::string> inUtf16;  // the same lines in UTF-16LE
};

Corpus MakeCorpus(const std::string &name, CodePageId cp, CodePageId other, const std::string &command)
{
    Corpus corpus{name, cp, other, {}, {}};
    UConverter *converter = OpenIcu(cp);
    UConverter *second = other ? OpenIcu(other) : nullptr;
    std::string encoded, scratch;
    for (const std::u16string &line : ReadLines(command)) {
        if (!Encode(converter, line, &encoded))
            continue;
        if (second && !Encode(second, line, &scratch))
            continue;
        corpus.inCp.push_back(encoded);
        corpus.inUtf16.emplace_back(reinterpret_cast<const char *>(line.data()), line.size() * 2);
    }
    ucnv_close(converter);
    if (second)
        ucnv_close(second);
    return corpus;
}

// ---- The three translators ------------------------------------------------------

enum class Path { ToUtf16, FromUtf16, ByteToByte };

struct Job {
    Path path;
    CodePageId fromCp, toCp;  // tintl's view
    Text text;
    bool perLine;
};

IntlHandle *g_handle = nullptr;

size_t RunTintl(const Job &job, const char *src, size_t length, char *dst)
{
    IntlStatus status = tuIntlTranslateStr(g_handle, job.fromCp, src, static_cast<uint32_t>(length), job.toCp, dst,
                                           0, 0);
    if (status != INTL_OK) {
        std::fprintf(stderr, "tuIntlTranslateStr failed: 0x%X\n", status);
        std::exit(1);
    }
    if (job.path == Path::FromUtf16)
        return length / 2;
    return 0;
}

struct Icu {
    UConverter *from = nullptr;  // the source code page (or the target for FromUtf16)
    UConverter *to = nullptr;    // the target for ByteToByte
    UChar pivot[1024];
};

size_t RunIcu(const Job &job, Icu *icu, const char *src, size_t length, char *dst, size_t room)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    switch (job.path) {
    case Path::ToUtf16:
        n = ucnv_toUChars(icu->from, reinterpret_cast<UChar *>(dst), static_cast<int32_t>(room / 2), src,
                          static_cast<int32_t>(length), &status);
        break;
    case Path::FromUtf16:
        n = ucnv_fromUChars(icu->from, dst, static_cast<int32_t>(room), reinterpret_cast<const UChar *>(src),
                            static_cast<int32_t>(length / 2), &status);
        break;
    case Path::ByteToByte: {
        char *target = dst;
        const char *source = src;
        UChar *pivotSource = icu->pivot, *pivotTarget = icu->pivot;
        ucnv_convertEx(icu->to, icu->from, &target, dst + room, &source, src + length, icu->pivot, &pivotSource,
                       &pivotTarget, icu->pivot + 1024, true, true, &status);
        n = static_cast<int32_t>(target - dst);
        break;
    }
    }
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "ICU failed: %s\n", u_errorName(status));
        std::exit(1);
    }
    return static_cast<size_t>(n);
}

const char *IconvName(CodePageId cp)
{
    switch (cp) {
    case CP_UNICODE: return "UTF-16LE";
    case CP_SJIS: return "CP932";
    case 1252: return "CP1252";
    case 1251: return "CP1251";
    case 850: return "CP850";
    case 866: return "CP866";
    default: return nullptr;
    }
}

size_t RunIconv(iconv_t cd, const char *src, size_t length, char *dst, size_t room)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(src);
    char *out = dst;
    size_t inLeft = length, outLeft = room;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) {
        std::fprintf(stderr, "iconv failed after %zu bytes\n", length - inLeft);
        std::exit(1);
    }
    return room - outLeft;
}

enum class Impl { Tintl, Icu, Iconv };
const char *const kImplNames[] = {"tintl", "icu", "iconv"};

void Bench(benchmark::State &state, const Job &job, Impl impl)
{
    std::vector<char> dst(job.text.bytes.size() * 2 + 64);
    Icu icu;
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    if (impl == Impl::Icu) {
        CodePageId page = job.path == Path::FromUtf16 ? job.toCp : job.fromCp;
        icu.from = OpenIcu(page);
        if (job.path == Path::ByteToByte)
            icu.to = OpenIcu(job.toCp);
    } else if (impl == Impl::Iconv) {
        cd = iconv_open(IconvName(job.toCp), IconvName(job.fromCp));
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            state.SkipWithError("iconv_open failed");
            return;
        }
    }
    const char *base = job.text.bytes.data();
    auto one = [&](const char *src, size_t length) {
        switch (impl) {
        case Impl::Tintl: RunTintl(job, src, length, dst.data()); break;
        case Impl::Icu: RunIcu(job, &icu, src, length, dst.data(), dst.size()); break;
        case Impl::Iconv: RunIconv(cd, src, length, dst.data(), dst.size()); break;
        }
    };
    for (auto _ : state) {
        if (job.perLine) {
            for (const auto &line : job.text.lines)
                one(base + line.first, line.second);
        } else {
            one(base, job.text.bytes.size());
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    size_t bytes = job.text.bytes.size();
    if (job.perLine) {
        bytes = 0;
        for (const auto &line : job.text.lines)
            bytes += line.second;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    if (icu.from)
        ucnv_close(icu.from);
    if (icu.to)
        ucnv_close(icu.to);
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
}

// Compares the three outputs on the whole text once before timing.
void CheckSameOutput(const std::string &name, const Job &job)
{
    size_t room = job.text.bytes.size() * 2 + 64;
    std::vector<char> mine(room), theirs(room);
    const char *src = job.text.bytes.data();
    size_t length = job.text.bytes.size();
    size_t n = RunTintl(job, src, length, mine.data());
    if (job.path == Path::ToUtf16)
        n = length * 2;
    if (job.path == Path::ByteToByte)
        n = length;
    if (job.fromCp == CP_SJIS || job.toCp == CP_SJIS) {
        // No length is reported for Shift-JIS output: take ICU's.
        n = 0;
    }
    Icu icu;
    icu.from = OpenIcu(job.path == Path::FromUtf16 ? job.toCp : job.fromCp);
    if (job.path == Path::ByteToByte)
        icu.to = OpenIcu(job.toCp);
    size_t m = RunIcu(job, &icu, src, length, theirs.data(), room);
    if (job.path == Path::ToUtf16)
        m *= 2;
    if (n == 0)
        n = m;
    if (n != m || std::memcmp(mine.data(), theirs.data(), n) != 0) {
        size_t at = 0;
        while (at < std::min(n, m) && mine[at] == theirs[at])
            ++at;
        std::fprintf(stderr, "warning: %s: output differs from ICU's at byte %zu:", name.c_str(), at);
        for (size_t i = at & ~size_t{1}; i < at + 6 && i < std::min(n, m); ++i)
            std::fprintf(stderr, " %02X/%02X", static_cast<uint8_t>(mine[i]), static_cast<uint8_t>(theirs[i]));
        std::fprintf(stderr, "\n");
    }
    ucnv_close(icu.from);
    if (icu.to)
        ucnv_close(icu.to);
    iconv_t cd = iconv_open(IconvName(job.toCp), IconvName(job.fromCp));
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        std::vector<char> other(room);
        size_t k = RunIconv(cd, src, length, other.data(), room);
        size_t differ = 0;
        for (size_t i = 0; i < std::min(k, n); ++i)
            differ += other[i] != theirs[i];
        if (k != n || differ)
            std::fprintf(stderr, "note: %s: iconv's mapping differs from ICU's in %zu bytes (length %zu vs %zu)\n",
                         name.c_str(), differ, k, n);
        iconv_close(cd);
    }
}

// Collects bytes/s by case and prints each one's ratio to ICU at the end.
// Run with --benchmark_repetitions=5 (or more) on a shared machine.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            std::string name = run.benchmark_name();
            size_t slash = name.rfind('/');
            auto it = run.counters.find("bytes_per_second");
            if (slash == std::string::npos || it == run.counters.end())
                continue;
            std::string group = name.substr(0, slash);
            if (speeds_.find(group) == speeds_.end())
                order_.push_back(group);
            // With --benchmark_repetitions the fastest repetition counts:
            // on a busy machine it is the one least disturbed.
            double &best = speeds_[group][name.substr(slash + 1)];
            best = std::max(best, static_cast<double>(it->second.value));
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-32s %10s %10s %10s %8s %8s\n", "case", "tintl MB/s", "ICU MB/s", "iconv MB/s", "tintl/ICU",
                    "iconv/ICU");
        // Interleaved runs arrive in any order: print by case.
        std::sort(order_.begin(), order_.end());
        for (const std::string &group : order_) {
            auto &speed = speeds_[group];
            double icu = speed["icu"];
            auto ratio = [&](const char *impl) { return icu > 0 ? speed[impl] / icu : 0.0; };
            std::printf("%-32s %10.1f %10.1f %10.1f %8.2f %8.2f\n", group.c_str(), speed["tintl"] / 1e6, icu / 1e6,
                        speed["iconv"] / 1e6, ratio("tintl"), ratio("iconv"));
        }
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, std::map<std::string, double>> speeds_;
};

std::string MakeTableFile(const std::vector<CodePageId> &cps)
{
    tablefile::TableFile file;
    std::vector<std::string> converters;
    for (CodePageId cp : cps) {
        std::string error;
        if (!icudata::BuildCodePage(cp, &file.conv, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        if (cp != CP_SJIS)
            converters.push_back(icudata::ConverterName(cp));
    }
    std::string error;
    if (!icudata::BuildFallbackTable(converters, &file.fallback, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    char directory[] = "/tmp/tintl-bench-XXXXXX";
    if (!mkdtemp(directory)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    if (!tablefile::SaveFile(std::string(directory) + "/TUINTL.TB", tablefile::Write(file))) {
        std::fprintf(stderr, "cannot write the table file\n");
        std::exit(1);
    }
    return directory;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);

    std::string directory = MakeTableFile({1252, 1251, 850, 866, CP_SJIS});
    if (tuIntlInit(directory.c_str(), 0, "en", &g_handle) != INTL_OK) {
        std::fprintf(stderr, "tuIntlInit failed\n");
        return 1;
    }

    std::vector<Corpus> corpora;
    corpora.push_back(MakeCorpus("de", 1252, 850, "cat /usr/share/dict/ngerman"));
    corpora.push_back(MakeCorpus("fr", 1252, 850, "cat /usr/share/dict/french"));
    corpora.push_back(MakeCorpus("es", 1252, 850, "cat /usr/share/dict/spanish"));
    corpora.push_back(MakeCorpus("bg", 1251, 866, "cat /usr/share/dict/bulgarian"));
    corpora.push_back(MakeCorpus("ja", CP_SJIS, 0, "zcat -f /usr/share/man/ja/man*/*.gz 2>/dev/null"));

    // Jobs live as long as the benchmarks that point at them.
    static std::vector<std::unique_ptr<Job>> jobs;
    for (const Corpus &corpus : corpora) {
        if (corpus.inCp.empty()) {
            std::fprintf(stderr, "no text for %s: is its package installed?\n", corpus.name.c_str());
            continue;
        }
        std::string cpName = "cp" + std::to_string(corpus.cp);
        struct Variant {
            Path path;
            CodePageId fromCp, toCp;
            std::string label;
        };
        std::vector<Variant> variants = {
            {Path::ToUtf16, corpus.cp, CP_UNICODE, cpName + "-to-utf16"},
            {Path::FromUtf16, CP_UNICODE, corpus.cp, "utf16-to-" + cpName},
        };
        if (corpus.other)
            variants.push_back({Path::ByteToByte, corpus.cp, corpus.other,
                                cpName + "-to-cp" + std::to_string(corpus.other)});
        for (const Variant &variant : variants) {
            const auto &lines = variant.path == Path::FromUtf16 ? corpus.inUtf16 : corpus.inCp;
            size_t newline = variant.path == Path::FromUtf16 ? 2 : 1;
            for (int size = 0; size < 3; ++size) {
                auto job = std::make_unique<Job>();
                job->path = variant.path;
                job->fromCp = variant.fromCp;
                job->toCp = variant.toCp;
                job->text = Join(lines, size == 1 ? LARGE : SMALL, newline);
                job->perLine = size == 2;
                std::string group = variant.label + "/" + corpus.name + "/" +
                                    (size == 0 ? "64K" : size == 1 ? "4M" : "line");
                if (size < 2)
                    CheckSameOutput(group, *job);
                for (Impl impl : {Impl::Tintl, Impl::Icu, Impl::Iconv}) {
                    const Job *pointer = job.get();
                    benchmark::RegisterBenchmark((group + "/" + kImplNames[static_cast<int>(impl)]).c_str(),
                                                 [pointer, impl](benchmark::State &state) {
                                                     Bench(state, *pointer, impl);
                                                 });
                }
                jobs.push_back(std::move(job));
            }
        }
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    tuIntlTerminate(g_handle);
    unlink((directory + "/TUINTL.TB").c_str());
    rmdir(directory.c_str());
    return 0;
}
