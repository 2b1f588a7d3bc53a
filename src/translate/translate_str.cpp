// String translation between code pages, through Unicode.
#include <bit>
#include <cstring>

#include "store/store.h"
#include "translate/lookup.h"
#include "translate/sjis.h"

namespace {

// Single-byte text to UTF-16 from a to-Unicode table of which size bytes
// may be read.  The loop runs from the last byte to the first, so that with
// dst equal to src every unit lands only on bytes already read.
void BytesToUnicode(const uint8_t *table, uint32_t size, const uint8_t *src, uint32_t srcLen, uint8_t *dst)
{
    uint32_t k = srcLen;
    if (size < TO_UNICODE_DIRECT_SIZE) {
        while (k-- > 0)
            WriteU16(dst + 2 * k, ByteToUnicodeIn(table, size, src[k]));
        return;
    }
    if constexpr (std::endian::native == std::endian::little) {
        // Four bytes at a time: all four are read before their eight output
        // bytes are written, and those start at or after the first of them.
        while (k >= 4) {
            k -= 4;
            uint32_t four;
            std::memcpy(&four, src + k, 4);
            uint16_t units[4];
            std::memcpy(&units[0], table + 2 * (four & 0xFF), 2);
            std::memcpy(&units[1], table + 2 * ((four >> 8) & 0xFF), 2);
            std::memcpy(&units[2], table + 2 * ((four >> 16) & 0xFF), 2);
            std::memcpy(&units[3], table + 2 * (four >> 24), 2);
            std::memcpy(dst + 2 * k, units, 8);
        }
    }
    while (k-- > 0)
        WriteU16(dst + 2 * k, ByteToUnicode(table, src[k]));
}

// UTF-16 to a single-byte code page; an odd last byte is not read.
IntlStatus UnicodeToBytes(IntlHandle *handle, ByteTarget target, const uint8_t *src, uint32_t srcLen,
                          uint8_t *dst)
{
    uint32_t units = srcLen / 2;
    for (uint32_t i = 0; i < units; ++i) {
        uint16_t u = ReadU16(src + 2 * i);
        uint8_t out = TargetByte(&target, u);
        dst[i] = out;
        if (out == QUESTION_MARK && u != QUESTION_MARK) {
            IntlStatus status = ApplyFallback(handle, u, dst + i);
            if (status != INTL_OK)
                return status;
        }
    }
    return INTL_OK;
}

IntlStatus BytesToBytes(IntlHandle *handle, const uint8_t *from, uint32_t fromSize, ByteTarget target,
                        const uint8_t *src, uint32_t srcLen, uint8_t *dst)
{
    bool direct = fromSize >= TO_UNICODE_DIRECT_SIZE;
    for (uint32_t k = 0; k < srcLen; ++k) {
        uint16_t u = direct ? ByteToUnicode(from, src[k]) : ByteToUnicodeIn(from, fromSize, src[k]);
        uint8_t out = TargetByte(&target, u);
        dst[k] = out;
        if (out == QUESTION_MARK && u != QUESTION_MARK) {
            IntlStatus status = ApplyFallback(handle, u, dst + k);
            if (status != INTL_OK)
                return status;
        }
    }
    return INTL_OK;
}

} // namespace

TINTL_API IntlStatus TINTL_CALL tuIntlTranslateStr(IntlHandle *handle, CodePageId fromCp, const void *src,
                                                   uint32_t srcLen, CodePageId toCp, void *dst, uint32_t,
                                                   uint32_t)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    const auto *in = static_cast<const uint8_t *>(src);
    auto *out = static_cast<uint8_t *>(dst);

    if (fromCp == toCp || fromCp == CP_NONE || toCp == CP_NONE) {
        if (out != in && srcLen != 0)
            std::memmove(out, in, srcLen);
        return INTL_OK;
    }
    if (fromCp == CP_SJIS || toCp == CP_SJIS)
        return TranslateSjis(handle, fromCp, in, srcLen, toCp, out);

    uint16_t index = 0;
    if (fromCp == CP_UNICODE || toCp == CP_UNICODE) {
        IntlStatus status = FindConvTable(handle, fromCp, toCp, &index, 1);
        if (status != INTL_OK)
            return status;
        const ConvDirEntry &table = handle->convDir[index];
        if (fromCp == CP_UNICODE)
            return UnicodeToBytes(handle, MakeByteTarget(table.table, ConvResidentSize(table)), in, srcLen, out);
        BytesToUnicode(table.table, ConvResidentSize(table), in, srcLen, out);
        return INTL_OK;
    }

    uint16_t fromIndex = 0;
    IntlStatus status = FindConvTable(handle, fromCp, CP_UNICODE, &fromIndex, 1);
    if (status != INTL_OK)
        return status;
    status = FindConvTable(handle, CP_UNICODE, toCp, &index, 1);
    if (status != INTL_OK)
        return status;
    const ConvDirEntry &from = handle->convDir[fromIndex];
    const ConvDirEntry &to = handle->convDir[index];
    return BytesToBytes(handle, from.table, ConvResidentSize(from), MakeByteTarget(to.table, ConvResidentSize(to)), in,
                        srcLen, out);
}
