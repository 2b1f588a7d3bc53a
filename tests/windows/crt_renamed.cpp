// The DLLs' C library functions under names of their own, so that a test
// program can call them beside its own C runtime.
#define memcpy CrtMemcpy
#define memmove CrtMemmove
#define memset CrtMemset
#define memcmp CrtMemcmp
#define strlen CrtStrlen
#include "platform/crt_win32.cpp"
