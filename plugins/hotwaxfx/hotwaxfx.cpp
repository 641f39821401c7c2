// hotwaxfx: the hot wax tool module ("&Hot Wax" of ":1\&Artistic Effects"): the selection is
// coated with the foreground colour at the user's percentage and darkened along the edges of
// the picture. The whole result is made at the run's first row into a buffer that every row
// then copies out.
#include <hostsel.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fxframe.h>

using ZkWA2000::WA;

namespace {

// Set by DllMain at process attach. Module() falls back to LvThisModule() while it is still null,
// so dialogs and help can ask for the module at any time.
HINSTANCE g_module = nullptr;
HMODULE Module() { return g_module ? g_module : LvThisModule(); }
enum { kCoating = 1002 };

// Per-instance data, reached through Data(). The parameter table binds src and coating by their
// offsets, and ToolInit clears everything from foreground to the end. A field added below
// foreground therefore starts at zero, while one added above it needs its own initialisation.
struct HotwaxData {
  WA *src;      // -5
  int coating;  // 0
  DWORD foreground;
  int noProgress;
  INT_PTR indicator;
  int type;
  int firstRow;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVRECT rect;
  void *row;
  LVROWINSERTER *inserter;
  int rowLength;
  // The two extra pixels on each side let the edge operator, which reaches two pixels out, work on
  // every selected pixel. Allocated in MakeResult and freed in EndRun.
  BYTE *result;  // the working area: (w + 4) x (h + 4) pixels of the output type
};

HotwaxData &Data(LVSITE *s, LVTOOLINSTANCE *t) { return *static_cast<HotwaxData *>(LVGetDataAddress(s, t)); }

// True when the user has asked to stop. Without an indicator nothing is polled and the run can't
// be stopped here.
bool Poll(LVSITE *s, HotwaxData &d, int position) {
  return d.indicator && LVProcessAbortProc(s, d.indicator, position, 100) != 0;
}

// The result of the run, on its first row: 0, 1 when stopped, 16 without memory.
int MakeResult(LVSITE *s, HotwaxData &d) {
  WAPIX *px = NewWAPIX(d.src, 0);
  if (!px) return LVE_MEMORY;
  const int W = d.rect.width + 4, H = d.rect.height + 4, bytes = fx::PixelBytes(d.type);
  const int C = fx::Channels(d.type);
  const bool deep = fx::IsWide(d.type);
  const size_t count = size_t(W) * H;
  std::vector<int64_t> P, G, M;
  try {
    P.assign(count * C, 0);
    G.assign(count, 0);
    M.assign(count, 0);
  } catch (...) {
    delete px;
    return LVE_MEMORY;
  }
  if (!(d.result = static_cast<BYTE *>(calloc(count, size_t(bytes))))) {
    delete px;
    return LVE_MEMORY;
  }
  const int srcW = d.src->GetW();
  for (int i = 0; i < H; ++i) {
    const BYTE *line = GetWAPIXRow(d.rect.y + i - 2, px);
    // A row that can't be read stays zero, as do columns outside the picture. The picture's border
    // thus counts as an edge against black: in a flat 8-bit grey of 100, the leftmost column gets
    // a gradient of 400, capped to 255, and comes out black.
    if (!line) continue;
    for (int j = 0; j < W; ++j) {
      const int x = d.rect.x + j - 2;
      if (x < 0 || x >= srcW) continue;
      int c[3];
      fx::GetPixel(line, x, d.type, c);
      for (int k = 0; k < C; ++k) P[(size_t(i) * W + j) * C + k] = c[k];  // grey, or red, green, blue
    }
  }
  delete px;
  if (Poll(s, d, 10)) return 1;
  for (size_t p = 0; p < count; ++p) G[p] = C == 1 ? P[p] : (P[3 * p] + P[3 * p + 1] + P[3 * p + 2]) / 3;
  if (Poll(s, d, 20)) return 1;
  const int64_t top = deep ? 65535 : 255;
  auto g = [&](int i, int j) { return G[size_t(i) * W + j]; };
  // A Sobel-type gradient with its samples two pixels away rather than one. The outer ring of two
  // pixels has no full neighbourhood, so its M stays 0; ToolPreprocessRow never copies that ring.
  for (int i = 2; i < H - 2; ++i)
    for (int j = 2; j < W - 2; ++j) {
      const int64_t gy = 2 * g(i - 2, j) + g(i - 2, j - 2) + g(i - 2, j + 2) - 2 * g(i + 2, j) - g(i + 2, j - 2) - g(i + 2, j + 2);
      const int64_t gx = 2 * g(i, j - 2) + g(i - 2, j - 2) + g(i + 2, j - 2) - 2 * g(i, j + 2) - g(i - 2, j + 2) - g(i + 2, j + 2);
      // The squares need 64 bits: a 16-bit channel can give a gradient of 262140, whose square is
      // far beyond 32 bits. The cap at top keeps the factor top - m below from going negative.
      const int64_t m = int64_t(std::sqrt(double(gx * gx + gy * gy)));
      M[size_t(i) * W + j] = std::min(m, top);
    }
  if (Poll(s, d, 60)) return 1;
  // the coating held to 0..100 and the mix to the channel's range
  const int64_t Cc = std::clamp(d.coating, 0, 100);
  const int64_t fr = GetRValue(d.foreground), fg = GetGValue(d.foreground), fb = GetBValue(d.foreground);
  // The foreground has 8-bit channels, so 16-bit types scale it by 256. Grey types use the plain
  // average of the three, as G does for the picture.
  const int64_t fgrey = (fr + fg + fb) / 3, scale = deep ? 256 : 1;
  for (size_t p = 0; p < count; ++p) {
    const int64_t m = M[p];
    int64_t out[3];
    const int64_t fore[3] = {C == 1 ? fgrey : fr, fg, fb};
    for (int k = 0; k < C; ++k) {
      // Example in 8 bits: a channel of 100 with foreground 200 at 50 percent gives 150. With an
      // edge strength of 40 that becomes 150 * 215 / 255 = 126.
      const int64_t v = std::clamp((P[p * C + k] * (100 - Cc) + fore[k] * scale * Cc) / 100, int64_t(0), top);
      out[k] = v * (top - m) / top;
    }
    BYTE *q = d.result + p * bytes;
    // Colour is stored blue first, the order fx::GetPixel is given when ToolPreprocessRow reads
    // the buffer back with the same d.type.
    switch (d.type) {
      case 8: q[0] = BYTE(out[0]); break;
      case 16: q[0] = BYTE(out[2]), q[1] = BYTE(out[1]), q[2] = BYTE(out[0]); break;
      case 32: reinterpret_cast<WORD *>(q)[0] = WORD(out[0]); break;
      default: {
        WORD *w = reinterpret_cast<WORD *>(q);
        w[0] = WORD(out[2]), w[1] = WORD(out[1]), w[2] = WORD(out[0]);
      }
    }
  }
  if (Poll(s, d, 90)) return 1;
  return 0;
}

// Nulling d.row also makes a later ToolPreprocessRow return at once until the next
// ToolProcessBegin.
void EndRun(LVSITE *s, LVTOOLINSTANCE *t, HotwaxData &d) {
  free(d.result);
  d.result = nullptr;
  free(d.row);
  d.row = nullptr;
  fx::EndInserter(s, t, d.inserter);
  fx::CloseProgress(s, d.indicator);
}

const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, WORD(offsetof(HotwaxData, src)), 0};
const LVPARAMDEF kCoatingP = {0, 0, 2, 1, 0, WORD(offsetof(HotwaxData, coating)), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_SET | LVPF_GET, 0, 0};
const LVPARAMDEF *const kParams[] = {&kSrc, &kCoatingP, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
// Must stay defined before kDesc, which takes its three members.
const fx::TypeArrays kArrays = fx::MakeTypeArrays(0x40);
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(HotwaxData)), 0x78, kArrays.fragment,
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
  HotwaxData &d = Data(s, t);
  // Leaves src and coating alone, as they lie before foreground; coating is then loaded from the
  // profile, 50 by default, where ToolTerminate saved it.
  memset(&d.foreground, 0, sizeof(HotwaxData) - offsetof(HotwaxData, foreground));
  d.coating = LVGetProfileInt(s, "HotWax", "Opacity", 50);
  return 0;
}
LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  LVWriteProfileInt(s, "HotWax", "Opacity", Data(s, t).coating);
  return 0;
}
// Parameter 55 works in reverse of an ordinary get: value holds a pointer to another instance, and
// this instance's coating is copied into it. Setting 55 is accepted and does nothing.
LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  if (id != 55 || !value) return 0;
  LVTOOLINSTANCE *other = *static_cast<LVTOOLINSTANCE **>(value);
  if (other) Data(s, other).coating = Data(s, t).coating;
  return 0;
}
LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return id == 55 ? 0 : LVDefSetParameter(s, t, id, index, value);
}
LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  HotwaxData &d = Data(s, t);
  d.result = nullptr;
  COLORREF fore = 0;
  LVGetForegroundColor(s, &fore);
  d.foreground = fore;
  if (!d.src) return 114;
  if (int e = fx::OutType(s, t, &d.type)) return e;
  if (int e = LVGetOutRectE(s, t, &d.rect)) return e;
  // Forces the result to be made anew in each run, since foreground, selection and coating may
  // have changed.
  d.firstRow = 1;
  fx::OpenProgress(s, t, Module(), &d.noProgress, &d.indicator);
  int length = 0;
  if (!(d.inserter = LVInitInsertProcessedRow(s, t, &length, 0))) return 114;
  d.rowLength = std::max(length, 1);
  // ToolPreprocessRow writes rect.width pixels whatever length the inserter reported, so the
  // buffer takes the larger of the two.
  if (!(d.row = calloc(size_t(std::max(d.rowLength, d.rect.width)), size_t(fx::ProcessedBytes(d.type))))) return 114;
  return 0;
}
LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  HotwaxData &d = Data(s, t);
  if (!d.row) return 0;
  if (d.firstRow) {
    // On a stop or lack of memory the code goes straight back to the host, and firstRow stays set
    // because there is no finished result to copy.
    if (int e = MakeResult(s, d)) return e;
    d.firstRow = 0;
  }
  // Maps a picture row to the padded buffer. With rect.y = 10 and a width of 100, row 10 gives i =
  // 2, and its pixels start at 2 * 104 + 2 = 210. Rows outside the selection are dropped before i
  // is turned into an unsigned offset.
  const int W = d.rect.width + 4, i = y - d.rect.y + 2, bytes = fx::PixelBytes(d.type);
  if (i < 2 || i >= d.rect.height + 2) return 0;
  const BYTE *line = d.result + (size_t(i) * W + 2) * bytes;
  const bool deep = fx::IsWide(d.type);
  for (int j = 0; j < d.rect.width; ++j) {
    int c[3];
    fx::GetPixel(line, j, d.type, c);
    fx::PutPixel(d.row, j, deep, unsigned(c[0]), unsigned(c[1]), unsigned(c[2]));
  }
  return LVInsertProcessedRow(s, t, y, d.row, d.inserter);
}
LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  EndRun(s, t, Data(s, t));
  return 0;
}
LVEXPORT INT_PTR HotwaxDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  HotwaxData &d = Data(s, t);
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      // The pane must be known before the controls are touched, because their ids are shifted by
      // an amount that depends on it.
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      HWND edit = fx::PaneItem(s, dialog, d.pane, kCoating);
      SetDlgItemInt(dialog, kCoating + LVGetPaneIDShift(s, d.pane), UINT(d.coating), FALSE);
      SendMessageA(edit, 1135, 0, 100);
      SendMessageA(edit, 1127, 0, d.coating);
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    case 1249:
      LVPreview_Refresh(s, t);
      return 0;
    case WM_COMMAND: {
      // No pane is known before attach or after detach, so commands arriving then are ignored.
      if (!d.pane || fx::CommandId(s, d.pane, wp) != kCoating) return 0;
      if (HIWORD(wp) != EN_CHANGE) return 1;
      const int shifted = kCoating + LVGetPaneIDShift(s, d.pane);
      int v = 0;
      if (!fx::ReadUInt(dialog, shifted, &v)) return 1;
      // A negative v is treated as too large and becomes 10000. Text that can't be read as a
      // number leaves the coating unchanged.
      const int c = std::min(v < 0 ? 10000 : v, 10000);
      d.coating = c;
      // Rewriting the text raises EN_CHANGE again, and that nested call finds c equal to v and
      // refreshes the preview. Typing 20000 therefore stores 10000 and refreshes once.
      if (c != v) SetDlgItemInt(dialog, shifted, UINT(c), FALSE);
      else LVPreview_Refresh(s, t);
      return 1;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      static const fx::HelpPair kHelp[] = {{kCoating, 11700}};
      fx::PaneHelp(s, d.pane, lp, kHelp, 1);
      return 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
