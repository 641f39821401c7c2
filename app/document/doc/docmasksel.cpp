// Layer-mask selections: a layer's mask (its content) thresholded at the "IntersectLevel"
// setting as a selection, combined with the selection, limiting an operation to the layer's
// content; the selection's mask with margins; Modify Selection (border, smooth, expand,
// contract).
#include <imgio.h>
#include <maskfilter.h>
#include <pixelhelp.h>

#include <algorithm>
#include <cstring>

#include "docclip.h"

using ZkWA2000::WA;

namespace {

// A work area of the rectangle's part of src placed at src's origin (sx, sy): a copy.
WA *MskCrop(WA *src, int sx, int sy, const RECT &r) {
  // The caller owns the returned work area, which shares nothing with src.
  WA *out = NewWorkArea(src->GetType(), r.right - r.left, r.bottom - r.top, nullptr);
  if (!out) return nullptr;
  // From image to src coordinates: with src at (10, 20) and r starting at (15, 26) the copy reads
  // from (5, 6).
  POINT d{0, 0}, s{r.left - sx, r.top - sy};
  ZkWA2000::ReadWriteWA::Copy(out, d, src, s, r.right - r.left, r.bottom - r.top, 12);
  return out;
}

}  // namespace

// Percent to a mask value: 50 gives 127 and 100 gives 255. Level 0 gives 1 and not 0, because
// pixels are dropped when below the threshold and a threshold of 0 would let fully hidden ones
// through.
int IntersectThreshold(int level) {
  level = std::clamp(level, 0, 100);
  const int t = level * 255 / 100;
  return t ? t : 1;
}

int IntersectThresholdSetting() { return IntersectThreshold(DocHost()->ProfileInt("LoadOptions", "IntersectLevel", 50)); }

// The caller owns the result. A layer without a mask yields its whole rectangle; null means a
// failure, a mask whose size differs from the layer's, or no content at this threshold.
FRAGMENT *MakeLayerMaskFragment(CLayer *l, int threshold, BOOL twoLevel) {
  if (!l) return nullptr;
  const RECT lr = l->Rect();
  if (!l->HasMask()) {
    LVRECT r;
    RectToLVRect(&r, &lr);
    return CreateRectFrg(&r, 0);
  }
  const RECT &mr = l->MaskRect();
  if (mr.right - mr.left != lr.right - lr.left || mr.bottom - mr.top != lr.bottom - lr.top) return nullptr;
  RECT b{};
  // Clamped before it is narrowed to a byte; a threshold of 300 would otherwise wrap to 44.
  l->GetContentBounds(&b, BYTE(std::clamp(threshold, 0, 255)));
  if (b.right <= b.left || b.bottom <= b.top) return nullptr;
  WA *mask = l->GetMask();
  if (!mask) return nullptr;
  WA *wa = MskCrop(mask, mr.left, mr.top, b);
  mask->Release();
  if (!wa) return nullptr;
  {
    // The access has a scope of its own, so writing is over before the fragment is made from the
    // work area.
    auto acc = wa->GetAccess();
    for (int y = 0; y < wa->GetH(); ++y) {
      BYTE *row = acc->GetWriteRow(y);
      if (!row) continue;
      // Works on the cropped copy, so the layer's mask is unchanged. With threshold 127 a value of
      // 126 becomes 0, while 127 stays 127 or, with two levels, becomes 255.
      for (int x = 0; x < wa->GetW(); ++x) row[x] = row[x] < threshold ? 0 : twoLevel ? 255 : row[x];
    }
  }
  FRAGMENT *f = CreateMaskUsingWA(wa, b.left, b.top);
  wa->Release();
  return f;
}

// The result is a reference of its own and neither argument is used up, so the caller deletes all
// three.
FRAGMENT *CombineWithSelection(FRAGMENT *selection, FRAGMENT *f, int mode) {
  if (!f) return nullptr;
  if (!selection) {
    // With no selection f itself is the result, whatever the mode. The extra reference lets the
    // caller delete f and the result alike.
    ShareFragment(f);
    return f;
  }
  FRAGMENT *c;
  // A simple selection is wrapped as the first item of a complex one; a combined one is used as
  // the base directly instead of being nested in another level.
  if (GetFragmentType(selection) != FRGT_COMBINED) {
    FRGITEM first{FRGC_ADD, selection};
    c = CreateComplexFrg(1, &first);
  } else {
    c = CreateFragmentIndirect(selection);
  }
  if (!c) return nullptr;
  if (!AddToComplexFrg(c, f, mode)) {
    DeleteFragment(c);
    return nullptr;
  }
  return c;
}

namespace {

// The selection limited to the layer's content; kept values or two levels.
FRAGMENT *MskLimited(CLayer *l, FRAGMENT *selection, BOOL twoLevel) {
  FRAGMENT *lf = MakeLayerMaskFragment(l, IntersectThresholdSetting(), twoLevel);
  if (!lf) return nullptr;
  // The layer's content goes in as the first item and the selection is then intersected with it.
  FRGITEM first{FRGC_ADD, lf};
  FRAGMENT *c = CreateComplexFrg(1, &first);
  DeleteFragment(lf);
  if (!c) return nullptr;
  if (!AddToComplexFrg(c, selection, FRGC_INTERSECT)) {
    DeleteFragment(c);
    return nullptr;
  }
  FRAGMENT *m = GetComplexFrgMask(c);
  // If the combination cannot be rendered as a mask, the combination itself is still a valid
  // result.
  if (!m) return c;
  DeleteFragment(c);
  LVRECT b{}, mr{};
  GetFragmentBoundRect(m, &b);
  GetMaskRect(m, &mr);
  WA *wa = GetMaskWA(m);
  // The mask can be larger than the selected area. A 100 by 80 mask whose bounds are 20 by 30 at
  // (10, 5) is replaced by a 20 by 30 mask at (10, 5). If the crop fails, the larger mask is
  // returned.
  if (wa && b.width > 0 && b.height > 0 && (b.width < wa->GetW() || b.height < wa->GetH())) {
    RECT br{b.x, b.y, b.x + b.width, b.y + b.height};
    WA *cropped = MskCrop(wa, mr.x, mr.y, br);
    if (cropped) {
      FRAGMENT *n = CreateMaskUsingWA(cropped, b.x, b.y);
      cropped->Release();
      if (n) {
        DeleteFragment(m);
        m = n;
      }
    }
  }
  if (wa) wa->Release();
  return m;
}

}  // namespace

FRAGMENT *CreateMaskedLayerFragment(CLayer *l, FRAGMENT *selection) {
  if (!l || !selection) return nullptr;
  // An empty selection sets no limit here: the layer's whole content is returned, with its mask
  // values kept.
  if (GetFragmentType(selection) == FRGT_EMPTY) return MakeLayerMaskFragment(l, IntersectThresholdSetting(), FALSE);
  return MskLimited(l, selection, TRUE);
}

// Here the mask values are kept, not two levels, and an empty selection gets no special treatment.
// A result without area is turned into null, so callers need not test the bounds.
FRAGMENT *CreateLayerContentFragment(CLayer *l, FRAGMENT *selection) {
  if (!l || !selection) return nullptr;
  FRAGMENT *f = MskLimited(l, selection, FALSE);
  if (!f) return nullptr;
  LVRECT b{};
  if (!GetFragmentBoundRect(f, &b) || b.width <= 0 || b.height <= 0) {
    DeleteFragment(f);
    return nullptr;
  }
  return f;
}

void ClearWARect(WA *wa, const RECT &rc) {
  if (!wa || wa->GetType() != 8) return;
  // Clipped to the work area, so the caller may pass a rectangle that hangs over the edge: columns
  // -5 to 10 in a width of 8 clear 0 to 8.
  RECT r{std::max<LONG>(0, rc.left), std::max<LONG>(0, rc.top), std::min<LONG>(wa->GetW(), rc.right),
         std::min<LONG>(wa->GetH(), rc.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return;
  auto acc = wa->GetAccess();
  for (int y = r.top; y < r.bottom; ++y)
    if (BYTE *row = acc->GetWriteRow(y)) std::memset(row + r.left, 0, size_t(r.right - r.left));
}

FRAGMENT *MakeSelectionMask(FRAGMENT *f, int marginX, int marginY, BOOL twoLevel) {
  LVRECT b{};
  if (!f || !GetFragmentBoundRect(f, &b)) return nullptr;
  marginX = std::clamp(marginX, 0, 30000), marginY = std::clamp(marginY, 0, 30000);
  // The margin is added on both sides: x 10 and width 20 with margin 5 become x 5 and width 30. It
  // gives a later filter room to grow into.
  LVRECT r{b.x - marginX, b.y - marginY, b.width + 2 * marginX, b.height + 2 * marginY};
  FRAGMENT *m = CreateEmptyMask(&r);
  if (!m) return nullptr;
  if (!PutFragmentToMask(m, f, FRGC_ADD)) {
    DeleteFragment(m);
    return nullptr;
  }
  // Inversion is a flag on the fragment and has to be carried over to the new mask.
  SetFrgInversion(m, IsFrgInverted(f));
  // Two levels split at the middle: 127 becomes 0 and 128 becomes 255.
  if (twoLevel) {
    WA *wa = GetMaskWA(m);
    if (wa) {
      auto acc = wa->GetAccess();
      for (int y = 0; y < wa->GetH(); ++y)
        if (BYTE *row = acc->GetWriteRow(y))
          for (int x = 0; x < wa->GetW(); ++x) row[x] = row[x] > 127 ? 255 : 0;
      wa->Release();
      // The pixels were written directly through the work area, so the fragment has to be told.
      FrgInternalDataChanged(m);
    }
  }
  return m;
}

CString MenuLayerName(const char *name) {
  CString s = name ? name : "";
  // Names of up to 30 characters stay whole; 31 or more become 27 and three dots, again 30.
  if (s.GetLength() > 30) s = s.Left(27) + "...";
  return s;
}

int CLvex40Doc::CombineLayerMaskWithSelection(CLayer *l, int mode) {
  if (!l || !DocHost()->ActiveImageWindow()) return 0;
  BeginLayerChange(TRUE, FALSE, nullptr);
  int r = 0;
  FRAGMENT *lf = MakeLayerMaskFragment(l, IntersectThresholdSetting(), FALSE);
  if (lf) {
    FRAGMENT *sel = GetSelection();
    FRAGMENT *c = CombineWithSelection(sel, lf, mode);
    // Only this function's reference to the old selection; it is no longer needed once the
    // combination is made.
    if (sel) DeleteFragment(sel);
    if (c) {
      SetSelection(c, TRUE);
      DocHost()->UpdateGlobalSelection();
      DeleteFragment(c);
      r = 1;
    }
    DeleteFragment(lf);
  }
  EndLayerChange(TRUE, FALSE, nullptr);
  return r;
}

// Returns a new mask and leaves f as it is; null on a bad kind or a failed filter. Kind 0 makes a
// border, 1 smooths, 2 expands and 3 contracts. An amount below 1 works as 1, one above 500 as
// 500.
FRAGMENT *CLvex40Doc::ModifySelection(FRAGMENT *f, int amount, int kind) {
  if (!f || kind < 0 || kind > 3) return nullptr;
  amount = std::clamp(amount, 1, 500);
  DocHost()->WaitCursor(TRUE);
  // Only the growing kinds need room around the selection: a border grows by half the amount, an
  // expansion by all of it. Smoothing and contracting stay within the bounds.
  const int margin = kind == 0 ? amount / 2 : kind == 2 ? amount : 0;
  // The border's kernels are binary, so only that kind gets a two-level mask; the others work on
  // the soft values.
  FRAGMENT *m = MakeSelectionMask(f, margin, margin, kind == 0);
  DocHost()->WaitCursor(FALSE);
  if (!m) return nullptr;
  WA *wa = GetMaskWA(m);
  int ok = 0;
  if (wa) {
    std::unique_ptr<CProgress> progress(DocHost()->MakeProgress(10216));
    int rows = 0;
    switch (kind) {
      case 0:
        // The dilate and erode sizes add up to the amount even when it is odd: 5 gives 2 and 3,
        // and 1 gives 0 and 1.
        ok = ApplyClosingFilter(wa, amount / 2, BinaryDilateKernel, (amount + 1) / 2, BinaryErodeKernel, nullptr,
                                nullptr, &rows);
        break;
      case 1: ok = ApplyWindowFilter(wa, amount, MedianKernel, nullptr, nullptr, &rows); break;
      case 2: ok = ApplyWindowFilter(wa, amount, MaxKernel, nullptr, nullptr, &rows); break;
      default: ok = ApplyWindowFilter(wa, amount, MinKernel, nullptr, nullptr, &rows); break;
    }
    wa->Release();
  }
  if (!ok) {
    DeleteFragment(m);
    return nullptr;
  }
  FrgInternalDataChanged(m);
  return m;
}
