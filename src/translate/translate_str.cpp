// String translation between code pages (not yet built: reports no table).
#include "store/store.h"

TINTL_API IntlStatus TINTL_CALL tuIntlTranslateStr(IntlHandle *handle, CodePageId, const void *, uint32_t,
                                                   CodePageId, void *, uint32_t, uint32_t)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    return INTL_ERR_NO_CONV_TABLE;
}
