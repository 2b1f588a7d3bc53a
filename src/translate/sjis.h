// Translation with Shift-JIS (code page 932) on one side.
#pragma once

#include <cstdint>

#include "store/handle.h"

// Cells in a row of the 932 to-Unicode grid, which starts at byte 512.
constexpr uint32_t SJIS_GRID_COLUMNS = 189;

inline bool IsSjisCodePage(CodePageId cp)
{
    return cp == CP_SJIS || cp == CP_SJIS_ALT;
}

// A byte that starts a double-byte character: 0x81-0x9F or 0xE0-0xFC.
inline bool IsSjisLeadByte(uint8_t b)
{
    return static_cast<uint8_t>(b - 0x81) < 0x1F || static_cast<uint8_t>(b - 0xE0) < 0x1D;
}

// Cell of a double-byte code (lead * 256 + trail) in the grid.  The trail
// byte is not checked: one outside 0x40-0xFC lands in a neighbouring row,
// or far past the grid (lead 0x81 with a trail below 0x40); callers bound
// the index by the grid's extent.
inline uint16_t SjisGridIndex(uint16_t code)
{
    uint16_t bias = code < 0xE000 ? 0x7EC0 : code < 0xEF40 ? 0x3EC0 : 0x33C0;
    auto sum = static_cast<uint16_t>(code + bias);
    return static_cast<uint16_t>((sum >> 8) * SJIS_GRID_COLUMNS + (sum & 0xFF));
}

// tuIntlTranslateStr for a pair with 932 on one side (fromCp != toCp,
// neither 0).
IntlStatus TranslateSjis(IntlHandle *handle, CodePageId fromCp, const uint8_t *src, uint32_t srcLen,
                         CodePageId toCp, uint8_t *dst);
