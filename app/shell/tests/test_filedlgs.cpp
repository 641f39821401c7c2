// The file dialogs scripted: the open dialog's type order, the remembered type and folder
// written after OK only, the browse palette opened from the dialog (thumbnails of the shown
// files, a click naming the file in the name box, "&Info" following); the save dialog's type
// from the proposed name and the name following the type.
#include <dlgscript.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "browsepalette.h"
#include "filedlgs.h"
#include "shelltest.h"

namespace {

// Declared first in both tests, so it is destroyed last, after the dialogs, and the working
// directory comes back even when an ASSERT returns early.
struct CwdKeeper {
  std::string cwd = std::filesystem::current_path().string();
  ~CwdKeeper() { std::filesystem::current_path(cwd); }
};

// The buffer starts empty, so a request that copies nothing gives an empty string.
std::string ComboText(HWND dlg, int index) {
  HWND c = dlgscript::Item(dlg, cmb1);
  char b[256] = "";
  SendMessageA(c, CB_GETLBTEXT, WPARAM(index), LPARAM(b));
  return b;
}

}  // namespace

// The script's steps run while DoModal is active, so they copy what they see into locals and the
// checks come after the dialog has closed.
TEST(FileDialogs, OpenDialogTypesBrowseAndRememberedState) {
  CwdKeeper keep;
  const std::string d = ShellTest::dir + "/opendlg";
  std::filesystem::create_directories(d);
  // Set before the dialog exists, because the palette's cache is later looked for under this
  // folder; the variable is process-wide and is removed at the end of the test.
  setenv("XDG_CACHE_HOME", (ShellTest::dir + "/xdgcache").c_str(), 1);
  ASSERT_EQ(std::system(("convert -size 64x48 gradient:red-blue -depth 8 " + d + "/a.tif && convert -size 30x40 xc:green -type TrueColor BMP3:" +
                         d + "/b.bmp")
                            .c_str()),
            0);
  // A file that no picture pattern matches, to show that the palette lists the filtered files and
  // not the whole folder.
  std::ofstream(d + "/notes.txt") << "text";
  std::ofstream(d + "/v.0") << "not shown: .0 is no pattern";
  AfxGetApp()->WriteProfileString("FILES", "DEFAULTOPENDIR", d.c_str());
  // The number of filter entries. The combo counts from 0, so types - 1 is its last row, while the
  // stored DEFAULTOPENFORMAT counts from 1 and is expected to equal types.
  const int types = int(filedlgs::ParseFilter(filedlgs::BuildOpenFilter(filedlgs::ImportFormatsList(), true)).size());
  std::vector<std::string> order, shown;
  std::string nameBox, title;
  // Both flags start at the opposite of the expected value, so a step that does not run fails the
  // checks.
  BOOL infoBefore = TRUE, infoAfter = FALSE;
  int cached = 0;
  dlgscript::Script user({
      dlgscript::Look([&](HWND dlg) {
        for (int i : {0, 1, types - 1}) order.push_back(ComboText(dlg, i));
        infoBefore = IsWindowEnabled(dlgscript::Item(dlg, 1256));
      }),
      dlgscript::Choose(cmb1, types - 1),
      dlgscript::Click(15006),
      dlgscript::Look([&](HWND dlg) {
        CBrowsePalette *p = CMyOpenFileDlg::s_palette;
        ASSERT_TRUE(p && p->m_hWnd);
        // Copied because the palette is gone by the time the dialog has returned.
        shown = p->m_files;
        // count() is asked first, since operator[] on a missing name would insert an empty entry
        // and the test would change the cache it examines.
        for (const std::string &f : shown) cached += p->m_cache.count(f) && p->m_cache[f]->m_dib ? 1 : 0;
        char t[300] = "";
        GetWindowTextA(p->m_hWnd, t, sizeof t);
        title = t;
        RECT c;
        GetClientRect(p->m_hWnd, &c);
        // Cells are 140 by 120 pixels, filled row by row. Index 1 is hit 10 pixels inside its
        // cell: at (150, 10) with two or more columns, at (10, 130) with one.
        const int cols = browse::Columns(c.right);
        // the second shown file (b.bmp)
        SendMessageA(p->m_hWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(140 * (1 % cols) + 10, 120 * (1 / cols) + 10));
        char b[300] = "";
        SendMessageA(dlg, CDM_GETSPEC, sizeof b, LPARAM(b));
        nameBox = b;
        infoAfter = IsWindowEnabled(dlgscript::Item(dlg, 1256));
        // OK by its command: the palette may lie over the button
        PostMessageA(dlg, WM_COMMAND, IDOK, 0);
      }),
  });
  CMyOpenFileDlg dlg(TRUE);
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // No steps left over means the whole script was played.
  EXPECT_EQ(user.Left(), 0u);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], "Lumivex 5.0 PRO Document (*.LVD)");
  EXPECT_EQ(order[1], "PhotoShop Document (*.PSD)");
  EXPECT_EQ(order[2], "All supported files");
  EXPECT_FALSE(infoBefore);
  EXPECT_EQ(shown, (std::vector<std::string>{d + "/a.tif", d + "/b.bmp"}));
  EXPECT_EQ(cached, 2);
  EXPECT_EQ(title, "Graphic files in folder " + d);
  EXPECT_EQ(nameBox, "b.bmp");
  EXPECT_TRUE(infoAfter);
  EXPECT_EQ(std::string(dlg.GetPathName()), d + "/b.bmp");
  EXPECT_EQ(int(AfxGetApp()->GetProfileInt("FILES", "DEFAULTOPENFORMAT", 0)), types);
  EXPECT_EQ(std::string(AfxGetApp()->GetProfileString("FILES", "DEFAULTOPENDIR", "")), d);
  // the palette went with the dialog and wrote its cache
  EXPECT_EQ(CMyOpenFileDlg::s_palette, nullptr);
  EXPECT_TRUE(std::filesystem::exists(ShellTest::dir + "/xdgcache/lumivex/LVBRWS.TMP"));
  // Read back from disk into a separate map, which shows that both entries were written; FreeCache
  // then releases what was loaded.
  browse::Cache c;
  browse::LoadCache(browse::CachePath(), c);
  EXPECT_EQ(c.size(), 2u);
  browse::FreeCache(c);

  // Cancel writes nothing
  AfxGetApp()->WriteProfileInt("FILES", "DEFAULTOPENFORMAT", 2);
  {
    // Row 0 would be stored as 1, so the 2 written beforehand reveals whether Cancel saved the
    // choice.
    dlgscript::Script cancel({dlgscript::Choose(cmb1, 0), dlgscript::Cancel()});
    CMyOpenFileDlg again(TRUE);
    EXPECT_EQ(again.DoModal(), IDCANCEL);
  }
  EXPECT_EQ(int(AfxGetApp()->GetProfileInt("FILES", "DEFAULTOPENFORMAT", 0)), 2);

  // with the layered formats left out neither pattern is listed
  std::string list;
  {
    dlgscript::Script look({dlgscript::Look([&](HWND dlg) {
                              HWND c = dlgscript::Item(dlg, cmb1);
                              for (int i = 0; i < int(SendMessageA(c, CB_GETCOUNT, 0, 0)); ++i) list += ComboText(dlg, i) + "|";
                            }),
                            dlgscript::Cancel()});
    CMyOpenFileDlg brush(TRUE);
    // Set before DoModal, so that the type list is built without the layered formats.
    brush.m_noLayered = TRUE;
    brush.DoModal();
  }
  EXPECT_EQ(list.find("LVD"), std::string::npos);
  EXPECT_EQ(list.find("PSD"), std::string::npos);
  unsetenv("XDG_CACHE_HOME");
}

TEST(FileDialogs, SaveDialogTypeFollowsTheName) {
  CwdKeeper keep;
  const std::string d = ShellTest::dir + "/savedlg";
  std::filesystem::create_directories(d);
  AfxGetApp()->WriteProfileString("FILES", "DEFAULTSAVEDIR", d.c_str());
  // Pairs of description and patterns separated by bars, with a double bar at the end. Row 1 is
  // TIFF, whose first pattern gives the new extension: photo.LVD becomes photo.tif.
  const char *filter = "Lumivex 5.0 PRO Document (*.LVD)|*.LVD|TIFF (*.tif;*.tiff)|*.tif;*.tiff|Windows Bitmap|*.bmp||";
  std::string afterType, selected;
  {
    dlgscript::Script user({dlgscript::Choose(cmb1, 1), dlgscript::Look([&](HWND dlg) {
                              char b[300] = "";
                              GetWindowTextA(dlgscript::Item(dlg, edt1), b, sizeof b);
                              afterType = b;
                            }),
                            dlgscript::Cancel()});
    CMySaveFileDlg save(FALSE, nullptr, "photo.LVD", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter);
    EXPECT_EQ(save.DoModal(), IDCANCEL);
  }
  EXPECT_EQ(afterType, "photo.tif");
  EXPECT_EQ(std::string(AfxGetApp()->GetProfileString("FILES", "DEFAULTSAVEDIR", "")), d);  // unchanged by Cancel
  {
    // The opposite direction: the proposed name selects the type. The upper-case .TIF has to match
    // *.tif, and the returned path keeps the name's own spelling.
    dlgscript::Script user({dlgscript::Look([&](HWND dlg) {
                              selected = ComboText(dlg, int(SendMessageA(dlgscript::Item(dlg, cmb1), CB_GETCURSEL, 0, 0)));
                            }),
                            dlgscript::Ok()});
    CMySaveFileDlg save(FALSE, nullptr, "scan.TIF", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter);
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(std::string(save.GetPathName()), d + "/scan.TIF");
  }
  EXPECT_EQ(selected, "TIFF (*.tif;*.tiff)");
}
