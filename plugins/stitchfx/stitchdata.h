// The stitch tool's instance record (natural sizes; the preview's fields follow the run's),
// shared with its tests.
#pragma once

#include <hostapi.h>
#include <xformlib.h>

class ZK_DRAWCONTEXT;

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
  // the preview window's state (the window keeps the block's address in its extra word)
  ZK_DRAWCONTEXT *dc1, *dc2;
  RECT rect1, rect2;      // the images in window pixels
  ZKXFORM baseXf, viewXf; // the frame in the window at scroll position 0, and as scrolled
  int dragging;
  POINT dragPoint;        // frame coordinates
  int zoomArmed, zoomLevel;
  POINT marker[2];        // relative to each image's position
  int markerSet[2];
};

}  // namespace stitchfx
