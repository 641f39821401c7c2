// The folder browser over a temporary tree with awkward entries (a name that is not UTF-8,
// listed with its bytes, an unreadable folder, a link loop, a file), shell item lists and
// paths cut to buffers.
#include "comdlg_test_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

std::vector<std::string> ListItems(HWND list) {
  std::vector<std::string> out;
  int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char t[512] = "";
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(t));
    out.push_back(t);
  }
  return out;
}

// A double click on the list's item of this text.
dlgscript::Step DoubleClickItem(std::string name) {
  return [name](HWND d) {
    HWND list = GetDlgItem(d, 14145);
    int i = static_cast<int>(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(name.c_str())));
    if (i < 0) {  // not listed: the script goes on
      PostMessageA(d, WM_NULL, 0, 0);
      return;
    }
    RECT r;
    SendMessageA(list, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &p);
    LvDriverDoubleClick(p.x, p.y);
  };
}

struct Start {
  std::string path;
  std::vector<std::pair<UINT, std::string>> calls;
};

int CALLBACK BrowseCallback(HWND dlg, UINT msg, LPARAM lp, LPARAM data) {
  auto *s = reinterpret_cast<Start *>(data);
  std::string arg;
  if (msg == BFFM_INITIALIZED) SendMessageA(dlg, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(s->path.c_str()));
  if (msg == BFFM_SELCHANGED) {
    char p[MAX_PATH];
    if (SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(lp), p)) arg = p;
  }
  s->calls.push_back({msg, arg});
  return 0;
}

class FolderBrowser : public cdt::Suite {};

TEST_F(FolderBrowser, ListsFoldersOnlyInOrderAndReturnsTheChosenOne) {
  cdt::TempDir dir;
  for (const char *d : {"beta", "Alpha", "gamma", "locked", "Delta"}) mkdir((dir / d).c_str(), 0755);
  mkdir((dir / "bad\xff" "name").c_str(), 0755);  // not UTF-8: listed with its bytes
  cdt::Touch(dir / "file.txt");
  symlink((dir / "loop").c_str(), (dir / "loop").c_str());  // a link to itself
  symlink((dir / "gamma").c_str(), (dir / "zlink").c_str());  // a link to a folder counts
  mkdir((dir / "gamma/inner").c_str(), 0755);
  chmod((dir / "locked").c_str(), 0);
  Start start{dir.path, {}};
  std::vector<std::string> top, inside, locked;
  dlgscript::Script user({
      dlgscript::Look([&](HWND d) { top = ListItems(GetDlgItem(d, 14145)); }),
      DoubleClickItem("locked"),  // an unreadable folder lists nothing but "..", no crash
      dlgscript::Look([&](HWND d) { locked = ListItems(GetDlgItem(d, 14145)); }),
      DoubleClickItem(".."),  // back up
      DoubleClickItem("gamma"),
      dlgscript::Look([&](HWND d) { inside = ListItems(GetDlgItem(d, 14145)); }),
      [](HWND d) {  // a single click selects "inner"
        HWND list = GetDlgItem(d, 14145);
        RECT r;
        SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(list, &p);
        LvDriverClick(p.x, p.y);
      },
      dlgscript::Ok(),
  });
  char name[MAX_PATH] = "";
  BROWSEINFOA bi{};
  bi.hwndOwner = owner_;
  bi.pszDisplayName = name;
  bi.lpszTitle = "Select Plug-in Directory";
  bi.lpfn = BrowseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&start);
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderA(&bi);
  ASSERT_NE(pidl, nullptr);
  EXPECT_EQ(user.Left(), 0u);
  // the Python reference: folders by name without regard to case, the parent first
  std::string ref = cdt::Capture(
      "python3 -c 'import os,sys; d=sys.argv[1]; n=[e for e in os.listdir(d.encode()) if os.path.isdir(os.path.join(d.encode(),e))]; "
      "sys.stdout.buffer.write(b\"\\n\".join([b\"..\"]+sorted(n,key=lambda s:(s.lower(),s)))+b\"\\n\")' '" + dir.path + "'");
  std::string got;
  for (auto &s : top) got += s + "\n";
  EXPECT_EQ(got, ref);
  EXPECT_EQ(locked, std::vector<std::string>{".."});
  EXPECT_EQ(inside, (std::vector<std::string>{"..", "inner"}));
  char path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListA(pidl, path));
  EXPECT_EQ(std::string(path), dir / "gamma/inner");
  EXPECT_STREQ(name, "inner");
  CoTaskMemFree(pidl);
  ASSERT_FALSE(start.calls.empty());
  EXPECT_EQ(start.calls.front().first, static_cast<UINT>(BFFM_SELCHANGED));  // the first folder shown
  EXPECT_EQ(start.calls.back().second, dir / "gamma/inner");
}

TEST(ShellItemList, PathsAreCutAtACharacterBoundary) {
  // 300 bytes of two-byte letters after the slash: longer than MAX_PATH
  std::string longPath = "/";
  for (int i = 0; i < 150; ++i) longPath += "\xC3\xA9";
  PIDLIST_ABSOLUTE pidl = LvSHItemListFromPath(longPath.c_str());
  ASSERT_NE(pidl, nullptr);
  char buf[MAX_PATH + 8];
  memset(buf, 'x', sizeof buf);
  EXPECT_FALSE(SHGetPathFromIDListA(pidl, buf));
  EXPECT_EQ(std::string(buf), longPath.substr(0, 259));  // "/" and 129 letters
  EXPECT_EQ(buf[MAX_PATH], 'x');
  CoTaskMemFree(pidl);
  EXPECT_FALSE(SHGetPathFromIDListA(nullptr, buf));
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(LvSHItemListFromPath(""), nullptr);
}

}  // namespace
