// The paint brush's dab engine: tip-shape masks (six shapes or a registered shape image),
// the soft edge, rotation and dithering, papers, colour variation, the paint logics and the
// compositing of each dab into the stroke layer with its coverage.
#include "brush.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <hostapi.h>
#include <lvex40doc.h>
#include <lvex40view.h>
#include <pixelhelp.h>
#include <psgauss.h>

using ZkWA2000::WA;

// Builds a brush tip as an 8-bit mask and lays it down dab by dab. BuildDabMasks draws and softens
// the tip in m_pShapeMask, rotation goes from there to m_pRotMask, and m_pDabMask holds the final,
// possibly dithered copy that the painting loops read. Stale flags put off rebuilding until
// Prepare, and PrepareDabMaskForDab renews the last two masks for tips that change with each dab.
// PaintDab grows the layer, readies the stroke layer and lets PaintDabOnLayer write colour,
// coverage and the extra plane, while RenderDab blends the same tip straight into buffers its
// caller supplies.
IMPLEMENT_DYNAMIC(CPaintBrush, brush)

CPaintBrush::CPaintBrush(const char *nameKey, int commandId, int width) {
  lstrcpynA(m_szName, nameKey ? nameKey : "", sizeof m_szName);
  m_nCommandID = commandId;
  m_nSize = m_nDefaultSize = m_nBaseSize = width;
  // Sines and cosines as whole numbers scaled by 4096, so rotation needs no floating point per
  // pixel. The conversion truncates: the cosine of 0 is 4096, but the sine of 90 comes out as 4095
  // because the shortened pi stays just below a right angle.
  for (int d = 0; d <= 360; ++d) m_sinTable[d] = int(std::sin(d * 3.14159 / 180) * 4096);
  for (int d = 0; d < 360; ++d) m_cosTable[d] = int(std::cos(d * 3.14159 / 180) * 4096);
  m_strCaption = PaintText(10082);
  m_hCursor = ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(0x102));
}

CPaintBrush::~CPaintBrush() {
  delete[] m_pDabMask;
  delete[] m_pRotMask;
  m_pDabMask = m_pRotMask = nullptr;
}

// ---- set-up --------------------------------------------------------------------------------

int CPaintBrush::Prepare() {
  brush::Prepare();
  // The double modulo brings a negative angle into the table, so -30 reads entry 330.
  m_nCos = m_cosTable[((m_nAngle % 360) + 360) % 360];
  m_nSin = m_sinTable[((m_nAngle % 360) + 360) % 360];
  // The slashes lay their dabs further apart; the tool's own spacing comes back with the
  // next stroke of another shape.
  if (m_nShape == 4 || m_nShape == 5) {
    // Saved only on the change to a slash; saving again on the next slash stroke would store 20 as
    // the tool's own spacing.
    if (!m_bSlashSpacing) m_nPlainSpacing = m_nSpacing;
    m_bSlashSpacing = 1;
    m_nSpacing = 20;
  } else if (m_bSlashSpacing) {
    m_nSpacing = m_nPlainSpacing;
    m_bSlashSpacing = 0;
  }
  // The result is not checked: if the paper cannot be loaded, the stroke goes on without one, and
  // the flag stays set so the next Prepare tries again.
  if (m_bPaperStale) LoadPaper(m_nPaper ? static_cast<const char *>(m_strPaper) : nullptr);
  if (m_bMasksStale) return BuildDabMasks();
  return 1;
}

// A nonzero flag only marks the masks as stale, leaving the rebuild to the next Prepare; with zero
// they are built at once.
int CPaintBrush::UpdateSize(int flag) {
  brush::UpdateSize(flag);
  m_bMasksStale = 1;
  return flag ? 1 : BuildDabMasks();
}

int CPaintBrush::AllocMasks(int w, int h) {
  // At an unchanged size only the shape mask needs clearing, since BuildDabMasks draws just the
  // set pixels there and overwrites the other two in full.
  if (w == m_nMaskW && h == m_nMaskH && m_pShapeMask && m_pDabMask && m_pRotMask) {
    std::memset(m_pShapeMask, 0, size_t(w) * size_t(h));
    return 1;
  }
  delete[] m_pShapeMask;
  delete[] m_pDabMask;
  delete[] m_pRotMask;
  m_pShapeMask = m_pDabMask = m_pRotMask = nullptr;
  // The recorded size is zeroed before allocating, so after a failure the next call does not take
  // the old size for valid buffers.
  m_nMaskW = m_nMaskH = 0;
  if (w <= 0 || h <= 0) return 1;
  const size_t n = size_t(w) * size_t(h);
  m_pShapeMask = new (std::nothrow) BYTE[n]();
  m_pDabMask = new (std::nothrow) BYTE[n]();
  m_pRotMask = new (std::nothrow) BYTE[n]();
  if (!m_pShapeMask || !m_pDabMask || !m_pRotMask) {
    delete[] m_pShapeMask;
    delete[] m_pDabMask;
    delete[] m_pRotMask;
    m_pShapeMask = m_pDabMask = m_pRotMask = nullptr;
    return 0;
  }
  m_nMaskW = w;
  m_nMaskH = h;
  return 1;
}

int CPaintBrush::BuildDabMasks() {
  const int W = m_nDabW, H = m_nDabH, e = m_nEdge;
  // A tip less than 4 pixels wide or high is drawn as a plain rectangle whatever shape is chosen.
  int shape = (W < 4 || H < 4) ? 0 : m_nShape;
  if (W <= 0 || H <= 0) return 0;
  if (static_cast<long long>(W) * H > (1LL << 30)) return 0;
  if (!AllocMasks(W, H)) return 0;
  BYTE *m = m_pShapeMask;
  // The shape keeps e pixels clear on each side, room for the soft edge to spread into.
  const int x0 = e, x1 = W - e, y0 = e, y1 = H - e;  // inner area, ends exclusive
  const int hw = W / 2, hh = H / 2;
  switch (shape) {
    case 0:
      for (int j = y0; j < y1; ++j)
        if (x1 > x0) std::memset(m + size_t(j) * W + x0, 255, size_t(x1 - x0));
      break;
    case 1:
    case 3: {
      // The squared radius is the mean of the squared half sides: a 20 by 20 tip without an edge
      // gives (100 + 100) / 2 = 100, radius 10. An oblong tip still gets a circle, cut off at the
      // inner area.
      const long long g = ((long long)(hw - e) * (hw - e) + (long long)(hh - e) * (hh - e)) / 2;
      for (int j = y0; j < y1; ++j) {
        // Shape 3 halves each row's distance from the middle, squashing the circle: with H = 20,
        // rows 0 to 19 land on rows 5 to 14.
        const int row = shape == 1 ? j : hh + (j - hh) / 2;
        for (int i = x0; i < x1; ++i) {
          const long long dy = j - hh, dx = i - hw;
          if (dy * dy + dx * dx < g) m[size_t(row) * W + i] = 255;
        }
      }
      break;
    }
    case 2:
      for (int j = y0; j < y1; ++j) {
        // The same halving as for shape 3, giving a full-width bar about half the tip's height.
        const int row = hh + (j - hh) / 2;
        if (x1 > x0) std::memset(m + size_t(row) * W + x0, 255, size_t(x1 - x0));
      }
      break;
    case 4:
    case 5: {
      // The stroke reaches a tenth of the shorter side to either side of the diagonal: a 40 by 40
      // tip gives f = 4, up to 9 pixels in a row. Shape 4 falls from top left to bottom right,
      // shape 5 from top right to bottom left.
      const int f = (W < H ? W : H) / 10;
      for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i) {
          const int d = shape == 4 ? j - i : W - 1 - i - j;
          if (std::abs(d) <= f) m[size_t(j) * W + i] = 255;
        }
      break;
    }
    default:
      if (!LoadShape(m_strShape)) return 0;
      break;
  }
  // SoftenMask takes its strength in tenths of a pixel, hence the factor 10.
  if (e) SoftenMask(0, 0, W, H, m, e * 10);
  if (m_nAngle != 0) {
    RotateDabMask();
  } else {
    // Both copies are needed even without an angle: PrepareDabMaskForDab dithers from m_pRotMask
    // into m_pDabMask when the edge is random.
    std::memcpy(m_pRotMask, m, size_t(W) * H);
    std::memcpy(m_pDabMask, m, size_t(W) * H);
  }
  // Reached only on success, so a failed build is tried again by the next Prepare.
  m_bMasksStale = 0;
  return 1;
}

// ---- the soft edge -------------------------------------------------------------------------

bool SoftenMask(int x0, int y0, int x1, int y1, BYTE *mask, int strength) {
  const int w = x1 - x0, h = y1 - y0;
  if (!mask || w <= 0 || h <= 0) return false;
  const int n = w > h ? w : h;
  std::vector<double> in, yp, ym;
  // All working memory is taken before the mask is touched, so running out leaves the mask as it
  // was.
  try {
    in.resize(size_t(n) + 8);
    yp.resize(size_t(n) + 8);
    ym.resize(size_t(n) + 8);
  } catch (...) {
    return false;
  }
  double p[5], m[5], d[5], da[5], bc[5], ba[5];
  // Chosen so that the Gaussian falls to 1/255 of its peak one pixel beyond the edge width. An
  // edge of 5 arrives as strength 50 and gives 6 / 3.33, a sigma of about 1.8.
  const double sigma = (std::fabs(strength * 0.1) + 1) / std::sqrt(2 * std::log(255.0));
  plugsupport::ComputeGaussCoefficients(p, m, d, da, bc, ba, sigma);
  // one line of count samples, stride apart
  auto line = [&](BYTE *at, int count, size_t stride) {
    // The line is copied out first because the result is written back over the same samples.
    // Samples beyond either end count as zero, so the tip fades towards its border.
    for (int k = 0; k < count; ++k) in[size_t(k)] = at[size_t(k) * stride];
    auto X = [&](int k) { return k >= 0 && k < count ? in[size_t(k)] : 0.0; };
    auto P = [&](int k) { return k >= 0 ? yp[size_t(k)] : 0.0; };
    auto M = [&](int k) { return k < count ? ym[size_t(k)] : 0.0; };
    // One pass runs forwards and one backwards, each feeding on its own earlier results, and their
    // sum is the blurred line. The cost per sample therefore does not grow with sigma.
    for (int k = 0; k < count; ++k)
      yp[size_t(k)] = p[0] * X(k) + p[1] * X(k - 1) + p[2] * X(k - 2) + p[3] * X(k - 3) - d[1] * P(k - 1) -
                      d[2] * P(k - 2) - d[3] * P(k - 3) - d[4] * P(k - 4);
    for (int k = count - 1; k >= 0; --k)
      ym[size_t(k)] = m[1] * X(k + 1) + m[2] * X(k + 2) + m[3] * X(k + 3) + m[4] * X(k + 4) - d[1] * M(k + 1) -
                      d[2] * M(k + 2) - d[3] * M(k + 3) - d[4] * M(k + 4);
    for (int k = 0; k < count; ++k) {
      long v = std::lround(yp[size_t(k)] + ym[size_t(k)]);
      at[size_t(k) * stride] = BYTE(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  };
  // A Gaussian can be split by axis, so blurring the rows and then the columns gives the
  // two-dimensional blur. The rows must be packed, w bytes each.
  for (int j = 0; j < h; ++j) line(mask + size_t(j) * w, w, 1);
  for (int i = 0; i < w; ++i) line(mask + i, h, size_t(w));
  return true;
}

// ---- shapes and papers ---------------------------------------------------------------------

namespace {
// The bounds of an 8-bit grey image's non-zero pixels; empty for another type or no pixel.
RECT DabShapeBounds(WA *img) {
  RECT r{0, 0, 0, 0};
  if (!img || img->GetType() != 8) return r;
  auto acc = img->GetReadAccess();
  int l = INT32_MAX, t = INT32_MAX, rr = -1, b = -1;
  for (int y = 0; y < img->GetH(); ++y) {
    const BYTE *row = acc->GetReadRow(y);
    for (int x = 0; x < img->GetW(); ++x)
      if (row[x]) {
        if (x < l) l = x;
        if (x > rr) rr = x;
        if (y < t) t = y;
        // Rows are visited from the top down, so the last row with a set pixel stays in b and
        // needs no comparison.
        b = y;
      }
  }
  if (rr < 0) return r;
  return RECT{l, t, rr + 1, b + 1};
}
}  // namespace

int CPaintBrush::LoadShape(const char *fileName) {
  if (!m_pShapeMask) return 0;
  WA *img = PaintHost()->LoadImageFromProgramDir(fileName);
  if (!img) return 0;
  const int W = m_nDabW, H = m_nDabH, e = m_nEdge;
  RECT b = DabShapeBounds(img);
  // A blank image, or one that is not 8-bit grey, gives an empty tip and still counts as loaded.
  if (b.right <= b.left) {
    std::memset(m_pShapeMask, 0, size_t(W) * H);
    img->Release();
    return 1;
  }
  const int iw = W - 2 * e, ih = H - 2 * e;
  const int bw = b.right - b.left, bh = b.bottom - b.top;
  if (iw > 0 && ih > 0) {
    auto acc = img->GetReadAccess();
    for (int r = 0; r < ih; ++r) {
      // Nearest-pixel scaling of the used area to the inner tip: 50 source rows over 100 tip rows
      // put row 99 on source row 49. As r stays below ih, the result never reaches bh. The wide
      // type keeps the product from overflowing.
      const int sy = b.top + int(static_cast<long long>(r) * bh / ih);
      const BYTE *row = acc->GetReadRow(sy);
      BYTE *dst = m_pShapeMask + size_t(r + e) * W + e;
      for (int c = 0; c < iw; ++c) dst[c] = row[b.left + int(static_cast<long long>(c) * bw / iw)];
    }
  }
  // The pixel access lived in the block above and is gone by now, ahead of the image it reads.
  img->Release();
  return 1;
}

int CPaintBrush::LoadPaper(const char *fileName) {
  // The access goes before the image it belongs to.
  m_pixPaper = nullptr;
  if (m_pPaperWA) m_pPaperWA->Release();
  m_pPaperWA = nullptr;
  // No name means no paper, which is a valid setting and clears the stale flag.
  if (!fileName || !*fileName) {
    m_bPaperStale = 0;
    return 1;
  }
  WA *img = PaintHost()->LoadImageFromProgramDir(fileName);
  // The painting loops read one byte per pixel and take coordinates modulo the paper's width and
  // height, so another type or a zero size is refused.
  if (img && (img->GetType() != 8 || img->GetW() <= 0 || img->GetH() <= 0)) {
    img->Release();
    img = nullptr;
  }
  if (!img) return 0;
  m_pPaperWA = img;
  m_pixPaper = img->GetAccess();
  if (!m_pixPaper) {
    m_pPaperWA->Release();
    m_pPaperWA = nullptr;
    return 0;
  }
  m_bPaperStale = 0;
  return 1;
}

// ---- rotation and dithering ----------------------------------------------------------------

void CPaintBrush::RotateMaskBy(int s, int c) {
  const int W = m_nDabW, H = m_nDabH, hw = W / 2, hh = H / 2;
  for (int j = 0; j < H; ++j) {
    BYTE *dst = m_pRotMask + size_t(j) * W;
    for (int i = 0; i < W; ++i) {
      const long long di = i - hw, dj = j - hh;
      // Works backwards, finding for each destination pixel the shape pixel it comes from, so the
      // result has no holes. Dividing by 4096 undoes the tables' scale, and whatever falls outside
      // the tip's box becomes 0.
      const long long sx = hw + (di * c - dj * s) / 4096;
      const long long sy = hh - (dj * c + di * s) / 4096;
      dst[i] = (sx >= 0 && sx < W && sy >= 0 && sy < H) ? m_pShapeMask[size_t(sy) * W + size_t(sx)] : 0;
    }
  }
}

void CPaintBrush::RotateDabMask() {
  if (!m_pShapeMask || !m_pDabMask || !m_pRotMask) return;
  const int W = m_nDabW, H = m_nDabH;
  const size_t n = size_t(W) * size_t(H);
  // A circle looks the same at any angle, and a tip under 4 pixels is too small to turn.
  if (m_nShape == 1 || W < 4 || H < 4) {
    // nothing to turn; a random edge is dithered all the same
    std::memcpy(m_pRotMask, m_pShapeMask, n);
    if (m_bEdgeRandom)
      DitherMask(0, 0, W, H, m_pDabMask, m_pRotMask);
    else
      std::memcpy(m_pDabMask, m_pShapeMask, n);
    return;
  }
  int s = m_nSin, c = m_nCos;
  if (m_nAngleMode == 1 || m_nAngleMode == 2) {
    int a;
    if (m_nAngleMode == 1) {
      // The y difference is reversed because screen rows count downwards: a stroke going straight
      // up from y = 50 to 40 gives atan2(10, 0), so 90 degrees.
      const double t = std::atan2(double(m_ptLastDab.y - m_ptCur.y), double(m_ptCur.x - m_ptLastDab.x));
      a = int(t * 57.29582790879778);
      if (a < 0) a += 360;
      a %= 360;
    } else {
      a = rand() % 360;
    }
    // Only the local pair is replaced, so the fixed angle in m_nSin and m_nCos survives.
    s = m_sinTable[a];
    c = m_cosTable[a];
  }
  RotateMaskBy(s, c);
  if (m_bEdgeRandom)
    DitherMask(0, 0, W, H, m_pDabMask, m_pRotMask);
  else
    std::memcpy(m_pDabMask, m_pRotMask, n);
}

void DitherMask(int x0, int y0, int x1, int y1, BYTE *dst, const BYTE *src) {
  if (!dst || !src || x1 <= x0 || y1 <= y0) return;
  const size_t n = size_t(x1 - x0) * size_t(y1 - y0);
  for (size_t k = 0; k < n; ++k) {
    const BYTE v = src[k];
    // Solid and empty pixels are kept, so only the soft edge turns grainy. A value of 128 becomes
    // 255 for 129 of the 256 possible draws.
    if (v == 0 || v == 255)
      dst[k] = v;
    else
      dst[k] = (rand() & 255) <= v ? 255 : 0;
  }
}

// Has to run once for each dab before m_pDabMask is read. With a fixed angle and no random edge it
// does nothing, and the mask from BuildDabMasks serves for the whole stroke.
void CPaintBrush::PrepareDabMaskForDab() {
  if (m_nAngleMode == 1 || m_nAngleMode == 2)
    RotateDabMask();
  else if (m_bEdgeRandom && m_pRotMask && m_pDabMask)
    // a random edge dithers the mask as rotated, so a fixed angle keeps its rotation
    DitherMask(0, 0, m_nDabW, m_nDabH, m_pDabMask, m_pRotMask);
}

void CPaintBrush::VaryColor(int *r, int *g, int *b) {
  if (!m_nHueVariation && !m_nValueVariation && !m_nSaturationVariation) return;
  int H, S, V;
  RgbToHsv(*r, *g, *b, &H, &S, &V);
  // The shift runs from -127 to 127, scaled by a percentage: at 50 the value moves by at most 63.
  // Value and saturation stop at their limits.
  V += (rand() % 255 - 127) * m_nValueVariation / 100;
  V = V < 0 ? 0 : (V > 255 ? 255 : V);
  S += (rand() % 255 - 127) * m_nSaturationVariation / 100;
  S = S < 0 ? 0 : (S > 255 ? 255 : S);
  // Hue lies on a circle of 1536 steps, so it wraps where the others clamp: 100 shifted by -300
  // becomes 1336.
  H += (rand() % 1536 - 768) * m_nHueVariation / 100;
  if (H > 1536)
    H %= 1536;
  else if (H < 0)
    H += 1536;
  HsvToRgb(H, S, V, r, g, b);
}

// ---- painting ------------------------------------------------------------------------------

int CPaintBrush::PaintDab(int left, int top, int right, int bottom) {
  // Growing comes first because it replaces the image and the access that the choice of src below
  // picks from.
  if (!m_bConfined && !GrowLayer(left, top, right, bottom)) return 0;
  const RECT dab{left, top, right, bottom};
  if (!PrepareStrokeLayer(dab, 0)) return 0;
  ZkWA2000::ReadWA::Access *src = (m_bConfined && m_layerOptions.maskEditing) ? m_pixLayerMask.get() : m_pixEdit.get();
  return PaintDabOnLayer(src, dab, GetRValue(m_crFore), GetGValue(m_crFore), GetBValue(m_crFore));
}

namespace {
// The logic's test and colour for one pixel: false when the pixel is not painted.
bool DabLogic(int logic, int Hb, int Sb, int Vb, int r, int g, int b, int *nr, int *ng, int *nb) {
  int Ht, St, Vt;
  RgbToHsv(r, g, b, &Ht, &St, &Vt);
  // Logics 1 and 2 leave nr, ng and nb alone, so the caller must have put the brush colour there
  // beforehand. The others combine hue, saturation and value of brush and pixel and always paint.
  switch (logic) {
    case 1:
      return Vt > Vb;
    case 2:
      return Vt < Vb;
    case 3:
      HsvToRgb(Hb, Sb, Vt, nr, ng, nb);
      return true;
    case 4:
      HsvToRgb(Ht, St, Vb, nr, ng, nb);
      return true;
    case 5:
      HsvToRgb(Hb, St, Vt, nr, ng, nb);
      return true;
    case 6:
      HsvToRgb(Ht, Sb, Vt, nr, ng, nb);
      return true;
    default:
      return true;
  }
}

// Reads a source pixel's red, green and blue bytes (a 16-bit channel by its high byte).
void DabSourceRgb(const BYTE *row, int type, int x, int *r, int *g, int *b) {
  switch (type) {
    case 8: *r = *g = *b = row[x]; break;
    // Colour is stored blue first. In the 64 layout the high bytes sit at offsets 1, 3 and 5.
    case 16: *b = row[3 * x], *g = row[3 * x + 1], *r = row[3 * x + 2]; break;
    case 32: *r = *g = *b = row[2 * x + 1]; break;
    case 64: *b = row[6 * x + 1], *g = row[6 * x + 3], *r = row[6 * x + 5]; break;
    default: *r = *g = *b = 0;
  }
}

template <typename T>
inline void DabComposite(T *C, int channels, const unsigned N[3], unsigned a, BYTE *Q, bool plain) {
  // A plain stroke has one colour throughout, so it is simply stored and only the coverage grows.
  if (plain) {
    *Q = BYTE(255 - (255 - unsigned(*Q)) * (255 - a) / 255);
    for (int k = 0; k < channels; ++k) C[k] = T(N[k]);
    return;
  }
  const unsigned q = *Q;
  // Over full coverage this is an ordinary blend: N = 200 at a = 51 over C = 100 gives (10200 +
  // 20400) / 255 = 120.
  if (q == 255) {
    if (a == 255)
      for (int k = 0; k < channels; ++k) C[k] = T(N[k]);
    else
      for (int k = 0; k < channels; ++k)
        C[k] = T((static_cast<unsigned long long>(N[k]) * a + static_cast<unsigned long long>(C[k]) * (255 - a)) / 255);
    return;
  }
  if (a == 255) {
    for (int k = 0; k < channels; ++k) C[k] = T(N[k]);
    *Q = 255;
    return;
  }
  // Over partial coverage the old colour counts only as far as it is covered. With q = 102, a =
  // 51, C = 100 and N = 200, D is 33813, the colour 138 and the new coverage 132. D is zero only
  // if both a and q are, and the caller skips a = 0.
  const unsigned long long D = 65025ull - (255ull - a) * (255ull - q);
  for (int k = 0; k < channels; ++k)
    C[k] = T((static_cast<unsigned long long>(N[k]) * a * 255 + static_cast<unsigned long long>(C[k]) * (255 - a) * q) / D);
  *Q = BYTE(D / 255);
}
}  // namespace

int CPaintBrush::PaintDabOnLayer(ZkWA2000::ReadWA::Access *source, const RECT &dab, int R, int G, int B) {
  if (!m_pStrokeLayer || !m_pStrokeWA || !m_pixStroke || !source || !m_pixStrokeAlpha || !m_pDabMask) return 0;
  const int type = m_pStrokeWA->GetType();
  if (type != 8 && type != 16 && type != 32 && type != 64) return 0;
  // The tip follows the stroke's direction here and the first dab has none yet, so it is left out
  // and reported as done.
  if (m_nAngleMode == 1 && m_bFirstDab) return 1;
  unsigned A = 255;
  if ((m_nCommandID == ID_TOOL_PAINTBRUSH || m_nCommandID == ID_TOOL_CLONE) && m_bPressureOpacity) {
    int n, d;
    A = unsigned(PaintHost()->GetTabletPressure(&n, &d));
    if (A > 255) A = 255;
    m_bPressureStale = 1;
  }
  const RECT L = m_layerOptions.rect, S = m_pStrokeLayer->Rect();
  RECT a;
  if (!IntersectImageRect(&a, dab, S)) return 1;
  const bool plain = !m_nLogic && !m_nHueVariation && !m_nValueVariation && !m_nSaturationVariation;
  int r = R, g = G, b = B;
  // Varied once for the whole dab and before the HSV split, so the logics below work with the
  // varied colour.
  VaryColor(&r, &g, &b);
  PrepareDabMaskForDab();
  int Hb = 0, Sb = 0, Vb = 0;
  if (m_nLogic) RgbToHsv(r, g, b, &Hb, &Sb, &Vb);
  // A layer mask is read as 8-bit grey, whatever type the layer's image has.
  const int srcType = m_pEditWA ? ((source == m_pixLayerMask.get()) ? 8 : m_pEditWA->GetType()) : 8;
  const bool wide = type == 32 || type == 64;
  const int channels = (type == 16 || type == 64) ? 3 : 1;
  const int pw = m_pPaperWA ? m_pPaperWA->GetW() : 0, ph = m_pPaperWA ? m_pPaperWA->GetH() : 0;
  const int srcW = m_nEditW, srcH = m_nEditH;
  // Without a selection the coverage is 255 everywhere: the plain 8-bit and 24-bit dab runs
  // without a call a pixel.
  const bool noSelection = !m_pSelMask || !m_pSelMaskWA || !m_pixSelMask;
  if (plain && noSelection && !wide) {
    const BYTE N[3] = {BYTE(channels == 1 ? b : b), BYTE(g), BYTE(r)};
    for (int y = a.top; y < a.bottom; ++y) {
      const int ly = y - L.top;
      BYTE *crow = m_pixStroke->GetWriteRow(y - S.top) + size_t(a.left - S.left) * channels;
      BYTE *qrow = m_pixStrokeAlpha->GetWriteRow(y - S.top) + (a.left - S.left);
      BYTE *xrow = m_pixStrokeExtra ? m_pixStrokeExtra->GetWriteRow(y - S.top) + (a.left - S.left) : nullptr;
      // Starts at the column matching the clipped edge: a dab at -5 cut off at 0 begins with tip
      // column 5.
      const BYTE *mrow = m_pDabMask + size_t(y - dab.top) * size_t(m_nDabW) + (a.left - dab.left);
      const BYTE *prow = (m_pixPaper && ph > 0) ? m_pixPaper->GetReadRow(((ly % ph) + ph) % ph) : nullptr;
      const int n = a.right - a.left;
      if (xrow) {
        if (prow) {
          // The paper column is reduced once and then stepped with a wrap, which saves a division
          // per pixel. Dividing by pw is sound because a paper row exists only with a paper
          // loaded, and LoadPaper refuses empty ones.
          int px = (((a.left - L.left) % pw) + pw) % pw;
          for (int i = 0; i < n; ++i) {
            xrow[i] = BYTE(255 - prow[px]);
            if (++px == pw) px = 0;
          }
        } else {
          std::memset(xrow, 255, size_t(n));
        }
      }
      for (int i = 0; i < n; ++i) {
        const unsigned av = A == 255 ? mrow[i] : unsigned(mrow[i]) * A / 255;
        // Leaves colour and coverage untouched where the tip is empty; the extra plane above has
        // been filled for the full width all the same.
        if (!av) continue;
        qrow[i] = BYTE(255 - (255 - unsigned(qrow[i])) * (255 - av) / 255);
        BYTE *c = crow + size_t(i) * channels;
        if (channels == 3)
          c[0] = N[0], c[1] = N[1], c[2] = N[2];
        else
          c[0] = N[0];
      }
    }
    return 1;
  }
  for (int y = a.top; y < a.bottom; ++y) {
    const int ly = y - L.top;  // layer coordinates
    BYTE *crow = m_pixStroke->GetWriteRow(y - S.top);
    BYTE *qrow = m_pixStrokeAlpha->GetWriteRow(y - S.top);
    BYTE *xrow = m_pixStrokeExtra ? m_pixStrokeExtra->GetWriteRow(y - S.top) : nullptr;
    const BYTE *mrow = m_pDabMask + size_t(y - dab.top) * size_t(m_nDabW);
    const BYTE *prow = (m_pixPaper && ph > 0) ? m_pixPaper->GetReadRow(((ly % ph) + ph) % ph) : nullptr;
    // Only the logics look at the existing pixels. Those outside the source image count as black.
    const BYTE *srow = (m_nLogic && ly >= 0 && ly < srcH) ? source->GetReadRow(ly) : nullptr;
    for (int x = a.left; x < a.right; ++x) {
      const int lx = x - L.left, sx = x - S.left;
      int nr = r, ng = g, nb = b;
      bool may = true;
      if (m_nLogic) {
        int tr = 0, tg = 0, tb = 0;
        if (srow && lx >= 0 && lx < srcW) DabSourceRgb(srow, srcType, lx, &tr, &tg, &tb);
        may = DabLogic(m_nLogic, Hb, Sb, Vb, tr, tg, tb, &nr, &ng, &nb);
      }
      const int m = GetMaskValueXY(lx, ly);
      // Selection and paper are kept apart from the tip's coverage and are written before the skip
      // below, so they also reach pixels this dab does not paint.
      if (xrow) {
        if (prow) {
          const int p = prow[((lx % pw) + pw) % pw];
          xrow[sx] = BYTE(m * (255 - p) / 255);
        } else {
          xrow[sx] = BYTE(m);
        }
      }
      const unsigned av = unsigned(mrow[x - dab.left]) * A / 255;
      if (!may || av == 0) continue;
      if (!wide) {
        const unsigned N[3] = {unsigned(channels == 1 ? nb : nb), unsigned(ng), unsigned(nr)};
        DabComposite<BYTE>(crow + size_t(sx) * channels, channels, N, av, qrow + sx, plain);
      } else {
        // Byte colours are widened by 256, so 255 becomes 65280.
        const unsigned N[3] = {unsigned(nb) * 256, unsigned(ng) * 256, unsigned(nr) * 256};
        // The words are put together and split again byte by byte, low byte first, so the row
        // needs no particular alignment.
        WORD px[3];
        BYTE *at = crow + size_t(sx) * channels * 2;
        for (int k = 0; k < channels; ++k) px[k] = WORD(at[2 * k] | (at[2 * k + 1] << 8));
        DabComposite<WORD>(px, channels, N, av, qrow + sx, plain);
        for (int k = 0; k < channels; ++k) at[2 * k] = BYTE(px[k]), at[2 * k + 1] = BYTE(px[k] >> 8);
      }
    }
  }
  return 1;
}

// Blends directly into the caller's 8-bit or 24-bit rows, without a coverage plane, so overlapping
// dabs add up in the pixels themselves. Row and column 0 of both buffers stand for the target
// rectangle's corner.
int CPaintBrush::RenderDab(DABTARGET *t) {
  if (!t || !t->target || !t->dab || !t->dst || !t->src || (t->type != 8 && t->type != 16) || !m_pDabMask) return 0;
  if (m_nAngleMode == 1 && m_bFirstDab) return 1;
  RECT a;
  if (!IntersectImageRect(&a, *t->dab, *t->target)) return 1;
  int r = t->r, g = t->g, b = t->b;
  VaryColor(&r, &g, &b);
  PrepareDabMaskForDab();
  int Hb = 0, Sb = 0, Vb = 0;
  if (m_nLogic) RgbToHsv(r, g, b, &Hb, &Sb, &Vb);
  const int ch = t->type == 16 ? 3 : 1;
  const int pw = m_pPaperWA ? m_pPaperWA->GetW() : 0, ph = m_pPaperWA ? m_pPaperWA->GetH() : 0;
  for (int y = a.top; y < a.bottom; ++y) {
    const int ty = y - t->target->top;
    const BYTE *srow = t->src->GetReadRow(ty);
    // A copy of the row as it was before this dab, so the logics still see the old pixels if src
    // and dst share memory.
    std::vector<BYTE> keep(srow, srow + size_t(t->target->right - t->target->left) * ch);
    BYTE *drow = t->dst->GetWriteRow(ty);
    const BYTE *mrow = m_pDabMask + size_t(y - t->dab->top) * size_t(m_nDabW);
    const BYTE *prow = (m_pixPaper && ph > 0) ? m_pixPaper->GetReadRow(((ty % ph) + ph) % ph) : nullptr;
    for (int x = a.left; x < a.right; ++x) {
      const int tx = x - t->target->left;
      int nr = r, ng = g, nb = b;
      if (m_nLogic) {
        int sr, sg, sb;
        DabSourceRgb(keep.data(), t->type, tx, &sr, &sg, &sb);
        if (!DabLogic(m_nLogic, Hb, Sb, Vb, sr, sg, sb, &nr, &ng, &nb)) continue;
      }
      unsigned av = mrow[x - t->dab->left];
      // With no extra plane here, the paper weakens the tip itself: 200 with a paper value of 55
      // becomes 200 * 200 / 255 = 156.
      if (prow) av = av * (255 - prow[((tx % pw) + pw) % pw]) / 255;
      if (!av) continue;
      const unsigned N[3] = {unsigned(nb), unsigned(ng), unsigned(nr)};
      BYTE *p = drow + size_t(tx) * ch;
      for (int k = 0; k < ch; ++k) p[k] = av == 255 ? BYTE(N[k]) : BYTE((N[k] * av + p[k] * (255 - av)) / 255);
    }
  }
  return 1;
}

// ---- growing the target layer --------------------------------------------------------------

int CPaintBrush::GrowLayer(int left, int top, int right, int bottom) {
  CLvex40Doc *doc = Document();
  if (!doc || !m_pLayer) return 0;
  RECT r{left, top, right, bottom};
  RECT image{0, 0, doc->ImageWidth(), doc->ImageHeight()};
  // A dab wholly outside the image needs no room, which is success and not failure.
  if (!IntersectImageRect(&r, r, image)) return 1;
  const RECT L = m_layerOptions.rect;
  if (r.left >= L.left && r.top >= L.top && r.right <= L.right && r.bottom <= L.bottom) return 1;
  RECT n = L;
  // Edges move outwards to multiples of 128, so the following dabs often fit without another
  // resize: a right edge of 300 becomes 427 / 128 * 128 = 384. Sides that already hold the dab
  // stay put.
  if (r.left < L.left) n.left = (r.left - 127) / 128 * 128;
  if (r.top < L.top) n.top = (r.top - 127) / 128 * 128;
  if (r.right > L.right) n.right = (r.right + 127) / 128 * 128;
  if (r.bottom > L.bottom) n.bottom = (r.bottom + 127) / 128 * 128;
  DocHost()->WaitCursor(TRUE);
  const int ok = doc->SetLayerBounds(m_pLayer, n);
  DocHost()->WaitCursor(FALSE);
  if (!ok) return 0;
  // Read back from the layer instead of trusting n, so that later clipping uses the bounds the
  // layer really has.
  m_layerOptions = m_pLayer->GetOptions();
  const RECT N = m_layerOptions.rect;
  if (!m_bConfined && (m_layerOptions.hideLayerChannels || m_layerOptions.maskOverlay || (m_pLayer->Flags() & 2))) {
    // The new area as four strips around the old rectangle: top and bottom take the full width and
    // the sides fill the height between, so none overlap. Empty strips are skipped.
    RECT bands[4] = {{N.left, N.top, N.right, L.top},
                     {N.left, L.bottom, N.right, N.bottom},
                     {N.left, L.top, L.left, L.bottom},
                     {L.right, L.top, N.right, L.bottom}};
    for (const RECT &b : bands)
      if (b.right > b.left && b.bottom > b.top) doc->InvalidateImageRect(&b, 0, 1);
  }
  // The held image and mask date from before the resize and must be fetched again. Their accesses
  // go first, then the references, then both are taken anew.
  m_pixEdit = nullptr;
  m_pixLayerMask = nullptr;
  if (m_pEditWA) m_pEditWA->Release();
  if (m_pLayerMaskWA) m_pLayerMaskWA->Release();
  m_pEditWA = m_pLayer->GetImage();
  m_pLayerMaskWA = m_layerOptions.hasMask ? m_pLayer->GetMask() : nullptr;
  if (!m_pEditWA || (m_layerOptions.hasMask && !m_pLayerMaskWA)) return 0;
  m_pixEdit = m_pEditWA->GetAccess();
  if (!m_pixEdit) return 0;
  if (m_pLayerMaskWA) {
    m_pixLayerMask = m_pLayerMaskWA->GetAccess();
    if (!m_pixLayerMask) return 0;
  }
  // The sizes have to follow the new image, since the mask lookup and the logics check layer
  // coordinates against them.
  m_nEditW = m_pEditWA->GetW();
  m_nEditH = m_pEditWA->GetH();
  return 1;
}
