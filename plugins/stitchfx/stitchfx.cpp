// stitchfx: Stitch, two open images joined into a new one: edge to edge on one of four sides
// or at free shifts, the second (upper) image blended by its transparency where they meet,
// the rest of the frame filled with the host's background colour.
#include <psclamp.h>
#include <psworkarea.h>

#include <algorithm>
#include <cstring>

#include "stitchdata.h"

using ZkWA2000::WA;
using plugsupport::Clamped;
using stitchfx::StitchData;

namespace {

const DWORD kZero[5] = {0, 0, 0, 0, 0};
const DWORD kCaps[5] = {3, 0, 0, 0, 0};
const LVPARAMDEF *const kParams[] = {nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const LVTOOLDESC kTool = {0x300, 100, 10000, 200, WORD(sizeof(StitchData)), 0, kZero, kZero, kCaps, kParams, kPanes};

int g_instances = 0, g_posSource = 0, g_promptSource = 0;
// the largest result a run makes (pixels); beyond it the run answers out of memory
const long long kMaxPixels = 1LL << 31;

StitchData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<StitchData *>(LVGetDataAddress(s, t)) : nullptr; }
void Text(UINT id, char *b, int n) {
  if (LoadStringA(LvThisModule(), id, b, n) <= 0) b[0] = 0;
}
int Fail(StitchData *d, int text) {
  d->errorText = text;
  return LVE_TOOL;
}

// The placement of an edge mode: the first image at (W2, H2), the second by the mode.
void Place(StitchData *d) {
  const int W1 = d->info1.width, H1 = d->info1.height, W2 = d->info2.width, H2 = d->info2.height;
  d->x1 = W2, d->y1 = H2;
  d->frame = {0, 0, W1 + 2 * W2, H1 + 2 * H2};
  switch (d->edgeMode) {
    case 1: d->x2 = W1 + W2, d->y2 = H1; break;
    case 2: d->x2 = W2, d->y2 = 0; break;
    case 3: d->x2 = 0, d->y2 = H1; break;
    case 4: d->x2 = W2, d->y2 = H1 + H2; break;
  }
}

// Takes an image's edited work area: 503 when none is chosen, 504 when it has layers.
int TakeImage(LVSITE *s, StitchData *d, void *doc, WA **wa) {
  if (!doc) return Fail(d, 503);
  if (!LVIsFlattenedImage(s, doc)) return Fail(d, 504);
  *wa = LVGetObjWA(s, doc, 0);
  return *wa ? 0 : Fail(d, 503);
}

int Run(LVSITE *s, StitchData *d) {
  LVGetBackgroundColor(s, &d->background);
  if (int e = TakeImage(s, d, d->first, &d->wa1)) return e;
  if (int e = TakeImage(s, d, d->second, &d->wa2)) return e;
  d->info1 = plugsupport::GetWAInfo(d->wa1);
  d->info2 = plugsupport::GetWAInfo(d->wa2);
  const int type = d->info1.type;
  if (type != d->info2.type || (type != 8 && type != 16 && type != 32 && type != 64)) return Fail(d, 501);
  if (d->edgeMode != 0 || (d->x1 == 0 && d->y1 == 0)) Place(d);
  // the rectangles in the frame and their union, in 64 bits: typed shifts may be anything
  const long long W1 = d->info1.width, H1 = d->info1.height, W2 = d->info2.width, H2 = d->info2.height;
  long long A[4] = {d->x1, d->y1, d->x1 + W1, d->y1 + H1}, B[4] = {d->x2, d->y2, d->x2 + W2, d->y2 + H2};
  const long long left = std::min(A[0], B[0]), bottom = std::min(A[1], B[1]);
  const long long right = std::max(A[2], B[2]), top = std::max(A[3], B[3]);
  const long long w = right - left, h = top - bottom;
  if (w <= 0 || h <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || w * h > kMaxPixels) return LVE_MEMORY;
  for (long long *r : {A, B}) r[0] -= left, r[2] -= left, r[1] -= bottom, r[3] -= bottom;
  d->result = plugsupport::NewWA(type, int(w), int(h), nullptr);
  if (!d->result) return LVE_MEMORY;
  d->px1 = plugsupport::NewWAPIX(d->wa1, 0);
  d->px2 = plugsupport::NewWAPIX(d->wa2, 0);
  d->resultPx = plugsupport::NewWAPIX(d->result, 1);
  if (!d->px1 || !d->px2 || !d->resultPx) return LVE_MEMORY;
  const unsigned R = GetRValue(d->background), G = GetGValue(d->background), Bl = GetBValue(d->background);
  const unsigned g = (R + G + Bl + 2) / 3;
  const int channels = type == 16 || type == 64 ? 3 : 1;
  const bool wide = type == 32 || type == 64;
  unsigned fill[3];
  if (channels == 1) fill[0] = wide ? g * 256 : g;
  else fill[0] = Bl * (wide ? 256 : 1), fill[1] = G * (wide ? 256 : 1), fill[2] = R * (wide ? 256 : 1);
  const int a = (256 * Clamped(d->transparency, 0, 100) + 50) / 100;
  const INT_PTR progress = LVOpenProgressIndicator(s, LvThisModule(), 613);
  auto stop = [&](int code) {
    if (progress) LVCloseProgressIndicator(s, progress);
    return code;
  };
  auto get = [&](const BYTE *row, long long x, int c) -> unsigned {
    if (wide) {
      WORD v;
      std::memcpy(&v, row + 2 * size_t(x * channels + c), 2);
      return v;
    }
    return row[x * channels + c];
  };
  for (long long y = 0; y < h; ++y) {
    BYTE *out = plugsupport::GetWAPIXRow(int(y), d->resultPx);
    const BYTE *r1 = nullptr, *r2 = nullptr;
    if (!out) return stop(LVE_MEMORY);
    if (y >= A[1] && y < A[3] && !(r1 = plugsupport::GetAccessToWAPIXRow(int(y - A[1]), d->px1))) return stop(LVE_MEMORY);
    if (y >= B[1] && y < B[3] && !(r2 = plugsupport::GetAccessToWAPIXRow(int(y - B[1]), d->px2))) return stop(LVE_MEMORY);
    for (long long x = 0; x < w; ++x) {
      const bool in1 = r1 && x >= A[0] && x < A[2], in2 = r2 && x >= B[0] && x < B[2];
      for (int c = 0; c < channels; ++c) {
        unsigned v;
        if (in1 && in2) v = (get(r1, x - A[0], c) * a + get(r2, x - B[0], c) * (256 - a) + 128) / 256;
        else if (in1) v = get(r1, x - A[0], c);
        else if (in2) v = get(r2, x - B[0], c);
        else v = fill[c];
        if (wide) {
          const WORD wv = WORD(v);
          std::memcpy(out + 2 * size_t(x * channels + c), &wv, 2);
        } else {
          out[x * channels + c] = BYTE(v);
        }
      }
    }
    if (progress && LVProcessAbortProc(s, progress, int(y), int(h))) return stop(LVE_ABORT);
  }
  return stop(LVCreateNewImage(s, d->result) ? 0 : LVE_MEMORY);
}

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kTool); }

LVEXPORT int StitchInit(LVSITE *s, LVTOOLINSTANCE *t) {
  StitchData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (g_instances++ == 0) {
    g_posSource = LVRegisterSBSource(s, 0, 1, 1);
    g_promptSource = LVRegisterSBSource(s, 1, 1, 1);
  }
  d->site = s;
  d->edgeMode = 1;
  d->errorText = 0;
  d->transparency = Clamped(LVGetProfileInt(s, "Stitch", "Transparency", 0), 0, 100);
  return 0;
}

LVEXPORT int StitchTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  StitchData *d = Data(s, t);
  if (!d) return 0;
  if (--g_instances == 0) {
    LVUnregisterSBSource(s, g_promptSource);
    LVUnregisterSBSource(s, g_posSource);
  }
  if (d->preview) DestroyWindow(d->preview);
  d->preview = nullptr;
  for (void **doc : {&d->first, &d->second}) {
    if (*doc) LVReleaseObj(s, *doc);
    *doc = nullptr;
  }
  LVWriteProfileInt(s, "Stitch", "Transparency", Clamped(d->transparency, 0, 100));
  return 0;
}

LVEXPORT int StitchProcess(LVSITE *s, LVTOOLINSTANCE *t) {
  StitchData *d = Data(s, t);
  return d ? Run(s, d) : LVE_NOTOOL;
}

LVEXPORT int StitchEndProcess(LVSITE *s, LVTOOLINSTANCE *t) {
  StitchData *d = Data(s, t);
  if (!d) return 0;
  for (WAPIX **px : {&d->px1, &d->px2, &d->resultPx}) {
    if (*px) plugsupport::DeleteWAPIX(*px);
    *px = nullptr;
  }
  for (WA **wa : {&d->wa1, &d->wa2, &d->result}) {
    if (*wa) (*wa)->Release();
    *wa = nullptr;
  }
  return 0;
}

LVEXPORT int StitchHelp(LVSITE *s, int code, void *argument) {
  if (code == 10 || code == 11) {
    StitchData *d = Data(s, static_cast<LVTOOLINSTANCE *>(argument));
    if (!d) return 0;
    if (code == 10 && d->errorText) {
      char text[128], caption[32];
      Text(UINT(d->errorText), text, sizeof text);
      Text(500, caption, sizeof caption);
      LVErrorMessageBox(s, 0, text, caption, nullptr, 0x2010);
    }
    d->errorText = 0;
    return 0;
  }
  return LVCallStandardHelp(s, LvThisModule(), 20000);
}

LVEXPORT INT_PTR StitchDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  LVTOOLINSTANCE *t = user ? user->tool : nullptr;
  StitchData *d = Data(s, t);
  if (!d) return 0;
  switch (msg) {
    case WM_PANEATTACH:
      d->pane = reinterpret_cast<LVPANEGROUP *>(lp);
      d->paneWindow = window;
      return 1;
    case WM_PANEDETACH:
      d->pane = nullptr;
      d->paneWindow = nullptr;
      return 1;
    case WM_COMMAND:
      if (d->pane && int(LOWORD(wp)) - LVGetPaneIDShift(s, d->pane) == 111) {
        const int r = LVToolExecute(s, t, 0, 2, nullptr, nullptr);
        if (r) LVPrintError(s, r, t);
        return 1;
      }
      return 0;
  }
  return 0;
}

}  // extern "C"
