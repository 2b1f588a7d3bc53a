// Weights of a sort table and the lookups that resolve its markers (the
// entries and markers are laid out in format/table_file.h).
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

#include "format/table_file.h"
#include "store/handle.h"

// Entries of the sort table's contraction table, and never more than the
// buffer holds (none while it is absent).
inline uint16_t ContractionCount(const SortDirEntry &entry)
{
    return entry.contractions == nullptr ? 0 : ContractionEntryCount(entry.contractionSize);
}

// Entries of the sort table's expansion table.
inline uint32_t ExpansionCount(const SortDirEntry &entry)
{
    return entry.expansions == nullptr ? 0 : ExpansionEntryCount(entry.expansionSize);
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

// Weight for the contraction marker of the character at the cursor, in the
// sort table entry (resident).  When
// two whole characters lie within the remaining bytes from the cursor, the
// pair at the cursor is read from the text itself (single-byte text mapped
// through the to-Unicode table toUnicode of toUnicodeSize readable bytes,
// whose entries past that size read as U+003F); if an entry of the
// marker's run has that pair, its weight is returned and the cursor
// advances one character.  Otherwise the head entry's weight is returned
// and the cursor stays.
// Inline always: the comparison's first steps call it for every
// contracting character and keep their state in registers.
[[gnu::always_inline]] inline uint16_t ContractWeight(const SortDirEntry &entry, const uint8_t *text,
                                                      int64_t &cursor, uint16_t marker, uint32_t remaining,
                                                      const uint8_t *toUnicode, uint32_t toUnicodeSize,
                                                      bool isUnicode)
{
    const uint16_t count = ContractionCount(entry);
    uint16_t k = ContractionIndex(marker);
    if (k >= count)
        return WEIGHT_UNLISTED;
    const uint8_t *table = entry.contractions;
    const uint16_t result = ContractionWeight(table, k);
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
    // Most characters after a head are no entry's second: no search.
    if (pairSecond != 0 && pairSecond < entry.contractionSecondFloor)
        return result;
    // k is at most 0x1FFF and count at most 10922: the 16-bit counter
    // cannot wrap.
    for (++k; k < count; ++k) {
        if (ContractionFirst(table, k) != pairFirst)
            break;
        if (ContractionSecond(table, k) == pairSecond) {
            cursor += step;
            return ContractionWeight(table, k);
        }
    }
    return result;
}

// The same for the sort table at sortIndex of the handle.
inline uint16_t ContractWeight(const IntlHandle *handle, const uint8_t *text, int64_t &cursor, uint16_t sortIndex,
                               uint16_t marker, uint32_t remaining, const uint8_t *toUnicode,
                               uint32_t toUnicodeSize, bool isUnicode)
{
    return ContractWeight(handle->sortDir[sortIndex], text, cursor, marker, remaining, toUnicode, toUnicodeSize,
                          isUnicode);
}
