// The palette's resources, compiled from layerpalette.rc; LvLayerPaletteResources is
// referenced by the palette so that the linker keeps this object.
#include <windows.h>

#include "layerpalette_res.inc"

void LvLayerPaletteResources() {}
