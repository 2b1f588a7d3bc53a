// tintl sort: lines ordered by a language's rules, with the options of
// sort(1).  The steps: read the arguments, find the table file and the
// language (the locale's, or en when the table file has none for it), open
// a handle for each thread, then sort, merge (-m) or check (-c).
#include "sort/sort.h"
#include "toolkit/cleanup.h"

#include <algorithm>
#include <optional>

namespace cli {

namespace sort {

namespace {

const char *VariantName(int variant)
{
    switch (variant) {
    case 0: return "case- and accent-blind";
    case 1: return "accent-aware, case-blind";
    case 2: return "case- and accent-aware";
    default: return "the language's alternative order";
    }
}

// A key's order in words, for messages and --debug.
std::string OrderName(const SortSettings &s, const SortKey &key)
{
    uint16_t flags = KeyFlags(s, key);
    if (flags & INTL_SORT_LEVELS)
        return flags & INTL_CMP_FOLD_CASE ? "multi-level order without case (primary, accents, code units)"
                                          : "multi-level order (primary, accents, case, code units)";
    int variant = flags & INTL_SORT_VARIANT_MASK;
    return "variant " + std::to_string(variant) + " (" + VariantName(variant) + ")";
}

// The locale's language falls back to en, with one warning, when the
// table file has no sort table for it; a language given with --lang must
// be there.
bool ChooseLanguage(const Tables &tables, SortSettings &s)
{
    if (s.languageGiven || s.cp == CP_SJIS)
        return true;
    std::string error;
    auto dir = ReadDirectory(tables.file, error);
    if (!dir)
        return true;  // opening the handle reports it
    for (const auto &entry : dir->sort)
        if (entry.language == s.language)
            return true;
    for (const auto &entry : dir->sort)
        if (entry.language == "en") {
            std::fprintf(stderr, "%s: warning: %s has no sort table for the locale's language '%s'; sorting in 'en' order\n",
                         g_command, tables.file.c_str(), s.language.c_str());
            s.language = "en";
            return true;
        }
    return true;
}

// One handle a thread; each variant the keys use is tried once, so that a
// missing table is reported before any input is read.
bool OpenComparers(const Tables &tables, const SortSettings &s, std::vector<Handle> &handles,
                   std::vector<Comparer> &comparers)
{
    handles = std::vector<Handle>(s.threads);
    comparers.resize(s.threads);
    for (unsigned i = 0; i < s.threads; ++i) {
        if (!OpenHandle(tables, s.language, handles[i]))
            return false;
        comparers[i] = Comparer{handles[i].h, &s, INTL_OK};
    }
    CodePageId cp = static_cast<CodePageId>(s.cp == CP_UTF8 || s.wide ? CP_UNICODE : s.cp);
    for (const auto &key : s.keys) {
        if (key.numeric || s.bytes)
            continue;
        uint32_t length;
        uint8_t key8[64];
        IntlStatus status = tuIntlSortKey(handles[0].h, cp, "a", cp == CP_UNICODE ? 2 : 1, KeyFlags(s, key), key8,
                                          sizeof key8, &length);
        if (status != INTL_OK) {
            Error("language '%s', %s, %s: %s", s.language.c_str(), OrderName(s, key).c_str(),
                  CodePageLabel(s.cp).c_str(), StatusText(status).c_str());
            return false;
        }
    }
    return true;
}

void DebugSettings(const SortSettings &s, const std::optional<Tables> &tables)
{
    if (s.bytes)
        std::fprintf(stderr, "%s: byte order (the POSIX locale), input %s\n", g_command, CodePageLabel(s.cp).c_str());
    else
        std::fprintf(stderr, "%s: table file %s, language '%s', input %s\n", g_command, tables->file.c_str(),
                     s.language.c_str(), CodePageLabel(s.cp).c_str());
    for (size_t i = 0; i < s.keys.size(); ++i) {
        const SortKey &k = s.keys[i];
        std::string what = k.numeric ? "numeric"
                           : s.bytes ? (k.fold ? "bytes, a-z as A-Z" : "bytes")
                                     : OrderName(s, k);
        std::fprintf(stderr, "%s: key %zu: %s\n", g_command, i + 1, what.c_str());
    }
    std::fprintf(stderr, "%s: ties %s; buffer %llu bytes; %u threads; temporary files in %s\n", g_command,
                 LastResort(s) ? "broken by the bytes" : "kept in input order", static_cast<unsigned long long>(s.memory),
                 s.threads, s.tempDirs[0].c_str());
}

} // namespace

} // namespace sort

int SortMain(int argc, char **argv, int first)
{
    using namespace sort;
    SortSettings s;
    if (int status = ParseSortArguments(argc, argv, first, s); status >= 0)
        return status;
    // -c and -m compare on one thread.
    if (s.check || s.merge || s.printKeys)
        s.threads = 1;
    std::optional<Tables> tables;
    if (s.needsTables) {
        tables = LocateTables(s.tablesOption, g_argv0);
        if (!tables || (!s.bytes && !ChooseLanguage(*tables, s)))
            return EXIT_USAGE;
    }
    std::vector<Handle> handles;
    std::vector<Comparer> comparers(s.threads, Comparer{nullptr, &s, INTL_OK});
    if (tables && !OpenComparers(*tables, s, handles, comparers))
        return EXIT_USAGE;
    if (int status = SetEncodingBytes(comparers[0].h, s); status >= 0)
        return status;
    if (s.debug)
        DebugSettings(s, tables);
    cleanup::Install();
    Output out;
    int status = s.printKeys ? WriteKeys(s, comparers[0], out)
                 : s.check ? CheckFile(s, comparers[0])
                 : s.merge ? MergeFiles(s, comparers[0], out)
                           : SortFiles(s, comparers, out);
    ReportBadLines();
    cleanup::RemoveAll();
    return status;
}

} // namespace cli
