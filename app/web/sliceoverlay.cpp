// The slices over the image views: outlines, numbered labels and the selected slice's handles,
// their regions, the selection of a slice in a view and the redraws of a document's views.
#include <lvex40view.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "slicedlg.h"
#include "slicetool.h"
#include "webslices.h"

namespace {

CSliceHost g_plainSliceHost;
CSliceHost *g_sliceHost = nullptr;

// Null when the view, its document or the layers are missing, so callers need just one check.
CLayersManager *SoLayers(const CLvex40View *v) {
  CLvex40Doc *d = v ? v->Doc() : nullptr;
  return d ? d->Layers() : nullptr;
}

// "Arial" of 7.2 points on the device.
HFONT SoLabelFont(HDC dc) {
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  // The size is in tenths of a point: 72 * 96 / 720 is 9.6, which MulDiv rounds to 10 pixels at 96
  // dpi. The minus sign asks for character height rather than cell height. The caller deletes the
  // font.
  return CreateFontA(-MulDiv(72, dpi > 0 ? dpi : 96, 720), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
}

// The label box of a mapped rectangle: "99" measured in the current font of the device.
RECT SoLabelBox(HDC dc, const RECT &w) {
  // Measuring a fixed "99" gives every label the same box whatever its number, but the label font
  // must already be selected in the device.
  SIZE sz = {0, 0};
  GetTextExtentPoint32A(dc, "99", 2, &sz);
  return RECT{w.left + 1, w.top + 1, w.left + 1 + sz.cx + 4, w.top + 1 + sz.cy + 2};
}

// The centres of the eight handles.
void SoHandleCentres(const RECT &w, POINT out[8]) {
  // The order runs clockwise from the upper left corner. Right and bottom are exclusive, hence R -
  // 1 and B - 1: for 10, 10, 31, 21 the first three centres are (10,10), (20,10) and (30,10).
  const LONG L = w.left, T = w.top, R = w.right, B = w.bottom, hw = (R - L) / 2, hh = (B - T) / 2;
  out[0] = {L, T}, out[1] = {L + hw, T}, out[2] = {R - 1, T}, out[3] = {R - 1, T + hh};
  out[4] = {R - 1, B - 1}, out[5] = {L + hw, B - 1}, out[6] = {L, B - 1}, out[7] = {L, T + hh};
}

// The one-pixel outline of a window rectangle.
HRGN SoOutline(const RECT &w) {
  HRGN outer = CreateRectRgn(w.left, w.top, std::max(w.left, w.right), std::max(w.top, w.bottom));
  // With a side of two pixels or less there is no inside to cut out, so the whole rectangle stays
  // filled. The caller owns the returned region.
  if (w.right - w.left > 2 && w.bottom - w.top > 2) {
    HRGN inner = CreateRectRgn(w.left + 1, w.top + 1, w.right - 1, w.bottom - 1);
    CombineRgn(outer, outer, inner, RGN_DIFF);
    DeleteObject(inner);
  }
  return outer;
}

void SoAddRect(HRGN rgn, const RECT &r) {
  HRGN part = CreateRectRgnIndirect(&r);
  CombineRgn(rgn, rgn, part, RGN_OR);
  DeleteObject(part);
}

void SoDots(HDC dc, LONG x0, LONG y0, LONG x1, LONG y1, bool horizontal, LONG scroll, COLORREF c, const RECT *clip) {
  RECT line = {x0, y0, x1, y1};
  if (clip && !IntersectRect(&line, &line, clip)) return;
  for (LONG y = line.top; y < line.bottom; ++y)
    for (LONG x = line.left; x < line.right; ++x)
      if (((long long)x + y + scroll) % 2 == 0) SetPixelV(dc, x, y, c);
  (void)horizontal;
}

}  // namespace

// Never null: without a host set, or after SetSliceHost(nullptr), the plain one answers.
CSliceHost *SliceHost() { return g_sliceHost ? g_sliceHost : &g_plainSliceHost; }
void SetSliceHost(CSliceHost *host) { g_sliceHost = host; }

// Reads the settings file at each call, so a changed setting shows at the next paint without any
// notice to the overlay.
SliceOverlayPrefs ReadSliceOverlayPrefs() {
  SliceOverlayPrefs p;
  LPCSTR ini = WebSettingsPath();
  p.style = int(GetPrivateProfileIntA("Slice", "style", 2, ini));
  p.showNumbers = int(GetPrivateProfileIntA("Slice", "show_numbers", 1, ini));
  p.color = COLORREF(GetPrivateProfileIntA("Slice", "color", 16483366, ini)) & 0xFFFFFF;
  return p;
}

SliceMapping SliceMappingOf(const CLvex40View *v) {
  SliceMapping m;
  if (!v) return m;
  m.p = v->ZoomRatio();
  // Written as !(p > 0) so that NaN is caught along with zero and negative ratios; isfinite then
  // rejects infinity.
  if (!(m.p > 0) || !std::isfinite(m.p)) m.p = 1.0;
  const POINT s = v->ScrollOrigin();
  m.scrollX = s.x, m.scrollY = s.y;
  if (CLayersManager *l = SoLayers(v)) m.width = l->Width(), m.height = l->Height();
  return m;
}

// Pads to two digits: 7 gives "07", 12 gives "12" and 123 stays "123".
CString SliceLabelText(int number) {
  char b[16];
  std::snprintf(b, sizeof b, number < 10 ? "0%i" : "%i", number);
  return CString(b);
}

// The slice's y runs upward from the lower edge of the image, so r.bottom gives the window's top
// and r.top its bottom.
RECT MapSliceRect(const CLvex40View *v, const RECT &r) {
  const SliceMapping m = SliceMappingOf(v);
  RECT w = {m.WindowX(r.left), m.WindowY(r.bottom), m.WindowX(r.right), m.WindowY(r.top)};
  // at small zooms an inner edge goes one window pixel outward
  if (r.right != m.width && m.R(double(r.right) + 1) - m.R(r.right) <= 4) ++w.right;
  // An outline is drawn at bottom - 1, so the added pixel puts it on the first row of the slice
  // below, and two adjoining slices share one line. The same holds for the right edge. An edge on
  // the image border is not moved, which keeps its line inside.
  if (r.top != 0 && m.R(double(m.height) - r.top + 1) - m.R(double(m.height) - r.top) <= 4) ++w.bottom;
  return w;
}

void DrawSlice(CLvex40View *v, const CSlice *s, HDC dc, const RECT *paint) {
  if (!v || !s || !s->Data() || !dc) return;
  const RECT w = MapSliceRect(v, s->Data()->rect);
  RECT test;
  // A slice may shrink to no width or height at a small zoom. IntersectRect fails on an empty
  // rectangle, so the test uses one at least a pixel wide and high.
  const RECT wide = {w.left, w.top, std::max(w.right, w.left + 1), std::max(w.bottom, w.top + 1)};
  if (paint && !IntersectRect(&test, &wide, paint)) return;
  const SliceOverlayPrefs prefs = ReadSliceOverlayPrefs();
  COLORREF c = prefs.color;
  const bool selected = s->Data()->selected != 0;
  // The selected slice takes the inverse colour: RGB(255, 0, 0) becomes RGB(0, 255, 255).
  if (selected) c = RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
  if (prefs.showNumbers) {
    // Uses whatever font the device holds, so the caller selects the label font first, as
    // DrawSliceOverlay does.
    const RECT box = SoLabelBox(dc, w);
    RECT clip;
    if (IntersectRect(&clip, &box, &w)) {
      // The saved state brings back the clip, text colour and background mode. The clip keeps the
      // label inside a slice smaller than the box.
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
      HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
      FillRect(dc, &box, blue);
      DeleteObject(blue);
      SetTextColor(dc, RGB(255, 255, 255));
      SetBkMode(dc, TRANSPARENT);
      RECT text = box;
      CString label = SliceLabelText(s->Data()->number);
      DrawTextA(dc, label, label.GetLength(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      RestoreDC(dc, saved);
    }
  }
  // Style 0 draws solid lines and other styles dotted ones, but the selected slice is always solid
  // and carries handles of 5 by 5 pixels.
  if (selected || prefs.style == 0) {
    HRGN rgn = SoOutline(w);
    if (selected) {
      POINT h[8];
      SoHandleCentres(w, h);
      for (const POINT &p : h) SoAddRect(rgn, RECT{p.x - 2, p.y - 2, p.x + 3, p.y + 3});
    }
    HBRUSH b = CreateSolidBrush(c);
    FillRgn(dc, rgn, b);
    DeleteObject(b);
    DeleteObject(rgn);
    return;
  }
  // Each side is passed the scroll offset of its own direction, y for the vertical sides and x for
  // the horizontal ones.
  const POINT scroll = v->ScrollOrigin();
  SoDots(dc, w.left, w.top, w.left + 1, w.bottom, false, scroll.y, c, paint);
  SoDots(dc, w.left, w.top, w.right, w.top + 1, true, scroll.x, c, paint);
  SoDots(dc, w.right - 1, w.top, w.right, w.bottom, false, scroll.y, c, paint);
  SoDots(dc, w.left, w.bottom - 1, w.right, w.bottom, true, scroll.x, c, paint);
}

void DrawSliceOverlay(CLvex40View *v, HDC dc, const RECT *paint) {
  CLayersManager *l = SoLayers(v);
  if (!v || !v->m_showSlices || !l || !dc || l->Slices().empty()) return;
  HFONT font = SoLabelFont(dc);
  HGDIOBJ old = SelectObject(dc, font);
  const std::vector<CSlice *> &set = l->Slices();
  for (const CSlice *s : set)
    if (!s->Data()->selected) DrawSlice(v, s, dc, paint);
  // The selected slice is drawn last, so that its neighbours don't cover its outline and handles.
  const int selected = FindSelectedSlice(&set);
  if (selected >= 0) DrawSlice(v, set[size_t(selected)], dc, paint);
  // The font has to leave the device before it is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
}

// Covers what DrawSlice paints: outline, label box and, on request, handles. The caller must
// delete the region, which is empty but still valid when there is no view or slice.
HRGN SliceRegion(CLvex40View *v, const CSlice *s, BOOL handles) {
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  if (!v || !s || !s->Data()) return rgn;
  const RECT w = MapSliceRect(v, s->Data()->rect);
  HRGN outline = SoOutline(w);
  CombineRgn(rgn, rgn, outline, RGN_OR);
  DeleteObject(outline);
  if (ReadSliceOverlayPrefs().showNumbers && v->m_hWnd) {
    // The label box depends on text size, so it is measured with the same font that the painting
    // uses.
    HDC dc = GetDC(v->m_hWnd);
    HFONT font = SoLabelFont(dc);
    HGDIOBJ old = SelectObject(dc, font);
    SoAddRect(rgn, SoLabelBox(dc, w));
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(v->m_hWnd, dc);
  }
  if (handles) {
    POINT h[8];
    SoHandleCentres(w, h);
    for (const POINT &p : h) SoAddRect(rgn, RECT{p.x - 2, p.y - 2, p.x + 3, p.y + 3});
  }
  return rgn;
}

void AddSliceRegion(CLvex40View *v, const CSlice *s, HRGN region) {
  if (!region || !s || !s->Data()) return;
  // Handles are included only while the slice is selected, so the result differs before and after
  // a change of selection.
  HRGN r = SliceRegion(v, s, s->Data()->selected != 0);
  CombineRgn(region, region, r, RGN_OR);
  DeleteObject(r);
}

// ---- selection and redraws -------------------------------------------------------------------

void InvalidateSliceViews(CLvex40View *v, HRGN region) {
  if (!v || !v->m_hWnd) return;
  if (region)
    InvalidateRgn(v->m_hWnd, region, FALSE);
  else
    InvalidateRect(v->m_hWnd, nullptr, FALSE);
  // The region is in the window coordinates of v and is painted at once. Other views have their
  // own zoom and scroll, so they are invalidated whole and paint later.
  UpdateWindow(v->m_hWnd);
  for (CLvex40View *o : v->ViewsOfDocument())
    if (o != v && o->m_hWnd) InvalidateRect(o->m_hWnd, nullptr, FALSE);
}

BOOL SelectSlice(CLvex40View *v, int index, BOOL redraw) {
  CLayersManager *l = SoLayers(v);
  if (!l) return FALSE;
  std::vector<CSlice *> &set = l->Slices();
  const int old = FindSelectedSlice(&set);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  // Must precede the change: the old slice still counts as selected here, so the region includes
  // the handles that have to be erased.
  if (redraw && old >= 0) AddSliceRegion(v, set[size_t(old)], rgn);
  const BOOL changed = SelectSliceIndex(l, index);
  if (changed && redraw) {
    AddSliceRegion(v, set[size_t(index)], rgn);
    if (old >= 0 && old < int(set.size())) AddSliceRegion(v, set[size_t(old)], rgn);
    InvalidateSliceViews(v, rgn);
  }
  DeleteObject(rgn);
  // The tool follows the current index held by the layers, while the dialog shows the slice at the
  // requested index, or none if that lies outside the set.
  if (CSliceTool *t = GetSliceTool()) t->TakeSelectedSlice(l->CurrentSlice() >= 0 && l->CurrentSlice() < int(set.size()) ? set[size_t(l->CurrentSlice())] : nullptr);
  const bool valid = index >= 0 && index < int(set.size());
  FillSliceDlg(GetSliceDlg(), valid ? set[size_t(index)] : nullptr, l->Width(), l->Height());
  return changed;
}

// Selects by pointer and redraws no view, unlike SelectSlice. The index is read back afterwards,
// and a negative one clears both the tool and the dialog.
void SelectSliceHandle(CLvex40View *v, CSlice *slice) {
  CLayersManager *l = SoLayers(v);
  if (!l) return;
  SelectSliceHandleIn(l, slice);
  const int i = l->CurrentSlice();
  if (CSliceTool *t = GetSliceTool()) t->TakeSelectedSlice(i >= 0 ? slice : nullptr);
  FillSliceDlg(GetSliceDlg(), i >= 0 ? slice : nullptr, l->Width(), l->Height());
}

void RenameDocumentSlices(CLvex40Doc *doc, BOOL refresh) {
  if (!doc || !doc->Layers()) return;
  RenameSlices(doc, &doc->Layers()->Slices(), FALSE);
  // The dialog is updated after the renaming so that it can show the new names.
  if (refresh) UpdateSliceDlg(doc);
}
