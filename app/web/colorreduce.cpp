// Colour reduction for the web output: the dispatch of ReduceColors, the palette shared by
// all slices of an image, the octree quantiser, and the reductions to 8, 4 and 1 bits that
// map rows onto palette indices through ditherlib's row dithering.
#include <windows.h>

#include <pixelhelp.h>
#include <maskfilter.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "webwriters.h"

namespace {

// ---- palettes ----------------------------------------------------------------------------
struct Palette256 {
  // The members follow LOGPALETTE's layout, which declares a single entry, with room for 256.
  // Log() depends on this order, so nothing may be put before or between them.
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[256];
  LOGPALETTE *Log() { return reinterpret_cast<LOGPALETTE *>(this); }
};

void WebPalette(PALETTEENTRY *out) {
  memset(out, 0, 256 * sizeof(PALETTEENTRY));
  // A 6 x 6 x 6 colour cube in steps of 51, with red changing slowest. Entry 100 is red 51 * 2 =
  // 102, green 51 * 4 = 204, blue 51 * 4 = 204. Entries 216 to 255 stay black.
  for (int k = 0; k < 216; ++k) out[k] = {BYTE(51 * (k / 36)), BYTE(51 * ((k / 6) % 6)), BYTE(51 * (k % 6)), 0};
}

void Fixed16Palette(PALETTEENTRY *out) {
  // Bit 0 of the index stands for red, bit 1 for green and bit 2 for blue, so entry 3 is yellow.
  // Only these eight colours are set; the remaining entries are black.
  static const PALETTEENTRY kColours[8] = {{0, 0, 0, 0},   {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
                                           {0, 0, 255, 0}, {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0}};
  memset(out, 0, 256 * sizeof(PALETTEENTRY));
  memcpy(out, kColours, sizeof kColours);
}

void BlackWhitePalette(PALETTEENTRY *out) {
  memset(out, 0, 256 * sizeof(PALETTEENTRY));
  // White must be index 1, because PackRow1 writes any non-zero index as a set bit.
  out[1] = {255, 255, 255, 0};
}

bool CompareColorSums(const PALETTEENTRY &a, const PALETTEENTRY &b) {
  // Orders by the plain sum of the components. Pure red and pure blue tie at 255, and the stable
  // sort that uses this keeps such ties in their earlier order.
  return a.peRed + a.peGreen + a.peBlue < b.peRed + b.peGreen + b.peBlue;
}

// ---- row helpers (a row in, a row out) ---------------------------------------------------
// 1-bit rows go through the image's two palette entries.
void ExpandRow1ToRGB(const BYTE *src, BYTE *dst, int width, const PALETTEENTRY *pal) {
  for (int x = 0; x < width; ++x, dst += 3) {
    // The leftmost pixel is the highest bit: pixel 10 is bit 5 of byte 1. The output is stored
    // blue first, in spite of the function's name, as in the other expanding helpers.
    const PALETTEENTRY &e = pal[(src[x >> 3] >> (7 - (x & 7))) & 1];
    dst[0] = e.peBlue, dst[1] = e.peGreen, dst[2] = e.peRed;
  }
}
void ExpandRow4ToRGB(const BYTE *src, BYTE *dst, int width, const PALETTEENTRY *pal) {
  for (int x = 0; x < width; ++x, dst += 3) {
    // Even pixels are in the high nibble, odd ones in the low nibble.
    const PALETTEENTRY &e = pal[x & 1 ? src[x >> 1] & 15 : src[x >> 1] >> 4];
    dst[0] = e.peBlue, dst[1] = e.peGreen, dst[2] = e.peRed;
  }
}
void ExpandRow8ToRGB(const BYTE *src, BYTE *dst, int width, const PALETTEENTRY *pal) {
  for (int x = 0; x < width; ++x, dst += 3) {
    const PALETTEENTRY &e = pal[src[x]];
    dst[0] = e.peBlue, dst[1] = e.peGreen, dst[2] = e.peRed;
  }
}
void ExpandGrayRow8ToRGB(const BYTE *src, BYTE *dst, int width) {
  for (int x = 0; x < width; ++x, dst += 3) dst[0] = dst[1] = dst[2] = src[x];
}
void ExpandGrayRow16ToRGB(const BYTE *src, BYTE *dst, int width) {
  // Samples are 16 bits with the low byte first, so the byte at 2x + 1 is the high one. The low
  // byte is dropped without rounding: 0x12FF becomes 0x12.
  for (int x = 0; x < width; ++x, dst += 3) dst[0] = dst[1] = dst[2] = src[2 * x + 1];
}
void ReduceRow48ToRGB(const BYTE *src, BYTE *dst, int width) {
  // Takes the high byte of each 16-bit component and keeps the component order.
  for (int x = 0; x < width; ++x, dst += 3, src += 6) dst[0] = src[1], dst[1] = src[3], dst[2] = src[5];
}
void SwapRowToRGB(const BYTE *src, BYTE *dst, int width) {
  // Exchanges the first and third byte. The two rows must be different buffers, since writing
  // dst[0] in place would lose the value dst[2] needs.
  for (int x = 0; x < width; ++x, dst += 3, src += 3) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
}
// To one grey byte a pixel through a 256-entry grey table.
void GreyRow4(const BYTE *src, BYTE *dst, int width, const BYTE *grey) {
  for (int x = 0; x < width; ++x) dst[x] = grey[x & 1 ? src[x >> 1] & 15 : src[x >> 1] >> 4];
}
void GreyRow8(const BYTE *src, BYTE *dst, int width, const BYTE *grey) {
  for (int x = 0; x < width; ++x) dst[x] = grey[src[x]];
}
void GreyRow16(const BYTE *src, BYTE *dst, int width, const BYTE *grey) {
  for (int x = 0; x < width; ++x) dst[x] = grey[src[2 * x + 1]];
}
// One-byte indices packed two a byte (high nibble first) and eight a byte (most significant
// bit first, any non-zero index a set bit); a last partial byte is written.
void PackRow4(const BYTE *idx, BYTE *dst, int width) {
  // Indices 3, 10, 5 pack to 0x3A, 0x50; with an odd width the last low nibble is zero.
  for (int x = 0; x < width; x += 2) dst[x >> 1] = BYTE((idx[x] & 15) << 4 | (x + 1 < width ? idx[x + 1] & 15 : 0));
}
void PackRow1(const BYTE *idx, BYTE *dst, int width) {
  for (int x = 0; x < width; x += 8) {
    BYTE b = 0;
    // A width of 10 gives two bytes, and only the top two bits of the second can be set.
    for (int k = 0; k < 8 && x + k < width; ++k)
      if (idx[x + k]) b |= BYTE(0x80 >> k);
    dst[x >> 3] = b;
  }
}

// The source's palette (2 to the bits entries) for the paletted types, a grey ramp for grey.
void SourcePalette(const ZkWA2000::WA *wa, PALETTEENTRY *pal) {
  const int type = wa->GetType();
  if (type == 1 || type == 2 || type == 4) {
    // Clearing first leaves the entries beyond the source's 2, 16 or 256 black, so the whole table
    // can be read.
    memset(pal, 0, 256 * sizeof(PALETTEENTRY));
    wa->GetPaletteEntries(0, WORD(1 << wa->GetBPP()), pal);
  } else {
    // Entry i is grey i, so a grey byte can index this table just as a palette index does.
    for (int i = 0; i < 256; ++i) pal[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
  }
}

// One work-area row as 24-bit B, G, R (the octree's and the 4-bit reduction's input).
void RowToBGR(int type, const BYTE *src, BYTE *dst, int width, const PALETTEENTRY *pal) {
  // The type numbers are 1, 2 and 4 for palettes of 1, 4 and 8 bits, 8 and 32 for 8- and 16-bit
  // grey, 16 and 64 for 24- and 48-bit colour. Any other type leaves dst untouched.
  switch (type) {
    case 1: ExpandRow1ToRGB(src, dst, width, pal); break;
    case 2: ExpandRow4ToRGB(src, dst, width, pal); break;
    case 4: ExpandRow8ToRGB(src, dst, width, pal); break;
    case 8: ExpandGrayRow8ToRGB(src, dst, width); break;
    case 16: memcpy(dst, src, size_t(width) * 3); break;
    case 32: ExpandGrayRow16ToRGB(src, dst, width); break;
    case 64: ReduceRow48ToRGB(src, dst, width); break;
  }
}

// ---- octree ------------------------------------------------------------------------------
struct OctreeNode {
  // The root is level 0 and stands for the whole colour cube. Each level splits on one more bit of
  // red, green and blue, so a node at level 8 holds a single exact colour.
  int level = 0;
  // Pixels stop at a leaf. listed is true while the node is linked into the tree's list for its
  // level.
  bool leaf = false, listed = false;
  // These cover every pixel that passed through the node, its descendants' included, so a node can
  // become a leaf without adding up its children. 32-bit sums could overflow beyond some 16.8
  // million pixels of value 255.
  ULONGLONG count = 0, red = 0, green = 0, blue = 0;
  int children = 0;
  OctreeNode *child[8] = {};
  OctreeNode *next = nullptr, *prev = nullptr;
};

class ColorOctree {
 public:
  // n is the number of colours wanted. The leaf budget is 8 or a little more than n: 16 colours
  // give (14 / 7) * 7 + 8 = 22 and 256 give 36 * 7 + 8 = 260. The surplus lets GetPalette drop the
  // least used colours.
  explicit ColorOctree(int n)
      : m_n(n), m_budget(n < 8 ? 8 : std::max(n, ((n - 2) / 7) * 7 + 8)), m_palette(size_t(n), 0) {
    m_root = new OctreeNode;
  }
  ~ColorOctree() { Free(m_root); }
  ColorOctree(const ColorOctree &) = delete;
  ColorOctree &operator=(const ColorOctree &) = delete;

  int Budget() const { return m_budget; }

  void AddPixels(const BYTE *bgr, int count) {
    for (int i = 0; i < count; ++i, bgr += 3) {
      const int b = bgr[0], g = bgr[1], r = bgr[2];
      OctreeNode *node = m_root;
      // The root is counted here and the deeper nodes in the loop, so each node on the pixel's
      // path gets it once.
      Add(node, r, g, b);
      if (!node->leaf && node->level < m_depthLimit) {
        for (;;) {
          const int shift = 7 - node->level;
          // Level 0 looks at bit 7, level 7 at bit 0. Red 200, green 100, blue 50 takes child 4
          // from the root (bits 1, 0, 0) and then child 6 (bits 1, 1, 0).
          const int idx = ((r >> shift) & 1) << 2 | ((g >> shift) & 1) << 1 | ((b >> shift) & 1);
          OctreeNode *c = node->child[idx];
          if (!c) {
            c = node->child[idx] = new OctreeNode;
            c->level = node->level + 1;
            ++node->children;
            // The limit can have fallen below 8 by now, so new leaves may appear at a shallower
            // level than earlier ones.
            if (c->level >= m_depthLimit) {
              c->leaf = true;
              ++m_leaves;
            }
          }
          // Only nodes with two or more children are candidates for folding. Folding a
          // single-child chain would swap one leaf for another and free nothing.
          if (node->children > 1 && !node->listed) List(node);
          node = c;
          Add(node, r, g, b);
          if (node->leaf || node->level >= m_depthLimit) break;
        }
      }
      // A pixel adds at most one leaf, and folding a listed node removes at least two and adds
      // one. One reduction a pixel therefore keeps the count within the budget.
      if (m_leaves > m_budget) ReduceOnce();
    }
  }

  // The colours (0x00RRGGBB) into out (n entries); answers how many of the last entries of
  // out are colours.
  int GetPalette(DWORD *out) {
    std::vector<OctreeNode *> slots(size_t(m_budget), nullptr);
    size_t used = 0;
    Collect(m_root, slots, used);
    std::stable_sort(slots.begin(), slots.end(), [](const OctreeNode *a, const OctreeNode *b) {
      // Empty slots sort first and the others by rising pixel count, which puts the most used
      // colours at the end.
      if (!a || !b) return !a && b;
      return a->count < b->count;
    });
    std::fill(m_palette.begin(), m_palette.end(), 0);
    const size_t total = slots.size();
    for (int i = 0; i < m_n; ++i) {
      if (size_t(m_n - i) > total) continue;
      // Takes the last n slots. With 22 slots and n = 16 the first one read is slot 6, so the six
      // lowest are dropped.
      const OctreeNode *s = slots[total - size_t(m_n) + size_t(i)];
      if (s && s->count)
        m_palette[size_t(i)] = DWORD((s->red / s->count) << 16 | (s->green / s->count) << 8 | (s->blue / s->count));
    }
    // An image of five colours with n = 256 answers 5, and those five are at the end of out.
    const int found = int(std::min<size_t>(size_t(m_n), used));
    std::copy(m_palette.begin(), m_palette.end(), out);
    return found;
  }

 private:
  static void Add(OctreeNode *n, int r, int g, int b) {
    ++n->count;
    n->red += ULONGLONG(r);
    n->green += ULONGLONG(g);
    n->blue += ULONGLONG(b);
  }
  void List(OctreeNode *n) {
    // Puts the node at the head of its level's list. Only nodes with children are listed, so the
    // level is at most 7 and eight lists are enough.
    n->listed = true;
    n->prev = nullptr;
    n->next = m_lists[n->level];
    if (n->next) n->next->prev = n;
    m_lists[n->level] = n;
  }
  void Unlist(OctreeNode *n) {
    if (n->prev)
      n->prev->next = n->next;
    else
      m_lists[n->level] = n->next;
    if (n->next) n->next->prev = n->prev;
    n->next = n->prev = nullptr;
    n->listed = false;
  }
  void Free(OctreeNode *n) {
    if (!n) return;
    for (OctreeNode *c : n->child) Free(c);
    // A node must leave its list before it is deleted, or the list would point at freed memory.
    // Lowering m_leaves below keeps the count in step with the tree.
    if (n->listed) Unlist(n);
    if (n->leaf) --m_leaves;
    delete n;
  }
  // Folds one node into a leaf: the one with the fewest pixels on the deepest level that has a
  // listed node. Working from the bottom merges the most similar colours first.
  void ReduceOnce() {
    int level = m_depthLimit - 1;
    while (level >= 0 && !m_lists[level]) --level;
    if (level < 0) return;
    OctreeNode *best = m_lists[level];
    for (OctreeNode *n = best->next; n; n = n->next)
      if (n->count < best->count) best = n;
    Unlist(best);
    // The children's pixels are already in this node's sums, so the subtree can simply go. The
    // child pointers are cleared because later walks follow them.
    for (OctreeNode *&c : best->child) {
      Free(c);
      c = nullptr;
    }
    best->children = 0;
    best->leaf = true;
    ++m_leaves;
    // Nothing deeper was listed, so every node below this level has at most one child. What hangs
    // under a node at the new limit is a single chain with one leaf, and stopping at that node
    // keeps m_leaves right.
    if (level < m_depthLimit - 1) m_depthLimit = level + 1;
  }
  void Collect(OctreeNode *n, std::vector<OctreeNode *> &slots, size_t &used) {
    // Once the limit has fallen, a node at that level can still have an older chain below it. It
    // stands for the whole chain, so the walk ends there.
    if (n->leaf || n->level == m_depthLimit) {
      if (used == slots.size()) slots.push_back(nullptr);
      slots[used++] = n;
      return;
    }
    for (OctreeNode *c : n->child)
      if (c) Collect(c, slots, used);
  }

  int m_n, m_budget;
  std::vector<DWORD> m_palette;
  OctreeNode *m_root;
  // Starts at the full eight bits a component and only falls, as ReduceOnce runs out of branching
  // nodes on the deeper levels.
  int m_depthLimit = 8;
  int m_leaves = 0;
  // Heads of the lists of branching nodes, one for each level from 0 to 7.
  OctreeNode *m_lists[8] = {};
};

// ---- reductions -------------------------------------------------------------------------
// Locks the dither object for one reduction and unlocks it on every way out.
class DitherLock {
 public:
  // A null object or a failed lock leaves m_work null; ok() must be checked before LookupWord,
  // which reads through it.
  explicit DitherLock(HDITHEROBJ obj) : m_obj(obj), m_work(obj ? DitherLockObject(obj) : nullptr) {}
  ~DitherLock() {
    if (m_work) DitherUnlockObject(m_obj);
  }
  DitherLock(const DitherLock &) = delete;
  DitherLock &operator=(const DitherLock &) = delete;
  bool ok() const { return m_work != nullptr; }
  DWORD LookupWord() const {
    // The first four bytes of the locked object, which the reductions pass on to DitherBeginRows.
    DWORD w;
    memcpy(&w, m_work, sizeof w);
    return w;
  }

 private:
  HDITHEROBJ m_obj;
  void *m_work;
};

// A work area released on every way out unless handed over.
class OwnedWA {
 public:
  explicit OwnedWA(ZkWA2000::WA *wa) : m_wa(wa) {}
  ~OwnedWA() {
    if (m_wa) m_wa->Release();
  }
  OwnedWA(const OwnedWA &) = delete;
  OwnedWA &operator=(const OwnedWA &) = delete;
  ZkWA2000::WA *get() const { return m_wa; }
  // Hands the reference to the caller, after which the destructor releases nothing. get() only
  // lends the pointer.
  ZkWA2000::WA *release() {
    ZkWA2000::WA *w = m_wa;
    m_wa = nullptr;
    return w;
  }

 private:
  ZkWA2000::WA *m_wa;
};

// Ends the row dithering on every way out. The reductions declare it after their DitherLock, so it
// is destroyed first and the rows end while the object is still locked.
class RowDitherer {
 public:
  explicit RowDitherer(HDITHERROWS rows) : m_rows(rows) {}
  ~RowDitherer() {
    if (m_rows) DitherEndRows(m_rows);
  }
  RowDitherer(const RowDitherer &) = delete;
  RowDitherer &operator=(const RowDitherer &) = delete;
  HDITHERROWS get() const { return m_rows; }

 private:
  HDITHERROWS m_rows;
};

// Shows the wait cursor for the life of the object and then puts back the cursor that was there
// before, on early returns and exceptions too.
class WaitCursor {
 public:
  WaitCursor() : m_old(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(m_old); }
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;

 private:
  HCURSOR m_old;
};

// Bits 1 and 4 are set in every case; dithering adds 8 and an optimized palette 2. The results run
// from 5 with neither to 15 with both.
DWORD Flags(int dither, int optimizedPalette) { return (dither ? 8u : 0u) | 1u | 4u | (optimizedPalette ? 2u : 0u); }

// ReduceColors sends only 24- and 48-bit colour here, so a row needs at most the cut to 8 bits a
// component. An early return releases the half-filled result.
ZkWA2000::WA *ReduceTo8Bit(ZkWA2000::WA *src, HDITHEROBJ obj, int dither, int optimizedPalette,
                           const PALETTEENTRY *given) {
  DitherLock lock(obj);
  if (!lock.ok()) return nullptr;
  const int w = src->GetW(), h = src->GetH(), type = src->GetType();
  OwnedWA result(NewWorkArea(4, w, h, nullptr));
  if (!result.get()) return nullptr;
  Palette256 pal{};
  pal.palVersion = 0x300;
  // A palette handed in is used as it is, so that slices reduced one by one share their colours.
  // Without one, the palette is built from this work area alone.
  if (given) {
    memcpy(pal.palPalEntry, given, sizeof pal.palPalEntry);
    pal.palNumEntries = WORD(optimizedPalette ? 256 : 216);
  } else if (optimizedPalette) {
    if (!BuildOptimizedPalette(src, 256, pal.Log())) return nullptr;
  } else {
    WebPalette(pal.palPalEntry);
    pal.palNumEntries = 216;
  }
  // All 256 entries are stored; those beyond the used count are black when the palette was made
  // here.
  result.get()->SetPaletteEntries(0, 256, pal.palPalEntry);
  // The count handed over is at least 16. An optimized palette of three colours is passed as 16
  // entries, the last 13 of them black.
  RowDitherer rows(DitherBeginRows(1, std::max<DWORD>(pal.palNumEntries, 16), Flags(dither, optimizedPalette),
                                   lock.LookupWord(), pal.Log(), 0, 0, 0, w - 1, nullptr));
  if (!rows.get()) return nullptr;
  std::vector<BYTE> scratch(size_t(w) * 3), swapped(size_t(w) * 3);
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> in = src->GetReadAccess();
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> out = result.get()->GetAccess();
  for (int y = 0; y < h; ++y) {
    const BYTE *row = in->GetReadRow(y);
    if (!row) return nullptr;
    if (type == 64) {
      ReduceRow48ToRGB(row, scratch.data(), w);
      row = scratch.data();
    }
    if (!optimizedPalette) {
      SwapRowToRGB(row, swapped.data(), w);
      row = swapped.data();
    }
    BYTE *dst = out->GetWriteRow(y);
    if (!dst || !DitherRow(row, dst, rows.get())) return nullptr;
  }
  // Gives up the write access before the result is handed to the caller.
  out = ZkWA2000::Ptr<ZkWA2000::ReadWA::Access>();
  return result.release();
}

ZkWA2000::WA *ReduceTo4Bit(ZkWA2000::WA *src, HDITHEROBJ obj, int dither, int optimizedPalette, const PALETTEENTRY *) {
  DitherLock lock(obj);
  if (!lock.ok()) return nullptr;
  const int w = src->GetW(), h = src->GetH(), type = src->GetType();
  OwnedWA result(NewWorkArea(2, w, h, nullptr));
  if (!result.get()) return nullptr;
  Palette256 pal{};
  pal.palVersion = 0x300;
  // The optimized palette may hold fewer than 16 colours; the rest of pal is zero and is stored as
  // black below.
  if (optimizedPalette) {
    if (!BuildOptimizedPalette(src, 16, pal.Log())) return nullptr;
  } else {
    Fixed16Palette(pal.palPalEntry);
    pal.palNumEntries = 16;
  }
  result.get()->SetPaletteEntries(0, 16, pal.palPalEntry);
  // a palette of one colour still maps (the library wants two at least)
  RowDitherer rows(DitherBeginRows(1, std::max<DWORD>(pal.palNumEntries, 2), Flags(dither, optimizedPalette),
                                   lock.LookupWord(), pal.Log(), 0, 0, 0, w - 1, nullptr));
  if (!rows.get()) return nullptr;
  PALETTEENTRY srcPal[256];
  SourcePalette(src, srcPal);
  std::vector<BYTE> bgr(size_t(w) * 3), idx(size_t(w) + 8);
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> in = src->GetReadAccess();
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> out = result.get()->GetAccess();
  for (int y = 0; y < h; ++y) {
    const BYTE *row = in->GetReadRow(y);
    if (!row) return nullptr;
    const BYTE *input = row;
    // 24-bit rows go to the ditherer straight from the source; every other type is expanded to
    // blue, green, red first.
    if (type != 16) {
      RowToBGR(type, row, bgr.data(), w, srcPal);
      input = bgr.data();
    }
    BYTE *dst = out->GetWriteRow(y);
    if (!dst || !DitherRow(input, idx.data(), rows.get())) return nullptr;
    // The ditherer writes one index a byte, so the row is packed two to a byte afterwards.
    PackRow4(idx.data(), dst, w);
  }
  out = ZkWA2000::Ptr<ZkWA2000::ReadWA::Access>();
  return result.release();
}

// Colour sources are dithered from three bytes a pixel. Grey and paletted ones are first turned
// into one grey byte a pixel, which is why DitherBeginRows gets 1 or 0 as its first argument.
ZkWA2000::WA *ReduceTo1Bit(ZkWA2000::WA *src, HDITHEROBJ obj, int dither, int, const PALETTEENTRY *) {
  DitherLock lock(obj);
  if (!lock.ok()) return nullptr;
  const int w = src->GetW(), h = src->GetH(), type = src->GetType();
  OwnedWA result(NewWorkArea(1, w, h, nullptr));
  if (!result.get()) return nullptr;
  Palette256 pal{};
  pal.palVersion = 0x300;
  pal.palNumEntries = 2;
  BlackWhitePalette(pal.palPalEntry);
  result.get()->SetPaletteEntries(0, 2, pal.palPalEntry);
  BYTE grey[256];
  PALETTEENTRY srcPal[256];
  SourcePalette(src, srcPal);
  // The mean of the components, rounded to nearest: (255, 0, 0) gives 256 / 3 = 85 and (10, 10,
  // 12) gives 33 / 3 = 11. On the grey ramp each value maps to itself.
  for (int i = 0; i < 256; ++i) grey[i] = BYTE((srcPal[i].peRed + srcPal[i].peGreen + srcPal[i].peBlue + 1) / 3);
  const bool colour = type == 16 || type == 64;
  RowDitherer rows(DitherBeginRows(colour ? 1 : 0, 16, dither ? 8u : 0u, lock.LookupWord(), pal.Log(), 0, 0, 0,
                                   w - 1, nullptr));
  if (!rows.get()) return nullptr;
  std::vector<BYTE> scratch(size_t(w) * 3), idx(size_t(w) + 8);
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> in = src->GetReadAccess();
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> out = result.get()->GetAccess();
  for (int y = 0; y < h; ++y) {
    const BYTE *row = in->GetReadRow(y);
    if (!row) return nullptr;
    const BYTE *input = row;
    // 24-bit rows take the default and are used directly. 1-bit sources do not get here, as
    // ReduceColors returns them unchanged.
    switch (type) {
      case 64: ReduceRow48ToRGB(row, scratch.data(), w), input = scratch.data(); break;
      case 2: GreyRow4(row, scratch.data(), w, grey), input = scratch.data(); break;
      case 4:
      case 8: GreyRow8(row, scratch.data(), w, grey), input = scratch.data(); break;
      case 32: GreyRow16(row, scratch.data(), w, grey), input = scratch.data(); break;
      default: break;
    }
    BYTE *dst = out->GetWriteRow(y);
    if (!dst || !DitherRow(input, idx.data(), rows.get())) return nullptr;
    PackRow1(idx.data(), dst, w);
  }
  out = ZkWA2000::Ptr<ZkWA2000::ReadWA::Access>();
  return result.release();
}

// A converted copy of the whole work area in type (8-bit grey from 16-bit, 24-bit from 48-bit).
ZkWA2000::WA *ConvertedCopy(ZkWA2000::WA *src, int type) {
  WaitCursor wait;
  OwnedWA result(NewWorkArea(type, src->GetW(), src->GetH(), nullptr));
  if (!result.get()) return nullptr;
  POINT at{0, 0};
  if (!CopyWAWithConversion(result.get(), &at, src, &at, src->GetW(), src->GetH(), FALSE)) return nullptr;
  return result.release();
}

}  // namespace

// Fills palette with at most n colours and answers 1, or 0 for bad arguments, an unreadable row or
// lack of memory. The caller must provide room for n entries. palNumEntries is the number found,
// which is below n for an image of few colours and 0 for one without pixels.
int BuildOptimizedPalette(ZkWA2000::WA *wa, int n, LOGPALETTE *palette) {
  if (!wa || !palette || n < 1 || n > 256) return 0;
  WaitCursor wait;
  try {
    const int w = wa->GetW(), h = wa->GetH(), type = wa->GetType();
    ColorOctree tree(n);
    PALETTEENTRY srcPal[256];
    SourcePalette(wa, srcPal);
    std::vector<BYTE> row(size_t(w) * 3);
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> in = wa->GetReadAccess();
    for (int y = 0; y < h; ++y) {
      const BYTE *src = in->GetReadRow(y);
      if (!src) return 0;
      const BYTE *bgr = src;
      if (type != 16) {
        RowToBGR(type, src, row.data(), w, srcPal);
        bgr = row.data();
      }
      tree.AddPixels(bgr, w);
    }
    std::vector<DWORD> colours(static_cast<size_t>(n), 0u);
    const int found = tree.GetPalette(colours.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = WORD(found);
    for (int i = 0; i < found; ++i) {
      // GetPalette puts its colours at the end of the array. With n = 256 and 5 found, they are
      // entries 251 to 255.
      const DWORD c = colours[size_t(n - found + i)];
      PALETTEENTRY &e = palette->palPalEntry[i];
      e.peRed = BYTE(c >> 16), e.peGreen = BYTE(c >> 8), e.peBlue = BYTE(c);
    }
    // Leaves the palette running from dark to light instead of by pixel count.
    std::stable_sort(palette->palPalEntry, palette->palPalEntry + found, CompareColorSums);
    return 1;
  } catch (const ZkWA2000::Except &) {
    return 0;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

// The caller must release the result in every case: it is either a new work area or wa itself with
// one more reference. Depths and types that cannot be served, and failures, give nullptr.
ZkWA2000::WA *ReduceColors(ZkWA2000::WA *wa, int depth, int optimizedPalette, int dither, HDITHEROBJ ditherObj,
                           const PALETTEENTRY *palette) {
  if (!wa) return nullptr;
  const int type = wa->GetType();
  typedef ZkWA2000::WA *(*Reduction)(ZkWA2000::WA *, HDITHEROBJ, int, int, const PALETTEENTRY *);
  Reduction reduce = nullptr;
  switch (depth) {
    case 1:
      // An image already within the wanted depth is not copied. The same test opens each of the
      // other depths.
      if (type == 1) return wa->AddRef(), wa;
      if (type == 2 || type == 4 || type == 8 || type == 16 || type == 32 || type == 64) reduce = ReduceTo1Bit;
      break;
    case 4:
      if (type == 1 || type == 2) return wa->AddRef(), wa;
      if (type == 4 || type == 8 || type == 16 || type == 32 || type == 64) reduce = ReduceTo4Bit;
      break;
    case 8:
      if (type == 1 || type == 2 || type == 4 || type == 8) return wa->AddRef(), wa;
      // 16-bit grey becomes 8-bit grey, which needs neither a palette nor a dither object.
      if (type == 32) {
        try {
          return ConvertedCopy(wa, 8);
        } catch (const ZkWA2000::Except &) {
          return nullptr;
        }
      }
      if (type == 16 || type == 64) reduce = ReduceTo8Bit;
      break;
    case 24:
      if (type == 16) return wa->AddRef(), wa;
      if (type == 64) {
        try {
          return ConvertedCopy(wa, 16);
        } catch (const ZkWA2000::Except &) {
          return nullptr;
        }
      }
      return nullptr;
    default: return nullptr;
  }
  if (!reduce) return nullptr;
  HDITHEROBJ own = nullptr;
  // A dither object from the caller is used and left alone; one created here is destroyed below.
  // The exceptions are caught so that this line is reached after a failure too.
  if (!ditherObj) {
    own = DitherCreateObject();
    if (!own) return nullptr;
  }
  ZkWA2000::WA *result = nullptr;
  try {
    result = reduce(wa, ditherObj ? ditherObj : own, dither, optimizedPalette, palette);
  } catch (const ZkWA2000::Except &) {
    result = nullptr;
  } catch (const std::bad_alloc &) {
    result = nullptr;
  }
  if (own) DitherDestroyObject(own);
  return result;
}

// Prepares what several ReduceColors calls on slices of one image must share: the palette and the
// dither object. On success the caller owns the dither object, which stays null when no dithering
// is needed.
int BuildWebPalette(ZkWA2000::WA *wa, int depth, int optimizedPalette, HDITHEROBJ *ditherObj, PALETTEENTRY *palette) {
  // Cleared before anything can fail, so the caller can test it after any result.
  if (ditherObj) *ditherObj = nullptr;
  if (!wa || !ditherObj || !palette) return 0;
  const int type = wa->GetType();
  // These are the combinations ReduceColors returns unchanged, so the image's own colours are the
  // palette.
  if ((depth == 1 && type == 1) || (depth == 4 && (type == 1 || type == 2)) ||
      (depth == 8 && (type == 1 || type == 2 || type == 4 || type == 8))) {
    SourcePalette(wa, palette);
    return 1;
  }
  // Matches the grey conversion in ReduceColors: entry i is grey i.
  if (depth == 8 && type == 32) {
    for (int i = 0; i < 256; ++i) palette[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
    return 1;
  }
  if (depth == 24) return 1;  // nothing to build: only 24- and 48-bit colour are written at this depth
  if (depth != 1 && depth != 4 && depth != 8) return 0;
  HDITHEROBJ obj = DitherCreateObject();
  if (!obj) return 0;
  // Checks that the object can be locked before any work is done. This lock is undone below, and
  // each reduction takes its own.
  if (!DitherLockObject(obj)) {
    DitherDestroyObject(obj);
    return 0;
  }
  bool ok = true;
  // One bit a pixel is always black and white, whatever optimizedPalette says.
  if (depth == 1) {
    BlackWhitePalette(palette);
  } else if (optimizedPalette) {
    Palette256 pal{};
    const int n = depth == 4 ? 16 : 256;
    ok = BuildOptimizedPalette(wa, n, pal.Log()) != 0;
    if (ok) {
      // Only the colours found are copied, so with 5 of them entries 5 to 255 are black.
      memset(palette, 0, 256 * sizeof(PALETTEENTRY));
      memcpy(palette, pal.palPalEntry, sizeof(PALETTEENTRY) * pal.palNumEntries);
    }
  } else if (depth == 8) {
    WebPalette(palette);
  } else {
    Fixed16Palette(palette);
  }
  DitherUnlockObject(obj);
  if (!ok) {
    DitherDestroyObject(obj);
    return 0;
  }
  *ditherObj = obj;
  return 1;
}
