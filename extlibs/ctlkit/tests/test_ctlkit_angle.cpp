// The angle picker: set and read, the dial turned by a drag with the owner told at the
// start, while dragging and at the release; tenths of a degree; the arrow keys; a compass
// dial counted clockwise from the top. The channel list: "image#label#tip" items, the
// selection protocol, a narrow list choosing through its menu. The integer edit's value
// message.
#include <gtest/gtest.h>

#include <ctlangle.h>
#include <ctlkit.h>
#include <dialogscript.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<UINT, int>> g_notes;

LRESULT CALLBACK OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == CTLKIT_SELANGLE_START || m == CTLKIT_SELANGLE_DRAG || m == CTLKIT_SELANGLE_CHOSEN)
    g_notes.emplace_back(m, int(wp));
  if (m == WM_COMMAND) g_notes.emplace_back(m, int(wp));
  return DefWindowProcA(w, m, wp, lp);
}

HWND Owner() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "CtlkitTestOwner";
  RegisterClassA(&wc);
  return CreateWindowExA(0, wc.lpszClassName, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                         nullptr, nullptr);
}

POINT Screen(HWND w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(w, &p);
  return p;
}

TEST(SelectAngle, DragTellsTheOwnerAndKeysStep) {
  HWND owner = Owner();
  HWND dial = CreateWindowExA(0, CTLKIT_SELECTANGLE, "", WS_CHILD | WS_VISIBLE, 10, 10, 61, 61, owner,
                              reinterpret_cast<HMENU>(1008), nullptr, nullptr);
  ASSERT_NE(dial, nullptr);
  SendMessageA(dial, CTLKIT_SELANGLE_SET, 0, 45);
  EXPECT_EQ(SendMessageA(dial, CTLKIT_SELANGLE_GET, 0, 0), 45);
  EXPECT_TRUE(g_notes.empty()) << "setting the angle tells nobody";

  // down right of the centre (0), through the top (90), released at the left (180)
  POINT a = Screen(dial, 55, 30), b = Screen(dial, 30, 2), c = Screen(dial, 2, 30);
  LvDriverMouseButton(0, TRUE, a.x, a.y);
  LvDriverMouseMove(b.x, b.y);
  LvDriverMouseMove(c.x, c.y);
  LvDriverMouseButton(0, FALSE, c.x, c.y);
  LvDriverPump(nullptr);
  const std::vector<std::pair<UINT, int>> want = {
      {CTLKIT_SELANGLE_START, 0}, {CTLKIT_SELANGLE_DRAG, 90}, {CTLKIT_SELANGLE_DRAG, 180}, {CTLKIT_SELANGLE_CHOSEN, 180}};
  EXPECT_EQ(g_notes, want);
  EXPECT_EQ(SendMessageA(dial, CTLKIT_SELANGLE_GET, 0, 0), 180);

  // below the centre is 270; the keys step one degree and wrap round
  g_notes.clear();
  POINT d = Screen(dial, 30, 58);
  LvDriverClick(d.x, d.y);
  LvDriverPump(nullptr);
  ASSERT_FALSE(g_notes.empty());
  EXPECT_EQ(g_notes.back(), std::make_pair(UINT(CTLKIT_SELANGLE_CHOSEN), 270));
  SendMessageA(dial, CTLKIT_SELANGLE_SET, 0, 359);
  g_notes.clear();
  SendMessageA(dial, WM_KEYDOWN, VK_UP, 0);
  SendMessageA(dial, WM_KEYDOWN, VK_RIGHT, 0);
  SendMessageA(dial, WM_KEYDOWN, VK_RIGHT, 0);
  const std::vector<std::pair<UINT, int>> keys = {
      {CTLKIT_SELANGLE_CHOSEN, 0}, {CTLKIT_SELANGLE_CHOSEN, 359}, {CTLKIT_SELANGLE_CHOSEN, 358}};
  EXPECT_EQ(g_notes, keys);
  g_notes.clear();

  // tenths of a degree
  HWND tenths = CreateWindowExA(0, CTLKIT_SELECTANGLE, "", WS_CHILD | WS_VISIBLE | CTLKIT_SELANGLE_TENTHS, 100, 10,
                                61, 61, owner, reinterpret_cast<HMENU>(1009), nullptr, nullptr);
  POINT t = Screen(tenths, 30, 2);
  LvDriverClick(t.x, t.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(SendMessageA(tenths, CTLKIT_SELANGLE_GET, 0, 0), 900);

  // a compass: 0 at the top, counted clockwise; Right turns the hand clockwise
  HWND compass = CreateWindowExA(0, CTLKIT_SELECTANGLE, "", WS_CHILD | WS_VISIBLE | CTLKIT_SELANGLE_CLOCKWISE, 200,
                                 10, 61, 61, owner, reinterpret_cast<HMENU>(1010), nullptr, nullptr);
  const struct {
    int x, y, angle;
  } points[] = {{30, 2, 0}, {58, 30, 90}, {30, 58, 180}, {2, 30, 270}, {50, 10, 45}};
  for (const auto &p : points) {
    POINT q = Screen(compass, p.x, p.y);
    LvDriverClick(q.x, q.y);
    LvDriverPump(nullptr);
    EXPECT_EQ(SendMessageA(compass, CTLKIT_SELANGLE_GET, 0, 0), p.angle) << p.x << "," << p.y;
  }
  SendMessageA(compass, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(SendMessageA(compass, CTLKIT_SELANGLE_GET, 0, 0), 46);
  SendMessageA(compass, WM_KEYDOWN, VK_UP, 0);
  SendMessageA(compass, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(SendMessageA(compass, CTLKIT_SELANGLE_GET, 0, 0), 44);
  g_notes.clear();
  DestroyWindow(owner);
}

TEST(ChannelList, ItemsSelectionAndTheNarrowListsMenu) {
  HWND owner = Owner();
  static const char *const kItems[] = {"ib_l_rgb#Composite#Process all chanels", "ib_l_red#Red#Process red chanel",
                                       "ib_l_green#Green#Process green chanel"};
  // wide: one cell an image; narrow: the selected image only
  HWND wide = CreateWindowExA(0, CTLKIT_CTLS32, "", WS_CHILD | WS_VISIBLE, 0, 0, 90, 30, owner,
                              reinterpret_cast<HMENU>(104), nullptr, nullptr);
  HWND narrow = CreateWindowExA(0, CTLKIT_CTLS32, "", WS_CHILD | WS_VISIBLE, 0, 100, 30, 26, owner,
                                reinterpret_cast<HMENU>(105), nullptr, nullptr);
  HINSTANCE module = GetModuleHandleA(nullptr);
  for (HWND list : {wide, narrow})
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(SendMessageA(list, CB_ADDSTRING, reinterpret_cast<WPARAM>(module), reinterpret_cast<LPARAM>(kItems[i])), i);
  EXPECT_EQ(SendMessageA(wide, CB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(SendMessageA(wide, CB_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(g_notes.empty()) << "CB_SETCURSEL tells nobody";
  UpdateWindow(wide);
  // the red channel's image is drawn in the middle cell
  POINT mid{45, 15};
  MapWindowPoints(wide, owner, &mid, 1);
  EXPECT_EQ(LvGetWindowSurfacePixel(owner, mid.x, mid.y), RGB(255, 0, 0));

  POINT c = Screen(wide, 75, 15);
  LvDriverClick(c.x, c.y);
  LvDriverPump(nullptr);
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0], std::make_pair(UINT(WM_COMMAND), int(MAKEWPARAM(104, 1))));
  EXPECT_EQ(SendMessageA(wide, CB_GETCURSEL, 0, 0), 2);

  g_notes.clear();
  SendMessageA(narrow, CB_SETCURSEL, 0, 0);
  LvScriptMenuChoice(2);  // the second menu line, "Red"
  POINT n = LvDriverCenter(narrow);
  LvDriverClick(n.x, n.y);
  LvDriverPump(nullptr);
  EXPECT_EQ(SendMessageA(narrow, CB_GETCURSEL, 0, 0), 1);
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0], std::make_pair(UINT(WM_COMMAND), int(MAKEWPARAM(105, 1))));
  g_notes.clear();
  DestroyWindow(owner);
}

// A bitmap of w x h in one colour, or a strip whose first frame (h x h) is another colour.
HBITMAP PicFilled(int w, int h, COLORREF colour, COLORREF firstFrame) {
  HDC screen = GetDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(nullptr, screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  RECT all{0, 0, w, h}, first{0, 0, h, h};
  HBRUSH a = CreateSolidBrush(colour), f = CreateSolidBrush(firstFrame);
  FillRect(dc, &all, a);
  FillRect(dc, &first, f);
  DeleteObject(a);
  DeleteObject(f);
  SelectObject(dc, old);
  DeleteDC(dc);
  return b;
}

TEST(ChannelList, EntriesShowTheirOwnPicturesWhichMoveWithThem) {
  HWND owner = Owner();
  HWND list = CreateWindowExA(0, CTLKIT_CTLS32, "", WS_CHILD | WS_VISIBLE, 0, 0, 80, 40, owner,
                              reinterpret_cast<HMENU>(106), nullptr, nullptr);
  for (const char *item : {"Shape#Blue", "Shape#Strip"}) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  HBITMAP blue = PicFilled(12, 12, RGB(0, 0, 255), RGB(0, 0, 255));
  HBITMAP strip = PicFilled(64, 16, RGB(255, 0, 0), RGB(0, 160, 0));  // four frames: the first shows
  EXPECT_EQ(SendMessageA(list, 1133, 0, reinterpret_cast<LPARAM>(blue)), 1);
  EXPECT_EQ(SendMessageA(list, 1133, 1, reinterpret_cast<LPARAM>(strip)), 1);
  EXPECT_EQ(SendMessageA(list, 1133, 2, reinterpret_cast<LPARAM>(strip)), 0) << "no such entry";
  SendMessageA(list, 1131, 2, 0);
  auto shown = [&](int x, int y) {
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    POINT p{x, y};
    MapWindowPoints(list, owner, &p, 1);
    return LvGetWindowSurfacePixel(owner, p.x, p.y);
  };
  EXPECT_EQ(shown(20, 20), RGB(0, 0, 255));
  EXPECT_EQ(shown(60, 20), RGB(0, 160, 0));
  // the first entry deleted: the strip's entry fills the list with its picture
  SendMessageA(list, CB_DELETESTRING, 0, 0);
  EXPECT_EQ(shown(40, 20), RGB(0, 160, 0));
  // emptied: a new entry has no picture of its own
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Shape#New"));
  EXPECT_NE(shown(40, 20), RGB(0, 160, 0));
  DestroyWindow(owner);
  DeleteObject(blue);
  DeleteObject(strip);
}

TEST(IntEdit, ValueMessageShowsTheNumber) {
  HWND owner = Owner();
  HWND edit = CreateWindowExA(0, CTLKIT_EDTINTUPDN32, "", WS_CHILD | WS_VISIBLE, 0, 0, 60, 20, owner,
                              reinterpret_cast<HMENU>(107), nullptr, nullptr);
  SendMessageA(edit, CTLKIT_SETINTRANGE, 0, 360);
  for (int v : {45, 0, -5}) {
    SendMessageA(edit, CTLKIT_SETINTVALUE, 0, v);
    char text[16] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_EQ(std::string(text), std::to_string(v));
  }
  g_notes.clear();
  DestroyWindow(owner);
}

}  // namespace
