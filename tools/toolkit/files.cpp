// Reading a whole input, and the run's one output.
#include "toolkit/toolkit.h"

#include "toolkit/output.h"

#include <cerrno>
#include <cstring>

namespace cli {

std::string DisplayName(const std::string &name)
{
    return name == "-" ? "<stdin>" : name;
}

bool ReadWhole(const std::string &name, std::string &data)
{
    FILE *in = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    if (!in) {
        Error("%s: %s", name.c_str(), std::strerror(errno));
        return false;
    }
    data.clear();
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        data.append(buffer, got);
    bool failed = std::ferror(in);
    int err = errno;
    if (in != stdin)
        std::fclose(in);
    if (failed) {
        Error("%s: %s", DisplayName(name).c_str(), std::strerror(err));
        return false;
    }
    return true;
}

namespace {
output::File g_output;  // one output a run
bool g_reported = false;  // a write's failure was reported already
} // namespace

bool WriteOutput(FILE *out, const void *data, size_t size)
{
    if (out != g_output.stream) {
        // Standard output without OpenOutput: taken as a direct output.
        if (out != stdout || g_output.stream)
            return false;
        output::Adopt(g_output, "", stdout);
    }
    if (output::Write(g_output, data, size))
        return true;
    if (!g_reported)
        Error("%s", output::Failure(g_output).c_str());
    g_reported = true;
    return false;
}

FILE *OpenOutput(const std::string &name, const std::vector<std::string> &inputs)
{
    std::string error;
    if (!output::Open(name, inputs, g_output, error)) {
        Error("%s", error.c_str());
        return nullptr;
    }
    return g_output.stream;
}

bool OutputIsInput()
{
    return g_output.isInput;
}

bool OutputIsReplaced()
{
    return !g_output.temporary.empty();
}

bool FinishOutput(FILE *out, const std::string &name)
{
    std::string error;
    if (out == g_output.stream && output::Commit(g_output, error))
        return true;
    if (out == g_output.stream || out != stdout) {
        if (!g_reported)
            Error("%s", error.c_str());
        g_reported = true;
        return false;
    }
    // Standard output without OpenOutput.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    Error("%s: %s", name.empty() || name == "-" ? "<stdout>" : name.c_str(), std::strerror(errno ? errno : EIO));
    return false;
}

std::string OutputLabel()
{
    return output::Label(g_output);
}

void AbandonOutput()
{
    output::Abandon(g_output);
}

} // namespace cli
