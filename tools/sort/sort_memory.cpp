// tintl sort: ordering the records of a run in memory, on several threads.
//
// Where the first key is compared by memcmp (every key but a numeric one),
// records are sorted by a most-significant-byte radix sort on the 8 key
// bytes each record carries (Record::prefix), and where a group of records
// shares those, on the key's next 8 bytes, loaded into the prefix for the
// group's sort and put back after.  Each pass moves the records stably from
// one buffer to the other; small groups, and groups whose first keys are
// equal, are finished by comparisons (CompareRecords), which also take the
// other keys and the last resort into account.  The first passes over a
// large run are shared by the threads, then the groups they leave are
// sorted side by side.  A numeric first key takes a merge sort by
// comparisons, in parts side by side.
#include "sort/sort.h"

#include "toolkit/cleanup.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <bit>
#include <cstring>
#include <thread>

namespace cli::sort {

namespace {

// The threads that run jobs beside the calling one, started as first
// needed and kept for the next job (a sort starts hundreds): worker i
// runs job(i) for every job of more than i threads.  Never freed, so
// that no thread outlives its pool at exit.
struct Pool {
    std::mutex lock;
    std::condition_variable start, done;
    const std::function<void(size_t)> *job = nullptr;
    size_t workers = 0, wanted = 0, running = 0;
    uint64_t generation = 0;
};

void Work(Pool *pool, size_t index)
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(pool->lock);
    for (;;) {
        pool->start.wait(hold, [&] { return pool->generation != seen; });
        seen = pool->generation;
        if (index > pool->wanted)
            continue;
        const auto *job = pool->job;
        hold.unlock();
        (*job)(index);
        hold.lock();
        if (--pool->running == 0)
            pool->done.notify_all();
    }
}

} // namespace

void RunParallel(size_t n, const std::function<void(size_t)> &job)
{
    if (n <= 1) {
        job(0);
        return;
    }
    static Pool *pool = new Pool;
    {
        std::unique_lock<std::mutex> hold(pool->lock);
        while (pool->workers < n - 1) {
            cleanup::Blocked blocked;
            std::thread(Work, pool, ++pool->workers).detach();
        }
        pool->job = &job;
        pool->wanted = pool->running = n - 1;
        ++pool->generation;
    }
    pool->start.notify_all();
    job(0);
    std::unique_lock<std::mutex> hold(pool->lock);
    pool->done.wait(hold, [&] { return pool->running == 0; });
}

namespace {

struct Less {
    Comparer &c;
    bool lastResort;
    bool reverse = false;  // the first key's r, for the prefix test
    bool operator()(const Record &a, const Record &b) const
    {
        // Most pairs differ in the prefix, answered here without a call
        // (valid lines only: the radix sort sets the bad ones apart).
        if (!(a.bad | b.bad) && a.prefix != b.prefix)
            return (a.prefix < b.prefix) != reverse;
        return CompareRecords(c, a, b, lastResort) < 0;
    }
};

// Stable merge of x and y into out: y's record goes first only when it
// sorts before x's.
void Merge(const Less &less, const Record *x, size_t nx, const Record *y, size_t ny, Record *out)
{
    const Record *xe = x + nx, *ye = y + ny;
    while (x < xe && y < ye)
        *out++ = less(*y, *x) ? *y++ : *x++;
    out = std::copy(x, xe, out);
    std::copy(y, ye, out);
}

void InsertionSort(const Less &less, Record *a, size_t n)
{
    for (size_t i = 1; i < n; ++i) {
        Record r = a[i];
        size_t j = i;
        for (; j > 0 && less(r, a[j - 1]); --j)
            a[j] = a[j - 1];
        a[j] = r;
    }
}

// Stable bottom-up merge sort of a[0..n) with scratch room tmp[0..n).
void SortRange(const Less &less, Record *a, Record *tmp, size_t n)
{
    constexpr size_t kBlock = 16;
    for (size_t lo = 0; lo < n; lo += kBlock)
        InsertionSort(less, a + lo, std::min(kBlock, n - lo));
    Record *from = a, *to = tmp;
    for (size_t width = kBlock; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
            Merge(less, from + lo, mid - lo, from + mid, hi - mid, to + lo);
        }
        std::swap(from, to);
    }
    if (from != a)
        std::copy(from, from + n, a);
}

// Sorts a[0..n) in parts side by side, then merges the parts pairwise, also
// side by side; equal records keep their order.
void MergeSortRecords(std::vector<Comparer> &comparers, Record *a, Record *tmp, size_t n, bool lastResort)
{
    size_t parts = n < 20000 ? 1 : comparers.size();
    std::vector<size_t> bounds;
    for (size_t i = 0; i <= parts; ++i)
        bounds.push_back(n * i / parts);
    RunParallel(parts, [&](size_t i) {
        SortRange(Less{comparers[i], lastResort}, a + bounds[i], tmp + bounds[i], bounds[i + 1] - bounds[i]);
    });
    Record *from = a, *to = tmp;
    while (bounds.size() > 2) {
        std::vector<size_t> next;
        size_t pairs = (bounds.size() - 1) / 2;
        RunParallel(pairs, [&](size_t p) {
            size_t lo = bounds[2 * p], mid = bounds[2 * p + 1], hi = bounds[2 * p + 2];
            Merge(Less{comparers[p], lastResort}, from + lo, mid - lo, from + mid, hi - mid, to + lo);
        });
        for (size_t i = 0; i < bounds.size() - 1; i += 2)
            next.push_back(bounds[i]);
        if ((bounds.size() - 1) % 2) {  // an odd part out: copied as it is
            size_t lo = bounds[bounds.size() - 2], hi = bounds.back();
            std::copy(from + lo, from + hi, to + lo);
        }
        next.push_back(bounds.back());
        bounds = next;
        std::swap(from, to);
    }
    if (from != a)
        std::copy(from, from + n, a);
}

// ---- the radix sort ------------------------------------------------------------

constexpr size_t kSmall = 32;  // groups this small are sorted by comparisons
// Past this many alike bytes comparisons finish a group, which keeps the
// recursion (a frame for each byte) shallow.
constexpr size_t kDeepest = 64;

// A group of records that share their first keys' bytes before depth (of
// the 8 in the prefix): in src, with twin the same places in the other
// buffer; inA says which of the two is the one the result must end in.
struct Group {
    Record *src, *twin;
    size_t n;
    int depth;
    bool inA;
};

inline unsigned ByteAt(const Record &r, int depth)
{
    return static_cast<unsigned>(r.prefix >> (56 - 8 * depth)) & 255u;
}

// Loads the first key's bytes [offset, offset + 8) into the prefix;
// false when no key of the group goes on past them.
bool LoadPrefixes(const SortSettings &s, Record *a, size_t n, size_t offset)
{
    bool longer = false;
    for (size_t i = 0; i < n; ++i) {
        std::string_view key = FirstKey(s, a[i]);
        uint64_t prefix = 0;
        for (size_t k = offset; k < offset + 8; ++k)
            prefix = prefix << 8 | (k < key.size() ? static_cast<unsigned char>(key[k]) : 0u);
        a[i].prefix = prefix;
        longer = longer || key.size() > offset + 8;
    }
    return longer;
}

void RestorePrefixes(const SortSettings &s, Record *a, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        a[i].prefix = KeyPrefix(s, a[i].text, a[i].length, false);
}

// Buckets in the order they are written: descending for a reversed key.
inline unsigned BucketAt(unsigned k, bool descending) { return descending ? 255 - k : k; }

// Sorts a group on one thread; offset is where in the first key the
// prefix's bytes start.
void RadixSort(const Less &less, Group g, bool descending, size_t offset)
{
    const SortSettings &s = *less.c.s;
    std::array<size_t, 256> count;
    for (;;) {
        if (g.n <= kSmall) {
            InsertionSort(less, g.src, g.n);
            if (!g.inA)
                std::copy(g.src, g.src + g.n, g.twin);
            return;
        }
        if (g.depth == 8) {
            // The 8 bytes are alike: the key's next 8 decide, or
            // comparisons where every key ends here.  Either way the
            // prefixes are put back where the group ends.
            Record *result = g.inA ? g.src : g.twin;
            if (offset < kDeepest && LoadPrefixes(s, g.src, g.n, offset + 8)) {
                RadixSort(less, Group{g.src, g.twin, g.n, 0, g.inA}, descending, offset + 8);
                RestorePrefixes(s, result, g.n);
            } else {
                RestorePrefixes(s, g.src, g.n);
                SortRange(less, g.src, g.twin, g.n);
                if (!g.inA)
                    std::copy(g.src, g.src + g.n, g.twin);
            }
            return;
        }
        count.fill(0);
        for (size_t i = 0; i < g.n; ++i)
            ++count[ByteAt(g.src[i], g.depth)];
        if (count[ByteAt(g.src[0], g.depth)] != g.n)
            break;
        ++g.depth;  // one byte for all: nothing to move
    }
    std::array<size_t, 256> start, at;
    size_t sum = 0;
    for (unsigned k = 0; k < 256; ++k) {
        unsigned b = BucketAt(k, descending);
        start[b] = at[b] = sum;
        sum += count[b];
    }
    for (size_t i = 0; i < g.n; ++i)
        g.twin[at[ByteAt(g.src[i], g.depth)]++] = g.src[i];
    for (unsigned k = 0; k < 256; ++k) {
        unsigned b = BucketAt(k, descending);
        if (count[b])
            RadixSort(less, Group{g.twin + start[b], g.src + start[b], count[b], g.depth + 1, !g.inA}, descending,
                      offset);
    }
}

// One pass over a large group shared by the threads: each counts and then
// moves its slice, the slices' records of a bucket in slice order.
void SharedPass(const Group &g, size_t threads, bool descending, std::vector<Group> &out)
{
    std::vector<std::array<size_t, 256>> counts(threads), at(threads);
    RunParallel(threads, [&](size_t t) {
        counts[t].fill(0);
        for (size_t i = g.n * t / threads; i < g.n * (t + 1) / threads; ++i)
            ++counts[t][ByteAt(g.src[i], g.depth)];
    });
    std::array<size_t, 256> start, total;
    size_t sum = 0;
    for (unsigned k = 0; k < 256; ++k) {
        unsigned b = BucketAt(k, descending);
        start[b] = sum;
        for (size_t t = 0; t < threads; ++t) {
            at[t][b] = sum;
            sum += counts[t][b];
        }
        total[b] = sum - start[b];
    }
    RunParallel(threads, [&](size_t t) {
        auto &to = at[t];
        for (size_t i = g.n * t / threads; i < g.n * (t + 1) / threads; ++i)
            g.twin[to[ByteAt(g.src[i], g.depth)]++] = g.src[i];
    });
    for (unsigned k = 0; k < 256; ++k) {
        unsigned b = BucketAt(k, descending);
        if (total[b])
            out.push_back(Group{g.twin + start[b], g.src + start[b], total[b], g.depth + 1, !g.inA});
    }
}

void RadixSortRecords(std::vector<Comparer> &comparers, Record *a, Record *tmp, size_t n, bool lastResort)
{
    const SortSettings &s = *comparers[0].s;
    // Lines that are not valid in the encoding have no keys: they go after
    // the others (before them with -r), in their own order.
    size_t bad = 0;
    for (size_t i = 0; i < n; ++i)
        bad += a[i].bad ? 1 : 0;
    Record *good = a;
    size_t count = n;
    if (bad) {
        size_t goodAt = s.reverse ? bad : 0, badAt = s.reverse ? 0 : n - bad;
        for (size_t i = 0; i < n; ++i)
            tmp[a[i].bad ? badAt++ : goodAt++] = a[i];
        std::copy(tmp, tmp + n, a);
        Record *bads = s.reverse ? a : a + (n - bad);
        SortRange(Less{comparers[0], lastResort}, bads, tmp, bad);
        good = s.reverse ? a + bad : a;
        count = n - bad;
    }
    bool descending = s.keys[0].reverse;
    // Input that is in order already (a sorted list, a file sorted
    // before) stays as it is: one comparison a record to find out.
    Less inOrder{comparers[0], lastResort, descending};
    size_t i = 1;
    while (i < count && !inOrder(good[i], good[i - 1]))
        ++i;
    if (i >= count)
        return;
    std::vector<Group> groups{Group{good, tmp + (good - a), count, 0, true}};
    size_t threads = comparers.size();
    if (threads > 1 && count >= (1 << 15)) {
        // Shared passes until no group is more than half a thread's share.
        for (;;) {
            auto big = std::max_element(groups.begin(), groups.end(),
                                        [](const Group &x, const Group &y) { return x.n < y.n; });
            if (big->n <= count / (2 * threads) || big->depth == 8)
                break;
            Group g = *big;
            groups.erase(big);
            SharedPass(g, threads, descending, groups);
        }
    }
    std::sort(groups.begin(), groups.end(), [](const Group &x, const Group &y) { return x.n > y.n; });
    std::atomic<size_t> next{0};
    RunParallel(std::min(threads, groups.size()), [&](size_t t) {
        Less less{comparers[t], lastResort, descending};
        for (size_t i; (i = next.fetch_add(1)) < groups.size();)
            RadixSort(less, groups[i], descending, 0);
    });
}

} // namespace

void SortRecords(std::vector<Comparer> &comparers, Record *a, Record *tmp, size_t n, bool lastResort)
{
    if (comparers[0].s->keys[0].numeric)
        MergeSortRecords(comparers, a, tmp, n, lastResort);
    else
        RadixSortRecords(comparers, a, tmp, n, lastResort);
}

} // namespace cli::sort
