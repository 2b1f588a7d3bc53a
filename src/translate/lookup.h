// Lookups in resident conversion and fallback tables, read in place.
#pragma once

#include <cstdint>

#include "format/table_file.h"

// The value of the pair whose key equals key in a sorted pair list of
// byteSize bytes (a remainder of 1 to 3 bytes ignored), or 0x003F.  A list
// that is not sorted still reads nothing outside itself: the answer is then
// the value of some pair holding key, or 0x003F.
uint16_t LookupPair(const uint8_t *pairs, uint32_t byteSize, uint16_t key);

// The last pair that answered a LookupPairNear, and its key.  Any value is
// safe to start from: a guess is used only when its key matches.
struct PairHint {
    uint32_t index = 0;
    uint16_t key = 0;
};

// Position of the last of count pairs (count >= 1) whose key is not above
// key, or 0 when there is none: a branch-free binary search.
inline uint32_t SearchPairs(const uint8_t *pairs, uint32_t count, uint16_t key)
{
    uint32_t base = 0;
    uint32_t n = count;
    while (n > 1) {
        uint32_t half = n / 2;
        base = ReadU16(pairs + 4 * (base + half)) <= key ? base + half : base;
        n -= half;
    }
    return base;
}

// SearchPairs for the first m (at most 8) UTF-16LE units at keys, side by
// side, so that the reads of the searches overlap.
inline void SearchPairs8(const uint8_t *pairs, uint32_t count, const uint8_t *keys, uint32_t m, uint32_t *at)
{
    uint16_t key[8];
    for (uint32_t j = 0; j < 8; ++j) {
        key[j] = j < m ? ReadU16(keys + 2 * j) : 0;
        at[j] = 0;
    }
    uint32_t n = count;
    while (n > 1) {
        uint32_t half = n / 2;
        for (int j = 0; j < 8; ++j)
            at[j] = ReadU16(pairs + 4 * (at[j] + half)) <= key[j] ? at[j] + half : at[j];
        n -= half;
    }
}

// LookupPairNear with its search already done: found is SearchPairs' answer
// for key (any value when count is 0).
inline uint16_t LookupPairFound(const uint8_t *pairs, uint32_t count, uint16_t key, PairHint *hint, uint32_t found)
{
    uint32_t guess = hint->index + static_cast<uint32_t>(static_cast<int32_t>(key) - static_cast<int32_t>(hint->key));
    if (guess < count && ReadU16(pairs + 4 * guess) == key) {
        hint->index = guess;
        hint->key = key;
        return ReadU16(pairs + 4 * guess + 2);
    }
    if (count == 0 || ReadU16(pairs + 4 * found) != key)
        return QUESTION_MARK;
    hint->index = found;
    hint->key = key;
    return ReadU16(pairs + 4 * found + 2);
}

// LookupPair over count pairs, first trying the pair as far from the
// previous hit as key is from that hit's key: in text that stays in one
// block of characters, consecutive keys answer at once.  Otherwise a
// branch-free binary search for the last pair whose key is not above key.
// The answer is LookupPair's; the hint moves to the pair that answered.
inline uint16_t LookupPairNear(const uint8_t *pairs, uint32_t count, uint16_t key, PairHint *hint)
{
    uint32_t guess = hint->index + static_cast<uint32_t>(static_cast<int32_t>(key) - static_cast<int32_t>(hint->key));
    if (guess < count && ReadU16(pairs + 4 * guess) == key) {
        hint->index = guess;
        hint->key = key;
        return ReadU16(pairs + 4 * guess + 2);
    }
    if (count == 0)
        return QUESTION_MARK;
    return LookupPairFound(pairs, count, key, hint, SearchPairs(pairs, count, key));
}

// A from-Unicode table of size bytes for a single-byte target, set up for a
// run of lookups.  The output byte for a value below 256 is its entry in
// the direct part, or the question mark past the table's size; for a value
// from 256 up, the pair list's value (low byte) for it, or the question
// mark.  Pair searches start from the previous hit.
struct ByteTarget {
    const uint8_t *direct;
    uint32_t directSize;  // direct bytes present, at most 256 (all of them when the table has its direct part)
    const uint8_t *pairs;
    uint32_t pairCount;
    PairHint hint;
    // What is known of the resident table (see translate/table_facts.h):
    // its two-stage index, which gives the same answers (or null), and
    // whether values 0-127 map to themselves.
    const uint8_t *index = nullptr;
    bool ascii = false;
};

inline ByteTarget MakeByteTarget(const uint8_t *table, uint32_t size)
{
    ByteTarget target{table, size < FROM_UNICODE_DIRECT_SIZE ? size : FROM_UNICODE_DIRECT_SIZE,
                      table + FROM_UNICODE_DIRECT_SIZE, 0, {}};
    if (size > FROM_UNICODE_DIRECT_SIZE)
        target.pairCount = (size - FROM_UNICODE_DIRECT_SIZE) / 4;
    return target;
}

// The two-stage index's answer for u: the stage's 256 bytes first, then
// blocks of 256 output bytes.
inline uint8_t IndexedByte(const uint8_t *index, uint16_t u)
{
    return index[256 + 256u * index[u >> 8] + (u & 0xFF)];
}

inline uint8_t TargetByte(ByteTarget *target, uint16_t u)
{
    if (target->index != nullptr)
        return IndexedByte(target->index, u);
    if (u < target->directSize)
        return target->direct[u];
    if (u < FROM_UNICODE_DIRECT_SIZE)
        return static_cast<uint8_t>(QUESTION_MARK);
    return static_cast<uint8_t>(LookupPairNear(target->pairs, target->pairCount, u, &target->hint));
}
