// redeyefx: Red Eye Removal. On the first row asked for, the whole output rectangle is
// analysed: each pixel is scored for belonging to a red pupil from how much its redness and
// saturation stand out and change, the high scores become regions, and regions that do not
// look like pupils are dropped (size, compactness, shape, skin and edges around them, a face
// at the lowest sensitivities). Every row then has the red of masked pixels mixed toward the
// larger of green and blue.
#include <ctlkit.h>
#include <fxframe.h>
#include <hostsel.h>
#include <psclamp.h>
#include <psrepair.h>
#include <psworkarea.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "redeyeregions.h"

using ZkWA2000::WA;
using plugsupport::Clamped;
using namespace redeye;

namespace {

HINSTANCE g_module = nullptr;
// Falls back to LvThisModule() as long as DllMain has not stored a handle.
HMODULE Module() { return g_module ? g_module : LvThisModule(); }

struct RedEyeData {
  WA *src;          // -5
  int sensitivity;  // 0: 1..10
  int strength;     // 1: 1..10
  int noProgress;
  INT_PTR progress;
  // Set to 1 by ToolProcessBegin and cleared in ToolPreprocessRow once Analyse has succeeded.
  int firstRow;
  // Nonzero when the output image's type is 64. Source rows are then read as 16-bit words and
  // output pixels take 8 bytes instead of 4.
  int deep;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVRECT rect;
  void *row;
  LVROWINSERTER *inserter;
  WAPIX *px;
  // An 8-bit copy of the output rectangle, 3 * width * height bytes, indexed from the rectangle's
  // own corner. It is 8-bit even in a deep run.
  BYTE *colour;  // B, G, R a pixel
  // One byte a pixel of the rectangle. Analyse reuses it in turn for the redness, the pupil score
  // and the final correction amount, so its meaning depends on how far the analysis has got.
  BYTE *mask;
  int pendingText;  // 0 or 501
};

// The parameter table binds settings to the record by byte offset, so a bound field must keep the
// type that its table entry describes.
#define OFF(f) WORD(offsetof(RedEyeData, f))
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
const LVPARAMDEF kSens = {0, 0, 2, 1, 0, OFF(sensitivity), 0};
const LVPARAMDEF kStrength = {1, 0, 2, 1, 0, OFF(strength), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_GET | LVPF_SET, 0, 0};
#undef OFF
const LVPARAMDEF *const kParams[] = {&kSrc, &kSens, &kStrength, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {64, 64, 64, 64, 64, 64, 64};
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(RedEyeData)), 0x50, kFrag, kMethod, kCaps, kParams, kPanes};

RedEyeData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<RedEyeData *>(LVGetDataAddress(s, t)) : nullptr; }

// Called wherever the settings may have come from outside: the profile, the host's parameters, the
// opening of the pane. Analyse and WriteRow compute thresholds straight from these numbers and
// rely on 1..10.
void HoldSettings(RedEyeData &d) {
  d.sensitivity = Clamped(d.sensitivity, 1, 10);
  d.strength = Clamped(d.strength, 1, 10);
}

// Thrown by the progress step of Analyse when the host asks to abort, and turned into return value
// 1 by ToolPreprocessRow. Unwinding frees the local planes.
struct Stopped {};

// Distance from red on a hue circle of 240 steps, where red is at both ends: hue 10 gives 10, hue
// 230 also gives 10, and 120 is the farthest.
int HueFromRed(int h) { return h < 120 ? h : 240 - h; }

// Looks at the square reaching size / 2 pixels each way from the centre, clipped to the plane, and
// skips pixels set in excl so that the candidates themselves do not count. Passes when over 15% of
// the counted pixels are skin-like and under 30% clearly are not; pixels between the two tests
// count in the total alone. With nothing left to count the answer is false.
bool SkinAround(const Byte *colour, const Byte *excl, int width, int height, int cx, int cy, int size) {
  const int half = size / 2;
  int n = 0, skin = 0, notSkin = 0;
  for (int y = std::max(0, cy - half); y <= std::min(height - 1, cy + half); ++y)
    for (int x = std::max(0, cx - half); x <= std::min(width - 1, cx + half); ++x) {
      if (excl[size_t(y) * width + x]) continue;
      ++n;
      const Byte *p = colour + 3 * (size_t(y) * width + x);
      int H, S, V;
      plugsupport::repair::RgbToHsv240(p[2], p[1], p[0], &H, &S, &V);
      const int d = HueFromRed(H);
      // The hue tolerance widens as saturation falls, because the hue of a nearly grey pixel says
      // little. At S = 40, k is 1 and the hue must be within 30 of red; at S = 20, k is 3 and 90
      // is enough.
      const int k = S > 35 ? 1 : S >= 26 ? 2 : S >= 16 ? 3 : S >= 11 ? 4 : S >= 8 ? 5 : S >= 6 ? 6 : S >= 4 ? 7 : S == 3 ? 8 : S == 2 ? 9 : S == 1 ? 10 : 100;
      if (d < 30 * k && S > 0 && S < 150 && V > 127 && V < 240) ++skin;
      else if (d > 40 * k || S > 150) ++notSkin;
    }
  if (!n) return false;
  return double(skin) / n > 0.15 && double(notSkin) / n < 0.3;
}

// Runs a Sobel filter on the grey plane in a square around the centre and asks for a magnitude
// over 60 at more than 20% of the pixels. The loops stay one pixel inside the plane because the
// filter reads all eight neighbours. excl drops a pixel as a centre, but its grey value still
// enters its neighbours' gradients.
bool EdgesAround(const Byte *grey, const Byte *excl, int width, int height, int cx, int cy, int size) {
  const int half = size / 2;
  int n = 0, e = 0;
  for (int y = std::max(1, cy - half); y <= std::min(height - 2, cy + half); ++y)
    for (int x = std::max(1, cx - half); x <= std::min(width - 2, cx + half); ++x) {
      if (excl[size_t(y) * width + x]) continue;
      ++n;
      auto p = [&](int i, int j) { return int(grey[size_t(y + i) * width + x + j]); };
      const int gx = 2 * p(0, -1) - 2 * p(0, 1) + p(-1, -1) + p(1, -1) - p(-1, 1) - p(1, 1);
      const int gy = 2 * p(-1, 0) - 2 * p(1, 0) + p(-1, -1) + p(-1, 1) - p(1, -1) - p(1, 1);
      if (int(std::sqrt(double(gx * gx + gy * gy))) > 60) ++e;
    }
  return n && double(e) / n > 0.2;
}

// Finds likely faces on a grid of 8 x 8 block averages: blocks of near-red hue, fair brightness
// and moderate saturation are grouped, and a group counts when it is large enough, not too
// elongated and has a strongly red pixel in its box. The whole box is written to dst, not the
// group's outline, so eyes that are not skin-coloured themselves are covered too.
void FaceMask(const Byte *colour, Byte *dst, const Byte *strongRed, int width, int height) {
  memset(dst, 0, size_t(width) * height);
  const int bw = width / 8, bh = height / 8;
  if (bw <= 0 || bh <= 0) return;
  std::vector<Byte> blocks(size_t(bw) * bh, 0);
  // The bounds admit whole blocks alone, which also keeps i below bh and j below bw.
  for (int i = 0; 8 * i + 8 < height; ++i)
    for (int j = 0; 8 * j + 8 < width; ++j) {
      int sb = 0, sg = 0, sr = 0;
      for (int y = 8 * i; y < 8 * i + 8; ++y)
        for (int x = 8 * j; x < 8 * j + 8; ++x) {
          const Byte *p = colour + 3 * (size_t(y) * width + x);
          sb += p[0], sg += p[1], sr += p[2];
        }
      int H, S, V;
      plugsupport::repair::RgbToHsv240(sr / 64, sg / 64, sb / 64, &H, &S, &V);
      if (HueFromRed(H) < 16 && V > 90 && S < 145) blocks[size_t(i) * bw + j] = 255;
    }
  for (const RedEyeRegion &r : LabelRegions(blocks.data(), bw, bh, bw)) {
    const int L = 8 * r.left, T = 8 * r.top, W = 8 * r.width, H = 8 * r.height;
    // Each side of the box must exceed a twentieth of the image's side. For a width of 800 that
    // means more than 40 pixels, so at least 48, as boxes grow in steps of 8.
    if (!(20 * W > width && 20 * H > height)) continue;
    double mn, mj;
    RegionExtents(r, &mn, &mj);
    if (!(mn / mj > 0.3)) continue;
    bool red = false;
    for (int y = T; y < std::min(T + H, height) && !red; ++y)
      for (int x = L; x < std::min(L + W, width); ++x)
        if (strongRed[size_t(y) * width + x]) {
          red = true;
          break;
        }
    if (red) FillBox(dst, width, 255, L, T, std::min(L + W, width), std::min(T + H, height));
  }
}

// The gradient of a plane at half size, enlarged back (unwritten pixels 0).
void HalfGradient(Byte *dst, const Byte *src, int width, int height) {
  const int w2 = width / 2, h2 = height / 2;
  // At least one byte a side, so that the buffers are not empty for a plane one pixel wide or
  // high.
  std::vector<Byte> half(size_t(std::max(w2, 1)) * std::max(h2, 1), 0), grad(half.size(), 0);
  DownsampleBlocks(half.data(), src, width, height, width, 2);
  // BlockSobel takes the height before the width. Pixels it does not write keep the 0 that grad
  // was created with.
  BlockSobel(grad.data(), half.data(), w2, h2, w2);
  memset(dst, 0, size_t(width) * height);
  plugsupport::repair::ExpandBlocks(dst, grad.data(), w2, h2, width, 2);
}

// The analysis and the correction mask; throws Stopped or bad_alloc.
void Analyse(LVSITE *s, RedEyeData &d) {
  const int W = d.rect.width, H = d.rect.height, sens = d.sensitivity;
  const size_t n = size_t(W) * H;
  // Reports the percentage reached and throws Stopped when the host's procedure returns nonzero.
  // Without a progress handle it does nothing, so such a run cannot be stopped here.
  auto point = [&](int p) {
    if (d.progress && LVProcessAbortProc(s, d.progress, p, 100)) throw Stopped{};
  };
  // These two planes outlive the call because WriteRow needs them for every row. They are plain
  // allocations held in the record, so after a throw the caller has to free them; the vectors free
  // themselves.
  d.colour = static_cast<BYTE *>(malloc(3 * n));
  d.mask = static_cast<BYTE *>(malloc(n));
  if (!d.colour || !d.mask) throw std::bad_alloc();
  std::vector<Byte> grey(n), sat(n), redHue(n), strongRed(n), face, rc(n), rg(n), sc(n), sg(n), accepted(n, 0), cand(n, 0);
  for (int y = 0; y < H; ++y) {
    const BYTE *row = plugsupport::GetAccessToWAPIXRow(d.rect.y + y, d.px);
    if (!row) throw std::bad_alloc();
    for (int x = 0; x < W; ++x) {
      const size_t i = size_t(y) * W + x, sx = size_t(d.rect.x + x);
      int B, G, R;
      // The analysis works on the high byte of 16-bit channels. WriteRow goes back to the source
      // words, so this loses no precision in the output.
      if (d.deep) {
        const WORD *p = reinterpret_cast<const WORD *>(row) + 3 * sx;
        B = p[0] >> 8, G = p[1] >> 8, R = p[2] >> 8;
      } else {
        const BYTE *p = row + 3 * sx;
        B = p[0], G = p[1], R = p[2];
      }
      int Hh, S, V;
      plugsupport::repair::RgbToHsv240(R, G, B, &Hh, &S, &V);
      d.colour[3 * i] = BYTE(B), d.colour[3 * i + 1] = BYTE(G), d.colour[3 * i + 2] = BYTE(R);
      grey[i] = Byte((30 * R + 59 * G + 11 * B) / 100);
      sat[i] = Byte(std::min(S, 255));
      // Large when red is high and both green and blue are low. R 200 with G and B 60 gives 200 *
      // 195 * 195 / 32640 = 232, while mid grey 128 gives 63. Pure red gives 508, hence the cap at
      // 255 on storing.
      const int r = R * (255 - G) * (255 - B) / 32640;
      d.mask[i] = Byte(std::min(r, 255));
      // Hue within 20 of red on either side of the circle, with enough saturation. This plane is
      // not used until the final mask; strongRed below serves FaceMask.
      redHue[i] = ((Hh <= 20 || Hh >= 220) && S >= 80) ? 255 : 0;
      strongRed[i] = (S > 110 && r > 30) ? 255 : 0;
    }
  }
  point(5);
  int scale = 0;
  // Below sensitivity 5 a face is required. scale is 1/25 of the longest face side: a face 200
  // pixels long gives 8, and KeepLargeBoxes then drops boxes whose longer side is 80 or less.
  // Without a face scale is -1, and the size test further down rejects every region.
  if (sens < 5) {
    face.assign(n, 0);
    FaceMask(d.colour, face.data(), strongRed.data(), W, H);
    scale = LargestRegionSide(face.data(), W, W, H);
    if (scale > 0) KeepLargeBoxes(scale, face.data(), W, W, H);
    point(10);
  }
  // Four planes are derived from redness and saturation: how far each pixel differs from the
  // median of its 25 x 25 surroundings, and how steeply the plane changes there. All reads of
  // d.mask as redness have to come before the score loop, which overwrites it.
  MedianContrast(rc.data(), d.mask, W, H, 25);
  point(20);
  HalfGradient(rg.data(), d.mask, W, H);
  point(25);
  MedianContrast(sc.data(), sat.data(), W, H, 25);
  point(35);
  HalfGradient(sg.data(), sat.data(), W, H);
  point(40);
  for (size_t i = 0; i < n; ++i) {
    // The factors are multiplied, so a pixel with 0 in any of them scores 0. The divisions are
    // spread between the products to keep each intermediate within 32 bits. With all six factors
    // at 128 the steps are 64, 8192, 8192 and finally 64.
    long score = long(sc[i]) * rc[i] / 256;
    score = score * rg[i] * sg[i] / 128;
    score = score * d.mask[i] / 128;
    score = score * sat[i] / 128 / 128;
    d.mask[i] = Byte(std::min(score, 255L));
  }
  // With a low limit of 0 nothing is cleared: these rounds lift nonzero pixels in dense
  // surroundings to 255, and the spreading after them evens out gaps and stray dots.
  for (int k = 0; k < 3; ++k) DensityThreshold(d.mask, W, H, 11, 0, 75);
  for (int k = 0; k < 2; ++k) NeighbourSpread(d.mask, W, H);
  point(50);
  // The limits drop by 12 for each step of sensitivity: 128 and 127 at 1, 80 and 79 at 5, 20 and
  // 19 at 10. LabelRegions then takes every nonzero pixel as on.
  plugsupport::repair::SnapToExtremes(d.mask, int(n), 140 - 12 * sens, 139 - 12 * sens);
  RegionList list = LabelRegions(d.mask, W, H, W);
  point(60);
  // list and kept take turns as source and result of the filters. Regions are moved, which leaves
  // emptied ones behind, so a list must be cleared before it is filled again.
  RegionList kept;
  for (RedEyeRegion &r : list) {
    bool ok = true;
    // At sensitivity 10 every region passes. Below that it needs at least 7 pixels, and below 5
    // its box must also suit the face: with scale 8, more than 2 and less than 24 pixels a side,
    // and under a quarter of the image.
    if (sens < 10) {
      ok = r.points.size() > 6;
      if (ok && sens < 5)
        ok = scale / 4 < r.width && r.width < 3 * scale && scale / 4 < r.height && r.height < 3 * scale && r.width < W / 4 &&
             r.height < H / 4;
    }
    if (ok) kept.push_back(std::move(r));
  }
  point(65);
  list.clear();
  for (RedEyeRegion &r : kept)
    if (sens >= 9 || RegionPerimeter(r) / std::sqrt(double(r.points.size())) < 9.0) list.push_back(std::move(r));
  point(70);
  kept.clear();
  for (RedEyeRegion &r : list) {
    double mn, mj;
    RegionExtents(r, &mn, &mj);
    if (sens >= 8 || mn / mj > 0.4) kept.push_back(std::move(r));
  }
  point(75);
  // All remaining candidates are marked before any is tested, and eight spreading passes add a
  // halo of up to eight pixels, so that SkinAround skips neighbouring candidates and reddish rims
  // as well.
  for (const RedEyeRegion &r : kept) MarkRegion(r, cand.data(), W, H, W);
  for (int k = 0; k < 8; ++k) NeighbourSpread(cand.data(), W, H);
  point(80);
  list.clear();
  for (RedEyeRegion &r : kept) {
    double mn, mj;
    RegionExtents(r, &mn, &mj);
    const Point c = RegionCentre(r);
    // SkinAround halves the size it is given, so the square reaches twice the region's major
    // extent each way: 20 pixels for an extent of 10.
    if (sens >= 7 || SkinAround(d.colour, cand.data(), W, H, c.x, c.y, int(mj * 4))) list.push_back(std::move(r));
  }
  point(85);
  // Marked afresh from the survivors and without the halo, because EdgesAround has to see the
  // pixels right next to the pupil.
  std::fill(cand.begin(), cand.end(), 0);
  for (const RedEyeRegion &r : list) MarkRegion(r, cand.data(), W, H, W);
  for (const RedEyeRegion &r : list) {
    double mn, mj;
    RegionExtents(r, &mn, &mj);
    const Point c = RegionCentre(r);
    if (sens >= 6 || EdgesAround(grey.data(), cand.data(), W, H, c.x, c.y, int(mj * 2))) MarkRegion(r, accepted.data(), W, H, W);
  }
  point(90);
  // the correction mask
  for (int k = 0; k < 4; ++k) NeighbourSpread(accepted.data(), W, H);
  // Blurring the hue plane and spreading the contrast planes softens the mask and carries it
  // slightly past the accepted pixels.
  plugsupport::repair::BoxBlur3x3(redHue.data(), W, H);
  NeighbourSpread(rc.data(), W, H);
  NeighbourSpread(sc.data(), W, H);
  point(94);
  for (size_t i = 0; i < n; ++i) {
    // Correction needs red hue, contrast in both planes and an accepted region together. With rc
    // and sc at 100 and full hue and acceptance, 10000 / 128 = 78 and 78 * 255 / 128 = 155. Below
    // sensitivity 5 pixels outside the face boxes become 0; at higher settings face is empty and
    // must not be indexed.
    long m = long(rc[i]) * redHue[i] * sc[i] / 255 / 128;
    m = m * accepted[i] / 128;
    if (sens < 5) m = m * face[i] / 255;
    d.mask[i] = Byte(std::min(m, 255L));
  }
  point(97);
  // Fills up dense parts of the mask to 255, then blurs it so that the correction fades out at its
  // border.
  for (int k = 0; k < 2; ++k) DensityThreshold(d.mask, W, H, 11, 0, 75);
  plugsupport::repair::BoxBlur3x3(d.mask, W, H);
}

// Weighted mean in 255ths: 0 keeps the red, 255 replaces it with the larger of green and blue. R
// 200, maximum 60 and a = 128 give (7680 + 25400) / 255 = 129. It also serves 16-bit channels,
// whose products fit an int.
int Mix(int R, int G, int B, int a) { return a == 0 ? R : (a * std::max(G, B) + (255 - a) * R) / 255; }

// y is an image row, while the planes start at the rectangle's top, hence r. Needs the planes left
// by a completed Analyse.
int WriteRow(LVSITE *s, LVTOOLINSTANCE *t, RedEyeData &d, int y) {
  const int W = d.rect.width, r = y - d.rect.y;
  const BYTE *src = nullptr;
  if (d.deep && !(src = plugsupport::GetAccessToWAPIXRow(y, d.px))) return LVE_MEMORY;
  for (int x = 0; x < W; ++x) {
    const size_t i = size_t(r) * W + x;
    // Each step of strength below 10 takes 20 off the mask. At 8 a mask of 100 becomes 60; at 1
    // pixels whose mask is 180 or less stay as they were.
    const int a = Clamped(d.mask[i] + 20 * (d.strength - 10), 0, 255);
    if (d.deep) {
      const WORD *p = reinterpret_cast<const WORD *>(src) + 3 * size_t(d.rect.x + x);
      fx::PutPixel(d.row, x, true, unsigned(Mix(p[2], p[1], p[0], a)), p[1], p[0]);
    } else {
      const BYTE *p = d.colour + 3 * i;
      fx::PutPixel(d.row, x, false, unsigned(Mix(p[2], p[1], p[0], a)), p[1], p[0]);
    }
  }
  return LVInsertProcessedRow(s, t, y, d.row, d.inserter);
}

// Clears each buffer pointer after freeing it, so ToolPreprocessRow sees that the run is over and
// a repeated call finds nothing left to free.
void EndRun(LVSITE *s, LVTOOLINSTANCE *t, RedEyeData &d) {
  if (d.px) plugsupport::DeleteWAPIX(d.px);
  d.px = nullptr;
  free(d.colour), free(d.mask);
  d.colour = d.mask = nullptr;
  free(d.row);
  d.row = nullptr;
  fx::EndInserter(s, t, d.inserter);
  fx::CloseProgress(s, d.progress);
}

}  // namespace

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }

LVEXPORT int ToolHelp(LVSITE *s, int request, void *tool) {
  RedEyeData *d = Data(s, static_cast<LVTOOLINSTANCE *>(tool));
  return plugsupport::repair::PendingTextHelp(s, Module(), request, d ? &d->pendingText : nullptr, 33);
}

// The default sensitivity of 5 is the lowest setting that does not require a face. Stored values
// are clamped before use.
LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  RedEyeData *d = Data(s, t);
  if (!d) return 0;
  d->sensitivity = LVGetProfileInt(s, "RedEye", "Sensitivity", 5);
  d->strength = LVGetProfileInt(s, "RedEye", "Strength", 8);
  HoldSettings(*d);
  return 0;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  RedEyeData *d = Data(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, "RedEye", "Sensitivity", d->sensitivity);
  LVWriteProfileInt(s, "RedEye", "Strength", d->strength);
  return 0;
}

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  return plugsupport::repair::RepairCopySettings(s, t, id, value, 2);
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return plugsupport::repair::RepairSetParameter(s, t, id, index, value);
}

LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  RedEyeData *d = Data(s, t);
  if (!d) return 114;
  // Cleared before the first return, so that no later step can find pointers from an earlier run.
  d->colour = d->mask = nullptr;
  if (!d->src) return 114;
  HoldSettings(*d);
  WA *out = nullptr;
  if (int e = LVGetOutWA(s, t, &out)) return e;
  d->deep = out && out->GetType() == 64;
  const int e = LVGetOutRectE(s, t, &d->rect);
  // The output image was needed for its type alone and is released before the rectangle call's
  // result is checked, so the error path does not keep it.
  if (out) out->Release();
  if (e) return e;
  // the analysis' windows need room: smaller rectangles are refused with the tool's message
  if (d->rect.width < 30 || d->rect.height < 30) {
    d->pendingText = 501;
    LVPrintError(s, 512, t);
    return 1;
  }
  d->firstRow = 1;
  int length = 0;
  d->inserter = LVInitInsertProcessedRow(s, t, &length, 0);
  if (!d->inserter) return 114;
  d->row = plugsupport::repair::AllocProcessedRow(length, d->rect.width, d->deep ? 8 : 4);
  if (!d->row) return 114;
  plugsupport::repair::OpenRunProgress(s, t, Module(), &d->noProgress, &d->progress, 129);
  d->px = plugsupport::NewWAPIX(d->src, 0);
  if (!d->px) return LVE_MEMORY;
  return 0;
}

// The first call of a run analyses the whole rectangle, whichever row it asks for; later calls
// just write their row from the finished mask. Rows outside the rectangle return 0 without output.
LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  RedEyeData *d = Data(s, t);
  if (!d || !d->row || !d->px) return 0;
  if (d->firstRow) {
    int result = 0;
    try {
      Analyse(s, *d);
    } catch (const Stopped &) {
      result = 1;
    } catch (const std::bad_alloc &) {
      result = LVE_MEMORY;
    }
    if (result) {
      // Either pointer may still be null if the allocation itself failed, which free accepts.
      // firstRow stays 1 here, so a further call would analyse again rather than use a missing
      // mask.
      free(d->colour), free(d->mask);
      d->colour = d->mask = nullptr;
      return result;
    }
  }
  d->firstRow = 0;
  if (y < d->rect.y || y >= d->rect.y + d->rect.height || !d->mask) return 0;
  return WriteRow(s, t, *d, y);
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (RedEyeData *d = Data(s, t)) EndRun(s, t, *d);
  return 0;
}

LVEXPORT INT_PTR RedEyeDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  RedEyeData *pd = Data(s, t);
  if (!pd) return 0;
  RedEyeData &d = *pd;
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      // The host shifts the pane's control numbers, so the shift is added to reach a control and
      // subtracted to recognise one in a message.
      const int sh = d.pane ? LVGetPaneIDShift(s, d.pane) : 0;
      HoldSettings(d);
      const int ids[2] = {1001, 1011}, values[2] = {d.sensitivity, d.strength};
      for (int i = 0; i < 2; ++i) {
        SetDlgItemInt(dialog, ids[i] + sh, UINT(values[i]), FALSE);
        SendMessageA(GetDlgItem(dialog, ids[i] + sh), CTLKIT_SETINTRANGE, 1, 10);
        SendMessageA(GetDlgItem(dialog, ids[i] + sh), CTLKIT_SETINTVALUE, 0, values[i]);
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
      if (id != 1001 && id != 1011) return 0;
      if (HIWORD(wp) != EN_CHANGE) return 1;
      BOOL ok = FALSE;
      const UINT raw = GetDlgItemInt(dialog, id + sh, &ok, FALSE);
      // An empty or non-numeric box keeps the previous setting while the user is still typing.
      if (!ok) return 1;
      // Limited while still unsigned, so that a number too large for an int ends at 10 instead of
      // turning negative.
      const int held = int(std::min<UINT>(std::max<UINT>(raw, 1), 10));
      (id == 1001 ? d.sensitivity : d.strength) = held;
      // Rewriting the box raises EN_CHANGE again. The second pass reads the held value, finds no
      // difference and does not write again.
      if (UINT(held) != raw) SetDlgItemInt(dialog, id + sh, UINT(held), FALSE);
      LVPreview_Refresh(s, t);
      return 1;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      static const fx::HelpPair kHelp[] = {{1001, 20600}, {1011, 20601}};
      fx::PaneHelp(s, d.pane, lp, kHelp, 2);
      return 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
