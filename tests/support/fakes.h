// Fault-injecting stand-ins for the file layer and the heap, linked into the
// test programs in place of the real ones: the unit tests' view of
// memory_layers.h, which the fuzz targets share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_layers.h"
#include "tablefile.h"

namespace fakes {

using layers::FileCall;
using layers::FileOp;

// In-memory files, by the exact path tFileOpen receives.
void AddFile(const std::string &path, tablefile::Bytes bytes);

// Every call made since the last reset, in order.
const std::vector<FileCall> &FileCalls();
int CountCalls(FileOp op);
int OpenFiles();

// The nth call of op from now on (1 = the next one) fails with status.
void FailFileCall(FileOp op, int nth, uint32_t status);
constexpr uint32_t FAKE_FILE_ERROR = 0x1F00;

// Heap: the nth allocation from now on (1 = the next) fails.
void FailAllocation(int nth);
uint64_t Allocations();   // since the last reset
size_t LiveBlocks();      // blocks not yet freed
uint32_t BlockSize(const void *block);  // 0 if not a live block

// The kernels translation may choose (cpu/level.h): the highest this
// processor has (lowered by TINTL_TEST_CPU), and a level forced until the
// next ForceCpuLevel (never above the detected one).
uint32_t DetectedCpuLevel();
void ForceCpuLevel(uint32_t level);

// Clears files, counters and injected faults (not live blocks).
void Reset();
void ResetCounters();

// Base fixture: resets the fakes and fails the test when a heap block or a
// file is left behind.
class FakeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    size_t liveAtStart_ = 0;
};

} // namespace fakes
