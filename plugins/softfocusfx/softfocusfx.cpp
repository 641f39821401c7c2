// softfocusfx: Soft Focus. Each row of the output rectangle goes through a first-order
// recursive filter left to right and right to left; the rows are chained top to bottom and,
// at the bottom row, back up again, reading the rows already inserted back from the output.
// The strength goes linearly from the middle's value (In) to the edges' (Out): positive
// smooths, negative sharpens.
#include <commctrl.h>
#include <ctlkit.h>
#include <fxframe.h>
#include <hostsel.h>
#include <psclamp.h>
#include <psrepair.h>
#include <psworkarea.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

HINSTANCE g_module = nullptr;
HMODULE Module() { return g_module ? g_module : LvThisModule(); }

struct SoftFocusData {
  WA *src;  // -5
  int in;   // 0: -255..255, the middle's strength
  int out;  // 1: -255..255, the edges' strength
  int outType;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVROWINSERTER *inserter;
  void *row;
  // Filled by LVInitInsertProcessedRow. The buffers are sized by the larger of this and the
  // rectangle's width.
  int width;
  LVRECT rect;
  // Two accessors on the output let the upward pass hold two neighbouring rows at once.
  WAPIX *pxSrc, *pxOut1, *pxOut2;
  int *work;  // one filtered pixel a column, three channels (B, G, R; grey in the first)
  // The strengths clamped at the start of a run. K reads these and not in and out, so a pane
  // change halfway does not alter the run.
  int runIn, runOut;
};

#define OFF(f) WORD(offsetof(SoftFocusData, f))
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
const LVPARAMDEF kIn = {0, 0, 1, 1, 0, OFF(in), 0};
const LVPARAMDEF kOut = {1, 0, 1, 1, 0, OFF(out), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_GET | LVPF_SET, 0, 0};
#undef OFF
const LVPARAMDEF *const kParams[] = {&kSrc, &kIn, &kOut, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40};
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(SoftFocusData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes};

SoftFocusData *Data(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<SoftFocusData *>(LVGetDataAddress(s, t)) : nullptr;
}

// The strength of a step at position t of an axis of length L.
int K(const SoftFocusData &d, int t, int L) {
  // With In 0, Out 100 and L 100, position 50 gives 0, position 25 gives 50 and position 0 gives
  // 100. L must not be 0; Row asks only for axes of two or more positions.
  const int half = L / 2;
  return d.runIn + (2 * std::abs(half - t) * (d.runOut - d.runIn)) / L;
}

// One channel value c stepped towards its final neighbour p.
inline int Step(int c, int p, int k, int top) {
  // A positive k mixes c with the neighbour, k parts to 32: c = 100, p = 200, k = 32 gives 150.
  // The result lies between c and p, so it needs no clamp.
  if (k > 0) return (p * k + c * 32) / (k + 32);
  // Otherwise c is pushed away from a mean that leans 8 to 1 towards c. With c = 100, p = 10, k =
  // -32 the mean is 90 and the result 110. This can leave the range, hence the clamp; k = 0
  // returns c unchanged.
  const int m = -k, a = (p + 8 * c) / 9;
  return Clamped(c + ((c - a) * m) / 32, 0, top);
}

int Channels(const SoftFocusData &d) { return d.outType == 8 || d.outType == 32 ? 1 : 3; }
bool Wide(const SoftFocusData &d) { return d.outType == 32 || d.outType == 64; }

// Channel c of pixel x of a work-area row.
inline int Sample(const SoftFocusData &d, const BYTE *row, int x, int c) {
  // Channels are numbered in memory order, blue first, and Put turns them round for PutPixel.
  const size_t at = size_t(x) * Channels(d) + c;
  return Wide(d) ? reinterpret_cast<const WORD *>(row)[at] : row[at];
}

void Put(SoftFocusData &d, int i, const int *px) {
  if (Channels(d) == 1) fx::PutPixel(d.row, i, Wide(d), unsigned(px[0]), unsigned(px[0]), unsigned(px[0]));
  else fx::PutPixel(d.row, i, Wide(d), unsigned(px[2]), unsigned(px[1]), unsigned(px[0]));
}

int Row(LVSITE *s, LVTOOLINSTANCE *t, SoftFocusData &d, int y) {
  // Filters one row along its length in work, inserts it, then steps it towards the row above as
  // read back from the output. Rows must come from top to bottom, since each needs the finished
  // one before it, and the bottom row starts the way back up.
  const int W = d.rect.width, H = d.rect.height, x0 = d.rect.x, y0 = d.rect.y, C = Channels(d);
  const int top = Wide(d) ? 65535 : 255;
  const BYTE *src = plugsupport::GetAccessToWAPIXRow(y, d.pxSrc);
  if (!src) return LVE_MEMORY;
  int *w = d.work;
  // The first column has no left neighbour, so it starts the pass with its source value.
  for (int c = 0; c < C; ++c) w[c] = Sample(d, src, x0, c);
  // The neighbour is the already filtered pixel, not the source one, which is what makes the
  // filter recursive: one value can carry along the whole row. The work area has three ints a
  // column even for grey.
  for (int i = 1; i < W; ++i) {
    const int k = K(d, i, W);
    for (int c = 0; c < C; ++c) w[3 * i + c] = Step(Sample(d, src, x0 + i, c), w[3 * (i - 1) + c], k, top);
  }
  // The way back runs on the results of the first pass, with j counting from the right edge. The
  // two end columns keep their values, but still have to be put into the row.
  for (int i = W - 1, j = 0; i >= 0; --i, ++j) {
    if (i >= 1 && i <= W - 2) {
      const int k = K(d, j, W);
      for (int c = 0; c < C; ++c) w[3 * i + c] = Step(w[3 * i + c], w[3 * (i + 1) + c], k, top);
    }
    Put(d, i, w + 3 * i);
  }
  int r = LVInsertProcessedRow(s, t, y, d.row, d.inserter);
  if (y <= y0) return LVInsertProcessedRow(s, t, y, d.row, d.inserter);
  if (y - y0 + 1 < H) {
    if (r) return r;
    // Only one row is kept in memory, so the row above comes from the output, where it already
    // holds its own downward step.
    const BYTE *above = plugsupport::GetAccessToWAPIXRow(y - 1, d.pxOut1);
    if (!above) return LVE_MEMORY;
    const int k = K(d, y - y0, H);
    int px[3];
    for (int i = 0; i < W; ++i) {
      for (int c = 0; c < C; ++c) px[c] = Step(w[3 * i + c], Sample(d, above, x0 + i, c), k, top);
      Put(d, i, px);
    }
    return LVInsertProcessedRow(s, t, y, d.row, d.inserter);
  }
  // the bottom row: the upward pass over the rows already inserted
  for (int rr = y; rr > y0; --rr) {
    const BYTE *below = plugsupport::GetAccessToWAPIXRow(rr, d.pxOut1);
    const BYTE *row = plugsupport::GetAccessToWAPIXRow(rr - 1, d.pxOut2);
    if (!below || !row) return LVE_MEMORY;
    const int k = K(d, rr - y0, H);
    int px[3];
    for (int i = 0; i < W; ++i) {
      for (int c = 0; c < C; ++c) px[c] = Step(Sample(d, row, x0 + i, c), Sample(d, below, x0 + i, c), k, top);
      Put(d, i, px);
    }
    LVInsertProcessedRow(s, t, rr - 1, d.row, d.inserter);
  }
  return 0;
}

void EndRun(LVSITE *s, LVTOOLINSTANCE *t, SoftFocusData &d) {
  // Also serves a run whose start failed halfway: free accepts null, the loop skips accessors that
  // were never made, and the cleared pointers make a later ToolPreprocessRow do nothing.
  free(d.work);
  d.work = nullptr;
  free(d.row);
  d.row = nullptr;
  fx::EndInserter(s, t, d.inserter);
  for (WAPIX **p : {&d.pxSrc, &d.pxOut1, &d.pxOut2})
    if (*p) {
      plugsupport::DeleteWAPIX(*p);
      *p = nullptr;
    }
}

// TBM_SETPOS sends no WM_HSCROLL, so moving the bar from here does not come back as a user's
// change.
void ShowIn(HWND dialog, int sh, int v) { SendMessageA(GetDlgItem(dialog, 1006 + sh), TBM_SETPOS, TRUE, v); }
void ShowOut(HWND dialog, int sh, int v) { SendMessageA(GetDlgItem(dialog, 1008 + sh), TBM_SETPOS, TRUE, v); }

}  // namespace

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }

LVEXPORT int ToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, Module(), 20000); }

LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  SoftFocusData *d = Data(s, t);
  if (!d) return 0;
  // ToolTerminate writes the same two keys, so they must be changed together or the settings are
  // lost between sessions.
  d->in = plugsupport::GetProfileIntClamped(s, "Focus1", "TolR", 0, -255, 255);
  d->out = plugsupport::GetProfileIntClamped(s, "Focus1", "TolG", 0, -255, 255);
  return 0;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  SoftFocusData *d = Data(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, "Focus1", "TolR", d->in);
  LVWriteProfileInt(s, "Focus1", "TolG", d->out);
  return 0;
}

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  return plugsupport::repair::RepairCopySettings(s, t, id, value, 2);
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return plugsupport::repair::RepairSetParameter(s, t, id, index, value);
}

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  SoftFocusData *d = Data(s, t);
  if (!d || !d->src) return 114;
  WA *out = nullptr;
  if (int e = LVGetOutWA(s, t, &out)) return e;
  d->outType = out ? out->GetType() : 0;
  const int e = LVGetOutRectE(s, t, &d->rect);
  // Both accessors are made while the output is still held. Its reference is given back before the
  // rectangle's error is returned, so that path does not keep it.
  d->pxOut1 = out ? plugsupport::NewWAPIX(out, 0) : nullptr;
  d->pxOut2 = out ? plugsupport::NewWAPIX(out, 0) : nullptr;
  if (out) out->Release();
  if (e) return e;
  d->runIn = Clamped(d->in, -255, 255);  // values set from outside held to the pane's range
  d->runOut = Clamped(d->out, -255, 255);
  d->pxSrc = plugsupport::NewWAPIX(d->src, 0);
  if (!d->pxSrc || !d->pxOut1 || !d->pxOut2) return LVE_MEMORY;
  d->inserter = LVInitInsertProcessedRow(s, t, &d->width, 0);
  if (!d->inserter) return 114;
  // At least 1, so that an empty rectangle does not ask for a block of size 0. ToolPreprocessRow
  // then skips such a rectangle.
  const size_t n = size_t(std::max({d->width, d->rect.width, 1}));
  d->work = static_cast<int *>(calloc(n, 3 * sizeof(int)));
  if (!d->work) return LVE_MEMORY;
  d->row = calloc(n, Wide(*d) ? 8 : 4);
  if (!d->row) return 114;
  return 0;
}

LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  SoftFocusData *d = Data(s, t);
  if (!d || !d->row || !d->work || d->rect.width <= 0) return 0;
  return Row(s, t, *d, y);
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (SoftFocusData *d = Data(s, t)) EndRun(s, t, *d);
  return 0;
}

LVEXPORT INT_PTR Focus1DlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  SoftFocusData *pd = Data(s, t);
  if (!pd) return 0;
  SoftFocusData &d = *pd;
  const int sh = d.pane ? LVGetPaneIDShift(s, d.pane) : 0;
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      // sh was worked out before this message set the pane, so the shift has to be fetched again
      // here.
      const int shift = d.pane ? LVGetPaneIDShift(s, d.pane) : 0;
      d.in = Clamped(d.in, -255, 255);
      d.out = Clamped(d.out, -255, 255);
      for (int id : {1002, 1003}) SendMessageA(GetDlgItem(dialog, id + shift), CTLKIT_SETINTRANGE, WPARAM(-255), 255);
      SetDlgItemInt(dialog, 1002 + shift, UINT(d.in), TRUE);
      SetDlgItemInt(dialog, 1003 + shift, UINT(d.out), TRUE);
      for (int id : {1006, 1008}) {
        HWND bar = GetDlgItem(dialog, id + shift);
        // The packed range carries the lower end as a 16-bit word; the two messages after it set
        // the ends again as full integers.
        SendMessageA(bar, TBM_SETRANGE, TRUE, MAKELPARAM(WORD(-255), 255));
        SendMessageA(bar, TBM_SETRANGEMIN, TRUE, -255);
        SendMessageA(bar, TBM_SETRANGEMAX, TRUE, 255);
        SendMessageA(bar, TBM_SETTICFREQ, 64, 0);
      }
      ShowIn(dialog, shift, d.in);
      ShowOut(dialog, shift, d.out);
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    case WM_COMMAND: {
      if (!d.pane) return 0;
      const int id = LOWORD(wp) - sh;
      if (id != 1002 && id != 1003) return 0;
      if (HIWORD(wp) == EN_CHANGE) {
        BOOL ok = FALSE;
        const int v = int(GetDlgItemInt(dialog, id + sh, &ok, TRUE));
        if (ok) {
          const int held = Clamped(v, -255, 255);
          // The value travels as 16 bits and is read back as a short: -20 goes out as 65516 and
          // returns as -20. The 1 in the last argument asks for a preview refresh.
          LVSendMessageToPane(s, d.pane, id == 1002 ? 1038 : 1039, WPARAM(held & 0xFFFF), 1);
          // Typing 300 is corrected to 255. The EN_CHANGE this raises brings the same value again,
          // which then counts as unchanged.
          if (held != v) SetDlgItemInt(dialog, id + sh, UINT(held), TRUE);
        }
      }
      return 1;
    }
    case 1038:
    case 1039: {
      const int v = Clamped(int(short(LOWORD(wp))), -255, 255);
      int &field = message == 1038 ? d.in : d.out;
      const bool changed = field != v;
      field = v;
      if (message == 1038) ShowIn(dialog, sh, v);
      else ShowOut(dialog, sh, v);
      // Posting only on a real change keeps the text updates made by the sliders from starting
      // another refresh.
      if (lp && changed) PostMessageA(dialog, 1037, 0, 0);
      return 1;
    }
    case 1037: {
      MSG m;
      // Drops the refresh requests still waiting, so a burst of changes costs one preview.
      while (PeekMessageA(&m, dialog, 1037, 1037, PM_REMOVE)) {
      }
      LVPreview_Refresh(s, t);
      return 1;
    }
    case WM_HSCROLL: {
      const int code = LOWORD(wp);
      if (code < 0 || code > 7 || !lp) return 1;
      HWND bar = reinterpret_cast<HWND>(lp);
      const int pos = int(SendMessageA(bar, TBM_GETPOS, 0, 0));
      if (GetDlgCtrlID(bar) == 1006 + sh) {
        // The field is set before the text, so the edit box's notification finds the value
        // unchanged and the refresh is decided below alone.
        d.in = Clamped(pos, -255, 255);
        SetDlgItemInt(dialog, 1002 + sh, UINT(d.in), TRUE);
      } else {
        d.out = Clamped(pos, -255, 255);
        SetDlgItemInt(dialog, 1003 + sh, UINT(d.out), TRUE);
      }
      // Code 5 is sent again and again while the thumb is dragged, so the preview waits until the
      // drag is over.
      if (code != 5) PostMessageA(dialog, 1037, 0, 0);
      return 1;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      static const fx::HelpPair kHelp[] = {{1002, 11300}, {1006, 11301}, {1003, 11302}, {1008, 11303}};
      fx::PaneHelp(s, d.pane, lp, kHelp, 4);
      return 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
