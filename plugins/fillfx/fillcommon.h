// What the five fills share: the processed-row output, the area rectangle of parameter 57 and
// the shared entry checks.
#pragma once

#include <windows.h>

#include <fraglib.h>
#include <hostapi.h>
#include <rastercore.h>

#include <cstdint>

namespace fillfx {

// One run's row output: the output work area's type, the output rectangle, the inserter and a
// row buffer of (pixels in a row) x 8 bytes.
struct RowOut {
  LVROWINSERTER *inserter = nullptr;
  BYTE *buffer = nullptr;
  int width = 0;  // pixels in a row
  int type = 0;   // output pixel type
  LVRECT rect = {};
  int outW = 0, outH = 0;  // the output work area's size
  bool Is16() const { return type == 32 || type == 64; }
  bool Grey() const { return type == 8 || type == 32; }
  // 8-bit values (grey in r); 16-bit types take them times 256
  void Put8(int i, int r, int g, int b) {
    if (Is16()) Put16(i, r * 256, g * 256, b * 256);
    else if (type == 8) reinterpret_cast<DWORD *>(buffer)[i] = DWORD(r & 255);
    else reinterpret_cast<DWORD *>(buffer)[i] = DWORD(r & 255) | DWORD(g & 255) << 8 | DWORD(b & 255) << 16;
  }
  void Put16(int i, int r, int g, int b) {
    if (type == 32) reinterpret_cast<ULONGLONG *>(buffer)[i] = ULONGLONG(r & 0xFFFF);
    else reinterpret_cast<ULONGLONG *>(buffer)[i] = ULONGLONG(r & 0xFFFF) | ULONGLONG(g & 0xFFFF) << 16 | ULONGLONG(b & 0xFFFF) << 32;
  }
  // the all-ones value: the pixel stays as it was
  void Keep(int i) {
    if (Is16()) reinterpret_cast<ULONGLONG *>(buffer)[i] = ~ULONGLONG(0);
    else reinterpret_cast<DWORD *>(buffer)[i] = ~DWORD(0);
  }
};

// The shared start of a run: output work area and type, rectangle, inserter, row buffer. 0 or
// the error (114 for what is missing); on failure nothing is left held.
int BeginRows(LVSITE *s, LVTOOLINSTANCE *t, RowOut *out);
void EndRows(LVSITE *s, LVTOOLINSTANCE *t, RowOut *out);
int InsertRow(LVSITE *s, LVTOOLINSTANCE *t, int y, RowOut *out);

// The rectangle of the work area that the fill may change (parameter 57).
int GetFillAreaRect(LVSITE *s, LVTOOLINSTANCE *t, LVRECT *out);

// The wait cursor while a texture or table is built for an output above 20 pixels.
struct WaitCursor {
  HCURSOR old = nullptr;
  bool on = false;
  explicit WaitCursor(const LVRECT &r);
  ~WaitCursor();
};

// The grey of a colour (2 R + 4 G + B) / 7 and the colour's channels.
inline int Red(COLORREF c) { return int(c & 255); }
inline int Green(COLORREF c) { return int((c >> 8) & 255); }
inline int Blue(COLORREF c) { return int((c >> 16) & 255); }

// Panes: the id shift of the attached pane (0 when none); the window title from a module
// text; context help for the pane's controls from pairs of template id and context, ended by
// a zero id (1 when the control is the pane's own, else 0).
int PaneShift(LVSITE *s, LVPANEGROUP *pane);
void PaneTitle(HWND window, UINT textId);
INT_PTR PaneHelp(LVSITE *s, LVPANEGROUP *pane, LPARAM helpInfo, const DWORD *pairs);
// Fills an image list or combo box with the module texts first..last (image lists with the
// module's handle, so they show its pictures).
void FillList(HWND list, UINT first, UINT last, bool images);

}  // namespace fillfx

namespace fillfx {
extern const LVTOOLDESC kColorTool, kGradientTool, kRainbowTool, kPatternTool, kPatchTool;
}
