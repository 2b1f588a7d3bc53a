/*
 * Builds the bytes of a table file from tables in memory. The encoders turn pairs, weights,
 * expansions and contractions into little-endian runs, GroupSortRuns arranges sort tables into the
 * slots of the directory, and Write joins everything behind a header. Write works in two passes,
 * first giving each part an offset and then appending the parts, and the file is only right if
 * both passes take them in the same order. Nothing is validated on the way.
 */
#include "tablefile.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "format/table_file.h"

namespace tablefile {

// Overwrites bytes that must already exist: at() throws std::out_of_range otherwise. The low byte
// goes first, so 0x1234 is stored as 34 12.
void PutU16(Bytes &bytes, size_t at, uint16_t value)
{
    bytes.at(at) = static_cast<uint8_t>(value);
    bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

void PutU32(Bytes &bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

namespace {

void AppendU16(Bytes &out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Append(Bytes &out, const Bytes &more)
{
    out.insert(out.end(), more.begin(), more.end());
}

} // namespace

// Keeps the order it is given; pass the list through SortedPairs first where ascending, unique
// keys are needed.
Bytes EncodePairs(const std::vector<Pair> &pairs)
{
    Bytes out;
    out.reserve(pairs.size() * 4);
    for (const Pair &pair : pairs) {
        AppendU16(out, pair.key);
        AppendU16(out, pair.value);
    }
    return out;
}

// The sort is stable and unique keeps the first of equal neighbours, so for a repeated key the
// pair listed first wins: keys 5, 3, 5 become 3 and the earlier 5. unique compares neighbours
// only, which is why the sort has to come first.
std::vector<Pair> SortedPairs(std::vector<Pair> pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) { return a.key < b.key; });
    pairs.erase(std::unique(pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) { return a.key == b.key; }),
                pairs.end());
    return pairs;
}

// The direct part takes 256 * 2 = 512 bytes, so the pairs start at byte 512.
Bytes ToUnicodeTable(const std::array<uint16_t, 256> &direct, const std::vector<Pair> &pairs)
{
    Bytes out = EncodeU16s(std::vector<uint16_t>(direct.begin(), direct.end()));
    Append(out, EncodePairs(pairs));
    return out;
}

Bytes SjisToUnicodeTable(const std::array<uint16_t, 256> &direct, const std::vector<uint16_t> &grid)
{
    Bytes out = EncodeU16s(std::vector<uint16_t>(direct.begin(), direct.end()));
    Append(out, EncodeU16s(grid));
    return out;
}

// Here a direct entry is a single byte, so the pairs start at byte 256.
Bytes FromUnicodeTable(const std::array<uint8_t, 256> &direct, const std::vector<Pair> &pairs)
{
    Bytes out(direct.begin(), direct.end());
    Append(out, EncodePairs(pairs));
    return out;
}

Bytes FromUnicodeSjisTable(const std::array<uint16_t, 256> &direct, const std::vector<Pair> &pairs)
{
    Bytes out = EncodeU16s(std::vector<uint16_t>(direct.begin(), direct.end()));
    Append(out, EncodePairs(pairs));
    return out;
}

// Swaps the bytes of a double-byte code so that little-endian storage puts the lead byte first:
// 0x82A0 becomes 0xA082 and is stored as 82 A0. Single-byte codes stay as they are.
uint16_t SjisOutput(uint16_t code)
{
    if (code < 0x100)
        return code;
    return static_cast<uint16_t>((code >> 8) | ((code & 0xFF) << 8));
}

Bytes EncodeU16s(const std::vector<uint16_t> &values)
{
    Bytes out;
    out.reserve(values.size() * 2);
    for (uint16_t value : values)
        AppendU16(out, value);
    return out;
}

Bytes EncodeExpansions(const std::vector<Expansion> &entries)
{
    Bytes out;
    for (const Expansion &entry : entries) {
        // Each entry opens with a zero word, which puts first at byte 2 and second at byte 4.
        AppendU16(out, 0);
        AppendU16(out, entry.first);
        AppendU16(out, entry.second);
    }
    return out;
}

Bytes EncodeContractions(const std::vector<Contraction> &entries)
{
    Bytes out;
    for (const Contraction &entry : entries) {
        AppendU16(out, entry.first);
        AppendU16(out, entry.second);
        AppendU16(out, entry.weight);
    }
    return out;
}

// Languages keep the order of their first appearance, and tables keep their order within a
// language. With runs of four, "de", "en", "de" gives de, de, two empty slots, then en and three
// empty slots. Returns nullopt when a language has more tables than a run can hold.
std::optional<std::vector<std::optional<SortTable>>> GroupSortRuns(const std::vector<SortTable> &tables)
{
    std::vector<std::string> order;
    std::map<std::string, std::vector<const SortTable *>> byLanguage;
    for (const SortTable &table : tables) {
        auto &run = byLanguage[table.language];
        // A map alone would yield the languages in alphabetical order, so the first sight of each
        // is noted here.
        if (run.empty())
            order.push_back(table.language);
        run.push_back(&table);
    }
    std::vector<std::optional<SortTable>> dir;
    for (const std::string &language : order) {
        const auto &run = byLanguage[language];
        if (run.size() > SORT_RUN_LENGTH)
            return std::nullopt;
        for (const SortTable *table : run)
            dir.emplace_back(*table);
        // Fills up to the next multiple of the run length, so that the next language starts a
        // block of its own.
        while (dir.size() % SORT_RUN_LENGTH != 0)
            dir.emplace_back(std::nullopt);
    }
    return dir;
}

Bytes Write(const TableFile &file, Layout *layout)
{
    const uint32_t convDirBytes = static_cast<uint32_t>(file.conv.size() * CONV_ENTRY_SIZE);
    const uint32_t sortDirBytes = static_cast<uint32_t>(file.sortDir.size() * SORT_ENTRY_SIZE);

    Layout local;
    Layout &at = layout ? *layout : local;
    at = Layout{};
    uint32_t offset = TABLE_HEADER_SIZE;
    at.convDirOffset = offset;
    offset += convDirBytes;
    at.sortDirOffset = offset;
    offset += sortDirBytes;
    at.normOffset = offset;
    offset += static_cast<uint32_t>(file.norm.size());
    at.fallbackOffset = offset;
    offset += static_cast<uint32_t>(file.fallback.size());
    // Each table starts where the one before ends, without padding: after a table of 100 bytes the
    // next offset is 100 higher.
    for (const ConvTable &table : file.conv) {
        at.convOffsets.push_back(offset);
        offset += static_cast<uint32_t>(table.bytes.size());
    }
    for (const auto &slot : file.sortDir) {
        Layout::Sort sort;
        if (slot) {
            sort.weights = offset;
            offset += static_cast<uint32_t>(slot->weights.size());
            if (slot->expansions) {
                sort.expansions = offset;
                offset += static_cast<uint32_t>(slot->expansions->size());
            }
            if (slot->contractions) {
                sort.contractions = offset;
                offset += static_cast<uint32_t>(slot->contractions->size());
            }
        }
        // Filler slots get an element too, which keeps sortOffsets and sortDir on the same index.
        at.sortOffsets.push_back(sort);
    }

    // Sized before it is reserved: the other order makes g++ 12 at -O3 see
    // a move past the header in resize (a false -Warray-bounds).
    Bytes out(TABLE_HEADER_SIZE, 0);
    out.reserve(offset);
    PutU16(out, HEADER_VERSION, file.version);
    PutU32(out, HEADER_CONV_DIR_OFFSET, at.convDirOffset);
    // A caller may set a directory size that differs from the real one. Only this header field
    // changes; the entries and offsets stay as computed.
    PutU32(out, HEADER_CONV_DIR_SIZE, file.convDirSize.value_or(convDirBytes));
    PutU32(out, HEADER_SORT_DIR_OFFSET, at.sortDirOffset);
    PutU32(out, HEADER_SORT_DIR_SIZE, file.sortDirSize.value_or(sortDirBytes));
    PutU32(out, HEADER_NORM_OFFSET, at.normOffset);
    PutU32(out, HEADER_NORM_SIZE, static_cast<uint32_t>(file.norm.size()));
    PutU32(out, HEADER_FALLBACK_OFFSET, at.fallbackOffset);
    PutU32(out, HEADER_FALLBACK_SIZE, static_cast<uint32_t>(file.fallback.size()));

    for (size_t i = 0; i < file.conv.size(); ++i) {
        const ConvTable &table = file.conv[i];
        const size_t entry = out.size();
        // The new bytes are zero, so fields that are not written below read as 0. PutU16 and
        // PutU32 need the space to exist beforehand.
        out.resize(entry + CONV_ENTRY_SIZE, 0);
        PutU16(out, entry + CONV_RESERVED, table.reserved);
        PutU32(out, entry + CONV_OFFSET, at.convOffsets[i]);
        PutU32(out, entry + CONV_SIZE, static_cast<uint32_t>(table.bytes.size()));
        PutU16(out, entry + CONV_FROM_CP, table.fromCp);
        PutU16(out, entry + CONV_TO_CP, table.toCp);
    }
    for (size_t i = 0; i < file.sortDir.size(); ++i) {
        const auto &slot = file.sortDir[i];
        const size_t entry = out.size();
        out.resize(entry + SORT_ENTRY_SIZE, 0);
        if (!slot)
            continue;  // filler: all zero
        const Layout::Sort &sort = at.sortOffsets[i];
        PutU16(out, entry + SORT_KIND_AT, slot->kind);
        PutU32(out, entry + SORT_WEIGHT_OFFSET, sort.weights);
        PutU32(out, entry + SORT_WEIGHT_SIZE, static_cast<uint32_t>(slot->weights.size()));
        // A language of fewer than two letters is filled up with zero bytes, and letters after the
        // second are dropped.
        out[entry + SORT_LANGUAGE] = slot->language.size() > 0 ? static_cast<uint8_t>(slot->language[0]) : 0;
        out[entry + SORT_LANGUAGE + 1] = slot->language.size() > 1 ? static_cast<uint8_t>(slot->language[1]) : 0;
        PutU16(out, entry + SORT_VARIANT, slot->variant);
        PutU16(out, entry + SORT_RESERVED, slot->reserved);
        PutU32(out, entry + SORT_EXPANSION_OFFSET, sort.expansions);
        PutU32(out, entry + SORT_EXPANSION_SIZE, slot->expansions ? static_cast<uint32_t>(slot->expansions->size()) : 0);
        PutU32(out, entry + SORT_CONTRACTION_OFFSET, sort.contractions);
        PutU32(out, entry + SORT_CONTRACTION_SIZE,
               slot->contractions ? static_cast<uint32_t>(slot->contractions->size()) : 0);
    }
    // From here on the order must match the offsets given out above: normalisation, fallback,
    // conversion tables, then for each slot weights, expansions and contractions.
    Append(out, file.norm);
    Append(out, file.fallback);
    for (const ConvTable &table : file.conv)
        Append(out, table.bytes);
    for (const auto &slot : file.sortDir) {
        if (!slot)
            continue;
        Append(out, slot->weights);
        if (slot->expansions)
            Append(out, *slot->expansions);
        if (slot->contractions)
            Append(out, *slot->contractions);
    }
    return out;
}

bool SaveFile(const std::string &path, const Bytes &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered data may be written only at fclose, so its result counts as well. It stands before
    // `&& ok` so that the file is closed even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

} // namespace tablefile
