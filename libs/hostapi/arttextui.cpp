// The art text tool's click: the font dialog with a text field ("MYSELECTFONT"), then the
// text's mask bent by the chosen envelope at the clicked point.
#include <win/commdlg.h>

#include <cstring>
#include <vector>

#include "hostint.h"
#include <hostsel.h>
#include <textfrag.h>

namespace {

constexpr int kTextSize = 256;

// The caller's text buffer while the dialog runs (the dialog is modal: one at a time).
struct TextBuffer {
  char *text;
  int size;
};
TextBuffer *g_buffer = nullptr;

UINT_PTR CALLBACK ArtTextHook(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto *cf = reinterpret_cast<CHOOSEFONTA *>(lp);
      if (cf && cf->lCustData) g_buffer = reinterpret_cast<TextBuffer *>(cf->lCustData);
      if (g_buffer) {
        SetDlgItemTextA(dlg, 1092, g_buffer->text);
        SetDlgItemTextA(dlg, 1600, g_buffer->text);
        g_buffer->text[0] = 0;
      }
      ShowWindow(GetDlgItem(dlg, 1093), SW_HIDE);
      SetFocus(GetDlgItem(dlg, 1600));
      return 1;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == 1600) {
        char t[260];
        GetDlgItemTextA(dlg, 1600, t, sizeof t);
        SetDlgItemTextA(dlg, 1092, t);
        if (HWND sample = GetDlgItem(dlg, 1092)) {
          RECT r;
          GetWindowRect(sample, &r);
          MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&r), 2);
          InvalidateRect(dlg, &r, TRUE);
          UpdateWindow(dlg);
        }
      } else if (LOWORD(wp) == IDOK && g_buffer) {
        // the whole buffer, terminated
        GetDlgItemTextA(dlg, 1600, g_buffer->text, g_buffer->size);
      }
      return 0;
    default:
      return 0;
  }
}

BOOL CALLBACK CollectWindow(HWND w, LPARAM list) {
  if (IsWindowEnabled(w)) reinterpret_cast<std::vector<HWND> *>(list)->push_back(w);
  return TRUE;
}

typedef BOOL(WINAPI *ChooseFontFn)(CHOOSEFONTA *);

}  // namespace

// The font chooser with the text field; non-zero when the user pressed OK.
int LVArtTextFontDialog(LVSITE *s, char *text, int size, LOGFONTA *font) {
  static HMODULE comdlg = LoadLibraryA("comdlg32");
  auto choose = comdlg ? LvProc<ChooseFontFn>(GetProcAddress(comdlg, "ChooseFontA")) : nullptr;
  if (!choose || !text || size <= 0 || !font) return 0;
  TextBuffer buffer{text, size};
  CHOOSEFONTA cf;
  std::memset(&cf, 0, sizeof cf);
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = LVGetMainWnd(s);
  cf.lpLogFont = font;
  cf.Flags = 0x5B;  // screen and printer fonts, hook, template, from the record
  cf.lCustData = reinterpret_cast<LPARAM>(&buffer);
  cf.lpfnHook = ArtTextHook;
  cf.hInstance = g_hostModule;
  cf.lpTemplateName = "MYSELECTFONT";
  cf.nFontType = SCREEN_FONTTYPE;
  // the other top-level windows of the thread wait for the dialog
  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&disabled));
  std::erase(disabled, cf.hwndOwner);
  for (HWND w : disabled) EnableWindow(w, FALSE);
  TextBuffer *saved = g_buffer;
  g_buffer = &buffer;
  const int ok = choose(&cf) ? 1 : 0;
  g_buffer = saved;
  for (HWND w : disabled)
    if (IsWindow(w)) EnableWindow(w, TRUE);
  return ok;
}

FRAGMENT *LVArtTextShapeAtPoint(LVSITE *s, HWND window, int clientX, int clientY, int kind) {
  POINT p{clientX, clientY};
  LVClientToWA(s, window, &p, 32);
  // every click starts from the default font and an empty text
  LOGFONTA font;
  std::memset(&font, 0, sizeof font);
  HDC screen = GetDC(nullptr);
  font.lfHeight = -(GetDeviceCaps(screen, LOGPIXELSY) / 3);
  ReleaseDC(nullptr, screen);
  font.lfWeight = 400;
  std::strcpy(font.lfFaceName, "MS Sans Serif");
  char text[kTextSize] = {};
  if (!LVArtTextFontDialog(s, text, kTextSize, &font) || !text[0]) return nullptr;
  text[kTextSize - 1] = 0;
  font.lfFaceName[LF_FACESIZE - 1] = 0;
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  FRAGMENT *mask = nullptr;
  TextEnvelope *envelope = CreateTextEnvelope(kind);
  if (envelope) {
    FRAGMENT *f = CreateTextFrg(p.x, p.y, &font, text, 0);
    if (!f) {
      LVStoreErrorCode(s, LVE_MEMORY);
      LVPrintErrorState(s);
    } else {
      int code = envelope->MakeMask(&mask, f);
      DeleteFragment(f);
      if (code) {
        if (mask) DeleteFragment(mask);
        mask = nullptr;
        LVStoreErrorCode(s, code);
        LVPrintErrorState(s);
      }
    }
    delete envelope;
  }
  SetCursor(old);
  return mask;
}
