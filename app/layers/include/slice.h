// Slices of an image: a handle (CSlice) on a shared, counted record (CSliceData), copied
// on write. Rectangles in image coordinates (top is the lower edge).
#pragma once

#include <windows.h>
#include <win/afx.h>

enum {
  OPT_STD_PALETTE = 1,
  OPT_DITHER = 2,
  OPT_PNG_INTERLACE = 4,
  OPT_JPG_PROGRESSIVE = 8,
  OPT_JPG_OPTIMIZE = 16,
};
enum { FLAG_AUTO_NAME = 4 };

struct CSliceData {
  LONG useCount = 1;
  RECT rect = {};
  BYTE selected = 0;
  LONG number = 1;
  CString name, url, target, statusText, altText;
  CString format = "gif";
  DWORD options = 27;
  LONG gifColorDepth = 8;
  LONG gifTransparentIndex = -1;
  LONG pngColorDepth = 8;
  LONG pngTransparentIndex = -1;
  LONG jpegQuality = 50;
  COLORREF pngTransparentColor = 0;
  DWORD flags = FLAG_AUTO_NAME;
  LONG colSpan = 0;
  LONG rowSpan = 0;
};

class CSlice {
 public:
  CSlice() = default;
  CSlice(int left, int top, int right, int bottom);
  CSlice(int width, int height);
  CSlice(const CSlice &other);
  CSlice(int left, int top, int right, int bottom, const CSlice &source);
  ~CSlice();
  CSlice &operator=(const CSlice &) = delete;

  // Separates this handle's record from its other sharers before a change.
  void MakeUnique();
  CSliceData *Data() const { return m_data; }
  // A new handle on the same record (null for null).
  friend CSlice *ShareSlice(const CSlice *s);

 private:
  static CSliceData *CopyOf(const CSliceData *d, const RECT *rect);
  CSliceData *m_data = nullptr;
};

CSlice *ShareSlice(const CSlice *s);
