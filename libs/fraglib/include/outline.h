// Outline painting: the animated outline of a selection on an image window.
//
// The caller keeps one FRGBOUND per window, fills in the transform, image area and
// fragment, reports changes with ChangeFrgBound (which tells which window areas to erase and
// redraw), paints with PaintFrgBound, removes an outline with DeleteFrgBound (drawing it
// again for the exclusive-or methods, GetFrgBoundMethodFlags 1) and lets go of the record
// with FreeFrgBoundPrivateData. The phase shifts the striped 8 x 8 pattern by (phase & 7)
// pixels; advancing it on a timer makes the stripes march.
//
// Records are used on the thread that owns the window; two outline paintings never run at
// the same time.
#pragma once

#include "fraglib.h"
#include "xformlib.h"

// Flags of FRGBOUND.
#define FRGB_MOVED 1     // the fragment was moved since the last change (cleared by ChangeFrgBound)
#define FRGB_XOR 2       // exclusive-or outlines
#define FRGB_OPENPOLY 4  // leave a polygon's outline open

struct FRGBOUNDPRIVATE;

struct FRGBOUND {
  ZKXFORM transform;   // the window's transform: XForm window to image, RevXForm image to window
  RECT imageArea;      // image coordinates; outlines are drawn within it
  FRAGMENT *fragment;  // null: no selection
  int flags;
  int phase;
  FRGBOUNDPRIVATE *priv;  // the library's; null at first
};

extern "C" {

LVEXPORT int PaintFrgBound(FRGBOUND *b, HDC dc, HRGN region, HWND window);
LVEXPORT int ChangeFrgBound(FRGBOUND *b, HRGN changed, HRGN erase, HRGN draw, HWND window);
LVEXPORT int DeleteFrgBound(FRGBOUND *b, HDC dc, HRGN region, HWND window);
// 1 when the outline is removed by drawing it again, 0 when by repainting the window under
// it; -1 without private data.
LVEXPORT int GetFrgBoundMethodFlags(FRGBOUND *b);
LVEXPORT void FreeFrgBoundPrivateData(FRGBOUND *b);
}
