// graphicpenfx: the Graphic Pen: every channel full or zero, decided against random noise
// smeared along short strokes of one length and angle. The SetPoint entry reads the running
// instance and row from this thread's own state, so pens may run side by side on threads.
#include <windows.h>

#include <ctlangle.h>
#include <ctlkit.h>
#include <hostapi.h>
#include <hostsel.h>
#include <psworkarea.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Turns each sample, or one chosen channel or hue, saturation or value, fully on or off by
// comparing the source with noise averaged along a short stroke. GrPenProcessBegin takes the
// source and has BuildPenStrokes make the stroke mask and the noise; GrPenPreprocessRow then notes
// instance and row for the thread, and GrPenSetPoint computes single pixels through Pixel.
// GrPenProcessEnd frees all of it through EndRun, which the failure paths use too. The dialog
// procedure writes into the same PenData and asks for a new preview after a change.
const char kSection[] = "GRPEN";

struct PenData;
using PixelRoutine = ULONGLONG (*)(const PenData *d, int x, int r);

// One instance's settings, pane and run state. The parameter records below refer to fields by
// offsetof and to the whole by a WORD size, so fields may move but the struct has to stay under 64
// KB.
struct PenData {
  ZkWA2000::WA *input;
  int threshold, stroke, angle, channel, freeze;
  LVPANEGROUP *pane;
  HWND paneWindow;
  // working state
  ZkWA2000::WA *source;
  int spare;
  int srcW, srcH;
  LVRECT out;
  int grey, is16;
  PixelRoutine routine;
  WAPIX *srcPx;
  // Cosine and sine of the stroke's direction, times 4096.
  int cs, sn;
  int mw, mh;
  // mw x mh bytes, 255 where the stroke passes and 0 elsewhere.
  BYTE *mask;
  // Sum of the mask, the divisor of every noise average. BuildPenStrokes marks at least one point,
  // so it is 255 or more after a successful build.
  long long T;
  ZkWA2000::WA *noise;
  WAPIX *noisePx;
  // Set while the code itself writes the angle edit, so that the edit's change note is not taken
  // for typing.
  int selfWriting;
  // the noise as plain samples (3 a pixel, or 1 for grey), made with the image
  BYTE *noiseBytes;
  int noiseW, noiseH;
};

// The running instance and its current row, per thread.
thread_local const PenData *t_running = nullptr;
// Counted from the top of the output rectangle, not of the image.
thread_local int t_row = 0;

const DWORD kFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kCaps[7] = {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40};
const LVPARAMDEF kIn = {LVSP_INWA, 0, LVPT_WA, 1, 2, WORD(offsetof(PenData, input)), 0};
// The ids 0 to 4 here are the ones the switch in GrPenSetParameter uses, and have to change
// together with it.
const LVPARAMDEF kP0 = {0, 0, 1, 1, 2, WORD(offsetof(PenData, threshold)), 0};
const LVPARAMDEF kP1 = {1, 0, 1, 1, 2, WORD(offsetof(PenData, stroke)), 0};
const LVPARAMDEF kP2 = {2, 0, 1, 1, 2, WORD(offsetof(PenData, angle)), 0};
const LVPARAMDEF kP3 = {3, 0, 1, 1, 2, WORD(offsetof(PenData, channel)), 0};
const LVPARAMDEF kP4 = {4, 0, 0, 1, 2, WORD(offsetof(PenData, freeze)), 0};
const LVPARAMDEF kP55 = {55, 0, LVPT_TOOL, 1, 6, WORD(offsetof(PenData, pane)), 0};
const LVPARAMDEF *const kParams[] = {&kIn, &kP0, &kP1, &kP2, &kP3, &kP4, &kP55, nullptr};
const LVPANEDEF kPane = {0, 0, 9, 600, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
const LVTOOLDESC kTool = {0x210, 100, 10000, 300, WORD(sizeof(PenData)), 0x78, kFrag, kMethod, kCaps, kParams, kPanes};

// The position in this list is the channel number that Pixel tests: 0 all, 1 to 3 red, green,
// blue, 4 hue, 5 value, 6 saturation.
const char *const kChannelImages[7] = {"ib_l_rgb", "ib_l_red", "ib_l_green", "ib_l_blue",
                                       "ib_l_hue", "ib_rgb_value", "ib_l_satur"};

PenData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<PenData *>(LVGetDataAddress(s, t)) : nullptr; }

// ---- hue, saturation, value ----
void ToHsv8(int R, int G, int B, int *h, int *s, int *v) {
  const int V = std::max({R, G, B}), m = std::min({R, G, B});
  *v = V;
  *s = V ? (V - m) * 256 / V : 0;
  // Saturation is 0 just when all three channels are equal; leaving here keeps the divisions by d
  // below from dividing by zero.
  if (!*s) {
    *h = 0;
    return;
  }
  const int d = V - m, r = (V - R) * 256 / d, g = (V - G) * 256 / d, b = (V - B) * 256 / d;
  // The hue circle has six sectors of 256, starting at red. For (255, 128, 0), r = 0, g = 127 and
  // b = 256, so H = 129. Hues between magenta and red come out negative and are moved up by a full
  // turn.
  int H = R == V ? b - g : G == V ? r - b + 512 : g - r + 1024;
  if (H < 0) H += 1536;
  *h = H;
}
void FromHsv8(int H, int S, int V, int *R, int *G, int *B) {
  if (S == 0) {
    *R = *G = *B = V;
    return;
  }
  // A full turn of 1536, which Pixel may pass, means red again. Without this it would reach the
  // default sector with f = 0 and come out magenta.
  if (H >= 1536) H = 0;
  const int f = H % 256, q = V / 4;
  // Working on a quarter of V makes these three multiples of 4, while V itself passes unrounded. H
  // = 129, S = 256, V = 255 gives w = (130 x 63 div 256) x 4 = 124, so (255, 128, 0) returns as
  // (255, 124, 0). A round trip is therefore not exact.
  const int p = ((256 - S) * q / 256) * 4, u = ((256 - f * S / 256) * q / 256) * 4,
            w = ((256 - (255 - f) * S / 256) * q / 256) * 4;
  int c[3];
  switch (H / 256) {
    case 0: c[0] = V, c[1] = w, c[2] = p; break;
    case 1: c[0] = u, c[1] = V, c[2] = p; break;
    case 2: c[0] = p, c[1] = V, c[2] = w; break;
    case 3: c[0] = p, c[1] = u, c[2] = V; break;
    case 4: c[0] = w, c[1] = p, c[2] = V; break;
    default: c[0] = V, c[1] = p, c[2] = u; break;
  }
  *R = c[0], *G = c[1], *B = c[2];
}
void ToHsv16(long long R, long long G, long long B, long long *h, long long *s, long long *v) {
  const long long V = std::max({R, G, B}), m = std::min({R, G, B});
  *v = V;
  *s = V ? (V - m) * 65535 / V : 0;
  if (!*s) {
    *h = 0;
    return;
  }
  const long long d = V - m, r = (V - R) * 10200 / d, g = (V - G) * 10200 / d, b = (V - B) * 10200 / d;
  // As in ToHsv8, but with sectors of 10200 and a full turn of 61200.
  long long H = R == V ? b - g : G == V ? r - b + 20400 : g - r + 40800;
  if (H < 0) H += 61200;
  *h = H;
}
void FromHsv16(long long H, long long S, long long V, long long *R, long long *G, long long *B) {
  if (S == 0) {
    *R = *G = *B = V;
    return;
  }
  if (H >= 61200) H = 0;
  const long long f = H % 10200, q = V / 4;
  // The scale is 65535 but the divisor 65536, so even full strength loses a little: V = 65535 with
  // S = 65535 and f = 0 gives u = 16382 x 4 = 65528.
  const long long p = ((65535 - S) * q / 65536) * 4, u = ((65535 - f * S / 10200) * q / 65536) * 4,
                  w = ((65535 - (10199 - f) * S / 10200) * q / 65536) * 4;
  long long c[3];
  switch (H / 10200) {
    case 0: c[0] = V, c[1] = w, c[2] = p; break;
    case 1: c[0] = u, c[1] = V, c[2] = p; break;
    case 2: c[0] = p, c[1] = V, c[2] = w; break;
    case 3: c[0] = p, c[1] = u, c[2] = V; break;
    case 4: c[0] = w, c[1] = p, c[2] = V; break;
    default: c[0] = V, c[1] = p, c[2] = u; break;
  }
  *R = c[0], *G = c[1], *B = c[2];
}

// ---- the smeared noise ----
// The mask-weighted sums of the noise under the stroke at (lx, r): one or three channels
// (red, green, blue).
void Sums(const PenData *d, int lx, int r, long long sum[3]) {
  sum[0] = sum[1] = sum[2] = 0;
  const int ch = d->grey ? 1 : 3;
  for (int i = 0; i < d->mh; ++i) {
    const BYTE *m = d->mask + size_t(i) * d->mw;
    // The stroke's box starts at the pixel and reaches right and down. The noise is larger than
    // the output by mw and mh, so the box stays inside it as long as lx and r lie within the
    // output.
    const BYTE *n = d->noiseBytes + (size_t(r + i) * d->noiseW + lx) * ch;
    for (int j = 0; j < d->mw; ++j) {
      if (!m[j]) continue;
      // For grey, just sum[0] is filled; the other two stay 0.
      for (int c = 0; c < ch; ++c) sum[c] += (long long)n[j * ch + c] * m[j];
    }
  }
}

// 8-bit thresholds of channel c, wrapping above 255; 16-bit ones kept to 16 bits
int T8(const PenData *d, long long sum) {
  const int a = int(sum / d->T) & 255;
  // Threshold 128 leaves the average as it is. With 192 an average of 200 becomes 300, which wraps
  // to 44.
  return (a * d->threshold / 128) & 255;
}
int T16(const PenData *d, long long sum) {
  const int a = int(sum / d->T) & 255;
  // The factor 2 takes an 8-bit average to 16 bits at threshold 128: 200 becomes 51200.
  return int((long long)a * d->threshold * 2) & 0xFFFF;
}

// The bits above blue stay 0 here and in Pack16, so no packed pixel equals the all-ones answer of
// GrPenSetPoint.
ULONGLONG Pack8(int r, int g, int b) { return ULONGLONG(r & 255) | ULONGLONG(g & 255) << 8 | ULONGLONG(b & 255) << 16; }
ULONGLONG Pack16(long long r, long long g, long long b) {
  return ULONGLONG(r & 0xFFFF) | ULONGLONG(g & 0xFFFF) << 16 | ULONGLONG(b & 0xFFFF) << 32;
}

// x is an image column, but r is a row of the output rectangle. That is why the noise takes x less
// out.x, while the source takes r plus out.y.
ULONGLONG Pixel(const PenData *d, int x, int r) {
  long long sum[3];
  Sums(d, x - d->out.x, r, sum);
  unsigned short s0 = 0, s1 = 0, s2 = 0;
  plugsupport::GetWAPIXPixel(x, d->out.y + r, &s0, &s1, &s2, d->srcPx);
  if (d->grey) {
    if (!d->is16) {
      // The comparison is strict, so a black sample stays black even where the noise is 0.
      const int v = T8(d, sum[0]) < s0 ? 255 : 0;
      return Pack8(v, v, v);
    }
    const long long v = T16(d, sum[0]) < s0 ? 65535 : 0;
    return Pack16(v, v, v);
  }
  // GrPenSetParameter does not check the channel's range, so it is held here.
  const int ch = std::clamp(d->channel, 0, 6);
  if (!d->is16) {
    int src[3] = {s0, s1, s2}, o[3] = {s0, s1, s2};
    if (ch <= 3) {
      // A channel that is not chosen keeps its source value.
      for (int c = 0; c < 3; ++c)
        if (ch == 0 || ch == c + 1) o[c] = T8(d, sum[c]) < src[c] ? 255 : 0;
      return Pack8(o[0], o[1], o[2]);
    }
    int h, s, v;
    // One of the three is pushed to an end of its scale and the other two are kept. Each is tested
    // against its own noise channel: hue with the blue sum, value with the green, saturation with
    // the red. A hue limit is first brought to the hue scale, so 100 becomes 100 x 1536 div 255 =
    // 602.
    ToHsv8(src[0], src[1], src[2], &h, &s, &v);
    if (ch == 4) h = h <= T8(d, sum[2]) * 1536 / 255 ? 0 : 1536;
    else if (ch == 5) v = v <= T8(d, sum[1]) ? 0 : 255;
    else s = s <= T8(d, sum[0]) ? 0 : 255;
    FromHsv8(h, s, v, &o[0], &o[1], &o[2]);
    return Pack8(o[0], o[1], o[2]);
  }
  long long src[3] = {s0, s1, s2}, o[3] = {s0, s1, s2};
  if (ch <= 3) {
    for (int c = 0; c < 3; ++c)
      if (ch == 0 || ch == c + 1) o[c] = T16(d, sum[c]) < src[c] ? 65535 : 0;
    return Pack16(o[0], o[1], o[2]);
  }
  long long h, s, v;
  ToHsv16(src[0], src[1], src[2], &h, &s, &v);
  if (ch == 4) h = h <= (long long)T16(d, sum[2]) * 61200 / 65535 ? 0 : 61200;
  else if (ch == 5) v = v <= T16(d, sum[1]) ? 0 : 65535;
  else s = s <= T16(d, sum[0]) ? 0 : 65535;
  FromHsv16(h, s, v, &o[0], &o[1], &o[2]);
  return Pack16(o[0], o[1], o[2]);
}

struct LineCtx { BYTE *mask; int mw, mh; };
void CALLBACK MarkPoint(int x, int y, LPARAM data) {
  LineCtx *c = reinterpret_cast<LineCtx *>(data);
  // Points outside the mask are dropped, so a line that strays cannot write past the buffer.
  if (x >= 0 && y >= 0 && x < c->mw && y < c->mh) c->mask[size_t(y) * c->mw + x] = 255;
}

// The accessor goes before the work area it was made on. The pointers are cleared, so this may run
// after a half-finished build and again later.
void FreeStrokes(PenData *d) {
  if (d->noisePx) plugsupport::DeleteWAPIX(d->noisePx);
  if (d->noise) d->noise->Release();
  d->noisePx = nullptr;
  d->noise = nullptr;
  std::free(d->mask);
  d->mask = nullptr;
  std::free(d->noiseBytes);
  d->noiseBytes = nullptr;
}

bool BuildPenStrokes(PenData *d) {
  // The mask is the box around the stroke, at least one pixel each way. Length 16 at 45 degrees
  // gives 11 x 11; at 0 degrees the width works out as 0 and is raised to 1, which leaves an
  // upright stroke 15 high.
  d->mw = std::max(1, std::abs(int((long long)d->stroke * d->cs / 4096)));
  d->mh = std::max(1, std::abs(int((long long)d->stroke * d->sn / 4096)));
  d->mask = static_cast<BYTE *>(std::calloc(size_t(d->mw) * d->mh, 1));
  if (!d->mask) return false;
  LineCtx c{d->mask, d->mw, d->mh};
  // Opposite signs, as for angles between 90 and 180, make the stroke rise from bottom left to top
  // right; otherwise it falls from top left to bottom right.
  if (d->cs && d->sn && ((d->cs < 0) != (d->sn < 0))) {
    LineDDA(0, d->mh - 1, d->mw - 1, 0, MarkPoint, LPARAM(&c));
    // LineDDA leaves out the end point. In a 1 x 1 mask it would give no point at all, and T would
    // stay 0.
    MarkPoint(d->mw - 1, 0, LPARAM(&c));
  } else {
    LineDDA(0, 0, d->mw - 1, d->mh - 1, MarkPoint, LPARAM(&c));
    MarkPoint(d->mw - 1, d->mh - 1, LPARAM(&c));
  }
  d->T = 0;
  for (size_t i = 0; i < size_t(d->mw) * d->mh; ++i) d->T += d->mask[i];
  d->noiseW = d->out.width + d->mw;
  d->noiseH = d->out.height + d->mh;
  const int ch = d->grey ? 1 : 3;
  // Multiplied as long long, so that a huge output is refused instead of overflowing int. What has
  // been allocated by now is freed by the caller through EndRun.
  if ((long long)d->noiseW * d->noiseH > (1LL << 30)) return false;
  d->noiseBytes = static_cast<BYTE *>(std::malloc(size_t(d->noiseW) * d->noiseH * ch));
  if (!d->noiseBytes) return false;
  d->noise = plugsupport::NewWA(d->grey ? 8 : 16, d->noiseW, d->noiseH, nullptr);
  d->noisePx = d->noise ? plugsupport::NewWAPIX(d->noise, 1) : nullptr;
  if (!d->noisePx) return false;
  // Frozen noise starts from one fixed seed, so the same settings and output size repeat the same
  // strokes; otherwise the clock picks one of 65536 seeds.
  srand(d->freeze ? 1234u : unsigned(GetTickCount() & 0xFFFF));
  HCURSOR old = nullptr;
  const bool wait = d->noiseW > 100 && d->noiseH > 100;
  if (wait) old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  BYTE *n = d->noiseBytes;
  for (int y = 0; y < d->noiseH; ++y) {
    BYTE *row = plugsupport::GetWAPIXRow(y, d->noisePx);
    for (int x = 0; x < d->noiseW; ++x) {
      if (d->grey) {
        const BYTE v = BYTE(rand());
        *n++ = v;
        if (row) row[x] = v;
      } else {
        // Drawn in the order red, green, blue; another order would change the frozen pattern.
        const BYTE r = BYTE(rand()), g = BYTE(rand()), b = BYTE(rand());
        *n++ = r, *n++ = g, *n++ = b;
        // The work area stores blue first, whereas noiseBytes, which Sums reads, has red first.
        if (row) row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
      }
    }
  }
  if (wait) SetCursor(old);
  return true;
}

// Serves the normal end and failures in GrPenProcessBegin alike: what was not made yet is null and
// skipped.
void EndRun(PenData *d) {
  FreeStrokes(d);
  if (d->srcPx) plugsupport::DeleteWAPIX(d->srcPx);
  d->srcPx = nullptr;
  if (d->source) d->source->Release();
  d->source = nullptr;
  if (t_running == d) t_running = nullptr;
}

}  // namespace

extern "C" {

LVEXPORT int ToolEntryPoint(LVSITE *s) {
  LVRegisterTool(s, &kTool);
  return 0;
}

LVEXPORT int GrPenHelp(LVSITE *s, int, void *) { return LVCallStandardHelp(s, LvThisModule(), 20001); }

LVEXPORT int GrPenInit(LVSITE *s, LVTOOLINSTANCE *t) {
  PenData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  d->threshold = LVGetProfileInt(s, kSection, "THRESHOLD", 128);
  d->stroke = LVGetProfileInt(s, kSection, "STROKE", 16);
  d->angle = LVGetProfileInt(s, kSection, "ANGLE", 45);
  // Channel and freeze are not among the saved settings, so a new instance starts with all
  // channels and frozen noise.
  d->channel = 0;
  d->freeze = 1;
  return 0;
}

LVEXPORT int GrPenTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  PenData *d = Data(s, t);
  if (!d) return 0;
  LVWriteProfileInt(s, kSection, "STROKE", d->stroke);
  LVWriteProfileInt(s, kSection, "THRESHOLD", d->threshold);
  LVWriteProfileInt(s, kSection, "ANGLE", d->angle);
  return 0;
}

LVEXPORT int GrPenSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int flag, void *value) {
  // The pane field is set by WM_PANEATTACH in the dialog procedure, so setting it from outside is
  // ignored without an error.
  if (id == 55) return 0;
  if (int e = LVDefSetParameter(s, t, id, flag, value)) return e;
  if (!value) return LVE_BADARG;
  if (flag) return LVE_INDEX;
  PenData *d = Data(s, t);
  // The rest just brings an open pane up to date.
  if (!d || !d->pane) return 0;
  // the pane learns of the input and shows the value
  if (!d->input)
    LVSendMessageToPane(s, d->pane, 1041, 0, 0);
  else
    LVSendMessageToPane(s, d->pane, 1040, d->input->GetType() == 8 || d->input->GetType() == 32, 0);
  const int shift = LVGetPaneIDShift(s, d->pane);
  switch (id) {
    // Writing the edit raises its change note, through which GrPenDlgProc stores the number again
    // and refreshes the preview.
    case 0: SetDlgItemInt(d->paneWindow, 120 + shift, UINT(d->threshold), TRUE); break;
    case 1: SetDlgItemInt(d->paneWindow, 110 + shift, UINT(d->stroke), TRUE); break;
    case 2: SetDlgItemInt(d->paneWindow, 100 + shift, UINT(d->angle), TRUE); break;
    // Message 1042 stores the channel and refreshes; the list's selection was already set by 1040
    // above.
    case 3: LVSendMessageToPane(s, d->pane, 1042, WPARAM(d->channel), 0); break;
    case 4: LVSendMessageToPane(s, d->pane, 1043, WPARAM(d->freeze), 0); break;
    default: break;
  }
  return 0;
}

LVEXPORT int GrPenGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int, void *value) {
  PenData *d = Data(s, t);
  // Id 55 does not read a value here: value points to another instance, and this one's five
  // settings are copied into it.
  if (!d || id != 55 || !value) return 0;
  LVTOOLINSTANCE *other = *static_cast<LVTOOLINSTANCE **>(value);
  // only another graphic pen takes the settings
  if (!other || LVGetToolID(s, other) != LVGetToolID(s, t)) return 0;
  PenData *o = Data(s, other);
  if (!o) return 0;
  o->threshold = d->threshold, o->stroke = d->stroke, o->angle = d->angle, o->channel = d->channel,
  o->freeze = d->freeze;
  return 0;
}

LVEXPORT int GrPenProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  PenData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  // The pane's angle counts from the vertical: 0 is an upright stroke and 90 a level one.
  const double a = (90 - d->angle) * 3.14 / 180;
  d->cs = int(std::cos(a) * 4096);
  d->sn = int(std::sin(a) * 4096);
  ZkWA2000::WA *src = nullptr;
  if (int e = LVGetParameter(s, t, LVSP_SRCWA, 0, &src)) return e;
  if (!src) return 114;
  // Kept from here on, so that EndRun releases it on every later way out.
  d->source = src;
  d->srcW = src->GetW();
  d->srcH = src->GetH();
  d->is16 = src->GetType() == 32 || src->GetType() == 64;
  d->grey = src->GetType() == 8 || src->GetType() == 32;
  d->routine = Pixel;
  // Has to come before BuildPenStrokes, which sizes the noise by this rectangle.
  if (int e = LVGetOutRectE(s, t, &d->out)) {
    EndRun(d);
    return e;
  }
  // a stroke length outside the pane's range is held to it for the run
  const int keep = d->stroke;
  d->stroke = std::clamp(d->stroke, 1, 999);
  const bool ok = BuildPenStrokes(d);
  // GrPenTerminate saves this field, so the clamped length must not stay in it.
  d->stroke = keep;
  if (!ok) {
    EndRun(d);
    return LVE_MEMORY;
  }
  d->srcPx = plugsupport::NewWAPIX(src, 0);
  if (!d->srcPx) {
    EndRun(d);
    return LVE_MEMORY;
  }
  return 0;
}

LVEXPORT int GrPenPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  PenData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  t_running = d;
  // Holding the row inside the output keeps Sums inside the noise. With out.y = 50 and 20 rows, y
  // = 53 gives 3 and y = 75 gives 19. The inner max keeps the upper bound from falling below 0
  // when the output is empty.
  t_row = std::clamp(y - d->out.y, 0, std::max(d->out.height - 1, 0));
  return 0;
}

// Gets nothing but a column, so GrPenPreprocessRow must have run on the same thread first. Without
// a running instance, or for a column outside the output, the answer is all ones.
LVEXPORT ULONGLONG GrPenSetPoint(int x) {
  const PenData *d = t_running;
  if (!d || !d->routine || !d->noiseBytes) return ~ULONGLONG(0);
  if (x < d->out.x || x >= d->out.x + d->out.width) return ~ULONGLONG(0);
  return d->routine(d, x, t_row);
}

LVEXPORT int GrPenProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (PenData *d = Data(s, t)) EndRun(d);
  return 0;
}

LVEXPORT INT_PTR GrPenDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  LVTOOLINSTANCE *t = user ? user->tool : nullptr;
  PenData *d = Data(s, t);
  if (!d) return 0;
  const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
  HWND picker = GetDlgItem(window, 1000 + shift), list = GetDlgItem(window, 130 + shift);
  auto showAngle = [&](int angle) {
    // SetDlgItemInt sends EN_CHANGE before it returns, so the flag has to surround the call.
    d->selfWriting = 1;
    SetDlgItemInt(window, 100 + shift, UINT(angle), FALSE);
    d->selfWriting = 0;
  };
  switch (msg) {
    case WM_PANEATTACH: {
      d->pane = reinterpret_cast<LVPANEGROUP *>(lp);
      d->paneWindow = window;
      // The shift computed above may date from before the pane was known, so it is asked for
      // again.
      const int sh = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
      SendDlgItemMessageA(window, 100 + sh, CTLKIT_SETINTRANGE, 0, 180);
      SendDlgItemMessageA(window, 110 + sh, CTLKIT_SETINTRANGE, 1, 999);
      SendDlgItemMessageA(window, 120 + sh, CTLKIT_SETINTRANGE, 1, 255);
      SendDlgItemMessageA(window, 1000 + sh, CTLKIT_SELANGLE_SET, 0, LPARAM(d->angle));
      // the values are in the fields already: the edits' change notes store them again
      const int angle = d->angle, stroke = d->stroke, threshold = d->threshold;
      d->selfWriting = 1;
      SetDlgItemInt(window, 100 + sh, UINT(angle), FALSE);
      d->selfWriting = 0;
      SetDlgItemInt(window, 110 + sh, UINT(stroke), TRUE);
      SetDlgItemInt(window, 120 + sh, UINT(threshold), TRUE);
      d->angle = angle, d->stroke = stroke, d->threshold = threshold;
      HWND channels = GetDlgItem(window, 130 + sh);
      SendMessageA(channels, CB_RESETCONTENT, 0, 0);
      for (const char *name : kChannelImages)
        SendMessageA(channels, CB_ADDSTRING, WPARAM(LvThisModule()), LPARAM(name));
      SendMessageA(channels, CB_SETCURSEL, WPARAM(std::clamp(d->channel, 0, 6)), 0);
      CheckDlgButton(window, 140 + sh, d->freeze ? BST_CHECKED : BST_UNCHECKED);
      return 1;
    }
    case WM_PANEDETACH:
      d->pane = nullptr;
      d->paneWindow = nullptr;
      return 1;
    case 1040:
      // Grey shows the first entry and locks the list, but d->channel is left alone, so a colour
      // input brings the choice back.
      SendMessageA(list, CB_SETCURSEL, wp ? 0 : WPARAM(std::clamp(d->channel, 0, 6)), 0);
      EnableWindow(list, !wp);
      return 1;
    case 1042:
      d->channel = int(wp);
      LVPreview_Refresh(s, t);
      return 1;
    case 1043:
      d->freeze = int(wp);
      LVPreview_Refresh(s, t);
      return 1;
    case CTLKIT_SELANGLE_START:
    case CTLKIT_SELANGLE_DRAG:
      // the moving hand is shown; the angle changes when the picker is released
      showAngle(int(wp));
      return 1;
    case CTLKIT_SELANGLE_CHOSEN:
      // Releasing the picker at the old angle costs no new preview.
      if (int(wp) != d->angle) {
        d->angle = int(wp);
        showAngle(d->angle);
        LVPreview_Refresh(s, t);
      }
      SendDlgItemMessageA(window, 100 + shift, CTLKIT_SETINTVALUE, 0, LPARAM(d->angle));
      return 1;
    case WM_COMMAND: {
      const int id = int(LOWORD(wp)) - shift, code = HIWORD(wp);
      if (id == 100 && code == EN_CHANGE && !d->selfWriting) {
        BOOL ok = FALSE;
        const UINT v = GetDlgItemInt(window, 100 + shift, &ok, FALSE);
        if (!ok) return 1;
        // Cut while still unsigned, so a very large number cannot turn negative as an int.
        const int held = int(std::min(v, 1000u));
        d->angle = held;
        // Rewritten just when it was cut, which leaves the caret in place during ordinary typing.
        if (UINT(held) != v) showAngle(held);
        SendMessageA(picker, CTLKIT_SELANGLE_SET, 0, LPARAM(held));
        LVPreview_Refresh(s, t);
      } else if ((id == 110 || id == 120) && code == EN_CHANGE) {
        BOOL ok = FALSE;
        const int v = int(GetDlgItemInt(window, id + shift, &ok, TRUE));
        // An empty or half-typed edit keeps the last good value.
        if (!ok) return 1;
        (id == 110 ? d->stroke : d->threshold) = v;
        LVPreview_Refresh(s, t);
      } else if (id == 130 && code == CBN_SELCHANGE) {
        SendMessageA(window, 1042, WPARAM(SendMessageA(list, CB_GETCURSEL, 0, 0)), 0);
      } else if (id == 140 && code == BN_CLICKED) {
        // The new state is the opposite of the stored one, not read from the check box.
        SendMessageA(window, 1043, WPARAM(!d->freeze), 0);
      }
      return 1;
    }
    case WM_HELP: {
      const HELPINFO *info = reinterpret_cast<const HELPINFO *>(lp);
      if (!info || info->iContextType != HELPINFO_WINDOW) return 0;
      const int id = info->iCtrlId - shift;
      // For a control that is not the pane's own, 0 leaves the message unhandled.
      if (id != 100 && id != 110 && id != 120 && id != 130 && id != 140) return 0;
      const DWORD pairs[] = {DWORD(100 + shift), 11600, DWORD(110 + shift), 11601, DWORD(120 + shift), 11602,
                             DWORD(130 + shift), 11603, DWORD(140 + shift), 11604, 0, 0};
      char path[260] = {};
      if (LVGetCntHelpPath(s, path, sizeof path) && path[0])
        WinHelpA(static_cast<HWND>(info->hItemHandle), path, HELP_WM_HELP, ULONG_PTR(pairs));
      return 1;
    }
  }
  return 0;
}

LVEXPORT BOOL DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

}  // extern "C"
