#include "translate/lookup.h"

#include "store/store.h"

uint16_t LookupPair(const uint8_t *pairs, uint32_t byteSize, uint16_t key)
{
    uint32_t low = 0;
    uint32_t high = byteSize / 4;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        uint16_t probe = ReadU16(pairs + 4 * middle);
        if (probe == key)
            return ReadU16(pairs + 4 * middle + 2);
        if (probe < key)
            low = middle + 1;
        else
            high = middle;
    }
    return QUESTION_MARK;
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
