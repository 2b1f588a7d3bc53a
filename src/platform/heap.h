// The process heap, behind two plain functions.  Every allocation of the
// library goes through here, so tests can link a fault-injecting heap in
// its place.
#pragma once

#include <cstdint>

// Returns a block of at least size bytes (a 0-byte request still gets a
// distinct block), or null when the heap is exhausted.
void *IntlHeapAlloc(uint32_t size);

// Frees a block from IntlHeapAlloc; null is ignored.
void IntlHeapFree(void *block);
