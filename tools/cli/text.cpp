// Text between the user's code page and the form the library takes.
#include "cli.h"

#include <cstring>

namespace cli {

// Converts text to the form the library takes and back. ToLibraryText turns UTF-8 and UTF-16BE
// into CP_UNICODE units and passes other code pages through unchanged, recording in text.cp which
// form the bytes now have. FromLibraryText needs that value as libraryCp to undo the step.
bool ToLibraryText(std::string_view input, uint32_t cp, const std::string &where, Text &text)
{
    if (cp == CP_UTF8) {
        std::vector<uint16_t> units;
        size_t bad = 0;
        if (!Utf8ToUnits(input, units, &bad)) {
            Error("%s: byte %zu: malformed UTF-8 (byte 0x%02X)", where.c_str(), bad,
                  static_cast<unsigned char>(input[bad]));
            return false;
        }
        text.cp = CP_UNICODE;
        text.bytes.assign(reinterpret_cast<const char *>(units.data()), 2 * units.size());
        return true;
    }
    if (cp == CP_UTF16BE) {
        text.cp = CP_UNICODE;
        text.bytes.assign(input);
        // Stopping at i + 1 leaves an odd last byte where it is.
        for (size_t i = 0; i + 1 < text.bytes.size(); i += 2)
            std::swap(text.bytes[i], text.bytes[i + 1]);
        return true;
    }
    text.cp = cp;
    text.bytes.assign(input);
    return true;
}

std::string FromLibraryText(std::string_view bytes, uint32_t libraryCp, uint32_t cp)
{
    if (libraryCp != CP_UNICODE || cp == CP_UNICODE)
        return std::string(bytes);
    std::string out;
    if (cp == CP_UTF16BE) {
        out.assign(bytes);
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            std::swap(out[i], out[i + 1]);
        return out;
    }
    // Copied rather than cast, as the view's bytes need not be aligned for uint16_t; 5 bytes give
    // 2 units and the last byte is dropped.
    std::vector<uint16_t> units(bytes.size() / 2);
    if (!units.empty())
        std::memcpy(units.data(), bytes.data(), 2 * units.size());
    return UnitsToUtf8(units);
}

} // namespace cli
