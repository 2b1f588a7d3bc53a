// Writes the small table file that loadlibrary.exe runs on:
//   make_tables <directory>   writes <directory>/TUINTL.TB
// Code page 1252 is Latin-1 here (byte b is U+00bb); "en" sorts by
// character value except that U+00E9 weighs more than anything else; the
// normalisation table turns a to z into A to Z; the fallback table gives
// "E" for U+20AC.
#include <cstdio>
#include <string>

#include "tablefile.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_tables <directory>\n");
        return 2;
    }
    std::array<uint16_t, 256> toUnicode{};
    std::array<uint8_t, 256> fromUnicode{};
    for (int i = 0; i < 256; ++i) {
        toUnicode[i] = static_cast<uint16_t>(i);
        fromUnicode[i] = static_cast<uint8_t>(i);
    }
    std::vector<uint16_t> weights(256);
    for (int i = 0; i < 256; ++i)
        weights[i] = static_cast<uint16_t>(i);
    weights[0xE9] = 0x7000;
    std::vector<uint16_t> norm(256);
    for (int i = 0; i < 256; ++i)
        norm[i] = static_cast<uint16_t>(i >= 'a' && i <= 'z' ? i - 0x20 : i);

    tablefile::TableFile file;
    file.conv = {{1252, 1200, tablefile::ToUnicodeTable(toUnicode)},
                 {1200, 1252, tablefile::FromUnicodeTable(fromUnicode, {})}};
    tablefile::SortTable sort;
    sort.language = "en";
    sort.weights = tablefile::EncodeU16s(weights);
    auto grouped = tablefile::GroupSortRuns({sort});
    if (!grouped)
        return 1;
    file.sortDir = *grouped;
    file.norm = tablefile::EncodeU16s(norm);
    file.fallback = tablefile::EncodePairs({{0x20AC, 'E'}});
    std::string path = std::string(argv[1]) + "/TUINTL.TB";
    if (!tablefile::SaveFile(path, tablefile::Write(file))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
