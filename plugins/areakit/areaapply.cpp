// Whether an effect may run under an area tool, its standard parameters for the image and
// the selection, and Apply: the finished preview, or a run in place, with the layer grown,
// or into a floating result that the insert tool places.
#include <algorithm>
#include <cstring>
#include <string>

#include "areakit.h"
#include "pstoolname.h"

using ZkWA2000::WA;

namespace area {
namespace {

// Takes the pointer by reference and clears it, so cleanup code can call it on null or a second
// time without releasing twice. Drop does the same for fragments.
void Release(WA *&w) {
  if (w) w->Release();
  w = nullptr;
}
void Drop(FRAGMENT *&f) {
  if (f) DeleteFragment(f);
  f = nullptr;
}

// Optional parameters such as 57, 58 and 59 are tested with this before use, as not every effect
// declares them.
bool Listed(LVSITE *s, LVTOOLINSTANCE *t, int id) { return LVGetParamDimension(s, t, id) > 0; }

int SetInt(LVSITE *s, LVTOOLINSTANCE *t, int id, int value) { return LVSetParameter(s, t, id, 0, &value); }
int SetWA(LVSITE *s, LVTOOLINSTANCE *t, int id, WA *wa) { return LVSetParameterByRef(s, t, id, 0, &wa); }
int SetFrg(LVSITE *s, LVTOOLINSTANCE *t, int id, FRAGMENT *f) { return LVSetParameterByRef(s, t, id, 0, &f); }
// Null when the effect has no such work area; the error is frozen because callers treat that as an
// ordinary case. The caller releases the result.
WA *GetWA(LVSITE *s, LVTOOLINSTANCE *t, int id) {
  WA *w = nullptr;
  LVFreezeError(s);
  LVGetParameterByRef(s, t, id, 0, &w);
  LVUnfreezeError(s);
  return w;
}
void ClearWA(LVSITE *s, LVTOOLINSTANCE *t, int id) { SetWA(s, t, id, nullptr); }

// Turns a one-bit pixel type into its position in the per-type flag tables, so 16 gives 4. Zero
// and combined bits give -1.
int BitIndex(int bit) {
  switch (bit) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    case 32: return 5;
    case 64: return 6;
    default: return -1;
  }
}

// The active layer's flags; `plain` 0 adds bit 0 to a layer with bit 20. 0 without a layer.
bool GetLayerFlags(LVSITE *s, HWND image, int plain, DWORD *flags) {
  *flags = 0;
  void *obj = image ? LVGetImageObj(s, image) : nullptr;
  if (!obj) return false;
  int layer = LVGetActiveLayer(s, obj);
  bool found = layer >= 0 && LVGetLayerPSDFlags(s, obj, layer, flags);
  LVReleaseObj(s, obj);
  if (!found) *flags = 0;
  if (!plain && (*flags & 0x100000)) *flags |= 1;
  return found;
}

// A failed host call's code: the one it recorded, else out of memory.
int HostFailure(LVSITE *s) {
  int code = LVGetErrorCode(s);
  return code ? code : LVE_MEMORY;
}

// Moves a fragment's bounding corner by the image origin and puts it back afterwards.
struct OriginShift {
  FRAGMENT *f = nullptr;
  POINT old = {};
  bool moved = false;
  // With the origin at (-20, 10), a corner at (100, 50) moves to (80, 60). An empty fragment is
  // not moved, and `moved` then keeps Restore from writing a corner that was never stored. The
  // fragment must stay alive until Restore.
  void Apply(FRAGMENT *frag, POINT org) {
    f = frag;
    LVRECT b;
    if (f && GetFragmentBoundRect(f, &b) && (b.width > 0 || b.height > 0)) {
      old = {b.x, b.y};
      POINT p = {b.x + org.x, b.y + org.y};
      SetFragmentOriginPoint(f, &p);
      moved = true;
    }
  }
  void Restore() {
    if (moved) SetFragmentOriginPoint(f, &old);
    moved = false;
  }
};

void MenuName(LVSITE *s, LVTOOLINSTANCE *effect, char *name, int size) {
  GetPlainToolMenuName(s, WORD(LVGetToolID(s, effect)), name, size);
}

// r is in coordinates that include the image origin; org is taken off before the conversion to
// client coordinates. A caller whose rectangle is already free of the origin passes a zero point.
void InvalidateImage(AreaData *d, LVRECT r, POINT org) {
  OffsetLVRect(&r, -org.x, -org.y);
  RECT rc;
  LVRectToRect(&rc, &r);
  LVWAToClientRect(d->site, d->image, &rc, 0x40);
  LVInvalidateImageRect(d->site, d->image, &rc, 0);
}

// Leaves the text id in errorText beside the general tool error that callers return.
int NotActive(AreaData *d) {
  d->errorText = 1050;
  return LVE_TOOL;
}

// Runs a tool whose image and selection are already set. The selection is shifted to the image
// origin for the run only, and both exits put it back before the fragment is deleted.
int ExecuteOverFragment(AreaData *d, LVTOOLINSTANCE *tool, int undo) {
  LVSITE *s = d->site;
  if (!IsActive(d)) return NotActive(d);
  FRAGMENT *f = nullptr;
  LVGetParameterByRef(s, tool, LVSP_INFRG, 0, &f);
  if (!f) return NotActive(d);
  const POINT org = LVGetImageOrg(s, d->image);
  OriginShift shift;
  shift.Apply(f, org);
  d->state |= kRunning;
  int r = LVToolExecute(s, tool, undo, 2, nullptr, nullptr);
  d->state &= ~kRunning;
  if (r) {
    shift.Restore();
    DeleteFragment(f);
    return r;
  }
  LVFreezeError(s);
  LVRECT out;
  // Asked for before the shift is restored, so the rectangle still includes the origin that
  // InvalidateImage takes off. Errors are frozen because a failed repaint must not spoil a
  // finished run.
  if (LVGetOutRectE(s, tool, &out) == 0) InvalidateImage(d, out, org);
  LVUnfreezeError(s);
  shift.Restore();
  DeleteFragment(f);
  return 0;
}

// Records an undo step named after the effect and grows the active layer to `to`. 0 when
// done (or nothing to do), else the failure with the recorded step undone.
int GrowLayer(AreaData *d, LVTOOLINSTANCE *effect, void *obj, int layer, const RECT &layerRect, const RECT &to,
              bool *recorded) {
  LVSITE *s = d->site;
  RECT u;
  UnionRect(&u, &layerRect, &to);
  // Growth never shrinks a layer: (0, 0, 100, 100) with a target of (20, 20, 80, 80) stays as it
  // is and records nothing, while a target of (50, 50, 150, 120) gives (0, 0, 150, 120).
  if (EqualRect(&u, &layerRect)) return 0;
  char name[128];
  MenuName(s, effect, name, sizeof name);
  *recorded = LVUpdateBackup(s, d->image, name) != 0;
  // Raised only around the resize, so it has to be lowered before either result is handled.
  d->holdRefresh = 1;
  const int ok = LVResizeLayerTo(s, obj, layer, u.left, u.top, u.right, u.bottom);
  d->holdRefresh = 0;
  if (ok) return 0;
  // a layer that could not grow: the step recorded for it goes again and nothing runs
  const int code = HostFailure(s);
  if (*recorded) LVUndo(s, d->image);
  *recorded = false;
  return code;
}

// Runs an effect that may write outside the layer. Parameter 57 tells the rectangle it needs,
// GrowLayer enlarges the layer to hold it, and then the effect runs. Resize and effect share one
// undo step, so each failure after a recorded resize must undo it.
int ExecuteWithLayerGrowth(AreaData *d, LVTOOLINSTANCE *effect, int undo) {
  LVSITE *s = d->site;
  if (!IsActive(d)) return NotActive(d);
  DWORD flags = 0;
  GetLayerFlags(s, d->image, 0, &flags);
  WA *in26 = GetWA(s, effect, LVSP_INMASKWA);
  // Bit 0 means that there is no layer to grow; GetLayerFlags also sets it for a layer with bit
  // 20. The growth below is then skipped.
  if (!in26) flags |= 1;
  Release(in26);
  if (Listed(s, effect, 59)) SetInt(s, effect, 59, int(flags));
  if (!Listed(s, effect, 57)) return LVE_TOOL;
  LVRECT r57 = {};
  if (int e = LVGetParameter(s, effect, 57, 0, &r57)) return e;
  const POINT org = LVGetImageOrg(s, d->image);
  OffsetLVRect(&r57, -org.x, -org.y);
  bool recorded = false;
  if (!(flags & 1)) {
    void *obj = LVGetImageObj(s, d->image);
    if (!obj) return LVE_SILENT;
    const int layer = LVGetActiveLayer(s, obj);
    RECT lr = {}, want;
    LVGetLayerRect(s, obj, layer, &lr);
    LVRectToRect(&want, &r57);
    int e = GrowLayer(d, effect, obj, layer, lr, want, &recorded);
    LVReleaseObj(s, obj);
    if (e) return e;
    if (recorded) {
      // the work areas as they stand after the resize
      WA *image = LVGetImageWA(s, d->image, 0), *layerWA = LVGetImageWA(s, d->image, 3);
      // The resize may have replaced the work areas that the effect was given, so it must be bound
      // to the current ones before it runs.
      e = SetWA(s, effect, LVSP_INWA, image);
      if (!e) e = SetWA(s, effect, LVSP_INMASKWA, layerWA);
      Release(image);
      Release(layerWA);
      if (e) {
        LVUndo(s, d->image);
        return e;
      }
    }
  }
  FRAGMENT *f = nullptr;
  LVGetParameterByRef(s, effect, LVSP_INFRG, 0, &f);
  if (!f) {
    if (recorded) LVUndo(s, d->image);
    return NotActive(d);
  }
  OriginShift shift;
  shift.Apply(f, org);
  d->state |= kRunning;
  // GrowLayer has already recorded the step if `recorded` is set; a second one would split the
  // change into two undos.
  int r = LVToolExecute(s, effect, undo && !recorded ? 1 : 0, 2, nullptr, nullptr);
  d->state &= ~kRunning;
  shift.Restore();
  DeleteFragment(f);
  if (r) {
    if (recorded) LVUndo(s, d->image);
    return r;
  }
  LVFreezeError(s);
  // The origin was already taken off r57 above, hence the zero point.
  InvalidateImage(d, r57, POINT{0, 0});
  LVUnfreezeError(s);
  return 0;
}

int RunInPlace(AreaData *d, LVTOOLINSTANCE *effect, int grow) {
  LVSITE *s = d->site;
  if (!IsActive(d)) return NotActive(d);
  if (!IsEffectCompatibleWithImage(d, effect, d->image)) {
    d->errorText = 1052;
    return LVE_TOOL;
  }
  int r;
  if (!grow) {
    // PrepareEffect gave no layer work area to an effect that cannot grow. One that declares
    // parameter 59 is told so by bit 0 but still receives the layer's work area.
    if (Listed(s, effect, 59)) {
      SetInt(s, effect, 59, 1);
      WA *layerWA = LVGetImageWA(s, d->image, 3);
      SetWA(s, effect, LVSP_INMASKWA, layerWA);
      Release(layerWA);
    }
    r = ExecuteOverFragment(d, effect, 1);
  } else {
    r = ExecuteWithLayerGrowth(d, effect, 1);
  }
  // Refreshing the effect and the buttons is not part of the result: errors are frozen and r stays
  // 0.
  if (!r) {
    LVFreezeError(s);
    UpdateEffectFromArea(d);
    UpdateAreaButtons(d);
    LVUnfreezeError(s);
  }
  return r;
}

// True only for the types 8, 16, 32 and 64, with a layer mask present and neither bit 0 nor bit 20
// among the flags. RunFloating grows the layer only in this case.
bool LayerAcceptsAlpha(LVSITE *s, void *obj, int layer) {
  WA *img = LVGetLayerImageWA(s, obj, layer), *mask = LVGetLayerMaskWA(s, obj, layer);
  DWORD flags = 0;
  const int t = img ? img->GetType() : 0;
  bool ok = (t == 8 || t == 16 || t == 32 || t == 64) && LVGetLayerPSDFlags(s, obj, layer, &flags) &&
            !(flags & 1) && !(flags & 0x100000) && mask;
  Release(img);
  Release(mask);
  return ok;
}

// Places a finished floating result through the insert tool. PrepareEffect binds the tool to the
// image with `place` as its selection, then the result, its mask and the optional alpha are handed
// over. The caller keeps its own references and releases them.
int InsertResult(AreaData *d, FRAGMENT *place, WA *outWA, WA *maskWA, WA *alphaWA, int whole, DWORD flags,
                 DWORD effectId, bool recorded) {
  LVSITE *s = d->site;
  if (!LVGetRegToolIDNumber(s, "#Insert_Tool")) {
    LVSetErrorString(s, 0, "Insert fragment");
    return LVE_CREATETOOL_S;
  }
  LVTOOLINSTANCE *ins = LVCreateTool(s, "#Insert_Tool");
  if (!ins) return LVE_SILENT;
  int r = PrepareEffect(s, d->self, ins, place, 0);
  if (!r) {
    LVFreezeError(s);
    if (Listed(s, ins, 59)) SetInt(s, ins, 59, int(flags));
    // Overrides the edge width and flags that PrepareEffect has just taken from the area's style,
    // so the edge is not applied again to the placing rectangle.
    SetInt(s, ins, LVSP_SMOOTHEDGE, 0);
    SetInt(s, ins, LVSP_OUTFLAGS, 0);
    SetWA(s, ins, 0, outWA);
    SetWA(s, ins, 1, maskWA);
    WA *layerWA = LVGetImageWA(s, d->image, 3);
    SetWA(s, ins, LVSP_INMASKWA, layerWA);
    Release(layerWA);
    SetInt(s, ins, LVSP_OUTOPTION, whole);
    if (alphaWA) SetWA(s, ins, 51, alphaWA);
    SetInt(s, ins, 2, int(effectId & 0xFFFF));
    LVUnfreezeError(s);
    // With a recorded layer growth the insertion joins that step instead of starting its own.
    r = ExecuteOverFragment(d, ins, recorded ? 0 : 1);
  }
  LVDeleteTool(s, ins);
  if (!r) {
    SetAreaImage(d, d->image);
    LVUpdateGSelection(s);
  }
  return r;
}

// Runs the effect into a work area of its own and lets InsertResult put it into the image. From
// the creation of the output onwards, failures are carried in r, each step is skipped once r is
// set, and the releases at the end run on every path.
int RunFloating(AreaData *d, LVTOOLINSTANCE *effect, int drag, int whole) {
  LVSITE *s = d->site;
  if (!IsActive(d)) return NotActive(d);
  if (!IsEffectCompatibleWithImage(d, effect, d->image)) {
    d->errorText = 1052;
    return LVE_TOOL;
  }
  DWORD flags = 0;
  GetLayerFlags(s, d->image, 0, &flags);
  WA *in26 = GetWA(s, effect, LVSP_INMASKWA);
  bool noAlpha = !in26;
  Release(in26);
  if (noAlpha) flags |= 1;
  if (flags & 0x100000) noAlpha = true;
  // The effect gets the flags without bit 0, since it writes to separate buffers; the insert tool
  // later gets them with the bit.
  if (Listed(s, effect, 59)) SetInt(s, effect, 59, int(flags & ~1u));
  POINT zero = {0, 0};
  LVSetParameter(s, effect, LVSP_OUTFRGORIGIN, 0, &zero);
  SetInt(s, effect, LVSP_SMOOTHEDGE, 0);
  SetInt(s, effect, LVSP_OUTFLAGS, 0);

  const POINT org = LVGetImageOrg(s, d->image);
  FRAGMENT *sel = nullptr;
  LVGetParameter(s, effect, LVSP_INFRG, 0, &sel);
  // An empty selection has no shape to cut the result with, so the whole output is placed.
  if (sel && GetFragmentType(sel) == FRGT_EMPTY) whole = 1;
  if (sel) {
    // A copy is shifted and handed over. Unlike the in-place runs nothing is shifted back: the
    // effect keeps the moved selection, and the placing code below reads its box with the origin
    // included.
    FRAGMENT *moved = CreateFragmentIndirect(sel);
    if (!moved) {
      Drop(sel);
      return LVE_MEMORY;
    }
    OriginShift shift;
    shift.Apply(moved, org);
    SetFrg(s, effect, LVSP_INFRG, moved);
    DeleteFragment(moved);
  }
  Drop(sel);

  WA *in = GetWA(s, effect, LVSP_INWA);
  if (!in) return LVE_SILENT;
  FRAGMENT *outF = nullptr;
  if (LVGetOutFrg(s, effect, &outF) || !outF) {
    Release(in);
    return LVE_SILENT;
  }
  LVRECT o = {};
  // An inverted or empty output selection gives no usable size, so the input's size is taken.
  if (IsFrgInverted(outF) || !GetFragmentBoundRect(outF, &o) || o.width <= 0 || o.height <= 0)
    o = {0, 0, in->GetW(), in->GetH()};
  DeleteFragment(outF);
  // A positive offset is added to the size so that the rectangle fits at its own position: x = 30
  // with width 200 needs 230, while x = -30 needs only 200. The sums are 64-bit because they may
  // exceed an int, which is then refused.
  const long long W64 = (long long)o.width + std::max(o.x, 0), H64 = (long long)o.height + std::max(o.y, 0);
  if (W64 > 0x7FFFFFFF || H64 > 0x7FFFFFFF) {
    Release(in);
    return LVE_MEMORY;
  }
  const int W = int(W64), H = int(H64);
  const int type = in->GetType();
  WA *outWA = NewWA(type, W, H, nullptr);
  // These types store palette indexes, so the output needs the input's palette for its pixels to
  // keep their colours.
  if (outWA && (type == 1 || type == 2 || type == 4 || type == 8)) {
    PALETTEENTRY pal[256] = {};
    const WORD n = WORD(type == 1 ? 2 : type == 2 ? 16 : 256);
    if (in->GetPaletteEntries(0, n, pal)) outWA->SetPaletteEntries(0, n, pal);
  }
  LVRECT mr = {0, 0, W, H};
  FRAGMENT *mask = outWA ? CreateEmptyMask(&mr) : nullptr;
  WA *alphaWA = nullptr;
  int r = 0;
  if (!outWA || !mask) r = LVE_MEMORY;
  if (!r) r = SetFrg(s, effect, LVSP_MASKFRG, mask);
  if (!r) r = SetWA(s, effect, LVSP_OUTWA, outWA);
  if (!r && !noAlpha) {
    alphaWA = NewWA(8, W, H, nullptr);
    if (!alphaWA) r = LVE_MEMORY;
  }
  if (!r) r = SetWA(s, effect, LVSP_OUTMASKWA, alphaWA);
  if (!r && Listed(s, effect, LVSP_OUTOPTION)) r = SetInt(s, effect, LVSP_OUTOPTION, 1);
  if (!r) {
    d->state |= kRunning;
    r = LVToolExecute(s, effect, 0, 2, nullptr, nullptr);
    d->state &= ~kRunning;
  }
  if (!r) {
    // the results as the effect left them
    WA *o1 = GetWA(s, effect, LVSP_OUTWA);
    // The effect may have put another work area in place of the one it was given. GetWA returned a
    // reference of its own, so the old one is released and exactly one remains held, even if both
    // are the same object.
    if (o1) Release(outWA), outWA = o1;
    if (!noAlpha) {
      WA *o25 = GetWA(s, effect, LVSP_OUTMASKWA);
      if (o25) Release(alphaWA), alphaWA = o25;
    }
    FRAGMENT *m = nullptr;
    LVFreezeError(s);
    LVGetParameterByRef(s, effect, LVSP_MASKFRG, 0, &m);
    LVUnfreezeError(s);
    if (m) Drop(mask), mask = m;
  }
  // Only after the results have been read back may the effect let go of them; otherwise it would
  // keep these buffers beyond the run.
  LVFreezeError(s);
  ClearWA(s, effect, LVSP_OUTWA);
  ClearWA(s, effect, LVSP_INMASKWA);
  ClearWA(s, effect, LVSP_OUTMASKWA);
  SetFrg(s, effect, LVSP_MASKFRG, nullptr);
  LVUnfreezeError(s);

  FRAGMENT *place = nullptr;
  bool recorded = false;
  if (!r) {
    // the box the result is placed on
    LVRECT box = {0, 0, outWA->GetW(), outWA->GetH()};
    FRAGMENT *f = nullptr;
    LVGetParameter(s, effect, LVSP_INFRG, 0, &f);
    if (f && !IsFrgInverted(f)) {
      GetFragmentBoundRect(f, &box);
    } else {
      // Without a usable selection box the output counts as starting at 0 in a direction where its
      // size equals the input's, and at the image origin where it differs.
      box.x = outWA->GetW() != in->GetW() ? org.x : 0;
      box.y = outWA->GetH() != in->GetH() ? org.y : 0;
    }
    Drop(f);
    POINT pos;
    POINT pts[2] = {};
    // An effect that declares two points in parameter -23 fixes the position itself, as their
    // difference: (150, 90) and (30, 20) give (120, 70).
    if (LVGetParamDimension(s, effect, -23) >= 2 && LVGetParameter(s, effect, -23, 0, &pts[0]) == 0 &&
        LVGetParameter(s, effect, -23, 1, &pts[1]) == 0) {
      pos = {pts[0].x - pts[1].x, pts[0].y - pts[1].y};
    } else {
      // Otherwise the result is centred on the box, whatever its size: x = 100 and width 50 with W
      // = 80 give 100 + 25 - 40 = 85.
      pos = {box.x + box.width / 2 - W / 2, box.y + box.height / 2 - H / 2};
    }
    // The position includes the image origin until here; the fragment and the layer rectangle do
    // not.
    LVRECT placed = {pos.x - org.x, pos.y - org.y, W, H};
    place = CreateRectFrg(&placed, 0);
    if (!place) r = LVE_MEMORY;
    if (!r && !noAlpha) {
      void *obj = LVGetImageObj(s, d->image);
      const int layer = obj ? LVGetActiveLayer(s, obj) : -1;
      // Growing makes room for the parts of the result that lie beyond the layer. Without alpha,
      // or on a layer that does not accept it, the layer keeps its size.
      if (obj && layer >= 0 && LayerAcceptsAlpha(s, obj, layer)) {
        RECT lr = {}, want;
        LVGetLayerRect(s, obj, layer, &lr);
        LVRectToRect(&want, &placed);
        r = GrowLayer(d, effect, obj, layer, lr, want, &recorded);
      }
      if (obj) LVReleaseObj(s, obj);
    }
  }
  if (!r) {
    WA *maskWA = GetMaskWA(mask);
    // Filling the mask with 255 makes all of the output count, whatever mask the effect left. If
    // the accessor cannot be made, the loop does not run and the mask stays as it is.
    if (whole && maskWA) {
      WAPIX *px = NewWAPIX(maskWA, 1);
      for (int y = 0; px && y < maskWA->GetH(); ++y)
        if (BYTE *row = GetWAPIXRow(y, px)) memset(row, 255, size_t(maskWA->GetW()));
      delete px;
    }
    r = InsertResult(d, place, outWA, maskWA, noAlpha ? nullptr : alphaWA, whole, flags, LVGetToolID(s, effect),
                     recorded);
    Release(maskWA);
    if (r && drag && recorded) LVUndo(s, d->image);
  }
  // Release and Drop accept null, so this serves runs that failed before some of these were
  // created.
  Drop(place);
  Drop(mask);
  Release(alphaWA);
  Release(outWA);
  Release(in);
  return r;
}

}  // namespace

// Types without an index, including 0 for no image, use entry 4, that of type 16, so callers can
// index the tables without a check.
int TypeIndex(int pixelType) {
  const int i = BitIndex(pixelType);
  return i < 0 ? 4 : i;
}

// Answers whether the effect can run on a pixel type with the area's current kind. The type must
// be supported, the effect must accept this kind of selection, and the method bit must match the
// way RunEffect would run it.
int IsEffectCompatible(AreaData *d, LVTOOLINSTANCE *effect, int bit) {
  LVSITE *s = d->site;
  const int idx = BitIndex(bit);
  if (!effect || idx < 0) return 0;
  if (!(LVGetWAFlags(s, effect) & bit)) return 0;
  // a whole-image tool held by "##lv_Area_Type" takes no selection: its type alone decides
  if (d->wholeImage && effect == d->effect) return (LVGetCapsFlags(s, effect, idx) & 7) == 1 ? 1 : 0;
  const int need = FragmentBit(d->kind);
  // A negative bit stands for a kind that no effect can take, and zero for one that needs no
  // support from the effect.
  if (need < 0 || (need && !(LVGetFragmentFlags(s, effect, idx) & DWORD(need)))) return 0;
  const DWORD caps = LVGetCapsFlags(s, effect, idx);
  // Any of the low three bits marks a tool that cannot run under a selection. The next tests tie
  // an effect to lines, keep it off lines, or tie it to text.
  if (caps & 7) return 0;
  if ((caps & 0x1000) && d->kind != kLine) return 0;
  if ((caps & 0x2000) && d->kind == kLine) return 0;
  if ((caps & 0x8000) && d->kind != kText) return 0;
  const DWORD method = LVGetMethodFlags(s, effect, idx);
  // Effects with placement bits produce a floating result and need method bit 2; the others work
  // in place and need bit 1. The tests mirror the choice made in RunEffect.
  return (caps & 0x38) ? ((method & 2) ? 1 : 0) : ((method & 1) ? 1 : 0);
}

int IsEffectCompatibleWithImage(AreaData *d, LVTOOLINSTANCE *effect, HWND window) {
  WA *wa = window ? LVGetImageWA(d->site, window, 0) : nullptr;
  if (!wa) return 0;
  const int ok = IsEffectCompatible(d, effect, wa->GetType());
  wa->Release();
  return ok;
}

// Binds an effect to the area's image, layer, selection and edge settings before a run or a
// preview. The first failing parameter ends the setting of the later ones and its code is
// returned. An effect that is merely held is left untouched and counts as prepared.
int PrepareEffect(LVSITE *s, LVTOOLINSTANCE *areaTool, LVTOOLINSTANCE *effect, FRAGMENT *fragment, int useSmoothMask) {
  if (!effect) return 114;
  AreaData *d = Data(s, areaTool);
  if (!d) return LVE_BADARG;
  if (d->holdsOnly && effect == d->effect) return 0;
  const bool active = IsActive(d);
  if (d->wholeImage && effect == d->effect) {
    // a whole-image tool takes no selection, only the image it would change: bound to it, its
    // pane offers the choices for that image's type
    WA *in = active ? LVGetImageWA(s, d->image, 0) : nullptr;
    const int r = SetWA(s, effect, LVSP_INWA, in);
    Release(in);
    return r;
  }
  WA *inputWA = active ? LVGetImageWA(s, d->image, 0) : nullptr;
  void *object = active ? LVGetImageObj(s, d->image) : nullptr;
  const DWORD caps = LVGetCapsFlags(s, effect, TypeIndex(inputWA ? inputWA->GetType() : 0));
  const DWORD placement = caps & 0x38;
  const bool ownRun = (caps & 0x100000) != 0;
  // Only effects that place a result or declare growth receive the layer's work area; a layer with
  // bit 20 rules it out again.
  bool mayGrow = placement || (caps & 0x80000);
  DWORD flags = 0;
  GetLayerFlags(s, d->image, 0, &flags);
  if (ownRun) flags |= 1;
  if (flags & 0x100000) mayGrow = false;

  int r = 0;
  if (Listed(s, effect, -16)) r = SetInt(s, effect, -16, 0);
  if (!r) r = SetInt(s, effect, LVSP_OUTMODE, placement ? 2 : 1);
  if (!r) r = SetWA(s, effect, LVSP_INWA, inputWA);
  Release(inputWA);
  if (!r) {
    WA *layerWA = mayGrow && d->image ? LVGetImageWA(s, d->image, 3) : nullptr;
    // Bit 0 must be settled before parameter 59 is set further down, because the effect reads from
    // it whether it has a layer to work on.
    if (!layerWA) flags |= 1;
    r = SetWA(s, effect, LVSP_INMASKWA, layerWA);
    Release(layerWA);
  }
  if (!r) r = LVSetParameter(s, effect, LVSP_IMAGEOBJ, 0, &object);
  if (object) LVReleaseObj(s, object);
  if (!r && Listed(s, effect, 59)) r = SetInt(s, effect, 59, int(flags));
  if (r) return r;

  // the edge of the selection
  LVGetGSStyleData(s, 2, &d->edgeStyle);
  const EdgeStyle &e = d->edgeStyle;
  int width = 0, edgeFlags = 0;
  // Style values outside their range are brought back: an unknown mode becomes 0 and the index is
  // held to the four preset slots.
  const int mode = e.insertMode >= 0 && e.insertMode <= 10 ? e.insertMode : 0;
  const int k = std::clamp(e.index, 0, 3);
  if (d->kind == kWhole) {
    edgeFlags = mode * 16;
  } else if (d->kind == kLine) {
    // Bit 1 stands for smooth, bit 0 for a width that is not relative, and the mode starts at bit
    // 4. Smooth and relative with mode 3 gives 2 + 0 + 48 = 50.
    edgeFlags = (e.smooth ? 2 : 0) | (e.relative ? 0 : 1) | (mode >= 1 ? mode * 16 : 0);
    if (e.absolute == 1) {
      width = e.pixels[k];
    } else if (e.relative) {
      if (!fragment) {
        width = 0;
      } else if (GetFragmentType(fragment) == FRGT_LINE) {
        width = int(e.percentOfSize[k]) * GetLineWidth(fragment) / 100;
      } else {
        LVRECT b = {};
        GetFragmentBoundRect(fragment, &b);
        // The percentage applies to the mean of width and height: 10 percent of a box of 300 by
        // 100 is 10 * 400 / 200 = 20. The product is 64-bit so that large boxes do not overflow.
        width = int((long long)e.percentOfSize[k] * ((long long)b.width + b.height) / 200);
      }
    } else {
      // Here the percentage is of 255, so 40 gives 102.
      width = int(e.percentOfMax[k]) * 255 / 100;
    }
  } else {
    LVGetGSSmoothEdge(s, &width, &edgeFlags);
  }

  if (useSmoothMask && width && fragment) {
    HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    FRAGMENT *smooth = GetSmoothMask(fragment);
    // If no smoothed mask can be made, the plain selection is used and the run goes on.
    r = SetFrg(s, effect, LVSP_INFRG, smooth ? smooth : fragment);
    if (smooth) DeleteFragment(smooth);
    SetCursor(old);
  } else {
    r = SetFrg(s, effect, LVSP_INFRG, fragment);
  }
  if (!r) r = SetInt(s, effect, LVSP_OUTFLAGS, edgeFlags);
  if (!r) r = SetInt(s, effect, LVSP_SMOOTHEDGE, width);
  if (!r) r = SetInt(s, effect, LVSP_NOPROGRESS, 0);
  if (!r && ownRun && Listed(s, effect, 58)) r = SetInt(s, effect, 58, 0);
  return r;
}

// Chooses the run from the placement bits. None means in place, growing the layer if the effect
// declares 0x80000; 8 or 0x20 alone means floating without the drag setting; other combinations
// pass d->drag on.
int RunEffect(AreaData *d, int whole) {
  LVSITE *s = d->site;
  WA *in = GetWA(s, d->effect, LVSP_INWA);
  const DWORD caps = LVGetCapsFlags(s, d->effect, TypeIndex(in ? in->GetType() : 0));
  Release(in);
  const DWORD placement = caps & 0x38;
  if (placement == 0) return RunInPlace(d, d->effect, (caps & 0x80000) ? 1 : 0);
  if (placement == 8 || placement == 0x20) return RunFloating(d, d->effect, 0, whole);
  return RunFloating(d, d->effect, d->drag, whole);
}

// A whole-image tool over the bound image: the host runs it over every layer and records
// the step itself; a tool that makes one new image (a paletted conversion) hands it back,
// and it takes the image's place after a step recorded for it. Either way the image is
// marked modified, so that closing it asks before the change is lost.
int RunWholeImage(AreaData *d) {
  LVSITE *s = d->site;
  LVTOOLINSTANCE *effect = d->effect;
  WA *in = LVGetImageWA(s, d->image, 0);
  if (!in) return LVE_NOIMAGE;
  int r = SetWA(s, effect, LVSP_INWA, in);
  Release(in);
  // Emptied first, so that a work area found here after the run must come from the tool.
  if (!r) r = SetWA(s, effect, LVSP_OUTWA, nullptr);
  if (!r) r = SetInt(s, effect, LVSP_NOPROGRESS, 0);
  if (r) return r;
  d->state |= kRunning;
  r = LVToolExecute(s, effect, 1, 2, nullptr, nullptr);
  d->state &= ~kRunning;
  WA *out = GetWA(s, effect, LVSP_OUTWA);
  LVFreezeError(s);
  SetWA(s, effect, LVSP_OUTWA, nullptr);
  LVUnfreezeError(s);
  if (!r && out) {
    char name[128];
    MenuName(s, effect, name, sizeof name);
    LVUpdateBackup(s, d->image, name);
    // the host's answer is that of releasing the document, not of the change: whether the
    // image took the new picture shows in what it hands back as its edited image
    LVSetImageWA(s, d->image, out, 0);
    WA *now = LVGetImageWA(s, d->image, 0);
    if (now != out) r = HostFailure(s);
    Release(now);
  }
  Release(out);
  // bound again to the image as it is now (its new picture, or the old one after a failure)
  LVFreezeError(s);
  // No selection is passed: for a held whole-image tool PrepareEffect binds the image and returns
  // before it looks at one.
  PrepareEffect(s, d->self, effect, nullptr, 0);
  LVUnfreezeError(s);
  if (!r) {
    LVFreezeError(s);
    LVSetImageDirtyFlag(s, d->image, 1);
    InvalidateRect(d->image, nullptr, FALSE);
    UpdateAreaButtons(d);
    LVUnfreezeError(s);
  }
  return r;
}

// Applies the held effect: a whole-image tool runs directly, a finished preview is accepted as it
// stands, and otherwise the effect is prepared and run. Each hold on the preview must be lifted on
// the same path, or the preview would stay held after the call.
void ApplyArea(AreaData *d) {
  LVSITE *s = d->site;
  if (d->holdsOnly) return;
  if (d->wholeImage) {
    if (!HasImage(d)) return;
    if (int r = RunWholeImage(d)) LVPrintError(s, r, d->self);
    return;
  }
  if (!IsActive(d)) {
    ShowCantExecute(d);
    return;
  }
  FRAGMENT *f = GetAreaFragment(d);
  if (LVPreview_ApplyTool(s) == 0) {
    // the finished preview is already in the image; the effect is handed the changed image
    // without starting a new preview, which would show a second Apply as if it were done
    // (the preview comes back when the user changes a setting)
    LVPreview_SetHold(1);
    PrepareEffect(s, d->self, d->effect, f, 0);
    LVPreview_SetHold(0);
    Drop(f);
    return;
  }
  WA *in = LVGetImageWA(s, d->image, 0);
  const DWORD placement = d->effect ? LVGetCapsFlags(s, d->effect, TypeIndex(in ? in->GetType() : 0)) & 0x38 : 0;
  Release(in);
  // Without a selection an empty fragment is passed, which RunFloating takes as a request for the
  // whole output.
  if (!f && !(f = CreateEmptyFrg(1))) {
    d->errorText = 1050;
    LVPrintError(s, LVE_TOOL, d->self);
    return;
  }
  // as above: the run changes the image under the preview, which waits for a new setting
  LVPreview_SetHold(1);
  // Only effects with a floating result get the smoothed mask as their selection. A missing effect
  // makes PrepareEffect fail, so RunEffect is not reached.
  int r = PrepareEffect(s, d->self, d->effect, f, placement ? 1 : 0);
  Drop(f);
  if (!r) r = RunEffect(d, 0);
  // Done after a failure too, since a run that stopped may still have changed the image.
  LVPreview_InvalidateImageData();
  LVPreview_SetHold(0);
  if (r) LVPrintError(s, r, d->self);
}

int CheckLayerLocks(AreaData *d, int *textId) {
  DWORD flags = 0;
  // Plain flags are needed here: with 0, bit 0 would be added to each layer with bit 20 and the
  // second test would report all of those as locked.
  GetLayerFlags(d->site, d->image, 1, &flags);
  int text = 0;
  if (flags & 0x400000) text = 1062;
  else if ((flags & 0x100000) && (flags & 1)) text = 1063;
  if (textId) *textId = text;
  return text ? 0 : 1;
}

void ShowLayerLocked(AreaData *d) {
  if (!HasImage(d) || !(d->state & kActive) || !d->effect) return;
  int id = 0;
  if (CheckLayerLocks(d, &id)) return;
  char text[256], caption[32];
  LoadText(UINT(id), text, sizeof text);
  LoadText(1, caption, sizeof caption);
  LVErrorMessageBox(d->site, 0, text, caption,
                    nullptr, 0x2000);
}

void CompatibleTypeList(AreaData *d, char *out, int size) {
  static const struct {
    int bit;
    UINT text;
  } kTypes[] = {{1, 1057}, {2, 1058}, {4, 1059}, {8, 1060}, {16, 1061}, {64, 1065}, {32, 1064}};
  // One slot for each entry of kTypes; an added type needs a larger array. The table order is also
  // the order of the names in the message.
  std::string names[7];
  int n = 0;
  for (const auto &t : kTypes)
    if (IsEffectCompatible(d, d->effect, t.bit)) {
      char name[128];
      LoadText(t.text, name, sizeof name);
      names[n++] = name;
    }
  char orText[64];
  LoadText(1056, orText, sizeof orText);
  std::string list;
  for (int i = 0; i < n; ++i) {
    // The last name is joined by the loaded text, which must bring its own spaces, and the others
    // by commas: A, B and C become A, comma, B, that text, C.
    if (i > 0) list += i == n - 1 ? orText : ", ";
    list += names[i];
  }
  if (size > 0) {
    snprintf(out, size_t(size), "%s", list.c_str());
  }
}

void ShowCantExecute(AreaData *d) {
  if (d->holdsOnly) return;
  // Speaks up only for an active area whose effect does not fit the image; in other states the
  // call does nothing.
  if (!HasImage(d) || !(d->state & kIncompatible) || !(d->state & kActive) || !d->effect) return;
  char list[256], format[256], text[256], caption[32];
  CompatibleTypeList(d, list, sizeof list);
  LoadText(1055, format, sizeof format);
  std::string f = format;
  const size_t at = f.find("%s");
  // The list is put in by hand, not by using the loaded text as a format, so a text without %s is
  // shown unchanged and other percent signs in it have no effect.
  if (at != std::string::npos) f = f.substr(0, at) + list + f.substr(at + 2);
  snprintf(text, sizeof text, "%s", f.c_str());
  LoadText(1, caption, sizeof caption);
  LVErrorMessageBox(d->site, 0, text, caption,
                    nullptr, 0x2000);
}

}  // namespace area
