// The file-access layer on POSIX: the 32-bit file handle is the descriptor.
#include "tfile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t MAX_PATH_BYTES = 4096;

// An error from 1 to 0xFFF keeps its number above TFILE_ERR_OS_BASE, so 2 gives base + 2; any
// other becomes 0xFFF.
uint32_t OsStatus(int error)
{
    return TFILE_ERR_OS_BASE + static_cast<uint32_t>(error > 0 && error < 0x1000 ? error : 0xFFF);
}

bool ValidFile(uint32_t file)
{
    // The range test comes first, so that no value turns into a negative descriptor in the cast;
    // F_GETFD then fails unless the descriptor is open.
    return file <= static_cast<uint32_t>(INT_MAX) && fcntl(static_cast<int>(file), F_GETFD) != -1;
}

} // namespace

TFILE_API uint32_t TFILE_CALL tFileOpen(const char *path, uint16_t mode, uint32_t *file)
{
    if (path == nullptr || file == nullptr)
        return TFILE_ERR_PATH;
    if ((mode & TFILE_MODE_READ) == 0 || (mode & TFILE_MODE_WRITE) != 0)
        return TFILE_ERR_MODE;
    // "\" is a separator too.
    char local[MAX_PATH_BYTES];
    size_t i = 0;
    for (; path[i] != '\0'; ++i) {
        // Keeps one byte for the terminator: at most 4095 path bytes fit.
        if (i + 1 >= sizeof local)
            return TFILE_ERR_PATH;
        local[i] = path[i] == '\\' ? '/' : path[i];
    }
    local[i] = '\0';
    int fd;
    // A signal can interrupt open before it finishes, so EINTR means try again.
    do
        fd = open(local, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return OsStatus(errno);
    *file = static_cast<uint32_t>(fd);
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
        size_t want = count - done;
        // Capping each read at 1 GiB keeps its result within a 32-bit ssize_t; the loop fetches
        // the rest.
        if (want > (1u << 30))
            want = 1u << 30;
        ssize_t n = read(static_cast<int>(file), out + done, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes read before the error still count and are reported.
            if (got)
                *got = done;
            return OsStatus(errno);
        }
        // End of file: done stays below count, which ends as TFILE_ERR_SHORT_READ with the bytes
        // so far in the buffer.
        if (n == 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    if (got)
        *got = done;
    return done == count ? 0 : TFILE_ERR_SHORT_READ;
}

TFILE_API uint32_t TFILE_CALL tFileSeek(uint32_t file, uint32_t offset, uint16_t origin, uint32_t *position)
{
    if (!ValidFile(file))
        return TFILE_ERR_BAD_FILE;
    int whence;
    switch (origin) {
    case TFILE_SEEK_SET: whence = SEEK_SET; break;
    case TFILE_SEEK_CUR: whence = SEEK_CUR; break;
    case TFILE_SEEK_END: whence = SEEK_END; break;
    default: return TFILE_ERR_ORIGIN;
    }
    int fd = static_cast<int>(file);
    // Remembered so that a seek refused below can be undone. The offset is unsigned, so SEEK_CUR
    // and SEEK_END only move forward.
    off_t before = lseek(fd, 0, SEEK_CUR);
    off_t at = lseek(fd, static_cast<off_t>(offset), whence);
    if (at < 0)
        return OsStatus(errno);
    // Positions are reported in 32 bits: offset 1 from the end of a 0xFFFFFFFF-byte file lands on
    // 0x100000000 and is refused.
    if (static_cast<unsigned long long>(at) > 0xFFFFFFFFull) {
        lseek(fd, before, SEEK_SET);
        return TFILE_ERR_RANGE;
    }
    if (position)
        *position = static_cast<uint32_t>(at);
    return 0;
}

TFILE_API uint32_t TFILE_CALL tFileClose(uint32_t file)
{
    if (!ValidFile(file))
        return TFILE_ERR_BAD_FILE;
    // EINTR counts as closed: on Linux the descriptor is already released, and a second close
    // could hit one reused by another thread.
    if (close(static_cast<int>(file)) != 0 && errno != EINTR)
        return OsStatus(errno);
    return 0;
}
