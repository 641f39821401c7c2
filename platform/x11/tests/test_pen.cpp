// The display's pen: the conversion of X Input 2 values into the tablet's packets (a virtual
// X server has no pen and XTEST cannot add valuators, so it is tested as the functions it
// is), and on Xvfb, without a pen, no pen for the tablet module.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include <windows.h>

#include "x11_internal.h"

namespace {

lvx::PenDevice Device(const char *name, double min, double max) {
  lvx::PenDevice d;
  d.name = name;
  d.pressureValuator = 2;
  d.pressureMin = min;
  d.pressureMax = max;
  return d;
}

}  // namespace

TEST(Pen, EraserNames) {
  const struct {
    const char *name;
    bool eraser;
  } cases[] = {{"Wacom Intuos Pro M Pen eraser", true}, {"HUION Tablet Pen Eraser (0)", true}, {"ERASER", true},
               {"Wacom Intuos Pro M Pen stylus", false}, {"erase", false}, {"", false}, {nullptr, false}};
  for (auto &c : cases) EXPECT_EQ(lvx::penIsEraserName(c.name), c.eraser) << (c.name ? c.name : "(null)");
}

TEST(Pen, DescriptionOfTheDevicesFound) {
  const struct {
    double min, max;
    LONG lo, hi;
  } ranges[] = {{0, 2047, 0, 2047},   {0, 65535, 0, 65535}, {-0.5, 1.5, -1, 2},        {5, 5, 5, 6},
                {10, 2, 0, 1},        {NAN, 100, 0, 1},     {0, INFINITY, 0, 1},       {-1e12, 1e12, -1000000000, 1000000000}};
  for (auto &r : ranges) {
    LVDISPLAYPEN d = lvx::penDescription({Device("pen", r.min, r.max)});
    EXPECT_EQ(d.cursors, 1);
    EXPECT_EQ(d.pressureMin, r.lo) << r.min << " " << r.max;
    EXPECT_EQ(d.pressureMax, r.hi) << r.min << " " << r.max;
  }
  EXPECT_EQ(lvx::penDescription({}).cursors, 0);
  // at most eight cursors; names held to 31 bytes; the axis is the first device's
  std::vector<lvx::PenDevice> many;
  many.push_back(Device(std::string(80, 'p').c_str(), 0, 1023));
  for (int i = 0; i < 12; i++) many.push_back(Device("pen eraser", 0, 4095));
  LVDISPLAYPEN d = lvx::penDescription(many);
  EXPECT_EQ(d.cursors, LV_PEN_CURSORS);
  EXPECT_EQ(std::string(d.names[0]), std::string(31, 'p'));
  EXPECT_STREQ(d.names[7], "pen eraser");
  EXPECT_EQ(d.pressureMax, 1023);
}

TEST(Pen, ValuatorsNamedByTheMask) {
  const unsigned char xyp[1] = {0x07};  // x, y, pressure
  const unsigned char xp[2] = {0x01, 0x02};  // x and valuator 9
  const double values[3] = {10, 20, 30};
  double v = -1;
  EXPECT_TRUE(lvx::penValuator(xyp, 1, values, 2, &v));
  EXPECT_EQ(v, 30);
  EXPECT_TRUE(lvx::penValuator(xp, 2, values, 9, &v));
  EXPECT_EQ(v, 20);
  EXPECT_FALSE(lvx::penValuator(xp, 2, values, 2, &v));   // not in this event
  EXPECT_FALSE(lvx::penValuator(xyp, 1, values, 8, &v));  // beyond the mask
  EXPECT_FALSE(lvx::penValuator(xyp, 1, values, -1, &v));
  EXPECT_FALSE(lvx::penValuator(nullptr, 0, values, 0, &v));
  EXPECT_FALSE(lvx::penValuator(xyp, 0, values, 0, &v));
}

TEST(Pen, PacketsScaledAndClamped) {
  lvx::PenDevice wide = Device("wide", 0, 65535), same = Device("same", 0, 2047);
  LVDISPLAYPEN pen = lvx::penDescription({same, wide});
  const unsigned char tip[1] = {0x02}, barrel[1] = {0x0A}, none[1] = {0};
  const struct {
    const lvx::PenDevice *dev;
    double pressure, x, y;
    const unsigned char *buttons;
    int buttonsLen;
    UINT wantPressure;
    LONG wantX, wantY;
    DWORD wantButtons;
  } cases[] = {
      {&same, 1024, 10.4, 20.6, tip, 1, 1024, 10, 21, 1},
      {&same, 2047, 0, 0, barrel, 1, 2047, 0, 0, 5},
      {&same, 5000, -3, 1e9, none, 1, 2047, -3, 32767, 0},
      {&same, -7, -1e9, NAN, tip, 0, 0, -32768, 0, 0},
      {&same, NAN, 0, 0, nullptr, 4, 0, 0, 0, 0},
      {&wide, 65535, 0, 0, tip, 1, 2047, 0, 0, 1},
      {&wide, 32768, 0, 0, tip, 1, 1024, 0, 0, 1},
      {&wide, 70000, 0, 0, tip, 1, 2047, 0, 0, 1},
  };
  for (auto &c : cases) {
    LVPENEVENT e = lvx::penPacket(pen, *c.dev, 1, c.pressure, c.x, c.y, c.buttons, c.buttonsLen);
    EXPECT_EQ(e.cursor, 1u);
    EXPECT_TRUE(e.proximity);
    EXPECT_EQ(e.pressure, c.wantPressure) << c.dev->name << " " << c.pressure;
    EXPECT_EQ(e.x, c.wantX) << c.x;
    EXPECT_EQ(e.y, c.wantY) << c.y;
    EXPECT_EQ(e.buttons, c.wantButtons);
  }
}

// On a server without a pen (Xvfb) the display offers none, and the tablet module answers
// that no tablet is there.
TEST(Pen, NoPenOnAVirtualServer) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t server = fork();
  ASSERT_GE(server, 0);
  if (server == 0) {
    dup2(fds[1], 3);
    if (fds[0] != 3) close(fds[0]);
    if (fds[1] != 3) close(fds[1]);
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp",
          (char *)nullptr);
    _exit(127);
  }
  close(fds[1]);
  struct Stop {
    pid_t pid;
    ~Stop() {
      LvStopDisplay();
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      unsetenv("DISPLAY");
    }
  } stop{server};
  char buf[32] = {};
  size_t got = 0;
  while (got < sizeof buf - 1 && read(fds[0], buf + got, 1) == 1 && buf[got] != '\n') got++;
  buf[got] = 0;
  close(fds[0]);
  ASSERT_GT(got, 0u) << "Xvfb did not start";
  setenv("DISPLAY", (std::string(":") + buf).c_str(), 1);
  // a pen left from before (or another source) is replaced by what the display has
  LVDISPLAYPEN before = {};
  before.cursors = 1;
  LvSetDisplayPen(&before);
  ASSERT_TRUE(LvStartDisplay("x11"));
  LVDISPLAYPEN pen;
  EXPECT_FALSE(LvGetDisplayPen(&pen));
  EXPECT_EQ(pen.cursors, 0);
  if (HMODULE tab = LoadLibraryA("WINTAB32.DLL")) {
    auto info = LvProc<UINT (*)(UINT, UINT, LPVOID)>(GetProcAddress(tab, "WTInfoA"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info(0, 0, nullptr), 0u);
    FreeLibrary(tab);
  }
}
