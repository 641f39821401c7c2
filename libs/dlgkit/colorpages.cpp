// The channel pages of the tabbed Select Color window: "HVS" and "RGB" (a colour plane on
// the image control with a slider for the third channel and a sample) and "HVS digits" and
// "RGB digits" (three sliders and three number fields). One procedure serves the four; a
// process-wide layout set by the window says what each control shows.
#include <win/commctrl.h>

#include <cstdio>
#include <new>

#include "colormodel.h"
#include "selcolorwnd.h"

namespace dlgkit {

namespace {

using ZkWA2000::WA;

enum { kPlane = 2101, kSample = 2102, kSlider = 2122 };
const char kProp[] = "STATUS";

// One per page window, hung on it as a property from WM_INITDIALOG to WM_DESTROY. The kinds record
// what was last applied from the layout, with -1 for nothing yet; sliderKind[i] belongs to control
// 2122 + i.
struct ColorPageState {
  int planeKind;
  int sliderKind[4];  // 2122..2125
  int digitKind[2];   // groups 1 and 2
  COLORREF colour;
  HWND owner;
};

ColorPageState *StateOf(HWND page) { return static_cast<ColorPageState *>(GetPropA(page, kProp)); }

void Hsv(COLORREF c, int &h, int &s, int &v) { RgbToHsv(GetRValue(c), GetGValue(c), GetBValue(c), h, s, v); }
// The channels start at 0 because HsvToRgb leaves its outputs alone for a hue outside 0..1536;
// with saturation above 0 such a hue gives black here.
COLORREF FromHsv(int h, int s, int v) {
  int r = 0, g = 0, b = 0;
  HsvToRgb(h, s, v, r, g, b);
  return RGB(r, g, b);
}
int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Digit groups: fields and labels by group 0 (ids 2129..2131) and 1 (2126..2128).
const int kFields[2][3] = {{2129, 2130, 2131}, {2126, 2127, 2128}};
// Label i names field i of the same group, in the order DigitValues fills and ColorFromDigits
// reads.
const int kLabels[2][3] = {{2116, 2117, 2118}, {2110, 2111, 2112}};
int GroupOf(int id) { return id >= 2129 && id <= 2131 ? 0 : id >= 2126 && id <= 2128 ? 1 : -1; }

// A 24-bit picture of w x h for a plane kind (6 hue across and saturation up, 9 red across
// and green up); other kinds leave it as made. Null when it cannot be made.
WA *BuildColorPlane(int w, int h, int kind) {
  if (w <= 0 || h <= 0) return nullptr;
  WA *wa = new WA(16, w, h, nullptr, true);
  if (!wa) return nullptr;
  // A constructor cannot return a failure, so a picture whose size differs from the one asked for
  // counts as not made.
  if (wa->GetW() != w || wa->GetH() != h) {
    wa->Release();
    return nullptr;
  }
  if (kind == 6 || kind == 9) {
    WAPIX pix(wa, 1);
    for (int y = 0; y < h; ++y) {
      BYTE *row = pix.GetAccessToRow(y);
      if (!row) continue;
      for (int x = 0; x < w; ++x) {
        int r = 0, g = 0, b = 0;
        // Both scales stop short of their end: with w = 256, x = 128 gives hue 768 and x = 255
        // gives 1530, so the right edge does not wrap back to hue 0. Row 0 has saturation 0 and is
        // plain white.
        if (kind == 6) HsvToRgb(x * 1536 / w, y * 256 / h, 255, r, g, b);
        else r = x * 256 / w, g = y * 256 / h;
        // Pixels lie in memory as blue, green, red.
        row[3 * x] = BYTE(b), row[3 * x + 1] = BYTE(g), row[3 * x + 2] = BYTE(r);
      }
    }
  }
  return wa;
}

// The page owns the plane's image. The old one is taken off the control before its release, so the
// control does not keep a pointer to it. If no new picture can be made, the plane stays without
// one.
void ReplacePlaneImage(HWND plane, int kind) {
  if (WA *old = reinterpret_cast<WA *>(SendMessageA(plane, DIBCTL_GETIMAGE, 0, 0))) {
    SendMessageA(plane, DIBCTL_SETIMAGE, 0, 0);
    old->Release();
  }
  RECT r;
  GetClientRect(plane, &r);
  if (WA *wa = BuildColorPlane(r.right, r.bottom, kind)) SendMessageA(plane, DIBCTL_SETIMAGE, reinterpret_cast<WPARAM>(wa), 0);
}

// Gives a slider its end colours, range, position and kind in one go; a control the page lacks is
// skipped. UpdateSlider does the smaller job of following a colour change afterwards.
void SetupSlider(HWND page, int id, int kind, COLORREF c) {
  HWND s = GetDlgItem(page, id);
  if (!s) return;
  int h, sat, v;
  Hsv(c, h, sat, v);
  // Sliders 2123..2125 start with gradients of the pure colour instead of the current one; hue
  // 1536 is converted as 0, which is red.
  if (id != kSlider) h = 1536, sat = 255, v = 255;
  COLORREF from = 0, to = 0;
  int hi = 255, pos = 0;
  switch (kind) {
    case 0: to = RGB(255, 0, 0), pos = GetRValue(c); break;
    case 1: to = RGB(0, 255, 0), pos = GetGValue(c); break;
    case 2: to = RGB(0, 0, 255), pos = GetBValue(c); break;
    // The position must come from the colour itself, so it is split again: h, sat and v may have
    // been replaced above. This slider counts degrees, so its range ends at 360 instead of 255.
    case 3: {
      from = FromHsv(0, sat, v), to = FromHsv(768, sat, v), hi = 360;
      int ch, cs, cv;
      Hsv(c, ch, cs, cv);
      pos = HueToDegrees(ch);
      break;
    }
    case 4: {
      from = FromHsv(h, sat, 0), to = FromHsv(h, sat, 255);
      int ch, cs, cv;
      Hsv(c, ch, cs, cv);
      pos = cv;
      break;
    }
    default: {
      from = FromHsv(h, 0, v), to = FromHsv(h, 255, v);
      int ch, cs, cv;
      Hsv(c, ch, cs, cv);
      pos = cs;
      break;
    }
  }
  SendMessageA(s, SCRL_SETFROMCOLOR, 0, LPARAM(from));
  SendMessageA(s, SCRL_SETTOCOLOR, 0, LPARAM(to));
  SendMessageA(s, SCRL_SETRANGE, 0, MAKELONG(0, hi));
  SendMessageA(s, SCRL_SETPOS, WPARAM(pos), 0);
  SendMessageA(s, SCRL_SETKIND, WPARAM(kind), 0);
}

// Kinds 4 and 5 get new end colours as well as a position, since their gradients depend on the
// other two channels. The red, green, blue and hue gradients keep their ends. A kind of -1 changes
// nothing.
void UpdateSlider(HWND page, int id, int kind, COLORREF c) {
  HWND s = GetDlgItem(page, id);
  if (!s) return;
  int h, sat, v;
  Hsv(c, h, sat, v);
  switch (kind) {
    case 0: SendMessageA(s, SCRL_SETPOS, GetRValue(c), 0); break;
    case 1: SendMessageA(s, SCRL_SETPOS, GetGValue(c), 0); break;
    case 2: SendMessageA(s, SCRL_SETPOS, GetBValue(c), 0); break;
    case 3: SendMessageA(s, SCRL_SETPOS, WPARAM(HueToDegrees(h)), 0); break;
    case 4:
      SendMessageA(s, SCRL_SETFROMCOLOR, 0, LPARAM(FromHsv(h, sat, 0)));
      SendMessageA(s, SCRL_SETTOCOLOR, 0, LPARAM(FromHsv(h, sat, 255)));
      SendMessageA(s, SCRL_SETPOS, WPARAM(v), 0);
      break;
    case 5:
      SendMessageA(s, SCRL_SETFROMCOLOR, 0, LPARAM(FromHsv(h, 0, v)));
      SendMessageA(s, SCRL_SETTOCOLOR, 0, LPARAM(FromHsv(h, 255, v)));
      SendMessageA(s, SCRL_SETPOS, WPARAM(sat), 0);
      break;
    default: break;
  }
}

// Kind 12 gives hue in degrees, then value, then saturation; note that value comes before
// saturation. Other kinds give red, green, blue.
void DigitValues(int kind, COLORREF c, UINT out[3]) {
  if (kind == 12) {
    int h, s, v;
    Hsv(c, h, s, v);
    out[0] = UINT(HueToDegrees(h)), out[1] = UINT(v), out[2] = UINT(s);
  } else {
    out[0] = GetRValue(c), out[1] = GetGValue(c), out[2] = GetBValue(c);
  }
}

// The excluded field keeps the text the user typed; -1 matches no field. Fields the page does not
// have are passed over.
void UpdateDigits(HWND page, int group, int kind, COLORREF c, int excluded) {
  UINT v[3];
  DigitValues(kind, c, v);
  for (int i = 0; i < 3; ++i)
    if (kFields[group][i] != excluded && GetDlgItem(page, kFields[group][i]))
      SetDlgItemInt(page, kFields[group][i], v[i], FALSE);
}

void SetDigitKind(HWND page, int group, int kind, COLORREF c) {
  static const char *const kHsv[3] = {"Hue", "Value", "Sat"}, *const kRgb[3] = {"Red", "Green", "Blue"};
  for (int i = 0; i < 3; ++i)
    if (HWND l = GetDlgItem(page, kLabels[group][i])) SetWindowTextA(l, kind == 12 ? kHsv[i] : kRgb[i]);
  UpdateDigits(page, group, kind, c, -1);
}

// Layout entry 0 is the plane kind, 1..4 are the slider kinds and 5..6 the digit groups. Entries
// equal to the stored state are skipped, so an unchanged plane is not rebuilt.
void ApplyLayout(HWND page, ColorPageState *st) {
  const int *lay = Tabbed().layout;
  HWND plane = GetDlgItem(page, kPlane);
  if (plane && lay[0] != st->planeKind) {
    ReplacePlaneImage(plane, lay[0]);
    st->planeKind = lay[0];
    InvalidateRect(plane, nullptr, TRUE);
    UpdateWindow(plane);
    SendMessageA(plane, DIBCTL_SETRADIUS, 0, 0);
  }
  for (int i = 0; i < 4; ++i) {
    const int id = kSlider + i;
    // A missing slider keeps kind -1, and ColorFromChannel and ColorFromPlane then return their
    // colour unchanged.
    if (lay[1 + i] == st->sliderKind[i] || !GetDlgItem(page, id)) continue;
    SetupSlider(page, id, lay[1 + i], st->colour);
    st->sliderKind[i] = lay[1 + i];
    InvalidateRect(GetDlgItem(page, id), nullptr, TRUE);
  }
  for (int g = 0; g < 2; ++g) {
    if (lay[5 + g] == st->digitKind[g]) continue;
    SetDigitKind(page, g, lay[5 + g], st->colour);
    st->digitKind[g] = lay[5 + g];
  }
}

// Common end of every colour change on a page. The excluded id is the control the change came
// from, or -1; notify is set for changes made by the user and clear for those set from outside.
void SetPageColor(HWND page, COLORREF c, int excluded, bool notify) {
  ColorPageState *st = StateOf(page);
  c &= 0xFFFFFF;
  if (HWND plane = GetDlgItem(page, kPlane)) SendMessageA(plane, DIBCTL_SETCOLOR, 0, LPARAM(c));
  if (HWND sample = GetDlgItem(page, kSample)) SendMessageA(sample, WM_USER, 0, LPARAM(c));
  if (st) {
    for (int i = 0; i < 4; ++i) {
      const int id = kSlider + i;
      // After a pick on the plane the first slider is left alone too: ColorFromPlane used its
      // position as the third channel and has already renewed its gradient, and rounding through
      // RGB could shift it.
      if (id == excluded || (id == kSlider && excluded == kPlane)) continue;
      UpdateSlider(page, id, st->sliderKind[i], c);
    }
    for (int g = 0; g < 2; ++g) UpdateDigits(page, g, st->digitKind[g], c, excluded);
    // Stored before the owner is told, so an owner that answers with SELCOLOR_GETCOLOR reads the
    // new colour.
    st->colour = c;
    if (notify && st->owner && IsWindow(st->owner)) SendMessageA(st->owner, SELCOLOR_CHOSEN, 0, LPARAM(c));
  }
  // Kept even without page state; the next page to be initialised starts from this colour.
  Tabbed().last = c;
}

// Replaces one channel of the stored colour and keeps the others. Hue and saturation are derived
// from RGB again each time, so raising the value from black gives a grey.
COLORREF ColorFromChannel(ColorPageState *st, int index, int pos) {
  const COLORREF c = st->colour;
  int h, s, v;
  Hsv(c, h, s, v);
  const int p8 = Clamp(pos, 0, 255);
  switch (st->sliderKind[index]) {
    case 0: return RGB(p8, GetGValue(c), GetBValue(c));
    case 1: return RGB(GetRValue(c), p8, GetBValue(c));
    case 2: return RGB(GetRValue(c), GetGValue(c), p8);
    // From pure red, position 120 gives hue 120 * 1536 / 360 = 512, which converts to RGB(0, 255,
    // 0).
    case 3: return FromHsv(DegreesToHue(Clamp(pos, 0, 360)), s, v);
    case 4: return FromHsv(h, s, p8);
    case 5: return FromHsv(h, p8, v);
    default: return c;
  }
}

// The plane supplies two channels and the first slider the third, so the slider's kind decides
// which channel of the picked colour is overwritten.
COLORREF ColorFromPlane(HWND page, ColorPageState *st) {
  const COLORREF picked = COLORREF(SendDlgItemMessageA(page, kPlane, DIBCTL_GETCOLOR, 0, 0)) & 0xFFFFFF;
  HWND slider = GetDlgItem(page, kSlider);
  const int pos = slider ? int(SendMessageA(slider, SCRL_GETPOS, 0, 0)) : 0;
  const int p8 = Clamp(pos, 0, 255);
  int h, s, v;
  Hsv(picked, h, s, v);
  switch (st->sliderKind[0]) {
    case 0: return RGB(p8, GetGValue(picked), GetBValue(picked));
    case 1: return RGB(GetRValue(picked), p8, GetBValue(picked));
    case 2: return RGB(GetRValue(picked), GetGValue(picked), p8);
    case 3: return FromHsv(DegreesToHue(Clamp(pos, 0, 360)), s, v);
    case 4:
      // The gradient is renewed here because SetPageColor skips this slider when the plane is the
      // source.
      if (slider) {
        SendMessageA(slider, SCRL_SETFROMCOLOR, 0, LPARAM(FromHsv(h, s, 0)));
        SendMessageA(slider, SCRL_SETTOCOLOR, 0, LPARAM(FromHsv(h, s, 255)));
      }
      return FromHsv(h, s, p8);
    case 5:
      if (slider) {
        SendMessageA(slider, SCRL_SETFROMCOLOR, 0, LPARAM(FromHsv(h, 0, v)));
        SendMessageA(slider, SCRL_SETTOCOLOR, 0, LPARAM(FromHsv(h, 255, v)));
      }
      return FromHsv(h, p8, v);
    default: return picked;
  }
}

// Reads the whole group to which the field belongs. One empty or unreadable field fails the group,
// leaves out untouched and makes the caller beep; numbers that are too large are clamped instead.
bool ColorFromDigits(HWND page, ColorPageState *st, int id, COLORREF &out) {
  const int g = GroupOf(id);
  if (g < 0 || !st) return false;
  int n[3];
  for (int i = 0; i < 3; ++i) {
    BOOL ok = FALSE;
    n[i] = int(GetDlgItemInt(page, kFields[g][i], &ok, FALSE));
    if (!ok) return false;
  }
  if (st->digitKind[g] == 12) {
    // The fields hold hue, value, saturation, so n[2] goes before n[1]. Fields 240, 200, 128 give
    // hue 1024, saturation 128, value 200 and so RGB(100, 100, 200).
    out = FromHsv(DegreesToHue(Clamp(n[0], 0, 360)), Clamp(n[2], 0, 255), Clamp(n[1], 0, 255));
  } else {
    out = RGB(Clamp(n[0], 0, 255), Clamp(n[1], 0, 255), Clamp(n[2], 0, 255));
  }
  return true;
}

// The help contexts depend on the tab selected in the parent, since the same control ids serve
// several pages. The four arrays run in parallel, so an entry must be added to each at the same
// index.
void ChannelHelp(HWND page, const HELPINFO *info) {
  HWND tab = GetDlgItem(GetParent(page), 10000);
  const int sel = tab ? int(SendMessageA(tab, TCM_GETCURSEL, 0, 0)) : 0;
  static const int kIds[8] = {2101, 2129, 2130, 2131, 2123, 2124, 2125, 2122};
  static const int kTab0[8] = {4001, 4003, 4005, 4007, 4009, 4011, 4013, 4015};
  static const int kTab2[8] = {4000, 4002, 4004, 4006, 4008, 4010, 4012, 4014};
  static const int kOther[8] = {4000, 4003, 4005, 4007, 4009, 4011, 4013, 4014};
  const int *ctx = sel == 0 ? kTab0 : sel == 2 ? kTab2 : kOther;
  int table[8][2];
  for (int i = 0; i < 8; ++i) table[i][0] = kIds[i], table[i][1] = ctx[i];
  PageHelp(info, table, 8);
}

}  // namespace

// State is missing before WM_INITDIALOG and after WM_DESTROY, and messages do arrive at such
// times, so the branches test st before using it.
INT_PTR CALLBACK ColorPageProc(HWND page, UINT m, WPARAM wp, LPARAM lp) {
  ColorPageState *st = StateOf(page);
  switch (m) {
    case WM_INITDIALOG: {
      if (!st) {
        st = new (std::nothrow) ColorPageState{};
        if (!st) return 0;
        SetPropA(page, kProp, st);
      }
      st->owner = Tabbed().owner;
      if (HWND plane = GetDlgItem(page, kPlane)) {
        SendMessageA(plane, DIBCTL_LOCKPAINT, 0, 0);
        ReplacePlaneImage(plane, 0);
        SendMessageA(plane, DIBCTL_PICKMODE, 0, 0);
      }
      // No kind equals -1, so ApplyLayout sets up whatever the layout asks for. It works with
      // colour 0 at first; SetPageColor then brings in the last colour, without a message to the
      // owner.
      st->planeKind = -1;
      for (int &k : st->sliderKind) k = -1;
      for (int &k : st->digitKind) k = -1;
      ApplyLayout(page, st);
      SetPageColor(page, Tabbed().last, -1, false);
      SetWindowPos(page, nullptr, Tabbed().pageArea.left, Tabbed().pageArea.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    // No notice goes out for a colour set from outside, which keeps an owner that sets colours
    // from being called back for its own change.
    case SELCOLOR_SETCOLOR:
      SetPageColor(page, COLORREF(lp), -1, false);
      return 1;
    case SELCOLOR_GETCOLOR:
      if (lp && st) *reinterpret_cast<DWORD *>(lp) = st->colour;
      return 1;
    case SELCOLOR_SETOWNER:
      if (st) st->owner = reinterpret_cast<HWND>(wp);
      // Also stored process-wide, because pages initialised later take their owner from there.
      Tabbed().owner = reinterpret_cast<HWND>(wp);
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wp), code = HIWORD(wp);
      if (!st) return 0;
      if (id == kPlane && code == 0) {
        SetPageColor(page, ColorFromPlane(page, st), kPlane, true);
        return 0;
      }
      // Numbers count when the field loses the focus, so half-typed ones are not applied and the
      // texts written by UpdateDigits do not start another change.
      if (code == EN_KILLFOCUS && id >= 2126 && id <= 2131) {
        COLORREF c;
        if (ColorFromDigits(page, st, id, c)) SetPageColor(page, c, id, true);
        else MessageBeep(UINT(-1));
      }
      return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
      if (!st) return 0;
      // A vertical scroll is taken to come from slider 2122; horizontal ones are matched by window
      // handle to 2123..2125, and a stranger is ignored.
      int index = 0;
      if (m == WM_HSCROLL) {
        index = -1;
        for (int i = 1; i < 4; ++i)
          if (GetDlgItem(page, kSlider + i) == reinterpret_cast<HWND>(lp)) index = i;
        if (index < 0) return 0;
      }
      if (LOWORD(wp) == SB_THUMBTRACK) return 0;  // the colour follows the release
      SetPageColor(page, ColorFromChannel(st, index, HIWORD(wp)), kSlider + index, true);
      return 0;
    }
    case WM_HELP:
      ChannelHelp(page, reinterpret_cast<const HELPINFO *>(lp));
      return 1;
    case WM_DESTROY:
      // The children still exist while the parent handles WM_DESTROY, so this is the time to take
      // the image back from the plane and release it.
      if (HWND plane = GetDlgItem(page, kPlane))
        if (WA *wa = reinterpret_cast<WA *>(SendMessageA(plane, DIBCTL_GETIMAGE, 0, 0))) {
          SendMessageA(plane, DIBCTL_SETIMAGE, 0, 0);
          wa->Release();
        }
      delete st;
      RemovePropA(page, kProp);
      return 0;
  }
  return 0;
}

}  // namespace dlgkit
