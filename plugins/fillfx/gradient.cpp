// The gradient and rainbow fills: a colour ramp laid out vertically, horizontally, around the
// centre, over a fractal texture or along a free angle.
#include <ctlcurves.h>
#include <psclamp.h>
#include <psworkarea.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "fillcommon.h"
#include "fractal.h"

using plugsupport::Clamped;

namespace fillfx {

void RainbowColor8(int h, int s, int v, int *r, int *g, int *b);
void RainbowColor16(int h, int s, int v, int *r, int *g, int *b);

namespace {

const char kGradientSection[] = "Gradient Fill";
const char kRainbowSection[] = "Rainbow Fill";

// The geometry both tools share.
struct RampRun {
  // Opened by BeginRows and closed by EndRows in FreeRun; the PreprocessRow functions take a null
  // buffer in it as no run being open and return 114.
  RowOut out;
  bool is16 = false;
  int shapeType = 0;
  int fragType = 0;
  int angle = 0;  // 0..35999 for the run
  // Stays -1 unless the free type meets a line selection; then it holds that line's angle, which
  // ProcessBegin copies to the tool's setting and ProcessEnd sends to the pane.
  int lineAngle = -1;
  // The length a ramp index is divided by: the area's height for type 0, its width for type 1,
  // otherwise 256. It is kept at 1 or more, so the colour callbacks can divide by it.
  int L = 0;
  std::vector<ULONGLONG> ramp;  // 8-bit channels packed by byte, 16-bit by word
  int shift = 0;  // s: -output x when negative
  // Width over height, squared. An area of 200 x 100 gives 4, so a point 50 below the centre
  // counts as 100 away, the same as one at the side.
  float ratio = 0;
  bool ellipse = false;
  int radius = 1;
  // Cosine and sine of the angle within its quarter turn, times 4096, and the area's extent along
  // the ramp's direction in pixels, at least 1 because Row divides by it.
  int cs = 0, sn = 0, proj = 1;
  // The texture of type 3 and the accessor that reads its rows; both stay null for the other
  // types.
  ZkWA2000::WA *tex = nullptr;
  WAPIX *texPx = nullptr;
  // gradient: background (colour 1) and foreground (colour 2) channels for type 3
  int c1[3] = {}, c2[3] = {};
  bool gradient = true;
};

// The tool's data block. Its size goes into the tool descriptor and its field offsets into the
// parameter table, both as a WORD, so it has to stay a plain standard-layout struct smaller than
// 64 KB.
struct GradientData {
  int type;
  COLORREF back, fore;
  int angle;
  int flags59;
  void *doc;
  int relaxation, depth;
  RampRun *run;
  LVPANEGROUP *pane;
  LVSITE *site;
  // Set by Terminate, after which SetParameter leaves the host's two colours alone.
  int terminated;
  HWND paneWindow;
  // Nonzero while the pane itself writes an edit field. SetDlgItemText raises EN_CHANGE before it
  // returns, and WM_COMMAND skips that notice while this is set.
  int selfWriting;
};

struct RainbowData {
  int type;
  int pure;
  int angle;
  int flags59;
  void *doc;
  int relaxation, depth;
  RampRun *run;
  LVPANEGROUP *pane;
  LVSITE *site;
  HWND paneWindow;
  int selfWriting;
};

const DWORD kGradientFrag[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
const DWORD kGradientMethod[7] = {7, 7, 7, 7, 7, 7, 7};
const DWORD kGradientCaps[7] = {0x90040, 0x90040, 0x90040, 0x90040, 0x90040, 0x90040, 0x90040};
const LVPARAMDEF kG0 = {0, 0, 2, 1, 2, WORD(offsetof(GradientData, type)), 0};
const LVPARAMDEF kG1 = {1, 0, 4, 1, 6, WORD(offsetof(GradientData, back)), 0};
const LVPARAMDEF kG2 = {2, 0, 4, 1, 6, WORD(offsetof(GradientData, fore)), 0};
const LVPARAMDEF kG3 = {3, 0, 2, 1, 2, WORD(offsetof(GradientData, angle)), 0};
// No field stands behind this id: GetParameter works the rectangle out on request, so the offset
// of 0 has no meaning here.
const LVPARAMDEF kG57 = {57, 0, LVPT_RECT, 1, 4, 0, 0};
const LVPARAMDEF kG59 = {59, 0, 2, 1, 0, WORD(offsetof(GradientData, flags59)), 0};
const LVPARAMDEF kG21 = {LVSP_IMAGEOBJ, 0, LVPT_OBJECT, 1, 0, WORD(offsetof(GradientData, doc)), 0};
const LVPARAMDEF *const kGParams[] = {&kG0, &kG1, &kG2, &kG3, &kG57, &kG59, &kG21, nullptr};
const LVPARAMDEF kR0 = {0, 0, 2, 1, 2, WORD(offsetof(RainbowData, type)), 0};
const LVPARAMDEF kR1 = {1, 0, 2, 1, 2, WORD(offsetof(RainbowData, pure)), 0};
const LVPARAMDEF kR2 = {2, 0, 2, 1, 2, WORD(offsetof(RainbowData, angle)), 0};
const LVPARAMDEF kR57 = {57, 0, LVPT_RECT, 1, 4, 0, 0};
const LVPARAMDEF kR59 = {59, 0, 2, 1, 0, WORD(offsetof(RainbowData, flags59)), 0};
const LVPARAMDEF kR21 = {LVSP_IMAGEOBJ, 0, LVPT_OBJECT, 1, 0, WORD(offsetof(RainbowData, doc)), 0};
const LVPARAMDEF *const kRParams[] = {&kR0, &kR1, &kR2, &kR57, &kR59, &kR21, nullptr};
const LVPANEDEF kGradientPane = {700, 0, 9, 305, 700}, kRainbowPane = {800, 0, 9, 310, 800};
const LVPANEDEF *const kGradientPanes[] = {&kGradientPane, nullptr};
const LVPANEDEF *const kRainbowPanes[] = {&kRainbowPane, nullptr};
// The order is the type's number, 0 to 4: the list's selection index is stored as the type, and
// BeginGeometry and Row switch on it.
const char *const kGradientItems[5] = {"ib_both_y#Vertical", "ib_both_x#Horizontal", "ib_both_xy#Elliptic",
                                       "ib_factured#Factured", "ib_angled#Free"};

// The angle edit: hundredths of a degree shown with one decimal; a typed text read as degrees.
void ShowAngle(HWND window, int id, int angle, int *selfWriting) {
  char text[32];
  // The last digit is cut, not rounded: 4567 is shown as 45.6.
  std::snprintf(text, sizeof text, "%d.%01d", angle / 100, (angle % 100) / 10);
  *selfWriting = 1;
  // Without the flag around this call the shortened text would be read back as typed input, and an
  // angle of 4567 would lose its last digit just by being shown.
  SetDlgItemTextA(window, id, text);
  *selfWriting = 0;
}
// Returns false and leaves the angle as it was when the text doesn't start with a number; text
// after the number is ignored. For example 45.5 gives 4550.
bool ReadAngle(HWND window, int id, int *angle) {
  char text[26] = {};
  GetDlgItemTextA(window, id, text, sizeof text);
  char *end = nullptr;
  const double v = std::strtod(text, &end);
  // The limit of 2e7 degrees keeps the value times 100 at 2e9 or less, which still fits an int;
  // infinities and NaN would make the conversion undefined.
  if (end == text || !std::isfinite(v) || std::fabs(v) > 2e7) return false;
  *angle = int(v * 100);
  return true;
}

// The type list's change: the angle edit only for the free type.
void ShowType(HWND window, int shift, int type) {
  SendDlgItemMessageA(window, 878 + shift, CB_SETCURSEL, WPARAM(type), 0);
  EnableWindow(GetDlgItem(window, 125 + shift), type == 4);
  EnableWindow(GetDlgItem(window, 126 + shift), type == 4);
}

// The angle held to one turn (settings and scripts store it unbounded).
int TurnAngle(int a) { return int(((long long)a % 36000 + 36000) % 36000); }

// Called at the end of a run and when BeginGeometry fails, so it accepts a null or half-built run.
// The accessor goes before the work area it reads, and clearing both pointers lets a second call
// pass over them.
void FreeRun(LVSITE *s, LVTOOLINSTANCE *t, RampRun *r) {
  if (!r) return;
  if (r->texPx) plugsupport::DeleteWAPIX(r->texPx);
  if (r->tex) r->tex->Release();
  r->texPx = nullptr;
  r->tex = nullptr;
  EndRows(s, t, &r->out);
}

// The shared ProcessBegin after the tool's ramp colours: geometry and tables. 0 or an error.
int BeginGeometry(LVSITE *s, LVTOOLINSTANCE *t, RampRun *r, int type, int angle, int depth, int relax,
                  const std::function<ULONGLONG(int i, int L)> &entry) {
  r->shapeType = Clamped(type, 0, 4);
  r->angle = TurnAngle(angle);
  const int W = r->out.rect.width, H = r->out.rect.height;
  r->shift = r->out.rect.x < 0 ? -r->out.rect.x : 0;
  FRAGMENT *f = nullptr;
  if (int e = LVGetOutFrg(s, t, &f)) return e;
  if (!f) return 114;
  r->fragType = GetFragmentType(f);
  r->lineAngle = -1;
  // For a line selection the line's own direction replaces the set angle.
  if (r->shapeType == 4 && r->fragType == 5) {
    POINT b{}, e{};
    GetLineBeginPoint(f, &b);
    GetLineEndPoint(f, &e);
    // Down is 0 and the angle grows towards the right: a line drawn to the right gives -9000 +
    // 18000 = 9000, one drawn straight down gives 36000, which wraps to 0. Ramp index 0 therefore
    // lies at the line's beginning.
    r->angle = TurnAngle(int(std::atan2(double(b.x - e.x), double(b.y - e.y)) * 18000 / M_PI + 18000));
    r->lineAngle = r->angle;
  }
  DeleteFragment(f);
  switch (r->shapeType) {
    case 0: r->L = std::max(H, 1); break;
    case 1: r->L = std::max(W, 1); break;
    default: r->L = 256;
  }
  // the horizontal ramp also covers the s entries the row starts past
  const int entries = r->shapeType == 1 ? r->L + r->shift + std::max(r->out.width - W, 0) : r->L;
  // An allocation failure is turned into an error code here, so that no exception leaves through
  // the extern "C" entry points.
  try {
    r->ramp.resize(size_t(entries));
  } catch (...) {
    return LVE_MEMORY;
  }
  // Indexes past L repeat the end colour. With a width of 100 and a shift of 12 there are 112
  // entries, and entries 100 to 111 are all entry(100, 100).
  for (int i = 0; i < entries; ++i) r->ramp[size_t(i)] = entry(std::min(i, r->L), r->L);
  WaitCursor wait(r->out.rect);
  if (r->shapeType == 2) {
    r->ellipse = r->fragType == 2;
    if (r->ellipse) {
      // With half the width as radius, and vertical distances scaled by the ratio, the last colour
      // is reached on the ellipse that touches the area's four sides.
      r->radius = std::max(1, W / 2);
      const float q = float(W) / float(std::max(H, 1));
      r->ratio = q * q;
    } else {
      // Half the diagonal, so the last colour is reached in the corners: 300 x 400 gives a radius
      // of 250.
      r->radius = std::max(1, int(std::sqrt(0.25 * W * W + 0.25 * double(H) * H)));
    }
  } else if (r->shapeType == 3) {
    // A null texture, whether from lack of memory or an empty area, ends as LVE_MEMORY below.
    r->tex = BuildFractalTexture(W, H, depth, relax);
    r->texPx = r->tex ? plugsupport::NewWAPIX(r->tex, 0) : nullptr;
    if (!r->texPx) return LVE_MEMORY;
  } else if (r->shapeType == 4) {
    const int a = r->angle;
    // The angle is folded into one quarter turn, 22500 becoming 4500; Row makes up for it by
    // choosing the side it counts from and by swapping sine and cosine.
    const int a2 = a <= 9000 ? a : a <= 18000 ? a - 9000 : a <= 27000 ? a - 18000 : a - 27000;
    r->cs = int(std::cos(a2 * 3.14159 / 18000) * 4096);
    r->sn = int(std::sin(a2 * 3.14159 / 18000) * 4096);
    // The extent has to pair sine and cosine with height and width just as Row does in the same
    // quarter, or the ramp would end early or late. For 200 x 100 at 4500 both factors are 2896,
    // and the extent is 868800 / 4096 = 212.
    const long long P = (a <= 9000 || (a > 18000 && a <= 27000)) ? ((long long)H * r->cs + (long long)W * r->sn) / 4096
                                                                 : ((long long)H * r->sn + (long long)W * r->cs) / 4096;
    r->proj = int(std::max<long long>(P, 1));
  }
  return 0;
}

// A pixel takes 8 bytes in a 16-bit output and 4 in an 8-bit one, so the entry must have been
// packed for the same depth as the buffer.
void PutEntry(RampRun *r, int i, ULONGLONG e) {
  if (r->out.Is16()) reinterpret_cast<ULONGLONG *>(r->out.buffer)[i] = e;
  else reinterpret_cast<DWORD *>(r->out.buffer)[i] = DWORD(e);
}

// Computes one output row and hands it to InsertRow, whose result it returns. y is in the same
// coordinates as out.rect, while i counts from the row's first pixel.
int Row(LVSITE *s, LVTOOLINSTANCE *t, RampRun *r, int y) {
  RowOut &o = r->out;
  const int n = o.width;
  const int W = o.rect.width, H = o.rect.height;
  // Holds an index to the 256 entries the ramp has for types 2, 3 and 4.
  auto idx = [](long long v) { return int(std::clamp<long long>(v, 0, 255)); };
  switch (r->shapeType) {
    case 0: {
      // A row outside the area takes the nearest end's colour instead of reading past the ramp.
      const ULONGLONG e = r->ramp[size_t(std::clamp(y - o.rect.y, 0, r->L - 1))];
      for (int i = 0; i < n; ++i) PutEntry(r, i, e);
      break;
    }
    case 1:
      for (int i = 0; i < n; ++i) PutEntry(r, i, r->ramp[size_t(std::min(i + r->shift, int(r->ramp.size()) - 1))]);
      break;
    case 2: {
      const long long dy = y - H / 2 - o.rect.y;
      for (int i = 0; i < n; ++i) {
        // The shift brings the column back to the area's own left edge, from which the centre is
        // measured.
        const long long dx = i - W / 2 + r->shift;
        const double q = r->ellipse ? double(dx * dx) + double(r->ratio) * double(dy * dy) : double(dx * dx + dy * dy);
        const long long d = (long long)std::sqrt(q);
        // Points farther out than the radius come to more than 255 and are held at the last entry.
        PutEntry(r, i, r->ramp[size_t(idx(d * 255 / r->radius))]);
      }
      break;
    }
    case 3: {
      const BYTE *row = plugsupport::GetWAPIXRow(y - o.rect.y, r->texPx);
      if (!row) return LVE_MEMORY;
      for (int i = 0; i < n; ++i) {
        // The texture's bytes are signed, so the cast is needed to get -128..127; columns past the
        // area's width take the middle value 0.
        const int tv = static_cast<signed char>(i < W ? row[i] : 0);
        if (!r->gradient) {
          // The value is stretched by 1.25 around 128: 40 gives 178, while -128 and 127 give -32
          // and 286 and are held at 0 and 255.
          PutEntry(r, i, r->ramp[size_t(idx(tv * 10 / 8 + 128))]);
          continue;
        }
        // Gives -1..254 as the weight of the foreground. This type mixes the two colours directly
        // and does not use the ramp. Between 0 and 255 a texture value of 0 gives 255 * 127 >> 8 =
        // 126; the clamp below catches the step outside the range at -1.
        const int tt = tv + 127;
        int c[3];
        for (int k = 0; k < 3; ++k)
          c[k] = std::clamp(r->c1[k] + ((r->c2[k] - r->c1[k]) * tt >> 8), 0, r->is16 ? 65535 : 255);
        if (r->is16) o.Put16(i, c[0], c[1], c[2]);
        else if (o.type == 8) reinterpret_cast<DWORD *>(o.buffer)[i] = DWORD(c[0]);
        else o.Put8(i, c[0], c[1], c[2]);
      }
      break;
    }
    case 4: {
      const int a = r->angle;
      // Counts rows from the top when the ramp runs downwards, and from the bottom for angles
      // above 9000 up to 27000, where it runs upwards.
      const long long v = (a <= 9000 || a > 27000) ? y - o.rect.y : (long long)H + o.rect.y - y;
      for (int i = 0; i < n; ++i) {
        // The column counted from the right end, for the two quarters in which the ramp runs to
        // the left.
        const long long c = n - 1 - i;
        long long P;
        if (a <= 9000) P = r->cs * v + (long long)r->sn * i;
        else if (a <= 18000) P = r->sn * v + (long long)r->cs * i;
        else if (a <= 27000) P = r->sn * c + r->cs * v;
        else P = r->cs * c + r->sn * v;
        // The distance along the ramp becomes an index. For 200 x 100 at 4500, column 100 of row
        // 50 lies at 2896 * 150 / 4096 = 106, and 106 * 255 / 212 gives entry 127.
        PutEntry(r, i, r->ramp[size_t(idx(std::min<long long>((P / 4096) * 255 / r->proj, 255)))]);
      }
      break;
    }
  }
  return InsertRow(s, t, y, &o);
}

// Gives null for a null tool, which the entry points check before they touch the data.
GradientData *GData(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<GradientData *>(LVGetDataAddress(s, t)) : nullptr; }
RainbowData *RData(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<RainbowData *>(LVGetDataAddress(s, t)) : nullptr; }

int AreaRect(LVSITE *s, LVTOOLINSTANCE *t, void *value) {
  LVRECT r;
  if (int e = GetFillAreaRect(s, t, &r)) return e;
  return LVCopyParameter(s, value, &r, LVPT_RECT, 0);
}

}  // namespace

// Hue runs over 240 steps in six sectors of 40, and 240 wraps to 0. In a sector one channel holds
// v, one the low value, and the third rises (up) or falls (down) between them. For h 20, s 255, v
// 255: q is 63, up is (63 * 134 >> 8) * 4 = 128 and low is 0, giving 255, 128, 0.
void RainbowColor8(int h, int s, int v, int *r, int *g, int *b) {
  if (s == 0) {
    *r = *g = *b = v;
    return;
  }
  unsigned uh = unsigned(h), us = unsigned(s), uv = unsigned(v);
  // One turn is taken off at the most, so a hue has to lie below 480 to land in its proper sector.
  if (uh >= 240) uh -= 240;
  const unsigned q = uv / 4;
  const unsigned low = (((255 - us) * q) >> 8) * 4;
  const unsigned down = ((q * (255 - us * (uh % 40) / 40)) >> 8) * 4;
  const unsigned up = ((q * (255 - us * (39 - uh % 40) / 40)) >> 8) * 4;
  unsigned c[3];
  switch (uh / 40) {
    case 0: c[0] = uv, c[1] = up, c[2] = low; break;
    case 1: c[0] = down, c[1] = uv, c[2] = low; break;
    case 2: c[0] = low, c[1] = uv, c[2] = up; break;
    case 3: c[0] = low, c[1] = down, c[2] = uv; break;
    case 4: c[0] = up, c[1] = low, c[2] = uv; break;
    default: c[0] = uv, c[1] = low, c[2] = down; break;
  }
  *r = int(c[0]), *g = int(c[1]), *b = int(c[2]);
}

// The same scheme in 16-bit steps: 61200 hue steps in six sectors of 10200, with s and v up to
// 65535.
void RainbowColor16(int h, int s, int v, int *r, int *g, int *b) {
  if (s == 0) {
    *r = *g = *b = v;
    return;
  }
  unsigned long long uh = unsigned(h), us = unsigned(s), uv = unsigned(v);
  if (uh > 61199) uh -= 61200;
  const unsigned long long q = uv / 4;
  const unsigned long long low = (((65535 - us) * q) >> 16) * 4;
  const unsigned long long down = (((65535 - us * (uh % 10200) / 10200) * q) >> 16) * 4;
  const unsigned long long up = (((65535 - (10199 - uh % 10200) * us / 10200) * q) >> 16) * 4;
  unsigned long long c[3];
  switch (uh / 10200) {
    case 0: c[0] = uv, c[1] = up, c[2] = low; break;
    case 1: c[0] = down, c[1] = uv, c[2] = low; break;
    case 2: c[0] = low, c[1] = uv, c[2] = up; break;
    case 3: c[0] = low, c[1] = down, c[2] = uv; break;
    case 4: c[0] = up, c[1] = low, c[2] = uv; break;
    default: c[0] = uv, c[1] = low, c[2] = down; break;
  }
  *r = int(c[0]), *g = int(c[1]), *b = int(c[2]);
}

}  // namespace fillfx

using namespace fillfx;

extern "C" {

// ---- gradient ----
LVEXPORT int FillGradientInit(LVSITE *s, LVTOOLINSTANCE *t) {
  GradientData *d = GData(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  // A stored type outside the list is brought back to 0..4. The angle is taken as it stands, since
  // BeginGeometry wraps it for the run.
  d->type = Clamped(LVGetProfileInt(s, kGradientSection, "Type", 0), 0, 4);
  d->angle = LVGetProfileInt(s, kGradientSection, "Angle", 4500);
  d->relaxation = 0;
  d->depth = 80;
  d->terminated = 0;
  return 0;
}

// Deleting the run frees the ramp but not the texture, which FreeRun must have released first
// through ProcessEnd.
LVEXPORT int FillGradientTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  GradientData *d = GData(s, t);
  if (!d) return 0;
  delete d->run;
  d->run = nullptr;
  LVWriteProfileInt(s, kGradientSection, "Type", d->type);
  LVWriteProfileInt(s, kGradientSection, "Angle", d->angle);
  d->terminated = 1;
  return 0;
}

LVEXPORT int FillGradientSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int flag, void *value) {
  GradientData *d = GData(s, t);
  if (!d) return LVE_NOTOOL;
  // Tested before the value, so this id succeeds without effect even when value is null.
  if (id == 55) return 0;
  if (!value) return LVE_BADARG;
  if (id < 0 || id > 3) return LVE_NOENTRY;
  if (flag) return LVE_INDEX;
  const int v = *static_cast<int *>(value);
  switch (id) {
    case 0:
      // With the pane open the change goes through its message, which updates both the field and
      // the controls. The unsigned remainder keeps the type in 0..4, also for a negative number: 7
      // gives 2.
      if (d->pane) LVSendMessageToPane(s, d->pane, 1037, WPARAM(unsigned(v)), 1);
      else d->type = int(unsigned(v) % 5);
      break;
    // The colours go to the host, not into back and fore; ProcessBegin and GetParameter read them
    // from the host again.
    case 1: if (!d->terminated) LVSetBackgroundColor(s, COLORREF(v)); break;
    case 2: if (!d->terminated) LVSetForegroundColor(s, COLORREF(v)); break;
    case 3:
      if (d->pane) LVSendMessageToPane(s, d->pane, 1040, WPARAM(v), 1);
      else d->angle = v;
      break;
  }
  return 0;
}

LVEXPORT int FillGradientGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int flag, void *value) {
  GradientData *d = GData(s, t);
  if (!d) return LVE_NOTOOL;
  if (!value) return LVE_BADARG;
  if (flag) return LVE_INDEX;
  COLORREF c = 0;
  switch (id) {
    case 1: LVGetBackgroundColor(s, &c); *static_cast<COLORREF *>(value) = c; return 0;
    case 2: LVGetForegroundColor(s, &c); *static_cast<COLORREF *>(value) = c; return 0;
    case 57: return AreaRect(s, t, value);
  }
  return LVE_NOENTRY;
}

LVEXPORT int FillGradientProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  GradientData *d = GData(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  // Allocated on the first run and kept for later ones; without nothrow a failure would throw
  // instead of reaching the null check.
  if (!d->run) d->run = new (std::nothrow) RampRun;
  RampRun *r = d->run;
  if (!r) return LVE_MEMORY;
  r->gradient = true;
  COLORREF c1 = 0, c2 = 0;
  LVGetBackgroundColor(s, &c1);
  LVGetForegroundColor(s, &c2);
  if (int e = BeginRows(s, t, &r->out)) return e;
  r->is16 = r->out.Is16();
  const int type = r->out.type;
  int a[3] = {Red(c1), Green(c1), Blue(c1)}, b[3] = {Red(c2), Green(c2), Blue(c2)};
  if (type == 8 || type == 32) {
    // Grey outputs get one channel weighted 2:4:1, so pure green 255 becomes 145 and white stays
    // 255. The other two channels are zeroed so that the packed entry carries the grey value
    // alone.
    const int g1 = (2 * a[0] + 4 * a[1] + a[2]) / 7, g2 = (2 * b[0] + 4 * b[1] + b[2]) / 7;
    a[0] = g1, a[1] = a[2] = 0;
    b[0] = g2, b[1] = b[2] = 0;
  }
  if (r->is16)
    for (int k = 0; k < 3; ++k) a[k] *= 256, b[k] *= 256;
  for (int k = 0; k < 3; ++k) r->c1[k] = a[k], r->c2[k] = b[k];
  const bool is16 = r->is16;
  // Index 0 is the foreground colour and index L the background. From foreground 255 to background
  // 0 with L = 100, index 25 gives 255 * 75 / 100 = 191.
  auto entry = [&](int i, int L) -> ULONGLONG {
    ULONGLONG e = 0;
    for (int k = 0; k < 3; ++k) {
      const long long v = ((long long)a[k] * i + (long long)b[k] * (L - i)) / L;
      e |= ULONGLONG(v) << (is16 ? 16 * k : 8 * k);
    }
    return e;
  };
  if (int e = BeginGeometry(s, t, r, d->type, d->angle, d->depth, d->relaxation, entry)) {
    FreeRun(s, t, r);
    return e;
  }
  // The line's angle becomes the tool's setting, and Terminate will store it.
  if (r->lineAngle >= 0) d->angle = r->lineAngle;
  return 0;
}

LVEXPORT int FillGradientPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  GradientData *d = GData(s, t);
  if (!d || !d->run || !d->run->out.buffer) return 114;
  return Row(s, t, d->run, y);
}

LVEXPORT int FillGradientProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (GradientData *d = GData(s, t)) {
    // the angle of a line selection is shown in the pane
    if (d->run && d->run->lineAngle >= 0 && d->pane) LVSendMessageToPane(s, d->pane, 1040, WPARAM(d->angle), 0);
    FreeRun(s, t, d->run);
  }
  return 0;
}

LVEXPORT INT_PTR FillGradientDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  GradientData *d = GData(s, user ? user->tool : nullptr);
  if (!d) return 0;
  // The pane has to be known before PaneShift is called, because the control numbers used below
  // depend on the shift it returns.
  if (msg == WM_PANEATTACH) d->pane = reinterpret_cast<LVPANEGROUP *>(lp), d->site = s;
  const int sh = PaneShift(s, d->pane);
  switch (msg) {
    case WM_PANEATTACH: {
      d->paneWindow = window;
      PaneTitle(window, 412);
      HWND list = GetDlgItem(window, 878 + sh);
      SendMessageA(list, CB_RESETCONTENT, 0, 0);
      for (const char *item : kGradientItems) SendMessageA(list, CB_ADDSTRING, WPARAM(LvThisModule()), LPARAM(item));
      EdtUpDnSetup(GetDlgItem(window, 125 + sh), 1, 0, 3599);
      SendMessageA(window, 1037, WPARAM(d->type), 1);
      SendMessageA(window, 1040, WPARAM(d->angle), 1);
      return 1;
    }
    case WM_PANEDETACH:
      d->pane = nullptr;
      d->paneWindow = nullptr;
      return 1;
    case 1037:
      d->type = int(unsigned(wp) % 5);
      ShowType(window, sh, d->type);
      SendMessageA(window, 1040, WPARAM(d->angle), 1);
      return 1;
    case 1040:
      d->angle = int(wp);
      ShowAngle(window, 125 + sh, d->angle, &d->selfWriting);
      return 1;
    case WM_COMMAND: {
      const int id = int(LOWORD(wp)) - sh;
      if (id == 125 && HIWORD(wp) == EN_CHANGE && !d->selfWriting) {
        int a = 0;
        // Text that can't be read, such as an emptied field, leaves the last good angle in place.
        if (ReadAngle(window, 125 + sh, &a)) d->angle = a;
      } else if (id == 878 && HIWORD(wp) == CBN_SELCHANGE) {
        // With nothing selected CB_GETCURSEL returns -1, which the unsigned remainder in the
        // handler turns into type 0.
        SendMessageA(window, 1037, WPARAM(SendDlgItemMessageA(window, 878 + sh, CB_GETCURSEL, 0, 0)), 0);
      }
      return 1;
    }
    case WM_HELP: {
      static const DWORD pairs[] = {125, 16400, 878, 16401, 0, 0};
      return PaneHelp(s, d->pane, lp, pairs);
    }
  }
  return 0;
}

LVEXPORT int FillGradientHelp(LVSITE *s, int kind, void *) {
  if (kind == 0 || kind == 2 || kind == 4) LVCallStandardHelp(s, LvThisModule(), 20001);
  return 0;
}

// ---- rainbow ----
LVEXPORT int FillRainbowInit(LVSITE *s, LVTOOLINSTANCE *t) {
  RainbowData *d = RData(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  d->type = Clamped(LVGetProfileInt(s, kRainbowSection, "Type", 0), 0, 4);
  d->pure = Clamped(LVGetProfileInt(s, kRainbowSection, "Pure", 90), 1, 180);
  d->angle = LVGetProfileInt(s, kRainbowSection, "Angle", 4500);
  d->relaxation = 0;
  d->depth = 80;
  return 0;
}

LVEXPORT int FillRainbowTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  RainbowData *d = RData(s, t);
  if (!d) return 0;
  delete d->run;
  d->run = nullptr;
  LVWriteProfileInt(s, kRainbowSection, "Type", d->type);
  LVWriteProfileInt(s, kRainbowSection, "Pure", d->pure);
  LVWriteProfileInt(s, kRainbowSection, "Angle", d->angle);
  return 0;
}

LVEXPORT int FillRainbowSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int flag, void *value) {
  RainbowData *d = RData(s, t);
  if (!d) return LVE_NOTOOL;
  if (id == 55) return 0;
  if (!value) return LVE_BADARG;
  if (id < 0 || id > 2) return LVE_NOENTRY;
  if (flag) return LVE_INDEX;
  const int v = *static_cast<int *>(value);
  if (d->pane) {
    // The message numbers follow the ids: 1037 type, 1038 pure, 1039 angle. A new id or message
    // has to keep the two in step.
    LVSendMessageToPane(s, d->pane, UINT(1037 + id), WPARAM(v), 1);
    return 0;
  }
  switch (id) {
    case 0: d->type = int(unsigned(v) % 5); break;
    case 1: d->pure = int(unsigned(v) % 181); break;
    case 2: d->angle = v; break;
  }
  return 0;
}

LVEXPORT int FillRainbowGetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int flag, void *value) {
  if (!RData(s, t)) return LVE_NOTOOL;
  if (!value) return LVE_BADARG;
  if (flag) return LVE_INDEX;
  if (id == 57) return AreaRect(s, t, value);
  return LVE_NOENTRY;
}

LVEXPORT int FillRainbowProcessBegin(LVSITE *s, LVTOOLINSTANCE *t) {
  RainbowData *d = RData(s, t);
  if (!d) return LVE_NOTOOL;
  d->site = s;
  if (!d->run) d->run = new (std::nothrow) RampRun;
  RampRun *r = d->run;
  if (!r) return LVE_MEMORY;
  r->gradient = false;
  if (int e = BeginRows(s, t, &r->out)) return e;
  r->is16 = r->out.Is16();
  const bool is16 = r->is16, grey = r->out.Grey();
  // The value works against saturation: 0 leaves the full 255, the default 90 gives 165 and 180
  // gives 75, a pale rainbow.
  const int pure = Clamped(d->pure, 0, 180);
  auto entry = [&](int i, int L) -> ULONGLONG {
    int c[3];
    if (is16) {
      // The product is formed in 64 bits because i * 61200 passes the int range from an index of
      // about 35000. At i = L the hue wraps, so both ends have the same colour.
      RainbowColor16(int((long long)i * 61200 / L), (255 - pure) * 256, 65535, &c[0], &c[1], &c[2]);
      for (int &v : c) v = std::clamp(v, 0, 65535);
      // A grey output takes the first channel, red, as its value.
      return grey ? ULONGLONG(c[0]) : ULONGLONG(c[0]) | ULONGLONG(c[1]) << 16 | ULONGLONG(c[2]) << 32;
    }
    RainbowColor8(i * 240 / L, 255 - pure, 255, &c[0], &c[1], &c[2]);
    for (int &v : c) v = std::clamp(v, 0, 255);
    return grey ? ULONGLONG(c[0]) : ULONGLONG(c[0]) | ULONGLONG(c[1]) << 8 | ULONGLONG(c[2]) << 16;
  };
  if (int e = BeginGeometry(s, t, r, d->type, d->angle, d->depth, d->relaxation, entry)) {
    FreeRun(s, t, r);
    return e;
  }
  if (r->lineAngle >= 0) d->angle = r->lineAngle;
  return 0;
}

LVEXPORT int FillRainbowPreprocessRow(LVSITE *s, LVTOOLINSTANCE *t, int y) {
  RainbowData *d = RData(s, t);
  if (!d || !d->run || !d->run->out.buffer) return 114;
  return Row(s, t, d->run, y);
}

LVEXPORT int FillRainbowProcessEnd(LVSITE *s, LVTOOLINSTANCE *t) {
  if (RainbowData *d = RData(s, t)) {
    // The angle's message is 1039 in this pane, where the gradient's pane uses 1040.
    if (d->run && d->run->lineAngle >= 0 && d->pane) LVSendMessageToPane(s, d->pane, 1039, WPARAM(d->angle), 0);
    FreeRun(s, t, d->run);
  }
  return 0;
}

LVEXPORT INT_PTR FillRainbowDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  RainbowData *d = RData(s, user ? user->tool : nullptr);
  if (!d) return 0;
  if (msg == WM_PANEATTACH) d->pane = reinterpret_cast<LVPANEGROUP *>(lp), d->site = s;
  const int sh = PaneShift(s, d->pane);
  switch (msg) {
    case WM_PANEATTACH:
      d->paneWindow = window;
      FillList(GetDlgItem(window, 878 + sh), 400, 404, false);
      PaneTitle(window, 411);
      EdtUpDnSetup(GetDlgItem(window, 125 + sh), 1, 0, 3599);
      EdtUpDnSetup(GetDlgItem(window, 105 + sh), 0, 1, 180);
      SendMessageA(window, 1038, WPARAM(d->pure), 1);
      // The handler for the type also sends the angle's message, so the angle edit is filled by
      // this call too.
      SendMessageA(window, 1037, WPARAM(d->type), 1);
      return 1;
    case WM_PANEDETACH:
      d->pane = nullptr;
      d->paneWindow = nullptr;
      return 1;
    case 1037:
      d->type = int(unsigned(wp) % 5);
      ShowType(window, sh, d->type);
      SendMessageA(window, 1039, WPARAM(d->angle), 1);
      return 1;
    case 1038:
      d->pure = int(unsigned(wp) % 181);
      d->selfWriting = 1;
      SetDlgItemInt(window, 105 + sh, UINT(d->pure), FALSE);
      d->selfWriting = 0;
      return 1;
    case 1039:
      d->angle = int(wp);
      ShowAngle(window, 125 + sh, d->angle, &d->selfWriting);
      return 1;
    case WM_COMMAND: {
      const int id = int(LOWORD(wp)) - sh;
      if (id == 105 && HIWORD(wp) == EN_CHANGE && !d->selfWriting) {
        BOOL ok = FALSE;
        const UINT v = GetDlgItemInt(window, 105 + sh, &ok, FALSE);
        // An empty or non-numeric field leaves ok false and the old value in force.
        if (ok) d->pure = int(v % 181);
      } else if (id == 125 && HIWORD(wp) == EN_CHANGE && !d->selfWriting) {
        int a = 0;
        if (ReadAngle(window, 125 + sh, &a)) d->angle = a;
      } else if (id == 878 && HIWORD(wp) == CBN_SELCHANGE) {
        SendMessageA(window, 1037, WPARAM(SendDlgItemMessageA(window, 878 + sh, CB_GETCURSEL, 0, 0)), 0);
      }
      return 1;
    }
    case WM_HELP: {
      static const DWORD pairs[] = {878, 16500, 105, 16501, 125, 16502, 0, 0};
      return PaneHelp(s, d->pane, lp, pairs);
    }
  }
  return 0;
}

LVEXPORT int FillRainbowHelp(LVSITE *s, int kind, void *) {
  if (kind == 0 || kind == 2 || kind == 4) LVCallStandardHelp(s, LvThisModule(), 20002);
  return 0;
}

}  // extern "C"

namespace fillfx {
// Both tools share the fragment, method and capability tables, so a change to one of those tables
// affects the gradient and the rainbow alike.
const LVTOOLDESC kGradientTool = {0x210, 110, 10001, 210, WORD(sizeof(GradientData)), 0x78, kGradientFrag, kGradientMethod, kGradientCaps, kGParams, kGradientPanes};
const LVTOOLDESC kRainbowTool = {0x210, 120, 10002, 220, WORD(sizeof(RainbowData)), 0x78, kGradientFrag, kGradientMethod, kGradientCaps, kRParams, kRainbowPanes};
}
