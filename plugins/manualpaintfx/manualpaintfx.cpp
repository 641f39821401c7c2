// manualpaintfx: Manual Painting. Each run stamps one brush stroke at the centre of its output
// rectangle, in the colour of the image under it, turned along the motion since the previous
// run; the first run after a button release only records where the line starts. With oil
// paint the relief is laid on the pixels under the stroke.
#include <windows.h>

#include <hostapi.h>
#include <psartbrush.h>
#include <psbrush.h>
#include <psbrushpane.h>
#include <psclamp.h>
#include <thumbkit.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace {

namespace ps = plugsupport;

const char kSection[] = "ARTMANPAINT";

// The host reaches the parameter fields through the byte offsets stored in kP0 to kP6, kSrc, kIn
// and kFrg, and kTool passes the size of the whole struct, so the layout and those tables belong
// together.
struct ManPaintData {
  ZkWA2000::WA *source;  // -5
  ZkWA2000::WA *target;  // -4
  FRAGMENT *fragment;    // -6
  int size;              // 0: set by each run to the brush size
  int unused1, unused2;  // 1, 2
  int aspect, edge;      // 3, 4
  int brush;             // 5
  int oil;               // 6
  LVSITE *site;
  int depth;
  int brushW, brushH;
  // Owned here: EffectProcessBegin allocates it and EndRun closes and deletes it. Null means no
  // run is open.
  ps::ArtRun *run;
  LVPANEGROUP *pane;
  HWND paneWindow;
  HMENU menu;
  // 0 makes the next run only store its centre; that run sets it to 1, and the hook procedure sets
  // it back to 0.
  int started;
  HLVHOOK hook;
  // The index in g_hooked plus one, so that 0 can mean no slot is held.
  DWORD hookSlot;
  int prevX, prevY;
  // Stroke direction scaled by 128: motion straight to the right gives 128 and 0. It carries over
  // from run to run.
  int cosine, sine;
  ps::BrushState brushState;
};

const DWORD kFrag[7] = {0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {0, 0, 0, 4, 4, 4, 4};
const DWORD kCaps[7] = {0, 0, 0, 0x10100, 0x10100, 0x10100, 0x10100};
// The offset is stored in a WORD, so a parameter field must lie within the first 64 KB of
// ManPaintData.
#define MP_PARAM(id, type, flags, field) \
  LVPARAMDEF { id, 0, type, 1, flags, WORD(offsetof(ManPaintData, field)), 0 }
const LVPARAMDEF kSrc = MP_PARAM(LVSP_SRCWA, LVPT_WA, 2, source);
const LVPARAMDEF kIn = MP_PARAM(LVSP_INWA, LVPT_WA, 0, target);
const LVPARAMDEF kFrg = MP_PARAM(LVSP_INFRG, LVPT_FRAGMENT, 0, fragment);
const LVPARAMDEF kP0 = MP_PARAM(0, 2, 2, size);
const LVPARAMDEF kP1 = MP_PARAM(1, 2, 2, unused1);
const LVPARAMDEF kP2 = MP_PARAM(2, 2, 2, unused2);
const LVPARAMDEF kP3 = MP_PARAM(3, 2, 2, aspect);
const LVPARAMDEF kP4 = MP_PARAM(4, 2, 2, edge);
const LVPARAMDEF kP5 = MP_PARAM(5, 1, 2, brush);
const LVPARAMDEF kP6 = MP_PARAM(6, 0, 2, oil);
#undef MP_PARAM
const LVPARAMDEF *const kParams[] = {&kSrc, &kIn, &kFrg, &kP0, &kP1, &kP2, &kP3, &kP4, &kP5, &kP6, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 600, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const LVTOOLDESC kTool = {0x210, 100, 10000, 300, WORD(sizeof(ManPaintData)), 0x78, kFrag, kMethod, kCaps,
                          kParams, kPanes};

ManPaintData *Data(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<ManPaintData *>(LVGetDataAddress(s, t)) : nullptr;
}

// The instances whose hook is installed, by the hook's user number (a DWORD holds no pointer).
ManPaintData *g_hooked[64] = {};

// Applied after every outside write to the settings and again before a run, so the mask is built
// from values within these limits.
void HoldToRanges(ManPaintData *d) {
  ps::Clamp(&d->aspect, 5, 100);
  ps::Clamp(&d->edge, 0, 10);
}

// Does nothing when no run is open, so begin, end, failure and terminate can all call it. The run
// is closed before it is deleted because ArtCloseRun still works on it.
void EndRun(LVSITE *s, LVTOOLINSTANCE *t, ManPaintData *d) {
  if (!d->run) return;
  ps::ArtCloseRun(*d->run, s, t);
  delete d->run;
  d->run = nullptr;
}

int Fail(LVSITE *s, LVTOOLINSTANCE *t, ManPaintData *d, int code) {
  EndRun(s, t, d);
  return code;
}

// Without a pane there is nothing to draw on. The control's id is its base number plus the pane's
// current shift.
void Preview(ManPaintData *d) {
  if (!d->paneWindow) return;
  const int sh = d->pane ? LVGetPaneIDShift(d->site, d->pane) : 0;
  ps::DrawBrushPreview(GetDlgItem(d->paneWindow, 110 + sh), &d->brushState, d->aspect, d->cosine, d->sine, d->edge);
}

// Can be called with no hook or slot held. The slot is cleared only while it still points at this
// instance, so another instance's entry stays untouched.
void RemoveHook(LVSITE *s, ManPaintData *d) {
  if (d->hook) LVRemoveLVHook(s, d->hook);
  d->hook = nullptr;
  if (d->hookSlot >= 1 && d->hookSlot <= 64 && g_hooked[d->hookSlot - 1] == d) g_hooked[d->hookSlot - 1] = nullptr;
  d->hookSlot = 0;
}

}  // namespace

extern "C" {

// A left-button release over an image window ends the stroke line.
LVEXPORT int EffectHookProc(LVSITE *, MSG *msg, DWORD user, int *) {
  // User numbers 1 to 64 map to indexes 0 to 63; any other number, or a freed slot, gives null and
  // the message is ignored.
  ManPaintData *d = user >= 1 && user <= 64 ? g_hooked[user - 1] : nullptr;
  if (d && msg && msg->message == WM_LBUTTONUP) d->started = 0;
  return 2;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) {
  LVRegisterTool(s, &kTool);
  return 0;
}

LVEXPORT int EffectHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, LvThisModule(), 25011); }

LVEXPORT int EffectInit(LVSITE *s, LVTOOLINSTANCE *t) {
  ManPaintData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  d->brushW = d->brushH = 3;
  d->depth = 3;
  // a run without the pane paints with the settings' defaults and the pane's first rotation
  d->aspect = 30;
  d->edge = 3;
  d->brush = ps::kBrushElliptic;
  // 128 times the cosine of 45 degrees is about 90.5, cut to 90; WM_PANEATTACH computes the same
  // pair.
  d->cosine = d->sine = 90;
  d->brushState = ps::BrushState();
  d->brushState.module = LvThisModule();
  d->brushState.value = ps::EllipticBrushValue;
  return 0;
}

// The hook's slot must be emptied here, or the hook procedure could still reach this instance's
// data after it is gone.
LVEXPORT int EffectTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  ManPaintData *d = Data(s, t);
  if (!d) return 0;
  EndRun(s, t, d);
  RemoveHook(s, d);
  ps::FreeBrushPicture(&d->brushState);
  ps::FreeBrushImage(&d->brushState);
  return 0;
}

LVEXPORT int EffectSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  // A nonzero result is returned at once, before the ranges are applied.
  if (int e = LVDefSetParameter(s, t, id, index, value)) return e;
  ManPaintData *d = Data(s, t);
  if (!d) return 0;
  HoldToRanges(d);
  if (!d->source && d->pane) LVSendMessageToPane(s, d->pane, 1041, 0, 0);
  return 0;
}

LVEXPORT int EffectGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return LVDefGetParameter(s, t, id, index, value);
}

// The whole stroke is made here: the run is opened, the mask built, the paint laid on, and only
// then are the rows handed over by ArtInsertRows. Each failure after the allocation goes through
// Fail, so no half-open run remains.
LVEXPORT int EffectProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  ManPaintData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!d->source) return 114;
  HoldToRanges(d);
  const int W = d->source->GetW(), H = d->source->GetH();
  LVRECT out = {};
  if (int e = LVGetOutRectE(s, t, &out)) return e;
  // Closes a run left open by an earlier begin; otherwise the next line would overwrite its only
  // pointer.
  EndRun(s, t, d);
  d->run = new (std::nothrow) ps::ArtRun;
  if (!d->run) return LVE_MEMORY;
  ps::ArtRun &r = *d->run;
  // Taken before clipping, so the brush keeps its full size at the image border: a 40 by 30
  // rectangle gives size 40 and a mask of 1600 entries.
  const int size = std::max(out.width, out.height);
  if (size < 1) return Fail(s, t, d, 1);
  d->size = d->brushW = d->brushH = r.size = size;
  r.mask.assign(size_t(size) * size_t(size), 0);
  const LVRECT whole = {0, 0, W, H};
  IntersectLVRect(&out, &out, &whole);
  if (out.width <= 0 || out.height <= 0) return Fail(s, t, d, 1);
  if (int e = ps::ArtOpenRun(r, d->source, d->target, out)) return Fail(s, t, d, e);
  if (int e = ps::ArtOpenInsert(r, s, t)) return Fail(s, t, d, e);
  // This is the centre of the clipped rectangle: one 40 wide starting at x = -10 is cut to 0..30,
  // so cx is 15, not 10.
  const int cx = out.x + out.width / 2, cy = out.y + out.height / 2;
  if (!d->started) {
    d->prevX = cx, d->prevY = cy;
    d->started = 1;
  } else {
    // Held in 64 bits because the squares can outgrow an int: a distance of 50000 squares to
    // 2,500,000,000.
    const long long dx = cx - d->prevX, dy = cy - d->prevY;
    d->prevX = cx, d->prevY = cy;
    const long long L = (long long)std::sqrt(double(dx * dx + dy * dy));
    // With no motion the previous direction stays and the division by zero is avoided. For dx = 3
    // and dy = 4, L is 5, giving cosine 384 / 5 = 76 and sine 512 / 5 = 102.
    if (L) {
      d->cosine = int(dx * 128 / L);
      d->sine = int(dy * 128 / L);
    }
    ps::BrushState &b = d->brushState;
    // The brush number can change through the parameter alone, so the value function is looked up
    // again when the number differs from the state's or no function is set.
    if (b.id != d->brush || !b.value) {
      b.id = d->brush;
      b.value = ps::BrushValueFor(&b, false);
    }
    // The direction must be in the run before ArtBuildMask is called, and the mask must exist
    // before PaintStroke.
    r.cosine = d->cosine, r.sine = d->sine;
    ps::ArtBuildMask(r, &b, d->aspect, d->edge);
    // Copies back the number the state ended up with, so the parameter and the state agree when
    // the next run compares them.
    d->brush = b.id;
    ps::PaintStroke(r, cx, cy);
    if (d->oil) ps::ReliefUnderStroke(r);
  }
  return ps::ArtInsertRows(r, s, t, LvThisModule(), true);
}

LVEXPORT int EffectProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (ManPaintData *d = Data(s, t)) EndRun(s, t, d);
  return 0;
}

LVEXPORT INT_PTR EffectDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  LVTOOLINSTANCE *t = user ? user->tool : nullptr;
  ManPaintData *d = Data(s, t);
  if (!d) return 0;
  const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
  switch (msg) {
    case WM_PANEATTACH: {
      d->pane = reinterpret_cast<LVPANEGROUP *>(lp);
      d->paneWindow = window;
      d->site = s;
      // Worked out again because the shift at the top was taken before d->pane was set to this
      // pane.
      const int sh = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
      ps::MakeWindowSquare(GetDlgItem(window, 110 + sh));
      SendDlgItemMessageA(window, 108 + sh, 1135, 5, 100);
      SendDlgItemMessageA(window, 109 + sh, 1135, 0, 10);
      d->aspect = LVGetProfileInt(s, kSection, "ASPECT", 30);
      d->edge = LVGetProfileInt(s, kSection, "EDGE", 3);
      HoldToRanges(d);
      // Filling a control can send a change notice back into WM_COMMAND, which writes these
      // fields; the copies supply both numbers and are restored afterwards.
      const int aspect = d->aspect, edge = d->edge;
      SetDlgItemInt(window, 108 + sh, UINT(aspect), FALSE);
      SetDlgItemInt(window, 109 + sh, UINT(edge), FALSE);
      d->aspect = aspect, d->edge = edge;
      d->cosine = int(std::cos(0.785375) * 128);
      d->sine = int(std::sin(0.785375) * 128);
      d->brush = d->brushState.id = ps::kBrushElliptic;
      d->brushState.value = ps::EllipticBrushValue;
      if (d->menu) DestroyMenu(d->menu);
      d->menu = ps::CreateBrushMenu(&d->brushState, LvThisModule(), ps::kBrushElliptic, ps::kBrushFromFile);
      Preview(d);
      d->oil = 0;
      CheckDlgButton(window, 111 + sh, BST_UNCHECKED);
      // Gives up any hook and slot from an earlier attach, so one instance never holds two slots.
      RemoveHook(s, d);
      // Takes the first free entry and stops once hookSlot is nonzero: index 0 becomes number 1.
      // If all 64 are taken, hookSlot stays 0 and no hook is installed.
      for (DWORD i = 0; i < 64 && !d->hookSlot; ++i)
        if (!g_hooked[i]) g_hooked[i] = d, d->hookSlot = i + 1;
      if (d->hookSlot) {
        const LVHOOKDESC desc = {EffectHookProc, d->hookSlot, 0x1004, LvThisModule()};
        d->hook = LVSetLVHook(s, &desc);
        // Frees the slot just taken when the hook could not be installed.
        if (!d->hook) RemoveHook(s, d);
      }
      return 1;
    }
    case WM_PANEDETACH:
      LVWriteProfileInt(s, kSection, "ASPECT", d->aspect);
      LVWriteProfileInt(s, kSection, "EDGE", d->edge);
      RemoveHook(s, d);
      d->pane = nullptr;
      d->paneWindow = nullptr;
      if (d->menu) DestroyMenu(d->menu);
      d->menu = nullptr;
      return 1;
    case WM_COMMAND: {
      const int id = int(LOWORD(wp)) - shift;
      // Returns true only when the stored value changed, so the preview is not redrawn needlessly.
      // Text that is not a number leaves the field alone; a typed aspect of 250 is held to 100,
      // and counts as no change if it was 100 already.
      auto read = [&](int *field, int lo, int hi) {
        BOOL ok = FALSE;
        const int v = ps::Clamped(int(GetDlgItemInt(window, id + shift, &ok, FALSE)), lo, hi);
        if (!ok || v == *field) return false;
        *field = v;
        return true;
      };
      switch (id) {
        case 108:
          // an aspect typed below 5 is taken as 5
          if (read(&d->aspect, 5, 100)) Preview(d);
          return 1;
        case 109:
          if (read(&d->edge, 0, 10)) Preview(d);
          return 1;
        case 110: {
          if (!d->menu) return 1;
          RECT rc = {};
          GetWindowRect(GetDlgItem(window, 110 + shift), &rc);
          // TPM_RETURNCMD makes the call return the chosen item's id instead of posting a
          // WM_COMMAND; it returns 0 when the menu is dismissed.
          const int cmd = int(TrackPopupMenu(d->menu, TPM_RETURNCMD, (rc.left + rc.right) / 2,
                                             (rc.top + rc.bottom) / 2, 0, window, nullptr));
          ps::BrushPaneControls c;
          c.pane = window;
          c.shift = shift;
          c.aspect = d->aspect;
          c.edge = d->edge;
          if (ps::ChooseBrush(s, d->menu, &d->brushState, c, cmd)) {
            d->brush = d->brushState.id;
            Preview(d);
          }
          return 1;
        }
        case 111:
          // The flag is flipped without reading the check box; both start as off when the pane is
          // attached.
          d->oil = !d->oil;
          return 1;
        default:
          return 1;
      }
    }
    case WM_HELP: {
      const HELPINFO *info = reinterpret_cast<const HELPINFO *>(lp);
      if (!info || info->iContextType != HELPINFO_WINDOW) return 0;
      const int id = info->iCtrlId - shift;
      if (id < 108 || id > 111) return 0;
      // WinHelp expects pairs of control id and help topic closed by two zeros, and the ids must
      // carry the pane's shift to match the real controls.
      const DWORD pairs[] = {DWORD(108 + shift), 13500, DWORD(109 + shift), 13501, DWORD(110 + shift), 13502,
                             DWORD(111 + shift), 13503, 0, 0};
      char path[260] = {};
      if (LVGetCntHelpPath(s, path, sizeof path) && path[0])
        WinHelpA(static_cast<HWND>(info->hItemHandle), path, HELP_WM_HELP, ULONG_PTR(pairs));
      return 1;
    }
  }
  return 0;
}

LVEXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) ThumbStart(LvThisModule());
  else if (reason == DLL_PROCESS_DETACH) ThumbStop();
  return TRUE;
}

}  // extern "C"
