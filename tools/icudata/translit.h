// The stand-ins of tintl convert's //TRANSLIT, read from ICU: for every
// character that ICU's Latin-ASCII transliterator turns into plain ASCII,
// that ASCII text (e with acute -> "e", the copyright sign -> "(C)",
// sharp s -> "ss", curly quotes -> '"', the ellipsis -> "...").  ICU names
// no currencies there; the euro sign -> "EUR" is added, as iconv users
// expect it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace icudata {

struct StandIn {
    uint32_t cp;        // a code point from U+0080 up
    std::string ascii;  // one or more characters 0x20 to 0x7E
};

// Every stand-in, in code-point order; false with a message in error.
bool ReadStandIns(std::vector<StandIn> *standIns, std::string *error);

// The C++ source of the table tintl compiles in: an array
// "constexpr StandIn kStandIns[]" of {code point, text}, with a banner.
std::string StandInSource(const std::vector<StandIn> &standIns);

} // namespace icudata
