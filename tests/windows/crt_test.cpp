// The C library functions that the DLLs carry (src/platform/crt_win32.cpp),
// against byte-by-byte expectations at every small size and alignment, and
// for every overlap of a memmove.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
// With C linkage the linker matches these by name alone, so a signature that drifts from the
// definition would still link.
void *CrtMemcpy(void *dst, const void *src, size_t count);
void *CrtMemmove(void *dst, const void *src, size_t count);
void *CrtMemset(void *dst, int value, size_t count);
int CrtMemcmp(const void *left, const void *right, size_t count);
size_t CrtStrlen(const char *text);
}

namespace {

// Leaves room past the furthest write: offset 80 plus 70 bytes ends at 150, so 10 bytes remain to
// reveal an overrun.
constexpr size_t SIZE = 160;

// Neighbouring bytes differ by 7 or 8 modulo 256, so a copy shifted by one byte shows up: with
// seed 1, bytes 7 and 8 are 50 and 58.
std::vector<unsigned char> Pattern(unsigned seed)
{
    std::vector<unsigned char> bytes(SIZE);
    for (size_t i = 0; i < SIZE; ++i)
        bytes[i] = static_cast<unsigned char>(seed + i * 7 + (i >> 3));
    return bytes;
}

TEST(Crt, CopiesAtEverySizeAndAlignment)
{
    for (size_t count = 0; count <= 70; ++count) {
        for (size_t from = 0; from < 8; ++from) {
            for (size_t to = 0; to < 8; ++to) {
                // The expectation starts as the whole destination, so the comparison also catches
                // bytes changed outside the copied range.
                std::vector<unsigned char> src = Pattern(1), dst = Pattern(2), want = dst;
                for (size_t i = 0; i < count; ++i)
                    want[to + i] = src[from + i];
                ASSERT_EQ(CrtMemcpy(dst.data() + to, src.data() + from, count), dst.data() + to);
                ASSERT_EQ(dst, want) << "memcpy " << count << " bytes from +" << from << " to +" << to;
                // Refilled, since the bytes memcpy left would let a memmove that does nothing
                // pass.
                dst = Pattern(2);
                ASSERT_EQ(CrtMemmove(dst.data() + to, src.data() + from, count), dst.data() + to);
                ASSERT_EQ(dst, want) << "memmove " << count << " bytes from +" << from << " to +" << to;
            }
        }
    }
}

TEST(Crt, MemmoveOverlapsEitherWay)
{
    for (size_t count = 0; count <= 70; ++count) {
        // The destination runs from 40 bytes below the source to 40 above, including the same
        // place.
        for (size_t from = 40; from <= 60; ++from) {
            for (size_t to = 20; to <= 80; ++to) {
                std::vector<unsigned char> bytes = Pattern(3), want = bytes;
                // Expected bytes come from an untouched copy; read from the array being written,
                // they would repeat wherever the destination overlaps above the source.
                const std::vector<unsigned char> before = bytes;
                for (size_t i = 0; i < count; ++i)
                    want[to + i] = before[from + i];
                CrtMemmove(bytes.data() + to, bytes.data() + from, count);
                ASSERT_EQ(bytes, want) << count << " bytes from " << from << " to " << to;
            }
        }
    }
}

TEST(Crt, SetCompareAndLength)
{
    for (size_t count = 0; count <= 40; ++count) {
        for (size_t to = 0; to < 4; ++to) {
            std::vector<unsigned char> bytes = Pattern(4), want = bytes;
            for (size_t i = 0; i < count; ++i)
                want[to + i] = 0xC3;
            // Only the low byte, 0xC3, of the value may be stored.
            ASSERT_EQ(CrtMemset(bytes.data() + to, 0x1C3, count), bytes.data() + to);
            ASSERT_EQ(bytes, want) << count << " at +" << to;
        }
    }
    const unsigned char a[] = {1, 2, 3, 0x80};
    const unsigned char b[] = {1, 2, 3, 0x7F};
    EXPECT_EQ(CrtMemcmp(a, b, 3), 0);
    // Stricter than the C standard, which promises only the sign: exactly 1 and -1 are required.
    EXPECT_EQ(CrtMemcmp(a, b, 4), 1) << "bytes compare unsigned";
    EXPECT_EQ(CrtMemcmp(b, a, 4), -1);
    EXPECT_EQ(CrtMemcmp(a, b, 0), 0);
    EXPECT_EQ(CrtStrlen(""), 0u);
    EXPECT_EQ(CrtStrlen("TUINTL.TB"), 9u);
}

} // namespace
