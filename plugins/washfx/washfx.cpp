// washfx: the water-paint deformations. Gravity, Wind and Wash Out smear the selection along
// smooth random displacement fields (washflow.cpp); Pixel Storm throws single pixels along a
// direction. Every run keeps its fields and numbers in its own instance.
#include <gpini.h>
#include <hostsel.h>
#include <psclamp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <ctlkit.h>

#include "washflow.h"

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

// The parameter tables below address these fields by offset. Offsets and the total size are cast
// to WORD there, so the struct must stay below 64 KB.
struct WashData {
  int P[7];  // Y, X, BY, BX, F, I, A
  int pad0;
  FRAGMENT *selection;  // -6 and -8
  WA *input;
  int areaKind;
  int mayRun;
  int edgeWidth;
  int value59;
  POINT placement[2];  // -23
  // the standard parameters the tool does not use itself, held at aligned offsets
  int noProgress, outFlags, outOption, reserved;
  WA *source, *sourceMask;
  int tool;  // 0 Gravity, 1 Wind, 2 Wash Out, 3 Pixel Storm
  // Taken from the tick count at the start of a run unless P[4] is set, in which case the stored
  // seed is used again.
  int seed;
  // Set when a parameter that shapes the field is edited; WashProcessBegin then rebuilds the field
  // and clears it.
  int changed;
  LVPANEGROUP *pane;
  HWND paneWindow;
  // a run
  int a, sx, sy;
  int ox, oy;
  int offsets[2];
  // Row number within the run, counted from 0 whatever y the host passes; Flow::Row needs this
  // steady count to shift its control rows.
  int rowCounter;
  // Whether flow holds buffers, and the output size they were made for. They outlive a run so that
  // the next one of equal size can reuse them.
  int allocated, allocW, allocH;
  wash::Flow flow;
  GP_CONTEXT context;
  LVSITE *site;
};

// Indexed by tool. Init reads and WashTerminate writes the same section, so a changed name would
// lose the saved settings.
const char *const kSection[4] = {"Gravity", "Wind", "WashOut", "Pixel Storm"};

const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {6, 6, 6, 6, 6, 6, 6};
const DWORD kCaps[7] = {0x10010, 0x10010, 0x10010, 0x10010, 0x10010, 0x10010, 0x10010};
#define OFF(f) WORD(offsetof(WashData, f))
const LVPARAMDEF kP0 = {0, 0, 1, 1, 2, OFF(P[0]), 0};
const LVPARAMDEF kP1 = {1, 0, 1, 1, 2, OFF(P[1]), 0};
const LVPARAMDEF kP2 = {2, 0, 1, 1, 2, OFF(P[2]), 0};
const LVPARAMDEF kP3 = {3, 0, 1, 1, 2, OFF(P[3]), 0};
const LVPARAMDEF kP4 = {4, 0, 1, 1, 2, OFF(P[4]), 0};
const LVPARAMDEF kP5 = {5, 0, 1, 1, 2, OFF(P[5]), 0};
const LVPARAMDEF kP6 = {6, 0, 1, 1, 2, OFF(P[6]), 0};
const LVPARAMDEF kOutFrg = {LVSP_OUTFRG, 0, LVPT_FRAGMENT, 1, 28, OFF(selection), 0};
const LVPARAMDEF kSel = {LVSP_INFRG, 0, LVPT_FRAGMENT, 1, 24, OFF(selection), 0};
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, 0, OFF(input), 0};
const LVPARAMDEF kKind = {LVSP_OUTMODE, 0, 2, 1, 2, OFF(areaKind), 0};
const LVPARAMDEF kMayRun = {LVSP_CANRUN, 0, 0, 1, 0, OFF(mayRun), 0};
const LVPARAMDEF kEdge = {LVSP_SMOOTHEDGE, 0, 1, 1, 2, OFF(edgeWidth), 0};
const LVPARAMDEF kPlace = {-23, 0, 8, 2, 0, OFF(placement), 0};
const LVPARAMDEF k59 = {59, 0, 2, 1, 0, OFF(value59), 0};
const LVPARAMDEF kNoProgress = {LVSP_NOPROGRESS, 0, 0, 1, 0, OFF(noProgress), 0};
const LVPARAMDEF kOutFlags = {LVSP_OUTFLAGS, 0, 1, 1, 0, OFF(outFlags), 0};
const LVPARAMDEF kOutOption = {LVSP_OUTOPTION, 0, 0, 1, 0, OFF(outOption), 0};
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(source), 0};
const LVPARAMDEF kSrcMask = {LVSP_SRCMASKWA, 0, LVPT_WA, 1, 0, OFF(sourceMask), 0};
#define STD &kOutFrg, &kSel, &kIn, &kKind, &kMayRun, &kEdge, &kPlace, &k59, &kNoProgress, &kOutFlags, &kOutOption, &kSrc, &kSrcMask
// Gravity leaves out kP6, and WashTerminate accordingly writes no "A" for it.
const LVPARAMDEF *const kGravityParams[] = {&kP0, &kP1, &kP2, &kP3, &kP4, &kP5, STD, nullptr};
const LVPARAMDEF *const kParams[] = {&kP0, &kP1, &kP2, &kP3, &kP4, &kP5, &kP6, STD, nullptr};
const LVPANEDEF kPane0 = {100, 0, 9, 300, 100}, kPane1 = {101, 0, 9, 300, 101}, kPane2 = {102, 0, 9, 300, 102},
                kPane3 = {103, 0, 9, 300, 103};
const LVPANEDEF *const kPanes0[] = {&kPane0, nullptr}, *const kPanes1[] = {&kPane1, nullptr},
                       *const kPanes2[] = {&kPane2, nullptr}, *const kPanes3[] = {&kPane3, nullptr};
const LVTOOLDESC kTools[4] = {
    {0x210, 100, 10000, 200, WORD(sizeof(WashData)), 0x78, kFrag, kMethod, kCaps, kGravityParams, kPanes0},
    {0x210, 120, 10001, 220, WORD(sizeof(WashData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes1},
    {0x210, 140, 10002, 240, WORD(sizeof(WashData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes2},
    {0x210, 160, 10003, 260, WORD(sizeof(WashData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes3},
};

// The static object's constructor runs while the module loads, so the table is ready before the
// host can call an entry point.
struct Load {
  Load() { GP_InitMulTable(); }
} load;

WashData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<WashData *>(LVGetDataAddress(s, t)) : nullptr; }

// Each parameter held to its pane's range (0 density makes no period, a zero strength
// divides by zero in Pixel Storm).
int ClampParam(int tool, int id, int v) {
  // The range depends on the tool: P[2] may be negative only for Gravity, where the sign picks the
  // direction, and P[6] is an on/off flag for Wind but an angle in degrees for Wash Out and Pixel
  // Storm.
  switch (id) {
    case 0: return Clamped(v, 1, 100);
    case 1: return Clamped(v, 0, 100);
    case 2: return tool == 0 ? Clamped(v, -100, 100) : Clamped(v, 1, 100);
    case 3: return tool == 3 ? 0 : Clamped(v, 0, 100);
    case 4:
    case 5: return v != 0;
    case 6: return tool == 1 ? (v != 0) : tool == 0 ? v : Clamped(v, -180, 180);
  }
  return v;
}

void ClampAll(WashData *d) {
  for (int id = 0; id < 7; ++id) d->P[id] = ClampParam(d->tool, id, d->P[id]);
}

// Sine and cosine of the negated angle, scaled by 1024 and cut toward zero. P[6] = 0 gives S = 0,
// C = 1024; P[6] = 90 gives S = -1023, not -1024, because the degree factor is slightly below pi /
// 180.
void Factors(const WashData *d, int *S, int *C) {
  const double r = -d->P[6] * 0.01745327777777778;
  *S = int(std::trunc(1024 * std::sin(r)));
  *C = int(std::trunc(1024 * std::cos(r)));
}

// Splits a reach of h across and v along the throw into four edge margins for the turned
// direction. At angle 0, h = 4 and v = 10 give right 4, bottom 10 and nothing at left or top.
RECT RotatedMargins(int angle, int h, int v, int S, int C) {
  const int as = std::abs(S), ac = std::abs(C);
  RECT e;
  if (angle >= 0) e.left = h * as / 1024, e.right = std::max(h * ac / 1024, v * as / 1024);
  else e.left = std::max(h * ac / 1024, v * as / 1024), e.right = h * as / 1024;
  if (std::abs(angle) <= 90) e.top = h * as / 1024, e.bottom = std::max(v * ac / 1024, h * as / 1024);
  else e.bottom = h * as / 1024, e.top = std::max(v * ac / 1024, h * as / 1024);
  return e;
}

RECT Margins(const WashData *d) {
  const int *P = d->P;
  int S, C;
  Factors(d, &S, &C);
  // Pixel Storm throws in steps of 10 sixteenths of a pixel, hence the 10 / 16 that turns its
  // ranges into pixels.
  if (d->tool == 3) return RotatedMargins(P[6], (P[1] * P[0] / 200) * 10 / 16, P[0] * 10 / 16, S, C);
  const int a = std::max(std::abs(P[3] * P[2] / 200), 1);
  const int k = std::max(1, P[1] * (103 - P[0]) / 200);
  // The row routines shift by value * spacing / 8 sixteenths, which is value * spacing / 128
  // pixels. With P[2] = 50 and P[0] = 16 the reach V is 50 * 87 / 128 = 33 pixels.
  const int V = std::abs(P[2]) * (103 - P[0]) / 128, H = a * k / 128;
  RECT e = {};
  if (d->tool == 0) {
    e.left = e.right = H;
    e.top = P[2] >= 1 ? V : 0;
    e.bottom = P[2] < 0 ? V : 0;
  } else if (d->tool == 1) {
    e.top = e.bottom = H;
    // With the flag set, Wind reads from the right of each pixel, so the picture spreads to the
    // left and needs its room there.
    e.left = P[6] ? V : 0;
    e.right = P[6] ? 0 : V;
  } else {
    e = RotatedMargins(P[6], H, V, S, C);
  }
  return e;
}

// Needs the context and offsets that GP_Begin fills, so it runs after it, once per run; a second
// call would shift the offsets again.
void Place(WashData *d) {
  const RECT E = Margins(d);
  const GP_CONTEXT &c = d->context;
  d->placement[0] = {c.affected.x, c.affected.y};
  d->placement[1] = {c.out.x + E.left, c.out.y + E.top};
  // The signs differ because the row routines add offsets[0] to the column but subtract offsets[1]
  // from the row; either way the source start moves back by the margin. Area kind 4 gets no
  // margin, matching WashGetParameter, which returns its selection unenlarged.
  if ((d->areaKind & 0xFFFF) != 4) d->offsets[0] -= E.left, d->offsets[1] += E.top;
}

int Init(LVSITE *s, LVTOOLINSTANCE *t, int tool) {
  WashData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->tool = tool;
  d->site = s;
  const char *sec = kSection[tool];
  d->P[4] = LVGetProfileInt(s, sec, "F", 0);
  d->seed = LVGetProfileInt(s, sec, "FI", 0);
  d->P[5] = LVGetProfileInt(s, sec, "I", 1);
  d->P[1] = LVGetProfileInt(s, sec, "X", 16);
  d->P[0] = LVGetProfileInt(s, sec, "Y", 16);
  d->P[3] = LVGetProfileInt(s, sec, "BX", 50);
  d->P[2] = LVGetProfileInt(s, sec, "BY", 50);
  d->P[6] = LVGetProfileInt(s, sec, "A", 0);
  // Profile values can be anything, and the ranges depend on d->tool, so this must follow both the
  // reads and the tool assignment.
  ClampAll(d);
  d->value59 = 0;
  d->allocated = 0;
  d->mayRun = 1;
  return 0;
}

void SetCheck(WashData *d, int id, int on) {
  if (!d->paneWindow) return;
  const int shift = d->pane ? LVGetPaneIDShift(d->site, d->pane) : 0;
  SendMessageA(GetDlgItem(d->paneWindow, id + shift), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) {
  for (const LVTOOLDESC &t : kTools) LVRegisterTool(s, &t);
  return 0;
}

LVEXPORT int GravityInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 0); }
LVEXPORT int WindInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 1); }
LVEXPORT int WashInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 2); }
LVEXPORT int StormInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 3); }

LVEXPORT int WashHelp(LVSITE *s, int kind, void *arg) {
  int id = -1;
  if (kind == 0 || kind == 2) id = int(reinterpret_cast<uintptr_t>(arg) & 0xFFFF);
  else if (kind == 4 && arg) id = *reinterpret_cast<const WORD *>(static_cast<const BYTE *>(arg) + 4);
  else return 0;
  // These are the registered tool names, not the profile sections: "PixelStorm" has no space here
  // but has one in kSection.
  static const char *const kNames[4] = {"Gravity", "Wind", "WashOut", "PixelStorm"};
  for (int k = 0; k < 4; ++k)
    if (LVGetRegToolIDNumber(s, kNames[k]) == id) {
      LVCallStandardHelp(s, LvThisModule(), UINT(20000 + k));
      return 0;
    }
  return -1;
}

LVEXPORT int WashTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  WashData *d = Data(s, t);
  if (!d) return 0;
  // The field buffers are released here and not in WashProcessEnd, which ends only the host
  // context, so they can serve several runs.
  if (d->allocated) d->flow.Free();
  d->allocated = 0;
  const char *sec = kSection[d->tool & 3];
  ClampAll(d);
  LVWriteProfileInt(s, sec, "X", d->P[1]);
  LVWriteProfileInt(s, sec, "Y", d->P[0]);
  LVWriteProfileInt(s, sec, "BX", d->P[3]);
  LVWriteProfileInt(s, sec, "BY", d->P[2]);
  if (d->tool != 0) LVWriteProfileInt(s, sec, "A", d->P[6]);
  LVWriteProfileInt(s, sec, "F", d->P[4]);
  LVWriteProfileInt(s, sec, "FI", d->seed);
  LVWriteProfileInt(s, sec, "I", d->P[5]);
  return 0;
}

LVEXPORT int WashSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  WashData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!value) return 256;
  if (index) return 97;
  if (id >= 0 && id <= 6) {
    // Pane message for each parameter id. ToolDlgProc's kParam table is the inverse for 1037 to
    // 1041, so the two must change together.
    static const UINT kMsg[7] = {1039, 1038, 1041, 1040, 1042, 1043, 1037};
    const int v = ClampParam(d->tool, id, *static_cast<int *>(value));
    // With a pane open the value travels as a message and ToolDlgProc stores it, which keeps
    // control and parameter in step; without one it is stored directly.
    if (d->pane) {
      LVSendMessageToPane(s, d->pane, kMsg[id], WPARAM(v), (id == 4 || id == 5) ? 0 : 1);
    } else {
      d->P[id] = v;
      // P[4] and P[5] do not shape the field: one is tested at the start of each run, the other at
      // each pixel fetch.
      if (id != 4 && id != 5) d->changed = 1;
    }
    return 0;
  }
  const int e = LVDefSetParameter(s, t, id, index, value);
  // Worked out again after any other parameter is set, since areaKind and edgeWidth come in this
  // way. Kind 2 with a non-zero edge width blocks the run.
  d->mayRun = !((d->areaKind & 0xFFFF) == 2 && d->edgeWidth != 0);
  return e;
}

LVEXPORT int WashGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *out) {
  WashData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!out) return 256;
  if (id != LVSP_OUTFRG) return 96;
  if (index) return 97;
  if ((d->areaKind & 0xFFFF) == 4) return LVCopyParameter(s, out, &d->selection, LVPT_FRAGMENT, 0);
  FRAGMENT *f = nullptr;
  if (d->selection && d->input) {
    LVRECT r = {0, 0, d->input->GetW(), d->input->GetH()};
    // An inverted selection keeps the whole input as its rectangle instead of the fragment's
    // bounds.
    if (!IsFrgInverted(d->selection)) GetFragmentBoundRect(d->selection, &r);
    ClampAll(d);
    const RECT E = Margins(d);
    // Only the size grows; the left and top margins enter the position through Place.
    r.width += E.left + E.right;
    r.height += E.top + E.bottom;
    f = CreateRectFrg(&r, 0);
  }
  const int e = LVCopyParameter(s, out, &f, LVPT_FRAGMENT, 0);
  if (f) DeleteFragment(f);
  return e;
}

LVEXPORT int WashProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (WashData *d = Data(s, t)) GP_End(&d->context);
  return 0;
}

LVEXPORT int WashProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  WashData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  ClampAll(d);  // values written straight into the instance
  const int *P = d->P;
  // srand has to come before Alloc and Scatter, which already draw numbers, and before the rows,
  // which go on drawing from the same sequence.
  if (!P[4]) d->seed = int(GetTickCount());
  srand(unsigned(d->seed));
  if (int e = GP_Begin(s, t, &d->context, d->areaKind & 0xFFFF, d->selection, d->offsets, nullptr)) {
    WashProcessEnd(s, t);
    return e;
  }
  // Strength across the main direction, from both percentages: 50 and 50 give 12. The minimum of 1
  // keeps some movement, and Margins uses the same formula so that the room fits.
  d->a = std::max(std::abs(P[3] * P[2] / 200), 1);
  wash::Flow &f = d->flow;
  wash::Spacing(d->tool == 1, P[0], P[1], &d->sx, &d->sy);
  if (d->tool == 1) {
    // Horizontal bounds lie on one side of zero, so Wind smears one way only, while the vertical
    // ones below are symmetric.
    f.bounds[0] = P[6] ? 0 : -P[2], f.bounds[2] = P[6] ? P[2] : 0;
    f.bounds[1] = -d->a, f.bounds[3] = d->a;
  } else {
    f.bounds[0] = -d->a, f.bounds[2] = d->a;
    f.bounds[1] = 0, f.bounds[3] = P[2];
  }
  // Spacing and factors must be in place before Alloc or Scatter, because Grid derives the cell
  // counts from them.
  f.gx = d->sx, f.gy = d->sy;
  Factors(d, &f.S, &f.C);
  const int W = d->context.out.width, H = d->context.out.height;
  const bool same = d->allocated && d->allocW == W && d->allocH == H;
  const bool freeze = P[4] != 0;
  int ok = 1;
  HCURSOR old = nullptr;
  if (!(same && !d->changed && !freeze && d->tool != 2)) {
    old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // A kept row field still holds control rows of the previous run, which would leak into the
    // first rows. A frozen seed therefore rebuilds Gravity and Wind from scratch to repeat the
    // same picture, while a frozen Wash Out simply keeps its scatter, as its rows draw nothing.
    if (!same || d->changed || (freeze && d->tool != 2)) {
      f.Free();
      // The width with its extra 10 must match the one WashPreprocessRow passes to Flow::Row,
      // since the buffers are sized for it.
      ok = f.Alloc(d->tool, W + 10, H + 10);
    } else if (d->tool == 2 && !freeze) {
      f.Scatter(W + 10, H + 10);
    }
    SetCursor(old);
  }
  if (!ok) {
    // Alloc has already freed its partial buffers; clearing the flag makes the next run allocate
    // afresh.
    d->allocated = 0;
    WashProcessEnd(s, t);
    return LVE_MEMORY;
  }
  d->allocated = 1, d->allocW = W, d->allocH = H;
  d->changed = 0;
  Place(d);
  d->rowCounter = 0;
  return 0;
}

LVEXPORT int StormProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  WashData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  ClampAll(d);
  if (!d->P[4]) d->seed = int(GetTickCount());
  srand(unsigned(d->seed));
  if (int e = GP_Begin(s, t, &d->context, d->areaKind & 0xFFFF, d->selection, d->offsets, nullptr)) {
    WashProcessEnd(s, t);
    return e;
  }
  // Here sy and sx are the limits of the random throw, not grid spacings. P[0] = 100 and P[1] = 50
  // give 100 along and 25 across.
  d->sy = d->P[0];
  d->sx = d->P[1] * d->P[0] / 200;
  Factors(d, &d->flow.S, &d->flow.C);
  Place(d);
  return 0;
}

// X and Y are sixteenths of a pixel. P[5] chooses subpixel sampling; otherwise the shift rounds
// down, so -1 falls in pixel -1 where a division would give 0.
static void Fetch(WashData *d, int e, int X, int Y) {
  if (d->P[5]) GP_GetPixSub(&d->context, e, X, Y);
  else GP_GetPix(&d->context, e, X >> 4, Y >> 4);
}

LVEXPORT int WashPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  WashData *d = Data(s, t);
  if (!d || !d->context.row || !d->flow.DX) return 0;
  GP_CONTEXT *c = &d->context;
  // Must run exactly once for each output row, in order, even though y is not used for it: the
  // call advances the control rows.
  d->flow.Row(c->out.width + 10, d->rowCounter++);
  const int r16 = 16 * (y - c->affected.y - d->offsets[1]);
  const int n = std::min(c->out.width, d->flow.resultLen);
  for (int e = 0; e < n; ++e) {
    const int x16 = 16 * (d->offsets[0] + e);
    // Field values count in eighths of the spacing: DY = 50 with sy = 87 gives 543 sixteenths,
    // just under 34 pixels.
    Fetch(d, e, x16 + int(int64_t(d->flow.DX[e]) * d->sx / 8), r16 + int(int64_t(d->flow.DY[e]) * d->sy / 8));
  }
  return LVInsertProcessedRow(s, t, y, c->row, c->inserter);
}

LVEXPORT int WOutPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  WashData *d = Data(s, t);
  if (!d || !d->context.row || !d->flow.DX) return 0;
  GP_CONTEXT *c = &d->context;
  const wash::Flow &f = d->flow;
  const int r16 = 16 * (y - c->affected.y - d->offsets[1]);
  const int Ry = r16 - 8 * c->out.height;
  // Cell size in sixteenths, the unit of u and v.
  const int cw = 16 * d->sx, chh = 16 * d->sy;
  for (int e = 0; e < c->out.width; ++e) {
    const int x16 = 16 * (d->offsets[0] + e);
    const int Rx = 16 * e - 8 * c->out.width;
    // the point turned into the grid's frame, kept inside the grid
    const int u = std::max(int((int64_t(Rx) * f.C + int64_t(Ry) * f.S) / 1024) + f.boxW8, 0);
    const int v = std::max(int((int64_t(Ry) * f.C - int64_t(Rx) * f.S) / 1024) + f.boxH8, 0);
    // Stops four short of the end so that col + 3 and q + 3 stay inside the grid: 10 columns allow
    // col up to 6.
    const int col = std::min(u / cw, f.cols - 4), q = std::min(v / chh, f.rows - 4);
    const int tx = (u % cw) * 100 / cw, ty = (v % chh) * 100 / chh;
    int gxv[4], gyv[4];
    // Sixteen samples per pixel: each of four columns is interpolated down the rows at ty, then
    // the four results across at tx.
    for (int k = 0; k < 4; ++k) {
      const int *X = f.DX, *Yg = f.DY;
      auto at = [&](int r) { return size_t(q + r) * size_t(f.cols) + size_t(col + k); };
      gxv[k] = wash::LookupCubic(X[at(0)], X[at(1)], X[at(2)], X[at(3)], ty);
      gyv[k] = wash::LookupCubic(Yg[at(0)], Yg[at(1)], Yg[at(2)], Yg[at(3)], ty);
    }
    const int DX = int(int64_t(wash::LookupCubic(gxv[0], gxv[1], gxv[2], gxv[3], tx)) * d->sx / 8);
    const int DY = int(int64_t(wash::LookupCubic(gyv[0], gyv[1], gyv[2], gyv[3], tx)) * d->sy / 8);
    // The shift was found in the grid's frame, so it is turned back by the inverse rotation. It is
    // subtracted, so the source lies against the shift and the picture moves along it.
    Fetch(d, e, x16 - int((int64_t(DX) * f.C - int64_t(DY) * f.S) / 1024),
          r16 - int((int64_t(DY) * f.C + int64_t(DX) * f.S) / 1024));
  }
  return LVInsertProcessedRow(s, t, y, c->row, c->inserter);
}

LVEXPORT int StormPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  WashData *d = Data(s, t);
  if (!d || !d->context.row) return 0;
  GP_CONTEXT *c = &d->context;
  const int r16 = 16 * (y - c->affected.y - d->offsets[1]);
  const int S = d->flow.S, C = d->flow.C;
  for (int e = 0; e < c->out.width; ++e) {
    const int x16 = 16 * (d->offsets[0] + e);
    int X = x16, Y = r16;
    // P[2] is the percentage of pixels thrown: 1 passes only for a remainder of 0, 100 passes for
    // every remainder. The others are read from their own place.
    if (rand() % 100 <= d->P[2] - 1) {
      const int dd = (rand() % std::max(d->sy, 1)) * 10;
      // The across range can be 0, for instance when P[1] is 0, and must not reach the modulo.
      const int w = d->sx ? (rand() % d->sx) * 10 : 0;
      // Turns the throw by the angle. At angle 0, where S = 0 and C = 1024, this is x16 + w and
      // r16 - dd.
      X = x16 + (dd * S + w * C) / 1024;
      Y = r16 - (dd * C - w * S) / 1024;
    }
    Fetch(d, e, X, Y);
  }
  return LVInsertProcessedRow(s, t, y, c->row, c->inserter);
}

LVEXPORT INT_PTR ToolDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  WashData *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
  auto edit = [&](int id, int v) { SetDlgItemInt(window, id + shift, UINT(v), TRUE); };
  switch (msg) {
    case WM_PANEATTACH: {
      d->paneWindow = window;
      d->pane = reinterpret_cast<LVPANEGROUP *>(lp);
      // The shift taken at the top came from the pane known before this message, so it is fetched
      // again for the new one.
      const int sh = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
      auto range = [&](int id, int lo, int hi) {
        SendMessageA(GetDlgItem(window, id + sh), CTLKIT_SETINTRANGE, WPARAM(lo), LPARAM(hi));
      };
      // The control ranges repeat the limits in ClampParam and should be changed along with them.
      range(104, 1, 100);
      range(103, 0, 100);
      range(102, d->tool == 0 ? -100 : 1, 100);
      if (d->tool != 3) range(101, 0, 100);
      if (d->tool >= 2) range(105, -180, 180);
      if (d->pane) {
        // The current values go out as the same messages WashSetParameter uses, so the handlers
        // below fill the controls.
        LVSendMessageToPane(s, d->pane, 1040, WPARAM(d->P[3]), 1);
        LVSendMessageToPane(s, d->pane, 1041, WPARAM(d->P[2]), 1);
        LVSendMessageToPane(s, d->pane, 1038, WPARAM(d->P[1]), 1);
        LVSendMessageToPane(s, d->pane, 1039, WPARAM(d->P[0]), 1);
        LVSendMessageToPane(s, d->pane, 1042, WPARAM(d->P[4]), 0);
        LVSendMessageToPane(s, d->pane, 1043, WPARAM(d->P[5]), 0);
        LVSendMessageToPane(s, d->pane, 1037, WPARAM(d->P[6]), 1);
      }
      char text[64] = {};
      if (LoadStringA(LvThisModule(), UINT(400 + d->tool), text, sizeof text)) SetWindowTextA(window, text);
      return 1;
    }
    case WM_PANEDETACH:
      d->paneWindow = nullptr;
      d->pane = nullptr;
      return 1;
    case 1037:
    case 1038:
    case 1039:
    case 1040:
    case 1041: {
      static const int kParam[5] = {6, 1, 0, 3, 2};
      static const int kCtl[5] = {105, 103, 104, 101, 102};
      const int id = kParam[msg - 1037], ctl = kCtl[msg - 1037];
      int v = ClampParam(d->tool, id, int(wp));
      // For Wind, parameter 6 is a check box whose caption follows its state, not a number field.
      if (msg == 1037 && d->tool == 1) {
        SetCheck(d, 105, v);
        char text[64] = {};
        if (LoadStringA(LvThisModule(), v ? 404 : 405, text, sizeof text)) SetDlgItemTextA(window, 105 + shift, text);
      } else if (lp && d->tool == 3 && ctl == 101) {
        // Pixel Storm's pane has no control 101: nothing to show the value in, and what a
        // read-back of it gives is 0 (the id, shifted, may be another pane's control, which
        // the value must not overwrite)
        v = ClampParam(d->tool, id, 0);
      } else if (lp && !(msg == 1037 && d->tool == 0)) {
        // Writes the value and reads it back, so the parameter ends up as what the control really
        // shows. Messages with lp 0 skip this, which leaves text the user is typing alone.
        edit(ctl, v);
        BOOL ok = FALSE;
        const int back = int(GetDlgItemInt(window, ctl + shift, &ok, TRUE));
        v = ClampParam(d->tool, id, ok ? back : 0);
      }
      d->P[id] = v;
      d->changed = 1;
      LVPreview_Refresh(s, user->tool);
      return 1;
    }
    // These two switches neither mark the field as changed nor refresh the preview.
    case 1042:
    case 1043:
      d->P[msg == 1042 ? 4 : 5] = wp != 0;
      SetCheck(d, msg == 1042 ? 106 : 107, wp != 0);
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wp) - shift;
      // Control 105 is an edit field only for Wash Out and Pixel Storm; Wind's check box is
      // handled further down.
      if (id >= 101 && id <= 105 && !(id == 105 && d->tool < 2) && HIWORD(wp) == EN_CHANGE) {
        BOOL ok = FALSE;
        const int v = int(GetDlgItemInt(window, id + shift, &ok, TRUE));
        // Text that is no number, such as an emptied field, leaves the old value in force.
        if (!ok) return 1;
        if (id == 101) d->P[3] = ClampParam(d->tool, 3, v);
        if (id == 102) d->P[2] = ClampParam(d->tool, 2, v);
        // Sent with lp 0, so the 1038 handler clamps and stores the value without rewriting the
        // field, which would raise another EN_CHANGE.
        if (id == 103 && d->pane) LVSendMessageToPane(s, d->pane, 1038, WPARAM(v), 0);
        if (id == 104 && d->pane) LVSendMessageToPane(s, d->pane, 1039, WPARAM(v), 0);
        if (id == 105) d->P[6] = ClampParam(d->tool, 6, v);
        d->changed = 1;
        LVPreview_Refresh(s, user->tool);
        return 1;
      }
      // The click goes through message 1037 so that the flag, the caption and the preview are
      // updated in one place.
      if (id == 105 && d->tool == 1) {
        if (d->pane)
          LVSendMessageToPane(s, d->pane, 1037, IsDlgButtonChecked(window, 105 + shift) == BST_CHECKED, 1);
        return 1;
      }
      if (id == 106 || id == 107) {
        d->P[id == 106 ? 4 : 5] = IsDlgButtonChecked(window, id + shift) == BST_CHECKED;
        return 1;
      }
      return 0;
    }
  }
  return 0;
}

}  // extern "C"
