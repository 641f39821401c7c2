// Preparing single images for the web and the web output's option dialogs: the zoomable
// preview pane, the GIF/PNG and JPEG preparation dialogs, "Slice Options" with its three
// pages and ".wbs" files, and the "Slices" page of the preferences sheet with the slice
// overlay's display settings.
#pragma once

#include <windows.h>
#include <win/afxwin.h>
#include <win/afxdlgs.h>

#include <vector>

#include <rastercore.h>

#include "uiframework.h"

struct FRAGMENT;
struct LVSITE;
class CLayersManager;

// ---- what the dialogs need of the program ---------------------------------------------------------
// Each may be left null: a framework file dialog, the shell's folder browser, nothing.
struct LvWebPrepSite {
  // A save path (owner, default extension, filter); FALSE when cancelled.
  BOOL (*savePath)(HWND owner, LPCSTR defExt, LPCSTR filter, CString &path) = nullptr;
  // One file to open with the program's open dialog (proposed name, the settings keys of its
  // last format and folder); FALSE when cancelled.
  BOOL (*openPath)(HWND owner, LPCSTR proposed, LPCSTR formatKey, LPCSTR folderKey, CString &path) = nullptr;
  // A folder (owner, title); FALSE when cancelled.
  BOOL (*browseFolder)(HWND owner, LPCSTR title, CString &path) = nullptr;
  // Redraws every open image after a display preference changed.
  void (*redrawAllImages)() = nullptr;
  // The program's folder (the GIF size estimate's temporary file); null: the current folder.
  LPCSTR (*programFolder)() = nullptr;
};
void SetWebPrepSite(const LvWebPrepSite &site);
const LvWebPrepSite &WebPrepSite();

// The size text of the preparation dialogs: "%d b" under 1024, else " N Kb" / " N.ddd Kb"
// (thousandths truncated, trailing zeros dropped), " N Mb" from 1048576 on.
CString WebSizeText(DWORD bytes);

// ---- the preview pane ---------------------------------------------------------------------------
// A child window showing a work area zoomed by powers of two, panned with the left button,
// with a right-button menu and the transparency marks; panes linked to one owner zoom, centre
// and pan together.
class CPreviewWnd : public CWnd {
 public:
  CPreviewWnd();
  ~CPreviewWnd() override;
  // A clipped child of parent over rect (client coordinates of parent).
  BOOL Create(const RECT &rect, CWnd *parent, UINT id);

  void SetImage(ZkWA2000::WA *image, BOOL resetView);
  BOOL SetLink(CWnd *owner, BOOL flag);
  void SetFitMode(BOOL fit);
  void SetMarks(BOOL show, int index, COLORREF color, FRAGMENT *selection);
  // The value of the image pixel under the screen point: 1, or 0 outside the image.
  BOOL PickPixel(POINT screen, DWORD *value);

  void ZoomIn();
  void ZoomOut();
  void ActualSize();
  void CenterInFrame();
  // The same, applied to every pane of the owner when linked.
  void LinkedZoomIn();
  void LinkedZoomOut();
  void LinkedActualSize();
  void LinkedCenterInFrame();

  // What the pane shows (tests and the dialogs read it).
  double Zoom() const { return m_zoom; }
  const RECT &VisibleRect() const { return m_visible; }
  const RECT &DisplayedRect() const { return m_displayed; }
  const std::vector<int> &ColumnTable() const { return m_columns; }
  ZkWA2000::WA *Display() const { return m_display; }
  ZkWA2000::WA *Image() const { return m_image; }
  BOOL MarksShown() const { return m_showMarks; }
  int MarkIndex() const { return m_markIndex; }
  // The marks drawn over the displayed pixel (col, row from the top of the displayed rectangle).
  BOOL PixelMarked(int col, int row);
  UINT m_helpId = 0;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Rebuild();
  void Resample();
  void Redraw();
  void ComputeDisplayed(double zoom, RECT *displayed, SIZE *visible) const;
  void PushInside();
  void Paint(HDC dc, const RECT &update);
  void ForLinked(void (CPreviewWnd::*command)());
  std::vector<CPreviewWnd *> LinkedPanes();
  void DragMove(POINT p, BOOL first, int lastX, int lastY);
  void DragEnd();

  ZkWA2000::WA *m_image = nullptr;
  ZkWA2000::WA *m_display = nullptr;
  RECT m_client{};
  RECT m_visible{};
  RECT m_displayed{};
  double m_zoom = 1.0;
  CWnd *m_owner = nullptr;
  BOOL m_linked = FALSE;
  BOOL m_menuEnabled = TRUE;
  BOOL m_fitMode = TRUE;
  std::vector<int> m_columns;
  int m_dragX = -1, m_dragY = -1;
  BOOL m_dragging = FALSE;
  HWND m_previousCapture = nullptr;
  BOOL m_showMarks = FALSE;
  BOOL m_marksBeforeDrag = FALSE;
  int m_markIndex = -1;
  COLORREF m_markColor = 0xFF0000;
  FRAGMENT *m_markSelection = nullptr;
  HCURSOR m_cursor = nullptr;
  HMENU m_menu = nullptr;
  int m_lastVisibleWidth = -1;
};

// A preview pane inside the frame control frameId of a preparation dialog: pane 0 shows the
// source (window id 100), pane 1 the result (101).
CPreviewWnd *MakePreviewPane(CWnd *dialog, int frameId, int k);

// TRUE, after the framework's text of the file error shown in a box over owner, when the file
// at path cannot be created (a folder the user may not write, a missing folder); FALSE when it can.
BOOL ReportUncreatableFile(HWND owner, LPCSTR path);

// Puts the icon resource iconId on the button control of a web dialog.
void SetWebButtonIcon(HWND dialog, int control, int iconId);
// The zoom buttons 1242 to 1245 of a preparation dialog get their icons 279 to 282.
void SetZoomButtonIcons(HWND dialog);

// ---- "Prepare GIF" / "Prepare PNG" --------------------------------------------------------------
class CPrepGIF : public CMyModalDlg {
 public:
  explicit CPrepGIF(UINT templateId);  // 472 GIF, 474 PNG
  ~CPrepGIF() override;
  void SetImage(ZkWA2000::WA *image);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;

  // The depth list of this dialog for a source type: (text, depth) in order.
  static std::vector<std::pair<CString, int>> DepthList(BOOL png, int sourceType);
  // Runs the preview update now (the controls read first once initialised).
  void UpdatePreview();
  // Sets the pixels of wa (a copy of the reduced image) inside the selection to the
  // transparent value; the index (RGB: 0) and colour the file then marks transparent.
  void ApplySelectionRule(ZkWA2000::WA *wa, int *transIndex, COLORREF *transColor);
  // Saves the reduced image to path as "&Save As ..." does after the file dialog.
  BOOL SaveTo(LPCSTR path);
  // The eyedropper's release at a screen point.
  void DropperAt(POINT screen);

  UINT m_templateId;
  BOOL m_sliceMode = FALSE;
  int m_depthIndex = 0;
  BOOL m_generateMap = FALSE;
  int m_optimizedPalette = 0;
  BOOL m_dither = TRUE;
  BOOL m_useTransparent = TRUE;
  BOOL m_preview = TRUE;
  BOOL m_interlace = FALSE;
  FRAGMENT *m_selection = nullptr;
  BOOL m_selectionTransparent = FALSE;
  int m_transparentIndex = -1;
  COLORREF m_transparentColor = 0xFF0000;
  CLayersManager *m_mapSource = nullptr;
  CPreviewWnd *m_sourcePane = nullptr;
  CPreviewWnd *m_reducedPane = nullptr;
  ZkWA2000::WA *m_source = nullptr;
  ZkWA2000::WA *m_reduced = nullptr;
  BOOL m_initialised = FALSE;
  PALETTEENTRY m_palette[256];
  DWORD m_estimate = 0;  // the last size estimate, 0 while none was made since the dialog opened

 private:
  BOOL Png() const { return m_templateId == 474; }
  int SelectedDepth();
  void ReadControls();
  void ApplyDepthRules();
  void TellMarks();
  void ShowReduced(ZkWA2000::WA *wa);
  void SwatchFromPalette();
  void Estimate();
  void SettingsIO(BOOL write);
  HWND m_previousCapture = nullptr;
  BOOL m_capturing = FALSE;
  HCURSOR m_previousCursor = nullptr;
};

// ---- "Prepare JPEG" ---------------------------------------------------------------------------
class CPrepJPEG : public CMyModalDlg {
 public:
  CPrepJPEG();
  ~CPrepJPEG() override;
  void SetImage(ZkWA2000::WA *image);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;

  // Compresses the source into memory and decodes it into the decoded image; the compressed
  // length.
  DWORD UpdatePreview();
  // The preview's work without a window: source compressed into memory, decoded into decoded.
  static DWORD CompressAndDecode(ZkWA2000::WA *source, ZkWA2000::WA *decoded, int quality, int progressive,
                                 int optimize);

  int m_quality = 70;
  BOOL m_progressive = FALSE;
  BOOL m_optimize = FALSE;
  BOOL m_preview = TRUE;
  BOOL m_generateMap = FALSE;
  BOOL m_sliceMode = FALSE;
  BOOL m_initialised = FALSE;
  CPreviewWnd *m_sourcePane = nullptr;
  CPreviewWnd *m_decodedPane = nullptr;
  ZkWA2000::WA *m_source = nullptr;
  ZkWA2000::WA *m_decoded = nullptr;
  CLayersManager *m_mapSource = nullptr;
  DWORD m_compressed = 0;  // the last compressed length

 private:
  BOOL ReadControls();
};

// The document's "To &GIF...", "To &JPEG...", "To &PNG..." (kind 0, 1, 2) over the flattened
// picture, the selection (or null) and the stack whose web links "&Generate MAP" writes.
int RunWebPrepDialog(int kind, ZkWA2000::WA *picture, FRAGMENT *selection, CLayersManager *mapSource);

// The slice palette's dialogs: a slice's GIF, PNG (format 1) or JPEG (2) options edited in
// the preparation dialogs' slice-options mode, and "Slice Options"; InstallWebPrepDialogs
// hands both to the palette.
struct SliceFormatOptions;
BOOL EditSliceFormatOptions(int format, ZkWA2000::WA *preview, SliceFormatOptions *options);
BOOL RunSliceOptionsDialog(HWND owner);
void InstallWebPrepDialogs();

// ---- "Slice Options" ----------------------------------------------------------------------------
// The pages: "Image File Names" (284), "Slice names" (287), "Background" (286).
class CWebOptionsPage : public CHelpSuppDlg {
 public:
  explicit CWebOptionsPage(UINT templateId) : CHelpSuppDlg(templateId, nullptr) {}
  // From the given file, or the program's settings file without one; with a file the values
  // are shown.
  virtual void LoadPageSettings(LPCSTR file) = 0;
  virtual void SavePageSettings(LPCSTR file) = 0;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL m_ready = FALSE;
};

class CSavingFilesDlg : public CWebOptionsPage {
 public:
  CSavingFilesDlg();
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void LoadPageSettings(LPCSTR file) override;
  void SavePageSettings(LPCSTR file) override;
  void UpdateFileNameExample();
  CString m_folder;
  CComboBoxSeparator m_combos[8];
};

class CSliceNamingDlg : public CWebOptionsPage {
 public:
  CSliceNamingDlg() : CWebOptionsPage(287) {}
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void LoadPageSettings(LPCSTR file) override;
  void SavePageSettings(LPCSTR file) override;
  void UpdateSliceNameExample();
  CComboBoxSeparator m_combos[6];
};

class CBkgndFileDlg : public CWebOptionsPage {
 public:
  CBkgndFileDlg();
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void LoadPageSettings(LPCSTR file) override;
  void SavePageSettings(LPCSTR file) override;
  CString m_image;
  BOOL m_copy = FALSE;
  int m_colorKind = 3;
  COLORREF m_color = 0;
  BOOL m_colorWindow = FALSE;  // a colour window opened by the page
  CGuideColorCB m_list;

 private:
  void ShowValues();
  void SetColor(COLORREF c);
};

class CSaveForWebDlg : public CMyModalDlg {
 public:
  CSaveForWebDlg();
  ~CSaveForWebDlg() override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  void OnOK() override;
  void ShowPage(int index);
  // "&Load..." and "&Save..." after the named-file dialog answered with a path.
  BOOL LoadWebSettings(LPCSTR path);
  BOOL SaveWebSettings(LPCSTR path);
  CSavingFilesDlg m_files;
  CSliceNamingDlg m_names;
  CBkgndFileDlg m_background;
  CWebOptionsPage *m_pages[3];
  int m_shown = -1;

 private:
  void FitPagesToTab();
};

// Selects, from the end of the combo box's list, the item whose data is value; the last item
// when none is.
void SelectItemByData(HWND combo, LONG_PTR value);
// A text of at most 520 characters from a section and key of a file.
CString ReadProfileText(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPCSTR file);
// Dispatches at most 16 waiting messages of the calling thread.
void PumpMessages();

// ---- the slice overlay's display settings and the "Slices" page ------------------------------------
struct SliceDisplayOptions {
  int style = 2;         // 0 lines, 2 dots
  int showNumbers = 1;   // 0 or 1
  COLORREF color = 16483366;
};
// The three settings the overlay draws with, read from section "Slice" on first use.
SliceDisplayOptions &SliceDisplay();

class CSlicesPage : public CPropertyPageMy {
 public:
  CSlicesPage();
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;
  void SetColor(COLORREF c);
  int m_style = 2;
  BOOL m_showNumbers = TRUE;
  COLORREF m_color = 16483366;
  struct Scheme {
    CString name;
    COLORREF color;
  };
  std::vector<Scheme> m_schemes;
  BOOL m_colorWindow = FALSE;
  BOOL m_ready = FALSE;
  CGuideColorCB m_list;
  CLinesStyleCB m_styles;
  SliceDisplayOptions m_stored;  // the settings when the page was made (Cancel puts them back)

 private:
  void TakeData();
};
// flag 0: the page's values become the display settings (and the settings file's, which the
// overlay draws with); 1: they are read back from the settings file. Then every open image is
// redrawn.
void ApplySliceDisplayOptions(CSlicesPage *page, BOOL fromSettings);
// Writes the display settings to section "Slice" (the preferences command, after the sheet).
void WriteSliceDisplayOptions();
