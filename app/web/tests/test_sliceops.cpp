// Slice set operations keep a tiling through random sequences; the grid split's widths; the
// Split, Warning and HTML Map dialogs driven as a user would.
#include <random>

#include "dialogscript.h"
#include "fraglib.h"
#include "webtest.h"

namespace {

// Every pixel covered exactly once, every slice inside the image and not empty.
::testing::AssertionResult Tiles(const std::vector<CSlice *> &set, int W, int H) {
  std::vector<int> cover(size_t(W) * size_t(H), 0);
  for (CSlice *s : set) {
    const RECT &r = s->Data()->rect;
    // Has to come before the counting below, which would write outside the cover array for a slice
    // that leaves the image. Right and bottom are exclusive, so they may equal W and H.
    if (r.left < 0 || r.top < 0 || r.right > W || r.bottom > H || r.right <= r.left || r.bottom <= r.top)
      return ::testing::AssertionFailure() << "slice " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) ++cover[size_t(y) * size_t(W) + size_t(x)];
  }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (cover[size_t(y) * size_t(W) + size_t(x)] != 1)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " covered "
                                             << cover[size_t(y) * size_t(W) + size_t(x)] << " times";
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(WebSliceOps, RandomSequencesKeepATiling) {
  LvClearMessageBoxes();
  // The fixed seed makes a failing run repeatable, and the trail printed with it lists the
  // operations that led there.
  std::mt19937 rng(20261215);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int run = 0; run < 20; ++run) {
    int W = pick(8, 40), H = pick(8, 40);
    CLayersManager mgr(16, nullptr, W, H, 96 | (96u << 16), 0, TRUE);
    // A reference to the manager's own list, so the operations that take the set and those that
    // take the manager change the same slices.
    std::vector<CSlice *> &set = mgr.Slices();
    std::string trail;
    for (int step = 0; step < 25; ++step) {
      int op = pick(0, 6);
      trail += std::to_string(op) + " ";
      switch (op) {
        case 0: {  // a drawn slice
          int l = pick(0, W - 1), t = pick(0, H - 1);
          // Right and bottom are picked from one past left and top, so the drawn slice is at least
          // one pixel wide and high.
          PlaceUserSlice(new CSlice(l, t, pick(l + 1, W), pick(t + 1, H)), set);
          SortSlices(set);
          break;
        }
        case 1:  // a grid (too small ones refused)
          SplitSlice(pick(0, int(set.size()) - 1), pick(1, 4), pick(1, 4), &set, nullptr);
          SortSlices(set);
          break;
        case 2: {  // a line
          if (pick(0, 1)) {
            // y may be 0 or H, a line along the image border that has nothing to divide; the
            // tiling has to survive that too.
            int y = pick(0, H), x1 = pick(0, W - 1);
            CarveSlices(&set, x1, y, pick(x1 + 1, W), y, nullptr);
          } else {
            int x = pick(0, W), y1 = pick(0, H - 1);
            CarveSlices(&set, x, y1, x, pick(y1 + 1, H), nullptr);
          }
          SortSlices(set);
          break;
        }
        case 3:
          FlipSlices(nullptr, &mgr, W, H, W, H, pick(0, 1));
          break;
        case 4: {  // quarter turns swap the sides
          // 90 and -270 are the same turn, as are -90 and 270; both spellings are tried.
          int a = pick(0, 1) ? 90 : -270;
          if (pick(0, 1)) a = pick(0, 1) ? -90 : 270;
          // The new size comes first, then the old one, so W and H may be swapped only after the
          // call.
          RotateSlices(nullptr, &mgr, H, W, W, H, a, 0);
          std::swap(W, H);
          break;
        }
        case 5:
          RotateSlices(nullptr, &mgr, W, H, W, H, 180, 0);
          break;
        case 6: {
          int W2 = pick(4, 60), H2 = pick(4, 60);
          // The new size may be as small as 4 x 4, fewer pixels than the set may have columns or
          // rows, and still no slice may come out empty.
          ResizeSlices(nullptr, &mgr, W2, H2, W, H);
          W = W2, H = H2;
          break;
        }
      }
      ASSERT_TRUE(Tiles(set, W, H)) << "run " << run << " ops " << trail;
    }
    // The page's table of the result reproduces it: every slice in exactly one row.
    std::vector<CSliceRow *> rows;
    std::vector<LONG> cols;
    ASSERT_TRUE(BuildSliceTable(&set, rows, cols));
    size_t n = 0;
    for (CSliceRow *r : rows) n += r->slices.size();
    EXPECT_EQ(n, set.size());
    FreeSliceTable(rows);
  }
  LvClearMessageBoxes();
}

TEST(WebSliceOps, SplitWidthsAndTooSmall) {
  std::vector<CSlice *> set{new CSlice(10, 7)};
  CSlice *sel = nullptr;
  ASSERT_TRUE(SplitSlice(0, 2, 4, &set, &sel));
  ASSERT_EQ(set.size(), 8u);
  SortSlices(set);
  std::vector<int> widths;
  // After sorting, the first four slices are the upper row from left to right.
  for (size_t i = 0; i < 4; ++i) widths.push_back(set[i]->Data()->rect.right - set[i]->Data()->rect.left);
  // 10 pixels over 4 columns put the edges at 0, 2, 5, 7 and 10, that is i * 10 / 4 rounded down,
  // so the spare pixels are spread and not left to the last column.
  EXPECT_EQ(widths, (std::vector<int>{2, 3, 2, 3}));
  ASSERT_NE(sel, nullptr);
  // The slice handed back is the upper left one: its bottom field is 7, the image's top, as y
  // grows upwards.
  EXPECT_EQ(sel->Data()->rect.left, 0);
  EXPECT_EQ(sel->Data()->rect.bottom, 7);
  LvClearMessageBoxes();
  std::vector<CSlice *> small{new CSlice(3, 7)};
  // Four columns do not fit into 3 pixels: the split is refused with one message and the set stays
  // as it was.
  EXPECT_FALSE(SplitSlice(0, 1, 4, &small, nullptr));
  EXPECT_EQ(small.size(), 1u);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box;
  LvGetMessageBox(0, &box);
  EXPECT_STREQ(box.text, "This slice is too small to split further. Please select a new slice.");
  LvClearMessageBoxes();
  // The vectors hold plain pointers, so the test deletes the slices made by the split as well.
  for (CSlice *s : set) delete s;
  for (CSlice *s : small) delete s;
}

TEST(WebSliceOps, GridEditRule) {
  // Leading digits are kept as typed, so "007" stays, and whatever follows them is cut. Text that
  // does not start with a digit, a space included, gives the initial value, and a number of zero
  // gives 1.
  const struct {
    const char *text;
    int initial;
    const char *shown;
  } cases[] = {{"3", 2, "3"}, {"12abc", 2, "12"}, {"abc", 5, "5"}, {"", 2, "2"}, {"0", 2, "1"}, {"00x", 2, "1"},
               {"007", 2, "007"}, {" 4", 2, "2"}};
  for (const auto &c : cases) EXPECT_STREQ(GridEditText(c.text, c.initial), c.shown) << c.text;
}

TEST(WebSliceOps, DialogsAsAUserDrivesThem) {
  webtest::TempFolder tmp;
  HWND owner = dialogscript::MakeOwner("LvWebTestOwner");
  auto text = [](HWND dlg, int id) {
    char buf[512] = "";
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return std::string(buf);
  };
  // Sent and not posted, so the dialog has handled the notification before the next check reads
  // its text.
  auto command = [](HWND dlg, int id, int code) {
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(dlg, id)));
  };
  {
    // "Split": the edits' rules on losing the focus, then OK.
    dialogscript::Script script({[&](HWND dlg) {
      EXPECT_EQ(text(dlg, 1306), "0");  // a negative value opens as 0
      SetDlgItemTextA(dlg, 1306, "12abc");
      command(dlg, 1306, EN_KILLFOCUS);
      EXPECT_EQ(text(dlg, 1306), "12");
      SetDlgItemTextA(dlg, 1307, "0");
      command(dlg, 1307, EN_KILLFOCUS);
      EXPECT_EQ(text(dlg, 1307), "1");
      // Posted, so the dialog closes only after this step has returned.
      PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    }});
    int rows = -3, cols = 4;
    EXPECT_TRUE(AskGridSize(owner, &rows, &cols));
    EXPECT_EQ(rows, 12);
    EXPECT_EQ(cols, 1);
  }
  {
    // "Warning": the file's name in the text, "Skip" with "Apply to all items".
    dialogscript::Script script({[&](HWND dlg) {
      EXPECT_EQ(text(dlg, 1060), "File with name %s_01.gif already exists, overwrite?");
      // the question icon shows: its control, laid out without a size, takes the icon's
      RECT r{};
      GetClientRect(GetDlgItem(dlg, 1215), &r);
      EXPECT_EQ(r.right, GetSystemMetrics(SM_CXICON));
      EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYICON));
      EXPECT_NE(SendDlgItemMessageA(dlg, 1215, STM_GETICON, 0, 0), 0);
      CheckDlgButton(dlg, 1312, BST_CHECKED);
      PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(1309, BN_CLICKED), LPARAM(GetDlgItem(dlg, 1309)));
    }});
    BOOL all = FALSE;
    // The %s in the name has to show up unchanged in the text: a file name must not be taken for a
    // format string.
    EXPECT_EQ(ShowSliceSaveWarning(owner, "%s_01.gif", &all), SLICEWARN_SKIP);
    EXPECT_TRUE(all);
  }
  {
    dialogscript::Script script({[&](HWND dlg) {
      PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(1310, BN_CLICKED), LPARAM(GetDlgItem(dlg, 1310)));
    }});
    // Starts as TRUE to prove that the dialog writes FALSE back when the box is not ticked.
    BOOL all = TRUE;
    EXPECT_EQ(ShowSliceSaveWarning(owner, "a.gif", &all), SLICEWARN_RENAME);
    EXPECT_FALSE(all);
  }
  {
    // "HTML Map": the defaults, a new map name rebuilding the text, the names kept.
    dialogscript::Script script({[&](HWND dlg) {
      // HTML counts y from the top: in an image 100 high, the bounds from y = 20 to 60 become 100
      // - 60 = 40 and 100 - 20 = 80.
      EXPECT_EQ(text(dlg, 1021),
                "<MAP NAME=\"MAP1\">\r\n<AREA SHAPE=\"RECT\" COORDS=\"10,40,40,80\" HREF=\"ref.htm\">\r\n</MAP>");
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1237)));
      SetDlgItemTextA(dlg, 1024, "M2");
      command(dlg, 1024, EN_CHANGE);
      EXPECT_EQ(text(dlg, 1021).substr(0, 17), "<MAP NAME=\"M2\">\r\n");
      PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    }});
    RECT bounds{10, 20, 40, 60};
    ShowHtmlMapDialog(owner, 100, 100, &bounds, nullptr);
    char buf[64];
    // The dialog was left with Cancel, yet the new map name is in the settings.
    GetPrivateProfileStringA("HTML_MAP", "MapName", "", buf, sizeof buf, WebSettingsPath());
    EXPECT_STREQ(buf, "M2");
  }
  {
    // A polygon selection: "As polygone" gives the flipped points.
    dialogscript::Script script({[&](HWND dlg) {
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 1237)));
      // CheckDlgButton sends no notification, so the test clears the other choice itself and then
      // sends the click that rebuilds the text.
      CheckDlgButton(dlg, 1236, BST_UNCHECKED);
      CheckDlgButton(dlg, 1237, BST_CHECKED);
      command(dlg, 1237, BN_CLICKED);
      // Each y becomes 100 - y: (0, 0), (10, 10) and (0, 10) turn into 0,100, 10,90 and 0,90.
      EXPECT_NE(text(dlg, 1021).find("COORDS=\"0,100,10,90,0,90\""), std::string::npos) << text(dlg, 1021);
      PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    }});
    std::vector<POINT> poly{{0, 0}, {10, 10}, {0, 10}};
    RECT bounds{0, 0, 10, 10};
    ShowHtmlMapDialog(owner, 100, 100, &bounds, &poly);
  }
  DestroyWindow(owner);
}

TEST(WebSliceOps, SelectionKeepsSharersApart) {
  CLayersManager mgr(16, nullptr, 20, 10, 96 | (96u << 16), 0, TRUE);
  std::vector<CSlice *> &set = mgr.Slices();
  // The list's pointers own their slices, so the manager's first ones are deleted before the list
  // is overwritten.
  for (CSlice *s : set) delete s;
  set = {new CSlice(0, 0, 10, 10), new CSlice(10, 0, 20, 10)};
  CSlice *snapshot = ShareSlice(set[1]);  // as an undo step holds it
  EXPECT_TRUE(SelectSliceIndex(&mgr, 1));
  EXPECT_EQ(mgr.CurrentSlice(), 1);
  EXPECT_EQ(set[1]->Data()->selected, 1);
  // The snapshot shares its data with set[1], so selecting has to give the set's slice data of its
  // own first; otherwise the undo step would change with it.
  EXPECT_EQ(snapshot->Data()->selected, 0);
  // TRUE means that the selection changed; the same index again, or one outside the set, gives
  // FALSE.
  EXPECT_FALSE(SelectSliceIndex(&mgr, 1));  // already selected
  EXPECT_FALSE(SelectSliceIndex(&mgr, 2));  // no such slice
  EXPECT_FALSE(SelectSliceIndex(&mgr, -1));
  EXPECT_TRUE(SelectSliceIndex(&mgr, 0));
  EXPECT_EQ(set[1]->Data()->selected, 0);
  EXPECT_EQ(FindSelectedSlice(&set), 0);
  SelectSliceHandleIn(&mgr, set[1]);
  EXPECT_EQ(mgr.CurrentSlice(), 1);
  EXPECT_EQ(FindSelectedSlice(&set), 1);
  // Slices are matched by handle and not by content. An unknown handle clears the selection
  // instead of leaving the old one.
  SelectSliceHandleIn(&mgr, snapshot);  // not in the set: none
  EXPECT_EQ(mgr.CurrentSlice(), -1);
  EXPECT_EQ(FindSelectedSlice(&set), -1);
  SelectSliceHandleIn(nullptr, nullptr);
  delete snapshot;
}

TEST(WebSliceOps, MapDialogOverSelectionFragments) {
  webtest::TempFolder tmp;
  HWND owner = dialogscript::MakeOwner("LvWebTestOwner2");
  std::vector<std::string> texts;
  std::vector<bool> polyEnabled;
  // Runs once for each dialog: it notes the text and whether the polygon choice is enabled, then
  // cancels so that the next one can open.
  auto look = [&](HWND dlg) {
    char buf[512] = "";
    GetDlgItemTextA(dlg, 1021, buf, sizeof buf);
    texts.push_back(buf);
    polyEnabled.push_back(IsWindowEnabled(GetDlgItem(dlg, 1237)) != 0);
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  // Here the fields are x, y, width and height: 30 x 40 at (10, 20) spans x 10 to 40 and y 20 to
  // 60, which gives 10,40,40,80 in an image 100 high.
  LVRECT r{10, 20, 30, 40};
  FRAGMENT *rect = CreateRectFrg(&r, FALSE), *inverted = CreateRectFrg(&r, TRUE);
  POINT pts[3] = {{0, 0}, {10, 10}, {0, 10}};
  FRAGMENT *poly = CreatePolygonFrg(pts, 3, 0, FALSE);
  {
    dialogscript::Script script({look, look, look, look});
    ShowHtmlMapForFragment(owner, 200, 100, rect);
    ShowHtmlMapForFragment(owner, 200, 100, inverted);
    ShowHtmlMapForFragment(owner, 200, 100, nullptr);
    ShowHtmlMapForFragment(owner, 200, 100, poly);
  }
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_NE(texts[0].find("COORDS=\"10,40,40,80\""), std::string::npos) << texts[0];
  // An inverted rectangle reaches the image's borders, so its bounds are the whole 200 x 100
  // image, the same as with no selection.
  EXPECT_NE(texts[1].find("COORDS=\"0,0,200,100\""), std::string::npos) << texts[1];
  EXPECT_NE(texts[2].find("COORDS=\"0,0,200,100\""), std::string::npos) << texts[2];
  EXPECT_NE(texts[3].find("SHAPE=\"RECT\""), std::string::npos) << texts[3];  // the rectangle first
  // Only the polygon fragment enables the polygon choice, though its dialog too opens with the
  // rectangle.
  EXPECT_EQ(polyEnabled, (std::vector<bool>{false, false, false, true}));
  DeleteFragment(rect);
  DeleteFragment(inverted);
  DeleteFragment(poly);
  DestroyWindow(owner);
}
