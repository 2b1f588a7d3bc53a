// Sort keys: an order's levels (levels.h) as one byte string whose memcmp
// order is the order; the bytes are laid out in format/sort_key.h.
//
// A level of one variant, the primary level, Shift-JIS bytes and their code
// units are written step after step, each step's weight as its code from
// the level's window base, followed for a WEIGHT_UNLISTED weight by the
// step's character (two bytes, high first) where the level orders unlisted
// weights by character.  Two texts whose levels agree so far have written
// the same bytes, so the next step orders them as its weight does.
//
// The tie levels of the multi-level order (and its code units) are read
// only where the levels before them tie, that is where both texts have the
// same steps there.  Each of their steps is written as its difference from
// a reference that those steps give: for step i of the accents or case
// level, the least weight that a character has at this level among those
// weighing alone what step i of the level before weighs; for code unit i,
// the least character (byte, for single-byte text) weighing alone what step
// i of the last level weighs (0 where there is no such step or character).
// Equal references on both sides keep the order, and most differences are
// 0: a plain letter of its kind, a character that is the first of its
// weight.  Runs of zero differences take one byte, and a stream of as many
// zeros as the level before has steps takes none: the tie header before
// the streams names the first that differs (see TieHeaders).  The
// references are found by a scan of the tables, once per weight: the handle
// keeps them (keyMemo*).
#include <cstring>

#include "collate/levels.h"
#include "format/sort_key.h"
#include "store/store.h"

namespace {

// The key as it is written: bytes past the capacity are counted, not
// written.
struct KeyWriter {
    uint8_t *key;
    uint32_t capacity;
    uint64_t length;
};

inline void Put(KeyWriter &w, uint8_t b)
{
    if (w.length < w.capacity)
        w.key[w.length] = b;
    ++w.length;
}

inline void PutCode(KeyWriter &w, const uint8_t *code, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        Put(w, code[i]);
}

inline void PutStep(KeyWriter &w, uint32_t weight, uint32_t base)
{
    uint8_t code[3];
    PutCode(w, code, KeyStepCode(weight, base, code));
}

void PutRun(KeyWriter &w, uint32_t zeros, bool thenMore)
{
    for (; zeros > KEY_RUN_MAX; zeros -= KEY_RUN_MAX)
        Put(w, KEY_RUN_MORE);
    if (zeros != 0)
        Put(w, thenMore ? static_cast<uint8_t>(KEY_RUN_THEN_MORE - zeros)
                        : static_cast<uint8_t>(KEY_RUN_THEN_LESS + zeros - 1));
}

void PutResidual(KeyWriter &w, int32_t r)
{
    uint8_t code[3];
    PutCode(w, code, KeyDifferenceCode(r, code));
}

// The tie headers of a multi-level key: one before the tie streams, and one
// after each stream that is not exactly as many zeros as the level before
// has steps, for the streams after it.  Such a zero stream writes nothing:
// the header that stands open counts it.
struct TieHeaders {
    KeyWriter &w;
    uint64_t header = 0;  // where the open header goes
    int zeros = 0;        // zero streams since it
    explicit TieHeaders(KeyWriter &writer) : w(writer) { Open(); }
    void Open()
    {
        header = w.length;
        zeros = 0;
        Put(w, KEY_TIES_ZERO);
    }
    // A stream whose differences were written after the open header ended,
    // in order (-1, 0, 1) against the zeros.
    void Close(int order)
    {
        if (order == 0) {
            w.length = header + 1;
            ++zeros;
            return;
        }
        if (header < w.capacity)
            w.key[header] = order < 0 ? KeyTiesBelow(zeros + 1) : KeyTiesAbove(zeros + 1);
        Open();
    }
    // After the last stream: a header with no stream after it goes.
    void Finish()
    {
        if (zeros == 0)
            w.length = header;
    }
};

// Writes a tie stream's differences one at a time after the open tie
// header, holding back runs of zeros until what follows them is known, and
// closes the stream by where it stands against n zeros.
struct Residuals {
    TieHeaders &heads;
    uint32_t zeros = 0;
    uint32_t count = 0;
    int firstSign = 0;    // of the first nonzero difference
    uint32_t firstAt = 0;
    explicit Residuals(TieHeaders &headers) : heads(headers) {}
    void Add(int32_t r)
    {
        if (r != 0 && firstSign == 0) {
            firstSign = r > 0 ? 1 : -1;
            firstAt = count;
        }
        ++count;
        if (r == 0) {
            ++zeros;
            return;
        }
        PutRun(heads.w, zeros, r > 0);
        zeros = 0;
        PutResidual(heads.w, r);
    }
    // n: the steps of the level before.
    void End(uint32_t n)
    {
        PutRun(heads.w, zeros, false);
        int order;  // of these differences against n zeros
        if (firstSign != 0 && firstAt < n)
            order = firstSign;
        else
            order = count < n ? -1 : count > n ? 1 : 0;
        heads.Close(order);
    }
};

// The memo of the handle that keeps answers for the pair (a, b): a sort
// table and the next level's, or the code units' form (see Reference).
void MemoFor(IntlHandle *handle, uint32_t memo, uint32_t a, uint32_t b)
{
    const uint64_t tables = (uint64_t{a} << 32 | b) + 1;
    if (handle->keyMemoTables[memo] != tables) {
        std::memset(handle->keyMemoKey[memo], 0, sizeof handle->keyMemoKey[memo]);
        handle->keyMemoTables[memo] = tables;
    }
}

// The top bits of a multiplicative hash (KEY_MEMO_SLOTS is 2 to the 10th).
inline uint32_t MemoSlot(uint16_t weight)
{
    static_assert(KEY_MEMO_SLOTS == 1024);
    return (weight * 0x9E3779B1u) >> 22;
}

// The weight of character c alone at a level: its entry, a contraction
// head's weight for a contraction marker; 0x10000 for an expansion (or a
// broken marker), which no step weighs alone.
inline uint32_t WeightAlone(const Level &level, uint32_t c)
{
    const uint16_t w = ReadU16(level.weights + 2 * c);
    if (w < MARKER_FLOOR)
        return w;
    const SortDirEntry &sort = level.handle->sortDir[level.sortIndex];
    if (IsContractionMarker(w) && ContractionIndex(w) < ContractionCount(sort))
        return ContractionWeight(sort.contractions, ContractionIndex(w));
    return 0x10000;
}

// The least weight at level `to` of the characters that weigh `weight`
// alone at level from; with to null the least code unit that does, a byte
// through the text's table for single-byte text.  0 when there is none.
// Characters past either table are not looked at.
uint16_t Reference(IntlHandle *handle, uint32_t memo, const Level &from, const Level *to, const LevelText &text,
                   uint16_t weight)
{
    uint32_t *keys = handle->keyMemoKey[memo];
    const uint32_t slot = MemoSlot(weight);
    if (keys[slot] == weight + 1u)
        return handle->keyMemoValue[memo][slot];
    uint32_t best = 0x10000;
    if (to == nullptr && !text.isUnicode) {
        for (uint32_t b = 0; b < 256; ++b) {
            const uint16_t u = ByteToUnicodeIn(text.toUnicode, text.toUnicodeSize, static_cast<uint8_t>(b));
            if (u < from.weightCount && WeightAlone(from, u) == weight) {
                best = b;
                break;
            }
        }
    } else {
        for (uint32_t c = 0; c < from.weightCount; ++c) {
            if (WeightAlone(from, c) != weight)
                continue;
            if (to == nullptr) {
                best = c;
                break;
            }
            if (c < to->weightCount) {
                const uint32_t w = WeightAlone(*to, c);
                if (w < best)
                    best = w;
            }
        }
    }
    const auto answer = static_cast<uint16_t>(best == 0x10000 ? 0 : best);
    keys[slot] = weight + 1u;
    handle->keyMemoValue[memo][slot] = answer;
    return answer;
}

// The weights of the last level written, kept for the next when they fit,
// so that it need not walk the text again.
struct LevelWeights {
    static constexpr uint32_t CAPACITY = 128;
    uint16_t weights[CAPACITY];
    uint32_t count = 0;
    bool whole = false;  // all steps are held
    void Start()
    {
        count = 0;
        whole = true;
    }
    void Note(uint16_t weight)
    {
        if (count < CAPACITY)
            weights[count] = weight;
        else
            whole = false;
        ++count;
    }
};

// The steps of the level before, from the weights kept or a walk of its own.
struct Before {
    const Level &level;
    const LevelText &text;
    const LevelWeights &kept;
    LevelCursor at;
    uint32_t taken = 0;
    bool Next(uint16_t *weight)
    {
        if (kept.whole) {
            if (taken >= kept.count)
                return false;
            *weight = kept.weights[taken++];
            return true;
        }
        LevelStep step{};
        if (!NextStep(level, text, at, &step))
            return false;
        ++taken;
        *weight = step.weight;
        return true;
    }
    uint32_t Count()
    {
        if (kept.whole)
            return kept.count;
        uint16_t ignored;
        while (Next(&ignored)) {
        }
        return taken;
    }
};

// A level's window base: the weight of "0" (0 for Shift-JIS bytes).
uint32_t WindowBase(const Level &level)
{
    if (level.sortIndex == NO_SORT)
        return 0;
    const uint16_t w = TableWeight(level.weights, level.weightCount, u'0');
    return w < WEIGHT_FLAGGED ? KeyWindowBase(w) : 0;
}

void PutLevel(KeyWriter &w, const Level &level, const LevelText &text, LevelWeights *kept = nullptr)
{
    if (level.absent)
        return;
    LevelCursor at;
    LevelStep step{};
    const uint32_t base = WindowBase(level);
    const bool byChar = level.byChar && level.sortIndex != NO_SORT;
    if (kept != nullptr)
        kept->Start();
    while (NextStep(level, text, at, &step)) {
        if (kept != nullptr)
            kept->Note(step.weight);
        PutStep(w, step.weight, base);
        if (byChar && step.weight == WEIGHT_UNLISTED) {
            Put(w, static_cast<uint8_t>(step.ch >> 8));
            Put(w, static_cast<uint8_t>(step.ch));
        }
    }
}

// A tie level (or with level null, the code units of text in codePage) as
// differences from the references that the steps of the level before (from,
// whose weights kept may hold) give; the level's own weights go to next.
void PutTieLevel(TieHeaders &heads, IntlHandle *handle, uint32_t memo, const Level &from, const LevelWeights &kept,
                 const Level *level, const LevelText &text, CodePageId codePage, LevelWeights &next)
{
    Residuals out(heads);
    Before before{from, text, kept, {}, 0};
    uint16_t previous = 0;
    next.Start();
    if (level != nullptr) {
        MemoFor(handle, memo, from.sortIndex, level->sortIndex);
        LevelCursor at;
        LevelStep step{};
        while (NextStep(*level, text, at, &step)) {
            next.Note(step.weight);
            const bool aligned = before.Next(&previous);
            const int32_t reference = aligned ? Reference(handle, memo, from, level, text, previous) : 0;
            out.Add(static_cast<int32_t>(step.weight) - reference);
        }
    } else {
        MemoFor(handle, memo, from.sortIndex, 0x10000u | codePage);
        const int64_t width = text.isUnicode ? 2 : 1;
        for (int64_t i = 0; i < text.units; i += width) {
            const int32_t unit = text.isUnicode ? ReadU16(text.text + i) : text.text[i];
            const bool aligned = before.Next(&previous);
            const int32_t reference = aligned ? Reference(handle, memo, from, nullptr, text, previous) : 0;
            out.Add(unit - reference);
        }
    }
    out.End(before.Count());
}

void PutUnits(KeyWriter &w, const LevelText &text)
{
    for (int64_t at = 0; at < text.units; at += text.isUnicode ? 2 : 1)
        PutStep(w, text.isUnicode ? ReadU16(text.text + at) : text.text[at], 0);
}

// ---- The multi-level key in one walk -------------------------------------
//
// Where no character of a text weighs a marker at any level, every level
// has one step per character, and a character's difference from its
// reference at each tie level (and at the code units) depends on the
// character alone.  The handle keeps those differences with the primary
// weight for each code unit (charMemo*), so that such a text is looked up
// once per character for all levels and written as PutLevel and
// PutTieLevel write it.  A character that begins a contraction weighs its
// head entry alone when the character after it pairs with it at no level.
// Texts with any other marker, longer ones and texts ending in zero
// characters take the level walks.

constexpr int32_t NOT_PLAIN = INT32_MIN;
constexpr uint32_t FUSED_MAX = 128;  // characters

// The tie levels present after the primary, with the memos of their
// references, and the code units' memo when they follow.
struct Ties {
    const Level *level[MAX_LEVELS];
    uint32_t memo[MAX_LEVELS];
    int count = 0;
    bool units = false;
    uint32_t unitMemo = 0;
};

// Fills the handle's memo slot for one code unit.
void MemoChar(IntlHandle *handle, const Order &order, const Ties &ties, const LevelText &text, CodePageId codePage,
              uint32_t unit, uint32_t slot)
{
    const uint16_t u = text.isUnicode ? static_cast<uint16_t>(unit)
                                      : ByteToUnicodeIn(text.toUnicode, text.toUnicodeSize, static_cast<uint8_t>(unit));
    int32_t *residual = handle->charMemoResidual[slot];
    handle->charMemoKey[slot] = unit + 1;
    uint8_t heads = 0;
    // The weight of u alone at a level: plain, or a contraction's head.
    auto alone = [&](const Level &level, int bit, uint16_t *weight) {
        uint16_t w = TableWeight(level.weights, level.weightCount, u);
        if (w >= WEIGHT_FLAGGED) {
            const SortDirEntry &sort = level.handle->sortDir[level.sortIndex];
            if (!IsContractionMarker(w) || ContractionIndex(w) >= ContractionCount(sort))
                return false;
            w = ContractionWeight(sort.contractions, ContractionIndex(w));
            if (w >= WEIGHT_FLAGGED)
                return false;
            heads = static_cast<uint8_t>(heads | 1u << bit);
        }
        *weight = w;
        return true;
    };
    const Level *from = &order.levels[0];
    uint16_t before = 0;
    residual[0] = NOT_PLAIN;
    if (!alone(*from, 0, &before))
        return;
    handle->charMemoPrimary[slot] = before;
    for (int i = 0; i < ties.count; ++i) {
        const Level &level = *ties.level[i];
        uint16_t weight = 0;
        if (!alone(level, i + 1, &weight)) {
            residual[0] = NOT_PLAIN;
            return;
        }
        MemoFor(handle, ties.memo[i], from->sortIndex, level.sortIndex);
        residual[i] = static_cast<int32_t>(weight) - Reference(handle, ties.memo[i], *from, &level, text, before);
        from = &level;
        before = weight;
    }
    if (ties.units) {
        MemoFor(handle, ties.unitMemo, from->sortIndex, 0x10000u | codePage);
        residual[ties.count] =
            static_cast<int32_t>(unit) - Reference(handle, ties.unitMemo, *from, nullptr, text, before);
    }
    handle->charMemoHeads[slot] = heads;
}

// Whether character k of the text, which begins a contraction at the
// levels in heads, pairs with the character after it at any of them.
bool PairsWithNext(const Order &order, const Ties &ties, const LevelText &text, uint32_t k, uint32_t n,
                   uint8_t heads)
{
    if (k + 1 >= n)
        return false;
    const uint16_t u = text.isUnicode ? ReadU16(text.text + 2 * k)
                                      : ByteToUnicodeIn(text.toUnicode, text.toUnicodeSize, text.text[k]);
    const uint16_t next = text.isUnicode ? ReadU16(text.text + 2 * k + 2)
                                         : ByteToUnicodeIn(text.toUnicode, text.toUnicodeSize, text.text[k + 1]);
    for (int bit = 0; bit <= ties.count; ++bit) {
        if ((heads >> bit & 1u) == 0)
            continue;
        const Level &level = bit == 0 ? order.levels[0] : *ties.level[bit - 1];
        const SortDirEntry &sort = level.handle->sortDir[level.sortIndex];
        const uint16_t count = ContractionCount(sort);
        for (uint32_t e = ContractionIndex(TableWeight(level.weights, level.weightCount, u)) + 1u; e < count; ++e) {
            if (ContractionFirst(sort.contractions, e) != u)
                break;
            if (ContractionSecond(sort.contractions, e) == next)
                return true;
        }
    }
    return false;
}

// The multi-level key of a text as the level walks write it, in one walk;
// false (nothing written) for a text they must take.
bool PutFused(KeyWriter &w, IntlHandle *handle, const Order &order, const Ties &ties, const LevelText &text,
              CodePageId codePage)
{
    if (text.end != text.units)
        return false;
    const int64_t width = text.isUnicode ? 2 : 1;
    const auto n = static_cast<uint32_t>(text.end / width);
    if (n > FUSED_MAX)
        return false;
    uint64_t name = uint64_t{codePage} << 48;
    for (int i = 0; i < MAX_LEVELS; ++i) {
        const Level &level = order.levels[i];
        const uint64_t index = i >= order.count ? 0xFFFE : level.absent ? 0xFFFF : level.sortIndex;
        name |= index << (16 * i);
    }
    if (!handle->charMemoUsed || handle->charMemoOrder != name) {
        std::memset(handle->charMemoKey, 0, sizeof handle->charMemoKey);
        handle->charMemoOrder = name;
        handle->charMemoUsed = true;
    }
    const int streams = ties.count + (ties.units ? 1 : 0);
    uint16_t primary[FUSED_MAX];
    int32_t residual[MAX_LEVELS][FUSED_MAX];
    int32_t nonzero[MAX_LEVELS] = {0, 0, 0};
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t unit = text.isUnicode ? ReadU16(text.text + 2 * k) : text.text[k];
        const uint32_t slot = unit & (CHAR_MEMO_SLOTS - 1);
        if (handle->charMemoKey[slot] != unit + 1)
            MemoChar(handle, order, ties, text, codePage, unit, slot);
        const int32_t *r = handle->charMemoResidual[slot];
        if (r[0] == NOT_PLAIN)
            return false;
        if (handle->charMemoHeads[slot] != 0 && PairsWithNext(order, ties, text, k, n, handle->charMemoHeads[slot]))
            return false;
        primary[k] = handle->charMemoPrimary[slot];
        for (int s = 0; s < streams; ++s) {
            residual[s][k] = r[s];
            nonzero[s] |= r[s];
        }
    }
    const uint32_t base = WindowBase(order.levels[0]);
    for (uint32_t k = 0; k < n; ++k) {
        const uint16_t weight = primary[k];
        PutStep(w, weight, base);
        if (weight == WEIGHT_UNLISTED) {
            const uint16_t u = text.isUnicode ? ReadU16(text.text + 2 * k)
                                              : ByteToUnicodeIn(text.toUnicode, text.toUnicodeSize, text.text[k]);
            Put(w, static_cast<uint8_t>(u >> 8));
            Put(w, static_cast<uint8_t>(u));
        }
    }
    TieHeaders heads(w);
    for (int s = 0; s < streams; ++s) {
        if (nonzero[s] == 0) {
            heads.Close(0);
            continue;
        }
        Residuals out(heads);
        for (uint32_t k = 0; k < n; ++k)
            out.Add(residual[s][k]);
        out.End(n);
    }
    heads.Finish();
    return true;
}

} // namespace

TINTL_API IntlStatus TINTL_CALL tuIntlSortKey(IntlHandle *handle, CodePageId codePage, const void *text,
                                              uint32_t textLen, uint16_t flags, uint8_t *key, uint32_t capacity,
                                              uint32_t *keyLen)
{
    if (!IsValidHandle(handle))
        return INTL_ERR_BAD_HANDLE;
    if (keyLen == nullptr || (key == nullptr && capacity != 0))
        return INTL_ERR_BUFFER_TOO_SMALL;
    Order order;
    LevelText form;
    IntlStatus status = (flags & INTL_SORT_LEVELS) != 0 ? PrepareLevelsOrder(handle, codePage, flags, &order, &form)
                                                         : PrepareOrder(handle, codePage, flags, &order, &form);
    if (status != INTL_OK)
        return status;
    const LevelText t = MakeLevelText(static_cast<const uint8_t *>(text), textLen, form.isUnicode, form.toUnicode,
                                      form.toUnicodeSize);
    KeyWriter w{key, capacity, 0};
    const bool levels = (flags & INTL_SORT_LEVELS) != 0;
    if (!levels || codePage == CP_SJIS) {
        for (int i = 0; i < order.count; ++i) {
            if (i != 0)
                Put(w, KEY_LEVEL_SEPARATOR);
            PutLevel(w, order.levels[i], t);
        }
        if (order.codeUnits) {
            Put(w, KEY_LEVEL_SEPARATOR);
            PutUnits(w, t);
        }
    } else {
        // The primary level, then each tie level from the last level
        // present before it, then the code units from the last present.
        const uint32_t primaryMemo = SortVariant(flags) == 3 ? 1 : 0;
        Ties ties;
        for (int i = 1; i < order.count; ++i) {
            if (order.levels[i].absent)
                continue;
            ties.level[ties.count] = &order.levels[i];
            ties.memo[ties.count] = i == 1 ? primaryMemo : 2;
            ++ties.count;
        }
        ties.units = order.codeUnits;
        ties.unitMemo = codePage == CP_UNICODE ? 3 : 4;
        if (PutFused(w, handle, order, ties, t, codePage)) {
            *keyLen = static_cast<uint32_t>(w.length);
            return w.length > capacity ? INTL_ERR_BUFFER_TOO_SMALL : INTL_OK;
        }
        LevelWeights kept[2];
        int current = 0;
        PutLevel(w, order.levels[0], t, &kept[current]);
        TieHeaders heads(w);
        const Level *last = &order.levels[0];
        for (int i = 1; i < order.count; ++i) {
            if (order.levels[i].absent)
                continue;
            PutTieLevel(heads, handle, i == 1 ? primaryMemo : 2, *last, kept[current], &order.levels[i], t, codePage,
                        kept[1 - current]);
            current = 1 - current;
            last = &order.levels[i];
        }
        if (order.codeUnits)
            PutTieLevel(heads, handle, codePage == CP_UNICODE ? 3 : 4, *last, kept[current], nullptr, t, codePage,
                        kept[1 - current]);
        heads.Finish();
    }
    *keyLen = w.length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(w.length);
    return w.length > capacity ? INTL_ERR_BUFFER_TOO_SMALL : INTL_OK;
}
