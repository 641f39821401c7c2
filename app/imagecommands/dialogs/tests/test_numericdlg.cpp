// "Numeric Transform" as a user drives it: the first run's defaults, the object's size in
// pixels, kept proportions, a unit change, the offsets and skew corners, the skew range and
// the settings written after Cancel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <dialogscript.h>

#include "xformdialogs.h"

CWinApp theImageDialogsTestApp("Image Dialogs Test");

namespace {

CWnd *NtOwner() {
  static HWND owner = dialogscript::MakeOwner("LvNumericTestOwner");
  return CWnd::FromHandle(owner);
}

std::string NtText(HWND dlg, int id) {
  char buf[64] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

double NtValue(HWND dlg, int id) { return std::atof(NtText(dlg, id).c_str()); }

void NtClearSettings() {
  WritePrivateProfileStringA("Numeric Transform", nullptr, nullptr, AfxGetApp()->m_pszProfileName);
}

void NtSet(HWND dlg, int id, const char *text) { SetDlgItemTextA(dlg, id, text); }

void NtPick(HWND dlg, int combo, int index) {
  SendDlgItemMessageA(dlg, combo, CB_SETCURSEL, WPARAM(index), 0);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), LPARAM(GetDlgItem(dlg, combo)));
}

void NtClick(HWND dlg, int id) { SendDlgItemMessageA(dlg, id, BM_CLICK, 0, 0); }

}  // namespace

TEST(NumericTransform, DefaultsProportionsAndUnits) {
  NtClearSettings();
  CNumericTransform dlg;
  dlg.m_pParentWnd = NtOwner();
  dlg.m_object = RECT{30, 40, 230, 140};  // 200 x 100
  double w0 = 0, h0 = 0, wHalf = 0, hHalf = 0, hPixels = 0, xInches = 0;
  int proportions = -1;
  dialogscript::Script script({[&](HWND h) {
    // A first run: 100 percent both ways (the stored default is ten times the value).
    w0 = NtValue(h, 1260);
    h0 = NtValue(h, 1261);
    proportions = int(IsDlgButtonChecked(h, 1264));
    NtClick(h, 1264);
    NtSet(h, 1260, "50");
    wHalf = NtValue(h, 1260);
    hHalf = NtValue(h, 1261);
    NtPick(h, 1263, 0);  // width in pixels: 100
    NtPick(h, 1262, 0);  // height in pixels: 50
    NtSet(h, 1260, "300");
    hPixels = NtValue(h, 1261);
    NtSet(h, 1062, "192");
    NtPick(h, 1258, 1);  // 192 pixels are 2 inches at 96 pixels an inch
    xInches = NtValue(h, 1062);
    NtSet(h, 1063, "20");
    NtSet(h, 1268, "45");
    PostMessageA(h, WM_COMMAND, IDOK, 0);
  }});
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(w0, 100);
  EXPECT_EQ(h0, 100);
  EXPECT_EQ(proportions, 0);
  EXPECT_EQ(wHalf, 50);
  EXPECT_EQ(hHalf, 50);
  EXPECT_EQ(hPixels, 150);
  EXPECT_NEAR(xInches, 2, 1e-9);
  int w = 0, h = 0;
  dlg.GetSize(&w, &h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 150);
  POINT off = dlg.GetOffset(RECT{30, 40, 230, 140});
  EXPECT_EQ(off.x, 192 - 30);
  EXPECT_EQ(off.y, 20 - 40);
  dlg.m_relative = 1;
  off = dlg.GetOffset(RECT{30, 40, 230, 140});
  EXPECT_EQ(off.x, 192);
  EXPECT_EQ(off.y, 20);
  XFORMQUAD q{};
  dlg.GetSkewOffsets(100, 100, &q);
  const XFORMQUAD want{50, 0, 150, 0, 50, 100, -50, 100};
  EXPECT_EQ(std::memcmp(&q, &want, sizeof q), 0);
}

TEST(NumericTransform, SkewRangeAndSettingsAfterCancel) {
  NtClearSettings();
  CWinApp *app = AfxGetApp();
  app->WriteProfileInt("Numeric Transform", "Width_UNIT", 0);
  app->WriteProfileInt("Numeric Transform", "Width", 12345);
  int boxes = 0;
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(
      [](HWND, LPCSTR, LPCSTR, UINT, void *user) {
        ++*static_cast<int *>(user);
        return IDOK;
      },
      &boxes);
  {
    CNumericTransform dlg;
    dlg.m_pParentWnd = NtOwner();
    dlg.m_object = RECT{0, 0, 64, 48};
    std::string width;
    dialogscript::Script script({[&](HWND h) {
      width = NtText(h, 1260);  // pixels: the object's width, whatever was stored
      NtSet(h, 1269, "90");     // out of range: refused with the range message
      int before = boxes;
      SendMessageA(h, WM_COMMAND, IDOK, 0);
      EXPECT_GT(boxes, before);
      EXPECT_TRUE(IsWindow(h));  // OK did not end the dialog
      NtSet(h, 1132, "33.3");  // the angle has no handler of its own: read with the skew below
      NtSet(h, 1269, "10");
      PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(width, "64");
  }
  LvSetMessageBoxHandler(old, nullptr);
  // Cancel wrote the entries as last read, the angles ten times over.
  EXPECT_EQ(app->GetProfileInt("Numeric Transform", "VER", -1), 100u);
  EXPECT_EQ(app->GetProfileInt("Numeric Transform", "angle", -1), 333u);
  EXPECT_EQ(app->GetProfileInt("Numeric Transform", "Width", -1), 640u);
}
