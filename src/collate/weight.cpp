// The expansion lookup; the contraction lookup is inline in the header.
#include "collate/weight.h"

// Turns an expansion marker into the weight of its first character and, for a nonzero second,
// queues that and steps the cursor back. The index check comes first, so a bad marker changes
// neither.
uint16_t ExpandWeight(const IntlHandle *handle, int64_t &cursor, uint16_t sortIndex, uint16_t marker,
                      uint16_t &queued, bool isUnicode)
{
    const SortDirEntry &entry = handle->sortDir[sortIndex];
    uint32_t index = ExpansionIndex(marker);
    if (index >= ExpansionCount(entry))
        return WEIGHT_UNLISTED;
    uint16_t first = ExpansionFirst(entry.expansions, index);
    uint16_t second = ExpansionSecond(entry.expansions, index);
    if (second != 0) {
        queued = second;
        cursor -= isUnicode ? 2 : 1;
    }
    return TableWeight(entry.weights, WeightCount(entry.weightSize), first);
}
