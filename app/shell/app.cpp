// The application object: start-up and shut-down in their fixed order, the application's
// commands, and the hand-over of a path to a copy that runs already.
#include <win/afxdisp.h>
#include <win/afxext.h>
#include <win/ole2.h>
#include <win/shellapi.h>

#include <dlgkit.h>
#include <drawctx.h>
#include <langrun.h>
#include <lvex40doc.h>
#include <lvex40view.h>
#include <docclip.h>
#include <docrecord.h>
#include <doccmdhost.h>
#include <printkit.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "barstatename.h"
#include "docopen.h"
#include "dochost.h"
#include "filetypes.h"
#include "filedlgs.h"
#include "frame.h"
#include "scriptwiring.h"
#include "shell.h"
#include "twainacq.h"
#include "workspace.h"

#if LV_IMAGE_DIALOGS
#include <imagedialogs.h>
#endif

namespace {
CLvex40App *g_app = nullptr;
}  // namespace

CLvex40App &App() { return *g_app; }
LVSITE *GlobalSite() { return g_app ? &g_app->m_site : nullptr; }

BEGIN_MESSAGE_MAP(CLvex40App, CWinApp)
  ON_COMMAND(ID_CLOSE_ALL, OnCloseAll)
  ON_COMMAND(ID_APP_EXIT, OnAppExit)
  ON_COMMAND(ID_APP_ABOUT_CMD, OnAbout)
  ON_COMMAND(ID_SWAP_COLORS, OnSwapColors)
  ON_COMMAND(33133, OnForegroundColor)
  ON_COMMAND(33094, OnMonitorGamma)
  ON_COMMAND(33123, OnColorManagement)
  ON_UPDATE_COMMAND_UI(33123, OnUpdateColorManagement)
  ON_COMMAND(32974, OnAssociatedFileTypes)
  ON_COMMAND(32973, OnConfigureConverters)
  ON_COMMAND(57606, OnPageSetup)
  ON_COMMAND_RANGE(32936, 32936, OnPreferences)
  ON_COMMAND_RANGE(32938, 32938, OnPreferences)
  ON_COMMAND_RANGE(33084, 33084, OnPreferences)
  ON_COMMAND_RANGE(33087, 33087, OnPreferences)
  ON_COMMAND_RANGE(33036, 33036, OnPreferences)
  ON_UPDATE_COMMAND_UI(33083, OnUpdateClearSlices)
  ON_UPDATE_COMMAND_UI(33078, OnUpdateSlice)
  ON_UPDATE_COMMAND_UI(33077, OnUpdateSliceAttributes)
  ON_COMMAND(32867, OnSelectionAttributes)
  ON_UPDATE_COMMAND_UI(32867, OnUpdateSelectionAttributes)
  ON_COMMAND(33082, OnSaveAsHtml)
  ON_COMMAND(32886, OnExportMap)
  ON_UPDATE_COMMAND_UI(32886, OnUpdateExportMap)
  ON_COMMAND(33134, OnBackgroundColor)
  ON_COMMAND(57600, OnNewImage)
  ON_COMMAND(57601, OnOpenImage)
  ON_COMMAND(33102, OnDuplicateImage)
  ON_COMMAND(32976, OnPasteAsNewImage)
  ON_UPDATE_COMMAND_UI(32976, OnUpdatePasteAsNewImage)
  ON_COMMAND(33122, OnOpenWorkspace)
  ON_UPDATE_COMMAND_UI(33122, OnUpdateOpenWorkspace)
  ON_COMMAND(33124, OnSaveWorkspace)
  ON_UPDATE_COMMAND_UI(33124, OnUpdateSaveWorkspace)
  ON_COMMAND_EX_RANGE(57625, 57631, OnOpenRecentWorkspace)
  ON_UPDATE_COMMAND_UI(57625, OnUpdateRecentWorkspaceMenu)
  ON_COMMAND(32861, OnTutorial)
  ON_UPDATE_COMMAND_UI(32861, OnUpdateTutorial)
  ON_COMMAND_RANGE(33117, 33121, OnSelectionLogic)
  ON_COMMAND_RANGE(33125, 33125, OnSelectionLogic)
  ON_UPDATE_COMMAND_UI_RANGE(33117, 33121, OnUpdateSelectionLogic)
  ON_UPDATE_COMMAND_UI_RANGE(33125, 33125, OnUpdateSelectionLogic)
  ON_COMMAND_RANGE(33096, 33097, OnToggleOption)
  ON_COMMAND_RANGE(33107, 33108, OnToggleOption)
  ON_COMMAND_RANGE(32869, 32869, OnToggleOption)
  ON_UPDATE_COMMAND_UI_RANGE(33096, 33097, OnUpdateToggleOption)
  ON_UPDATE_COMMAND_UI_RANGE(33107, 33108, OnUpdateToggleOption)
  ON_UPDATE_COMMAND_UI_RANGE(32869, 32869, OnUpdateToggleOption)
  ON_UPDATE_COMMAND_UI_RANGE(32803, 32806, OnLayerCommandDisabled)
  ON_UPDATE_COMMAND_UI_RANGE(32830, 32832, OnLayerCommandDisabled)
  ON_COMMAND_RANGE(33089, 33092, OnAreaToolCommand)
  ON_COMMAND_RANGE(33127, 33130, OnAreaToolCommand)
  ON_UPDATE_COMMAND_UI_RANGE(33089, 33092, OnUpdateAreaToolCommand)
  ON_UPDATE_COMMAND_UI_RANGE(33127, 33130, OnUpdateAreaToolCommand)
  ON_COMMAND_EX_RANGE(500, 998, OnToolMenuCommand)
  ON_UPDATE_COMMAND_UI_RANGE(500, 998, OnUpdateToolMenuCommand)
END_MESSAGE_MAP()

CLvex40App::CLvex40App() : CWinApp("Lumivex") {
  g_app = this;
  m_toolMenus = new ToolMenuMap;
}

CLvex40App::~CLvex40App() {
  delete m_toolMenus;
  m_toolMenus = nullptr;
  delete m_recentWorkspaces;
  m_recentWorkspaces = nullptr;
  FreeAreaTools();
  if (g_app == this) g_app = nullptr;
}

int CLvex40App::ResourceMessageBox(HWND owner, UINT id, UINT flags, ...) {
  char fmt[129] = "", text[1024] = "", caption[260] = "";
  LoadStringA(AfxGetResourceHandle(), id, fmt, sizeof fmt);
  LoadStringA(AfxGetResourceHandle(), IDS_PRODUCT, caption, sizeof caption);
  va_list ap;
  va_start(ap, flags);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  return MessageBoxA(owner, text, caption, flags);
}

namespace {

void TimerFlag(HWND, UINT, UINT_PTR, DWORD) { App().m_animationFlag = 1; }

BOOL RegisterFrameClass(CLvex40App &a) {
  WNDCLASSA wc = {};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = AfxGetResourceHandle();
  wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(180));
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = HBRUSH(INT_PTR(12));
  wc.lpszClassName = a.m_frameClass.c_str();
  WNDCLASSA existing;
  if (GetClassInfoA(wc.hInstance, wc.lpszClassName, &existing)) return TRUE;
  return RegisterClassA(&wc) != 0;
}

BOOL RegisterViewClass(CLvex40App &a) {
  WNDCLASSA wc = {};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = AfxGetResourceHandle();
  wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(181));
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = HBRUSH(INT_PTR(6));
  wc.cbWndExtra = 16;  // the view and the document, pointer-sized
  wc.lpszClassName = a.m_viewClass.c_str();
  WNDCLASSA existing;
  if (GetClassInfoA(wc.hInstance, wc.lpszClassName, &existing)) return TRUE;
  return RegisterClassA(&wc) != 0;
}

const char *const kClipFormats[8] = {"LVex40 W32 Pict Frg", "LVex40 W32 Mask", "Embedded Object", "Embed Source",
                                     "Link Source",         "FileName",        "FileNameW",       "LVex40 W32 Layer"};

}  // namespace

ULONGLONG MemoryLimit(ULONGLONG totalPhysical, int percent) {
  if (percent > 100) percent = 100;
  if (percent < 0) percent = 0;
  return totalPhysical / 100 * ULONGLONG(percent) + totalPhysical % 100 * ULONGLONG(percent) / 100;
}

void CLvex40App::StartAnimationTimer() {
  if (!m_mainFrame || !m_mainFrame->m_hWnd) return;
  static const UINT periods[4] = {0, 600, 200, 1};
  m_animationParked = false;
  ::KillTimer(m_mainFrame->m_hWnd, ID_TIMER_ANIMATION);
  if (m_animationSpeed > 0)
    ::SetTimer(m_mainFrame->m_hWnd, ID_TIMER_ANIMATION, periods[m_animationSpeed & 3], TimerFlag);
}

void CLvex40App::LoadCursors() {
  HINSTANCE res = AfxGetResourceHandle();
  for (int k = 0; k < 13; ++k) {
    char name[16];
    snprintf(name, sizeof name, "CUR%d", k);
    m_cursors[k] = ::LoadCursorA(res, name);
  }
  m_arrow = ::LoadCursorA(nullptr, IDC_ARROW);
  m_wait = ::LoadCursorA(nullptr, IDC_WAIT);
  m_icon = ::LoadIconA(res, MAKEINTRESOURCEA(181));
  HDC ic = CreateICA("display", nullptr, nullptr, nullptr);
  if (ic) {
    m_ppiX = GetDeviceCaps(ic, LOGPIXELSX);
    m_ppiY = GetDeviceCaps(ic, LOGPIXELSY);
    DeleteDC(ic);
  }
}

void CLvex40CommandLineInfo::ParseParam(LPCSTR param, BOOL flag, BOOL last) {
  if (!flag) m_names.push_back(param ? param : "");
  CCommandLineInfo::ParseParam(param, flag, last);
}

std::vector<std::string> CLvex40CommandLineInfo::FilesToOpen() const {
  if (m_nShellCommand != FileOpen) return {};
  return m_names;
}

BOOL CLvex40App::StartupStep() {
  LoadCursors();
  Step("26.1 cursors");
  static const UINT sections[3] = {IDS_SECTION_DIALOGS, IDS_SECTION_TOOLS, IDS_SECTION_IMAGES};
  for (int k = 0; k < 3; ++k) {
    char name[65] = "";
    LoadStringA(AfxGetResourceHandle(), sections[k], name, sizeof name);
    LVWinMenu_SetSectionName(&m_site, k, name);
  }
  Step("26.2 window menu sections");
  if (!InstallHooks()) {
    RemoveHooks();
    FreeHostSite(*this);
    Step("26.3 hooks failed");
    return FALSE;
  }
  Step("26.3 hooks");
  m_hooksInstalled = TRUE;
  InstallSliceCommands();
  m_cropTool = LVGetRegToolIDNumber(&m_site, "Crop_Tool") != 0;
  m_invertTool = LVGetRegToolIDNumber(&m_site, "zk_invert") != 0;
  Step("26.4 crop and invert tools");
  m_menuFilterHook = SetWindowsHookExA(WH_MSGFILTER, MenuHelpFilterHook, nullptr, GetCurrentThreadId());
  Step("26.5 menu help hook");
  StartAnimationTimer();
  Step("26.6 animation timer");
  return TRUE;
}

BOOL CLvex40App::InitInstance() {
  m_trace.clear();
  // 1. paths
  char module[257] = "";
  GetModuleFileNameA(nullptr, module, sizeof module);
  std::string path = m_programPath.empty() ? std::string(module) : m_programPath;
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.find_last_of('.');
  std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
  m_iniPath = stem + ".INI";
  m_pszProfileName = m_iniPath.c_str();
  m_programFolder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  m_helpPath = m_programFolder + "LVEX.HLP";
  m_pszHelpFilePath = m_helpPath.c_str();
  m_startFailed = m_handedOver = m_anotherCopy = FALSE;
  // without a settings file the host would find no tool modules: the carried settings are used
  if (std::string why; !EnsureSettingsFile(m_iniPath, &why)) {
    Step("1 settings file failed");
    StartupFailed(why);
    return FALSE;
  }
  Step("1 paths");
  // 2. toolbar state names
  for (int k = 0; k < 8; ++k) m_toolbarStates[k] = stem + std::to_string(k + 1) + ".tbs";
  Step("2 toolbar state names");
  // 3. the host site
  if (!BuildHostSite(*this)) {
    Step("3 host site failed");
    if (int(GetPrivateProfileIntA("TOOLS", "TOOLNUMBER", -1, m_iniPath.c_str())) == -1)
      StartupFailed("the settings file " + m_iniPath + " names no tool modules (key TOOLNUMBER of section [TOOLS])",
                    false);
    else
      StartupFailed("the tool modules could not be registered", false);
    return FALSE;
  }
  m_siteBuilt = TRUE;
  InstallWebOutput();
  InstallDocCommandHost();
  InstallScriptWiring();
  Step("3 host site");
  // 4. the command line
  m_cmdInfo.m_names.clear();
  ParseCommandLine(m_cmdInfo);
  Step("4 command line");
  // 5. a copy running already takes the paths, each made full against this copy's folder (the
  // running copy's may be another), in the order given; a path too long for the hand-over gets
  // here the message its open gives
  if (m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen) {
    if (LvRendezvousRunning(m_frameClass.c_str())) {
      bool told = false;
      for (const std::string &name : m_cmdInfo.FilesToOpen()) {
        const std::string full = ExactFullPath(name.c_str());
        if (full.empty()) {
          ReportUnusablePath(name.c_str());
          told = true;
        } else if (SendFileToRunningInstance(full.c_str())) {
          m_handedOver = TRUE;
        }
      }
      if (m_handedOver || told) {
        Step(m_handedOver ? "5 handed over" : "5 nothing to hand over");
        return FALSE;
      }
    }
    Step("5 no running copy");
  } else {
    // 6. the splash switch
    CSplashWnd::SetShowSwitch(m_cmdInfo.m_bShowSplash);
    Step("6 splash");
  }
  // 7. embedding or automation
  m_embedded = m_cmdInfo.m_bRunEmbedded || m_cmdInfo.m_bRunAutomated;
  Step("7 embedding");
  // 8. window classes
  if (!RegisterFrameClass(*this) || !RegisterViewClass(*this)) AfxThrowResourceException();
  Step("8 window classes");
  // 9. rich edit, brush-shape names, the point font
  m_pointFont = CreateFontA(-MulDiv(8, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
  Step("9 point font");
  // 10. OLE
  if (!AfxOleInit()) {
    ResourceMessageBox(nullptr, IDS_OLEFAILED, MB_OK);
    Step("10 OLE failed");
    StartupFailed("OLE initialization failed", false);
    return FALSE;
  }
  Step("10 OLE");
  // 11. recent files
  LoadStdProfileSettings(4);
  Step("11 recent files");
  // 12. the document template (the document part's)
  Step("12 document template");
  // 13. shell registrations and the recent workspaces (the desktop's file types are the
  // program's own: its stored choices applied again)
  filetypes::SyncFileAssociations(filetypes::ProgramPath());
  InitRecentWorkspaces();
  Step("13 shell");
  // 14. OLE server registrations (none on Linux)
  Step("14 OLE server");
  // 15. the dialog library stays bound
  ControlBolvan();
  Step("15 dialog library");
  // 16. the wait window class
  if (!RegisterWaitWndClass(AfxGetResourceHandle()) && !GetClassInfoA(AfxGetResourceHandle(), "ZK_WAITDLGCLASS32", nullptr)) {
    Step("16 wait class failed");
    StartupFailed("the wait window class cannot be registered");
    return FALSE;
  }
  Step("16 wait class");
  // 17. a mouse
  if (!GetSystemMetrics(SM_MOUSEPRESENT)) {
    ResourceMessageBox(nullptr, IDS_NOMOUSE, MB_TASKMODAL | MB_ICONERROR);
    Step("17 no mouse");
    StartupFailed("no mouse", false);
    return FALSE;
  }
  Step("17 mouse");
  // 18. the error box class (the bars' part)
  Step("18 error box class");
  // 19. options
  LoadOptions();
  m_optionsLoaded = TRUE;
  Step("19 options");
  // 20. the main window's show command
  m_showCmd = m_frameMaximized ? SW_SHOWMAXIMIZED : SW_SHOW;
  Step("20 show command");
  // 21. the memory limit, in 64 bits
  {
    m_memoryPercent = BYTE(m_memoryPercent > 100 ? 100 : m_memoryPercent);
    MEMORYSTATUSEX ms = {};
    ms.dwLength = sizeof ms;
    GlobalMemoryStatusEx(&ms);
    m_memoryLimit = MemoryLimit(ms.ullTotalPhys, m_memoryPercent);
    ZkWA2000::ReadWA::MM_SetMemoryLimits(m_memoryLimit);
  }
  Step("21 memory limit");
  // 22. the product table (the document part's)
  Step("22 product table");
  // 23. colours
  {
    auto colour = [this](const char *section, int def) {
      int r = int(GetProfileInt(section, "R", def)) & 0xFF, g = int(GetProfileInt(section, "G", def)) & 0xFF,
          b = int(GetProfileInt(section, "B", def)) & 0xFF;
      return COLORREF(r + 256 * g + 65536 * b);
    };
    m_fore = m_effFore = colour("FORE", 0);
    m_back = m_effBack = colour("BACK", 255);
    m_colorsLoaded = TRUE;
    AdaptColorsToActiveImage(FALSE);
  }
  Step("23 colours");
  // 24. the toolbar control factory and message box (the bars' part); what the user-interface
  // library and the layer code ask of the application
  WireProgramParts(true);
  Step("24 toolbar factory");
  // 25. the main frame
  {
    auto *frame = new CMainFrame;
    m_mainFrame = frame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL | FWS_ADDTOTITLE)) {
      m_mainFrame = nullptr;
      Step("25 main frame failed");
      StartupFailed(m_anotherCopy ? "another copy of the program runs on this display" : "the main window cannot be made");
      return FALSE;
    }
    m_pMainWnd = frame;
    DragAcceptFiles(frame->m_hWnd, TRUE);
    StopSignalsWatch(frame->m_hWnd);
  }
  Step("25 main frame");
  // 26.
  if (!StartupStep()) {
    StartupFailed("the program's hooks cannot be installed");
    return FALSE;
  }
  // 27. host-wide selection and preview
  LVInitGlobalSelection(&m_site);
  LVPreview_Init(&m_site);
  Step("27 selection and preview");
  // 28. the selection combination mode
  m_mainFrame->SetSelectionLogic(int(GetProfileInt("Selection Tool", "logic", 1)));
  Step("28 selection logic");
  // 29. menus
  RegisterDocumentMenu(CLvex40DocTemplate::SharedMenu());
  RegisterFrameMenu(m_mainFrame->m_hMenuDefault);
  Step("29 menus");
  // 30. clipboard formats and options
  for (int k = 0; k < 8; ++k) m_clipFormats[k] = RegisterClipboardFormatA(kClipFormats[k]);
  m_emptyClipboardOnExit = int(GetProfileInt("LoadOptions", "EmptyClipboardOnExit", 0));
  m_discardInternalFormats = int(GetProfileInt("LoadOptions", "DiscardInternalClipboardFormatsOnExit", 0));
  m_copyVisibleLayers = int(GetProfileInt("LoadOptions", "CopyOnClipboardOnlyVisibleLayers", 0));
  m_copyActiveLayer = int(GetProfileInt("LoadOptions", "Copy/CutActiveLayerOnly", 0));
  m_flushingClipboard = 0;
  Step("30 clipboard");
  // 31. area tools
  LoadAreaTools();
  // the selection bar takes the area tools just loaded
  if (m_mainFrame->m_selectBar->m_hWnd) {
    m_mainFrame->m_selectBar->ResetButtons();
    m_mainFrame->ShowSelectionBar(m_mainFrame->m_selectBar, FALSE);
  }
  Step("31 area tools");
  // 32. bars and their saved layout (an earlier layout under the settings file's old absolute
  // path is taken when none of the current name exists yet); the tools bar gets its buttons
  // now that the tool menus have given the registered tools their commands, or its saved state
  m_mainFrame->LoadToolsBarState(m_mainFrame->m_toolsBar, FALSE);
  {
    const std::string legacy = barstate::LegacyPrefix(m_iniPath);
    m_mainFrame->LoadBarState((legacy.empty() ? barstate::Prefix(m_iniPath) : legacy).c_str());
  }
  Step("32 bars");
  // 33. pen tablet
  if (m_tabletEnable && BindTablet()) OpenTabletContext(m_mainFrame->m_hWnd);
  Step("33 tablet");
  // 34. extra cursors
  static const UINT extra[3] = {0x425, 0xD1, 0xD3};
  for (int k = 0; k < 3; ++k) m_extraCursors[k] = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(extra[k]));
  Step("34 extra cursors");
  // 35. the layer-moving tool is current
  m_mainFrame->SendMessage(WM_COMMAND, ID_LAYER_MOVE, 0);
  Step("35 move tool");
  // 36. colour management
  if (cms::IsICMAvailable()) ApplyColorManagement();
  Step("36 colour management");
  // 37. the shell command, the window, the start wizard, printing
  if (!m_embedded) {
    if (m_cmdInfo.m_nShellCommand != CCommandLineInfo::FileOpen) m_cmdInfo.m_nShellCommand = CCommandLineInfo::FileNothing;
    // A picture on the command line takes its first zoom from the room the main window gives
    // it: a window shown maximised is shown before the picture is opened, so that the picture
    // is measured against the maximised window, not against the smaller one it is restored to.
    const bool shownFirst = m_showCmd == SW_SHOWMAXIMIZED;
    if (shownFirst) {
      m_mainFrame->ShowWindow(m_showCmd);
      m_mainFrame->UpdateWindow();
    }
    // every file named opens, in order (the last one is active); one that cannot be opened has
    // said why, and the request failed only when none opened
    bool done = false;
    const std::vector<std::string> files = m_cmdInfo.FilesToOpen();
    for (const std::string &name : files) {
      const std::string full = ExactFullPath(name.c_str());
      m_cmdInfo.m_strFileName = full.empty() ? name.c_str() : full.c_str();
      done = ProcessShellCommand(m_cmdInfo) || done;
    }
    if (files.empty()) done = ProcessShellCommand(m_cmdInfo);
    if (!done) {
      Step("37 shell command failed");
      StartupFailed("the command line's request failed", false);
      return FALSE;
    }
    if (!shownFirst) {
      m_mainFrame->ShowWindow(m_showCmd);
      m_mainFrame->UpdateWindow();
    }
    ShowStartWizard();
    m_printingDue = TRUE;  // initPrinting: at the first idle pass (StartPrinting)
    Step("37 shown");
  }
  // 38. a second copy finds this one from now on
  LvRendezvousListen(m_frameClass.c_str(), m_mainFrame->m_hWnd);
  Step("38 ready");
  return TRUE;
}

namespace {
INT_PTR CALLBACK StartWizardProc(HWND d, UINT m, WPARAM wp, LPARAM) {
  switch (m) {
    case WM_INITDIALOG: {
      RECT r, desk;
      GetWindowRect(d, &r);
      GetWindowRect(GetDesktopWindow(), &desk);
      SetWindowPos(d, nullptr, (desk.right - (r.right - r.left)) / 2, (desk.bottom - (r.bottom - r.top)) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
      return 1;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        LVWriteProfileInt(GlobalSite(), "STARTWIZARD", "STARTWIZARD", IsDlgButtonChecked(d, 457) == BST_CHECKED);
        EndDialog(d, LOWORD(wp));
      }
      return 1;
  }
  return 0;
}
}  // namespace

// The start wizard: offered while its key is 0; OK goes on to the effect wizard.
void CLvex40App::ShowStartWizard() {
  if (GetProfileInt("STARTWIZARD", "STARTWIZARD", 1) != 0 || !m_mainFrame) return;
  INT_PTR r = DialogBoxParamA(AfxGetResourceHandle(), "STARTWIZARD", m_mainFrame->m_hWnd, StartWizardProc, 0);
  if (r == IDOK) m_mainFrame->SendMessage(WM_COMMAND, 425, 0);
}

void CLvex40App::StartPrinting() {
  if (!m_printingDue || m_printingStarted) return;
  initPrinting();
  m_printingStarted = TRUE;
}

int CLvex40App::ExitInstance() {
  m_trace.emplace_back("exit");
  // 1. options (only what was read is written back: a copy that ended early keeps the file)
  if (m_optionsLoaded) SaveOptions();
  Step("x1 options");
  // 2.
  if (m_siteBuilt) {
    LVRemoveGlobalSelection(&m_site);
    LVPreview_Destroy();
  }
  Step("x2 selection and preview");
  // 3. the custom dialog frame class (the bars' part)
  Step("x3 dialog frame class");
  // 4. the scanner connection
  CloseTwainSession();
  Step("x4 twain");
  // 5. tablet
  ReleaseTablet();
  Step("x5 tablet");
  // 6. recent workspaces
  if (m_recentWorkspaces && m_optionsLoaded) m_recentWorkspaces->WriteList();
  Step("x6 recent workspaces");
  // 7. tool menus
  if (m_toolMenus) m_toolMenus->Destroy();
  Step("x7 tool menus");
  // 8. the menu help hook
  if (m_menuFilterHook) UnhookWindowsHookEx(m_menuFilterHook);
  m_menuFilterHook = nullptr;
  Step("x8 menu help hook");
  // 9. the application hooks
  if (m_hooksInstalled) RemoveHooks();
  m_hooksInstalled = FALSE;
  Step("x9 hooks");
  // 10. the site
  WireProgramParts(false);
  if (m_siteBuilt) FreeHostSite(*this);
  m_siteBuilt = FALSE;
  Step("x10 host site");
  // 11. clipboard
  if (m_emptyClipboardOnExit) {
    OleSetClipboard(nullptr);
  } else {
    m_flushingClipboard = 1;
    OleFlushClipboard();
    m_flushingClipboard = 0;
  }
  Step("x11 clipboard");
  // 12. clipboard options and colours
  if (m_optionsLoaded) {
    WriteProfileInt("LoadOptions", "EmptyClipboardOnExit", m_emptyClipboardOnExit);
    WriteProfileInt("LoadOptions", "DiscardInternalClipboardFormatsOnExit", m_discardInternalFormats);
    WriteProfileInt("LoadOptions", "CopyOnClipboardOnlyVisibleLayers", m_copyVisibleLayers);
    WriteProfileInt("LoadOptions", "Copy/CutActiveLayerOnly", m_copyActiveLayer);
  }
  if (m_colorsLoaded) {
    WriteProfileInt("FORE", "R", GetRValue(m_fore));
    WriteProfileInt("FORE", "G", GetGValue(m_fore));
    WriteProfileInt("FORE", "B", GetBValue(m_fore));
    WriteProfileInt("BACK", "R", GetRValue(m_back));
    WriteProfileInt("BACK", "G", GetGValue(m_back));
    WriteProfileInt("BACK", "B", GetBValue(m_back));
  }
  Step("x12 clipboard options and colours");
  // 13. printing
  if (m_printingStarted) endPrinting();
  m_printingStarted = FALSE;
  Step("x13 printing");
  // 14. area tools
  FreeAreaTools();
  Step("x14 area tools");
  if (m_pointFont) DeleteObject(m_pointFont);
  m_pointFont = nullptr;
  // 15. the framework's own exit
  int code = m_optionsLoaded ? CWinApp::ExitInstance() : CWinThread::ExitInstance();
  Step("x15 framework");
  return code;
}

// A workspace path opens the workspace (the active image's document comes back); any other
// path takes the road of every image file.
CDocument *CLvex40App::OpenDocumentFile(LPCSTR path) {
  if (path && workspace::IsWorkspaceFile(path)) {
    if (!OpenWorkspace(path, 1)) return nullptr;
    return IsImageViewWnd(m_activeImage) ? ImageDocument(GetDocOfImageWnd(m_activeImage)) : nullptr;
  }
  int saved = m_openingFromFile;
  m_openingFromFile = 1;
  CLvex40Doc *d = path ? ImageDocument(CLvex40DocManager::OpenImageFile(path)) : nullptr;
  m_openingFromFile = saved;
  return d;
}

CDocument *CLvex40App::OpenDocumentFileWithParams(LPCSTR path, void *) { return OpenDocumentFile(path); }

// A visible image document of one layer over the work area (the document adds its own
// reference). A name is its title, or with nameIsTitle 0 its path name (the title its file
// name, the path in the recent-file list); the main frame comes forward.
void *CLvex40App::CreateNewImage(const char *name, int, ZkWA2000::WA *wa, int modified, int nameIsTitle) {
  if (!wa) return nullptr;
  NewImageParams rec;
  rec.kind = 0;
  rec.first = INT_PTR(wa);
  rec.second = INT_PTR(name);
  rec.third = modified;
  rec.fourth = nameIsTitle;
  void *d = OpenNewImageDocument(rec, name);
  CLvex40Doc *doc = docwin::Open(d);
  if (!doc) return nullptr;
  if (modified) docwin::SetModified(d, 1);
  if (name && *name && !nameIsTitle) doc->SetPathName(name, TRUE);
  if (m_mainFrame && m_mainFrame->m_hWnd) ::SetActiveWindow(m_mainFrame->m_hWnd);
  return d;
}

// ---- commands

BOOL CLvex40App::IsCommandAllowedInTransform(UINT id) {
  if (id >= 32925 && id <= 32929) return TRUE;
  if (id >= 33093 && id <= 33097) return TRUE;
  switch (id) {
    case 32933: case 32934: case 32977: case 33079: case 33083: case 33123: case 57602: case 57670: case 59393:
      return TRUE;
  }
  return FALSE;
}

int CLvex40App::CloseDocument(void *document) {
  if (!document || !docwin::IsOpen(document)) return 0;
  docwin::Close(static_cast<CLvex40Doc *>(document));
  return 1;
}

BOOL CLvex40App::SaveAllModified() {
  if (m_endingUnasked) return TRUE;
  for (CLvex40Doc *d : docwin::Documents())
    if (!docwin::SaveModified(d)) return FALSE;
  return TRUE;
}

int CLvex40App::CopyActiveImage() { return IsWindow(m_activeImage) ? 0 : 120; }

void CLvex40App::UpdateImageStatusText(HWND view) {
  if (!m_imageStatusSource) m_imageStatusSource = m_statusSources.RegisterSource(2, 0, 1);
  void *doc = GetDocOfImageWnd(view);
  ZkWA2000::WA *wa = doc && docwin::IsOpen(doc) ? docwin::Image(doc) : nullptr;
  char fmt[81] = "", text[160] = "";
  if (!wa) {
    if (LoadStringA(AfxGetResourceHandle(), IDS_NOIMAGES, fmt, sizeof fmt) <= 0) return;
    m_statusSources.SetMessage(m_imageStatusSource, fmt);
    return;
  }
  int type = wa->GetType();
  UINT id = type == 2 || type == 4 ? IDS_IMAGE_PAL : type == 8 || type == 32 ? IDS_IMAGE_GREY : IDS_IMAGE_RGB;
  if (LoadStringA(AfxGetResourceHandle(), id, fmt, sizeof fmt) <= 0) return;
  snprintf(text, sizeof text, fmt, wa->GetBPP(), wa->GetW(), wa->GetH());
  // the view's zoom: ", 1:n" when it shows less than one window pixel an image pixel, else ", n:1"
  CLvex40View *v = ViewOfWindow(view);
  const double r = v ? v->ZoomRatio() : 1.0;
  char zoom[32] = "";
  if (r > 1.0)
    snprintf(zoom, sizeof zoom, ", 1:%u", unsigned(std::min(4294967295.0, std::floor(r + 0.5))));
  else
    snprintf(zoom, sizeof zoom, ", %u:1", unsigned(std::min(4294967295.0, std::floor(1.0 / std::max(r, 1e-9) + 0.5))));
  strncat(text, zoom, sizeof text - strlen(text) - 1);
  m_statusSources.SetMessage(m_imageStatusSource, text);
}

// "&New...": the "New image" dialog and a new image of its choice.
void CLvex40App::OnNewImage() {
  if (m_transform && !IsCommandAllowedInTransform(57600)) return;
  CLvex40DocManager::OnFileNew();
}

// "&Open...": the program's open dialog; the chosen file opens with the opening-from-file flag
// set for the while.
void CLvex40App::OnOpenImage() {
  if (m_transform && !IsCommandAllowedInTransform(57601)) return;
  const int keep = m_openingFromFile;
  m_openingFromFile = 1;
  CLvex40DocManager::OnFileOpen();
  m_openingFromFile = keep;
}

// "&Duplicate...": the active image copied into a new document under the title the dialog
// proposes or the user types, its layers merged when asked; the copy is recorded first.
void CLvex40App::OnDuplicateImage() {
  if (m_transform && !IsCommandAllowedInTransform(33102)) return;
#if LV_IMAGE_DIALOGS
  void *document = IsImageViewWnd(m_activeImage) ? GetDocOfImageWnd(m_activeImage) : nullptr;
  CLvex40Doc *doc = document ? ImageDocument(document) : nullptr;
  if (!doc) return;
  CDuplicateImageDlg dlg;
  dlg.m_doc = doc;
  dlg.m_sourceName = docwin::Title(document);
  dlg.m_merged = 0;
  if (dlg.DoModal() != IDOK) return;
  RecordDuplicateImage(dlg.m_name, dlg.m_merged);
  HWND view = DuplicateDocument(document, dlg.m_merged, TRUE, TRUE, FALSE);
  void *copy = view ? GetDocOfImageWnd(view) : nullptr;
  if (!copy) return;
  docwin::SetTitle(copy, dlg.m_name);
  if (CLvex40Doc *d = ImageDocument(copy)) {
    d->SetModifiedFlag(TRUE);
    DocCommandHost()->RenameSlices(d);
  }
#endif
}

// "&Paste as New Image...": the clipboard's picture in a new document; an error of the paste
// goes to the host's error state and is shown.
void CLvex40App::OnPasteAsNewImage() {
  CLvex40Doc *made = nullptr;
  if (const int r = PasteAsNewImage(&made)) {
    LVSetErrorCode(&m_site, r, "Lvex40", 3101, 0);
    LVPrintErrorState(&m_site);
  }
}
void CLvex40App::OnUpdatePasteAsNewImage(CCmdUI *ui) {
  BOOL on = PasteAsNewImageOffered();
  if (on && m_transform && !IsCommandAllowedInTransform(32976)) on = FALSE;
  ui->Enable(on);
}

void CLvex40App::OnCloseAll() {
  m_closeAllMode = 2;
  int modified = 0;
  for (CLvex40Doc *d : docwin::Documents()) modified += docwin::Modified(d) ? 1 : 0;
  if (modified > 1) {
    char caption[128] = "", text[256] = "";
    LoadStringA(AfxGetResourceHandle(), IDS_CLOSEALL_CAPTION, caption, sizeof caption);
    LoadStringA(AfxGetResourceHandle(), IDS_CLOSEALL_TEXT, text, sizeof text);
    int answer = MessageBoxA(m_mainFrame ? m_mainFrame->m_hWnd : nullptr, text, caption,
                             MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return;
    if (answer == IDYES) m_closeAllMode = 1;
  }
  if (m_mainFrame) m_mainFrame->CloseAllImages(0);
}

void CLvex40App::OnAbout() { RunAboutBox(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr); }

void CLvex40App::OnSwapColors() {
  SwapColors();
  if (m_mainFrame && m_mainFrame->m_hWnd) m_mainFrame->SendMessage(WM_COMMAND, ID_COLOR_CONTROLS, 0);
}

void CLvex40App::OnForegroundColor() {
  if (m_mainFrame && m_mainFrame->m_hWnd) m_mainFrame->SendMessage(WM_COMMAND, 1167, 0);
}
void CLvex40App::OnBackgroundColor() {
  if (m_mainFrame && m_mainFrame->m_hWnd) m_mainFrame->SendMessage(WM_COMMAND, 1168, 0);
}

namespace {
int LogicMode(UINT id) { return id == 33125 ? 6 : int(id - 33117 + 1); }
void Narrow(CCmdUI *ui, BOOL enabled) {
  if (enabled && App().m_transform) enabled = CLvex40App::IsCommandAllowedInTransform(ui->m_nID);
  ui->Enable(enabled);
}
int *OptionOf(UINT id) {
  CLvex40App &a = App();
  switch (id) {
    case 33097: return &a.m_showProgress;
    case 33096: return &a.m_notUseDDB;
    case 33107: return &a.m_detailedError;
    case 33108: return &a.m_drawingPin;
    case 32869: return &a.m_alignSelection;
  }
  return nullptr;
}
const char *const kAreaCommands[8][2] = {{"33089", "Area_Rect"},  {"33090", "Area_Ellipse"}, {"33091", "Area_Line"},
                                         {"33127", "Area_Poly"},  {"33092", "Area_Wand"},    {"33128", "Area_Pen"},
                                         {"33130", "Area_NewText"}, {"33129", "Area_SmartS"}};
const char *AreaName(UINT id) {
  for (auto &e : kAreaCommands)
    if (UINT(atoi(e[0])) == id) return e[1];
  return nullptr;
}
}  // namespace

void CLvex40App::OnSelectionLogic(UINT id) {
  if (m_mainFrame) m_mainFrame->SetSelectionLogic(LogicMode(id));
}
void CLvex40App::OnUpdateSelectionLogic(CCmdUI *ui) {
  Narrow(ui, TRUE);
  ui->SetCheck(LVGetSelectionMode(&m_site) == LogicMode(ui->m_nID));
}

void CLvex40App::OnToggleOption(UINT id) {
  int *v = OptionOf(id);
  if (!v) return;
  *v = !*v;
  if (id == 33108) WriteProfileInt("PinState", "DrawingPinPressed", *v);
}
void CLvex40App::OnUpdateToggleOption(CCmdUI *ui) {
  int *v = OptionOf(ui->m_nID);
  Narrow(ui, TRUE);
  ui->SetCheck(v && *v);
}
void CLvex40App::OnLayerCommandDisabled(CCmdUI *ui) { ui->Enable(FALSE); }

void CLvex40App::OnAreaToolCommand(UINT id) {
  const char *name = AreaName(id);
  int command = name ? FindAreaToolCommand(name) : -1;
  if (command != -1 && m_mainFrame) m_mainFrame->SendMessage(WM_COMMAND, WPARAM(command), 0);
}
void CLvex40App::OnUpdateAreaToolCommand(CCmdUI *ui) {
  const char *name = AreaName(ui->m_nID);
  int command = name ? FindAreaToolCommand(name) : -1;
  Narrow(ui, command != -1);
  int active = GetActiveAreaToolIndex();
  ui->SetCheck(active != -1 && command != -1 && m_areaTools[size_t(active)]->command == command);
}

BOOL CLvex40App::OnToolMenuCommand(UINT id) { return m_toolMenus && m_toolMenus->ExecuteCommand(id); }
void CLvex40App::OnUpdateToolMenuCommand(CCmdUI *ui) {
  Narrow(ui, m_toolMenus && m_toolMenus->ToolIdFromCommand(ui->m_nID, 0) != 0);
}

namespace {
// The gamma reaches the Select Color window and the draw context of every view of every
// document; the views repaint without erasing.
void ShowGamma(const ZK_MG &g) {
  LVSetSelColorWindowGamma(GlobalSite(), g.red, g.green, g.blue);
  for (CLvex40Doc *d : docwin::Documents()) {
    POSITION pos = d->GetFirstViewPosition();
    while (pos) {
      CView *view = d->GetNextView(pos);
      CLvex40View *v = view ? ViewOfWindow(view->m_hWnd) : nullptr;
      if (!v) continue;
      {
        std::lock_guard<std::recursive_mutex> lock(v->m_viewLock);
        if (v->m_dc) v->m_dc->SetMonitorGamma(g);
      }
      ::InvalidateRect(v->m_hWnd, nullptr, FALSE);
    }
  }
}
void GammaChanged(long user) { ShowGamma(*reinterpret_cast<ZK_MG *>(user)); }
void GammaHelp(long) {
  char path[MAX_PATH];
  if (LVGetHelpPath(GlobalSite(), path, sizeof path)) {
    char b[64] = "";
    LoadStringA(AfxGetResourceHandle(), 328, b, sizeof b);
    if (b[0] == '@') LvWinHelp(GetActiveImageTopWnd(), path, HELP_CONTEXT, strtoul(b + 1, nullptr, 10));
  }
}
}  // namespace

// Monitor gamma: the gamma dialog over the active image's window; the shown values reach
// the Select Color window and the views while it is open; OK keeps them.
void CLvex40App::OnMonitorGamma() {
  static ZK_MG g;
  g = ZK_MG(m_gammaR, m_gammaG, m_gammaB);
  if (SelectGamma(GetActiveImageTopWnd(), g, GammaChanged, GammaHelp, long(reinterpret_cast<intptr_t>(&g)))) {
    m_gammaR = std::clamp(g.red, 1, 1000);
    m_gammaG = std::clamp(g.green, 1, 1000);
    m_gammaB = std::clamp(g.blue, 1, 1000);
  }
  // what the dialog previewed gives way to the kept values (the old ones after Cancel)
  ShowGamma(ZK_MG(m_gammaR, m_gammaG, m_gammaB));
  if (m_mainFrame && m_mainFrame->m_hWnd) {
    ::RedrawWindow(m_mainFrame->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    m_mainFrame->UpdateNavigator();  // its picture drawn with the kept gamma
  }
}

// Selection Attributes: closes the style manager when it is open, else opens the selection
// tuner of the active selection tool.
void CLvex40App::OnSelectionAttributes() {
  if (LVIsStyleMngDlgOpen(&m_site)) {
    HWND w = LVGetStyleManagerDlg(&m_site);
    if (::IsWindow(w)) ::SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    return;
  }
  char name[65] = "";
  if (!LVGetActiveSelection(&m_site, name, 64)) name[0] = 0;
  LVOpenGSelectionTunerDlg(&m_site, name);
}
void CLvex40App::OnUpdateSelectionAttributes(CCmdUI *ui) {
  ui->SetCheck(LVIsGSelectionTunerDlgOpen(&m_site) != 0);
  Narrow(ui, TRUE);
}
