// The font dialog: the GDI's faces, four styles, point sizes, effects and colour, with a
// sample drawn in the chosen font.
#include "comdlg_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The pitch is recorded while enumerating, so the CF_FIXEDPITCHONLY filter in Init needs no second
// query per family.
struct Face {
  std::string name;
  bool fixed;
};
// The families the GDI knows (every installed family and the Windows names standing in for
// some), in the order the list shows them.
std::vector<Face> Faces() {
  std::vector<Face> out;
  HDC dc = GetDC(nullptr);
  LOGFONTA lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  // The lambda captures nothing, so that it converts to a plain callback pointer; the vector
  // travels through the LPARAM instead. Returning 1 keeps the enumeration going to the last
  // family.
  EnumFontFamiliesExA(
      dc, &lf,
      [](const LOGFONTA *f, const TEXTMETRICA *, DWORD, LPARAM data) -> int {
        // The name is measured with a bound because it may fill its field without a terminator.
        // The low two bits of lfPitchAndFamily hold the pitch and the bits above them the family,
        // hence the mask.
        reinterpret_cast<std::vector<Face> *>(data)->push_back(
            {std::string(f->lfFaceName, strnlen(f->lfFaceName, LF_FACESIZE)), (f->lfPitchAndFamily & 3) == FIXED_PITCH});
        return 1;
      },
      reinterpret_cast<LPARAM>(&out), 0);
  if (dc) ReleaseDC(nullptr, dc);
  return out;
}
// The index is also a bit mask: bit 0 is italic and bit 1 is bold, so 3 is "Bold Italic". Style,
// Fill, Init and Finish all rely on this order.
const char *const kStyles[] = {"Regular", "Italic", "Bold", "Bold Italic"};
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
struct NamedColor {
  const char *name;
  COLORREF color;
};
// The row number equals the index in the colour list, which Color uses to look the value up. The
// count of 16 is repeated in Color and Init and must change with the table.
const NamedColor kColors[] = {
    {"Black", RGB(0, 0, 0)},        {"Maroon", RGB(128, 0, 0)},   {"Green", RGB(0, 128, 0)},
    {"Olive", RGB(128, 128, 0)},    {"Navy", RGB(0, 0, 128)},     {"Purple", RGB(128, 0, 128)},
    {"Teal", RGB(0, 128, 128)},     {"Gray", RGB(128, 128, 128)}, {"Silver", RGB(192, 192, 192)},
    {"Red", RGB(255, 0, 0)},        {"Lime", RGB(0, 255, 0)},     {"Yellow", RGB(255, 255, 0)},
    {"Blue", RGB(0, 0, 255)},       {"Fuchsia", RGB(255, 0, 255)}, {"Aqua", RGB(0, 255, 255)},
    {"White", RGB(255, 255, 255)},
};

int ScreenDpi() {
  HDC dc = GetDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

struct FontDialog : cdlg::Dialog {
  CHOOSEFONTA *cf = nullptr;
  // Owned by the dialog: UpdateSample replaces it and the destructor deletes the last one.
  HFONT sample = nullptr;
  int dpi = 96;

  ~FontDialog() override {
    if (sample) DeleteObject(sample);
  }

  // The size typed or chosen, in tenths of a point; 0 when it is not a number.
  int SizeTenths(HWND dlg) {
    std::string t = cdlg::ItemText(dlg, cmb3);
    if (t.empty()) return 0;
    char *end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // Trailing text is refused, so "12pt" gives 0, and !(v > 0) also turns away NaN. "10.5"
    // becomes 105. The ceiling of 1638 points is the one Finish uses when the caller sets no
    // limits.
    if (end == t.c_str() || *end != 0 || !(v > 0) || v > 1638) return 0;
    return static_cast<int>(v * 10 + 0.5);
  }
  int Style(HWND dlg) {
    int i = static_cast<int>(SendDlgItemMessageA(dlg, cmb2, CB_GETCURSEL, 0, 0));
    // With nothing selected the list answers a negative value, which counts as Regular.
    return i < 0 ? 0 : i;
  }
  // Overwrites just the fields the dialog controls; the others, such as the character set, keep
  // what the caller of Fill put there.
  void Fill(HWND dlg, LOGFONTA &lf) {
    int tenths = SizeTenths(dlg);
    // An unreadable size falls back to 10 points, so the sample can still be drawn while the user
    // is typing.
    if (tenths <= 0) tenths = 100;
    // A negative height asks for the character height rather than the cell height. There are 720
    // tenths of a point in an inch: 12 points at 96 dpi is 120 * 96 / 720 = 16, stored as -16.
    lf.lfHeight = -MulDiv(tenths, dpi, 720);
    lf.lfWidth = 0;
    int st = Style(dlg);
    lf.lfWeight = (st & 2) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (st & 1) ? 1 : 0;
    if (cf->Flags & CF_EFFECTS) {
      lf.lfUnderline = IsDlgButtonChecked(dlg, chx2) == BST_CHECKED;
      lf.lfStrikeOut = IsDlgButtonChecked(dlg, chx1) == BST_CHECKED;
    }
    std::string face = cdlg::ItemText(dlg, cmb1);
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    cdlg::CopyText(lf.lfFaceName, sizeof lf.lfFaceName, face);
  }
  COLORREF Color(HWND dlg) {
    int i = static_cast<int>(SendDlgItemMessageA(dlg, cmb4, CB_GETCURSEL, 0, 0));
    // Without a valid selection the caller's own colour is kept.
    return i >= 0 && i < 16 ? kColors[i].color : cf->rgbColors;
  }
  void UpdateSample(HWND dlg) {
    HWND s = GetDlgItem(dlg, stc5);
    if (!s) return;
    LOGFONTA lf{};
    // Works on a copy, so the caller's LOGFONT stays as it was until Finish accepts the choice.
    if (cf->lpLogFont) lf = *cf->lpLogFont;
    Fill(dlg, lf);
    HFONT f = CreateFontIndirectA(&lf);
    // The control gets the new font before the old one is deleted; the other way round it would
    // hold a deleted handle for a moment.
    SendMessageA(s, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
    if (sample) DeleteObject(sample);
    sample = f;
    InvalidateRect(s, nullptr, TRUE);
  }
  void SelectText(HWND dlg, int id, const std::string &text) {
    // Starting at -1 searches the whole list. A size such as 13, which is not in kSizes, is not
    // found and goes into the edit part as plain text.
    int i = static_cast<int>(SendDlgItemMessageA(dlg, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                 reinterpret_cast<LPARAM>(text.c_str())));
    if (i >= 0) SendDlgItemMessageA(dlg, id, CB_SETCURSEL, i, 0);
    else SetDlgItemTextA(dlg, id, text.c_str());
  }

  void Init(HWND dlg) {
    // The printer's resolution is used for printer fonts alone; when screen fonts are asked for as
    // well, the screen's stays. It must be settled before the height is converted to points below.
    if (cf->hDC && !(cf->Flags & CF_SCREENFONTS) && (cf->Flags & CF_PRINTERFONTS)) {
      int d = GetDeviceCaps(cf->hDC, LOGPIXELSY);
      if (d > 0) dpi = d;
    }
    for (const Face &f : Faces())
      if (!(cf->Flags & CF_FIXEDPITCHONLY) || f.fixed)
        SendDlgItemMessageA(dlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
    for (const char *s : kStyles) SendDlgItemMessageA(dlg, cmb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    for (int sz : kSizes) {
      if ((cf->Flags & CF_LIMITSIZE) && (sz < cf->nSizeMin || sz > cf->nSizeMax)) continue;
      char t[8];
      snprintf(t, sizeof t, "%d", sz);
      SendDlgItemMessageA(dlg, cmb3, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    }
    if (cf->Flags & CF_EFFECTS) {
      for (const NamedColor &c : kColors)
        SendDlgItemMessageA(dlg, cmb4, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.name));
      // A colour that matches no row selects the first one, Black. The mask drops the high byte,
      // which is not part of the RGB value.
      int sel = 0;
      for (int i = 0; i < 16; ++i)
        if (kColors[i].color == (cf->rgbColors & 0xFFFFFF)) sel = i;
      SendDlgItemMessageA(dlg, cmb4, CB_SETCURSEL, sel, 0);
    } else {
      for (int id : {grp1, chx1, chx2, stc4, cmb4})
        if (HWND c = GetDlgItem(dlg, id)) ShowWindow(c, SW_HIDE);
    }
    if (!(cf->Flags & CF_SHOWHELP))
      if (HWND c = GetDlgItem(dlg, pshHelp)) ShowWindow(c, SW_HIDE);
    if (!(cf->Flags & CF_APPLY))
      if (HWND c = GetDlgItem(dlg, psh3)) EnableWindow(c, FALSE);
    int style = 0, points = 10;
    if ((cf->Flags & CF_INITTOLOGFONTSTRUCT) && cf->lpLogFont) {
      const LOGFONTA &lf = *cf->lpLogFont;
      // One byte longer than the field, so a name filling all of LF_FACESIZE still ends in a zero.
      char face[LF_FACESIZE + 1] = {};
      std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
      if (!(cf->Flags & CF_NOFACESEL)) SelectText(dlg, cmb1, face);
      // Builds an index into kStyles: italic with weight 700 gives 1 | 2 = 3, "Bold Italic".
      // Weights below FW_SEMIBOLD count as regular.
      style = (lf.lfItalic ? 1 : 0) | (lf.lfWeight >= FW_SEMIBOLD ? 2 : 0);
      // The reverse of the conversion in Fill: a height of -16 at 96 dpi gives 16 * 72 / 96 = 12
      // points. A height of 0 leaves the default of 10.
      if (lf.lfHeight) points = MulDiv(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight, 72, dpi);
      if (cf->Flags & CF_EFFECTS) {
        CheckDlgButton(dlg, chx1, lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dlg, chx2, lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
      }
    } else if (!(cf->Flags & CF_NOFACESEL)) {
      SendDlgItemMessageA(dlg, cmb1, CB_SETCURSEL, 0, 0);
    }
    // A style name given by the caller wins over the LOGFONT's weight and italic; a name not in
    // kStyles changes nothing.
    if ((cf->Flags & CF_USESTYLE) && cf->lpszStyle) {
      for (int i = 0; i < 4; ++i)
        if (strcasecmp(cf->lpszStyle, kStyles[i]) == 0) style = i;
    }
    if (!(cf->Flags & CF_NOSTYLESEL)) SendDlgItemMessageA(dlg, cmb2, CB_SETCURSEL, style, 0);
    if (cf->iPointSize > 0 && !(cf->Flags & CF_INITTOLOGFONTSTRUCT)) points = cf->iPointSize / 10;
    if (!(cf->Flags & CF_NOSIZESEL)) {
      char t[16];
      snprintf(t, sizeof t, "%d", points);
      SelectText(dlg, cmb3, t);
    }
    // Comes last because Fill reads the face, style, size and effects back from the controls set
    // above.
    UpdateSample(dlg);
  }

  bool Finish(HWND dlg) {
    int tenths = SizeTenths(dlg);
    // The limits are whole points and the size is in tenths, so they are multiplied by 10: with
    // limits 8 and 72, 10.5 points passes as 80 <= 105 <= 720.
    int lo = (cf->Flags & CF_LIMITSIZE) ? cf->nSizeMin : 1, hi = (cf->Flags & CF_LIMITSIZE) ? cf->nSizeMax : 1638;
    if (tenths <= 0 || tenths < lo * 10 || tenths > hi * 10) {
      char text[96];
      snprintf(text, sizeof text, "Size must be between %d and %d points.", lo, hi);
      MessageBoxA(dlg, text, "Font", MB_OK | MB_ICONINFORMATION);
      if (HWND c = GetDlgItem(dlg, cmb3)) SetFocus(c);
      return false;
    }
    std::string face = cdlg::ItemText(dlg, cmb1);
    if (cf->Flags & CF_FORCEFONTEXIST) {
      bool known = false;
      for (const Face &f : Faces()) known |= strcasecmp(f.name.c_str(), face.c_str()) == 0;
      if (!known) {
        MessageBoxA(dlg, "There is no font with that name.\nChoose a font from the list of fonts.", "Font",
                    MB_OK | MB_ICONINFORMATION);
        if (HWND c = GetDlgItem(dlg, cmb1)) SetFocus(c);
        return false;
      }
    }
    // Nothing is written to the caller's structure before this point, so a refused size or face
    // leaves it unchanged.
    if (cf->lpLogFont) Fill(dlg, *cf->lpLogFont);
    cf->iPointSize = tenths;
    if (cf->Flags & CF_EFFECTS) cf->rgbColors = Color(dlg);
    int st = Style(dlg);
    cf->nFontType = static_cast<WORD>(SCREEN_FONTTYPE | ((st & 2) ? BOLD_FONTTYPE : 0) |
                                      ((st & 1) ? ITALIC_FONTTYPE : 0) | (st == 0 ? REGULAR_FONTTYPE : 0));
    // The style buffer belongs to the caller and must have room for LF_FACESIZE characters.
    if ((cf->Flags & CF_USESTYLE) && cf->lpszStyle) cdlg::CopyText(cf->lpszStyle, LF_FACESIZE, kStyles[st]);
    return true;
  }

  INT_PTR Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_INITDIALOG: Init(dlg); return TRUE;
      // Answers with the font as currently chosen, without waiting for OK and without changing the
      // caller's LOGFONT.
      case WM_CHOOSEFONT_GETLOGFONT:
        if (lp) {
          LOGFONTA *lf = reinterpret_cast<LOGFONTA *>(lp);
          if (cf->lpLogFont) *lf = *cf->lpLogFont;
          Fill(dlg, *lf);
        }
        return TRUE;
      case WM_COMMAND: {
        int id = LOWORD(wp), code = HIWORD(wp);
        if ((id == cmb1 || id == cmb2 || id == cmb3 || id == cmb4) &&
            (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) {
          // Fill reads the edit text of these two lists, so the chosen row is copied there first;
          // otherwise the sample would show the previous choice. Style and colour are read by
          // index and need no copy.
          if (code == CBN_SELCHANGE && (id == cmb1 || id == cmb3)) {
            // the edit follows the list after the notification
            int i = static_cast<int>(SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0));
            if (i >= 0) {
              int n = static_cast<int>(SendDlgItemMessageA(dlg, id, CB_GETLBTEXTLEN, i, 0));
              // One extra character leaves room for the terminator; the resize after the call
              // trims the string to the text received.
              std::string t(n > 0 ? n + 1 : 1, '\0');
              SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(t.data()));
              t.resize(std::strlen(t.c_str()));
              SetDlgItemTextA(dlg, id, t.c_str());
            }
          }
          UpdateSample(dlg);
          return TRUE;
        }
        if ((id == chx1 || id == chx2) && code == BN_CLICKED) {
          UpdateSample(dlg);
          return TRUE;
        }
        switch (id) {
          case IDOK:
            if (Finish(dlg)) EndDialog(dlg, IDOK);
            return TRUE;
          case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
          case pshHelp:
            if (cf->hwndOwner) SendMessageA(cf->hwndOwner, cdlg::Registered(HELPMSGSTRINGA), 0, (LPARAM)cf);
            return TRUE;
        }
        return FALSE;
      }
    }
    return FALSE;
  }
};

}  // namespace

extern "C" BOOL ChooseFontA(LPCHOOSEFONTA cf) {
  cdlg::SetError(0);
  if (!cf || (cf->lStructSize != sizeof(CHOOSEFONTA) && cf->lStructSize != 60)) {
    cdlg::SetError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if ((cf->Flags & CF_ENABLEHOOK) && !cf->lpfnHook) {
    cdlg::SetError(CDERR_NOHOOK);
    return FALSE;
  }
  if ((cf->Flags & CF_LIMITSIZE) && cf->nSizeMax < cf->nSizeMin) {
    cdlg::SetError(CFERR_MAXLESSTHANMIN);
    return FALSE;
  }
  const DLGTEMPLATE *t =
      cdlg::Template(cf->Flags & CF_ENABLETEMPLATEHANDLE, cf->hInstance, cf->Flags & CF_ENABLETEMPLATE,
                     cf->hInstance, cf->lpTemplateName, "CHOOSEFONT");
  if (!t) return FALSE;
  FontDialog d;
  d.cf = cf;
  // Starts with the screen's resolution; Init may replace it with the printer's.
  d.dpi = ScreenDpi();
  d.hook = (cf->Flags & CF_ENABLEHOOK) ? cf->lpfnHook : nullptr;
  d.initParam = reinterpret_cast<LPARAM>(cf);
  return cdlg::Run(t, cf->hwndOwner, d) == IDOK;
}
