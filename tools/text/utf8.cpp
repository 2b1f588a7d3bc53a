// The tool's own UTF-8 layer: the library reads and writes UTF-16 only.
// Decoding, encoding and the search for a unit run in vectors where the
// processor has them (utf8_sse2.h, utf8_avx2.h, chosen by a test and a
// branch); the portable code here is their reference.
#include "text/text.h"

#include <cstdio>
#include <cstring>

#include "cpu/level.h"
#include "text/utf8_avx2.h"
#include "text/utf8_sse2.h"
#include "text/utf8_step.h"

namespace cli {

// Reads p[0] before any length check, so n must be at least 1. The lead byte fixes the length and
// the range of the second byte; later bytes need only be 80 to BF.
int Utf8SequenceLength(const uint8_t *p, size_t n)
{
    uint8_t b = p[0];
    if (b < 0x80)
        return 1;
    int len;
    uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    // C0 and C1 fall through to 0, since they could only begin overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF)
        len = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0)
            lo = 0xA0;  // no overlong forms
        if (b == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        // F0 8F BF BF would spell U+FFFF, which three bytes already hold.
        if (b == 0xF0)
            lo = 0x90;
        if (b == 0xF4)
            hi = 0x8F;  // nothing above U+10FFFF
    } else
        return 0;
    for (int i = 1; i < len; ++i) {
        // Tested byte by byte, so a bad byte that is present wins over a short buffer: with n = 2,
        // E2 82 gives -1 but E0 80 gives 0.
        if (static_cast<size_t>(i) >= n)
            return -1;
        uint8_t c = p[i];
        if (i == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF))
            return 0;
    }
    return len;
}

size_t PutUtf8(uint8_t *out, const uint16_t *units, size_t n, size_t *used)
{
    uint32_t c = units[0];
    *used = 1;
    if (IsHighSurrogate(units[0]) && n > 1 && IsLowSurrogate(units[1])) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (units[1] - 0xDC00u);
        *used = 2;
    }
    if (c < 0x80) {
        out[0] = static_cast<uint8_t>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        return 2;
    }
    // A surrogate without its partner also lands here: D800 becomes ED A0 80.
    if (c < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | (c >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 4;
}

// Checks nothing itself: the masks just strip the marker bits, and any len other than 1 to 3 is
// read as four bytes. Out needs room for two units when len is 4.
size_t DecodeUtf8(const uint8_t *p, int len, uint16_t *out)
{
    uint32_t c;
    switch (len) {
    case 1: c = p[0]; break;
    case 2: c = (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu); break;
    case 3: c = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu); break;
    default:
        c = (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
        break;
    }
    // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200, give
    // DE00.
    if (c >= 0x10000) {
        c -= 0x10000;
        out[0] = static_cast<uint16_t>(0xD800 + (c >> 10));
        out[1] = static_cast<uint16_t>(0xDC00 + (c & 0x3FF));
        return 2;
    }
    out[0] = static_cast<uint16_t>(c);
    return 1;
}

size_t AppendUtf8(std::string &out, const uint16_t *units, size_t n)
{
    uint8_t bytes[4];
    size_t used;
    size_t len = PutUtf8(bytes, units, n, &used);
    out.append(reinterpret_cast<const char *>(bytes), len);
    return used;
}

namespace {

// The portable code, the reference of the vector kernels.
Utf8Stop DecodePortable(const uint8_t *in, size_t n, uint16_t *out, size_t *consumed, size_t *produced)
{
    size_t i = 0;
    uint16_t *p = out;
    Utf8Stop stop = Utf8Stop::End;
    while (i < n) {
        // Runs of ASCII eight bytes at a time.
        uint64_t word;
        // The loop condition keeps i below n, so the subtraction cannot wrap.
        if (n - i >= 8) {
            std::memcpy(&word, in + i, 8);
            // A clear top bit in all eight bytes means eight ASCII characters, one unit each.
            if ((word & 0x8080808080808080u) == 0) {
                // The lowest byte of the word is the first in memory, which holds only on the
                // little-endian host that text.h asserts.
                for (int k = 0; k < 8; ++k)
                    p[k] = static_cast<uint16_t>((word >> (8 * k)) & 0xFF);
                p += 8;
                i += 8;
                continue;
            }
        }
        if (!utf8_step::DecodeOne(in, n, &i, &p)) {
            stop = utf8_step::StopAt(in, n, i);
            break;
        }
    }
    *consumed = i;
    *produced = static_cast<size_t>(p - out);
    return stop;
}

size_t EncodePortable(const uint16_t *in, size_t m, uint8_t **out)
{
    size_t k = 0;
    // Units go in singly, so a surrogate pair stops the run too; k then indexes the refused unit.
    while (k < m && utf8_step::EncodeOne(in[k], out))
        ++k;
    return k;
}

size_t FindPortable(const uint16_t *in, size_t m, uint16_t u)
{
    for (size_t k = 0; k < m; ++k)
        if (in[k] == u)
            return k;
    return m;
}

} // namespace

Simd BestSimd()
{
#if defined(TINTL_TOOL_AVX2)
    // The processor is examined on the first call only; later calls reuse the result.
    static const Simd best = CpuDetect() >= CPU_AVX2 ? Simd::Avx2 : Simd::Sse2;
    return best;
#elif defined(TINTL_TOOL_SSE2)
    return Simd::Sse2;
#else
    return Simd::Portable;
#endif
}

Utf8Stop DecodeUtf8Run(const uint8_t *in, size_t n, uint16_t *out, size_t *consumed, size_t *produced, Simd simd)
{
#if defined(TINTL_TOOL_AVX2)
    // The processor is not checked again here, so a caller passing Avx2 itself must know it is
    // supported. A build without these kernels falls through to the next level down.
    if (simd == Simd::Avx2)
        return utf8_avx2::Decode(in, n, out, consumed, produced);
#endif
#if defined(TINTL_TOOL_SSE2)
    if (simd != Simd::Portable)
        return utf8_sse2::Decode(in, n, out, consumed, produced);
#endif
    (void)simd;
    return DecodePortable(in, n, out, consumed, produced);
}

size_t EncodeUtf8Run(const uint16_t *in, size_t m, uint8_t **out, Simd simd)
{
#if defined(TINTL_TOOL_AVX2)
    if (simd == Simd::Avx2)
        return utf8_avx2::Encode(in, m, out);
#endif
#if defined(TINTL_TOOL_SSE2)
    if (simd != Simd::Portable)
        return utf8_sse2::Encode(in, m, out);
#endif
    (void)simd;
    return EncodePortable(in, m, out);
}

size_t FindUnit(const uint16_t *in, size_t m, uint16_t u, Simd simd)
{
#if defined(TINTL_TOOL_SSE2)
    // The search has no AVX2 form, so Avx2 takes the SSE2 one as well.
    if (simd != Simd::Portable)
        return utf8_sse2::Find(in, m, u);
#endif
    (void)simd;
    return FindPortable(in, m, u);
}

std::string CharName(uint32_t c)
{
    char text[16];
    // Four digits is a minimum: 0x41 gives U+0041, 0x1F600 gives U+1F600. Eight digits still fit
    // the buffer.
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// Appends to units without clearing it, and on failure leaves what was decoded before the bad
// sequence. badOffset is written only on failure.
bool Utf8ToUnits(std::string_view text, std::vector<uint16_t> &units, size_t *badOffset)
{
    const auto *p = reinterpret_cast<const uint8_t *>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        int len = Utf8SequenceLength(p + i, n - i);
        // The text is complete here, so a sequence cut off at its end (-1) fails like a malformed
        // one.
        if (len <= 0) {
            if (badOffset)
                *badOffset = i;
            return false;
        }
        uint16_t pair[2];
        size_t count = DecodeUtf8(p + i, len, pair);
        units.insert(units.end(), pair, pair + count);
        i += static_cast<size_t>(len);
    }
    return true;
}

std::string UnitsToUtf8(std::span<const uint16_t> units)
{
    std::string out;
    // AppendUtf8 returns units taken, not bytes written, so a pair moves i by 2.
    for (size_t i = 0; i < units.size();)
        i += AppendUtf8(out, units.data() + i, units.size() - i);
    return out;
}

} // namespace cli
