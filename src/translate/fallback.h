// The fallback step: a character that a target lacks comes out as the
// question mark, and is then looked up once more in the fallback table.
#pragma once

#include <cstdint>

#include "format/table_file.h"
#include "store/handle.h"

// Whether the output byte out, just written for Unicode value u, takes the
// fallback step: a question mark for anything but U+003F.
inline bool NeedsFallback(uint16_t u, uint16_t out)
{
    return out == QUESTION_MARK && u != QUESTION_MARK;
}

// The fallback step for one output byte *out just written for Unicode value
// u: when NeedsFallback, *out becomes the fallback table's answer for u,
// the table being loaded on first need.
IntlStatus ApplyFallback(IntlHandle *handle, uint16_t u, uint8_t *out);
