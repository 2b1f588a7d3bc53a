// Shared tables and helpers of the translation tests: a handle on a small
// table file, and runs of tuIntlTranslateStr into a separate buffer (with a
// canary after the room the output may take) and in place.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "builder.h"
#include "fakes.h"
#include "store/handle.h"
#include "tintl.h"

namespace translate_test {

using builder::Bytes;
using builder::Pair;
using builder::TableFile;
using fakes::FileOp;

constexpr CodePageId CP_LATIN = 1252;
constexpr CodePageId CP_CYRILLIC = 1251;
constexpr CodePageId CP_ABSENT = 850;  // no table in any file here
constexpr uint8_t CANARY = 0xCC;

// UTF-16LE bytes of the units.
inline Bytes Utf16(const std::vector<uint16_t> &units)
{
    return tablefile::EncodeU16s(units);
}

inline Bytes Text(const std::string &bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The 932 grid: cell i holds U+4E00 + i, so a cell is recognisable in the
// output.  GridCell is the cell of a two-byte code worked out from its rows
// and columns, independently of the library's arithmetic.
inline uint16_t Cell(uint32_t i)
{
    return static_cast<uint16_t>(0x4E00 + i);
}

inline uint32_t GridCell(uint16_t code)
{
    uint32_t lead = code >> 8;
    uint32_t trail = code & 0xFF;
    uint32_t row = lead <= 0x9F ? lead - 0x81 : lead <= 0xEE ? lead - 0xE0 + 31 : lead <= 0xF9 ? lead - 0xEF + 35
                                                                                               : lead - 0xFA + 46;
    return row * 189 + (trail - 0x40);
}

constexpr uint32_t FULL_GRID_CELLS = 9261;

// Direct part of the two Shift-JIS to-Unicode tables: ASCII and 0x80 as
// themselves, 0xA1-0xDF the half-width katakana, other bytes themselves.
inline std::array<uint16_t, 256> SjisDirect()
{
    std::array<uint16_t, 256> direct = builder::Identity16();
    for (int b = 0xA1; b <= 0xDF; ++b)
        direct[b] = static_cast<uint16_t>(0xFF61 + (b - 0xA1));
    return direct;
}

inline builder::ConvTable SjisToUnicode(uint32_t gridCells)
{
    std::vector<uint16_t> grid(gridCells);
    for (uint32_t i = 0; i < gridCells; ++i)
        grid[i] = Cell(i);
    return {CP_SJIS, CP_UNICODE, tablefile::SjisToUnicodeTable(SjisDirect(), grid)};
}

// Two-byte codes that the 1200 to 932 table can write back.
inline std::vector<uint16_t> EncodableCodes()
{
    return {0x8140, 0x82A0, 0x889F, 0x9FFC, 0xE040, 0xEEFC, 0xFA40, 0xFCFC};
}

inline builder::ConvTable UnicodeToSjis()
{
    std::array<uint16_t, 256> direct{};
    for (int u = 0; u < 256; ++u)
        direct[u] = u < 0x80 ? static_cast<uint16_t>(u) : 0x003F;
    direct[0xA7] = tablefile::SjisOutput(0x8198);  // section sign: two bytes
    std::vector<Pair> pairs;
    for (int b = 0xA1; b <= 0xDF; ++b)
        pairs.push_back({static_cast<uint16_t>(0xFF61 + (b - 0xA1)), static_cast<uint16_t>(b)});
    for (uint16_t code : EncodableCodes())
        pairs.push_back({Cell(GridCell(code)), tablefile::SjisOutput(code)});
    pairs.push_back({0x0410, tablefile::SjisOutput(0x8440)});
    pairs.push_back({0x3042, tablefile::SjisOutput(0x82A0)});
    return {CP_UNICODE, CP_SJIS, tablefile::FromUnicodeSjisTable(direct, tablefile::SortedPairs(pairs))};
}

// 17316: the Shift-JIS direct part, except 0x80 as U+3042; two-byte codes
// through pairs.
inline builder::ConvTable AltToUnicode()
{
    std::array<uint16_t, 256> direct = SjisDirect();
    direct[0x80] = 0x3042;
    return builder::ToUnicode(CP_SJIS_ALT, direct,
                              {{0x82A0, 0x3042}, {0x8440, 0x0410}, {0x8441, 0xFF61}, {0xE040, Cell(5859)}});
}

inline builder::ConvTable UnicodeToAlt()
{
    std::array<uint8_t, 256> direct = builder::Identity8();
    for (int u = 0x80; u < 256; ++u)
        direct[u] = '?';
    std::vector<Pair> pairs;
    for (int b = 0xA1; b <= 0xDF; ++b)
        pairs.push_back({static_cast<uint16_t>(0xFF61 + (b - 0xA1)), static_cast<uint16_t>(b)});
    pairs.push_back({Cell(GridCell(0x82A0)), 0xB1});
    pairs.push_back({0x3042, 0xB1});
    return builder::FromUnicode(CP_SJIS_ALT, direct, tablefile::SortedPairs(pairs));
}

// 1252: identity but for 0x80 (euro), 0x8C (OE) and 0x9F (Y diaeresis);
// 0x81 reads as U+0101, which 1252 cannot write back.
inline builder::ConvTable LatinToUnicode()
{
    std::array<uint16_t, 256> direct = builder::Identity16();
    direct[0x80] = 0x20AC;
    direct[0x81] = 0x0101;
    direct[0x8C] = 0x0152;
    direct[0x9F] = 0x0178;
    return builder::ToUnicode(CP_LATIN, direct);
}

inline builder::ConvTable UnicodeToLatin()
{
    std::array<uint8_t, 256> direct = builder::Identity8();
    direct[0x80] = direct[0x81] = direct[0x8C] = direct[0x9F] = '?';
    // The high byte of a value is not part of the output.
    return builder::FromUnicode(CP_LATIN, direct, {{0x0152, 0x128C}, {0x0178, 0x009F}, {0x20AC, 0x0080}});
}

// 1251: ASCII, 0xA8/0xB8 as U+0401/U+0451, 0xC0-0xFF as U+0410-U+044F,
// 0x88 as the euro; other bytes as themselves.
inline builder::ConvTable CyrillicToUnicode()
{
    std::array<uint16_t, 256> direct = builder::Identity16();
    for (int b = 0xC0; b <= 0xFF; ++b)
        direct[b] = static_cast<uint16_t>(0x0410 + (b - 0xC0));
    direct[0x88] = 0x20AC;
    direct[0xA8] = 0x0401;
    direct[0xB8] = 0x0451;
    return builder::ToUnicode(CP_CYRILLIC, direct);
}

inline builder::ConvTable UnicodeToCyrillic()
{
    std::array<uint8_t, 256> direct = builder::Identity8();
    for (int u = 0x80; u < 256; ++u)
        direct[u] = '?';
    direct[0xA0] = 0xA0;
    direct[0xA9] = 0xA9;
    std::vector<Pair> pairs = {{0x0401, 0xA8}, {0x0451, 0xB8}, {0x20AC, 0x88}};
    for (int b = 0xC0; b <= 0xFF; ++b)
        pairs.push_back({static_cast<uint16_t>(0x0410 + (b - 0xC0)), static_cast<uint16_t>(b)});
    return builder::FromUnicode(CP_CYRILLIC, direct, tablefile::SortedPairs(pairs));
}

// U+00E4 -> a, U+00C4 -> A, U+0101 -> a, U+0410 -> A.
inline Bytes Fallback()
{
    return tablefile::EncodePairs({{0x00C4, 'A'}, {0x00E4, 'a'}, {0x0101, 'a'}, {0x0410, 'A'}});
}

inline TableFile StandardFile()
{
    TableFile file;
    file.conv = {LatinToUnicode(), UnicodeToLatin(), CyrillicToUnicode(), UnicodeToCyrillic(),
                 SjisToUnicode(FULL_GRID_CELLS), UnicodeToSjis(), AltToUnicode(), UnicodeToAlt()};
    file.fallback = Fallback();
    return file;
}

struct Outcome {
    IntlStatus status;
    Bytes buffer;  // the whole destination buffer after the call
};

// Expects buffer to start with expected and hold CANARY after it.
inline void ExpectOutput(const Bytes &buffer, const Bytes &expected, const std::string &label)
{
    ASSERT_LE(expected.size(), buffer.size()) << label;
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(expected.size())), expected) << label;
    for (size_t i = expected.size(); i < buffer.size(); ++i)
        if (buffer[i] != CANARY) {
            ADD_FAILURE() << label << ": byte " << i << " written past the output";
            break;
        }
}

class TranslateTest : public fakes::FakeTest {
protected:
    void TearDown() override
    {
        if (handle_)
            tuIntlTerminate(handle_);
        handle_ = nullptr;
        fakes::FakeTest::TearDown();
    }

    IntlHandle *OpenWith(const TableFile &file, uint16_t cacheLimit = 0)
    {
        if (handle_)
            tuIntlTerminate(handle_);
        fakes::Reset();
        builder::Install("t", file, &layout_);
        handle_ = builder::Open("t", cacheLimit);
        fakes::ResetCounters();
        return handle_;
    }

    Outcome Separate(CodePageId fromCp, const Bytes &src, CodePageId toCp)
    {
        Bytes buffer(2 * src.size() + 8, CANARY);
        IntlStatus status = tuIntlTranslateStr(handle_, fromCp, src.data(), static_cast<uint32_t>(src.size()),
                                               toCp, buffer.data(), 0, 0);
        return {status, buffer};
    }

    Outcome InPlace(CodePageId fromCp, const Bytes &src, CodePageId toCp)
    {
        size_t room = src.empty() ? 1 : 2 * src.size();
        std::unique_ptr<uint8_t[]> block(new uint8_t[room]);
        std::memset(block.get(), CANARY, room);
        if (!src.empty())
            std::memcpy(block.get(), src.data(), src.size());
        IntlStatus status = tuIntlTranslateStr(handle_, fromCp, block.get(), static_cast<uint32_t>(src.size()),
                                               toCp, block.get(), 0, 0);
        return {status, Bytes(block.get(), block.get() + room)};
    }

    void ExpectTranslation(CodePageId fromCp, const Bytes &src, CodePageId toCp, const Bytes &expected,
                           const std::string &label)
    {
        Outcome separate = Separate(fromCp, src, toCp);
        EXPECT_EQ(separate.status, INTL_OK) << label;
        ExpectOutput(separate.buffer, expected, label);
        Outcome inPlace = InPlace(fromCp, src, toCp);
        EXPECT_EQ(inPlace.status, INTL_OK) << label << " in place";
        ASSERT_LE(expected.size(), inPlace.buffer.size()) << label;
        EXPECT_EQ(Bytes(inPlace.buffer.begin(), inPlace.buffer.begin() + static_cast<long>(expected.size())),
                  expected)
            << label << " in place";
    }

    std::vector<uint32_t> Reads() const
    {
        std::vector<uint32_t> reads;
        for (const fakes::FileCall &call : fakes::FileCalls())
            if (call.op == FileOp::Read)
                reads.push_back(call.arg);
        return reads;
    }

    uint32_t SizeOf(CodePageId fromCp, CodePageId toCp) const
    {
        for (uint16_t i = 0; i < handle_->convCount; ++i)
            if (handle_->convDir[i].fromCp == fromCp && handle_->convDir[i].toCp == toCp)
                return handle_->convDir[i].size;
        return 0;
    }

    IntlHandle *handle_ = nullptr;
    tablefile::Layout layout_;
};

} // namespace translate_test
