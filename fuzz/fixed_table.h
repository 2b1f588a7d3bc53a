// A small but complete table file: single-byte code pages, both Shift-JIS
// tables, a fallback table, a normalisation table and sort tables with
// expansions and contractions.  The translation target runs on it; the
// corpus generator writes it (and broken copies of it) as seeds; the fault
// sweep drives every export over it.  Beside the file, the same data serves
// as a model that tells what a call must produce.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "tablefile.h"
#include "tintl.h"

namespace fuzz {

// sjisRows: rows of the 932 grid (49 for the whole grid).
tablefile::TableFile FixedTables(int sjisRows = 49);
tablefile::Bytes FixedTableFile(int sjisRows = 49);

// Code pages that the fixed file knows, and a few that it lacks.
extern const CodePageId FIXED_CODE_PAGES[];
extern const int FIXED_CODE_PAGE_COUNT;
// Languages: with sort tables (en, de, fr) and without (xx).
extern const char *const FIXED_LANGUAGES[];
extern const int FIXED_LANGUAGE_COUNT;

bool FixedHasConv(CodePageId fromCp, CodePageId toCp);

// What a translation must give on the whole grid's file: the status and,
// on success, every byte written (no more may be written).
struct ExpectedTranslation {
    IntlStatus status = INTL_OK;  // INTL_OK or INTL_ERR_NO_CONV_TABLE
    std::vector<uint8_t> bytes;
};
ExpectedTranslation ExpectTranslate(CodePageId fromCp, CodePageId toCp, const uint8_t *src, uint32_t srcLen);

// tuIntlNormalizeStr's result, or nullopt-like status when it must fail.
IntlStatus ExpectNormalize(CodePageId cp, std::vector<uint8_t> &text, uint32_t count);

// tuIntlHighestChar's result for a language and variant.
IntlStatus ExpectHighest(const char *language, CodePageId cp, uint16_t flags, uint8_t *highest);

// The status a comparison must give before any text is read.
IntlStatus ExpectCompareStatus(const char *language, CodePageId cp, uint16_t flags);
// The verdict of a comparison that succeeds (CP_UNICODE: even lengths).
int16_t ExpectCompare(const char *language, CodePageId cp, const uint8_t *left, uint32_t leftLen,
                      const uint8_t *right, uint32_t rightLen, uint16_t flags);
// The status a split must give (texts in contract).
IntlStatus ExpectSplitStatus(const char *language, CodePageId cp);
bool FixedHasContractions(const char *language);
// The split point for a split in contract (one character up to the total).
uint16_t ExpectSplit(const char *language, CodePageId cp, const uint8_t *text, uint16_t total, uint16_t splitLen);

} // namespace fuzz
