#include "manifest.h"

#include <set>
#include <sstream>

#include "codepage.h"

#include "collation.h"

namespace icudata {

namespace {

std::string Where(const std::string &name, int line)
{
    return name + ":" + std::to_string(line) + ": ";
}

// The directory of the manifest at path, with a trailing '/', or "".
std::string ManifestDirectory(const std::string &path)
{
    // The slash is kept so that a file name can be appended directly: "tables/default.manifest"
    // gives "tables/". Without a slash the result is empty, and relative files resolve against the
    // working directory.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool IsLetters(const std::string &word)
{
    return word.size() == 2 && word[0] >= 'a' && word[0] <= 'z' && word[1] >= 'a' && word[1] <= 'z';
}

bool ParseCodePage(const std::string &word, uint16_t *cp)
{
    // Limiting the word to five digits before the conversion means std::stoul can neither throw
    // nor overflow; 99999 still passes here and is caught by the range check below.
    if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long value = std::stoul(word);
    if (value == 0 || value > 0xFFFF)
        return false;
    *cp = static_cast<uint16_t>(value);
    return true;
}

} // namespace

bool ParseManifest(const std::string &text, const std::string &name, std::vector<ManifestLine> *lines,
                   std::string *error)
{
    lines->clear();
    // Duplicates are found by parsed number, not by spelling, so "437" and "0437" count as the
    // same page.
    std::set<uint16_t> codePages;
    std::set<std::string> languages;
    std::istringstream in(text);
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        // Without a '#', find returns npos and substr keeps the whole line. A '#' cuts the line
        // wherever it stands, so a file name cannot contain one, nor a space, since fields are
        // split at whitespace.
        std::string content = raw.substr(0, raw.find('#'));
        std::istringstream fields(content);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        if (words.empty())
            continue;
        ManifestLine line;
        line.line = number;
        const std::string where = Where(name, number);
        if (words[0] == "codepage") {
            // codepage NUMBER (CONVERTER | mapping FILE | bestfit FILE) [bestfit FILE]
            std::string bestFit;
            // The optional suffix is taken off first, so the checks below see only the main form.
            // "codepage 1252 mapping a.txt bestfit b.txt" shrinks from six words to four, while
            // "codepage 1252 bestfit b.txt" shrinks to two and is recognised as the owner-only
            // form.
            if (words.size() >= 4 && words[words.size() - 2] == "bestfit") {
                bestFit = words.back();
                words.resize(words.size() - 2);
            }
            const bool mapping = words.size() == 4 && words[2] == "mapping";
            const bool ownerOnly = words.size() == 2 && !bestFit.empty();
            // A third word of "mapping" or "bestfit" with nothing after it is a keyword lacking
            // its file, so it must not pass as a converter name.
            if ((words.size() != 3 || words[2] == "mapping" || words[2] == "bestfit") && !mapping && !ownerOnly) {
                *error = where +
                         "expected \"codepage NUMBER CONVERTER\", \"codepage NUMBER mapping FILE\" or "
                         "\"codepage NUMBER bestfit FILE\", each with \"bestfit FILE\" after it or not";
                return false;
            }
            if (!ParseCodePage(words[1], &line.cp)) {
                *error = where + "\"" + words[1] + "\" is not a code page number from 1 to 65535";
                return false;
            }
            if (line.cp == 1200) {
                *error = where + "code page 1200 is Unicode itself and has no tables";
                return false;
            }
            if (!codePages.insert(line.cp).second) {
                *error = where + "code page " + words[1] + " is listed twice";
                return false;
            }
            // The manifest's name doubles as its path here, so callers must pass the real path for
            // relative files to resolve. Words from the stream are never empty, which makes
            // file[0] valid.
            auto path = [&](const std::string &file) {
                return file[0] == '/' ? file : ManifestDirectory(name) + file;
            };
            if (mapping)
                line.mapping = path(words[3]);
            else if (!ownerOnly)
                line.converter = words[2];
            if (!bestFit.empty())
                line.bestFit = path(bestFit);
        } else if (words[0] == "language") {
            if (words.size() != 2 && words.size() != 3) {
                *error = where + "expected \"language LETTERS [LOCALE]\"";
                return false;
            }
            if (!IsLetters(words[1])) {
                *error = where + "\"" + words[1] + "\" is not two lower-case letters";
                return false;
            }
            if (!languages.insert(words[1]).second) {
                *error = where + "language " + words[1] + " is listed twice";
                return false;
            }
            line.isLanguage = true;
            line.letters = words[1];
            line.locale = words.size() == 3 ? words[2] : words[1];
        } else {
            *error = where + "unknown keyword \"" + words[0] + "\" (expected codepage or language)";
            return false;
        }
        lines->push_back(line);
    }
    if (lines->empty()) {
        *error = name + ": the manifest lists no code page and no language";
        return false;
    }
    return true;
}

bool BuildTableFile(const std::vector<ManifestLine> &lines, const std::string &name, tablefile::TableFile *file,
                    std::string *error)
{
    *file = tablefile::TableFile{};
    // The fallback table first: its stand-ins go into the pages that
    // cannot take them from the library's fallback step.
    std::vector<std::string> singleByte;
    std::string problem;
    for (const ManifestLine &line : lines) {
        // Pages from a mapping or best-fit file have an empty converter and add nothing to the
        // fallback table.
        if (line.isLanguage || line.converter.empty())
            continue;
        // Opening each converter here lets a bad name be reported with its manifest line; an error
        // from the fallback build below can name only the manifest.
        if (!CanOpenConverter(line.converter, &problem)) {
            *error = Where(name, line.line) + problem;
            return false;
        }
        // The choice goes by page number: every other converter listed is passed on as
        // single-byte.
        if (line.cp != 932 && line.cp != 17316)
            singleByte.push_back(line.converter);
    }
    std::vector<tablefile::Pair> standIns;
    if (!BuildFallbackTable(singleByte, &file->fallback, &problem, &standIns) ||
        !BuildNormTable(&file->norm, &problem)) {
        *error = name + ": " + problem;
        return false;
    }
    std::vector<tablefile::SortTable> sortTables;
    for (const ManifestLine &line : lines) {
        const std::string where = Where(name, line.line);
        if (!line.isLanguage) {
            if (!BuildCodePage(line.cp, PageSource{line.converter, line.mapping, line.bestFit}, standIns, &file->conv, &problem)) {
                *error = where + problem;
                return false;
            }
            continue;
        }
        std::vector<tablefile::SortTable> variants;
        if (!BuildSortTables(line.locale, &variants, &problem)) {
            *error = where + problem;
            return false;
        }
        if (variants.empty() || variants.size() > 4) {
            *error = where + "the collator for " + line.locale + " gave " + std::to_string(variants.size()) +
                     " sort tables, not one to four";
            return false;
        }
        for (tablefile::SortTable &table : variants) {
            // The builder labels tables with the first two letters of the locale, so the
            // manifest's letters must replace them: "language sh sr_Latn" comes back as "sr" and
            // is stored as "sh".
            table.language = line.letters;
            sortTables.push_back(std::move(table));
        }
    }
    // Grouping waits until the tables of all languages are collected, so its error cannot name a
    // single line.
    auto runs = tablefile::GroupSortRuns(sortTables);
    if (!runs) {
        *error = name + ": a language has more than four sort tables";
        return false;
    }
    file->sortDir = std::move(*runs);
    return true;
}

} // namespace icudata
