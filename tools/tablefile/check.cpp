#include "check.h"

#include <cstdio>
#include <map>
#include <set>

namespace tablefile {

namespace {

constexpr uint32_t kHeaderSize = 132;
constexpr uint16_t kCpUnicode = 1200;
constexpr uint16_t kCpSjis = 932;
constexpr uint16_t kCpSjisAlt = 17316;
constexpr uint16_t kSortKind = 0x8003;
constexpr size_t kReportsPerTable = 5;  // problems of one kind reported per table

uint16_t U16(const Bytes &file, uint64_t at)
{
    return static_cast<uint16_t>(file[at] | file[at + 1] << 8);
}

uint32_t U32(const Bytes &file, uint64_t at)
{
    return static_cast<uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16) |
           static_cast<uint32_t>(file[at + 3]) << 24;
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

struct Report {
    std::vector<Problem> *problems;
};

void Add(Report &report, uint64_t offset, std::string message)
{
    report.problems->push_back({offset, std::move(message)});
}

// Whether size bytes at offset lie inside the file after the header; an
// empty run lies anywhere.
bool Inside(const Bytes &file, uint64_t offset, uint64_t size)
{
    return size == 0 || (offset >= kHeaderSize && offset + size <= file.size());
}

bool CheckInside(Report &report, const Bytes &file, uint64_t at, const std::string &what, uint64_t offset,
                 uint64_t size)
{
    if (Inside(file, offset, size))
        return true;
    Add(report, at,
        what + " at offset " + std::to_string(offset) + " with " + std::to_string(size) + " bytes " +
            (offset < kHeaderSize ? "overlaps the header" : "runs past the end of the file (" +
                                                                std::to_string(file.size()) + " bytes)"));
    return false;
}

// A pair list from `from` for `length` bytes: whole pairs, keys ascending.
void CheckPairs(Report &report, const Bytes &file, uint64_t from, uint64_t length, const std::string &what)
{
    if (length % 4 != 0)
        Add(report, from + length - length % 4,
            what + ": pair list of " + std::to_string(length) + " bytes ends in a partial pair");
    size_t reported = 0;
    for (uint64_t at = from + 4; at + 4 <= from + length && reported < kReportsPerTable; at += 4) {
        uint16_t before = U16(file, at - 4), key = U16(file, at);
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

void CheckConvTable(Report &report, const Bytes &file, const ConvEntry &entry)
{
    const std::string what = "conversion table " + PairName(entry.fromCp, entry.toCp);
    if ((entry.fromCp == kCpUnicode) == (entry.toCp == kCpUnicode)) {
        Add(report, entry.at, what + " does not have 1200 on exactly one side");
        return;
    }
    if (!CheckInside(report, file, entry.at, what, entry.offset, entry.size))
        return;
    const bool toUnicode = entry.toCp == kCpUnicode;
    const uint16_t cp = toUnicode ? entry.fromCp : entry.toCp;
    if (cp == 0)
        Add(report, entry.at, what + " names code page 0, which means no translation");
    const uint32_t direct = toUnicode || cp == kCpSjis ? 512 : 256;
    if (entry.size < direct) {
        Add(report, entry.at,
            what + " has " + std::to_string(entry.size) + " bytes, less than its direct part of " +
                std::to_string(direct));
        return;
    }
    const uint64_t rest = entry.size - direct;
    if (toUnicode && cp == kCpSjis) {
        if (rest % 2 != 0)
            Add(report, entry.offset + entry.size - 1, what + ": the grid ends in half a cell");
    } else if (!toUnicode || cp == kCpSjisAlt) {
        CheckPairs(report, file, entry.offset + direct, rest, what);
    }
}

bool IsExpansion(uint16_t w)
{
    return (w & 0xC000) == 0xC000;
}

bool IsContraction(uint16_t w)
{
    return (w & 0xE000) == 0xA000;
}

void CheckSortTable(Report &report, const Bytes &file, size_t index, const SortEntry &entry)
{
    const std::string what = "sort table " + std::string(entry.language, 2) + " variant " +
                             std::to_string(entry.variant & 3) + " (entry " + std::to_string(index) + ")";
    if (entry.kind != kSortKind)
        Add(report, entry.at, what + " has kind " + Hex(entry.kind) + ", not 0x8003");
    if (entry.weightOffset == 0 || entry.weightSize < 2) {
        Add(report, entry.at, what + " has no weight table");
        return;
    }
    if (!CheckInside(report, file, entry.at + 2, what + " weight table", entry.weightOffset, entry.weightSize))
        return;
    if (entry.weightSize % 2 != 0)
        Add(report, entry.weightOffset + entry.weightSize - 1, what + ": weight table ends in half an entry");
    const uint32_t weightCount = entry.weightSize / 2;

    bool hasExpansions = entry.expansionOffset != 0;
    uint32_t expansionCount = 0;
    if (hasExpansions) {
        if (!CheckInside(report, file, entry.at + 16, what + " expansion table", entry.expansionOffset,
                         entry.expansionSize))
            return;
        if (entry.expansionSize % 6 != 0)
            Add(report, entry.expansionOffset + entry.expansionSize - entry.expansionSize % 6,
                what + ": expansion table ends in a partial entry");
        expansionCount = entry.expansionSize / 6;
    }
    bool hasContractions = entry.contractionOffset != 0;
    uint32_t contractionCount = 0;
    if (hasContractions) {
        if (!CheckInside(report, file, entry.at + 24, what + " contraction table", entry.contractionOffset,
                         entry.contractionSize))
            return;
        if (entry.contractionSize > 0xFFFF)
            Add(report, entry.at + 28, what + ": contraction table of " + std::to_string(entry.contractionSize) +
                                           " bytes is larger than 65535");
        else if (entry.contractionSize % 6 != 0)
            Add(report, entry.contractionOffset + entry.contractionSize - entry.contractionSize % 6,
                what + ": contraction table ends in a partial entry");
        contractionCount = (entry.contractionSize & 0xFFFF) / 6;
    }

    auto weight = [&](uint32_t c) -> uint16_t {
        return c < weightCount ? U16(file, entry.weightOffset + 2ull * c) : 0x0FFF;
    };

    // Markers, and the characters that head each contraction run.
    std::map<uint32_t, std::vector<uint16_t>> heads;  // head index -> characters marked with it
    size_t reported = 0;
    for (uint32_t c = 0; c < weightCount; ++c) {
        uint16_t w = weight(c);
        const uint64_t at = entry.weightOffset + 2ull * c;
        if (IsExpansion(w)) {
            uint32_t k = w & 0x3FFF;
            if ((!hasExpansions || k >= expansionCount) && reported++ < kReportsPerTable)
                Add(report, at,
                    what + ": U+" + Hex(c).substr(2) + " has expansion marker " + Hex(w) +
                        (hasExpansions ? " past the expansion table's " + std::to_string(expansionCount) + " entries"
                                       : " but there is no expansion table"));
        } else if (IsContraction(w)) {
            uint32_t k = w & 0x5FFF;
            if (!hasContractions || k >= contractionCount) {
                if (reported++ < kReportsPerTable)
                    Add(report, at,
                        what + ": U+" + Hex(c).substr(2) + " has contraction marker " + Hex(w) +
                            (hasContractions
                                 ? " past the contraction table's " + std::to_string(contractionCount) + " entries"
                                 : " but there is no contraction table"));
            } else {
                heads[k].push_back(static_cast<uint16_t>(c));
            }
        }
    }

    // Expansions: first inside the weight table, second not 0, chains end.
    reported = 0;
    std::vector<uint8_t> state(expansionCount, 0);  // 0 unseen, 1 on the current chain, 2 ends
    for (uint32_t e = 0; e < expansionCount; ++e) {
        const uint64_t at = entry.expansionOffset + 6ull * e;
        uint16_t first = U16(file, at + 2), second = U16(file, at + 4);
        if (first >= weightCount && reported++ < kReportsPerTable)
            Add(report, at + 2,
                what + ": expansion " + std::to_string(e) + " has first U+" + Hex(first).substr(2) +
                    ", at or past the weight table's " + std::to_string(weightCount) + " entries");
        if (second == 0 && reported++ < kReportsPerTable)
            Add(report, at + 4, what + ": expansion " + std::to_string(e) + " has second 0");
        if (state[e] != 0)
            continue;
        std::vector<uint32_t> chain;
        uint32_t k = e;
        bool loops = false;
        while (true) {
            if (state[k] == 2)
                break;
            if (state[k] == 1) {
                loops = true;
                break;
            }
            state[k] = 1;
            chain.push_back(k);
            uint16_t w = weight(U16(file, entry.expansionOffset + 6ull * k + 4));
            if (!IsExpansion(w) || (w & 0x3FFF) >= expansionCount)
                break;
            k = w & 0x3FFF;
        }
        for (uint32_t c : chain)
            state[c] = 2;
        if (loops && reported++ < kReportsPerTable)
            Add(report, at, what + ": expansion " + std::to_string(e) + " starts a chain that never ends");
    }

    // Contraction runs end before the next head.
    reported = 0;
    for (const auto &[k, characters] : heads) {
        for (uint16_t c : characters) {
            for (uint32_t j = k + 1; j < contractionCount; ++j) {
                const uint64_t at = entry.contractionOffset + 6ull * j;
                if (U16(file, at) != c)
                    break;
                if (heads.count(j) && reported++ < kReportsPerTable) {
                    Add(report, at,
                        what + ": the contraction run of U+" + Hex(c).substr(2) + " from entry " +
                            std::to_string(k) + " runs into the head at entry " + std::to_string(j));
                    break;
                }
            }
        }
    }
}

void CheckSortDirectory(Report &report, const Contents &contents)
{
    std::map<std::string, size_t> runStart;  // language -> index of its run
    for (size_t block = 0; block < contents.sort.size(); block += 4) {
        const SortEntry &head = contents.sort[block];
        const std::string language(head.language, 2);
        bool inRun = !IsFiller(head);
        std::set<uint16_t> variants;
        if (inRun) {
            if (runStart.count(language))
                Add(report, head.at,
                    "sort entry " + std::to_string(block) + " repeats language " + language + " of the run at entry " +
                        std::to_string(runStart[language]));
            runStart.emplace(language, block);
        }
        for (size_t i = block; i < block + 4 && i < contents.sort.size(); ++i) {
            const SortEntry &entry = contents.sort[i];
            const std::string name(entry.language, 2);
            if (IsFiller(entry)) {
                inRun = false;
                continue;
            }
            if (!(entry.language[0] >= 'a' && entry.language[0] <= 'z' && entry.language[1] >= 'a' &&
                  entry.language[1] <= 'z'))
                Add(report, entry.at + 10,
                    "sort entry " + std::to_string(i) + ": language bytes " +
                        Hex(static_cast<uint8_t>(entry.language[0]) | static_cast<uint8_t>(entry.language[1]) << 8) +
                        " are not two lower-case letters");
            if (!inRun || name != language) {
                Add(report, entry.at,
                    "sort entry " + std::to_string(i) + " (" + name + ") lies outside its language's run" +
                        (IsFiller(head) ? ", after filler at entry " + std::to_string(block)
                                        : ", inside the run of " + language + " from entry " + std::to_string(block)));
                continue;
            }
            if (!variants.insert(entry.variant & 3).second)
                Add(report, entry.at + 12,
                    "sort entry " + std::to_string(i) + " repeats variant " + std::to_string(entry.variant & 3) +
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
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "offset %llu (0x%llX): ", static_cast<unsigned long long>(problem.offset),
                  static_cast<unsigned long long>(problem.offset));
    return prefix + problem.message;
}

bool ReadContents(const Bytes &file, Contents *contents, Problem *problem)
{
    *contents = Contents{};
    if (file.size() < kHeaderSize) {
        *problem = {0, "the file has " + std::to_string(file.size()) + " bytes, less than the 132-byte header"};
        return false;
    }
    contents->version = U16(file, 0);
    contents->convDirOffset = U32(file, 4);
    contents->convDirSize = U32(file, 8);
    contents->sortDirOffset = U32(file, 12);
    contents->sortDirSize = U32(file, 16);
    contents->normOffset = U32(file, 20);
    contents->normSize = U32(file, 24);
    contents->fallbackOffset = U32(file, 28);
    contents->fallbackSize = U32(file, 32);

    const uint32_t convEntries = (contents->convDirSize & 0xFFFF) / 14;
    const uint32_t sortEntries = (contents->sortDirSize & 0xFFFF) >> 5;
    if (!Inside(file, contents->convDirOffset, convEntries * 14ull)) {
        *problem = {4, "the conversion directory at offset " + std::to_string(contents->convDirOffset) +
                           " with " + std::to_string(convEntries) + " entries lies outside the file"};
        return false;
    }
    if (!Inside(file, contents->sortDirOffset, sortEntries * 32ull)) {
        *problem = {12, "the sort directory at offset " + std::to_string(contents->sortDirOffset) + " with " +
                            std::to_string(sortEntries) + " entries lies outside the file"};
        return false;
    }
    for (uint32_t i = 0; i < convEntries; ++i) {
        uint64_t at = contents->convDirOffset + 14ull * i;
        contents->conv.push_back({static_cast<uint32_t>(at), U32(file, at + 2), U32(file, at + 6),
                                  U16(file, at + 10), U16(file, at + 12)});
    }
    for (uint32_t i = 0; i < sortEntries; ++i) {
        uint64_t at = contents->sortDirOffset + 32ull * i;
        SortEntry entry{};
        entry.at = static_cast<uint32_t>(at);
        entry.kind = U16(file, at);
        entry.weightOffset = U32(file, at + 2);
        entry.weightSize = U32(file, at + 6);
        entry.language[0] = static_cast<char>(file[at + 10]);
        entry.language[1] = static_cast<char>(file[at + 11]);
        entry.variant = U16(file, at + 12);
        entry.expansionOffset = U32(file, at + 16);
        entry.expansionSize = U32(file, at + 20);
        entry.contractionOffset = U32(file, at + 24);
        entry.contractionSize = U32(file, at + 28);
        contents->sort.push_back(entry);
    }
    return true;
}

std::vector<Problem> Check(const Bytes &file)
{
    std::vector<Problem> problems;
    Report report{&problems};
    Contents contents;
    Problem problem;
    if (file.size() >= 2 && U16(file, 0) != 3)
        Add(report, 0, "version " + std::to_string(U16(file, 0)) + " is not 3");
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
    const Size sizes[] = {{8, "conversion directory", contents.convDirSize, 14},
                          {16, "sort directory", contents.sortDirSize, 32},
                          {24, "normalisation table", contents.normSize, 2},
                          {32, "fallback table", contents.fallbackSize, 4}};
    for (const Size &s : sizes) {
        if (s.size > 0xFFFF)
            Add(report, s.at,
                std::string(s.what) + " size " + std::to_string(s.size) + " has bits beyond the low 16, which are not read");
        else if (s.size % s.unit != 0)
            Add(report, s.at,
                std::string(s.what) + " size " + std::to_string(s.size) + " is not a multiple of " +
                    std::to_string(s.unit));
    }
    CheckInside(report, file, 20, "the normalisation table", contents.normOffset, contents.normSize & 0xFFFF);
    if (CheckInside(report, file, 28, "the fallback table", contents.fallbackOffset, contents.fallbackSize & 0xFFFF))
        CheckPairs(report, file, contents.fallbackOffset, contents.fallbackSize & 0xFFFF, "the fallback table");

    std::map<std::pair<uint16_t, uint16_t>, size_t> seen;
    for (size_t i = 0; i < contents.conv.size(); ++i) {
        const ConvEntry &entry = contents.conv[i];
        auto [it, added] = seen.emplace(std::make_pair(entry.fromCp, entry.toCp), i);
        if (!added) {
            Add(report, entry.at + 10,
                "conversion entry " + std::to_string(i) + " repeats the pair " + PairName(entry.fromCp, entry.toCp) +
                    " of entry " + std::to_string(it->second) + " and is never used");
            continue;
        }
        CheckConvTable(report, file, entry);
    }

    CheckSortDirectory(report, contents);
    for (size_t i = 0; i < contents.sort.size(); ++i)
        if (!IsFiller(contents.sort[i]))
            CheckSortTable(report, file, i, contents.sort[i]);
    return problems;
}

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
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

} // namespace tablefile
