// tintl sort: sorting within a memory budget.  Lines are read into an
// arena up to the budget, their keys built side by side (each thread with
// its own handle), sorted there (sort_memory.cpp), and written with their
// keys to temporary files when more input follows, a part of the run a
// thread (sort_runs.cpp).  The runs are then merged by their keys' bytes,
// the last straight from memory: in ranges side by side, one a thread,
// or (past kFanIn runs, which are first merged kFanIn at a time) on one.
#include "sort/sort.h"

#include "toolkit/cleanup.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace cli::sort {

namespace {

// ---- the arena -----------------------------------------------------------------

// Text and keys grow from the bottom, records from the top down, with room
// for as many records again as scratch space for the merge sort.
struct Arena {
    char *base = nullptr;
    size_t size = 0, low = 0, count = 0;
    ~Arena()
    {
        if (base)
            munmap(base, size);
    }
    Record *Top() const { return reinterpret_cast<Record *>(base + size) - count; }
    bool Fits(size_t bytes) const { return low + bytes + 2 * (count + 1) * sizeof(Record) <= size; }
};


// Mapped rather than allocated: pages count only once they are used, so a
// small input under a large budget stays small.  With shrink, a budget the
// system cannot map (-S 200% under an address-space limit) is halved until
// it can, as sort(1) does with its buffer.
bool Reserve(Arena &arena, size_t size, bool shrink = false)
{
    size = (size + 4095) & ~size_t(4095);
    void *base;
    while ((base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1,
                        0)) == MAP_FAILED &&
           shrink && size > (1 << 20))
        size = (size / 2 + 4095) & ~size_t(4095);
    if (base == MAP_FAILED) {
        Error("out of memory: %zu bytes for the sort buffer (try a smaller -S)", size);
        return false;
    }
#ifdef MADV_HUGEPAGE
    // Large pages: a fault for every 2 MiB filled rather than every 4 KiB.
    madvise(base, size, MADV_HUGEPAGE);
#endif
    if (arena.base)
        munmap(arena.base, arena.size);
    arena = {};
    arena.base = static_cast<char *>(base);
    arena.size = size;
    return true;
}

// Adds a record's block (from BuildRecord); false when it does not fit
// (and the arena holds other lines).
bool Add(const SortSettings &s, Arena &arena, std::string_view block, size_t length, bool bad)
{
    size_t need = block.size();
    if (!arena.Fits(need)) {
        if (arena.count)
            return false;
        // One line larger than the budget: the arena grows to hold it.
        Arena bigger;
        if (!Reserve(bigger, need + 2 * sizeof(Record) + 64))
            std::exit(EXIT_USAGE);  // the message is out; the temporaries go at exit
        std::swap(arena.base, bigger.base);
        std::swap(arena.size, bigger.size);
        arena.low = 0;
    }
    char *text = arena.base + arena.low;
    std::memcpy(text, block.data(), need);
    arena.low += need;
    ++arena.count;
    *arena.Top() = MakeRecord(s, text, static_cast<uint32_t>(length), bad);
    return true;
}

// ---- building records side by side -------------------------------------------

// A block of whole lines as read, for BuildBatch.
struct Batch {
    std::string_view text;   // the lines with their terminators (the file's last may have none)
    uint64_t firstLine = 0;  // the first line's number in its file
};
// One thread's share of a batch: its records' blocks back to back.
struct alignas(64) Built {  // a cache line of its own: each thread writes its own
    std::string blocks;
    std::vector<size_t> sizes, badAt;  // badAt SIZE_MAX for a valid line
    std::vector<uint32_t> lengths;     // the lines' lengths
    size_t bad = 0;                    // lines not valid in the encoding
    size_t tooLong = SIZE_MAX;         // the first line longer than kMaxLine, where it stopped
};

// Where the terminator after from is, or text's end.
size_t FindTerminator(const SortSettings &s, std::string_view text, size_t from)
{
    if (s.terminator.size() == 1) {
        const void *hit = std::memchr(text.data() + from, s.terminator[0], text.size() - from);
        return hit ? static_cast<size_t>(static_cast<const char *>(hit) - text.data()) : text.size();
    }
    for (; from + 1 < text.size(); from += 2)
        if (text[from] == s.terminator[0] && text[from + 1] == s.terminator[1])
            return from;
    return text.size();
}

// Where the first line that starts at or after from begins.
size_t LineStart(const SortSettings &s, std::string_view text, size_t from)
{
    size_t step = s.terminator.size();
    from -= from % step;
    if (from == 0)
        return 0;
    return std::min(text.size(), FindTerminator(s, text, from - step) + step);
}

// Builds the batch's records, a slice of lines a comparer; false when the
// library failed.
bool BuildBatch(std::vector<Comparer> &comparers, const Batch &batch, std::vector<Built> &built)
{
    const SortSettings &s = *comparers[0].s;
    std::string_view text = batch.text;
    size_t parts = text.size() < (64 << 10) ? 1 : comparers.size(), step = s.terminator.size();
    std::vector<size_t> starts;
    for (size_t t = 0; t < parts; ++t)
        starts.push_back(LineStart(s, text, text.size() * t / parts));
    starts.push_back(text.size());
    for (auto &b : built) {
        b.blocks.clear();
        b.sizes.clear();
        b.badAt.clear();
        b.lengths.clear();
        b.bad = 0;
        b.tooLong = SIZE_MAX;
    }
    RunParallel(parts, [&](size_t t) {
        Built &out = built[t];
        for (size_t p = starts[t]; p < starts[t + 1];) {
            size_t end = FindTerminator(s, text, p);
            std::string_view line = text.substr(p, end - p);
            p = std::min(text.size(), end + step);
            if (line.size() > kMaxLine) {
                out.tooLong = out.sizes.size();
                return;
            }
            size_t badAt = 0, at = out.blocks.size();
            bool good = AppendRecord(comparers[t], line, out.blocks, &badAt);
            if (comparers[t].failure != INTL_OK)
                return;
            out.sizes.push_back(out.blocks.size() - at);
            out.badAt.push_back(good ? SIZE_MAX : badAt);
            out.lengths.push_back(static_cast<uint32_t>(line.size()));
            out.bad += good ? 0 : 1;
        }
    });
    for (const auto &c : comparers)
        if (c.failure != INTL_OK)
            return false;
    return true;
}

// Adds all of a built batch to the arena, the parts side by side; false
// (and nothing added) when it does not all fit.
bool AddAll(const SortSettings &s, Arena &arena, const std::vector<Built> &built)
{
    size_t bytes = 0, records = 0;
    std::vector<size_t> low, first;
    for (const auto &part : built) {
        low.push_back(arena.low + bytes);
        first.push_back(arena.count + records);
        bytes += part.blocks.size();
        records += part.sizes.size();
    }
    if (arena.low + bytes + 2 * (arena.count + records) * sizeof(Record) > arena.size)
        return false;
    RunParallel(built.size(), [&](size_t t) {
        const Built &part = built[t];
        char *text = arena.base + low[t];
        std::memcpy(text, part.blocks.data(), part.blocks.size());
        // Record j of the arena is the j-th from the top.
        Record *slot = reinterpret_cast<Record *>(arena.base + arena.size) - first[t];
        for (size_t k = 0; k < part.sizes.size(); ++k) {
            *--slot = MakeRecord(s, text, part.lengths[k], part.badAt[k] != SIZE_MAX);
            text += part.sizes[k];
        }
    });
    arena.low += bytes;
    arena.count += records;
    return true;
}

// The records in input order, sorted.
bool SortArena(Arena &arena, std::vector<Comparer> &comparers, const SortSettings &s, Record **records)
{
    Record *top = arena.Top();
    std::reverse(top, top + arena.count);
    SortRecords(comparers, top, top - arena.count, arena.count, LastResort(s));
    *records = top;
    for (const auto &c : comparers)
        if (c.failure != INTL_OK)
            return false;
    return true;
}

// ---- merging -------------------------------------------------------------------

constexpr size_t kFanIn = 32;

// One input of a merge: a file (an input or a run) or the records left in
// memory.
struct Source {
    LineReader reader;
    bool file = false, warn = false;
    bool run = false;  // a run this sort wrote: records, not lines
    RunReader runReader;
    std::vector<std::string> parts;  // the run's files, read in turn
    size_t part = 0, chunk = 0;
    const Record *to = nullptr;  // where a merge of one range stops (the first record not before it)
    std::string block;
    const Record *records = nullptr;
    size_t next = 0, count = 0;
    Record current{};
};

// A run: one file, or for a run this sort wrote its parts in order (part
// j holds the records from splitter j - 1 up to splitter j, see SortFiles).
// Every kSampleEvery-th record of a run's part starts afresh (not coded
// against the one before) and is kept as a sample: where the merge of a
// range starts reading, and what its splitters are taken from.
constexpr size_t kSampleEvery = 4096;
struct Sample {
    std::string block;
    uint32_t length = 0;
    bool bad = false;
    size_t part = 0;      // the file
    uint64_t offset = 0;  // where the record starts in it
};
struct Run {
    std::vector<std::string> paths;
    bool temporary = false;  // a run this sort wrote (else an input of -m)
    std::vector<Sample> samples;  // in order
};
// Where a merge of one range reads a run: from a part and offset, its
// records from the first not before from up to the first not before to
// (null: the run's start, its end).
struct Start {
    size_t part = 0;
    uint64_t offset = 0;
    const Record *from = nullptr, *to = nullptr;
};

void RemoveRuns(const std::vector<Run> &runs)
{
    for (const auto &run : runs)
        if (run.temporary)
            for (const auto &path : run.paths)
                cleanup::Forget(path, true);
}

bool CheckLength(const LineReader &r, std::string_view line)
{
    if (line.size() <= kMaxLine)
        return true;
    Error("%s:%llu: a line longer than 4 GiB", DisplayName(r.name).c_str(),
          static_cast<unsigned long long>(r.lineNumber));
    return false;
}

constexpr size_t kAhead = 8;

// Reads the source's next record; false at its end.
bool Advance(Comparer &c, Source &src, bool *failed)
{
    const SortSettings &s = *c.s;
    *failed = false;
    if (!src.file) {
        if (src.next == src.count)
            return false;
        // The lines are read in sorted order, all over the arena: the
        // next few are fetched ahead.
        if (src.next + kAhead < src.count)
            __builtin_prefetch(src.records[src.next + kAhead].text);
        src.current = src.records[src.next++];
        return true;
    }
    while (src.run) {
        if (NextRecord(src.runReader, s, &src.current, failed))
            return !src.to || CompareRecords(c, src.current, *src.to, LastResort(s)) < 0;
        if (*failed || src.part + 1 >= src.parts.size())
            return false;
        CloseRunReader(src.runReader);
        if (!OpenRunReader(src.runReader, src.parts[++src.part], src.chunk)) {
            *failed = true;
            return false;
        }
    }
    std::string_view line;
    if (!NextLine(src.reader, s, &line, failed))
        return false;
    if (!CheckLength(src.reader, line)) {
        *failed = true;
        return false;
    }
    size_t badAt = 0;
    bool good = BuildRecord(c, line, src.block, &badAt);
    if (c.failure != INTL_OK) {
        *failed = true;
        return false;
    }
    if (!good && src.warn)
        WarnBadLine(s, src.reader.name, src.reader.lineNumber, line, badAt);
    src.current = MakeRecord(s, src.block.data(), static_cast<uint32_t>(line.size()), !good);
    return true;
}

// Writes what passes -u (the first of equal records) and keeps a copy of
// it to compare the next one with.
struct Writer {
    const SortSettings &s;
    Comparer &c;
    bool (*write)(void *, const Record &);
    void *target;
    std::string last = {};
    bool any = false;

    bool Put(const Record &r)
    {
        if (s.unique) {
            Record previous{last.data(), static_cast<uint32_t>(last.size()), 0};
            if (any) {
                previous.length = lastLength;
                previous.bad = lastBad;
                previous.prefix = lastPrefix;
                if (CompareRecords(c, previous, r, false) == 0)
                    return true;
            }
            last.assign(r.text, RecordSize(s, r));
            lastLength = r.length;
            lastBad = r.bad;
            lastPrefix = r.prefix;
            any = true;
        }
        return write(target, r);
    }
    uint32_t lastLength = 0, lastBad = 0;
    uint64_t lastPrefix = 0;
};

bool WriteToOutput(void *target, const Record &r)
{
    auto *out = static_cast<std::pair<Output *, const SortSettings *> *>(target);
    return WriteLine(*out->first, *out->second, {r.text, r.length});
}

struct RunFile {
    RunWriter writer;
    const SortSettings *s;
};
bool WriteToRun(void *target, const Record &r)
{
    auto *run = static_cast<RunFile *>(target);
    return WriteRecord(run->writer, *run->s, r);
}

// A new temporary run, in the -T directories in turn.
bool OpenRun(const SortSettings &s, Run &run, RunFile &file, AlignedBuffer &buffer)
{
    static size_t turn = 0;
    const std::string &dir = s.tempDirs[turn++ % s.tempDirs.size()];
    if (!OpenRunWriter(file.writer, dir, buffer))
        return false;
    run.paths.push_back(file.writer.path);
    run.temporary = true;
    file.s = &s;
    return true;
}

// Closes a run; a failed write, cut or close is reported whether or not
// the merge itself went well.
bool CloseRun(RunFile &file, bool ok) { return CloseRunWriter(file.writer, true) && ok; }

// Merges runs (and, last, the records in memory) into put.
// With starts (one a run), only the range they give.
bool MergeInto(const SortSettings &s, Comparer &c, const std::vector<Run> &runs, const Record *memory,
               size_t memoryCount, size_t chunk, bool warn, Writer &writer, const std::vector<Start> &starts = {})
{
    std::vector<Source> sources(runs.size() + (memoryCount ? 1 : 0));
    bool ok = true;
    for (size_t i = 0; i < runs.size() && ok; ++i) {
        Start start = starts.empty() ? Start{} : starts[i];
        sources[i].file = true;
        sources[i].warn = warn && !runs[i].temporary;
        sources[i].run = runs[i].temporary;
        sources[i].parts = runs[i].paths;
        sources[i].part = start.part;
        sources[i].chunk = chunk;
        sources[i].to = start.to;
        ok = runs[i].temporary
                 ? OpenRunReader(sources[i].runReader, runs[i].paths[start.part], chunk, start.offset)
                 : OpenReader(sources[i].reader, runs[i].paths[0], chunk, s.signature);
    }
    if (memoryCount) {
        sources.back().records = memory;
        sources.back().count = memoryCount;
    }
    // A tournament tree of losers over the sources (leaf i at node k + i):
    // log2(k) comparisons a line.  Ties go to the earlier source, which
    // holds the earlier input; a source at its end loses every match.
    size_t k = sources.size();
    std::vector<bool> done(k, false);
    bool lastResort = LastResort(s);
    for (size_t i = 0; i < k && ok; ++i) {
        bool failed;
        done[i] = !Advance(c, sources[i], &failed);
        // A range starts at its first record not before from.
        const Record *from = i < starts.size() ? starts[i].from : nullptr;
        while (!failed && !done[i] && from && CompareRecords(c, sources[i].current, *from, lastResort) < 0)
            done[i] = !Advance(c, sources[i], &failed);
        ok = !failed;
    }
    auto beats = [&](size_t x, size_t y) {
        if (done[x] || done[y])
            return !done[x];
        int d = CompareRecords(c, sources[x].current, sources[y].current, lastResort);
        return d < 0 || (d == 0 && x < y);
    };
    std::vector<size_t> losers(std::max<size_t>(k, 1)), winners(2 * k);
    for (size_t i = 0; i < k; ++i)
        winners[k + i] = i;
    for (size_t node = k - 1; k > 1 && node >= 1; --node) {
        size_t a = winners[2 * node], b = winners[2 * node + 1];
        bool first = beats(a, b);
        winners[node] = first ? a : b;
        losers[node] = first ? b : a;
    }
    losers[0] = k > 1 ? winners[1] : 0;
    while (ok && k && !done[losers[0]]) {
        size_t w = losers[0];
        if (!writer.Put(sources[w].current)) {
            ok = false;
            break;
        }
        bool failed;
        done[w] = !Advance(c, sources[w], &failed);
        ok = !failed;
        for (size_t node = (w + k) / 2; node >= 1; node /= 2)
            if (beats(losers[node], w))
                std::swap(losers[node], w);
        losers[0] = w;
    }
    for (auto &src : sources)
        if (src.run)
            CloseRunReader(src.runReader);
        else if (src.file)
            CloseReader(src.reader);
    return ok;
}

size_t MergeChunk(const SortSettings &s)
{
    return std::clamp<size_t>(s.memory / 16 / (kFanIn + 1), 16 << 10, 4 << 20);
}

// Merges the first kFanIn runs into one until at most kFanIn are left
// (counting the records in memory as one).
bool ReduceRuns(const SortSettings &s, Comparer &c, std::vector<Run> &runs, bool memoryRun, bool warn)
{
    AlignedBuffer buffer;
    if (!buffer.Resize(1 << 20)) {
        Error("out of memory");
        return false;
    }
    while (runs.size() + (memoryRun ? 1 : 0) > kFanIn) {
        std::vector<Run> group(runs.begin(), runs.begin() + kFanIn);
        Run merged;
        RunFile file;
        if (!OpenRun(s, merged, file, buffer))
            return false;
        if (s.debug)
            std::fprintf(stderr, "%s: merging %zu runs into %s\n", g_command, group.size(), merged.paths[0].c_str());
        Writer writer{s, c, WriteToRun, &file};
        bool ok = MergeInto(s, c, group, nullptr, 0, MergeChunk(s), warn, writer);
        if (!CloseRun(file, ok) || c.failure != INTL_OK)
            return false;
        RemoveRuns(group);
        runs.erase(runs.begin(), runs.begin() + kFanIn);
        runs.insert(runs.begin(), merged);
    }
    return true;
}

bool LibraryFailed(const SortSettings &s, const std::vector<Comparer> &comparers)
{
    for (const auto &c : comparers)
        if (c.failure != INTL_OK) {
            Error("language '%s', %s: %s", s.language.c_str(), CodePageLabel(s.cp).c_str(),
                  StatusText(c.failure).c_str());
            return true;
        }
    return false;
}

// ---- merging in ranges side by side --------------------------------------------

bool Before(Comparer &c, const Record &a, const Record &b) { return CompareRecords(c, a, b, LastResort(*c.s)) < 0; }

// Cuts sorted records into parts of about equal size; a cut moves on past
// records equal to the one before it, so that -u sees equal ones together.
std::vector<size_t> EqualParts(Comparer &c, const Record *records, size_t count, size_t parts)
{
    std::vector<size_t> cuts{0};
    for (size_t j = 1; j < parts; ++j) {
        size_t at = std::max(cuts.back(), count * j / parts);
        while (at > cuts.back() && at < count && !Before(c, records[at - 1], records[at]))
            ++at;
        cuts.push_back(at);
    }
    cuts.push_back(count);
    return cuts;
}

// The runs' samples and every kSampleEvery-th record in memory, each
// standing for as many records, sorted: parts - 1 of them at equal
// distances cut the merge into ranges of about equal size.
std::vector<Record> ChooseSplitters(Comparer &c, const std::vector<Run> &runs, const Record *records, size_t count,
                                    size_t parts)
{
    const SortSettings &s = *c.s;
    std::vector<Record> samples;
    for (const auto &run : runs)
        for (const auto &sample : run.samples)
            samples.push_back(MakeRecord(s, sample.block.data(), sample.length, sample.bad));
    for (size_t i = 0; i < count; i += kSampleEvery)
        samples.push_back(records[i]);
    std::sort(samples.begin(), samples.end(), [&](const Record &a, const Record &b) { return Before(c, a, b); });
    std::vector<Record> splitters;
    for (size_t j = 1; j < parts && !samples.empty(); ++j)
        splitters.push_back(samples[samples.size() * j / parts]);
    return splitters;
}

bool WriteLineToRun(void *target, const Record &r)
{
    auto *run = static_cast<RunFile *>(target);
    return WriteBytes(run->writer, r.text, r.length) &&
           WriteBytes(run->writer, run->s->terminator.data(), run->s->terminator.size());
}

// The final merge in ranges cut by splitters, range j on thread j: the
// records in memory are cut where the splitters fall, and each run is
// read from its last sample before the range.  Range 0 goes straight to
// the output, the others to temporary files of lines, copied to the
// output in turn.
bool MergeRanges(const SortSettings &s, std::vector<Comparer> &comparers, const std::vector<Run> &runs,
                 const Record *records, size_t count, Output &out)
{
    Comparer &c = comparers[0];
    auto before = [&](const Record &a, const Record &b) { return Before(c, a, b); };
    std::vector<Record> splitters = ChooseSplitters(c, runs, records, count, comparers.size());
    size_t parts = splitters.size() + 1;
    std::vector<size_t> cuts{0};
    for (const auto &splitter : splitters)
        cuts.push_back(static_cast<size_t>(std::lower_bound(records + cuts.back(), records + count, splitter, before) -
                                           records));
    cuts.push_back(count);
    // starts[j][i]: where range j reads run i.
    std::vector<std::vector<Start>> starts(parts, std::vector<Start>(runs.size()));
    for (size_t i = 0; i < runs.size(); ++i) {
        std::vector<Record> samples;
        for (const auto &sample : runs[i].samples)
            samples.push_back(MakeRecord(s, sample.block.data(), sample.length, sample.bad));
        for (size_t j = 0; j < parts; ++j) {
            Start &start = starts[j][i];
            start.from = j ? &splitters[j - 1] : nullptr;
            start.to = j + 1 < parts ? &splitters[j] : nullptr;
            if (!start.from)
                continue;
            auto at = static_cast<size_t>(std::lower_bound(samples.begin(), samples.end(), *start.from, before) -
                                          samples.begin());
            if (at > 0) {
                start.part = runs[i].samples[at - 1].part;
                start.offset = runs[i].samples[at - 1].offset;
            }
        }
    }
    if (s.debug)
        std::fprintf(stderr, "%s: merging in %zu ranges side by side\n", g_command, parts);
    std::vector<AlignedBuffer> buffers(parts);
    std::vector<RunFile> files(parts);
    Run later;  // the merged ranges after the first, as lines
    later.temporary = true;
    bool ok = true;
    for (size_t j = 1; j < parts && ok; ++j)
        ok = buffers[j].Resize(1 << 20) && OpenRun(s, later, files[j], buffers[j]);
    if (!ok) {
        for (size_t j = 1; j < parts; ++j)
            if (files[j].writer.fd >= 0)
                CloseRun(files[j], false);
        RemoveRuns({later});
        return false;
    }
    std::pair<Output *, const SortSettings *> target{&out, &s};
    size_t chunk = std::max<size_t>(MergeChunk(s) / parts, 64 << 10);
    std::vector<char> merged(parts);
    RunParallel(parts, [&](size_t j) {
        Writer writer{s, comparers[j], j ? WriteLineToRun : WriteToOutput, j ? static_cast<void *>(&files[j]) : &target};
        merged[j] = MergeInto(s, comparers[j], runs, records + cuts[j], cuts[j + 1] - cuts[j], chunk, false, writer,
                              starts[j]);
    });
    ok = merged[0];
    for (size_t j = 1; j < parts; ++j)
        ok = CloseRun(files[j], merged[j]) && ok;
    for (size_t j = 0; ok && j + 1 < parts; ++j) {
        RunReader reader;
        ok = OpenRunReader(reader, later.paths[j], 1 << 20);
        std::string_view bytes;
        bool failed = false;
        while (ok && NextBytes(reader, &bytes, &failed))
            ok = WriteBytes(out, s, bytes);
        ok = ok && !failed;
        CloseRunReader(reader);
    }
    RemoveRuns({later});
    return ok;
}

} // namespace

// ---- temporary files ---------------------------------------------------------

bool CreateTemporary(const std::string &dir, const std::string &stem, std::string &path, int &fd)
{
    std::string pattern = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + stem + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    {
        cleanup::Blocked blocked;
        fd = mkostemp(name.data(), O_CLOEXEC);  // O_EXCL: never an existing file
        if (fd >= 0)
            cleanup::Add(name.data());
    }
    if (fd < 0) {
        Error("cannot create a temporary file in %s: %s", dir.c_str(), std::strerror(errno));
        return false;
    }
    path = name.data();
    return true;
}

// ---- the three modes ---------------------------------------------------------

int SortFiles(const SortSettings &s, std::vector<Comparer> &comparers, Output &out)
{
    // The arena takes most of the budget; input and merge buffers the rest.
    Arena arena;
    if (!Reserve(arena, static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(s.memory - s.memory / 8, 4096),
                                                               SIZE_MAX / 2)),
                 true))
        return EXIT_USAGE;
    std::vector<Run> runs;
    // Each run is written in parts of about equal size, one a thread.
    size_t parts = comparers.size();
    std::vector<AlignedBuffer> runBuffers(parts);
    for (auto &buffer : runBuffers)
        if (!buffer.Resize(std::min<size_t>(1 << 20, std::max<size_t>(s.memory / 32 / parts, 4096)))) {
            Error("out of memory");
            return EXIT_USAGE;
        }
    auto spill = [&]() {
        Record *records;
        if (!SortArena(arena, comparers, s, &records))
            return false;
        std::vector<size_t> cuts = EqualParts(comparers[0], records, arena.count, arena.count < 4096 ? 1 : parts);
        Run run;
        std::vector<RunFile> files(cuts.size() - 1);
        for (size_t j = 0; j < files.size(); ++j)
            if (!OpenRun(s, run, files[j], runBuffers[j])) {
                for (size_t k = 0; k < j; ++k)
                    CloseRun(files[k], false);
                return false;
            }
        std::vector<char> written(files.size());
        std::vector<std::vector<Sample>> samples(files.size());
        RunParallel(files.size(), [&](size_t j) {
            Writer writer{s, comparers[j], WriteToRun, &files[j]};
            RunWriter &w = files[j].writer;
            bool ok = true;
            for (size_t i = cuts[j]; i < cuts[j + 1] && ok; ++i) {
                const Record &r = records[i];
                if (i + kAhead < cuts[j + 1])
                    __builtin_prefetch(records[i + kAhead].text);
                if ((i - cuts[j]) % kSampleEvery == 0) {
                    w.line.clear();  // coded afresh: a merge may start reading here
                    w.keys.clear();
                    samples[j].push_back(Sample{std::string(r.text, RecordSize(s, r)), r.length, r.bad != 0, j, w.bytes});
                }
                ok = writer.Put(r);
            }
            written[j] = ok;
        });
        bool ok = true;
        for (size_t j = 0; j < files.size(); ++j) {
            ok = CloseRun(files[j], written[j]) && ok;
            for (auto &sample : samples[j])
                run.samples.push_back(std::move(sample));
        }
        if (!ok)
            return false;
        if (s.debug)
            std::fprintf(stderr, "%s: run %zu: %zu lines written to %s%s\n", g_command, runs.size() + 1, arena.count,
                         run.paths[0].c_str(), run.paths.size() > 1 ? " and the next parts" : "");
        runs.push_back(std::move(run));
        arena.low = arena.count = 0;
        return true;
    };

    std::string block;
    size_t chunk = std::clamp<size_t>(s.memory / 32, 4096, 1 << 20);
    // Lines are read in batches whose records the comparers' threads build
    // side by side (the keys are most of the work), then added in order.
    Batch batch;
    std::vector<Built> built(s.threads);
    auto flush = [&](LineReader &reader) {
        if (!BuildBatch(comparers, batch, built)) {
            LibraryFailed(s, comparers);
            return false;
        }
        uint64_t number = batch.firstLine;
        for (const auto &part : built) {
            for (size_t k = 0, at = 0; part.bad && k < part.sizes.size(); at += part.sizes[k++])
                if (part.badAt[k] != SIZE_MAX)
                    WarnBadLine(s, reader.name, number + k, {part.blocks.data() + at, part.lengths[k]},
                                part.badAt[k]);
            if (part.tooLong != SIZE_MAX) {
                Error("%s:%llu: a line longer than 4 GiB", DisplayName(reader.name).c_str(),
                      static_cast<unsigned long long>(number + part.tooLong));
                return false;
            }
            number += part.sizes.size();
        }
        reader.lineNumber = number - 1;
        if (AddAll(s, arena, built))
            return true;
        // The arena fills up within the batch: record by record, spilling
        // where it is full.
        for (const auto &part : built)
            for (size_t k = 0, at = 0; k < part.sizes.size(); ++k) {
                std::string_view block(part.blocks.data() + at, part.sizes[k]);
                at += part.sizes[k];
                bool good = part.badAt[k] == SIZE_MAX;
                if (!Add(s, arena, block, part.lengths[k], !good)) {
                    if (!spill()) {
                        LibraryFailed(s, comparers);
                        return false;
                    }
                    Add(s, arena, block, part.lengths[k], !good);
                }
            }
        return true;
    };
    for (const auto &name : s.files) {
        LineReader reader;
        if (!OpenReader(reader, name, chunk, s.signature))
            return EXIT_USAGE;
        std::string_view lines;
        bool failed = false;
        while (NextLines(reader, s, &lines, &failed)) {
            batch = Batch{lines, reader.lineNumber + 1};
            if (!flush(reader)) {
                CloseReader(reader);
                return EXIT_USAGE;
            }
        }
        CloseReader(reader);
        if (failed)
            return EXIT_USAGE;
    }

    Record *records;
    if (!SortArena(arena, comparers, s, &records)) {
        LibraryFailed(s, comparers);
        return EXIT_USAGE;
    }
    if (!ReduceRuns(s, comparers[0], runs, arena.count > 0, false)) {
        LibraryFailed(s, comparers);
        return EXIT_USAGE;
    }
    if (s.debug && !runs.empty())
        std::fprintf(stderr, "%s: merging %zu runs and %zu lines in memory\n", g_command, runs.size(), arena.count);
    // All input is read: only now is the output opened.
    if (!OpenSortOutput(out, s))
        return EXIT_USAGE;
    bool ok;
    bool sampled = !runs.empty();
    for (const auto &run : runs)
        sampled = sampled && !run.samples.empty();
    if (comparers.size() > 1 && sampled)
        ok = MergeRanges(s, comparers, runs, records, arena.count, out);
    else {
        std::pair<Output *, const SortSettings *> target{&out, &s};
        Writer writer{s, comparers[0], WriteToOutput, &target};
        ok = MergeInto(s, comparers[0], runs, records, arena.count, MergeChunk(s), false, writer);
    }
    ok = !LibraryFailed(s, comparers) && ok;
    ok = FinishSortOutput(out, ok);
    RemoveRuns(runs);
    return ok ? EXIT_EXACT : EXIT_USAGE;
}

int MergeFiles(const SortSettings &s, Comparer &c, Output &out)
{
    std::vector<Run> runs;
    for (const auto &name : s.files)
        runs.push_back({{name}, false, {}});
    if (!ReduceRuns(s, c, runs, false, true)) {
        LibraryFailed(s, {c});
        return EXIT_USAGE;
    }
    if (!OpenSortOutput(out, s))
        return EXIT_USAGE;
    std::pair<Output *, const SortSettings *> target{&out, &s};
    Writer writer{s, c, WriteToOutput, &target};
    size_t chunk = std::clamp<size_t>(s.memory / 4 / (runs.size() + 1), 16 << 10, 4 << 20);
    bool ok = MergeInto(s, c, runs, nullptr, 0, chunk, true, writer);
    ok = !LibraryFailed(s, {c}) && ok;
    ok = FinishSortOutput(out, ok);
    RemoveRuns(runs);
    return ok ? EXIT_EXACT : EXIT_USAGE;
}

int CheckFile(const SortSettings &s, Comparer &c)
{
    LineReader reader;
    if (!OpenReader(reader, s.files[0], 1 << 20, s.signature))
        return EXIT_USAGE;
    std::string previous, block;
    Record previousRecord{};
    bool first = true, bad = false, failed = false;
    std::string_view line;
    bool lastResort = LastResort(s);
    int status = EXIT_EXACT;
    while (NextLine(reader, s, &line, &failed)) {
        if (!CheckLength(reader, line)) {
            failed = true;
            break;
        }
        size_t badAt = 0;
        bool good = BuildRecord(c, line, block, &badAt);
        if (c.failure != INTL_OK)
            break;
        if (!good) {
            if (s.check == 1)
                WarnBadLine(s, reader.name, reader.lineNumber, line, badAt);
            bad = true;
        }
        Record current = MakeRecord(s, block.data(), static_cast<uint32_t>(line.size()), !good);
        if (!first) {
            int d = CompareRecords(c, previousRecord, current, lastResort);
            if (c.failure != INTL_OK)
                break;
            if (d > 0 || (s.unique && d == 0)) {
                if (s.check == 1)
                    std::fprintf(stderr, "%s: %s:%llu: disorder: %.*s\n", g_command,
                                 DisplayName(reader.name).c_str(), static_cast<unsigned long long>(reader.lineNumber),
                                 static_cast<int>(line.size()), line.data());
                status = EXIT_LOSSY;
                break;
            }
        }
        previous.swap(block);
        previousRecord = Record{previous.data(), current.length, current.bad, current.prefix};
        first = false;
    }
    CloseReader(reader);
    if (failed || LibraryFailed(s, {c}))
        return EXIT_USAGE;
    // A line that is not valid in the encoding is not in the language's order.
    return bad ? EXIT_LOSSY : status;
}

int WriteKeys(const SortSettings &s, Comparer &c, Output &out)
{
    if (!OpenSortOutput(out, s))
        return EXIT_USAGE;
    std::string block, hexLine;
    bool ok = true, bad = false;
    for (const auto &name : s.files) {
        LineReader reader;
        if (!OpenReader(reader, name, 1 << 20, s.signature)) {
            ok = false;
            break;
        }
        std::string_view line;
        bool failed = false;
        while (ok && NextLine(reader, s, &line, &failed)) {
            size_t badAt = 0;
            bool good = BuildRecord(c, line, block, &badAt);
            if (c.failure != INTL_OK) {
                ok = false;
                break;
            }
            if (!good) {  // no key: reported, left out
                WarnBadLine(s, reader.name, reader.lineNumber, line, badAt);
                bad = true;
                continue;
            }
            Record r{block.data(), static_cast<uint32_t>(line.size()), 0};
            static const char kHex[] = "0123456789abcdef";
            hexLine.clear();
            for (char byte : FirstKey(s, r)) {
                auto k = static_cast<unsigned char>(byte);
                hexLine += kHex[k >> 4];
                hexLine += kHex[k & 15];
            }
            hexLine += '\t';
            hexLine.append(line);
            ok = WriteLine(out, s, hexLine);
        }
        CloseReader(reader);
        ok = ok && !failed;
    }
    ok = !LibraryFailed(s, {c}) && ok;
    ok = FinishSortOutput(out, ok);
    return !ok ? EXIT_USAGE : bad ? EXIT_LOSSY : EXIT_EXACT;
}

} // namespace cli::sort
