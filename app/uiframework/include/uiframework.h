// The main program's UI framework: dialog bases with context help and tips, the custom
// non-client dialog class, the error box, the free-standing tip window, toolbar images
// and the customizable toolbar's state files, the owner-drawn controls, the tools' icons
// from resource modules and the program's drop-target base.
//
// What it needs of the application (the window over which dialogs open, disabling the
// main windows, the options) comes through LvUiSite, which the application fills at start;
// until then the main window and the settings file stand in.
#pragma once

#include <windows.h>
#include <win/afxwin.h>
#include <win/afxdlgs.h>
#include <win/afxext.h>
#include <win/afxctrls.h>
#include <win/afxole.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tbfiles.h"

// ---- what the application supplies ------------------------------------------------------------

struct LvUiSite {
  HWND (*activeImageTop)() = nullptr;                  // the top-level window of the active image view
  void (*enableMainWindows)(HWND except, BOOL enable) = nullptr;
  BOOL (*detailedErrors)() = nullptr;                   // "LoadOptions"/"DetailedErrorStatus"
  BOOL (*smallButtons)() = nullptr;                     // the small-buttons option
  int (*selectionMode)() = nullptr;                     // the main frame's selection-combination mode
  void (*setSelectionMode)(int mode) = nullptr;
  LPCSTR (*helpFile)() = nullptr;                       // the program's help file
  // What the program bars and the colour control ask of the application (each may be
  // left null: the bar then does without).
  struct LVSITE *(*hostSite)() = nullptr;               // the host site of the tool modules
  int (*areaToolCount)() = nullptr;                     // registered area tools, in table order
  const struct LvAreaTool *(*areaTool)(int index) = nullptr;
  int (*registeredToolCount)() = nullptr;               // registered tools of the tool menus
  UINT (*toolCommand)(WORD toolId) = nullptr;           // the tool menus' command of a tool (0 none)
  BOOL (*toolMenuText)(UINT command, char *text, int size) = nullptr;
  COLORREF (*foreColor)() = nullptr;
  COLORREF (*backColor)() = nullptr;
  void (*swapColors)() = nullptr;                       // exchanges the foreground and background colours
  // Double-click shortcuts of the program bars.
  void (*showPaintAttributes)() = nullptr;             // shows the painting tools' attribute window
  void (*openTextDialog)() = nullptr;                  // the text window on the active image's layer
  void (*showSliceDlg)() = nullptr;                    // opens or refills the slice window
};

// An area (selection) tool as the application registered it.
struct LvAreaTool {
  UINT command;             // 40010 + its index
  char name[20];            // internal name
  HBITMAP bitmap;           // its own picture or null
  char displayName[52];     // with an "&" mark
};
void SetUiSite(const LvUiSite &site);
const LvUiSite &UiSite();
// the tool modules' host site, null when the program gave none
inline struct LVSITE *UiHostSite() { return UiSite().hostSite ? UiSite().hostSite() : nullptr; }
HWND UiActiveImageTop();
CWnd *UiActiveImageTopCWnd();
BOOL UiSmallButtons();

// ---- dialog bases -------------------------------------------------------------------------------

// A dialog with context help: control 1 (OK) opens the dialog's topic (template id +
// 0x20000), another control its help pop-up; the Help button (ID_HELP) the topic.
class CHelpSuppDlg : public CDialog {
 public:
  CHelpSuppDlg(UINT templateId, CWnd *parent);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  virtual BOOL OnHelpInfo(HELPINFO *info);
  virtual void OnHelp();
  UINT TemplateId() const { return m_templateId; }

 protected:
  UINT m_templateId;
};

// A property page with context help (pop-ups only).
class CPropertyPageMy : public CPropertyPage {
 public:
  explicit CPropertyPageMy(UINT templateId);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  virtual BOOL OnHelpInfo(HELPINFO *info);
};

// A dialog whose controls show tips; the texts come from GetToolTipText (cut to 79).
class CToolTipSuppDlg : public CDialog {
 public:
  CToolTipSuppDlg(UINT templateId, CWnd *parent);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  virtual void GetToolTipText(UINT id, CString &text);
};

// The base of the program's modal dialogs: opens over the active image's top window.
class CMyModalDlg : public CHelpSuppDlg {
 public:
  explicit CMyModalDlg(UINT templateId);
  BOOL OnInitDialog() override;
};

// Shared by the bases: the help pop-up of a control (HELP_WM_HELP) or nothing.
BOOL LvShowControlHelp(HELPINFO *info);
LPCSTR UiHelpFile();
// A request to the help file; when the help cannot be started (no help file, no viewer) the
// framework's message says so ("Unable to start Help."). The answer is WinHelpA's.
BOOL LvWinHelp(HWND owner, LPCSTR file, UINT command, ULONG_PTR data);

// ---- the custom non-client dialog class and the error box ---------------------------------------

BOOL RegisterCustomNCDialogClass(HINSTANCE instance);
void UnregisterCustomNCDialogClass(HINSTANCE instance);
// The palettes' frame class: the control library's custom frame when it is there, a plain
// dialog frame otherwise (registered once).
void EnsureCustomNCDialogClass(HINSTANCE instance);
BOOL RegisterErrorBoxClass();
// (ignored word, message, caption, detail line, ignored word) -> 1.
int ShowErrorDialog(DWORD unused1, LPCSTR text, LPCSTR caption, LPCSTR detail, DWORD unused2);
// The error box's window procedure (exposed so a test can make the window without a loop).
LRESULT CALLBACK ErrorBoxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Moves a window rectangle inside the screen: an edge below 0 becomes 0, one beyond the
// screen moves the rectangle back by the excess.
void MoveRectOntoScreen(RECT &rc, int screenW, int screenH);

// ---- the tip window ---------------------------------------------------------------------------

class ToolTipPopup {
 public:
  ~ToolTipPopup();
  // Shows text at (x, y) for time milliseconds (-1: ten double-click times).
  BOOL Show(HINSTANCE instance, int x, int y, LPCSTR text, int time);
  void Hide();
  void Close();
  HWND Window() const { return m_hwnd; }
  LPCSTR Text() const { return m_text; }
  BOOL Visible() const;
  // "\r" and "\n" escapes turned into the characters, at most 511 characters.
  static void Unescape(LPCSTR text, char out[512]);

 private:
  HWND m_hwnd = nullptr;
  char m_text[512] = {};
  TOOLINFOA m_ti{};
  static LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam);
  static void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD);
  void HideNow();
};
ToolTipPopup &TheToolTipPopup();

// ---- toolbar images -----------------------------------------------------------------------------

class CToolBarImages : public CObject {
 public:
  explicit CToolBarImages(BOOL userImages = FALSE);
  ~CToolBarImages() override;
  void SetSizes(int buttonW, int buttonH, int imageW, int imageH);
  // Reads a BMP file; a failed read keeps the old well.
  BOOL Load(LPCSTR path);
  int AddImage(HBITMAP bitmap);
  BOOL Save(LPCSTR path = nullptr);
  HBITMAP Well() const { return m_well; }
  // Hands the well to the caller (the collection forgets it).
  HBITMAP DetachWell();
  int Count() const { return m_count; }
  BOOL Modified() const { return m_modified; }

  int m_imageW = 16, m_imageH = 15, m_buttonW = 24, m_buttonH = 22;

  // The colour map: file colours (0x00RRGGBB as stored) and their system colours.
  static uint32_t StdColor(int i);
  static uint32_t SysColorStored(int i);
  // Files to and from device bitmaps, with the colour map applied.
  static HBITMAP BitmapFromDib(const tbfile::Dib &dib);
  static BOOL DibFromBitmap(HBITMAP bmp, tbfile::Dib &out);

 private:
  HBITMAP m_well = nullptr;
  BOOL m_userImages;
  std::string m_path;
  BOOL m_modified = FALSE;
  int m_count = 0;
  void Recount();
};

// The file path of a state file's images: the path up to and including its last dot + "tbi".
std::string ImagesPathOf(const std::string &statePath);

// ---- the customizable toolbar -------------------------------------------------------------------

class CCToolBar;
// A copy of a bitmap, or of a part of it, compatible with the screen; null when there is none.
HBITMAP CopyBitmap(HBITMAP source, const RECT *part);
typedef int (*TOOLBARMSGBOXHOOK)(LPCSTR text, UINT style);
void SetToolBarMessageBoxHook(TOOLBARMSGBOXHOOK hook);
// Shows a message of the framework through the hook (the platform's box without one).
int LvToolBarMessage(LPCSTR text, UINT style);
void SetCustomizeModeAll(BOOL on);
BOOL IsCustomizeMode();
void StepToolBarHighlight();
const std::vector<CCToolBar *> &ToolBarList();
// Button and image sizes of the small and large sets.
CSize ToolBarButtonSize(BOOL small);
CSize ToolBarImageSize(BOOL small);

class CCToolBar : public CToolBar {
 public:
  CCToolBar();
  ~CCToolBar() override;

  UINT m_titleId = 0;
  UINT m_resourceId = 0;
  int m_selected = -1;
  BOOL m_restoreFailed = FALSE;
  std::string m_statePath;
  std::vector<CWnd *> m_controls;  // hosted controls the bar owns
  // Bitmaps handed to the toolbar window (TB_ADDBITMAP): it cuts its images from them
  // again at a new image size, so they live as long as the bar.
  std::vector<HBITMAP> m_bitmaps;
  // Adds a copy of a bitmap of one image to the toolbar window and keeps the copy (the
  // caller keeps its own): the new image's index or -1.
  int AddKeptBitmap(HBITMAP bitmap);

  virtual BOOL CanBeHidden() { return TRUE; }
  virtual BOOL CanBeReset() { return TRUE; }
  virtual void AdjustLayout();
  virtual BOOL ResetButtons();
  virtual BOOL LoadState(LPCSTR path);
  virtual BOOL SaveState(LPCSTR path);
  virtual BOOL CanDragCommand(UINT id) { return id < 0xE110 || id > 0xE11F; }
  virtual BOOL IsItemCustomizable(int) { return TRUE; }
  virtual void OnRemoveItem(int) {}
  virtual void SetSmallButtons(BOOL) {}
  virtual void OnCustomizeMode(BOOL on);
  virtual int HitTestItem(int x, int y, POINT *offset);

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();

  CWnd *ControlAt(int index) const;
  UINT ItemCommand(int index) const;
  BOOL DeleteItem(int index, BOOL destroyControl = TRUE);
  int InsertSeparator(int index);
  void RemoveAllButtons();
  void SetButtonSize(CSize size);
  void SetBitmapSize(CSize size);
  // Hosted controls of an item placed at the item's left edge, centred vertically.
  void PlaceControls();
  // Inserts an existing control window at index (a separator item as wide as it).
  BOOL InsertControlWindow(int index, CWnd *control, BOOL layout);

  // Drag and drop of items (customize mode).
  int m_insertIndex = -1;
  RECT m_insertMarker{};
  BOOL m_dragging = FALSE;
  int m_dragSource = -1;
  POINT m_dragStart{-1, -1};
  virtual int InsertIndexFromPoint(int x, int y, RECT *marker);
  // The drag record of an item: its button record, a token of its hosted control or a
  // new bitmap of its image (the caller owns it), its text.
  BOOL FillDragRecord(int index, struct CDragTBBInfo &info, HBITMAP *image, std::string *text);
  // A drop at the insert index of a record read from drag data (image and text as read).
  virtual BOOL DropItem(const struct CDragTBBInfo &info, HBITMAP image, const std::string &text, DROPEFFECT effect,
                        POINT point);
  BOOL IsVerticalBar() const;
  // The bar as a drop target (its CCustomizeDropTarget forwards here).
  virtual DROPEFFECT DragEnter(COleDataObject *data, DWORD keyState, CPoint point);
  virtual DROPEFFECT DragOver(COleDataObject *data, DWORD keyState, CPoint point);
  virtual void DragLeave();
  virtual BOOL Drop(COleDataObject *data, DROPEFFECT effect, CPoint point);
  // Starts the drag of an item the click selected (customize mode or Alt held).
  void DragItem(int index, BOOL copy, CPoint start);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnPaint();
  // Draws the animated frame of the selected item and the insert marker.
  void DrawCustomizeMarks(HDC dc);
  class CCustomizeDropTarget *m_dropTarget = nullptr;

  // The text of a command in the customization sheet (its string resource here).
  virtual void GetCommandText(UINT id, CString &text);
  virtual BOOL CanDragItem(int) { return TRUE; }
  // Hosted controls (made by the control factory).
  virtual CComboBox *InsertComboBox(int index, DWORD style, const RECT &rect, UINT id, CRuntimeClass *cls = nullptr);
  virtual CWnd *InsertControlCopy(int index, CWnd *source);
  virtual CWnd *InsertControl(int index, CRuntimeClass *cls, DWORD style, DWORD exStyle, const RECT &rect, UINT id,
                              void *data = nullptr);
  // A control object the caller made (CRuntimeClass-less program controls).
  CWnd *InsertControlObject(int index, CWnd *object, DWORD style, DWORD exStyle, const RECT &rect, UINT id,
                            void *data = nullptr);
  virtual BOOL IsControlResizable(int index);
  virtual void SetControlWidth(int index, int width);
  // Whether a point (client) lies in the resize band of the selected control item.
  BOOL InResizeBand(CPoint point) const;
  void BeginResize();
  void EndResize(CPoint point);
  void TrackResizeFrame(const RECT *old, const RECT *next);
  static HCURSOR ResizeCursor();
  BOOL m_resizing = FALSE;
  RECT m_resizeRect{};
  HWND m_prevCapture = nullptr;

  // Layout: the platform's, with the hosted controls moved onto their items when it is
  // committed; updates: the bar's own handlers first, then the frame's, then the controls.
  CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
  CSize CalcDynamicLayout(int length, DWORD mode) override;
  void OnUpdateCmdUI(CFrameWnd *target, BOOL disableIfNoHandler) override;
  void DoPaint(CDC *dc) override;

 protected:
  static const AFX_MSGMAP *GetThisMessageMap();
  const AFX_MSGMAP *GetMessageMap() const override;
};

// Every hosted control of every bar with this window id (bars in list order, items from
// the last); the count (0 for id 0).
int FindToolBarControls(UINT id, std::vector<CWnd *> &list);
// Registered names of the customization messages.
UINT CustomizeMessage();            // "CTBMTOOLBAR_CUSTOMIZE"
UINT DragFromCollectionMessage();   // "CTBMTOOLBAR_DRAGFROMCOLLECTION"
UINT DragFromToolBarMessage();      // "CTBMTOOLBAR_DRAGFROMTOOLBAR"

// ---- control factories ------------------------------------------------------------------------

// A control that writes and reads its own record of a state file.
class CTBArchivable {
 public:
  virtual ~CTBArchivable() = default;
  virtual void SaveRecord(tbfile::ControlRecord &record) = 0;
  virtual BOOL LoadRecord(const tbfile::ControlRecord &record, CCToolBar *bar) = 0;
};

// Creates, clones, copies, saves and rebuilds hosted controls: combo boxes, edits and
// buttons here; the program's own controls in CTBCtrlFactory.
class CCtrlFactory {
 public:
  CCtrlFactory();
  virtual ~CCtrlFactory();
  virtual BOOL CreateControl(CWnd *control, DWORD style, DWORD exStyle, const RECT &rect, UINT id, CWnd *bar,
                             void *data);
  virtual BOOL OnCtlColor(HDC dc, CWnd *control, HBRUSH *brush);
  virtual BOOL IsResizable(CWnd *control);
  virtual void InitControl(CWnd *control);
  virtual BOOL CloneComboBox(CWnd *object, CWnd *source, CWnd *parent, BOOL visible);
  virtual BOOL CloneEdit(CWnd *object, CWnd *source, CWnd *parent, BOOL visible);
  virtual BOOL CloneButton(CWnd *object, CWnd *source, CWnd *parent, BOOL visible);
  virtual BOOL CloneOther(CWnd *object, CWnd *source, CWnd *parent, BOOL visible);
  virtual BOOL CopyComboBoxContents(CWnd *copy, CWnd *source);
  virtual BOOL CopyEditContents(CWnd *copy, CWnd *source);
  virtual BOOL CopyButtonContents(CWnd *copy, CWnd *source);
  virtual BOOL CopyOtherContents(CWnd *copy, CWnd *source);
  virtual void SaveControl(CWnd *control, tbfile::ControlRecord &record);
  virtual BOOL LoadControl(CWnd *object, CCToolBar *bar, const tbfile::ControlRecord &record);
  virtual CWnd *CreateByClassName(const std::string &name);

  enum Kind { kComboBox, kEdit, kButton, kOther };
  static Kind KindOf(CWnd *control);
  CWnd *NewObjectLike(CWnd *control);
  BOOL CloneControl(CWnd *object, CWnd *source, CWnd *bar, BOOL visible);
  BOOL CopyControlContents(CWnd *copy, CWnd *source);
  void SaveControlRecord(CWnd *control, tbfile::ControlRecord &record);
  // The control of a record, a child of bar, or null (the object deleted).
  CWnd *LoadControlRecord(const tbfile::ControlRecord &record, CCToolBar *bar, BOOL show);

  CCToolBar *m_loadingBar = nullptr;  // set while a control reads its own record
};
CCtrlFactory *GetCtrlFactory();
// Installs the global factory (null changes nothing and answers false).
BOOL SetCtrlFactory(CCtrlFactory *factory);
// The shared font of hosted controls (the default GUI font).
HFONT ToolBarControlFont();

// The program's factory: the colour control ("WND_MCOLOR", template 212) and the
// selection-logic combo ("WND_SCOMBOBOX", template 256) besides the platform's controls.
class CTBCtrlFactory : public CCtrlFactory {
 public:
  BOOL CreateControl(CWnd *control, DWORD style, DWORD exStyle, const RECT &rect, UINT id, CWnd *bar,
                     void *data) override;
  BOOL IsResizable(CWnd *control) override;
  BOOL CloneOther(CWnd *object, CWnd *source, CWnd *parent, BOOL visible) override;
  BOOL CopyOtherContents(CWnd *copy, CWnd *source) override;
  CWnd *CreateByClassName(const std::string &name) override;
};

// Turns a loaded state into bar items (the part of LoadState that needs the bar); exposed
// for the tests of the pair rules.
BOOL ToolBarStatePairOk(const std::string &statePath);

// ---- the program's bars ---------------------------------------------------------------------------

// Fills a tip request (narrow or wide) with text cut to 79 characters.
void LvFillToolTipText(NMHDR *hdr, LPCSTR text);

// The base of the program's bars: the tips, the selection tools' texts, the small and large
// resource pairs and the double-click shortcuts.
class CLVToolBar : public CCToolBar {
 public:
  void GetCommandText(UINT id, CString &text) override;
  void SetSmallButtons(BOOL small) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The other member of a resource pair (an id outside the pairs unchanged).
  static UINT PairedResource(UINT id, BOOL small);
  // The tip of a command (79 characters at most).
  static void GetToolTipText(UINT id, CString &text);
  // What a double click on a button of this command does after the command itself.
  static void RunShortcut(UINT command);
  void OnButtonDblClk(CPoint point);
};

// The selection-tool bar: the registered area tools between the resource's pictures.
class CSelectBar : public CLVToolBar {
 public:
  BOOL m_added = FALSE;
  std::vector<LvAreaTool *> m_areaTools;  // left empty here
  BOOL ResetButtons() override;
  // The image index of a resource button (0 when it is not there).
  int ImageOf(UINT command);
};
BOOL CreateSelectBar(CSelectBar *bar, CFrameWnd *frame, CWnd *owner);

// The tools bar: the tools named by the settings' "DefTools" list, with their icons.
class CToolsBar : public CLVToolBar {
 public:
  BOOL m_hasButtons = FALSE;
  BOOL ResetButtons() override;
  BOOL CanBeHidden() override { return m_hasButtons; }
};

// The painting tools' attribute bar: eight buttons over bitmap 211.
class CAttribBar : public CWnd {
 public:
  int m_count = 8;
  UINT m_tips[8] = {10084, 10085, 10086, 10087, 10088, 10089, 10090, 10091};
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  HBITMAP m_images = nullptr;
  ~CAttribBar() override;
};

// ---- owner-drawn controls -----------------------------------------------------------------------

// The ball control: radial and angular steps picked from a point in a square.
class CBallButton : public CButton {
 public:
  int m_posX = 0, m_posY = 0;      // radial and angular step
  int m_limitX = 1, m_limitY = 4;  // radial and angular limit
  int m_margin = 0;
  void SetLimitX(int limit);
  void SetLimitY(int limit);
  BOOL SetPosX(int pos);
  BOOL SetPosY(int pos);
  // The steps of a point given in client coordinates of a control width wide.
  static void PositionOfPoint(int width, int limitX, int limitY, int px, int py, int &posX, int &posY);
  static POINT PointOfPosition(int width, int limitX, int limitY, int posX, int posY);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Render(HDC dc, int width);
};

// The slider with two pairs of thumbs over a channel gradient.
class CSliderCtrl4 : public CWnd {
 public:
  int m_thumbs[4] = {0, 0, 100, 100};  // low-left, low-right, high-left, high-right
  int m_channel = 0;
  HBITMAP m_gradient = nullptr;
  ~CSliderCtrl4() override;
  void SetThumbs(int ll, int lr, int hl, int hr);
  DWORD GetThumbs() const;  // four bytes, low-left in the low byte
  void SetChannel(int channel);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // A drag's state, kept for the whole drag (process-wide as only one runs at a time).
  struct Drag {
    int pair = -1;  // 0 low, 1 high, -1 not picked yet
    BOOL split = FALSE;
  };
  static void UpdateThumbs(int thumbs[4], Drag &drag, int v);
  static int ValueOfX(int x, int width, int minimum, int maximum);
  static int XOfValue(int v, int width, int minimum, int maximum);
  static Drag s_drag;
};

// Combo box with "_" separators the selection never rests on.
class CComboBoxSeparator : public CComboBox {
 public:
  int m_lastSel = -1;
  BOOL m_needRemembered = TRUE;  // a separator is left alone when no selection was remembered
  // The selection is watched after every message the box handles (its notifications go to
  // the parent, which need not reflect them).
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Where a selection of a separator moves to, from the remembered one (-1: none).
  static int SkipSeparator(int sel, int remembered, int count);
  void DrawItem(LPDRAWITEMSTRUCT draw) override;
};

// Edit that tells its parent of Enter with the registered "MY_EN_RETURN".
class CMyEdit : public CEdit {
 public:
  BOOL PreTranslateMessage(MSG *msg) override;
  static UINT ReturnMessage();
};

// The selection-logic combo of the selection-tool bar: a child dialog (template 256) with
// the combo box 1180 of "NEW" ... "XOR" (data 1..6); a choice sets the main frame's mode.
class CMySBComboBox : public CToolTipSuppDlg, public CTBArchivable {
 public:
  void SaveRecord(tbfile::ControlRecord &record) override;
  BOOL LoadRecord(const tbfile::ControlRecord &record, CCToolBar *bar) override;
  CMySBComboBox() : CToolTipSuppDlg(256, nullptr) {}
  BOOL Create(CWnd *parent) { return CDialog::Create(256, parent); }
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void GetToolTipText(UINT id, CString &text) override;
  void SelectLogic(int mode);
  int m_applying = 0;
};

// A push button painted as a swatch of one colour.
class CSelColBtn : public CButton {
 public:
  COLORREF m_color = 0xFF0000;
  void SetColor(COLORREF c);
  void DrawItem(LPDRAWITEMSTRUCT d);
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
};

// The swap button of the colour control: bitmap 258 (mask 32326) for large buttons, 268
// (mask 269) for small ones, the face colour where the mask is black.
class CArrowBtn : public CButton {
 public:
  CArrowBtn();
  ~CArrowBtn() override;
  HBITMAP m_large = nullptr, m_small = nullptr;
  void DrawItem(LPDRAWITEMSTRUCT d);
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  // A picture whose black-mask pixels become the face colour (a new bitmap).
  static HBITMAP Prepare(UINT picture, UINT mask);
};

// The colour control: foreground swatch 1167, background swatch 1168 (the control
// library's "ZK_CTLS32" wells) and the swap button 1169, a child dialog (template 212).
class CMColorCtrl : public CToolTipSuppDlg, public CTBArchivable {
 public:
  CMColorCtrl() : CToolTipSuppDlg(212, nullptr) {}
  BOOL Create(CWnd *parent) { return CDialog::Create(212, parent); }
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void GetToolTipText(UINT id, CString &text) override;
  void UpdateSwatches();
  void Layout(int w, int h);
  void SaveRecord(tbfile::ControlRecord &record) override;
  BOOL LoadRecord(const tbfile::ControlRecord &record, CCToolBar *bar) override;
  CArrowBtn m_swap;
};
// 1 after the foreground swatch was clicked, 0 after the background one.
int ColorChoiceFlag();
void SetColorChoiceFlag(int flag);
// Colours of a swatch well ("ZK_CTLS32": WM_USER sets, WM_USER + 1 answers).
COLORREF GetSwatchColor(HWND swatch);
void SetSwatchColor(HWND swatch, COLORREF color);

// The guide-colour combo: swatches of the item data's colour, "_" separators skipped.
class CGuideColorCB : public CComboBoxSeparator {
 public:
  CGuideColorCB() { m_needRemembered = FALSE; }
  void DrawItem(LPDRAWITEMSTRUCT draw) override;
};

// The line-style combo: item data 0 solid, 1 dotted, others a dot every 5 pixels.
class CLinesStyleCB : public CComboBox {
 public:
  void DrawItem(LPDRAWITEMSTRUCT draw) override;
  // The sample line's length in an item this wide.
  static int SampleLength(int itemWidth) { return std::min(itemWidth / 3, 40); }
};

// A texture of the textures combo (the item data): its image file relative to the program
// folder and, after the first drawing, its grey preview.
struct LvTextureItem {
  std::string file;
  HBITMAP preview = nullptr;
  BOOL tried = FALSE;
  ~LvTextureItem();
};
class CTexturesCB : public CComboBox {
 public:
  void DrawItem(LPDRAWITEMSTRUCT draw) override;
  // The preview of a grey texture: the longer side `side`, rows and columns repeated.
  static HBITMAP MakePreview(const std::vector<uint8_t> &grey, int width, int height, int side);
};
// How the textures combo reads a texture (the painting tools' image loader): 8-bit grey
// pixels, top row first; false for a missing or non-grey image.
typedef BOOL (*LVLOADGREYTEXTURE)(LPCSTR file, int *width, int *height, std::vector<uint8_t> *grey);
void SetTextureLoader(LVLOADGREYTEXTURE loader);

// The rich edit field that keeps its selection while it does not have the focus.
class CMyRTFCtrl : public CWnd {
 public:
  LONG m_selStart = 0, m_selEnd = 0;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// The selection-logic combo's texts, data 1..6, and its measured width.
extern const char *const kSelectionLogicTexts[6];
int MeasureSelectionLogicWidth(HDC dc, HFONT font);

// ---- tools' icons from resource modules ------------------------------------------------------------

BOOL LoadControlResourceModules(LPCSTR settingsPath, int *count, HMODULE **table);
void FreeControlResourceModules(int *count, HMODULE **table);
// The icon of a registered tool (by id number): from the tool's own module, else from the
// resource modules in table order; none when neither has it.
HBITMAP LoadRegToolIconBitmap(struct LVSITE *site, HDC dc, WORD tool, SIZE size, int count, HMODULE *table);
HBITMAP LoadIconResourceBitmap(HMODULE module, LPCSTR iconName, HDC dc, SIZE size);
HBITMAP ComposeIconBitmap(HDC dc, const void *resource, DWORD resourceSize, RECT *contentBox);
HBITMAP ConvertToolBitmap(HMODULE module, SIZE size);
// Centres a composed icon's content box in a cx x cy picture filled with face; top-down pixels.
std::vector<uint32_t> PlaceIconContent(const tbfile::Composed &icon, int cx, int cy, uint32_t face);

// ---- drag data ------------------------------------------------------------------------------------

#pragma pack(push, 1)
// The toolbar button record as a 32-bit program lays it out (what the drag data carries).
struct TBBUTTON32 {
  int32_t iBitmap;
  int32_t idCommand;
  uint8_t fsState;
  uint8_t fsStyle;
  uint8_t bReserved[2];
  uint32_t dwData;
  int32_t iString;
};
// The dragged item: its button record and a word naming its hosted control (a token of
// this process's live controls, 0 for none).
struct CDragTBBInfo {
  TBBUTTON32 button;
  uint32_t control;
};
#pragma pack(pop)
static_assert(sizeof(TBBUTTON32) == 20, "toolbar button record of the drag data");
static_assert(sizeof(CDragTBBInfo) == 24, "drag record");

// Reads a drag's data: the image (bitmap format, a copy the caller owns), the record and the
// text; true when the record has an image or a control.
BOOL ReadDragData(COleDataObject *data, CDragTBBInfo &info, HBITMAP *image, std::string *text);

// The drop target of a bar: refuses everything outside customize mode or without the
// button format, forwards the rest to the bar.
class CCustomizeDropTarget : public COleDropTarget {
 public:
  explicit CCustomizeDropTarget(CCToolBar *bar) : m_bar(bar) {}
  DROPEFFECT OnDragEnter(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) override;
  void OnDragLeave(CWnd *wnd) override;
  BOOL OnDrop(CWnd *wnd, COleDataObject *data, DROPEFFECT effect, CPoint point) override;
  CCToolBar *m_bar;
};

// The drag data format "BCGToolbarButton": exactly the 24-byte record.
UINT ToolBarButtonFormat();
BOOL DecodeDragRecord(const void *data, size_t size, CDragTBBInfo &out);

// Where a point falls between items given their rectangles (client coordinates): the insert
// index (-1 none) and a 6-pixel marker band across the edge, inside the client rectangle.
int InsertIndexFromRects(const std::vector<RECT> &items, const RECT &client, bool vertical, int x, int y, RECT *marker);

// ---- the program's drop-target base -------------------------------------------------------------

class CLvDropTarget : public COleDropTarget {
 public:
  BOOL m_feedbackDrawn = FALSE;
  BOOL m_accepted = FALSE;
  CPoint m_last{-1000, -1000};
  CRect m_feedback{0, 0, 0, 0};
  DROPEFFECT OnDragEnter(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) override;
  void OnDragLeave(CWnd *wnd) override;
  static UINT LayerFormat();  // "LVex40 W32 Layer"
};

// Tokens for hosted controls in drag data: a control registered here gets a non-zero
// token; a token from another process or of a destroyed control finds nothing.
uint32_t LvControlToken(CWnd *control);
CWnd *LvControlFromToken(uint32_t token);
void LvForgetControlToken(CWnd *control);

// A push button that takes dropped layers: the drop handler gets the point (screen).
class CDropButton;
class CButtonDropTarget : public CLvDropTarget {
 public:
  CDropButton *m_owner = nullptr;
  CPoint m_entry{0, 0};
  DROPEFFECT OnDragEnter(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) override;
  BOOL OnDrop(CWnd *wnd, COleDataObject *data, DROPEFFECT effect, CPoint point) override;
};
class CDropButton : public CButton {
 public:
  CDropButton() { m_target.m_owner = this; }
  CButtonDropTarget m_target;
  void (*m_onDrop)(CDropButton *button, POINT screen) = nullptr;
  BOOL RegisterDropTarget() { return m_target.Register(this); }
};

// ---- the customization sheet -------------------------------------------------------------------

// One offered item of the sheet: its button record, its picture (owned), texts, where the
// image lies in the picture, and the control copy it offers.
struct CTBBItem {
  CDragTBBInfo record{};
  HBITMAP image = nullptr;
  std::string text, description;
  RECT imageRect{};
  CWnd *control = nullptr;
  ~CTBBItem();
};
typedef std::vector<CTBBItem *> CTBBList;

// An item of the item viewer (content coordinates).
class CDrawItem {
 public:
  RECT m_rect{};
  DWORD_PTR m_data = 0;  // non-zero: the next item starts a new row
  BOOL m_focus = FALSE;
  virtual ~CDrawItem() = default;
  virtual void GetRect(RECT *rect) { *rect = m_rect; }
  virtual void MoveTo(int x, int y);
  virtual DWORD_PTR GetData() { return m_data; }
  virtual void Offset(int dx, int dy);
  virtual void Draw(HDC, int) {}
  virtual void DrawAt(HDC, POINT) {}
  virtual BOOL HitTest(POINT p) { return PtInRect(&m_rect, p); }
};

class CDrawBMPItem : public CDrawItem {
 public:
  CDrawBMPItem(HBITMAP bitmap, BOOL copy);
  ~CDrawBMPItem() override;
  void Draw(HDC dc, int yOffset) override;
  void DrawAt(HDC dc, POINT at) override;
  HBITMAP m_bitmap = nullptr;
  BOOL m_owns = FALSE;
};

class CDrawCtrlItem : public CDrawItem {
 public:
  CDrawCtrlItem(CWnd *control, CWnd *viewer, BOOL owns);
  ~CDrawCtrlItem() override;
  void MoveTo(int x, int y) override;
  void Offset(int dx, int dy) override;
  // Gives the control back to its previous parent (destroyed when owned).
  virtual void Release();
  CWnd *m_control = nullptr;
  HWND m_prevParent = nullptr;
  BOOL m_owns = FALSE;
};

// The item viewer (window class "CTRLVIEWER"): pictures and controls in rows, scrolled.
class CCtrlViewer : public CWnd {
 public:
  ~CCtrlViewer() override;
  HBITMAP m_buffer = nullptr;
  std::vector<CDrawItem *> m_items;
  std::vector<DWORD_PTR> m_itemData;
  std::vector<int> m_rowWidths, m_rowHeights, m_rowFirst;
  BOOL m_copyBitmaps = FALSE, m_autoRedraw = TRUE;
  int m_selected = -1;
  POINT m_scroll{0, 0};

  static BOOL RegisterClass();
  void Attach(HWND viewer);  // subclasses the template's window, styles it
  void ClearItems();
  int AddBitmapItem(HBITMAP bitmap, int position, DWORD_PTR data);
  int AddControlItem(CWnd *control, int position, DWORD_PTR data);
  void SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  void SelectItem(int index);
  int HitTest(POINT client) const;
  void LayoutFrom(int index);
  CSize ContentSize() const;
  void UpdateScrollRanges();
  void RedrawBuffer();
  void DrawHighlight(HDC dc);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  virtual void OnItemClicked(int index, POINT client);
};

// The Commands page's list: a click on the selected item drags it onto a bar.
class CButtonList : public CCtrlViewer {
 public:
  void OnItemClicked(int index, POINT client) override;
};

// The Toolbars page's check list.
class CExCheckList : public CListBox {
 public:
  std::vector<int> m_checks, m_enabled;
  int AddItem(LPCSTR text, DWORD_PTR data, BOOL check, BOOL enabled);
  void SetCheck(int index, BOOL check);
  BOOL GetCheck(int index) const;
  void DrawItem(LPDRAWITEMSTRUCT draw) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Toggle(int index);  // a disabled check box only beeps
};
#define CLBN_CHKCHANGE 40

class CCustomizeDlg;
class CCustomizeCommandsPage : public CPropertyPageMy {
 public:
  explicit CCustomizeCommandsPage(CCustomizeDlg *sheet) : CPropertyPageMy(1000), m_sheet(sheet) {}
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void ShowCategory(int index);
  void ShowItem(int index);
  CCustomizeDlg *m_sheet;
  CButtonList m_list;
};

class CCustomizeToolbarsPage : public CPropertyPageMy {
 public:
  explicit CCustomizeToolbarsPage(CCustomizeDlg *sheet) : CPropertyPageMy(135), m_sheet(sheet) {}
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnSelect(int index);
  void OnCheckChanged(int index);
  void BarShown(CCToolBar *bar, BOOL shown);
  CCToolBar *BarAt(int index);
  CCustomizeDlg *m_sheet;
  CExCheckList m_list;
};

class CCustomizeDlg : public CPropertySheet {
 public:
  CCustomizeDlg(UINT captionId, CWnd *parent);
  ~CCustomizeDlg() override;
  std::vector<std::string> m_order;
  std::map<std::string, CTBBList> m_categories;
  WNDPROC m_frameProc = nullptr;
  HWND m_frame = nullptr;
  CWnd *m_parking = nullptr;
  std::vector<CWnd *> m_copies;
  std::vector<CCToolBar *> m_bars;
  CCustomizeCommandsPage m_commands{this};
  CCustomizeToolbarsPage m_toolbars{this};

  CWnd *Parking();
  void AddCategory(const std::string &name);
  void AddButton(const std::string &category, const CDragTBBInfo &record, LPCSTR text, LPCSTR description,
                 HBITMAP image, const RECT *imageRect, int position);
  void AddControl(const std::string &category, CWnd *control, LPCSTR description, int position);
  void AddToolBarButton(const std::string &category, CCToolBar *bar, UINT id);
  void AddToolBar(const std::string &category, CCToolBar *bar);
  int RemoveButton(const std::string &category, UINT id);
  std::vector<CCToolBar *> ListedBars() const;
  void StartCustomizing();
  void EndCustomizing();
  // The sheet is modeless: its dialog keys (Escape for "Close", Tab) come through the loop.
  BOOL PreTranslateMessage(MSG *msg) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;
};
// The sheet the bars report to (null when none is open).
CCustomizeDlg *TheCustomizeDlg();
CCustomizeDlg *CreateCustomizeDlg(UINT captionId, CWnd *parent, const std::vector<CCToolBar *> *bars);
BOOL CustomizeDlgCreate(CWnd *sheet);
void CustomizeDlgAddCategory(CWnd *sheet, LPCSTR name);
void CustomizeDlgAddButton(CWnd *sheet, LPCSTR category, const TBBUTTON32 &button, LPCSTR text,
                           LPCSTR description, HBITMAP image, const RECT *imageRect, int position);
void CustomizeDlgAddToolBarButton(CWnd *sheet, LPCSTR category, CCToolBar *bar, UINT id);
void CustomizeDlgAddToolBar(CWnd *sheet, LPCSTR category, CCToolBar *bar);
int CustomizeDlgRemoveButton(CWnd *sheet, LPCSTR category, UINT id);
void RegisterCommandText(UINT id, LPCSTR text);
std::string CommandText(UINT id);
// Whether a command may be offered (not a recent file, a system command or above 0xFEFF).
BOOL IsOfferableCommand(UINT id);
// The picture of a bar item (button size, face, image centred; "No" when it has none).
HBITMAP MakeItemPicture(CCToolBar *bar, int index, RECT *imageRect);
// The highlight's brush and animation step shared by bars and viewers.
HBRUSH ToolBarHighlightBrush();
int ToolBarHighlightStep();
// The data a drag carries (record, picture, text) and the process-wide drop source.
COleDataSource *MakeToolBarDataSource(const CDragTBBInfo &info, HBITMAP image, const std::string &text);
COleDropSource *ToolBarDropSource(BOOL control);
// A cursor of the drop source's table (column 0 none, 1 move, 2 copy), null when missing.
HCURSOR ToolBarDragCursor(BOOL control, int column);
// Redraws the highlight of every open item viewer (the animation step).
void StepViewerHighlights();
