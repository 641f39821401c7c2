// The selected part of a layer for the transforms: its content under the selection, lifted
// into a floating layer, or mirrored and turned into a new layer; selection masks mirrored and
// turned the same way.
#include "doctransform.h"

#include <layer.h>
#include <layermgr.h>
#include <smoothedge.h>

#include <algorithm>
#include <functional>

using ZkWA2000::WA;

namespace {

// Null is accepted because the failure paths pass images and masks that were never obtained.
void PxDrop(WA *wa) {
  if (wa) wa->Release();
}

// An inverted rectangle counts as empty too, so code past this check can use a width and height of
// at least 1.
bool PxEmpty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

// An 8-bit copy of the layer's mask over the bounds with values below the threshold as 0.
FRAGMENT *PxLayerMaskFragment(CLayer *l, int threshold) {
  const RECT lr = l->Rect();
  // A layer without a mask counts as covered over its whole rectangle, and the threshold plays no
  // part.
  if (!l->HasMask()) {
    LVRECT r;
    RectToLVRect(&r, &lr);
    return CreateRectFrg(&r, 0);
  }
  WA *mask = l->GetMask();
  if (!mask) return nullptr;
  // The row arithmetic below takes mask pixel (0,0) to lie at the corner of lr. A mask of another
  // size would be read outside its rows, so it is refused.
  if (mask->GetW() != lr.right - lr.left || mask->GetH() != lr.bottom - lr.top) {
    mask->Release();
    return nullptr;
  }
  RECT b;
  l->GetContentBounds(&b, BYTE(threshold));
  FRAGMENT *f = nullptr;
  if (!PxEmpty(b)) {
    const int w = b.right - b.left, h = b.bottom - b.top;
    if (WA *part = NewWA(8, w, h, nullptr)) {
      try {
        ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> from = mask->GetReadAccess();
        ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> to = part->GetAccess();
        for (int y = 0; y < h; ++y) {
          // Moves from the layer's coordinates to the mask's: with lr.left 100 and b.left 110, x =
          // 0 reads mask column 10.
          const BYTE *s = from->GetReadRow(y + b.top - lr.top) + (b.left - lr.left);
          BYTE *d = to->GetWriteRow(y);
          // Values that pass keep their strength, so soft edges survive: at threshold 127, 126
          // becomes 0 and 200 stays 200.
          for (int x = 0; x < w; ++x) d[x] = s[x] >= threshold ? s[x] : 0;
        }
        f = CreateMaskUsingWA(part, b.left, b.top);
      } catch (...) {
        // A failed row access ends as a null fragment instead of leaving the function, so part and
        // mask are still released below.
        f = nullptr;
      }
      part->Release();
    }
  }
  mask->Release();
  return f;
}

// The mask fragment cut to the bounds of its non-zero values (a new fragment), null when
// there are none.
FRAGMENT *PxCropMask(FRAGMENT *mask) {
  LVRECT bounds, whole;
  if (!GetFragmentBoundRect(mask, &bounds) || bounds.width <= 0 || bounds.height <= 0) return nullptr;
  if (!GetMaskRect(mask, &whole)) return nullptr;
  WA *wa = GetMaskWA(mask);
  if (!wa) return nullptr;
  FRAGMENT *out = nullptr;
  // Nothing to cut off, so no smaller work area is needed.
  if (EqualLVRect(&bounds, &whole)) {
    out = CreateMaskUsingWA(wa, whole.x, whole.y);
  } else if (WA *part = NewWA(8, bounds.width, bounds.height, nullptr)) {
    // The source point is relative to the mask's own corner: with whole.x 10 and bounds.x 14,
    // copying starts at column 4.
    ZkWA2000::ReadWriteWA::Copy(part, POINT{0, 0}, wa, POINT{bounds.x - whole.x, bounds.y - whole.y}, bounds.width,
                                bounds.height, 12);
    out = CreateMaskUsingWA(part, bounds.x, bounds.y);
    part->Release();
  }
  wa->Release();
  return out;
}

// The result stays all zero when the fragment has no bounds, which PxEmpty reports as empty.
RECT PxBoundRect(FRAGMENT *f) {
  LVRECT b = {0, 0, 0, 0};
  RECT r = {0, 0, 0, 0};
  if (GetFragmentBoundRect(f, &b)) LVRectToRect(&r, &b);
  return r;
}

// Turns a throwing constructor into null, so callers have one failure path. A null mask makes a
// layer without one.
CLayer *PxNewLayer(WA *image, POINT at, WA *mask) {
  try {
    return new CLayer(image, at, mask != nullptr, mask, 0);
  } catch (...) {
    return nullptr;
  }
}

const char *PxText(UINT id) {
  switch (id) {
    case 10269: return "Could not transform the selected pixels because the selected area is empty.";
    default: return DocText(id);
  }
}

// Called by GetTransformRect and LiftLayerPart, because LayerContentFragment returns null without
// telling the user.
void PxEmptyMessage() { DocHost()->ShowMessageBox(PxText(10269), DocText(369), MB_OK | MB_ICONERROR); }

}  // namespace

// Scales the percentage to a mask value from 1 to 255: the default 50 gives 50 * 255 / 100 = 127.
// A level of 0 gives 1, so that fully masked pixels do not count as content.
int ContentThreshold() {
  int level = std::clamp(DocHost()->ProfileInt("LoadOptions", "IntersectLevel", 50), 0, 100);
  int t = level * 255 / 100;
  return t ? t : 1;
}

// The layer's own coverage is added first and then intersected with the selection; the other order
// would intersect with nothing. The result is a new fragment for the caller to delete, or null
// when no content is left or a step fails.
FRAGMENT *LayerContentFragment(CLayer *l, FRAGMENT *selection) {
  if (!l || !selection) return nullptr;
  FRAGMENT *own = PxLayerMaskFragment(l, ContentThreshold());
  if (!own) return nullptr;
  FRAGMENT *combined = CreateComplexFrg(0, nullptr);
  FRAGMENT *out = nullptr;
  if (combined && AddToComplexFrg(combined, own, FRGC_ADD) && AddToComplexFrg(combined, selection, FRGC_INTERSECT)) {
    if (FRAGMENT *mask = GetComplexFrgMask(combined)) {
      out = PxCropMask(mask);
      DeleteFragment(mask);
    }
  }
  if (combined) DeleteFragment(combined);
  DeleteFragment(own);
  return out;
}

// Without a selection, or with an empty one, the answer is the layer's whole rectangle. On 0 the
// caller's rectangle is left untouched.
int GetTransformRect(CLayer *l, FRAGMENT *selection, RECT *out) {
  if (!l || !out) return 0;
  if (!selection || GetFragmentType(selection) == FRGT_EMPTY) {
    *out = l->Rect();
    return 1;
  }
  FRAGMENT *content = LayerContentFragment(l, selection);
  if (!content) {
    PxEmptyMessage();
    return 0;
  }
  RECT r = PxBoundRect(content), lr = l->Rect(), meet;
  DeleteFragment(content);
  // The intersection is only a test; what the caller gets is the full bounds of the content.
  if (!IntersectRect(&meet, &r, &lr)) return 0;
  *out = r;
  return 1;
}

namespace {
// Cuts rc out of src, whose pixel (0,0) lies at srcAt. The whole source is copied at an offset,
// and what falls outside the new work area has to be cut off by Copy: srcAt.x 10 and rc.left 30
// give -20, so the first 20 columns drop out.
WA *PxCopyRect(WA *src, POINT srcAt, const RECT &rc) {
  if (!src || PxEmpty(rc)) return nullptr;
  WA *wa = NewWA(src->GetType(), rc.right - rc.left, rc.bottom - rc.top, nullptr);
  if (!wa) return nullptr;
  // Palette pixels are indexes, so the copy needs the same palette to keep its colours. 256 is the
  // size of pe.
  const int n = src->GetPaletteSize();
  if (n > 0 && n <= 256) {
    PALETTEENTRY pe[256];
    src->GetPaletteEntries(0, WORD(n), pe);
    wa->SetPaletteEntries(0, WORD(n), pe);
  }
  ZkWA2000::ReadWriteWA::Copy(wa, POINT{srcAt.x - rc.left, srcAt.y - rc.top}, src, POINT{0, 0}, src->GetW(),
                              src->GetH(), 12);
  return wa;
}
}  // namespace

// The caller gets a work area of its own to release, separate from the layer's image.
WA *CopyLayerImageRect(CLayer *l, const RECT &rc) {
  if (!l) return nullptr;
  POINT at;
  WA *img = l->GetImage(&at);
  WA *out = PxCopyRect(img, at, rc);
  PxDrop(img);
  return out;
}

WA *CopyLayerMaskRect(CLayer *l, const RECT &rc) {
  if (!l) return nullptr;
  POINT at;
  WA *mask = l->GetMask(&at);
  WA *out = PxCopyRect(mask, at, rc);
  PxDrop(mask);
  return out;
}

// Mirrors by scaling to a negative size: a width of 40 becomes Scale(-40, h). The bounds do not
// change, so the new mask goes back to the same corner.
FRAGMENT *FlipMaskFragment(FRAGMENT *f, BOOL horizontal, BOOL vertical) {
  if (!f) return nullptr;
  WA *wa = GetMaskWA(f);
  if (!wa) return nullptr;
  wa->Release();  // the fragment keeps it
  const RECT b = PxBoundRect(f);
  LVRECT m;
  if (!GetMaskRect(f, &m)) return nullptr;
  const int w = b.right - b.left, h = b.bottom - b.top;
  Transform t;
  t.SetSource(wa, m.x, m.y, b.left, b.top, b.right, b.bottom, 1, 1);
  int counter = 0, cancelled = 0;
  if (!t.Scale(horizontal ? -w : w, vertical ? -h : h, nullptr, 0, &counter, &cancelled) || !t.Result()) return nullptr;
  return CreateMaskUsingWA(t.Result(), b.left, b.top);
}

FRAGMENT *RotateMaskFragment(FRAGMENT *f, double angle, XformProgress cb) {
  if (!f) return nullptr;
  WA *wa = GetMaskWA(f);
  if (!wa) return nullptr;
  // As in FlipMaskFragment, wa is used after this only because f holds it, so f must stay alive
  // until the transform is done.
  wa->Release();
  const RECT b = PxBoundRect(f);
  LVRECT m;
  if (!GetMaskRect(f, &m)) return nullptr;
  const int w = b.right - b.left, h = b.bottom - b.top;
  Transform t;
  t.SetSource(wa, m.x, m.y, b.left, b.top, b.right, b.bottom, 1, 1);
  int counter = 0, cancelled = 0;
  if (!t.Rotate(angle, 0, cb, 0, &counter, &cancelled) || !t.Result()) return nullptr;
  // Turning changes the bounding box, so the corner is worked out anew. The centre uses whole
  // pixels, left 10 and width 5 giving 25 / 2 = 12, and PxTransformedCopy computes it the same
  // way, so equal bounds turn about the same point.
  const RECT r = GetRotatedBounds(b.left, b.top, b.right, b.bottom, (2 * b.left + w) / 2, (2 * b.top + h) / 2, angle, 0);
  return CreateMaskUsingWA(t.Result(), r.left, r.top);
}

// The caller owns the returned layer and, when it passes content, the fragment stored there. That
// stays null when there is no selection or the lift fails.
CLayer *CLvex40Doc::LiftLayerPart(CLayer *l, FRAGMENT *selection, FRAGMENT **content) {
  if (content) *content = nullptr;
  if (!l) return nullptr;
  const int type = l->PixelType();
  if (type != 8 && type != 16 && type != 32 && type != 64) return nullptr;
  FRAGMENT *part = nullptr;
  RECT rc = l->Rect();
  WA *mask = nullptr;
  if (selection && GetFragmentType(selection) != FRGT_EMPTY) {
    part = LayerContentFragment(l, selection);
    if (!part) {
      PxEmptyMessage();
      return nullptr;
    }
    RECT meet, lr = l->Rect();
    rc = PxBoundRect(part);
    if (!IntersectRect(&meet, &rc, &lr)) {
      DeleteFragment(part);
      return nullptr;
    }
    mask = GetMaskWA(part);  // shares the content mask's pixels
  } else {
    mask = l->GetMask();
  }
  WA *image = CopyLayerImageRect(l, rc);
  CLayer *lifted = image ? PxNewLayer(image, POINT{rc.left, rc.top}, mask) : nullptr;
  PxDrop(image);
  PxDrop(mask);
  if (lifted) {
    LAYEROPTIONS o = l->GetOptions();
    lifted->SetOptions(&o);
    // A lifted layer is handed out only with a mask; any answer but 0 from AddMask counts as
    // failure.
    if (!lifted->HasMask() && lifted->AddMask(TRUE) != 0) {
      lifted->Release();
      lifted = nullptr;
    }
  }
  if (!lifted) {
    if (part) DeleteFragment(part);
    return nullptr;
  }
  // Past this point part has exactly one owner: the caller, or nobody, in which case it is
  // deleted.
  if (content)
    *content = part;
  else if (part)
    DeleteFragment(part);
  return lifted;
}

namespace {
// The transformed copy of the layer (or its part) as a new layer on top.
int PxTransformedCopy(CLvex40Doc *doc, CLayer *l, FRAGMENT *content, BOOL replace,
                      const std::function<int(Transform &, const RECT &)> &run, bool rotated, double angle) {
  if (!doc || !l || !doc->Layers()) return 0;
  RECT rc = content ? PxBoundRect(content) : l->Rect();
  if (PxEmpty(rc)) return 0;
  WA *image = CopyLayerImageRect(l, rc);
  WA *mask = nullptr;
  if (content) {
    mask = GetMaskWA(content);
    if (!mask) {
      PxDrop(image);
      return 0;
    }
  } else if (l->HasMask()) {
    // Without its mask the copy would show pixels the layer hides, so a failed mask copy ends the
    // work.
    mask = CopyLayerMaskRect(l, rc);
    if (!mask) {
      PxDrop(image);
      return 0;
    }
  }
  if (!image) {
    PxDrop(mask);
    return 0;
  }
  // Image and mask run through separate transforms over the same rectangle, so that the two
  // results line up.
  Transform ti, tm;
  ti.SetSource(image, rc.left, rc.top, rc.left, rc.top, rc.right, rc.bottom, 0, 0);
  if (mask) {
    // The content's mask may start outside its non-zero bounds, so its real origin is asked for.
    LVRECT m = {rc.left, rc.top, 0, 0};
    if (content) GetMaskRect(content, &m);
    tm.SetSource(mask, m.x, m.y, rc.left, rc.top, rc.right, rc.bottom, 1, 1);
  }
  // From here the transforms work on what SetSource took. The mask pointer is still tested for
  // null below but must not be dereferenced.
  image->Release();
  PxDrop(mask);
  if (!run(ti, rc) || !ti.Result() || (mask && (!run(tm, rc) || !tm.Result()))) return 0;
  POINT at = {rc.left, rc.top};
  // A flip keeps its box, but a turn moves the corner: a 40 by 20 part at (0,0) given a quarter
  // turn about (20,10) starts near (10,-10).
  if (rotated) {
    const RECT b = GetRotatedBounds(rc.left, rc.top, rc.right, rc.bottom, (2 * rc.left + (rc.right - rc.left)) / 2,
                                    (2 * rc.top + (rc.bottom - rc.top)) / 2, angle, 0);
    at = POINT{b.left, b.top};
  }
  CLayer *copy = PxNewLayer(ti.Result(), at, mask ? tm.Result() : nullptr);
  if (!copy) return 0;
  LAYEROPTIONS o = l->GetOptions();
  // The original stays in the document, so the copy needs a name of its own; a replacing copy
  // keeps the old one.
  if (!replace) {
    CString name = doc->MakeUniqueLayerName(o.name, FALSE, nullptr);
    o.name = name;
  }
  copy->SetOptions(&o);
  copy->SetVisible(TRUE);
  // The original is hidden, not removed, and is made visible again when the copy cannot be added.
  if (replace) l->SetVisible(FALSE);
  const int ok = doc->AddLayer(copy, FALSE);
  if (!ok && replace) l->SetVisible(TRUE);
  copy->Release();
  return ok ? 1 : 0;
}
}  // namespace

int CLvex40Doc::FlipLayerPart(CLayer *l, FRAGMENT *content, BOOL horizontal, BOOL vertical, BOOL replace) {
  return PxTransformedCopy(
      this, l, content, replace,
      [&](Transform &t, const RECT &rc) {
        // The callback runs once for the image and once more for a mask, each time with fresh
        // counters.
        int counter = 0, cancelled = 0;
        const int w = rc.right - rc.left, h = rc.bottom - rc.top;
        return t.Scale(horizontal ? -w : w, vertical ? -h : h, nullptr, 0, &counter, &cancelled);
      },
      false, 0.0);
}

// The same angle goes to Rotate and to the placing of the new layer; if they differed, the pixels
// would land in the wrong place. With a mask, cb is used for two runs.
int CLvex40Doc::RotateLayerPart(CLayer *l, FRAGMENT *content, double angle, XformProgress cb, BOOL replace) {
  return PxTransformedCopy(
      this, l, content, replace,
      [&](Transform &t, const RECT &) {
        int counter = 0, cancelled = 0;
        return t.Rotate(angle, 0, cb, 0, &counter, &cancelled);
      },
      true, angle);
}
