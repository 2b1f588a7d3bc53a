// tintl sort: lines ordered by a language's rules, as sort(1) orders them
// by the locale's.
#include "cli.h"

#include <algorithm>
#include <thread>

namespace cli {

namespace {

const OptionDef kSortOptions[] = {
    {'l', "language", true},      {'V', "variant", true},           {'f', "from-code", true},
    {'r', "reverse", false},      {'u', "unique", false},           {'o', "output", true},
    {0, "tables", true},          {0, "fold-case", false},          {0, "ignore-left-tail", false},
    {0, "ignore-right-tail", false},
};

struct Line {
    size_t offset, length;        // in the input, without the newline
    size_t keyOffset, keyLength;  // in the keys, as the library compares them
};

// One thread's comparisons, through its own handle.
struct Comparer {
    IntlHandle *h = nullptr;
    CodePageId cp = 0;
    const char *keys = nullptr;
    uint16_t flags = 0;
    bool reverse = false;
    IntlStatus failure = INTL_OK;

    int16_t Compare(const Line &a, const Line &b)
    {
        int16_t result = 0;
        IntlStatus status = tuIntlStrCmp(h, cp, keys + a.keyOffset, static_cast<uint32_t>(a.keyLength),
                                         keys + b.keyOffset, static_cast<uint32_t>(b.keyLength), flags,
                                         &result);
        if (status != INTL_OK)
            failure = status;
        return result;
    }
    bool Less(const Line &a, const Line &b)
    {
        int16_t r = Compare(a, b);
        return reverse ? r > 0 : r < 0;
    }
};

// Stable sort of lines: one part per comparer, sorted side by side, then
// merged pairwise, also side by side.
void SortLines(std::vector<Line> &lines, std::vector<Comparer> &comparers)
{
    size_t parts = comparers.size();
    std::vector<size_t> bounds;
    for (size_t i = 0; i <= parts; ++i)
        bounds.push_back(lines.size() * i / parts);
    auto less = [](Comparer &c) { return [&c](const Line &a, const Line &b) { return c.Less(a, b); }; };
    {
        std::vector<std::thread> threads;
        for (size_t i = 1; i < parts; ++i)
            threads.emplace_back([&, i] {
                std::stable_sort(lines.begin() + bounds[i], lines.begin() + bounds[i + 1], less(comparers[i]));
            });
        std::stable_sort(lines.begin(), lines.begin() + bounds[1], less(comparers[0]));
        for (auto &t : threads)
            t.join();
    }
    std::vector<Line> merged(lines.size());
    while (bounds.size() > 2) {
        std::vector<size_t> next;
        std::vector<std::thread> threads;
        for (size_t i = 0; i + 1 < bounds.size(); i += 2) {
            next.push_back(bounds[i]);
            if (i + 2 >= bounds.size()) {  // an odd part out: copied as it is
                std::copy(lines.begin() + bounds[i], lines.begin() + bounds[i + 1], merged.begin() + bounds[i]);
                continue;
            }
            size_t lo = bounds[i], mid = bounds[i + 1], hi = bounds[i + 2];
            Comparer &c = comparers[i / 2];
            threads.emplace_back([&, lo, mid, hi] {
                std::merge(lines.begin() + lo, lines.begin() + mid, lines.begin() + mid, lines.begin() + hi,
                           merged.begin() + lo, less(c));
            });
        }
        next.push_back(bounds.back());
        for (auto &t : threads)
            t.join();
        lines.swap(merged);
        bounds = next;
    }
}

} // namespace

// Options shared by the subcommands that compare: fills flags and language;
// false for an option that is not one of them.
bool CompareOption(const Option &o, uint16_t &flags, std::string &language, bool &ok)
{
    ok = true;
    if (Is(o, "language")) {
        auto parsed = ParseLanguage(o.value);
        if (!parsed) {
            Error("a language is two letters (de, en_US), not '%s'", o.value.c_str());
            ok = false;
        } else
            language = *parsed;
    } else if (Is(o, "variant")) {
        unsigned long n;
        ok = NumberOption(o.value, "the sort variant", 3, n);
        flags = static_cast<uint16_t>((flags & ~INTL_SORT_VARIANT_MASK) | n);
    } else if (Is(o, "fold-case"))
        flags |= INTL_CMP_FOLD_CASE;
    else if (Is(o, "ignore-left-tail"))
        flags |= INTL_CMP_IGNORE_LEFT_TAIL;
    else if (Is(o, "ignore-right-tail"))
        flags |= INTL_CMP_IGNORE_RIGHT_TAIL;
    else
        return false;
    return true;
}

int SortMain(int argc, char **argv, int first)
{
    std::vector<Option> options;
    std::vector<std::string> files;
    if (!ParseOptions(argc, argv, first, kSortOptions, options, files))
        return EXIT_USAGE;
    uint16_t flags = 0;
    std::string language = DefaultLanguage(), outName, tablesOption;
    uint32_t cp = CP_UTF8;
    bool reverse = false, unique = false;
    for (const auto &o : options) {
        bool ok;
        if (CompareOption(o, flags, language, ok)) {
            if (!ok)
                return EXIT_USAGE;
        } else if (Is(o, "from-code")) {
            if (!CodePageOption(o.value, cp))
                return EXIT_USAGE;
        } else if (Is(o, "reverse"))
            reverse = true;
        else if (Is(o, "unique"))
            unique = true;
        else if (Is(o, "output"))
            outName = o.value;
        else
            tablesOption = o.value;
    }
    if (files.empty())
        files.push_back("-");

    auto tables = LocateTables(tablesOption, g_argv0);
    if (!tables)
        return EXIT_USAGE;
    Handle handle;
    if (!OpenHandle(*tables, language, handle))
        return EXIT_USAGE;

    // All input, each file ending in a newline.
    bool wide = cp == CP_UNICODE || cp == CP_UTF16BE;
    std::string newline = cp == CP_UNICODE ? std::string("\n\0", 2) : cp == CP_UTF16BE ? std::string("\0\n", 2) : "\n";
    std::string data;
    for (const auto &file : files) {
        std::string content;
        if (!ReadWhole(file, content))
            return EXIT_USAGE;
        if (wide && content.size() % 2) {
            Error("%s: odd number of bytes in UTF-16 text", DisplayName(file).c_str());
            return EXIT_USAGE;
        }
        data += content;
        if (!content.empty() && (content.size() < newline.size() ||
                                 content.compare(content.size() - newline.size(), newline.size(), newline) != 0))
            data += newline;
    }

    // The keys, as the library compares them: the input itself, or its
    // UTF-16 form for UTF-8 (decoded line by line into one buffer) and
    // UTF-16BE (swapped).
    std::vector<Line> lines;
    std::vector<uint16_t> units;
    if (cp == CP_UTF8)
        units.resize(data.size());
    std::string swapped;
    if (cp == CP_UTF16BE) {
        swapped = data;
        for (size_t i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
    }
    const char *keys = cp == CP_UTF8 ? reinterpret_cast<const char *>(units.data())
                       : cp == CP_UTF16BE ? swapped.data() : data.data();
    uint32_t keyCp = cp == CP_UTF8 || cp == CP_UTF16BE ? CP_UNICODE : cp;
    size_t step = newline.size(), unitCount = 0;
    const std::string carriageReturn =
        cp == CP_UNICODE ? std::string("\r\0", 2) : cp == CP_UTF16BE ? std::string("\0\r", 2) : "\r";
    for (size_t at = 0; at < data.size();) {
        size_t end = at;
        if (step == 1)
            end = std::min(data.find('\n', at), data.size());
        else
            while (end < data.size() && data.compare(end, step, newline) != 0)
                end += step;
        Line line{at, end - at, at, 0};
        // A carriage return before the newline does not take part.
        size_t keyLength = line.length;
        if (keyLength >= step && data.compare(at + keyLength - step, step, carriageReturn) == 0)
            keyLength -= step;
        line.keyLength = keyLength;
        if (cp == CP_UTF8) {
            size_t consumed = 0, produced = 0;
            const auto *bytes = reinterpret_cast<const uint8_t *>(data.data() + at);
            if (DecodeUtf8Run(bytes, keyLength, units.data() + unitCount, &consumed, &produced) != Utf8Stop::End) {
                Error("line %zu: byte %zu: malformed UTF-8 (byte 0x%02X)", lines.size() + 1, consumed,
                      bytes[consumed]);
                return EXIT_LOSSY;  // malformed input, as convert reports it
            }
            line.keyOffset = 2 * unitCount;
            line.keyLength = 2 * produced;
            unitCount += produced;
        }
        lines.push_back(line);
        at = end + step;
    }

    // Large inputs are sorted in parts on several threads, each with a
    // handle of its own (a handle serves one thread at a time), and the
    // sorted parts merged; both steps keep equal lines in input order.
    size_t parts = lines.size() < 50000 ? 1 : std::min<size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<Handle> handles(parts);
    std::vector<Comparer> comparers(parts);
    for (size_t i = 0; i < parts; ++i) {
        if (i > 0 && !OpenHandle(*tables, language, handles[i]))
            return EXIT_USAGE;
        comparers[i] = {i == 0 ? handle.h : handles[i].h, static_cast<CodePageId>(keyCp), keys, flags, reverse};
    }
    // Probe once so that a missing table is reported before any sorting.
    {
        int16_t result;
        comparers[0].failure = tuIntlStrCmp(handle.h, static_cast<CodePageId>(keyCp), "", 0, "", 0, flags, &result);
    }
    if (comparers[0].failure == INTL_OK)
        SortLines(lines, comparers);
    for (const auto &comparer : comparers)
        if (comparer.failure != INTL_OK) {
            Error("language '%s', variant %u, %s: %s", language.c_str(), flags & INTL_SORT_VARIANT_MASK,
                  CodePageLabel(cp).c_str(), StatusText(comparer.failure).c_str());
            return EXIT_USAGE;
        }
    auto compare = [&](const Line &x, const Line &y) { return comparers[0].Compare(x, y); };

    FILE *out = OpenOutput(outName);
    if (!out)
        return EXIT_USAGE;
    const Line *previous = nullptr;
    for (const auto &line : lines) {
        if (unique && previous && compare(*previous, line) == 0)
            continue;
        std::fwrite(data.data() + line.offset, 1, line.length, out);
        std::fwrite(newline.data(), 1, newline.size(), out);
        previous = &line;
    }
    return FinishOutput(out, outName) ? EXIT_EXACT : EXIT_USAGE;
}

} // namespace cli
