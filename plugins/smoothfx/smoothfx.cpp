// smoothfx: the smoothing tool module ("&Smoothing" of ":5\&Processings"): each pixel of the
// selection becomes the mean of a window of the user's size, from running column sums, so
// that a pixel costs the same whatever the window. On colour images the user picks what is
// smoothed (the three channels, one of them, or hue, value or saturation); on a layer whose
// mask is in use every sample is weighted by the mask, and the mask is smoothed too.
#include <commctrl.h>
#include <hostsel.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fxframe.h>

using ZkWA2000::WA;

namespace {

// DllMain stores the handle at process attach; until then Module() falls back to LvThisModule(),
// so a string load gets a module handle either way.
HINSTANCE g_module = nullptr;
HMODULE Module() { return g_module ? g_module : LvThisModule(); }

enum { kEditX = 1001, kEditY = 1002, kLabelX = 1003, kLabelY = 1004, kChannel = 104 };
// The values double as positions in the pane's list and as values of parameter 2, and strings 7000
// to 7006 are added in this order, so a change to one must be made to all three.
enum { kComposite, kRed, kGreen, kBlue, kHue, kValue, kSaturation };

// The whole data block: the parameters, the limits, the pane, the user's values, the run.
struct SmoothTool {
  // The members from here to flags are bound to host parameters by their offsets in the tables
  // below. Init clears the block from limitX to the end, so a parameter field must stay above
  // limitX and run state below it.
  int width;    // 0: effective window width
  int height;   // 1: effective window height
  int channel;  // 2
  WA *src;      // -5
  WA *srcMask;  // -27
  WA *in;       // -4
  WA *inMask;   // -26
  FRAGMENT *selection;  // -6
  int insertMode;       // -28
  int flags;            // 59
  int limitX, limitY;
  HWND paneWnd;
  LVPANEGROUP *pane;
  // The sizes as typed, set or read from the profile, before clamping. They are kept so that a
  // larger input can bring the wanted size back: 150 on an input 400 wide gives width 100, and on
  // one 800 wide gives 150 again.
  int userX, userY;
  // Set while the code itself writes into an edit box, so that the EN_CHANGE this raises does not
  // overwrite userX or userY with the clamped value.
  BYTE updating;
  // the run
  BYTE deep, grey, weighted;
  LVRECT rect;
  // expanded is the output rectangle grown by the window, and clipped is the part of it inside the
  // source. Only clipped columns are summed from pixels; the others are copies of its edge
  // columns.
  RECT expanded, clipped;
  LVROWINSERTER *inserter;
  void *row;
  int rowLength;
  WAPIX *px, *pxMask;
  int64_t *sums;  // k sums a column of the expanded rectangle
  int firstClipped;
  // Points into sums at the first clipped column, so it is never freed by itself.
  int64_t *firstSums;
  int perColumn;  // k

  // ---- parameters and settings ---------------------------------------------------------
  int Clamp(int v, int limit) const { return v < 2 ? 2 : v > limit ? limit : v; }
  // The upper limit is a quarter of the input's side but at least 100: 1000 wide gives 250, 200
  // wide gives 100. Without an input there is no upper limit. The effective sizes are worked out
  // anew from the user's values, not from their own earlier results.
  void Limits() {
    limitX = in ? std::max(in->GetW() / 4, 100) : INT_MAX;
    limitY = in ? std::max(in->GetH() / 4, 100) : INT_MAX;
    width = Clamp(userX, limitX);
    height = Clamp(userY, limitY);
  }
  bool MaskInUse() const { return inMask && !(flags & 1); }
  // An unknown parameter value counts as composite, which keeps the index out[mode - kRed] in
  // Output within its three entries.
  int Mode() const { return channel >= 0 && channel <= 6 ? channel : kComposite; }

  int Init(LVSITE *s) {
    // Clears the pane and run pointers, which the pane code and Row test for null. The parameters
    // in front of limitX are left as they are.
    memset(&limitX, 0, sizeof(SmoothTool) - offsetof(SmoothTool, limitX));
    userX = LVGetProfileInt(s, "LINEAR", "FilterX", 3);
    userY = LVGetProfileInt(s, "LINEAR", "FilterY", 3);
    limitX = limitY = INT_MAX;
    // No input is known yet, so only the lower bound of 2 applies; Limits adds the upper one when
    // the input is set.
    width = std::max(userX, 2);
    height = std::max(userY, 2);
    insertMode = 1;
    flags = 0;
    return 0;
  }
  int Terminate(LVSITE *s) {
    // The user's own values are saved rather than the effective ones, so a small image does not
    // shrink the setting for later sessions.
    LVWriteProfileInt(s, "LINEAR", "FilterX", userX);
    LVWriteProfileInt(s, "LINEAR", "FilterY", userY);
    return 0;
  }

  int GetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, void *value) {
    if (id != 57) return 0;
    if (!selection || !in) return LVE_NOENTRY;
    const int W = in->GetW(), H = in->GetH(), X = width, Y = height;
    LVRECT R = {0, 0, W, H};
    if (MaskInUse()) {
      // With a mask in use the result reaches beyond the layer, since the mask is smoothed too.
      // For a layer 100 wide and a window of 5, the area starts at -2 and is 104 wide, so its last
      // column is 101.
      R = {-(X / 2), -(Y / 2), W + X - 1, H + Y - 1};
      if (!IsFrgInverted(selection)) {
        LVRECT B;
        GetFragmentBoundRect(selection, &B);
        int e = 0, f = 0;
        if (int err = LVGetParameter(s, t, LVSP_SMOOTHEDGE, 0, &e)) return err;
        if (int err = LVGetParameter(s, t, LVSP_OUTFLAGS, 0, &f)) return err;
        // The selection's soft edge widens its bounds by e on each side, hence twice e in width
        // and height. The growth must come before the intersection, or the soft rim would be cut
        // away.
        if (!(f & 1)) B.x -= e, B.y -= e, B.width += 2 * e, B.height += 2 * e;
        IntersectLVRect(&R, &R, &B);
      }
    }
    LVCopyParameter(s, value, &R, LVPT_RECT, 0);
    return 0;
  }

  int SetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
    if (id == LVSP_INWA) {
      // The default handler comes first because Limits reads the input from the data block.
      LVDefSetParameter(s, t, id, index, value);
      Limits();
      if (pane) ShowLimits(s);
      return 0;
    }
    if ((id == 0 || id == 1) && value) {
      // The raw value goes to userX or userY and the clamped one to width or height; the pane then
      // shows the clamped one.
      const int v = *static_cast<int *>(value);
      if (id == 0) userX = v, width = Clamp(v, limitX);
      else userY = v, height = Clamp(v, limitY);
      if (pane) ShowSize(s, id == 0 ? kEditX : kEditY, id == 0 ? width : height);
    }
    return 0;
  }

  // ---- the pane ------------------------------------------------------------------------
  void ShowSize(LVSITE *s, int id, int v) {
    const int shifted = id + LVGetPaneIDShift(s, pane);
    int now = 0;
    // A box that already shows the number is left alone, so its text is not replaced without need.
    if (fx::ReadInt(paneWnd, shifted, &now) && now == v) return;
    updating = 1;
    SetDlgItemInt(paneWnd, shifted, UINT(v), TRUE);
    updating = 0;
  }
  void ShowLimits(LVSITE *s) {
    const int shift = LVGetPaneIDShift(s, pane);
    char format[32] = {}, text[64] = {};
    LoadStringA(Module(), 1000, format, sizeof format);
    for (int k = 0; k < 2; ++k) {
      const int limit = k ? limitY : limitX;
      if (in) snprintf(text, sizeof text, format, 2, limit);
      else text[0] = 0;
      SetDlgItemTextA(paneWnd, (k ? kLabelY : kLabelX) + shift, text);
      SendMessageA(GetDlgItem(paneWnd, (k ? kEditY : kEditX) + shift), 1135, 2, limit);
    }
    ShowSize(s, kEditX, width);
    ShowSize(s, kEditY, height);
    const int type = in ? in->GetType() : 0;
    // Only types 16 and 64 have colour channels to choose from. Without an input, type is 0 and
    // the list is disabled.
    EnableWindow(GetDlgItem(paneWnd, kChannel + shift), type == 16 || type == 64);
  }

  INT_PTR Pane(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
      case WM_PANEATTACH: {
        paneWnd = dialog;
        // paneWnd and pane must both be set before ShowLimits, which uses them to find the shifted
        // control ids.
        pane = fx::AttachedPane(s, dialog, user, lp);
        ShowLimits(s);
        HWND list = GetDlgItem(dialog, kChannel + LVGetPaneIDShift(s, pane));
        SendMessageA(list, CB_RESETCONTENT, 0, 0);
        for (UINT id = 7000; id <= 7006; ++id) {
          char text[128] = {};
          LoadStringA(Module(), id, text, sizeof text);
          SendMessageA(list, CB_ADDSTRING, reinterpret_cast<WPARAM>(Module()), reinterpret_cast<LPARAM>(text));
        }
        SendMessageA(list, CB_SETCURSEL, WPARAM(Mode()), 0);
        return 1;
      }
      case WM_PANEDETACH:
        pane = nullptr;
        return 1;
      case WM_COMMAND: {
        if (!pane) return 0;
        const int id = fx::CommandId(s, pane, wp), shifted = id + LVGetPaneIDShift(s, pane);
        if (id == kEditX || id == kEditY) {
          int v = 0;
          const bool ok = fx::ReadInt(dialog, shifted, &v);
          int &user = id == kEditX ? userX : userY;
          int &effective = id == kEditX ? width : height;
          const int limit = id == kEditX ? limitX : limitY;
          if (HIWORD(wp) == EN_CHANGE) {
            // While the user types, the box is not corrected: 12 passes through 1, which counts as
            // 2 for the moment. Text that is not a number leaves both values as they were.
            if (ok && !updating) user = v, effective = Clamp(v, limit);
          } else if (HIWORD(wp) == EN_KILLFOCUS) {
            // On leaving the box, the size really in use replaces what was typed. With a limit of
            // 100, a typed 150 turns into 100 on screen while userX stays 150, because updating is
            // set around the write.
            if (!ok || v != effective) {
              updating = 1;
              SetDlgItemInt(dialog, shifted, UINT(effective), TRUE);
              updating = 0;
            }
          }
          return 1;
        }
        if (id == kChannel) {
          const LRESULT sel = SendMessageA(GetDlgItem(dialog, shifted), CB_GETCURSEL, 0, 0);
          if (sel >= 0) channel = int(sel);
          return 1;
        }
        return 0;
      }
      case WM_HELP: {
        if (!pane) return 0;
        static const fx::HelpPair kHelp[] = {{kEditX, 10000}, {kEditY, 10001}, {kChannel, 10002}};
        return fx::PaneHelp(s, pane, lp, kHelp, 3) ? 1 : 0;
      }
      default:
        return 0;
    }
  }

  // ---- the run -------------------------------------------------------------------------
  int Begin(LVSITE *s, LVTOOLINSTANCE *t);
  int Row(LVSITE *s, LVTOOLINSTANCE *t, int r);
  int End(LVSITE *s, LVTOOLINSTANCE *t);
  template <int K, bool W>
  void AddRow(int rr, int sign);
  template <int K, bool W>
  void Output(int r);
};

// ---- colour conversions of the hue, value and saturation modes ------------------------------

void RGBToHSV(int64_t r, int64_t g, int64_t b, bool deep, int64_t &h, int64_t &s, int64_t &v) {
  // One hue sector is 40 steps, or 10240 for deep samples, so a full circle is 240 or 61440. Pure
  // red gives 0, pure green 80 and pure blue 160 at 8 bits.
  const int64_t top = deep ? 65535 : 255, sector = deep ? 10240 : 40, full = 6 * sector;
  v = std::max({r, g, b});
  const int64_t n = std::min({r, g, b}), D = v - n;
  s = v ? top * D / v : 0;
  // As v never exceeds top, s is 0 only when the largest and smallest channels are equal. The
  // return therefore also keeps D from being 0 in the divisions below.
  if (s == 0) {
    h = 0;
    return;
  }
  const int64_t rr = sector * (v - r) / D, gg = sector * (v - g) / D, bb = sector * (v - b) / D;
  if (r == v) h = bb - gg;
  else if (g == v) h = 2 * sector + rr - bb;
  else h = 4 * sector + gg - rr;
  // Reds that lean to blue come out negative: 255, 0, 128 gives 19 - 40 = -21, which becomes 219.
  if (h < 0) h += full;
}

void HSVToRGB(int64_t h, int64_t s, int64_t value, bool deep, int64_t &r, int64_t &g, int64_t &b) {
  if (s == 0) {
    r = g = b = value;
    return;
  }
  const int64_t top = deep ? 65535 : 255, sector = deep ? 10240 : 40, full = 6 * sector, shift = deep ? 16 : 8;
  if (!deep) h &= 0xFF;
  // One subtraction is enough at 8 bits, since the masked hue is at most 255 and the circle is
  // 240; k then stays within 0 to 5.
  if (h >= full) h -= full;
  // k is the sector and f the place inside it. The lesser channels are worked out at a quarter of
  // the scale and come out as multiples of 4, while the largest keeps value exactly. Hue 60,
  // saturation 255, value 200 at 8 bits: k is 1, f is 20, q is 100 and p is 0, so the pixel is
  // 100, 200, 0.
  const int64_t k = h / sector, f = h - sector * k, v = value / 4;
  const int64_t p = (((top - s) * v) >> shift) * 4;
  const int64_t q = (((top - s * f / sector) * v) >> shift) * 4;
  const int64_t tt = (((top - s * (sector - 1 - f) / sector) * v) >> shift) * 4;
  switch (k) {
    case 0: r = value, g = tt, b = p; break;
    case 1: r = q, g = value, b = p; break;
    case 2: r = p, g = value, b = tt; break;
    case 3: r = p, g = q, b = value; break;
    case 4: r = tt, g = p, b = value; break;
    default: r = value, g = p, b = q; break;
  }
}

// Samples of a source row: grey, or red, green and blue.
inline void Read(const BYTE *row, int x, bool deep, bool grey, int64_t c[3]) {
  if (grey) {
    c[0] = c[1] = c[2] = deep ? reinterpret_cast<const WORD *>(row)[x] : row[x];
  } else if (deep) {
    const WORD *w = reinterpret_cast<const WORD *>(row) + 3 * x;
    // Pixels are stored blue, green, red, and c is filled as red, green, blue.
    c[0] = w[2], c[1] = w[1], c[2] = w[0];
  } else {
    c[0] = row[3 * x + 2], c[1] = row[3 * x + 1], c[2] = row[3 * x];
  }
}

// The smoothed quantity of a sample in the single-sum modes.
inline int64_t Quantity(const int64_t c[3], int mode, bool deep) {
  switch (mode) {
    case kRed: return c[0];
    case kGreen: return c[1];
    case kBlue: return c[2];
    case kHue: case kValue: case kSaturation: {
      int64_t h, s, v;
      RGBToHSV(c[0], c[1], c[2], deep, h, s, v);
      return mode == kHue ? h : mode == kValue ? v : s;
    }
    default: return c[0];
  }
}

// Fixes the geometry and depth of the run and allocates its buffers. An early return leaves what
// was already obtained in the data block, where End releases it.
int SmoothTool::Begin(LVSITE *s, LVTOOLINSTANCE *t) {
  if (!src) return 114;
  int type = 0;
  if (int e = fx::OutType(s, t, &type)) return e;
  deep = fx::IsWide(type);
  grey = fx::IsGrey(type);
  if (int e = LVGetOutRectE(s, t, &rect)) return e;
  const int X = width, Y = height;
  // The window starts X / 2 before its pixel, so an even window leans left: 4 covers two columns
  // before the pixel, the pixel and one after it. X - 1 extra columns let the window fit at both
  // ends of the row.
  expanded.left = rect.x - X / 2;
  expanded.top = rect.y - Y / 2;
  expanded.right = expanded.left + rect.width + X - 1;
  expanded.bottom = expanded.top + rect.height + Y - 1;
  clipped.left = std::max<LONG>(expanded.left, 0);
  clipped.top = std::max<LONG>(expanded.top, 0);
  clipped.right = std::min<LONG>(expanded.right, src->GetW());
  clipped.bottom = std::min<LONG>(expanded.bottom, src->GetH());
  int length = 0;
  if (!(inserter = LVInitInsertProcessedRow(s, t, &length, 0))) return 114;
  rowLength = std::max(length, 1);
  if (!(row = calloc(size_t(std::max(rowLength, rect.width)), size_t(deep ? 8 : 4)))) return 114;
  if (!(px = NewWAPIX(src, 0))) return LVE_MEMORY;
  weighted = MaskInUse() ? 1 : 0;
  // weighting needs the mask's source copy: without it the run cannot weigh anything
  if (weighted && !srcMask) return 114;
  if (weighted && !(pxMask = NewWAPIX(srcMask, 0))) return LVE_MEMORY;
  // Three sums for composite colour, one for grey or a single quantity, and one more for the mask
  // weights when weighting.
  perColumn = ((!grey && Mode() == kComposite) ? 3 : 1) + (weighted ? 1 : 0);
  // After the last pixel Output still slides once and reads column X + width - 1, which is one
  // past the expanded rectangle, so the buffer has to be longer than that rectangle.
  const size_t columns = size_t(X) + size_t(std::max(rect.width, 0)) + 1;
  if (!(sums = static_cast<int64_t *>(calloc(columns * size_t(perColumn), sizeof(int64_t))))) return LVE_MEMORY;
  firstClipped = int(clipped.left);
  firstSums = sums + size_t(clipped.left - expanded.left) * perColumn;
  return 0;
}

// Adds (sign 1) or takes off (sign -1) source row rr, over the clipped columns.
template <int K, bool W>
void SmoothTool::AddRow(int rr, int sign) {
  // Rows beyond the source repeat its edge row. The same clamp applies when adding and taking off,
  // so each repeat is removed as often as it was added. With Y = 3 at source row 0, rows -1, 0, 1
  // are read as 0, 0, 1.
  rr = std::clamp<int>(rr, clipped.top, clipped.bottom - 1);
  const BYTE *line = GetWAPIXRow(rr, px);
  const BYTE *mline = W ? GetWAPIXRow(rr, pxMask) : nullptr;
  if (!line || (W && !mline)) return;
  const int mode = grey ? kComposite : Mode();
  const int stride = K + (W ? 1 : 0);
  int64_t *col = firstSums;
  for (int x = clipped.left; x < clipped.right; ++x, col += stride) {
    const int64_t m = W ? mline[x] : 1;
    // A masked-out sample has weight 0 and would change neither sum, so its conversion is skipped.
    if (W && m == 0) continue;
    if (K == 3) {
      int64_t c[3];
      Read(line, x, deep, false, c);
      // the source order blue, green, red
      col[0] += sign * c[2] * m;
      col[1] += sign * c[1] * m;
      col[2] += sign * c[0] * m;
    } else if (grey) {
      const int64_t v = deep ? reinterpret_cast<const WORD *>(line)[x] : line[x];
      col[0] += sign * v * m;
    } else {
      int64_t c[3];
      Read(line, x, deep, false, c);
      col[0] += sign * Quantity(c, mode, deep) * m;
    }
    // The sum of weights sits after the K sample sums and is later the divisor of the mean.
    if (W) col[K] += sign * m;
  }
}

template <int K, bool W>
void SmoothTool::Output(int r) {
  // Turns the column sums into one output row: fills the columns outside the source, sums the
  // first window, then slides it one column a pixel. K is the number of sample sums and W tells
  // whether a weight sum follows them; both must match the stride AddRow used.
  const int X = width, stride = K + (W ? 1 : 0), w = rect.width;
  // Taken in 64 bits, as the product of two large window sides may not fit an int.
  const int64_t A = int64_t(width) * height;
  // edge columns repeat the first and last clipped columns' sums
  const int64_t *first = firstSums, *last = firstSums + size_t(std::max<LONG>(clipped.right - clipped.left - 1, 0)) * stride;
  const int total = X + w;
  // Repeated for each row, because the edge columns' sums change with every AddRow.
  for (int c = 0; c <= total; ++c) {
    const int x = expanded.left + c;
    int64_t *col = sums + size_t(c) * stride;
    if (x < clipped.left) std::copy_n(first, stride, col);
    else if (x >= clipped.right) std::copy_n(last, stride, col);
  }
  int64_t S[4] = {0, 0, 0, 0};
  for (int c = 0; c < X; ++c)
    for (int k = 0; k < stride; ++k) S[k] += sums[size_t(c) * stride + k];
  const BYTE *line = GetWAPIXRow(r, px);
  const BYTE *mline = W ? GetWAPIXRow(r, pxMask) : nullptr;
  const int mode = grey ? kComposite : Mode();
  const int srcW = src->GetW();
  for (int i = 0; i < w; ++i) {
    const int x = rect.x + i;
    int64_t centre[3] = {0, 0, 0};
    if (line && x >= 0 && x < srcW) Read(line, x, deep, grey, centre);
    // A centre that is masked out or outside the source lends no colour of its own in the
    // single-channel and hue, value and saturation modes.
    const bool centreOn = !W || (mline && x >= 0 && x < srcW && mline[x] != 0);
    int64_t out[3] = {0, 0, 0};
    unsigned transparency = 0;
    // Weighted means divide by the sum of weights, plain ones by the window's area. Two opaque
    // samples of 100 and 200 beside two masked out ones give 76500 / 510 = 150.
    const int64_t M = W ? S[K] : A;
    // No weight in the whole window means no colour to show and a divisor of 0, so the pixel is
    // left black and fully transparent.
    if (W && M == 0) {
      transparency = 255;
    } else {
      // M / A is the mean mask, which is how the mask itself gets smoothed. With weights 255, 255,
      // 0, 0 it is 510 / 4 = 127, so the transparency is 128.
      if (W) transparency = unsigned(255 - M / A);
      if (K == 3) {
        out[0] = S[2] / M, out[1] = S[1] / M, out[2] = S[0] / M;
      } else if (grey) {
        out[0] = S[0] / M;
      } else {
        const int64_t mean = S[0] / M;
        int64_t own[3] = {centre[0], centre[1], centre[2]};
        if (!centreOn) own[0] = own[1] = own[2] = 0;
        // One channel takes the mean and the other two stay those of the centre pixel.
        if (mode <= kBlue) {
          out[0] = own[0], out[1] = own[1], out[2] = own[2];
          out[mode - kRed] = mean;
        } else {
          int64_t h = 0, sat = 0, v = 0;
          // Only the chosen quantity is replaced by its mean; the other two are taken from the
          // centre pixel before converting back.
          if (centreOn) RGBToHSV(centre[0], centre[1], centre[2], deep, h, sat, v);
          if (mode == kHue) h = mean;
          else if (mode == kValue) v = mean;
          else sat = mean;
          HSVToRGB(h, sat, v, deep, out[0], out[1], out[2]);
        }
      }
    }
    fx::PutPixel(row, i, deep, unsigned(out[0]), unsigned(out[1]), unsigned(out[2]), transparency);
    // Takes off the column that leaves the window and adds the one that enters, so the cost does
    // not depend on X.
    for (int k = 0; k < stride; ++k)
      S[k] += sums[size_t(i + X) * stride + k] - sums[size_t(i) * stride + k];
  }
}

int SmoothTool::Row(LVSITE *s, LVTOOLINSTANCE *t, int r) {
  if (!row || !sums) return 0;
  const int Y = height, top = r - Y / 2;
  // Where the window area misses the source there is nothing to sum; the row, zeroed at
  // allocation, is inserted as it stands. The test also keeps the clamp in AddRow from getting an
  // empty range.
  if (clipped.right > clipped.left && clipped.bottom > clipped.top) {
    const bool three = perColumn - (weighted ? 1 : 0) == 3;
    auto add = [&](int rr, int sign) {
      if (three) weighted ? AddRow<3, true>(rr, sign) : AddRow<3, false>(rr, sign);
      else weighted ? AddRow<1, true>(rr, sign) : AddRow<1, false>(rr, sign);
    };
    // The first row builds the sums from Y source rows, and later rows only change them. Rows must
    // therefore come one by one downwards from rect.y. With Y = 3, row 10 sums 9 to 11, then row
    // 11 takes off 9 and adds 12.
    if (r == rect.y) {
      for (int k = 0; k < Y; ++k) add(top + k, 1);
    } else {
      add(top - 1, -1);
      add(top + Y - 1, 1);
    }
    if (three) weighted ? Output<3, true>(r) : Output<3, false>(r);
    else weighted ? Output<1, true>(r) : Output<1, false>(r);
  }
  return LVInsertProcessedRow(s, t, r, row, inserter);
}

int SmoothTool::End(LVSITE *s, LVTOOLINSTANCE *t) {
  free(row);
  row = nullptr;
  fx::EndInserter(s, t, inserter);
  fx::DeleteAccessor(px);
  fx::DeleteAccessor(pxMask);
  // firstSums lies in the same block, so one free covers both. The null pointers make a later Row
  // return at once.
  free(sums);
  sums = firstSums = nullptr;
  return 0;
}

#define OFF(f) WORD(offsetof(SmoothTool, f))
// LVPF_SET marks the parameters that SetParameter treats itself, and LVPF_GET the area that
// GetParameter computes, which has no field behind it.
const LVPARAMDEF kWidth = {0, 0, 1, 1, LVPF_SET, OFF(width), 0};
const LVPARAMDEF kHeight = {1, 0, 1, 1, LVPF_SET, OFF(height), 0};
const LVPARAMDEF kChannelP = {2, 0, 1, 1, 0, OFF(channel), 0};
const LVPARAMDEF kSrc = {LVSP_SRCWA, 0, LVPT_WA, 1, 0, OFF(src), 0};
const LVPARAMDEF kSrcMask = {LVSP_SRCMASKWA, 0, LVPT_WA, 1, 0, OFF(srcMask), 0};
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, LVPF_SET, OFF(in), 0};
const LVPARAMDEF kInMask = {LVSP_INMASKWA, 0, LVPT_WA, 1, 0, OFF(inMask), 0};
const LVPARAMDEF kSel = {LVSP_INFRG, 0, LVPT_FRAGMENT, 1, 0x18, OFF(selection), 0};
const LVPARAMDEF kMode = {LVSP_OUTOPTION, 0, 0, 1, 0, OFF(insertMode), 0};
const LVPARAMDEF kArea = {57, 0, LVPT_RECT, 1, LVPF_GET, 0, 0};
const LVPARAMDEF kFlags = {59, 0, 2, 1, 0, OFF(flags), 0};
#undef OFF
const LVPARAMDEF *const kParams[] = {&kWidth, &kHeight, &kChannelP, &kSrc, &kSrcMask, &kIn,
                                     &kInMask, &kSel, &kMode, &kArea, &kFlags, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 1, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const fx::TypeArrays kArrays = fx::MakeTypeArrays(0x90040);
const LVTOOLDESC kDesc = {0x300, 100, 30000, 200, WORD(sizeof(SmoothTool)), 0x78, kArrays.fragment,
                          kArrays.method, kArrays.caps, kParams, kPanes};

SmoothTool &Tool(LVSITE *s, LVTOOLINSTANCE *t) { return *static_cast<SmoothTool *>(LVGetDataAddress(s, t)); }

}  // namespace

extern "C" {

LVEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}
LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kDesc); }
LVEXPORT int ToolHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, Module(), 20000); }
LVEXPORT int ToolInit(LVSITE *s, LVTOOLINSTANCE *t) { return Tool(s, t).Init(s); }
LVEXPORT int ToolTerminate(LVSITE *s, LVTOOLINSTANCE *t) { return Tool(s, t).Terminate(s); }
LVEXPORT int ToolGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  return Tool(s, t).GetParameter(s, t, id, value);
}
LVEXPORT int ToolSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return Tool(s, t).SetParameter(s, t, id, index, value);
}
LVEXPORT int ToolProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) { return Tool(s, t).Begin(s, t); }
LVEXPORT int ToolPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) { return Tool(s, t).Row(s, t, y); }
LVEXPORT int ToolProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) { return Tool(s, t).End(s, t); }
LVEXPORT INT_PTR FilterDlgProc(LVSITE *s, HWND dialog, LVTUNERDATA *user, UINT m, WPARAM wp, LPARAM lp) {
  // Without tuner data there is no tool instance to find the data block from, so the message is
  // left unhandled.
  if (!user) return 0;
  return Tool(s, user->tool).Pane(s, dialog, user, m, wp, lp);
}

}  // extern "C"
