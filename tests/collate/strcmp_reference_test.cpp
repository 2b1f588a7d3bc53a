// tuIntlStrCmp against the reference comparison on random pairs with common
// starts drawn from the characters of the test table (markers, broken
// entries and zeros included), in both text forms and with each tail flag.
#include <random>

#include "collate_support.h"
#include "reference/compare.h"

namespace {

using namespace collate_test;

using reference::SortRules;

// The reference's verdict on two texts of characters, read as UTF-16.
int Compare(const SortRules &m, const std::vector<uint16_t> &left, const std::vector<uint16_t> &right, uint16_t flags)
{
    const std::vector<uint8_t> l = reference::Utf16(left), r = reference::Utf16(right);
    return reference::Compare(m, {}, l.data(), l.size(), r.data(), r.size(), flags);
}

SortRules MainModel()
{
    SortTable table = MainTable();
    SortRules m;
    for (size_t i = 0; i + 1 < table.weights.size(); i += 2)
        m.weights.push_back(static_cast<uint16_t>(table.weights[i] | table.weights[i + 1] << 8));
    // The same entries MainTable encodes.
    m.expansions = {{'a', 'e'}, {'a', 'e'}, {'a', 0xE6}, {0x5000, 'x'}, {'b', 0}, {'a', 'R'}, {'c', 'x'}, {'a', 'c'}};
    m.contractions = {{'c', 0, W('c')}, {'c', 'h', W('c') + 2}, {'c', 'k', W('c') + 3},
                      {'l', 0, W('l')}, {'l', 'l', W('l') + 2}};
    m.norm = MainNorm();
    return m;
}

class StrCmpModel : public CollateTest {};

TEST_F(StrCmpModel, AgreesOnRandomPairs)
{
    ASSERT_NE(Open(FileWith({MainTable()})), nullptr);
    const SortRules model = MainModel();
    ASSERT_EQ(tablefile::EncodeExpansions(model.expansions), MainTable().expansions.value());
    ASSERT_EQ(tablefile::EncodeContractions(model.contractions), MainTable().contractions.value());

    const std::string alphabet = std::string("abcdehklxyzBCKXYZRPQF~\xE4\xE5\xE6\xF1\xF2") + std::string(1, '\0');
    std::mt19937 random(4);
    auto word = [&](size_t maxLength) {
        std::string w;
        size_t n = random() % (maxLength + 1);
        for (size_t i = 0; i < n; ++i)
            w.push_back(alphabet[random() % alphabet.size()]);
        return w;
    };
    auto chars = [](const std::string &s) {
        std::vector<uint16_t> v;
        for (char ch : s)
            v.push_back(static_cast<uint8_t>(ch));
        return v;
    };
    const uint16_t flagSets[] = {0, INTL_CMP_IGNORE_LEFT_TAIL, INTL_CMP_IGNORE_RIGHT_TAIL,
                                 INTL_CMP_IGNORE_LEFT_TAIL | INTL_CMP_IGNORE_RIGHT_TAIL};
    int failures = 0;
    for (int i = 0; i < 20000 && failures < 10; ++i) {
        // Long common starts, so that the block-wise paths are taken.
        const std::string start = word(i % 3 == 0 ? 20 : 6);
        const std::string left = start + word(4), right = start + word(4);
        const uint16_t flags = flagSets[i % 4];
        const int expected = Compare(model, chars(left), chars(right), flags);
        for (bool unicode : {false, true}) {
            Bytes l = InForm(left, unicode), r = InForm(right, unicode);
            int16_t result = 7;
            ASSERT_EQ(tuIntlStrCmp(handle_, unicode ? CP_UNICODE : CP_TEST, l.data(), static_cast<uint32_t>(l.size()),
                                   r.data(), static_cast<uint32_t>(r.size()), flags, &result),
                      INTL_OK);
            if (result != expected) {
                ++failures;
                ADD_FAILURE() << "\"" << left << "\" vs \"" << right << "\" flags " << flags << " unicode "
                              << unicode << ": " << result << ", model " << expected;
            }
        }
    }
}

// Texts of every length from 0 to 40 characters that part at every place,
// in every way the first steps decide on: a smaller or greater character,
// a contraction head or its pair's second character there or just before,
// an expanding character, an unlisted weight, an end, or zeros after an
// end; each pair both ways round, in both text forms, against the model.
TEST_F(StrCmpModel, AgreesAtEveryLengthAndPlace)
{
    ASSERT_NE(Open(FileWith({MainTable()})), nullptr);
    const SortRules model = MainModel();
    const std::string pattern = "abdlhcaxkez";
    const std::string parts[] = {"a", "z", "h", "l", "c", "k", "\xE6", "~", std::string(1, '\0'), std::string(3, '\0')};
    auto chars = [](const std::string &s) {
        std::vector<uint16_t> v;
        for (char ch : s)
            v.push_back(static_cast<uint8_t>(ch));
        return v;
    };
    int failures = 0;
    for (size_t length = 0; length <= 40 && failures < 10; ++length) {
        std::string base;
        for (size_t i = 0; i < length; ++i)
            base.push_back(pattern[(i * 7 + length) % pattern.size()]);
        for (size_t at = 0; at <= length; ++at) {
            std::vector<std::string> others = {base.substr(0, at)};
            for (const std::string &part : parts)
                others.push_back(base.substr(0, at) + part + (at < length ? base.substr(at + 1) : ""));
            others.push_back(base + std::string(at % 5, '\0'));
            for (const std::string &other : others) {
                for (int order = 0; order < 2; ++order) {
                    const std::string &left = order == 0 ? base : other;
                    const std::string &right = order == 0 ? other : base;
                    const int expected = Compare(model, chars(left), chars(right), 0);
                    for (bool unicode : {false, true}) {
                        Bytes l = InForm(left, unicode), r = InForm(right, unicode);
                        int16_t result = 7;
                        ASSERT_EQ(tuIntlStrCmp(handle_, unicode ? CP_UNICODE : CP_TEST, l.data(),
                                               static_cast<uint32_t>(l.size()), r.data(),
                                               static_cast<uint32_t>(r.size()), 0, &result),
                                  INTL_OK);
                        if (result != expected && ++failures <= 10)
                            ADD_FAILURE() << "\"" << left << "\" vs \"" << right << "\" unicode " << unicode << ": "
                                          << result << ", model " << expected;
                    }
                }
            }
        }
    }
}

// Random sort tables whose markers point anywhere (past their tables, into
// tables that are absent, into cycles), with random pairs: the comparison
// stays inside the tables and texts, ends, and agrees with the model.
TEST_F(StrCmpModel, AgreesOnRandomBrokenTables)
{
    std::mt19937 random(11);
    auto pick = [&](uint32_t n) { return static_cast<uint16_t>(random() % n); };
    for (int t = 0; t < 150; ++t) {
        SortRules m = RandomBrokenRules(random);
        m.norm.resize(pick(30));
        for (uint16_t &n : m.norm)
            n = pick(30);

        SortTable table = builder::Sort("en", 0, m.weights, m.expansions, m.contractions);
        ASSERT_NE(Open(FileWith({table}, m.norm)), nullptr);
        for (int i = 0; i < 40; ++i) {
            std::vector<uint16_t> left, right;
            RandomPairWithCommonStart(random, &left, &right);
            const uint16_t flags = pick(4) << 4;
            const int expected = Compare(m, left, right, flags);
            for (bool unicode : {false, true}) {
                auto encode = [unicode](const std::vector<uint16_t> &text) {
                    Bytes bytes;
                    for (uint16_t u : text) {
                        bytes.push_back(static_cast<uint8_t>(u));
                        if (unicode)
                            bytes.push_back(0);
                    }
                    return bytes;
                };
                Bytes l = encode(left), r = encode(right);
                int16_t result = 7;
                ASSERT_EQ(tuIntlStrCmp(handle_, unicode ? CP_UNICODE : CP_TEST, l.data(),
                                       static_cast<uint32_t>(l.size()), r.data(), static_cast<uint32_t>(r.size()),
                                       flags, &result),
                          INTL_OK);
                ASSERT_EQ(result, expected) << "table " << t << " pair " << i << " unicode " << unicode;
            }
        }
    }
}

// UTF-16 texts whose characters lie on both sides of 256, with heads,
// seconds and expansions on each (RulesAround256): the first steps' entries
// worked out in advance and the table's own weights meet in the same texts.
TEST_F(StrCmpModel, AgreesAcrossTheCharactersWorkedOutInAdvance)
{
    const SortRules m = RulesAround256();
    SortTable table = builder::Sort("en", 0, m.weights, m.expansions, m.contractions);
    ASSERT_NE(Open(FileWith({table}, {})), nullptr);
    std::mt19937 random(27);
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint16_t> left, right;
        AroundTexts(random, &left, &right);
        const uint16_t flags = static_cast<uint16_t>((i % 4) << 4);
        const std::vector<uint8_t> l = reference::Utf16(left), r = reference::Utf16(right);
        int16_t result = 7;
        ASSERT_EQ(tuIntlStrCmp(handle_, CP_UNICODE, l.data(), static_cast<uint32_t>(l.size()), r.data(),
                               static_cast<uint32_t>(r.size()), flags, &result),
                  INTL_OK);
        ASSERT_EQ(result, Compare(m, left, right, flags)) << "pair " << i;
    }
}

// Seconds in blocks of 256 far above the prepared characters (a combining
// mark, a Thai vowel), after a head below 256 and one above, beside
// characters of the same blocks and of a block that holds no second.
TEST_F(StrCmpModel, AgreesOnSecondsAboveThePreparedCharacters)
{
    SortRules m;
    m.weights.assign(0xE40, 0x0FFF);
    const uint16_t chars[] = {'a', 'c', 0x306, 0x307, 0x438, 0x439, 0xE31, 0xE32};
    const uint16_t weights[] = {0x104, Con(0), 0x108, 0x10C, Con(3), 0x408, 0x500, 0x504};
    for (size_t i = 0; i < std::size(chars); ++i)
        m.weights[chars[i]] = weights[i];
    m.contractions = {{'c', 0, 0x300},   {'c', 0x306, 0x310},   {'c', 0xE32, 0x2F0},
                      {0x438, 0, 0x400}, {0x438, 0x306, 0x404}};
    SortTable table = builder::Sort("en", 0, m.weights, m.expansions, m.contractions);
    ASSERT_NE(Open(FileWith({table}, {})), nullptr);
    std::mt19937 random(31);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    for (int i = 0; i < 5000; ++i) {
        std::vector<uint16_t> left(pick(5));
        for (uint16_t &u : left)
            u = chars[pick(std::size(chars))];
        std::vector<uint16_t> right = left;
        for (size_t k = pick(3); k > 0; --k)
            left.push_back(chars[pick(std::size(chars))]);
        for (size_t k = pick(3); k > 0; --k)
            right.push_back(chars[pick(std::size(chars))]);
        const std::vector<uint8_t> l = reference::Utf16(left), r = reference::Utf16(right);
        int16_t result = 7;
        ASSERT_EQ(tuIntlStrCmp(handle_, CP_UNICODE, l.data(), static_cast<uint32_t>(l.size()), r.data(),
                               static_cast<uint32_t>(r.size()), 0, &result),
                  INTL_OK);
        ASSERT_EQ(result, Compare(m, left, right, 0)) << "pair " << i;
    }
}

} // namespace
