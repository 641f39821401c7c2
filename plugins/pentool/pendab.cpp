// One dab of the pen: the tool's fitness, the effect's standard parameters, the dab fragment
// (pressure on its size and strength) and the run of the tool over it.
#include <psclamp.h>
#include <smoothedge.h>

#include <algorithm>

#include "pentool.h"

using ZkWA2000::WA;

namespace {

// Applies a painting or erasing tool to the image at one pen position. PenDab picks the tool,
// checks it with PenCanRunTool, loads its standard parameters through PenPrepareEffect, then
// builds the dab with PenMakeDab and executes the tool over it. Between dabs it carries the fade
// level and the kept-source flag in PenTool, and the image origin in this variable. The origin is
// reused while the source is kept, so dab and selection stay in the same coordinates.
POINT g_origin = {};  // the image origin of the last dab

// Turns a single-bit type into its bit number, the index for the per-type flags: 16 gives 4. A
// value with several bits, or none of the first seven, gives -1.
int TypeIndex(int type) {
  for (int k = 0; k < 7; ++k)
    if (type == 1 << k) return k;
  return -1;
}

bool Present(LVSITE *s, LVTOOLINSTANCE *t, int id) { return LVGetParamDimension(s, t, id) > 0; }

int SetInt(LVSITE *s, LVTOOLINSTANCE *t, int id, int v) { return LVSetParameter(s, t, id, 0, &v); }
int SetWA(LVSITE *s, LVTOOLINSTANCE *t, int id, WA *w) { return LVSetParameterByRef(s, t, id, 0, &w); }
int SetFrg(LVSITE *s, LVTOOLINSTANCE *t, int id, FRAGMENT *f) { return LVSetParameterByRef(s, t, id, 0, &f); }

// The dab fragment: a square or disc over the rectangle, pressure n / d on its size and level
// L into a mask. Null with skipped set for a dab of no size.
FRAGMENT *PenMakeDab(LVSITE *s, LVRECT r, int round, bool *skipped) {
  *skipped = false;
  int n = 1, d = 1;
  int level = LVTablet_GetPressure(s, &n, &d);
  level = std::clamp(level, 0, 255);
  if (d <= 0 || n < 0) n = d = 1;  // a tablet without a usable range scales nothing
  // Width 20 at pressure 3 / 4 gives 15; the rectangle then moves by (20 - 15) / 2 = 2 to stay
  // centred.
  const unsigned w = unsigned(r.width) * unsigned(n) / unsigned(d), h = unsigned(r.height) * unsigned(n) / unsigned(d);
  if (w == 0 || h == 0) {
    *skipped = true;
    return nullptr;
  }
  r.x += int((unsigned(r.width) - w) / 2), r.y += int((unsigned(r.height) - h) / 2);
  r.width = int(w), r.height = int(h);
  // Full strength needs no mask, so the plain shape is returned; below that the level is written
  // into a mask.
  if (level == 255) return round ? CreateEllipticFrg(&r, 0) : CreateRectFrg(&r, 0);
  FRAGMENT *mask = CreateEmptyMask(&r);
  if (!mask) return nullptr;
  // The ellipse goes into the mask first, because the loop below uses its non-zero pixels as the
  // outline and replaces them with the level. At level 0 the mask stays empty.
  if (round && level > 0) {
    FRAGMENT *e = CreateEllipticFrg(&r, 0);
    if (!e) {
      DeleteFragment(mask);
      return nullptr;
    }
    PutFragmentToMask(mask, e, 14);
    DeleteFragment(e);
  }
  if (level > 0) {
    WA *wa = GetMaskWA(mask);
    if (!wa) {
      DeleteFragment(mask);
      return nullptr;
    }
    WAPIX px(wa, 1);
    for (int y = 0; y < wa->GetH(); ++y) {
      BYTE *row = px.GetAccessToRow(y);
      if (!row) continue;
      for (int x = 0; x < int(w) && x < wa->GetW(); ++x)
        if (!round || row[x]) row[x] = BYTE(level);
    }
    wa->Release();
  }
  return mask;
}

// Shifts a fragment relative to where it is; null or a fragment without bounds is left alone.
void MoveBy(FRAGMENT *f, POINT by) {
  LVRECT b;
  if (!f || !GetFragmentBoundRect(f, &b)) return;
  POINT at = {b.x + by.x, b.y + by.y};
  SetFragmentOriginPoint(f, &at);
}

}  // namespace

// Works on a copy, leaving the stored style as it was. PenDab relies on the ranges: edgePreset
// indexes arrays of four, and a width of at least 1 gives the dab a size.
PenStyleData PenClampedStyle(const PenStyleData &in) {
  using plugsupport::Clamped;
  PenStyleData s = in;
  s.stdShape = Clamped(s.stdShape, 0, 5);
  s.width = Clamped(s.width, 1, 1000);
  s.fading = Clamped(s.fading, 0, 100);
  s.insertMode = Clamped(s.insertMode, 0, 10);
  s.edgePreset = Clamped(s.edgePreset, 0, 3);
  for (int k = 0; k < 4; ++k) {
    s.pixelEdge[k] = short(Clamped(int(s.pixelEdge[k]), 0, 1000));
    s.percentEdge[k] = short(Clamped(int(s.percentEdge[k]), 0, 100));
    s.percentDensity[k] = short(Clamped(int(s.percentDensity[k]), 0, 100));
  }
  return s;
}

int PenCanRunTool(LVSITE *s, LVTOOLINSTANCE *tool, int type) {
  const int k = TypeIndex(type);
  // The index is checked first because the flag queries below are made with it.
  if (!tool || k < 0 || !(LVGetWAFlags(s, tool) & type)) return 0;
  const DWORD frag = LVGetFragmentFlags(s, tool, k), method = LVGetMethodFlags(s, tool, k),
              caps = LVGetCapsFlags(s, tool, k);
  // Either fragment bit is enough here; PenDab later asks for the one its shape needs.
  return (frag & 6) && (method & 4) && (caps & 7) == 0 && !(caps & 0x2000) && !(caps & 0x8000);
}

int PenCanRunOnWindow(LVSITE *s, LVTOOLINSTANCE *tool, HWND window) {
  WA *wa = window ? LVGetImageWA(s, window, 0) : nullptr;
  if (!wa) return 0;
  const int ok = PenCanRunTool(s, tool, wa->GetType());
  wa->Release();
  return ok;
}

// Sets parameters until one fails and returns that error, with the rest skipped but the work areas
// still released. It uses the active image window, and a missing tool or image also returns 0, so
// 0 does not prove that anything was set.
int PenPrepareEffect(LVSITE *s, LVTOOLINSTANCE *tool) {
  if (!tool) return 0;
  HWND window = LVGetActiveImageWnd(s);
  WA *wa = window ? LVGetImageWA(s, window, 0) : nullptr;
  if (!wa) return 0;
  void *doc = LVGetImageObj(s, window);
  const int k = TypeIndex(wa->GetType());
  const DWORD caps = k >= 0 ? LVGetCapsFlags(s, tool, k) : 0;
  int e = 0;
  WA *kind3 = nullptr;
  // Tools with this bit receive neither the input work area nor an output mode; PenDab tests the
  // same bit to skip its own repaint.
  if (caps & 0x100000) {
    if (Present(s, tool, -16)) e = SetInt(s, tool, -16, 1);
    if (!e) e = SetInt(s, tool, -7, 1);
    if (!e) e = LVSetParameter(s, tool, LVSP_IMAGEOBJ, 0, &doc);
    if (!e) e = SetFrg(s, tool, LVSP_INFRG, nullptr);
    if (!e) e = SetInt(s, tool, LVSP_NOPROGRESS, 1);
    if (!e) e = SetFrg(s, tool, LVSP_MASKFRG, nullptr);
  } else {
    if (Present(s, tool, 59)) {
      DWORD flags = 0;
      if (doc) LVGetLayerPSDFlags(s, doc, LVGetActiveLayer(s, doc), &flags);
      e = SetInt(s, tool, 59, int(flags | 1));
    }
    if (!e && Present(s, tool, -16)) e = SetInt(s, tool, -16, 1);
    if (!e) e = SetInt(s, tool, LVSP_OUTMODE, 4);
    if (!e) e = SetWA(s, tool, LVSP_INWA, wa);
    if (!e) {
      // Fetched only for tools with a placement bit; the others get null.
      if (caps & 0x38) kind3 = LVGetImageWA(s, window, 3);
      e = SetWA(s, tool, LVSP_INMASKWA, kind3);
    }
    if (!e) e = LVSetParameter(s, tool, LVSP_IMAGEOBJ, 0, &doc);
    if (!e) e = SetFrg(s, tool, LVSP_INFRG, nullptr);
    if (!e) e = SetInt(s, tool, LVSP_NOPROGRESS, 1);
    if (!e) e = SetFrg(s, tool, LVSP_MASKFRG, nullptr);
  }
  if (kind3) kind3->Release();
  wa->Release();
  return e;
}

// Returns 0 when the dab ran and also when there was nothing to draw. The checks on tool and shape
// leave a message number in pendingMessage before they fail.
int PenDab(LVSITE *s, PenTool *d, HWND window, POINT point, int paint, int first) {
  LVTOOLINSTANCE *tool = paint ? d->effectTool : d->eraseTool;
  if (!tool) {
    if (paint) return 0;
    d->pendingMessage = 400;
    return LVE_TOOL;
  }
  WA *image = LVGetImageWA(s, window, 0);
  if (!image || !PenCanRunTool(s, tool, image->GetType())) {
    if (image) image->Release();
    d->pendingMessage = 401;
    return LVE_TOOL;
  }
  const int type = image->GetType(), k = TypeIndex(type);
  image->Release();
  LVClientToWA(s, window, &point, 32);
  const DWORD caps = LVGetCapsFlags(s, tool, k), F = LVGetFragmentFlags(s, tool, k);
  const bool placement = (caps & 0x38) != 0, ownRunPath = (caps & 0x100000) != 0;
  const PenStyleData st = PenClampedStyle(d->style);
  int round = 0;
  switch (st.stdShape) {
    case 0:
      if (!(F & 2)) return d->pendingMessage = 403, LVE_TOOL;
      break;
    case 1:
      if (!(F & 4)) return d->pendingMessage = 404, LVE_TOOL;
      round = 1;
      break;
    default:
      // These shapes accept either fragment bit and prefer the round form when both are there.
      if (!(F & 6)) return d->pendingMessage = 402, LVE_TOOL;
      round = (F & 4) ? 1 : 0;
  }
  int W = st.width;
  // Fading compounds from dab to dab: with fading 10 it goes 100, 90, 81, 72. The floor of 5 also
  // keeps the division by fade below from meeting zero.
  d->fade = first ? 100 : std::max(5, (100 - st.fading) * std::clamp(d->fade, 5, 100) / 100);
  const bool wideMode = st.stdShape == 2 || st.stdShape == 5;
  const int mode = (wideMode ? 2 : 0) + (st.smoothEdge ? 0 : 1);
  const int preset = st.edgePreset;
  // Pixels are used directly; a percentage is taken of the width for a smooth edge (25 of 40 gives
  // 10) or of 255 for a density (40 gives 102).
  int E = st.edgeUnits == 1 ? st.pixelEdge[preset]
          : st.smoothEdge   ? st.percentEdge[preset] * W / 100
                            : st.percentDensity[preset] * 255 / 100;
  // The mode fills the low bits and the insert mode starts at bit 4: mode 2 with insert mode 3
  // gives 50.
  const int edgeFlags = mode + 16 * st.insertMode;
  if (!first) {
    if (st.stdShape == 4) W = std::max(1, d->fade * W / 100);
    if ((st.stdShape == 3 || st.stdShape == 5) && st.insertMode == 0) {
      // As fade drops the edge widens: E = 9 at fade 50 becomes 20. The density form moves towards
      // 255 instead, 102 becoming 179.
      if (mode == 0 || mode == 2) E = 100 * (E + 1) / d->fade;
      else E = 255 - (255 - E) * d->fade / 100;
    }
  }
  LVRECT r = {point.x - W / 2, point.y - W / 2, W, W};
  // Has to precede the fragment settings below, since it resets both the input and the mask
  // fragment.
  if (int e = PenPrepareEffect(s, tool)) return e;
  if (!d->sourceKept || placement) g_origin = LVGetImageOrg(s, window);
  const POINT origin = g_origin;
  r.x += origin.x, r.y += origin.y;
  bool skipped = false;
  FRAGMENT *dab = PenMakeDab(s, r, round, &skipped);
  // Too little pressure for a visible dab counts as success.
  if (skipped) return 0;
  if (!dab) return LVE_MEMORY;
  SetSmoothEdge(dab, E * 10, edgeFlags, nullptr);
  void *doc = LVGetImageObj(s, window);
  if (placement) {
    FRAGMENT *smooth = GetSmoothMask(dab);
    DeleteFragment(dab);
    if (!smooth) return LVE_MEMORY;  // the dab never runs without its fragment
    dab = smooth;
    RECT lr = {};
    LVRECT b, layer;
    // A dab wholly outside the active layer is dropped without an error; if the layer's rectangle
    // cannot be had, the test is skipped.
    if (doc && LVGetLayerRect(s, doc, LVGetActiveLayer(s, doc), &lr)) {
      layer = {origin.x, origin.y, lr.right - lr.left, lr.bottom - lr.top};
      GetFragmentBoundRect(dab, &b);
      LVRECT in;
      if (!IntersectLVRect(&in, &b, &layer)) {
        DeleteFragment(dab);
        return 0;
      }
    }
  }
  int e = SetFrg(s, tool, LVSP_INFRG, dab);
  // Deleted whether or not the parameter was accepted, so dab must not be used after this.
  DeleteFragment(dab);
  if (e) return e;
  FRAGMENT *sel = LVGetImageFrg(s, window, 0, 0);
  LVRECT selBound;
  const bool moved = sel && GetFragmentBoundRect(sel, &selBound);
  // Brings the selection into the dab's coordinates. Each later exit has to undo it: finish does
  // so on errors, and the success path does it after the run.
  if (moved) MoveBy(sel, origin);
  auto finish = [&](int code) {
    if (moved) MoveBy(sel, POINT{-origin.x, -origin.y});
    LVFreezeError(s);
    SetFrg(s, tool, LVSP_INFRG, nullptr);
    SetFrg(s, tool, LVSP_EDGEFRG, nullptr);
    LVUnfreezeError(s);
    if (sel) DeleteFragment(sel);
    return code;
  };
  e = SetFrg(s, tool, LVSP_EDGEFRG, sel);
  if (!e) e = SetInt(s, tool, LVSP_OUTFLAGS, edgeFlags);
  if (!e) e = SetInt(s, tool, LVSP_SMOOTHEDGE, E);
  if (e) return finish(e);
  WA *backup = doc ? LVGetObjWA(s, doc, 1) : nullptr;
  // With no backup present and one allowed to be made, the tool runs through the other form of
  // execution below. The backup itself is only tested for existence.
  if (!backup && LVIsBackupCreatingAllowed(s)) d->sourceKept = 0;
  if (backup) backup->Release();
  if (placement && Present(s, tool, LVSP_OUTOPTION)) SetInt(s, tool, LVSP_OUTOPTION, 0);
  d->running = 1;
  const int run = d->sourceKept ? LVToolExecute(s, tool, 0, 1, nullptr, nullptr)
                                : LVToolExecute(s, tool, 1, 0, nullptr, nullptr);
  d->running = 0;
  // Set before the result is examined, so a failed run also counts as having kept its source.
  d->sourceKept = 1;
  if (run) return finish(run);
  if (moved) MoveBy(sel, POINT{-origin.x, -origin.y});
  if (!ownRunPath) {
    LVRECT out;
    if (LVGetOutRectE(s, tool, &out) == 0) {
      // Undoes the origin shift and turns width and height into right and bottom: x = 110 with
      // origin 10 starts at 100.
      RECT c = {out.x - origin.x, out.y - origin.y, out.x - origin.x + out.width, out.y - origin.y + out.height};
      LVWAToClientRect(s, window, &c, 64);
      LVInvalidateFastImageRect(s, window, &c, 0);
    }
  }
  LVUpdateImageWindow(s, window);
  LVFreezeError(s);
  SetFrg(s, tool, LVSP_INFRG, nullptr);
  SetFrg(s, tool, LVSP_EDGEFRG, nullptr);
  LVUnfreezeError(s);
  if (sel) DeleteFragment(sel);
  return 0;
}
