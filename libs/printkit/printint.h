// Inside printkit: the library state, the settings record, jobs, progress and the engine.
#pragma once

#include <windows.h>
#include <win/afxwin.h>
#include <win/commdlg.h>

#include <cmykkit.h>
#include <ditherlib.h>
#include <imgio.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "printkit.h"

namespace pk {

// ---- library state ------------------------------------------------------------------------

class PrintSettings;

class PrintApp : public CWinApp {
 public:
  PrintApp() : CWinApp("printkit") {}
};
PrintApp &App();

struct LibraryState {
  std::string folder;          // ends with '/'
  std::string settingsPath;    // folder + "ZKPRINT40.DAT"
  std::string separationPath;  // folder + "ZKPRINT40.INI"
  PrintSettings *current = nullptr;
  std::atomic<int> runningJobs{0};
  std::atomic<bool> stopRequested{false};
};
LibraryState &State();
// Sets the folder and the two paths from the library's own file (done by initPrinting;
// tests call it too).
void SetLibraryFolder();

extern const char *const kRasterNames[5];  // "RasterC" .. "RasterP"

// Library strings.
enum {
  IDS_INCHES = 1, IDS_MILLIMETERS = 2, IDS_PIXELS = 3,
  IDS_COMPOSITE = 20, IDS_ROWCOLUMN = 21, IDS_CYAN = 22, IDS_MAGENTA = 23, IDS_YELLOW = 24, IDS_BLACK = 25,
  IDS_RASTER_FIRST = 26, IDS_RASTER_PREFIX = 57, IDS_CANT_WRITE = 58, IDS_LOW_MEMORY = 59,
};
CString LoadText(UINT id);

// ---- the settings record ------------------------------------------------------------------

class PrintSettings {
 public:
  PrintSettings();
  virtual ~PrintSettings();
  PrintSettings(const PrintSettings &) = delete;
  PrintSettings &operator=(const PrintSettings &) = delete;

  // The file at the state's settings path (or the path given).
  void LoadSettings(const char *path = nullptr);
  void SaveSettings(const char *path = nullptr);
  // The file's bytes, and what a file's bytes give (a short file keeps the defaults of what
  // is missing; strings are bounded by the bytes left).
  std::vector<BYTE> Serialize() const;
  void Deserialize(const BYTE *data, size_t size);

  // The curve of a channel: C 0, M 1, Y 2, K 3, composite 4.
  BYTE *Curve(int channel) { return curves[(channel + 1) % 5]; }
  const BYTE *Curve(int channel) const { return curves[(channel + 1) % 5]; }

  int orientation = 0;
  int units = 1;
  CString paperName;
  int paperSource = 0;
  int keepProportions = 1;
  int copies = 1;
  int collate = 0;
  int paperWidth = 0, paperHeight = 0;
  RECT margins{0, 0, 0, 0};
  RECT minMargins{0, 0, 0, 0};
  int pictureX = 0, pictureY = 0, pictureWidth = 0, pictureHeight = 0;
  int columns = 1, rows = 1;
  int printMode = 0;
  int outputTarget = 0;
  int resolutionX = 600, resolutionY = 600;
  int rasterKind = 0;
  int rasterKindBlack = 0;  // starts equal to rasterKind
  HRASTER rasters[5] = {};
  int correctionByValue = 0;
  int dotCorrection = 100;
  int reservedFlag = 1;
  int printCyan = 1, printMagenta = 1, printYellow = 1, printBlack = 1;
  int addCrosses = 1;
  int mirror = 0, negative = 0;
  int captionFileName = 0;
  CString title, docName, captionDate, captionTime, captionDescription;
  int captionComponent = 0, captionRasterInfo = 0;
  CString rasterName;
  BYTE curves[5][256];  // P, C, M, Y, K
  CString outputPath;
  int rowBytes = 0, swapRedBlue = 0, topDown = 0, epsRowBytes = 0;
  int marksColumns = 1, marksRows = 1, marksKeepProportions = 1;
  int markWidth = 16959, markHeight = 15;

 private:
  void ReloadRasters();
};

// ---- the job's copy of the image ------------------------------------------------------------

class PrintJob : public CAbstractWriteWA {
 public:
  explicit PrintJob(CAbstractWriteWA *source);
  ~PrintJob() override;

  int GetImageCount(int *count) override;
  int SelectImage(int index, int *flag) override;
  int GetSize(int w1, int w2, int *width, int *height) override;
  int GetType(int w1, int w2, int *type) override;
  int GetPalette(int w1, int w2, PALETTEENTRY *entries) override;
  int GetResolution(int w1, int w2, int *x, int *y) override;
  int GetRow(int w1, int w2, int row, void *data) override;
  int GetAlphaRow(int w1, int w2, int row, void *data) override;
  int HasAlpha(int w1, int w2) override;
  int EndImage(int w1, int w2, int a, int b, int c) override;

  int Width() const { return header_.biWidth; }
  int Height() const { return header_.biHeight; }
  size_t Stride() const { return stride_; }
  const BYTE *Row(int i) const { return pixels_ + stride_ * size_t(i); }
  bool Valid() const { return pixels_ != nullptr; }
  const BITMAPINFOHEADER &Header() const { return header_; }

  // The printer of the job: its own copy of the device names and mode, taken on the
  // user-interface thread from the library's printer.
  HGLOBAL devNames = nullptr;
  HGLOBAL devMode = nullptr;
  void TakePrinter();
  HDC CreatePrinterDC() const;
  // The printer's device name and port from the job's names ("" without them).
  CString Device() const;
  CString Port() const;
  // The file a printer on the port "FILE:" writes the document to (asked on the
  // user-interface thread before the job starts); empty for other printers.
  CString outputFile;

 private:
  BITMAPINFOHEADER header_{};
  BYTE *pixels_ = nullptr;
  size_t stride_ = 0;
};

// ---- progress -----------------------------------------------------------------------------

class ProgressDlg;

class JobProgress : public CProgress {
 public:
  explicit JobProgress(const char *path);
  ~JobProgress() override;
  void Begin() override;
  void End() override;
  int Step(int done, int total) override;
  // The text the dialog shows at a step (name followed by the percentage).
  static CString StepText(const CString &name, int done, int total);

  CString name;

 private:
  ProgressDlg *dialog_ = nullptr;
};

// ---- the engine ---------------------------------------------------------------------------

class PrintEngine {
 public:
  PrintEngine(PrintJob *job, PrintSettings *settings);
  virtual ~PrintEngine();

  void RunPrintJob();
  void RunMarksJob();

  // layout and printing
  void ReadPrinterMetrics();
  POINT HimetricToDevice(int x, int y) const;
  RECT HimetricRectToDevice(const RECT &r) const;
  RECT PlaneRectToImage(const RECT &r) const;
  // The job's printer DC with the document started (to the job's output file when it has
  // one); null, the failure reported, when the printer is gone or refuses the document (a
  // cancelled choice of file is no failure: no job started then).
  HDC StartPrinterDoc();
  bool EndPrinterPage(HDC dc);  // false, and failed set, when the printer refused the page
  void EndPrinterDoc(HDC dc);   // ends (or after a failed page aborts) and reports; deletes dc
  void PrintPages();
  void DrawTilePage(HDC dc, int column, int row, int channel, JobProgress *progress, int totalPages, int pageIndex);
  void PrintMarksSheet();
  void DrawMarksPage(HDC dc, JobProgress *progress);
  void DrawPageCaption(HDC dc, int column, int row, const CString &label, int channel);

  // rendering
  void OpenSeparationResources(const RECT &planeRect);
  void CloseSeparationResources();
  void RenderTile(const RECT &planeRect, int channel, JobProgress *progress, int totalPages, int pageIndex);
  void RenderColorPicture(const RECT &planeRect, JobProgress *progress, int totalPages, int pageIndex);
  void RenderHalftonePicture(const RECT &planeRect, int channel, JobProgress *progress, int totalPages,
                             int pageIndex);
  void RenderMarkPicture(JobProgress *progress);
  void SendPictureBands(HDC dc, const RECT &device);
  void DrawRegistrationCrosses(HDC dc, const RECT &page);
  void BuildTransferTable(const BYTE *curve, BYTE *table, int negative) const;
  void ResampleRow(int y, int outW, int outH, const RECT &src, BYTE *out) const;
  void FinishColorRow(BYTE *row, int count) const;
  // ink planes come out as grey values (full ink dark) unless ink is asked for
  void SeparateRow(const BYTE *bgr, BYTE *plane, int count, int channel);
  void CorrectRow(BYTE *plane, int count, int channel) const;
  void HalftoneRow(const BYTE *src, BYTE *dst, int count, int channel);

  // file export
  void ExportPicture();
  void ExportSeparations();

  PrintJob *job;
  PrintSettings *settings;
  int printableW = 0, printableH = 0;      // device pixels
  int printableWHm = 0, printableHHm = 0;  // HIMETRIC
  CmykContext *cmyk = nullptr;
  HDITHERROWS screens[5] = {};
  BYTE tables[5][256];
  // the rendered picture: header with room for 256 colours, rows bottom-up
  BITMAPINFO *outHeader = nullptr;
  BYTE *outPixels = nullptr;
  bool cancelled = false;
  bool failed = false;  // the printer refused a page

 private:
  bool AllocPicture(int w, int h, int bits);
  void FreePicture();
};

// Page layout helpers shared with the dialogs.
struct PageFrame {
  int left, top, width, height;
};
PageFrame PageFrameOf(const PrintSettings &s, int printableWHm, int printableHHm);
// The printable width or height of a printer DC in HIMETRIC (HORZRES / VERTRES with
// LOGPIXELSX / LOGPIXELSY), to the hundredth of a millimetre below. The size in whole
// millimetres (HORZSIZE) is cut: an A4 page's 209.97 mm read as 209 scaled everything printed
// half a percent larger across than down.
int PrintableHimetric(HDC dc, int pixelsCap, int resolutionCap);

// The transfer table of a dot correction value (1..100) without the curve; exposed for tests.
void DotCorrectionTable(int dotCorrection, int negative, BYTE *table);
// One resampled row (15 (15 - a) p0 + a p1) + 112) / 225 over a source row that repeats its
// last pixel to the right.
void ResampleBgr(const BYTE *srcRow, int srcWidth, int l, int r, int outW, BYTE *out);

// Jobs on threads: the job and the settings record are owned by the thread from then on.
// A job for a printer that writes to a file the user names (the port "FILE:") asks for
// the file first; cancelled there, no job starts.
void StartJob(PrintJob *job, PrintSettings *settings, bool marks);
// Gives a record without paper (no settings file was read) the printer's physical page and
// margins of 25 mm (an A4 sheet without a printer), as the first start stores them.
void CompletePaper(PrintSettings *s);
// Asks for the PDF file of a job on such a printer: its path, or empty when cancelled.
CString AskPrintFile(const CString &title);
// A failure of the job's printer in a message box: the spooler's words for it (the OS
// error or CUPS's message), else the text given.
void ReportPrinterFailure(const char *fallback);

}  // namespace pk
