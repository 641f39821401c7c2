// Small helpers shared by the GDI tests: DIB sections on memory DCs and pictures of pixels.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace gditest {

// A DIB section selected into a memory DC; everything is released at the end of scope.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  void *bits = nullptr;
  int w = 0, h = 0, bpp = 0;
  Canvas(int w_, int h_, int bpp_ = 32, bool topDown = true, const RGBQUAD *colors = nullptr, int ncolors = 0)
      : w(w_), h(h_), bpp(bpp_) {
    std::vector<BYTE> buf(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto *bi = (BITMAPINFO *)buf.data();
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi->bmiHeader.biWidth = w;
    bi->bmiHeader.biHeight = topDown ? -h : h;
    bi->bmiHeader.biPlanes = 1;
    bi->bmiHeader.biBitCount = (WORD)bpp;
    if (colors) {
      for (int i = 0; i < ncolors; i++) bi->bmiColors[i] = colors[i];
      bi->bmiHeader.biClrUsed = (DWORD)ncolors;
    }
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateDIBSection(dc, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bmp);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  void Clear(COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  // One character a pixel, rows separated by '\n'.
  std::string Picture(const std::function<char(COLORREF)> &f) const {
    std::string s;
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) s += f(GetPixel(dc, x, y));
      s += '\n';
    }
    return s;
  }
  std::string Picture() const {
    return Picture([](COLORREF c) {
      if (c == RGB(255, 255, 255)) return '.';
      if (c == RGB(0, 0, 0)) return '#';
      if (c == RGB(128, 128, 128)) return '+';
      return '?';
    });
  }
};

// Joins picture rows given one string a row.
inline std::string Rows(std::initializer_list<const char *> rows) {
  std::string s;
  for (const char *r : rows) (s += r) += '\n';
  return s;
}

// An identity grey colour table: index i is grey level i.
inline std::vector<RGBQUAD> GreyTable() {
  std::vector<RGBQUAD> t(256);
  for (int i = 0; i < 256; i++) t[i] = {(BYTE)i, (BYTE)i, (BYTE)i, 0};
  return t;
}

}  // namespace gditest
