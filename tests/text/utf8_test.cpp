// The tool's UTF-8 runs (tools/text/utf8.cpp) on every instruction set the
// processor has, against the portable code: every length and alignment,
// every kind of malformed sequence at every place of a text and cut off at
// its end, and texts and outputs that end at a page the process may not
// touch.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "text/text.h"

namespace {

using cli::Simd;
using cli::Utf8Stop;

// The instruction sets this processor runs, beyond the portable code.
std::vector<Simd> VectorLevels()
{
    std::vector<Simd> levels;
    for (Simd s : {Simd::Sse2, Simd::Avx2})
        if (static_cast<int>(s) <= static_cast<int>(cli::BestSimd()))
            levels.push_back(s);
    return levels;
}

const char *Name(Simd s)
{
    return s == Simd::Avx2 ? "avx2" : s == Simd::Sse2 ? "sse2" : "portable";
}

struct Decoded {
    Utf8Stop stop;
    size_t consumed;
    std::vector<uint16_t> units;
    bool operator==(const Decoded &) const = default;
};

Decoded DecodeWith(Simd simd, const uint8_t *in, size_t n)
{
    std::vector<uint16_t> out(n + 1, 0xEEEE);
    Decoded d{};
    size_t produced = 0;
    d.stop = cli::DecodeUtf8Run(in, n, out.data(), &d.consumed, &produced, simd);
    EXPECT_LE(produced, n);
    EXPECT_EQ(out[n], 0xEEEE) << "written past the room";
    d.units.assign(out.begin(), out.begin() + static_cast<long>(produced));
    return d;
}

struct Encoded {
    size_t units;
    std::string bytes;
    bool operator==(const Encoded &) const = default;
};

Encoded EncodeWith(Simd simd, const uint16_t *in, size_t m)
{
    std::vector<uint8_t> out(3 * m + 1, 0xEE);
    uint8_t *p = out.data();
    Encoded e{};
    e.units = cli::EncodeUtf8Run(in, m, &p, simd);
    EXPECT_EQ(out[3 * m], 0xEE) << "written past the room";
    e.bytes.assign(reinterpret_cast<const char *>(out.data()), static_cast<size_t>(p - out.data()));
    return e;
}

// Characters of every length: ASCII, two bytes (Cyrillic), three (CJK,
// U+FFFD, the edges of the surrogates), four (an emoji).
const std::vector<std::string> kPieces = {
    "a", " ", "\n", "\x7f", "\xc2\x80", "\xd0\x96", "\xdf\xbf", "\xe0\xa0\x80", "\xe4\xb8\xad",
    "\xed\x9f\xbf", "\xee\x80\x80", "\xef\xbf\xbd", "\xef\xbf\xbf", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf",
};

// Texts of pieces drawn with the given weights of one-, two- and
// three-byte characters.
std::string RandomText(std::mt19937 &rng, size_t bytes)
{
    std::string text;
    std::uniform_int_distribution<size_t> pick(0, kPieces.size() - 1), kind(0, 3);
    size_t mode = kind(rng);  // mostly ASCII, mostly Cyrillic, mostly CJK, anything
    while (text.size() < bytes) {
        size_t i = pick(rng);
        if (mode == 0 && i % 3)
            i = 0;
        else if (mode == 1 && i % 2)
            i = 5;
        else if (mode == 2 && i % 2)
            i = 8;
        text += kPieces[i];
    }
    return text;
}

TEST(Utf8Runs, DecodeAgreesOnEveryLengthAndAlignment)
{
    std::mt19937 rng(27);
    std::vector<uint8_t> buffer(256);
    for (size_t length = 0; length <= 96; ++length)
        for (size_t align = 0; align < 32; ++align)
            for (int round = 0; round < 4; ++round) {
                std::string text = RandomText(rng, length).substr(0, length);  // may cut the last character
                std::memcpy(buffer.data() + align, text.data(), text.size());
                Decoded want = DecodeWith(Simd::Portable, buffer.data() + align, text.size());
                for (Simd simd : VectorLevels())
                    ASSERT_EQ(DecodeWith(simd, buffer.data() + align, text.size()), want)
                        << Name(simd) << " length " << length << " at " << align;
            }
}

TEST(Utf8Runs, EncodeAgreesOnEveryLengthAndAlignment)
{
    std::mt19937 rng(27);
    const uint16_t kinds[] = {'a', 0x7F, 0x80, 0x416, 0x7FF, 0x800, 0x4E2D, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF,
                              0xD83D, 0xDE00};
    std::vector<uint16_t> buffer(160);
    std::uniform_int_distribution<size_t> pick(0, std::size(kinds) - 1), mode(0, 3);
    for (size_t length = 0; length <= 96; ++length)
        for (size_t align = 0; align < 16; ++align)
            for (int round = 0; round < 4; ++round) {
                size_t m = mode(rng);
                for (size_t k = 0; k < length; ++k) {
                    size_t i = pick(rng);
                    if (i >= 11 && (m != 3 || round < 2))
                        i = m;  // a surrogate now and then: the run stops there
                    buffer[align + k] = kinds[m == 0 && i > 2 ? 0 : i];
                }
                Encoded want = EncodeWith(Simd::Portable, buffer.data() + align, length);
                for (Simd simd : VectorLevels())
                    ASSERT_EQ(EncodeWith(simd, buffer.data() + align, length), want)
                        << Name(simd) << " length " << length << " at " << align;
            }
}

TEST(Utf8Runs, FindUnitAgreesEverywhere)
{
    std::vector<uint16_t> units(100, 'x');
    for (size_t length = 0; length <= 80; ++length)
        for (size_t at = 0; at <= length; ++at) {
            if (at < length)
                units[at] = 0xFFFD;
            for (Simd simd : VectorLevels())
                ASSERT_EQ(cli::FindUnit(units.data(), length, 0xFFFD, simd),
                          cli::FindUnit(units.data(), length, 0xFFFD, Simd::Portable))
                    << Name(simd) << " length " << length << " at " << at;
            if (at < length)
                units[at] = 'x';
        }
}

// Every kind of malformed sequence, and sequences cut off, at every place
// of a text that the vectors take: the same stop, at the same byte, with
// the same units before it, as the portable code, which stops where the
// command reports the problem.
TEST(Utf8Runs, MalformedSequencesStopAtTheSameByte)
{
    const std::vector<std::string> bad = {
        "\x80", "\xbf",                  // a continuation byte alone
        "\xc0\xaf", "\xc1\xbf",          // two bytes for ASCII
        "\xc3(", "\xc3\xc3",             // a lead byte without its continuation
        "\xe0\x80\xaf", "\xe0\x9f\xbf",  // three bytes for two
        "\xed\xa0\x80", "\xed\xbf\xbf",  // surrogates
        "\xe2\x82(", "\xe2(\xac",        // three-byte sequences broken
        "\xf0\x80\x80\xaf", "\xf4\x90\x80\x80",  // four bytes for three, past U+10FFFF
        "\xf0\x9f\x98(", "\xf5\x80\x80\x80", "\xf8", "\xfe", "\xff",
    };
    const std::vector<std::string> cut = {"\xc3", "\xe2", "\xe2\x82", "\xf0", "\xf0\x9f", "\xf0\x9f\x98"};
    const std::string cyrillic = "\xd0\xa1\xd1\x8a\xd0\xb5\xd1\x88\xd1\x8c \xd0\xb6\xd0\xb5 ";
    const std::string cjk = "\xe5\x90\xbe\xe8\xbc\xa9\xe3\x81\xaf\xe7\x8c\xab ";
    for (const std::string &around : {std::string(40, 'a'), cyrillic + cyrillic + cyrillic, cjk + cjk + cjk}) {
        for (const std::string &b : bad)
            for (size_t at = 0; at <= around.size(); ++at) {
                std::string text = around.substr(0, at) + b + around.substr(at);
                auto *p = reinterpret_cast<const uint8_t *>(text.data());
                Decoded want = DecodeWith(Simd::Portable, p, text.size());
                ASSERT_EQ(want.stop, Utf8Stop::Malformed);
                for (Simd simd : VectorLevels())
                    ASSERT_EQ(DecodeWith(simd, p, text.size()), want) << Name(simd) << " at " << at;
            }
        for (const std::string &c : cut)
            for (size_t keep = 0; keep <= around.size(); ++keep) {
                std::string text = around.substr(0, keep) + c;
                auto *p = reinterpret_cast<const uint8_t *>(text.data());
                Decoded want = DecodeWith(Simd::Portable, p, text.size());
                if (around[0] == 'a') {  // elsewhere the cut may fall inside a character
                    ASSERT_EQ(want.stop, Utf8Stop::Incomplete);
                }
                for (Simd simd : VectorLevels())
                    ASSERT_EQ(DecodeWith(simd, p, text.size()), want) << Name(simd) << " keep " << keep;
            }
    }
}

// Long runs of the kinds the vectors take many at a step (three-byte
// sequences; units below U+0800, with and without ASCII among them), broken
// once at every position by something else, at several alignments.
TEST(Utf8Runs, RunsBrokenAtEveryPosition)
{
    const std::vector<std::string> triples = {"\xe4\xb8\xad", "\xe3\x80\x82", "\xe0\xa0\x80", "\xed\x9f\xbf",
                                              "\xee\x80\x80", "\xef\xbd\xb6", "\xef\xbf\xbf"};
    const std::vector<std::string> breaks = {"a", "\xd0\x96", "\xf0\x9f\x98\x80", "\xe0\x9f\xbf", "\xed\xa0\x80",
                                             "\xe4\xb8(", "\xe4(\xad", "\x80", "\xe4\xb8", "\xc0\xaf", "\xf0\xbf\xbf"};
    std::vector<uint8_t> buffer(160);
    for (size_t count = 8; count <= 40; count += 7)
        for (const std::string &b : breaks)
            for (size_t at = 0; at <= count; ++at) {
                std::string text;
                for (size_t j = 0; j < count; ++j)
                    text += (j == at ? b : "") + triples[j % triples.size()];
                if (at == count)
                    text += b;
                for (size_t align = 0; align < 32; align += 5) {
                    std::memcpy(buffer.data() + align, text.data(), text.size());
                    Decoded want = DecodeWith(Simd::Portable, buffer.data() + align, text.size());
                    for (Simd simd : VectorLevels())
                        ASSERT_EQ(DecodeWith(simd, buffer.data() + align, text.size()), want)
                            << Name(simd) << " count " << count << " break at " << at << " align " << align;
                }
            }
    const uint16_t shortUnits[] = {0x80, 0x416, 0x7FF, 0x3B1, 0x5D0, 0x100};
    const uint16_t unitBreaks[] = {0x800, 0x4E2D, 0xFFFD, 0xD83D, 0xDE00};
    std::vector<uint16_t> units(80);
    for (size_t length = 0; length <= 64; ++length)
        for (int ascii = 0; ascii < 3; ++ascii)  // none, every fifth, every other
            for (uint16_t b : unitBreaks)
                for (size_t at = 0; at <= length; ++at)
                    for (size_t align = 0; align < 16; align += 3) {
                        for (size_t j = 0; j < length; ++j) {
                            bool isAscii = ascii == 1 ? j % 5 == 4 : ascii == 2 && j % 2;
                            units[align + j] = isAscii ? static_cast<uint16_t>('a' + j % 26) : shortUnits[j % 6];
                        }
                        if (at < length)
                            units[align + at] = b;
                        Encoded want = EncodeWith(Simd::Portable, units.data() + align, length);
                        for (Simd simd : VectorLevels())
                            ASSERT_EQ(EncodeWith(simd, units.data() + align, length), want)
                                << Name(simd) << " length " << length << " break at " << at << " align " << align;
                    }
}

// Two pages, the second one closed: what ends at its edge is read and
// written up to the edge and no further.
class GuardPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *p = mmap(nullptr, 4 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        base_ = static_cast<uint8_t *>(p);
        // Pages 0 and 2 usable, 1 and 3 closed.
        ASSERT_EQ(mprotect(base_ + page_, page_, PROT_NONE), 0);
        ASSERT_EQ(mprotect(base_ + 3 * page_, page_, PROT_NONE), 0);
    }
    void TearDown() override { munmap(base_, 4 * page_); }
    uint8_t *End(int which) const { return base_ + (which == 0 ? page_ : 3 * page_); }
    size_t page_ = 0;
    uint8_t *base_ = nullptr;
};

TEST_F(GuardPage, RunsStopAtTheEdge)
{
    std::mt19937 rng(5);
    // Random texts, then runs of Cyrillic and of CJK cut anywhere.
    for (const std::string run : {"", "\xd0\x96", "\xe4\xb8\xad"})
        for (size_t length = 0; length <= 200; ++length) {
            std::string text = run.empty() ? RandomText(rng, length).substr(0, length) : std::string();
            while (text.size() < length)
                text += run;
            text.resize(length);
            uint8_t *in = End(0) - length;
            std::memcpy(in, text.data(), length);
            auto *out = reinterpret_cast<uint16_t *>(End(1)) - length;  // room for length units, no more
            for (Simd simd : {Simd::Portable, Simd::Sse2, Simd::Avx2}) {
                if (static_cast<int>(simd) > static_cast<int>(cli::BestSimd()))
                    continue;
                size_t consumed = 0, produced = 0;
                cli::DecodeUtf8Run(in, length, out, &consumed, &produced, simd);
                EXPECT_LE(consumed, length);
                // And back: units that end at the edge, into bytes that do.
                size_t m = produced;
                auto *units = reinterpret_cast<uint16_t *>(End(0)) - m;
                std::memmove(units, out, 2 * m);
                uint8_t *bytes = End(1) - 3 * m, *p = bytes;
                cli::EncodeUtf8Run(units, m, &p, simd);
                EXPECT_LE(cli::FindUnit(units, m, 0xFFFD, simd), m);
            }
        }
}

} // namespace
