// The Gadget and Density Options dialogs, and the palette editor's help.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "dlgtest.h"

namespace {

// Answers the text of the message box recorded at this index, counted from 0 since the last
// LvClearMessageBoxes. An index with no record gives an empty string, so a box that never appeared
// fails a comparison with the expected wording.
std::string BoxText(int index) {
  LVMSGBOXRECORD r = {};
  return LvGetMessageBox(index, &r) ? r.text : "";
}

std::string BoxCaption(int index) {
  LVMSGBOXRECORD r = {};
  return LvGetMessageBox(index, &r) ? r.caption : "";
}

// Builds a script step that fills the name field 1165 and presses OK. OK is posted rather than
// sent, so the step has returned before the dialog handles it and perhaps closes. The step keeps
// only the pointer, so the name must outlive the script; the tests pass string literals.
dialogscript::Step TypeAndOk(const char *name) {
  return [name](HWND dlg) {
    SetDlgItemTextA(dlg, 1165, name);
    PostMessageA(dlg, WM_COMMAND, IDOK, 0);
  };
}

}  // namespace

// Runs the dialog three times over one folder: to list and accept a name, to ask for help, and to
// fill a buffer that is too short.
TEST(Gadget, ListsOnlyNamesWithTheExtension) {
  Site s("gadgetlist");
  const std::string dir = s.dir + "/Filters";
  std::filesystem::create_directories(dir);
  // Two files qualify, in different case. "Sharpen.txt" has another extension, and "xFIL" ends in
  // the right letters but has no dot before them.
  for (const char *f : {"Sharpen.fil", "Sharpen.txt", "xFIL", "Blur.FIL"}) std::ofstream(dir + "/" + f) << "x";
  const std::string folder = "C:" + dir + "/";  // a folder with a drive is used unchanged
  std::vector<std::string> listed;
  char path[512] = {};
  {
    // The entries are read inside the dialog, since its controls are gone once OpenGadgetDialog
    // returns.
    dialogscript::Script script({dialogscript::Look([&](HWND dlg) {
                                   char cap[64] = {};
                                   GetWindowTextA(dlg, cap, sizeof cap);
                                   EXPECT_STREQ(cap, "Load Filter");
                                   const int n = int(SendDlgItemMessageA(dlg, 1165, CB_GETCOUNT, 0, 0));
                                   for (int i = 0; i < n; ++i) {
                                     char t[64] = {};
                                     SendDlgItemMessageA(dlg, 1165, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(t));
                                     listed.push_back(t);
                                   }
                                 }),
                                 TypeAndOk("sharpen")});
    // "sharpen" is accepted for the file "Sharpen.fil", so a typed name matches the list in any
    // case. The answer is 1 after OK and 2 after Cancel.
    EXPECT_EQ(OpenGadgetDialog(s.data, s.host.mainWnd, "Load Filter", 1, folder.c_str(), "FIL", path, sizeof path, 0), 1);
  }
  // "Sharpen.fil" was created first, yet "Blur" comes first here: the list is sorted, and the
  // extension is cut off.
  EXPECT_EQ(listed, (std::vector<std::string>{"Blur", "Sharpen"}));
  // help: the dialog's context for OK, pop-up help with the list's own help id
  LvClearHelpRequests();
  {
    dialogscript::Script script({dialogscript::Look([](HWND dlg) {
                                   // the list carries the template's help id, Cancel none
                                   for (int id : {IDOK, 1165, IDCANCEL}) {
                                     // Three help requests go in but only two come out. OK has
                                     // context 0 and falls back to the dialog's own context, the
                                     // list passes its pair on as pop-up help, and Cancel asks for
                                     // nothing.
                                     HELPINFO hi = {sizeof hi, HELPINFO_WINDOW, id, GetDlgItem(dlg, id), 0, {0, 0}};
                                     hi.dwContextId = id == 1165 ? 0x20000 : 0;
                                     SendMessageA(dlg, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
                                   }
                                   SendMessageA(dlg, WM_DLGHELPCONTEXT, 0, 0);
                                   // A dialog procedure hands a message's result back through
                                   // DWLP_MSGRESULT, so the answer to WM_DLGHELPCONTEXT is read
                                   // there.
                                   EXPECT_EQ(GetWindowLongPtrA(dlg, DWLP_MSGRESULT), 0x20000 + 206);
                                 }),
                                 [](HWND dlg) { PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }});
    OpenGadgetDialog(s.data, s.host.mainWnd, "Load Filter", 1, folder.c_str(), "FIL", nullptr, 0, 0);
  }
  ASSERT_EQ(LvGetHelpRequestCount(), 2);
  LVHELPRECORD help = {};
  LvGetHelpRequest(0, &help);
  EXPECT_EQ(help.command, UINT(HELP_CONTEXT));
  EXPECT_EQ(help.data, ULONG_PTR(0x20000 + 206));
  LvGetHelpRequest(1, &help);
  EXPECT_EQ(help.command, UINT(HELP_WM_HELP));
  ASSERT_EQ(help.pairCount, 1);
  EXPECT_EQ(help.pairs[0][0], 1165u);
  EXPECT_EQ(help.pairs[0][1], 0x20000u);
  // The help run passed a null buffer, so path still holds the first run's answer: the folder, the
  // name as typed and the extension as passed in, not the spelling on disk.
  EXPECT_EQ(std::string(path), folder + "sharpen.FIL");
  // a buffer too small is cut and terminated
  char small[8];
  {
    dialogscript::Script script({TypeAndOk("Blur")});
    OpenGadgetDialog(s.data, s.host.mainWnd, "Load Filter", 1, folder.c_str(), "FIL", small, sizeof small, 0);
  }
  // Eight bytes hold the first seven characters of the full path and the terminating zero.
  EXPECT_EQ(std::string(small), folder.substr(0, 7));
}

// A folder name without a drive is a folder beside the program (this test's own, removed after):
// made when missing; only files whose names end in "." and the extension (in any case) are
// listed, without it; folders, a bare ".cmd" and "xcmd" are not; a typed name that would leave
// the folder is refused.
TEST(Gadget, AFolderBesideTheProgramListsOnlyFilesWithDotExtension) {
  Site s("gadgetbeside");
  char self[1024] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::string name = "GadgetTest" + std::to_string(getpid());
  const std::string dir = std::filesystem::path(self).parent_path().string() + "/" + name;
  // A folder left by an earlier run with the same id would hide whether the dialog makes it.
  std::filesystem::remove_all(dir);
  std::vector<std::string> listed;
  // Shared by both runs below; it clears the vector first so that the second listing doesn't add
  // to the first.
  auto list = [&](HWND dlg) {
    listed.clear();
    const int n = int(SendDlgItemMessageA(dlg, 1165, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char t[64] = {};
      SendDlgItemMessageA(dlg, 1165, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(t));
      listed.push_back(t);
    }
  };
  {
    dialogscript::Script script({dialogscript::Look(list), [](HWND dlg) { PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_EQ(OpenGadgetDialog(s.data, s.host.mainWnd, "Open", 1, name.c_str(), "cmd", nullptr, 0, 0), 2);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_TRUE(listed.empty());
  for (const char *f : {"Blur.cmd", "SHARP.CMD", "xcmd", ".cmd", "notes.cmd.txt"}) std::ofstream(dir + "/" + f) << "x";
  // A folder whose name ends in the extension shows that the entry's type is checked as well as
  // its name.
  std::filesystem::create_directories(dir + "/Folder.cmd");
  char path[1024] = {};
  int beeps = LvGetMessageBeepCount();
  {
    // Each of the three names with a separator is refused and leaves the dialog open for the next
    // step; only "SHARP" ends it, with 1.
    dialogscript::Script script({dialogscript::Look(list), TypeAndOk("../Blur"), TypeAndOk("Folder/x"),
                                 TypeAndOk("..\\Blur"), TypeAndOk("SHARP")});
    EXPECT_EQ(OpenGadgetDialog(s.data, s.host.mainWnd, "Open", 1, name.c_str(), "cmd", path, sizeof path, 0), 1);
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"Blur", "SHARP"}));
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 3);
  // Both sides are normalised so that only the place counts, not how the separators were joined.
  // The extension is "cmd" as passed in, although the file on disk is "SHARP.CMD".
  EXPECT_EQ(std::filesystem::path(path).lexically_normal(), std::filesystem::path(dir + "/SHARP.cmd").lexically_normal());
  std::filesystem::remove_all(dir);
}

// The boxes are counted across all the dialogs of this test: 0 is the unknown name, 1 and 2 the
// two replace questions, 3 the delete question. A step that raises another box shifts the later
// indexes.
TEST(Gadget, QuestionsRefusalsAndCancel) {
  Site s("gadgetask");
  const std::string dir = s.dir + "/Curves";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/Warm.lvc") << "x";
  const std::string folder = "C:" + dir + "/";
  LvSetMessageBoxHandler(nullptr, nullptr);
  LvClearMessageBoxes();
  char path[512] = {};
  // loading an unknown name: "No such name exists.", the dialog stays; Cancel keeps the name typed
  LvScriptMessageBoxAnswer(IDOK);
  {
    dialogscript::Script script({TypeAndOk("Cold"), dialogscript::Look([](HWND dlg) { EXPECT_TRUE(IsWindow(dlg)); }),
                                 [](HWND dlg) { PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_EQ(OpenGadgetDialog(s.data, nullptr, "Load", 1, folder.c_str(), "lvc", path, sizeof path, 0), 2);
  }
  EXPECT_EQ(BoxText(0), "No such name exists.");
  // Cancel answers 2 but still fills the buffer, even with a name that has no file.
  EXPECT_EQ(std::string(path), folder + "Cold.lvc");
  // saving over a listed name asks; No stays, Yes closes
  LvScriptMessageBoxAnswer(IDNO);
  // The scripted answers are used in order: No for the first "warm", Yes for the second.
  LvScriptMessageBoxAnswer(IDYES);
  {
    // "warm" meets the listed "Warm", so the question comes up whatever the case. The second step
    // needs the dialog to be still open after No.
    dialogscript::Script script({TypeAndOk("warm"), TypeAndOk("warm")});
    EXPECT_EQ(OpenGadgetDialog(s.data, nullptr, "Save", 0, folder.c_str(), "lvc", path, sizeof path, 0), 1);
  }
  EXPECT_EQ(BoxText(1), "This name already exists. Do you want to replace the entry?");
  EXPECT_EQ(BoxText(2), BoxText(1));
  // names that would leave the folder are refused with a beep
  int beeps = LvGetMessageBeepCount();
  {
    dialogscript::Script script({TypeAndOk("../x"), TypeAndOk("a\\b"), TypeAndOk("c:d"), TypeAndOk(""),
                                 [](HWND dlg) { PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_EQ(OpenGadgetDialog(s.data, nullptr, "Save", 0, folder.c_str(), "lvc", path, sizeof path, 0), 2);
  }
  // Four names were tried but only three beep: the empty one is refused silently, or the Cancel
  // that follows would have had no dialog to close.
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 3);
  // This is where "../x" would lead from the Curves folder.
  EXPECT_FALSE(std::filesystem::exists(s.dir + "/x.lvc"));
  // Delete asks, then removes the file
  LvScriptMessageBoxAnswer(IDYES);
  {
    // Button 1166 deletes the name in the field. The dialog stays open afterwards, so a second
    // step cancels it.
    dialogscript::Script script({[](HWND dlg) {
                                   SetDlgItemTextA(dlg, 1165, "Warm");
                                   PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(1166, BN_CLICKED), 0);
                                 },
                                 [](HWND dlg) { PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }});
    OpenGadgetDialog(s.data, nullptr, "Save", 0, folder.c_str(), "lvc", path, sizeof path, 0);
  }
  EXPECT_EQ(BoxText(3), "Delete this entry?");
  EXPECT_FALSE(std::filesystem::exists(dir + "/Warm.lvc"));
  // the questions carry the library's name
  for (int i = 0; i < 4; ++i) EXPECT_EQ(BoxCaption(i), "dlgkit") << i;
}

// Edits the options twice: once ending in Cancel, to see limits and disabled windows, and once
// ending in OK, to see the units follow the area.
TEST(DensityOptions, ValidationCaptionAndDisabledApplication) {
  Site s("density");
  DensityOptions o = {};
  // Level 7 lies outside the four entries of each table; after the dialog it reads 0.
  o.area = 0, o.units = 0, o.level = 7;
  for (int k = 0; k < 4; ++k) o.densityLevels[k] = WORD(10 * k), o.edgeLevels[k] = WORD(20 * k), o.pixelLevels[k] = WORD(k);
  SetDensityOptionsSite(&o, &s.host.site);
  ASSERT_EQ(o.site, &s.host.site);
  // MakeRecorder registers the class on its first call. The window itself isn't needed, and the
  // class outlives it.
  DestroyWindow(MakeRecorder());  // the recorder class
  // A second window owned by the main one shows that the dialog disables the application's other
  // windows too, not just its own owner.
  HWND tool = CreateWindowA("DlgKitTestRecorder", "pane", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, s.host.mainWnd, nullptr,
                            nullptr, nullptr);
  // Setting the text from code moves no focus, so the step sends the EN_KILLFOCUS that leaving the
  // field would cause, which makes the dialog check the value. WM_NULL does nothing itself; it
  // only gives the message loop something to fetch.
  auto enter = [](int id, const char *text) {
    return [id, text](HWND dlg) {
      SetDlgItemTextA(dlg, id, text);
      SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
      PostMessageA(dlg, WM_NULL, 0, 0);
    };
  };
  std::string caption, shown, edgeShown;
  bool pixelEnabled = true, mainEnabled = true, toolEnabled = true;
  {
    dialogscript::Script script(
        {dialogscript::Look([&](HWND dlg) {
           char t[64] = {};
           GetWindowTextA(dlg, t, sizeof t);
           caption = t;
           pixelEnabled = IsWindowEnabled(GetDlgItem(dlg, 125));
           mainEnabled = IsWindowEnabled(s.host.mainWnd);
           toolEnabled = IsWindowEnabled(tool);
         }),
         enter(130, "150"),
         dialogscript::Look([&](HWND dlg) {
           // Read back from the field, so this is the value after the check: 150 has become 100
           // for density. The same 150 stays 150 once the edge is chosen.
           char t[16] = {};
           GetDlgItemTextA(dlg, 130, t, sizeof t);
           shown = t;
           SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(121, BN_CLICKED), 0);  // "&Edge"
         }),
         enter(130, "150"),
         dialogscript::Look([&](HWND dlg) {
           char t[16] = {};
           GetDlgItemTextA(dlg, 130, t, sizeof t);
           edgeShown = t;
           GetWindowTextA(dlg, t, sizeof t);
           caption += std::string("|") + t;
         }),
         [](HWND dlg) { PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }});
    // Cancel answers 2, yet the values entered stay in the structure: field 130 has written entry
    // 1 of both tables, 10 to 100 and 20 to 150.
    EXPECT_EQ(EditDensityOptions(&o), 2);
  }
  EXPECT_EQ(caption, "Density Value|Edge Width");
  // Pixels can't be chosen while density is shown, which is why the second run has to change the
  // units.
  EXPECT_FALSE(pixelEnabled);
  EXPECT_FALSE(mainEnabled);
  EXPECT_FALSE(toolEnabled);
  EXPECT_TRUE(IsWindowEnabled(s.host.mainWnd));
  EXPECT_TRUE(IsWindowEnabled(tool));
  EXPECT_EQ(shown, "100");
  EXPECT_EQ(edgeShown, "150");
  EXPECT_EQ(o.level, 0);
  EXPECT_EQ(o.densityLevels[1], 100);
  EXPECT_EQ(o.edgeLevels[1], 150);
  // choosing density while pixels are shown switches to percent
  o.area = 1, o.units = 1;
  {
    dialogscript::Script script({[](HWND dlg) {
                                   SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(122, BN_CLICKED), 0);
                                   PostMessageA(dlg, WM_COMMAND, IDOK, 0);
                                 }});
    EXPECT_EQ(EditDensityOptions(&o), 1);
  }
  EXPECT_EQ(o.area, 0);
  EXPECT_EQ(o.units, 0);
  DestroyWindow(tool);
}

TEST(PaletteEditor, HelpPairsAndContentsPath) {
  Site s("palhelp");
  char path[128] = "untouched";
  HWND saved = s.host.mainWnd;
  // Without a main window no path can be built: the answer is 0 and the buffer keeps its text. The
  // window is put back before the steps that need it.
  s.host.mainWnd = nullptr;
  EXPECT_EQ(BuildContentsHelpPath(path, &s.host.site), 0);
  EXPECT_STREQ(path, "untouched");
  s.host.mainWnd = saved;
  ASSERT_EQ(BuildContentsHelpPath(path, &s.host.site), 1);
  EXPECT_NE(std::string(path).find("/LVcnt.HLP"), std::string::npos);
  OpenPalEditor(s.data);
  ASSERT_EQ(ShowPalEditor(s.data), 1);
  HWND w = FindWindowA(nullptr, "Palette Editor");
  ASSERT_TRUE(w);
  LvClearHelpRequests();
  // Asks for help on control 110 as F1 would. The editor answers with its whole table of twelve
  // pairs, in which 110 stands third.
  HELPINFO hi = {sizeof hi, HELPINFO_WINDOW, 110, GetDlgItem(w, 110), 0, {0, 0}};
  SendMessageA(w, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
  ASSERT_EQ(LvGetHelpRequestCount(), 1);
  LVHELPRECORD rec = {};
  LvGetHelpRequest(0, &rec);
  EXPECT_EQ(rec.command, UINT(HELP_WM_HELP));
  EXPECT_EQ(std::string(rec.file), std::string(path));
  ASSERT_EQ(rec.pairCount, 12);
  EXPECT_EQ(rec.pairs[2][0], 110u);
  EXPECT_EQ(rec.pairs[2][1], 3002u);
  SendMessageA(w, WM_DLGHELPCONTEXT, 0, 0);
  EXPECT_EQ(GetWindowLongPtrA(w, DWLP_MSGRESULT), 0x20000 + 137);
  ClosePalEditor(s.data);
}

// Runs the probe in a process of its own for each control library, because the outcome is settled
// while the dialog library loads.
TEST(StartUp, ControlLibraryVariants) {
  char self[1024] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  const std::string bin = std::filesystem::path(self).parent_path().string();
  struct Case {
    const char *variant;
    const char *expect;
  } cases[] = {
      {"ctlkit_nostart.so", "loaded 0\nZK_CTL_DIB32 0\nZK_CTL_SCRL32 0\nZK_CUSTOMNCDLG32 0\nZK_CTL_PALEDIT32 0\nZK_CTL_PAL32 0\n"},
      {"ctlkit_noclass.so", "loaded 1\nZK_CTL_DIB32 1\nZK_CTL_SCRL32 1\nZK_CUSTOMNCDLG32 0\nZK_CTL_PALEDIT32 0\nZK_CTL_PAL32 0\n"},
      {"libctlkit.so", "loaded 1\nZK_CTL_DIB32 1\nZK_CTL_SCRL32 1\nZK_CUSTOMNCDLG32 1\nZK_CTL_PALEDIT32 1\nZK_CTL_PAL32 1\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.variant);
    const std::string dir = TestTempDir(c.variant);
    std::filesystem::copy_file(bin + "/dlgkit_probe", dir + "/dlgkit_probe");
    // Each variant takes the same name, ctlkit.so, beside a copy of the probe, so only the folder
    // decides which one is loaded. copy_file throws if its target exists, so the folder must start
    // without these files.
    std::filesystem::copy_file(bin + "/" + c.variant, dir + "/ctlkit.so");
    const std::string cmd = "ASAN_OPTIONS=detect_leaks=0:detect_odr_violation=0 LD_LIBRARY_PATH=" + bin + " " + dir +
                            "/dlgkit_probe " + bin + "/libdlgkit.so > " + dir + "/out.txt 2>" + dir + "/err.txt";
    // The probe exits with 0 even if the library didn't load, so another code means that the probe
    // itself failed to run.
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::ifstream in(dir + "/out.txt");
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The probe prints its classes in a fixed order, so the whole output can be compared. Without
    // the custom dialog class the two palette classes are missing as well.
    EXPECT_EQ(out, c.expect);
  }
}

// An owner with its own window object keeps it: the dialog borrows it, never attaches another
// object over the window (which would take the window's entry with it when it lets go).
TEST(Gadget, TheOwnersWindowObjectSurvivesTheDialog) {
  Site s("gadgetowner");
  HWND w = ::CreateWindowA("STATIC", "owner", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  CWnd own;
  // Attach enters the object in the permanent handle map, the entry that must outlast the dialog.
  ASSERT_TRUE(own.Attach(w));
  {
    dialogscript::Script script({[](HWND dlg) { PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_EQ(OpenGadgetDialog(s.data, w, "Open", 1, "GadgetOwner", "own", nullptr, 0, 0), 2);
    // No step left over means that the dialog really opened and was cancelled by the script.
    EXPECT_EQ(script.Left(), 0u);
  }
  // FromHandlePermanent never makes a temporary object, so only the original entry can satisfy
  // this.
  EXPECT_EQ(CWnd::FromHandlePermanent(w), &own);
  // Let go of the handle first, or the CWnd destructor would try to destroy the window as well.
  own.Detach();
  ::DestroyWindow(w);
}
