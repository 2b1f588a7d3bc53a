// The ASCII blocks of translate/ascii.h with NEON: what each function does
// is said there, beside the portable code.
#pragma once

#include <cstdint>

#include "cpu/simd.h"

// Bit j set where byte j of set is all ones (each is all ones or zero), as
// SSE2's movemask gives it.
inline uint32_t ByteMask16(uint8x16_t set)
{
    static const uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bits = vandq_u8(set, vld1q_u8(kBits));
    return static_cast<uint32_t>(vaddv_u8(vget_low_u8(bits))) | static_cast<uint32_t>(vaddv_u8(vget_high_u8(bits))) << 8;
}

// ByteMask16 for eight bytes.
inline uint32_t ByteMask8(uint8x8_t set)
{
    static const uint8_t kBits[8] = {1, 2, 4, 8, 16, 32, 64, 128};
    return vaddv_u8(vand_u8(set, vld1_u8(kBits)));
}

inline bool NarrowAscii8(const uint8_t *src, uint8_t *dst)
{
    uint16x8_t units = vreinterpretq_u16_u8(vld1q_u8(src));
    if (vmaxvq_u16(units) >= 0x80)
        return false;
    vst1_u8(dst, vmovn_u16(units));
    return true;
}

inline uint32_t HighBytes16(const uint8_t *src)
{
    return ByteMask16(vcgeq_u8(vld1q_u8(src), vdupq_n_u8(0x80)));
}

inline uint32_t HighUnits16(const uint8_t *src)
{
    const uint16x8_t ascii = vdupq_n_u16(0x7F);
    return ByteMask16(vcombine_u8(vmovn_u16(vcgtq_u16(vreinterpretq_u16_u8(vld1q_u8(src)), ascii)),
                              vmovn_u16(vcgtq_u16(vreinterpretq_u16_u8(vld1q_u8(src + 16)), ascii))));
}

inline void Widen16(const uint8_t *src, uint8_t *dst)
{
    uint8x16_t bytes = vld1q_u8(src);
    uint8x16_t zero = vdupq_n_u8(0);
    vst1q_u8(dst, vzip1q_u8(bytes, zero));
    vst1q_u8(dst + 16, vzip2q_u8(bytes, zero));
}

inline void Narrow16(const uint8_t *src, uint8_t *dst)
{
    vst1q_u8(dst, vcombine_u8(vmovn_u16(vreinterpretq_u16_u8(vld1q_u8(src))),
                              vmovn_u16(vreinterpretq_u16_u8(vld1q_u8(src + 16)))));
}

inline uint32_t HighBytes8(const uint8_t *src)
{
    return ByteMask8(vcge_u8(vld1_u8(src), vdup_n_u8(0x80)));
}

inline uint32_t HighUnits8(const uint8_t *src)
{
    return ByteMask8(vmovn_u16(vcgtq_u16(vreinterpretq_u16_u8(vld1q_u8(src)), vdupq_n_u16(0x7F))));
}

inline void Widen8(const uint8_t *src, uint8_t *dst)
{
    vst1q_u8(dst, vreinterpretq_u8_u16(vmovl_u8(vld1_u8(src))));
}

inline void Narrow8(const uint8_t *src, uint8_t *dst)
{
    vst1_u8(dst, vmovn_u16(vreinterpretq_u16_u8(vld1q_u8(src))));
}
