// The web output's resources, compiled from web.rc; LvWebResources is referenced by the
// dialogs so that the linker keeps this object.
#include <windows.h>

#include "web_res.inc"

void LvWebResources() {}
