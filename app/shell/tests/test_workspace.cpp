// Workspace files: written key by key (read back by crudini), read back alike, the reading
// rules for missing and out-of-range values, selection file names, and reopening the images
// with a deleted one passed over.
#include <dialogscript.h>
#include <dlgscript.h>
#include <fraglib.h>
#include <layermgr.h>
#include <lvex40doc.h>
#include <lvex40view.h>
#include <selstore.h>
#include <unistd.h>
#include <win/shellapi.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "docopen.h"
#include "frame.h"
#include "shelltest.h"
#include "workspace.h"

namespace {

// Creates the folder on each call, which does nothing when it is already there, so any test can
// run first or alone. The path comes back without a trailing slash.
std::string WsDir() {
  std::string d = ShellTest::dir + "/workspaces";
  std::filesystem::create_directories(d);
  return d;
}

// Reads one key with a separate program, so a mistake shared by the writer and the reader cannot
// hide. Error output is dropped, so a missing key shows up as a wrong value in the caller's
// comparison. The arguments stand in single quotes and must not contain one.
std::string Crudini(const std::string &file, const std::string &section, const std::string &key) {
  return ShellTest::Run("crudini --get '" + file + "' '" + section + "' '" + key + "' 2>/dev/null");
}

// Derives a view from a small number so that the seeds 0, 1 and 2 used here differ in nearly every
// field. They give show 1, 2 and 3, which the file spells normal, minimized and maximised, and
// seed 2 alone is active. The width is 300 for any seed, (320 + seed) - (20 + seed), and the
// height is 210 + seed.
workspace::View MakeView(int seed) {
  workspace::View v;
  v.active = seed == 2;
  v.show = 1 + seed % 3;
  // Minimum and scroll values go negative for seeds above 0, so the sign has to survive writing
  // and reading.
  v.minX = seed;
  v.minY = -seed;
  v.maxX = 10 * seed;
  v.maxY = 11 * seed;
  v.left = 20 + seed;
  v.top = 30 + seed;
  v.right = 320 + seed;
  v.bottom = 240 + 2 * seed;
  v.zoom = 50 * (seed + 1);
  v.scrollX = 3 * seed;
  v.scrollY = -4 * seed;
  v.rulers = seed % 2;
  v.rulerUnit = seed % 4;
  v.grid = seed == 1;
  v.snapToGrid = seed != 1;
  v.guides = seed == 0;
  v.snapToGuides = seed != 0;
  return v;
}

// The second path holds a space and its active layer is left at the default, so both cases go
// through the file along with one image of two views and one of a single view.
std::vector<workspace::Image> TwoImagesThreeViews() {
  workspace::Image a, b;
  a.path = "/pictures/one.png";
  a.activeLayer = 2;
  a.selection = "select";
  a.views = {MakeView(0), MakeView(1)};
  b.path = "/pictures/two words.tif";
  b.selection = "select1";
  b.views = {MakeView(2)};
  return {a, b};
}

}  // namespace

// Checks the file twice: key by key through crudini for the exact spelling, then through ReadFile
// for the same values. The second check alone would pass even if the writer and the reader agreed
// on a wrong spelling.
TEST(Workspace, WrittenKeyByKeyAndReadBackAlike) {
  const std::string file = WsDir() + "/two.lvw";
  std::vector<workspace::ToolWindow> tools = {{"lv_Blur", false, 15, 25}, {"lv_Sharpen", true, -5, 400}};
  const std::vector<workspace::Image> images = TwoImagesThreeViews();
  ASSERT_TRUE(workspace::WriteFile(file, tools, images));

  // The expected texts follow from MakeView. For image1_view1, seed 0, cx is 320 - 20 = 300, cy is
  // 240 - 30 = 210 and the scale is 50 * 1 = 50%. For image2_view1, seed 2, min_y is -2 and the
  // scale is 50 * 3 = 150%.
  struct Key {
    const char *section, *key, *value;
  } keys[] = {
      {"tools", "tool1", "lv_Blur"},          {"tool2", "show", "minimized"},
      {"tool2", "x", "-5"},                   {"images", "image1", "/pictures/one.png"},
      {"images", "image2", "/pictures/two words.tif"},
      {"image1", "active_layer", "2"},        {"image1", "views", "2"},
      {"image1", "selection", "select"},      {"image2", "selection", "select1"},
      {"image1_view1", "activate", "no"},     {"image1_view1", "show", "normal"},
      {"image1_view1", "cx", "300"},          {"image1_view1", "cy", "210"},
      {"image1_view1", "scale", "50%"},       {"image1_view1", "ruler_unit", "cm"},
      {"image1_view1", "guides", "show"},     {"image1_view1", "snap_to_guides", "no"},
      {"image1_view2", "show", "minimized"},  {"image1_view2", "scroll_pos", "3,-4"},
      {"image1_view2", "rulers", "yes"},      {"image1_view2", "grid", "show"},
      {"image1_view2", "ruler_unit", "inch"}, {"image2_view1", "show", "maximised"},
      {"image2_view1", "activate", "yes"},    {"image2_view1", "min_y", "-2"},
      {"image2_view1", "scale", "150%"},      {"image2_view1", "ruler_unit", "pixels"},
  };
  for (const Key &k : keys) EXPECT_EQ(Crudini(file, k.section, k.key), k.value) << k.section << "/" << k.key;

  std::vector<workspace::ToolWindow> t2;
  std::vector<workspace::Image> i2;
  ASSERT_TRUE(workspace::ReadFile(file, t2, i2));
  // The sizes are asserted, not just expected, because the lines below index into the vectors.
  ASSERT_EQ(t2.size(), 2u);
  EXPECT_EQ(t2[1].id, "lv_Sharpen");
  EXPECT_TRUE(t2[1].minimized);
  EXPECT_EQ(t2[1].y, 400);
  ASSERT_EQ(i2.size(), images.size());
  for (size_t n = 0; n < images.size(); ++n) {
    EXPECT_EQ(i2[n].path, images[n].path);
    EXPECT_EQ(i2[n].activeLayer, images[n].activeLayer);
    EXPECT_EQ(i2[n].selection, images[n].selection);
    ASSERT_EQ(i2[n].views.size(), images[n].views.size());
    for (size_t v = 0; v < images[n].views.size(); ++v) {
      workspace::View want = images[n].views[v];
      // The file keeps the rulers as yes or no, so they come back as 1 or 0. The expected value is
      // brought to that form before the views are compared as a whole.
      want.rulers = want.rulers ? 1 : 0;
      EXPECT_TRUE(i2[n].views[v] == want) << n << " view " << v;
    }
  }
}

// Feeds the reader a file written by hand, with values that WriteFile was not asked to produce,
// and pins down which faults drop an image and which are replaced by a default or a limit.
TEST(Workspace, ReadingRules) {
  const std::string file = WsDir() + "/rules.lvw";
  // Shared by both view sections. The reader turns position and size into edges, so x=5 with
  // cx=100 must give right 105, and y=6 with cy=50 must give bottom 56.
  const std::string view =
      "min_x=1\nmin_y=2\nmax_x=3\nmax_y=4\nx=5\ny=6\ncx=100\ncy=50\nscroll_pos=7,8\n";
  // Five images are listed, with number 5 left out. Image 1 falls for its missing "show" and image
  // 4 for its missing "views"; image 6 stands after the gap and is not reached.
  std::ofstream(file) << "[tools]\ntool1=lv_A\n[tool1]\n"
                      << "[images]\nimage1=/a.png\nimage2=/b.png\nimage3=/c.png\nimage4=/d.png\nimage6=/f.png\n"
                      // no "show": the image fails
                      << "[image1]\nactive_layer=0\nviews=1\n[image1_view1]\n" << view << "scale=100%\n"
                      // no "grid", zoom above the range, text after numbers, negative layer
                      << "[image2]\nactive_layer=-4\nviews=1 view\nselection="
                      << std::string(60, 's') << "\n[image2_view1]\n" << view
                      << "show=maximised\nscale=99999%\nrulers=no\nruler_unit=Cm\nsnap_to_grid=YES\n"
                      // views held to 0 .. 50: negative gives none
                      << "[image3]\nactive_layer=1\nviews=-7\n"
                      // no "views"
                      << "[image4]\nactive_layer=1\n";
  std::vector<workspace::ToolWindow> tools;
  std::vector<workspace::Image> images;
  ASSERT_TRUE(workspace::ReadFile(file, tools, images));
  ASSERT_EQ(tools.size(), 1u);
  // The section [tool1] is there but empty, so the position and the state are the reader's
  // defaults.
  EXPECT_EQ(tools[0].x, 200);
  EXPECT_FALSE(tools[0].minimized);
  ASSERT_EQ(images.size(), 2u);  // image2, image3; the list ends at the missing image5
  const workspace::Image &b = images[0];
  EXPECT_EQ(b.path, "/b.png");
  // The negative layer -4 is raised to 0.
  EXPECT_EQ(b.activeLayer, 0);
  // The name was written with 60 characters; the reader keeps the first 49.
  EXPECT_EQ(b.selection.size(), 49u);
  ASSERT_EQ(b.views.size(), 1u);
  const workspace::View &v = b.views[0];
  EXPECT_EQ(v.show, 3);
  // 99999% is brought down to the upper limit of 3200, the same limit that ZoomPercent keeps.
  EXPECT_EQ(v.zoom, 3200);
  EXPECT_EQ(v.grid, 0);
  EXPECT_EQ(v.rulers, 0);
  // An unknown unit falls back to 2, the number that the first test sees written as "pixels".
  EXPECT_EQ(v.rulerUnit, 2);     // "Cm" is not "cm"
  EXPECT_EQ(v.snapToGrid, 0);    // "YES" is not "yes"
  EXPECT_EQ(v.snapToGuides, 1);  // missing: yes
  EXPECT_EQ(v.right, 105);
  EXPECT_EQ(v.bottom, 56);
  EXPECT_EQ(v.scrollY, 8);
  // A views count of -7 is held to 0, and the image stays in the list with no windows. That
  // differs from image 4, where the key is missing and the image is dropped.
  EXPECT_EQ(images[1].path, "/c.png");
  EXPECT_TRUE(images[1].views.empty());

  EXPECT_FALSE(workspace::ReadFile(WsDir() + "/none.lvw", tools, images));
  // a picture named as a workspace is no workspace
  const std::string picture = WsDir() + "/picture.lvw";
  // The contents are PNG while the name ends in .lvw, so the refusal has to come from what is in
  // the file, not from its extension.
  ShellTest::Run("convert -size 4x4 xc:red 'png:" + picture + "'");
  EXPECT_FALSE(workspace::ReadFile(picture, tools, images));
  // The writer does not make missing folders; it reports failure instead.
  EXPECT_FALSE(workspace::WriteFile(WsDir() + "/no/such/folder/x.lvw", tools, images));
}

TEST(Workspace, NamesAndZoom) {
  struct Sel {
    std::set<std::string> existing;
    std::string want;
  } sels[] = {{{}, "select"}, {{"select"}, "select1"}, {{"select", "select1", "select3"}, "select2"}};
  // The plain name comes first, then the lowest free number. With select, select1 and select3
  // taken, the gap at select2 is filled and the search does not go on from the highest.
  for (const Sel &s : sels)
    EXPECT_EQ(workspace::SelectionFileName([&](const std::string &n) { return s.existing.count(n) > 0; }), s.want);
  // With no name free the answer is an empty string, so the search ends by itself.
  EXPECT_EQ(workspace::SelectionFileName([](const std::string &) { return true; }), "");
  // With 511 as the one free number the search must still find it, so it may not stop any earlier.
  EXPECT_EQ(workspace::SelectionFileName([](const std::string &n) { return n != "select511"; }), "select511");

  // Percentages are rounded and held to 1 .. 3200: 0.125 is 12.5 and goes up to 13, 0.12345 goes
  // down to 12, 0.004 is 0.4 and is raised to 1, and 40.0 would be 4000 and is cut to 3200. A
  // negative ratio also ends at 1.
  struct Zoom {
    double ratio;
    int percent;
  } zooms[] = {{1.0, 100}, {0.004, 1}, {0.12345, 12}, {0.125, 13}, {40.0, 3200}, {-1.0, 1}};
  for (const Zoom &z : zooms) EXPECT_EQ(workspace::ZoomPercent(z.ratio), z.percent) << z.ratio;

  // The ending counts only at the very end of the path, in lower case and with its dot: a folder
  // named x.lvw does not make its contents a workspace, nor does the bare name "lvw".
  struct Ext {
    const char *path;
    bool ws;
  } exts[] = {{"a.lvw", true}, {"/x/a.LVW", false}, {"a.lvw.png", false}, {"/x.lvw/a", false}, {"lvw", false}};
  for (const Ext &e : exts) EXPECT_EQ(workspace::IsWorkspaceFile(e.path), e.ws) << e.path;
}

TEST(Workspace, ReopenedImagesPassOverADeletedOne) {
  std::vector<workspace::Image> images;
  for (const char *name : {"ws1.png", "ws2.png", "ws3.png"}) {
    std::string path = WsDir() + "/" + name;
    ShellTest::Run("convert -size 6x4 xc:'#336699' '" + path + "'");
    workspace::Image im;
    im.path = path;
    im.views = {MakeView(0)};
    images.push_back(im);
  }
  const std::string file = WsDir() + "/three.lvw";
  ASSERT_TRUE(workspace::WriteFile(file, {}, images));
  // Deleted after the workspace is written, so the file still lists three images and ReadFile
  // returns three. The gap shows up only when the images are opened.
  std::filesystem::remove(images[1].path);
  std::vector<workspace::ToolWindow> tools;
  std::vector<workspace::Image> read;
  ASSERT_TRUE(workspace::ReadFile(file, tools, read));
  ASSERT_EQ(read.size(), 3u);
  std::vector<std::string> opened;
  std::vector<void *> docs;
  // RestoreImage returns null for the file that is gone, and the loop carries on with the next
  // one. Here the caller does the passing over.
  for (const workspace::Image &im : read)
    if (void *d = workspace::RestoreImage(im)) {
      opened.push_back(DocumentPathName(d));
      docs.push_back(d);
    }
  EXPECT_EQ(opened, (std::vector<std::string>{images[0].path, images[2].path}));
  // the state collected from a reopened window names its file and its rectangle
  ASSERT_FALSE(docs.empty());
  // The width 300 is that of MakeView(0), 320 - 20. That view has no rulers, so nothing is taken
  // off the window's size when it is collected.
  workspace::Image back = workspace::CollectImageState(docs[0], nullptr);
  EXPECT_EQ(back.path, images[0].path);
  ASSERT_EQ(back.views.size(), 1u);
  EXPECT_EQ(back.views[0].right - back.views[0].left, 300);
  for (void *d : docs) docwin::Close(static_cast<CLvex40Doc *>(d));
}

// ---- the commands through the program: the menus' keys, the Gadget dialog answered by the test

namespace {

CMainFrame *WsMain() { return App().m_mainFrame; }

// The null module means the running program, so this is the folder that holds the test binary. The
// tests expect "Workspaces" and "Selections" directly below it.
std::string WsBinFolder() {
  char self[1024] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  return std::filesystem::path(self).parent_path().string();
}

// Run at the start and the end of the command tests, because documents and tool windows belong to
// the one program object and would otherwise be counted by the next test. The final pump lets
// messages posted by the closing windows run out.
void WsCloseEverything() {
  WsMain()->ShowWindow(SW_SHOWNORMAL);  // the frame's menu bar and drops need it shown
  docwin::CloseAll();
  WsMain()->DestroyPaneDialogs();
  ShellTest::Pump();
}

// Types a name into the Gadget dialog's name field and presses Enter (the caption noted).
dialogscript::Step WsTypeName(std::string name, std::string *caption) {
  // The name is copied into the step, but the caption is written through the caller's pointer, so
  // the string has to outlive the script.
  return [name, caption](HWND dlg) {
    char text[64] = "";
    ::GetWindowTextA(dlg, text, sizeof text);
    *caption = text;
    // The edit field is a grandchild of the dialog: control 1001 inside control 1165. Asking the
    // dialog itself for 1001 would not find it, since GetDlgItem looks at direct children.
    HWND edit = ::GetDlgItem(::GetDlgItem(dlg, 1165), 1001);
    ASSERT_TRUE(edit);
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    // The whole text was selected just above, so typing replaces whatever name the dialog proposes
    // instead of adding to it.
    LvDriverType(name.c_str());
    LvDriverKeyPress(VK_RETURN);
  };
}

// A layered image of two layers written as a layered file, then closed.
std::string WsLayeredFile(std::string path) {
  // Returns the path, or an empty string if the document could not be made, given its second layer
  // or saved. The caller asserts on that before using the file.
  void *d = ShellTest::NewImage(40, 30, RGB(200, 220, 240));
  CLvex40Doc *doc = ImageDocument(d);
  // The tests run from left to right and stop at the first failure, so a null document is not
  // used. Closing below happens after a failed save too.
  if (!doc || !doc->DuplicateLayer(doc->GetActiveLayer()) || !doc->SaveToFile(path.c_str(), TRUE)) path.clear();
  if (d) App().CloseDocument(d);
  ShellTest::Pump();
  return path;
}

// Gives the views in the document's own order, which the tests rely on when they call the first
// window v[0] and the second v[1]. With no image document the list is empty.
std::vector<CLvex40View *> WsViewsOf(void *d) {
  std::vector<CLvex40View *> out;
  CLvex40Doc *doc = ImageDocument(d);
  POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr;
  while (pos)
    if (auto *v = dynamic_cast<CLvex40View *>(doc->GetNextView(pos))) out.push_back(v);
  return out;
}

// Accepts a match on either the document's path name or the one docwin reports, and returns null
// when no open document has the path.
void *WsDocOfPath(const std::string &path) {
  for (CLvex40Doc *d : docwin::Documents())
    if (std::string(LPCSTR(d->GetPathName())) == path || path == docwin::Path(d)) return d;
  return nullptr;
}

// GetSelection hands over a fragment that is deleted here once it is measured. Without a selection
// the rectangle stays all zero, so a width of 0 tells the caller that nothing is selected.
LVRECT WsSelectionBounds(void *d) {
  LVRECT r = {};
  FRAGMENT *f = ImageDocument(d) ? ImageDocument(d)->GetSelection() : nullptr;
  if (f) {
    GetFragmentBoundRect(f, &r);
    DeleteFragment(f);
  }
  return r;
}

// Walks the top-level windows and returns the first one the host knows as a pane dialog. The
// answer is unambiguous only while a single tool window is open, which is why the tests close
// leftovers first.
HWND WsToolWindow() {
  for (HWND w = ::GetWindow(::GetDesktopWindow(), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
    if (LVIsPaneDlgWindow(&App().m_site, w)) return w;
  return nullptr;
}

}  // namespace

// Builds a state that differs from the defaults in many places, saves it by keyboard, checks the
// file, and then restores it twice by different routes against the same expectations.
TEST(WorkspaceCommands, SavedByCtrlWAndReopenedByTheMenuAndTheRecentList) {
  CLvex40App &app = App();
  WsCloseEverything();
  // the selection files are named afresh: none of the names is taken
  const std::string selections = WsBinFolder() + "/Selections";
  std::filesystem::create_directories(selections);
  // Saving takes the first free selection name, so leftovers of an earlier run would shift the
  // expected "select" and "select1" to higher numbers.
  for (const auto &e : std::filesystem::directory_iterator(selections))
    if (e.path().filename().string().rfind("select", 0) == 0 && e.path().extension() == ".frg")
      std::filesystem::remove(e.path());
  const std::string layered = WsLayeredFile(WsDir() + "/wsa.lvd");
  ASSERT_FALSE(layered.empty());
  const std::string flat = WsDir() + "/wsb.png";
  ShellTest::Run("convert -size 24x16 xc:'#884422' '" + flat + "'");

  void *a = CLvex40DocManager::OpenImageFile(layered.c_str());
  void *b = CLvex40DocManager::OpenImageFile(flat.c_str());
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(docwin::NewWindow(a));
  std::vector<CLvex40View *> av = WsViewsOf(a);
  ASSERT_EQ(av.size(), 2u);
  CLvex40Doc *adoc = ImageDocument(a);
  ASSERT_EQ(adoc->Layers()->GetLayerCount(), 2);
  // Picks the layer that is not active now. If the saved layer number were ignored on reopening,
  // the file's own active layer could otherwise pass for a correct restore.
  const int layer = adoc->Layers()->GetLayerIndex(adoc->GetActiveLayer()) == 0 ? 1 : 0;
  adoc->SetActiveLayerByIndex(layer, FALSE, FALSE);
  // view 1: rulers in inches, 400 %, scrolled; view 2: grid and guides, snapping to neither, 50 %
  av[0]->OnViewCommand(32929);
  if (auto *f = dynamic_cast<CZelkoChildFrm *>(CWnd::FromHandle(::GetParent(av[0]->m_hWnd)))) f->SetRulerUnits(1);
  av[0]->SetZoom(400);
  ::MoveWindow(::GetParent(av[0]->m_hWnd), 10, 20, 140, 110, TRUE);
  av[0]->ScrollToPoint(30, 25);
  // The origin is read back because the view may hold the requested 30, 25 to its own scroll
  // range. Both the file and the reopened view are compared with what was really reached.
  const POINT scrolled = av[0]->ScrollOrigin();
  av[1]->SetShowGrid(TRUE);
  av[1]->SetShowGuides(TRUE);
  av[1]->m_snapGrid = 0;
  av[1]->m_snapGuides = 0;
  av[1]->SetZoom(50);
  ::MoveWindow(::GetParent(av[1]->m_hWnd), 200, 30, 180, 150, TRUE);
  // The figures are x, y, width and height. Two selections of different shape and size make it
  // visible if the images' selection files were swapped.
  const LVRECT ra = {3, 4, 10, 6}, rb = {1, 2, 5, 5};
  FRAGMENT *fa = CreateRectFrg(&ra, 0), *fb = CreateEllipticFrg(&rb, 0);
  adoc->SetSelection(fa, FALSE);
  ImageDocument(b)->SetSelection(fb, FALSE);
  DeleteFragment(fa);
  DeleteFragment(fb);
  // a tool window
  LVSITE *s = &app.m_site;
  // The tool is looked up by its registered name, and 0 would mean it is not registered. It is
  // then opened through the menu's command, the way a user would do it.
  const WORD tool = LVGetRegToolIDNumber(s, "Menu_Paned");
  ASSERT_NE(tool, 0);
  ASSERT_EQ(app.m_toolMenus->ExecuteCommand(app.m_toolMenus->CommandFromToolId(tool)), 1);
  ShellTest::Pump();
  HWND toolWnd = WsToolWindow();
  ASSERT_TRUE(toolWnd);
  ::SetWindowPos(toolWnd, nullptr, 333, 144, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // the second window of the first image is the active one
  ::SendMessageA(WsMain()->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(::GetParent(av[1]->m_hWnd)), 0);
  av[1]->Activate();
  ShellTest::Pump();
  // The "activate" keys checked below depend on this window being the active one, so a failed
  // activation stops the test here.
  ASSERT_EQ(app.m_activeImage, av[1]->m_hWnd);

  // Ctrl+W: the Gadget dialog names the file
  const std::string name = "wscmd" + std::to_string(getpid());
  // The process number in the name keeps parallel runs apart. A file left over under the same name
  // is removed next, so its existence later proves that this save wrote it.
  const std::string file = WsBinFolder() + "/Workspaces/" + name + ".lvw";
  std::filesystem::remove(file);
  std::string caption;
  LvClearMessageBoxes();
  {
    // The script has to be in place before the keys are sent, because the dialog comes up while
    // they are handled. No step left over afterwards proves that the dialog really appeared.
    dialogscript::Script script({WsTypeName(name, &caption)});
    ::SetForegroundWindow(WsMain()->m_hWnd);
    ::SetFocus(av[1]->m_hWnd);
    LvDriverKeyCombo(VK_CONTROL, 'W');
    ShellTest::Pump();
    EXPECT_EQ(script.Left(), 0u);
  }
  EXPECT_EQ(caption, "Save Workspace");
  EXPECT_EQ(LvGetMessageBoxCount(), 0) << "nothing was modified: no question";
  ASSERT_TRUE(std::filesystem::exists(file));

  // the file key by key, as crudini reads it
  struct Key {
    const char *section, *key;
    std::string value;
  } keys[] = {
      {"tools", "tool1", "Menu_Paned"},
      {"tool1", "show", "normal"},
      {"tool1", "x", "333"},
      {"tool1", "y", "144"},
      {"images", "image1", layered},
      {"images", "image2", flat},
      {"image1", "active_layer", std::to_string(layer)},
      {"image1", "views", "2"},
      {"image1", "selection", "select"},
      {"image2", "views", "1"},
      {"image2", "selection", "select1"},
      {"image1_view1", "activate", "no"},
      {"image1_view1", "show", "normal"},
      {"image1_view1", "x", "10"},
      {"image1_view1", "y", "20"},
      {"image1_view1", "cx", "125"},  // less the rulers' thickness
      {"image1_view1", "cy", "95"},
      {"image1_view1", "scale", "400%"},
      {"image1_view1", "scroll_pos", std::to_string(scrolled.x) + "," + std::to_string(scrolled.y)},
      {"image1_view1", "rulers", "yes"},
      {"image1_view1", "ruler_unit", "inch"},
      {"image1_view1", "grid", "hide"},
      {"image1_view2", "activate", "yes"},
      {"image1_view2", "x", "200"},
      {"image1_view2", "cx", "180"},
      {"image1_view2", "scale", "50%"},
      {"image1_view2", "rulers", "no"},
      {"image1_view2", "grid", "show"},
      {"image1_view2", "snap_to_grid", "no"},
      {"image1_view2", "guides", "show"},
      {"image1_view2", "snap_to_guides", "no"},
      {"image2_view1", "activate", "no"},
  };
  // The first window is 140 by 110 on the screen but is stored as 125 by 95: 15 is taken off each
  // way for its rulers. The second has none, so its width of 180 is stored unchanged.
  for (const Key &k : keys) EXPECT_EQ(Crudini(file, k.section, k.key), k.value) << k.section << "/" << k.key;
  // Saving also leaves the folder in the program's settings, with a trailing slash. The key is
  // spelt as the program writes it.
  EXPECT_EQ(Crudini(app.m_iniPath, "FILES", "DEFAULWORKSPACEDIR"), WsBinFolder() + "/Workspaces/");
  EXPECT_TRUE(std::filesystem::exists(selections + "/select.frg"));
  EXPECT_TRUE(std::filesystem::exists(selections + "/select1.frg"));
  ASSERT_TRUE(app.m_recentWorkspaces);
  // The newest workspace stands at index 0, which is the entry that command 57625 opens below.
  EXPECT_EQ(std::string(LPCSTR((*app.m_recentWorkspaces)[0])), file);

  // The same windows come back: through the File menu's "Open &Workspace..." while the images
  // are still open (they close without a question: nothing was changed), then, everything
  // closed, through the recent list's first entry
  for (int way = 0; way < 2; ++way) {
    // Names the route in any failure message, since both passes run through the same checks.
    SCOPED_TRACE(way == 0 ? "menu" : "recent list");
    if (way == 0) {
      dialogscript::Script script({WsTypeName(name, &caption)});
      ::SetForegroundWindow(WsMain()->m_hWnd);
      ::SetFocus(app.m_activeImage);
      // Alt+F opens the File menu and "w" picks the entry by its underlined letter, so the menu
      // text and its key are tested along with the command.
      LvDriverKeyCombo(VK_MENU, 'F');
      LvDriverType("w");
      ShellTest::Pump();
      EXPECT_EQ(script.Left(), 0u);
      EXPECT_EQ(caption, "Open Workspace");
      EXPECT_EQ(LvGetMessageBoxCount(), 0);
    } else {
      // Emptiness is asserted before the command, so the windows found afterwards can only come
      // from the reopening.
      WsCloseEverything();
      ASSERT_TRUE(docwin::Documents().empty());
      ASSERT_FALSE(WsToolWindow());
      WsMain()->SendMessage(WM_COMMAND, 57625, 0);
      ShellTest::Pump();
    }
    // On the menu route the old documents were still open, so exactly two also shows that they
    // were closed and not doubled.
    ASSERT_EQ(docwin::Documents().size(), 2u);
    // Documents are found by path, so these checks do not depend on the order in which the images
    // were opened.
    void *ra2 = WsDocOfPath(layered), *rb2 = WsDocOfPath(flat);
    ASSERT_TRUE(ra2 && rb2);
    std::vector<CLvex40View *> v = WsViewsOf(ra2);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(WsViewsOf(rb2).size(), 1u);
    EXPECT_EQ(v[0]->Percent(), 400);
    EXPECT_EQ(v[1]->Percent(), 50);
    EXPECT_EQ(v[0]->ScrollOrigin().x, scrolled.x);
    EXPECT_EQ(v[0]->ScrollOrigin().y, scrolled.y);
    EXPECT_TRUE(v[0]->m_showRulers);
    EXPECT_FALSE(v[0]->m_showGrid);
    EXPECT_TRUE(v[1]->m_showGrid);
    EXPECT_TRUE(v[1]->m_showGuides);
    EXPECT_FALSE(v[1]->m_snapGrid);
    RECT r1 = {}, r2 = {};
    ::GetWindowRect(::GetParent(v[0]->m_hWnd), &r1);
    ::GetWindowRect(::GetParent(v[1]->m_hWnd), &r2);
    // the window with rulers has its size back (the file holds it less the rulers)
    EXPECT_EQ(r1.right - r1.left, 140);
    EXPECT_EQ(r1.bottom - r1.top, 110);
    EXPECT_EQ(r2.right - r2.left, 180);
    EXPECT_EQ(r2.bottom - r2.top, 150);
    if (auto *f = dynamic_cast<CZelkoChildFrm *>(CWnd::FromHandle(::GetParent(v[0]->m_hWnd)))) {
      EXPECT_EQ(f->m_units, 1);
    }
    CLvex40Doc *d = ImageDocument(ra2);
    EXPECT_EQ(d->Layers()->GetLayerIndex(d->GetActiveLayer()), layer);
    // The rectangle is compared by position and size; for the ellipse its width of 5 is enough to
    // tell it from the other selection, which is 10 wide.
    LVRECT sa = WsSelectionBounds(ra2), sb = WsSelectionBounds(rb2);
    EXPECT_EQ(sa.x, ra.x);
    EXPECT_EQ(sa.y, ra.y);
    EXPECT_EQ(sa.width, ra.width);
    EXPECT_EQ(sb.width, rb.width);
    // The second window was active when the file was saved, so it has to be the active one again,
    // even though the other image is listed after it.
    EXPECT_EQ(app.m_activeImage, v[1]->m_hWnd);
    HWND t = WsToolWindow();
    ASSERT_TRUE(t);
    RECT tr = {};
    ::GetWindowRect(t, &tr);
    EXPECT_EQ(tr.left, 333);
    EXPECT_EQ(tr.top, 144);
  }
  EXPECT_EQ(std::string(LPCSTR((*app.m_recentWorkspaces)[0])), file);
  WsCloseEverything();
  std::filesystem::remove(file);
}

// Runs one program state through a chain of failures. The order matters: the document opened from
// the first drop stays open and serves the later checks.
TEST(WorkspaceCommands, BadFilesMissingImagesAndAWorkspaceDroppedOnTheFrame) {
  CLvex40App &app = App();
  WsCloseEverything();
  std::vector<std::string> paths;
  for (const char *n : {"wsbad1.png", "wsbad2.png", "wsbad3.png", "wsbad4.png"}) {
    paths.push_back(WsDir() + "/" + n);
    ShellTest::Run("convert -size 12x10 xc:'#224466' '" + paths.back() + "'");
  }
  std::filesystem::remove(paths[3]);  // a deleted image is passed over
  const std::string view = "min_x=0\nmin_y=0\nmax_x=0\nmax_y=0\nx=5\ny=6\ncx=150\ncy=120\nscroll_pos=0,0\n";
  const std::string file = WsDir() + "/bad.lvw";
  // a valid selection file beside the "Selections" folder: its name must not reach it
  const std::string sneaky = "wssneaky" + std::to_string(getpid());
  {
    const LVRECT r = {1, 1, 4, 4};
    FRAGMENT *f = CreateRectFrg(&r, 0);
    // The fragment is a good one, so if the reader did follow the name out of the folder, the
    // selection would appear and the check on its width would fail.
    ASSERT_TRUE(SaveSelectionToFile(f, (WsBinFolder() + "/" + sneaky + ".frg").c_str()));
    DeleteFragment(f);
  }
  // Written by hand because these values have to be wrong. Of the four images listed, the first is
  // the one that may open.
  std::ofstream(file) << "[images]\nimage1=" << paths[0] << "\nimage2=" << paths[1] << "\nimage3=" << paths[2]
                      << "\nimage4=" << paths[3] << "\n"
                      // zoom 0 is held to 1 %; a selection name leading out of "Selections" is not read
                      << "[image1]\nactive_layer=0\nviews=1\nselection=../" << sneaky << "\n[image1_view1]\n" << view
                      << "show=normal\nscale=0%\n"
                      // views 99 is held to 50, of which only one is there: the image fails
                      << "[image2]\nactive_layer=0\nviews=99\n[image2_view1]\n" << view << "show=normal\nscale=100%\n"
                      // no "show": the image fails
                      << "[image3]\nactive_layer=0\nviews=1\n[image3_view1]\n" << view << "scale=100%\n"
                      << "[image4]\nactive_layer=0\nviews=1\n[image4_view1]\n" << view << "show=normal\nscale=100%\n";
  // dropped on the main frame: the workspace opens, not an image
  CRect mdi;
  ::GetWindowRect(WsMain()->m_hWndMDIClient, &mdi);
  const char *files[] = {file.c_str()};
  // The point lies 20 pixels inside the MDI client, so the drop lands on the frame's work area.
  ASSERT_TRUE(LvDriverDropFiles(mdi.left + 20, mdi.top + 20, files, 1));
  ShellTest::Pump();
  ASSERT_EQ(docwin::Documents().size(), 1u);
  void *d = docwin::Documents()[0];
  EXPECT_EQ(std::string(docwin::Path(d)), paths[0]);
  ASSERT_EQ(WsViewsOf(d).size(), 1u);
  EXPECT_EQ(WsViewsOf(d)[0]->Percent(), 1);
  // Width 0 is what WsSelectionBounds gives for no selection, so the "../" name was not followed.
  // The bait file can be removed after this.
  EXPECT_EQ(WsSelectionBounds(d).width, 0);
  std::filesystem::remove(WsBinFolder() + "/" + sneaky + ".frg");
  // an image dropped on the frame opens as an image
  const char *image[] = {paths[1].c_str()};
  ASSERT_TRUE(LvDriverDropFiles(mdi.left + 30, mdi.top + 30, image, 1));
  ShellTest::Pump();
  ASSERT_EQ(docwin::Documents().size(), 2u);
  EXPECT_EQ(std::string(docwin::Path(docwin::Documents()[1])), paths[1]);
  App().CloseDocument(docwin::Documents()[1]);
  ShellTest::Pump();
  // The dropped workspace went to the head of the recent list, and the image dropped after it did
  // not take its place.
  EXPECT_EQ(std::string(LPCSTR((*app.m_recentWorkspaces)[0])), file);

  // a workspace that is gone: the warning with its name, nothing closes, the recent entry goes
  LvClearMessageBoxes();
  // Returns 0 and shows one warning, which names the workspace by its title: "gone", without
  // folder or extension. The open document must survive, so the file has to be tried before
  // anything is closed.
  EXPECT_EQ(app.OpenWorkspace((WsDir() + "/gone.lvw").c_str(), 1), 0);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box = {};
  ASSERT_TRUE(LvGetMessageBox(0, &box));
  EXPECT_STREQ(box.text, "Can't open workspace entry \"gone\".");
  EXPECT_EQ(docwin::Documents().size(), 1u);
  // The dead entry is added by hand, so that choosing it from the list can be tested. Afterwards
  // the former first entry has to be back at index 0.
  app.AddToRecentWorkspaces((WsDir() + "/gone.lvw").c_str());
  WsMain()->SendMessage(WM_COMMAND, 57625, 0);
  EXPECT_EQ(std::string(LPCSTR((*app.m_recentWorkspaces)[0])), file);

  // a modified image: the question before saving; Cancel writes nothing
  docwin::SetModified(d, 1);
  LvClearMessageBoxes();
  // The answer is queued before the call, because the question is asked and answered inside
  // SaveWorkspace.
  LvScriptMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(app.SaveWorkspace("", 1), 0);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  ASSERT_TRUE(LvGetMessageBox(0, &box));
  EXPECT_STREQ(box.text, "Save modified images before saving workspace?");
  // The mark is taken back so that the closing at the end has no modified image to ask about.
  docwin::SetModified(d, 0);

  // a file that cannot be made: host error 21 with the path, nothing written
  const std::string nowhere = WsDir() + "/no/such/folder/x.lvw";
  EXPECT_EQ(app.WriteWorkspaceFile(nowhere.c_str(), nullptr), 0);
  EXPECT_EQ(LVGetErrorCode(&app.m_site), 21);
  // The error code belongs to the shared site object, so it is cleared before later tests read it.
  LVResetError(&app.m_site);
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  WsCloseEverything();
}

// A window saved maximised comes back maximised as the main window shows one: its caption in
// the menu bar (the window fills the workspace without its own caption).
TEST(WorkspaceCommands, AMaximisedWindowComesBackMaximised) {
  CLvex40App &app = App();
  WsCloseEverything();
  const std::string flat = WsDir() + "/wsmax.png";
  ShellTest::Run("convert -size 30x20 xc:'#446688' '" + flat + "'");
  void *d = CLvex40DocManager::OpenImageFile(flat.c_str());
  ASSERT_TRUE(d);
  HWND mdi = WsMain()->m_hWndMDIClient;
  HWND view = docwin::ViewWindow(d);
  ::SendMessageA(mdi, WM_MDIMAXIMIZE, WPARAM(::GetParent(view)), 0);
  ShellTest::Pump();
  // The rectangle is measured while the window is maximised for real, and it serves as the
  // yardstick for the reopened one instead of fixed numbers.
  RECT wanted = {};
  ::GetWindowRect(::GetParent(view), &wanted);
  const std::string file = WsDir() + "/wsmax.lvw";
  // Written directly from the collected state, which leaves out the dialog and the selection
  // files; this test is about the window state alone.
  ASSERT_TRUE(workspace::WriteFile(file, {}, {workspace::CollectImageState(d, view)}));
  WsCloseEverything();
  ASSERT_EQ(app.OpenWorkspace(file.c_str(), 0), 1);
  ShellTest::Pump();
  void *again = WsDocOfPath(flat);
  ASSERT_TRUE(again);
  BOOL maximised = FALSE;
  // The message returns the active child window and writes its maximised state through the last
  // argument, so one call gives both facts.
  HWND active = HWND(::SendMessageA(mdi, WM_MDIGETACTIVE, 0, LPARAM(&maximised)));
  EXPECT_EQ(active, ::GetParent(docwin::ViewWindow(again)));
  EXPECT_TRUE(maximised);
  RECT got = {};
  ::GetWindowRect(active, &got);
  EXPECT_EQ(got.top, wanted.top) << "the window's own caption shows";
  EXPECT_EQ(got.bottom - got.top, wanted.bottom - wanted.top);
  WsCloseEverything();
}

// A workspace deep down folders (its path well past 255 bytes) is listed by its whole path and
// opens again from the recent list; its menu entry is its title.
TEST(WorkspaceCommands, ALongWorkspacePathOpensFromTheRecentList) {
  CLvex40App &app = App();
  WsCloseEverything();
  // No single folder name exceeds 100 bytes, since file systems commonly limit one name to 255;
  // the length comes from nesting. With the file name this adds 101 + 101 + 61 + 18 = 281 bytes to
  // WsDir().
  const std::string folder = WsDir() + "/" + std::string(100, 'd') + "/" + std::string(100, 'e') + "/" +
                             std::string(60, 'f');
  std::filesystem::create_directories(folder);
  const std::string picture = WsDir() + "/wslong.png";
  ShellTest::Run("convert -size 12x9 xc:'#345678' '" + picture + "'");
  void *d = CLvex40DocManager::OpenImageFile(picture.c_str());
  ASSERT_TRUE(d);
  ShellTest::Pump();
  const std::string file = folder + "/long-way-down.lvw";
  // Guards the premise: if the base folder's path were too short, the test would pass without
  // having tried a long path.
  ASSERT_GT(file.size(), 300u);
  ASSERT_TRUE(workspace::WriteFile(file, {}, {workspace::CollectImageState(d, docwin::ViewWindow(d))}));
  WsCloseEverything();
  ASSERT_EQ(app.OpenWorkspace(file.c_str(), 1), 1);
  ShellTest::Pump();
  ASSERT_TRUE(app.m_recentWorkspaces);
  EXPECT_EQ(std::string(LPCSTR((*app.m_recentWorkspaces)[0])), file);
  CString title;
  // The title is the file name without folder or extension, so the long path does not reach the
  // menu text.
  ASSERT_TRUE(app.m_recentWorkspaces->GetDisplayName(title, 0));
  EXPECT_STREQ(LPCSTR(title), "long-way-down");
  WsCloseEverything();
  // Cleared before the command, so the count below belongs to this opening. A path cut short on
  // the way would show up as a warning and an empty document list.
  LvClearMessageBoxes();
  WsMain()->SendMessage(WM_COMMAND, 57625, 0);
  ShellTest::Pump();
  EXPECT_EQ(LvGetMessageBoxCount(), 0) << "a warning about the workspace";
  ASSERT_EQ(docwin::Documents().size(), 1u);
  EXPECT_EQ(std::string(docwin::Path(docwin::Documents()[0])), picture);
  EXPECT_EQ(std::string(LPCSTR((*app.m_recentWorkspaces)[0])), file) << "the entry stays";
  WsCloseEverything();
  // Removing the outermost of the three long folders takes the nested ones and the workspace file
  // with it.
  std::filesystem::remove_all(WsDir() + "/" + std::string(100, 'd'));
}

TEST(WorkspaceCommands, RecentListMenuShowsFileTitles) {
  // A separate list with room for four names, so the program's own recent list is not touched.
  CRecentWSList list(0, "Recent Workspace File List", "File%d", 4);
  HMENU menu = ::CreatePopupMenu();
  ::AppendMenuA(menu, MF_STRING | MF_GRAYED, 57625, "Recent Workspace");
  // Filled in by hand with what the framework would set while updating a menu: the menu, the
  // command and the position of the placeholder.
  CCmdUI ui;
  ui.m_hMenu = menu;
  ui.m_nID = 57625;
  ui.m_nIndex = 0;
  ui.m_nIndexMax = 1;
  list.UpdateMenu(&ui);  // empty: the placeholder stays, greyed
  ASSERT_EQ(::GetMenuItemCount(menu), 1);
  EXPECT_TRUE(::GetMenuState(menu, 57625, MF_BYCOMMAND) & MF_GRAYED);
  list.Add("/w/one.lvw");
  list.Add("/w/a&b.lvw");
  // The same object has already been through one update, so the position is put back to the first
  // entry.
  ui.m_nIndex = 0;
  list.UpdateMenu(&ui);
  // Two names give two entries: the placeholder is replaced, not kept beside them.
  ASSERT_EQ(::GetMenuItemCount(menu), 2);
  char text[64] = "";
  ::GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
  // The name added last comes first. Its "&" is doubled because a single one in a menu text marks
  // the underlined letter and would vanish from the name.
  EXPECT_STREQ(text, "&1 a&&b");
  ::GetMenuStringA(menu, 1, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&2 one");
  // Commands run on from 57625, so the second entry is 57626. The number tells the program which
  // name was chosen.
  EXPECT_EQ(::GetMenuItemID(menu, 1), 57626u);
  ::DestroyMenu(menu);
}

// An untitled, modified image: the question before saving, OK, its Save As, then the workspace
// names it under its new path.
TEST(WorkspaceCommands, AnUntitledImageIsSavedAsBeforeTheWorkspace) {
  CLvex40App &app = App();
  WsCloseEverything();
  const std::string d = ShellTest::dir + "/wsuntitled";
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  // The Save As step gives a bare file name, so the default save folder decides where the image
  // lands; it is pointed at the empty folder made above.
  app.WriteProfileString("FILES", "DEFAULTSAVEDIR", d.c_str());
  auto *wa = new ZkWA2000::WA(16, 20, 10, nullptr, true);
  void *doc = app.CreateNewImage("wsuntitled", 0, wa, 1, 1);
  wa->Release();
  ASSERT_TRUE(doc);
  ShellTest::Pump();
  const std::string name = "wsuntitled" + std::to_string(getpid());
  const std::string file = WsBinFolder() + "/Workspaces/" + name + ".lvw";
  std::filesystem::remove(file);
  std::string caption;
  LvClearMessageBoxes();
  LvScriptMessageBoxAnswer(IDOK);
  {
    // The steps follow the expected order of the dialogs: first the image's Save As, then the name
    // of the workspace. No step left and no overrun mean that just these two were asked for.
    dialogscript::Script user({dlgscript::FileName("named-ws.png"), WsTypeName(name, &caption)});
    EXPECT_EQ(app.SaveWorkspace("", 1), 1);
    EXPECT_EQ(user.Left(), 0u);
    EXPECT_EQ(user.Overruns(), 0);
  }
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box = {};
  ASSERT_TRUE(LvGetMessageBox(0, &box));
  EXPECT_STREQ(box.text, "Save modified images before saving workspace?");
  EXPECT_EQ(caption, "Save Workspace");
  EXPECT_TRUE(std::filesystem::exists(d + "/named-ws.png"));
  // The workspace must hold the path the image was given moments before. Had the state been
  // collected before the Save As, there would have been no path to write.
  EXPECT_EQ(Crudini(file, "images", "image1"), d + "/named-ws.png");
  WsCloseEverything();
  std::filesystem::remove(file);
}

// The File menu's "Recent Workspaces" popup follows the list: greyed while it is empty or a
// transform runs.
TEST(WorkspaceCommands, RecentWorkspacesPopupIsGreyedWithoutEntries) {
  CLvex40App &app = App();
  ASSERT_TRUE(app.m_recentWorkspaces);
  CRecentWSList &list = *app.m_recentWorkspaces;
  // This test works on the program's own list, so its names are kept here and put back at the end.
  const std::vector<CString> kept = list.m_names;
  // A small menu built like the real one: the save command at position 0 and the popup at 1. The
  // popup hangs in the other menu, so destroying that one at the end destroys both.
  HMENU file = ::CreatePopupMenu(), sub = ::CreatePopupMenu();
  ::AppendMenuA(sub, MF_STRING, 57625, "Recent Workspace");
  ::AppendMenuA(file, MF_STRING, 33124, "Sa&ve Workspace...");
  ::AppendMenuA(file, MF_POPUP, UINT_PTR(sub), "Recent Workspaces");
  auto greyed = [&] {
    // The update is sent for the save command at position 0, but the state is read from the popup
    // at position 1, because the handler for the one also looks after the other.
    CCmdUI ui;
    ui.m_hMenu = file;
    ui.m_nID = 33124;
    ui.m_nIndex = 0;
    ui.m_nIndexMax = 2;
    app.OnUpdateSaveWorkspace(&ui);
    return (::GetMenuState(file, 1, MF_BYPOSITION) & MF_GRAYED) != 0;
  };
  // The names are blanked and the slots stay, so "empty" has to mean that no name is filled in,
  // not that the vector has no elements.
  for (CString &n : list.m_names) n.Empty();
  EXPECT_TRUE(greyed());
  list.Add("/w/some.lvw");
  EXPECT_FALSE(greyed());
  // The list still holds a name here, so the grey state can only come from the running transform.
  app.m_transform = 1;
  EXPECT_TRUE(greyed());
  app.m_transform = 0;
  list.m_names = kept;
  ::DestroyMenu(file);
}

// A document with two windows: a new picture reaches both (each makes its draw context again).
TEST(WorkspaceCommands, ANewPictureReachesEveryWindowOfTheDocument) {
  WsCloseEverything();
  const std::string path = WsDir() + "/wspicture.png";
  ShellTest::Run("convert -size 10x8 xc:'#123456' '" + path + "'");
  void *d = CLvex40DocManager::OpenImageFile(path.c_str());
  ASSERT_TRUE(d);
  ASSERT_TRUE(docwin::NewWindow(d));
  std::vector<CLvex40View *> v = WsViewsOf(d);
  ASSERT_EQ(v.size(), 2u);
  // a gamma of the old draw contexts' own: a new one takes the program's again
  const ZK_MG marked(7, 8, 9), program = v[0]->m_dc->GetMonitorGamma();
  // If the program's gamma were equal to the marker, the check at the end could not tell an old
  // draw context from a new one.
  ASSERT_NE(program.red, marked.red);
  for (CLvex40View *view : v) view->m_dc->SetMonitorGamma(marked);
  // The new picture has the same 10 by 8 size as the file, so the windows cannot owe their new
  // draw contexts to a change of size.
  auto *wa = new ZkWA2000::WA(16, 10, 8, nullptr, true);
  docwin::SetPicture(d, wa);
  wa->Release();
  // Both windows are checked, since refreshing the first alone would leave the second drawing with
  // its old context, still marked with a red of 7.
  for (CLvex40View *view : v) {
    ASSERT_TRUE(view->m_dc);
    EXPECT_EQ(view->m_dc->GetMonitorGamma().red, program.red);
  }
  WsCloseEverything();
}
