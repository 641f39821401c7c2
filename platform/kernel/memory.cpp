// Global and local memory blocks.
#include <windows.h>

#include <malloc.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {

// A moveable block's handle is the address of its record; the address of its memory is
// the record's first field, as on Windows.
struct Block {
  void *data = nullptr;
  SIZE_T size = 0;
  int locks = 0;
  bool moveable = false;
  bool discardable = false;
};

// Larger requests are refused: no block of the system comes near this, and the memory
// allocator of a checked build would stop the program instead of failing.
constexpr SIZE_T kMaxBlock = (SIZE_T)1 << 40;

struct Registry {
  std::mutex lock;
  std::unordered_map<const void *, Block *> byData;    // every block with memory, by address
  std::unordered_map<const void *, Block *> byHandle;  // moveable blocks, by handle
};

Registry &reg() {
  static Registry *r = new Registry;  // never destroyed: blocks may be freed during exit
  return *r;
}

void *NewMemory(SIZE_T bytes, bool zero) {
  if (bytes > kMaxBlock) return nullptr;
  SIZE_T n = bytes ? bytes : 1;
  return zero ? std::calloc(1, n) : std::malloc(n);
}

// The block of a handle, with the registry locked. Null, with ERROR_INVALID_HANDLE, when it
// is not a live block.
Block *Find(Registry &r, HGLOBAL h) {
  if (h) {
    auto it = r.byHandle.find(h);
    if (it != r.byHandle.end()) return it->second;
    it = r.byData.find(h);
    if (it != r.byData.end() && !it->second->moveable) return it->second;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

HGLOBAL HandleOf(Block *b) { return b->moveable ? (HGLOBAL)b : (HGLOBAL)b->data; }

HGLOBAL Alloc(UINT flags, SIZE_T bytes, bool local) {
  const bool moveable = (flags & GMEM_MOVEABLE) != 0;
  auto *b = new Block;
  b->moveable = moveable;
  b->discardable = local ? (flags & LMEM_DISCARDABLE) != 0 : (flags & GMEM_DISCARDABLE) != 0;
  if (moveable && bytes == 0) {
    // a moveable block of size 0 is allocated discarded: it has a handle but no memory
  } else {
    b->data = NewMemory(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!b->data) {
      delete b;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    b->size = bytes;
  }
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  if (b->data) r.byData[b->data] = b;
  if (moveable) r.byHandle[b] = b;
  return HandleOf(b);
}

HGLOBAL ReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  Block *b = Find(r, h);
  if (!b) return nullptr;
  if (flags & GMEM_MODIFY) {
    // Only the kind changes: a fixed block may become moveable (it gets a handle).
    if ((flags & GMEM_MOVEABLE) && !b->moveable) {
      b->moveable = true;
      r.byHandle[b] = b;
    }
    b->discardable = (flags & GMEM_DISCARDABLE) != 0;
    return HandleOf(b);
  }
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // An unlocked moveable block of size 0 is discarded: its memory goes, its handle stays.
  if (bytes == 0 && b->moveable) {
    if (b->locks > 0) {
      SetLastError(ERROR_INVALID_PARAMETER);  // a locked block cannot be discarded
      return nullptr;
    }
    if (b->data) {
      r.byData.erase(b->data);
      std::free(b->data);
      b->data = nullptr;
    }
    b->size = 0;
    return HandleOf(b);
  }
  const SIZE_T old = b->size;
  const bool zero = (flags & GMEM_ZEROINIT) != 0;
  // A block may move when it is moveable and unlocked, or when the caller allows it.
  const bool mayMove = (b->moveable && b->locks == 0) || (flags & GMEM_MOVEABLE);
  const bool fitsInPlace = b->data && bytes <= malloc_usable_size(b->data);
  if (fitsInPlace && !(b->moveable && b->locks == 0 && bytes > old)) {
    // stays where it is (shrinking, or growing within the allocation of a fixed or
    // locked block)
  } else if (!mayMove && !fitsInPlace) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  } else {
    // Moves: new memory, the old contents copied. An unlocked moveable block always moves
    // when it grows, so that an address kept past GlobalUnlock does not seem to work.
    void *n = NewMemory(bytes, false);
    if (!n) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (b->data) {
      std::memcpy(n, b->data, old < bytes ? old : bytes);
      r.byData.erase(b->data);
      std::free(b->data);
    }
    b->data = n;
    r.byData[n] = b;
  }
  if (zero && bytes > old) std::memset((BYTE *)b->data + old, 0, bytes - old);
  b->size = bytes;
  return HandleOf(b);
}

HGLOBAL Free(HGLOBAL h) {
  if (!h) return nullptr;
  Registry &r = reg();
  Block *b;
  {
    std::lock_guard<std::mutex> g(r.lock);
    b = Find(r, h);
    if (!b) return h;
    // A locked block is freed as well.
    if (b->data) r.byData.erase(b->data);
    if (b->moveable) r.byHandle.erase(b);
  }
  std::free(b->data);
  delete b;
  return nullptr;
}

LPVOID Lock(HGLOBAL h) {
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  Block *b = Find(r, h);
  if (!b) return nullptr;
  if (!b->data) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  if (b->moveable && b->locks < (int)GMEM_LOCKCOUNT) ++b->locks;
  return b->data;
}

// TRUE while the block stays locked; FALSE with ERROR_SUCCESS when the last lock went,
// FALSE with ERROR_NOT_LOCKED when it was not locked. A fixed block has no lock count.
BOOL Unlock(HGLOBAL h) {
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  Block *b = Find(r, h);
  if (!b) return FALSE;
  if (!b->moveable) return TRUE;
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks > 0) return TRUE;
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

SIZE_T Size(HGLOBAL h) {
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  Block *b = Find(r, h);
  if (!b) return 0;
  return b->size;
}

HGLOBAL HandleFromAddress(LPCVOID p) {
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  if (p) {
    auto it = r.byData.find(p);
    if (it != r.byData.end()) return HandleOf(it->second);
    auto ih = r.byHandle.find(p);
    if (ih != r.byHandle.end()) return (HGLOBAL)ih->second;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

UINT Flags(HGLOBAL h, bool local) {
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  Block *b = Find(r, h);
  if (!b) return GMEM_INVALID_HANDLE;
  UINT f = (UINT)b->locks & GMEM_LOCKCOUNT;
  if (b->moveable && !b->data) f |= GMEM_DISCARDED;
  if (b->discardable) f |= local ? LMEM_DISCARDABLE : GMEM_DISCARDABLE;
  return f;
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return Alloc(flags, bytes, false); }
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) { return ReAlloc(mem, bytes, flags); }
HGLOBAL GlobalFree(HGLOBAL mem) { return Free(mem); }
LPVOID GlobalLock(HGLOBAL mem) { return Lock(mem); }
BOOL GlobalUnlock(HGLOBAL mem) { return Unlock(mem); }
SIZE_T GlobalSize(HGLOBAL mem) { return Size(mem); }
HGLOBAL GlobalHandle(LPCVOID address) { return HandleFromAddress(address); }
UINT GlobalFlags(HGLOBAL mem) { return Flags(mem, false); }

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return Alloc(flags, bytes, true); }
HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags) {
  // LMEM_DISCARDABLE shares bits with GMEM_DISCARDABLE's neighbours; map it across
  UINT g = flags & ~(UINT)LMEM_DISCARDABLE;
  if (flags & LMEM_DISCARDABLE) g |= GMEM_DISCARDABLE;
  return ReAlloc(mem, bytes, g);
}
HLOCAL LocalFree(HLOCAL mem) { return Free(mem); }
LPVOID LocalLock(HLOCAL mem) { return Lock(mem); }
BOOL LocalUnlock(HLOCAL mem) { return Unlock(mem); }
SIZE_T LocalSize(HLOCAL mem) { return Size(mem); }
HLOCAL LocalHandle(LPCVOID address) { return HandleFromAddress(address); }
UINT LocalFlags(HLOCAL mem) { return Flags(mem, true); }

}  // extern "C"
