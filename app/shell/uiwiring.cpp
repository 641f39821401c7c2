// What the program's other parts ask of the application: the user-interface library's site
// (the window dialogs open over, disabling the main windows, the options, the selection
// mode, the help file, and for the program bars the area tools, the tool commands and their
// menu texts, the colours and the double-click shortcuts), the toolbar framework's message box
// and the layer code's program (progress, display resolution, error recording).
#include <layernames.h>
#include <uiframework.h>

#include <cstring>

#include "paintwiring.h"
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

LVSITE *HostSite() { return App().m_siteBuilt ? &App().m_site : nullptr; }
int AreaToolCount() { return int(App().m_areaTools.size()); }
// the area tool in the bars' form, copied from the application's table
const LvAreaTool *AreaTool(int index) {
  static LvAreaTool copies[20];
  const auto &tools = App().m_areaTools;
  if (index < 0 || index >= 20 || size_t(index) >= tools.size() || !tools[size_t(index)]) return nullptr;
  const AREATOOLINFO &from = *tools[size_t(index)];
  LvAreaTool &t = copies[index];
  t = LvAreaTool{};
  t.command = from.command;
  memcpy(t.name, from.name, sizeof t.name);
  t.bitmap = from.bitmap;
  memcpy(t.displayName, from.displayName, sizeof t.displayName);
  t.name[sizeof t.name - 1] = t.displayName[sizeof t.displayName - 1] = 0;
  return &t;
}
int RegisteredToolCount() { return App().m_siteBuilt ? LVGetRegToolNumber(&App().m_site) : 0; }
UINT ToolCommand(WORD tool) { return App().m_toolMenus ? App().m_toolMenus->CommandFromToolId(tool) : 0; }
BOOL ToolMenuText(UINT command, char *text, int size) {
  CLvex40App &a = App();
  WORD tool = a.m_toolMenus ? a.m_toolMenus->ToolIdFromCommand(command, 0) : 0;
  if (!tool || !text || size <= 0) return FALSE;
  const void *key = reinterpret_cast<const void *>(uintptr_t(tool));
  return LVGetRegToolMenuName(&a.m_site, key, 1, text, size) > 0;
}
COLORREF ForeColor() {
  COLORREF c = 0;
  App().GetForegroundColor(&c);
  return c;
}
COLORREF BackColor() {
  COLORREF c = RGB(255, 255, 255);
  App().GetBackgroundColor(&c);
  return c;
}
void SwapColors() { App().SwapColors(); }

// The toolbar framework's messages (a bar state that cannot be restored, a reset to confirm):
// over the active picture's window, with the program's error caption.
int ToolBarMessageBox(LPCSTR text, UINT style) {
  char caption[260] = "";
  LoadStringA(AfxGetResourceHandle(), IDS_ERRORCAPTION, caption, sizeof caption);
  return MessageBoxA(GetActiveImageTopWnd(), text, caption, style);
}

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
    site.hostSite = HostSite;
    site.areaToolCount = AreaToolCount;
    site.areaTool = AreaTool;
    site.registeredToolCount = RegisteredToolCount;
    site.toolCommand = ToolCommand;
    site.toolMenuText = ToolMenuText;
    site.foreColor = ForeColor;
    site.backColor = BackColor;
    site.swapColors = SwapColors;
    site.showPaintAttributes = ShowPaintAttributesIfHidden;
    SetUiSite(site);
    // the program's bar controls (colour control, selection-logic box) come from this factory
    static CTBCtrlFactory factory;
    SetCtrlFactory(&factory);
    SetToolBarMessageBoxHook(ToolBarMessageBox);
    SetLayersProgram(&g_layersProgram);
  } else {
    SetUiSite(LvUiSite());
    SetToolBarMessageBoxHook(nullptr);
    if (GetLayersProgram() == &g_layersProgram) SetLayersProgram(nullptr);
  }
}

