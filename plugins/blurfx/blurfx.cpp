// blurfx: the Gaussian blur tool module ("&Gaussian Blur" of ":5\&Processings"). It blurs the
// selection along rows, columns or both with the recursive Gaussian engine, and blurs the
// layer mask with the image when the layer's mask is in use.
#include <commctrl.h>
#include <hostsel.h>

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <psnumfield.h>

#include "blurfx.h"

using ZkWA2000::WA;

namespace {

// DllMain fills this on process attach; until then it is null and Module() falls back to
// LvThisModule().
HINSTANCE g_module = nullptr;
HMODULE Module() { return g_module ? g_module : LvThisModule(); }

// These are the ids before the pane shift. Direct dialog calls need the shifted id, while the item
// lambda in GaussBlurDlgProc takes them as they are.
enum { kEditRadius = 1000, kHorizontal = 1001, kVertical = 1002, kSpin = 1003 };

// Offsets are narrowed to 16 bits, as is the size of BlurData in kDesc, so the structure has to
// stay below 64 KB.
#define OFF(f) WORD(offsetof(BlurData, f))
const LVPARAMDEF kRadius = {2, 0, 1, 1, 0, OFF(radius), 0};
const LVPARAMDEF kHor = {0, 0, 0, 1, 0, OFF(hor), 0};
const LVPARAMDEF kVer = {1, 0, 0, 1, 0, OFF(ver), 0};
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
const LVPARAMDEF kSrcMask = {LVSP_SRCMASKWA, 0, LVPT_WA, 1, 0, OFF(srcMask), 0};
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, 0, OFF(in), 0};
const LVPARAMDEF kInMask = {LVSP_INMASKWA, 0, LVPT_WA, 1, 0, OFF(inMask), 0};
const LVPARAMDEF kSel = {LVSP_INFRG, 0, LVPT_FRAGMENT, 1, 0x18, OFF(selection), 0};
const LVPARAMDEF kMode = {LVSP_OUTOPTION, 0, 0, 1, 0, OFF(insertMode), 0};
// This entry has no field in BlurData behind it: the rectangle is worked out on request by
// ToolGetParameter, which answers id 57.
const LVPARAMDEF kArea = {57, 0, LVPT_RECT, 1, LVPF_GET, 0, 0};
const LVPARAMDEF kFlags = {59, 0, 2, 1, 0, OFF(flags), 0};
#undef OFF
const LVPARAMDEF *const kParams[] = {&kRadius, &kHor, &kVer, &kSrc, &kSrcMask, &kIn,
                                     &kInMask, &kSel, &kMode, &kArea, &kFlags, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const fx::TypeArrays kArrays = fx::MakeTypeArrays(0x90040);
const LVTOOLDESC kDesc = {0x300, 100, 10000, 200, WORD(sizeof(BlurData)), 0x78, kArrays.fragment,
                          kArrays.method, kArrays.caps, kParams, kPanes};

BlurData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return static_cast<BlurData *>(LVGetDataAddress(s, t)); }

// Bit 0 of flags switches the mask off even when one is present. ToolProcessBegin applies the same
// bit to srcMask to set maskPlane.
bool MaskInUse(const BlurData &d) { return d.inMask && !(d.flags & 1); }

// ---- the radius as text "%i.%1i" -------------------------------------------------------

void SetTenthsText(HWND dialog, int id, int value) {
  char text[32];
  // The value is in tenths: 105 gives 10 and 5, shown as "10.5".
  snprintf(text, sizeof text, "%i.%1i", value / 10, value % 10);
  SetDlgItemTextA(dialog, id, text);
}

// Reads the number in tenths: "12.5" gives 12 * 10 + 5 = 125, ".5" gives 5 and "7" gives 70. One
// digit after the first dot counts; later ones are ignored.
int TenthsValue(const char *text) {
  if (!*text) return 0;
  long whole = 0;
  const char *p = text;
  // The cap leaves room for the last step: 214748363 * 10 + 9 = 2147483639, which still fits an
  // int, so a long run of digits saturates instead of overflowing.
  for (; *p >= '0' && *p <= '9'; ++p) whole = std::min(whole * 10 + (*p - '0'), 214748363L);
  const char *dot = strchr(text, '.');
  int tenths = dot && dot[1] >= '0' && dot[1] <= '9' ? dot[1] - '0' : 0;
  return int(whole * 10 + tenths);
}

int GetTenthsValue(HWND dialog, int id) {
  char text[32] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return TenthsValue(text);
}

bool TenthsChar(char c) { return c == '.' || (c >= '0' && c <= '9'); }

// Keeps the digits and dots, one character after the first dot; nothing or only zeros gives
// "0.0". True when anything changed.
bool CleanTenths(const char *in, std::string &out) {
  out.clear();
  for (const char *p = in; *p; ++p)
    if (TenthsChar(*p)) out += *p;
  bool changed = out.size() != strlen(in);
  size_t dot = out.find('.');
  // The dot and one character stay: for "1.25" the dot is at 1 and the size 4 exceeds 3, so the
  // text becomes "1.2". A bare "1." passes unchanged, which lets the user go on typing the
  // decimal.
  if (dot != std::string::npos && out.size() > dot + 2) {
    out.resize(dot + 2);
    changed = true;
  }
  // This matches empty text and a run of zeros such as "00", but not "0.", because the dot is not
  // a zero.
  if (out.find_first_not_of('0') == std::string::npos) {
    if (out != "0.0") changed = true;
    out = "0.0";
  }
  return changed;
}

// Puts the cleaned text into the edit where the user is typing: the caret stays after the
// characters kept before it (a "-" typed in front of "1.0" leaves the caret in front); "0.0" in
// place of a text without digits is selected, so that the next digit replaces it ("-5" typed
// over the old value gives "5", not "50.0"). "0.0" in place of zeros keeps the typed zero and
// selects the ".0" after it, so that the typing goes on from the zero ("0.5" typed gives
// "0.5", not ".5").
void WriteCleanedTenths(HWND edit, const char *typed, const std::string &cleaned) {
  DWORD start = 0, end = 0;
  SendMessageA(edit, EM_GETSEL, WPARAM(&start), LPARAM(&end));
  int kept = 0, digits = 0, zeros = 0;
  for (int k = 0; typed[k]; ++k) {
    if (!TenthsChar(typed[k])) continue;
    // Counts the surviving characters in front of the caret, measured in the typed text: with
    // "1a2" and the caret at 2, one character is kept.
    if (DWORD(k) < end) ++kept;
    // A dot counts as a digit here, so the zeros branch below is reached only by text whose kept
    // characters are all zeros.
    if (typed[k] != '0') ++digits;
    else ++zeros;
  }
  if (digits) {
    plugsupport::RewriteField(edit, cleaned.c_str(), kept);
  } else if (zeros) {
    plugsupport::RewriteField(edit, cleaned.c_str(), 1);
    SendMessageA(edit, EM_SETSEL, 1, LPARAM(cleaned.size()));
  } else {
    plugsupport::RewriteField(edit, cleaned.c_str(), -1);
  }
}

// ---- the run -------------------------------------------------------------------------

// Buffer row r of the rectangle as the processed row (the kind chosen once a row, not a pixel).
template <class S, int C, bool Wide, bool Mask>
void RowToProcessed(const BlurData &d, const BYTE *row, const BYTE *m) {
  const int w = d.rect.width;
  const S *p = reinterpret_cast<const S *>(row);
  for (int k = 0; k < w; ++k) {
    // The mask holds opacity and the processed row wants transparency, so 255 becomes 0 and 0
    // becomes 255. Without Mask, m is not read and may be null.
    const unsigned t = Mask ? 255u - m[k] : 0u;
    if (C == 1) fx::PutPixel(d.row, k, Wide, p[k], 0, 0, t);
    else fx::PutPixel(d.row, k, Wide, p[3 * k + 2], p[3 * k + 1], p[3 * k], t);
  }
}

#if defined(__x86_64__)
// A 24-bit row (blue, green, red) as processed pixels of transparency 0, sixteen a step by one
// byte permutation over 64 bytes; masked loads and stores touch the pixels' bytes only.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Rgb24ToProcessed(const BYTE *p, DWORD *out, int w) {
  alignas(64) BYTE index[64];
  // Reverses each triple and widens it to four bytes: output bytes 0, 1, 2 take source bytes 2, 1,
  // 0, and output bytes 4, 5, 6 take 5, 4, 3. The index at every fourth byte is a dummy, cleared
  // by the colours mask.
  for (int j = 0; j < 64; ++j) index[j] = BYTE(j % 4 == 3 ? 0 : j / 4 * 3 + 2 - j % 4);
  const __m512i order = _mm512_load_si512(index);
  const __mmask64 colours = 0x7777777777777777ULL;  // every pixel's fourth byte stays 0
  int k = 0;
  // Sixteen pixels are 48 source bytes, so the load mask has its low 48 bits set and nothing past
  // the sixteenth pixel is read.
  for (; k + 16 <= w; k += 16)
    _mm512_storeu_si512(out + k, _mm512_maskz_permutexvar_epi8(colours, order,
                                                               _mm512_maskz_loadu_epi8(~0ULL >> 16, p + 3 * size_t(k))));
  // Handles the last 1 to 15 pixels: with 5 left, 15 bytes are read and 20 written. The test also
  // keeps the shift counts below 64; a rest of 0 would shift by 64, which is undefined.
  if (k < w) {
    const int rest = w - k;
    const __m512i v = _mm512_maskz_loadu_epi8(~0ULL >> (64 - 3 * rest), p + 3 * size_t(k));
    _mm512_mask_storeu_epi8(out + k, ~0ULL >> (64 - 4 * rest), _mm512_maskz_permutexvar_epi8(colours, order, v));
  }
}
#endif

template <class S, int C, bool Wide>
void RowToProcessed(const BlurData &d, const BYTE *row, const BYTE *m) {
#if defined(__x86_64__)
  if constexpr (sizeof(S) == 1 && C == 3 && !Wide) {
    // The processor is asked once and the answer kept, since this runs for each row. The test must
    // cover the instruction sets that Rgb24ToProcessed is compiled for.
    static const bool permute = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
    // Only for rows without a mask, because the fast path writes transparency 0 for each pixel.
    if (!m && permute) return Rgb24ToProcessed(row, static_cast<DWORD *>(d.row), d.rect.width);
  }
#endif
  if (m) RowToProcessed<S, C, Wide, true>(d, row, m);
  else RowToProcessed<S, C, Wide, false>(d, row, m);
}

// Converts one finished buffer row into d.row. The element type and channel count chosen here must
// agree with the blur WholeRectangle picks for the same outType, as the row is reinterpreted
// without a check.
void BufferRowToProcessed(const BlurData &d, const BYTE *row, const BYTE *m) {
  switch (d.outType) {
    case 8: RowToProcessed<BYTE, 1, false>(d, row, m); break;
    case 16: RowToProcessed<BYTE, 3, false>(d, row, m); break;
    case 32: RowToProcessed<WORD, 1, true>(d, row, m); break;
    default:
      if (fx::IsWide(d.outType)) RowToProcessed<WORD, 3, true>(d, row, m);
      else RowToProcessed<WORD, 3, false>(d, row, m);
  }
}

// Blurs the image, and then the mask plane, into their buffers in one go. Returns the first
// nonzero result, and a nonzero result from the image skips the mask.
int WholeRectangle(LVSITE *s, BlurData &d) {
  const bool both = d.hor && d.ver;
  BYTE *const *rows = BlurRectRows(d.image);
  int r = 0;
  switch (d.outType) {
    case 8: r = both ? BlurRowsColumnsGrey8(s, d, d.px, rows) : BlurColumnsGrey8(s, d, d.px, rows); break;
    case 16: r = both ? BlurRowsColumnsRGB24(s, d, d.px, rows) : BlurColumnsRGB24(s, d, d.px, rows); break;
    case 32: r = both ? BlurRowsColumnsGrey16(s, d, d.px, rows) : BlurColumnsGrey16(s, d, d.px, rows); break;
    default: r = both ? BlurRowsColumnsRGB48(s, d, d.px, rows) : BlurColumnsRGB48(s, d, d.px, rows); break;
  }
  if (r == 0 && d.maskPlane) {
    // the mask plane is read through its own accessor; the engine reads the source's width
    WA *keep = d.src;
    // Swapped only for the duration of the mask blur. It has to be put back whatever the result,
    // since d.src is the image for the rest of the code.
    d.src = d.srcMask;
    BYTE *const *maskRows = BlurRectRows(d.mask);
    r = both ? BlurRowsColumnsGrey8(s, d, d.pxMask, maskRows) : BlurColumnsGrey8(s, d, d.pxMask, maskRows);
    d.src = keep;
  }
  return r;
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
  // The pane's spin is a common control: its class is there only once comctl32 is loaded.
  // Nothing else of the module calls into the library, so without this call a linker that
  // drops unused libraries leaves it out and a host that does not load it itself gets no pane.
  InitCommonControls();
  BlurData *d = Data(s, t);
  // Clears everything from outType to the end of the structure, so a new run-time field must be
  // declared after outType to start at zero. The assignments below have to follow, or this would
  // wipe those that fall in the range.
  memset(&d->outType, 0, sizeof(BlurData) - offsetof(BlurData, outType));
  // Stored in tenths, so the default of 10 is a radius of 1.0.
  d->radius = LVGetProfileInt(s, "Blur_IIR", "radius", 10);
  d->hor = LVGetProfileInt(s, "Blur_IIR", "hor", 1);
  d->ver = LVGetProfileInt(s, "Blur_IIR", "ver", 1);
  // A profile with both directions off would leave nothing to blur, and the pane would show both
  // boxes disabled.
  if (!d->hor && !d->ver) d->hor = d->ver = 1;
  d->step = 1;
  d->insertMode = 1;
  d->flags = 0;
  return 0;
}

LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  BlurData *d = Data(s, t);
  LVWriteProfileInt(s, "Blur_IIR", "radius", d->radius);
  LVWriteProfileInt(s, "Blur_IIR", "hor", d->hor);
  LVWriteProfileInt(s, "Blur_IIR", "ver", d->ver);
  return 0;
}

// Answers only the area parameter; for other ids it returns 0 and leaves value untouched.
LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  if (id != 57) return 0;
  BlurData *d = Data(s, t);
  if (!d->selection || !d->in) return LVE_NOENTRY;
  // Whole pixels of the radius: 25 tenths give 2, so with a mask and both directions a 100 pixel
  // wide image yields x = -2 and width 104. Without a mask the area stays the image itself.
  const int W = d->in->GetW(), H = d->in->GetH(), dd = d->radius / 10;
  LVRECT R = {0, 0, W, H};
  if (MaskInUse(*d)) {
    if (d->hor) R.x = -dd, R.width = W + 2 * dd;
    if (d->ver) R.y = -dd, R.height = H + 2 * dd;
    // The bounds of an inverted selection do not limit the area, so they are used only for a
    // normal one.
    if (!IsFrgInverted(d->selection)) {
      LVRECT B;
      GetFragmentBoundRect(d->selection, &B);
      int e = 0, f = 0;
      if (int err = LVGetParameter(s, t, LVSP_SMOOTHEDGE, 0, &e)) return err;
      if (int err = LVGetParameter(s, t, LVSP_OUTFLAGS, 0, &f)) return err;
      // Unless bit 0 of the output flags is set, the bounds grow by the smooth edge on both sides:
      // with an edge of 3, x 10 and width 20 become 7 and 26.
      if (!(f & 1)) {
        if (d->hor) B.x -= e, B.width += 2 * e;
        if (d->ver) B.y -= e, B.height += 2 * e;
      }
      IntersectLVRect(&R, &R, &B);
    }
  }
  LVCopyParameter(s, value, &R, LVPT_RECT, 0);
  return 0;
}

LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return LVDefSetParameter(s, t, id, index, value);
}

// Prepares a run: output type and rectangle first, since the buffers are sized from them, then
// accessors, inserter, buffers, coefficients and progress. What it acquires is kept in BlurData
// and released by ToolProcessEnd.
LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  BlurData *d = Data(s, t);
  BlurData &D = *d;
  if (!D.src) return 114;
  if (int e = fx::OutType(s, t, &D.outType)) return e;
  if (int e = LVGetOutRectE(s, t, &D.rect)) return e;
  D.site = s;
  D.maskPlane = D.srcMask && !(D.flags & 1);
  if (!(D.px = NewWAPIX(D.src, 0))) return LVE_MEMORY;
  if (D.maskPlane && !(D.pxMask = NewWAPIX(D.srcMask, 0))) return LVE_MEMORY;
  int length = 0;
  if (!(D.inserter = LVInitInsertProcessedRow(s, t, &length, 0))) return 114;
  D.rowLength = std::max(length, 1);
  const int w = std::max(D.rect.width, 0), h = std::max(D.rect.height, 0);
  // The inserter may ask for a longer row than the rectangle is wide, so the buffer takes the
  // larger of the two. rowLength is set back to the width further down.
  if (!(D.row = calloc(size_t(std::max(D.rowLength, w)), size_t(fx::ProcessedBytes(D.outType))))) return 114;
  if (!(D.image = NewBlurRect(w, h, D.src->GetBPP() / 8))) return 114;
  if (D.maskPlane && !(D.mask = NewBlurRect(w, h, 1))) return 114;
  ComputeBlurCoefficients(D.P, D.M, D.D, D.DA, D.BP, D.BM, BlurSigma(D.radius));
  // Sized for the longer side, so that the same lines fit a row as well as a column.
  if (!AllocBlurLines(D, std::max(w, h))) return 114;
  D.rowLength = w;
  D.indicator = 0;
  int noProgress = 0;
  LVGetParameter(s, t, LVSP_NOPROGRESS, 0, &noProgress);
  D.ownProgress = noProgress;
  // A nonzero value means progress was already switched off: no indicator is opened, and
  // wroteNoProgress stays clear so that ToolProcessEnd leaves the setting alone.
  if (noProgress == 0) {
    // A horizontal blur works row by row, so the host's progress fits it. Otherwise the whole
    // rectangle is blurred on the first row, and the tool suppresses the host's progress and shows
    // its own.
    D.ownProgress = (D.hor && !D.ver) ? 0 : 1;
    LVSetParameter(s, t, LVSP_NOPROGRESS, 0, &D.ownProgress);
    D.wroteNoProgress = 1;
    if (D.ownProgress) {
      char text[128] = {};
      LoadStringA(Module(), 104, text, sizeof text);
      D.indicator = LVOpenProgressIndicator1(s, text);
      if (!D.indicator) D.ownProgress = 0;
    }
    D.total = (w + 2 * h) * (D.maskPlane ? 2 : 1);
    D.count = 0;
    // A width of 800 and height of 600 with a mask give a total of 4000 and a step of 41. The
    // added 1 keeps the step above zero for totals under 100.
    D.step = D.total / 100 + 1;
  }
  D.firstRow = 1;
  return 0;
}

// Delivers output row y. A horizontal blur needs only that row and is computed on the spot; a
// vertical one needs the whole rectangle, so the first call does all the blurring and later calls
// just hand rows over.
LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  BlurData &d = *Data(s, t);
  const int r = y - d.rect.y;
  // Rows outside the rectangle, and calls while no row buffer exists, count as success with
  // nothing inserted.
  if (!d.row || r < 0 || r >= d.rect.height) return 0;
  if (d.hor && !d.ver) {
    switch (d.outType) {
      case 8: BlurRowGrey8(d, r, d.px, false); break;
      case 16: BlurRowRGB24(d, r, d.px); break;
      case 32: BlurRowGrey16(d, r, d.px); break;
      default: BlurRowRGB48(d, r, d.px); break;
    }
    if (d.maskPlane) {
      WA *keep = d.src;
      d.src = d.srcMask;
      BlurRowGrey8(d, r, d.pxMask, true);
      d.src = keep;
    }
  } else {
    if (d.firstRow) {
      // Cleared before the blur, so a failed or stopped run is not started again by the next row.
      d.firstRow = 0;
      if (int e = WholeRectangle(s, d)) return e;
    }
    // each row is handed over once: its memory serves the output's next strips
    const BYTE *row = BlurRectRow(d.image, r), *m = d.maskPlane ? BlurRectRow(d.mask, r) : nullptr;
    if (!row || (d.maskPlane && !m)) return LVE_BADARG;
    // Must come before the handover below, after which the row's memory may be reused.
    BufferRowToProcessed(d, row, m);
    BlurRectHandedOver(d.image, r);
    // d.mask is null when there is no mask plane, so this call relies on a null rectangle being
    // accepted.
    BlurRectHandedOver(d.mask, r);
    if (BlurProgressStep(s, d)) return 1;
  }
  return LVInsertProcessedRow(s, t, y, d.row, d.inserter);
}

LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  BlurData &d = *Data(s, t);
  free(d.row);
  // With the pointer null, a later ToolPreprocessRow returns at its first check.
  d.row = nullptr;
  fx::EndInserter(s, t, d.inserter);
  fx::DeleteAccessor(d.px);
  fx::DeleteAccessor(d.pxMask);
  DeleteBlurRect(d.image);
  DeleteBlurRect(d.mask);
  d.image = d.mask = nullptr;
  FreeBlurLines(d);
  if (d.indicator) LVCloseProgressIndicator(s, d.indicator);
  d.indicator = 0;
  if (d.wroteNoProgress) {  // the next run decides afresh and can be stopped again
    int none = 0;
    LVSetParameter(s, t, LVSP_NOPROGRESS, 0, &none);
    d.wroteNoProgress = 0;
  }
  return 0;
}

LVEXPORT INT_PTR GaussBlurDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
  if (!user) return 0;
  LVTOOLINSTANCE *t = user->tool;
  BlurData &d = *Data(s, t);
  // item takes an unshifted id and gives the window; shifted gives the number the dialog functions
  // need. Both depend on d.pane, so they are usable only between attach and detach.
  auto item = [&](int id) { return fx::PaneItem(s, dialog, d.pane, id); };
  auto shifted = [&](int id) { return id + LVGetPaneIDShift(s, d.pane); };
  switch (message) {
    case WM_PANEATTACH: {
      d.paneWnd = dialog;
      d.pane = fx::AttachedPane(s, dialog, user, lp);
      // Needs d.pane from the line above. The EN_CHANGE this raises reads back the same value, so
      // it does not refresh the preview.
      SetTenthsText(dialog, shifted(kEditRadius), d.radius);
      CheckDlgButton(dialog, shifted(kHorizontal), d.hor ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, shifted(kVertical), d.ver ? BST_CHECKED : BST_UNCHECKED);
      // Each box can be changed only while the other is checked, so the user cannot switch off
      // both directions.
      EnableWindow(item(kVertical), d.hor != 0);
      EnableWindow(item(kHorizontal), d.ver != 0);
      HWND spin = item(kSpin);
      // The upper limit goes in the low word: positions 0 to 1000 are tenths, that is 0.0 to
      // 100.0.
      SendMessageA(spin, UDM_SETRANGE, 0, MAKELPARAM(1000, 0));
      // Only the arrow position is clamped. A typed 150.0 keeps a radius of 1500 while the spin
      // stands at 1000.
      SendMessageA(spin, UDM_SETPOS, 0, MAKELPARAM(std::clamp(d.radius, 0, 1000), 0));
      SendMessageA(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(item(kEditRadius)), 0);
      return 1;
    }
    case WM_PANEDETACH:
      d.paneWnd = nullptr;
      d.pane = nullptr;
      return 1;
    case WM_COMMAND: {
      if (!d.pane) return 0;
      const int id = fx::CommandId(s, d.pane, wp);
      if (id == kEditRadius) {
        if (HIWORD(wp) != EN_CHANGE) return 1;
        char typed[64] = {};
        GetDlgItemTextA(dialog, shifted(kEditRadius), typed, sizeof typed);
        std::string cleaned;
        if (CleanTenths(typed, cleaned)) {
          WriteCleanedTenths(item(kEditRadius), typed, cleaned);
          // The radius is not taken from text that needed cleaning; it is read on a change whose
          // text is already clean.
          return 1;
        }
        const int v = GetTenthsValue(dialog, shifted(kEditRadius));
        // Different texts can mean the same value, such as "5" and "5.0", and then the preview is
        // not recomputed.
        if (v != d.radius) {
          d.radius = v;
          LVPreview_Refresh(s, t);
        }
        SendMessageA(item(kSpin), UDM_SETPOS, 0, MAKELPARAM(std::clamp(d.radius, 0, 1000), 0));
        return 1;
      }
      if (id == kHorizontal || id == kVertical) {
        const int on = SendMessageA(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
        (id == kHorizontal ? d.hor : d.ver) = on;
        // Unchecking one direction locks the other's box in its checked state, keeping the rule
        // set up on attach.
        EnableWindow(item(id == kHorizontal ? kVertical : kHorizontal), on);
        LVPreview_Refresh(s, t);
        return 1;
      }
      return 0;
    }
    case WM_VSCROLL:
      // The spin reports its position in the high word, so 105 writes "10.5". The radius itself
      // changes through the EN_CHANGE that the new text raises.
      if (LOWORD(wp) == SB_THUMBPOSITION && d.pane) SetTenthsText(dialog, shifted(kEditRadius), short(HIWORD(wp)));
      return 0;
    case WM_HELP: {
      if (!d.pane) return 0;
      static const fx::HelpPair kHelp[] = {{kEditRadius, 10600}, {kHorizontal, 10601}, {kVertical, 10602}};
      // The count must follow the number of pairs in kHelp.
      fx::PaneHelp(s, d.pane, lp, kHelp, 3);
      return 0;
    }
    default:
      return 0;
  }
}

}  // extern "C"
