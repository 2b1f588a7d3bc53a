/*
 * Passes the library's allocations to the Windows process heap or, elsewhere, to malloc and free,
 * turning a zero-byte request into one byte.
 */
#include "platform/heap.h"

#if defined(_WIN32)
#include <windows.h>

void *IntlHeapAlloc(uint32_t size)
{
    return HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
}

void IntlHeapFree(void *block)
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

#else
#include <cstdlib>

void *IntlHeapAlloc(uint32_t size)
{
    return std::malloc(size ? size : 1);
}

void IntlHeapFree(void *block)
{
    std::free(block);
}
#endif
