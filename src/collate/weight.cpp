// The expansion lookup; the contraction lookup is inline in the header.
#include "collate/weight.h"

uint16_t ExpandWeight(const IntlHandle *handle, int64_t &cursor, uint16_t sortIndex, uint16_t marker,
                      uint16_t &queued, bool isUnicode)
{
    const SortDirEntry &entry = handle->sortDir[sortIndex];
    uint32_t index = marker & 0x3FFFu;
    if (index >= ExpansionCount(entry))
        return WEIGHT_UNLISTED;
    const uint8_t *expansion = entry.expansions + EXPANSION_ENTRY_SIZE * index;
    uint16_t first = ReadU16(expansion + 2);
    uint16_t second = ReadU16(expansion + 4);
    if (second != 0) {
        queued = second;
        cursor -= isUnicode ? 2 : 1;
    }
    return TableWeight(entry.weights, entry.weightSize / 2, first);
}
