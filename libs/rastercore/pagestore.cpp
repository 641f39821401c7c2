// The page store: strip memory on first use, the least-recently-used list, eviction under
// the memory limit, the swap file with its 4096-byte blocks and copy-on-write of pages.
#include "pagestore.h"

#include "pagearena.h"
#include "swapfile.h"
#include "waimpl.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace ZkWA2000 {
namespace {

constexpr std::size_t kBlockSize = 4096;
// Page memory is counted with the 4-byte size header of the original allocation layout.
constexpr ULONGLONG kHeaderBytes = 4;

struct Store {
  CRITICAL_SECTION lock;
  ULONGLONG bytesInUse = 0;
  ULONGLONG limit = 0;
  ULONGLONG lowWater = 0;
  bool enabled = true;
  Page *head = nullptr;  // most recently used
  Page *tail = nullptr;  // least recently used
  bool swapTried = false;
  HANDLE swapFile = INVALID_HANDLE_VALUE;
  char swapName[MAX_PATH] = {};
  std::vector<int> freeBlocks;
  int nextBlock = 0;

  // test hooks
  bool ownFolder = false;
  std::string folder;
  PageStoreProbe::Faults faults;
  ULONGLONG blockWrites = 0;
  ULONGLONG blockReads = 0;

  // Page memory given back, kept for the next pages of its size: a page taken from here
  // costs no fresh memory from the system (whose first touch of every 4 KB faults).
  std::unordered_map<std::size_t, std::vector<BYTE *>> spare;
  std::size_t spareBytes = 0;
  std::size_t spareLimit;
  // The sizes that have kept pages, the one given back last at the end.
  std::array<std::size_t, 4> spareSizes{};
  std::size_t spareSizeCount = 0;
  // Pages of 16 KB and more come from large-page mappings (not in the address-checked
  // build, whose checker sees every page of the C heap come and go).
  PageArena arena;

  Store();
  ~Store();
};

// Pages of at least this size are kept, up to the total below.
constexpr std::size_t kSpareMinPage = 16384;
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSpareLimit = 0;  // the address checker sees every page come and go
#else
constexpr std::size_t kSpareLimit = std::size_t(64) << 20;
#endif

Store::Store() : spareLimit(kSpareLimit) { InitializeCriticalSection(&lock); }

Store g_store;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kArena = false;
#else
constexpr bool kArena = true;
#endif

void ReleasePage(BYTE *m, std::size_t size) {
  if (!kArena || !g_store.arena.Give(m, size)) std::free(m);
}

BYTE *NewPage(std::size_t size, bool zero) {
  if (kArena && size >= PageArena::kMinPage)
    if (BYTE *m = g_store.arena.Take(size, zero)) return m;
  std::size_t bytes = size ? size : 1;
  return static_cast<BYTE *>(zero ? std::calloc(1, bytes) : std::malloc(bytes));
}

Store::~Store() {
  SwapFile::Close(swapFile);
  for (auto &s : spare)
    for (BYTE *m : s.second) ReleasePage(m, s.first);
  DeleteCriticalSection(&lock);
}

class Guard {
 public:
  Guard() { EnterCriticalSection(&g_store.lock); }
  ~Guard() { LeaveCriticalSection(&g_store.lock); }
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;
};

// ---- list and pins (global lock held) ---------------------------------------------------

void LinkHead(Page *p) {
  p->newer = nullptr;
  p->older = g_store.head;
  if (g_store.head) g_store.head->newer = p;
  g_store.head = p;
  if (!g_store.tail) g_store.tail = p;
}

void Unlink(Page *p) {
  if (p->newer) p->newer->older = p->older;
  else if (g_store.head == p) g_store.head = p->older;
  if (p->older) p->older->newer = p->newer;
  else if (g_store.tail == p) g_store.tail = p->newer;
  p->newer = p->older = nullptr;
}

void Touch(Page *p) {
  if (p->pins <= 0 && g_store.head != p) {
    Unlink(p);
    LinkHead(p);
  }
}

void Pin(Page *p) { ++p->pins; }

void Unpin(Page *p) {
  if (--p->pins == 0) Touch(p);
}

// ---- swap file (global lock held) -------------------------------------------------------

void OpenSwapFileOnce() {
  if (g_store.swapTried) return;
  g_store.swapTried = true;
  g_store.swapFile = SwapFile::Open(g_store.ownFolder ? g_store.folder.c_str() : nullptr, g_store.swapName);
}

bool Consume(int &counter) {
  if (counter == 0) return false;
  if (counter > 0) --counter;
  return true;
}

bool SeekBlock(int block) {
  if (!Consume(g_store.faults.seeksBeforeFailure)) return false;
  return SwapFile::Seek(g_store.swapFile, static_cast<LONGLONG>(block) * static_cast<LONGLONG>(kBlockSize));
}

bool ReadBlock(BYTE *to, DWORD bytes) {
  DWORD done = 0;
  if (!Consume(g_store.faults.readsBeforeFailure)) {
    if (!g_store.faults.shortTransfers) return false;
    bytes /= 2;
    if (!SwapFile::Read(g_store.swapFile, to, bytes, &done)) return false;
    return false;  // a short read is a failure
  }
  ++g_store.blockReads;
  return SwapFile::Read(g_store.swapFile, to, bytes, &done) && done == bytes;
}

bool WriteBlock(const BYTE *from, DWORD bytes) {
  DWORD done = 0;
  if (!Consume(g_store.faults.writesBeforeFailure)) {
    if (g_store.faults.shortTransfers) SwapFile::Write(g_store.swapFile, from, bytes / 2, &done);
    return false;
  }
  ++g_store.blockWrites;
  return SwapFile::Write(g_store.swapFile, from, bytes, &done) && done == bytes;
}

// ---- memory (global lock held) ----------------------------------------------------------

void DropSpareOf(std::size_t size) {
  auto it = g_store.spare.find(size);
  if (it == g_store.spare.end()) return;
  for (BYTE *m : it->second) ReleasePage(m, size);
  g_store.spareBytes -= it->second.size() * size;
  g_store.spare.erase(it);
}

// Kept pages serve the pictures being worked on, whose strips come in a few sizes: a size
// given back joins the ones kept, and the pages of the size given back longest ago go back
// to the system. Else every size of picture ever closed would keep its pages for good (and
// each of them the large-page mapping of the arena it lies in).
void NoteSpareSize(std::size_t size) {
  auto &sizes = g_store.spareSizes;
  std::size_t &n = g_store.spareSizeCount;
  auto at = std::find(sizes.begin(), sizes.begin() + n, size);
  if (at == sizes.begin() + n) {
    if (n == sizes.size()) {
      DropSpareOf(sizes[0]);
      at = sizes.begin();
    } else {
      ++n;
    }
  }
  std::rotate(at, at + 1, sizes.begin() + n);
  sizes[n - 1] = size;
}

void FreeMemory(BYTE *memory, std::size_t size) {
  if (!memory) return;
  g_store.bytesInUse -= size + kHeaderBytes;
  if (size >= kSpareMinPage && g_store.spareBytes + size <= g_store.spareLimit) {
    NoteSpareSize(size);
    try {
      g_store.spare[size].push_back(memory);
      g_store.spareBytes += size;
      return;
    } catch (...) {
    }
  }
  ReleasePage(memory, size);
}

// A kept page of the size, or null.
BYTE *TakeSpare(std::size_t size) {
  auto it = g_store.spare.find(size);
  if (it == g_store.spare.end() || it->second.empty()) return nullptr;
  BYTE *m = it->second.back();
  it->second.pop_back();
  g_store.spareBytes -= size;
  return m;
}

void DropSpare() {
  for (auto &s : g_store.spare)
    for (BYTE *m : s.second) ReleasePage(m, s.first);
  g_store.spare.clear();
  g_store.spareBytes = 0;
  g_store.spareSizeCount = 0;
}

bool AssignBlocks(Page *p) {
  std::size_t count = (p->size + kBlockSize - 1) / kBlockSize;
  try {
    p->blocks.reserve(count);
  } catch (...) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    int block;
    if (!g_store.freeBlocks.empty()) {
      block = g_store.freeBlocks.back();
      g_store.freeBlocks.pop_back();
    } else if (g_store.nextBlock < INT_MAX) {
      block = g_store.nextBlock++;
    } else {
      // The file cannot grow any further: give the blocks back, the page stays in memory.
      for (auto it = p->blocks.rbegin(); it != p->blocks.rend(); ++it) g_store.freeBlocks.push_back(*it);
      p->blocks.clear();
      return false;
    }
    p->blocks.push_back(block);
  }
  p->hasBlocks = true;
  p->fileCopyCurrent = false;
  return true;
}

void SwapOut(Page *p) {
  if (p->pins > 0 || !p->memory) return;
  if (p->hasBlocks && p->fileCopyCurrent) {
    FreeMemory(p->memory, p->size);
    p->memory = nullptr;
    return;
  }
  if (!p->hasBlocks && !AssignBlocks(p)) return;
  OpenSwapFileOnce();
  if (g_store.swapFile == INVALID_HANDLE_VALUE) return;
  std::size_t left = p->size;
  const BYTE *from = p->memory;
  for (int block : p->blocks) {
    if (!SeekBlock(block)) throw FileError();
    DWORD chunk = static_cast<DWORD>(std::min(left, kBlockSize));
    if (!WriteBlock(from, chunk)) return;  // keeps its memory; tried again at the next pass
    from += chunk;
    left -= chunk;
  }
  FreeMemory(p->memory, p->size);
  p->memory = nullptr;
}

void Evict(ULONGLONG need) {
  Page *p = g_store.tail;
  while (p && g_store.bytesInUse + need > g_store.lowWater) {
    Page *next = p->newer;
    SwapOut(p);
    p = next;
  }
}

BYTE *Allocate(std::size_t size, bool zero) {
  ULONGLONG need = static_cast<ULONGLONG>(size) + kHeaderBytes;
  if (g_store.limit != 0 && g_store.enabled && g_store.bytesInUse + need > g_store.limit) {
    Evict(need);
    DropSpare();  // what was swapped out goes back to the system
  }
  BYTE *m = TakeSpare(size);
  if (m) {
    if (zero) std::memset(m, 0, size);
  } else {
    m = NewPage(size, zero);
    if (!m && g_store.spareBytes) {
      DropSpare();
      m = NewPage(size, zero);
    }
  }
  if (!m) return nullptr;
  g_store.bytesInUse += need;
  return m;
}

// Makes the page's memory present, reading it back from its blocks, and pins it once.
View Present(Page *p, bool write, bool zeroNew = true) {
  if (!p->memory) {
    BYTE *m = Allocate(p->size, zeroNew && !p->hasBlocks);
    if (!m) throw OutOfMemory();
    if (p->hasBlocks) {
      OpenSwapFileOnce();
      std::size_t left = p->size;
      BYTE *to = m;
      for (int block : p->blocks) {
        DWORD chunk = static_cast<DWORD>(std::min(left, kBlockSize));
        if (!SeekBlock(block) || !ReadBlock(to, chunk)) {
          FreeMemory(m, p->size);  // the page keeps its blocks; the next view tries again
          throw FileError();
        }
        to += chunk;
        left -= chunk;
      }
      p->fileCopyCurrent = !write;
    }
    p->memory = m;
  } else if (write) {
    p->fileCopyCurrent = false;
  }
  Pin(p);
  ++p->views;
  if (write) ++p->writeViews;
  return View{p, p->memory, write};
}

// Gives back the memory and blocks of a page no strip uses and unlinks it; the caller
// deletes it after leaving the lock.
void Retire(Page *p) {
  FreeMemory(p->memory, p->size);
  p->memory = nullptr;
  for (int block : p->blocks) g_store.freeBlocks.push_back(block);
  Unlink(p);
}

}  // namespace

// ---- Page -------------------------------------------------------------------------------

Page::Page(std::size_t s) : size(s) {
  Guard g;
  LinkHead(this);
}

void Page::DeleteUnreferenced() const {
  Page *self = const_cast<Page *>(this);
  {
    Guard g;
    if (self->pins > 0) {
      // A view still reads or writes its memory: the last view to go deletes it.
      self->orphan = true;
      return;
    }
    Retire(self);
  }
  delete this;
}

void ReleaseView(View &view) {
  Page *p = view.page;
  if (p) {
    bool doomed = false;
    {
      Guard g;
      if (view.write) --p->writeViews;
      --p->views;
      Unpin(p);
      if (p->orphan && p->pins == 0) {
        Retire(p);
        doomed = true;
      }
    }
    if (doomed) delete p;
  }
  view = View{};
}

// ---- SharedPage -------------------------------------------------------------------------

SharedPage::SharedPage(Page *page) : m_page(page) { m_page->AddRef(); }

SharedPage *SharedPage::ShareOf(SharedPage *source) {
  EnterCriticalSection(&source->m_lock);
  try {
    Page *page = source->m_page;
    bool beingWritten;
    {
      Guard g;
      beingWritten = page->writeViews > 0;
    }
    SharedPage *sp;
    if (!beingWritten) {
      sp = new SharedPage(page);
    } else {
      // An access object or band of the source holds this strip for writing and may go on
      // writing through the address it has: the copy gets the present bytes of its own
      // instead of a share of a page that would change under it.
      Page *fresh = new Page(page->size);
      if (!fresh) throw OutOfMemory();
      fresh->AddRef();
      View to, from;
      try {
        {
          Guard g;
          to = Present(fresh, true, false);
          from = Present(page, false);
        }
        std::memcpy(to.memory, from.memory, page->size);
      } catch (...) {
        ReleaseView(to);
        fresh->Release();
        throw;
      }
      ReleaseView(from);
      ReleaseView(to);
      sp = new SharedPage(fresh);
      fresh->Release();
    }
    LeaveCriticalSection(&source->m_lock);
    return sp;
  } catch (...) {
    LeaveCriticalSection(&source->m_lock);
    throw;
  }
}

bool SharedPage::AdoptPageOf(SharedPage *source) {
  // The source's page is taken under the source's lock only (never two strip locks at once):
  // once it holds this reference a write of the source copies first, so the bytes adopted
  // are the ones it has now.
  Page *page;
  EnterCriticalSection(&source->m_lock);
  page = source->m_page;
  bool idle;
  {
    Guard g;
    idle = page->writeViews == 0;
  }
  if (idle) page->AddRef();
  LeaveCriticalSection(&source->m_lock);
  if (!idle) return false;
  Page *old = nullptr;
  EnterCriticalSection(&m_lock);
  if (m_page != page) {
    Guard g;
    if (m_page->views == 0 && m_page->size == page->size) {
      old = m_page;
      if (m_disablePins > 0) {
        Unpin(old);
        Pin(page);
      }
      m_page = page;  // the reference taken above is the strip's
    }
  }
  const bool adopted = m_page == page;
  LeaveCriticalSection(&m_lock);
  if (old) old->Release();
  else page->Release();  // refused, or the strip had that page already
  return adopted;
}

SharedPage::~SharedPage() {
  if (m_disablePins > 0) {
    Guard g;
    Unpin(m_page);
  }
  m_page->Release();
}

void SharedPage::SwapDisablePin() {
  EnterCriticalSection(&m_lock);
  if (m_disablePins++ == 0) {
    Guard g;
    Pin(m_page);
  }
  LeaveCriticalSection(&m_lock);
}

void SharedPage::SwapDisableUnpin() {
  EnterCriticalSection(&m_lock);
  if (m_disablePins > 0 && m_disablePins-- == 1) {
    Guard g;
    Unpin(m_page);
  }
  LeaveCriticalSection(&m_lock);
}

void SharedPage::Using() {
  EnterCriticalSection(&m_lock);
  {
    Guard g;
    Touch(m_page);
  }
  LeaveCriticalSection(&m_lock);
}

View SharedPage::ReadView() {
  EnterCriticalSection(&m_lock);
  try {
    View v;
    {
      Guard g;
      v = Present(m_page, false);
    }
    LeaveCriticalSection(&m_lock);
    return v;
  } catch (...) {
    LeaveCriticalSection(&m_lock);
    throw;
  }
}

View SharedPage::WriteView() {
  EnterCriticalSection(&m_lock);
  try {
    View result;
    if (m_page->IsShared()) {
      // Copy-on-write: this strip gets a page of its own; the other strips keep the old one.
      Page *fresh = new Page(m_page->size);
      if (!fresh) throw OutOfMemory();
      fresh->AddRef();
      View old;
      try {
        {
          Guard g;
          result = Present(fresh, true, false);
        }
        {
          Guard g;
          old = Present(m_page, false);
        }
        std::memcpy(result.memory, old.memory, m_page->size);
        ReleaseView(old);
      } catch (...) {
        ReleaseView(result);
        fresh->Release();
        throw;
      }
      if (m_disablePins > 0) {
        Guard g;
        Unpin(m_page);
        Pin(fresh);
      }
      Page *previous = m_page;
      m_page = fresh;  // the reference taken above is the strip's
      previous->Release();
    } else {
      Guard g;
      result = Present(m_page, true);
    }
    LeaveCriticalSection(&m_lock);
    return result;
  } catch (...) {
    LeaveCriticalSection(&m_lock);
    throw;
  }
}

void SharedPage::Inspect(PageStoreProbe::StripState *out) {
  EnterCriticalSection(&m_lock);
  {
    Guard g;
    Page *p = m_page;
    out->page = p;
    out->pageRefs = p->Count();
    out->pins = p->pins;
    out->inMemory = p->memory != nullptr;
    out->hasBlocks = p->hasBlocks;
    out->fileCopyCurrent = p->fileCopyCurrent;
    out->blocks = p->blocks;
  }
  LeaveCriticalSection(&m_lock);
}

// ---- swapping controls of the work-area classes ------------------------------------------

void ReadWA::MM_SetMemoryLimits(ULONGLONG limit, ULONGLONG) {
  Guard g;
  g_store.limit = limit;
  if (limit != 0) g_store.lowWater = limit / 2 + (limit & 1);  // (limit + 1) / 2 without overflow
}

void ReadWA::MM_EnableAll(bool enable) {
  Guard g;
  g_store.enabled = enable;
}

bool ReadWA::MM_IsAllEnabled() {
  Guard g;
  return g_store.enabled;
}

int ReadWA::EnableSwapping(int) { return 0; }

void ReadWA::MM_DoEnable(const ReadWA *wa, bool enable) {
  if (wa) wa->MM_Enable(enable);
}

}  // namespace ZkWA2000

// ---- test hooks -------------------------------------------------------------------------

namespace ZkWA2000::PageStoreProbe {

bool GetStripState(const WA *wa, int strip, StripState *out) {
  if (!wa || !out) return false;
  const ActualWA *impl = WAImplAccess::Impl(*wa);
  if (!impl || strip < 0 || strip >= static_cast<int>(impl->strips.size())) return false;
  impl->strips[strip]->Inspect(out);
  return true;
}

ULONGLONG BytesInUse() {
  Guard g;
  return g_store.bytesInUse;
}

ULONGLONG LowWaterMark() {
  Guard g;
  return g_store.lowWater;
}

ULONGLONG Limit() {
  Guard g;
  return g_store.limit;
}

ULONGLONG BlockWrites() {
  Guard g;
  return g_store.blockWrites;
}

ULONGLONG BlockReads() {
  Guard g;
  return g_store.blockReads;
}

bool SwapFileOpen() {
  Guard g;
  return g_store.swapFile != INVALID_HANDLE_VALUE;
}

void SetSwapFolder(const char *folder) {
  Guard g;
  g_store.ownFolder = folder != nullptr;
  g_store.folder = folder ? folder : "";
}

ULONGLONG SpareBytes() {
  Guard g;
  return g_store.spareBytes;
}

ULONGLONG SetSpareLimit(ULONGLONG bytes) {
  Guard g;
  const ULONGLONG old = g_store.spareLimit;
  g_store.spareLimit = static_cast<std::size_t>(bytes);
  if (g_store.spareBytes > g_store.spareLimit) DropSpare();
  return old;
}

void SetFaults(const Faults &faults) {
  Guard g;
  g_store.faults = faults;
}

bool ResetSwapFile() {
  Guard g;
  if (static_cast<std::size_t>(g_store.nextBlock) != g_store.freeBlocks.size()) return false;
  SwapFile::Close(g_store.swapFile);
  g_store.swapFile = INVALID_HANDLE_VALUE;
  g_store.swapTried = false;
  g_store.freeBlocks.clear();
  g_store.nextBlock = 0;
  return true;
}

}  // namespace ZkWA2000::PageStoreProbe
