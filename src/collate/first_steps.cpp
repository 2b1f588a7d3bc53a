// What the first steps know of the characters below PREPARED_CHARS, and
// which blocks of characters from there up hold a contraction's second.
#include "collate/first_steps.h"

#include "collate/weight.h"

void PrepareEntries(IntlHandle *handle, uint16_t variant, uint16_t sortIndex)
{
    if ((handle->preparedBuilt >> variant & 1u) != 0)
        return;
    const SortDirEntry &sort = handle->sortDir[sortIndex];
    uint32_t *entries = handle->preparedEntries[variant];
    const uint32_t weightCount = WeightCount(sort.weightSize);
    for (uint32_t u = 0; u < PREPARED_CHARS; ++u)
        entries[u] = WeightEntry(sort, weightCount, static_cast<uint16_t>(u));
    const uint16_t count = ContractionCount(sort);
    for (uint16_t k = 0; k < count; ++k) {
        const uint16_t second = ContractionSecond(sort.contractions, k);
        if (second < PREPARED_CHARS)
            entries[second] |= ENTRY_SECOND;
        else
            entries[second >> 8] |= ENTRY_BLOCK_SECOND;
    }
    handle->preparedBuilt = static_cast<uint8_t>(handle->preparedBuilt | 1u << variant);
}
