// buttonizefx: the buttonize tool module ("&Buttonize" of ":1\&Special Effects"): a band along the
// selection's outline, as wide as the border size, is lit on the side facing the light and
// shaded on the other; the relief is made once, at the run's first row, from the blurred
// selection mask.
#include <hostsel.h>
#include <psgauss.h>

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
// Falls back to LvThisModule() as long as DllMain has not stored an instance handle.
HMODULE Module() { return g_module ? g_module : LvThisModule(); }
enum { kBorder = 1001, kAngle = 1002, kContrast = 1004, kPicker = 1008 };

// The order of the fields matters: ToolInit zeroes everything from noProgress to the end, so
// parameters belong above that field and run or pane state below it. ToolProcessBegin fills the
// rectangle, mask and row buffer, the first ToolPreprocessRow adds the relief, and EndRun gives
// them back.
struct ButtonData {
  WA *src;      // -5
  WA *srcMask;  // -27
  int angle;    // 0
  int border;   // 1
  int contrast; // 2
  FRAGMENT *selection;  // -6
  int flags;            // 59
  int noProgress;
  INT_PTR indicator;
  int type;
  int firstRow;
  HWND paneWnd;
  LVPANEGROUP *pane;
  LVRECT rect;  // E
  WA *relief;
  WA *mask;
  // Position of the mask in picture coordinates. The relief has the same origin, so both are
  // indexed by subtracting it.
  LVRECT maskRect;
  void *row;
  LVROWINSERTER *inserter;
  // Nonzero while the dialog procedure itself writes the angle's text, so that the resulting
  // EN_CHANGE is not taken for typing.
  BYTE updating;
};

ButtonData &Data(LVSITE *s, LVTOOLINSTANCE *t) { return *static_cast<ButtonData *>(LVGetDataAddress(s, t)); }

// Nulls the caller's pointer as well, so a repeated call finds nothing to release.
void Release(WA *&wa) {
  if (wa) wa->Release();
  wa = nullptr;
}

// The relief of a buffer: differences along both axes seen from the light's angle.
bool ShadeBevel(int W, int H, BYTE *buffer, int k, int angle) {
  // A difference needs two samples along each axis; a smaller buffer is left as it is and counts
  // as done.
  if (W < 2 || H < 2) return true;
  // Rows are padded to a multiple of four bytes: W = 5 gives 8. MakeRelief allocates its buffer by
  // the same formula, and the two must agree.
  const int stride = (W + 3) & ~3;
  const double theta = (angle + 180) * 0.017453292519444445;
  const double cx = 100 * std::cos(theta), sx = 100 * std::sin(theta);
  // A second buffer, because each difference needs neighbours that have not been overwritten yet.
  std::vector<BYTE> out(size_t(stride) * H);
  auto B = [&](int i, int j) { return int(buffer[size_t(j) * stride + i]); };
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) {
      // buffer rows run upward from the picture's bottom row: the light's angle is seen on
      // the screen, so the vertical difference is taken downward
      const int dy = -1 * (j == 0 ? B(i, 1) - B(i, 0) : j == H - 1 ? B(i, H - 1) - B(i, H - 2) : B(i, j + 1) - B(i, j - 1));
      // The first and last columns have one neighbour and use a one-pixel difference; the columns
      // between span two pixels. The rows are treated alike.
      const int dx = i == 0 ? B(1, j) - B(0, j) : i == W - 1 ? B(W - 1, j) - B(W - 2, j) : B(i + 1, j) - B(i - 1, j);
      const int v = int((dy * cx + dx * sx) * 0.01);
      // 127 stands for a flat spot. At angle 45 both factors are about -70.7, so dx = 20 and dy =
      // 0 give v = -14, and k = 2 makes that 99: darker than neutral.
      out[size_t(j) * stride + i] = BYTE(std::clamp(v * k + 127, 0, 255));
    }
  memcpy(buffer, out.data(), out.size());
  return true;
}

// Without an open progress indicator there is nothing to ask, and the run can't be stopped here.
bool Poll(LVSITE *s, ButtonData &d, int position) {
  return d.indicator && LVProcessAbortProc(s, d.indicator, position, 100) != 0;
}

// The relief work area over the mask rectangle: 0, or 1 when stopped or a step failed.
int MakeRelief(LVSITE *s, ButtonData &d) {
  // The dialog accepts numbers up to 1000, so the border is held to 1 .. 50 here, where it sets
  // buffer size and blur.
  const int S = std::clamp(d.border, 1, 50);
  const LVRECT &m = d.maskRect;
  // The mask rectangle grown by S on each side, which gives the blur room to run out beyond the
  // outline. Only the middle part is copied to the relief.
  const RECT work = {m.x - S, m.y - S, m.x + m.width + S, m.y + m.height + S};
  const int W = m.width + 2 * S, H = m.height + 2 * S, stride = (W + 3) & ~3;
  if (Poll(s, d, 10)) return 1;
  BYTE *B = static_cast<BYTE *>(calloc(size_t(stride), size_t(H)));
  if (!B) return 1;
  const char go = 0;
  // Each step runs only while ok holds, so a stop or a failure skips the rest and still reaches
  // the single free() below.
  bool ok = plugsupport::MaskWAToBuffer(B, work, d.mask, m, POINT{0, 0}, &go);
  if (ok && Poll(s, d, 20)) ok = false;
  ok = ok && plugsupport::RecursiveGaussBlur(work, B, &go, 10 * S);
  if (ok && Poll(s, d, 60)) ok = false;
  // A wider blur gives flatter slopes, so the factor grows with the border: 1 up to S = 9, 2 at S
  // = 10, 10 at S = 50.
  ok = ok && ShadeBevel(W, H, B, std::max(S / 5, 1), d.angle);
  if (ok && Poll(s, d, 80)) ok = false;
  if (ok) {
    d.relief = NewWA(8, std::max(m.width, 1), std::max(m.height, 1), nullptr);
    ok = d.relief && plugsupport::CopyBufferToMaskWA(B, work, d.relief, m, &go);
  }
  free(B);
  if (ok && Poll(s, d, 90)) ok = false;
  // A relief that was made before a late stop stays in d.relief and is released by EndRun.
  return ok ? 0 : 1;
}

#define OFF(f) WORD(offsetof(ButtonData, f))
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
const LVPARAMDEF kSrcMask = {LVSP_SRCMASKWA, 0, LVPT_WA, 1, 0, OFF(srcMask), 0};
const LVPARAMDEF kAngleP = {0, 0, 2, 1, 0, OFF(angle), 0};
const LVPARAMDEF kBorderP = {1, 0, 2, 1, 0, OFF(border), 0};
const LVPARAMDEF kContrastP = {2, 0, 2, 1, 0, OFF(contrast), 0};
const LVPARAMDEF kSel = {LVSP_INFRG, 0, LVPT_FRAGMENT, 1, 0x18, OFF(selection), 0};
const LVPARAMDEF kCopy = {55, 0, LVPT_TOOL, 1, LVPF_SET | LVPF_GET, 0, 0};
const LVPARAMDEF kFlags = {59, 0, 2, 1, 0, OFF(flags), 0};
#undef OFF
// The host finds the end of the list by the null pointer, so new entries go before it.
const LVPARAMDEF *const kParams[] = {&kSrc, &kSrcMask, &kAngleP, &kBorderP, &kContrastP, &kSel, &kCopy, &kFlags, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const fx::TypeArrays kArrays = fx::MakeTypeArrays(0x10040);
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(ButtonData)), 0x78, kArrays.fragment,
                          kArrays.method, kArrays.caps, kParams, kPanes};

// The thresholded selection mask: its work area and rectangle.
int MakeMask(LVSITE *s, LVTOOLINSTANCE *t, ButtonData &d) {
  FRAGMENT *F = nullptr;
  // A missing output fragment is no error here, as the whole output rectangle takes its place;
  // freezing keeps the failed query from being reported.
  LVFreezeError(s);
  if (LVGetOutFrg(s, t, &F)) F = nullptr;
  LVUnfreezeError(s);
  if (!F || GetFragmentType(F) == 7) {
    if (F) DeleteFragment(F);
    F = CreateRectFrg(&d.rect, 0);
    if (!F) return LVE_MEMORY;
  }
  // Read now because F is deleted before the pixel loop, which still needs it.
  const bool inverted = IsFrgInverted(F) != 0;
  FRAGMENT *M = nullptr;
  // A fragment of type 6 that is not inverted already serves as a mask and is only duplicated.
  // Others are drawn into a new mask over the output rectangle.
  if (GetFragmentType(F) == 6 && !inverted) {
    M = CreateFragmentIndirect(F);
  } else {
    WA *out = nullptr;
    LVRECT r = d.rect;
    if (LVGetOutWA(s, t, &out) == 0 && out) {
      LVGetOutRect(s, F, out, &r, 1);
      out->Release();
    }
    if ((M = CreateEmptyMask(&r))) PutFragmentToMask(M, F, 14);
  }
  DeleteFragment(F);
  if (!M) return LVE_MEMORY;
  // The rectangle and the work area are taken before M is deleted. d.mask stays with the run until
  // EndRun releases it.
  GetMaskRect(M, &d.maskRect);
  d.mask = GetMaskWA(M);
  DeleteFragment(M);
  if (!d.mask) return LVE_MEMORY;
  // the shape as 0 or 255; a fully transparent layer counts as outside
  WAPIX px(d.mask, 1);
  WAPIX *layer = d.srcMask ? NewWAPIX(d.srcMask, 0) : nullptr;
  for (int j = 0; j < d.mask->GetH(); ++j) {
    BYTE *row = px.GetAccessToRow(j);
    if (!row) continue;
    const BYTE *lrow = layer ? GetWAPIXRow(d.maskRect.y + j, layer) : nullptr;
    for (int i = 0; i < d.mask->GetW(); ++i) {
      const bool on = row[i] > 127;
      // Values from 128 up are inside the shape. For an inverted selection the test flips, so 200
      // becomes 0 and 50 becomes 255.
      row[i] = (on != inverted) ? 255 : 0;
      const int lx = d.maskRect.x + i;
      // A layer row that can't be fetched clears the pixel, while a column outside the layer
      // mask's width keeps the value from the shape.
      if (layer && (!lrow || (lx >= 0 && lx < d.srcMask->GetW() && lrow[lx] == 0))) row[i] = 0;
    }
  }
  delete layer;
  return 0;
}

// Tolerates a run that got only part of the way: null work areas and a null row are skipped.
void EndRun(LVSITE *s, LVTOOLINSTANCE *t, ButtonData &d) {
  Release(d.relief);
  Release(d.mask);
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
  ButtonData &d = Data(s, t);
  // Clears the run and pane fields but leaves the parameters above noProgress alone; the three
  // settings are loaded right after.
  memset(&d.noProgress, 0, sizeof(ButtonData) - offsetof(ButtonData, noProgress));
  d.angle = LVGetProfileInt(s, "Buttonize", "Angle", 45);
  d.border = LVGetProfileInt(s, "Buttonize", "Strength", 10);
  d.contrast = LVGetProfileInt(s, "Buttonize", "Contrast", 50);
  return 0;
}
LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  ButtonData &d = Data(s, t);
  LVWriteProfileInt(s, "Buttonize", "Angle", d.angle);
  LVWriteProfileInt(s, "Buttonize", "Strength", d.border);
  LVWriteProfileInt(s, "Buttonize", "Contrast", d.contrast);
  return 0;
}
LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  // Only id 55 is answered: the three settings are copied into the instance that value points to.
  // Other ids return 0 and write nothing.
  if (id != 55 || !value) return 0;
  LVTOOLINSTANCE *other = *static_cast<LVTOOLINSTANCE **>(value);
  if (!other) return 0;
  ButtonData &d = Data(s, t), &o = Data(s, other);
  o.angle = d.angle, o.border = d.border, o.contrast = d.contrast;
  return 0;
}
LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return id == 55 ? 0 : LVDefSetParameter(s, t, id, index, value);
}
LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  ButtonData &d = Data(s, t);
  if (!d.src) return 114;
  // Type and rectangle come first, because MakeMask falls back on d.rect and the row buffer is
  // sized from both.
  if (int e = fx::OutType(s, t, &d.type)) return e;
  if (int e = LVGetOutRectE(s, t, &d.rect)) return e;
  fx::OpenProgress(s, t, Module(), &d.noProgress, &d.indicator);
  if (int e = MakeMask(s, t, d)) return e;
  int length = std::max(d.rect.width, 1);
  if (!(d.inserter = LVInitInsertProcessedRow(s, t, &length, 0))) return 114;
  // length was passed by address and may have changed, so the buffer takes the larger of it and
  // the rectangle's width, which the row pass fills completely.
  if (!(d.row = calloc(size_t(std::max({length, d.rect.width, 1})), size_t(fx::ProcessedBytes(d.type))))) return 114;
  // Puts the relief off until the first row arrives; if making it fails, the flag stays set.
  d.firstRow = 1;
  return 0;
}
LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int r) {
  ButtonData &d = Data(s, t);
  if (!d.row) return 0;
  if (d.firstRow) {
    if (MakeRelief(s, d)) return 1;
    d.firstRow = 0;
  }
  const bool deep = fx::IsWide(d.type);
  // pixels of the rectangle outside the mask's go out as all ones: left as they are
  if (deep) std::fill_n(static_cast<ULONGLONG *>(d.row), d.rect.width, ~0ull);
  else std::fill_n(static_cast<DWORD *>(d.row), d.rect.width, 0xFFFFFFFFu);
  LVRECT U;
  const bool any = IntersectLVRect(&U, &d.rect, &d.maskRect) != 0;
  // The relief covers only the mask rectangle; rows outside it go out filled with ones.
  if (any && r >= U.y && r < U.y + U.height && d.relief) {
    WAPIX *src = NewWAPIX(d.src, 0);
    WAPIX rel(d.relief, 0);
    const BYTE *srow = src ? GetWAPIXRow(r, src) : nullptr;
    const BYTE *rrow = rel.GetAccessToRow(r - d.maskRect.y);
    const int c = d.contrast, srcW = d.src->GetW();
    // The neutral relief value 127 scaled by the contrast in the same integer arithmetic as the
    // samples below. At contrast 25 both round to 63, so flat areas get exactly 0 and don't shift
    // in brightness.
    const int64_t base = 127 * c / 50;
    if (srow && rrow)
      for (int X = U.x; X < U.x + U.width; ++X) {
        if (X < 0 || X >= srcW) continue;
        const int64_t sv = rrow[X - d.maskRect.x];
        // With contrast 50 a relief value of 99 gives 99 - 127 = -28, with contrast 100 it gives
        // -56. Wide samples get 256 times that, -7168 in the first case.
        const int64_t dd = deep ? 256 * (sv * c / 50) - 256 * base : sv * c / 50 - base;
        int p[3];
        fx::GetPixel(srow, X, d.type, p);
        const int64_t top = deep ? 65535 : 255;
        // Limits the sum to the sample range: 10 with a shift of -28 becomes 0 instead of wrapping
        // to a huge unsigned value.
        const unsigned q0 = unsigned(std::clamp<int64_t>(p[0] + dd, 0, top));
        const unsigned q1 = unsigned(std::clamp<int64_t>(p[1] + dd, 0, top));
        const unsigned q2 = unsigned(std::clamp<int64_t>(p[2] + dd, 0, top));
        if (fx::IsGrey(d.type)) fx::PutPixel(d.row, X - d.rect.x, deep, q0, q0, q0);
        else fx::PutPixel(d.row, X - d.rect.x, deep, q0, q1, q2);
      }
    delete src;
  }
  return LVInsertProcessedRow(s, t, r, d.row, d.inserter);
}
LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  EndRun(s, t, Data(s, t));
  return 0;
}
LVEXPORT INT_PTR ButtonizeDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  ButtonData &d = Data(s, t);
  // Looks the control up with the pane's id shift, so d.pane has to be set before this is used.
  auto item = [&](int id) { return GetDlgItem(dialog, id + LVGetPaneIDShift(s, d.pane)); };
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      d.updating = 0;
      const int shift = LVGetPaneIDShift(s, d.pane);
      SetDlgItemInt(dialog, kAngle + shift, UINT(d.angle), FALSE);
      SetDlgItemInt(dialog, kBorder + shift, UINT(d.border), FALSE);
      SetDlgItemInt(dialog, kContrast + shift, UINT(d.contrast), FALSE);
      SendMessageA(item(kAngle), 1135, 0, 360);
      SendMessageA(item(kBorder), 1135, 1, 50);
      SendMessageA(item(kContrast), 1135, 0, 100);
      SendMessageA(item(kAngle), 1127, 0, d.angle);
      SendMessageA(item(kBorder), 1127, 0, d.border);
      SendMessageA(item(kContrast), 1127, 0, d.contrast);
      SendMessageA(item(kPicker), 1538, 0, d.angle);
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    // These two messages only show the angle in the text field. d.angle stays as it is and no
    // preview is started; 1537 is the one that stores it.
    case 1534:
    case 1535:
      if (!d.pane) return 0;
      d.updating = 1;
      SetDlgItemInt(dialog, kAngle + LVGetPaneIDShift(s, d.pane), UINT(wp), FALSE);
      d.updating = 0;
      return 1;
    case 1537:
      if (!d.pane) return 0;
      // Refreshes the preview only for a new angle, so repeating the same one costs no redraw.
      if (int(wp) != d.angle) {
        d.angle = int(wp);
        d.updating = 1;
        SetDlgItemInt(dialog, kAngle + LVGetPaneIDShift(s, d.pane), UINT(d.angle), FALSE);
        d.updating = 0;
        LVPreview_Refresh(s, t);
      }
      SendMessageA(item(kAngle), 1127, 0, d.angle);
      return 1;
    case WM_COMMAND: {
      if (!d.pane) return 0;
      const int id = fx::CommandId(s, d.pane, wp), shift = LVGetPaneIDShift(s, d.pane);
      if (id != kAngle && id != kBorder && id != kContrast) return 0;
      // Text written by the procedure itself is passed over for the angle; other notifications of
      // these fields count as handled.
      if (HIWORD(wp) != EN_CHANGE || (id == kAngle && d.updating)) return 1;
      int v = 0;
      if (!fx::ReadUInt(dialog, id + shift, &v)) return 1;
      // Negative values and those above 1000 both become 1000.
      const int c = (v < 0 || v > 1000) ? 1000 : v;
      (id == kAngle ? d.angle : id == kBorder ? d.border : d.contrast) = c;
      // Writing the corrected text raises another EN_CHANGE, and that one refreshes the preview;
      // it reads a value in range, so it does not come back here.
      if (c != v) {
        SetDlgItemInt(dialog, id + shift, UINT(c), FALSE);
        return 1;
      }
      // Keeps the picker in step with an angle typed into the field.
      if (id == kAngle) SendMessageA(item(kPicker), 1538, 0, c);
      LVPreview_Refresh(s, t);
      return 1;
    }
    case WM_HELP: {
      if (!d.pane) return 0;
      static const fx::HelpPair kHelp[] = {{kAngle, 19900}, {kBorder, 19901}, {kContrast, 19902}};
      fx::PaneHelp(s, d.pane, lp, kHelp, 3);
      return 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
