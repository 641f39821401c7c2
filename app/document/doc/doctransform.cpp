// The document's geometry commands on the active layer or its selected part (numeric
// transform, flip, rotate), the drop shadow below the active layer, and the edge templates
// with their shadow copy. Each is one undo step inside the layer-change bracket.
#include "doctransform.h"

#include <docrecord.h>
#include <layer.h>
#include <layermgr.h>
#include <layernames.h>
#include <smoothedge.h>

#include <algorithm>
#include <cmath>
#include <utility>

using ZkWA2000::WA;

namespace {

// The three hooks stay null until a setter below installs them, and each caller copes with that in
// its own way: ShadowEdgeCmd goes on with an unedged copy of the mask, DropShadowCmd fails a
// merge, and DropShadowCommand takes a missing dialog as Cancel.
EdgeTemplateProc g_edgeTemplate = nullptr;
MergeDownProc g_mergeDown = nullptr;
DropShadowDialogProc g_shadowDialog = nullptr;

const char *DtText(UINT id) {
  switch (id) {
    case 161: return "Shadow";
    case 162: return "Edge";
    case 164: return "Flip layer";
    case 165: return "Rotate layer";
    case 166: return "Layer transformation";
    case 10382: return "Drop shadow";
    // The leading space matters, because MakeShadowLayer appends this straight to the layer's
    // name: "Sky" becomes "Sky shadow".
    case 10401: return " shadow";
    case 10449: return "Layer transparency is locked. Unlock it to perform this action!";
    default: return DocText(id);
  }
}

void DtDrop(WA *wa) {
  if (wa) wa->Release();
}

// 0x4E3 to the active image window when this is its document and the flat state changed.
void DtFlatNotice(CLvex40Doc *doc, int wasFlat) {
  if (!doc->Layers() || DocHost()->ActiveDocument() != doc) return;
  // Callers read wasFlat before they touch the stack; read afterwards it would equal flat and the
  // window would not be told.
  const int flat = doc->Layers()->IsFlat();
  HWND w = DocHost()->ActiveImageWindow();
  if (w && flat != wasFlat) DocHost()->SendToWindow(w, WM_LV_FLATSTATE, WPARAM(flat), LPARAM(w));
}

// One engine step: the current work area (its pixel (0, 0) at the origin of its own) through
// a fresh engine; the result replaces it. A step without a result keeps the work area.
struct DtStage {
  // The stage owns one reference, dropped by the destructor unless the work area has been swapped
  // out first.
  WA *wa = nullptr;
  int maskMode = 0;
  bool changed = false;
  ~DtStage() { DtDrop(wa); }
  template <class F>
  void Run(F op) {
    // A layer without a mask or a selection leaves its stage empty, and the steps then pass over
    // it.
    if (!wa) return;
    Transform t;
    t.SetSource(wa, 0, 0, 0, 0, wa->GetW(), wa->GetH(), maskMode, maskMode);
    if (op(t) && t.Result()) {
      // The stage takes its own reference before it lets go of the old work area, since t and its
      // hold on the result end with this call.
      t.Result()->AddRef();
      wa->Release();
      wa = t.Result();
      changed = true;
    }
  }
};

// Snaps a product within 1e-9 of a whole number onto it before flooring, so that sin 180 and
// cos 270 (not quite 0 in binary) do not move the shadow by a pixel.
int DtFloor(double v) {
  const double r = std::nearbyint(v);
  // With distance 10 and angle 270 the cosine product is about -1.8e-15; flooring that directly
  // would give -1, while snapping gives 0. A true fraction such as 7.07 is left alone and floors
  // to 7.
  if (std::fabs(v - r) < 1e-9) v = r;
  return XformToInt(std::floor(v));
}

}  // namespace

void SetEdgeTemplateProc(EdgeTemplateProc proc) { g_edgeTemplate = proc; }
void SetMergeDownProc(MergeDownProc proc) { g_mergeDown = proc; }
void SetDropShadowDialogProc(DropShadowDialogProc proc) { g_shadowDialog = proc; }

// The offsets are in image coordinates with y growing downward: lighting 1 gives (3, -3), a shadow
// to the right and up, as from a light at the lower left. A value outside 1 to 4 leaves the shadow
// unshifted.
POINT EdgeLightOffset(int lighting) {
  // each light throws the shadow away from itself
  switch (lighting) {
    case 1: return POINT{3, -3};
    case 2: return POINT{-3, -3};
    case 3: return POINT{3, 3};
    case 4: return POINT{-3, 3};
    default: return POINT{0, 0};
  }
}

// Angle 0 points straight down and 90 to the right. Flooring goes toward the upper left on both
// axes, so distance 10 at 45 degrees moves the corner by (7, 7), but at 225 degrees by (-8, -8).
POINT ShadowCorner(const RECT &r, int angle, int distance) {
  const double theta = angle * 0.017453292519943295;
  return POINT{r.left + DtFloor(distance * std::sin(theta)), r.top + DtFloor(distance * std::cos(theta))};
}

// ---------------------------------------------------------------------------------------
// numeric transform, flip, rotate

TransformedPart::~TransformedPart() {
  DtDrop(image);
  DtDrop(mask);
  DtDrop(selection);
}

// What the dialogs refuse never reaches the engine: a size of nothing or beyond the engine's
// limit, a turn that is no number, a distortion without its corners.
static bool TransformArgumentsValid(int scale, int width, int height, int distort, const XFORMQUAD *quad, int rotate,
                                    double angle) {
  // Negative sizes pass, as only zero and the magnitude are tested. The widening to long long
  // comes before abs because the smallest int has no positive counterpart in an int.
  if (scale && (width == 0 || height == 0 || std::abs((long long)width) > XFORM_MAX_SIZE ||
                std::abs((long long)height) > XFORM_MAX_SIZE))
    return false;
  if (rotate && !std::isfinite(angle)) return false;
  return !distort || quad;
}

// Takes image, mask and selection through the same steps in a fixed order (scale, distort, rotate,
// then position) and works out the part's rectangle alongside, so that the three stay in register.
// The mask and the selection may be null and then come out null. On success out owns the results;
// the caller keeps its references to the inputs.
int TransformLayerPart(WA *image, WA *mask, WA *selection, const RECT &R, int positionMode, int x, int y, int scale,
                       int width, int height, int distort, const XFORMQUAD *quad, int rotate, double angle,
                       TransformedPart *out) {
  if (!image || !out) return 0;
  if (!TransformArgumentsValid(scale, width, height, distort, quad, rotate, angle)) return 0;
  DtStage img, msk, sel;
  // Each stage adds a reference of its own, which Run or the destructor gives up, so the caller's
  // references are not used up.
  for (auto [stage, wa] : {std::pair{&img, image}, std::pair{&msk, mask}, std::pair{&sel, selection}})
    if (wa) wa->AddRef(), stage->wa = wa;
  msk.maskMode = sel.maskMode = 1;
  long long left = R.left, top = R.top, right = R.right, bottom = R.bottom;
  auto all = [&](auto op) {
    img.Run(op);
    msk.Run(op);
    sel.Run(op);
  };
  if (scale) {
    all([&](Transform &t) {
      int counter = 0, cancelled = 0;
      return t.Scale(width, height, nullptr, 0, &counter, &cancelled);
    });
    const long long aw = std::abs((long long)width), ah = std::abs((long long)height);
    // Scaling keeps the centre: a part from 10 to 110 scaled to width 50 starts at 10 + (100 - 50)
    // / 2 = 35 and ends at 85. Scaled to width 200 it starts at -40. The absolute sizes keep left
    // below right when a size is negative.
    left = R.left + (R.right - R.left - aw) / 2;
    top = R.top + (R.bottom - R.top - ah) / 2;
    right = left + aw;
    bottom = top + ah;
  }
  if (distort) {
    const int xs[4] = {quad->x0, quad->x1, quad->x2, quad->x3}, ys[4] = {quad->y0, quad->y1, quad->y2, quad->y3};
    const long long minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    const long long minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    left += minX;
    top += minY;
    right = left + maxX;
    bottom = top + maxY;
    all([&](Transform &t) {
      // MapQuad gets a new copy for each work area, so that image, mask and selection are mapped
      // from the same corners whatever it does to its argument.
      XFORMQUAD q = *quad;
      return t.MapQuad(&q);
    });
  }
  if (rotate) {
    all([&](Transform &t) {
      int counter = 0, cancelled = 0;
      return t.Rotate(-angle, 0, nullptr, 0, &counter, &cancelled);
    });
    const int l = XformToInt(double(left)), t = XformToInt(double(top)), r = XformToInt(double(right)),
              b = XformToInt(double(bottom));
    // The bounds take the same negated angle as the engine call above; with differing signs the
    // rectangle would no longer fit the turned pixels.
    const RECT rb = GetRotatedBounds(l, t, r, b, l + (r - l) / 2, t + (b - t) / 2, -angle, 0);
    left = rb.left, top = rb.top, right = rb.right, bottom = rb.bottom;
  }
  // Mode 1 puts the corner at x, y; mode 2 moves it by x, y from where the steps above left it.
  // Any other mode keeps that place.
  if (positionMode == 1) left = x, top = y;
  if (positionMode == 2) left += x, top += y;
  (void)right, (void)bottom;
  // the layer's corner stays inside the range every later rectangle can be computed in
  out->at = POINT{LONG(std::clamp<long long>(left, -1000000000LL, 1000000000LL)),
                  LONG(std::clamp<long long>(top, -1000000000LL, 1000000000LL))};
  // The swap hands the stage's reference to out; whatever out held before lands in the stage and
  // is released with it.
  std::swap(out->image, img.wa);
  std::swap(out->mask, msk.wa);
  std::swap(out->selection, sel.wa);
  return 1;
}

// Lifts the part into a temporary layer, transforms its work areas and inserts the result as a new
// layer above the active one. For a whole layer the new one replaces the original; with a
// selection the active layer is neither hidden nor deleted here.
int CLvex40Doc::TransformLayerCmd(FRAGMENT *fragment, int positionMode, int x, int y, int scale, int width,
                                  int height, int distort, const XFORMQUAD *quad, int rotate, double angle) {
  // A request that changes nothing counts as done and leaves no undo step.
  if (positionMode == 0 && !scale && !distort && !rotate) return 1;
  if (!m_layers || !m_hasLayers) return 0;
  // Checked ahead of the bracket, so refused values cost no lifting and no undo step, although
  // TransformLayerPart tests them again.
  if (!TransformArgumentsValid(scale, width, height, distort, quad, rotate, angle)) return 0;
  const BOOL whole = !fragment || GetFragmentType(fragment) == FRGT_EMPTY;
  BeginLayerChange(TRUE, FALSE, nullptr);
  const int wasFlat = m_layers->IsFlat();
  CLayer *active = GetActiveLayer();
  FRAGMENT *maskFrag = nullptr;
  CLayer *temp = active ? LiftLayerPart(active, whole ? nullptr : fragment, &maskFrag) : nullptr;
  if (!temp) {
    if (maskFrag) DeleteFragment(maskFrag);
    EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  }
  const RECT R = temp->Rect();
  WA *image = temp->GetImage(), *mask = temp->GetMask(), *selMask = nullptr;
  // The work areas fetched above carry references of their own, released after the transform, so
  // they outlive the temporary layer.
  temp->Release();
  if (maskFrag) {
    selMask = GetMaskWA(maskFrag);
    DeleteFragment(maskFrag);
  }
  TransformedPart part;
  const int made = TransformLayerPart(image, mask, selMask, R, positionMode, x, y, scale, width, height, distort,
                                      quad, rotate, angle, &part);
  DtDrop(image);
  DtDrop(mask);
  DtDrop(selMask);
  const POINT at = part.at;
  CLayer *layer = nullptr;
  try {
    // An exception from the constructor must not leave this method, or the bracket opened above
    // would stay open; it is turned into a null layer and the ordinary failure path.
    if (made) layer = new CLayer(part.image, at, part.mask != nullptr, part.mask, 0);
  } catch (...) {
    layer = nullptr;
  }
  if (!layer) {
    EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  }
  LAYEROPTIONS o = active->GetOptions();
  // The source is still in the stack at this point, so its name is taken and the new layer needs a
  // variant of it.
  o.name = MakeUniqueLayerName(active->GetName(), FALSE, nullptr);
  layer->SetOptions(&o);
  layer->SetVisible(TRUE);
  // The undo step has to be recorded before the first change to the stack, which is the hiding of
  // the source on the next line.
  const int recorded = CreateBackup(DtText(166));
  if (whole) active->SetVisible(FALSE);
  // just above the layer it came from, as the interactive transform places it
  const int added = InsertLayer(active, layer, TRUE, TRUE, FALSE);
  if (added) {
    // The source goes only after the new layer is in, because InsertLayer needs it as the place to
    // insert at and a failed insertion needs it back.
    if (whole) DeleteLayer(active, FALSE, TRUE);
  } else {
    if (whole) active->SetVisible(TRUE);
    // Reverting drops the newest undo item. If none was recorded here, that would be an earlier
    // step of the user's.
    if (recorded) RevertLastBackup();
  }
  layer->Release();
  if (added && part.selection) {
    // The transformed selection is placed at the new layer's corner, so it still outlines the
    // pixels it was lifted with.
    if (FRAGMENT *f = CreateMaskUsingWA(part.selection, at.x, at.y)) {
      ReplaceSelection(f);
      DeleteFragment(f);
    }
  }
  DtFlatNotice(this, wasFlat);
  EndLayerChange(TRUE, FALSE, nullptr);
  if (!added) return 0;
  SetModifiedFlag(TRUE);
  return 1;
}

namespace {
// The selection a flip or a rotation works on (a new share, or null for the whole layer).
FRAGMENT *DtPartSelection(CLvex40Doc *doc, FRAGMENT *given) {
  FRAGMENT *f = nullptr;
  if (given) {
    ShareFragment(given);
    f = given;
    FRGITEM item;
    // A combined selection whose single item is empty selects nothing. Its own type is combined,
    // so the FRGT_EMPTY test in DtFlipOrRotate would miss it; null makes the command work on the
    // whole layer.
    if (GetFragmentType(f) == FRGT_COMBINED && GetComplexFrgItemNum(f) == 1 && GetComplexFrgItem(f, 0, &item) &&
        GetFragmentType(item.item) == FRGT_EMPTY) {
      DeleteFragment(f);
      f = nullptr;
    }
  } else {
    f = doc->GetSelection();
  }
  return f;
}

// The shared frame of FlipLayer and RotateLayer: part changes the pixels and maskOp turns the
// selection to match. It owns the bracket, the undo step and the clean-up, so the two operations
// only report success or failure.
template <class Part, class MaskOp>
int DtFlipOrRotate(CLvex40Doc *doc, FRAGMENT *fragment, UINT stepId, Part part, MaskOp maskOp) {
  if (!doc->Layers()) return 0;
  doc->BeginLayerChange(TRUE, FALSE, nullptr);
  const int wasFlat = doc->Layers()->IsFlat();
  FRAGMENT *sel = DtPartSelection(doc, fragment);
  CLayer *l = doc->GetActiveLayer();
  if (!l || !l->IsEditable()) {
    if (sel) DeleteFragment(sel);
    doc->EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  }
  FRAGMENT *content = nullptr;
  BOOL whole = TRUE;
  if (sel && GetFragmentType(sel) != FRGT_EMPTY) {
    // Narrows the selection to what the layer has under it. Null here means there is nothing to
    // work on, which the test below tells apart from having no selection by way of whole.
    content = LayerContentFragment(l, sel);
    whole = FALSE;
  }
  if (sel) DeleteFragment(sel);
  if (!whole && !content) {
    // nothing of the layer under the selection
    doc->EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  }
  // Keeps the layer alive through DeleteLayer below, which takes it out of the stack.
  l->AddRef();
  const int recorded = doc->CreateBackup(DtText(stepId));
  if (!part(l, content, whole)) {
    if (recorded) doc->RevertLastBackup();
    if (content) DeleteFragment(content);
    l->Release();
    doc->EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  }
  if (whole) doc->DeleteLayer(l, FALSE, TRUE);
  l->Release();
  doc->SetModifiedFlag(TRUE);
  if (content) {
    if (FRAGMENT *moved = maskOp(content)) {
      doc->ReplaceSelection(moved);
      DeleteFragment(moved);
    }
    DeleteFragment(content);
  } else if (fragment) {
    // Reached when a selection was passed in but turned out empty, so there is no moved outline to
    // set.
    DocHost()->UpdateGlobalSelection();
  }
  DtFlatNotice(doc, wasFlat);
  doc->EndLayerChange(TRUE, FALSE, nullptr);
  return 1;
}
}  // namespace

int CLvex40Doc::FlipLayer(FRAGMENT *fragment, BOOL horizontal, BOOL vertical) {
  return DtFlipOrRotate(
      this, fragment, 164,
      [&](CLayer *l, FRAGMENT *content, BOOL whole) { return FlipLayerPart(l, content, horizontal, vertical, whole); },
      [&](FRAGMENT *content) { return FlipMaskFragment(content, horizontal, vertical); });
}

int CLvex40Doc::RotateLayer(FRAGMENT *fragment, double angle) {
  if (!std::isfinite(angle)) return 0;
  return DtFlipOrRotate(
      this, fragment, 165,
      [&](CLayer *l, FRAGMENT *content, BOOL whole) { return RotateLayerPart(l, content, angle, nullptr, whole); },
      [&](FRAGMENT *content) { return RotateMaskFragment(content, angle, nullptr); });
}

// ---------------------------------------------------------------------------------------
// drop shadow

CLayer *CLvex40Doc::MakeShadowLayer(CLayer *l, int softness, int opacity, int angle, int distance, int colour) {
  if (!l || !m_layers) return nullptr;
  const int type = m_layers->PixelType();
  if (type != 8 && type != 16 && type != 32 && type != 64) return nullptr;
  DocHost()->WaitCursor(TRUE);
  RECT R = l->Rect();
  WA *A = nullptr;
  if (l->HasMask()) {
    WA *mask = l->GetMask();
    // A soft shadow starts from the full mask, since smoothing answers a rectangle of its own. A
    // hard one is cut to the mask's content: with R.left 10 and content from 30 to 70, A is 40
    // wide and copied from x 20 of the mask. With empty content A stays null and no shadow is
    // made.
    if (softness != 0) {
      A = mask;
    } else if (mask) {
      RECT C;
      l->GetContentBounds(&C, 1);
      if (EqualRect(&C, &R)) {
        A = mask;
      } else {
        if (C.right > C.left && C.bottom > C.top) {
          if ((A = NewWA(8, C.right - C.left, C.bottom - C.top, nullptr)))
            ZkWA2000::ReadWriteWA::Copy(A, POINT{0, 0}, mask, POINT{C.left - R.left, C.top - R.top}, C.right - C.left,
                                        C.bottom - C.top, 12);
          R = C;
        }
        // The cropped copy has taken the mask's place; in the branches where A is the mask itself,
        // A carries this reference on.
        mask->Release();
      }
    }
  } else if ((A = NewWA(8, R.right - R.left, R.bottom - R.top, nullptr))) {
    // Without a mask the whole rectangle casts the shadow.
    FillWA(A, 255, 255, 255);
  }
  if (!A) {
    DocHost()->WaitCursor(FALSE);
    return nullptr;
  }
  if (softness != 0) {
    WA *smoothed = nullptr;
    if (FRAGMENT *f = CreateMaskUsingWA(A, R.left, R.top)) {
      SetSmoothEdge(f, softness * 10, 0, nullptr);
      if (FRAGMENT *s = GetSmoothMask(f)) {
        LVRECT sr;
        // R moves to the smoothed mask's rectangle only when both calls succeed, because
        // ShadowCorner must start from the bounds of the mask in use. If smoothing fails anywhere,
        // A and R stay a matching hard-edged pair.
        if (GetMaskRect(s, &sr) && (smoothed = GetMaskWA(s))) R = RECT{sr.x, sr.y, sr.x + sr.width, sr.y + sr.height};
        DeleteFragment(s);
      }
      DeleteFragment(f);
    }
    if (smoothed) {
      A->Release();
      A = smoothed;
    }
  }
  CLayer *shadow = nullptr;
  if (WA *img = NewWA(type, A->GetW(), A->GetH(), nullptr)) {
    // The bytes are taken from the lowest up: 0x102030 fills with 0x30, 0x20, 0x10.
    FillWA(img, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    const POINT at = ShadowCorner(R, angle, distance);
    try {
      shadow = new CLayer(img, at, TRUE, A, 0);
    } catch (...) {
      shadow = nullptr;
    }
    img->Release();
  }
  A->Release();
  if (shadow) {
    LAYEROPTIONS o = shadow->GetOptions();
    o.opacity = std::clamp(opacity, 0, 100);
    o.name = l->GetName();
    o.name += DtText(10401);
    shadow->SetOptions(&o);
  }
  DocHost()->WaitCursor(FALSE);
  return shadow;
}

// Puts a shadow below the active layer, either the one handed over in d or one made here, then
// merges or links it. With withUndo at 0 the caller must already hold the bracket and the undo
// step, and must revert when this answers 0.
int CLvex40Doc::DropShadowCmd(const DROPSHADOW &d) {
  if (!m_layers) return 0;
  CLayer *active = GetActiveLayer();
  if (!active) return 0;
  if (d.mergeDown && active->GetTransparencyLock()) return 0;
  int recorded = 0;
  if (d.withUndo) {
    BeginLayerChange(TRUE, FALSE, nullptr);
    recorded = CreateBackup(DtText(10382));
  }
  auto fail = [&]() {
    if (recorded) RevertLastBackup();
    if (d.withUndo) EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  };
  CLayer *shadow = d.shadowLayer
                       ? d.shadowLayer
                       : MakeShadowLayer(active, d.softness, d.opacity, d.angle, d.distance, d.colour);
  if (!shadow) return fail();
  // The shadow itself is left out of the search: a preview already in the stack would otherwise
  // clash with its own name and be renamed.
  if (m_layers->FindLayerExcept(shadow->GetName(), shadow)) {
    LAYEROPTIONS o = shadow->GetOptions();
    o.name = MakeUniqueLayerName(shadow->GetName(), FALSE, nullptr);
    shadow->SetOptions(&o);
  }
  // A negative index means the layer is not in the stack yet; a shadow that is already there must
  // not be inserted a second time.
  if (m_layers->GetLayerIndex(shadow) < 0 && !InsertLayerBelow(active, shadow, FALSE, TRUE, FALSE)) {
    shadow->Release();
    return fail();
  }
  // Merging takes precedence, so link has no effect when both are set.
  if (d.mergeDown) {
    if (!g_mergeDown || !g_mergeDown(this)) {
      shadow->Release();
      return fail();
    }
  } else if (d.link) {
    m_layers->LinkWithActive(shadow);
  }
  shadow->Release();
  DocHost()->UpdateLayerPalette(this);
  DocHost()->UpdateNavigator();
  if (!m_layers->IsFlat() && DocHost()->ActiveDocument() == this)
    if (HWND w = DocHost()->ActiveImageWindow()) DocHost()->SendToWindow(w, WM_LV_FLATSTATE, 0, LPARAM(w));
  if (d.withUndo) EndLayerChange(TRUE, FALSE, nullptr);
  SetModifiedFlag(TRUE);
  return 1;
}

// ---------------------------------------------------------------------------------------
// edges

int CLvex40Doc::ShadowEdgeCmd(UINT templateId, int lighting) {
  if (!m_layers) return 0;
  CLayer *l = GetActiveLayer();
  if (!l) return 0;
  BeginLayerChange(TRUE, FALSE, nullptr);
  const int wasFlat = m_layers->IsFlat();
  // Taken before the mask is touched, as the shadow layer is created on this rectangle.
  const RECT R = l->Rect();
  const int recorded = CreateBackup(DtText(162));
  auto fail = [&]() {
    if (recorded) RevertLastBackup();
    EndLayerChange(TRUE, FALSE, nullptr);
    return 0;
  };
  // AddMask and SetLayerMaskWA answer 0 for success, while InsertLayerBelow further down answers
  // 1.
  if (!l->HasMask() && l->AddMask(TRUE) != 0) return fail();
  // the template over a copy of the mask, which then becomes the layer's mask
  WA *mask = l->GetMask();
  // The template works on a copy, so the layer's own mask is untouched if the template fails.
  WA *edged = mask ? NewWACopy(mask) : nullptr;
  DtDrop(mask);
  if (!edged) return fail();
  if (g_edgeTemplate && !g_edgeTemplate(edged, templateId)) {
    edged->Release();
    return fail();
  }
  if (m_layers->SetLayerMaskWA(edged, l) != 0) {
    edged->Release();
    return fail();
  }
  LAYEROPTIONS o = l->GetOptions();
  o.name = MakeUniqueLayerName(DtText(161), FALSE, nullptr);
  o.opacity = 50;
  o.visible = TRUE;
  CLayer *shadow = nullptr;
  try {
    shadow = new CLayer(&R, &o, l->PixelType(), FALSE);
  } catch (...) {
    shadow = nullptr;
  }
  // The shadow gets a separate copy, so a later change to one layer's mask cannot reach the
  // other's.
  WA *copy = shadow ? NewWACopy(edged) : nullptr;
  edged->Release();
  // in its place before it joins the stack (the redraw worker may be composing); the stack's
  // insertion keeps the creation reference
  const bool made = shadow && copy && shadow->SetMaskAndRect(copy) == 0;
  if (made) {
    const POINT off = EdgeLightOffset(lighting);
    shadow->Offset(off.x, off.y);
  }
  if (!made || m_layers->InsertLayerBelow(l, shadow) != 1) {
    DtDrop(copy);
    if (shadow) shadow->Release();
    return fail();
  }
  copy->Release();
  InvalidateImageRect(nullptr, TRUE, FALSE);
  DocHost()->UpdateLayerPalette(this);
  DocHost()->UpdateNavigator();
  if (m_editMode) ResetAllViews();
  SetModifiedFlag(TRUE);
  DtFlatNotice(this, wasFlat);
  EndLayerChange(TRUE, FALSE, nullptr);
  return 1;
}

// Runs the dialog inside the bracket and after the undo step, so that a preview it adds to the
// document can be reverted on Cancel and one accepted shadow makes one step. Text layers are
// refused.
int DropShadowCommand(CLvex40Doc *doc) {
  if (!doc || !doc->Layers() || !doc->GetActiveLayer() || doc->GetActiveLayer()->IsText()) return 0;
  doc->BeginLayerChange(TRUE, FALSE, nullptr);
  const int recorded = doc->CreateBackup(DtText(10382));
  DROPSHADOW d;
  d.withUndo = 0;
  const int answer = g_shadowDialog ? g_shadowDialog(doc, &d) : IDCANCEL;
  // A result of 0 from any path reverts the step, including a failure in DropShadowCmd, which
  // leaves that to this function because withUndo is 0.
  auto finish = [&](int result) {
    if (!result && recorded) doc->RevertLastBackup();
    doc->EndLayerChange(TRUE, FALSE, nullptr);
    return result;
  };
  if (answer != IDOK) {
    if (d.shadowLayer) d.shadowLayer->Release();
    return finish(0);
  }
  if (d.mergeDown && doc->GetActiveLayer()->GetTransparencyLock()) {
    if (d.shadowLayer) d.shadowLayer->Release();
    // The bracket is closed before the message box appears, so it is not held open while the user
    // reads.
    finish(0);
    DocHost()->ShowMessageBox(DtText(10449), "", MB_OK);
    return 0;
  }
  RecordLayerDropShadow(d.softness, d.opacity, d.angle, d.distance, d.colour, d.mergeDown, d.link);
  // the dialog's preview goes in (DropShadowCmd releases the reference the dialog handed over)
  d.withUndo = 0;
  return finish(doc->DropShadowCmd(d));
}

void CLvex40Doc::OnDropShadow() {
  if (DocHost()->CommandAllowed(33088)) DropShadowCommand(this);
}

void CLvex40Doc::OnUpdateDropShadow(CCmdUI *ui) {
  ui->Enable(m_layers && GetActiveLayer() && !GetActiveLayer()->IsText() && DocHost()->CommandAllowed(33088));
}
