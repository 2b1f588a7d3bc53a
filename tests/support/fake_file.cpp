// The unit tests' view of the in-memory file layer (memory_layers.cpp).
#include "fakes.h"

namespace fakes {

void AddFile(const std::string &path, tablefile::Bytes bytes) { layers::AddFile(path, std::move(bytes)); }
const std::vector<FileCall> &FileCalls() { return layers::FileCalls(); }
int OpenFiles() { return layers::OpenFiles(); }

int CountCalls(FileOp op)
{
    int n = 0;
    // Failed calls count too, since they are logged with their status.
    for (const FileCall &call : layers::FileCalls())
        n += call.op == op;
    return n;
}

void FailFileCall(FileOp op, int nth, uint32_t status) { layers::FailFileOp(op, nth, status); }

// Also drops injected faults that have not fired; files and open handles stay.
void ResetCounters()
{
    layers::ClearCalls();
    layers::ClearFileOpFaults();
}

// Forgets handles still open as well, so OpenFiles() drops to 0.
void ResetFiles()
{
    ResetCounters();
    layers::ClearFiles();
}

} // namespace fakes
