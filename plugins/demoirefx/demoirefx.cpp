// demoirefx: Demoire. Each channel plane of the output rectangle (red, green and blue, or
// luminance and two colour differences) is smoothed repeatedly where its gradient is small,
// once on the first row asked for; every row then gets a little noise against banding.
#include <ctlkit.h>
#include <fxframe.h>
#include <hostsel.h>
#include <psclamp.h>
#include <psrepair.h>
#include <psworkarea.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

// Removes moiré by working on whole planes rather than single rows. ToolProcessBegin fixes the
// output rectangle, type and row buffer; the first ToolPreprocessRow then has Filter load the
// rectangle into int32 planes, mark the flat pixels and smooth them in place. From then on a row
// is a lookup in those planes plus fresh noise, and ToolProcessEnd releases what the run holds.
// Settings, run state and pane handles share one DemoireData in the instance, so the host's
// parameter store, the pane and the filter see the same fields.
HINSTANCE g_module = nullptr;
// Falls back to LvThisModule() as long as DllMain has recorded no handle.
HMODULE Module() { return g_module ? g_module : LvThisModule(); }

// The host reaches the fields through the byte offsets in kParams and allocates
// sizeof(DemoireData) for an instance, so the struct has to stay plain data.
struct DemoireData {
  WA *in;          // -4
  WA *src;         // -5
  int threshold;   // 0
  int strength;    // 1: passes
  int dithering;   // 2
  int colorspace;  // 3: 0 RGB, else YUV
  // Stays 1 until Filter has succeeded, so a failed filter leaves no row treated as ready.
  int firstRow;
  // 8 and 32 are handled as one channel, 32 and 64 as 16-bit samples.
  int outType;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVRECT rect;
  void *row;
  LVROWINSERTER *inserter;
  // Row-major over rect, index (y - rect.y) * width + (x - rect.x). Grey output fills plane[0] and
  // leaves the others null.
  int32_t *plane[3];
};

#define OFF(f) WORD(offsetof(DemoireData, f))
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, LVPF_SET, OFF(in), 0};
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
const LVPARAMDEF kThreshold = {0, 0, 2, 1, 0, OFF(threshold), 0};
const LVPARAMDEF kStrength = {1, 0, 2, 1, 0, OFF(strength), 0};
const LVPARAMDEF kDithering = {2, 0, 2, 1, 0, OFF(dithering), 0};
const LVPARAMDEF kColorspace = {3, 0, 2, 1, 0, OFF(colorspace), 0};
// ToolSetParameter returns before the default store for id 55, so nothing is written to src
// through this entry there; the copying is done in ToolGetParameter.
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_GET | LVPF_SET, OFF(src), 0};
#undef OFF
const LVPARAMDEF *const kParams[] = {&kIn, &kSrc, &kThreshold, &kStrength, &kDithering, &kColorspace, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40};
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(DemoireData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes};

// Gives null for a null instance, which is why the callers test the result before using it.
DemoireData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<DemoireData *>(LVGetDataAddress(s, t)) : nullptr; }

// Outside values held to what the filter can take (0 allowed: it smooths or marks nothing).
void HoldSettings(DemoireData &d) {
  // Works in place, so the pane and ToolTerminate see the held values too: a profile threshold of
  // 900 becomes 255 and -4 becomes 0.
  d.threshold = Clamped(d.threshold, 0, 255);
  d.strength = Clamped(d.strength, 0, 50);
  d.dithering = Clamped(d.dithering, 0, 100);
  d.colorspace = d.colorspace ? 1 : 0;
}

// Resets the pointers, because a failed Filter frees the planes and EndRun later goes over them
// again.
void FreePlanes(DemoireData &d) {
  for (auto &p : d.plane) {
    free(p);
    p = nullptr;
  }
}

// Takes the Sobel gradient of the 3 x 3 neighbourhood and flags the pixel when its length is
// within the threshold. A vertical edge stepping by 10 gives 4 * 10 = 40, flat at threshold 100; a
// step of 30 gives 120 and is kept as detail. The outermost pixels are never written, so F must
// come in zeroed there.
void MarkFlat(const int32_t *P, int32_t *F, int W, int H, int64_t threshold, int32_t flag) {
  for (int y = 1; y < H - 1; ++y)
    for (int x = 1; x < W - 1; ++x) {
      // 64 bits are needed for 16-bit samples: gx can reach 4 * 65535 = 262140, whose square does
      // not fit in 32.
      auto p = [&](int dx, int dy) { return int64_t(P[size_t(y + dy) * W + x + dx]); };
      const int64_t gy = (p(-1, -1) + 2 * p(0, -1) + p(1, -1)) - (p(-1, 1) + 2 * p(0, 1) + p(1, 1));
      const int64_t gx = (p(-1, -1) + 2 * p(-1, 0) + p(-1, 1)) - (p(1, -1) + 2 * p(1, 0) + p(1, 1));
      const int64_t mag = int64_t(std::sqrt(double(gx * gx + gy * gy)));
      F[size_t(y) * W + x] = mag <= threshold ? flag : 0;
    }
}

// Replaces each flagged pixel by the rounded mean of the flagged pixels around it, itself
// included. Flags hold N, so B is N times their count: nine neighbours summing to 905 at N = 255
// give (255 * 905 + 1147) / 2295 = 101.
void SmoothPass(int32_t *P, int32_t *scratch, const int32_t *F, int W, int H, int64_t N) {
  // The sums read this copy; reading P itself would mix in pixels already smoothed in this pass
  // and make the result depend on scan order.
  memcpy(scratch, P, sizeof(int32_t) * size_t(W) * H);
  for (int y = 1; y < H - 1; ++y)
    for (int x = 1; x < W - 1; ++x) {
      // Also keeps the division below off zero, since a flagged centre adds at least N to B.
      if (!F[size_t(y) * W + x]) continue;
      int64_t S = 0, B = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
          const size_t at = size_t(y + j) * W + x + i;
          B += F[at];
          // Unflagged neighbours add nothing, so detail does not bleed into the flat area beside
          // it.
          if (F[at]) S += scratch[at];
        }
      P[size_t(y) * W + x] = int32_t(std::min<int64_t>((N * S + B / 2) / B, N));
    }
}

// Returns 0 with the planes filled for EmitDemoiredRow, or an error with none left allocated.
int Filter(DemoireData &d) {
  WAPIX *px = plugsupport::NewWAPIX(d.src, 0);
  if (!px) return LVE_MEMORY;
  const int W = d.rect.width, H = d.rect.height;
  const bool grey = d.outType == 8 || d.outType == 32, wide = d.outType == 32 || d.outType == 64;
  // C is the zero point of the two colour differences, which are signed but stored as 0 to N;
  // EmitDemoiredRow has to subtract the same value.
  const int N = wide ? 65535 : 255, C = wide ? 32768 : 128;
  // The extra element keeps the size above zero for an empty rectangle, where malloc(0) may return
  // null and look like a failure.
  const size_t n = size_t(std::max(W, 0)) * std::max(H, 0) + 1;
  const int planes = grey ? 1 : 3;
  bool ok = true;
  // After one failure the short circuit skips the remaining allocations, whose pointers stay null
  // for FreePlanes.
  for (int k = 0; k < planes; ++k) ok = ok && (d.plane[k] = static_cast<int32_t *>(malloc(n * 4)));
  for (int y = 0; y < H && ok; ++y) {
    const BYTE *row = plugsupport::GetAccessToWAPIXRow(d.rect.y + y, px);
    if (!row) {
      ok = false;
      break;
    }
    for (int x = 0; x < W; ++x) {
      const size_t i = size_t(y) * W + x, sx = size_t(d.rect.x + x);
      const WORD *w16 = reinterpret_cast<const WORD *>(row);
      if (grey) {
        d.plane[0][i] = wide ? w16[sx] : row[sx];
        continue;
      }
      // Samples lie blue, green, red in memory, while the planes are kept red, green, blue.
      const double B = wide ? w16[3 * sx] : row[3 * sx], G = wide ? w16[3 * sx + 1] : row[3 * sx + 1],
                   R = wide ? w16[3 * sx + 2] : row[3 * sx + 2];
      if (!d.colorspace) {
        d.plane[0][i] = int32_t(R), d.plane[1][i] = int32_t(G), d.plane[2][i] = int32_t(B);
      } else {
        // Pure blue of 255 gives 29, 255 and 107 here (29.2, 255.5 and 107.2 cut to whole
        // numbers), and EmitDemoiredRow turns that back into 0, 1, 253 before noise.
        d.plane[0][i] = Clamped(int32_t((0.2989 * R + 0.5866 * G) + 0.1145 * B), 0, N);
        d.plane[1][i] = Clamped(int32_t((0.5 * B - (0.1687 * R + 0.3312 * G)) + C), 0, N);
        d.plane[2][i] = Clamped(int32_t(((0.5 * R - 0.4183 * G) - 0.0816 * B) + C), 0, N);
      }
    }
  }
  plugsupport::DeleteWAPIX(px);
  // calloc matters: MarkFlat leaves the border alone, and its zero flags keep SmoothPass from
  // using border pixels.
  int32_t *flags = ok ? static_cast<int32_t *>(calloc(n, 4)) : nullptr;
  int32_t *scratch = flags ? static_cast<int32_t *>(malloc(n * 4)) : nullptr;
  // One test covers every earlier failure, because a false ok leaves flags null and null flags
  // leave scratch null.
  if (!scratch) {
    free(flags);
    FreePlanes(d);
    return LVE_MEMORY;
  }
  for (int k = 0; k < planes; ++k) {
    // Flags come from the plane before smoothing and are kept for all its passes. The setting is
    // on the 8-bit scale, so 100 becomes 25600 for 16-bit samples.
    MarkFlat(d.plane[k], flags, W, H, int64_t(d.threshold) * (wide ? 256 : 1), N);
    for (int pass = 0; pass < d.strength; ++pass) SmoothPass(d.plane[k], scratch, flags, W, H, N);
  }
  free(flags);
  free(scratch);
  return 0;
}

// Adds six centred random numbers and scales by the setting. Six centred draws of 16383 sum to
// 98298, and at dithering 50 that gives 98298 * 50 / 163830 = 30, or 7680 for 16-bit output.
int Noise(const DemoireData &d, bool wide) {
  int n = 0;
  for (int k = 0; k < 6; ++k) n += fx::Rand() - 16383;
  const int v = int(int64_t(n) * d.dithering / 163830);
  return wide ? v * 256 : v;
}

// r counts from the top of rect, and the planes must be filled. Noise is drawn anew on each call,
// so the planes themselves stay free of it.
void EmitDemoiredRow(DemoireData &d, int r) {
  const int W = d.rect.width;
  const bool grey = d.outType == 8 || d.outType == 32, wide = d.outType == 32 || d.outType == 64;
  const int N = wide ? 65535 : 255, C = wide ? 32768 : 128;
  for (int x = 0; x < W; ++x) {
    const size_t i = size_t(r) * W + x;
    int R, G, B;
    if (grey) {
      // A single draw serves the three channels, so grey output stays neutral.
      R = G = B = Clamped(d.plane[0][i] + Noise(d, wide), 0, N);
    } else {
      if (!d.colorspace) {
        R = d.plane[0][i], G = d.plane[1][i], B = d.plane[2][i];
      } else {
        const int Y = d.plane[0][i], Cb = d.plane[1][i] - C, Cr = d.plane[2][i] - C;
        R = Y - int(-1.4022 * Cr);
        G = Y - int(0.3456 * Cb + 0.7145 * Cr);
        B = Y - int(-1.771 * Cb);
      }
      // Held after the noise is added, so 250 + 30 ends at 255 instead of wrapping.
      R = Clamped(R + Noise(d, wide), 0, N);
      G = Clamped(G + Noise(d, wide), 0, N);
      B = Clamped(B + Noise(d, wide), 0, N);
    }
    fx::PutPixel(d.row, x, wide, unsigned(R), unsigned(G), unsigned(B));
  }
}

// Serves both ToolProcessEnd and the failed row allocation in ToolProcessBegin.
void EndRun(LVSITE *s, LVTOOLINSTANCE *t, DemoireData &d) {
  FreePlanes(d);
  free(d.row);
  d.row = nullptr;
  fx::EndInserter(s, t, d.inserter);
}

// Needs both the pane and the input, which may arrive in either order; it is therefore called when
// the input is set and when the pane attaches.
void TellGrey(LVSITE *s, DemoireData &d) {
  if (d.pane && d.in) LVSendMessageToPane(s, d.pane, 1043, d.in->GetType() == 8 ? 1 : 0, 0);
}

}  // namespace

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }

LVEXPORT int ToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, Module(), 20000); }

// The run pointers are cleared so that an end without a begin has nothing to free.
LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  DemoireData *d = Data(s, t);
  if (!d) return 0;
  d->threshold = LVGetProfileInt(s, "Demoire", "Threshold", 100);
  d->strength = LVGetProfileInt(s, "Demoire", "Strength", 10);
  d->dithering = LVGetProfileInt(s, "Demoire", "Dithering", 50);
  d->colorspace = LVGetProfileInt(s, "Demoire", "Colorspace", 1);
  HoldSettings(*d);
  d->row = nullptr;
  d->inserter = nullptr;
  for (auto &p : d->plane) p = nullptr;
  return 0;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  DemoireData *d = Data(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, "Demoire", "Threshold", d->threshold);
  LVWriteProfileInt(s, "Demoire", "Strength", d->strength);
  LVWriteProfileInt(s, "Demoire", "Dithering", d->dithering);
  LVWriteProfileInt(s, "Demoire", "Colorspace", d->colorspace);
  return 0;
}

// For id 55 value points to the destination instance, and the settings go from t into it. A null
// destination, t itself or an instance with another tool ID is left untouched.
LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  if (id != 55 || !value) return 0;
  LVTOOLINSTANCE *dst = *static_cast<LVTOOLINSTANCE **>(value);
  if (!dst || dst == t || LVGetToolID(s, dst) != LVGetToolID(s, t)) return 0;
  DemoireData *a = Data(s, t), *b = Data(s, dst);
  if (!a || !b) return 0;
  b->threshold = a->threshold, b->strength = a->strength, b->dithering = a->dithering, b->colorspace = a->colorspace;
  return 0;
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  if (id == 55) return 0;
  // The store has to come first, since TellGrey reads the input it sets.
  if (int e = LVDefSetParameter(s, t, id, index, value)) return e;
  DemoireData *d = Data(s, t);
  if (id == LVSP_INWA && d) TellGrey(s, *d);
  return 0;
}

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  DemoireData *d = Data(s, t);
  if (!d) return 114;
  // Done ahead of the early returns, so ToolProcessEnd meets no stale pointers.
  for (auto &p : d->plane) p = nullptr;
  if (!d->src) return 114;
  // Repeated here because the host may have stored unchecked values since ToolInit.
  HoldSettings(*d);
  if (int e = plugsupport::repair::GetOutTypeAndRect(s, t, &d->outType, &d->rect)) return e;
  d->firstRow = 1;
  int length = d->rect.width;
  d->inserter = LVInitInsertProcessedRow(s, t, &length, 0);
  if (!d->inserter) return 114;
  // A pixel takes 8 bytes in wide output and 4 otherwise.
  d->row = plugsupport::repair::AllocProcessedRow(length, d->rect.width, fx::IsWide(d->outType) ? 8 : 4);
  if (!d->row) {
    EndRun(s, t, *d);
    return 114;
  }
  return 0;
}

// Rows outside rect are passed over with 0. A Filter error goes back to the host before anything
// is inserted.
LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  DemoireData *d = Data(s, t);
  if (!d || !d->row) return 0;
  if (d->firstRow) {
    if (int e = Filter(*d)) return e;
    d->firstRow = 0;
  }
  const int r = y - d->rect.y;
  if (r < 0 || r >= d->rect.height || !d->plane[0]) return 0;
  EmitDemoiredRow(*d, r);
  return LVInsertProcessedRow(s, t, y, d->row, d->inserter);
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (DemoireData *d = Data(s, t)) EndRun(s, t, *d);
  return 0;
}

LVEXPORT INT_PTR DemoireDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  DemoireData *pd = Data(s, t);
  if (!pd) return 0;
  DemoireData &d = *pd;
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      // Control ids in the window are moved by the pane group's shift, so each lookup adds it and
      // WM_COMMAND takes it off again.
      const int sh = d.pane ? LVGetPaneIDShift(s, d.pane) : 0;
      HoldSettings(d);
      const int ids[3] = {1001, 1002, 1011}, values[3] = {d.threshold, d.strength, d.dithering};
      const int lows[3] = {1, 1, 0}, tops[3] = {255, 50, 100};
      for (int i = 0; i < 3; ++i) {
        SetDlgItemInt(dialog, ids[i] + sh, UINT(values[i]), FALSE);
        SendMessageA(GetDlgItem(dialog, ids[i] + sh), CTLKIT_SETINTRANGE, WPARAM(lows[i]), tops[i]);
        SendMessageA(GetDlgItem(dialog, ids[i] + sh), CTLKIT_SETINTVALUE, 0, values[i]);
      }
      CheckRadioButton(dialog, 1015 + sh, 1016 + sh, (d.colorspace ? 1016 : 1015) + sh);
      TellGrey(s, d);
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    // Sent by TellGrey; wp is 1 for input type 8, which has no colour to separate, so the RGB/YUV
    // choice is disabled.
    case 1043: {
      const int sh = d.pane ? LVGetPaneIDShift(s, d.pane) : 0;
      for (int id : {1017, 1015, 1016}) EnableWindow(GetDlgItem(dialog, id + sh), wp ? FALSE : TRUE);
      return 1;
    }
    case WM_COMMAND: {
      if (!d.pane) return 0;
      const int sh = LVGetPaneIDShift(s, d.pane);
      const int id = LOWORD(wp) - sh;
      if (id == 1001 || id == 1002 || id == 1011) {
        if (HIWORD(wp) != EN_CHANGE) return 1;
        BOOL ok = FALSE;
        const UINT raw = GetDlgItemInt(dialog, id + sh, &ok, FALSE);
        // Empty or unreadable text keeps the previous setting.
        if (!ok) return 1;
        const int lo = id == 1011 ? 0 : 1, hi = id == 1001 ? 255 : id == 1002 ? 50 : 100;
        // Compared unsigned, so a huge entry is held to the top instead of turning negative: 300
        // typed as strength gives 50, and 0 gives 1.
        const int held = int(std::min<UINT>(std::max<UINT>(raw, UINT(lo)), UINT(hi)));
        (id == 1001 ? d.threshold : id == 1002 ? d.strength : d.dithering) = held;
        // Written back only when it differs. The change notice this causes finds raw equal to
        // held, so it does not repeat.
        if (UINT(held) != raw) SetDlgItemInt(dialog, id + sh, UINT(held), FALSE);
        LVPreview_Refresh(s, t);
        return 1;
      }
      if (id == 1015 || id == 1016) {
        d.colorspace = id == 1016;
        LVPreview_Refresh(s, t);
        return 1;
      }
      return 0;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      static const fx::HelpPair kHelp[] = {{1001, 21100}, {1002, 21101}, {1011, 21102}, {1015, 21103}, {1016, 21104}};
      // The count has to match the number of pairs in kHelp.
      return fx::PaneHelp(s, d.pane, lp, kHelp, 5) ? 1 : 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
