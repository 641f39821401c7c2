// The list view: items and their fields, state changes as the parent sees them
// (LVN_ITEMCHANGING / LVN_ITEMCHANGED), selection by mouse and keys in each mode, geometry
// that hit-testing and a painting subclass agree on, deletion and scrolling.
#include "comctl_test_util.h"

#include <cstring>
#include <map>

namespace {

// One state change as LVN_ITEMCHANGED reported it. Tests compare a whole vector of these with the
// expected one, so both the transitions and their order are checked. The states are raw bits:
// LVIS_FOCUSED is 1 and LVIS_SELECTED is 2, so {1, 0, 3} means that item 1 became both selected
// and focused.
struct Change {
  int item;
  UINT oldState, newState;
  bool operator==(const Change &o) const {
    return item == o.item && oldState == o.oldState && newState == o.newState;
  }
};
// Found by argument-dependent lookup when a comparison fails, so the output reads {1, 0->3}
// instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Change &c) {
  return os << "{" << c.item << ", " << c.oldState << "->" << c.newState << "}";
}

// The hook set in SetUp turns the control's notifications into the three vectors below. A test
// builds a list, acts on it through messages or the driver, then compares the vectors and the
// control's own answers.
class ListViewTest : public ComctlTest {
 protected:
  void SetUp() override {
    ComctlTest::SetUp();
    // A test that assigns its own onNotify replaces this handler, and with it the recording and
    // the refusal.
    g_log.onNotify = [this](NMHDR *n) -> LRESULT {
      if (n->code == LVN_ITEMCHANGED) {
        auto *nm = (NMLISTVIEW *)n;
        // LVN_ITEMCHANGED also covers changes of text, image and value; only state changes are
        // kept.
        if (nm->uChanged & LVIF_STATE) changes.push_back({nm->iItem, nm->uOldState, nm->uNewState});
      }
      // Answering TRUE to LVN_ITEMCHANGING forbids the change. The test for refuse >= 0 keeps the
      // idle value -1 from matching a notification whose item is -1.
      if (n->code == LVN_ITEMCHANGING && refuse >= 0 && ((NMLISTVIEW *)n)->iItem == refuse) return TRUE;
      // The value is recorded and not the index, because indices shift as items are deleted.
      if (n->code == LVN_DELETEITEM) deleted.push_back(((NMLISTVIEW *)n)->lParam);
      if (n->code == NM_DBLCLK || n->code == LVN_ITEMACTIVATE || n->code == NM_CLICK)
        activations.push_back({(int)n->code, ((NMITEMACTIVATE *)n)->iItem});
      return 0;
    };
  }
  // Item i gets the text "item i" and the value 100 + i, which the deletion test relies on. No
  // column is added, even in report mode. The default size of 300 x 200 is assumed by tests that
  // use fixed points such as (290, 190).
  HWND list(DWORD style, int n, int cx = 300, int cy = 200) {
    HWND lv = make(WC_LISTVIEWA, style, 10, 10, cx, cy);
    for (int i = 0; i < n; i++) add(lv, i, ("item " + std::to_string(i)).c_str(), 100 + i);
    // Whatever creating and filling the list reported is dropped, so a test sees only the changes
    // it causes. The other two vectors are not cleared here.
    changes.clear();
    return lv;
  }
  // Returns the index the item really got, which differs from at when at lies past the end or the
  // list sorts itself.
  static int add(HWND lv, int at, const char *text, LPARAM param, int image = 0) {
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    it.iItem = at;
    it.pszText = (LPSTR)text;
    it.lParam = param;
    it.iImage = image;
    return ListView_InsertItem(lv, &it);
  }
  // The search starts after the given index, so -1 takes in item 0 and passing i back moves on.
  // The result is in ascending order, whatever order the items were selected in.
  static std::vector<int> selected(HWND lv) {
    std::vector<int> s;
    for (int i = ListView_GetNextItem(lv, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(lv, i, LVNI_SELECTED))
      s.push_back(i);
    return s;
  }
  // Clicks the middle of the item's label with the modifier held for that click alone. A failed
  // ASSERT here returns from this helper only; the calling test goes on.
  void click(HWND lv, int item, UINT modifier = 0) {
    // LVM_GETITEMRECT reads the wanted part from the left field before it overwrites the
    // rectangle, so the code must be set again before each call.
    RECT r{LVIR_LABEL, 0, 0, 0};
    ASSERT_TRUE(SendMessageA(lv, LVM_GETITEMRECT, item, (LPARAM)&r));
    POINT p = screen(lv, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (modifier) LvDriverKey(modifier, TRUE);
    LvDriverClick(p.x, p.y);
    if (modifier) LvDriverKey(modifier, FALSE);
    pump();
  }
  // Keys go to the window with the focus, so the list must have been given it or clicked first.
  void key(UINT vk, UINT modifier = 0) {
    if (modifier) LvDriverKeyCombo(modifier, vk);
    else LvDriverKeyPress(vk);
    pump();
  }
  std::vector<Change> changes;
  std::vector<LPARAM> deleted;
  // Pairs of notification code and item, in order of arrival.
  std::vector<std::pair<int, int>> activations;
  // The item whose changes the parent refuses; -1 refuses none.
  int refuse = -1;
};

TEST_F(ListViewTest, ItemsKeepTheirFieldsAndTextsAreCutAtACharacterBoundary) {
  HWND lv = list(LVS_REPORT, 0);
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 100;
  col.pszText = (LPSTR) "Name";
  EXPECT_EQ(ListView_InsertColumn(lv, 0, &col), 0);
  col.pszText = (LPSTR) "Size";
  EXPECT_EQ(ListView_InsertColumn(lv, 1, &col), 1);
  EXPECT_EQ(add(lv, 0, "b\xC3\xA9ta", 11, 3), 0);
  EXPECT_EQ(add(lv, 5, "alpha", 22, 4), 1);  // past the end: appended
  // Inserting at 0 pushes the others down: the order is now first (33), béta (11), alpha (22), and
  // the indices below count on it.
  EXPECT_EQ(add(lv, 0, "first", 33, 5), 0);
  ListView_SetItemText(lv, 1, 1, (LPSTR) "12 KB");
  ASSERT_EQ(ListView_GetItemCount(lv), 3);

  char buf[16];
  LVITEMA it{};
  it.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE | LVIF_STATE;
  // Every state bit is asked for, so the 0 expected below shows that a new item is neither
  // selected nor focused.
  it.stateMask = ~0u;
  it.iItem = 1;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  ASSERT_TRUE(ListView_GetItem(lv, &it));
  EXPECT_STREQ(buf, "b\xC3\xA9ta");
  EXPECT_EQ(it.lParam, 11);
  EXPECT_EQ(it.iImage, 3);
  EXPECT_EQ(it.state, 0u);

  // "bé" does not fit in 3 bytes with its end: the cut falls before the two-byte é
  const struct {
    // The size counts the terminating zero. With 3 there is room for two bytes, and b plus half of
    // é would be broken text, so only b is kept; 4 holds b and both bytes of é; 1 holds the
    // terminator alone.
    int max;
    const char *want;
  } cuts[] = {{3, "b"}, {4, "b\xC3\xA9"}, {1, ""}};
  for (auto &c : cuts) {
    // Filling the buffer first keeps text left by the previous round from passing as the answer.
    memset(buf, 'x', sizeof buf);
    ListView_GetItemText(lv, 1, 0, buf, c.max);
    EXPECT_STREQ(buf, c.want) << c.max;
  }
  ListView_GetItemText(lv, 1, 1, buf, sizeof buf);
  EXPECT_STREQ(buf, "12 KB");
  // Item 0 never got a text in column 1. The buffer still holds "12 KB" from the call before, so
  // the control has to write the empty string.
  ListView_GetItemText(lv, 0, 1, buf, sizeof buf);
  EXPECT_STREQ(buf, "");

  LVFINDINFOA fi{};
  fi.flags = LVFI_PARAM;
  fi.lParam = 22;
  EXPECT_EQ(SendMessageA(lv, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&fi), 2);
  fi.flags = LVFI_STRING;
  // The stored text is "alpha": a string search ignores case.
  fi.psz = "ALPHA";
  EXPECT_EQ(SendMessageA(lv, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&fi), 2);
  // LVFI_PARTIAL works without LVFI_STRING and matches the beginning of the text.
  fi.flags = LVFI_PARTIAL;
  fi.psz = "fi";
  EXPECT_EQ(SendMessageA(lv, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&fi), 0);
  // The search begins after the given item. Starting from 0 it passes over "first" itself, and it
  // does not wrap round to it.
  EXPECT_EQ(SendMessageA(lv, LVM_FINDITEMA, 0, (LPARAM)&fi), -1);

  // out of range and null requests are refused
  it.iItem = 3;
  EXPECT_FALSE(ListView_GetItem(lv, &it));
  EXPECT_FALSE(SendMessageA(lv, LVM_GETITEMA, 0, 0));
  // Insertion fails with -1 and not with 0, since 0 is a valid index.
  EXPECT_EQ(SendMessageA(lv, LVM_INSERTITEMA, 0, 0), -1);
  EXPECT_FALSE(ListView_DeleteItem(lv, 7));
}

TEST_F(ListViewTest, SortedStylesInsertInOrderIgnoringCase) {
  HWND lv = list(LVS_LIST | LVS_SORTASCENDING, 0);
  // Every insertion asks for index 0; without the sorting style the result would be the reverse of
  // this list.
  for (const char *s : {"delta", "Alpha", "charlie", "bravo"}) add(lv, 0, s, 0);
  char buf[16];
  std::string order;
  for (int i = 0; i < 4; i++) {
    ListView_GetItemText(lv, i, 0, buf, sizeof buf);
    order += std::string(buf) + " ";
  }
  EXPECT_EQ(order, "Alpha bravo charlie delta ");

  // sorting by the caller's values
  HWND lv2 = list(LVS_LIST, 0);
  // Index 99 is past the end, so the items are appended and start out as 3, 1, 2.
  for (int v : {3, 1, 2}) add(lv2, 99, "x", v);
  // The last argument reaches the function as dir. With -1 the order is descending: for a = 3 and
  // b = 1 the answer is -2, which puts 3 first.
  ListView_SortItems(lv2, [](LPARAM a, LPARAM b, LPARAM dir) -> int { return (int)((a - b) * dir); }, -1);
  LVITEMA it{};
  it.mask = LVIF_PARAM;
  std::vector<LPARAM> params;
  for (int i = 0; i < 3; i++) {
    it.iItem = i;
    ListView_GetItem(lv2, &it);
    params.push_back(it.lParam);
  }
  EXPECT_EQ(params, (std::vector<LPARAM>{3, 2, 1}));
  // a function that answers at random leaves every item in place, in some order
  for (int v = 4; v < 200; v++) add(lv2, 999, "x", v);
  // The answers may contradict each other from one call to the next, so no order can be expected.
  // The sort must still end and neither lose nor repeat an item.
  ListView_SortItems(lv2, [](LPARAM, LPARAM, LPARAM) -> int { return (int)(lv_rand() % 3) - 1; }, 0);
  std::vector<bool> seen(200, false);
  // Three items from before and the values 4 to 199 make 199.
  ASSERT_EQ(ListView_GetItemCount(lv2), 199);
  for (int i = 0; i < 199; i++) {
    it.iItem = i;
    ListView_GetItem(lv2, &it);
    // The range is tested first, so that seen is not indexed out of bounds. 199 distinct values
    // between 1 and 199 mean that each one is there exactly once.
    ASSERT_TRUE(it.lParam >= 1 && it.lParam < 200 && !seen[it.lParam]);
    seen[it.lParam] = true;
  }
}

TEST_F(ListViewTest, StateChangesAreAskedAndReported) {
  HWND lv = list(LVS_ICON, 4);
  ListView_SetItemState(lv, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemState(lv, 2, LVIS_FOCUSED, LVIS_FOCUSED);  // the focus leaves item 1
  ListView_SetItemState(lv, 2, LVIS_FOCUSED, LVIS_FOCUSED);  // no change, no report
  // The first call sets both bits on item 1 (0 to 3). The second takes the focus from it (3 to 2)
  // and then gives it to item 2 (0 to 1): the loser is reported before the winner. The third adds
  // nothing.
  EXPECT_EQ(changes, (std::vector<Change>{{1, 0, 3}, {1, 3, 2}, {2, 0, 1}}));
  EXPECT_EQ(ListView_GetItemState(lv, 1, LVIS_SELECTED | LVIS_FOCUSED), (UINT)LVIS_SELECTED);
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), 2);

  // the parent refuses a change: nothing changes, nothing is reported
  changes.clear();
  refuse = 3;
  ListView_SetItemState(lv, 3, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_TRUE(changes.empty());
  // Item 1 is still selected from the first call; the refused item 3 did not join it.
  EXPECT_EQ(selected(lv), (std::vector<int>{1}));
  // Lifted before the next call, which is expected to select item 3 as well.
  refuse = -1;

  // item -1 means every item
  ListView_SetItemState(lv, -1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(selected(lv), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(ListView_GetSelectedCount(lv), 4u);

  // a single-selection list keeps one selected item
  HWND one = list(LVS_LIST | LVS_SINGLESEL, 3);
  ListView_SetItemState(one, 0, LVIS_SELECTED, LVIS_SELECTED);
  ListView_SetItemState(one, 2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(selected(one), (std::vector<int>{2}));
}

TEST_F(ListViewTest, MouseSelectionWithModifiers) {
  HWND lv = list(LVS_LIST, 6);
  // Each step starts from the selection the one before left. The click on 1 sets the anchor, so
  // Shift on 4 takes 1 to 4; Control on 2 toggles it off; the plain click on 5 moves the anchor,
  // and Shift on 3 then extends backwards.
  const struct {
    int item;
    UINT modifier;
    std::vector<int> want;
  } steps[] = {
      {1, 0, {1}},
      {4, VK_SHIFT, {1, 2, 3, 4}},
      {2, VK_CONTROL, {1, 3, 4}},
      {5, 0, {5}},
      {3, VK_SHIFT, {3, 4, 5}},
  };
  for (auto &s : steps) {
    click(lv, s.item, s.modifier);
    EXPECT_EQ(selected(lv), s.want) << "click " << s.item;
    // The focus goes to the clicked item even when Control has just deselected it, as with item 2.
    EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), s.item);
  }
  // No test code set the focus: the clicks did.
  EXPECT_EQ(GetFocus(), lv);

  // clicking where there is no item clears the selection
  POINT p = screen(lv, 290, 190);
  LvDriverClick(p.x, p.y);
  pump();
  EXPECT_TRUE(selected(lv).empty());

  // a double click reports the click, the double click and the activation of the item
  activations.clear();
  RECT r{LVIR_LABEL, 0, 0, 0};
  SendMessageA(lv, LVM_GETITEMRECT, 2, (LPARAM)&r);
  p = screen(lv, r.left + 3, r.top + 3);
  LvDriverDoubleClick(p.x, p.y);
  pump();
  // NM_CLICK comes once, for the first press; the second is reported as a double click, followed
  // by the activation.
  EXPECT_EQ(activations, (std::vector<std::pair<int, int>>{
                             {(int)NM_CLICK, 2}, {(int)NM_DBLCLK, 2}, {(int)LVN_ITEMACTIVATE, 2}}));
}

TEST_F(ListViewTest, ArrowKeysFollowTheLayoutOfEachMode) {
  // 300 pixels wide: the icon mode puts four 75-pixel cells in a row
  const struct {
    DWORD mode;
    UINT vk;
    int from, to;
  } cases[] = {
      {LVS_ICON, VK_RIGHT, 0, 1}, {LVS_ICON, VK_DOWN, 1, 5},  {LVS_ICON, VK_LEFT, 4, 4},
      {LVS_ICON, VK_UP, 2, 2},    {LVS_ICON, VK_END, 0, 9},   {LVS_REPORT, VK_DOWN, 3, 4},
      {LVS_REPORT, VK_UP, 0, 0},  {LVS_LIST, VK_DOWN, 0, 1},  {LVS_REPORT, VK_HOME, 5, 0},
  };
  // In icon mode the ten items stand in rows 0-3, 4-7 and 8-9. Down from 1 therefore gives 1 + 4 =
  // 5, Left from 4 does not wrap back to 3, and Up from the top row stays where it is.
  for (auto &c : cases) {
    HWND lv = list(c.mode, 10);
    if (c.mode == LVS_REPORT) {
      LVCOLUMNA col{};
      col.mask = LVCF_WIDTH;
      col.cx = 120;
      ListView_InsertColumn(lv, 0, &col);
    }
    SetFocus(lv);
    // The starting item is also selected, so that a key which cannot move leaves it as the one
    // selected item.
    ListView_SetItemState(lv, c.from, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    key(c.vk);
    EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), c.to) << c.mode << " " << c.vk << " " << c.from;
    EXPECT_EQ(selected(lv), (std::vector<int>{c.to})) << c.mode << " " << c.vk;
    DestroyWindow(lv);
  }

  // shift extends from the mark, control moves the focus alone and space selects it
  HWND lv = list(LVS_REPORT, 6);
  SetFocus(lv);
  ListView_SetItemState(lv, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  // The mark is the fixed end of a Shift range. From 1, two Shift+Downs reach 3 and select 1 to 3;
  // two Control+Downs then carry the focus to 5 without touching the selection.
  SendMessageA(lv, LVM_SETSELECTIONMARK, 0, 1);
  key(VK_DOWN, VK_SHIFT);
  key(VK_DOWN, VK_SHIFT);
  EXPECT_EQ(selected(lv), (std::vector<int>{1, 2, 3}));
  key(VK_DOWN, VK_CONTROL);
  key(VK_DOWN, VK_CONTROL);
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), 5);
  EXPECT_EQ(selected(lv), (std::vector<int>{1, 2, 3}));
  key(VK_SPACE, VK_CONTROL);
  EXPECT_EQ(selected(lv), (std::vector<int>{1, 2, 3, 5}));
}

TEST_F(ListViewTest, TypingFindsItemsByTheirStart) {
  HWND lv = list(LVS_LIST, 0);
  for (const char *s : {"apple", "banana", "blueberry", "cherry", "Bluebell"}) add(lv, 99, s, 0);
  SetFocus(lv);
  // The steps build on each other's focus. The search for "c" starts from Bluebell at index 4, the
  // last item, and has to wrap round to reach cherry at 3.
  const struct {
    const char *keys;
    DWORD pause;  // before typing
    int want;
  } steps[] = {
      {"b", 0, 1},     // first b
      {"l", 0, 2},     // "bl" from there: blueberry
      {"b", 2000, 4},  // a new search for b after a pause moves on from blueberry: Bluebell
      {"c", 2000, 3},
      {"z", 2000, 3},  // nothing starts with z: the focus stays
  };
  for (auto &st : steps) {
    // The test clock is moved on by hand, so the pause that ends one search and starts another
    // needs no real waiting.
    LvAdvanceTestClock(st.pause);
    LvDriverType(st.keys);
    pump();
    EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), st.want) << st.keys;
  }
  EXPECT_EQ(selected(lv), (std::vector<int>{3}));
}

TEST_F(ListViewTest, CallbackTextsAskTheParentWhoMayChangeTheList) {
  HWND lv = list(LVS_REPORT, 0);
  LVCOLUMNA col{};
  col.mask = LVCF_WIDTH;
  col.cx = 150;
  ListView_InsertColumn(lv, 0, &col);
  for (int i = 0; i < 5; i++) {
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = i;
    // No text is stored: the control asks the parent with LVN_GETDISPINFO each time it needs one.
    it.pszText = LPSTR_TEXTCALLBACKA;
    it.lParam = 40 + i;
    ListView_InsertItem(lv, &it);
  }
  bool wipe = false;
  // Takes the place of the fixture's handler, so changes and deletions are not recorded in this
  // test.
  g_log.onNotify = [&](NMHDR *n) -> LRESULT {
    if (n->code != LVN_GETDISPINFOA) return 0;
    auto *di = (NMLVDISPINFOA *)n;
    // The text is made from the item's value: item 3 holds 40 + 3 and is called "name 43".
    snprintf(di->item.pszText, di->item.cchTextMax, "name %d", (int)di->item.lParam);
    if (wipe) ListView_DeleteAllItems(n->hwndFrom);  // the list changes under the painter
    return 0;
  };
  char buf[16];
  ListView_GetItemText(lv, 3, 0, buf, sizeof buf);
  EXPECT_STREQ(buf, "name 43");
  LVFINDINFOA fi{};
  fi.flags = LVFI_STRING;
  fi.psz = "NAME 44";
  // The search has to fetch callback texts too, and it compares them without regard to case.
  EXPECT_EQ(SendMessageA(lv, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&fi), 4);
  // From here on the first text asked for empties the list while it is being painted. The painter
  // must not go on using items or counts it read before the notification.
  wipe = true;
  paint();
  EXPECT_EQ(ListView_GetItemCount(lv), 0);
}

TEST_F(ListViewTest, HitTestingAgreesWithItemRectangles) {
  for (DWORD mode : {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT}) {
    HWND lv = list(mode, 12);
    if (mode == LVS_REPORT) {
      LVCOLUMNA col{};
      col.mask = LVCF_WIDTH;
      col.cx = 150;
      ListView_InsertColumn(lv, 0, &col);
    }
    for (int i = 0; i < 12; i++) {
      RECT icon{LVIR_ICON, 0, 0, 0}, label{LVIR_LABEL, 0, 0, 0}, bounds{LVIR_BOUNDS, 0, 0, 0};
      ASSERT_TRUE(SendMessageA(lv, LVM_GETITEMRECT, i, (LPARAM)&icon));
      ASSERT_TRUE(SendMessageA(lv, LVM_GETITEMRECT, i, (LPARAM)&label));
      ASSERT_TRUE(SendMessageA(lv, LVM_GETITEMRECT, i, (LPARAM)&bounds));
      RECT u;
      UnionRect(&u, &icon, &label);
      // In the two icon modes the bounds are exactly the icon and label together. Report and list
      // mode are exempt from this check.
      EXPECT_TRUE(EqualRect(&u, &bounds) || mode == LVS_REPORT || mode == LVS_LIST) << mode << " " << i;
      LVHITTESTINFO hi{};
      hi.pt = POINT{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
      // The limits are the default client size of list(); a label reaching past them is not
      // hit-tested.
      if (label.bottom > 200 || label.right > 300) continue;  // not on screen
      EXPECT_EQ(ListView_HitTest(lv, &hi), i) << mode;
      // LVHT_ONITEM combines several bits (icon, label, state icon), so any one of them will do.
      EXPECT_TRUE(hi.flags & LVHT_ONITEM) << mode;
    }
    LVHITTESTINFO out{};
    out.pt = POINT{-5, 10};
    EXPECT_EQ(ListView_HitTest(lv, &out), -1);
    // A point outside the client area names the side it lies on, and no item flag is set with it.
    EXPECT_EQ(out.flags, (UINT)LVHT_TOLEFT);
    DestroyWindow(lv);
  }
  // icon mode: items fill rows of 75-pixel cells, the image centred at the top
  HWND lv = list(LVS_ICON, 6);
  RECT icon{LVIR_ICON, 0, 0, 0};
  SendMessageA(lv, LVM_GETITEMRECT, 5, (LPARAM)&icon);
  {
    // The spacing comes packed, with the cell width in the low word and the height in the high
    // word.
    int cellH = HIWORD(SendMessageA(lv, LVM_GETITEMSPACING, 0, 0));
    // With four cells to a row, item 5 is the second in the second row: 75 + (75 - 32) / 2 = 75 +
    // 21 = 96.
    EXPECT_EQ(icon.left, 75 + (75 - 32) / 2);
    EXPECT_EQ(icon.top, cellH + 2);
    EXPECT_EQ(icon.right - icon.left, 32);
  }
}

// A subclass that paints every item itself, as a page of the program does: it fills each
// item's icon rectangle and marks the selected ones. The list view's own drawing of the
// items is replaced; the background is still erased by the list view.
WNDPROC g_oldProc;
// Only WM_PAINT is taken over; all other messages go on to the list view's procedure, which keeps
// handling input, state and erasing.
LRESULT CALLBACK selfPainting(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT) return CallWindowProcA(g_oldProc, h, m, w, l);
  PAINTSTRUCT ps;
  // BeginPaint sends WM_ERASEBKGND when the background needs erasing. That message comes back
  // through this procedure and is forwarded, which is how the list view's own background colour
  // gets there.
  HDC dc = BeginPaint(h, &ps);
  int n = ListView_GetItemCount(h);
  for (int i = 0; i < n; i++) {
    RECT r{LVIR_ICON, 0, 0, 0};
    SendMessageA(h, LVM_GETITEMRECT, i, (LPARAM)&r);
    // Either bit is enough: an item with only the focus is painted red too.
    bool sel = ListView_GetItemState(h, i, LVIS_SELECTED | LVIS_FOCUSED) != 0;
    HBRUSH b = CreateSolidBrush(sel ? RGB(255, 0, 0) : RGB(0, 0, 255));
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  EndPaint(h, &ps);
  return 0;
}

TEST_F(ListViewTest, PaintingCanBeReplacedAndFollowsSelection) {
  HWND lv = list(LVS_ICON, 3);
  ListView_SetBkColor(lv, RGB(0, 255, 0));
  // The previous procedure is kept for forwarding. There is one global for it, so only one window
  // can be subclassed this way at a time.
  g_oldProc = (WNDPROC)SetWindowLongPtrA(lv, GWLP_WNDPROC, (LONG_PTR)selfPainting);
  click(lv, 1);
  paint();
  RECT r0{LVIR_ICON, 0, 0, 0}, r1{LVIR_ICON, 0, 0, 0};
  SendMessageA(lv, LVM_GETITEMRECT, 0, (LPARAM)&r0);
  SendMessageA(lv, LVM_GETITEMRECT, 1, (LPARAM)&r1);
  EXPECT_EQ(px(lv, r0.left + 1, r0.top + 1), RGB(0, 0, 255));
  EXPECT_EQ(px(lv, r1.left + 1, r1.top + 1), RGB(255, 0, 0));
  EXPECT_EQ(px(lv, 290, 190), RGB(0, 255, 0));  // erased by the list view
  // the selection moves with a key; the parts repainted follow it
  key(VK_RIGHT);
  pump();
  // paint() is not called after the key. The new colours depend on the control invalidating both
  // the item that lost the selection and the one that gained it.
  EXPECT_EQ(px(lv, r1.left + 1, r1.top + 1), RGB(0, 0, 255));
  RECT r2{LVIR_ICON, 0, 0, 0};
  SendMessageA(lv, LVM_GETITEMRECT, 2, (LPARAM)&r2);
  EXPECT_EQ(px(lv, r2.left + 1, r2.top + 1), RGB(255, 0, 0));
  // Put back before the fixture takes the window down.
  SetWindowLongPtrA(lv, GWLP_WNDPROC, (LONG_PTR)g_oldProc);
}

TEST_F(ListViewTest, OwnPaintingShowsLabelsAndTheSelection) {
  HWND lv = list(LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER, 3);
  LVCOLUMNA col{};
  col.mask = LVCF_WIDTH;
  col.cx = 200;
  ListView_InsertColumn(lv, 0, &col);
  SetFocus(lv);
  // Item 1 is selected without being given the focus, so the highlight tested below comes from the
  // selection alone.
  ListView_SetItemState(lv, 1, LVIS_SELECTED, LVIS_SELECTED);
  paint();
  RECT r{LVIR_LABEL, 0, 0, 0};
  SendMessageA(lv, LVM_GETITEMRECT, 1, (LPARAM)&r);
  // the label's free end is filled with the highlight; the unselected row stays the window colour
  EXPECT_EQ(px(lv, r.right - 2, r.top + 1), GetSysColor(COLOR_HIGHLIGHT));
  RECT r0{LVIR_LABEL, 0, 0, 0};
  SendMessageA(lv, LVM_GETITEMRECT, 0, (LPARAM)&r0);
  EXPECT_EQ(px(lv, r0.right - 2, r0.top + 1), GetSysColor(COLOR_WINDOW));
  // some text was drawn in each label
  int dark = 0;
  // Counts pixels in the first 40 columns of the unselected label that differ from the window
  // colour. The exact glyphs depend on the font, so any such pixel will do.
  for (int x = r0.left; x < r0.left + 40; x++)
    for (int y = r0.top; y < r0.bottom; y++) dark += px(lv, x, y) != GetSysColor(COLOR_WINDOW);
  EXPECT_GT(dark, 0);
}

TEST_F(ListViewTest, DeletionReportsEachItemsValue) {
  HWND lv = list(LVS_LIST, 4);
  ListView_SetItemState(lv, 3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_TRUE(ListView_DeleteItem(lv, 1));
  EXPECT_EQ(deleted, (std::vector<LPARAM>{101}));
  // Item 3 held the focus; with item 1 gone it is now item 2.
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), 2);  // moved up with its item
  deleted.clear();
  EXPECT_TRUE(ListView_DeleteAllItems(lv));
  // Item 101 was reported earlier and must not come again; the rest follow in list order.
  EXPECT_EQ(deleted, (std::vector<LPARAM>{100, 102, 103}));
  EXPECT_EQ(ListView_GetItemCount(lv), 0);
  // destroying the control reports what it still holds
  add(lv, 0, "last", 7);
  // Cleared after the insertion, so the value 7 can only come from destroying the window.
  deleted.clear();
  DestroyWindow(lv);
  EXPECT_EQ(deleted, (std::vector<LPARAM>{7}));
}

TEST_F(ListViewTest, ManyItemsScrollToTheFocusedOne) {
  HWND lv = list(LVS_LIST, 0, 300, 100);
  for (int i = 0; i < 500; i++) add(lv, i, "file.png", i);
  SetFocus(lv);
  ListView_SetItemState(lv, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  key(VK_END);
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_FOCUSED), 499);
  RECT r{LVIR_BOUNDS, 0, 0, 0}, c;
  SendMessageA(lv, LVM_GETITEMRECT, 499, (LPARAM)&r);
  GetClientRect(lv, &c);
  // The keys must bring the whole item into view: its left and right edges both lie inside the
  // client area.
  EXPECT_GE(r.left, 0);
  EXPECT_LE(r.right, c.right);
  EXPECT_GT(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0), 0);
  key(VK_HOME);
  EXPECT_EQ(SendMessageA(lv, LVM_GETTOPINDEX, 0, 0), 0);

  HWND rep = list(LVS_REPORT, 0, 300, 100);
  for (int i = 0; i < 50; i++) add(rep, i, "row", i);
  EXPECT_TRUE(ListView_EnsureVisible(rep, 30, FALSE));
  int top = (int)SendMessageA(rep, LVM_GETTOPINDEX, 0, 0);
  // The rows on screen run from top to top + per - 1, so row 30 is visible when top <= 30 < top +
  // per.
  int per = (int)SendMessageA(rep, LVM_GETCOUNTPERPAGE, 0, 0);
  EXPECT_LE(top, 30);
  EXPECT_GT(top + per, 30);
}

}  // namespace
