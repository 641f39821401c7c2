// The page store behind the strips of every work area: page memory, pins, the
// least-recently-used list, the memory limit and the swap file.
//
// Locks: a strip's (SharedPage's) own lock is always taken before the global lock of the
// store; page fields (pins, memory, flags, blocks, list links) change only under the
// global lock.
#pragma once

#include "rastercore.h"

#include <vector>

namespace ZkWA2000 {

namespace PageStoreProbe {
struct StripState;
}

class Page;

// A pinned page and its memory, as handed to access objects and bands.
struct View {
  Page *page = nullptr;
  BYTE *memory = nullptr;
  bool write = false;
};

// The memory of one strip; referenced by the strips (of a work area and its copies) that
// use it.
class Page : public RefObj {
 public:
  explicit Page(std::size_t size);  // linked in as the most recently used page

  const std::size_t size;
  Page *newer = nullptr;
  Page *older = nullptr;
  int pins = 0;
  BYTE *memory = nullptr;
  bool hasBlocks = false;
  bool fileCopyCurrent = false;
  std::vector<int> blocks;
  int views = 0;          // views (reading or writing) now held
  int writeViews = 0;     // views for writing now held
  bool orphan = false;    // no strip uses it any more, but views still pin it

  LONG Count() const { return m_count; }

 protected:
  void DeleteUnreferenced() const override;
};

// One strip of one work area.
class SharedPage : public RefObj {
 public:
  explicit SharedPage(Page *page);  // takes a reference on the page
  // A new strip on the page that source uses now; null when memory runs out.
  static SharedPage *ShareOf(SharedPage *source);
  // Makes this strip use the page that source uses now (the two then share it until either
  // is written), instead of copying its bytes. Refused (false, nothing changed) while a view
  // reads or writes this strip's page (its holder would go on with the old bytes), while
  // source is being written, or when the pages differ in size.
  bool AdoptPageOf(SharedPage *source);
  ~SharedPage() override;

  void SwapDisablePin();
  void SwapDisableUnpin();
  View ReadView();   // the page present for reading, pinned once for the caller
  View WriteView();  // copy-on-write first, then present for writing, pinned once
  void Using();      // moves the page to the head of the list unless pinned
  void Inspect(PageStoreProbe::StripState *out);

  Page *CurrentPage() const { return m_page; }

 private:
  int m_disablePins = 0;
  Page *m_page;
};

// Unpins the view's page and clears the view.
void ReleaseView(View &view);

}  // namespace ZkWA2000

// Hooks for the tests of the page store: inspection and fault injection.
namespace ZkWA2000::PageStoreProbe {

struct StripState {
  const void *page = nullptr;
  LONG pageRefs = 0;
  int pins = 0;
  bool inMemory = false;
  bool hasBlocks = false;
  bool fileCopyCurrent = false;
  std::vector<int> blocks;
};

// Injected failures of the swap file: each counter says how many more operations of that
// kind succeed before every later one fails (-1: never fail). A short count makes reads
// and writes transfer fewer bytes instead of failing outright.
struct Faults {
  int writesBeforeFailure = -1;
  int readsBeforeFailure = -1;
  int seeksBeforeFailure = -1;
  bool shortTransfers = false;
};

LVEXPORT bool GetStripState(const WA *wa, int strip, StripState *out);
LVEXPORT ULONGLONG BytesInUse();
LVEXPORT ULONGLONG LowWaterMark();
LVEXPORT ULONGLONG Limit();
LVEXPORT ULONGLONG BlockWrites();  // blocks written to the swap file so far
LVEXPORT ULONGLONG BlockReads();
LVEXPORT bool SwapFileOpen();
// Folder of the swap file instead of the system's temporary folder (null: the system's).
LVEXPORT void SetSwapFolder(const char *folder);
LVEXPORT void SetFaults(const Faults &faults);
// The memory of pages given back and kept for the next pages of their sizes, and the most
// it may be (0: none kept; the address-checked build's own).
LVEXPORT ULONGLONG SpareBytes();
LVEXPORT ULONGLONG SetSpareLimit(ULONGLONG bytes);  // the limit it replaces
// Closes the swap file and forgets the attempt to open it, so that the next swap-out opens
// a new one. Refused (false) while any page holds swap blocks.
LVEXPORT bool ResetSwapFile();

}  // namespace ZkWA2000::PageStoreProbe
