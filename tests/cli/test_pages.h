// The pages the command-line tests' table files start from: ISO-8859-1
// both ways as the identity, and 1252 as the identity but for 0x80, the
// euro sign, and 0x81, which has no character.
#pragma once

#include <array>
#include <cstdint>

#include "tablefile.h"
#include "tintl.h"

namespace testpages {

struct Identity {
    std::array<uint16_t, 256> to;  // byte to Unicode
    std::array<uint8_t, 256> from;  // Unicode below 256 to byte
};

inline Identity MakeIdentity()
{
    Identity id;
    for (int i = 0; i < 256; ++i) {
        id.to[i] = static_cast<uint16_t>(i);
        id.from[i] = static_cast<uint8_t>(i);
    }
    return id;
}

inline void AddLatin1(tablefile::TableFile &file)
{
    const Identity id = MakeIdentity();
    file.conv.push_back({28591, CP_UNICODE, tablefile::ToUnicodeTable(id.to)});
    file.conv.push_back({CP_UNICODE, 28591, tablefile::FromUnicodeTable(id.from, {})});
}

inline void AddCp1252(tablefile::TableFile &file)
{
    Identity id = MakeIdentity();
    id.to[0x80] = 0x20AC;
    id.to[0x81] = 0xFFFD;
    id.from[0x80] = '?';
    id.from[0x81] = '?';
    file.conv.push_back({1252, CP_UNICODE, tablefile::ToUnicodeTable(id.to)});
    file.conv.push_back({CP_UNICODE, 1252, tablefile::FromUnicodeTable(id.from, {{0x20AC, 0x80}})});
}

}  // namespace testpages
