// The conversion engine behind tintl convert, shared by its source files
// and the command (tools/cli/convertcmd.cpp: options, the run over the files,
// the output).
//
//   convert_forms.cpp    the code forms: decoding blocks into UTF-16,
//                        malformed input, signatures (byte-order marks)
//   convert_judge.cpp    encoding UTF-16 into the target, judging which
//                        characters it lacks, stand-ins, the messages
//   progress.cpp         the progress bar on a terminal
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text/library.h"
#include "text/text.h"
#include "convert/marks.h"

namespace cli {

enum class Form { Utf8, Utf16le, Utf16be, Sjis, Single };
Form FormOf(uint32_t cp);

enum : uint8_t { kUnknown = 0, kExact = 1, kLossy = 2 };
constexpr uint32_t kExactEntry = 1u << 31;

// Kinds of problem, each reported at most kMessageLimit times a file,
// then counted.
enum class Kind { Lossy, Malformed, Count };
constexpr int kMessageLimit = 10;

// A vector whose growth leaves the new elements unset: the buffers of a
// block are written whole before they are read.
template <typename T>
struct Unset : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = Unset<U>;
    };
    Unset() = default;
    template <typename U>
    Unset(const Unset<U> &) noexcept
    {
    }
    template <typename U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T>
using Buffer = std::vector<T, Unset<T>>;

// The tables of one entry per UTF-16 unit, all zero at first: one block
// from calloc, whose fresh pages cost nothing until a unit's entry is
// written.
struct FreeTables {
    void operator()(void *p) const noexcept { std::free(p); }
};

struct Converter {
    IntlHandle *h = nullptr;
    uint32_t fromCp = 0, toCp = 0;
    Form from = Form::Single, to = Form::Single;
    Form fileFrom = Form::Single;  // this file's form (a signature may pick the byte order)
    bool drop = false;             // -c or TO//IGNORE
    bool dropInput = false;        // FROM//IGNORE: malformed and undefined input dropped
    bool translit = false;         // //TRANSLIT: stand-ins asked for
    bool silent = false;           // -s: no message per character
    bool verbose = false;          // --verbose: name each file
    bool readSignature = false;    // -f utf-16: a byte-order mark picks the order and is removed
    bool removeSignature = false;  // --remove-signature
    bool haveReverse = false;      // a table from the target back to UTF-16
    // Per UTF-16 unit: verdict, output length and first output byte in the
    // target (single-byte and Shift-JIS targets only).
    std::unique_ptr<uint8_t[], FreeTables> tables;  // holds the four below
    uint8_t *verdict = nullptr, *outLen = nullptr;
    uint16_t *outBytes = nullptr;  // the library's output: first byte, then second
    // The same for the exact units: kExactEntry | length << 16 | bytes; 0
    // for the others and those not judged yet.
    uint32_t *exactOut = nullptr;
    uint16_t identityBelow = 0;  // the units from NUL on that the target has at their own bytes
    uint16_t identityFrom = 0x100;  // single-byte targets: the units from here to 0xFF are at their own bytes
    bool asciiJudged = false;    // identityBelow is known (from the first text on)
    Buffer<uint16_t> units;
    Buffer<uint8_t> out;
    FILE *output = nullptr;
    std::string signature;  // written before the first byte of text: an empty text gets none
    std::vector<size_t> composed;  // units decoded from a letter and a mark (windows-1258), in order
    // The file being converted.
    std::string name;
    uint64_t counts[static_cast<int>(Kind::Count)] = {};
    bool failed = false;    // library or write failure: status 2
    bool stopped = false;   // malformed input without -c, or a read error
    uint64_t replaced = 0;  // characters replaced without -c or //TRANSLIT, all files
};

// ---- convert_forms.cpp ----------------------------------------------------
enum class Problem { None, Malformed, Incomplete };
struct Decoded {
    size_t consumed = 0;  // bytes decoded into c.units
    Problem problem = Problem::None;
    size_t badLen = 0;    // bytes of the malformed sequence at consumed
    std::string what;     // "malformed UTF-8", "undefined in ISO-8859-8"
};
// Decodes as much of in[0..n) as forms whole characters into c.units; at
// the end of the input an incomplete character is a problem, otherwise it
// is left for the next block.  False after a library failure.
bool Decode(Converter &c, const uint8_t *in, size_t n, bool eof, Decoded &d);
// Where the k-th unit decoded from chunk came from, in bytes from its start.
size_t SourceOffset(const Converter &c, const uint8_t *chunk, size_t n, size_t k);
// The length of a signature at the start of a file in[0..n) that the
// options remove, and the form it selects (c.fileFrom otherwise).
size_t SignatureLength(const Converter &c, const uint8_t *in, size_t n, Form &form);
// The signature bytes of a Unicode form ("" for others).
std::string SignatureOf(Form form);

// windows-1258 holds few precomposed Vietnamese letters and five combining
// marks: as iconv does, the tool writes a letter the page lacks as its base
// letter and mark when the page has both, and reads such a pair back as the
// precomposed letter.  The library's answer for each character is its own.
constexpr uint32_t kCpVietnamese = 1258;
// The decompositions of u into a letter and one of the page's marks: the
// first of them, the others after it (the same precomposed), end the end.
const Decomposition *FindDecomposition(uint16_t u, const Decomposition **end);

// ---- convert_judge.cpp ----------------------------------------------------
// Makes the tables of verdicts (all unknown); false with a message.
bool NewTables(Converter &c);
// Judges the target's ASCII once: how far from NUL on it has each
// character at its own byte (c.identityBelow).  False after a library
// failure.
bool JudgeAscii(Converter &c);
// Encodes c.units (decoded from chunk, which starts at byte base of the
// file) into the target and writes them.
bool Encode(Converter &c, const uint8_t *chunk, size_t chunkLen, uint64_t base);
bool Write(Converter &c, const void *data, size_t size);
// Whether the problem's message is to be written (counted either way).
bool Report(Converter &c, Kind kind);
// The count after the first messages, at the end of a file.
void ReportRest(Converter &c);
bool Library(Converter &c, IntlStatus status);
// The //TRANSLIT stand-in of a code point (ASCII), nullptr when none.
const char *FindStandIn(uint32_t cp);
// Every stand-in, a line each: U+XXXX, the character, the stand-in.
void ListStandIns(FILE *out);

// ---- progress.cpp ---------------------------------------------------------
struct Progress {
    bool on = false;
    uint64_t total = 0;
    int shown = -1;
};
// On when stderr is a terminal and the file is larger than 8 MiB.
Progress StartProgress(const std::string &name);
void ShowProgress(Progress &progress, uint64_t done);
void EndProgress(Progress &progress);

} // namespace cli
