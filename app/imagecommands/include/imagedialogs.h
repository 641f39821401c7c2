// The image commands' dialogs over a whole image: "New image", "Canvas size".
#pragma once

#include <string>
#include <vector>

#include <doccmdhost.h>

#include "uiframework.h"

struct LVSITE;

// "New image": the size, resolution and background colour of a new image, kept in "NewImage".
class CCreateNewImgDlg : public CMyModalDlg {
 public:
  explicit CCreateNewImgDlg(LVSITE *site = nullptr);

  // width, height, horizontal resolution, vertical resolution, background colour
  void GetImageParams(int *width, int *height, int *xres, int *yres, COLORREF *background) const;
  static DWORD GetScreenResolution();
  static DWORD GetPrinterResolution();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;

  LVSITE *m_site = nullptr;
  HWND m_selColor = nullptr;  // the Select Color window while this dialog holds it
  int m_width = 320, m_height = 240;
  int m_xres = 300, m_yres = 300;
  COLORREF m_background = RGB(255, 255, 255);
  int m_unit = 2;        // 0 inches, 1 centimetres, 2 pixels
  int m_resolution = 1;  // 0 screen, 1 printer, 2 custom
  DWORD m_screenRes = 0, m_printerRes = 0;  // vertical * 65536 + horizontal

 private:
  bool m_ready = false;
  void ShowWidth();
  void ShowHeight();
  void ShowResolutions();
  void EnableResolutionEdits();
  void SizeLeft(int id);
  void SetSwatch(COLORREF c);
};

// FormatFixed4 ("%li.%04d", each part cut toward zero) is the tool modules' own (psformat.h).
#include <psformat.h>

// "Canvas size": a new width and height and one of nine anchors, turned into the new canvas's
// rectangle in the old image's coordinates (y upward).
class CCanvasDlg : public CMyModalDlg {
 public:
  CCanvasDlg();

  CString FormatLength(int pixels, bool horizontal) const;
  // The pixels of a text in the current unit; false when it is not a valid length.
  bool ParseLength(const char *text, bool horizontal, int *pixels) const;
  void UpdateAnchorIcons();
  // The icon id each of the nine buttons shows (0 none), as UpdateAnchorIcons sets them.
  int AnchorIconFor(int button) const;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;

  int m_unit = 2;
  CString m_heightText, m_widthText;
  int m_oldWidth = 0, m_oldHeight = 0;
  RECT m_result = {0, 0, 0, 0};
  int m_xres = 72, m_yres = 72;
  int m_anchor = 4;
  int m_newWidth = 0, m_newHeight = 0;

 private:
  bool m_ready = false;
  void ShowLengths();
};

class CLvex40Doc;
class CLayer;

// "Drop Shadow": the angle, distance, softness and opacity of the active layer's shadow, its
// colour, merge and link; with Preview on a real shadow layer below the active layer follows
// the values. Kept in "DropShadow".
class CDropShadowDlg : public CHelpSuppDlg {
 public:
  explicit CDropShadowDlg(CWnd *parent = nullptr);
  ~CDropShadowDlg() override;

  void MakePreviewLayer();
  void ShowPreviewLayer();
  void RemovePreviewLayer();
  void PlacePreviewLayer();
  // Black, or the application's background colour adapted to the image (grey for grey images).
  int ShadowColour() const;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;

  int m_preview = 0;
  CLvex40Doc *m_doc = nullptr;
  CLayer *m_previewLayer = nullptr;  // one reference held by the dialog
  int m_ready = 0;
  int m_softness = 5, m_opacity = 100, m_angle = 45, m_distance = 10;
  int m_merge = 0, m_link = 1, m_fill = 0;

 private:
  bool m_refilling = false;
  void Refill();
  BOOL ReadControls();
};

struct DROPSHADOW;
// The Drop Shadow dialog over the document for its command: IDOK with the choices.
int CDropShadowDlgRun(CLvex40Doc *doc, DROPSHADOW *choice);

// Installs the dialogs the document's commands open through installable operations (the
// Drop Shadow dialog) and, when no other is set, CImageCommandsHost as the command host.
void InstallImageCommandDialogs();

// "Border Selection" (265), "Smooth Selection" (285), "Expand Selection" (394), "Contract
// Selection" (396): a width in pixels within the command's range, kept in "Modify Selection"
// under the command's key when the window goes.
class CModifySelection : public CMyModalDlg {
 public:
  explicit CModifySelection(UINT templateId);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  int m_value = 1, m_min = 1, m_max = 16;
  int m_ready = 0;
  CString m_key;

 protected:
  void OnOK() override;
  void OnCancel() override;

 private:
  bool m_checking = false;
  bool m_closing = false;  // OK or Cancel taken: the edit is not checked as the dialog goes
  bool CheckRange();
};

// "Image history": the document's named steps; a selected step is shown at once.
class CHistoryDlg : public CMyModalDlg {
 public:
  CHistoryDlg();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  std::vector<CString> m_names;
  CLvex40Doc *m_doc = nullptr;
  int m_selected = -1;
};

// The program's side of the document's commands for the dialogs of this library (Canvas size,
// Image history, Rotate, Image Size, Frame): installed by InstallImageCommandDialogs when no other
// command host is set.
class CImageCommandsHost : public CDocCommandHost {
 public:
  int CanvasDialog(int width, int height, int xRes, int yRes, RECT &canvas) override;
  int HistoryDialog(CLvex40Doc *doc, const std::vector<CString> &names, int current, int &chosen) override;
  int RotateDialog(double &angle) override;
  int ImageSizeDialog(int &width, int &height, int &xRes, int &yRes, int bitsPerPixel, long long byteSize,
                      int &interpolation) override;
  // Apply Image or Mixing, and Duplicate Layer, over the open documents of the application's
  // document templates.
  int ApplyImageDialog(CLvex40Doc *doc, BOOL mixing) override;
  int DuplicateLayerDialog(CLvex40Doc *doc, CLvex40Doc *&target, CString &name, BOOL &activate) override;
  // "Edge style" over the active layer's picture.
  int EdgeDialog(CLvex40Doc *doc, ZkWA2000::WA *image, UINT &templateId, int &lighting) override;
  // The Frame dialog over a packed bitmap of the picture (the mat colour the application's
  // background colour), and the frame a picture frame factory composes row by row.
  int FrameDialog(CLvex40Doc *doc, ZkWA2000::WA *picture, FrameValues &values) override;
  ZkWA2000::WA *ComposeFrame(int type, int width, int height, const FrameValues &values) override;
};

// The view's selection widths: the dialog of the template with the range 1..largest under the
// key; 1 on OK with the value.
int RunModifySelectionDialog(UINT templateId, int largest, const char *key, int *value);

// "Duplicate Image": the title of the copy and whether its layers are merged ("duplicate_image").
class CDuplicateImageDlg : public CMyModalDlg {
 public:
  CDuplicateImageDlg();
  // Where the suffix (with an optional blank and digits after it) ends the name; -1 when not.
  static int FindCopySuffix(const char *name, const char *suffix);
  // The copy's title for a source name (its file name without folder and extension, a " copy"
  // ending cut) that no title in the list has: "<name> copy", else "<name> copy <n>".
  static CString ProposeCopyName(const char *sourceName, const std::vector<std::string> &titles);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;

  int m_merged = 0;
  CString m_sourceName, m_name;
  CLvex40Doc *m_doc = nullptr;
  int m_ready = 0;
};
