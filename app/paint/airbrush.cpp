// The air brush: each dab becomes single-pixel dots at random places inside the dab square,
// each painted with the dab mask's strength there.
#include "brush.h"

#include <lvex40doc.h>

IMPLEMENT_DYNAMIC(CAirBrush, CPaintBrush)

CAirBrush::CAirBrush() : CPaintBrush("AEROBRUSH", ID_TOOL_AIRBRUSH, 12) {
  m_nDensity = 50;
  m_strCaption = PaintText(10145);
  m_hCursor = ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(0x145));
}

// Turns the density into a number of dots a dab. A 64 x 64 dab at density 50 gets 4096 / 50 = 81
// dots, and at 99 or more all 4096; the cap at 99 keeps the divisor from reaching 0.
int CAirBrush::Prepare() {
  if (!CPaintBrush::Prepare()) return 0;
  const int density = m_nDensity > 99 ? 99 : m_nDensity;
  long long dots = static_cast<long long>(m_nDabW) * m_nDabH / (100 - density);
  if (dots > 0x7FFFFFFF) dots = 0x7FFFFFFF;
  // A small dab still paints: 5 x 5 at density 50 gives 25 / 50 = 0, raised to 1.
  m_nDots = dots < 1 ? 1 : int(dots);
  return 1;
}

// The layer is grown first unless the stroke is confined, then the stroke layer is prepared for
// the square; Spray gives up without one.
int CAirBrush::PaintDab(int left, int top, int right, int bottom) {
  if (!m_bConfined && !GrowLayer(left, top, right, bottom)) return 0;
  if (!PrepareStrokeLayer(RECT{left, top, right, bottom}, 0)) return 0;
  return Spray();
}

namespace {
// A random dot index in 0 .. area - 1. The generator gives 15 bits; a dab of more than 32768
// pixels takes two numbers a dot so that it is sprayed all over.
long long AirDotIndex(long long area) {
  if (area <= 32768) return rand() % area;
  const long long hi = rand(), lo = rand();
  return ((hi << 15) | lo) % area;
}
}  // namespace

int CAirBrush::Spray() {
  if (!m_pStrokeLayer || !m_pStrokeWA || !m_pixStroke || !m_pixStrokeAlpha || !m_pDabMask) return 0;
  const int type = m_pStrokeWA->GetType();
  if (type != 8 && type != 16 && type != 32 && type != 64) return 0;
  const int W = m_nDabW, H = m_nDabH;
  if (W <= 0 || H <= 0) return 0;
  const long long area = static_cast<long long>(W) * H;
  const int cx = m_ptCur.x, cy = m_ptCur.y;
  // The square is centred on the current point: a width of 5 at x = 10 covers 8 to 12.
  const int dl = cx - W / 2, dt = cy - H / 2;
  const RECT L = m_layerOptions.rect, S = m_pStrokeLayer->Rect();
  const bool wide = type == 32 || type == 64;
  const int ch = (type == 16 || type == 64) ? 3 : 1;
  const unsigned col8[3] = {GetBValue(m_crFore), GetGValue(m_crFore), GetRValue(m_crFore)};
  const int pw = m_pPaperWA ? m_pPaperWA->GetW() : 0, ph = m_pPaperWA ? m_pPaperWA->GetH() : 0;
  for (int i = 0; i < m_nDots; ++i) {
    const long long r = AirDotIndex(area);
    const int x = dl + int(r % W), y = dt + int(r / W);
    // A dot that falls outside the stroke layer is lost, not drawn again, so a dab cut by the edge
    // keeps its density.
    if (x < S.left || x >= S.right || y < S.top || y >= S.bottom) continue;
    const unsigned t = m_pDabMask[size_t(y - dt) * size_t(W) + size_t(x - dl)];
    if (!t) continue;
    const int lx = x - L.left, ly = y - L.top;
    const int m = GetMaskValueXY(lx, ly);
    int o = m;
    // The paper repeats in both directions. The second modulo keeps the index positive: with a
    // height of 64, row -1 reads row 63.
    if (m_pixPaper && pw > 0 && ph > 0) o = m * (255 - m_pixPaper->GetReadRow(((ly % ph) + ph) % ph)[((lx % pw) + pw) % pw]) / 255;
    BYTE *crow = m_pixStroke->GetWriteRow(y - S.top);
    BYTE *Q = m_pixStrokeAlpha->GetWriteRow(y - S.top) + (x - S.left);
    const unsigned q = *Q, a = t;
    // Each channel is laid over what the stroke already holds. With a = q = 128 the new colour
    // weighs 32640 and the old 16256, together the divisor 48896. As a is at least 1 here, the
    // divisor can't be 0.
    for (int k = 0; k < ch; ++k) {
      unsigned long long N = wide ? col8[k] * 256ull : col8[k];
      BYTE *at = crow + (size_t(x - S.left) * ch + k) * (wide ? 2 : 1);
      unsigned long long C = wide ? unsigned(at[0] | at[1] << 8) : at[0];
      if (q == 255)
        C = a == 255 ? N : (N * a + C * (255 - a)) / 255;
      else if (a == 255)
        C = N;
      else
        C = (N * a * 255 + C * (255 - a) * q) / (65025ull - (255ull - a) * (255ull - q));
      at[0] = BYTE(C);
      if (wide) at[1] = BYTE(C >> 8);
    }
    // Written after the channels, which need the old strength. Dots on the same pixel add up: 128
    // over 128 gives 48896 / 255 = 191.
    if (q != 255) *Q = a == 255 ? 255 : BYTE((65025u - (255u - a) * (255u - q)) / 255);
    if (m_pixStrokeExtra) m_pixStrokeExtra->GetWriteRow(y - S.top)[x - S.left] = BYTE(o);
  }
  return 1;
}
