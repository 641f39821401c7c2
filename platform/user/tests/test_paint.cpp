// Painting: update regions, WM_PAINT and erasing, window DCs on the memory surfaces, and a
// window tree rendered to PNG against a stored reference.
#include <png.h>

#include <cstdio>
#include <cstdlib>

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

LRESULT CALLBACK fillRedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT c;
    GetClientRect(h, &c);
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &c, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// A frame painted after the window filling its client area leaves that window's pixels alone,
// whichever way the frame's paint comes: the child has painted and will not paint again.
TEST_F(UserPaint, AFramePaintedLateLeavesItsChildAlone) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = fillRedProc;
  wc.lpszClassName = "LvFillRed";
  RegisterClassA(&wc);
  HWND top = paintWin(nullptr, 0, 0, 300, 200, WS_POPUP | WS_VISIBLE);
  const DWORD frameStyles[] = {WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME, WS_CHILD | WS_VISIBLE | WS_BORDER,
                               WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_VSCROLL | WS_HSCROLL};
  for (DWORD style : frameStyles) {
    HWND frame = paintWin(top, 10, 10, 200, 150, style);
    RECT c;
    GetClientRect(frame, &c);
    HWND content = CreateWindowExA(0, "LvFillRed", "", WS_CHILD | WS_VISIBLE, 0, 0, c.right, c.bottom, frame, nullptr,
                                   nullptr, nullptr);
    ASSERT_TRUE(content);
    pump();
    ASSERT_EQ(LvGetWindowSurfacePixel(content, c.right / 2, c.bottom / 2), RGB(255, 0, 0));
    // the whole frame invalid, the child painted first (as a handler's UpdateWindow does)
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    UpdateWindow(content);
    UpdateWindow(frame);
    // only the frame's border and caption
    RedrawWindow(frame, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN | RDW_UPDATENOW);
    pump();
    for (POINT p : {POINT{1, 1}, POINT{c.right / 2, c.bottom / 2}, POINT{c.right - 1, c.bottom - 1}})
      EXPECT_EQ(LvGetWindowSurfacePixel(content, p.x, p.y), RGB(255, 0, 0)) << std::hex << style << " " << p.x << "," << p.y;
    DestroyWindow(frame);
  }
  DestroyWindow(top);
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
