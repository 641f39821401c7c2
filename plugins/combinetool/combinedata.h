// Combine's instance record (natural sizes), shared with its tests.
#pragma once

#include <cmykkit.h>
#include <hostapi.h>

namespace combinetool {

struct CombineData {
  LVPANEGROUP *pane;
  HWND paneWindow;
  int active;
  HLVHOOK hook;
  CmykContext *cmyk;
  int optionsChanged;
  int model;
  int count;
  HCURSOR cursors[4];
  void *images[4];
  int picking;
  int pickIndex;
  INT_PTR progress;
  ZkWA2000::WA *comp[4];
  WAPIX *compPx[4];
  ZkWA2000::WA *result;
  WAPIX *resultPx;
  int errorText;
};

}  // namespace combinetool
