// The numeric transform of the selection: the choices of the "Numeric Transform" dialog and
// the selection mask they give.
#pragma once

#include "lvex40view.h"

#include <imagexform.h>

// What the dialog hands over, each part only when switched on.
struct NUMXFORM {
  int positionOn = 0;
  POINT offset = {0, 0};  // pixels, relative to the object's corner
  int scaleOn = 0;
  int width = 0, height = 0;  // pixels; a negative value mirrors
  int skewOn = 0;
  XFORMQUAD quad = {};  // the skewed corners of (0, 0, width, height)
  int rotateOn = 0;
  double angle = 0;  // degrees
};

// The mask (pixel (0, 0) at the rectangle's corner) through size, skew and rotation as chosen,
// placed as a new mask fragment; null when the engine failed.
FRAGMENT *NumericTransformMask(ZkWA2000::WA *mask, const RECT &rect, const NUMXFORM &choice);
