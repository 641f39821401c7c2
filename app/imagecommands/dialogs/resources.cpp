// The image commands' resources, compiled from imagecommands.rc; LvImageCommandResources is
// referenced by the dialogs so that the linker keeps this object.
#include <windows.h>

#include "imagecommands_res.inc"

void LvImageCommandResources() {}
