// calctool: the image calculator. One or two whole images (operands), optionally weighted by
// a third (the mask), combined pixel by pixel into a new image: Add, Subtract, Blend,
// Multiply, Lighter, Darker, Difference, Shift and Extract. Runs from its pane's Start button;
// the result opens as a new image.
#include <pserrorbox.h>
#include <psclamp.h>
#include <pspick.h>
#include <psstatus.h>
#include <psworkarea.h>
#include <thumbkit.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "calcdata.h"

using ZkWA2000::WA;
using plugsupport::Clamped;
using namespace calctool;

namespace {

const DWORD kZero[5] = {0, 0, 0, 0, 0};
const DWORD kCaps[5] = {0x10003, 0, 0, 0, 0};
const LVPARAMDEF *const kParams[] = {nullptr};
const LVPANEDEF kPane = {0, 0, 9, 300, 100};
const LVPANEDEF *const kPanes[] = {&kPane, nullptr};
// The record size passes through a WORD, so CalcData must stay below 65536 bytes. Data() later
// asks the host for this record by instance.
const LVTOOLDESC kTool = {0x300, 100, 10000, 200, WORD(sizeof(CalcData)), 0, kZero, kZero, kCaps, kParams, kPanes};

// Gives null for a null instance, and the entry points test the result before they touch the
// record.
CalcData *Data(LVSITE *s, LVTOOLINSTANCE *t) { return t ? static_cast<CalcData *>(LVGetDataAddress(s, t)) : nullptr; }
void Text(UINT id, char *b, int n) {
  if (LoadStringA(LvThisModule(), id, b, n) <= 0) b[0] = 0;
}
// Leaves the string id in the record and returns the general tool error; CalcHelp later hands that
// id to AnswerErrorRequest.
int Fail(CalcData *d, int text) {
  d->errorText = text;
  return LVE_TOOL;
}

// Relies on the enum order: 0 to 6 take two operands, while kShift (7) and kExtract (8) take one.
// The string ids 650 + op and 660 + op follow the same order, so a new operation cannot simply be
// inserted.
bool TwoOperands(int op) { return op >= kAdd && op <= kDifference; }
// useMask keeps its setting while another operation is selected, so test this function and not the
// field alone.
bool MaskInUse(const CalcData *d) { return d->useMask && (d->operation == kBlend || d->operation == kExtract); }
// These two types hold 16-bit levels, one WORD per pixel for 32 and three for 64.
bool Wide(int type) { return type == 32 || type == 64; }
// counts as grey for the result type: grey or 1-bit, or a single channel chosen
bool GreyOperand(int type, int channel, bool wideResult) {
  // Read copies a chosen channel into all three levels, so one level is enough to hold the pixel.
  if (channel != 0) return true;
  // In a 16-bit run an operand of type 8 left on channel 0 does not count as grey, so the result
  // gets three channels. RefreshOperands normally sets such an operand to channel 4, which returns
  // above.
  return type == 1 || (wideResult ? type == 32 : type == 8);
}

// One operand pixel as three levels of the run's depth (an 8-bit operand in a 16-bit run is
// scaled by 256), then its channel choice.
struct Reader {
  int type = 0, channel = 0, scale = 1;
  WAPIX *px = nullptr;
  const PALETTEENTRY *pal = nullptr;
  const BYTE *row = nullptr;
  int y = 0;
  // Run must set y and row before each line. Results are in the order red, green, blue, whatever
  // the storage order. Unscaled 8-bit levels lie in 0..255; scaled by 256 they reach at most
  // 65280.
  void Read(int x, long long c[3]) const {
    long long r = 0, g = 0, b = 0;
    switch (type) {
      case 1: {
        unsigned short v = 0, u1, u2;
        // Types 1 and 2 are fetched pixel by pixel through px, since Run leaves row null for them.
        plugsupport::GetWAPIXPixel(x, y, &v, &u1, &u2, px);
        r = g = b = v ? 255 : 0;
        break;
      }
      case 2: {
        unsigned short v = 0, u1, u2;
        plugsupport::GetWAPIXPixel(x, y, &v, &u1, &u2, px);
        // The mask keeps the index inside the 16 entries that Run loads for this type.
        const PALETTEENTRY &e = pal[v & 15];
        r = e.peRed, g = e.peGreen, b = e.peBlue;
        break;
      }
      case 4: {
        // The palette has 256 entries, so no byte value can index past it.
        const PALETTEENTRY &e = pal[row[x]];
        r = e.peRed, g = e.peGreen, b = e.peBlue;
        break;
      }
      case 8: r = g = b = row[x]; break;
      // Pixels are stored as blue, green, red; type 64 has the same order in WORDs.
      case 16: b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2]; break;
      case 32: {
        WORD v;
        // Copied rather than cast, so the row needs no WORD alignment.
        std::memcpy(&v, row + 2 * size_t(x), 2);
        r = g = b = v;
        break;
      }
      case 64: {
        WORD w[3];
        std::memcpy(w, row + 6 * size_t(x), 6);
        b = w[0], g = w[1], r = w[2];
        break;
      }
    }
    r *= scale, g *= scale, b *= scale;
    switch (channel) {
      case 1: g = b = r; break;
      case 2: r = b = g; break;
      case 3: r = g = b; break;
      // Adding 1 before dividing by 3 rounds to the nearest level: 200, 100, 50 sum to 350, and
      // 351 / 3 gives 117. Three equal levels come back unchanged.
      case 4: r = g = b = (r + g + b + 1) / 3; break;
    }
    c[0] = r, c[1] = g, c[2] = b;
  }
};

// one channel of the result; m is the mask weight on 0..255, top the channel's largest value
long long Formula(const CalcData *d, long long a, long long b, long long m, long long colour, long long top) {
  // Add divides by value, so it is held to at least 1 here as well as where it is read in. The
  // result of this function may fall outside 0..top; Run clamps it before storing.
  const long long P = d->percent, value = std::max(d->value, 1);
  switch (d->operation) {
    // Value is in hundredths: levels 200 and 100 with value 200 give 300 * 100 / 200 = 150, to
    // which the offset is added. Subtract multiplies by the same value instead of dividing.
    case kAdd: return (a + b) * 100 / value + d->offset;
    case kSubtract: return (a - b) * value / 100 + d->offset;
    // A mask weight of 255 gives operand 1 alone and 0 gives operand 2 alone. Without a mask,
    // percent is in tenths: 250 mixes 200 and 100 to (200 * 250 + 100 * 750) / 1000 = 125.
    case kBlend: return MaskInUse(d) ? (a * m + b * (255 - m)) / 255 : (a * P + b * (1000 - P)) / 1000;
    // Dividing by top makes full white neutral: 255 * b / 255 is b, and 128 * 128 / 255 is 64.
    case kMultiply: return a * b / top;
    // Only grey results get here for Lighter and Darker; Run compares colour pixels as a whole.
    case kLighter: return std::max(a, b);
    case kDarker: return std::min(a, b);
    // Scale is in tenths: levels 30 and 50 with scale 25 give 20 * 25 / 10 = 50.
    case kDifference: return std::llabs(a - b) * d->scale / 10;
    case kShift: return a + d->offset;
    // Same mix as Blend, with the foreground colour in the place of operand 2.
    case kExtract: return MaskInUse(d) ? (a * m + colour * (255 - m)) / 255 : (a * P + colour * (1000 - P)) / 1000;
  }
  return a;
}

// Returns 0 when the run may start, otherwise the error from Fail. It also takes the foreground
// colour and stores the operation held to 0..8, on which Run and Formula rely.
int Checks(LVSITE *s, CalcData *d) {
  LVGetForegroundColor(s, &d->foreground);
  const int op = Clamped(d->operation, 0, 8);
  d->operation = op;
  if (MaskInUse(d) && !d->wa[2]) return Fail(d, 504);
  if (TwoOperands(op)) {
    // With two operands, 505 means both are missing and 503 only the second; if only the first is
    // missing, control falls through to 502 below.
    if (!d->wa[0] && !d->wa[1]) return Fail(d, 505);
    if (d->wa[0] && !d->wa[1]) return Fail(d, 503);
  }
  if (!d->wa[0]) return Fail(d, 502);
  const int w = d->wa[0]->GetW(), h = d->wa[0]->GetH();
  if (TwoOperands(op)) {
    // One image may serve as both operands if the channels differ, for example its red minus its
    // green.
    if (d->wa[0] == d->wa[1] && d->channel[0] == d->channel[1]) return Fail(d, 507);
    // Equal sizes let Run use operand 1's width and height for every image it reads.
    if (d->wa[1]->GetW() != w || d->wa[1]->GetH() != h) return Fail(d, 506);
  }
  if (MaskInUse(d) && (d->wa[2]->GetW() != w || d->wa[2]->GetH() != h)) return Fail(d, 506);
  return 0;
}

// Whatever is allocated is stored in the record at once, so the early returns need no cleanup:
// FreeRun takes the result and the progress indicator, CalcEndProcess the operands' px and
// palette. Those two are overwritten here without being freed, so CalcEndProcess has to come
// between two runs.
int Run(LVSITE *s, CalcData *d) {
  if (int e = Checks(s, d)) return e;
  const int op = d->operation;
  const bool two = TwoOperands(op), mask = MaskInUse(d);
  const bool used[3] = {true, two, mask};
  for (int i = 0; i < 3; ++i) {
    d->channel[i] = Clamped(d->channel[i], 0, 4);
    if (!used[i]) continue;
    d->info[i] = plugsupport::GetWAInfo(d->wa[i]);
    d->px[i] = plugsupport::NewWAPIX(d->wa[i], 0);
    // Zeroed memory makes palette entries that are not loaded read as black.
    d->palette[i] = static_cast<PALETTEENTRY *>(std::calloc(256, sizeof(PALETTEENTRY)));
    if (!d->px[i] || !d->palette[i]) return LVE_MEMORY;
    const int t = d->info[i].type;
    if (t == 1 || t == 2 || t == 4) d->wa[i]->GetPaletteEntries(0, WORD(t == 1 ? 2 : t == 2 ? 16 : 256), d->palette[i]);
  }
  const int t1 = d->info[0].type, t2 = two ? d->info[1].type : 0;
  // Only the operands decide the depth; a 16-bit mask on 8-bit operands still gives an 8-bit
  // result.
  const bool wideResult = Wide(t1) || (two && Wide(t2));
  const bool grey = GreyOperand(t1, d->channel[0], wideResult) && (!two || GreyOperand(t2, d->channel[1], wideResult));
  // Two operands of type 8 give type 8; type 8 with a type 16 on channel 0 gives 16; type 32 with
  // that same type 16 gives 64.
  const int type = wideResult ? (grey ? 32 : 64) : (grey ? 8 : 16);
  const long long top = wideResult ? 65535 : 255;
  const int w = d->info[0].width, h = d->info[0].height;
  d->result = plugsupport::NewWA(type, w, h, nullptr);
  if (!d->result) return LVE_MEMORY;
  d->resultInfo = plugsupport::GetWAInfo(d->result);
  d->resultPx = plugsupport::NewWAPIX(d->result, 1);
  if (!d->resultPx) return LVE_MEMORY;
  Reader rd[3];
  for (int i = 0; i < 3; ++i) {
    if (!used[i]) continue;
    rd[i].type = d->info[i].type;
    rd[i].channel = d->channel[i];
    rd[i].px = d->px[i];
    rd[i].pal = d->palette[i];
    // levels of the run's depth: an 8-bit operand in a 16-bit run counts 256 a step; the
    // mask weight is always taken on 0..255
    rd[i].scale = i < 2 && wideResult && !Wide(rd[i].type) ? 256 : 1;
  }
  // The foreground is scaled like an 8-bit operand, so 255 becomes 65280 in a 16-bit run and both
  // meet at the same level.
  const long long colour[3] = {GetRValue(d->foreground) * (wideResult ? 256 : 1),
                               GetGValue(d->foreground) * (wideResult ? 256 : 1),
                               GetBValue(d->foreground) * (wideResult ? 256 : 1)};
  const long long colourGrey = (colour[0] + colour[1] + colour[2] + 1) / 3;
  const bool maskWide = mask && Wide(rd[2].type);
  d->progress = LVOpenProgressIndicator(s, LvThisModule(), 603);
  // Rows run from the highest index down to 0, so the progress figure h - 1 - y rises from 0.
  for (int y = h - 1; y >= 0; --y) {
    for (int i = 0; i < 3; ++i) {
      if (!used[i]) continue;
      rd[i].y = y;
      rd[i].row = nullptr;
      if (rd[i].type != 1 && rd[i].type != 2 && !(rd[i].row = plugsupport::GetAccessToWAPIXRow(y, d->px[i])))
        return LVE_MEMORY;
    }
    BYTE *out = plugsupport::GetWAPIXRow(y, d->resultPx);
    if (!out) return LVE_MEMORY;
    for (int x = 0; x < w; ++x) {
      // b and m start at zero because the grey branch averages them even when no second operand or
      // mask was read.
      long long a[3], b[3] = {}, m[3] = {};
      rd[0].Read(x, a);
      if (two) rd[1].Read(x, b);
      if (mask) {
        rd[2].Read(x, m);
        if (maskWide)
          for (long long &v : m) v >>= 8;  // a 16-bit mask weighs by its high byte
      }
      long long res[3] = {0, 0, 0};
      if (grey) {
        // Where a channel was chosen the three levels are already equal, so this average leaves
        // them as they are.
        const long long g1 = (a[0] + a[1] + a[2] + 1) / 3, g2 = (b[0] + b[1] + b[2] + 1) / 3;
        const long long gm = (m[0] + m[1] + m[2] + 1) / 3;
        // Clamping must come before the narrowing store: a sum of 300 would otherwise wrap to 44
        // in a BYTE.
        res[0] = Clamped(Formula(d, g1, g2, gm, colourGrey, top), 0LL, top);
      } else if (op == kLighter || op == kDarker) {
        // Colour pixels are compared by the sum of their levels and taken whole, so no new colour
        // arises. For Lighter, (200,0,0) against (90,90,90) is 200 against 270 and yields the
        // second pixel, where a maximum per channel would give (200,90,90). On a tie operand 2
        // wins in both operations.
        const long long s1 = a[0] + a[1] + a[2], s2 = b[0] + b[1] + b[2];
        const bool second = op == kLighter ? s1 <= s2 : s2 <= s1;
        for (int c = 0; c < 3; ++c) res[c] = second ? b[c] : a[c];
      } else {
        for (int c = 0; c < 3; ++c) res[c] = Clamped(Formula(d, a[c], b[c], m[c], colour[c], top), 0LL, top);
      }
      // res is in the order red, green, blue, so the colour types store it reversed; the grey
      // types use res[0] only.
      switch (type) {
        case 8: out[x] = BYTE(res[0]); break;
        case 16: out[3 * x] = BYTE(res[2]), out[3 * x + 1] = BYTE(res[1]), out[3 * x + 2] = BYTE(res[0]); break;
        case 32: {
          const WORD v = WORD(res[0]);
          std::memcpy(out + 2 * size_t(x), &v, 2);
          break;
        }
        case 64: {
          const WORD v[3] = {WORD(res[2]), WORD(res[1]), WORD(res[0])};
          std::memcpy(out + 6 * size_t(x), v, 6);
          break;
        }
      }
    }
    // If no indicator could be opened the run goes on without asking for a stop. On a stop the
    // indicator is still open, and FreeRun closes it.
    if (d->progress && LVProcessAbortProc(s, d->progress, h - 1 - y, h)) return LVE_ABORT;
  }
  if (d->progress) LVCloseProgressIndicator(s, d->progress);
  // Zeroed so that FreeRun does not close the indicator a second time.
  d->progress = 0;
  LVCreateNewImage(s, d->result);
  return 0;
}

// May be called repeatedly, since each field is cleared once released; both CalcProcess and
// CalcEndProcess call it. The pixel access goes before the work area it was made on.
void FreeRun(LVSITE *s, CalcData *d) {
  if (d->progress) LVCloseProgressIndicator(s, d->progress);
  d->progress = 0;
  if (d->resultPx) plugsupport::DeleteWAPIX(d->resultPx);
  d->resultPx = nullptr;
  if (d->result) d->result->Release();
  d->result = nullptr;
}


// Instances with an open pane. The hook gets index + 1 as its user value, so 0 can mean that no
// entry was free.
LVTOOLINSTANCE *g_hooked[64] = {};
// The two status bar sources are shared by all instances: the first CalcInit registers them and
// the last CalcTerminate removes them.
int g_instances = 0, g_posSource = 0, g_promptSource = 0;

// Gives back both references of one operand; an empty operand is left as it is.
void DropOperand(LVSITE *s, CalcData *d, int i) {
  if (d->wa[i]) d->wa[i]->Release();
  d->wa[i] = nullptr;
  if (d->object[i]) LVReleaseObj(s, d->object[i]);
  d->object[i] = nullptr;
}

// A pick ends here whether it hits, misses, is cancelled by the right button or is cut off by the
// pane detaching.
void EndPick(LVSITE *s, CalcData *d) {
  EndPickStatus(s, d->paneWindow, g_promptSource, g_posSource);
  d->pickState = 0;
}

// Fills the controls of all three operands from the record; without a pane it does nothing, not
// even the forced channel 4 below.
void RefreshOperands(LVSITE *s, CalcData *d) {
  if (!d->paneWindow || !d->pane) return;
  const int shift = LVGetPaneIDShift(s, d->pane);
  for (int i = 0; i < 3; ++i) {
    SendDlgItemMessageA(d->paneWindow, 203 + i + shift, 1125, reinterpret_cast<WPARAM>(d->wa[i]), 0);
    HWND combo = GetDlgItem(d->paneWindow, 208 + i + shift);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    const bool grey = d->wa[i] && d->wa[i]->GetType() == 8;
    if (grey) d->channel[i] = 4;
    // Strings 604 to 608 stand in channel order, so the list index equals the channel. A type 8
    // image gets only string 608, so its index 0 means channel 4; the WM_COMMAND handler makes the
    // same exception.
    for (UINT id = grey ? 608 : 604; id <= 608; ++id) {
      char b[32];
      Text(id, b, sizeof b);
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(b));
    }
    SendMessageA(combo, CB_SETCURSEL, WPARAM(grey ? 0 : Clamped(d->channel[i], 0, 4)), 0);
  }
}

// the operation's controls: which are enabled, the field's value and label, the formula
void RefreshOperation(LVSITE *s, CalcData *d) {
  // Works from the record alone, so call it after changing operation or useMask. The clamps here
  // limit what is shown and leave the stored numbers as they are.
  if (!d->paneWindow || !d->pane) return;
  const int shift = LVGetPaneIDShift(s, d->pane), op = Clamped(d->operation, 0, 8);
  HWND w = d->paneWindow;
  auto enable = [&](std::initializer_list<int> ids, bool on) {
    for (int id : ids) EnableWindow(GetDlgItem(w, id + shift), on);
  };
  const bool two = TwoOperands(op), maskable = op == kBlend || op == kExtract;
  const bool mask = maskable && d->useMask;
  enable({201, 204, 209}, two);
  enable({211}, maskable);
  enable({202, 205, 210}, mask);
  // One edit field serves value, percent and scale. A mask in use replaces the percentage, so the
  // field is then disabled.
  const bool field = op == kAdd || op == kSubtract || op == kDifference || (maskable && !mask);
  enable({206, 212}, field);
  enable({207, 213}, op == kAdd || op == kSubtract || op == kShift);
  CheckDlgButton(w, 211 + shift, d->useMask ? BST_CHECKED : BST_UNCHECKED);
  char text[32] = {};
  if (op == kAdd || op == kSubtract) {
    // Stored hundredths shown as a factor: 150 appears as 1.50.
    snprintf(text, sizeof text, "%.2f", Clamped(d->value, 100, 200) / 100.0);
    SetDlgItemTextA(w, 206 + shift, "S&cale:");
  } else if (maskable) {
    snprintf(text, sizeof text, "%.1f", Clamped(d->percent, 1, 999) / 10.0);
    SetDlgItemTextA(w, 206 + shift, "Per&cent:");
  } else if (op == kDifference) {
    snprintf(text, sizeof text, "%.1f", Clamped(d->scale, 1, 2559) / 10.0);
    SetDlgItemTextA(w, 206 + shift, "S&cale:");
  }
  if (field) SetDlgItemTextA(w, 212 + shift, text);
  // TRUE makes the control read the UINT as signed, so a negative offset shows with its minus
  // sign.
  if (op == kAdd || op == kSubtract || op == kShift) SetDlgItemInt(w, 213 + shift, UINT(Clamped(d->offset, -255, 255)), TRUE);
  char formula[96];
  // The masked formulas exist for Blend and Extract, ids 672 and 678; the plain ones are 660 to
  // 668.
  Text(UINT(mask ? 670 + op : 660 + op), formula, sizeof formula);
  SetDlgItemTextA(w, 217 + shift, formula);
}

}  // namespace

extern "C" {

LVAPI_C BOOL DllMain(HINSTANCE, DWORD reason, void *) {
  if (reason == DLL_PROCESS_ATTACH) ThumbStart(LvThisModule());
  if (reason == DLL_PROCESS_DETACH) ThumbStop();
  return TRUE;
}

LVEXPORT int ToolEntryPoint(LVSITE *s) { return LVRegisterTool(s, &kTool); }

LVEXPORT int CalcInit(LVSITE *s, LVTOOLINSTANCE *t) {
  CalcData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  // Read as unsigned so that one comparison catches both ends: a stored -1 becomes a huge number
  // and, like 9, ends as 8.
  const unsigned op = unsigned(LVGetProfileInt(s, "Calculator", "Operation", 0));
  d->operation = op > 8 ? 8 : int(op);
  d->value = LVGetProfileInt(s, "Calculator", "Value", 100);
  d->scale = LVGetProfileInt(s, "Calculator", "Scale", 10);
  d->offset = LVGetProfileInt(s, "Calculator", "Offset", 0);
  d->percent = LVGetProfileInt(s, "Calculator", "Percent", 500);
  // Add divides by Value: a settings file holding 0 (or less) is held to 1
  d->value = std::max(d->value, 1);
  d->site = s;
  if (g_instances++ == 0) {
    g_posSource = LVRegisterSBSource(s, 0, 1, 1);
    g_promptSource = LVRegisterSBSource(s, 1, 1, 1);
  }
  return 0;
}

// Returns before the count drops when there is no record, matching CalcInit, which does not count
// such an instance either. The profile names must stay the same as those read there.
LVEXPORT int CalcTerminate(LVSITE *s, LVTOOLINSTANCE *t) {
  CalcData *d = Data(s, t);
  if (!d) return 0;
  if (--g_instances == 0) {
    LVUnregisterSBSource(s, g_posSource);
    LVUnregisterSBSource(s, g_promptSource);
  }
  for (int i = 0; i < 3; ++i) {
    if (d->object[i]) LVReleaseObj(s, d->object[i]);
    d->object[i] = nullptr;
    if (d->wa[i]) d->wa[i]->Release();
    d->wa[i] = nullptr;
  }
  LVWriteProfileInt(s, "Calculator", "Operation", d->operation);
  LVWriteProfileInt(s, "Calculator", "Value", d->value);
  LVWriteProfileInt(s, "Calculator", "Scale", d->scale);
  LVWriteProfileInt(s, "Calculator", "Offset", d->offset);
  LVWriteProfileInt(s, "Calculator", "Percent", d->percent);
  return 0;
}

LVEXPORT int CalcSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value) {
  return LVDefSetParameter(s, t, id, index, value);
}

LVEXPORT int CalcProcess(LVSITE *s, LVTOOLINSTANCE *t) {
  CalcData *d = Data(s, t);
  if (!d) return LVE_NOTOOL;
  const int r = Run(s, d);
  // The operands' px and palette stay allocated after this, until CalcEndProcess.
  FreeRun(s, d);  // the result is released after LVCreateNewImage, or on failure and stop
  return r;
}

LVEXPORT int CalcEndProcess(LVSITE *s, LVTOOLINSTANCE *t) {
  CalcData *d = Data(s, t);
  if (!d) return 0;
  FreeRun(s, d);
  for (int i = 0; i < 3; ++i) {
    if (d->px[i]) plugsupport::DeleteWAPIX(d->px[i]);
    d->px[i] = nullptr;
    std::free(d->palette[i]);
    d->palette[i] = nullptr;
  }
  return 0;
}

LVEXPORT int CalcHelp(LVSITE *s, int code, void *argument) {
  switch (code) {
    case 0:
    case 2:
    case 4: return LVCallStandardHelp(s, LvThisModule(), 20000);
    case 10:
    // Only for codes 10 and 11 is the argument taken as an instance.
    case 11: {
      CalcData *d = Data(s, static_cast<LVTOOLINSTANCE *>(argument));
      if (!d) return 0;
      return AnswerErrorRequest(s, LvThisModule(), code, &d->errorText);
    }
  }
  return -1;
}

// Keeps the operands in step with the open images. The user value leads back to the instance
// through g_hooked; 0 or a cleared entry yields no record and the message passes with 2.
LVEXPORT int CalcHookProc(LVSITE *s, MSG *msg, DWORD user, int *) {
  LVTOOLINSTANCE *t = user >= 1 && user <= 64 ? g_hooked[user - 1] : nullptr;
  CalcData *d = Data(s, t);
  if (!d || !msg) return 2;
  if (msg->message == 0x4C8 || msg->message == 0x4C9) return 1;
  bool changed = false;
  if (msg->message == WM_DESTROY) {
    for (int i = 0; i < 3; ++i) {
      // The operand is kept if the search finds another window for its work area, either first or
      // after the one being destroyed.
      if (!d->wa[i] || LVSearchWAImageWnd(s, d->wa[i], nullptr, 0) != msg->hwnd ||
          LVSearchWAImageWnd(s, d->wa[i], msg->hwnd, 0))
        continue;
      DropOperand(s, d, i);
      changed = true;
    }
  } else if (msg->message == 0x4DD && (msg->wParam == 0 || msg->wParam == 2)) {
    void *doc = LVGetImageObj(s, msg->hwnd);
    // No break after a match, because one image may fill several operands and each needs its own
    // work area reference. If no new area is obtained, the old one stays.
    for (int i = 0; i < 3 && doc; ++i) {
      if (d->object[i] != doc) continue;
      if (WA *wa = LVGetImageWA(s, msg->hwnd, 0)) {
        if (d->wa[i]) d->wa[i]->Release();
        d->wa[i] = wa;
        d->info[i] = plugsupport::GetWAInfo(wa);
        changed = true;
      }
    }
    // Balances LVGetImageObj above; the operands keep their own object references.
    if (doc) LVReleaseObj(s, doc);
  }
  if (changed) RefreshOperands(s, d);
  return 2;
}

LVEXPORT INT_PTR CalcDlgProc(LVSITE *s, HWND window, LVTUNERDATA *user, UINT msg, WPARAM wp, LPARAM lp) {
  LVTOOLINSTANCE *t = user ? user->tool : nullptr;
  CalcData *d = Data(s, t);
  if (!d) return 0;
  // Control ids are offset by this shift, which is known only once a pane is stored. It is
  // therefore 0 on the first attach, and that branch asks for it again.
  const int shift = d->pane ? LVGetPaneIDShift(s, d->pane) : 0;
  switch (msg) {
    case WM_PANEATTACH: {
      // Both must be stored before the refresh calls below, which return at once without them.
      d->pane = reinterpret_cast<LVPANEGROUP *>(lp);
      d->paneWindow = window;
      DWORD slot = 0;
      // Takes the first free entry; the loop stops as soon as slot is no longer 0.
      for (DWORD i = 0; i < 64 && !slot; ++i)
        if (!g_hooked[i]) g_hooked[i] = t, slot = i + 1;
      LVHOOKDESC hook = {CalcHookProc, slot, 0x1004, LvThisModule()};
      d->hook = LVSetLVHook(s, &hook);
      const int sh = LVGetPaneIDShift(s, d->pane);
      HWND ops = GetDlgItem(window, 215 + sh);
      SendMessageA(ops, CB_RESETCONTENT, 0, 0);
      // Added in enum order, so the list index is the operation number.
      for (UINT id = 650; id <= 658; ++id) {
        char b[64];
        Text(id, b, sizeof b);
        SendMessageA(ops, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(b));
      }
      SendMessageA(ops, CB_SETCURSEL, WPARAM(Clamped(d->operation, 0, 8)), 0);
      char title[64];
      Text(100, title, sizeof title);
      SendMessageA(window, 1255, 1, reinterpret_cast<LPARAM>(title));
      RefreshOperands(s, d);
      RefreshOperation(s, d);
      return 1;
    }
    case WM_PANEDETACH:
      // Must come before paneWindow is cleared, as EndPick passes that window on.
      if (d->pickState) EndPick(s, d);
      if (d->hook) LVRemoveLVHook(s, d->hook);
      d->hook = nullptr;
      for (LVTOOLINSTANCE *&h : g_hooked)
        if (h == t) h = nullptr;
      d->pane = nullptr;
      d->paneWindow = nullptr;
      return 1;
    case WM_COMMAND: {
      if (!d->pane) return 0;
      const int id = int(LOWORD(wp)) - shift, code = HIWORD(wp);
      switch (id) {
        case 203:
        case 204:
        case 205: {
          // With the mouse captured, the click on an image window arrives at this pane as
          // WM_LBUTTONDOWN.
          SetCapture(window);
          const int which = id - 203;
          // Gives 5 for operand 1, 6 for operand 2 and 4 for the mask.
          d->pickState = 4 | (which == 0 ? 1 : which == 1 ? 2 : 0);
          SetCursor(LoadCursorA(nullptr, IDC_CROSS));
          char text[128];
          Text(UINT(600 + which), text, sizeof text);
          LVSetSBMessage(s, g_promptSource, text);
          return 1;
        }
        case 208:
        case 209:
        case 210:
          if (code == CBN_SELCHANGE) {
            const int i = id - 208;
            const LRESULT sel = SendMessageA(GetDlgItem(window, id + shift), CB_GETCURSEL, 0, 0);
            if (d->wa[i] && d->wa[i]->GetType() == 8) d->channel[i] = 4;
            else if (sel != CB_ERR) d->channel[i] = Clamped(int(sel), 0, 4);
          }
          return 1;
        case 211:
          d->useMask = IsDlgButtonChecked(window, 211 + shift) == BST_CHECKED;
          RefreshOperation(s, d);
          return 1;
        case 212:
          if (code == EN_KILLFOCUS) {
            char text[32] = {};
            GetDlgItemTextA(window, 212 + shift, text, sizeof text);
            const double x = std::strtod(text, nullptr);
            // Limited before the conversion, since turning a double beyond the range of int into
            // an int is undefined.
            auto held = [](double v) { return int(std::clamp(v, -2e9, 2e9)); };
            switch (d->operation) {
              case kAdd:
              // Typing 1.5 stores 150; text without a number reads as 0 and is raised to 1.
              case kSubtract: d->value = std::max(held(x * 100), 1); break;
              case kBlend:
              case kExtract: d->percent = held(x * 10); break;
              case kDifference: d->scale = held(x * 10); break;
            }
          }
          return 1;
        case 213:
          if (code == EN_KILLFOCUS && (d->operation == kAdd || d->operation == kSubtract || d->operation == kShift)) {
            char text[32] = {};
            GetDlgItemTextA(window, 213 + shift, text, sizeof text);
            // Text without a number gives 0.
            d->offset = int(std::clamp(std::strtol(text, nullptr, 10), -255L, 255L));
          }
          return 1;
        case 215:
          if (code == CBN_SELCHANGE) {
            const LRESULT sel = SendMessageA(GetDlgItem(window, 215 + shift), CB_GETCURSEL, 0, 0);
            if (sel != CB_ERR) d->operation = Clamped(int(sel), 0, 8);
            RefreshOperation(s, d);
          }
          return 1;
        case 216: {
          const int r = LVToolExecute(s, t, 0, 2, nullptr, nullptr);
          if (r) LVPrintError(s, r, t);
          return 1;
        }
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!(d->pickState & 4)) return 0;
      ShowPickPosition(s, window, lp, g_posSource);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (!(d->pickState & 4)) return 0;
      HWND w = PickImageWindowAt(s, window, lp);
      if (!w) {
        MessageBeep(0xFFFFFFFF);
        // Set before LVPrintError, so that the text lookup for LVE_TOOL finds this id and not one
        // from an earlier failure.
        d->errorText = 501;
        LVPrintError(s, LVE_TOOL, t);
        EndPick(s, d);
        return 1;
      }
      const int i = (d->pickState & 1) ? 0 : (d->pickState & 2) ? 1 : 2;
      // The new references are taken before DropOperand gives back the old ones, so picking the
      // same image again never leaves it without a reference from here.
      WA *wa = LVGetImageWA(s, w, 0);
      void *doc = LVGetImageObj(s, w);  // the reference it comes with is the operand's
      DropOperand(s, d, i);
      d->wa[i] = wa;
      d->object[i] = doc;
      if (wa) d->info[i] = plugsupport::GetWAInfo(wa);
      EndPick(s, d);
      RefreshOperands(s, d);
      return 1;
    }
    case WM_RBUTTONDOWN:
      if (!(d->pickState & 4)) return 0;
      // Cancels the pick and leaves the operand as it was.
      EndPick(s, d);
      return 1;
  }
  return 0;
}

}  // extern "C"
