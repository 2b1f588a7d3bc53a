// tintl sort: the output, written whole or not at all (output.h).
#include "sort/sort.h"

#include "toolkit/cleanup.h"

namespace cli::sort {

namespace {

constexpr size_t kPending = 1 << 20;

bool WritePending(Output &out)
{
    bool ok = output::Write(out.file, out.pending.data(), out.pending.size());
    out.pending.clear();
    return ok;
}

void WriterLoop(Output *out)
{
    OutputThread &w = *out->writer;
    std::unique_lock<std::mutex> hold(w.lock);
    for (;;) {
        w.changed.wait(hold, [&] { return w.busy || w.stop; });
        if (!w.busy)
            return;
        hold.unlock();
        bool ok = output::Write(out->file, w.block.data(), w.block.size());
        hold.lock();
        w.ok = w.ok && ok;
        w.busy = false;
        w.changed.notify_all();
    }
}

// Hands the pending lines to the writer once it is done with the last
// block; false once a write failed.
bool HandOver(Output &out)
{
    OutputThread &w = *out.writer;
    std::unique_lock<std::mutex> hold(w.lock);
    w.changed.wait(hold, [&] { return !w.busy; });
    if (!w.ok)
        return false;
    std::swap(w.block, out.pending);
    out.pending.clear();
    w.busy = true;
    w.changed.notify_all();
    return true;
}

bool StopWriter(Output &out)
{
    if (!out.writer)
        return true;
    OutputThread &w = *out.writer;
    {
        std::unique_lock<std::mutex> hold(w.lock);
        w.changed.wait(hold, [&] { return !w.busy; });
        w.stop = true;
        w.changed.notify_all();
    }
    w.thread.join();
    bool ok = w.ok;
    out.writer.reset();
    return ok;
}

} // namespace

bool OpenSortOutput(Output &out, const SortSettings &s)
{
    std::string error;
    if (!output::Open(s.output, s.files, out.file, error, s.tempDirs[0])) {
        Error("%s", error.c_str());
        return false;
    }
    // The lines are gathered in pending and written in large blocks,
    // which the stream passes on without copying.
    out.pending.reserve(kPending + 4096);
    std::setvbuf(out.file.stream, nullptr, _IOFBF, 1 << 16);
    out.writer = std::make_unique<OutputThread>();
    cleanup::Blocked blocked;
    out.writer->thread = std::thread(WriterLoop, &out);
    return true;
}

bool WriteLine(Output &out, const SortSettings &s, std::string_view line)
{
    // UTF-16 with a byte-order mark: FF FE before the first line, none for
    // an empty output.
    if (s.signature && !out.started)
        out.pending.append("\xFF\xFE", 2);
    out.started = true;
    out.pending.append(line);
    out.pending.append(s.terminator);
    return out.pending.size() < kPending || HandOver(out);
}

bool WriteBytes(Output &out, const SortSettings &s, std::string_view bytes)
{
    if (bytes.empty())
        return true;
    if (s.signature && !out.started)
        out.pending.append("\xFF\xFE", 2);
    out.started = true;
    out.pending.append(bytes);
    return out.pending.size() < kPending || HandOver(out);
}

bool FinishSortOutput(Output &out, bool ok)
{
    if (!out.file.stream)
        return false;
    ok = StopWriter(out) && ok;
    ok = ok && WritePending(out);
    if (!ok) {
        if (out.file.error)
            Error("%s", output::Failure(out.file).c_str());
        output::Abandon(out.file);
        return false;
    }
    std::string error;
    if (!output::Commit(out.file, error)) {
        Error("%s", error.c_str());
        return false;
    }
    return true;
}

} // namespace cli::sort
