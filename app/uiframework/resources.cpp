// The library's resources, compiled from uiframework.rc; LvUiFrameworkResources is
// referenced by the code that needs them so that the linker keeps this object.
#include <windows.h>

#include "uiframework_res.inc"

void LvUiFrameworkResources() {}
