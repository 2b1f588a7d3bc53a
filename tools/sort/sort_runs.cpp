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

// Whether a failed transfer is worth another try: interrupted, or refused
// as a direct one (EINVAL), which then goes through the page cache.
bool TryAgain(ssize_t n, int fd, bool &direct)
{
    if (n >= 0)
        return false;
    if (errno == EINTR)
        return true;
    if (errno != EINVAL || !direct)
        return false;
    DropDirect(fd);
    direct = false;
    return true;
}

// Writes all of data.
bool WriteAll(RunWriter &w, const char *data, size_t size)
{
    while (size) {
        ssize_t n = write(w.fd, data, size);
        if (TryAgain(n, w.fd, w.direct))
            continue;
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
    w.bytes += size;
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

bool WriteBytes(RunWriter &w, const void *data, size_t size) { return Put(w, data, size); }

namespace {

inline char *PutNumber(char *p, uint64_t v)
{
    while (v >= 128) {
        *p++ = static_cast<char>((v & 127) | 128);
        v >>= 7;
    }
    *p++ = static_cast<char>(v);
    return p;
}

size_t Shared(std::string_view a, std::string_view b)
{
    size_t n = std::min(a.size(), b.size()), i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Codes the part of text after what it shares with previous, and makes
// it the previous one.
char *PutShared(char *p, std::string_view text, std::string &previous)
{
    size_t shared = Shared(text, previous);
    previous.resize(shared);
    previous.append(text.substr(shared));
    p = PutNumber(PutNumber(p, shared), text.size() - shared);
    std::memcpy(p, text.data() + shared, text.size() - shared);
    return p + (text.size() - shared);
}

} // namespace

bool WriteRecord(RunWriter &w, const SortSettings &s, const Record &r)
{
    size_t count = s.keys.size();
    const char *lengths = KeysOf(r);
    std::string_view keys = r.bad ? std::string_view() : std::string_view(lengths + 4 * count, RecordSize(s, r) - r.length - 4 * count);
    // Coded in place when it fits in the buffer, else through scratch.
    size_t bound = 40 + 10 * count + r.length + keys.size();
    thread_local std::string scratch;
    char *start;
    bool inPlace = w.buffer->size - w.used >= bound;
    if (inPlace)
        start = w.buffer->data + w.used;
    else {
        scratch.resize(bound);
        start = scratch.data();
    }
    char *p = PutShared(start, {r.text, r.length}, w.line);
    if (r.bad)
        p = PutNumber(p, 0);
    else {
        p = PutNumber(p, keys.size() + 1);
        for (size_t i = 0; i < count; ++i) {
            uint32_t length;
            std::memcpy(&length, lengths + 4 * i, 4);
            p = PutNumber(p, length);
        }
        p = PutShared(p, keys, w.keys);
    }
    auto size = static_cast<size_t>(p - start);
    if (!inPlace)
        return Put(w, start, size);
    w.used += size;
    w.bytes += size;
    return true;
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

bool OpenRunReader(RunReader &r, const std::string &path, size_t chunk, uint64_t offset)
{
    r.path = path;
    r.chunk = RoundUp(chunk);
    r.begin = r.end = 0;
    r.eof = false;
    r.line.clear();
    r.keys.clear();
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
    // Reads start at a block boundary: the bytes before offset are skipped.
    uint64_t aligned = offset & ~static_cast<uint64_t>(kAlign - 1);
    r.skip = static_cast<size_t>(offset - aligned);
    if (aligned && lseek(r.fd, static_cast<off_t>(aligned), SEEK_SET) < 0) {
        Error("%s: %s", path.c_str(), std::strerror(errno));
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
        if (TryAgain(got, r.fd, r.direct))
            continue;
        if (got < 0) {
            Error("%s: %s", r.path.c_str(), std::strerror(errno));
            *failed = true;
            return false;
        }
        r.end += static_cast<size_t>(got);
        size_t skipped = std::min(r.skip, r.end - r.begin);
        r.begin += skipped;
        r.skip -= skipped;
        // Only the file's end makes a direct read short of whole blocks.
        if (got == 0 || (r.direct && static_cast<size_t>(got) % kAlign))
            r.eof = true;
    }
    return r.end - r.begin >= n;
}

} // namespace

namespace {

enum class Decoded { Record, Short, Damaged };

inline bool GetNumber(const char *&p, const char *e, uint64_t &v)
{
    v = 0;
    for (int shift = 0; shift < 64 && p < e; shift += 7) {
        auto byte = static_cast<unsigned char>(*p++);
        v |= static_cast<uint64_t>(byte & 127) << shift;
        if (!(byte & 128))
            return true;
    }
    return false;
}

// Decodes the record in [p, e) into the reader's line, keys and block;
// Short (nothing changed) when the bytes end first.
Decoded Decode(RunReader &r, const SortSettings &s, const char *&p, const char *e, bool *bad)
{
    uint64_t lineShared, lineRest, keyBytes = 0, keyShared = 0, keyRest = 0;
    uint32_t lengths[8];
    std::vector<uint32_t> more;  // lengths past the first 8 keys
    size_t count = s.keys.size();
    if (!GetNumber(p, e, lineShared) || !GetNumber(p, e, lineRest) || static_cast<uint64_t>(e - p) < lineRest)
        return Decoded::Short;
    const char *lineBytes = p;
    p += lineRest;
    if (!GetNumber(p, e, keyBytes))
        return Decoded::Short;
    const char *keyBytesAt = nullptr;
    if (keyBytes) {
        for (size_t i = 0; i < count; ++i) {
            uint64_t length;
            if (!GetNumber(p, e, length))
                return Decoded::Short;
            if (i < 8)
                lengths[i] = static_cast<uint32_t>(length);
            else
                more.push_back(static_cast<uint32_t>(length));
        }
        if (!GetNumber(p, e, keyShared) || !GetNumber(p, e, keyRest) || static_cast<uint64_t>(e - p) < keyRest)
            return Decoded::Short;
        keyBytesAt = p;
        p += keyRest;
    }
    if (lineShared > r.line.size() || (keyBytes && keyShared > r.keys.size()))
        return Decoded::Damaged;
    r.line.resize(lineShared);
    r.line.append(lineBytes, lineRest);
    r.block.assign(r.line);
    *bad = keyBytes == 0;
    if (keyBytes) {
        for (size_t i = 0; i < count; ++i)
            r.block.append(reinterpret_cast<const char *>(i < 8 ? &lengths[i] : &more[i - 8]), 4);
        r.keys.resize(keyShared);
        r.keys.append(keyBytesAt, keyRest);
        r.block.append(r.keys);
    }
    return Decoded::Record;
}

} // namespace

bool NextRecord(RunReader &r, const SortSettings &s, Record *record, bool *failed)
{
    *failed = false;
    for (size_t want = 1;;) {
        if (!Fill(r, want, failed)) {
            if (!*failed && r.end != r.begin) {
                Error("%s: cut short", r.path.c_str());
                *failed = true;
            }
            return false;  // the end, or a read error already reported
        }
        const char *p = r.buffer.data + r.begin;
        bool bad = false;
        Decoded d = Decode(r, s, p, r.buffer.data + r.end, &bad);
        if (d == Decoded::Damaged) {
            Error("%s: damaged", r.path.c_str());
            *failed = true;
            return false;
        }
        if (d == Decoded::Short) {  // read on: the record goes on past the bytes read
            want = r.end - r.begin + 1;
            continue;
        }
        r.begin = static_cast<size_t>(p - r.buffer.data);
        *record = MakeRecord(s, r.block.data(), static_cast<uint32_t>(r.line.size()), bad);
        return true;
    }
}

bool NextBytes(RunReader &r, std::string_view *bytes, bool *failed)
{
    *failed = false;
    if (!Fill(r, 1, failed))
        return false;
    *bytes = std::string_view(r.buffer.data + r.begin, r.end - r.begin);
    r.begin = r.end;
    return true;
}

void CloseRunReader(RunReader &r)
{
    if (r.fd >= 0)
        close(r.fd);
    r.fd = -1;
}

} // namespace cli::sort
