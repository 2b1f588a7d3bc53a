// Split point, highest character and normalisation (not yet built).
#include "store/store.h"

TINTL_API IntlStatus TINTL_CALL tuIntlSplitStr(IntlHandle *handle, CodePageId, const void *, uint16_t,
                                               uint16_t *)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    return INTL_ERR_NO_SORT_TABLE;
}

TINTL_API IntlStatus TINTL_CALL tuIntlHighestChar(IntlHandle *handle, CodePageId, uint16_t, uint8_t *)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    return INTL_ERR_NO_SORT_TABLE;
}

TINTL_API IntlStatus TINTL_CALL tuIntlNormalizeStr(IntlHandle *handle, CodePageId, void *, uint32_t)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    return INTL_ERR_NO_CONV_TABLE;
}
