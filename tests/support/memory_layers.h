// One in-memory file layer and one fault-injecting heap, linked in place of
// the real ones by the unit tests (through fakes.h) and by the fuzz targets
// (through fuzz/support.h).  No test framework here: each side reports
// through its own wrapper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace layers {

// ---- Files ---------------------------------------------------------------

enum class FileOp { Open, Read, Seek, Close };

struct FileCall {
    FileOp op;
    uint32_t file;
    uint32_t arg;     // Read: byte count; Seek: offset; Open: mode
    uint16_t origin;  // Seek only
    std::string path; // Open only
    uint32_t status;
};

// A file under its exact path, copied.
void AddFile(const std::string &path, std::vector<uint8_t> bytes);
// Bytes served for any path ending in "TUINTL.TB" that is not added by
// AddFile; not copied, so they must outlive every open.  Null stops it.
void ServeTableFile(const uint8_t *data, size_t size);
// Forgets the files, the served bytes and the open handles.
void ClearFiles();
int OpenFiles();

// Calls are recorded while recording is on, as it is from the start.
void RecordCalls(bool on);
const std::vector<FileCall> &FileCalls();
void ClearCalls();

// The nth call of op from now on (1 = the next one) fails with status.
void FailFileOp(FileOp op, int nth, uint32_t status);
void ClearFileOpFaults();

// ---- Heap ----------------------------------------------------------------

// Blocks above this many bytes are refused, as a real heap refuses a broken
// file's request for gigabytes.
void SetHeapLimit(uint32_t bytes);
// The nth allocation from now on (1 = the next) fails; 0 disarms.
void FailAllocationIn(int nth);
uint64_t Allocations();  // since ClearAllocationCount
void ClearAllocationCount();
size_t LiveBlocks();
uint32_t BlockSize(const void *block);  // 0 if not a live block
// Called on a free of a block the heap did not hand out (which is then
// left alone).
void OnBadFree(void (*report)());

// ---- One fault in a whole run --------------------------------------------
// From now on the nth allocation, or the nth file call of any kind (1 = the
// next), fails; arming restarts both counts and disarms the other.  A file
// call failed so returns status.
void FailNthAllocation(uint64_t nth);
void FailNthFileCall(uint64_t nth, uint32_t status);
bool FaultFired();
uint64_t AllocationsSinceArmed();
uint64_t FileCallsSinceArmed();

} // namespace layers
