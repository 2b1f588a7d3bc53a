// Writes the seed corpora of the fuzz targets through the project's table
// writer: whole and broken table files, translation and comparison records
// on the fixed file, and compressed-Unicode texts and streams.
//   make_corpus DIR   writes DIR/tablefile, DIR/translate, DIR/compress and DIR/sortkey
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "fixed_table.h"
#include "script.h"
#include "tablefile.h"
#include "tintl.h"

using tablefile::Bytes;
using tablefile::PutU16;
using tablefile::PutU32;

namespace {

// main sets this from its argument before it runs the generators, because Save builds each path
// from it.
std::filesystem::path root;
int failures = 0;

// A file that cannot be written only raises the count, so the remaining seeds are still tried and
// main reports the total at the end. Two seeds of one target need different names, or they share a
// path.
void Save(const std::string &target, const std::string &name, const Bytes &bytes)
{
    std::filesystem::create_directories(root / target);
    if (!tablefile::SaveFile((root / target / name).string(), bytes))
        ++failures;
}

// ---- Table files ---------------------------------------------------------

struct Steer {
    uint8_t cacheLimit = 2;
    uint8_t fault = 0;
    // Steered reads two characters from here, so the string must hold at least two.
    const char *language = "en";
    // The target injects a fault only when both this and the fault kind are nonzero. The default
    // of 0 therefore means an undisturbed run even if a fault kind is set.
    uint16_t nth = 0;
    std::string text = "abc\xE6h ch CH \x82\xA0\x81\x40\xE0\x40\xFC\xFC\xC0\xDF\x92\x80?e\xE9";
};

// The reserved header bytes steer the run (see fuzz_tablefile.cpp).
Bytes Steered(Bytes file, const Steer &s = {})
{
    // A file without a whole header has no room for all the steering bytes, so it goes out
    // unchanged. The target fills the part of the header that is not there with zeros.
    if (file.size() < TABLE_HEADER_SIZE)
        return file;
    file[fuzz::STEER_CACHE_LIMIT] = s.cacheLimit;
    file[fuzz::STEER_FAULT] = s.fault;
    file[fuzz::STEER_LANGUAGE] = static_cast<uint8_t>(s.language[0]);
    file[fuzz::STEER_LANGUAGE + 1] = static_cast<uint8_t>(s.language[1]);
    PutU16(file, fuzz::STEER_NTH, s.nth);
    // Text beyond the area is cut off, and a shorter text is followed by a byte pattern instead of
    // zeros. The default text has 27 characters, so position 27 gets 27 * 37 = 999, which is 0xE7
    // as a byte.
    for (size_t i = 0; i < fuzz::STEER_TEXT_SIZE; ++i)
        file[fuzz::STEER_TEXT + i] = i < s.text.size() ? static_cast<uint8_t>(s.text[i]) : static_cast<uint8_t>(i * 37);
    return file;
}

// Returns a model of its own to each caller, so a case can damage its tables without changing the
// next one.
tablefile::TableFile Small() { return fuzz::FixedTables(2); }

// Slots may be empty and are passed over. Only the low two bits of a slot's variant are compared.
// The pointer leads into f.sortDir and must not be used after that vector has grown or lost
// elements. Callers use the result untested, so the table they ask for has to exist in the fixed
// file.
tablefile::SortTable *FindSort(tablefile::TableFile &f, const char *language, uint16_t variant)
{
    for (auto &slot : f.sortDir)
        if (slot && slot->language == language && (slot->variant & 3) == variant)
            return &*slot;
    return nullptr;
}

// Finds the first table for exactly this direction; the reverse pair is a separate entry. The
// pointer is good only until f.conv is changed, which is why the callers look a table up again
// each time.
tablefile::ConvTable *FindConv(tablefile::TableFile &f, CodePageId fromCp, CodePageId toCp)
{
    for (auto &t : f.conv)
        if (t.fromCp == fromCp && t.toCp == toCp)
            return &t;
    return nullptr;
}

void TableFiles()
{
    const std::string t = "tablefile";
    Save(t, "fixed", Steered(tablefile::Write(Small())));
    // An upper-case language with a cache bound of 0. The fields not listed keep their defaults,
    // so no fault is injected and the usual text is used.
    Save(t, "fixed-de-nocache", Steered(tablefile::Write(Small()), {0, 0, "DE"}));
    Save(t, "fixed-fr-cache3", Steered(tablefile::Write(Small()), {3, 0, "fr"}));
    Save(t, "fixed-unknown-language", Steered(tablefile::Write(Small()), {2, 0, "zz"}));
    // Fault kind 1 makes the fourth allocation fail. The two seeds after it use kind 2, for the
    // sixth and the first file call.
    Save(t, "fault-allocation", Steered(tablefile::Write(Small()), {2, 1, "en", 4}));
    Save(t, "fault-file-call", Steered(tablefile::Write(Small()), {2, 2, "en", 6}));
    Save(t, "fault-first-file-call", Steered(tablefile::Write(Small()), {2, 2, "en", 1}));

    Bytes whole = tablefile::Write(Small());
    Bytes v2 = whole;
    // The version is patched in the finished bytes, on a copy, because the next two seeds cut
    // pieces from the unpatched file.
    PutU16(v2, HEADER_VERSION, 2);
    Save(t, "version-2", Steered(v2));
    // At 100 bytes this is shorter than the header, so Steered would return it as it is and is not
    // called.
    Save(t, "header-short", Bytes(whole.begin(), whole.begin() + 100));
    Save(t, "truncated", Steered(Bytes(whole.begin(), whole.begin() + whole.size() / 3)));

    {   // Directory sizes with remainders and high bits.
        tablefile::TableFile f = Small();
        // The 5 extra bytes do not make up another entry, and bit 16 lifts the stated size to at
        // least 64 KB, far beyond the entries really there.
        f.convDirSize = static_cast<uint32_t>(f.conv.size() * CONV_ENTRY_SIZE + 5) | 0x10000;
        // The stated size stops 28 bytes before the end of the entries that the model holds.
        f.sortDirSize = static_cast<uint32_t>(f.sortDir.size() * SORT_ENTRY_SIZE - 28);
        Save(t, "directory-remainders", Steered(tablefile::Write(f)));
    }
    {   // Nothing in either directory.
        tablefile::TableFile f;
        f.norm = tablefile::EncodeU16s({1, 2, 3});
        Save(t, "empty-directories", Steered(tablefile::Write(f)));
    }
    {   // Tables shorter than their direct parts, odd pair lists, a short grid.
        tablefile::TableFile f = Small();
        // 100 bytes have room for 50 two-byte units, not for one per byte value. Further down, 255
        // is one byte short of 256, and 11 bytes after the first 512 cannot divide evenly into
        // two-byte units.
        FindConv(f, 1252, CP_UNICODE)->bytes.resize(100);
        FindConv(f, CP_UNICODE, 1251)->bytes.resize(255);
        FindConv(f, CP_UNICODE, CP_SJIS_ALT)->bytes.resize(256 + 6);
        FindConv(f, CP_SJIS, CP_UNICODE)->bytes.resize(512 + 11);
        FindConv(f, CP_UNICODE, CP_SJIS)->bytes.resize(300);
        FindConv(f, CP_SJIS_ALT, CP_UNICODE)->bytes.resize(512 + 7);
        Save(t, "short-conversion-tables", Steered(tablefile::Write(f)));
        f.conv.push_back({CP_SJIS, CP_UNICODE, Bytes(3, 0x81)});
        // The model now holds three tables for the same pair: 40 bytes at the front, the one
        // shortened above, and 3 bytes at the end. A search from the front, like that of FindConv,
        // meets the 40-byte one first.
        f.conv.insert(f.conv.begin(), {CP_SJIS, CP_UNICODE, Bytes(40, 0x81)});
        Save(t, "sjis-table-of-40-bytes", Steered(tablefile::Write(f)));
    }
    {   // Markers that point past their sub-tables, or at none.
        tablefile::TableFile f = Small();
        // A weight takes two bytes, so the weight of character c lies at byte 2 * c. The top three
        // bits of these values mark an expansion (0xC000) or a contraction (0xA000) and the low 13
        // bits are the index: 0xDFFF is expansion 0x1FFF.
        tablefile::SortTable *en = FindSort(f, "en", 0);
        PutU16(en->weights, 2 * 'x', 0xDFFF);                 // expansion index 0x1FFF
        PutU16(en->weights, 2 * 'y', 0xBFFF);                 // contraction index 0x1FFF
        PutU16(en->weights, 2 * 'z', 0xC003);                 // an expansion whose first is out of the table
        // The table is lengthened before the next line writes into entry 3, the entry that the
        // marker 0xC003 of 'z' selects.
        en->expansions->resize(en->expansions->size() + 6, 0);
        PutU16(*en->expansions, 3 * EXPANSION_ENTRY_SIZE + 2, 0xFFFE);
        en->contractions->resize(en->contractions->size() - 3);  // a run cut in the middle of an entry
        tablefile::SortTable *en1 = FindSort(f, "en", 1);
        en1->expansions.reset();                              // markers without their table
        tablefile::SortTable *en2 = FindSort(f, "en", 2);
        // Both markers carry index 0, so even the lowest index leads to a table that has to be
        // there.
        PutU16(en2->weights, 2 * 'c', 0xA000);                // contraction marker, no table
        PutU16(en2->weights, 2 * 'e', 0xC000);
        Save(t, "markers-out-of-range", Steered(tablefile::Write(f)));
        // The same file without a cache, and with a text made mostly of the characters whose
        // weights were changed above, so that the script runs into those markers.
        Save(t, "markers-out-of-range-split", Steered(tablefile::Write(f), {0, 0, "en", 0, "xyzcchxycCH"}));
    }
    {   // Expansions that expand again, in a loop.
        tablefile::TableFile f = Small();
        // The entries for 0xE6 and 0xDF name the same character twice, so expanding one of them
        // yields itself again. The last entry leads from 'a' into the first of these loops.
        tablefile::SortTable *en = FindSort(f, "en", 0);
        *en->expansions = tablefile::EncodeExpansions({{0xE6, 0xE6}, {'A', 'E'}, {0xDF, 0xDF}, {'a', 0xE6}});
        // The text repeats the looping characters. The space after \xDF also ends the escape,
        // which would otherwise take the 'a' as another hex digit.
        Save(t, "expansion-loop", Steered(tablefile::Write(f), {2, 0, "en", 0, "\xE6\xE6\xDF a\xE6"}));
    }
    {   // Tiny sort and normalisation tables.
        tablefile::TableFile f = Small();
        // The table is stored as bytes, so this leaves half a weight.
        FindSort(f, "en", 0)->weights.resize(1);
        FindSort(f, "en", 1)->weights.clear();
        // The run is a single entry whose second character is 0, with no real pair after it.
        FindSort(f, "en", 0)->contractions = tablefile::EncodeContractions({{'c', 0, 5}});
        // Three bytes are one whole two-byte unit and half of another.
        f.norm.resize(3);
        f.fallback.resize(3);
        Save(t, "tiny-tables", Steered(tablefile::Write(f)));
    }
    {   // Offsets past the end of the file, sizes beyond any heap.
        Bytes b = tablefile::Write(Small());
        tablefile::Layout layout;
        // The second call is made only for the layout. Its offsets fit the bytes in b because both
        // calls write the same model.
        tablefile::Write(Small(), &layout);
        // The values are patched into the finished file, since they must disagree with where the
        // tables really lie. Entries 0 and 1 of both directories are changed, so each directory
        // needs at least two.
        uint32_t conv0 = layout.convDirOffset;
        PutU32(b, conv0 + CONV_OFFSET, 0xFFFFFF00);                   // first table far past the end
        PutU32(b, conv0 + CONV_ENTRY_SIZE + CONV_SIZE, 0xFFFFFFF0);               // second table of 4 GB
        PutU32(b, HEADER_NORM_OFFSET, 0x7FFFFFFF);                           // norm table past the end
        PutU32(b, HEADER_FALLBACK_SIZE, 0xFFFF);                               // fallback of 64 KB
        uint32_t sort0 = layout.sortDirOffset;
        PutU32(b, sort0 + SORT_WEIGHT_SIZE, 0xFFFFFFFE);                    // weights of 4 GB
        PutU32(b, sort0 + SORT_ENTRY_SIZE + SORT_EXPANSION_OFFSET, 0x7FFFFFF0);              // expansions past the end
        Save(t, "offsets-and-sizes-out-of-range", Steered(b));
    }
    {   // A sort directory that breaks the runs of four.
        tablefile::TableFile f = Small();
        // Removing the first slot moves the others up by one, so the table from slot 4 now closes
        // the first group of four. The copy appended next restores the old number of slots and
        // differs from its source only in the case of its language.
        f.sortDir.erase(f.sortDir.begin());
        f.sortDir.push_back(f.sortDir.front());
        f.sortDir.back()->language = "EN";
        Save(t, "sort-runs-broken", Steered(tablefile::Write(f)));
        Save(t, "sort-runs-broken-fr", Steered(tablefile::Write(f), {1, 0, "fr"}));
    }
    {   // Directory offsets inside the header, overlapping tables.
        Bytes b = tablefile::Write(Small());
        // Offset 0 makes the header's own bytes serve as directory entries, and offset 2 reads
        // them again shifted by two bytes. Steered then writes into the same area, so the steering
        // bytes are part of those entries too.
        PutU32(b, HEADER_CONV_DIR_OFFSET, 0);
        PutU32(b, HEADER_SORT_DIR_OFFSET, 2);
        Save(t, "directories-in-the-header", Steered(b));
    }
}

// ---- Translation records ------------------------------------------------

// Code page pick bytes: indexes into FIXED_CODE_PAGES.
enum Pick : uint8_t { NONE = 0, UNI = 1, SJIS = 2, ALT = 3, W1252 = 4, W1251 = 5, OEM437 = 6, CP850 = 7 };

// One record as fuzz_translate.cpp reads it. The operation, modulo 6, is translate, compare,
// split, normalise, highest character, or unload and translate. Only the translations use b. The
// number is where a comparison cuts the text in two, or the split length, both in bytes.
struct Record {
    uint8_t op;
    uint8_t a, b;
    uint16_t flags;
    uint16_t number;
    std::string text;
};

// The setup byte has the language index in bits 0-1 and the cache bound in bits 2-4: 0x08 is
// language 0 with a bound of 2, 0x0C the same language with 3, and 0x03 language 3 with 0. The
// target stops after 64 records.
Bytes Records(uint8_t setup, const std::vector<Record> &records)
{
    Bytes out{setup};
    for (const Record &r : records) {
        out.push_back(r.op);
        out.push_back(r.a);
        out.push_back(r.b);
        out.push_back(static_cast<uint8_t>(r.flags));
        out.push_back(static_cast<uint8_t>(r.flags >> 8));
        out.push_back(static_cast<uint8_t>(r.number));
        out.push_back(static_cast<uint8_t>(r.number >> 8));
        // The length has two bytes, so a text may have at most 65535 bytes; a longer one would
        // make the reader take its rest for further records.
        out.push_back(static_cast<uint8_t>(r.text.size()));
        out.push_back(static_cast<uint8_t>(r.text.size() >> 8));
        out.insert(out.end(), r.text.begin(), r.text.end());
    }
    return out;
}

// Writes each unit low byte first. The result is a byte string that may contain zeros, so its
// length must come from size().
std::string Utf16(const std::u16string &s)
{
    std::string out;
    for (char16_t c : s) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

void Translations()
{
    const std::string t = "translate";
    // The last literal is split because 'e' is a hex digit and would otherwise be read as part of
    // \xDF.
    const std::string latin = "Caf\xE9 \x80 \x92quoted\x92 na\xEFve \xE6 stra\xDF" "e";
    const std::string cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2 \xA0\xB0 mir";
    const std::string sjis = "ab\x82\xA0\x88\x9F\xB1\xB2 \x81\x40\xE0\x40\xEF\x40\xFA\x40\xFC\xFC";
    // Bytes at the borders of the double-byte ranges: a lead byte before 0x20 and another before
    // 0xFD, neither of which is a trail byte, several single bytes, and at the end a lead byte
    // with nothing after it.
    const std::string sjisEdges = "\x81\x20\xFC\xFD\x80\xA0\xDF\xFD\x81";
    const std::string unicode = Utf16(u"Hello, \u043C\u0438\u0440! \u20AC\u2019\u3042\uFF71\u4E01\u4E05 \u00E9");

    Save(t, "sbcs-to-unicode", Records(0x08, {{0, W1252, UNI, 0, 0, latin}, {0, W1251, UNI, 0, 0, cyrillic}}));
    // The fourth record adds one byte to the text, so it ends in half a UTF-16 unit.
    Save(t, "unicode-to-sbcs", Records(0x08, {{0, UNI, W1252, 0, 0, unicode}, {0, UNI, W1251, 0, 0, unicode},
                                              {0, UNI, ALT, 0, 0, unicode}, {0, UNI, W1252, 0, 0, unicode + "x"}}));
    Save(t, "sbcs-to-sbcs", Records(0x08, {{0, W1252, W1251, 0, 0, latin}, {0, W1251, W1252, 0, 0, cyrillic},
                                           {0, OEM437, W1252, 0, 0, latin}, {0, W1252, OEM437, 0, 0, latin}}));
    Save(t, "sjis-to-unicode", Records(0x08, {{0, SJIS, UNI, 0, 0, sjis}, {0, SJIS, UNI, 0, 0, sjisEdges}}));
    Save(t, "unicode-to-sjis", Records(0x08, {{0, UNI, SJIS, 0, 0, unicode}}));
    Save(t, "sjis-to-sbcs", Records(0x08, {{0, SJIS, W1252, 0, 0, sjis}, {0, SJIS, ALT, 0, 0, sjis},
                                           {0, ALT, SJIS, 0, 0, sjis}, {0, W1252, SJIS, 0, 0, latin},
                                           {0, SJIS, W1251, 0, 0, sjisEdges}}));
    // The pick 0xF0 in the last record makes the target read a two-byte code page from the fields
    // that follow: pick 1 and a zero flag byte give code page 1, and the other flag byte becomes
    // the second pick. The length is then taken from the text's first two bytes and limited to
    // what is left, so this record has to stay last.
    Save(t, "copies-and-missing-tables", Records(0x00, {{0, NONE, SJIS, 0, 0, sjis}, {0, UNI, UNI, 0, 0, unicode},
                                                        {0, CP850, UNI, 0, 0, latin}, {0, UNI, OEM437, 0, 0, unicode},
                                                        {0, 0xF0, UNI, 0, 0, latin}}));
    // The cache bound is 2 while the records go through more code page pairs than that. Operation
    // 5 unloads the tables before it translates, so they have to be read again.
    Save(t, "evictions-cache-2", Records(0x08, {{0, W1252, W1251, 0, 0, latin}, {0, SJIS, UNI, 0, 0, sjis},
                                                {0, UNI, SJIS, 0, 0, unicode}, {0, W1251, W1252, 0, 0, cyrillic},
                                                {5, SJIS, UNI, 0, 0, sjis}, {0, SJIS, ALT, 0, 0, sjis}}));
    {   // Long enough for the ASCII block paths, with the odd character out near the ends.
        std::string ascii(100, 'a');
        // Steps through the 95 printable characters from 0x20 to 0x7E, so a misplaced block shows
        // up as wrong text, which a run of one letter would hide.
        for (size_t i = 0; i < ascii.size(); ++i)
            ascii[i] = static_cast<char>(0x20 + (i * 7) % 0x5F);
        std::string late = ascii, early = ascii;
        // Position 97 of 100 is the third from the end, and position 1 of the other copy the
        // second from the start. The wide text has its odd characters at units 90 and 93 of 94.
        late[97] = '\xE9';
        early[1] = '\x80';
        std::u16string wide(std::u16string(90, u'x') + u"\u00E9yz\u0416");
        Save(t, "ascii-blocks", Records(0x08, {{0, W1252, UNI, 0, 0, ascii}, {0, W1252, UNI, 0, 0, late},
                                               {0, UNI, W1252, 0, 0, Utf16(wide)}, {0, UNI, W1251, 0, 0, Utf16(wide)},
                                               {0, W1252, W1251, 0, 0, early}, {0, SJIS, UNI, 0, 0, late},
                                               {0, UNI, SJIS, 0, 0, Utf16(wide) + "q"}, {1, W1252, 0, 0, 50, late + ascii},
                                               {3, W1252, 0, 0, 0, late}}));
    }
    // Flag 0x10 ignores the left text's tail and 0x20 the right one's. "abcab" cut at 3 gives
    // "abc" and "ab", "ababc" cut at 2 gives "ab" and "abc", so the flag is on the longer side
    // both times. The UTF-16 text of 6 bytes cut at 5 leaves two odd lengths, for which the target
    // does not check the verdict against its model.
    Save(t, "compare", Records(0x0C, {{1, W1252, 0, 0, 4, "caf\xE9" "cafe"}, {1, W1252, 0, 0x10, 3, "abcab"},
                                      {1, W1252, 0, 0x20, 2, "ababc"}, {1, W1252, 0, 1, 3, "\xE6" "dae"},
                                      {1, W1252, 0, 0, 2, "chch"}, {1, UNI, 0, 2, 6, Utf16(u"abcABC")},
                                      {1, SJIS, 0, 0x0005, 3, "abcABC"}, {1, W1252, 0, 3, 2, "abab"},
                                      {1, W1252, 0, 0x30, 3, "a\xE6" "ae"}, {1, UNI, 0, 0, 5, Utf16(u"a\u01E3x")},
                                      {1, W1252, 0, 0, 3, "ab\0ab"}, {1, CP850, 0, 0, 1, "ab"}}));
    Save(t, "compare-de", Records(0x01, {{1, W1252, 0, 0, 1, "\xE4" "ae"}, {1, UNI, 0, 0, 2, Utf16(u"\u00E4ae")}}));
    // Split lengths count bytes: 1 falls between 'c' and 'h', 7 in the middle of a UTF-16 unit, 0
    // before the first character and 9 beyond the two-byte text.
    Save(t, "split", Records(0x08, {{2, W1252, 0, 0, 1, "ch"}, {2, W1252, 0, 0, 1, "c"}, {2, UNI, 0, 0, 2, Utf16(u"ch")},
                                    {2, UNI, 0, 0, 7, Utf16(u"abcdef")}, {2, SJIS, 0, 0, 3, sjis},
                                    {2, W1252, 0, 0, 0, "ch"}, {2, W1252, 0, 0, 9, "ch"}, {2, CP850, 0, 0, 1, "ch"}}));
    Save(t, "split-fr", Records(0x02, {{2, W1252, 0, 0, 1, "ck"}, {2, UNI, 0, 0, 2, Utf16(u"ck")}}));
    // The extra "z" gives the UTF-16 text an odd number of bytes; the target normalises whole
    // units only and leaves that byte out.
    Save(t, "normalize", Records(0x08, {{3, W1252, 0, 0, 0, latin}, {3, UNI, 0, 0, 0, unicode + "z"},
                                        {3, SJIS, 0, 0, 0, sjis}, {3, NONE, 0, 0, 0, latin}, {3, W1251, 0, 0, 0, cyrillic}}));
    // Flags 0 to 3 ask for the four sort variants; the text and the number are not used by this
    // operation.
    Save(t, "highest", Records(0x08, {{4, W1252, 0, 0, 0, ""}, {4, W1251, 0, 1, 0, ""}, {4, W1252, 0, 2, 0, ""},
                                      {4, W1252, 0, 3, 0, ""}, {4, UNI, 0, 0, 0, ""}, {4, CP850, 0, 0, 0, ""},
                                      {4, OEM437, 0, 0, 0, ""}}));
    Save(t, "no-sort-tables", Records(0x03, {{1, W1252, 0, 0, 2, "abcd"}, {2, W1252, 0, 0, 1, "ch"},
                                             {4, W1252, 0, 0, 0, ""}}));
}

// ---- Compressed Unicode --------------------------------------------------

Bytes CompressInput(uint32_t choice, const std::u16string &text)
{
    // The leading 1 tells these inputs from the streams of DecompressInput, which start with 0.
    // The choice follows in four bytes, low byte first, then the text as UTF-16 in the same byte
    // order.
    Bytes out{1};
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(choice >> (8 * i)));
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

Bytes DecompressInput(uint16_t choice, const Bytes &stream)
{
    // Only two bytes hold the choice here, against four in CompressInput.
    Bytes out{0, static_cast<uint8_t>(choice), static_cast<uint8_t>(choice >> 8)};
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

void Codec()
{
    const std::string t = "compress";
    // Capacity choices: 0 the whole stream, 1 a little less, 3 more.
    Save(t, "hello", CompressInput(0, u"Hello"));
    // The choice packs two numbers, one in the low two bits and one above them: 1 | (2 << 2) is 9.
    Save(t, "hello-cut", CompressInput(1 | (2 << 2), u"Hello"));
    Save(t, "hello-capacity-4", CompressInput(2 | (4 << 2), u"Hello"));
    Save(t, "hello-capacity-3", CompressInput(2 | (3 << 2), u"Hello"));
    Save(t, "mixed", CompressInput(3, u"Hello, \u043C\u0438\u0440!"));
    Save(t, "raw-first", CompressInput(1, u"\u043C\u0438\u0440, Hello"));
    Save(t, "empty-raw-run", CompressInput(0, u"abcd\u0430\u0431\u0432\u0433"));
    Save(t, "surrogates-and-zeros", CompressInput(3, std::u16string{0xD800, 0xDC00, 0, 0, 0, 0, 0xDFFF, 0xFFFF}));
    // The added byte leaves a text of 7 bytes, three units and a half.
    Save(t, "odd-length", [] { Bytes b = CompressInput(3, u"abc"); b.push_back(0x41); return b; }());
    Save(t, "long-200-cut", CompressInput(2 | (3 << 2), std::u16string(200, u'a')));
    {
        std::u16string longText;
        // Every seventh unit, from the first on, is Cyrillic and the six between are ASCII
        // letters: 0 gives U+0400, 1 gives 'b', 7 gives U+0407. The text alternates between the
        // two kinds over its whole 34000 bytes.
        for (int i = 0; i < 17000; ++i)
            longText.push_back(static_cast<char16_t>(i % 7 == 0 ? 0x0400 + i % 64 : 'a' + i % 26));
        Save(t, "four-byte-counts", CompressInput(3, longText));
        Save(t, "four-byte-counts-cut", CompressInput(1 | (5 << 2), longText));
    }
    // Streams: the examples, wide counts, cut-short runs and broken ones.
    Save(t, "stream-hello", DecompressInput(0, {0x0A, 0x0E, 0x00, 0x48, 0x65, 0x6C, 0x6C, 0x6F}));
    Save(t, "stream-hello-too-small", DecompressInput(1, {0x0A, 0x0E, 0x00, 0x48, 0x65, 0x6C, 0x6C, 0x6F}));
    Save(t, "stream-mixed", DecompressInput(2 | (3 << 2), {0x16, 0x12, 0x00, 0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x2C, 0x20,
                                                           0x12, 0x3C, 0x04, 0x38, 0x04, 0x40, 0x04, 0x21, 0x00}));
    Save(t, "stream-wide-counts", DecompressInput(0, {0x17, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x48, 0x65, 0x6C,
                                                      0x6C, 0x6F}));
    Save(t, "stream-empty", DecompressInput(0, {0x00}));
    Save(t, "stream-last-run-longer", DecompressInput(0, {0x04, 0x0E, 0x00, 0x48, 0x65}));
    Save(t, "stream-empty-runs", DecompressInput(0, {0x04, 0x00, 0x00, 0x00, 0x06, 0x41, 0x00, 0x42, 0x00}));
    Save(t, "stream-run-shorter-than-its-code", DecompressInput(0, {0x06, 0x02, 0x02, 0x05, 0x00, 0x01, 0x00}));
    Save(t, "stream-zero-in-wide-code", DecompressInput(0, {0x04, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x0A, 0x00}));
    Save(t, "stream-ends-early", DecompressInput(0, {0x0A, 0x0E, 0x00, 0x48}));
    Save(t, "stream-huge-count", DecompressInput(3 | (9 << 2), {0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
}

} // namespace

// ---- Sort keys -------------------------------------------------------------

// An input of the sort-key target (see fuzz_sortkey.cpp): its steering
// byte, four sort tables (absent ones are still read, then left out), a
// normalisation table and two texts.
struct KeyTable {
    // The target reduces each table's counts, to below 48 for weights, 6 for expansions and 8 for
    // contractions. A larger table would be read only in part and the remaining fields would
    // shift.
    std::vector<uint16_t> weights;
    std::vector<std::pair<uint8_t, uint8_t>> expansions;
    std::vector<std::tuple<uint8_t, uint8_t, uint16_t>> contractions;
};

// The order of the fields must match the reads in fuzz_sortkey.cpp exactly, because nothing
// separates them. The right text has no length of its own and takes whatever is left.
Bytes KeyInput(uint8_t steer, const std::vector<KeyTable> &tables, const Bytes &norm, const std::string &left,
               const std::string &right)
{
    Bytes in = {steer};
    auto u16 = [&in](uint16_t v) {
        in.push_back(static_cast<uint8_t>(v));
        in.push_back(static_cast<uint8_t>(v >> 8));
    };
    for (const KeyTable &t : tables) {
        in.push_back(static_cast<uint8_t>(t.weights.size()));
        for (uint16_t w : t.weights)
            u16(w);
        in.push_back(static_cast<uint8_t>(t.expansions.size()));
        for (auto [first, second] : t.expansions) {
            in.push_back(first);
            in.push_back(second);
        }
        in.push_back(static_cast<uint8_t>(t.contractions.size()));
        for (auto [first, second, weight] : t.contractions) {
            in.push_back(first);
            in.push_back(second);
            u16(weight);
        }
    }
    in.push_back(static_cast<uint8_t>(norm.size()));
    in.insert(in.end(), norm.begin(), norm.end());
    // The target takes this modulo the bytes left plus one. As both texts follow, the value is
    // never above the bytes left and comes through unchanged, provided that it fits in one byte.
    in.push_back(static_cast<uint8_t>(left.size()));
    in.insert(in.end(), left.begin(), left.end());
    in.insert(in.end(), right.begin(), right.end());
    return in;
}

void SortKeys()
{
    const std::string t = "sortkey";
    // Characters 0 to 47: a primary that ties 1 and 2 (as case) and 3 and 4
    // (as accents), an accent level that parts 3 and 4, a case level that
    // parts 1 and 2; 5 expands to 1, 3, 6 begins the contraction 6 7, 8 is
    // unlisted by its weight, 0x8001 a flagged plain weight; an alternative
    // primary with 9 before 1.
    auto plain = [](int variant) {
        KeyTable k;
        // The target turns an ordinary value v into 0x100 + v % 24, so characters 24 to 39 tie
        // with 0 to 15 unless changed below. Values with the top bit set, and 0x0FFF, are kept as
        // they are, which lets the markers through.
        for (uint16_t c = 0; c < 40; ++c)
            k.weights.push_back(static_cast<uint16_t>(c % 24));
        k.weights[2] = variant == 2 ? 2 : 1;
        k.weights[4] = variant >= 1 ? 4 : 3;
        k.weights[5] = 0xC000;
        k.expansions = {{1, 3}};
        k.weights[6] = 0xA000;
        // Contraction weights are not reduced by the target: 0x0123 stays above the ordinary
        // weights, which end at 0x117.
        k.contractions = {{6, 0, 6}, {6, 7, 0x0123}};
        k.weights[8] = 0x0FFF;
        k.weights[10] = 0x8001;
        if (variant == 3)
            k.weights[9] = 0x8000;
        return k;
    };
    const std::vector<KeyTable> tables = {plain(0), plain(1), plain(2), plain(3)};
    const Bytes norm = {0, 1, 1, 3, 3};
    // The texts differ mostly where the tables make them tie: 1 against 2, 4 against 3, and 5
    // against its expansion 1, 3. After that, 6 7 is a contraction on the left while the right has
    // 6 without a 7.
    const std::string a = "\x01\x04\x05\x06\x07\x08\x0B", b = "\x02\x03\x01\x03\x06\x08\x0C";
    // The same strings serve all three forms, because the target itself widens the bytes to UTF-16
    // units for form 0.
    for (uint8_t form = 0; form < 3; ++form) {
        const std::string name = form == 0 ? "unicode" : form == 1 ? "bytes" : "sjis";
        // 0x1C gives variants 1, 2 and 3 their tables, and no such bit leaves only variant 0. 0x14
        // leaves out variant 2, the case level, and that seed also swaps the texts.
        Save(t, name + "-every-variant", KeyInput(static_cast<uint8_t>(form | 0x1C), tables, norm, a, b));
        Save(t, name + "-primary-only", KeyInput(form, tables, norm, a, b));
        Save(t, name + "-no-case-level", KeyInput(static_cast<uint8_t>(form | 0x14), tables, norm, b, a));
        // The lengths are passed because a string made from the bare literal would end at its
        // first zero. The left text without its zeros is 5, which expands to 1, 3; the right one
        // has its zero inside, where it is not trailing.
        Save(t, name + "-trailing-zeros", KeyInput(static_cast<uint8_t>(form | 0x1C), tables, norm,
                                                    std::string("\x05\0\0", 3), std::string("\x01\x03\0\x01", 4)));
        Save(t, name + "-equal", KeyInput(static_cast<uint8_t>(form | 0x1C), tables, norm, a, a));
        Save(t, name + "-empty", KeyInput(static_cast<uint8_t>(form | 0x1C), tables, norm, "", ""));
    }
    // Broken tables: markers past their tables, an expansion cycle, a
    // contraction run to the table's end, a weight table of nothing.
    KeyTable broken = plain(0);
    // The table has two expansions and two contractions, so indexes 5 and 7 lie beyond them. Index
    // 1 is the entry appended below, which expands 13 into 13 twice and so never ends by itself.
    broken.weights[11] = 0xC005;
    broken.weights[12] = 0xA007;
    broken.weights[13] = 0xC001;
    broken.expansions.push_back({13, 13});
    // The empty table is variant 1. Both steering bytes, 0x1C and 0x1D, mark it as present, so it
    // is written with no weights and not left out.
    std::vector<KeyTable> brokenTables = {broken, KeyTable{}, plain(2), broken};
    Save(t, "broken-unicode", KeyInput(0x1C, brokenTables, norm, "\x0B\x0C\x0D\x06", "\x0D\x06\x07"));
    Save(t, "broken-bytes", KeyInput(0x1D, brokenTables, norm, "\x0D\x0D\x06", "\x0B\x0D\x06\x07"));
    // Announces three weights and ends after the first.
    Save(t, "short-input", Bytes{0x1C, 3, 0x01, 0x00});
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIR\n");
        return 2;
    }
    root = argv[1];
    TableFiles();
    Translations();
    Codec();
    SortKeys();
    // Status 1 means that some seeds could not be written, while 2 is kept for a wrong command
    // line.
    if (failures) {
        std::fprintf(stderr, "%d files could not be written\n", failures);
        return 1;
    }
    return 0;
}
