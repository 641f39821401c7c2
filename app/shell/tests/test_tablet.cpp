// The pen tablet through "WINTAB32.DLL" and its scriptable test source: pressure scaled
// from the axis or the pressure button's marks, the options that switch the variation off,
// and the eraser end switching to the eraser tool and back.
#include <wintab.h>

#include "shelltest.h"

namespace {

template <class F>
F Entry(const char *name) {
  HMODULE m = GetModuleHandleA("WINTAB32.DLL");
  return m ? LvProc<F>(GetProcAddress(m, name)) : nullptr;
}

LVTABLETCURSOR Cursor(const char *name, BYTE button, UINT release, UINT press) {
  LVTABLETCURSOR c = {};
  strncpy(c.name, name, sizeof c.name - 1);
  c.pressureButton = button;
  c.buttonMap[0] = 1;  // physical button 0 is logical button 1
  c.buttonMap[1] = 0;
  c.mapLength = 2;
  c.releaseMark = release;
  c.pressMark = press;
  return c;
}

}  // namespace

TEST(Tablet, UnboundAnswersFullPressure) {
  CLvex40App &a = App();
  ReleaseTablet();
  int offset = 0, range = 0;
  EXPECT_EQ(a.GetTabletPressure(&offset, &range), 255);
  EXPECT_EQ(offset, 1);
  EXPECT_EQ(range, 1);
  EXPECT_EQ(a.GetTabletPressure(nullptr, nullptr), 255);
}

TEST(Tablet, PressureAndTheEraser) {
  CLvex40App &a = App();
  ASSERT_TRUE(BindTablet());
  auto reset = Entry<LVTABLETTESTRESET>("LvTabletTestReset");
  auto device = Entry<LVTABLETTESTDEVICE>("LvTabletTestDevice");
  auto cursor = Entry<LVTABLETTESTCURSOR>("LvTabletTestCursor");
  auto proximity = Entry<LVTABLETTESTPROXIMITY>("LvTabletTestProximity");
  auto packet = Entry<LVTABLETTESTPACKET>("LvTabletTestPacket");
  ASSERT_TRUE(reset && device && cursor && proximity && packet);
  reset();
  device(100, 1123, TRUE);
  LVTABLETCURSOR pen = Cursor("Pressure Stylus", 200, 0, 0);
  LVTABLETCURSOR rub = Cursor("Eraser", 200, 0, 0);
  LVTABLETCURSOR marked = Cursor("Marked Stylus", 0, 10, 110);  // button 0 maps to logical 1
  cursor(1, &pen);
  cursor(2, &rub);
  cursor(3, &marked);
  HWND main = a.m_mainFrame->m_hWnd;
  ASSERT_TRUE(OpenTabletContext(main));
  a.m_tabletVarySize = a.m_tabletVaryOpacity = 1;
  // out of proximity: full pressure
  packet(1, 0, 10, 10, 612);
  ShellTest::Pump();
  EXPECT_EQ(a.GetTabletPressure(nullptr, nullptr), 255);
  proximity(TRUE);
  ShellTest::Pump();
  const struct {
    UINT cursor;
    DWORD buttons;
    UINT pressure;
    int result, offset, range;
  } cases[] = {{1, 0, 1123, 255, 1023, 1023}, {1, 0, 100, 0, 0, 1023}, {1, 0, 50, 0, -50, 1023},
               {1, 0, 612, 127, 512, 1023},   {3, 0, 612, 127, 512, 1023}, {3, 2, 60, 127, 50, 100},
               {3, 2, 5, 0, -5, 100}};
  for (auto &c : cases) {
    packet(c.cursor, c.buttons, 0, 0, c.pressure);
    ShellTest::Pump();
    int offset = 0, range = 0;
    EXPECT_EQ(a.GetTabletPressure(&offset, &range), c.result) << c.cursor << " " << c.pressure;
    EXPECT_EQ(offset, c.offset) << c.cursor << " " << c.pressure;
    EXPECT_EQ(range, c.range) << c.cursor << " " << c.pressure;
  }
  // no new packet: the last pressure stays
  int offset = 0, range = 0;
  EXPECT_EQ(a.GetTabletPressure(&offset, &range), 0);
  // the options switch the variation off
  a.m_tabletVaryOpacity = 0;
  a.m_tabletVarySize = 0;
  packet(1, 0, 0, 0, 612);
  ShellTest::Pump();
  EXPECT_EQ(a.GetTabletPressure(&offset, &range), 255);
  EXPECT_EQ(offset, 1);
  EXPECT_EQ(range, 1);
  a.m_tabletVarySize = a.m_tabletVaryOpacity = 1;
  // the eraser end selects the eraser (painting tools need an image that takes painting);
  // the pen end the tool before it
  auto *wa = new ZkWA2000::WA(16, 8, 8, nullptr, true);
  void *doc = a.CreateNewImage("tablet", 0, wa, 0, 1);
  wa->Release();
  a.m_mainFrame->SendMessage(WM_COMMAND, ID_LAYER_MOVE, 0);
  packet(2, 0, 0, 0, 300);
  ShellTest::Pump();
  EXPECT_EQ(a.m_mainFrame->m_currentTool, UINT(ID_SHELL_ERASER));
  packet(1, 0, 0, 0, 300);
  ShellTest::Pump();
  EXPECT_EQ(a.m_mainFrame->m_currentTool, UINT(ID_LAYER_MOVE));
  a.CloseDocument(doc);
  // leaving proximity: full pressure again
  proximity(FALSE);
  ShellTest::Pump();
  EXPECT_EQ(a.GetTabletPressure(nullptr, nullptr), 255);
  ReleaseTablet();
}

TEST(Tablet, TheDisplaysPenIsTheSource) {
  CLvex40App &a = App();
  ReleaseTablet();
  ASSERT_TRUE(BindTablet());
  auto display = Entry<LVTABLETTESTDISPLAYSOURCE>("LvTabletTestDisplaySource");
  ASSERT_TRUE(display);
  display();
  HWND main = a.m_mainFrame->m_hWnd;
  // no display (or no pen on it): no tablet, full pressure
  LvSetDisplayPen(nullptr);
  EXPECT_FALSE(OpenTabletContext(main));
  int offset = 0, range = 0;
  EXPECT_EQ(a.GetTabletPressure(&offset, &range), 255);
  EXPECT_EQ(offset, 1);
  EXPECT_EQ(range, 1);
  // a pen and its eraser found on the display
  LVDISPLAYPEN pen = {};
  pen.cursors = 2;
  pen.pressureMin = 0;
  pen.pressureMax = 2047;
  strcpy(pen.names[0], "Wacom Intuos Pen stylus");
  strcpy(pen.names[1], "Wacom Intuos Pen eraser");
  LvSetDisplayPen(&pen);
  ASSERT_TRUE(OpenTabletContext(main));
  a.m_tabletVarySize = a.m_tabletVaryOpacity = 1;
  EXPECT_EQ(a.GetTabletPressure(nullptr, nullptr), 255);  // not near yet
  const struct {
    DWORD buttons;
    UINT pressure;
    int result, offset;
  } cases[] = {{1, 2047, 255, 2047}, {1, 1024, 127, 1024}, {0, 0, 0, 0}, {1, 3, 0, 3}};
  for (auto &c : cases) {
    LVPENEVENT e = {0, TRUE, c.buttons, 100, 200, c.pressure};
    LvDisplayPenEvent(&e);
    ShellTest::Pump();
    EXPECT_EQ(a.GetTabletPressure(&offset, &range), c.result) << c.pressure;
    EXPECT_EQ(offset, c.offset) << c.pressure;
    EXPECT_EQ(range, 2047) << c.pressure;
  }
  // a cursor the display does not have is not passed on
  LVPENEVENT stray = {5, TRUE, 1, 0, 0, 2047};
  LvDisplayPenEvent(&stray);
  ShellTest::Pump();
  EXPECT_EQ(a.GetTabletPressure(nullptr, nullptr), 0);
  // the eraser end selects the eraser, the pen end the tool before it
  auto *wa = new ZkWA2000::WA(16, 8, 8, nullptr, true);
  void *doc = a.CreateNewImage("pen", 0, wa, 0, 1);
  wa->Release();
  a.m_mainFrame->SendMessage(WM_COMMAND, ID_LAYER_MOVE, 0);
  LVPENEVENT rub = {1, TRUE, 1, 0, 0, 500};
  LvDisplayPenEvent(&rub);
  ShellTest::Pump();
  EXPECT_EQ(a.m_mainFrame->m_currentTool, UINT(ID_SHELL_ERASER));
  LVPENEVENT tip = {0, TRUE, 1, 0, 0, 500};
  LvDisplayPenEvent(&tip);
  ShellTest::Pump();
  EXPECT_EQ(a.m_mainFrame->m_currentTool, UINT(ID_LAYER_MOVE));
  a.CloseDocument(doc);
  // leaving proximity: full pressure again
  LVPENEVENT away = {0, FALSE, 0, 0, 0, 0};
  LvDisplayPenEvent(&away);
  ShellTest::Pump();
  EXPECT_EQ(a.GetTabletPressure(nullptr, nullptr), 255);
  ReleaseTablet();
  LvSetDisplayPen(nullptr);
}
