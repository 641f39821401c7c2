// Tool tips ("tooltips_class32"): a pop-up that shows a short text for a tool (a window,
// or a rectangle of a window) when the pointer rests on it. The mouse messages reach
// the tip through TTM_RELAYEVENT or by subclassing the tool's window (TTF_SUBCLASS).
// Texts are given with the tool, loaded from a string resource, or asked for with
// TTN_NEEDTEXT (WM_NOTIFY to the tool's window), always cut to 79 characters. The tip
// appears after the initial delay, hides after the auto-pop delay or when the pointer
// leaves or presses a button, and tells the tool's window with TTN_SHOW and TTN_POP.
// Tracking tools are shown and moved by the program (TTM_TRACKACTIVATE, TTM_TRACKPOSITION).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bars_internal.h"

namespace lvcc {
namespace {

// Runs the tip window: ToolTipProc takes each message and works on one Tip record, which holds the
// tool list, the settings and the present state. A relayed mouse move goes to relay, which finds
// the tool, stores its index in current and starts the initial timer; when that fires, show gets
// the text, sizes and places the window, and paint draws the stored text. Tracking enters show
// directly and keeps relay out until it ends. Hiding goes through pop, which reads current to tell
// the right tool, so callers change current only after calling it.
constexpr UINT_PTR kInitialTimer = 1, kAutoPopTimer = 2, kLeaveTimer = 3;
constexpr UINT kLeaveCheck = 100;  // how often the pointer is looked for while over a tool
constexpr size_t kTipChars = 79;
const char *kSubclassProp = "LvTipSubclassOf";
const char *kSubclassProcProp = "LvTipSubclassProc";

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE inst = nullptr;
  bool callback = false;
  std::string text;
  LPARAM lParam = 0;
};

struct Tip {
  std::vector<Tool> tools;
  bool active = true;
  // Milliseconds. With a double-click time of 500, delayOf turns the defaults into 500 initial,
  // 5000 auto-pop and 100 reshow.
  int initial = -1, autopop = -1, reshow = -1;  // -1: from the double-click time
  int maxWidth = -1;
  RECT margin{0, 0, 0, 0};
  COLORREF bk = CLR_DEFAULT, fg = CLR_DEFAULT;
  std::string title;
  HFONT font = nullptr;
  // An index into tools, or -1 for none. It can be set while no tip is up, during the initial
  // delay or after the auto-pop, and deleteTool shifts it when an earlier tool goes.
  int current = -1;     // the tool under the pointer, or being tracked
  bool shown = false;
  bool tracking = false;
  POINT trackAt{0, 0};
  // The text fetched for the tip on show. Painting uses this copy, so a repaint does not send
  // TTN_NEEDTEXT again.
  std::string shownText;
  // Client coordinates of lastWnd, compared in relay to drop repeated moves.
  POINT lastPt{-1, -1};
  HWND lastWnd = nullptr;
};

DWORD style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }

// Reads the double-click time on each call, so unset delays follow a change of that setting. An
// unknown kind gives 0.
int delayOf(const Tip &t, int which) {
  int dbl = (int)GetDoubleClickTime();
  switch (which) {
    case TTDT_INITIAL: return t.initial >= 0 ? t.initial : dbl;
    case TTDT_AUTOPOP: return t.autopop >= 0 ? t.autopop : dbl * 10;
    case TTDT_RESHOW: return t.reshow >= 0 ? t.reshow : dbl / 5;
  }
  return 0;
}

std::string cut79(std::string s) {
  if (s.size() <= kTipChars) return s;
  // One byte more than the limit, for the closing zero.
  char buf[kTipChars + 1];
  copyCut(buf, sizeof buf, s);
  return buf;
}

// Programs written for 32 bits give the record's 32-bit size (40 without lParam, 44
// with it); the record itself is always the whole structure.
constexpr UINT kOldestToolInfo = 40, kToolInfoWithParam = 44;
// Also rejects a null record, so callers test it before they read any field or call hasParam.
bool sizeOk(const TOOLINFOA *ti) { return ti && ti->cbSize >= kOldestToolInfo; }
bool hasParam(const TOOLINFOA *ti) { return ti->cbSize >= kToolInfoWithParam; }

// The pair of window and id is a tool's key. TTM_ADDTOOLA refuses a pair already present, so there
// is at most one match.
int find(const Tip &t, HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < t.tools.size(); i++)
    if (t.tools[i].hwnd == hwnd && t.tools[i].id == id) return (int)i;
  return -1;
}

void setText(Tool &tool, const TOOLINFOA *ti) {
  tool.inst = ti->hinst;
  // LPSTR_TEXTCALLBACKA is a marker value, not an address, so it is tested before the pointer is
  // taken for a string or a resource id.
  tool.callback = ti->lpszText == LPSTR_TEXTCALLBACKA;
  tool.text = tool.callback ? std::string() : resourceText(ti->hinst, ti->lpszText);
}

void fillInfo(const Tool &tool, TOOLINFOA *ti) {
  ti->uFlags = tool.flags;
  ti->hwnd = tool.hwnd;
  ti->uId = tool.id;
  ti->rect = tool.rect;
  ti->hinst = tool.inst;
  // A null pointer or a resource id in lpszText gives no buffer to write to, and the field is then
  // left as the caller set it.
  if (tool.callback) ti->lpszText = LPSTR_TEXTCALLBACKA;
  else if (ti->lpszText && !IS_INTRESOURCE(ti->lpszText))
    copyCut(ti->lpszText, kTipChars + 1, tool.text);  // the caller's buffer holds 80
  // A 40-byte record ends before lParam, so writing it there would run past the caller's memory.
  if (hasParam(ti)) ti->lParam = tool.lParam;
}

// The text of a tool: its own, or what its window answers to TTN_NEEDTEXT.
std::string toolText(HWND h, const Tool &tool) {
  if (!tool.callback) return cut79(tool.text);
  // Zeroed, so a window that does not answer leaves an empty text.
  NMTTDISPINFOA di{};
  di.hdr.hwndFrom = h;
  di.hdr.idFrom = tool.id;
  di.hdr.code = TTN_NEEDTEXTA;
  di.lParam = tool.lParam;
  di.uFlags = tool.flags & TTF_IDISHWND;
  // SendMessageA returns only after the window has handled the message, so di may live on the
  // stack and is filled in by the next line.
  if (tool.hwnd) SendMessageA(tool.hwnd, WM_NOTIFY, (WPARAM)tool.id, (LPARAM)&di);
  // The window may have filled the whole array without a closing zero.
  di.szText[sizeof di.szText - 1] = 0;
  std::string s;
  // The answer may come in szText, as a resource id with its module, or as a pointer to the
  // window's own string. The marker given back as an answer counts as no text.
  if (di.lpszText == nullptr || di.lpszText == di.szText) s = di.szText;
  else if (IS_INTRESOURCE(di.lpszText)) s = resourceText(di.hinst, di.lpszText);
  else if (di.lpszText != LPSTR_TEXTCALLBACKA) s = di.lpszText;
  return cut79(s);
}

// Without a window the answer is 0, which show reads as "not placed by the tool".
LRESULT notifyTool(HWND h, const Tool &tool, UINT code) {
  NMHDR n{};
  n.hwndFrom = h;
  n.idFrom = tool.id;
  n.code = code;
  return tool.hwnd ? SendMessageA(tool.hwnd, WM_NOTIFY, (WPARAM)tool.id, (LPARAM)&n) : 0;
}

// Lines of the text, broken at the maximum width when one is set.
SIZE measure(HWND h, Tip &t, const std::string &s, RECT *textRc) {
  HDC dc = GetDC(h);
  // DrawTextA and textExtent measure with the selected font, so it must be the same one paint
  // selects.
  HGDIOBJ old = SelectObject(dc, controlFont(t.font));
  UINT fmt = DT_CALCRECT | DT_EXPANDTABS | ((style(h) & TTS_NOPREFIX) ? DT_NOPREFIX : 0);
  // Without a maximum the width is 10000, so in practice only line breaks in the text start a new
  // line.
  RECT r{0, 0, t.maxWidth > 0 ? t.maxWidth : 10000, 0};
  if (t.maxWidth > 0) fmt |= DT_WORDBREAK;
  // A tip with only a title still gets the height of one text line.
  std::string body = s.empty() ? std::string(" ") : s;
  DrawTextA(dc, body.c_str(), (int)body.size(), &r, fmt);
  int titleH = 0;
  if (!t.title.empty()) {
    SIZE ts = textExtent(dc, t.title);
    // A title wider than the text widens the tip, even past maxWidth, as the title is never
    // broken.
    r.right = std::max<LONG>(r.right, ts.cx);
    titleH = ts.cy + 2;
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  // Example without title or margins, for a text of 100 by 16: a plain tip has the text at 3,3 to
  // 103,19 and a size of 106 by 22; a balloon has it at 8,8 to 108,24 and a size of 116 by 42.
  bool balloon = (style(h) & TTS_BALLOON) != 0;
  int pad = balloon ? 8 : 3;
  *textRc = RECT{pad + t.margin.left, pad + t.margin.top + titleH, pad + t.margin.left + r.right,
                 pad + t.margin.top + titleH + r.bottom};
  // The 10 rows for the balloon's tail are in the size but not in textRc; paint moves the
  // rectangle down by them.
  return SIZE{textRc->right + pad + t.margin.right, textRc->bottom + pad + t.margin.bottom + (balloon ? 10 : 0)};
}

void show(HWND h, Tip &t, POINT at) {
  if (t.current < 0 || t.current >= (int)t.tools.size()) return;
  // A copy, as the notifications below run the program's code, which may add or delete tools and
  // so move the vector's elements.
  Tool tool = t.tools[t.current];
  t.shownText = toolText(h, tool);
  if (t.shownText.empty() && t.title.empty()) return;  // nothing to say: no tip
  RECT tr;
  SIZE sz = measure(h, t, t.shownText, &tr);
  // Set before TTN_SHOW goes out, so a handler that sends TTM_GETCURRENTTOOLA already gets this
  // tool.
  t.shown = true;
  if (!notifyTool(h, tool, TTN_SHOW)) {  // a non-zero answer means the tool placed the tip
    int x = at.x, y = at.y;
    if (!t.tracking) y += 20;  // below the pointer; a tracked tip stands at its point
    if (tool.flags & TTF_CENTERTIP) x -= sz.cx / 2;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Keeps the tip on the screen: at x 1900 on a screen 1920 wide, a tip 106 wide moves to 1814.
    // The outer max wins for a tip larger than the screen, so its left and top edges stay visible.
    x = std::max(0, std::min(x, sw - sz.cx));
    y = std::max(0, std::min(y, sh - sz.cy));
    SetWindowPos(h, HWND_TOPMOST, x, y, sz.cx, sz.cy, SWP_NOACTIVATE);
  } else {
    RECT wr;
    GetWindowRect(h, &wr);
    // SWP_NOMOVE keeps the place the tool chose in its handler; only the size is set here.
    SetWindowPos(h, HWND_TOPMOST, 0, 0, sz.cx, sz.cy, SWP_NOACTIVATE | SWP_NOMOVE);
  }
  ShowWindow(h, SW_SHOWNOACTIVATE);
  InvalidateRect(h, nullptr, TRUE);
  // A tracked tip gets no auto-pop timer and stays until the program ends it.
  if (!t.tracking) SetTimer(h, kAutoPopTimer, (UINT)delayOf(t, TTDT_AUTOPOP), nullptr);
}

// Stops the timers even when no tip is up, which cancels a pending initial delay. TTN_POP is sent
// only for a tip that was shown, and current is left for the caller to change; the leave timer
// keeps running.
void pop(HWND h, Tip &t) {
  KillTimer(h, kInitialTimer);
  KillTimer(h, kAutoPopTimer);
  if (!t.shown) return;
  t.shown = false;
  ShowWindow(h, SW_HIDE);
  if (t.current >= 0 && t.current < (int)t.tools.size()) notifyTool(h, t.tools[t.current], TTN_POP);
}

int hitTool(const Tip &t, HWND w, POINT pt);

// The tool under the pointer now, or -1.
int toolUnderPointer(const Tip &t) {
  POINT pt;
  GetCursorPos(&pt);
  HWND w = WindowFromPoint(pt);
  if (!w) return -1;
  // hitTool compares with tool rectangles in client coordinates, while GetCursorPos gives screen
  // coordinates.
  ScreenToClient(w, &pt);
  return hitTool(t, w, pt);
}

// The tool at a point of a window (client coordinates), or -1.
int hitTool(const Tip &t, HWND w, POINT pt) {
  // The first match in the order of adding wins where tools overlap.
  for (size_t i = 0; i < t.tools.size(); i++) {
    const Tool &tool = t.tools[i];
    if (tool.flags & TTF_TRACK) continue;
    // Here the id is itself a window handle and the whole window is the tool, so the point does
    // not matter. Otherwise the rectangle decides, and PtInRect leaves out its right and bottom
    // edges.
    if (tool.flags & TTF_IDISHWND) {
      if ((HWND)tool.id == w) return (int)i;
    } else if (tool.hwnd == w && PtInRect(&tool.rect, pt)) {
      return (int)i;
    }
  }
  return -1;
}

void relay(HWND h, Tip &t, const MSG &m) {
  if (t.tracking || !m.hwnd) return;
  switch (m.message) {
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
    case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN:
      pop(h, t);
      t.current = -1;  // a press ends the tip until the pointer moves to another tool
      // lastPt keeps the place of the last move, so a move message that repeats this point after
      // the press does not start the tip again.
      t.lastWnd = m.hwnd;
      return;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE: break;
    default: return;
  }
  POINT pt{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
  // Non-client messages carry screen coordinates, unlike WM_MOUSEMOVE.
  if (m.message == WM_NCMOUSEMOVE) ScreenToClient(m.hwnd, &pt);
  // Windows also sends WM_MOUSEMOVE when the pointer has not moved, for example when a window
  // appears or goes under it.
  if (m.hwnd == t.lastWnd && pt.x == t.lastPt.x && pt.y == t.lastPt.y) return;  // not a move
  t.lastWnd = m.hwnd;
  t.lastPt = pt;
  int tool = hitTool(t, m.hwnd, pt);
  // Moving about inside one tool neither restarts the delay nor brings back a tip that the
  // auto-pop timer has hidden.
  if (tool == t.current) return;
  // Read before pop, which clears the flag; it chooses between the reshow and the initial delay
  // below.
  bool wasShown = t.shown;
  pop(h, t);
  t.current = tool;
  if (tool < 0 || !t.active) {
    KillTimer(h, kLeaveTimer);
    return;
  }
  // windows that do not relay their messages are left unnoticed: the pointer is looked for
  SetTimer(h, kLeaveTimer, kLeaveCheck, nullptr);
  // a tip already up for a neighbour comes back after the shorter reshow delay
  SetTimer(h, kInitialTimer, (UINT)std::max(1, delayOf(t, wasShown ? TTDT_RESHOW : TTDT_INITIAL)), nullptr);
}

void paint(HWND h, HDC dc, Tip &t) {
  RECT rc;
  GetClientRect(h, &rc);
  COLORREF bk = t.bk == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : t.bk;
  COLORREF fg = t.fg == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : t.fg;
  bool balloon = (style(h) & TTS_BALLOON) != 0;
  if (balloon) {
    // a rounded box with a tail at the top left, toward the point it speaks of
    fillColor(dc, rc, GetSysColor(COLOR_WINDOW));
    // The tail height must equal the 10 rows that measure adds and the offset given to the text
    // rectangle below.
    int r = 4, top = 10;
    POINT pts[] = {{rc.left + r, rc.top + top},  {rc.left + 12, rc.top + top}, {rc.left + 12, rc.top},
                   {rc.left + 24, rc.top + top}, {rc.right - 1 - r, rc.top + top}, {rc.right - 1, rc.top + top + r},
                   {rc.right - 1, rc.bottom - 1 - r}, {rc.right - 1 - r, rc.bottom - 1}, {rc.left + r, rc.bottom - 1},
                   {rc.left, rc.bottom - 1 - r}, {rc.left, rc.top + top + r}};
    HBRUSH b = CreateSolidBrush(bk);
    HPEN p = CreatePen(PS_SOLID, 1, fg);
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
    Polygon(dc, pts, (int)(sizeof pts / sizeof pts[0]));
    // The old objects go back first, because a brush or pen must not be deleted while selected
    // into a device context.
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(p);
  } else {
    fillColor(dc, rc, bk);
    frameColor(dc, rc, GetSysColor(COLOR_WINDOWFRAME));
  }
  RECT tr;
  // The same calculation that sized the window, so the text falls where show made room for it.
  measure(h, t, t.shownText, &tr);
  if (balloon) OffsetRect(&tr, 0, 10);
  HGDIOBJ old = SelectObject(dc, controlFont(t.font));
  if (!t.title.empty()) {
    // Undoes the title height added by measure: with a title 16 high in a plain tip, tr.top is 21
    // and the title starts at 3.
    RECT tt{tr.left, tr.top - textExtent(dc, t.title).cy - 2, rc.right, tr.top};
    drawLabel(dc, t.title, tt, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX, fg);
  }
  // These flags must agree with those in measure, or the lines would break differently from the
  // measured size.
  UINT fmt = DT_LEFT | DT_EXPANDTABS | (t.maxWidth > 0 ? DT_WORDBREAK : 0) |
             ((style(h) & TTS_NOPREFIX) ? DT_NOPREFIX : 0);
  drawLabel(dc, t.shownText, tr, fmt, fg);
  SelectObject(dc, old);
}

LRESULT CALLBACK subclassProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  HWND tip = (HWND)GetPropA(w, kSubclassProp);
  auto old = (WNDPROC)GetPropA(w, kSubclassProcProp);
  // The tip is told before the window's own procedure runs. IsWindow covers a tip destroyed while
  // this procedure is still in place.
  if (tip && IsWindow(tip) && ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_NCMOUSEMOVE)) {
    MSG m{w, msg, wp, lp, GetMessageTime(), {0, 0}};
    SendMessageA(tip, TTM_RELAYEVENT, 0, (LPARAM)&m);
  }
  // The last message a window gets, so the properties are removed here. The old procedure was read
  // above and can still be called below.
  if (msg == WM_NCDESTROY) {
    if (old) SetWindowLongPtrA(w, GWLP_WNDPROC, (LONG_PTR)old);
    RemovePropA(w, kSubclassProp);
    RemovePropA(w, kSubclassProcProp);
  }
  return old ? CallWindowProcA(old, w, msg, wp, lp) : DefWindowProcA(w, msg, wp, lp);
}

void subclass(HWND tip, HWND w) {
  // A window already carrying the property is left alone, so several tools in one window share a
  // single hook, and the first tip to subclass it keeps it.
  if (!w || !IsWindow(w) || GetPropA(w, kSubclassProp)) return;
  SetPropA(w, kSubclassProp, (HANDLE)tip);
  // Both properties are stored before the procedure is swapped, since subclassProc needs them from
  // its first message on.
  SetPropA(w, kSubclassProcProp, (HANDLE)GetWindowLongPtrA(w, GWLP_WNDPROC));
  SetWindowLongPtrA(w, GWLP_WNDPROC, (LONG_PTR)subclassProc);
}

void unsubclass(HWND tip, HWND w) {
  if (!w || !IsWindow(w) || (HWND)GetPropA(w, kSubclassProp) != tip) return;
  // If someone else has subclassed the window since, their procedure may still call subclassProc.
  // It then stays in the chain, with the properties it needs to pass messages on.
  if (GetWindowLongPtrA(w, GWLP_WNDPROC) == (LONG_PTR)subclassProc) {
    auto old = (WNDPROC)GetPropA(w, kSubclassProcProp);
    if (old) SetWindowLongPtrA(w, GWLP_WNDPROC, (LONG_PTR)old);
    RemovePropA(w, kSubclassProp);
    RemovePropA(w, kSubclassProcProp);
  }
}

HWND subclassTarget(const Tool &tool) { return (tool.flags & TTF_IDISHWND) ? (HWND)tool.id : tool.hwnd; }

// Expects a valid index. The tip is hidden before the erase because TTN_POP still needs the tool's
// entry.
void deleteTool(HWND h, Tip &t, int i) {
  if (i == t.current) {
    pop(h, t);
    t.current = -1;
    t.tracking = false;
  } else if (i < t.current) {
    // Keeps current on the same tool: with current 3, deleting tool 1 makes it 2.
    t.current--;
  }
  const Tool tool = t.tools[i];
  t.tools.erase(t.tools.begin() + i);
  if (tool.flags & TTF_SUBCLASS) {
    HWND w = subclassTarget(tool);
    bool other = false;
    // The window stays subclassed while another tool still relies on it. The deleted tool is
    // already out of the list and cannot match itself.
    for (const Tool &o : t.tools)
      if ((o.flags & TTF_SUBCLASS) && subclassTarget(o) == w) other = true;
    if (!other) unsubclass(h, w);
  }
}

LRESULT CALLBACK ToolTipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    // always a pop-up with a border of its own; never takes the activation
    SetWindowLongA(h, GWL_STYLE, (LONG)((style(h) & ~(WS_CHILD | WS_CAPTION | WS_BORDER | WS_THICKFRAME)) | WS_POPUP));
    SetWindowLongA(h, GWL_EXSTYLE, GetWindowLongA(h, GWL_EXSTYLE) | WS_EX_TOPMOST);
  }
  if (msg == WM_DESTROY) {
    // Gives the windows their own procedures back before lifecycle handles the message, while the
    // tool list can still be read.
    if (Tip *t = state<Tip>(h))
      for (const Tool &tool : t->tools)
        if (tool.flags & TTF_SUBCLASS) unsubclass(h, subclassTarget(tool));
  }
  Tip *t = lifecycle<Tip>(h, msg);
  if (!t) return DefWindowProcA(h, msg, wp, lp);
  switch (msg) {
    // Says the background is done; paint covers the whole client area, and erasing first would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paint(h, dc, *t);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    // Lets hit tests fall through to windows of the same thread below, so a tip lying over its
    // tool does not hide the tool from toolUnderPointer.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_SETFONT:
      // The font still belongs to the program; it is only kept here for the next measuring and
      // painting.
      t->font = (HFONT)wp;
      return 0;
    case WM_GETFONT: return (LRESULT)t->font;
    case WM_TIMER:
      if (wp == kInitialTimer) {
        // Windows timers repeat, so this one is stopped by hand to fire once.
        KillTimer(h, kInitialTimer);
        POINT pt;
        GetCursorPos(&pt);
        // The pointer is looked up again because it may have gone to a window that relays nothing.
        // The tip is placed at the present position, not where the delay began.
        if (t->current >= 0 && t->active && toolUnderPointer(*t) == t->current) show(h, *t, pt);
      } else if (wp == kAutoPopTimer) {
        // current stays set, so the tip does not come back until the pointer has left this tool.
        pop(h, *t);
      } else if (wp == kLeaveTimer) {
        if (t->tracking || t->current < 0) {
          KillTimer(h, kLeaveTimer);
        } else if (toolUnderPointer(*t) != t->current) {
          pop(h, *t);
          t->current = -1;
          t->lastWnd = nullptr;  // coming back to the same point is a move again
          KillTimer(h, kLeaveTimer);
        }
      }
      return 0;
    case TTM_ACTIVATE:
      t->active = wp != 0;
      if (!t->active) pop(h, *t);
      return 0;
    case TTM_SETDELAYTIME: {
      // The low word is taken as signed, so delays reach 32767 and a negative value brings back
      // the default.
      int v = (short)LOWORD(lp);
      switch (wp) {
        case TTDT_AUTOMATIC:
          // One value sets all three in the default proportions: 1000 gives 1000 initial, 10000
          // auto-pop and 200 reshow.
          t->initial = v < 0 ? -1 : v;
          t->autopop = v < 0 ? -1 : v * 10;
          t->reshow = v < 0 ? -1 : v / 5;
          break;
        case TTDT_INITIAL: t->initial = v < 0 ? -1 : v; break;
        case TTDT_AUTOPOP: t->autopop = v < 0 ? -1 : v; break;
        case TTDT_RESHOW: t->reshow = v < 0 ? -1 : v; break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME: return delayOf(*t, (int)wp == TTDT_AUTOMATIC ? TTDT_INITIAL : (int)wp);
    case TTM_ADDTOOLA: {
      auto *ti = (const TOOLINFOA *)lp;
      if (!sizeOk(ti) || find(*t, ti->hwnd, ti->uId) >= 0) return FALSE;
      Tool tool;
      tool.flags = ti->uFlags;
      tool.hwnd = ti->hwnd;
      tool.id = ti->uId;
      tool.rect = ti->rect;
      setText(tool, ti);
      if (hasParam(ti)) tool.lParam = ti->lParam;
      t->tools.push_back(tool);
      if (tool.flags & TTF_SUBCLASS) subclass(h, subclassTarget(tool));
      return TRUE;
    }
    case TTM_DELTOOLA: {
      auto *ti = (const TOOLINFOA *)lp;
      int i = sizeOk(ti) ? find(*t, ti->hwnd, ti->uId) : -1;
      if (i >= 0) deleteTool(h, *t, i);
      return 0;
    }
    case TTM_NEWTOOLRECTA: {
      auto *ti = (const TOOLINFOA *)lp;
      int i = sizeOk(ti) ? find(*t, ti->hwnd, ti->uId) : -1;
      if (i >= 0) t->tools[i].rect = ti->rect;
      return 0;
    }
    case TTM_GETTOOLINFOA:
    case TTM_SETTOOLINFOA:
    case TTM_UPDATETIPTEXTA: {
      auto *ti = (TOOLINFOA *)lp;
      int i = sizeOk(ti) ? find(*t, ti->hwnd, ti->uId) : -1;
      if (i < 0) return FALSE;
      Tool &tool = t->tools[i];
      if (msg == TTM_GETTOOLINFOA) {
        fillInfo(tool, ti);
        return TRUE;
      }
      if (msg == TTM_SETTOOLINFOA) {
        // The window and id are the key the tool was found by, so they do not change.
        // TTM_UPDATETIPTEXTA skips this block and changes only the text and its module.
        tool.flags = ti->uFlags;
        tool.rect = ti->rect;
        if (hasParam(ti)) tool.lParam = ti->lParam;
      }
      setText(tool, ti);
      if (i == t->current && t->shown) {  // the tip on show follows the new text
        t->shownText = toolText(h, tool);
        RECT tr;
        SIZE sz = measure(h, *t, t->shownText, &tr);
        // Resized where it stands, with no new TTN_SHOW.
        SetWindowPos(h, nullptr, 0, 0, sz.cx, sz.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(h, nullptr, TRUE);
      }
      return TRUE;
    }
    case TTM_RELAYEVENT:
      if (lp) relay(h, *t, *(const MSG *)lp);
      return 0;
    case TTM_HITTESTA: {
      auto *hi = (TTHITTESTINFOA *)lp;
      if (!hi) return FALSE;
      int i = hitTool(*t, hi->hwnd, hi->pt);
      if (i < 0) return FALSE;
      // A caller that leaves cbSize unset still learns that there was a hit, but gets no tool
      // record.
      if (sizeOk(&hi->ti)) fillInfo(t->tools[i], &hi->ti);
      return TRUE;
    }
    case TTM_GETTEXTA: {
      auto *ti = (TOOLINFOA *)lp;
      int i = sizeOk(ti) ? find(*t, ti->hwnd, ti->uId) : -1;
      if (i < 0 || !ti->lpszText) return 0;
      // wParam gives the buffer's size; without it the buffer holds a tip (80)
      size_t size = wp ? (size_t)wp : kTipChars + 1;
      // A callback tool's window is asked anew on each call, whether or not the tip is up.
      std::string s = t->tools[i].callback ? toolText(h, t->tools[i]) : cut79(t->tools[i].text);
      return (LRESULT)copyCut(ti->lpszText, size, s);
    }
    case TTM_GETTOOLCOUNT: return (LRESULT)t->tools.size();
    case TTM_ENUMTOOLSA: {
      auto *ti = (TOOLINFOA *)lp;
      if (!sizeOk(ti) || wp >= t->tools.size()) return FALSE;
      fillInfo(t->tools[wp], ti);
      return TRUE;
    }
    case TTM_GETCURRENTTOOLA: {
      // Counts only a tip on show, not a tool still waiting out its delay. A null lParam is
      // allowed and just asks yes or no.
      bool has = t->shown && t->current >= 0;
      auto *ti = (TOOLINFOA *)lp;
      if (has && sizeOk(ti)) fillInfo(t->tools[t->current], ti);
      return has;
    }
    case TTM_WINDOWFROMPOINT: {
      POINT pt = *(const POINT *)lp;
      return (LRESULT)WindowFromPoint(pt);
    }
    case TTM_TRACKACTIVATE: {
      auto *ti = (const TOOLINFOA *)lp;
      if (!wp) {
        if (t->tracking) {
          // pop comes first, as it needs current to send TTN_POP to the tracked tool.
          pop(h, *t);
          t->tracking = false;
          t->current = -1;
        }
        return 0;
      }
      int i = sizeOk(ti) ? find(*t, ti->hwnd, ti->uId) : -1;
      if (i < 0 || !(t->tools[i].flags & TTF_TRACK)) return 0;
      // Ends any tip already up while current still names its tool, then switches to the new one.
      pop(h, *t);
      t->current = i;
      // Set before show, which reads it to put the tip at the exact point and to leave out the
      // auto-pop timer.
      t->tracking = true;
      if (t->active) show(h, *t, t->trackAt);
      return 0;
    }
    case TTM_TRACKPOSITION:
      // Kept even when nothing is tracked, so the program may send the position before it
      // activates the tip. The signed macros allow negative coordinates, found on monitors left of
      // or above the primary one.
      t->trackAt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (t->tracking && t->shown) {
        SetWindowPos(h, nullptr, t->trackAt.x, t->trackAt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case TTM_SETTIPBKCOLOR:
    case TTM_SETTIPTEXTCOLOR:
      (msg == TTM_SETTIPBKCOLOR ? t->bk : t->fg) = (COLORREF)wp;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TTM_GETTIPBKCOLOR: return t->bk == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : t->bk;
    case TTM_GETTIPTEXTCOLOR: return t->fg == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : t->fg;
    case TTM_SETMAXTIPWIDTH: {
      int old = t->maxWidth;
      // Zero or a negative value means no limit, since measure and paint break lines only for a
      // width above 0.
      t->maxWidth = (int)lp;
      return old;
    }
    case TTM_GETMAXTIPWIDTH: return t->maxWidth;
    case TTM_SETMARGIN:
      if (lp) t->margin = *(const RECT *)lp;
      return 0;
    case TTM_GETMARGIN:
      if (lp) *(RECT *)lp = t->margin;
      return 0;
    case TTM_POP:
      pop(h, *t);
      return 0;
    case TTM_UPDATE:
      if (t->shown && t->current >= 0) {
        // paint draws only the stored text, so it has to be fetched again before the repaint.
        t->shownText = toolText(h, t->tools[t->current]);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case TTM_SETTITLEA:
      t->title = lp ? cut79((const char *)lp) : std::string();
      return TRUE;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

struct Register {
  // Runs during static initialization through g_register, before main. CS_SAVEBITS lets Windows
  // keep the covered pixels, so hiding a tip need not make the windows below repaint.
  Register() { registerControlClass(TOOLTIPS_CLASSA, ToolTipProc, CS_SAVEBITS); }
} g_register;

}  // namespace
}  // namespace lvcc
