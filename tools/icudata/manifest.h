// The table manifest: which code pages and languages a table file holds and
// where their data comes from.  The format is described at the top of
// tables/default.manifest:
//
//   codepage NUMBER CONVERTER   both conversion tables of a code page, from
//                               the named ICU converter
//   codepage NUMBER mapping FILE
//                               the same from a mapping file (unicode.org
//                               format), FILE relative to the manifest's
//                               directory
//   codepage NUMBER bestfit FILE
//                               the same from the owner's best-fit file
//   ... bestfit FILE            after either of the first two: the owner's
//                               additions to the page (PageSource)
//   language LETTERS [LOCALE]   the four sort tables of a language, stored
//                               under LETTERS (two lower-case letters) and
//                               derived from ICU's collator for LOCALE
//                               (LETTERS when not given)
//
// '#' starts a comment; blank lines are skipped.  The fallback table is
// built from every single-byte ICU converter listed, the normalisation table
// always.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tablefile.h"

namespace icudata {

struct ManifestLine {
    int line = 0;            // 1-based line number in the manifest
    bool isLanguage = false;
    uint16_t cp = 0;         // codepage lines
    std::string converter;   // or, when not empty, the mapping file's path:
    std::string mapping;
    std::string bestFit;     // the owner's best-fit file, or empty
    std::string letters;     // language lines
    std::string locale;
};

// Parses a manifest's text; name is used in messages ("name:line: ...").
// False with the first problem in error.
bool ParseManifest(const std::string &text, const std::string &name, std::vector<ManifestLine> *lines,
                   std::string *error);

// Builds every table a parsed manifest asks for.  False with a message
// naming the manifest line when a table cannot be built.
bool BuildTableFile(const std::vector<ManifestLine> &lines, const std::string &name, tablefile::TableFile *file,
                    std::string *error);

} // namespace icudata
