// Grid, guides and snapping of the image view, guide dragging, and the coordinate texts of
// the status bar.
#include "lvex40view.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {
// Points at the list held by the document's layers, so a change through it concerns all views of
// the document. Null without a document or layers.
std::vector<GuideInfo> *GuideList(CLvex40Doc *doc) {
  return doc && doc->Layers() ? &doc->Layers()->Guides() : nullptr;
}
// Rounds halves away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
long long RoundHalfAway(double v) { return v < 0 ? -(long long)std::floor(-v + 0.5) : (long long)std::floor(v + 0.5); }
}  // namespace

void CLvex40View::SetShowGrid(BOOL on) {
  // The choice is kept and stored even without a display context; the early return just skips the
  // drawing.
  m_showGrid = on ? 1 : 0;
  StoreDefaults();
  std::lock_guard<std::recursive_mutex> lock(m_viewLock);
  if (!m_dc) return;
  m_dc->showGrid(m_showGrid);
  m_dc->InvalidateImageBits(nullptr);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CLvex40View::SetShowGuides(BOOL on) {
  m_showGuides = on ? 1 : 0;
  StoreDefaults();
  std::lock_guard<std::recursive_mutex> lock(m_viewLock);
  if (!m_dc) return;
  m_dc->showGuides(m_showGuides);
  m_dc->InvalidateImageBits(nullptr);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// ZoomRatio is image pixels per window pixel, hence the division. Image rows count from the bottom
// and window rows from the top: with height 100 and ratio 2, row 99 lands at 0 before the scroll
// offset is taken off.
POINT CLvex40View::ImageToClientPoint(POINT p) const {
  double r = ZoomRatio();
  return POINT{LONG(std::trunc(p.x / r)) - m_x, LONG(std::trunc((m_info.height - p.y - 1) / r)) - m_y};
}

// Gives a guide position in 1/32 image pixel, counted from the left or, for horizontal guides,
// from the top. At ratio 0.5, unscrolled, x = 21 lies in pixel 10 and one window pixel into it,
// which is half an image pixel: 10 * 32 + 16 = 336.
LONG CLvex40View::ClientToGuidePosition(POINT client, int horizontal) const {
  if (!m_dc) return 0;
  const double r = ZoomRatio();
  POINT img = ClientToImage(client);
  // the pixel (counted from the top edge for rows) and how far into it the point lies
  long long pixel = horizontal ? (long long)m_info.height - 1 - img.y : img.x;
  double window = horizontal ? double(client.y) + m_y : double(client.x) + m_x;
  double fraction = std::max(0.0, window - double(pixel) / r);
  // The limit of 31 keeps the fraction from running over into the next pixel.
  long long sub = std::min<long long>(31, (long long)std::trunc(fraction * 32.0 * r));
  return LONG(std::clamp<long long>(pixel * 32 + sub, INT_MIN, INT_MAX));
}

// The way back from ClientToGuidePosition, as a strip one window pixel thick across the client
// area. Position 336 at ratio 0.5 gives 10 / 0.5 = 20 for the whole pixel plus 32 / 32 = 1 for the
// fraction, so 21 less the scroll offset.
RECT CLvex40View::GetGuideLineRect(LONG position, int horizontal) const {
  if (!m_dc) return RECT{0, 0, 0, 0};
  const double r = ZoomRatio();
  RECT c = {};
  ::GetClientRect(m_hWnd, &c);
  long long w = (long long)std::trunc((position >> 5) / r) + (long long)std::trunc((position & 31) / r) / 32 -
                (horizontal ? m_y : m_x);
  // Half the integer range leaves room for at + 1.
  LONG at = LONG(std::clamp<long long>(w, INT_MIN / 2, INT_MAX / 2));
  return horizontal ? RECT{0, at, c.right, at + 1} : RECT{at, 0, at + 1, c.bottom};
}

// Looks for the nearest guide of either direction and, on a hit, leaves its index and orientation
// in the members that TrackGuide and EndGuideTracking use. Of equally near guides the first in the
// list wins. Hidden or locked guides can't be hit.
int CLvex40View::HitTestGuide(POINT client, int *horizontal) {
  std::vector<GuideInfo> *guides = GuideList(m_doc);
  if (!m_dc || !m_showGuides || m_lockGuides || !guides) return 0;
  const double r = ZoomRatio();
  const LONG pos[2] = {ClientToGuidePosition(client, 0), ClientToGuidePosition(client, 1)};
  int best = -1;
  long long bestDist = LLONG_MAX;
  for (size_t i = 0; i < guides->size(); ++i) {
    const GuideInfo &g = (*guides)[i];
    long long d = std::llabs((long long)g.position - pos[g.horizontal ? 1 : 0]);
    if (d < bestDist) bestDist = d, best = int(i);
  }
  // Converts the distance back to window pixels and accepts less than 3. At ratio 0.5, 47 units
  // are 2.9 pixels and hit, 48 are exactly 3 and miss.
  if (best < 0 || std::trunc(double(bestDist) / (r * 32.0)) >= 3) return 0;
  m_guideIndex = best;
  m_guideOrientation = (*guides)[best].horizontal ? 1 : 0;
  if (horizontal) *horizontal = m_guideOrientation;
  return 1;
}

// Snapping: the offset that moves the rectangle is corrected so that an edge of the moved
// rectangle lies on a grid line or a guide nearby. Grid and guide distances are both compared
// in 1/32 image pixel.
void CLvex40View::SnapToGuides(RECT rc, POINT *offset) {
  if (!offset || !m_dc) return;
  // One edge of the rectangle in client coordinates: where it was, where the offset puts it, and
  // where it would snap to. As snapped starts out equal to moved, an edge that finds nothing keeps
  // the plain offset.
  struct Candidate {
    long long original, moved, snapped;
    double best;
  };
  Candidate cx[2] = {{rc.left, rc.left + offset->x, rc.left + offset->x, 2147483647.0},
                     {rc.right, rc.right + offset->x, rc.right + offset->x, 2147483647.0}};
  Candidate cy[2] = {{rc.top, rc.top + offset->y, rc.top + offset->y, 2147483647.0},
                     {rc.bottom, rc.bottom + offset->y, rc.bottom + offset->y, 2147483647.0}};
  double r;
  try {
    r = ZoomRatio();
  } catch (const xfol_overflow &) {
    return;
  }
  // The reach of 8 window pixels expressed in image pixels, at least 1: ratio 2 gives 16, ratio
  // 0.05 gives 1.
  const double T = std::max(1.0, std::trunc(8.0 * r));
  // The grid hangs on the origin, so it takes no part while the origin itself is being dragged.
  if (m_showGrid && m_snapGrid && !m_draggingOrigin) {
    float stepX = 0, stepY = 0;
    int n = 1;
    {
      std::lock_guard<std::recursive_mutex> lock(m_viewLock);
      m_dc->GetGridStep(&stepX, &stepY);
      m_dc->GetGridSubDivision(stepX, stepY, &n);
    }
    n = std::max(1, n);
    auto snapAxis = [&](Candidate *c, float step, int origin, int scroll) {
      // Distance between grid lines in window pixels: a step of 64 at ratio 2 with 4 subdivisions
      // gives 8. A step that isn't positive leaves the axis without grid snapping.
      double s = double(step) / r / n;
      if (!(s > 0)) return;
      double o = std::trunc(origin / r);
      // Takes whole steps out of the scroll offset to get the client position of one grid line.
      // With spacing 8, scroll 20 and origin 0, e is 20 - 16 = 4 and first is -4, so lines lie at
      // 4, 12 and so on.
      double e = scroll - std::trunc(s * std::trunc(scroll / s));
      double first = o - e;
      for (int k = 0; k < 2; ++k) {
        // Counts steps to the nearest line: an edge at 10 is (10 + 4) / 8 = 1.75 steps from first,
        // rounded to 2, which is the line at 12.
        long long lines = RoundHalfAway((double(c[k].moved) - first) / s);
        long long line = (long long)std::trunc(first + double(lines) * s);
        double dist = std::fabs(double(line - c[k].moved));
        // Recorded even when the line is too far away to snap to, so a guide has to be nearer than
        // the nearest grid line to be considered.
        c[k].best = 32.0 * dist * r;  // 1/32 image pixel
        if (std::trunc(dist) <= std::trunc(T / r)) c[k].snapped = line;
      }
    };
    snapAxis(cx, stepX, m_originX, m_x);
    snapAxis(cy, stepY, m_originY, m_y);
  }
  std::vector<GuideInfo> *guides = GuideList(m_doc);
  if (m_showGuides && m_snapGuides && guides) {
    // The zero in the other coordinate has no effect, as ClientToGuidePosition uses just the one
    // that belongs to the orientation.
    long long posX[2] = {ClientToGuidePosition(POINT{LONG(cx[0].moved), 0}, 0),
                         ClientToGuidePosition(POINT{LONG(cx[1].moved), 0}, 0)};
    long long posY[2] = {ClientToGuidePosition(POINT{0, LONG(cy[0].moved)}, 1),
                         ClientToGuidePosition(POINT{0, LONG(cy[1].moved)}, 1)};
    for (const GuideInfo &g : *guides) {
      Candidate *c = g.horizontal ? cy : cx;
      long long *pos = g.horizontal ? posY : posX;
      for (int k = 0; k < 2; ++k) {
        double d = double(std::llabs((long long)g.position - pos[k]));
        // On equal distance the grid line stays, since it was entered first.
        if (d < c[k].best) {
          c[k].best = d;
          if (std::trunc(d / 32.0) < T)
            c[k].snapped = (long long)std::trunc(double(g.position >> 5) / r + double(g.position & 31) / 32.0 / r) -
                           (g.horizontal ? m_y : m_x);
        }
      }
    }
  }
  // One offset moves both edges, so the edge with the smaller distance decides for the axis; on a
  // tie it is the right or bottom one. If that edge didn't snap, snapped - original is the offset
  // passed in.
  const Candidate &dx = cx[0].best < cx[1].best ? cx[0] : cx[1];
  const Candidate &dy = cy[0].best < cy[1].best ? cy[0] : cy[1];
  offset->x = LONG(std::clamp<long long>(dx.snapped - dx.original, INT_MIN, INT_MAX));
  offset->y = LONG(std::clamp<long long>(dy.snapped - dy.original, INT_MIN, INT_MAX));
}

// Updates the display of the document's views and leaves the guide list to the caller. Each view
// is changed under its own lock, and a view without a display context is passed over.
void CLvex40View::AddGuideToViews(LONG position, int horizontal) {
  for (CLvex40View *v : DocViews()) {
    std::lock_guard<std::recursive_mutex> lock(v->m_viewLock);
    if (!v->m_dc) continue;
    v->m_dc->addGuide(position, horizontal);
    const int h = v->m_info.height, w = v->m_info.width, p = position >> 5;
    // The position of a horizontal guide counts from the top and image rows from the bottom:
    // position 336 is row 10 from the top, so at height 100 the strip is 89 to 90.
    RECT bits = horizontal ? RECT{0, h - p - 1, w, h - p} : RECT{p, 0, p + 1, h};
    v->m_dc->InvalidateImageBits(&bits);
    RECT line = v->GetGuideLineRect(position, horizontal);
    ::InvalidateRect(v->m_hWnd, &line, TRUE);
  }
}

// Must get the position the guide was added with, so a move calls this with the old value before
// adding the new one.
void CLvex40View::RemoveGuideFromViews(LONG position, int horizontal) {
  for (CLvex40View *v : DocViews()) {
    std::lock_guard<std::recursive_mutex> lock(v->m_viewLock);
    if (!v->m_dc) continue;
    v->m_dc->removeGuide(position, horizontal);
    const int h = v->m_info.height, w = v->m_info.width, p = position >> 5;
    RECT bits = horizontal ? RECT{0, h - p - 1, w, h - p} : RECT{p, 0, p + 1, h};
    v->m_dc->InvalidateImageBits(&bits);
    RECT line = v->GetGuideLineRect(position, horizontal);
    ::InvalidateRect(v->m_hWnd, &line, TRUE);
  }
}

void CLvex40View::ClearGuides() {
  // The document's list is emptied once; the display context of each view holds guides of its own,
  // which the loop removes.
  if (std::vector<GuideInfo> *guides = GuideList(m_doc)) guides->clear();
  for (CLvex40View *v : DocViews()) {
    std::lock_guard<std::recursive_mutex> lock(v->m_viewLock);
    if (!v->m_dc) continue;
    v->m_dc->removeAllGuides();
    v->m_dc->InvalidateImageBits(nullptr);
    ::InvalidateRect(v->m_hWnd, nullptr, TRUE);
  }
}

// ---- guide dragging -------------------------------------------------------------------------

void CLvex40View::XorLine(HDC dc, POINT p, int orientation) {
  RECT c = {};
  ::GetClientRect(m_hWnd, &c);
  HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ old = ::SelectObject(dc, pen);
  // XOR with white inverts the pixels, so drawing the same line a second time restores them.
  // Callers therefore remember the last point in m_lastDragX and m_lastDragY, and in m_xorShown
  // whether a line stands there.
  int rop = ::SetROP2(dc, R2_XORPEN);
  if (orientation) {
    ::MoveToEx(dc, 0, p.y, nullptr);
    ::LineTo(dc, c.right, p.y);
  } else {
    ::MoveToEx(dc, p.x, 0, nullptr);
    ::LineTo(dc, p.x, c.bottom);
  }
  ::SetROP2(dc, rop);
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
}

// Starts one of three drags. An existing guide, found by HitTestGuide, takes the capture and shows
// its line at once. The origin and a new guide start with no line shown, so the first
// DrawGuideTracking has nothing to erase.
void CLvex40View::TrackGuide(POINT client, BOOL existing) {
  if (existing) {
    ::SetCapture(m_hWnd);
    m_lastDragX = client.x, m_lastDragY = client.y;
    HDC dc = ::GetDC(m_hWnd);
    XorLine(dc, client, m_guideOrientation);
    ::ReleaseDC(m_hWnd, dc);
    m_xorShown = 1;
    return;
  }
  if (m_draggingOrigin) {
    m_lastDragX = m_lastDragY = -1;
    m_xorShown = 0;
    return;
  }
  if (std::vector<GuideInfo> *guides = GuideList(m_doc)) {
    // A placeholder at position 0 gives the new guide an index, so that EndGuideTracking can treat
    // it like an existing one.
    guides->push_back(GuideInfo{0, BYTE(m_guideOrientation ? 1 : 0)});
    m_guideIndex = int(guides->size()) - 1;
  }
  m_lastDragX = m_lastDragY = 0;
  m_xorShown = 0;
}

void CLvex40View::DrawGuideTracking(POINT client) {
  POINT p = client;
  // With an empty rectangle at zero the offset is the point itself, so what comes back is the
  // snapped point.
  SnapToGuides(RECT{0, 0, 0, 0}, &p);
  HDC dc = ::GetDC(m_hWnd);
  POINT last = {m_lastDragX, m_lastDragY};
  if (m_draggingOrigin) {
    if (m_xorShown) XorLine(dc, last, 1), XorLine(dc, last, 0);
    XorLine(dc, p, 1), XorLine(dc, p, 0);
  } else {
    // The old line must go before the new one is drawn and before the last point is overwritten,
    // or it would stay on the screen.
    if (m_xorShown) XorLine(dc, last, m_guideOrientation);
    XorLine(dc, p, m_guideOrientation);
  }
  ::ReleaseDC(m_hWnd, dc);
  m_xorShown = 1;
  m_lastDragX = p.x, m_lastDragY = p.y;
}

void CLvex40View::EndGuideTracking(int x, int y, BOOL cancelled) {
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  POINT last = {m_lastDragX, m_lastDragY};
  // Erases the line while the last point and the orientation still match what was drawn.
  if (m_xorShown) {
    HDC dc = ::GetDC(m_hWnd);
    if (m_draggingOrigin)
      XorLine(dc, last, 1), XorLine(dc, last, 0);
    else
      XorLine(dc, last, m_guideOrientation);
    ::ReleaseDC(m_hWnd, dc);
    m_xorShown = 0;
  }
  if (m_draggingOrigin) {
    m_draggingOrigin = 0;
    if (!cancelled) {
      // The result comes from the last line drawn, which has been snapped, and not from x and y.
      // Those two just carry signals: INT_MIN sets that axis of the origin back to 0.
      POINT img = ClientToImage(last);
      m_originX = x == INT_MIN ? 0 : int(img.x);
      // The vertical origin counts from the top: at height 100, image row 89 gives 10.
      m_originY = y == INT_MIN ? 0 : int(m_info.height - img.y - 1);
      {
        std::lock_guard<std::recursive_mutex> lock(m_viewLock);
        if (m_dc) {
          m_dc->InvalidateImageBits(nullptr);
          m_dc->setGridOffset(POINT{m_originX, m_originY});
        }
      }
      ViewHost()->InitRulers(this);  // the frame's rulers count from the new origin
    }
  } else if (!cancelled) {
    std::vector<GuideInfo> *guides = GuideList(m_doc);
    if (guides && m_guideIndex >= 0 && m_guideIndex < int(guides->size())) {
      LONG pos = ClientToGuidePosition(last, m_guideOrientation);
      // Copied because the erase below removes the element, while its old position is still needed
      // to take the guide out of the views.
      GuideInfo old = (*guides)[m_guideIndex];
      RemoveGuideFromViews(old.position, old.horizontal);
      guides->erase(guides->begin() + m_guideIndex);
      // Negative coordinates mean the guide was dropped off the left or top edge, which deletes
      // it. Otherwise it goes to the end of the list, so m_guideIndex has to follow.
      if (x >= 0 && y >= 0) {
        AddGuideToViews(pos, m_guideOrientation);
        guides->push_back(GuideInfo{pos, BYTE(m_guideOrientation ? 1 : 0)});
        m_guideIndex = int(guides->size()) - 1;
      } else {
        m_guideIndex = -1;
      }
      if (!m_showGuides) SetShowGuides(TRUE);
      if (m_doc) m_doc->SetModifiedFlag(TRUE);
    }
  }
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// ---- coordinate texts -----------------------------------------------------------------------

std::string CLvex40View::FormatPointerCoords(int x, int y, BOOL isImagePoint) const {
  if (!isImagePoint) {
    if (!m_dc) return "";
    POINT p = ClientToImage(POINT{x, y});
    x = p.x, y = p.y;
  }
  if (x < 0 || y < 0 || x >= m_info.width || y >= m_info.height) return "";
  // The low word is the horizontal resolution and the high word the vertical one; without layers
  // both are 72.
  const DWORD res = m_doc && m_doc->Layers() ? m_doc->Layers()->Resolution() : (72u | (72u << 16));
  const int unit = ViewHost()->RulerUnit();
  // Turns the row round to count from the top and from the origin: height 100, origin 10 and y =
  // 89 give 0.
  long sx = long(x) - m_originX, sy = long(m_info.height) - m_originY - y - 1;
  std::string text = "(";
  text += FormatRulerValue(sx, LOWORD(res), unit);
  text += ',';
  text += FormatRulerValue(sy, HIWORD(res), unit);
  text += ')';
  return PadCoordinateText(text);
}

// Puts blanks in front so that the comma stays at about the same place while the numbers change
// length. If the text before the comma is 32 wide, the template 56 and a blank 4, d is 6 and 7
// blanks are added. Without a DC the text comes back unpadded.
std::string CLvex40View::PadCoordinateText(const std::string &text) {
  HWND bar = ViewHost()->StatusBarWindow();
  HDC dc = ::GetDC(bar);
  if (!dc) return text;
  HFONT font = bar ? HFONT(::SendMessageA(bar, WM_GETFONT, 0, 0)) : nullptr;
  HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
  auto width = [dc](const char *s, size_t n) {
    SIZE z{0, 0};
    ::GetTextExtentPoint32A(dc, s, int(n), &z);
    return int(z.cx);
  };
  const int b = std::max(1, width(" ", 1));
  const int n = width(" (999999", 8);
  const size_t comma = text.find(',');
  const int d = comma == std::string::npos ? 0 : (n - width(text.data(), comma)) / b;
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(bar, dc);
  return std::string(size_t(std::max(0, d + 1)), ' ') + text;
}

std::string CLvex40View::FormatRectCoords(RECT rc, BOOL isImageRect) const {
  if (!isImageRect) {
    if (!m_dc) return "";
    std::lock_guard<std::recursive_mutex> lock(m_viewLock);
    m_dc->ClientToWARect(rc, XF_COVER);
  }
  // Cuts the rectangle to the image, so the size shown covers just the part inside it.
  rc.left = std::max<LONG>(0, rc.left), rc.top = std::max<LONG>(0, rc.top);
  rc.right = std::min<LONG>(m_info.width, rc.right), rc.bottom = std::min<LONG>(m_info.height, rc.bottom);
  const DWORD res = m_doc && m_doc->Layers() ? m_doc->Layers()->Resolution() : (72u | (72u << 16));
  const int unit = ViewHost()->RulerUnit();
  long sx = rc.left - m_originX;
  // Rows above the rectangle, counted from the origin. A rectangle without height is a point, and
  // taking off 1 more gives the same value as FormatPointerCoords: height 100, row 89 and origin 0
  // give 10.
  long sy = long(m_info.height) - rc.bottom - m_originY - (rc.bottom == rc.top ? 1 : 0);
  return "x=" + FormatRulerValue(sx, LOWORD(res), unit) + " y=" + FormatRulerValue(sy, HIWORD(res), unit) +
         " w=" + FormatRulerValue(rc.right - rc.left, LOWORD(res), unit) +
         " h=" + FormatRulerValue(rc.bottom - rc.top, HIWORD(res), unit);
}
