// The Layers palette (CLayerWnd) with its list of layer rows (CLayerScrollWnd, CLayerItem),
// the dragging of rows, and the layer dialogs: Layer options, New layer, Palette Options and
// the mask removal question. The palette changes layers only through the document's
// operations (layerpalops.h), each with its undo step.
#pragma once

#include <windows.h>
#include <win/afxwin.h>
#include <win/afxole.h>

#include <lvex40doc.h>
#include <uiframework.h>

#include <string>
#include <vector>

// ---- resources and commands ---------------------------------------------------------------------

enum : UINT {
  IDD_LAYER_PALETTE = 301,
  IDD_LAYER_NEW = 331,
  IDD_LAYER_PALETTE_OPTIONS = 335,
  IDD_LAYER_TUNE = 339,
  IDD_REMOVE_LAYER_MASK = 240,
  IDR_LAYER_PALETTE_MENU = 266,
  IDR_LAYER_POPUPS = 329,
  IDR_LAYER_PALETTE_KEYS = 282,
  IDI_LAYER_PALETTE = 180,
  IDB_LAYER_CHECKER = 322,
};

enum : UINT {
  ID_LP_CHANGE_STATE = 32813,  // "Change sate": every row operation sends it to the palette
  ID_LP_DBLCLICK = 32875,      // a double click on a text layer, to the main frame
  ID_LP_MOVE_TOOL = 32826,
  ID_LP_NEW_LAYER = 32802,
  ID_LP_DUPLICATE = 32803,
  ID_LP_DELETE = 32804,
  ID_LP_OPTIONS = 32806,
  ID_LP_PALETTE_OPTIONS = 32811,
  ID_LP_DISABLE_MASK = 32815,
  ID_LP_SELECT_MASK = 32816,
  ID_LP_MASK_OPTIONS = 32819,
  ID_LP_REMOVE_MASK = 32820,
  ID_LP_MASK_ADD_SEL = 32821,
  ID_LP_MASK_SUB_SEL = 32822,
  ID_LP_MASK_AND_SEL = 32823,
  ID_LP_HIDE_CHANNELS = 32824,
  ID_LP_MASK_OVERLAY = 32825,
  ID_LP_MERGE_LINKED = 32830,
  ID_LP_MERGE_VISIBLE = 32831,
  ID_LP_FLATTEN = 32832,
  ID_LP_INVERT_SELECTION = 32865,
  ID_LP_SET_SELECTION_MASK = 32870,
  ID_LP_REPAINT = 33095,
  ID_LP_SAVE_LAYER = 33137,
  ID_LP_BLEND_FIRST = 33040,
  ID_LP_BLEND_LAST = 33058,
  ID_LP_THUMB_NONE = 33059,
  ID_LP_THUMB_SMALL = 33061,
  ID_LP_THUMB_MEDIUM = 33063,
  ID_LP_THUMB_LARGE = 33064,
  ID_LP_UNDO = 57643,
  ID_LP_REDO = 57644,
  ID_LP_MENU_BUTTON = 1045,
  IDC_LP_OPACITY_EDIT = 1031,
  IDC_LP_LOCK_TRANSPARENCY = 1041,
  IDC_LP_ADD_MASK = 1048,
  IDC_LP_NEW = 1052,
  IDC_LP_DELETE = 1054,
  IDC_LP_OPACITY_SLIDER = 1072,
  IDC_LP_LOCK_POSITION = 1286,
};

// The texts of the palette and the dialogs (the program's string ids).
const char *LayerPaletteText(UINT id);

// Row heights of the thumbnail sizes 0 to 3 and back.
int RowHeightForSizeIndex(int index);
int SizeIndexForRowHeight(int height);
// The blend mode of a Blending command (33040 to 33058), -1 for another command, and back.
int BlendModeOfCommand(UINT id);
UINT CommandOfBlendMode(int mode);
// The leading decimal digits of a text as a number (0 without any), held to lo..hi.
int LeadingNumber(const char *text, int lo, int hi);

// ---- what the palette needs of the program ------------------------------------------------------

class CLayerPaletteHost {
 public:
  virtual ~CLayerPaletteHost() {}
  // The script recorder: one statement (kept only while recording).
  virtual void Record(const char *statement) { (void)statement; }
  // Settings of the program ("LAYER PALETTE", "TEXTDLG"); the settings file by default.
  virtual int ProfileInt(const char *section, const char *key, int def);
  virtual void WriteProfileInt(const char *section, const char *key, int value);
  virtual CString ProfileString(const char *section, const char *key, const char *def);
  virtual void WriteProfileString(const char *section, const char *key, const char *value);
  virtual int MessageBox(HWND owner, const char *text, const char *caption, UINT style);
  virtual HWND MainFrame() { return nullptr; }
  // The top-level window of the active image view (the main frame without one).
  virtual HWND ActiveImageTop();
  // The document an image view window shows (null for another window).
  virtual CLvex40Doc *DocumentOfView(HWND view);
  // The view's commands the palette's keys reach: invert the selection, repaint.
  virtual void InvertSelection(HWND view) { (void)view; }
  virtual void RepaintView(HWND view) { (void)view; }
  virtual BOOL CommandAllowed(UINT id) { (void)id; return TRUE; }
  // After an accelerator key: the view's frame is called once.
  virtual void FrameAfterKey(HWND frame) { (void)frame; }
  // The "Layer Mask Display Options" dialog: colour bytes and percent in and out; TRUE on OK.
  virtual BOOL LayerMaskDisplayDialog(BYTE rgb[3], int *percent) { (void)rgb; (void)percent; return FALSE; }
  // The active layer's mask as the active image's selection (32816, 32870) at the level.
  virtual void SelectLayerMask(CLvex40Doc *doc, CLayer *layer, int level) { (void)doc; (void)layer; (void)level; }
  // The layer mask combined with the selection (codes 14 add, 2 subtract, 8 intersect).
  virtual void CombineMaskWithSelection(CLvex40Doc *doc, CLayer *layer, int code) { (void)doc; (void)layer; (void)code; }
  // Saves the active layer as an image file.
  virtual void ExportLayer(CLvex40Doc *doc) { (void)doc; }
  // Host error shown (the flatten that failed).
  virtual void ReportError(int code, const char *source, int line) { (void)code; (void)source; (void)line; }
  // The document's own merge commands and their menu states.
  virtual void MergeLinked(CLvex40Doc *doc) { (void)doc; }
  virtual void MergeVisible(CLvex40Doc *doc) { (void)doc; }
  // Enabled states of the merge items (linked, visible, flatten).
  virtual void MergeStates(CLvex40Doc *doc, BOOL states[3]);
  // Whether the active image view is in the layer-moving mode (the text window asks).
  virtual BOOL ViewInMoveMode() { return FALSE; }
  // The background colour a filled new layer takes.
  virtual COLORREF BackgroundColour() { return RGB(255, 255, 255); }
  // The host's selection colour window: whether it is open; shown (opened when needed) for a
  // window, which then receives the colours chosen in it (the colour window answered, null when
  // there is none); given back to the main window.
  virtual BOOL SelColourWindowOpen() { return FALSE; }
  virtual HWND ShowSelColourWindow(HWND owner, COLORREF colour) {
    (void)owner;
    (void)colour;
    return nullptr;
  }
  virtual void ReturnSelColourWindow(HWND owner) { (void)owner; }
};
CLayerPaletteHost *LayerPaletteHost();
void SetLayerPaletteHost(CLayerPaletteHost *host);  // null: the plain default

// ---- process-wide state shared by the palette and its list --------------------------------------

struct LayerPaletteShared {
  int sizeIndex = 1;
  int rowHeight = 44;
  RECT pendingRect = {0, 0, 0, 0};  // image rectangle to redraw at the next state refresh
  HWND menuOwner = nullptr;
  DWORD flags = 0;  // bit 0: the Palette Options dialog is open
};
LayerPaletteShared &LpShared();

class CLayerWnd;
class CLayerScrollWnd;

// ---- drag and drop of rows ----------------------------------------------------------------------

// The drag data: one counted layer; renders the stream of the layer format on demand.
class CLayerDataSource : public COleDataSource {
 public:
  ~CLayerDataSource() override;
  void SetLayer(CLayer *layer);
  CLayer *Layer() const { return m_layer; }
  BOOL OnRenderData(LPFORMATETC fe, LPSTGMEDIUM medium) override;
  BOOL OnRenderGlobalData(LPFORMATETC, HGLOBAL *) override { return FALSE; }
  BOOL OnRenderFileData(LPFORMATETC, CFile *) override { return FALSE; }
  // Writes the 8 bytes of the stream: resolution word and the layer's token; FALSE on a
  // file error or without layer.
  static BOOL WriteLayerStream(CFile *file, CLayer *layer, DWORD *token = nullptr);
  // The rows withdraw their offered tokens when they are cleared.
  void WithdrawTokens();

 private:
  CLayer *m_layer = nullptr;
  std::vector<DWORD> m_tokens;
};

// The drag starts at once, without waiting for the pointer to move.
class CDropSourceLayerPalette : public COleDropSource {
 public:
  BOOL OnBeginDrag(CWnd *wnd) override;
};

class CDropTargetLayerPalette : public CLvDropTarget {
 public:
  CLayerScrollWnd *m_list = nullptr;  // null until the first drag starts from the list
  DROPEFFECT OnDragEnter(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) override;
  BOOL OnDrop(CWnd *wnd, COleDataObject *data, DROPEFFECT effect, CPoint point) override;
};

// ---- rows ---------------------------------------------------------------------------------------

// A click's answer to the list: repaint the clicked row.
struct LayerClickResult {
  BOOL repaintRow = FALSE;
};

class CLayerItem : public CObject {
 public:
  CLayerItem(CLayer *layer, CLvex40Doc *doc);
  ~CLayerItem() override;
  CLayerItem(const CLayerItem &) = delete;
  CLayerItem &operator=(const CLayerItem &) = delete;

  void ResetLayout();
  void Paint(HDC dc, const RECT &row);
  // 1 handled, 0: a plain row click for the list.
  int HandleClick(UINT flags, POINT p, BOOL active, LayerClickResult *result);
  // The zone code (1..9, 0 none) and its rectangle (row coordinates).
  int HitTest(POINT p, int rowWidth, RECT *zone);
  int SetMaskEditing(BOOL on);
  void ShowContextMenu(const char *popup, POINT screen);
  // Prepares a popup of menu 329 as the row's state says.
  void PreparePopup(const char *popup, HMENU menu);

  CLayer *m_layer;
  CLvex40Doc *m_doc;
  RECT m_maskRect = {0, 0, 0, 0};
  BOOL m_active = FALSE;
  BOOL m_refresh = TRUE;
  BOOL m_maskEditing = FALSE;
  HBITMAP m_image = nullptr, m_mask = nullptr;

  // The shared geometry of the rows (row coordinates), from the row height.
  struct Geometry {
    int H = 44;
    RECT state, cell[3], thumb;
  };
  static Geometry &Layout();
  static void ComputeLayout(int rowHeight);
  // The name rectangle of this row in a row of width W.
  RECT NameRect(int W) const;
  // The part of the thumbnail rectangle the picture takes (centred, the image's proportions).
  static RECT ProportionalBox(const RECT &thumb, int w, int h);
  // The name as drawn in the width: whole, shortened with "...", or "..." alone.
  static CString FitName(HDC dc, const CString &name, int width);
};

// ---- the list -----------------------------------------------------------------------------------

class CLayerScrollWnd : public CWnd {
 public:
  CLayerScrollWnd();
  ~CLayerScrollWnd() override;

  BOOL CreateList(CLayerWnd *palette, const RECT &rc);
  void ClearRows();
  void AddRowAtTop(CLayer *layer);
  void InsertRowAboveActive(CLayerItem *row);
  void DeleteActiveRow();
  void DuplicateActiveRow();
  void SelectRowOfLayer(CLayer *layer);
  void SyncMaskMode();
  BOOL IsActiveVisible() const;
  RECT GetRowRect(int i) const;
  int RowFromPoint(int y) const;
  void UpdateScrollRange();
  void DropAt(int x, int y);
  static void OnButtonDrop(CDropButton *button, POINT screen);
  // Makes row n the active row (the document told last).
  void ActivateRow(int n, BOOL repaintAllWithoutErase);
  void StartDrag();
  int ScrollPos() const;
  void SetScrollPosition(int pos);
  BOOL HasScrollBar() const;
  CLayerItem *ActiveRow() const { return m_active >= 0 && m_active < int(m_rows.size()) ? m_rows[m_active] : nullptr; }
  void SendChangeState();
  // The tip of the zone under a client point (cut to 79 characters), empty for none.
  CString ToolTipTextAt(POINT p);

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  std::vector<CLayerItem *> m_rows;
  int m_active = -1;
  CLvex40Doc *m_doc = nullptr;
  int m_sizeIndex = 1;
  BYTE m_focus = 0;
  CDropTargetLayerPalette m_dropTarget;
  CLayerDataSource *m_dataSource = nullptr;
  CLayerWnd *m_palette = nullptr;
  HWND m_tips = nullptr;

  static CLayerScrollWnd *s_current;

 private:
  void OnPaint();
  void OnEraseBackground(HDC dc);
  void OnVScroll(int code, int pos);
  void OnLButtonDown(UINT flags, POINT p);
  void OnRButtonDown(UINT flags, POINT p);
  void OnLButtonDblClk(UINT flags, POINT p);
  void OnKeyDown(UINT key);
  void OnWheel(short delta);
  void InstallTips();
  void RepaintRow(int i, BOOL erase);
  void RepaintStateColumns();
};

// ---- the palette --------------------------------------------------------------------------------

class CLayerWnd : public CToolTipSuppDlg {
 public:
  explicit CLayerWnd(CWnd *parent = nullptr);
  ~CLayerWnd() override;

  // Creates the window from template 301 under parent (the main frame, or an image's top
  // window) and attaches no document.
  BOOL CreatePalette(CWnd *parent);
  void ShowPalette(HWND view);
  void SetDocument(HWND view);
  // Attaches the document the view shows (none: null) and rebuilds the rows.
  void AttachDocument(CLvex40Doc *doc, HWND view);
  void UpdateLayer(CLayer *layer);
  void SelectLayer(CLayer *layer);
  void SaveVisibility();
  int ReturnFalse() { return 0; }
  // The main frame's command "Layer Palette" (32814).
  void TogglePalette(HWND view);

  BOOL OnInitDialog() override;
  void GetToolTipText(UINT id, CString &text) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG *msg) override;
  void OnOK() override {}
  void OnCancel() override {}

  void LayoutList(int cx, int cy);
  void RebuildRows();
  void OnChangeState();
  void OnOpacityScroll(int code);
  void OnOpacityEnter();
  void OnOpacityKillFocus();
  void OnLockTransparency();
  void OnLockPosition();
  void OnCaptionDoubleClick();
  // Commands of the buttons, menus and rows.
  void OnNewButton();
  void OnDeleteButton();
  void OnPaletteMenu();
  void OnNewLayer();
  void OnDuplicateLayer();
  void OnDeleteLayer();
  void OnLayerOptions();
  void OnPaletteOptions();
  void OnDisableLayerMask();
  void OnSelectLayerMask();
  void OnLayerMaskOptions();
  void OnRemoveLayerMask();
  void OnCombineMaskWithSelection(UINT id);
  void OnToggleLayerChannels();
  void OnToggleMaskOverlay();
  void OnFlattenImage();
  void OnBlendModeCommand(UINT id);
  void OnThumbnailSize(int index);
  // The states of a popup's items (enabled, checked) as the update rules say.
  void UpdateMenuItems(HMENU menu);
  // Prepares the popup "Layer" of menu 329 as the palette menu shows it.
  void PreparePaletteMenu(HMENU popup);
  void SetPendingLayerRect(CLayer *layer);

  CLayerScrollWnd m_list;
  CLvex40Doc *m_doc = nullptr;
  HWND m_view = nullptr;
  int m_opacity = 100;
  int m_lockTransparency = 0;
  CString m_blendName;
  int m_visible = 1;
  int m_minimized = 0;
  SIZE m_minSize = {200, 200};
  int m_listTop = 0, m_bottomReserve = 0;
  int m_defaultTop = 200;
  BOOL m_grey = FALSE;
  BOOL m_expanded = FALSE;
  SIZE m_restoreSize = {0, 0};
  HACCEL m_accel = nullptr;
  CWnd *m_parentWnd = nullptr;
  CMyEdit m_opacityEdit;
  CDropButton m_newButton, m_deleteButton;
  HWND m_tips = nullptr;
  BOOL m_dragging = FALSE;  // the slider is being dragged

 private:
  BOOL HaveActive() const { return m_doc && m_list.ActiveRow() && m_list.ActiveRow()->m_layer; }
  BOOL Paletted() const;
  void ApplyTypedOpacity(BOOL record);
};

// ---- dialogs ------------------------------------------------------------------------------------

// Fills a mode list with separators ("_"): grey lists end at Difference (Layer options) or at
// Exclusion (New layer).
void FillBlendModeList(CComboBox &box, BOOL grey, BOOL keepExclusion);

class CLayerTuneDlg : public CMyModalDlg {
 public:
  CLayerTuneDlg();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;
  void UpdateRangeLabels();
  void StoreThumbs();
  void ApplyWorking(BOOL redraw);
  void Redraw();

  CLvex40Doc *m_doc = nullptr;
  CLayer *m_layer = nullptr;
  BOOL m_grey = FALSE;
  CString m_name;
  int m_opacity = 100;
  CString m_mode;
  int m_preview = 0;
  int m_channel = 0;
  CString m_labels[4];
  LAYEROPTIONS m_work{}, m_initial{};
  CSliderCtrl4 m_own, m_under;
  CComboBoxSeparator m_modes;
  static BOOL s_ready;
};

class CLayerNewDlg : public CMyModalDlg {
 public:
  CLayerNewDlg();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;

  CComboBoxSeparator m_modes;
  CString m_name;
  int m_opacity = 0;
  CString m_mode;
  int m_group = 0;
  int m_fill = 0;
  BOOL m_grey = FALSE;
  CLvex40Doc *m_doc = nullptr;
};

class CLayerPaletteOptions : public CDialog {
 public:
  explicit CLayerPaletteOptions(CWnd *parent);
  void DoDataExchange(CDataExchange *dx) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  int m_sizeIndex = -1;
};

// Ends with 0 "&Apply", 1 "&Discard", 2 Cancel, Esc or closing.
class CRemoveLayerMaskDlg : public CHelpSuppDlg {
 public:
  explicit CRemoveLayerMaskDlg(CWnd *owner);
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override { EndDialog(0); }
  void OnCancel() override { EndDialog(2); }
};

// ---- the document's dialog entry points ---------------------------------------------------------

// The mask removal question: 0 cancelled, else 1 with *apply 1 for Apply and 0 for Discard.
int RunRemoveLayerMaskDialog(CWnd *owner, int *apply);
// The New layer dialog over the document: fills the record (name, opacity, mode, clipping)
// and the fill flag; 0 when cancelled.
int RunNewLayerDialog(CLvex40Doc *doc, LAYEROPTIONS *options, int *fill);
// The same dialogs in the shape of the document's command host (doccmdhost.h): New layer over
// its values (IDOK or IDCANCEL), Layer options of a layer (IDOK or IDCANCEL; the dialog applies
// the options itself), the mask question (0 cancelled, else 1 with *apply).
int NewLayerDialogFor(CLvex40Doc *doc, struct NewLayerValues &values, BOOL grey);
int LayerOptionsDialogFor(CLvex40Doc *doc, CLayer *layer, BOOL grey);
int RemoveLayerMaskQuestion(int *apply);
// The Layer options dialog on the document's active layer (applied to the layer itself, one
// undo step on OK); the layer's options after OK, 0 when cancelled.
int RunLayerOptionsDialog(CLvex40Doc *doc, LAYEROPTIONS *out);
