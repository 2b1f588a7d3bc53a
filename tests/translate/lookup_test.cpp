// The pair-list search and the direct lookups, against an obvious linear
// reference.
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "builder.h"
#include "tablefile.h"
#include "translate/lookup.h"
#include "translate/pair_index.h"

namespace {

using tablefile::Bytes;
using tablefile::Pair;

// The oracle for the search tests: it scans from the front with no need for sorted keys, and when
// a key is stored twice the first pair in the list answers.
uint16_t Reference(const std::vector<Pair> &pairs, uint16_t key)
{
    for (const Pair &pair : pairs)
        if (pair.key == key)
            return pair.value;
    // A miss gives ASCII '?', the same answer the tests below expect from the real lookups.
    return 0x3F;
}

// The list in a heap block of exactly its size, so any read past it shows.
std::unique_ptr<uint8_t[]> Block(const Bytes &bytes)
{
    // An empty list still gets one byte, left uninitialised because the copy below then writes
    // nothing.
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    std::copy(bytes.begin(), bytes.end(), block.get());
    return block;
}

TEST(LookupPair, FindsStoredKeysOnly)
{
    Bytes list = tablefile::EncodePairs({{0x0010, 1}, {0x7FFF, 2}, {0x8000, 3}, {0xFFFF, 4}});
    auto block = Block(list);
    const struct {
        uint32_t size;
        uint16_t key, value;
    } cases[] = {
        {16, 0x0010, 1}, {16, 0xFFFF, 4}, {16, 0x7FFF, 2}, {16, 0x8000, 3},  // first, last, unsigned order
        {16, 0x000F, 0x3F}, {16, 0x0011, 0x3F}, {16, 0x8001, 0x3F}, {16, 0x0000, 0x3F},
        {0, 0x0010, 0x3F}, {3, 0x0010, 0x3F},                     // no whole pair
        {10, 0x7FFF, 2}, {10, 0x8000, 0x3F}, {15, 0xFFFF, 0x3F},  // remainder ignored
    };
    // LookupPair takes a size in bytes, four to a pair, while the block keeps all 16 throughout.
    // Size 10 means two whole pairs, so 0x7FFF is found and 0x8000, third in the list, is not;
    // size 15 means three, which hides 0xFFFF.
    for (const auto &c : cases)
        EXPECT_EQ(LookupPair(block.get(), c.size, c.key), c.value) << c.size << " " << std::hex << c.key;
}

TEST(LookupPair, TheSearchFromThePreviousHitAnswersAsTheReference)
{
    // The fixed seed gives the same lists and keys on every run, so a failure can be repeated from
    // the printed round and key.
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::vector<Pair> pairs;
        size_t count = random() % 300;
        uint16_t base = static_cast<uint16_t>(random());
        for (size_t i = 0; i < count; ++i) {
            // Runs of consecutive keys with gaps, as in real code pages.
            base = static_cast<uint16_t>(base + (random() % 5 == 0 ? random() % 40 + 1 : 1));
            pairs.push_back({base, static_cast<uint16_t>(random())});
        }
        // The keys may wrap past 0xFFFF and so need sorting. They cannot repeat: at most 299 steps
        // of at most 40 advance 11960, far less than 65536.
        pairs = tablefile::SortedPairs(pairs);
        Bytes list = tablefile::EncodePairs(pairs);
        auto block = Block(list);
        auto n = static_cast<uint32_t>(pairs.size());
        // One hint serves all 200 lookups in a list, so each search starts from the state the
        // earlier ones left. A new list needs a new hint.
        PairHint hint;
        uint16_t key = pairs.empty() ? 0 : pairs[0].key;
        for (int step = 0; step < 200; ++step) {
            // A quarter of the steps jump to a random key, a quarter move by -3 to +4 from the
            // last key, with wraparound, and half take a stored key. An empty list keeps the old
            // key in the default case, which avoids a modulo by zero.
            switch (random() % 4) {
            case 0: key = static_cast<uint16_t>(random()); break;
            case 1: key = static_cast<uint16_t>(key + random() % 8 - 3); break;
            default: if (n) key = pairs[random() % n].key; break;
            }
            uint16_t expected = Reference(pairs, key);
            // The hinted search takes a count of pairs, the plain one a size in bytes.
            ASSERT_EQ(LookupPairNear(block.get(), n, key, &hint), expected) << round << " " << key;
            ASSERT_EQ(LookupPair(block.get(), static_cast<uint32_t>(list.size()), key), expected);
        }
    }
}

TEST(LookupPair, AnUnsortedListGivesAPairOfTheKeyOrTheQuestionMark)
{
    std::mt19937 random(5);
    for (int round = 0; round < 100; ++round) {
        std::vector<Pair> pairs(random() % 40);
        // Keys stay below 64 so that repeats are common. Values start at 1000, so 0x3F can only
        // mean a miss and is never a stored value.
        for (Pair &pair : pairs)
            pair = {static_cast<uint16_t>(random() % 64), static_cast<uint16_t>(random() % 1000 + 1000)};
        Bytes list = tablefile::EncodePairs(pairs);
        auto block = Block(list);
        PairHint hint;
        for (int step = 0; step < 70; ++step) {
            auto key = static_cast<uint16_t>(random() % 70);
            uint16_t near = LookupPairNear(block.get(), static_cast<uint32_t>(pairs.size()), key, &hint);
            uint16_t plain = LookupPair(block.get(), static_cast<uint32_t>(list.size()), key);
            for (uint16_t answer : {near, plain})
                EXPECT_TRUE(answer == 0x3F || builder::HoldsPair(pairs, key, answer)) << key;
        }
    }
}

TEST(ByteTarget, DirectPartBelow256AndPairsFrom256)
{
    std::array<uint8_t, 256> direct{};
    for (int i = 0; i < 256; ++i)
        direct[i] = static_cast<uint8_t>(255 - i);
    // The value 0x1241 is wider than a byte, and its case below expects 0x41, the low half.
    Bytes table = tablefile::FromUnicodeTable(direct, {{0x0100, 0x1241}, {0x0101, 0x0042}, {0x2000, 0x00FE}});
    auto block = Block(table);
    auto size = static_cast<uint32_t>(table.size());
    const struct {
        uint16_t u;
        uint8_t out;
    } cases[] = {{0, 255}, {255, 0}, {256, 0x41}, {257, 0x42}, {0x2000, 0xFE}, {0x1FFF, 0x3F}, {0xFFFF, 0x3F}};
    for (const auto &c : cases) {
        ByteTarget target = MakeByteTarget(block.get(), size);
        EXPECT_EQ(TargetByte(&target, c.u), c.out) << c.u;
    }
    // A table cut short: no pair list, and "?" past its size.
    for (uint32_t shortSize : {0u, 1u, 100u, 256u, 259u}) {
        // The block still holds the whole table, so only the size passed can stop a lookup. At
        // size 100, character 99 gives 156 and character 100 must give 0x3F, not the 155 stored
        // there. Size 259 leaves three bytes after the direct part, too few for a pair.
        ByteTarget target = MakeByteTarget(block.get(), shortSize);
        for (uint16_t u : {0, 99, 100, 255, 256}) {
            uint8_t expected = u < shortSize && u < 256 ? direct[u] : 0x3F;
            EXPECT_EQ(TargetByte(&target, u), expected) << shortSize;
        }
    }
}

} // namespace

namespace {

TEST(LookupPair, TheIndexedSearchAnswersAsTheReference)
{
    std::mt19937 random(3);
    // One index is refilled for each list, so anything MakePairIndex left over from a longer list
    // would show up as a wrong answer.
    auto index = std::make_unique<PairIndex>();
    for (int round = 0; round < 200; ++round) {
        std::vector<Pair> pairs(random() % 2000);
        // Keys clustered in a few blocks, the ends of the range included.
        for (Pair &pair : pairs) {
            // Here block is the high byte of the key, not the heap block below: 0x4E with low byte
            // 0x12 makes key 0x4E12.
            uint32_t block = std::vector<uint32_t>{0x00, 0x01, 0x30, 0x4E, 0x4F, 0x9F, 0xFF}[random() % 7];
            pair = {static_cast<uint16_t>(block << 8 | random() % 256), static_cast<uint16_t>(random())};
        }
        pairs = tablefile::SortedPairs(pairs);
        if (round % 4 == 0 && pairs.size() > 2) {
            pairs[1].key = pairs[0].key;  // a repeated key: either pair may answer
            pairs.erase(pairs.begin());
        }
        Bytes list = tablefile::EncodePairs(pairs);
        auto block = Block(list);
        auto count = static_cast<uint32_t>(pairs.size());
        MakePairIndex(block.get(), count, index.get());
        for (int step = 0; step < 300; ++step) {
            // Odd steps ask for a stored key and even steps for any key, mostly a miss. Testing
            // count first keeps an empty list from a modulo by zero.
            uint16_t key = step % 2 && count ? pairs[random() % count].key : static_cast<uint16_t>(random());
            ASSERT_EQ(LookupPairIndexed(block.get(), count, *index, key), Reference(pairs, key)) << round << " " << key;
        }
        for (uint16_t key : {0x0000, 0x003F, 0x0100, 0xFF00, 0xFFFF})
            ASSERT_EQ(LookupPairIndexed(block.get(), count, *index, key), Reference(pairs, key)) << round;
    }
}

TEST(LookupPair, TheIndexOfAnUnsortedListGivesAPairOfTheKeyOrTheQuestionMark)
{
    std::mt19937 random(9);
    auto index = std::make_unique<PairIndex>();
    for (int round = 0; round < 100; ++round) {
        std::vector<Pair> pairs(random() % 50);
        for (Pair &pair : pairs)
            pair = {static_cast<uint16_t>(random() % 300), static_cast<uint16_t>(random() % 1000 + 1000)};
        Bytes list = tablefile::EncodePairs(pairs);
        auto block = Block(list);
        MakePairIndex(block.get(), static_cast<uint32_t>(pairs.size()), index.get());
        // Keys are drawn from 0 to 299, so this loop asks for every key that can be stored, across
        // the high bytes 0x00 and 0x01.
        for (uint16_t key = 0; key < 300; ++key) {
            uint16_t answer = LookupPairIndexed(block.get(), static_cast<uint32_t>(pairs.size()), *index, key);
            EXPECT_TRUE(answer == 0x3F || builder::HoldsPair(pairs, key, answer)) << key;
        }
    }
}

} // namespace
