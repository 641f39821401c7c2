// Combined fragments: items joined step by step with truth tables, drawn through a cached
// mask that grows incrementally as items are added.
//
// The stored result S starts empty; item k makes S = bit(t_k, S + 2 inside(item k)). No
// stored table has bit 0 set, so S never selects a pixel outside every item; the
// fragment's inverted flag selects the complement of S.
#include <algorithm>
#include <climits>
#include <cstring>

#include "fraginternal.h"

namespace frg {
namespace {

FRGCOMBINEDREC *AsComb(FRAGMENT *f) { return reinterpret_cast<FRGCOMBINEDREC *>(f); }

// Gives 0 for 0, 16 for 1 to 16 and 32 for 17. The wider type keeps n + 15 from overflowing for
// counts near INT_MAX.
long long RoundUp16(long long n) { return (n + 15) / 16 * 16; }

// The mask and its count of drawn items go together: with drawn at 0 the next Refresh replays from
// the first item. DeleteFragment gives up one share, so a caller who got this mask from
// GetComplexFrgMask keeps it.
void DropCache(FRGCOMBINEDREC *c) {
  if (c->cache) DeleteFragment(c->cache);
  c->cache = nullptr;
  c->drawn = 0;
}

// The union of the items' bounds, whatever their tables, so an item that only cuts pixels away
// still widens it. With no items the result is a zero rectangle and success; on failure out is
// left untouched.
int CombBound(FRAGMENT *f, LVRECT *out) {
  FRGCOMBINEDREC *c = AsComb(f);
  LVRECT u{0, 0, 0, 0};
  for (int i = 0; i < c->count; ++i) {
    if (!c->items[i].item) continue;
    LVRECT b;
    if (!GetFragmentBoundRect(c->items[i].item, &b)) return 0;
    UnionLVRect(&u, &u, &b);
  }
  *out = u;
  return 1;
}

// Brings the cached mask up to date with the items; null when it cannot be made.
FRAGMENT *Refresh(FRAGMENT *f) {
  FRGCOMBINEDREC *c = AsComb(f);
  LVRECT B;
  if (!CombBound(f, &B)) return nullptr;
  if (c->cache) {
    // No item was added since the last call. The inversion needs no update here, as
    // CombSetInversion sets it on the cache too.
    if (c->drawn == c->count) return c->cache;
    if (c->drawn < c->count) {
      LVRECT M, U;
      if (!GetMaskRect(c->cache, &M)) return nullptr;
      // The old mask rectangle is joined in so that growing never cuts off drawn pixels. With a
      // mask at (0, 0) sized 10 by 10 and a new item at (20, 0) sized 5 by 5, the new mask is 25
      // by 10.
      UnionLVRect(&U, &B, &M);
      if (!EqualLVRect(&U, &M)) {
        // The larger mask starts as a copy of the old one, so earlier items need no redraw. If it
        // cannot be made, the old one is gone too and the code below starts an empty mask and
        // replays every item.
        FRAGMENT *grown = CreateMaskIndirect(c->cache, &U);
        DeleteFragment(c->cache);
        c->cache = grown;
        if (!grown) c->drawn = 0;
      }
    } else {
      // Pixels cannot be taken back item by item, so with fewer items than were drawn the mask is
      // built anew.
      DropCache(c);
    }
  }
  if (!c->cache) {
    c->cache = CreateEmptyMask(&B);
    c->drawn = 0;
    if (!c->cache) return nullptr;
  }
  // The stored tables refer to uninverted pixels. With the flag still set, PutFragmentToMask would
  // flip the table of the next item.
  c->cache->inverted = 0;  // the stored pixels alone
  for (int i = c->drawn; i < c->count; ++i) {
    if (!c->items[i].item) continue;
    if (!PutFragmentToMask(c->cache, c->items[i].item, c->items[i].table)) {
      // The mask may now be half changed while drawn still has the old count, so a retry on it
      // could apply items twice. Dropping it forces a full replay.
      DropCache(c);
      return nullptr;
    }
  }
  SetFrgInversion(c->cache, f->inverted);
  c->drawn = c->count;
  return c->cache;
}

// CreateFragmentIndirect has already copied the source's bytes, so the pointers here still belong
// to the source. They are read first and then cleared, so that an early failure leaves the copy
// owning nothing of the source's.
int CombInitCopy(FRAGMENT *copy, const FRAGMENT *) {
  FRGCOMBINEDREC *c = AsComb(copy);
  const FRGITEM *src = c->items;
  FRAGMENT *srcCache = c->cache;
  const int n = c->count;
  c->items = nullptr;
  c->capacity = 0;
  c->cache = nullptr;
  c->reservedFrg = nullptr;
  c->count = 0;
  if (n < 0 || (n > 0 && !src)) return 0;
  if (n > 0) {
    c->items = static_cast<FRGITEM *>(AllocLocked(sizeof(FRGITEM) * (size_t)RoundUp16(n)));
    if (!c->items) return 0;
    c->capacity = (int)RoundUp16(n);
  }
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    c->items[i].table = src[i].table;
    if (src[i].item) {
      c->items[i].item = CreateFragmentIndirect(src[i].item);
      ok = c->items[i].item != nullptr;
    }
    // Raised slot by slot, so the cleanup below visits just the slots reached. The block is
    // zero-filled, so a slot without an item holds null.
    c->count = i + 1;
  }
  // The drawn count came over with the record's bytes and fits this copied mask, so the copy goes
  // on from where the source stood.
  if (ok && srcCache) {
    c->cache = CreateFragmentIndirect(srcCache);
    ok = c->cache != nullptr;
  }
  // On failure the caller frees only the record and does not call CombFree, so everything made
  // here is released here.
  if (!ok) {
    for (int i = 0; i < c->count; ++i)
      if (c->items[i].item) DeleteFragment(c->items[i].item);
    FreeLocked(c->items);
    if (c->cache) DeleteFragment(c->cache);
    c->items = nullptr;
    c->cache = nullptr;
    c->count = c->capacity = 0;
    return 0;
  }
  return 1;
}

// Releases what the record owns but not the record itself; DeleteFragment and CreateComplexFrg
// call FreeRecord afterwards.
int CombFree(FRAGMENT *f) {
  FRGCOMBINEDREC *c = AsComb(f);
  for (int i = 0; i < c->count; ++i)
    if (c->items && c->items[i].item) DeleteFragment(c->items[i].item);
  FreeLocked(c->items);
  c->items = nullptr;
  c->count = c->capacity = 0;
  DropCache(c);
  if (c->reservedFrg) DeleteFragment(c->reservedFrg);
  c->reservedFrg = nullptr;
  return 1;
}

// Draws the whole combination as one mask. Tables with bit 0 set are refused; PutFragmentToMask
// has turned those into their complement before it calls here.
int CombDraw(FRAGMENT *mask, FRAGMENT *f, int t) {
  FRAGMENT *cache = Refresh(f);
  if (!cache || (t & 1)) return 0;
  return MaskDrawMask(mask, cache, t);
}

FRAGMENT *CombMakeMask(FRAGMENT *f, const LVRECT *limit) {
  FRAGMENT *cache = Refresh(f);
  return cache ? CreateMaskIndirect(cache, limit) : nullptr;
}

int MoveBy(FRAGMENT *f, int dx, int dy) {
  LVRECT b;
  if (!GetFragmentBoundRect(f, &b)) return 0;
  POINT p{Add(b.x, dx), Add(b.y, dy)};
  return SetFragmentOriginPoint(f, &p);
}

// One offset, taken from the corner of the common bound, moves every item and the cache, so their
// relative places hold and nothing is redrawn. Moving a bound from (10, 20) to (15, 18) takes an
// item at (30, 40) to (35, 38).
int CombSetOrigin(FRAGMENT *f, const POINT *p) {
  FRGCOMBINEDREC *c = AsComb(f);
  LVRECT b;
  if (!CombBound(f, &b)) return 0;
  const int dx = Sub(p->x, b.x), dy = Sub(p->y, b.y);
  for (int i = c->count - 1; i >= 0; --i)
    if (c->items[i].item && !MoveBy(c->items[i].item, dx, dy)) return 0;
  if (c->cache && !MoveBy(c->cache, dx, dy)) return 0;
  return 1;
}

int CombEnableSwapping(FRAGMENT *f, int v) {
  FRGCOMBINEDREC *c = AsComb(f);
  if (v == f->swapping) return 1;
  f->swapping = v;
  for (int i = 0; i < c->count; ++i)
    if (c->items[i].item) EnableSwappingFrg(c->items[i].item, v);
  if (c->cache) EnableSwappingFrg(c->cache, v);
  if (c->reservedFrg) EnableSwappingFrg(c->reservedFrg, v);
  return 1;
}

int CombPointTest(FRAGMENT *f, const POINT *p) {
  FRAGMENT *cache = Refresh(f);
  return cache ? PointInFragment(cache, p) : 0;
}

int CombSetInversion(FRAGMENT *f, int inv) {
  FRGCOMBINEDREC *c = AsComb(f);
  // The cache goes first: if it refuses, the record's flag is unchanged and the two still agree.
  if (c->cache && !SetFrgInversion(c->cache, inv)) return 0;
  f->inverted = inv ? 1 : 0;
  return 1;
}

int CombDataChanged(FRAGMENT *f) {
  DropCache(AsComb(f));
  return 1;
}

}  // namespace

// The entries are positional and must follow the order of TypeOps. The generic functions test an
// entry for null before they call it, so a null one means a fallback or a refusal.
extern const TypeOps kCombinedOps = {
    CombInitCopy,       CombFree,   CombBound,     CombDraw,         CombMakeMask, CombSetOrigin,
    CombEnableSwapping, nullptr,    CombPointTest, OpIsInverted,     CombSetInversion, nullptr,
    nullptr,            nullptr,    nullptr,       CombDataChanged,
};

}  // namespace frg

using namespace frg;

extern "C" {

FRAGMENT *CreateComplexFrg(int count, const FRGITEM *items) {
  if (count < 0 || (count > 0 && !items)) return nullptr;
  FRAGMENT *f = AllocRecord(FRGT_COMBINED, true);
  if (!f) return nullptr;
  FRGCOMBINEDREC *c = AsComb(f);
  if (count > 0) {
    c->items = static_cast<FRGITEM *>(AllocLocked(sizeof(FRGITEM) * (size_t)RoundUp16(count)));
    if (!c->items) {
      FreeRecord(f);
      return nullptr;
    }
    c->capacity = (int)RoundUp16(count);
  }
  for (int i = 0; i < count; ++i) {
    // Each item is copied on the way in, so the caller keeps its own. The capacity reserved above
    // spares these calls a reallocation.
    if (!AddToComplexFrg(f, items[i].item, items[i].table)) {
      CombFree(f);
      FreeRecord(f);
      return nullptr;
    }
  }
  return f;
}

int AddToComplexFrg(FRAGMENT *combined, FRAGMENT *item, int table) {
  if (!IsType(combined, FRGT_COMBINED) || !IsValid(item) || combined == item) return 0;
  FRGCOMBINEDREC *c = AsComb(combined);
  int t = table & 15;
  // Both inversions are folded into the table, so that it speaks of stored pixels alone. Adding
  // with table 14 (either one) to an inverted combination flips to 13; bit 0 is set, so 2 is
  // stored with the inverted flag: S loses the item's pixels, and its complement gains them.
  if (combined->inverted) t = FlipA(t);
  if (item->inverted) t = FlipB(t);
  int inv = 0;
  if (t & 1) {
    t = Complement(t);
    inv = 1;
  }
  if (c->count < 0 || c->count == INT_MAX - 16) return 0;
  if (c->count >= c->capacity || !c->items) {
    const long long cap = (long long)std::max(c->capacity, c->count) + 16;
    void *n = ReAllocLocked(c->items, sizeof(FRGITEM) * (size_t)cap);
    if (!n) return 0;
    c->items = static_cast<FRGITEM *>(n);
    c->capacity = (int)cap;
  }
  FRAGMENT *copy = CreateFragmentIndirect(item);
  if (!copy) return 0;
  // The item's inversion is already in the table; left on the copy, PutFragmentToMask would apply
  // it a second time.
  SetFrgInversion(copy, 0);
  c->items[c->count].table = t;
  c->items[c->count].item = copy;
  SetFrgInversion(combined, inv);
  // Raised last, so a failure above leaves the item list as it was. The cache is kept: Refresh
  // sees drawn below count and draws just the new item.
  c->count++;
  return 1;
}

int GetComplexFrgItemNum(FRAGMENT *combined) {
  return IsType(combined, FRGT_COMBINED) ? AsComb(combined)->count : -1;
}

// The table returned is the stored one, which can differ from the one passed to AddToComplexFrg.
// The item is the combination's own, with a share added that the caller gives back through
// DeleteFragment.
int GetComplexFrgItem(FRAGMENT *combined, int n, FRGITEM *out) {
  if (!IsType(combined, FRGT_COMBINED) || !out) return 0;
  FRGCOMBINEDREC *c = AsComb(combined);
  if (n < 0 || n >= c->count || !c->items) return 0;
  out->table = c->items[n].table;
  out->item = c->items[n].item;
  if (!out->item) return 0;
  ShareFragment(out->item);
  return 1;
}

FRAGMENT *GetComplexFrgMask(FRAGMENT *combined) {
  if (!IsType(combined, FRGT_COMBINED)) return nullptr;
  FRAGMENT *cache = nullptr;
  try {
    cache = Refresh(combined);
  } catch (...) {
    cache = nullptr;
  }
  // The caller gets the cache itself, not a copy, and must release this share. A later Refresh
  // that needs no larger rectangle draws into this same mask.
  if (cache) ShareFragment(cache);
  return cache;
}

}  // extern "C"
