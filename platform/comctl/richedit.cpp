// The rich edit control ("RichEdit20A", "RICHEDIT"): the edit control of the user layer with
// a character format for every byte of its text. Editing, caret, selection, clipboard and
// undo are the edit control's (this class forwards to its window procedure); after every
// message that may change the text, the formats follow: the bytes the edit replaced get
// the insertion format (the one set for the caret, else that of the text being replaced or
// of the character before). The edit's notifications come here first (window property
// "LvEditNotifiesSelf") and go on to the parent as the event mask allows.
#include <windows.h>
#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "richedit_rtf.h"

namespace {

using lvrich::Format;
using lvrich::Run;

constexpr size_t kMaxStreamIn = 64u << 20;  // bytes read from one stream
constexpr COLORREF CLR_INVALID_BK = 0xFFFFFFFF;

struct Line {
  LONG start, end;  // bytes of the line, its break excluded
  int y, height, ascent;
};

// The lines last laid out and what they were laid out from: the text, its formats, the
// insertion format (an empty line's height) and the wrap width. Moving the selection, which
// keeps the caret in view, lays out nothing again.
struct Layout {
  bool valid = false;
  std::string text;
  std::vector<uint32_t> ids;
  size_t formats = 0;
  uint64_t generation = 0;
  int64_t insId = -1;
  LONG insAt = -1;
  uint32_t defaultId = 0;
  int width = 0;
  std::vector<Line> lines;
};

struct Rich {
  WNDPROC edit = nullptr;
  std::string text;            // the edit's text as last seen
  std::vector<uint32_t> ids;   // format of each byte (index into table)
  std::vector<Format> table;
  uint32_t defaultId = 0;
  int64_t insId = -1;  // format set for the caret, while the caret stays at insAt
  LONG insAt = -1;
  DWORD eventMask = 0;
  DWORD options = 0;
  LONG selA = 0, selB = 0;
  int quiet = 0;
  HFONT font = nullptr;  // the default format's font, which the edit paints with
  std::vector<HFONT> fonts;  // one a format (table index), made when first drawn
  int top = 0;               // pixels scrolled off at the top
  int left = 0;              // and at the left
  int barMax = -1, barPage = -1, barPos = -1;  // what the vertical scroll bar was last given
  LONG anchor = 0;           // where a mouse selection started
  LONG caret = 0;            // the end of the selection that moves
  bool dragging = false;
  bool focus = false;
  std::string undoText;  // the text and formats before the last change
  std::vector<uint32_t> undoIds;
  bool undoValid = false;
  COLORREF background = CLR_INVALID_BK;  // EM_SETBKGNDCOLOR; none: the parent's colour
  uint64_t generation = 0;  // counts the times the format table or its fonts were made anew
  Layout layout;
};

Rich *data(HWND h) { return reinterpret_cast<Rich *>(GetWindowLongPtrA(h, sizeof(void *))); }

LRESULT callEdit(HWND h, Rich *r, UINT msg, WPARAM wp, LPARAM lp) { return CallWindowProcA(r->edit, h, msg, wp, lp); }

// The text the edit's undo would give; false when it has nothing to undo.
bool editUndoText(HWND h, Rich *r, std::string *out) {
  static const UINT ask = RegisterWindowMessageA("LvEditUndoText");
  LRESULT n = callEdit(h, r, ask, 0, 0);
  if (n < 0) return false;
  out->assign((size_t)n, '\0');
  callEdit(h, r, ask, (WPARAM)n, (LPARAM)out->data());
  return true;
}

std::string editText(HWND h, Rich *r) {
  size_t n = (size_t)callEdit(h, r, WM_GETTEXTLENGTH, 0, 0);
  std::string s(n + 1, '\0');
  size_t got = (size_t)callEdit(h, r, WM_GETTEXT, n + 1, (LPARAM)s.data());
  s.resize(std::min(got, n));
  return s;
}

void editSel(HWND h, Rich *r, LONG *a, LONG *b) {
  DWORD s = 0, e = 0;
  callEdit(h, r, EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
  *a = (LONG)s;
  *b = (LONG)e;
}

uint32_t intern(Rich *r, const Format &f) {
  Format g = f;
  if (g.effects & CFE_AUTOCOLOR) g.color = 0;
  for (size_t i = 0; i < r->table.size(); i++)
    if (r->table[i] == g) return (uint32_t)i;
  r->table.push_back(g);
  return (uint32_t)r->table.size() - 1;
}

// Forgets formats no character uses any more, once there are many.
void compact(Rich *r) {
  if (r->table.size() < 1024) return;
  std::vector<Format> keep;
  std::vector<int64_t> map(r->table.size(), -1);
  auto use = [&](uint32_t id) {
    if (map[id] < 0) map[id] = (int64_t)keep.size(), keep.push_back(r->table[id]);
    return (uint32_t)map[id];
  };
  for (auto &id : r->ids) id = use(id);
  for (auto &id : r->undoIds) id = use(id);
  r->defaultId = use(r->defaultId);
  r->insId = r->insId >= 0 ? use((uint32_t)r->insId) : -1;
  r->table.swap(keep);
  for (HFONT f : r->fonts)
    if (f) DeleteObject(f);
  r->fonts.clear();
  r->generation++;
}

// The format the next typed character takes at position a (replacing up to b).
uint32_t insertionId(Rich *r, LONG a, LONG b) {
  if (r->insId >= 0 && r->insAt == a) return (uint32_t)r->insId;
  if (b > a && a < (LONG)r->ids.size()) return r->ids[a];
  if (a > 0 && a <= (LONG)r->ids.size()) return r->ids[a - 1];
  if (!r->ids.empty()) return r->ids[0];
  return r->defaultId;
}

void notifySelChange(HWND h, Rich *r) {
  if (!(r->eventMask & ENM_SELCHANGE)) return;
  HWND p = GetParent(h);
  if (!p) return;
  SELCHANGE sc{};
  sc.nmhdr.hwndFrom = h;
  sc.nmhdr.idFrom = (UINT_PTR)GetDlgCtrlID(h);
  sc.nmhdr.code = EN_SELCHANGE;
  sc.chrg.cpMin = std::min(r->selA, r->selB);
  sc.chrg.cpMax = std::max(r->selA, r->selB);
  sc.seltyp = sc.chrg.cpMin == sc.chrg.cpMax ? SEL_EMPTY : SEL_TEXT;
  SendMessageA(p, WM_NOTIFY, sc.nmhdr.idFrom, (LPARAM)&sc);
}

void keepCaretInView(HWND h, Rich *r, LONG caret);

// Brings the formats in line with the edit's text and reports a moved selection.
void sync(HWND h, Rich *r) {
  if (r->quiet) return;
  std::string now = editText(h, r);
  if (now != r->text) {
    const std::string &old = r->text;
    LONG a = std::min(r->selA, r->selB), b = std::max(r->selA, r->selB);
    a = std::clamp<LONG>(a, 0, (LONG)old.size());
    b = std::clamp<LONG>(b, a, (LONG)old.size());
    size_t keepTail = old.size() - b;
    size_t p, q;  // replaced old[p, old.size() - tail) by now[p, now.size() - tail)
    bool fits = now.size() >= (size_t)a + keepTail && now.compare(0, a, old, 0, a) == 0 &&
                now.compare(now.size() - keepTail, keepTail, old, b, keepTail) == 0;
    if (fits) {
      p = a;
      q = keepTail;
    } else {
      p = 0;
      size_t m = std::min(old.size(), now.size());
      while (p < m && old[p] == now[p]) p++;
      q = 0;
      while (q < m - p && old[old.size() - 1 - q] == now[now.size() - 1 - q]) q++;
      a = (LONG)p;
      b = (LONG)(old.size() - q);
    }
    uint32_t id = insertionId(r, (LONG)p, (LONG)(old.size() - q));
    std::vector<uint32_t> ids;
    ids.reserve(now.size());
    ids.insert(ids.end(), r->ids.begin(), r->ids.begin() + p);
    ids.insert(ids.end(), now.size() - q - p, id);
    ids.insert(ids.end(), r->ids.end() - q, r->ids.end());
    // the edit's undo brings back an earlier text: its formats come back with it
    if (r->undoValid && now == r->undoText && r->undoIds.size() == ids.size()) ids = r->undoIds;
    // The formats its next undo would give back: those from before the change that began the
    // edit's undo record. A run of typing or of Backspace goes on in one record, whose first
    // text stays the one to come back.
    std::string back;
    if (!editUndoText(h, r, &back)) {
      r->undoValid = false;
    } else if (back == old) {
      r->undoText = old;
      r->undoIds = r->ids;
      r->undoValid = true;
    } else if (back != r->undoText) {
      r->undoValid = false;
    }
    r->ids.swap(ids);
    r->text.swap(now);
  }
  LONG a, b;
  editSel(h, r, &a, &b);
  if (a != r->selA || b != r->selB) {
    // the end that moved is the caret
    LONG caret = b != r->selB ? b : a;
    r->caret = caret;
    r->selA = a;
    r->selB = b;
    if (r->insAt != std::min(a, b) || a != b) r->insId = -1;
    keepCaretInView(h, r, caret);
    InvalidateRect(h, nullptr, TRUE);
    notifySelChange(h, r);
  }
}


// ---- drawing: every run in its own font, lines as tall as their tallest run ----

HFONT fontFor(Rich *r, uint32_t id) {
  if (r->fonts.size() < r->table.size()) r->fonts.resize(r->table.size(), nullptr);
  if (!r->fonts[id]) {
    const Format &f = r->table[id];
    LOGFONTA lf{};
    lf.lfHeight = -std::max(1, MulDiv(f.height, 96, 1440));
    lf.lfWeight = (f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (f.effects & CFE_ITALIC) != 0;
    lf.lfUnderline = (f.effects & CFE_UNDERLINE) != 0;
    lf.lfStrikeOut = (f.effects & CFE_STRIKEOUT) != 0;
    lf.lfCharSet = f.charset;
    size_t n = std::min<size_t>(f.face.size(), sizeof lf.lfFaceName - 1);
    memcpy(lf.lfFaceName, f.face.data(), n);
    r->fonts[id] = CreateFontIndirectA(&lf);
  }
  return r->fonts[id];
}

void dropFonts(Rich *r) {
  for (HFONT f : r->fonts)
    if (f) DeleteObject(f);
  r->fonts.clear();
  r->generation++;
}

int widthOf(HDC dc, Rich *r, LONG a, LONG b) {
  int w = 0;
  for (LONG i = a; i < b;) {
    LONG j = i;
    while (j < b && r->ids[j] == r->ids[i]) j++;
    SelectObject(dc, fontFor(r, r->ids[i]));
    SIZE sz{};
    GetTextExtentPoint32A(dc, r->text.data() + i, j - i, &sz);
    w += sz.cx;
    i = j;
  }
  return w;
}

// Where a line that starts at `start` ends when it may be `width` pixels wide (0: no limit),
// at `end` at the latest: after the last space before the first character that does not fit
// (spaces hang past the edge), else before that character; at least one character a line.
LONG wrapEnd(HDC dc, Rich *r, LONG start, LONG end, int width) {
  if (width <= 0) return end;
  const std::string &t = r->text;
  int w = 0;
  LONG afterSpace = -1;
  for (LONG i = start; i < end;) {
    LONG j = i + 1;
    while (j < end && ((unsigned char)t[j] & 0xC0) == 0x80) j++;
    if (t[i] == ' ' || t[i] == '\t') {
      afterSpace = j;
      w += widthOf(dc, r, i, j);
    } else {
      // characters' own widths add up to about the drawn width; near the edge the piece is
      // measured whole, as it is drawn
      w += widthOf(dc, r, i, j);
      if (w + 8 > width && widthOf(dc, r, start, j) > width && i > start) return afterSpace > start ? afterSpace : i;
    }
    i = j;
  }
  return end;
}

// The width lines wrap at: the client area less the margins when the style asks for wrapping
// (several lines, no sideways scrolling), else 0.
int wrapWidth(HWND h) {
  LONG st = GetWindowLongA(h, GWL_STYLE);
  if (!(st & ES_MULTILINE) || (st & (ES_AUTOHSCROLL | WS_HSCROLL))) return 0;
  RECT rc;
  GetClientRect(h, &rc);
  return std::max<int>(1, rc.right - 4);
}

std::vector<Line> layOut(HDC dc, Rich *r, int width);

const std::vector<Line> &layoutLines(HDC dc, Rich *r, int width) {
  Layout &l = r->layout;
  if (!l.valid || l.width != width || l.generation != r->generation || l.formats != r->table.size() ||
      l.insId != r->insId || l.insAt != r->insAt || l.defaultId != r->defaultId || l.text != r->text ||
      l.ids != r->ids) {
    l.lines = layOut(dc, r, width);
    l.text = r->text;
    l.ids = r->ids;
    l.formats = r->table.size();
    l.generation = r->generation;
    l.insId = r->insId;
    l.insAt = r->insAt;
    l.defaultId = r->defaultId;
    l.width = width;
    l.valid = true;
  }
  return l.lines;
}

std::vector<Line> layOut(HDC dc, Rich *r, int width) {
  std::vector<Line> lines;
  const std::string &t = r->text;
  LONG n = (LONG)t.size(), start = 0;
  int y = 1;
  for (;;) {
    LONG brk = start;
    while (brk < n && t[brk] != '\r' && t[brk] != '\n') brk++;
    LONG end = wrapEnd(dc, r, start, brk, width);
    Line ln{start, end, y, 0, 0};
    // an empty line is as tall as the format it would type with
    uint32_t probe = end > start ? r->ids[start] : insertionId(r, start, start);
    for (LONG i = start;; i++) {
      uint32_t id = i < end ? r->ids[i] : probe;
      if (i == start || i < end) {
        SelectObject(dc, fontFor(r, id));
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        int up = MulDiv(r->table[id].offset, 96, 1440);
        ln.ascent = std::max<int>(ln.ascent, tm.tmAscent + std::max(0, up));
        ln.height = std::max<int>(ln.height, tm.tmHeight + std::abs(up));
      }
      if (i >= end) break;
      // the same format as before: nothing new to measure
      while (i + 1 < end && r->ids[i + 1] == id) i++;
    }
    lines.push_back(ln);
    y += ln.height;
    if (end < brk) {  // wrapped: the rest goes on the next line
      start = end;
      continue;
    }
    LONG next = end;
    if (next < n && t[next] == '\r') next++;
    if (next < n && t[next] == '\n') next++;
    if (next == end) break;
    start = next;
  }
  return lines;
}

const std::vector<Line> &layoutLines(HDC dc, HWND h, Rich *r) { return layoutLines(dc, r, wrapWidth(h)); }

// The byte nearest to a point of the client area.
LONG charAtPoint(HWND h, Rich *r, POINT p) {
  HDC dc = GetDC(h);
  std::vector<Line> lines = layoutLines(dc, h, r);
  int y = p.y + r->top;
  size_t k = 0;
  while (k + 1 < lines.size() && y >= lines[k].y + lines[k].height) k++;
  const Line &ln = lines[k];
  LONG best = ln.start;
  int x = p.x - 2 + r->left, prev = 0;
  for (LONG i = ln.start; i < ln.end;) {
    LONG j = i + 1;
    while (j < ln.end && ((unsigned char)r->text[j] & 0xC0) == 0x80) j++;
    int w = widthOf(dc, r, ln.start, j);
    if (x < (prev + w) / 2) break;
    best = j;
    prev = w;
    i = j;
  }
  ReleaseDC(h, dc);
  return best;
}

void keepCaretInView(HWND h, Rich *r, LONG caret) {
  RECT rc;
  GetClientRect(h, &rc);
  HDC dc = GetDC(h);
  std::vector<Line> lines = layoutLines(dc, h, r);
  for (auto &ln : lines) {
    if (caret < ln.start || caret > ln.end) continue;
    int oldTop = r->top, oldLeft = r->left;
    if (ln.y - r->top < 0) r->top = ln.y - 1;
    else if (ln.y + ln.height - r->top > rc.bottom) r->top = ln.y + ln.height - rc.bottom;
    r->top = std::max(0, r->top);
    // a line longer than the control (when lines do not wrap): the view follows the caret
    // sideways, a quarter of the width at a time; wrapped lines never scroll sideways
    if (wrapWidth(h) == 0) {
      int cx = 2 + widthOf(dc, r, ln.start, caret), w = std::max<int>(8, rc.right - 4);
      if (cx - r->left > w) r->left = cx - w + w / 4;
      else if (cx - r->left < 2) r->left = std::max(0, cx - 2 - w / 4);
    } else {
      r->left = 0;
    }
    if (r->top != oldTop || r->left != oldLeft) InvalidateRect(h, nullptr, TRUE);
    break;
  }
  ReleaseDC(h, dc);
}

// The height of the laid-out text and of one line (16 without text).
void textExtent(HWND h, Rich *r, int *bottom, int *step) {
  HDC dc = GetDC(h);
  const std::vector<Line> &lines = layoutLines(dc, h, r);  // the layout kept with the control
  ReleaseDC(h, dc);
  *bottom = lines.empty() ? 0 : lines.back().y + lines.back().height;
  *step = lines.empty() ? 16 : std::max(1, lines.front().height);
}

// The vertical scroll bar (a control with WS_VSCROLL) shows the part of the text in view.
void syncScrollBar(HWND h, Rich *r, int bottom) {
  if (!(GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL)) return;
  RECT rc;
  GetClientRect(h, &rc);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  si.nMax = std::max(0, bottom);
  si.nPage = UINT(std::max<LONG>(1, rc.bottom));
  si.nPos = r->top;
  // set only when it changed: the bar's redraw paints the control again
  if (r->barMax == si.nMax && r->barPage == int(si.nPage) && r->barPos == si.nPos) return;
  r->barMax = si.nMax, r->barPage = int(si.nPage), r->barPos = si.nPos;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// The view's first row moved to `top`, kept within the text (`bottom` high).
void scrollTo(HWND h, Rich *r, int top, int bottom) {
  RECT rc;
  GetClientRect(h, &rc);
  top = std::clamp(top, 0, std::max(0, bottom + 1 - (int)rc.bottom));
  if (top != r->top) {
    r->top = top;
    InvalidateRect(h, nullptr, TRUE);
  }
  syncScrollBar(h, r, bottom);
}

void paintRich(HWND h, Rich *r, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  LONG st = GetWindowLongA(h, GWL_STYLE);
  HWND p = GetParent(h);
  UINT cmsg = (!IsWindowEnabled(h) || (st & ES_READONLY)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  HBRUSH b = p ? (HBRUSH)SendMessageA(p, cmsg, (WPARAM)dc, (LPARAM)h) : nullptr;
  if (!b) b = (HBRUSH)DefWindowProcA(h, cmsg, (WPARAM)dc, (LPARAM)h);
  if ((uintptr_t)b <= 31) b = GetSysColorBrush((int)(uintptr_t)b - 1);
  if (r->background != CLR_INVALID_BK) {
    HBRUSH own = CreateSolidBrush(r->background);
    FillRect(dc, &rc, own);
    DeleteObject(own);
  } else {
    FillRect(dc, &rc, b ? b : GetSysColorBrush(COLOR_WINDOW));
  }
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, fontFor(r, r->defaultId));
  std::vector<Line> lines = layoutLines(dc, h, r);
  LONG a = std::min(r->selA, r->selB), z = std::max(r->selA, r->selB);
  bool showSel = r->focus || (st & ES_NOHIDESEL);
  for (auto &ln : lines) {
    int y = ln.y - r->top;
    if (y > rc.bottom) break;
    if (y + ln.height < 0) continue;
    int x = 2 - r->left;
    for (LONG i = ln.start; i < ln.end;) {
      // a piece of one format, all selected or all not
      LONG j = i;
      bool sel = showSel && i >= a && i < z;
      while (j < ln.end && r->ids[j] == r->ids[i] && (showSel && j >= a && j < z) == sel) j++;
      const Format &f = r->table[r->ids[i]];
      SelectObject(dc, fontFor(r, r->ids[i]));
      TEXTMETRICA tm{};
      GetTextMetricsA(dc, &tm);
      SIZE sz{};
      GetTextExtentPoint32A(dc, r->text.data() + i, j - i, &sz);
      if (sel) {
        RECT sr{x, y, x + sz.cx, y + ln.height};
        FillRect(dc, &sr, GetSysColorBrush(COLOR_HIGHLIGHT));
      }
      COLORREF c = sel ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                       : (f.effects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT) : f.color;
      if (!IsWindowEnabled(h)) c = GetSysColor(COLOR_GRAYTEXT);
      SetTextColor(dc, c);
      int base = y + ln.ascent - tm.tmAscent - MulDiv(f.offset, 96, 1440);
      TextOutA(dc, x, base, r->text.data() + i, j - i);
      x += sz.cx;
      i = j;
    }
    if (r->focus && a == z && a >= ln.start && a <= ln.end) {
      int cx = 2 - r->left + widthOf(dc, r, ln.start, a);
      RECT cr{cx, y, cx + 1, y + ln.height};
      FillRect(dc, &cr, (HBRUSH)GetStockObject(BLACK_BRUSH));
    }
  }
  SelectObject(dc, oldFont);
}

// ---- formats ----

Format applyCf(Format f, const CHARFORMATA *cf) {
  DWORD m = cf->dwMask;
  const DWORD bits[] = {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT, CFM_PROTECTED, CFM_LINK};
  for (DWORD b : bits)
    if (m & b) f.effects = (f.effects & ~b) | (cf->dwEffects & b);  // CFM_x and CFE_x share their bit
  if (m & CFM_SIZE) f.height = std::clamp<LONG>(cf->yHeight, 1, 163840);
  if (m & CFM_OFFSET) f.offset = std::clamp<LONG>(cf->yOffset, -163840, 163840);
  if (m & CFM_COLOR) {
    if (cf->dwEffects & CFE_AUTOCOLOR) {
      f.effects |= CFE_AUTOCOLOR;
      f.color = 0;
    } else {
      f.effects &= ~CFE_AUTOCOLOR;
      f.color = cf->crTextColor & 0xFFFFFF;
    }
  }
  if (m & CFM_FACE) {
    size_t n = strnlen(cf->szFaceName, sizeof cf->szFaceName - 1);
    while (n > 0 && ((unsigned char)cf->szFaceName[n] & 0xC0) == 0x80 && n < strnlen(cf->szFaceName, 32)) n--;
    f.face.assign(cf->szFaceName, n);
    f.pitch = cf->bPitchAndFamily;
  }
  if (m & CFM_CHARSET) f.charset = cf->bCharSet;
  return f;
}

void toCf(const Format &f, DWORD mask, CHARFORMATA *cf) {
  cf->dwMask = mask;
  cf->dwEffects = f.effects;
  cf->yHeight = f.height;
  cf->yOffset = f.offset;
  cf->crTextColor = f.color;
  cf->bCharSet = f.charset;
  cf->bPitchAndFamily = f.pitch;
  memset(cf->szFaceName, 0, sizeof cf->szFaceName);
  size_t n = std::min<size_t>(f.face.size(), sizeof cf->szFaceName - 1);
  while (n > 0 && n < f.face.size() && ((unsigned char)f.face[n] & 0xC0) == 0x80) n--;
  memcpy(cf->szFaceName, f.face.data(), n);
}

// What a range [a, b) has in common; an empty range answers the insertion format.
void getFormat(Rich *r, LONG a, LONG b, CHARFORMATA *cf) {
  const DWORD all = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK | CFM_SIZE |
                    CFM_COLOR | CFM_FACE | CFM_OFFSET | CFM_CHARSET;
  if (a >= b) {
    toCf(r->table[insertionId(r, a, a)], all, cf);
    return;
  }
  const Format &first = r->table[r->ids[a]];
  DWORD mask = all;
  uint32_t last = r->ids[a];
  for (LONG i = a + 1; i < b; i++) {
    uint32_t id = r->ids[i];
    if (id == last) continue;
    last = id;
    const Format &f = r->table[id];
    const DWORD bits[] = {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT, CFM_PROTECTED, CFM_LINK};
    for (DWORD bit : bits)
      if ((f.effects ^ first.effects) & bit) mask &= ~bit;
    if (f.height != first.height) mask &= ~CFM_SIZE;
    if (f.offset != first.offset) mask &= ~CFM_OFFSET;
    if (f.color != first.color || ((f.effects ^ first.effects) & CFE_AUTOCOLOR)) mask &= ~CFM_COLOR;
    if (f.face != first.face || f.pitch != first.pitch) mask &= ~CFM_FACE;
    if (f.charset != first.charset) mask &= ~CFM_CHARSET;
  }
  toCf(first, mask, cf);
}

void setRange(Rich *r, LONG a, LONG b, const CHARFORMATA *cf) {
  std::vector<std::pair<uint32_t, uint32_t>> done;  // old id -> new id in this call
  for (LONG i = a; i < b; i++) {
    uint32_t id = r->ids[i];
    auto it = std::find_if(done.begin(), done.end(), [&](auto &p) { return p.first == id; });
    if (it == done.end()) {
      done.push_back({id, intern(r, applyCf(r->table[id], cf))});
      it = done.end() - 1;
    }
    r->ids[i] = it->second;
  }
}

void defaultFontChanged(HWND h, Rich *r) {
  const Format &f = r->table[r->defaultId];
  LOGFONTA lf{};
  lf.lfHeight = -MulDiv(f.height, 96, 1440);
  lf.lfWeight = (f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (f.effects & CFE_ITALIC) != 0;
  lf.lfUnderline = (f.effects & CFE_UNDERLINE) != 0;
  lf.lfStrikeOut = (f.effects & CFE_STRIKEOUT) != 0;
  lf.lfCharSet = f.charset;
  lf.lfPitchAndFamily = f.pitch;
  size_t n = std::min<size_t>(f.face.size(), sizeof lf.lfFaceName - 1);
  memcpy(lf.lfFaceName, f.face.data(), n);
  HFONT font = CreateFontIndirectA(&lf);
  callEdit(h, r, WM_SETFONT, (WPARAM)font, TRUE);
  if (r->font) DeleteObject(r->font);
  r->font = font;
}

LRESULT setFormat(HWND h, Rich *r, WPARAM scope, const CHARFORMATA *cf) {
  if (!cf || cf->cbSize < sizeof(CHARFORMATA)) return 0;
  sync(h, r);
  compact(r);
  r->undoValid = false;  // the edit's undo does not know formats changed
  LONG a = std::min(r->selA, r->selB), b = std::max(r->selA, r->selB);
  if (scope & SCF_ALL) {
    setRange(r, 0, (LONG)r->ids.size(), cf);
    r->defaultId = intern(r, applyCf(r->table[r->defaultId], cf));
    r->insId = -1;
    defaultFontChanged(h, r);
  } else if (scope & (SCF_SELECTION | SCF_WORD)) {
    if (a == b) {
      r->insId = intern(r, applyCf(r->table[insertionId(r, a, a)], cf));
      r->insAt = a;
    } else {
      setRange(r, a, b, cf);
    }
  } else {
    r->defaultId = intern(r, applyCf(r->table[r->defaultId], cf));
    if (r->ids.empty()) r->insId = -1;
    defaultFontChanged(h, r);
  }
  InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

// ---- streams ----

std::vector<Run> runsOf(Rich *r, LONG a, LONG b) {
  std::vector<Run> runs;
  for (LONG i = a; i < b;) {
    LONG j = i;
    while (j < b && r->ids[j] == r->ids[i]) j++;
    if (j < b && r->text[j - 1] == '\r' && r->text[j] == '\n') j++;  // a line end stays whole
    runs.push_back(Run{r->text.substr(i, j - i), r->table[r->ids[i]]});
    i = j;
  }
  return runs;
}

LRESULT streamOut(HWND h, Rich *r, WPARAM fmt, EDITSTREAM *es) {
  if (!es || !es->pfnCallback) return 0;
  sync(h, r);
  LONG a = 0, b = (LONG)r->text.size();
  if (fmt & SFF_SELECTION) a = std::min(r->selA, r->selB), b = std::max(r->selA, r->selB);
  std::string out;
  UINT kind = (UINT)(fmt & 0xFF);
  if (kind == SF_RTF || kind == SF_RTFNOOBJS) out = lvrich::writeRtf(runsOf(r, a, b));
  else out = r->text.substr(a, b - a);
  es->dwError = 0;
  size_t done = 0;
  while (done < out.size()) {
    LONG chunk = (LONG)std::min<size_t>(out.size() - done, 4096);
    std::vector<BYTE> buf(out.begin() + done, out.begin() + done + chunk);
    LONG written = 0;
    DWORD err = es->pfnCallback(es->dwCookie, buf.data(), chunk, &written);
    if (err) {
      es->dwError = err;
      break;
    }
    if (written <= 0) break;
    done += std::min<LONG>(written, chunk);
  }
  return (LRESULT)done;
}

LRESULT insertData(HWND h, Rich *r, const std::string &in, WPARAM fmt, bool paste);

LRESULT streamIn(HWND h, Rich *r, WPARAM fmt, EDITSTREAM *es) {
  if (!es || !es->pfnCallback) return 0;
  sync(h, r);
  std::string in;
  es->dwError = 0;
  std::vector<BYTE> buf(4096);
  while (in.size() < kMaxStreamIn) {
    LONG got = 0;
    DWORD err = es->pfnCallback(es->dwCookie, buf.data(), (LONG)buf.size(), &got);
    if (err) {
      es->dwError = err;
      break;
    }
    if (got <= 0) break;
    in.append((const char *)buf.data(), std::min<size_t>(got, buf.size()));
  }
  return insertData(h, r, in, fmt, false);
}

// Puts text or rich text in place of everything, or of the selection (SFF_SELECTION).
// A paste is an edit of the user's (it can be undone and marks the text modified); a
// stream is a new content.
LRESULT insertData(HWND h, Rich *r, const std::string &in, WPARAM fmt, bool paste) {
  compact(r);
  bool sel = (fmt & SFF_SELECTION) != 0;
  LONG a = sel ? std::min(r->selA, r->selB) : 0, b = sel ? std::max(r->selA, r->selB) : (LONG)r->text.size();
  Format base = r->table[sel ? insertionId(r, a, b) : r->defaultId];
  std::vector<Run> runs;
  UINT kind = (UINT)(fmt & 0xFF);
  if (kind == SF_RTF || kind == SF_RTFNOOBJS) runs = lvrich::readRtf(in.data(), in.size(), base);
  else if (!in.empty()) runs.push_back(Run{in, base});
  std::string text;
  std::vector<uint32_t> ids;
  for (auto &run : runs) {
    uint32_t id = intern(r, run.format);
    text += run.text;
    ids.insert(ids.end(), run.text.size(), id);
  }
  // the edit takes the text; what it keeps (a single line keeps its first line) gets the
  // formats read, in order
  r->quiet++;
  if (sel) callEdit(h, r, EM_REPLACESEL, paste, (LPARAM)text.c_str());
  else callEdit(h, r, WM_SETTEXT, 0, (LPARAM)text.c_str());
  r->quiet--;
  std::string now = editText(h, r);
  size_t tail = r->text.size() - b;
  size_t kept = now.size() >= a + tail ? now.size() - a - tail : 0;
  ids.resize(kept, ids.empty() ? r->defaultId : ids.back());
  std::vector<uint32_t> all(r->ids.begin(), r->ids.begin() + a);
  all.insert(all.end(), ids.begin(), ids.end());
  all.insert(all.end(), r->ids.end() - tail, r->ids.end());
  if (all.size() != now.size()) all.assign(now.size(), r->defaultId);  // not what was asked: plain
  r->undoValid = paste;
  r->undoText = r->text;
  r->undoIds = r->ids;
  r->ids.swap(all);
  r->text = now;
  r->insId = -1;
  callEdit(h, r, EM_SETMODIFY, paste, 0);
  sync(h, r);
  // a paste is the user's change and is reported once; a stream loads a content and is not
  if (paste && (r->eventMask & ENM_CHANGE)) {
    HWND p = GetParent(h);
    if (p) SendMessageA(p, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), EN_CHANGE), (LPARAM)h);
  }
  return (LRESULT)kept;
}

LONG findText(Rich *r, WPARAM flags, const FINDTEXTA *ft) {
  if (!ft || !ft->lpstrText || !*ft->lpstrText) return -1;
  LONG n = (LONG)r->text.size();
  LONG a = std::clamp<LONG>(ft->chrg.cpMin, 0, n);
  LONG b = ft->chrg.cpMax < 0 ? n : std::clamp<LONG>(ft->chrg.cpMax, 0, n);
  std::string hay = r->text, needle = ft->lpstrText;
  if (!(flags & FR_MATCHCASE)) {
    for (auto &c : hay) c = (char)tolower((unsigned char)c);
    for (auto &c : needle) c = (char)tolower((unsigned char)c);
  }
  bool down = (flags & FR_DOWN) || b >= a;
  LONG lo = std::min(a, b), hi = std::max(a, b);
  auto wordChar = [&](LONG i) { return i >= 0 && i < n && (isalnum((unsigned char)hay[i]) || hay[i] == '_'); };
  for (LONG k = 0; k + (LONG)needle.size() <= hi - lo; k++) {
    LONG i = down ? lo + k : hi - (LONG)needle.size() - k;
    if (hay.compare(i, needle.size(), needle) != 0) continue;
    if ((flags & FR_WHOLEWORD) && (wordChar(i - 1) || wordChar(i + (LONG)needle.size()))) continue;
    return i;
  }
  return -1;
}

// ---- clipboard: the selection goes as text and as rich text, rich text comes back ----

UINT rtfFormat() {
  static UINT f = RegisterClipboardFormatA("Rich Text Format");
  return f;
}

void copyRtf(HWND h, const std::string &rtf) {
  if (!OpenClipboard(h)) return;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, rtf.size() + 1);
  if (g) {
    char *p = (char *)GlobalLock(g);
    memcpy(p, rtf.c_str(), rtf.size() + 1);
    GlobalUnlock(g);
    if (!SetClipboardData(rtfFormat(), g)) GlobalFree(g);
  }
  CloseClipboard();
}

bool pasteRtf(HWND h, Rich *r) {
  if ((GetWindowLongA(h, GWL_STYLE) & ES_READONLY) || !IsClipboardFormatAvailable(rtfFormat())) return false;
  if (!OpenClipboard(h)) return false;
  std::string rtf;
  HANDLE g = GetClipboardData(rtfFormat());
  if (g) {
    const char *p = (const char *)GlobalLock(g);
    if (p) rtf.assign(p, strnlen(p, GlobalSize(g)));
    GlobalUnlock(g);
  }
  CloseClipboard();
  if (rtf.empty()) return false;
  insertData(h, r, rtf, SF_RTF | SFF_SELECTION, true);
  return true;
}

LRESULT CALLBACK RichEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Rich *r = data(h);
  if (!r) {
    if (msg != WM_NCCREATE) return DefWindowProcA(h, msg, wp, lp);
    WNDCLASSA wc{};
    if (!GetClassInfoA(nullptr, "EDIT", &wc)) return FALSE;
    r = new Rich;
    r->edit = wc.lpfnWndProc;
    Format f;
    f.effects = CFE_AUTOCOLOR;
    f.height = 200;
    f.face = "Arial";
    r->table.push_back(f);
    SetWindowLongPtrA(h, sizeof(void *), (LONG_PTR)r);
    SetPropA(h, "LvEditNotifiesSelf", (HANDLE)1);
    LRESULT res = callEdit(h, r, msg, wp, lp);
    r->text = editText(h, r);
    r->ids.assign(r->text.size(), r->defaultId);
    return res;
  }
  switch (msg) {
    case WM_NCDESTROY: {
      LRESULT res = callEdit(h, r, msg, wp, lp);
      dropFonts(r);
      RemovePropA(h, "LvEditNotifiesSelf");
      SetWindowLongPtrA(h, sizeof(void *), 0);
      if (r->font) DeleteObject(r->font);
      delete r;
      return res;
    }
    case WM_CREATE: {
      LRESULT res = callEdit(h, r, msg, wp, lp);
      defaultFontChanged(h, r);
      return res;
    }
    case WM_COMMAND:
      if ((HWND)lp == h) {  // the edit's own notification
        UINT code = HIWORD(wp);
        if (code == EN_CHANGE || code == EN_UPDATE) {
          if (r->quiet) return 0;
          sync(h, r);
          if (!(r->eventMask & (code == EN_CHANGE ? ENM_CHANGE : ENM_UPDATE))) return 0;
        }
        HWND p = GetParent(h);
        if (p) SendMessageA(p, WM_COMMAND, wp, lp);
        return 0;
      }
      break;
    case WM_SETFONT: {
      LOGFONTA lf{};
      if (wp && GetObjectA((HGDIOBJ)wp, sizeof lf, &lf)) {
        CHARFORMATA cf{};
        cf.cbSize = sizeof cf;
        cf.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_CHARSET;
        LONG px = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
        cf.yHeight = MulDiv(px ? px : 13, 1440, 96);
        cf.dwEffects = (lf.lfWeight >= FW_BOLD ? CFE_BOLD : 0) | (lf.lfItalic ? CFE_ITALIC : 0) |
                       (lf.lfUnderline ? CFE_UNDERLINE : 0) | (lf.lfStrikeOut ? CFE_STRIKEOUT : 0);
        cf.bCharSet = lf.lfCharSet;
        cf.bPitchAndFamily = lf.lfPitchAndFamily;
        memcpy(cf.szFaceName, lf.lfFaceName, std::min(sizeof cf.szFaceName, sizeof lf.lfFaceName));
        cf.szFaceName[sizeof cf.szFaceName - 1] = 0;
        setFormat(h, r, SCF_ALL, &cf);
      }
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      sync(h, r);
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paintRich(h, r, dc);
      EndPaint(h, &ps);
      // the bar follows what typing, the caret's moves and a new text did to the view
      int bottom = 0, step = 0;
      textExtent(h, r, &bottom, &step);
      syncScrollBar(h, r, bottom);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      r->focus = msg == WM_SETFOCUS;
      InvalidateRect(h, nullptr, TRUE);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(h);
      sync(h, r);
      LONG at = charAtPoint(h, r, POINT{(short)LOWORD(lp), (short)HIWORD(lp)});
      if (msg == WM_LBUTTONDBLCLK) {
        LONG a = at, b = at;
        auto word = [&](LONG i) { return isalnum((unsigned char)r->text[i]) || ((unsigned char)r->text[i] & 0x80); };
        while (a > 0 && word(a - 1)) a--;
        while (b < (LONG)r->text.size() && word(b)) b++;
        callEdit(h, r, EM_SETSEL, (WPARAM)a, (LPARAM)b);
      } else {
        if (!(wp & MK_SHIFT)) r->anchor = at;
        callEdit(h, r, EM_SETSEL, (WPARAM)r->anchor, (LPARAM)at);
        SetCapture(h);
        r->dragging = true;
      }
      sync(h, r);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (r->dragging) {
        LONG at = charAtPoint(h, r, POINT{(short)LOWORD(lp), (short)HIWORD(lp)});
        callEdit(h, r, EM_SETSEL, (WPARAM)r->anchor, (LPARAM)at);
        sync(h, r);
      }
      return 0;
    case WM_LBUTTONUP:
      if (r->dragging) {
        r->dragging = false;
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED: r->dragging = false; return 0;
    case WM_COPY:
    case WM_CUT: {
      sync(h, r);
      LONG a = std::min(r->selA, r->selB), b = std::max(r->selA, r->selB);
      if (a == b) break;
      std::string rtf = lvrich::writeRtf(runsOf(r, a, b));
      LRESULT res = callEdit(h, r, msg, wp, lp);
      copyRtf(h, rtf);
      sync(h, r);
      return res;
    }
    case WM_PASTE:
      sync(h, r);
      if (pasteRtf(h, r)) return 0;
      break;
    case EM_SETCHARFORMAT: return setFormat(h, r, wp, (const CHARFORMATA *)lp);
    case EM_GETCHARFORMAT: {
      auto *cf = (CHARFORMATA *)lp;
      if (!cf || cf->cbSize < sizeof(CHARFORMATA)) return 0;
      sync(h, r);
      if (wp & SCF_SELECTION) getFormat(r, std::min(r->selA, r->selB), std::max(r->selA, r->selB), cf);
      else toCf(r->table[r->defaultId], CFM_ALL, cf);
      return cf->dwMask;
    }
    case EM_EXGETSEL: {
      auto *cr = (CHARRANGE *)lp;
      if (!cr) return 0;
      LONG a, b;
      editSel(h, r, &a, &b);
      cr->cpMin = a;
      cr->cpMax = b;
      return 0;
    }
    case EM_EXSETSEL: {
      auto *cr = (const CHARRANGE *)lp;
      if (!cr) return 0;
      LONG n = (LONG)callEdit(h, r, WM_GETTEXTLENGTH, 0, 0);
      LONG a = cr->cpMin, b = cr->cpMax;
      if (a == 0 && b == -1) b = n;        // everything
      else if (a < 0) a = b = n;           // nothing selected, the caret at the end
      else if (b < 0) b = n;
      a = std::clamp<LONG>(a, 0, n);
      b = std::clamp<LONG>(b, 0, n);
      callEdit(h, r, EM_SETSEL, (WPARAM)a, (LPARAM)b);
      sync(h, r);
      return b;
    }
    case EM_EXLIMITTEXT: return callEdit(h, r, EM_LIMITTEXT, (WPARAM)(lp > 0 ? lp : 0x7FFFFFFE), 0);
    case EM_EXLINEFROMCHAR: return callEdit(h, r, EM_LINEFROMCHAR, (WPARAM)lp, 0);
    case EM_GETEVENTMASK: return r->eventMask;
    case EM_SETEVENTMASK: {
      DWORD old = r->eventMask;
      r->eventMask = (DWORD)lp;
      return old;
    }
    case EM_SETOPTIONS: {
      if (wp == 1) r->options = (DWORD)lp;  // ECOOP_SET
      else if (wp == 2) r->options |= (DWORD)lp;  // ECOOP_OR
      else if (wp == 3) r->options &= (DWORD)lp;  // ECOOP_AND
      else if (wp == 4) r->options ^= (DWORD)lp;  // ECOOP_XOR
      return r->options;
    }
    case EM_GETOPTIONS: return r->options;
    case EM_SELECTIONTYPE: {
      sync(h, r);
      return r->selA == r->selB ? SEL_EMPTY : SEL_TEXT;
    }
    case EM_GETSELTEXT: {
      // the caller's buffer holds the selection and its end (no size is given)
      sync(h, r);
      if (!lp) return 0;
      LONG a = std::min(r->selA, r->selB), b = std::max(r->selA, r->selB);
      memcpy((char *)lp, r->text.data() + a, b - a);
      ((char *)lp)[b - a] = 0;
      return b - a;
    }
    case EM_GETTEXTRANGE: {
      auto *tr = (TEXTRANGEA *)lp;
      if (!tr || !tr->lpstrText) return 0;
      sync(h, r);
      LONG n = (LONG)r->text.size();
      LONG a = std::clamp<LONG>(tr->chrg.cpMin, 0, n);
      LONG b = tr->chrg.cpMax < 0 ? n : std::clamp<LONG>(tr->chrg.cpMax, a, n);
      memcpy(tr->lpstrText, r->text.data() + a, b - a);
      tr->lpstrText[b - a] = 0;
      return b - a;
    }
    case EM_FINDTEXT: sync(h, r); return findText(r, wp, (const FINDTEXTA *)lp);
    case EM_HIDESELECTION: return 0;
    case EM_SETBKGNDCOLOR: {
      COLORREF old = r->background == CLR_INVALID_BK ? GetSysColor(COLOR_WINDOW) : r->background;
      r->background = wp ? CLR_INVALID_BK : (COLORREF)lp;  // non-zero wParam: the system colour
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)old;
    }
    case WM_MOUSEWHEEL: {
      int bottom = 0, step = 0;
      textExtent(h, r, &bottom, &step);
      scrollTo(h, r, r->top - (short)HIWORD(wp) * 3 * step / 120, bottom);
      return 0;
    }
    case WM_VSCROLL: {
      RECT rc;
      GetClientRect(h, &rc);
      int bottom = 0, step = 0;
      textExtent(h, r, &bottom, &step);
      const int page = std::max<int>(step, rc.bottom - step);
      int top = r->top;
      switch (LOWORD(wp)) {
        case SB_LINEUP: top -= step; break;
        case SB_LINEDOWN: top += step; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = bottom; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
          SCROLLINFO si{};
          si.cbSize = sizeof si;
          si.fMask = SIF_TRACKPOS;
          top = GetScrollInfo(h, SB_VERT, &si) ? si.nTrackPos : HIWORD(wp);
          break;
        }
        default: return 0;
      }
      scrollTo(h, r, top, bottom);
      return 0;
    }
    // no menu of its own, unlike the plain edit: a right click is the parent's to answer
    case WM_CONTEXTMENU: return DefWindowProcA(h, msg, wp, lp);
    case EM_CANPASTE: return IsClipboardFormatAvailable(CF_TEXT);
    case EM_STREAMIN: return streamIn(h, r, wp, (EDITSTREAM *)lp);
    case EM_STREAMOUT: return streamOut(h, r, wp, (EDITSTREAM *)lp);
  }
  LRESULT res = callEdit(h, r, msg, wp, lp);
  if (!IsWindow(h) || data(h) != r) return res;
  switch (msg) {
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_UNDO:
    case EM_REPLACESEL:
    case WM_SETTEXT:
    case EM_SETSEL:
    case WM_MBUTTONDOWN:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: sync(h, r); break;
  }
  return res;
}

struct Registrar {
  Registrar() {
    for (const char *name : {RICHEDIT_CLASSA, RICHEDIT_CLASS10A}) {
      WNDCLASSA wc{};
      wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
      wc.lpfnWndProc = RichEditProc;
      wc.cbWndExtra = 2 * sizeof(void *);  // the edit's state, then ours
      wc.hCursor = LoadCursorA(nullptr, IDC_IBEAM);
      wc.lpszClassName = name;
      RegisterClassA(&wc);
    }
  }
} g_registrar;

}  // namespace
