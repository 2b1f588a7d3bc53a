// A fixed script of calls to every export that takes a handle, run over
// whatever table file the handle has open.  It checks what must hold for
// any file (statuses from the documented set, verdicts in range, no byte
// read or written outside the buffers, which end against guard pages) and
// records every status and output, so that two runs can be compared.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "support.h"
#include "tintl.h"

namespace fuzz {

struct Script {
    std::vector<CodePageId> codePages;                        // compared, split, normalised
    std::vector<std::pair<CodePageId, CodePageId>> pairs;     // translated
    Bytes text;
};

struct Transcript {
    std::vector<IntlStatus> statuses;  // one per call
    Bytes outputs;                     // what the successful calls produced
};

// Code pages and pairs worth trying on a file: the fixed ones and those of
// the first entries of its conversion directory (read from the bytes).
Script ScriptFor(const uint8_t *file, size_t size, const Bytes &text);

// extraStatus: a status that an injected fault may produce (0: none).
void RunScript(IntlHandle *handle, const Script &script, Transcript &out, IntlStatus extraStatus);

} // namespace fuzz
