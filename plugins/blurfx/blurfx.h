// The Gaussian blur module: its data block and the recursive Gaussian engine that works on it.
#pragma once

#include <fxframe.h>

#include <cstdint>

struct BlurRect;

// The tool instance's data block: the parameters first (ids 0, 1, 2, the work areas, the
// selection, the inserter mode and the flags of 59), then the run's fields.
struct BlurData {
  int hor;     // 0: horizontal direction on
  int ver;     // 1: vertical direction on
  int radius;  // 2: tenths of a pixel
  ZkWA2000::WA *src;      // -5
  ZkWA2000::WA *srcMask;  // -27
  ZkWA2000::WA *in;       // -4
  ZkWA2000::WA *inMask;   // -26
  FRAGMENT *selection;    // -6
  int insertMode;         // -28
  int flags;              // 59: bit 0 leaves the layer mask alone

  int outType;
  int maskPlane;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVROWINSERTER *inserter;
  void *row;
  int rowLength;
  int ownProgress;
  int wroteNoProgress;  // the run set -9 itself: the run's end clears it again
  INT_PTR indicator;
  int total, count, step;
  LVRECT rect;
  WAPIX *px, *pxMask;
  BlurRect *image;  // the rectangle of a vertical or two-direction run
  BlurRect *mask;   // and of its mask plane
  int firstRow;
  double P[5], M[5], D[5], DA[5], BP[5], BM[5];
  // work lines: several lines of samples side by side ("lanes"), each of lineCap entries
  int32_t *lines;
  double *yp, *ym;
  int lineCap;
  LVSITE *site;  // the run's site, for the progress steps
};

// sigma of a radius in tenths of a pixel: the Gaussian falls to 1/255 at |r / 10| + 1 pixels
double BlurSigma(int radius);
void ComputeBlurCoefficients(double P[5], double M[5], double D[5], double DA[5], double BP[5], double BM[5],
                             double sigma);
// Filters one line of samples (exactly as the engine does each row and column): results
// rounded half to even and clamped to 0 .. maxValue.
void BlurLine(const BlurData &d, const int32_t *in, int length, int maxValue, int32_t *out);

// Work lines for lines up to `length` samples; false when memory runs out.
bool AllocBlurLines(BlurData &d, int length);
void FreeBlurLines(BlurData &d);

// The work lines of one caller of the range passes below (the run's own are d.lines, d.ym,
// d.yp): samples, samples as doubles, results of the recursions.
struct BlurLines {
  int32_t *lines;
  double *x, *yp;
};
bool AllocBlurLines(BlurLines &work, int length);
void FreeBlurLines(BlurLines &work);

// The rectangle passes' kernel: filters kBlurLanes lines of `length` samples side by side
// (sample k of line l at lines[k * kBlurLanes + l]) in place, results rounded and clamped as
// BlurLine's; x and y are work lines of length x kBlurLanes doubles. `kernel` names the
// vector width: 0 the baseline's, 1 AVX2's, 2 AVX-512's; false (nothing done) when the
// processor lacks it. The passes use the widest the processor has.
constexpr int kBlurLanes = 24;
bool BlurBlock(const BlurData &d, int kernel, int32_t *lines, double *x, double *y, int length, int maxValue);

// The rectangle passes over a range of lines, for any caller with its own work lines: rows
// first .. first + count - 1 of the rectangle filtered along the row from the source into the
// buffer, or columns first .. first + count - 1 of the buffer filtered in place. pixelBytes
// names the kind: 1 8-bit grey (and the mask plane), 2 16-bit grey, 3 24-bit colour, 6 48-bit
// colour. Different ranges touch different samples; no progress steps.
void BlurRowRange(const BlurData &d, int pixelBytes, WAPIX *px, BYTE *const *rows, int first, int count,
                  BlurLines &work);
void BlurColumnRange(const BlurData &d, int pixelBytes, BYTE *const *rows, int first, int count, BlurLines &work);

// The rectangle buffer of a vertical or two-direction run: width x height pixels of
// bytesPerPixel, zero when made (null when memory runs out). Row r of the rectangle is at
// BlurRectRows(rect)[r] until it is handed over; the memory of handed-over rows goes back to
// the page store as soon as the rows sharing a strip with them are handed over too.
BlurRect *NewBlurRect(int width, int height, int bytesPerPixel);
BYTE *const *BlurRectRows(const BlurRect *rect);
const BYTE *BlurRectRow(const BlurRect *rect, int row);  // null once handed over
void BlurRectHandedOver(BlurRect *rect, int row);
void DeleteBlurRect(BlurRect *rect);

// The row pass: filters source row y + r along the row into the processed row; with the
// mask flag the row comes from the mask and lands in the transparency of the processed row.
void BlurRowGrey8(BlurData &d, int r, WAPIX *px, bool mask);
void BlurRowGrey16(BlurData &d, int r, WAPIX *px);
void BlurRowRGB24(BlurData &d, int r, WAPIX *px);
void BlurRowRGB48(BlurData &d, int r, WAPIX *px);

// The column pass (vertical only) and the two-direction pass over a rectangle buffer: 0,
// or 1 when the user stopped the run.
int BlurColumnsGrey8(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *rows);
int BlurColumnsGrey16(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *rows);
int BlurColumnsRGB24(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *rows);
int BlurColumnsRGB48(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *rows);
int BlurRowsColumnsGrey8(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *rows);
int BlurRowsColumnsGrey16(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *rows);
int BlurRowsColumnsRGB24(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *rows);
int BlurRowsColumnsRGB48(LVSITE *s, BlurData &d, WAPIX *px, BYTE *const *rows);

// One progress step of the run: true when the user stopped it.
bool BlurProgressStep(LVSITE *s, BlurData &d);
