// The language and character set the environment names.
#include "toolkit/toolkit.h"

#include <cctype>
#include <clocale>
#include <cstdlib>

#include <langinfo.h>

namespace cli {

std::optional<std::string> ParseLanguage(std::string_view text)
{
    if (text.size() < 2 || !std::isalpha(static_cast<unsigned char>(text[0])) ||
        !std::isalpha(static_cast<unsigned char>(text[1])))
        return std::nullopt;
    if (text.size() > 2 && std::isalpha(static_cast<unsigned char>(text[2])))
        return std::nullopt;  // "deu", "German": not a two-letter code
    if (text.size() > 2 && text[2] != '_' && text[2] != '-' && text[2] != '.' && text[2] != '@')
        return std::nullopt;
    std::string language;
    language += static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    language += static_cast<char>(std::tolower(static_cast<unsigned char>(text[1])));
    return language;
}

std::string DefaultLanguage()
{
    // The first of these that is set decides, as for setlocale(); "C" and
    // "POSIX" name no language.
    for (const char *name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char *value = std::getenv(name);
        if (!value || !*value)
            continue;
        if (auto language = ParseLanguage(value))
            return *language;
        break;
    }
    return "en";
}

std::string LocaleCharset()
{
    // LC_ALL, then LC_CTYPE, then LANG, as setlocale() reads them.
    const char *saved = std::setlocale(LC_CTYPE, nullptr);
    std::string previous = saved ? saved : "C";
    std::string charset;
    if (std::setlocale(LC_CTYPE, "")) {
        charset = nl_langinfo(CODESET);
        std::setlocale(LC_CTYPE, previous.c_str());
        return charset;
    }
    // A locale that is not installed still names its character set.
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string_view text = value;
        size_t dot = text.find('.');
        if (dot == std::string_view::npos)
            break;
        text = text.substr(dot + 1);
        return std::string(text.substr(0, text.find('@')));
    }
    return nl_langinfo(CODESET);
}

} // namespace cli
