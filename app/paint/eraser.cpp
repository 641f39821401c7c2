// The eraser: clears into the layer's mask, brings back the pixels of the state before the
// last action, or recolours with the foreground or background colour.
#include "brush.h"

#include <lvex40doc.h>
#include <lvex40view.h>
#include <layermgr.h>

using ZkWA2000::WA;

// Set at the end of a successful Prepare for action 1 and cleared by CommitStroke. While it is set
// GetCursor skips its search through the saved states, so that search runs only between strokes.
int g_restoring = 0;

IMPLEMENT_DYNAMIC(CEraseBrush, CPaintBrush)

CEraseBrush::CEraseBrush() : CPaintBrush("ERASEBRUSH", ID_TOOL_ERASER, 12) {
  m_strCaption = PaintText(10153);
  m_hCursor = ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(327));
  InitLayerOptions(&sourceOptions);
}

CEraseBrush::~CEraseBrush() { ReleaseRestoreSource(); }

// Drops the pixel accesses before the images they read from, then the layer reference taken in
// Prepare. Everything is nulled, so a second call, such as the destructor's after CommitStroke,
// does nothing.
void CEraseBrush::ReleaseRestoreSource() {
  sourceImagePix = nullptr;
  sourceMaskPix = nullptr;
  if (sourceImage) sourceImage->Release();
  if (sourceMask) sourceMask->Release();
  sourceImage = sourceMask = nullptr;
  if (sourceLayer) sourceLayer->Release();
  sourceLayer = nullptr;
}

namespace {
// Matches by id, so a layer renamed or moved since the saved state is still found. Null when the
// manager is null or the layer did not exist then.
CLayer *EraseFindById(CLayersManager *m, uint64_t id) {
  if (!m) return nullptr;
  for (int i = 0; i < m->GetLayerCount(); ++i)
    if (CLayer *l = m->GetLayerAt(i); l && l->UniqueId() == id) return l;
  return nullptr;
}
CLvex40View *EraseActiveView() {
  HWND w = DocHost()->ActiveImageWindow();
  if (!w) w = ViewHost()->ActiveImageWindow();
  return PaintHost()->GetViewOfImageWnd(w);
}
}  // namespace

// For action 1 the locked cursor warns before the press that there is nothing to restore: no undo
// step, no saved state, no layer of that name in it, or images of different types.
HCURSOR CEraseBrush::GetCursor() {
  if (!g_restoring && action == 1) {
    CLvex40View *v = EraseActiveView();
    CLvex40Doc *doc = v ? v->Doc() : nullptr;
    if (doc) {
      if (!doc->Backups().UndoCount()) return m_hLockedCursor;
      CLayersManager *saved = doc->Backups().FindStep(doc->StepState().name, doc->StepState().isKey);
      if (!saved) return m_hLockedCursor;
      if (CLayer *active = doc->GetActiveLayer()) {
        CLayer *s = saved->FindLayerByName(active->GetName());
        WA *img = s ? s->GetImage() : nullptr;
        WA *own = active->GetImage();
        const bool fits = img && own && img->GetType() == own->GetType();
        // Both images are released before the early return, so no path keeps a reference.
        if (img) img->Release();
        if (own) own->Release();
        if (!fits) return m_hLockedCursor;
      }
    }
  }
  return brush::GetCursor();
}

// Returns 0 to refuse the stroke. Action 0 turns it into a mask stroke, action 1 binds the saved
// layer as source, and 2 to 5 go on as an ordinary stroke.
int CEraseBrush::Prepare() {
  maskMode = m_layerOptions.maskEditing ? 1 : 0;
  switch (action) {
    case 0: {
      m_nUndoNameID = 168;
      if (!m_layerOptions.hasMask) {
        DocHost()->ShowMessageBox(PaintText(10450), nullptr, MB_OK);
        return 0;
      }
      if (m_layerOptions.transparencyLock) {
        DocHost()->ShowMessageBox(PaintText(10449), nullptr, MB_OK);
        return 0;
      }
      // paint colour 0 into the layer's mask through a mask stroke
      m_layerOptions.maskEditing = TRUE;
      maskMode = 1;
      m_bConfined = 1;
      // The user's colours are put aside because the stroke paints with 0; CommitStroke puts them
      // back. This has to happen before the base Prepare runs.
      savedFore = m_crFore, savedBack = m_crBack;
      savedColours = 1;
      m_crFore = m_crBack = 0;
      return CPaintBrush::Prepare();
    }
    case 1: {
      m_nUndoNameID = 10429;
      // Comes first because the checks below need the layer and the edited image.
      if (!CPaintBrush::Prepare()) return 0;
      // The layer's extent before any dab enlarges it; RestoreSegment joins it with the saved
      // extent.
      startRect = m_layerOptions.rect;
      CLvex40Doc *doc = Document();
      if (!doc || !m_pLayer || !doc->Backups().UndoCount()) return 0;
      CLayersManager *saved = doc->Backups().FindStep(doc->StepState().name, doc->StepState().isKey);
      CLayer *s = EraseFindById(saved, m_pLayer->UniqueId());
      if (!s) return 0;
      // Our own reference keeps the saved layer alive through the stroke; ReleaseRestoreSource
      // gives it back.
      s->AddRef();
      sourceLayer = s;
      sourceOptions = s->GetOptions();
      sourceImage = s->GetImage();
      if (s->HasMask()) sourceMask = s->GetMask();
      bool fits = sourceImage && m_pEditWA;
      if (fits) {
        // Channel values are copied without conversion, so the types must agree. In mask mode the
        // edited plane must be type 8, the one byte per pixel GetSourcePixel delivers there.
        if (maskMode)
          fits = m_pEditWA->GetType() == 8;
        else
          fits = sourceImage->GetType() == m_pEditWA->GetType();
      }
      if (fits) {
        sourceImagePix = sourceImage->GetAccess();
        if (sourceMask) sourceMaskPix = sourceMask->GetAccess();
        fits = sourceImagePix && (!sourceMask || sourceMaskPix);
      }
      if (!fits) {
        ReleaseRestoreSource();
        return 0;
      }
      // Set last, when nothing can fail any more; the refusals above leave it as it was.
      g_restoring = 1;
      return 1;
    }
    case 2:
    case 3:
    case 4:
    case 5:
      m_nUndoNameID = 168;
      return CPaintBrush::Prepare();
    default:
      return 0;
  }
}

int CEraseBrush::PaintDab(int left, int top, int right, int bottom) {
  const RECT dab{left, top, right, bottom};
  switch (action) {
    case 0: return CPaintBrush::PaintDab(left, top, right, bottom);
    case 1: return RestoreSegment(dab);
    case 2:
    case 3:
    case 4:
    case 5: return RecolourSegment(dab);
    default: return 0;
  }
}

// The base class commits while the source is still bound; only then are the source, the borrowed
// colours and the restoring flag let go.
void CEraseBrush::CommitStroke() {
  brush::CommitStroke();
  ReleaseRestoreSource();
  if (savedColours) {
    m_crFore = savedFore, m_crBack = savedBack;
    savedColours = 0;
  }
  g_restoring = 0;
}

// ---- "Last action" -------------------------------------------------------------------------

namespace {
int EraseChannels(int type) { return (type == 16 || type == 64) ? 3 : 1; }
bool EraseWide(int type) { return type == 32 || type == 64; }
// Reads a pixel's channels in their stored order (B, G, R for colour) as stored values.
void EraseReadPixel(const BYTE *row, int type, int x, unsigned c[3]) {
  const int ch = EraseChannels(type);
  for (int k = 0; k < ch; ++k)
    c[k] = EraseWide(type) ? unsigned(row[(x * ch + k) * 2] | row[(x * ch + k) * 2 + 1] << 8) : row[x * ch + k];
}
}  // namespace

// The saved state's pixel at an image position. Outside the saved layer it is transparent, so
// restoring there removes what was painted since; in mask mode it is a mask value of 0.
void CEraseBrush::GetSourcePixel(int x, int y, unsigned c[3], unsigned *opacity) {
  c[0] = c[1] = c[2] = 0;
  *opacity = maskMode ? 255 : 0;
  const RECT r = sourceOptions.rect;
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return;
  if (maskMode) {
    const RECT mr = sourceLayer ? sourceLayer->MaskRect() : r;
    const BYTE *row = (sourceMaskPix && y - mr.top >= 0 && y - mr.top < sourceMask->GetH()) ? sourceMaskPix->GetReadRow(y - mr.top) : nullptr;
    const int mx = x - mr.left;
    // Inside the saved layer but without a mask value, the pixel counts as fully visible, 255.
    c[0] = (row && mx >= 0 && mx < sourceMask->GetW()) ? row[mx] : 255;
    return;
  }
  const BYTE *row = sourceImagePix ? sourceImagePix->GetReadRow(y - r.top) : nullptr;
  if (row) EraseReadPixel(row, sourceImage->GetType(), x - r.left, c);
  *opacity = 255;
  // The saved mask gives the opacity. With a mask present, pixels it does not reach count as
  // transparent; without one the 255 above stands.
  if (sourceMaskPix && sourceLayer) {
    const RECT mr = sourceLayer->MaskRect();
    const int my = y - mr.top, mx = x - mr.left;
    if (my >= 0 && my < sourceMask->GetH() && mx >= 0 && mx < sourceMask->GetW())
      *opacity = sourceMaskPix->GetReadRow(my)[mx];
    else
      *opacity = 0;
  }
}

// The edited layer's current pixel, in the same form as GetSourcePixel so that the two can be
// mixed. Pixels its mask does not reach keep an opacity of 255.
void CEraseBrush::GetTargetPixel(int x, int y, unsigned c[3], unsigned *opacity) {
  c[0] = c[1] = c[2] = 0;
  *opacity = 0;
  const RECT r = m_layerOptions.rect;
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom || !m_pixEdit || !m_pEditWA) return;
  if (maskMode) {
    const BYTE *row = m_pixLayerMask ? m_pixLayerMask->GetReadRow(y - r.top) : m_pixEdit->GetReadRow(y - r.top);
    c[0] = row ? row[x - r.left] : 0;
    *opacity = 255;
    return;
  }
  EraseReadPixel(m_pixEdit->GetReadRow(y - r.top), m_pEditWA->GetType(), x - r.left, c);
  *opacity = 255;
  if (m_pixLayerMask && m_pLayerMaskWA && m_pLayer) {
    const RECT mr = m_pLayer->MaskRect();
    const int my = y - mr.top, mx = x - mr.left;
    if (my >= 0 && my < m_pLayerMaskWA->GetH() && mx >= 0 && mx < m_pLayerMaskWA->GetW())
      *opacity = m_pixLayerMask->GetReadRow(my)[mx];
  }
}

int CEraseBrush::RestoreSegment(const RECT &dabIn) {
  CLvex40Doc *doc = Document();
  if (!doc) return 0;
  RECT u;
  // Covers both the layer as the stroke found it and as it was saved, so pixels cut off since can
  // come back.
  UnionRect(&u, &startRect, &sourceOptions.rect);
  RECT r;
  // A dab that touches neither extent has nothing to restore and still counts as done.
  if (!IntersectImageRect(&r, dabIn, u)) return 1;
  // The layer has to reach over the union first, or restored pixels outside its present edge would
  // have no place. A confined stroke leaves the size alone.
  if (!m_bConfined && !GrowLayer(u.left, u.top, u.right, u.bottom)) return 0;
  RECT image{0, 0, doc->ImageWidth(), doc->ImageHeight()};
  if (!IntersectImageRect(&r, r, image)) return 1;
  if (!PrepareStrokeLayer(r, 1)) return 0;
  const RECT S = m_pStrokeLayer->Rect();
  if (!IntersectImageRect(&r, r, S)) return 1;
  m_pStrokeLayer->SetSpecialCompositing(1);  // the merge replaces the target's pixels
  const int type = m_pStrokeWA->GetType();
  if (type != 8 && type != 16 && type != 32 && type != 64) return 0;
  const int ch = EraseChannels(type);
  const bool wide = EraseWide(type);
  const unsigned p = unsigned(GetPressure(nullptr, nullptr));
  // Read only after GrowLayer, which can move the layer's edges.
  const RECT L = m_layerOptions.rect;
  for (int y = r.top; y < r.bottom; ++y) {
    BYTE *crow = m_pixStroke->GetWriteRow(y - S.top);
    BYTE *arow = m_pixStrokeAlpha->GetWriteRow(y - S.top);
    BYTE *xrow = m_pixStrokeExtra ? m_pixStrokeExtra->GetWriteRow(y - S.top) : nullptr;
    // Rows and columns of the dab mask count from the unclipped dab's corner, hence dabIn and not
    // r.
    const BYTE *drow = m_pDabMask + size_t(y - dabIn.top) * size_t(m_nDabW);
    for (int x = r.left; x < r.right; ++x) {
      const unsigned d = drow[x - dabIn.left];
      const unsigned s = unsigned(GetMaskValueXY(x - L.left, y - L.top));
      const unsigned cOld = xrow ? xrow[x - S.left] : 255;
      // Builds up the coverage over overlapping dabs without passing 255: 128 met by another 128
      // gives 255 - 127 * 127 / 255 = 192. Without the extra plane the coverage is 255 throughout.
      const unsigned c = 255 - (255 - cOld) * (255 - d * p / 255) / 255;
      if (xrow) xrow[x - S.left] = BYTE(c);
      // The final weight: coverage scaled by the brush opacity and by the mask value at this
      // place.
      const unsigned w = unsigned(m_nOpacity) * c / 255 * s / 255;
      unsigned Sv[3], Tv[3], as, at;
      // Each dab mixes anew from the saved and the edited layer, not from the last dab's result,
      // so only the coverage accumulates.
      GetSourcePixel(x, y, Sv, &as);
      GetTargetPixel(x, y, Tv, &at);
      unsigned long long R[3];
      unsigned a;
      if (w != 255 && at != 0) {
        if (as != 0 && w != 0) {
          // Mixes the colours weighted by opacity. With w = 128, target 100 and source 200, both
          // opaque, m is 65025, the colour 150 and the opacity 255. m cannot be 0, as w is below
          // 255 and at is not 0 in this branch.
          const unsigned long long m = (255ull - w) * at + 1ull * w * as;
          for (int k = 0; k < ch; ++k) R[k] = ((255ull - w) * Tv[k] * at + 1ull * w * Sv[k] * as) / m;
          a = unsigned(m / 255);
        } else {
          // Nothing to bring in: the colour stays and only the opacity fades, from 255 to 127 at w
          // = 128.
          for (int k = 0; k < ch; ++k) R[k] = Tv[k];
          a = (255 - w) * at / 255;
        }
      } else {
        // At full weight, or over a transparent target, the colour is the source's alone.
        for (int k = 0; k < ch; ++k) R[k] = Sv[k];
        a = w * as / 255;
      }
      BYTE *px = crow + size_t(x - S.left) * ch * (wide ? 2 : 1);
      for (int k = 0; k < ch; ++k) {
        if (wide) {
          px[2 * k] = BYTE(R[k]);
          px[2 * k + 1] = BYTE(R[k] >> 8);
        } else {
          px[k] = BYTE(R[k]);
        }
      }
      // Written outright, not accumulated: a already stands for all dabs so far through the
      // coverage.
      arow[x - S.left] = BYTE(a);
    }
  }
  return 1;
}

// ---- recolouring ---------------------------------------------------------------------------

int CEraseBrush::RecolourSegment(const RECT &dabIn) {
  RECT r;
  // Recolouring works only inside the layer's present extent and never enlarges it.
  if (!IntersectImageRect(&r, dabIn, m_layerOptions.rect)) return 0;
  if (!PrepareStrokeLayer(r, 0)) return 0;
  const RECT S = m_pStrokeLayer->Rect();
  if (!IntersectImageRect(&r, r, S)) return 1;
  // Actions 2 and 4 paint the background colour, 3 and 5 the foreground. 4 and 5 touch only pixels
  // that have the other of the two colours, held in from.
  const COLORREF paint = (action == 2 || action == 4) ? m_crBack : m_crFore;
  const COLORREF from = action == 4 ? m_crFore : m_crBack;
  const int type = m_pStrokeWA->GetType();
  ZkWA2000::ReadWA::Access *target = maskMode ? m_pixLayerMask.get() : m_pixEdit.get();
  if (type != 8 && type != 16 && type != 32 && type != 64) return 0;
  // The colour cases below read trow without a null check; the grey ones take 255 when there is no
  // row.
  if ((type == 16 || type == 64) && !target) return 0;
  const unsigned PR = GetRValue(paint), PG = GetGValue(paint), PB = GetBValue(paint);
  const unsigned FR = GetRValue(from), FG = GetGValue(from), FB = GetBValue(from);
  // Weighted grey of both colours: pure red gives 30 * 255 / 100 = 76.
  const unsigned pGrey = (30 * PR + 59 * PG + 11 * PB) / 100, fGrey = (30 * FR + 59 * FG + 11 * FB) / 100;
  const unsigned p = unsigned(GetPressure(nullptr, nullptr));
  const RECT L = m_layerOptions.rect;
  for (int y = r.top; y < r.bottom; ++y) {
    BYTE *crow = m_pixStroke->GetWriteRow(y - S.top);
    BYTE *arow = m_pixStrokeAlpha->GetWriteRow(y - S.top);
    BYTE *xrow = m_pixStrokeExtra ? m_pixStrokeExtra->GetWriteRow(y - S.top) : nullptr;
    const BYTE *trow = target ? target->GetReadRow(y - L.top) : nullptr;
    const BYTE *drow = m_pDabMask + size_t(y - dabIn.top) * size_t(m_nDabW);
    for (int x = r.left; x < r.right; ++x) {
      const int sx = x - S.left, lx = x - L.left;
      switch (type) {
        case 8: crow[sx] = BYTE(pGrey); break;
        case 32: {
          // The same weights times 256: pure red gives 19584, whose high byte is again 76. The
          // comparison for type 32 below depends on that agreement.
          const unsigned g = (7680 * PR + 15104 * PG + 2816 * PB) / 100;
          crow[2 * sx] = BYTE(g), crow[2 * sx + 1] = BYTE(g >> 8);
          break;
        }
        case 16: crow[3 * sx] = BYTE(PB), crow[3 * sx + 1] = BYTE(PG), crow[3 * sx + 2] = BYTE(PR); break;
        case 64: {
          const unsigned v[3] = {PB * 256, PG * 256, PR * 256};
          for (int k = 0; k < 3; ++k) crow[6 * sx + 2 * k] = BYTE(v[k]), crow[6 * sx + 2 * k + 1] = BYTE(v[k] >> 8);
          break;
        }
      }
      // The paint colour is written over the whole dab; this amount alone decides how much of it
      // shows.
      unsigned amount = drow[x - dabIn.left] * p / 255;
      if (action == 4 || action == 5) {
        bool same = false;
        switch (type) {
          case 8: same = (trow ? trow[lx] : 255u) == fGrey; break;
          // The wide types compare only the high byte of each channel, so a pixel differing just
          // in the low byte still matches.
          case 32: same = (trow ? unsigned(trow[2 * lx + 1]) : 255u) == fGrey; break;
          case 16: same = trow[3 * lx] == FB && trow[3 * lx + 1] == FG && trow[3 * lx + 2] == FR; break;
          case 64: same = trow[6 * lx + 1] == FB && trow[6 * lx + 3] == FG && trow[6 * lx + 5] == FR; break;
        }
        // A pixel of another colour gets nothing from this dab and keeps the stroke opacity it
        // had.
        if (!same) amount = 0;
      }
      // Overlapping dabs build up towards 255: 100 met by 100 gives 255 - 155 * 155 / 255 = 161.
      arow[sx] = BYTE(255 - (255 - unsigned(arow[sx])) * (255 - amount) / 255);
      // Here the extra plane holds the mask value at the pixel, while in RestoreSegment it holds
      // the coverage.
      if (xrow) xrow[sx] = BYTE(GetMaskValueXY(lx, y - L.top));
    }
  }
  return 1;
}
