// The clone tool: a Shift-click marks the source (a cross on its view), the first stroke fixes
// the offset from the source, and every stroke paints the source layer's pixels at that offset.
#include "brush.h"

#include <climits>
#include <cstdlib>

#include <lvex40doc.h>
#include <lvex40view.h>
#include <pixelhelp.h>

using ZkWA2000::WA;

// Copies pixels from a marked source layer into the stroke layer of the painted one. OnLButtonDown
// either marks, taking references to the layer's image and mask, or starts a stroke, where the
// first press turns the two clicked points into an offset. PaintDab clips each dab and RenderClone
// reads the source at the dab's position plus that offset, while OnMouseMove moves the cross along
// by the same amount. The references and accesses taken at marking are kept from stroke to stroke
// until ReleaseSource drops them.
IMPLEMENT_DYNAMIC(CClone, CPaintBrush)

CClone::CClone(const char *nameKey, int commandId, int width) : CPaintBrush(nameKey, commandId, width) {
  m_strCaption = PaintText(10135);
  m_hCursor = ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(344));
  m_bFirstDab = 1;
}

CClone::~CClone() {
  ReleaseSource();
  if (markShown && SourceView()) EraseMark();
}

CLvex40View *CClone::SourceView() const { return PaintHost()->GetViewOfImageWnd(sourceWnd); }
CLvex40View *CClone::TargetView() const { return PaintHost()->GetViewOfImageWnd(targetWnd); }

// Drops the accesses before the images they came from, then clears the pointers, so a repeated
// call does nothing.
void CClone::ReleaseSource() {
  sourceImagePix = nullptr;
  sourceMaskPix = nullptr;
  if (sourceImage) sourceImage->Release();
  if (sourceMask) sourceMask->Release();
  sourceImage = sourceMask = nullptr;
}

namespace {
// Inverts the screen pixels, so a second call at the same point restores them. LineTo leaves out
// its end point, so an arm at x = 100 covers 90 to 109, and the centre, inverted by both arms,
// keeps its colour.
void CloneCross(HWND w, POINT p) {
  HDC dc = ::GetDC(w);
  if (!dc) return;
  const int old = ::SetROP2(dc, R2_NOT);
  ::MoveToEx(dc, p.x - 10, p.y, nullptr);
  ::LineTo(dc, p.x + 10, p.y);
  ::MoveToEx(dc, p.x, p.y - 10, nullptr);
  ::LineTo(dc, p.x, p.y + 10);
  ::SetROP2(dc, old);
  ::ReleaseDC(w, dc);
}
}  // namespace

// Does not remove a cross already on screen; a caller moving the mark has to erase the old one
// first, because markPoint is overwritten here.
void CClone::DrawMark(int x, int y) {
  if (!::IsWindow(sourceWnd)) return;
  markPoint = POINT{x, y};
  CloneCross(sourceWnd, markPoint);
  markShown = 1;
}

// Erasing is drawing again at markPoint, which works only while the pixels under the cross have
// not been repainted since DrawMark.
void CClone::EraseMark() {
  if (::IsWindow(sourceWnd)) CloneCross(sourceWnd, markPoint);
  markShown = 0;
}

// Puts the cross into the caller's device context, for a view that is redrawing itself; markShown
// and markPoint stay as they are.
void CClone::DrawOverlay(CLvex40View *view, HDC dc) {
  if (!view || view->m_hWnd != sourceWnd || !markShown || !dc) return;
  const int old = ::SetROP2(dc, R2_NOT);
  ::MoveToEx(dc, markPoint.x - 10, markPoint.y, nullptr);
  ::LineTo(dc, markPoint.x + 10, markPoint.y);
  ::MoveToEx(dc, markPoint.x, markPoint.y - 10, nullptr);
  ::LineTo(dc, markPoint.x, markPoint.y + 10);
  ::SetROP2(dc, old);
}

BOOL CheckCloneSource(WA *target, WA *source) {
  if (!target) return FALSE;
  // A grey target may go without a source, as when a mask is edited and the source layer has none;
  // RenderClone then paints the value 255.
  if (target->GetType() == 8 && !source) return TRUE;
  if (!source) return FALSE;
  if (target->GetType() != source->GetType()) {
    DocHost()->ShowMessageBox(PaintText(129), nullptr, MB_OK | MB_ICONSTOP);
    return FALSE;
  }
  const int t = target->GetType();
  if (t == 8 || t == 16 || t == 32 || t == 64) return TRUE;
  const int n = target->GetPaletteSize();
  if (n <= 0 || n > 256 || source->GetPaletteSize() != n) return TRUE;
  PALETTEENTRY a[256], b[256];
  target->GetPaletteEntries(0, WORD(n), a);
  source->GetPaletteEntries(0, WORD(n), b);
  // Pixels are copied as they are stored, so indexed images must agree on every colour; peFlags is
  // not compared.
  for (int i = 0; i < n; ++i)
    if (a[i].peRed != b[i].peRed || a[i].peGreen != b[i].peGreen || a[i].peBlue != b[i].peBlue) {
      DocHost()->ShowMessageBox(PaintText(10136), nullptr, MB_OK | MB_ICONSTOP);
      return FALSE;
    }
  return TRUE;
}

void CClone::OnLButtonDown(UINT flags, int x, int y) {
  m_nBaseSize = m_nSize;
  HWND active = DocHost()->ActiveImageWindow();
  if (!active) active = ViewHost()->ActiveImageWindow();
  CLvex40View *view = PaintHost()->GetViewOfImageWnd(active);
  bool mark = false;
  if (sourceSet && !(flags & MK_SHIFT)) {
    if (!view || !view->Doc()) return;
    // Once a stroke has tied the source to another window, presses in a third window are ignored
    // until a new source is marked.
    if (sourceWnd != targetWnd && !m_bFirstDab && active != targetWnd) return;
    CLvex40Doc *doc = view->Doc();
    CLayer *layer = doc->GetActiveLayer();
    if (!layer) return;
    LAYEROPTIONS o = layer->GetOptions();
    // Changes only the local options, so that the check below compares the mask instead of the
    // image.
    if (doc->EditMode() == 2) o.maskEditing = TRUE;
    if (o.maskEditing && o.transparencyLock) {
      DocHost()->ShowMessageBox(PaintText(10449), nullptr, MB_OK);
      return;
    }
    WA *edit = doc->GetEditReadWA();
    const BOOL ok = CheckCloneSource(edit, o.maskEditing ? sourceMask : sourceImage);
    if (edit) edit->Release();
    if (!ok) return;
    CLvex40View *src = SourceView();
    // Fixes the offset twice: in client pixels for OnMouseMove's distance test and in image pixels
    // for the copying. A source at image x 300 and a first press at 100 give offsetX 200, so
    // painting at 110 reads 310.
    if (m_bFirstDab) {
      firstPoint = POINT{x, y};
      windowDX = sourcePoint.x - x;
      windowDY = sourcePoint.y - y;
      if (src) {
        POINT s = src->ClientToImage(sourcePoint), c = view->ClientToImage(POINT{x, y});
        offsetX = s.x - c.x;
        offsetY = s.y - c.y;
      }
      aligned = 1;
      targetWnd = active;
    }
    m_nSpacing = style ? 2 : 4;
    if (src) {
      brush::OnLButtonDown(flags, x, y);
    } else {
      ::MessageBeep(MB_OK);
      aligned = 0;
      sourceSet = 0;
    }
    return;
  }
  if (sourceSet) {
    ReleaseSource();
    // The marked window is gone, so this press only forgets the source; the next Shift-click marks
    // a new one.
    if (markShown && !::IsWindow(sourceWnd)) {
      sourceSet = 0;
      return;
    }
    if (markShown) {
      EraseMark();
      m_bFirstDab = 1;
    }
    mark = true;
  } else {
    markShown = 0;
    if (!(flags & MK_SHIFT)) {
      DocHost()->ShowMessageBox(PaintText(10134), nullptr, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    mark = true;
  }
  if (!mark || !view || !view->Doc()) return;
  // marking the source
  sourceSet = 0;
  sourceWnd = active;
  sourcePoint = POINT{x, y};
  CLayer *layer = view->Doc()->GetActiveLayer();
  if (!layer) return;
  // Kept in image coordinates; RenderClone subtracts its corner to index the source, so with left
  // = 50 image column 70 is source column 20.
  sourceRect = layer->Rect();
  sourceImage = layer->GetImage();
  if (!sourceImage) return;
  if (layer->HasMask()) {
    sourceMask = layer->GetMask();
    if (!sourceMask) {
      ReleaseSource();
      return;
    }
  }
  sourceImagePix = sourceImage->GetAccess();
  if (sourceMask) sourceMaskPix = sourceMask->GetAccess();
  if (!sourceImagePix || (sourceMask && !sourceMaskPix)) {
    ReleaseSource();
    return;
  }
  aligned = 0;
  // Set only when the image, any mask and their accesses are all held, so a failure while marking
  // leaves the tool without a source.
  sourceSet = 1;
  m_bFirstDab = 1;
  DrawMark(x, y);
}

void CClone::OnMouseMove(UINT flags, int x, int y) {
  if (!(flags & MK_LBUTTON) || !m_bPainting || !sourceSet || !aligned || !m_pView || m_pView->m_hWnd != targetWnd) {
    brush::OnMouseMove(flags, x, y);
    return;
  }
  // Taken before the base call, which may paint. Right and bottom are exclusive, so 11 covers the
  // whole cross.
  const RECT kept{markPoint.x - 10, markPoint.y - 10, markPoint.x + 11, markPoint.y + 11};
  brush::OnMouseMove(flags, x, y);
  CLvex40View *src = SourceView();
  if (markShown) {
    // With the cross 30 or more client pixels away on either axis, inverting is enough to erase
    // it. Nearer than that in the same window, the dab may have painted over it, so the area is
    // redrawn instead.
    if (std::abs(windowDX) >= 30 || std::abs(windowDY) >= 30) {
      EraseMark();
    } else if (sourceWnd == targetWnd) {
      ::InvalidateRect(sourceWnd, &kept, TRUE);
      // Cleared before UpdateWindow, which repaints at once: DrawOverlay would otherwise put the
      // old cross back.
      markShown = 0;
      ::UpdateWindow(sourceWnd);
    } else {
      EraseMark();
    }
  }
  CLvex40View *target = TargetView();
  if (!src || !target) return;
  // Goes through image coordinates, since the two views may differ in scroll or zoom.
  POINT p = target->ClientToImage(POINT{x, y});
  p.x += offsetX;
  p.y += offsetY;
  POINT w = src->ImageToClientPoint(p);
  DrawMark(w.x, w.y);
}

int CClone::GetMaskValue(POINT pt) { return GetMaskValueXY(pt.x, pt.y); }

int CClone::GetMaskValueXY(int x, int y) {
  if (x < 0 || x >= m_nEditW || y < 0 || y >= m_nEditH) return 0;
  return brush::GetMaskValueXY(x, y);
}

int CClone::PaintDab(int left, int top, int right, int bottom) {
  CLvex40Doc *doc = Document();
  if (!doc) return 0;
  RECT r{left, top, right, bottom};
  RECT image{0, 0, doc->ImageWidth(), doc->ImageHeight()};
  if (!IntersectImageRect(&r, r, image)) return 0;
  // Growing comes before the clip to m_layerOptions.rect, because GrowLayer refreshes that
  // rectangle; the other order would cut the dab at the old layer edge.
  if (!m_bConfined && !GrowLayer(r.left, r.top, r.right, r.bottom)) return 0;
  if (!PrepareStrokeLayer(r, 1)) return 0;
  if (!IntersectImageRect(&r, r, m_layerOptions.rect)) return 0;
  ZkWA2000::ReadWA::Access *src =
      (m_bConfined && m_layerOptions.maskEditing) ? sourceMaskPix.get() : sourceImagePix.get();
  // The uncut dab goes along with the clipped one, since the tip mask is indexed from the dab's
  // own corner.
  return RenderClone(RECT{left, top, right, bottom}, r, src);
}

namespace {
// The source pixel's bytes (blue, green, red; a grey value three times), 16-bit values by
// their high byte; the full words in w when asked.
void CloneSourcePixel(const BYTE *row, int type, int x, unsigned px[3], unsigned w[3]) {
  // Words are stored low byte first: the bytes 0x34, 0x12 give the word 0x1234 and the byte 0x12.
  // An 8-bit 200 widens to 51200.
  switch (type) {
    case 8: px[0] = px[1] = px[2] = row[x], w[0] = w[1] = w[2] = row[x] * 256u; break;
    case 16:
      for (int k = 0; k < 3; ++k) px[k] = row[3 * x + k], w[k] = px[k] * 256u;
      break;
    case 32: w[0] = w[1] = w[2] = unsigned(row[2 * x] | row[2 * x + 1] << 8), px[0] = px[1] = px[2] = row[2 * x + 1]; break;
    case 64:
      for (int k = 0; k < 3; ++k) w[k] = unsigned(row[6 * x + 2 * k] | row[6 * x + 2 * k + 1] << 8), px[k] = w[k] >> 8;
      break;
    default: px[0] = px[1] = px[2] = 255, w[0] = w[1] = w[2] = 65280;
  }
}
}  // namespace

int CClone::RenderClone(const RECT &dab, const RECT &cut, ZkWA2000::ReadWA::Access *src) {
  if (!m_pStrokeLayer || !m_pStrokeWA || !m_pixStroke || !m_pixStrokeAlpha) return 0;
  const int type = m_pStrokeWA->GetType();
  if (type != 8 && type != 16 && type != 32 && type != 64) return 0;
  // Only grey targets can be painted without source pixels; colour ones stop here.
  if ((type == 16 || type == 64) && !src) return 0;
  const bool maskMode = m_bConfined && m_layerOptions.maskEditing;
  if (type == 8 && !src && sourceMask && !maskMode) return 0;
  const int srcType = src ? (maskMode ? 8 : (sourceImage ? sourceImage->GetType() : 8)) : 0;
  const bool wide = type == 32 || type == 64;
  const int ch = (type == 16 || type == 64) ? 3 : 1;
  const RECT S = m_pStrokeLayer->Rect(), L = m_layerOptions.rect;
  unsigned flat[3] = {255, 255, 255}, flatW[3] = {65280, 65280, 65280};
  // Style 1 paints the whole dab in the one colour found under its centre: a dab from 90 to 110
  // with offset 200 samples column 300. A centre outside the source paints nothing but still
  // counts as success.
  if (style == 1) {
    const int cx = (dab.left + dab.right) / 2 + offsetX, cy = (dab.top + dab.bottom) / 2 + offsetY;
    if (cx < sourceRect.left || cx >= sourceRect.right || cy < sourceRect.top || cy >= sourceRect.bottom) return 1;
    if (src) {
      const BYTE *row = src->GetReadRow(cy - sourceRect.top);
      if (!row) return 1;
      CloneSourcePixel(row, srcType, cx - sourceRect.left, flat, flatW);
    }
    m_crFore = RGB(flat[2], flat[1], flat[0]);
  }
  int n = 1, d = 1;
  const unsigned P = unsigned(GetPressure(&n, &d));
  // This mode turns the tip along the line from the last dab, and the first dab has none.
  if (m_nAngleMode == 1 && m_bFirstDab) return 1;
  PrepareDabMaskForDab();
  const int pw = m_pPaperWA ? m_pPaperWA->GetW() : 0, ph = m_pPaperWA ? m_pPaperWA->GetH() : 0;
  const bool varied = m_nHueVariation || m_nValueVariation || m_nSaturationVariation;
  const bool plain = !varied && !m_nLogic && style == 0;
  int Hb = 0, Sb = 0, Vb = 0;
  for (int y = cut.top; y < cut.bottom; ++y) {
    const int sy = y + offsetY;
    if (sy < sourceRect.top || sy >= sourceRect.bottom) continue;
    const BYTE *srow = src ? src->GetReadRow(sy - sourceRect.top) : nullptr;
    if (src && !srow) continue;
    const BYTE *mrowSrc = (sourceMaskPix && !maskMode) ? sourceMaskPix->GetReadRow(sy - sourceRect.top) : nullptr;
    const int ly = y - L.top;
    BYTE *crow = m_pixStroke->GetWriteRow(y - S.top);
    BYTE *qrow = m_pixStrokeAlpha->GetWriteRow(y - S.top);
    BYTE *xrow = m_pixStrokeExtra ? m_pixStrokeExtra->GetWriteRow(y - S.top) : nullptr;
    const BYTE *trow = (m_nLogic && m_pixEdit && ly >= 0 && ly < m_nEditH) ? m_pixEdit->GetReadRow(ly) : nullptr;
    // The paper repeats from the layer's corner. The second modulo keeps the index positive: row
    // -3 of a 64-row paper becomes 61.
    const BYTE *prow = (m_pixPaper && ph > 0) ? m_pixPaper->GetReadRow(((ly % ph) + ph) % ph) : nullptr;
    const BYTE *drow = m_pDabMask + size_t(y - dab.top) * size_t(m_nDabW);
    for (int x = cut.left; x < cut.right; ++x) {
      const int sx = x + offsetX;
      if (sx < sourceRect.left || sx >= sourceRect.right) continue;
      unsigned px[3], pw16[3];
      if (style == 1) {
        for (int k = 0; k < 3; ++k) px[k] = flat[k], pw16[k] = flatW[k];
      } else if (srow) {
        CloneSourcePixel(srow, srcType, sx - sourceRect.left, px, pw16);
      } else {
        px[0] = px[1] = px[2] = 255, pw16[0] = pw16[1] = pw16[2] = 65280;
      }
      unsigned opacity = 255;
      if (mrowSrc) {
        const int mx = sx - sourceRect.left;
        opacity = (sourceMask && mx < sourceMask->GetW()) ? mrowSrc[mx] : 255;
      }
      bool may = true;
      // Variation and logic work on bytes, so 16-bit values lose their low byte here: 0x1234 comes
      // out as 0x1200 even if the colour does not change.
      if (varied || m_nLogic) {
        int r = int(px[2]), g = int(px[1]), b = int(px[0]);
        VaryColor(&r, &g, &b);
        if (m_nLogic) {
          RgbToHsv(r, g, b, &Hb, &Sb, &Vb);
          int tr = 0, tg = 0, tb = 0;
          const int lx = x - L.left;
          if (trow && lx >= 0 && lx < m_nEditW) {
            const int et = m_pEditWA ? m_pEditWA->GetType() : 8;
            unsigned t3[3], tw[3];
            CloneSourcePixel(trow, et, lx, t3, tw);
            tb = int(t3[0]), tg = int(t3[1]), tr = int(t3[2]);
          }
          int Ht, St, Vt;
          RgbToHsv(tr, tg, tb, &Ht, &St, &Vt);
          // Logics 1 and 2 paint only where the target is brighter or darker than the source. The
          // others mix the two: 3 keeps the target's value, 4 takes only the source's value, 5
          // only its hue, 6 only its saturation.
          switch (m_nLogic) {
            case 1: may = Vt > Vb; break;
            case 2: may = Vt < Vb; break;
            case 3: HsvToRgb(Hb, Sb, Vt, &r, &g, &b); break;
            case 4: HsvToRgb(Ht, St, Vb, &r, &g, &b); break;
            case 5: HsvToRgb(Hb, St, Vt, &r, &g, &b); break;
            case 6: HsvToRgb(Ht, Sb, Vt, &r, &g, &b); break;
          }
        }
        px[0] = unsigned(b), px[1] = unsigned(g), px[2] = unsigned(r);
        for (int k = 0; k < 3; ++k) pw16[k] = px[k] * 256;
      }
      const int lx = x - L.left;
      // Selection, source mask and paper go into this separate plane, also where the tip is empty.
      // Selection 255, opacity 128 and paper 55 give 128 * 200 / 255 = 100.
      if (xrow) {
        unsigned v = unsigned(GetMaskValueXY(lx, ly)) * opacity / 255;
        if (prow) v = v * (255 - prow[((lx % pw) + pw) % pw]) / 255;
        xrow[x - S.left] = BYTE(v);
      }
      const unsigned z = unsigned(drow[x - dab.left]) * P / 255;
      if (!may || !z) continue;
      BYTE *Q = qrow + (x - S.left);
      const unsigned a = *Q;
      for (int k = 0; k < ch; ++k) {
        const unsigned long long N = wide ? (ch == 1 ? pw16[0] : pw16[k]) : (ch == 1 ? px[0] : px[k]);
        BYTE *at = crow + (size_t(x - S.left) * ch + k) * (wide ? 2 : 1);
        unsigned long long C = wide ? unsigned(at[0] | at[1] << 8) : at[0];
        // Plain strokes replace the colour and leave the strength to the coverage. Otherwise old
        // and new colour are weighted by coverage: a = z = 128, C = 100, N = 200 gives 8153600 /
        // 48896 = 166. The divisor cannot be zero because z = 0 was skipped above.
        if (plain || a == 255 ? (plain || z == 255) : z == 255)
          C = N;
        else if (a == 255)
          C = ((255 - z) * C + z * N) / 255;
        else
          C = (C * a * (255 - z) + z * N * 255) / (65025ull - (255ull - a) * (255ull - z));
        at[0] = BYTE(C);
        if (wide) at[1] = BYTE(C >> 8);
      }
      // Coverage builds up without passing 255: 128 over 128 gives 255 - 16129 / 255 = 192.
      if (plain)
        *Q = BYTE(255 - (255 - a) * (255 - z) / 255);
      else if (a != 255)
        *Q = z == 255 ? 255 : BYTE((65025u - (255u - a) * (255u - z)) / 255);
    }
  }
  return 1;
}
