// The pages the command-line tests' table files start from: ISO-8859-1
// both ways as the identity, and 1252 as the identity but for 0x80, the
// euro sign, and 0x81, which has no character; and en's sort tables.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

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

// en's sort tables: ASCII weighed by its code (the C locale's order) in
// variants 0 and 2, a-z folded onto A-Z in variant 1 (as sort -f does).
inline std::vector<tablefile::SortTable> EnglishSorts()
{
    std::vector<uint16_t> ascii(128), folded(128);
    for (int i = 0; i < 128; ++i)
        ascii[i] = folded[i] = static_cast<uint16_t>(i);
    for (int c = 'a'; c <= 'z'; ++c)
        folded[c] = static_cast<uint16_t>(c - 'a' + 'A');
    std::vector<tablefile::SortTable> sorts;
    for (int variant = 0; variant < 3; ++variant) {
        tablefile::SortTable en;
        en.language = "en";
        en.variant = static_cast<uint16_t>(variant);
        en.weights = tablefile::EncodeU16s(variant == 1 ? folded : ascii);
        sorts.push_back(en);
    }
    return sorts;
}

}  // namespace testpages
