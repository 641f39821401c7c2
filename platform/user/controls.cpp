// Buttons, statics and scroll bars (controls and the scroll bars of window frames), and the
// registration of the system window classes.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "user_internal.h"

namespace lvu {

// Registers the built-in window classes and implements the buttons, statics and scroll bars among
// them, plus the scroll bar calls for window frames. A window procedure first fetches its state
// through ctlState, which allocates it at WM_NCCREATE and frees it at WM_NCDESTROY, then handles
// the message or hands it to DefWindowProcA. User actions go to the parent as WM_COMMAND,
// WM_HSCROLL or WM_VSCROLL. A scroll bar control keeps its SCROLLINFO in its own state, a frame
// bar in the window record under g_mx, and trackScroll and drawing geometry work on either.
// Classes must be registered before windows of them are created.
void registerSystemClasses() {
  HCURSOR arrow = standardCursor(32512);
  HCURSOR ibeam = standardCursor(32513);
  // One pointer of extra window bytes, the slot at offset 0 where ctlState stores a control's
  // state. A class whose procedure uses ctlState must reserve at least this much.
  int ex = sizeof(void *);
  registerSystemClass("Button", ButtonProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, ex, nullptr, arrow);
  registerSystemClass("Static", StaticProc, CS_PARENTDC | CS_DBLCLKS, ex, nullptr, arrow);
  registerSystemClass("Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, ex, nullptr, ibeam);
  registerSystemClass("ListBox", ListBoxProc, CS_DBLCLKS | CS_PARENTDC, ex, nullptr, arrow);
  registerSystemClass("ComboBox", ComboProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, ex, nullptr, arrow);
  registerSystemClass("ComboLBox", ComboListProc, CS_DBLCLKS | CS_SAVEBITS, ex, nullptr, arrow);
  registerSystemClass("ScrollBar", ScrollBarProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, ex, nullptr,
                      arrow);
  registerSystemClass(TRACKBAR_CLASSA, TrackBarProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, ex, nullptr,
                      arrow);
  // A class background may be a system colour index plus one instead of a real brush; the one is
  // added so that colour index 0 does not look like no brush.
  registerSystemClass("#32770", DialogClassProc, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA,
                      (HBRUSH)(uintptr_t)(COLOR_BTNFACE + 1), arrow);
  registerSystemClass("MDIClient", MDIClientProc, 0, sizeof(void *), (HBRUSH)(uintptr_t)(COLOR_APPWORKSPACE + 1), arrow);
}

// Colour brush the parent chooses for a control (WM_CTLCOLOR...).
// The state of a control: made with its window and deleted with it. Null, for the default
// procedure to answer, on those two messages and whenever the window has no state.
template <class T>
static T *ctlState(HWND h, UINT msg) {
  T *s = ctlData<T>(h);
  if (msg == WM_NCCREATE) {
    // The null returned after this sends WM_NCCREATE on to DefWindowProcA, whose nonzero answer is
    // what lets the creation of the window continue.
    SetWindowLongPtrA(h, 0, (LONG_PTR) new T);
    return nullptr;
  }
  if (msg == WM_NCDESTROY) {
    delete s;
    // Clearing the slot makes a message that still arrives after this find no state, instead of a
    // pointer to the deleted one.
    SetWindowLongPtrA(h, 0, 0);
    return nullptr;
  }
  return s;
}

// The messages a button and a static answer alike: the font, a repaint when the text or the
// enabled state changes, and painting through `paint` (the background goes with it).
static LRESULT labelMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, HFONT &font, void (*paint)(HWND, HDC)) {
  switch (msg) {
    case WM_SETFONT:
      font = (HFONT)wp;
      // For WM_SETFONT, lParam says whether to redraw at once; a dialog that sets fonts before it
      // is shown can pass 0 and save the repaint.
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)font;
    case WM_SETTEXT:
    case WM_ENABLE: {
      // The default procedure stores the new text or enabled state first, so the repaint queued
      // below reads the new value.
      LRESULT r = DefWindowProcA(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    // Nonzero claims the background is already erased. The paint functions fill what they need
    // themselves, and a group box depends on this to keep its inside untouched.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paint(h, dc);
      EndPaint(h, &ps);
      return 0;
    }
  }
  return DefWindowProcA(h, msg, wp, lp);
}

// Asks the parent by message for the brush, passing the dc so the parent can also set its text
// colour there; stcPaint reads that colour back afterwards, so this call has to come first. A
// missing parent or a zero answer falls back to DefWindowProcA. The callers only fill with the
// brush and do not delete it.
static HBRUSH ctlBrush(HWND h, HDC dc, UINT msg) {
  HWND p = GetParent(h);
  HBRUSH b = p ? (HBRUSH)SendMessageA(p, msg, (WPARAM)dc, (LPARAM)h) : nullptr;
  if (!b) b = (HBRUSH)DefWindowProcA(h, msg, (WPARAM)dc, (LPARAM)h);
  return resolveBrush(b);
}

// Packs the control id in the low word and the code in the high word of wParam. The message is
// sent, not posted, so the parent's handler runs to its end before this returns and may even
// destroy the control. The callers therefore do this last and leave the control's state alone
// afterwards.
void notifyParent(HWND h, UINT code) {
  HWND p = GetParent(h);
  if (p) SendMessageA(p, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), (LPARAM)h);
}

// ---- buttons ---------------------------------------------------------------------------------

namespace {
// `state` is the value BM_GETSTATE returns: the check in the low two bits (0, 1 or 2) with the
// BST_PUSHED and BST_FOCUS flags above it. `captured` is true only during a mouse press, so a
// press by the space bar has BST_PUSHED without it. The font and image belong to the application
// and are not deleted with the state.
struct Btn {
  UINT state = 0;
  HFONT font = nullptr;
  HANDLE image = nullptr;
  bool captured = false;
};

// Read from the style at every use, because BM_SETSTYLE can change the type of a living button.
UINT btnType(HWND h) { return (UINT)GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK; }

// The common end of a mouse click, a space bar press and BM_CLICK. Automatic types change their
// check before the parent hears BN_CLICKED, so its handler already reads the new value; other
// types leave the check to the parent.
void btnClick(HWND h) {
  Btn *b = ctlData<Btn>(h);
  if (!b) return;
  UINT t = btnType(h);
  if (t == BS_AUTOCHECKBOX) {
    SendMessageA(h, BM_SETCHECK, (b->state & 3) ? BST_UNCHECKED : BST_CHECKED, 0);
  } else if (t == BS_AUTO3STATE) {
    // Cycles 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
    SendMessageA(h, BM_SETCHECK, ((b->state & 3) + 1) % 3, 0);
  } else if (t == BS_AUTORADIOBUTTON) {
    HWND p = GetParent(h);
    // unchecks the other automatic radio buttons of the group
    if (p) {
      HWND start = h;
      // Walks back to the sibling that carries WS_GROUP, or to the first sibling when none does.
      // With siblings A (WS_GROUP), B, C and D (WS_GROUP), a click on C walks back to A, then the
      // loop below clears A and B and stops at D.
      while (!(GetWindowLongA(start, GWL_STYLE) & WS_GROUP)) {
        HWND prev = GetWindow(start, GW_HWNDPREV);
        if (!prev) break;
        start = prev;
      }
      for (HWND c = start; c; c = GetWindow(c, GW_HWNDNEXT)) {
        // The next WS_GROUP opens another group. The start is exempt because it normally carries
        // the style itself.
        if (c != start && (GetWindowLongA(c, GWL_STYLE) & WS_GROUP)) break;
        // Radio buttons are recognised by their answer to WM_GETDLGCODE, not by class or style, so
        // a sibling of another class that answers DLGC_RADIOBUTTON takes part too.
        if (c != h && (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
          SendMessageA(c, BM_SETCHECK, BST_UNCHECKED, 0);
      }
    }
    SendMessageA(h, BM_SETCHECK, BST_CHECKED, 0);
  }
  notifyParent(h, BN_CLICKED);
}

// A disabled button's icon, embossed as the system draws a disabled image: every pixel of the
// icon that is not white, in the highlight colour one pixel down and right, then in the shadow
// colour in its place.
void btnDisabledIcon(HDC dc, int x, int y, int cx, int cy, HICON icon) {
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bm = CreateCompatibleBitmap(dc, cx, cy);
  if (!mem || !bm) {
    if (bm) DeleteObject(bm);
    if (mem) DeleteDC(mem);
    return;
  }
  HGDIOBJ old = SelectObject(mem, bm);
  RECT all{0, 0, cx, cy};
  // White stands for "no icon here" in the passes below, so the bitmap must be filled with it
  // before the icon is drawn.
  fillSolid(mem, all, RGB(255, 255, 255));
  DrawIcon(mem, 0, 0, icon);
  // Pass 0 draws the highlight at an offset of 1 and pass 1 the shadow at 0. The shadow comes
  // second so that it wins where the two overlap.
  for (int pass = 0; pass < 2; ++pass) {
    const COLORREF c = sysColor(pass ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    // The mask on GetPixel also turns its failure value, CLR_INVALID, into white, so a pixel that
    // cannot be read is skipped.
    for (int j = 0; j < cy; ++j)
      for (int i = 0; i < cx; ++i)
        if ((GetPixel(mem, i, j) & 0xFFFFFF) != RGB(255, 255, 255)) SetPixelV(dc, x + i + 1 - pass, y + j + 1 - pass, c);
  }
  // A bitmap cannot be deleted while it is selected into a dc, so the old one goes back first.
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
}

// A group box draws nothing where another visible control lies over its frame: a check box
// that titles its group sits on the top edge, and the line stops at its caption as at the
// group box's own. Group boxes paint no background, so they stay out of each other's way.
void btnClipSiblings(HWND h, HDC dc) {
  RECT own;
  GetWindowRect(h, &own);
  HWND p = GetParent(h);
  for (HWND s = p ? GetWindow(p, GW_CHILD) : nullptr; s; s = GetWindow(s, GW_HWNDNEXT)) {
    if (s == h || !IsWindowVisible(s)) continue;
    char cls[16];
    // Class names match without regard to case. A name longer than the buffer is cut, and then
    // cannot equal "Button".
    if (GetClassNameA(s, cls, sizeof cls) && !strcasecmp(cls, "Button") && btnType(s) == BS_GROUPBOX) continue;
    RECT r, i;
    GetWindowRect(s, &r);
    if (!IntersectRect(&i, &r, &own)) continue;
    // Screen coordinates become dc coordinates by subtracting the group box's own corner, which
    // holds while its client area fills its window. With the box at (100, 50), an overlap of (110,
    // 50)-(180, 63) excludes (10, 0)-(80, 13).
    ExcludeClipRect(dc, i.left - own.left, i.top - own.top, i.right - own.left, i.bottom - own.top);
  }
}

// Paints by type in four branches: owner drawn, push button face, group box, then check box or
// radio button. The first three return, so what follows the group box branch handles just the
// checkable types and whatever else is left.
void btnPaint(HWND h, HDC dc) {
  Btn *b = ctlData<Btn>(h);
  if (!b) return;
  LONG st = GetWindowLongA(h, GWL_STYLE);
  UINT t = st & BS_TYPEMASK;
  RECT rc;
  GetClientRect(h, &rc);
  char text[512];
  GetWindowTextA(h, text, sizeof text);
  bool enabled = IsWindowEnabled(h);
  bool focus = (b->state & BST_FOCUS) != 0;
  bool pushed = (b->state & BST_PUSHED) != 0;
  if (b->font) SelectObject(dc, b->font);
  if (t == BS_OWNERDRAW) {
    // The parent paints the whole button, with the control's font already selected into the dc and
    // the state given as ODS_ flags.
    DRAWITEMSTRUCT di{ODT_BUTTON, (UINT)GetDlgCtrlID(h), 0, ODA_DRAWENTIRE, 0, h, dc, rc, 0};
    if (pushed) di.itemState |= ODS_SELECTED;
    if (focus) di.itemState |= ODS_FOCUS;
    if (!enabled) di.itemState |= ODS_DISABLED;
    SendMessageA(GetParent(h), WM_DRAWITEM, GetDlgCtrlID(h), (LPARAM)&di);
    return;
  }
  COLORREF tc = sysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  // BS_PUSHLIKE gives a check box or radio button the face of a push button, so it comes here and
  // not to the box drawing below.
  if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || (st & BS_PUSHLIKE)) {
    FillRect(dc, &rc, ctlBrush(h, dc, WM_CTLCOLORBTN));
    RECT r = rc;
    // The black default frame takes the outer pixel; everything after is laid out in the rectangle
    // that remains.
    if (t == BS_DEFPUSHBUTTON) {
      frameSolid(dc, r, RGB(0, 0, 0));
      InflateRect(&r, -1, -1);
    }
    RECT face = r;
    fillSolid(dc, face, sysColor(COLOR_BTNFACE));
    // A push-like button also stays down while it is checked or indeterminate, not just while it
    // is pressed.
    bool down = pushed || ((st & BS_PUSHLIKE) && (b->state & 3));
    if (down) frameSolid(dc, r, sysColor(COLOR_BTNSHADOW));
    else draw3d(dc, r, false);
    RECT tr = r;
    // The label or image moves one pixel down and right with the pressed face.
    if (down) OffsetRect(&tr, 1, 1);
    if ((st & BS_ICON) && b->image) {
      // the icon at the system icon size, centred on the face instead of the text
      const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
      const int x = (tr.left + tr.right - cx) / 2, y = (tr.top + tr.bottom - cy) / 2;
      if (enabled) DrawIcon(dc, x, y, (HICON)b->image);
      else btnDisabledIcon(dc, x, y, cx, cy, (HICON)b->image);
    } else if ((st & BS_BITMAP) && b->image) {
      BITMAP bm{};
      GetObjectA((HBITMAP)b->image, sizeof bm, &bm);
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, (HBITMAP)b->image);
      BitBlt(dc, (tr.left + tr.right - bm.bmWidth) / 2, (tr.top + tr.bottom - bm.bmHeight) / 2, bm.bmWidth,
             bm.bmHeight, mem, 0, 0, SRCCOPY);
      // The image belongs to the application, so it is taken out of the temporary dc before that
      // dc is deleted.
      SelectObject(mem, old);
      DeleteDC(mem);
    } else {
      drawText(dc, text, tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE, tc);
    }
    if (focus) {
      RECT fr = r;
      InflateRect(&fr, -3, -3);
      DrawFocusRect(dc, &fr);
    }
    return;
  }
  if (t == BS_GROUPBOX) {
    // the frame and the caption only: the controls inside it are its siblings, beneath it
    // in the z-order, and keep what they painted
    HBRUSH back = ctlBrush(h, dc, WM_CTLCOLORSTATIC);
    btnClipSiblings(h, dc);
    RECT fr = rc;
    // Lowers the top line of the frame so that it runs behind the caption instead of above it.
    fr.top += 6;
    RECT a = fr, bb = fr;
    OffsetRect(&bb, 1, 1);
    a.right--, a.bottom--;
    frameSolid(dc, bb, sysColor(COLOR_BTNHIGHLIGHT));
    frameSolid(dc, a, sysColor(COLOR_BTNSHADOW));
    if (*text) {
      int w = textWidth(dc, text);
      // The gap starts 8 pixels in and leaves 2 pixels on either side of the text: a caption 40
      // wide clears 8 to 52 and is drawn from 10. WM_SETTEXT in ButtonProc erases the old caption
      // with the same figures, so change both together.
      RECT tr{rc.left + 8, rc.top, rc.left + 8 + w + 4, rc.top + lineHeight()};
      FillRect(dc, &tr, back);  // the frame's line stops short of the caption
      tr.left += 2;
      drawText(dc, text, tr, DT_LEFT | DT_TOP | DT_SINGLELINE, tc);
    }
    return;
  }
  // check boxes and radio buttons
  FillRect(dc, &rc, ctlBrush(h, dc, WM_CTLCOLORSTATIC));
  const int box = 13;
  int cy = (rc.top + rc.bottom - box) / 2;
  bool left = (st & BS_LEFTTEXT) != 0;
  // The box is centred vertically at the left edge, or at the right with BS_LEFTTEXT. In a control
  // 100 by 20 it covers rows 3 to 16 and columns 0 to 13, or 87 to 100 with the text on the left.
  RECT br{left ? rc.right - box : rc.left, cy, left ? rc.right : rc.left + box, cy + box};
  UINT check = b->state & 3;
  bool radio = t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
  fillSolid(dc, br, pushed || !enabled ? sysColor(COLOR_BTNFACE) : RGB(255, 255, 255));
  if (radio) {
    HPEN pen = CreatePen(PS_SOLID, 1, sysColor(COLOR_BTNSHADOW));
    HGDIOBJ op = SelectObject(dc, pen);
    // The null brush keeps Ellipse from filling over the background just painted, so only the
    // outline is drawn.
    HGDIOBJ ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, br.left, br.top, br.right, br.bottom);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(pen);
    if (check) {
      // An inset of 4 on each side of the 13 pixel box leaves a dot of 5. Without a pen Ellipse
      // comes out one pixel smaller, hence the added 1 on the right and bottom.
      RECT d{br.left + 4, br.top + 4, br.right - 4, br.bottom - 4};
      HBRUSH bb = CreateSolidBrush(tc);
      HGDIOBJ ob2 = SelectObject(dc, bb);
      HGDIOBJ op2 = SelectObject(dc, GetStockObject(NULL_PEN));
      Ellipse(dc, d.left, d.top, d.right + 1, d.bottom + 1);
      SelectObject(dc, op2);
      SelectObject(dc, ob2);
      DeleteObject(bb);
    }
  } else {
    draw3d(dc, br, true);
    if (check) {
      COLORREF cc = check == BST_INDETERMINATE ? sysColor(COLOR_BTNSHADOW) : tc;
      // a check mark of three-pixel strokes
      for (int i = 0; i < 7; i++) {
        int x = br.left + 3 + i;
        int y = i < 3 ? br.top + 5 + i : br.top + 7 - (i - 2);
        RECT p{x, y, x + 1, y + 3};
        fillSolid(dc, p, cc);
      }
    }
  }
  RECT tr = rc;
  if (left) tr.right = br.left - 4;
  else tr.left = br.right + 4;
  if (st & BS_MULTILINE) {
    // the label wrapped at word ends to the control's width, the lines centred as one block
    RECT calc = tr;
    // DT_CALCRECT draws nothing; it shrinks or grows `calc` to the size of the wrapped text.
    DrawTextA(dc, text, -1, &calc, DT_LEFT | DT_WORDBREAK | DT_CALCRECT);
    // Limited to the control's height so that a label too tall starts at the top edge rather than
    // above it. In a control 30 high, a label of 26 starts at row 2.
    const int hgt = std::min<int>(calc.bottom - calc.top, rc.bottom - rc.top);
    RECT lines{tr.left, (rc.top + rc.bottom - hgt) / 2, tr.right, (rc.top + rc.bottom - hgt) / 2 + hgt};
    drawText(dc, text, lines, DT_LEFT | DT_WORDBREAK, tc);
    if (focus && *text) {
      // The focus rectangle follows the measured text, not the full label area, and is kept from
      // growing past that area by more than its one pixel margin.
      RECT fr{lines.left - 1, lines.top - 1, std::min(calc.right, tr.right) + 1, lines.bottom + 1};
      DrawFocusRect(dc, &fr);
    }
    return;
  }
  drawText(dc, text, tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE, tc);
  if (focus && *text) {
    int w = textWidth(dc, text);
    RECT fr{tr.left - 1, (rc.top + rc.bottom - lineHeight()) / 2 - 1, tr.left + w + 1,
            (rc.top + rc.bottom + lineHeight()) / 2 + 1};
    DrawFocusRect(dc, &fr);
  }
}
}  // namespace

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Btn *b = ctlState<Btn>(h, msg);
  if (!b) return DefWindowProcA(h, msg, wp, lp);
  UINT t = btnType(h);
  switch (msg) {
    case WM_GETDLGCODE:
      // The dialog keyboard handling reads these answers to find the default push button and to
      // recognise radio buttons.
      switch (t) {
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
      }
    case WM_NCHITTEST:
      // Lets the mouse through to the controls the frame surrounds, which are siblings and not
      // children of the group box.
      if (t == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProcA(h, msg, wp, lp);
    case WM_SETTEXT:
      if (t == BS_GROUPBOX) {
        // a group box leaves its inside alone when it paints: the old caption goes back to
        // the background first, or a longer one would show behind a new shorter one
        char old[512];
        GetWindowTextA(h, old, sizeof old);
        if (HDC dc = *old ? GetDC(h) : nullptr) {
          // The old caption has to be measured in the font it was painted with, or the erased
          // strip would not match it.
          if (b->font) SelectObject(dc, b->font);
          RECT rc;
          GetClientRect(h, &rc);
          RECT tr{rc.left + 8, rc.top, std::min<LONG>(rc.right, rc.left + 8 + textWidth(dc, old) + 4),
                  rc.top + lineHeight()};
          // Keeps the erasing off a visible control that sits on the caption line, as in btnPaint.
          btnClipSiblings(h, dc);
          FillRect(dc, &tr, ctlBrush(h, dc, WM_CTLCOLORSTATIC));
          ReleaseDC(h, dc);
        }
      }
      return labelMessage(h, msg, wp, lp, b->font, btnPaint);
    case WM_SETFONT:
    case WM_GETFONT:
    case WM_ENABLE:
    case WM_ERASEBKGND:
    case WM_PAINT: return labelMessage(h, msg, wp, lp, b->font, btnPaint);
    // The class has CS_DBLCLKS, so the second of two quick clicks arrives here and not as
    // WM_LBUTTONDOWN. Types that do not report double clicks fall through and treat it as an
    // ordinary press, so fast clicking loses no clicks.
    case WM_LBUTTONDBLCLK:
      if (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON || t == BS_OWNERDRAW ||
          (GetWindowLongA(h, GWL_STYLE) & BS_NOTIFY)) {
        notifyParent(h, BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (t == BS_GROUPBOX) return 0;
      // With the capture, the moves and the release reach the button even when the pointer has
      // left it.
      SetCapture(h);
      b->captured = true;
      SetFocus(h);
      if (!(b->state & BST_PUSHED)) {
        b->state |= BST_PUSHED;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (b->captured) {
        RECT rc;
        GetClientRect(h, &rc);
        bool in = PtInRect(&rc, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        // Dragging off the button lifts it and dragging back presses it again. The flag is
        // flipped, and the button repainted, only when inside and pushed disagree.
        if (in != ((b->state & BST_PUSHED) != 0)) {
          b->state ^= BST_PUSHED;
          InvalidateRect(h, nullptr, TRUE);
        }
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!b->captured) return 0;
      // Remembered before the flag is cleared below, since it decides whether the release counts
      // as a click.
      bool pushed = (b->state & BST_PUSHED) != 0;
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this procedure; that
      // handler then finds no press left to cancel.
      b->captured = false;
      b->state &= ~BST_PUSHED;
      ReleaseCapture();
      InvalidateRect(h, nullptr, TRUE);
      RECT rc;
      GetClientRect(h, &rc);
      // Comes last because the click runs the parent's code. A release outside the button ends the
      // press without a click.
      if (pushed && PtInRect(&rc, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)})) btnClick(h);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window took the capture in the middle of a press: the button comes up and no click
      // is sent.
      if (b->captured && (HWND)lp != h) {
        b->captured = false;
        b->state &= ~BST_PUSHED;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_KEYDOWN:
      // The click waits for the key to come up. Repeated key downs while the bar is held find
      // BST_PUSHED set and do nothing.
      if (wp == VK_SPACE && !(b->state & BST_PUSHED) && t != BS_GROUPBOX) {
        b->state |= BST_PUSHED;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_KEYUP:
      if (wp == VK_SPACE && (b->state & BST_PUSHED)) {
        b->state &= ~BST_PUSHED;
        InvalidateRect(h, nullptr, TRUE);
        btnClick(h);
      }
      return 0;
    case WM_CHAR: return 0;
    case WM_SETFOCUS:
      b->state |= BST_FOCUS;
      InvalidateRect(h, nullptr, TRUE);
      if (GetWindowLongA(h, GWL_STYLE) & BS_NOTIFY) notifyParent(h, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      b->state &= ~BST_FOCUS;
      // Losing the focus cancels a press by mouse or space bar without a click. The flag is
      // cleared before the release for the same reason as in WM_LBUTTONUP.
      if (b->captured) {
        b->captured = false;
        ReleaseCapture();
      }
      b->state &= ~BST_PUSHED;
      InvalidateRect(h, nullptr, TRUE);
      if (GetWindowLongA(h, GWL_STYLE) & BS_NOTIFY) notifyParent(h, BN_KILLFOCUS);
      return 0;
    case BM_GETCHECK: return b->state & 3;
    case BM_SETCHECK: {
      if (t != BS_CHECKBOX && t != BS_AUTOCHECKBOX && t != BS_RADIOBUTTON && t != BS_AUTORADIOBUTTON &&
          t != BS_3STATE && t != BS_AUTO3STATE)
        return 0;
      UINT v = (UINT)wp;
      // Anything above 2 counts as checked, and so does 2 on a type without a third state: 2 sent
      // to a BS_AUTOCHECKBOX stores 1.
      if (v > 2 || (v == 2 && t != BS_3STATE && t != BS_AUTO3STATE)) v = v ? 1 : 0;
      if ((b->state & 3) != v) {
        // Replaces the two check bits and keeps the pushed and focus flags.
        b->state = (b->state & ~3u) | v;
        InvalidateRect(h, nullptr, TRUE);
      }
      if (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON) {
        // the checked radio button of a group is the one Tab stops at
        LONG st = GetWindowLongA(h, GWL_STYLE);
        LONG ns = v ? (st | WS_TABSTOP) : (st & ~WS_TABSTOP);
        if (ns != st) {
          // The style is written straight into the window record under g_mx, so no style change
          // messages are sent.
          Lock lk(g_mx);
          if (Wnd *w = W(h)) w->style = (DWORD)ns;
        }
      }
      return 0;
    }
    case BM_GETSTATE: return b->state;
    case BM_SETSTATE:
      // Changes the look only: nothing is clicked and the parent is not told.
      if (wp) b->state |= BST_PUSHED;
      else b->state &= ~BST_PUSHED;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case BM_SETSTYLE: {
      Lock lk(g_mx);
      // Only the low 16 bits, which hold the button styles, are replaced; the WS_ bits above them,
      // such as WS_VISIBLE, survive.
      if (Wnd *w = W(h)) w->style = (w->style & ~0xFFFFu) | (DWORD)(wp & 0xFFFF);
      // The lock is given up before InvalidateRect rather than held across the call.
      lk.unlock();
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      if (IsWindowEnabled(h) && t != BS_GROUPBOX) btnClick(h);
      return 0;
    case BM_SETIMAGE: {
      // The previous image goes back to the caller, who still owns it.
      HANDLE old = b->image;
      b->image = (HANDLE)lp;
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)old;
    }
    case BM_GETIMAGE: return (LRESULT)b->image;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

// ---- statics ---------------------------------------------------------------------------------

namespace {
// The icon and the bitmap are separate slots, so setting one leaves the other in place, and the
// style decides which is painted. None of the handles are freed with the state.
struct Stc {
  HFONT font = nullptr;
  HICON icon = nullptr;
  HBITMAP bitmap = nullptr;
};

// An icon static takes the size of the icons it shows, whatever size it was made with, unless
// it centres its image in itself.
void stcSizeToIcon(HWND h, LONG st, HICON icon) {
  if (!icon || (st & SS_TYPEMASK) != SS_ICON || (st & SS_CENTERIMAGE)) return;
  SetWindowPos(h, nullptr, 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Runs from WM_PAINT in StaticProc, which has already found the state, so `s` is not null here.
// Rectangles, frames, etched lines, owner drawing and images finish inside the switch; the text
// types leave it and share the code below.
void stcPaint(HWND h, HDC dc) {
  Stc *s = ctlData<Stc>(h);
  LONG st = GetWindowLongA(h, GWL_STYLE);
  UINT t = st & SS_TYPEMASK;
  RECT rc;
  GetClientRect(h, &rc);
  if (s->font) SelectObject(dc, s->font);
  switch (t) {
    case SS_BLACKRECT: fillSolid(dc, rc, sysColor(COLOR_WINDOWFRAME)); return;
    case SS_GRAYRECT: fillSolid(dc, rc, sysColor(COLOR_BTNSHADOW)); return;
    case SS_WHITERECT: fillSolid(dc, rc, sysColor(COLOR_WINDOW)); return;
    case SS_BLACKFRAME: frameSolid(dc, rc, sysColor(COLOR_WINDOWFRAME)); return;
    case SS_GRAYFRAME: frameSolid(dc, rc, sysColor(COLOR_BTNSHADOW)); return;
    case SS_WHITEFRAME: frameSolid(dc, rc, sysColor(COLOR_WINDOW)); return;
    case SS_ETCHEDHORZ: {
      // A shadow line with a highlight line under it reads as a groove. Only these two rows are
      // painted, whatever the height of the control.
      RECT a{rc.left, rc.top, rc.right, rc.top + 1}, b{rc.left, rc.top + 1, rc.right, rc.top + 2};
      fillSolid(dc, a, sysColor(COLOR_BTNSHADOW));
      fillSolid(dc, b, sysColor(COLOR_BTNHIGHLIGHT));
      return;
    }
    case SS_ETCHEDVERT: {
      RECT a{rc.left, rc.top, rc.left + 1, rc.bottom}, b{rc.left + 1, rc.top, rc.left + 2, rc.bottom};
      fillSolid(dc, a, sysColor(COLOR_BTNSHADOW));
      fillSolid(dc, b, sysColor(COLOR_BTNHIGHLIGHT));
      return;
    }
    case SS_ETCHEDFRAME: {
      RECT a = rc, b = rc;
      a.right--, a.bottom--;
      OffsetRect(&b, 1, 1);
      frameSolid(dc, b, sysColor(COLOR_BTNHIGHLIGHT));
      frameSolid(dc, a, sysColor(COLOR_BTNSHADOW));
      return;
    }
    case SS_OWNERDRAW: {
      DRAWITEMSTRUCT di{ODT_STATIC, (UINT)GetDlgCtrlID(h), 0, ODA_DRAWENTIRE, 0, h, dc, rc, 0};
      if (!IsWindowEnabled(h)) di.itemState |= ODS_DISABLED;
      SendMessageA(GetParent(h), WM_DRAWITEM, GetDlgCtrlID(h), (LPARAM)&di);
      return;
    }
    case SS_ICON:
      FillRect(dc, &rc, ctlBrush(h, dc, WM_CTLCOLORSTATIC));
      if (s->icon) DrawIcon(dc, rc.left, rc.top, s->icon);
      return;
    case SS_BITMAP: {
      FillRect(dc, &rc, ctlBrush(h, dc, WM_CTLCOLORSTATIC));
      BITMAP bm{};
      // With no bitmap, or a handle GetObjectA cannot describe, just the background is painted.
      if (s->bitmap && GetObjectA(s->bitmap, sizeof bm, &bm)) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, s->bitmap);
        int x = rc.left, y = rc.top;
        if (st & SS_CENTERIMAGE) {
          // A bitmap larger than the control gets a negative start and is cut equally on both
          // sides: 140 wide in 100 starts at -20.
          x = (rc.right - bm.bmWidth) / 2;
          y = (rc.bottom - bm.bmHeight) / 2;
        }
        BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
      }
      return;
    }
  }
  // Must precede GetTextColor below, since the parent may set the text colour while it answers for
  // the brush.
  FillRect(dc, &rc, ctlBrush(h, dc, WM_CTLCOLORSTATIC));
  if (st & SS_SUNKEN) draw3d(dc, rc, true);
  char text[1024];
  GetWindowTextA(h, text, sizeof text);
  UINT fmt = DT_TOP;
  if (t == SS_CENTER) fmt |= DT_CENTER | DT_WORDBREAK;
  else if (t == SS_RIGHT) fmt |= DT_RIGHT | DT_WORDBREAK;
  else if (t == SS_LEFT) fmt |= DT_LEFT | DT_WORDBREAK;
  else fmt |= DT_LEFT | DT_SINGLELINE;
  if (st & SS_NOPREFIX) fmt |= DT_NOPREFIX;
  // Depends on the word break flag chosen above, so single line types never get DT_EDITCONTROL.
  if ((st & SS_EDITCONTROL) && (fmt & DT_WORDBREAK)) fmt |= DT_EDITCONTROL;
  // DT_VCENTER works only together with DT_SINGLELINE, so a vertically centred label gives up its
  // wrapping.
  if (st & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_VCENTER | DT_SINGLELINE;
  // A label laid out for MS Sans Serif may be a pixel or two narrower than its text in the
  // font standing in for it: where breaking its lines would push words below what the label
  // shows while the lines unbroken fit its height, they are drawn unbroken, cut at the edge
  // ("Curl Phase:", not "Curl" over an unseen "Phase:"). A label drawn as an edit keeps its breaks.
  if ((fmt & DT_WORDBREAK) && !(fmt & DT_EDITCONTROL) && text[0]) {
    const int height = rc.bottom - rc.top;
    RECT broken = rc, whole = rc;
    DrawTextA(dc, text, -1, &broken, fmt | DT_CALCRECT);
    if (broken.bottom - broken.top > height) {
      DrawTextA(dc, text, -1, &whole, (fmt & ~DT_WORDBREAK) | DT_CALCRECT);
      if (whole.bottom - whole.top <= height) fmt &= ~DT_WORDBREAK;
    }
  }
  // An enabled label takes the colour the parent left in the dc; a disabled one is grey whatever
  // the parent chose.
  COLORREF c = IsWindowEnabled(h) ? GetTextColor(dc) : sysColor(COLOR_GRAYTEXT);
  drawText(dc, text, rc, fmt, c);
}
}  // namespace

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Stc *s = ctlState<Stc>(h, msg);
  if (!s) return DefWindowProcA(h, msg, wp, lp);
  LONG st = GetWindowLongA(h, GWL_STYLE);
  switch (msg) {
    // Without SS_NOTIFY the static is transparent to the mouse, and clicks go to the window
    // beneath it.
    case WM_NCHITTEST: return (st & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_SETFONT:
    case WM_GETFONT:
    case WM_SETTEXT:
    case WM_ENABLE:
    case WM_ERASEBKGND:
    case WM_PAINT: return labelMessage(h, msg, wp, lp, s->font, stcPaint);
    case WM_LBUTTONDOWN:
      if (st & SS_NOTIFY) notifyParent(h, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (st & SS_NOTIFY) notifyParent(h, STN_DBLCLK);
      return 0;
    case STM_SETICON: {
      HICON old = s->icon;
      s->icon = (HICON)wp;
      stcSizeToIcon(h, st, s->icon);
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)old;
    }
    case STM_GETICON: return (LRESULT)s->icon;
    case STM_SETIMAGE: {
      HANDLE old;
      // Any image type other than IMAGE_BITMAP goes into the icon slot, and the value returned is
      // the old content of the slot that was written.
      if (wp == IMAGE_BITMAP) {
        old = s->bitmap;
        s->bitmap = (HBITMAP)lp;
      } else {
        old = s->icon;
        s->icon = (HICON)lp;
        stcSizeToIcon(h, st, s->icon);
      }
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)old;
    }
    case STM_GETIMAGE: return wp == IMAGE_BITMAP ? (LRESULT)s->bitmap : (LRESULT)s->icon;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

// ---- scroll bars ------------------------------------------------------------------------------

namespace {
// Pixels along the bar, measured from its own start. thumbStart therefore includes the first
// arrow, and the track is what lies between the two arrows.
struct SbGeom {
  int len, arrow, thumbStart, thumbLen;
};

// Puts a SCROLLINFO in order: the maximum is not below the minimum, the page is no larger than the
// range, and both positions lie where a full page still fits. For 0 to 100 with a page of 10 the
// last position is 100 - 9 = 91; with page 0 it is 100.
void clampInfo(SCROLLINFO &si) {
  if (si.nMax < si.nMin) si.nMax = si.nMin;
  UINT range = (UINT)((int64_t)si.nMax - si.nMin + 1);
  if (si.nPage > range) si.nPage = range;
  int maxPos = si.nMax - (si.nPage ? (int)si.nPage - 1 : 0);
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow.
  si.nPos = std::clamp(si.nPos, si.nMin, std::max(si.nMin, maxPos));
  si.nTrackPos = std::clamp(si.nTrackPos, si.nMin, std::max(si.nMin, maxPos));
}

// Turns range, page and position into pixels. For a bar 200 long and 16 wide, range 0 to 99, page
// 25: the arrows take 16 each, the track is 168 and the thumb 168 * 25 / 100 = 42. Position 25 of
// the 75 possible puts it at 16 + 126 * 25 / 75 = 58. trackScroll reverses this calculation, so
// the two must agree.
SbGeom geom(int len, int breadth, const SCROLLINFO &si) {
  SbGeom g{};
  g.len = len;
  // On a bar too short for two square arrows they share the length and the track vanishes: 20 long
  // and 16 wide gives two arrows of 10.
  g.arrow = std::min(breadth, len / 2);
  int track = len - 2 * g.arrow;
  int64_t range = (int64_t)si.nMax - si.nMin + 1;
  int thumb = breadth;
  // The thumb is in proportion to the page but at least 8 pixels, so it can still be grabbed. With
  // no page set it is as long as the bar is wide.
  if (si.nPage && range > 0) thumb = std::max(8, (int)(track * (int64_t)si.nPage / range));
  // Applied after the minimum, so a very short track wins over the 8 pixels.
  if (thumb > track) thumb = track;
  int64_t span = (int64_t)si.nMax - si.nMin - (si.nPage ? (int)si.nPage - 1 : 0);
  g.thumbLen = thumb;
  // A span of 0 or less means there is nowhere to scroll; the thumb then rests against the first
  // arrow, and the division by zero is avoided.
  g.thumbStart = g.arrow + (span > 0 ? (int)((track - thumb) * ((int64_t)si.nPos - si.nMin) / span) : 0);
  return g;
}

bool getInfo(HWND h, int bar, SCROLLINFO *si);
void setInfo(HWND h, int bar, const SCROLLINFO &si, BOOL redraw);

void arrowGlyph(HDC dc, RECT r, int dir) {
  // dir: 0 up, 1 down, 2 left, 3 right
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Four strips of 1, 3, 5 and 7 pixels, growing away from the tip, make the triangle.
  for (int i = 0; i < 4; i++) {
    RECT p;
    if (dir == 0) p = {cx - i, cy - 2 + i, cx + i + 1, cy - 1 + i};
    else if (dir == 1) p = {cx - i, cy + 1 - i, cx + i + 1, cy + 2 - i};
    else if (dir == 2) p = {cx - 2 + i, cy - i, cx - 1 + i, cy + i + 1};
    else p = {cx + 1 - i, cy - i, cx + 2 - i, cy + i + 1};
    fillSolid(dc, p, RGB(0, 0, 0));
  }
}
}  // namespace

void drawScrollBar(HDC dc, const RECT &rc, const SCROLLINFO &si, bool vertical, bool) {
  int len = vertical ? rc.bottom - rc.top : rc.right - rc.left;
  int breadth = vertical ? rc.right - rc.left : rc.bottom - rc.top;
  if (len <= 0 || breadth <= 0) return;
  SbGeom g = geom(len, breadth, si);
  fillSolid(dc, rc, RGB(224, 224, 224));
  // Maps a stretch along the bar to a rectangle, so the drawing below is written once for both
  // directions.
  auto part = [&](int a, int b) {
    return vertical ? RECT{rc.left, rc.top + a, rc.right, rc.top + b} : RECT{rc.left + a, rc.top, rc.left + b, rc.bottom};
  };
  RECT a1 = part(0, g.arrow), a2 = part(len - g.arrow, len), th = part(g.thumbStart, g.thumbStart + g.thumbLen);
  for (RECT *r : {&a1, &a2, &th}) {
    fillSolid(dc, *r, sysColor(COLOR_BTNFACE));
    draw3d(dc, *r, false);
  }
  arrowGlyph(dc, a1, vertical ? 0 : 2);
  arrowGlyph(dc, a2, vertical ? 1 : 3);
}

// Tracks a press on a scroll bar until the button is released, as the system does: line
// and page parts send one scroll message, the thumb sends SB_THUMBTRACK while it moves and
// SB_THUMBPOSITION when released; SB_ENDSCROLL ends every press. Other messages (paints of
// what the scroll moved, timers, posted work) are dispatched meanwhile; the loop waits for
// more only when none is there.
static LRESULT trackScroll(HWND h, int bar, RECT screenRc, bool vertical, POINT start) {
  // A control reports to its parent with its own handle in lParam; a frame bar reports to the
  // window it belongs to, with lParam 0.
  HWND target = bar == SB_CTL ? GetParent(h) : h;
  LPARAM ctl = bar == SB_CTL ? (LPARAM)h : 0;
  UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  if (!getInfo(h, bar, &si)) return 0;
  int len = vertical ? screenRc.bottom - screenRc.top : screenRc.right - screenRc.left;
  int breadth = vertical ? screenRc.right - screenRc.left : screenRc.bottom - screenRc.top;
  // Measured once, before the first message goes out. The whole press works with this snapshot,
  // even if the application changes the range while it scrolls.
  SbGeom g = geom(len, breadth, si);
  int at = vertical ? start.y - screenRc.top : start.x - screenRc.left;
  bool thumb = false;
  int grab = 0;
  if (at < g.arrow) SendMessageA(target, msg, SB_LINEUP, ctl);
  else if (at >= len - g.arrow) SendMessageA(target, msg, SB_LINEDOWN, ctl);
  else if (at < g.thumbStart) SendMessageA(target, msg, SB_PAGEUP, ctl);
  else if (at >= g.thumbStart + g.thumbLen) SendMessageA(target, msg, SB_PAGEDOWN, ctl);
  else {
    thumb = true;
    // How far into the thumb it was grabbed. Subtracting it from later mouse positions keeps the
    // thumb from jumping to the pointer: pressed at 70 with the thumb at 58, the grab is 12.
    grab = at - g.thumbStart;
  }
  SetCapture(h);
  int trackPos = si.nPos;
  if (thumb) {
    // the track position starts where the thumb is
    SCROLLINFO t{sizeof t, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    t.nTrackPos = trackPos;
    setInfo(h, bar, t, FALSE);
  }
  MSG m;
  for (;;) {
    // The messages sent here run application code that may destroy the window or take the capture,
    // so both are checked on every round.
    if (!IsWindow(h) || GetCapture() != h) break;
    if (!PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
      if (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) && (m.message < WM_MOUSEFIRST || m.message > WM_MOUSELAST)) {
        // Removes the very message just seen, by window and number. If it has gone in the
        // meantime, the loop starts over.
        if (!PeekMessageA(&m, m.hwnd, m.message, m.message, PM_REMOVE)) continue;
        if (m.message == WM_QUIT) {
          // Posts the quit again so that the message loop outside this one sees it too, then ends
          // the press.
          PostQuitMessage(int(m.wParam));
          break;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
        continue;
      }
      // Covers a release whose WM_LBUTTONUP never arrived here, which would otherwise leave the
      // loop waiting.
      if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) break;
      WaitMessage();
      continue;
    }
    if (m.message == WM_LBUTTONUP) break;
    if (m.message != WM_MOUSEMOVE || !thumb) continue;
    // Uses the screen position stored in the message, as the message may be addressed to a window
    // with other client coordinates.
    int p = (vertical ? m.pt.y - screenRc.top : m.pt.x - screenRc.left) - grab;
    int track = len - 2 * g.arrow - g.thumbLen;
    int64_t span = (int64_t)si.nMax - si.nMin - (si.nPage ? (int)si.nPage - 1 : 0);
    int pos = si.nMin;
    // The reverse of geom: with 126 pixels of free track and a span of 75, a thumb 42 pixels past
    // the arrow gives 75 * 42 / 126 = 25. Clamping lets the pointer run past either end, and a bar
    // without room to move stays at the minimum.
    if (track > 0 && span > 0)
      pos = si.nMin + (int)(span * std::clamp(p - g.arrow, 0, track) / track);
    if (pos != trackPos) {
      trackPos = pos;
      SCROLLINFO t{sizeof t, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      t.nTrackPos = pos;
      // Stored before the message is sent, because wParam carries only 16 bits of the position; a
      // handler with a larger range reads nTrackPos from the scroll info instead.
      setInfo(h, bar, t, FALSE);
      SendMessageA(target, msg, MAKEWPARAM(SB_THUMBTRACK, (WORD)pos), ctl);
    }
  }
  // Released only if still held, so a capture that another window has taken is left alone.
  if (GetCapture() == h) ReleaseCapture();
  if (thumb) SendMessageA(target, msg, MAKEWPARAM(SB_THUMBPOSITION, (WORD)trackPos), ctl);
  SendMessageA(target, msg, SB_ENDSCROLL, ctl);
  return 0;
}

LRESULT scrollNcMouse(HWND h, int bar, UINT, POINT pt) {
  RECT c, rc;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w) return 0;
    POINT o = windowOrigin(w);
    c = w->client;
    OffsetRect(&c, o.x, o.y);
  }
  // The bar lies directly outside the client area, to its right or below it, so its screen
  // rectangle follows from the client's edges.
  if (bar == SB_VERT) rc = {c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
  else rc = {c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  return trackScroll(h, bar, rc, bar == SB_VERT, pt);
}

namespace {
struct SbCtl {
  // A new control starts with the range 0 to 100, no page and position 0.
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
  bool enabled = true;
};

// With setInfo, lets trackScroll treat both kinds of bar alike: a control is asked by message, a
// frame bar through the scroll functions.
bool getInfo(HWND h, int bar, SCROLLINFO *si) {
  if (bar == SB_CTL) return SendMessageA(h, SBM_GETSCROLLINFO, 0, (LPARAM)si) != 0;
  return GetScrollInfo(h, bar, si);
}
void setInfo(HWND h, int bar, const SCROLLINFO &si, BOOL redraw) {
  if (bar == SB_CTL) SendMessageA(h, SBM_SETSCROLLINFO, redraw, (LPARAM)&si);
  else SetScrollInfo(h, bar, &si, redraw);
}

// Takes over only the fields the mask names, then clamps the whole. A change of range can
// therefore move the position: at 80 in 0 to 100, a new range of 0 to 50 leaves it at 50.
void applyInfo(SCROLLINFO &dst, const SCROLLINFO &src) {
  if (src.fMask & SIF_RANGE) dst.nMin = src.nMin, dst.nMax = src.nMax;
  if (src.fMask & SIF_PAGE) dst.nPage = src.nPage;
  if (src.fMask & SIF_POS) dst.nPos = src.nPos;
  if (src.fMask & SIF_TRACKPOS) dst.nTrackPos = src.nTrackPos;
  clampInfo(dst);
}

// Here the mask of the destination decides, so the caller must fill in fMask first; fields it does
// not name keep their old content.
void copyInfo(SCROLLINFO *dst, const SCROLLINFO &src) {
  UINT m = dst->fMask;
  if (m & SIF_RANGE) dst->nMin = src.nMin, dst->nMax = src.nMax;
  if (m & SIF_PAGE) dst->nPage = src.nPage;
  if (m & SIF_POS) dst->nPos = src.nPos;
  if (m & SIF_TRACKPOS) dst->nTrackPos = src.nTrackPos;
}
}  // namespace

LRESULT CALLBACK ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  SbCtl *s = ctlState<SbCtl>(h, msg);
  if (!s) return DefWindowProcA(h, msg, wp, lp);
  bool vertical = (GetWindowLongA(h, GWL_STYLE) & SBS_VERT) != 0;
  switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      if (dc) drawScrollBar(dc, rc, s->si, vertical, s->enabled);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    // Handled like a single press, since CS_DBLCLKS turns the second of two quick clicks into this
    // message.
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(h)) return 0;
      RECT rc;
      GetWindowRect(h, &rc);
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // trackScroll works in screen coordinates, while the message gives client ones.
      ClientToScreen(h, &pt);
      return trackScroll(h, SB_CTL, rc, vertical, pt);
    }
    case WM_KEYDOWN: {
      // Stands for "no scroll key", as SB_LINEUP is itself 0 and cannot serve for that.
      WORD code = 0xFFFF;
      switch (wp) {
        case VK_UP:
        case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN:
        case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
      }
      if (code != 0xFFFF) {
        // The control does not move its own thumb; the parent decides on the new position and sets
        // it. SB_ENDSCROLL follows each key as it does a mouse press.
        SendMessageA(GetParent(h), vertical ? WM_VSCROLL : WM_HSCROLL, code, (LPARAM)h);
        SendMessageA(GetParent(h), vertical ? WM_VSCROLL : WM_HSCROLL, SB_ENDSCROLL, (LPARAM)h);
      }
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case SBM_SETPOS: {
      // The old position is saved before the change and returned; the new one is clamped to the
      // range and page.
      int old = s->si.nPos;
      s->si.nPos = (int)wp;
      clampInfo(s->si);
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case SBM_GETPOS: return s->si.nPos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int old = s->si.nPos;
      s->si.nMin = (int)wp;
      s->si.nMax = (int)lp;
      clampInfo(s->si);
      if (msg == SBM_SETRANGEREDRAW) InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case SBM_GETRANGE:
      // Both parameters are pointers here, and a null one is skipped.
      if (wp) *(int *)wp = s->si.nMin;
      if (lp) *(int *)lp = s->si.nMax;
      return 0;
    case SBM_ENABLE_ARROWS: s->enabled = wp != ESB_DISABLE_BOTH; return TRUE;
    case SBM_SETSCROLLINFO: {
      auto *si = (const SCROLLINFO *)lp;
      if (!si) return s->si.nPos;
      applyInfo(s->si, *si);
      if (wp) InvalidateRect(h, nullptr, TRUE);
      // Answers the position after clamping, which may differ from the one asked for.
      return s->si.nPos;
    }
    case SBM_GETSCROLLINFO: {
      auto *si = (SCROLLINFO *)lp;
      if (!si) return FALSE;
      copyInfo(si, s->si);
      return TRUE;
    }
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace lvu

using namespace lvu;

// Stores the masked fields and returns the clamped position. For frame bars a change of range or
// page also shows or hides the bar, as there is something to scroll or not.
extern "C" int SetScrollInfo(HWND h, int bar, LPCSCROLLINFO si, BOOL redraw) {
  if (!si) return 0;
  if (bar == SB_CTL) return (int)SendMessageA(h, SBM_SETSCROLLINFO, redraw, (LPARAM)si);
  if (bar != SB_HORZ && bar != SB_VERT) return 0;
  bool show = false, hide = false;
  int pos;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w) return 0;
    applyInfo(w->sb[bar], *si);
    pos = w->sb[bar].nPos;
    const SCROLLINFO &s = w->sb[bar];
    // A bar is needed while the page does not cover the range. For 0 to 99, a page of 99 still
    // needs one and a page of 100 does not. The 64 bit arithmetic keeps very wide ranges from
    // overflowing.
    bool needed = s.nMax > s.nMin && (s.nPage == 0 || (int64_t)s.nPage <= (int64_t)s.nMax - s.nMin);
    DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    if (si->fMask & (SIF_RANGE | SIF_PAGE)) {
      if (needed && !(w->style & bit)) show = true;
      // SIF_DISABLENOSCROLL asks for the bar to stay in place even when there is nothing to
      // scroll.
      if (!needed && (w->style & bit) && !(si->fMask & SIF_DISABLENOSCROLL)) hide = true;
    }
    if (redraw && !show && !hide) needFrame(w);
  }
  // Called after the lock is released, since ShowScrollBar takes g_mx itself and then changes the
  // window's frame.
  if (show || hide) ShowScrollBar(h, bar, show);
  return pos;
}

// The caller chooses the fields through fMask before the call. FALSE means no structure, an
// unknown bar or no such window, and the structure is then left as it was.
extern "C" BOOL GetScrollInfo(HWND h, int bar, LPSCROLLINFO si) {
  if (!si) return FALSE;
  if (bar == SB_CTL) return (BOOL)SendMessageA(h, SBM_GETSCROLLINFO, 0, (LPARAM)si);
  if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) return FALSE;
  copyInfo(si, w->sb[bar]);
  return TRUE;
}

extern "C" int SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  // Reads the old position first, as that is the return value; without a window the result is 0
  // and nothing is set.
  if (!GetScrollInfo(h, bar, &si)) return 0;
  int old = si.nPos;
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(h, bar, &si, redraw);
  return old;
}

extern "C" int GetScrollPos(HWND h, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(h, bar, &si) ? si.nPos : 0;
}

extern "C" BOOL SetScrollRange(HWND h, int bar, int mn, int mx, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  // Only the range is passed on, so the page stays, and the position moves only if it falls
  // outside the new limits.
  si.nMin = mn;
  si.nMax = mx;
  SetScrollInfo(h, bar, &si, redraw);
  return TRUE;
}

extern "C" BOOL GetScrollRange(HWND h, int bar, LPINT mn, LPINT mx) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(h, bar, &si)) return FALSE;
  // Either pointer may be null when only the other limit is wanted.
  if (mn) *mn = si.nMin;
  if (mx) *mx = si.nMax;
  return TRUE;
}

extern "C" BOOL ShowScrollBar(HWND h, int bar, BOOL show) {
  // A scroll bar control is a window of its own, so it is shown or hidden as one; frame bars are
  // style bits of their window.
  if (bar == SB_CTL) return ShowWindow(h, show ? SW_SHOW : SW_HIDE), TRUE;
  DWORD bits = bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w) return FALSE;
    DWORD ns = show ? (w->style | bits) : (w->style & ~bits);
    // An unchanged style returns early and saves the frame recalculation below.
    if (ns == w->style) return TRUE;
    w->style = ns;
  }
  // SWP_FRAMECHANGED has the client area computed again with or without the bar; the other flags
  // leave position, size, z-order and activation alone. It runs outside the lock.
  SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

extern "C" BOOL EnableScrollBar(HWND h, UINT bar, UINT arrows) {
  if (bar == SB_CTL) return (BOOL)SendMessageA(h, SBM_ENABLE_ARROWS, arrows, 0);
  return TRUE;
}
