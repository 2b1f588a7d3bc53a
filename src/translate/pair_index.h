// Indexes of the pair list of the 1200 to 932 table: one built per call for
// a long text, and a two-stage table built once when a sound table is read
// whole, in the same block past the table's bytes.
#pragma once

#include <cstdint>

#include "store/store.h"
#include "translate/lookup.h"

// Bits set in x (without relying on a population-count instruction).
inline uint32_t CountBits(uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<uint32_t>((x * 0x0101010101010101u) >> 56);
}

// An index of a pair list for a long run of lookups: one bit per key value
// (is there a pair with that key?) and, for each 64 values, how many pairs
// come before them.  In a sorted list with single keys a pair's position is
// then a count of bits; the pair found there is used only when its key
// matches, and a list out of order or with a repeated key is searched.
struct PairIndex {
    uint64_t present[1024];
    uint32_t before[1024];
};

inline void MakePairIndex(const uint8_t *pairs, uint32_t count, PairIndex *index)
{
    for (uint64_t &word : index->present)
        word = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t key = ReadU16(pairs + 4 * i);
        index->present[key >> 6] |= uint64_t{1} << (key & 63);
    }
    uint32_t running = 0;
    for (uint32_t w = 0; w < 1024; ++w) {
        index->before[w] = running;
        running += CountBits(index->present[w]);
    }
}

// LookupPair over count pairs through their index.
inline uint16_t LookupPairIndexed(const uint8_t *pairs, uint32_t count, const PairIndex &index, uint16_t key)
{
    uint64_t word = index.present[key >> 6];
    uint32_t bit = key & 63;
    if (((word >> bit) & 1) == 0)
        return QUESTION_MARK;
    uint32_t at = index.before[key >> 6] + CountBits(word & ((uint64_t{1} << bit) - 1));
    if (at < count && ReadU16(pairs + 4 * at) == key)
        return ReadU16(pairs + 4 * at + 2);
    return LookupPair(pairs, count * 4, key);
}

// The 1200 to 932 table, read whole, as a two-stage table kept past its
// bytes in the same block (the store keeps the room for it): the output of
// value u, in the table's form, is the u16 at
//   blocks + 512 * stage[u >> 8] + 2 * (u & 0xFF)
// with the stage's 256 bytes first and the blocks after them: block 0 all
// question marks (no pair has that high byte), block 1 the direct part,
// then one block for each high byte that the pairs' keys from 256 up have.
// Built only for a pair list sorted with single keys, the only lists whose
// search gives each key's own value; it then gives exactly the search's
// answers, and every value costs two dependent loads.  The default table's
// keys have 105 high bytes (82 of them the kanji of U+4E00-U+9FFF), so
// 128 blocks leave room for tables with more.
constexpr uint32_t SJIS_INDEX_BLOCKS = 128;

// The room a whole 1200 to 932 table of size bytes needs past it for its
// index, or 0 when its pairs cannot be sorted with single keys (more pairs
// than values).  A short list needs at most a block per pair.
inline uint32_t SjisIndexRoom(uint32_t size)
{
    if (size <= CONV_PART_SIZE || size - CONV_PART_SIZE > 4u * 65536u + 3u)
        return 0;
    const uint32_t pairs = PairCount(size - CONV_PART_SIZE);
    return 256 + 512 * (pairs + 2 < SJIS_INDEX_BLOCKS ? pairs + 2 : SJIS_INDEX_BLOCKS);
}

// Builds the index of a whole table of size bytes into index (room bytes);
// false, with the index unfinished, when the pairs are out of order, repeat
// a key, or have more high bytes than the room has blocks.
bool MakeSjisIndex(const uint8_t *table, uint32_t size, uint8_t *index, uint32_t room);

inline uint16_t IndexedSjis(const uint8_t *index, uint16_t u)
{
    return ReadU16(index + 256 + 512u * index[u >> 8] + 2u * (u & 0xFFu));
}

// ReloadConvTableFull for the 1200 to 932 table at index, with its index
// built past the table's bytes when the pairs allow one (entry.indexed then
// 1, and the index at entry.table + entry.size).
IntlStatus ReloadIndexedFull(IntlHandle *handle, uint16_t index);
