// The C runtime and string helpers that the system takes from Windows: the runtime's
// random numbers, MulDiv, the lstr functions, wsprintf and the conversions between
// narrow (UTF-8) and wide (UTF-16) text.
#pragma once

#include <cstdarg>
#include <cstdlib>

#include "types.h"

// Random numbers of the Microsoft C runtime: state = state * 214013 + 2531011, result
// (state >> 16) & 0x7FFF (0 to 32767). Each thread has its own state, 1 until the
// thread calls srand. Code that includes <windows.h> gets these under the usual names
// rand and srand (macros below), with RAND_MAX 0x7FFF; the C library's generator is left
// untouched for everything else in the process.
extern "C" {
int lv_rand(void);
void lv_srand(unsigned int seed);
}
namespace std {
using ::lv_rand;
using ::lv_srand;
}  // namespace std
#define rand lv_rand
#define srand lv_srand
#undef RAND_MAX
#define RAND_MAX 0x7FFF

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

extern "C" {
// a * b / c with a 64-bit product, rounded to the nearest integer (halves away from zero);
// -1 when c is 0 or the result does not fit an int.
int MulDiv(int a, int b, int c);

// The current drive, 1 for A: ... : always 3 (C:), whose root is the root folder here.
int _getdrive(void);

int lstrlenA(LPCSTR s);
LPSTR lstrcpyA(LPSTR dst, LPCSTR src);
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int max);  // at most max - 1 characters, always ended
LPSTR lstrcatA(LPSTR dst, LPCSTR src);
// Word-sort order as Windows' locale-aware comparison: letters compare without regard to
// case first (lower case before upper case only when nothing else differs), symbols before
// digits before letters, hyphens and apostrophes count only when nothing else differs.
// The results are -1, 0 and 1.
int lstrcmpA(LPCSTR a, LPCSTR b);
int lstrcmpiA(LPCSTR a, LPCSTR b);

// Windows' format subset: %[-][#][0][width][.precision][h|l|I64]type with the types c, C,
// d, i, u, x, X, s, S (S, ls and lc take wide text) and %%; no floating point. The output
// stops at 1024 characters with the terminator; the result is its length.
int wsprintfA(LPSTR out, LPCSTR format, ...);
int wvsprintfA(LPSTR out, LPCSTR format, va_list args);

// CP_ACP, CP_OEMCP, CP_THREAD_ACP and CP_UTF8 all mean UTF-8. With a length of -1 the
// source ends at its terminator, which is converted too. A destination size of 0 asks for
// the size needed. Malformed input becomes U+FFFD unless the ERR_INVALID_CHARS flag asks
// for failure (ERROR_NO_UNICODE_TRANSLATION).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLength, LPWSTR dst, int dstLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLength, LPSTR dst, int dstLength,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);
}

#define lstrlen lstrlenA
#define lstrcpy lstrcpyA
#define lstrcpyn lstrcpynA
#define lstrcat lstrcatA
#define lstrcmp lstrcmpA
#define lstrcmpi lstrcmpiA
#define wsprintf wsprintfA
#define wvsprintf wvsprintfA
