// An in-memory file layer that records every call and fails on request.
#include <cstring>
#include <map>
#include <optional>

#include "fakes.h"
#include "tfile.h"

namespace fakes {
namespace {

struct OpenFile {
    std::string path;
    uint64_t position = 0;
};

struct State {
    std::map<std::string, tablefile::Bytes> files;
    std::map<uint32_t, OpenFile> open;
    uint32_t nextHandle = 100;
    std::vector<FileCall> calls;
    std::map<FileOp, std::pair<int, uint32_t>> failures;  // countdown, status
};

State &S()
{
    static State state;
    return state;
}

std::optional<uint32_t> Injected(FileOp op)
{
    auto it = S().failures.find(op);
    if (it == S().failures.end())
        return std::nullopt;
    if (--it->second.first > 0)
        return std::nullopt;
    uint32_t status = it->second.second;
    S().failures.erase(it);
    return status;
}

uint32_t Record(FileCall call)
{
    S().calls.push_back(call);
    return call.status;
}

} // namespace

void AddFile(const std::string &path, tablefile::Bytes bytes) { S().files[path] = std::move(bytes); }
const std::vector<FileCall> &FileCalls() { return S().calls; }
int OpenFiles() { return static_cast<int>(S().open.size()); }

int CountCalls(FileOp op)
{
    int n = 0;
    for (const FileCall &call : S().calls)
        n += call.op == op;
    return n;
}

void FailFileCall(FileOp op, int nth, uint32_t status) { S().failures[op] = {nth, status}; }

void ResetCounters()
{
    S().calls.clear();
    S().failures.clear();
}

void ResetFiles()
{
    ResetCounters();
    S().files.clear();
    S().open.clear();
}

} // namespace fakes

using fakes::FileOp;

extern "C" uint32_t TFILE_CALL tFileOpen(const char *path, uint16_t mode, uint32_t *file)
{
    auto &s = fakes::S();
    std::string name = path ? path : "";
    uint32_t status = 0;
    if (auto injected = fakes::Injected(FileOp::Open))
        status = *injected;
    else if (mode != 65)
        status = TFILE_ERR_MODE;
    else if (!s.files.count(name))
        status = TFILE_ERR_OS_BASE + 2;
    if (status == 0) {
        uint32_t handle = s.nextHandle++;
        s.open[handle] = {name, 0};
        *file = handle;
    }
    return fakes::Record({FileOp::Open, 0, mode, 0, name, status});
}

extern "C" uint32_t TFILE_CALL tFileRead(uint32_t file, void *buffer, uint32_t count, uint32_t *got)
{
    auto &s = fakes::S();
    uint32_t status = 0;
    uint32_t done = 0;
    auto it = s.open.find(file);
    if (auto injected = fakes::Injected(FileOp::Read)) {
        status = *injected;
    } else if (it == s.open.end()) {
        status = TFILE_ERR_BAD_FILE;
    } else {
        const tablefile::Bytes &bytes = s.files[it->second.path];
        uint64_t position = it->second.position;
        uint64_t left = position < bytes.size() ? bytes.size() - position : 0;
        done = static_cast<uint32_t>(left < count ? left : count);
        if (done)
            std::memcpy(buffer, bytes.data() + position, done);
        it->second.position += done;
        if (done < count)
            status = TFILE_ERR_SHORT_READ;
    }
    if (got)
        *got = done;
    return fakes::Record({FileOp::Read, file, count, 0, "", status});
}

extern "C" uint32_t TFILE_CALL tFileSeek(uint32_t file, uint32_t offset, uint16_t origin, uint32_t *position)
{
    auto &s = fakes::S();
    uint32_t status = 0;
    auto it = s.open.find(file);
    if (auto injected = fakes::Injected(FileOp::Seek))
        status = *injected;
    else if (it == s.open.end())
        status = TFILE_ERR_BAD_FILE;
    else if (origin != 0)
        status = TFILE_ERR_ORIGIN;
    else {
        it->second.position = offset;
        if (position)
            *position = offset;
    }
    return fakes::Record({FileOp::Seek, file, offset, origin, "", status});
}

extern "C" uint32_t TFILE_CALL tFileClose(uint32_t file)
{
    auto &s = fakes::S();
    uint32_t status = 0;
    auto it = s.open.find(file);
    if (it == s.open.end()) {
        status = TFILE_ERR_BAD_FILE;
    } else {
        s.open.erase(it);  // closed even when a failure is reported
        if (auto injected = fakes::Injected(FileOp::Close))
            status = *injected;
    }
    return fakes::Record({FileOp::Close, file, 0, 0, "", status});
}
