// The colour-matching dialog driven by a scripted user: it lists the profiles of the colour
// folders that LittleCMS reads (made by python3-pil's ImageCms in a temporary XDG data folder),
// by kind, and writes the choice back into the settings through the apply step; Cancel changes
// nothing; a bad record or a missing owner is refused; the command reaches the control library
// and the stored options; the default printer's own profile is the printer and target profile.
#include <dlgscript.h>
#include <win/winspool.h>

#include <filesystem>
#include <fstream>

#include "colormgmt.h"
#include "shelltest.h"

namespace {

int g_cmApplied = 0;
void CmCountApply(cms::ColorMatchSettings &) { ++g_cmApplied; }

std::vector<std::string> CmItems(HWND dlg, int id) {
  std::vector<std::string> out;
  HWND c = GetDlgItem(dlg, id);
  const LRESULT n = SendMessageA(c, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char b[300] = "";
    SendMessageA(c, CB_GETLBTEXT, WPARAM(i), LPARAM(b));
    out.push_back(b);
  }
  return out;
}

std::string CmSelected(HWND dlg, int id) {
  const LRESULT i = SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0);
  if (i < 0) return "";
  char b[300] = "";
  SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, WPARAM(i), LPARAM(b));
  return b;
}

bool CmHas(const std::vector<std::string> &v, const std::string &s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The item of a drop-down list with this text chosen with the keys.
dlgscript::Step CmChoose(int id, std::string text) {
  return [id, text](HWND dlg) {
    const LRESULT i = SendDlgItemMessageA(dlg, id, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str()));
    dlgscript::Choose(id, int(i < 0 ? 0 : i))(dlg);
  };
}

// Profiles in a fresh colour directory: two display profiles, an output (printer) one made
// from sRGB with its class changed, a file LittleCMS refuses and a file that is no profile.
std::string CmMakeProfiles() {
  const std::string data = ShellTest::dir + "/cmsdata";
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data + "/icc");
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  const std::string script =
      "from PIL import ImageCms\n"
      "import sys\n"
      "d = sys.argv[1]\n"
      "b = ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes()\n"
      "open(d + '/Alpha Monitor.icc', 'wb').write(b)\n"
      "open(d + '/Beta Monitor.ICM', 'wb').write(b)\n"
      "open(d + '/Gamma Press.icc', 'wb').write(b[:12] + b'prtr' + b[16:])\n"
      "open(d + '/broken.icc', 'wb').write(b'acsp' * 40)\n"
      "open(d + '/notes.txt', 'wb').write(b)\n"
      "print('ok')\n";
  std::ofstream(ShellTest::dir + "/makeprofiles.py") << script;
  return ShellTest::Run("/usr/bin/python3 '" + ShellTest::dir + "/makeprofiles.py' '" + data + "/icc' 2>&1");
}

}  // namespace

TEST(ColorMatching, DialogListsTheFoldersProfilesAndWritesTheChoice) {
  ASSERT_TRUE(cms::IsICMAvailable());
  const std::string made = CmMakeProfiles();
  if (made != "ok") GTEST_SKIP() << "python3-pil's ImageCms: " << made;
  HWND owner = dlgscript::MakeOwner();
  cms::ColorMatchSettings s;
  s.off = 0;
  std::snprintf(s.monitor, sizeof s.monitor, "%s", "Beta Monitor.ICM");
  std::snprintf(s.printer, sizeof s.printer, "%s", "Office Laser");
  s.target[0] = 0;
  s.renderIntent = 4;
  s.proofIntent = 8;
  std::vector<std::string> monitors, printers, targets;
  std::string shownMonitor, shownTarget, shownIntent, shownProofIntent;
  bool enabled = false, targetEnabled = true;
  g_cmApplied = 0;
  cms::SetApplyStep(CmCountApply);
  {
    dlgscript::Script user({
        dlgscript::Look([&](HWND dlg) {
          monitors = CmItems(dlg, 1001);
          printers = CmItems(dlg, 1002);
          targets = CmItems(dlg, 1005);
          shownMonitor = CmSelected(dlg, 1001);
          shownTarget = CmSelected(dlg, 1005);
          shownIntent = CmSelected(dlg, 1003);
          shownProofIntent = CmSelected(dlg, 1006);
          enabled = dlgscript::Checked(dlg, 1000);
          targetEnabled = IsWindowEnabled(GetDlgItem(dlg, 1005));
        }),
        CmChoose(1001, "Alpha Monitor.icc"),
        dlgscript::Click(1004),  // proofing on: the emulated device can be chosen
        CmChoose(1003, "Saturation (Graphics)"),
        CmChoose(1005, "Gamma Press.icc"),
        CmChoose(1006, "Relative Colorimetric (Proof)"),
        dlgscript::Ok(),
    });
    EXPECT_EQ(cms::RunColorMatchingDialog(owner, &s), 1);
    EXPECT_EQ(user.Left(), 0u);
    EXPECT_EQ(user.Overruns(), 0);
  }
  // the lists by kind; what LittleCMS refuses and what is no profile are left out
  EXPECT_TRUE(CmHas(monitors, "Alpha Monitor.icc"));
  EXPECT_TRUE(CmHas(monitors, "Beta Monitor.ICM"));
  EXPECT_TRUE(CmHas(monitors, cms::kSRGBName));
  EXPECT_FALSE(CmHas(monitors, "Gamma Press.icc"));
  EXPECT_TRUE(CmHas(printers, "Gamma Press.icc"));
  EXPECT_FALSE(CmHas(printers, "Alpha Monitor.icc"));
  EXPECT_TRUE(CmHas(targets, "Gamma Press.icc"));
  EXPECT_TRUE(CmHas(targets, "Beta Monitor.ICM"));
  for (const auto *list : {&monitors, &printers, &targets}) {
    EXPECT_FALSE(CmHas(*list, "broken.icc"));
    EXPECT_FALSE(CmHas(*list, "notes.txt"));
  }
  // what the settings held: the monitor, images (perceptual), absolute colorimetric, no target
  EXPECT_EQ(shownMonitor, "Beta Monitor.ICM");
  EXPECT_EQ(shownTarget, cms::kSRGBName);
  EXPECT_EQ(shownIntent, "Perceptual (Pictures)");
  EXPECT_EQ(shownProofIntent, "Absolute Colorimetric (Match)");
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(targetEnabled);  // proofing was off
  // the choice, with the intents as gamut-match values; no printer profile chosen: sRGB
  EXPECT_STREQ(s.monitor, "Alpha Monitor.icc");
  EXPECT_STREQ(s.target, "Gamma Press.icc");
  EXPECT_STREQ(s.printerProfile, cms::kSRGBName);
  EXPECT_EQ(s.off, 0);
  EXPECT_EQ(s.proofing, 1);
  EXPECT_EQ(s.renderIntent, 1);
  EXPECT_EQ(s.proofIntent, 2);
  EXPECT_EQ(g_cmApplied, 1);

  // Apply hands the shown choice over at once; Cancel afterwards takes nothing back, reports
  // nothing and answers 1
  LvClearMessageBoxes();
  {
    dlgscript::Script user({dlgscript::Click(1000), dlgscript::Click(1007), dlgscript::Cancel()});
    EXPECT_EQ(cms::RunColorMatchingDialog(owner, &s), 1);
  }
  EXPECT_EQ(s.off, 1);
  EXPECT_EQ(g_cmApplied, 2);
  {
    // management is off: the lists are enabled again before the choice
    dlgscript::Script user({dlgscript::Click(1000), CmChoose(1001, cms::kSRGBName), dlgscript::Cancel()});
    EXPECT_EQ(cms::RunColorMatchingDialog(owner, &s), 1);
    EXPECT_EQ(user.Left(), 0u);
  }
  EXPECT_EQ(s.off, 1);
  EXPECT_STREQ(s.monitor, "Alpha Monitor.icc");
  EXPECT_EQ(g_cmApplied, 2);
  EXPECT_EQ(LvGetMessageBoxCount(), 0);
  cms::SetApplyStep(nullptr);
  DestroyWindow(owner);
  unsetenv("XDG_DATA_HOME");
}

TEST(ColorMatching, BadRecordsAndErrors) {
  ASSERT_TRUE(cms::IsICMAvailable());
  auto setup = LvProc<PFN_SetupColorMatchingA>(GetProcAddress(GetModuleHandleA("ICMUI.DLL"), "SetupColorMatchingA"));
  ASSERT_TRUE(setup);
  COLORMATCHSETUPA c{};
  c.dwSize = sizeof c;
  c.dwVersion = 0x100;
  SetLastError(0);
  EXPECT_FALSE(setup(&c));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  c.dwVersion = COLOR_MATCH_VERSION;
  c.dwSize = 76;  // the 32-bit record's size is not this record's
  EXPECT_FALSE(setup(&c));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(setup(nullptr));

  cms::ColorMatchSettings s;
  SetLastError(0);
  EXPECT_EQ(cms::RunColorMatchingDialog(nullptr, &s), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  HWND owner = dlgscript::MakeOwner();
  EXPECT_EQ(cms::RunColorMatchingDialog(owner, nullptr), 0);
  DestroyWindow(owner);

  // the system's text, else string 44; the last error is -1 afterwards; -1 shows nothing
  LvClearMessageBoxes();
  struct Case {
    DWORD code;
    const char *text;
  } cases[] = {{1400, "1400: Invalid window handle.\n"}, {12345, "12345: Unknown error.\n"}};
  for (const Case &k : cases) {
    cms::ShowSystemErrorMessage(k.code);
    EXPECT_EQ(GetLastError(), DWORD(-1));
  }
  cms::ShowSystemErrorMessage(DWORD(-1));
  ASSERT_EQ(LvGetMessageBoxCount(), 2);
  for (int i = 0; i < 2; ++i) {
    LVMSGBOXRECORD r{};
    ASSERT_TRUE(LvGetMessageBox(i, &r));
    EXPECT_STREQ(r.text, cases[i].text);
    EXPECT_TRUE(r.type & MB_ICONERROR);
  }
  LvClearMessageBoxes();
}

// The command over the application's settings: the choice reaches the control library (its
// ordinal 55 record) and the options written at the end.
TEST(ColorMatching, CommandAppliesAndStoresTheChoice) {
  ASSERT_TRUE(cms::IsICMAvailable());
  const std::string made = CmMakeProfiles();
  if (made != "ok") GTEST_SKIP() << "python3-pil's ImageCms: " << made;
  CLvex40App &app = App();
  app.m_cms.off = 0;
  HWND main = app.m_mainFrame->m_hWnd;
  {
    dlgscript::Script user({CmChoose(1001, "Alpha Monitor.icc"), dlgscript::Ok()});
    SendMessageA(main, WM_COMMAND, 33123, 0);
    EXPECT_EQ(user.Left(), 0u);
  }
  EXPECT_STREQ(app.m_cms.monitor, "Alpha Monitor.icc");
  auto get = LvProc<BOOL (*)(void *)>(GetProcAddress(GetModuleHandleA("ctlkit"), "CtlGetColorManagement"));
  ASSERT_TRUE(get);
  unsigned char rec[540];
  ASSERT_TRUE(get(rec));
  EXPECT_STREQ(reinterpret_cast<char *>(rec + 12), "Alpha Monitor.icc");
  app.SaveOptions();
  EXPECT_EQ(std::string(app.GetProfileString("ColorManagement", "monitor", "")), "Alpha Monitor.icc");
  EXPECT_EQ(app.GetProfileInt("ColorManagement", "enable", 7), 0u);
  app.m_cms.off = 1;
  app.ApplyColorManagement();
  unsetenv("XDG_DATA_HOME");
}

// The default printer's device profile (a CUPS queue's comes from its PPD; here a test printer
// answers it): the system defaults take it as printer and target profile, and the dialog's
// printer list shows it chosen though it lies outside the colour folders. Without a printer
// both stay empty and the printer list is not enabled.
TEST(ColorMatching, DefaultPrinterProfile) {
  ASSERT_TRUE(cms::IsICMAvailable());
  const std::string made = CmMakeProfiles();
  if (made != "ok") GTEST_SKIP() << "python3-pil's ImageCms: " << made;
  const std::string own = ShellTest::dir + "/printer profiles/Proof Press.icc";
  std::filesystem::create_directories(ShellTest::dir + "/printer profiles");
  std::filesystem::copy_file(ShellTest::dir + "/cmsdata/icc/Gamma Press.icc", own,
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(LvAddTestPrinter("Proof Printer", LV_PRINTER_RECORDING, nullptr, 72, 0, TRUE));
  ASSERT_TRUE(LvSetTestPrinterProfile("Proof Printer", own.c_str()));
  HWND owner = dlgscript::MakeOwner();
  {
    cms::ColorMatchSettings s;
    EXPECT_STREQ(s.printer, "Proof Printer");
    EXPECT_EQ(std::string(s.printerProfile), own);
    EXPECT_EQ(std::string(s.target), own);
    std::vector<std::string> printers;
    std::string shown;
    bool enabled = false;
    {
      dlgscript::Script user({dlgscript::Look([&](HWND dlg) {
                                printers = CmItems(dlg, 1002);
                                shown = CmSelected(dlg, 1002);
                                enabled = IsWindowEnabled(GetDlgItem(dlg, 1002));
                              }),
                              dlgscript::Ok()});
      EXPECT_EQ(cms::RunColorMatchingDialog(owner, &s), 1);
      EXPECT_EQ(user.Left(), 0u);
    }
    EXPECT_TRUE(CmHas(printers, own));
    EXPECT_TRUE(CmHas(printers, "Gamma Press.icc"));
    EXPECT_EQ(shown, own);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(std::string(s.printerProfile), own);
  }
  // a printer without a profile of its own
  LvSetTestPrinterProfile("Proof Printer", nullptr);
  {
    cms::ColorMatchSettings s;
    EXPECT_STREQ(s.printer, "Proof Printer");
    EXPECT_STREQ(s.printerProfile, "");
    EXPECT_STREQ(s.target, "");
  }
  LvRemoveTestPrinter("Proof Printer");
  // no printer at all (unless the system's CUPS has a default of its own)
  char device[260] = "";
  GetProfileStringA("windows", "device", "", device, sizeof device);
  if (!device[0]) {
    cms::ColorMatchSettings s;
    EXPECT_STREQ(s.printer, "");
    EXPECT_STREQ(s.printerProfile, "");
    bool enabled = true;
    dlgscript::Script user({dlgscript::Look([&](HWND dlg) { enabled = IsWindowEnabled(GetDlgItem(dlg, 1002)); }),
                            dlgscript::Cancel()});
    EXPECT_EQ(cms::RunColorMatchingDialog(owner, &s), 1);
    EXPECT_FALSE(enabled);
  }
  DestroyWindow(owner);
  unsetenv("XDG_DATA_HOME");
}

// A monitor or emulated-device profile the settings name by a path: the folders' entry of that
// file name stands for it only when it is that very file; a like-named profile elsewhere is
// shown by its path and OK keeps the path (it was taken for the folders' file of the name).
TEST(ColorMatching, AProfileGivenByItsPathIsKept) {
  ASSERT_TRUE(cms::IsICMAvailable());
  const std::string made = CmMakeProfiles();
  if (made != "ok") GTEST_SKIP() << "python3-pil's ImageCms: " << made;
  const std::string folderFile = ShellTest::dir + "/cmsdata/icc/Alpha Monitor.icc";
  const std::string elsewhere = ShellTest::dir + "/elsewhere/Alpha Monitor.icc";
  std::filesystem::create_directories(ShellTest::dir + "/elsewhere");
  std::filesystem::copy_file(ShellTest::dir + "/cmsdata/icc/Beta Monitor.ICM", elsewhere,
                             std::filesystem::copy_options::overwrite_existing);
  const struct {
    std::string stored, shown;  // what the settings name; what the lists show chosen and OK leaves
    bool addedByPath;
  } cases[] = {{elsewhere, elsewhere, true}, {folderFile, "Alpha Monitor.icc", false}};
  HWND owner = dlgscript::MakeOwner();
  for (const auto &k : cases) {
    cms::ColorMatchSettings s;
    s.off = 0;
    s.proofing = 1;
    std::snprintf(s.monitor, sizeof s.monitor, "%s", k.stored.c_str());
    std::snprintf(s.target, sizeof s.target, "%s", k.stored.c_str());
    std::vector<std::string> monitors;
    std::string shownMonitor, shownTarget;
    {
      dlgscript::Script user({dlgscript::Look([&](HWND dlg) {
                                monitors = CmItems(dlg, 1001);
                                shownMonitor = CmSelected(dlg, 1001);
                                shownTarget = CmSelected(dlg, 1005);
                              }),
                              dlgscript::Ok()});
      EXPECT_EQ(cms::RunColorMatchingDialog(owner, &s), 1);
      EXPECT_EQ(user.Left(), 0u);
    }
    EXPECT_EQ(shownMonitor, k.shown) << k.stored;
    EXPECT_EQ(shownTarget, k.shown) << k.stored;
    EXPECT_TRUE(CmHas(monitors, "Alpha Monitor.icc")) << k.stored;
    EXPECT_EQ(CmHas(monitors, k.stored), k.addedByPath) << k.stored;
    EXPECT_EQ(std::string(s.monitor), k.shown) << k.stored;
    EXPECT_EQ(std::string(s.target), k.shown) << k.stored;
  }
  DestroyWindow(owner);
  unsetenv("XDG_DATA_HOME");
}

// Profiles that packages install into subfolders of a colour folder are listed by their paths
// (after the folder's own, a file once, links to folders not followed); the one chosen is
// stored by its path and shown chosen when the dialog opens again.
TEST(ColorMatching, ProfilesInSubfoldersAreListedByTheirPaths) {
  ASSERT_TRUE(cms::IsICMAvailable());
  const std::string made = CmMakeProfiles();
  if (made != "ok") GTEST_SKIP() << "python3-pil's ImageCms: " << made;
  namespace fs = std::filesystem;
  const std::string icc = ShellTest::dir + "/cmsdata/icc";
  const std::string gs = icc + "/ghostscript", deep = icc + "/vendor/screens";
  fs::create_directories(gs);
  fs::create_directories(deep);
  fs::copy_file(icc + "/Beta Monitor.ICM", gs + "/wide.icc");
  fs::copy_file(icc + "/Gamma Press.icc", gs + "/press.icm");
  fs::copy_file(icc + "/Beta Monitor.ICM", deep + "/panel.icc");
  fs::copy_file(icc + "/broken.icc", gs + "/broken.icc");
  fs::create_hard_link(icc + "/Alpha Monitor.icc", gs + "/alpha again.icc");  // the folder's own file
  fs::create_directory_symlink(icc, gs + "/loop");
  HWND owner = dlgscript::MakeOwner();
  cms::ColorMatchSettings s;
  s.off = 0;
  s.proofing = 1;
  std::snprintf(s.monitor, sizeof s.monitor, "%s", "Alpha Monitor.icc");
  std::vector<std::string> monitors, printers, targets;
  std::string shown;
  auto look = [&](HWND dlg) {
    monitors = CmItems(dlg, 1001);
    printers = CmItems(dlg, 1002);
    targets = CmItems(dlg, 1005);
    shown = CmSelected(dlg, 1001);
  };
  {
    dlgscript::Script user({dlgscript::Look(look), CmChoose(1001, gs + "/wide.icc"), dlgscript::Ok()});
    EXPECT_EQ(cms::RunColorMatchingDialog(owner, &s), 1);
    EXPECT_EQ(user.Left(), 0u);
  }
  EXPECT_TRUE(CmHas(monitors, gs + "/wide.icc"));
  EXPECT_TRUE(CmHas(monitors, deep + "/panel.icc"));
  EXPECT_TRUE(CmHas(printers, gs + "/press.icm"));
  EXPECT_TRUE(CmHas(targets, gs + "/press.icm"));
  EXPECT_FALSE(CmHas(monitors, gs + "/press.icm"));
  for (const auto *list : {&monitors, &printers, &targets}) {
    EXPECT_FALSE(CmHas(*list, gs + "/broken.icc"));
    EXPECT_FALSE(CmHas(*list, gs + "/alpha again.icc"));
    for (const std::string &n : *list) EXPECT_EQ(n.find("/loop/"), std::string::npos) << n;
  }
  const auto at = [&](const std::string &n) { return std::find(monitors.begin(), monitors.end(), n) - monitors.begin(); };
  EXPECT_LT(at("Beta Monitor.ICM"), at(gs + "/wide.icc"));
  EXPECT_LT(at(gs + "/wide.icc"), at(deep + "/panel.icc"));
  EXPECT_EQ(shown, "Alpha Monitor.icc");
  EXPECT_EQ(std::string(s.monitor), gs + "/wide.icc");
  {
    dlgscript::Script user({dlgscript::Look(look), dlgscript::Ok()});
    EXPECT_EQ(cms::RunColorMatchingDialog(owner, &s), 1);
  }
  EXPECT_EQ(shown, gs + "/wide.icc");
  EXPECT_EQ(std::count(monitors.begin(), monitors.end(), gs + "/wide.icc"), 1);
  EXPECT_EQ(std::string(s.monitor), gs + "/wide.icc");
  DestroyWindow(owner);
  unsetenv("XDG_DATA_HOME");
}

