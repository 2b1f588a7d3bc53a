// An index of a long pair list, for the 1200 to 932 encoder: built per call
// for a long text, or once when the table is read whole, in the same block
// past the table's bytes (the store keeps the room for it).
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

// MakePairIndex when the count pairs are sorted with single keys, the only
// lists whose index answers every key; false, with *index unfinished, when
// they are not.
inline bool MakeSortedPairIndex(const uint8_t *pairs, uint32_t count, PairIndex *index)
{
    for (uint32_t i = 1; i < count; ++i) {
        if (ReadU16(pairs + 4 * (i - 1)) >= ReadU16(pairs + 4 * i))
            return false;
    }
    MakePairIndex(pairs, count, index);
    return true;
}

// Where the index of a table of size bytes lies in its block, and the bytes
// the block needs past the table for it.
constexpr uint32_t PAIR_INDEX_ROOM = sizeof(PairIndex) + alignof(PairIndex) - 1;
inline PairIndex *PairIndexAfter(uint8_t *table, uint32_t size)
{
    auto at = reinterpret_cast<uintptr_t>(table) + size;
    return reinterpret_cast<PairIndex *>((at + alignof(PairIndex) - 1) & ~uintptr_t{alignof(PairIndex) - 1});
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

// Whether the pairs of a whole 1200 to 932 table of size bytes get an
// index when it is read: a list longer than one pair per key cannot be
// sorted with single keys.
inline bool IndexesPairs(uint32_t size)
{
    return size > CONV_PART_SIZE && size - CONV_PART_SIZE <= 4u * 65536u + 3u;
}

// Past the index, the same block holds a cache of the encoder's answers for
// values from 256 up, kept from call to call while the table stays
// resident: slot u & (SJIS_CACHE_SLOTS - 1) holds u << 16 | its output, or
// 0 (empty).  It is cleared whenever the table is read.
constexpr uint32_t SJIS_CACHE_SLOTS = 1024;
constexpr uint32_t SJIS_CACHE_ROOM = SJIS_CACHE_SLOTS * sizeof(uint32_t);

inline uint32_t *SjisCacheAfter(uint8_t *table, uint32_t size)
{
    return reinterpret_cast<uint32_t *>(PairIndexAfter(table, size) + 1);
}

// ReloadConvTableFull for the 1200 to 932 table at index, with the index of
// its pairs built past the table's bytes when they are sorted with single
// keys (entry.indexed then 1), and the cache after it cleared.
IntlStatus ReloadIndexedFull(IntlHandle *handle, uint16_t index);
