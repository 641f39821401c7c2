// oilpaintfx: the Oil Paint. The run and the pane are the automatic brush tools' shared ones.
#include <windows.h>

#include <hostapi.h>
#include <psautobrush.h>
#include <thumbkit.h>

namespace ps = plugsupport;

extern "C" {

// Exposes the Oil Paint brush to the host by forwarding its tool calls to the shared art-brush
// code in plugsupport. No tool state is kept here: registration, help and init pass kArtOilPaint,
// while the remaining calls pass just the instance and their arguments. EffectInit is therefore
// the call that ties an instance to this brush.
LVEXPORT int ToolEntryPoint(LVSITE *s) {
  LVRegisterTool(s, ps::ArtToolDescriptor(ps::kArtOilPaint));
  return 0;
}
LVEXPORT int EffectHelp(LVSITE *s, int, void *) { return ps::ArtHelp(ps::kArtOilPaint, s); }
LVEXPORT int EffectInit(LVSITE *s, LVTOOLINSTANCE *t) { return ps::ArtInit(ps::kArtOilPaint, s, t); }
LVEXPORT int EffectTerminate(LVSITE *s, LVTOOLINSTANCE *t) { return ps::ArtTerminate(s, t); }
LVEXPORT int EffectGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return ps::ArtGetParameter(s, t, id, index, value);
}
LVEXPORT int EffectSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return ps::ArtSetParameter(s, t, id, index, value);
}
LVEXPORT int EffectProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) { return ps::ArtProcessBegin(s, t); }
LVEXPORT int EffectProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) { return ps::ArtProcessEnd(s, t); }
LVEXPORT INT_PTR EffectDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  return ps::ArtDlgProc(s, window, user, msg, wp, lp);
}
LVEXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // Thumb support starts and stops with the module's process attach and detach; thread
  // notifications fall through, and loading reports success in either case.
  if (reason == DLL_PROCESS_ATTACH) ThumbStart(LvThisModule());
  else if (reason == DLL_PROCESS_DETACH) ThumbStop();
  return TRUE;
}

}  // extern "C"
