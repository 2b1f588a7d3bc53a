// Translation, comparison, split points, highest characters and
// normalisation on the fixed table file, with fuzzed code pages, flags,
// texts and lengths.  Every text and destination ends against a guard page,
// sized to what the call may read or write; results are checked against the
// fixed file's model.
//
// Input: one byte choosing the language (bits 0-1) and the cache bound
// (bits 2-4), then records until the input ends:
//   op (u8), code page A, code page B, flags (u16), number (u16),
//   text length (u16), text.
// A code page is one byte: below 0xF0 it picks one of the fixed file's code
// pages, otherwise a u16 number follows.
#include <cstring>

#include "fixed_table.h"
#include "support.h"
#include "tintl.h"

using namespace fuzz;

namespace {

const Bytes &TableFile()
{
    static const Bytes file = FixedTableFile();
    return file;
}

CodePageId ReadCodePage(Reader &in)
{
    uint8_t pick = in.U8();
    if (pick < 0xF0)
        return FIXED_CODE_PAGES[pick % FIXED_CODE_PAGE_COUNT];
    return in.U16();
}

void Translate(IntlHandle *handle, CodePageId fromCp, CodePageId toCp, const Bytes &text)
{
    const uint32_t n = static_cast<uint32_t>(text.size());
    ExpectedTranslation e = ExpectTranslate(fromCp, toCp, text.data(), n);
    const size_t size = e.bytes.size();
    auto matches = [&](const uint8_t *out) { return size == 0 || std::memcmp(out, e.bytes.data(), size) == 0; };

    for (int round = 0; round < 2; ++round) {  // the second finds its tables resident
        // The second time the text starts at a guard page instead.
        Guarded src(text.data(), n, round == 1);
        src.Protect();
        Guarded dst(size, 0xCC);
        IntlStatus status = tuIntlTranslateStr(handle, fromCp, src.data, n, toCp, dst.data, 0, 0);
        Check(status == e.status, "translation status");
        if (status == INTL_OK)
            Check(matches(dst.data), "translation into a separate buffer");
    }

    // In place: the buffer holds the text and room for the output, no more.
    size_t room = size > n ? size : n;
    Guarded buffer(room, 0xCC);
    if (n)
        std::memcpy(buffer.data, text.data(), n);
    IntlStatus status = tuIntlTranslateStr(handle, fromCp, buffer.data, n, toCp, buffer.data, 0, 0);
    Check(status == e.status, "in-place translation status");
    if (status == INTL_OK)
        Check(matches(buffer.data), "in-place translation");
    else
        Check(n == 0 || std::memcmp(buffer.data, text.data(), n) == 0, "failed translation wrote into its text");
}

void Compare(IntlHandle *handle, const char *language, CodePageId cp, uint16_t flags, uint16_t cut,
             const Bytes &text)
{
    size_t at = text.empty() ? 0 : cut % (text.size() + 1);
    Guarded left(text.data(), at);
    Guarded right(text.data() + at, text.size() - at);
    Guarded same(text.data(), at);
    left.Protect();
    right.Protect();
    same.Protect();
    const uint32_t ln = static_cast<uint32_t>(left.size), rn = static_cast<uint32_t>(right.size);
    IntlStatus expected = ExpectCompareStatus(language, cp, flags);

    int16_t result = 0x7777;
    IntlStatus status = tuIntlStrCmp(handle, cp, left.data, ln, right.data, rn, flags, &result);
    Check(status == expected, "comparison status");
    if (status != INTL_OK) {
        Check(result == 0x7777, "failed comparison wrote a verdict");
        return;
    }
    Check(result == -1 || result == 0 || result == 1, "comparison verdict out of range");
    bool evenUnicode = cp != CP_UNICODE || (ln % 2 == 0 && rn % 2 == 0);
    if (evenUnicode)
        Check(result == ExpectCompare(language, cp, left.data, ln, right.data, rn, flags), "comparison verdict");

    // Swapping the texts (and the tail flags with them) turns the verdict.
    uint16_t swapped = static_cast<uint16_t>((flags & ~0x30) | (flags & INTL_CMP_IGNORE_LEFT_TAIL) << 1 |
                                             (flags & INTL_CMP_IGNORE_RIGHT_TAIL) >> 1);
    int16_t back = 0x7777;
    Check(tuIntlStrCmp(handle, cp, right.data, rn, left.data, ln, swapped, &back) == INTL_OK, "swapped comparison");
    if (evenUnicode)
        Check(back == -result, "comparison is not antisymmetric");

    // Against itself, from buffers that start at a guard page: an
    // expansion of the first character must not read before the text.
    Guarded early(text.data(), at, true);
    Guarded earlySame(text.data(), at, true);
    early.Protect();
    earlySame.Protect();
    int16_t self = 0x7777;
    Check(tuIntlStrCmp(handle, cp, early.data, ln, earlySame.data, ln, flags, &self) == INTL_OK, "self comparison");
    Check(self == 0, "a text does not compare equal to itself");
    Check(tuIntlStrCmp(handle, cp, left.data, ln, same.data, ln, flags, &self) == INTL_OK && self == 0,
          "a text does not compare equal to itself");
}

void Split(IntlHandle *handle, const char *language, CodePageId cp, uint16_t splitLen, const Bytes &text)
{
    Guarded buffer(text.data(), text.size());
    Guarded early(text.data(), text.size(), true);
    buffer.Protect();
    early.Protect();
    const uint16_t total = static_cast<uint16_t>(text.size());
    uint16_t length = total;
    IntlStatus status = tuIntlSplitStr(handle, cp, buffer.data, splitLen, &length);
    uint16_t earlyLength = total;
    Check(tuIntlSplitStr(handle, cp, early.data, splitLen, &earlyLength) == status && earlyLength == length,
          "split depends on where the text lies");
    const uint16_t step = cp == CP_UNICODE ? 2 : 1;
    if (cp != CP_SJIS && cp != CP_NONE && splitLen < step) {
        // No character before the split point: 0, and the text is not read.
        if (status == INTL_OK)
            Check(length == 0, "split point before the first character");
        return;
    }
    if (splitLen > total && cp != CP_SJIS && cp != CP_NONE) {
        // Taken as the total length.
        uint16_t again = total;
        Check(tuIntlSplitStr(handle, cp, buffer.data, total, &again) == status, "split past the end: status");
        Check(status != INTL_OK || length == again, "split past the end is not a split at the end");
        return;
    }
    Check(status == ExpectSplitStatus(language, cp), "split status");
    if (status != INTL_OK)
        return;
    Check(length == ExpectSplit(language, cp, text.data(), total, splitLen), "split point");
}

void Normalize(IntlHandle *handle, CodePageId cp, const Bytes &text)
{
    uint32_t count = static_cast<uint32_t>(cp == CP_UNICODE ? text.size() / 2 : text.size());
    size_t bytes = cp == CP_UNICODE ? 2 * size_t(count) : count;
    Guarded buffer(text.data(), bytes);
    Bytes expected(text.begin(), text.begin() + bytes);
    IntlStatus want = ExpectNormalize(cp, expected, count);
    IntlStatus status = tuIntlNormalizeStr(handle, cp, buffer.data, count);
    Check(status == want, "normalisation status");
    Check(bytes == 0 || std::memcmp(buffer.data, expected.data(), bytes) == 0, "normalised text");
}

void Highest(IntlHandle *handle, const char *language, CodePageId cp, uint16_t flags)
{
    uint8_t want = 0;
    IntlStatus expected = ExpectHighest(language, cp, flags, &want);
    uint8_t highest = 0x11;
    Check(tuIntlHighestChar(handle, cp, flags, &highest) == expected, "highest character status");
    Check(highest == want, "highest character");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in{data, size};
    uint8_t setup = in.U8();
    const char *language = FIXED_LANGUAGES[setup & 3];
    uint16_t cacheLimit = static_cast<uint16_t>((setup >> 2) & 7);

    const Bytes &file = TableFile();
    ServeTableFile(file.data(), file.size());
    IntlHandle *handle = nullptr;
    Check(tuIntlInit("tables", cacheLimit, language, &handle) == INTL_OK, "open the fixed table file");

    for (int records = 0; in.Left() > 0 && records < 64; ++records) {
        uint8_t op = in.U8();
        CodePageId a = ReadCodePage(in);
        CodePageId b = ReadCodePage(in);
        uint16_t flags = in.U16();
        uint16_t number = in.U16();
        size_t n = in.U16();
        if (n > in.Left())
            n = in.Left();
        Bytes text(in.Rest(), in.Rest() + n);
        in.at += n;
        switch (op % 6) {
        case 0: Translate(handle, a, b, text); break;
        case 1: Compare(handle, language, a, flags, number, text); break;
        case 2: Split(handle, language, a, number, text); break;
        case 3: Normalize(handle, a, text); break;
        case 4: Highest(handle, language, a, flags); break;
        case 5:
            Check(tuIntlUnloadTables(handle) == INTL_OK, "unload");
            Translate(handle, a, b, text);
            break;
        }
    }

    Check(tuIntlTerminate(handle) == INTL_OK, "terminate");
    Check(LiveBlocks() == 0, "heap blocks left after terminate");
    Check(OpenFiles() == 0, "table file left open");
    return 0;
}
