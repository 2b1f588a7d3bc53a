// Decompress's walk of the streams (tools/compress): any split of the input
// across reads gives the same text and the same stop; cut, damaged and
// lying inputs stop where they break; the surrogate scan reads nothing
// past the text.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compress/packed.h"
#include "format/packed_file.h"
#include "text/text.h"
#include "tintl.h"

namespace {

using packed::Form;
using packed::Step;

std::vector<uint8_t> Stream(const std::u16string &text)
{
    std::vector<uint8_t> out(3 * text.size() + 16);
    uint32_t size = static_cast<uint32_t>(out.size());
    EXPECT_EQ(tuIntlCompressUnicode(reinterpret_cast<const uint16_t *>(text.data()),
                                    static_cast<uint32_t>(2 * text.size()), out.data(), &size),
              INTL_OK);
    if (text.empty()) {  // the empty text's stream is its leading count
        out[0] = 0;
        size = 1;
    }
    out.resize(size);
    return out;
}

// The pieces as one stream each, in a file unless raw.
std::vector<uint8_t> Packed(const std::vector<std::u16string> &pieces, bool raw)
{
    std::vector<uint8_t> out;
    packed::Digest digest;
    if (!raw) {
        auto header = PackedHeader();
        out.assign(header.begin(), header.end());
    }
    for (const auto &piece : pieces) {
        auto stream = Stream(piece);
        out.insert(out.end(), stream.begin(), stream.end());
        packed::Add(digest, reinterpret_cast<const uint16_t *>(piece.data()), piece.size());
    }
    if (!raw) {
        auto trailer = PackedTrailer(digest.units, digest.crc);
        out.insert(out.end(), trailer.begin(), trailer.end());
    }
    return out;
}

struct Outcome {
    std::string text;
    Step step = Step::More;
    std::string what;
    uint64_t at = 0;
    uint64_t chars = 0;
    size_t buffer = 0;  // the input buffer's size at the end
};

bool operator==(const Outcome &a, const Outcome &b)
{
    return a.text == b.text && a.step == b.step && a.what == b.what && a.at == b.at && a.chars == b.chars;
}

std::ostream &operator<<(std::ostream &os, const Outcome &o)
{
    return os << "step " << static_cast<int>(o.step) << " at " << o.at << ": " << o.what << " (" << o.text.size()
              << " bytes of text)";
}

// Decompresses data read in pieces that end at the offsets cuts, as the
// command does.
Outcome Feed(const std::vector<uint8_t> &data, const std::vector<size_t> &cuts, bool raw, Form form = Form::Utf16le)
{
    packed::Unpack u;
    u.raw = raw;
    u.form = form;
    Outcome o;
    size_t fed = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const size_t until = i < cuts.size() ? cuts[i] : data.size();
        while (fed < until) {
            size_t room = 0;
            uint8_t *at = packed::Room(u, &room);
            const size_t take = std::min(room, until - fed);
            std::memcpy(at, data.data() + fed, take);
            packed::Received(u, take);
            fed += take;
        }
        o.step = packed::Decode(u, i == cuts.size());
        o.text.append(reinterpret_cast<const char *>(packed::Text(u)), u.textSize);
        u.textSize = 0;
        if (o.step != Step::More)
            break;
    }
    EXPECT_NE(o.step, Step::More);
    if (o.step == Step::Failed) {
        o.what = u.failure.what;
        o.at = u.failure.hasOffset ? u.failure.at : ~uint64_t{0};
    }
    o.chars = u.chars;
    o.buffer = u.buffer.size;
    return o;
}

std::string Bytes(const std::u16string &text)
{
    return std::string(reinterpret_cast<const char *>(text.data()), 2 * text.size());
}

// A page of bytes that an inaccessible page follows.
struct GuardedPage {
    size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    uint8_t *bytes = nullptr;
    GuardedPage()
    {
        void *base = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base != MAP_FAILED && mprotect(static_cast<uint8_t *>(base) + size, size, PROT_NONE) == 0)
            bytes = static_cast<uint8_t *>(base);
    }
    ~GuardedPage()
    {
        if (bytes)
            munmap(bytes, 2 * size);
    }
};

// Latin, Cyrillic, CJK, a pair and digits: high-byte and raw runs of every
// length, count codes of one and two bytes.
std::u16string Mixed(size_t n)
{
    const std::u16string parts[] = {u"Grüße ", u"Привет, мир! ", u"日本語のテキスト。", u"\U0001F600 ", u"12345 ",
                                    u"Ελληνικά "};
    std::u16string text;
    for (size_t i = 0; text.size() < n; ++i)
        text += parts[(i * 7 + i / 3) % 6];
    text.resize(n);
    if (n > 0 && cli::IsHighSurrogate(text.back()))
        text.back() = u'x';
    return text;
}

TEST(Unpack, EverySplitAcrossReadsGivesTheSameText)
{
    const std::vector<std::u16string> pieces = {Mixed(300), u"", Mixed(5), Mixed(200)};
    std::u16string whole;
    for (const auto &p : pieces)
        whole += p;
    for (bool raw : {false, true}) {
        const auto data = Packed(pieces, raw);
        const Outcome once = Feed(data, {}, raw);
        ASSERT_EQ(once.step, Step::Done);
        EXPECT_EQ(once.text, Bytes(whole));
        for (size_t k = 0; k <= data.size(); ++k)
            ASSERT_EQ(Feed(data, {k}, raw), once) << "split at " << k;
        std::vector<size_t> bytes(data.size());
        for (size_t k = 0; k < data.size(); ++k)
            bytes[k] = k;
        EXPECT_EQ(Feed(data, bytes, raw), once) << "a byte a read";
    }
    // Each form of the text side, split too.
    const auto data = Packed(pieces, false);
    std::u16string swapped = whole;
    for (auto &c : swapped)
        c = static_cast<char16_t>(c << 8 | c >> 8);
    const std::string utf8 = cli::UnitsToUtf8({reinterpret_cast<const uint16_t *>(whole.data()), whole.size()});
    for (size_t k : {size_t{0}, size_t{7}, data.size() / 2}) {
        EXPECT_EQ(Feed(data, {k}, false, Form::Utf8).text, utf8);
        EXPECT_EQ(Feed(data, {k}, false, Form::Utf16be).text, Bytes(swapped));
    }
}

// A stream longer than a read, read in pieces smaller than it.
TEST(Unpack, StreamsLongerThanARead)
{
    const std::vector<std::u16string> pieces = {Mixed(1500000), Mixed(3)};
    const auto data = Packed(pieces, false);
    ASSERT_GT(data.size(), size_t{2} << 20);
    std::vector<size_t> cuts;
    for (size_t k = 65536; k < data.size(); k += 65536)
        cuts.push_back(k);
    const Outcome once = Feed(data, {}, false);
    ASSERT_EQ(once.step, Step::Done) << once;
    EXPECT_EQ(once.text, Bytes(pieces[0] + pieces[1]));
    EXPECT_EQ(Feed(data, cuts, false), once);
}

// Every cut of a file stops, the same way for every split; a flipped byte
// stops too.
TEST(Unpack, CutAndDamagedFilesStop)
{
    const auto data = Packed({Mixed(40), Mixed(9)}, false);
    for (size_t len = 0; len < data.size(); ++len) {
        const std::vector<uint8_t> cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(len));
        const Outcome once = Feed(cut, {}, false);
        ASSERT_EQ(once.step, Step::Failed) << len;
        EXPECT_EQ(Feed(cut, {len / 2}, false), once) << len;
    }
    const struct {
        size_t len;
        const char *what;
    } kCuts[] = {
        {0, "not a compressed file of tintl (no signature); --raw reads a bare stream"},
        {5, "the compressed file is cut off in its header"},
        {17, "the compressed file is cut off (no room for its trailer)"},
        {30, "damaged: a run reaches beyond the end of the input"},
        {data.size() - 1, "damaged: a run reaches beyond the end of the input"},  // into the trailer
    };
    for (const auto &c : kCuts) {
        const Outcome o = Feed({data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.len)}, {}, false);
        EXPECT_EQ(o.what.rfind(c.what, 0), 0u) << c.len << ": " << o.what;
    }
    for (size_t k = 0; k < data.size(); ++k) {
        auto flipped = data;
        flipped[k] ^= 0x5A;
        // The length of the last run may say more than it holds: readers
        // take what the leading count leaves.
        const Outcome once = Feed(flipped, {}, false);
        if (once.step != Step::Failed) {
            ASSERT_EQ(once.text, Feed(data, {}, false).text) << "byte " << k;
        }
        EXPECT_EQ(Feed(flipped, {k + 1}, false), once) << "byte " << k;
    }
    auto length = data, crc = data;
    length[data.size() - 12] ^= 1;
    crc[data.size() - 1] ^= 1;
    EXPECT_EQ(Feed(length, {}, false).what, "damaged: the trailer says 48 characters, the streams hold 49");
    EXPECT_EQ(Feed(crc, {}, false).at, data.size() - 4);
    EXPECT_EQ(Feed(crc, {}, false).what.rfind("damaged: CRC-32 0x", 0), 0u);
}

// A stream that says it holds the largest count but ends: read no further
// than the input, and the buffer grows no larger than it.
TEST(Unpack, ALyingCountCostsNoMoreThanTheInput)
{
    std::vector<uint8_t> data = {0xFF, 0xFF, 0xFF, 0xFF};  // 0x3FFFFFFF characters
    for (int i = 0; i < 300000; ++i)
        data.insert(data.end(), {0x0A, 0x04, 0x41, 0x42, 0x43, 0x06, 0x78, 0x00});
    std::vector<size_t> cuts;
    for (size_t k = 4096; k < data.size(); k += 4096)
        cuts.push_back(k);
    const Outcome o = Feed(data, cuts, true);
    EXPECT_EQ(o.step, Step::Failed);
    EXPECT_EQ(o.what, "not a compressed stream: a run's count is cut off");
    EXPECT_EQ(o.at, data.size());
    EXPECT_LT(o.buffer, 4 * data.size());
    EXPECT_EQ(Feed(data, {}, true), o);
    // A lone surrogate stops at its stream's start, after the text before it.
    const auto text = Packed({u"abc", std::u16string(u"x\xDC00y")}, true);
    const Outcome lone = Feed(text, {}, true);
    EXPECT_EQ(lone.what, "malformed UTF-16 in the stream, a lone surrogate U+DC00 at character 4");
    EXPECT_EQ(lone.at, Stream(u"abc").size());
    EXPECT_EQ(lone.text, Bytes(u"abc"));
}

// The scan for lone surrogates against one unit at a time, on every
// length and place, the text ending where an inaccessible page begins.
TEST(Unpack, LoneSurrogatesAtEveryPlaceBeforeAGuardPage)
{
    const GuardedPage guarded;
    const size_t page = guarded.size;
    uint8_t *const base = guarded.bytes;
    ASSERT_NE(base, nullptr);
    auto reference = [](const uint16_t *u, size_t n, bool end) {
        for (size_t k = 0; k < n; ++k) {
            if (cli::IsHighSurrogate(u[k])) {
                if (k + 1 < n && cli::IsLowSurrogate(u[k + 1]))
                    ++k;
                else if (k + 1 < n || end)
                    return k;
            } else if (cli::IsLowSurrogate(u[k])) {
                return k;
            }
        }
        return n;
    };
    const uint16_t marks[][2] = {{0xD800, 0xDC00}, {0xDBFF, 0x0041}, {0xDFFF, 0x0041}, {0xD83D, 0xD83D},
                                 {0xF800, 0xD7FF}};
    for (size_t n = 0; n <= 80; ++n) {
        auto *units = reinterpret_cast<uint16_t *>(base + page - 2 * n);
        for (size_t at = 0; at < std::max<size_t>(n, 1); ++at) {
            for (const auto &mark : marks) {
                for (size_t k = 0; k < n; ++k)
                    units[k] = static_cast<uint16_t>(0x0410 + k);
                if (at < n)
                    units[at] = mark[0];
                if (at + 1 < n)
                    units[at + 1] = mark[1];
                for (bool end : {false, true})
                    ASSERT_EQ(packed::LoneSurrogate(units, n, end), reference(units, n, end))
                        << n << " " << at << " " << std::hex << mark[0];
            }
        }
    }
}

// The folded CRC-32 against the format's table code, on every length and
// alignment up to a few folds, ending before an inaccessible page, from
// any starting value, and on pieces of a long text.
TEST(Unpack, Crc32AgreesWithTheTableCode)
{
    const GuardedPage guarded;
    const size_t page = guarded.size;
    uint8_t *const base = guarded.bytes;
    ASSERT_NE(base, nullptr);
    uint32_t seed = 1;
    for (size_t i = 0; i < page; ++i)
        base[i] = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    for (size_t n = 0; n <= 300; ++n)
        for (size_t shift = 0; shift < 16; ++shift) {
            const uint8_t *p = base + page - n - shift;
            for (uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u})
                ASSERT_EQ(packed::Crc32(start, p, n), Crc32Update(start, p, n)) << n << " " << shift;
        }
    const std::u16string text = Mixed(200000);
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const uint32_t whole = Crc32Update(0, bytes, 2 * text.size());
    EXPECT_EQ(packed::Crc32(0, bytes, 2 * text.size()), whole);
    uint32_t pieces = 0;
    for (size_t at = 0, step = 1; at < 2 * text.size(); at += step, step = step * 3 % 1000 + 1)
        pieces = packed::Crc32(pieces, bytes + at, std::min(step, 2 * text.size() - at));
    EXPECT_EQ(pieces, whole);
}

} // namespace
