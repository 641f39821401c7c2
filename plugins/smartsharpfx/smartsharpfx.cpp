// smartsharpfx: Smart Sharp. A pixel is pushed away from the mean of its CellX x CellY window
// only when it stands out from that mean by more than the gap and enough of the window
// stands out on the same side; flat areas and lone noise stay as they are. Each row is
// computed on demand from the rows around it, one read accessor for each window row.
#include <ctlintupdn.h>
#include <ctlkit.h>
#include <fxframe.h>
#include <psclamp.h>
#include <psrepair.h>
#include <psworkarea.h>
#include <hostsel.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

HINSTANCE g_module = nullptr;
HMODULE Module() { return g_module ? g_module : LvThisModule(); }

// The fields up to gap are settings; those from outType on are run and pane state.
// ToolProcessBegin copies the settings into the run fields, opens the accessors and the inserter
// and allocates row; ToolPreprocessRow then picks the SharpRow variant for the pixel type, and
// FreeRun undoes it all. Unlike the settings, the run window sizes are always odd.
struct SharpData {
  WA *src;       // -5
  int cellX;     // 0: window width, odd, 3..99
  int cellY;     // 1: window height, odd, 3..99
  int contrast;  // 2: 0..100
  int percent;   // 3: 0..100
  int gap;       // 4: 0..100
  // Must stay the first state field, because ToolInit zeroes from here to the end of the struct.
  int outType;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVROWINSERTER *inserter;
  void *row;
  int rowLength;
  LVRECT rect;
  // An owned array of runCellY entries; some may be null after a failed start.
  WAPIX **px;  // CellY read accessors
  int runCellX, runCellY, runContrast, runPercent, runGap;
  int spinDirection;  // the pane's last spin step on a window size: -1, +1 or 0
};

#define OFF(f) WORD(offsetof(SharpData, f))
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
// The five settings carry LVPF_SET and have matching cases in ToolSetParameter, which brings a
// value into range before storing it.
const LVPARAMDEF kCellX = {0, 0, 2, 1, LVPF_SET, OFF(cellX), 0};
const LVPARAMDEF kCellY = {1, 0, 2, 1, LVPF_SET, OFF(cellY), 0};
const LVPARAMDEF kContrast = {2, 0, 2, 1, LVPF_SET, OFF(contrast), 0};
const LVPARAMDEF kPercent = {3, 0, 2, 1, LVPF_SET, OFF(percent), 0};
const LVPARAMDEF kGap = {4, 0, 2, 1, LVPF_SET, OFF(gap), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_GET | LVPF_SET, 0, 0};
#undef OFF
const LVPARAMDEF *const kParams[] = {&kSrc, &kCellX, &kCellY, &kContrast, &kPercent, &kGap, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {64, 64, 64, 64, 64, 64, 64};
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(SharpData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes};

SharpData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<SharpData *>(LVGetDataAddress(s, t)) : nullptr; }

// A window size held to 3..99, an even one rounded up to the next odd one (the running
// window update keeps a contiguous window only for odd sizes).
int OddCell(int v) {
  // Clamping first leaves 98 as the largest even value, so adding one cannot pass 99.
  v = Clamped(v, 3, 99);
  return v % 2 ? v : v + 1;
}

// Also cleans up after a start that failed halfway, and may be called twice as row and px are
// nulled.
void FreeRun(LVSITE *s, LVTOOLINSTANCE *t, SharpData &d) {
  free(d.row);
  d.row = nullptr;
  fx::EndInserter(s, t, d.inserter);
  if (d.px) {
    // The array's length is known only from runCellY, so that must not change between the
    // allocation and this loop.
    for (int k = 0; k < d.runCellY; ++k)
      if (d.px[k]) plugsupport::DeleteWAPIX(d.px[k]);
    free(d.px);
    d.px = nullptr;
  }
}

// One output row: C channels of sample type T (colour rows hold blue, green, red).
template <int C, class T>
int SharpRow(LVSITE *s, LVTOOLINSTANCE *t, SharpData &d, int y) {
  // Here h is half the window's width: a width of 5 reaches 2 columns to either side.
  const int w = d.rect.width, cx = d.runCellX, cy = d.runCellY, h = cx / 2;
  const int64_t N = int64_t(cx) * cy;
  const int64_t maxValue = sizeof(T) == 1 ? 255 : 65535;
  // Brightness is compared as the sum of the channels, so the gap grows with them: 10 becomes 30
  // for 8-bit colour and 7680 for 16-bit colour.
  const int64_t gap = int64_t(d.runGap) * (sizeof(T) == 1 ? 1 : 256) * (C == 3 ? 3 : 1);
  const int contrast = d.runContrast, percent = d.runPercent;
  const T **rows = static_cast<const T **>(calloc(size_t(cy), sizeof(T *)));
  if (!rows) return LVE_MEMORY;
  int firstReadable = -1;
  for (int k = 0; k < cy; ++k) {
    // The middle entry, k = cy / 2, is row y itself; for y 10 and a height of 5 the rows are 8 to
    // 12.
    const BYTE *r = plugsupport::GetAccessToWAPIXRow(y - cy / 2 + k, d.px[k]);
    if (r) {
      rows[k] = reinterpret_cast<const T *>(r) + size_t(d.rect.x) * C;
      if (firstReadable < 0) firstReadable = k;
    } else if (k > 0) {
      // A row that cannot be read repeats the one above it, so the window keeps its full N samples
      // at the edges.
      rows[k] = rows[k - 1];
    }
  }
  if (firstReadable < 0) {
    free(rows);
    return LVE_MEMORY;
  }
  // Unreadable rows at the start had nothing above them to repeat and take the first readable one.
  for (int k = 0; k < firstReadable; ++k) rows[k] = rows[firstReadable];

  // Columns outside the rectangle repeat its first or last column.
  auto col = [&](int x) { return x < 0 ? 0 : x >= w ? w - 1 : x; };
  auto bright = [&](const T *p) {
    int64_t b = 0;
    for (int c = 0; c < C; ++c) b += p[c];
    return b;
  };
  // Channel sums over the window, carried from pixel to pixel. Only the first pixel adds up the
  // whole window; each later one adds the column that enters and subtracts the one that leaves,
  // which costs 2 x cy reads instead of cx x cy.
  int64_t S[C] = {};
  int64_t prevM = 0;
  int64_t dark = 0, light = 0;
  const bool wide = sizeof(T) == 2;
  for (int x = 0; x < w; ++x) {
    if (x == 0) {
      for (int k = 0; k < cy; ++k)
        for (int j = -h; j <= h; ++j)
          for (int c = 0; c < C; ++c) S[c] += rows[k][size_t(col(j)) * C + c];
    } else {
      // For x = 1 and h = 2 the window moves from -2..2 to -1..3: column -2 leaves, read as column
      // 0, and column 3 enters.
      const int out = col(x - h - 1), in = col(x + h);
      for (int k = 0; k < cy; ++k)
        for (int c = 0; c < C; ++c) S[c] += int64_t(rows[k][size_t(in) * C + c]) - rows[k][size_t(out) * C + c];
    }
    const T *centre = rows[cy / 2] + size_t(x) * C;
    int64_t m[C], M = 0;
    for (int c = 0; c < C; ++c) {
      // The mean leaves out the pixel itself. A window has at least 3 x 3 samples, so the divisor
      // is 8 or more.
      m[c] = (S[c] - centre[c]) / (N - 1);
      M += m[c];
    }
    if (x == 0) {
      for (int k = 0; k < cy; ++k)
        for (int j = -h; j <= h; ++j) {
          const int64_t b = bright(rows[k] + size_t(col(j)) * C);
          if (b < M - gap) ++dark;
          else if (b > M + gap) ++light;
        }
    } else {
      const int out = col(x - h - 1), in = col(x + h);
      for (int k = 0; k < cy; ++k) {
        const int64_t b = bright(rows[k] + size_t(out) * C);
        // Leaving pixels are judged by the previous mean and entering ones by the new mean, while
        // those that stay are not judged again. A pixel may therefore leave on another side than
        // it came in on, and the tests for a positive count keep both counts from going below
        // zero.
        if (b < prevM - gap) {
          if (dark > 0) --dark;
        } else if (b > prevM + gap) {
          if (light > 0) --light;
        }
      }
      for (int k = 0; k < cy; ++k) {
        const int64_t b = bright(rows[k] + size_t(in) * C);
        if (b < M - gap) ++dark;
        else if (b > M + gap) ++light;
      }
    }
    // The next pixel needs this mean to take its leaving column out of the counts.
    prevM = M;
    int64_t v[C];
    for (int c = 0; c < C; ++c) v[c] = centre[c];
    const int64_t cb = bright(centre);
    // Stays -1 when the pixel lies within the gap, which leaves it unchanged; otherwise it becomes
    // the count for the pixel's own side of the mean.
    int64_t k = -1;
    if (cb < M - gap) k = dark;
    else if (cb > M + gap) k = light;
    // With percent 75 the share must be over 25. In a 5 x 5 window each sample is worth 4, so 6
    // samples give 24 and fail, while 7 give 28 and pass.
    if (k >= 0 && k * 100 / N > 100 - percent)
      for (int c = 0; c < C; ++c) v[c] = v[c] - (m[c] - v[c]) * contrast / 50;
    for (int c = 0; c < C; ++c) v[c] = Clamped<int64_t>(v[c], 0, maxValue);
    if (C == 1) {
      if (wide) fx::PutPixel(d.row, x, true, unsigned(v[0]), unsigned(v[0]), unsigned(v[0]));
      else fx::PutPixel(d.row, x, false, unsigned(v[0]), 0, 0);
    } else {
      // Samples are held blue, green, red, while PutPixel takes red first.
      fx::PutPixel(d.row, x, wide, unsigned(v[2]), unsigned(v[1]), unsigned(v[0]));
    }
  }
  // Frees only the list of pointers; the pixel rows belong to the accessors, which are kept for
  // the next row.
  free(rows);
  return LVInsertProcessedRow(s, t, y, d.row, d.inserter);
}

// The control ids do not follow the order of the parameters: the window sizes are 1005 and 1006,
// contrast is 1004.
void ShowValues(HWND dialog, int shift, const SharpData &d) {
  SetDlgItemInt(dialog, 1005 + shift, UINT(d.cellX), FALSE);
  SetDlgItemInt(dialog, 1006 + shift, UINT(d.cellY), FALSE);
  SetDlgItemInt(dialog, 1004 + shift, UINT(d.contrast), FALSE);
  SetDlgItemInt(dialog, 1007 + shift, UINT(d.percent), FALSE);
  SetDlgItemInt(dialog, 1008 + shift, UINT(d.gap), FALSE);
}

}  // namespace

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }

LVEXPORT int ToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, Module(), 20000); }

LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  SharpData *d = Data(s, t);
  if (!d) return 0;
  // Spares src and the five settings, which lie in front of outType.
  memset(&d->outType, 0, sizeof(SharpData) - offsetof(SharpData, outType));
  d->cellX = OddCell(LVGetProfileInt(s, "Sigma15", "CellX", 5));
  d->cellY = OddCell(LVGetProfileInt(s, "Sigma15", "CellY", 5));
  d->contrast = plugsupport::GetProfileIntClamped(s, "Sigma15", "Contrast", 50, 0, 100);
  d->percent = plugsupport::GetProfileIntClamped(s, "Sigma15", "Percent", 75, 0, 100);
  d->gap = plugsupport::GetProfileIntClamped(s, "Sigma15", "Gap", 10, 0, 100);
  return 0;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  SharpData *d = Data(s, t);
  if (!d) return 0;
  // Section and key names must match those ToolInit reads.
  LVWriteProfileInt(s, "Sigma15", "CellX", d->cellX);
  LVWriteProfileInt(s, "Sigma15", "CellY", d->cellY);
  LVWriteProfileInt(s, "Sigma15", "Contrast", d->contrast);
  LVWriteProfileInt(s, "Sigma15", "Percent", d->percent);
  LVWriteProfileInt(s, "Sigma15", "Gap", d->gap);
  return 0;
}

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  return plugsupport::repair::RepairCopySettings(s, t, id, value, 5);
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  SharpData *d = Data(s, t);
  // The five settings are held to their ranges here, a window size of 6 becoming 7; all other ids
  // go to the shared handler. A null value changes nothing and still returns 0.
  if (id >= 0 && id <= 4) {
    if (!d || !value) return 0;
    const int v = *static_cast<const int *>(value);
    switch (id) {
      case 0: d->cellX = OddCell(v); break;
      case 1: d->cellY = OddCell(v); break;
      case 2: d->contrast = Clamped(v, 0, 100); break;
      case 3: d->percent = Clamped(v, 0, 100); break;
      default: d->gap = Clamped(v, 0, 100); break;
    }
    return 0;
  }
  return plugsupport::repair::RepairSetParameter(s, t, id, index, value);
}

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  SharpData *d = Data(s, t);
  if (!d || !d->src) return 114;
  if (int e = plugsupport::repair::GetOutTypeAndRect(s, t, &d->outType, &d->rect)) return e;
  // The pane can leave an even window size in the settings; the run then uses the next odd one, 5
  // for 4.
  d->runCellX = OddCell(d->cellX);
  d->runCellY = OddCell(d->cellY);
  d->runContrast = Clamped(d->contrast, 0, 100);
  d->runPercent = Clamped(d->percent, 0, 100);
  d->runGap = Clamped(d->gap, 0, 100);
  // Zeroed, so that if an accessor fails partway FreeRun can skip the entries not yet opened.
  d->px = static_cast<WAPIX **>(calloc(size_t(d->runCellY), sizeof(WAPIX *)));
  if (!d->px) return LVE_MEMORY;
  for (int k = 0; k < d->runCellY; ++k)
    if (!(d->px[k] = plugsupport::NewWAPIX(d->src, 0))) {
      FreeRun(s, t, *d);
      return LVE_MEMORY;
    }
  d->inserter = LVInitInsertProcessedRow(s, t, &d->rowLength, 0);
  if (!d->inserter) {
    FreeRun(s, t, *d);
    return 114;
  }
  // SharpRow writes rect.width pixels, so the buffer must hold that many even where the inserter
  // reports a shorter row.
  const int length = d->rowLength > d->rect.width ? d->rowLength : d->rect.width;
  d->row = calloc(size_t(length > 0 ? length : 1), fx::IsWide(d->outType) ? 8 : 4);
  if (!d->row) {
    FreeRun(s, t, *d);
    return 114;
  }
  return 0;
}

LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  SharpData *d = Data(s, t);
  if (!d || !d->row || !d->px || d->rect.width <= 0) return 0;
  // The type fixes the channel count and sample size at compile time: one or three channels of 8
  // bits for 8 and 16, of 16 bits for 32 and 64. Other types insert no row.
  switch (d->outType) {
    case 8: return SharpRow<1, BYTE>(s, t, *d, y);
    case 16: return SharpRow<3, BYTE>(s, t, *d, y);
    case 32: return SharpRow<1, WORD>(s, t, *d, y);
    case 64: return SharpRow<3, WORD>(s, t, *d, y);
    default: return 0;
  }
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (SharpData *d = Data(s, t)) FreeRun(s, t, *d);
  return 0;
}

LVEXPORT INT_PTR Sigma15DlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  SharpData *pd = Data(s, t);
  if (!pd) return 0;
  SharpData &d = *pd;
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      const int shift = d.pane ? LVGetPaneIDShift(s, d.pane) : 0;
      ShowValues(dialog, shift, d);
      // the window sizes' spin steps are odd
      for (int id : {1005, 1006}) {
        HWND c = GetDlgItem(dialog, id + shift);
        CTLKIT_UDACCEL acc[20] = {};
        const int n = int(SendMessageA(c, CTLKIT_INTUPDN_GETACCEL, 20, LPARAM(acc)));
        // An even step becomes the next odd one, such as 2 to 3; WM_NOTIFY then adjusts a step
        // that would land on an even size.
        for (int i = 0; i < n && i < 20; ++i)
          if (acc[i].increment % 2 == 0) ++acc[i].increment;
        if (n > 0) SendMessageA(c, CTLKIT_INTUPDN_SETACCEL, WPARAM(n), LPARAM(acc));
      }
      // Each entry is control id, lowest and highest value, matching the limits used in
      // WM_COMMAND.
      static const int kRanges[5][3] = {{1005, 3, 99}, {1006, 3, 99}, {1004, 0, 100}, {1007, 0, 100}, {1008, 0, 100}};
      for (const auto &r : kRanges) SendMessageA(GetDlgItem(dialog, r[0] + shift), CTLKIT_SETINTRANGE, WPARAM(r[1]), r[2]);
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    case WM_COMMAND: {
      if (!d.pane) return 0;
      const int shift = LVGetPaneIDShift(s, d.pane);
      const int id = LOWORD(wp) - shift;
      if (id < 1004 || id > 1008) return 0;
      if (HIWORD(wp) != EN_CHANGE) return 1;
      BOOL ok = FALSE;
      const UINT raw = GetDlgItemInt(dialog, id + shift, &ok, FALSE);
      // Empty or non-numeric text keeps the last good setting.
      if (!ok) return 1;
      const long long typed = raw;
      int v;
      if (id == 1005 || id == 1006) {
        v = int(Clamped<long long>(typed, 3, 99));
        // a spin step from an odd size lands on the next odd size in its direction; a size
        // typed is only held to the range (the run takes an even one up to the next odd)
        if (d.spinDirection != 0 && v % 2 == 0) v = d.spinDirection < 0 ? v - 1 : v + 1;
        if (v < 3) v = 3;
      } else {
        v = int(Clamped<long long>(typed, 0, 100));
      }
      // A spin step affects one change only; without the reset a size typed later would be nudged
      // as well.
      d.spinDirection = 0;
      int &field = id == 1005 ? d.cellX : id == 1006 ? d.cellY : id == 1004 ? d.contrast : id == 1007 ? d.percent : d.gap;
      field = v;
      // Putting the corrected number back raises EN_CHANGE again for an edit control, and that
      // pass finds v equal to the text and refreshes the preview.
      if (v != typed) SetDlgItemInt(dialog, id + shift, UINT(v), FALSE);
      else LVPreview_Refresh(s, t);
      return 1;
    }
    case WM_NOTIFY: {
      if (!d.pane || !lp) return 0;
      const int shift = LVGetPaneIDShift(s, d.pane);
      const NMHDR *h = reinterpret_cast<const NMHDR *>(lp);
      const int id = int(h->idFrom) - shift;
      if (id != 1005 && id != 1006) return 0;
      if (int(h->code) == CTLKIT_INTUPDN_DELTAPOS) {
        auto *n = reinterpret_cast<CTLKIT_NMUPDOWN *>(lp);
        // From 5, a step of 1 would give 6, so it becomes 2 and lands on 7; a step of -1 becomes
        // -2 and lands on 3.
        if ((n->pos + n->delta) % 2 == 0) n->delta += n->delta < 1 ? -1 : 1;
        // Remembered for the EN_CHANGE that follows, where the direction decides which way an even
        // size is moved.
        d.spinDirection = n->delta < 1 ? -1 : 1;
        // A dialog procedure passes a notification's result through DWLP_MSGRESULT; the 1 returned
        // below only says the message was handled.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
      }
      return 1;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      // The entries pair an unshifted control id with its help topic, and the 5 below is their
      // count.
      static const fx::HelpPair kHelp[] = {{1005, 15703}, {1006, 15704}, {1008, 15702}, {1004, 15700}, {1007, 15701}};
      fx::PaneHelp(s, d.pane, lp, kHelp, 5);
      return 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
