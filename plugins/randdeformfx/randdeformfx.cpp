// randdeformfx: Random Deformations. Every pixel of the selection is displaced by a row of
// randlib's fields (Excitation: random shifts with a grain; Erosion: the erosion field;
// Ripples: smooth waves) and fetched through the masked output library. A type pane swaps
// the three kinds' parameter panes, each kind keeping its own values.
#include <ctlkit.h>
#include <fxframe.h>
#include <gpini.h>
#include <gpoutfrg.h>
#include <hostsel.h>
#include <psclamp.h>
#include <randlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

// The parameter table below names these fields by byte offset, so a field can also be written
// without passing through this file's own checks; ClampCurrent brings such values back into range.
struct RDeformData {
  int type;    // 0 Excitation, 1 Erosion, 2 Ripples
  int horiz;   // horizontal grain, or the Erosion scale
  int vert;    // vertical grain
  int depth;
  int freeze;
  int pad0;
  FRAGMENT *selection;  // -6 and -8
  WA *input;            // -4
  int areaKind;         // -7
  int mayRun;           // -12
  int edgeWidth;        // -13
  int interpolate;      // 5
  int value59;
  // standard parameters the tool does not use itself, at aligned offsets of its own
  int noProgress, outFlags, outOption;
  WA *source, *sourceMask;
  // the run
  int offsets[2];
  // Size of the affected area the generator was last built for; another size forces a rebuild.
  int setupW, setupH;
  // Nonzero while state holds a built generator, which must be shut down before another is made in
  // its place.
  int ready;
  int initWord;
  int seed;
  int gen[3];  // horizontal, vertical, depth the generator was made with
  // Displacements for the current row, set by the Prepare calls and only cleared, not freed, by
  // this code.
  int16_t *hRow, *vRow;
  RANDSTATE state;
  // Settings of each kind, indexed by type. The live horiz, vert and depth belong to the current
  // type, and Keep and Take move them to and fro.
  int keptV[3], keptH[3], keptD[3];
  // Set when a setting that shapes the field changes; cleared only after a successful build.
  int changed;
  int maxErosion;
  // Null while the pane is closed. RDeformSetParameter uses this to choose between messaging the
  // pane and writing the field.
  LVPANEGROUP *typePane, *paramPane;
  HWND typeWindow, paramWindow;
  LVSITE *site;
  GP_CONTEXT context;
};

const fx::TypeArrays kArrays = {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                                {6, 6, 6, 6, 6, 6, 6},
                                {0x10010, 0x10010, 0x10010, 0x10010, 0x10010, 0x10010, 0x10010}};
// The cast would cut off an offset above 65535, which the static_assert on the struct's size rules
// out.
#define OFF(f) WORD(offsetof(RDeformData, f))
const LVPARAMDEF kP0 = {0, 0, 2, 1, 2, OFF(type), 0};
const LVPARAMDEF kP1 = {1, 0, 2, 1, 2, OFF(horiz), 0};
const LVPARAMDEF kP2 = {2, 0, 2, 1, 2, OFF(vert), 0};
const LVPARAMDEF kP3 = {3, 0, 2, 1, 2, OFF(depth), 0};
const LVPARAMDEF kP4 = {4, 0, 0, 1, 2, OFF(freeze), 0};
const LVPARAMDEF kOutFrg = {LVSP_OUTFRG, 0, LVPT_FRAGMENT, 1, 0x1C, OFF(selection), 0};
const LVPARAMDEF kSel = {LVSP_INFRG, 0, LVPT_FRAGMENT, 1, 0x18, OFF(selection), 0};
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, 0, OFF(input), 0};
const LVPARAMDEF kKind = {LVSP_OUTMODE, 0, 2, 1, 2, OFF(areaKind), 0};
const LVPARAMDEF kMayRun = {LVSP_CANRUN, 0, 0, 1, 0, OFF(mayRun), 0};
const LVPARAMDEF kEdge = {LVSP_SMOOTHEDGE, 0, 1, 1, 2, OFF(edgeWidth), 0};
const LVPARAMDEF kP5 = {5, 0, 0, 1, 2, OFF(interpolate), 0};
const LVPARAMDEF k59 = {59, 0, 2, 1, 0, OFF(value59), 0};
const LVPARAMDEF kNoProgress = {LVSP_NOPROGRESS, 0, 0, 1, 0, OFF(noProgress), 0};
const LVPARAMDEF kOutFlags = {LVSP_OUTFLAGS, 0, 1, 1, 0, OFF(outFlags), 0};
const LVPARAMDEF kOutOption = {LVSP_OUTOPTION, 0, 0, 1, 0, OFF(outOption), 0};
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(source), 0};
const LVPARAMDEF kSrcMask = {LVSP_SRCMASKWA, 0, LVPT_WA, 1, 0, OFF(sourceMask), 0};
// No field stands behind this one: the set and get functions handle id 55 themselves before any
// default handling.
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_SET | LVPF_GET, 0, 0};
const LVPARAMDEF *const kParams[] = {&kCopy, &kP0,   &kP1,     &kP2,      &kP3,  &kP4,        &kOutFrg,   &kSel,
                                     &kIn,   &kKind,   &kMayRun,  &kEdge, &kP5,       &k59,       &kNoProgress,
                                     &kOutFlags, &kOutOption, &kSrc, &kSrcMask, nullptr};
// The three parameter panes are numbered 100 plus the type, and the type pane relies on that to
// open and close them.
const LVPANEDEF kTypePane = {99, 0, 9, 299, 99}, kExcPane = {100, 0, 1, 300, 100}, kEroPane = {101, 0, 1, 300, 101},
                kRipPane = {102, 0, 1, 300, 102};
const LVPANEDEF *const kPanes[] = {&kTypePane, &kExcPane, &kEroPane, &kRipPane, nullptr};
const LVTOOLDESC kTool = {0x210, 100, 10000, 200, WORD(sizeof(RDeformData)), 0x78, kArrays.fragment,
                          kArrays.method, kArrays.caps, kParams, kPanes};
static_assert(sizeof(RDeformData) < 0x10000);

const char kSection[] = "Random Deformations";

struct Load {
  // The constructor of this global runs when the module loads, so the table is filled before any
  // entry point is called.
  Load() { GP_InitMulTable(); }
} load;

RDeformData *Data(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<RDeformData *>(LVGetDataAddress(s, t)) : nullptr;
}

// Upper limit for the grain or scale of a kind. The erosion limit is held to at least 1, so that
// the range 1 to m is never empty.
int MaxOf(const RDeformData *d, int kind) { return kind == 0 ? 16 : kind == 1 ? std::max(d->maxErosion, 1) : 64; }

void ClampCurrent(RDeformData *d) {
  // Type goes first because the limit for horiz and vert depends on it.
  d->type = Clamped(d->type, 0, 2);
  const int m = MaxOf(d, d->type);
  d->horiz = Clamped(d->horiz, 1, m);
  d->vert = Clamped(d->vert, 1, m);
  d->depth = Clamped(d->depth, 1, 100);
  d->freeze = d->freeze != 0;
  d->interpolate = d->interpolate != 0;
}

// Files the live values under the current type, so it must run before type is changed, and Take
// after it.
void Keep(RDeformData *d) {
  d->keptH[d->type] = d->horiz, d->keptV[d->type] = d->vert, d->keptD[d->type] = d->depth;
}
void Take(RDeformData *d) {
  d->horiz = d->keptH[d->type], d->vert = d->keptV[d->type], d->depth = d->keptD[d->type];
}

void ShutGenerator(RDeformData *d) {
  // The test on ready makes a second call harmless. The row pointers are dropped too, since they
  // were obtained from this generator.
  if (d->ready) ShutupRandomGenerator(&d->state);
  d->ready = 0;
  d->hRow = d->vRow = nullptr;
}

void Title(HWND window, UINT id) {
  char text[80] = {};
  fx::LoadText(id, text, sizeof text);
  SetWindowTextA(window, text);
}

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kTool); }

LVEXPORT int RDeformInit(LVSITE *s, LVTOOLINSTANCE *t) {
  RDeformData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  // Has to come before the loop, where MaxOf reads it for the erosion kind.
  d->maxErosion = GetMaxErosionDegree();
  d->type = plugsupport::GetProfileIntClamped(s, kSection, "Type", 0, 0, 2);
  static const char *const kKeys[3][3] = {{"X1", "Y1", "D1"}, {"X2", "Y2", "D2"}, {"X3", "Y3", "D3"}};
  for (int k = 0; k < 3; ++k) {
    const int m = MaxOf(d, k);
    // Without a stored value each kind starts at half its limit: 8 for Excitation, 32 for Ripples.
    // A stored value outside the range is brought into it.
    d->keptH[k] = plugsupport::GetProfileIntClamped(s, kSection, kKeys[k][0], m / 2, 1, m);
    d->keptV[k] = plugsupport::GetProfileIntClamped(s, kSection, kKeys[k][1], m / 2, 1, m);
    d->keptD[k] = plugsupport::GetProfileIntClamped(s, kSection, kKeys[k][2], 50, 1, 100);
  }
  d->freeze = LVGetProfileInt(s, kSection, "Freeze", 0) != 0;
  d->seed = LVGetProfileInt(s, kSection, "FrIni", 0);
  d->interpolate = LVGetProfileInt(s, kSection, "Interpolate", 1) != 0;
  d->ready = 0;
  d->initWord = 1;
  Take(d);
  d->value59 = 0;
  d->mayRun = 1;
  return 0;
}

LVEXPORT int RDeformTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  RDeformData *d = Data(s, t);
  if (!d) return 0;
  ShutGenerator(d);
  // The live values are clamped and filed first, because only the kept arrays are written below;
  // otherwise the last edits of the current kind would be lost.
  ClampCurrent(d);
  Keep(d);
  LVWriteProfileInt(s, kSection, "Type", d->type);
  static const char *const kKeys[3][3] = {{"X1", "Y1", "D1"}, {"X2", "Y2", "D2"}, {"X3", "Y3", "D3"}};
  for (int k = 0; k < 3; ++k) {
    LVWriteProfileInt(s, kSection, kKeys[k][0], d->keptH[k]);
    LVWriteProfileInt(s, kSection, kKeys[k][1], d->keptV[k]);
    LVWriteProfileInt(s, kSection, kKeys[k][2], d->keptD[k]);
  }
  LVWriteProfileInt(s, kSection, "Freeze", d->freeze);
  LVWriteProfileInt(s, kSection, "FrIni", d->seed);
  LVWriteProfileInt(s, kSection, "Interpolate", d->interpolate);
  return 0;
}

LVEXPORT int RDeformSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  RDeformData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (id == 55) return 0;
  if (!value) return 256;
  if (index) return 97;
  const int v = *static_cast<int *>(value);
  switch (id) {
    case 0:
      if (d->typePane) {
        // With the pane open, its 1037 handler makes the switch, so the list, the parameter pane
        // and the preview follow. Without it the same swap is done here.
        LVSendMessageToPane(s, d->typePane, 1037, WPARAM(Clamped(v, 0, 2)), 0);
      } else if (Clamped(v, 0, 2) != d->type) {
        Keep(d);
        d->type = Clamped(v, 0, 2);
        Take(d);
        d->changed = 1;
      }
      return 0;
    case 1:
    case 2:
    case 3: {
      // The limit is that of the current type, so a caller must set the type first: 40 meant for
      // Ripples would be cut to 16 while Excitation is current.
      const int m = id == 3 ? 100 : MaxOf(d, d->type), held = Clamped(v, 1, m);
      if (d->paramPane) {
        // 1037 + id gives messages 1038 to 1040, and the final 1 asks the pane to show the number
        // in its field as well.
        LVSendMessageToPane(s, d->paramPane, UINT(1037 + id), WPARAM(held), 1);
      } else {
        (id == 1 ? d->horiz : id == 2 ? d->vert : d->depth) = held;
        d->changed = 1;
      }
      return 0;
    }
    case 4:
    case 5:
      if (d->paramPane) LVSendMessageToPane(s, d->paramPane, id == 4 ? 1041 : 1042, WPARAM(v != 0), 0);
      else (id == 4 ? d->freeze : d->interpolate) = v != 0;
      return 0;
  }
  const int e = LVDefSetParameter(s, t, id, index, value);
  // Worked out again after every parameter left to the default handler, as either field may just
  // have changed. Only area kind 2 with a nonzero edge width blocks running.
  d->mayRun = !((d->areaKind & 0xFFFF) == 2 && d->edgeWidth != 0);
  return e;
}

LVEXPORT int RDeformGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *out) {
  RDeformData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!out) return 256;
  if (id == 55) {  // the preview's copy takes the settings (and a frozen seed)
    LVTOOLINSTANCE *other = *static_cast<LVTOOLINSTANCE **>(out);
    // The other instance's data is about to be treated as RDeformData, so it must belong to the
    // same tool.
    if (!other || LVGetToolID(s, other) != LVGetToolID(s, t)) return LVE_BADARG;
    RDeformData *o = Data(s, other);
    o->type = d->type, o->horiz = d->horiz, o->vert = d->vert, o->depth = d->depth;
    o->freeze = d->freeze, o->interpolate = d->interpolate, o->seed = d->seed;
    for (int k = 0; k < 3; ++k) o->keptH[k] = d->keptH[k], o->keptV[k] = d->keptV[k], o->keptD[k] = d->keptD[k];
    // Makes the copy build its own generator on its next run; the generator state itself is not
    // shared.
    o->changed = 1;
    return 0;
  }
  if (id != LVSP_OUTFRG) return 96;
  if (index) return 97;
  // Area kind 4 passes on the selection itself. The other kinds give a rectangle worked out from
  // the selection and the input, or null when there is none.
  if ((d->areaKind & 0xFFFF) == 4) return LVCopyParameter(s, out, &d->selection, LVPT_FRAGMENT, 0);
  LVRECT r;
  const bool any = SelectionOutRect(d->selection, d->input, &r);
  return CopyRectFragment(s, out, any ? &r : nullptr);
}

LVEXPORT int RDeformHelp(LVSITE *s, int kind, void *) {
  if (kind == 0 || kind == 2 || kind == 4) LVCallStandardHelp(s, LvThisModule(), 20000);
  return 0;
}

LVEXPORT int RDeformProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (RDeformData *d = Data(s, t)) GP_End(&d->context);
  return 0;
}

LVEXPORT int RDeformProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  RDeformData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  ClampCurrent(d);  // values written straight into the instance
  // A fresh seed for each run unless frozen; a frozen run keeps the stored seed, so the same
  // pattern can come back.
  if (!d->freeze) d->seed = int(GetTickCount());
  my_srand(unsigned(d->seed));
  // Set here as well as before the rebuild, because the early return below skips that second
  // assignment.
  d->state.reseed = 1;
  if (int e = GP_Begin(s, t, &d->context, int(short(d->areaKind)), d->selection, d->offsets, nullptr)) {
    // The context is closed even when opening it failed, as it is on the memory failure further
    // down.
    GP_End(&d->context);
    return e;
  }
  const int W = d->context.affected.width, H = d->context.affected.height;
  // The old generator is reused only if it is built, fits the size and no setting has changed. A
  // frozen run rebuilds each time, so that it starts again from its seed.
  if (W == d->setupW && H == d->setupH && d->ready && !d->changed && !d->freeze) return 0;
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  // A snapshot for the row code: the pane may change the live values during a run, but rows must
  // be scaled by what the generator was built with.
  d->gen[0] = d->horiz, d->gen[1] = d->vert, d->gen[2] = d->depth;
  d->setupW = W, d->setupH = H;
  ShutGenerator(d);
  d->state.reseed = 1;
  int ok = 0;
  switch (d->type) {
    // All three kinds are built for rows of W + 10 entries, and the Prepare calls must ask for the
    // same length.
    case 0: ok = InitRandomGenerator(&d->state, W + 10, 3 * d->gen[2], d->gen[0], d->gen[1]); break;
    case 1: ok = InitErosion(&d->state, W + 10, 400, d->gen[0]); break;
    default: ok = InitSmoothGenerator(&d->state, W + 10, d->gen[2], d->gen[0], d->gen[1]); break;
  }
  SetCursor(old);
  if (!ok) {
    GP_End(&d->context);
    d->ready = 0;
    return LVE_MEMORY;
  }
  d->ready = 1;
  d->changed = 0;
  return 0;
}

LVEXPORT int RDeformPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int row) {
  RDeformData *d = Data(s, t);
  if (!d || !d->context.row) return 0;
  GP_CONTEXT *c = &d->context;
  const int W = c->affected.width, H = c->affected.height;
  // Row within the affected area, the vertical counterpart of x below.
  const int r = row - c->affected.y - d->offsets[1];
  // Cleared for each row, so that without a generator the loop below copies pixels undisplaced
  // instead of using old pointers.
  d->hRow = d->vRow = nullptr;
  if (d->ready) {
    switch (d->type) {
      case 0: PrepareRandomShifts(&d->state, &d->hRow, &d->vRow, W + 10); break;
      case 1: PrepareErosion(&d->state, &d->hRow, &d->vRow, W + 10); break;
      default: PrepareSmooth(&d->state, &d->hRow, &d->vRow, W + 10, r); break;
    }
  }
  const int16_t *h = d->hRow, *v = d->vRow;
  for (int k = 0; k < c->rowCells; ++k) {
    const int x = d->offsets[0] + k;
    // The output row can reach past the affected area's right edge; those cells are left as they
    // are.
    if (x >= W) break;
    // Positions count in sixteenths of a pixel: column 5 is 80, and a shift of 24 makes 104, which
    // is pixel 6 and a half.
    int sx = 16 * x, sy = 16 * r;
    if (h && v && x < W + 10) {
      switch (d->type) {
        case 0: sx += h[x], sy += v[x]; break;
        // Depth is applied here rather than in InitErosion, with whole-number division at each
        // step: at depth 50 the factor is 12, so a field value of 200 shifts by 12 sixteenths.
        case 1: sx += h[x] * (d->gen[2] / 4) / 200, sy += v[x] * (d->gen[2] / 4) / 200; break;
        // Depth already went into the generator, and the grain scales the wave here: a value of 10
        // with a grain of 32 gives 10 * 32 / 8 = 40 sixteenths, or 2.5 pixels.
        default: sx += h[x] * d->gen[0] / 8, sy += v[x] * d->gen[1] / 8; break;
      }
    }
    // Holds the source point inside the affected area, so pixels displaced beyond an edge repeat
    // the edge. The result is never negative, so the shifts by 4 below simply drop the fraction.
    sx = Clamped(sx, 0, 16 * (W - 1));
    sy = Clamped(sy, 0, 16 * std::max(H - 1, 0));
    if (d->interpolate) GP_GetPixSub(c, k, sx, sy);
    else GP_GetPix(c, k, sx >> 4, sy >> 4);
  }
  return LVInsertProcessedRow(s, t, row, c->row, c->inserter);
}

LVEXPORT INT_PTR TypeDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  RDeformData *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  // Still 0 while the pane is attaching, as typePane is not set yet; that case therefore fetches
  // the shift again after storing the pane.
  const int shift = d->typePane ? LVGetPaneIDShift(s, d->typePane) : 0;
  switch (msg) {
    case WM_PANEATTACH: {
      d->typeWindow = window;
      d->typePane = fx::AttachedPane(s, window, user, lp);
      const int sh = d->typePane ? LVGetPaneIDShift(s, d->typePane) : 0;
      HWND combo = GetDlgItem(window, 101 + sh);
      SendMessageA(combo, CB_RESETCONTENT, 0, 0);
      for (UINT id = 400; id <= 402; ++id) {
        char text[64] = {};
        fx::LoadText(id, text, sizeof text);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      }
      SendMessageA(combo, CB_SETCURSEL, WPARAM(Clamped(d->type, 0, 2)), 0);
      Title(window, 403);
      // the current kind's parameters come up with the type
      if (!d->paramPane) LVOpenTuner(s, user->tool, DWORD(Clamped(d->type, 0, 2) + 100), 2);
      return 1;
    }
    case WM_PANEDETACH:
      d->typeWindow = nullptr;
      d->typePane = nullptr;
      return 1;
    case WM_COMMAND:
      if (LOWORD(wp) - shift == 101 && HIWORD(wp) == CBN_SELCHANGE) {
        const int sel = int(SendMessageA(GetDlgItem(window, 101 + shift), CB_GETCURSEL, 0, 0));
        // Drops the -1 of an empty selection and a second choice of the same kind, which would
        // needlessly reopen the pane.
        if (sel >= 0 && sel != d->type) SendMessageA(window, 1037, WPARAM(sel), 0);
        return 1;
      }
      return 0;
    case 1037: {
      const int kind = int(wp);
      if (kind < 0 || kind > 2) return 1;
      const int oldKind = Clamped(d->type, 0, 2);
      // Keep must see the old type and Take the new one; swapped round, one kind's values would be
      // stored under the other.
      Keep(d);
      d->type = kind;
      Take(d);
      d->changed = 1;
      // CB_SETCURSEL raises no CBN_SELCHANGE, so this does not come back here.
      SendMessageA(GetDlgItem(window, 101 + shift), CB_SETCURSEL, WPARAM(kind), 0);
      LVCloseTuner(s, user->tool, DWORD(oldKind + 100));
      // Opened only after type and values are switched, because the attaching pane reads its
      // ranges and numbers from the instance.
      LVOpenTuner(s, user->tool, DWORD(kind + 100), 2);
      LVPreview_Refresh(s, user->tool);
      return 1;
    }
  }
  return 0;
}

// Serves all three parameter panes; the current type decides the limits, which fields are filled
// and the help numbers.
LVEXPORT INT_PTR ToolDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  RDeformData *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  const int shift = d->paramPane ? LVGetPaneIDShift(s, d->paramPane) : 0;
  const int kind = Clamped(d->type, 0, 2), m = MaxOf(d, kind);
  switch (msg) {
    case WM_PANEATTACH: {
      d->paramWindow = window;
      d->paramPane = fx::AttachedPane(s, window, user, lp);
      const int sh = d->paramPane ? LVGetPaneIDShift(s, d->paramPane) : 0;
      auto range = [&](int id, int hi) { SendMessageA(GetDlgItem(window, id + sh), CTLKIT_SETINTRANGE, 1, LPARAM(hi)); };
      range(103, m);
      // Erosion has a single scale, so the second grain field is not set up for it.
      if (kind != 1) range(104, m);
      range(109, 100);
      if (kind == 1) {
        char templ[64] = {}, text[80] = {};
        GetDlgItemTextA(window, 1001 + sh, templ, sizeof templ);
        std::string f = templ;
        // The limit is spliced in at the %d by hand; the dialog's text is never used as a format
        // string, so other percent signs in it do no harm.
        const size_t at = f.find("%d");
        if (at != std::string::npos) {
          snprintf(text, sizeof text, "%s%d%s", f.substr(0, at).c_str(), m, f.substr(at + 2).c_str());
          SetDlgItemTextA(window, 1001 + sh, text);
        }
      }
      // Copied before any field is filled, because setting a field's text raises EN_CHANGE, which
      // leads back to the handlers that write the instance.
      const int hv = d->horiz, vv = d->vert, dv = d->depth;
      SendMessageA(window, 1040, WPARAM(dv), 1);
      SendMessageA(window, 1038, WPARAM(hv), 1);
      if (kind != 1) SendMessageA(window, 1039, WPARAM(vv), 1);
      SendMessageA(window, 1041, WPARAM(d->freeze), 0);
      SendMessageA(window, 1042, WPARAM(d->interpolate), 0);
      return 1;
    }
    case WM_PANEDETACH:
      d->paramWindow = nullptr;
      d->paramPane = nullptr;
      return 1;
    case 1038:
    case 1039:
    case 1040: {
      const int v = int(wp), hi = msg == 1040 ? 100 : m;
      // An out-of-range number is ignored rather than clamped, so a half-typed entry leaves the
      // last good value in force.
      if (v < 1 || v > hi) return 1;
      (msg == 1038 ? d->horiz : msg == 1039 ? d->vert : d->depth) = v;
      d->changed = 1;
      // A nonzero lp marks a value from outside the field. Typed values arrive with 0, so the text
      // is not rewritten under the user's cursor.
      if (lp) SetDlgItemInt(window, (msg == 1038 ? 103 : msg == 1039 ? 104 : 109) + shift, UINT(v), FALSE);
      LVPreview_Refresh(s, user->tool);
      return 1;
    }
    case 1041:
    case 1042:
      (msg == 1041 ? d->freeze : d->interpolate) = wp != 0;
      // Needed when the value comes from RDeformSetParameter or the attach step; a click goes
      // through WM_COMMAND, where the box is already right.
      CheckDlgButton(window, (msg == 1041 ? 112 : 113) + shift, wp ? BST_CHECKED : BST_UNCHECKED);
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wp) - shift;
      if ((id == 103 || id == 104 || id == 109) && HIWORD(wp) == EN_CHANGE) {
        BOOL ok = FALSE;
        const int v = int(GetDlgItemInt(window, id + shift, &ok, TRUE));
        // An empty or unreadable field leaves ok false and sends nothing. Reading is signed, so a
        // negative entry arrives as such and fails the range test.
        if (ok) SendMessageA(window, id == 103 ? 1038 : id == 104 ? 1039 : 1040, WPARAM(v), 0);
        return 1;
      }
      if (id == 112 || id == 113) {
        (id == 112 ? d->freeze : d->interpolate) = IsDlgButtonChecked(window, id + shift) == BST_CHECKED;
        return 1;
      }
      return 0;
    }
    case WM_HELP: {
      // Pairs a control with its help number; the two grain fields have other numbers under
      // Erosion.
      const fx::HelpPair pairs[6] = {{109, 16900}, {103, DWORD(kind == 1 ? 16906 : 16904)},
                                     {104, DWORD(kind == 1 ? 16907 : 16905)}, {101, 16901},
                                     {113, 16902}, {112, 16903}};
      return fx::PaneHelp(s, d->paramPane, lp, pairs, 6) ? 1 : 0;
    }
  }
  return 0;
}

}  // extern "C"
