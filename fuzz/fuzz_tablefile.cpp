// tuIntlInit on fuzzed table-file bytes, served by the in-memory file layer,
// then the fixed script of every export that takes a handle, an unload and
// tuIntlTerminate.  Nothing may be read outside the file's tables or the
// caller's buffers, every status must be one that the library documents,
// and after terminate no block and no file may be left.
//
// The input is the file itself.  Bytes the library never reads steer the
// run: header byte 36 holds the cache bound (low three bits), byte 37 a
// fault to inject (1: an allocation, 2: a file call, at the position in
// bytes 40-41), bytes 38-39 the language, and bytes 44-131 the text of the
// script.
#include <cstring>

#include "script.h"
#include "support.h"
#include "tfile.h"
#include "tintl.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t header[TABLE_HEADER_SIZE] = {};
    if (size)
        std::memcpy(header, data, size < sizeof header ? size : sizeof header);
    uint16_t cacheLimit = header[STEER_CACHE_LIMIT] & 7;
    uint8_t fault = header[STEER_FAULT] % 3;
    char language[2] = {static_cast<char>(header[STEER_LANGUAGE]), static_cast<char>(header[STEER_LANGUAGE + 1])};
    uint16_t nth = ReadU16(header + STEER_NTH);
    Bytes text(header + STEER_TEXT, header + TABLE_HEADER_SIZE);

    // Only the file in the buffer exists: copy it against a guard page.
    Guarded file(data, size);
    file.Protect();
    ServeTableFile(file.data, file.size);
    // No table larger than the file can ever be read; refusing it early
    // keeps runs fast without changing what the library must answer.
    SetHeapLimit(static_cast<uint32_t>(size < (1u << 20) ? size + (256u << 10) : HEAP_LIMIT));
    IntlStatus injected = 0;
    if (fault == 1 && nth) {
        FailAllocation(nth);
        injected = INTL_ERR_NO_MEMORY;
    } else if (fault == 2 && nth) {
        FailFileCall(nth);
        injected = INJECTED_FILE_ERROR;
    } else {
        FailAllocation(0);
    }

    IntlHandle *const untouched = reinterpret_cast<IntlHandle *>(uintptr_t(0x5A5A));
    IntlHandle *handle = untouched;
    IntlStatus status = tuIntlInit("", cacheLimit, language, &handle);
    if (status != INTL_OK) {
        Check(status == INTL_ERR_TABLE_VERSION || status == TFILE_ERR_SHORT_READ || status == INTL_ERR_NO_MEMORY ||
                  (injected && status == injected),
              "tuIntlInit status");
        Check(handle == untouched, "failed tuIntlInit changed the handle variable");
    } else {
        Script script = ScriptFor(file.data, file.size, text);
        Transcript transcript;
        RunScript(handle, script, transcript, injected);
        status = tuIntlTerminate(handle);
        Check(status == INTL_OK || (injected && status == injected), "tuIntlTerminate status");
    }
    Check(LiveBlocks() == 0, "heap blocks left after terminate");
    Check(OpenFiles() == 0, "table file left open");
    FailAllocation(0);
    SetHeapLimit(0);
    ServeTableFile(nullptr, 0);
    return 0;
}
