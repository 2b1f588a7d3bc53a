/*
 * Reads and writes a stream made of a leading character count followed by runs that alternate
 * between two kinds: one high byte shared by the run's characters, or two full bytes for each
 * character. Both directions use the same variable-width count code, and a run's count covers the
 * whole run, its own code included. The reader expects a shared-byte run first and stops at the
 * first rule broken, keeping what it has decoded. The writer picks runs greedily and, when the
 * buffer runs out, cuts the last one and corrects the leading count.
 */
#include "reference/stream.h"

#include <algorithm>

namespace reference {

namespace {

bool ReadCount(const uint8_t *data, size_t size, size_t at, uint32_t &value, size_t &width)
{
    if (at >= size)
        return false;
    uint8_t b = data[at];
    // The low bits give the width: 0 is one byte with 7 bits of value, 01 two bytes with 14, 11
    // four bytes with 30. So 21 03 reads as 0x0321 >> 2 = 200.
    width = (b & 1) == 0 ? 1 : (b & 3) == 3 ? 4 : 2;
    if (at + width > size)
        return false;
    if (width == 1)
        value = b >> 1;
    else if (width == 2)
        value = static_cast<uint32_t>(data[at] | data[at + 1] << 8) >> 2;
    else
        value = (data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24) >> 2;
    return true;
}

// The inverse of ReadCount, in the narrowest width that holds the value, which must fit in 30
// bits.
void WriteCount(std::vector<uint8_t> &out, uint32_t value)
{
    if (value < 128) {
        out.push_back(static_cast<uint8_t>(value * 2));
    } else if (value <= 0x3FFF) {
        uint32_t n = value * 4 + 1;
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
    } else {
        uint32_t n = value * 4 + 3;
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    }
}

// Bytes a run needs besides its characters. The count includes its own width, so the limits are
// 127 - 1 and 16383 - 2: 126 bytes give a count of 127 in one byte, while 127 need two and give
// 129.
uint32_t Overhead(uint32_t dataBytes, bool high)
{
    uint32_t f = high ? 1 : 0, x = dataBytes + f;
    return f + (x <= 126 ? 1 : x <= 16381 ? 2 : 4);
}

struct Run {
    bool high;
    uint32_t n;
    uint8_t h;
};

uint8_t Hi(uint16_t u) { return static_cast<uint8_t>(u >> 8); }

Run SelectRun(const std::vector<uint16_t> &t, size_t at)
{
    size_t n = t.size() - at;
    if (n < 4)
        return {false, static_cast<uint32_t>(n), 0};
    uint8_t h = Hi(t[at]);
    if (Hi(t[at + 1]) == h && Hi(t[at + 2]) == h && Hi(t[at + 3]) == h) {
        size_t k = 4;
        while (at + k < t.size() && Hi(t[at + k]) == h)
            ++k;
        return {true, static_cast<uint32_t>(k), h};
    }
    // Counts equal neighbours: three in a row mean four characters with one high byte, starting at
    // i - 3. High bytes 04 00 00 00 00 give a plain run of 1. The first four are known to differ,
    // so the result is at least 1.
    int counter = 0;
    for (size_t i = 1; i < n; ++i) {
        counter = Hi(t[at + i]) == Hi(t[at + i - 1]) ? counter + 1 : 0;
        if (counter == 3)
            return {false, static_cast<uint32_t>(i - 3), 0};
    }
    return {false, static_cast<uint32_t>(n), 0};
}

void PutChars(std::vector<uint8_t> &out, const std::vector<uint16_t> &t, size_t at, uint32_t k, const Run &run)
{
    if (run.high) {
        out.push_back(run.h);
        for (uint32_t i = 0; i < k; ++i)
            out.push_back(static_cast<uint8_t>(t[at + i]));
    } else {
        for (uint32_t i = 0; i < k; ++i) {
            out.push_back(static_cast<uint8_t>(t[at + i]));
            out.push_back(static_cast<uint8_t>(t[at + i] >> 8));
        }
    }
}

} // namespace

Decoded DecodeStream(const uint8_t *data, size_t size)
{
    Decoded d;
    uint32_t n;
    size_t w;
    if (!ReadCount(data, size, 0, n, w))
        return d;
    d.leadWidth = w;
    d.count = n;
    size_t at = w;
    if (n == 0) {
        d.complete = true;
        d.extent = at;
        return d;
    }
    bool high = true;
    bool afterEmpty = false;
    uint32_t remaining = n;
    while (true) {
        uint32_t t;
        if (!ReadCount(data, size, at, t, w))
            return d;
        if (t == 0) {
            if (w != 1 || afterEmpty)
                return d;  // an empty run is the single byte 00, and never follows another
            at += 1;
            high = !high;
            afterEmpty = true;
            continue;
        }
        afterEmpty = false;
        size_t f = high ? 1 : 0;
        if (t < w + f)
            return d;      // shorter than its own count code
        size_t first = at + w + f;
        // What is left after the count code, and after the high byte in a shared-byte run, is
        // character data.
        uint32_t avail = static_cast<uint32_t>(high ? t - w - 1 : (t - w) / 2);
        if (avail == 0)
            return d;      // a run that is not empty holds a character
        // A cut-short run may claim more than the leading count still wants, so only the bytes
        // really needed must be present.
        uint32_t take = std::min(avail, remaining);
        size_t end = first + (high ? take : 2 * size_t(take));
        if (end > size || (high && at + w >= size))
            return d;
        for (uint32_t i = 0; i < take; ++i)
            d.chars.push_back(high ? static_cast<uint16_t>(data[at + w] << 8 | data[first + i])
                                   : static_cast<uint16_t>(data[first + 2 * i] | data[first + 2 * i + 1] << 8));
        remaining -= take;
        if (remaining == 0) {
            d.complete = true;
            d.extent = end;
            return d;
        }
        at += t;
        high = !high;
    }
}

Compressed CompressStream(const std::vector<uint16_t> &text, uint32_t capacity)
{
    Compressed c;
    const uint32_t n = static_cast<uint32_t>(text.size());
    if (capacity < 4 || n == 0)
        return c;
    std::vector<uint8_t> &out = c.bytes;
    WriteCount(out, n);
    const size_t leadWidth = out.size();
    uint32_t budget = capacity - static_cast<uint32_t>(leadWidth);
    // Makes a plain first run start with an empty one, since the reader expects a shared-byte run
    // first.
    bool previousHigh = false;
    size_t at = 0;
    while (at < n && budget > 2) {
        Run run = SelectRun(text, at);
        // Two shared-byte runs with different high bytes can also meet, and the 00 between them
        // keeps the alternation.
        if (run.high == previousHigh) {
            out.push_back(0);
            budget -= 1;
        }
        previousHigh = run.high;
        uint32_t d = run.high ? run.n : 2 * run.n;
        uint32_t overhead = Overhead(d, run.high);
        uint32_t t = d + overhead;
        if (t < budget) {
            WriteCount(out, t);
            PutChars(out, text, at, run.n, run);
            budget -= t;
            at += run.n;
            c.stored += run.n;
            continue;
        }
        if (budget <= overhead) {
            out.push_back(0);
            break;
        }
        // Room is reckoned at two bytes a character even for a shared-byte run. Six Latin letters
        // at capacity 9 leave a budget of 8 and need 8, which is not below it, so (8 - 2) / 2 = 3
        // are stored.
        uint32_t k = std::min((budget - overhead) / 2, run.n);
        WriteCount(out, run.high ? overhead + 2 * k : t);
        if (k > 0)
            PutChars(out, text, at, k, run);
        c.stored += k;
        break;
    }
    // The count is rewritten in its first width so the runs stay in place: 200 cut to 50 becomes
    // C9 00, not the single byte 64.
    if (c.stored != n) {
        std::vector<uint8_t> lead;
        uint32_t v = c.stored;
        if (leadWidth == 1)
            lead = {static_cast<uint8_t>(v * 2)};
        else if (leadWidth == 2)
            lead = {static_cast<uint8_t>(v * 4 + 1), static_cast<uint8_t>((v * 4 + 1) >> 8)};
        else
            for (int i = 0; i < 4; ++i)
                lead.push_back(static_cast<uint8_t>((v * 4 + 3) >> (8 * i)));
        std::copy(lead.begin(), lead.end(), out.begin());
    }
    return c;
}

} // namespace reference
