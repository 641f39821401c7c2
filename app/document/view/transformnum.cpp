// Numeric transform of the selection (command 32924): the selection's mask through the
// "Numeric Transform" dialog's size, skew, rotation and position, as one "Set Selection" step.
#include "viewxform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#ifdef LV_VIEW_NUMERIC_DIALOG
#include <xformdialogs.h>
#endif

namespace {
// The work area through one engine operation; the old one kept when the engine gives none.
template <class F>
bool NxStep(ZkWA2000::WA **wa, F op) {
  // The engine t ends with this function and its result may go with it, hence the extra reference
  // before *wa is replaced. On failure *wa stays valid and still belongs to the caller.
  Transform t;
  t.SetSource(*wa, 0, 0, 0, 0, (*wa)->GetW(), (*wa)->GetH(), 1, 1);
  if (!op(t) || !t.Result()) return false;
  t.Result()->AddRef();
  (*wa)->Release();
  *wa = t.Result();
  return true;
}
}  // namespace

// Applies scale, skew, rotation and position in this order, carrying the origin along beside the
// pixels. The first failing step makes the later ones skip and the result null. The caller keeps
// its reference to mask.
FRAGMENT *NumericTransformMask(ZkWA2000::WA *mask, const RECT &rect, const NUMXFORM &c) {
  if (!mask) return nullptr;
  // NxStep releases the area it replaces; without this reference that would be the caller's.
  mask->AddRef();
  ZkWA2000::WA *wa = mask;
  long long left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  bool ok = true;
  if (c.scaleOn && ok) {
    // Negative sizes pass, zero and too large ones do not, and the engine is then not started.
    ok = c.width != 0 && c.height != 0 && std::abs(c.width) <= XFORM_MAX_SIZE && std::abs(c.height) <= XFORM_MAX_SIZE &&
         NxStep(&wa, [&](Transform &t) {
           int counter = 0, cancelled = 0;
           return t.Scale(c.width, c.height, nullptr, 0, &counter, &cancelled);
         });
    const long long w = std::abs(c.width), h = std::abs(c.height);
    // Scaling keeps the centre: from 10 to 30 with a new width of 10, left moves by (20 - 10) / 2
    // to 15.
    left += (right - left - w) / 2, top += (bottom - top - h) / 2;
    right = left + w, bottom = top + h;
  }
  if (c.skewOn && ok) {
    const int xs[4] = {c.quad.x0, c.quad.x1, c.quad.x2, c.quad.x3}, ys[4] = {c.quad.y0, c.quad.y1, c.quad.y2, c.quad.y3};
    left += *std::min_element(xs, xs + 4), top += *std::min_element(ys, ys + 4);
    right = left + *std::max_element(xs, xs + 4), bottom = top + *std::max_element(ys, ys + 4);
    ok = NxStep(&wa, [&](Transform &t) {
      // MapQuad takes a pointer it may write through, and c is const, so it gets a copy.
      XFORMQUAD q = c.quad;
      return t.MapQuad(&q);
    });
  }
  if (c.rotateOn && ok) {
    ok = std::isfinite(c.angle) && NxStep(&wa, [&](Transform &t) {
           int counter = 0, cancelled = 0;
           return t.Rotate(-c.angle, 0, nullptr, 0, &counter, &cancelled);
         });
    const int l = XformToInt(double(left)), t = XformToInt(double(top)), r = XformToInt(double(right)),
              b = XformToInt(double(bottom));
    // The angle must have the same sign as in the Rotate call, or the origin would not fit the
    // rotated pixels.
    const RECT rb = GetRotatedBounds(l, t, r, b, l + (r - l) / 2, t + (b - t) / 2, -c.angle, 0);
    left = rb.left, top = rb.top;
  }
  if (c.positionOn) left += c.offset.x, top += c.offset.y;
  FRAGMENT *f = nullptr;
  // Limited before the cast, since a long long beyond the range of int would not survive it.
  if (ok)
    f = CreateMaskUsingWA(wa, int(std::clamp<long long>(left, -1000000000LL, 1000000000LL)),
                          int(std::clamp<long long>(top, -1000000000LL, 1000000000LL)));
  wa->Release();
  return f;
}

int CViewHost::NumericTransformDialog(const RECT &object, NUMXFORM *out) {
#ifdef LV_VIEW_NUMERIC_DIALOG
  CNumericTransform dlg;
  dlg.m_object = object;
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  NUMXFORM c;
  c.positionOn = dlg.m_positionOn;
  c.offset = dlg.GetOffset(object);
  c.scaleOn = dlg.m_scaleOn;
  dlg.GetSize(&c.width, &c.height);
  c.skewOn = dlg.m_skewOn;
  // The skew is applied after scaling, so its offsets are worked out from the scaled size: an
  // object 100 wide scaled to 50 is skewed as 50 wide.
  const int w = c.scaleOn ? std::abs(c.width) : int(object.right - object.left);
  const int h = c.scaleOn ? std::abs(c.height) : int(object.bottom - object.top);
  dlg.GetSkewOffsets(w, h, &c.quad);
  c.rotateOn = dlg.m_rotateOn;
  c.angle = dlg.GetAngle(0);
  *out = c;
  return IDOK;
#else
  (void)object, (void)out;
  return IDCANCEL;
#endif
}

void CLvex40View::OnNumericTransform() {
  if (!m_doc || !m_doc->Layers() || m_transform) return;
  FRAGMENT *sel = m_doc->GetSelection();
  if (!sel) return;
  FRAGMENT *shape = sel;
  // An empty selection stands for the whole image. From here on shape is the one fragment to
  // delete, whether it is new or still sel.
  if (GetFragmentType(sel) == FRGT_EMPTY) {
    LVRECT all = {0, 0, m_doc->ImageWidth(), m_doc->ImageHeight()};
    shape = CreateRectFrg(&all, 0);
    DeleteFragment(sel);
    if (!shape) return;
  }
  FRAGMENT *mask = nullptr;
  LVRECT b;
  if (GetFragmentBoundRect(shape, &b) && b.width > 0 && b.height > 0 && (mask = CreateEmptyMask(&b)) &&
      !PutFragmentToMask(mask, shape, FRGC_ADD)) {
    DeleteFragment(mask);
    mask = nullptr;
  }
  DeleteFragment(shape);
  if (!mask) return;
  RECT rect;
  LVRectToRect(&rect, &b);
  // the dialog shows and takes the rectangle as the user sees it, rows counted from the top
  // (the selection's own count from the bottom), as the layer's numeric transform does: a
  // positive Y moves down, an absolute position places the top-left corner
  const int height = m_doc->ImageHeight();
  // With a height of 100, rows 10 to 30 from the bottom are shown as 70 to 90 from the top.
  const RECT shown = {rect.left, height - rect.bottom, rect.right, height - rect.top};
  NUMXFORM choice;
  if (ViewHost()->NumericTransformDialog(shown, &choice) == IDOK &&
      (choice.positionOn || choice.scaleOn || choice.skewOn || choice.rotateOn)) {
    // Turned back to rows counted from the bottom, because the mask is transformed with rect and
    // not with shown.
    choice.offset.y = -choice.offset.y;
    ZkWA2000::WA *wa = GetMaskWA(mask);
    if (FRAGMENT *f = NumericTransformMask(wa, rect, choice)) {
      m_doc->SetSelection(f, TRUE);
      DocHost()->UpdateGlobalSelection();
      DeleteFragment(f);
    }
    if (wa) wa->Release();
  }
  DeleteFragment(mask);
}
