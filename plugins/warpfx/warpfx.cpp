// warpfx: Warp. A mesh of movable nodes lies over the selection's rectangle; the picture is
// bent so that the regular cells follow the moved mesh (warpmesh.cpp). A mesh can be loaded
// from a file through parameter 2.
#include <gpini.h>
#include <hostsel.h>
#include <psclamp.h>
#include <psedit.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctlkit.h>
#include <new>
#include <vector>

#include "warpmesh.h"

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

struct WarpData {
  int numX, numY;
  char *meshFile;  // left empty: setting the parameter loads the file
  FRAGMENT *selection;
  WA *input;
  int areaKind;
  int edgeWidth;
  int mayRun;
  int interpolate;
  int value59;
  int offsets[2];
  // the standard parameters the tool does not use itself, held at aligned offsets
  int noProgress, outFlags, outOption, reserved;
  WA *source, *sourceMask;
  warp::Offsets nodes;
  GP_CONTEXT context;
  warp::Mesh *mesh;
  int *rowX, *rowY;
  int det;
  LVPANEGROUP *pane;
  HWND paneWindow;
  int gridShown;
  int toolWindowCurrent;
  LVSITE *site;
};

const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {6, 6, 6, 6, 6, 6, 6};
const DWORD kCaps[7] = {0x10010, 0x10010, 0x10010, 0x10010, 0x10010, 0x10010, 0x10010};
#define OFF(f) WORD(offsetof(WarpData, f))
const LVPARAMDEF kNumX = {0, 0, 1, 1, 2, OFF(numX), 0};
const LVPARAMDEF kNumY = {1, 0, 1, 1, 2, OFF(numY), 0};
const LVPARAMDEF kFile = {2, 0, LVPT_STRING, 1, 6, OFF(meshFile), 0};
const LVPARAMDEF kOutFrg = {LVSP_OUTFRG, 0, LVPT_FRAGMENT, 1, 0x1C, OFF(selection), 0};
const LVPARAMDEF kSel = {LVSP_INFRG, 0, LVPT_FRAGMENT, 1, 0x1A, OFF(selection), 0};
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, 2, OFF(input), 0};
const LVPARAMDEF kKind = {LVSP_OUTMODE, 0, 2, 1, 2, OFF(areaKind), 0};
const LVPARAMDEF kEdge = {LVSP_SMOOTHEDGE, 0, 1, 1, 2, OFF(edgeWidth), 0};
const LVPARAMDEF kMayRun = {LVSP_CANRUN, 0, 0, 1, 0, OFF(mayRun), 0};
const LVPARAMDEF kInterp = {3, 0, 0, 1, 2, OFF(interpolate), 0};
const LVPARAMDEF k59 = {59, 0, 2, 1, 0, OFF(value59), 0};
const LVPARAMDEF kNoProgress = {LVSP_NOPROGRESS, 0, 0, 1, 0, OFF(noProgress), 0};
const LVPARAMDEF kOutFlags = {LVSP_OUTFLAGS, 0, 1, 1, 0, OFF(outFlags), 0};
const LVPARAMDEF kOutOption = {LVSP_OUTOPTION, 0, 0, 1, 0, OFF(outOption), 0};
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(source), 0};
const LVPARAMDEF kSrcMask = {LVSP_SRCMASKWA, 0, LVPT_WA, 1, 0, OFF(sourceMask), 0};
const LVPARAMDEF *const kParams[] = {&kNumX, &kNumY,  &kFile,      &kOutFrg,   &kSel,       &kIn,  &kKind,
                                     &kEdge, &kMayRun, &kInterp,   &k59,       &kNoProgress, &kOutFlags,
                                     &kOutOption, &kSrc, &kSrcMask, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const LVTOOLDESC kTool = {0x210, 100, 10000, 200, WORD(sizeof(WarpData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes};

HCURSOR pullCursor;

struct Load {
  Load() {
    GP_InitMulTable();
    pullCursor = LoadCursorA(LvThisModule(), "PULL");
  }
  ~Load() {
    if (pullCursor) DestroyCursor(pullCursor);
  }
} load;

WarpData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<WarpData *>(LVGetDataAddress(s, t)) : nullptr; }

void FreeRun(WarpData *d) {
  delete d->mesh;
  d->mesh = nullptr;
  std::free(d->rowX);
  std::free(d->rowY);
  d->rowX = d->rowY = nullptr;
}

void SetEdit(WarpData *d, int id, int v) {
  if (!d->paneWindow) return;
  const int shift = d->pane ? LVGetPaneIDShift(d->site, d->pane) : 0;
  SetDlgItemInt(d->paneWindow, id + shift, UINT(v), TRUE);
}

void SetCheck(WarpData *d, int id, int on) { SetPaneCheck(d->site, d->paneWindow, d->pane, id, on); }

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kTool); }

LVEXPORT int WarpHelp(LVSITE *s, int kind, void *) {
  if (kind == 0 || kind == 2 || kind == 4) return LVCallStandardHelp(s, LvThisModule(), 20000);
  return 0;
}

LVEXPORT int WarpInit(LVSITE *s, LVTOOLINSTANCE *t) {
  WarpData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->numX = plugsupport::GetProfileIntClamped(s, "Warp", "NumX", 3, 1, 16);
  d->numY = plugsupport::GetProfileIntClamped(s, "Warp", "NumY", 3, 1, 16);
  d->interpolate = LVGetProfileInt(s, "Warp", "Interpolate", 1) != 0;
  d->det = plugsupport::GetProfileIntClamped(s, "Warp", "Det", 1, 1, 16);
  d->site = s;
  d->value59 = 0;
  d->mayRun = 1;
  return 0;
}

LVEXPORT int WarpTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  WarpData *d = Data(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, "Warp", "NumX", Clamped(d->numX, 1, 16));
  LVWriteProfileInt(s, "Warp", "NumY", Clamped(d->numY, 1, 16));
  LVWriteProfileInt(s, "Warp", "Interpolate", d->interpolate);
  LVWriteProfileInt(s, "Warp", "Det", Clamped(d->det, 1, 16));
  return 0;
}

LVEXPORT int WarpGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  WarpData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!value) return 256;
  if (id != LVSP_OUTFRG) return 96;
  if (index) return 97;
  if (d->areaKind == 4) return LVCopyParameter(s, value, &d->selection, LVPT_FRAGMENT, 0);
  FRAGMENT *f = nullptr;
  if (d->selection && d->input) {
    LVRECT r = {0, 0, d->input->GetW(), d->input->GetH()};
    if (!IsFrgInverted(d->selection)) {
      GetFragmentBoundRect(d->selection, &r);
    } else if (HWND w = LVSearchWAImageWnd(s, d->input, nullptr, 0)) {
      void *doc = LVGetImageObj(s, w);
      void *own = nullptr;
      LVGetParameter(s, t, LVSP_IMAGEOBJ, 0, &own);
      if (doc && doc == own) {
        const POINT o = LVGetImageOrg(s, w);
        const SIZE z = LVGetDocSize(s, doc);
        r = {int(o.x), int(o.y), int(z.cx), int(z.cy)};
      }
      if (doc) LVReleaseObj(s, doc);
      if (own) LVReleaseObj(s, own);
    }
    f = CreateRectFrg(&r, 0);
  }
  const int e = LVCopyParameter(s, value, &f, LVPT_FRAGMENT, 0);
  if (f) DeleteFragment(f);
  return e;
}

LVEXPORT int WarpSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  WarpData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (!value) return 256;
  if (index) return 97;
  if (id == 0 || id == 1) {
    // held to 1 .. 16 on every path: the node arrays are 16 x 16
    const int v = Clamped(*static_cast<int *>(value), 1, 16);
    if (d->pane) LVSendMessageToPane(s, d->pane, UINT(1038 + id), WPARAM(v), 1);
    else (id ? d->numY : d->numX) = v;
    return 0;
  }
  if (id == 2) {
    const char *path = *static_cast<char *const *>(value);
    FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return 26;  // "Can't open file!": the mesh stays as it was
    unsigned char bytes[2048];
    const size_t n = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    warp::ReadMesh(bytes, n, &d->nodes);
    return 0;
  }
  if (id == 3) {
    const int v = *static_cast<int *>(value) != 0;
    if (d->pane) LVSendMessageToPane(s, d->pane, 1040, WPARAM(v), 0);
    else d->interpolate = v;
    return 0;
  }
  const int e = LVDefSetParameter(s, t, id, index, value);
  if (id == LVSP_INFRG || id == LVSP_INWA) return e;
  d->mayRun = !((d->areaKind & 0xFFFF) == 2 && d->edgeWidth != 0);
  return e;
}

LVEXPORT int WarpProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  WarpData *d = Data(s, t);
  if (!d) return 0;
  GP_End(&d->context);
  FreeRun(d);
  return 0;
}

LVEXPORT int WarpProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  WarpData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  if (d->gridShown && d->paneWindow) {
    const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
    SendMessageA(d->paneWindow, WM_COMMAND, WPARAM(1002 + shift), 0);
  }
  if (int e = GP_BeginIndirect(s, t, &d->context, d->areaKind & 0xFFFF, d->selection, d->offsets, nullptr, 1)) {
    WarpProcessEnd(s, t);
    return e;
  }
  const int W = d->context.out.width, H = d->context.out.height;
  d->mesh = new (std::nothrow) warp::Mesh;
  d->rowX = static_cast<int *>(std::calloc(size_t(std::max(W, 0)) + 1, sizeof(int)));
  d->rowY = static_cast<int *>(std::calloc(size_t(std::max(W, 0)) + 1, sizeof(int)));
  if (!d->mesh || !d->rowX || !d->rowY ||
      !d->mesh->Build(d->nodes, Clamped(d->numX, 1, 16), Clamped(d->numY, 1, 16), W, H)) {
    WarpProcessEnd(s, t);
    return LVE_MEMORY;
  }
  return 0;
}

LVEXPORT int WarpPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int row) {
  WarpData *d = Data(s, t);
  if (!d || !d->context.row || !d->mesh) return 0;
  GP_CONTEXT *c = &d->context;
  d->mesh->Row(row - d->offsets[1] - c->affected.y, d->offsets[0], d->rowX, d->rowY);
  for (int i = 0; i < d->mesh->W; ++i) {
    if (d->interpolate) GP_GetPixSub(c, i, d->rowX[i], d->rowY[i]);
    else GP_GetPix(c, i, d->rowX[i] >> 4, d->rowY[i] >> 4);
  }
  return LVInsertProcessedRow(s, t, row, c->row, c->inserter);
}

LVEXPORT INT_PTR ToolDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  WarpData *d = user ? Data(s, user->tool) : nullptr;
  if (!d) return 0;
  const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
  switch (msg) {
    case WM_PANEATTACH: {
      d->paneWindow = window;
      d->pane = FindPaneOfTuner(s, window, user);
      const int sh = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
      char text[64] = {};
      if (LoadStringA(LvThisModule(), 400, text, sizeof text)) SetWindowTextA(window, text);
      for (int id : {1000, 1001, 1004}) SendMessageA(GetDlgItem(window, id + sh), CTLKIT_SETINTRANGE, 1, 16);
      SetDlgItemInt(window, 1004 + sh, UINT(Clamped(d->det, 1, 16)), TRUE);
      if (d->pane) {
        LVSendMessageToPane(s, d->pane, 1038, WPARAM(Clamped(d->numX, 1, 16)), 1);
        LVSendMessageToPane(s, d->pane, 1039, WPARAM(Clamped(d->numY, 1, 16)), 1);
        LVSendMessageToPane(s, d->pane, 1040, WPARAM(d->interpolate), 0);
      }
      d->gridShown = 0;
      d->toolWindowCurrent = 1;
      return 1;
    }
    case WM_PANEDETACH:
      d->paneWindow = nullptr;
      d->pane = nullptr;
      return 1;
    case 1239:
      d->toolWindowCurrent = int(wp);
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wp) - shift;
      if (id == 1002) {
        d->gridShown = !d->gridShown;
        SetCheck(d, 1002, d->gridShown);
        return 1;
      }
      if (id == 1003) {
        d->interpolate = IsDlgButtonChecked(window, 1003 + shift) == BST_CHECKED;
        LVPreview_Refresh(s, user->tool);
        return 1;
      }
      if ((id == 1000 || id == 1001 || id == 1004) && HIWORD(wp) == EN_CHANGE) {
        BOOL ok = FALSE;
        const int v = int(GetDlgItemInt(window, id + shift, &ok, TRUE));
        if (!ok) return 1;
        if (id == 1000 && v != d->numX && d->pane) LVSendMessageToPane(s, d->pane, 1038, WPARAM(Clamped(v, 1, 16)), 0);
        if (id == 1001 && v != d->numY && d->pane) LVSendMessageToPane(s, d->pane, 1039, WPARAM(Clamped(v, 1, 16)), 0);
        if (id == 1004) d->det = Clamped(v, 1, 16);
        return 1;
      }
      return 0;
    }
    case 1038:
    case 1039: {
      d->nodes = {};
      const int v = Clamped(int(wp), 1, 16);
      (msg == 1038 ? d->numX : d->numY) = v;
      if (lp) SetEdit(d, msg == 1038 ? 1000 : 1001, v);
      LVPreview_Refresh(s, user->tool);
      return 1;
    }
    case 1040:
      d->interpolate = wp != 0;
      SetCheck(d, 1003, d->interpolate);
      return 1;
  }
  return 0;
}

}  // extern "C"
