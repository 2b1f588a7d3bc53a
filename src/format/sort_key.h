// The bytes of a sort key (tuIntlSortKey, collate/sortkey.cpp).  Nothing
// reads a key back: keys are compared by memcmp alone, so every code here is
// chosen for its order.  A change of these bytes changes every key, and keys
// stored by an earlier version must be built again.
//
// A key is a run of levels.  A level of steps (a sort variant's pass, the
// primary level of the multi-level order, Shift-JIS bytes and their code
// units) writes one step code per step; the first byte of a step code is
// KEY_TOKEN_FLOOR or above, so that a level that ends first sorts first
// before whatever follows it (KEY_LEVEL_SEPARATOR between the passes of one
// variant, a tie header in the multi-level order).
//
// The tie levels of the multi-level order (accents, case, code units) are
// streams of differences from a reference, most of them 0, and most streams
// nothing but as many zeros as the level before has steps.  Such streams
// are left out: a tie header names the first stream after it that is not,
// and on which side of those zeros it lies, or says that all the rest are
// zeros.  The stream's differences follow, then the next header for the
// streams after it (none after the last).
#pragma once

#include <cstdint>

// Bytes below every step code and every difference code.
constexpr uint8_t KEY_LEVEL_SEPARATOR = 0x01;
constexpr uint8_t KEY_TOKEN_FLOOR = 0x10;

// ---- Step codes -----------------------------------------------------------
//
// A step's weight w absolutely, from the level's window base b (the weight
// of "0" at that level, where the digits and the language's own letters
// begin in every table; 0 for bytes and code units):
//   0x20 + (w - b)                     b <= w < b + 207: one byte
//   0x10 + (w >> 8), w & 0xFF          w < b
//   0xEF + (v >> 8), v & 0xFF          b + 207 <= w < 0x1000, v = w - b - 207
//   0xFF, w >> 8, w & 0xFF             w >= 0x1000
// The first byte gives the length, and codes rise with w.
constexpr uint8_t KEY_STEP_LOW = 0x10;
constexpr uint8_t KEY_STEP_ONE = 0x20;
constexpr uint32_t KEY_STEP_WINDOW = 207;
constexpr uint8_t KEY_STEP_HIGH = 0xEF;
constexpr uint8_t KEY_STEP_WIDE = 0xFF;
constexpr uint32_t KEY_STEP_NARROW_END = 0x1000;  // weights below take at most two bytes
static_assert(KEY_STEP_ONE + KEY_STEP_WINDOW == KEY_STEP_HIGH && KEY_STEP_HIGH + 16 == KEY_STEP_WIDE);

// The window base of a level whose "0" weighs zeroWeight: a base that
// leaves the window below 0x1000, else 0.
inline uint32_t KeyWindowBase(uint32_t zeroWeight)
{
    return zeroWeight <= KEY_STEP_NARROW_END - KEY_STEP_WINDOW ? zeroWeight : 0;
}

// The code of weight w from base into out; its length.
inline uint32_t KeyStepCode(uint32_t w, uint32_t base, uint8_t out[3])
{
    if (w - base < KEY_STEP_WINDOW) [[likely]] {  // w below base wraps past the window
        out[0] = static_cast<uint8_t>(KEY_STEP_ONE + (w - base));
        return 1;
    }
    if (w < base) {
        out[0] = static_cast<uint8_t>(KEY_STEP_LOW + (w >> 8));
        out[1] = static_cast<uint8_t>(w);
        return 2;
    }
    if (w < KEY_STEP_NARROW_END) {
        const uint32_t v = w - base - KEY_STEP_WINDOW;
        out[0] = static_cast<uint8_t>(KEY_STEP_HIGH + (v >> 8));
        out[1] = static_cast<uint8_t>(v);
        return 2;
    }
    out[0] = KEY_STEP_WIDE;
    out[1] = static_cast<uint8_t>(w >> 8);
    out[2] = static_cast<uint8_t>(w);
    return 3;
}

// ---- Tie headers ----------------------------------------------------------
//
// For the streams after a header, with k the place (1 to 3) of the first
// that is not exactly as many zeros as the level before has steps:
//   0x01 + k   that stream sorts before those zeros (0x02 to 0x04)
//   0x05       every stream after the header is those zeros
//   0x09 - k   that stream sorts after them (0x08 down to 0x06)
// A stream found earlier outweighs one found later, on either side.
constexpr int KEY_TIE_STREAMS = 3;
constexpr uint8_t KEY_TIES_ZERO = 0x05;
inline uint8_t KeyTiesBelow(int k)
{
    return static_cast<uint8_t>(0x01 + k);
}
inline uint8_t KeyTiesAbove(int k)
{
    return static_cast<uint8_t>(0x09 - k);
}
static_assert(KEY_LEVEL_SEPARATOR < 0x02 && 0x09 - 1 < KEY_TOKEN_FLOOR);

// ---- Difference codes -----------------------------------------------------
//
// A tie stream's differences r: a run of k zeros is one byte, below every
// nonzero difference's first byte when what follows the run is smaller (a
// negative difference, or the stream's end) and then the longer the run the
// higher, above them when it is larger, the longer the lower; a run longer
// than KEY_RUN_MAX writes KEY_RUN_MORE (KEY_RUN_MAX zeros, more follow),
// which lies between the two kinds.  So:
//   0x10 + 2 bytes   r < 0 (r + 65535, high byte first)
//   0x11 ... 0x42    k zeros, then less (k = 1 ... 50)
//   0x43             50 zeros, more zeros follow
//   0x44 ... 0x75    k zeros, then more (k = 50 ... 1)
//   0x76 ...         r > 0: one byte for 1 to 121, two or three beyond
constexpr uint8_t KEY_BELOW_ZERO = 0x10;
constexpr uint8_t KEY_RUN_THEN_LESS = 0x11;  // + k - 1
constexpr uint32_t KEY_RUN_MAX = 50;
constexpr uint8_t KEY_RUN_MORE = 0x43;
constexpr uint8_t KEY_RUN_THEN_MORE = 0x76;  // - k
constexpr uint8_t KEY_ABOVE_ZERO = 0x76;     // + r - 1, r up to 121
constexpr int32_t KEY_ABOVE_ONE_BYTE = 121;
constexpr uint8_t KEY_ABOVE_TWO = 0xEF;      // 15 first bytes
constexpr int32_t KEY_ABOVE_TWO_REACH = KEY_ABOVE_ONE_BYTE + 1 + 15 * 256;
constexpr uint8_t KEY_ABOVE_THREE = 0xFE;
static_assert(KEY_BELOW_ZERO == KEY_TOKEN_FLOOR && KEY_RUN_THEN_LESS + KEY_RUN_MAX - 1 < KEY_RUN_MORE &&
              KEY_RUN_MORE < KEY_RUN_THEN_MORE - KEY_RUN_MAX);

// The code of a nonzero difference r into out; its length.
inline uint32_t KeyDifferenceCode(int32_t r, uint8_t out[3])
{
    if (r < 0) {
        const int32_t v = r + 65535;
        out[0] = KEY_BELOW_ZERO;
        out[1] = static_cast<uint8_t>(v >> 8);
        out[2] = static_cast<uint8_t>(v);
        return 3;
    }
    if (r <= KEY_ABOVE_ONE_BYTE) {
        out[0] = static_cast<uint8_t>(KEY_ABOVE_ZERO + r - 1);
        return 1;
    }
    if (r < KEY_ABOVE_TWO_REACH) {
        const int32_t v = r - KEY_ABOVE_ONE_BYTE - 1;
        out[0] = static_cast<uint8_t>(KEY_ABOVE_TWO + (v >> 8));
        out[1] = static_cast<uint8_t>(v);
        return 2;
    }
    const int32_t v = r - KEY_ABOVE_TWO_REACH;
    out[0] = KEY_ABOVE_THREE;
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v);
    return 3;
}
