// Shift-JIS translation: one table when Unicode is on the other side, two
// tables through Unicode otherwise.  Tables with 932 on one side start out
// with only their direct part resident and are read whole at the first
// character that needs more.
#include "translate/sjis.h"

#include <bit>
#include <cstring>

#include "format/table_file.h"
#include "store/store.h"
#include "translate/ascii.h"
#include "translate/fallback.h"
#include "translate/lookup.h"
#include "translate/pair_index.h"
#include "translate/table_facts.h"

namespace {

enum SourceKind { SOURCE_UNICODE, SOURCE_GRID, SOURCE_PAIRS, SOURCE_BYTE };
enum TargetKind { TARGET_UNICODE, TARGET_SJIS, TARGET_BYTE };

// Internal status of a look-ahead lookup: the table must be read whole first.
constexpr IntlStatus NEEDS_LOAD = 0xFFFFFFFFu;

struct SjisTable {
    uint16_t index;
    const uint8_t *bytes;
    uint32_t size;  // bytes that may be read now
    bool full;
};

struct SjisJob {
    IntlHandle *handle;
    SjisTable from;     // to-Unicode table of the source (not for a Unicode source)
    SjisTable to;       // from-Unicode table of the target (not for a Unicode target)
    ByteTarget *target;  // the same table, for a single-byte target
    PairHint fromHint;  // last hit in the 17316 pair list
    PairHint toHint;    // last hit in the 1200 to 932 pair list
};

SjisTable TableAt(const IntlHandle *handle, uint16_t index)
{
    const ConvDirEntry &entry = handle->convDir[index];
    return {index, entry.table, ConvResidentSize(entry), entry.full != 0};
}

IntlStatus MakeFull(IntlHandle *handle, SjisTable *table, bool mayLoad)
{
    if (table->full)
        return INTL_OK;
    if (!mayLoad)
        return NEEDS_LOAD;
    // The 1200 to 932 table, which the encoder reads pair by pair, gets an
    // index of its pairs as it is read whole.
    const ConvDirEntry &entry = handle->convDir[table->index];
    IntlStatus status = entry.fromCp == CP_UNICODE && entry.toCp == CP_SJIS
                            ? ReloadIndexedFull(handle, table->index)
                            : ReloadConvTableFull(handle, table->index);
    if (status != INTL_OK)
        return status;
    *table = TableAt(handle, table->index);
    return INTL_OK;
}

// The grid cell of a double-byte code for the decoding loops: row[lead] +
// column[trail], as SjisGridIndex for a lead byte with rows of its own and
// a trail byte; modulo 2^32.  Any other byte (not a lead byte, a lead byte
// 0xEF-0xF9, not a trail byte) has a part past every grid, so that one
// comparison with the grid's extent tells a character in the grid from
// anything else.
constexpr uint32_t OFF_GRID = 0xFFFF0000u;

struct SjisGridParts {
    uint32_t row[256];
    uint32_t column[256];
};

constexpr bool HasGridRow(uint8_t lead)
{
    return IsSjisLeadByte(lead) && lead != 0xEF && !IsSjisUserLeadByte(lead);
}

constexpr SjisGridParts MakeSjisGridParts()
{
    SjisGridParts t{};
    for (uint32_t b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        t.row[b] = HasGridRow(byte) ? SjisGridIndex(static_cast<uint16_t>(b << 8 | 0x40)) : OFF_GRID;
        t.column[b] = IsSjisTrailByte(byte) ? b - 0x40 : OFF_GRID;
    }
    return t;
}

constexpr SjisGridParts SJIS_GRID = MakeSjisGridParts();

constexpr uint32_t GridCellOf(uint8_t lead, uint8_t trail)
{
    return SJIS_GRID.row[lead] + SJIS_GRID.column[trail];
}

constexpr bool MatchesGridIndex()
{
    for (uint32_t code = 0; code < 65536; ++code) {
        const auto lead = static_cast<uint8_t>(code >> 8), trail = static_cast<uint8_t>(code);
        const uint32_t cell = GridCellOf(lead, trail);
        if (HasGridRow(lead) && IsSjisTrailByte(trail) ? cell != SjisGridIndex(static_cast<uint16_t>(code))
                                                       : cell < 0x10000)
            return false;
    }
    return true;
}
static_assert(MatchesGridIndex());

// The cells of the grid that a table of size bytes holds.
inline uint32_t GridCells(uint32_t size)
{
    return size > TO_UNICODE_DIRECT_SIZE ? (size - TO_UNICODE_DIRECT_SIZE) / 2 : 0;
}

// A double-byte code of 932 whose cell is not in the grid: a user-defined
// code, U+FFFD for a byte that cannot be a trail byte and for lead byte
// 0xEF (no characters), '?' for a cell past the end of a short grid.
inline uint16_t OffGridChar(uint8_t lead, uint8_t trail)
{
    if (!IsSjisTrailByte(trail) || lead == 0xEF)
        return REPLACEMENT_CHARACTER;
    if (IsSjisUserLeadByte(lead))
        return SjisUserDefinedChar(lead, trail);
    return QUESTION_MARK;
}

// The character of a double-byte code of 932 in a whole table.
inline uint16_t GridChar(const uint8_t *table, uint32_t size, uint8_t lead, uint8_t trail)
{
    const uint32_t cell = GridCellOf(lead, trail);
    return cell < GridCells(size) ? ReadU16(table + TO_UNICODE_DIRECT_SIZE + 2 * cell) : OffGridChar(lead, trail);
}

// One source character at p (avail >= 1 bytes left) into u; *in is its
// length in bytes.
template <int Source>
inline IntlStatus Decode(SjisJob *job, const uint8_t *p, uint32_t avail, bool mayLoad, uint16_t *u,
                         uint32_t *in)
{
    if constexpr (Source == SOURCE_UNICODE) {
        *u = ReadU16(p);
        *in = 2;
        return INTL_OK;
    } else {
        uint8_t b = p[0];
        if (Source == SOURCE_BYTE || !IsSjisLeadByte(b)) {
            *u = ByteToUnicodeIn(job->from.bytes, job->from.size, b);
            *in = 1;
            return INTL_OK;
        }
        if (avail < 2) {
            // A lead byte without its trail byte.
            *u = QUESTION_MARK;
            *in = 1;
            return INTL_OK;
        }
        IntlStatus status = MakeFull(job->handle, &job->from, mayLoad);
        if (status != INTL_OK)
            return status;
        auto code = static_cast<uint16_t>(b << 8 | p[1]);
        const SjisTable &table = job->from;
        if constexpr (Source == SOURCE_GRID) {
            *u = GridChar(table.bytes, table.size, b, p[1]);
        } else {
            *u = table.size > TO_UNICODE_DIRECT_SIZE
                     ? LookupPairNear(table.bytes + TO_UNICODE_DIRECT_SIZE,
                                      (table.size - TO_UNICODE_DIRECT_SIZE) / 4, code, &job->fromHint)
                     : QUESTION_MARK;
        }
        *in = 2;
        return INTL_OK;
    }
}

// The output of u: *out bytes (1 or 2) of *w, low byte first.
template <int Target>
inline IntlStatus Encode(SjisJob *job, uint16_t u, bool mayLoad, uint16_t *w, uint32_t *out)
{
    if constexpr (Target == TARGET_UNICODE) {
        *w = u;
        *out = 2;
    } else if constexpr (Target == TARGET_BYTE) {
        *w = TargetByte(job->target, u);
        *out = 1;
    } else {
        uint16_t v;
        if (u < 256) {
            v = 2u * u + 2 <= job->to.size ? ReadU16(job->to.bytes + 2 * u) : QUESTION_MARK;
        } else {
            IntlStatus status = MakeFull(job->handle, &job->to, mayLoad);
            if (status != INTL_OK)
                return status;
            const SjisTable &table = job->to;
            const ConvDirEntry &entry = job->handle->convDir[table.index];
            if (entry.indexed != 0)
                v = IndexedSjis(entry.table + entry.size, u);  // the search's answer
            else
                v = table.size > TO_UNICODE_DIRECT_SIZE
                        ? LookupPairNear(table.bytes + TO_UNICODE_DIRECT_SIZE,
                                         (table.size - TO_UNICODE_DIRECT_SIZE) / 4, u, &job->toHint)
                        : QUESTION_MARK;
        }
        *w = v;
        *out = (v >> 8) != 0 ? 2 : 1;
    }
    return INTL_OK;
}

// Whether the output w (out bytes) of u takes the fallback step.
template <int Target>
inline bool TakesFallback(uint16_t u, uint16_t w, uint32_t out)
{
    return Target != TARGET_UNICODE && out == 1 && NeedsFallback(u, w);
}

inline void Put(uint8_t *at, uint16_t w, uint32_t out)
{
    at[0] = static_cast<uint8_t>(w);
    if (out == 2)
        at[1] = static_cast<uint8_t>(w >> 8);
}

// Positions in a translation: source index, how far the unread rest of the
// source has moved towards the end (in place only), and the write position.
struct Cursor {
    uint32_t next;
    uint32_t shift;
    uint32_t written;
};

// One character, exactly: with inPlace, a one-byte character whose two
// output bytes would overwrite the unread rest first moves that rest one
// byte on.  The character is read at src + next + shift.
template <int Source, int Target>
IntlStatus Step(SjisJob *job, const uint8_t *src, uint32_t srcLen, uint8_t *dst, bool inPlace, Cursor *c)
{
    uint16_t u = 0;
    uint32_t in = 0;
    IntlStatus status = Decode<Source>(job, src + c->next + c->shift, srcLen - c->next, true, &u, &in);
    if (status != INTL_OK)
        return status;
    uint16_t w = 0;
    uint32_t out = 0;
    status = Encode<Target>(job, u, true, &w, &out);
    if (status != INTL_OK)
        return status;
    if (inPlace && in == 1 && out == 2 && c->written == c->next + c->shift) {
        uint32_t rest = c->next + c->shift + 1;
        std::memmove(dst + rest + 1, dst + rest, srcLen - c->next - 1);
        ++c->shift;
    }
    Put(dst + c->written, w, out);
    if (TakesFallback<Target>(u, w, out)) {
        status = ApplyFallback(job->handle, u, dst + c->written);
        if (status != INTL_OK)
            return status;
    }
    c->next += in;
    c->written += out;
    return INTL_OK;
}

template <int Source, int Target>
IntlStatus RunSeparate(SjisJob *job, const uint8_t *src, uint32_t srcLen, uint8_t *dst)
{
    // A Unicode source ends at its last whole unit; an odd last byte is
    // not read.
    uint32_t end = Source == SOURCE_UNICODE ? srcLen & ~1u : srcLen;
    Cursor c{0, 0, 0};
    while (c.next < end) {
        IntlStatus status = Step<Source, Target>(job, src, end, dst, false, &c);
        if (status != INTL_OK)
            return status;
    }
    return INTL_OK;
}

// In place, the same result as Step character by character, but in linear
// time: a look-ahead over the characters that need no table read finds how
// far the step by step shifts would have moved the unread rest, the rest is
// moved there at once, and those characters are then translated with no
// further moves.  A character that needs a table read (a full reload or the
// fallback table) is taken by Step itself, so every failure leaves dst as
// the step by step translation would.
template <int Source, int Target>
IntlStatus RunInPlace(SjisJob *job, uint8_t *text, uint32_t srcLen)
{
    Cursor c{0, 0, 0};
    while (c.next < srcLen) {
        Cursor ahead = c;
        while (ahead.next < srcLen) {
            uint16_t u = 0;
            uint32_t in = 0;
            if (Decode<Source>(job, text + ahead.next + c.shift, srcLen - ahead.next, false, &u, &in) != INTL_OK)
                break;
            uint16_t w = 0;
            uint32_t out = 0;
            if (Encode<Target>(job, u, false, &w, &out) != INTL_OK)
                break;
            if (TakesFallback<Target>(u, w, out) && job->handle->fallbackTable == nullptr)
                break;
            if (in == 1 && out == 2 && ahead.written == ahead.next + ahead.shift)
                ++ahead.shift;
            ahead.next += in;
            ahead.written += out;
        }
        if (ahead.shift != c.shift) {
            std::memmove(text + c.next + ahead.shift, text + c.next + c.shift, srcLen - c.next);
            c.shift = ahead.shift;
        }
        // The rest now lies at least as far on as each character's output
        // reaches, so these characters need no moves.
        while (c.next < ahead.next) {
            IntlStatus status = Step<Source, Target>(job, text, srcLen, text, false, &c);
            if (status != INTL_OK)
                return status;
        }
        if (c.next < srcLen) {
            IntlStatus status = Step<Source, Target>(job, text, srcLen, text, true, &c);
            if (status != INTL_OK)
                return status;
        }
    }
    return INTL_OK;
}


// 932 text to UTF-16 into a separate buffer: Run<SOURCE_GRID,
// TARGET_UNICODE> written out.  Runs of double-byte characters in the grid
// go through a loop of their own; at an ASCII byte the next eight are
// looked at together and the ASCII bytes among them taken at once (as one
// block when all eight are ASCII), so that Japanese text pays one test a
// run of ASCII for it.
IntlStatus GridToUnicode(SjisJob *job, const uint8_t *src, uint32_t srcLen, uint8_t *dst)
{
    const uint8_t *table = job->from.bytes;
    uint32_t size = job->from.size;
    bool full = job->from.full;
    // Until the table is whole no cell may be read: none is in the grid.
    uint32_t cells = full ? GridCells(size) : 0;
    const bool blocks = HOST_LITTLE_ENDIAN && size >= TO_UNICODE_DIRECT_SIZE;
    const bool ascii = blocks && (FactsOf(&job->handle->convDir[job->from.index]) & FACTS_ASCII) != 0;
    uint32_t k = 0;
    while (k < srcLen) {
        const uint8_t *grid = table + TO_UNICODE_DIRECT_SIZE;
        const uint8_t *p = src + k;
        for (const uint8_t *const stop = src + srcLen - 1; p < stop; p += 2) {
            const uint32_t cell = GridCellOf(p[0], p[1]);
            if (cell >= cells)
                break;
            std::memcpy(dst, grid + 2 * static_cast<size_t>(cell), 2);
            dst += 2;
        }
        k = static_cast<uint32_t>(p - src);
        if (k == srcLen)
            break;
        const uint8_t b = src[k];
        uint16_t u;
        if (b < 0x80 && blocks && srcLen - k >= 8) {
            uint64_t eight;
            std::memcpy(&eight, src + k, 8);
            const uint64_t high = eight & 0x8080808080808080u;
            if (high == 0 && ascii) {
                WidenAscii8(src + k, dst);
                dst += 16;
                k += 8;
                continue;
            }
            // The ASCII bytes before the first that is not (at least b).
            const uint32_t n = high == 0 ? 8 : static_cast<uint32_t>(std::countr_zero(high)) / 8;
            for (uint32_t i = 0; i < n; ++i)
                std::memcpy(dst + 2 * i, table + 2 * static_cast<size_t>(src[k + i]), 2);
            dst += 2 * n;
            k += n;
            continue;
        }
        if (IsSjisLeadByte(b) && k + 1 < srcLen) {
            if (!full) {
                IntlStatus status = MakeFull(job->handle, &job->from, true);
                if (status != INTL_OK)
                    return status;
                table = job->from.bytes;
                size = job->from.size;
                full = true;
                cells = GridCells(size);
                continue;  // the character again, now that its cell may be read
            }
            // A code off the grid: user-defined, not a character, or a cell
            // past the grid's end.
            u = OffGridChar(b, src[k + 1]);
            k += 2;
        } else {
            // A single byte, or a lead byte without its trail byte.
            u = IsSjisLeadByte(b) ? QUESTION_MARK : ByteToUnicodeIn(table, size, b);
            k += 1;
        }
        WriteU16(dst, u);
        dst += 2;
    }
    return INTL_OK;
}

// The 1200 to 932 table as the encoding loop reads it.
struct SjisEncoder {
    const uint8_t *table;
    uint32_t size;
    bool ascii;              // the direct part maps ASCII to itself
    const uint8_t *pairs;    // the pair list, once the table is whole
    uint32_t count;
    uint32_t mask;           // of the cache
    uint32_t *cache;         // slot u & mask: u << 16 | its output (key 0: empty)
    const PairIndex *index;  // or null
    PairHint *hint;
};

// How EncodeSjisRun looks values from 256 up: not at all (the table may not
// be whole yet), or through the call's cache.
enum SjisLookup { LOOKUP_NONE, LOOKUP_CACHED };

// Writes v, the output form of u (one byte, or lead then trail), and moves
// *out past it; a '?' that u is not goes through the fallback table.  On a
// failure *out stays where the character would have gone.
inline IntlStatus PutSjisOutput(IntlHandle *handle, uint16_t u, uint16_t v, uint8_t **out)
{
    (*out)[0] = static_cast<uint8_t>(v);
    if ((v >> 8) != 0) {
        (*out)[1] = static_cast<uint8_t>(v >> 8);
        *out += 2;
        return INTL_OK;
    }
    if (NeedsFallback(u, v)) {
        IntlStatus status = ApplyFallback(handle, u, *out);
        if (status != INTL_OK)
            return status;
    }
    *out += 1;
    return INTL_OK;
}

// Encodes units from *at on.  With LOOKUP_NONE it stops at the first value
// from 256 up; otherwise every value is looked up through the cache and
// then the index or the search.
template <int Lookup>
IntlStatus EncodeSjisRun(IntlHandle *handle, const SjisEncoder &e, const uint8_t *src, uint32_t units, uint32_t *at,
                         uint8_t **outAt)
{
    const uint8_t *table = e.table;
    uint32_t size = e.size;
    uint8_t *out = *outAt;
    uint32_t i = *at;
    for (; i < units; ++i) {
        uint16_t u = ReadU16(src + 2 * i);
        uint16_t v;
        if (u < 256) {
            // A run of ASCII goes eight at a time; the test costs Japanese
            // text nothing, as it follows an ASCII character only.  The
            // output never runs ahead of the eight units just read.
            if (u < 0x80 && e.ascii && units - i >= 8 && NarrowAscii8(src + 2 * i, out)) {
                out += 8;
                i += 7;
                continue;
            }
            v = 2u * u + 2 <= size ? ReadU16(table + 2 * u) : QUESTION_MARK;
        } else if constexpr (Lookup == LOOKUP_NONE) {
            break;

        } else if (e.index == nullptr && e.count != 0 && units - i >= 8) {
            // Eight units on, their searches side by side; each unit then
            // takes the cache or the hint first, as one at a time.
            uint32_t found[8];
            SearchPairs8(e.pairs, e.count, src + 2 * i, 8, found);
            for (uint32_t j = 0; j < 8; ++j, ++i) {
                u = ReadU16(src + 2 * i);
                if (u < 256) {
                    v = 2u * u + 2 <= size ? ReadU16(table + 2 * u) : QUESTION_MARK;
                } else {
                    uint32_t slot = e.cache[u & e.mask];
                    if ((slot >> 16) == u) {
                        v = static_cast<uint16_t>(slot);
                    } else {
                        v = LookupPairFound(e.pairs, e.count, u, e.hint, found[j]);
                        e.cache[u & e.mask] = static_cast<uint32_t>(u) << 16 | v;
                    }
                }
                IntlStatus status = PutSjisOutput(handle, u, v, &out);
                if (status != INTL_OK) {
                    *at = i;
                    *outAt = out;
                    return status;
                }
            }
            --i;
            continue;
        } else {
            uint32_t slot = e.cache[u & e.mask];
            if ((slot >> 16) == u) {
                v = static_cast<uint16_t>(slot);
            } else {
                v = e.index ? LookupPairIndexed(e.pairs, e.count, *e.index, u) : LookupPairNear(e.pairs, e.count, u, e.hint);
                e.cache[u & e.mask] = static_cast<uint32_t>(u) << 16 | v;
            }
        }
        IntlStatus status = PutSjisOutput(handle, u, v, &out);
        if (status != INTL_OK) {
            *at = i;
            *outAt = out;
            return status;
        }
    }
    *at = i;
    *outAt = out;
    return INTL_OK;
}

// Writes v, the output of a value that is not a question mark, as two
// bytes, and moves out past the one or two that are its output (the
// second byte, when not, is overwritten by the next character).
inline void PutSjisPair(uint16_t v, uint8_t **out)
{
    (*out)[0] = static_cast<uint8_t>(v);
    (*out)[1] = static_cast<uint8_t>(v >> 8);
    *out += 1 + ((v + 0xFF00u) >> 16);  // two bytes from 0x0100 up
}

// UTF-16 to 932 through the two-stage index of a sound table (see
// translate/pair_index.h), from unit i on.  Units go four at a time with no
// test of what they are, a block of eight ASCII units as one, and a block
// with a question mark (which takes the fallback step) one by one.  Each
// character is written as two bytes at once: before the last unit the
// second byte lies within the output and, in place, on a unit already read.
IntlStatus EncodeSjisIndexed(IntlHandle *handle, const uint8_t *index, bool ascii, const uint8_t *src, uint32_t units,
                             uint32_t i, uint8_t *out)
{
    const uint8_t *p = src + 2 * static_cast<size_t>(i);
    const uint8_t *const end = src + 2 * static_cast<size_t>(units);
    while (end - p > 8) {
        // Japanese text pays one test for this, as in EncodeSjisRun.
        if (ascii && p[1] == 0 && p[0] < 0x80 && end - p >= 16 && NarrowAscii8(p, out)) {
            out += 8;
            p += 16;
            continue;
        }
        const uint16_t v0 = IndexedSjis(index, ReadU16(p));
        const uint16_t v1 = IndexedSjis(index, ReadU16(p + 2));
        const uint16_t v2 = IndexedSjis(index, ReadU16(p + 4));
        const uint16_t v3 = IndexedSjis(index, ReadU16(p + 6));
        if ((v0 == QUESTION_MARK) | (v1 == QUESTION_MARK) | (v2 == QUESTION_MARK) | (v3 == QUESTION_MARK))
            [[unlikely]] {
            for (const uint8_t *stop = p + 8; p < stop; p += 2) {
                const uint16_t u = ReadU16(p);
                IntlStatus status = PutSjisOutput(handle, u, IndexedSjis(index, u), &out);
                if (status != INTL_OK)
                    return status;
            }
            continue;
        }
        PutSjisPair(v0, &out);
        PutSjisPair(v1, &out);
        PutSjisPair(v2, &out);
        PutSjisPair(v3, &out);
        p += 8;
    }
    for (; p < end; p += 2) {
        const uint16_t u = ReadU16(p);
        IntlStatus status = PutSjisOutput(handle, u, IndexedSjis(index, u), &out);
        if (status != INTL_OK)
            return status;
    }
    return INTL_OK;
}

// Texts of at least this many units index the pair list first.
constexpr uint32_t PAIR_INDEX_MIN_UNITS = 4096;

// UTF-16 to 932, into a separate buffer or in place (the output never
// outgrows the source): Run<SOURCE_UNICODE, TARGET_SJIS> written out.  A
// sound table read whole answers through its index; any other through a
// cache of the call's own, since Japanese text repeats a few thousand
// characters, and for a long text an index of its pairs.
IntlStatus EncodeUnicode(SjisJob *job, const uint8_t *src, uint32_t srcLen, uint8_t *dst)
{
    const uint32_t units = srcLen / 2;
    ConvDirEntry *entry = &job->handle->convDir[job->to.index];
    SjisEncoder e{job->to.bytes, job->to.size, false, nullptr, 0, 0, nullptr, nullptr, &job->toHint};
    e.ascii = e.size >= TO_UNICODE_DIRECT_SIZE && (FactsOf(entry) & FACTS_ASCII) != 0;
    uint32_t i = 0;
    uint8_t *out = dst;
    if (entry->indexed == 0) {
        // Values below 256 need only the direct part, resident from the
        // start.
        IntlStatus status = EncodeSjisRun<LOOKUP_NONE>(job->handle, e, src, units, &i, &out);
        if (status != INTL_OK || i == units)
            return status;
        // A value from 256 up: the table whole, then its index or the cache.
        status = MakeFull(job->handle, &job->to, true);
        if (status != INTL_OK)
            return status;
        e.table = job->to.bytes;
        e.size = job->to.size;
        e.ascii = e.size >= TO_UNICODE_DIRECT_SIZE && (FactsOf(entry) & FACTS_ASCII) != 0;
    }
    if (entry->indexed != 0)
        return EncodeSjisIndexed(job->handle, entry->table + entry->size, e.ascii, src, units, i, out);
    e.pairs = e.table + TO_UNICODE_DIRECT_SIZE;
    e.count = e.size > TO_UNICODE_DIRECT_SIZE ? (e.size - TO_UNICODE_DIRECT_SIZE) / 4 : 0;
    bool indexed = units >= PAIR_INDEX_MIN_UNITS;
    PairIndex index;
    uint32_t cache[1024];
    e.cache = cache;
    e.mask = indexed ? 1023u : 127u;
    // Sizes known at compile time: a short call clears its 128 slots in a
    // few stores.
    if (indexed)
        std::memset(cache, 0, sizeof cache);
    else
        std::memset(cache, 0, sizeof(uint32_t) * 128);
    if (indexed) {
        MakePairIndex(e.pairs, e.count, &index);
        e.index = &index;
    }
    return EncodeSjisRun<LOOKUP_CACHED>(job->handle, e, src, units, &i, &out);
}

template <int Source, int Target>
IntlStatus Run(SjisJob *job, const uint8_t *src, uint32_t srcLen, uint8_t *dst)
{
    if constexpr (Source == SOURCE_UNICODE && Target == TARGET_SJIS)
        return EncodeUnicode(job, src, srcLen, dst);
    if constexpr (Source == SOURCE_GRID && Target == TARGET_UNICODE) {
        if (dst != src)
            return GridToUnicode(job, src, srcLen, dst);
    }
    // Only a one-byte character with two output bytes can catch up with the
    // unread source; without such characters in place needs no care.
    if (Source != SOURCE_UNICODE && Target != TARGET_BYTE && dst == src)
        return RunInPlace<Source, Target>(job, dst, srcLen);
    return RunSeparate<Source, Target>(job, src, srcLen, dst);
}

} // namespace

IntlStatus SjisToUnicode(IntlHandle *handle, uint16_t index, const uint8_t *src, uint32_t srcLen, uint8_t *dst)
{
    SjisJob job{};
    job.handle = handle;
    job.from = TableAt(handle, index);
    return Run<SOURCE_GRID, TARGET_UNICODE>(&job, src, srcLen, dst);
}

IntlStatus UnicodeToSjis(IntlHandle *handle, uint16_t index, const uint8_t *src, uint32_t srcLen, uint8_t *dst)
{
    SjisJob job{};
    job.handle = handle;
    job.to = TableAt(handle, index);
    return Run<SOURCE_UNICODE, TARGET_SJIS>(&job, src, srcLen, dst);
}

IntlStatus TranslateSjisPages(IntlHandle *handle, CodePageId fromCp, const uint8_t *src, uint32_t srcLen,
                              CodePageId toCp, uint8_t *dst)
{
    // 932 text bound for a single-byte code page is read through the 17316
    // table.
    CodePageId source = fromCp == CP_SJIS && !IsSjisCodePage(toCp) ? CP_SJIS_ALT : fromCp;
    uint16_t fromIndex = 0;
    IntlStatus status = FindConvTableLoaded(handle, source, CP_UNICODE, &fromIndex);
    if (status != INTL_OK)
        return status;
    uint16_t index = 0;
    status = FindConvTableLoaded(handle, CP_UNICODE, toCp, &index);
    if (status != INTL_OK || srcLen == 0)
        return status;
    ByteTarget target = MakeByteTarget(handle->convDir[index].table, ConvResidentSize(handle->convDir[index]));
    SjisJob job{};
    job.handle = handle;
    job.from = TableAt(handle, fromIndex);
    job.to = TableAt(handle, index);
    job.target = &target;

    if (toCp == CP_SJIS) {
        if (source == CP_SJIS_ALT)
            return Run<SOURCE_PAIRS, TARGET_SJIS>(&job, src, srcLen, dst);
        return Run<SOURCE_BYTE, TARGET_SJIS>(&job, src, srcLen, dst);
    }
    if (source == CP_SJIS)
        return Run<SOURCE_GRID, TARGET_BYTE>(&job, src, srcLen, dst);
    return Run<SOURCE_PAIRS, TARGET_BYTE>(&job, src, srcLen, dst);
}
