// The Measure tool module's own declarations: the measure types, the points on the image,
// the region elements, and the functions the panes share.
#pragma once

#include <hostapi.h>

#include "measurecore.h"

// module-wide state
extern HMODULE g_module;
extern HICON g_crossIcon;
extern HCURSOR g_selPointCursor, g_move1Cursor, g_wandCursor;
extern int g_positionSource, g_promptSource;

#define WM_TOOLWNDACTIVE 1239
#define WM_GRAPHSETDATA 1554
#define WM_GRAPHSETSCALE 1555
#define WM_GRAPHSETCOLOR 1556
#define WM_TOOLSTYLECHANGED 1495  // from the style windows
#define WM_QUERYVIEWRGN_MSG 0x4F0
#define WM_VIEWACTIVATED_MSG 0x4DC
#define WM_IMAGECHANGED_MSG 0x4DD

// Hook user words are 32 bits: objects that own a hook are found by number.
DWORD RegisterHookObject(void *object);
void *HookObject(DWORD id);
void UnregisterHookObject(DWORD id);
void UnregisterHookObjectOf(void *object);

std::string LoadText(int id);  // a string-table text, at most 128 characters
MeasureData *DataOf(LVSITE *site, LVTOOLINSTANCE *tool);
HWND PaneItem(MeasureData *d, LVPANEGROUP *pane, int id);
int PaneShift(MeasureData *d, LVPANEGROUP *pane);
// The pane group of a tool's pane in a tool window (the host tells a pane procedure its
// tuner data, not its group).
LVPANEGROUP *FindPane(LVSITE *site, HWND toolWnd, LVTOOLINSTANCE *tool, DWORD paneId);

void SetResultText(MeasureData *d, const char *text);
void SetResultString(MeasureData *d, int id);
void SetDlgItemString(HWND window, int id);
void FillComboFromStrings(HWND list, int firstId, int count, int selection);
void ShowHistogramGraph(MeasureData *d, int setList);
void ShowProfileGraph(MeasureData *d, int setList);
void SetHistogramData(MeasureData *d, const int *histogram);
void SetColourChannels(MeasureData *d, int flag);
void SetSBStringMessage(LVSITE *site, int id, int show);
void SaveMeasureReport(MeasureData *d);
// the units list of the main pane: 0 inch, 1 cm, 2 pixels
void SetPhysicalUnits(MeasureData *d, int index);
void FillUnitsList(MeasureData *d, int withPixels);

int RegisterProfileGraphClass(HMODULE module);
void UnregisterProfileGraphClass(HMODULE module);
int RegisterHistogramGraphClass(HMODULE module);
void UnregisterHistogramGraphClass(HMODULE module);

// The base of the six measure types.
class Measurement {
 public:
  Measurement(LVSITE *site, LVTOOLINSTANCE *tool);
  virtual ~Measurement() = default;
  virtual int IsValid() { return valid; }
  virtual int IsRegionType() { return 0; }
  virtual FRAGMENT *GetFragment() { return nullptr; }
  virtual void SetFragment(FRAGMENT *) {}
  virtual void SetUnits(int) {}
  virtual void SetAuto(int flag);
  virtual void Refresh();
  virtual void Compute() {}
  virtual void SetActive(int) {}
  virtual void SetImageWindow(HWND) {}
  virtual void ImageChanged() {}
  // the handler of the type's own panes
  virtual INT_PTR PaneMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

  LVSITE *site;
  LVTOOLINSTANCE *tool;
  MeasureData *data;
  int valid = 0;
  int autoMode = 0;
};

Measurement *CreateMeasurement(int type, LVSITE *site, LVTOOLINSTANCE *tool);

// --- points placed on the image
struct PointSnapshot {
  int count = 0;
  POINT points[128] = {};
  int set[128] = {};
  HWND window = nullptr;
  int phase = 0;
};

class PointPath {
 public:
  PointPath(LVSITE *site, int count);
  virtual void Changed() { Update(); }
  virtual ~PointPath();
  int HookOk() const { return hookOk; }
  void SetActivePoints(int flag);
  void SetPointsWindow(HWND window);
  void SetPoint(int index, POINT p);
  void Update();
  int OnMessage(MSG *msg, int *value);
  const PointSnapshot &Edited() const { return edited; }

 protected:
  int count;
  int hookOk = 0;
  HLVHOOK hook = nullptr;
  DWORD hookId = 0;
  int active = 0;
  HWND imageWnd = nullptr;
  LVSITE *pathSite;
  int state = 0;
  int current = 0;
  int animate = 1;
  PointSnapshot edited, shown;

 private:
  int HitTest(POINT p) const;
  bool Usable() const;
  POINT ToImage(LPARAM lParam) const;
  int OnButtonDown(MSG *m, int *value);
  int OnButtonUp(MSG *m, int *value);
  int OnMouseMove(MSG *m, int *value);
  int OnSetCursor(MSG *m, int *value);
  int OnPaint(MSG *m, int *value);
  int OnQueryRgn(MSG *m, int *value);
  void SnapshotRegion(const PointSnapshot &s, HRGN region, int first) const;
  HRGN ChangedRegion() const;
  void DrawSnapshot(const PointSnapshot &s, HDC dc) const;
};

int SnapshotsDiffer(const PointSnapshot &a, const PointSnapshot &b);
int CommonPrefix(const PointSnapshot &a, const PointSnapshot &b);
