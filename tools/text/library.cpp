// Finding, reading and opening the table file.
#include "text/library.h"

#include "text/text.h"
#include "toolkit/output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "check.h"
#include "tfile.h"
#include "format/table_file.h"

#ifndef TINTL_DATADIR
// Finds the table file, reads its directories and opens the library on it. LocateTables tries
// places in order of precedence, each made into a directory and file pair by FromPlace, and the
// first whose file exists wins. OpenHandle gives the library the directory and uses the file's
// path only in messages. ReadDirectory works without a library handle, through the checker's
// reader, and HasConv searches what it returns.
#define TINTL_DATADIR "/usr/local/share/tintl"
#endif

namespace cli {

namespace {

constexpr const char *kTableFileName = "TUINTL.TB";

bool IsFile(const std::string &path)
{
    // With an error_code the query does not throw: a missing or unreachable path is simply not a
    // file.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// A directory, or the table file itself, named by the user.
Tables FromPlace(std::string place)
{
    std::filesystem::path path(place);
    // The name alone does not decide, since a directory may be called TUINTL.TB too. For a real
    // file, "/data/TUINTL.TB" becomes "/data".
    if (path.filename() == kTableFileName && IsFile(place))
        place = path.parent_path().string();
    // A bare "TUINTL.TB" has an empty parent path. Without this the joined path would be
    // "/TUINTL.TB", in the root directory.
    if (place.empty())
        place = ".";
    // "/data//" becomes "/data", while the size test keeps "/" itself from becoming empty.
    while (place.size() > 1 && place.back() == '/')
        place.pop_back();
    return {place, place + "/" + kTableFileName};
}

std::filesystem::path Executable(const char *argv0)
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        // A name without a slash was found through PATH; made absolute, it would wrongly point
        // into the current directory. The empty path returned here tells both callers that the
        // executable's place is unknown.
        if (!argv0 || !std::strchr(argv0, '/'))
            return {};
        exe = std::filesystem::absolute(argv0, ec);
    }
    return ec ? std::filesystem::path() : exe;
}

// P/bin/tintl finds P/share/tintl, wherever P is.
std::string BesideExecutable(const char *argv0)
{
    std::filesystem::path exe = Executable(argv0);
    // The first parent_path drops the program's name, the second its bin directory:
    // "/opt/bin/tintl" gives "/opt/share/tintl". Whether that exists is left to LocateTables.
    return exe.empty() ? "" : (exe.parent_path().parent_path() / "share" / "tintl").string();
}

// The tool run from its build tree finds the table file built beside it.
std::string InBuildTree(const char *argv0)
{
#if defined(TINTL_BUILD_TOOL_DIR) && defined(TINTL_BUILD_TABLES_DIR)
    std::filesystem::path exe = Executable(argv0);
    std::error_code ec;
    // equivalent compares the directories themselves, not their spelling, so symbolic links and
    // ".." do not matter. On an error it yields false and the search goes on.
    if (!exe.empty() && std::filesystem::equivalent(exe.parent_path(), TINTL_BUILD_TOOL_DIR, ec))
        return TINTL_BUILD_TABLES_DIR;
#else
    (void)argv0;
#endif
    return "";
}

bool ReadAt(FILE *file, uint64_t offset, uint64_t size, std::vector<uint8_t> &bytes)
{
    bytes.resize(size);
    if (size == 0)
        return true;
    // A short read counts as failure, and bytes then keeps its full requested size, so its
    // contents must not be used.
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(bytes.data(), 1, size, file) == size;
}

} // namespace

namespace {

// The table file a run reads is never one of its outputs.
std::optional<Tables> Found(const Tables &tables)
{
    output::Protect(tables.file, "the table file");
    return tables;
}

} // namespace

std::optional<Tables> LocateTables(const std::string &option, const char *argv0)
{
    if (!option.empty()) {
        Tables tables = FromPlace(option);
        if (IsFile(tables.file))
            return Found(tables);
        Error("no table file %s in %s (given by --tables)", kTableFileName, tables.directory.c_str());
        return std::nullopt;
    }
    // An empty TINTL_TABLES counts as unset and lets the search go on.
    if (const char *env = std::getenv("TINTL_TABLES"); env && *env) {
        Tables tables = FromPlace(env);
        if (IsFile(tables.file))
            return Found(tables);
        Error("no table file %s in %s (given by TINTL_TABLES)", kTableFileName, tables.directory.c_str());
        return std::nullopt;
    }
    std::vector<std::string> tried;
    for (const std::string &place : {InBuildTree(argv0), BesideExecutable(argv0), std::string(TINTL_DATADIR)}) {
        // An empty place is a candidate that does not apply. It must be skipped before FromPlace,
        // which would turn it into "." and search the current directory.
        if (place.empty())
            continue;
        Tables tables = FromPlace(place);
        if (IsFile(tables.file))
            return Found(tables);
        // An executable in /usr/local/bin leads to the same directory as the default
        // TINTL_DATADIR; the message names it once.
        if (tried.empty() || tried.back() != tables.directory)
            tried.push_back(tables.directory);
    }
    std::string where;
    for (const auto &place : tried)
        where += (where.empty() ? "" : ", ") + place;
    Error("no table file %s found: looked in %s (none given by --tables DIR or TINTL_TABLES)", kTableFileName,
          where.c_str());
    return std::nullopt;
}

std::optional<Directory> ReadDirectory(const std::string &file, std::string &error)
{
    FILE *in = std::fopen(file.c_str(), "rb");
    if (!in) {
        error = file + ": " + std::strerror(errno);
        return std::nullopt;
    }
    Directory dir;
    std::error_code ec;
    dir.fileSize = std::filesystem::file_size(file, ec);
    // The checker's reader of the header and the directories.
    tablefile::Contents contents;
    tablefile::Problem problem;
    bool ok = tablefile::ReadContents(
        [in](uint64_t offset, uint64_t size, tablefile::Bytes &bytes) { return ReadAt(in, offset, size, bytes); },
        dir.fileSize, &contents, &problem);
    // The callback reads through in, so the file stays open until ReadContents has returned.
    // Closing before the test of ok covers both ways out.
    std::fclose(in);
    if (!ok) {
        error = file + ": " + tablefile::Describe(problem);
        return std::nullopt;
    }
    dir.version = contents.version;
    dir.normOffset = contents.normOffset;
    dir.normSize = UsedSize(contents.normSize);
    dir.fallbackOffset = contents.fallbackOffset;
    dir.fallbackSize = UsedSize(contents.fallbackSize);
    for (const tablefile::ConvEntry &e : contents.conv)
        dir.conv.push_back({e.fromCp, e.toCp, e.offset, e.size});
    for (const tablefile::SortEntry &e : contents.sort) {
        // Because filler is dropped, an index into dir.sort is not the entry's position in the
        // file's sort directory.
        if (tablefile::IsFiller(e))
            continue;
        // Offset 0 means that there is no table, so the two flags come from the offsets; a table
        // that is present but empty stays distinct from a missing one. The language is built from
        // its two characters because the source array has no terminator.
        dir.sort.push_back(SortEntry{
            .kind = e.kind,
            .language = {e.language[0], e.language[1]},
            .variant = SortVariant(e.variant),
            .weightSize = e.weightSize,
            .expansionSize = e.expansionSize,
            .contractionSize = e.contractionSize,
            .hasExpansions = e.expansionOffset != 0,
            .hasContractions = e.contractionOffset != 0,
            .weightOffset = e.weightOffset,
            .expansionOffset = e.expansionOffset,
            .contractionOffset = e.contractionOffset,
        });
    }
    return dir;
}

bool HasConv(const Directory &dir, uint32_t fromCp, uint32_t toCp)
{
    // The entries' 16-bit fields are widened for the comparison, so a code page above 65535
    // matches nothing instead of being cut down to another number.
    for (const auto &entry : dir.conv)
        if (entry.fromCp == fromCp && entry.toCp == toCp)
            return true;
    return false;
}

std::string StatusText(IntlStatus status)
{
    switch (status) {
    case INTL_OK: return "success";
    case INTL_ERR_NO_MEMORY: return "out of memory";
    case INTL_ERR_BAD_HANDLE: return "bad handle";
    case INTL_ERR_TABLE_VERSION: return "the table file is not of version 3";
    case INTL_ERR_NO_CONV_TABLE: return "no conversion table for the code page";
    case INTL_ERR_NO_SORT_TABLE: return "no sort table for the language and variant";
    case INTL_ERR_BUFFER_TOO_SMALL: return "buffer too small";
    case INTL_ERR_SORT_TABLE_KIND: return "sort table of an unknown kind";
    case INTL_ERR_PATH_TOO_LONG: return "the table file's path is too long";
    default: break;
    }
    // The file-access layer's own statuses (tfile.h).
    switch (status) {
    case TFILE_ERR_SHORT_READ: return "the table file is shorter than its tables say (a short read)";
    case TFILE_ERR_MODE: return "the file layer refused the open mode";
    case TFILE_ERR_ORIGIN: return "the file layer refused a seek origin";
    case TFILE_ERR_BAD_FILE: return "the file layer was given a bad file handle";
    case TFILE_ERR_PATH: return "the table file's path is empty or too long for the file layer";
    case TFILE_ERR_RANGE: return "a table lies beyond 4 GiB, outside what the file layer can seek to";
    default: break;
    }
    char text[96];
    // Statuses strictly between the two bounds carry a system error number added to the base:
    // TFILE_ERR_OS_BASE + 2 is worded as error 2.
    if (status > TFILE_ERR_OS_BASE && status < TFILE_ERR_SHORT_READ)  // the system's error number
        std::snprintf(text, sizeof text, "%s (status 0x%X)", std::strerror(static_cast<int>(status - TFILE_ERR_OS_BASE)),
                      static_cast<unsigned>(status));
    else
        std::snprintf(text, sizeof text, "unknown status 0x%X", static_cast<unsigned>(status));
    return text;
}

// Expects an empty handle: one that is already open would be overwritten without being closed.
bool OpenHandle(const Tables &tables, const std::string &language, Handle &handle)
{
    IntlStatus status = tuIntlInit(tables.directory.c_str(), 8, language.c_str(), &handle.h);
    if (status != INTL_OK) {
        // Cleared so that Handle's destructor does not terminate a handle that was never opened.
        handle.h = nullptr;
        Error("%s: %s", tables.file.c_str(), StatusText(status).c_str());
        return false;
    }
    return true;
}

} // namespace cli
