// motionblurfx: the motion blur tool module ("&Motion Blur" of ":1\&Special Effects"): each pixel
// becomes the plain average of the pixels under a short digital line of Strength pixels at the
// user's angle. The line is drawn once per run with the platform's line DDA; the whole
// rectangle is blurred at the run's first row.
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

HINSTANCE g_module = nullptr;
HMODULE Module() { return g_module ? g_module : LvThisModule(); }
enum { kStrength = 1001, kAngle = 1002, kPicker = 1008 };

struct MotionData {
  WA *src;       // -5
  int angle;     // 0
  int strength;  // 1
  // ToolInit clears the struct from here to its end, so a field that must survive that, such as
  // src, belongs above this line.
  int noProgress;
  INT_PTR indicator;
  int type;
  int firstRow;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVRECT rect;
  void *row;
  LVROWINSERTER *inserter;
  int width;
  // Non-zero while the pane itself writes the angle, so that the resulting EN_CHANGE is not taken
  // for typing.
  BYTE updating;
  BYTE *blurred;
};

MotionData &Data(LVSITE *s, LVTOOLINSTANCE *t) { return *static_cast<MotionData *>(LVGetDataAddress(s, t)); }

struct Grid {
  int L;
  std::vector<BYTE> cells;
};
// LineDDA calls this for each point. Points of a line that leaves the L x L grid are dropped, and
// a cell is a flag, so a pixel counts once at most.
void CALLBACK Mark(int x, int y, LPARAM data) {
  Grid &g = *reinterpret_cast<Grid *>(data);
  if (x >= 0 && x < g.L && y >= 0 && y < g.L) g.cells[size_t(y) * g.L + x] = 1;
}

}  // namespace

// The kernel's offsets (column, row) for a strength and an angle: the angle is taken modulo
// 180 and the strength held to 1..255, so no line grows beyond its grid.
static std::vector<POINT> MotionKernel(int strength, int angle) {
  // The pane accepts values up to 1000, so both are folded here: angle 1000 becomes 100, -30
  // becomes 150, and strength 1000 becomes 255.
  const int L = std::clamp(strength, 1, 255);
  int t = angle % 180;
  if (t < 0) t += 180;
  const int v = (L + 1) / 2;
  const double K = 0.017453292519444445;
  Grid g{L, std::vector<BYTE>(size_t(L) * L, 0)};
  // The line steps along columns for 45..135 and along rows otherwise, so it has L steps on its
  // longer axis and tan is never near zero. For L 10, v is 5: angle 90 marks row 5, columns 0..9,
  // as LineDDA leaves out the end point, and angle 0 marks column 5, rows 0..9.
  if (t >= 45 && t <= 135) {
    // With L 10 and angle 60, d = int(5.5 / 1.732) = 3, so the line goes from (0, 2) towards (10,
    // 8). Above 90 tan is negative, which reverses the slope.
    const int d = int(((L + 1) * 0.5) / std::tan(t * K));
    LineDDA(0, v - d, L, v + d, Mark, reinterpret_cast<LPARAM>(&g));
  } else {
    const int d = int(((L + 1) * 0.5) / std::tan((90 - t) * K));
    LineDDA(v - d, 0, v + d, L, Mark, reinterpret_cast<LPARAM>(&g));
  }
  std::vector<POINT> points;
  // Offsets are relative to v, so L 10 gives -5..4. With L 1, angles 0 and 90 miss the one-cell
  // grid and the list comes out empty, which Blur handles.
  for (int r = 0; r < L; ++r)
    for (int c = 0; c < L; ++c)
      if (g.cells[size_t(r) * L + c]) points.push_back({c - v, r - v});
  return points;
}

namespace {

// Averages from a copy of the rectangle into d.blurred, so no pixel is built from already blurred
// neighbours. Returns LVE_MEMORY, 1 when cancelled, or 0; d.blurred stays with the instance for
// EndRun to free.
int Blur(LVSITE *s, MotionData &d) {
  WAPIX *px = NewWAPIX(d.src, 0);
  if (!px) return LVE_MEMORY;
  const int w = d.rect.width, h = d.rect.height, bytes = fx::PixelBytes(d.type);
  const size_t rowBytes = size_t(w) * bytes;
  std::vector<BYTE> copy;
  try {
    // px is a plain pointer, so a failed allocation is caught here to delete it and to keep the
    // exception from reaching the host.
    copy.assign(rowBytes * size_t(h), 0);
  } catch (...) {
    delete px;
    return LVE_MEMORY;
  }
  if (!(d.blurred = static_cast<BYTE *>(calloc(std::max<size_t>(rowBytes * size_t(h), 1), 1)))) {
    delete px;
    return LVE_MEMORY;
  }
  // Counts the columns the source can supply: rect.x 90, w 20 and srcW 100 give 10, and the other
  // ten stay 0 in the copy.
  const int srcW = d.src->GetW(), readable = std::clamp(srcW - d.rect.x, 0, w);
  for (int i = 0; i < h; ++i) {
    const BYTE *line = GetWAPIXRow(d.rect.y + i, px);
    if (line && d.rect.x >= 0) memcpy(copy.data() + size_t(i) * rowBytes, line + size_t(d.rect.x) * bytes, size_t(readable) * bytes);
  }
  delete px;
  d.width = w;
  if (d.indicator && LVProcessAbortProc(s, d.indicator, 5, 100)) return 1;
  const std::vector<POINT> points = MotionKernel(d.strength, d.angle);
  const int64_t n = int64_t(points.size());
  const int samples = d.type == 8 ? 1 : d.type == 16 ? 3 : d.type == 32 ? 1 : 3;
  const bool deep = fx::IsWide(d.type);
  for (int k = 0; k < h; ++k) {
    for (int j = 0; j < w; ++j) {
      int64_t sum[3] = {0, 0, 0};
      // Without kernel points the pixel is copied unchanged, which also avoids dividing by zero
      // below.
      if (n == 0) {
        memcpy(d.blurred + size_t(k) * rowBytes + size_t(j) * bytes, copy.data() + size_t(k) * rowBytes + size_t(j) * bytes, size_t(bytes));
        continue;
      }
      for (const POINT &p : points) {
        // Points beyond the rectangle take its nearest edge pixel: at j 2, an offset of -5 reads
        // column 0. Pixels outside the selection therefore never mix in, and the divisor stays n
        // up to the edges.
        const int c = std::clamp(j + int(p.x), 0, w - 1), r = std::clamp(k + int(p.y), 0, h - 1);
        const BYTE *q = copy.data() + size_t(r) * rowBytes + size_t(c) * bytes;
        for (int ch = 0; ch < samples; ++ch) sum[ch] += deep ? reinterpret_cast<const WORD *>(q)[ch] : q[ch];
      }
      BYTE *o = d.blurred + size_t(k) * rowBytes + size_t(j) * bytes;
      for (int ch = 0; ch < samples; ++ch) {
        // The division truncates: 10 samples summing to 1299 give 129.
        if (deep) reinterpret_cast<WORD *>(o)[ch] = WORD(sum[ch] / n);
        else o[ch] = BYTE(sum[ch] / n);
      }
    }
    // Copying counts as 5 percent and the rows as the other 95: k 64 of h 640 reports 9 + 5 = 14.
    // Within this loop a cancel is noticed only on every 64th row.
    if (k % 64 == 0 && d.indicator && LVProcessAbortProc(s, d.indicator, (95 * k) / h + 5, 100)) return 1;
  }
  return 0;
}

const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, WORD(offsetof(MotionData, src)), 0};
const LVPARAMDEF kAngleP = {0, 0, 2, 1, 0, WORD(offsetof(MotionData, angle)), 0};
const LVPARAMDEF kStrengthP = {1, 0, 2, 1, 0, WORD(offsetof(MotionData, strength)), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_SET | LVPF_GET, 0, 0};
const LVPARAMDEF *const kParams[] = {&kSrc, &kAngleP, &kStrengthP, &kCopy, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const fx::TypeArrays kArrays = fx::MakeTypeArrays(0x40);
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(MotionData)), 0x78, kArrays.fragment,
                          kArrays.method, kArrays.caps, kParams, kPanes};

// The buffers may still be null when a run stopped early, which free accepts. Clearing d.row keeps
// ToolPreprocessRow idle until the next run.
void EndRun(LVSITE *s, LVTOOLINSTANCE *t, MotionData &d) {
  free(d.blurred);
  d.blurred = nullptr;
  free(d.row);
  d.row = nullptr;
  fx::EndInserter(s, t, d.inserter);
  fx::CloseProgress(s, d.indicator);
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
  MotionData &d = Data(s, t);
  memset(&d.noProgress, 0, sizeof(MotionData) - offsetof(MotionData, noProgress));
  d.angle = LVGetProfileInt(s, "MotionBlur", "Angle", 45);
  d.strength = LVGetProfileInt(s, "MotionBlur", "Strength", 10);
  return 0;
}
LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  LVWriteProfileInt(s, "MotionBlur", "Angle", Data(s, t).angle);
  LVWriteProfileInt(s, "MotionBlur", "Strength", Data(s, t).strength);
  return 0;
}
// Reading 55 writes both settings into the instance that value points to. Its data is used as
// MotionData, so it must be the same tool.
LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  if (id != 55 || !value) return 0;
  LVTOOLINSTANCE *other = *static_cast<LVTOOLINSTANCE **>(value);
  if (other) Data(s, other).angle = Data(s, t).angle, Data(s, other).strength = Data(s, t).strength;
  return 0;
}
LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return id == 55 ? 0 : LVDefSetParameter(s, t, id, index, value);
}
LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  MotionData &d = Data(s, t);
  d.blurred = nullptr;
  if (!d.src) return 114;
  if (int e = fx::OutType(s, t, &d.type)) return e;
  if (int e = LVGetOutRectE(s, t, &d.rect)) return e;
  // Defers the blur to the first ToolPreprocessRow call, which tests this flag.
  d.firstRow = 1;
  fx::OpenProgress(s, t, Module(), &d.noProgress, &d.indicator);
  int length = 0;
  if (!(d.inserter = LVInitInsertProcessedRow(s, t, &length, 0))) return 114;
  if (!(d.row = calloc(size_t(std::max({length, d.rect.width, 1})), size_t(fx::ProcessedBytes(d.type))))) return 114;
  return 0;
}
LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  MotionData &d = Data(s, t);
  if (!d.row) return 0;
  if (d.firstRow) {
    // A failure or cancel code goes to the host as this row's result, before any row has been
    // inserted.
    if (int e = Blur(s, d)) return e;
    d.firstRow = 0;
  }
  const int k = y - d.rect.y;
  if (k < 0 || k >= d.rect.height || !d.blurred) return 0;
  const BYTE *line = d.blurred + size_t(k) * d.width * fx::PixelBytes(d.type);
  for (int j = 0; j < d.width; ++j) {
    int c[3];
    fx::GetPixel(line, j, d.type, c);
    fx::PutPixel(d.row, j, fx::IsWide(d.type), unsigned(c[0]), unsigned(c[1]), unsigned(c[2]));
  }
  return LVInsertProcessedRow(s, t, y, d.row, d.inserter);
}
LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  EndRun(s, t, Data(s, t));
  return 0;
}
LVEXPORT INT_PTR MotionDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  MotionData &d = Data(s, t);
  // Reads d.pane at each call, so it is usable only while a pane is attached; hence the null
  // checks in the cases below.
  auto shifted = [&](int id) { return id + LVGetPaneIDShift(s, d.pane); };
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      d.updating = 0;
      SetDlgItemInt(dialog, shifted(kAngle), UINT(d.angle), FALSE);
      SetDlgItemInt(dialog, shifted(kStrength), UINT(d.strength), FALSE);
      SendMessageA(GetDlgItem(dialog, shifted(kAngle)), 1135, 0, 180);
      SendMessageA(GetDlgItem(dialog, shifted(kAngle)), 1127, 0, d.angle);
      SendMessageA(GetDlgItem(dialog, shifted(kStrength)), 1135, 1, 50);
      SendMessageA(GetDlgItem(dialog, shifted(kStrength)), 1127, 0, d.strength);
      SendMessageA(GetDlgItem(dialog, shifted(kPicker)), 1538, 0, d.angle);
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    // Shows the angle in wp without storing it. With updating set, the field's EN_CHANGE is
    // ignored, so d.angle and the preview stay as they are.
    case 1534:
    case 1535:
      if (!d.pane) return 0;
      d.updating = 1;
      SetDlgItemInt(dialog, shifted(kAngle), UINT(wp), FALSE);
      d.updating = 0;
      return 1;
    // Stores the angle and refreshes once, here, since the EN_CHANGE from rewriting the field is
    // muted.
    case 1537:
      if (!d.pane) return 0;
      if (int(wp) != d.angle) {
        d.angle = int(wp);
        d.updating = 1;
        SetDlgItemInt(dialog, shifted(kAngle), UINT(d.angle), FALSE);
        d.updating = 0;
        LVPreview_Refresh(s, t);
      }
      SendMessageA(GetDlgItem(dialog, shifted(kAngle)), 1127, 0, d.angle);
      return 1;
    case WM_COMMAND: {
      if (!d.pane) return 0;
      const int id = fx::CommandId(s, d.pane, wp);
      if (id != kAngle && id != kStrength) return 0;
      if (HIWORD(wp) != EN_CHANGE || (id == kAngle && d.updating)) return 1;
      int v = 0;
      if (!fx::ReadUInt(dialog, shifted(id), &v)) return 1;
      // Negative and larger values become 1000, not the 180 or 50 sent to the controls at attach.
      const int c = (v < 0 || v > 1000) ? 1000 : v;
      (id == kAngle ? d.angle : d.strength) = c;
      // Writing the corrected number raises EN_CHANGE again, and that second pass, with c equal to
      // v, refreshes the preview.
      if (c != v) {
        SetDlgItemInt(dialog, shifted(id), UINT(c), FALSE);
        return 1;
      }
      if (id == kAngle) SendMessageA(GetDlgItem(dialog, shifted(kPicker)), 1538, 0, c);
      LVPreview_Refresh(s, t);
      return 1;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      static const fx::HelpPair kHelp[] = {{kAngle, 13600}, {kStrength, 13601}};
      fx::PaneHelp(s, d.pane, lp, kHelp, 2);
      return 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
