// The few C library functions that the compiler and the library call, for
// the Windows DLLs, which link no C runtime: they import from KERNEL32 only.
// Built with -ffreestanding -fno-tree-loop-distribute-patterns so that
// these loops are not turned back into calls to themselves.
#include <cstddef>

extern "C" {

void *memcpy(void *dst, const void *src, size_t count)
{
    auto *out = static_cast<unsigned char *>(dst);
    const auto *in = static_cast<const unsigned char *>(src);
    while (count--)
        *out++ = *in++;
    return dst;
}

void *memmove(void *dst, const void *src, size_t count)
{
    auto *out = static_cast<unsigned char *>(dst);
    const auto *in = static_cast<const unsigned char *>(src);
    if (out <= in || out >= in + count) {
        while (count--)
            *out++ = *in++;
    } else {
        while (count--)
            out[count] = in[count];
    }
    return dst;
}

void *memset(void *dst, int value, size_t count)
{
    auto *out = static_cast<unsigned char *>(dst);
    while (count--)
        *out++ = static_cast<unsigned char>(value);
    return dst;
}

int memcmp(const void *left, const void *right, size_t count)
{
    const auto *a = static_cast<const unsigned char *>(left);
    const auto *b = static_cast<const unsigned char *>(right);
    for (; count--; ++a, ++b)
        if (*a != *b)
            return *a < *b ? -1 : 1;
    return 0;
}

size_t strlen(const char *text)
{
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

} // extern "C"
