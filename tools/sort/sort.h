// The sort engine behind tintl sort: the parts shared by its files.
//
// A line is held as a record: its bytes (without the terminator) and its
// keys, extracted once when the line is read.  A key is what the library
// compares (UTF-16LE for UTF-8 and UTF-16 input, the bytes themselves for a
// single-byte code page), or for a numeric key its bytes as the ASCII
// characters they stand for in the input's encoding.  Records live in an
// arena while a run is sorted; runs that do not fit the memory budget are
// written to temporary files and merged.
//
// Lines end in the encoding's line feed (0x25 in EBCDIC, two bytes in
// UTF-16), or NUL with -z; output lines end in the same bytes.
#pragma once

#include "text/library.h"
#include "text/text.h"
#include "toolkit/output.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace cli::sort {

// One -k key.  Fields and characters count from 0 here; eword SIZE_MAX
// means the end of the line.
struct SortKey {
    size_t sword = 0, schar = 0, eword = SIZE_MAX, echar = 0;
    bool skipStartBlanks = false, skipEndBlanks = false;
    bool numeric = false, fold = false, reverse = false;
    bool own = false;  // modifiers of its own: the global ones do not apply
};

struct SortSettings {
    std::vector<SortKey> keys;  // after -k parsing; the whole line when none
    std::string tabText;        // -t as given (UTF-8, or one byte of the input's encoding)
    int tab = -1;               // -t separator byte, -1 for blank-separated fields
    bool zero = false;          // -z: lines end in NUL
    bool reverse = false, stable = false, unique = false, merge = false, debug = false;
    int check = 0;              // 1 for -c, 2 for -C (quiet)
    bool printKeys = false;     // --keys: each line's key in hex, in input order
    uint64_t memory = 0;        // -S, bytes (the largest given); the default when none is
    bool memoryGiven = false;
    unsigned threads = 0;       // --parallel; 0 until the default is set
    std::vector<std::string> tempDirs;
    std::string output, tablesOption;
    std::string language;
    bool languageGiven = false;
    int variant = -1;  // --variant; -1: the case- and accent-aware variant
    bool bytes = false;  // the POSIX locale's order: bytes (UTF-16: code units)
    uint16_t cmpFlags = 0;  // --fold-case: INTL_CMP_FOLD_CASE (Shift-JIS)
    uint32_t cp = CP_UTF8;
    bool signature = false;  // --encoding utf-16: byte-order marks read and written
    std::vector<std::string> files;

    // Derived once the settings are read.
    bool wide = false;         // UTF-16 input: two-byte terminators
    std::string terminator;    // the line feed or NUL, as the input encodes it
    bool needsTables = true;   // false for byte order in an encoding the tool reads itself
    std::array<uint8_t, 256> ascii{};  // the ASCII character each byte stands for, 0x80 for none
    std::array<uint8_t, 256> upper{};  // each byte with a-z as A-Z (-f in byte order)
};

// The order of a key, as tuIntlSortKey's flags: by default the
// multi-level order (primary, accents, case, code units), without its case
// level for a folding key; with --variant N that one variant, and 1
// (accent-aware, case-blind) for a folding key.
constexpr int kFoldVariant = 1;
uint16_t KeyFlags(const SortSettings &s, const SortKey &key);

// ---- sort_options.cpp ------------------------------------------------------
// Parses the arguments; returns -1 on success, else the exit status after a
// message.
int ParseSortArguments(int argc, char **argv, int first, SortSettings &s);
// The input encoding's line end, -t byte and ASCII bytes (after the
// arguments, with a handle for the table file); -1 on success, else the
// exit status after a message.
int SetEncodingBytes(IntlHandle *h, SortSettings &s);
// Parses a -S size ("64K", "1G", "10%", a bare number is KiB).
bool ParseSize(std::string_view text, uint64_t &bytes);

// ---- sort_keys.cpp ---------------------------------------------------------
// A line as the comparisons see it: its bytes, then its key block: keyCount
// lengths (uint32_t, unaligned), then each key's bytes, back to back.  bad
// marks a line that is not valid in the input encoding: it has no keys and
// sorts after every valid line, by its bytes.  The block is also what a
// spilled run holds, so that a merge compares without building keys again.
struct Record {
    const char *text;
    uint32_t length;
    uint32_t bad;
    // The first key's first 8 bytes as a big-endian number (zeros past its
    // end), when that key is compared by memcmp: most comparisons end
    // here, without reaching the line's block.
    uint64_t prefix = 0;
};
inline const char *KeysOf(const Record &r) { return r.text + r.length; }
// Appends a line and its key block to block; false for a line that is not
// valid in the encoding (then only the line is appended), with the byte
// offset of the fault in *badAt.
struct Comparer;
bool AppendRecord(Comparer &c, std::string_view line, std::string &block, size_t *badAt);
// The same into an emptied block.
inline bool BuildRecord(Comparer &c, std::string_view line, std::string &block, size_t *badAt)
{
    block.clear();
    return AppendRecord(c, line, block, badAt);
}
// The prefix of a record's block (see Record).
uint64_t KeyPrefix(const SortSettings &s, const char *block, uint32_t length, bool bad);
inline Record MakeRecord(const SortSettings &s, const char *block, uint32_t length, bool bad)
{
    return Record{block, length, bad ? 1u : 0u, KeyPrefix(s, block, length, bad)};
}
// The bytes of a record's line and key block.
size_t RecordSize(const SortSettings &s, const Record &r);
// The first key's bytes, where it is compared by memcmp.
std::string_view FirstKey(const SortSettings &s, const Record &r);
// The longest line: record lengths are 32 bits.
constexpr size_t kMaxLine = UINT32_MAX;

// One thread's comparisons, through its own handle.
struct Comparer {
    IntlHandle *h = nullptr;
    const SortSettings *s = nullptr;
    IntlStatus failure = INTL_OK;
};
// Orders two records: the keys in turn, then (unless -s or -u) the bytes;
// -r and the keys' r reverse.  With lastResort false the bytes are not
// consulted (the equality that -u and -c -u use).
int CompareRecords(Comparer &c, const Record &a, const Record &b, bool lastResort);
inline bool LastResort(const SortSettings &s) { return !s.stable && !s.unique; }
// Numbers as sort -n reads them: leading blanks, an optional '-', digits
// and a '.' fraction; anything else is zero.
int CompareNumbers(std::string_view a, std::string_view b);

// ---- sort_input.cpp --------------------------------------------------------
// Lines of one file in turn, with their numbers; a last line without a
// terminator is still a line.
struct LineReader {
    std::string name;  // "-" for standard input
    int fd = -1;
    bool ownFd = false;
    std::string buffer;
    size_t begin = 0, end = 0;  // unread bytes in buffer
    bool eof = false;
    uint64_t lineNumber = 0;
    size_t chunk = 1 << 20;
    bool sniff = false;   // a byte-order mark may start the file
    bool swap = false;    // it said big-endian: units are swapped as read
    size_t swapped = 0;   // buffer[0, swapped) is in little-endian order
};
// With signature (--encoding utf-16), a leading FF FE is dropped and a
// leading FE FF makes the file big-endian, read as little-endian text.
bool OpenReader(LineReader &r, const std::string &name, size_t chunk, bool signature = false);
void CloseReader(LineReader &r);
// The next line in *line (valid until the next call); false at the end or
// on a read error (then *failed is set, after a message).
bool NextLine(LineReader &r, const SortSettings &s, std::string_view *line, bool *failed);
// Reports a line that is not valid in the encoding (the first few; a count
// of the rest at the end through ReportBadLines).
// The lines in the buffer, as many whole ones as were read (at least one,
// read on as needed), with their terminators; valid until the next call.
// The caller counts them into lineNumber.  False at the end or on a read
// error (then *failed is set, after a message).
bool NextLines(LineReader &r, const SortSettings &s, std::string_view *lines, bool *failed);
void WarnBadLine(const SortSettings &s, const std::string &name, uint64_t lineNumber, std::string_view line, size_t at);
void ReportBadLines();

// ---- sort_output.cpp -------------------------------------------------------
// The output: standard output, or -o FILE written as output.h writes it
// (through an exclusive temporary renamed over FILE only after everything
// was written, so FILE may also be an input; symlinks written through,
// hard links kept; in a directory the user may not write, the temporary
// goes under the first -T directory and is copied into FILE).  It is
// opened only once all input is read.
// The lines are gathered into blocks, which a thread of their own writes
// while the next one fills.
struct OutputThread {
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::string block;  // being written while busy
    bool busy = false, stop = false, ok = true;
};
struct Output {
    output::File file;
    std::string pending;   // lines not yet handed to the writer
    bool started = false;  // a line was written
    std::unique_ptr<OutputThread> writer;
};
bool OpenSortOutput(Output &out, const SortSettings &s);
bool WriteLine(Output &out, const SortSettings &s, std::string_view line);
// Lines already with their terminators.
bool WriteBytes(Output &out, const SortSettings &s, std::string_view bytes);
// With ok, flushes, syncs and puts FILE in place; false after a message
// (FILE is then unchanged).  Without ok, drops what was written.  Ends the
// writer thread: every opened output is finished.
bool FinishSortOutput(Output &out, bool ok);

// ---- sort_memory.cpp -------------------------------------------------------
// Runs job(0..n-1), job 0 on the calling thread, the others on threads
// kept from one call to the next, which run with the cleanup signals
// blocked.  One caller at a time.
void RunParallel(size_t n, const std::function<void(size_t)> &job);
// Sorts a[0..n) with tmp[0..n) as scratch room, on the comparers' threads;
// equal records keep their order.  A failure of the library is left in the
// comparers.
void SortRecords(std::vector<Comparer> &comparers, Record *a, Record *tmp, size_t n, bool lastResort);

// ---- sort_runs.cpp ---------------------------------------------------------
// Temporary runs of records, each as numbers (LEB128) and bytes: the
// bytes its line shares with the previous line and the count of the rest,
// then the rest; 0 for a line without keys, else the keys' bytes plus 1,
// each key's length, and the key bytes coded against the previous
// record's as the line is.  Sorted neighbours share most of both, so a
// run is a fraction of the records' size.  The files are written and read
// in large aligned blocks that bypass the page cache where the file
// system allows it (copying pages in and out of the cache costs more than
// the disk here); a file is cut to its bytes when closed.
struct AlignedBuffer {
    char *data = nullptr;
    size_t size = 0;
    AlignedBuffer() = default;
    AlignedBuffer(const AlignedBuffer &) = delete;
    AlignedBuffer &operator=(const AlignedBuffer &) = delete;
    ~AlignedBuffer();
    bool Resize(size_t bytes);  // the contents are not kept
};
struct alignas(64) RunWriter {  // a cache line of its own: threads write runs side by side
    std::string path;
    int fd = -1;
    bool direct = false;
    AlignedBuffer *buffer = nullptr;  // shared by the runs written in turn
    size_t used = 0;
    uint64_t bytes = 0;  // bytes written
    int error = 0;       // the first failure's errno
    std::string line, keys;  // the last record's, which the next is coded against
};
// Creates the run under dir (CreateTemporary); false after a message.
bool OpenRunWriter(RunWriter &w, const std::string &dir, AlignedBuffer &buffer);
bool WriteRecord(RunWriter &w, const SortSettings &s, const Record &r);
bool WriteBytes(RunWriter &w, const void *data, size_t size);
// Writes what is buffered and closes; false after a message naming the
// file when any write, the cut or the close failed (or when !ok).
bool CloseRunWriter(RunWriter &w, bool ok);

struct RunReader {
    std::string path;
    int fd = -1;
    bool direct = false, eof = false;
    AlignedBuffer buffer;
    size_t chunk = 1 << 20, begin = 0, end = 0;
    size_t skip = 0;  // bytes of the first block read before the offset asked for
    std::string line, keys, block;  // the last record read, its block
};
// Reads from offset on (where a record starts afresh).
bool OpenRunReader(RunReader &r, const std::string &path, size_t chunk, uint64_t offset = 0);
// The next record (its text in the reader's buffer until the next call);
// false at the end or after a message (then *failed).
bool NextRecord(RunReader &r, const SortSettings &s, Record *record, bool *failed);
// The next bytes as they come (a file of lines, not records); false at
// the end or after a message (then *failed).
bool NextBytes(RunReader &r, std::string_view *bytes, bool *failed);
void CloseRunReader(RunReader &r);

// ---- sort_merge.cpp --------------------------------------------------------
// A temporary file for a run, created exclusively in dir and registered
// with the cleanup registry (toolkit/cleanup.h), which removes it at exit
// and on the signals that end the process; false after a message.
bool CreateTemporary(const std::string &dir, const std::string &stem, std::string &path, int &fd);

// Sorts the input files within the memory budget: runs sorted in memory on
// the comparers' threads, spilled and merged when the input does not fit.
// Returns the exit status.
int SortFiles(const SortSettings &s, std::vector<Comparer> &comparers, Output &out);
// -m: merges files that are already sorted.
int MergeFiles(const SortSettings &s, Comparer &c, Output &out);
// -c, -C: checks that the one input is sorted.
int CheckFile(const SortSettings &s, Comparer &c);
// --keys: writes each line as its key in hex, a tab and the line, in input
// order, so that other tools can sort or join by the key's bytes.
int WriteKeys(const SortSettings &s, Comparer &c, Output &out);

} // namespace cli::sort
