// Style records: keys, defaults and validation; binding and the messages of the style
// protocol; the style manager window.
#include "dlgtest.h"

// The profile section and the key names are pinned here as well as the numbers, because a style
// record only survives a restart if load and save agree on both.
TEST(StyleData, DefaultsAndKeys) {
  Site s("styledefaults");
  PenStyleData pen;
  // A result of 0 means that no stored value had to be corrected. The record is filled all the
  // same, as the checks below show.
  EXPECT_EQ(LoadStyleData(s.data, STYLE_PEN, &pen, "DefaultStyle"), 0);
  EXPECT_EQ(pen.width, 11);
  EXPECT_EQ(pen.smoothEdge, 1);
  EXPECT_EQ(pen.percentEdge[3], 300);
  EXPECT_EQ(pen.percentDensity[2], 75);
  MagicWandStyleData wand;
  LoadStyleData(s.data, STYLE_MAGICWAND, &wand, "DefaultStyle");
  EXPECT_EQ(wand.tolerance, 35);
  EXPECT_EQ(wand.components, 65535);
  EXPECT_EQ(wand.colorModel, 1);
  SmartSelStyleData smart;
  LoadStyleData(s.data, STYLE_SMARTSEL, &smart, "DefaultStyle");
  EXPECT_EQ(smart.radius, 5);
  EXPECT_EQ(smart.contrast, 34);
  EXPECT_EQ(smart.segment, 10);

  EdgeStyleData edge;
  LoadStyleData(s.data, STYLE_EDGE, &edge, "DefaultStyle");
  // Only this field is altered between load and save. The 7 therefore proves that the change was
  // written, while the 80 and 5 further down are loaded defaults that made the trip unchanged.
  edge.insertLogic = 7;
  SaveStyleData(s.data, STYLE_EDGE, &edge, "Selection Tool");
  // Keys are matched letter for letter, "InserlLogic" included, so a spelling changed in the
  // library alone fails here.
  EXPECT_EQ(s.Profile("Selection Tool/InserlLogic"), 7);
  EXPECT_EQ(s.Profile("Selection Tool/EdgePercentDensity3"), 80);
  EXPECT_EQ(s.Profile("Selection Tool/EdgePercentEdge1"), 5);
  // invalid kinds change nothing
  EXPECT_EQ(LoadStyleData(s.data, 6, &edge, "x"), 0);
  // Kinds run from 0 to 5, so 6 and -1 lie just past either end. For a load, the 0 is also what an
  // uncorrected record returns, so the result alone does not tell a caller which happened.
  EXPECT_EQ(SaveStyleData(s.data, -1, &edge, "x"), 0);
}

// Each case goes in and out through the settings: values are stored under "T", loaded, saved under
// "OUT" and compared by key. A new rule can thus be added as one row, without touching the
// record's fields.
TEST(StyleData, ValidationTable) {
  Site s("stylevalid");
  struct Case {
    const char *what;
    int kind;
    std::vector<std::pair<const char *, int>> stored;  // settings values
    std::vector<std::pair<const char *, int>> expect;  // values after loading
    // What LoadStyleData must return: 1 when validation corrected something. The insert logic row
    // is the exception, since 11 turns into 0 and the result stays 0.
    int changed;
  };
  // Bad values are handled in two ways. Some go to the nearest limit, as tolerance 150 to 100 or
  // smart width 1 to 2; others fall back to a fixed value, as fading 101 to 0 or pen width 0 to
  // 11. "pixel units kept" stores no DefUseSmoothEdge, so it also relies on that setting being on
  // by default.
  const std::vector<Case> cases = {
      {"custom shape reset", 0, {{"PenIsCustomShape", 1}, {"PenStdShape", 4}}, {{"PenIsCustomShape", 0}, {"PenStdShape", 0}}, 1},
      {"width 4 becomes custom", 0, {{"PenWidth", 4}, {"PenIsCustomWidth", 0}}, {{"PenWidth", 4}, {"PenIsCustomWidth", 1}}, 1},
      {"width 0 back to 11", 0, {{"PenWidth", 0}, {"PenIsCustomWidth", 1}}, {{"PenWidth", 11}, {"PenIsCustomWidth", 0}}, 1},
      {"fading out of range", 0, {{"PenFading", 101}}, {{"PenFading", 0}}, 1},
      {"insert logic not a change", 0, {{"InserlLogic", 11}}, {{"InserlLogic", 0}}, 0},
      {"pixel units need smooth edge", 0, {{"DefEdgeUnits", 1}, {"DefUseSmoothEdge", 0}}, {{"DefEdgeUnits", 0}}, 1},
      {"pixel units kept", 0, {{"DefEdgeUnits", 1}}, {{"DefEdgeUnits", 1}}, 0},
      {"density 250 to 100", 0, {{"PenPercentDensity1", 250}}, {{"PenPercentDensity1", 100}}, 1},
      {"edge 300 kept", 2, {{"EdgePercentEdge2", 300}}, {{"EdgePercentEdge2", 300}}, 0},
      {"level 7", 2, {{"DefDensityValue", 7}}, {{"DefDensityValue", 0}}, 1},
      {"dash forces width 1", 1, {{"LineShape", 2}, {"LineWidth", 5}}, {{"LineWidth", 1}, {"LineIsCustomWidth", 0}}, 1},
      {"line shape 5", 1, {{"LineShape", 5}}, {{"LineShape", 0}}, 1},
      {"tolerance clamped", 3, {{"MagicTolerance", 150}, {"MagicColorModel", 2}}, {{"MagicTolerance", 100}, {"MagicColorModel", 0}}, 1},
      {"art text 36 clamped to the last style", 4, {{"ArtTextStyle", 36}}, {{"ArtTextStyle", 35}}, 1},
      {"smart clamps", 5, {{"SmartWidth", 1}, {"SmartContrast", 0}, {"SmartFreg", 21}}, {{"SmartWidth", 2}, {"SmartContrast", 1}, {"SmartFreg", 20}}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, keys stored for one case, and its "OUT" results, would still be there for the
    // next one.
    s.host.profile.clear();
    for (auto &kv : c.stored) s.host.profile[std::string("T/") + kv.first] = std::to_string(kv.second);
    // One untyped buffer serves all six kinds, so it must hold the largest record. A record that
    // grows past 60 bytes needs a larger buffer here.
    BYTE rec[60] = {};
    EXPECT_EQ(LoadStyleData(s.data, c.kind, rec, "T"), c.changed);
    SaveStyleData(s.data, c.kind, rec, "OUT");
    for (auto &kv : c.expect) EXPECT_EQ(s.Profile(std::string("OUT/") + kv.first), kv.second) << kv.first;
  }
}

TEST(StyleBinding, ReleaseAndCommonForAll) {
  Site s("stylebind");
  Log().clear();
  HWND a = MakeRecorder(), b = MakeRecorder();
  PenStyleData pa = {}, pb = {};
  LoadStyleData(s.data, STYLE_PEN, &pa, "DefaultStyle");
  pb = pa;
  // The two widths act as markers: reading 5 or 7 later tells whose record is meant.
  pa.width = 5, pb.width = 7;
  EXPECT_EQ(BindStyleDlg(s.data, STYLE_PEN, a, &pa, 0), 0);  // manager not open
  ASSERT_EQ(OpenStyleDlg(s.data, STYLE_PEN), 1);
  EXPECT_EQ(BindStyleDlg(s.data, STYLE_PEN, a, &pa, 0), 1);
  EXPECT_EQ(BindStyleDlg(s.data, STYLE_PEN, a, &pa, 0), 1);  // the same window again: nothing
  EXPECT_EQ(Count(a, WM_STYLE_RELEASE), 0);
  EXPECT_EQ(BindStyleDlg(s.data, STYLE_PEN, b, &pb, 0), 1);
  ASSERT_EQ(Count(a, WM_STYLE_RELEASE), 1);
  // The release message carries the window that takes over, here b. Reading the last log entry
  // works because binding b sends a nothing further after it.
  EXPECT_EQ(Log().back().lParam, reinterpret_cast<LPARAM>(b));
  EXPECT_EQ(GetStyleMasterWnd(s.data, STYLE_PEN), b);
  EXPECT_EQ(reinterpret_cast<PenStyleData *>(s.data->slots[STYLE_PEN].record)->width, 7);
  // binding copies exactly the record's size
  BYTE big[64];
  // The bytes behind the line record stay 0x55 while the slot is cleared to 0. If binding copied
  // too much, byte 16, the first one past the record, would read 0x55.
  memset(big, 0x55, sizeof big);
  LineStyleData line = {0, 1, 0, 3};
  memcpy(big, &line, sizeof line);
  memset(s.data->slots[STYLE_LINE].record, 0, 60);
  BindStyleDlg(s.data, STYLE_LINE, a, big, 0);
  EXPECT_EQ(s.data->slots[STYLE_LINE].record[16], 0);
  // common for all: the page's record goes to the tool (sent only while a page exists)
  ASSERT_EQ(ShowStyleDlg(s.data, STYLE_PEN), 1);
  // With this flag the copying turns round: a offers a record of width 5, but the slot keeps its 7
  // and a is sent that one.
  s.data->slots[STYLE_PEN].commonForAll = 1;
  Log().clear();
  EXPECT_EQ(BindStyleDlg(s.data, STYLE_PEN, a, &pa, 0), 1);
  ASSERT_EQ(Count(a, WM_STYLE_CHANGED), 1);
  // The log holds only the pointer from the message, so the record must be read while the slot
  // still exists, before the close below.
  EXPECT_EQ(reinterpret_cast<const PenStyleData *>(Log().back().lParam)->width, 7);
  // Closing sends release messages to the bound windows, so it comes before they are destroyed.
  CloseStyleDlg(s.data, STYLE_PEN);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(StyleManager, TabsTitlesPlacementAndRelease) {
  int bpp, w, h, dx, dy;
  BOOL pal;
  LvGetDisplayDescription(&bpp, &pal, &dx, &dy, &w, &h);
  // The placement checked below depends on the screen size, so a known 1024 x 768 is set and the
  // former description is put back at the end.
  LvSetDisplayDescription(24, FALSE, 96, 96, 1024, 768);
  Site s("stylemgr");
  s.host.profile["DefaultStyle/StyleX"] = "5000";
  s.host.profile["DefaultStyle/StyleY"] = "-20";
  Log().clear();
  HWND tool = MakeRecorder();
  ASSERT_EQ(OpenStyleDlg(s.data, STYLE_PEN), 1);
  // Opening only counts a user and loads the records; the window itself is made by the first show.
  EXPECT_EQ(IsStyleMngDlgOpen(s.data), 0);
  PenStyleData pen;
  LoadStyleData(s.data, STYLE_PEN, &pen, "DefaultStyle");
  BindStyleDlg(s.data, STYLE_PEN, tool, &pen, 0);
  // Binding a slot to its own record makes the tool its owner without changing any value. The tool
  // now owns two kinds, which the release count at the end needs.
  BindStyleDlg(s.data, STYLE_EDGE, tool, s.data->slots[STYLE_EDGE].record, 0);
  ASSERT_EQ(ShowStyleDlg(s.data, STYLE_PEN), 1);
  HWND win = GetStyleMngDlg(s.data);
  ASSERT_TRUE(IsWindow(win));
  char title[128] = {};
  GetWindowTextA(win, title, sizeof title);
  EXPECT_STREQ(title, "Selection Attributes - Pen");
  EXPECT_EQ(Count(tool, WM_STYLE_ACTIVATE), 1);
  RECT r;
  GetWindowRect(win, &r);
  // The stored position (5000,-20) is off the screen. The left edge is held 10 pixels short of the
  // right border, 1024 - 10 = 1014, and the top is raised to 0.
  EXPECT_EQ(r.left, 1014);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(GetWindow(win, GW_OWNER), s.host.mainWnd);
  EXPECT_EQ(SendMessageA(win, WM_DLGHELPCONTEXT, 0, 0), 0x20071);  // the dialog result
  HWND tab = GetDlgItem(win, 10000);
  EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 6);
  // Tab order is not kind order: Pen is tab 3, Line tab 1 and Edge/Density tab 0.
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 3);
  // a click on the "Line" tab brings its page to the front; a move is written back
  SetWindowPos(win, nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(s.Profile("DefaultStyle/StyleX"), 20);
  EXPECT_EQ(s.Profile("DefaultStyle/StyleY"), 30);
  RECT tr = {};
  SendMessageA(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tr));
  POINT tp = {(tr.left + tr.right) / 2, (tr.top + tr.bottom) / 2};
  ClientToScreen(tab, &tp);
  LvDriverClick(tp.x, tp.y);
  Pump();
  GetWindowTextA(win, title, sizeof title);
  EXPECT_STREQ(title, "Selection Attributes - Line");
  EXPECT_TRUE(IsWindowVisible(s.data->slots[STYLE_LINE].page));
  // any other kind shows the first tab
  EXPECT_EQ(ShowStylePageDlg(s.data, 7), 1);
  GetWindowTextA(win, title, sizeof title);
  EXPECT_STREQ(title, "Selection Attributes - Edge/Density");
  EXPECT_TRUE(IsWindowVisible(s.data->slots[STYLE_EDGE].page));
  EXPECT_FALSE(IsWindowVisible(s.data->slots[STYLE_PEN].page));
  // a second open keeps the records; one close keeps the window
  reinterpret_cast<PenStyleData *>(s.data->slots[STYLE_PEN].record)->width = 9;
  // Both open calls feed one count, now 2. The first close takes it to 1 and the second to 0,
  // which destroys the window and saves the records. Reloading on this open would lose the 9.
  OpenStyleMngDlg(s.data);
  EXPECT_EQ(reinterpret_cast<PenStyleData *>(s.data->slots[STYLE_PEN].record)->width, 9);
  CloseStylePageDlg(s.data);
  EXPECT_TRUE(IsWindow(win));
  Log().clear();
  CloseStyleDlg(s.data, STYLE_PEN);
  EXPECT_FALSE(IsWindow(win));
  EXPECT_EQ(Count(tool, WM_STYLE_RELEASE), 1);  // one window owning two kinds hears it once
  EXPECT_EQ(s.Profile("DefaultStyle/PenWidth"), 9);
  EXPECT_EQ(s.Profile("SELATTRIB/minimize"), 0);
  CloseStylePageDlg(s.data);  // more closes than opens: harmless
  EXPECT_EQ(ShowStyleDlg(s.data, STYLE_PEN), 0);
  DestroyWindow(tool);
  LvSetDisplayDescription(bpp, pal, dx, dy, w, h);
}

TEST(StylePages, EdgeChangesPostToTheImageWindowAndLinePageRules) {
  Site s("stylepages");
  HWND image = MakeRecorder(), tool = MakeRecorder();
  static HWND s_image;
  s_image = image;
  // The host table takes plain function pointers, so the lambda may capture nothing and reads a
  // static instead. It does so at each call, which lets the test take the image window away later.
  s.host.tables[LVIF_A][5] = reinterpret_cast<void *>(+[](LVHOSTINTERFACE *) { return s_image; });
  OpenStyleMngDlg(s.data);
  BindStyleDlg(s.data, STYLE_EDGE, tool, s.data->slots[STYLE_EDGE].record, 0);
  ASSERT_EQ(ShowStyleDlg(s.data, STYLE_EDGE), 1);
  HWND edge = s.data->slots[STYLE_EDGE].page;
  Log().clear();
  POINT p = LvDriverCenter(GetDlgItem(edge, 102));  // "R&andom"
  LvDriverClick(p.x, p.y);
  Pump();
  EXPECT_EQ(reinterpret_cast<EdgeStyleData *>(s.data->slots[STYLE_EDGE].record)->random, 1);
  EXPECT_EQ(Count(tool, WM_STYLE_CHANGED), 1);
  EXPECT_EQ(Count(image, WM_VIEW_SMOOTHEDGE), 1);
  // no image window: nothing posted
  s_image = nullptr;
  p = LvDriverCenter(GetDlgItem(edge, 103));
  LvDriverClick(p.x, p.y);
  Pump();
  // The log was not cleared, so an unchanged total of 1 means the second click added nothing.
  EXPECT_EQ(Count(image, WM_VIEW_SMOOTHEDGE), 1);

  // line page: choosing width 5 in the list turns a dashed line solid
  LineStyleData line = {2, 0, 0, 1};
  BindStyleDlg(s.data, STYLE_LINE, tool, &line, 0);
  ShowStyleDlg(s.data, STYLE_LINE);
  HWND page = s.data->slots[STYLE_LINE].page;
  HWND widths = GetDlgItem(page, 112);
  ASSERT_TRUE(widths);
  RECT r;
  GetClientRect(widths, &r);
  // A cell is a sixth of the width, so the third one's middle is 2.5/6 = 5/12. In a list 120 wide
  // that is x = 50, within the cell from 40 to 59.
  POINT cell = {r.right * 5 / 12, r.bottom / 2};  // third of six cells: width 5
  ClientToScreen(widths, &cell);
  LvDriverClick(cell.x, cell.y);
  Pump();
  const LineStyleData *now = reinterpret_cast<LineStyleData *>(s.data->slots[STYLE_LINE].record);
  EXPECT_EQ(now->width, 5);
  // Loading settles a dashed line with width 5 by forcing the width to 1. On the page the user's
  // latest choice wins, so the width stays and the shape gives way.
  EXPECT_EQ(now->shape, 0);

  // pen page: a width of 4 shows 3 in the standard list
  PenStyleData pen;
  LoadStyleData(s.data, STYLE_PEN, &pen, "none");
  pen.width = 4;
  BindStyleDlg(s.data, STYLE_PEN, tool, &pen, 0);
  ShowStyleDlg(s.data, STYLE_PEN);
  HWND penPage = s.data->slots[STYLE_PEN].page;
  EXPECT_EQ(SendDlgItemMessageA(penPage, 112, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(IsDlgButtonChecked(penPage, 110), BST_CHECKED);
  char text[16] = {};
  GetDlgItemTextA(penPage, 113, text, sizeof text);
  EXPECT_STREQ(text, "4");

  // art text: style 13 selects item 8, item 7 stands for style 7
  ArtTextStyleData art = {13};
  BindStyleDlg(s.data, STYLE_ARTTEXT, tool, &art, 0);
  CloseStylePageDlg(s.data);
  OpenStyleMngDlg(s.data);
  // The close above was the last one, so the owner was released and the page destroyed. Binding
  // again before the show lets the new page start from style 13.
  BindStyleDlg(s.data, STYLE_ARTTEXT, tool, &art, 0);
  ShowStyleDlg(s.data, STYLE_ARTTEXT);
  HWND lv = GetDlgItem(s.data->slots[STYLE_ARTTEXT].page, 1024);
  EXPECT_EQ(SendMessageA(lv, LVM_GETITEMSTATE, 8, LVIS_SELECTED) & LVIS_SELECTED, UINT(LVIS_SELECTED));
  LVITEMA st = {};
  st.stateMask = st.state = LVIS_SELECTED | LVIS_FOCUSED;
  // Setting the state by message makes the list view notify its parent as a click would, and the
  // page stores the style from that.
  SendMessageA(lv, LVM_SETITEMSTATE, 7, reinterpret_cast<LPARAM>(&st));
  EXPECT_EQ(reinterpret_cast<ArtTextStyleData *>(s.data->slots[STYLE_ARTTEXT].record)->style, 7);
  CloseStylePageDlg(s.data);
  DestroyWindow(image);
  DestroyWindow(tool);
}

TEST(StylePages, WandSmartAndRestrictedPen) {
  Site s("stylemore");
  HWND tool = MakeRecorder();
  OpenStyleMngDlg(s.data);
  MagicWandStyleData wand = {1, 95, 1, 8};
  BindStyleDlg(s.data, STYLE_MAGICWAND, tool, &wand, 0);
  ASSERT_EQ(ShowStyleDlg(s.data, STYLE_MAGICWAND), 1);
  HWND page = s.data->slots[STYLE_MAGICWAND].page;
  char text[16] = {};
  GetDlgItemTextA(page, 108, text, sizeof text);
  EXPECT_STREQ(text, "H");  // the HSV model labels its components H, S, V
  EXPECT_EQ(IsDlgButtonChecked(page, 108), BST_CHECKED);
  Log().clear();
  SendMessageA(page, WM_HSCROLL, SB_PAGERIGHT, reinterpret_cast<LPARAM>(GetDlgItem(page, 103)));
  // The start value is 95, so a page step to the right stops at the upper limit of 100.
  EXPECT_EQ(reinterpret_cast<MagicWandStyleData *>(s.data->slots[STYLE_MAGICWAND].record)->tolerance, 100);
  GetDlgItemTextA(page, 104, text, sizeof text);
  EXPECT_STREQ(text, "100");
  EXPECT_EQ(Count(tool, WM_STYLE_CHANGED), 1);
  // While the thumb is dragged, the high word of wParam holds the position, so 40 is taken as it
  // is.
  SendMessageA(page, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 40), reinterpret_cast<LPARAM>(GetDlgItem(page, 103)));
  EXPECT_EQ(reinterpret_cast<MagicWandStyleData *>(s.data->slots[STYLE_MAGICWAND].record)->tolerance, 40);

  // smart selection: typing goes straight in, leaving the edit validates and notifies
  ShowStyleDlg(s.data, STYLE_SMARTSEL);
  BindStyleDlg(s.data, STYLE_SMARTSEL, tool, s.data->slots[STYLE_SMARTSEL].record, 0);
  HWND smart = s.data->slots[STYLE_SMARTSEL].page;
  Log().clear();
  SetDlgItemTextA(smart, 1025, "50");
  // Setting the text raises the edit's change notification at once, so the record briefly holds
  // 50, which is out of range. Only leaving the field brings it to 20 and tells the tool.
  EXPECT_EQ(reinterpret_cast<SmartSelStyleData *>(s.data->slots[STYLE_SMARTSEL].record)->radius, 50);
  EXPECT_EQ(Count(tool, WM_STYLE_CHANGED), 0);
  SendMessageA(smart, WM_COMMAND, MAKEWPARAM(1025, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(smart, 1025)));
  GetDlgItemTextA(smart, 1025, text, sizeof text);
  EXPECT_STREQ(text, "20");
  EXPECT_EQ(Count(tool, WM_STYLE_CHANGED), 1);
  // the integer edit steps with Up and Down inside the range 1135 gave it (2..20)
  HWND radius = GetDlgItem(smart, 1025);
  // Driver keys go to the window with the focus, so without this the edit would not see them.
  SetFocus(radius);
  LvDriverKeyPress(VK_UP);
  Pump();
  GetDlgItemTextA(smart, 1025, text, sizeof text);
  EXPECT_STREQ(text, "20");
  SetDlgItemTextA(smart, 1025, "3");
  LvDriverKeyPress(VK_DOWN);
  LvDriverKeyPress(VK_DOWN);
  // From 3 the first Down gives 2 and the second has no effect, as 2 is the lower limit.
  Pump();
  GetDlgItemTextA(smart, 1025, text, sizeof text);
  EXPECT_STREQ(text, "2");

  // a restricted owner tool: two shapes, no fading, no density levels
  ShowStyleDlg(s.data, STYLE_PEN);
  HWND pen = s.data->slots[STYLE_PEN].page;
  EXPECT_EQ(SetStyleOwnerTool(s.data, STYLE_LINE, 1), 0);
  EXPECT_EQ(SetStyleOwnerTool(s.data, STYLE_PEN, 1), 1);
  EXPECT_EQ(SendDlgItemMessageA(pen, 104, CB_GETCOUNT, 0, 0), 2);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(pen, 118)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(pen, 119)));
  SetStyleOwnerTool(s.data, STYLE_PEN, 0);
  EXPECT_EQ(SendDlgItemMessageA(pen, 104, CB_GETCOUNT, 0, 0), 6);

  // another active frame: the next show makes the window again under it, masters released
  HWND win = GetStyleMngDlg(s.data);
  static HWND s_frame;
  s_frame = MakeRecorder();
  s.host.tables[LVIF_A][3] = reinterpret_cast<void *>(+[](LVHOSTINTERFACE *) { return s_frame; });
  Log().clear();
  ASSERT_EQ(ShowStyleDlg(s.data, STYLE_PEN), 1);
  EXPECT_FALSE(IsWindow(win));
  EXPECT_EQ(GetWindow(GetStyleMngDlg(s.data), GW_OWNER), s_frame);
  // The tool owned both the wand and the smart selection, yet it hears one release, as on a normal
  // close.
  EXPECT_EQ(Count(tool, WM_STYLE_RELEASE), 1);
  CloseStylePageDlg(s.data);
  // The manager window is owned by this frame, and Windows destroys owned windows with their
  // owner, so the manager is closed first.
  DestroyWindow(s_frame);
  DestroyWindow(tool);
}
