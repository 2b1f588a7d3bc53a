#include "translate/lookup.h"

#include "store/store.h"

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

IntlStatus ApplyFallback(IntlHandle *handle, uint16_t u, uint8_t *out)
{
    if (u == QUESTION_MARK || *out != QUESTION_MARK)
        return INTL_OK;
    IntlStatus status = LoadFallbackTable(handle);
    if (status != INTL_OK)
        return status;
    *out = static_cast<uint8_t>(LookupPair(handle->fallbackTable, handle->fallbackSize, u));
    return INTL_OK;
}
