// The handle record and the in-memory directory entries.
#pragma once

#include <cstdint>

#include "format/table_file.h"
#include "tintl.h"

constexpr uint16_t INTL_HANDLE_TAG = 0x4453;

// Bytes of a conversion table that is read only in part (pairs with 932):
// the direct part, indexed by a value below 256.
constexpr uint32_t CONV_PART_SIZE = TO_UNICODE_DIRECT_SIZE;

// Bytes the store keeps past every resident table from 1200 to a
// single-byte page, where translation keeps its index of the table (room
// for the pages whose characters lie in up to eighteen blocks of 256 past
// the first: the owner's best fits of 1250, 1252 and 1254 take fifteen).
constexpr uint32_t BYTE_TARGET_ROOM = 256 + 20 * 256;

// Fixed buffer for the table file's path, terminator included.
constexpr uint32_t TABLE_PATH_SIZE = 264;

// A conversion directory entry: the file fields (see format/table_file.h),
// then the fields kept in memory only.
struct ConvDirEntry {
    uint16_t reserved;
    uint32_t offset;      // absolute offset of the ConvTable
    uint32_t size;        // byte size of the whole ConvTable
    CodePageId fromCp;
    CodePageId toCp;
    uint16_t next;        // next entry on the most-recently-used list
    uint16_t full;        // 1 after a full reload, else 0
    uint16_t indexed;     // 1 while translation keeps an index of the pairs past table's bytes
    uint16_t facts;       // what translation has worked out about the resident table; 0 after each read
    uint8_t *table;       // resident bytes, or null
};

// A sort directory entry: the file fields, then the resident sub-tables.
struct SortDirEntry {
    uint16_t kind;
    uint32_t weightOffset;
    uint32_t weightSize;
    uint8_t language[2];
    uint16_t variant;
    uint16_t reserved;
    uint32_t expansionOffset;
    uint32_t expansionSize;
    uint32_t contractionOffset;
    uint32_t contractionSize;
    // The lowest second character other than 0 of the resident
    // ContractionTable's entries (0xFFFF when none has one; 0 when it is
    // not resident): a character below it, and not 0, pairs with no head.
    // It fills padding, so that an entry stays 64 bytes on 64-bit hosts.
    uint16_t contractionSecondFloor;
    uint8_t *weights;       // resident WeightTable, or null
    uint8_t *expansions;    // resident ExpansionTable, or null
    uint8_t *contractions;  // resident ContractionTable, or null
};

// Memos of the sort keys (collate/sortkey.cpp): for up to KEY_MEMOS pairs
// of sort tables, KEY_MEMO_SLOTS answers each, one for a weight.
constexpr uint32_t KEY_MEMOS = 5;
constexpr uint32_t KEY_MEMO_SLOTS = 1024;
// Slots of the multi-level keys' memo of characters, one per code unit
// modulo the count.
constexpr uint32_t CHAR_MEMO_SLOTS = 1024;
// Characters below this have their weights worked out in advance for the
// comparisons' first steps (collate/first_steps.h).
constexpr uint32_t PREPARED_CHARS = 256;
// Bits of IntlHandle::preparedReady: a comparison whose tables were found
// before and whose next find would change nothing.
//   1 << v:         tuIntlStrCmp on UTF-16 text with variant v;
//   1 << (4 + v):   tuIntlStrCmp with variant v on the page preparedCp[v];
//   1 << 8:         tuIntlStrCmpLevels on UTF-16 text with the flags
//                   preparedLevelsFlags[0] (its variant and fold bits);
//   1 << 9:         tuIntlStrCmpLevels on the page preparedLevelsCp with
//                   the flags preparedLevelsFlags[1].
constexpr uint32_t READY_BYTES = 4;
constexpr uint32_t READY_LEVELS = 8;
// Bytes kept for each of the multi-level compare's prepared orders.
constexpr uint32_t PREPARED_ORDER_SIZE = 256;

struct IntlHandle {
    uint16_t tag;           // INTL_HANDLE_TAG while usable
    uint32_t file;          // the table file, as tFileOpen returned it
    uint8_t language[2];    // lower-cased language letters
    ConvDirEntry *convDir;
    uint16_t convCount;
    SortDirEntry *sortDir;
    uint16_t sortCount;
    uint32_t normOffset;
    uint8_t *normTable;
    uint16_t normSize;
    uint32_t fallbackOffset;
    uint8_t *fallbackTable;
    uint16_t fallbackSize;
    uint16_t cacheLimit;    // 0 = no bound; never 1
    uint16_t cacheCount;
    uint16_t cacheHead;
    // Memos of the table store's searches.  A search's answer depends only
    // on the directories and the language, which stay as opened for the
    // handle's life, so a memo never goes stale; whether the table is
    // resident is not memoised but looked at on every use.
    //   sortFound[v]: the entry FindSortTable found for variant v (low two
    //     bits) plus one, or 0 before the first find;
    //   convFound[d]: the entry the last search of direction d (CONV_TO_UNICODE
    //     or CONV_FROM_UNICODE) found for the page convCp[d] plus one, or 0
    //     before the first find.
    uint16_t sortFound[4];
    CodePageId convCp[2];
    uint16_t convFound[2];
    // What the sort keys work out from a pair of sort tables for a weight
    // (collate/sortkey.cpp): keyMemoTables[m] names the pair a memo holds
    // answers for (0 before its first use), keyMemoKey[m][slot] the weight
    // plus one (0: empty) and keyMemoValue[m][slot] the answer.  An answer
    // depends on the tables' contents alone, which stay as in the file.
    uint64_t keyMemoTables[KEY_MEMOS];
    uint32_t keyMemoKey[KEY_MEMOS][KEY_MEMO_SLOTS];
    uint16_t keyMemoValue[KEY_MEMOS][KEY_MEMO_SLOTS];
    // What the multi-level keys work out for a code unit (collate/sortkey.cpp):
    // charMemoOrder names the order and text form the memo holds (valid
    // once charMemoUsed), charMemoKey[slot] the code unit plus one (0:
    // empty), charMemoPrimary[slot] its primary weight and
    // charMemoResidual[slot] its differences at the tie levels and code
    // units, charMemoHeads[slot] the levels (bit i for level i) where it
    // begins a contraction.  Depends on the tables' contents alone.
    bool charMemoUsed;
    uint64_t charMemoOrder;
    uint32_t charMemoKey[CHAR_MEMO_SLOTS];
    uint16_t charMemoPrimary[CHAR_MEMO_SLOTS];
    int32_t charMemoResidual[CHAR_MEMO_SLOTS][3];
    uint8_t charMemoHeads[CHAR_MEMO_SLOTS];
    // What the comparisons keep between calls (collate/strcmp.cpp,
    // collate/levels.cpp), so that a call whose tables are in place
    // searches for none of them.  preparedReady (bits above) says which
    // comparisons may skip the searches: its bit is set once a comparison
    // has found its tables, all resident, and cleared by the store (Forget)
    // whenever a table is read or freed or the list of conversion tables
    // changes, so that a skipped search is always one that would have read
    // nothing and moved nothing.  preparedToUnicode[v] and
    // preparedLevelsToUnicode are the to-Unicode tables of those pages
    // (their direct part whole), read only while the bit is set.
    //   preparedEntries[v][u]: for character u, what the first steps of
    //     variant v need of its weight (collate/first_steps.h), valid once
    //     preparedBuilt bit v is set.  It depends on the sort table's
    //     contents alone, which stay as in the file.
    uint32_t preparedReady;
    CodePageId preparedCp[4];
    const uint8_t *preparedToUnicode[4];
    uint16_t preparedLevelsFlags[2];
    CodePageId preparedLevelsCp;
    const uint8_t *preparedLevelsToUnicode;
    uint8_t preparedBuilt;
    uint32_t preparedEntries[4][PREPARED_CHARS];
    //   preparedOrders[f]: the order and text form PrepareOrder gave the
    //     call that set bit 8 + f (collate/levels.cpp owns the layout),
    //     read only while the bit is set.
    alignas(8) uint8_t preparedOrders[2][PREPARED_ORDER_SIZE];
};

// The store's note that a table was read or freed or the list changed: no
// comparison may skip its searches until it has made them again.
inline void Forget(IntlHandle *handle)
{
    handle->preparedReady = 0;
}

// The directions of the conversion memos: page to 1200, 1200 to page.
constexpr int CONV_TO_UNICODE = 0;
constexpr int CONV_FROM_UNICODE = 1;

inline bool IsValidHandle(const IntlHandle *handle)
{
    return handle != nullptr && handle->tag == INTL_HANDLE_TAG;
}

// Number of bytes of a resident conversion table that may be read: the whole
// size, or while a table with 932 on one side is partly resident, at most its
// first CONV_PART_SIZE bytes.  Never more than the buffer the store read.
inline uint32_t ConvResidentSize(const ConvDirEntry &entry)
{
    if (entry.table == nullptr)
        return 0;
    if (entry.full == 0 && (entry.fromCp == CP_SJIS || entry.toCp == CP_SJIS))
        return entry.size < CONV_PART_SIZE ? entry.size : CONV_PART_SIZE;
    return entry.size;
}
