// "Open with Lumivex" driven by a scripted user in temporary XDG folders: the locked entries
// shown checked and grey, a click on a box toggles it and a click on the text only selects, OK
// stores the choices and makes the program the default of the checked types (read back with
// xdg-mime, the .desktop entry checked by desktop-file-validate), another program's default is
// kept, Select All checks everything, Cancel changes nothing.
#include <dlgscript.h>

#include <filesystem>
#include <fstream>

#include "filetypes.h"
#include "shelltest.h"

namespace {

struct FtItem {
  std::string text;
  LPARAM flags;
  RECT rect;
};

std::vector<FtItem> FtItems(HWND dlg) {
  std::vector<FtItem> out;
  HWND list = GetDlgItem(dlg, 1002);
  const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    FtItem it{};
    char b[300] = "";
    SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(b));
    it.text = b;
    it.flags = SendMessageA(list, LB_GETITEMDATA, WPARAM(i), 0);
    SendMessageA(list, LB_GETITEMRECT, WPARAM(i), LPARAM(&it.rect));
    out.push_back(it);
  }
  return out;
}

int FtIndex(HWND dlg, const std::string &text) {
  return int(SendDlgItemMessageA(dlg, 1002, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str())));
}

// A click on an item of the list: on its check box, or on its text.
dlgscript::Step FtClick(std::string text, bool onBox) {
  return [text, onBox](HWND dlg) {
    HWND list = GetDlgItem(dlg, 1002);
    const int i = FtIndex(dlg, text);
    if (i < 0) return;
    SendMessageA(list, LB_SETTOPINDEX, WPARAM(i), 0);
    RECT r{};
    SendMessageA(list, LB_GETITEMRECT, WPARAM(i), LPARAM(&r));
    const int h = r.bottom - r.top;
    POINT p{onBox ? r.left + h / 2 : r.left + h + 20, (r.top + r.bottom) / 2};
    ClientToScreen(list, &p);
    LvDriverClick(p.x, p.y);
  };
}

LPARAM FtFlags(const std::vector<FtItem> &items, const std::string &text) {
  for (const FtItem &i : items)
    if (i.text == text) return i.flags;
  return -1;
}

}  // namespace

TEST(FileTypesDialog, ChecksThroughTheListAndAssociates) {
  if (ShellTest::Run("command -v desktop-file-validate").empty() || ShellTest::Run("command -v xdg-mime").empty())
    GTEST_SKIP() << "desktop-file-utils or xdg-utils missing";
  const std::string root = ShellTest::dir + "/xdgdialog";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/config");
  std::filesystem::create_directories(root + "/data/applications");
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  std::ofstream(root + "/data/applications/gimp.desktop")
      << "[Desktop Entry]\nType=Application\nName=Other\nExec=other %F\nMimeType=image/bmp;\n";
  std::ofstream(root + "/config/mimeapps.list") << "[Default Applications]\nimage/bmp=gimp.desktop\n";
  const std::string env = "XDG_CONFIG_HOME='" + root + "/config' XDG_DATA_HOME='" + root + "/data' XDG_DATA_DIRS='" +
                          root + "/data' XDG_CURRENT_DESKTOP= DE=generic ";
  WritePrivateProfileStringA("Opened files", nullptr, nullptr, AfxGetApp()->m_pszProfileName);
  HWND owner = dlgscript::MakeOwner();

  std::vector<FtItem> before, after;
  COLORREF checkedBox = 0, plainBox = 0;
  {
    dlgscript::Script user({
        dlgscript::Look([&](HWND dlg) { before = FtItems(dlg); }),
        FtClick("TIF files", true),   // toggles
        FtClick("BMP files", false),  // selects only
        FtClick("LVD files", true),   // locked: stays
        dlgscript::Look([&](HWND dlg) {
          after = FtItems(dlg);
          // the boxes' pictures as drawn: the check mark's pixel of the checked box
          HWND list = GetDlgItem(dlg, 1002);
          for (const char *name : {"TIF files", "BMP files"}) {
            const int i = FtIndex(dlg, name);
            SendMessageA(list, LB_SETTOPINDEX, WPARAM(i), 0);
            UpdateWindow(list);
            RECT r{};
            SendMessageA(list, LB_GETITEMRECT, WPARAM(i), LPARAM(&r));
            POINT p{r.left + 2 + 6, r.top + 1 + 8};  // inside the tick's stroke
            ClientToScreen(list, &p);
            RECT w{};
            GetWindowRect(dlg, &w);
            (std::string(name) == "TIF files" ? checkedBox : plainBox) =
                LvGetWindowSurfacePixel(dlg, p.x - w.left, p.y - w.top);
          }
        }),
        dlgscript::Ok(),
    });
    EXPECT_TRUE(filetypes::RunFileTypesDialog(owner, "*.LVD|*.PSD", ""));
    EXPECT_EQ(user.Left(), 0u);
  }
  const std::vector<std::string> exts = filetypes::ExtensionList();
  ASSERT_EQ(before.size(), exts.size());
  for (size_t i = 0; i < exts.size(); ++i)  // each extension once
    EXPECT_EQ(std::count(exts.begin(), exts.end(), exts[i]), 1) << exts[i];
  EXPECT_EQ(before[0].text, "LVD files");
  EXPECT_EQ(before[1].text, "PSD files");
  EXPECT_EQ(FtFlags(before, "LVD files"), 6);  // checkable and locked
  EXPECT_EQ(FtFlags(before, "PSD files"), 6);
  EXPECT_EQ(FtFlags(before, "TIF files"), 2);
  EXPECT_EQ(FtFlags(after, "TIF files"), 3);
  EXPECT_EQ(FtFlags(after, "BMP files"), 2);
  EXPECT_EQ(FtFlags(after, "LVD files"), 6);
  EXPECT_EQ(checkedBox, RGB(0, 0, 0));
  EXPECT_EQ(plainBox, RGB(255, 255, 255));

  // OK: the unlocked entries stored, TIF associated, BMP's other default kept
  std::vector<filetypes::Choice> stored = filetypes::ReadOpenedFiles();
  ASSERT_EQ(stored.size(), exts.size() - 2);
  int checked = 0;
  for (const filetypes::Choice &c : stored) {
    EXPECT_NE(c.extension, "LVD");
    checked += c.checked ? 1 : 0;
  }
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/tiff"), filetypes::kDesktopFile);
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/bmp"), "gimp.desktop");
  EXPECT_EQ(ShellTest::Run("desktop-file-validate '" + root + "/data/applications/" + filetypes::kDesktopFile +
                           "' 2>&1"),
            "");

  // the next time TIF shows checked; Cancel after unchecking changes nothing
  LPARAM tifAgain = 0;
  {
    dlgscript::Script user({dlgscript::Look([&](HWND dlg) { tifAgain = FtFlags(FtItems(dlg), "TIF files"); }),
                            FtClick("TIF files", true), dlgscript::Cancel()});
    EXPECT_TRUE(filetypes::RunFileTypesDialog(owner, "*.LVD|*.PSD", ""));
  }
  EXPECT_EQ(tifAgain, 3);
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/tiff"), filetypes::kDesktopFile);

  // unchecking TIF releases it; Select All checks every entry and the defaults follow
  {
    dlgscript::Script user({FtClick("TIF files", true), dlgscript::Ok()});
    EXPECT_TRUE(filetypes::RunFileTypesDialog(owner, "*.LVD|*.PSD", ""));
  }
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/tiff"), "");
  {
    dlgscript::Script user({dlgscript::Click(1003), dlgscript::Ok()});
    EXPECT_TRUE(filetypes::RunFileTypesDialog(owner, "*.LVD|*.PSD", ""));
  }
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/tiff"), filetypes::kDesktopFile);
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/bmp"), filetypes::kDesktopFile);
  for (const filetypes::Choice &c : filetypes::ReadOpenedFiles()) EXPECT_TRUE(c.checked) << c.extension;

  // the command: the dialog over the main window, then the stored choices applied again
  {
    // every extension of the type (a DIB entry shares image/bmp) unchecked
    LPARAM bmpBefore = 0, bmpAfter = 0, dibAfter = 0;
    dlgscript::Script user({dlgscript::Look([&](HWND dlg) { bmpBefore = FtFlags(FtItems(dlg), "BMP files"); }),
                            FtClick("BMP files", true), FtClick("DIB files", true),
                            dlgscript::Look([&](HWND dlg) {
                              bmpAfter = FtFlags(FtItems(dlg), "BMP files");
                              dibAfter = FtFlags(FtItems(dlg), "DIB files");
                            }),
                            dlgscript::Ok()});
    SendMessageA(App().m_mainFrame->m_hWnd, WM_COMMAND, 32974, 0);
    EXPECT_EQ(user.Left(), 0u);
    EXPECT_EQ(bmpBefore, 3);
    EXPECT_EQ(bmpAfter, 2);
    EXPECT_TRUE(dibAfter == 2 || dibAfter == -1) << dibAfter;
  }
  // released: the desktop's own default (if another program installed one) answers again
  EXPECT_NE(ShellTest::Run(env + "xdg-mime query default image/bmp"), filetypes::kDesktopFile);
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/tiff"), filetypes::kDesktopFile);

  DestroyWindow(owner);
  WritePrivateProfileStringA("Opened files", nullptr, nullptr, AfxGetApp()->m_pszProfileName);
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
}

// Configure Converters (32973) through the main frame: the import library's converter set-up
// over the main window (answered here by closing it), then the stored choices applied again:
// a checked type becomes the program's default (BMP checked, DIB not: image/bmp stays the
// program's), an extension no converter reads any more is released and dropped. The command
// is in the Options menu after Associated File Types.
TEST(FileTypesDialog, ConfigureConvertersThenSyncs) {
  if (ShellTest::Run("command -v xdg-mime").empty()) GTEST_SKIP() << "xdg-utils missing";
  const std::string root = ShellTest::dir + "/xdgconverters";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/config");
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  const std::string env = "XDG_CONFIG_HOME='" + root + "/config' XDG_DATA_HOME='" + root + "/data' XDG_DATA_DIRS='" +
                          root + "/data' XDG_CURRENT_DESKTOP= DE=generic ";
  HWND main = App().m_mainFrame->m_hWnd;
  filetypes::WriteOpenedFiles({{"TIF", true}, {"BMP", true}, {"DIB", false}, {"XYZ", true}});
  std::ofstream(root + "/config/mimeapps.list") << "[Default Applications]\nimage/png=gimp.desktop\n";

  std::string caption;
  HWND dialogOwner = nullptr;
  int converters = 0;
  {
    dlgscript::Script user({dlgscript::Look([&](HWND dlg) {
                              char b[64] = "";
                              GetWindowTextA(dlg, b, sizeof b);
                              caption = b;
                              dialogOwner = GetWindow(dlg, GW_OWNER);
                              converters = int(SendDlgItemMessageA(dlg, 1101, LB_GETCOUNT, 0, 0));
                            }),
                            dlgscript::Cancel()});
    SendMessageA(main, WM_COMMAND, 32973, 0);
    EXPECT_EQ(user.Left(), 0u);
  }
  EXPECT_EQ(caption, "Converters");
  EXPECT_EQ(dialogOwner, main);
  EXPECT_GT(converters, 0);
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/tiff"), filetypes::kDesktopFile);
  EXPECT_EQ(ShellTest::Run(env + "xdg-mime query default image/bmp"), filetypes::kDesktopFile);
  {
    std::ifstream in(root + "/config/mimeapps.list");
    const std::string list((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(list.find("image/png=gimp.desktop\n"), std::string::npos) << list;
  }
  std::vector<std::string> stored;
  for (const filetypes::Choice &c : filetypes::ReadOpenedFiles()) stored.push_back(c.extension);
  EXPECT_EQ(stored, (std::vector<std::string>{"TIF", "BMP", "DIB"}));

  // the menu item of the main window's Options menu
  HMENU bar = GetMenu(main);
  bool found = false;
  for (int i = 0; bar && i < GetMenuItemCount(bar) && !found; ++i) {
    HMENU sub = GetSubMenu(bar, i);
    for (int k = 0; sub && k + 1 < GetMenuItemCount(sub); ++k)
      if (GetMenuItemID(sub, k) == 32974 && GetMenuItemID(sub, k + 1) == 32973) {
        char text[64] = "";
        GetMenuStringA(sub, k + 1, text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, "Configure Con&verters...");
        found = true;
      }
  }
  EXPECT_TRUE(found);

  WritePrivateProfileStringA("Opened files", nullptr, nullptr, AfxGetApp()->m_pszProfileName);
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
}
