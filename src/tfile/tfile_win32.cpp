// The file-access layer on Windows: the 32-bit file handle is the Win32
// file HANDLE.  Kernel handles fit in 32 bits also on 64-bit Windows, where
// they are sign-extended back.
#include "tfile.h"

#include <windows.h>

namespace {

// Longest path taken, terminator included.  CreateFileA itself stops at
// MAX_PATH unless the process is long-path aware.
constexpr DWORD MAX_PATH_BYTES = 1024;

uint32_t OsStatus(DWORD error)
{
    return TFILE_ERR_OS_BASE + (error > 0 && error < 0x1000 ? error : 0xFFF);
}

HANDLE ToHandle(uint32_t file)
{
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(static_cast<int32_t>(file)));
}

// Only disk files come from tFileOpen; anything else (a console, a pipe, a
// closed or made-up value) is not one of ours.
bool ValidFile(uint32_t file)
{
    return file != 0 && GetFileType(ToHandle(file)) == FILE_TYPE_DISK;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

TFILE_API uint32_t TFILE_CALL tFileOpen(const char *path, uint16_t mode, uint32_t *file)
{
    if (path == nullptr || file == nullptr)
        return TFILE_ERR_PATH;
    if ((mode & TFILE_MODE_READ) == 0 || (mode & TFILE_MODE_WRITE) != 0)
        return TFILE_ERR_MODE;
    // "/" becomes "\", and a run of separators counts as one ("tables/\x"
    // is tables\x), except for the two that start a UNC or device path.
    char local[MAX_PATH_BYTES];
    DWORD length = 0;
    for (DWORD i = 0; path[i] != '\0'; ++i) {
        bool separator = IsSeparator(path[i]);
        if (separator && length >= 2 && local[length - 1] == '\\')
            continue;
        if (length + 1 >= MAX_PATH_BYTES)
            return TFILE_ERR_PATH;
        local[length++] = separator ? '\\' : path[i];
    }
    local[length] = '\0';
    DWORD share = (mode & TFILE_MODE_SHARE_READ) ? FILE_SHARE_READ : 0;
    HANDLE handle = CreateFileA(local, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return OsStatus(GetLastError());
    *file = static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(handle));
    return 0;
}

TFILE_API uint32_t TFILE_CALL tFileRead(uint32_t file, void *buffer, uint32_t count, uint32_t *got)
{
    if (got)
        *got = 0;
    if (!ValidFile(file))
        return TFILE_ERR_BAD_FILE;
    auto *out = static_cast<char *>(buffer);
    uint32_t done = 0;
    while (done < count) {
        DWORD want = count - done;
        if (want > (1u << 30))
            want = 1u << 30;
        DWORD n = 0;
        if (!ReadFile(ToHandle(file), out + done, want, &n, nullptr)) {
            if (got)
                *got = done;
            return OsStatus(GetLastError());
        }
        if (n == 0)
            break;
        done += n;
    }
    if (got)
        *got = done;
    return done == count ? 0 : TFILE_ERR_SHORT_READ;
}

TFILE_API uint32_t TFILE_CALL tFileSeek(uint32_t file, uint32_t offset, uint16_t origin, uint32_t *position)
{
    if (!ValidFile(file))
        return TFILE_ERR_BAD_FILE;
    DWORD method;
    switch (origin) {
    case TFILE_SEEK_SET: method = FILE_BEGIN; break;
    case TFILE_SEEK_CUR: method = FILE_CURRENT; break;
    case TFILE_SEEK_END: method = FILE_END; break;
    default: return TFILE_ERR_ORIGIN;
    }
    HANDLE handle = ToHandle(file);
    LARGE_INTEGER zero{};
    LARGE_INTEGER before{};
    if (!SetFilePointerEx(handle, zero, &before, FILE_CURRENT))
        return OsStatus(GetLastError());
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(handle, distance, &at, method))
        return OsStatus(GetLastError());
    if (at.QuadPart < 0 || at.QuadPart > 0xFFFFFFFFll) {
        SetFilePointerEx(handle, before, nullptr, FILE_BEGIN);
        return TFILE_ERR_RANGE;
    }
    if (position)
        *position = static_cast<uint32_t>(at.QuadPart);
    return 0;
}

TFILE_API uint32_t TFILE_CALL tFileClose(uint32_t file)
{
    if (!ValidFile(file))
        return TFILE_ERR_BAD_FILE;
    if (!CloseHandle(ToHandle(file)))
        return OsStatus(GetLastError());
    return 0;
}
