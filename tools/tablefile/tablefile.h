// The table-file writer: lays out a "TUINTL.TB" file byte for byte from a
// structured description.  The table compiler and the tests both write
// their files through it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/table_file.h"

namespace tablefile {

using Bytes = std::vector<uint8_t>;

struct Pair {
    uint16_t key;
    uint16_t value;
};

struct Expansion {
    uint16_t first;   // character whose weight the expanding character takes first
    uint16_t second;  // character weighed next, as if it followed in the text
};

struct Contraction {
    uint16_t first;
    uint16_t second;
    uint16_t weight;
};

// ---- Table encoders: each returns the table's bytes as stored. -----------

// A pair list, in the order given (see SortedPairs).
Bytes EncodePairs(const std::vector<Pair> &pairs);
// The pairs sorted by unsigned key; for a repeated key the first one given
// is kept.
std::vector<Pair> SortedPairs(std::vector<Pair> pairs);

// cp to 1200: 256 Unicode values; for 17316 followed by a pair list keyed
// by lead * 256 + trail.
Bytes ToUnicodeTable(const std::array<uint16_t, 256> &direct, const std::vector<Pair> &pairs = {});
// 932 to 1200: 256 Unicode values, then the grid of u16 cells.
Bytes SjisToUnicodeTable(const std::array<uint16_t, 256> &direct, const std::vector<uint16_t> &grid);
// 1200 to a single-byte cp: 256 bytes, then pairs (value's low byte = output).
Bytes FromUnicodeTable(const std::array<uint8_t, 256> &direct, const std::vector<Pair> &pairs);
// 1200 to 932: 256 u16 outputs (lead byte stored first; high byte 0 for a
// single byte), then pairs in the same output form.
Bytes FromUnicodeSjisTable(const std::array<uint16_t, 256> &direct, const std::vector<Pair> &pairs);
// The output form of a Shift-JIS code (lead * 256 + trail, or one byte).
uint16_t SjisOutput(uint16_t code);

Bytes EncodeU16s(const std::vector<uint16_t> &values);  // WeightTable, NormTable
Bytes EncodeExpansions(const std::vector<Expansion> &entries);
Bytes EncodeContractions(const std::vector<Contraction> &entries);

// ---- The file. -----------------------------------------------------------

struct ConvTable {
    uint16_t fromCp = 0;
    uint16_t toCp = 0;
    Bytes bytes;
    uint16_t reserved = 0;
};

struct SortTable {
    uint16_t kind = SORT_KIND;
    std::string language;  // two lower-case letters
    uint16_t variant = 0;
    Bytes weights;
    std::optional<Bytes> expansions;    // nullopt: offset 0, no table
    std::optional<Bytes> contractions;  // nullopt: offset 0, no table
    uint16_t reserved = 0;
};

struct TableFile {
    uint16_t version = TABLE_FILE_VERSION;
    std::vector<ConvTable> conv;
    // Directory order; nullopt is a filler entry (all zero).  GroupSortRuns
    // makes the runs of four that the runtime's search needs.
    std::vector<std::optional<SortTable>> sortDir;
    Bytes norm;
    Bytes fallback;
    // Directory sizes as stored; by default whole entries.
    std::optional<uint32_t> convDirSize;
    std::optional<uint32_t> sortDirSize;
};

// Where Write put everything, for callers that patch or check a file.
struct Layout {
    uint32_t convDirOffset = 0;
    uint32_t sortDirOffset = 0;
    uint32_t normOffset = 0;
    uint32_t fallbackOffset = 0;
    std::vector<uint32_t> convOffsets;  // per conversion entry
    struct Sort {
        uint32_t weights = 0, expansions = 0, contractions = 0;
    };
    std::vector<Sort> sortOffsets;      // per sort directory entry (0 for filler)
};

// Groups tables by language into runs of at most four that start at
// multiples of four, padded with filler; tables keep their order within a
// language, languages the order of their first table.  Returns nullopt when
// a language has more than four tables.
std::optional<std::vector<std::optional<SortTable>>> GroupSortRuns(const std::vector<SortTable> &tables);

// The file's bytes: header, conversion directory, sort directory, the
// normalisation and fallback tables, then every conversion and sort table.
Bytes Write(const TableFile &file, Layout *layout = nullptr);

// Little-endian patching helpers for callers that break a file on purpose.
void PutU16(Bytes &bytes, size_t at, uint16_t value);
void PutU32(Bytes &bytes, size_t at, uint32_t value);

// Writes bytes to path; false on any I/O failure.
bool SaveFile(const std::string &path, const Bytes &bytes);

} // namespace tablefile
