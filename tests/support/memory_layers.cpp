/*
 * Implements the tFile calls and the IntlHeap pair in memory, with failures that tests can inject.
 * All state sits in three static records: files with their call log, the heap, and one run-wide
 * fault. File calls consult Injected for a fault and end in Record, which logs the outcome. Two
 * fault schemes coexist: a countdown per file operation or allocation, and a run fault that counts
 * all allocations or the file calls that reach Injected. Nothing is locked, so use it from one
 * thread.
 */
#include "memory_layers.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/heap.h"
#include "tfile.h"

namespace layers {
namespace {

// Keeps the path and not the bytes, so each read looks the contents up afresh.
struct OpenFile {
    std::string path;  // empty: the served bytes
    uint64_t position = 0;
};

struct Files {
    std::map<std::string, std::vector<uint8_t>> added;
    // Borrowed from the caller, who must keep the buffer alive until it is replaced or ClearFiles
    // runs.
    const uint8_t *served = nullptr;
    size_t servedSize = 0;
    std::map<uint32_t, OpenFile> open;
    // ClearFiles does not rewind this, so a handle kept from before it will not match a file
    // opened later.
    uint32_t nextHandle = 100;
    bool recording = true;
    std::vector<FileCall> calls;
    std::map<FileOp, std::pair<int, uint32_t>> opFaults;  // countdown, status
};

struct Heap {
    std::unordered_map<const void *, uint32_t> live;
    uint64_t allocations = 0;
    int failIn = 0;  // 0: no failure pending
    // Applies to each request by itself, not to the total of live blocks.
    uint32_t limit = 64u << 20;
    void (*badFree)() = nullptr;
};

// The two fail fields are 1-based positions counted from arming, and 0 means no fault of that
// kind. Arming either one resets the whole record, so they are not pending together.
struct RunFault {
    uint64_t failAllocation = 0;
    uint64_t failFileCall = 0;
    uint32_t fileStatus = 0;
    uint64_t allocations = 0;
    uint64_t fileCalls = 0;
    bool fired = false;
};

// Built on first use, as are the other two records, so static initialisers in other files can call
// this layer in any order.
Files &Fs()
{
    static Files files;
    return files;
}

Heap &H()
{
    static Heap heap;
    return heap;
}

RunFault &R()
{
    static RunFault fault;
    return fault;
}

// Counts a file call; the status of the run's fault when it is this one.
std::optional<uint32_t> RunFaultFires()
{
    RunFault &r = R();
    ++r.fileCalls;
    // Equality makes the fault fire once: armed for 3, calls 1 and 2 pass, call 3 fails and call 4
    // passes.
    if (r.failFileCall != 0 && r.fileCalls == r.failFileCall) {
        r.fired = true;
        return r.fileStatus;
    }
    return std::nullopt;
}

// The status of a fault injected for op, when this call is the one.
std::optional<uint32_t> OpFaultFires(FileOp op)
{
    auto &faults = Fs().opFaults;
    auto it = faults.find(op);
    // With nth 2, the first call lowers the countdown to 1 and passes; the second lowers it to 0
    // and fires.
    if (it == faults.end() || --it->second.first > 0)
        return std::nullopt;
    // Copied out first, because erase invalidates the iterator. The erase makes the fault
    // one-shot.
    uint32_t status = it->second.second;
    faults.erase(it);
    return status;
}

std::optional<uint32_t> Injected(FileOp op)
{
    // When the run fault fires, the countdown for op does not advance on that call.
    if (auto status = RunFaultFires())
        return status;
    return OpFaultFires(op);
}

// Returns the status even with recording off, so callers can log and return in one step.
uint32_t Record(FileCall call)
{
    if (Fs().recording)
        Fs().calls.push_back(call);
    return call.status;
}

bool IsTableFile(const char *path)
{
    static const char name[] = "TUINTL.TB";
    size_t n = std::strlen(path);
    // Compares the last nine characters; the length test keeps the pointer from landing before the
    // start of a shorter path.
    return n >= sizeof name - 1 && std::strcmp(path + n - (sizeof name - 1), name) == 0;
}

// The bytes of an open file.
void Contents(const OpenFile &file, const uint8_t **data, size_t *size)
{
    if (file.path.empty()) {
        *data = Fs().served;
        *size = Fs().servedSize;
        return;
    }
    const std::vector<uint8_t> &bytes = Fs().added[file.path];
    *data = bytes.data();
    *size = bytes.size();
}

} // namespace

void AddFile(const std::string &path, std::vector<uint8_t> bytes) { Fs().added[path] = std::move(bytes); }

void ServeTableFile(const uint8_t *data, size_t size)
{
    Fs().served = data;
    Fs().servedSize = size;
}

// The call log, recording flag and injected faults survive this.
void ClearFiles()
{
    Fs().added.clear();
    Fs().served = nullptr;
    Fs().servedSize = 0;
    Fs().open.clear();
}

int OpenFiles() { return static_cast<int>(Fs().open.size()); }
void RecordCalls(bool on) { Fs().recording = on; }
const std::vector<FileCall> &FileCalls() { return Fs().calls; }
void ClearCalls() { Fs().calls.clear(); }
void FailFileOp(FileOp op, int nth, uint32_t status) { Fs().opFaults[op] = {nth, status}; }
void ClearFileOpFaults() { Fs().opFaults.clear(); }

void SetHeapLimit(uint32_t bytes) { H().limit = bytes; }
void FailAllocationIn(int nth) { H().failIn = nth; }
uint64_t Allocations() { return H().allocations; }
void ClearAllocationCount() { H().allocations = 0; }
size_t LiveBlocks() { return H().live.size(); }

uint32_t BlockSize(const void *block)
{
    auto it = H().live.find(block);
    return it == H().live.end() ? 0 : it->second;
}

void OnBadFree(void (*report)()) { H().badFree = report; }

// Passing 0 injects nothing but restarts the counters, so a run can be measured before choosing
// which allocation to fail.
void FailNthAllocation(uint64_t nth)
{
    R() = {};
    R().failAllocation = nth;
}

void FailNthFileCall(uint64_t nth, uint32_t status)
{
    R() = {};
    R().failFileCall = nth;
    R().fileStatus = status;
}

bool FaultFired() { return R().fired; }
uint64_t AllocationsSinceArmed() { return R().allocations; }
uint64_t FileCallsSinceArmed() { return R().fileCalls; }

} // namespace layers

// ---- The file layer's four calls -------------------------------------------

using layers::FileOp;
using layers::Fs;

extern "C" uint32_t TFILE_CALL tFileOpen(const char *path, uint16_t mode, uint32_t *file)
{
    std::string name = path ? path : "";
    uint32_t status = 0;
    // Becomes true only when no added file has this name, so an added file wins over the served
    // bytes.
    bool served = false;
    if (auto injected = layers::Injected(FileOp::Open))
        status = *injected;
    else if (path == nullptr || std::strlen(path) > 263)
        status = TFILE_ERR_PATH;
    else if (mode != 65)
        status = TFILE_ERR_MODE;
    else if (Fs().added.count(name) == 0 && !(served = Fs().served != nullptr && layers::IsTableFile(path)))
        status = TFILE_ERR_OS_BASE + 2;
    // The caller's handle is written only on success.
    if (status == 0) {
        uint32_t handle = Fs().nextHandle++;
        Fs().open[handle] = {served ? std::string() : name, 0};
        *file = handle;
    }
    return layers::Record({FileOp::Open, 0, mode, 0, name, status});
}

extern "C" uint32_t TFILE_CALL tFileRead(uint32_t file, void *buffer, uint32_t count, uint32_t *got)
{
    if (got)
        *got = 0;
    uint32_t status = 0;
    uint32_t done = 0;
    auto it = Fs().open.find(file);
    if (auto injected = layers::Injected(FileOp::Read)) {
        status = *injected;
    } else if (it == Fs().open.end()) {
        status = TFILE_ERR_BAD_FILE;
    } else {
        const uint8_t *data = nullptr;
        size_t size = 0;
        layers::Contents(it->second, &data, &size);
        uint64_t position = it->second.position;
        // A position at or past the end leaves 0 bytes, avoiding unsigned wraparound.
        uint64_t left = position < size ? size - position : 0;
        // With 10 bytes, position 8 and count 4, two bytes are copied, the position becomes 10 and
        // the status is a short read.
        done = static_cast<uint32_t>(left < count ? left : count);
        // An empty file may have a null data pointer, which memcpy must not be given.
        if (done)
            std::memcpy(buffer, data + position, done);
        it->second.position += done;
        if (done < count)
            status = TFILE_ERR_SHORT_READ;
    }
    if (got)
        *got = done;
    return layers::Record({FileOp::Read, file, count, 0, "", status});
}

extern "C" uint32_t TFILE_CALL tFileSeek(uint32_t file, uint32_t offset, uint16_t origin, uint32_t *position)
{
    uint32_t status = 0;
    auto it = Fs().open.find(file);
    if (auto injected = layers::Injected(FileOp::Seek)) {
        status = *injected;
    } else if (it == Fs().open.end()) {
        status = TFILE_ERR_BAD_FILE;
    } else if (origin != 0) {
        status = TFILE_ERR_ORIGIN;
    } else {
        // An offset past the end is accepted; the next read that asks for bytes then reports a
        // short read.
        it->second.position = offset;
        if (position)
            *position = offset;
    }
    return layers::Record({FileOp::Seek, file, offset, origin, "", status});
}

extern "C" uint32_t TFILE_CALL tFileClose(uint32_t file)
{
    uint32_t status = 0;
    auto it = Fs().open.find(file);
    // Checked before Injected, unlike in the other calls, so closing an unknown handle neither
    // counts towards nor uses up a fault.
    if (it == Fs().open.end()) {
        status = TFILE_ERR_BAD_FILE;
    } else {
        Fs().open.erase(it);  // closed even when a failure is reported
        if (auto injected = layers::Injected(FileOp::Close))
            status = *injected;
    }
    return layers::Record({FileOp::Close, file, 0, 0, "", status});
}

// ---- The heap ----------------------------------------------------------------

void *IntlHeapAlloc(uint32_t size)
{
    auto &heap = layers::H();
    auto &run = layers::R();
    // Counted before any check, so failed allocations are included in both totals.
    ++heap.allocations;
    ++run.allocations;
    if (run.failAllocation != 0 && run.allocations == run.failAllocation) {
        run.fired = true;
        return nullptr;
    }
    // With failIn 2, one allocation passes and the next fails; the counter then rests at 0, which
    // disables it.
    if (heap.failIn > 0 && --heap.failIn == 0)
        return nullptr;
    if (size > heap.limit)
        return nullptr;
    // Exactly size bytes (at least one), so AddressSanitizer and memcheck
    // see a read one byte past a table; filled with a pattern so that
    // unread bytes are noticed.
    void *block = std::malloc(size ? size : 1);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0xA5, size ? size : 1);
    // Stores the requested size, which BlockSize reports.
    heap.live[block] = size;
    return block;
}

void IntlHeapFree(void *block)
{
    if (block == nullptr)
        return;
    auto &heap = layers::H();
    auto it = heap.live.find(block);
    // Unknown pointers are reported and not passed to free. A second free of a block also ends
    // here, unless its address has been handed out again.
    if (it == heap.live.end()) {
        if (heap.badFree)
            heap.badFree();
        return;
    }
    heap.live.erase(it);
    std::free(block);
}
