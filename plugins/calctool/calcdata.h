// The image calculator's instance record (natural sizes), shared with its tests.
#pragma once

#include <hostapi.h>

namespace calctool {

enum CalcOperation { kAdd, kSubtract, kBlend, kMultiply, kLighter, kDarker, kDifference, kShift, kExtract };

struct CalcData {
  void *object[3];           // image objects of operand 1, operand 2, the mask (one reference each)
  ZkWA2000::WA *wa[3];       // their work areas (one reference each)
  int channel[3];            // 0 RGB, 1 red, 2 green, 3 blue, 4 grey (value)
  int useMask;
  int value, offset, scale, percent;  // hundredths, level, tenths, tenths of a percent
  COLORREF foreground;
  int pickState;             // 1 operand 1, 2 operand 2, 4 a pick under way (neither: the mask)
  LVPANEGROUP *pane;
  HWND paneWindow;
  HLVHOOK hook;
  int operation;             // 0..8
  int errorText;
  WAINFO info[3];
  PALETTEENTRY *palette[3];
  WAPIX *px[3];
  ZkWA2000::WA *result;
  WAINFO resultInfo;
  WAPIX *resultPx;
  INT_PTR progress;
  LVSITE *site;
};

}  // namespace calctool
