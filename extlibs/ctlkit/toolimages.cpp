// The tools' button and list images (see toolimages.h), drawn with lines, boxes and ovals on a
// 16 x 16 grid that is scaled to the rectangle and centred in it.
#include "toolimages.h"

#include "chanimages.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <strings.h>
#include <vector>

namespace {

// Grid coordinates with y growing downwards; doubles, so that a shape can sit on half units.
struct Pt {
  double x, y;
};

// A 16 x 16 grid over the rectangle's centred square; colours turn grey when disabled.
struct Grid {
  HDC dc;
  // The device position of grid point (0, 0), kept unrounded, and the pixels per grid unit.
  double ox, oy, s;
  bool enabled;

  // Rounds only the finished position, so shapes that share a grid coordinate meet on the same
  // pixel. In a 24 x 22 rectangle at the origin, s is 1.25 and the grid starts at (2, 1), so (8,
  // 8) lands on pixel (12, 11).
  POINT At(double x, double y) const { return POINT{LONG(std::lround(ox + x * s)), LONG(std::lround(oy + y * s))}; }
  // Applied where a pen or brush is created, so callers pass the plain colour and a disabled image
  // needs no code of its own.
  COLORREF C(COLORREF c) const { return CtlGreyed(c, enabled); }
  // Scales a line width, but never below one pixel.
  int Width(double w) const { return std::max(1, int(std::lround(w * s))); }

  void Lines(std::initializer_list<Pt> pts, COLORREF c, double w = 1) const { Lines(std::vector<Pt>(pts), c, w); }
  void Lines(const std::vector<Pt> &pts, COLORREF c, double w = 1) const {
    std::vector<POINT> p;
    for (const Pt &q : pts) p.push_back(At(q.x, q.y));
    HPEN pen = CreatePen(PS_SOLID, Width(w), C(c));
    HGDIOBJ old = SelectObject(dc, pen);
    Polyline(dc, p.data(), int(p.size()));
    // The pen has to leave the device context before it is deleted; GDI does not free a pen that
    // is still selected.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  // No outline is drawn, and FillRect leaves out the right and bottom edges, so a box whose edges
  // round to the same pixel draws nothing.
  void Box(double l, double t, double r, double b, COLORREF fill) const {
    const POINT a = At(l, t), z = At(r, b);
    RECT rc{a.x, a.y, z.x, z.y};
    HBRUSH br = CreateSolidBrush(C(fill));
    FillRect(dc, &rc, br);
    DeleteObject(br);
  }
  // draw() with a one-pixel pen of `edge` and a brush of `fill`
  template <class Draw>
  void Filled(COLORREF edge, COLORREF fill, Draw draw) const {
    // The edge stays one pixel wide at any scale, unlike the pens of Lines().
    HPEN pen = CreatePen(PS_SOLID, 1, C(edge));
    HBRUSH br = CreateSolidBrush(C(fill));
    HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, br);
    draw();
    SelectObject(dc, op), SelectObject(dc, ob);
    DeleteObject(pen), DeleteObject(br);
  }
  // filled with `fill` and edged with the ink
  void Shape(bool oval, double l, double t, double r, double b, COLORREF fill) const {
    // The edge is always black before greying, so a white shape still shows on a white background.
    const POINT a = At(l, t), z = At(r, b);
    Filled(RGB(0, 0, 0), fill, [&] {
      if (oval) Ellipse(dc, a.x, a.y, z.x, z.y);
      else Rectangle(dc, a.x, a.y, z.x, z.y);
    });
  }
  // Edge and fill share one colour, which keeps small arrow heads free of a black rim.
  void Triangle(Pt a, Pt b, Pt c, COLORREF fill) const {
    POINT p[3] = {At(a.x, a.y), At(b.x, b.y), At(c.x, c.y)};
    Filled(fill, fill, [&] { Polygon(dc, p, 3); });
  }
  // a line with an arrow head at its end
  void Arrow(Pt from, Pt to, COLORREF c) const {
    Lines({from, to}, c);
    const double dx = to.x - from.x, dy = to.y - from.y, n = std::hypot(dx, dy);
    // Without a length there is no direction, and the division below would be by zero.
    if (n <= 0) return;
    const double ux = dx / n, uy = dy / n;
    // The tip lies one unit beyond `to`, the base corners three units back and 2.5 to either side.
    // From (8, 8) to (14, 8) this gives the tip (15, 8) and the corners (11, 10.5) and (11, 5.5).
    Triangle(Pt{to.x + ux, to.y + uy}, Pt{to.x - 3 * ux - 2.5 * uy, to.y - 3 * uy + 2.5 * ux},
             Pt{to.x - 3 * ux + 2.5 * uy, to.y - 3 * uy - 2.5 * ux}, c);
  }
};

// The curve of the curve styles: from the bottom-left to the top-right, eased.
std::vector<Pt> Eased() {
  std::vector<Pt> p;
  // Half a cosine wave in 13 points, flat at both ends: k = 0 gives (2, 14), k = 6 the middle (8,
  // 8) and k = 12 (14, 2).
  for (int k = 0; k <= 12; ++k) p.push_back(Pt{2.0 + k, 14.0 - 12.0 * (1 - std::cos(M_PI * k / 12)) / 2});
  return p;
}

// The drop is painted last, over the lower end of the tip; `drop` is ignored when withDrop is
// false.
void Pipette(const Grid &g, COLORREF drop, bool withDrop) {
  g.Lines({{5, 11}, {11, 5}}, RGB(0, 0, 0), 2.2);
  g.Shape(true, 10, 1.5, 14.5, 6, RGB(0, 0, 0));
  g.Lines({{2, 14}, {5, 11}}, RGB(0, 0, 0), 1);
  if (withDrop) g.Shape(true, 0.5, 11, 5.5, 16, drop);
}

// Heights are grid units above the base at y = 14. Bars are 1.5 wide in steps of 2, so seven of
// them end at 15.5 and an eighth would leave the grid. A height of 0 draws nothing but still takes
// its place.
void Bars(const Grid &g, std::initializer_list<int> heights) {
  double x = 2;
  for (int h : heights) {
    g.Box(x, 14 - h, x + 1.5, 14, RGB(0, 0, 0));
    x += 2;
  }
  g.Lines({{1, 14.5}, {15, 14.5}}, RGB(0, 0, 0));
}

void Window(const Grid &g, double l, double t, double r, double b) {
  g.Shape(false, l, t, r, b, RGB(255, 255, 255));
  // Painted after the body, so the title strip covers the top of the outline.
  g.Box(l, t, r, t + 3, RGB(0, 0, 128));
}

// A dashed outline through the points: dashes and gaps of `dash` grid units.
void Dashed(const Grid &g, const std::vector<Pt> &pts, double dash = 1.5) {
  // The dash state lives outside the loop over the sides, so a dash runs on round a corner. With
  // 1.5 units on a 12 x 10 rectangle, the first side takes four dashes and four gaps; the second
  // ends 1 unit into a dash, whose last 0.5 continues on the third.
  bool on = true;
  double left = dash;
  for (size_t k = 1; k < pts.size(); ++k) {
    Pt a = pts[k - 1];
    const Pt b = pts[k];
    double rest = std::hypot(b.x - a.x, b.y - a.y);
    // The small tolerance stops rounding residue from adding a tiny extra step. `dash` must be
    // above zero, or the step is 0 and the loop does not end.
    while (rest > 1e-9) {
      // Goes to the end of the dash or of the side, whichever comes first; t is a fraction of what
      // remains, because `a` moves along.
      const double step = std::min(left, rest), t = step / rest;
      const Pt c{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
      if (on) g.Lines({a, c}, RGB(0, 0, 0));
      a = c, rest -= step, left -= step;
      if (left <= 1e-9) on = !on, left = dash;
    }
  }
}

std::vector<Pt> Oval(double cx, double cy, double rx, double ry) {
  std::vector<Pt> p;
  // Point 32 falls on point 0 again, which closes the outline for Dashed().
  for (int k = 0; k <= 32; ++k) p.push_back(Pt{cx + rx * std::cos(2 * M_PI * k / 32), cy + ry * std::sin(2 * M_PI * k / 32)});
  return p;
}

void Restore(const Grid &g, bool colours) {
  // an arc round the centre, three quarters and more, its end an arrow head
  static const COLORREF kRGB[3] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255)};
  // With y growing downwards, rising angles run clockwise on the screen: from -45 degrees at the
  // upper right through the bottom to 243 degrees at the upper left, 288 degrees in all.
  const double a0 = -0.25 * M_PI, a1 = 1.35 * M_PI;
  for (int part = 0; part < 3; ++part) {
    std::vector<Pt> p;
    for (int k = 0; k <= 8; ++k) {
      // Step 8 of one part is the same angle as step 0 of the next, so the three colours join
      // without a gap.
      const double a = a0 + (a1 - a0) * (part * 8 + k) / 24;
      p.push_back(Pt{8 + 5.5 * std::cos(a), 8 + 5.5 * std::sin(a)});
    }
    g.Lines(p, colours ? kRGB[part] : RGB(0, 0, 0), 1.6);
  }
  const Pt end{8 + 5.5 * std::cos(a1), 8 + 5.5 * std::sin(a1)};
  g.Triangle(Pt{end.x - 3, end.y - 1}, Pt{end.x + 3, end.y - 1}, Pt{end.x, end.y + 3},
             colours ? kRGB[2] : RGB(0, 0, 0));
}

}  // namespace

// Compares the name with each known one, ignoring case, and draws directly over what the device
// context already shows; the background is left to the caller. The name must not be null.
bool CtlDrawToolImage(HDC dc, const RECT &r, const char *name, bool enabled) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Leaves a pixel free on each side of the shorter dimension. The side does not go below 8, so in
  // a rectangle smaller than that the image reaches over the edges.
  const double side = std::max(8, std::min(w, h) - 2);
  const Grid g{dc, r.left + (w - side) / 2.0, r.top + (h - side) / 2.0, side / 16.0, enabled};
  const COLORREF ink = RGB(0, 0, 0), white = RGB(255, 255, 255);
  auto is = [name](const char *n) { return strcasecmp(name, n) == 0; };

  if (is("ib_pipe")) {
    Pipette(g, ink, false);
  } else if (is("ib_l_mincolor")) {
    Pipette(g, ink, true);
  } else if (is("ib_l_grey")) {
    Pipette(g, RGB(128, 128, 128), true);
  } else if (is("ib_l_maxcolor")) {
    Pipette(g, white, true);
  } else if (is("ib_preview")) {
    g.Shape(true, 1, 4, 15, 12, white);
    g.Shape(true, 5, 5, 11, 11, RGB(0, 0, 160));
    g.Box(7, 7, 9, 9, ink);
  } else if (is("ib_setopt") || is("ib_options")) {
    // The boxes start at y = 2.5, 7 and 11.5 and are 4 high, which leaves half a unit between
    // them.
    for (int k = 0; k < 3; ++k) {
      const double y = 2.5 + 4.5 * k;
      g.Shape(false, 1.5, y, 5.5, y + 4, white);
      g.Lines({{7, y + 2}, {14.5, y + 2}}, ink);
    }
    g.Lines({{2.3, 4.5}, {3.3, 5.7}, {5, 3}}, ink);
  } else if (is("ib_restore_rgb") || is("ib_l_restore")) {
    Restore(g, is("ib_restore_rgb"));
  } else if (is("ib_both_x") || is("ib_both_y") || is("ib_both_xy")) {
    // The tests are negated so that "ib_both_xy" passes both and gets all four arrows.
    if (!is("ib_both_y")) g.Arrow({8, 8}, {14, 8}, ink), g.Arrow({8, 8}, {2, 8}, ink);
    if (!is("ib_both_x")) g.Arrow({8, 8}, {8, 14}, ink), g.Arrow({8, 8}, {8, 2}, ink);
  } else if (is("ib_l_smooth")) {
    g.Lines(Eased(), ink, 1.5);
  } else if (is("ib_l_splinectl")) {
    const std::vector<Pt> p = Eased();
    g.Lines(p, ink);
    // Handles on points 0, 6 and 12 of the 13, that is on both ends and the middle, drawn after
    // the curve so that they cover it.
    for (size_t k : {size_t(0), p.size() / 2, p.size() - 1}) g.Shape(false, p[k].x - 1.5, p[k].y - 1.5, p[k].x + 1.5, p[k].y + 1.5, white);
  } else if (is("ib_l_freehand")) {
    g.Lines({{2, 13}, {4, 10}, {5, 12}, {7, 7}, {9, 9}, {10, 5}, {12, 6}, {14, 2}}, ink);
  } else if (is("ib_l_linear")) {
    g.Lines({{2, 14}, {14, 2}}, ink);
    g.Shape(false, 0.5, 12.5, 3.5, 15.5, white);
    g.Shape(false, 12.5, 0.5, 15.5, 3.5, white);
  } else if (is("ib_l_hist")) {
    Bars(g, {2, 5, 9, 11, 8, 5, 3});
  } else if (is("ib_l_equ")) {
    Bars(g, {7, 7, 7, 7, 7, 7, 7});
  } else if (is("ib_l_auto")) {
    // a histogram spread to both ends by the arrows
    Bars(g, {0, 0, 4, 9, 4, 0, 0});
    // These start above the outer two of the three visible bars; the zero heights keep those bars
    // in the middle.
    g.Arrow({6, 4}, {1.5, 4}, RGB(0, 0, 160));
    g.Arrow({10, 4}, {14.5, 4}, RGB(0, 0, 160));
  } else if (is("ib_calc_add")) {
    g.Lines({{8, 3}, {8, 13}}, ink, 2);
    g.Lines({{3, 8}, {13, 8}}, ink, 2);
  } else if (is("ib_calc_sub")) {
    g.Lines({{3, 8}, {13, 8}}, ink, 2);
  } else if (is("ib_calc_mul")) {
    g.Lines({{4, 4}, {12, 12}}, ink, 2);
    g.Lines({{12, 4}, {4, 12}}, ink, 2);
  } else if (is("ib_calc_bld")) {
    g.Shape(false, 1.5, 1.5, 10, 10, RGB(255, 0, 0));
    g.Shape(false, 6, 6, 14.5, 14.5, RGB(0, 0, 255));
    // The squares overlap from 6 to 10; the mixed colour stays half a unit inside that, so both
    // outlines remain visible.
    g.Box(6.5, 6.5, 9.5, 9.5, RGB(128, 0, 128));
  } else if (is("ib_calc_ifg")) {
    g.Shape(false, 1.5, 1.5, 10, 10, RGB(96, 96, 96));
    g.Shape(false, 6, 6, 14.5, 14.5, white);
  } else if (is("ib_calc_ifl")) {
    g.Shape(false, 1.5, 1.5, 10, 10, white);
    g.Shape(false, 6, 6, 14.5, 14.5, RGB(32, 32, 32));
  } else if (is("ib_calc_dif")) {
    g.Lines({{8, 2}, {14.5, 14}, {1.5, 14}, {8, 2}}, ink, 1.5);
  } else if (is("ib_calc_sft")) {
    g.Shape(false, 1.5, 4.5, 7.5, 11.5, RGB(0, 160, 0));
    g.Arrow({7.5, 8}, {14, 8}, ink);
  } else if (is("ib_calc_ext")) {
    g.Shape(false, 1.5, 2, 5.5, 14, RGB(255, 0, 0));
    g.Shape(false, 6, 2, 10, 14, RGB(0, 160, 0));
    g.Shape(false, 10.5, 2, 14.5, 14, RGB(0, 0, 255));
    // The frame goes round the middle strip only and is drawn last, on top of the strips.
    g.Lines({{5.5, 1}, {10.5, 1}, {10.5, 15}, {5.5, 15}, {5.5, 1}}, ink, 1.2);
  } else if (is("zk_calibr")) {  // a ruler
    g.Shape(false, 0.5, 5, 15.5, 11.5, RGB(255, 255, 200));
    // Even ticks are long and odd ones short. The 2.0 makes the sum a double; an int variable
    // would be a narrowing conversion inside the braces.
    for (int k = 0; k < 7; ++k) g.Lines({{2.0 + 2 * k, 5}, {2.0 + 2 * k, k % 2 ? 7.0 : 8.5}}, ink);
  } else if (is("zk_measlen")) {  // a distance between two bars
    g.Arrow({8, 8}, {13.5, 8}, ink), g.Arrow({8, 8}, {2.5, 8}, ink);
    g.Lines({{1.5, 4}, {1.5, 12}}, ink), g.Lines({{14.5, 4}, {14.5, 12}}, ink);
  } else if (is("zk_measangl")) {  // two arms and the arc between them
    g.Lines({{14.5, 13}, {2.5, 13}, {11, 2.5}}, ink, 1.2);
    std::vector<Pt> arc;
    // Negative, about -51 degrees, because the slanted arm rises while y grows downwards. The arc
    // of radius 6 about the corner (2.5, 13) thus sweeps up from the level arm.
    const double end = std::atan2(2.5 - 13, 11 - 2.5);
    for (int k = 0; k <= 8; ++k) arc.push_back(Pt{2.5 + 6 * std::cos(end * k / 8), 13 + 6 * std::sin(end * k / 8)});
    g.Lines(arc, RGB(0, 0, 160));
  } else if (is("zk_profile")) {  // a profile graph over its axes
    g.Lines({{1.5, 1.5}, {1.5, 14.5}, {15, 14.5}}, ink);
    g.Lines({{2, 11}, {4.5, 6}, {7, 9}, {9.5, 3}, {12, 8}, {14.5, 5}}, RGB(0, 0, 160), 1.3);
  } else if (is("zk_measarea")) {  // a hatched region
    g.Shape(false, 2, 2, 14, 14, white);
    // Parallel strokes over the upper-left half, from (4, 2.5)-(2.5, 4) to (12, 2.5)-(2.5, 12);
    // the next loop does the lower-right half. Both stay half a unit inside the outline.
    for (int k = 1; k < 6; ++k) g.Lines({{2.0 + 2 * k, 2.5}, {2.5, 2.0 + 2 * k}}, RGB(0, 0, 160));
    for (int k = 1; k < 6; ++k) g.Lines({{13.5, 2.0 + 2 * k}, {2.0 + 2 * k, 13.5}}, RGB(0, 0, 160));
  } else if (is("zk_meashist")) {
    Bars(g, {3, 6, 10, 7, 11, 5, 2});
  } else if (is("ib_rectangle")) {
    // The first point is repeated because Dashed() does not close the outline itself.
    Dashed(g, {{2, 3}, {14, 3}, {14, 13}, {2, 13}, {2, 3}});
  } else if (is("ib_ellipse")) {
    Dashed(g, Oval(8, 8, 6.5, 5));
  } else if (is("ib_polygon")) {
    Dashed(g, {{2, 6}, {8, 2}, {14.5, 7}, {11, 14}, {3.5, 13}, {2, 6}});
  } else if (is("ib_line")) {
    g.Lines({{2, 14}, {14, 2}}, ink, 1.5);
  } else if (is("ib_text")) {
    g.Lines({{3, 3}, {13, 3}}, ink, 2);
    g.Lines({{8, 3}, {8, 14}}, ink, 2);
  } else if (is("ib_wand")) {  // a wand and its spark
    g.Lines({{2, 14}, {10, 6}}, ink, 2);
    const COLORREF spark = RGB(230, 160, 0);
    g.Lines({{12, 0.5}, {12, 7.5}}, spark), g.Lines({{8.5, 4}, {15.5, 4}}, spark);
    g.Lines({{9.5, 1.5}, {14.5, 6.5}}, spark), g.Lines({{14.5, 1.5}, {9.5, 6.5}}, spark);
  } else if (is("ib_oldwnd")) {
    Window(g, 1.5, 2, 14.5, 14);
    g.Lines({{4, 7}, {12, 7}, {12, 12}, {4, 12}, {4, 7}}, RGB(0, 0, 0));
  } else if (is("ib_newwnd")) {
    Window(g, 1, 1, 11, 10);
    // Drawn second, so that it covers the corner of the window behind it.
    Window(g, 5, 6, 15, 15);
  } else {
    return false;
  }
  return true;
}
