// The image view's resources, compiled from imageview.rc; LvImageViewResources is referenced
// by the transform handles so that the linker keeps this object.
#include <windows.h>

#include "imageview_res.inc"

void LvImageViewResources() {}
