// Modules (run-time loaded libraries) and their resources.
//
// Module names: a name ending in ".dll" (any case) has that extension dropped; a name
// without a folder is looked up in the program folder first, then as given. For each
// place the candidates NAME, NAME.so and libNAME.so are tried, case-insensitively.
// So LoadLibrary("BMPCODEC.DLL") loads <program folder>/bmpcodec.so.
//
// An HMODULE is a checked handle into the kernel's table of modules, never a raw
// dlopen handle. The program itself (null) and the shared libraries linked at build
// time have handles too. Code inside a module gets its own handle with LvThisModule().
//
// A module may export extern "C" BOOL DllMain(HINSTANCE, DWORD reason, LPVOID): it is
// called with DLL_PROCESS_ATTACH after the first load (FALSE fails the load) and with
// DLL_PROCESS_DETACH before the last FreeLibrary unloads the module.
#pragma once

#include "types.h"

#ifndef ERROR_DLL_INIT_FAILED
#define ERROR_DLL_INIT_FAILED 1114L  // a module's DllMain refused to attach
#endif

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// LoadLibraryEx flags. With LOAD_LIBRARY_AS_DATAFILE the module is used for its
// resources only: its DllMain is not called.
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008

// Standard resource types.
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)

// Languages.
#define MAKELANGID(p, s) ((WORD)((((WORD)(s)) << 10) | (WORD)(p)))
#define PRIMARYLANGID(l) ((WORD)(l) & 0x3ff)
#define SUBLANGID(l) ((WORD)(l) >> 10)
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_GERMAN 0x07
#define LANG_FRENCH 0x0c
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01

typedef BOOL (*ENUMRESTYPEPROCA)(HMODULE module, LPSTR type, LONG_PTR param);
typedef BOOL (*ENUMRESNAMEPROCA)(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param);

extern "C" {
HMODULE LoadLibraryA(LPCSTR name);
HMODULE LoadLibraryExA(LPCSTR name, HANDLE reserved, DWORD flags);
BOOL FreeLibrary(HMODULE module);
// By name, or by ordinal with MAKEINTRESOURCE(n) (modules with an export table).
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Null: the program. A name: a module already loaded or a library linked at build time.
HMODULE GetModuleHandleA(LPCSTR name);
// Null: the program's own path. Returns the length copied (without terminator); a
// path that does not fit is cut to size - 1 characters, returns size and sets
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
BOOL DisableThreadLibraryCalls(HMODULE module);

// Resources of a module (null: the program's own).
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);
// String id from the module's string table, as UTF-8. Returns the bytes copied without
// the terminator; 0 for a missing or empty string (the buffer then holds "").
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
BOOL EnumResourceTypesA(HMODULE module, ENUMRESTYPEPROCA proc, LONG_PTR param);
BOOL EnumResourceNamesA(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA proc, LONG_PTR param);

// The module whose code or data holds the address; null when none.
HMODULE LvModuleFromAddress(const void *address);
}

// The module of the code that calls it (the hInstance of Windows code). The function has
// internal linkage, so each module has its own copy and its own anchor below.
static inline HINSTANCE LvThisModule() {
  static const char anchor = 0;
  return LvModuleFromAddress(&anchor);
}

// An entry point from GetProcAddress as the function type it really has, without the
// compiler's warning about casts between function types:
//   auto add = LvProc<int (*)(int, int)>(GetProcAddress(module, "Add"));
template <class F>
inline F LvProc(FARPROC proc) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
}

#define LoadLibrary LoadLibraryA
#define LoadLibraryEx LoadLibraryExA
#define GetModuleHandle GetModuleHandleA
#define GetModuleFileName GetModuleFileNameA
#define FindResource FindResourceA
#define FindResourceEx FindResourceExA
#define LoadString LoadStringA
#define EnumResourceTypes EnumResourceTypesA
#define EnumResourceNames EnumResourceNamesA
#define ENUMRESTYPEPROC ENUMRESTYPEPROCA
#define ENUMRESNAMEPROC ENUMRESNAMEPROCA
