// crystallizefx: the crystallize tool module ("&Crystallize" of ":1\&Artistic Effects"): one
// random seed in each square of a grid of the cell size; each pixel takes the colour at its
// nearest seed and mixes in its neighbours' near cell borders. A per-pixel module.
#include <hostsel.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fxframe.h>

using ZkWA2000::WA;

namespace {

HINSTANCE g_module = nullptr;
HMODULE Module() { return g_module ? g_module : LvThisModule(); }
enum { kSize = 1001 };

// The state of one instance. S is the setting that lasts between sessions; ToolProcessBegin fills
// the rectangle, grid, seeds and accessor for a run, ToolPreprocessRow sets the row, and
// ToolProcessEnd frees the seeds and the accessor.
struct CrystalData {
  WA *src;  // -5
  int S;    // 0
  int type;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVRECT rect;
  int columns, rows;
  int w, h;
  int cells;
  int currentRow;
  int *seedX, *seedY;
  // Index of the cell whose seed was nearest at the pixel before; the search for the next pixel is
  // centred on it.
  int hint;
  WAPIX *px;
};

// the instance whose row was prepared last on this thread
thread_local CrystalData *t_current = nullptr;

CrystalData &Data(LVSITE *s, LVTOOLINSTANCE *t) { return *static_cast<CrystalData *>(LVGetDataAddress(s, t)); }

// Setting the pointers to null makes a second call harmless, and ToolSetPoint tests for it.
void FreeSeeds(CrystalData &d) {
  free(d.seedX);
  free(d.seedY);
  d.seedX = d.seedY = nullptr;
}

// Works out one pixel of the current row. It looks through the 5 by 5 cells around the hint for
// near seeds, takes the colour under the nearest and blends others in near a border. Since the
// hint moves along with the pixels, a row is expected from left to right, starting at its first
// pixel.
ULONGLONG Pixel(CrystalData &d, int x) {
  const int lx = x - d.rect.x, ly = d.currentRow - d.rect.y, S = d.S;
  // Each row starts again at the cell in its first column. With S = 40, 5 columns and 3 rows, ly =
  // 95 gives min(2, 2) * 5 = 10. The limit covers the pixels below the last full cell, as rounding
  // can drop a partial row.
  if (lx == 0) d.hint = std::min(ly / S, d.rows - 1) * d.columns;
  const int hr = d.hint / d.columns, hc = d.hint % d.columns;
  int64_t dist[3] = {INT_MAX, INT_MAX, INT_MAX};
  int best[3] = {-1, -1, -1};
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const int r = hr + dy, c = hc + dx;
      if (r < 0 || r >= d.rows || c < 0 || c >= d.columns) continue;
      const int k = r * d.columns + c;
      // Squared distances are enough for comparing, and 64 bits keep the squares of large images
      // from overflowing.
      const int64_t ex = lx - d.seedX[k], ey = ly - d.seedY[k], q = ex * ex + ey * ey;
      if (q < dist[0]) {
        dist[2] = dist[1], best[2] = best[1];
        dist[1] = dist[0], best[1] = best[0];
        dist[0] = q, best[0] = k;
      }
    }
  if (best[0] < 0) return 0;
  auto colour = [&](int k, double out[3]) {
    unsigned short a = 0, b = 0, c = 0;
    GetWAPIXPixel(d.seedX[k] + d.rect.x, d.seedY[k] + d.rect.y, &a, &b, &c, d.px);
    out[0] = a, out[1] = b, out[2] = c;
  };
  double px[3];
  colour(best[0], px);
  // The share of the squared distance ratio from which blending starts; larger cells get a
  // narrower band. For S = 100, t is 0.9: squared distances of 95 and 100 give q = 0.95 and w =
  // 0.5, an even mix. As t stays below 1, the divisions by 1 - t are defined.
  const double t = 1 - 1 / std::sqrt(double(S));
  if (best[1] >= 0 && dist[1] > 0) {
    const double q = double(dist[0]) / double(dist[1]);
    if (q >= t) {
      const double w = (q - t) / (1 - t);
      double other[3];
      colour(best[1], other);
      for (int k = 0; k < 3; ++k) px[k] = std::trunc(px[k] * (1 - w) + other[k] * w);
      if (best[2] >= 0 && dist[2] > 0) {
        const double q3 = double(dist[0]) / double(dist[2]);
        if (q3 >= t) {
          const double w3 = (q3 - t) / (1 - t);
          colour(best[2], other);
          for (int k = 0; k < 3; ++k) px[k] = std::trunc(px[k] * (1 - w3) + other[k] * w3);
        }
      }
    }
  }
  // The next pixel's nearest seed lies close to this one, so a small window around it is enough.
  d.hint = best[0];
  const bool deep = fx::IsWide(d.type);
  // Grey types carry their value in the first channel alone.
  if (fx::IsGrey(d.type)) px[1] = px[2] = 0;
  return deep ? fx::Pack64(unsigned(px[0]), unsigned(px[1]), unsigned(px[2]))
              : fx::Pack32(unsigned(px[0]), unsigned(px[1]), unsigned(px[2]));
}

const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, WORD(offsetof(CrystalData, src)), 0};
const LVPARAMDEF kSizeP = {0, 0, 2, 1, 0, WORD(offsetof(CrystalData, S)), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_SET | LVPF_GET, 0, 0};
const LVPARAMDEF *const kParams[] = {&kSrc, &kSizeP, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const fx::TypeArrays kArrays = fx::MakeTypeArrays(0x40);
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(CrystalData)), 0x78, kArrays.fragment,
                          kArrays.method, kArrays.caps, kParams, kPanes};

}  // namespace

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}
LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }
LVEXPORT int ToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, Module(), 20000); }
LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  CrystalData &d = Data(s, t);
  d.S = LVGetProfileInt(s, "Crystallize", "Strength", 40);
  // ToolProcessBegin frees old seeds before it allocates, so the pointers have to be null before
  // the first run.
  d.seedX = d.seedY = nullptr;
  d.px = nullptr;
  return 0;
}
LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  LVWriteProfileInt(s, "Crystallize", "Strength", Data(s, t).S);
  return 0;
}
LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  if (id != 55 || !value) return 0;
  LVTOOLINSTANCE *other = *static_cast<LVTOOLINSTANCE **>(value);
  // For id 55, value points to the target instance. The cell size alone is copied; seeds and
  // accessor belong to the run of their own instance.
  if (other) Data(s, other).S = Data(s, t).S;
  return 0;
}
LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return id == 55 ? 0 : LVDefSetParameter(s, t, id, index, value);
}
LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  CrystalData &d = Data(s, t);
  if (!d.src) return 114;
  if (d.S <= 0) return 114;  // a cell of no size
  if (int e = fx::OutType(s, t, &d.type)) return e;
  if (int e = LVGetOutRectE(s, t, &d.rect)) return e;
  const int S = d.S, w = std::max(d.rect.width, 1), h = std::max(d.rect.height, 1);
  d.w = w, d.h = h;
  // The count is rounded to the nearest whole cell, at least one: with S = 40 a width of 100 gives
  // (20 + 100) / 40 = 3 columns, a width of 90 gives 2.
  d.columns = std::max(1, int((int64_t(S / 2) + w) / S));
  d.rows = std::max(1, int((int64_t(S / 2) + h) / S));
  d.cells = d.columns * d.rows;
  FreeSeeds(d);
  d.seedX = static_cast<int *>(calloc(size_t(d.cells), sizeof(int)));
  d.seedY = static_cast<int *>(calloc(size_t(d.cells), sizeof(int)));
  if (!d.seedX || !d.seedY) return LVE_MEMORY;
  for (int i = 0; i < d.rows; ++i)
    for (int k = 0; k < d.columns; ++k) {
      const int64_t sx = int64_t(k) * S + fx::Rand() % S;
      const int64_t sy = int64_t(i) * S + fx::Rand() % S;
      // A rounded-up last cell reaches past the image, and the colour is read at the seed, so the
      // seed is held inside. With S = 40 and w = 100 the third column could reach 119 and is held
      // to 99.
      d.seedX[i * d.columns + k] = int(std::min<int64_t>(sx, w - 1));
      d.seedY[i * d.columns + k] = int(std::min<int64_t>(sy, h - 1));
    }
  d.hint = 0;
  if (!(d.px = NewWAPIX(d.src, 0))) return LVE_MEMORY;
  return 0;
}
LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  CrystalData &d = Data(s, t);
  d.currentRow = y;
  // ToolSetPoint is given just an x, so the instance has to be left here, on the same thread,
  // before the row's pixels are asked for.
  t_current = &d;
  return 0;
}
LVEXPORT ULONGLONG ToolSetPoint(int x) {
  CrystalData *d = t_current;
  if (!d || !d->seedX || !d->px) return 0;
  return Pixel(*d, x);
}
LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  CrystalData &d = Data(s, t);
  fx::DeleteAccessor(d.px);
  FreeSeeds(d);
  // Without this a later ToolSetPoint on this thread would still reach into the finished instance.
  if (t_current == &d) t_current = nullptr;
  return 0;
}
LVEXPORT INT_PTR CrystallizeDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  CrystalData &d = Data(s, t);
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      const int shifted = kSize + LVGetPaneIDShift(s, d.pane);
      SetDlgItemInt(dialog, shifted, UINT(d.S), FALSE);
      // The limits 2 and 300 are the same as those of the clamp under WM_COMMAND; change them
      // together.
      SendMessageA(GetDlgItem(dialog, shifted), 1135, 2, 300);
      SendMessageA(GetDlgItem(dialog, shifted), 1127, 0, d.S);
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    case WM_COMMAND: {
      if (!d.pane || fx::CommandId(s, d.pane, wp) != kSize) return 0;
      if (HIWORD(wp) != EN_CHANGE) return 1;
      const int shifted = kSize + LVGetPaneIDShift(s, d.pane);
      int v = 0;
      if (!fx::ReadUInt(dialog, shifted, &v)) return 1;
      // A negative reading counts as too large and becomes 300, while 1 becomes 2 and 500 becomes
      // 300. The preview is refreshed here just for a value that needed no correction.
      const int c = v < 0 ? 300 : std::clamp(v, 2, 300);
      d.S = c;
      if (c != v) fx::RewriteUInt(dialog, shifted, c);
      else LVPreview_Refresh(s, t);
      return 1;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      static const fx::HelpPair kHelp[] = {{kSize, 10800}};
      fx::PaneHelp(s, d.pane, lp, kHelp, 1);
      return 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
