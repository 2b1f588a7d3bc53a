// tintl -l: the code pages, their names and the directions the table file
// holds.
#include "commands.h"

#include <algorithm>

namespace cli {

// Prints one row per code page, with its name, directions and aliases. The three Unicode forms
// come first, then each other page named on either side of a conversion entry in the table
// directory, once and in ascending order. Nothing is printed to standard output until the
// directory has been read.
int ListCodePages(const std::string &tablesOption, const char *argv0)
{
    auto tables = LocateTables(tablesOption, argv0);
    if (!tables)
        return EXIT_USAGE;
    std::string error;
    auto dir = ReadDirectory(tables->file, error);
    if (!dir) {
        Error("%s", error.c_str());
        return EXIT_USAGE;
    }
    std::vector<uint32_t> cps = {CP_UTF8, CP_UNICODE, CP_UTF16BE};
    for (const auto &e : dir->conv)
        for (uint32_t cp : {static_cast<uint32_t>(e.fromCp), static_cast<uint32_t>(e.toCp)})
            if (cp != CP_UNICODE && cp != CP_NONE && std::find(cps.begin(), cps.end(), cp) == cps.end())
                cps.push_back(cp);
    // The first three entries keep their place; only the pages added from the directory are
    // sorted, so 1252 and 932 come out as 932, 1252 below the Unicode forms.
    std::sort(cps.begin() + 3, cps.end());
    std::printf("%-6s %-16s %-10s %s\n", "CP", "NAME", "DIRECTION", "ALIASES");
    for (uint32_t cp : cps) {
        // The tool converts its own encodings itself, so they count as readable and writable
        // without a table.
        bool read = IsToolEncoding(cp) || HasConv(*dir, cp, CP_UNICODE);
        bool write = IsToolEncoding(cp) || HasConv(*dir, CP_UNICODE, cp);
        const char *direction = read && write ? "from,to" : read ? "from" : write ? "to" : "-";
        if (cp == CP_SJIS_ALT)
            direction = "library";  // no text's page: the library's way from 932 to single-byte pages
        std::string aliases;
        const char *description = "";
        if (const CodePageName *entry = FindCodePageName(cp)) {
            for (const char *alias : entry->aliases)
                if (alias)
                    aliases += (aliases.empty() ? "" : ", ") + std::string(alias);
            description = entry->description;
        }
        // The space before the parenthesis appears only after aliases: "a, b (text)", but "(text)"
        // alone.
        std::printf("%-6u %-16s %-10s %s%s%s\n", static_cast<unsigned>(cp), CodePageLabel(cp).c_str(), direction,
                    aliases.c_str(), *description ? (aliases.empty() ? "(" : " (") : "",
                    *description ? (std::string(description) + ")").c_str() : "");
    }
    return EXIT_EXACT;
}

} // namespace cli
