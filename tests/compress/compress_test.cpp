// Compressed Unicode: count codes, run choice, example streams, cut streams,
// broken streams, and random round trips against a plain reference encoder.
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compress/runs.h"
#include "format/stream.h"
#include "reference/stream.h"
#include "tintl.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Text = std::vector<uint16_t>;

constexpr uint8_t CANARY = 0xA5;
constexpr uint16_t CANARY_CHAR = 0xA5A5;

Text T(const std::u16string &s)
{
    return Text(s.begin(), s.end());
}

// Texts here hold characters; the library takes and gives them as UTF-16LE
// in memory, which on a big-endian host is each unit with its bytes swapped.
Text InMemory(Text text)
{
    if constexpr (std::endian::native == std::endian::big) {
        for (uint16_t &c : text)
            c = static_cast<uint16_t>(c << 8 | c >> 8);
    }
    return text;
}

struct Compressed {
    IntlStatus status;
    uint32_t size;
    Bytes buffer; // capacity bytes, then a guard of canaries
};

Compressed Compress(const Text &text, uint32_t capacity, uint32_t srcLen)
{
    Compressed c{0, capacity, Bytes(size_t{capacity} + 16, CANARY)};
    const Text units = InMemory(text);
    c.status = tuIntlCompressUnicode(units.data(), srcLen, c.buffer.data(), &c.size);
    return c;
}

Compressed Compress(const Text &text, uint32_t capacity)
{
    return Compress(text, capacity, static_cast<uint32_t>(2 * text.size()));
}

// The guard after the reported stream is untouched.
testing::AssertionResult NothingWrittenPast(const Compressed &c)
{
    for (size_t i = c.size; i < c.buffer.size(); ++i)
        if (c.buffer[i] != CANARY)
            return testing::AssertionFailure() << "write past the stream at " << i;
    return testing::AssertionSuccess();
}

// Decodes a stream into exactly as many characters as its leading count
// says, checking that nothing is written past them.
Text Decompress(const uint8_t *stream)
{
    const uint32_t chars = tuIntlGetCompUnicodeNoOfBytes(stream) / 2;
    Text out(size_t{chars} + 8, CANARY_CHAR);
    EXPECT_EQ(tuIntlDecompressUnicode(stream, out.data(), chars), INTL_OK);
    for (size_t i = chars; i < out.size(); ++i)
        EXPECT_EQ(out[i], CANARY_CHAR) << "write past the leading count at " << i;
    out.resize(chars);
    return InMemory(out);
}

// ---------------------------------------------------------------------------
// Count codes and run overheads

TEST(CountCode, WritesSmallestWidthAndReadsItBack)
{
    const struct {
        uint32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {5, {0x0A}},
        {127, {0xFE}},
        {128, {0x01, 0x02}},
        {16383, {0xFD, 0xFF}},
        {16384, {0x03, 0x00, 0x01, 0x00}},
        {70000, {0xC3, 0x45, 0x04, 0x00}},
        {0x3FFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto &c : cases) {
        uint8_t buffer[6];
        std::memset(buffer, CANARY, sizeof buffer);
        uint8_t *at = buffer;
        WriteCount(c.value, at);
        ASSERT_EQ(at - buffer, static_cast<ptrdiff_t>(c.bytes.size())) << c.value;
        EXPECT_EQ(Bytes(buffer, at), c.bytes) << c.value;
        EXPECT_EQ(buffer[c.bytes.size()], CANARY);
        const uint8_t *in = buffer;
        EXPECT_EQ(ReadCount(in), c.value);
        EXPECT_EQ(in, at);
    }
}

TEST(CountCode, ReadsValuesStoredWiderThanNeeded)
{
    // Padded past the code so that no compiler sees a read past the buffer.
    const Bytes two{0x15, 0x00, 0xEE, 0xEE}, four{0x17, 0x00, 0x00, 0x00};
    const uint8_t *at = two.data();
    EXPECT_EQ(ReadCount(at), 5u);
    EXPECT_EQ(at, two.data() + 2);
    at = four.data();
    EXPECT_EQ(ReadCount(at), 5u);
    EXPECT_EQ(at, four.data() + 4);
}

TEST(CountCode, RewriteKeepsTheWidthOfTheFirstValue)
{
    const struct {
        uint32_t widthValue, value;
        Bytes bytes;
    } cases[] = {
        {100, 3, {0x06, CANARY, CANARY, CANARY}},
        {200, 5, {0x15, 0x00, CANARY, CANARY}},
        {200, 0, {0x01, 0x00, CANARY, CANARY}},
        {70000, 5, {0x17, 0x00, 0x00, 0x00}},
        {0x3FFFFFFF, 16384, {0x03, 0x00, 0x01, 0x00}},
    };
    for (const auto &c : cases) {
        Bytes buffer(4, CANARY);
        RewriteCount(c.widthValue, c.value, buffer.data());
        EXPECT_EQ(buffer, c.bytes) << c.widthValue << " " << c.value;
    }
}

TEST(CountCode, RunOverheadChangesWidthAtTheTotalLengthsBoundaries)
{
    const struct {
        uint32_t dataBytes;
        uint16_t isHighByte, overhead;
    } cases[] = {
        {0, 0, 1},     {126, 0, 1},   {127, 0, 2},     {16381, 0, 2},      {16382, 0, 4},
        {0, 1, 2},     {125, 1, 2},   {126, 1, 3},     {16380, 1, 3},      {16381, 1, 5},
        {0x3FFFFFFA, 0, 4},           {0x3FFFFFFA, 1, 5},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RunOverhead(c.dataBytes, c.isHighByte), c.overhead) << c.dataBytes << " " << c.isHighByte;
        // The run's own count code has the width counted in its overhead.
        uint8_t buffer[4];
        uint8_t *at = buffer;
        WriteCount(c.dataBytes + c.overhead, at);
        EXPECT_EQ(at - buffer, c.overhead - c.isHighByte);
    }
}

// ---------------------------------------------------------------------------
// Choice of runs

TEST(SelectRun, FindsHighByteAndRawRuns)
{
    const struct {
        std::u16string text;
        uint16_t isHighByte;
        uint8_t high;
        uint32_t chars;
    } cases[] = {
        {u"", 0, 0, 0},
        {u"abc", 0, 0, 3},
        {u"abcd", 1, 0x00, 4},
        {u"Hello, мир!", 1, 0x00, 7},
        {u"мир!", 0, 0, 4},          // the end comes before four of a kind
        {u"мир, Hello", 0, 0, 3},    // raw up to ", He"
        {u"мирабc", 1, 0x04, 5},
        {u"a\u0400b\u0401cd", 0, 0, 6},
        {u"ab\u0400\u0401\u0402\u0403", 0, 0, 2},
        {u"\u00FF\u0100\u01FF\u0200xyz", 0, 0, 7}, // neighbours differ in the high byte only
    };
    for (const auto &c : cases) {
        const Text text = InMemory(T(c.text));
        const ::Run run = SelectRun(text.data(), text.data() + text.size());
        EXPECT_EQ(run.isHighByte, c.isHighByte) << text.size();
        EXPECT_EQ(run.chars, c.chars) << text.size();
        if (c.isHighByte) {
            EXPECT_EQ(run.high, c.high);
        }
    }
}

TEST(SelectRun, StopsFollowingAHighByteRunAtTheLimit)
{
    const Text text(100, u'a');
    EXPECT_EQ(SelectRun(text.data(), text.data() + 100, 10).chars, 10u);
    EXPECT_EQ(SelectRun(text.data(), text.data() + 100, 2).chars, 4u);
    EXPECT_EQ(SelectRun(text.data(), text.data() + 100, 1000).chars, 100u);
}

// ---------------------------------------------------------------------------
// Streams

struct StreamCase {
    const char *name;
    Text text;
    uint32_t capacity;
    Bytes stream;
};

// A cut run's count code holds the whole run's length for a raw run, and
// its overhead plus two bytes a kept character for a high-byte run.
const StreamCase STREAM_CASES[] = {
    {"abc", T(u"abc"), 64, {0x06, 0x00, 0x0E, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00}},
    {"Hello", T(u"Hello"), 64, {0x0A, 0x0E, 0x00, 0x48, 0x65, 0x6C, 0x6C, 0x6F}},
    {"Hello in 9", T(u"Hello"), 9, {0x0A, 0x0E, 0x00, 0x48, 0x65, 0x6C, 0x6C, 0x6F}},
    {"Hello in 8", T(u"Hello"), 8, {0x04, 0x0C, 0x00, 0x48, 0x65}},
    {"Hello in 6", T(u"Hello"), 6, {0x02, 0x08, 0x00, 0x48}},
    {"Hello in 5", T(u"Hello"), 5, {0x02, 0x08, 0x00, 0x48}},
    {"Hello in 4", T(u"Hello"), 4, {0x00, 0x04}},
    {"мир", T(u"мир"), 64, {0x06, 0x00, 0x0E, 0x3C, 0x04, 0x38, 0x04, 0x40, 0x04}},
    {"мир in 9", T(u"мир"), 9, {0x06, 0x00, 0x0E, 0x3C, 0x04, 0x38, 0x04, 0x40, 0x04}},
    {"мир in 8", T(u"мир"), 8, {0x04, 0x00, 0x0E, 0x3C, 0x04, 0x38, 0x04}},
    {"мир in 4", T(u"мир"), 4, {0x00, 0x00, 0x0E}},
    {"Hello, мир!", T(u"Hello, мир!"), 64,
     {0x16, 0x12, 0x00, 0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x2C, 0x20, 0x12, 0x3C, 0x04, 0x38, 0x04, 0x40, 0x04, 0x21,
      0x00}},
    {"Hello, мир! in 19", T(u"Hello, мир!"), 19,
     {0x16, 0x12, 0x00, 0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x2C, 0x20, 0x12, 0x3C, 0x04, 0x38, 0x04, 0x40, 0x04, 0x21,
      0x00}},
    {"Hello, мир! in 11", T(u"Hello, мир!"), 11, {0x0E, 0x12, 0x00, 0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x2C, 0x20}},
    {"Hello, мир! in 10", T(u"Hello, мир!"), 10, {0x06, 0x10, 0x00, 0x48, 0x65, 0x6C}},
    {"мир, Hello", T(u"мир, Hello"), 64,
     {0x14, 0x00, 0x0E, 0x3C, 0x04, 0x38, 0x04, 0x40, 0x04, 0x12, 0x00, 0x2C, 0x20, 0x48, 0x65, 0x6C, 0x6C, 0x6F}},
    {"abcdабвг", T(u"abcdабвг"), 64,
     {0x10, 0x0C, 0x00, 0x61, 0x62, 0x63, 0x64, 0x00, 0x0C, 0x04, 0x30, 0x31, 0x32, 0x33}},
    {"abcdабвг in 14", T(u"abcdабвг"), 14, {0x0C, 0x0C, 0x00, 0x61, 0x62, 0x63, 0x64, 0x00, 0x0C, 0x04, 0x30, 0x31}},
    {"zero and surrogates", {0x0000, 0xD800, 0xDC00, 0xDFFF}, 64,
     {0x08, 0x00, 0x12, 0x00, 0x00, 0x00, 0xD8, 0x00, 0xDC, 0xFF, 0xDF}},
    {"surrogates with one high byte", {0xD800, 0xD801, 0xD8FF, 0xD834, 0x0041}, 64,
     {0x0A, 0x0C, 0xD8, 0x00, 0x01, 0xFF, 0x34, 0x06, 0x41, 0x00}},
    {"zeros", {0, 0, 0, 0}, 64, {0x08, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}},
};

TEST(Compress, ExampleStreams)
{
    for (const StreamCase &c : STREAM_CASES) {
        SCOPED_TRACE(c.name);
        const Text &text = c.text;
        const Compressed out = Compress(text, c.capacity);
        ASSERT_EQ(out.status, INTL_OK);
        ASSERT_EQ(out.size, c.stream.size());
        EXPECT_EQ(Bytes(out.buffer.begin(), out.buffer.begin() + out.size), c.stream);
        ASSERT_TRUE(NothingWrittenPast(out));

        const Text back = Decompress(c.stream.data());
        EXPECT_EQ(back, Text(text.begin(), text.begin() + back.size()));
    }
}

TEST(Compress, CapacityBelowFourChangesNothing)
{
    for (const Text &text : {T(u"Hello"), Text{}}) {
        Compressed out = Compress(text, 3);
        EXPECT_EQ(out.status, INTL_ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(out.size, 3u);
        EXPECT_EQ(out.buffer, Bytes(3 + 16, CANARY));
    }
    uint8_t byte = CANARY;
    EXPECT_EQ(tuIntlCompressUnicode(nullptr, 0, &byte, nullptr), INTL_ERR_BUFFER_TOO_SMALL);
}

TEST(Compress, EmptySourceWritesNothing)
{
    const Text text = T(u"Hello");
    for (uint32_t srcLen : {0u, 1u}) {
        Compressed out = Compress(text, 4, srcLen);
        EXPECT_EQ(out.status, INTL_OK);
        EXPECT_EQ(out.size, 0u);
        EXPECT_EQ(out.buffer, Bytes(4 + 16, CANARY));
    }
    const Compressed odd = Compress(T(u"Hello!"), 64, 11);
    EXPECT_EQ(odd.status, INTL_OK);
    EXPECT_EQ(Bytes(odd.buffer.begin(), odd.buffer.begin() + odd.size), STREAM_CASES[1].stream);
}

TEST(Compress, CutLeadingCountKeepsItsWidth)
{
    const Compressed out = Compress(Text(200, u'a'), 16);
    ASSERT_EQ(out.status, INTL_OK);
    EXPECT_EQ(Bytes(out.buffer.begin(), out.buffer.begin() + out.size),
              (Bytes{0x15, 0x00, 0x1A, 0x00, 0x61, 0x61, 0x61, 0x61, 0x61}));

    // No character kept: the leading count becomes 0 in its first width.
    const Compressed none = Compress(Text(200, u'a'), 5);
    EXPECT_EQ(Bytes(none.buffer.begin(), none.buffer.begin() + none.size), (Bytes{0x01, 0x00, 0x00}));
    EXPECT_EQ(Decompress(none.buffer.data()), Text{});
}

TEST(Compress, LongTextGetsAFourByteLeadingCount)
{
    Text text(65536);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<uint16_t>(i * 7919);
    const Compressed out = Compress(text, 3 * 65536);
    ASSERT_EQ(out.status, INTL_OK);
    EXPECT_EQ(Bytes(out.buffer.begin(), out.buffer.begin() + 4), (Bytes{0x03, 0x00, 0x04, 0x00}));
    EXPECT_EQ(tuIntlGetCompUnicodeNoOfBytes(out.buffer.data()), 2u * 65536);
    EXPECT_EQ(Decompress(out.buffer.data()), text);
}

// A source longer than a count code can state is stored as its first
// 0x3FFFFFFF characters at most, and a small buffer is filled without
// scanning the whole source.  The text here is only long enough for what
// the compressor may read; AddressSanitizer sees any read beyond it.
TEST(Compress, SourceBeyondTheLargestCountIsCut)
{
    const Text zeros(20000, 0);
    const Compressed out = Compress(zeros, 64, 0xFFFFFFFE);
    ASSERT_EQ(out.status, INTL_OK);
    Bytes expected{0x6F, 0x00, 0x00, 0x00, 0x76, 0x00};
    expected.resize(expected.size() + 27, 0x00);
    EXPECT_EQ(Bytes(out.buffer.begin(), out.buffer.begin() + out.size), expected);
    EXPECT_EQ(Decompress(out.buffer.data()), Text(27, 0));
}

// ---------------------------------------------------------------------------
// Decompressor

TEST(Decompress, LeadingCountAgainstCapacity)
{
    const Bytes hello{0x0A, 0x0E, 0x00, 0x48, 0x65, 0x6C, 0x6C, 0x6F};
    Text out(8, CANARY_CHAR);
    EXPECT_EQ(tuIntlDecompressUnicode(hello.data(), out.data(), 4), INTL_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(out, Text(8, CANARY_CHAR));
    EXPECT_EQ(tuIntlDecompressUnicode(hello.data(), out.data(), 5), INTL_OK);
    EXPECT_EQ(out, InMemory(Text{'H', 'e', 'l', 'l', 'o', CANARY_CHAR, CANARY_CHAR, CANARY_CHAR}));

    EXPECT_EQ(tuIntlGetCompUnicodeNoOfBytes(hello.data()), 10u);
    const uint8_t empty = 0x00;
    EXPECT_EQ(tuIntlGetCompUnicodeNoOfBytes(&empty), 0u);
    EXPECT_EQ(tuIntlDecompressUnicode(&empty, nullptr, 0), INTL_OK);
}

// Each stream sits at the very end of its buffer, so that any read past the
// bytes that give the characters is seen by AddressSanitizer.
TEST(Decompress, ReadsOnlyWhatTheLeadingCountNeeds)
{
    const struct {
        const char *name;
        Bytes stream;
        std::u16string text;
    } cases[] = {
        {"wide counts", {0x17, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x48, 0x65, 0x6C, 0x6C, 0x6F}, u"Hello"},
        {"last run longer than wanted", {0x04, 0xFE, 0x00, 0x48, 0x65}, u"He"},
        {"raw last run longer than wanted", {0x02, 0x00, 0x0E, 0x3C, 0x04}, u"м"},
        {"cut high-byte run", {0x04, 0x0C, 0x00, 0x48, 0x65}, u"He"},
        {"odd raw run", {0x04, 0x00, 0x08, 0x41, 0x00, 0x7F, 0x06, 0x00, 0x42}, u"AB"},
        {"one-character runs", {0x06, 0x06, 0x00, 0x41, 0x06, 0x3C, 0x04, 0x06, 0x04, 0x38}, u"Aми"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes exact = c.stream;
        EXPECT_EQ(Decompress(exact.data()), T(c.text));
    }
}

// Streams no writer makes: the characters that a broken stream does not give
// come out as U+FFFD, and reading stops there.
TEST(Decompress, BrokenStreamsStopAndFillWithReplacementCharacters)
{
    const struct {
        const char *name;
        Bytes stream;
        std::u16string text;
    } cases[] = {
        {"two empty runs", {0x04, 0x00, 0x00}, u"\uFFFD\uFFFD"},
        {"high-byte run shorter than its header", {0x02, 0x02}, u"\uFFFD"},
        {"high-byte run without a character", {0x02, 0x04, 0x41}, u"\uFFFD"},
        {"raw run without a character", {0x02, 0x00, 0x04, 0x41}, u"\uFFFD"},
        {"wide count smaller than itself", {0x02, 0x05, 0x00}, u"\uFFFD"},
        {"broken after a character", {0x06, 0x06, 0x00, 0x41, 0x02}, u"A\uFFFD\uFFFD"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes exact = c.stream;
        EXPECT_EQ(Decompress(exact.data()), T(c.text));
    }
}

// The widest stream a character can take: an empty high-byte run and the raw
// run's count code, both four bytes wide, then the unit: 10 bytes.
TEST(Decompress, WideEmptyRunBeforeACharacterStaysInItsTenBytes)
{
    const Bytes stream{0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00, 0x41, 0x00};
    EXPECT_EQ(Decompress(stream.data()), Text{0x0041});
    // The same with the last run lying about its length (found by fuzzing).
    const Bytes lying{0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x00};
    EXPECT_EQ(Decompress(lying.data()), Text{0x0041});
}

// Random streams of short and empty runs: the decompressor reads at most the
// leading count's width plus 11 bytes a character and writes exactly the
// leading count's characters.
TEST(Decompress, HostileStreamsStayInBounds)
{
    // The costliest stream: before each character an empty high-byte run
    // written four bytes wide (4 bytes), then the character in a raw run
    // written four bytes wide with a spare odd byte (7 bytes): from 2
    // characters on it holds more than 10 bytes a character.
    for (uint32_t chars : {1u, 2u, 63u, 64u, 200u}) {
        uint8_t leading[4];
        uint8_t *at = leading;
        WriteCount(chars, at);
        Bytes worst(leading, at);
        for (uint32_t i = 0; i < chars; ++i)
            for (uint8_t b : {0x03, 0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x41, 0x00, 0x7A})
                worst.push_back(b);
        worst.pop_back();       // nothing is read past the last unit
        worst.shrink_to_fit();  // the block ends there, for ASan
        EXPECT_EQ(Decompress(worst.data()), Text(chars, 0x0041)) << chars;
    }

    std::mt19937 rng(20261222);
    // 0x03 0x00 0x00 0x00 is an empty run written four bytes wide.
    const uint8_t pieces[] = {0x00, 0x02, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0A, 0xFE, 0xFF, 0x01, 0x03, 0x03};
    for (int round = 0; round < 20000; ++round) {
        const uint32_t chars = round % 8 == 0 ? 150 + rng() % 400 : 1 + rng() % 40;
        uint8_t leading[4];
        uint8_t *at = leading;
        WriteCount(chars, at);
        const size_t width = static_cast<size_t>(at - leading);
        Bytes stream(width + 11 * size_t{chars});
        std::memcpy(stream.data(), leading, width);
        for (size_t i = width; i < stream.size(); ++i)
            stream[i] = rng() % 2 ? pieces[rng() % sizeof pieces] : static_cast<uint8_t>(rng());
        Decompress(stream.data());
        if (HasFailure())
            FAIL() << "round " << round;
    }
}

// ---------------------------------------------------------------------------
// The bounded walk that tools make before they hand a stream to the library

TEST(StreamWalk, SaysWhereAndWhyAStreamBreaksOff)
{
    const struct {
        const char *name;
        Bytes stream;
        StreamEnd end;
        uint64_t usedOrAt;
    } cases[] = {
        {"nothing", {}, StreamEnd::CountCut, 0},
        {"leading count cut", {0x01}, StreamEnd::CountCut, 0},
        {"empty text", {0x00, 0x41}, StreamEnd::Whole, 1},
        {"run count missing", {0x04}, StreamEnd::RunCountCut, 1},
        {"run count cut", {0x04, 0x03, 0x00}, StreamEnd::RunCountCut, 1},
        {"last run longer than wanted", {0x04, 0x0C, 0x00, 0x48, 0x65, 0x66}, StreamEnd::Whole, 5},
        {"run past the input", {0x04, 0x0C, 0x00, 0x48}, StreamEnd::RunCut, 1},
        {"run shorter than its header", {0x02, 0x02}, StreamEnd::TooShort, 1},
        {"high-byte run without a character", {0x02, 0x04, 0x41}, StreamEnd::NoCharacter, 1},
        {"raw run without a character", {0x02, 0x00, 0x04, 0x41}, StreamEnd::NoCharacter, 2},
        {"two empty runs", {0x04, 0x00, 0x00, 0x06, 0x41, 0x00}, StreamEnd::EmptyTwice, 2},
        // An empty run written two bytes wide is passed over whole.
        {"wide empty run", {0x02, 0x01, 0x00, 0x06, 0x41, 0x00}, StreamEnd::Whole, 6},
        {"widest character", {0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00, 0x41, 0x00},
         StreamEnd::Whole, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const StreamWalk walk = WalkStream(c.stream.data(), c.stream.size());
        EXPECT_EQ(walk.end, c.end);
        EXPECT_EQ(walk.end == StreamEnd::Whole ? walk.used : walk.at, c.usedOrAt);
    }
}

// Whatever the bytes, a stream that walks whole is one the decompressor
// reads within the walk's bytes: the exact copy ends its heap block (under
// AddressSanitizer a read past it fails), and bytes after it change nothing.
TEST(StreamWalk, AgreesWithTheDecompressor)
{
    std::mt19937 rng(20261224);
    const uint8_t pieces[] = {0x00, 0x02, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0A, 0xFE, 0xFF, 0x01, 0x03, 0x03};
    size_t whole = 0;
    for (int round = 0; round < 20000; ++round) {
        const uint32_t chars = 1 + rng() % 12;
        Bytes stream{static_cast<uint8_t>(2 * chars)};
        const size_t length = 1 + rng() % (6 * chars + 4);
        for (size_t i = 0; i < length; ++i)
            stream.push_back(rng() % 2 ? pieces[rng() % sizeof pieces] : static_cast<uint8_t>(rng() % 0x80));
        const StreamWalk walk = WalkStream(stream.data(), stream.size());
        ASSERT_EQ(walk.chars, chars);
        // A stream as a writer makes it walks whole, over the bytes a
        // reader needs.
        const reference::Decoded model = reference::DecodeStream(stream.data(), stream.size());
        if (model.complete) {
            ASSERT_EQ(walk.end, StreamEnd::Whole) << "round " << round;
            ASSERT_EQ(walk.used, model.extent) << "round " << round;
        }
        if (walk.end != StreamEnd::Whole)
            continue;
        ++whole;
        ASSERT_LE(walk.used, stream.size());
        const Bytes exact(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(walk.used));
        Bytes padded = exact;
        padded.resize(exact.size() + 64, 0x02);  // more runs of no room, were they read
        EXPECT_EQ(Decompress(exact.data()), Decompress(padded.data())) << "round " << round;
    }
    EXPECT_GT(whole, 1000u) << "too few whole streams to say anything";
}

// ---------------------------------------------------------------------------
// Random texts at random capacities, against the reference compressor, which
// follows the format one run at a time.

Bytes ReferenceCompress(const Text &text, uint32_t capacity)
{
    return reference::CompressStream(text, capacity).bytes;
}

uint16_t RandomChar(std::mt19937 &rng, int script)
{
    switch (script) {
    case 0: return static_cast<uint16_t>(0x20 + rng() % 0x5F);             // ASCII
    case 1: return static_cast<uint16_t>(0xC0 + rng() % 0x40);             // Latin-1 letters
    case 2: return static_cast<uint16_t>(0x0410 + rng() % 0x40);           // Cyrillic
    case 3: return static_cast<uint16_t>(0x4E00 + rng() % 0x5200);         // CJK ideographs
    case 4: return static_cast<uint16_t>(0x3041 + rng() % 0x56);           // hiragana
    case 5: return static_cast<uint16_t>(0xD800 + rng() % 0x800);          // surrogates
    case 6: return 0;
    default: return static_cast<uint16_t>(rng());
    }
}

Text RandomText(std::mt19937 &rng, size_t length)
{
    Text text;
    text.reserve(length);
    while (text.size() < length) {
        const int script = static_cast<int>(rng() % 8);
        size_t piece = 1 + rng() % 12;
        bool sameHigh = rng() % 3 == 0;
        if (rng() % 16 == 0) { // a long stretch with one high byte, near a width boundary
            piece = (rng() % 2 ? 120 : 16376) + rng() % 12;
            sameHigh = true;
        }
        const uint16_t base = RandomChar(rng, script);
        for (size_t i = 0; i < piece && text.size() < length; ++i)
            text.push_back(sameHigh ? static_cast<uint16_t>((base & 0xFF00) | (rng() & 0xFF)) : RandomChar(rng, script));
    }
    return text;
}

TEST(Compress, RandomTextsMatchTheReferenceAndRoundTrip)
{
    std::mt19937 rng(5);
    const size_t lengths[] = {126, 127, 128, 129, 16382, 16383, 16384, 16385, 65535, 65536};
    for (int round = 0; round < 1500; ++round) {
        size_t length = rng() % 300;
        if (round % 25 == 0)
            length = lengths[(round / 25) % std::size(lengths)] + (rng() % 3) - 1;
        const Text text = RandomText(rng, length);
        const Bytes full = ReferenceCompress(text, 0xFFFFFFFF);
        const uint32_t fullSize = static_cast<uint32_t>(full.size());

        const uint32_t capacities[] = {static_cast<uint32_t>(4 + rng() % 40), 4 + static_cast<uint32_t>(rng() % (fullSize + 8)),
                                       fullSize, fullSize + 1,
                                       4 * static_cast<uint32_t>(length) + 256 + static_cast<uint32_t>(rng() % 64)};
        for (uint32_t capacity : capacities) {
            if (capacity < 4)
                continue;
            SCOPED_TRACE(testing::Message() << "round " << round << " length " << length << " capacity " << capacity);
            const Compressed out = Compress(text, capacity);
            ASSERT_EQ(out.status, INTL_OK);
            ASSERT_LE(out.size, capacity);
            const Bytes stream(out.buffer.begin(), out.buffer.begin() + out.size);
            ASSERT_TRUE(NothingWrittenPast(out));
            if (length == 0) {
                ASSERT_EQ(out.size, 0u);
                continue;
            }
            ASSERT_EQ(stream, ReferenceCompress(text, capacity));

            const Text back = Decompress(stream.data());
            ASSERT_LE(back.size(), text.size());
            ASSERT_TRUE(std::equal(back.begin(), back.end(), text.begin()));
            if (capacity > fullSize) {
                ASSERT_EQ(back.size(), text.size());
            }
        }
    }
}

// Texts made of runs whose lengths lie at the edges of the codec's blocks
// (8 and 16 characters, 64-character masks) and of the count codes' widths,
// with any high byte, at every length from 0 to past the long-text path's
// 192 characters: the stream is the reference's with room for any text of
// that length (the fast path) and one byte less, and reads back from a
// buffer that ends with it into one that ends with the text.
TEST(Compress, RunsAtBlockEdgesMatchTheReference)
{
    std::mt19937 rng(15);
    const uint32_t runLengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 125, 126, 127};
    const uint8_t commonHighs[] = {0x00, 0x04, 0x30, 0xFF};
    for (uint32_t length = 0; length <= 260; ++length) {
        for (int variant = 0; variant < 4; ++variant) {
            Text text;
            while (text.size() < length) {
                const uint32_t run = runLengths[rng() % std::size(runLengths)];
                // Often a common high byte, so that neighbouring runs join.
                const uint32_t high = rng() % 2 ? commonHighs[rng() % 4] : rng() % 256;
                for (uint32_t i = 0; i < run && text.size() < length; ++i)
                    text.push_back(static_cast<uint16_t>(high << 8 | (rng() & 0xFF)));
            }
            const uint32_t full = static_cast<uint32_t>(ReferenceCompress(text, 0xFFFFFFFF).size());
            const uint32_t anyText = 3 * length + 2 + (length <= 127 ? 1 : 2);
            for (uint32_t capacity : {anyText + 40, anyText, anyText - 1, full, full + 1}) {
                if (capacity < 4)
                    continue;
                SCOPED_TRACE(testing::Message() << "length " << length << " variant " << variant << " capacity "
                                                << capacity);
                const Compressed out = Compress(text, capacity);
                ASSERT_EQ(out.status, INTL_OK);
                const Bytes stream(out.buffer.begin(), out.buffer.begin() + out.size);
                ASSERT_EQ(stream, ReferenceCompress(text, capacity));
                ASSERT_TRUE(NothingWrittenPast(out));
                if (length == 0)
                    continue;
                const Text back = Decompress(stream.data());
                ASSERT_TRUE(std::equal(back.begin(), back.end(), text.begin()));
                if (capacity > full) {
                    ASSERT_EQ(back.size(), text.size());
                }
            }
        }
    }
}

// Long runs cut at capacities around the count codes' width boundaries.
TEST(Compress, LongRunsMatchTheReference)
{
    std::mt19937 rng(7);
    Text cjk(20000);
    for (uint16_t &c : cjk)
        c = RandomChar(rng, 3);
    Text mixed(16383, 0x0441);
    mixed.insert(mixed.end(), cjk.begin(), cjk.begin() + 300);
    const Text texts[] = {Text(20000, u'a'), Text(16381, u'a'), Text(16382, u'a'), cjk, mixed};
    for (const Text &text : texts) {
        const uint32_t full = static_cast<uint32_t>(ReferenceCompress(text, 0xFFFFFFFF).size());
        const uint32_t ample = 4 * static_cast<uint32_t>(text.size()) + 256;
        for (uint32_t capacity : {4u, 100u, 130u, 131u, 16000u, 16383u, 16384u, 16385u, 16386u, 16387u, 16390u,
                                  32000u, full - 1, full, full + 1, ample}) {
            SCOPED_TRACE(testing::Message() << "length " << text.size() << " capacity " << capacity);
            const Compressed out = Compress(text, capacity);
            ASSERT_EQ(out.status, INTL_OK);
            ASSERT_EQ(Bytes(out.buffer.begin(), out.buffer.begin() + out.size), ReferenceCompress(text, capacity));
            ASSERT_TRUE(NothingWrittenPast(out));
            const Text back = Decompress(out.buffer.data());
            ASSERT_TRUE(std::equal(back.begin(), back.end(), text.begin()));
        }
    }
}

} // namespace
