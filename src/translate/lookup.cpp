/*
 * Searches a pair list once with a fresh hint, so calls share no state.
 */
#include "translate/lookup.h"

uint16_t LookupPair(const uint8_t *pairs, uint32_t byteSize, uint16_t key)
{
    PairHint hint;
    return LookupPairNear(pairs, byteSize / 4, key, &hint);
}
