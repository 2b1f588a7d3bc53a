// Compressed Unicode (not yet built: reports a too-small buffer).
#include "tintl.h"

TINTL_API IntlStatus TINTL_CALL tuIntlCompressUnicode(const uint16_t *, uint32_t, uint8_t *, uint32_t *dstSize)
{
    if (dstSize)
        *dstSize = 0;
    return INTL_ERR_BUFFER_TOO_SMALL;
}

TINTL_API IntlStatus TINTL_CALL tuIntlDecompressUnicode(const uint8_t *, uint16_t *, uint32_t)
{
    return INTL_ERR_BUFFER_TOO_SMALL;
}

TINTL_API uint32_t TINTL_CALL tuIntlGetCompUnicodeNoOfBytes(const uint8_t *)
{
    return 0;
}
