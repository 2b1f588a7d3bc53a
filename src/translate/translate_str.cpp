// String translation between code pages, through Unicode.
//
// The loops take four or eight characters at a time where every character
// of the block is served by the direct parts of the tables and none comes
// out as a question mark; any other block is taken one character at a
// time, so that a failure of the fallback table leaves exactly the output
// of the characters before it.
#include <cstring>

#include "format/table_file.h"
#include "store/store.h"
#include "translate/ascii.h"
#include "translate/fallback.h"
#include "translate/lookup.h"
#include "translate/sjis.h"
#include "translate/table_facts.h"

namespace {

inline uint64_t Load64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t Load32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Entry b of a to-Unicode direct part in the host's order (little-endian
// hosts only).
inline uint64_t NativeUnit(const uint8_t *table, uint64_t b)
{
    uint16_t v;
    std::memcpy(&v, table + 2 * b, 2);
    return v;
}

// True when one of the four bytes of x is 0x3F.
inline bool HasQuestionMark(uint32_t x)
{
    uint32_t y = x ^ 0x3F3F3F3Fu;
    return ((y - 0x01010101u) & ~y & 0x80808080u) != 0;
}

// True when one of the eight bytes of x is 0x3F.
inline bool HasQuestionMark64(uint64_t x)
{
    uint64_t y = x ^ 0x3F3F3F3F3F3F3F3Fu;
    return ((y - 0x0101010101010101u) & ~y & 0x8080808080808080u) != 0;
}

// Single-byte text to UTF-16 from a to-Unicode table of which size bytes
// may be read.  The loop runs from the last byte to the first, so that with
// dst equal to src every unit lands only on bytes already read.
// With ascii (the table maps ASCII to itself) runs of ASCII go sixteen at
// a time.
void BytesToUnicode(const uint8_t *table, uint32_t size, bool ascii, const uint8_t *src, uint32_t srcLen,
                    uint8_t *dst)
{
    uint32_t k = srcLen;
    if (size < TO_UNICODE_DIRECT_SIZE) {
        while (k-- > 0)
            WriteU16(dst + 2 * k, ByteToUnicodeIn(table, size, src[k]));
        return;
    }
    if constexpr (HOST_LITTLE_ENDIAN) {
        // An ASCII block is read whole before its output is written, and
        // that starts at or after the block's first byte.  After one that is
        // not all ASCII, the next few go through the table without trying,
        // more of them after each miss in a row, so that text of other
        // scripts pays almost nothing for the attempt.
        uint32_t backOff = 2;
        while (k >= 8) {
            uint32_t tableBlocks = UINT32_MAX;
            if (ascii && k >= 16) {
                if (WidenAscii16(src + k - 16, dst + 2 * (k - 16))) {
                    k -= 16;
                    backOff = 2;
                    continue;
                }
                tableBlocks = backOff;
                backOff = backOff < 64 ? 2 * backOff : 64;
            }
            // Each entry is copied as stored, from the block's last byte to
            // its first: a unit lands at or after the byte it comes from.
            for (; tableBlocks > 0 && k >= 8; --tableBlocks) {
                k -= 8;
                const uint8_t *from = src + k;
                uint8_t *to = dst + 2 * static_cast<size_t>(k);
                for (int j = 7; j >= 0; --j)
                    std::memcpy(to + 2 * j, table + 2 * static_cast<size_t>(from[j]), 2);
            }
        }
    }
    while (k-- > 0)
        WriteU16(dst + 2 * k, ByteToUnicode(table, src[k]));
}

// Writes the byte for u at *out and takes the fallback step.
inline IntlStatus PutByte(IntlHandle *handle, ByteTarget *target, uint16_t u, uint8_t *out)
{
    uint8_t b = TargetByte(target, u);
    *out = b;
    if (NeedsFallback(u, b))
        return ApplyFallback(handle, u, out);
    return INTL_OK;
}

// The four output bytes of four values, for a table with its whole direct
// part and at least one pair: values below 256 from the direct part, others
// from the pair that the run of consecutive keys around the previous hit
// predicts.  Branch-free; false when a value needs a search or an output
// byte is the question mark (the caller then takes the four one by one).
inline bool FourBytes(const ByteTarget &target, const uint16_t u[4], uint32_t *out)
{
    uint32_t offset = target.hint.index - target.hint.key;  // pair index = value + offset within the run
    uint32_t bytes = 0;
    bool ok = true;
    for (int j = 0; j < 4; ++j) {
        uint32_t guess = u[j] + offset;
        const uint8_t *pair = target.pairs + 4 * (guess < target.pairCount ? guess : 0);
        bool direct = u[j] < FROM_UNICODE_DIRECT_SIZE;
        uint32_t b = direct ? target.direct[u[j] & 0xFF] : pair[2];
        ok &= direct | (ReadU16(pair) == u[j]);
        bytes |= b << (8 * j);
    }
    *out = bytes;
    return ok && !HasQuestionMark(bytes);
}

// The target of a resident table from 1200 to a single-byte page, with
// what is known of it.
inline ByteTarget TargetOf(ConvDirEntry *entry)
{
    ByteTarget target = MakeByteTarget(entry->table, entry->size);
    const uint16_t facts = FactsOf(entry);
    target.index = (facts & FACTS_INDEXED) != 0 ? ByteIndexOf(*entry) : nullptr;
    target.ascii = (facts & FACTS_ASCII) != 0;
    return target;
}

// Writes the byte the index gives u at *out and takes the fallback step.
inline IntlStatus PutIndexedByte(IntlHandle *handle, const uint8_t *index, uint16_t u, uint8_t *out)
{
    uint8_t b = IndexedByte(index, u);
    *out = b;
    if (NeedsFallback(u, b))
        return ApplyFallback(handle, u, out);
    return INTL_OK;
}

// UnicodeToBytes through the target's index: eight values at a time, runs
// of ASCII as one block when the table maps ASCII to itself (none of it is
// then a question mark for another character).  The output of a block
// lies before its source, which is read whole first.
IntlStatus IndexedUnicodeToBytes(IntlHandle *handle, const ByteTarget &target, const uint8_t *src, uint32_t units,
                                 uint8_t *dst)
{
    const uint8_t *index = target.index;
    uint32_t i = 0;
    if constexpr (HOST_LITTLE_ENDIAN) {
        while (units - i >= 8) {
            const uint8_t *at = src + 2 * i;
            if (target.ascii && ReadU16(at) < 0x80 && NarrowAscii8(at, dst + i)) {
                i += 8;
                continue;
            }
            uint64_t out = 0;
            for (int j = 0; j < 8; ++j)
                out |= static_cast<uint64_t>(IndexedByte(index, ReadU16(at + 2 * j))) << (8 * j);
            if (!HasQuestionMark64(out)) {
                std::memcpy(dst + i, &out, 8);
                i += 8;
                continue;
            }
            for (uint32_t end = i + 8; i < end; ++i) {
                IntlStatus status = PutIndexedByte(handle, index, ReadU16(src + 2 * i), dst + i);
                if (status != INTL_OK)
                    return status;
            }
        }
    }
    for (; i < units; ++i) {
        IntlStatus status = PutIndexedByte(handle, index, ReadU16(src + 2 * i), dst + i);
        if (status != INTL_OK)
            return status;
    }
    return INTL_OK;
}

// UTF-16 to a single-byte code page; an odd last byte is not read.
IntlStatus UnicodeToBytes(IntlHandle *handle, ByteTarget target, const uint8_t *src, uint32_t srcLen, uint8_t *dst)
{
    uint32_t units = srcLen / 2;
    if (target.index != nullptr)
        return IndexedUnicodeToBytes(handle, target, src, units, dst);
    uint32_t i = 0;
    if (HOST_LITTLE_ENDIAN && target.directSize == FROM_UNICODE_DIRECT_SIZE) {
        const uint8_t *direct = target.direct;
        // Runs of ASCII eight at a time when the table maps ASCII to itself
        // (none of it is then a question mark for another character).
        const bool ascii = target.ascii;
        while (units - i >= 4) {
            if (ascii && units - i >= 8 && ReadU16(src + 2 * i) < 0x80 && NarrowAscii8(src + 2 * i, dst + i)) {
                i += 8;
                continue;
            }
            uint64_t four = Load64(src + 2 * i);
            uint32_t out;
            if ((four & 0xFF00FF00FF00FF00u) == 0) {
                out = static_cast<uint32_t>(direct[four & 0xFF]) | static_cast<uint32_t>(direct[(four >> 16) & 0xFF]) << 8 |
                      static_cast<uint32_t>(direct[(four >> 32) & 0xFF]) << 16 |
                      static_cast<uint32_t>(direct[four >> 48]) << 24;
                if (!HasQuestionMark(out)) {
                    std::memcpy(dst + i, &out, 4);
                    i += 4;
                    continue;
                }
            } else if (target.pairCount != 0) {
                const uint16_t u[4] = {static_cast<uint16_t>(four), static_cast<uint16_t>(four >> 16),
                                       static_cast<uint16_t>(four >> 32), static_cast<uint16_t>(four >> 48)};
                if (FourBytes(target, u, &out)) {
                    std::memcpy(dst + i, &out, 4);
                    i += 4;
                    continue;
                }
            }
            for (uint32_t end = i + 4; i < end; ++i) {
                IntlStatus status = PutByte(handle, &target, ReadU16(src + 2 * i), dst + i);
                if (status != INTL_OK)
                    return status;
            }
        }
    }
    for (; i < units; ++i) {
        IntlStatus status = PutByte(handle, &target, ReadU16(src + 2 * i), dst + i);
        if (status != INTL_OK)
            return status;
    }
    return INTL_OK;
}

// A long text between two single-byte code pages goes through a map of the
// 256 source bytes, worked out once per call (with the same lookups the
// loop would make): entry b is b's output byte, or SLOW_BYTE when b comes
// out as a question mark that the fallback step must see.
constexpr uint32_t BYTE_MAP_MIN_LENGTH = 2048;
constexpr uint16_t SLOW_BYTE = 0x100;

IntlStatus MappedBytesToBytes(IntlHandle *handle, const uint8_t *from, bool ascii, ByteTarget target,
                              const uint8_t *src, uint32_t srcLen, uint8_t *dst)
{
    uint16_t map[256];
    for (uint32_t b = 0; b < 256; ++b) {
        uint16_t u = ByteToUnicode(from, static_cast<uint8_t>(b));
        uint8_t out = TargetByte(&target, u);
        map[b] = NeedsFallback(u, out) ? SLOW_BYTE : out;
    }
    uint32_t k = 0;
    if constexpr (HOST_LITTLE_ENDIAN) {
        while (srcLen - k >= 8) {
            uint64_t eight = Load64(src + k);
            if (ascii && (eight & 0x8080808080808080u) == 0) {
                std::memcpy(dst + k, &eight, 8);
                k += 8;
                continue;
            }
            uint64_t out = 0;
            uint32_t slow = 0;
            for (int j = 0; j < 8; ++j) {
                uint32_t m = map[(eight >> (8 * j)) & 0xFF];
                slow |= m;
                out |= static_cast<uint64_t>(m & 0xFF) << (8 * j);
            }
            if ((slow & SLOW_BYTE) == 0) {
                std::memcpy(dst + k, &out, 8);
                k += 8;
                continue;
            }
            for (uint32_t end = k + 8; k < end; ++k) {
                IntlStatus status = PutByte(handle, &target, ByteToUnicode(from, src[k]), dst + k);
                if (status != INTL_OK)
                    return status;
            }
        }
    }
    for (; k < srcLen; ++k) {
        IntlStatus status = PutByte(handle, &target, ByteToUnicode(from, src[k]), dst + k);
        if (status != INTL_OK)
            return status;
    }
    return INTL_OK;
}

// One single-byte code page to another through Unicode.  With ascii (both
// tables map ASCII to itself) eight ASCII bytes in a row are their own
// output.
IntlStatus BytesToBytes(IntlHandle *handle, const uint8_t *from, uint32_t fromSize, bool ascii, ByteTarget target,
                        const uint8_t *src, uint32_t srcLen, uint8_t *dst)
{
    ascii = ascii && target.ascii;
    if (srcLen >= BYTE_MAP_MIN_LENGTH && fromSize >= TO_UNICODE_DIRECT_SIZE)
        return MappedBytesToBytes(handle, from, ascii, target, src, srcLen, dst);
    uint32_t k = 0;
    if (HOST_LITTLE_ENDIAN && fromSize >= TO_UNICODE_DIRECT_SIZE && target.index != nullptr) {
        // Eight at a time through both direct parts and the index; a block
        // is read whole before its output is written.
        while (srcLen - k >= 8) {
            uint64_t eight = Load64(src + k), out = 0;
            if (ascii && (eight & 0x8080808080808080u) == 0) {
                std::memcpy(dst + k, &eight, 8);
                k += 8;
                continue;
            }
            for (int j = 0; j < 8; ++j)
                out |= static_cast<uint64_t>(IndexedByte(target.index, ByteToUnicode(from, (eight >> (8 * j)) & 0xFF)))
                       << (8 * j);
            if (!HasQuestionMark64(out)) {
                std::memcpy(dst + k, &out, 8);
                k += 8;
                continue;
            }
            for (uint32_t end = k + 8; k < end; ++k) {
                IntlStatus status = PutByte(handle, &target, ByteToUnicode(from, src[k]), dst + k);
                if (status != INTL_OK)
                    return status;
            }
        }
    }
    if (HOST_LITTLE_ENDIAN && fromSize >= TO_UNICODE_DIRECT_SIZE && target.directSize == FROM_UNICODE_DIRECT_SIZE) {
        const uint8_t *direct = target.direct;
        while (srcLen - k >= 4) {
            uint32_t four = Load32(src + k);
            uint64_t u0 = NativeUnit(from, four & 0xFF), u1 = NativeUnit(from, (four >> 8) & 0xFF);
            uint64_t u2 = NativeUnit(from, (four >> 16) & 0xFF), u3 = NativeUnit(from, four >> 24);
            uint32_t out;
            if ((u0 | u1 | u2 | u3) < FROM_UNICODE_DIRECT_SIZE) {
                out = static_cast<uint32_t>(direct[u0]) | static_cast<uint32_t>(direct[u1]) << 8 |
                      static_cast<uint32_t>(direct[u2]) << 16 | static_cast<uint32_t>(direct[u3]) << 24;
                if (!HasQuestionMark(out)) {
                    std::memcpy(dst + k, &out, 4);
                    k += 4;
                    continue;
                }
            } else if (target.pairCount != 0) {
                const uint16_t u[4] = {static_cast<uint16_t>(u0), static_cast<uint16_t>(u1), static_cast<uint16_t>(u2),
                                       static_cast<uint16_t>(u3)};
                if (FourBytes(target, u, &out)) {
                    std::memcpy(dst + k, &out, 4);
                    k += 4;
                    continue;
                }
            }
            for (uint32_t end = k + 4; k < end; ++k) {
                IntlStatus status = PutByte(handle, &target, ByteToUnicode(from, src[k]), dst + k);
                if (status != INTL_OK)
                    return status;
            }
        }
    }
    for (; k < srcLen; ++k) {
        IntlStatus status = PutByte(handle, &target, ByteToUnicodeIn(from, fromSize, src[k]), dst + k);
        if (status != INTL_OK)
            return status;
    }
    return INTL_OK;
}

} // namespace

TINTL_API IntlStatus TINTL_CALL tuIntlTranslateStr(IntlHandle *handle, CodePageId fromCp, const void *src,
                                                   uint32_t srcLen, CodePageId toCp, void *dst, uint32_t,
                                                   uint32_t)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    const auto *in = static_cast<const uint8_t *>(src);
    auto *out = static_cast<uint8_t *>(dst);

    if (fromCp == toCp || fromCp == CP_NONE || toCp == CP_NONE) {
        if (out != in && srcLen != 0)
            std::memmove(out, in, srcLen);
        return INTL_OK;
    }
    if (fromCp == CP_SJIS || toCp == CP_SJIS)
        return TranslateSjis(handle, fromCp, in, srcLen, toCp, out);

    uint16_t index = 0;
    if (fromCp == CP_UNICODE || toCp == CP_UNICODE) {
        IntlStatus status = FindConvTableLoaded(handle, fromCp, toCp, &index);
        if (status != INTL_OK)
            return status;
        ConvDirEntry *table = &handle->convDir[index];
        if (fromCp == CP_UNICODE)
            return UnicodeToBytes(handle, TargetOf(table), in, srcLen, out);
        BytesToUnicode(table->table, table->size, (FactsOf(table) & FACTS_ASCII) != 0, in, srcLen, out);
        return INTL_OK;
    }

    uint16_t fromIndex = 0;
    IntlStatus status = FindConvTableLoaded(handle, fromCp, CP_UNICODE, &fromIndex);
    if (status != INTL_OK)
        return status;
    status = FindConvTableLoaded(handle, CP_UNICODE, toCp, &index);
    if (status != INTL_OK)
        return status;
    ConvDirEntry *from = &handle->convDir[fromIndex];
    const bool ascii = (FactsOf(from) & FACTS_ASCII) != 0;
    return BytesToBytes(handle, from->table, from->size, ascii, TargetOf(&handle->convDir[index]), in, srcLen, out);
}
