/*
 * Swaps a question mark written for a missing character for the low byte of its fallback pair; a
 * failed load leaves *out unchanged.
 */
#include "translate/fallback.h"

#include "store/store.h"
#include "translate/lookup.h"

IntlStatus ApplyFallback(IntlHandle *handle, uint16_t u, uint8_t *out)
{
    if (!NeedsFallback(u, *out))
        return INTL_OK;
    IntlStatus status = LoadFallbackTable(handle);
    if (status != INTL_OK)
        return status;
    *out = static_cast<uint8_t>(LookupPair(handle->fallbackTable, handle->fallbackSize, u));
    return INTL_OK;
}
