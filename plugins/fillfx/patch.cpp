// The patch fill: the selected area rebuilt from the pixels along the selection's smoothed
// edges, between left and right, top and bottom, or a weighted mix of both.
#include <psclamp.h>
#include <psworkarea.h>
#include <smoothedge.h>

#include <algorithm>
#include <initializer_list>
#include <cstddef>
#include <cstdlib>

#include "fillcommon.h"

namespace fillfx {
namespace {

const char kPatchSection[] = "Patch Fill";
constexpr int kPatchMessage = 20005;

// Settings and run state in one block. ProcessBegin opens the accessors, distance arrays and row
// output, PreprocessRow uses them for one row at a time, and FreeRun gives them back. The flags'
// offsets are in the parameter table.
struct PatchData {
  int horizontal, vertical;
  int srcType, maxX, maxY, planes, bpp, bpl;
  // The image column of the row's first pixel: the area's left edge held inside the image, so an
  // area starting at -12 begins at column 0.
  int firstColumn;
  // Accessors to the source: one for the pixels left and right in the current row, one for those
  // above and one for those below. Those of a direction that is off stay null.
  WAPIX *hPx, *tPx, *bPx;
  RowOut out;
  int *dist[4];
  LVPANEGROUP *pane;
  LVSITE *site;
};

const DWORD kPatchFrag[7] = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
const DWORD kPatchMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kPatchCaps[7] = {0x10040, 0x10040, 0x10040, 0x10040, 0x10040, 0x10040, 0x10040};
const LVPARAMDEF kPatchP0 = {0, 0, 1, 1, 2, WORD(offsetof(PatchData, horizontal)), 0};
const LVPARAMDEF kPatchP1 = {1, 0, 1, 1, 2, WORD(offsetof(PatchData, vertical)), 0};
const LVPARAMDEF *const kPatchParams[] = {&kPatchP0, &kPatchP1, nullptr};
const LVPANEDEF kPatchPane = {1000, 0, 9, 320, 1000};
const LVPANEDEF *const kPatchPanes[] = {&kPatchPane, nullptr};

PatchData *PatchDataOf(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<PatchData *>(LVGetDataAddress(s, t)) : nullptr; }

void Refuse(LVSITE *s) {
  char text[128] = "Sorry, can't patch this selected area!";
  LoadStringA(LvThisModule(), kPatchMessage, text, sizeof text);
  MessageBoxA(LVGetActiveOLEFrameWnd(s), text, "", MB_OK | MB_ICONERROR);
}

// Also called with a half-built run: null accessors are skipped and free accepts null. The cleared
// pointers let a second call pass over them.
void FreeRun(LVSITE *s, LVTOOLINSTANCE *t, PatchData *d) {
  for (WAPIX **p : {&d->hPx, &d->tPx, &d->bPx}) {
    if (*p) plugsupport::DeleteWAPIX(*p);
    *p = nullptr;
  }
  for (int *&p : d->dist) {
    std::free(p);
    p = nullptr;
  }
  EndRows(s, t, &d->out);
}

// 64-bit channels, because a 16-bit value times a distance can pass the int range: 65535 * 40000
// is above 2^31.
struct Px { long long c[3]; };
Px Get(int x, int y, WAPIX *px) {
  unsigned short a = 0, b = 0, c = 0;
  plugsupport::GetWAPIXPixel(x, y, &a, &b, &c, px);
  return Px{{a, b, c}};
}

}  // namespace
}  // namespace fillfx

using namespace fillfx;

extern "C" {

LVEXPORT int FillPatchInit(LVSITE *s, LVTOOLINSTANCE *t) {
  PatchData *d = PatchDataOf(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  d->horizontal = LVGetProfileInt(s, kPatchSection, "Horizontal", 1) ? 1 : 0;
  d->vertical = LVGetProfileInt(s, kPatchSection, "Vertical", 0) ? 1 : 0;
  return 0;
}

LVEXPORT int FillPatchTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  PatchData *d = PatchDataOf(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, kPatchSection, "Horizontal", d->horizontal ? 1 : 0);
  LVWriteProfileInt(s, kPatchSection, "Vertical", d->vertical ? 1 : 0);
  return 0;
}

LVEXPORT int FillPatchSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int flag, void *value) {
  PatchData *d = PatchDataOf(s, t);
  if (!d) return LVE_NOTOOL;
  if (!value) return LVE_BADARG;
  if (id != 0 && id != 1) return LVE_NOENTRY;
  if (flag) return LVE_INDEX;
  const int v = *static_cast<int *>(value) ? 1 : 0;
  if (d->pane) {
    // The pane's handler sets the field and the check boxes, including the rule that one direction
    // stays on.
    LVSendMessageToPane(s, d->pane, id == 0 ? 1038 : 1039, WPARAM(v), 1);
    return 0;
  }
  // one direction always stays on
  if (id == 0) {
    d->horizontal = v;
    if (!v) d->vertical = 1;
  } else {
    d->vertical = v;
    if (!v) d->horizontal = 1;
  }
  return 0;
}

LVEXPORT INT_PTR FillPatchDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  PatchData *d = PatchDataOf(s, user ? user->tool : nullptr);
  if (!d) return 0;
  if (msg == WM_PANEATTACH) d->pane = reinterpret_cast<LVPANEGROUP *>(lp);
  const int sh = PaneShift(s, d->pane);
  auto check = [&](int id, int on) { CheckDlgButton(window, id + sh, on ? BST_CHECKED : BST_UNCHECKED); };
  switch (msg) {
    case WM_PANEATTACH:
      PaneTitle(window, 414);
      // The first message can switch the vertical setting on, and the second reads it only
      // afterwards. With both off in the settings, the pane therefore opens with vertical on.
      SendMessageA(window, 1038, WPARAM(d->horizontal), 1);
      SendMessageA(window, 1039, WPARAM(d->vertical), 1);
      return 1;
    case WM_PANEDETACH:
      d->pane = nullptr;
      return 1;
    // one direction always stays on
    case 1038:
      d->horizontal = wp ? 1 : 0;
      check(779, d->horizontal);
      if (!wp) d->vertical = 1, check(781, 1);
      return 1;
    case 1039:
      d->vertical = wp ? 1 : 0;
      check(781, d->vertical);
      if (!wp) d->horizontal = 1, check(779, 1);
      return 1;
    case WM_COMMAND: {
      const int id = int(LOWORD(wp)) - sh;
      // The new check state goes through the same messages as a scripted change, so the partner
      // box is handled in one place.
      if (id == 779 || id == 781)
        SendMessageA(window, id == 779 ? 1038 : 1039, IsDlgButtonChecked(window, id + sh) == BST_CHECKED, 0);
      return 1;
    }
    case WM_HELP: {
      static const DWORD pairs[] = {779, 16700, 781, 16701, 0, 0};
      return PaneHelp(s, d->pane, lp, pairs);
    }
  }
  return 0;
}

LVEXPORT int FillPatchProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  PatchData *d = PatchDataOf(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  FRAGMENT *f = nullptr;
  if (LVGetOutFrg(s, t, &f) || !f) return 114;
  // The fragment is needed for this test alone and is deleted on both paths.
  if (GetFragmentType(f) == 7 || IsFrgInverted(f)) {
    DeleteFragment(f);
    Refuse(s);
    return LVE_TOOLSHOWN;
  }
  DeleteFragment(f);
  int mode = 0;
  if (int e = LVGetParameter(s, t, LVSP_OUTMODE, 0, &mode)) return e;
  ZkWA2000::WA *src = nullptr;
  if (mode == 4) {
    if (int e = LVGetOutWA(s, t, &src)) return e;
  } else {
    if (int e = LVGetParameter(s, t, LVSP_SRCWA, 0, &src)) return e;
  }
  if (!src) return 114;
  d->srcType = src->GetType();
  d->maxX = src->GetW() - 1;
  d->maxY = src->GetH() - 1;
  d->planes = 1;
  d->bpp = src->GetBPP();
  d->bpl = src->GetBPLine();
  if (int e = BeginRows(s, t, &d->out)) {
    src->Release();
    return e;
  }
  // std::clamp needs maxX to be 0 or more, so the source must be at least one pixel wide.
  d->firstColumn = std::clamp(d->out.rect.x, 0, d->maxX);
  // At least one element is requested, so that a null pointer means a failed allocation and not an
  // empty row.
  for (int *&p : d->dist) p = static_cast<int *>(std::calloc(size_t(std::max(d->out.width, 1)), sizeof(int)));
  // With both directions off the run is horizontal; PreprocessRow applies the same rule, and the
  // two must agree or a row would use an accessor that was not made.
  const bool h = d->horizontal || !d->vertical, v = d->vertical;
  if (h) d->hPx = plugsupport::NewWAPIX(src, 0);
  if (v) {
    d->tPx = plugsupport::NewWAPIX(src, 0);
    d->bPx = plugsupport::NewWAPIX(src, 0);
  }
  // Gives back the reference obtained above; from here on the source is reached through the
  // accessors.
  src->Release();
  if (!d->dist[0] || !d->dist[1] || !d->dist[2] || !d->dist[3] || (h && !d->hPx) || (v && (!d->tPx || !d->bPx))) {
    FreeRun(s, t, d);
    return 114;
  }
  return 0;
}

LVEXPORT int FillPatchPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  PatchData *d = PatchDataOf(s, t);
  if (!d || !d->out.buffer) return 114;
  RowOut &o = d->out;
  EdgeDistances ed{d->dist[0], d->dist[1], d->dist[2], d->dist[3]};
  SmoothedEdgeAccess *edge = LVGetSmoothEdgeData(s, o.inserter);
  // Fills the four distances for this row. When that fails the user gets the message and the row
  // ends with an error.
  if (!edge || !GetDistanceToSmoothedEdges(&ed, y, d->firstColumn, o.width, edge)) {
    Refuse(s);
    return LVE_TOOLSHOWN;
  }
  // with both directions off (settings edited by hand) the patch runs horizontally
  const bool hOn = d->horizontal || !d->vertical, vOn = d->vertical;
  Px pl{}, pr{};
  long long nh = 1;
  // No distance that gets past the -1 test can equal prevL + 1 now, so the first pixel of a span
  // reads its edge pixels.
  int prevL = -2;
  for (int i = 0; i < o.width; ++i) {
    const int x = d->firstColumn + i;
    const long long L = ed.left[i], U = ed.up[i], R = ed.right[i], D = ed.down[i];
    // A distance of -1 marks a pixel that is not to be filled. Resetting prevL makes the next span
    // read its own edges.
    if (L == -1) {
      o.Keep(i);
      prevL = -2;
      continue;
    }
    long long val[3], hv[3] = {}, vv[3] = {};
    if (hOn) {
      // While the left distance grows by one per pixel the span is the same, and so are its two
      // edge pixels: x 20 with L 5 and x 21 with L 6 both lead to column 16. They are read again
      // only when that breaks.
      if (L != prevL + 1) {
        pl = Get(int(std::max<long long>(0, x - L + 1)), y, d->hPx);
        pr = Get(int(std::min<long long>(d->maxX, x + R - 1)), y, d->hPx);
        nh = std::max<long long>(1, L + R);
      }
      // Each edge pixel is weighted by the distance to the opposite edge, so the nearer one counts
      // more. With L 2, R 6 and edge values 100 and 200 the result is (600 + 400) / 8 = 125.
      for (int k = 0; k < 3; ++k) hv[k] = (pl.c[k] * R + pr.c[k] * L) / nh;
    }
    prevL = int(L);
    if (vOn) {
      // The column changes with each pixel, so unlike the horizontal pair these two are read anew
      // here.
      const Px pt = Get(x, int(std::max<long long>(0, y - U + 1)), d->tPx);
      const Px pb = Get(x, int(std::min<long long>(d->maxY, y + D - 1)), d->bPx);
      const long long nv = std::max<long long>(1, U + D);
      for (int k = 0; k < 3; ++k) vv[k] = (pt.c[k] * D + pb.c[k] * U) / nv;
    }
    if (hOn && vOn) {
      // a and b are the distances to the nearest edge in each direction, and each result is
      // weighted by the other's distance. With a 2, b 6, a horizontal value of 80 and a vertical
      // one of 160, the mix is (480 + 320) / 8 = 100, closer to the horizontal value.
      const long long a = std::max<long long>(1, std::min(L, R)), b = std::max<long long>(1, std::min(U, D));
      for (int k = 0; k < 3; ++k) val[k] = (hv[k] * b + vv[k] * a) / (a + b);
    } else {
      for (int k = 0; k < 3; ++k) val[k] = hOn ? hv[k] : vv[k];
    }
    // Types 8 and 32 take a single channel, 16 and 64 take three; for another type the pixel is
    // kept as it is.
    switch (o.type) {
      case 8: reinterpret_cast<DWORD *>(o.buffer)[i] = DWORD(val[0] & 255); break;
      case 16: o.Put8(i, int(val[0] & 255), int(val[1] & 255), int(val[2] & 255)); break;
      case 32: o.Put16(i, int(val[0]), 0, 0); break;
      case 64: o.Put16(i, int(val[0]), int(val[1]), int(val[2])); break;
      default: o.Keep(i);
    }
  }
  return InsertRow(s, t, y, &o);
}

LVEXPORT int FillPatchProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (PatchData *d = PatchDataOf(s, t)) FreeRun(s, t, d);
  return 0;
}

LVEXPORT int FillPatchHelp(LVSITE *s, int kind, void *) {
  if (kind == 0 || kind == 2 || kind == 4) LVCallStandardHelp(s, LvThisModule(), 20004);
  return 0;
}

}  // extern "C"

namespace fillfx {
const LVTOOLDESC kPatchTool = {0x210, 140, 10004, 240, WORD(sizeof(PatchData)), 0x78, kPatchFrag, kPatchMethod, kPatchCaps, kPatchParams, kPatchPanes};
}
