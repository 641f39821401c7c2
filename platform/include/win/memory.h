// Global and local memory blocks, as the system hands them between its modules.
//
// A fixed block's handle is its address. A moveable block has a handle of its own; its
// address comes from GlobalLock, which counts locks, and it may move when it is
// re-allocated while unlocked (a locked block moves only when GMEM_MOVEABLE is passed to
// GlobalReAlloc). GlobalHandle gives back the handle of a block's address. Sizes are the
// sizes asked for. Global and local blocks are the same kind of block; the Local calls
// take the LMEM_ flags. A locked block may be freed. Handles that are not live blocks
// (freed ones included) are refused with ERROR_INVALID_HANDLE, never followed; a fixed
// block that cannot grow where it is fails to grow unless GMEM_MOVEABLE allows it to
// move (GlobalReAlloc then returns its new address).
#pragma once

#include <cstring>

#include "types.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_NOTIFY 0x4000
#define GMEM_LOWER GMEM_NOT_BANKED
#define GMEM_VALID_FLAGS 0x7F72
#define GMEM_INVALID_HANDLE 0x8000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
// GlobalFlags results
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LMEM_VALID_FLAGS 0x0F72
#define LMEM_INVALID_HANDLE 0x8000
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND (LMEM_MOVEABLE)
#define NONZEROLPTR (LMEM_FIXED)
#define LMEM_DISCARDED 0x4000
#define LMEM_LOCKCOUNT 0x00FF

extern "C" {
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
HGLOBAL GlobalFree(HGLOBAL mem);  // NULL on success, the handle when it is not a live block
LPVOID GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
SIZE_T GlobalSize(HGLOBAL mem);
HGLOBAL GlobalHandle(LPCVOID address);
UINT GlobalFlags(HGLOBAL mem);

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags);
HLOCAL LocalFree(HLOCAL mem);
LPVOID LocalLock(HLOCAL mem);
BOOL LocalUnlock(HLOCAL mem);
SIZE_T LocalSize(HLOCAL mem);
HLOCAL LocalHandle(LPCVOID address);
UINT LocalFlags(HLOCAL mem);
}

#define GlobalDiscard(h) GlobalReAlloc((h), 0, GMEM_MOVEABLE)
#define LocalDiscard(h) LocalReAlloc((h), 0, LMEM_MOVEABLE)

#define CopyMemory(dst, src, n) std::memcpy((dst), (src), (n))
#define MoveMemory(dst, src, n) std::memmove((dst), (src), (n))
#define FillMemory(dst, n, fill) std::memset((dst), (BYTE)(fill), (n))
#define ZeroMemory(dst, n) std::memset((dst), 0, (n))
