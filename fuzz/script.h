// A fixed script of calls to every export that takes a handle, run over
// whatever table file the handle has open.  It checks what must hold for
// any file (statuses from the documented set, verdicts in range, no byte
// read or written outside the buffers, which end against guard pages) and
// records every status and output, so that two runs can be compared.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "format/table_file.h"
#include "support.h"
#include "tintl.h"

namespace fuzz {

// The reserved header bytes that steer a run of the table-file target.
constexpr uint32_t STEER_CACHE_LIMIT = HEADER_USED_SIZE;  // low three bits
constexpr uint32_t STEER_FAULT = HEADER_USED_SIZE + 1;     // 1: an allocation, 2: a file call
constexpr uint32_t STEER_LANGUAGE = HEADER_USED_SIZE + 2;  // two bytes
constexpr uint32_t STEER_NTH = HEADER_USED_SIZE + 4;       // u16: which call fails
constexpr uint32_t STEER_TEXT = HEADER_USED_SIZE + 8;      // the script's text, to the header's end
constexpr uint32_t STEER_TEXT_SIZE = TABLE_HEADER_SIZE - STEER_TEXT;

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
