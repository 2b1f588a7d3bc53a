// The unit tests' view of the fault-injecting heap (memory_layers.cpp).
#include "fakes.h"

namespace fakes {
namespace {

// A free of a block the heap did not hand out fails the running test.
[[maybe_unused]] const bool reportsBadFrees = [] {
    layers::OnBadFree([] { ADD_FAILURE() << "free of a block the heap did not hand out"; });
    return true;
}();

} // namespace

void FailAllocation(int nth) { layers::FailAllocationIn(nth); }
uint64_t Allocations() { return layers::Allocations(); }
size_t LiveBlocks() { return layers::LiveBlocks(); }
uint32_t BlockSize(const void *block) { return layers::BlockSize(block); }

void ResetFiles();

void Reset()
{
    ResetFiles();
    layers::ClearAllocationCount();
    layers::FailAllocationIn(0);
}

void FakeTest::SetUp()
{
    Reset();
    liveAtStart_ = LiveBlocks();
}

void FakeTest::TearDown()
{
    EXPECT_EQ(LiveBlocks(), liveAtStart_) << "heap blocks leaked";
    EXPECT_EQ(OpenFiles(), 0) << "table file left open";
}

} // namespace fakes
