// The table file as the tool reaches it: where it is, its directory, a
// handle on it and the library's statuses in words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tintl.h"

namespace cli {

struct Tables {
    std::string directory;  // what tuIntlInit is given
    std::string file;       // directory + "/TUINTL.TB"
};
// --tables, then TINTL_TABLES, then (for the tool run from its build tree)
// the table file built beside it, then the data directory beside the
// executable (P/bin/../share/tintl), then the configured install prefix.
// An explicit --tables or TINTL_TABLES is final: a wrong one is an error,
// never a silent fall-through.  Prints what it tried and returns nullopt
// when none holds the file.
std::optional<Tables> LocateTables(const std::string &option, const char *argv0);

struct ConvEntry {
    uint16_t fromCp, toCp;
    uint32_t offset, size;
};
struct SortEntry {
    uint16_t kind;
    std::string language;
    uint16_t variant;
    uint32_t weightSize, expansionSize, contractionSize;
    bool hasExpansions, hasContractions;
    uint32_t weightOffset, expansionOffset, contractionOffset;
};
struct Directory {
    uint16_t version = 0;
    uint64_t fileSize = 0;
    std::vector<ConvEntry> conv;
    std::vector<SortEntry> sort;  // filler entries (all zero) left out
    uint32_t normOffset = 0, normSize = 0, fallbackOffset = 0, fallbackSize = 0;
};
// Reads the header and both directories; an error message on failure.
std::optional<Directory> ReadDirectory(const std::string &file, std::string &error);
bool HasConv(const Directory &dir, uint32_t fromCp, uint32_t toCp);

// An open library handle, closed when it goes out of scope.
struct Handle {
    IntlHandle *h = nullptr;
    Handle() = default;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle()
    {
        if (h)
            tuIntlTerminate(h);
    }
};
bool OpenHandle(const Tables &tables, const std::string &language, Handle &handle);
std::string StatusText(IntlStatus status);

} // namespace cli
