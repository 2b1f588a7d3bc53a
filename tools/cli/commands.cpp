// The commands: their names, --help texts and entries.
#include "commands.h"

#include <string>

namespace cli {

namespace {

// Ties each command name to its --help text and its entry function. The texts are constants that
// kCommands joins with the entries; FindCommand searches that table, and HelpText takes the help
// from the row it finds, or this text for the empty name. In these raw literals a closing
// parenthesis directly followed by a double quote ends the text, so that pair cannot be used
// inside one. Some texts hold characters such as ü and ①, so the file has to stay in UTF-8. A new
// command needs a row in kCommands and a line in the list here.
constexpr const char *kTool = R"(Usage: tintl COMMAND [OPTION...] [ARG...]
       tintl -f FROM -t TO [-c] [-o OUT] [FILE...]     (as convert)
       tintl -l                                         (list code pages)

Convert, sort, compare and pack international text.

Commands:
  convert     text from one code page into another
  sort        lines in a language's order
  compare     two texts in a language's order
  split       move a split point off a contraction
  highest     the upper-half byte of a code page that sorts highest
  unaccent    letters without their accents (Grüße as Gruße, Ø as O, ① as 1)
  normalize   the old name of unaccent; not Unicode normalisation (NFC)
  compress    UTF-16 text into the compressed form
  decompress  the compressed form back into text
  tables      list or check the table file, or show where it is

  tintl --help       this text (tintl COMMAND --help: the command's)
  tintl --version    print the version

The table file TUINTL.TB is found through --tables DIR, then $TINTL_TABLES,
then the build tree the program was built in (when run from there), then
the installed data directory.  An output file (-o) is written through a
temporary file beside it and replaced only when the command succeeds.

Exit status: 0 success; 1 characters replaced or dropped, or malformed
input; 2 usage errors, unreadable files, missing tables, failed writes.
)";

// The form without a command name is also shown in kTool, so a change to it belongs in both texts.
// As described here, "10 €" going to a page without the euro sign ends in "?" or the fallback
// table's character by default, becomes "10 EUR" with //TRANSLIT, and loses the sign with -c. The
// short letters differ between commands: -c drops characters here, checks the order in sort and
// means standard output in compress, so option lines cannot be copied from one text to another
// unread.
constexpr const char *kConvert = R"(Usage: tintl convert -f FROM -t TO [-c] [-o OUT] [FILE...]
       tintl -f FROM -t TO [-c] [-o OUT] [FILE...]
       tintl convert -l

Convert text from code page FROM into code page TO.  FILE "-" or no FILE
reads standard input.  Code pages go by number or by name, matched loosely:
cp1252, windows-1252, latin1, iso-8859-1, 28591, ibm850, koi8-r, macintosh,
shift_jis, sjis, cp932, utf-8, utf-16le (unicode, ucs-2), utf-16be.

  -f, --from-code CP   code page of the input
  -t, --to-code CP     code page of the output
  -c                   drop characters that TO lacks instead of writing "?",
                       and malformed or undefined input instead of stopping
                       (with //TRANSLIT only what has no stand-in is dropped)
  -o, --output FILE    write to FILE (it may be one of the inputs)
  -l, --list           list the code pages with their aliases and the
                       directions the table file holds
      --tables DIR     directory holding TUINTL.TB

Suffixes, as iconv takes them:
  TO//TRANSLIT         write an ASCII stand-in for a character TO lacks
                       (EUR for the euro sign; tintl --list-stand-ins)
  TO//IGNORE           the same as -c
  FROM//IGNORE         drop malformed or undefined input, go on

Characters that TO lacks become "?" (or a near equivalent from the
fallback table); -c drops them.  Each is reported with the file, its byte
offset and the character.  Malformed input (UTF-8, Shift-JIS, a lone UTF-16
surrogate, a character cut off at the end) and a byte the input's page
leaves undefined stop the conversion, or with -c are dropped.
Exit status: 0 exact; 1 anything replaced, dropped or malformed; 2 usage
error, unknown code page, missing table, unreadable file.
)";

// Under the multi-level order, where é differs from e only by accent, "resume", "Résumé",
// "resumes" is sorted: the extra letter of the last decides at the first level, before accent or
// case is looked at. "Resume" and "resume" tie on letters and accents and are parted only by case,
// so -f makes them equal. A key such as "-k 2.3,2.0n" runs from the third character of field 2 to
// that field's end and is compared as a number. The text contains percent signs, so it must be
// printed as data and never used as a printf format.
constexpr const char *kSort = R"(Usage: tintl sort [OPTION...] [FILE...]

Write the lines of the FILEs (standard input for none or "-") sorted by the
sorting rules of a language, with sort(1)'s options.  The default order, the
same for sort and compare, is the multi-level one: letters first (variant 0),
then accents (variant 1), then case (variant 2), then the characters' codes,
each consulted only on a tie of those before, so that a case or accent
difference anywhere counts less than a letter later in the word.  Each
line's sort key is built once and lines are sorted by its bytes.

Ordering:
  -b, --ignore-leading-blanks  ignore leading blanks in keys
  -f, --ignore-case     fold case: the multi-level order without its case
                        level (with --variant: variant 1)
  -n, --numeric-sort    compare keys as numbers: leading blanks, a '-', digits
                        and a '.' fraction; anything else is 0
  -r, --reverse         reverse the order
  -k, --key=POS1[,POS2] sort by the key from POS1 to POS2 (the line's end
                        without POS2); POS is F[.C][OPTS], field F and
                        character C counted from 1 (C 0 in POS2: the field's
                        end); OPTS are b f n r, for this key only
  -t, --field-separator=SEP  fields are separated by the byte SEP, not by
                        the empty string between blank and non-blank; in a
                        single-byte code page SEP is a UTF-8 character, at
                        the page's byte for it
  -s, --stable          no last-resort comparison: equal lines keep their
                        input order
  -u, --unique          write only the first of lines whose keys are equal:
                        lines that differ at all (with -f: other than in
                        case) stay
  -z, --zero-terminated lines end in NUL, not the encoding's line feed
                        (0x25 in EBCDIC)
  -g -h -M -R -V -d -i  (sort(1)'s other orders) are refused
Language (tintl's own):
  -l, --lang LANG       two-letter language (de, fr, en_US); by default from
                        LC_ALL, LC_COLLATE or LANG; a locale whose language
                        has no sort table falls back to en with a warning.
                        In the POSIX locale (none set, C, POSIX, C.UTF-8)
                        lines are sorted by their bytes as sort(1) sorts
                        them there (UTF-16 by its units), unless --lang or
                        --variant is given
      --variant N       one sort variant instead of the multi-level order,
                        for keys without f: 0 case- and accent-blind, 1
                        accent-aware, 2 case- and accent-aware, 3 the
                        language's alternative
      --encoding CP     code page of the input (default utf-8; also
                        utf-16le, utf-16be and single-byte code pages);
                        utf-16: each file's byte-order mark gives its order
                        (little-endian without one), the output is FF FE
                        and little-endian, as for convert
      --fold-case       Shift-JIS: fold a-z to A-Z also in variant 1
                        (--ignore-left-tail and --ignore-right-tail are
                        compare's: they make no order, and are refused)
      --tables DIR      directory holding TUINTL.TB
Other:
  -c, --check[=diagnose-first]  check that the input is sorted; report the
                        first disorder (exit status 1)
  -C, --check=quiet     the same, silently
  -m, --merge           merge files that are already sorted
  -o, --output=FILE     write to FILE, replaced only once all is written (it
                        may be one of the inputs); in a directory you may
                        not write, through a temporary under -T copied into
                        FILE
  -S, --buffer-size=SIZE  memory for sorting: a number with b, K (default),
                        M, G, T or % of physical memory (200% too); of
                        several, the largest; default an eighth of it.
                        Larger inputs are sorted in runs and merged
  -T, --temporary-directory=DIR  runs go to DIR (default $TMPDIR or /tmp);
                        several -T are used in turn
      --parallel=N      sort on N threads, each with its own handle
                        (default the cores, at most 8)
      --debug           report the keys, variants, budget and runs on
                        standard error
      --keys            write each line as its sort key in hex, a tab and
                        the line, in input order: sorted by bytes (sort(1)
                        in the C locale, a database) the lines are in this
                        order (one key: at most one -k, without n or r)

A line that is not valid in the encoding is sorted by its bytes after the
other lines, with a warning naming the file and line.
Exit status: 0 success; 1 with -c/-C when the input is not sorted (or holds
such a line); 2 usage errors, unreadable files, missing tables.
)";

// The multi-level order is explained only in the sort text, to which this one refers, so the two
// have to agree. The tail flags are not symmetrical: for "abcd" and "ab", TEXT2 ends first, so
// --ignore-left-tail drops "cd" and the result is 0, while --ignore-right-tail changes nothing and
// the result stays 1.
constexpr const char *kCompare = R"(Usage: tintl compare [OPTION...] TEXT1 TEXT2
       tintl compare [OPTION...] < LINES

Print -1, 0 or 1 as TEXT1 sorts before, equal to or after TEXT2 by the
language's rules.  Without texts, each input line TEXT1<TAB>TEXT2 gives one
result line.

  -l, --language LANG     two-letter language (default from the locale, else en)
  -V, --variant N         one sort variant 0 to 3 instead of the multi-level
                          order of 'tintl sort --help' (the default)
  -f, --from-code CP      code page of the texts (default utf-8)
      --fold-case         the multi-level order without its case level;
                          Shift-JIS: fold a-z to A-Z also in variant 1
      --ignore-left-tail  when TEXT2 ends first, ignore the rest of TEXT1
      --ignore-right-tail when TEXT1 ends first, ignore the rest of TEXT2
                          (the tail flags compare by one variant, 0 unless -V)
  -o, --output FILE       write to FILE
      --tables DIR        directory holding TUINTL.TB
)";

// For "macho" and a table with the contraction "ch", a split after 3 would part c from h, so 2 is
// printed; a split after 2 already lies before the pair and stays 2. With UTF-8 input the count is
// not in bytes: é counts as one, and a character above U+FFFF as two.
constexpr const char *kSplit = R"(Usage: tintl split [OPTION...] AT [TEXT...]

For each TEXT (or each input line) print the split point to use for a
proposed split after AT characters: AT, or one less when the characters on
either side form a contraction of the language's sort table (such as "ch"
in some languages).  Characters are UTF-16 units for UTF-8 and UTF-16 text,
bytes otherwise.

  -l, --language LANG   two-letter language (default from the locale, else en)
  -f, --from-code CP    code page of the texts (default utf-8)
  -o, --output FILE     write to FILE
      --tables DIR      directory holding TUINTL.TB
)";

// The answer depends on the page and the sort weights together. If byte E9 of page 1252 is U+00E9
// and that character has the greatest weight in the table, the line for 1252 shows E9, U+00E9 and
// é. CP has no default, so at least one must be given.
constexpr const char *kHighest = R"(Usage: tintl highest [-l LANG] [-V VARIANT] [-o OUT] CP...

For each single-byte code page CP print the byte from 0x80 to 0xFF whose
character sorts highest in the language's sort variant: the code page, the
byte, its character as U+XXXX and the character itself.

  -l, --language LANG   two-letter language (default from the locale, else en)
  -V, --variant N       sort variant 0 to 3
  -o, --output FILE     write to FILE
      --tables DIR      directory holding TUINTL.TB
)";

// Serves two commands: NormalizeHelp puts its own lines before this text, so it must be defined
// above that function and still read well after them. What happens to a character is decided by
// the table file, not by the program: a table that maps a to z onto A to Z would turn "abc" into
// "ABC".
constexpr const char *kUnaccent = R"(Usage: tintl unaccent [-f CP] [-o OUT] [FILE...]

Replace each character of the FILEs (standard input for none or "-")
through the table file's normalisation table, which takes accents off
letters and writes a few others plainly (Grüße as Gruße, Ø as O, ① as 1),
and write the result, as a stream.  Single-byte text is changed byte by
byte as the library does it.  This is not Unicode normalisation (NFC, NFD):
that is uconv -x nfc or Python's unicodedata.normalize.

  -f, --from-code CP    code page of the text (default utf-8)
  -o, --output FILE     write to FILE
      --tables DIR      directory holding TUINTL.TB
)";

// The old name's help: a line that says what it is not, then unaccent's.
const char *NormalizeHelp()
{
    // The string is static because kCommands keeps a pointer into it for the whole run; an
    // ordinary local would be gone when the function returns. The first part is made a std::string
    // because two character pointers cannot be joined with +.
    static const std::string text = std::string("tintl normalize is the old name of tintl unaccent; it is not Unicode\n"
                                                "normalisation (NFC).\n\n") +
                                    kUnaccent;
    return text.c_str();
}

constexpr const char *kCompress = R"(Usage: tintl compress [-d] [-f] [-c] [-k] [-o OUT] [--from-code CP] [--raw] [--stats] [FILE...]

Pack the FILEs (standard input for none or "-"), one text after another,
into a compressed file: a signature, the compressed form (one stream per
file, or per million characters of a larger one, so memory stays flat
whatever the size), the text's length and its CRC-32.  The options are
gzip's where they mean the same; the input is always kept.  A lone UTF-16
surrogate in the input stops it.

  -d, --decompress      decompress (as 'tintl decompress')
  -f, --force           write compressed data to a terminal too
  -c, --stdout          write to standard output (the default)
  -k, --keep            keep the input (it always is)
  -o, --output FILE     write to FILE
      --from-code CP    utf-8 (default), utf-16le or utf-16be
      --raw             the bare streams, without signature, length and CRC-32
      --stats           report characters, bytes and bytes per character
)";

// Mirrors the compress text with --to-code in place of --from-code. The length and the CRC-32 can
// be compared only for files that carry them, so the checks listed at the top do not extend to
// --raw.
constexpr const char *kDecompress = R"(Usage: tintl decompress [-c] [-k] [-o OUT] [--to-code CP] [--raw] [--stats] [FILE...]

Unpack each compressed FILE (standard input for none or "-") and check it.
A file without the signature, cut off, with a broken stream, a lone UTF-16
surrogate, or whose length or CRC-32 does not match the text is reported
(exit status 1); an output file is then left as it was.

  -c, --stdout          write to standard output (the default)
  -k, --keep            keep the input (it always is)
  -o, --output FILE     write to FILE
      --to-code CP      utf-8 (default), utf-16le or utf-16be
      --raw             read bare streams (one or more in a row), unchecked
      --stats           report characters, bytes and bytes per character
)";

// Chart and order have no rows of their own in kCommands, so this one text is the help for them
// too. What it says about the default format follows PickFormat, and the separate SVG files follow
// ChartCommand, so a change there has to be made here as well. For example, "chart 932 -o
// sjis.svg" writes sjis.svg with the single bytes and sjis-81.svg and so on beside it.
constexpr const char *kTables = R"(Usage: tintl tables list [FILE]
       tintl tables check [FILE]
       tintl tables path
       tintl tables chart CP [--diff OTHER.TB | --against icu|iconv] [--format F] [-o FILE]
       tintl tables order LANG [--variant N] [--format F] [-o FILE]

list   the conversion and sort tables of the table file
check  report offsets outside the file, repeated or unreachable entries,
       and a bad checksum or a damaged checksum mark; exit status 1 when
       there is a problem (--require-checksum: also for a file without one,
       such as one written elsewhere, whose header bytes 36-47 are zero)
path   print where the table file was found
chart  the code page as 16 x 16 grids, marking bytes without a character,
       C1 controls and bytes that do not encode back; --diff marks where
       another table file differs, --against where ICU's or iconv's
       converter of the page does.  Shift-JIS has a chart per lead byte,
       linked from the single bytes' chart: one HTML file, or in SVG the
       file -o names and FILE-81.svg ... FILE-FC.svg beside it
order  the language's letters in the order of the sort table of variant N
       (default 0), one line per primary group, with its expansions and
       contractions

      --format F        svg, html or text (default: from -o's extension, else
                        text on a terminal and svg otherwise)
  -o, --output FILE     write to FILE

FILE is a table file; by default the one found through --tables DIR,
$TINTL_TABLES or the installed data directory.
      --tables DIR      directory holding TUINTL.TB
)";

// Each row holds the name, the help text and the entry. NormalizeHelp runs while the table is
// being initialised at program start, so the table must not be searched from another file's static
// initialiser, which might run earlier. The two lambdas capture nothing and so convert to plain
// function pointers; they supply the extra argument that tells CompressMain the direction.
const Command kCommands[] = {
    {"convert", kConvert, ConvertMain},
    {"sort", kSort, SortMain},
    {"compare", kCompare, CompareMain},
    {"split", kSplit, SplitMain},
    {"highest", kHighest, HighestMain},
    {"unaccent", kUnaccent, UnaccentMain},
    {"normalize", NormalizeHelp(), UnaccentMain},  // the old name
    {"compress", kCompress, [](int argc, char **argv, int first) { return CompressMain(argc, argv, first, false); }},
    {"decompress", kDecompress, [](int argc, char **argv, int first) { return CompressMain(argc, argv, first, true); }},
    {"tables", kTables, TablesMain},
};

} // namespace

// Finds a command by its exact name, so "Sort" or an abbreviation such as "conv" gives null. The
// result points into kCommands and stays valid while the program runs; callers must test it before
// use.
const Command *FindCommand(std::string_view name)
{
    for (const Command &command : kCommands)
        if (name == command.name)
            return &command;
    return nullptr;
}

// "normalize" gives the combined text built by NormalizeHelp, while "chart", which is only an
// operand of tables, gives nullptr.
const char *HelpText(std::string_view command)
{
    // The empty name has to be caught before the search: no row has it, so FindCommand would
    // return null and the tool's own help would be lost.
    if (command.empty())
        return kTool;
    const Command *found = FindCommand(command);
    return found ? found->help : nullptr;
}

} // namespace cli
