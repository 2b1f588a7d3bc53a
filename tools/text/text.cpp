// Text between the user's code page and the form the library takes.
#include "text/text.h"

#include <cstring>

namespace cli {

// Carries text between the user's code page and the library's form, and handles single characters
// in encoded text. ToLibraryText turns UTF-8 and big-endian UTF-16 into CP_UNICODE and passes
// other pages through under their own number; FromLibraryText goes the other way. ReadTextBytes
// records which unit each byte stands for, ByteOf searches that table in reverse, and Encoded uses
// it to write one character in the text's page.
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
    // Text that did not come back as Unicode is returned as it is, without a look at cp.
    if (libraryCp != CP_UNICODE || cp == CP_UNICODE)
        return std::string(bytes);
    std::string out;
    if (cp == CP_UTF16BE) {
        out.assign(bytes);
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            std::swap(out[i], out[i + 1]);
        return out;
    }
    std::vector<uint16_t> units(bytes.size() / 2);
    // Copied because the bytes may not be aligned for 16-bit access.
    if (!units.empty())
        std::memcpy(units.data(), bytes.data(), 2 * units.size());
    return UnitsToUtf8(units);
}

IntlStatus ReadTextBytes(IntlHandle *h, uint32_t cp, TextBytes &text)
{
    text.cp = cp;
    // ASCII bytes stand for themselves and the rest for 0xFFFF. This is the final answer for the
    // encodings that return early below.
    for (size_t b = 0; b < text.units.size(); ++b)
        text.units[b] = b < 0x80 ? static_cast<uint16_t>(b) : 0xFFFF;
    if (IsToolEncoding(cp) || cp == CP_SJIS || cp == CP_SJIS_ALT)
        return INTL_OK;
    uint8_t bytes[256];
    for (size_t b = 0; b < 256; ++b)
        bytes[b] = static_cast<uint8_t>(b);
    return tuIntlTranslateStr(h, static_cast<CodePageId>(cp), bytes, 256, CP_UNICODE, text.units.data(), 0, 0);
}

int ByteOf(const TextBytes &text, uint16_t u)
{
    for (size_t b = 0; b < text.units.size(); ++b)
        if (text.units[b] == u)
            return static_cast<int>(b);
    return -1;
}

std::string Encoded(const TextBytes &text, char c)
{
    if (text.cp == CP_UNICODE)
        return {c, '\0'};
    if (text.cp == CP_UTF16BE)
        return {'\0', c};
    int b = ByteOf(text, static_cast<uint8_t>(c));
    return std::string(1, b < 0 ? c : static_cast<char>(b));
}

size_t FindEncoded(std::string_view text, size_t from, std::string_view sep)
{
    if (sep.size() != 2)
        return text.find(sep, from);
    // Steps by whole units, so from must lie on a unit boundary. In 41 0A 00 0B, a search for 0A
    // 00 from 0 rightly skips the match at offset 1, which straddles two units.
    for (size_t at = from; at + 1 < text.size(); at += 2)
        if (text[at] == sep[0] && text[at + 1] == sep[1])
            return at;
    return std::string_view::npos;
}

} // namespace cli
