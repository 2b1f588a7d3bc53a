// Conversion, fallback and normalisation tables read from ICU's converters
// and Unicode data, in the byte form the table file stores.
//
// A single-byte page comes from an ICU converter or from a mapping file in
// the unicode.org format (tables/mappings/: "0xE6 0x00B5 # MICRO SIGN", one
// byte a line, a byte without a value undefined).
//
// Choices made here, relied on by the tests:
// - Where a page's bytes 0x00-0x1F and 0x7F hold the controls U+0000-U+001F
//   and U+007F in any order, each maps to itself and back.  ICU's IBM PC
//   tables rotate 0x1A, 0x1C and 0x7F (0x1A <-> U+001C, 0x1C <-> U+007F,
//   0x7F <-> U+001A); that rotation is undone.  EBCDIC pages, whose
//   controls lie elsewhere, keep their source's mapping (0x25 is LF there).
// - A byte the source leaves unassigned maps to U+FFFD; a Unicode value
//   below 256 that the code page lacks maps to 0x3F ('?', and SUB in
//   EBCDIC, its substitution character).
// - From-Unicode tables hold the source's round-trip mappings (ICU's
//   converters with fallbacks off; for a value several bytes of a mapping
//   file hold, the first byte) and the owner's best fits where a best-fit
//   file is given; other one-way best fits reach the output through the
//   shared fallback table, and only when they are plain ASCII.  Two
//   one-way additions: a printable ASCII character the page lacks while its
//   byte holds another character (864's 0x25 is the Arabic percent sign)
//   encodes to that byte; and on a page whose letters are not at their ASCII
//   bytes (EBCDIC) each fallback stand-in is stored as the page's own byte
//   for it (its question mark where it lacks the stand-in), since the
//   library's fallback step writes the ASCII byte itself.
// - Default-ignorable characters (U+200B and the like), which ICU drops
//   without output, become '?' like every other character the code page
//   lacks: the library writes one byte for each character.
// - Code page 932 from the owner's best-fit file: unassigned grid cells
//   and lead bytes hold U+FFFD.  Lead bytes 0xEF-0xF9 share grid rows with
//   0xE4-0xEE (the grid's layout), so only the rows of 0xE4-0xEE are
//   stored; the library computes the user-defined codes of 0xF0-0xF9 and
//   reads 0xEF as no character, and the file must say the same of them.
//   1200 to 932 holds every mapping of the file's WCTABLE, best fits
//   included.  From an ICU converter, the round-trip mappings only.
// - Code page 17316: its to-Unicode direct part is that of 932; its pair
//   list maps every assigned double-byte code to the code's character, or,
//   when that character's compatibility form is one character below U+0100
//   (fullwidth Latin letters, digits and punctuation, the ideographic
//   space), to that form.  1200 to 17316 holds the single-byte characters
//   of 932 (ASCII and the halfwidth katakana), and from the owner's file
//   its one-byte best fits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tablefile.h"

namespace icudata {

// The ICU converter (canonical name) pinned for a code page, or null when
// ICU lacks the page.  tables/default.manifest names the same converters
// where it builds a page from ICU.
const char *ConverterName(uint16_t cp);
// The single-byte code pages that have a pinned converter.
std::vector<uint16_t> PinnedSingleBytePages();

// Where a page's data comes from: a mapping file's path when not empty,
// else the named ICU converter; and the owner's best-fit file (bestfit*.txt,
// the format of the owner's Windows tables), when not empty.  With neither
// a mapping nor a converter the best-fit file is the page's only source;
// otherwise it adds to the source what the source leaves out: the bytes it
// leaves undefined, as the owner reads them, and the owner's one-way best
// fits from Unicode.  Where both define a byte or a round trip they must
// agree.
struct PageSource {
    std::string converter;
    std::string mapping;
    std::string bestFit;
};

// An owner's best-fit file: what each single byte reads as (U+FFFD: none,
// and for each lead byte), the double-byte codes (lead * 256 + trail) it
// defines, and what each Unicode value writes (a byte, or lead * 256 +
// trail), best fits included.  A double-byte record whose value is the
// file's default character (CPINFO) at a code other than the one that
// character writes is the file's placeholder for a lead byte without
// characters (932's 0x8540, 0xEF40), not a character.
struct OwnerTable {
    bool doubleByte = false;
    std::array<uint16_t, 256> singles{};
    std::array<bool, 256> lead{};
    std::vector<tablefile::Pair> codes;  // sorted by code
    std::vector<tablefile::Pair> wide;   // sorted by Unicode value
};

// False with "path:line: problem" in error for a file that does not follow
// the format.
bool ReadBestFitFile(const std::string &path, OwnerTable *table, std::string *error);

// A mapping file's bytes: the Unicode value of each, U+FFFD for a byte the
// file leaves undefined or does not list.  False with "path:line: problem"
// in error for a line that is not a byte and a value, or a byte given twice.
bool ReadMappingFile(const std::string &path, std::array<uint16_t, 256> *toUnicode, std::string *error);

// The two conversion tables of a code page from its source, with the
// fallback table's stand-ins (its pairs) for pages that need them.
bool BuildCodePage(uint16_t cp, const PageSource &source, const std::vector<tablefile::Pair> &standIns,
                   std::vector<tablefile::ConvTable> *out, std::string *error);

// The two conversion tables of a code page, cp to 1200 and 1200 to cp,
// appended to out, from the named ICU converter.  For 932 these are the grid
// table and the from-Unicode table with its pair list; for 17316 the table
// with its double-byte pair list and the JIS X 0201 from-Unicode table.
// False with a message in error when the converter cannot be opened or does
// not fit the code page (a multi-byte converter for a single-byte page).
bool BuildCodePage(uint16_t cp, const std::string &converter, std::vector<tablefile::ConvTable> *out,
                   std::string *error);
// Whether ICU opens the named converter; false with a message in error.
bool CanOpenConverter(const std::string &name, std::string *error);

// The same without stand-ins, and with the pinned converter.
bool BuildCodePage(uint16_t cp, std::vector<tablefile::ConvTable> *out, std::string *error);

// The fallback table: a pair list of Unicode value -> ASCII byte.  Taken from
// ICU's Latin-ASCII transliteration where it gives one printable ASCII
// character (é -> e, curly quotes -> straight ones, dashes -> '-', no-break
// space -> space; every quotation mark below U+3000 to a straight quote,
// double or single as its name says, or to its angle bracket), then from the one-way best fits of the given single-byte
// converters where every converter that has a best fit for a character
// agrees on the same printable ASCII byte (converters whose letters are not
// at the ASCII bytes, EBCDIC, are not asked).  The pairs also to *pairs.
bool BuildFallbackTable(const std::vector<std::string> &converters, tablefile::Bytes *out, std::string *error,
                        std::vector<tablefile::Pair> *pairs = nullptr);

// The normalisation table: entry u is u without its diacritics (the
// canonical or compatibility decomposition with the combining marks
// removed, when that leaves one letter or digit; a space for every space
// character; letters with a stroke or bar, such as Ł and Ø, to their plain
// letter).  Every other entry is u itself.  The table ends after its last
// entry that changes a character, and at most at U+7FFE (65,534 bytes).
bool BuildNormTable(tablefile::Bytes *out, std::string *error);

} // namespace icudata
