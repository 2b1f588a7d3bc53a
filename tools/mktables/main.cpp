// tintl-mktables: builds a table file from a manifest, checks a table file,
// or lists what one holds.
//
//   tintl-mktables MANIFEST OUTPUT   build OUTPUT from MANIFEST
//   tintl-mktables check FILE        verify every invariant of FILE
//   tintl-mktables list FILE         print the tables FILE holds
//   tintl-mktables translit OUTPUT   write tintl's //TRANSLIT table
//
// Exit status: 0 on success, 1 when a manifest, a converter or a file is
// bad (the message names the manifest line or the file offset), 2 on a
// usage error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "check.h"
#include "checksum.h"
#include "manifest.h"
#include "toolkit/output.h"
#include "tablefile.h"
#include "translit.h"

namespace {

#ifndef TINTL_VERSION
// Turns a command line into one of four jobs: building, checking or listing a table file, or
// writing the C++ source of a table. main passes the arguments to Run, which picks the job by
// argument count and first word, and the job's return value becomes the exit status. Build and
// Translit make their whole result in memory before WriteOutput opens the output, so bad input
// ends the job with no output touched. CheckFile and List read a file whole through Load and
// report on stdout, which main flushes last.
#define TINTL_VERSION "0"
#endif

constexpr const char *kUsage =
    "Usage: tintl-mktables MANIFEST OUTPUT   build a table file\n"
    "       tintl-mktables check [--require-checksum] FILE\n"
    "                                        check a table file (and that it has a checksum)\n"
    "       tintl-mktables list FILE         list what a table file holds\n"
    "       tintl-mktables translit OUTPUT   write the //TRANSLIT table of tintl (C++)\n"
    "\n"
    "Builds the table file TUINTL.TB from ICU's converters and collators as the\n"
    "manifest lists them; the same input gives a byte-identical file.  The file\n"
    "carries a checksum that 'check' and 'tintl tables check' verify.  OUTPUT is\n"
    "written through a temporary file beside it and replaced only once the whole\n"
    "file is written; it may not be the manifest or a mapping file it reads.\n"
    "\n"
    "Exit status: 0 success; 1 a bad manifest, converter or file (named by line or\n"
    "offset), or a failed write; 2 usage errors.\n";

int Usage()
{
    // Goes to stderr with status 2, whereas --help prints the long text to stdout and succeeds.
    std::fputs("usage: tintl-mktables MANIFEST OUTPUT | check FILE | list FILE | translit OUTPUT\n"
               "see 'tintl-mktables --help'\n",
               stderr);
    return 2;
}

// Writes bytes to path through the output module; the exit status.
int WriteOutput(const std::string &path, const std::vector<std::string> &inputs, const void *data, size_t size)
{
    output::File out;
    std::string message;
    // Once Open succeeds, each way out of this function ends in Abandon or Commit; a new early
    // return needs one of them too.
    if (!output::Open(path, inputs, out, message)) {
        std::fprintf(stderr, "tintl-mktables: cannot write %s\n", message.c_str());
        return 1;
    }
    if (out.isInput) {
        output::Abandon(out);
        std::fprintf(stderr, "tintl-mktables: %s is the manifest; give another output\n", path.c_str());
        // Status 2, not 1: naming the input as the output counts as a usage error.
        return 2;
    }
    if (size && std::fwrite(data, 1, size, out.stream) != size) {
        // The message comes before Abandon, whose own system calls could overwrite errno.
        std::fprintf(stderr, "tintl-mktables: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        output::Abandon(out);
        return 1;
    }
    // fwrite may leave bytes in the stream's buffer, so a full disk may show up only here; success
    // is reported after Commit alone.
    if (!output::Commit(out, message)) {
        std::fprintf(stderr, "tintl-mktables: cannot write %s\n", message.c_str());
        return 1;
    }
    return 0;
}

int Translit(const std::string &path)
{
    std::vector<icudata::StandIn> standIns;
    std::string error;
    if (!icudata::ReadStandIns(&standIns, &error)) {
        std::fprintf(stderr, "tintl-mktables: %s\n", error.c_str());
        return 1;
    }
    std::string source = icudata::StandInSource(standIns);
    return WriteOutput(path, {}, source.data(), source.size());
}

// Prints the message itself, so callers just return 1 on false.
bool Load(const std::string &path, tablefile::Bytes *bytes)
{
    if (tablefile::LoadFile(path, bytes))
        return true;
    std::fprintf(stderr, "tintl-mktables: cannot read %s\n", path.c_str());
    return false;
}

int Build(const std::string &manifestPath, const std::string &output)
{
    // Binary mode keeps the manifest's bytes as they are, line ends included.
    std::ifstream in(manifestPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tintl-mktables: cannot read %s\n", manifestPath.c_str());
        return 1;
    }
    std::stringstream text;
    // An empty manifest inserts nothing and sets failbit on text, but str() still gives an empty
    // string, which goes to ParseManifest like any other.
    text << in.rdbuf();

    std::vector<icudata::ManifestLine> lines;
    std::string error;
    tablefile::TableFile file;
    // The || stops at the first failure, so BuildTableFile sees only lines that parsed, and error
    // holds the message of the step that failed.
    if (!icudata::ParseManifest(text.str(), manifestPath, &lines, &error) ||
        !icudata::BuildTableFile(lines, manifestPath, &file, &error)) {
        std::fprintf(stderr, "tintl-mktables: %s\n", error.c_str());
        return 1;
    }

    // The output is never a mapping file the manifest reads.
    for (const icudata::ManifestLine &line : lines)
        if (!line.mapping.empty())
            output::Protect(line.mapping, "a mapping file");

    tablefile::Bytes bytes = tablefile::Write(file);
    tablefile::AddChecksum(bytes);
    // Runs after AddChecksum, so that what is checked is byte for byte what WriteOutput gets.
    std::vector<tablefile::Problem> problems = tablefile::Check(bytes);
    for (const tablefile::Problem &problem : problems)
        std::fprintf(stderr, "tintl-mktables: built file: %s\n", tablefile::Describe(problem).c_str());
    // Returns before the output is opened: a build that fails its own check leaves an existing
    // table file as it was.
    if (!problems.empty())
        return 1;

    // Through an exclusive temporary beside the output, renamed only once
    // every byte is written and synced; a device or FIFO is written directly.
    return WriteOutput(output, {manifestPath}, bytes.data(), bytes.size());
}

int CheckFile(const std::string &path, bool requireChecksum)
{
    tablefile::Bytes bytes;
    if (!Load(path, &bytes))
        return 1;
    std::vector<tablefile::Problem> problems = tablefile::Check(bytes);
    // Problems go to stdout, as they are the result asked for; Build sends the same descriptions
    // to stderr.
    for (const tablefile::Problem &problem : problems)
        std::printf("%s: %s\n", path.c_str(), tablefile::Describe(problem).c_str());
    uint32_t stored = 0, computed = 0;
    // Verified even when Check found problems, so one run reports both kinds of fault.
    tablefile::ChecksumState checksum = tablefile::VerifyChecksum(bytes, &stored, &computed);
    if (checksum == tablefile::ChecksumState::Bad)
        std::printf("%s: %s (stored 0x%08X, computed 0x%08X)\n", path.c_str(), tablefile::ChecksumWord(checksum),
                    stored, computed);
    else if (tablefile::ChecksumFails(checksum, requireChecksum))
        std::printf("%s: %s%s\n", path.c_str(), tablefile::ChecksumWord(checksum),
                    checksum == tablefile::ChecksumState::Absent ? ", and --require-checksum was given" : "");
    // The count covers structural problems only; a checksum fault has its own line above and is
    // not added to it.
    if (!problems.empty()) {
        std::printf("%s: %zu problem%s\n", path.c_str(), problems.size(), problems.size() == 1 ? "" : "s");
        return 1;
    }
    if (tablefile::ChecksumFails(checksum, requireChecksum))
        return 1;
    // Names the checksum's state on success too, so a file that passed without a checksum can be
    // told from one whose checksum matched.
    std::printf("%s: sound, %s\n", path.c_str(), tablefile::ChecksumWord(checksum));
    return 0;
}

// Offset 0 means the table is absent, whatever size says: (0, 512) gives "none", (4096, 512) gives
// "512 bytes".
std::string Size(uint32_t offset, uint32_t size)
{
    return offset == 0 ? std::string("none") : std::to_string(size) + " bytes";
}

int List(const std::string &path)
{
    tablefile::Bytes bytes;
    if (!Load(path, &bytes))
        return 1;
    tablefile::Contents contents;
    tablefile::Problem problem;
    if (!tablefile::ReadContents(bytes, &contents, &problem)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), tablefile::Describe(problem).c_str());
        return 1;
    }
    std::printf("%s: version %u, %zu bytes\n", path.c_str(), contents.version, bytes.size());
    std::printf("conversion tables: %zu\n", contents.conv.size());
    for (const tablefile::ConvEntry &entry : contents.conv)
        std::printf("  %5u -> %-5u %8u bytes at %u\n", entry.fromCp, entry.toCp, entry.size, entry.offset);
    size_t languages = 0;
    // Directory entries come in groups of four, one group per language, and the first entry stands
    // for its group. With 8 entries of which entry 4 is a filler, the loop looks at entries 0 and
    // 4 and counts 1 language.
    for (size_t i = 0; i < contents.sort.size(); i += 4)
        languages += !tablefile::IsFiller(contents.sort[i]);
    std::printf("sort tables: %zu directory entries, %zu languages\n", contents.sort.size(), languages);
    for (const tablefile::SortEntry &entry : contents.sort) {
        // Fillers are left out here but are part of the directory entry count printed above, so
        // fewer lines than entries is normal.
        if (tablefile::IsFiller(entry))
            continue;
        // Stays empty for the expected kind, so the %s at the line's end adds nothing; the note
        // takes 34 characters and fits the 48 bytes.
        char kind[48] = "";
        if (entry.kind != SORT_KIND)
            std::snprintf(kind, sizeof kind, " (not a sort table of kind 0x%04X)", SORT_KIND);
        // Only the low two bits of variant are shown, so the number printed is 0 to 3.
        std::printf("  %c%c variant %u: weights %s, expansions %s, contractions %s%s\n", entry.language[0],
                    entry.language[1], entry.variant & 3u, Size(entry.weightOffset, entry.weightSize).c_str(),
                    Size(entry.expansionOffset, entry.expansionSize).c_str(),
                    Size(entry.contractionOffset, entry.contractionSize).c_str(), kind);
    }
    // The size is the low 16 bits of the field, at 2 bytes an entry: 0x00010400 prints as 1024
    // bytes, 512 entries.
    std::printf("normalisation table: %u bytes, %u entries\n", contents.normSize & 0xFFFF,
                (contents.normSize & 0xFFFF) / 2);
    // Again the low 16 bits, but at 4 bytes a pair: 1024 bytes are 256 pairs.
    std::printf("fallback table: %u bytes, %u pairs\n", contents.fallbackSize & 0xFFFF,
                (contents.fallbackSize & 0xFFFF) / 4);
    return 0;
}

int Run(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
        std::printf("tintl-mktables %s\n", TINTL_VERSION);
        return 0;
    }
    // The one form with three arguments, so it has to be tried before the argc test below turns
    // away all but two.
    if (argc == 4 && std::strcmp(argv[1], "check") == 0 && std::strcmp(argv[2], "--require-checksum") == 0)
        return CheckFile(argv[3], true);
    if (argc != 3)
        return Usage();
    // The command words win over file names: a manifest called "list" has to be given as "./list"
    // to reach Build.
    const std::string first = argv[1];
    if (first == "translit")
        return Translit(argv[2]);
    if (first == "check")
        return CheckFile(argv[2], false);
    if (first == "list")
        return List(argv[2]);
    return Build(argv[1], argv[2]);
}

} // namespace

int main(int argc, char **argv)
{
    output::SetProgram("tintl-mktables");
    int status = Run(argc, argv);
    // What went to stdout must have reached it.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // The stream's error flag can come from an earlier write, with errno zero by now; EIO then
        // stands in. The status becomes 1 even if the job succeeded, so a listing cut short by a
        // full disk is not taken for a whole one.
        std::fprintf(stderr, "tintl-mktables: <stdout>: %s\n", std::strerror(errno ? errno : EIO));
        return 1;
    }
    return status;
}
