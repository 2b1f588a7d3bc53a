// The vector instructions the library's code may use, decided here alone
// from what the compiler is told the target has (no run-time detection):
//
//   TINTL_SSE2   x86-64, and 32-bit x86 compiled with SSE2 (the 32-bit
//                Windows DLL is not, so that it runs on any x86 processor)
//   TINTL_NEON   little-endian aarch64
//
// and neither elsewhere, where the portable code runs.  Each brings in its
// intrinsics.  The code for one instruction set lies in a file of its own
// beside the portable code, which stays the reference (translate/ascii_*.h
// beside ascii.h, compress/*_sse2.h beside compress.cpp); comparison's few
// lines stay in collate/first_steps.h.
#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TINTL_SSE2 1
#elif defined(__aarch64__) && defined(__ARM_NEON) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define TINTL_NEON 1
#endif
