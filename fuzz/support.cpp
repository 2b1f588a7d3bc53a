#include "support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_set>
#include <utility>

#include "platform/heap.h"
#include "tfile.h"

namespace fuzz {

void Check(bool ok, const char *what)
{
    if (ok)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// ---- Faults --------------------------------------------------------------

namespace {

struct Faults {
    uint64_t failAllocation = 0;
    uint64_t failFileCall = 0;
    uint64_t allocations = 0;
    uint64_t fileCalls = 0;
    bool fired = false;
};

uint32_t heapLimit = HEAP_LIMIT;

Faults &F()
{
    static Faults faults;
    return faults;
}

} // namespace

void FailAllocation(uint64_t nth)
{
    F() = {};
    F().failAllocation = nth;
}

void FailFileCall(uint64_t nth)
{
    F() = {};
    F().failFileCall = nth;
}

bool FaultFired() { return F().fired; }
uint64_t AllocationsSinceArmed() { return F().allocations; }
uint64_t FileCallsSinceArmed() { return F().fileCalls; }

namespace {

bool FileCallFails()
{
    ++F().fileCalls;
    if (F().failFileCall != 0 && F().fileCalls == F().failFileCall) {
        F().fired = true;
        return true;
    }
    return false;
}

// ---- File layer ----------------------------------------------------------

struct Files {
    const uint8_t *data = nullptr;
    size_t size = 0;
    std::map<uint32_t, uint64_t> open;  // handle -> position
    uint32_t nextHandle = 7;
};

Files &Fs()
{
    static Files files;
    return files;
}

bool IsTableFile(const char *path)
{
    static const char name[] = "TUINTL.TB";
    size_t n = std::strlen(path);
    return n >= sizeof name - 1 && std::strcmp(path + n - (sizeof name - 1), name) == 0;
}

} // namespace

void ServeTableFile(const uint8_t *data, size_t size)
{
    Fs().data = data;
    Fs().size = size;
}

int OpenFiles() { return static_cast<int>(Fs().open.size()); }

// ---- Heap ----------------------------------------------------------------

namespace {

std::unordered_set<void *> &Live()
{
    static std::unordered_set<void *> live;
    return live;
}

} // namespace

size_t LiveBlocks() { return Live().size(); }

void SetHeapLimit(uint32_t bytes) { heapLimit = bytes && bytes < HEAP_LIMIT ? bytes : HEAP_LIMIT; }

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
    data = atStart && n ? first : first + pages * page - n;
    size = n;
    if (n)
        std::memset(data, fill, n);
}

Guarded::Guarded(const void *bytes, size_t n, bool atStart) : Guarded(n, 0, atStart)
{
    if (n)
        std::memcpy(data, bytes, n);
}

Guarded &Guarded::operator=(Guarded &&other) noexcept
{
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
    if (readOnly)
        Check(mprotect(static_cast<uint8_t *>(base) + page, pages * page, PROT_READ | PROT_WRITE) == 0, "mprotect");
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

// ---- The file layer's four calls -------------------------------------------

using fuzz::Fs;

extern "C" uint32_t TFILE_CALL tFileOpen(const char *path, uint16_t mode, uint32_t *file)
{
    if (fuzz::FileCallFails())
        return fuzz::INJECTED_FILE_ERROR;
    if (path == nullptr || std::strlen(path) > 263)
        return TFILE_ERR_PATH;
    if (mode != 65)
        return TFILE_ERR_MODE;
    if (!fuzz::IsTableFile(path) || Fs().data == nullptr)
        return TFILE_ERR_OS_BASE + 2;
    uint32_t handle = Fs().nextHandle++;
    Fs().open[handle] = 0;
    *file = handle;
    return 0;
}

extern "C" uint32_t TFILE_CALL tFileRead(uint32_t file, void *buffer, uint32_t count, uint32_t *got)
{
    if (got)
        *got = 0;
    if (fuzz::FileCallFails())
        return fuzz::INJECTED_FILE_ERROR;
    auto it = Fs().open.find(file);
    if (it == Fs().open.end())
        return TFILE_ERR_BAD_FILE;
    uint64_t position = it->second;
    uint64_t left = position < Fs().size ? Fs().size - position : 0;
    uint32_t done = static_cast<uint32_t>(left < count ? left : count);
    if (done)
        std::memcpy(buffer, Fs().data + position, done);
    it->second += done;
    if (got)
        *got = done;
    return done < count ? TFILE_ERR_SHORT_READ : 0;
}

extern "C" uint32_t TFILE_CALL tFileSeek(uint32_t file, uint32_t offset, uint16_t origin, uint32_t *position)
{
    if (fuzz::FileCallFails())
        return fuzz::INJECTED_FILE_ERROR;
    auto it = Fs().open.find(file);
    if (it == Fs().open.end())
        return TFILE_ERR_BAD_FILE;
    if (origin != 0)
        return TFILE_ERR_ORIGIN;
    it->second = offset;
    if (position)
        *position = offset;
    return 0;
}

extern "C" uint32_t TFILE_CALL tFileClose(uint32_t file)
{
    auto it = Fs().open.find(file);
    if (it == Fs().open.end())
        return TFILE_ERR_BAD_FILE;
    Fs().open.erase(it);  // closed even when a failure is reported
    return fuzz::FileCallFails() ? fuzz::INJECTED_FILE_ERROR : 0;
}

// ---- The heap ----------------------------------------------------------------

void *IntlHeapAlloc(uint32_t size)
{
    auto &faults = fuzz::F();
    ++faults.allocations;
    if (faults.failAllocation != 0 && faults.allocations == faults.failAllocation) {
        faults.fired = true;
        return nullptr;
    }
    if (size > fuzz::heapLimit)
        return nullptr;
    // Exactly size bytes, so AddressSanitizer and memcheck see a read one
    // byte past a table; filled so that unread bytes are not zero.
    void *block = std::malloc(size ? size : 1);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0xA5, size ? size : 1);
    fuzz::Live().insert(block);
    return block;
}

void IntlHeapFree(void *block)
{
    if (block == nullptr)
        return;
    fuzz::Check(fuzz::Live().erase(block) == 1, "free of a block the heap did not hand out");
    std::free(block);
}
