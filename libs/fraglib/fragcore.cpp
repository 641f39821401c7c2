// The fragment record and the generic functions over every type: creation by copy,
// sharing and deletion, bound, origin, inversion, point test, drawing into masks,
// swapping, edge antialiasing, change notification and the soft-edge dispatch.
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "fraginternal.h"

namespace frg {

// A const object at namespace scope is private to its source file by default; extern lets these
// tables be defined in other ones.
extern const TypeOps kCombinedOps, kRectOps, kEllipseOps, kPolygonOps, kLineOps, kMaskOps, kEmptyOps;

namespace {

// Indexed by type number. The null slot is the text type's, which has no operations until
// RegisterTypeOps supplies them; until then OpsOf gives null and the generic functions refuse such
// a fragment.
const TypeOps *g_ops[FRG_TYPE_COUNT] = {&kCombinedOps, &kRectOps, &kEllipseOps, &kPolygonOps,
                                        nullptr,       &kLineOps, &kMaskOps,    &kEmptyOps};

// Records this library has freed, so that a stale pointer is refused instead of followed.
// Bounded: the oldest addresses are forgotten.
struct FreedRecords {
  std::mutex lock;
  std::unordered_set<const void *> set;
  std::deque<const void *> order;
  static constexpr std::size_t kMax = 1 << 16;

  void Add(const void *p) {
    std::lock_guard<std::mutex> g(lock);
    // An address already in the set is not queued again, so repeated adds do not lengthen the
    // list.
    if (set.insert(p).second) order.push_back(p);
    while (order.size() > kMax) {
      set.erase(order.front());
      order.pop_front();
    }
  }
  void Remove(const void *p) {
    std::lock_guard<std::mutex> g(lock);
    set.erase(p);  // the order list keeps it; erasing it again later is harmless
  }
  bool Has(const void *p) {
    std::lock_guard<std::mutex> g(lock);
    return set.count(p) != 0;
  }
};

// A function-local static is initialised once even when several threads arrive first together, and
// is ready for calls made during static initialisation.
FreedRecords &Freed() {
  static FreedRecords *r = new FreedRecords;  // never destroyed: used until the very end
  return *r;
}

// Same order as g_ops. These sizes set both the allocation and the byte copy in
// CreateFragmentIndirect, so an entry must match its type's full record. The empty type has just
// the common part.
const std::size_t kSizes[FRG_TYPE_COUNT] = {sizeof(FRGCOMBINEDREC), sizeof(FRGRECTREC), sizeof(FRGELLIPSEREC),
                                            sizeof(FRGPOLYGONREC),  sizeof(FRGTEXTREC), sizeof(FRGLINEREC),
                                            sizeof(FRGMASKREC),     sizeof(FRAGMENT)};

const TypeOps *ValidOps(FRAGMENT *f) { return IsValid(f) ? OpsOf(f->type) : nullptr; }

}  // namespace

const TypeOps *OpsOf(int type) {
  if (type < 0 || type >= FRG_TYPE_COUNT) return nullptr;
  return g_ops[type];
}

// Keeps the pointer, not a copy, so the table must live as long as fragments of the type are in
// use. Null takes the operations away.
bool RegisterTypeOps(int type, const TypeOps *ops) {
  if (type < 0 || type >= FRG_TYPE_COUNT) return false;
  g_ops[type] = ops;
  return true;
}

// Ready-made entries for types with nothing to do in an operation. They return 1 because the
// generic functions take 0 as failure.
int OpNothing(FRAGMENT *) { return 1; }
int OpInitNothing(FRAGMENT *, const FRAGMENT *) { return 1; }
int OpSwapNothing(FRAGMENT *, int) { return 1; }
int OpIsInverted(FRAGMENT *f) { return f->inverted; }
int OpSetInversion(FRAGMENT *f, int inverted) {
  f->inverted = inverted ? 1 : 0;
  return 1;
}

bool IsValid(const FRAGMENT *f) {
  if (!f) return false;
  // Asked before f->type is read, since the memory of a freed record may no longer be readable.
  if (Freed().Has(f)) return false;
  return f->type >= 0 && f->type < FRG_TYPE_COUNT;
}

std::size_t RecordSize(int type) { return type >= 0 && type < FRG_TYPE_COUNT ? kSizes[type] : 0; }

// Both kinds of block come zero-filled, so fields not set here start at zero or null. The new
// record has one share, owned by the caller.
FRAGMENT *AllocRecord(int type, bool moveable) {
  std::size_t size = RecordSize(type);
  if (!size) return nullptr;
  void *p = moveable ? AllocLocked(size) : AllocFixed(size);
  if (!p) return nullptr;
  // The allocator can hand out an address freed earlier. Without this, IsValid would refuse the
  // new record.
  Freed().Remove(p);
  FRAGMENT *f = static_cast<FRAGMENT *>(p);
  f->type = type;
  f->shareCount = 1;
  return f;
}

void FreeRecord(FRAGMENT *f) {
  if (!f) return;
  HGLOBAL h = GlobalHandle(f);
  if (!h) return;  // not a record of ours (a caller's own record)
  // Noted before the memory goes back. The other way round, another thread could get the same
  // address from AllocRecord in between, and its live record would then be marked as freed.
  Freed().Add(f);
  GlobalUnlock(h);
  GlobalFree(h);
}

void *AllocLocked(std::size_t bytes) {
  // A moveable block of zero bytes has no memory to lock, so at least one byte is asked for.
  HGLOBAL h = GlobalAlloc(GHND, bytes ? bytes : 1);
  if (!h) return nullptr;
  void *p = GlobalLock(h);
  if (!p) GlobalFree(h);
  return p;
}

// On failure the old block stays valid, which lets AddToComplexFrg return with its items intact.
// On success the block may have moved, so the old pointer must be dropped; added bytes are zero.
void *ReAllocLocked(void *p, std::size_t bytes) {
  if (!p) return AllocLocked(bytes);
  HGLOBAL h = GlobalHandle(p);
  if (!h) return nullptr;
  HGLOBAL n = GlobalReAlloc(h, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (!n) return nullptr;
  // Locking fetches the new address and takes the lock count from 1 to 2; the unlock brings it
  // back to 1, which FreeLocked then balances.
  void *q = GlobalLock(n);  // the block stays locked once, as before
  GlobalUnlock(n);
  return q;
}

void FreeLocked(void *p) {
  if (!p) return;
  HGLOBAL h = GlobalHandle(p);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

void *AllocFixed(std::size_t bytes) { return GlobalAlloc(GPTR, bytes ? bytes : 1); }

void FreeFixed(void *p) {
  if (p) GlobalFree(GlobalHandle(p));
}

// A weak default: a normal definition elsewhere in the program replaces it at link time, and
// without one there is nothing to reset.
__attribute__((weak)) bool ResetEdgeSmoothing(FRAGMENT *) { return false; }

void MarkFragmentMoved(FRAGMENT *f) {
  if (IsValid(f)) f->smooth.moved = 1;
}

}  // namespace frg

using namespace frg;

extern "C" {

int GetFragmentNumber(void) { return FRG_TYPE_COUNT; }

// -1 stands for an invalid fragment because 0 is a real type number.
int GetFragmentType(FRAGMENT *f) { return IsValid(f) ? f->type : -1; }

int GetFragmentRecordSize(int type) { return (int)RecordSize(type); }

// Copies in two steps: the record's bytes first, then the type's initCopy, which has to replace
// the pointers that still lead to the source's data.
FRAGMENT *CreateFragmentIndirect(const FRAGMENT *record) {
  if (!IsValid(record)) return nullptr;
  const TypeOps *ops = OpsOf(record->type);
  if (!ops || !ops->initCopy) return nullptr;
  FRAGMENT *f = AllocRecord(record->type, false);
  if (!f) return nullptr;
  std::memcpy(static_cast<void *>(f), record, RecordSize(record->type));
  // The byte copy brought the source's share count along; the copy has a single owner.
  f->shareCount = 1;
  // The smoothing state belongs to the source. Kept here, deleting the copy would pass that same
  // state to ResetEdgeSmoothing.
  std::memset(static_cast<void *>(&f->smooth), 0, sizeof f->smooth);
  int ok = 0;
  try {
    ok = ops->initCopy(f, record);
  } catch (...) {
    ok = 0;
  }
  // Only the record is freed; the type's free is not called, so a failing initCopy must already
  // have released what it made.
  if (!ok) {
    FreeRecord(f);
    return nullptr;
  }
  return f;
}

int ShareFragment(FRAGMENT *f) {
  if (!IsValid(f)) return 0;
  f->shareCount++;
  return 1;
}

// Returns the shares that remain. 0 means either that the fragment was freed or that the pointer
// was refused, so it does not tell the two apart.
int DeleteFragment(FRAGMENT *f) {
  if (!IsValid(f)) return 0;
  if (f->shareCount > 0) f->shareCount--;
  if (f->shareCount > 0) return f->shareCount;
  // Done while the type's data still exists, before the type's free releases it.
  ResetEdgeSmoothing(f);
  const TypeOps *ops = OpsOf(f->type);
  try {
    if (ops && ops->free) ops->free(f);
  } catch (...) {
  }
  // Reached even when the type's free throws, so the record does not stay behind as a valid one.
  FreeRecord(f);
  return 0;
}

int GetFragmentBoundRect(FRAGMENT *f, LVRECT *out) {
  const TypeOps *ops = ValidOps(f);
  if (!ops || !out || !ops->bound) return 0;
  try {
    return ops->bound(f, out);
  } catch (...) {
    return 0;
  }
}

int SetFragmentOriginPoint(FRAGMENT *f, const POINT *topLeft) {
  const TypeOps *ops = ValidOps(f);
  if (!ops || !topLeft || !ops->setOrigin) return 0;
  int r = 0;
  try {
    r = ops->setOrigin(f, topLeft);
  } catch (...) {
    r = 0;
  }
  // Marked only after a successful move.
  if (r) MarkFragmentMoved(f);
  return r;
}

int IsFrgInverted(FRAGMENT *f) {
  const TypeOps *ops = ValidOps(f);
  if (!ops) return 0;
  return ops->isInverted ? ops->isInverted(f) : f->inverted;
}

int SetFrgInversion(FRAGMENT *f, int inverted) {
  const TypeOps *ops = ValidOps(f);
  if (!ops) return 0;
  if (!ops->setInversion) return OpSetInversion(f, inverted);
  try {
    return ops->setInversion(f, inverted);
  } catch (...) {
    return 0;
  }
}

int PointInFragment(FRAGMENT *f, const POINT *p) {
  const TypeOps *ops = ValidOps(f);
  if (!ops || !p) return 0;
  try {
    if (ops->pointTest) {
      int r = ops->pointTest(f, p);
      // Only a non-zero answer is final; 0 goes on to the one-pixel mask below.
      if (r) return r;
    }
    // A mask of the one pixel answers as a mask over the whole bound would, without
    // rendering all of it.
    LVRECT b;
    if (!GetFragmentBoundRect(f, &b)) return 0;
    LVRECT one{p->x, p->y, 1, 1};
    FRAGMENT *m = CreateMaskIndirect(f, &one);
    if (!m) return 0;
    // The mask type's test is called directly. Going through PointInFragment again would, on a 0,
    // make another one-pixel mask and recurse without end.
    int r = OpsOf(FRGT_MASK)->pointTest(m, p);
    DeleteFragment(m);
    return r;
  } catch (...) {
    return 0;
  }
}

int PutFragmentToMask(FRAGMENT *mask, FRAGMENT *f, int table) {
  const TypeOps *ops = ValidOps(f);
  if (!ops || !IsType(mask, FRGT_MASK)) return 0;
  int t = table & 15;
  // Bit S + 2F of the table gives the new pixel, where S is the mask's and F the fragment's.
  // Inversions are moved into the table, so drawing works on stored pixels. Table 12 (take the
  // fragment) with an inverted fragment becomes 3; bit 0 is set, so 12 is drawn and the mask is
  // marked inverted.
  if (f->inverted) t = FlipB(t);
  if (mask->inverted) t = FlipA(t);
  int inversion = 0;
  if (t & 1) {
    t = Complement(t);
    inversion = 1;
  }
  int result = 1;
  // Table 10 has bits 1 and 3, so each pixel keeps its value. Drawing is skipped, but the
  // inversion below is still set.
  if (t != 10) {
    int drawn = 0;
    try {
      drawn = ops->draw ? ops->draw(mask, f, t) : 0;
    } catch (...) {
      drawn = 0;
    }
    if (drawn) {
      // The type's draw has changed the pixels directly, so the mask is told to bring anything
      // derived from them up to date.
      FrgInternalDataChanged(mask);
    } else if (t == 14) {
      return 0;  // the mask unchanged, its inversion too
    } else {
      // Only the part of the shape over the mask matters: outside it the temporary mask
      // would hold nothing that reaches the mask's pixels.
      LVRECT b, d, lim;
      if (!GetFragmentBoundRect(f, &b) || !GetMaskRect(mask, &d)) return 0;
      IntersectLVRect(&lim, &b, &d);
      FRAGMENT *tmp = CreateMaskIndirect(f, &lim);
      if (!tmp) return 0;
      try {
        result = MaskDrawMask(mask, tmp, t);
      } catch (...) {
        result = 0;
      }
      // Told even when drawing failed, since part of the pixels may have changed.
      FrgInternalDataChanged(mask);
      DeleteFragment(tmp);
    }
  }
  // Set only after drawing, because the table above was worked out from the old flag.
  SetFrgInversion(mask, inversion);
  return result;
}

// A null limit means the fragment's own bound. The type's makeMask is tried first; if it gives
// null or throws, the shape is drawn into an empty mask. The caller owns the result.
FRAGMENT *CreateMaskIndirect(FRAGMENT *f, const LVRECT *limit) {
  const TypeOps *ops = ValidOps(f);
  if (!ops) return nullptr;
  LVRECT r;
  if (limit) {
    r = *limit;
  } else if (!GetFragmentBoundRect(f, &r)) {
    return nullptr;
  }
  try {
    if (ops->makeMask) {
      FRAGMENT *m = ops->makeMask(f, &r);
      if (m) return m;
    }
  } catch (...) {
  }
  FRAGMENT *m = CreateEmptyMask(&r);
  if (!m) return nullptr;
  // The inversion is carried as a flag, while the draw below stores the plain shape.
  m->inverted = f->inverted;
  int ok = 0;
  try {
    ok = ops->draw ? ops->draw(m, f, FRGC_ADD) : 0;
  } catch (...) {
    ok = 0;
  }
  FrgInternalDataChanged(m);
  if (!ok) {
    DeleteFragment(m);
    return nullptr;
  }
  return m;
}

int EnableSwappingFrg(FRAGMENT *f, int enable) {
  const TypeOps *ops = ValidOps(f);
  if (!ops || !ops->enableSwapping) return 0;
  try {
    return ops->enableSwapping(f, enable);
  } catch (...) {
    return 0;
  }
}

int EnableFrgEdgeAntialiasing(FRAGMENT *f, int on) {
  const TypeOps *ops = ValidOps(f);
  if (!ops || !ops->enableAntialias) return 0;
  return ops->enableAntialias(f, on);
}

int FrgInternalDataChanged(FRAGMENT *f) {
  const TypeOps *ops = ValidOps(f);
  if (!ops) return 0;
  // A type without this operation keeps nothing that needs updating, so that counts as success; an
  // invalid fragment gives 0.
  if (!ops->dataChanged) return 1;
  try {
    return ops->dataChanged(f);
  } catch (...) {
    return 0;
  }
}

// Starts edge reading with the type's own method or, when that is missing or gives null, with a
// mask of the whole shape. The state returned serves GetSmoothEdge and GetDistanceToEdges and is
// closed by EndSmoothEdge.
FrgEdgeState *InitSmoothEdge(FRAGMENT *f, int width) {
  const TypeOps *ops = ValidOps(f);
  if (!ops) return nullptr;
  try {
    if (ops->beginSmooth) {
      FrgEdgeState *s = ops->beginSmooth(f, width);
      if (s) return s;
    }
    FRAGMENT *m = CreateMaskIndirect(f, nullptr);
    if (!m) return nullptr;
    FrgEdgeState *s = OpsOf(FRGT_MASK)->beginSmooth(m, width);
    DeleteFragment(m);  // the edge state holds its own share
    return s;
  } catch (...) {
    return nullptr;
  }
}

static const TypeOps *EdgeOps(FrgEdgeState *s) {
  if (!s) return nullptr;
  // The state begins with a header naming the type that made it, so later calls reach that type's
  // functions. After the mask fallback this is the mask type, not the original fragment's. Apart
  // from null, the pointer is not checked.
  return OpsOf(reinterpret_cast<EdgeStateHeader *>(s)->type);
}

int GetSmoothEdge(BYTE *out, int y, int x, int count, int width, FrgEdgeState *state) {
  const TypeOps *ops = EdgeOps(state);
  if (!ops || !ops->smoothRow || !out) return 0;
  try {
    return ops->smoothRow(out, y, x, count, width, state);
  } catch (...) {
    return 0;
  }
}

int GetDistanceToEdges(EdgeDistances *out, int y, int x, int count, FrgEdgeState *state) {
  const TypeOps *ops = EdgeOps(state);
  // All four distance arrays are required; a call that wants just one side must still supply the
  // others.
  if (!ops || !ops->distanceRow || !out || !out->left || !out->up || !out->right || !out->down) return 0;
  try {
    return ops->distanceRow(out, y, x, count, state);
  } catch (...) {
    return 0;
  }
}

int EndSmoothEdge(FrgEdgeState *state) {
  const TypeOps *ops = EdgeOps(state);
  if (!ops || !ops->endSmooth) return 0;
  try {
    return ops->endSmooth(state);
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
