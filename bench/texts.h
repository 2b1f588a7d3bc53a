// Real text for the benchmarks: the translated messages of the gettext
// catalogues installed under /usr/share/locale/LANG/LC_MESSAGES (read with
// gettext's msgunfmt) and the text lines of the manual pages installed under
// /usr/share/man/LANG (Debian's manpages-LANG packages), as UTF-16 lines.
// Roff requests are left out and the common roff escapes taken off, so that
// a line reads as a reader sees it.
#pragma once

#include <unicode/ustring.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tintl.h"

namespace benchtext {

inline bool FromUtf8(const std::string &bytes, std::u16string *out)
{
    out->assign(bytes.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar *>(out->data()), static_cast<int32_t>(out->size()), &length, bytes.data(),
                  static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return false;
    out->resize(static_cast<size_t>(length));
    return true;
}

// The word in code page cp (*bytes) when the page holds it: translated
// there and back to the same text.
inline bool InCodePage(IntlHandle *handle, CodePageId cp, const std::u16string &word, std::string *bytes)
{
    bytes->assign(word.size(), '\0');
    std::u16string back(word.size(), u'\0');
    return tuIntlTranslateStr(handle, CP_UNICODE, word.data(), static_cast<uint32_t>(2 * word.size()), cp,
                              bytes->data(), 0, 0) == INTL_OK &&
           tuIntlTranslateStr(handle, cp, bytes->data(), static_cast<uint32_t>(bytes->size()), CP_UNICODE,
                              back.data(), 0, 0) == INTL_OK &&
           back == word;
}

// Each line a shell command prints, up to limit bytes in all.
inline std::vector<std::string> CommandLines(const std::string &command, size_t limit)
{
    std::vector<std::string> lines;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return lines;
    std::string line;
    size_t total = 0;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (total < limit) {
            total += line.size() + 1;
            lines.push_back(line);
        }
        line.clear();
    }
    pclose(pipe);
    return lines;
}

// A manual page's text line without its font and spacing escapes, or empty
// for a request line.
inline std::string ManualText(const std::string &line)
{
    if (line.empty() || line[0] == '.' || line[0] == '\'')
        return {};
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        char c = line[++i];
        if (c == 'f') {  // \fB, \f(CW, \f[...]
            if (i + 1 < line.size() && line[i + 1] == '(')
                i += 3;
            else if (i + 1 < line.size() && line[i + 1] == '[')
                i = line.find(']', i) == std::string::npos ? line.size() : line.find(']', i);
            else
                ++i;
        } else if (c == '-' || c == 'e') {
            out += c == '-' ? '-' : '\\';
        } else if (c == '(' && i + 2 < line.size()) {
            i += 2;  // a named glyph: left out
        } else if (c == ' ' || c == '~') {
            out += ' ';
        }  // \&, \|, \^ and the rest: nothing
    }
    return out;
}

// The msgstr texts of msgunfmt's output, one line of each message a line.
inline void CatalogueText(const std::vector<std::string> &po, std::vector<std::string> *out)
{
    bool inMsgstr = false, header = false;
    std::string message;
    auto flush = [&]() {
        if (!header) {
            size_t start = 0;
            for (size_t nl; (nl = message.find('\n', start)) != std::string::npos; start = nl + 1)
                out->push_back(message.substr(start, nl - start));
            out->push_back(message.substr(start));
        }
        message.clear();
    };
    for (const std::string &line : po) {
        size_t quote = line.find('"');
        if (line.compare(0, 6, "msgstr") == 0 && quote != std::string::npos) {
            if (inMsgstr)
                flush();
            inMsgstr = true;
        } else if (line.compare(0, 5, "msgid") == 0) {
            if (inMsgstr)
                flush();
            inMsgstr = false;
            header = line == "msgid \"\"";
            continue;
        } else if (!inMsgstr || line.empty() || line[0] != '"') {
            continue;
        }
        size_t end = line.rfind('"');
        for (size_t i = quote + 1; i < end; ++i) {
            if (line[i] == '\\' && i + 1 < end) {
                char c = line[++i];
                message += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                message += line[i];
            }
        }
    }
    if (inMsgstr)
        flush();
}

// The language's messages and manual-page lines, each at most limit bytes
// of UTF-8, in that order; lines that are empty or not UTF-8 are left out.
inline std::vector<std::u16string> Lines(const std::string &language, size_t limit)
{
    std::vector<std::string> utf8;
    CatalogueText(CommandLines("for f in /usr/share/locale/" + language +
                                   "/LC_MESSAGES/*.mo; do msgunfmt \"$f\"; done 2>/dev/null",
                               limit),
                  &utf8);
    for (const std::string &line :
         CommandLines("zcat -f /usr/share/man/" + language + "/man*/* 2>/dev/null", limit))
        utf8.push_back(ManualText(line));
    std::vector<std::u16string> lines;
    std::u16string line;
    for (const std::string &text : utf8)
        if (!text.empty() && FromUtf8(text, &line))
            lines.push_back(line);
    return lines;
}

} // namespace benchtext
