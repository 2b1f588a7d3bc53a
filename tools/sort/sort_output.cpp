// tintl sort: the output, written whole or not at all (output.h).
#include "sort/sort.h"

namespace cli::sort {

namespace {

constexpr size_t kPending = 1 << 20;

bool WritePending(Output &out)
{
    bool ok = output::Write(out.file, out.pending.data(), out.pending.size());
    out.pending.clear();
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
    return out.pending.size() < kPending || WritePending(out);
}

bool FinishSortOutput(Output &out, bool ok)
{
    if (!out.file.stream)
        return false;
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
