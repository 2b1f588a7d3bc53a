// tuIntlSortKey and tuIntlStrCmpLevels on fuzzed sort tables (markers
// pointing anywhere, broken entries, cycles, missing variants) and two
// fuzzed texts, against the reference comparison: one variant's keys have
// the sign of its verdict on the texts without trailing zeros wherever that
// is -1 or +1 and are equal only where it is 0; multi-level keys and the
// multi-level comparison both give the multi-level reference's verdict.  A
// key in a buffer one byte short is the whole key's first bytes, with the
// whole length reported; texts and buffers end against guard pages.
//
// Input: a steering byte (bits 0-1 modulo 3: the text form, UTF-16, single bytes, or
// code page 932; bits 2-4: whether variants 1, 2 and 3 have tables), then
// for each variant's table a count and that many weights, expansions and
// contractions, a normalisation table, the left text's length, and the
// texts.  Characters are kept small so that they hit the tables.
#include <cstring>
#include <optional>

#include "reference/compare.h"
#include "support.h"
#include "tablefile.h"
#include "tintl.h"

using namespace fuzz;

namespace {

constexpr CodePageId CP_BYTES = 1252;  // byte b is U+0000 + b % 48

int Sign(int v) { return (v > 0) - (v < 0); }

int KeyOrder(const Bytes &a, const Bytes &b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return c != 0 ? Sign(c) : Sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

// The key of a text; also built into a buffer one byte short, which must
// hold the key's first bytes and report the whole length.
Bytes Key(IntlHandle *handle, CodePageId cp, const Guarded &text, uint16_t flags, IntlStatus *status)
{
    uint32_t length = 0;
    *status = tuIntlSortKey(handle, cp, text.data, static_cast<uint32_t>(text.size), flags, nullptr, 0, &length);
    if (*status != INTL_OK && *status != INTL_ERR_BUFFER_TOO_SMALL)
        return {};
    Guarded whole(length, 0xEE);
    uint32_t written = 0;
    *status = tuIntlSortKey(handle, cp, text.data, static_cast<uint32_t>(text.size), flags, whole.data, length,
                            &written);
    Check(*status == INTL_OK && written == length, "key length");
    Bytes key(whole.data, whole.data + length);
    if (length > 0) {
        Guarded shorter(length - 1, 0xEE);
        uint32_t reported = 0;
        Check(tuIntlSortKey(handle, cp, text.data, static_cast<uint32_t>(text.size), flags, shorter.data,
                            length - 1, &reported) == INTL_ERR_BUFFER_TOO_SMALL &&
                  reported == length,
              "key in a short buffer: status and length");
        Check(std::memcmp(shorter.data, key.data(), length - 1) == 0, "key in a short buffer: its first bytes");
    }
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in{data, size};
    const uint8_t steer = in.U8();
    const int form = (steer & 3) % 3;
    const CodePageId cp = form == 1 ? CP_BYTES : form == 2 ? CP_SJIS : CP_UNICODE;
    const bool present[4] = {true, (steer & 4) != 0, (steer & 8) != 0, (steer & 16) != 0};

    std::vector<reference::SortRules> rules(4);
    std::vector<tablefile::SortTable> tables;
    for (uint16_t variant = 0; variant < 4; ++variant) {
        reference::SortRules &m = rules[variant];
        m.weights.resize(in.U8() % 48);
        for (uint16_t &w : m.weights) {
            const uint16_t raw = in.U16();
            // Mostly plain weights of a few values, so that texts tie.
            w = (raw & 0x8000) != 0 || raw == 0x0FFF ? raw : static_cast<uint16_t>(0x100 + raw % 24);
        }
        m.expansions.resize(in.U8() % 6);
        for (tablefile::Expansion &e : m.expansions)
            e = {static_cast<uint16_t>(in.U8() % 56), static_cast<uint16_t>(in.U8() % 56)};
        m.contractions.resize(in.U8() % 8);
        for (tablefile::Contraction &c : m.contractions) {
            const uint16_t first = in.U8() % 56, second = in.U8() % 56;
            c = {first, second, in.U16()};
        }
        if (!present[variant])
            continue;
        tablefile::SortTable table;
        table.language = "en";
        table.variant = variant;
        table.weights = tablefile::EncodeU16s(m.weights);
        if (!m.expansions.empty())
            table.expansions = tablefile::EncodeExpansions(m.expansions);
        if (!m.contractions.empty())
            table.contractions = tablefile::EncodeContractions(m.contractions);
        tables.push_back(table);
    }
    std::vector<uint16_t> norm(in.U8() % 56);
    for (uint16_t &n : norm)
        n = in.U8() % 56;
    for (reference::SortRules &m : rules)
        m.norm = norm;

    const size_t leftSize = in.U8() % (in.Left() + 1);
    Bytes left(in.Rest(), in.Rest() + leftSize);
    in.at += leftSize;
    Bytes right(in.Rest(), in.Rest() + in.Left());
    // UTF-16 units from bytes: small, now and then past every table.
    auto units = [](const Bytes &bytes) {
        Bytes text;
        for (uint8_t b : bytes) {
            text.push_back(static_cast<uint8_t>(b % 56));
            text.push_back(b >= 0xF8 ? 1 : 0);
        }
        return text;
    };
    if (form == 0) {
        left = units(left);
        right = units(right);
    }

    std::array<uint16_t, 256> toUnicode{};
    for (int b = 0; b < 256; ++b)
        toUnicode[static_cast<size_t>(b)] = static_cast<uint16_t>(b % 48);
    tablefile::TableFile file;
    file.conv.push_back({CP_BYTES, CP_UNICODE, tablefile::ToUnicodeTable(toUnicode), 0});
    auto grouped = tablefile::GroupSortRuns(tables);
    Check(grouped.has_value(), "sort tables in runs");
    file.sortDir = *grouped;
    file.norm = tablefile::EncodeU16s(norm);
    const Bytes bytes = tablefile::Write(file);
    ServeTableFile(bytes.data(), bytes.size());
    FailAllocation(0);

    IntlHandle *handle = nullptr;
    Check(tuIntlInit("", 0, "en", &handle) == INTL_OK, "tuIntlInit");
    Guarded l(left.data(), left.size()), r(right.data(), right.size());
    l.Protect();
    r.Protect();
    const reference::TextForm textForm{form == 0 ? nullptr : &toUnicode};

    // One variant at a time.
    for (uint16_t variant = 0; variant < 4; ++variant) {
        IntlStatus status = INTL_OK;
        const Bytes a = Key(handle, cp, l, variant, &status);
        if (cp != CP_SJIS && !present[variant]) {
            Check(status == INTL_ERR_NO_SORT_TABLE, "key of a missing variant: status");
            continue;
        }
        Check(status == INTL_OK, "key status");
        const Bytes b = Key(handle, cp, r, variant, &status);
        Check(status == INTL_OK, "key status");
        const int keys = KeyOrder(a, b);
        IntlStatus tail = INTL_OK;
        Check(Key(handle, cp, l, static_cast<uint16_t>(variant | INTL_CMP_IGNORE_LEFT_TAIL), &tail) == a,
              "the tail bits change no key");
        int expected;
        if (cp == CP_SJIS) {
            // The byte comparison on the texts without trailing zeros.
            Bytes x = left, y = right;
            while (!x.empty() && x.back() == 0)
                x.pop_back();
            while (!y.empty() && y.back() == 0)
                y.pop_back();
            int16_t verdict = 9;
            Check(tuIntlStrCmp(handle, CP_SJIS, x.data(), static_cast<uint32_t>(x.size()), y.data(),
                               static_cast<uint32_t>(y.size()), variant, &verdict) == INTL_OK,
                  "comparison status");
            expected = verdict;
        } else {
            expected = reference::Compare(rules[variant], textForm, left.data(),
                                          reference::TrimmedLength(textForm, left.data(), left.size()),
                                          right.data(), reference::TrimmedLength(textForm, right.data(), right.size()),
                                          0);
        }
        Check(expected == 0 || keys == expected, "one variant's keys against the reference's verdict");
        Check(keys != 0 || expected == 0, "equal keys of texts the reference orders");
    }

    // The multi-level order: with either primary, with and without case.
    for (const uint16_t flags : {uint16_t{0}, uint16_t{3}, INTL_CMP_FOLD_CASE, uint16_t{3 | INTL_CMP_FOLD_CASE}}) {
        const bool fold = (flags & INTL_CMP_FOLD_CASE) != 0;
        const int primary = (flags & 3) == 3 ? 3 : 0;
        int16_t verdict = 9;
        const IntlStatus status = tuIntlStrCmpLevels(handle, cp, l.data, static_cast<uint32_t>(l.size), r.data,
                                                     static_cast<uint32_t>(r.size), flags, &verdict);
        IntlStatus keyStatus = INTL_OK;
        const Bytes a = Key(handle, cp, l, static_cast<uint16_t>(flags | INTL_SORT_LEVELS), &keyStatus);
        if (cp != CP_SJIS && !present[primary]) {
            Check(status == INTL_ERR_NO_SORT_TABLE && verdict == 9 && keyStatus == INTL_ERR_NO_SORT_TABLE,
                  "multi-level order without its primary: status");
            continue;
        }
        Check(status == INTL_OK && keyStatus == INTL_OK, "multi-level status");
        const Bytes b = Key(handle, cp, r, static_cast<uint16_t>(flags | INTL_SORT_LEVELS), &keyStatus);
        Check(keyStatus == INTL_OK && KeyOrder(a, b) == verdict, "multi-level keys against the comparison");
        if (cp == CP_SJIS)
            continue;
        std::vector<const reference::SortRules *> levels = {&rules[primary]};
        for (int variant : {1, 2})
            if (present[variant] && (variant == 1 || !fold))
                levels.push_back(&rules[variant]);
        Check(verdict == reference::CompareLevels(levels, textForm, left.data(), left.size(), right.data(),
                                                  right.size(), !fold),
              "multi-level comparison against the reference");
    }

    Check(tuIntlTerminate(handle) == INTL_OK, "tuIntlTerminate");
    Check(LiveBlocks() == 0, "heap blocks left after terminate");
    ServeTableFile(nullptr, 0);
    return 0;
}
