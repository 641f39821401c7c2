// The live colour animations' selection state and coverage.
#include "psanimate.h"

#include "psworkarea.h"

namespace plugsupport {

// Holds the selection and layer state of a live animation and tells how far a pixel takes part in
// it. AnimationSetFragment shares the selection, AnimationBegin then reads the active layer and
// opens the mask, and after that AnimationInLayer and AnimationCoverage can be asked pixel by
// pixel. Dropping deletes the mask's accessor before releasing the work area it reads, and clears
// each pointer so that it can be repeated.
void AnimationDrop(AnimationArea *a) {
  if (a->maskPix) DeleteWAPIX(a->maskPix);
  a->maskPix = nullptr;
  if (a->maskWA) a->maskWA->Release();
  a->maskWA = nullptr;
  if (a->fragment) DeleteFragment(a->fragment);
  a->fragment = nullptr;
}

// The same pointer returns early and keeps the open mask. If sharing fails, the fragment stays
// null, which AnimationCoverage treats as everything selected.
void AnimationSetFragment(AnimationArea *a, FRAGMENT *fragment) {
  if (fragment == a->fragment) return;
  AnimationDrop(a);
  if (fragment && ShareFragment(fragment)) a->fragment = fragment;
}

void AnimationBegin(LVSITE *s, HWND window, AnimationArea *a) {
  // Without an image window, document or active layer the rectangle stays empty, so
  // AnimationInLayer is false everywhere although the layer counts as visible.
  SetRectEmpty(&a->layerRect);
  a->layerVisible = 1;
  if (LVIsImageWnd(s, window)) {
    if (void *doc = LVGetImageObj(s, window)) {
      const int layer = LVGetActiveLayer(s, doc);
      if (layer >= 0) {
        LVGetLayerRect(s, doc, layer, &a->layerRect);
        DWORD flags = 0;
        if (LVGetLayerPSDFlags(s, doc, layer, &flags) && (flags & 2)) a->layerVisible = 0;
      }
      LVReleaseObj(s, doc);
    }
  }
  // The mask is opened once per fragment; later calls keep it until AnimationDrop clears maskWA.
  if (a->fragment && GetFragmentType(a->fragment) == FRGT_MASK && !a->maskWA) {
    a->maskWA = GetMaskWA(a->fragment);
    a->maskPix = NewWAPIX(a->maskWA, 0);
    if (!GetMaskRect(a->fragment, &a->maskRect)) a->maskRect = LVRECT{0, 0, 0, 0};
  }
}

bool AnimationInLayer(const AnimationArea *a, int x, int y) {
  // PtInRect leaves out the right and bottom edges.
  const POINT p = {x, y};
  return a->layerVisible && PtInRect(&a->layerRect, p);
}

// Returns 0 for unselected to 255 for fully selected. Inversion mirrors the value, so a mask
// sample of 200 gives 55, and points outside the mask give 255.
int AnimationCoverage(const AnimationArea *a, int x, int y) {
  FRAGMENT *f = a->fragment;
  if (!f) return 255;
  const int type = GetFragmentType(f);
  const bool inverted = IsFrgInverted(f) == 1;
  if (type == FRGT_EMPTY) return inverted ? 255 : 0;
  if (type == FRGT_MASK) {
    unsigned short v = 0;
    const int mx = x - a->maskRect.x, my = y - a->maskRect.y;
    if (!a->maskPix || mx < 0 || my < 0 || mx >= a->maskRect.width || my >= a->maskRect.height ||
        !plugsupport::GetWAPIXPixel(mx, my, &v, &v, &v, a->maskPix))
      return inverted ? 255 : 0;
    if (v > 255) v = 255;
    return inverted ? 255 - v : v;
  }
  // Other fragment types are judged by their bounding rectangle alone, not by their outline.
  LVRECT b;
  if (!GetFragmentBoundRect(f, &b)) return inverted ? 255 : 0;
  const bool in = x >= b.x && y >= b.y && x < b.x + b.width && y < b.y + b.height;
  return in != inverted ? 255 : 0;
}

void AnimationRedraw(LVSITE *s, HWND window, ZK_DRAWCONTEXT *dc) {
  if (dc) {
    dc->InvalidateImageBits(static_cast<const RECT *>(nullptr));
    dc->PaletteChanged(window);
    dc->WAPaletteChanged();
  }
  LVUpdateImageWindow(s, window);
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

}  // namespace plugsupport
