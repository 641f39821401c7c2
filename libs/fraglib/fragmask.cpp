// Mask fragments: an 8-bit grey work area placed at an origin, and the guarded work-area
// helpers the library (and many modules) use.
#include <algorithm>
#include <climits>
#include <cstring>

#include "fraginternal.h"

using namespace ZkWA2000;

namespace frg {
namespace {

long long Clamp32(long long v) { return std::clamp<long long>(v, INT_MIN, INT_MAX); }

// Scans the work area for the tight rectangle around its non-zero pixels and caches it in image
// coordinates. A cached result is returned without looking at the pixels, so after a pixel change
// it stays stale until MaskDataChanged clears the flag.
int MaskBound(FRAGMENT *f, LVRECT *out) {
  FRGMASKREC *m = AsMask(f);
  if (m->boundCached == 1) {
    *out = m->bound;
    return 1;
  }
  if (!m->wa) return 0;
  WAINFO info;
  if (!FillWAInfo(m->wa, &info) || info.type != 8) return 0;
  int band = m->wa->GetBandSize();
  if (band <= 0) return 0;
  // Row numbers start at 0, so minY == -1 can double as the sign that no set pixel has been met
  // yet.
  int minX = INT_MAX, maxX = -1, minY = -1, maxY = 0;
  // The last band is cut to the rows that remain: height 100 with a band of 64 gives 64 rows, then
  // 36.
  for (long long y0 = 0; y0 < info.height; y0 += band) {
    int rows = (int)std::min<long long>(band, info.height - y0);
    WABAND b(m->wa, (int)y0, rows, 0);
    const BYTE *p = b.GetAddress();
    if (!p) return 0;
    for (int i = 0; i < rows; ++i, p += info.bytesPerLine) {
      // the first and last non-zero byte of the row
      int first = -1, last = -1;
      for (int x = 0; x < info.width; ++x)
        if (p[x]) {
          first = x;
          break;
        }
      if (first < 0) continue;
      // This scan from the right ends at first at the latest, since that byte is known to be
      // non-zero, so last is set for every row that gets here.
      for (int x = info.width - 1; x >= first; --x)
        if (p[x]) {
          last = x;
          break;
        }
      int y = (int)(y0 + i);
      if (minY == -1) minY = y;
      maxY = y;
      minX = std::min(minX, first);
      maxX = std::max(maxX, last);
    }
  }
  if (minY == -1) minX = 32767;  // nothing selected
  LVRECT r;
  r.x = (int)Clamp32((long long)m->x + minX);
  r.y = (int)Clamp32((long long)m->y + minY);
  // Set columns 3 to 7 give 7 - 3 + 1 = 5. For an empty mask the sum is -1 - 32767 + 1 = -32767,
  // which the max turns into width 0.
  r.width = std::max(0, maxX - minX + 1);
  r.height = minY == -1 ? 0 : maxY - minY + 1;
  m->bound = r;
  m->boundCached = 1;
  *out = r;
  return 1;
}

// On entry the copy's wa still points at the source's work area, which this record holds no
// reference to, so it is replaced and not released. If copying fails the field becomes null, and a
// later MaskFree leaves the source's work area alone.
int MaskInitCopy(FRAGMENT *copy, const FRAGMENT *) {
  FRGMASKREC *m = AsMask(copy);
  if (!m->wa) return 1;
  m->wa = NewWACopy(m->wa);
  return m->wa != nullptr;
}

int MaskFree(FRAGMENT *f) {
  FRGMASKREC *m = AsMask(f);
  if (m->wa) {
    m->wa->Release();
    m->wa = nullptr;
  }
  return 1;
}

// Works just for a limit equal to the whole work-area rectangle, not to the tight bound of
// MaskBound; any other limit gives null.
FRAGMENT *MaskMakeMask(FRAGMENT *f, const LVRECT *limit) {
  LVRECT own;
  if (!limit || !GetMaskRect(f, &own) || !EqualLVRect(&own, limit)) return nullptr;
  WA *copy = NewWACopy(AsMask(f)->wa);
  if (!copy) return nullptr;
  FRAGMENT *m = CreateMaskUsingWA(copy, own.x, own.y);
  // CreateMaskUsingWA takes a reference of its own, so the local one is dropped whether or not it
  // succeeded.
  copy->Release();
  if (m) m->inverted = f->inverted;
  return m;
}

// Moves the mask so that its tight bound, not its work area, starts at p. With m->x = 10, a bound
// at 13 and p->x = 20, dx is 7 and m->x becomes 17.
int MaskSetOrigin(FRAGMENT *f, const POINT *p) {
  LVRECT b;
  if (!MaskBound(f, &b)) return 0;
  FRGMASKREC *m = AsMask(f);
  // Unsigned arithmetic makes sums that leave the int range wrap, where signed overflow would be
  // undefined.
  int dx = (int)((unsigned)p->x - (unsigned)b.x), dy = (int)((unsigned)p->y - (unsigned)b.y);
  m->x = (int)((unsigned)m->x + (unsigned)dx);
  m->y = (int)((unsigned)m->y + (unsigned)dy);
  // Moving changes no pixel, so a cached bound is shifted along and need not be scanned again.
  if (m->boundCached) {
    m->bound.x = p->x;
    m->bound.y = p->y;
  }
  return 1;
}

int MaskEnableSwapping(FRAGMENT *f, int enable) {
  FRGMASKREC *m = AsMask(f);
  // Repeating the current value must not reach the work area, or MM_LockEnable and MM_UnlockEnable
  // would no longer be called in turn.
  if (enable == f->swapping) return 1;
  f->swapping = enable;
  if (m->wa) {
    if (enable)
      m->wa->MM_LockEnable();
    else
      m->wa->MM_UnlockEnable();
  }
  return 1;
}

int MaskNoAntialias(FRAGMENT *, int) { return 0; }

// Returns 1 for a selected point, 2 for an unselected one and 0 on failure. Points beyond the work
// area count as zero pixels, so inversion makes them selected.
int MaskPointTest(FRAGMENT *f, const POINT *p) {
  int inv = f->inverted;
  LVRECT r;
  if (!GetMaskRect(f, &r)) return 0;
  long long x = (long long)p->x - r.x, y = (long long)p->y - r.y;
  if (x < 0 || y < 0 || x >= r.width || y >= r.height) return inv ? 1 : 2;
  WAPIX *px = NewWAPIX(AsMask(f)->wa, 0);
  if (!px) return 0;
  unsigned short v = 0, c1 = 0, c2 = 0;
  int ok = GetWAPIXPixel((int)x, (int)y, &v, &c1, &c2, px);
  delete px;
  if (!ok) return 0;
  if (!inv) return v ? 1 : 2;
  return v ? 2 : 1;
}

int MaskDataChanged(FRAGMENT *f) {
  AsMask(f)->boundCached = 0;
  return 1;
}

// Zeroes the rows [y0, y1) x columns [x0, x1) of a mask's work area.
void ClearBlock(WA *wa, int x0, int x1, int y0, int y1) {
  // Empty blocks return before access is requested, which lets MaskDrawMask pass its four strips
  // without checking them.
  if (x0 >= x1 || y0 >= y1) return;
  Ptr<ReadWA::Access> acc = wa->GetAccess();
  for (int y = y0; y < y1; ++y) std::memset(acc->GetWriteRow(y) + x0, 0, (size_t)(x1 - x0));
}

}  // namespace

// Combines src into dst by the given table, where 10 leaves dst as it is. Bit 2 of the table
// decides what happens to dst outside src: 12 & 2 is 0 and clears it, 14 & 2 is 2 and keeps it.
int MaskDrawMask(FRAGMENT *dst, FRAGMENT *src, int table) {
  if (table == 10) return 1;
  LVRECT S, D;
  if (!GetMaskRect(src, &S) || !GetMaskRect(dst, &D)) return 0;
  long long sl = (long long)S.x - D.x, st = (long long)S.y - D.y;
  if (!(table & 2)) {
    // a destination pixel outside the source becomes 0
    long long W = D.width, H = D.height;
    // The source's extent is clipped to the destination: with W = 100, sl = -20 and a source width
    // of 50, l is 0 and r is 30, so columns 30 to 99 get cleared beside it.
    int l = (int)std::clamp<long long>(sl, 0, W), r = (int)std::clamp<long long>(sl + S.width, 0, W);
    int t = (int)std::clamp<long long>(st, 0, H), b = (int)std::clamp<long long>(st + S.height, 0, H);
    if (r < l) r = l;
    if (b < t) b = t;
    try {
      WA *wa = AsMask(dst)->wa;
      ClearBlock(wa, 0, (int)W, 0, t);
      ClearBlock(wa, 0, l, t, b);
      ClearBlock(wa, r, (int)W, t, b);
      ClearBlock(wa, 0, (int)W, b, (int)H);
    } catch (...) {
      // Some strips may already be zeroed when this failure is reported.
      return 0;
    }
  }
  // A source lying wholly beyond the 32-bit range cannot meet the destination.
  if (sl <= -(long long)S.width || st <= -(long long)S.height || sl >= D.width || st >= D.height) return 1;
  try {
    return ReadWriteWA::Copy(AsMask(dst)->wa, POINT{(LONG)sl, (LONG)st}, AsMask(src)->wa, POINT{0, 0}, S.width,
                             S.height, table & 0xFFFF);
  } catch (...) {
    return 0;
  }
}

FrgEdgeState *MaskBeginSmooth(FRAGMENT *f, int width);
int MaskSmoothRow(BYTE *out, int y, int x, int count, int width, FrgEdgeState *s);
int MaskDistanceRow(EdgeDistances *out, int y, int x, int count, FrgEdgeState *s);
int MaskEndSmooth(FrgEdgeState *s);

// The entries are matched to the fields of TypeOps by position, so their order matters. Without
// extern, a const object at namespace scope would be local to this source file.
extern const TypeOps kMaskOps = {
    MaskInitCopy,    MaskFree,        MaskBound,       MaskDrawMask,   MaskMakeMask,    MaskSetOrigin,
    MaskEnableSwapping, MaskNoAntialias, MaskPointTest, OpIsInverted,   OpSetInversion,  MaskBeginSmooth,
    MaskSmoothRow,   MaskDistanceRow, MaskEndSmooth,   MaskDataChanged,
};

}  // namespace frg

using namespace frg;

extern "C" {

ZkWA2000::WA *NewWA(int type, int width, int height, const char *planes) {
  if (width < 1 || height < 1) return nullptr;
  try {
    return new WA(type, width, height, planes, true);  // null when the heap is exhausted
  } catch (...) {
    return nullptr;
  }
}

ZkWA2000::WA *NewWACopy(ZkWA2000::WA *src) {
  if (!src) return nullptr;
  try {
    return new WA(*src, true);
  } catch (...) {
    return nullptr;
  }
}

WAPIX *NewWAPIX(ZkWA2000::WA *wa, int writable) {
  if (!wa) return nullptr;
  try {
    return new WAPIX(wa, writable);
  } catch (...) {
    return nullptr;
  }
}

BYTE *GetWAPIXRow(int y, WAPIX *px) {
  if (!px || y < 0) return nullptr;
  try {
    return px->GetAccessToRow(y);
  } catch (...) {
    return nullptr;
  }
}

int GetWAPIXPixel(int x, int y, unsigned short *c0, unsigned short *c1, unsigned short *c2, WAPIX *px) {
  if (!px) return 0;
  try {
    return px->GetPixel(x, y, c0, c1, c2);
  } catch (...) {
    return 0;
  }
}

// With a null out this just tests that wa is not null.
int FillWAInfo(ZkWA2000::ReadWA *wa, WAINFO *out) {
  if (!wa) return 0;
  if (out) {
    out->type = wa->GetType();
    out->width = wa->GetW();
    out->height = wa->GetH();
    out->planes = 1;
    out->bitsPerPixel = wa->GetBPP();
    out->bytesPerLine = wa->GetBPLine();
  }
  return 1;
}

// Masks larger than 4 GB are refused: a size from a script or a file that no memory can
// hold would otherwise tie the page store up for minutes before it fails.
constexpr long long kMaxMaskBytes = 1LL << 32;

FRAGMENT *CreateEmptyMask(const LVRECT *r) {
  if (!r || r->width < 0 || r->height < 0) return nullptr;
  // Rows are counted rounded up to a multiple of 4 bytes. A 65536 x 65536 mask is exactly 2^32
  // bytes and passes; one more row is refused.
  if ((((long long)std::max(1, r->width) + 3) & ~3LL) * std::max(4, r->height) > kMaxMaskBytes) return nullptr;
  FRAGMENT *f = AllocRecord(FRGT_MASK, true);
  if (!f) return nullptr;
  FRGMASKREC *m = AsMask(f);
  // An empty rectangle still gets a real work area of 1 x 4, and a 10 x 2 request becomes 10 x 4,
  // so GetMaskRect can report more than was asked for.
  m->wa = NewWA(8, std::max(1, r->width), std::max(4, r->height), nullptr);
  if (!m->wa) {
    FreeRecord(f);
    return nullptr;
  }
  m->x = r->x;
  m->y = r->y;
  return f;
}

// Gives the full extent of the work area at the mask's origin, whatever the pixels hold; MaskBound
// gives the tight rectangle.
int GetMaskRect(FRAGMENT *mask, LVRECT *out) {
  if (!IsType(mask, FRGT_MASK) || !out) return 0;
  FRGMASKREC *m = AsMask(mask);
  WAINFO info;
  if (!FillWAInfo(m->wa, &info)) return 0;
  *out = LVRECT{m->x, m->y, info.width, info.height};
  return 1;
}

// The work area comes back with an added reference, which the caller must release.
ZkWA2000::WA *GetMaskWA(FRAGMENT *mask) {
  if (!IsType(mask, FRGT_MASK)) return nullptr;
  WA *wa = AsMask(mask)->wa;
  if (wa) wa->AddRef();
  return wa;
}

FRAGMENT *CreateMaskCopyWA(ZkWA2000::WA *src, int x, int y) {
  WAINFO info;
  if (!src || !FillWAInfo(src, &info)) return nullptr;
  LVRECT r{x, y, info.width, info.height};
  FRAGMENT *m = CreateEmptyMask(&r);
  if (!m) return nullptr;
  int ok = 0;
  try {
    // Table 12 takes the source's pixels in place of the new mask's own.
    ok = ReadWriteWA::Copy(AsMask(m)->wa, POINT{0, 0}, src, POINT{0, 0}, info.width, info.height, 12);
  } catch (...) {
    ok = 0;
  }
  if (!ok) {
    DeleteFragment(m);
    return nullptr;
  }
  return m;
}

// Shares wa instead of copying it: the mask adds its own reference, the caller keeps its own, and
// pixel changes made through either are seen by both.
FRAGMENT *CreateMaskUsingWA(ZkWA2000::WA *wa, int x, int y) {
  if (!wa) return nullptr;
  FRAGMENT *f = AllocRecord(FRGT_MASK, true);
  if (!f) return nullptr;
  FRGMASKREC *m = AsMask(f);
  wa->AddRef();
  m->wa = wa;
  m->x = x;
  m->y = y;
  return f;
}

}  // extern "C"
