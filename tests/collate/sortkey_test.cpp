// tuIntlSortKey and tuIntlStrCmpLevels: the buffer and status conventions,
// keys against the reference comparison on random texts and random (also
// broken) tables, the multi-level order's levels, and what a key does where
// the comparison is not a total order.
#include <random>

#include "collate_support.h"
#include "handle_view.h"
#include "reference/compare.h"

namespace {

using namespace collate_test;
using fakes::FileOp;
using reference::SortRules;

constexpr int16_t UNTOUCHED = 7;

class SortKey : public CollateTest {
protected:
    // The key of a text, built in a buffer of exactly its length.
    Bytes Key(CodePageId cp, const Bytes &text, uint16_t flags)
    {
        uint32_t length = 0;
        const uint8_t *t = text.empty() ? nullptr : text.data();
        IntlStatus status = tuIntlSortKey(handle_, cp, t, static_cast<uint32_t>(text.size()), flags, nullptr, 0,
                                          &length);
        Bytes key(length);
        if (status == INTL_ERR_BUFFER_TOO_SMALL)
            status = tuIntlSortKey(handle_, cp, t, static_cast<uint32_t>(text.size()), flags, key.data(), length,
                                   &length);
        EXPECT_EQ(status, INTL_OK);
        EXPECT_EQ(length, key.size());
        return key;
    }
    int16_t Levels(CodePageId cp, const Bytes &left, const Bytes &right, uint16_t flags = 0)
    {
        int16_t result = UNTOUCHED;
        EXPECT_EQ(tuIntlStrCmpLevels(handle_, cp, left.data(), static_cast<uint32_t>(left.size()), right.data(),
                                     static_cast<uint32_t>(right.size()), flags, &result),
                  INTL_OK);
        return result;
    }
    int16_t StrCmp(CodePageId cp, const Bytes &left, const Bytes &right, uint16_t flags = 0)
    {
        int16_t result = UNTOUCHED;
        EXPECT_EQ(tuIntlStrCmp(handle_, cp, left.data(), static_cast<uint32_t>(left.size()), right.data(),
                               static_cast<uint32_t>(right.size()), flags, &result),
                  INTL_OK);
        return result;
    }
};

int KeyOrder(const Bytes &a, const Bytes &b)
{
    return a < b ? -1 : b < a ? 1 : 0;  // lexicographic on unsigned bytes, as memcmp then length
}

Bytes Trimmed(Bytes text, bool unicode)
{
    const size_t width = unicode ? 2 : 1;
    text.resize(text.size() / width * width);
    while (text.size() >= width && text.back() == 0 && text[text.size() - width] == 0)
        text.resize(text.size() - width);
    return text;
}

TEST_F(SortKey, BufferAndStatusConventions)
{
    SortTable badKind = MainTable();
    badKind.kind = 0x8002;
    badKind.language = "fr";
    ASSERT_NE(Open(FileWith({MainTable(), badKind})), nullptr);
    const Bytes text = B("chain");
    const Bytes whole = Key(CP_TEST, text, INTL_SORT_LEVELS);
    ASSERT_GT(whole.size(), 4u);
    // Too small: the first capacity bytes, nothing past them, the whole
    // length reported.
    for (uint32_t capacity : {0u, 1u, static_cast<uint32_t>(whole.size() - 1)}) {
        Bytes buffer(whole.size() + 4, 0xEE);
        uint32_t length = 0;
        EXPECT_EQ(tuIntlSortKey(handle_, CP_TEST, text.data(), 5, INTL_SORT_LEVELS, buffer.data(), capacity, &length),
                  INTL_ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(length, whole.size());
        EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + capacity, buffer.begin()));
        EXPECT_TRUE(std::all_of(buffer.begin() + capacity, buffer.end(), [](uint8_t b) { return b == 0xEE; }));
    }
    uint32_t length = 99;
    EXPECT_EQ(tuIntlSortKey(handle_, CP_TEST, text.data(), 5, 0, nullptr, 3, &length), INTL_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(tuIntlSortKey(handle_, CP_TEST, text.data(), 5, 0, nullptr, 0, nullptr), INTL_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 99u);

    // Failures before anything is written, in the comparison's order: the
    // handle, the code page's table, the sort table and its kind.
    IntlHandle wrongTag = handle_view::Untagged();
    uint8_t key[64];
    int16_t result = UNTOUCHED;
    EXPECT_EQ(tuIntlSortKey(nullptr, CP_TEST, "a", 1, 0, key, 64, &length), INTL_ERR_BAD_HANDLE);
    EXPECT_EQ(tuIntlSortKey(&wrongTag, CP_SJIS, "a", 1, 0, key, 64, &length), INTL_ERR_BAD_HANDLE);
    EXPECT_EQ(tuIntlStrCmpLevels(&wrongTag, CP_SJIS, "a", 1, "b", 1, 0, &result), INTL_ERR_BAD_HANDLE);
    EXPECT_EQ(tuIntlSortKey(handle_, 437, "a", 1, 0, key, 64, &length), INTL_ERR_NO_CONV_TABLE);
    EXPECT_EQ(tuIntlStrCmpLevels(handle_, 437, "a", 1, "b", 1, 0, &result), INTL_ERR_NO_CONV_TABLE);
    EXPECT_EQ(tuIntlSortKey(handle_, CP_TEST, "a", 1, 3, key, 64, &length), INTL_ERR_NO_SORT_TABLE);
    EXPECT_EQ(tuIntlSortKey(handle_, CP_TEST, "a", 1, INTL_SORT_LEVELS | 3, key, 64, &length),
              INTL_ERR_NO_SORT_TABLE);
    EXPECT_EQ(tuIntlStrCmpLevels(handle_, CP_UNICODE, "a", 2, "b", 2, 3, &result), INTL_ERR_NO_SORT_TABLE);
    EXPECT_EQ(result, UNTOUCHED);
    EXPECT_EQ(length, 99u);
    ASSERT_NE(Open(FileWith({MainTable(), badKind}), "fr"), nullptr);
    EXPECT_EQ(tuIntlSortKey(handle_, CP_TEST, "a", 1, INTL_SORT_LEVELS, key, 64, &length), INTL_ERR_SORT_TABLE_KIND);
    EXPECT_EQ(tuIntlStrCmpLevels(handle_, CP_TEST, "a", 1, "b", 1, 0, &result), INTL_ERR_SORT_TABLE_KIND);
    // Code page 932 needs no table.
    EXPECT_EQ(tuIntlSortKey(handle_, CP_SJIS, "a", 1, 0, key, 64, &length), INTL_OK);
    EXPECT_EQ(tuIntlStrCmpLevels(handle_, CP_SJIS, "a", 1, "B", 1, 0, &result), INTL_OK);
    EXPECT_EQ(result, -1);
}

TEST_F(SortKey, TableReadFailuresPassUpAndNothingIsAllocatedBeyondThem)
{
    ASSERT_NE(Open(FileWith({MainTable()})), nullptr);
    uint8_t key[64];
    uint32_t length = 99;
    int16_t result = UNTOUCHED;
    // The comparison makes the conversion and sort tables resident; a key of
    // one variant reads the normalisation table too.
    ASSERT_EQ(tuIntlStrCmp(handle_, CP_TEST, "a", 1, "b", 1, 0, &result), INTL_OK);
    fakes::FailFileCall(FileOp::Read, 1, fakes::FAKE_FILE_ERROR);
    EXPECT_EQ(tuIntlSortKey(handle_, CP_TEST, "a", 1, 0, key, 64, &length), fakes::FAKE_FILE_ERROR);
    fakes::FailAllocation(1);
    EXPECT_EQ(tuIntlSortKey(handle_, CP_TEST, "a", 1, 0, key, 64, &length), INTL_ERR_NO_MEMORY);
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(tuIntlSortKey(handle_, CP_TEST, "a", 1, 0, key, 64, &length), INTL_OK);
    fakes::ResetCounters();
    const uint64_t allocations = fakes::Allocations();
    EXPECT_EQ(tuIntlSortKey(handle_, CP_TEST, "chaos", 5, INTL_SORT_LEVELS, key, 64, &length), INTL_OK);
    EXPECT_EQ(tuIntlSortKey(handle_, CP_UNICODE, "c\0h\0", 4, 0, key, 64, &length), INTL_OK);
    EXPECT_EQ(tuIntlStrCmpLevels(handle_, CP_TEST, "a", 1, "\xE6", 1, 0, &result), INTL_OK);
    EXPECT_EQ(fakes::Allocations(), allocations);
    EXPECT_EQ(fakes::FileCalls().size(), 0u);
}

// The sort tables of a language with the three levels the multi-level
// order reads: variant 0 weighs a letter alone, variant 1 an accented
// letter after its plain one, variant 2 a capital after its small letter;
// variant 3 takes "ae" for the accented a (by expansion) and sorts b after c.
std::vector<SortTable> LevelTables(bool withVariant2 = true)
{
    auto weights = [](int variant) {
        std::vector<uint16_t> w(0x100);
        for (uint16_t c = 0; c < w.size(); ++c)
            w[c] = W(c);
        for (uint16_t c = 'a'; c <= 'z'; ++c) {
            const uint16_t plain = W(c);
            w[c - 0x20] = variant == 2 ? plain + 1 : plain;  // capitals
        }
        w[0xE4] = variant == 0 ? W('a') : W('a') + 2;  // accented a
        w[0xC4] = variant == 0 ? W('a') : variant == 1 ? W('a') + 2 : W('a') + 3;
        if (variant == 3) {
            w[0xE4] = Exp(0);
            w['b'] = W('c') + 1;
        }
        return w;
    };
    std::vector<SortTable> tables = {builder::Sort("en", 0, weights(0)), builder::Sort("en", 1, weights(1))};
    if (withVariant2)
        tables.push_back(builder::Sort("en", 2, weights(2)));
    tables.push_back(builder::Sort("en", 3, weights(3), {{'a', 'e'}}, {}));
    return tables;
}

TEST_F(SortKey, LevelsTieBreakInTurn)
{
    ASSERT_NE(Open(FileWith(LevelTables())), nullptr);
    struct Case {
        std::string left, right;
        uint16_t flags;
        int16_t expected;
    };
    const uint16_t FOLD = INTL_CMP_FOLD_CASE;
    const Case cases[] = {
        {"Ab", "ac", 0, -1},            // a letter later counts more than case
        {"\xE4" "b", "ac", 0, -1},      // and more than an accent
        {"ab", "Ab", 0, -1},            // case decides what ties before
        {"\xC4" "b", "\xE4" "b", 0, 1},
        {"ab", "\xE4" "b", 0, -1},      // accents before case
        {"Ab", "\xE4" "b", 0, -1},
        {"Ab", "ab", FOLD, 0},          // folding case ends after the accents
        {"ab", "\xE4" "b", FOLD, -1},
        {"\xC4", "\xE4", FOLD, 0},
        {"ab", "ab", 0, 0},
        {"ab", std::string("ab\0", 3), 0, -1},  // trailing zeros count as code units only
        {"ab", std::string("ab\0", 3), FOLD, 0},
        {"\xE4" "d", "aed", 3, 1},      // alternative primary: ties, the accents level decides
        {"\xE4" "f", "aed", 3, 1},
        {"\xE4" "c", "aed", 3, -1},
        {"ba", "ca", 3, 1},
        {"ba", "ca", 0, -1},
        {"ba", "ca", 1, -1},            // variant bits 1 and 2 select the standard primary
    };
    for (const Case &c : cases) {
        for (bool unicode : {false, true}) {
            const CodePageId cp = unicode ? CP_UNICODE : CP_TEST;
            const Bytes l = InForm(c.left, unicode), r = InForm(c.right, unicode);
            EXPECT_EQ(Levels(cp, l, r, c.flags), c.expected) << c.left << " vs " << c.right << " flags " << c.flags;
            EXPECT_EQ(Levels(cp, r, l, c.flags), -c.expected);
            const uint16_t keyFlags = static_cast<uint16_t>(c.flags | INTL_SORT_LEVELS);
            EXPECT_EQ(KeyOrder(Key(cp, l, keyFlags), Key(cp, r, keyFlags)), c.expected)
                << c.left << " vs " << c.right << " flags " << c.flags;
        }
    }
    // Keys of the same text in two single-byte pages and in UTF-16 are the
    // same for one variant, which carries no code units.
    const Bytes swapped = {0x90, 'a'};  // "ha" in CP_SWAP
    EXPECT_EQ(Key(CP_SWAP, swapped, 0), Key(CP_TEST, B("ha"), 0));
    EXPECT_EQ(Key(CP_UNICODE, U16("ha"), 2), Key(CP_TEST, B("ha"), 2));

    // Long texts, so that runs of equal steps pass what one byte of a key
    // holds: an accent, a capital or a letter more at every place, against
    // each other and against the plain text.
    std::vector<std::string> texts;
    for (size_t length : {49, 50, 51, 101, 150}) {
        const std::string plain(length, 'b');
        texts.push_back(plain);
        for (size_t at : {size_t{0}, length / 2, length - 1}) {
            for (char c : {'\xE4', '\xC4', 'B', 'c', 'a'}) {
                std::string t = plain;
                t[at] = c;
                texts.push_back(t);
            }
            texts.push_back(plain.substr(0, at));
        }
    }
    for (bool unicode : {false, true}) {
        const CodePageId cp = unicode ? CP_UNICODE : CP_TEST;
        for (const std::string &x : texts) {
            for (const std::string &y : texts) {
                const Bytes l = InForm(x, unicode), r = InForm(y, unicode);
                ASSERT_EQ(KeyOrder(Key(cp, l, INTL_SORT_LEVELS), Key(cp, r, INTL_SORT_LEVELS)), Levels(cp, l, r))
                    << x.size() << " " << y.size();
            }
        }
    }

    // Without a table for variant 2 there is no case level.
    ASSERT_NE(Open(FileWith(LevelTables(false))), nullptr);
    EXPECT_EQ(Levels(CP_TEST, B("Ab"), B("ab")), -1) << "the code units decide";
    EXPECT_EQ(Levels(CP_TEST, B("Ab"), B("ab"), FOLD), 0);
}

// Keys built from the handle's memo of characters: code units that share
// a slot of it (0x41 and 0x441), a contraction head at the end, before its
// pair and before another character, texts past the memo's walk, and
// orders taken in turn on one handle, against the multi-level comparison.
TEST_F(SortKey, KeysFromTheMemoOfCharacters)
{
    auto weights = [](int variant) {
        std::vector<uint16_t> w(0x500, 0);
        for (uint16_t c = 0; c < w.size(); ++c)
            w[c] = static_cast<uint16_t>(0x100 + (c & 0x3FF) * 4 + (c >= 0x400 ? variant : 0));
        w['l'] = Con(0);
        return w;
    };
    std::vector<SortTable> tables;
    for (uint16_t variant = 0; variant < 4; ++variant)
        tables.push_back(builder::Sort("en", variant, weights(variant), {}, {{'l', 0, W('l')}, {'l', 'l', W('m') + 1}}));
    ASSERT_NE(Open(FileWith(tables)), nullptr);
    std::vector<std::u16string> texts = {u"", u"l", u"ll", u"la", u"lla", u"al", u"A\u0441A", u"\u0441A\u0441",
                                         u"AAA", u"\u0441\u0441\u0441", u"m", u"lm", std::u16string(130, u'A'),
                                         std::u16string(130, u'A') + u"\u0441"};
    for (uint16_t flags : {uint16_t{0}, INTL_CMP_FOLD_CASE, uint16_t{3}, uint16_t{0}}) {
        const uint16_t keyFlags = static_cast<uint16_t>(flags | INTL_SORT_LEVELS);
        for (const std::u16string &x : texts) {
            for (const std::u16string &y : texts) {
                const Bytes l(reinterpret_cast<const uint8_t *>(x.data()),
                              reinterpret_cast<const uint8_t *>(x.data() + x.size()));
                const Bytes r(reinterpret_cast<const uint8_t *>(y.data()),
                              reinterpret_cast<const uint8_t *>(y.data() + y.size()));
                ASSERT_EQ(KeyOrder(Key(CP_UNICODE, l, keyFlags), Key(CP_UNICODE, r, keyFlags)),
                          Levels(CP_UNICODE, l, r, flags))
                    << x.size() << " " << y.size() << " flags " << flags;
            }
        }
    }
}

// What a key does where the comparison is no total order: the tail bits do
// not change a key, and a text's trailing zeros are left out of it, so that
// a circle of verdicts gets one place.
TEST_F(SortKey, TailsAndTrailingZeros)
{
    ASSERT_NE(Open(FileWith({MainTable()})), nullptr);
    for (uint16_t tail : {INTL_CMP_IGNORE_LEFT_TAIL, INTL_CMP_IGNORE_RIGHT_TAIL}) {
        EXPECT_EQ(Key(CP_TEST, B("ab"), tail), Key(CP_TEST, B("ab"), 0));
        EXPECT_EQ(Key(CP_TEST, B("ab"), tail | INTL_SORT_LEVELS), Key(CP_TEST, B("ab"), INTL_SORT_LEVELS));
    }
    // A trailing zero byte (weight W(0)), odd Unicode bytes.
    EXPECT_EQ(Key(CP_TEST, B(std::string("ab\0\0", 4)), 0), Key(CP_TEST, B("ab"), 0));
    EXPECT_EQ(Key(CP_UNICODE, Bytes{'a', 0, 'b', 0, 0, 0, 7}, 0), Key(CP_UNICODE, U16("ab"), 0));
    // "\xE6" expands to "ae" and the second pass puts it after; "ae" with a
    // trailing zero gets the key of "ae".
    const Bytes ae0 = B(std::string("ae\0", 3));
    EXPECT_EQ(StrCmp(CP_TEST, B("\xE6"), B("ae")), 1);
    EXPECT_EQ(StrCmp(CP_TEST, B("\xE6"), ae0), 1);
    EXPECT_EQ(StrCmp(CP_TEST, B("ae"), ae0), 0);
    EXPECT_EQ(Key(CP_TEST, ae0, 0), Key(CP_TEST, B("ae"), 0));
    EXPECT_EQ(KeyOrder(Key(CP_TEST, B("\xE6"), 0), Key(CP_TEST, B("ae"), 0)), 1);
    // Texts the first pass ties without an expansion are equal to the
    // comparison, and their keys may still differ (the second pass differs).
    EXPECT_EQ(StrCmp(CP_TEST, B("b"), B("B")), 0);
    EXPECT_EQ(KeyOrder(Key(CP_TEST, B("b"), 0), Key(CP_TEST, B("B"), 0)), 1);
}

// Code page 932: keys of the byte comparison with and without folding.
TEST_F(SortKey, ShiftJisKeysFollowTheByteComparison)
{
    ASSERT_NE(Open(FileWith({MainTable()})), nullptr);
    const std::string texts[] = {"", "abc", "ABC", "abd", "ab", std::string("ab\0", 3), "a\x7B", "a\x60", "\x81\x40",
                                 std::string("a\0b", 3)};
    for (const std::string &x : texts) {
        for (const std::string &y : texts) {
            for (uint16_t flags : {0, 1, 5}) {
                const int verdict = StrCmp(CP_SJIS, B(x), B(y), flags);
                const int keys = KeyOrder(Key(CP_SJIS, B(x), flags), Key(CP_SJIS, B(y), flags));
                EXPECT_TRUE(verdict == 0 ? keys == 0 || Trimmed(B(x), false) != Trimmed(B(y), false)
                                         : keys == verdict)
                    << x << " vs " << y << " flags " << flags;
            }
            EXPECT_EQ(KeyOrder(Key(CP_SJIS, B(x), INTL_SORT_LEVELS), Key(CP_SJIS, B(y), INTL_SORT_LEVELS)),
                      Levels(CP_SJIS, B(x), B(y)));
        }
    }
    EXPECT_EQ(Levels(CP_SJIS, B("ABC"), B("abc")), -1);
    EXPECT_EQ(Levels(CP_SJIS, B("ABC"), B("abc"), INTL_CMP_FOLD_CASE), 0);
    EXPECT_EQ(Levels(CP_SJIS, B("ABD"), B("abc")), 1);
}

// The reference's verdict on the texts without trailing zeros.
int ReferenceKeyOrder(const SortRules &m, const Bytes &l, const Bytes &r, bool unicode)
{
    static const std::array<uint16_t, 256> identity = builder::Identity16();
    const reference::TextForm form{unicode ? nullptr : &identity};
    return reference::Compare(m, form, l.data(), reference::TrimmedLength(form, l.data(), l.size()), r.data(),
                              reference::TrimmedLength(form, r.data(), r.size()), 0);
}

int ReferenceLevels(const std::vector<SortRules> &levels, const Bytes &l, const Bytes &r, bool unicode)
{
    static const std::array<uint16_t, 256> identity = builder::Identity16();
    const reference::TextForm form{unicode ? nullptr : &identity};
    std::vector<const SortRules *> order;
    for (const SortRules &m : levels)
        order.push_back(&m);
    return reference::CompareLevels(order, form, l.data(), l.size(), r.data(), r.size(), true);
}

// Random sort tables (markers pointing anywhere, broken entries, cycles)
// for each variant, random texts with common starts and zeros: one
// variant's keys follow the reference wherever it decides, equal keys only
// where it ties; multi-level keys follow the multi-level reference and
// tuIntlStrCmpLevels exactly.
TEST_F(SortKey, KeysFollowTheReferenceOnRandomTables)
{
    std::mt19937 random(25);
    auto pick = [&](uint32_t n) { return static_cast<uint16_t>(random() % n); };
    for (int t = 0; t < 60; ++t) {
        std::vector<SortRules> rules(3);
        std::vector<SortTable> tables;
        const uint16_t normSize = pick(30);
        std::vector<uint16_t> norm(normSize);
        for (uint16_t &n : norm)
            n = pick(30);
        for (uint16_t variant = 0; variant < 3; ++variant) {
            SortRules &m = rules[variant];
            m = RandomBrokenRules(random);
            m.norm = norm;
            tables.push_back(builder::Sort("en", variant, m.weights, m.expansions, m.contractions));
        }
        ASSERT_NE(Open(FileWith(tables, norm)), nullptr);
        for (int i = 0; i < 60; ++i) {
            std::vector<uint16_t> left, right;
            RandomPairWithCommonStart(random, &left, &right);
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
                const CodePageId cp = unicode ? CP_UNICODE : CP_TEST;
                const Bytes l = encode(left), r = encode(right);
                for (uint16_t variant = 0; variant < 3; ++variant) {
                    const int expected = ReferenceKeyOrder(rules[variant], l, r, unicode);
                    const int keys = KeyOrder(Key(cp, l, variant), Key(cp, r, variant));
                    if (expected != 0) {
                        ASSERT_EQ(keys, expected) << "table " << t << " pair " << i << " variant " << variant;
                    }
                    if (keys == 0) {
                        ASSERT_EQ(expected, 0) << "table " << t << " pair " << i << " variant " << variant;
                    }
                    // Where neither text ends in zeros, against the comparison itself.
                    if (Trimmed(l, unicode) == l && Trimmed(r, unicode) == r && StrCmp(cp, l, r, variant) != 0) {
                        ASSERT_EQ(keys, StrCmp(cp, l, r, variant)) << "table " << t << " pair " << i;
                    }
                }
                const int levels = ReferenceLevels(rules, l, r, unicode);
                ASSERT_EQ(Levels(cp, l, r), levels) << "table " << t << " pair " << i << " unicode " << unicode;
                ASSERT_EQ(KeyOrder(Key(cp, l, INTL_SORT_LEVELS), Key(cp, r, INTL_SORT_LEVELS)), levels)
                    << "table " << t << " pair " << i << " unicode " << unicode;
            }
        }
    }
}

// tuIntlStrCmpLevels on UTF-16 texts whose characters lie on both sides of
// 256 (RulesAround256 at each level), with and without folding case,
// against the reference.
TEST_F(SortKey, LevelsFollowTheReferenceAcrossTheCharactersWorkedOutInAdvance)
{
    std::vector<SortRules> rules;
    std::vector<SortTable> tables;
    for (uint16_t variant = 0; variant < 3; ++variant) {
        rules.push_back(RulesAround256(static_cast<uint16_t>(variant + 1)));
        const SortRules &m = rules.back();
        tables.push_back(builder::Sort("en", variant, m.weights, m.expansions, m.contractions));
    }
    ASSERT_NE(Open(FileWith(tables, {})), nullptr);
    const std::vector<const SortRules *> folded{&rules[0], &rules[1]};
    std::mt19937 random(29);
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint16_t> left, right;
        AroundTexts(random, &left, &right);
        const Bytes l = reference::Utf16(left), r = reference::Utf16(right);
        ASSERT_EQ(Levels(CP_UNICODE, l, r), ReferenceLevels(rules, l, r, true)) << "pair " << i;
        ASSERT_EQ(Levels(CP_UNICODE, l, r, INTL_CMP_FOLD_CASE),
                  reference::CompareLevels(folded, {}, l.data(), l.size(), r.data(), r.size(), false))
            << "pair " << i;
    }
}

} // namespace
