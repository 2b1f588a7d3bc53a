/*
 * Turns a table file held in memory into a list of problems, each tied to the file offset where it
 * was found. Check first has ReadContents decode the header and both directories, and stops there
 * if that fails, because the later checks need the entries it yields. It then tests the header
 * sizes, the conversion tables and the sort directory, and last the contents of each sort table
 * that is not filler. The checks share one Report, which appends to the result in order of
 * discovery. A range is tested against the file size before its bytes are read, so a check that
 * finds a table outside the file skips that table's contents.
 */
#include "check.h"

#include <cstdio>
#include <map>
#include <set>

#include "format/table_file.h"

namespace tablefile {

namespace {

constexpr size_t kReportsPerTable = 5;  // problems of one kind reported per table

// Reads at a file offset the caller has bounded.
uint16_t U16(const Bytes &file, uint64_t at)
{
    return ReadU16(file.data() + at);
}

// Four digits is a minimum, so a full 32-bit value takes eight: with "0x" and the terminator that
// is 11 characters, which fit. Callers cut off the first two characters to print a character code,
// so 0x41 becomes "U+0041".
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Borrows the caller's vector, which must outlive it; the order of the Add calls is the order of
// the result.
struct Report {
    std::vector<Problem> *problems;
};

void Add(Report &report, uint64_t offset, std::string message)
{
    report.problems->push_back({offset, std::move(message)});
}

// Whether size bytes at offset lie inside the file after the header; an
// empty run lies anywhere.
bool Inside(uint64_t fileSize, uint64_t offset, uint64_t size)
{
    // The sum cannot wrap: the callers pass 32-bit file fields, or sizes worked out from them,
    // widened to 64 bits.
    return size == 0 || (offset >= TABLE_HEADER_SIZE && offset + size <= fileSize);
}

// The problem is filed under `at`, the place of the field that names the range, because the range
// itself may have no place in the file. Callers must not read the range after a false result.
bool CheckInside(Report &report, const Bytes &file, uint64_t at, const std::string &what, uint64_t offset,
                 uint64_t size)
{
    if (Inside(file.size(), offset, size))
        return true;
    Add(report, at,
        what + " at offset " + std::to_string(offset) + " with " + std::to_string(size) + " bytes " +
            (offset < TABLE_HEADER_SIZE ? "overlaps the header" : "runs past the end of the file (" +
                                                                std::to_string(file.size()) + " bytes)"));
    return false;
}

// A pair list from `from` for `length` bytes: whole pairs, keys ascending.
void CheckPairs(Report &report, const Bytes &file, uint64_t from, uint64_t length, const std::string &what)
{
    // The problem points at the first byte of the partial pair. With 4-byte pairs, a list of 10
    // bytes at 100 leaves 10 % 4 = 2 bytes over and is reported at 108.
    if (length % PAIR_SIZE != 0)
        Add(report, from + length - length % PAIR_SIZE,
            what + ": pair list of " + std::to_string(length) + " bytes ends in a partial pair");
    size_t reported = 0;
    // Starts at the second pair and looks back one, so an empty list or a single pair passes. The
    // bound asks for a whole pair, which keeps a partial one at the end from being read.
    for (uint64_t at = from + PAIR_SIZE; at + PAIR_SIZE <= from + length && reported < kReportsPerTable;
         at += PAIR_SIZE) {
        // Each key is compared with its direct neighbour only, not with the largest so far: keys
        // 5, 9, 3, 4 give one problem, at 3.
        uint16_t before = U16(file, at - PAIR_SIZE), key = U16(file, at);
        if (key > before)
            continue;
        Add(report, at,
            what + ": pair key " + Hex(key) + (key == before ? " repeats" : " follows the larger key " + Hex(before)));
        ++reported;
    }
}

std::string PairName(uint16_t fromCp, uint16_t toCp)
{
    return std::to_string(fromCp) + " -> " + std::to_string(toCp);
}

// Checks one conversion table from the outside in: the code page pair, the place in the file, the
// direct part, then what follows it. It returns early where a later step would have no meaning or
// would read outside the file.
void CheckConvTable(Report &report, const Bytes &file, const ConvEntry &entry)
{
    const std::string what = "conversion table " + PairName(entry.fromCp, entry.toCp);
    // The two tests are equal when both sides are Unicode or neither is. Past this point exactly
    // one side is, so `cp` below is well defined as the other one.
    if ((entry.fromCp == CP_UNICODE) == (entry.toCp == CP_UNICODE)) {
        Add(report, entry.at, what + " does not have 1200 on exactly one side");
        return;
    }
    if (!CheckInside(report, file, entry.at, what, entry.offset, entry.size))
        return;
    const bool toUnicode = entry.toCp == CP_UNICODE;
    const uint16_t cp = toUnicode ? entry.fromCp : entry.toCp;
    if (cp == 0)
        Add(report, entry.at, what + " names code page 0, which means no translation");
    // Tables to Unicode have a two-byte cell for each direct entry. Tables from Unicode have
    // single bytes, except for CP_SJIS, whose direct cells are two bytes wide as well.
    const uint32_t direct = toUnicode || cp == CP_SJIS ? TO_UNICODE_DIRECT_SIZE : FROM_UNICODE_DIRECT_SIZE;
    if (entry.size < direct) {
        Add(report, entry.at,
            what + " has " + std::to_string(entry.size) + " bytes, less than its direct part of " +
                std::to_string(direct));
        return;
    }
    // Cannot go below zero, since a table shorter than its direct part has already returned.
    const uint64_t rest = entry.size - direct;
    // What follows the direct part depends on direction and code page: a grid of two-byte cells to
    // Unicode from CP_SJIS, a pair list from Unicode or for CP_SJIS_ALT. For other code pages to
    // Unicode, bytes after the direct part are not examined.
    if (toUnicode && cp == CP_SJIS) {
        if (rest % 2 != 0)
            Add(report, entry.offset + entry.size - 1, what + ": the grid ends in half a cell");
    } else if (!toUnicode || cp == CP_SJIS_ALT) {
        CheckPairs(report, file, entry.offset + direct, rest, what);
    }
}

// A sort table's sub-tables as the checks of its entries see them.
struct SortTableView {
    const Bytes &file;
    const SortEntry &entry;
    std::string what;  // "sort table xx variant n (entry i)"
    uint32_t weightCount = 0;
    bool hasExpansions = false;
    uint32_t expansionCount = 0;
    bool hasContractions = false;
    uint32_t contractionCount = 0;

    // The weight of character c, as the library reads it.
    uint16_t Weight(uint32_t c) const
    {
        // A character past the end of the table is not an error here; it simply weighs
        // WEIGHT_UNLISTED.
        return c < weightCount ? U16(file, entry.weightOffset + 2ull * c) : WEIGHT_UNLISTED;
    }
};

// The kind, and each sub-table inside the file and of whole entries; false
// when a sub-table lies outside, so that its entries cannot be read.
bool CheckSortSubTables(Report &report, SortTableView &view)
{
    const Bytes &file = view.file;
    const SortEntry &entry = view.entry;
    const std::string &what = view.what;
    // A wrong kind is reported but does not stop the checks, as the sub-tables can still be read.
    if (entry.kind != SORT_KIND)
        Add(report, entry.at, what + " has kind " + Hex(entry.kind) + ", not " + Hex(SORT_KIND));
    // One weight takes two bytes, so a size of 0 or 1 holds no entry at all.
    if (entry.weightOffset == 0 || entry.weightSize < 2) {
        Add(report, entry.at, what + " has no weight table");
        return false;
    }
    if (!CheckInside(report, file, entry.at + SORT_WEIGHT_OFFSET, what + " weight table", entry.weightOffset,
                     entry.weightSize))
        return false;
    if (entry.weightSize % 2 != 0)
        Add(report, entry.weightOffset + entry.weightSize - 1, what + ": weight table ends in half an entry");
    // Set only after the range check above, because Weight relies on this count to bound its
    // reads.
    view.weightCount = WeightCount(entry.weightSize);

    // Offset 0 stands for no table, whatever the size says. A table that is present but empty is a
    // different case: its flag is set and its count is 0, and markers get another message.
    view.hasExpansions = entry.expansionOffset != 0;
    if (view.hasExpansions) {
        if (!CheckInside(report, file, entry.at + SORT_EXPANSION_OFFSET, what + " expansion table",
                         entry.expansionOffset, entry.expansionSize))
            return false;
        if (entry.expansionSize % EXPANSION_ENTRY_SIZE != 0)
            Add(report, entry.expansionOffset + entry.expansionSize - entry.expansionSize % EXPANSION_ENTRY_SIZE,
                what + ": expansion table ends in a partial entry");
        view.expansionCount = ExpansionEntryCount(entry.expansionSize);
    }
    view.hasContractions = entry.contractionOffset != 0;
    if (view.hasContractions) {
        if (!CheckInside(report, file, entry.at + SORT_CONTRACTION_OFFSET, what + " contraction table",
                         entry.contractionOffset, entry.contractionSize))
            return false;
        // Only one of the two problems is reported: the partial-entry test is left out for a table
        // that is already too large.
        if (entry.contractionSize > 0xFFFF)
            Add(report, entry.at + SORT_CONTRACTION_SIZE,
                what + ": contraction table of " + std::to_string(entry.contractionSize) +
                    " bytes is larger than 65535");
        else if (entry.contractionSize % CONTRACTION_ENTRY_SIZE != 0)
            Add(report,
                entry.contractionOffset + entry.contractionSize - entry.contractionSize % CONTRACTION_ENTRY_SIZE,
                what + ": contraction table ends in a partial entry");
        view.contractionCount = ContractionEntryCount(entry.contractionSize);
    }
    return true;
}

// Each marker's index inside its sub-table; returns the characters that
// head each contraction run, by the run's head index.
std::map<uint32_t, std::vector<uint16_t>> CheckMarkers(Report &report, const SortTableView &view)
{
    std::map<uint32_t, std::vector<uint16_t>> heads;
    const std::string &what = view.what;
    // One cap serves both kinds of marker. The counter comes last in each condition, so it rises
    // for faulty markers only, and values 0 to 4 let five problems through.
    size_t reported = 0;
    for (uint32_t c = 0; c < view.weightCount; ++c) {
        uint16_t w = view.Weight(c);
        const uint64_t at = view.entry.weightOffset + 2ull * c;
        if (IsExpansionMarker(w)) {
            uint32_t k = ExpansionIndex(w);
            if ((!view.hasExpansions || k >= view.expansionCount) && reported++ < kReportsPerTable)
                Add(report, at,
                    what + ": U+" + Hex(c).substr(2) + " has expansion marker " + Hex(w) +
                        (view.hasExpansions
                             ? " past the expansion table's " + std::to_string(view.expansionCount) + " entries"
                             : " but there is no expansion table"));
        } else if (IsContractionMarker(w)) {
            uint32_t k = ContractionIndex(w);
            if (!view.hasContractions || k >= view.contractionCount) {
                if (reported++ < kReportsPerTable)
                    Add(report, at,
                        what + ": U+" + Hex(c).substr(2) + " has contraction marker " + Hex(w) +
                            (view.hasContractions
                                 ? " past the contraction table's " + std::to_string(view.contractionCount) +
                                       " entries"
                                 : " but there is no contraction table"));
            } else {
                // Only indices below contractionCount get here, so CheckContractionRuns can use
                // them without another bounds test. Several characters may share one head, hence
                // the list; it is in ascending order because `c` is.
                heads[k].push_back(static_cast<uint16_t>(c));
            }
        }
    }
    return heads;
}

// Expansions: first inside the weight table, second not 0, chains end.
void CheckExpansions(Report &report, const SortTableView &view)
{
    const Bytes &file = view.file;
    const uint32_t base = view.entry.expansionOffset;
    const std::string &what = view.what;
    size_t reported = 0;
    // Kept across the outer loop, so an entry joins a chain once and the whole search takes time
    // in proportion to the number of entries.
    std::vector<uint8_t> state(view.expansionCount, 0);  // 0 unseen, 1 on the current chain, 2 ends
    for (uint32_t e = 0; e < view.expansionCount; ++e) {
        // An entry is three 16-bit values, with first at byte 2 and second at byte 4; the offsets
        // reported below follow from that.
        const uint64_t at = base + uint64_t{EXPANSION_ENTRY_SIZE} * e;
        uint16_t first = ExpansionFirst(file.data() + base, e), second = ExpansionSecond(file.data() + base, e);
        if (first >= view.weightCount && reported++ < kReportsPerTable)
            Add(report, at + 2,
                what + ": expansion " + std::to_string(e) + " has first U+" + Hex(first).substr(2) +
                    ", at or past the weight table's " + std::to_string(view.weightCount) + " entries");
        if (second == 0 && reported++ < kReportsPerTable)
            Add(report, at + 4, what + ": expansion " + std::to_string(e) + " has second 0");
        // Already walked as part of an earlier chain, so its outcome has been reported if there
        // was one.
        if (state[e] != 0)
            continue;
        std::vector<uint32_t> chain;
        uint32_t k = e;
        bool loops = false;
        // Follows a chain until it leaves the expansions, meets an entry settled earlier, or comes
        // back to itself. If 0 leads to 2 and 2 back to 0, the walk marks 0, then 2, then finds 0
        // with state 1: a loop.
        while (true) {
            if (state[k] == 2)
                break;
            if (state[k] == 1) {
                loops = true;
                break;
            }
            state[k] = 1;
            chain.push_back(k);
            uint16_t w = view.Weight(ExpansionSecond(file.data() + base, k));
            // A marker with an index past the table also ends the walk, which keeps `state[k]` in
            // range. Such markers in the weight table are the concern of CheckMarkers.
            if (!IsExpansionMarker(w) || ExpansionIndex(w) >= view.expansionCount)
                break;
            k = ExpansionIndex(w);
        }
        // Entries on a loop are settled too. In the example above entry 2 is then skipped, and an
        // entry 1 leading to 0 stops at once, so the loop is reported only for the entry that
        // first reached it.
        for (uint32_t c : chain)
            state[c] = 2;
        if (loops && reported++ < kReportsPerTable)
            Add(report, at, what + ": expansion " + std::to_string(e) + " starts a chain that never ends");
    }
}

// Contraction runs end before the next head.
void CheckContractionRuns(Report &report, const SortTableView &view,
                          const std::map<uint32_t, std::vector<uint16_t>> &heads)
{
    const uint8_t *table = view.file.data() + view.entry.contractionOffset;
    size_t reported = 0;
    for (const auto &[k, characters] : heads) {
        for (uint16_t c : characters) {
            // A run is the stretch of entries after the head whose first is `c`. With a head at 3
            // for U+0063 and the same first at 4 and 5, the run covers 4 and 5; if 5 is itself a
            // head, the problem is reported there.
            for (uint32_t j = k + 1; j < view.contractionCount; ++j) {
                // This test comes before the look at the heads, so a head that directly follows
                // the run, with another first, is no problem.
                if (ContractionFirst(table, j) != c)
                    break;
                if (heads.count(j) && reported++ < kReportsPerTable) {
                    Add(report, view.entry.contractionOffset + uint64_t{CONTRACTION_ENTRY_SIZE} * j,
                        view.what + ": the contraction run of U+" + Hex(c).substr(2) + " from entry " +
                            std::to_string(k) + " runs into the head at entry " + std::to_string(j));
                    break;
                }
            }
        }
    }
}

// The order matters: CheckSortSubTables fills the counts that the other checks loop over, and
// CheckMarkers finds the heads that CheckContractionRuns needs.
void CheckSortTable(Report &report, const Bytes &file, size_t index, const SortEntry &entry)
{
    SortTableView view{file, entry,
                       "sort table " + std::string(entry.language, 2) + " variant " +
                           std::to_string(SortVariant(entry.variant)) + " (entry " + std::to_string(index) + ")"};
    if (!CheckSortSubTables(report, view))
        return;
    const auto heads = CheckMarkers(report, view);
    CheckExpansions(report, view);
    CheckContractionRuns(report, view, heads);
}

// Walks the directory in blocks of SORT_RUN_LENGTH. The first entry of a block sets its language,
// and a filler entry ends the run for the rest of the block. With blocks of four, "de", "de",
// filler, "de" gives a problem for the fourth entry, although its language is right.
void CheckSortDirectory(Report &report, const Contents &contents)
{
    std::map<std::string, size_t> runStart;  // language -> index of its run
    for (size_t block = 0; block < contents.sort.size(); block += SORT_RUN_LENGTH) {
        const SortEntry &head = contents.sort[block];
        const std::string language(head.language, 2);
        bool inRun = !IsFiller(head);
        std::set<uint16_t> variants;
        if (inRun) {
            // Tested before the emplace below, which would otherwise make each language look like
            // a repeat. As emplace keeps an existing value, a third run is also reported against
            // the first.
            if (runStart.count(language))
                Add(report, head.at,
                    "sort entry " + std::to_string(block) + " repeats language " + language + " of the run at entry " +
                        std::to_string(runStart[language]));
            runStart.emplace(language, block);
        }
        // The second bound is for a last block that is cut short.
        for (size_t i = block; i < block + SORT_RUN_LENGTH && i < contents.sort.size(); ++i) {
            const SortEntry &entry = contents.sort[i];
            const std::string name(entry.language, 2);
            if (IsFiller(entry)) {
                inRun = false;
                continue;
            }
            // Bytes are combined with the first one lowest, as they would read as a 16-bit value:
            // "En" prints as 0x6E45. The casts to uint8_t keep bytes from 0x80 up from being
            // sign-extended. The entry still goes through the tests below.
            if (!(entry.language[0] >= 'a' && entry.language[0] <= 'z' && entry.language[1] >= 'a' &&
                  entry.language[1] <= 'z'))
                Add(report, entry.at + SORT_LANGUAGE,
                    "sort entry " + std::to_string(i) + ": language bytes " +
                        Hex(static_cast<uint8_t>(entry.language[0]) | static_cast<uint8_t>(entry.language[1]) << 8) +
                        " are not two lower-case letters");
            // A foreign language does not end the run: in "en", "de", "en" only the middle entry
            // is reported. Entries reported here skip the variant test, since they are not part of
            // the run.
            if (!inRun || name != language) {
                Add(report, entry.at,
                    "sort entry " + std::to_string(i) + " (" + name + ") lies outside its language's run" +
                        (IsFiller(head) ? ", after filler at entry " + std::to_string(block)
                                        : ", inside the run of " + language + " from entry " + std::to_string(block)));
                continue;
            }
            // Compares what SortVariant makes of the field, so two different raw values with the
            // same result count as a repeat.
            if (!variants.insert(SortVariant(entry.variant)).second)
                Add(report, entry.at + SORT_VARIANT,
                    "sort entry " + std::to_string(i) + " repeats variant " + std::to_string(SortVariant(entry.variant)) +
                        " of " + language + " and is never found");
        }
    }
}

} // namespace

bool IsFiller(const SortEntry &entry)
{
    return entry.language[0] == 0 && entry.language[1] == 0;
}

std::string Describe(const Problem &problem)
{
    // The longest case is 20 decimal and 16 hexadecimal digits with 14 characters of text, 50 in
    // all, so nothing is cut off.
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "offset %llu (0x%llX): ", static_cast<unsigned long long>(problem.offset),
                  static_cast<unsigned long long>(problem.offset));
    return prefix + problem.message;
}

// Clears `contents` first and fills in the entries only after both directories have been read. A
// failure there leaves the header fields set and both lists empty. Only the first failure is
// reported, in `problem`, which is untouched on success.
bool ReadContents(const ReadAt &read, uint64_t fileSize, Contents *contents, Problem *problem)
{
    *contents = Contents{};
    Bytes header, conv, sort;
    if (fileSize < TABLE_HEADER_SIZE || !read(0, TABLE_HEADER_SIZE, header)) {
        *problem = {0, "the file has " + std::to_string(fileSize) + " bytes, less than the " +
                           std::to_string(TABLE_HEADER_SIZE) + "-byte header"};
        return false;
    }
    const TableHeader fields = ReadTableHeader(header.data());
    // Sizes are stored as they stand in the header, not cut to the part that counts, so that Check
    // can still report stray high bits.
    contents->version = fields.version;
    contents->convDirOffset = fields.convDirOffset;
    contents->convDirSize = fields.convDirSize;
    contents->sortDirOffset = fields.sortDirOffset;
    contents->sortDirSize = fields.sortDirSize;
    contents->normOffset = fields.normOffset;
    contents->normSize = fields.normSize;
    contents->fallbackOffset = fields.fallbackOffset;
    contents->fallbackSize = fields.fallbackSize;

    // Bytes of a partial last entry are left out of the count and so are neither required nor
    // read.
    const uint32_t convEntries = ConvEntryCount(contents->convDirSize);
    const uint32_t sortEntries = SortEntryCount(contents->sortDirSize);
    const uint64_t convBytes = uint64_t{CONV_ENTRY_SIZE} * convEntries;
    const uint64_t sortBytes = uint64_t{SORT_ENTRY_SIZE} * sortEntries;
    if (!Inside(fileSize, contents->convDirOffset, convBytes) || !read(contents->convDirOffset, convBytes, conv)) {
        *problem = {HEADER_CONV_DIR_OFFSET, "the conversion directory at offset " +
                                                std::to_string(contents->convDirOffset) + " with " +
                                                std::to_string(convEntries) + " entries lies outside the file"};
        return false;
    }
    if (!Inside(fileSize, contents->sortDirOffset, sortBytes) || !read(contents->sortDirOffset, sortBytes, sort)) {
        *problem = {HEADER_SORT_DIR_OFFSET, "the sort directory at offset " + std::to_string(contents->sortDirOffset) +
                                                " with " + std::to_string(sortEntries) +
                                                " entries lies outside the file"};
        return false;
    }
    for (uint32_t i = 0; i < convEntries; ++i) {
        // Each entry remembers its own place in the file, which lets later problems point at the
        // entry or at one of its fields.
        uint64_t at = contents->convDirOffset + uint64_t{CONV_ENTRY_SIZE} * i;
        const ConvEntryFields fields = ReadConvEntry(conv.data() + CONV_ENTRY_SIZE * i);
        contents->conv.push_back({static_cast<uint32_t>(at), fields.offset, fields.size, fields.fromCp, fields.toCp});
    }
    for (uint32_t i = 0; i < sortEntries; ++i) {
        uint64_t at = contents->sortDirOffset + uint64_t{SORT_ENTRY_SIZE} * i;
        const SortEntryFields fields = ReadSortEntry(sort.data() + SORT_ENTRY_SIZE * i);
        SortEntry entry{};
        entry.at = static_cast<uint32_t>(at);
        entry.kind = fields.kind;
        entry.weightOffset = fields.weightOffset;
        entry.weightSize = fields.weightSize;
        entry.language[0] = static_cast<char>(fields.language[0]);
        entry.language[1] = static_cast<char>(fields.language[1]);
        entry.variant = fields.variant;
        entry.expansionOffset = fields.expansionOffset;
        entry.expansionSize = fields.expansionSize;
        entry.contractionOffset = fields.contractionOffset;
        entry.contractionSize = fields.contractionSize;
        contents->sort.push_back(entry);
    }
    return true;
}

bool ReadContents(const Bytes &file, Contents *contents, Problem *problem)
{
    auto read = [&file](uint64_t offset, uint64_t size, Bytes &bytes) {
        // Subtracting after the first test avoids a sum that could wrap. For a file of 100 bytes,
        // offset 90 and size 20 fail because 20 is more than the 10 left.
        if (offset > file.size() || size > file.size() - offset)
            return false;
        bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(offset),
                     file.begin() + static_cast<std::ptrdiff_t>(offset + size));
        return true;
    };
    return ReadContents(read, file.size(), contents, problem);
}

std::vector<Problem> Check(const Bytes &file)
{
    std::vector<Problem> problems;
    Report report{&problems};
    Contents contents;
    Problem problem;
    // Done before ReadContents, so a file cut off within its header can get a version problem as
    // well as the one for its length.
    if (file.size() >= 2 && U16(file, HEADER_VERSION) != TABLE_FILE_VERSION)
        Add(report, HEADER_VERSION, "version " + std::to_string(U16(file, HEADER_VERSION)) + " is not " +
                                        std::to_string(TABLE_FILE_VERSION));
    if (!ReadContents(file, &contents, &problem)) {
        problems.push_back(problem);
        return problems;
    }

    // Header sizes: only the low 16 bits are read, and directories hold
    // whole entries.
    struct Size {
        uint64_t at;
        const char *what;
        uint32_t size, unit;
    };
    const Size sizes[] = {{HEADER_CONV_DIR_SIZE, "conversion directory", contents.convDirSize, CONV_ENTRY_SIZE},
                          {HEADER_SORT_DIR_SIZE, "sort directory", contents.sortDirSize, SORT_ENTRY_SIZE},
                          {HEADER_NORM_SIZE, "normalisation table", contents.normSize, 2},
                          {HEADER_FALLBACK_SIZE, "fallback table", contents.fallbackSize, PAIR_SIZE}};
    for (const Size &s : sizes) {
        // A size of 0x10008 is reported here for its high bits and is not tested for whole units
        // as well.
        if (s.size > 0xFFFF)
            Add(report, s.at,
                std::string(s.what) + " size " + std::to_string(s.size) + " has bits beyond the low 16, which are not read");
        else if (s.size % s.unit != 0)
            Add(report, s.at,
                std::string(s.what) + " size " + std::to_string(s.size) + " is not a multiple of " +
                    std::to_string(s.unit));
    }
    // The range uses UsedSize, not the raw header size, so stray high bits reported above do not
    // cause a second problem here.
    CheckInside(report, file, HEADER_NORM_OFFSET, "the normalisation table", contents.normOffset,
                UsedSize(contents.normSize));
    if (CheckInside(report, file, HEADER_FALLBACK_OFFSET, "the fallback table", contents.fallbackOffset,
                    UsedSize(contents.fallbackSize)))
        CheckPairs(report, file, contents.fallbackOffset, UsedSize(contents.fallbackSize), "the fallback table");

    // Maps each pair to the first entry that has it. Later entries with the same pair get one
    // problem, and their tables are not checked.
    std::map<std::pair<uint16_t, uint16_t>, size_t> seen;
    for (size_t i = 0; i < contents.conv.size(); ++i) {
        const ConvEntry &entry = contents.conv[i];
        auto [it, added] = seen.emplace(std::make_pair(entry.fromCp, entry.toCp), i);
        if (!added) {
            Add(report, entry.at + CONV_FROM_CP,
                "conversion entry " + std::to_string(i) + " repeats the pair " + PairName(entry.fromCp, entry.toCp) +
                    " of entry " + std::to_string(it->second) + " and is never used");
            continue;
        }
        CheckConvTable(report, file, entry);
    }

    // The directory check covers where entries stand and what they repeat; the loop covers what
    // each one points to. A misplaced or repeated entry therefore still has its tables checked.
    CheckSortDirectory(report, contents);
    for (size_t i = 0; i < contents.sort.size(); ++i)
        if (!IsFiller(contents.sort[i]))
            CheckSortTable(report, file, i, contents.sort[i]);
    return problems;
}

// An empty file loads successfully as no bytes. After a read error the result is false, but
// `bytes` keeps what was read up to then.
bool LoadFile(const std::string &path, Bytes *bytes)
{
    bytes->clear();
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + n);
    // fread returns 0 both at the end and on an error, so the stream has to be asked which it was,
    // before it is closed.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

} // namespace tablefile
