// tintl sort: temporary runs of records, written and read in aligned
// blocks (sort.h).
#include "sort/sort.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace cli::sort {

namespace {

// Direct transfers need the buffer's address, their size and the file
// offset aligned to the device's block: 4096 covers the devices in use.
constexpr size_t kAlign = 4096;

size_t RoundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Asks for transfers that bypass the page cache; false where the file
// system has no such mode (tmpfs), which is not a failure.
bool TryDirect(int fd)
{
#ifdef O_DIRECT
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
#else
    (void)fd;
    return false;
#endif
}

void DropDirect(int fd)
{
#ifdef O_DIRECT
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_DIRECT);
#else
    (void)fd;
#endif
}

// Writes all of data; a file system that refuses a direct write (EINVAL)
// gets it through the page cache instead.
bool WriteAll(RunWriter &w, const char *data, size_t size)
{
    while (size) {
        ssize_t n = write(w.fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EINVAL && w.direct) {
            DropDirect(w.fd);
            w.direct = false;
            continue;
        }
        if (n <= 0) {
            w.error = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool Flush(RunWriter &w)
{
    bool ok = WriteAll(w, w.buffer->data, w.used);
    w.used = 0;
    return ok;
}

bool Put(RunWriter &w, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size && !w.error) {
        size_t n = std::min(size, w.buffer->size - w.used);
        std::memcpy(w.buffer->data + w.used, p, n);
        w.used += n;
        p += n;
        size -= n;
        if (w.used == w.buffer->size && !Flush(w))
            return false;
    }
    return !w.error;
}

} // namespace

AlignedBuffer::~AlignedBuffer() { std::free(data); }

bool AlignedBuffer::Resize(size_t bytes)
{
    bytes = RoundUp(std::max<size_t>(bytes, 1));
    if (bytes == size)
        return true;
    void *p = std::aligned_alloc(kAlign, bytes);
    if (!p)
        return false;
    std::free(data);
    data = static_cast<char *>(p);
    size = bytes;
    return true;
}

bool OpenRunWriter(RunWriter &w, const std::string &dir, AlignedBuffer &buffer)
{
    w = RunWriter{};
    if (!CreateTemporary(dir, "tintl-sort", w.path, w.fd))
        return false;
    w.direct = TryDirect(w.fd);
    w.buffer = &buffer;
    return true;
}

bool WriteRecord(RunWriter &w, const SortSettings &s, const Record &r)
{
    size_t size = RecordSize(s, r);
    if (size - r.length > UINT32_MAX) {
        Error("%s: a line's keys longer than 4 GiB", w.path.c_str());
        w.error = EFBIG;
        return false;
    }
    uint32_t header[2] = {r.length, static_cast<uint32_t>(size - r.length)};
    w.bytes += sizeof header + size;
    return Put(w, header, sizeof header) && Put(w, r.text, size);
}

bool CloseRunWriter(RunWriter &w, bool ok)
{
    if (w.fd < 0)
        return false;
    if (!w.error && w.used) {
        // A direct write is whole blocks: the last one padded, the file
        // then cut to the records' end.
        size_t padded = w.direct ? RoundUp(w.used) : w.used;
        std::memset(w.buffer->data + w.used, 0, padded - w.used);
        w.used = padded;
        Flush(w);
    }
    if (!w.error && ftruncate(w.fd, static_cast<off_t>(w.bytes)) != 0)
        w.error = errno;
    if (close(w.fd) != 0 && !w.error)
        w.error = errno;
    w.fd = -1;
    if (w.error) {
        Error("%s: %s", w.path.c_str(), std::strerror(w.error));
        return false;
    }
    return ok;
}

bool OpenRunReader(RunReader &r, const std::string &path, size_t chunk)
{
    r.path = path;
    r.chunk = RoundUp(chunk);
    r.begin = r.end = 0;
    r.eof = false;
    r.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (r.fd < 0) {
        Error("%s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    r.direct = TryDirect(r.fd);
    if (!r.buffer.Resize(r.chunk + kAlign)) {
        Error("out of memory reading %s", path.c_str());
        return false;
    }
    return true;
}

namespace {

// Makes n bytes from begin readable in the buffer: the unread ones are
// moved to end just before a block boundary, and whole blocks read there.
bool Fill(RunReader &r, size_t n, bool *failed)
{
    while (r.end - r.begin < n && !r.eof) {
        size_t left = r.end - r.begin, at = RoundUp(left);
        size_t room = std::max(r.chunk, RoundUp(n));
        if (r.buffer.size < at + room) {
            AlignedBuffer bigger;
            if (!bigger.Resize(at + room)) {
                Error("out of memory reading %s", r.path.c_str());
                *failed = true;
                return false;
            }
            std::memcpy(bigger.data + at - left, r.buffer.data + r.begin, left);
            std::swap(bigger.data, r.buffer.data);
            std::swap(bigger.size, r.buffer.size);
        } else
            std::memmove(r.buffer.data + at - left, r.buffer.data + r.begin, left);
        r.begin = at - left;
        r.end = at;
        size_t want = (r.buffer.size - at) & ~(kAlign - 1);
        ssize_t got = read(r.fd, r.buffer.data + at, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EINVAL && r.direct) {
            DropDirect(r.fd);
            r.direct = false;
            continue;
        }
        if (got < 0) {
            Error("%s: %s", r.path.c_str(), std::strerror(errno));
            *failed = true;
            return false;
        }
        r.end += static_cast<size_t>(got);
        // Only the file's end makes a direct read short of whole blocks.
        if (got == 0 || (r.direct && static_cast<size_t>(got) % kAlign))
            r.eof = true;
    }
    return r.end - r.begin >= n;
}

} // namespace

bool NextRecord(RunReader &r, const SortSettings &s, Record *record, bool *failed)
{
    *failed = false;
    if (!Fill(r, 8, failed)) {
        if (!*failed && r.end != r.begin) {
            Error("%s: cut short", r.path.c_str());
            *failed = true;
        }
        return false;
    }
    uint32_t length, keyBytes;
    std::memcpy(&length, r.buffer.data + r.begin, 4);
    std::memcpy(&keyBytes, r.buffer.data + r.begin + 4, 4);
    size_t size = 8 + static_cast<size_t>(length) + keyBytes;
    if (!Fill(r, size, failed)) {
        if (!*failed)
            Error("%s: cut short", r.path.c_str());
        *failed = true;
        return false;
    }
    *record = MakeRecord(s, r.buffer.data + r.begin + 8, length, keyBytes == 0);
    r.begin += size;
    return true;
}

void CloseRunReader(RunReader &r)
{
    if (r.fd >= 0)
        close(r.fd);
    r.fd = -1;
}

} // namespace cli::sort
