// cutoutfx: Cutout. The selection becomes a hole through the picture: its floor is filled
// with the foreground colour, keeps the picture or becomes transparent, and its rim casts a
// soft shadow in the background colour into it. The hole mask is made at ProcessBegin, blurred
// once into the shadow mask on the first row, and every row is composed from it.
#include <ctlangle.h>
#include <ctlkit.h>
#include <fxframe.h>
#include <hostsel.h>
#include <psclamp.h>
#include <psgauss.h>
#include <psrepair.h>
#include <psworkarea.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

// Exports the entry points of a host tool and of its settings pane, which share one CutoutData
// block per tool instance. The host fills many of its fields through the parameter table, while
// the pane writes the same settings and asks for a preview. A run takes its readers, hole mask,
// inserter and row buffer in ToolProcessBegin, uses them for each row and gives them up in
// ToolProcessEnd. The rows therefore depend on that order, and on holeRect, which changes meaning
// once the shadow is ready.
HINSTANCE g_module = nullptr;
// Falls back to LvThisModule when DllMain has not stored a handle.
HMODULE Module() { return g_module ? g_module : LvThisModule(); }

// The host reaches these fields through the offsets in the parameter table and gets the block's
// size from kDesc. Both are cast to WORD, so the struct has to stay below 64 KB. Numbers beside
// fields are parameter ids.
struct CutoutData {
  WA *src;      // -5
  WA *maskSrc;  // -27
  int angle;    // 0: 0..360
  int shift;    // 1: 0..100
  int blur;     // 2: 1..50
  int opacity;  // 3: 0..100
  FRAGMENT *selection;  // -6
  int flags59;
  COLORREF fg, bg;  // 4, 5
  int interior;     // 6: 0 keep, 1 fill, 2 transparent
  int replace;      // -28
  int noProgress;
  INT_PTR progress;
  int pendingText;
  int outType;
  int firstRow;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVRECT rect;
  WA *shadow;
  WA *hole;
  // The hole mask's own rectangle until PrepareShadow replaces it with the larger one of the
  // shadow mask; ComposeRow relies on the larger one.
  LVRECT holeRect;
  WAPIX *maskReader;
  void *row;
  LVROWINSERTER *inserter;
  // Set by ToolTerminate; from then on ToolSetParameter no longer passes colours on to the host.
  int terminated;
  WAPIX *srcReader, *shadowReader;
};

#define OFF(f) WORD(offsetof(CutoutData, f))
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
const LVPARAMDEF kMaskSrc = {LVSP_SRCMASKWA, 0, LVPT_WA, 1, 0, OFF(maskSrc), 0};
const LVPARAMDEF kAngle = {0, 0, 2, 1, 0, OFF(angle), 0};
const LVPARAMDEF kShift = {1, 0, 2, 1, 0, OFF(shift), 0};
const LVPARAMDEF kBlur = {2, 0, 2, 1, 0, OFF(blur), 0};
const LVPARAMDEF kOpacity = {3, 0, 2, 1, 0, OFF(opacity), 0};
const LVPARAMDEF kSel = {LVSP_INFRG, 0, LVPT_FRAGMENT, 1, 0x18, OFF(selection), 0};
// Offset 0 names no field here: ToolGetParameter answers id 55 itself and ToolSetParameter ignores
// it.
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_GET | LVPF_SET, 0, 0};
const LVPARAMDEF k59 = {59, 0, 2, 1, 0, OFF(flags59), 0};
const LVPARAMDEF kFg = {4, 0, 7, 1, LVPF_GET | LVPF_SET, OFF(fg), 0};
const LVPARAMDEF kBg = {5, 0, 7, 1, LVPF_GET | LVPF_SET, OFF(bg), 0};
const LVPARAMDEF kInterior = {6, 0, 2, 1, 0, OFF(interior), 0};
const LVPARAMDEF kArea = {57, 0, LVPT_RECT, 1, LVPF_GET, 0, 0};
const LVPARAMDEF kReplace = {LVSP_OUTOPTION, 0, 0, 1, 0, OFF(replace), 0};
#undef OFF
const LVPARAMDEF *const kParams[] = {&kSrc, &kMaskSrc, &kAngle, &kShift, &kBlur, &kOpacity, &kSel,
                                     &kCopy, &k59,     &kFg,    &kBg,    &kInterior, &kArea, &kReplace, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const DWORD kCapsValue = 0x40 + 0x10000 + 0x80000;
const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {kCapsValue, kCapsValue, kCapsValue, kCapsValue, kCapsValue, kCapsValue, kCapsValue};
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(CutoutData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes};

// Gives null for a missing instance, so callers test the result before use.
CutoutData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<CutoutData *>(LVGetDataAddress(s, t)) : nullptr; }

// Outside values held to the pane's ranges (Opacity above 100 would put the transparency out
// of a byte, a huge Blur would ask a huge buffer).
void HoldSettings(CutoutData &d) {
  d.angle = Clamped(d.angle, 0, 360);
  d.shift = Clamped(d.shift, 0, 100);
  d.blur = Clamped(d.blur, 1, 50);
  d.opacity = Clamped(d.opacity, 0, 100);
}

// 0, 16 when memory runs out.
int BuildHole(LVSITE *s, LVTOOLINSTANCE *t, CutoutData &d) {
  FRAGMENT *frg = nullptr;
  LVGetOutFrg(s, t, &frg);
  // A fragment of type 7 is dropped and handled like a missing one: the whole output rectangle
  // becomes the hole.
  if (frg && GetFragmentType(frg) == 7) {
    DeleteFragment(frg);
    frg = nullptr;
  }
  if (!frg && !(frg = CreateRectFrg(&d.rect, 0))) return LVE_MEMORY;
  const bool inverted = IsFrgInverted(frg) != 0;
  FRAGMENT *m = nullptr;
  // Only a type 6 fragment that is not inverted is copied as it is. Anything else is drawn into an
  // empty mask sized by LVGetOutRect, or by the output rectangle when there is no output WA.
  if (GetFragmentType(frg) == 6 && !inverted) {
    m = CreateFragmentIndirect(frg);
  } else {
    WA *wa = nullptr;
    LVGetOutWA(s, t, &wa);
    LVRECT r = d.rect;
    if (wa) {
      LVGetOutRect(s, frg, wa, &r, 1);
      wa->Release();
    }
    m = CreateEmptyMask(&r);
    if (m) PutFragmentToMask(m, frg, 14);
  }
  DeleteFragment(frg);
  if (!m) return LVE_MEMORY;
  GetMaskRect(m, &d.holeRect);
  d.hole = GetMaskWA(m);
  // The hole's WA stays in use after its fragment is deleted; EndRun releases it.
  DeleteFragment(m);
  if (!d.hole) return LVE_MEMORY;
  WAPIX *px = plugsupport::NewWAPIX(d.hole, 1);
  if (!px) return LVE_MEMORY;
  const int w = d.hole->GetW(), h = d.hole->GetH();
  for (int y = 0; y < h; ++y) {
    BYTE *row = plugsupport::GetAccessToWAPIXRow(y, px);
    if (!row) continue;
    // Rows of the mask source count from the picture's top, rows of the hole from holeRect.y,
    // hence the added offset.
    const BYTE *plane = d.maskReader ? plugsupport::GetAccessToWAPIXRow(d.holeRect.y + y, d.maskReader) : nullptr;
    for (int x = 0; x < w; ++x) {
      const int X = d.holeRect.x + x;
      // Only a mask value of exactly 0 takes a pixel out of the hole. Pixels beyond the mask's
      // width are not limited by it.
      if (plane && X >= 0 && X < d.maskSrc->GetW() && plane[X] == 0) {
        row[x] = 0;
        continue;
      }
      // Makes the mask two-valued: 127 becomes 0 and 128 becomes 255, or the reverse for an
      // inverted fragment. Soft edges come later, from the blur alone.
      row[x] = inverted ? (row[x] >= 128 ? 0 : 255) : (row[x] >= 128 ? 255 : 0);
    }
  }
  plugsupport::DeleteWAPIX(px);
  return 0;
}

// The shadow mask from the hole mask: 0, 1 when stopped, 16 when memory runs out.
int PrepareShadow(LVSITE *s, CutoutData &d) {
  // Without a progress handle this yields false, so such a run can't be stopped here.
  auto point = [&](int p) { return d.progress && LVProcessAbortProc(s, d.progress, p, 100); };
  if (point(10)) return 1;
  const int b = d.blur;
  // The hole's rectangle grown by the blur on all four sides, giving the blurred edge room to run
  // out. A hole at x 10 that is 20 wide, with blur 3, gives 7 to 33, a width of 26.
  const RECT S = {d.holeRect.x - b, d.holeRect.y - b, d.holeRect.x + d.holeRect.width + b,
                  d.holeRect.y + d.holeRect.height + b};
  int stride = 0;
  BYTE *buffer = plugsupport::repair::AllocRowBuffer(S.right - S.left, S.bottom - S.top, &stride);
  if (!buffer) return LVE_MEMORY;
  const POINT origin = {0, 0};  // the hole mask's first pixel lies at the hole rectangle's corner
  int result = 0;
  // Each step runs only if those before it succeeded, and all outcomes meet below, so the buffer
  // is freed on one path.
  if (!plugsupport::MaskWAToBuffer(buffer, S, d.hole, d.holeRect, origin, nullptr)) result = LVE_MEMORY;
  else if (point(20)) result = 1;
  else if (!plugsupport::RecursiveGaussBlur(S, buffer, nullptr, b * 10)) result = LVE_MEMORY;
  else if (point(80)) result = 1;
  if (!result) {
    // Must come after MaskWAToBuffer, which still needs the hole's old rectangle.
    d.holeRect = {int(S.left), int(S.top), int(S.right - S.left), int(S.bottom - S.top)};
    d.shadow = plugsupport::NewWA(8, d.holeRect.width, d.holeRect.height, nullptr);
    if (!d.shadow || !plugsupport::CopyBufferToMaskWA(buffer, S, d.shadow, d.holeRect, nullptr)) result = LVE_MEMORY;
  }
  plugsupport::repair::FreeRowBuffer(buffer);
  if (!result && point(90)) result = 1;
  if (!result && !(d.shadowReader = plugsupport::NewWAPIX(d.shadow, 0))) result = LVE_MEMORY;
  return result;
}

int ComposeRow(LVSITE *s, LVTOOLINSTANCE *t, CutoutData &d, int y) {
  const bool grey = d.outType == 8 || d.outType == 32, wide = d.outType == 32 || d.outType == 64;
  // Colour bytes are scaled by 256 for 16-bit output, so 128 becomes 32768.
  const int top = wide ? 65535 : 255, scale = wide ? 256 : 1;
  const BYTE *src = plugsupport::GetAccessToWAPIXRow(y, d.srcReader);
  if (!src) return LVE_MEMORY;
  const BYTE *plane = d.maskReader ? plugsupport::GetAccessToWAPIXRow(y, d.maskReader) : nullptr;
  const int fg[3] = {GetRValue(d.fg) * scale, GetGValue(d.fg) * scale, GetBValue(d.fg) * scale};
  const int bg[3] = {GetRValue(d.bg) * scale, GetGValue(d.bg) * scale, GetBValue(d.bg) * scale};
  // Writes one pixel of the output row. Grey output repeats the first channel three times. A wide
  // pixel holds its channels in the lower three 16-bit words and the transparency, still 0 to 255,
  // in the top one.
  auto put = [&](int i, const int *v, int T) {
    if (wide) {
      const ULONGLONG w = ULONGLONG(v[0]) | ULONGLONG(v[grey ? 0 : 1]) << 16 | ULONGLONG(v[grey ? 0 : 2]) << 32 |
                          ULONGLONG(T & 0xFF) << 48;
      static_cast<ULONGLONG *>(d.row)[i] = w;
    } else {
      fx::PutPixel(d.row, i, false, unsigned(v[0]), unsigned(v[grey ? 0 : 1]), unsigned(v[grey ? 0 : 2]), unsigned(T));
    }
  };
  // Gives -1 where no mask value exists, which keeps that case apart from a real 0.
  auto maskAt = [&](int X) { return plane && X >= 0 && X < d.maskSrc->GetW() ? int(plane[X]) : -1; };
  for (int i = 0; i < d.rect.width; ++i) {
    const int a = maskAt(d.rect.x + i);
    // The whole row starts as background colour, so pixels outside the shadow's rectangle are
    // defined too. The mask is turned into transparency: 255 gives 0, 0 gives 255.
    put(i, bg, a < 0 ? 0 : 255 - a);
  }
  LVRECT R;
  if (IntersectLVRect(&R, &d.rect, &d.holeRect) && y >= R.y && y < R.y + R.height) {
    // Turns angle and distance into a whole-pixel offset, cut towards zero. Angle 0 moves the mask
    // straight down and 90 moves it right. Angle 45 with shift 10 gives sh_ = -7 and c = 7: each
    // pixel reads the mask 7 rows up and 7 columns left, so the mask appears 7 down and 7 right.
    const double theta = (d.angle - 90) * M_PI / 180;
    const double Sy = 100 * std::sin(theta), Cx = 100 * std::cos(theta);
    const int sh_ = int(d.shift * Sy * 0.01), c = int(d.shift * Cx * 0.01);
    const int r = y - d.holeRect.y + sh_;
    const BYTE *shadowRow = r >= 0 && r < d.holeRect.height ? plugsupport::GetAccessToWAPIXRow(r, d.shadowReader) : nullptr;
    for (int X = R.x; X < R.x + R.width; ++X) {
      const int i = X - d.rect.x;
      int a = maskAt(X);
      if (a < 0) a = 255;
      const int k = X - c - d.holeRect.x;
      // Shadow strength is the inverse of the blurred hole: 0 where the mask is 255, growing
      // towards the rim. Beyond the mask it is full. At opacity 50 a mask value of 128 gives 127 *
      // 50 / 100 = 63, and a pixel beyond the mask gives 127.
      const int sh = shadowRow && k >= 0 && k < d.holeRect.width ? (255 - shadowRow[k]) * d.opacity / 100 : 255 * d.opacity / 100;
      int v[3], T = 255 - a;
      int srcC[3];
      fx::GetPixel(src, X, d.outType, srcC);
      for (int ch = 0; ch < 3; ++ch) {
        switch (d.interior) {
          // Mixes by sh out of 255: with sh 127, foreground 200 and background 0, the result is
          // 128 * 200 / 255 = 100. Even 16-bit channels fit in int, as the sum stays within 255 *
          // 65535.
          case 1: v[ch] = ((255 - sh) * fg[ch] + sh * bg[ch]) / 255; break;
          case 2: v[ch] = bg[ch]; break;
          default: v[ch] = int((int64_t(255 - sh) * srcC[ch] + int64_t(sh) * bg[ch]) / 255); break;
        }
        v[ch] = Clamped(v[ch], 0, top);
      }
      // With a transparent floor the shadow is background colour whose cover is sh, reduced by the
      // mask. With sh 127 and a 255, T is 128; with sh 0 the pixel is fully transparent.
      if (d.interior == 2) T = 255 - sh * a / 255;
      put(i, v, Clamped(T, 0, 255));
    }
  }
  return LVInsertProcessedRow(s, t, y, d.row, d.inserter);
}

// Deletes the readers before releasing the masks that two of them read. Pointers are tested and
// then cleared, so a run that stopped halfway can be ended too. src and maskSrc are not released
// here.
void EndRun(LVSITE *s, LVTOOLINSTANCE *t, CutoutData &d) {
  for (WAPIX **p : {&d.maskReader, &d.srcReader, &d.shadowReader})
    if (*p) {
      plugsupport::DeleteWAPIX(*p);
      *p = nullptr;
    }
  if (d.shadow) d.shadow->Release();
  if (d.hole) d.hole->Release();
  d.shadow = d.hole = nullptr;
  free(d.row);
  d.row = nullptr;
  fx::EndInserter(s, t, d.inserter);
  fx::CloseProgress(s, d.progress);
}

// Any value other than 1 or 2 checks the "keep" button, matching the default branch in ComposeRow;
// HoldSettings does not limit this field.
void CheckInterior(HWND dialog, int sh, int interior) {
  CheckRadioButton(dialog, 1010 + sh, 1012 + sh, (interior == 1 ? 1010 : interior == 2 ? 1012 : 1011) + sh);
}

}  // namespace

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }

LVEXPORT int ToolHelp(LVSITE *s, int request, void *tool) {
  CutoutData *d = Data(s, static_cast<LVTOOLINSTANCE *>(tool));
  return plugsupport::repair::PendingTextHelp(s, Module(), request, d ? &d->pendingText : nullptr, 33);
}

LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  CutoutData *d = Data(s, t);
  if (!d) return 0;
  d->angle = LVGetProfileInt(s, "Cutout", "Angle", 45);
  // The profile keys differ from the field names: "Radius" holds shift, "Strength" blur and
  // "Contrast" opacity. ToolTerminate writes the same keys, so both places have to change
  // together.
  d->shift = LVGetProfileInt(s, "Cutout", "Radius", 10);
  d->blur = LVGetProfileInt(s, "Cutout", "Strength", 3);
  d->opacity = LVGetProfileInt(s, "Cutout", "Contrast", 50);
  d->interior = LVGetProfileInt(s, "Cutout", "Fill interior", 1);
  // Profile values may be out of range, so they are held before anything uses them.
  HoldSettings(*d);
  d->replace = 1;
  d->progress = 0;
  d->terminated = 0;
  return 0;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  CutoutData *d = Data(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, "Cutout", "Angle", d->angle);
  LVWriteProfileInt(s, "Cutout", "Radius", d->shift);
  LVWriteProfileInt(s, "Cutout", "Strength", d->blur);
  LVWriteProfileInt(s, "Cutout", "Contrast", d->opacity);
  LVWriteProfileInt(s, "Cutout", "Fill interior", d->interior);
  d->terminated = 1;
  return 0;
}

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  CutoutData *d = Data(s, t);
  if (!d || !value) return 0;
  switch (id) {
    // Colours are read from the host at the time of asking, not from fg and bg, which
    // ToolProcessBegin refreshes for each run.
    case 4: LVGetForegroundColor(s, static_cast<COLORREF *>(value)); return 0;
    case 5: LVGetBackgroundColor(s, static_cast<COLORREF *>(value)); return 0;
    case 55: {
      // The value points to the destination instance, and this instance's settings are copied into
      // it. An instance with another tool ID is left alone, since its data block may be laid out
      // differently.
      LVTOOLINSTANCE *dst = *static_cast<LVTOOLINSTANCE **>(value);
      if (!dst || dst == t || LVGetToolID(s, dst) != LVGetToolID(s, t)) return 0;
      CutoutData *o = Data(s, dst);
      if (!o) return 0;
      // Only the five settings are copied. Masks, readers and buffers belong to one instance, and
      // sharing them would make EndRun free them twice.
      o->angle = d->angle, o->shift = d->shift, o->blur = d->blur, o->opacity = d->opacity, o->interior = d->interior;
      return 0;
    }
    case 57: {
      // Without a selection there is no area to report; otherwise the answer is the whole output
      // picture.
      if (!d->selection) return LVE_NOENTRY;
      WA *wa = nullptr;
      if (int e = LVGetOutWA(s, t, &wa)) return e;
      LVRECT r = {0, 0, wa ? wa->GetW() : 0, wa ? wa->GetH() : 0};
      LVCopyParameter(s, value, &r, LVPT_RECT, 0);
      if (wa) wa->Release();
      return 0;
    }
    default: return 0;
  }
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  CutoutData *d = Data(s, t);
  if (id == 4 || id == 5) {
    if (d && value && !d->terminated) {
      if (id == 4) LVSetForegroundColor(s, *static_cast<const COLORREF *>(value));
      else LVSetBackgroundColor(s, *static_cast<const COLORREF *>(value));
    }
    return 0;
  }
  if (id == 55) return 0;
  return LVDefSetParameter(s, t, id, index, value);
}

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  CutoutData *d = Data(s, t);
  if (!d || !d->src) return 114;
  // Parameters can reach the fields without passing through the pane, so the limits are applied
  // again before the run.
  HoldSettings(*d);
  LVGetForegroundColor(s, &d->fg);
  LVGetBackgroundColor(s, &d->bg);
  if (int e = plugsupport::repair::GetOutTypeAndRect(s, t, &d->outType, &d->rect)) return e;
  // Bit 0 of flags59 rules out a transparent floor. The refusal comes before the run takes any
  // resources, and pendingText is set before LVPrintError because ToolHelp passes it on.
  if ((d->flags59 & 1) && d->interior == 2) {
    d->pendingText = 501;
    LVPrintError(s, 512, t);
    return 1;
  }
  plugsupport::repair::OpenRunProgress(s, t, Module(), &d->noProgress, &d->progress, 129);
  // Has to precede BuildHole, which uses this reader to cut the hole by the mask.
  if (d->maskSrc) d->maskReader = plugsupport::NewWAPIX(d->maskSrc, 0);
  if (int r = BuildHole(s, t, *d)) return r;
  int width = d->rect.width;
  d->inserter = LVInitInsertProcessedRow(s, t, &width, 0);
  if (!d->inserter) return 114;
  // Eight bytes per pixel for wide output and four otherwise, matching what ComposeRow writes.
  d->row = plugsupport::repair::AllocProcessedRow(width, d->rect.width, fx::IsWide(d->outType) ? 8 : 4);
  if (!d->row) return 114;
  d->srcReader = plugsupport::NewWAPIX(d->src, 0);
  if (!d->srcReader) return LVE_MEMORY;
  d->firstRow = 1;
  return 0;
}

LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  CutoutData *d = Data(s, t);
  // Without a row buffer and a hole mask there is nothing to compose, and the row is passed over
  // without an error.
  if (!d || !d->row || !d->hole) return 0;
  if (d->firstRow) {
    if (int r = PrepareShadow(s, *d)) return r;
    // Cleared only after the shadow succeeded, so no row is composed without it.
    d->firstRow = 0;
  }
  return ComposeRow(s, t, *d, y);
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (CutoutData *d = Data(s, t)) EndRun(s, t, *d);
  return 0;
}

LVEXPORT INT_PTR CutoutDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  CutoutData *pd = Data(s, t);
  if (!pd) return 0;
  CutoutData &d = *pd;
  // Control ids in the pane are moved by this shift: it is added to reach a control and subtracted
  // from ids that come in.
  const int sh = d.pane ? LVGetPaneIDShift(s, d.pane) : 0;
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      // Read again because sh was taken before d.pane was set.
      const int shift = d.pane ? LVGetPaneIDShift(s, d.pane) : 0;
      HoldSettings(d);
      // These arrays and the two below run in parallel: angle, shift, blur, opacity. The ranges
      // repeat those in HoldSettings.
      const int ids[4] = {1002, 1003, 1001, 1004}, values[4] = {d.angle, d.shift, d.blur, d.opacity};
      const int lows[4] = {0, 0, 1, 0}, tops[4] = {360, 100, 50, 100};
      for (int i = 0; i < 4; ++i) {
        SetDlgItemInt(dialog, ids[i] + shift, UINT(values[i]), FALSE);
        SendMessageA(GetDlgItem(dialog, ids[i] + shift), CTLKIT_SETINTRANGE, WPARAM(lows[i]), tops[i]);
        SendMessageA(GetDlgItem(dialog, ids[i] + shift), CTLKIT_SETINTVALUE, 0, values[i]);
      }
      SendMessageA(GetDlgItem(dialog, 1008 + shift), CTLKIT_SELANGLE_SET, 0, d.angle);
      CheckInterior(dialog, shift, d.interior);
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    case WM_COMMAND: {
      if (!d.pane) return 0;
      const int id = LOWORD(wp) - sh;
      if (id >= 1001 && id <= 1004) {
        if (HIWORD(wp) != EN_CHANGE) return 1;
        BOOL ok = FALSE;
        // Read as signed, so that -5 arrives as a negative number and is held to 0 instead of
        // failing.
        const int raw = int(GetDlgItemInt(dialog, id + sh, &ok, TRUE));
        // An empty or unreadable field leaves the setting as it was.
        if (!ok) return 1;
        const int lo = id == 1001 ? 1 : 0, hi = id == 1002 ? 360 : id == 1001 ? 50 : 100;
        const int held = Clamped(raw, lo, hi);
        (id == 1002 ? d.angle : id == 1003 ? d.shift : id == 1001 ? d.blur : d.opacity) = held;
        // Writing the held number back raises EN_CHANGE again, and that second pass refreshes the
        // preview. Typing 400 for the angle stores 360, rewrites the field and leaves the refresh
        // to the next message.
        if (held != raw) {
          SetDlgItemInt(dialog, id + sh, UINT(held), FALSE);
          return 1;
        }
        if (id == 1002) SendMessageA(GetDlgItem(dialog, 1008 + sh), CTLKIT_SELANGLE_SET, 0, d.angle);
        LVPreview_Refresh(s, t);
        return 1;
      }
      if (id >= 1010 && id <= 1012) {
        // Button order differs from the stored values: 1010 is fill (1), 1011 keep (0), 1012
        // transparent (2).
        const int v = id == 1010 ? 1 : id == 1011 ? 0 : 2;
        if (d.interior != v) {
          d.interior = v;
          LVPreview_Refresh(s, t);
        }
        return 1;
      }
      return 0;
    }
    case CTLKIT_SELANGLE_START:
    case CTLKIT_SELANGLE_DRAG:
      // Changing the field's text raises EN_CHANGE, whose branch stores the angle and refreshes
      // the preview during the drag.
      SetDlgItemInt(dialog, 1002 + sh, UINT(wp), FALSE);
      return 1;
    case CTLKIT_SELANGLE_CHOSEN:
      // Often already equal after a drag, in which case no second refresh is needed.
      if (int(wp) != d.angle) {
        d.angle = Clamped(int(wp), 0, 360);
        SetDlgItemInt(dialog, 1002 + sh, UINT(d.angle), FALSE);
        LVPreview_Refresh(s, t);
      }
      SendMessageA(GetDlgItem(dialog, 1002 + sh), CTLKIT_SETINTVALUE, 0, d.angle);
      return 1;
    case 0x4E1:
      LVPreview_Refresh(s, t);
      return 0;
    case WM_HELP: {
      if (!d.pane) return 0;
      static const fx::HelpPair kHelp[] = {{1002, 20000}, {1003, 20001}, {1001, 20002}, {1004, 20003},
                                           {1010, 20004}, {1011, 20005}, {1012, 20006}};
      fx::PaneHelp(s, d.pane, lp, kHelp, 7);
      return 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
