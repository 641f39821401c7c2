// The commands that change the whole image's geometry: Image Size, Canvas, Crop (in place or
// into a new document), Crop Selection, the rotations and the flips.
#include <algorithm>
#include <cmath>

#include <smoothedge.h>

#include "doccmdhost.h"
#include "docrecord.h"
#include "lvex40doc.h"

using ZkWA2000::WA;

namespace {
// Resizes, crops, rotates and flips the whole layer stack. The handlers for the size dialogs, the
// selection, turns and flips settle the values, record the step for scripts, then call the
// matching operation. The operations that change the live stack bracket their work with
// BeginLayerChange and EndLayerChange and take a backup before touching the layers. Where the
// stack reports failure, the backup is taken back; on success the views, palettes and frame are
// refreshed. Cropping into a new document instead works on a copy and leaves the live stack alone.
enum : UINT {
  ID_GE_CROPSEL = 32950,
  ID_GE_ROT180 = 32951,
  ID_GE_ROTCW = 32952,
  ID_GE_ROTCCW = 32953,
  ID_GE_ROTNUM = 32954,
  ID_GE_FLIPH = 32955,
  ID_GE_FLIPV = 32956,
  ID_GE_IMAGESIZE = 33109,
  ID_GE_CANVAS = 33110,
  ID_GE_CROP = 33111,
};
// The largest side an image command makes (as the dialogs allow).
const int kGeMaxSide = 30000;

bool geEmpty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }
// Takes 64-bit sides because callers subtract rectangle edges: from -2000000000 to 2000000000 is
// 4000000000, which an int cannot hold but which is correctly refused here.
bool geSizeOk(long long w, long long h) { return w >= 1 && h >= 1 && w <= kGeMaxSide && h <= kGeMaxSide; }
}  // namespace

// The steps after every successful change of the image's geometry.
static void geAfterChange(CLvex40Doc *d, bool resetViews, bool renameSlices) {
  d->ResizeRedraw(d->ImageWidth(), d->ImageHeight());
  // The edit picture comes with a reference of its own, which is released once the document has
  // taken the picture again.
  if (WA *e = d->GetEditReadWA()) {
    d->ReplaceEditWA(e);
    e->Release();
  }
  if (resetViews) d->ResetAllViews();
  // Crop passes false and renames the slices itself after dropping the selection; rotation and
  // flip pass false and update the slice dialog instead.
  if (renameSlices) DocCommandHost()->RenameSlices(d);
  d->InvalidateImageRect(nullptr, 1, 0);
  DocHost()->UpdateLayerPalette(d);
  DocHost()->UpdateNavigator();
  DocCommandHost()->FitFrameToImage(d);
  d->SetModifiedFlag(TRUE);
}

void CLvex40Doc::ResizeImage(int width, int height, int xResolution, int yResolution, int interpolation) {
  if (!m_hasLayers || !m_layers || !geSizeOk(width, height)) return;
  // Both resolutions must fit 16 bits, because they are packed into one DWORD below.
  xResolution = std::clamp(xResolution, 1, 65535);
  yResolution = std::clamp(yResolution, 1, 65535);
  BeginLayerChange(TRUE, FALSE, nullptr);
  BOOL recorded = CreateBackup(116);
  // Vertical resolution goes in the high word, horizontal in the low: x 300 and y 72 give
  // 0x0048012C. OnImageSize and OnCanvasSize unpack it the same way.
  m_layers->SetResolution((DWORD(yResolution) << 16) | (DWORD(xResolution) & 0xFFFF));
  m_redraw->StopWorker();
  int ok = m_layers->ResampleAll(SIZE{width, height}, interpolation);
  if (!ok) {
    // Reverts only a step that this call recorded; otherwise the last step would belong to an
    // earlier change.
    if (recorded) RevertLastBackup();
  } else {
    geAfterChange(this, true, true);
    if (!IsEmbedded()) DocCommandHost()->InitRulers(this);
  }
  m_redraw->RestartWorker();
  EndLayerChange(TRUE, FALSE, nullptr);
}

void CLvex40Doc::SetCanvasSize(const RECT &rc) {
  // Only the extent is checked, not the position, so edges may lie outside the present image:
  // {-10, -10, 110, 110} passes as 120 by 120.
  if (!m_hasLayers || !m_layers || geEmpty(rc) || !geSizeOk((long long)rc.right - rc.left, (long long)rc.bottom - rc.top))
    return;
  BeginLayerChange(TRUE, FALSE, nullptr);
  CreateBackup(115);
  SetCanvasRect(rc);
  DocCommandHost()->RenameSlices(this);
  ResetAllViews();
  InvalidateImageRect(nullptr, 1, 0);
  RefreshPalettes();
  DocCommandHost()->FitFrameToImage(this);
  SetModifiedFlag(TRUE);
  m_redraw->RestartWorker();
  EndLayerChange(TRUE, FALSE, nullptr);
}

// Returns the first view of the cropped document, which is this one or the new one. Null means a
// bad request, a failed crop or a document without views.
CDocImageView *CLvex40Doc::Crop(const CROPREQUEST *q) {
  if (!q || !q->rect || !m_hasLayers || !m_layers) return nullptr;
  RECT r = *q->rect;
  if (geEmpty(r) || !geSizeOk((long long)r.right - r.left, (long long)r.bottom - r.top)) return nullptr;
  static const unsigned white[3] = {255, 255, 255};
  BeginLayerChange(TRUE, FALSE, nullptr);
  if (!q->newDocument) {
    BOOL recorded = CreateBackupEx(DocText(136), TRUE, FALSE);
    m_redraw->StopWorker();
    int ok = m_layers->CropToRect(r, white);
    if (!ok) {
      if (recorded) RevertLastBackup();
      m_redraw->RestartWorker();
      EndLayerChange(TRUE, FALSE, nullptr);
      return nullptr;
    }
    geAfterChange(this, true, false);
    SetSelection(nullptr, FALSE);
    DocHost()->UpdateGlobalSelection();
    DocCommandHost()->RenameSlices(this);
    m_redraw->RestartWorker();
    EndLayerChange(TRUE, FALSE, nullptr);
    return m_views.empty() ? nullptr : m_views.front();
  }
  CLayersManager *copy;
  try {
    copy = new CLayersManager(static_cast<const CLayersManager *>(m_layers));
  } catch (...) {
    // Each early exit after BeginLayerChange has to close the bracket itself.
    EndLayerChange(TRUE, FALSE, nullptr);
    return nullptr;
  }
  // The copy is detached from this document before it is cropped. No backup is needed on this
  // path, as m_layers does not change.
  copy->SetDocument(nullptr);
  if (!copy->CropToRect(r, white)) {
    copy->Release();
    EndLayerChange(TRUE, FALSE, nullptr);
    return nullptr;
  }
  if (q->flatten) {
    RECT all{0, 0, copy->Width(), copy->Height()};
    copy->ComposeRect(&all);
    copy->Flatten(255, 255, 255);
  }
  CLvex40Doc *made = DocCommandHost()->OpenDocumentFromStack(copy);
  // Drops this method's own reference, whether or not a document was made from the copy.
  copy->Release();
  CDocImageView *view = nullptr;
  if (made) {
    if (q->pathName && *q->pathName) made->SetPathName(q->pathName, TRUE);
    made->SetModifiedFlag(TRUE);
    DocCommandHost()->ActivateMainFrame();
    view = made->m_views.empty() ? nullptr : made->m_views.front();
  }
  EndLayerChange(TRUE, FALSE, nullptr);
  return view;
}

// Takes four edges, not a size; right and bottom lie just past the last column and row kept.
int CLvex40Doc::CropCmd(int left, int top, int right, int bottom, BOOL flatten) {
  RECT rc{left, top, right, bottom};
  CROPREQUEST q{&rc, 0, flatten ? 1 : 0, nullptr};
  Crop(&q);
  return 1;
}

// Positive angles turn counter-clockwise, as the menu's 90 for ID_GE_ROTCCW shows. NaN and
// infinity are refused before a backup is made. The result is that of RotateAll, 0 for failure.
int CLvex40Doc::RotateImage(double angle, int (*progress)(int, int)) {
  (void)progress;  // the stack shows its own progress
  if (!m_hasLayers || !m_layers || !std::isfinite(angle)) return 0;
  BeginLayerChange(TRUE, FALSE, nullptr);
  BOOL recorded = CreateBackup(117);
  m_redraw->StopWorker();
  int r = m_layers->RotateAll(angle, 0);
  if (r) {
    geAfterChange(this, true, false);
    DocCommandHost()->UpdateSliceDialog();
  } else if (recorded) {
    RevertLastBackup();
  }
  m_redraw->RestartWorker();
  EndLayerChange(TRUE, FALSE, nullptr);
  return r;
}

int CLvex40Doc::FlipImage(BOOL horizontal, BOOL vertical) {
  if (!m_hasLayers || !m_layers) return 0;
  BeginLayerChange(TRUE, FALSE, nullptr);
  BOOL recorded = CreateBackup(117);
  m_redraw->StopWorker();
  int r = m_layers->FlipAll(horizontal, vertical);
  if (r) {
    // A flip keeps the size, so the views keep their pictures; but a paletted image shows its
    // layer's own picture, which the flip replaced, so its views take the new one.
    geAfterChange(this, m_layers->IsPaletted(), false);
    DocCommandHost()->UpdateSliceDialog();
  } else if (recorded) {
    RevertLastBackup();
  }
  m_redraw->RestartWorker();
  EndLayerChange(TRUE, FALSE, nullptr);
  return r;
}

// ---------------------------------------------------------------------------------------
// menu commands

void CLvex40Doc::OnImageSize() {
  if (!m_hasLayers || !m_layers) return;
  int bits;
  // The pixel type is a code, not a depth: 16 means 24 bits per pixel and 32 means 16. An unlisted
  // type ends the command before the dialog opens.
  switch (m_layers->PixelType()) {
    case 1: bits = 1; break;
    case 2: bits = 4; break;
    case 4:
    case 8: bits = 8; break;
    case 16: bits = 24; break;
    case 32: bits = 16; break;
    case 64: bits = 48; break;
    default: return;
  }
  int w = m_layers->Width(), h = m_layers->Height();
  DWORD res = m_layers->Resolution();
  int xr = int(res & 0xFFFF), yr = int(res >> 16), interpolation = 1;
  // Each row is rounded up to whole 32-bit words: 101 pixels of 24 bits are 2424 bits, so 76 words
  // or 304 bytes. The sum is 64-bit because 30000 by 30000 at 48 bits takes 5.4 billion bytes.
  long long bytes = (long long)h * (((long long)bits * w + 31) / 32) * 4;
  if (DocCommandHost()->ImageSizeDialog(w, h, xr, yr, bits, bytes, interpolation) != IDOK) return;
  RecordResize(w, h, xr, yr);
  ResizeImage(w, h, xr, yr, interpolation);
}

void CLvex40Doc::OnCanvasSize() {
  if (!m_hasLayers || !m_layers) return;
  DWORD res = m_layers->Resolution();
  RECT rc{};
  // This bracket also spans the dialog, and SetCanvasSize opens its own inside it, so the pairs
  // must stay nested and balanced.
  BeginLayerChange(TRUE, FALSE, nullptr);
  if (DocCommandHost()->CanvasDialog(m_layers->Width(), m_layers->Height(), int(res & 0xFFFF), int(res >> 16), rc) ==
      IDOK) {
    // the rectangle as the canvas operation gets it (the replay hands it over as it is)
    RecordCanvasSize(rc.left, rc.top, rc.right, rc.bottom);
    SetCanvasSize(rc);
  }
  EndLayerChange(TRUE, FALSE, nullptr);
}

void CLvex40Doc::OnCropTool() {
  // A nonzero result is an error code and is passed on to the report.
  if (int r = DocCommandHost()->StartCropTool(this)) DocHost()->ReportError(r, __LINE__, nullptr);
}
void CLvex40Doc::OnUpdateCropTool(CCmdUI *ui) {
  ui->Enable(DocCommandHost()->CropToolRegistered() && DocHost()->CommandAllowed(ID_GE_CROP));
}

namespace {
// Whether a layer reaches outside the image.
bool geOverhangs(CLayersManager *m) {
  for (int i = 0; i < m->GetLayerCount(); ++i) {
    const RECT &r = m->GetLayerAt(i)->Rect();
    // A layer that ends exactly at the image's width or height does not overhang.
    if (r.left < 0 || r.top < 0 || r.right > m->Width() || r.bottom > m->Height()) return true;
  }
  return false;
}
}  // namespace

void CLvex40Doc::OnCropSelection() {
  if (!m_hasLayers || !m_layers) return;
  FRAGMENT *sel = GetSelection();
  if (!sel) return;
  int W = m_layers->Width(), H = m_layers->Height();
  // An empty fragment that is not inverted selects nothing; an inverted empty one selects
  // everything.
  if (GetFragmentType(sel) != FRGT_EMPTY || IsFrgInverted(sel)) {
    RECT R{};
    if (GetFragmentType(sel) == FRGT_EMPTY) {
      R = RECT{0, 0, W, H};  // everything selected: back to the image
    } else if (FRAGMENT *copy = CreateFragmentIndirect(sel)) {
      // The bounds come from the smooth mask, built from a copy of the selection. The mask
      // outlives that copy and is deleted separately.
      FRAGMENT *sm = GetSmoothMask(copy);
      DeleteFragment(copy);
      LVRECT b;
      if (sm && GetFragmentBoundRect(sm, &b)) {
        // Turns position and size into edges, then clips to the image: x -5, y 10, width 50,
        // height 40 in a 100 by 45 image gives {0, 10, 45, 45}. Without overlap R stays empty, and
        // nothing is recorded or cropped.
        RECT mb{b.x, b.y, b.x + b.width, b.y + b.height}, img{0, 0, W, H};
        if (!IntersectRect(&R, &mb, &img)) R = RECT{};
      }
      if (sm) DeleteFragment(sm);
    }
    if (!geEmpty(R)) {
      // The script step takes width and height, while CropCmd takes the right and bottom edges.
      RecordCrop(R.left, R.top, R.right - R.left, R.bottom - R.top);
      CropCmd(R.left, R.top, R.right, R.bottom, FALSE);
      SetSelection(nullptr, FALSE);
      DocHost()->UpdateGlobalSelection();
    }
  }
  // GetSelection handed over a share, which is given back on every path that got one.
  DeleteFragment(sel);
}

void CLvex40Doc::OnUpdateCropSelection(CCmdUI *ui) {
  BOOL on = FALSE;
  if (m_hasLayers && m_layers && !m_layers->HasTextLayers() && m_paint.selection) {
    FRAGMENT *s = m_paint.selection;
    // With everything selected, cropping to the image only matters if a layer sticks out of it.
    on = GetFragmentType(s) != FRGT_EMPTY || (IsFrgInverted(s) && geOverhangs(m_layers));
  }
  ui->Enable(on && DocHost()->CommandAllowed(ID_GE_CROPSEL));
}

void CLvex40Doc::OnRotateImage(UINT id) {
  double angle;
  switch (id) {
    case ID_GE_ROTCW: angle = -90.0; break;
    case ID_GE_ROTCCW: angle = 90.0; break;
    case ID_GE_ROT180: angle = 180.0; break;
    case ID_GE_ROTNUM: {
      double a = 0.0;
      BeginLayerChange(TRUE, FALSE, nullptr);
      // The finite and range tests come before the rounding, so the hundredths stay within 36000
      // either way.
      if (DocCommandHost()->RotateDialog(a) == IDOK && std::isfinite(a) && std::fabs(a) <= 360.0) {
        // the image turns by the angle the script records (hundredths of a degree), so that the
        // script run again gives the same pixels
        const int hundredths = int(std::lround(a * 100.0));
        // The dialog and the script count clockwise as positive, the opposite of RotateImage:
        // 12.346 is recorded as 1235 and turns the image by -12.35.
        RecordRotate(hundredths);
        RotateImage(-(double(hundredths) / 100.0), nullptr);
      }
      EndLayerChange(TRUE, FALSE, nullptr);
      return;
    }
    default: return;
  }
  // The sign flips here too: the clockwise command has angle -90 and records 9000.
  RecordRotate(int(std::lround(-angle * 100.0)));
  RotateImage(angle, nullptr);
}

void CLvex40Doc::OnFlipImage(UINT id) {
  BOOL h = id == ID_GE_FLIPH, v = id == ID_GE_FLIPV;
  RecordFlipImage(h, v);
  FlipImage(h, v);
}

void CLvex40Doc::OnUpdateImageTurn(CCmdUI *ui) {
  // One handler serves several commands, so permission is asked for the id of the item being
  // updated.
  ui->Enable(m_hasLayers && m_layers && !m_layers->HasTextLayers() && DocHost()->CommandAllowed(ui->m_nID));
}
