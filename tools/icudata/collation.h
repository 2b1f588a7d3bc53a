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
//     symbols of the single-byte code pages) and, for a language written in
//     other scripts, the blocks kScriptRanges gives them (Indic scripts,
//     Khmer, kana, Hangul, the BMP's Han with the fullwidth forms).  The
//     WeightTable ends after the last of them: at U+26FF for most languages,
//     U+FFEF for Chinese, Japanese and Korean.  The characters it has no
//     weight for, and all beyond it, weigh WEIGHT_UNLISTED and sort after
//     the first 4,094 ranks; in the Chinese, Japanese and Korean tables,
//     which rank up to about 31,700 units, later ranks weigh above it.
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
//     expansion stops after two groups.  Precomposed Hangul syllables do
//     not expand: each weighs by its own key, so syllables compare as their
//     jamo do.
//   - Two-character contractions are the collator's contractions and
//     prefix rules of two listed characters whose elements differ at the
//     level from those of the two characters apart (traditional Spanish ch
//     and ll, Czech ch, Danish aa, Catalan l·, combining marks the language
//     tailors, a Thai prevowel with its consonant).  The pair weighs the
//     rank of its whole key, also when it makes two groups.  A
//     contraction's first character never stands in for an expansion's
//     step, since its weight is a marker.  Longer contractions have no form
//     in the table and are left out (Tamil க்ஷ, Hungarian dzs and the
//     doubled digraphs ssz, ggy, tty, nny).  So is a prefix rule that keeps
//     the first character's group and gives a second character that weighs
//     on its own other groups (Japanese ー after カ as the vowel ア): one
//     step cannot weigh both, and the second character keeps its own
//     weight, which for ー and the iteration marks sorts below every letter.
//   - Marks and format characters of the language's exemplar sets that the
//     collator ignores at the level (Persian's zero width non-joiner, Thai
//     tone marks, Arabic and Hebrew vowel signs) would weigh the lowest
//     rank; each letter of the exemplar sets followed by one of them is a
//     contraction weighing as the letter alone, so that one such character
//     after a letter weighs nothing.
//   - At the secondary level (variant 1), the marks of the exemplar sets
//     that have no primary weight but a secondary one (the Indic nukta,
//     Nepali candrabindu and anusvara, Gurmukhi addak and tippi, Thai tone
//     marks, Khmer register shifters, Hebrew points) would take a step of
//     their own ranked below every letter.  Each letter of the exemplar sets
//     followed by one of them is a contraction weighing the two characters'
//     key, just above the letter, as a precomposed letter with an accent
//     weighs (क and nukta as क़, U+0958).  The multi-level order's accents
//     level, which decides only between words of the same letters, then
//     puts अंग्रेजी before अंग्रेज़ी as the collator does.  Variant 1 on its
//     own decides at such a mark as at an accent (abbés after abbess).  The
//     tertiary variants keep the mark a step of its own: the case level
//     decides only between words whose accents and marks are the same.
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

// The blocks of a script that kListedRanges leaves out.
struct ScriptRanges {
    int script;  // UScriptCode
    std::vector<CharRange> ranges;
};
extern const std::vector<ScriptRanges> kScriptRanges;

// The ranges listed for language: kListedRanges and the blocks of each
// script of kScriptRanges that its standard exemplar characters are
// written in (Korean's Hanja are auxiliary: Korean lists Hangul only).
std::vector<CharRange> ListedRanges(const std::string &language);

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
