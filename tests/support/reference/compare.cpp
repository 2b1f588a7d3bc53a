/*
 * Compares two texts by sort rules one character at a time, without tables built ahead. Text turns
 * bytes into characters, a Cursor walks them, and Weigh turns each into a weight, moving the
 * cursor for expansions and contractions. Pass runs both cursors in step until weights differ or a
 * text ends. Compare adds a second pass when an expansion was met in a tie; CompareLevels instead
 * runs the first pass over several rule sets and can finish on the raw code units.
 */
#include "reference/compare.h"

#include "tintl.h"

namespace reference {

namespace {

constexpr uint16_t UNLISTED = 0x0FFF;

struct Text {
    const uint8_t *bytes;
    size_t size;  // in bytes
    TextForm form;

    // An odd last byte of UTF-16 is no character here, yet RestFrom still looks at it: with 3
    // bytes Length is 1 and RestFrom(1) tests bytes[2].
    int64_t Length() const { return static_cast<int64_t>(form.toUnicode ? size : size / 2); }
    uint16_t At(int64_t i) const
    {
        const size_t at = static_cast<size_t>(i);
        return form.toUnicode ? (*form.toUnicode)[bytes[at]]
                              : static_cast<uint16_t>(bytes[2 * at] | bytes[2 * at + 1] << 8);
    }
    // Whether anything but zero bytes follows character i.
    bool RestFrom(int64_t i) const
    {
        for (size_t at = static_cast<size_t>(i) * (form.toUnicode ? 1 : 2); at < size; ++at)
            if (bytes[at] != 0)
                return true;
        return false;
    }
};

struct Cursor {
    const Text *text;
    int64_t at = 0;       // may stand one character before the start
    uint16_t queued = 0;  // an expansion's second character, weighed next
    uint32_t chain = 0;   // expansions in a row without reading the text
};

uint16_t Weight(const SortRules &m, uint16_t u)
{
    return u < m.weights.size() ? m.weights[u] : UNLISTED;
}

// Expects c.at on the character being weighed and may move it; Pass adds one afterwards in either
// case.
uint16_t Weigh(const SortRules &m, Cursor &c, uint16_t weight, bool pass2, bool &expansionSeen)
{
    // The top two bits mark an expansion and the low 14 are its index, so 0xC005 is entry 5. The
    // chain limit ends expansions whose second characters keep expanding.
    if ((weight & 0xC000) == 0xC000) {
        expansionSeen = true;
        size_t index = weight & 0x3FFF;
        if (pass2 || index >= m.expansions.size() || c.chain >= m.expansions.size())
            return UNLISTED;
        ++c.chain;
        const tablefile::Expansion &e = m.expansions[index];
        if (e.second != 0) {
            c.queued = e.second;
            // Cancels the step Pass takes next, so the cursor stays on this character while the
            // second one is weighed.
            c.at -= 1;
        }
        return Weight(m, e.first);
    }
    // Top bits 101 mark a contraction: 0xA003 gives k = 3. Entry k holds the weight of the
    // character alone, and the entries after it with the same first character list its pairs.
    if ((weight & 0xE000) == 0xA000) {
        size_t k = weight & 0x5FFF;
        if (k >= m.contractions.size())
            return UNLISTED;
        uint16_t result = m.contractions[k].weight;
        const Text &t = *c.text;
        if (c.at + 1 >= t.Length())
            return result;
        for (++k; k < m.contractions.size() && m.contractions[k].first == t.At(c.at); ++k) {
            if (m.contractions[k].second == t.At(c.at + 1)) {
                c.at += 1;
                return m.contractions[k].weight;
            }
        }
        return result;
    }
    return weight;
}

int Pass(const SortRules &m, const Text &left, const Text &right, uint16_t flags, bool pass2, bool &expansionSeen,
         bool byChar = true)
{
    Cursor l{&left}, r{&right};
    const int64_t lend = left.Length(), rend = right.Length();
    // A queued character comes before the text and leaves chain as it is; only reading the text
    // resets it.
    auto take = [&](Cursor &c) {
        if (c.queued != 0) {
            uint16_t q = c.queued;
            c.queued = 0;
            return q;
        }
        c.chain = 0;
        uint16_t u = c.text->At(c.at);
        return pass2 && u < m.norm.size() ? m.norm[u] : u;
    };
    for (;;) {
        // Trailing zero bytes count as nothing. A right side still inside an expansion has its
        // cursor on that character, so the rest is not empty and the left sorts first.
        if (l.at >= lend)
            return (flags & INTL_CMP_IGNORE_RIGHT_TAIL) == 0 && right.RestFrom(r.at) ? -1 : 0;
        if (r.at >= rend)
            return (flags & INTL_CMP_IGNORE_LEFT_TAIL) == 0 && left.RestFrom(l.at) ? 1 : 0;
        uint16_t lc = take(l), rc = take(r);
        uint16_t lw = Weigh(m, l, Weight(m, lc), pass2, expansionSeen);
        uint16_t rw = Weigh(m, r, Weight(m, rc), pass2, expansionSeen);
        if (lw != rw)
            return lw > rw ? 1 : -1;
        // Two unlisted characters share one weight, so their codes decide unless byChar is off.
        if (lw == UNLISTED && lc != rc && byChar)
            return lc > rc ? 1 : -1;
        ++l.at;
        ++r.at;
        // The left's last character has a second half pending, which belongs to the ignored tail:
        // a tie, whatever the right still holds.
        if ((flags & INTL_CMP_IGNORE_LEFT_TAIL) != 0 && l.queued != 0 && l.at + 1 >= lend)
            return 0;
        if ((flags & INTL_CMP_IGNORE_RIGHT_TAIL) != 0 && r.queued != 0 && r.at + 1 >= rend)
            return 0;
    }
}

} // namespace

int Compare(const SortRules &rules, TextForm form, const uint8_t *left, size_t leftLen, const uint8_t *right,
            size_t rightLen, uint16_t flags)
{
    const Text l{left, leftLen, form}, r{right, rightLen, form};
    bool expansionSeen = false;
    int verdict = Pass(rules, l, r, flags, false, expansionSeen);
    // A tie through an expansion needs the second pass, where expanding characters weigh UNLISTED
    // and so part from their spelled-out form.
    if (verdict != 0 || !expansionSeen)
        return verdict;
    return Pass(rules, l, r, flags, true, expansionSeen);
}

int FirstPass(const SortRules &rules, TextForm form, const uint8_t *left, size_t leftLen, const uint8_t *right,
              size_t rightLen, uint16_t flags, bool byChar)
{
    const Text l{left, leftLen, form}, r{right, rightLen, form};
    bool expansionSeen = false;
    return Pass(rules, l, r, flags, false, expansionSeen, byChar);
}

size_t TrimmedLength(TextForm form, const uint8_t *text, size_t length)
{
    const size_t width = form.toUnicode ? 1 : 2;
    // Drops an odd byte first, so the loop sees whole characters: 61 00 00 00 07 becomes 4 bytes,
    // then 2.
    length -= length % width;
    while (length >= width && text[length - 1] == 0 && text[length - width] == 0)
        length -= width;
    return length;
}

int CompareLevels(const std::vector<const SortRules *> &levels, TextForm form, const uint8_t *left, size_t leftLen,
                  const uint8_t *right, size_t rightLen, bool codeUnits)
{
    const size_t l = TrimmedLength(form, left, leftLen), r = TrimmedLength(form, right, rightLen);
    for (size_t i = 0; i < levels.size(); ++i) {
        // Only the first level separates unlisted characters by code; later levels take them as
        // equal.
        const int verdict = FirstPass(*levels[i], form, left, l, right, r, 0, i == 0);
        if (verdict != 0)
            return verdict;
    }
    if (!codeUnits)
        return 0;
    const size_t width = form.toUnicode ? 1 : 2;
    // Uses the untrimmed lengths, so a text with an extra trailing zero sorts after the one
    // without it.
    const size_t a = leftLen / width, b = rightLen / width;
    for (size_t i = 0; i < a && i < b; ++i) {
        const unsigned x = width == 1 ? left[i] : left[2 * i] | left[2 * i + 1] << 8;
        const unsigned y = width == 1 ? right[i] : right[2 * i] | right[2 * i + 1] << 8;
        if (x != y)
            return x > y ? 1 : -1;
    }
    return a == b ? 0 : a > b ? 1 : -1;
}

std::vector<uint8_t> Utf16(const std::vector<uint16_t> &chars)
{
    std::vector<uint8_t> bytes;
    for (uint16_t u : chars) {
        bytes.push_back(static_cast<uint8_t>(u));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    return bytes;
}

} // namespace reference
