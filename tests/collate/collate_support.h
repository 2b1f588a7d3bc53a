// Shared helpers of the collation tests: a small sort table with expansions,
// contractions and broken entries, texts in both forms, and a fixture.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "builder.h"
#include "fakes.h"
#include "reference/compare.h"
#include "tintl.h"

namespace collate_test {

using builder::Bytes;
using builder::Contraction;
using builder::Expansion;
using builder::SortTable;
using builder::TableFile;

// The single-byte code page of the tests (identity to Unicode), and one
// that swaps bytes 0x68 and 0x90, so that the byte 0x90 is "h" and the
// byte "h" is U+0090.
constexpr CodePageId CP_TEST = 1252;
constexpr CodePageId CP_SWAP = 850;

// Plain weights: a character c weighs 0x100 + 4c, so that weights follow
// Unicode order with room between them and stay below 0x0FFF.
constexpr uint16_t W(uint16_t c) { return static_cast<uint16_t>(0x100 + 4 * c); }
constexpr uint16_t Exp(uint16_t index) { return static_cast<uint16_t>(0xC000 | index); }
constexpr uint16_t Con(uint16_t index) { return static_cast<uint16_t>(0xA000 | index); }

// Entries of the WeightTable of the main table: 0xF0..0xFF lie past it.
constexpr uint32_t WEIGHT_COUNT = 0xF0;

// The main table, language "en", variant 0:
//   U+00E6 expands to a, e; U+00E4 likewise (and normalises to a);
//   U+00E5 expands to a, U+00E6 (an expansion queued by an expansion);
//   c begins the contractions ch and ck, l the contraction ll (the last run
//   of the table, which ends at the table's end); B weighs as b and
//   normalises to C; K weighs as ch; X expands to a, c; ~ weighs 0x0FFF.
// Broken entries: P expands past the ExpansionTable, Q contracts past the
// ContractionTable, F expands to a first character past the WeightTable,
// Z expands with a second character of 0, R expands to a, R for ever, and
// Y expands to first character c, whose weight is a marker.
inline SortTable MainTable()
{
    std::vector<uint16_t> weights(WEIGHT_COUNT);
    for (uint32_t c = 0; c < WEIGHT_COUNT; ++c)
        weights[c] = W(static_cast<uint16_t>(c));
    weights[0xE6] = Exp(0);
    weights[0xE4] = Exp(1);
    weights[0xE5] = Exp(2);
    weights['c'] = Con(0);
    weights['l'] = Con(3);
    weights['B'] = W('b');
    weights['~'] = 0x0FFF;
    weights['P'] = Exp(99);
    weights['Q'] = Con(99);
    weights['F'] = Exp(3);
    weights['Z'] = Exp(4);
    weights['R'] = Exp(5);
    weights['Y'] = Exp(6);
    weights['X'] = Exp(7);
    weights['K'] = W('c') + 2;
    std::vector<Expansion> expansions = {
        {'a', 'e'}, {'a', 'e'}, {'a', 0xE6}, {0x5000, 'x'}, {'b', 0}, {'a', 'R'}, {'c', 'x'}, {'a', 'c'},
    };
    std::vector<Contraction> contractions = {
        {'c', 0, W('c')}, {'c', 'h', W('c') + 2}, {'c', 'k', W('c') + 3},
        {'l', 0, W('l')}, {'l', 'l', W('l') + 2},
    };
    return builder::Sort("en", 0, weights, expansions, contractions);
}

// Identity, with 0xE4 -> a and B -> C.
inline std::vector<uint16_t> MainNorm()
{
    std::vector<uint16_t> norm(0x100);
    for (uint32_t c = 0; c < norm.size(); ++c)
        norm[c] = static_cast<uint16_t>(c);
    norm[0xE4] = 'a';
    norm['B'] = 'C';
    return norm;
}

inline std::array<uint16_t, 256> SwapDirect()
{
    std::array<uint16_t, 256> direct = builder::Identity16();
    direct[0x68] = 0x90;
    direct[0x90] = 0x68;
    return direct;
}

// A file with both test code pages' tables to Unicode, the given sort
// tables and normalisation table.
inline TableFile FileWith(const std::vector<SortTable> &sorts, const std::vector<uint16_t> &norm = MainNorm())
{
    TableFile file;
    file.conv = {builder::ToUnicode(CP_TEST), builder::ToUnicode(CP_SWAP, SwapDirect())};
    builder::SetSortTables(file, sorts);
    file.norm = tablefile::EncodeU16s(norm);
    return file;
}

// The bytes of a Latin-1 text: as they stand, or as UTF-16LE units.
inline Bytes B(const std::string &text) { return Bytes(text.begin(), text.end()); }
inline Bytes U16(const std::string &text)
{
    Bytes bytes;
    for (char c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}
inline Bytes InForm(const std::string &text, bool unicode) { return unicode ? U16(text) : B(text); }

// Random sort rules whose markers point anywhere (past their tables, into
// tables that are absent, into cycles): up to 24 weights, 3 expansions
// (a second of 0 now and then; firsts past the table) and 5 contractions.
// The normalisation table is left empty.
inline reference::SortRules RandomBrokenRules(std::mt19937 &random)
{
    auto pick = [&](uint32_t n) { return static_cast<uint16_t>(random() % n); };
    reference::SortRules m;
    m.weights.resize(1 + pick(24));
    m.expansions.resize(pick(4));
    m.contractions.resize(pick(6));
    for (uint16_t &w : m.weights) {
        switch (pick(5)) {
        case 0: w = Exp(pick(6)); break;
        case 1: w = Con(pick(8)); break;
        case 2: w = static_cast<uint16_t>(0x8000 | pick(0x2000)); break;
        default: w = static_cast<uint16_t>(pick(8) == 0 ? 0x0FFF : 0x100 + pick(16)); break;
        }
    }
    for (Expansion &e : m.expansions)
        e = {pick(30), pick(30)};
    for (Contraction &c : m.contractions)
        c = {pick(6), pick(30), static_cast<uint16_t>(pick(3) == 0 ? Exp(pick(4)) : 0x100 + pick(16))};
    return m;
}

// Two random texts of characters below 30 with a common start of up to 5
// and up to 3 characters of their own after it: pairs that part late,
// where one is the other's start, or that are equal.
inline void RandomPairWithCommonStart(std::mt19937 &random, std::vector<uint16_t> *left, std::vector<uint16_t> *right)
{
    auto pick = [&](uint32_t n) { return static_cast<uint16_t>(random() % n); };
    std::vector<uint16_t> start(pick(6));
    for (uint16_t &u : start)
        u = pick(30);
    *left = *right = start;
    for (size_t k = pick(4); k > 0; --k)
        left->push_back(pick(30));
    for (size_t k = pick(4); k > 0; --k)
        right->push_back(pick(30));
}

// Sort rules on the characters around 256, where the first steps stop
// using their entries worked out in advance: heads below and above it
// (U+00FE and U+0102) with seconds on both sides, expansions, an unlisted
// weight and a tie, the weights in an order that step (1 to 3) reshuffles.
// AroundChars are the characters, zero among them.
inline reference::SortRules RulesAround256(uint16_t step = 1)
{
    reference::SortRules m;
    m.weights.assign(0x108, 0x0FFF);
    for (uint16_t c = 0xF0; c < 0x108; ++c)
        m.weights[c] = static_cast<uint16_t>(0x100 + 4 * ((c * step) % 0x18));
    m.weights[0] = 0x0F0;
    m.weights[0xFE] = Con(0);
    m.weights[0x102] = Con(3);
    m.weights[0x104] = Exp(0);
    m.weights[0xFD] = Exp(1);
    m.weights[0x105] = 0x0FFF;
    m.weights[0x107] = m.weights[0x106];
    m.expansions = {{0xF1, 0x103}, {0x100, 0}};
    m.contractions = {{0xFE, 0, 0x200}, {0xFE, 0x101, 0x208}, {0xFE, 0xFF, 0x104},
                      {0x102, 0, 0x180}, {0x102, 0x100, 0x2F0}, {0x102, 0x102, 0x181}};
    return m;
}

inline const std::vector<uint16_t> &AroundChars()
{
    static const std::vector<uint16_t> chars = {0,     0xF1,  0xFD,  0xFE,  0xFF,  0x100, 0x101,
                                                0x102, 0x103, 0x104, 0x105, 0x106, 0x107};
    return chars;
}

// Random texts of AroundChars with a common start, left and right.
inline void AroundTexts(std::mt19937 &random, std::vector<uint16_t> *left, std::vector<uint16_t> *right)
{
    const std::vector<uint16_t> &chars = AroundChars();
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    std::vector<uint16_t> start(pick(6));
    for (uint16_t &u : start)
        u = chars[pick(static_cast<uint32_t>(chars.size()))];
    *left = *right = start;
    for (size_t k = pick(4); k > 0; --k)
        left->push_back(chars[pick(static_cast<uint32_t>(chars.size()))]);
    for (size_t k = pick(4); k > 0; --k)
        right->push_back(chars[pick(static_cast<uint32_t>(chars.size()))]);
}

// Base fixture: installs a file in directory "t", opens a handle on it and
// closes it before the fakes check for leaks.
class CollateTest : public fakes::FakeTest {
protected:
    IntlHandle *Open(const TableFile &file, const char *language = "en")
    {
        Close();
        builder::Install("t", file);
        handle_ = builder::Open("t", 0, language);
        return handle_;
    }
    void Close()
    {
        if (handle_ != nullptr)
            tuIntlTerminate(handle_);
        handle_ = nullptr;
    }
    void TearDown() override
    {
        Close();
        fakes::FakeTest::TearDown();
    }
    IntlHandle *handle_ = nullptr;
};

} // namespace collate_test
