// The channel list images (see chanimages.h): a square of the channel's colour, three for
// the composite, a rainbow for the hue, a grey ramp for the value, grey to red for the
// saturation. Disabled images are drawn in greys.
#include "chanimages.h"

#include <strings.h>

namespace {

void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  RECT rc = {l, t, r, b};
  HBRUSH br = CreateSolidBrush(c);
  FillRect(dc, &rc, br);
  DeleteObject(br);
}

COLORREF Grey(COLORREF c, bool enabled) { return CtlGreyed(c, enabled); }

COLORREF Hue(int k, int n) {  // k of n steps round the circle
  // The circle has 6 sectors of 256 steps: k = 1 of n = 4 gives h = 384, so s = 1, u = 128 and the
  // colour is (127, 255, 0). With 0 <= k < n, s stays within 0..5.
  int h = k * 1536 / n, u = h % 256, s = h / 256;
  switch (s) {
    case 0: return RGB(255, u, 0);
    case 1: return RGB(255 - u, 255, 0);
    case 2: return RGB(0, 255, u);
    case 3: return RGB(0, 255 - u, 255);
    case 4: return RGB(u, 0, 255);
    default: return RGB(255, 0, 255 - u);
  }
}

}  // namespace

COLORREF CtlGreyed(COLORREF c, bool enabled) {
  if (enabled) return c;
  // The weights add up to 100, so g is a brightness of 0..255, which the next line squeezes into
  // 128..213. Pure red gives 76 and ends as grey 153.
  int g = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
  g = 128 + g / 3;
  return RGB(g, g, g);
}

bool CtlDrawChannelImage(HDC dc, const RECT &r, const char *name, bool enabled) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Half the side of the centred square: a 16 x 16 rectangle gives h = 6, a 12-pixel square. The
  // minimum of 2 keeps an inside of 2 x 2 within the frame.
  int h = ((r.bottom - r.top) < (r.right - r.left) ? (r.bottom - r.top) : (r.right - r.left)) / 2 - 2;
  if (h < 2) h = 2;
  const COLORREF ink = enabled ? RGB(0, 0, 0) : RGB(128, 128, 128);
  auto square = [&](COLORREF c) {
    Fill(dc, cx - h, cy - h, cx + h, cy + h, ink);
    // Inset by one pixel on each side, so the ink below remains as a frame.
    Fill(dc, cx - h + 1, cy - h + 1, cx + h - 1, cy + h - 1, Grey(c, enabled));
  };
  auto ramp = [&](auto colour) {
    Fill(dc, cx - h, cy - h, cx + h, cy + h, ink);
    // One fill per pixel column inside the frame: h = 6 gives 10 columns, with k running from 0 to
    // 9 and n = 10.
    for (int x = 1; x < 2 * h - 1; ++x) Fill(dc, cx - h + x, cy - h + 1, cx - h + x + 1, cy + h - 1, Grey(colour(x - 1, 2 * h - 2), enabled));
  };
  if (!strcasecmp(name, "ib_l_red")) {
    square(RGB(255, 0, 0));
  } else if (!strcasecmp(name, "ib_l_green")) {
    square(RGB(0, 192, 0));
  } else if (!strcasecmp(name, "ib_l_blue")) {
    square(RGB(0, 0, 255));
  } else if (!strcasecmp(name, "ib_l_rgb")) {
    Fill(dc, cx - h, cy - h, cx + h, cy + h, ink);
    const int third = (2 * h - 2) / 3;
    const COLORREF cs[3] = {RGB(255, 0, 0), RGB(0, 192, 0), RGB(0, 0, 255)};
    for (int k = 0; k < 3; ++k) {
      // The last stripe runs to the frame and takes up the rounding: 10 columns split into 3, 3
      // and 4.
      int l = cx - h + 1 + k * third, rr = k == 2 ? cx + h - 1 : l + third;
      Fill(dc, l, cy - h + 1, rr, cy + h - 1, Grey(cs[k], enabled));
    }
  } else if (!strcasecmp(name, "ib_l_hue")) {
    ramp([](int k, int n) { return Hue(k, n); });
  } else if (!strcasecmp(name, "ib_rgb_value")) {
    ramp([](int k, int n) {
      // Dividing by n - 1 lets the last column reach the full 255.
      int v = n > 1 ? k * 255 / (n - 1) : 255;
      return RGB(v, v, v);
    });
  } else if (!strcasecmp(name, "ib_l_satur")) {
    ramp([](int k, int n) {
      int s = n > 1 ? k * 255 / (n - 1) : 255;
      // Runs from grey (192, 192, 192) at s = 0 to (255, 1, 1) at s = 255.
      return RGB(192 + s / 4, 192 - s * 3 / 4, 192 - s * 3 / 4);
    });
  } else {
    // An unknown name has drawn nothing by this point.
    return false;
  }
  return true;
}
