// mosaic3dfx: the 3D mosaic tool module ("&3D Mosaic" of ":1\&Special Effects"): the selection is
// cut into tiles, each filled with its mean colour and shaded on four bevelled faces around a
// raised centre that a random defect shifts. A band of rows one tile high is made at its
// first row and handed to the host at once. Bands start at the output rectangle's first row
// and end at its last, so every row of the rectangle is filtered and none beyond it is sent.
#include <hostsel.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fxframe.h>

using ZkWA2000::WA;

namespace {

HINSTANCE g_module = nullptr;
HMODULE Module() { return g_module ? g_module : LvThisModule(); }

// W to R are the settings, shared by the parameter table, the pane and the profile. The band, row,
// inserter and accessor belong to one run, from ToolProcessBegin to ToolProcessEnd.
struct MosaicData {
  WA *src;  // -5
  int W, H, D, B, R;
  int type;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVROWINSERTER *inserter;
  void *row;
  int rowLength;
  LVRECT rect;
  WAPIX *px;
  int64_t **band;  // H rows of w pixels x 3 samples (grey, or red, green, blue)
  int bandRows;
};

MosaicData &Data(LVSITE *s, LVTOOLINSTANCE *t) { return *static_cast<MosaicData *>(LVGetDataAddress(s, t)); }

struct Control {
  int id, low, high;
  int MosaicData::*field;
  DWORD help;
};
// The pane lists B before D, while parameter 2 is D and 3 is B. The limits bind typed values only;
// ToolInit stores profile numbers without them.
const Control kControls[] = {{1002, 2, 32, &MosaicData::W, 14700}, {1003, 2, 32, &MosaicData::H, 14701},
                             {1004, 0, 32, &MosaicData::B, 14702}, {1005, 0, 32, &MosaicData::D, 14703},
                             {1006, 0, 32, &MosaicData::R, 14704}};

// Works on a half-built band too: the pointer array starts zeroed, so rows never allocated are
// null, which free accepts.
void FreeBand(MosaicData &d) {
  if (d.band) {
    for (int k = 0; k < d.bandRows; ++k) free(d.band[k]);
    free(d.band);
  }
  d.band = nullptr;
  d.bandRows = 0;
}

// One band from row y: N rows (clipped to the rectangle), tiles left to right.
int Band(LVSITE *s, LVTOOLINSTANCE *t, MosaicData &d, int y) {
  const int w = d.rect.width, C = fx::Channels(d.type), srcW = d.src->GetW();
  // The last band is cut short: rect.y 7, height 25 and H 10 give bands at rows 7, 17 and 27, the
  // last with 32 - 27 = 5 rows. y must lie inside the rectangle, because N enters count, the
  // divisor of the means.
  const int N = std::min(d.H, d.rect.y + d.rect.height - y);
  const bool deep = fx::IsWide(d.type);
  for (int j = 0; j < N; ++j) {
    const BYTE *line = GetWAPIXRow(y + j, d.px);
    int64_t *dst = d.band[j];
    for (int x = 0; x < w; ++x) {
      int c[3] = {0, 0, 0};
      const int sx = d.rect.x + x;
      // Columns outside the source and rows without data stay 0 and enter the tile's mean as
      // black.
      if (line && sx >= 0 && sx < srcW) fx::GetPixel(line, sx, d.type, c);
      for (int k = 0; k < 3; ++k) dst[3 * x + k] = c[k];
    }
  }
  // mid is the lightness at which a tile shows no relief; 16384 is 64 * 256, the same level in
  // 16-bit samples.
  const int64_t top = deep ? 65535 : 255, mid = deep ? 16384 : 64;
  const int64_t B = d.B, D = d.D;
  // The band is rewritten in place, which works because a tile's mean is complete before its own
  // pixels are replaced. With w 25 and W 10 the tiles are 10, 10 and 5 wide.
  for (int x0 = 0; x0 < w; x0 += d.W) {
    const int x1 = std::min(x0 + d.W, w), T = x1 - x0;
    const int64_t count = int64_t(N) * T;
    int64_t mean[3] = {0, 0, 0};
    for (int j = 0; j < N; ++j)
      for (int x = x0; x < x1; ++x)
        for (int k = 0; k < C; ++k) mean[k] += d.band[j][3 * x + k];
    // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
    for (int k = 0; k < C; ++k) mean[k] = (mean[k] + count / 2) / count;
    const int64_t L = C == 1 ? mean[0] : (mean[0] + mean[1] + mean[2]) / 3;
    // For 8-bit samples, L 192 and R 5 give e = 128 * 5 / 16 = 40 and f = 32. A tile darker than
    // mid gets a negative e, which swaps its lit and shaded faces.
    const int64_t e = (L - mid) * d.R / 16, f = 4 * e / 5;
    const int64_t r1 = fx::Rand(), r2 = fx::Rand();
    // For non-negative draws the shift runs from -D to D in steps of 2: D 3 gives -3, -1, 1 or 3.
    // D = -1 would make the divisor zero, hence the check in ToolProcessBegin.
    const int64_t dx = 2 * (r1 % (D + 1)) - D, dy = 2 * (r2 % (D + 1)) - D;
    // The centre covers columns b..a and rows c..dd, both ends included, and moves as a whole.
    // Unshifted, T 10 and B 2 give columns 2..8; B 5 leaves only column 5, and a larger B leaves
    // none.
    const int64_t b = B + dx, a = T - B + dx, c = B + dy, dd = N - B + dy;
    for (int j = 0; j < N; ++j)
      for (int lx = 0; lx < T; ++lx) {
        // The faces meet along lines from the tile's corners to the centre's, compared as cross
        // products to avoid division. The order of the tests matters, as the last else takes what
        // remains. With e 40 and f 32 the shifts are -40 at low columns, -8 at low rows, +40 at
        // high rows and +72 at high columns.
        int64_t delta;
        if (b <= lx && lx <= a && c <= j && j <= dd) delta = 0;
        else if (lx < b && (N - j) * b - (N - dd) * lx >= 1 && lx * c <= b * j) delta = -e;
        else if (j < c && lx * c > b * j && (lx - T + 1) * c - (a - T + 1) * j + 1 <= 0) delta = f - e;
        else if (j > dd && (N - j) * b - (N - dd) * lx <= 1 && (lx - a) * (N - dd) + (T - a) * (dd - j) <= 1) delta = e;
        else delta = e + f;
        // A grey tile uses mean[0] for all three slots. The clamp matters for bright tiles: an
        // 8-bit grey mean of 230 with R 5 reaches 230 + 91 on one face and is held to 255.
        for (int k = 0; k < 3; ++k)
          d.band[j][3 * (x0 + lx) + k] = std::clamp(mean[C == 1 ? 0 : k] + delta, int64_t(0), top);
      }
  }
  for (int j = 0; j < N; ++j) {
    for (int x = 0; x < w; ++x) {
      const int64_t *p = d.band[j] + 3 * x;
      if (C == 1) fx::PutPixel(d.row, x, deep, unsigned(p[0]), unsigned(p[0]), unsigned(p[0]));
      else fx::PutPixel(d.row, x, deep, unsigned(p[0]), unsigned(p[1]), unsigned(p[2]));
    }
    if (int e = LVInsertProcessedRow(s, t, y + j, d.row, d.inserter)) return e;
  }
  return 0;
}

#define OFF(f) WORD(offsetof(MosaicData, f))
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
const LVPARAMDEF kWP = {0, 0, 2, 1, 0, OFF(W), 0};
const LVPARAMDEF kHP = {1, 0, 2, 1, 0, OFF(H), 0};
const LVPARAMDEF kDP = {2, 0, 2, 1, 0, OFF(D), 0};
const LVPARAMDEF kBP = {3, 0, 2, 1, 0, OFF(B), 0};
const LVPARAMDEF kRP = {4, 0, 2, 1, 0, OFF(R), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_SET | LVPF_GET, 0, 0};
#undef OFF
const LVPARAMDEF *const kParams[] = {&kSrc, &kWP, &kHP, &kDP, &kBP, &kRP, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const fx::TypeArrays kArrays = fx::MakeTypeArrays(0x40);
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(MosaicData)), 0x78, kArrays.fragment,
                          kArrays.method, kArrays.caps, kParams, kPanes};

// Going through unsigned turns negative settings into huge ones: 1 becomes 2, and -1 becomes
// 0x7FFFFFFF. ToolProcessBegin refuses that as H; as W it makes one tile across the whole
// rectangle.
int CellSetting(LVSITE *s, const char *key) {
  const unsigned v = unsigned(LVGetProfileInt(s, "Patch", key, 10));
  return v < 2 ? 2 : v > 0x7FFFFFFFu ? 0x7FFFFFFF : int(v);
}

}  // namespace

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}
LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }
LVEXPORT int ToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, Module(), 20000); }
LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) {
  MosaicData &d = Data(s, t);
  d.W = CellSetting(s, "CellX");
  d.H = CellSetting(s, "CellY");
  d.D = LVGetProfileInt(s, "Patch", "Defect", 0);
  d.B = LVGetProfileInt(s, "Patch", "Border", 5);
  d.R = LVGetProfileInt(s, "Patch", "Relief", 5);
  return 0;
}
LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  MosaicData &d = Data(s, t);
  LVWriteProfileInt(s, "Patch", "CellX", d.W);
  LVWriteProfileInt(s, "Patch", "CellY", d.H);
  LVWriteProfileInt(s, "Patch", "Defect", d.D);
  LVWriteProfileInt(s, "Patch", "Border", d.B);
  LVWriteProfileInt(s, "Patch", "Relief", d.R);
  return 0;
}
// Reading parameter 55 pushes the settings outward, into the instance that value points to. Its
// data is used as MosaicData, so it must belong to this tool.
LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  if (id != 55 || !value) return 0;
  LVTOOLINSTANCE *other = *static_cast<LVTOOLINSTANCE **>(value);
  if (!other) return 0;
  MosaicData &d = Data(s, t), &o = Data(s, other);
  o.W = d.W, o.H = d.H, o.D = d.D, o.B = d.B, o.R = d.R;
  return 0;
}
LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return id == 55 ? 0 : LVDefSetParameter(s, t, id, index, value);
}
LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  MosaicData &d = Data(s, t);
  if (!d.src) return 114;
  // tiles of no size and negative defects would never end or divide by zero
  if (d.W <= 0 || d.H <= 0 || d.D < 0 || d.H > 1 << 20) return 114;
  if (int e = fx::OutType(s, t, &d.type)) return e;
  if (int e = LVGetOutRectE(s, t, &d.rect)) return e;
  if (!(d.px = NewWAPIX(d.src, 0))) return LVE_MEMORY;
  int length = 0;
  if (!(d.inserter = LVInitInsertProcessedRow(s, t, &length, 0))) return 114;
  d.rowLength = std::max(length, 1);
  const int w = std::max(d.rect.width, 1), rows = std::min(d.H, std::max(d.rect.height, 1));
  if (!(d.band = static_cast<int64_t **>(calloc(size_t(rows), sizeof(int64_t *))))) return LVE_MEMORY;
  // Set before the rows are allocated, so that FreeBand also walks the array after a failure part
  // way through.
  d.bandRows = rows;
  for (int k = 0; k < rows; ++k)
    if (!(d.band[k] = static_cast<int64_t *>(calloc(size_t(w) * 3, sizeof(int64_t))))) return LVE_MEMORY;
  if (!(d.row = calloc(size_t(std::max(d.rowLength, w)), size_t(fx::ProcessedBytes(d.type))))) return 114;
  return 0;
}
LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  MosaicData &d = Data(s, t);
  if (!d.row || !d.band) return 0;
  // Only a band's first row does work, since Band has already inserted the others. Counting from
  // rect.y rather than 0 puts the first band at the rectangle's edge.
  if ((y - d.rect.y) % d.H != 0) return 0;
  return Band(s, t, d, y);
}
LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  MosaicData &d = Data(s, t);
  FreeBand(d);
  free(d.row);
  d.row = nullptr;
  fx::EndInserter(s, t, d.inserter);
  fx::DeleteAccessor(d.px);
  return 0;
}
LVEXPORT INT_PTR PatchworkDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  MosaicData &d = Data(s, t);
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      const int shift = LVGetPaneIDShift(s, d.pane);
      for (const Control &c : kControls) SetDlgItemInt(dialog, c.id + shift, UINT(d.*c.field), FALSE);
      for (const Control &c : kControls) SendMessageA(GetDlgItem(dialog, c.id + shift), 1135, c.low, c.high);
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    case WM_COMMAND: {
      if (!d.pane) return 0;
      const int id = fx::CommandId(s, d.pane, wp), shift = LVGetPaneIDShift(s, d.pane);
      for (const Control &c : kControls) {
        if (c.id != id) continue;
        if (HIWORD(wp) != EN_CHANGE) return 1;
        int v = 0;
        if (!fx::ReadUInt(dialog, id + shift, &v)) return 1;
        // A negative v counts as too large and becomes high. For W, 40 is stored as 32 and 1 as 2.
        const int k = (v < 0) ? c.high : std::clamp(v, c.low, c.high);
        d.*c.field = k;
        if (k != v) fx::RewriteUInt(dialog, id + shift, k);
        else LVPreview_Refresh(s, t);
        return 1;
      }
      return 0;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      fx::HelpPair table[5];
      for (int k = 0; k < 5; ++k) table[k] = {kControls[k].id, kControls[k].help};
      fx::PaneHelp(s, d.pane, lp, table, 5);
      return 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
