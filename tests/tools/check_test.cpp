// The table-file checker on a small sound file and on copies of it broken
// one invariant at a time.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tablefile/check.h"
#include "tablefile/tablefile.h"

namespace {

using namespace tablefile;

// Builds a small table file in memory, serialises it and checks which problems the checker reports
// for it. Sound() gives the model; Write turns it into bytes and fills a Layout with the offsets
// of its directories and tables. Each broken case patches a fresh copy at a header field or at an
// offset from that Layout, then looks for one expected problem among those Check returns. The last
// tests pass a file shorter than the header and randomly damaged copies. The patches address
// entries by number, so the order of the tables in Sound() matters to them.
std::array<uint16_t, 256> Identity16()
{
    std::array<uint16_t, 256> direct{};
    for (int i = 0; i < 256; ++i)
        direct[i] = static_cast<uint16_t>(i);
    return direct;
}

// Weights: every character its own value, ß an expansion to "ss", c and l
// contraction heads (ch, ll).
SortTable German(uint16_t variant)
{
    std::vector<uint16_t> weights(256);
    for (int i = 0; i < 256; ++i)
        weights[i] = static_cast<uint16_t>(i);
    // Values from 0xC000 mark an expansion and values from 0xA000 a contraction head, with the
    // entry's index in the low bits. 0xC000 is expansion entry 0, and 0xA002 is contraction entry
    // 2, where the run for l starts.
    weights[0xDF] = 0xC000;
    weights['c'] = 0xA000;
    weights['l'] = 0xA002;
    SortTable table;
    table.language = "de";
    table.variant = variant;
    table.weights = EncodeU16s(weights);
    table.expansions = EncodeExpansions({{'s', 's'}});
    // Each run opens with its head, second 0 and the head's own weight, followed by the pairs. The
    // markers 0xA000 and 0xA002 above are positions in this list, so inserting an entry means
    // changing them too.
    table.contractions = EncodeContractions({{'c', 0, 'c'}, {'c', 'h', 300}, {'l', 0, 'l'}, {'l', 'l', 301}});
    return table;
}

// Every rule of the format has to hold here, since a broken case should differ from this file by
// its own patch alone. Pair lists are written in ascending key order, and no pair of code pages
// occurs twice.
TableFile Sound()
{
    TableFile file;
    std::array<uint8_t, 256> bytes{};
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    file.conv.push_back({1252, 1200, ToUnicodeTable(Identity16())});
    file.conv.push_back({1200, 1252, FromUnicodeTable(bytes, {{0x0152, 0x8C}, {0x20AC, 0x80}, {0x2122, 0x99}})});
    // The grid has 49 * 189 = 9261 two-byte cells after a direct part of 512 bytes, 19034 bytes in
    // all. The half-cell case cuts this to 19033 and expects the problem at 19032.
    file.conv.push_back({932, 1200, SjisToUnicodeTable(Identity16(), std::vector<uint16_t>(49 * 189, 0x3000))});
    file.conv.push_back({1200, 932, FromUnicodeSjisTable(Identity16(), {{0x3000, SjisOutput(0x8140)}})});
    file.conv.push_back({17316, 1200, ToUnicodeTable(Identity16(), {{0x8140, 0x20}, {0x8260, 'A'}})});
    SortTable english;
    english.language = "en";
    english.weights = EncodeU16s({1, 2, 3, 4});
    // A language's run starts at a multiple of four. The two German variants take entries 0 and 1,
    // entries 2 and 3 are filler, and en lands on entry 4, the number the cases below use for it.
    file.sortDir = *GroupSortRuns({German(0), German(1), english});
    file.norm = EncodeU16s({0, 1, 2, 'E'});
    file.fallback = EncodePairs({{0xE9, 'e'}, {0x2019, '\''}});
    return file;
}

std::string Messages(const std::vector<Problem> &problems)
{
    std::string text;
    for (const Problem &p : problems)
        text += Describe(p) + "\n";
    return text;
}

TEST(Checker, SoundFileHasNoProblems)
{
    Bytes bytes = Write(Sound());
    // Comparing the joined text with an empty string, rather than testing for an empty list, makes
    // a failure print every problem found.
    EXPECT_EQ(Messages(Check(bytes)), "");
}

// The offset is a function because table positions are known only after Write has run; it reads
// the Layout, so it still gives the original position when the patch has overwritten an offset
// field.
struct Case {
    const char *name;
    std::function<void(Bytes &, const Layout &)> breakIt;
    std::function<uint64_t(const Layout &)> offset;  // where the problem is reported
    const char *message;                             // part of the message
};

// A conversion entry takes 14 bytes. The cases patch the table's offset at +2, its size at +6, the
// source page at +10 and the target page at +12.
uint32_t ConvEntry(const Layout &l, int i)
{
    return l.convDirOffset + 14 * i;
}

// A sort entry takes 32 bytes. The cases use the kind at +0, the weight table's size at +6, the
// two language letters at +10, the variant at +12, and the expansion table's offset and size at
// +16 and +20. Variant 0 is stored as 0x0100.
uint32_t SortEntry(const Layout &l, int i)
{
    return l.sortDirOffset + 32 * i;
}

TEST(Checker, EachBrokenInvariantIsNamedWithItsOffset)
{
    // Numbers added to a table's offset step over its direct part and whole records. In table 1,
    // 256 + 4 passes 256 direct bytes and one four-byte pair, so 0x0100 replaces the second key,
    // 0x20AC, and falls below 0x0152. Contraction entries take six bytes, so +12 is the head of
    // entry 2; turning it into c lets the first run continue into it.
    const Case cases[] = {
        {"version", [](Bytes &b, const Layout &) { PutU16(b, 0, 4); }, [](const Layout &) { return 0; },
         "version 4 is not 3"},
        {"conversion directory size",
         [](Bytes &b, const Layout &) { PutU32(b, 8, 5 * 14 + 3); }, [](const Layout &) { return 8; },
         "not a multiple of 14"},
        {"sort directory size high bits",
         [](Bytes &b, const Layout &) { PutU32(b, 16, 0x10000 + 8 * 32); }, [](const Layout &) { return 16; },
         "bits beyond the low 16"},
        {"sort directory outside the file",
         [](Bytes &b, const Layout &) { PutU32(b, 12, static_cast<uint32_t>(b.size()) - 40); },
         [](const Layout &) { return 12; }, "sort directory"},
        {"table past the end",
         [](Bytes &b, const Layout &l) { PutU32(b, ConvEntry(l, 0) + 2, static_cast<uint32_t>(b.size()) - 100); },
         [](const Layout &l) { return ConvEntry(l, 0); }, "runs past the end of the file"},
        {"table over the header",
         [](Bytes &b, const Layout &l) { PutU32(b, ConvEntry(l, 0) + 2, 4); },
         [](const Layout &l) { return ConvEntry(l, 0); }, "overlaps the header"},
        {"table shorter than its direct part",
         [](Bytes &b, const Layout &l) { PutU32(b, ConvEntry(l, 1) + 6, 200); },
         [](const Layout &l) { return ConvEntry(l, 1); }, "less than its direct part of 256"},
        {"neither side Unicode",
         [](Bytes &b, const Layout &l) { PutU16(b, ConvEntry(l, 0) + 12, 850); },
         [](const Layout &l) { return ConvEntry(l, 0); }, "1200 on exactly one side"},
        {"pair listed twice",
         [](Bytes &b, const Layout &l) { PutU16(b, ConvEntry(l, 4) + 10, 1252); },
         [](const Layout &l) { return ConvEntry(l, 4) + 10; }, "repeats the pair 1252 -> 1200 of entry 0"},
        {"pair keys out of order",
         [](Bytes &b, const Layout &l) { PutU16(b, l.convOffsets[1] + 256 + 4, 0x0100); },
         [](const Layout &l) { return l.convOffsets[1] + 256 + 4; }, "key 0x0100 follows the larger key 0x0152"},
        {"partial pair",
         [](Bytes &b, const Layout &l) { PutU32(b, ConvEntry(l, 4) + 6, 512 + 6); },
         [](const Layout &l) { return l.convOffsets[4] + 512 + 4; }, "ends in a partial pair"},
        {"grid with half a cell",
         [](Bytes &b, const Layout &l) { PutU32(b, ConvEntry(l, 2) + 6, 19033); },
         [](const Layout &l) { return l.convOffsets[2] + 19032; }, "half a cell"},
        {"fallback key repeated",
         [](Bytes &b, const Layout &l) { PutU16(b, l.fallbackOffset + 4, 0xE9); },
         [](const Layout &l) { return l.fallbackOffset + 4; }, "fallback table: pair key 0x00E9 repeats"},
        {"normalisation table past the end",
         [](Bytes &b, const Layout &) { PutU32(b, 20, static_cast<uint32_t>(b.size()) - 2); },
         [](const Layout &) { return 20; }, "normalisation table"},
        {"run not at a multiple of four",
         [](Bytes &b, const Layout &l) {
             // Move en from entry 4 to entry 5, leaving filler first.
             for (int i = 0; i < 32; ++i)
                 b[SortEntry(l, 5) + i] = b[SortEntry(l, 4) + i], b[SortEntry(l, 4) + i] = 0;
         },
         [](const Layout &l) { return SortEntry(l, 5); }, "outside its language's run, after filler"},
        {"language in two runs",
         [](Bytes &b, const Layout &l) { b[SortEntry(l, 4) + 10] = 'd', b[SortEntry(l, 4) + 11] = 'e'; },
         [](const Layout &l) { return SortEntry(l, 4); }, "repeats language de"},
        {"other language inside a run",
         [](Bytes &b, const Layout &l) { b[SortEntry(l, 1) + 10] = 'f', b[SortEntry(l, 1) + 11] = 'r'; },
         [](const Layout &l) { return SortEntry(l, 1); }, "inside the run of de"},
        {"variant repeated",
         [](Bytes &b, const Layout &l) { PutU16(b, SortEntry(l, 1) + 12, 0x0100); },
         [](const Layout &l) { return SortEntry(l, 1) + 12; }, "repeats variant 0 of de"},
        {"language not lower-case letters",
         [](Bytes &b, const Layout &l) { b[SortEntry(l, 4) + 10] = 'E'; },
         [](const Layout &l) { return SortEntry(l, 4) + 10; }, "not two lower-case letters"},
        {"kind",
         [](Bytes &b, const Layout &l) { PutU16(b, SortEntry(l, 4), 0x8004); },
         [](const Layout &l) { return SortEntry(l, 4); }, "kind 0x8004"},
        {"expansion marker without its table",
         [](Bytes &b, const Layout &l) { PutU32(b, SortEntry(l, 0) + 16, 0); },
         [](const Layout &l) { return l.sortOffsets[0].weights + 2 * 0xDF; }, "but there is no expansion table"},
        {"expansion marker past the table",
         [](Bytes &b, const Layout &l) { PutU16(b, l.sortOffsets[0].weights + 2 * 0xDF, 0xC001); },
         [](const Layout &l) { return l.sortOffsets[0].weights + 2 * 0xDF; }, "past the expansion table's 1 entries"},
        {"contraction marker past the table",
         [](Bytes &b, const Layout &l) { PutU16(b, l.sortOffsets[1].weights + 2 * 'l', 0xA004); },
         [](const Layout &l) { return l.sortOffsets[1].weights + 2 * 'l'; }, "past the contraction table's 4"},
        {"contraction marker without its table",
         [](Bytes &b, const Layout &l) { PutU16(b, l.sortOffsets[4].weights + 2, 0xA000); },
         [](const Layout &l) { return l.sortOffsets[4].weights + 2; }, "but there is no contraction table"},
        {"expansion first past the weights",
         [](Bytes &b, const Layout &l) { PutU16(b, l.sortOffsets[0].expansions + 2, 256); },
         [](const Layout &l) { return l.sortOffsets[0].expansions + 2; }, "first U+0100, at or past"},
        {"expansion second 0",
         [](Bytes &b, const Layout &l) { PutU16(b, l.sortOffsets[0].expansions + 4, 0); },
         [](const Layout &l) { return l.sortOffsets[0].expansions + 4; }, "has second 0"},
        {"expansion chain without end",
         [](Bytes &b, const Layout &l) { PutU16(b, l.sortOffsets[0].expansions + 4, 0xDF); },
         [](const Layout &l) { return l.sortOffsets[0].expansions; }, "chain that never ends"},
        {"contraction run into the next head",
         [](Bytes &b, const Layout &l) { PutU16(b, l.sortOffsets[0].contractions + 12, 'c'); },
         [](const Layout &l) { return l.sortOffsets[0].contractions + 12; }, "runs into the head at entry 2"},
        {"weight table with half an entry",
         [](Bytes &b, const Layout &l) { PutU32(b, SortEntry(l, 4) + 6, 7); },
         [](const Layout &l) { return l.sortOffsets[4].weights + 6; }, "half an entry"},
        {"expansion table past the end",
         [](Bytes &b, const Layout &l) { PutU32(b, SortEntry(l, 1) + 20, 0x7FFFFFFF); },
         [](const Layout &l) { return SortEntry(l, 1) + 16; }, "expansion table at offset"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        // Writing the file anew for each case keeps one patch from showing up in the next.
        Bytes bytes = Write(Sound(), &layout);
        c.breakIt(bytes, layout);
        std::vector<Problem> problems = Check(bytes);
        const uint64_t offset = c.offset(layout);
        // One patch can break several rules, so further problems are accepted, but offset and text
        // must match in the same problem.
        bool found = false;
        for (const Problem &p : problems)
            found = found || (p.offset == offset && p.message.find(c.message) != std::string::npos);
        EXPECT_TRUE(found) << "expected at offset " << offset << ": " << c.message << "\ngot:\n" << Messages(problems);
    }
}

TEST(Checker, ShortFileAndDescription)
{
    std::vector<Problem> problems = Check(Bytes(100, 0));
    // ASSERT rather than EXPECT, because the next line indexes the second problem.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(Describe(problems[1]), "offset 0 (0x0): the file has 100 bytes, less than the 132-byte header");
    EXPECT_EQ(Describe({4660, "x"}), "offset 4660 (0x1234): x");
}

// Random damage never makes the checker read outside the file (the
// sanitizer build catches any such read).
TEST(Checker, SurvivesDamagedFiles)
{
    const Bytes sound = Write(Sound());
    // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    std::mt19937 random(6);
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = sound;
        int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            // Mostly the header and directories, where damage goes furthest.
            size_t at = random() % 2 ? random() % 420 : random() % bytes.size();
            bytes[at] = static_cast<uint8_t>(random());
        }
        // Cutting comes after the byte changes, whose positions are taken modulo the full size.
        // The new length runs from 0 to one byte less than the whole, so an empty file can occur
        // too.
        if (round % 10 == 0)
            bytes.resize(random() % bytes.size());
        // The result is ignored: damage may hit a byte no rule covers, so no particular problem
        // can be expected.
        Check(bytes);
    }
}

} // namespace
