// The main program's application shell: the application object, the host site and its nine
// host interfaces, options, tool menus, the status-bar buffer, progress, hooks and idle
// processing, colours, window lists and area tools, the pen tablet and the main frame.
//
// Everything here runs on the user-interface thread. Records that go to a file or another
// process keep their byte layout; records that hold pointers take their natural size.
#pragma once

#include <windows.h>
#include <win/afxwin.h>
#include <win/afxext.h>

#include <hostapi.h>
#include <hostsel.h>

#include <uiframework.h>

#include "colormgmt.h"
#include "framecalc.h"
#include "parsers.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CMainFrame;
class CLvex40App;
class CLvex40Doc;
class CLvex40View;

// ---------------------------------------------------------------------------------------
// Resource ids and commands
#define IDR_MAINFRAME 180
#define IDR_DOCMENU 181
#define IDR_INPLACEMENU 6
#define IDR_EMBEDMENU 9
#define IDS_PRODUCT 180
#define IDS_OLEFAILED 155
#define IDS_NOMOUSE 147
#define IDS_ERRORCAPTION 369
#define IDS_NOTOOLS 76
#define IDS_NOTOOLHELP 132
#define IDS_SECTION_DIALOGS 273
#define IDS_SECTION_TOOLS 275
#define IDS_SECTION_IMAGES 278
#define IDS_CLOSEALL_CAPTION 10049
#define IDS_CLOSEALL_TEXT 10050
#define IDS_NOIMAGES 120
#define IDS_IMAGE_RGB 121
#define IDS_IMAGE_PAL 122
#define IDS_IMAGE_GREY 130
#define IDS_DISKFREE 10425
#define IDS_UNAVAILABLE 10426
#define IDD_PROGRESS 306
#define IDC_PROGRESS_TEXT 1029
#define IDC_PROGRESS_BAR 1035
#define IDD_ABOUT 153
#define IDC_ABOUT_MEMORY 1226
#define IDC_ABOUT_DISK 1227
#define IDC_ABOUT_LOGO 1229

#define ID_TIMER_ANIMATION 1331
#define ID_TIMER_STOPREQUEST 1332  // a stop request waiting for a dialog to end
#define WM_COLORSCHANGED 1249
#define ID_COLOR_CONTROLS 33131
#define ID_LAYER_MOVE 32826
#define ID_SHELL_ERASER 32896  // the eraser tool's command
#define ID_CLOSE_ALL 460
#define ID_APP_ABOUT_CMD 57664
#define ID_SWAP_COLORS 33135
#define ID_SELECTION_NEW 33117
#define AREA_COMMAND_FIRST 40010
#define WM_TOOLSTATUS_SET 1725
#define WM_TOOLSTATUS_CLEAR 1726
#define WM_PANESHOWN 0x4D7
#define WM_PANEACTIVATED 0x4E9

// The nine interfaces' slot counts, as the host library's header gives them.
constexpr WORD kShellSlots[LVIF_COUNT] = {13, 27, 30, 5, 17, 38, 2, 3, 16};
static_assert(kShellSlots[LVIF_A] == LVIF_SLOTS_A && kShellSlots[LVIF_B] == LVIF_SLOTS_B &&
                  kShellSlots[LVIF_C] == LVIF_SLOTS_C && kShellSlots[LVIF_D] == LVIF_SLOTS_D &&
                  kShellSlots[LVIF_E] == LVIF_SLOTS_E && kShellSlots[LVIF_F] == LVIF_SLOTS_F &&
                  kShellSlots[LVIF_G] == LVIF_SLOTS_G && kShellSlots[LVIF_H] == LVIF_SLOTS_H &&
                  kShellSlots[LVIF_I] == LVIF_SLOTS_I,
              "the host interfaces' slot counts");

// ---------------------------------------------------------------------------------------
// Status-bar buffer: sources with a pane and a priority; a pane shows its highest-priority
// message; buffered sources wait for the next flush.
class CStatusBarSources {
 public:
  CStatusBarSources();
  ~CStatusBarSources();
  int RegisterSource(int pane, int priority, int buffered);
  int UnregisterSource(int handle);
  void SetMessage(int handle, const char *text);
  void DeleteMessage(int handle, int keep);
  void Flush();
  void ShowPaneText(int pane, const char *text);
  void BufferPaneText(int pane, const char *text);
  const std::string &PaneText(int pane) const { return m_pane[pane < 0 || pane > 2 ? 0 : pane]; }

 private:
  struct Entry {
    int used = 0, pane = 0, priority = 0, buffered = 0;
    std::string *message = nullptr;
  };
  int FindFreeEntry();
  Entry *Valid(int handle);
  std::vector<Entry> m_table;
  std::string *m_pending[4] = {};
  std::string m_pane[3];
};

// ---------------------------------------------------------------------------------------
// Tool menus
class ToolMenuMap {
 public:
  struct Item {
    std::string name;
    HMENU menu = nullptr;
    int position = 0;
    int parent = -1;
    int entries = 0;
    int popups = 0;
    UINT insertBefore = 0;
  };
  struct Group {
    std::vector<Item> items;
    std::vector<std::pair<WORD, WORD>> commands;  // tool id, command
    UINT placeholder = 0;
    UINT placeholderText = IDS_NOTOOLS;
    UINT first = 0, last = 0;  // the command range
    UINT next = 0;
    int docHelpIndex = -1;
    int keepOutOfFrame = 0;
    int frameHelpIndex = -1;
    bool sorted = false;
  };
  ToolMenuMap();
  ~ToolMenuMap() { Destroy(); }
  int Build();
  void Destroy();
  WORD ToolIdFromCommand(UINT command, int flag) const;
  UINT CommandFromToolId(WORD tool) const;
  void ResetEnum() { m_enumGroup = 0, m_enumIndex = 0; }
  WORD NextEntry(UINT *command);
  int ExecuteCommand(UINT command);
  int ShowToolHelp(UINT command, int *notATool);
  void HelpOnPopup(int n, bool frameMenu);
  Group &GroupAt(int g) { return m_groups[g]; }
  // Adds a registered tool's entry: non-zero unless a menu could not be made.
  int AddTool(WORD tool);
  int menuSource = 0, frameTextSource = 0, paneTextSource = 0;

 private:
  int AddEntry(int g, const std::vector<std::string> &path, const std::string &text, WORD tool);
  Group m_groups[4];
  int m_enumGroup = 0, m_enumIndex = 0;
  bool m_built = false;
};

// Texts compared as the tool menus compare them: "&" marks removed.
std::string StripAmpersands(const std::string &s);
// Sorted insertion position in a popup (by lstrcmpA without "&"); entries count from 0.
int SortedInsertPosition(HMENU menu, const std::string &text);
void CopyPopup(HMENU to, HMENU from);
void EmptyPopup(HMENU menu);
LRESULT CALLBACK MenuHelpFilterHook(int code, WPARAM wParam, LPARAM lParam);
// The current menu selection recorded for F1 help (kind, id or position, menu).
void RecordMenuSelection(int kind, UINT id, HMENU menu);
int ShowMenuItemHelp();
int LoadRegToolString(WORD tool, int flag, char *buffer, int size);

// ---------------------------------------------------------------------------------------
// Window lists
class CMyWndList {
 public:
  struct HWNDITEM {
    HWND window;
    std::string title;
    int number;
  };
  static std::string GetWindowTitle(HWND window);
  void Add(HWND window);
  void Remove(HWND window);
  HWND Find(const char *title, int number) const;
  void RenameDocument(void *document, const char *oldTitle);
  const std::vector<HWNDITEM> &Items() const { return m_items; }
  int CountOf(const std::string &title) const {
    auto it = m_counts.find(title);
    return it == m_counts.end() ? 0 : it->second;
  }

 private:
  std::vector<HWNDITEM> m_items;
  std::map<std::string, int> m_counts;
};

// ---------------------------------------------------------------------------------------
// Area tools
struct AREATOOLINFO {
  WORD itemId;
  WORD command;
  char name[20];
  HBITMAP bitmap;
  char displayName[52];
};
struct AreaToolPicture {
  char name[64];
  UINT command;
};
extern const AreaToolPicture kAreaToolPictures[10];

// ---------------------------------------------------------------------------------------
// Progress indicator
void SetProgressTextId(UINT id);
HWND OpenProgressIndicator();
HWND OpenProgressIndicatorText(const char *text);
void CloseProgressIndicator();
int ProgressIndicatorCallback(int position, int total);
int SetProgressIndicatorFlag(HWND dialog, int value);
HWND CurrentProgressDialog();
int ProgressPercent(int position, int total);  // what the bar shows for a step
int ProgressCursorIndex(int position, int total);

// ---------------------------------------------------------------------------------------
// Image windows (class "ZK_LVIMAGEVIEW40": the view at window word 0, the document at 8)
BOOL IsImageViewWnd(HWND window);
void *GetViewOfImageWnd(HWND window);
void *GetDocOfImageWnd(HWND window);
void SetViewOfImageWnd(HWND window, void *view);
void SetDocOfImageWnd(HWND window, void *document);
HWND GetTopLevelParentWnd(HWND window);
HWND GetActiveImageTopWnd();
CWnd *GetActiveImageTopCWnd();
void EnableMainWindows(HWND except, BOOL enable);
// The list of active-image sources (newest first): all images of the main frame's MDI
// client, or one document's windows (an image edited in place inside another program).
struct WndEnumSource {
  WndEnumSource *prev, *next;
  int allImages;
  HWND client;
  void *document;
};
WndEnumSource *BeginImageWndEnum();
WndEnumSource *BeginDocWndEnum(void *document);
void LinkWndEnum(WndEnumSource *source);
void EndWndEnum(WndEnumSource *source);
WndEnumSource *GetCurrentWndEnum();
HWND GetWndEnumWindow(WndEnumSource *source);
HWND NextImageWnd(HWND previous);
// The work area being edited in an image window's document (the active layer's mask while it
// is edited, else the active layer's image) and the document's preview work area, without an
// added reference; null for any other window.
ZkWA2000::WA *GetEditWAOfImageWnd(HWND w);
ZkWA2000::WA *GetPreviewWAOfImageWnd(HWND w);
HWND SearchImageWndByEditWA(ZkWA2000::WA *wa, HWND previous);
HWND SearchImageWndByPreviewWA(ZkWA2000::WA *wa, HWND previous);
BOOL RegisterWaitWndClass(HINSTANCE instance);
BOOL RegisterAboutBitmapClass(HINSTANCE instance);
void UnregisterAboutBitmapClass(HINSTANCE instance);
INT_PTR RunAboutBox(HWND owner);
// A byte count as the About box shows it: "Kb", "Mb" or "Gb" with one decimal after a comma
// when it is not 0; below 1024 the number and a space.
std::string FormatByteSize(ULONGLONG bytes);

// ---------------------------------------------------------------------------------------
// The shared-memory section another process hands the program.
class LVEXPORT CapSection {
 public:
  explicit CapSection(const char *descriptor);
  CapSection(const CapSection &) = default;
  CapSection &operator=(const CapSection &other);
  ~CapSection();
  static void *operator new(size_t size);
  static void operator delete(void *p);

  void *view;
  char name[52];
  WCHAR *wideName;
  DWORD ownerSection;
  HANDLE mapping;
  DWORD ownerWindow;
};

// ---------------------------------------------------------------------------------------
// The settings file
// The settings the program carries (the shipped lvex50.INI, resource IDR_DEFAULTSETTINGS).
#define IDR_DEFAULTSETTINGS 900
std::string DefaultSettings();
// A missing settings file is made from the carried settings; one that exists is left as it is.
// False, with the reason, when it is missing and cannot be made (nothing is left behind then).
bool EnsureSettingsFile(const std::string &path, std::string *why);

// ---------------------------------------------------------------------------------------
// Single instance
// The second copy's side: true when the running main frame took the path (answered 1).
bool SendFileToRunningInstance(const char *path);

// ---------------------------------------------------------------------------------------
// Pen tablet (the Wintab interface of "WINTAB32.DLL")
struct TabletState;
BOOL BindTablet();
void ReleaseTablet();
HANDLE OpenTabletContext(HWND window);
void CloseTabletContext();
BOOL TabletBound();
int TabletOverlap(HANDLE context, BOOL flag);
int TabletEnable(HANDLE context, BOOL flag);
void ReadCursorPressureData(UINT cursor);
void OnTabletCursorChange(UINT serial, HANDLE context);
void TabletProximity(HANDLE context, BOOL in);
HANDLE TabletContext();
// the pressure of one packet (cursor, buttons, pressure) as the application scales it
int ScalePressure(UINT cursor, DWORD buttons, UINT pressure, int *offset, int *range);

// ---------------------------------------------------------------------------------------
// The main frame
struct TW_IDENTITY;
class CLangWnd;
class CShellNavigator;
class brush;
class CPaintAttributes;

#define WM_APPACTIVE 0x4E9
#define WM_SHOWMAINFRAME 0x513
#define WM_TWAIN_DIB 0x518
#define WM_TWAIN_WA 0x519
#define WM_BRUSHEDGEOPTIONS 0x590
#define WM_SELCOLOR_SHOW 0x5B8
#define WM_SELCOLOR_CHOSEN 0x5BC
// The system asks the program to end (SIGTERM, SIGINT): the main frame closes without questions.
#define WM_STOPREQUEST (WM_APP + 0x100)
#define ID_TWAIN_NONE 39999
#define ID_TWAIN_FIRST 40000
#define ID_TWAIN_ADD 32939
#define ID_TWAIN_NATIVE 33113
#define ID_TWAIN_MEMORY 33112
#define ID_MACROS_WINDOW 32949
#define ID_LARGE_BUTTONS 33067
#define ID_CUSTOMIZE 33106
#define ID_MOVING_SELECTION 40031
#define ID_SELECT_ALL 32864
#define ID_PAINT_ATTRIBUTES 32834
#define ID_LAYER_PALETTE 32814
#define ID_NAVIGATOR 32818
#define ID_EFFECT_WIZARD 425
#define ID_DROPPER 32945
#define ID_UPDATE_NAVIGATOR 32935

class CMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  CMainFrame();
  ~CMainFrame() override;
  BOOL PreCreateWindow(CREATESTRUCTA &cs) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *handlerInfo) override;
  BOOL OnCmdMsgRouted(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *handlerInfo);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL DestroyWindow() override;
  void GetMessageString(UINT id, CString &message) const override;
  void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT) override;
  int m_helpRequests = 0;  // help requests that reached the program's help file (tests)
  // the frame's own processing, below the hook chain: its default procedure, then the map
  LRESULT OwnWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  void SetSelectionLogic(int mode);
  int GetSelectionLogic() const { return m_selectionLogic; }
  int MenuBarPosition(int popup) const;  // the menu bar's position of the program's popup
  void ClearViewTool();
  void ResetSelectionTool();
  void SetMovingSelection(BOOL on);
  void SetCurrentBrush(brush *tool);
  void DropBrush();  // no painting tool (the attributes window lets go of it first)
  void OnToolCommandChosen(int command);
  virtual int CloseAllImages(int flag);
  void LayoutStatusPanes();
  // status panes of a frame and its status bar (the in-place frame's too)
  static void LayoutStatusPanes(CFrameWnd *frame, CStatusBar *bar, int widths[3]);
  void OnViewActivated(HWND view);
  // OnViewActivated while the frame's images are the current source of active images (an
  // image edited in place is another frame's).
  void FollowActiveView(HWND view);
  // the paint bar that shows: the in-place frame's while an image is edited in place
  CCToolBar *GetCurrentPaintBar();
  // checked, pressed and enabled of every button of `to` from the same command's in `from`
  static void CopyButtonStates(CCToolBar *from, CCToolBar *to);
  class CInPlaceFrame *m_inPlace = nullptr;  // the frame an image is edited in, while there is one
  void EnablePaneDialogs(BOOL enable);
  void DestroyPaneDialogs();
  BOOL ShowSelectionBar(CCToolBar *bar, BOOL inPlace);
  void LoadToolsBarState(CCToolBar *bar, BOOL inPlace);
  void DockSelectionBarBesideStandardBar();
  void InitTwainDevices();
  void OpenScriptWindow(HWND owner, BOOL visible);
  // the menu pictograms: attaches the pair of a command (made on first use)
  // the check-mark pictures of the menu's item command: those of picture (0: its own)
  BOOL SetPictogram(HMENU menu, UINT command, UINT picture = 0);
  // the customisation categories, in order: (category string id, commands)
  std::vector<std::pair<UINT, std::vector<UINT>>> CustomizeCategories(BOOL inPlace);
  void OpenCustomizeSheet(BOOL inPlace, const std::vector<CCToolBar *> &bars);
  // the categories the customisation sheet was given last (tests read them)
  static std::vector<std::pair<UINT, std::vector<UINT>>> s_customizeCategories;
  std::string CommandDisplayName(UINT command);

  // services of the palettes, the painting tool and new windows
  void UpdateLayerPalette();
  void RefreshLayerInPalette(const void *layer);
  void RedrawLayerInPalette(const void *layer);
  void UpdateNavigator();
  void UpdateNavigatorRect(HWND view);
  BOOL IsPaintAttributesOpen() const;
  void NotifyBrushOfActiveView();
  HWND NewWindowForDocument(CDocument *doc);
  // the scanner source manager's identity of the program (creation step 16)
  static void ScannerIdentity(TW_IDENTITY *out);

  int OnCreate(LPCREATESTRUCT cs);
  void OnClose();
  void WriteScannerSettings();
  void OnDestroy();
  void OnTimer(UINT_PTR id);
  LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);
  LRESULT OnToolStatus(WPARAM wParam, LPARAM lParam);
  LRESULT OnToolExecute(WPARAM wParam, LPARAM lParam);
  LRESULT OnToolExecuted(WPARAM wParam, LPARAM lParam);
  LRESULT OnSelColor(WPARAM wParam, LPARAM lParam);
  LRESULT OnEdgeOptions(WPARAM wParam, LPARAM lParam);
  LRESULT OnDropFiles(WPARAM wParam, LPARAM lParam);
  LRESULT OnChangeCbChain(WPARAM wParam, LPARAM lParam);
  LRESULT OnDrawClipboard(WPARAM wParam, LPARAM lParam);
  LRESULT OnQueryNewPalette(WPARAM wParam, LPARAM lParam);
  LRESULT OnPaletteChanged(WPARAM wParam, LPARAM lParam);
  LRESULT OnQueryEndSession(WPARAM wParam, LPARAM lParam);
  LRESULT OnStopRequest(WPARAM wParam, LPARAM lParam);
  void OnColorControls();
  void OnColorSlot(UINT id);
  void OnPaintTool(UINT id);
  void OnUpdatePaintTool(CCmdUI *ui);
  void OnLayerMove();
  void OnUpdateLayerMove(CCmdUI *ui);
  void OnMovingSelection();
  void OnUpdateMovingSelection(CCmdUI *ui);
  void OnSelectionTool(UINT id);
  void OnUpdateSelectionTool(CCmdUI *ui);
  void OnSelectAll();
  void OnTwainProtocol(UINT id);
  void OnUpdateTwainProtocol(CCmdUI *ui);
  void OnTwainAdd();
  void OnUpdateTwainAdd(CCmdUI *ui);
  void OnTwainDevice(UINT id);
  void OnUpdateTwainDevice(CCmdUI *ui);
  void OnMacrosWindow();
  void OnUpdateMacrosWindow(CCmdUI *ui);
  void OnPalette(UINT id);
  void OnUpdatePalette(CCmdUI *ui);
  void OnBar(UINT id);
  void OnUpdateBar(CCmdUI *ui);
  void OnCloseAllTools();
  void OnUpdateCloseAllTools(CCmdUI *ui);
  void OnLargeButtons();
  void OnUpdateLargeButtons(CCmdUI *ui);
  void OnCustomize();
  void OnDirectPrint() { SendMessage(WM_COMMAND, 57607, 0); }
  void OnNewWindow();
  void OnUpdateNewWindow(CCmdUI *ui) { ui->Enable(MDIGetActive() != nullptr); }
  void OnToolMenuItem(UINT) {}
  void OnUpdateEnabled(CCmdUI *ui);
  void OnUpdateAreaManager(CCmdUI *ui);
  void OnInitMenu(HMENU menu);
  void OnMenuSelect(UINT item, UINT flags, HMENU menu);
  void OnShowWindow(BOOL show, UINT status);
  void OnUpdateIndicator(CCmdUI *ui);
  void OnActivate(UINT state, CWnd *other, BOOL minimized);
  LRESULT OnActivateApp(WPARAM wParam, LPARAM lParam);
  LRESULT OnMoveFrame(WPARAM wParam, LPARAM lParam);
  void OnSize(UINT type, int cx, int cy);
  WndEnumSource *m_imageSource = nullptr;
  void BeginImageSource();
  int m_appActive = 1;  // the application's active flag (0x4E9)
  LRESULT OnTabletMessage(WPARAM wParam, LPARAM lParam);
  void OnEnterIdle(UINT why);
  void OnInitMenuPopup(HMENU popup, UINT index, BOOL sysMenu);
  void OnEffectWizard();
  void OnUpdateEffectWizard(CCmdUI *ui);
  void OnDropper();
  void OnUpdateDropper(CCmdUI *ui);
  void OnPaintRequest(UINT id);
  void OnUpdateNavigatorCommand() { UpdateNavigator(); }

  // palettes, the script window, bars
  class CShellLayers *m_layers = nullptr;  // the Layers palette (layerswiring.h)
  CShellNavigator *m_navigator = nullptr;  // the Navigator (navwiring.h)
  CPaintAttributes *m_paintAttributes = nullptr;  // the painting tools' attributes window (268)
  CLangWnd *m_script = nullptr;  // the script window (langwnd.h)
  int m_scriptExists = 0;
  CLVToolBar *m_standardBar = nullptr, *m_paintBar = nullptr;
  CSelectBar *m_selectBar = nullptr;
  CToolsBar *m_toolsBar = nullptr;
  CStatusBar m_statusBar;
  int m_paneWidths[3] = {};
  // scanner devices and transfer
  std::vector<std::string> m_twainDevices;
  BOOL m_twainListed = FALSE;  // the device list was made (the sources were found) or chosen
  int m_twainProtocol = 1;
  // tools
  int m_selectionLogic = 1;
  int m_moveOn = 0;
  brush *m_brush = nullptr;  // the current painting tool, owned
  UINT m_currentTool = 0;
  class CDropTargetFrame *m_dropTarget = nullptr;  // dragged layers become new images
  HBITMAP m_pictograms[24] = {};
  HWND m_nextViewer = nullptr;
  int m_layersOffer = 0, m_selectionLogicGuard = 0;
  int m_colorRedraws = 0;
  int m_animationSteps = 0;
  std::vector<std::string> m_handedOver;  // paths other copies handed over (opened through the app)
  std::vector<std::string> m_dropped;     // dropped paths, as they were opened
  std::vector<std::string> m_createSteps;  // the creation steps taken, in order (tests read them)
  static int s_frames;
  static int s_failStep;  // a creation step made to fail (tests); 0: none
  static std::vector<std::string> s_failedSteps;  // the steps of the last creation that failed

 protected:
  DECLARE_MESSAGE_MAP()
};


// the frame's own processing as the application's class-2 hook asks it
LRESULT MainFrameOwnProcessing(CMainFrame *f, UINT message, WPARAM wParam, LPARAM lParam);

// A program bar before its window: its title, its large resource and the pair member the
// small-buttons flag picks.
template <class Bar>
Bar *MakeProgramBar(Bar *bar, UINT titleId, UINT large, BOOL small) {
  bar->m_titleId = titleId;
  bar->m_resourceId = large;
  bar->SetSmallButtons(small);
  return bar;
}

// ---------------------------------------------------------------------------------------
// The application object
// What the command line asks for, with every file it names: the framework's keeps the first
// only.
class CLvex40CommandLineInfo : public CCommandLineInfo {
 public:
  void ParseParam(LPCSTR param, BOOL flag, BOOL last) override;
  // the files to open, in the order given: only when the command is FileOpen
  std::vector<std::string> FilesToOpen() const;

  std::vector<std::string> m_names;  // every word that is no switch, in order
};

class CLvex40App : public CWinApp {
 public:
  CLvex40App();
  ~CLvex40App() override;
  BOOL InitInstance() override;
  BOOL PreTranslateMessage(MSG *msg) override;
  BOOL OnIdle(LONG count) override;
  LONG NextIdleCount(LONG count) override;
  BOOL IsIdleMessage(MSG *msg) override;
  int ExitInstance() override;
  CDocument *OpenDocumentFile(LPCSTR path) override;
  virtual CDocument *OpenDocumentFileWithParams(LPCSTR path, void *record);
  virtual void *CreateNewImage(const char *name, int kind, ZkWA2000::WA *wa, int modified, int nameIsTitle);
  // a new image of one layer (its bounds moved to begin at 0, 0); null without one
  void *NewDocumentFromLayer(class CLayer *layer, const char *title);
  // a new document over a copy of the document's layers (merged with flatten); the window of
  // its view, null when none resulted
  HWND DuplicateDocument(void *document, BOOL flatten, BOOL visible, BOOL waitCursor, BOOL keepTitleOff);

  BOOL StartupStep();
  int ResourceMessageBox(HWND owner, UINT id, UINT flags, ...);
  void LoadOptions();
  void SaveOptions();
  void ApplyColorManagement();
  BOOL InstallHooks();
  void RemoveHooks();
  void LoadCursors();
  void RegisterDocumentMenu(HMENU menu);
  void RegisterFrameMenu(HMENU menu);
  void RegisterInPlaceMenu(HMENU menu);
  void RegisterEmbeddingMenu(HMENU menu);
  HMENU GetMenuPopup(BOOL inPlace, int type, int index);
  HMENU GetDocumentMenu() { return m_docMenu; }
  void ShowStartWizard();
  void StartAnimationTimer();
  // A menu's loop begins (true) or ends: the outline timer rests for it.
  void RestAnimationForMenu(bool entering);

  // colours
  int GetForegroundColor(COLORREF *out) const;
  int GetBackgroundColor(COLORREF *out) const;
  void SetForegroundColor(COLORREF c, BOOL notify);
  void SetBackgroundColor(COLORREF c, BOOL notify);
  void AdaptColorsToActiveImage(BOOL notify);
  void SwapColors();
  int NearestPaletteIndex(COLORREF c) const;
  void NotifyColorWindows();

  // area tools
  int LoadAreaTools();
  int AddAreaTool(const char *name, const char *display, WORD item);
  int FindAreaToolCommand(const char *name) const;
  int GetActiveAreaToolIndex() const;
  AREATOOLINFO *FindWholeAreaTool() const;
  void FreeAreaTools();
  void ReapplyWholeArea();

  // tablet
  int GetTabletPressure(int *offset, int *range);
  void EmptyTabletQueue();

  // commands
  static BOOL IsCommandAllowedInTransform(UINT id);
  int CloseDocument(void *document);
  // Every open image is asked the framework's save question, oldest first; FALSE at the first
  // that stays (Cancel, or a save that failed or was cancelled). TRUE at once while the program
  // ends at the system's request.
  BOOL SaveAllModified() override;
  int CopyActiveImage();
  void UpdateImageStatusText(HWND view);
  void OnCloseAll();
  void OnAbout();
  void OnSwapColors();
  void OnSelectionLogic(UINT id);
  void OnUpdateSelectionLogic(CCmdUI *ui);
  void OnToggleOption(UINT id);
  void OnUpdateToggleOption(CCmdUI *ui);
  void OnLayerCommandDisabled(CCmdUI *ui);
  void OnAreaToolCommand(UINT id);
  void OnUpdateAreaToolCommand(CCmdUI *ui);
  void OnForegroundColor();
  void OnMonitorGamma();
  // Color Management (33123), Associated File Types (32974) and Configure Converters (32973),
  // desktopcmds.cpp
  void OnColorManagement();
  void OnUpdateColorManagement(CCmdUI *ui);
  void OnAssociatedFileTypes();
  void OnConfigureConverters();
  void OnPageSetup();
  void OnPreferences(UINT id);  // prefcmds.cpp
  void OnSelectionAttributes();
  void OnUpdateSelectionAttributes(CCmdUI *ui);
  // the web page output (webwiring.cpp): "As &HTML..." and the image's "&Map..."
  void OnSaveAsHtml();
  void OnExportMap();
  void OnUpdateExportMap(CCmdUI *ui);
  void OnUpdateClearSlices(CCmdUI *ui);
  void OnUpdateSlice(CCmdUI *ui);
  void OnUpdateSliceAttributes(CCmdUI *ui);
  BOOL OnToolMenuCommand(UINT id);
  void OnUpdateToolMenuCommand(CCmdUI *ui);
  void OnBackgroundColor();
  void OnNewImage();   // "&New..."
  void OnOpenImage();  // "&Open..."
  void OnDuplicateImage();  // "&Duplicate..."
  void OnPasteAsNewImage();  // "&Paste as New Image..."
  void OnUpdatePasteAsNewImage(CCmdUI *ui);
  // workspaces (workspace.cpp): Open Workspace (33122), Save Workspace (33124) and the
  // recent-workspace list (57625 and up)
  int OpenWorkspace(const char *path, int addToRecent);
  int SaveWorkspace(const char *proposedName, int addToRecent);
  // Before a workspace is saved or opened: modified images saved after a question; FALSE stops.
  BOOL SaveImagesForWorkspace(BOOL saving);
  int WriteWorkspaceFile(const char *path, HWND activeView);
  void InitRecentWorkspaces();
  void AddToRecentWorkspaces(const char *path);
  BOOL OnOpenRecentWorkspace(UINT id);
  void OnUpdateRecentWorkspaceMenu(CCmdUI *ui);
  void OnOpenWorkspace();
  void OnUpdateOpenWorkspace(CCmdUI *ui);
  void OnSaveWorkspace();
  void OnUpdateSaveWorkspace(CCmdUI *ui);
  class CRecentWSList *m_recentWorkspaces = nullptr;
  // the tutorial (tutordlg.cpp): "&Tutorial...", and its step from idle time
  void OnTutorial();
  void OnUpdateTutorial(CCmdUI *ui);
  void TutorialIdleStep();

  // start-up and shut-down record the steps they take (tests read them)
  void Step(const char *name) { m_trace.emplace_back(name); }
  std::vector<std::string> m_trace;
  // A start-up that cannot go on says why on standard error (and in a message box unless the
  // failing step showed its own) and marks the start failed, so the program ends with a
  // non-zero status; a hand-over is no failure.
  void StartupFailed(const std::string &why, bool box = true);
  BOOL m_startFailed = FALSE, m_handedOver = FALSE;
  BOOL m_anotherCopy = FALSE;  // the main window was refused: a copy runs on this display

  // paths (m_programPath, when set, stands for the program's own path: tests run the start-up
  // beside a settings file of their own)
  std::string m_programPath;
  std::string m_iniPath, m_helpPath, m_programFolder, m_toolbarStates[8];
  std::string m_frameClass = "ZK_LVMAINFRAME40", m_viewClass = "ZK_LVIMAGEVIEW40";
  HFONT m_pointFont = nullptr;
  int m_gammaR = 100, m_gammaG = 100, m_gammaB = 100;
  CStatusBarSources m_statusSources;
  CMyWndList m_toolWindows, m_imageWindows;
  std::vector<AREATOOLINFO *> m_areaTools;
  int m_wholeAreaTool = 0;

  // site
  LVSITE m_site = {};
  LVHOSTINTERFACE m_ifs[LVIF_COUNT] = {};
  HLVHOOK m_hooks[5] = {};
  BOOL m_hooksInstalled = FALSE;
  HHOOK m_menuFilterHook = nullptr;
  int m_progressOpen = 0;

  // colours
  COLORREF m_fore = 0, m_back = 0xFFFFFF, m_effFore = 0, m_effBack = 0xFFFFFF;
  int m_pixelType = 16, m_foreIndex = 0, m_backIndex = 0;
  struct {
    WORD version = 0x300;
    WORD count = 0;
    PALETTEENTRY entries[256] = {};
  } m_palette;

  // options
  int m_animationSpeed = 3, m_showProgress = 1, m_notUseDDB = 0, m_paintOnIcon = 1, m_frameMaximized = 0;
  RECT m_frameRect = {};
  int m_drawingPin = 0, m_limitBackup = 1, m_createBackup = 10, m_detailedError = 0, m_intersectLevel = 50;
  int m_alignSelection = 0;
  int m_rulersShow = 0, m_rulersUnits = 2;
  int m_fitWindows = 1;  // frames fit their images (off while a workspace is restored)
  int m_guidesShow = 0, m_guidesSnap = 1, m_guidesLocked = 0, m_guidesStyle = 0;
  COLORREF m_guidesColor = 0xFB8426;
  int m_gridShow = 0, m_gridSnap = 1, m_gridStyle = 1, m_gridUnit = 2, m_gridSubdiv = 5;
  COLORREF m_gridColor = 0x838383;
  double m_gridStep = 50.0;
  int m_tabletEnable = 0, m_tabletVarySize = 1, m_tabletVaryOpacity = 1;
  BYTE m_memoryPercent = 50;
  cms::ColorMatchSettings m_cms;  // colour management: system defaults, then the stored options
  int m_smallButtons = 1, m_slicesShow = 0;
  int m_showCmd = SW_SHOWNORMAL;
  ULONGLONG m_memoryLimit = 0;

  // clipboard
  UINT m_clipFormats[8] = {};
  int m_emptyClipboardOnExit = 0, m_discardInternalFormats = 0, m_copyVisibleLayers = 0, m_copyActiveLayer = 0;
  int m_flushingClipboard = 0;

  // flags and state
  BOOL m_embedded = FALSE, m_siteBuilt = FALSE, m_optionsLoaded = FALSE, m_colorsLoaded = FALSE;
  // the printing library is set up at the first idle pass after start-up (its settings files
  // written then, not before the first picture shows) or before a print, whichever is first
  BOOL m_printingStarted = FALSE, m_printingDue = FALSE;
  void StartPrinting();
  int m_openDocuments = 0, m_openingFromFile = 0, m_cropTool = 0, m_invertTool = 0;
  HWND m_activeImage = nullptr;
  CMainFrame *m_mainFrame = nullptr;
  ToolMenuMap *m_toolMenus = nullptr;
  UINT m_currentToolCommand = 0;
  int m_transform = 0, m_customizingToolbars = 0, m_closeAllMode = 2;
  // set while the main frame closes at the system's request: nothing is asked, nothing saved
  BOOL m_endingUnasked = FALSE;
  int m_imageStatusSource = 0;
  int m_tutorialRunning = 0;
  class CTutorDlg *m_tutorial = nullptr;  // the tutorial window while it runs

  // menus
  HMENU m_docMenu = nullptr, m_frameMenu = nullptr;
  HMENU m_framePopups[6] = {}, m_docPopups[11] = {}, m_inPlacePopups[10] = {};
  HMENU m_groupTargets[4] = {};

  // cursors
  HCURSOR m_cursors[13] = {}, m_arrow = nullptr, m_wait = nullptr, m_extraCursors[3] = {};
  HICON m_icon = nullptr;
  int m_ppiX = 96, m_ppiY = 96;

  // hooks' state
  POINT m_lastCursorPos = {0x7FFF, 0x7FFF};
  int m_cursorPosSource = 0;
  int m_animationFlag = 0;
  bool m_idlePassesOver = false;  // the last idle pass asked for no more
  bool m_animationParked = false;  // the outline timer stopped while nothing animates
  bool m_animationMenuRest = false;  // stopped for an open menu, to start again after it

  // the command line of this run (the program sets it from argv)
  CLvex40CommandLineInfo m_cmdInfo;
  int m_exitCode = 0;

 protected:
  DECLARE_MESSAGE_MAP()
};

CLvex40App &App();
// The work areas' memory limit: the share of the physical memory, the percentage capped at 100.
ULONGLONG MemoryLimit(ULONGLONG totalPhysical, int percent);
// The gridline spacing held to its unit's range (0 cm, 1 inches, 2 pixels, 3 points).
double ClampGridStep(int unit, double step);
LVSITE *GlobalSite();
// Builds and frees the application's site.
int BuildHostSite(CLvex40App &app);
// The web page output joined to the program: slice renaming, progress, colours, message owner.
void InstallWebOutput();
// The slice commands' hook (after the program's own hooks).
void InstallSliceCommands();
void RefreshSlicePalette();  // the slice palette refilled from the active image
// Whether this build has the web output (without it the web commands do nothing).
bool WebOutputBuilt();
void FreeHostSite(CLvex40App &app);
void FillInterfaceTables(CLvex40App &app);
// The image views' program side (viewwiring.cpp); the view of an image window or null.
void InstallViewHost();
CLvex40View *ViewOfWindow(HWND w);

// The outside libraries the program starts and ends (outsidelibs.cpp).
void StartOutsideLibraries();
void StopOutsideLibraries();

// The record the control library takes with its ordinal 55.
#pragma pack(push, 4)
struct CtlColorManagement {
  DWORD tag;  // 0x49434D02
  DWORD off;
  DWORD proofing;
  char monitor[260];
  char target[260];
  DWORD renderIntent;
  DWORD proofIntent;
};
#pragma pack(pop)
static_assert(sizeof(CtlColorManagement) == 540);

// Fills (on) or clears the user-interface library's site and the layer code's program.
void WireProgramParts(bool on);

// signals as the system's request to end the program
void InstallStopSignals();
void StopSignalsWatch(HWND mainWindow);
