// Merging one layer into another, composing a layer into another's image or mask, and a
// new layer from the part of a layer under a mask selection.
#include <cstring>

#include <fraglib.h>

#include "layercompose.h"

using ZkWA2000::WA;

namespace {
// Combines layers by finding the image rectangle they share and working only inside it. MergeLayer
// hands the pixel work to the source's MergeInto, while ComposeLayer shifts both layers so that
// the shared area starts at 0,0 and shifts them back afterwards. CreateFromFragment builds a new
// layer from the pixels under a fragment's mask and can take the same coverage out of this layer's
// mask. Layer rectangles share one coordinate system, so a bitmap position is found by subtracting
// the corner of the rectangle that bitmap covers.
bool MergeIsLayerType(int t) { return t == 8 || t == 16 || t == 32 || t == 64; }
}  // namespace

// Returns this layer on every path, so the result does not tell whether anything was merged.
CLayer *CLayer::MergeLayer(CLayer *src) {
  if (!src || !m_image || !MergeIsLayerType(m_image->GetType())) return this;
  WA *simg = src->ComposeImage();
  if (!simg || simg->GetType() != m_image->GetType()) return this;
  RECT I;
  if (!IntersectImageRect(&I, m_rect, src->m_rect)) return this;
  src->MergeInto(m_image, m_rect, m_hasMask ? m_mask : nullptr, &I);
  return this;
}

void CLayer::ComposeLayer(CLayer *src, BOOL intoMask, BOOL withoutMask, BOOL ignoreOwn, BOOL ignoreSource,
                          const RECT *part) {
  if (!src || !src->m_image || !m_image) return;
  int st = src->m_image->GetType();
  // A mask target needs a source of type 8 and an existing mask; an image target needs both images
  // of the same type.
  if (intoMask ? (st != 8 || !m_mask) : st != m_image->GetType()) return;
  RECT R;
  if (!IntersectImageRect(&R, m_rect, src->m_rect)) return;
  if (part && !IntersectImageRect(&R, R, *part)) return;
  BOOL ownRanges = m_rangesInUse, srcRanges = src->m_rangesInUse;
  // The range flags are off only during this call and are put back at the end, so an early return
  // added in between would leave them changed.
  if (ignoreOwn) m_rangesInUse = FALSE;
  if (ignoreSource) src->m_rangesInUse = FALSE;
  // With R at 30,40,130,90 the shift is -30,-40 and the shared area becomes 0,0,100,50.
  int dx = -R.left, dy = -R.top;
  Offset(dx, dy);
  RECT moved{0, 0, R.right - R.left, R.bottom - R.top};
  BOOL hide = src->m_hideChannels, overlay = src->m_maskOverlay;
  src->m_hideChannels = src->m_maskOverlay = FALSE;
  src->Offset(dx, dy);
  if (src->m_special) {
    if (intoMask)
      CopyLayerToMask(src, &moved, FALSE);
    else
      CopyLayerPixels(src, &moved, FALSE);
  } else {
    // The compose operation addresses its target from the target's corner: put the source
    // in this layer's own coordinates for it.
    RECT target = intoMask ? m_maskRect : m_rect, area;
    if (IntersectImageRect(&area, moved, target)) {
      // With the target's corner at -20,-10, an area of 0,0,100,50 becomes 20,10,120,60.
      int ox = target.left, oy = target.top;
      src->Offset(-ox, -oy);
      RECT a{area.left - ox, area.top - oy, area.right - ox, area.bottom - oy};
      if (intoMask)
        src->ComposeUnclipped(m_mask, nullptr, &a, MaskDisplay());
      else
        src->ComposeUnclipped(m_image, withoutMask ? nullptr : m_mask, &a, MaskDisplay());
      src->Offset(ox, oy);
    }
  }
  src->Offset(-dx, -dy);
  src->m_hideChannels = hide;
  src->m_maskOverlay = overlay;
  Offset(-dx, -dy);
  m_rangesInUse = ownRanges;
  src->m_rangesInUse = srcRanges;
}

CLayer *CLayer::CreateFromFragment(FRAGMENT *f, BOOL cut) {
  LVRECT fb;
  if (!f || GetFragmentType(f) != FRGT_MASK || !m_image || !GetMaskRect(f, &fb)) return nullptr;
  RECT C, B{fb.x, fb.y, fb.x + fb.width, fb.y + fb.height}, N;
  GetContentBounds(&C, 1);
  if (C.right <= C.left || !IntersectImageRect(&N, B, C)) return nullptr;
  CLayer *n = nullptr;
  WA *fm = GetMaskWA(f);
  if (!fm) return nullptr;
  try {
    LAYEROPTIONS o = GetOptions();
    n = new CLayer(&N, &o, m_type, FALSE);
    if (n->AddMask(TRUE) != 0) throw layer_err_nomemory();
    int w = N.right - N.left, h = N.bottom - N.top;
    POINT at{N.left - m_rect.left, N.top - m_rect.top}, zero{0, 0};
    ZkWA2000::ReadWriteWA::Copy(n->m_image, zero, m_image, at, w, h, 12);
    if (m_hasMask && m_mask) {
      POINT mat{N.left - m_maskRect.left, N.top - m_maskRect.top};
      ZkWA2000::ReadWriteWA::Copy(n->m_mask, zero, m_mask, mat, w, h, 12);
    }
    {
      ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> nm = n->m_mask->GetAccess();
      ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> fa = fm->GetReadAccess();
      for (int y = 0; y < h; ++y) {
        BYTE *d = nm->GetWriteRow(y);
        const BYTE *v = fa->GetReadRow(N.top + y - fb.y) + (N.left - fb.x);
        for (int x = 0; x < w; ++x) {
          unsigned D = d[x], V = v[x];
          // Multiplies the two coverages: 200 and 128 give 200 * 128 / 255 = 100. The cases for 0
          // and 255 give what the formula would, without the division.
          d[x] = BYTE(V == 0 || D == 0 ? 0 : V == 255 ? D : D == 255 ? V : D * V / 255);
        }
      }
    }
    if (cut && (m_mask || AddMask(TRUE) == 0)) {
      ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> lm = m_mask->GetAccess();
      ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> nm = n->m_mask->GetReadAccess();
      for (int y = 0; y < h; ++y) {
        int ly = N.top + y - m_maskRect.top;
        if (ly < 0 || ly >= m_mask->GetH()) continue;
        BYTE *d = lm->GetWriteRow(ly);
        const BYTE *c = nm->GetReadRow(y);
        for (int x = 0; x < w; ++x) {
          int lx = N.left + x - m_maskRect.left;
          // The new layer's mask already includes this layer's own, so 200 here less 100 there
          // leaves 100; the result stops at 0.
          if (lx >= 0 && lx < m_mask->GetW()) d[lx] = BYTE(d[lx] > c[x] ? d[lx] - c[x] : 0);
        }
      }
    }
    n->SetResolution(DWORD(m_image->GetXRes() & 0xFFFF) | (DWORD(m_image->GetYRes()) << 16));
  } catch (...) {
    if (n) n->Release();
    n = nullptr;
  }
  fm->Release();
  return n;
}
