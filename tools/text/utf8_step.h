// One character at a time: the steps every UTF-8 kernel (utf8.cpp,
// utf8_sse2.h, utf8_avx2.h) falls back on, and the portable code itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/text.h"

namespace cli::utf8_step {

// Decodes the sequence at in[*i] into *out, advancing both; false (nothing
// moved) at a malformed sequence or one that bytes beyond n may complete,
// which Utf8SequenceLength tells apart.
inline bool DecodeOne(const uint8_t *in, size_t n, size_t *i, uint16_t **out)
{
    size_t at = *i;
    uint8_t b = in[at];
    uint16_t *p = *out;
    if (b < 0x80) {
        *p++ = b;
        at += 1;
    } else if (b >= 0xC2 && b <= 0xDF && at + 1 < n && (in[at + 1] & 0xC0) == 0x80) {
        // Two-byte sequences (Latin, Greek, Cyrillic, ...) without a call.
        *p++ = static_cast<uint16_t>((b & 0x1Fu) << 6 | (in[at + 1] & 0x3Fu));
        at += 2;
    } else if (((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) && n - at >= 3 &&
               (in[at + 1] & 0xC0) == 0x80 && (in[at + 2] & 0xC0) == 0x80) {
        // Three-byte sequences whose second byte may take any value.
        *p++ = static_cast<uint16_t>((b & 0x0Fu) << 12 | (in[at + 1] & 0x3Fu) << 6 | (in[at + 2] & 0x3Fu));
        at += 3;
    } else {
        int len = Utf8SequenceLength(in + at, n - at);
        if (len <= 0)
            return false;
        p += DecodeUtf8(in + at, len, p);
        at += static_cast<size_t>(len);
    }
    *i = at;
    *out = p;
    return true;
}

// Why a run stops at in[i], where DecodeOne would not go on.
inline Utf8Stop StopAt(const uint8_t *in, size_t n, size_t i)
{
    return Utf8SequenceLength(in + i, n - i) == 0 ? Utf8Stop::Malformed : Utf8Stop::Incomplete;
}

// Encodes unit in[k] (below the surrogates or above them) at *out; false
// for a surrogate, which the caller handles.
inline bool EncodeOne(uint16_t u, uint8_t **out)
{
    uint8_t *p = *out;
    if (u < 0x80) {
        *p++ = static_cast<uint8_t>(u);
    } else if (u < 0x800) {
        p[0] = static_cast<uint8_t>(0xC0 | (u >> 6));
        p[1] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        p += 2;
    } else if (u < 0xD800 || u > 0xDFFF) {
        p[0] = static_cast<uint8_t>(0xE0 | (u >> 12));
        p[1] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
        p[2] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        p += 3;
    } else {
        return false;
    }
    *out = p;
    return true;
}

} // namespace cli::utf8_step
