// Sort tables derived from the ICU collator of a language.
//
// A sort table gives each character one 16-bit weight, so it can follow
// only one level of the collator at a time.  Each language gets four
// variants, each standing for one collator configuration:
//
//   0  case- and accent-blind: the language's order at primary strength.
//   1  accent-aware, case-blind: secondary strength.
//   2  case- and accent-aware: tertiary strength, with the language's own
//      case order (lower case first, upper case first in Danish).
//   3  the language's alternative order where CLDR has one, at primary
//      strength: German phonebook (ä as ae), traditional Spanish (ch, ll),
//      traditional Swedish and Finnish (v and w as one letter).  Languages
//      without one get tertiary strength with upper case first.
//
// OpenSortCollator gives the collator a variant stands for, so that tests
// can measure a table against it.
//
// How a table is derived, for each variant's collator:
//   - The listed characters are the assigned characters of kListedRanges
//     (Latin, Greek, Cyrillic, Hebrew, Arabic, Thai, punctuation and the
//     symbols of the single-byte code pages).  The WeightTable ends after
//     the last of them; the characters it has no weight for, and all beyond
//     it (CJK and the like), weigh WEIGHT_UNLISTED and sort after them.
//     Of the single-byte code pages' characters only code page 864's
//     Arabic presentation forms, MacRoman's ligatures ﬁ and ﬂ and
//     private-use characters are unlisted; listing them would make every
//     WeightTable six times as large.
//   - A character's collation elements (long primaries recombined from
//     their continuation halves) are grouped at the variant's level: a
//     group is one element with a primary weight and the secondary and
//     tertiary elements that follow it.  A character of one group is
//     weighed by the rank of its whole sort key among those of all weighed
//     units; ranks from 0x0FFF up are moved one higher so that no listed
//     unit weighs WEIGHT_UNLISTED, and the first ones, letters included,
//     stay below it.  A character that the collator ignores at the level
//     shares the lowest rank.
//   - A character of two or more groups (ß, æ, œ, ligatures, German
//     phonebook umlauts) expands: `first` is a character whose one group is
//     the first group, `second` one with the remaining groups, itself
//     expanding when there are more than two.  Where the collator has no
//     character for a group at the level, the nearest coarser match (same
//     primary, lowest key) stands in; where no character has the rest, the
//     expansion stops after two groups.
//   - Two-character contractions are the collator's contractions and
//     prefix rules of two listed characters whose elements differ at the
//     level from those of the two characters apart (traditional Spanish ch
//     and ll, Czech ch, Danish aa, Catalan l·, combining marks the language
//     tailors, a Thai prevowel with its consonant).  The pair weighs the
//     rank of its whole key, also when it makes two groups.  A
//     contraction's first character never stands in for an expansion's
//     step, since its weight is a marker.  Longer contractions have no form
//     in the table and are left out.
//   - Marks and format characters of the language's exemplar sets that the
//     collator ignores at the level (Persian's zero width non-joiner, Thai
//     tone marks, Arabic and Hebrew vowel signs) would weigh the lowest
//     rank; each letter of the exemplar sets followed by one of them is a
//     contraction weighing as the letter alone, so that one such character
//     after a letter weighs nothing.
//   - A language with locale data but no tailoring of its own in ICU
//     (Basque) gets the root collation's order.
// Characters that cannot be weighed as described (an expansion whose first
// group no character has, a contraction whose first character expands)
// keep the rank of their own key.
#pragma once

#include <string>
#include <vector>

#include <unicode/ucol.h>

#include "tablefile.h"

namespace icudata {

// The first and last character of each listed range.
struct CharRange {
    char16_t first;
    char16_t last;
};
extern const std::vector<CharRange> kListedRanges;

// The languages of the default table file, as stored there ("no" is
// Norwegian Bokmål, "sr" Serbian in Cyrillic and "sh" in Latin).
extern const std::vector<std::string> kSortLanguages;

// The ICU collator that variant (0 to 3) of language stands for, or null
// with *error set.  language is "no" or the name of a locale that ICU has
// locale data for ("de", "nb", "sr_Latn", "sh"); the caller closes the
// collator with ucol_close.
UCollator *OpenSortCollator(const std::string &language, int variant, std::string *error);

// Appends the four sort tables (variants 0 to 3, kind SORT_KIND) of language,
// as for OpenSortCollator, to *out; each table's language is the first two
// letters of the name.  On failure returns false, sets *error and leaves
// *out as it was.  Fails too when a table would break the format's limits
// (weights above 0x7FFF, more than 8192 contraction heads or 10,922
// contraction entries, more than 16,384 expansions).
bool BuildSortTables(const std::string &language, std::vector<tablefile::SortTable> *out, std::string *error);

} // namespace icudata
