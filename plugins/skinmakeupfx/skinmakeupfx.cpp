// skinmakeupfx: Skin Makeup. Pixels close to the skin colour are weighted by how close they
// are, smoothed with an edge-preserving 7 x 7 average (only neighbours of similar value
// count) and toned in luminance, saturation and redness; the whole rectangle is analysed on
// the first row asked for and each row handed back from the result.
#include <ctlkit.h>
#include <fxframe.h>
#include <hostsel.h>
#include <psclamp.h>
#include <psrepair.h>
#include <psworkarea.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

// DllMain fills this on process attach; the help call and the colour picker read it through
// Module().
HINSTANCE g_module = nullptr;
// Falls back to LvThisModule() as long as DllMain has not stored a handle.
HMODULE Module() { return g_module ? g_module : LvThisModule(); }

struct SkinData {
  WA *src;         // -5
  int level;       // 0: 1..10, tolerance 2 x level + 4
  int luminance;   // 1: -50..50
  int saturation;  // 2: -50..50
  int redness;     // 3: -50..50
  COLORREF skin;   // 4: red in the low byte
  // Stays 1 until BuildSkinPlanes has succeeded. It must remain the first state field, because
  // ToolInit zeroes from here to the end of the struct.
  int firstRow;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVRECT rect;
  void *row;
  LVROWINSERTER *inserter;
  int deep;
  // Holds the raw closeness to the skin colour while SigmaSmooth runs and the blurred closeness
  // afterwards, when EmitSkinRow reads it.
  void *weight;    // one byte (word when deep) a pixel
  // The source colours, kept apart from smoothed because SigmaSmooth still needs the original
  // values of pixels it has already passed.
  void *copy;      // B, G, R a pixel
  void *smoothed;  // B, G, R a pixel
  // Copies of the settings taken in ToolProcessBegin, so a change in the pane cannot alter the
  // toning halfway through a run.
  int runLevel, runLum, runSat, runRed;
};

// Turns a field into the 16-bit offset the parameter table holds; a setting that moves within the
// struct keeps its right offset.
#define OFF(f) WORD(offsetof(SkinData, f))
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
const LVPARAMDEF kLevel = {0, 0, 2, 1, 0, OFF(level), 0};
const LVPARAMDEF kLum = {1, 0, 1, 1, 0, OFF(luminance), 0};
const LVPARAMDEF kSat = {2, 0, 1, 1, 0, OFF(saturation), 0};
const LVPARAMDEF kRed = {3, 0, 1, 1, 0, OFF(redness), 0};
const LVPARAMDEF kSkin = {4, 0, 7, 1, 0, OFF(skin), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_GET | LVPF_SET, 0, 0};
#undef OFF
// The null entry ends the list, so a new parameter goes in front of it.
const LVPARAMDEF *const kParams[] = {&kSrc, &kLevel, &kLum, &kSat, &kRed, &kSkin, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {64, 64, 64, 64, 64, 64, 64};
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(SkinData)), 0x50, kFrag, kMethod, kCaps, kParams, kPanes};

SkinData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<SkinData *>(LVGetDataAddress(s, t)) : nullptr; }

// Besides the pane's ranges this protects the smoothing: a level of at least 1 keeps the 8-bit
// tolerance at 6 or more, so a pixel always counts as its own neighbour.
void HoldSettings(SkinData &d) {
  d.level = Clamped(d.level, 1, 10);
  d.luminance = Clamped(d.luminance, -50, 50);
  d.saturation = Clamped(d.saturation, -50, 50);
  d.redness = Clamped(d.redness, -50, 50);
}

// Hue 0..61439 (10240 a sixth), saturation 0..65536, value 0..65535; red tested first.
void RgbToHsv16(int r, int g, int b, int *hue, int *sat, int *val) {
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  *val = mx;
  // Equal channels give 0, black included. As mx is at most 65535, any difference between channels
  // gives at least 1, so the divisions by d below never meet a zero.
  const int s = mx ? int(int64_t(mx - mn) * 65536 / mx) : 0;
  *sat = s;
  if (!s) {
    *hue = 0;
    return;
  }
  const int d = mx - mn;
  // Each value is the channel's distance below the maximum, scaled to 0..10240; the largest
  // channel gets 0 and the smallest 10240.
  const int cR = int(int64_t(mx - r) * 10240 / d), cG = int(int64_t(mx - g) * 10240 / d),
            cB = int(int64_t(mx - b) * 10240 / d);
  int h = r == mx ? cB - cG : g == mx ? cR - cB + 20480 : cG - cR + 40960;
  // Reds that lean to blue come out negative and wrap round. For r 60000, g 0, b 30000, cG is
  // 10240 and cB 5120, so h is -5120 and becomes 56320.
  if (h < 0) h += 61440;
  *hue = h;
}

// How much a hue difference is played down at saturation s: the greyer the pixel, the larger the
// divisor. At 0 it is 100, at 5 it is 6, and above 20 the hue counts in full.
int Divisor8(int s) {
  static const int kTable[21] = {100, 10, 9, 8, 7, 6, 6, 5, 5, 4, 4, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2};
  return s <= 20 ? kTable[s] : 1;
}
int Divisor16(int s) {
  if (s == 0) return 100;
  static const int kBounds[] = {256, 512, 768, 1024, 1536, 2048, 2560, 3840, 5120};
  static const int kQ[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
  // The first bound that s does not exceed picks the divisor: 300 is over 256 but not over 512, so
  // it gives 9. Both arrays must keep nine entries in step.
  for (int i = 0; i < 9; ++i)
    if (s <= kBounds[i]) return kQ[i];
  return 1;
}

// The edge-preserving average: channel by channel, the 7 x 7 neighbours strictly within the
// tolerance of the centre, blended by the pixel's (unblurred) weight.
template <class T>
void SigmaSmooth(T *out, const T *in, const T *weight, int w, int h, int64_t tol, int64_t top) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      const int64_t k = weight[i];
      for (int c = 0; c < 3; ++c) {
        const int64_t centre = in[3 * i + c];
        // A weight of 0 would blend back to the centre anyway, so the 49 reads are skipped.
        if (k == 0) {
          out[3 * i + c] = T(centre);
          continue;
        }
        int64_t sum = 0, n = 0;
        // The window is cut off at the plane's edges rather than padded, so a corner pixel
        // averages at most 4 x 4 values.
        for (int j = std::max(0, y - 3); j <= std::min(h - 1, y + 3); ++j)
          for (int q = std::max(0, x - 3); q <= std::min(w - 1, x + 3); ++q) {
            const int64_t v = in[3 * (size_t(j) * w + q) + c];
            if (v > centre - tol && v < centre + tol) sum += v, ++n;
          }
        // The centre itself always passes the test because tol is positive, so n is at least 1.
        const int64_t mean = sum / n;
        // Centre 100, mean 110 and weight 51 of 255 give (100 x 204 + 110 x 51) / 255 = 102; at
        // full weight the mean replaces the centre.
        out[3 * i + c] = T((centre * (top - k) + mean * k) / top);
      }
    }
}

// Averages inner pixels only; the outermost rows and columns keep their values, and a plane under
// 3 pixels either way is left alone with success. Returns false, with the plane unchanged, when
// the scratch buffer cannot be had.
bool BoxBlur3x3Deep(WORD *plane, int w, int h) {
  if (w < 3 || h < 3) return true;
  const size_t n = size_t(w) * h;
  WORD *scratch = static_cast<WORD *>(malloc(n * 2));
  if (!scratch) return false;
  // The full copy carries the border values over; sums are then read from plane and written to
  // scratch, so no blurred value feeds a later sum.
  memcpy(scratch, plane, n * 2);
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      int sum = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) sum += plane[size_t(y + j) * w + x + i];
      scratch[size_t(y) * w + x] = WORD(sum / 9);
    }
  memcpy(plane, scratch, n * 2);
  free(scratch);
  return true;
}

// Can be called again at any time, since the pointers are nulled and free accepts null.
void FreePlanes(SkinData &d) {
  free(d.weight), free(d.copy), free(d.smoothed);
  d.weight = d.copy = d.smoothed = nullptr;
}

// Returns 0 or an error code. On an error no plane stays allocated; for an empty rectangle it
// returns 0 with the planes still null, which ToolPreprocessRow tests for.
int BuildSkinPlanes(SkinData &d) {
  const int w = d.rect.width, h = d.rect.height;
  if (w <= 0 || h <= 0) return 0;
  WAPIX *px = plugsupport::NewWAPIX(d.src, 0);
  if (!px) return LVE_MEMORY;
  const size_t n = size_t(w) * h, bytes = d.deep ? 2 : 1;
  d.weight = malloc(n * bytes);
  d.copy = malloc(n * 3 * bytes);
  d.smoothed = malloc(n * 3 * bytes);
  if (!d.weight || !d.copy || !d.smoothed) {
    plugsupport::DeleteWAPIX(px);
    FreePlanes(d);
    return LVE_MEMORY;
  }
  const int sr = GetRValue(d.skin), sg = GetGValue(d.skin), sb = GetBValue(d.skin);
  int Hs, Ss, Vs;
  // The picked colour has 8-bit channels, so it is scaled by 256 to compare with 16-bit pixels:
  // 192 becomes 49152.
  if (d.deep) RgbToHsv16(sr * 256, sg * 256, sb * 256, &Hs, &Ss, &Vs);
  else plugsupport::repair::RgbToHsv240(sr, sg, sb, &Hs, &Ss, &Vs);
  for (int y = 0; y < h; ++y) {
    const BYTE *row = plugsupport::GetAccessToWAPIXRow(d.rect.y + y, px);
    if (!row) {
      plugsupport::DeleteWAPIX(px);
      FreePlanes(d);
      return LVE_MEMORY;
    }
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      if (d.deep) {
        // Pixels are stored blue, green, red, so p[2] is the red that the conversion takes first.
        const WORD *p = reinterpret_cast<const WORD *>(row) + 3 * size_t(d.rect.x + x);
        int H, S, V;
        RgbToHsv16(p[2], p[1], p[0], &H, &S, &V);
        int64_t dist = std::abs(H - Hs);
        // Hue is a circle, so the shorter way round counts: 60000 against 1000 is 59000 apart one
        // way and 2440 the other.
        if (dist > 30720) dist = 61440 - dist;
        // A grey pixel's hue is only a nominal 0, so it must hardly matter. The opposite hue costs
        // 655 of 65535 at saturation 0, but all of it above 5120.
        const int64_t FH = 65535 - (dist * 65535 / 30720) / Divisor16(S);
        const int64_t FS = 65535 - std::abs(S - Ss), FV = 65535 - std::abs(V - Vs);
        const int64_t wt = (FS * FH * FV / 65535) / 65535;
        // Saturation reaches 65536, so FS can be -1 and the product negative; without the clamp
        // the cast to WORD would turn that into full weight.
        static_cast<WORD *>(d.weight)[i] = WORD(Clamped<int64_t>(wt, 0, 65535));
        memcpy(static_cast<WORD *>(d.copy) + 3 * i, p, 6);
      } else {
        const BYTE *p = row + 3 * size_t(d.rect.x + x);
        int H, S, V;
        plugsupport::repair::RgbToHsv240(p[2], p[1], p[0], &H, &S, &V);
        int dist = std::abs(H - Hs);
        if (dist > 120) dist = 240 - dist;
        // A distance of 30 scales to 63. At saturation 5 it is divided by 6, which leaves 245;
        // above 20 it counts in full and leaves 192.
        const int FH = 255 - (dist * 255 / 120) / Divisor8(S);
        const int FS = 255 - std::abs(S - Ss), FV = 255 - std::abs(V - Vs);
        // Three factors of up to 255 divided by 255 x 255 come back to 0..255: 245, 235 and 215
        // give 190.
        const int wt = FH * FS * FV / 65025;
        static_cast<BYTE *>(d.weight)[i] = BYTE(Clamped(wt, 0, 255));
        memcpy(static_cast<BYTE *>(d.copy) + 3 * i, p, 3);
      }
    }
  }
  plugsupport::DeleteWAPIX(px);
  if (d.deep) {
    // The smoothing has to come before the blur below, as it needs the raw weights. Level 8 gives
    // 5120 here, which is 256 times the 8-bit tolerance of 20.
    SigmaSmooth(static_cast<WORD *>(d.smoothed), static_cast<const WORD *>(d.copy), static_cast<const WORD *>(d.weight),
                w, h, int64_t(d.runLevel + 2) * 512, 65535);
    for (int k = 0; k < 3; ++k)
      if (!BoxBlur3x3Deep(static_cast<WORD *>(d.weight), w, h)) {
        FreePlanes(d);
        return LVE_MEMORY;
      }
  } else {
    SigmaSmooth(static_cast<BYTE *>(d.smoothed), static_cast<const BYTE *>(d.copy), static_cast<const BYTE *>(d.weight),
                w, h, 2 * d.runLevel + 4, 255);
    // Three passes let the toning fade out around skin areas instead of stopping at a hard edge.
    for (int k = 0; k < 3; ++k) plugsupport::repair::BoxBlur3x3(static_cast<BYTE *>(d.weight), w, h);
  }
  return 0;
}

// Row r counts from the top of the rectangle. The colours come from smoothed and are toned in
// proportion to the blurred weight; where that is 0 they pass through as they are.
void EmitSkinRow(SkinData &d, int r) {
  const int w = d.rect.width;
  const int lum = d.runLum, sat = d.runSat, red = d.runRed;
  for (int x = 0; x < w; ++x) {
    const size_t i = size_t(r) * w + x;
    if (d.deep) {
      const WORD *p = static_cast<const WORD *>(d.smoothed) + 3 * i;
      const int64_t k = static_cast<const WORD *>(d.weight)[i];
      int64_t B = p[0], G = p[1], R = p[2];
      if (k) {
        const int64_t L = (59 * G + 11 * B + 30 * R) / 100;
        // Luminance and redness are in 8-bit steps, hence the factor 256; saturation is a
        // percentage of the distance from L and needs no scaling.
        const int64_t R2 = Clamped<int64_t>(R + int64_t(lum + red) * 256 + sat * (R - L) / 100, 0, 65535);
        const int64_t G2 = Clamped<int64_t>(G + int64_t(lum) * 256 + sat * (G - L) / 100, 0, 65535);
        const int64_t B2 = Clamped<int64_t>(B + int64_t(lum) * 256 + sat * (B - L) / 100, 0, 65535);
        R = (R2 * k + R * (65535 - k)) / 65535;
        G = (G2 * k + G * (65535 - k)) / 65535;
        B = (B2 * k + B * (65535 - k)) / 65535;
      }
      fx::PutPixel(d.row, x, true, unsigned(R), unsigned(G), unsigned(B));
    } else {
      const BYTE *p = static_cast<const BYTE *>(d.smoothed) + 3 * i;
      const int k = static_cast<const BYTE *>(d.weight)[i];
      int B = p[0], G = p[1], R = p[2];
      if (k) {
        const int L = (59 * G + 11 * B + 30 * R) / 100;
        // With R 200, G 150, B 130, L is 162. Saturation 50 adds 19, redness 10 and luminance 5
        // add 15, so R2 is 234; at weight 128 the result is 217. Redness touches this channel
        // alone.
        const int R2 = Clamped(R + sat * (R - L) / 100 + red + lum, 0, 255);
        const int G2 = Clamped(G + sat * (G - L) / 100 + lum, 0, 255);
        const int B2 = Clamped(B + sat * (B - L) / 100 + lum, 0, 255);
        R = (R * (255 - k) + R2 * k) / 255;
        G = (G * (255 - k) + G2 * k) / 255;
        B = (B * (255 - k) + B2 * k) / 255;
      }
      fx::PutPixel(d.row, x, false, unsigned(R), unsigned(G), unsigned(B));
    }
  }
}

// Serves both the normal end and a failed start, so it must cope with planes and a row that were
// never allocated.
void EndRun(LVSITE *s, LVTOOLINSTANCE *t, SkinData &d) {
  FreePlanes(d);
  free(d.row);
  d.row = nullptr;
  fx::EndInserter(s, t, d.inserter);
}

void ShowColour(HWND dialog, int sh, COLORREF c) { SendMessageA(GetDlgItem(dialog, 111 + sh), WM_USER, 0, LPARAM(c)); }

}  // namespace

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }

LVEXPORT int ToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, Module(), 20000); }

LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  SkinData *d = Data(s, t);
  if (!d) return 0;
  // Leaves src and the settings in front of firstRow alone and nulls every pointer behind them.
  memset(&d->firstRow, 0, sizeof(SkinData) - offsetof(SkinData, firstRow));
  d->level = LVGetProfileInt(s, "BeautifySkin", "Level", 8);
  d->luminance = LVGetProfileInt(s, "BeautifySkin", "Luminance", 0);
  d->saturation = LVGetProfileInt(s, "BeautifySkin", "Saturation", 0);
  d->redness = LVGetProfileInt(s, "BeautifySkin", "Redness", 0);
  HoldSettings(*d);
  // The skin colour is not among the profile values, so a new instance starts from this one.
  d->skin = RGB(192, 128, 128);
  return 0;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  SkinData *d = Data(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, "BeautifySkin", "Level", d->level);
  LVWriteProfileInt(s, "BeautifySkin", "Luminance", d->luminance);
  LVWriteProfileInt(s, "BeautifySkin", "Saturation", d->saturation);
  LVWriteProfileInt(s, "BeautifySkin", "Redness", d->redness);
  return 0;
}

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  return plugsupport::repair::RepairCopySettings(s, t, id, value, 5);
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return plugsupport::repair::RepairSetParameter(s, t, id, index, value);
}

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  SkinData *d = Data(s, t);
  if (!d) return 114;
  // Done ahead of the checks that can return early, so a later EndRun finds null rather than old
  // pointers.
  d->weight = d->copy = d->smoothed = nullptr;
  if (!d->src) return 114;
  int type = 0;
  if (int e = plugsupport::repair::GetOutTypeAndRect(s, t, &type, &d->rect)) return e;
  // Type 64 selects three 16-bit channels a pixel; every other type is handled as three 8-bit
  // ones.
  d->deep = type == 64;
  HoldSettings(*d);  // values the host wrote straight into the data
  d->runLevel = d->level, d->runLum = d->luminance, d->runSat = d->saturation, d->runRed = d->redness;
  // Puts off the analysis of the whole rectangle to the first ToolPreprocessRow call.
  d->firstRow = 1;
  if (int e = plugsupport::repair::OpenProcessedRows(s, t, d->rect.width, d->deep ? 8 : 4, &d->inserter, &d->row)) {
    EndRun(s, t, *d);
    return e;
  }
  return 0;
}

LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  SkinData *d = Data(s, t);
  if (!d || !d->row) return 0;
  if (d->firstRow) {
    // On failure firstRow stays set, so a further row would try the analysis again instead of
    // reading missing planes.
    if (int e = BuildSkinPlanes(*d)) return e;
    d->firstRow = 0;
  }
  // The host counts rows in the image, the planes from the top of the rectangle.
  const int r = y - d->rect.y;
  if (r < 0 || r >= d->rect.height || !d->smoothed) return 0;
  EmitSkinRow(*d, r);
  return LVInsertProcessedRow(s, t, y, d->row, d->inserter);
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (SkinData *d = Data(s, t)) EndRun(s, t, *d);
  return 0;
}

LVEXPORT INT_PTR BSkinDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  SkinData *pd = Data(s, t);
  if (!pd) return 0;
  SkinData &d = *pd;
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      // Control ids in the pane are the base ids plus this shift; WM_COMMAND subtracts it again to
      // compare with the base ids.
      const int sh = d.pane ? LVGetPaneIDShift(s, d.pane) : 0;
      HoldSettings(d);
      SetDlgItemInt(dialog, 1001 + sh, UINT(d.level), FALSE);
      SetDlgItemInt(dialog, 1011 + sh, UINT(d.luminance), TRUE);
      SetDlgItemInt(dialog, 1012 + sh, UINT(d.saturation), TRUE);
      SetDlgItemInt(dialog, 1013 + sh, UINT(d.redness), TRUE);
      ShowColour(dialog, sh, d.skin);
      SendMessageA(GetDlgItem(dialog, 1001 + sh), CTLKIT_SETINTRANGE, 1, 10);
      SendMessageA(GetDlgItem(dialog, 1001 + sh), CTLKIT_SETINTVALUE, 0, d.level);
      const int values[3] = {d.luminance, d.saturation, d.redness};
      for (int i = 0; i < 3; ++i) {
        SendMessageA(GetDlgItem(dialog, 1011 + i + sh), CTLKIT_SETINTRANGE, WPARAM(-50), 50);
        SendMessageA(GetDlgItem(dialog, 1011 + i + sh), CTLKIT_SETINTVALUE, 0, values[i]);
      }
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    case WM_COMMAND: {
      if (!d.pane) return 0;
      const int sh = LVGetPaneIDShift(s, d.pane);
      const int id = LOWORD(wp) - sh;
      if (id == 113) {
        const INT_PTR c = LVPickUpColor(s, INT_PTR(dialog), INT_PTR(Module()), 430);
        // A result of -1 leaves the skin colour and the preview as they were.
        if (c != -1) {
          d.skin = COLORREF(c);
          ShowColour(dialog, sh, d.skin);
          LVPreview_Refresh(s, t);
        }
        return 1;
      }
      if (id == 1001 || (id >= 1011 && id <= 1013)) {
        if (HIWORD(wp) != EN_CHANGE) return 1;
        BOOL ok = FALSE;
        const bool level = id == 1001;
        const int raw = int(GetDlgItemInt(dialog, id + sh, &ok, level ? FALSE : TRUE));
        // Empty or non-numeric text leaves the last good setting in force while the user is still
        // typing.
        if (!ok) return 1;
        // Level is read as unsigned. Going back through UINT keeps a number such as 4000000000
        // large, so it is held to 10 and not taken for a negative and held to 1.
        const long long typed = level ? (long long)UINT(raw) : raw;
        const int held = level ? int(Clamped<long long>(typed, 1, 10)) : int(Clamped<long long>(typed, -50, 50));
        int &field = level ? d.level : id == 1011 ? d.luminance : id == 1012 ? d.saturation : d.redness;
        field = held;
        // Rewriting the text of an edit control raises EN_CHANGE again, and that second pass
        // refreshes the preview. Typing 25 as level stores 10, shows 10, then refreshes.
        if (held != typed) SetDlgItemInt(dialog, id + sh, UINT(held), level ? FALSE : TRUE);
        else LVPreview_Refresh(s, t);
        return 1;
      }
      return 0;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      // Pairs of unshifted control id and help topic; the count passed below must match.
      static const fx::HelpPair kHelp[] = {{111, 20704}, {113, 20705}, {1001, 20700},
                                           {1011, 20701}, {1012, 20702}, {1013, 20703}};
      fx::PaneHelp(s, d.pane, lp, kHelp, 6);
      return 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
