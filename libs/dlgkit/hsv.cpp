// The colour dialogs' HSV conversions as exports for the host and the tool modules.
#include "colormodel.h"
#include "internal.h"

extern "C" {

LVEXPORT void HSVToRGB(int h, int s, int v, int *red, int *green, int *blue) {
  if (!red || !green || !blue) return;
  dlgkit::HsvToRgb(h, s, v, *red, *green, *blue);
}

LVEXPORT void RGBToHSV(int red, int green, int blue, int *h, int *s, int *v) {
  if (!h || !s || !v) return;
  dlgkit::RgbToHsv(red, green, blue, *h, *s, *v);
}
}
