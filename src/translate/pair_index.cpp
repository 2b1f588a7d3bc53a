#include "translate/pair_index.h"

#include <cstring>

IntlStatus ReloadIndexedFull(IntlHandle *handle, uint16_t index)
{
    const bool indexes = IndexesPairs(handle->convDir[index].size);
    IntlStatus status = ReloadConvTableFull(handle, index, indexes ? PAIR_INDEX_ROOM + SJIS_CACHE_ROOM : 0);
    if (status != INTL_OK)
        return status;
    ConvDirEntry &entry = handle->convDir[index];
    if (indexes)
        std::memset(SjisCacheAfter(entry.table, entry.size), 0, SJIS_CACHE_ROOM);
    if (indexes && MakeSortedPairIndex(entry.table + CONV_PART_SIZE, PairCount(entry.size - CONV_PART_SIZE),
                                       PairIndexAfter(entry.table, entry.size)))
        entry.indexed = 1;
    return INTL_OK;
}
