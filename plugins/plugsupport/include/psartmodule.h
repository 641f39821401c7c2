// The export table of an automatic brush module (oil paint, automatic brush, patches): every
// entry is a thin call of the shared brush tool with the module's kind. A module's source is
// its comment, this header and one PS_ART_BRUSH_MODULE line.
#pragma once

#include <windows.h>

#include <hostapi.h>
#include <psautobrush.h>
#include <thumbkit.h>

// Defines the whole export table of one brush module, so it must be expanded exactly once per
// module, at global scope, because it also defines DllMain. KIND is pasted behind plugsupport::,
// so it has to be a bare enumerator such as kArtOilPaint; an already qualified name would not
// compile. Only registration, help and EffectInit receive the kind. The later entries pass on just
// the instance or the tuner data, so the shared code has to find the kind through those. DllMain
// brackets the module's life with ThumbStart on process attach and ThumbStop on process detach,
// ignores thread notifications and answers TRUE for every reason.
#define PS_ART_BRUSH_MODULE(KIND)                                                                        \
  extern "C" {                                                                                           \
  LVEXPORT int ToolEntryPoint(LVSITE *s) {                                                               \
    LVRegisterTool(s, plugsupport::ArtToolDescriptor(plugsupport::KIND));                                \
    return 0;                                                                                            \
  }                                                                                                      \
  LVEXPORT int EffectHelp(LVSITE *s, int, void *) { return plugsupport::ArtHelp(plugsupport::KIND, s); } \
  LVEXPORT int EffectInit(LVSITE *s, LVTOOLINSTANCE *t) {                                                \
    return plugsupport::ArtInit(plugsupport::KIND, s, t);                                                \
  }                                                                                                      \
  LVEXPORT int EffectTerminate(LVSITE *s, LVTOOLINSTANCE *t) { return plugsupport::ArtTerminate(s, t); } \
  LVEXPORT int EffectGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {        \
    return plugsupport::ArtGetParameter(s, t, id, index, value);                                         \
  }                                                                                                      \
  LVEXPORT int EffectSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {        \
    return plugsupport::ArtSetParameter(s, t, id, index, value);                                         \
  }                                                                                                      \
  LVEXPORT int EffectProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {                                        \
    return plugsupport::ArtProcessBegin(s, t);                                                           \
  }                                                                                                      \
  LVEXPORT int EffectProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) { return plugsupport::ArtProcessEnd(s, t); } \
  LVEXPORT INT_PTR EffectDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp,         \
                                 LPARAM lp) {                                                            \
    return plugsupport::ArtDlgProc(s, window, user, msg, wp, lp);                                        \
  }                                                                                                      \
  LVEXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {                                               \
    if (reason == DLL_PROCESS_ATTACH) ThumbStart(LvThisModule());                                        \
    else if (reason == DLL_PROCESS_DETACH) ThumbStop();                                                  \
    return TRUE;                                                                                         \
  }                                                                                                      \
  }
