// The DLL's entry point.  The library keeps no global state, so loading,
// unloading and thread notifications need nothing but a report of success.
// It is the image's entry point itself: the DLL links no C runtime.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
