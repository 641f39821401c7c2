// The print engine on the job thread: page geometry in hundredths of a millimetre, the page
// loops, the caption, rendering rows (resampling, separation, transfer tables, halftoning)
// and sending the picture to the printer in bands.
#include "printint.h"

#include <win/winspool.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace pk {

// The engine takes ownership of both pointers: its destructor deletes them, so they must come from
// new and have no other owner. The tables start as identity, so a channel passes through unchanged
// until OpenSeparationResources fills them. Index 0 to 3 are the inks and 4 the composite.
PrintEngine::PrintEngine(PrintJob *j, PrintSettings *s) : job(j), settings(s) {
  for (int c = 0; c < 5; c++)
    for (int i = 0; i < 256; i++) tables[c][i] = BYTE(i);
}

PrintEngine::~PrintEngine() {
  CloseSeparationResources();
  FreePicture();
  delete job;
  delete settings;
}

// Replaces any picture held before. On false (empty size, too large, no memory) both pointers are
// null, and callers must not render. The height is stored positive, so row 0 of the pixels is the
// bottom line, which ResampleRow and SendPictureBands rely on.
bool PrintEngine::AllocPicture(int w, int h, int bits) {
  FreePicture();
  if (w <= 0 || h <= 0) return false;
  // Rows are padded to 4 bytes, as a DIB requires: 5 pixels of 24 bits are 120 bits, (120 + 31) /
  // 32 = 4 words, so 16 bytes. The render methods repeat this formula and must agree with it.
  size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
  // Caps the picture at 2^40 bytes; dividing instead of multiplying keeps the test itself from
  // overflowing.
  if (stride > (size_t(1) << 40) / size_t(h)) return false;
  outHeader = static_cast<BITMAPINFO *>(calloc(1, sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)));
  // The trailing parentheses zero the pixels, so the padding bytes that the row copies leave alone
  // have a defined value.
  outPixels = new (std::nothrow) BYTE[stride * size_t(h)]();
  if (!outHeader || !outPixels) {
    FreePicture();
    return false;
  }
  BITMAPINFOHEADER &bh = outHeader->bmiHeader;
  bh.biSize = sizeof(BITMAPINFOHEADER);
  bh.biWidth = w;
  bh.biHeight = h;
  bh.biPlanes = 1;
  bh.biBitCount = WORD(bits);
  bh.biCompression = BI_RGB;
  bh.biSizeImage = DWORD(std::min<size_t>(stride * size_t(h), 0xFFFFFFFFu));
  // A grey ramp makes the byte value the brightness: 0 prints black and 255 white, as CorrectRow
  // and HalftoneRow produce them.
  if (bits == 8) {
    bh.biClrUsed = 256;
    for (int i = 0; i < 256; i++) outHeader->bmiColors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  }
  return true;
}

// Header and pixels come from different allocators (calloc and new[]), so each needs its own
// release. Clearing the pointers lets this run again on an empty engine, and a null outPixels
// tells the page methods that there is nothing to send.
void PrintEngine::FreePicture() {
  free(outHeader);
  outHeader = nullptr;
  delete[] outPixels;
  outPixels = nullptr;
}

// ---- drivers -------------------------------------------------------------------------------

static void ReportException(CException *e) {
  // An MFC exception caught by pointer belongs to the handler, which has to release it with
  // Delete.
  e->ReportError(MB_OK);
  e->Delete();
}

void PrintEngine::RunPrintJob() {
  // Both flags are cleared before any rendering: rows are then produced from the bottom up in
  // blue, green, red order, the layout that a DIB of positive height needs.
  settings->swapRedBlue = 0;
  settings->topDown = 0;
  try {
    if (settings->outputTarget == 0) PrintPages();
    else if (settings->printMode == 2) ExportSeparations();
    else ExportPicture();
  } catch (CException *e) {
    ReportException(e);
  } catch (std::bad_alloc &) {
    // The row buffers of the render methods are std::vectors, which report lack of memory with
    // bad_alloc rather than an MFC exception, hence the separate handler.
    MessageBoxA(nullptr, LoadText(IDS_LOW_MEMORY), nullptr, MB_OK | MB_ICONEXCLAMATION);
  }
}

void PrintEngine::RunMarksJob() {
  settings->swapRedBlue = 0;
  settings->topDown = 0;
  try {
    PrintMarksSheet();
  } catch (CFileException *e) {
    // The message is the loaded text directly followed by the file name, so any separating space
    // has to be part of the resource string.
    CString text = CString(std::string((LPCSTR)LoadText(IDS_CANT_WRITE)) + e->m_strFileName);
    MessageBoxA(nullptr, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
    e->Delete();
  } catch (CMemoryException *e) {
    MessageBoxA(nullptr, LoadText(IDS_LOW_MEMORY), nullptr, MB_OK | MB_ICONEXCLAMATION);
    e->Delete();
  } catch (std::bad_alloc &) {
    MessageBoxA(nullptr, LoadText(IDS_LOW_MEMORY), nullptr, MB_OK | MB_ICONEXCLAMATION);
  }
}

// ---- geometry ------------------------------------------------------------------------------

void PrintEngine::ReadPrinterMetrics() {
  // The document name is the title after its last slash or backslash: "C:\pics\a.bmp" gives
  // "a.bmp", and a title without either is taken whole. It is set before the device context is
  // needed, so StartPrinterDoc and the caption have it even when the metrics can't be read.
  std::string title = (LPCSTR)settings->title;
  size_t slash = title.find_last_of("/\\");
  settings->docName = CString(slash == std::string::npos ? title.c_str() : title.c_str() + slash + 1);
  HDC dc = job->CreatePrinterDC();
  if (!dc) return;
  printableW = GetDeviceCaps(dc, HORZRES);
  printableH = GetDeviceCaps(dc, VERTRES);
  printableWHm = PrintableHimetric(dc, HORZRES, LOGPIXELSX);
  printableHHm = PrintableHimetric(dc, VERTRES, LOGPIXELSY);
  DeleteDC(dc);
}

// Device pixels to hundredths of a millimetre, 2540 to the inch: 4960 pixels at 600 dpi give
// 20997, the fraction being cut. A resolution of 0 gives 0 instead of a division by zero.
int PrintableHimetric(HDC dc, int pixelsCap, int resolutionCap) {
  const int64_t px = GetDeviceCaps(dc, pixelsCap), dpi = GetDeviceCaps(dc, resolutionCap);
  return dpi > 0 ? int(std::clamp<int64_t>(px * 2540 / dpi, 0, INT32_MAX)) : 0;
}

// Unlike the system's MulDiv this cuts towards zero instead of rounding, returns 0 for a zero
// divisor and limits the result to the int range.
static int MulDivTrunc(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  int64_t v = a * b / c;
  return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The origin is the corner of the printable area, not of the paper. With 4960 pixels across 20997
// units, x = 2540 gives 600. If the metrics are 0, the result is 0 as well.
POINT PrintEngine::HimetricToDevice(int x, int y) const {
  return POINT{MulDivTrunc(x, printableW, printableWHm), MulDivTrunc(y, printableH, printableHHm)};
}

// Converts the corners rather than the size, so two rectangles with a common edge also meet on the
// same device pixel.
RECT PrintEngine::HimetricRectToDevice(const RECT &r) const {
  POINT a = HimetricToDevice(r.left, r.top), b = HimetricToDevice(r.right, r.bottom);
  return RECT{a.x, a.y, b.x, b.y};
}

// The area inside the margins, relative to the printable area: a left margin of 1000 with a
// minimum of 400 starts at 600. With the same on the right, a printable width of 20000 leaves
// 18800. A margin below its minimum gives a negative offset.
PageFrame PageFrameOf(const PrintSettings &s, int pw, int ph) {
  int l = s.margins.left - s.minMargins.left, t = s.margins.top - s.minMargins.top;
  int r = s.margins.right - s.minMargins.right, b = s.margins.bottom - s.minMargins.bottom;
  return PageFrame{l, t, pw - r - l, ph - b - t};
}

// Undoes the placing of the picture: the frame offset and the picture's position are taken off,
// then the rest is scaled to image pixels. With the frame at 600, the picture at 0 and 10000 wide
// and an image of 2000 pixels, 5600 becomes 5000 * 2000 / 10000 = 1000. Vertical results count
// from the top of the image; ResampleRow turns them round.
RECT PrintEngine::PlaneRectToImage(const RECT &r) const {
  PageFrame f = PageFrameOf(*settings, printableWHm, printableHHm);
  int64_t dx = -int64_t(settings->pictureX) - f.left, dy = -int64_t(settings->pictureY) - f.top;
  // A picture size of 0 or less counts as 1, since both values are divisors below.
  int64_t pw = std::max(1, settings->pictureWidth), ph = std::max(1, settings->pictureHeight);
  int64_t iw = job->Width(), ih = job->Height();
  auto sx = [&](int64_t v) { return int(std::clamp<int64_t>((v + dx) * iw / pw, INT32_MIN, INT32_MAX)); };
  auto sy = [&](int64_t v) { return int(std::clamp<int64_t>((v + dy) * ih / ph, INT32_MIN, INT32_MAX)); };
  return RECT{sx(r.left), sy(r.top), sx(r.right), sy(r.bottom)};
}

// ---- page loops ----------------------------------------------------------------------------

static const int kInkLabels[4] = {IDS_CYAN, IDS_MAGENTA, IDS_YELLOW, IDS_BLACK};

// The buffer starts empty, so the fallback is shown whenever no printer error text was written to
// it.
void ReportPrinterFailure(const char *fallback) {
  char text[1024] = "";
  LvGetPrinterErrorText(text, sizeof text);
  MessageBoxA(nullptr, text[0] ? text : fallback, nullptr, MB_OK | MB_ICONEXCLAMATION);
}

// Returns a device context with a document open on it, or null after the user has been told why. A
// caller that gets one must hand it to EndPrinterDoc, which closes the document and deletes the
// context.
HDC PrintEngine::StartPrinterDoc() {
  // a printer that is gone (a queue of a scheduler that no longer runs) is said so, rather
  // than printed on nothing
  CString device = job->Device();
  HANDLE printer = nullptr;
  if (device.IsEmpty() || !OpenPrinterA(device, &printer, nullptr)) {
    ReportPrinterFailure("No printers are installed.");
    return nullptr;
  }
  // The handle only proves that the queue can be opened; printing goes through the device context.
  ClosePrinter(printer);
  HDC dc = job->CreatePrinterDC();
  if (!dc) {
    ReportPrinterFailure("No printers are installed.");
    return nullptr;
  }
  // A null output name prints to the device's own port, while a file name redirects the document
  // there.
  DOCINFOA di{sizeof di, settings->docName, job->outputFile.IsEmpty() ? nullptr : (LPCSTR)job->outputFile, nullptr, 0};
  if (StartDocA(dc, &di) <= 0) {
    ReportPrinterFailure("The printer did not take the document.");
    DeleteDC(dc);
    return nullptr;
  }
  return dc;
}

// A refusal is remembered in failed, which stops the page loops and makes EndPrinterDoc abort.
// That is why the callers can ignore the return value.
bool PrintEngine::EndPrinterPage(HDC dc) {
  if (EndPage(dc) > 0) return true;
  failed = true;
  return false;
}

void PrintEngine::EndPrinterDoc(HDC dc) {
  // a page the printer refused ends the document: what was sent is not a whole print
  if (failed) {
    // The text is fetched before AbortDoc, so it describes the state the refused page left behind.
    // A cancel by the user doesn't set failed: the document is then closed with EndDoc and the
    // pages already sent stay in it.
    char text[1024] = "";
    LvGetPrinterErrorText(text, sizeof text);
    AbortDoc(dc);
    MessageBoxA(nullptr, text[0] ? text : "The printer did not take a page.", nullptr, MB_OK | MB_ICONEXCLAMATION);
  } else if (EndDoc(dc) <= 0) {
    ReportPrinterFailure("The printer did not take the document.");
  }
  DeleteDC(dc);
}

void PrintEngine::PrintPages() {
  JobProgress progress(settings->title);
  progress.Begin();
  // Both flags are reset per job because the loops test them before each page and EndPrinterDoc
  // decides on failed.
  cancelled = false;
  failed = false;
  ReadPrinterMetrics();
  if (HDC dc = StartPrinterDoc()) {
    int cols = std::clamp(settings->columns, 1, 100), rows = std::clamp(settings->rows, 1, 100);
    // Any mode but 0 and 1 prints one page per chosen ink and tile, the inks innermost: 2 columns
    // by 1 row with cyan and black gives tile 0 cyan, tile 0 black, tile 1 cyan, tile 1 black.
    if (settings->printMode != 0 && settings->printMode != 1) {
      int flags[4] = {settings->printCyan, settings->printMagenta, settings->printYellow, settings->printBlack};
      int inks = 0;
      for (int f : flags) inks += f ? 1 : 0;
      int total = inks * rows * cols, index = 0;
      for (int r = 0; r < rows && !cancelled && !failed; r++)
        for (int c = 0; c < cols && !cancelled && !failed; c++)
          for (int ink = 0; ink < 4 && !cancelled && !failed; ink++) {
            // Skipped before index is raised, so index counts printed pages only and stays in step
            // with total for the progress display.
            if (!flags[ink]) continue;
            StartPage(dc);
            DrawPageCaption(dc, c, r, LoadText(UINT(kInkLabels[ink])), ink);
            DrawTilePage(dc, c, r, ink, &progress, total, index++);
            EndPrinterPage(dc);
          }
    } else {
      int total = rows * cols, index = 0;
      for (int r = 0; r < rows && !cancelled && !failed; r++)
        for (int c = 0; c < cols && !cancelled && !failed; c++) {
          StartPage(dc);
          DrawPageCaption(dc, c, r, LoadText(IDS_COMPOSITE), 4);
          DrawTilePage(dc, c, r, 4, &progress, total, index++);
          EndPrinterPage(dc);
        }
    }
    EndPrinterDoc(dc);
  }
}

// One page of a picture spread over several sheets. The sheet's window and the picture are placed
// on one large plane, and their intersection is rendered and moved back to the sheet. With a frame
// at 600 of width 18800, column 1 covers 19400 to 38200; a picture from 600 to 30600 shows 19400
// to 30600 there, which lands at 600 to 11800 on the page.
void PrintEngine::DrawTilePage(HDC dc, int column, int row, int channel, JobProgress *progress, int totalPages,
                               int pageIndex) {
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
  PageFrame f = PageFrameOf(*settings, printableWHm, printableHHm);
  int64_t ox = int64_t(column) * f.width, oy = int64_t(row) * f.height;
  RECT window{int(f.left + ox), int(f.top + oy), int(f.left + ox + f.width), int(f.top + oy + f.height)};
  RECT picture{settings->pictureX + f.left, settings->pictureY + f.top,
               settings->pictureX + f.left + settings->pictureWidth,
               settings->pictureY + f.top + settings->pictureHeight};
  RECT visible;
  if (!IntersectRect(&visible, &picture, &window)) visible = RECT{0, 0, 0, 0};
  bool empty = IsRectEmpty(&visible);
  // Must come before the shift below: rendering needs plane coordinates to find the image part,
  // while the crosses and the device rectangle need page coordinates.
  if (!empty) RenderTile(visible, channel, progress, totalPages, pageIndex);
  OffsetRect(&visible, int(-ox), int(-oy));
  // crosses only around a part of the picture (a page showing none of it carries none)
  if (settings->printMode == 2 && settings->addCrosses && !empty) DrawRegistrationCrosses(dc, visible);
  RECT device = HimetricRectToDevice(visible);
  SelectObject(dc, oldBrush);
  // A cancelled rendering leaves a half-filled picture, and a failed allocation leaves none;
  // neither is sent.
  if (!cancelled && !empty && outPixels) SendPictureBands(dc, device);
  FreePicture();
}

// The sheet is a single page, so there is no loop to stop; failed still matters, as EndPrinterDoc
// aborts on it.
void PrintEngine::PrintMarksSheet() {
  JobProgress progress(settings->title);
  progress.Begin();
  cancelled = false;
  failed = false;
  ReadPrinterMetrics();
  if (HDC dc = StartPrinterDoc()) {
    StartPage(dc);
    DrawPageCaption(dc, 0, 0, LoadText(IDS_COMPOSITE), 4);
    DrawMarksPage(dc, &progress);
    EndPrinterPage(dc);
    EndPrinterDoc(dc);
  }
}

void PrintEngine::DrawMarksPage(HDC dc, JobProgress *progress) {
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
  const PrintSettings &s = *settings;
  int cols = std::clamp(s.marksColumns, 1, 10), rows = std::clamp(s.marksRows, 1, 10);
  int W = s.paperWidth - s.margins.right - s.margins.left, H = s.paperHeight - s.margins.bottom - s.margins.top;
  // Rounded to the nearest unit: 10000 over 6 columns is (10000 + 3) / 6 = 1667, not 1666.
  int cellW = (W + cols / 2) / cols, cellH = (H + rows / 2) / rows;
  PageFrame f = PageFrameOf(s, printableWHm, printableHHm);
  // Centres the mark in the first cell. A mark larger than its cell gets a negative offset and
  // reaches into its neighbours.
  RECT mark{(cellW - s.markWidth) / 2, (cellH - s.markHeight) / 2, 0, 0};
  mark.right = mark.left + s.markWidth;
  mark.bottom = mark.top + s.markHeight;
  OffsetRect(&mark, f.left, f.top);
  // Rendered once and then sent for each cell, since the marks differ only in position.
  RenderMarkPicture(progress);
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) {
      RECT m = mark;
      OffsetRect(&m, c * cellW, r * cellH);
      if (!cancelled && outPixels) SendPictureBands(dc, HimetricRectToDevice(m));
    }
  SelectObject(dc, oldBrush);
  FreePicture();
}

// ---- caption -------------------------------------------------------------------------------

void PrintEngine::DrawPageCaption(HDC dc, int column, int row, const CString &label, int channel) {
  const PrintSettings &s = *settings;
  // 70/720 inch, that is 7 points; at 600 dpi this is -58. The negative sign asks for the
  // character height instead of the cell height.
  int height = -MulDiv(70, GetDeviceCaps(dc, LOGPIXELSY), 720);
  HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SIZE sz{};
  // The size of one "A" is the unit for the layout below: its width sets the indents, its height
  // the distance from the bottom and the squares of the page map.
  GetTextExtentPoint32A(dc, "A", 1, &sz);
  int a = sz.cx, h = sz.cy;
  RECT C;
  GetClipBox(dc, &C);
  SetBkMode(dc, TRANSPARENT);

  std::string t1 = s.captionFileName ? std::string((LPCSTR)s.docName) : std::string();
  // Added even without a file name, so the raster information stays on the second line.
  t1 += "\n";
  if (s.captionRasterInfo && s.printMode != 0) {
    t1 += (LPCSTR)s.rasterName;
    int k = channel == 3 ? s.rasterKindBlack : s.rasterKind;
    // For kinds 0, 8 and 16 only the raster's name is printed, without angle and frequency. Black
    // has a kind of its own; the composite uses the common one.
    if (k != 0 && k != 8 && k != 16) {
      if (HDC pdc = job->CreatePrinterDC()) {
        double angle = 0, lpi = 0;
        if (RasterGetScreen(s.rasters[std::clamp(channel, 0, 4)], pdc, &angle, &lpi)) {
          char buf[96];
          // the degree sign as the system's code page gives it (UTF-8 here)
          std::snprintf(buf, sizeof buf, ", %.1f\xC2\xB0, %.1f lpi", angle, lpi);
          t1 += buf;
        }
        DeleteDC(pdc);
      }
    }
  }
  RECT r{C.left + 4 * a, C.top, C.right, C.bottom};
  DrawTextA(dc, t1.c_str(), -1, &r, DT_LEFT | DT_TOP);
  if (s.captionComponent) {
    r = C;
    DrawTextA(dc, label, -1, &r, DT_CENTER | DT_TOP);
  }
  std::string dt = std::string((LPCSTR)s.captionDate) + "\n" + (LPCSTR)s.captionTime;
  r = C;
  DrawTextA(dc, dt.c_str(), -1, &r, DT_RIGHT | DT_TOP);

  // DT_CALCRECT measures without drawing. The height found puts the description so that it ends
  // two text lines above the bottom edge, however many lines it has.
  RECT m{0, 0, C.right - C.left, 0};
  DrawTextA(dc, s.captionDescription, -1, &m, DT_LEFT | DT_CALCRECT);
  int d = m.bottom - m.top;
  r = RECT{C.left + 4 * a, C.bottom - 2 * h - d, C.right, C.bottom};
  DrawTextA(dc, s.captionDescription, -1, &r, DT_LEFT | DT_TOP);

  int cols = s.columns, rows = s.rows;
  if (cols > 1 || rows > 1) {
    // Up to 3 by 3 sheets are shown as a small map with the current sheet dark; larger layouts get
    // a text. Both end two text lines above the bottom edge.
    if (cols <= 3 && rows <= 3) {
      for (int j = 0; j < rows; j++)
        for (int i = 0; i < cols; i++) {
          // With 2 columns, h = 70 and a right edge at 4800, the squares start at 4660 and 4730,
          // so the map ends exactly at the edge.
          int x = C.right - cols * h + i * h, y = C.bottom - (rows + 2) * h + j * h;
          HGDIOBJ old = SelectObject(dc, GetStockObject(i == column && j == row ? DKGRAY_BRUSH : WHITE_BRUSH));
          Rectangle(dc, x, y, x + h, y + h);
          SelectObject(dc, old);
        }
    } else {
      char text[128];
      // The format comes from the string resources and must take two integers, row first; both
      // count from 0.
      std::snprintf(text, sizeof text, LoadText(IDS_ROWCOLUMN), row, column);
      RECT t{0, 0, C.right - C.left, 0};
      DrawTextA(dc, text, -1, &t, DT_RIGHT | DT_CALCRECT);
      int th = t.bottom - t.top;
      r = RECT{C.left, C.bottom - 2 * h - th, C.right, C.bottom - 2 * h};
      DrawTextA(dc, text, -1, &r, DT_RIGHT | DT_TOP);
    }
  }
  // The old font goes back first, because a font still selected into a device context must not be
  // deleted.
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

// ---- rendering -----------------------------------------------------------------------------

void DotCorrectionTable(int dotCorrection, int negative, BYTE *table) {
  // The limits keep the formulas below defined: at g = 1, A equals B and D would be 0, and at g =
  // 2 the divisor 2 - g would be 0. So a correction of 0 acts like 2, and 120 like 99.
  double g = dotCorrection * 0.01 + 1.0;
  if (g < 1.02) g = 1.02;
  if (g > 1.99) g = 1.99;
  // The curve is given by a parameter u from 0 to 1: input q = R*u + S*u*u, output P*u + Q*u*u. R
  // + S and P + Q are both 1, so the ends stay at 0 and 1. It leaves 0 with slope A and reaches 1
  // with slope B; for g = 1.5 these are 4 and 0.44, so the middle values are raised.
  double A = 1 / ((2 - g) * (2 - g)), B = 1 / (g * g), D = A - B;
  double P = 2 * (A - A * B) / D, Q = (2 * A * B - A - B) / D, R = 2 * (1 - B) / D, S = (A + B - 2) / D;
  double T = R / (2 * S);
  for (int i = 0; i < 255; i++) {
    double q = i * 0.00392156862745098;
    // Solves q = R*u + S*u*u for u, taking the positive root. S is above 0 throughout the
    // permitted range of g, so the division and the root are defined.
    double u = std::sqrt(q / S + T * T) - T;
    int f = int(255 * u * (P + Q * u));
    f = std::clamp(f, 0, 255);
    if (negative) table[255 - i] = BYTE(f);
    else table[i] = BYTE(f);
  }
  // The loop stops at 254 and the end point is set by hand, because cutting to int could turn a
  // result just under 255 into 254.
  if (negative) table[0] = 255;
  else table[255] = 255;
}

// A correction by value ignores the curve and gives all channels the same table. The two ways
// treat a negative differently: by value the table is read from the other end, while a curve has
// its output inverted, so that 100 becomes 155.
void PrintEngine::BuildTransferTable(const BYTE *curve, BYTE *table, int negative) const {
  if (settings->correctionByValue) {
    DotCorrectionTable(settings->dotCorrection, negative, table);
    return;
  }
  for (int i = 0; i < 256; i++) table[i] = negative ? BYTE(255 - curve[i]) : curve[i];
}

// Prepares what SeparateRow, CorrectRow and HalftoneRow use. Screens are made for the device width
// of this rectangle and existing ones are kept, so CloseSeparationResources has to run before a
// tile of another width.
void PrintEngine::OpenSeparationResources(const RECT &planeRect) {
  int dw = HimetricToDevice(planeRect.right - planeRect.left, 0).x;
  for (int i = 0; i < 5; i++) {
    if (screens[i]) continue;
    int method = i == 3 ? settings->rasterKindBlack : settings->rasterKind;
    // Without a method the screen stays null, and HalftoneRow then passes the grey values on.
    if (method == 0) continue;
    screens[i] = DitherBeginRows(0, 2, DWORD(method), 0, nullptr, 0, 0, 0, std::max(dw, 1) - 1,
                                 settings->rasters[i]);
  }
  for (int c = 0; c < 5; c++) BuildTransferTable(settings->Curve(c), tables[c], settings->negative);
  if (!cmyk) cmyk = InitCMYK((State().folder + "ZKPRINT40.INI").c_str());
}

// Clearing the pointers makes the next tile open its resources afresh and lets the destructor call
// this again without releasing anything twice.
void PrintEngine::CloseSeparationResources() {
  for (auto &s : screens) {
    if (s) DitherEndRows(s);
    s = nullptr;
  }
  if (cmyk) {
    // job threads never write the shared separation settings
    TermCMYK(cmyk, 0, (State().folder + "ZKPRINT40.INI").c_str());
    cmyk = nullptr;
  }
}

void PrintEngine::RenderTile(const RECT &planeRect, int channel, JobProgress *progress, int totalPages,
                             int pageIndex) {
  // Mode 0 keeps the image's own pixels and leaves the scaling to StretchDIBits; the other modes
  // render at printer resolution, which the halftone needs.
  if (settings->printMode == 0) {
    RenderColorPicture(planeRect, progress, totalPages, pageIndex);
    return;
  }
  OpenSeparationResources(planeRect);
  RenderHalftonePicture(planeRect, channel, progress, totalPages, pageIndex);
  CloseSeparationResources();
}

// Interpolates between horizontal neighbours; out must hold outW * 3 bytes. Positions are in
// sixteenths of a source pixel: 100 pixels onto 160, at i = 5, give f = 50, so pixel 3 with a = 2.
void ResampleBgr(const BYTE *src, int srcWidth, int l, int r, int outW, BYTE *out) {
  if (outW <= 0) return;
  for (int i = 0; i < outW; i++) {
    int64_t f = int64_t(r - l) * i * 16 / outW;
    int64_t sx = l + f / 16;
    int a = int(f % 16);
    if (a < 0) a += 16;
    // the sample right of the last pixel repeats it; pixels outside the row are its edges
    int64_t s0 = std::clamp<int64_t>(sx, 0, srcWidth - 1), s1 = std::clamp<int64_t>(sx + 1, 0, srcWidth - 1);
    const BYTE *p0 = src + s0 * 3, *p1 = src + s1 * 3;
    // The weights are 15 - a and a, so a = 15 already takes the right pixel alone. The 112 rounds
    // to the nearest value: 100 and 200 with a = 2 give a sum of 1700, and (25500 + 112) / 225 =
    // 113.
    for (int k = 0; k < 3; k++)
      out[i * 3 + k] = BYTE((15 * ((15 - a) * p0[k] + a * p1[k]) + 112) / 225);
  }
}

// Interpolates across but picks the nearest earlier row down the picture. src counts from the top,
// job rows from the bottom: with h = 100 and src from 20 to 60 onto 80 rows, y = 0 reads row 40
// and y = 79 row 79. With topDown the order is reversed.
void PrintEngine::ResampleRow(int y, int outW, int outH, const RECT &src, BYTE *out) const {
  int h = job->Height();
  int64_t s;
  if (outH <= 0) return;
  if (!settings->topDown) s = h - int64_t(src.bottom) + int64_t(src.bottom - src.top) * y / outH;
  else s = h - 1 - int64_t(src.top) - int64_t(src.bottom - src.top) * y / outH;
  // Rows beyond the image come out white, like bare paper.
  if (s < 0 || s >= h) {
    std::memset(out, 255, size_t(outW) * 3);
    return;
  }
  ResampleBgr(job->Row(int(s)), job->Width(), src.left, src.right, outW, out);
}

void PrintEngine::FinishColorRow(BYTE *row, int count) const {
  // Swaps whole pixels of three bytes, so the colour order inside each pixel survives the
  // mirroring.
  if (settings->mirror)
    for (int i = 0, j = count - 1; i < j; i++, j--)
      for (int k = 0; k < 3; k++) std::swap(row[i * 3 + k], row[j * 3 + k]);
  if (settings->negative)
    for (int i = 0; i < count * 3; i++) row[i] = BYTE(255 - row[i]);
  if (settings->swapRedBlue)
    for (int i = 0; i < count; i++) std::swap(row[i * 3], row[i * 3 + 2]);
}

// Channels outside 0 to 3 get the rounded average of the three colours: 10, 20 and 31 give 62 / 3
// = 20. An ink channel holds the amount of ink instead, and is left at 0 when the separation could
// not be opened.
void PrintEngine::SeparateRow(const BYTE *bgr, BYTE *plane, int count, int channel) {
  if (channel < 0 || channel > 3) {
    for (int i = 0; i < count; i++) plane[i] = BYTE((bgr[i * 3] + bgr[i * 3 + 1] + bgr[i * 3 + 2] + 1) / 3);
    return;
  }
  if (cmyk) RowRGB2CMYK_Ext(bgr, plane, channel, count, 0, cmyk);
  else std::memset(plane, 0, size_t(count));
}

void PrintEngine::CorrectRow(BYTE *plane, int count, int channel) const {
  // The table is applied while the plane still holds ink amounts, and only then is it inverted:
  // with an identity table, ink 200 becomes grey 55. The composite is grey from the start and is
  // not inverted.
  const BYTE *t = tables[channel >= 0 && channel <= 3 ? channel : 4];
  for (int i = 0; i < count; i++) plane[i] = t[plane[i]];
  // an ink plane becomes the grey the ink prints as: full ink is dark
  if (channel >= 0 && channel <= 3)
    for (int i = 0; i < count; i++) plane[i] = BYTE(255 - plane[i]);
  // Mirrored before HalftoneRow runs, so the image is reversed but the screen pattern is not.
  if (settings->mirror) std::reverse(plane, plane + count);
}

void PrintEngine::HalftoneRow(const BYTE *src, BYTE *dst, int count, int channel) {
  HDITHERROWS screen = screens[std::clamp(channel, 0, 4)];
  int method = channel == 3 ? settings->rasterKindBlack : settings->rasterKind;
  if (method == 0 || !screen) {
    std::memcpy(dst, src, size_t(count));
    return;
  }
  DitherRow(src, dst, screen);
  // Reduces the result to pure black and white, the two ends of the grey palette.
  for (int i = 0; i < count; i++)
    if (dst[i]) dst[i] = 255;
}

// The output has as many pixels as the image part it shows, so ResampleRow copies without
// interpolating.
void PrintEngine::RenderColorPicture(const RECT &planeRect, JobProgress *progress, int totalPages, int pageIndex) {
  RECT src = PlaneRectToImage(planeRect);
  int w = src.right - src.left, h = src.bottom - src.top;
  if (!AllocPicture(w, h, 24)) return;
  size_t stride = ((size_t(w) * 24 + 31) / 32) * 4;
  std::vector<BYTE> row(size_t(w) * 3);
  for (int y = 0; y < h; y++) {
    // Progress runs over the whole job: page 1 of 4 with 500 rows stands at 750 of 2000 in row
    // 250. On a cancel the partial picture stays, for DrawTilePage to discard.
    if (progress && !progress->Step(pageIndex * h + y, totalPages * h)) {
      cancelled = true;
      return;
    }
    ResampleRow(y, w, h, src, row.data());
    FinishColorRow(row.data(), w);
    std::memcpy(outPixels + stride * size_t(y), row.data(), row.size());
  }
}

void PrintEngine::RenderHalftonePicture(const RECT &planeRect, int channel, JobProgress *progress, int totalPages,
                                        int pageIndex) {
  RECT src = PlaneRectToImage(planeRect);
  POINT size = HimetricToDevice(planeRect.right - planeRect.left, planeRect.bottom - planeRect.top);
  int dw = size.x, dh = size.y;
  if (!AllocPicture(dw, dh, 8)) return;
  size_t stride = ((size_t(dw) * 8 + 31) / 32) * 4;
  // plane and out have 16 bytes to spare beyond the row; only dw bytes are copied into the
  // picture.
  std::vector<BYTE> row(size_t(dw) * 3), plane(size_t(dw) + 16), out(size_t(dw) + 16);
  for (int y = 0; y < dh; y++) {
    if (progress && !progress->Step(int(int64_t(pageIndex) * dh + y), int(int64_t(totalPages) * dh))) {
      cancelled = true;
      return;
    }
    // The order matters: separation needs the colours, the transfer table needs ink amounts, and
    // the halftone needs the finished, mirrored greys.
    ResampleRow(y, dw, dh, src, row.data());
    SeparateRow(row.data(), plane.data(), dw, channel);
    CorrectRow(plane.data(), dw, channel);
    HalftoneRow(plane.data(), out.data(), dw, channel);
    std::memcpy(outPixels + stride * size_t(y), out.data(), size_t(dw));
  }
}

void PrintEngine::RenderMarkPicture(JobProgress *progress) {
  // the whole image (the marks take the image as it is, whatever the picture's size)
  int w = job->Width(), h = job->Height();
  // Source and output have the same size, so the rows are plain copies; FinishColorRow is not
  // called, so mirror and negative don't affect the marks.
  RECT src{0, 0, w, h};
  if (!AllocPicture(w, h, 24)) return;
  size_t stride = ((size_t(w) * 24 + 31) / 32) * 4;
  std::vector<BYTE> row(size_t(w) * 3);
  for (int y = 0; y < h; y++) {
    if (progress && !progress->Step(y, h)) {
      cancelled = true;
      return;
    }
    ResampleRow(y, w, h, src, row.data());
    std::memcpy(outPixels + stride * size_t(y), row.data(), row.size());
  }
}

// Sends the picture in strips of roughly 4,000,000 bytes, reckoned at 4 bytes a pixel whatever the
// depth: 5000 by 4000 pixels make 20 strips of 200 rows. Start and end come from the same formula,
// so neighbouring strips meet without a gap.
void PrintEngine::SendPictureBands(HDC dc, const RECT &D) {
  if (!outHeader) return;
  int64_t w = outHeader->bmiHeader.biWidth, h = outHeader->bmiHeader.biHeight;
  int64_t n = std::max<int64_t>(1, h * w * 4 / 4000000);
  int64_t dh = int64_t(D.bottom) - D.top;
  for (int64_t i = 0; i < n; i++) {
    int64_t y0 = h * i / n, y1 = std::min(h, h * (i + 1) / n);
    // Source rows count from the bottom, so the first strip belongs at the bottom of the target:
    // with 4 strips on a height of 1000, i = 0 fills 750 to 1000.
    int64_t j = n - i;
    int64_t top = D.top + (j - 1) * dh / n, bottom = std::min<int64_t>(D.bottom, D.top + j * dh / n);
    // A strip can be empty when there are more strips than source rows or device lines.
    if (y1 <= y0 || bottom <= top) continue;
    StretchDIBits(dc, D.left, int(top), D.right - D.left, int(bottom - top), 0, int(y0), int(w), int(y1 - y0),
                  outPixels, outHeader, DIB_RGB_COLORS, SRCCOPY);
  }
}

// Takes page coordinates. The centres lie 3 mm in from the sides and 3 mm above or below the
// picture, with arms of 2 mm, so the picture sent afterwards doesn't cover them: a corner at 600,
// 1000 puts the top left cross at 900, 700.
void PrintEngine::DrawRegistrationCrosses(HDC dc, const RECT &p) {
  POINT centres[4] = {{p.left + 300, p.top - 300},
                      {p.right - 300, p.top - 300},
                      {p.left + 300, p.bottom + 300},
                      {p.right - 300, p.bottom + 300}};
  for (POINT c : centres) {
    POINT a = HimetricToDevice(c.x - 200, c.y), b = HimetricToDevice(c.x + 200, c.y);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
    a = HimetricToDevice(c.x, c.y - 200);
    b = HimetricToDevice(c.x, c.y + 200);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
  }
}

}  // namespace pk
