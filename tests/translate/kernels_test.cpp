// The processor's table-lookup kernels (AVX-512 VBMI, AVX2, SSE2, NEON)
// answer exactly as the plain loops: every level this processor has,
// forced in turn, against the text a character a call on every length up
// to a few blocks, at every alignment, in place, and with the text ending
// against an inaccessible page (POSIX) so that a read past it faults.
#include <random>

#include "cpu/level.h"
#include "translate_fixture.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace translate_test {
namespace {

constexpr CodePageId CP_SCRAMBLED = 37;  // to Unicode only: ASCII not to itself

// Every byte to a unit of its own, few of them ASCII, some beyond 0xFF.
builder::ConvTable ScrambledToUnicode()
{
    std::array<uint16_t, 256> direct{};
    for (uint32_t b = 0; b < 256; ++b)
        direct[b] = static_cast<uint16_t>((b * 167 + 13) % 256 | (b % 3) << 8 | (b % 5 == 0 ? 0x8000 : 0));
    return builder::ToUnicode(CP_SCRAMBLED, direct);
}

constexpr CodePageId CP_WIDE = 38;  // from Unicode only: a block of 256 used across

// ASCII to itself, and from U+0E00-U+0EFF every other value to a byte of
// the upper half, low bytes 0x00-0xFE; U+2014 to 0x97.
builder::ConvTable UnicodeToWide()
{
    std::array<uint8_t, 256> direct = builder::Identity8();
    for (uint32_t u = 0x80; u < 256; ++u)
        direct[u] = '?';
    direct[0xE4] = 0xE4;
    std::vector<Pair> pairs = {{0x2014, 0x97}};
    for (uint32_t k = 0; k < 256; k += 2)
        pairs.push_back({static_cast<uint16_t>(0x0E00 + k), static_cast<uint16_t>(0x80 + (k * 7 + 3) % 128)});
    return builder::FromUnicode(CP_WIDE, direct, tablefile::SortedPairs(pairs));
}

// size bytes that end where an inaccessible page begins (a plain block on
// Windows).
class GuardedBytes {
public:
    explicit GuardedBytes(size_t size)
    {
#if !defined(_WIN32)
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        pages_ = (size + page_ - 1) / page_ + 1;
        void *base = mmap(nullptr, pages_ * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(base, MAP_FAILED);
        base_ = static_cast<uint8_t *>(base);
        EXPECT_EQ(mprotect(base_ + (pages_ - 1) * page_, page_, PROT_NONE), 0);
        data_ = base_ + (pages_ - 1) * page_ - size;
#else
        block_.resize(size + 1);
        data_ = block_.data();
#endif
    }
    ~GuardedBytes()
    {
#if !defined(_WIN32)
        munmap(base_, pages_ * page_);
#endif
    }
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;
    uint8_t *data() { return data_; }

private:
    uint8_t *data_ = nullptr;
#if !defined(_WIN32)
    uint8_t *base_ = nullptr;
    size_t page_ = 0, pages_ = 0;
#else
    std::vector<uint8_t> block_;
#endif
};

struct Path {
    CodePageId fromCp, toCp;
    std::vector<uint16_t> other;  // characters from the upper half: source bytes or units
};

const Path kPaths[] = {
    {CP_LATIN, CP_UNICODE, {0x80, 0x81, 0x8C, 0x9F, 0xE4, 0xFF}},
    {CP_CYRILLIC, CP_UNICODE, {0x88, 0xA8, 0xB8, 0xC0, 0xE4, 0xFF}},
    {CP_SCRAMBLED, CP_UNICODE, {0x00, 0x3F, 0x41, 0x80, 0xC3, 0xFF}},
    // To a page: direct, through pairs, through the fallback table, not at
    // all; 0x3F itself beside them.
    {CP_UNICODE, CP_LATIN, {0x00E4, 0x20AC, 0x0152, 0x0178, 0x003F, 0x0101, 0x0081, 0xFF01}},
    {CP_UNICODE, CP_CYRILLIC, {0x0410, 0x044F, 0x0401, 0x0451, 0x20AC, 0x00A0, 0x003F, 0x00E4, 0x4E00, 0xE000}},
    // One block besides 0 across its whole range, another now and then,
    // a value of the block without a byte.
    {CP_UNICODE, CP_WIDE, {0x0E00, 0x0E42, 0x0E7E, 0x0E80, 0x0EC4, 0x0EFE, 0x0E02, 0x0E90, 0x00E4, 0x2014, 0x0E81}},
};

class Kernels : public TranslateTest {
protected:
    void SetUp() override
    {
        TranslateTest::SetUp();
        TableFile file = StandardFile();
        file.conv.push_back(ScrambledToUnicode());
        file.conv.push_back(UnicodeToWide());
        ASSERT_NE(OpenWith(file), nullptr);
    }
    void TearDown() override
    {
        fakes::ForceCpuLevel(fakes::DetectedCpuLevel());
        TranslateTest::TearDown();
    }

    // The call's status and output with src copied to an offset of a
    // separate buffer whose end is the guard's, the output also against a
    // guard; or in place, the text ending its buffer's first half.
    Outcome Run(const Path &path, const Bytes &src, size_t offset, bool inPlace)
    {
        const size_t outSize = path.toCp == CP_UNICODE ? 2 * src.size() : src.size() / 2;
        Outcome run{};
        if (inPlace) {
            GuardedBytes block(offset + 2 * src.size());
            uint8_t *at = block.data() + offset;
            std::memset(at, CANARY, 2 * src.size());
            if (!src.empty())
                std::memcpy(at, src.data(), src.size());
            run.status = tuIntlTranslateStr(handle_, path.fromCp, at, static_cast<uint32_t>(src.size()), path.toCp,
                                            at, 0, 0);
            run.buffer.assign(at, at + outSize);
            return run;
        }
        GuardedBytes in(src.size() + offset), out(outSize + offset % 7);
        if (!src.empty())
            std::memcpy(in.data() + offset, src.data(), src.size());
        std::memset(out.data(), CANARY, outSize + offset % 7);
        run.status = tuIntlTranslateStr(handle_, path.fromCp, in.data() + offset, static_cast<uint32_t>(src.size()),
                                        path.toCp, out.data() + offset % 7, 0, 0);
        run.buffer.assign(out.data() + offset % 7, out.data() + offset % 7 + outSize);
        return run;
    }

    // The text a character a call: the plain loops alone, the reference
    // for the blocks and kernels (the baseline's too, which has SSE2's on
    // x86-64).
    Bytes OneByOne(const Path &path, const Bytes &src)
    {
        const size_t in = path.fromCp == CP_UNICODE ? 2 : 1, out = path.toCp == CP_UNICODE ? 2 : 1;
        Bytes result;
        for (size_t i = 0; i + in <= src.size(); i += in) {
            uint8_t unit[2] = {CANARY, CANARY};
            EXPECT_EQ(tuIntlTranslateStr(handle_, path.fromCp, src.data() + i, static_cast<uint32_t>(in), path.toCp,
                                         unit, 0, 0),
                      INTL_OK);
            result.insert(result.end(), unit, unit + out);
        }
        return result;
    }

    // Runs at the baseline and at each level above it that the processor
    // has: the same status and bytes, those of the text a character a call.
    void ExpectSameAtEveryLevel(const Path &path, const Bytes &src, size_t offset, const std::string &label)
    {
        const Bytes plain = OneByOne(path, src);
        for (bool inPlace : {false, true}) {
            fakes::ForceCpuLevel(CPU_BASELINE);
            const Outcome reference = Run(path, src, offset, inPlace);
            ASSERT_EQ(reference.status, INTL_OK) << label;
            ASSERT_EQ(reference.buffer, plain) << label << ", baseline" << (inPlace ? ", in place" : "");
            for (uint32_t level = CPU_BASELINE + 1; level <= fakes::DetectedCpuLevel(); ++level) {
                fakes::ForceCpuLevel(level);
                const Outcome run = Run(path, src, offset, inPlace);
                ASSERT_EQ(run.status, reference.status) << label << ", level " << level << (inPlace ? ", in place" : "");
                ASSERT_EQ(run.buffer, reference.buffer) << label << ", level " << level << (inPlace ? ", in place" : "");
            }
        }
    }
};

Bytes Mixed(const Path &path, size_t length, double share, std::mt19937 &random)
{
    Bytes src;
    for (size_t i = 0; i < length; ++i) {
        const uint16_t c = std::bernoulli_distribution(share)(random) ? path.other[random() % path.other.size()]
                                                                      : static_cast<uint16_t>(0x20 + random() % 0x60);
        if (path.fromCp == CP_UNICODE) {
            src.push_back(static_cast<uint8_t>(c));
            src.push_back(static_cast<uint8_t>(c >> 8));
        } else {
            src.push_back(static_cast<uint8_t>(c));
        }
    }
    return src;
}

TEST_F(Kernels, EveryLevelAnswersAsTheBaselineAtEveryLengthAndAlignment)
{
    std::mt19937 random(27);
    for (const Path &path : kPaths) {
        const std::string name = std::to_string(path.fromCp) + " to " + std::to_string(path.toCp);
        // Lengths through three blocks of 64, each at its own alignment,
        // and around the long texts' kernels' shortest (256); every
        // alignment of a cache line around the block sizes.
        for (size_t length = 0; length <= 200; ++length)
            for (double share : {0.1, 0.5, 1.0})
                ExpectSameAtEveryLevel(path, Mixed(path, length, share, random), (length * 5) % 64,
                                       name + ", length " + std::to_string(length));
        for (size_t length : {255u, 256u, 257u, 287u, 288u, 289u, 319u, 320u, 321u})
            for (double share : {0.03, 0.3})
                ExpectSameAtEveryLevel(path, Mixed(path, length, share, random), length % 64,
                                       name + ", length " + std::to_string(length));
        for (size_t length : {15u, 16u, 31u, 32u, 33u, 63u, 64u, 65u, 129u, 300u})
            for (size_t offset = 0; offset < 64; ++offset)
                ExpectSameAtEveryLevel(path, Mixed(path, length, 0.3, random), offset,
                                       name + ", length " + std::to_string(length) + " at " + std::to_string(offset));
        ExpectSameAtEveryLevel(path, Mixed(path, 5000, 0.2, random), 3, name + ", length 5000");
    }
}

TEST_F(Kernels, EveryByteOfEachPageAnswersAsTheBaseline)
{
    for (const Path &path : kPaths) {
        if (path.fromCp == CP_UNICODE)
            continue;
        Bytes all;
        for (int round = 0; round < 3; ++round)
            for (uint32_t b = 0; b < 256; ++b)
                all.push_back(static_cast<uint8_t>(b * (2 * round + 1) + round));
        ExpectSameAtEveryLevel(path, all, 0, std::to_string(path.fromCp) + ", every byte");
    }
}

} // namespace
} // namespace translate_test
