/*
 * Builds small conversion and sort tables as plain values, serialises them through the tablefile
 * encoders and hands the bytes to the fake file layer. A test collects the tables in a TableFile,
 * lets SetSortTables fill its sort directory, calls Install, and then Open, which goes through
 * tuIntlInit itself. Install has to come before Open, because the fake layer only finds files
 * already added.
 */
#include "builder.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace builder {

std::array<uint16_t, 256> Identity16()
{
    std::array<uint16_t, 256> direct{};
    for (int i = 0; i < 256; ++i)
        direct[i] = static_cast<uint16_t>(i);
    return direct;
}

std::array<uint8_t, 256> Identity8()
{
    std::array<uint8_t, 256> direct{};
    for (int i = 0; i < 256; ++i)
        direct[i] = static_cast<uint8_t>(i);
    return direct;
}

ConvTable ToUnicode(uint16_t cp, const std::array<uint16_t, 256> &direct, const std::vector<Pair> &pairs)
{
    return {cp, CP_UNICODE, tablefile::ToUnicodeTable(direct, pairs)};
}

ConvTable FromUnicode(uint16_t cp, const std::array<uint8_t, 256> &direct, const std::vector<Pair> &pairs)
{
    return {CP_UNICODE, cp, tablefile::FromUnicodeTable(direct, pairs)};
}

// The pattern keeps the low byte of i * 7 + fromCp + toCp: code pages 1 and 2 with size 3 give 3,
// 10, 17.
ConvTable Filler(uint16_t fromCp, uint16_t toCp, uint32_t size)
{
    Bytes bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + fromCp + toCp);
    return {fromCp, toCp, bytes};
}

SortTable Sort(const std::string &language, uint16_t variant, const std::vector<uint16_t> &weights)
{
    SortTable table;
    table.language = language;
    table.variant = variant;
    table.weights = tablefile::EncodeU16s(weights);
    return table;
}

SortTable Sort(const std::string &language, uint16_t variant, const std::vector<uint16_t> &weights,
               const std::vector<Expansion> &expansions, const std::vector<Contraction> &contractions)
{
    SortTable table = Sort(language, variant, weights);
    // An empty list leaves the field as SortTable constructs it instead of storing an encoded
    // empty list.
    if (!expansions.empty())
        table.expansions = tablefile::EncodeExpansions(expansions);
    if (!contractions.empty())
        table.contractions = tablefile::EncodeContractions(contractions);
    return table;
}

void SetSortTables(TableFile &file, const std::vector<SortTable> &tables)
{
    auto grouped = tablefile::GroupSortRuns(tables);
    // A failed ASSERT returns from this function only, so sortDir stays unchanged and the calling
    // test runs on.
    ASSERT_TRUE(grouped.has_value()) << "more than four tables for one language";
    file.sortDir = *grouped;
}

namespace {
std::string PathIn(const std::string &directory)
{
    if (directory.empty())
        return "TUINTL.TB";
    // A trailing backslash is not doubled, since added files are looked up by exact path string.
    return directory.back() == '\\' ? directory + "TUINTL.TB" : directory + "\\TUINTL.TB";
}
} // namespace

void InstallBytes(const std::string &directory, Bytes bytes)
{
    fakes::AddFile(PathIn(directory), std::move(bytes));
}

Bytes Install(const std::string &directory, const TableFile &file, tablefile::Layout *layout)
{
    Bytes bytes = tablefile::Write(file, layout);
    // Passes a copy, so a test can alter the returned bytes and install them again.
    InstallBytes(directory, bytes);
    return bytes;
}

IntlHandle *Open(const std::string &directory, uint16_t cacheLimit, const char *language)
{
    IntlHandle *handle = nullptr;
    IntlStatus status = tuIntlInit(directory.c_str(), cacheLimit, language, &handle);
    EXPECT_EQ(status, INTL_OK) << "tuIntlInit on " << directory;
    return status == INTL_OK ? handle : nullptr;
}

bool HoldsPair(const std::vector<Pair> &pairs, uint16_t key, uint16_t value)
{
    // Both fields must match in one pair: {1,2} and {3,4} do not hold key 1 with value 4.
    for (const Pair &pair : pairs)
        if (pair.key == key && pair.value == value)
            return true;
    return false;
}

} // namespace builder
