// The message box on a real display: a modal dialog with the icon, the text and the buttons of
// the box's type, laid out for the text, centred over its owner (or the screen). Enter answers the
// default button, Escape and the close box answer Cancel where the box has one (OK for a box
// with only OK), a button's underlined letter answers it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "user_internal.h"

namespace lvu {

namespace {

constexpr int kMbText = 100;
constexpr int kMbIcon = 101;
constexpr int kMbIconSize = 32;

// The standard icon of the box's type (MB_ICONHAND .. MB_ICONASTERISK), null without one.
LPCSTR mbIcon(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
  }
  return nullptr;
}

struct MbState {
  const char *text;
  UINT type;
  int buttons[3];
  int count;
  int defaultIndex;
};

const char *mbLabel(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
  }
  return "";
}

// The answer of Escape or the close box: Cancel where the box has it, OK for a box of OK
// alone, none otherwise (0).
int mbEscapeAnswer(const MbState &s) {
  for (int i = 0; i < s.count; ++i)
    if (s.buttons[i] == IDCANCEL) return IDCANCEL;
  return s.count == 1 && s.buttons[0] == IDOK ? IDOK : 0;
}

void mbLayout(HWND dlg, const MbState &s) {
  const int margin = 12, gap = 6, bw = 75, bh = 23;
  HWND label = GetDlgItem(dlg, kMbText);
  HDC dc = GetDC(dlg);
  HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessageA(dlg, WM_GETFONT, 0, 0));
  const int maxText = std::max(200, GetSystemMetrics(SM_CXSCREEN) * 5 / 8 - 2 * margin);
  RECT tr{0, 0, maxText, 0};
  DrawTextA(dc, s.text, -1, &tr, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(dlg, dc);
  const int textW = std::min<int>(tr.right - tr.left, maxText), textH = std::max<int>(tr.bottom - tr.top, 8);
  // the icon at the top left, the text beside it (a short text level with the icon's middle)
  const bool icon = GetDlgItem(dlg, kMbIcon) != nullptr;
  const int textX = icon ? margin + kMbIconSize + margin : margin;
  const int bodyH = icon ? std::max(textH, kMbIconSize) : textH;
  const int textY = margin + (bodyH - textH) / 2;
  const int buttonsW = s.count * bw + (s.count - 1) * gap;
  const int cw = std::max({textX + textW + margin, buttonsW + 2 * margin, 160});
  const int ch = margin + bodyH + margin + bh + margin;
  if (icon) MoveWindow(GetDlgItem(dlg, kMbIcon), margin, margin, kMbIconSize, kMbIconSize, FALSE);
  MoveWindow(label, textX, textY, textW + 1, textH, FALSE);
  int x = (cw - buttonsW) / 2;
  for (int i = 0; i < s.count; ++i, x += bw + gap)
    MoveWindow(GetDlgItem(dlg, s.buttons[i]), x, margin + bodyH + margin, bw, bh, FALSE);
  RECT wr{0, 0, cw, ch};
  AdjustWindowRectEx(&wr, (DWORD)GetWindowLongA(dlg, GWL_STYLE), FALSE, (DWORD)GetWindowLongA(dlg, GWL_EXSTYLE));
  const int ww = wr.right - wr.left, wh = wr.bottom - wr.top;
  const POINT at = centredOver(GetWindow(dlg, GW_OWNER), ww, wh);
  MoveWindow(dlg, at.x, at.y, ww, wh, FALSE);
}

INT_PTR CALLBACK mbProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto *s = reinterpret_cast<MbState *>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      s = reinterpret_cast<MbState *>(lp);
      SetDlgItemTextA(dlg, kMbText, s->text);
      if (LPCSTR icon = mbIcon(s->type)) {
        HWND c = CreateWindowExA(WS_EX_NOPARENTNOTIFY, "Static", "", WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0,
                                 kMbIconSize, kMbIconSize, dlg, HMENU(uintptr_t(kMbIcon)), nullptr, nullptr);
        if (c) SendMessageA(c, STM_SETICON, WPARAM(LoadIconA(nullptr, icon)), 0);
      }
      mbLayout(dlg, *s);
      const int def = s->buttons[s->defaultIndex];
      SendMessageA(dlg, DM_SETDEFID, WPARAM(def), 0);
      SetFocus(GetDlgItem(dlg, def));
      return FALSE;
    }
    case WM_COMMAND: {
      if (!s || HIWORD(wp) != BN_CLICKED) return FALSE;
      int id = LOWORD(wp);
      if (id == IDCANCEL && !GetDlgItem(dlg, IDCANCEL)) id = mbEscapeAnswer(*s);  // Escape, the close box
      for (int i = 0; i < s->count; ++i)
        if (s->buttons[i] == id) {
          EndDialog(dlg, id);
          return TRUE;
        }
      return TRUE;
    }
  }
  return FALSE;
}

// The template: the box, its text and its buttons (placed when the dialog starts).
std::vector<WORD> mbTemplate(const char *caption, const MbState &s) {
  std::vector<WORD> t;
  auto dword = [&](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  auto text = [&](const char *p) {
    // UTF-8 to UTF-16 units
    int n = MultiByteToWideChar(CP_UTF8, 0, p, -1, nullptr, 0);
    std::vector<WCHAR> w(size_t(std::max(n, 1)));
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, p, -1, w.data(), n);
    for (WCHAR c : w) {
      if (!c) break;
      t.push_back(WORD(c));
    }
    t.push_back(0);
  };
  auto align = [&]() {
    if (t.size() % 2) t.push_back(0);
  };
  dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  dword(0);
  t.push_back(WORD(1 + s.count));
  for (int i = 0; i < 4; ++i) t.push_back(0);
  t.push_back(0);  // no menu
  t.push_back(0);  // standard class
  text(caption);
  t.push_back(8);
  text("MS Sans Serif");
  auto item = [&](DWORD style, WORD id, WORD cls, const char *title) {
    align();
    dword(style);
    dword(0);
    for (int i = 0; i < 4; ++i) t.push_back(0);
    t.push_back(id);
    t.push_back(0xFFFF);
    t.push_back(cls);
    text(title);
    t.push_back(0);  // no creation data
  };
  // (a word wider than the text's width, such as a long path, breaks as in an edit)
  item(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, kMbText, 0x0082, "");
  for (int i = 0; i < s.count; ++i)
    item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == s.defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
         WORD(s.buttons[i]), 0x0080, mbLabel(s.buttons[i]));
  return t;
}

}  // namespace

int showMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type, const int *buttons, int count,
                   int defaultIndex) {
  MbState s{text ? text : "", type, {buttons[0], count > 1 ? buttons[1] : 0, count > 2 ? buttons[2] : 0}, count,
            defaultIndex};
  std::vector<WORD> t = mbTemplate(caption ? caption : "Error", s);
  INT_PTR r = DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(t.data()), owner, mbProc, LPARAM(&s));
  for (int i = 0; i < count; ++i)
    if (buttons[i] == r) return int(r);
  // a box that could not be shown, or ended without a button (the program ending): Cancel
  // where the box has it, else its default
  int esc = mbEscapeAnswer(s);
  return esc ? esc : buttons[defaultIndex];
}

}  // namespace lvu
