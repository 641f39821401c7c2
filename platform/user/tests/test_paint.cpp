// Painting: update regions, WM_PAINT and erasing, window DCs on the memory surfaces, and a
// window tree rendered to PNG against a stored reference.
#include <png.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "user_test_util.h"

using namespace ut;

namespace {

class UserPaint : public UserTest {};

struct PaintLog {
  std::vector<RECT> rects;
  std::vector<BOOL> erase;
  int erases = 0;
};
PaintLog g_paint;

LRESULT CALLBACK paintProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    g_paint.rects.push_back(ps.rcPaint);
    g_paint.erase.push_back(ps.fErase);
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{2, 2, 6, 6};
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  if (m == WM_ERASEBKGND) g_paint.erases++;
  return DefWindowProcA(h, m, w, l);
}

HWND paintWin(HWND parent, int x, int y, int cx, int cy, DWORD style) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = paintProc;
  wc.lpszClassName = "LvPaint";
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  RegisterClassA(&wc);
  return CreateWindowExA(0, "LvPaint", "p", style, x, y, cx, cy, parent, nullptr, nullptr, nullptr);
}

TEST_F(UserPaint, InvalidationProducesOnePaintWithTheUpdateBounds) {
  HWND h = paintWin(nullptr, 10, 10, 100, 80, WS_POPUP | WS_VISIBLE);
  pump();
  g_paint = {};
  RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
  InvalidateRect(h, &a, FALSE);
  InvalidateRect(h, &b, TRUE);
  RECT u;
  EXPECT_TRUE(GetUpdateRect(h, &u, FALSE));
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.top, 5);
  EXPECT_EQ(u.right, 40);
  EXPECT_EQ(u.bottom, 20);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(h, rgn, FALSE), COMPLEXREGION);
  EXPECT_FALSE(PtInRegion(rgn, 25, 12)) << "the region keeps the two rectangles apart";
  EXPECT_TRUE(PtInRegion(rgn, 35, 10));
  DeleteObject(rgn);
  pump();
  ASSERT_EQ(g_paint.rects.size(), 1u);
  EXPECT_EQ(g_paint.erases, 1);
  EXPECT_FALSE(g_paint.erase[0]) << "the background was erased";
  EXPECT_FALSE(GetUpdateRect(h, &u, FALSE));
  pump();
  EXPECT_EQ(g_paint.rects.size(), 1u) << "a validated window is not painted again";

  InvalidateRect(h, nullptr, FALSE);
  ValidateRect(h, nullptr);
  pump();
  EXPECT_EQ(g_paint.rects.size(), 1u);
  RECT all{0, 0, 100, 80}, part{0, 0, 100, 40};
  InvalidateRect(h, &all, FALSE);
  ValidateRect(h, &part);
  GetUpdateRect(h, &u, FALSE);
  EXPECT_EQ(u.top, 40);
  UpdateWindow(h);
  ASSERT_EQ(g_paint.rects.size(), 2u);
  EXPECT_EQ(g_paint.rects[1].top, 40);
  EXPECT_EQ(g_paint.erases, 1) << "no erase was asked for";
}

TEST_F(UserPaint, HiddenWindowsAreNotPaintedAndParentsPaintFirst) {
  HWND p = paintWin(nullptr, 0, 0, 100, 100, WS_POPUP);
  HWND c = paintWin(p, 10, 10, 20, 20, WS_CHILD | WS_VISIBLE);
  ASSERT_TRUE(c);
  g_paint = {};
  pump();
  EXPECT_TRUE(g_paint.rects.empty());
  ShowWindow(p, SW_SHOW);
  pump();
  ASSERT_EQ(g_paint.rects.size(), 2u);
  EXPECT_EQ(g_paint.rects[0].right, 100) << "the parent first";
  EXPECT_EQ(g_paint.rects[1].right, 20);
  EXPECT_EQ(LvGetWindowSurfacePixel(p, 3, 3), RGB(255, 0, 0));
  EXPECT_EQ(LvGetWindowSurfacePixel(c, 3, 3), RGB(255, 0, 0));
  EXPECT_EQ(LvGetWindowSurfacePixel(c, 10, 10), RGB(255, 255, 255)) << "erased by the class brush";
  EXPECT_EQ(LvGetWindowSurfacePixel(p, 500, 3), 0xFFFFFFFFu);
}

TEST_F(UserPaint, WindowDCsDrawWhereTheWindowIs) {
  HWND p = paintWin(nullptr, 0, 0, 100, 100, WS_POPUP | WS_VISIBLE | WS_BORDER);
  HWND c = paintWin(p, 30, 40, 20, 20, WS_CHILD | WS_VISIBLE);
  pump();
  HDC dc = GetDC(c);
  ASSERT_TRUE(dc);
  EXPECT_EQ(WindowFromDC(dc), c);
  HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
  RECT r{-10, -10, 100, 100};  // clipped to the child's client area
  FillRect(dc, &r, b);
  DeleteObject(b);
  ReleaseDC(c, dc);
  EXPECT_EQ(LvGetWindowSurfacePixel(p, 1 + 30, 1 + 40), RGB(0, 0, 255));
  EXPECT_EQ(LvGetWindowSurfacePixel(p, 1 + 29, 1 + 40), RGB(255, 255, 255));
  EXPECT_EQ(LvGetWindowSurfacePixel(p, 1 + 50, 1 + 59), RGB(255, 255, 255));
  HDC wdc = GetWindowDC(p);
  EXPECT_EQ(GetPixel(wdc, 0, 0), RGB(0, 0, 0)) << "the border, in window coordinates";
  ReleaseDC(p, wdc);
}

// A frame painted again (activation, a new caption, a redraw of the frame) draws its border,
// caption and menu bar only: the client area and the children keep their pixels.
TEST_F(UserPaint, PaintingTheFrameLeavesTheClientAndChildrenAlone) {
  HWND top = paintWin(nullptr, 0, 0, 200, 150, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND kid = paintWin(top, 40, 40, 60, 50, WS_CHILD | WS_VISIBLE | WS_BORDER);
  pump();
  struct Case {
    const char *what;
    void (*frame)(HWND);
  } cases[] = {
      {"inactive", [](HWND h) { SendMessageA(h, WM_NCACTIVATE, FALSE, 0); }},
      {"active", [](HWND h) { SendMessageA(h, WM_NCACTIVATE, TRUE, 0); }},
      {"new caption", [](HWND h) { SetWindowTextA(h, "another"); }},
      {"frame redrawn", [](HWND h) { RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW); }},
  };
  for (const Case &c : cases) {
    pump();
    for (HWND h : {top, kid}) {
      HDC dc = GetDC(h);
      SetPixel(dc, 20, 30, RGB(0, 128, 0));  // drawn outside WM_PAINT: only a painter of the client changes it
      ReleaseDC(h, dc);
    }
    c.frame(top);
    pump();
    EXPECT_EQ(LvGetWindowSurfacePixel(kid, 1 + 20, 1 + 30), RGB(0, 128, 0)) << c.what;
    EXPECT_EQ(LvGetWindowSurfacePixel(kid, 1 + 3, 1 + 3), RGB(255, 0, 0)) << c.what;
    HDC dc = GetDC(top);
    EXPECT_EQ(GetPixel(dc, 20, 30), RGB(0, 128, 0)) << c.what;
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 0, 0)) << c.what;
    ReleaseDC(top, dc);
  }
}

// A control that paints the whole of itself, as a tab control does under the page over it.
LRESULT CALLBACK fillerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT rc;
    GetClientRect(h, &rc);
    HBRUSH b = CreateSolidBrush(RGB(0, 160, 0));
    FillRect(dc, &rc, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

std::vector<COLORREF> surfacePixels(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  std::vector<COLORREF> px;
  for (int y = 0; y < r.bottom - r.top; y++)
    for (int x = 0; x < r.right - r.left; x++) px.push_back(LvGetWindowSurfacePixel(h, x, y));
  return px;
}

// Controls that overlap without clipping each other (a group box over the controls inside it,
// a page over the tab control beneath it) are painted whole whichever of them paints again;
// the controls on a page that clips its children too, when what lies beneath it paints.
TEST_F(UserPaint, OverlappingSiblingsArePaintedWholeWhicheverPaintsAgain) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = fillerProc;
  wc.lpszClassName = "LvFiller";
  RegisterClassA(&wc);
  HWND dlg = CreateWindowExA(0, "#32770", "", WS_POPUP | WS_VISIBLE, 0, 0, 220, 150, nullptr, nullptr, nullptr,
                             nullptr);
  auto add = [&](HWND parent, const char *cls, const char *text, DWORD style, int x, int y, int cx, int cy, int id) {
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent, (HMENU)(uintptr_t)id,
                           nullptr, nullptr);
  };
  // first made, first in the z-order: the group box lies over the controls inside it
  HWND group = add(dlg, "Button", "Direction", BS_GROUPBOX, 4, 4, 100, 70, 1);
  HWND label = add(dlg, "Static", "Size", SS_LEFT, 12, 22, 40, 14, 2);
  HWND edit = add(dlg, "Edit", "12", WS_BORDER, 56, 20, 40, 18, 3);
  HWND radio = add(dlg, "Button", "Both", BS_AUTORADIOBUTTON, 12, 44, 80, 16, 4);
  // a page made over a control that fills itself
  HWND page = add(dlg, "#32770", "", WS_CLIPCHILDREN, 112, 20, 100, 60, 5);
  HWND filler = add(dlg, "LvFiller", "", 0, 108, 4, 108, 90, 6);
  HWND pageLabel = add(page, "Static", "Opacity", SS_LEFT, 4, 4, 60, 14, 7);
  ASSERT_TRUE(group && label && edit && radio && page && filler && pageLabel);
  pump();
  const std::vector<COLORREF> whole = surfacePixels(dlg);
  // every control shows: the edit's white inside, the labels' text, the page over the filler
  auto inked = [](HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    int n = 0;
    for (int y = 0; y < r.bottom - r.top; y++)
      for (int x = 0; x < r.right - r.left; x++) n += LvGetWindowSurfacePixel(h, x, y) == GetSysColor(COLOR_BTNTEXT);
    return n;
  };
  ASSERT_EQ(LvGetWindowSurfacePixel(edit, 34, 12), GetSysColor(COLOR_WINDOW));
  ASSERT_GT(inked(label), 0);
  ASSERT_GT(inked(radio), 0);
  ASSERT_GT(inked(pageLabel), 0);
  ASSERT_EQ(LvGetWindowSurfacePixel(page, 80, 50), GetSysColor(COLOR_BTNFACE)) << "the page lies over the filler";
  struct Case {
    const char *what;
    std::function<void()> act;
  } cases[] = {
      {"the edit's text set again", [&] { SetWindowTextA(edit, "12"); }},
      {"the edit repainted", [&] { InvalidateRect(edit, nullptr, TRUE); }},
      {"the group box repainted", [&] { InvalidateRect(group, nullptr, TRUE); }},
      {"the group box disabled and enabled", [&] { EnableWindow(group, FALSE), EnableWindow(group, TRUE); }},
      {"the group box's caption set again", [&] { SetWindowTextA(group, "Direction"); }},
      {"the label repainted", [&] { InvalidateRect(label, nullptr, TRUE); }},
      {"the radio button checked and cleared",
       [&] { SendMessageA(radio, BM_SETCHECK, BST_CHECKED, 0), SendMessageA(radio, BM_SETCHECK, BST_UNCHECKED, 0); }},
      {"the control beneath the page repainted", [&] { InvalidateRect(filler, nullptr, TRUE); }},
      {"the page shown again", [&] { ShowWindow(page, SW_HIDE), ShowWindow(page, SW_SHOWNA); }},
      {"the dialog repainted where the page lies", [&] {
         RECT r{100, 10, 220, 90};
         InvalidateRect(dlg, &r, TRUE);
       }},
  };
  for (const Case &c : cases) {
    c.act();
    pump();
    std::vector<COLORREF> now = surfacePixels(dlg);
    size_t differ = 0;
    for (size_t i = 0; i < now.size(); i++) differ += now[i] != whole[i];
    EXPECT_EQ(differ, 0u) << c.what;
  }
  // a group box's shorter caption leaves nothing of the longer one behind
  SetWindowTextA(group, "Dir");
  pump();
  SetWindowTextA(group, "Direction");
  pump();
  EXPECT_TRUE(surfacePixels(dlg) == whole);
  SetWindowTextA(group, "D");
  pump();
  HDC dc = GetDC(group);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  int marks = 0;
  for (int x = 24; x < 60; x++)
    for (int y = 0; y < 6; y++) marks += GetPixel(dc, x, y) != face;
  ReleaseDC(group, dc);
  EXPECT_EQ(marks, 0) << "the old caption is gone";
  DestroyWindow(dlg);
}

// A check box that titles its group sits on the group box's top edge, made after it and so
// beneath it in the z-order: the frame's line stops at the check box, as it does at a caption,
// whichever of the two paints again; beyond the check box the line is drawn.
TEST_F(UserPaint, GroupBoxLineStopsAtTheCheckBoxThatTitlesIt) {
  auto make = [](bool withGroup, HWND *group, HWND *check) {
    HWND dlg = CreateWindowExA(0, "#32770", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, nullptr, nullptr, nullptr,
                               nullptr);
    auto add = [&](const char *text, DWORD style, int x, int y, int cx, int cy, int id) {
      return CreateWindowExA(0, "Button", text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, dlg,
                             (HMENU)(uintptr_t)id, nullptr, nullptr);
    };
    *group = withGroup ? add("", BS_GROUPBOX, 8, 8, 180, 90, 1) : nullptr;
    *check = add("Position", WS_TABSTOP | BS_AUTOCHECKBOX, 16, 7, 90, 16, 2);
    return dlg;
  };
  // the check box alone, focused (as the one in the group box keeps the focus), unchecked and checked
  std::vector<COLORREF> alone[2];
  for (int checked = 0; checked < 2; checked++) {
    HWND g, c;
    HWND dlg = make(false, &g, &c);
    SendMessageA(c, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    SetFocus(c);
    pump();
    alone[checked] = surfacePixels(c);
    DestroyWindow(dlg);
  }
  HWND group, check;
  HWND dlg = make(true, &group, &check);
  ASSERT_TRUE(group && check);
  SetFocus(check);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  // the line's two rows (6 and 7 pixels below the group box's top) between x0 and x1
  auto lineIn = [&](int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; x++)
      n += LvGetWindowSurfacePixel(dlg, x, 14) == shadow && LvGetWindowSurfacePixel(dlg, x, 15) == light;
    return n;
  };
  struct Case {
    const char *what;
    std::function<void()> act;
    bool checked;
  } cases[] = {
      {"shown", [] {}, false},
      {"the group box repainted", [&] { InvalidateRect(group, nullptr, TRUE); }, false},
      {"the check box checked", [&] { SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0); }, true},
      {"the check box repainted", [&] { InvalidateRect(check, nullptr, TRUE); }, true},
      {"the dialog repainted", [&] { InvalidateRect(dlg, nullptr, TRUE); }, true},
      {"the group box disabled and enabled", [&] { EnableWindow(group, FALSE), EnableWindow(group, TRUE); }, true},
  };
  for (const Case &c : cases) {
    c.act();
    pump();
    std::vector<COLORREF> now = surfacePixels(check);
    const std::vector<COLORREF> &want = alone[c.checked];
    ASSERT_EQ(now.size(), want.size());
    size_t differ = 0;
    for (size_t i = 0; i < now.size(); i++) differ += now[i] != want[i];
    EXPECT_EQ(differ, 0u) << c.what << ": the check box does not show as it does alone";
    EXPECT_GT(lineIn(16 + 90 + 4, 8 + 180 - 4), 40) << c.what << ": the line right of the check box";
    EXPECT_GE(lineIn(8, 16), 6) << c.what << ": the line left of the check box";
  }
  DestroyWindow(dlg);
}

int g_frames;
LRESULT CALLBACK animProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    if (++g_frames < 3) InvalidateRect(h, nullptr, FALSE);  // asks for the next frame
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

TEST_F(UserPaint, InvalidatingWhilePaintingAsksForAnotherPaint) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = animProc;
  wc.lpszClassName = "LvAnim";
  RegisterClassA(&wc);
  g_frames = 0;
  CreateWindowExA(0, "LvAnim", "a", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  pump();
  EXPECT_EQ(g_frames, 3);
}

// A window whose paint fills its whole client with the colour of its user data; a frame-like
// parent erases with the class's light grey brush, the others leave erasing to the paint.
LRESULT CALLBACK solidProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT c;
    GetClientRect(h, &c);
    HBRUSH b = CreateSolidBrush(COLORREF(GetWindowLongPtrA(h, GWLP_USERDATA)));
    FillRect(dc, &c, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

HWND solidWin(HWND parent, int x, int y, int cx, int cy, DWORD style, COLORREF colour, bool erases = false) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = solidProc;
  wc.lpszClassName = erases ? "LvSolidErasing" : "LvSolid";
  wc.hbrBackground = erases ? (HBRUSH)GetStockObject(LTGRAY_BRUSH) : nullptr;
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, wc.lpszClassName, "s", style, x, y, cx, cy, parent, nullptr, nullptr, nullptr);
  SetWindowLongPtrA(h, GWLP_USERDATA, LONG_PTR(colour));
  return h;
}

// Two child frames (clipping their siblings) on a parent, the lower one with a view inside: the
// view repaints only where its own frame shows, never over the frame above.
TEST_F(UserPaint, AWindowInsideAClippingChildStaysUnderTheSiblingsAbove) {
  HWND p = solidWin(nullptr, 0, 0, 300, 200, WS_POPUP | WS_VISIBLE, RGB(255, 255, 255));
  HWND lower = solidWin(p, 10, 10, 150, 100, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, RGB(0, 255, 0));
  HWND view = solidWin(lower, 0, 0, 150, 100, WS_CHILD | WS_VISIBLE, RGB(255, 0, 0));
  HWND upper = solidWin(p, 60, 40, 150, 100, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, RGB(0, 0, 255));
  SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  pump();
  ASSERT_EQ(LvGetWindowSurfacePixel(p, 100, 80), RGB(0, 0, 255));
  InvalidateRect(view, nullptr, FALSE);
  UpdateWindow(view);
  EXPECT_EQ(LvGetWindowSurfacePixel(p, 100, 80), RGB(0, 0, 255)) << "the upper frame keeps its pixels";
  EXPECT_EQ(LvGetWindowSurfacePixel(p, 20, 20), RGB(255, 0, 0)) << "the view shows where its frame does";
  HDC dc = GetDC(view);  // a window DC of the view too
  HBRUSH b = CreateSolidBrush(RGB(255, 255, 0));
  RECT all{0, 0, 150, 100};
  FillRect(dc, &all, b);
  DeleteObject(b);
  ReleaseDC(view, dc);
  EXPECT_EQ(LvGetWindowSurfacePixel(p, 100, 80), RGB(0, 0, 255));
  EXPECT_EQ(LvGetWindowSurfacePixel(p, 20, 20), RGB(255, 255, 0));
}

// Two child frames on a parent that clips its children (an MDI client), a view inside the lower
// one: the upper frame moved away, made smaller or hidden leaves the view's picture showing
// where it was, not its own old pixels.
TEST_F(UserPaint, AFrameLeavingASiblingShowsTheSiblingAgain) {
  enum Leave { Move, Shrink, Hide };
  for (Leave how : {Move, Shrink, Hide}) {
    HWND p = solidWin(nullptr, 0, 0, 400, 300, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, RGB(255, 255, 255));
    HWND lower = solidWin(p, 10, 10, 200, 150, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                          RGB(0, 255, 0));
    solidWin(lower, 0, 0, 200, 150, WS_CHILD | WS_VISIBLE, RGB(255, 0, 0));
    HWND upper = solidWin(p, 20, 20, 120, 100, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, RGB(0, 0, 255));
    SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    pump();
    ASSERT_EQ(LvGetWindowSurfacePixel(p, 100, 100), RGB(0, 0, 255));
    if (how == Move) SetWindowPos(upper, nullptr, 250, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (how == Shrink) SetWindowPos(upper, nullptr, 0, 0, 40, 30, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (how == Hide) ShowWindow(upper, SW_HIDE);
    pump();
    EXPECT_EQ(LvGetWindowSurfacePixel(p, 100, 100), RGB(255, 0, 0)) << "case " << how;
    EXPECT_EQ(LvGetWindowSurfacePixel(p, 300, 200), RGB(how == Move ? 0 : 255, how == Move ? 0 : 255, 255))
        << "case " << how;
    DestroyWindow(p);
  }
}

// A label's word a couple of pixels wider than the label stays on its first line, cut at the
// edge, as Windows draws it (a range hint such as "(0..100)" in a font a little wider than the
// dialog was laid out for); a label in the manner of an edit breaks it onto the next line. A
// label of one line whose words do not quite fit shows them unbroken, not its first word alone.
TEST_F(UserPaint, ALabelKeepsAWordWiderThanItWhole) {
  HWND dlg = CreateWindowExA(0, "#32770", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, nullptr, nullptr, nullptr,
                             nullptr);
  const char *word = "(0..100)", *words = "Curl Phase:";
  HDC dc = GetDC(dlg);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SIZE size{}, both{}, curl{};
  GetTextExtentPoint32A(dc, word, 8, &size);
  GetTextExtentPoint32A(dc, words, 11, &both);
  GetTextExtentPoint32A(dc, words, 4, &curl);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(dlg, dc);
  const struct {
    DWORD style;
    bool broken;
  } cases[] = {{SS_LEFT, false}, {SS_LEFT | SS_EDITCONTROL, true}};
  for (const auto &c : cases) {
    HWND label = CreateWindowExA(0, "Static", word, WS_CHILD | WS_VISIBLE | c.style, 4, 4, size.cx - 2, 2 * tm.tmHeight,
                                 dlg, nullptr, nullptr, nullptr);
    ASSERT_TRUE(label);
    SendMessageA(label, WM_SETFONT, WPARAM(GetStockObject(SYSTEM_FONT)), TRUE);
    pump();
    // ink: any pixel of the text's colour, smoothed edges included (a parenthesis has no
    // pixel of the full colour)
    const COLORREF face = LvGetWindowSurfacePixel(label, size.cx - 3, 2 * tm.tmHeight - 1);
    int first = 0, second = 0;
    for (int y = 0; y < 2 * tm.tmHeight; y++)
      for (int x = 0; x < size.cx - 2; x++)
        if (LvGetWindowSurfacePixel(label, x, y) != face) (y < tm.tmHeight ? first : second)++;
    EXPECT_GT(first, 0) << c.style;
    EXPECT_EQ(second > 0, c.broken) << c.style;
    DestroyWindow(label);
  }
  // two words a line tall: ink in the label's last quarter (the first word alone ends before it)
  const int width = both.cx - 2;
  ASSERT_LT(curl.cx, width * 3 / 4);
  HWND label = CreateWindowExA(0, "Static", words, WS_CHILD | WS_VISIBLE | SS_LEFT, 4, 4, width, tm.tmHeight, dlg, nullptr,
                               nullptr, nullptr);
  SendMessageA(label, WM_SETFONT, WPARAM(GetStockObject(SYSTEM_FONT)), TRUE);
  pump();
  const COLORREF face = LvGetWindowSurfacePixel(label, width - 1, 0);
  int late = 0;
  for (int y = 0; y < tm.tmHeight; y++)
    for (int x = width * 3 / 4; x < width; x++) late += LvGetWindowSurfacePixel(label, x, y) != face;
  EXPECT_GT(late, 0) << "only the first word shows";
  DestroyWindow(label);
  DestroyWindow(dlg);
}

// A check box of BS_MULTILINE wraps its label to its width, as "Retain all image contents" two
// lines tall beside its box; without the style the label stays one line, cut at the edge.
TEST_F(UserPaint, AMultilineCheckBoxWrapsItsLabel) {
  HWND dlg = CreateWindowExA(0, "#32770", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, nullptr, nullptr, nullptr,
                             nullptr);
  const char *text = "Retain all image contents";
  HDC dc = GetDC(dlg);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SIZE whole{};
  GetTextExtentPoint32A(dc, text, (int)strlen(text), &whole);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(dlg, dc);
  const int textAt = 13 + 4, width = textAt + whole.cx * 2 / 3, height = 2 * tm.tmHeight + 8;
  for (DWORD multi : {DWORD(0), DWORD(BS_MULTILINE)}) {
    HWND box = CreateWindowExA(0, "Button", text, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | multi, 4, 4, width, height,
                               dlg, nullptr, nullptr, nullptr);
    ASSERT_TRUE(box);
    SendMessageA(box, WM_SETFONT, WPARAM(GetStockObject(SYSTEM_FONT)), TRUE);
    pump();
    const COLORREF face = LvGetWindowSurfacePixel(box, width - 1, 0);
    int top = height, bottom = -1;
    for (int y = 0; y < height; y++)
      for (int x = textAt; x < width; x++)
        if (LvGetWindowSurfacePixel(box, x, y) != face) top = std::min(top, y), bottom = std::max(bottom, y);
    ASSERT_GE(bottom, top) << "no label drawn (style " << multi << ")";
    if (multi)
      EXPECT_GT(bottom - top, tm.tmHeight) << "the label is not on two lines";
    else
      EXPECT_LE(bottom - top, tm.tmHeight) << "a one-line check box wrapped its label";
    DestroyWindow(box);
  }
  DestroyWindow(dlg);
}

// A top-level window's caption follows WM_NCACTIVATE as well as activation: a window told it is
// active (a tool window kept looking active beside the frame) paints its caption active while
// another window is the active one, and inactive again when told so.
TEST_F(UserPaint, ATopLevelCaptionFollowsWhatItIsTold) {
  HWND active = solidWin(nullptr, 0, 0, 200, 120, WS_POPUP | WS_CAPTION | WS_VISIBLE, RGB(255, 255, 255));
  HWND kept = solidWin(nullptr, 220, 0, 200, 120, WS_POPUP | WS_CAPTION | WS_VISIBLE, RGB(255, 255, 255));
  SetActiveWindow(active);
  pump();
  ASSERT_EQ(GetActiveWindow(), active);
  RECT wr;
  GetWindowRect(kept, &wr);
  POINT origin{0, 0};
  ClientToScreen(kept, &origin);
  const int x = 100, y = (origin.y - wr.top) - GetSystemMetrics(SM_CYCAPTION) / 2;
  struct Step {
    BOOL told;
    int colour;
  } steps[] = {{-1, COLOR_INACTIVECAPTION}, {TRUE, COLOR_ACTIVECAPTION}, {FALSE, COLOR_INACTIVECAPTION}};
  for (const Step &st : steps) {
    if (st.told >= 0) SendMessageA(kept, WM_NCACTIVATE, st.told, 0);
    pump();
    EXPECT_EQ(LvGetWindowSurfacePixel(kept, x, y), GetSysColor(st.colour)) << st.told;
    EXPECT_EQ(GetActiveWindow(), active);
  }
  DestroyWindow(kept);
  DestroyWindow(active);
}

// A title longer than its caption ends before the caption's buttons: from the buttons on, the
// caption is as it is without a title (its letters showed between the buttons and past them).
TEST_F(UserPaint, ALongTitleEndsBeforeTheCaptionButtons) {
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE;
  HWND titled = solidWin(nullptr, 0, 0, 120, 60, style, RGB(255, 255, 255));
  HWND bare = solidWin(nullptr, 0, 100, 120, 60, style, RGB(255, 255, 255));
  ASSERT_TRUE(titled && bare);
  SetWindowTextA(titled, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  SetWindowTextA(bare, "");
  HWND other = solidWin(nullptr, 300, 0, 50, 50, WS_POPUP | WS_VISIBLE, RGB(0, 0, 0));
  SetActiveWindow(other);  // both drawn inactive
  pump();
  RECT wr;
  GetWindowRect(titled, &wr);
  POINT origin{0, 0};
  ClientToScreen(titled, &origin);
  const int capBottom = origin.y - wr.top;
  const COLORREF text = GetSysColor(COLOR_INACTIVECAPTIONTEXT);
  int inked = 0, differ = 0;
  for (int x = 0; x < wr.right - wr.left; ++x)
    for (int y = 0; y < capBottom; ++y) {
      const COLORREF a = LvGetWindowSurfacePixel(titled, x, y), b = LvGetWindowSurfacePixel(bare, x, y);
      if (x < 55 && a == text) ++inked;
      if (x >= 61 && a != b) ++differ;  // the minimise box begins at 63
    }
  EXPECT_GT(inked, 20) << "the title shows at the left";
  EXPECT_EQ(differ, 0) << "pixels of the title among the buttons";
  for (HWND h : {other, titled, bare}) DestroyWindow(h);
}

// The frame's caption and borders are painted again (activation, text) without touching what its
// client area shows.
TEST_F(UserPaint, PaintingTheFrameLeavesItsClientAlone) {
  HWND p = solidWin(nullptr, 0, 0, 300, 200, WS_POPUP | WS_VISIBLE, RGB(255, 255, 255));
  HWND frame = solidWin(p, 10, 10, 200, 150, WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN,
                        RGB(0, 255, 0));
  RECT c;
  GetClientRect(frame, &c);
  HWND view = solidWin(frame, 0, 0, c.right, c.bottom, WS_CHILD | WS_VISIBLE, RGB(255, 0, 0));
  pump();
  ASSERT_EQ(LvGetWindowSurfacePixel(view, 5, 5), RGB(255, 0, 0));
  for (int k = 0; k < 3; ++k) {
    if (k == 0) SendMessageA(frame, WM_NCACTIVATE, TRUE, 0);
    if (k == 1) SetWindowTextA(frame, "another title");
    if (k == 2) RedrawWindow(frame, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
    pump();
    EXPECT_EQ(LvGetWindowSurfacePixel(view, 5, 5), RGB(255, 0, 0)) << k;
    EXPECT_EQ(LvGetWindowSurfacePixel(view, c.right - 1, c.bottom - 1), RGB(255, 0, 0)) << k;
  }
}

// A parent without WS_CLIPCHILDREN erases over its children: a window that painted first (an
// UpdateWindow of its own while the parent still had to paint) is painted again after it, also
// one inside a child that clips its own children (a toolbar on its dock bar).
TEST_F(UserPaint, AChildPaintedBeforeItsParentErasedIsPaintedAgain) {
  for (bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "inside a child clipping its children" : "a child");
    HWND p = solidWin(nullptr, 0, 0, 300, 200, WS_POPUP | WS_VISIBLE, RGB(255, 255, 255), true);
    SetWindowLongPtrA(p, GWLP_WNDPROC, LONG_PTR(DefWindowProcA));  // erases only
    HWND holder = nested ? solidWin(p, 10, 10, 200, 150, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, RGB(0, 255, 0)) : p;
    HWND view = solidWin(holder, 20, 20, 100, 80, WS_CHILD | WS_VISIBLE, RGB(255, 0, 0));
    pump();
    ASSERT_EQ(LvGetWindowSurfacePixel(view, 5, 5), RGB(255, 0, 0));
    InvalidateRect(p, nullptr, TRUE);
    UpdateWindow(view);
    EXPECT_EQ(LvGetWindowSurfacePixel(view, 5, 5), RGB(255, 0, 0));
    pump();
    EXPECT_EQ(LvGetWindowSurfacePixel(p, 5, 5), RGB(192, 192, 192)) << "the parent erased";
    EXPECT_EQ(LvGetWindowSurfacePixel(view, 5, 5), RGB(255, 0, 0)) << "the child shows again";
    EXPECT_EQ(LvGetWindowSurfacePixel(view, 99, 79), RGB(255, 0, 0));
    if (nested) {
      EXPECT_EQ(LvGetWindowSurfacePixel(holder, 150, 120), RGB(0, 255, 0));
    }
    DestroyWindow(p);
  }
}

// The window the queue would paint next (none: nullptr), as PeekMessage and GetQueueStatus see it.
HWND nextPaint() {
  MSG m{};
  HWND h = PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE) ? m.hwnd : nullptr;
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_PAINT)) != 0, h != nullptr) << "the status agrees with the peek";
  return h;
}

// Which window needs painting after each way of giving or taking an update region: the
// three windows start painted (p visible with children a and b, a above b; hidden q).
TEST_F(UserPaint, TheWindowToPaintIsFoundAsTheTreeWalkFindsIt) {
  struct Ids {
    HWND p, a, b, q, c = nullptr;
  };
  RECT r{1, 1, 5, 5};
  struct Case {
    const char *name;
    std::function<void(Ids &)> act;
    char expect;  // 'p', 'a', 'b', 'q', 'c' or 0 for none
  } cases[] = {
      {"invalidated", [&](Ids &w) { InvalidateRect(w.b, &r, FALSE); }, 'b'},
      {"validated whole", [&](Ids &w) { InvalidateRect(w.b, &r, FALSE), ValidateRect(w.b, nullptr); }, 0},
      {"validated in part", [&](Ids &w) {
         RECT big{0, 0, 10, 10};
         InvalidateRect(w.b, &r, FALSE), ValidateRect(w.b, &big);
       }, 0},
      {"region validated", [&](Ids &w) { InvalidateRect(w.b, &r, FALSE), RedrawWindow(w.b, nullptr, nullptr, RDW_VALIDATE); }, 0},
      {"parent before child", [&](Ids &w) { InvalidateRect(w.a, &r, FALSE), InvalidateRect(w.p, &r, FALSE); }, 'p'},
      {"upper sibling first", [&](Ids &w) { InvalidateRect(w.b, &r, FALSE), InvalidateRect(w.a, &r, FALSE); }, 'a'},
      {"frame only", [&](Ids &w) { RedrawWindow(w.a, nullptr, nullptr, RDW_FRAME); }, 'a'},
      {"internal paint", [&](Ids &w) { RedrawWindow(w.b, nullptr, nullptr, RDW_INTERNALPAINT); }, 'b'},
      {"menu bar", [&](Ids &w) { DrawMenuBar(w.q), ShowWindow(w.q, SW_SHOWNA), ValidateRect(w.q, nullptr), DrawMenuBar(w.q); }, 'q'},
      {"hidden", [&](Ids &w) { InvalidateRect(w.q, nullptr, FALSE); }, 0},
      {"hidden child", [&](Ids &w) { ShowWindow(w.b, SW_HIDE), ValidateRect(w.p, nullptr), InvalidateRect(w.b, &r, FALSE); }, 0},
      {"hidden parent", [&](Ids &w) {
         InvalidateRect(w.b, &r, FALSE), nextPaint(), SendMessageA(w.p, WM_SETREDRAW, FALSE, 0);
       }, 0},
      {"parent drawn again", [&](Ids &w) {
         ValidateRect(w.p, nullptr), SendMessageA(w.p, WM_SETREDRAW, FALSE, 0), InvalidateRect(w.b, &r, FALSE);
         nextPaint();
         SendMessageA(w.p, WM_SETREDRAW, TRUE, 0);
       }, 'b'},
      {"shown without redrawing", [&](Ids &w) {
         ShowWindow(w.b, SW_HIDE), ValidateRect(w.p, nullptr), InvalidateRect(w.b, &r, FALSE), nextPaint();
         SetWindowPos(w.b, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
       }, 'b'},
      {"moved to a shown parent", [&](Ids &w) {
         w.c = child(w.q, "c", 1, 1, 5, 5);
         ValidateRect(w.q, nullptr), InvalidateRect(w.c, &r, FALSE), nextPaint();
         SetParent(w.c, w.p);
         ValidateRect(w.p, nullptr);
       }, 'c'},
      {"destroyed", [&](Ids &w) { InvalidateRect(w.b, &r, FALSE), DestroyWindow(w.b), ValidateRect(w.p, nullptr); }, 0},
      {"destroyed parent", [&](Ids &w) { InvalidateRect(w.b, &r, FALSE), InvalidateRect(w.q, &r, FALSE), DestroyWindow(w.p), ShowWindow(w.q, SW_SHOWNA), ValidateRect(w.q, nullptr); }, 0},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    Ids w;
    w.p = top("p", 0, 0, 100, 100);
    w.a = child(w.p, "a", 10, 10, 20, 20);
    w.b = child(w.p, "b", 40, 40, 20, 20);
    w.q = top("q", 200, 0, 50, 50, WS_OVERLAPPED | WS_CAPTION);
    SetMenu(w.q, CreateMenu());
    SetWindowPos(w.a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    pump();
    ASSERT_EQ(nextPaint(), nullptr);
    c.act(w);
    HWND want = c.expect == 'p' ? w.p : c.expect == 'a' ? w.a : c.expect == 'b' ? w.b : c.expect == 'q' ? w.q : w.c;
    EXPECT_EQ(nextPaint(), want);
    for (HWND h : {w.p, w.q})
      if (IsWindow(h)) DestroyWindow(h);
    pump();
    EXPECT_EQ(nextPaint(), nullptr);
  }
}

// A child that another thread made in our window belongs to that thread's queue: only that
// thread is asked to paint it.
TEST_F(UserPaint, AChildOfAnotherThreadIsPaintedByItsOwnThread) {
  HWND p = top("p", 0, 0, 100, 100);
  pump();
  std::atomic<int> stage{0};
  HWND kid = nullptr;
  HWND seenThere = nullptr, seenThereAfter = (HWND)1;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "LvPlainKid";
  RegisterClassA(&wc);
  std::thread t([&] {
    kid = CreateWindowExA(WS_EX_NOPARENTNOTIFY, "LvPlainKid", "k", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, p, nullptr,
                          nullptr, nullptr);
    ValidateRect(kid, nullptr);
    RECT r{1, 1, 4, 4};
    InvalidateRect(kid, &r, FALSE);
    stage = 1;
    while (stage != 2) Sleep(1);
    MSG m{};
    if (PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE)) seenThere = m.hwnd;
    ValidateRect(kid, nullptr);
    seenThereAfter = PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE) ? m.hwnd : nullptr;
    DestroyWindow(kid);
    stage = 3;
  });
  while (stage != 1) {
    pump();
    Sleep(1);
  }
  ValidateRect(p, nullptr);
  EXPECT_EQ(nextPaint(), nullptr) << "not this thread's window";
  stage = 2;
  while (stage != 3) {
    pump();
    Sleep(1);
  }
  t.join();
  EXPECT_EQ(seenThere, kid);
  EXPECT_EQ(seenThereAfter, nullptr);
}

bool readPng(const char *path, int *w, int *h, std::vector<uint8_t> &rgb) {
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_set_strip_alpha(png);
  png_set_expand(png);
  png_read_update_info(png, info);
  *w = (int)png_get_image_width(png, info);
  *h = (int)png_get_image_height(png, info);
  if (png_get_channels(png, info) != 3 || png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return false;
  }
  rgb.resize((size_t)*w * *h * 3);
  std::vector<png_bytep> rows(*h);
  for (int y = 0; y < *h; y++) rows[y] = rgb.data() + (size_t)y * *w * 3;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(f);
  return true;
}

// A small tree of controls without text (text depends on the installed fonts).
HWND buildTree() {
  HWND p = CreateWindowExA(0, "#32770", "", WS_POPUP | WS_VISIBLE | WS_DLGFRAME, 20, 20, 128, 96, nullptr, nullptr,
                           nullptr, nullptr);
  auto add = [&](const char *cls, DWORD style, int x, int y, int cx, int cy, int id) {
    return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, p, (HMENU)(uintptr_t)id,
                           nullptr, nullptr);
  };
  add("Button", BS_PUSHBUTTON, 4, 4, 40, 18, 1);
  add("Button", BS_DEFPUSHBUTTON, 48, 4, 40, 18, 2);
  HWND chk = add("Button", BS_AUTOCHECKBOX, 4, 28, 16, 16, 3);
  SendMessageA(chk, BM_SETCHECK, BST_CHECKED, 0);
  add("Button", BS_GROUPBOX, 24, 26, 60, 30, 4);
  add("Static", SS_BLACKRECT, 4, 60, 20, 10, 5);
  add("Static", SS_ETCHEDFRAME, 30, 60, 30, 20, 6);
  HWND sb = add("ScrollBar", SBS_VERT, 100, 4, 16, 76, 7);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 9, 3, 3, 0};
  SetScrollInfo(sb, SB_CTL, &si, FALSE);
  add("Edit", 0, 64, 60, 30, 14, 8);
  return p;
}

TEST_F(UserPaint, WindowTreeMatchesTheStoredReference) {
  HWND p = buildTree();
  ASSERT_TRUE(p);
  const char *out = "user_tree_out.png";
  ASSERT_TRUE(LvRenderWindowToPng(p, out));
  int w, h, rw, rh;
  std::vector<uint8_t> got, ref;
  ASSERT_TRUE(readPng(out, &w, &h, got));
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 96);
  if (getenv("LV_UPDATE_REFERENCE")) return;  // the new picture is left in the program folder
  ASSERT_TRUE(readPng("user_tree_ref.png", &rw, &rh, ref)) << "reference beside the test program";
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, h);
  int diff = 0;
  for (size_t i = 0; i < got.size(); i += 3)
    if (got[i] != ref[i] || got[i + 1] != ref[i + 1] || got[i + 2] != ref[i + 2]) diff++;
  EXPECT_EQ(diff, 0) << "pixels that differ from the reference";
  // an independent reader checks the file itself
  if (system("command -v pngcheck >/dev/null 2>&1") == 0) {
    EXPECT_EQ(system("pngcheck -q user_tree_out.png >/dev/null 2>&1"), 0);
  }
  remove(out);
}

TEST_F(UserPaint, PartOfATreeRendersAlone) {
  HWND p = buildTree();
  HWND sb = GetDlgItem(p, 7);
  ASSERT_TRUE(LvRenderWindowToPng(sb, "user_part_out.png"));
  int w, h;
  std::vector<uint8_t> got;
  ASSERT_TRUE(readPng("user_part_out.png", &w, &h, got));
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 76);
  remove("user_part_out.png");
  EXPECT_FALSE(LvRenderWindowToPng((HWND)0x999, "x.png"));
}

}  // namespace

// A child brought forward over the sibling that covered part of it (as an MDI child activated
// comes to the front) is painted again, so it shows what the sibling covered; one that was in
// front already, or moved back, is not, but the sibling it covered and now lies under is.
TEST_F(UserPaint, AChildBroughtForwardIsPaintedAgain) {
  HWND top = CreateWindowExA(0, "#32770", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr, nullptr, nullptr);
  auto child = [&](int x) {
    return CreateWindowExA(0, "#32770", "", WS_CHILD | WS_VISIBLE, x, 10, 100, 100, top, nullptr, nullptr, nullptr);
  };
  HWND a = child(10), b = child(60);  // b made last, at the bottom: a lies over it
  ASSERT_TRUE(top && a && b);
  ut::pump();
  RECT u;
  ASSERT_FALSE(GetUpdateRect(b, &u, FALSE));
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);  // in front already
  EXPECT_FALSE(GetUpdateRect(a, &u, FALSE));
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(GetUpdateRect(b, &u, FALSE));
  ut::pump();
  // sent back: the sibling it covered paints the overlap again, and only that
  SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_FALSE(GetUpdateRect(b, &u, FALSE));
  ASSERT_TRUE(GetUpdateRect(a, &u, FALSE));
  EXPECT_EQ(u.left, 50);
  EXPECT_EQ(u.right, 100);
  DestroyWindow(top);
}
