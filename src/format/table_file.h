// The table file "TUINTL.TB": where each record lies and what its fields
// mean, and pure readers of them over bytes already in memory.  Nothing
// here allocates, keeps state or checks bounds beyond what each reader
// says; callers bound what they read by the sizes these readers give.
//
// All numbers are little-endian, at any alignment.
//
//   header (132 bytes)        version u16 (3), then u32 fields: conversion
//                             directory offset and size, sort directory
//                             offset and size, normalisation table offset
//                             and size, fallback table offset and size.
//                             Of each size only the low 16 bits are read;
//                             the rest is reserved.
//   conversion entry (14)     reserved u16, offset u32, size u32, fromCp
//                             u16, toCp u16.
//   sort entry (32)           kind u16, weights offset u32 and size u32,
//                             language (2 bytes), variant u16, reserved
//                             u16, expansions offset u32 and size u32,
//                             contractions offset u32 and size u32.  An
//                             offset of 0 means no such table.  The
//                             directory holds one run of at most four
//                             entries per language, each run starting at a
//                             multiple of four.
//   conversion table          to Unicode: 256 u16 values (the direct
//                             part); for 17316 a pair list keyed by lead *
//                             256 + trail follows, for 932 the grid of
//                             double-byte cells.  From Unicode to a
//                             single-byte page: 256 bytes, then a pair list
//                             for values from 256 up; to 932: 256 u16
//                             outputs, then a pair list.
//   pair list                 4-byte pairs, key u16 then value u16, sorted
//                             by key; also the fallback table.
//   weight table              u16 per character; bit 15 marks an entry
//                             that is not a plain weight (see below).
//   expansion entry (6)       reserved u16, first u16, second u16.
//   contraction entry (6)     first u16, second u16, weight u16.
//   normalisation table       u16 per character.
#pragma once

#include <cstdint>

#include "format/bytes.h"
#include "tintl.h"

constexpr uint16_t TABLE_FILE_VERSION = 3;

// ---- Header --------------------------------------------------------------

constexpr uint32_t TABLE_HEADER_SIZE = 132;

// Field offsets in the header.
constexpr uint32_t HEADER_VERSION = 0;
constexpr uint32_t HEADER_CONV_DIR_OFFSET = 4;
constexpr uint32_t HEADER_CONV_DIR_SIZE = 8;
constexpr uint32_t HEADER_SORT_DIR_OFFSET = 12;
constexpr uint32_t HEADER_SORT_DIR_SIZE = 16;
constexpr uint32_t HEADER_NORM_OFFSET = 20;
constexpr uint32_t HEADER_NORM_SIZE = 24;
constexpr uint32_t HEADER_FALLBACK_OFFSET = 28;
constexpr uint32_t HEADER_FALLBACK_SIZE = 32;
// Bytes 36 to 131 are reserved.
constexpr uint32_t HEADER_USED_SIZE = 36;

// The header's fields as stored, all 32 bits of each.
struct TableHeader {
    uint16_t version;
    uint32_t convDirOffset, convDirSize;
    uint32_t sortDirOffset, sortDirSize;
    uint32_t normOffset, normSize;
    uint32_t fallbackOffset, fallbackSize;
};

// The header at p (TABLE_HEADER_SIZE bytes).
inline TableHeader ReadTableHeader(const uint8_t *p)
{
    return {ReadU16(p + HEADER_VERSION),
            ReadU32(p + HEADER_CONV_DIR_OFFSET), ReadU32(p + HEADER_CONV_DIR_SIZE),
            ReadU32(p + HEADER_SORT_DIR_OFFSET), ReadU32(p + HEADER_SORT_DIR_SIZE),
            ReadU32(p + HEADER_NORM_OFFSET),     ReadU32(p + HEADER_NORM_SIZE),
            ReadU32(p + HEADER_FALLBACK_OFFSET), ReadU32(p + HEADER_FALLBACK_SIZE)};
}

// A header size as read: its low 16 bits.
inline uint16_t UsedSize(uint32_t storedSize)
{
    return static_cast<uint16_t>(storedSize);
}

// ---- Directories -----------------------------------------------------------

constexpr uint32_t CONV_ENTRY_SIZE = 14;
constexpr uint32_t SORT_ENTRY_SIZE = 32;

// Whole entries in a directory of the stored size (its low 16 bits).
inline uint16_t ConvEntryCount(uint32_t storedSize)
{
    return static_cast<uint16_t>(UsedSize(storedSize) / CONV_ENTRY_SIZE);
}

inline uint16_t SortEntryCount(uint32_t storedSize)
{
    return static_cast<uint16_t>(UsedSize(storedSize) / SORT_ENTRY_SIZE);
}

// Field offsets in a conversion entry.
constexpr uint32_t CONV_RESERVED = 0;
constexpr uint32_t CONV_OFFSET = 2;
constexpr uint32_t CONV_SIZE = 6;
constexpr uint32_t CONV_FROM_CP = 10;
constexpr uint32_t CONV_TO_CP = 12;

struct ConvEntryFields {
    uint16_t reserved;
    uint32_t offset;  // absolute offset of the table
    uint32_t size;    // its size in bytes
    CodePageId fromCp;
    CodePageId toCp;
};

inline ConvEntryFields ReadConvEntry(const uint8_t *p)
{
    return {ReadU16(p + CONV_RESERVED), ReadU32(p + CONV_OFFSET), ReadU32(p + CONV_SIZE), ReadU16(p + CONV_FROM_CP),
            ReadU16(p + CONV_TO_CP)};
}

// Field offsets in a sort entry.
constexpr uint32_t SORT_KIND_AT = 0;
constexpr uint32_t SORT_WEIGHT_OFFSET = 2;
constexpr uint32_t SORT_WEIGHT_SIZE = 6;
constexpr uint32_t SORT_LANGUAGE = 10;
constexpr uint32_t SORT_VARIANT = 12;
constexpr uint32_t SORT_RESERVED = 14;
constexpr uint32_t SORT_EXPANSION_OFFSET = 16;
constexpr uint32_t SORT_EXPANSION_SIZE = 20;
constexpr uint32_t SORT_CONTRACTION_OFFSET = 24;
constexpr uint32_t SORT_CONTRACTION_SIZE = 28;

// The only kind of sort table there is.
constexpr uint16_t SORT_KIND = 0x8003;

// Entries of a language's run in the sort directory; a run starts at a
// multiple of this.
constexpr uint32_t SORT_RUN_LENGTH = 4;

// The variant a sort entry or a flags word selects: its low two bits.
inline uint16_t SortVariant(uint16_t variantOrFlags)
{
    return static_cast<uint16_t>(variantOrFlags & 3);
}

struct SortEntryFields {
    uint16_t kind;
    uint32_t weightOffset, weightSize;
    uint8_t language[2];
    uint16_t variant;
    uint16_t reserved;
    uint32_t expansionOffset, expansionSize;
    uint32_t contractionOffset, contractionSize;
};

inline SortEntryFields ReadSortEntry(const uint8_t *p)
{
    return {ReadU16(p + SORT_KIND_AT),
            ReadU32(p + SORT_WEIGHT_OFFSET),
            ReadU32(p + SORT_WEIGHT_SIZE),
            {p[SORT_LANGUAGE], p[SORT_LANGUAGE + 1]},
            ReadU16(p + SORT_VARIANT),
            ReadU16(p + SORT_RESERVED),
            ReadU32(p + SORT_EXPANSION_OFFSET),
            ReadU32(p + SORT_EXPANSION_SIZE),
            ReadU32(p + SORT_CONTRACTION_OFFSET),
            ReadU32(p + SORT_CONTRACTION_SIZE)};
}

// A filler entry pads a run: both language bytes zero.
inline bool IsFillerLanguage(const uint8_t language[2])
{
    return language[0] == 0 && language[1] == 0;
}

// ---- Conversion tables -----------------------------------------------------

// Direct part of a to-Unicode table (256 u16 values), and of a from-Unicode
// table to 932 (256 u16 outputs).
constexpr uint32_t TO_UNICODE_DIRECT_SIZE = 512;
// Direct part of a from-Unicode table for a single-byte target: 256 bytes.
constexpr uint32_t FROM_UNICODE_DIRECT_SIZE = 256;
// What a character without a mapping comes out as.
constexpr uint16_t QUESTION_MARK = 0x003F;
// What a Shift-JIS code that is no character decodes to.
constexpr uint16_t REPLACEMENT_CHARACTER = 0xFFFD;

// Entry b of a to-Unicode table's direct part.  The table must have its
// first 512 bytes resident; see ByteToUnicodeIn for shorter tables.
inline uint16_t ByteToUnicode(const uint8_t *table, uint8_t b)
{
    return ReadU16(table + 2 * b);
}

// As ByteToUnicode for a table of which only residentSize bytes may be read:
// a byte whose entry lies past them maps to the question mark.
inline uint16_t ByteToUnicodeIn(const uint8_t *table, uint32_t residentSize, uint8_t b)
{
    return 2u * b + 2 <= residentSize ? ReadU16(table + 2 * b) : QUESTION_MARK;
}

// Shift-JIS: a byte that starts a double-byte character, 0x81-0x9F or
// 0xE0-0xFC.
constexpr bool IsSjisLeadByte(uint8_t b)
{
    return static_cast<uint8_t>(b - 0x81) < 0x1F || static_cast<uint8_t>(b - 0xE0) < 0x1D;
}

// Shift-JIS: a byte that may follow a lead byte, 0x40-0x7E or 0x80-0xFC.
constexpr bool IsSjisTrailByte(uint8_t b)
{
    return static_cast<uint8_t>(b - 0x40) < 0xBD && b != 0x7F;
}

// Lead bytes 0xF0-0xF9 hold the user-defined characters, in private use
// from U+E000 on: 188 codes a lead byte, in trail order (0x7F skipped), up
// to U+E757.  The grid has no rows of its own for them (0xEF-0xF9 share
// the rows of 0xE4-0xEE), so decoders compute them instead.
constexpr uint8_t SJIS_USER_LEAD_FIRST = 0xF0;
constexpr uint8_t SJIS_USER_LEAD_LAST = 0xF9;

constexpr bool IsSjisUserLeadByte(uint8_t b)
{
    return static_cast<uint8_t>(b - SJIS_USER_LEAD_FIRST) <= SJIS_USER_LEAD_LAST - SJIS_USER_LEAD_FIRST;
}

// The character of a user-defined code (lead 0xF0-0xF9, a trail byte).
constexpr uint16_t SjisUserDefinedChar(uint8_t lead, uint8_t trail)
{
    return static_cast<uint16_t>(0xE000 + 188 * (lead - SJIS_USER_LEAD_FIRST) + (trail - 0x40) - (trail > 0x7F));
}

// Cells in a row of the 932 to-Unicode grid, which starts at byte 512.
constexpr uint32_t SJIS_GRID_COLUMNS = 189;

// Cell of a double-byte code (lead * 256 + trail) in the grid.  The trail
// byte is not checked: one outside 0x40-0xFC lands in a neighbouring row,
// or far past the grid (lead 0x81 with a trail below 0x40); callers bound
// the index by the grid's extent.  The decoder reads the grid only for a
// trail byte and a lead byte with rows of its own (not 0xEF-0xF9).
constexpr uint16_t SjisGridIndex(uint16_t code)
{
    uint16_t bias = code < 0xE000 ? 0x7EC0 : code < 0xEF40 ? 0x3EC0 : 0x33C0;
    auto sum = static_cast<uint16_t>(code + bias);
    return static_cast<uint16_t>((sum >> 8) * SJIS_GRID_COLUMNS + (sum & 0xFF));
}

// ---- Pair lists --------------------------------------------------------------

constexpr uint32_t PAIR_SIZE = 4;

// Whole pairs in a list of byteSize bytes (a remainder of 1 to 3 bytes is
// not read).
inline uint32_t PairCount(uint32_t byteSize)
{
    return byteSize / PAIR_SIZE;
}

inline uint16_t PairKey(const uint8_t *pairs, uint32_t i)
{
    return ReadU16(pairs + PAIR_SIZE * i);
}

inline uint16_t PairValue(const uint8_t *pairs, uint32_t i)
{
    return ReadU16(pairs + PAIR_SIZE * i + 2);
}

// ---- Sort tables ---------------------------------------------------------------
//
// A weight table entry is a plain weight (bit 15 clear), a value from
// 0x8000 to 0x9FFF that is compared like a plain weight, a contraction
// marker (0xA000-0xBFFF, index = value & 0x5FFF into the contraction
// table) or an expansion marker (0xC000-0xFFFF, index = value & 0x3FFF into
// the expansion table).  A character at or past the table's entry count
// weighs WEIGHT_UNLISTED.

constexpr uint16_t WEIGHT_UNLISTED = 0x0FFF;
// Entries from here up are not plain weights; from MARKER_FLOOR up they
// are markers.
constexpr uint16_t WEIGHT_FLAGGED = 0x8000;
constexpr uint16_t MARKER_FLOOR = 0xA000;

// A marker is its kind's bits or'd with an index into its sub-table.
constexpr uint16_t CONTRACTION_MARKER = 0xA000;  // 13-bit index
constexpr uint16_t EXPANSION_MARKER = 0xC000;    // 14-bit index

constexpr uint32_t EXPANSION_ENTRY_SIZE = 6;
constexpr uint32_t CONTRACTION_ENTRY_SIZE = 6;

inline bool IsExpansionMarker(uint16_t weight)
{
    return (weight & 0xC000) == 0xC000;
}

// Bits 15 and 13 set, bit 14 clear.
inline bool IsContractionMarker(uint16_t weight)
{
    return (weight & 0xE000) == 0xA000;
}

inline uint32_t ExpansionIndex(uint16_t marker)
{
    return marker & 0x3FFFu;
}

inline uint16_t ContractionIndex(uint16_t marker)
{
    return static_cast<uint16_t>(marker & 0x5FFF);
}

// Entries of a weight table or a normalisation table of byteSize bytes.
inline uint32_t WeightCount(uint32_t byteSize)
{
    return byteSize / 2;
}

// Entries of an expansion table of byteSize bytes.
inline uint32_t ExpansionEntryCount(uint32_t byteSize)
{
    return byteSize / EXPANSION_ENTRY_SIZE;
}

// Entries of a contraction table: the low 16 bits of its size divided by
// 6, so never more than 10922.
inline uint16_t ContractionEntryCount(uint32_t byteSize)
{
    // A 32-bit division, which compilers turn into a multiplication (a
    // 16-bit one stays a divide instruction).
    return static_cast<uint16_t>((byteSize & 0xFFFFu) / CONTRACTION_ENTRY_SIZE);
}

// The weight table entry of character u, or WEIGHT_UNLISTED at or past the
// table's count entries.
inline uint16_t TableWeight(const uint8_t *weights, uint32_t count, uint16_t u)
{
    return u < count ? ReadU16(weights + 2u * u) : WEIGHT_UNLISTED;
}

// Fields of expansion entry k and contraction entry k.
inline uint16_t ExpansionFirst(const uint8_t *expansions, uint32_t k)
{
    return ReadU16(expansions + EXPANSION_ENTRY_SIZE * k + 2);
}

inline uint16_t ExpansionSecond(const uint8_t *expansions, uint32_t k)
{
    return ReadU16(expansions + EXPANSION_ENTRY_SIZE * k + 4);
}

inline uint16_t ContractionFirst(const uint8_t *contractions, uint32_t k)
{
    return ReadU16(contractions + CONTRACTION_ENTRY_SIZE * k);
}

inline uint16_t ContractionSecond(const uint8_t *contractions, uint32_t k)
{
    return ReadU16(contractions + CONTRACTION_ENTRY_SIZE * k + 2);
}

inline uint16_t ContractionWeight(const uint8_t *contractions, uint32_t k)
{
    return ReadU16(contractions + CONTRACTION_ENTRY_SIZE * k + 4);
}
