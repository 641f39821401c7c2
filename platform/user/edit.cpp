// The edit control, single and multi-line.
#include <algorithm>
#include <cstring>

#include <win/lvprimary.h>
#include <win/lvutf8.h>

#include "user_internal.h"

namespace lvu {

namespace {
struct Edit {
  std::string text;
  int anchor = 0, caret = 0;
  size_t limit = 0x7FFFFFFE;
  bool modified = false;
  HFONT font = nullptr;
  char pwChar = 0;
  int scrollX = 0;  // pixels hidden at the left
  int topLine = 0;
  int barV[3] = {-1, -1, -1}, barH[3] = {-1, -1, -1};  // what the scroll bars were last given
  int wheel = 0;                                        // the wheel's turn short of a notch
  bool focus = false;
  bool captured = false;
  // The undo record: the last edit, as the bytes it put in at undoAt and the text it took away
  // from there. Typing on where the last typing ended, and Backspace or Delete pressed again
  // where the last one left off, add to it, so that one undo takes back the whole run; any
  // other edit (a paste, a cut, a replacement) is a record of its own. Undoing is an edit too:
  // undoing again takes the undo back.
  enum Kind { OTHER, TYPING, BACKSPACE, DELETING };
  int undoAt = 0;
  int undoInserted = 0;
  std::string undoRemoved;
  Kind undoKind = OTHER;
  bool canUndo = false;
};

bool isMulti(HWND h) { return (GetWindowLongA(h, GWL_STYLE) & ES_MULTILINE) != 0; }
bool isComboChild(HWND h) {
  HWND p = GetParent(h);
  char cls[16];
  return p && GetClassNameA(p, cls, sizeof cls) && !strcasecmp(cls, "ComboBox");
}

// Notifications go to the parent, or to the control itself when a control built on the
// edit control (the rich edit) filters them: it sets the window property below.
void editNotify(HWND h, UINT code) {
  if (GetPropA(h, "LvEditNotifiesSelf")) SendMessageA(h, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), (LPARAM)h);
  else notifyParent(h, code);
}

// UTF-8: the caret and the selection never stand inside a character's bytes. The characters
// are those the text drawing shows: a byte that does not start a whole sequence (a Latin-1
// byte of a name that is no UTF-8) is a character of its own, never part of the one before.
int seqLen(const std::string &t, int i) {
  const size_t n = LvUtf8SequenceAt(t, size_t(i));
  return n ? int(n) : 1;
}
int charStart(const std::string &t, int i) {
  for (int k = 1; k <= 3 && i - k >= 0; k++)
    if (seqLen(t, i - k) > k) return i - k;
  return i;
}
int nextChar(const std::string &t, int i) {
  if (i >= (int)t.size()) return (int)t.size();
  if (i + 1 < (int)t.size() && t[i] == '\r' && t[i + 1] == '\n') return i + 2;
  return i + seqLen(t, i);
}
int prevChar(const std::string &t, int i) {
  if (i <= 0) return 0;
  if (i >= 2 && t[i - 1] == '\n' && t[i - 2] == '\r') return i - 2;
  return charStart(t, i - 1);
}
// Letters, digits and the bytes of characters beyond ASCII make up words.
bool wordByte(unsigned char c) { return isalnum(c) || c >= 0x80; }

// Ctrl+Left and Ctrl+Right go to the start of a word: a run of letters or a run of other marks
// ("x += 1" holds the words "x ", "+= " and "1"); the blanks after a word go with it and a line
// break is a stop of its own. A character beyond ASCII is all word bytes, so it is passed whole.
int wordClass(unsigned char c) {
  if (c == ' ' || c == '\t') return 0;
  if (c == '\r' || c == '\n') return 3;
  return wordByte(c) ? 1 : 2;
}
int nextWord(const std::string &t, int i) {
  int n = (int)t.size();
  if (i >= n) return n;
  int k = wordClass((unsigned char)t[i]);
  if (k == 3) i = nextChar(t, i);
  else if (k != 0)
    while (i < n && wordClass((unsigned char)t[i]) == k) i++;
  while (i < n && wordClass((unsigned char)t[i]) == 0) i++;
  return i;
}
int prevWord(const std::string &t, int i) {
  while (i > 0 && wordClass((unsigned char)t[i - 1]) == 0) i--;
  if (i == 0) return 0;
  int k = wordClass((unsigned char)t[i - 1]);
  if (k == 3) return prevChar(t, i);
  while (i > 0 && wordClass((unsigned char)t[i - 1]) == k) i--;
  return i;
}

int selMin(const Edit *e) { return std::min(e->anchor, e->caret); }
int selMax(const Edit *e) { return std::max(e->anchor, e->caret); }

void changed(HWND h, Edit *e) {
  e->modified = true;
  InvalidateRect(h, nullptr, TRUE);
  editNotify(h, EN_UPDATE);
  editNotify(h, EN_CHANGE);
}

std::string shown(const Edit *e) {
  return e->pwChar ? std::string(e->text.size(), e->pwChar) : e->text;
}

// Puts s in place of the text from a to b, recording the change for undo.
void spliceText(Edit *e, int a, int b, const std::string &s, Edit::Kind kind) {
  bool goesOn = e->canUndo && kind != Edit::OTHER && kind == e->undoKind;
  if (b > a) {
    std::string gone = e->text.substr(a, b - a);
    if (goesOn && kind == Edit::DELETING && a == e->undoAt) e->undoRemoved += gone;
    else if (goesOn && kind == Edit::BACKSPACE && b == e->undoAt) {
      e->undoRemoved.insert(0, gone);
      e->undoAt = a;
    } else {
      e->undoRemoved = gone;
      e->undoAt = a;
      e->undoInserted = 0;
    }
  } else if (!(goesOn && kind == Edit::TYPING && a == e->undoAt + e->undoInserted)) {
    e->undoRemoved.clear();
    e->undoAt = a;
    e->undoInserted = 0;
  }
  e->undoInserted += (int)s.size();
  e->undoKind = kind;
  e->canUndo = true;
  e->text.replace(a, b - a, s);
}

// Replaces the selection; answers whether anything changed.
bool replaceSel(HWND h, Edit *e, std::string s, bool notify, Edit::Kind kind = Edit::OTHER) {
  LONG st = GetWindowLongA(h, GWL_STYLE);
  if (!(st & ES_MULTILINE)) {
    // a single line keeps only the first line of what is pasted
    size_t nl = s.find_first_of("\r\n");
    if (nl != std::string::npos) s.resize(nl);
  }
  if (st & ES_UPPERCASE)
    for (auto &c : s) c = (char)toupper((unsigned char)c);
  if (st & ES_LOWERCASE)
    for (auto &c : s) c = (char)tolower((unsigned char)c);
  int a = selMin(e), b = selMax(e);
  size_t room = e->limit - std::min(e->limit, e->text.size() - (b - a));
  bool truncated = s.size() > room;
  if (truncated) s.resize(room);
  if (s.empty() && a == b) {
    if (truncated && notify) editNotify(h, EN_MAXTEXT);
    return false;
  }
  spliceText(e, a, b, s, kind);
  e->anchor = e->caret = a + (int)s.size();
  if (notify) changed(h, e);
  else {
    e->modified = true;
    InvalidateRect(h, nullptr, TRUE);
  }
  if (truncated && notify) editNotify(h, EN_MAXTEXT);
  return true;
}

int lineStart(const std::string &t, int pos) {
  while (pos > 0 && t[pos - 1] != '\n') pos--;
  return pos;
}
int lineEnd(const std::string &t, int pos) {
  while (pos < (int)t.size() && t[pos] != '\n' && t[pos] != '\r') pos++;
  return pos;
}
int lineOf(const std::string &t, int pos) {
  int n = 0;
  for (int i = 0; i < pos && i < (int)t.size(); i++)
    if (t[i] == '\n') n++;
  return n;
}
int lineIndex(const std::string &t, int line) {
  if (line == 0) return 0;
  int n = 0;
  for (int i = 0; i < (int)t.size(); i++)
    if (t[i] == '\n' && ++n == line) return i + 1;
  return -1;
}

HDC fontDC(HWND h, Edit *e) {
  HDC dc = GetDC(h);
  if (e->font) SelectObject(dc, e->font);
  return dc;
}

int xOf(HDC dc, const std::string &line, int n) { return textWidth(dc, line.substr(0, n)); }

int charAt(HWND h, Edit *e, POINT p) {
  HDC dc = fontDC(h, e);
  std::string t = shown(e);
  int ls = 0, le = (int)t.size();
  if (isMulti(h)) {
    int line = std::max(0, (int)(p.y - 1) / lineHeight() + e->topLine);
    int idx = lineIndex(t, line);
    if (idx < 0) idx = lineStart(t, (int)t.size());
    ls = idx;
    le = lineEnd(t, idx);
  }
  std::string line = t.substr(ls, le - ls);
  int x = p.x - 2 + e->scrollX;
  int best = 0;
  for (int i = 0, prev = 0; i <= (int)line.size(); prev = i, i = nextChar(line, i)) {
    int cx = xOf(dc, line, i);
    if (i > 0 && cx > x) {
      int px = xOf(dc, line, prev);
      best = (x - px < cx - x) ? prev : i;
      break;
    }
    best = i;
    if (i == (int)line.size()) break;
  }
  ReleaseDC(h, dc);
  return ls + best;
}

// A multi-line edit's view: the whole lines that fit, the text's lines, and the width of the
// widest line with the margins (2 pixels either side).
int visibleLines(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return std::max(1, (int)(rc.bottom - 2) / lineHeight());
}
int lineCount(const Edit *e) { return lineOf(e->text, (int)e->text.size()) + 1; }
int textExtentX(HWND h, Edit *e) {
  HDC dc = fontDC(h, e);
  std::string t = shown(e);
  int w = 0;
  for (size_t s = 0;;) {
    int end = lineEnd(t, (int)s);
    w = std::max(w, textWidth(dc, t.substr(s, end - s)));
    s = t.find('\n', end);
    if (s == std::string::npos) break;
    s++;
  }
  ReleaseDC(h, dc);
  return w + 4;
}

// The view stays on the text: its first line no later than the one that fills the last page,
// no columns hidden past the widest line (after lines were deleted or the control grew).
void clampView(HWND h, Edit *e) {
  e->topLine = std::clamp(e->topLine, 0, std::max(0, lineCount(e) - visibleLines(h)));
  if (e->scrollX > 0) {
    RECT rc;
    GetClientRect(h, &rc);
    e->scrollX = std::clamp(e->scrollX, 0, std::max(0, textExtentX(h, e) - (int)rc.right));
  }
}

// The scroll bars of a multi-line edit show the view: the vertical one in lines, the
// horizontal one in pixels of the widest line. They are set only when what they show changed:
// a bar's redraw paints the control again.
void syncBars(HWND h, Edit *e) {
  LONG st = GetWindowLongA(h, GWL_STYLE);
  if (!(st & ES_MULTILINE) || !(st & (WS_VSCROLL | WS_HSCROLL))) return;
  auto set = [&](int bar, int *kept, int max, int page, int pos) {
    if (kept[0] == max && kept[1] == page && kept[2] == pos) return;
    kept[0] = max, kept[1] = page, kept[2] = pos;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = max;
    si.nPage = UINT(page);
    si.nPos = pos;
    SetScrollInfo(h, bar, &si, TRUE);
  };
  if (st & WS_VSCROLL) set(SB_VERT, e->barV, lineCount(e) - 1, visibleLines(h), e->topLine);
  if (st & WS_HSCROLL) {
    RECT rc;
    GetClientRect(h, &rc);
    set(SB_HORZ, e->barH, textExtentX(h, e) - 1, std::max<int>(1, rc.right), e->scrollX);
  }
}

// The view moved to first line `top` and `x` pixels hidden at the left, kept on the text.
void scrollView(HWND h, Edit *e, int top, int x) {
  int oldTop = e->topLine, oldX = e->scrollX;
  e->topLine = top;
  e->scrollX = std::max(0, x);
  clampView(h, e);
  if (e->topLine != oldTop || e->scrollX != oldX) InvalidateRect(h, nullptr, TRUE);
  syncBars(h, e);
}

// Where a scroll bar's thumb was dragged to (the 32-bit track position, else the message's).
int thumbPos(HWND h, int bar, WPARAM wp) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_TRACKPOS;
  return GetScrollInfo(h, bar, &si) ? si.nTrackPos : HIWORD(wp);
}

void keepCaretVisible(HWND h, Edit *e) {
  if (isMulti(h)) {
    clampView(h, e);
    int lines = visibleLines(h);
    int cl = lineOf(e->text, e->caret);
    if (cl < e->topLine) e->topLine = cl;
    if (cl >= e->topLine + lines) e->topLine = cl - lines + 1;
    // a line longer than the control: the view follows the caret sideways
    if (GetWindowLongA(h, GWL_STYLE) & ES_AUTOHSCROLL) {
      RECT rc;
      GetClientRect(h, &rc);
      std::string t = shown(e);
      int ls = lineStart(t, e->caret);
      HDC dc = fontDC(h, e);
      int x = xOf(dc, t.substr(ls), e->caret - ls);
      ReleaseDC(h, dc);
      int w = std::max(1, (int)rc.right - 4);
      if (x - e->scrollX > w) e->scrollX = x - w;
      if (x < e->scrollX) e->scrollX = x;
    }
    return;
  }
  RECT rc;
  GetClientRect(h, &rc);
  HDC dc = fontDC(h, e);
  int x = xOf(dc, shown(e), e->caret);
  ReleaseDC(h, dc);
  int w = std::max(1, (int)rc.right - 4);
  if (x - e->scrollX > w) e->scrollX = x - w;
  if (x < e->scrollX) e->scrollX = x;
}

void paintEdit(HWND h, Edit *e, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  LONG st = GetWindowLongA(h, GWL_STYLE);
  bool enabled = IsWindowEnabled(h);
  HWND p = GetParent(h);
  UINT cmsg = (!enabled || (st & ES_READONLY)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  HBRUSH b = p ? (HBRUSH)SendMessageA(p, cmsg, (WPARAM)dc, (LPARAM)h) : nullptr;
  if (!b) b = (HBRUSH)DefWindowProcA(h, cmsg, (WPARAM)dc, (LPARAM)h);
  FillRect(dc, &rc, resolveBrush(b));
  if (e->font) SelectObject(dc, e->font);
  COLORREF tc = enabled ? GetTextColor(dc) : sysColor(COLOR_GRAYTEXT);
  std::string t = shown(e);
  bool showSel = e->focus || (st & ES_NOHIDESEL);
  int a = selMin(e), bsel = selMax(e);
  SetBkMode(dc, TRANSPARENT);
  auto drawLine = [&](int start, int end, int y) {
    std::string line = t.substr(start, end - start);
    int x0 = 2 - e->scrollX;
    if (!isMulti(h) || true) {
      if (st & ES_CENTER) x0 = (rc.right - textWidth(dc, line)) / 2;
      else if (st & ES_RIGHT) x0 = rc.right - 2 - textWidth(dc, line);
    }
    int s0 = std::clamp(a - start, 0, end - start), s1 = std::clamp(bsel - start, 0, end - start);
    if (showSel && s1 > s0) {
      RECT sr{x0 + xOf(dc, line, s0), y, x0 + xOf(dc, line, s1), y + lineHeight()};
      fillSolid(dc, sr, sysColor(COLOR_HIGHLIGHT));
    }
    SetTextColor(dc, tc);
    if (!line.empty()) TextOutA(dc, x0, y, line.c_str(), (int)line.size());
    if (showSel && s1 > s0) {
      std::string sel = line.substr(s0, s1 - s0);
      SetTextColor(dc, sysColor(COLOR_HIGHLIGHTTEXT));
      TextOutA(dc, x0 + xOf(dc, line, s0), y, sel.c_str(), (int)sel.size());
    }
    if (e->focus && e->caret >= start && e->caret <= end) {
      int cx = x0 + xOf(dc, line, e->caret - start);
      RECT cr{cx, y, cx + 1, y + lineHeight()};
      fillSolid(dc, cr, RGB(0, 0, 0));
    }
  };
  if (!isMulti(h)) {
    int y = std::max(1, (int)(rc.bottom - lineHeight()) / 2);
    drawLine(0, (int)t.size(), y);
    return;
  }
  int line = 0, start = 0;
  for (;;) {
    int end = lineEnd(t, start);
    if (line >= e->topLine) {
      int y = 1 + (line - e->topLine) * lineHeight();
      if (y > rc.bottom) break;
      drawLine(start, end, y);
    }
    int next = end;
    while (next < (int)t.size() && (t[next] == '\r' || t[next] == '\n')) {
      if (t[next] == '\n') {
        next++;
        break;
      }
      next++;
    }
    if (next >= (int)t.size() && (next == end || t[next - 1] != '\n')) break;
    start = next;
    line++;
  }
}

void copySel(HWND h, Edit *e) {
  if (selMin(e) == selMax(e) || e->pwChar) return;
  std::string s = e->text.substr(selMin(e), selMax(e) - selMin(e));
  if (!OpenClipboard(h)) return;
  EmptyClipboard();
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1);
  if (g) {
    char *p = (char *)GlobalLock(g);
    memcpy(p, s.c_str(), s.size() + 1);
    GlobalUnlock(g);
    SetClipboardData(CF_TEXT, g);
  }
  CloseClipboard();
}

// Text the user selected becomes the text selected last, which a middle click pastes here and
// in other programs (a password is never offered).
void offerSelection(Edit *e) {
  if (selMin(e) == selMax(e) || e->pwChar) return;
  LvSetPrimaryText(e->text.data() + selMin(e), selMax(e) - selMin(e));
}

// Pasted text in place of the selection, as one step of undo; a number field takes digits only.
void insertPasted(HWND h, Edit *e, const std::string &s) {
  if (GetWindowLongA(h, GWL_STYLE) & ES_NUMBER) {
    for (char c : s)
      if (c < '0' || c > '9') {
        MessageBeep(0);
        return;
      }
  }
  replaceSel(h, e, s, true);
  keepCaretVisible(h, e);
}

// A middle click puts the text selected last (here or in another program) where it was clicked.
void pasteSelected(HWND h, Edit *e, POINT at) {
  SetFocus(h);
  e->anchor = e->caret = charAt(h, e, at);
  InvalidateRect(h, nullptr, TRUE);
  if (GetWindowLongA(h, GWL_STYLE) & ES_READONLY) return;
  std::string s;
  if (!LvReadPrimary([](const char *p, size_t n, void *user) { static_cast<std::string *>(user)->assign(p, n); },
                     &s))
    return;
  s.resize(strnlen(s.c_str(), s.size()));
  insertPasted(h, e, s);
}

void paste(HWND h, Edit *e) {
  if (GetWindowLongA(h, GWL_STYLE) & ES_READONLY) return;
  if (!OpenClipboard(h)) return;
  HANDLE g = GetClipboardData(CF_TEXT);
  std::string s;
  if (g) {
    const char *p = (const char *)GlobalLock(g);
    if (p) s.assign(p, strnlen(p, GlobalSize(g)));
    GlobalUnlock(g);
  }
  CloseClipboard();
  insertPasted(h, e, s);
}

// The screen point of the caret: where the menu opened from the keyboard comes.
POINT caretPoint(HWND h, Edit *e) {
  RECT rc;
  GetClientRect(h, &rc);
  std::string t = shown(e);
  int ls = 0, y = std::max(1, (int)(rc.bottom - lineHeight()) / 2);
  if (isMulti(h)) {
    ls = lineStart(t, e->caret);
    y = 1 + (lineOf(t, e->caret) - e->topLine) * lineHeight();
  }
  HDC dc = fontDC(h, e);
  int x = 2 - e->scrollX + xOf(dc, t.substr(ls), e->caret - ls);
  ReleaseDC(h, dc);
  POINT p{std::clamp(x, 0, (int)rc.right), std::clamp(y, 0, (int)rc.bottom)};
  ClientToScreen(h, &p);
  return p;
}

// The field's own menu (a right click, Shift+F10, the menu key): its edits, each enabled where
// it applies. An item's command is the message that does it, sent to the field as a program
// would send it, so that it changes the text as typing does, with the same notifications.
// `lp` is the screen point, or -1 for the keyboard's menu, which opens at the caret.
void contextMenu(HWND h, Edit *e, LPARAM lp) {
  if (GetFocus() != h) SetFocus(h);
  if (!IsWindow(h) || ctlData<Edit>(h) != e) return;
  LONG st = GetWindowLongA(h, GWL_STYLE);
  const bool readOnly = (st & ES_READONLY) != 0, sel = selMin(e) != selMax(e), secret = e->pwChar != 0;
  HMENU m = CreatePopupMenu();
  auto item = [&](UINT id, const char *text, bool on) { AppendMenuA(m, MF_STRING | (on ? 0 : MF_GRAYED), id, text); };
  item(WM_UNDO, "&Undo", e->canUndo);
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  item(WM_CUT, "Cu&t", sel && !readOnly && !secret);
  item(WM_COPY, "&Copy", sel && !secret);
  item(WM_PASTE, "&Paste", !readOnly && IsClipboardFormatAvailable(CF_TEXT));
  item(WM_CLEAR, "&Delete", sel && !readOnly);
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  item(EM_SETSEL, "Select &All", !e->text.empty());
  POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  if (at.x == -1 && at.y == -1) at = caretPoint(h, e);
  UINT id = (UINT)TrackPopupMenu(m, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, h,
                                 nullptr);
  DestroyMenu(m);
  if (!id || !IsWindow(h)) return;
  if (id == EM_SETSEL) SendMessageA(h, EM_SETSEL, 0, -1);
  else SendMessageA(h, id, 0, 0);
}

// Asks for the field's menu as the system does: a subclass may answer WM_CONTEXTMENU itself.
void askContextMenu(HWND h, POINT screen) {
  SendMessageA(h, WM_CONTEXTMENU, (WPARAM)h, MAKELPARAM(screen.x, screen.y));
}
}  // namespace

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Edit *e = ctlData<Edit>(h);
  switch (msg) {
    case WM_NCCREATE: {
      auto *ne = new Edit;
      auto *cs = (CREATESTRUCTA *)lp;
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) ne->text = cs->lpszName;
      if (cs && (cs->style & ES_PASSWORD)) ne->pwChar = '*';
      SetWindowLongPtrA(h, 0, (LONG_PTR)ne);
      return DefWindowProcA(h, msg, wp, lp);
    }
    case WM_NCDESTROY:
      delete e;
      SetWindowLongPtrA(h, 0, 0);
      return DefWindowProcA(h, msg, wp, lp);
  }
  if (!e) return DefWindowProcA(h, msg, wp, lp);
  if (msg >= 0xC000) {
    // "LvEditUndoText" (a control built on this one asks): the text an undo would give, its
    // length answered and at most wp bytes of it copied to lp; -1 when there is nothing to undo
    static const UINT undoText = RegisterWindowMessageA("LvEditUndoText");
    if (msg == undoText) {
      if (!e->canUndo) return -1;
      int at = std::min(e->undoAt, (int)e->text.size());
      int end = std::min(at + e->undoInserted, (int)e->text.size());
      std::string t = e->text.substr(0, at) + e->undoRemoved + e->text.substr(end);
      if (lp) memcpy((char *)lp, t.data(), std::min(t.size(), (size_t)wp));
      return (LRESULT)t.size();
    }
  }
  LONG st = GetWindowLongA(h, GWL_STYLE);
  bool multi = (st & ES_MULTILINE) != 0;
  switch (msg) {
    case WM_GETTEXT: {
      char *out = (char *)lp;
      if (!out || !wp) return 0;
      size_t n = std::min(e->text.size(), (size_t)wp - 1);
      memcpy(out, e->text.data(), n);
      out[n] = 0;
      return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH: return (LRESULT)e->text.size();
    case WM_SETTEXT:
      e->text = lp ? (const char *)lp : "";
      if (!multi) {
        size_t nl = e->text.find_first_of("\r\n");
        if (nl != std::string::npos) e->text.resize(nl);
      }
      e->anchor = e->caret = 0;
      e->scrollX = 0;
      e->topLine = 0;
      e->modified = false;
      e->canUndo = false;
      InvalidateRect(h, nullptr, TRUE);
      editNotify(h, EN_UPDATE);
      editNotify(h, EN_CHANGE);
      return TRUE;
    case WM_GETDLGCODE: {
      LRESULT c = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      MSG *m = (MSG *)lp;
      if (multi && m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN && (st & ES_WANTRETURN))
        c |= DLGC_WANTALLKEYS;
      if (m && m->message == WM_KEYDOWN && isComboChild(h) && SendMessageA(GetParent(h), CB_GETDROPPEDSTATE, 0, 0) &&
          (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
        c |= DLGC_WANTALLKEYS;
      return c;
    }
    case WM_SETFONT:
      e->font = (HFONT)wp;
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)e->font;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paintEdit(h, e, dc);
      EndPaint(h, &ps);
      // the bars follow what typing, the caret's moves and a new text did to the view
      if (multi) syncBars(h, e);
      return 0;
    }
    case WM_SIZE:
      if (multi) clampView(h, e);
      return DefWindowProcA(h, msg, wp, lp);
    case WM_VSCROLL:
    case WM_HSCROLL: {
      if (!multi) return DefWindowProcA(h, msg, wp, lp);
      RECT rc;
      GetClientRect(h, &rc);
      bool vert = msg == WM_VSCROLL;
      int pos = vert ? e->topLine : e->scrollX;
      int step = 1, page = visibleLines(h), end = lineCount(e);
      if (!vert) {
        HDC dc = fontDC(h, e);
        step = std::max(1, textWidth(dc, "x"));
        ReleaseDC(h, dc);
        page = std::max<int>(step, rc.right - step);
        end = textExtentX(h, e);
      }
      switch (LOWORD(wp)) {
        case SB_LINEUP: pos -= step; break;
        case SB_LINEDOWN: pos += step; break;
        case SB_PAGEUP: pos -= page; break;
        case SB_PAGEDOWN: pos += page; break;
        case SB_TOP: pos = 0; break;
        case SB_BOTTOM: pos = end; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: pos = thumbPos(h, vert ? SB_VERT : SB_HORZ, wp); break;
        default: return 0;
      }
      if (vert) scrollView(h, e, pos, e->scrollX);
      else scrollView(h, e, e->topLine, pos);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      if (!multi) return DefWindowProcA(h, msg, wp, lp);
      // three lines a notch (a page when fewer are in view); parts of a notch add up, until
      // the wheel turns the other way
      int delta = (short)HIWORD(wp);
      if ((delta < 0) != (e->wheel < 0)) e->wheel = 0;
      e->wheel += delta;
      int notches = e->wheel / WHEEL_DELTA;
      e->wheel -= notches * WHEEL_DELTA;
      if (notches) scrollView(h, e, e->topLine - notches * std::min(3, visibleLines(h)), e->scrollX);
      return 0;
    }
    case WM_SETFOCUS:
      e->focus = true;
      InvalidateRect(h, nullptr, TRUE);
      editNotify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      e->focus = false;
      InvalidateRect(h, nullptr, TRUE);
      editNotify(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(h);
      int at = charAt(h, e, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      if (msg == WM_LBUTTONDBLCLK) {
        int a = at, b = at;
        while (a > 0 && wordByte((unsigned char)e->text[a - 1])) a--;
        while (b < (int)e->text.size() && wordByte((unsigned char)e->text[b])) b++;
        e->anchor = a;
        e->caret = b;
        offerSelection(e);
      } else {
        e->caret = at;
        if (!(wp & MK_SHIFT)) e->anchor = at;
        SetCapture(h);
        e->captured = true;
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (e->captured) {
        int at = charAt(h, e, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        if (at != e->caret) {
          e->caret = at;
          keepCaretVisible(h, e);
          InvalidateRect(h, nullptr, TRUE);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (e->captured) {
        e->captured = false;
        ReleaseCapture();
        offerSelection(e);
      }
      return 0;
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ClientToScreen(h, &p);
      askContextMenu(h, p);
      return 0;
    }
    case WM_CONTEXTMENU: contextMenu(h, e, lp); return 0;
    case WM_MBUTTONDOWN: pasteSelected(h, e, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
    case WM_CAPTURECHANGED: e->captured = false; return 0;
    case WM_SYSKEYDOWN:
      // Alt+Down and Alt+Up in a combo box's edit: the combo box's list
      if (isComboChild(h) && (wp == VK_UP || wp == VK_DOWN)) {
        SendMessageA(GetParent(h), WM_SYSKEYDOWN, wp, lp);
        return 0;
      }
      if (wp == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)) {
        askContextMenu(h, POINT{-1, -1});
        return 0;
      }
      return DefWindowProcA(h, msg, wp, lp);
    case WM_KEYDOWN: {
      bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
      if (isComboChild(h) && (wp == VK_UP || wp == VK_DOWN || wp == VK_F4 || wp == VK_PRIOR || wp == VK_NEXT ||
                              ((wp == VK_RETURN || wp == VK_ESCAPE) &&
                               SendMessageA(GetParent(h), CB_GETDROPPEDSTATE, 0, 0)))) {
        SendMessageA(GetParent(h), WM_KEYDOWN, wp, lp);
        return 0;
      }
      int len = (int)e->text.size();
      int c = e->caret;
      switch (wp) {
        case VK_LEFT: c = ctrl ? prevWord(e->text, c) : prevChar(e->text, c); break;
        case VK_RIGHT: c = std::min(len, ctrl ? nextWord(e->text, c) : nextChar(e->text, c)); break;
        case VK_HOME: c = multi && !ctrl ? lineStart(e->text, c) : 0; break;
        case VK_END: c = multi && !ctrl ? lineEnd(e->text, c) : len; break;
        case VK_UP:
        case VK_DOWN: {
          if (!multi) return 0;
          int ls = lineStart(e->text, c), col = c - ls;
          if (wp == VK_UP) {
            if (ls == 0) return 0;
            int ps = lineStart(e->text, ls - 1);
            c = std::min(ps + col, lineEnd(e->text, ps));
          } else {
            int le = lineEnd(e->text, c);
            int ns = le;
            while (ns < len && (e->text[ns] == '\r' || e->text[ns] == '\n')) {
              ns++;
              if (e->text[ns - 1] == '\n') break;
            }
            if (ns >= len && (ns == le)) return 0;
            c = std::min(ns + col, lineEnd(e->text, ns));
          }
          break;
        }
        case VK_DELETE:
          if (st & ES_READONLY) return 0;
          if (shift) {
            copySel(h, e);
            replaceSel(h, e, "", true);
          } else {
            if (selMin(e) == selMax(e)) {
              if (c >= len) return 0;
              e->anchor = c;
              e->caret = nextChar(e->text, c);
            }
            replaceSel(h, e, "", true, Edit::DELETING);
          }
          keepCaretVisible(h, e);
          return 0;
        case VK_INSERT:
          if (ctrl) copySel(h, e);
          else if (shift) paste(h, e);
          return 0;
        case VK_APPS: askContextMenu(h, POINT{-1, -1}); return 0;
        default: return 0;
      }
      e->caret = c;
      if (!shift) e->anchor = c;
      else offerSelection(e);
      keepCaretVisible(h, e);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_CHAR: {
      UINT ch = (UINT)wp & 0xFF;
      if (ch == 3) {
        copySel(h, e);
        return 0;
      }
      if (ch == 1) {  // Ctrl+A: everything
        e->anchor = 0;
        e->caret = (int)e->text.size();
        offerSelection(e);
        keepCaretVisible(h, e);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
      }
      if (st & ES_READONLY) {
        if (ch >= 32) MessageBeep(0);
        return 0;
      }
      if (ch == 22) {
        paste(h, e);
        return 0;
      }
      if (ch == 24) {
        copySel(h, e);
        replaceSel(h, e, "", true);
        return 0;
      }
      if (ch == 26) {
        SendMessageA(h, EM_UNDO, 0, 0);
        return 0;
      }
      if (ch == 8) {
        if (selMin(e) == selMax(e)) {
          if (e->caret == 0) return 0;
          e->anchor = prevChar(e->text, e->caret);
        }
        replaceSel(h, e, "", true, Edit::BACKSPACE);
        keepCaretVisible(h, e);
        return 0;
      }
      if (ch == '\r') {
        if (!multi) return 0;
        replaceSel(h, e, "\r\n", true, Edit::TYPING);
        keepCaretVisible(h, e);
        return 0;
      }
      if (ch == '\t' && !multi) return 0;
      if (ch < 32 && ch != '\t') return 0;
      if ((st & ES_NUMBER) && (ch < '0' || ch > '9')) {
        MessageBeep(0);
        return 0;
      }
      replaceSel(h, e, std::string(1, (char)ch), true, Edit::TYPING);
      keepCaretVisible(h, e);
      return 0;
    }
    case EM_GETSEL:
      if (wp) *(DWORD *)wp = selMin(e);
      if (lp) *(DWORD *)lp = selMax(e);
      return MAKELONG(std::min(selMin(e), 0xFFFF), std::min(selMax(e), 0xFFFF));
    case EM_SETSEL: {
      int len = (int)e->text.size();
      int a = (int)wp, b = (int)lp;
      if (a == -1) {
        e->anchor = e->caret;
      } else {
        if (b < 0 || b > len) b = len;
        a = std::clamp(a, 0, len);
        e->anchor = a;
        e->caret = b;
      }
      keepCaretVisible(h, e);
      InvalidateRect(h, nullptr, TRUE);
      return 1;
    }
    case EM_REPLACESEL:
      replaceSel(h, e, lp ? (const char *)lp : "", true);
      if (!wp) e->canUndo = false;
      keepCaretVisible(h, e);
      return 0;
    case EM_LIMITTEXT: e->limit = wp ? (size_t)wp : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return (LRESULT)e->limit;
    case EM_GETMODIFY: return e->modified;
    case EM_SETMODIFY: e->modified = wp != 0; return 0;
    case EM_SETREADONLY: {
      Lock lk(g_mx);
      if (Wnd *w = W(h)) w->style = wp ? (w->style | ES_READONLY) : (w->style & ~ES_READONLY);
      lk.unlock();
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case EM_GETLINECOUNT: return multi ? lineOf(e->text, (int)e->text.size()) + 1 : 1;
    case EM_LINEINDEX: {
      int line = (int)wp;
      if (line < 0) return lineStart(e->text, e->caret);
      return lineIndex(e->text, line);
    }
    case EM_LINELENGTH: {
      int idx = (int)wp;
      if (idx < 0) return 0;
      idx = std::min(idx, (int)e->text.size());
      return lineEnd(e->text, idx) - lineStart(e->text, idx);
    }
    case EM_LINEFROMCHAR: {
      int idx = (int)wp;
      if (idx < 0) idx = e->caret;
      return lineOf(e->text, std::min(idx, (int)e->text.size()));
    }
    case EM_GETLINE: {
      char *buf = (char *)lp;
      if (!buf) return 0;
      WORD max;
      memcpy(&max, buf, 2);
      int idx = multi ? lineIndex(e->text, (int)wp) : 0;
      if (idx < 0) return 0;
      int n = std::min<int>(lineEnd(e->text, idx) - idx, max);
      memcpy(buf, e->text.data() + idx, n);
      if (n < max) buf[n] = 0;
      return n;
    }
    case EM_SETPASSWORDCHAR: e->pwChar = (char)wp; InvalidateRect(h, nullptr, TRUE); return 0;
    case EM_CANUNDO: return e->canUndo;
    case EM_EMPTYUNDOBUFFER: e->canUndo = false; return 0;
    case WM_UNDO:
    case EM_UNDO: {
      if (!e->canUndo) return FALSE;
      // what the last edit put in gives way to what it took away, which comes back selected
      std::string back = e->undoRemoved;
      int at = e->undoAt, end = std::min(at + e->undoInserted, (int)e->text.size());
      e->canUndo = false;
      spliceText(e, at, end, back, Edit::OTHER);
      e->anchor = at;
      e->caret = at + (int)back.size();
      changed(h, e);
      keepCaretVisible(h, e);
      return TRUE;
    }
    case EM_SCROLLCARET: keepCaretVisible(h, e); return TRUE;
    case EM_GETRECT:
      if (lp) {
        GetClientRect(h, (RECT *)lp);
        InflateRect((RECT *)lp, -2, -1);
      }
      return 0;
    case WM_COPY: copySel(h, e); return 0;
    case WM_CUT:
      if (st & ES_READONLY) return 0;
      copySel(h, e);
      replaceSel(h, e, "", true);
      return 0;
    case WM_PASTE: paste(h, e); return 0;
    case WM_CLEAR:
      if (!(st & ES_READONLY)) replaceSel(h, e, "", true);
      return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace lvu
