// Moving and sizing by the caption and the borders (modal loops on queued input), and the
// caption's minimise, maximise and close buttons.
#include "user_test_util.h"

using namespace ut;

namespace {

class UserMoveSize : public UserTest {};

std::vector<std::string> g_sysLog;

// Keeps a readable log of the messages the tests care about and hands nearly all of them on to the
// default procedure, which does the moving and sizing.
LRESULT CALLBACK sizeFrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_GETMINMAXINFO: ((MINMAXINFO *)l)->ptMinTrackSize = {150, 100}; break;
    case WM_ENTERSIZEMOVE: g_sysLog.push_back("enter"); break;
    case WM_EXITSIZEMOVE: g_sysLog.push_back("exit"); break;
    case WM_SIZING: g_sysLog.push_back("sizing " + std::to_string(w)); break;
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off, since the system uses them itself. Moves
      // and sizes are left out so that a drag's log begins with "enter".
      if ((w & 0xFFF0) != SC_MOVE && (w & 0xFFF0) != SC_SIZE) g_sysLog.push_back("syscommand " + std::to_string(w));
      break;
    // Answered here without the default procedure, which would destroy the window; the button test
    // goes on using it after the close click.
    case WM_CLOSE: g_sysLog.push_back("close"); return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

HWND frame() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = sizeFrameProc;
  wc.lpszClassName = "LvMoveSizeFrame";
  wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_WINDOW + 1);
  // A second call fails because the name is taken, and the window is then made from the class
  // already registered.
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "LvMoveSizeFrame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
  SetActiveWindow(h);
  pump();
  return h;
}

RECT rectOf(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return r;
}

TEST_F(UserMoveSize, DragsOnTheCaptionAndBorders) {
  // Each window starts at 100,100 to 400,300, and the edge or corner seized moves by "to" less
  // "from". The caption case moves by 100,50. For the smallest size, the left border is pulled 289
  // to the right, which would leave a width of 11; the minimum of 150 stops it at 400 - 150 = 250.
  struct Case {
    const char *name;
    POINT from, to;
    RECT want;
  } cases[] = {
      {"caption", {150, 110}, {250, 160}, {200, 150, 500, 350}},
      {"right border", {398, 200}, {448, 190}, {100, 100, 450, 300}},
      {"bottom", {250, 298}, {250, 248}, {100, 100, 400, 250}},
      {"top-left corner", {101, 101}, {81, 71}, {80, 70, 400, 300}},
      {"the owner's smallest size holds", {101, 200}, {390, 200}, {250, 100, 400, 300}},
      {"and the screen's edge is no limit to a move", {150, 110}, {100, 20}, {50, 10, 350, 210}},
  };
  for (auto &c : cases) {
    HWND h = frame();
    g_sysLog.clear();
    LvDriverDrag(c.from.x, c.from.y, c.to.x, c.to.y, 4);
    pump();
    RECT r = rectOf(h);
    EXPECT_TRUE(EqualRect(&r, &c.want)) << c.name << ": " << r.left << "," << r.top << "," << r.right << ","
                                        << r.bottom;
    ASSERT_FALSE(g_sysLog.empty()) << c.name;
    EXPECT_EQ(g_sysLog.front(), "enter") << c.name;
    EXPECT_EQ(g_sysLog.back(), "exit") << c.name;
    DestroyWindow(h);
  }
}

TEST_F(UserMoveSize, EscapePutsItBackAndTheKeyboardMoves) {
  HWND h = frame();
  // The move, the Escape and the release are queued before anything is pumped, so the modal loop
  // started by the press finds them waiting.
  LvDriverMouseButton(0, TRUE, 150, 110);
  LvDriverMouseMove(200, 200);
  LvDriverKeyPress(VK_ESCAPE);
  LvDriverMouseButton(0, FALSE, 200, 200);
  pump();
  RECT r = rectOf(h), orig{100, 100, 400, 300};
  EXPECT_TRUE(EqualRect(&r, &orig));

  // from the system menu: arrows move 8 pixels, Enter keeps it
  PostMessageA(h, WM_SYSCOMMAND, SC_MOVE, 0);
  // Two steps right and one down: 100 + 2 * 8 = 116 and 100 + 8 = 108.
  for (UINT k : {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}) LvDriverKeyPress(k);
  pump();
  r = rectOf(h);
  RECT moved{116, 108, 416, 308};
  EXPECT_TRUE(EqualRect(&r, &moved)) << r.left << "," << r.top;
  // headless with nothing queued the loop ends at once where it is
  SendMessageA(h, WM_SYSCOMMAND, SC_SIZE, 0);
  r = rectOf(h);
  EXPECT_TRUE(EqualRect(&r, &moved));
}

TEST_F(UserMoveSize, CaptionButtons) {
  HWND h = frame();
  g_sysLog.clear();
  // the caption row: a frame of 4, the buttons right to left close, maximise, minimise
  int y = 100 + 4 + 9;
  LvDriverClick(100 + 285, y);
  pump();
  EXPECT_EQ(g_sysLog, (std::vector<std::string>{"syscommand " + std::to_string(SC_CLOSE), "close"}));
  g_sysLog.clear();
  LvDriverClick(100 + 268, y);
  pump();
  EXPECT_TRUE(IsZoomed(h));
  RECT wr = rectOf(h);
  // The same button as before, 32 pixels in from the right edge, now measured on the maximized
  // window.
  LvDriverClick(wr.right - 32, wr.top + 4 + 9);  // restore
  pump();
  EXPECT_FALSE(IsZoomed(h));
  RECT back = rectOf(h), orig{100, 100, 400, 300};
  EXPECT_TRUE(EqualRect(&back, &orig)) << "restored where it was";
  LvDriverClick(100 + 250, y);
  pump();
  EXPECT_TRUE(IsIconic(h));
  ShowWindow(h, SW_RESTORE);
  pump();
  // a double click on the caption maximises
  LvDriverDoubleClick(150, y);
  pump();
  EXPECT_TRUE(IsZoomed(h));
  // wr is from the first maximize, so this also needs the double click to bring the window to the
  // same place.
  EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(wr.right - 10, wr.top + 10)), HTCLOSE);
}

}  // namespace
