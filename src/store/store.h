// The table store: reads tables on demand and keeps conversion tables on a
// bounded most-recently-used list.  None of these checks the handle; the
// exports do that first.  Each returns INTL_OK, INTL_ERR_NO_MEMORY,
// INTL_ERR_NO_CONV_TABLE, INTL_ERR_NO_SORT_TABLE or a file-layer status.
#pragma once

#include <cstdint>

#include "store/handle.h"

// Finds the first entry for (fromCp, toCp); with load set makes its table
// resident (only the first 512 bytes for a pair with 932).  *index is
// written whenever an entry was found, also when the load fails.
IntlStatus FindConvTable(IntlHandle *handle, CodePageId fromCp, CodePageId toCp,
                         uint16_t *index, bool load);
// Makes the entry's table resident (unless it is), whole with full set, and
// in one block with room bytes past the table's for what the caller builds
// there; entry.indexed and entry.facts start at 0 for every load.  A table
// from 1200 to a single-byte page always has BYTE_TARGET_ROOM bytes past it.
IntlStatus LoadConvTable(IntlHandle *handle, uint16_t index, bool full, uint32_t room = 0);
// Reads the entry's table again, whole, and sets full; entry.table may move.
IntlStatus ReloadConvTableFull(IntlHandle *handle, uint16_t index, uint32_t room = 0);

// The search of the sort directory behind FindSortTable; notes what it
// finds in handle->sortFound.
IntlStatus SearchSortTable(IntlHandle *handle, uint16_t variant, uint16_t *index,
                           bool load);

// Finds the handle language's entry whose variant has the low two bits of
// variant; with load set makes its sub-tables resident.  Once the entry has
// been found, and while its tables are resident (or load is clear), this is a
// look at the memo: no search, no file call.
inline IntlStatus FindSortTable(IntlHandle *handle, uint16_t variant, uint16_t *index,
                                bool load)
{
    const uint16_t found = handle->sortFound[SortVariant(variant)];
    if (found != 0 && (!load || handle->sortDir[found - 1].weights != nullptr)) [[likely]] {
        *index = static_cast<uint16_t>(found - 1);
        return INTL_OK;
    }
    return SearchSortTable(handle, variant, index, load);
}
IntlStatus LoadSortTable(IntlHandle *handle, uint16_t index);

// FindConvTable(handle, fromCp, toCp, index, true) for a pair with 1200 on
// exactly one side, out of line; notes what it finds in the handle's memo
// of that direction.
IntlStatus SearchConvTable(IntlHandle *handle, CodePageId fromCp, CodePageId toCp, uint16_t *index);

// FindConvTable(handle, fromCp, toCp, index, true) for a pair with 1200 on
// exactly one side, with the same answer and the same effect on the handle.
// While the table found last in that direction for the same page is
// resident and using it again leaves the list as it is (no bound, a list
// that is not full, or the table at its head), this is a look at the memo:
// no search, no file call.
inline IntlStatus FindConvTableLoaded(IntlHandle *handle, CodePageId fromCp, CodePageId toCp, uint16_t *index)
{
    const int direction = toCp == CP_UNICODE ? CONV_TO_UNICODE : CONV_FROM_UNICODE;
    const uint16_t found = handle->convFound[direction];
    if (found != 0 && handle->convCp[direction] == (direction == CONV_TO_UNICODE ? fromCp : toCp)) [[likely]] {
        const uint16_t at = static_cast<uint16_t>(found - 1);
        if (handle->convDir[at].table != nullptr &&
            (handle->cacheLimit == 0 || handle->cacheCount < handle->cacheLimit || handle->cacheHead == at)) {
            *index = at;
            return INTL_OK;
        }
    }
    return SearchConvTable(handle, fromCp, toCp, index);
}

// FindConvTable(handle, codePage, CP_UNICODE, index, true), as the services
// that map single-byte text call it.
inline IntlStatus FindToUnicodeTable(IntlHandle *handle, CodePageId codePage, uint16_t *index)
{
    return FindConvTableLoaded(handle, codePage, CP_UNICODE, index);
}

IntlStatus LoadNormTable(IntlHandle *handle);
IntlStatus LoadFallbackTable(IntlHandle *handle);

void CacheMakeRoom(IntlHandle *handle, uint16_t index);
void CachePushFront(IntlHandle *handle, uint16_t index);

// Frees every resident table and empties the list (tuIntlUnloadTables).
void ReleaseTables(IntlHandle *handle);
