// tintl sort: the output, written whole or not at all (output.h).
#include "sort/sort.h"

namespace cli::sort {

bool OpenSortOutput(Output &out, const SortSettings &s)
{
    std::string error;
    if (!output::Open(s.output, s.files, out.file, error, s.tempDirs[0])) {
        Error("%s", error.c_str());
        return false;
    }
    out.buffer.resize(1 << 20);
    std::setvbuf(out.file.stream, out.buffer.data(), _IOFBF, out.buffer.size());
    return true;
}

bool WriteLine(Output &out, const SortSettings &s, std::string_view line)
{
    // UTF-16 with a byte-order mark: FF FE before the first line, none for
    // an empty output.
    if (s.signature && !out.started && !output::Write(out.file, "\xFF\xFE", 2))
        return false;
    out.started = true;
    return output::Write(out.file, line.data(), line.size()) &&
           output::Write(out.file, s.terminator.data(), s.terminator.size());
}

bool FinishSortOutput(Output &out, bool ok)
{
    if (!out.file.stream)
        return false;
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
