// The stitch tool's instance record (natural sizes; the preview's fields follow the run's),
// shared with its tests.
#pragma once

#include <hostapi.h>

namespace stitchfx {

struct StitchData {
  LVSITE *site;
  LVPANEGROUP *pane;
  HWND paneWindow;
  HLVHOOK hook;
  void *first, *second;  // documents, one reference each
  int picking, pickingFirst;
  int edgeMode;          // 0 shifts, 1 right, 2 bottom, 3 left, 4 top
  int x1, y1, x2, y2;    // positions in the frame (left column, bottom row)
  int shiftTyped;
  HWND preview;
  WAINFO info1, info2;
  RECT frame;
  COLORREF background;
  int transparency;      // of the second image, 0..100
  ZkWA2000::WA *wa1, *wa2, *result;
  WAPIX *px1, *px2, *resultPx;
  int errorText;
};

}  // namespace stitchfx
