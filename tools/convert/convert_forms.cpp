// tintl convert: the code forms.  Each block is decoded into UTF-16 by the
// library (single-byte code pages, Shift-JIS) or by the tool (UTF-8,
// UTF-16).  A block ends on a character boundary: an incomplete character
// at its end (a Shift-JIS lead byte, half a UTF-16 unit, a high surrogate,
// the start of a UTF-8 sequence) is carried into the next block.  Decoding
// stops at the first malformed sequence, which the caller reports.
#include "convert/convert.h"

#include "convert/sjis_sse2.h"
#include "format/table_file.h"

#include <algorithm>
#include <bit>

namespace cli {

namespace {

bool IsVietnameseMark(uint16_t u)
{
    return u == 0x0300 || u == 0x0301 || u == 0x0303 || u == 0x0309 || u == 0x0323;
}

// The precomposed letter of base and mark, 0 for none.
uint16_t Compose(uint16_t base, uint16_t mark)
{
    for (const Decomposition &d : kDecompositions)
        if (d.base == base && d.mark == mark)
            return d.precomposed;
    return 0;
}

// Joins each letter and the mark after it into the precomposed letter,
// noting where (c.composed) for the byte offsets.
void ComposeMarks(Converter &c, size_t firstUnit)
{
    size_t to = firstUnit;
    for (size_t k = firstUnit; k < c.units.size(); ++k) {
        uint16_t joined = k + 1 < c.units.size() && IsVietnameseMark(c.units[k + 1])
                              ? Compose(c.units[k], c.units[k + 1])
                              : 0;
        if (joined) {
            c.composed.push_back(to);
            c.units[to++] = joined;
            ++k;
        } else {
            c.units[to++] = c.units[k];
        }
    }
    c.units.resize(to);
}

} // namespace

const Decomposition *FindDecomposition(uint16_t u, const Decomposition **end)
{
    auto less = [](const Decomposition &d, uint16_t v) { return d.precomposed < v; };
    const Decomposition *first = std::lower_bound(std::begin(kDecompositions), std::end(kDecompositions), u, less);
    *end = first;
    while (*end != std::end(kDecompositions) && (*end)->precomposed == u)
        ++*end;
    return first;
}

Form FormOf(uint32_t cp)
{
    switch (cp) {
    case CP_UTF8: return Form::Utf8;
    case CP_UNICODE: return Form::Utf16le;
    case CP_UTF16BE: return Form::Utf16be;
    case CP_SJIS: return Form::Sjis;
    default: return Form::Single;
    }
}

size_t SourceOffset(const Converter &c, const uint8_t *chunk, size_t n, size_t k)
{
    switch (c.fileFrom) {
    case Form::Single:
        // A letter joined with its mark took two bytes.
        return k + static_cast<size_t>(std::lower_bound(c.composed.begin(), c.composed.end(), k) - c.composed.begin());
    case Form::Utf16le:
    case Form::Utf16be: return 2 * k;
    case Form::Sjis: {
        size_t i = 0;
        for (size_t unit = 0; unit < k && i < n; ++unit)
            i += IsSjisLeadByte(chunk[i]) ? 2 : 1;
        return i;
    }
    case Form::Utf8: {
        size_t i = 0;
        for (size_t unit = 0; unit < k && i < n;) {
            int len = Utf8SequenceLength(chunk + i, n - i);
            if (len <= 0)
                break;
            unit += len == 4 ? 2 : 1;
            i += static_cast<size_t>(len);
        }
        return i;
    }
    }
    return 0;
}

std::string SignatureOf(Form form)
{
    switch (form) {
    case Form::Utf8: return "\xEF\xBB\xBF";
    case Form::Utf16le: return "\xFF\xFE";
    case Form::Utf16be: return "\xFE\xFF";
    default: return "";
    }
}

size_t SignatureLength(const Converter &c, const uint8_t *in, size_t n, Form &form)
{
    form = c.from;
    if (c.readSignature) {
        if (n >= 2 && in[0] == 0xFE && in[1] == 0xFF) {
            form = Form::Utf16be;
            return 2;
        }
        form = Form::Utf16le;  // the library's order, without a signature
        return n >= 2 && in[0] == 0xFF && in[1] == 0xFE ? 2 : 0;
    }
    if (!c.removeSignature)
        return 0;
    std::string signature = SignatureOf(form);
    return !signature.empty() && n >= signature.size() && signature.compare(0, signature.size(),
                                                                             reinterpret_cast<const char *>(in),
                                                                             signature.size()) == 0
               ? signature.size()
               : 0;
}

namespace {

bool DecodeSingle(Converter &c, const uint8_t *in, size_t n, Decoded &d)
{
    c.units.resize(n);
    if (!Library(c, tuIntlTranslateStr(c.h, static_cast<CodePageId>(c.fromCp), in, static_cast<uint32_t>(n),
                                       CP_UNICODE, c.units.data(), 0, 0)))
        return false;
    d.consumed = n;
    return true;
}

void DecodeUtf16(Converter &c, const uint8_t *in, size_t n, bool eof, Decoded &d)
{
    size_t whole = n & ~static_cast<size_t>(1);
    bool be = c.fileFrom == Form::Utf16be;
    auto unitAt = [&](size_t i) {
        return static_cast<uint16_t>(be ? in[i] << 8 | in[i + 1] : in[i] | in[i + 1] << 8);
    };
    if (!eof && whole >= 2 && IsHighSurrogate(unitAt(whole - 2)))
        whole -= 2;  // its low surrogate may open the next block
    size_t count = whole / 2;
    c.units.resize(count);
    for (size_t k = 0; k < count; ++k)
        c.units[k] = unitAt(2 * k);
    // A surrogate not in a pair is no character.
    for (size_t k = 0; k < count; ++k) {
        uint16_t u = c.units[k];
        if (!IsHighSurrogate(u) && !IsLowSurrogate(u))
            continue;
        if (IsHighSurrogate(u) && k + 1 < count && IsLowSurrogate(c.units[k + 1])) {
            ++k;
            continue;
        }
        c.units.resize(k);
        d.consumed = 2 * k;
        d.problem = Problem::Malformed;
        d.badLen = 2;
        d.what = IsHighSurrogate(u) ? "malformed UTF-16, a high surrogate without its low one"
                                    : "malformed UTF-16, a low surrogate without its high one";
        return;
    }
    d.consumed = whole;
    if (eof && whole < n) {
        d.problem = Problem::Incomplete;
        d.badLen = n - whole;
    }
}

// The lead-byte range and the bytes no trail byte may be, a bit a byte.
void SjisClasses(const uint8_t *p, uint64_t *lead, uint64_t *notTrail)
{
#if defined(TINTL_TOOL_SJIS_SSE2)
    sjis_sse2::Classes(p, lead, notTrail);
#else
    uint64_t leads = 0, bad = 0;
    for (int j = 0; j < 64; ++j) {
        leads |= static_cast<uint64_t>(IsSjisLeadByte(p[j])) << j;
        bad |= static_cast<uint64_t>(!IsSjisTrailByte(p[j])) << j;
    }
    *lead = leads;
    *notTrail = bad;
#endif
}

// The trail bytes among 64 whose lead-range bytes are lead: a lead byte
// at a character's start takes the byte after it, whatever it is, so a
// run of lead-range bytes is lead, trail, lead, ... from its first, and
// the byte after a run of odd length is a trail byte.  *carry says
// whether the first byte is one (the last step's lead byte took it) and
// is set for the next step.
uint64_t SjisTrails(uint64_t lead, uint64_t *carry)
{
    constexpr uint64_t kEven = 0x5555555555555555u;
    lead &= ~*carry;
    const uint64_t followsLead = lead << 1 | *carry;
    const uint64_t oddStarts = lead & ~kEven & ~followsLead;
    uint64_t evenRuns;
    *carry = __builtin_add_overflow(oddStarts, lead, &evenRuns) ? 1 : 0;
    return (kEven ^ (evenRuns << 1)) & followsLead;
}

// The whole characters at the start of in[0..n), up to the first malformed
// byte; the library decodes them.  64 bytes a step while every trail byte
// is one; the rest, and a step that holds a malformed lead byte, a byte at
// a time.
bool DecodeSjis(Converter &c, const uint8_t *in, size_t n, bool eof, Decoded &d)
{
    size_t i = 0, count = 0;
    uint64_t carry = 0;
    while (n - i > 64) {
        uint64_t lead, notTrail, next = carry;
        SjisClasses(in + i, &lead, &notTrail);
        uint64_t trails = SjisTrails(lead, &next);
        if (trails & notTrail)
            break;
        count += 64 - static_cast<size_t>(std::popcount(trails));
        i += 64;
        carry = next;
    }
    if (carry) {  // the last lead byte is walked again with its trail byte
        --i;
        --count;
    }
    while (i < n) {
        // Every byte but a lead byte is a character of its own, as the
        // owner's table reads them (0x80, 0xA0 and 0xFD-0xFF included); a
        // lead byte needs a trail byte after it.
        if (IsSjisLeadByte(in[i])) {
            if (i + 1 >= n) {
                if (eof) {
                    d.problem = Problem::Incomplete;
                    d.badLen = 1;
                }
                break;
            }
            if (!IsSjisTrailByte(in[i + 1])) {
                // The lead byte is malformed; the byte after it is read
                // again as a character of its own.
                d.problem = Problem::Malformed;
                d.badLen = 1;
                break;
            }
            i += 2;
        } else {
            i += 1;
        }
        ++count;
    }
    if (d.problem == Problem::Malformed)
        d.what = "malformed Shift-JIS";
    c.units.resize(count);
    if (i > 0 && !Library(c, tuIntlTranslateStr(c.h, CP_SJIS, in, static_cast<uint32_t>(i), CP_UNICODE,
                                                 c.units.data(), 0, 0)))
        return false;
    d.consumed = i;
    return true;
}

void DecodeUtf8(Converter &c, const uint8_t *in, size_t n, bool eof, Decoded &d)
{
    c.units.resize(n);
    size_t produced = 0;
    Utf8Stop stop = DecodeUtf8Run(in, n, c.units.data(), &d.consumed, &produced);
    c.units.resize(produced);
    if (stop == Utf8Stop::Malformed) {
        d.problem = Problem::Malformed;
        d.badLen = 1;
        d.what = "malformed UTF-8";
    } else if (stop == Utf8Stop::Incomplete && eof) {
        d.problem = Problem::Incomplete;
        d.badLen = n - d.consumed;
    }
}

// The library reads a byte (or a Shift-JIS pair) that the page leaves
// undefined as U+FFFD, which no page maps a character to: the decoded text
// ends before the first one, reported as a problem of the input.
void StopAtUndefined(Converter &c, const uint8_t *in, Decoded &d)
{
    for (size_t k = FindUnit(c.units.data(), c.units.size(), 0xFFFD); k < c.units.size();) {
        size_t at = SourceOffset(c, in, d.consumed, k);
        d.badLen = c.fileFrom == Form::Sjis && IsSjisLeadByte(in[at]) ? 2 : 1;
        d.consumed = at;
        d.problem = Problem::Malformed;
        d.what = "undefined in " + CodePageLabel(c.fromCp);
        c.units.resize(k);
        return;
    }
}

} // namespace

bool Decode(Converter &c, const uint8_t *in, size_t n, bool eof, Decoded &d)
{
    c.units.clear();
    d = {};
    c.composed.clear();
    switch (c.fileFrom) {
    case Form::Single:
        if (!DecodeSingle(c, in, n, d))
            return false;
        StopAtUndefined(c, in, d);
        if (c.fromCp == kCpVietnamese) {
            // A letter at the end of the block waits for a mark that may follow.
            if (!eof && d.problem == Problem::None && d.consumed > 0 && d.consumed == n) {
                --d.consumed;
                c.units.pop_back();
            }
            ComposeMarks(c, 0);
        }
        return true;
    case Form::Utf16le:
    case Form::Utf16be:
        DecodeUtf16(c, in, n, eof, d);
        return true;
    case Form::Sjis: {
        Decoded whole;
        if (!DecodeSjis(c, in, n, eof, whole))
            return false;
        d = whole;
        Decoded undefined = whole;
        StopAtUndefined(c, in, undefined);
        if (undefined.consumed < whole.consumed)
            d = undefined;
        return true;
    }
    case Form::Utf8:
        DecodeUtf8(c, in, n, eof, d);
        return true;
    }
    return true;
}

} // namespace cli
