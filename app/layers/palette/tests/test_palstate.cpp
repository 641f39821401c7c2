// The palette's opacity controls, locks, buttons and settings.
#include "palfixture.h"

namespace {

using PaletteState = PalFixture;

// Return applies a value to the layer and rewrites the text with its percent sign, but records no
// statement; Tab, which leaves the edit, does. Out of range input is clamped, 250 to 100, and text
// without a number counts as the lowest value, 1.
TEST_F(PaletteState, TypedOpacityIsClampedAndOnlyLeavingTheEditRecordsIt) {
  CLvex40Doc *d = Doc(2);
  d->Layers()->GetLayerAt(1)->AddMask(TRUE);
  Palette(d);
  HWND edit = ::GetDlgItem(pal->m_hWnd, IDC_LP_OPACITY_EDIT);
  ASSERT_TRUE(::IsWindowEnabled(edit));
  // Selecting the old text first makes the typed text replace it; otherwise "40" would be added to
  // the "1%" already there. The focus is set each time because Tab moved it away.
  auto type = [&](const char *text, UINT key) {
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    LvDriverType(text);
    LvDriverKeyPress(key);
    FramePump();
  };
  auto shown = [&] {
    char b[32] = "";
    ::GetWindowTextA(edit, b, sizeof b);
    return std::string(b);
  };
  struct {
    const char *typed;
    UINT key;
    int opacity;
    const char *shown;
    int records;  // "SetLayerOpacity" statements so far
  } cases[] = {
      {"250", VK_RETURN, 100, "100%", 0}, {"abc", VK_RETURN, 1, "1%", 0}, {"40", VK_TAB, 40, "40%", 1},
      {"70", VK_RETURN, 70, "70%", 1},
  };
  for (auto &c : cases) {
    type(c.typed, c.key);
    EXPECT_EQ(shown(), c.shown) << c.typed;
    EXPECT_EQ(d->GetActiveLayer()->GetOptions().opacity, c.opacity) << c.typed;
    int n = 0;
    // A find that may match only at position 0 is a test for the prefix, so statements of any
    // opacity count. The list isn't cleared between cases, which makes the expected numbers
    // running totals.
    for (auto &s : RecordedStatements()) n += s.rfind("SetLayerOpacity(", 0) == 0;
    EXPECT_EQ(n, c.records) << c.typed;
  }
  EXPECT_EQ(host.Count("SetLayerOpacity(40);"), 1);
  // leaving the edit with the value it shows records nothing more
  ::SetFocus(pal->m_list.m_hWnd);
  FramePump();
  EXPECT_EQ(host.Count("SetLayerOpacity(70);"), 0);
  // each typed value one undo step
  EXPECT_EQ(d->StepState().name, CString("Set layer opacity"));
  d->UndoRedo(FALSE);
  // One undo goes from 70 back to 40, so the value applied with Return has a step of its own even
  // though no statement was recorded for it.
  EXPECT_EQ(d->Layers()->GetLayerAt(1)->GetOptions().opacity, 40);
}

TEST_F(PaletteState, TheSliderMakesOneStepADrag) {
  CLvex40Doc *d = Doc(2);
  d->Layers()->GetLayerAt(1)->AddMask(TRUE);
  Palette(d);
  HWND slider = ::GetDlgItem(pal->m_hWnd, IDC_LP_OPACITY_SLIDER);
  // Plays a drag as the control would report it: the position is set, then the parent gets a thumb
  // track notice. The end track notice after the loop closes the drag.
  for (int v : {90, 80, 60}) {
    ::SendMessageA(slider, TBM_SETPOS, TRUE, v);
    ::SendMessageA(pal->m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, v), LPARAM(slider));
  }
  ::SendMessageA(pal->m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), LPARAM(slider));
  EXPECT_EQ(d->GetActiveLayer()->GetOptions().opacity, 60);
  EXPECT_EQ(host.Count("SetLayerOpacity(60);"), 1);
  EXPECT_EQ(d->StepState().name, CString("Opacity change"));
  d->UndoRedo(FALSE);
  // Back to 100 and not to 80: the three positions share one step, which holds the opacity from
  // before the drag.
  EXPECT_EQ(d->Layers()->GetLayerAt(1)->GetOptions().opacity, 100);
}

TEST_F(PaletteState, LocksRecordTheirStepsAndTheButtonsFollowTheRules) {
  CLvex40Doc *d = Doc(2);
  d->Layers()->GetLayerAt(1)->AddMask(TRUE);
  Palette(d);
  ::SendMessageA(::GetDlgItem(pal->m_hWnd, IDC_LP_LOCK_POSITION), BM_CLICK, 0, 0);
  EXPECT_TRUE(d->GetActiveLayer()->PositionLock());
  EXPECT_EQ(d->StepState().name, CString("Lock/unlock layer position"));
  EXPECT_EQ(host.Count("LockLayerPosition(1);"), 1);
  ::SendMessageA(::GetDlgItem(pal->m_hWnd, IDC_LP_LOCK_TRANSPARENCY), BM_CLICK, 0, 0);
  EXPECT_TRUE(d->GetActiveLayer()->GetTransparencyLock());
  EXPECT_EQ(d->StepState().name, CString("Lock/unlock layer pixels"));
  // Two undos for two locks, the last one first. The position lock was set first, so it is off
  // only once both have been taken back.
  d->UndoRedo(FALSE);
  d->UndoRedo(FALSE);
  EXPECT_FALSE(d->Layers()->GetLayerAt(1)->PositionLock());
  pal->AttachDocument(d, view);
  auto enabled = [&](UINT id) { return ::IsWindowEnabled(::GetDlgItem(pal->m_hWnd, int(id))) != 0; };
  EXPECT_TRUE(enabled(IDC_LP_DELETE));
  // The active layer was given a mask at the start, so there is none to add.
  EXPECT_FALSE(enabled(IDC_LP_ADD_MASK));
  // a hidden active layer: no delete, no opacity
  d->GetActiveLayer()->SetVisible(FALSE);
  // The layer was hidden directly and not by a palette command, so the palette is told to work out
  // its controls again before they are read.
  pal->OnChangeState();
  EXPECT_FALSE(enabled(IDC_LP_DELETE));
  EXPECT_FALSE(enabled(IDC_LP_OPACITY_SLIDER));
  EXPECT_FALSE(enabled(IDC_LP_OPACITY_EDIT));
  // one layer: no delete
  CLvex40Doc *one = Doc(1);
  pal->AttachDocument(one, view);
  EXPECT_FALSE(enabled(IDC_LP_DELETE));
  EXPECT_TRUE(enabled(IDC_LP_NEW));
}

TEST_F(PaletteState, NewAndDeleteButtons) {
  CLvex40Doc *d = Doc(2);
  Palette(d);
  ::SendMessageA(pal->m_hWnd, WM_COMMAND, IDC_LP_NEW, LPARAM(pal->m_newButton.m_hWnd));
  ASSERT_EQ(d->Layers()->GetLayerCount(), 3);
  // The new layer goes on top of the stack, so its row is 0 and it is the active one.
  EXPECT_EQ(pal->m_list.m_active, 0);
  EXPECT_EQ(d->StepState().name, CString("New layer"));
  EXPECT_EQ(RowNames(), StackNames(d));
  // the Delete button asks; No keeps the layer, Yes deletes it
  host.answers = {IDNO};
  ::SendMessageA(pal->m_hWnd, WM_COMMAND, IDC_LP_DELETE, LPARAM(pal->m_deleteButton.m_hWnd));
  EXPECT_EQ(d->Layers()->GetLayerCount(), 3);
  // Asserted, not just expected, because the next line reads the first box and an empty list would
  // be read out of bounds.
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].rfind("Delete the layer '", 0), 0u);
  host.answers = {IDYES};
  ::SendMessageA(pal->m_hWnd, WM_COMMAND, IDC_LP_DELETE, LPARAM(pal->m_deleteButton.m_hWnd));
  EXPECT_EQ(d->Layers()->GetLayerCount(), 2);
  // the command 32804 asks nothing
  ::SendMessageA(pal->m_hWnd, WM_COMMAND, ID_LP_DELETE, 0);
  EXPECT_EQ(d->Layers()->GetLayerCount(), 1);
  // Still two, one for each press of the button; the menu command added none.
  EXPECT_EQ(host.boxes.size(), 2u);
  EXPECT_EQ(RowNames(), StackNames(d));
}

TEST_F(PaletteState, BlendModesAndTheirMenuStates) {
  CLvex40Doc *d = Doc(2);
  Palette(d);
  ::SendMessageA(pal->m_hWnd, WM_COMMAND, 33042, 0);  // Multiply
  EXPECT_EQ(d->GetActiveLayer()->GetBlendMode(), BLEND_MULTIPLY);
  EXPECT_EQ(d->StepState().name, CString("Change layer merge mode"));
  // The number of steps is compared because the step's name can't tell: a second change to the
  // same mode would carry the same name.
  const int steps = d->Backups().UndoCount();
  ::SendMessageA(pal->m_hWnd, WM_COMMAND, 33042, 0);  // the same mode again: nothing
  EXPECT_EQ(d->Backups().UndoCount(), steps);
  HMENU menu = ::GetSubMenu(::GetMenu(pal->m_hWnd), 1);
  ASSERT_NE(menu, nullptr);
  pal->UpdateMenuItems(menu);
  EXPECT_EQ(::GetMenuState(menu, 33042, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
  EXPECT_EQ(::GetMenuState(menu, 33052, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // The flag is set by hand in place of opening a grey document. It changes the state of 33052 but
  // leaves 33051 available, so only some modes depend on it.
  pal->m_grey = TRUE;
  pal->UpdateMenuItems(menu);
  EXPECT_EQ(::GetMenuState(menu, 33052, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
  EXPECT_EQ(::GetMenuState(menu, 33051, MF_BYCOMMAND) & MF_GRAYED, 0u);
  HMENU thumbs = ::GetSubMenu(::GetMenu(pal->m_hWnd), 3);
  // Size index 3 has to show up in two places: the check mark on item 33064 and the shared row
  // height of 84.
  pal->OnThumbnailSize(3);
  pal->UpdateMenuItems(thumbs);
  EXPECT_EQ(::GetMenuState(thumbs, 33064, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
  EXPECT_EQ(LpShared().rowHeight, 84);
}

// The menu loop tells the palette of each popup it opens (WM_INITMENUPOPUP) under a frame window
// that handles none of the palette's commands: the items keep the palette's own states.
TEST_F(PaletteState, MenuBarPopupsOpenedByTheMenuLoopKeepThePalettesStates) {
  CLvex40Doc *d = Doc(2);
  Palette(d);
  HMENU bar = ::GetMenu(pal->m_hWnd);
  ASSERT_NE(bar, nullptr);
  // Expected states for one document, with popup giving the position in the menu bar. A fresh
  // layer has the normal mode, so 33040 is the checked item in popup 1 while 33042 stays unchecked
  // until the command at the end picks it.
  struct {
    int popup;  // of the menu bar
    UINT id;
    BOOL grey;  // with a normal-mode top layer over a second one
    BOOL checked;
  } cases[] = {
      {0, ID_LP_NEW_LAYER, FALSE, FALSE},  {0, ID_LP_SAVE_LAYER, FALSE, FALSE}, {1, 33040, FALSE, TRUE},
      {1, 33042, FALSE, FALSE},            {1, 33051, FALSE, FALSE},            {1, 33055, FALSE, FALSE},
      {1, 33058, FALSE, FALSE},            {3, ID_LP_THUMB_SMALL, FALSE, TRUE},  {3, ID_LP_THUMB_LARGE, FALSE, FALSE},
  };
  for (auto &c : cases) {
    // The three messages sent below are those of a menu being opened, in their usual order, but
    // sent directly, so no modal menu loop holds up the test. FALSE in the last one says that the
    // popup isn't the window menu.
    HMENU popup = ::GetSubMenu(bar, c.popup);
    ASSERT_NE(popup, nullptr);
    ::SendMessageA(pal->m_hWnd, WM_INITMENU, WPARAM(bar), 0);
    ::SendMessageA(pal->m_hWnd, WM_MENUSELECT, MAKEWPARAM(c.popup, MF_POPUP), LPARAM(bar));
    ::SendMessageA(pal->m_hWnd, WM_INITMENUPOPUP, WPARAM(popup), MAKELPARAM(c.popup, FALSE));
    // Both sides are reduced to true or false, as the masked state is a flag value and not 1.
    EXPECT_EQ((::GetMenuState(popup, c.id, MF_BYCOMMAND) & MF_GRAYED) != 0, bool(c.grey)) << c.id;
    EXPECT_EQ((::GetMenuState(popup, c.id, MF_BYCOMMAND) & MF_CHECKED) != 0, bool(c.checked)) << c.id;
  }
  // a mode chosen from the opened menu changes the active layer's mode with its undo step
  ::SendMessageA(pal->m_hWnd, WM_COMMAND, 33042, 0);
  EXPECT_EQ(d->GetActiveLayer()->GetBlendMode(), BLEND_MULTIPLY);
  EXPECT_EQ(d->StepState().name, CString("Change layer merge mode"));
}

// Multiplying a byte by 257 repeats it in both halves of the word: 10 becomes 2570, which is
// 0x0A0A. The low byte taken on the way to the dialog is therefore the byte picked before, so a
// picked colour survives being opened again.
TEST_F(PaletteState, MaskDisplayColoursGoOutAsBytesAndComeBackTimes257) {
  CLvex40Doc *d = Doc(2);
  d->Layers()->GetLayerAt(1)->AddMask(TRUE);
  Palette(d);
  // A reference to the document's own record: what is written here is what the command reads, and
  // what the dialog leaves is seen here without fetching it again.
  MaskDisplayOptions &md = d->Layers()->MaskOptions();
  // what the dialog is shown for each stored colour space
  struct {
    WORD space;
    WORD comp[4];
    BYTE shown[3];
  } shown[] = {
      {0, {0x1234, 0xFF00, 0x00FF, 9}, {0x34, 0x00, 0xFF}},  // RGB: the low bytes
      {1, {120 * 182, 65500, 65500, 0}, {0, 255, 0}},         // HSB 120 degrees, full: green
      {1, {0, 0, 0, 0}, {0, 0, 0}},                           // HSB without brightness: black
      {3, {1, 2, 3, 4}, {255, 0, 0}},                         // any other space: the dialog's red
  };
  for (auto &c : shown) {
    md.space = c.space;
    for (int k = 0; k < 4; ++k) md.comp[k] = c.comp[k];
    md.opacity = 35;
    // The dialog is answered with Cancel, so this loop sees only what goes out, and the record has
    // to come through unchanged.
    host.maskOk = FALSE;
    ::SendMessageA(pal->m_hWnd, WM_COMMAND, ID_LP_MASK_OPTIONS, 0);
    EXPECT_EQ(host.maskShown[0], c.shown[0]) << c.space << " " << c.comp[0];
    EXPECT_EQ(host.maskShown[1], c.shown[1]) << c.space << " " << c.comp[0];
    EXPECT_EQ(host.maskShown[2], c.shown[2]) << c.space << " " << c.comp[0];
    EXPECT_EQ(host.maskPercentShown, 35);
    // Cancel keeps the record
    EXPECT_EQ(md.space, c.space);
    EXPECT_EQ(md.comp[0], c.comp[0]);
  }
  // OK: RGB, each byte x 257, the fourth component kept, the percent held to 0..100
  struct {
    BYTE pick[3];
    int percent;
    WORD comp[3];
    WORD opacity;
  } picked[] = {
      {{10, 128, 255}, 30, {2570, 32896, 65535}, 30},
      {{0, 1, 254}, 150, {0, 257, 65278}, 100},
      {{255, 255, 255}, -5, {65535, 65535, 65535}, 0},
  };
  for (auto &c : picked) {
    // Starts from a space other than 0, so the 0 found afterwards shows that OK switched the
    // record to RGB. In the same way 77 marks the fourth component, which must stay.
    md.space = 1;
    md.comp[3] = 77;
    // Cleared on each pass, so the flag checked at the end can only come from this OK.
    d->SetModifiedFlag(FALSE);
    host.maskOk = TRUE;
    for (int k = 0; k < 3; ++k) host.maskPick[k] = c.pick[k];
    host.maskPercentPick = c.percent;
    ::SendMessageA(pal->m_hWnd, WM_COMMAND, ID_LP_MASK_OPTIONS, 0);
    EXPECT_EQ(md.space, 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(md.comp[k], c.comp[k]) << int(c.pick[k]);
    EXPECT_EQ(md.comp[3], 77);
    // The percent is clamped before it is stored: 150 gives 100 and -5 gives 0.
    EXPECT_EQ(md.opacity, c.opacity) << c.percent;
    EXPECT_TRUE(d->IsModified());
  }
}

TEST_F(PaletteState, TheButtonsShowTheirPictures) {
  CLvex40Doc *d = Doc(2);
  Palette(d);
  HWND root = ::GetAncestor(pal->m_hWnd, GA_ROOT);
  ::RedrawWindow(root, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  FramePump();
  RECT rw;
  ::GetWindowRect(root, &rw);
  // The face colour is asked from the system, so the points where a button shows its own
  // background match under any colour scheme.
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE), white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  // points of the 32 x 32 pictures, centred on each button
  struct {
    int id, x, y;
    COLORREF want;
  } points[] = {
      {IDC_LP_ADD_MASK, 15, 15, white},  {IDC_LP_ADD_MASK, 8, 8, RGB(128, 128, 128)},
      {IDC_LP_ADD_MASK, 6, 6, black},    {IDC_LP_ADD_MASK, 4, 4, face},
      {IDC_LP_NEW, 15, 15, white},       {IDC_LP_NEW, 9, 15, black},
      {IDC_LP_NEW, 4, 15, face},         {IDC_LP_DELETE, 15, 15, RGB(255, 0, 0)},
      {IDC_LP_DELETE, 16, 8, face},      {IDC_LP_DELETE, 9, 8, RGB(255, 0, 0)},
  };
  for (auto &p : points) {
    HWND button = ::GetDlgItem(pal->m_hWnd, p.id);
    RECT bw, bc;
    ::GetWindowRect(button, &bw);
    ::GetClientRect(button, &bc);
    // Finds the picture's corner on the root window's surface: the button's offset plus half the
    // space left around 32 pixels. On a button 40 wide the picture starts 4 pixels in, so point 15
    // is read at 19.
    const int ox = bw.left - rw.left + (bc.right - 32) / 2, oy = bw.top - rw.top + (bc.bottom - 32) / 2;
    EXPECT_EQ(LvGetWindowSurfacePixel(root, ox + p.x, oy + p.y), p.want) << p.id << " " << p.x << "," << p.y;
  }
}

// Runs its tests on a fixed screen of 1024 x 768, because the expected placements are worked out
// from that size. The old size has to be read before the new one is set, and TearDown puts it back
// so that later tests don't inherit the small screen.
struct PaletteSettings : PalFixture {
  int sx = 0, sy = 0;
  void SetUp() override {
    PalFixture::SetUp();
    sx = ::GetSystemMetrics(SM_CXSCREEN), sy = ::GetSystemMetrics(SM_CYSCREEN);
    LvSetScreenSize(1024, 768);
  }
  void TearDown() override {
    LvSetScreenSize(sx, sy);
    PalFixture::TearDown();
  }
  // Creates a palette and returns where it landed, in screen coordinates. The default top has to
  // be set before CreatePalette, which places the window. Each call needs a Gone() before the
  // next, or the earlier palette is lost when pal is overwritten.
  RECT Made(int defaultTop = 150) {
    pal = new CLayerWnd(nullptr);
    pal->m_defaultTop = defaultTop;
    // Expected and not asserted: a fatal assertion returns without a value and won't compile in a
    // function that returns a RECT.
    EXPECT_TRUE(pal->CreatePalette(CWnd::FromHandle(main)));
    RECT w;
    pal->GetWindowRect(&w);
    return w;
  }
  // Destroying the window comes before deleting its object. Several tests read the settings only
  // after this call, when the palette has finished writing them.
  void Gone() {
    pal->DestroyWindow();
    delete pal;
    pal = nullptr;
  }
};

TEST_F(PaletteSettings, PlacementFromTheSettingsKeptOnTheScreen) {
  // the first placement, below a navigator low on a small screen, stays on the screen too
  RECT low = Made(760);
  // A top of 760 would leave only 8 pixels on the screen, so the palette is moved up until its
  // bottom meets 768.
  EXPECT_EQ(low.bottom, 768) << "the palette reaches below the screen";
  Gone();
  // Removes the position left by the first palette, so that the next one is placed by default
  // again and not from the settings.
  host.WriteProfileString("LAYER PALETTE", "X", nullptr);
  host.WriteProfileString("LAYER PALETTE", "Y", nullptr);
  RECT w = Made();
  RECT mc;
  ::GetClientRect(main, &mc);
  POINT br{mc.right, mc.bottom};
  ::ClientToScreen(main, &br);
  // The default place is 3 pixels in from the right edge of the main window's client area and one
  // below the default top: 150 gives 151.
  EXPECT_EQ(w.right, br.x - 3);
  EXPECT_EQ(w.top, 151);
  const int width = w.right - w.left, height = w.bottom - w.top;
  Gone();
  // The fallback of -7 would come back if nothing had been stored, so a match shows that the
  // position was written.
  EXPECT_EQ(host.ProfileInt("LAYER PALETTE", "X", -7), int(w.left));
  struct {
    int x, y, wantX, wantY;
  } cases[] = {{5000, 20, 1024 - width, 20}, {-40, -3, 0, 0}, {100, 5000, 100, 768 - height}};
  // Each axis is held by itself: x 5000 ends at 1024 less the width while its y of 20 is kept, and
  // -40, -3 becomes 0, 0.
  for (auto &c : cases) {
    host.WriteProfileInt("LAYER PALETTE", "X", c.x);
    host.WriteProfileInt("LAYER PALETTE", "Y", c.y);
    RECT r = Made();
    EXPECT_EQ(r.left, c.wantX) << c.x;
    EXPECT_EQ(r.top, c.wantY) << c.y;
    Gone();
  }
  // a size index out of range is held to 0..3
  host.WriteProfileInt("LAYER PALETTE", "SIZE INDEX", 9);
  Made();
  EXPECT_EQ(LpShared().sizeIndex, 3);
  EXPECT_EQ(LpShared().rowHeight, 84);
  Gone();
}

TEST_F(PaletteSettings, ClosingHidesAndWritesShow) {
  Made();
  pal->ShowWindow(SW_SHOWNOACTIVATE);
  ::SendMessageA(pal->m_hWnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindow(pal->m_hWnd));
  EXPECT_FALSE(pal->IsWindowVisible());
  // The fallback is the opposite of the value expected, here and at the later SHOW check, so a
  // missing entry can't pass for a written one.
  EXPECT_EQ(host.ProfileInt("LAYER PALETTE", "SHOW", 1), 0);
  Gone();
  Made();
  // The new palette takes the hidden state from the setting the closed one wrote; toggling it then
  // shows the window and writes 1.
  EXPECT_EQ(pal->m_visible, 0);
  pal->TogglePalette(nullptr);
  EXPECT_TRUE(pal->IsWindowVisible());
  EXPECT_EQ(host.ProfileInt("LAYER PALETTE", "SHOW", 0), 1);
  Gone();
}

// The command on a palette minimised by its own box restores it (out of sight, it was hidden),
// and the restore is the palette's own: it is no more recorded as minimised.
TEST_F(PaletteSettings, TheCommandRestoresAMinimisedPalette) {
  Made();
  pal->ShowWindow(SW_SHOWNOACTIVATE);
  pal->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // Makes sure that the palette really is minimised, as otherwise the checks after the toggle
  // would prove nothing about restoring.
  ASSERT_TRUE(pal->IsIconic());
  pal->TogglePalette(nullptr);
  EXPECT_TRUE(pal->IsWindowVisible());
  EXPECT_FALSE(pal->IsIconic());
  EXPECT_EQ(host.ProfileInt("LAYER PALETTE", "SHOW", 0), 1);
  Gone();
  // Read once the palette is gone and with a fallback of 1, so the 0 must have been stored.
  EXPECT_EQ(host.ProfileInt("LAYER PALETTE", "MINIMIZED", 1), 0);
}

}  // namespace

#include <dialogscript.h>

namespace {

struct PaletteMenus : PalFixture {};

TEST_F(PaletteMenus, ThePaletteMenuWithoutADocumentOffersOnlyPaletteOptions) {
  Palette(nullptr);
  // A menu loaded by hand belongs to no window, so the test has to destroy it at the end.
  HMENU menu = ::LoadMenuA(LvThisModule(), MAKEINTRESOURCEA(IDR_LAYER_POPUPS));
  ASSERT_NE(menu, nullptr);
  HMENU popup = ::GetSubMenu(menu, 0);
  pal->PreparePaletteMenu(popup);
  for (UINT id : {ID_LP_NEW_LAYER, ID_LP_DUPLICATE, ID_LP_DELETE, ID_LP_OPTIONS, ID_LP_FLATTEN})
    EXPECT_EQ(::GetMenuState(popup, id, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED)) << id;
  EXPECT_EQ(::GetMenuState(popup, ID_LP_PALETTE_OPTIONS, MF_BYCOMMAND) & MF_GRAYED, 0u);
  LpShared().flags |= 1;  // the Palette Options dialog open
  // Prepared a second time because the item states are set by this call; changing the flag alone
  // doesn't touch a menu that is already prepared.
  pal->PreparePaletteMenu(popup);
  EXPECT_EQ(::GetMenuState(popup, ID_LP_PALETTE_OPTIONS, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
  // The flags are shared state that outlives this palette, so the bit is cleared for the tests
  // that follow.
  LpShared().flags = 0;
  ::DestroyMenu(menu);
}

TEST_F(PaletteMenus, DoubleClicksOpenLayerOptionsOrTellTheFrame) {
  CLvex40Doc *d = Doc(2);
  Palette(d);
  int opened = 0;
  // Runs for a dialog that opens, counts it and closes it. The cancel is posted, not sent, so the
  // callback returns before the dialog handles it.
  dialogscript::Script script({[&](HWND h) {
    ++opened;
    ::PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
  }});
  POINT p = RowPoint(0, 200, 20);
  // Moves the test clock on by two seconds, so that earlier clicks can't be counted into this
  // double click. The same is done before the second one.
  LvAdvanceTestClock(2000);
  LvDriverDoubleClick(p.x, p.y);
  Settle();
  EXPECT_EQ(opened, 1);
  // the state column does nothing
  p = CellPoint(0, 0);
  LvAdvanceTestClock(2000);
  LvDriverDoubleClick(p.x, p.y);
  Settle();
  // The count stays at 1, so the double click on cell 0 opened no second dialog.
  EXPECT_EQ(opened, 1);
}

}  // namespace
