// dll_main.cpp - the DLL's load and unload notification.
//
// The library keeps no state of its own, so there is nothing to set up or
// tear down: every notification reports success at once.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
