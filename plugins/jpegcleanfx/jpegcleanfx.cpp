// jpegcleanfx: JPEG Denoise. The rectangle's pixels become 8-bit luminance and chrominance
// planes, repaired once on the first row asked for (block grid, border smoothing, flat areas,
// ringing); each row is then converted back with a little noise against banding.
#include <ctlkit.h>
#include <fxframe.h>
#include <hostsel.h>
#include <psclamp.h>
#include <psrepair.h>
#include <psworkarea.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "jpegengine.h"

using ZkWA2000::WA;
using plugsupport::Clamped;

namespace {

HINSTANCE g_module = nullptr;
// Falls back to LvThisModule while DllMain has not stored a handle.
HMODULE Module() { return g_module ? g_module : LvThisModule(); }

// The fields fall into two groups. Those before firstRow are the parameters bound by the table
// below; ToolInit zeroes everything from firstRow to the end. A new parameter therefore belongs
// before firstRow, and new run or pane state after it.
struct JpegDenoiseData {
  WA *src;         // -5
  int blocking;    // 0: 0..5
  int ringing;     // 1: 0..5 passes
  int dithering;   // 2: 0..100
  int autodetect;  // 3: 0 or 1
  int firstRow;
  int grey;
  int deep;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVRECT rect;
  ULONGLONG *row;
  LVROWINSERTER *inserter;
  BYTE *Y, *Cb, *Cr;
};

#define OFF(f) WORD(offsetof(JpegDenoiseData, f))
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
const LVPARAMDEF kBlocking = {0, 0, 2, 1, 0, OFF(blocking), 0};
const LVPARAMDEF kRinging = {1, 0, 2, 1, 0, OFF(ringing), 0};
const LVPARAMDEF kDithering = {2, 0, 2, 1, 0, OFF(dithering), 0};
const LVPARAMDEF kAuto = {3, 0, 2, 1, 0, OFF(autodetect), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_GET | LVPF_SET, 0, 0};
#undef OFF
const LVPARAMDEF *const kParams[] = {&kSrc, &kBlocking, &kRinging, &kDithering, &kAuto, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {64, 64, 64, 64, 64, 64, 64};
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(JpegDenoiseData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes};

JpegDenoiseData *Data(LVSITE *s, LVTOOLINSTANCE *t) {
  return t ? static_cast<JpegDenoiseData *>(LVGetDataAddress(s, t)) : nullptr;
}

// Brings the settings into the ranges the engine and the dialog work with. It is called wherever
// values may have come from outside: the profile, the host, or a pane being attached.
void HoldSettings(JpegDenoiseData &d) {
  d.blocking = Clamped(d.blocking, 0, 5);
  d.ringing = Clamped(d.ringing, 0, 5);
  d.dithering = Clamped(d.dithering, 0, 100);
  d.autodetect = d.autodetect ? 1 : 0;
}

// Nulls the pointers, so a failed BuildPlanes and the later EndRun can both call it. A null Y also
// tells ToolPreprocessRow that there is nothing to emit.
void FreePlanes(JpegDenoiseData &d) {
  free(d.Y), free(d.Cb), free(d.Cr);
  d.Y = d.Cb = d.Cr = nullptr;
}

// Drops the fraction instead of rounding: 84.9 becomes 84. EmitDenoisedRow makes up for it by
// adding half a step.
int Clamp255(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); }

// Builds and repairs the planes: 0, or 16 when memory or a source row runs out.
int BuildPlanes(JpegDenoiseData &d) {
  WAPIX *px = plugsupport::NewWAPIX(d.src, 0);
  if (!px) return LVE_MEMORY;
  const int w = d.rect.width, h = d.rect.height;
  // A negative width or height counts as 0. One byte is still allocated then, because malloc(0)
  // may return null and would look like a lack of memory.
  const size_t n = size_t(std::max(w, 0)) * std::max(h, 0);
  d.Y = static_cast<BYTE *>(malloc(n ? n : 1));
  // Grey outputs have no chrominance. Cb and Cr stay null, and the later steps test grey before
  // using them.
  if (!d.grey) {
    d.Cb = static_cast<BYTE *>(malloc(n ? n : 1));
    d.Cr = static_cast<BYTE *>(malloc(n ? n : 1));
  }
  if (!d.Y || (!d.grey && (!d.Cb || !d.Cr))) {
    plugsupport::DeleteWAPIX(px);
    FreePlanes(d);
    return LVE_MEMORY;
  }
  for (int y = 0; y < h; ++y) {
    const BYTE *row = plugsupport::GetAccessToWAPIXRow(d.rect.y + y, px);
    if (!row) {
      plugsupport::DeleteWAPIX(px);
      FreePlanes(d);
      return LVE_MEMORY;
    }
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      const size_t sx = size_t(d.rect.x + x);
      if (d.grey) {
        // The planes are 8-bit, so a 16-bit sample keeps its high byte: 0xABCD becomes 0xAB.
        d.Y[i] = d.deep ? BYTE(reinterpret_cast<const WORD *>(row)[sx] >> 8) : row[sx];
        continue;
      }
      int B, G, R;
      if (d.deep) {
        const WORD *p = reinterpret_cast<const WORD *>(row) + 3 * sx;
        // Pixels are stored in the order blue, green, red.
        B = p[0] >> 8, G = p[1] >> 8, R = p[2] >> 8;
      } else {
        const BYTE *p = row + 3 * sx;
        B = p[0], G = p[1], R = p[2];
      }
      // Pure red (255, 0, 0) gives Y = 76.2, Cb = 84.9 and Cr = 255.5, stored as 76, 84 and 255.
      // The 128 puts neutral chrominance in the middle of the byte range.
      d.Y[i] = BYTE(Clamp255(0.299 * R + 0.587 * G + 0.114 * B));
      d.Cb[i] = BYTE(Clamp255(0.5 * B - (0.332 * G + 0.169 * R) + 128));
      d.Cr[i] = BYTE(Clamp255(0.5 * R - 0.419 * G - 0.0813 * B + 128));
    }
  }
  plugsupport::DeleteWAPIX(px);
  // With detection on, -1 asks the engine to find the block grid; otherwise the grid is taken to
  // start at 0. The luminance call gets pointers and so must come first: the chrominance calls
  // then use the same sx and sy.
  int sx = d.autodetect ? -1 : 0, sy = sx;
  if (!jpegclean::DenoisePlane(d.Y, w, h, w, &sx, &sy, d.blocking, d.ringing)) {
    FreePlanes(d);
    return LVE_MEMORY;
  }
  if (!d.grey && (!jpegclean::DenoiseHalfPlane(d.Cb, w, h, w, sx, sy, d.blocking, d.ringing) ||
                  !jpegclean::DenoiseHalfPlane(d.Cr, w, h, w, sx, sy, d.blocking, d.ringing))) {
    FreePlanes(d);
    return LVE_MEMORY;
  }
  return 0;
}

// Adds six random draws, so small values are likelier than large ones, and scales the sum by the
// setting. At 50, a sum of 32766 gives 10, and a sum between -3276 and 3276 gives 0. A setting of
// 0 gives no noise.
int Noise(int dithering) {
  int s = 0;
  for (int k = 0; k < 6; ++k) s += fx::Rand() - 16383;
  return s * dithering / 16383 / 10;
}

// Converts row r of the planes, counted from the top of the rectangle, into d.row. The caller
// checks the range of r.
void EmitDenoisedRow(JpegDenoiseData &d, int r) {
  const int w = d.rect.width;
  const size_t base = size_t(r) * w;
  for (int x = 0; x < w; ++x) {
    int R, G, B;
    if (d.grey) {
      // One noise value serves all three channels, so a grey output stays neutral.
      R = G = B = Clamped(d.Y[base + x] + Noise(d.dithering), 0, 255);
    } else {
      const double Y = d.Y[base + x] + 0.5;
      auto chroma = [](int c) {
        const double v = c - 128;
        // Moves the value half a step away from neutral to offset the truncation in BuildPlanes. A
        // stored 128 stays exactly 0, so a colourless pixel gets equal red, green and blue before
        // noise.
        return v > 0 ? v + 0.5 : v < 0 ? v - 0.5 : v;
      };
      const double cb = chroma(d.Cb[base + x]), cr = chroma(d.Cr[base + x]);
      // The stored 76, 84 and 255 of pure red become Y = 76.5, cb = -44.5 and cr = 127.5. That
      // gives 255, 0 and -2, and the clamping below brings it back to (255, 0, 0) when there is no
      // noise.
      R = int(Y + 1.4075 * cr);
      G = int(Y - 0.3455 * cb - 0.7169 * cr);
      B = int(Y + 1.779 * cb);
      // Each channel draws its own noise, so the grain varies in colour as well as in brightness.
      R = Clamped(R + Noise(d.dithering), 0, 255);
      G = Clamped(G + Noise(d.dithering), 0, 255);
      B = Clamped(B + Noise(d.dithering), 0, 255);
    }
    // Deep outputs get the 8-bit result in the high byte, so 255 becomes 65280.
    if (d.deep) fx::PutPixel(d.row, x, true, unsigned(R) * 256, unsigned(G) * 256, unsigned(B) * 256);
    else fx::PutPixel(d.row, x, false, unsigned(R), unsigned(G), unsigned(B));
  }
}

// Releases what a run holds. ToolProcessBegin calls it when opening the rows fails, and
// ToolProcessEnd at the normal end.
void EndRun(LVSITE *s, LVTOOLINSTANCE *t, JpegDenoiseData &d) {
  FreePlanes(d);
  free(d.row);
  d.row = nullptr;
  fx::EndInserter(s, t, d.inserter);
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
  JpegDenoiseData *d = Data(s, t);
  if (!d) return 0;
  // Clears the run and pane state but leaves the parameters in front of firstRow alone; the four
  // settings are then read from the profile.
  memset(&d->firstRow, 0, sizeof(JpegDenoiseData) - offsetof(JpegDenoiseData, firstRow));
  d->blocking = LVGetProfileInt(s, "JpegDenoise", "Blocking", 4);
  d->ringing = LVGetProfileInt(s, "JpegDenoise", "Ringing", 1);
  d->dithering = LVGetProfileInt(s, "JpegDenoise", "Dithering", 50);
  d->autodetect = LVGetProfileInt(s, "JpegDenoise", "Autodetect", 1);
  HoldSettings(*d);
  return 0;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  JpegDenoiseData *d = Data(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, "JpegDenoise", "Blocking", d->blocking);
  LVWriteProfileInt(s, "JpegDenoise", "Ringing", d->ringing);
  LVWriteProfileInt(s, "JpegDenoise", "Dithering", d->dithering);
  LVWriteProfileInt(s, "JpegDenoise", "Autodetect", d->autodetect);
  return 0;
}

LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  return plugsupport::repair::RepairCopySettings(s, t, id, value, 4);
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return plugsupport::repair::RepairSetParameter(s, t, id, index, value);
}

// Works out the output's type and rectangle and opens the row inserter. The source is not read
// yet: that waits for the first row.
LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  JpegDenoiseData *d = Data(s, t);
  if (!d) return 114;
  d->Y = d->Cb = d->Cr = nullptr;
  if (!d->src) return 114;
  int type = 0;
  if (int e = plugsupport::repair::GetOutTypeAndRect(s, t, &type, &d->rect)) return e;
  // Types 8 and 32 are grey and types 32 and 64 have 16-bit samples, so type 32 sets both flags.
  d->grey = type == 8 || type == 32;
  d->deep = type == 64 || type == 32;
  HoldSettings(*d);  // values the host wrote straight into the data
  d->firstRow = 1;
  void *row = nullptr;
  const int e = plugsupport::repair::OpenProcessedRows(s, t, d->rect.width, 8, &d->inserter, &row);
  // Stored before the error test, so EndRun can free a buffer that was allocated before the
  // failure.
  d->row = static_cast<ULONGLONG *>(row);
  if (e) EndRun(s, t, *d);
  return e;
}

LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  JpegDenoiseData *d = Data(s, t);
  if (!d || !d->row) return 0;
  if (d->firstRow) {
    // The planes cover the whole rectangle, so this one call does the repair for every row.
    // firstRow is cleared only after it succeeds, and a failure returns its code with the flag
    // still set.
    if (int e = BuildPlanes(*d)) return e;
  }
  d->firstRow = 0;
  const int r = y - d->rect.y;
  // Rows outside the rectangle report success without handing anything to the inserter.
  if (r < 0 || r >= d->rect.height || !d->Y) return 0;
  EmitDenoisedRow(*d, r);
  return LVInsertProcessedRow(s, t, y, d->row, d->inserter);
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (JpegDenoiseData *d = Data(s, t)) EndRun(s, t, *d);
  return 0;
}

// Keeps the dialog and the settings in step. Control ids carry the pane's shift, which is added
// when addressing a control and taken off again when a command arrives.
LVEXPORT INT_PTR JPEGDenoiseDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  JpegDenoiseData *pd = Data(s, t);
  if (!pd) return 0;
  JpegDenoiseData &d = *pd;
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      const int sh = d.pane ? LVGetPaneIDShift(s, d.pane) : 0;
      // Done before the values are copied, so the controls start with numbers inside their ranges.
      HoldSettings(d);
      const int ids[3] = {1001, 1002, 1011}, values[3] = {d.blocking, d.ringing, d.dithering}, tops[3] = {5, 5, 100};
      for (int i = 0; i < 3; ++i) {
        SetDlgItemInt(dialog, ids[i] + sh, UINT(values[i]), FALSE);
        SendMessageA(GetDlgItem(dialog, ids[i] + sh), CTLKIT_SETINTRANGE, 0, tops[i]);
        SendMessageA(GetDlgItem(dialog, ids[i] + sh), CTLKIT_SETINTVALUE, 0, values[i]);
      }
      SendMessageA(GetDlgItem(dialog, 1014 + sh), BM_SETCHECK, d.autodetect ? BST_CHECKED : BST_UNCHECKED, 0);
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    case WM_COMMAND: {
      // Without a pane the shift is unknown and the control ids cannot be told apart.
      if (!d.pane) return 0;
      const int sh = LVGetPaneIDShift(s, d.pane);
      const int id = LOWORD(wp) - sh;
      if (id == 1001 || id == 1002 || id == 1011) {
        if (HIWORD(wp) != EN_CHANGE) return 1;
        BOOL ok = FALSE;
        const int raw = int(GetDlgItemInt(dialog, id + sh, &ok, TRUE));
        // Empty or non-numeric text leaves the old setting in place, for instance while the user
        // is retyping a number.
        if (!ok) return 1;
        const int top = id == 1011 ? 100 : 5;
        const int held = Clamped(raw, 0, top);
        (id == 1001 ? d.blocking : id == 1002 ? d.ringing : d.dithering) = held;
        // A 9 typed into control 1001 is held to 5 and the text rewritten. The preview is not
        // refreshed in that pass: the rewritten text raises its own EN_CHANGE, where both values
        // agree.
        if (held != raw) SetDlgItemInt(dialog, id + sh, UINT(held), FALSE);
        else LVPreview_Refresh(s, t);
        return 1;
      }
      if (id == 1014) {
        if (HIWORD(wp) == BN_CLICKED) {
          d.autodetect = SendMessageA(GetDlgItem(dialog, 1014 + sh), BM_GETCHECK, 0, 0) == BST_CHECKED;
          LVPreview_Refresh(s, t);
        }
        return 1;
      }
      return 0;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      // Pairs each control with its help topic. The count passed to PaneHelp must match the number
      // of pairs.
      static const fx::HelpPair kHelp[] = {{1001, 21000}, {1002, 21001}, {1011, 21002}, {1014, 21003}};
      fx::PaneHelp(s, d.pane, lp, kHelp, 4);
      return 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
