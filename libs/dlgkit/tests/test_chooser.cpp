// The Select Color window's kind 2: the platform's colour dialog on its own thread, driven
// through its controls from the test's (user-interface) thread.
#include "../selcolorwnd.h"
#include "dlgtest.h"

namespace {

HWND WaitForDialog(HWND anchor) {
  for (int i = 0; i < 400; ++i) {
    Pump();
    if (HWND d = dlgkit::ChooserDialogOf(anchor)) return d;
    Sleep(5);
  }
  return nullptr;
}

std::vector<COLORREF> Chosen(HWND owner) {
  std::vector<COLORREF> c;
  for (const Received &r : Log())
    if (r.window == owner && r.message == SELCOLOR_CHOSEN) c.push_back(COLORREF(r.lParam));
  return c;
}

std::string ItemText(HWND dlg, int id) {
  char t[64] = {};
  GetDlgItemTextA(dlg, id, t, sizeof t);
  return t;
}

}  // namespace

TEST(SelectColorChooser, ApplyCloseShowAndTheThreadsEnd) {
  Site s("chooser");
  s.host.profile["INTERFACE/USELVSELCOLOR"] = "2";
  s.host.profile["COMMONCHOSECOLOR/CUSTCOLOR3"] = std::to_string(0x123456);
  HWND owner = MakeRecorder();
  Log().clear();
  HWND anchor = OpenSelColorWindow(s.data, s.host.mainWnd, owner, RGB(10, 20, 30));
  ASSERT_TRUE(IsWindow(anchor));
  char cls[32] = {};
  GetClassNameA(anchor, cls, sizeof cls);
  EXPECT_STREQ(cls, "SELCOLORBOLVAN");
  HWND dlg = WaitForDialog(anchor);
  ASSERT_TRUE(dlg);
  EXPECT_EQ(ItemText(dlg, IDOK), "Apply");
  EXPECT_EQ(ItemText(dlg, IDCANCEL), "Close");
  DWORD shown = 0;
  SendMessageA(anchor, SELCOLOR_GETCOLOR, 0, reinterpret_cast<LPARAM>(&shown));
  EXPECT_EQ(shown, RGB(10, 20, 30));
  // "Apply" reports the colour shown and stores the fifteen custom colours; it stays open
  SetDlgItemTextA(dlg, 707, "200");
  SendMessageA(dlg, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(Chosen(owner), std::vector<COLORREF>{RGB(10, 200, 30)});
  EXPECT_TRUE(IsWindowVisible(dlg));
  EXPECT_EQ(s.Profile("COMMONCHOSECOLOR/CUSTCOLOR3"), 0x123456);
  EXPECT_EQ(s.Profile("COMMONCHOSECOLOR/CUSTCOLOR14"), 16777215);
  EXPECT_EQ(s.Profile("COMMONCHOSECOLOR/CUSTCOLOR15"), -99999);
  // a second opener activates it without a new colour
  EXPECT_EQ(OpenSelColorWindow(s.data, s.host.mainWnd, owner, RGB(1, 1, 1)), anchor);
  SendMessageA(anchor, SELCOLOR_GETCOLOR, 0, reinterpret_cast<LPARAM>(&shown));
  EXPECT_EQ(shown, RGB(10, 200, 30));
  // "Close" hides the dialog and the window reads as hidden; Show brings it back re-targeted
  SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(IsWindowVisible(dlg));
  EXPECT_EQ(IsSelColorWindowVisible(s.data), 0);
  EXPECT_EQ(IsSelColorWindowOpened(s.data), 1);
  HWND other = MakeRecorder();
  EXPECT_EQ(ShowSelColorWindow(s.data, other, RGB(40, 50, 60)), anchor);
  EXPECT_EQ(IsSelColorWindowVisible(s.data), 1);
  SendMessageA(anchor, SELCOLOR_GETCOLOR, 0, reinterpret_cast<LPARAM>(&shown));
  EXPECT_EQ(shown, RGB(40, 50, 60));
  Log().clear();
  SendMessageA(dlg, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(Chosen(owner).empty());
  EXPECT_EQ(Chosen(other), std::vector<COLORREF>{RGB(40, 50, 60)});
  // two closes: the dialog ends on its thread, which is joined, then the anchor goes
  CloseSelColorWindow(s.data);
  EXPECT_TRUE(IsWindow(dlg));
  CloseSelColorWindow(s.data);
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_FALSE(IsWindow(anchor));
  WNDCLASSA wc;
  EXPECT_FALSE(GetClassInfoA(GetModuleHandleA("libdlgkit.so"), "SELCOLORBOLVAN", &wc));
  EXPECT_EQ(s.data->selColorWnd, nullptr);
  // open and close at once, before the dialog has started
  anchor = OpenSelColorWindow(s.data, s.host.mainWnd, owner, 0);
  ASSERT_TRUE(anchor);
  CloseSelColorWindow(s.data);
  EXPECT_FALSE(IsWindow(anchor));
  DestroyWindow(other);
  DestroyWindow(owner);
}
