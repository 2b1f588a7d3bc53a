// Compressed Unicode: the compressor, the decompressor and the choice of runs.
#include <bit>
#include <cstddef>
#include <cstring>

#include "compress/runs.h"
#include "cpu/simd.h"
#include "format/bytes.h"
#include "format/stream.h"
#include "tintl.h"

#ifdef TINTL_SSE2
// SameHighLength, PackLowBytes and UnpackLowBytes with SSE2; the portable
// ones below are the reference.
#include "compress/high_bytes_sse2.h"
#endif

namespace {

// The longest run written: the raw run of that many characters has the total
// length 0x3FFFFFFE, the largest that fits a count code.  Longer stretches
// become several runs of one kind, with empty runs between them.
constexpr uint32_t RUN_CHARS_MAX = (COUNT_MAX - 4) / 2;

// A high-byte run longer than this has a four-byte count code.
constexpr uint32_t HIGH_RUN_WIDE = 16381;

constexpr uint16_t REPLACEMENT_CHAR = 0xFFFD;

inline uint8_t HighByte(uint16_t c)
{
    return static_cast<uint8_t>(c >> 8);
}

// Unicode text is UTF-16LE in memory on every host, also where the caller's
// buffer is typed uint16_t: unit p is read and written low byte first.
inline uint16_t Unit(const uint16_t *p)
{
    if constexpr (HOST_LITTLE_ENDIAN)
        return *p;
    const auto *b = reinterpret_cast<const uint8_t *>(p);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

inline void PutUnit(uint16_t *p, uint16_t c)
{
    if constexpr (HOST_LITTLE_ENDIAN) {
        *p = c;
    } else {
        auto *b = reinterpret_cast<uint8_t *>(p);
        b[0] = static_cast<uint8_t>(c);
        b[1] = static_cast<uint8_t>(c >> 8);
    }
}

#ifndef TINTL_SSE2
// The number of characters from at, before stop, whose high byte is high,
// counted up to the first that differs.
size_t SameHighLength(const uint16_t *at, const uint16_t *stop, uint8_t high)
{
    const uint16_t *p = at;
    while (p < stop && HighByte(Unit(p)) == high)
        ++p;
    return static_cast<size_t>(p - at);
}

// Stores the low bytes of count characters, reading and writing only those.
void PackLowBytes(const uint16_t *from, uint32_t count, uint8_t *to)
{
    for (uint32_t i = 0; i < count; ++i)
        to[i] = static_cast<uint8_t>(Unit(from + i));
}

// Stores count characters high * 256 + byte, reading and writing only
// those.
void UnpackLowBytes(const uint8_t *from, uint32_t count, uint8_t high, uint16_t *to)
{
    const uint16_t base = static_cast<uint16_t>(high << 8);
    for (uint32_t i = 0; i < count; ++i)
        PutUnit(to + i, static_cast<uint16_t>(base | from[i]));
}
#endif

// Copies size bytes, an even number: short copies as two that overlap, so
// that a few characters cost no call and no loop.
inline void CopyUnitBytes(uint8_t *to, const uint8_t *from, size_t size)
{
    if (size > 32) {
        std::memcpy(to, from, size);
    } else if (size >= 16) {
        uint8_t a[16], b[16];
        std::memcpy(a, from, 16);
        std::memcpy(b, from + size - 16, 16);
        std::memcpy(to, a, 16);
        std::memcpy(to + size - 16, b, 16);
    } else if (size >= 8) {
        uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + size - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + size - 8, &b, 8);
    } else if (size >= 4) {
        uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + size - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + size - 4, &b, 4);
    } else if (size == 2) {
        uint16_t a;
        std::memcpy(&a, from, 2);
        std::memcpy(to, &a, 2);
    }
}

// Stores count characters as 16-bit little-endian units: the text's own
// bytes.
void StoreUnits(const uint16_t *from, uint32_t count, uint8_t *to)
{
    CopyUnitBytes(to, reinterpret_cast<const uint8_t *>(from), size_t{count} * 2);
}

// Loads count 16-bit little-endian units, as the text's bytes.
void LoadUnits(const uint8_t *from, uint32_t count, uint16_t *to)
{
    CopyUnitBytes(reinterpret_cast<uint8_t *>(to), from, size_t{count} * 2);
}

} // namespace

Run SelectRun(const uint16_t *position, const uint16_t *end, uint32_t highLimit)
{
    const size_t n = static_cast<size_t>(end - position);
    if (n < 4)
        return {false, 0, static_cast<uint32_t>(n)};
    const uint8_t high = HighByte(Unit(position));
    if (HighByte(Unit(position + 1)) == high && HighByte(Unit(position + 2)) == high &&
        HighByte(Unit(position + 3)) == high) {
        size_t stop = highLimit < n ? (highLimit < 4 ? 4 : highLimit) : n;
        return {true, high, static_cast<uint32_t>(4 + SameHighLength(position + 4, position + stop, high))};
    }
    // Raw: up to four characters in a row with one high byte.  The first four
    // do not share theirs, so the earliest such group ends at index 4.
    unsigned same = 0;
    for (size_t i = 1; i < n; ++i) {
        if (((Unit(position + i) ^ Unit(position + i - 1)) >> 8) == 0) {
            if (++same == 3)
                return {false, 0, static_cast<uint32_t>(i - 3)};
        } else {
            same = 0;
        }
    }
    return {false, 0, static_cast<uint32_t>(n)};
}

namespace {

// Writes the first chars characters of run at at as a run whose count code
// holds length (the run's whole length, or less for a run cut short).
inline void WriteRun(const Run &run, uint32_t chars, uint32_t length, const uint16_t *at, uint8_t *&out)
{
    WriteCount(length, out);
    if (chars == 0)
        return;
    if (run.isHighByte) {
        *out++ = run.high;
        PackLowBytes(at, chars, out);
        out += chars;
    } else {
        StoreUnits(at, chars, out);
        out += 2 * chars;
    }
}

} // namespace

#ifdef TINTL_SSE2
// The compressor's and the decompressor's paths for SSE2, built on the
// helpers above; the portable code below stays the reference for both.
#include "compress/compress_sse2.h"
#endif

TINTL_API IntlStatus TINTL_CALL tuIntlCompressUnicode(const uint16_t *src, uint32_t srcLen, uint8_t *dst,
                                                      uint32_t *dstSize)
{
    if (!dstSize || *dstSize < 4 || !dst)
        return INTL_ERR_BUFFER_TOO_SMALL;
    const uint32_t capacity = *dstSize;
    uint32_t total = src ? srcLen / 2 : 0;
    if (total == 0) {
        *dstSize = 0;
        return INTL_OK;
    }
    if (total > COUNT_MAX) // more than a stream can hold: keep the first COUNT_MAX
        total = COUNT_MAX;

    uint8_t *out = dst;
    WriteCount(total, out);
    uint32_t budget = capacity - static_cast<uint32_t>(out - dst);
    const uint16_t *at = src;
    const uint16_t *const end = src + total;
    uint16_t previous = 0; // raw, so that a raw first run gets an empty high-byte run before it

#ifdef TINTL_SSE2
    // With room for the whole text whatever it is, no run is cut and none
    // needs the budget's checks.
    if (budget >= 3 * uint64_t{total} + 2 && total < RUN_CHARS_MAX) {
        if (total >= COMPRESS_AHEAD)
            CompressAhead(at, end, out, previous);
        CompressRest(at, end, out, previous);
        *dstSize = static_cast<uint32_t>(out - dst);
        return INTL_OK;
    }
#endif
    while (at < end && budget > 2) {
        const uint16_t *runEnd = static_cast<size_t>(end - at) > RUN_CHARS_MAX ? at + RUN_CHARS_MAX : end;
        // A high-byte run longer than the budget, with a four-byte count
        // code, is cut the same way whatever its full length.
        const Run run = SelectRun(at, runEnd, budget > HIGH_RUN_WIDE ? budget : HIGH_RUN_WIDE);
        if (run.isHighByte == previous) {
            *out++ = 0;
            --budget;
        }
        previous = run.isHighByte;

        const uint32_t data = run.isHighByte ? run.chars : 2 * run.chars;
        const uint16_t overhead = RunOverhead(data, run.isHighByte);
        const uint32_t length = data + overhead;
        if (length < budget) {
            WriteRun(run, run.chars, length, at, out);
            budget -= length;
            at += run.chars;
            continue;
        }

        // The last run, cut to what the budget holds.
        if (budget <= overhead) {
            *out++ = 0;
            break;
        }
        const uint32_t kept = (budget - overhead) / 2;
        WriteRun(run, kept, run.isHighByte ? overhead + 2 * kept : length, at, out);
        at += kept;
        break;
    }

    const uint32_t stored = static_cast<uint32_t>(at - src);
    if (stored != total)
        RewriteCount(total, stored, dst);
    *dstSize = static_cast<uint32_t>(out - dst);
    return INTL_OK;
}

TINTL_API IntlStatus TINTL_CALL tuIntlDecompressUnicode(const uint8_t *src, uint16_t *dst, uint32_t dstChars)
{
    if (!src)
        return INTL_OK; // no stream: an empty text
    const uint8_t *in = src;
    const uint32_t total = ReadCount(in);
    if (total > dstChars || (total > 0 && !dst))
        return INTL_ERR_BUFFER_TOO_SMALL;

    uint16_t *out = dst;
    uint32_t remaining = total;
    bool isHighByte = true;
    bool afterEmpty = false;
    while (remaining > 0) {
#ifdef TINTL_SSE2
        while (remaining >= DECODE_FAR) {
            if (isHighByte) {
                if (!DecodeFarRun<true>(in, out, remaining, afterEmpty))
                    break;
                isHighByte = false;
                if (remaining < DECODE_FAR)
                    break;
            }
            if (!DecodeFarRun<false>(in, out, remaining, afterEmpty))
                break;
            isHighByte = true;
        }
        for (;;) {
            if (isHighByte) {
                if (!DecodeRunNear<true>(in, out, remaining, afterEmpty))
                    break;
                isHighByte = false;
            }
            if (!DecodeRunNear<false>(in, out, remaining, afterEmpty))
                break;
            isHighByte = true;
        }
#endif
        const uint8_t *run = in;
        const uint32_t length = ReadCount(in);
        if (length == 0) {
            if (afterEmpty)
                break; // two empty runs in a row: not a stream that a writer makes
            afterEmpty = true;
            isHighByte = !isHighByte;
            continue;
        }
        const uint32_t header = static_cast<uint32_t>(in - run) + (isHighByte ? 1 : 0);
        const uint32_t unit = isHighByte ? 1 : 2;
        if (length < header + unit)
            break; // a run too short for a character
        const uint32_t available = (length - header) / unit;
        const uint32_t taken = available < remaining ? available : remaining;
        if (isHighByte)
            UnpackLowBytes(in + 1, taken, *in, out);
        else
            LoadUnits(in, taken, out);
        out += taken;
        remaining -= taken;
        if (remaining == 0)
            break;
        in = run + length; // at most one byte past what was read (an odd raw run)
        afterEmpty = false;
        isHighByte = !isHighByte;
    }
    // A broken stream: the characters it does not give are replacement
    // characters, so that the whole of the leading count is written.
    for (; remaining > 0; --remaining)
        PutUnit(out++, REPLACEMENT_CHAR);
    return INTL_OK;
}

TINTL_API uint32_t TINTL_CALL tuIntlGetCompUnicodeNoOfBytes(const uint8_t *src)
{
    if (!src)
        return 0;
    const uint8_t *in = src;
    return ReadCount(in) * 2;
}
