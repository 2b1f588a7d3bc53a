#include "collate/weight.h"

#include "translate/lookup.h"

namespace {

// Expansion indices are the low 14 bits of a marker.
constexpr uint32_t EXPANSION_INDICES = 0x4000;

uint32_t ExpansionCount(const SortDirEntry &entry)
{
    return entry.expansions == nullptr ? 0 : entry.expansionSize / EXPANSION_ENTRY_SIZE;
}

uint16_t TextChar(const uint8_t *text, int64_t at, const uint8_t *toUnicode, uint32_t toUnicodeSize,
                  bool isUnicode)
{
    if (isUnicode)
        return ReadU16(text + at);
    return ByteToUnicodeIn(toUnicode, toUnicodeSize, text[at]);
}

} // namespace

uint32_t ExpansionChainLimit(const SortDirEntry &entry)
{
    uint32_t count = ExpansionCount(entry);
    return count < EXPANSION_INDICES ? count : EXPANSION_INDICES;
}

uint16_t ExpandWeight(const IntlHandle *handle, int64_t &cursor, uint16_t sortIndex, uint16_t marker,
                      uint16_t &queued, bool isUnicode)
{
    const SortDirEntry &entry = handle->sortDir[sortIndex];
    uint32_t index = marker & 0x3FFFu;
    if (index >= ExpansionCount(entry))
        return WEIGHT_UNLISTED;
    const uint8_t *expansion = entry.expansions + EXPANSION_ENTRY_SIZE * index;
    uint16_t first = ReadU16(expansion + 2);
    uint16_t second = ReadU16(expansion + 4);
    if (second != 0) {
        queued = second;
        cursor -= isUnicode ? 2 : 1;
    }
    return TableWeight(entry.weights, entry.weightSize / 2, first);
}

uint16_t ContractWeight(const IntlHandle *handle, const uint8_t *text, int64_t &cursor, uint16_t sortIndex,
                        uint16_t marker, uint32_t remaining, const uint8_t *toUnicode,
                        uint32_t toUnicodeSize, bool isUnicode)
{
    const SortDirEntry &entry = handle->sortDir[sortIndex];
    uint16_t count = ContractionCount(entry);
    uint16_t k = marker & 0x5FFF;
    if (k >= count)
        return WEIGHT_UNLISTED;
    const uint8_t *table = entry.contractions;
    uint16_t result = ReadU16(table + CONTRACTION_ENTRY_SIZE * k + 4);
    uint32_t step = isUnicode ? 2 : 1;
    if (remaining < 2 * step)
        return result;
    uint16_t pairFirst = TextChar(text, cursor, toUnicode, toUnicodeSize, isUnicode);
    uint16_t pairSecond = TextChar(text, cursor + step, toUnicode, toUnicodeSize, isUnicode);
    for (++k; k < count; ++k) {
        const uint8_t *pair = table + CONTRACTION_ENTRY_SIZE * k;
        if (ReadU16(pair) != pairFirst)
            break;
        if (ReadU16(pair + 2) == pairSecond) {
            cursor += step;
            return ReadU16(pair + 4);
        }
    }
    return result;
}
