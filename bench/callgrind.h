// callgrind's client requests, with which the benchmarks' --count mode
// marks each case for bench/count; without valgrind's header they do
// nothing (and --count counts nothing).
#pragma once

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) (void)(name)
#endif
