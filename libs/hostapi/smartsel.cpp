// The smart-select tracer: points the user reaches are pulled to the nearest strong edge of
// the active layer within a small window around the pointer (recursive Gaussian, Sobel
// gradient, non-maximum suppression, hysteresis), and kept as finished segments plus the
// current segment of a closed outline.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "hostint.h"
#include <hostsel.h>

using ZkWA2000::WA;

// Traces an outline that clings to edges in an image layer. TakeLayer supplies the pixels and
// SetStyle the window size, smoothing and segment length; both must come before points are
// snapped. Anchor and FreePoint pass each point through Snap, which has EdgeMap fill m_window with
// edge marks around it and then looks for the nearest mark. The results collect in m_current,
// whose points move to m_finished as segments close, and Points joins the two.
SmartSelectTracer::~SmartSelectTracer() { DropLayer(); }

// Also forgets the outline, so taking another layer starts a new trace.
void SmartSelectTracer::DropLayer() {
  delete m_image;
  delete m_mask;
  m_image = m_mask = nullptr;
  m_finished.clear();
  m_current.clear();
}

void SmartSelectTracer::SetStyle(int radius, int sensitivity, int segment) {
  m_r = std::max(1, radius);
  // Kept squared so that FreePoint can compare distances without a root; zero or less becomes 1.
  m_limit = segment > 0 ? segment * segment : 1;
  // Higher sensitivity smooths less: 100 gives 0.06 and 1 gives 6.0.
  m_smooth = (101 - std::clamp(sensitivity, 1, 100)) * 6 / 100.0;
  int n = 2 * m_r + 1;
  m_window.assign(size_t(n) * n, 0);
}

void SmartSelectTracer::TakeLayer(WA *image, WA *mask, int x, int y, DWORD flags) {
  DropLayer();
  m_x = x, m_y = y;
  m_type = image ? image->GetType() : 0;
  m_w = image ? image->GetW() : 0;
  m_h = image ? image->GetH() : 0;
  m_palCount = 0;
  // With bit 1 of flags set no pixels are opened. Sample then returns 0 everywhere and points stay
  // where the user put them.
  if (!(flags & 2)) {
    if (image) m_image = NewWAPIX(image, 0);
    // A mask of another size or type is ignored, because Sample reads it at the layer's own
    // coordinates.
    if (mask && mask->GetType() == 8 && mask->GetW() == m_w && mask->GetH() == m_h) m_mask = NewWAPIX(mask, 0);
  }
  if (image && image->GetBPP() <= 8) {
    m_palCount = std::min(image->GetPaletteSize(), 256);
    if (m_palCount > 0) image->GetPaletteEntries(0, WORD(m_palCount), m_palette);
  }
}

int SmartSelectTracer::Sample(int lx, int ly) {
  // Positions outside the layer count as black, so the layer's border can itself show up as an
  // edge.
  if (!m_image || lx < 0 || ly < 0 || lx >= m_w || ly >= m_h) return 0;
  const BYTE *row = GetWAPIXRow(ly, m_image);
  if (!row) return 0;
  int v = 0;
  bool masked = true;
  switch (m_type) {
    case 16: v = (11 * row[3 * lx] + 59 * row[3 * lx + 1] + 30 * row[3 * lx + 2]) / 100; break;
    case 64: {
      const WORD *p = reinterpret_cast<const WORD *>(row) + 3 * lx;
      // Dividing by 100 * 256 brings 16-bit values to the 0 to 255 range: white, 65535, gives 255.
      v = int((11LL * p[0] + 59LL * p[1] + 30LL * p[2]) / 25600);
      break;
    }
    case 32: v = reinterpret_cast<const WORD *>(row)[lx] / 256; break;
    case 8: v = row[lx]; break;
    default: {
      masked = false;
      // Pixels are packed from the high bits down: with two to a byte, an even column is the high
      // half.
      int index = m_type == 4 ? row[lx] : m_type == 2 ? (lx & 1 ? row[lx / 2] & 15 : row[lx / 2] >> 4)
                                                      : (row[lx / 8] >> (7 - (lx & 7))) & 1;
      if (index >= m_palCount) return 0;
      const PALETTEENTRY &e = m_palette[index];
      return (30 * e.peRed + 59 * e.peGreen + 11 * e.peBlue) / 100;
    }
  }
  if (masked && m_mask) {
    const BYTE *mr = GetWAPIXRow(ly, m_mask);
    // Masked-out areas fade to black: a value of 200 under mask 128 becomes 100.
    if (mr) v = v * mr[lx] / 255;
  }
  return v;
}

namespace {

// Smooths n values in place with a forward and a backward recursive pass, so the cost does not
// grow with the blur. The stride lets the same code run along rows (1) and columns (n).
void Gauss1D(int *p, int n, int stride, double B, double b0, double b1, double b2, double b3) {
  std::vector<double> w(size_t(n) + 6);
  // three copies of the first value before, three of the last after
  for (int i = 0; i < 3; i++) w[size_t(i)] = p[0];
  for (int i = 0; i < n; i++) w[size_t(i) + 3] = p[size_t(i) * stride];
  for (int i = 0; i < 3; i++) w[size_t(n) + 3 + size_t(i)] = p[size_t(n - 1) * stride];
  std::vector<double> f(w.size());
  for (size_t i = 0; i < w.size(); i++) {
    // Before the start, the first value stands in for earlier results, so a flat line stays flat.
    double a1 = i >= 1 ? f[i - 1] : w[0], a2 = i >= 2 ? f[i - 2] : w[0], a3 = i >= 3 ? f[i - 3] : w[0];
    f[i] = B * w[i] + (b1 * a1 + b2 * a2 + b3 * a3) / b0;
  }
  std::vector<double> g(w.size());
  for (size_t k = w.size(); k-- > 0;) {
    size_t last = w.size() - 1;
    double a1 = k + 1 <= last ? g[k + 1] : f[last], a2 = k + 2 <= last ? g[k + 2] : f[last],
           a3 = k + 3 <= last ? g[k + 3] : f[last];
    g[k] = B * f[k] + (b1 * a1 + b2 * a2 + b3 * a3) / b0;
  }
  for (int i = 0; i < n; i++) p[size_t(i) * stride] = int(g[size_t(i) + 3] + 0.5);
}

}  // namespace

void SmartSelectTracer::EdgeMap(int cx, int cy) {
  const int r = m_r, n = 2 * r + 1;
  std::vector<int> &p = m_window;
  p.assign(size_t(n) * n, 0);
  // Window cell (i, j) is image point (cx - r + j, cy - r + i); taking off m_x and m_y turns it
  // into layer coordinates.
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) p[size_t(i) * n + j] = Sample(cx - r + j - m_x, cy - r + i - m_y);
  // smoothing
  double c = std::clamp(m_smooth, 0.0, 20.0);
  // SetStyle's range gives a sigma between about 0.52 and 2.45.
  double sigma = c * 6.5 / 20 + 0.5;
  double q = sigma > 2.5 ? 0.98711 * sigma - 0.96330 : 3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * sigma);
  double b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
  double b1 = 2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q;
  double b2 = -(1.4281 * q * q + 1.26661 * q * q * q);
  double b3 = 0.422205 * q * q * q;
  // Chosen so that B and the three feedback weights sum to 1, which keeps the overall brightness.
  double B = 1 - (b1 + b2 + b3) / b0;
  for (int i = 0; i < n; i++) Gauss1D(&p[size_t(i) * n], n, 1, B, b0, b1, b2, b3);
  for (int j = 0; j < n; j++) Gauss1D(&p[size_t(j)], n, n, B, b0, b1, b2, b3);
  // gradient
  auto P = [&](int x, int y) { return double(p[size_t(y) * n + x]); };
  std::vector<double> gx(p.size()), gy(p.size()), m(p.size());
  // The outermost cells lack neighbours for the 3 x 3 kernel and keep a gradient of 0.
  for (int y = 1; y < n - 1; y++)
    for (int x = 1; x < n - 1; x++) {
      size_t k = size_t(y) * n + x;
      gx[k] = (P(x + 1, y - 1) + 2 * P(x + 1, y) + P(x + 1, y + 1)) - (P(x - 1, y - 1) + 2 * P(x - 1, y) + P(x - 1, y + 1));
      gy[k] = (P(x - 1, y + 1) + 2 * P(x, y + 1) + P(x + 1, y + 1)) - (P(x - 1, y - 1) + 2 * P(x, y - 1) + P(x + 1, y - 1));
      m[k] = std::sqrt(gx[k] * gx[k] + gy[k] * gy[k]);
    }
  // non-maximum suppression
  std::vector<double> strength(p.size(), 0);
  auto M = [&](int x, int y) { return m[size_t(y) * n + x]; };
  for (int y = 1; y < n - 1; y++)
    for (int x = 1; x < n - 1; x++) {
      size_t k = size_t(y) * n + x;
      double X = gx[k], Y = gy[k], mm = m[k], D, C, Bv;
      double N = M(x, y - 1), S = M(x, y + 1), W = M(x - 1, y), E = M(x + 1, y);
      double NW = M(x - 1, y - 1), NE = M(x + 1, y - 1), SW = M(x - 1, y + 1), SE = M(x + 1, y + 1);
      // The gradient's direction picks two neighbours on each side, and C and Bv are the
      // magnitudes interpolated between them. All sides are multiplied by the larger gradient
      // component, which avoids a division.
      if (X * Y > 0) {
        if (std::fabs(Y) > std::fabs(X)) {
          D = std::fabs(Y * mm), C = X * NW + N * (Y - X), Bv = X * SE + S * (Y - X);
        } else {
          D = std::fabs(X * mm), C = Y * NW + W * (X - Y), Bv = Y * SE + E * (X - Y);
        }
      } else if (std::fabs(Y) > std::fabs(X)) {
        D = std::fabs(Y * mm), C = X * SW - (X + Y) * S, Bv = X * NE - (X + Y) * N;
      } else {
        D = std::fabs(X * mm), C = Y * SW - (X + Y) * W, Bv = Y * NE - (X + Y) * E;
      }
      // One comparison is strict and the other is not, so of two equal neighbours across an edge
      // one survives. The factor 20 makes the thresholds below, 1000 and 800, equal to gradients
      // of 50 and 40.
      strength[k] = std::fabs(Bv) <= D && std::fabs(C) < D ? 20 * mm : 0;
    }
  // hysteresis: each trace follows the first unmarked strong-enough neighbour
  std::fill(p.begin(), p.end(), 0);
  static const int dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      if (p[size_t(y) * n + x] || strength[size_t(y) * n + x] < 1000.0) continue;
      int tx = x, ty = y;
      for (;;) {
        size_t k = size_t(ty) * n + tx;
        // Traced cells have a strength of at least 800, so the mark comes out as 255, above the
        // 127 Snap asks for.
        int v = int(std::clamp(strength[k], 0.0, 255.0));
        for (size_t e = k; e < k + 3 && e < p.size(); e++) p[e] = v;  // the pixel and the next two
        int next = -1;
        for (int d = 0; d < 8 && next < 0; d++) {
          int ux = tx + dx[d], uy = ty + dy[d];
          if (ux < 0 || uy < 0 || ux >= n || uy >= n) continue;
          size_t u = size_t(uy) * n + ux;
          // Marked cells are not entered again, so each step uses up a cell and the trace must
          // end.
          if (!p[u] && strength[u] >= 800.0) next = d;
        }
        if (next < 0) break;
        tx += dx[next], ty += dy[next];
      }
    }
}

POINT SmartSelectTracer::Snap(POINT pt) {
  EdgeMap(pt.x, pt.y);
  const int r = m_r, n = 2 * r + 1;
  auto mark = [&](int ox, int oy) { return m_window[size_t(r + oy) * n + size_t(r + ox)]; };
  // Walks square rings outwards, clockwise from the top left corner, each side leaving its last
  // corner to the next. The first mark wins; the centre and the outermost ring are not tested, and
  // with none found the point is returned unchanged.
  for (int i = 1; i <= r - 1; i++) {
    for (int ox = -i; ox <= i - 1; ox++)
      if (mark(ox, -i) > 127) return {pt.x + ox, pt.y - i};
    for (int oy = -i; oy <= i - 1; oy++)
      if (mark(i, oy) > 127) return {pt.x + i, pt.y + oy};
    for (int ox = i; ox >= -i + 1; ox--)
      if (mark(ox, i) > 127) return {pt.x + ox, pt.y + i};
    for (int oy = i; oy >= -i + 1; oy--)
      if (mark(-i, oy) > 127) return {pt.x - i, pt.y + oy};
  }
  return pt;
}

void SmartSelectTracer::Anchor(POINT pt) {
  POINT s = Snap(pt);
  // The first anchor becomes a finished segment of one point; later ones close the current
  // segment.
  if (m_current.empty()) {
    m_finished.push_back({s});
  } else {
    m_finished.push_back(m_current);
    m_finished.back().push_back(s);
  }
  // The next segment starts at the anchor that ended the last one, so Points lists that position
  // twice.
  m_current.assign(1, s);
}

void SmartSelectTracer::FreePoint(POINT pt) {
  POINT s = Snap(pt);
  // Free movement is ignored until an anchor has been set.
  if (m_finished.empty() && m_current.empty()) return;
  if (!m_current.empty()) {
    POINT a = m_current.front(), b = m_current.back();
    long long dx = b.x - a.x, dy = b.y - a.y;
    // Once the ends are far enough apart the segment is closed, and its last point moves on to
    // open the next. With a segment length of 10 the limit is 100, which (0,0) to (6,8) just
    // meets. The new point itself is not added in this call.
    if (dx * dx + dy * dy >= m_limit) {
      POINT kept = b;
      m_current.pop_back();
      m_finished.push_back(m_current);
      m_current.assign(1, kept);
      return;
    }
    // Points in the same row or column as the last one are skipped.
    if (s.x == b.x || s.y == b.y) return;
  }
  m_current.push_back(s);
}

void SmartSelectTracer::DeleteKey() {
  // With a trail under way, just that trail is removed. Otherwise the last finished segment goes,
  // but the first one always stays.
  if (m_current.size() < 2) {
    if (m_finished.size() >= 2) m_finished.pop_back();
  }
  m_current.clear();
}

std::vector<POINT> SmartSelectTracer::Points() const {
  std::vector<POINT> all;
  for (auto &seg : m_finished) all.insert(all.end(), seg.begin(), seg.end());
  all.insert(all.end(), m_current.begin(), m_current.end());
  return all;
}
