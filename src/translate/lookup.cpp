#include "translate/lookup.h"

uint16_t LookupPair(const uint8_t *pairs, uint32_t byteSize, uint16_t key)
{
    PairHint hint;
    return LookupPairNear(pairs, byteSize / 4, key, &hint);
}

uint16_t UnicodeToByte(const uint8_t *table, uint32_t size, uint16_t u)
{
    if (u < FROM_UNICODE_DIRECT_SIZE)
        return u < size ? table[u] : QUESTION_MARK;
    if (size <= FROM_UNICODE_DIRECT_SIZE)
        return QUESTION_MARK;
    return LookupPair(table + FROM_UNICODE_DIRECT_SIZE, size - FROM_UNICODE_DIRECT_SIZE, u);
}
