// "Rotate" as a user drives it: angles typed and the direction chosen by its mnemonic through
// the input driver, the dial's angle read back from the dial, the dial turned by its messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <ctlangle.h>
#include <ctlkit.h>
#include <dialogscript.h>

#include "xformdialogs.h"

namespace {

// The dialogs open over an owner, which gets their idle notices.
CWnd *RotOwner() {
  static HWND owner = dialogscript::MakeOwner("LvRotateTestOwner");
  return CWnd::FromHandle(owner);
}

std::string RotText(HWND dlg) {
  char buf[64] = "";
  GetDlgItemTextA(dlg, 1119, buf, sizeof buf);
  return buf;
}

long RotDial(HWND dlg) { return long(SendDlgItemMessageA(dlg, 1287, CTLKIT_SELANGLE_GET, 0, 0)); }

}  // namespace

TEST(RotateDialog, TypedAnglesAndDirections) {
  CtlStart(GetModuleHandleA(nullptr));
  struct {
    const char *typed;
    bool counter;
    long dial;     // what the dial shows after typing
    float result;  // the signed angle after OK
  } cases[] = {
      {"45", false, 450, 45.0f},     {"45", true, -450, -45.0f}, {"370.5", false, 105, 10.5f},
      {"720", false, 0, 0.0f},       {"12.05", false, 121, 12.05f}, {"12.5", false, 125, 12.5f},
      {"12.50", false, 125, 12.5f},  {"5.555", false, 56, 5.55f},   {"7a", false, 70, 7.0f},
      {"a7", false, 0, 0.0f},        {"12345678901234567890", false, 900, 90.0f},
      {"12345678901234567890.25", true, -903, -90.25f},
  };
  for (auto &c : cases) {
    CRotateDlg dlg;
    dlg.m_pParentWnd = RotOwner();
    std::string shown;
    long dial = -1;
    // The edit field has the focus with its text selected: typing replaces it.
    LvDriverType(c.typed);
    if (c.counter) LvDriverKeyCombo(VK_MENU, 'U');
    dialogscript::Script script({[&](HWND h) {
      shown = RotText(h);
      dial = RotDial(h);
      PostMessageA(h, WM_COMMAND, IDOK, 0);
    }});
    ASSERT_EQ(dlg.DoModal(), IDOK) << c.typed;
    EXPECT_EQ(shown, c.typed);
    EXPECT_EQ(dial, c.dial) << c.typed;
    EXPECT_NEAR(dlg.m_angle, c.result, 1e-4) << c.typed;
  }
}

TEST(RotateDialog, DirectionAndDialKeepInStep) {
  CtlStart(GetModuleHandleA(nullptr));
  CRotateDlg dlg;
  dlg.m_pParentWnd = RotOwner();
  dlg.m_angle = 30;
  std::vector<long> dials;
  std::string afterDial;
  dialogscript::Script script({[&](HWND h) {
                                 EXPECT_EQ(RotText(h), "30");
                                 dials.push_back(RotDial(h));
                                 LvDriverKeyCombo(VK_MENU, 'U');  // the same degrees the other way
                               },
                               [&](HWND h) {
                                 EXPECT_EQ(RotText(h), "30");
                                 dials.push_back(RotDial(h));
                                 SendMessageA(h, 0x601, 900, 0);  // the dial at 90.0 degrees
                                 afterDial = RotText(h);
                                 PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
                               }});
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dials, (std::vector<long>{300, -300}));
  EXPECT_EQ(afterDial, "270");
}

TEST(RotateDialog, AngleTexts) {
  struct {
    float angle;
    const char *text;
  } formats[] = {{12, "12"}, {12.5f, "12.5"}, {12.05f, "12.05"}, {12.25f, "12.25"}, {0, "0"}, {359.9f, "359.9"}};
  for (auto &f : formats) EXPECT_STREQ(FormatRotateAngle(f.angle), f.text) << f.angle;
  struct {
    const char *text;
    float angle;
  } reads[] = {{"5.5", 5.5f},  {"5.55", 5.55f}, {"5.555", 5.55f}, {"", 0},   {"x1", 0},
               {"1.2.3", 1.2f}, {".5", 0.5f},   {"35999.5", 35999.5f}};
  for (auto &r : reads) EXPECT_NEAR(ReadRotateAngle(r.text), r.angle, r.angle * 1e-6 + 1e-4) << r.text;
  // a text of any length is the angle it says, whole turns apart
  struct {
    const char *text;
    double reduced;
  } longer[] = {{"99999999999999999999", 279}, {"12345678901234567890.25", 90.25}, {"100000000000000000000", 280}};
  for (auto &r : longer) EXPECT_NEAR(std::fmod(double(ReadRotateAngle(r.text)), 360.0), r.reduced, 1e-3) << r.text;
}
