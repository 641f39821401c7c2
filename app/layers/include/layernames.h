// Blend mode names, layer-name helpers, and what the layer code asks of the program
// (progress indicator, display resolution, error recording) through an interface the
// program fills.
#pragma once

#include <windows.h>
#include <win/afx.h>

#include <rastercore.h>

void InitBlendModeNames();
CString GetBlendModeName(int mode);
int GetBlendModeByName(const char *name);

int ParseNameNumber(const char *name, int blank, int *length);
int FindNameSuffix(const char *name, const char *suffix);
COLORREF ColorRecordToRGB(int space, const WORD comp[4]);

// What the layer code needs of the main program. Without one set, no progress is shown,
// the resolution is 96 x 96 and errors are not recorded.
class LayersProgram {
 public:
  virtual ~LayersProgram() {}
  virtual void OpenProgress(const char *text) = 0;
  virtual int Progress(int position, int total) = 0;  // 0: the user stopped
  virtual void CloseProgress() = 0;
  virtual void DisplayPixelsPerInch(int *x, int *y) = 0;
  virtual void RecordError(int code, const char *source, int line) = 0;
};
void SetLayersProgram(LayersProgram *p);
LayersProgram *GetLayersProgram();

// Fills every pixel of a work area (values by pixel type; padding untouched).
void FillWA(ZkWA2000::WA *wa, unsigned first, unsigned second, unsigned third);
// A 24-bit work area filled with red, green, blue under the progress indicator; 0, or 16
// (no memory) or 1 (stopped), recorded under "Fillwa". *out is null on failure.
int NewFilledImage(ZkWA2000::WA **out, int width, int height, BYTE r, BYTE g, BYTE b);
