// coloradjustfx: Brightness/Contrast, Curves, Hue/Saturation and Levels. The four tools
// share one instance record (AdjustColorData) whose tool section overlaps; only the
// section of the instance's own kind is valid.
#pragma once

#include <drawctx.h>
#include <hostapi.h>
#include <hostsel.h>
#include <psanimate.h>

#include <cstddef>
#include <cstdint>

enum AdjustKind { KIND_BC = 0, KIND_CURVES = 1, KIND_HS = 2, KIND_LEVELS = 3 };

struct AdjustColorData;
typedef void (*AdjustRowProc)(AdjustColorData *d, BYTE *row, int count);
typedef ULONGLONG (*AdjustPixelGetter)(const AdjustColorData *d, int index);

struct LevelsChannel {
  int inBlack, inWhite, outBlack, outWhite;
  double exponent;
  WORD table[2048];  // 256 entries for 8-bit data, 2048 for 16-bit data
};

struct LevelsSection {
  LevelsChannel ch[4];  // composite, red, green, blue
  LevelsChannel *current;
  DWORD *histogram;  // four tables of 256 counts
  DWORD *currentHist;
  ZkWA2000::WA *gradient;
  int exponentSlot[4];  // the place the exponent parameters name; the values live in ch[k]
};

struct BCSection {
  int values[8];  // brightness and contrast of composite, red, green, blue
  long long slope[4];   // 1/256 (64 bits: the 16-bit extremes need them)
  long long offset[4];  // 1/256 of a level
  BYTE table[4][256];
};

struct HueEntry {
  int shifted;
  int weight[6];  // red, yellow, green, cyan, blue, magenta
};

struct HSSection {
  int values[21];  // hue, saturation, lightness of master, red, yellow, green, cyan, blue, magenta
  int range;
  COLORREF base[6];
  COLORREF sample;
  BYTE light[256];
  HueEntry hue[1537];
  int hueLimits[2];
  HWND colourWindow;
  int used[21];  // the values the tables were built from, held to their ranges
};

struct CurvesSection {
  BYTE curves[4][256];  // composite, red, green, blue
  DWORD words[4];       // linear style: input black, output black, input white, output white
  BYTE *currentCurve;
  DWORD *currentWord;
  DWORD *currentHist;
  int histDisplay;
  DWORD *histogram;
  int currentStyle;
  int styles[4];
};

struct AdjustColorData {
  ZkWA2000::WA *input;   // -4
  ZkWA2000::WA *source;  // -5
  union {
    BCSection bc;
    HSSection hs;
    LevelsSection levels;
    CurvesSection curves;
  };
  int channel;
  HWND paneWindow;
  LVPANEGROUP *pane;
  HLVHOOK hook;
  int kind;
  AdjustRowProc rowProc;
  AdjustPixelGetter getter;
  int pixelType, width, height;
  LVRECT outRect;
  LVROWREADER *reader;
  ZkWA2000::WA *runInput;
  BYTE *rowBuffer;  // the asked row, made; a row of `band`
  // Rows made ahead: with more than one thread in the worker pool the asked row and the rows
  // after it (up to bandCapacity, within the output rectangle) are read in order and then
  // made on the pool; rows bandFirst to bandFirst + bandRows - 1, rowBytes apart.
  BYTE *band;
  int bandFirst, bandRows, bandCapacity, bandNext;
  size_t rowBytes;
  LVSITE *site;
  LVTOOLINSTANCE *copySlot;  // where parameter 55 is named; never holds anything
  plugsupport::AnimationArea anim;  // the live animation's selection and layer
};
static_assert(sizeof(AdjustColorData) < 0x10000);

inline AdjustColorData *DataOf(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<AdjustColorData *>(LVGetDataAddress(s, t)) : nullptr;
}

inline bool IsGreyType(int type) { return type == 8 || type == 32; }
inline bool Is16Type(int type) { return type == 32 || type == 64; }

// Levels
void LevelsDefaults(AdjustColorData *d);
void ResetLevelsChannel(LevelsChannel *c);
void BuildLevelsTable(int type, AdjustColorData *d, int channel);
AdjustRowProc LevelsRowProc(int type);
double ClampExponent(double x);
// the gamma edit's text for an exponent, and the trackbar's position and exponent
void GammaText(double exponent, char *out, size_t size);
int GammaToTrackPos(double exponent);
double TrackPosToExponent(int pos, int inBlack, int inWhite);

// Brightness/Contrast
void BCDefaults(AdjustColorData *d);
void BuildBrightnessContrastTable(int type, AdjustColorData *d, int channel);
AdjustRowProc BCRowProc(int type);

// Curves
void CurvesDefaults(AdjustColorData *d);
void PointCurvesAtChannel(AdjustColorData *d);
AdjustRowProc CurvesRowProc(int type);
void BuildLinearCurve(DWORD word, BYTE *curve);
DWORD CurveToLinear(const BYTE *curve);
void SmoothCurve(BYTE *curve);
void EqualizeCurve(BYTE *curve, const DWORD *hist);
void AutoCurve(BYTE *curve, const DWORD *hist);
void SetBlackPoint(BYTE *curve, int k, int linear);
void SetWhitePoint(BYTE *curve, int k, int linear);
void SetGreyPoint(BYTE *curve, int k);

// Hue/Saturation
void HSDefaults(AdjustColorData *d, COLORREF sample);
void BuildHueTable(AdjustColorData *d);
void AdjustPixelHS(const AdjustColorData *d, int *r, int *g, int *b);
void AdjustPixelHS16(const AdjustColorData *d, int *r, int *g, int *b);
AdjustRowProc HSRowProc(int type);

void RecomputeHistogram(AdjustColorData *d, ZkWA2000::WA *wa);

// The screen-precision routine of a kind for the animation (8-bit channels in place).
void AnimatePixel(const AdjustColorData *d, int grey, int *r, int *g, int *b);
