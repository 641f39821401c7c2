// Outline chains: the boundary between inside and outside pixels of a mask, traced into
// chains of unit pixel-edge steps (run-length coded), and their painting as thin rectangles.
//
// Chain coordinates are pixel corners relative to the traced mask's origin: (x, y) is the
// top-left corner of mask pixel (x, y), y counting mask rows. A step byte holds the direction
// in its top two bits (OUTLINE_UP, _LEFT, _RIGHT, _DOWN) and the run length less one in its
// low six bits. Steps run clockwise around inside pixels (with y growing downwards).
#pragma once

#include "fraginternal.h"
#include "xformlib.h"

namespace frg {

enum : BYTE { OUTLINE_UP = 0, OUTLINE_LEFT = 64, OUTLINE_RIGHT = 128, OUTLINE_DOWN = 192 };

// Unit steps a chain takes one at a time; a full chain takes no more steps, and the outline
// goes on in another chain.
constexpr int kChainMaxSteps = 16384;

struct OutlineChain {
  int closed;  // 1 once the end has met the start
  int used;    // step bytes
  int capacity;
  int startX, startY, endX, endY;
  RECT bounds;  // around every point of the chain, widened by 1
  BYTE *steps;  // capacity + 4 bytes
};

struct OutlineChainTable {
  int count;             // slots, a multiple of 8
  OutlineChain **slots;  // null for a free slot
};

OutlineChainTable *NewChainTable();
void ReleaseChainTable(OutlineChainTable *t);
// Adds the unit step from p to q in direction dir; 0 when memory runs out.
int AddOutlineStep(POINT p, POINT q, BYTE dir, OutlineChainTable *t);
// Appends chain j to chain i and frees j; 0 when i cannot grow.
int JoinChainCodes(OutlineChainTable *t, int i, int j);

// Traces the mask (a mask fragment: its work area, origin and size) within the image area
// (image coordinates) with inversion i and clip switch k. *out receives the new table (null
// when the traced rectangle is empty); the previous one is released. 0 on failure (no table).
int TraceOutlineChains(FRAGMENT *mask, const RECT &imageArea, int inverted, int clip, OutlineChainTable **out);

// Paints every chain: maskOrigin is the traced mask's origin in image coordinates, xf maps
// the window to the image. brush is the pattern brush or the stock white brush; rop PATCOPY
// paints with FillRect, another operation with PatBlt. Brush origin and clipping are left in
// the device context. 1 after painting.
int PaintOutlineChains(const OutlineChainTable *t, POINT maskOrigin, const ZKXFORM &xf, const RECT &imageArea,
                       HDC dc, int phase, int clip, HBRUSH brush, DWORD rop);

}  // namespace frg
