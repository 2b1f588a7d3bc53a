// String translation between code pages, through Unicode.
//
// The loops take four or eight characters at a time where every character
// of the block is served by the direct parts of the tables and none comes
// out as a question mark; any other block is taken one character at a
// time, so that a failure of the fallback table leaves exactly the output
// of the characters before it.
#include <cstring>

#include "format/table_file.h"
#include "cpu/level.h"
#include "store/store.h"
#include "translate/ascii.h"
#include "translate/fallback.h"
#include "translate/lookup.h"
#include "translate/sjis.h"
#include "translate/table_facts.h"
#include "translate/tables_avx2.h"
#include "translate/tables_avx512.h"
#include "translate/tables_neon.h"
#include "translate/tables_sse2.h"

namespace {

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

// True when more than two bits of mask are set.
inline bool MoreThanTwo(uint32_t mask)
{
    const uint32_t rest = mask & (mask - 1);
    return (rest & (rest - 1)) != 0;
}

// Positions of the lowest two bits of a mask of N bits (8, 16 or 32) with
// at most two set; a bit that is not there comes out as position 0.
template <uint32_t N>
inline void LowTwo(uint32_t mask, uint32_t *j0, uint32_t *j1)
{
    const uint64_t end = uint64_t{1} << N;
    *j0 = static_cast<uint32_t>(__builtin_ctzll(mask | end)) & (N - 1);
    *j1 = static_cast<uint32_t>(__builtin_ctzll((mask & (mask - 1)) | end)) & (N - 1);
}

// The eight bytes of v, lowest first, at p.
inline void StoreBytes64(uint8_t *p, uint64_t v)
{
    if constexpr (!HOST_LITTLE_ENDIAN)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// The eight bytes at p as v, lowest first.
inline uint64_t LoadBytes64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (!HOST_LITTLE_ENDIAN)
        v = __builtin_bswap64(v);
    return v;
}

// 0x80 in each byte of x that is 0, 0 in the others.
inline uint64_t ZeroBytes(uint64_t x)
{
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
    return ~(((x & low7) + low7) | x | low7);
}

// The blocks below take N (16, or 8 for texts shorter than 16) bytes or
// units at a time.
template <uint32_t N>
inline uint32_t HighBytes(const uint8_t *block)
{
    if constexpr (N == 32)
        return HighBytes16(block) | HighBytes16(block + 16) << 16;
    else if constexpr (N == 16)
        return HighBytes16(block);
    else
        return HighBytes8(block);
}

template <uint32_t N>
inline uint32_t HighUnits(const uint8_t *block)
{
    if constexpr (N == 32)
        return HighUnits16(block) | HighUnits16(block + 32) << 16;
    else if constexpr (N == 16)
        return HighUnits16(block);
    else
        return HighUnits8(block);
}

// A mask of N bits, all set: a block whose characters all go through the
// tables.
template <uint32_t N>
constexpr uint32_t ALL_HIGH = static_cast<uint32_t>((uint64_t{1} << N) - 1);

// Entry b of a to-Unicode direct part.
inline uint16_t UnitOf(const uint8_t *table, uint32_t b)
{
    return ReadU16(table + 2 * static_cast<size_t>(b));
}

// N source bytes (a copy: in place the source may already be overwritten)
// as units at to, from a to-Unicode table with its direct part.  With ascii
// (the table maps ASCII to itself) and at most two bytes of the block from
// 0x80 up, the block is widened whole and those two are written from the
// table (byte 0, an ASCII byte then, stands in for one that is not there):
// the same work whatever the text, so that mostly ASCII text with a few
// letters from the upper half costs no mispredicted branch.  Other blocks
// go through the table byte by byte.
template <uint32_t N>
inline void WidenBlock(const uint8_t *table, uint32_t high, const uint8_t *block, uint8_t *to)
{
    if (MoreThanTwo(high)) {
        for (uint32_t w = 0; w < N; w += 8)
#pragma GCC unroll 8
            for (uint32_t j = w; j < w + 8; ++j)
                std::memcpy(to + 2 * j, table + 2 * static_cast<size_t>(block[j]), 2);
        return;
    }
    uint32_t j0, j1;
    LowTwo<N>(high, &j0, &j1);
    uint8_t unit0[2], unit1[2];
    std::memcpy(unit0, table + 2 * static_cast<size_t>(block[j0]), 2);
    std::memcpy(unit1, table + 2 * static_cast<size_t>(block[j1]), 2);
    if constexpr (N == 32) {
        Widen16(block, to);
        Widen16(block + 16, to + 32);
    } else if constexpr (N == 16) {
        Widen16(block, to);
    } else {
        Widen8(block, to);
    }
    std::memcpy(to + 2 * j0, unit0, 2);
    std::memcpy(to + 2 * j1, unit1, 2);
}

// Single-byte text to UTF-16 from a to-Unicode table of which size bytes
// may be read.  Blocks run from the last byte to the first, so that with
// dst equal to src every unit lands only on bytes already read; the first
// block's bytes, read before anything is written, make the last block,
// which overlaps the one before it when the length is not a multiple of
// the block's (those units are written twice, the same both times).
template <uint32_t N>
void WidenBlocks(const uint8_t *table, bool ascii, const uint8_t *src, uint32_t srcLen, uint8_t *dst)
{
    uint8_t head[N];
    std::memcpy(head, src, N);
    for (uint32_t k = srcLen; k > N;) {
        k -= N;
        uint8_t block[N];
        std::memcpy(block, src + k, N);
        WidenBlock<N>(table, ascii ? HighBytes<N>(block) : ALL_HIGH<N>, block, dst + 2 * static_cast<size_t>(k));
    }
    WidenBlock<N>(table, ascii ? HighBytes<N>(head) : ALL_HIGH<N>, head, dst);
}

void BytesToUnicode(const uint8_t *table, uint32_t size, bool ascii, const uint8_t *src, uint32_t srcLen,
                    uint8_t *dst)
{
    uint32_t k = srcLen;
    if (size < TO_UNICODE_DIRECT_SIZE) {
        while (k-- > 0)
            WriteU16(dst + 2 * k, ByteToUnicodeIn(table, size, src[k]));
        return;
    }
    // The processor's table lookups when it has them: the same answers as
    // the loops below.
#if defined(TINTL_AVX512_KERNELS)
    if (srcLen >= 16 && CpuLevel() >= CPU_AVX512)
        return WidenAvx512(table, src, srcLen, dst);
#endif
#if defined(TINTL_X86_KERNELS)
    // The rows cost about a hundred instructions a call: shorter texts are
    // cheaper through the blocks below.
    if (ascii && srcLen >= 256 && CpuLevel() >= CPU_AVX2)
        return WidenAvx2(table, src, srcLen, dst);
#endif
#if defined(TINTL_NEON_KERNELS)
    if (srcLen >= 16 && CpuLevel() >= CPU_NEON)
        return WidenNeon(table, src, srcLen, dst);
#endif
    if (srcLen >= 128)
        return WidenBlocks<32>(table, ascii, src, srcLen, dst);
    if (srcLen >= 16)
        return WidenBlocks<16>(table, ascii, src, srcLen, dst);
    if (srcLen >= 8)
        return WidenBlocks<8>(table, ascii, src, srcLen, dst);
    while (k-- > 0)
        WriteU16(dst + 2 * k, UnitOf(table, src[k]));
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

// N UTF-16LE units (a copy: in place the source may already be
// overwritten) through the index to out, from unit first on (the units
// before it were written already; a whole block writes them again, the
// same).  With ascii (the table maps ASCII to itself) and at most two units
// of the block from 0x80 up, the block is narrowed whole and those two are
// looked up (unit 0, an ASCII unit then, stands in for one that is not
// there); other blocks take N lookups.  Nothing is written before it is
// known that no byte of the block takes the fallback step; a block with
// one goes unit by unit, so that a failure leaves only the output before
// it.
template <uint32_t N>
inline IntlStatus IndexedBlock(IntlHandle *handle, const uint8_t *index, uint32_t high, const uint8_t *block,
                               uint8_t *out, uint32_t first)
{
    if constexpr (N == 32) {
        // A block of 32 with more is taken as two of 16, so that one of
        // them may still go whole.
        if (MoreThanTwo(high)) {
            IntlStatus status = IndexedBlock<16>(handle, index, high & 0xFFFF, block, out, first < 16 ? first : 16);
            if (status != INTL_OK)
                return status;
            return IndexedBlock<16>(handle, index, high >> 16, block + 32, out + 16, first > 16 ? first - 16 : 0);
        }
    }
    if (!MoreThanTwo(high)) {
        uint32_t j0, j1;
        LowTwo<N>(high, &j0, &j1);
        const uint16_t u0 = ReadU16(block + 2 * j0), u1 = ReadU16(block + 2 * j1);
        const uint8_t b0 = IndexedByte(index, u0), b1 = IndexedByte(index, u1);
        if ((static_cast<int>(NeedsFallback(u0, b0)) | static_cast<int>(NeedsFallback(u1, b1))) == 0) {
            if constexpr (N == 32) {
                Narrow16(block, out);
                Narrow16(block + 32, out + 16);
            } else if constexpr (N == 16) {
                Narrow16(block, out);
            } else {
                Narrow8(block, out);
            }
            out[j0] = b0;
            out[j1] = b1;
            return INTL_OK;
        }
    } else {
        uint64_t words[N / 8] = {};
        bool mark = false;
        for (uint32_t w = 0; w < N / 8; ++w) {
#pragma GCC unroll 8
            for (uint32_t j = 0; j < 8; ++j)
                words[w] |= static_cast<uint64_t>(IndexedByte(index, ReadU16(block + 16 * w + 2 * j))) << (8 * j);
            mark |= HasQuestionMark64(words[w]);
        }
        if (!mark) {
            for (uint32_t w = 0; w < N / 8; ++w)
                StoreBytes64(out + 8 * w, words[w]);
            return INTL_OK;
        }
    }
    for (uint32_t j = first; j < N; ++j) {
        IntlStatus status = PutIndexedByte(handle, index, ReadU16(block + 2 * j), out + j);
        if (status != INTL_OK)
            return status;
    }
    return INTL_OK;
}

// UnicodeToBytes through the target's index, N units at a time.  The
// output of a block lies before its source.  The last N units, read before
// anything is written, make the last block, which overlaps the one before
// it when the count is not a multiple of N.
template <uint32_t N>
IntlStatus IndexedBlocks(IntlHandle *handle, const ByteTarget &target, const uint8_t *src, uint32_t units,
                         uint8_t *dst)
{
    uint8_t last[2 * N];
    std::memcpy(last, src + 2 * static_cast<size_t>(units - N), 2 * N);
    uint32_t i = 0;
    for (; units - i > N; i += N) {
        uint8_t block[2 * N];
        std::memcpy(block, src + 2 * static_cast<size_t>(i), 2 * N);
        IntlStatus status =
            IndexedBlock<N>(handle, target.index, target.ascii ? HighUnits<N>(block) : ALL_HIGH<N>, block, dst + i, 0);
        if (status != INTL_OK)
            return status;
    }
    return IndexedBlock<N>(handle, target.index, target.ascii ? HighUnits<N>(last) : ALL_HIGH<N>, last,
                           dst + units - N, i - (units - N));
}

#if defined(TINTL_AVX512_KERNELS)
// IndexedUnicodeToBytes 32 units at a time through Narrow32; a block with
// a byte that takes the fallback step goes unit by unit.
IntlStatus IndexedAvx512(IntlHandle *handle, const uint8_t *index, const uint8_t *src, uint32_t units, uint8_t *dst)
{
    for (uint32_t i = 0; i < units; i += 32) {
        const uint32_t n = units - i < 32 ? units - i : 32;
        if (Narrow32(index, src + 2 * static_cast<size_t>(i), static_cast<__mmask32>((uint64_t{1} << n) - 1), dst + i))
            continue;
        for (uint32_t j = i; j < i + n; ++j) {
            IntlStatus status = PutIndexedByte(handle, index, ReadU16(src + 2 * static_cast<size_t>(j)), dst + j);
            if (status != INTL_OK)
                return status;
        }
    }
    return INTL_OK;
}
#endif

#if defined(TINTL_X86_KERNELS)
// The high byte of the key in the middle of the target's pairs, or 0.
inline uint8_t ScriptHighByte(const ByteTarget &target)
{
    return target.pairCount != 0 ? target.pairs[4 * (target.pairCount / 2) + 1] : 0;
}

// Sixteen units (at src) narrowed through Narrow16Sse2 to out, the bytes
// from out[first] on written as IndexedBlock's.  A block with at most two
// units from 0x80 up (high: their mask, all for a table that does not map
// ASCII to itself) goes as IndexedBlock's, narrowed whole.  A block that Narrow16Sse2 does not
// take is tried once more with the high bytes it has that were not tried,
// and then goes unit by unit.
__attribute__((target("sse2"), always_inline)) inline IntlStatus
Narrow16Block(IntlHandle *handle, const uint8_t *index, NarrowBlocks *blocks, uint32_t high, const uint8_t *src,
              uint8_t *out, uint32_t first)
{
    uint8_t block[32];
    if (!MoreThanTwo(high)) {
        std::memcpy(block, src, 32);
        return IndexedBlock<16>(handle, index, high, block, out, first);
    }
    if (Narrow16Sse2(index, *blocks, src, out))
        return INTL_OK;
    std::memcpy(block, src, 32);
    const NarrowBlocks tried = *blocks;
    for (uint32_t j = 0; j < 16; ++j)
        if (block[2 * j + 1] != 0)
            MeetHighByte(index, block[2 * j + 1], blocks);
    if ((blocks->first != tried.first || blocks->second != tried.second) && Narrow16Sse2(index, *blocks, block, out))
        return INTL_OK;
    for (uint32_t j = first; j < 16; ++j) {
        IntlStatus status = PutIndexedByte(handle, index, ReadU16(block + 2 * j), out + j);
        if (status != INTL_OK)
            return status;
    }
    return INTL_OK;
}

// Narrow16Block with the mask of units from 0x80 up worked out here (with
// ascii; without, every unit counts as one).
__attribute__((target("sse2"), always_inline)) inline IntlStatus
Narrow16Block(IntlHandle *handle, const uint8_t *index, bool ascii, NarrowBlocks *blocks, const uint8_t *src,
              uint8_t *out, uint32_t first)
{
    return Narrow16Block(handle, index, blocks, ascii ? HighUnits16(src) : ALL_HIGH<16>, src, out, first);
}

// The blocks Narrow16Sse2 tries first: 0, the first high byte besides 0
// of the text's first sixteen units, and seed (the high byte of the
// middle of the table's pairs: the script's block, mostly).
__attribute__((target("sse2"))) inline NarrowBlocks StartBlocks(const uint8_t *index, const uint8_t *src,
                                                                 uint8_t seed)
{
    NarrowBlocks blocks = FirstBlocks(index);
    if (seed != 0)
        MeetHighByte(index, seed, &blocks);
    if (const uint32_t high = FirstHighByte16(src); high != 0)
        MeetHighByte(index, high, &blocks);
    return blocks;
}

// IndexedUnicodeToBytes (units at least 16) through Narrow16Block, as
// IndexedBlocks: the last block's units, read before anything is written,
// make the last block.  From 32 units on, 32 at a time: with ascii, a
// block with at most two units from 0x80 up goes as IndexedBlock<32>'s,
// narrowed whole, and others as two of sixteen.
__attribute__((target("sse2"))) IntlStatus IndexedSse2(IntlHandle *handle, const uint8_t *index, bool ascii,
                                                       uint8_t seed, const uint8_t *src, uint32_t units, uint8_t *dst)
{
    NarrowBlocks blocks = StartBlocks(index, src, seed);
    if (units < 32) {
        uint8_t last[32];
        std::memcpy(last, src + 2 * static_cast<size_t>(units - 16), 32);
        IntlStatus status = Narrow16Block(handle, index, ascii, &blocks, src, dst, 0);
        if (status != INTL_OK)
            return status;
        return Narrow16Block(handle, index, ascii, &blocks, last, dst + units - 16, 16 - (units - 16));
    }
    uint8_t last[64];
    std::memcpy(last, src + 2 * static_cast<size_t>(units - 32), 64);
    for (uint32_t i = 0;; i += 32) {
        const bool end = units - i <= 32;
        const uint8_t *at = end ? last : src + 2 * static_cast<size_t>(i);
        uint8_t *out = end ? dst + units - 32 : dst + i;
        const uint32_t first = end ? i - (units - 32) : 0;
        IntlStatus status = INTL_OK;
        const uint32_t high = ascii ? HighUnits16(at) | HighUnits16(at + 32) << 16 : ALL_HIGH<32>;
        if (!MoreThanTwo(high)) {
            uint8_t block[64];
            std::memcpy(block, at, 64);
            status = IndexedBlock<32>(handle, index, high, block, out, first);
        } else {
            status = Narrow16Block(handle, index, &blocks, high & 0xFFFF, at, out, first < 16 ? first : 16);
            if (status == INTL_OK)
                status = Narrow16Block(handle, index, &blocks, high >> 16, at + 32, out + 16, first > 16 ? first - 16 : 0);
        }
        if (status != INTL_OK || end)
            return status;
    }
}

// Texts of at least this many units narrow through AVX2's lookups: the
// rows of the blocks cost some eighty instructions a call (none for a text
// whose blocks of 32 all have at most two units from 0x80 up).
constexpr uint32_t NARROW_AVX2_MIN_UNITS = 128;

// IndexedUnicodeToBytes (units at least NARROW_AVX2_MIN_UNITS) 32 at a time
// through Narrow32Avx2, which holds the blocks of high byte 0 and of the two
// others Narrow16Block tries, at first the text's first alone; a block it
// does not take goes as two through Narrow16Block, and the rows then follow
// the blocks tried there.  With ascii, a block with at most two units from
// 0x80 up goes as IndexedBlock's, narrowed whole, and needs no rows.
__attribute__((target("avx2"))) IntlStatus IndexedAvx2(IntlHandle *handle, const uint8_t *index, bool ascii,
                                                       uint8_t seed, const uint8_t *src, uint32_t units, uint8_t *dst)
{
    uint8_t last[64];
    std::memcpy(last, src + 2 * static_cast<size_t>(units - 32), 64);
    NarrowBlocks blocks = StartBlocks(index, src, seed);
    NarrowRows256 rows;
    bool loaded = false;  // the rows, at the first block that needs them
    for (uint32_t i = 0;; i += 32) {
        const bool end = units - i <= 32;
        const uint8_t *at = end ? last : src + 2 * static_cast<size_t>(i);
        uint8_t *out = end ? dst + units - 32 : dst + i;
        const uint32_t first = end ? i - (units - 32) : 0;
        const uint32_t high = ascii ? HighUnits16(at) | HighUnits16(at + 32) << 16 : ALL_HIGH<32>;
        if (!MoreThanTwo(high)) {
            uint8_t block[64];
            std::memcpy(block, at, 64);
            IntlStatus status = IndexedBlock<32>(handle, index, high, block, out, first);
            if (status != INTL_OK || end)
                return status;
            continue;
        }
        if (!loaded) {
            LoadNarrowRows256(index, ascii, static_cast<uint8_t>(blocks.first), &rows);
            loaded = true;
        }
        if (!Narrow32Avx2(rows, at, out)) {
            IntlStatus status = Narrow16Block(handle, index, &blocks, high & 0xFFFF, at, out, first < 16 ? first : 16);
            if (status == INTL_OK)
                status = Narrow16Block(handle, index, &blocks, high >> 16, at + 32, out + 16, first > 16 ? first - 16 : 0);
            if (status != INTL_OK)
                return status;
            HoldBlocks256(index, static_cast<uint8_t>(blocks.first), static_cast<uint8_t>(blocks.second), &rows);
        }
        if (end)
            return INTL_OK;
    }
}
#endif

#if defined(TINTL_NEON_KERNELS)
// IndexedUnicodeToBytes (units at least 16, ASCII to itself) sixteen at a
// time through Narrow16Neon, as IndexedSse2; a block that misses with no
// unit of the other block tried, but a unit of another, tries that one.
IntlStatus IndexedNeon(IntlHandle *handle, const uint8_t *index, const uint8_t *src, uint32_t units, uint8_t *dst)
{
    uint8_t last[32];
    std::memcpy(last, src + 2 * static_cast<size_t>(units - 16), 32);
    uint8_t high = 0;
    for (uint32_t j = 1; j < 32 && high == 0; j += 2)
        high = src[j];
    NarrowNeonBlocks blocks;
    LoadNarrowNeon(index, high, &blocks);
    for (uint32_t i = 0;; i += 16) {
        const bool end = units - i <= 16;
        const uint8_t *at = end ? last : src + 2 * static_cast<size_t>(i);
        uint8_t *out = end ? dst + units - 16 : dst + i;
        if (!Narrow16Neon(blocks, at, out)) {
            uint8_t block[32];
            std::memcpy(block, at, 32);
            bool tried = false;
            uint8_t other = 0;
            for (uint32_t j = 1; j < 32; j += 2) {
                tried |= block[j] == blocks.high;
                other = block[j] != 0 && block[j] != blocks.high ? block[j] : other;
            }
            if (tried || other == 0 || (LoadOtherBlock(index, other, &blocks), !Narrow16Neon(blocks, block, out))) {
                for (uint32_t j = end ? i - (units - 16) : 0; j < 16; ++j) {
                    IntlStatus status = PutIndexedByte(handle, index, ReadU16(block + 2 * j), out + j);
                    if (status != INTL_OK)
                        return status;
                }
            }
        }
        if (end)
            return INTL_OK;
    }
}
#endif

IntlStatus IndexedUnicodeToBytes(IntlHandle *handle, const ByteTarget &target, const uint8_t *src, uint32_t units,
                                 uint8_t *dst)
{
#if defined(TINTL_NEON_KERNELS)
    if (units >= 16 && target.ascii && CpuLevel() >= CPU_NEON)
        return IndexedNeon(handle, target.index, src, units, dst);
#endif
#if defined(TINTL_AVX512_KERNELS)
    if (units >= 8 && CpuLevel() >= CPU_AVX512)
        return IndexedAvx512(handle, target.index, src, units, dst);
#endif
#if defined(TINTL_X86_KERNELS)
    // The build's own SSE2 on x86-64; the 32-bit library's baseline has
    // none, but a processor with AVX2 has it.
    if (units >= NARROW_AVX2_MIN_UNITS && CpuLevel() >= CPU_AVX2)
        return IndexedAvx2(handle, target.index, target.ascii, ScriptHighByte(target), src, units, dst);
#if defined(TINTL_SSE2)
    if (units >= 16)
#else
    if (units >= 16 && CpuLevel() >= CPU_AVX2)
#endif
        return IndexedSse2(handle, target.index, target.ascii, ScriptHighByte(target), src, units, dst);
#endif
    if (units >= 128)
        return IndexedBlocks<32>(handle, target, src, units, dst);
    if (units >= 16)
        return IndexedBlocks<16>(handle, target, src, units, dst);
    if (units >= 8)
        return IndexedBlocks<8>(handle, target, src, units, dst);
    for (uint32_t i = 0; i < units; ++i) {
        IntlStatus status = PutIndexedByte(handle, target.index, ReadU16(src + 2 * i), dst + i);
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

// N source bytes (a copy: in place the source may already be overwritten)
// through the to-Unicode table from (its direct part resident) and the
// target's index to out, from byte first on (the bytes before it were
// written already; a whole block writes them again, the same).  As
// IndexedBlock: with ascii (both tables map ASCII to itself) a block with
// at most two bytes from 0x80 up is copied and those two are looked up;
// others through the map (see BytesMap, looked for at the first such
// block of a call; a question mark from source byte 0x3F is a real one)
// or both tables.  Nothing is written before it is known that no byte of
// the block takes the fallback step.
struct MapLook {
    IntlHandle *handle;
    uint16_t fromIndex;
    ConvDirEntry *to;
    bool looked;
    const uint8_t *map;
};

template <uint32_t N>
[[gnu::always_inline]] inline IntlStatus MapBlock(IntlHandle *handle, const uint8_t *from, ByteTarget *target, bool ascii,
                           MapLook *look, const uint8_t *block, uint8_t *out, uint32_t first)
{
    const uint8_t *index = target->index;
    const uint32_t high = ascii ? HighBytes<N>(block) : ALL_HIGH<N>;
    if (!MoreThanTwo(high)) {
        uint32_t j0, j1;
        LowTwo<N>(high, &j0, &j1);
        const uint16_t u0 = UnitOf(from, block[j0]), u1 = UnitOf(from, block[j1]);
        const uint8_t b0 = IndexedByte(index, u0), b1 = IndexedByte(index, u1);
        if ((static_cast<int>(NeedsFallback(u0, b0)) | static_cast<int>(NeedsFallback(u1, b1))) == 0) {
            std::memcpy(out, block, N);
            out[j0] = b0;
            out[j1] = b1;
            return INTL_OK;
        }
    } else if ((look->looked ? look->map : (look->looked = true, look->map = BytesMap(look->handle, look->fromIndex, look->to))) !=
               nullptr) {
        const uint8_t *map = look->map;
        uint64_t words[N / 8] = {};
        uint64_t mark = 0;
        for (uint32_t w = 0; w < N / 8; ++w) {
#pragma GCC unroll 8
            for (uint32_t j = 0; j < 8; ++j)
                words[w] |= static_cast<uint64_t>(map[block[8 * w + j]]) << (8 * j);
            if (HasQuestionMark64(words[w])) {
                const uint64_t question = 0x3F3F3F3F3F3F3F3Fu;
                mark |= ZeroBytes(words[w] ^ question) & ~ZeroBytes(LoadBytes64(block + 8 * w) ^ question);
            }
        }
        if (mark == 0) {
            for (uint32_t w = 0; w < N / 8; ++w)
                StoreBytes64(out + 8 * w, words[w]);
            return INTL_OK;
        }
    } else {
        uint64_t words[N / 8] = {};
        bool mark = false;
        for (uint32_t w = 0; w < N / 8; ++w) {
#pragma GCC unroll 8
            for (uint32_t j = 0; j < 8; ++j)
                words[w] |= static_cast<uint64_t>(IndexedByte(index, UnitOf(from, block[8 * w + j]))) << (8 * j);
            mark |= HasQuestionMark64(words[w]);
        }
        if (!mark) {
            for (uint32_t w = 0; w < N / 8; ++w)
                StoreBytes64(out + 8 * w, words[w]);
            return INTL_OK;
        }
    }
    for (uint32_t j = first; j < N; ++j) {
        IntlStatus status = PutByte(handle, target, UnitOf(from, block[j]), out + j);
        if (status != INTL_OK)
            return status;
    }
    return INTL_OK;
}

// BytesToBytes through the target's index, N bytes at a time, the last N
// (read before anything is written) making the last block.
template <uint32_t N>
IntlStatus MapBlocks(IntlHandle *handle, const uint8_t *from, uint16_t fromIndex, bool ascii, ByteTarget *target,
                     ConvDirEntry *to, const uint8_t *src, uint32_t srcLen, uint8_t *dst)
{
    MapLook look{handle, fromIndex, to, false, nullptr};
    uint8_t last[N];
    std::memcpy(last, src + srcLen - N, N);
    uint32_t k = 0;
    for (; srcLen - k > N; k += N) {
        uint8_t block[N];
        std::memcpy(block, src + k, N);
        IntlStatus status = MapBlock<N>(handle, from, target, ascii, &look, block, dst + k, 0);
        if (status != INTL_OK)
            return status;
    }
    return MapBlock<N>(handle, from, target, ascii, &look, last, dst + srcLen - N, k - (srcLen - N));
}

// One single-byte code page to another through Unicode: through the
// target's index in blocks, otherwise four at a time through both direct
// parts.
[[gnu::noinline]] IntlStatus BytesToBytes(IntlHandle *handle, uint16_t fromIndex, ConvDirEntry *to, const uint8_t *src, uint32_t srcLen,
                        uint8_t *dst)
{
    ConvDirEntry *fromEntry = &handle->convDir[fromIndex];
    const uint8_t *from = fromEntry->table;
    const uint32_t fromSize = fromEntry->size;
    ByteTarget target = TargetOf(to);
    const bool ascii = (FactsOf(fromEntry) & FACTS_ASCII) != 0 && target.ascii;
    if (srcLen >= BYTE_MAP_MIN_LENGTH && fromSize >= TO_UNICODE_DIRECT_SIZE)
        return MappedBytesToBytes(handle, from, ascii, target, src, srcLen, dst);
    uint32_t k = 0;
    if (fromSize >= TO_UNICODE_DIRECT_SIZE && target.index != nullptr) {
        if (srcLen >= 16)
            return MapBlocks<16>(handle, from, fromIndex, ascii, &target, to, src, srcLen, dst);
        if (srcLen >= 8)
            return MapBlocks<8>(handle, from, fromIndex, ascii, &target, to, src, srcLen, dst);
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

// Single-byte text to 1200 and 1200 to single-byte text with the table
// found: the work of the export's common calls, out of line so that the
// export itself stays a few tests and a jump.
[[gnu::noinline]] IntlStatus ToUnicode(ConvDirEntry *table, const uint8_t *in, uint32_t srcLen, uint8_t *out)
{
    BytesToUnicode(table->table, table->size, (FactsOf(table) & FACTS_ASCII) != 0, in, srcLen, out);
    return INTL_OK;
}

[[gnu::noinline]] IntlStatus FromUnicode(IntlHandle *handle, ConvDirEntry *table, const uint8_t *in, uint32_t srcLen,
                                         uint8_t *out)
{
    return UnicodeToBytes(handle, TargetOf(table), in, srcLen, out);
}

// Every other call, and those whose table is not at the memo.
[[gnu::noinline]] IntlStatus TranslateAny(IntlHandle *handle, CodePageId fromCp, const uint8_t *in, uint32_t srcLen,
                                          CodePageId toCp, uint8_t *out)
{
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
            return FromUnicode(handle, table, in, srcLen, out);
        return ToUnicode(table, in, srcLen, out);
    }

    uint16_t fromIndex = 0;
    IntlStatus status = FindConvTableLoaded(handle, fromCp, CP_UNICODE, &fromIndex);
    if (status != INTL_OK)
        return status;
    status = FindConvTableLoaded(handle, CP_UNICODE, toCp, &index);
    if (status != INTL_OK)
        return status;
    return BytesToBytes(handle, fromIndex, &handle->convDir[index], in, srcLen, out);
}

// The table FindConvTableLoaded would find at its memo for a page (not 0
// or 1200) to or from 1200 in the given direction, or null when it would
// search.
inline ConvDirEntry *MemoTable(IntlHandle *handle, int direction, CodePageId page)
{
    const uint16_t found = handle->convFound[direction];
    if (found == 0 || handle->convCp[direction] != page || page == CP_NONE || page == CP_UNICODE)
        return nullptr;
    const uint16_t at = static_cast<uint16_t>(found - 1);
    ConvDirEntry *table = &handle->convDir[at];
    if (table->table == nullptr ||
        (handle->cacheLimit != 0 && handle->cacheCount >= handle->cacheLimit && handle->cacheHead != at))
        return nullptr;
    return table;
}

// TranslateSjis's work for 932 to or from 1200 with its table found.
[[gnu::noinline]] IntlStatus SjisWithUnicode(IntlHandle *handle, ConvDirEntry *table, bool fromUnicode,
                                             const uint8_t *in, uint32_t srcLen, uint8_t *out)
{
    const auto index = static_cast<uint16_t>(table - handle->convDir);
    if (fromUnicode)
        return srcLen >= 2 ? UnicodeToSjis(handle, index, in, srcLen, out) : INTL_OK;
    return srcLen != 0 ? SjisToUnicode(handle, index, in, srcLen, out) : INTL_OK;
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
    // The common calls, a page to or from 1200 again, go straight to the
    // work: the same table, status and output as through TranslateAny.
    if (toCp == CP_UNICODE) {
        if (ConvDirEntry *table = MemoTable(handle, CONV_TO_UNICODE, fromCp); table != nullptr) [[likely]]
            return fromCp == CP_SJIS ? SjisWithUnicode(handle, table, false, in, srcLen, out)
                                     : ToUnicode(table, in, srcLen, out);
    } else if (fromCp == CP_UNICODE) {
        if (ConvDirEntry *table = MemoTable(handle, CONV_FROM_UNICODE, toCp); table != nullptr) [[likely]]
            return toCp == CP_SJIS ? SjisWithUnicode(handle, table, true, in, srcLen, out)
                                   : FromUnicode(handle, table, in, srcLen, out);
    }
    return TranslateAny(handle, fromCp, in, srcLen, toCp, out);
}
