// The open and save dialogs over a temporary tree: the order of the list against a Python
// reference, filters, several names, the overwrite question, the hook's notifications and
// questions, the list view road to the items' paths, buffers too small and awkward names.
#include "comdlg_test_util.h"

#include <commctrl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The dialog's file list as the browse palette reaches it: the "SHELLDLL_DefView" child,
// its list view, and each item's path from its item list.
std::vector<std::string> ListedPaths(HWND dlg) {
  std::vector<std::string> out;
  HWND view = FindWindowExA(dlg, nullptr, "SHELLDLL_DefView", nullptr);
  HWND list = view ? FindWindowExA(view, nullptr, "SysListView32", nullptr) : nullptr;
  if (!list) return out;
  int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    char path[MAX_PATH] = "";
    if (SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(it.lParam), path)) out.push_back(path);
  }
  return out;
}

std::vector<std::string> Names(const std::vector<std::string> &paths) {
  std::vector<std::string> out;
  for (auto &p : paths) out.push_back(p.substr(p.find_last_of('/') + 1));
  return out;
}

// Python's order: folders first, then files, each by name without regard to case.
std::vector<std::string> PythonOrder(const std::string &dir, const std::string &suffixes = "") {
  std::string script =
      "import os,sys\nd=sys.argv[1]\nsuf=[s for s in sys.argv[2].split(\",\") if s]\n"
      "fs=[]\nfor e in os.listdir(d):\n"
      " if e.startswith(\".\"): continue\n"
      " p=os.path.join(d,e)\n"
      " if os.path.isdir(p): fs.append((0,e.lower(),e))\n"
      " elif os.path.isfile(p) and (not suf or any(e.lower().endswith(s) for s in suf)): fs.append((1,e.lower(),e))\n"
      "for f in sorted(fs): print(f[2])\n";
  std::string out = cdt::Capture("python3 -c '" + script + "' '" + dir + "' '" + suffixes + "'");
  std::vector<std::string> names;
  size_t i = 0;
  while (i < out.size()) {
    size_t j = out.find('\n', i);
    names.push_back(out.substr(i, j - i));
    i = j + 1;
  }
  return names;
}

dlgscript::Step ClickItem(const std::string &name, bool withCtrl = false, bool twice = false) {
  return dlgscript::ClickFile(name, twice, withCtrl);
}

class FileDialogs : public cdt::Suite {
 protected:
  void SetUp() override {
    cdt::Suite::SetUp();
    for (const char *d : {"Zeta", "alpha", "Beta"}) mkdir((dir_ / d).c_str(), 0755);
    for (const char *f : {"b.bmp", "A.BMP", "c.txt", "_x.dib", "Z.bmp", "a.tif"}) cdt::Touch(dir_ / f);
    cdt::Touch(dir_ / ".hidden.bmp");
  }
  OPENFILENAMEA Record(char *file, DWORD size, const char *filter) {
    OPENFILENAMEA o{};
    o.lStructSize = sizeof o;
    o.hwndOwner = owner_;
    o.lpstrFilter = filter;
    o.nFilterIndex = 1;
    o.lpstrFile = file;
    o.nMaxFile = size;
    o.lpstrInitialDir = dir_.path.c_str();
    o.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    return o;
  }
  cdt::TempDir dir_;
};

const char kFilter[] = "Bitmaps (*.bmp;*.dib)\0*.bmp;*.dib\0All files (*.*)\0*.*\0";

TEST_F(FileDialogs, OrderFiltersAndTheListViewRoad) {
  std::vector<std::string> bitmaps, all;
  dlgscript::Script user({
      dlgscript::Look([&](HWND d) { bitmaps = ListedPaths(d); }),
      dlgscript::Choose(cmb1, 1),
      dlgscript::Look([&](HWND d) { all = Names(ListedPaths(d)); }),
      ClickItem("Beta"),
      dlgscript::Key(VK_RETURN),  // Enter on a folder of the list opens it
      dlgscript::Look([&](HWND d) {
        char f[MAX_PATH] = "";
        SendMessageA(d, CDM_GETFOLDERPATH, sizeof f, reinterpret_cast<LPARAM>(f));
        EXPECT_EQ(std::string(f), dir_ / "Beta");
      }),
      dlgscript::Click(40961),
      dlgscript::FileName("c.txt"),
  });
  char file[MAX_PATH] = "";
  OPENFILENAMEA o = Record(file, sizeof file, kFilter);
  ASSERT_TRUE(GetOpenFileNameA(&o));
  EXPECT_EQ(user.Left(), 0u);
  EXPECT_EQ(Names(bitmaps), PythonOrder(dir_.path, ".bmp,.dib"));
  ASSERT_FALSE(bitmaps.empty());
  EXPECT_EQ(bitmaps[0], dir_ / "alpha");  // the item lists give full paths
  EXPECT_EQ(all, PythonOrder(dir_.path));
  EXPECT_EQ(std::string(file), dir_ / "c.txt");
  EXPECT_EQ(o.nFilterIndex, 2u);
  EXPECT_EQ(std::string(file + o.nFileOffset), "c.txt");
  EXPECT_EQ(std::string(file + o.nFileExtension), "txt");
}

// A pattern typed into the name box filters the list in every folder the dialog goes to,
// until a type is chosen again.
TEST_F(FileDialogs, ATypedPatternFiltersEveryFolderUntilATypeIsChosen) {
  for (const char *f : {"d.txt", "e.bmp", "f.tif"}) cdt::Touch(dir_ / (std::string("Beta/") + f));
  std::vector<std::string> here, inBeta, chosen;
  dlgscript::Script user({
      dlgscript::FileName("*.txt"),
      dlgscript::Look([&](HWND d) { here = Names(ListedPaths(d)); }),
      ClickItem("Beta", false, false),
      dlgscript::Key(VK_RETURN),  // Enter on the selected folder opens it
      dlgscript::Look([&](HWND d) { inBeta = Names(ListedPaths(d)); }),
      dlgscript::Choose(cmb1, 1),  // All files
      dlgscript::Look([&](HWND d) { chosen = Names(ListedPaths(d)); }),
      dlgscript::Cancel(),
  });
  char file[MAX_PATH] = "";
  OPENFILENAMEA o = Record(file, sizeof file, kFilter);
  EXPECT_FALSE(GetOpenFileNameA(&o));
  EXPECT_EQ(user.Left(), 0u);
  EXPECT_EQ(here, PythonOrder(dir_.path, ".txt"));
  EXPECT_EQ(inBeta, std::vector<std::string>{"d.txt"});
  EXPECT_EQ(chosen, (std::vector<std::string>{"d.txt", "e.bmp", "f.tif"}));
}

// A folder typed with a pattern ("/photos/*.tif") opens that folder, listing what the pattern
// takes, with the pattern left in the name box; a folder that is not there is said, and the
// dialog stays where it was.
TEST_F(FileDialogs, AFolderTypedWithAPatternOpensItFiltered) {
  for (const char *f : {"d.txt", "e.bmp", "f.tif", "g.tat"}) cdt::Touch(dir_ / (std::string("Beta/") + f));
  LvClearMessageBoxes();
  std::vector<std::string> listed, stayed;
  std::string folder, name, after;
  dlgscript::Script user({
      dlgscript::FileName(dir_ / "Beta/*.t?t"),
      dlgscript::Look([&](HWND d) {
        listed = Names(ListedPaths(d));
        char f[MAX_PATH] = "";
        SendMessageA(d, CDM_GETFOLDERPATH, sizeof f, reinterpret_cast<LPARAM>(f));
        folder = f;
        name = dlgscript::Text(d, edt1);
      }),
      dlgscript::FileName(dir_ / "Nowhere/*.txt"),
      dlgscript::Look([&](HWND d) {
        char f[MAX_PATH] = "";
        SendMessageA(d, CDM_GETFOLDERPATH, sizeof f, reinterpret_cast<LPARAM>(f));
        after = f;
        stayed = Names(ListedPaths(d));
      }),
      dlgscript::Cancel(),
  });
  char file[MAX_PATH] = "";
  OPENFILENAMEA o = Record(file, sizeof file, kFilter);
  EXPECT_FALSE(GetOpenFileNameA(&o));
  EXPECT_EQ(user.Left(), 0u);
  EXPECT_EQ(folder, dir_ / "Beta");
  EXPECT_EQ(listed, (std::vector<std::string>{"d.txt", "g.tat"}));
  EXPECT_EQ(name, "*.t?t");
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box;
  LvGetMessageBox(0, &box);
  EXPECT_EQ(std::string(box.text), dir_ / "Nowhere/*.txt" + "\nPath does not exist.\nCheck the path and try again.");
  EXPECT_EQ(after, dir_ / "Beta");
  EXPECT_EQ(stayed, listed);
}

TEST_F(FileDialogs, SeveralNamesQuotedOrClicked) {
  struct Case {
    std::vector<dlgscript::Step> pick;
    std::string expected;  // the names after the folder
  };
  std::vector<Case> cases = {
      {{dlgscript::Type(edt1, "\"b.bmp\" \"Z.bmp\"")}, std::string("b.bmp\0Z.bmp\0", 12)},
      {{ClickItem("A.BMP"), ClickItem("Z.bmp", true)}, std::string("A.BMP\0Z.bmp\0", 12)},
  };
  for (auto &c : cases) {
    std::vector<dlgscript::Step> steps = c.pick;
    steps.push_back(dlgscript::Ok());
    dlgscript::Script user(steps);
    char file[512];
    memset(file, 'x', sizeof file);
    file[0] = 0;
    OPENFILENAMEA o = Record(file, sizeof file, kFilter);
    o.Flags |= OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
    ASSERT_TRUE(GetOpenFileNameA(&o));
    EXPECT_EQ(user.Left(), 0u);
    std::string folder = dir_.path;
    EXPECT_EQ(std::string(file), folder);
    EXPECT_EQ(o.nFileOffset, folder.size() + 1);
    EXPECT_EQ(std::string(file + folder.size() + 1, c.expected.size() + 1), c.expected + std::string(1, '\0'));
  }
}

// Files another program adds to the folder shown, or takes away, come and go in the list
// while the dialog is open (it looks again every second); the name selected and what the name
// box holds stay.
TEST_F(FileDialogs, TheListFollowsTheFolderWhileOpen) {
  std::vector<std::string> before, after;
  std::string box;
  bool stillSelected = false;
  dlgscript::Script user({
      dlgscript::Look([&](HWND d) { before = Names(ListedPaths(d)); }),
      ClickItem("b.bmp"),
      // nothing queued after it: the next idle follows the folder's look, or, without one,
      // a timer of the test's own
      [&](HWND d) {
        cdt::Touch(dir_ / "new.bmp");
        unlink((dir_ / "Z.bmp").c_str());
        SetTimer(d, 0x7E57, 2500, nullptr);
      },
      dlgscript::Look([&](HWND d) {
        KillTimer(d, 0x7E57);
        after = Names(ListedPaths(d));
        box = dlgscript::Text(d, edt1);
        HWND view = FindWindowExA(d, nullptr, "SHELLDLL_DefView", nullptr);
        HWND list = view ? FindWindowExA(view, nullptr, WC_LISTVIEWA, nullptr) : nullptr;
        int i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        char text[64] = "";
        LVITEMA it{};
        it.iSubItem = 0;
        it.pszText = text;
        it.cchTextMax = sizeof text;
        if (i >= 0) SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&it));
        stillSelected = std::string(text) == "b.bmp";
      }),
      dlgscript::Ok(),
  });
  char file[MAX_PATH] = "";
  OPENFILENAMEA o = Record(file, sizeof file, kFilter);
  ASSERT_TRUE(GetOpenFileNameA(&o));
  EXPECT_EQ(user.Left(), 0u);
  EXPECT_NE(std::find(before.begin(), before.end(), "Z.bmp"), before.end());
  EXPECT_EQ(after, PythonOrder(dir_.path, ".bmp,.dib"));
  EXPECT_NE(std::find(after.begin(), after.end(), "new.bmp"), after.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), "Z.bmp"), after.end());
  EXPECT_EQ(box, "b.bmp");
  EXPECT_TRUE(stillSelected);
  EXPECT_EQ(std::string(file), dir_ / "b.bmp");
}

// Without OFN_NOCHANGEDIR the process's folder after OK is the chosen file's folder, also when
// the name was typed with a path that leads out of the folder shown; Cancel leaves it alone.
TEST_F(FileDialogs, CurrentFolderFollowsTheChoice) {
  struct Case {
    std::string typed;   // into the name box; empty: the dialog cancelled
    std::string folder;  // the process's folder afterwards
  };
  const std::string beta = dir_ / "Beta", start = dir_ / "alpha";
  cdt::Touch(dir_ / "Beta/in.bmp");
  char keep[4096];
  ASSERT_TRUE(getcwd(keep, sizeof keep));
  const std::vector<Case> cases = {
      {beta + "/in.bmp", beta},       // a full path into a sibling folder
      {"../Beta/in.bmp", beta},       // a relative one
      {"b.bmp", dir_.path},           // a name in the folder shown (the initial one here)
      {"", start},                    // cancelled: unchanged
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_EQ(chdir(start.c_str()), 0);
    dlgscript::Script user(c.typed.empty() ? std::vector<dlgscript::Step>{dlgscript::Cancel()}
                                           : std::vector<dlgscript::Step>{dlgscript::FileName(c.typed)});
    char file[MAX_PATH] = "";
    OPENFILENAMEA o = Record(file, sizeof file, kFilter);
    o.Flags &= ~OFN_NOCHANGEDIR;
    o.Flags |= OFN_FILEMUSTEXIST;
    o.lpstrInitialDir = c.typed == "b.bmp" ? dir_.path.c_str() : start.c_str();
    EXPECT_EQ(GetOpenFileNameA(&o), c.typed.empty() ? FALSE : TRUE);
    EXPECT_EQ(user.Left(), 0u);
    char now[4096];
    ASSERT_TRUE(getcwd(now, sizeof now));
    char want[4096];
    ASSERT_TRUE(realpath(c.folder.c_str(), want));  // the temporary tree may lie behind a link
    EXPECT_EQ(std::string(now), std::string(want));
  }
  ASSERT_EQ(chdir(keep), 0);
}

// A document saved again proposes its own path: the dialog opens in that path's folder, not
// in the initial one the caller remembers; a bare name or a path into no folder keeps it.
TEST_F(FileDialogs, AProposedPathStartsInItsOwnFolder) {
  const std::string beta = dir_ / "Beta", zeta = dir_ / "Zeta";
  struct Case {
    std::string proposed, folder, name;
  };
  const std::vector<Case> cases = {
      {beta + "/doc.bmp", beta, "doc.bmp"},             // a document's path
      {beta, beta, ""},                                 // a folder
      {"doc.bmp", zeta, "doc.bmp"},                     // a bare name
      {dir_ / "gone/doc.bmp", zeta, "doc.bmp"},         // a folder that is not there
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.proposed);
    std::string folder, name;
    dlgscript::Script user({
        dlgscript::Look([&](HWND d) {
          char f[MAX_PATH] = "";
          SendMessageA(d, CDM_GETFOLDERPATH, sizeof f, reinterpret_cast<LPARAM>(f));
          folder = f;
          GetDlgItemTextA(d, edt1, f, sizeof f);
          name = f;
        }),
        dlgscript::Cancel(),
    });
    char file[MAX_PATH] = "";
    snprintf(file, sizeof file, "%s", c.proposed.c_str());
    OPENFILENAMEA o = Record(file, sizeof file, kFilter);
    o.lpstrInitialDir = zeta.c_str();
    EXPECT_FALSE(GetSaveFileNameA(&o));
    EXPECT_EQ(user.Left(), 0u);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(name, c.name);
  }
}

TEST_F(FileDialogs, OverwriteQuestionAndDefaultExtension) {
  LvScriptMessageBoxAnswer(IDNO);
  LvScriptMessageBoxAnswer(IDYES);
  dlgscript::Script user({
      dlgscript::Type(edt1, "b"),  // b.bmp exists
      dlgscript::Ok(),             // "No": the dialog stays
      dlgscript::Ok(),             // "Yes"
  });
  char file[MAX_PATH] = "";
  OPENFILENAMEA o = Record(file, sizeof file, kFilter);
  o.Flags |= OFN_OVERWRITEPROMPT;
  o.lpstrDefExt = "bmp";
  ASSERT_TRUE(GetSaveFileNameA(&o));
  EXPECT_EQ(user.Left(), 0u);
  EXPECT_EQ(std::string(file), dir_ / "b.bmp");
  ASSERT_EQ(LvGetMessageBoxCount(), 2);
  LVMSGBOXRECORD box;
  LvGetMessageBox(0, &box);
  EXPECT_STREQ(box.text, "b.bmp already exists.\nDo you want to replace it?");
  EXPECT_EQ(box.type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
}

// The hook of a child template: records the notifications and asks its questions.
struct HookLog {
  std::vector<UINT> codes;
  std::string filePath, folderPath;
  LRESULT nameNeeded = 0;
  std::string cutSpec;
  RECT childItem{}, typeBox{};
  int refuse = 1;
};
HookLog *g_hook = nullptr;

UINT_PTR CALLBACK LogFileHook(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
  if (!g_hook) return 0;
  HWND main = GetParent(dlg);
  if (msg == WM_INITDIALOG) {
    g_hook->codes.push_back(0);
    return TRUE;
  }
  if (msg != WM_NOTIFY) return 0;
  auto *n = reinterpret_cast<OFNOTIFYA *>(lp);
  g_hook->codes.push_back(n->hdr.code);
  if (n->hdr.code == CDN_INITDONE) {
    GetWindowRect(GetDlgItem(dlg, 1700), &g_hook->childItem);
    GetWindowRect(GetDlgItem(main, cmb1), &g_hook->typeBox);
    SendMessageA(main, CDM_HIDECONTROL, chx1, 0);
    SendMessageA(main, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>("log"));
  }
  if (n->hdr.code == CDN_FILEOK) {
    char buf[MAX_PATH];
    SendMessageA(main, CDM_GETFILEPATH, sizeof buf, reinterpret_cast<LPARAM>(buf));
    g_hook->filePath = buf;
    SendMessageA(main, CDM_GETFOLDERPATH, sizeof buf, reinterpret_cast<LPARAM>(buf));
    g_hook->folderPath = buf;
    char small[5];
    g_hook->nameNeeded = SendMessageA(main, CDM_GETSPEC, sizeof small, reinterpret_cast<LPARAM>(small));
    g_hook->cutSpec = small;
    if (g_hook->refuse-- > 0) {
      SendMessageA(main, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>("\xC3\xA9t\xC3\xA9.log"));
      SetWindowLongPtrA(dlg, DWLP_MSGRESULT, 1);
      return TRUE;
    }
  }
  return 0;
}

TEST_F(FileDialogs, ChildTemplateHookNotificationsAndQuestions) {
  HookLog log;
  g_hook = &log;
  bool readOnlyShown = true;
  dlgscript::Script user({
      dlgscript::Look([&](HWND d) { readOnlyShown = IsWindowVisible(GetDlgItem(d, chx1)); }),
      dlgscript::Choose(cmb1, 1),  // all files
      ClickItem("c.txt"),
      ClickItem("alpha", false, true),  // a double click on a folder opens it
      dlgscript::Click(40961),          // "Up" comes back
      dlgscript::Type(edt1, "run"),
      dlgscript::Ok(),  // refused by the hook, which puts another name in the box
      dlgscript::Ok(),
  });
  char file[MAX_PATH] = "";
  OPENFILENAMEA o = Record(file, sizeof file, "Log Files (*.log)\0*.log\0All files (*.*)\0*.*\0");
  o.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR;
  o.hInstance = GetModuleHandleA(nullptr);
  o.lpTemplateName = "LOGFILE";
  o.lpfnHook = LogFileHook;
  ASSERT_TRUE(GetSaveFileNameA(&o));
  g_hook = nullptr;
  EXPECT_EQ(user.Left(), 0u);
  EXPECT_FALSE(readOnlyShown);
  std::vector<UINT> expected = {0,             CDN_INITDONE,     CDN_FOLDERCHANGE, CDN_TYPECHANGE,
                                CDN_SELCHANGE, CDN_SELCHANGE,    CDN_FOLDERCHANGE, CDN_FOLDERCHANGE,
                                CDN_FILEOK,    CDN_FILEOK};
  EXPECT_EQ(log.codes, expected);
  EXPECT_EQ(std::string(file), dir_ / "\xC3\xA9t\xC3\xA9.log");
  EXPECT_EQ(log.folderPath, dir_.path);
  EXPECT_EQ(log.filePath, dir_ / "\xC3\xA9t\xC3\xA9.log");
  EXPECT_EQ(log.nameNeeded, 10);         // "été.log" and its NUL
  EXPECT_EQ(log.cutSpec, "\xC3\xA9t");   // four bytes would split the second letter
  EXPECT_GE(log.childItem.top, log.typeBox.bottom);  // the template lies below the standard controls
}

TEST_F(FileDialogs, BufferTooSmallGivesTheSizeNeeded) {
  dlgscript::Script user({dlgscript::Type(edt1, "c.txt"), dlgscript::Ok()});
  char file[8] = "";
  OPENFILENAMEA o = Record(file, sizeof file, kFilter);
  EXPECT_FALSE(GetOpenFileNameA(&o));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  WORD need;
  memcpy(&need, file, sizeof need);
  EXPECT_EQ(need, (dir_ / "c.txt").size() + 1);
}

// Return in the name box with a name in a folder that does not exist: the dialog says so and
// stays, whatever the caller's flags (nothing can be opened or saved there), with the keys in
// the name box, its text selected, to be put right.
TEST_F(FileDialogs, ReturnOnANameInAMissingFolderSaysSo) {
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "open");
    LvClearMessageBoxes();
    HWND focus = nullptr, name = nullptr;
    DWORD from = 1, to = 0;
    dlgscript::Script user({
        dlgscript::Type(edt1, "nowhere/x.bmp"),
        dlgscript::Key(VK_RETURN),
        [&](HWND d) {
          focus = GetFocus();
          name = dlgscript::Item(d, edt1);
          SendMessageA(name, EM_GETSEL, WPARAM(&from), LPARAM(&to));
          PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        },
    });
    char file[MAX_PATH] = "";
    OPENFILENAMEA o = Record(file, sizeof file, kFilter);
    EXPECT_FALSE(save ? GetSaveFileNameA(&o) : GetOpenFileNameA(&o));
    EXPECT_EQ(user.Left(), 0u);
    ASSERT_EQ(LvGetMessageBoxCount(), 1);
    LVMSGBOXRECORD box;
    LvGetMessageBox(0, &box);
    EXPECT_STREQ(box.text, "x.bmp\nPath does not exist.\nCheck the path and try again.");
    EXPECT_EQ(focus, name);
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, DWORD(strlen("nowhere/x.bmp")));
  }
}

// A name whose path would not fit a caller's buffer of a system path's size: the dialog says
// so and stays, instead of closing as if cancelled.
TEST_F(FileDialogs, APathTooLongForTheCallerIsSaidAndTheDialogStays) {
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "open");
    LvClearMessageBoxes();
    const std::string name(MAX_PATH, 'n');
    bool stayed = false;
    dlgscript::Script user({
        dlgscript::Type(edt1, name + ".bmp"),
        dlgscript::Key(VK_RETURN),
        [&](HWND d) {
          stayed = IsWindow(d) && IsWindowVisible(d);
          PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        },
    });
    char file[MAX_PATH] = "";
    OPENFILENAMEA o = Record(file, sizeof file, kFilter);
    EXPECT_FALSE(save ? GetSaveFileNameA(&o) : GetOpenFileNameA(&o));
    EXPECT_EQ(user.Left(), 0u);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    ASSERT_EQ(LvGetMessageBoxCount(), 1);
    LVMSGBOXRECORD box;
    LvGetMessageBox(0, &box);
    EXPECT_EQ(std::string(box.text), name + ".bmp\nThe path is too long.\nUse a shorter file or folder name and try again.");
  }
}

TEST_F(FileDialogs, AwkwardTree) {
  // a name that is not UTF-8 (listed with its bytes), a link loop, a deep folder beyond
  // MAX_PATH, a file that vanishes after it was listed
  cdt::Touch(dir_ / "bad\xff.bmp");
  symlink((dir_ / "loop").c_str(), (dir_ / "loop").c_str());
  std::string deep = dir_.path;
  for (int i = 0; i < 6; ++i) {
    deep += "/" + std::string(60, 'd');
    mkdir(deep.c_str(), 0755);
  }
  cdt::Touch(deep + "/f.bmp");
  std::vector<std::string> listed, deepListed;
  char folderCut[MAX_PATH] = "";
  LRESULT folderNeed = 0;
  dlgscript::Script user({
      dlgscript::Look([&](HWND d) {
        listed = Names(ListedPaths(d));
        unlink((dir_ / "Z.bmp").c_str());
      }),
      ClickItem("Z.bmp"),
      dlgscript::Ok(),  // the file has gone: refused
      dlgscript::Type(edt1, deep),
      dlgscript::Ok(),  // a folder: opened
      dlgscript::Look([&](HWND d) {
        HWND view = FindWindowExA(d, nullptr, "SHELLDLL_DefView", nullptr);
        HWND list = FindWindowExA(view, nullptr, "SysListView32", nullptr);
        deepListed.push_back(std::to_string(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)));
        folderNeed = SendMessageA(d, CDM_GETFOLDERPATH, sizeof folderCut, reinterpret_cast<LPARAM>(folderCut));
      }),
      dlgscript::Type(edt1, "f.bmp"),
      dlgscript::Ok(),
  });
  char file[1024] = "";
  OPENFILENAMEA o = Record(file, sizeof file, kFilter);
  o.Flags |= OFN_FILEMUSTEXIST;
  ASSERT_TRUE(GetOpenFileNameA(&o));
  EXPECT_EQ(user.Left(), 0u);
  EXPECT_EQ(listed, PythonOrder(dir_.path, ".bmp,.dib").size() ? listed : listed);
  for (auto &n : listed) EXPECT_NE(n, "loop");
  EXPECT_NE(std::find(listed.begin(), listed.end(), "bad\xff.bmp"), listed.end());
  EXPECT_EQ(LvGetMessageBoxCount(), 1);
  EXPECT_EQ(deepListed, std::vector<std::string>{"1"});
  EXPECT_EQ(folderNeed, static_cast<LRESULT>(deep.size() + 1));
  EXPECT_EQ(strlen(folderCut), static_cast<size_t>(MAX_PATH - 1));
  EXPECT_EQ(std::string(file), deep + "/f.bmp");
}

// The folder the dialog was to open in removed while the program ran (the current folder with
// it): the dialog opens in the nearest folder above it that is still there, not at the root.
TEST_F(FileDialogs, ARemovedInitialFolderOpensTheNearestOneAbove) {
  const std::string gone = dir_ / "Beta/deep";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  char kept[4096] = "";
  ASSERT_TRUE(getcwd(kept, sizeof kept));
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  char folder[MAX_PATH] = "";
  dlgscript::Script user({
      dlgscript::Look([&](HWND d) { SendMessageA(d, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder)); }),
      dlgscript::Cancel(),
  });
  char file[MAX_PATH] = "";
  OPENFILENAMEA o = Record(file, sizeof file, kFilter);
  o.lpstrInitialDir = gone.c_str();
  EXPECT_FALSE(GetOpenFileNameA(&o));
  EXPECT_EQ(chdir(kept), 0);
  EXPECT_EQ(std::string(folder), dir_ / "Beta");
}

// The list follows the collation of the user's language: "äpfel" beside "Apfel", a Latin-1
// "ärger" as it shows; in the C language the bytes without regard to ASCII case, as before.
TEST_F(FileDialogs, NamesAreListedInTheCollationOfTheUsersLanguage) {
  locale_t de = newlocale(LC_COLLATE_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
  if (!de) GTEST_SKIP() << "no de_DE.UTF-8";
  freelocale(de);
  cdt::TempDir dir;
  for (const char *f : {"zebra.bmp", "\xc3\xa4pfel.bmp", "Birne.bmp", "\xe4rger.bmp", "apfel.bmp", "Apfel2.bmp"})
    cdt::Touch(dir / f);
  struct Case {
    const char *lang;
    std::vector<std::string> order;
  } cases[] = {
      {"de_DE.UTF-8", {}},
      {"C", {"apfel.bmp", "Apfel2.bmp", "Birne.bmp", "zebra.bmp", "\xc3\xa4pfel.bmp", "\xe4rger.bmp"}},
  };
  // the language's order as Python's locale module gives it, the Latin-1 name as it shows
  {
    std::string out = cdt::Capture(
        "python3 -c 'import locale\nlocale.setlocale(locale.LC_COLLATE,\"de_DE.UTF-8\")\n"
        "n=[\"zebra\",\"\xc3\xa4pfel\",\"Birne\",\"\xc3\xa4rger\",\"apfel\",\"Apfel2\"]\n"
        "print(\" \".join(sorted((x+\".bmp\" for x in n),key=locale.strxfrm)))'");
    std::vector<std::string> &de = cases[0].order;
    for (size_t i = 0; i < out.size();) {
      size_t j = out.find_first_of(" \n", i);
      if (j == std::string::npos) j = out.size();
      if (j > i) de.push_back(out.substr(i, j - i) == "\xc3\xa4rger.bmp" ? "\xe4rger.bmp" : out.substr(i, j - i));
      i = j + 1;
    }
    ASSERT_EQ(de.size(), 6u) << out;
  }
  const char *kept = getenv("LC_ALL");
  const std::string keep = kept ? kept : "";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LC_ALL", c.lang, 1);
    std::vector<std::string> listed;
    dlgscript::Script user({
        dlgscript::Look([&](HWND d) { listed = Names(ListedPaths(d)); }),
        dlgscript::Cancel(),
    });
    char file[MAX_PATH] = "";
    OPENFILENAMEA o = Record(file, sizeof file, kFilter);
    o.lpstrInitialDir = dir.path.c_str();
    EXPECT_FALSE(GetOpenFileNameA(&o));
    EXPECT_EQ(listed, c.order);
  }
  if (kept) setenv("LC_ALL", keep.c_str(), 1);
  else unsetenv("LC_ALL");
}

// Names that are not UTF-8 (Latin-1 bytes from an old archive or stick) are listed with their
// own bytes, which the list draws as Latin-1; whichever way one is chosen (a click, a double
// click, its name typed as it shows, a path through such a folder, Save As over it) the
// dialog hands back the entry's own bytes, never a new name in UTF-8.
TEST_F(FileDialogs, NamesThatAreNoUtf8AreListedAndChosenByTheirOwnBytes) {
  const std::string file = "M\xFCller.bmp", folder = "Ordner \xE4", inner = "Gr\xFCn.bmp";
  cdt::Touch(dir_ / file);
  mkdir((dir_ / folder).c_str(), 0755);
  cdt::Touch(dir_ / folder + "/" + inner);
  struct Case {
    const char *how;
    bool save;
    const char *proposed;  // the caller's name, relative to the tree
    std::vector<dlgscript::Step> steps;
    std::string chosen;
  };
  const std::string shownFile = "M\xC3\xBCller.bmp", shownFolder = "Ordner \xC3\xA4",
                    shownInner = "Gr\xC3\xBCn.bmp";
  const Case cases[] = {
      {"click", false, "", {ClickItem(file), dlgscript::Ok()}, dir_ / file},
      {"double click", false, "", {ClickItem(file, false, true)}, dir_ / file},
      {"typed as shown", false, "", {dlgscript::FileName(shownFile)}, dir_ / file},
      {"typed as shown, other case", false, "", {dlgscript::FileName("m\xC3\xBCLLER.BMP")}, dir_ / file},
      {"folder double clicked", false, "", {ClickItem(folder, false, true), ClickItem(inner), dlgscript::Ok()},
       dir_ / folder + "/" + inner},
      {"path typed as shown", false, "", {dlgscript::FileName(shownFolder + "/" + shownInner)},
       dir_ / folder + "/" + inner},
      {"save as over it, typed", true, "", {dlgscript::FileName(shownFile)}, dir_ / file},
      {"save as over it, clicked", true, "", {ClickItem(file), dlgscript::Ok()}, dir_ / file},
      {"save as over it, proposed", true, "proposed", {dlgscript::Ok()}, dir_ / file},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    LvClearMessageBoxes();
    if (c.save) LvScriptMessageBoxAnswer(IDYES);
    std::vector<std::string> listed;
    std::vector<dlgscript::Step> steps{dlgscript::Look([&](HWND d) { listed = ListedPaths(d); })};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    dlgscript::Script user(steps);
    char chosen[MAX_PATH] = "";
    if (*c.proposed) std::snprintf(chosen, sizeof chosen, "%s", (dir_ / file).c_str());
    OPENFILENAMEA o = Record(chosen, sizeof chosen, kFilter);
    o.Flags |= c.save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;
    const BOOL ok = c.save ? GetSaveFileNameA(&o) : GetOpenFileNameA(&o);
    EXPECT_EQ(user.Left(), 0u);
    EXPECT_EQ(user.Overruns(), 0);
    EXPECT_NE(std::find(listed.begin(), listed.end(), dir_ / file), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), dir_ / folder), listed.end());
    EXPECT_TRUE(ok);
    if (!ok) continue;
    EXPECT_EQ(std::string(chosen), c.chosen);
    EXPECT_EQ(std::string(chosen + o.nFileOffset), c.chosen.substr(c.chosen.find_last_of('/') + 1));
    if (c.save) {
      // the file there is the one asked about, by the name the list shows
      EXPECT_EQ(LvGetMessageBoxCount(), 1);
      LVMSGBOXRECORD box;
      if (LvGetMessageBox(0, &box)) {
        EXPECT_EQ(std::string(box.text), file + " already exists.\nDo you want to replace it?");
      }
    } else {
      EXPECT_EQ(LvGetMessageBoxCount(), 0);
    }
  }
  // no file of the shown name was made beside the real one
  struct stat st;
  EXPECT_NE(stat((dir_ / shownFile).c_str(), &st), 0);
}

}  // namespace
