// Text shapes: made through the font dialog with a text field ("MYSELECTFONT"), then moved.
#include <win/commdlg.h>

#include <cstring>

#include "selkitint.h"

namespace sk {

namespace {

// The caller's text buffer while the dialog runs (the dialog is modal: one at a time).
char *g_textBuffer = nullptr;
// Counts bytes with the terminator, so a text holds at most 127. TextPress's array and the hook's
// reads use the same size, and the hook gets a bare pointer, so they must stay equal.
constexpr int kTextBuffer = 128;

// Hook of the font dialog. The text enters through lCustData when the dialog opens, is mirrored
// from edit field 1600 to sample 1092 while typing, and goes back into the caller's buffer on OK.
UINT_PTR CALLBACK TextFontDialogHook(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto *cf = reinterpret_cast<CHOOSEFONTA *>(lp);
      if (cf) g_textBuffer = reinterpret_cast<char *>(cf->lCustData);
      if (g_textBuffer) {
        SetDlgItemTextA(dlg, 1092, g_textBuffer);
        SetDlgItemTextA(dlg, 1600, g_textBuffer);
        // The text is in the edit field by now. Emptying the buffer means it holds text again only
        // after OK, and TextPress takes an empty one as nothing to create.
        g_textBuffer[0] = 0;
      }
      ShowWindow(GetDlgItem(dlg, 1093), SW_HIDE);
      SetFocus(GetDlgItem(dlg, 1600));
      return 1;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == 1600) {
        char t[kTextBuffer];
        GetDlgItemTextA(dlg, 1600, t, sizeof t);
        SetDlgItemTextA(dlg, 1092, t);
        if (HWND sample = GetDlgItem(dlg, 1092)) {
          RECT r;
          GetWindowRect(sample, &r);
          // Treats the RECT as two points and turns screen coordinates into the dialog's, which
          // InvalidateRect expects.
          MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&r), 2);
          InvalidateRect(dlg, &r, TRUE);
          UpdateWindow(dlg);
        }
      } else if (LOWORD(wp) == IDOK && g_textBuffer) {
        // Read now, while the edit field still exists; returning 0 then lets the dialog do its own
        // OK handling.
        GetDlgItemTextA(dlg, 1600, g_textBuffer, kTextBuffer);
      }
      return 0;
    default:
      return 0;
  }
}

int AskTextAndFont(LVSITE *site, char *text, LOGFONTA *font) {
  HMODULE m = Module();
  HRSRC r = FindResourceA(m, "MYSELECTFONT", RT_DIALOG);
  HGLOBAL g = r ? LoadResource(m, r) : nullptr;
  void *t = g ? LockResource(g) : nullptr;
  if (!t) return 0;
  CHOOSEFONTA cf;
  std::memset(&cf, 0, sizeof cf);
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = LVGetActiveOLEFrameWnd(site);
  cf.lpLogFont = font;
  cf.Flags = 0x6B;  // screen and printer fonts, hook, template by handle, from the record
  cf.lCustData = reinterpret_cast<LPARAM>(text);
  cf.lpfnHook = TextFontDialogHook;
  // With the template-by-handle flag, hInstance carries the locked template, not a module.
  cf.hInstance = static_cast<HINSTANCE>(t);
  cf.nFontType = SCREEN_FONTTYPE;
  g_textBuffer = text;
  const int ok = ChooseFontA(&cf) ? 1 : 0;
  g_textBuffer = nullptr;
  return ok;
}

}  // namespace

// A press on an existing text goes to PressRule, unless SFS_NOMOVE blocks it; a press without one
// asks for text and font and creates the shape at that point.
void TextPress(SelHandler *h, int x, int y) {
  if (h->fragment && (h->state & SFS_NOMOVE)) return;
  if (h->fragment) {
    h->state &= WORD(~SFS_CREATING);
    PressRule(h, x, y);
    return;
  }
  const POINT a = ToImage(h, x, y, XF_NEAREST);
  h->anchorX = a.x;
  h->anchorY = a.y;
  h->state |= SFS_CREATING;
  char text[kTextBuffer];
  LOGFONTA font;
  ResolvedText(h, text, sizeof text, &font);
  if (!AskTextAndFont(h->site, text, &font) || !text[0]) return;
  text[kTextBuffer - 1] = 0;
  font.lfFaceName[LF_FACESIZE - 1] = 0;
  FRAGMENT *f = CreateTextFrg(a.x, a.y, &font, text, 0);
  if (!f) return;
  SF_SetSelHandlerFrg(h, f, nullptr);
  // f is done with once handed over; the calls below use h->fragment instead.
  DeleteFragment(f);
  NotifyFrgChanged(h, h->fragment, 0);
  RefreshOutline(h, nullptr, false, false);
}

void TextDrag(SelHandler *h, int x, int y) {
  if (!(h->state & SFS_DRAGGING)) return;
  const POINT p = ToImage(h, x, y, XF_NEAREST);
  if ((h->state & SFS_CREATING) || !h->fragment) {
    // A press that opened the dialog must not go on as a move, so the drag and its scrolling end
    // here.
    h->state &= WORD(~(SFS_DRAGGING | SFS_CREATING));
    SF_TerminateAutoScroll();
    return;
  }
  if (!InsideHit(h->hit, IsFrgInverted(h->fragment))) return;
  // Widened so the subtraction cannot overflow. Anchor (100, 50) and pointer (112, 45) give (12,
  // -5), and a box at x 30 goes to 42.
  const long long dx = (long long)p.x - h->anchorX, dy = (long long)p.y - h->anchorY;
  LVRECT b;
  if (GetFragmentBoundRect(h->fragment, &b)) {
    POINT o{Sat(b.x + dx), Sat(b.y + dy)};
    SetFragmentOriginPoint(h->fragment, &o);
  }
  // The next step measures from here; with the old anchor, the distance already moved would be
  // added again.
  h->anchorX = p.x;
  h->anchorY = p.y;
  PlaceAligned(h, h->fragment, p, h->grab[FRGT_TEXT]);
  NotifyFrgChanged(h, h->fragment, 1);
  RefreshOutline(h, nullptr, false, true);
}

}  // namespace sk
