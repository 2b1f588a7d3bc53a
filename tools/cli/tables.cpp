// tintl tables: where the table file is, what it holds, whether it is sound.
#include "commands.h"

#include "check.h"
#include "checksum.h"
#include "format/table_file.h"

namespace cli {

namespace {

// The table compiler's own checker and the file's checksum; exit status 1
// for any problem, as for tintl-mktables check.
int Check(const std::string &file, bool requireChecksum)
{
    // The structural check and the checksum both run before the verdict, so one call reports the
    // problems of both.
    tablefile::Bytes bytes;
    if (!tablefile::LoadFile(file, &bytes)) {
        Error("%s: cannot be read", file.c_str());
        return EXIT_LOSSY;
    }
    std::vector<tablefile::Problem> problems = tablefile::Check(bytes);
    for (const auto &problem : problems)
        std::printf("%s: %s\n", file.c_str(), tablefile::Describe(problem).c_str());
    uint32_t stored = 0, computed = 0;
    tablefile::ChecksumState checksum = tablefile::VerifyChecksum(bytes, &stored, &computed);
    // A bad checksum has its own branch because only there do the stored and computed values help
    // the reader. Other states get a line only if ChecksumFails rejects them, which depends on
    // requireChecksum.
    if (checksum == tablefile::ChecksumState::Bad)
        std::printf("%s: %s (stored 0x%08X, computed 0x%08X)\n", file.c_str(), tablefile::ChecksumWord(checksum),
                    stored, computed);
    else if (tablefile::ChecksumFails(checksum, requireChecksum))
        std::printf("%s: %s%s\n", file.c_str(), tablefile::ChecksumWord(checksum),
                    checksum == tablefile::ChecksumState::Absent ? ", and --require-checksum was given" : "");
    if (!problems.empty() || tablefile::ChecksumFails(checksum, requireChecksum))
        return EXIT_LOSSY;
    std::string error;
    // The verdict is already reached; the directory only supplies the version and counts for the
    // summary line, with zeros if it cannot be read.
    auto dir = ReadDirectory(file, error);
    std::printf("%s: version %u, %zu conversion tables, %zu sort tables: sound, %s\n", file.c_str(),
                dir ? dir->version : 0, dir ? dir->conv.size() : 0, dir ? dir->sort.size() : 0,
                tablefile::ChecksumWord(checksum));
    return EXIT_EXACT;
}

} // namespace

// Settles the action and its options first, then the table file, and only then reads anything from
// that file, so a usage error is reported without touching it.
int TablesMain(int argc, char **argv, int first)
{
    std::vector<Option> options;
    std::vector<std::string> operands;
    std::string tablesOption;
    if (!ParseTablesArguments(argc, argv, first, options, operands, tablesOption))
        return EXIT_USAGE;
    // These two views branch off before the operand and option checks below, which know only list,
    // check and path. RunViews gets the original arguments along with the located tables.
    if (!operands.empty() && (operands[0] == "chart" || operands[0] == "order")) {
        auto tables = LocateTables(tablesOption, g_argv0);
        if (!tables)
            return EXIT_USAGE;
        return RunViews(argc, argv, first, *tables);
    }
    // The test for no operands must come first, since the later ones read operands[0]. Two is the
    // limit: the action and an optional file.
    if (operands.empty() || operands.size() > 2 ||
        (operands[0] != "list" && operands[0] != "check" && operands[0] != "path")) {
        Error("give 'list', 'check', 'path', 'chart' or 'order'; see '%s --help'", g_command);
        return EXIT_USAGE;
    }
    bool requireChecksum = false;
    // --tables passes for every action here and --require-checksum only for check, so "tables list
    // --require-checksum" ends with a message naming both.
    for (const auto &o : options)
        if (Is(o, "require-checksum") && operands[0] == "check")
            requireChecksum = true;
        else if (!Is(o, "tables")) {
            Error("'tables %s' does not take --%s", operands[0].c_str(), o.def->longName);
            return EXIT_USAGE;
        }
    if (operands[0] == "path" && operands.size() > 1) {
        Error("'path' takes no file; see '%s --help'", g_command);
        return EXIT_USAGE;
    }
    std::string file;
    // A file given as operand wins: LocateTables is not called then, and --tables has no effect.
    if (operands.size() == 2)
        file = operands[1];
    else {
        auto tables = LocateTables(tablesOption, g_argv0);
        if (!tables)
            return EXIT_USAGE;
        file = tables->file;
    }
    // path prints the bare name and stops before the directory is read, so the output can be used
    // directly in a script.
    if (operands[0] == "path") {
        std::printf("%s\n", file.c_str());
        return EXIT_EXACT;
    }
    if (operands[0] == "check")
        return Check(file, requireChecksum);
    std::string error;
    // Here an unreadable directory is EXIT_USAGE, whereas Check returns EXIT_LOSSY for a file it
    // cannot load.
    auto dir = ReadDirectory(file, error);
    if (!dir) {
        Error("%s", error.c_str());
        return EXIT_USAGE;
    }
    std::printf("%s: version %u, %llu bytes\n", file.c_str(), dir->version,
                static_cast<unsigned long long>(dir->fileSize));
    std::printf("conversion tables (%zu):\n", dir->conv.size());
    for (const auto &e : dir->conv)
        std::printf("  %-16s -> %-16s %8u bytes\n", CodePageLabel(e.fromCp).c_str(), CodePageLabel(e.toCp).c_str(),
                    e.size);
    std::printf("sort tables (%zu):\n", dir->sort.size());
    // The expansion and contraction sizes are turned into counts only if the table has that part;
    // otherwise the column shows 0.
    for (const auto &e : dir->sort)
        std::printf("  %-2s variant %u  %6u weights  %5u expansions  %5u contractions%s\n", e.language.c_str(),
                    e.variant, WeightCount(e.weightSize), e.hasExpansions ? ExpansionEntryCount(e.expansionSize) : 0,
                    e.hasContractions ? ContractionEntryCount(e.contractionSize) : 0,
                    e.kind == SORT_KIND ? "" : "  (unknown kind)");
    // The sizes are in bytes, at 2 for an entry and 4 for a pair: 512 bytes of normalisation table
    // are 256 entries, 400 bytes of fallback table 100 pairs.
    std::printf("normalisation table: %u entries\nfallback table: %u pairs\n", dir->normSize / 2,
                dir->fallbackSize / 4);
    return EXIT_EXACT;
}

} // namespace cli
