// Single-byte translation takes text in blocks of sixteen (eight for
// texts under sixteen, 32 for long ones), a block with at most two characters that are not
// ASCII as a whole with those two looked up, the last block overlapping
// the one before it.  Whatever the mix and the length, the answer must be
// each character's own, in place too, and a failure of the fallback table
// must stop at the character that needed it.
#include <map>
#include <random>

#include "translate_fixture.h"

namespace translate_test {
namespace {

struct Path {
    CodePageId fromCp, toCp;
    std::vector<uint16_t> other;  // characters that are not ASCII: source units or bytes
};

// Each single-byte path of the standard file, with characters its tables
// map directly, through pairs, through the fallback table and not at all.
const Path kPaths[] = {
    {CP_LATIN, CP_UNICODE, {0x80, 0x81, 0x8C, 0xE4, 0xFF}},
    {CP_CYRILLIC, CP_UNICODE, {0xC0, 0xE4, 0xFF, 0x88, 0xA8}},
    {CP_UNICODE, CP_LATIN, {0x00E4, 0x20AC, 0x0152, 0x0101, 0x0410, 0x4E00, 0x0081, 0xFF01}},
    {CP_UNICODE, CP_CYRILLIC, {0x0410, 0x044F, 0x0401, 0x20AC, 0x00A0, 0x00E4, 0x0101, 0x4E00, 0xE000}},
    {CP_LATIN, CP_CYRILLIC, {0x80, 0x81, 0xA0, 0xE4, 0xC4, 0xFF}},
    {CP_CYRILLIC, CP_LATIN, {0xC0, 0xE4, 0x88, 0xA0, 0xA9}},
};

Bytes Encode(CodePageId cp, uint16_t c)
{
    return cp == CP_UNICODE ? Utf16({c}) : Bytes{static_cast<uint8_t>(c)};
}

// The standard file, but 1251 writes U+00C4 and U+00E4 as each other's
// bytes: between 1252 and 1251 those two then change places, so that a
// block that read output already written in place would answer wrongly
// and without a question mark to hide it.
TableFile SwappingFile()
{
    TableFile file = StandardFile();
    std::array<uint8_t, 256> direct = builder::Identity8();
    for (int u = 0x80; u < 256; ++u)
        direct[u] = '?';
    direct[0xA0] = 0xA0;
    direct[0xC4] = 0xE4;
    direct[0xE4] = 0xC4;
    std::vector<Pair> pairs = {{0x0401, 0xA8}, {0x0451, 0xB8}, {0x20AC, 0x88}};
    for (int b = 0xC0; b <= 0xFF; ++b)
        pairs.push_back({static_cast<uint16_t>(0x0410 + (b - 0xC0)), static_cast<uint16_t>(b)});
    for (builder::ConvTable &conv : file.conv)
        if (conv.fromCp == CP_UNICODE && conv.toCp == CP_CYRILLIC)
            conv = builder::FromUnicode(CP_CYRILLIC, direct, tablefile::SortedPairs(pairs));
    return file;
}

class Blocks : public TranslateTest {
protected:
    void SetUp() override
    {
        TranslateTest::SetUp();
        ASSERT_NE(OpenWith(SwappingFile()), nullptr);
    }

    // The output for c translated alone.
    Bytes Alone(const Path &path, uint16_t c)
    {
        auto [at, fresh] = alone_.try_emplace({path.fromCp * 65536u + path.toCp, c});
        if (fresh) {
            Outcome run = Separate(path.fromCp, Encode(path.fromCp, c), path.toCp);
            EXPECT_EQ(run.status, INTL_OK);
            at->second.assign(run.buffer.begin(), run.buffer.begin() + (path.toCp == CP_UNICODE ? 2 : 1));
        }
        return at->second;
    }

    std::map<std::pair<uint32_t, uint16_t>, Bytes> alone_;
};

TEST_F(Blocks, EveryMixAndLengthAnswersAsEachCharacterAlone)
{
    std::mt19937 random(1251);
    // Shares of characters that are not ASCII: none, about one or two a
    // block, three or more, all.
    const double shares[] = {0.0, 0.06, 0.12, 0.25, 0.6, 1.0};
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 70; ++length)
        lengths.push_back(length);
    lengths.insert(lengths.end(), {127, 128, 129, 161, 200, 255});
    for (const Path &path : kPaths) {
        for (size_t length : lengths) {
            for (double share : shares) {
                Bytes src, expected;
                for (size_t i = 0; i < length; ++i) {
                    uint16_t c = std::bernoulli_distribution(share)(random)
                                     ? path.other[random() % path.other.size()]
                                 : random() % 8 == 0 ? uint16_t{'?'}
                                                     : static_cast<uint16_t>('a' + random() % 26);
                    Bytes one = Encode(path.fromCp, c), out = Alone(path, c);
                    src.insert(src.end(), one.begin(), one.end());
                    expected.insert(expected.end(), out.begin(), out.end());
                }
                ExpectTranslation(path.fromCp, src, path.toCp, expected,
                                  std::to_string(path.fromCp) + " to " + std::to_string(path.toCp) + ", length " +
                                      std::to_string(length) + ", share " + std::to_string(share));
            }
        }
    }
}

TEST_F(Blocks, AFallbackTableThatCannotBeReadStopsAtTheCharacterInsideABlock)
{
    // Around the character that needs the fallback table, characters that
    // need none: ASCII and letters from the upper half, a few a block.
    const struct {
        Path path;
        uint16_t needsFallback;
    } cases[] = {
        {{CP_UNICODE, CP_LATIN, {0x00E4, 0x20AC}}, 0x0101},
        {{CP_UNICODE, CP_CYRILLIC, {0x0410, 0x20AC}}, 0x0101},
        {{CP_LATIN, CP_CYRILLIC, {0x80, 0xA0}}, 0x81},
    };
    std::mt19937 random(932);
    std::vector<size_t> lengths;
    for (size_t length = 8; length <= 40; ++length)
        lengths.push_back(length);
    lengths.insert(lengths.end(), {128, 141});
    for (const auto &c : cases) {
        for (size_t length : lengths) {
            for (size_t at = 0; at < length; ++at) {
                Bytes src, before;
                for (size_t i = 0; i < length; ++i) {
                    uint16_t ch = i == at ? c.needsFallback
                                  : random() % 4 == 0 ? c.path.other[random() % c.path.other.size()]
                                                      : static_cast<uint16_t>('a' + random() % 26);
                    Bytes one = Encode(c.path.fromCp, ch);
                    src.insert(src.end(), one.begin(), one.end());
                    if (i < at) {
                        Bytes out = Alone(c.path, ch);
                        before.insert(before.end(), out.begin(), out.end());
                    }
                }
                tuIntlUnloadTables(handle_);
                ASSERT_EQ(Separate(c.path.fromCp, Encode(c.path.fromCp, 'a'), c.path.toCp).status, INTL_OK);
                fakes::FailFileCall(FileOp::Read, 1, fakes::FAKE_FILE_ERROR);
                Outcome run = Separate(c.path.fromCp, src, c.path.toCp);
                const std::string label = std::to_string(c.path.fromCp) + " to " + std::to_string(c.path.toCp) +
                                          ", length " + std::to_string(length) + ", at " + std::to_string(at);
                EXPECT_EQ(run.status, fakes::FAKE_FILE_ERROR) << label;
                before.push_back('?');
                ExpectOutput(run.buffer, before, label);
            }
        }
    }
}

} // namespace
} // namespace translate_test
