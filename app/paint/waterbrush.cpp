// The water brush: Water drop carries the mean colour of the last dabs along the stroke;
// Smear drags the pixels of each dab against the stroke's direction. Both paint straight into
// the edited work area, reading the state at the stroke's start from a snapshot.
#include "brush.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <lvex40doc.h>
#include <lvex40view.h>

using ZkWA2000::WA;

IMPLEMENT_DYNAMIC(CWaterBrush, brush)

CWaterBrush::CWaterBrush() {
  m_nCommandID = ID_TOOL_WATERBRUSH;
  lstrcpynA(m_szName, "WATERBRUSH", sizeof m_szName);
  m_bUsePressure = 0;
  m_nShape = 1;
  m_nDabW = m_nDabH = 20;
  // Whole degrees in 4096ths, truncated: the cosine of 0 is 4096, but the sine of 90 is 4095
  // because the pi used is slightly short. Smear brings its angle into 0 to 359, which both tables
  // cover.
  for (int d = 0; d <= 360; ++d) m_sinTable[d] = int(std::sin(d * 3.14159 / 180) * 4096);
  for (int d = 0; d < 360; ++d) m_cosTable[d] = int(std::cos(d * 3.14159 / 180) * 4096);
  m_strCaption = PaintText(10143);
  m_hCursor = ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(403));
}

CWaterBrush::~CWaterBrush() { ReleaseTarget(); }

// The accessors go before the images they belong to. The pointers are cleared, so calling this
// again does nothing.
void CWaterBrush::ReleaseTarget() {
  m_pixTarget = nullptr;
  m_pixSnapshot = nullptr;
  if (m_pTargetWA) m_pTargetWA->Release();
  if (m_pSnapshotWA) m_pSnapshotWA->Release();
  m_pTargetWA = m_pSnapshotWA = nullptr;
}

void CWaterBrush::OnLButtonUp(UINT flags, int x, int y) {
  brush::OnLButtonUp(flags, x, y);
  // The smear buffers go only after the base class has handled the release of the button. While
  // smearBuffer is empty, Smear returns 0; SetupSmear fills it again for the next stroke.
  if (mode == 1) {
    smearBuffer.clear();
    bumpX.clear();
    bumpY.clear();
  }
}

// Takes the mask or the image, whichever is being edited, and copies it for the stroke. If the
// copy fails, the target stays held until the next ReleaseTarget.
int CWaterBrush::SetupTarget() {
  ReleaseTarget();
  if (!m_pLayer) return 0;
  m_pTargetWA = m_layerOptions.maskEditing ? m_pLayer->GetMask() : m_pLayer->GetImage();
  if (!m_pTargetWA) return 0;
  try {
    m_pSnapshotWA = new WA(*m_pTargetWA, true);
  } catch (...) {
    m_pSnapshotWA = nullptr;
  }
  if (!m_pSnapshotWA) return 0;
  m_pixSnapshot = m_pSnapshotWA->GetAccess();
  return m_pixSnapshot ? 1 : 0;
}

int CWaterBrush::Prepare() {
  brush::Prepare();
  // The strength can also be set directly in the field, so it is brought back into 1 to 10 here.
  // WaterDrop needs that range to keep its history inside the arrays.
  SetStrength(strength);
  if (!SetupTarget()) return 0;
  // The mode's own setup runs after the base class's Prepare, so that SetupSmear's spacing of 5 is
  // the one left standing. A result of 0 means the brush is not ready to paint.
  return mode == 0 ? BuildDrop() : SetupSmear();
}

void CWaterBrush::CommitStroke() {
  // The base class finishes the stroke while the target and snapshot are still held.
  brush::CommitStroke();
  dropMask.clear();
  ReleaseTarget();
}

int CWaterBrush::PaintDab(int left, int top, int right, int bottom) {
  if (!m_pTargetWA) return 0;
  // the write accessor is taken after the stroke's undo step exists
  if (!m_pixTarget) m_pixTarget = m_pTargetWA->GetAccess();
  if (!m_pixTarget) return 0;
  if (mode == 0) return WaterDrop(RECT{left, top, right, bottom});
  if (mode == 1) return Smear(left, top);
  return 0;
}

namespace {
// Types 8 and 32 have one channel, 16 and 64 have three; 32 and 64 store two bytes a channel, low
// byte first.
bool WaterTypeOk(int t) { return t == 8 || t == 16 || t == 32 || t == 64; }
int WaterChannels(int t) { return (t == 16 || t == 64) ? 3 : 1; }
bool WaterWide(int t) { return t == 32 || t == 64; }
// x counts pixels and k the stored channel: for type 64, x = 2 and k = 1 read bytes 14 and 15.
unsigned WaterGet(const BYTE *row, int t, int x, int k) {
  const int ch = WaterChannels(t);
  return WaterWide(t) ? unsigned(row[(x * ch + k) * 2] | row[(x * ch + k) * 2 + 1] << 8) : row[x * ch + k];
}
void WaterPut(BYTE *row, int t, int x, int k, unsigned v) {
  const int ch = WaterChannels(t);
  if (WaterWide(t)) {
    row[(x * ch + k) * 2] = BYTE(v);
    row[(x * ch + k) * 2 + 1] = BYTE(v >> 8);
  } else {
    row[x * ch + k] = BYTE(v);
  }
}
}  // namespace

// ---- Water drop ----------------------------------------------------------------------------

int CWaterBrush::BuildDrop() {
  if (!m_pTargetWA || !WaterTypeOk(m_pTargetWA->GetType())) {
    DocHost()->ShowMessageBox(PaintText(10144), nullptr, MB_OK | MB_ICONSTOP);
    return 0;
  }
  const int w = m_nDabW, h = m_nDabH;
  if (w <= 0 || h <= 0) return 0;
  try {
    dropMask.assign(size_t(w) * size_t(h), 0);
  } catch (...) {
    return 0;
  }
  // The margin is a fifth of the dab on each side. A 20 x 20 dab has margins of 4 and g = (36 +
  // 36) / 2 = 36, a disc of radius 6 around the centre. Dabs under 4 pixels are filled whole, as
  // no disc fits.
  const int mx = w * 40 / 200, my = h * 40 / 200;
  const long long g = ((long long)(w / 2 - mx) * (w / 2 - mx) + (long long)(h / 2 - my) * (h / 2 - my)) / 2;
  for (int y = my; y < h - my; ++y)
    for (int x = mx; x < w - mx; ++x) {
      const long long dx = x - w / 2, dy = y - h / 2;
      if (w < 4 || h < 4 || dx * dx + dy * dy < g) dropMask[size_t(y) * w + x] = 255;
    }
  if (mx > 0 && my > 0) {
    // Softens the disc with a mean over 2 mx by 2 my pixels, read from a copy so that softened
    // values do not feed their neighbours. The divisor stays 4 mx my at the border too, so
    // whatever lies outside counts as 0. Sides under 5 have no margin and stay hard.
    std::vector<BYTE> src = dropMask;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        long long sum = 0;
        for (int j = std::max(0, y - my); j < std::min(h, y + my); ++j)
          for (int i = std::max(0, x - mx); i < std::min(w, x + mx); ++i) sum += src[size_t(j) * w + i];
        const long long v = sum / mx / my / 4;
        dropMask[size_t(y) * w + x] = BYTE(v > 255 ? 255 : v);
      }
  }
  // An empty history marks the first dab of a stroke, which WaterDrop treats differently.
  historyCount = 0;
  std::memset(historyR, 0, sizeof historyR);
  std::memset(historyG, 0, sizeof historyG);
  std::memset(historyB, 0, sizeof historyB);
  return 1;
}

// Each dab is painted with the mean of the earlier dabs' colours, then its own mean from the
// snapshot joins the history. A dab wholly off the layer counts as done and leaves the history
// alone.
int CWaterBrush::WaterDrop(const RECT &dab) {
  const RECT L = m_layerOptions.rect;
  RECT r;
  if (!IntersectImageRect(&r, dab, L)) return 1;
  const int t = m_pTargetWA->GetType();
  if (!WaterTypeOk(t) || dropMask.size() < size_t(m_nDabW) * size_t(m_nDabH)) return 0;
  const int ch = WaterChannels(t);
  const bool wide = WaterWide(t);
  bool carried = historyCount > 0;
  unsigned C[3] = {0, 0, 0};
  if (carried) {
    unsigned long long sum[3] = {0, 0, 0};
    for (int i = 0; i < historyCount; ++i) sum[0] += historyR[i], sum[1] += historyG[i], sum[2] += historyB[i];
    for (int k = 0; k < 3; ++k) C[k] = unsigned(sum[k] / unsigned(historyCount));
  }
  int n = 1, d = 1;
  unsigned p = unsigned(PaintHost()->GetTabletPressure(&n, &d));
  if (p > 255) p = 255;
  // The new mean goes one place past the kept entries, so it does not take part in the colour C
  // worked out above.
  const int entry = historyCount < 100 ? historyCount : 99;
  historyR[entry] = historyG[entry] = historyB[entry] = 0;
  unsigned long long acc[3] = {0, 0, 0};
  unsigned long long count = 0;
  // channel order of the stored pixel: B, G, R for colour; the history keeps R, G, B
  auto paint = [&](const unsigned carry[3], bool collect) {
    for (int y = r.top; y < r.bottom; ++y) {
      const int ly = y - L.top;
      BYTE *row = m_pixTarget->GetWriteRow(ly);
      const BYTE *snap = collect ? m_pixSnapshot->GetReadRow(ly) : nullptr;
      // Mask rows and columns count from the unclipped dab corner, so a dab cut by the layer's
      // edge still uses the matching part of the mask.
      const BYTE *mrow = &dropMask[size_t(y - dab.top) * size_t(m_nDabW)];
      for (int x = r.left; x < r.right; ++x) {
        const int lx = x - L.left;
        // Pixels outside the selection are neither painted nor counted in the mean.
        const unsigned s = unsigned(GetMaskValueXY(lx, ly));
        if (!s) continue;
        if (carry) {
          // Mask and pen pressure multiply: mask 255 at pressure 128 gives w = 128. A stored 100
          // under a carried 200 then becomes (100 x 127 + 200 x 128) / 255 = 150, before the
          // selection blends it with the old value.
          const unsigned long long w = unsigned(mrow[x - dab.left]) * p / 255;
          for (int k = 0; k < ch; ++k) {
            // the carried colour of this stored channel: B, G, R order (grey takes R)
            const unsigned c8 = ch == 1 ? carry[0] : carry[2 - k];
            // The history holds 8-bit values, so two-byte channels are scaled by 256 here and
            // divided by 256 when collected.
            const unsigned long long Cv = wide ? c8 * 256ull : c8;
            const unsigned long long v = WaterGet(row, t, lx, k);
            const unsigned long long nv = (s * ((v * (255 - w) + w * Cv) / 255) + (255 - s) * v) / 255;
            WaterPut(row, t, lx, k, unsigned(nv));
          }
        }
        if (collect) {
          for (int k = 0; k < ch; ++k) {
            unsigned v = WaterGet(snap, t, lx, k);
            if (wide) v /= 256;
            // Stored B, G, R become sums in R, G, B order; a grey value uses the first sum alone.
            acc[ch == 1 ? 0 : 2 - k] += v;
          }
          ++count;
        }
      }
    }
  };
  paint(carried ? C : nullptr, true);
  if (count) {
    historyR[entry] = unsigned(std::min<unsigned long long>(acc[0] / count, 255));
    historyG[entry] = unsigned(std::min<unsigned long long>(acc[1] / count, 255));
    historyB[entry] = unsigned(std::min<unsigned long long>(acc[2] / count, 255));
  }
  // Strength 1 keeps 5 dabs, strength 10 keeps 50. Once full, every entry moves down one place: at
  // strength 1 the sixth mean is written at index 5 and ends at index 4, while the oldest drops
  // out.
  const int limit = 5 * strength;
  if (historyCount < limit) {
    ++historyCount;
  } else {
    for (int i = 0; i + 1 <= limit && i + 1 < 100; ++i) {
      historyR[i] = historyR[i + 1], historyG[i] = historyG[i + 1], historyB[i] = historyB[i + 1];
    }
  }
  // The first dab had no colour to carry, so it is painted now with the mean it has just picked
  // up. Collecting is off, as the pixels are already counted.
  if (historyCount == 1 && !carried) {
    const unsigned picked[3] = {historyR[0], historyG[0], historyB[0]};
    paint(picked, false);
  }
  return 1;
}

// ---- Smear ---------------------------------------------------------------------------------

int CWaterBrush::SetupSmear() {
  m_nSpacing = 5;
  if (!m_pTargetWA) return 0;
  const int t = m_pTargetWA->GetType();
  // index values are no colours to drag: paletted images are refused
  if (!WaterTypeOk(t)) {
    DocHost()->ShowMessageBox(PaintText(10144), nullptr, MB_OK | MB_ICONSTOP);
    return 0;
  }
  const int size = m_nSize;
  // The buffer grows with the square of the size, so the size is bounded before anything is
  // allocated.
  if (size <= 0 || size > 20000) return 0;
  const int bytes = t == 8 ? 1 : t == 16 ? 3 : t == 32 ? 2 : 6;
  try {
    smearBuffer.assign(size_t(size) * size_t(size) * size_t(bytes), 0);
    bumpX.assign(size_t(size) + 16, 0);
    bumpY.assign(size_t(size) + 16, 0);
  } catch (...) {
    return 0;
  }
  const int h = (size + 1) / 2;
  // Builds a rise and fall from 0 at the edge to 4096 at index h. For size 12, h is 6: index 3
  // gives 9 x 4096 / 18 = 2048, index 6 gives 4096 and index 9 gives 2048 again.
  auto profile = [&](std::vector<int> &bump, int last) {
    bump[0] = 0;
    for (int i = 1; i <= last; ++i) {
      const long long dd = h - i;
      const long long e = i <= h ? (long long)i * i : (long long)(size - i) * (size - i);
      const long long den = dd * dd + e;
      bump[size_t(i)] = den ? int(e * 4096 / den) : 0;
    }
  };
  profile(bumpX, size - 1);
  profile(bumpY, size);
  return 1;
}

int CWaterBrush::Smear(int a, int b) {
  // The first dab has no earlier one to give a direction, so it changes nothing but still counts
  // as done.
  if (m_bFirstDab) return 1;
  const int size = m_nSize;
  if (smearBuffer.empty() || size <= 0) return 0;
  const int t = m_pTargetWA->GetType();
  const int ch = WaterChannels(t);
  const int bytes = t == 8 ? 1 : t == 16 ? 3 : t == 32 ? 2 : 6;
  const unsigned cap = WaterWide(t) ? 65535 : 255;
  // The row difference is taken the other way round, and smearDY has no minus sign to match, so
  // the shift points back to the last dab in both axes. Moving from row 20 to row 26 gives 270
  // degrees and a negative smearDY.
  int ang = int(std::atan2(double(m_ptLastDab.y - m_ptCur.y), double(m_ptCur.x - m_ptLastDab.x)) * 57.29582790879778);
  if (ang < 0) ang += 360;
  ang %= 360;
  const int s = m_sinTable[ang], c = m_cosTable[ang];
  const RECT L = m_layerOptions.rect;
  const int W = m_pTargetWA->GetW(), H = m_pTargetWA->GetH();
  // the source corner, held to the layer
  const int sx0 = std::min<int>(std::max<int>(a, L.left), L.right - 1) - L.left;
  const int sy0 = std::min<int>(std::max<int>(b, L.top), L.bottom - 1) - L.top;
  int col0, cw, row0, chh;
  if (a < L.left) {
    // col0 and row0 are the buffer column and row where the layer begins: a = -3 with L.left = 0
    // gives col0 = 3, so layer column 0 lands in buffer column 3.
    col0 = L.left - a;
    cw = size - col0;
  } else {
    col0 = 0;
    cw = std::min(size, W - sx0);
  }
  if (b < L.top) {
    row0 = L.top - b;
    chh = size - row0;
  } else {
    row0 = 0;
    chh = std::min(size, H - sy0);
  }
  if (cw <= 0 || chh <= 0) return 1;
  // The reach is in sixteenths of a pixel and at least one whole pixel: size 12 at strength 7
  // gives 252 / 40 = 6 pixels, so u = 96.
  const int u = 16 * std::max(1, size * strength * 3 / 40);
  smearDX = -(u * c / 4096);
  smearDY = u * s / 4096;
  if (!smearDX && !smearDY) {
    if (std::abs(c) < std::abs(s))
      smearDY = s > 0 ? 1 : -1;
    else
      smearDX = c > 0 ? -1 : 1;
  }
  // the snapshot's square into the buffer
  const size_t stride = size_t(size) * size_t(bytes);
  for (int j = 0; j < chh; ++j) {
    const BYTE *srow = m_pixSnapshot->GetReadRow(sy0 + j);
    // Buffer pixels that the resampling below skips keep these snapshot values.
    std::memcpy(&smearBuffer[size_t(row0 + j) * stride + size_t(col0) * bytes], srow + size_t(sx0) * bytes,
                size_t(cw) * bytes);
  }
  for (int j = 0; j < size; ++j) {
    for (int i = 0; i < size; ++i) {
      // The shift is weighted by both profiles, so it is full in the middle and nothing in the
      // first row and column. With size 12 and smearDX = -96, i = j = 6 gives X = 96 - 96 = 0, six
      // pixels back.
      const long long X = 16LL * i + (long long)bumpX[size_t(i)] * smearDX / 4096 * bumpY[size_t(j)] / 4096;
      const long long Y = 16LL * j + (long long)bumpY[size_t(j)] * smearDY / 4096 * bumpX[size_t(i)] / 4096;
      const long long px = X / 16 + a - L.left, py = Y / 16 + b - L.top;
      // Sources on the layer's outermost pixels or beyond are skipped, since the blend also reads
      // the next column and row.
      if (px <= 0 || px >= W - 1 || py <= 0 || py >= H - 1) continue;
      const unsigned fx = unsigned(X % 16), fy = unsigned(Y % 16);
      unsigned long long v[3] = {0, 0, 0};
      const unsigned wts[4] = {(15 - fx) * (15 - fy), fx * (15 - fy), (15 - fx) * fy, fx * fy};
      for (int q = 0; q < 4; ++q) {
        // Reading the work area rather than the snapshot lets each dab drag what earlier dabs
        // left. Results wait in the buffer, so no pixel is read after this dab has moved it.
        const BYTE *row = m_pixTarget->GetReadRow(int(py) + (q >> 1));
        for (int k = 0; k < ch; ++k) v[k] += 1ull * wts[q] * WaterGet(row, t, int(px) + (q & 1), k);
      }
      for (int k = 0; k < ch; ++k) WaterPut(&smearBuffer[size_t(j) * stride], t, i, k, unsigned(std::min<unsigned long long>(v[k] / 225, cap)));
    }
  }
  // back into the edited work area at the source corner
  for (int j = 0; j < chh; ++j) {
    BYTE *drow = m_pixTarget->GetWriteRow(sy0 + j);
    const BYTE *brow = &smearBuffer[size_t(row0 + j) * stride];
    // A pixel with any selection value above 0 is copied whole; partial selection does not blend
    // here.
    for (int i = 0; i < cw; ++i)
      if (GetMaskValueXY(sx0 + i, sy0 + j) > 0)
        std::memcpy(drow + size_t(sx0 + i) * bytes, brow + size_t(col0 + i) * bytes, size_t(bytes));
  }
  return 1;
}
