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
                         uint16_t *index, uint16_t load);
IntlStatus LoadConvTable(IntlHandle *handle, uint16_t index, uint16_t full);
// Reads the entry's table again, whole, and sets full; entry.table may move.
IntlStatus ReloadConvTableFull(IntlHandle *handle, uint16_t index);

// Finds the handle language's entry whose variant has the low two bits of
// variant; with load set makes its sub-tables resident.
IntlStatus FindSortTable(IntlHandle *handle, uint16_t variant, uint16_t *index,
                         uint16_t load);
IntlStatus LoadSortTable(IntlHandle *handle, uint16_t index);

IntlStatus LoadNormTable(IntlHandle *handle);
IntlStatus LoadFallbackTable(IntlHandle *handle);

void CacheMakeRoom(IntlHandle *handle, uint16_t index);
void CachePushFront(IntlHandle *handle, uint16_t index);

// Frees every resident table and empties the list (tuIntlUnloadTables).
void ReleaseTables(IntlHandle *handle);
