// Opening the table file, closing it, and releasing its tables.
#include <cstring>

#include "platform/heap.h"
#include "format/table_file.h"
#include "store/store.h"
#include "tfile.h"

namespace {

constexpr uint16_t OPEN_MODE = TFILE_MODE_READ | TFILE_MODE_SHARE_READ; // 65
constexpr char TABLE_FILE_NAME[] = "TUINTL.TB";

// directory + "\" (unless it ends in one) + "TUINTL.TB" into path; false when
// the result and its terminator do not fit.
bool ComposePath(const char *directory, char (&path)[TABLE_PATH_SIZE])
{
    // A null or empty directory leaves length at 0, so the path is the bare file name with no
    // separator.
    size_t length = 0;
    if (directory != nullptr) {
        length = std::strlen(directory);
        // Checked before the copy, so a long directory can't overrun path; the terminator is not
        // copied, as more text follows.
        if (length >= TABLE_PATH_SIZE)
            return false;
        std::memcpy(path, directory, length);
        if (length != 0 && directory[length - 1] != '\\') {
            if (length + 1 >= TABLE_PATH_SIZE)
                return false;
            path[length++] = '\\';
        }
    }
    // sizeof counts the name's terminator, 10 bytes in all, so length may be at most 254 here.
    // "C:\DATA" gives 7, its separator makes 8, and the path takes 18 bytes.
    if (length + sizeof TABLE_FILE_NAME > TABLE_PATH_SIZE)
        return false;
    std::memcpy(path + length, TABLE_FILE_NAME, sizeof TABLE_FILE_NAME);
    return true;
}

// Spreads file entries, read to the start of dir, into the larger in-memory
// entries, from the last to the first so nothing unread is overwritten.
void SpreadConvEntries(ConvDirEntry *dir, uint16_t count)
{
    const auto *raw = reinterpret_cast<const uint8_t *>(dir);
    // With a count of 0 the body never runs, which matters because ReadDirectory then leaves dir
    // null.
    for (uint32_t i = count; i-- > 0;) {
        uint8_t file[CONV_ENTRY_SIZE];
        // Copied out first because the slot written below can overlap these bytes: for entry 0
        // both start at the same address.
        std::memcpy(file, raw + i * CONV_ENTRY_SIZE, sizeof file);
        const ConvEntryFields fields = ReadConvEntry(file);
        // Zeroing leaves table null and the list fields 0, so the entry starts as not resident.
        ConvDirEntry entry{};
        entry.reserved = fields.reserved;
        entry.offset = fields.offset;
        entry.size = fields.size;
        entry.fromCp = fields.fromCp;
        entry.toCp = fields.toCp;
        std::memcpy(static_cast<void *>(dir + i), &entry, sizeof entry);
    }
}

void SpreadSortEntries(SortDirEntry *dir, uint16_t count)
{
    const auto *raw = reinterpret_cast<const uint8_t *>(dir);
    for (uint32_t i = count; i-- > 0;) {
        uint8_t file[SORT_ENTRY_SIZE];
        std::memcpy(file, raw + i * SORT_ENTRY_SIZE, sizeof file);
        const SortEntryFields fields = ReadSortEntry(file);
        // The three sub-table pointers start null; LoadSortTable takes null weights to mean that
        // the tables must still be read.
        SortDirEntry entry{};
        entry.kind = fields.kind;
        entry.weightOffset = fields.weightOffset;
        entry.weightSize = fields.weightSize;
        entry.language[0] = fields.language[0];
        entry.language[1] = fields.language[1];
        entry.variant = fields.variant;
        entry.reserved = fields.reserved;
        entry.expansionOffset = fields.expansionOffset;
        entry.expansionSize = fields.expansionSize;
        entry.contractionOffset = fields.contractionOffset;
        entry.contractionSize = fields.contractionSize;
        std::memcpy(static_cast<void *>(dir + i), &entry, sizeof entry);
    }
}

// One seek, then one read of count file entries of fileSize bytes each
// straight into a new array of memSize-byte entries.
IntlStatus ReadDirectory(IntlHandle *handle, uint32_t offset, uint16_t count, uint32_t fileSize,
                         uint32_t memSize, void **out)
{
    uint32_t position = 0;
    IntlStatus status = tFileSeek(handle->file, offset, TFILE_SEEK_SET, &position);
    if (status != INTL_OK)
        return status;
    uint8_t empty = 0;
    void *dir = nullptr;
    if (count != 0) {
        // The product can't wrap: a 16-bit directory size holds at most 4681 conversion entries or
        // 2047 sort entries.
        dir = IntlHeapAlloc(count * memSize);
        if (dir == nullptr)
            return INTL_ERR_NO_MEMORY;
    }
    *out = dir;
    uint32_t got = 0;
    // By now *out holds the array, so the caller can free it if this read fails. An empty
    // directory still makes a zero-byte read, with a valid buffer address.
    return tFileRead(handle->file, dir ? dir : &empty, count * fileSize, &got);
}

// Fills a zeroed record from the file. On failure it closes the file and frees both directories,
// but the record itself stays the caller's to free.
IntlStatus OpenTables(IntlHandle *record, const char *directory)
{
    char path[TABLE_PATH_SIZE];
    if (!ComposePath(directory, path))
        return INTL_ERR_PATH_TOO_LONG;

    uint32_t file = 0;
    IntlStatus status = tFileOpen(path, OPEN_MODE, &file);
    if (status != INTL_OK)
        return status;
    record->file = file;

    uint8_t header[TABLE_HEADER_SIZE];
    uint32_t got = 0;
    status = tFileRead(file, header, sizeof header, &got);
    TableHeader fields{};
    if (status == INTL_OK) {
        fields = ReadTableHeader(header);
        if (fields.version != TABLE_FILE_VERSION)
            status = INTL_ERR_TABLE_VERSION;
    }

    if (status == INTL_OK) {
        record->convCount = ConvEntryCount(fields.convDirSize);
        void *dir = nullptr;
        status = ReadDirectory(record, fields.convDirOffset, record->convCount, CONV_ENTRY_SIZE,
                               sizeof(ConvDirEntry), &dir);
        // Stored before the status is looked at, so the cleanup below also frees an array whose
        // read failed.
        record->convDir = static_cast<ConvDirEntry *>(dir);
        if (status == INTL_OK)
            SpreadConvEntries(record->convDir, record->convCount);
    }
    if (status == INTL_OK) {
        record->sortCount = SortEntryCount(fields.sortDirSize);
        void *dir = nullptr;
        status = ReadDirectory(record, fields.sortDirOffset, record->sortCount, SORT_ENTRY_SIZE,
                               sizeof(SortDirEntry), &dir);
        record->sortDir = static_cast<SortDirEntry *>(dir);
        if (status == INTL_OK)
            SpreadSortEntries(record->sortDir, record->sortCount);
    }
    // Stages not reached left their pointers null in the zeroed record, and IntlHeapFree ignores
    // null, so one cleanup serves every failure after the open.
    if (status != INTL_OK) {
        IntlHeapFree(record->convDir);
        IntlHeapFree(record->sortDir);
        tFileClose(file);
        return status;
    }
    // Only the places and sizes are kept here; LoadNormTable and LoadFallbackTable read the tables
    // on first use.
    record->normOffset = fields.normOffset;
    record->normSize = UsedSize(fields.normSize);
    record->fallbackOffset = fields.fallbackOffset;
    record->fallbackSize = UsedSize(fields.fallbackSize);
    return INTL_OK;
}

} // namespace

TINTL_API IntlStatus TINTL_CALL tuIntlInit(const char *directory, uint16_t cacheLimit,
                                           const char *language, IntlHandle **handle)
{
    if (language == nullptr || handle == nullptr)
        return INTL_ERR_BAD_HANDLE;
    auto *record = static_cast<IntlHandle *>(IntlHeapAlloc(sizeof(IntlHandle)));
    if (record == nullptr)
        return INTL_ERR_NO_MEMORY;
    // The zeros carry meaning: null pointers for tables not loaded, an empty cache list, and
    // search memos that hold no find yet.
    std::memset(static_cast<void *>(record), 0, sizeof *record);
    for (int i = 0; i < 2; ++i) {
        auto letter = static_cast<uint8_t>(language[i]);
        // Only ASCII capitals change, so 'E' (0x45) becomes 'e' (0x65). SearchSortTable compares
        // these bytes exactly with the directory's.
        record->language[i] = (letter >= 'A' && letter <= 'Z') ? static_cast<uint8_t>(letter + 0x20) : letter;
    }
    record->cacheLimit = cacheLimit == 1 ? 2 : cacheLimit;

    IntlStatus status = OpenTables(record, directory);
    if (status != INTL_OK) {
        IntlHeapFree(record);
        return status;
    }
    // Set only once everything is open, so IsValidHandle accepts no half-built record. The
    // caller's *handle is left untouched on every failure.
    record->tag = INTL_HANDLE_TAG;
    *handle = record;
    return INTL_OK;
}

TINTL_API IntlStatus TINTL_CALL tuIntlTerminate(IntlHandle *handle)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    // Must come before the directories are freed, since it walks them to find the resident tables.
    ReleaseTables(handle);
    IntlHeapFree(handle->convDir);
    handle->convDir = nullptr;
    IntlHeapFree(handle->sortDir);
    handle->tag = 0;
    handle->sortDir = nullptr;
    // The record is freed whatever the close returns, so the handle is gone even when an error is
    // reported.
    IntlStatus status = tFileClose(handle->file);
    IntlHeapFree(handle);
    return status;
}

// Frees the resident tables but keeps the file and directories open, so later searches read them
// again. An invalid handle is ignored and still gives INTL_OK.
TINTL_API IntlStatus TINTL_CALL tuIntlUnloadTables(IntlHandle *handle)
{
    if (IsValidHandle(handle))
        ReleaseTables(handle);
    return INTL_OK;
}

// With smaller in-memory entries, slot i would begin before file entry i and overwrite lower
// entries not yet read.
static_assert(sizeof(ConvDirEntry) >= CONV_ENTRY_SIZE, "in-place spreading needs larger entries");
static_assert(sizeof(SortDirEntry) >= SORT_ENTRY_SIZE, "in-place spreading needs larger entries");
