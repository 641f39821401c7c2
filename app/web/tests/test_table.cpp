// The slice table: rows, column edges and spans of the layouts a page meets.
#include "webtest.h"

namespace {

// One layout and the table expected from it. Rows run from the top of the image down, so edges
// fall: in "tall beside two stacked" the upper edges 30, 30 and 12 give rows {30, 12}.
struct TableCase {
  const char *name;
  int W, H;
  std::vector<RECT> slices;           // image coordinates (top is the lower edge)
  std::vector<LONG> edges;            // rows' upper edges, first to last
  std::vector<LONG> columns;
  // The tall slice there reaches from 30 down to 0, past the row edge at 12, hence {1, 2}; a lower
  // row lists just the slices that start in it, not those reaching into it.
  std::vector<std::vector<int>> spans;  // per row: colSpan, rowSpan of each slice from the left
};

}  // namespace

TEST(WebTable, LayoutsGiveRowsColumnsAndSpans) {
  const TableCase cases[] = {
      {"whole image", 40, 30, {{0, 0, 40, 30}}, {30}, {0}, {{1, 1}}},
      {"2 x 2 grid",
       40,
       30,
       {{0, 0, 20, 10}, {20, 0, 40, 10}, {0, 10, 20, 30}, {20, 10, 40, 30}},
       {30, 10},
       {0, 20},
       {{1, 1, 1, 1}, {1, 1, 1, 1}}},
      {"tall beside two stacked",
       40,
       30,
       {{0, 0, 15, 30}, {15, 12, 40, 30}, {15, 0, 40, 12}},
       {30, 12},
       {0, 15},
       {{1, 2, 1, 1}, {1, 1}}},
      {"wide above two",
       40,
       30,
       {{0, 20, 40, 30}, {0, 0, 10, 20}, {10, 0, 40, 20}},
       {30, 20},
       {0, 10},
       {{2, 1}, {1, 1, 1, 1}}},
      {"same upper edge apart",
       30,
       20,
       {{0, 0, 10, 20}, {10, 10, 20, 20}, {20, 0, 30, 20}, {10, 0, 20, 10}},
       {20, 10},
       {0, 10, 20},
       {{1, 2, 1, 1, 1, 2}, {1, 1}}},
  };
  for (const TableCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CSlice *> set;
    for (const RECT &r : c.slices) set.push_back(new CSlice(r.left, r.top, r.right, r.bottom));
    std::vector<CSliceRow *> rows;
    // The leftover 99 would fail the comparison below if the build appended to the vector instead
    // of replacing its contents.
    std::vector<LONG> columns{99};
    ASSERT_TRUE(BuildSliceTable(&set, rows, columns));
    EXPECT_EQ(columns, c.columns);
    // Stops here on a mismatch, because the loop indexes edges and spans by row number.
    ASSERT_EQ(rows.size(), c.edges.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(rows[r]->edge, c.edges[r]);
      std::vector<int> spans;
      for (CSlice *s : rows[r]->slices) {
        spans.push_back(s->Data()->colSpan);
        spans.push_back(s->Data()->rowSpan);
      }
      EXPECT_EQ(spans, c.spans[r]) << "row " << r;
    }
    // Empties the row list but leaves the slices to the caller, who deletes them from the set.
    FreeSliceTable(rows);
    EXPECT_TRUE(rows.empty());
    for (CSlice *s : set) delete s;
  }
}

// A null set is refused, while an empty one succeeds with no rows.
TEST(WebTable, NullAndEmptySets) {
  std::vector<CSliceRow *> rows;
  std::vector<LONG> columns{7};
  EXPECT_FALSE(BuildSliceTable(nullptr, rows, columns));
  std::vector<CSlice *> empty;
  EXPECT_TRUE(BuildSliceTable(&empty, rows, columns));
  EXPECT_TRUE(rows.empty());
}

TEST(WebTable, SpansAreWrittenIntoSharedRecordsAndCopiesResetThem) {
  // The first slice is 20 high beside two of 10, so it covers both rows.
  std::vector<CSlice *> set{new CSlice(0, 0, 10, 20), new CSlice(10, 10, 20, 20), new CSlice(10, 0, 20, 10)};
  CSlice *shared = ShareSlice(set[0]);
  std::vector<CSliceRow *> rows;
  std::vector<LONG> columns;
  ASSERT_TRUE(BuildSliceTable(&set, rows, columns));
  EXPECT_EQ(shared->Data()->rowSpan, 2);  // the sharer sees the spans: written in place
  // Copying gives separate data with both spans back at 0, unlike sharing.
  CSlice copy(*set[0]);
  EXPECT_EQ(copy.Data()->rowSpan, 0);
  EXPECT_EQ(copy.Data()->colSpan, 0);
  FreeSliceTable(rows);
  delete shared;
  for (CSlice *s : set) delete s;
}
