// The comparison as the tests and the fuzz targets understand it, written
// from the format's description and not from the library: both texts are
// walked one character at a time through a sort table's weights, its
// expansion and contraction entries, the unlisted rule, the end rules and
// the tail flags, with a second pass through the normalisation table when
// the first found the texts equal after an expansion.
// Every read is checked against its table: a marker past its table, an
// expansion of nothing (second 0) and a chain of expansions longer than the
// table all have a stated outcome, so a broken table gives a verdict too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tablefile.h"

namespace reference {

struct SortRules {
    std::vector<uint16_t> weights;  // per character; past the end: unlisted
    std::vector<tablefile::Expansion> expansions;
    std::vector<tablefile::Contraction> contractions;
    std::vector<uint16_t> norm;  // second-pass mapping; past the end: itself
};

// How a text's bytes are read: UTF-16 little-endian (toUnicode null; the
// length is even), or single bytes through a to-Unicode table.  Either
// way a tail is empty when all its bytes are zero.
struct TextForm {
    const std::array<uint16_t, 256> *toUnicode = nullptr;
};

// -1, 0 or 1 as left sorts before, with or after right; flags are the
// comparison's INTL_CMP_IGNORE_*_TAIL bits.
int Compare(const SortRules &rules, TextForm form, const uint8_t *left, size_t leftLen, const uint8_t *right,
            size_t rightLen, uint16_t flags);

// The first pass alone, as above; without byChar two unlisted weights
// compare equal whatever their characters.
int FirstPass(const SortRules &rules, TextForm form, const uint8_t *left, size_t leftLen, const uint8_t *right,
              size_t rightLen, uint16_t flags, bool byChar = true);

// The length of a text without its trailing zero characters (whole
// characters only).
size_t TrimmedLength(TextForm form, const uint8_t *text, size_t length);

// The multi-level order: each level's first pass on the texts without their
// trailing zero characters, a level that ends first sorting first, unlisted
// weights ordered by their characters at the first level only; then, with
// codeUnits, the code units (16-bit for UTF-16), the shorter first.
int CompareLevels(const std::vector<const SortRules *> &levels, TextForm form, const uint8_t *left, size_t leftLen,
                  const uint8_t *right, size_t rightLen, bool codeUnits);

// Characters as UTF-16 little-endian bytes, for the form above.
std::vector<uint8_t> Utf16(const std::vector<uint16_t> &chars);

} // namespace reference
