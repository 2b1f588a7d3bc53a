// Reading tables on demand and the conversion-table cache.
#include "store/store.h"

#include "platform/heap.h"
#include "tfile.h"

namespace {

// One seek to offset, one allocation of count + room bytes and one read of
// count bytes.
IntlStatus ReadTable(IntlHandle *handle, uint32_t offset, uint32_t count, uint32_t room, uint8_t **out)
{
    uint32_t position = 0;
    IntlStatus status = tFileSeek(handle->file, offset, TFILE_SEEK_SET, &position);
    if (status != INTL_OK)
        return status;
    // A table whose size and room pass the 32-bit range cannot be held; the
    // sum must not wrap round into a small block that the read overruns.
    if (count > UINT32_MAX - room)
        return INTL_ERR_NO_MEMORY;
    // Only the first count bytes are filled from the file; the room bytes behind them are left
    // unset here, so whoever builds something there must write it before reading it.
    auto *buffer = static_cast<uint8_t *>(IntlHeapAlloc(count + room));
    if (buffer == nullptr)
        return INTL_ERR_NO_MEMORY;
    uint32_t got = 0;
    status = tFileRead(handle->file, buffer, count, &got);
    if (status != INTL_OK) {
        IntlHeapFree(buffer);
        return status;
    }
    *out = buffer;
    // The block now belongs to the caller. On every earlier return *out is untouched, so a caller
    // that starts it at null can tell that nothing was read.
    return INTL_OK;
}

} // namespace

IntlStatus FindConvTable(IntlHandle *handle, CodePageId fromCp, CodePageId toCp,
                         uint16_t *index, bool load)
{
    // Tables are only ever made resident through this search, so a resident
    // entry with the pair is the first one in the directory: looking at the
    // front of the list first gives the same entry as the scan, sooner.
    uint16_t at = handle->cacheHead;
    // The list has no end marker: next of its last entry is a leftover index, so cacheCount alone
    // bounds the walk. Stopping after four entries loses nothing, because the scan below finds the
    // same entry. Without a bound the count stays 0 and this loop is skipped.
    for (uint16_t position = 0; position < handle->cacheCount && position < 4; ++position) {
        const ConvDirEntry &entry = handle->convDir[at];
        if (entry.fromCp == fromCp && entry.toCp == toCp) {
            // The table is resident (it is on the list); loading it would
            // only move it to the front of a full list.
            bool moves = position != 0 && handle->cacheCount >= handle->cacheLimit;
            // For this resident entry the call reads no file: CacheMakeRoom relinks it at the
            // head, then LoadConvTable returns at its residency test.
            IntlStatus status = load && moves ? LoadConvTable(handle, at, false) : INTL_OK;
            *index = at;
            return status;
        }
        at = entry.next;
    }
    for (uint16_t i = 0; i < handle->convCount; ++i) {
        const ConvDirEntry &entry = handle->convDir[i];
        if (entry.fromCp != fromCp || entry.toCp != toCp)
            continue;
        IntlStatus status = INTL_OK;
        // Without a bound there is no list: a resident table stays as it is.
        if (load && !(entry.table != nullptr && handle->cacheLimit == 0))
            status = LoadConvTable(handle, i, false);
        *index = i;
        return status;
    }
    return INTL_ERR_NO_CONV_TABLE;
}

IntlStatus LoadConvTable(IntlHandle *handle, uint16_t index, bool full, uint32_t room)
{
    // This must come before the residency test, since it is also what moves a resident table to
    // the front of a full list. When it evicts instead, the evicted table stays out even if the
    // read below fails.
    CacheMakeRoom(handle, index);
    ConvDirEntry &entry = handle->convDir[index];
    // A partly read table counts as resident here even when full is set; getting the rest takes
    // ReloadConvTableFull, which drops the block first.
    if (entry.table != nullptr)
        return INTL_OK;
    // A pair with 932 is first read only to its direct part; a table shorter
    // than that is read as far as it goes.
    uint32_t count = entry.size;
    if (!full && (entry.fromCp == CP_SJIS || entry.toCp == CP_SJIS) && count > CONV_PART_SIZE)
        count = CONV_PART_SIZE;
    if (entry.fromCp == CP_UNICODE && entry.toCp != CP_SJIS && room < BYTE_TARGET_ROOM)
        room = BYTE_TARGET_ROOM;
    uint8_t *buffer = nullptr;
    IntlStatus status = ReadTable(handle, entry.offset, count, room, &buffer);
    if (status != INTL_OK)
        return status;
    // Nothing in the entry changes until the read has succeeded, so a failed load leaves it
    // non-resident and off the list.
    Forget(handle);
    entry.table = buffer;
    entry.full = full ? 1 : 0;
    entry.indexed = 0;
    entry.facts = 0;
    // With a bound, CacheMakeRoom has already left a free place, so this push cannot take the
    // count past cacheLimit.
    CachePushFront(handle, index);
    return INTL_OK;
}

IntlStatus ReloadConvTableFull(IntlHandle *handle, uint16_t index, uint32_t room)
{
    ConvDirEntry &entry = handle->convDir[index];
    if (entry.table != nullptr) {
        Forget(handle);
        IntlHeapFree(entry.table);
        // The entry must be null and off the list before LoadConvTable runs: otherwise that would
        // return early, or push the same index twice. If the new read fails, the old partial table
        // is gone too and the entry is simply not resident.
        entry.table = nullptr;
        if (handle->cacheLimit != 0) {
            uint16_t current = handle->cacheHead;
            uint16_t previous = 0;
            for (uint16_t position = 0; position < handle->cacheCount; ++position) {
                if (current == index) {
                    if (position == 0)
                        handle->cacheHead = entry.next;
                    else
                        handle->convDir[previous].next = entry.next;
                    // Lowering the count also means that CacheMakeRoom finds a free place in the
                    // reload and evicts no other table.
                    --handle->cacheCount;
                    break;
                }
                previous = current;
                current = handle->convDir[current].next;
            }
        }
    }
    return LoadConvTable(handle, index, true, room);
}

IntlStatus SearchSortTable(IntlHandle *handle, uint16_t variant, uint16_t *index, bool load)
{
    uint32_t i = 0;
    while (i < handle->sortCount) {
        const SortDirEntry &entry = handle->sortDir[i];
        if (entry.language[0] != handle->language[0] || entry.language[1] != handle->language[1]) {
            // Steps over a whole run at once, which relies on the directory grouping each
            // language's entries in runs of this length. The 32-bit i keeps the addition from
            // wrapping round near the top of the 16-bit count.
            i += SORT_RUN_LENGTH;
            continue;
        }
        if (SortVariant(entry.variant) != SortVariant(variant)) {
            ++i;
            continue;
        }
        // Noted before the load, so the memo survives a failed read; FindSortTable checks weights
        // itself and comes back here to try again. The index is stored plus one because 0 means
        // not found yet.
        handle->sortFound[SortVariant(variant)] = static_cast<uint16_t>(i + 1);
        IntlStatus status = INTL_OK;
        if (load && entry.weights == nullptr)
            status = LoadSortTable(handle, static_cast<uint16_t>(i));
        *index = static_cast<uint16_t>(i);
        return status;
    }
    return INTL_ERR_NO_SORT_TABLE;
}

IntlStatus LoadSortTable(IntlHandle *handle, uint16_t index)
{
    SortDirEntry &entry = handle->sortDir[index];
    if (entry.weights != nullptr)
        return INTL_OK;
    uint8_t *weights = nullptr;
    uint8_t *expansions = nullptr;
    uint8_t *contractions = nullptr;
    IntlStatus status = ReadTable(handle, entry.weightOffset, entry.weightSize, 0, &weights);
    // An offset of 0 marks a sub-table that the entry does not have; its pointer stays null and
    // that is no error.
    if (status == INTL_OK && entry.expansionOffset != 0)
        status = ReadTable(handle, entry.expansionOffset, entry.expansionSize, 0, &expansions);
    if (status == INTL_OK && entry.contractionOffset != 0)
        status = ReadTable(handle, entry.contractionOffset, entry.contractionSize, 0, &contractions);
    // The three sub-tables become resident together or not at all. Since weights alone serves as
    // the residency test, publishing it without the others would hide their absence from later
    // calls.
    if (status != INTL_OK) {
        IntlHeapFree(weights);
        IntlHeapFree(expansions);
        IntlHeapFree(contractions);
        return status;
    }
    Forget(handle);
    entry.weights = weights;
    entry.expansions = expansions;
    entry.contractions = contractions;
    entry.contractionSecondFloor = 0;
    if (contractions != nullptr) {
        // Entries whose second character is 0 are passed over. For example, seconds 0x0301, 0 and
        // 0x0300 give a floor of 0x0300, and a table with only zeros keeps 0xFFFF.
        uint16_t floor = 0xFFFF;
        const uint16_t count = ContractionEntryCount(entry.contractionSize);
        for (uint16_t k = 0; k < count; ++k) {
            const uint16_t second = ContractionSecond(contractions, k);
            if (second != 0 && second < floor)
                floor = second;
        }
        entry.contractionSecondFloor = floor;
    }
    return INTL_OK;
}

IntlStatus SearchConvTable(IntlHandle *handle, CodePageId fromCp, CodePageId toCp, uint16_t *index)
{
    IntlStatus status = FindConvTable(handle, fromCp, toCp, index, true);
    if (status == INTL_OK) {
        const int direction = toCp == CP_UNICODE ? CONV_TO_UNICODE : CONV_FROM_UNICODE;
        handle->convCp[direction] = direction == CONV_TO_UNICODE ? fromCp : toCp;
        handle->convFound[direction] = static_cast<uint16_t>(*index + 1);
    }
    return status;
}

IntlStatus LoadNormTable(IntlHandle *handle)
{
    if (handle->normTable != nullptr)
        return INTL_OK;
    // The handle's own field is the output, so a failed read leaves it null and the next call
    // tries again.
    return ReadTable(handle, handle->normOffset, handle->normSize, 0, &handle->normTable);
}

IntlStatus LoadFallbackTable(IntlHandle *handle)
{
    if (handle->fallbackTable != nullptr)
        return INTL_OK;
    return ReadTable(handle, handle->fallbackOffset, handle->fallbackSize, 0, &handle->fallbackTable);
}

void CacheMakeRoom(IntlHandle *handle, uint16_t index)
{
    if (handle->cacheLimit == 0 || handle->cacheCount < handle->cacheLimit)
        return;
    uint16_t current = handle->cacheHead;
    uint16_t previous = 0;
    // With a limit of 3 and the list 5, 2, 7, asking for 7 stops at position 2 with previous 2 and
    // relinks to 7, 5, 2. Asking for 9 frees the table of 7 and leaves 5, 2, ready for
    // CachePushFront to make it 9, 5, 2.
    for (uint16_t position = 0;; ++position) {
        if (current == index) {
            if (position == 0)
                return;
            Forget(handle);
            ConvDirEntry &entry = handle->convDir[index];
            handle->convDir[previous].next = entry.next;
            entry.next = handle->cacheHead;
            handle->cacheHead = index;
            return;
        }
        if (position + 1u == handle->cacheLimit)
            break;
        previous = current;
        current = handle->convDir[current].next;
    }
    // Not on the list: evict its last entry, which then lies past its end.
    Forget(handle);
    ConvDirEntry &last = handle->convDir[current];
    IntlHeapFree(last.table);
    last.table = nullptr;
    --handle->cacheCount;
}

// The index must not be on the list already, as no check is made and a second push would corrupt
// the links and the count.
void CachePushFront(IntlHandle *handle, uint16_t index)
{
    if (handle->cacheLimit == 0)
        return;
    Forget(handle);
    handle->convDir[index].next = handle->cacheHead;
    handle->cacheHead = index;
    ++handle->cacheCount;
}

// The directories and the search memos are kept: memos hold only entry indexes, and their users
// test for a resident table before relying on them. Every freed pointer is set to null, so tables
// can be loaded again or released twice.
void ReleaseTables(IntlHandle *handle)
{
    Forget(handle);
    for (uint16_t i = 0; i < handle->convCount; ++i) {
        IntlHeapFree(handle->convDir[i].table);
        handle->convDir[i].table = nullptr;
    }
    for (uint16_t i = 0; i < handle->sortCount; ++i) {
        SortDirEntry &entry = handle->sortDir[i];
        IntlHeapFree(entry.weights);
        IntlHeapFree(entry.expansions);
        IntlHeapFree(entry.contractions);
        entry.weights = entry.expansions = entry.contractions = nullptr;
        entry.contractionSecondFloor = 0;
    }
    IntlHeapFree(handle->normTable);
    handle->normTable = nullptr;
    IntlHeapFree(handle->fallbackTable);
    handle->fallbackTable = nullptr;
    handle->cacheCount = 0;
    handle->cacheHead = 0;
}
