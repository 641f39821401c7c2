// dlgkit's own shared pieces: the resource module, the control library's entries, the host
// hook of the modeless windows, window placement from the settings.
#pragma once

#include <cstring>
#include <string>

#include <drawctx.h>

#include "dlgkit.h"

class CSelColorDlg;

namespace dlgkit {

extern HINSTANCE g_resModule;  // every resource of the library is loaded from here

// The control library's entries (null while it is not started).
typedef LRESULT(CALLBACK *CtlDlgProcFn)(HWND, UINT, WPARAM, LPARAM);
typedef void (*CtlNcInitFn)(HWND);
typedef BOOL (*CtlIsIconicFn)(HWND);
HMODULE CtlModule();
BOOL CtlIsRolledUp(HWND w);

// Window classes of the library.
BOOL RegisterDibCtl(HINSTANCE);
void UnregisterDibCtl(HINSTANCE);
BOOL RegisterPalEditCtl(HINSTANCE);
void UnregisterPalEditCtl(HINSTANCE);
BOOL RegisterPalCtl(HINSTANCE);
void UnregisterPalCtl(HINSTANCE);

// Host hook of the modeless windows: hands queued messages to the dialog manager of the
// window named by the user word (a window handle fits 32 bits in this layer).
int CALLBACK DialogMessageHookProc(LVSITE *site, MSG *msg, DWORD user, int *value);
HLVHOOK InstallDialogHook(LVSITE *site, HWND w);

// Moves a window to the stored position, each coordinate clamped to 0 .. screen size - 10.
void PlaceFromSettings(LVSITE *site, HWND w, const char *section, const char *keyX, const char *keyY);
int ClampToScreen(int v, int screen);

// Reads a ".pal" file: 0 loaded, 1 not opened, 3 cut short, 5 a count outside 16..256
// (count and entries untouched unless loaded).
int ReadPaletteFile(const char *path, DWORD *count, PALETTEENTRY *entries);

// The application object's monitor gamma and colour-management settings, for the draw
// contexts of the colour controls.
struct DisplaySettings {
  ZK_MG gamma;
  const char *profile1;
  const char *profile2;
  int param1, param2;
};
DisplaySettings AppDisplaySettings();

// A 24-bit picture of w x h with its draw context, given those settings; false (nothing
// made) when either cannot be made.
// The one-pixel frame of the image and palette controls: light top-left and dark
// bottom-right with the focus, the other way round without.
void DrawFocusFrame(HWND w, bool focus);

bool MakeColorPicture(int w, int h, ZkWA2000::WA *&image, ZK_DRAWCONTEXT *&dc);

// Palette builders: they write red, green and blue and leave each entry's flags byte.
void BuildUniformPalette(WORD *count, PALETTEENTRY *entries);  // 216, red fastest
void BuildGreyPalette(WORD *count, PALETTEENTRY *entries);     // 256
// Adds every row of a 24-bit picture to a ditherlib histogram: 0 for any other picture.
int AccumulateImageHistogram(ZkWA2000::WA *image, void *histogram);
// At most `colors` colours chosen from a 24-bit picture, written into `out` (room for 256
// entries after its header): 1 on success, 0 when the picture or ditherlib fails.
int BuildOptimalPalette(ZkWA2000::WA *image, int colors, LOGPALETTE *out);
// "custom.pal": {version, n, entries}; at most 256 entries taken, a file cut short is
// refused (0, count and entries untouched).
int ReadCustomPalette(const char *path, WORD *count, PALETTEENTRY *entries);
int WriteCustomPalette(const char *path, WORD count, const PALETTEENTRY *entries);
// The folder of the library's module, ending with its separator ("" when unknown).
std::string LibraryFolder();

// The application object's Select Color state.
CSelColorDlg &AppSelColorDlg();
LVSITE *AppSite();
void SetAppSite(LVSITE *site);
void SetAppGamma(int red, int green, int blue);
void SetAppProfiles(const char *first, const char *second, int param1, int param2);

// String resource of the library ("" when missing).
std::string LoadText(UINT id);

// Palette editor and style manager state (made with the per-site record).
PalEditorData *NewPalEditorData(CDlgData *p);
void FreePalEditorData(PalEditorData *d);
StyleManager *NewStyleManager(CDlgData *p);
void FreeStyleManager(StyleManager *m);

int ValidateStyle(int kind, void *record);
int StyleRecordSize(int kind);
void NotifyStyleChange(CDlgData *p, int kind);
INT_PTR CALLBACK StylePageProc(HWND w, UINT m, WPARAM wp, LPARAM lp);
extern const int kPageTemplate[STYLE_KINDS];  // by kind
extern const int kPageHelp[STYLE_KINDS];

// Style manager operations used by the style exports.
void ManagerOpen(StyleManager *m);
void ManagerClose(StyleManager *m);
int ManagerShow(StyleManager *m, int kind);
UINT ManagerOpenCount(StyleManager *m);
bool ManagerHasPages(StyleManager *m);

// Host exports that may not exist yet in the host library: looked up by name.
template <class F>
F HostExport(const char *name) {
  HMODULE h = GetModuleHandleA("hostapi");
  return h ? LvProc<F>(GetProcAddress(h, name)) : nullptr;
}

}  // namespace dlgkit
