// Sort keys: an order's levels (levels.h) as one byte string whose memcmp
// order is the order.
//
// Each level is written step after step, each step as the difference of
// its weight from the step before (from 0 at a level's start) in one to
// three bytes whose order is the difference's order, followed for a
// WEIGHT_UNLISTED weight by the step's character (two bytes, high first).
// Two texts whose levels agree so far have written the same bytes, so the
// next difference orders them as the next weight does, and the character
// after equal unlisted weights as the character does.  The code units
// follow the same way.  LEVEL_SEPARATOR ends every level but the last and
// lies below every first byte of a step, so a level that ends first sorts
// first and a tie falls to the next level.
#include "collate/levels.h"

#include "store/store.h"

namespace {

constexpr uint8_t LEVEL_SEPARATOR = 0x01;

// First bytes of a difference d: one byte for -64 to 63, two for -8256 to
// -65 and 64 to 8255 (32 first bytes each), three beyond.
constexpr uint8_t FAR_BELOW = 0x03;
constexpr uint8_t NEAR_BELOW = 0x04;
constexpr uint8_t SMALL = 0x24;  // 0x24 + 64 + d
constexpr uint8_t NEAR_ABOVE = 0xA4;
constexpr uint8_t FAR_ABOVE = 0xC4;

// The key as it is written: bytes past the capacity are counted, not
// written.
struct KeyWriter {
    uint8_t *key;
    uint32_t capacity;
    uint64_t length;
};

inline void Put(KeyWriter &w, uint8_t b)
{
    if (w.length < w.capacity)
        w.key[w.length] = b;
    ++w.length;
}

void PutDifference(KeyWriter &w, int32_t d)
{
    if (d >= -64 && d <= 63) {
        Put(w, static_cast<uint8_t>(SMALL + 64 + d));
    } else if (d >= 64 && d <= 8255) {
        const int32_t v = d - 64;
        Put(w, static_cast<uint8_t>(NEAR_ABOVE + (v >> 8)));
        Put(w, static_cast<uint8_t>(v));
    } else if (d <= -65 && d >= -8256) {
        const int32_t v = d + 8256;
        Put(w, static_cast<uint8_t>(NEAR_BELOW + (v >> 8)));
        Put(w, static_cast<uint8_t>(v));
    } else {
        // |d| above 8256 and below 65536: sixteen bits after the offset.
        const int32_t v = d > 0 ? d - 8256 : d + 65535;
        Put(w, d > 0 ? FAR_ABOVE : FAR_BELOW);
        Put(w, static_cast<uint8_t>(v >> 8));
        Put(w, static_cast<uint8_t>(v));
    }
}

void PutLevel(KeyWriter &w, const Level &level, const LevelText &text)
{
    if (level.absent)
        return;
    LevelCursor at;
    LevelStep step{};
    int32_t previous = 0;
    while (NextStep(level, text, at, &step)) {
        PutDifference(w, static_cast<int32_t>(step.weight) - previous);
        previous = step.weight;
        if (step.weight == WEIGHT_UNLISTED && level.sortIndex != NO_SORT) {
            Put(w, static_cast<uint8_t>(step.ch >> 8));
            Put(w, static_cast<uint8_t>(step.ch));
        }
    }
}

void PutUnits(KeyWriter &w, const LevelText &text)
{
    int32_t previous = 0;
    for (int64_t at = 0; at < text.units; at += text.isUnicode ? 2 : 1) {
        const int32_t unit = text.isUnicode ? ReadU16(text.text + at) : text.text[at];
        PutDifference(w, unit - previous);
        previous = unit;
    }
}

} // namespace

TINTL_API IntlStatus TINTL_CALL tuIntlSortKey(IntlHandle *handle, CodePageId codePage, const void *text,
                                              uint32_t textLen, uint16_t flags, uint8_t *key, uint32_t capacity,
                                              uint32_t *keyLen)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    if (keyLen == nullptr || (key == nullptr && capacity != 0))
        return INTL_ERR_BUFFER_TOO_SMALL;
    Order order;
    LevelText form;
    IntlStatus status = PrepareOrder(handle, codePage, flags, &order, &form);
    if (status != INTL_OK)
        return status;
    const LevelText t = MakeLevelText(static_cast<const uint8_t *>(text), textLen, form.isUnicode, form.toUnicode,
                                      form.toUnicodeSize);
    KeyWriter w{key, capacity, 0};
    for (int i = 0; i < order.count; ++i) {
        if (i != 0)
            Put(w, LEVEL_SEPARATOR);
        PutLevel(w, order.levels[i], t);
    }
    if (order.codeUnits) {
        Put(w, LEVEL_SEPARATOR);
        PutUnits(w, t);
    }
    *keyLen = w.length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(w.length);
    return w.length > capacity ? INTL_ERR_BUFFER_TOO_SMALL : INTL_OK;
}
