// tintl sort: reading lines, with their file and line number for messages.
#include "sort/sort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace cli::sort {

namespace {

// Splits what a file descriptor delivers into lines, one at a time through NextLine or as a block
// of whole lines through NextLines. Both search the unread range from begin to end in the reader's
// buffer and call ReadMore when it holds no terminator. ReadMore moves that range to the front and
// may reallocate the buffer, which is why a returned view lasts only until the next call.
// WarnBadLine and ReportBadLines share one count for the whole process, so the report belongs
// after the last warning.
constexpr int kBadLinesShown = 10;
int g_badLines = 0;

// Keeps the unread part at the buffer's start, then reads on (scanned
// moves with it); false after a message on a read error.
bool ReadMore(LineReader &r, size_t &scanned, bool *failed)
{
    if (r.begin > 0) {
        std::memmove(r.buffer.data(), r.buffer.data() + r.begin, r.end - r.begin);
        // Cannot wrap: both callers start scanned at begin and only move it forward.
        scanned -= r.begin;
        r.swapped -= std::min(r.swapped, r.begin);
        r.end -= r.begin;
        r.begin = 0;
    }
    // Leaves at least half a chunk of room to read into, and doubles for long lines. With a chunk
    // of 1024 KiB and 600 KiB unread, 1024 is less than 600 + 512, so the buffer grows to 2 * 600
    // + 512 = 1712 KiB.
    if (r.buffer.size() < r.end + r.chunk / 2 || r.buffer.size() < r.chunk)
        r.buffer.resize(std::max(r.chunk, 2 * r.end + r.chunk / 2));
    ssize_t got;
    do
        got = read(r.fd, r.buffer.data() + r.end, r.buffer.size() - r.end);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        Error("%s: %s", DisplayName(r.name).c_str(), std::strerror(errno));
        *failed = true;
        return false;
    }
    if (got == 0)
        r.eof = true;
    r.end += static_cast<size_t>(got);
    // A pipe may deliver a single byte first, so the test for a mark waits for two bytes or the
    // end of the file.
    if (r.sniff && (r.end >= 2 || r.eof)) {
        r.sniff = false;
        auto at = [&](size_t i) { return static_cast<unsigned char>(r.buffer[i]); };
        bool little = r.end >= 2 && at(0) == 0xFF && at(1) == 0xFE;
        r.swap = r.end >= 2 && at(0) == 0xFE && at(1) == 0xFF;
        // Starting swapped at 2 leaves the mark itself alone and keeps the swapping on unit
        // boundaries.
        r.begin = scanned = r.swapped = little || r.swap ? 2 : 0;
    }
    // Swaps whole units only: with end at 7 and swapped at 2, bytes 2 to 5 are swapped and byte 6
    // waits until its partner is read.
    for (; r.swap && r.swapped + 1 < r.end; r.swapped += 2)
        std::swap(r.buffer[r.swapped], r.buffer[r.swapped + 1]);
    return true;
}

} // namespace

bool OpenReader(LineReader &r, const std::string &name, size_t chunk, bool signature)
{
    // Forgets any descriptor the reader held without closing it, so a reader in use needs
    // CloseReader first.
    r = LineReader{};
    r.name = name;
    r.chunk = chunk;
    r.sniff = signature;
    if (name == "-") {
        // ownFd stays false, so CloseReader leaves standard input open.
        r.fd = 0;
        return true;
    }
    r.fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (r.fd < 0) {
        Error("%s: %s", name.c_str(), std::strerror(errno));
        return false;
    }
    r.ownFd = true;
    return true;
}

void CloseReader(LineReader &r)
{
    if (r.ownFd && r.fd >= 0)
        close(r.fd);
    r.fd = -1;
    r.ownFd = false;
    // Swapping with an empty string gives the memory back; clear() would keep the capacity.
    std::string().swap(r.buffer);
}

bool NextLine(LineReader &r, const SortSettings &s, std::string_view *line, bool *failed)
{
    *failed = false;
    const size_t step = s.terminator.size();
    size_t scanned = r.begin;  // where the search for a terminator goes on
    for (;;) {
        if (step == 1) {
            const void *hit = r.end > scanned ? std::memchr(r.buffer.data() + scanned, s.terminator[0], r.end - scanned)
                                              : nullptr;
            if (hit) {
                size_t at = static_cast<size_t>(static_cast<const char *>(hit) - r.buffer.data());
                *line = std::string_view(r.buffer.data() + r.begin, at - r.begin);
                r.begin = at + 1;
                ++r.lineNumber;
                return true;
            }
            scanned = r.end;
        } else {
            // Steps by whole units from begin, so the bytes 41 0A 00 42 hold no line feed: 0A 00
            // there straddles two units. An odd last byte is left for the next round.
            for (; scanned + 1 < r.end; scanned += 2)
                if (r.buffer[scanned] == s.terminator[0] && r.buffer[scanned + 1] == s.terminator[1]) {
                    *line = std::string_view(r.buffer.data() + r.begin, scanned - r.begin);
                    r.begin = scanned + 2;
                    ++r.lineNumber;
                    return true;
                }
        }
        if (r.eof) {
            if (r.begin == r.end)
                return false;
            *line = std::string_view(r.buffer.data() + r.begin, r.end - r.begin);  // no terminator
            r.begin = r.end;
            ++r.lineNumber;
            return true;
        }
        if (!ReadMore(r, scanned, failed))
            return false;
    }
}

bool NextLines(LineReader &r, const SortSettings &s, std::string_view *lines, bool *failed)
{
    *failed = false;
    const size_t step = s.terminator.size();
    size_t scanned = r.begin;
    for (;;) {
        // The last terminator in the unread bytes ends the block.
        size_t last = SIZE_MAX;
        if (step == 1) {
            if (r.end > scanned)
                if (const void *hit = memrchr(r.buffer.data() + scanned, s.terminator[0], r.end - scanned))
                    last = static_cast<size_t>(static_cast<const char *>(hit) - r.buffer.data());
        } else {
            // Walks back from the last whole unit: with begin 0 and end 7 it starts at 6 and tests
            // bytes 4-5, then 2-3, then 0-1. Units before scanned were searched in an earlier
            // round.
            for (size_t at = r.begin + (r.end - r.begin) / 2 * 2; at >= scanned + 2; at -= 2)
                if (r.buffer[at - 2] == s.terminator[0] && r.buffer[at - 1] == s.terminator[1]) {
                    last = at - 2;
                    break;
                }
        }
        if (last != SIZE_MAX) {
            *lines = std::string_view(r.buffer.data() + r.begin, last + step - r.begin);
            r.begin = last + step;
            return true;
        }
        // Steps back over half a unit, so that it is tested again once its second byte is there.
        scanned = r.end - (r.end - r.begin) % step;
        if (r.eof) {
            if (r.begin == r.end)
                return false;
            *lines = std::string_view(r.buffer.data() + r.begin, r.end - r.begin);  // no terminator
            r.begin = r.end;
            return true;
        }
        if (!ReadMore(r, scanned, failed))
            return false;
    }
}

void WarnBadLine(const SortSettings &s, const std::string &name, uint64_t lineNumber, std::string_view line, size_t at)
{
    if (++g_badLines > kBadLinesShown)
        return;
    const char *what = s.wide ? "an odd byte at the end of UTF-16 text" : "malformed UTF-8";
    // at may lie past the line's end; the byte is then shown as 0x00 rather than read out of
    // bounds.
    unsigned byte = at < line.size() ? static_cast<unsigned char>(line[at]) : 0;
    std::fprintf(stderr, "%s: %s:%llu: %s (byte %zu: 0x%02X); the line is sorted by its bytes, after the others\n",
                 g_command, DisplayName(name).c_str(), static_cast<unsigned long long>(lineNumber), what, at,
                 byte);
}

void ReportBadLines()
{
    // After 13 bad lines, 10 were shown and this reports 3 more; with 10 or fewer it prints
    // nothing.
    if (g_badLines > kBadLinesShown)
        std::fprintf(stderr, "%s: %d more lines not valid in the encoding, not shown\n", g_command,
                     g_badLines - kBadLinesShown);
}

} // namespace cli::sort
