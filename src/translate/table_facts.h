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
// Past the index of a table from 1200 to a single-byte page (see BytesMap):
constexpr uint16_t FACTS_SOURCE = 8;    // a source page is noted
constexpr uint16_t FACTS_MAP = 16;      // and its byte map worked out
// Of a table from a single-byte page to 1200 (see BytesMap):
constexpr uint16_t FACTS_MAPPED = 32;   // a map of it was worked out since it was read
// Bits 8 up: the number of blocks of the index.
constexpr int FACTS_BLOCKS_SHIFT = 8;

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

// Builds the index of the table of size bytes at index; returns the number
// of blocks it takes, or 0 when the table cannot have one (short, unsorted,
// repeated keys, or more high bytes than there are blocks).
uint32_t MakeByteIndex(const uint8_t *table, uint32_t size, uint8_t *index);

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

// Between two single-byte pages, what each of the 256 source bytes comes
// out as, kept past the target's index:
//   map[b] = the index's byte for the source table's unit of b,
// then the source's directory entry (u16).  Only for a source table that
// maps ASCII to itself (a question mark from its byte 0x3F is then a real
// one).  A map holds while its source stays as read: the source's facts
// carry FACTS_MAPPED from the first map worked out of its bytes, and lose
// it whenever the store reads it again; a map worked out after that first
// drops every other target's map of that source.  A map is worked out at
// the second call in a row with the same source (the first only notes the
// source), so that calls alternating between sources cost no 256
// lookups each.  None where the room past the index is too small.
constexpr uint32_t BYTE_MAP_ROOM = 256 + 2;

// The map from the source entry fromIndex (resident, its direct part
// whole) into the indexed target entry to, or null.
const uint8_t *BytesMap(IntlHandle *handle, uint16_t fromIndex, ConvDirEntry *to);
