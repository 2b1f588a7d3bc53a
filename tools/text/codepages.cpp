// Code-page names and aliases: the table of names the tool knows, generated
// from the one list (codepages.txt), and the loose matching that finds a
// code page by any of them.
#include "text/text.h"

#include <cctype>
#include <cstdlib>

namespace cli {

namespace {

// Every name a code page answers to; the first is the one the tool prints.
// Matching ignores case and everything but letters and digits.
const CodePageName kNames[] = {
#include "codepages.inc"
};

// Lower-case letters and digits only: "Shift_JIS", "shift-jis" and
// "SHIFTJIS" are one key.
std::string Key(std::string_view name)
{
    std::string key;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

bool AllDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

const CodePageName *FindCodePageName(uint32_t cp)
{
    for (const auto &entry : kNames)
        if (entry.cp == cp)
            return &entry;
    return nullptr;
}

std::optional<uint32_t> ParseCodePage(std::string_view name)
{
    std::string key = Key(name);
    if (key.empty())
        return std::nullopt;
    for (const auto &entry : kNames) {
        if (Key(entry.name) == key)
            return entry.cp;
        for (const char *alias : entry.aliases)
            if (alias && Key(alias) == key)
                return entry.cp;
    }
    // A number, alone or after cp/ibm/windows/ms: any code page the table
    // file may hold, named or not.
    for (std::string_view prefix : {"", "cp", "ibm", "windows", "win", "ms"}) {
        if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
            AllDigits(std::string_view(key).substr(prefix.size()))) {
            unsigned long n = std::strtoul(key.c_str() + prefix.size(), nullptr, 10);
            if (n >= 1 && n <= 0xFFFF)
                return static_cast<uint32_t>(n);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool IsSignatureName(std::string_view name, bool reading)
{
    std::string key = Key(name);
    return key == "utf16" || (reading && (key == "ucs2" || key == "unicode"));
}

std::string CodePageLabel(uint32_t cp)
{
    if (const CodePageName *entry = FindCodePageName(cp))
        return entry->name;
    return "cp" + std::to_string(cp);
}

} // namespace cli
