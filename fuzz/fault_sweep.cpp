// Fails every allocation and every file call in turn, one per run of the
// whole script on the fixed table file, and checks after each run: the
// failing call reports the injected status (or tuIntlInit fails with it and
// leaves nothing behind), every other call answers as in a run without
// faults, the same handle gives the clean run's answers once the fault has
// passed, and terminate leaves no block and no open file.
#include <cstdio>
#include <string>

#include "fixed_table.h"
#include "script.h"
#include "support.h"
#include "tintl.h"

using namespace fuzz;

namespace {

const Bytes kText = {'a', 'b', 'c', 0xE6, 'h', 'C', 'H', 0x82, 0xA0, 0xC0, 0xDF, 0x92, 0x80, 0x3F,
                     0x89, 0x40, 0xE0, 0x40, 'e', 0xE9, 0x00, 0x04, 0x30, 0x04};

Transcript CleanRun(const Script &script)
{
    FailAllocation(0);
    IntlHandle *handle = nullptr;
    Check(tuIntlInit("tables", 2, "en", &handle) == INTL_OK, "clean open");
    Transcript t;
    RunScript(handle, script, t, 0);
    Check(tuIntlTerminate(handle) == INTL_OK, "clean terminate");
    Check(LiveBlocks() == 0 && OpenFiles() == 0, "clean run left something behind");
    return t;
}

// Returns false once the armed fault no longer fires: every position done.
bool FaultyRun(const Script &script, const Transcript &clean, bool allocation, uint64_t nth)
{
    const IntlStatus injected = allocation ? INTL_ERR_NO_MEMORY : INJECTED_FILE_ERROR;
    if (allocation)
        FailAllocation(nth);
    else
        FailFileCall(nth);
    IntlHandle *handle = nullptr;
    IntlStatus status = tuIntlInit("tables", 2, "en", &handle);
    if (status != INTL_OK) {
        Check(FaultFired() && status == injected, "tuIntlInit failed with another status");
        Check(handle == nullptr, "failed tuIntlInit set the handle");
        Check(LiveBlocks() == 0 && OpenFiles() == 0, "failed tuIntlInit left something behind");
        return true;
    }
    Transcript t;
    RunScript(handle, script, t, injected);
    bool fired = FaultFired();
    Check(t.statuses.size() == clean.statuses.size(), "script length");
    int failures = 0;
    for (size_t i = 0; i < t.statuses.size(); ++i) {
        if (t.statuses[i] == clean.statuses[i])
            continue;
        Check(t.statuses[i] == injected, "a call failed with a status of its own");
        ++failures;
    }
    Check(failures <= 1, "one fault failed more than one call");

    // The fault has passed: the handle answers as a fresh one does.
    FailAllocation(0);
    Transcript again;
    RunScript(handle, script, again, 0);
    Check(again.statuses == clean.statuses && again.outputs == clean.outputs,
          "the handle answers differently after a fault");
    status = tuIntlTerminate(handle);
    Check(status == INTL_OK, "terminate after a fault");
    Check(LiveBlocks() == 0 && OpenFiles() == 0, "run with a fault left something behind");

    return fired;
}

} // namespace

int main()
{
    const Bytes file = FixedTableFile();
    ServeTableFile(file.data(), file.size());
    const Script script = ScriptFor(file.data(), file.size(), kText);
    const Transcript clean = CleanRun(script);

    uint64_t allocations = 0, fileCalls = 0;
    for (uint64_t nth = 1; FaultyRun(script, clean, true, nth); ++nth)
        allocations = nth;
    for (uint64_t nth = 1; FaultyRun(script, clean, false, nth); ++nth)
        fileCalls = nth;

    // A failing close: terminate reports it and still frees everything.
    IntlHandle *handle = nullptr;
    FailAllocation(0);
    Check(tuIntlInit("tables", 0, "en", &handle) == INTL_OK, "open");
    FailFileCall(1);
    Check(tuIntlTerminate(handle) == INJECTED_FILE_ERROR, "terminate passes up the close status");
    Check(LiveBlocks() == 0 && OpenFiles() == 0, "failed close left something behind");

    // The longest directory whose path still fits in 264 bytes, and one more.
    const std::string fits(253, 'd'), over(254, 'd');
    Check(tuIntlInit(fits.c_str(), 0, "en", &handle) == INTL_OK && tuIntlTerminate(handle) == INTL_OK,
          "a path of 263 bytes");
    handle = nullptr;
    Check(tuIntlInit(over.c_str(), 0, "en", &handle) == INTL_ERR_PATH_TOO_LONG && handle == nullptr,
          "a path of 264 bytes");
    Check(tuIntlInit("tables", 0, nullptr, &handle) == INTL_ERR_BAD_HANDLE && handle == nullptr &&
              tuIntlInit("tables", 0, "en", nullptr) == INTL_ERR_BAD_HANDLE,
          "tuIntlInit without a language or a handle variable");
    Check(LiveBlocks() == 0 && OpenFiles() == 0, "an overlong path left something behind");

    std::printf("failed each of %llu allocations and %llu file calls in turn\n",
                static_cast<unsigned long long>(allocations), static_cast<unsigned long long>(fileCalls));
    return 0;
}
