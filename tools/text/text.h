// The tool's text forms: code-page names, UTF-8 and UTF-16BE (which the
// tool converts itself; the library speaks UTF-16LE), text as the library
// takes it, and the bytes the tool splits text by; the options that name
// code pages and languages.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tintl.h"
#include "toolkit/toolkit.h"

// Unicode text travels between the tool and the library as host uint16_t
// arrays, which the library reads as little-endian units.
static_assert(std::endian::native == std::endian::little, "the tool assumes a little-endian host");

namespace cli {

// Code pages the tool converts itself; the library speaks UTF-16LE only.
constexpr uint32_t CP_UTF8 = 65001;
constexpr uint32_t CP_UTF16BE = 1201;

// ---- codepages.cpp --------------------------------------------------------
struct CodePageName {
    uint32_t cp;
    const char *name;
    const char *aliases[8];
    const char *description;
};
const CodePageName *FindCodePageName(uint32_t cp);
// By number or any name or alias, matched loosely (case and punctuation
// ignored); "cp437", "IBM437" and "437" are one code page.
std::optional<uint32_t> ParseCodePage(std::string_view name);
std::string CodePageLabel(uint32_t cp);  // "windows-1252", or "cp4711"
// Names that mean UTF-16 with a byte-order mark: read in the order the
// mark gives, and without it (little-endian, the library's order, when
// there is none); "utf-16" is written as FF FE and little-endian.
// utf-16le and utf-16be name one order and no mark, as for iconv.
bool IsSignatureName(std::string_view name, bool reading);
// The tool's own encodings, which need no table.
inline bool IsToolEncoding(uint32_t cp) { return cp == CP_UTF8 || cp == CP_UNICODE || cp == CP_UTF16BE; }

// ---- utf8.cpp -------------------------------------------------------------
// Length of the well-formed UTF-8 sequence at p (1 to 4), 0 when malformed,
// -1 when it may still be completed by bytes beyond n.
int Utf8SequenceLength(const uint8_t *p, size_t n);
// Appends the UTF-8 form of units[0] (and of the pair it makes with
// units[1], in which case it returns 2); a lone surrogate is written as
// its three-byte form, so callers catch those first.
size_t AppendUtf8(std::string &out, const uint16_t *units, size_t n);
// Writes the UTF-8 form of units[0] (or of a pair) to out, which has room
// for 4 bytes; returns the bytes written and sets *used to 1 or 2.
size_t PutUtf8(uint8_t *out, const uint16_t *units, size_t n, size_t *used);
// Decodes one well-formed sequence of len bytes (from Utf8SequenceLength)
// into one or two units at out; returns the units written.
size_t DecodeUtf8(const uint8_t *p, int len, uint16_t *out);
// Decodes in[0..n) into out (room for n units) up to its end or the first
// sequence that is malformed or incomplete; *consumed and *produced give
// how far it got.
// The instructions the runs below use: the portable code, SSE2 (x86-64's
// baseline) or AVX2, the best the processor has unless told (the tests
// run each against the portable code).
enum class Simd : uint8_t { Portable, Sse2, Avx2 };
Simd BestSimd();
enum class Utf8Stop { End, Malformed, Incomplete };
Utf8Stop DecodeUtf8Run(const uint8_t *in, size_t n, uint16_t *out, size_t *consumed, size_t *produced,
                       Simd simd = BestSimd());
// Encodes in[0..m) into UTF-8 at *out (room for 3 bytes a unit) up to the
// end or the first surrogate; returns the units encoded and advances *out.
size_t EncodeUtf8Run(const uint16_t *in, size_t m, uint8_t **out, Simd simd = BestSimd());
// The first unit of in[0..m) equal to u; m when none is.
size_t FindUnit(const uint16_t *in, size_t m, uint16_t u, Simd simd = BestSimd());
// Decodes well-formed UTF-8 into UTF-16; false with the offset of the
// first malformed byte.
bool Utf8ToUnits(std::string_view text, std::vector<uint16_t> &units, size_t *badOffset = nullptr);
std::string UnitsToUtf8(std::span<const uint16_t> units);
inline bool IsHighSurrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
// "U+20AC", or "U+1F600" for a pair.
std::string CharName(uint32_t c);

// ---- text.cpp -------------------------------------------------------------
// Text in a code page as the library takes it: UTF-8 and UTF-16BE become
// UTF-16LE (code page 1200); every other code page stays as it is.
struct Text {
    uint32_t cp;        // the code page the library sees
    std::string bytes;  // in that code page
};
// Converts input in code page cp; false with a message for malformed UTF-8.
bool ToLibraryText(std::string_view input, uint32_t cp, const std::string &where, Text &text);
// The inverse of ToLibraryText.
std::string FromLibraryText(std::string_view bytes, uint32_t libraryCp, uint32_t cp);

// The bytes the tool splits text by (line feeds, tabs, blanks, -t, the
// digits of -n) in the input's code page.  A single-byte page has them
// where its table to Unicode puts them: EBCDIC's line feed is 0x25, its
// 0x0A another control.  The table to Unicode decides, not a translation
// of U+000A into the page: a line ends where the text holds a line feed,
// and a page without one would translate it to the "?" the library puts
// for what the page lacks, cutting lines at question marks.  Sorting and
// comparing read that table anyway; the one from Unicode may be missing.
// UTF-8 and Shift-JIS have ASCII's bytes; UTF-16 has its units.
struct TextBytes {
    uint32_t cp = CP_UTF8;
    std::array<uint16_t, 256> units{};  // what each byte decodes to; 0xFFFF for none
};
// Reads a single-byte page's table through h; false with the status.
IntlStatus ReadTextBytes(IntlHandle *h, uint32_t cp, TextBytes &text);
// The lowest byte that decodes to u, -1 when none does.
int ByteOf(const TextBytes &text, uint16_t u);
// Character c (below U+0080) in the input's form: one byte, or a UTF-16
// unit; a page without it has it at its ASCII byte (0x0A for a line feed).
std::string Encoded(const TextBytes &text, char c);
// The first sep in text at or after from, on a unit boundary for a
// two-byte sep; npos when none.
size_t FindEncoded(std::string_view text, size_t from, std::string_view sep);

// ---- options.cpp ----------------------------------------------------------
// A code page option; false with a message.
bool CodePageOption(const std::string &value, uint32_t &cp);
// The same for the code page of a text read or written; refuses 17316,
// which is no text's page.
bool TextCodePageOption(const std::string &value, uint32_t &cp);
// The options of the subcommands that compare (--language, --variant,
// --fold-case, --ignore-left-tail, --ignore-right-tail): true when o is one,
// with ok false for a bad value.
bool CompareOption(const Option &o, uint16_t &flags, std::string &language, bool &ok);

} // namespace cli
