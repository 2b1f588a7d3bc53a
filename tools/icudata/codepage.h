// Conversion, fallback and normalisation tables read from ICU's converters
// and Unicode data, in the byte form the table file stores.
//
// Choices made here, relied on by the tests:
// - Bytes 0x00-0x1F and 0x7F map to the same Unicode values and back, in
//   every code page.  ICU's IBM PC tables rotate 0x1A, 0x1C and 0x7F
//   (0x1A <-> U+001C, 0x1C <-> U+007F, 0x7F <-> U+001A); that rotation is
//   undone.
// - A byte ICU leaves unassigned maps to U+FFFD; a Unicode value below 256
//   that the code page lacks maps to 0x3F ('?').
// - From-Unicode tables hold round-trip mappings only (ICU's converters with
//   fallbacks off); one-way best fits reach the output through the shared
//   fallback table, and only when they are plain ASCII.
// - Default-ignorable characters (U+200B and the like), which ICU drops
//   without output, become '?' like every other character the code page
//   lacks: the library writes one byte for each character.
// - Code page 932: unassigned grid cells and unassigned lead bytes hold
//   U+FFFD.  Lead bytes 0xEF-0xF9 share grid rows with 0xE4-0xEE (the
//   grid's layout), so only the rows of 0xE4-0xEE are stored.
// - Code page 17316: its to-Unicode direct part is that of 932; its pair
//   list maps every assigned double-byte code to the code's character, or,
//   when that character's compatibility form is one character below U+0100
//   (fullwidth Latin letters, digits and punctuation, the ideographic
//   space), to that form.  1200 to 17316 holds the single-byte characters
//   of 932 (ASCII and the halfwidth katakana).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tablefile.h"

namespace icudata {

// The ICU converter (canonical name) pinned for a code page, or null.
// tables/default.manifest names the same converters.
const char *ConverterName(uint16_t cp);

// The two conversion tables of a code page, cp to 1200 and 1200 to cp,
// appended to out, from the named ICU converter.  For 932 these are the grid
// table and the from-Unicode table with its pair list; for 17316 the table
// with its double-byte pair list and the JIS X 0201 from-Unicode table.
// False with a message in error when the converter cannot be opened or does
// not fit the code page (a multi-byte converter for a single-byte page).
bool BuildCodePage(uint16_t cp, const std::string &converter, std::vector<tablefile::ConvTable> *out,
                   std::string *error);
// The same with the pinned converter.
bool BuildCodePage(uint16_t cp, std::vector<tablefile::ConvTable> *out, std::string *error);

// The fallback table: a pair list of Unicode value -> ASCII byte.  Taken from
// ICU's Latin-ASCII transliteration where it gives one printable ASCII
// character (é -> e, curly quotes -> straight ones, dashes -> '-', no-break
// space -> space; every quotation mark below U+3000 to a straight quote,
// double or single as its name says, or to its angle bracket), then from the one-way best fits of the given single-byte
// converters where every converter that has a best fit for a character
// agrees on the same printable ASCII byte.
bool BuildFallbackTable(const std::vector<std::string> &converters, tablefile::Bytes *out, std::string *error);

// The normalisation table: entry u is u without its diacritics (the
// canonical or compatibility decomposition with the combining marks
// removed, when that leaves one letter or digit; a space for every space
// character; letters with a stroke or bar, such as Ł and Ø, to their plain
// letter).  Every other entry is u itself.  The table ends after its last
// entry that changes a character, and at most at U+7FFE (65,534 bytes).
bool BuildNormTable(tablefile::Bytes *out, std::string *error);

} // namespace icudata
