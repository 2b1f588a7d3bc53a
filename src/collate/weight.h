// Weights of a sort table and the lookups that resolve its markers.
//
// A WeightTable entry is a plain weight (bit 15 clear), a value from 0x8000
// to 0x9FFF that is compared like a plain weight, a contraction marker
// (0xA000-0xBFFF, index = value & 0x5FFF into the ContractionTable) or an
// expansion marker (0xC000-0xFFFF, index = value & 0x3FFF into the
// ExpansionTable).  A character at or past the table's entry count weighs
// WEIGHT_UNLISTED.
//
// A sort table comes from the table file and is not trusted.  Where it is
// broken the lookups stay inside the resident tables and weigh as follows:
//   - a marker whose sub-table is absent, or whose index is at or past the
//     sub-table's entry count, weighs WEIGHT_UNLISTED; nothing is queued,
//     consumed or moved;
//   - an ExpansionEntry whose first is at or past the WeightTable's entry
//     count gives WEIGHT_UNLISTED for that first step (its second is still
//     queued);
//   - an ExpansionEntry whose second is 0 (which would mean "nothing
//     queued" and make the character expand again forever) makes the
//     character fill one step only, with the weight of first;
//   - a chain of expansions (a queued character that expands in its turn)
//     is cut after ExpansionChainLimit() expansions in a row: the character
//     that would expand once more weighs WEIGHT_UNLISTED and queues
//     nothing.  A longer chain must visit some entry twice, so it is a
//     cycle that would never end;
//   - a contraction run is scanned only up to the table's entry count.
#pragma once

#include <cstdint>

#include "store/bytes.h"
#include "store/handle.h"
#include "translate/lookup.h"

constexpr uint16_t WEIGHT_UNLISTED = 0x0FFF;

constexpr uint32_t EXPANSION_ENTRY_SIZE = 6;
constexpr uint32_t CONTRACTION_ENTRY_SIZE = 6;

inline bool IsExpansionMarker(uint16_t weight)
{
    return (weight & 0xC000) == 0xC000;
}

// Bits 15 and 13 set, bit 14 clear.
inline bool IsContractionMarker(uint16_t weight)
{
    return (weight & 0xE000) == 0xA000;
}

// The WeightTable entry of character u, or WEIGHT_UNLISTED at or past the
// table's count entries.
inline uint16_t TableWeight(const uint8_t *weights, uint32_t count, uint16_t u)
{
    return u < count ? ReadU16(weights + 2u * u) : WEIGHT_UNLISTED;
}

// Entries of the sort table's ContractionTable: the low 16 bits of its size
// divided by 6, as the format defines, and never more than the buffer holds.
inline uint16_t ContractionCount(const SortDirEntry &entry)
{
    if (entry.contractions == nullptr)
        return 0;
    return static_cast<uint16_t>(static_cast<uint16_t>(entry.contractionSize) / CONTRACTION_ENTRY_SIZE);
}

// Entries of the sort table's ExpansionTable.
inline uint32_t ExpansionCount(const SortDirEntry &entry)
{
    return entry.expansions == nullptr ? 0 : entry.expansionSize / EXPANSION_ENTRY_SIZE;
}

// The most expansions a chain can make before it must repeat an entry: the
// number of distinct entries a marker can reach (indices are 14 bits).
inline uint32_t ExpansionChainLimit(const SortDirEntry &entry)
{
    uint32_t count = ExpansionCount(entry);
    return count < 0x4000 ? count : 0x4000;
}

// A text cursor is a byte offset into the text, signed so that it may stand
// one character before the start between ExpandWeight and the caller's
// advance without any out-of-range pointer being formed.  It is never read
// there.

// Weight for the expansion marker of the character at the cursor (sort
// table sortIndex, resident).  Queues the entry's second in *queued and
// moves the cursor back one character (2 bytes for Unicode text, 1
// otherwise), so that the caller's advance brings it back onto the
// expanding character; returns the WeightTable entry of the entry's first
// as it stands, even if that is a marker.  Broken entries: see above.
uint16_t ExpandWeight(const IntlHandle *handle, int64_t &cursor, uint16_t sortIndex, uint16_t marker,
                      uint16_t &queued, bool isUnicode);

// Weight for the contraction marker of the character at the cursor.  When
// two whole characters lie within the remaining bytes from the cursor, the
// pair at the cursor is read from the text itself (single-byte text mapped
// through the to-Unicode table toUnicode of toUnicodeSize readable bytes,
// whose entries past that size read as U+003F); if an entry of the
// marker's run has that pair, its weight is returned and the cursor
// advances one character.  Otherwise the head entry's weight is returned
// and the cursor stays.
// Inline: the comparison calls it for every contracting character.
inline uint16_t ContractWeight(const IntlHandle *handle, const uint8_t *text, int64_t &cursor, uint16_t sortIndex,
                               uint16_t marker, uint32_t remaining, const uint8_t *toUnicode,
                               uint32_t toUnicodeSize, bool isUnicode)
{
    const SortDirEntry &entry = handle->sortDir[sortIndex];
    const uint16_t count = ContractionCount(entry);
    uint16_t k = marker & 0x5FFF;
    if (k >= count)
        return WEIGHT_UNLISTED;
    const uint8_t *table = entry.contractions;
    const uint16_t result = ReadU16(table + CONTRACTION_ENTRY_SIZE * k + 4);
    const uint32_t step = isUnicode ? 2 : 1;
    if (remaining < 2 * step)
        return result;
    uint16_t pairFirst, pairSecond;
    if (isUnicode) {
        pairFirst = ReadU16(text + cursor);
        pairSecond = ReadU16(text + cursor + 2);
    } else {
        pairFirst = ByteToUnicodeIn(toUnicode, toUnicodeSize, text[cursor]);
        pairSecond = ByteToUnicodeIn(toUnicode, toUnicodeSize, text[cursor + 1]);
    }
    // k is at most 0x1FFF and count at most 10922: the 16-bit counter
    // cannot wrap.
    for (++k; k < count; ++k) {
        const uint8_t *pair = table + CONTRACTION_ENTRY_SIZE * k;
        if (ReadU16(pair) != pairFirst)
            break;
        if (ReadU16(pair + 2) == pairSecond) {
            cursor += step;
            return ReadU16(pair + 4);
        }
    }
    return result;
}
