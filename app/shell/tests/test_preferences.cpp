// The Preferences sheet's pages: the memory percentage and undo depth held with message 10218,
// spacing held and converted by unit, the colour schemes written back, the tablet's checks; the
// undo limits of OK kept by the pictures open and those made afterwards.
#include "docopen.h"
#include "preferences.h"
#include "shelltest.h"

#include <dialogscript.h>
#include <lvex40doc.h>

namespace {
std::vector<std::string> g_boxes;
}

TEST(PreferencesSheet, PagesHoldAndConvertTheirValues) {
  AfxGetApp()->WriteProfileString("GuideColorScheme", "count", "21");
  PrefValues v;
  v.physicalMemory = uint64_t(8) << 30;
  v.gridUnit = 1;  // inches
  v.spacing = 2;
  v.tabletEnable = 0;
  CPreferences sheet(v, AfxGetMainWnd());
  ASSERT_TRUE(sheet.Create(AfxGetMainWnd(), WS_POPUP | WS_CAPTION));
  LvSetMessageBoxHandler(
      [](HWND, LPCSTR text, LPCSTR caption, UINT, void *) {
        g_boxes.push_back(std::string(caption ? caption : "") + ": " + (text ? text : ""));
        return IDOK;
      },
      nullptr);

  // General: 150 % is refused with the range 1 to 100 and becomes 100; the page is not left
  CGeneralPage &g = sheet.m_general;
  ASSERT_TRUE(g.m_hWnd);
  EXPECT_EQ(g.m_minPercent, 1);
  SetDlgItemTextA(g.m_hWnd, 1281, "150");
  EXPECT_FALSE(g.OnKillActive());
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Preferences: Please enter an integer between 1 and 100.");
  EXPECT_EQ(GetDlgItemInt(g.m_hWnd, 1281, nullptr, FALSE), 100u);
  EXPECT_EQ(v.memoryPercent, 100);
  SetDlgItemTextA(g.m_hWnd, 1222, "0");
  EXPECT_FALSE(g.TestValues());
  EXPECT_EQ(v.undoDepth, 1);
  EXPECT_TRUE(g.TestValues());
  char kb[64] = "";
  GetDlgItemTextA(g.m_hWnd, 1280, kb, sizeof kb);
  EXPECT_STREQ(kb, "8 388 608 KB");

  // Guides and Grid: 2 inches shown in centimetres is 5.08; 0.05 cm, below the least 0.1,
  // becomes 1
  ASSERT_TRUE(sheet.SetActivePage(1));
  CGuidGridPage &gg = sheet.m_guides;
  HWND units = GetDlgItem(gg.m_hWnd, 1177);
  SendMessageA(units, CB_SETCURSEL, 1, 0);  // "Cm"
  SendMessageA(gg.m_hWnd, WM_COMMAND, MAKEWPARAM(1177, CBN_SELCHANGE), LPARAM(units));
  char b[32] = "";
  GetDlgItemTextA(gg.m_hWnd, 1176, b, sizeof b);
  EXPECT_STREQ(b, "5.08");
  SetDlgItemTextA(gg.m_hWnd, 1176, "0.05");
  SendMessageA(gg.m_hWnd, WM_COMMAND, MAKEWPARAM(1176, EN_KILLFOCUS), 0);
  EXPECT_DOUBLE_EQ(v.spacing, 1.0);
  EXPECT_EQ(gg.m_guideSchemes.size(), prefs::BuiltInSchemes().size());  // count 21: the built-ins
  // the grid colour combo: "Custom", an empty entry, then the schemes; grey (131) is none of them
  EXPECT_EQ(SendDlgItemMessageA(gg.m_hWnd, 1173, CB_GETCURSEL, 0, 0), 0);

  // Appearance: the combo's positions and the program's unit codes
  for (int code : {0, 1, 2, 3}) EXPECT_EQ(RulerUnitFromCombo(RulerUnitToCombo(code)), code);
  EXPECT_EQ(RulerUnitToCombo(7), 0);

  // Tablet: disabled at the opening, the "Vary" checks stay disabled
  ASSERT_TRUE(sheet.SetActivePage(3));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet.m_tablet.m_hWnd, 1278)));
  CheckDlgButton(sheet.m_tablet.m_hWnd, 1277, BST_CHECKED);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet.m_tablet.m_hWnd, 1279)));

  sheet.DestroyWindow();
  LvSetMessageBoxHandler(nullptr, nullptr);
  // the built-in schemes written back when the page went
  EXPECT_EQ(std::string(AfxGetApp()->GetProfileString("GuideColorScheme", "count", "")),
            std::to_string(prefs::BuiltInSchemes().size()));
}

// The memory the program may use is the physical memory times the percentage / 100, taken
// whole before the division: 24 680 704 KB at 50 % is 12 340 352 KB, at 100 % all of it.
TEST(PreferencesSheet, UsableMemoryIsThePercentageOfTheWholePhysicalMemory) {
  struct Case {
    uint64_t kilobytes;
    const char *percent;
    const char *shown;
  } cases[] = {
      {24680704, "50", "12 340 352 KB"},
      {24680704, "100", "24 680 704 KB"},
      {24680704, "1", "246 807 KB"},
      {8388608, "25", "2 097 152 KB"},
  };
  for (const Case &c : cases) {
    PrefValues v;
    v.physicalMemory = c.kilobytes * 1024;
    v.tabletEnable = 0;
    CPreferences sheet(v, AfxGetMainWnd());
    ASSERT_TRUE(sheet.Create(AfxGetMainWnd(), WS_POPUP | WS_CAPTION));
    CGeneralPage &g = sheet.m_general;
    ASSERT_TRUE(g.m_hWnd);
    SetDlgItemTextA(g.m_hWnd, 1281, c.percent);
    SendMessageA(g.m_hWnd, WM_COMMAND, MAKEWPARAM(1281, EN_CHANGE), LPARAM(GetDlgItem(g.m_hWnd, 1281)));
    char kb[64] = "";
    GetDlgItemTextA(g.m_hWnd, 1283, kb, sizeof kb);
    EXPECT_STREQ(kb, c.shown) << c.kilobytes << " KB at " << c.percent << " %";
    sheet.DestroyWindow();
  }
}

// The Preferences commands: Ctrl+K opens the sheet on General; Cancel keeps the program's
// values, OK stores them; each command opens its own page.
TEST(PreferencesSheet, CommandsOpenTheirPageAndApplyOnOk) {
  CLvex40App &app = App();
  ASSERT_TRUE(app.m_mainFrame && app.m_mainFrame->m_hWnd);
  HWND main = app.m_mainFrame->m_hWnd;
  const int depth = app.m_createBackup;
  auto pageOf = [](HWND h) {
    auto *sheet = dynamic_cast<CPropertySheet *>(CWnd::FromHandlePermanent(h));
    return sheet ? sheet->GetActiveIndex() : -1;
  };
  auto typeDepth = [](HWND sheet, const char *text) {
    for (HWND c = ::GetWindow(sheet, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
      if (HWND e = ::GetDlgItem(c, 1222)) {
        ::SetDlgItemTextA(c, 1222, text);
        (void)e;
      }
  };
  const char *typed = depth == 37 ? "38" : "37";
  struct Case {
    bool ok;
    const char *what;
  };
  for (const Case &c : {Case{false, "Cancel"}, Case{true, "OK"}}) {
    SCOPED_TRACE(c.what);
    int page = -1;
    dialogscript::Script script({[&](HWND h) {
      page = pageOf(h);
      typeDepth(h, typed);
      ::PostMessageA(h, WM_COMMAND, c.ok ? IDOK : IDCANCEL, 0);
    }});
    ::SetForegroundWindow(main);
    ::SetFocus(main);
    LvDriverKeyCombo(VK_CONTROL, 'K');
    ShellTest::Pump();
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_EQ(script.Overruns(), 0);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(app.m_createBackup, c.ok ? atoi(typed) : depth);
  }
  app.m_createBackup = depth;

  const bool slices = WebOutputBuilt();
  // the page shown is the one the command names (the Tablet page last, after the Slices page)
  enum Shown { kGuides, kAppearance, kSlices, kTablet, kGeneral };
  struct PageCase {
    UINT command;
    int page;
    Shown shown;
  };
  for (const PageCase &c : {PageCase{32938, 1, kGuides}, PageCase{33084, 2, kAppearance},
                            PageCase{33087, slices ? 3 : 0, slices ? kSlices : kGeneral},
                            PageCase{33036, slices ? 4 : 3, kTablet}}) {
    SCOPED_TRACE(c.command);
    int page = -1;
    bool named = false;
    dialogscript::Script script({[&](HWND h) {
      page = pageOf(h);
      if (auto *sheet = dynamic_cast<CPreferences *>(CWnd::FromHandlePermanent(h))) {
        CPropertyPage *want[] = {&sheet->m_guides, &sheet->m_appearance, sheet->m_slices, &sheet->m_tablet,
                                 &sheet->m_general};
        named = sheet->GetActivePage() == want[c.shown];
      }
      ::PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
    }});
    ::PostMessageA(main, WM_COMMAND, c.command, 0);
    ShellTest::Pump();
    EXPECT_EQ(script.Overruns(), 0);
    EXPECT_EQ(page, c.page);
    EXPECT_TRUE(named) << "the sheet shows another page than the command's";
  }
}

// The undo limit ticked and a depth typed on General, then OK: a picture already open and one
// made afterwards both keep that many steps (the settings file holds the limit only once the
// program ends, so a new picture takes it from the program's options).
TEST(PreferencesSheet, UndoDepthOfOkReachesPicturesMadeAfterwards) {
  CLvex40App &app = App();
  ASSERT_TRUE(app.m_mainFrame && app.m_mainFrame->m_hWnd);
  HWND main = app.m_mainFrame->m_hWnd;
  const int depth = app.m_createBackup, limitOn = app.m_limitBackup;
  app.m_limitBackup = 0;  // the sheet opens with the limit off
  app.m_createBackup = 10;
  void *before = ShellTest::NewImage(20, 10);
  ASSERT_TRUE(before);
  dialogscript::Script script({[&](HWND h) {
    for (HWND c = ::GetWindow(h, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
      if (HWND box = ::GetDlgItem(c, 1284)) {
        ::CheckDlgButton(c, 1284, BST_CHECKED);
        ::SendMessageA(c, WM_COMMAND, MAKEWPARAM(1284, BN_CLICKED), LPARAM(box));
        ::SetDlgItemTextA(c, 1222, "3");
      }
    ::PostMessageA(h, WM_COMMAND, IDOK, 0);
  }});
  ::SetForegroundWindow(main);
  ::SetFocus(main);
  LvDriverKeyCombo(VK_CONTROL, 'K');
  ShellTest::Pump();
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(app.m_limitBackup, 1);
  EXPECT_EQ(app.m_createBackup, 3);
  void *after = ShellTest::NewImage(20, 10);
  ASSERT_TRUE(after);
  struct Case {
    void *doc;
    const char *what;
  };
  for (const Case &c : {Case{before, "open before OK"}, Case{after, "made after OK"}}) {
    SCOPED_TRACE(c.what);
    CLvex40Doc *image = ImageDocument(c.doc);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Backups().LimitOn(), 1);
    EXPECT_EQ(image->Backups().Limit(), 3);
    for (int i = 0; i < 6; ++i) image->CreateBackup("Flip Horizontal");
    EXPECT_EQ(image->Backups().UndoCount(), 3);
  }
  for (void *d : {before, after}) app.CloseDocument(d);
  ShellTest::Pump();
  app.m_createBackup = depth;
  app.m_limitBackup = limitOn;
}

// Guides, grid and ruler units show on the images as they change on their pages, before OK;
// Cancel puts the program's values of the opening back.
TEST(PreferencesSheet, GuidesGridAndRulersShowAtOnceAndCancelPutsThemBack) {
  CLvex40App &app = App();
  ASSERT_TRUE(app.m_mainFrame && app.m_mainFrame->m_hWnd);
  HWND main = app.m_mainFrame->m_hWnd;
  const int style = app.m_gridStyle, unit = app.m_rulersUnits;
  const int otherStyle = style == 0 ? 1 : 0, otherUnit = unit == 1 ? 2 : 1;
  auto choose = [](HWND page, int combo, int pos) {
    ::SendDlgItemMessageA(page, combo, CB_SETCURSEL, WPARAM(pos), 0);
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), LPARAM(::GetDlgItem(page, combo)));
  };
  int styleShown = -1, unitShown = -1;
  dialogscript::Script script({[&](HWND h) {
    auto *sheet = dynamic_cast<CPreferences *>(CWnd::FromHandlePermanent(h));
    ASSERT_TRUE(sheet);
    choose(sheet->m_guides.m_hWnd, 1174, otherStyle);  // the grid's style
    styleShown = app.m_gridStyle;
    ASSERT_TRUE(sheet->SetActivePage(&sheet->m_appearance));
    choose(sheet->m_appearance.m_hWnd, 1180, RulerUnitToCombo(otherUnit));
    unitShown = app.m_rulersUnits;
    ::PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
  }});
  ::PostMessageA(main, WM_COMMAND, 32938, 0);  // Guides and Grid
  ShellTest::Pump();
  EXPECT_EQ(script.Overruns(), 0);
  EXPECT_EQ(styleShown, otherStyle) << "the grid's style waited for OK";
  EXPECT_EQ(unitShown, otherUnit) << "the ruler unit waited for OK";
  EXPECT_EQ(app.m_gridStyle, style) << "Cancel kept the grid's style chosen";
  EXPECT_EQ(app.m_rulersUnits, unit) << "Cancel kept the ruler unit chosen";
}

// Guides and Grid: the colour wells and "Custom" open the Select Color window for their colour,
// whose answer (1468) becomes that colour, shown at once, with "Custom" in its list; the lists
// are the owner-drawn colour and line-style combos; the window goes with the page.
TEST(PreferencesSheet, GuideAndGridColoursComeFromTheSelectColorWindow) {
  LVSITE *s = &App().m_site;
  for (int guard = 0; guard < 8 && LVIsSelColorWindowOpened(s); ++guard) LVCloseSelColorWindow(s);
  PrefValues v;
  v.guideColor = RGB(38, 132, 251);
  v.gridColor = RGB(131, 131, 131);
  PrefValues shown;
  v.preview = [&shown](const PrefValues &p) { shown = p; };
  CPreferences sheet(v, AfxGetMainWnd());
  ASSERT_TRUE(sheet.Create(AfxGetMainWnd(), WS_POPUP | WS_CAPTION));
  ASSERT_TRUE(sheet.SetActivePage(1));
  CGuidGridPage &gg = sheet.m_guides;
  HWND page = gg.m_hWnd, grid = GetDlgItem(page, 1173), guides = GetDlgItem(page, 1171);

  // the lists draw themselves: colour swatches and sample lines
  for (int id : {1171, 1172, 1173, 1174})
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(page, id), GWL_STYLE) & CBS_OWNERDRAWFIXED) << id;
  EXPECT_TRUE(dynamic_cast<CGuideColorCB *>(CWnd::FromHandlePermanent(grid)));
  EXPECT_TRUE(dynamic_cast<CLinesStyleCB *>(CWnd::FromHandlePermanent(GetDlgItem(page, 1174))));
  ASSERT_FALSE(gg.m_gridSchemes.empty());
  const prefs::ColorScheme &first = gg.m_gridSchemes[0];
  const COLORREF scheme = RGB(first.red, first.green, first.blue);
  EXPECT_EQ(COLORREF(SendMessageA(grid, CB_GETITEMDATA, 2, 0)), scheme);
  EXPECT_EQ(SendDlgItemMessageA(page, 1174, CB_GETITEMDATA, 2, 0), 2);  // "Dots"
  HDC screen = GetDC(nullptr), dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 120, 20);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bm);
  DRAWITEMSTRUCT d = {};
  d.CtlType = ODT_COMBOBOX;
  d.CtlID = 1173;
  d.itemID = 2;
  d.itemAction = ODA_DRAWENTIRE;
  d.hwndItem = grid;
  d.hDC = dc;
  d.rcItem = {0, 0, 120, 16};
  d.itemData = ULONG_PTR(scheme);
  SendMessageA(page, WM_DRAWITEM, 1173, LPARAM(&d));
  EXPECT_EQ(GetPixel(dc, 8, 8), scheme) << "the scheme's entry has no swatch of its colour";
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  // the empty entry is a separator the selection moves past
  SendMessageA(grid, CB_SETCURSEL, 0, 0);
  SendMessageA(grid, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(SendMessageA(grid, CB_GETCURSEL, 0, 0), 2);

  // the wells show the colours; the grid's opens the Select Color window for the page
  EXPECT_EQ(GetSwatchColor(GetDlgItem(page, 1175)), RGB(38, 132, 251));
  EXPECT_EQ(GetSwatchColor(GetDlgItem(page, 1083)), RGB(131, 131, 131));
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(1083, BN_CLICKED), LPARAM(GetDlgItem(page, 1083)));
  EXPECT_TRUE(LVIsSelColorWindowOpened(s)) << "the grid's colour well opened no Select Color window";
  SendMessageA(page, 1468, 0, LPARAM(RGB(10, 200, 30)));
  EXPECT_EQ(v.gridColor, RGB(10, 200, 30));
  EXPECT_EQ(shown.gridColor, RGB(10, 200, 30)) << "the chosen grid colour waited for OK";
  EXPECT_EQ(v.guideColor, RGB(38, 132, 251));
  EXPECT_EQ(SendMessageA(grid, CB_GETCURSEL, 0, 0), 0) << "the grid's list does not show \"Custom\"";
  EXPECT_EQ(GetSwatchColor(GetDlgItem(page, 1083)), RGB(10, 200, 30));

  // "Custom" in the guides' list: the window edits the guides' colour
  SendMessageA(guides, CB_SETCURSEL, 0, 0);
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(1171, CBN_SELCHANGE), LPARAM(guides));
  SendMessageA(page, 1468, 0, LPARAM(RGB(250, 5, 6)));
  EXPECT_EQ(v.guideColor, RGB(250, 5, 6));
  EXPECT_EQ(v.gridColor, RGB(10, 200, 30));
  EXPECT_EQ(SendMessageA(guides, CB_GETCURSEL, 0, 0), 0);

  // the page's window goes with the page
  sheet.DestroyWindow();
  EXPECT_FALSE(LVIsSelColorWindowOpened(s)) << "the Select Color window the page opened stayed";

  // a window open before comes to the page with its colour, and goes back to the main window
  HWND main = AfxGetMainWnd()->m_hWnd;
  COLORREF back = 0;
  LVGetBackgroundColor(s, &back);
  HWND window = HWND(LVOpenSelColorWindow(s, INT_PTR(main), INT_PTR(main), INT_PTR(RGB(1, 2, 3))));
  if (!window) GTEST_SKIP() << "no Select Color window in this host";
  SetColorChoiceFlag(0);
  PrefValues again;
  again.gridColor = RGB(131, 131, 131);
  again.guideColor = RGB(40, 50, 60);
  CPreferences second(again, AfxGetMainWnd(), 1);
  ASSERT_TRUE(second.Create(AfxGetMainWnd(), WS_POPUP | WS_CAPTION));
  DWORD colour = 0;
  SendMessageA(window, 0x5B9, 0, LPARAM(&colour));
  EXPECT_EQ(COLORREF(colour), RGB(40, 50, 60)) << "the open window was not given the page's colour";
  second.DestroyWindow();
  EXPECT_TRUE(LVIsSelColorWindowOpened(s));
  SendMessageA(window, 0x5B9, 0, LPARAM(&colour));
  EXPECT_EQ(COLORREF(colour), back) << "the window did not go back with the application's colour";
  for (int guard = 0; guard < 8 && LVIsSelColorWindowOpened(s); ++guard) LVCloseSelColorWindow(s);
}

// F1 on a control of a page asks for the control's pop-up help with the control's help id from
// the page's template, owned by the control; without a help viewer the framework's message says
// that help could not start.
TEST(PreferencesSheet, F1OnAPageControlAsksForItsPopupHelp) {
  PrefValues v;
  v.physicalMemory = uint64_t(1) << 30;
  CPreferences sheet(v, AfxGetMainWnd());
  ASSERT_TRUE(sheet.Create(AfxGetMainWnd(), WS_POPUP | WS_CAPTION | WS_VISIBLE));
  LvSetMessageBoxHandler(
      [](HWND, LPCSTR text, LPCSTR, UINT, void *) {
        g_boxes.push_back(text ? text : "");
        return IDOK;
      },
      nullptr);
  struct Case {
    CPropertyPage *page;
    int control;
    DWORD helpId;
  } cases[] = {{&sheet.m_general, 1217, 0x80F804C1}, {&sheet.m_guides, 1176, 0x80D50498},
               {&sheet.m_appearance, 1180, 0x8122049C}, {&sheet.m_tablet, 1277, 0x810104FD},
               {sheet.m_slices, 1344, 0x81280540}};
  for (const Case &c : cases) {
    if (!c.page) continue;  // no web output in this build
    SCOPED_TRACE(c.control);
    ASSERT_TRUE(sheet.SetActivePage(c.page));
    HWND control = ::GetDlgItem(c.page->m_hWnd, c.control);
    ASSERT_TRUE(control);
    ::SetForegroundWindow(sheet.m_hWnd);
    ::SetFocus(control);
    ShellTest::Pump();
    LvClearHelpRequests();
    g_boxes.clear();
    LvDriverKeyPress(VK_F1);
    ShellTest::Pump();
    ASSERT_EQ(LvGetHelpRequestCount(), 1);
    LVHELPRECORD help{};
    LvGetHelpRequest(0, &help);
    EXPECT_EQ(help.command, UINT(HELP_WM_HELP));
    EXPECT_EQ(help.window, control);
    ASSERT_EQ(help.pairCount, 1);
    EXPECT_EQ(help.pairs[0][0], DWORD(c.control));
    EXPECT_EQ(help.pairs[0][1], c.helpId);
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"Unable to start Help."}));
  }
  sheet.DestroyWindow();
  LvSetMessageBoxHandler(nullptr, nullptr);
}
