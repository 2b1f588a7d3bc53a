// tintl sort: keys taken from a line as sort(1) takes them (-k, -t, -b),
// and the comparison of two lines.
#include "sort/sort.h"

#include <bit>
#include <cstring>

namespace cli::sort {

namespace {

// Blanks separate fields without -t: space, tab and (with -z) newline, at
// the input encoding's bytes for them.
inline bool AsciiBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}
inline bool Blank(const SortSettings &s, char c)
{
    return AsciiBlank(s.ascii[static_cast<unsigned char>(c)]);
}

// Moves p forward by n characters (UTF-8 sequences, or bytes), up to lim.
const char *Advance(const char *p, const char *lim, size_t n, bool utf8)
{
    if (!utf8)
        return static_cast<size_t>(lim - p) < n ? lim : p + n;
    while (n-- && p < lim) {
        ++p;
        while (p < lim && (static_cast<unsigned char>(*p) & 0xC0) == 0x80)
            ++p;
    }
    return p;
}

// Where a key starts: sword fields skipped, blanks (with b), schar
// characters.
const char *KeyStart(const SortSettings &s, const SortKey &key, const char *p, const char *lim, bool utf8)
{
    size_t sword = key.sword;
    if (s.tab >= 0)
        while (p < lim && sword--) {
            while (p < lim && static_cast<unsigned char>(*p) != s.tab)
                ++p;
            if (p < lim)
                ++p;
        }
    else
        while (p < lim && sword--) {
            while (p < lim && Blank(s, *p))
                ++p;
            while (p < lim && !Blank(s, *p))
                ++p;
        }
    if (key.skipStartBlanks)
        while (p < lim && Blank(s, *p))
            ++p;
    return Advance(p, lim, key.schar, utf8);
}

// Where a key ends: after eword fields and echar characters of the next
// (the whole field for echar 0).
const char *KeyEnd(const SortSettings &s, const SortKey &key, const char *p, const char *lim, bool utf8)
{
    if (key.eword == SIZE_MAX)
        return lim;
    size_t eword = key.eword, echar = key.echar;
    if (echar == 0)
        ++eword;
    if (s.tab >= 0)
        while (p < lim && eword--) {
            while (p < lim && static_cast<unsigned char>(*p) != s.tab)
                ++p;
            if (p < lim && (eword || echar))
                ++p;
        }
    else
        while (p < lim && eword--) {
            while (p < lim && Blank(s, *p))
                ++p;
            while (p < lim && !Blank(s, *p))
                ++p;
        }
    if (echar != 0) {
        if (key.skipEndBlanks)
            while (p < lim && Blank(s, *p))
                ++p;
        p = Advance(p, lim, echar, utf8);
    }
    return p;
}

// Appends the library's form of text; false for malformed UTF-8.
bool AppendLibraryText(const SortSettings &s, const char *p, size_t n, std::string &out, size_t *badAt)
{
    if (s.cp == CP_UTF8) {
        size_t at = out.size();
        out.resize(at + 2 * n);
        size_t consumed = 0, produced = 0;
        auto *units = reinterpret_cast<uint16_t *>(out.data() + at);
        if (DecodeUtf8Run(reinterpret_cast<const uint8_t *>(p), n, units, &consumed, &produced) != Utf8Stop::End) {
            *badAt = consumed;
            return false;
        }
        out.resize(at + 2 * produced);
    } else if (s.cp == CP_UTF16BE) {
        size_t at = out.size();
        out.append(p, n);
        for (size_t i = at; i + 1 < out.size(); i += 2)
            std::swap(out[i], out[i + 1]);
    } else
        out.append(p, n);
    return true;
}

// Appends the library's sort key of a key's text (in the library's form
// in text): memcmp of two keys is the order of the key's flags.
bool AppendSortKey(Comparer &c, const SortKey &key, std::string_view text, std::string &out)
{
    const SortSettings &s = *c.s;
    CodePageId cp = static_cast<CodePageId>(s.cp == CP_UTF8 || s.wide ? CP_UNICODE : s.cp);
    uint16_t flags = KeyFlags(s, key);
    size_t at = out.size();
    uint32_t length = 0;
    for (size_t room = 2 * text.size() + 16;;) {
        out.resize(at + room);
        IntlStatus status = tuIntlSortKey(c.h, cp, text.data(), static_cast<uint32_t>(text.size()), flags,
                                          reinterpret_cast<uint8_t *>(out.data() + at), static_cast<uint32_t>(room),
                                          &length);
        if (status == INTL_OK)
            break;
        if (status != INTL_ERR_BUFFER_TOO_SMALL || length == UINT32_MAX || length <= room) {
            c.failure = status;
            out.resize(at);
            return false;
        }
        room = length;
    }
    out.resize(at + length);
    return true;
}

// Appends a key in byte order: the bytes, or UTF-16's units as big-endian
// pairs so that memcmp orders them as units; with fold, a-z as A-Z.
void AppendByteKey(const SortSettings &s, const char *p, size_t n, bool fold, std::string &out)
{
    size_t at = out.size();
    out.append(p, n);
    char *k = out.data() + at;
    if (s.wide) {
        for (size_t i = 0; i + 1 < n; i += 2) {
            if (s.cp == CP_UNICODE)
                std::swap(k[i], k[i + 1]);
            if (fold && k[i] == 0 && k[i + 1] >= 'a' && k[i + 1] <= 'z')
                k[i + 1] = static_cast<char>(k[i + 1] - 'a' + 'A');
        }
    } else if (fold)
        for (size_t i = 0; i < n; ++i)
            k[i] = static_cast<char>(s.upper[static_cast<unsigned char>(k[i])]);
}

} // namespace

namespace {

bool BuildKeys(Comparer &c, std::string_view line, std::string &out, size_t *badAt)
{
    const SortSettings &s = *c.s;
    thread_local std::string text;  // a key's text in the library's form
    size_t start = out.size();
    const char *p = line.data(), *lim = p + line.size();
    if (s.bytes) {
        // Byte order takes the line as it stands, as sort(1) does.
    } else if (s.wide) {
        if (line.size() % 2) {  // an odd byte: not UTF-16
            *badAt = line.size() - 1;
            return false;
        }
        // A carriage return before the newline does not take part.
        if (!s.zero && line.size() >= 2 &&
            (s.cp == CP_UNICODE ? lim[-2] == '\r' && lim[-1] == 0 : lim[-2] == 0 && lim[-1] == '\r'))
            lim -= 2;
    } else if (!s.zero && p < lim && s.ascii[static_cast<unsigned char>(lim[-1])] == '\r')
        lim -= 1;
    size_t count = s.keys.size();
    out.resize(start + 4 * count, '\0');
    bool utf8 = s.cp == CP_UTF8 && !s.bytes;  // byte order counts bytes, as sort(1) does
    for (size_t i = 0; i < count; ++i) {
        const SortKey &key = s.keys[i];
        const char *b = p, *e = lim;
        if (key.sword || key.schar || key.skipStartBlanks)
            b = KeyStart(s, key, p, lim, utf8);
        if (key.eword != SIZE_MAX)
            e = KeyEnd(s, key, p, lim, utf8);
        if (e < b)
            e = b;
        size_t at = out.size();
        if (key.numeric) {  // as ASCII, which CompareNumbers reads
            out.resize(at + static_cast<size_t>(e - b));
            for (size_t k = 0; k < static_cast<size_t>(e - b); ++k)
                out[at + k] = static_cast<char>(s.ascii[static_cast<unsigned char>(b[k])]);
        } else if (s.bytes)
            AppendByteKey(s, b, static_cast<size_t>(e - b), key.fold, out);
        else {
            text.clear();
            if (!AppendLibraryText(s, b, static_cast<size_t>(e - b), text, badAt)) {
                *badAt += static_cast<size_t>(b - p);
                out.resize(start);
                return false;
            }
            if (!AppendSortKey(c, key, text, out)) {
                *badAt = 0;  // not the line's fault: the caller sees c.failure
                out.resize(start);
                return false;
            }
        }
        auto length = static_cast<uint32_t>(out.size() - at);
        std::memcpy(out.data() + start + 4 * i, &length, 4);
    }
    return true;
}

} // namespace

bool AppendRecord(Comparer &c, std::string_view line, std::string &block, size_t *badAt)
{
    block.append(line);
    return BuildKeys(c, line, block, badAt);
}

uint64_t KeyPrefix(const SortSettings &s, const char *block, uint32_t length, bool bad)
{
    if (bad || s.keys.empty() || s.keys[0].numeric)
        return 0;
    const char *keys = block + length;
    uint32_t n;
    std::memcpy(&n, keys, 4);
    const unsigned char *k = reinterpret_cast<const unsigned char *>(keys + 4 * s.keys.size());
    if (n >= 8) {
        uint64_t prefix;
        std::memcpy(&prefix, k, 8);
        if constexpr (std::endian::native == std::endian::little)
            prefix = __builtin_bswap64(prefix);
        return prefix;
    }
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < n ? k[i] : 0);
    return prefix;
}

size_t RecordSize(const SortSettings &s, const Record &r)
{
    size_t size = r.length;
    if (r.bad)
        return size;
    const char *keys = KeysOf(r);
    size += 4 * s.keys.size();
    for (size_t i = 0; i < s.keys.size(); ++i) {
        uint32_t length;
        std::memcpy(&length, keys + 4 * i, 4);
        size += length;
    }
    return size;
}

std::string_view FirstKey(const SortSettings &s, const Record &r)
{
    uint32_t length;
    std::memcpy(&length, KeysOf(r), 4);
    return {KeysOf(r) + 4 * s.keys.size(), length};
}

int CompareNumbers(std::string_view a, std::string_view b)
{
    struct Number {
        bool negative = false;
        std::string_view integer, fraction;  // without leading / trailing zeros
    };
    auto parse = [](std::string_view t) {
        Number n;
        size_t i = 0;
        while (i < t.size() && AsciiBlank(static_cast<unsigned char>(t[i])))
            ++i;
        if (i < t.size() && t[i] == '-') {
            n.negative = true;
            ++i;
        }
        while (i < t.size() && t[i] == '0')
            ++i;
        size_t digits = i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            ++i;
        n.integer = t.substr(digits, i - digits);
        if (i < t.size() && t[i] == '.') {
            size_t from = ++i;
            while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
                ++i;
            n.fraction = t.substr(from, i - from);
            while (!n.fraction.empty() && n.fraction.back() == '0')
                n.fraction.remove_suffix(1);
        }
        if (n.integer.empty() && n.fraction.empty())
            n.negative = false;  // -0 is 0
        return n;
    };
    Number x = parse(a), y = parse(b);
    if (x.negative != y.negative)
        return x.negative ? -1 : 1;
    int magnitude;
    if (x.integer.size() != y.integer.size())
        magnitude = x.integer.size() < y.integer.size() ? -1 : 1;
    else if (int d = x.integer.compare(y.integer); d != 0)
        magnitude = d < 0 ? -1 : 1;
    else if (int f = x.fraction.compare(y.fraction); f != 0)
        magnitude = f < 0 ? -1 : 1;
    else
        magnitude = 0;
    return x.negative ? -magnitude : magnitude;
}

int CompareRecords(Comparer &c, const Record &a, const Record &b, bool lastResort)
{
    const SortSettings &s = *c.s;
    auto bytes = [&] {
        int d = std::memcmp(a.text, b.text, std::min(a.length, b.length));
        if (d == 0)
            d = a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
        return d < 0 ? -1 : d > 0 ? 1 : 0;
    };
    if (a.bad || b.bad) {
        int d = a.bad != b.bad ? (a.bad ? 1 : -1) : bytes();
        return s.reverse ? -d : d;
    }
    if (a.prefix != b.prefix) {  // the first key decides (KeyPrefix is 0 where it is not memcmp's)
        int d = a.prefix < b.prefix ? -1 : 1;
        return s.keys[0].reverse ? -d : d;
    }
    size_t count = s.keys.size();
    const char *keysA = KeysOf(a), *keysB = KeysOf(b);
    const char *ka = keysA + 4 * count, *kb = keysB + 4 * count;
    for (size_t i = 0; i < count; ++i) {
        uint32_t la, lb;
        std::memcpy(&la, keysA + 4 * i, 4);
        std::memcpy(&lb, keysB + 4 * i, 4);
        const SortKey &key = s.keys[i];
        int d;
        if (key.numeric)
            d = CompareNumbers({ka, la}, {kb, lb});
        else {  // sort keys and byte-order keys alike
            d = std::memcmp(ka, kb, std::min(la, lb));
            d = d < 0 ? -1 : d > 0 ? 1 : la < lb ? -1 : la > lb ? 1 : 0;
        }
        if (key.reverse)
            d = -d;
        if (d)
            return d;
        ka += la;
        kb += lb;
    }
    if (!lastResort)
        return 0;
    int d = bytes();
    return s.reverse ? -d : d;
}

} // namespace cli::sort
