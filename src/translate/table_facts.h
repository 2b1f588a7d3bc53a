// What translation works out about a resident conversion table once, at its
// first use after each read, instead of on every call: whether its direct
// part maps ASCII to itself, and for a table from 1200 to a single-byte
// page an index of it in the room the store keeps past the table's bytes.
// They hold while the table stays resident; the store clears them (facts
// 0) whenever it reads the table again.
#pragma once

#include <cstdint>

#include "store/handle.h"

constexpr uint16_t FACTS_KNOWN = 1;
constexpr uint16_t FACTS_ASCII = 2;    // values or bytes 0-127 map to themselves
constexpr uint16_t FACTS_INDEXED = 4;  // a ByteIndex lies past the table

// A from-Unicode table of a single-byte target as a two-stage table: the
// output byte of value u is
//   blocks[256 * stage[u >> 8] + (u & 0xFF)]
// with the stage's 256 bytes first and the blocks after them: block 0 all
// question marks (no pair has that high byte), block 1 the direct part,
// then one block for each high byte that the pairs' keys have.  Built only
// for a table with its whole direct part and a pair list sorted with single
// keys, the only lists whose search gives each key's own value; it then
// gives exactly the search's answers.
constexpr uint32_t BYTE_INDEX_BLOCKS = (BYTE_TARGET_ROOM - 256) / 256;
static_assert(BYTE_INDEX_BLOCKS >= 3 && BYTE_INDEX_BLOCKS <= 256);

// Builds the index of the table of size bytes at index; false when the
// table cannot have one (short, unsorted, repeated keys, or more high bytes
// than there are blocks).
bool MakeByteIndex(const uint8_t *table, uint32_t size, uint8_t *index);

// IndexedByte (translate/lookup.h) reads it.

inline const uint8_t *ByteIndexOf(const ConvDirEntry &entry)
{
    return entry.table + entry.size;
}

uint16_t LearnFacts(ConvDirEntry *entry);

// The facts of a resident table.
inline uint16_t FactsOf(ConvDirEntry *entry)
{
    return entry->facts != 0 ? entry->facts : LearnFacts(entry);
}
