// fillfx: the Fill area menu (colour fill with textures, gradient, rainbow, pattern and patch
// fills), five row filters registered in this order.
#include <thumbkit.h>

#include <initializer_list>

#include "fillcommon.h"

using namespace fillfx;

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) {
  for (const LVTOOLDESC *d : {&kColorTool, &kGradientTool, &kRainbowTool, &kPatternTool, &kPatchTool})
    if (int e = LVRegisterTool(s, d)) return e;
  return 0;
}

LVEXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) ThumbStart(LvThisModule());
  else if (reason == DLL_PROCESS_DETACH) ThumbStop();
  return TRUE;
}

}  // extern "C"
