// The table-file checker: reads a "TUINTL.TB" file and verifies every
// invariant the library relies on without checking it at run time.
//
// A file is sound when:
// - it holds the whole header and its version is 3;
// - each directory and table lies inside the file, after the header, and
//   the header's sizes have no bits beyond the low 16 where only those are
//   read; the directories hold whole entries;
// - every conversion entry has 1200 on exactly one side, no pair is listed
//   twice, each table is at least as long as its direct part, its pair list
//   holds whole pairs with ascending, unique keys, and the 932 grid holds
//   whole cells;
// - the sort directory holds one run of at most four entries per language,
//   starting at a multiple of four, followed only by filler (both language
//   bytes zero) up to the next multiple of four; languages are two
//   lower-case letters; no variant repeats within a run; every kind is
//   SORT_KIND;
// - each weight table holds whole entries, expansion markers only with an
//   expansion table and contraction markers only with a contraction table,
//   each marker's index inside its table;
// - each ExpansionEntry's first is below the weight table's entry count,
//   its second is not 0, and expansion chains (second weighing as another
//   expansion) end;
// - each contraction run ends before the head of another run, and the
//   contraction table is at most 65,535 bytes of whole entries;
// - the normalisation table holds whole entries and the fallback table is a
//   pair list with ascending, unique keys.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tablefile.h"

namespace tablefile {

struct Problem {
    uint64_t offset;  // file offset the problem is found at
    std::string message;
};

// "offset 4660 (0x1234): message"
std::string Describe(const Problem &problem);

struct ConvEntry {
    uint32_t at;  // offset of the directory entry
    uint32_t offset, size;
    uint16_t fromCp, toCp;
};

struct SortEntry {
    uint32_t at;
    uint16_t kind;
    char language[2];
    uint16_t variant;
    uint32_t weightOffset, weightSize;
    uint32_t expansionOffset, expansionSize;
    uint32_t contractionOffset, contractionSize;
};

// A filler entry: both language bytes zero.
bool IsFiller(const SortEntry &entry);

struct Contents {
    uint16_t version = 0;
    uint32_t convDirOffset = 0, convDirSize = 0, sortDirOffset = 0, sortDirSize = 0;
    uint32_t normOffset = 0, normSize = 0, fallbackOffset = 0, fallbackSize = 0;
    std::vector<ConvEntry> conv;
    std::vector<SortEntry> sort;
};

// Reads the header and the directories as the library does (the low 16
// bits of the sizes, whole entries).  False with a problem when the header
// or a directory does not lie inside the file.
bool ReadContents(const Bytes &file, Contents *contents, Problem *problem);

// Reads size bytes at offset into bytes; false when they cannot all be read.
using ReadAt = std::function<bool(uint64_t offset, uint64_t size, Bytes &bytes)>;
// ReadContents of a file of fileSize bytes that read serves, reading only
// the header and the directories.
bool ReadContents(const ReadAt &read, uint64_t fileSize, Contents *contents, Problem *problem);

// Every broken invariant of the file, in file order of discovery; empty
// when the file is sound.
std::vector<Problem> Check(const Bytes &file);

// Reads a whole file; false when it cannot be read.
bool LoadFile(const std::string &path, Bytes *bytes);

} // namespace tablefile
