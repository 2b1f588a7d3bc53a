// A heap that tracks live blocks and fails the nth allocation on request.
#include <cstdlib>
#include <cstring>
#include <map>

#include "fakes.h"
#include "platform/heap.h"

namespace fakes {
namespace {

struct Heap {
    std::map<const void *, uint32_t> live;
    uint64_t allocations = 0;
    int failIn = 0;  // 0 = no failure pending
};

Heap &H()
{
    static Heap heap;
    return heap;
}

constexpr uint32_t MAX_BLOCK = 64u << 20;

} // namespace

void FailAllocation(int nth) { H().failIn = nth; }
uint64_t Allocations() { return H().allocations; }
size_t LiveBlocks() { return H().live.size(); }

uint32_t BlockSize(const void *block)
{
    auto it = H().live.find(block);
    return it == H().live.end() ? 0 : it->second;
}

void ResetFiles();

void Reset()
{
    ResetFiles();
    H().allocations = 0;
    H().failIn = 0;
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

void *IntlHeapAlloc(uint32_t size)
{
    auto &heap = fakes::H();
    ++heap.allocations;
    if (heap.failIn > 0 && --heap.failIn == 0)
        return nullptr;
    // A broken table file can ask for gigabytes; the fake heap runs out.
    if (size > fakes::MAX_BLOCK)
        return nullptr;
    // Exactly size bytes (at least one), so AddressSanitizer sees any read
    // past the block; filled with a pattern so unread bytes are noticed.
    void *block = std::malloc(size ? size : 1);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0xA5, size ? size : 1);
    heap.live[block] = size;
    return block;
}

void IntlHeapFree(void *block)
{
    if (block == nullptr)
        return;
    auto &heap = fakes::H();
    auto it = heap.live.find(block);
    if (it == heap.live.end()) {
        ADD_FAILURE() << "free of a block the heap did not hand out";
        return;
    }
    heap.live.erase(it);
    std::free(block);
}
