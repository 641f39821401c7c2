// What the live colour animations of the tool modules share: the selection and layer state
// that decides which screen pixels a draw context's colour correction changes, and by how
// much (the coverage 0..255), and the redraw of the image window.
#pragma once

#include <drawctx.h>
#include <hostapi.h>

namespace plugsupport {

struct AnimationArea {
  int layerVisible;
  RECT layerRect;
  FRAGMENT *fragment;  // a share, or null for the whole image
  LVRECT maskRect;
  ZkWA2000::WA *maskWA;
  WAPIX *maskPix;
};

// A new fragment for the animation: the held one and its mask are dropped when it differs.
void AnimationSetFragment(AnimationArea *a, FRAGMENT *fragment);
// Drops the fragment, the mask work area and its accessor.
void AnimationDrop(AnimationArea *a);
// Before a drawing pass: the active layer's rectangle and visibility, the mask of a mask fragment.
void AnimationBegin(LVSITE *site, HWND window, AnimationArea *a);
// The coverage of image pixel (x, y): 0 leaves the pixel, 255 takes the new value.
int AnimationCoverage(const AnimationArea *a, int x, int y);
// Whether a pixel is to be corrected at all (visible layer, inside its rectangle).
bool AnimationInLayer(const AnimationArea *a, int x, int y);
// The redraw after the correction was set or taken away.
void AnimationRedraw(LVSITE *site, HWND window, ZK_DRAWCONTEXT *dc);

}  // namespace plugsupport
