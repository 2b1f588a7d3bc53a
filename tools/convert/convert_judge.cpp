// tintl convert: UTF-16 into the target, judged character by character.
//
// The library reports no replacements, so the tool judges each UTF-16
// unit once per run: it encodes the unit alone and decodes the result
// back; a unit that does not come back (a "?" or a fallback stand-in) is
// one the target lacks.  The verdicts are kept in a 64 Ki-entry table with
// the library's output for each unit, so a block costs one array read per
// character.
#include "convert/convert.h"

#include "convert/exact_avx2.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cli {

namespace {

struct StandIn {
    uint32_t cp;
    const char *ascii;
};
#include "standins.inc"

} // namespace

const char *FindStandIn(uint32_t cp)
{
    auto it = std::lower_bound(std::begin(kStandIns), std::end(kStandIns), cp,
                               [](const StandIn &s, uint32_t c) { return s.cp < c; });
    return it != std::end(kStandIns) && it->cp == cp ? it->ascii : nullptr;
}

void ListStandIns(FILE *out)
{
    for (const StandIn &s : kStandIns) {
        uint16_t units[2] = {static_cast<uint16_t>(s.cp), 0};
        size_t n = 1;
        if (s.cp > 0xFFFF) {
            units[0] = static_cast<uint16_t>(0xD800 + ((s.cp - 0x10000) >> 10));
            units[1] = static_cast<uint16_t>(0xDC00 + ((s.cp - 0x10000) & 0x3FF));
            n = 2;
        }
        std::fprintf(out, "%s\t%s\t%s\n", CharName(s.cp).c_str(), UnitsToUtf8({units, n}).c_str(), s.ascii);
    }
}

bool Library(Converter &c, IntlStatus status)
{
    if (status == INTL_OK)
        return true;
    Error("%s", StatusText(status).c_str());
    c.failed = true;
    return false;
}

namespace {

// Judges unit u: encoded alone, does it come back?
bool Judge(Converter &c, uint16_t u)
{
    uint16_t src = u;
    uint8_t a[4] = {0xAA, 0xAA, 0xAA, 0xAA}, b[4] = {0x55, 0x55, 0x55, 0x55};
    if (!Library(c, tuIntlTranslateStr(c.h, CP_UNICODE, &src, 2, static_cast<CodePageId>(c.toCp), a, 0, 0)) ||
        !Library(c, tuIntlTranslateStr(c.h, CP_UNICODE, &src, 2, static_cast<CodePageId>(c.toCp), b, 0, 0)))
        return false;
    // A byte is written when both canaries were overwritten alike.
    uint8_t len = c.to == Form::Sjis && a[1] == b[1] ? 2 : 1;
    bool exact;
    if (c.haveReverse) {
        uint16_t back[4] = {0, 0, 0, 0};
        if (!Library(c, tuIntlTranslateStr(c.h, static_cast<CodePageId>(c.toCp), a, len, CP_UNICODE, back, 0, 0)))
            return false;
        exact = back[0] == u;
    } else {
        exact = !(len == 1 && a[0] == '?' && u != '?');
    }
    c.verdict[u] = exact ? kExact : kLossy;
    c.outLen[u] = len;
    c.outBytes[u] = static_cast<uint16_t>(a[0] | (len == 2 ? a[1] << 8 : 0));
    c.exactOut[u] = exact ? kExactEntry | static_cast<uint32_t>(len) << 16 | c.outBytes[u] : 0;
    return true;
}

} // namespace

bool NewTables(Converter &c)
{
    constexpr size_t kUnits = 65536;
    c.tables.reset(static_cast<uint8_t *>(std::calloc(kUnits, 8)));
    if (!c.tables) {
        Error("%s", StatusText(INTL_ERR_NO_MEMORY).c_str());
        return false;
    }
    uint8_t *at = c.tables.get();
    c.exactOut = reinterpret_cast<uint32_t *>(at);
    c.outBytes = reinterpret_cast<uint16_t *>(at + 4 * kUnits);
    c.verdict = at + 6 * kUnits;
    c.outLen = at + 7 * kUnits;
    return true;
}

bool JudgeAscii(Converter &c)
{
    c.identityBelow = 0;
    for (uint16_t u = 0; u < 0x80; ++u) {
        if (!Judge(c, u))
            return false;
        if (c.identityBelow == u && c.exactOut[u] == (kExactEntry | 1u << 16 | u))
            c.identityBelow = static_cast<uint16_t>(u + 1);
    }
    // A single-byte page's upper half: the Latin-1 end it has as it is.
    c.identityFrom = 0x100;
    if (c.to == Form::Single) {
        for (uint16_t u = 0xFF; u >= 0x80; --u) {
            if (!Judge(c, u))
                return false;
            if (c.exactOut[u] != (kExactEntry | 1u << 16 | u))
                break;
            c.identityFrom = u;
        }
    }
    c.asciiJudged = true;
    return true;
}

bool Write(Converter &c, const void *data, size_t size)
{
    if (size && !c.signature.empty()) {
        std::string signature;
        signature.swap(c.signature);
        if (!Write(c, signature.data(), signature.size()))
            return false;
    }
    if (!WriteOutput(c.output, data, size)) {
        c.failed = true;
        return false;
    }
    return true;
}

bool Report(Converter &c, Kind kind)
{
    uint64_t n = ++c.counts[static_cast<int>(kind)];
    return !c.silent && n <= kMessageLimit;
}

void ReportRest(Converter &c)
{
    if (c.silent)
        return;
    uint64_t lossy = c.counts[static_cast<int>(Kind::Lossy)], malformed = c.counts[static_cast<int>(Kind::Malformed)];
    if (lossy > kMessageLimit)
        Error("%s: %llu more characters not in %s %s", DisplayName(c.name).c_str(),
              static_cast<unsigned long long>(lossy - kMessageLimit), CodePageLabel(c.toCp).c_str(),
              c.drop ? "dropped" : "replaced");
    if (malformed > kMessageLimit)
        Error("%s: %llu more malformed sequences dropped", DisplayName(c.name).c_str(),
              static_cast<unsigned long long>(malformed - kMessageLimit));
}

namespace {

std::string Replacement(const Converter &c, uint8_t written)
{
    if (c.drop)
        return "dropped";
    if (written >= 0x20 && written < 0x7F)
        return std::string("replaced by \"") + static_cast<char>(written) + "\"";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", written);
    return std::string("replaced by byte ") + hex;
}

void ReportLossy(Converter &c, uint64_t offset, uint32_t ch, const std::string &how)
{
    Error("%s: byte %llu: %s is not in %s, %s", DisplayName(c.name).c_str(), static_cast<unsigned long long>(offset),
          CharName(ch).c_str(), CodePageLabel(c.toCp).c_str(), how.c_str());
}

// Whether every character of a stand-in is exact in the target.
bool StandInFits(Converter &c, const char *ascii)
{
    for (const char *p = ascii; *p; ++p) {
        auto u = static_cast<uint8_t>(*p);
        if (c.verdict[u] == kUnknown && !Judge(c, u))
            return false;
        if (c.verdict[u] != kExact)
            return false;
    }
    return true;
}

// Writes the library's output of in[0..m) from the table while the units
// are judged exact; returns how many were written and advances *out.  A
// function of its own, so that the loop keeps its pointers in registers.
[[gnu::noinline]] size_t WriteExact(const uint16_t *in, size_t m, const uint32_t *exactOut, uint8_t **out)
{
    uint8_t *p = *out;
    size_t k = 0;
    for (; k < m; ++k) {
        uint32_t entry = exactOut[in[k]];
        if (entry == 0)
            break;
        p[0] = static_cast<uint8_t>(entry);
        p[1] = static_cast<uint8_t>(entry >> 8);
        p += entry >> 16 & 3;
    }
    *out = p;
    return k;
}

// The same into a single-byte page, one byte a unit: eight units a step,
// checked together.
[[gnu::noinline]] size_t WriteExactBytes(const uint16_t *in, size_t m, const uint32_t *exactOut,
                                         uint16_t identityBelow, uint16_t identityFrom, uint8_t **out)
{
    uint8_t *p = *out;
    size_t k = 0;
#if defined(TINTL_TOOL_EXACT_AVX2)
    if (BestSimd() == Simd::Avx2) {
        // A page with Latin-1's upper end at its own bytes (1252, 1254...)
        // without tables for most units; the others (1251...) gathered.
        const bool latin = identityBelow && identityFrom < 0x100;
        k = latin ? exact_avx2::WriteMostlyAsIs(in, m, exactOut, identityBelow, identityFrom, p) : 0;
        if (!latin || k == m - m % 16)  // else stopped at a unit not exact
            k += exact_avx2::WriteBytes(in + k, m - k, exactOut, identityBelow, p + k);
        p += k;
    }
#else
    (void)identityBelow;
    (void)identityFrom;
#endif
    for (; m - k >= 8; k += 8, p += 8) {
        uint32_t e[8], all = kExactEntry;
        for (int j = 0; j < 8; ++j) {
            e[j] = exactOut[in[k + j]];
            all &= e[j];
        }
        if (!all)
            break;
        for (int j = 0; j < 8; ++j)
            p[j] = static_cast<uint8_t>(e[j]);
    }
    *out = p;
    return k + WriteExact(in + k, m - k, exactOut, out);
}

// Where the units came from: the block decoded, which starts at byte base
// of the file.
struct Source {
    const uint8_t *chunk;
    size_t chunkLen;
    uint64_t base;
};

// The character at unit k: a pair's code point, else the unit.
uint32_t CharAt(const Buffer<uint16_t> &units, size_t k)
{
    uint32_t ch = units[k];
    if (IsHighSurrogate(units[k]) && k + 1 < units.size() && IsLowSurrogate(units[k + 1]))
        ch = 0x10000 + ((ch - 0xD800) << 10) + (units[k + 1] - 0xDC00u);
    return ch;
}

void ReportAt(Converter &c, const Source &from, size_t k, const std::string &how)
{
    if (Report(c, Kind::Lossy))  // counted, not located
        ReportLossy(c, from.base + SourceOffset(c, from.chunk, from.chunkLen, k), CharAt(c.units, k), how);
}

// The Unicode targets, which lack only lone surrogates (UTF-8).
bool EncodeUnicode(Converter &c, const Source &from)
{
    const Buffer<uint16_t> &units = c.units;
    size_t m = units.size();
    if (c.to == Form::Utf16le)
        return Write(c, units.data(), 2 * m);
    if (c.to == Form::Utf16be) {
        c.out.resize(2 * m);
        for (size_t k = 0; k < m; ++k) {
            c.out[2 * k] = static_cast<uint8_t>(units[k] >> 8);
            c.out[2 * k + 1] = static_cast<uint8_t>(units[k]);
        }
        return Write(c, c.out.data(), 2 * m);
    }
    c.out.resize(3 * m);
    uint8_t *p = c.out.data();
    for (size_t k = 0; k < m;) {
        k += EncodeUtf8Run(units.data() + k, m - k, &p);  // up to a surrogate
        if (k == m)
            break;
        uint16_t u = units[k];
        bool lone = (IsHighSurrogate(u) && !(k + 1 < m && IsLowSurrogate(units[k + 1]))) || IsLowSurrogate(u);
        if (lone) {
            ReportAt(c, from, k, Replacement(c, '?'));
            if (!c.drop)
                *p++ = '?';
            ++k;
            continue;
        }
        size_t used;
        p += PutUtf8(p, &units[k], m - k, &used);
        k += used;
    }
    return Write(c, c.out.data(), static_cast<size_t>(p - c.out.data()));
}

// Writes the lost unit k at *p: its //TRANSLIT stand-in when every
// character of it is in the target, else the library's own answer, or
// nothing with -c (which drops only what has no stand-in); reports it.  False after a library failure.
bool PutLost(Converter &c, const Source &from, size_t k, uint8_t *&p)
{
    const Buffer<uint16_t> &units = c.units;
    size_t m = units.size();
    uint16_t u = units[k];
    if (c.toCp == kCpVietnamese) {
        // A letter the page lacks, as its base letter and mark: nothing lost.
        const Decomposition *end;
        for (const Decomposition *d = FindDecomposition(u, &end); d != end; ++d) {
            if ((c.verdict[d->base] == kUnknown && !Judge(c, d->base)) ||
                (c.verdict[d->mark] == kUnknown && !Judge(c, d->mark)))
                return false;
            if (c.verdict[d->base] == kExact && c.verdict[d->mark] == kExact) {
                for (uint16_t part : {d->base, d->mark}) {
                    uint16_t bytes = c.outBytes[part];
                    p[0] = static_cast<uint8_t>(bytes);
                    p[1] = static_cast<uint8_t>(bytes >> 8);
                    p += c.outLen[part];
                }
                return true;
            }
        }
    }
    const char *standIn = c.translit ? FindStandIn(CharAt(units, k)) : nullptr;
    if (standIn && !StandInFits(c, standIn)) {
        if (c.failed)
            return false;
        standIn = nullptr;
    }
    if (!standIn) {
        ReportAt(c, from, k, Replacement(c, static_cast<uint8_t>(c.outBytes[u])));
        if (!c.drop) {
            uint16_t bytes = c.outBytes[u];
            p[0] = static_cast<uint8_t>(bytes);
            p[1] = static_cast<uint8_t>(bytes >> 8);
            p += c.outLen[u];
        }
        return true;
    }
    ReportAt(c, from, k, std::string("replaced by \"") + standIn + "\"");
    size_t length = std::strlen(standIn), at = static_cast<size_t>(p - c.out.data());
    if (at + 2 * length + 2 * (m - k) + 1 > c.out.size()) {
        c.out.resize(at + 2 * length + 2 * (m - k) + 1);
        p = c.out.data() + at;
    }
    for (size_t i = 0; i < length; ++i) {
        auto b = static_cast<uint8_t>(standIn[i]);
        uint16_t bytes = c.outBytes[b];
        p[0] = static_cast<uint8_t>(bytes);
        p[1] = static_cast<uint8_t>(bytes >> 8);
        p += c.outLen[b];
    }
    return true;
}

// Single-byte and Shift-JIS targets.  Each unit's output is the library's
// own, kept when the unit was judged: into these code pages every
// character is translated by itself, whatever stands around it.  Runs of
// exact units are copied from the table; each lost one is reported, then
// dropped (-c) or replaced; a lost pair is one character, with one message
// and one stand-in.
bool EncodeTable(Converter &c, const Source &from)
{
    const Buffer<uint16_t> &units = c.units;
    size_t m = units.size();
    if (!c.asciiJudged && !JudgeAscii(c))
        return false;
    c.out.resize(2 * m + 1);
    uint8_t *p = c.out.data();
    for (size_t k = 0; k < m;) {
        k += c.to == Form::Single ? WriteExactBytes(units.data() + k, m - k, c.exactOut, c.identityBelow, c.identityFrom, &p)
                                  : WriteExact(units.data() + k, m - k, c.exactOut, &p);
        if (k == m)
            break;
        uint16_t u = units[k];
        if (c.verdict[u] == kUnknown) {
            if (!Judge(c, u))
                return false;
            continue;
        }
        bool secondOfPair = IsLowSurrogate(u) && k > 0 && IsHighSurrogate(units[k - 1]) &&
                            c.verdict[units[k - 1]] == kLossy;
        if (!secondOfPair && !PutLost(c, from, k, p))
            return false;
        ++k;
    }
    return Write(c, c.out.data(), static_cast<size_t>(p - c.out.data()));
}

} // namespace

bool Encode(Converter &c, const uint8_t *chunk, size_t chunkLen, uint64_t base)
{
    if (c.units.empty())
        return true;
    const Source from{chunk, chunkLen, base};
    switch (c.to) {
    case Form::Utf16le:
    case Form::Utf16be:
    case Form::Utf8:
        return EncodeUnicode(c, from);
    case Form::Sjis:
    case Form::Single:
        break;
    }
    return EncodeTable(c, from);
}

} // namespace cli
