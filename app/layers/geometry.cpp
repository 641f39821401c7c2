// Layer geometry: moving, new bounds, cropping, resampling, rotating and mirroring one layer,
// and the canvas-wide commands of the stack (canvas size, crop, resample, rotate, flip).
#include <win/afxwin.h>

#include <cstring>

#include <fraglib.h>
#include <wagrow.h>

#include "imagexform.h"
#include "layer.h"
#include "layermgr.h"
#include "layernames.h"
#include "pixelhelp.h"
#include "sliceset.h"

using ZkWA2000::WA;

namespace {

bool GeoPaletted(int t) { return t == 1 || t == 2 || t == 4; }

// A new work area of the type (with the source's palette for the paletted types).
WA *GeoNewLike(const WA *like, int type, int w, int h) {
  WA *wa = NewWorkArea(type, w, h, nullptr);
  if (wa && like && GeoPaletted(type)) {
    PALETTEENTRY pe[256];
    // Types 1, 2 and 4 have 2, 16 and 256 colours; the buffer above is sized for the largest.
    int n = type == 1 ? 2 : type == 2 ? 16 : 256;
    like->GetPaletteEntries(0, WORD(n), pe);
    wa->SetPaletteEntries(0, WORD(n), pe);
  }
  return wa;
}

// A taller work area over like's rows (from row `first` on), sharing its whole strips; null
// when memory runs out.
WA *GeoTaller(WA *like, int h, int first) {
  try {
    return ZkWA2000::NewTallerWA(*like, h, first);
  } catch (...) {
    return nullptr;
  }
}

// Accepts null and clears the caller's pointer, so error paths can drop work areas that were not
// made.
void GeoDrop(WA *&w) {
  if (w) w->Release();
  w = nullptr;
}

// Copies the part of src (placed at srcRect) inside `part` into dst (placed at dstRect).
void GeoCopyPart(WA *dst, const RECT &dstRect, WA *src, const RECT &srcRect, const RECT &part) {
  // Each point is the part's corner relative to that picture's own rectangle. With dst at (10,
  // 10), src at (0, 0) and the part starting at (12, 15), pixels go from (12, 15) to (2, 5). The
  // part must lie inside both; callers get it by intersecting.
  ZkWA2000::ReadWriteWA::Copy(dst, POINT{part.left - dstRect.left, part.top - dstRect.top}, src,
                              POINT{part.left - srcRect.left, part.top - srcRect.top}, part.right - part.left,
                              part.bottom - part.top, 12);
}

// A paletted picture has no transparency and shows its one layer's image as it is, so that
// image must always be exactly the canvas: the part inside the canvas is kept where it is and
// the rest of the canvas gets index 0, as a new work area comes (as a grown layer and the
// corners of a turned paletted image do). The palette and the resolution are kept.
bool GeoFitToCanvas(CLayer *l, int w, int h) {
  // The reference obtained here is given back on each way out below.
  WA *old = l->GetImage();
  if (!old) return false;
  const RECT &r = l->Rect();
  if (r.left == 0 && r.top == 0 && old->GetW() == w && old->GetH() == h) {
    old->Release();
    return true;
  }
  WA *img = GeoNewLike(old, old->GetType(), w, h);
  if (!img) {
    old->Release();
    return false;
  }
  // Packs the resolution as horizontal in the low word and vertical in the high word: 300 by 300
  // gives 0x012C012C. It is read before the old image is released.
  DWORD res = DWORD(old->GetXRes() & 0xFFFF) | (DWORD(old->GetYRes()) << 16);
  // src takes its size from the work area and is a copy, while r refers to the live rectangle that
  // MoveTo changes below.
  const RECT canvas{0, 0, w, h}, src{r.left, r.top, r.left + old->GetW(), r.top + old->GetH()};
  RECT part;
  if (IntersectImageRect(&part, canvas, src)) GeoCopyPart(img, canvas, old, src, part);
  old->Release();
  l->MoveTo(POINT{0, 0});
  l->SetImageAndRect(img);
  img->Release();
  l->SetResolution(res);
  return true;
}

// The callback handed to scaling, turning and mirroring. Without a layers program there is nobody
// to report to and the answer is 1.
int GeoProgress(int position, int total) {
  LayersProgram *p = GetLayersProgram();
  return p ? p->Progress(position, total) : 1;
}

// Tied to a scope so that the window also closes when a command returns early because a layer
// failed or was cancelled.
struct GeoProgressWindow {
  GeoProgressWindow() {
    if (LayersProgram *p = GetLayersProgram()) p->OpenProgress("Processing...");
  }
  ~GeoProgressWindow() {
    if (LayersProgram *p = GetLayersProgram()) p->CloseProgress();
  }
};

// Holds the document locked for a scope, early returns included; a null document is accepted. The
// commands declare it before the progress window, so the window closes while the lock is still
// held.
struct GeoLock {
  explicit GeoLock(CLayersDocument *d) : doc(d) {
    if (doc) doc->LockLayers();
  }
  ~GeoLock() {
    if (doc) doc->UnlockLayers();
  }
  CLayersDocument *doc;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// one layer

int CLayer::MoveTo(POINT pt) {
  Offset(pt.x - m_rect.left, pt.y - m_rect.top);
  return 1;
}

// Makes room for drawing outside the layer. R inside the present bounds returns 1 with nothing
// changed, so this does not shrink a layer. R without overlap is refused with 0. Otherwise the
// layer becomes exactly R: bounds (20, 20, 80, 80) and R (0, 0, 50, 50) keep only the pixels from
// 20 to 50.
int CLayer::SetBounds(const RECT &R) {
  if (R.right <= R.left || R.bottom <= R.top || !m_image) return 0;
  if (std::memcmp(&R, &m_rect, sizeof R) == 0) return 1;
  RECT meet;
  if (!IntersectImageRect(&meet, R, m_rect)) return 0;
  if (R.left >= m_rect.left && R.top >= m_rect.top && R.right <= m_rect.right && R.bottom <= m_rect.bottom) return 1;
  int w = R.right - R.left, h = R.bottom - R.top;
  // Grown only upward or downward (a stroke layer's rows): the new work areas share the
  // untouched rows with the old ones instead of copying them.
  const bool rowsOnly = R.left == m_rect.left && R.right == m_rect.right && (!m_type || m_type == m_image->GetType()) &&
                        (!m_hasMask || !m_mask || std::memcmp(&m_maskRect, &m_rect, sizeof R) == 0);
  // The row of the new work area where the old top row lands: a top of 100 growing to 40 gives 60.
  const int first = m_rect.top - R.top;
  WA *img = rowsOnly ? GeoTaller(m_image, h, first) : GeoNewLike(m_image, m_type ? m_type : m_image->GetType(), w, h);
  // A mask is made even for a layer that has none, since the added area needs something to mark it
  // transparent.
  WA *mask = !img ? nullptr : rowsOnly && m_hasMask && m_mask ? GeoTaller(m_mask, h, first) : NewWorkArea(8, w, h, nullptr);
  WA *cov = (mask && m_coverage) ? rowsOnly ? GeoTaller(m_coverage, h, first) : NewWorkArea(8, w, h, nullptr) : nullptr;
  // All new work areas must exist before a member changes, so running out of memory leaves the
  // layer as it was.
  if (!img || !mask || (m_coverage && !cov)) {
    GeoDrop(img);
    GeoDrop(mask);
    GeoDrop(cov);
    return 0;
  }
  DWORD res = DWORD(m_image->GetXRes() & 0xFFFF) | (DWORD(m_image->GetYRes()) << 16);
  if (!rowsOnly) GeoCopyPart(img, R, m_image, m_rect, meet);
  if (m_hasMask && m_mask) {
    RECT mpart;
    // The mask may lie elsewhere than the image, so its shared part is worked out from m_maskRect
    // and not from meet.
    if (!rowsOnly && IntersectImageRect(&mpart, R, m_maskRect)) GeoCopyPart(mask, R, m_mask, m_maskRect, mpart);
  } else {
    // What was opaque stays opaque; the new area is transparent.
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = mask->GetAccess();
    // Only the old area is set to 255, with rows and columns counted from R's corner.
    for (int y = meet.top; y < meet.bottom; ++y)
      if (BYTE *row = acc->GetWriteRow(y - R.top))
        std::memset(row + (meet.left - R.left), 255, size_t(meet.right - meet.left));
  }
  if (cov && !rowsOnly) GeoCopyPart(cov, R, m_coverage, m_rect, meet);
  // Working copies follow the new size: taken again from the new work areas when held.
  bool hadSnaps = m_imageSnap != nullptr;
  GeoDrop(m_imageSnap);
  GeoDrop(m_maskSnap);
  GeoDrop(m_image);
  m_image = img;
  GeoDrop(m_mask);
  m_mask = mask;
  GeoDrop(m_coverage);
  m_coverage = cov;
  m_rect = m_maskRect = R;
  // A layer that had no mask now owns one, so its flags must say so; the transparency lock is
  // taken off at the same time.
  if (!m_hasMask) {
    m_hasMask = TRUE;
    m_maskFlags = MASKF_RELATIVE;
    m_flags &= ~LAYERF_TRANSLOCK;
  }
  SetResolution(res);
  if (hadSnaps) {
    // Called to have the working copy made; the reference returned is not needed here and is given
    // back.
    if (WA *a = GetImageSnapshot(nullptr)) a->Release();
    if (WA *b = GetMaskSnapshot(nullptr)) b->Release();
  }
  SetBlendCallback(m_blendMode);
  return 1;
}

// Cuts the layer to the part inside R, in canvas coordinates, without moving it. A layer wholly
// outside R keeps its pixels, sets out to 1 and still counts as success; 0 means there is no image
// or no memory.
int CLayer::Crop(const RECT &R, int *out, const unsigned fill[3]) {
  if (!m_image) return 0;
  RECT I;
  if (!IntersectImageRect(&I, R, m_rect)) {
    if (out) *out = 1;
    return 1;
  }
  // The layer lies wholly inside R, so its working copies and coverage can stay too.
  if (std::memcmp(&I, &m_rect, sizeof I) == 0) return 1;
  int w = I.right - I.left, h = I.bottom - I.top, type = m_image->GetType();
  WA *img = GeoNewLike(m_image, type, w, h);
  WA *mask = (img && m_mask) ? NewWorkArea(8, w, h, nullptr) : nullptr;
  if (!img || (m_mask && !mask)) {
    GeoDrop(img);
    GeoDrop(mask);
    return 0;
  }
  if (GeoPaletted(type) && fill) FillWA(img, fill[0], fill[1], fill[2]);
  DWORD res = DWORD(m_image->GetXRes() & 0xFFFF) | (DWORD(m_image->GetYRes()) << 16);
  GeoCopyPart(img, I, m_image, m_rect, I);
  RECT mpart;
  // Where the old mask did not reach, the new one keeps the values it was created with.
  if (mask && IntersectImageRect(&mpart, I, m_maskRect)) GeoCopyPart(mask, I, m_mask, m_maskRect, mpart);
  GeoDrop(m_image);
  m_image = img;
  // Image and mask now share one rectangle, even if the old mask was placed differently.
  if (mask) {
    GeoDrop(m_mask);
    m_mask = mask;
    m_maskRect = I;
  }
  m_rect = I;
  // The working copies and the coverage plane no longer fit: dropped (taken again on demand).
  GeoDrop(m_imageSnap);
  GeoDrop(m_maskSnap);
  GeoDrop(m_coverage);
  SetResolution(res);
  return 1;
}

// Resamples image and mask to the size of R and places the layer there. total and counter are
// passed through so that one progress bar can run over several layers. Both results are made
// before anything is replaced, so a failure leaves the layer unchanged.
int CLayer::ScaleImage(const RECT &R, int method, int total, int *counter, int (*cb)(int, int)) {
  if (!m_image || R.right <= R.left || R.bottom <= R.top) return 0;
  int w = R.right - R.left, h = R.bottom - R.top;
  WA *img = ResizeWA(m_image, w, h, method, 1, cb, total, counter);
  WA *mask = (img && m_mask) ? ResizeWA(m_mask, w, h, method, 1, cb, total, counter) : nullptr;
  if (!img || (m_mask && !mask)) {
    GeoDrop(img);
    GeoDrop(mask);
    return 0;
  }
  DWORD res = DWORD(m_image->GetXRes() & 0xFFFF) | (DWORD(m_image->GetYRes()) << 16);
  GeoDrop(m_image);
  m_image = img;
  if (mask) {
    GeoDrop(m_mask);
    m_mask = mask;
  }
  m_rect = R;
  if (m_hasMask) m_maskRect = R;
  GeoDrop(m_imageSnap);
  GeoDrop(m_maskSnap);
  GeoDrop(m_coverage);
  SetResolution(res);
  return 1;
}

// Turns copies of image and mask and puts the results in only when both are complete. An error or
// a cancel returns 0 with the layer as it was. The centre (cx, cy) affects only where the result
// is placed.
int CLayer::Rotate(double angle, int radians, int cx, int cy, int total, int *counter, int (*cb)(int, int)) {
  if (!m_image) return 0;
  WA *imgCopy = NewWACopy(m_image);
  WA *maskCopy = m_mask ? NewWACopy(m_mask) : nullptr;
  if (!imgCopy || (m_mask && !maskCopy)) {
    GeoDrop(imgCopy);
    GeoDrop(maskCopy);
    return 0;
  }
  Transform ti, tm;
  ti.SetSource(imgCopy, m_rect.left, m_rect.top, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, 0, 0);
  if (maskCopy)
    tm.SetSource(maskCopy, m_maskRect.left, m_maskRect.top, m_maskRect.left, m_maskRect.top, m_maskRect.right,
                 m_maskRect.bottom, 1, 1);
  // ti and tm must hold their own references from here on. maskCopy is afterwards tested only to
  // know whether there is a mask; it is not read through again.
  imgCopy->Release();
  if (maskCopy) maskCopy->Release();
  int cancelled = 0;
  int ok = ti.Rotate(angle, radians, cb, total, counter, &cancelled);
  if (ok && !cancelled && maskCopy) ok = tm.Rotate(angle, radians, cb, total, counter, &cancelled);
  if (!ok || cancelled || !ti.Result() || (maskCopy && !tm.Result())) return 0;
  WA *img = ti.Result(), *mask = maskCopy ? tm.Result() : nullptr;
  DWORD res = DWORD(m_image->GetXRes() & 0xFFFF) | (DWORD(m_image->GetYRes()) << 16);
  RECT b = GetRotatedBounds(m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, cx, cy, angle, radians);
  // The rectangle always has the result's size, so nothing reads past the new image.
  RECT nr{b.left, b.top, b.left + img->GetW(), b.top + img->GetH()};
  // Image and mask get the same rectangle below, so results of different sizes are refused before
  // the layer is touched.
  if (mask && (mask->GetW() != img->GetW() || mask->GetH() != img->GetH())) return 0;
  // The result belongs to ti, which ends with this method; the layer needs a reference of its own.
  img->AddRef();
  GeoDrop(m_image);
  m_image = img;
  if (mask) {
    mask->AddRef();
    GeoDrop(m_mask);
    m_mask = mask;
    m_maskRect = nr;
  }
  m_rect = nr;
  GeoDrop(m_imageSnap);
  GeoDrop(m_maskSnap);
  GeoDrop(m_coverage);
  SetResolution(res);
  return 1;
}

// Mirrors the pixels within the layer and leaves m_rect as it is; moving the layer to the other
// side of the canvas is left to FlipAll.
int CLayer::Flip(BOOL horizontal, BOOL vertical, int total, int *counter, int (*cb)(int, int)) {
  if (!m_image) return 0;
  WA *imgCopy = NewWACopy(m_image);
  WA *maskCopy = m_mask ? NewWACopy(m_mask) : nullptr;
  if (!imgCopy || (m_mask && !maskCopy)) {
    GeoDrop(imgCopy);
    GeoDrop(maskCopy);
    return 0;
  }
  Transform ti, tm;
  ti.SetSource(imgCopy, m_rect.left, m_rect.top, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, 0, 1);
  if (maskCopy)
    tm.SetSource(maskCopy, m_maskRect.left, m_maskRect.top, m_maskRect.left, m_maskRect.top, m_maskRect.right,
                 m_maskRect.bottom, 1, 1);
  imgCopy->Release();
  if (maskCopy) maskCopy->Release();
  int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
  int cancelled = 0;
  // A negative extent mirrors that direction: a width of 100 is passed as -100 and the size stays
  // the same. With neither direction asked for, it is scaling to the same size.
  int ok = ti.Scale(horizontal ? -w : w, vertical ? -h : h, cb, total, counter, &cancelled);
  if (ok && !cancelled && maskCopy) {
    int mw = m_maskRect.right - m_maskRect.left, mh = m_maskRect.bottom - m_maskRect.top;
    ok = tm.Scale(horizontal ? -mw : mw, vertical ? -mh : mh, cb, total, counter, &cancelled);
  }
  if (!ok || cancelled || !ti.Result() || (maskCopy && !tm.Result())) return 0;
  DWORD res = DWORD(m_image->GetXRes() & 0xFFFF) | (DWORD(m_image->GetYRes()) << 16);
  ti.Result()->AddRef();
  GeoDrop(m_image);
  m_image = ti.Result();
  if (maskCopy) {
    tm.Result()->AddRef();
    GeoDrop(m_mask);
    m_mask = tm.Result();
  }
  GeoDrop(m_imageSnap);
  GeoDrop(m_maskSnap);
  GeoDrop(m_coverage);
  SetResolution(res);
  return 1;
}

// ---------------------------------------------------------------------------------------
// the stack

int CLayersManager::SetCanvasRect(const RECT &r) {
  // r is given in old canvas coordinates and its corner becomes the new origin. It may reach
  // outside the old canvas, which enlarges the picture.
  if (r.right <= r.left || r.bottom <= r.top) return LAYER_ERR_BAD;
  GeoLock lock(m_doc);
  CWaitCursor wait;
  int oldW = m_width, oldH = m_height;
  m_width = r.right - r.left;
  m_height = r.bottom - r.top;
  for (CLayer *l : m_layers) {
    // An r.left of -10 adds ten columns on the left, so the layers move right by 10. Unless the
    // picture is paletted, their pixels are kept even outside the new canvas.
    l->Offset(-r.left, -r.top);
    if (m_paletted && !GeoFitToCanvas(l, m_width, m_height)) {
      l->Offset(r.left, r.top);
      m_width = oldW;
      m_height = oldH;
      return LAYER_ERR_COMPOSITE;
    }
  }
  ResizeSlices(m_doc, this, m_width, m_height, oldW, oldH);
  return EnsureComposite(m_type);
}

int CLayersManager::CropToRect(const RECT &r, const unsigned fill[3]) {
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  GeoLock lock(m_doc);
  CWaitCursor wait;
  for (CLayer *l : m_layers) {
    int out = 0;
    // Crop works in old canvas coordinates, so it must come before the shift. A layer at 50 cut
    // with r.left 30 then stands at 20. Layers wholly outside r are shifted as well.
    if (!l->Crop(r, &out, fill)) return 0;
    l->Offset(-r.left, -r.top);
  }
  int oldW = m_width, oldH = m_height;
  m_width = r.right - r.left;
  m_height = r.bottom - r.top;
  ResizeSlices(m_doc, this, m_width, m_height, oldW, oldH);
  EnsureComposite(m_type);
  return 1;
}

// Supplies the total for the progress bar: the image rows of the layers, plus the mask rows when
// asked. Summed in 64 bits and held to the largest int.
int CLayersManager::CountRows(BOOL withMasks) const {
  long long n = 0;
  for (CLayer *l : m_layers) {
    if (WA *img = l->ComposeImage()) n += img->GetH();
    if (withMasks && l->HasMask())
      if (WA *m = l->ComposeMask()) n += m->GetH();
  }
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : int(n);
}

int CLayersManager::ResampleAll(SIZE size, int method) {
  if (size.cx <= 0 || size.cy <= 0) return 0;
  // The same size needs no work and counts as success.
  if (size.cx == m_width && size.cy == m_height) return 1;
  if (m_width <= 0 || m_height <= 0) return 0;
  GeoLock lock(m_doc);
  // Progress is counted in rows of the result: 1000 rows in a canvas going from height 500 to 250
  // make a total of 500.
  int total = int((long long)CountRows(TRUE) * size.cy / m_height), counter = 0;
  {
    GeoProgressWindow progress;
    for (CLayer *l : m_layers) {
      RECT r = l->Rect();
      // Position and size are scaled separately, in 64 bits. From width 200 to 100, a layer at 30
      // with width 50 goes to 15 with width 25. As w comes from the layer's own width, layers of
      // equal size stay equal wherever they stand.
      long long left = (long long)r.left * size.cx / m_width, top = (long long)r.top * size.cy / m_height;
      long long w = (long long)(r.right - r.left) * size.cx / m_width;
      long long h = (long long)(r.bottom - r.top) * size.cy / m_height;
      if (w < 1) w = 1;  // a layer never shrinks to nothing
      if (h < 1) h = 1;
      RECT nr{LONG(left), LONG(top), LONG(left + w), LONG(top + h)};
      if (!l->ScaleImage(nr, method, total, &counter, GeoProgress)) return 0;
    }
  }
  // Needs both sizes, so it must run before m_width and m_height are replaced.
  ResizeSlices(m_doc, this, size.cx, size.cy, m_width, m_height);
  m_width = size.cx;
  m_height = size.cy;
  EnsureComposite(m_type);
  return 1;
}

int CLayersManager::RotateAll(double angle, int radians) {
  GeoLock lock(m_doc);
  // The layers and the canvas turn about this one centre of the old canvas, which keeps the layers
  // in place relative to each other.
  int cx = m_width / 2, cy = m_height / 2;
  long long total = 0;
  for (CLayer *l : m_layers) {
    const RECT &r = l->Rect();
    RECT b = GetRotatedBounds(r.left, r.top, r.right, r.bottom, cx, cy, angle, radians);
    // Estimates the work from the height of the turned bounds, twice for a layer with a mask, as
    // Rotate then makes two passes.
    total += (long long)(b.bottom - b.top) * (l->HasMask() ? 2 : 1);
  }
  int counter = 0, oldW = m_width, oldH = m_height;
  {
    GeoProgressWindow progress;
    for (CLayer *l : m_layers)
      if (!l->Rotate(angle, radians, cx, cy, int(total > 0x7FFFFFFF ? 0x7FFFFFFF : total), &counter, GeoProgress))
        return 0;
    // The new canvas is the box around the turned old one. For 200 by 100 at 90 degrees the bounds
    // (50, -50, 150, 150) make a canvas of 100 by 200.
    RECT canvas = GetRotatedBounds(0, 0, m_width, m_height, cx, cy, angle, radians);
    m_width = canvas.right - canvas.left;
    m_height = canvas.bottom - canvas.top;
    // The engine's result may be a pixel smaller than the canvas; a paletted image fills it.
    for (CLayer *l : m_layers) {
      // Brings the corner of the turned canvas back to 0, 0: in that example the layers move by
      // -50 and 50.
      l->Offset(-canvas.left, -canvas.top);
      if (m_paletted && !GeoFitToCanvas(l, m_width, m_height)) {
        m_width = oldW;
        m_height = oldH;
        return 0;
      }
    }
    EnsureComposite(m_type);
  }
  CWaitCursor wait;
  // The slices come last because they need the new canvas size as well as the old one saved above.
  RotateSlices(m_doc, this, m_width, m_height, oldW, oldH, angle, radians);
  return 1;
}

int CLayersManager::FlipAll(BOOL horizontal, BOOL vertical) {
  GeoLock lock(m_doc);
  {
    GeoProgressWindow progress;
    int total = CountRows(TRUE), counter = 0;
    for (CLayer *l : m_layers) {
      if (!l->Flip(horizontal, vertical, total, &counter, GeoProgress)) return 0;
      const RECT &r = l->Rect();
      // The gap on one side becomes the gap on the other. On a canvas 200 wide, a layer from 30 to
      // 80 moves by 200 - 80 - 30 = 90 and then spans 120 to 170.
      l->Offset(horizontal ? m_width - r.right - r.left : 0, vertical ? m_height - r.bottom - r.top : 0);
    }
  }
  CWaitCursor wait;
  // The slices follow each mirrored direction (both when both are asked).
  if (horizontal) FlipSlices(m_doc, this, m_width, m_height, m_width, m_height, TRUE);
  // Two separate calls, so asking for both directions mirrors the slices twice; the canvas size is
  // the same before and after.
  if (vertical) FlipSlices(m_doc, this, m_width, m_height, m_width, m_height, FALSE);
  return 1;
}

// An index out of range gives 0, which a guide at position 0 gives too; the caller has to check
// the index if the difference matters.
LONG CLayersManager::GetGuidePosition(int n) const {
  return n >= 0 && n < int(m_guides.size()) ? m_guides[size_t(n)].position : 0;
}

// A horizontal value other than 1 counts as vertical. An index out of range gives FALSE, the same
// answer as for a horizontal guide.
BOOL CLayersManager::IsGuideVertical(int n) const {
  return n >= 0 && n < int(m_guides.size()) && m_guides[size_t(n)].horizontal != 1;
}
