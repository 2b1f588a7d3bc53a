// The few C library functions that the compiler and the library call, for
// the Windows DLLs, which link no C runtime: they import from KERNEL32 only.
// Built with -ffreestanding -fno-builtin -fno-tree-loop-distribute-patterns
// so that these loops are not turned back into calls to themselves.
//
// Copies move four-byte words, sixteen bytes a step while at least that
// many are left; x86 reads and writes them at any alignment.  Each step
// loads all of its bytes before it stores any, so a step never reads what
// it has just written, and an overlapping memmove copies away from the
// destination: forwards when it lies below the source, else backwards.
#include <cstddef>
#include <cstdint>

namespace {

inline uint32_t Load32(const unsigned char *p)
{
    uint32_t value;
    __builtin_memcpy(&value, p, 4);
    return value;
}

inline void Store32(unsigned char *p, uint32_t value)
{
    __builtin_memcpy(p, &value, 4);
}

void CopyForward(unsigned char *out, const unsigned char *in, size_t count)
{
    for (; count >= 16; count -= 16, in += 16, out += 16) {
        uint32_t a = Load32(in), b = Load32(in + 4), c = Load32(in + 8), d = Load32(in + 12);
        Store32(out, a);
        Store32(out + 4, b);
        Store32(out + 8, c);
        Store32(out + 12, d);
    }
    for (; count >= 4; count -= 4, in += 4, out += 4)
        Store32(out, Load32(in));
    for (; count != 0; --count)
        *out++ = *in++;
}

void CopyBackward(unsigned char *out, const unsigned char *in, size_t count)
{
    out += count;
    in += count;
    for (; count >= 16; count -= 16) {
        in -= 16;
        out -= 16;
        uint32_t a = Load32(in), b = Load32(in + 4), c = Load32(in + 8), d = Load32(in + 12);
        Store32(out, a);
        Store32(out + 4, b);
        Store32(out + 8, c);
        Store32(out + 12, d);
    }
    for (; count >= 4; count -= 4) {
        in -= 4;
        out -= 4;
        Store32(out, Load32(in));
    }
    for (; count != 0; --count)
        *--out = *--in;
}

} // namespace

extern "C" {

void *memcpy(void *dst, const void *src, size_t count)
{
    CopyForward(static_cast<unsigned char *>(dst), static_cast<const unsigned char *>(src), count);
    return dst;
}

void *memmove(void *dst, const void *src, size_t count)
{
    auto *out = static_cast<unsigned char *>(dst);
    const auto *in = static_cast<const unsigned char *>(src);
    // Compared as addresses: the two may lie in different blocks.
    if (reinterpret_cast<uintptr_t>(out) - reinterpret_cast<uintptr_t>(in) >= count)
        CopyForward(out, in, count);
    else
        CopyBackward(out, in, count);
    return dst;
}

void *memset(void *dst, int value, size_t count)
{
    auto *out = static_cast<unsigned char *>(dst);
    const uint32_t word = 0x01010101u * static_cast<unsigned char>(value);
    for (; count >= 4; count -= 4, out += 4)
        Store32(out, word);
    for (; count != 0; --count)
        *out++ = static_cast<unsigned char>(value);
    return dst;
}

int memcmp(const void *left, const void *right, size_t count)
{
    const auto *a = static_cast<const unsigned char *>(left);
    const auto *b = static_cast<const unsigned char *>(right);
    for (; count != 0; --count, ++a, ++b)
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
