/*
 * Forwards the fuzz targets' fault, file and heap controls to the shared in-memory layers, and
 * builds buffers bounded by inaccessible pages. A buffer takes its mapping from a pool keyed by
 * data-page count, or maps a new one. Its destructor makes the pages writable again and gives the
 * mapping back, so pooled mappings can be refilled without another mprotect.
 */
#include "support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "memory_layers.h"

namespace fuzz {

void Check(bool ok, const char *what)
{
    if (ok)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// ---- Faults, files and heap: the shared in-memory layers -----------------

namespace {

// The fuzz targets' settings: a lower heap bound, no record of calls (runs
// make millions), and a free of a foreign block stops the run.
[[maybe_unused]] const bool configured = [] {
    layers::SetHeapLimit(HEAP_LIMIT);
    layers::RecordCalls(false);
    layers::OnBadFree([] { Check(false, "free of a block the heap did not hand out"); });
    return true;
}();

} // namespace

void FailAllocation(uint64_t nth) { layers::FailNthAllocation(nth); }
void FailFileCall(uint64_t nth) { layers::FailNthFileCall(nth, INJECTED_FILE_ERROR); }
bool FaultFired() { return layers::FaultFired(); }
uint64_t AllocationsSinceArmed() { return layers::AllocationsSinceArmed(); }
uint64_t FileCallsSinceArmed() { return layers::FileCallsSinceArmed(); }

void ServeTableFile(const uint8_t *data, size_t size) { layers::ServeTableFile(data, size); }
int OpenFiles() { return layers::OpenFiles(); }

size_t LiveBlocks() { return layers::LiveBlocks(); }
// An input can only lower the bound: 4096 stays 4096, while 0 or 32 MiB gives HEAP_LIMIT.
void SetHeapLimit(uint32_t bytes) { layers::SetHeapLimit(bytes && bytes < HEAP_LIMIT ? bytes : HEAP_LIMIT); }

// ---- Guarded buffers -----------------------------------------------------

namespace {

size_t PageSize()
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

} // namespace

// Mappings are kept for reuse, by their number of data pages: mapping and
// unmapping for every buffer would cost more than the calls under test.
std::map<size_t, std::vector<void *>> &Pool()
{
    static std::map<size_t, std::vector<void *>> pool;
    return pool;
}

Guarded::Guarded(size_t n, uint8_t fill, bool atStart)
{
    size_t page = PageSize();
    size_t pages = (n + page - 1) / page;
    // One guard page lies on each side of the data pages. With 4096-byte pages, n = 5000 needs 2
    // data pages and maps 16384 bytes; n = 0 maps the two guards alone.
    mapped = (pages + 2) * page;
    auto &free = Pool()[pages];
    if (!free.empty()) {
        base = free.back();
        free.pop_back();
    } else {
        base = mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        Check(base != MAP_FAILED, "mmap of a guarded buffer");
        if (pages)
            Check(mprotect(static_cast<uint8_t *>(base) + page, pages * page, PROT_READ | PROT_WRITE) == 0, "mprotect");
    }
    uint8_t *first = static_cast<uint8_t *>(base) + page;
    // Placed at the end, 5000 bytes start 3192 bytes into the 8192 data bytes and stop at the rear
    // guard. With atStart, an overrun within the last page's slack does not fault.
    data = atStart && n ? first : first + pages * page - n;
    size = n;
    if (n)
        std::memset(data, fill, n);
}

Guarded::Guarded(const void *bytes, size_t n, bool atStart) : Guarded(n, 0, atStart)
{
    // An empty source may have a null pointer, which memcpy must not be given even for zero bytes.
    if (n)
        std::memcpy(data, bytes, n);
}

Guarded &Guarded::operator=(Guarded &&other) noexcept
{
    // Swapping hands this buffer's old mapping to other, whose destructor releases it; a
    // move-constructed source is left empty.
    std::swap(data, other.data);
    std::swap(size, other.size);
    std::swap(base, other.base);
    std::swap(mapped, other.mapped);
    std::swap(readOnly, other.readOnly);
    return *this;
}

Guarded::~Guarded()
{
    if (!base)
        return;
    size_t page = PageSize();
    size_t pages = mapped / page - 2;
    // The next user of a pooled mapping fills it at once and would fault on read-only pages.
    if (readOnly)
        Check(mprotect(static_cast<uint8_t *>(base) + page, pages * page, PROT_READ | PROT_WRITE) == 0, "mprotect");
    // Large mappings are returned to the system, so the pool does not hold on to them.
    if (pages > 64) {
        munmap(base, mapped);
        return;
    }
    Pool()[pages].push_back(base);
}

void Guarded::Protect()
{
    size_t page = PageSize();
    size_t pages = (size + page - 1) / page;
    if (pages)
        Check(mprotect(static_cast<uint8_t *>(base) + page, pages * page, PROT_READ) == 0, "mprotect");
    readOnly = pages != 0;
}

} // namespace fuzz
