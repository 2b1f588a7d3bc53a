// What every fuzz target shares: an in-memory file layer and a heap that
// count what they hand out and fail on request (the fuzz targets' view of
// tests/support/memory_layers.h), buffers that end against an inaccessible
// page, and a check that stops the run with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// Stops the process (abort) with the message when ok is false, so both
// libFuzzer and the replay programs report the input.
void Check(bool ok, const char *what);

// ---- File layer ----------------------------------------------------------
// The table file that tFileOpen serves for any path ending in "TUINTL.TB";
// the bytes are not copied and must outlive the handle.
void ServeTableFile(const uint8_t *data, size_t size);
int OpenFiles();

// Status of a file call failed on purpose; distinct from every tintl code.
constexpr uint32_t INJECTED_FILE_ERROR = 0x1F00;

// ---- Heap ----------------------------------------------------------------
// Blocks above this size are refused, as a real heap refuses a broken
// file's request for gigabytes.
constexpr uint32_t HEAP_LIMIT = 16u << 20;
void SetHeapLimit(uint32_t bytes);  // a lower bound for one input; 0 = HEAP_LIMIT
size_t LiveBlocks();

// ---- Faults --------------------------------------------------------------
// From now on, the nth allocation or the nth file call (1 = the next) fails;
// 0 disarms.  Counters restart at every call.
void FailAllocation(uint64_t nth);
void FailFileCall(uint64_t nth);
bool FaultFired();  // the armed fault has happened
uint64_t AllocationsSinceArmed();
uint64_t FileCallsSinceArmed();

// ---- Guarded buffers -----------------------------------------------------
// size bytes that end exactly where an inaccessible page begins (also for
// size 0: the pointer is then the guard page itself), so a read or write
// one byte past the end faults at once.
struct Guarded {
    uint8_t *data = nullptr;
    size_t size = 0;
    void *base = nullptr;
    size_t mapped = 0;
    bool readOnly = false;

    Guarded() = default;
    // atStart: the buffer begins right after an inaccessible page instead,
    // to catch a read before its first byte.
    Guarded(size_t size, uint8_t fill, bool atStart = false);
    Guarded(const void *bytes, size_t size, bool atStart = false);
    Guarded(Guarded &&other) noexcept { *this = static_cast<Guarded &&>(other); }
    Guarded &operator=(Guarded &&other) noexcept;
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;
    ~Guarded();

    // Makes the buffer read-only, so that a write to an input faults too.
    void Protect();
};

// Little-endian reads from fuzz input.
struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    uint8_t U8() { return at < size ? data[at++] : 0; }
    uint16_t U16() { uint16_t lo = U8(); return static_cast<uint16_t>(lo | U8() << 8); }
    uint32_t U32() { uint32_t lo = U16(); return lo | static_cast<uint32_t>(U16()) << 16; }
    size_t Left() const { return size - at; }
    const uint8_t *Rest() const { return data + at; }
};

} // namespace fuzz
