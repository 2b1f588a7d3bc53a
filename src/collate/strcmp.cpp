// String comparison (not yet built: reports no table).
#include "store/store.h"

TINTL_API IntlStatus TINTL_CALL tuIntlStrCmp(IntlHandle *handle, CodePageId, const void *, uint32_t,
                                             const void *, uint32_t, uint16_t, int16_t *)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    return INTL_ERR_NO_SORT_TABLE;
}
