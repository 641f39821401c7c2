// burstfx: the accident deformations. The explosions (Burst, Blot, Splash) push the
// selection outward from its centre, the collapses (EarthQuake, QuickSands, Black Hole) pull
// it inward; Burst, Blot, EarthQuake and QuickSands follow a table of random peaks around
// the circle, Splash and Black Hole move single random pixels.
#include <ctlkit.h>
#include <fxframe.h>
#include <gpini.h>
#include <gpoutfrg.h>
#include <hostsel.h>
#include <psclamp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "burstcore.h"

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

// One instance's block. Parameters sit at the offsets listed in kParams; AccidProcessBegin turns
// them into the run's fields (radius, offsets, peak table), which AccidPreprocessRow reads for
// each row. The pane fields are set only while a settings pane is attached, and they decide
// whether a changed setting goes through the dialog or straight into the block.
struct AccidData {
  int freeze;       // 0
  int interpolate;  // 1
  int peaks;        // 2: peaks, or involve for Splash and Black Hole
  int maximum;      // 3: maximum, or size
  int dispersion;   // 4
  int pad0;
  FRAGMENT *selection;  // -6 and -8
  WA *input;            // -4
  int areaKind;         // -7
  int mayRun;           // -12
  int edgeWidth;        // -13
  int pad1;
  POINT centres[2];  // -23
  int value59;
  // standard parameters the tool does not use itself, at aligned offsets of its own
  int noProgress, outFlags, outOption;
  WA *source, *sourceMask;
  // the run
  int kind;
  // Radius in sixteenths of a pixel. AccidMargins keeps it at 16 or more, so rand() % R16 in the
  // row pass never divides by zero.
  int R16;
  // Shift between the row's cells and the output rectangle: the row pass adds [0] to the cell
  // number and subtracts [1] from the row number.
  int offsets[2];
  int tableW, tableH;
  int seed;
  // Entries per half turn, so the table has 2n entries in use. It must match the table, since
  // TableIndex scales the angle by it.
  int n;
  int *table;
  int changed;
  LVPANEGROUP *pane;
  HWND paneWindow;
  LVSITE *site;
  GP_CONTEXT context;
};

// Indexed by kind, in the same order as kTools. Each name is both the profile section of the
// settings and the registered tool name that AccidHelp looks up, so renaming one loses saved
// settings and breaks its help.
const char *const kNames[6] = {"Burst", "Blot", "Splash", "EarthQuake", "QuickSands", "BlackHole"};

const fx::TypeArrays kArrays = {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                                {6, 6, 6, 6, 6, 6, 6},
                                {0x10010, 0x10010, 0x10010, 0x10010, 0x10010, 0x10010, 0x10010}};
// Parameter offsets are stored as WORDs; the static_assert below kTools keeps the block under 64
// KB so that none is cut off.
#define OFF(f) WORD(offsetof(AccidData, f))
const LVPARAMDEF kP0 = {0, 0, 1, 1, 2, OFF(freeze), 0};
const LVPARAMDEF kP1 = {1, 0, 1, 1, 2, OFF(interpolate), 0};
const LVPARAMDEF kP2 = {2, 0, 1, 1, 2, OFF(peaks), 0};
const LVPARAMDEF kP3 = {3, 0, 1, 1, 2, OFF(maximum), 0};
const LVPARAMDEF kP4 = {4, 0, 1, 1, 2, OFF(dispersion), 0};
const LVPARAMDEF kOutFrg = {LVSP_OUTFRG, 0, LVPT_FRAGMENT, 1, 0x1C, OFF(selection), 0};
// Shares its field with kOutFrg: whichever of the two is set last is the selection the run works
// on.
const LVPARAMDEF kSel = {LVSP_INFRG, 0, LVPT_FRAGMENT, 1, 0x18, OFF(selection), 0};
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, 0, OFF(input), 0};
const LVPARAMDEF kKind = {LVSP_OUTMODE, 0, 2, 1, 2, OFF(areaKind), 0};
const LVPARAMDEF kMayRun = {LVSP_CANRUN, 0, 0, 1, 0, OFF(mayRun), 0};
const LVPARAMDEF kEdge = {LVSP_SMOOTHEDGE, 0, 1, 1, 2, OFF(edgeWidth), 0};
const LVPARAMDEF kCentres = {-23, 0, 8, 2, 0, OFF(centres), 0};
const LVPARAMDEF k59 = {59, 0, 2, 1, 0, OFF(value59), 0};
const LVPARAMDEF kNoProgress = {LVSP_NOPROGRESS, 0, 0, 1, 0, OFF(noProgress), 0};
const LVPARAMDEF kOutFlags = {LVSP_OUTFLAGS, 0, 1, 1, 0, OFF(outFlags), 0};
const LVPARAMDEF kOutOption = {LVSP_OUTOPTION, 0, 0, 1, 0, OFF(outOption), 0};
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(source), 0};
const LVPARAMDEF kSrcMask = {LVSP_SRCMASKWA, 0, LVPT_WA, 1, 0, OFF(sourceMask), 0};
// Has no field of its own (offset 0): AccidSetParameter and AccidGetParameter answer id 55 before
// any default handling could touch the block.
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_SET | LVPF_GET, 0, 0};
const LVPARAMDEF *const kParams[] = {&kCopy, &kP0,   &kP1,         &kP2,      &kP3,        &kP4,  &kOutFrg,  &kSel,
                                     &kIn,   &kKind,       &kMayRun,  &kEdge,      &kCentres, &k59,
                                     &kNoProgress, &kOutFlags, &kOutOption, &kSrc, &kSrcMask, nullptr};
const LVPANEDEF kPane[6] = {{100, 0, 9, 300, 100}, {101, 0, 9, 300, 101}, {102, 0, 9, 300, 102},
                            {103, 0, 9, 300, 103}, {104, 0, 9, 300, 104}, {105, 0, 9, 300, 105}};
const LVPANEDEF *const kPanes[6][2] = {{&kPane[0], nullptr}, {&kPane[1], nullptr}, {&kPane[2], nullptr},
                                       {&kPane[3], nullptr}, {&kPane[4], nullptr}, {&kPane[5], nullptr}};
// Derives the ids from the kind: kind 5 gets 150, 10005 and 250. The six tools share one parameter
// list and one block layout, and differ in ids and pane.
#define TOOL(k)                                                                                               \
  {0x210, DWORD(100 + 10 * (k)), DWORD(10000 + (k)), DWORD(200 + 10 * (k)), WORD(sizeof(AccidData)), 0x78, \
   kArrays.fragment, kArrays.method, kArrays.caps, kParams, kPanes[k]}
const LVTOOLDESC kTools[6] = {TOOL(0), TOOL(1), TOOL(2), TOOL(3), TOOL(4), TOOL(5)};
static_assert(sizeof(AccidData) < 0x10000);

// The constructor of this static object runs while the module loads, so the multiplication table
// is set up before an exported function can be called.
struct Load {
  Load() { GP_InitMulTable(); }
} load;

AccidData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<AccidData *>(LVGetDataAddress(s, t)) : nullptr; }

// The kinds that move single random pixels. They have no peak table and no dispersion setting, and
// their parameter 2 is a percentage instead of a number of peaks.
bool PixelKind(int kind) { return kind == 2 || kind == 5; }

// Each value held to its pane's range.
int ClampParam(int kind, int id, int v) {
  // The range of id 2 depends on the kind: 400 stays 400 for Burst but becomes 100 for Splash,
  // where it is a chance in percent. Ids without a case come back unchanged.
  switch (id) {
    case 0:
    case 1: return v != 0;
    case 2: return Clamped(v, 1, PixelKind(kind) ? 100 : 1000);
    case 3:
    case 4: return Clamped(v, 1, 100);
  }
  return v;
}

// The array is in the order of the parameter ids, since the loop index doubles as the id. d->kind
// must already be set, because it selects the range.
void ClampAll(AccidData *d) {
  int *v[5] = {&d->freeze, &d->interpolate, &d->peaks, &d->maximum, &d->dispersion};
  for (int id = 0; id < 5; ++id) *v[id] = ClampParam(d->kind, id, *v[id]);
}

burst::Setup SetupOf(const AccidData *d) {
  burst::Setup s;
  s.kind = d->kind, s.peaks = d->peaks, s.maximum = d->maximum, s.dispersion = d->dispersion;
  return s;
}

// Stores the kind first, as both the profile section and the clamping depend on it. The seed is
// loaded along with the freeze switch, so a frozen pattern comes back in a later session.
int Init(LVSITE *s, LVTOOLINSTANCE *t, int kind) {
  AccidData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->kind = kind;
  d->site = s;
  const char *sec = kNames[kind];
  d->freeze = LVGetProfileInt(s, sec, "F", 0);
  d->seed = LVGetProfileInt(s, sec, "FI", 0);
  d->interpolate = LVGetProfileInt(s, sec, "I", 1);
  d->peaks = LVGetProfileInt(s, sec, "Num", 16);
  d->maximum = LVGetProfileInt(s, sec, "Max", 50);
  d->dispersion = LVGetProfileInt(s, sec, "Rnd", 50);
  ClampAll(d);
  d->value59 = 0;
  d->mayRun = 1;
  return 0;
}

// Clears pointer and size together, so a second call does nothing and the row pass can tell from
// the null pointer that there is no table.
void FreeTable(AccidData *d) {
  if (d->table) GlobalFree(d->table);
  d->table = nullptr;
  d->n = 0;
}

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) {
  for (const LVTOOLDESC &t : kTools) LVRegisterTool(s, &t);
  return 0;
}

LVEXPORT int BurstInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 0); }
LVEXPORT int BlotInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 1); }
LVEXPORT int SplashInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 2); }
LVEXPORT int EarthquakeInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 3); }
LVEXPORT int QuicksandsInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 4); }
LVEXPORT int BlackHoleInit(LVSITE *s, LVTOOLINSTANCE *t) { return Init(s, t, 5); }

// Takes the tool id from the low word of arg (kinds 0 and 2) or from the WORD at byte 4 of the
// structure it points to (kind 4). The id is then matched against the ids registered under kNames,
// and tool k opens topic 20000 + k; -1 means no match.
LVEXPORT int AccidHelp(LVSITE *s, int kind, void *arg) {
  int id = -1;
  if (kind == 0 || kind == 2) id = int(reinterpret_cast<uintptr_t>(arg) & 0xFFFF);
  else if (kind == 4 && arg) id = *reinterpret_cast<const WORD *>(static_cast<const BYTE *>(arg) + 4);
  else return -1;
  for (int k = 0; k < 6; ++k)
    if (LVGetRegToolIDNumber(s, kNames[k]) == id) {
      LVCallStandardHelp(s, LvThisModule(), UINT(20000 + k));
      return 0;
    }
  return -1;
}

LVEXPORT int AccidTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  AccidData *d = Data(s, t);
  if (!d) return 0;
  FreeTable(d);
  // Parameters can be stored without going through ClampParam, so they are held to their ranges
  // again before they reach the profile.
  ClampAll(d);
  const char *sec = kNames[d->kind % 6];
  LVWriteProfileInt(s, sec, "Num", d->peaks);
  LVWriteProfileInt(s, sec, "Max", d->maximum);
  LVWriteProfileInt(s, sec, "F", d->freeze);
  LVWriteProfileInt(s, sec, "FI", d->seed);
  LVWriteProfileInt(s, sec, "I", d->interpolate);
  if (!PixelKind(d->kind)) LVWriteProfileInt(s, sec, "Rnd", d->dispersion);
  return 0;
}

LVEXPORT int AccidSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  AccidData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (id == 55) return 0;
  if (!value) return 256;
  if (index) return 97;
  if (id >= 0 && id <= 4) {
    // Pane messages by parameter id: ids 2, 3, 4 map to 1037 to 1039, and the two switches 0 and 1
    // to 1040 and 1041.
    static const UINT kMsg[5] = {1040, 1041, 1037, 1038, 1039};
    const int v = ClampParam(d->kind, id, *static_cast<int *>(value));
    // With the pane open the value goes through the dialog, whose handler stores it and updates
    // the control; writing the field here alone would leave the old value on display.
    if (d->pane) {
      LVSendMessageToPane(s, d->pane, kMsg[id], WPARAM(v), 0);
    } else {
      int *f[5] = {&d->freeze, &d->interpolate, &d->peaks, &d->maximum, &d->dispersion};
      *f[id] = v;
      if (id >= 2) d->changed = 1;
    }
    return 0;
  }
  const int e = LVDefSetParameter(s, t, id, index, value);
  // Recomputed after each default set, because the area kind and the edge width may arrive in
  // either order. Kind 2 with edge width 3 gives 0; with edge width 0 it gives 1.
  d->mayRun = !((d->areaKind & 0xFFFF) == 2 && d->edgeWidth != 0);
  return e;
}

LVEXPORT int AccidGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *out) {
  AccidData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!out) return 256;
  if (id == 55) {  // the preview's copy takes the settings (and a frozen seed)
    LVTOOLINSTANCE *other = *static_cast<LVTOOLINSTANCE **>(out);
    // Only an instance of the same tool is accepted: the ranges and the meaning of parameter 2
    // differ between kinds.
    if (!other || LVGetToolID(s, other) != LVGetToolID(s, t)) return LVE_BADARG;
    AccidData *o = Data(s, other);
    o->freeze = d->freeze, o->interpolate = d->interpolate, o->peaks = d->peaks;
    o->maximum = d->maximum, o->dispersion = d->dispersion, o->seed = d->seed;
    o->changed = 1;
    return 0;
  }
  if (id != LVSP_OUTFRG) return 96;
  if (index) return 97;
  // For area kind 4 the selection itself is the output shape; the other kinds report a rectangle
  // grown by the margins.
  if ((d->areaKind & 0xFFFF) == 4) return LVCopyParameter(s, out, &d->selection, LVPT_FRAGMENT, 0);
  LVRECT r;
  const bool any = SelectionOutRect(d->selection, d->input, &r);
  if (any) {
    ClampAll(d);
    // Burst at maximum 50 on 200 x 200: the radius is 141 pixels, the margins are 142 at each side
    // and 141 above and below, so the result is 484 x 482. The collapses have zero margins and
    // keep the size.
    const burst::Margins m = burst::AccidMargins(SetupOf(d), r.width, r.height);
    r.width += m.left + m.right;
    r.height += m.top + m.bottom;
  }
  return CopyRectFragment(s, out, any ? &r : nullptr);
}

// Ends the pixel context only. The peak table stays until the next run replaces it or
// AccidTerminate frees it.
LVEXPORT int AccidProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (AccidData *d = Data(s, t)) GP_End(&d->context);
  return 0;
}

LVEXPORT int AccidProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  AccidData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  ClampAll(d);  // values written straight into the instance
  // The seed is kept after the run even when not frozen, so switching freeze on afterwards repeats
  // the pattern of the last run rather than starting a new one.
  if (!d->freeze) d->seed = int(GetTickCount());
  srand(unsigned(d->seed));
  // GP_End is called on this failure too, so that whatever GP_Begin had already set up in the
  // context is closed.
  if (int e = GP_Begin(s, t, &d->context, d->areaKind & 0xFFFF, d->selection, d->offsets, nullptr)) {
    GP_End(&d->context);
    return e;
  }
  const GP_CONTEXT &c = d->context;
  const burst::Margins m = burst::AccidMargins(SetupOf(d), c.affected.width, c.affected.height);
  d->R16 = m.R16;
  d->centres[0] = {c.affected.x + c.affected.width / 2, c.affected.y + c.affected.height / 2};
  d->centres[1] = {c.out.x + c.out.width / 2, c.out.y + c.out.height / 2};
  // Splash and Black Hole draw their random numbers in the row pass and need only the radius and
  // the centres.
  if (PixelKind(d->kind)) return 0;
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  d->tableW = c.out.width, d->tableH = c.out.height;
  FreeTable(d);
  // For an output 200 wide and 16 peaks: N = 210 gives angles 3926 and 3915, so 15708 / 11 + 1 =
  // 1429 entries, cut to 16 x 89 = 1424 per half turn.
  const int n = burst::TableEntries(c.out.width + 10, d->peaks);
  // GMEM_FIXED makes the handle the pointer itself, which is why FreeTable can hand the pointer to
  // GlobalFree.
  int *table = static_cast<int *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, (2 * size_t(n) + 4) * sizeof(int)));
  if (!table) {
    GP_End(&d->context);
    SetCursor(old);
    return LVE_MEMORY;
  }
  // Draws from the generator seeded above; another rand() call in between would change what a
  // frozen seed produces.
  burst::FillPeakTable(SetupOf(d), d->R16, n, table, [] { return rand(); });
  d->table = table, d->n = n;
  d->changed = 0;
  SetCursor(old);
  return 0;
}

LVEXPORT int AccidPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int row) {
  AccidData *d = Data(s, t);
  if (!d || !d->context.row) return 0;
  GP_CONTEXT *c = &d->context;
  if (!PixelKind(d->kind) && !d->table) return 0;
  const int W = c->affected.width, H = std::max(c->affected.height, 1);
  const int ow = c->out.width, oh = c->out.height;
  const int r = row - c->affected.y - d->offsets[1];
  // Half the diagonal of a W x W square in sixteenths: W = 200 gives 2262, about 141 pixels.
  // Displace takes it as the reference radius, so a peak of u = 2256 reads from about half the
  // distance and pushes the picture outward.
  const int R0 = int(std::sqrt(128.0 * double(W) * double(W)));
  // Sixteenths from the centre, 16 for each row: in an output 100 high, row 0 is at -800, which is
  // 50 pixels above the centre.
  const int y = (2 * r - oh) * 8;
  // Scaled to the width so that distances in a non-square selection are measured on a circle. Only
  // the distance uses it; the direction and the final position use y.
  const int yp = MulDiv(y, W, H);
  for (int k = 0; k < c->rowCells; ++k) {
    int x = (2 * (d->offsets[0] + k) - ow) * 8;
    // Here the cell has reached the right edge of the output rectangle, since x is 16 times its
    // distance from the middle.
    if (x >= 8 * ow) break;
    int yy = y;
    // The centre has no direction and stays where it is.
    if (!(x == 0 && yp == 0)) {
      bool move = true;
      int u = 0;
      if (PixelKind(d->kind)) {
        // Moves a pixel with a chance of d->peaks percent: at 16 the draws 0 to 15 move it, at 100
        // each one does.
        if (rand() % 100 > d->peaks - 1) move = false;
        else u = rand() % d->R16, u = d->kind == 5 ? -u : u;
      } else {
        u = d->table[burst::TableIndex(x, y, d->n)];
      }
      if (move) burst::Displace(&x, &yy, yp, u, R0);
    }
    // Back from the centre to the corner of the affected area, plus half a pixel: with W = 200, x
    // = 0 becomes 1608, and >> 4 then picks column 100.
    const int sx = x + 8 * W + 8, sy = yy + 8 * H + 8;
    if (d->interpolate) GP_GetPixSub(c, k, sx, sy);
    else GP_GetPix(c, k, sx >> 4, sy >> 4);
  }
  return LVInsertProcessedRow(s, t, row, c->row, c->inserter);
}

LVEXPORT INT_PTR ToolDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  AccidData *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  // Control ids in the window are offset by the pane's shift. It is 0 until the pane is known, so
  // WM_PANEATTACH works it out again after setting d->pane.
  const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
  switch (msg) {
    case WM_PANEATTACH: {
      d->paneWindow = window;
      d->pane = fx::AttachedPane(s, window, user, lp);
      const int sh = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
      auto range = [&](int id, int lo, int hi) {
        SendMessageA(GetDlgItem(window, id + sh), CTLKIT_SETINTRANGE, WPARAM(lo), LPARAM(hi));
      };
      range(101, 1, 100);
      if (!PixelKind(d->kind)) range(107, 1, 100);
      range(103, 1, PixelKind(d->kind) ? 100 : 1000);
      // The dialog sends itself the messages AccidSetParameter uses, so one handler fills the
      // controls. d->pane has to be set first, because that handler takes the shift from it.
      SendMessageA(window, 1037, WPARAM(d->peaks), 0);
      SendMessageA(window, 1038, WPARAM(d->maximum), 0);
      if (!PixelKind(d->kind)) SendMessageA(window, 1039, WPARAM(d->dispersion), 0);
      SendMessageA(window, 1040, WPARAM(d->freeze), 0);
      SendMessageA(window, 1041, WPARAM(d->interpolate), 0);
      return 1;
    }
    case WM_PANEDETACH:
      d->paneWindow = nullptr;
      d->pane = nullptr;
      return 1;
    case 1037:
    case 1038:
    case 1039: {
      static const int kCtl[3] = {103, 101, 107};
      int *field = msg == 1037 ? &d->peaks : msg == 1038 ? &d->maximum : &d->dispersion;
      const int id = msg == 1037 ? 2 : msg == 1038 ? 3 : 4;
      *field = ClampParam(d->kind, id, int(wp));
      const int ctl = kCtl[msg - 1037] + shift;
      SetDlgItemInt(window, ctl, UINT(*field), TRUE);
      BOOL ok = FALSE;
      // Read back because the control may have altered the text; the field then agrees with what
      // is shown. If the text can't be read, the clamped value stays.
      const int back = int(GetDlgItemInt(window, ctl, &ok, TRUE));
      if (ok) *field = ClampParam(d->kind, id, back);
      d->changed = 1;
      LVPreview_Refresh(s, user->tool);
      return 1;
    }
    case 1040:
    case 1041:
      (msg == 1040 ? d->freeze : d->interpolate) = wp != 0;
      CheckDlgButton(window, (msg == 1040 ? 105 : 106) + shift, wp ? BST_CHECKED : BST_UNCHECKED);
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wp) - shift;
      if ((id == 101 || id == 103 || id == 107) && HIWORD(wp) == EN_CHANGE) {
        BOOL ok = FALSE;
        const int v = int(GetDlgItemInt(window, id + shift, &ok, TRUE));
        // An empty or half-typed number leaves the last value in force.
        if (!ok) return 1;
        // The value is clamped but the text is not rewritten, so typing is not disturbed: an
        // entered 0 shows as 0 while 1 is stored.
        if (id == 101) d->maximum = ClampParam(d->kind, 3, v);
        if (id == 103) d->peaks = ClampParam(d->kind, 2, v);
        if (id == 107) d->dispersion = ClampParam(d->kind, 4, v);
        d->changed = 1;
        LVPreview_Refresh(s, user->tool);
        return 1;
      }
      if (id == 105 || id == 106) {
        (id == 105 ? d->freeze : d->interpolate) = IsDlgButtonChecked(window, id + shift) == BST_CHECKED;
        return 1;
      }
      return 0;
    }
    case WM_HELP: {
      // Splash has help topics of its own for the controls 101 and 103; the other kinds share one
      // set.
      const bool splash = d->kind == 2;
      const fx::HelpPair pairs[5] = {{101, DWORD(splash ? 14100 : 13900)},
                                     {107, 13901},
                                     {103, DWORD(splash ? 14101 : 13902)},
                                     {105, 13903},
                                     {106, 13904}};
      return fx::PaneHelp(s, d->pane, lp, pairs, 5) ? 1 : 0;
    }
  }
  return 0;
}

}  // extern "C"
