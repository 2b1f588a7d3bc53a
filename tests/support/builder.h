// Small table files for tests, written through the table-file writer and
// served by the fake file layer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tablefile.h"
#include "tintl.h"

namespace builder {

using tablefile::Bytes;
using tablefile::Contraction;
using tablefile::ConvTable;
using tablefile::Expansion;
using tablefile::Pair;
using tablefile::SortTable;
using tablefile::TableFile;

// Byte b <-> U+00bb.
std::array<uint16_t, 256> Identity16();
std::array<uint8_t, 256> Identity8();

// cp to 1200 (identity by default) and 1200 to cp with the given pairs.
ConvTable ToUnicode(uint16_t cp, const std::array<uint16_t, 256> &direct = Identity16(),
                    const std::vector<Pair> &pairs = {});
ConvTable FromUnicode(uint16_t cp, const std::array<uint8_t, 256> &direct = Identity8(),
                      const std::vector<Pair> &pairs = {});
// A conversion entry whose table is size bytes of a recognisable pattern.
ConvTable Filler(uint16_t fromCp, uint16_t toCp, uint32_t size);

SortTable Sort(const std::string &language, uint16_t variant, const std::vector<uint16_t> &weights);
SortTable Sort(const std::string &language, uint16_t variant, const std::vector<uint16_t> &weights,
               const std::vector<Expansion> &expansions, const std::vector<Contraction> &contractions);

// Whether one of the pairs has this key and value: the answer a pair list
// that is out of order or repeats a key may give besides the question mark.
bool HoldsPair(const std::vector<Pair> &pairs, uint16_t key, uint16_t value);

// Sort tables grouped into runs of four per language.
void SetSortTables(TableFile &file, const std::vector<SortTable> &tables);

// Writes file and serves it as "<directory>\TUINTL.TB" (or "TUINTL.TB"
// for an empty directory); returns the bytes and fills layout.
Bytes Install(const std::string &directory, const TableFile &file, tablefile::Layout *layout = nullptr);
void InstallBytes(const std::string &directory, Bytes bytes);

// tuIntlInit on directory; fails the test and returns null on error.
IntlHandle *Open(const std::string &directory, uint16_t cacheLimit = 0, const char *language = "en");

} // namespace builder
