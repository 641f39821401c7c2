// What the program's other parts ask of the application: the user-interface library's site
// (the window dialogs open over, disabling the main windows, the options, the selection
// mode, the help file) and the layer code's program (progress, display resolution, error
// recording).
#include <layernames.h>
#include <uiframework.h>

#include "shell.h"

namespace {

class ShellLayersProgram : public LayersProgram {
 public:
  void OpenProgress(const char *text) override {
    if (text && *text) OpenProgressIndicatorText(text);
    else OpenProgressIndicator();
  }
  int Progress(int position, int total) override { return ProgressIndicatorCallback(position, total); }
  void CloseProgress() override { CloseProgressIndicator(); }
  void DisplayPixelsPerInch(int *x, int *y) override {
    if (x) *x = App().m_ppiX;
    if (y) *y = App().m_ppiY;
  }
  // the host's error state, with where it was found
  void RecordError(int code, const char *source, int line) override {
    LVSetErrorCode(&App().m_site, code, source, line, 0);
  }
};
ShellLayersProgram g_layersProgram;

HWND ActiveImageTop() { return GetActiveImageTopWnd(); }
BOOL DetailedErrors() { return App().m_detailedError ? TRUE : FALSE; }
BOOL SmallButtons() { return App().m_smallButtons ? TRUE : FALSE; }
int SelectionMode() { return App().m_mainFrame ? App().m_mainFrame->GetSelectionLogic() : 1; }
void SetSelectionMode(int mode) {
  if (App().m_mainFrame) App().m_mainFrame->SetSelectionLogic(mode);
}
LPCSTR HelpFile() { return App().m_helpPath.c_str(); }

}  // namespace

void WireProgramParts(bool on) {
  if (on) {
    LvUiSite site;
    site.activeImageTop = ActiveImageTop;
    site.enableMainWindows = EnableMainWindows;
    site.detailedErrors = DetailedErrors;
    site.smallButtons = SmallButtons;
    site.selectionMode = SelectionMode;
    site.setSelectionMode = SetSelectionMode;
    site.helpFile = HelpFile;
    SetUiSite(site);
    SetLayersProgram(&g_layersProgram);
  } else {
    SetUiSite(LvUiSite());
    if (GetLayersProgram() == &g_layersProgram) SetLayersProgram(nullptr);
  }
}
