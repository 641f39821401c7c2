// CColorSlider: the select-colour dialog's vertical slider. Its bar shows one component's
// gradient with the two others fixed, or a palette's colours as bands; arrows at both sides
// mark the position (the minimum at the bottom). CColorSample: the two-colour sample (left
// half one colour, right half the other). Both draw through draw contexts that follow the
// library's gamma and colour management.
#pragma once

#include <win/afxwin.h>
#include <win/afxctrls.h>
#include <drawctx.h>

#include <vector>

namespace dlgkit {

// Height of a position on a bar from top t to bottom b (range lo..hi).
inline int SliderY(int p, int lo, int hi, int t, int b) {
  if (hi <= lo) return (t + b) / 2;
  const int n = hi - lo + 1;
  return b - (p - lo) * (b - t) / n - ((b - t) / n + 1) / 2;
}
// Position at a height y, limited to the range.
inline int SliderPosAt(int y, int lo, int hi, int t, int b) {
  if (b - t - 1 <= 0 || hi <= lo) return lo;
  int p = ((b - y - 1) * (hi - lo) + (b - t - 1) / 2 - 1) / (b - t - 1) + lo;
  return p < lo ? lo : p > hi ? hi : p;
}

}  // namespace dlgkit

class LVEXPORT CColorSlider : public CWnd {
 public:
  CColorSlider() = default;
  ~CColorSlider() override;
  // kind 0 red, 1 green, 2 blue, 3 hue (degrees), 4 value, 5 saturation (percent) along the
  // bar; a and b the two other components of the same model.
  void SetGradient(int kind, int a, int b, BOOL redraw);
  // n colours of 4 bytes (red, green, blue, unused) in bands, colour 0 at the bottom.
  void SetColors(WORD count, const BYTE *colors, BOOL redraw);
  void SetPos(int pos);
  int GetPos() const;
  void RefreshColorManagement();
  void SetGamma(const ZK_MG *gamma);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool MakeImage();
  void Redraw(BOOL redraw);
  void Range(int &lo, int &hi) const;
  void Bar(int &t, int &b) const;
  void ArrowAreas(int pos, BOOL erase);
  void Scroll(int code);
  int PosAt(int y) const;

  ZkWA2000::WA *m_image = nullptr;
  ZK_DRAWCONTEXT *m_dc = nullptr;
  std::vector<int> m_rows;
  int m_kind = 0;
  int m_arrows = 1;
  int m_dragging = 0;
};

class LVEXPORT CColorSample : public CWnd {
 public:
  CColorSample() = default;
  ~CColorSample() override;
  void SetColors(int r1, int g1, int b1, int r2, int g2, int b2, BOOL redraw);
  void SetGamma(const ZK_MG *gamma);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  ZkWA2000::WA *m_image = nullptr;
  ZK_DRAWCONTEXT *m_dc = nullptr;
};
