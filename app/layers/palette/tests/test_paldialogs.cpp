// The layer dialogs as a user drives them: Layer options (range labels, channels, OK as one
// undo step, a refused opacity, a taken name), New layer, Palette Options, Remove Layer Mask.
#include "palfixture.h"

#include <dialogscript.h>

#include <doccmdhost.h>

#include <layernames.h>

#include <functional>

namespace {

using LayerDialogs = PalFixture;

std::string DlgText(HWND dlg, int id) {
  char b[128] = "";
  ::GetDlgItemTextA(dlg, id, b, sizeof b);
  return b;
}

// FromHandlePermanent finds a window already tied to a C++ object and gives null otherwise. The
// cast is unchecked, so the id must be that of a CSliderCtrl4.
CSliderCtrl4 *Slider(HWND dlg, int id) { return static_cast<CSliderCtrl4 *>(CWnd::FromHandlePermanent(::GetDlgItem(dlg, id))); }

// Sets the thumbs first and then sends the scroll message, so that the dialog's handler finds the
// new positions when it runs inside the call.
void MoveThumbs(HWND dlg, int id, int a, int b, int c, int d) {
  CSliderCtrl4 *s = Slider(dlg, id);
  s->SetThumbs(a, b, c, d);
  ::SendMessageA(dlg, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, a), LPARAM(s->m_hWnd));
}

// CB_SETCURSEL sends the parent no notification, so the command a user's choice would cause is
// sent by hand.
void Choose(HWND dlg, int id, int index) {
  ::SendDlgItemMessageA(dlg, id, CB_SETCURSEL, WPARAM(index), 0);
  ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), LPARAM(::GetDlgItem(dlg, id)));
}

// Gives CB_ERR, which is -1, when no entry matches; handed on to Choose, that would clear the
// selection.
int FindItem(HWND dlg, int id, const char *text) {
  return int(::SendDlgItemMessageA(dlg, id, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text)));
}

TEST_F(LayerDialogs, RangeLabelsChannelsAndOkAsOneUndoStep) {
  CLvex40Doc *d = Doc(2);
  CLayer *l = d->Layers()->GetLayerAt(1);
  const LAYEROPTIONS before = l->GetOptions();
  std::vector<std::string> labels;
  std::vector<DWORD> grayThumbs;
  dialogscript::Script script({[&](HWND h) {
    MoveThumbs(h, 1097, 10, 40, 200, 255);
    labels.push_back(DlgText(h, 1099));
    labels.push_back(DlgText(h, 1101));
    // Both pairs are closed here, and the labels then show one number, "25", where the split pair
    // before gave "10/40".
    MoveThumbs(h, 1097, 25, 25, 230, 230);
    labels.push_back(DlgText(h, 1099));
    labels.push_back(DlgText(h, 1101));
    Choose(h, 1095, 1);  // Red
    // These values belong to Red; going back to Gray must bring 25, 25, 230, 230 back to the
    // slider and leave Red's own four stored.
    MoveThumbs(h, 1097, 50, 60, 70, 80);
    Choose(h, 1095, 0);  // Gray again
    grayThumbs.push_back(Slider(h, 1097)->GetThumbs());
    ::SetDlgItemTextA(h, 1067, "Renamed");
    ::SetDlgItemTextA(h, 1068, "40");
    Choose(h, 1070, FindItem(h, 1070, GetBlendModeName(BLEND_MULTIPLY).GetString()));
    ::PostMessageA(h, WM_COMMAND, IDOK, 0);
  }});
  LAYEROPTIONS out;
  InitLayerOptions(&out);
  ASSERT_EQ(RunLayerOptionsDialog(d, &out), 1);
  EXPECT_EQ(labels, (std::vector<std::string>{"10/40", "200/255", "25", "230"}));
  ASSERT_EQ(grayThumbs.size(), 1u);
  // The thumbs are packed lowest byte first, giving 0xE6E61919. The last 230 is cast before its
  // shift because 230 << 24 does not fit a signed int.
  EXPECT_EQ(grayThumbs[0], DWORD(25 | 25 << 8 | 230 << 16) | DWORD(230) << 24);
  LAYEROPTIONS now = l->GetOptions();
  EXPECT_EQ(now.name, CString("Renamed"));
  EXPECT_EQ(now.opacity, 40);
  EXPECT_EQ(now.blendMode, BLEND_MULTIPLY);
  EXPECT_EQ(now.ranges[0][0], 25);
  // Red is entry 1 of the channel list but is found in ranges[2], so a list index can't be used
  // directly as an index into ranges.
  EXPECT_EQ(now.ranges[2][0], 50);  // Red kept its own
  EXPECT_EQ(out.name, CString("Renamed"));
  EXPECT_EQ(d->StepState().name, CString("Layer tunning"));
  d->UndoRedo(FALSE);
  // The layer is fetched again from the stack, so the check does not depend on l still being the
  // document's layer after the undo.
  LAYEROPTIONS back = d->Layers()->GetLayerAt(1)->GetOptions();
  EXPECT_EQ(back.name, before.name);
  EXPECT_EQ(back.opacity, before.opacity);
  EXPECT_EQ(back.blendMode, before.blendMode);
  EXPECT_EQ(0, memcmp(back.ranges, before.ranges, sizeof back.ranges));
}

TEST_F(LayerDialogs, AnOpacityOf150IsRefusedAndCancelRestoresTheLayer) {
  CLvex40Doc *d = Doc(2);
  CLayer *l = d->Layers()->GetLayerAt(1);
  // Counted before the dialog opens, to show at the end that a cancelled dialog adds no undo step
  // even though the layer changed while it was open.
  const int steps = d->Backups().UndoCount();
  LvClearMessageBoxes();
  int during = -1;
  dialogscript::Script script({[&](HWND h) {
                                 ::SetDlgItemTextA(h, 1068, "150");
                                 // Read while the dialog is still open. The layer holds opacity as
                                 // 0 to 255 and the options hold it as a percentage, so 150 is
                                 // held to 255 here and the cancelled dialog ends at 100.
                                 during = l->GetOpacity();
                                 ::PostMessageA(h, WM_COMMAND, IDOK, 0);
                               },
                               [&](HWND h) { ::PostMessageA(h, WM_COMMAND, IDCANCEL, 0); }});
  EXPECT_EQ(RunLayerOptionsDialog(d, nullptr), 0);
  EXPECT_EQ(during, 255);  // applied at once, held to full opacity
  EXPECT_GE(LvGetMessageBoxCount(), 1);  // the range message
  EXPECT_EQ(l->GetOptions().opacity, 100);
  EXPECT_EQ(d->Backups().UndoCount(), steps);
}

// The active layer is the top one, L2, so "L1" belongs to another layer. The first OK brings the
// message and leaves the dialog open; the second script step reads the proposed name and accepts
// it unchanged.
TEST_F(LayerDialogs, ATakenNameIsRefusedWithAFreeOneProposed) {
  CLvex40Doc *d = Doc(3);
  std::vector<std::string> proposed;
  dialogscript::Script script({[&](HWND h) {
                                 ::SetDlgItemTextA(h, 1067, "L1");
                                 ::PostMessageA(h, WM_COMMAND, IDOK, 0);
                               },
                               [&](HWND h) {
                                 proposed.push_back(DlgText(h, 1067));
                                 ::PostMessageA(h, WM_COMMAND, IDOK, 0);
                               }});
  LAYEROPTIONS o;
  InitLayerOptions(&o);
  ASSERT_EQ(RunLayerOptionsDialog(d, &o), 1);
  // Exactly one message also shows that the second OK, with the proposed name, was accepted.
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0], "Layer with name 'L1' already exists !");
  ASSERT_EQ(proposed.size(), 1u);
  EXPECT_NE(proposed[0], "L1");
  EXPECT_EQ(o.name, CString(proposed[0].c_str()));
  // the New layer dialog likewise, and its mode lists
  host.boxes.clear();
  std::vector<int> counts;
  dialogscript::Script script2({[&](HWND h) {
                                  counts.push_back(int(::SendDlgItemMessageA(h, 1070, CB_GETCOUNT, 0, 0)));
                                  ::SetDlgItemTextA(h, 1067, "L1");
                                  ::PostMessageA(h, WM_COMMAND, IDOK, 0);
                                },
                                [&](HWND h) { ::PostMessageA(h, WM_COMMAND, IDOK, 0); }});
  // Starts at a value the dialog is not expected to return, so the 0 checked below must have been
  // written by it.
  int fill = -1;
  ASSERT_EQ(RunNewLayerDialog(d, &o, &fill), 1);
  EXPECT_EQ(host.boxes.size(), 1u);
  EXPECT_NE(o.name, CString("L1"));
  EXPECT_EQ(fill, 0);
  EXPECT_EQ(counts, std::vector<int>{21});
}

TEST_F(LayerDialogs, ModeListsOfGreyImages) {
  CComboBoxSeparator box;
  HWND owner = Plain("owner", 0, 0, 100, 100, nullptr);
  box.Create(WS_CHILD | CBS_DROPDOWNLIST | CBS_HASSTRINGS, RECT{0, 0, 80, 200}, CWnd::FromHandle(owner), 5);
  struct {
    BOOL grey, keepExclusion;
    int count;
    // The grey list is six entries shorter than the full one and ends at Difference; keepExclusion
    // adds one entry after it.
    const char *last;
  } cases[] = {{FALSE, FALSE, 21, "Luminosity"}, {TRUE, FALSE, 15, "Difference"}, {TRUE, TRUE, 16, "Exclusion"}};
  for (auto &c : cases) {
    // The same box is filled for each case, so going from 21 entries to 15 also proves that the
    // old ones are removed first.
    FillBlendModeList(box, c.grey, c.keepExclusion);
    ASSERT_EQ(box.GetCount(), c.count);
    CString last;
    box.GetLBText(c.count - 1, last);
    EXPECT_EQ(last, CString(c.last));
  }
  box.DestroyWindow();
  ::DestroyWindow(owner);
}

TEST_F(LayerDialogs, PaletteOptionsShowsTheRowSizeAndChangesIt) {
  CLvex40Doc *d = Doc(2);
  Palette(d);
  // Size index 2 is a row height of 64 and the third of the four buttons, 1075. Clicking 1076 then
  // picks index 3, whose height is 84.
  pal->OnThumbnailSize(2);
  std::vector<UINT> checked;
  DWORD flagsDuring = 0;
  dialogscript::Script script({[&](HWND h) {
    for (int id = 1073; id <= 1076; ++id) checked.push_back(::IsDlgButtonChecked(h, id));
    // Bit 0 of the shared flags is set while the dialog is open and must be clear again once it
    // has closed.
    flagsDuring = LpShared().flags;
    ::SendDlgItemMessageA(h, 1076, BM_CLICK, 0, 0);
    ::PostMessageA(h, WM_COMMAND, IDOK, 0);
  }});
  pal->OnPaletteOptions();
  EXPECT_EQ(checked, (std::vector<UINT>{0, 0, 1, 0}));
  EXPECT_EQ(flagsDuring & 1, 1u);
  EXPECT_EQ(LpShared().flags & 1, 0u);
  EXPECT_EQ(LpShared().rowHeight, 84);
}

// The return value tells whether the question was answered, and apply tells how: 1 for Enter, 0
// for Discard. Esc and closing the window both return 0.
TEST_F(LayerDialogs, RemoveLayerMaskEndCodes) {
  struct {
    const char *name;
    std::function<void(HWND)> act;
    int result, apply;
  } cases[] = {
      {"Enter", [](HWND h) { ::PostMessageA(h, WM_COMMAND, IDOK, 0); }, 1, 1},
      {"Discard", [](HWND h) { ::SendDlgItemMessageA(h, 1086, BM_CLICK, 0, 0); }, 1, 0},
      {"Esc", [](HWND h) { ::PostMessageA(h, WM_COMMAND, IDCANCEL, 0); }, 0, -1},
      {"closed", [](HWND h) { ::PostMessageA(h, WM_CLOSE, 0, 0); }, 0, -1},
  };
  for (auto &c : cases) {
    dialogscript::Script script({c.act});
    // A dismissed dialog must leave this -1 alone, which keeps it apart from Discard's 0.
    int apply = -1;
    EXPECT_EQ(RunRemoveLayerMaskDialog(CWnd::FromHandle(main), &apply), c.result) << c.name;
    EXPECT_EQ(apply, c.apply) << c.name;
  }
  // through the palette: Discard removes the mask, the pixels stay
  CLvex40Doc *d = Doc(2);
  d->Layers()->GetLayerAt(1)->AddMask(TRUE);
  Palette(d);
  // The script has to exist before the command is sent, because SendMessage returns only after the
  // handler, with its modal dialog, has finished.
  dialogscript::Script script({[](HWND h) { ::SendDlgItemMessageA(h, 1086, BM_CLICK, 0, 0); }});
  ::SendMessageA(pal->m_hWnd, WM_COMMAND, ID_LP_REMOVE_MASK, 0);
  EXPECT_FALSE(d->Layers()->GetLayerAt(1)->HasMask());
  EXPECT_EQ(d->StepState().name, CString("Remove mask"));
}

}  // namespace

namespace {

// The three script steps serve three dialogs in turn: New layer, Layer options, Remove Layer Mask.
// The first two calls answer IDOK or IDCANCEL, while the mask question answers 1 and puts the
// choice in apply.
TEST_F(LayerDialogs, TheDocumentsCommandHostShape) {
  CLvex40Doc *d = Doc(2);
  NewLayerValues values;
  values.name = "Fresh";
  values.blendModeName = GetBlendModeName(BLEND_SCREEN);
  values.opacity = 60;
  std::vector<std::string> seen;
  dialogscript::Script script({[&](HWND h) {
                                 seen.push_back(DlgText(h, 1067));
                                 seen.push_back(DlgText(h, 1068));
                                 seen.push_back(DlgText(h, 1070));
                                 ::SendDlgItemMessageA(h, 1302, BM_CLICK, 0, 0);
                                 ::PostMessageA(h, WM_COMMAND, IDOK, 0);
                               },
                               [&](HWND h) { ::PostMessageA(h, WM_COMMAND, IDCANCEL, 0); },
                               [&](HWND h) { ::SendDlgItemMessageA(h, 1086, BM_CLICK, 0, 0); }});
  EXPECT_EQ(NewLayerDialogFor(d, values, FALSE), IDOK);
  EXPECT_EQ(seen, (std::vector<std::string>{"Fresh", "60", GetBlendModeName(BLEND_SCREEN).GetString()}));
  // The values go in and come out through the same struct; the click on 1302 comes back as extra.
  EXPECT_EQ(values.extra, 1);
  EXPECT_EQ(LayerOptionsDialogFor(d, d->GetActiveLayer(), FALSE), IDCANCEL);
  int apply = -1;
  EXPECT_EQ(RemoveLayerMaskQuestion(&apply), 1);
  EXPECT_EQ(apply, 0);
}

}  // namespace
