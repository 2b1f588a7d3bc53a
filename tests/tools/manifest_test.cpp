// Manifests: parsing, the messages for bad ones, and the default manifest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "icudata/codepage.h"
#include "icudata/manifest.h"
#include "tablefile/check.h"

namespace {

using icudata::ManifestLine;

// Parses one faulty manifest per case under the name "m" and looks for the expected text inside
// the error, so a listed message may be just the beginning of the real one.
TEST(Manifest, BadLinesAreNamedWithTheirNumber)
{
    struct Case {
        const char *text;
        const char *message;
    };
    // Comments and blank lines count towards the number: in "# c\n\ncodepage x1252 ..." the fault
    // is reported at m:3. A duplicate is blamed on its second occurrence, hence m:2. The last case
    // has no line number because the complaint concerns the manifest as a whole.
    const Case cases[] = {
        {"codepage 1252\n", "m:1: expected \"codepage NUMBER CONVERTER\", \"codepage NUMBER mapping FILE\" or"},
        {"codepage 1252 bestfit\n", "m:1: expected \"codepage NUMBER CONVERTER\""},
        {"codepage 1252 mapping a.txt b.txt\n", "m:1: expected \"codepage NUMBER CONVERTER\""},
        {"codepage 1252 mapping a.txt bestfit\n", "m:1: expected \"codepage NUMBER CONVERTER\""},
        {"codepage 1252 mapping\n", "m:1: expected \"codepage NUMBER CONVERTER\""},
        {"codepage 1252 mappings cp1252.txt\n", "m:1: expected \"codepage NUMBER CONVERTER\""},
        {"# c\n\ncodepage x1252 ibm-5348_P100-1997\n", "m:3: \"x1252\" is not a code page number"},
        {"codepage 0 ibm-5348_P100-1997\n", "m:1: \"0\" is not a code page number"},
        {"codepage 65536 ibm-5348_P100-1997\n", "m:1: \"65536\" is not a code page number"},
        {"codepage 1200 ibm-5348_P100-1997\n", "m:1: code page 1200 is Unicode itself"},
        {"codepage 850 ibm-850_P100-1995\ncodepage 850 ibm-850_P100-1995\n", "m:2: code page 850 is listed twice"},
        {"language\n", "m:1: expected \"language LETTERS [LOCALE]\""},
        {"language de de extra\n", "m:1: expected \"language LETTERS [LOCALE]\""},
        {"language DE\n", "m:1: \"DE\" is not two lower-case letters"},
        {"language deu\n", "m:1: \"deu\" is not two lower-case letters"},
        {"language de\nlanguage de de_AT\n", "m:2: language de is listed twice"},
        {"codepage 850 ibm-850_P100-1995\nsortorder de\n", "m:2: unknown keyword \"sortorder\""},
        {"# only a comment\n\n", "m: the manifest lists no code page and no language"},
    };
    for (const Case &c : cases) {
        // Declared inside the loop so that a message left by an earlier case cannot satisfy the
        // search for this one.
        std::vector<ManifestLine> lines;
        std::string error;
        EXPECT_FALSE(icudata::ParseManifest(c.text, "m", &lines, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "gave: " << error;
    }
}

TEST(Manifest, GoodLinesAndComments)
{
    std::vector<ManifestLine> lines;
    std::string error;
    // Nine lines of text give eight entries, because the blank second line yields none. Leading
    // spaces, a tab, doubled spaces and a trailing comment on the first line must not end up in
    // its fields.
    ASSERT_TRUE(icudata::ParseManifest("  codepage\t1252  ibm-5348_P100-1997 # windows\n\nlanguage no nb\nlanguage de\n"
                                       "codepage 437 mapping maps/cp437.txt\ncodepage 850 mapping /abs/cp850.txt\n"
                                       "codepage 932 bestfit bf932.txt\n"
                                       "codepage 874 windows-874-2000 bestfit /abs/bf874.txt\n"
                                       "codepage 1253 mapping cp1253.txt bestfit bf1253.txt\n",
                                       "dir/m", &lines, &error))
        << error;
    // Must stop the test on a mismatch, since the checks below index up to lines[7].
    ASSERT_EQ(lines.size(), 8u);
    // The manifest's name "dir/m" supplies the directory: the relative bf932.txt becomes
    // dir/bf932.txt, while /abs/bf874.txt stays as written.
    EXPECT_EQ(lines[5].bestFit, "dir/bf932.txt");
    // The joined string is empty only if both fields are, so one check covers a line that gives a
    // best-fit file alone.
    EXPECT_EQ(lines[5].converter + lines[5].mapping, "");
    EXPECT_EQ(lines[6].converter, "windows-874-2000");
    EXPECT_EQ(lines[6].bestFit, "/abs/bf874.txt");
    EXPECT_EQ(lines[7].mapping, "dir/cp1253.txt");
    EXPECT_EQ(lines[7].bestFit, "dir/bf1253.txt");
    EXPECT_EQ(lines[0].bestFit, "");
    EXPECT_EQ(lines[3].mapping, "dir/maps/cp437.txt");  // beside the manifest
    EXPECT_EQ(lines[3].converter, "");
    EXPECT_EQ(lines[4].mapping, "/abs/cp850.txt");
    EXPECT_EQ(lines[0].line, 1);
    EXPECT_EQ(lines[0].cp, 1252);
    EXPECT_EQ(lines[0].converter, "ibm-5348_P100-1997");
    EXPECT_TRUE(lines[1].isLanguage);
    EXPECT_EQ(lines[1].line, 3);
    EXPECT_EQ(lines[1].letters, "no");
    EXPECT_EQ(lines[1].locale, "nb");
    // Without a second word the letters double as the locale, whereas "language no nb" keeps the
    // two apart.
    EXPECT_EQ(lines[2].locale, "de");
}

// All three manifests parse; it is BuildTableFile that fails, and it has to report the position
// remembered from parsing.
TEST(Manifest, ConverterFailuresNameTheLine)
{
    std::vector<ManifestLine> lines;
    std::string error;
    tablefile::TableFile file;
    ASSERT_TRUE(icudata::ParseManifest("codepage 1252 ibm-5348_P100-1997\ncodepage 850 ibm-943_P15A-2003\n", "m",
                                       &lines, &error));
    EXPECT_FALSE(icudata::BuildTableFile(lines, "m", &file, &error));
    EXPECT_NE(error.find("m:2: converter ibm-943_P15A-2003 is not single-byte"), std::string::npos) << error;

    // Reusing the vector relies on ParseManifest replacing its contents: a leftover ibm-943 entry
    // could fail again as m:2 instead of m:3.
    ASSERT_TRUE(icudata::ParseManifest("codepage 1252 ibm-5348_P100-1997\n\nlanguage xx\n", "m", &lines, &error));
    EXPECT_FALSE(icudata::BuildTableFile(lines, "m", &file, &error));
    // rfind with position 0 tests for a prefix, so the rest of the wording is left open.
    EXPECT_EQ(error.rfind("m:3: ", 0), 0u) << error;

    ASSERT_TRUE(icudata::ParseManifest("codepage 1252 ibm-5348_P100-1997\ncodepage 437 mapping none.txt\n", "m",
                                       &lines, &error));
    EXPECT_FALSE(icudata::BuildTableFile(lines, "m", &file, &error));
    // The name "m" has no directory part, so none.txt appears without a prefix.
    EXPECT_EQ(error, "m:2: cannot read mapping file none.txt");
}

// The source tree must still exist at this path when the test runs, because the manifest is read
// from it.
std::string SourceRoot()
{
    return TINTL_SOURCE_DIR;  // not __FILE__, which -ffile-prefix-map makes relative
}

// The default manifest lists what the library is expected to serve, each
// code page through the converter pinned in the ICU data library.
TEST(Manifest, DefaultManifestMatchesThePins)
{
    const std::string path = SourceRoot() + "/tables/default.manifest";
    std::ifstream in(path);
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<ManifestLine> lines;
    std::string error;
    // Passing the full path lets relative file names resolve beside the manifest, so the existence
    // checks below do not depend on the working directory.
    ASSERT_TRUE(icudata::ParseManifest(text.str(), path, &lines, &error)) << error;
    std::set<uint16_t> codePages;
    std::set<std::string> languages;
    for (const ManifestLine &line : lines) {
        if (line.isLanguage) {
            languages.insert(line.letters);
            continue;
        }
        codePages.insert(line.cp);
        // Checked ahead of the branch below because a best-fit file can accompany a converter or a
        // mapping as well as stand alone.
        if (!line.bestFit.empty()) {
            EXPECT_TRUE(std::filesystem::exists(line.bestFit)) << line.bestFit;
        }
        // Lines with a mapping, or with only a best-fit file, have no converter to compare with a
        // pin, so they leave the loop here.
        if (!line.mapping.empty() || line.converter.empty()) {
            EXPECT_TRUE(line.mapping.empty() || std::filesystem::exists(line.mapping)) << line.mapping;
            continue;
        }
        // A null name must end the test before the next line compares a string with it.
        ASSERT_NE(icudata::ConverterName(line.cp), nullptr) << line.cp;
        EXPECT_EQ(line.converter, icudata::ConverterName(line.cp)) << line.cp;
    }
    // Every page ICU has a pinned table for, and those only a mapping file
    // has.
    std::vector<uint16_t> expected = icudata::PinnedSingleBytePages();
    expected.insert(expected.end(), {932, 17316, 10004, 10010, 10017, 10079, 10082, 20106, 20107, 20108, 20423, 20880,
                                     20905, 28606});
    // Checks one direction only: additional pages in the manifest do not fail the test.
    for (uint16_t cp : expected)
        EXPECT_TRUE(codePages.count(cp)) << cp;
    for (const char *language : {"en", "de", "fr", "es", "it", "nl", "pt", "sv", "da", "no", "fi", "pl", "cs", "hu",
                                 "tr", "ru", "uk", "bg", "el", "ca"})
        EXPECT_TRUE(languages.count(language)) << language;

    // The code pages alone make a sound file.
    std::vector<ManifestLine> pages;
    for (const ManifestLine &line : lines)
        if (!line.isLanguage)
            pages.push_back(line);
    tablefile::TableFile file;
    // The short name is enough here, as parsing has already put the directory in front of the file
    // names.
    ASSERT_TRUE(icudata::BuildTableFile(pages, "default.manifest", &file, &error)) << error;
    tablefile::Bytes bytes = tablefile::Write(file);
    std::string problems;
    // Gathers the problems into one string so that a failure prints them all together.
    for (const tablefile::Problem &p : tablefile::Check(bytes))
        problems += tablefile::Describe(p) + "\n";
    EXPECT_EQ(problems, "");
    // Two conversion tables per code page: three pages would give six.
    EXPECT_EQ(file.conv.size(), 2 * pages.size());
}

} // namespace
