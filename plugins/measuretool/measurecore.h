// The measure tool's computations, apart from its windows: the numbers of each measure
// type, the magic-wand region, the outline perimeter, the profile walk, the histogram
// statistics and graph columns, and the log-file report. A static library with hidden
// visibility, linked into the module and into its tests.
#pragma once

#include <windows.h>

#include <fraglib.h>
#include <lvrect.h>
#include <rastercore.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Measurement;
struct LVPANEGROUP;
struct LVSITE;
typedef void *HLVHOOK;

// The instance data block of a Measure tool instance, fields in their order.
struct MeasureData {
  LVPANEGROUP *mainPane;
  LVPANEGROUP *processPane;
  LVPANEGROUP *textResultPane;
  LVPANEGROUP *graphPane;  // the histogram or the profile pane, whichever is attached
  HWND toolWnd;
  HLVHOOK hook;
  LVSITE *site;
  int toolWndActive;
  int autoMode;
  char logFileName[256];
  char comments[1024];
  double realLength;
  int useRealRes;
  int setResInImage;
  double realRes;
  int measureType;
  Measurement *measurement;
  int physicalUnits;
  int unitType;
  int channel;
  int colourChannels;
  int histogram[4][256];
  int profileCurve[4][256];
  int profileCount;
  WAPIX *profilePix;
  HGLOBAL profileSamples;
  struct {
    int max, min;
  } profileStats[4];
  PALETTEENTRY palette[256];
  int profilePixelType;
  int profileX1, profileX2, profileY1, profileY2;
  HANDLE logFile;
};

namespace mt {

// A settings or typed text as a number: decimal digits with at most one "." or ","
// separating the fraction; an empty text is 0. Any other text is refused (false, *out
// untouched).
bool ParseRealNumber(const char *text, double *out);

// A resolution of the image as the measure types use it: the low 16 bits, 0 counting as 300.
double AxisResolution(int stored);

// Results of the point types: the string-table id of the format to show (0: "No value").
// Distance: 1030 pixels, 1031 cm, 1032 inch; *length the value.
int DistanceResult(POINT p0, POINT p1, int physical, int unitType, double xres, double yres, double *length);
// Angle at p1 between the beams to p0 and p2: 1033 degrees, 1034 radians, 1035 not defined.
int AngleResult(POINT p0, POINT p1, POINT p2, int physical, double xres, double yres, int radians, double *value);
// Calibration: 1043 dots/inch, 1042 dots/cm, 0 for an unknown unit. *pixels the segment's
// length, *perUnit the dots per unit, *dpi the dots per inch.
int CalibrationResult(POINT p0, POINT p1, double realLength, int unitType, double *pixels, double *perUnit,
                      double *dpi);

// The profile along a segment: every pixel of the line walk from a up to, not including, b.
struct ProfileSamples {
  int count = 0;
  std::vector<BYTE> planes;  // value, red, green, blue planes of count bytes each
  int max[4] = {}, min[4] = {};
  int curve[4][256] = {};
};
// false when the pixel type cannot be read or memory runs out (the samples are left empty)
bool SampleProfile(ZkWA2000::WA *image, POINT a, POINT b, ProfileSamples *out);
// The pixels of the walk, in order.
std::vector<POINT> ProfileWalk(POINT a, POINT b);

// Histogram of the pixels of an image under a mask whose pixel (0, 0) lies at (left, top)
// of the image's rows as stored (row 0 the bottom row).
struct RegionStats {
  uint32_t hist[4][256] = {};
  uint64_t count = 0;
  double mean[4] = {}, deviation[4] = {};
  bool colour = false;
};
// false for a pixel type it cannot read or a row that cannot be read
bool HistogramOfRegion(ZkWA2000::WA *image, ZkWA2000::WA *mask, int left, int top, RegionStats *out);
// Pixels of a mask that are not 0; -1 when a row cannot be read.
long long CountMaskPixels(ZkWA2000::WA *mask);

// The histogram graph's columns for 256 counts and a plot rectangle.
struct HistColumns {
  int count = 0;  // columns in use
  int x[256] = {}, height[256] = {};
  int scale = 0;
};
void ComputeHistogramColumns(const int *counts, const RECT &plot, HistColumns *out);
// The top of column k as drawn: the larger of plot top and bottom - height * 100 / scale.
int HistogramColumnTop(const HistColumns &c, const RECT &plot, int k);

// --- outline and perimeter
struct OutlineChains {
  std::vector<std::vector<BYTE>> chains;  // codes: direction in the top two bits, run - 1 below
};
// Traces a mask (non-zero inside) into chains of unit edge steps, clockwise around each
// region. false when a row cannot be read or memory runs out.
bool BuildMaskOutline(ZkWA2000::WA *mask, OutlineChains *out);
double ChainsPerimeter(const OutlineChains &chains, double xres, double yres);
// The perimeter of a mask; -1 when the outline cannot be built.
double MaskPerimeter(ZkWA2000::WA *mask, double xres, double yres);

// --- the magic wand
struct WandStyle {
  int connected;
  int tolerance;
  int colorModel;  // 1 hue, saturation, value; else red, green, blue
  int channels;    // 1 red, 2 green, 4 blue; 8 hue, 0x10 saturation, 0x20 value
};
static_assert(sizeof(WandStyle) == 16);

class Stack {
 public:
  struct FaultOfMemory {};
  struct Range {};
  Stack();
  ~Stack();
  Stack(const Stack &) = delete;
  Stack &operator=(const Stack &) = delete;
  void Push(POINT p) { Push(p.x, p.y); }
  void Push(int x, int y);
  void Pop(POINT *p);
  bool Empty() const { return top < 0 && !current->prev; }

 private:
  struct Block {
    POINT points[32];
    Block *prev, *next;
  };
  int top;
  Block *current;
  Block *first;
};

// 8-bit hue, saturation and value from (r, g, b) each 0 .. 63, and the 16-bit variant from
// 0 .. 16383; hue distance on the circle of 1536 (393216).
void WandHsv8(int r, int g, int b, int *h, int *s, int *v);
void WandHsv16(int r, int g, int b, long long *h, long long *s, long long *v);
long long HueDistance(long long a, long long b, long long circle);

// Stage 1: the mask bytes (w a row, rows as stored) of the pixels matching the seed (x, y).
// abort is asked after each row (row, height) and stops the run when it answers true.
bool MatchColours(ZkWA2000::WA *image, BYTE *mask, int x, int y, const WandStyle &style,
                  const std::function<bool(int, int)> &abort);
// Stage 2: keeps of `result` only the pixels 4-connected to the seed through `work`;
// `work` is consumed. false when memory runs out.
bool FillRegion(BYTE *result, BYTE *work, int w, int h, POINT seed);
// Both stages into a new mask fragment of the image's size; null for no region.
FRAGMENT *BuildWandMask(ZkWA2000::WA *image, int x, int y, const WandStyle &style,
                        const std::function<bool(int, int)> &abort);

// --- the log file
// Texts by string-table id.
using TextSource = std::function<std::string(int id)>;
// Takes one piece; false when it was not written whole.
using PieceSink = std::function<bool(const std::string &piece)>;

struct ReportInput {
  const MeasureData *data;
  std::string resultText;
  std::string fileName;  // the image's file name, empty when it has none
  const BYTE *samples;  // the four planes of data->profileCount bytes of the last profile, or null
};
// One report. onError is called for each failed piece (once for a failed header or block).
void WriteReport(const ReportInput &in, const TextSource &text, const PieceSink &write,
                 const std::function<void()> &onError);
// The rough graph of 256 values.
std::string RoughGraph(const int *values);

// A log path as the measuring-mode pane shows it: more than 16 characters become the first
// character, ":\...\" and the part after the last separator.
std::string ShortLogName(const std::string &path);

}  // namespace mt
