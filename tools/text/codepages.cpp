// Code-page names and aliases: the one table of names the tool knows, and
// the loose matching that finds a code page by any of them.
#include "text/text.h"

#include <cctype>
#include <cstdlib>

namespace cli {

namespace {

// Every name a code page answers to; the first is the one the tool prints.
// Matching ignores case and everything but letters and digits.
const CodePageName kNames[] = {
    {CP_UTF8, "utf-8", {"utf8", "cp65001"}, "Unicode UTF-8, converted by the tool"},
    {CP_UNICODE, "utf-16le", {"unicode", "ucs-2", "ucs-2le", "utf-16", "cp1200"}, "Unicode UTF-16 little-endian"},
    {CP_UTF16BE, "utf-16be", {"ucs-2be", "unicodefffe", "cp1201"}, "Unicode UTF-16 big-endian, converted by the tool"},
    {37, "ibm037", {"cp037", "ebcdic-cp-us", "ebcdic-cp-ca", "ebcdic-cp-wt", "ebcdic-cp-nl"}, "IBM EBCDIC US-Canada"},
    {437, "ibm437", {"cp437", "437", "ibmpc", "pc8"}, "MS-DOS Latin US"},
    {500, "ibm500", {"cp500", "ebcdic-cp-be", "ebcdic-cp-ch", "ebcdic-international"}, "IBM EBCDIC International"},
    {720, "ibm720", {"cp720", "dos-720"}, "MS-DOS Arabic"},
    {737, "ibm737", {"cp737"}, "MS-DOS Greek"},
    {775, "ibm775", {"cp775"}, "MS-DOS Baltic Rim"},
    {850, "ibm850", {"cp850", "850", "dos-latin1"}, "MS-DOS Latin 1"},
    {852, "ibm852", {"cp852", "852", "dos-latin2"}, "MS-DOS Latin 2"},
    {855, "ibm855", {"cp855"}, "MS-DOS Cyrillic"},
    {857, "ibm857", {"cp857"}, "MS-DOS Turkish"},
    {858, "ibm858", {"cp858"}, "MS-DOS Latin 1 with euro"},
    {860, "ibm860", {"cp860"}, "MS-DOS Portuguese"},
    {861, "ibm861", {"cp861"}, "MS-DOS Icelandic"},
    {862, "ibm862", {"cp862"}, "MS-DOS Hebrew"},
    {863, "ibm863", {"cp863"}, "MS-DOS Canadian French"},
    {864, "ibm864", {"cp864"}, "MS-DOS Arabic"},
    {865, "ibm865", {"cp865"}, "MS-DOS Nordic"},
    {866, "ibm866", {"cp866", "866", "dos-cyrillic"}, "MS-DOS Russian"},
    {869, "ibm869", {"cp869"}, "MS-DOS Modern Greek"},
    {870, "ibm870", {"cp870", "ebcdic-cp-roece", "ebcdic-cp-yu"}, "IBM EBCDIC Multilingual Latin 2"},
    {874, "windows-874", {"cp874", "tis-620", "tis620"}, "Thai"},
    {875, "ibm875", {"cp875", "ebcdic-greek"}, "IBM EBCDIC Greek Modern"},
    {CP_SJIS, "shift_jis", {"sjis", "cp932", "ms932", "windows-31j", "ms_kanji", "csshiftjis"}, "Japanese, Shift-JIS"},
    {1026, "ibm1026", {"cp1026", "ebcdic-turkish"}, "IBM EBCDIC Turkish (Latin 5)"},
    {1047, "ibm1047", {"cp1047", "ebcdic-open-systems-latin1"}, "IBM EBCDIC Latin 1/Open System"},
    {1125, "cp1125", {"ibm1125", "ruscii", "cp866u"}, "MS-DOS Ukrainian"},
    {1140, "ibm01140", {"cp1140", "ebcdic-us-37+euro"}, "IBM EBCDIC US-Canada with euro"},
    {1141, "ibm01141", {"cp1141", "ebcdic-de-273+euro"}, "IBM EBCDIC Germany with euro"},
    {1142, "ibm01142", {"cp1142", "ebcdic-dk-277+euro", "ebcdic-no-277+euro"}, "IBM EBCDIC Denmark-Norway with euro"},
    {1143, "ibm01143", {"cp1143", "ebcdic-fi-278+euro", "ebcdic-se-278+euro"}, "IBM EBCDIC Finland-Sweden with euro"},
    {1144, "ibm01144", {"cp1144", "ebcdic-it-280+euro"}, "IBM EBCDIC Italy with euro"},
    {1145, "ibm01145", {"cp1145", "ebcdic-es-284+euro"}, "IBM EBCDIC Spain with euro"},
    {1146, "ibm01146", {"cp1146", "ebcdic-gb-285+euro"}, "IBM EBCDIC UK with euro"},
    {1147, "ibm01147", {"cp1147", "ebcdic-fr-297+euro"}, "IBM EBCDIC France with euro"},
    {1148, "ibm01148", {"cp1148", "ebcdic-international-500+euro"}, "IBM EBCDIC International with euro"},
    {1149, "ibm01149", {"cp1149", "ebcdic-is-871+euro"}, "IBM EBCDIC Icelandic with euro"},
    {1250, "windows-1250", {"cp1250", "win1250"}, "Windows Central European"},
    {1251, "windows-1251", {"cp1251", "win1251"}, "Windows Cyrillic"},
    {1252, "windows-1252", {"cp1252", "win1252", "ansi"}, "Windows Western European"},
    {1253, "windows-1253", {"cp1253", "win1253"}, "Windows Greek"},
    {1254, "windows-1254", {"cp1254", "win1254"}, "Windows Turkish"},
    {1255, "windows-1255", {"cp1255", "win1255"}, "Windows Hebrew"},
    {1256, "windows-1256", {"cp1256", "win1256"}, "Windows Arabic"},
    {1257, "windows-1257", {"cp1257", "win1257"}, "Windows Baltic"},
    {1258, "windows-1258", {"cp1258", "win1258"}, "Windows Vietnamese"},
    {10000, "macintosh", {"mac", "macroman", "x-mac-roman", "cp10000"}, "Mac OS Roman"},
    {10006, "x-mac-greek", {"macgreek", "cp10006"}, "Mac OS Greek"},
    {10007, "x-mac-cyrillic", {"maccyrillic", "cp10007"}, "Mac OS Cyrillic"},
    {10017, "x-mac-ukrainian", {"macukrainian", "mac-uk", "cp10017"}, "Mac OS Ukrainian"},
    {10029, "x-mac-ce", {"maccentraleurope", "maclatin2", "cp10029"}, "Mac OS Central European"},
    {10079, "x-mac-icelandic", {"macicelandic", "maciceland", "mac-is", "cp10079"}, "Mac OS Icelandic"},
    {10081, "x-mac-turkish", {"macturkish", "cp10081"}, "Mac OS Turkish"},
    {CP_SJIS_ALT, "shift_jis-sb", {"cp17316"}, "Shift-JIS read towards single-byte code pages"},
    {20127, "us-ascii", {"ascii", "ansi_x3.4-1968", "iso646-us", "646", "iso-ir-6", "cp367", "ibm367", "cp20127"},
     "US-ASCII"},
    {20273, "ibm273", {"cp273", "ebcdic-de", "cp20273"}, "IBM EBCDIC Germany"},
    {20277, "ibm277", {"cp277", "ebcdic-cp-dk", "ebcdic-cp-no", "cp20277"}, "IBM EBCDIC Denmark-Norway"},
    {20278, "ibm278", {"cp278", "ebcdic-cp-fi", "ebcdic-cp-se", "cp20278"}, "IBM EBCDIC Finland-Sweden"},
    {20280, "ibm280", {"cp280", "ebcdic-cp-it", "cp20280"}, "IBM EBCDIC Italy"},
    {20284, "ibm284", {"cp284", "ebcdic-cp-es", "cp20284"}, "IBM EBCDIC Latin America-Spain"},
    {20285, "ibm285", {"cp285", "ebcdic-cp-gb", "cp20285"}, "IBM EBCDIC United Kingdom"},
    {20297, "ibm297", {"cp297", "ebcdic-cp-fr", "cp20297"}, "IBM EBCDIC France"},
    {20871, "ibm871", {"cp871", "ebcdic-cp-is", "cp20871"}, "IBM EBCDIC Icelandic"},
    {20880, "ibm880", {"cp880", "ebcdic-cyrillic", "cp20880"}, "IBM EBCDIC Cyrillic Russian"},
    {20905, "ibm905", {"cp905", "ebcdic-cp-tr", "cp20905"}, "IBM EBCDIC Turkish"},
    {20866, "koi8-r", {"koi8", "cp20866"}, "Russian, KOI8-R"},
    {21866, "koi8-u", {"cp21866"}, "Ukrainian, KOI8-U"},
    {28591, "iso-8859-1", {"latin1", "l1", "iso8859-1", "iso_8859-1", "cp28591", "cp819", "ibm819"}, "ISO Latin 1"},
    {28592, "iso-8859-2", {"latin2", "l2", "cp28592"}, "ISO Latin 2"},
    {28593, "iso-8859-3", {"latin3", "l3", "cp28593"}, "ISO Latin 3"},
    {28594, "iso-8859-4", {"latin4", "l4", "cp28594"}, "ISO Baltic"},
    {28595, "iso-8859-5", {"cyrillic", "cp28595"}, "ISO Cyrillic"},
    {28596, "iso-8859-6", {"arabic", "cp28596"}, "ISO Arabic"},
    {28597, "iso-8859-7", {"greek", "cp28597"}, "ISO Greek"},
    {28598, "iso-8859-8", {"hebrew", "cp28598"}, "ISO Hebrew"},
    {28599, "iso-8859-9", {"latin5", "l5", "cp28599"}, "ISO Turkish"},
    {28600, "iso-8859-10", {"latin6", "l6", "cp28600"}, "ISO Nordic"},
    {28601, "iso-8859-11", {"cp28601"}, "ISO Thai"},
    {28603, "iso-8859-13", {"latin7", "l7", "cp28603"}, "ISO Baltic Rim"},
    {28604, "iso-8859-14", {"latin8", "l8", "cp28604"}, "ISO Celtic"},
    {28605, "iso-8859-15", {"latin9", "l9", "latin0", "cp28605"}, "ISO Latin 9"},
    {28606, "iso-8859-16", {"latin10", "l10", "iso8859-16", "iso_8859-16", "iso-ir-226", "cp28606"},
     "ISO South-Eastern European"},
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

std::string CodePageLabel(uint32_t cp)
{
    if (const CodePageName *entry = FindCodePageName(cp))
        return entry->name;
    return "cp" + std::to_string(cp);
}

} // namespace cli
