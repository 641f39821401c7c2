// Row sources and the 2x zoom with its tables (declarations in rowsource.h).
#include "rowsource.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace {

// Piecewise linear through (x, y) anchors, x rising.
double RsThrough(const double (*pts)[2], int n, double x) {
  if (x <= pts[0][0]) return pts[0][1];
  for (int i = 1; i < n; ++i)
    if (x <= pts[i][0])
      return pts[i - 1][1] + (pts[i][1] - pts[i - 1][1]) * (x - pts[i - 1][0]) / (pts[i][0] - pts[i - 1][0]);
  return pts[n - 1][1];
}

struct RsZoomTables {
  BYTE q[511];      // by d + 255
  int8_t a[509];    // by k + 254
  int8_t b[509];
  int16_t c[475];   // by s + 120

  RsZoomTables() {
    // the quantizer: 0 for no difference, even codes rising with a positive difference, odd
    // codes rising with the magnitude of a negative one (interpolated over log2 of it)
    static const double up[][2] = {{0, 60}, {1, 80}, {3, 128}, {4, 154}, {6, 204}, {std::log2(255.0), 254}};
    static const double down[][2] = {{0, 39}, {1, 71}, {3, 125}, {4, 151}, {6, 203}, {std::log2(255.0), 253}};
    q[255] = 0;
    int lastUp = 0, lastDown = 1;
    for (int d = 1; d <= 255; ++d) {
      int e = int(std::lround(RsThrough(up, 6, std::log2(double(d))) / 2)) * 2;
      int o = int(std::lround((RsThrough(down, 6, std::log2(double(d))) - 1) / 2)) * 2 + 1;
      lastUp = e = std::max(e, lastUp);
      lastDown = o = std::max(o, lastDown);
      q[255 + d] = BYTE(e);
      q[255 - d] = BYTE(o);
    }
    // the step tables: -120 for odd differences and from -1 up; k + 136 up to -114; then each
    // table's slower rise, both ending 64, 52, 28, -60 at -8, -6, -4, -2
    static const double ra[][2] = {{-114, 22}, {-80, 54}, {-64, 70}, {-28, 100}, {-24, 100}, {-10, 74}, {-8, 64}};
    static const double rb[][2] = {{-114, 22}, {-80, 54}, {-64, 56}, {-30, 64}, {-10, 72}, {-8, 64}};
    for (int k = -254; k <= 254; ++k) {
      int va = -120, vb = -120;
      if (k < -1 && !(k & 1)) {
        if (k <= -114) {
          va = vb = k + 136;
        } else if (k >= -6) {
          va = vb = k == -6 ? 52 : k == -4 ? 28 : -60;
        } else {
          va = int(std::lround(RsThrough(ra, 7, k)));
          vb = int(std::lround(RsThrough(rb, 6, k)));
        }
      }
      a[k + 254] = int8_t(va);
      b[k + 254] = int8_t(vb);
    }
    // the correction: 0 up to 134, then pairs (2n + 1, 2n + 2) of one magnitude, odd negative
    static const double mag[][2] = {{215, 5}, {297, 42}, {329, 101}, {341, 141}, {353, 195}};
    for (int s = -120; s <= 354; ++s) {
      int v = 0;
      if (s >= 135) {
        const int odd = (s & 1) ? s : s - 1;
        int m = odd < 175 ? 1 : odd < 195 ? 2 : odd < 207 ? 3 : odd < 215 ? 4 : int(std::lround(RsThrough(mag, 5, odd)));
        v = (s & 1) ? -m : m;
      }
      c[s + 120] = int16_t(v);
    }
  }
};

const RsZoomTables &RsTables() {
  static const RsZoomTables t;
  return t;
}

}  // namespace

namespace zoomtables {

int Quantize(int d) { return RsTables().q[d + 255]; }
int StepA(int k) { return RsTables().a[k + 254]; }
int StepB(int k) { return RsTables().b[k + 254]; }
int Correction(int s) { return RsTables().c[s + 120]; }

void Step(int x, int y, int p, int &s, BYTE &first, BYTE &second) {
  const RsZoomTables &t = RsTables();
  const int qb = t.q[y - p + 255], qa = t.q[x - p + 255];
  const int k = qa - qb;
  s = qb + (s < qb ? t.a[k + 254] : t.b[k + 254]);
  const int e = t.c[s + 120];
  // the pair steps apart across an edge; near black or white it stops there rather than
  // wrapping round to the other end
  first = BYTE(std::clamp(x - (e >> 1), 0, 255));
  second = BYTE(std::clamp(x + ((e + 1) >> 1), 0, 255));
}

}  // namespace zoomtables

// ---- WAImage

WAImage::WAImage(ZkWA2000::WA *wa) {
  if (!wa) return;
  wa->AddRef();
  m_wa = wa;
  m_access = wa->GetReadAccess();
  m_type = wa->GetType();
  m_width = wa->GetW();
  m_height = wa->GetH();
  m_rowsLeft = m_height;
  m_bpp = m_type == 64 ? 3 : m_type == 32 ? 1 : wa->GetBPP() / 8;
  m_bytesPerRow = m_width * m_bpp;
  if (!m_bpp) m_rowsLeft = 0;
}

WAImage::~WAImage() {
  m_access = {};
  if (m_wa) m_wa->Release();
}

void WAImage::GetRow(BYTE *dst) {
  if (m_rowsLeft <= 0 || !m_access || !dst) return;
  const int fromTop = m_height - m_rowsLeft;
  --m_rowsLeft;
  const BYTE *src = m_access->GetReadRow(m_height - 1 - fromTop);  // rows are stored bottom up
  if (!src) return;
  if (m_type == 32 || m_type == 64) {
    for (int i = 0; i < m_bytesPerRow; ++i) dst[i] = src[2 * i + 1];
  } else {
    memcpy(dst, src, size_t(m_bytesPerRow));
  }
}

// ---- HZoom

HZoom::HZoom(Image *source) : m_src(source) {
  m_rowsLeft = std::abs(source->GetRowsLeft());
  m_bpp = source->GetBytesPerPixel();
  const size_t w = size_t(std::max(source->GetWidth(), 0));
  m_in.assign((w + 1) * size_t(m_bpp), 0);
  m_out.assign((2 * w + 1) * size_t(m_bpp), 0);
}

void HZoom::GetRow(BYTE *dst) {
  if (m_rowsLeft <= 0 || !dst) return;
  --m_rowsLeft;
  const int w = m_src->GetWidth(), n = m_bpp;
  if (w <= 0 || n <= 0) return;
  m_src->GetRow(m_in.data());
  memcpy(&m_in[size_t(w) * n], &m_in[size_t(w - 1) * n], size_t(n));  // the last pixel once more
  memcpy(m_out.data(), m_in.data(), size_t(n));                       // the first as the last output
  int state[3] = {0, 0, 0};
  for (int i = 0; i < w; ++i) {
    for (int ch = 0; ch < n; ++ch) {
      const size_t at = size_t(i) * n + ch;
      // output 2i + 1 of the previous pixel (or the starting copy) is the last output
      const int p = m_out[size_t(2 * i) * n + ch];
      BYTE first, second;
      zoomtables::Step(m_in[at], m_in[at + n], p, state[ch], first, second);
      m_out[size_t(2 * i + 1) * n + ch] = first;
      m_out[size_t(2 * i + 2) * n + ch] = second;
    }
  }
  memcpy(dst, &m_out[size_t(n)], size_t(2 * w) * n);
}

// ---- VZoom

VZoom::VZoom(Image *source) : m_src(source) {
  m_rowsLeft = std::abs(2 * source->GetHeight());
  m_bpp = source->GetBytesPerPixel();
  const size_t bytes = size_t(std::max(source->GetWidth(), 0)) * size_t(std::max(m_bpp, 0));
  m_cur.assign(bytes, 0);
  m_next.assign(bytes, 0);
  m_pending.assign(bytes, 0);
  m_state.assign(bytes, 0);
}

void VZoom::GetRow(BYTE *dst) {
  if (m_rowsLeft <= 0 || !dst) return;
  const bool odd = m_rowsLeft & 1;
  --m_rowsLeft;
  if (odd) {
    memcpy(dst, m_pending.data(), m_pending.size());
    return;
  }
  if (!m_started) {
    m_started = true;
    m_src->GetRow(m_cur.data());
    if (m_src->GetRowsLeft() > 0)
      m_src->GetRow(m_next.data());
    else
      m_next = m_cur;
    m_pending = m_cur;
  } else {
    m_cur.swap(m_next);
    if (m_src->GetRowsLeft() > 0)
      m_src->GetRow(m_next.data());
    else
      m_next = m_cur;
  }
  for (size_t i = 0; i < m_cur.size(); ++i) {
    int s = m_state[i];
    BYTE first, second;
    zoomtables::Step(m_cur[i], m_next[i], m_pending[i], s, first, second);
    m_state[i] = int16_t(s);
    dst[i] = first;
    m_pending[i] = second;
  }
}
