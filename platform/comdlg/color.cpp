// The colour dialog: basic and custom colours, a hue and saturation field with a
// luminosity bar, and edits for red, green, blue, hue, saturation and luminosity (the
// last three on the 0..240 scale). "commdlg_ColorOK" asks the hook before the dialog
// closes; "commdlg_SetRGBColor" sets the colour shown.
#include "comdlg_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kHlsMax = 240;
constexpr WORD kUndefinedHue = kHlsMax * 2 / 3;  // the hue shown for greys

// Index i is drawn in column i % 8 of row i / 8, and Click uses the same index, so a change of the
// count needs the 8 by 6 grid changed in both places.
const COLORREF kBasic[48] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255),
};

int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// current is the colour handed back; hue, lum and sat are kept beside it because a grey, black or
// white cannot give its hue back. Code that changes one side must derive the other and call
// ShowValues.
struct ColorDialog : cdlg::Dialog {
  CHOOSECOLORA *cc = nullptr;
  COLORREF current = 0;
  WORD hue = kUndefinedHue, lum = 0, sat = 0;
  // A working copy, copied back to the caller's array when OK is pressed and not as cells change.
  COLORREF custom[16];
  int customNext = 0;
  bool full = false;
  // Set while the code itself writes an edit. SetDlgItemInt makes the edit send EN_CHANGE at once,
  // and without this flag the handler would recompute the colour from edits that are half old and
  // half new.
  bool updating = false;
  UINT okMessage = 0, setRgbMessage = 0;
  HBITMAP rainbow = nullptr;

  ~ColorDialog() override {
    if (rainbow) DeleteObject(rainbow);
  }

  RECT Place(HWND dlg, int id) {
    RECT r{};
    HWND c = GetDlgItem(dlg, id);
    if (!c) return r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&r), 2);
    return r;
  }
  // Each cell gives up 3 pixels on the right and bottom as a gap. In an area 160 wide with 8
  // columns the step is 20, so cell 9 is column 1 of row 1 and spans 20 to 37.
  static RECT Cell(const RECT &area, int cols, int rows, int i) {
    int w = (area.right - area.left) / cols, h = (area.bottom - area.top) / rows;
    RECT c{area.left + (i % cols) * w, area.top + (i / cols) * h, 0, 0};
    c.right = c.left + w - 3;
    c.bottom = c.top + h - 3;
    return c;
  }
  // The inverse of Cell, gaps included. Where the width does not divide evenly the rest belongs to
  // no cell: at 165 wide the step is 20, and x = 162 gives column 8, answered as -1.
  static int CellAt(const RECT &area, int cols, int rows, POINT p) {
    if (!PtInRect(&area, p)) return -1;
    int w = (area.right - area.left) / cols, h = (area.bottom - area.top) / rows;
    if (w <= 0 || h <= 0) return -1;
    int c = (p.x - area.left) / w, r = (p.y - area.top) / h;
    return c < cols && r < rows ? r * cols + c : -1;
  }

  // The edit handler leaves out the group the user is typing in, so the text under the caret is
  // not rewritten.
  void ShowValues(HWND dlg, bool rgb, bool hls) {
    updating = true;
    if (rgb) {
      SetDlgItemInt(dlg, COLOR_RED, GetRValue(current), FALSE);
      SetDlgItemInt(dlg, COLOR_GREEN, GetGValue(current), FALSE);
      SetDlgItemInt(dlg, COLOR_BLUE, GetBValue(current), FALSE);
    }
    if (hls) {
      SetDlgItemInt(dlg, COLOR_HUE, hue, FALSE);
      SetDlgItemInt(dlg, COLOR_SAT, sat, FALSE);
      SetDlgItemInt(dlg, COLOR_LUM, lum, FALSE);
    }
    updating = false;
    // what follows the colour: the current colour box and the luminosity bar
    for (int id : {COLOR_CURRENT, COLOR_LUMSCROLL}) {
      RECT r = Place(dlg, id);
      InflateRect(&r, 1, 1);
      InvalidateRect(dlg, &r, FALSE);
    }
  }
  void SetColor(HWND dlg, COLORREF c) {
    current = c & 0xFFFFFF;
    LvColorRGBToHLS(current, &hue, &lum, &sat);
    ShowValues(dlg, true, true);
  }
  // Clamped as int before the narrowing to WORD, so a negative value becomes 0 and does not wrap.
  // Hue stops at 239 because 240 is the same point on the colour circle as 0. The triple is kept
  // as given, not recomputed from the rounded RGB.
  void SetHls(HWND dlg, int h, int l, int s) {
    hue = static_cast<WORD>(std::clamp(h, 0, kHlsMax - 1));
    lum = static_cast<WORD>(std::clamp(l, 0, kHlsMax));
    sat = static_cast<WORD>(std::clamp(s, 0, kHlsMax));
    current = LvColorHLSToRGB(hue, lum, sat);
    ShowValues(dlg, true, false);
  }
  // A value typed into an edit, clamped to its range (the edit shows the clamped value).
  int Typed(HWND dlg, int id, int max) {
    std::string t = cdlg::ItemText(dlg, id);
    long v = 0;
    for (char ch : t) {
      if (ch < '0' || ch > '9') break;
      // The cap keeps a long run of digits from overflowing and still exceeds each max passed in:
      // "300" with a max of 255 gives 300, then the edit is set to 255.
      v = std::min<long>(v * 10 + (ch - '0'), 100000);
    }
    if (v > max) {
      updating = true;
      SetDlgItemInt(dlg, id, static_cast<UINT>(max), FALSE);
      updating = false;
      v = max;
    }
    return static_cast<int>(v);
  }
  void SetFull(HWND dlg, bool on) {
    full = on;
    RECT wr;
    GetWindowRect(dlg, &wr);
    RECT cr;
    GetClientRect(dlg, &cr);
    RECT split{150, 0, 300, 0};
    MapDialogRect(dlg, &split);
    int frame = (wr.right - wr.left) - cr.right;
    int width = on ? split.right : split.left;
    SetWindowPos(dlg, nullptr, 0, 0, width + frame, wr.bottom - wr.top, SWP_NOMOVE | SWP_NOZORDER);
    EnableWindow(GetDlgItem(dlg, COLOR_MIX), !on && !(cc->Flags & CC_PREVENTFULLOPEN));
  }

  void Paint(HWND dlg) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dlg, &ps);
    auto fill = [&](const RECT &r, COLORREF c) {
      HBRUSH b = CreateSolidBrush(c);
      FillRect(dc, &r, b);
      DeleteObject(b);
      RECT e = r;
      InflateRect(&e, 1, 1);
      FrameRect(dc, &e, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    };
    RECT basic = Place(dlg, COLOR_BOX1), cust = Place(dlg, COLOR_CUSTOM1);
    for (int i = 0; i < 48; ++i) fill(Cell(basic, 8, 6, i), kBasic[i]);
    for (int i = 0; i < 16; ++i) fill(Cell(cust, 8, 2, i), custom[i]);
    if (full) {
      RECT rb = Place(dlg, COLOR_RAINBOW);
      int w = rb.right - rb.left, h = rb.bottom - rb.top;
      HDC mem = CreateCompatibleDC(dc);
      if (!rainbow && w > 0 && h > 0) {
        // the field does not change: drawn once a dialog
        rainbow = CreateCompatibleBitmap(dc, w, h);
        HGDIOBJ old = SelectObject(mem, rainbow);
        for (int x = 0; x < w; x += 4)
          for (int y = 0; y < h; y += 4) {
            RECT c{x, y, std::min(x + 4, w), std::min(y + 4, h)};
            // Hue grows from 0 at the left towards 239 at the right edge, saturation falls from
            // 240 at the top towards 0 at the bottom, all at luminosity 120.
            HBRUSH b = CreateSolidBrush(LvColorHLSToRGB(static_cast<WORD>(x * (kHlsMax - 1) / std::max(1, w - 1)),
                                                        kHlsMax / 2,
                                                        static_cast<WORD>(kHlsMax - y * kHlsMax / std::max(1, h - 1))));
            FillRect(mem, &c, b);
            DeleteObject(b);
          }
        // Taken out of mem so that it can be selected again below and outlive the DC.
        SelectObject(mem, old);
      }
      if (rainbow) {
        HGDIOBJ old = SelectObject(mem, rainbow);
        BitBlt(dc, rb.left, rb.top, w, h, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
      }
      DeleteDC(mem);
      RECT lb = Place(dlg, COLOR_LUMSCROLL);
      int lh = lb.bottom - lb.top;
      for (int y = 0; y < lh; y += 2) {
        RECT c{lb.left, lb.top + y, lb.right, lb.top + std::min(y + 2, lh)};
        HBRUSH b = CreateSolidBrush(
            LvColorHLSToRGB(hue, static_cast<WORD>(kHlsMax - y * kHlsMax / std::max(1, lh - 1)), sat));
        FillRect(dc, &c, b);
        DeleteObject(b);
      }
      fill(Place(dlg, COLOR_CURRENT), current);
    }
    EndPaint(dlg, &ps);
  }

  void Click(HWND dlg, POINT p) {
    int i = CellAt(Place(dlg, COLOR_BOX1), 8, 6, p);
    if (i >= 0) return SetColor(dlg, kBasic[i]);
    i = CellAt(Place(dlg, COLOR_CUSTOM1), 8, 2, p);
    if (i >= 0) {
      // COLOR_ADD then overwrites the cell clicked.
      customNext = i;
      return SetColor(dlg, custom[i]);
    }
    if (!full) return;
    RECT rb = Place(dlg, COLOR_RAINBOW);
    if (PtInRect(&rb, p)) {
      // PtInRect leaves out the right and bottom edges, so dividing by the size less one lets the
      // last pixel reach the end of the scale.
      int w = std::max<int>(1, rb.right - rb.left - 1), h = std::max<int>(1, rb.bottom - rb.top - 1);
      // At luminosity 0 or 240 each hue is plain black or white, so a click in the field moves to
      // 120 to make the hue show.
      int l = lum == 0 || lum == kHlsMax ? kHlsMax / 2 : lum;
      SetHls(dlg, (p.x - rb.left) * (kHlsMax - 1) / w, l, kHlsMax - (p.y - rb.top) * kHlsMax / h);
      return ShowValues(dlg, false, true);
    }
    RECT lb = Place(dlg, COLOR_LUMSCROLL);
    if (PtInRect(&lb, p)) {
      int h = std::max<int>(1, lb.bottom - lb.top - 1);
      SetHls(dlg, hue, kHlsMax - (p.y - lb.top) * kHlsMax / h, sat);
      ShowValues(dlg, false, true);
    }
  }

  INT_PTR Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) override {
    // A registered message number is known at run time, so it cannot be a case label; 0 means the
    // registration failed and must not match WM_NULL.
    if (msg == setRgbMessage && setRgbMessage) {
      SetColor(dlg, static_cast<COLORREF>(lp));
      return TRUE;
    }
    switch (msg) {
      case WM_INITDIALOG:
        for (int i = 0; i < 16; ++i) custom[i] = cc->lpCustColors ? cc->lpCustColors[i] : RGB(255, 255, 255);
        if (!(cc->Flags & CC_SHOWHELP)) ShowWindow(GetDlgItem(dlg, pshHelp), SW_HIDE);
        SetFull(dlg, (cc->Flags & CC_FULLOPEN) != 0);
        SetColor(dlg, (cc->Flags & CC_RGBINIT) ? cc->rgbResult : RGB(0, 0, 0));
        return TRUE;
      case WM_PAINT: Paint(dlg); return TRUE;
      case WM_LBUTTONDOWN: Click(dlg, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return TRUE;
      case WM_COMMAND: {
        int id = LOWORD(wp), code = HIWORD(wp);
        // The ids run hue, saturation, luminosity, red, green, blue, so one range test takes all
        // six and COLOR_RED splits them.
        if (id >= COLOR_HUE && id <= COLOR_BLUE && code == EN_CHANGE && !updating) {
          if (id >= COLOR_RED) {
            current = RGB(Typed(dlg, COLOR_RED, 255), Typed(dlg, COLOR_GREEN, 255), Typed(dlg, COLOR_BLUE, 255));
            LvColorRGBToHLS(current, &hue, &lum, &sat);
            ShowValues(dlg, false, true);
          } else {
            SetHls(dlg, Typed(dlg, COLOR_HUE, kHlsMax - 1), Typed(dlg, COLOR_LUM, kHlsMax),
                   Typed(dlg, COLOR_SAT, kHlsMax));
          }
          return TRUE;
        }
        switch (id) {
          case COLOR_MIX: SetFull(dlg, true); InvalidateRect(dlg, nullptr, TRUE); return TRUE;
          case COLOR_ADD:
            custom[customNext] = current;
            customNext = (customNext + 1) % 16;
            {
              RECT r = Place(dlg, COLOR_CUSTOM1);
              InvalidateRect(dlg, &r, FALSE);
            }
            return TRUE;
          case pshHelp:
            if (cc->hwndOwner) SendMessageA(cc->hwndOwner, cdlg::Registered(HELPMSGSTRINGA), 0, (LPARAM)cc);
            return TRUE;
          case IDOK: {
            // The record is filled before the hook is asked, so the hook can read the colour in
            // it; these values stay written even if it keeps the dialog open.
            cc->rgbResult = current;
            if (cc->lpCustColors) std::copy(custom, custom + 16, cc->lpCustColors);
            if (hook && hook(dlg, okMessage, 0, reinterpret_cast<LPARAM>(cc))) return TRUE;  // kept open
            EndDialog(dlg, IDOK);
            return TRUE;
          }
          case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        }
        return FALSE;
      }
    }
    return FALSE;
  }
};

}  // namespace

extern "C" void LvColorRGBToHLS(COLORREF rgb, WORD *hue, WORD *luminosity, WORD *saturation) {
  double r = GetRValue(rgb) / 255.0, g = GetGValue(rgb) / 255.0, b = GetBValue(rgb) / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double l = (mx + mn) / 2, s = 0, h = 0;
  int H = kUndefinedHue;
  // A grey skips this, which avoids dividing by zero and leaves saturation 0 and hue 160.
  if (mx != mn) {
    double d = mx - mn;
    s = l <= 0.5 ? d / (mx + mn) : d / (2.0 - mx - mn);
    double rc = (mx - r) / d, gc = (mx - g) / d, bc = (mx - b) / d;
    // The hue in sixths of the circle, measured from the largest channel: red near 0, green near
    // 2, blue near 4. Pure blue gives 4 + 1 - 1 = 4, and 4 / 6 * 240 = 160.
    if (r == mx) h = bc - gc;
    else if (g == mx) h = 2.0 + rc - bc;
    else h = 4.0 + gc - rc;
    h = std::fmod(h / 6.0, 1.0);
    // Magenta gives 0 - 1 = -1, so -1/6 becomes 5/6 and the hue 200.
    if (h < 0) h += 1.0;
    // RGB(255, 0, 1) rounds up to 240; the remainder brings it back to 0.
    H = Round(h * kHlsMax) % kHlsMax;
  }
  if (hue) *hue = static_cast<WORD>(H);
  if (luminosity) *luminosity = static_cast<WORD>(Round(l * kHlsMax));
  if (saturation) *saturation = static_cast<WORD>(Round(s * kHlsMax));
}

extern "C" COLORREF LvColorHLSToRGB(WORD hue, WORD luminosity, WORD saturation) {
  double h = std::min<int>(hue, kHlsMax) / double(kHlsMax), l = std::min<int>(luminosity, kHlsMax) / double(kHlsMax),
         s = std::min<int>(saturation, kHlsMax) / double(kHlsMax);
  // One channel by its place on the circle: it rises from m1 to m2 in the first sixth, holds m2 up
  // to a half, falls back by two thirds, then stays at m1.
  auto channel = [](double m1, double m2, double hh) {
    hh = std::fmod(hh, 1.0);
    if (hh < 0) hh += 1.0;
    if (hh < 1.0 / 6) return m1 + (m2 - m1) * hh * 6.0;
    if (hh < 0.5) return m2;
    if (hh < 2.0 / 3) return m1 + (m2 - m1) * (2.0 / 3 - hh) * 6.0;
    return m1;
  };
  double r = l, g = l, b = l;
  if (s != 0) {
    // m2 is the highest and m1 the lowest channel, with l halfway between. Hue 80, luminosity 120
    // and saturation 240 give m2 = 1 and m1 = 0, and the result is RGB(0, 255, 0).
    double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
    double m1 = 2.0 * l - m2;
    r = channel(m1, m2, h + 1.0 / 3);
    g = channel(m1, m2, h);
    b = channel(m1, m2, h - 1.0 / 3);
  }
  return RGB(Round(r * 255), Round(g * 255), Round(b * 255));
}

// Cancel answers FALSE with the error still 0, so CommDlgExtendedError tells it from a failure.
extern "C" BOOL ChooseColorA(LPCHOOSECOLORA cc) {
  cdlg::SetError(0);
  // the record of 32-bit callers is 36 bytes; here it holds 64-bit pointers
  if (!cc || (cc->lStructSize != sizeof(CHOOSECOLORA) && cc->lStructSize != 36)) {
    cdlg::SetError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if ((cc->Flags & CC_ENABLEHOOK) && !cc->lpfnHook) {
    cdlg::SetError(CDERR_NOHOOK);
    return FALSE;
  }
  const DLGTEMPLATE *t =
      cdlg::Template(cc->Flags & CC_ENABLETEMPLATEHANDLE, cc->hInstance, cc->Flags & CC_ENABLETEMPLATE,
                     reinterpret_cast<HINSTANCE>(cc->hInstance), cc->lpTemplateName, "CHOOSECOLOR");
  if (!t) return FALSE;
  ColorDialog d;
  d.cc = cc;
  d.hook = (cc->Flags & CC_ENABLEHOOK) ? cc->lpfnHook : nullptr;
  d.initParam = reinterpret_cast<LPARAM>(cc);
  d.okMessage = cdlg::Registered(COLOROKSTRINGA);
  d.setRgbMessage = cdlg::Registered(SETRGBSTRINGA);
  return cdlg::Run(t, cc->hwndOwner, d) == IDOK;
}
