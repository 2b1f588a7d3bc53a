// The levels of an order as sequences of steps, shared by the sort keys
// and the multi-level comparison.
//
// A level walks one text alone, as the comparison walks each side of a pass:
// one step per character read or queued, a step being the weight the
// comparison would take there and the character it would fall back on when
// that weight is WEIGHT_UNLISTED.  Two texts' levels compare step by step,
// the weight first, then (but at the tie levels of the multi-level order)
// for two unlisted weights the characters; a level that ends first sorts
// first.  That is the comparison's pass on texts that
// do not end in zero characters; a text's trailing zero characters take no
// step (the comparison ignores them once the other text has ended).
//
// An order is a list of such levels, the code units of the text after them
// where it has that level, each level consulted only on a tie of the ones
// before.
#pragma once

#include <cstdint>

#include "collate/weight.h"
#include "format/table_file.h"
#include "store/handle.h"

// One step of a level.
struct LevelStep {
    uint16_t weight;
    uint16_t ch;  // what decides between two WEIGHT_UNLISTED weights
};

// How a level weighs: a sort table's weights (resident), in the first pass
// or the second (characters through the normalisation
// table, expansions weighing WEIGHT_UNLISTED); or, with sortIndex NO_SORT,
// the bytes of Shift-JIS text as they stand or, with foldAscii, a to z as
// A to Z.
struct Level {
    bool absent;  // a tie level whose variant has no table: no steps
    const IntlHandle *handle;
    uint16_t sortIndex;
    const uint8_t *weights;
    uint32_t weightCount;
    uint32_t chainLimit;
    bool secondPass;
    bool byChar;  // two unlisted weights are ordered by their characters
    const uint8_t *norm;  // second pass: the normalisation table
    uint32_t normCount;
    bool foldAscii;
};
constexpr uint16_t NO_SORT = 0xFFFF;

// A text as the levels read it.
struct LevelText {
    const uint8_t *text;
    int64_t end;    // trailing zero characters left out
    int64_t units;  // the code units: every whole character (Unicode) or byte
    bool isUnicode;
    const uint8_t *toUnicode;  // single-byte text: the to-Unicode table
    uint32_t toUnicodeSize;
};

// Where a level's walk stands.
struct LevelCursor {
    int64_t cursor = 0;
    uint16_t queued = 0;
    uint32_t chain = 0;
};

// The most levels of an order.
constexpr int MAX_LEVELS = 3;

struct Order {
    Level levels[MAX_LEVELS];
    int count;        // levels used
    bool codeUnits;   // the code units follow the levels
};

// The text of length bytes in the code page: Unicode lengths rounded down
// to whole characters, trailing zero characters left out of end.
LevelText MakeLevelText(const uint8_t *text, uint32_t length, bool isUnicode, const uint8_t *toUnicode,
                        uint32_t toUnicodeSize);

// The next step of the level over text into *step; false at the level's end.
// Inline: the keys and the comparison call it for every character.
[[gnu::always_inline]] inline bool NextStep(const Level &level, const LevelText &text, LevelCursor &at,
                                            LevelStep *step)
{
    if (at.cursor >= text.end)
        return false;
    const int64_t width = text.isUnicode ? 2 : 1;
    if (level.sortIndex == NO_SORT) {
        uint16_t b = text.text[at.cursor];
        if (level.foldAscii && b - 0x61u <= 0x19u)
            b = static_cast<uint16_t>(b - 0x20);
        *step = {b, 0};
        at.cursor += 1;
        return true;
    }
    uint16_t u;
    if (at.queued != 0) {
        u = at.queued;
        at.queued = 0;
    } else {
        at.chain = 0;
        const uint8_t *p = text.text + at.cursor;
        u = text.isUnicode ? ReadU16(p) : ByteToUnicodeIn(text.toUnicode, text.toUnicodeSize, *p);
        if (level.secondPass && u < level.normCount)
            u = ReadU16(level.norm + 2u * u);
    }
    uint16_t weight = TableWeight(level.weights, level.weightCount, u);
    if (weight >= WEIGHT_FLAGGED) [[unlikely]] {
        if (IsExpansionMarker(weight)) {
            if (level.secondPass || at.chain >= level.chainLimit) {
                weight = WEIGHT_UNLISTED;
            } else {
                ++at.chain;
                weight = ExpandWeight(level.handle, at.cursor, level.sortIndex, weight, at.queued, text.isUnicode);
            }
        } else if (IsContractionMarker(weight)) {
            weight = ContractWeight(level.handle, text.text, at.cursor, level.sortIndex, weight,
                                    static_cast<uint32_t>(text.end - at.cursor), text.toUnicode, text.toUnicodeSize,
                                    text.isUnicode);
        }
    }
    *step = {weight, u};
    at.cursor += width;
    return true;
}

// The order the flags select (see tintl.h): INTL_SORT_LEVELS for the
// multi-level order, else the variant's two passes.  Finds the tables
// (conversion table first) and fills *form with the code page's reading
// but the text; returns the store's status, INTL_ERR_SORT_TABLE_KIND, or
// INTL_OK.
IntlStatus PrepareOrder(IntlHandle *handle, CodePageId codePage, uint16_t flags, Order *order, LevelText *form);

// PrepareOrder for the multi-level order, skipping the table searches
// while the handle notes that an earlier call with the same variant and
// fold bits on this code page found them all and nothing changed since
// (store/handle.h); such a skip reads and moves nothing.
IntlStatus PrepareLevelsOrder(IntlHandle *handle, CodePageId codePage, uint16_t flags, Order *order, LevelText *form);

// -1, 0 or +1 as left's levels (and code units) sort before, with or after
// right's.
int CompareOrder(const Order &order, const LevelText &left, const LevelText &right);
