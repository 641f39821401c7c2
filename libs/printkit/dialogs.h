// The library's dialogs: the common base with context help, lengths in the dialogs' units,
// and the Print picture dialog.
#pragma once

#include "printint.h"

namespace pk {

// Lengths in hundredths of a millimetre shown in units 0 inches ("%.3f"), 1 millimetres
// ("%.2f") or 2 printer pixels ("%i") at a resolution.
CString FormatLength(int v, int units, int resolution);
// A typed length: false (after "Please, enter correct value.") when its first character is
// none of "0123456789.-"; an empty text reads as 0.
bool ParseLength(HWND owner, const char *text, int units, int resolution, int *out);

// The reduced picture the print dialogs' previews show: the source's pixels, converted as the
// job converts them, sampled to cover the paper's preview rectangle keeping their proportions
// (null when there is nothing to show or no memory); the caller deletes it.
HBITMAP MakePreviewPicture(CAbstractWriteWA *source, int imageW, int imageH, const RECT &paper);
// The preview picture stretched into a rectangle of the device context (colour on colour).
void StretchPreview(HDC dc, HBITMAP preview, const RECT &to);

// The base of the library's modal dialogs: context help for their controls
// (0x80000000 | template << 16 | control, the shared controls with template 140's ids) and
// the "Help" button 1079 (0x20000 + template).
class PrintDialogBase {
 public:
  PrintDialogBase(int templateId, HWND parent) : tmpl_(templateId), parent_(parent) {}
  virtual ~PrintDialogBase() = default;
  INT_PTR DoModal();
  HWND Hwnd() const { return hwnd_; }

 protected:
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual bool OnCommand(int id, int code) = 0;  // true when handled
  virtual bool OnMessage(UINT, WPARAM, LPARAM, INT_PTR *) { return false; }
  virtual int HelpTemplate(int) const { return tmpl_; }
  void End(INT_PTR r) { EndDialog(hwnd_, r); }
  int GetInt(int id) const;
  void SetInt(int id, int v);
  CString GetText(int id) const;
  void SetText(int id, const char *s) { SetDlgItemTextA(hwnd_, id, s); }
  bool Checked(int id) const { return IsDlgButtonChecked(hwnd_, id) == BST_CHECKED; }
  void Check(int id, bool on) { CheckDlgButton(hwnd_, id, on ? BST_CHECKED : BST_UNCHECKED); }
  void Enable(int id, bool on) { EnableWindow(GetDlgItem(hwnd_, id), on); }
  // Range check as the framework's data exchange does it: the message, focus back, false.
  bool ReadRange(int id, int lo, int hi, int *out);

  int tmpl_;
  HWND parent_;
  HWND hwnd_ = nullptr;

 private:
  static INT_PTR CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
};

class PrintPictureDlg : public PrintDialogBase {
 public:
  PrintPictureDlg(CAbstractWriteWA *source, PrintSettings *settings, HWND parent);
  ~PrintPictureDlg() override;

  // the values the dialog works on (HIMETRIC)
  int x = 0, y = 0, width = 0, height = 0;
  int naturalW = 0, naturalH = 0;
  int imageW = 0, imageH = 0;
  int columns = 1, rows = 1, mode = 0, output = 0, units = 1, resX = 300, resY = 300;
  CString path;

  void TotalSize(int *w, int *h) const;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(int id, int code) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR *result) override;

 private:
  void FillOutputs();
  void OnOutputChanged();
  void ShowLengths();
  bool ReadField(int id, int *value);
  void Redraw();
  void UpdateSolve();
  void Center();
  void Paint(HDC dc);
  void Draw(HDC dc);  // the preview, as Paint copies it
  bool Browse();
  // the preview: frame and paper rectangles, sheet <-> preview mapping, the picture's place
  bool Geometry(RECT *frame, RECT *paper, int64_t *sheetW, int64_t *sheetH) const;
  RECT PictureRect() const;
  int HitMode(POINT p) const;
  void Drag(POINT p);
  void MakePreview(const RECT &paper);

  CAbstractWriteWA *source_;
  HBITMAP preview_ = nullptr;
  int dragMode_ = 0;  // 0 none, 1 move, 2 top-left, 3 top-right, 4 bottom-left, 5 bottom-right
  bool dragging_ = false;
  POINT grab_{0, 0};
  RECT pressRect_{};
  PrintSettings *s_;
  bool initialised_ = false;
  bool keep_ = true;
};

class PrintMarksDlg : public PrintDialogBase {
 public:
  PrintMarksDlg(CAbstractWriteWA *source, PrintSettings *settings, HWND parent);
  ~PrintMarksDlg() override;

  int columns = 1, rows = 1, units = 1;
  bool keep = true;
  int imageW = 0, imageH = 0, naturalW = 0, naturalH = 0;
  int printableW = 0, printableH = 0, cellW = 0, cellH = 0, markW = 0, markH = 0;

  void Layout();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(int id, int code) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR *result) override;

 private:
  void ReadPage();
  void ShowMark();
  void Paint(HDC dc);
  CAbstractWriteWA *source_;
  PrintSettings *s_;
  HBITMAP preview_ = nullptr;
  bool open_ = false;
};

// CMYK options (template 140, cmyk true) and Raster options (132): the halftone method, the
// raster records, the dot correction as a value or five curves, and for CMYK the inks and
// the crosses. They open on what the settings hold.
class OptionsDlg : public PrintDialogBase {
 public:
  OptionsDlg(PrintSettings *settings, bool cmyk, HWND parent);

  int rasterIndex = 0, method = 0, value = 1, selected = 4;
  bool spline = false;
  BYTE curves[5][256];  // C, M, Y, K, composite

  static void Smooth(BYTE *curve);
  static void GammaCurve(double gamma, BYTE *curve);

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(int id, int code) override;
  int HelpTemplate(int id) const override;

 private:
  void ShowCurve();
  void ReadBack();
  void EnableRasterButton();
  PrintSettings *s_;
  bool cmyk_;
};

// The curve file picker (template 206): names of the ".cur" files in the "Gadget" folder
// beside the library; the chosen file's path, or empty when cancelled.
CString PickCurveFile(HWND owner, bool save);

// The page setup (template 129) on the settings, saved when confirmed; the library's
// printer becomes the one chosen.
bool RunPageSetup(PrintSettings *s, HWND owner);
// The printer driver's properties of the library's printer; 1 when confirmed (orientation,
// paper name and size taken into the settings).
int PrinterProperties(PrintSettings *s, HWND owner);
// The settings' orientation and paper put into the device mode of the library's printer: what
// the page setup chose in an earlier run is the page the jobs print on.
void PaperToPrinter(const PrintSettings *s);

// The picture's natural printed size (HIMETRIC) from its pixels and resolution (the
// screen's when it has none).
void NaturalSize(CAbstractWriteWA *source, int *imageW, int *imageH, int *naturalW, int *naturalH);

// Print and Print Marks: the dialog D on the stored settings; on OK the settings are kept and
// the job starts, on Cancel nothing changes.
template <class D>
void RunPrintDialog(CAbstractWriteWA *source, const char *title, bool marks) {
  if (!source) return;
  auto *s = new PrintSettings;
  State().current = s;
  s->LoadSettings();
  CompletePaper(s);
  s->title = title ? title : "";
  HWND owner = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : GetActiveWindow();
  D dlg(source, s, owner);
  if (dlg.DoModal() != IDOK) {
    delete s;
    State().current = nullptr;
    return;
  }
  s->SaveSettings();
  State().current = nullptr;
  StartJob(new PrintJob(source), s, marks);
}

}  // namespace pk
