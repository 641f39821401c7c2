// sepiafx: a brown-toned monochrome print; the tone turns the brown, the age lowers the
// contrast toward mid-grey and strengthens the tint.
#include <psclamp.h>
#include <pshsl.h>
#include <psworkarea.h>
#include <hostsel.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ctlkit.h>

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

// Replaces each pixel by a single brown hue at the pixel's own lightness. ToolProcessBegin opens
// the source reader, the row inserter and a row buffer, ToolPreprocessRow converts one row at a
// time into that buffer and inserts it, and FreeRun releases all three. The settings are held to
// their ranges wherever they are loaded, set or saved, and a run works on its own copies of them.
// The dialog procedure writes the settings and refreshes the preview.
struct SepiaData {
  int tone;  // -10..10
  int age;   // 0..100
  WA *input;
  HWND paneWindow;
  LVPANEGROUP *pane;
  LVROWINSERTER *inserter;
  BYTE *rowBuffer;
  int rowWidth;
  LVRECT outRect;
  WAPIX *px;
  LVSITE *site;
  int is16;
  int terminated;
  int runTone, runAge;  // the run's values, held to their ranges
  LVTOOLINSTANCE *copySlot;
};

const DWORD kFrag[7] = {65535, 65535, 65535, 65535, 65535, 65535, 65535};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {64, 64, 64, 64, 64, 64, 64};
const LVPARAMDEF kTone = {0, 0, 1, 1, LVPF_SET, WORD(offsetof(SepiaData, tone)), 0};
const LVPARAMDEF kAge = {1, 0, 1, 1, LVPF_SET, WORD(offsetof(SepiaData, age)), 0};
const LVPARAMDEF kInput = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, WORD(offsetof(SepiaData, input)), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_GET | LVPF_SET, WORD(offsetof(SepiaData, copySlot)), 0};
const LVPARAMDEF *const kParams[] = {&kTone, &kAge, &kInput, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const LVTOOLDESC kTool = {0x300, 100, 10000, 200, WORD(sizeof(SepiaData)), 0x50, kFrag, kMethod, kCaps, kParams, kPanes};

SepiaData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<SepiaData *>(LVGetDataAddress(s, t)) : nullptr; }

// Copes with a run that was only partly opened, as ToolProcessBegin calls it on failure. Clearing
// the pointers makes a second call do nothing and lets ToolPreprocessRow see that no run is open.
void FreeRun(LVSITE *s, LVTOOLINSTANCE *t, SepiaData *d) {
  std::free(d->rowBuffer);
  d->rowBuffer = nullptr;
  if (d->inserter) LVEndInsertProcessedRow(s, t, d->inserter);
  d->inserter = nullptr;
  if (d->px) plugsupport::DeleteWAPIX(d->px);
  d->px = nullptr;
}

// Walks the window's panes until one carries this very user pointer; null when none does.
LVPANEGROUP *PaneOf(LVSITE *s, HWND toolWindow, LVTUNERDATA *user) {
  LVTOOLWND *w = LVHWNDToPaneDialog(s, toolWindow);
  for (LVPANEGROUP *p = LVGetNextPane(s, w, nullptr); p; p = LVGetNextPane(s, w, p))
    if (LVGetPaneData(s, p) == user) return p;
  return nullptr;
}

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kTool); }
LVEXPORT int ToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, LvThisModule(), 20000); }

LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  SepiaData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  d->terminated = 0;
  d->tone = plugsupport::GetProfileIntClamped(s, "Sepia", "hue", 0, -10, 10);
  // The default of 50 is the highest age that leaves the contrast alone.
  d->age = plugsupport::GetProfileIntClamped(s, "Sepia", "age", 50, 0, 100);
  return 0;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  SepiaData *d = Data(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, "Sepia", "hue", Clamped(d->tone, -10, 10));
  LVWriteProfileInt(s, "Sepia", "age", Clamped(d->age, 0, 100));
  d->terminated = 1;
  return 0;
}

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  SepiaData *d = Data(s, t);
  if (!d || id != 55 || !value) return 0;
  // value points to the receiving instance: the settings are pushed from this tool into that one,
  // and only if both have the same tool ID.
  LVTOOLINSTANCE *dt = *static_cast<LVTOOLINSTANCE **>(value);
  if (!dt) return LVE_NOTOOL;
  if (LVGetToolID(s, dt) != LVGetToolID(s, t)) return LVE_BADARG;
  SepiaData *o = Data(s, dt);
  o->tone = d->tone;
  o->age = d->age;
  return 0;
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  SepiaData *d = Data(s, t);
  if (!d || id == 55) return 0;
  if (int e = LVDefSetParameter(s, t, id, index, value)) return e;
  // The default handler has stored the raw value by now, so the range is applied afterwards: a
  // tone of 15 ends up as 10.
  d->tone = Clamped(d->tone, -10, 10);
  d->age = Clamped(d->age, 0, 100);
  return 0;
}

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  SepiaData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  if (!d->input) return 114;
  if (int e = LVGetOutRectE(s, t, &d->outRect)) return e;
  d->px = plugsupport::NewWAPIX(d->input, 0);
  if (!d->px) return LVE_MEMORY;
  d->inserter = LVInitInsertProcessedRow(s, t, &d->rowWidth, 0);
  if (!d->inserter) {
    FreeRun(s, t, d);
    return 114;
  }
  d->is16 = d->input->GetType() == 64;
  // Sized for the wider of the inserter's row and the output rectangle, and zeroed, so cells past
  // the rectangle hold 0 rather than stray bytes. A pixel takes four words or four bytes.
  d->rowBuffer = static_cast<BYTE *>(std::calloc(size_t(std::max(d->rowWidth, d->outRect.width)) + 1, d->is16 ? 8 : 4));
  if (!d->rowBuffer) {
    FreeRun(s, t, d);
    return 114;
  }
  // Fixed for the whole run, so a change in the dialog cannot give rows of one picture different
  // tones.
  d->runTone = Clamped(d->tone, -10, 10);
  d->runAge = Clamped(d->age, 0, 100);
  return 0;
}

LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  SepiaData *d = Data(s, t);
  if (!d || !d->px || !d->rowBuffer || !d->inserter) return 0;
  const BYTE *row = plugsupport::GetAccessToWAPIXRow(y, d->px);
  if (!row) return LVE_MEMORY;
  const int age = d->runAge, tone = d->runTone;
  for (int i = 0; i < d->outRect.width; ++i) {
    const int x = d->outRect.x + i;
    int r, g, b;
    if (d->is16) {
      const WORD *p = reinterpret_cast<const WORD *>(row) + 3 * size_t(x);
      // Lightness is the rounded mean of the largest and smallest channel, so the channel order of
      // the source does not matter: 200, 100 and 51 give 252 >> 1 = 126.
      int L = (std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]}) + 1) >> 1;
      if (age > 50) L += (0x7FFF - L) * (age - 50) / 200;
      // Hue and saturation are those of the 8-bit branch times 256; 44800 is 175 * 256.
      plugsupport::HlsToColour16((tone + 27) * 256 * 6, L, age * 44800 / 100, &r, &g, &b);
      reinterpret_cast<ULONGLONG *>(d->rowBuffer)[i] = ULONGLONG(r) | ULONGLONG(g) << 16 | ULONGLONG(b) << 32;
    } else {
      const BYTE *p = row + 3 * size_t(x);
      int L = (std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]}) + 1) >> 1;
      // Above 50, age pulls lightness toward the middle, at 100 by a quarter of the distance: 255
      // becomes 223 and 0 becomes 31.
      if (age > 50) L += (127 - L) * (age - 50) / 200;
      // Tones from -10 to 10 give hues from 102 to 222, with 162 in the middle. Saturation grows
      // with age from 0 through 87 at 50 to 175 at 100.
      plugsupport::HlsToColour((tone + 27) * 6, L, age * 175 / 100, &r, &g, &b);
      // Red goes into the lowest byte and the top byte stays 0; the 16-bit branch does the same
      // with words.
      reinterpret_cast<DWORD *>(d->rowBuffer)[i] = DWORD(r) | DWORD(g) << 8 | DWORD(b) << 16;
    }
  }
  return LVInsertProcessedRow(s, t, y, d->rowBuffer, d->inserter);
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (SepiaData *d = Data(s, t)) FreeRun(s, t, d);
  return 0;
}

LVEXPORT INT_PTR SepiaDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM) {
  SepiaData *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
  switch (msg) {
    case WM_PANEATTACH: {
      d->paneWindow = window;
      d->pane = PaneOf(s, window, user);
      // Asked for again because the shift taken above predates the pane found just now. Setting
      // d->pane before the fields are filled also lets any EN_CHANGE this causes be matched to the
      // right control.
      const int sh = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
      SendMessageA(GetDlgItem(window, 100 + sh), CTLKIT_SETINTRANGE, WPARAM(-10), 10);
      SendMessageA(GetDlgItem(window, 101 + sh), CTLKIT_SETINTRANGE, 0, 100);
      SetDlgItemInt(window, 100 + sh, UINT(Clamped(d->tone, -10, 10)), TRUE);
      SetDlgItemInt(window, 101 + sh, UINT(Clamped(d->age, 0, 100)), TRUE);
      return 1;
    }
    case WM_PANEDETACH:
      d->paneWindow = nullptr;
      d->pane = nullptr;
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wp) - shift;
      if ((id == 100 || id == 101) && HIWORD(wp) == EN_CHANGE) {
        BOOL ok = FALSE;
        const int v = int(GetDlgItemInt(window, id + shift, &ok, TRUE));
        // An empty field or a lone minus sign is no number yet, so the last good value stays while
        // the user types.
        if (!ok) return 1;
        if (id == 100) d->tone = Clamped(v, -10, 10);
        else d->age = Clamped(v, 0, 100);
        LVPreview_Refresh(s, user->tool);
      }
      return 1;
    }
  }
  return 0;
}

}  // extern "C"
