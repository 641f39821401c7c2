// The web page's table: rows of slices sharing an upper edge, the column edges and the spans.
#include <algorithm>

#include "webslices.h"

// The rows are made with new and appended, so the caller frees them with FreeSliceTable. A null
// set returns FALSE, one without slices TRUE.
BOOL BuildSliceTable(const std::vector<CSlice *> *set, std::vector<CSliceRow *> &rows, std::vector<LONG> &columns) {
  if (!set) return FALSE;
  columns.clear();
  std::vector<CSlice *> sorted;
  for (CSlice *s : *set)
    if (s && s->Data()) sorted.push_back(s);
  if (sorted.empty()) return TRUE;
  SortSlices(sorted);
  CSliceRow *row = nullptr;
  columns.push_back(0);
  for (size_t i = 0; i < sorted.size(); ++i) {
    CSliceData *d = sorted[i]->Data();
    d->colSpan = 0;
    d->rowSpan = 0;
    // Relies on the sort placing slices with the same upper edge next to each other.
    if (!row || d->rect.bottom != row->edge) {
      row = new CSliceRow;
      row->edge = d->rect.bottom;
      rows.push_back(row);
    }
    row->slices.push_back(sorted[i]);
    if (i > 0) {
      // lower_bound finds the sorted place, so an edge shared by several slices is entered once.
      auto at = std::lower_bound(columns.begin(), columns.end(), d->rect.left);
      if (at == columns.end() || *at != d->rect.left) columns.insert(at, d->rect.left);
    }
  }
  for (size_t r = 0; r < rows.size(); ++r)
    for (CSlice *s : rows[r]->slices) {
      CSliceData *d = s->Data();
      d->rowSpan = 1;
      // With row edges 100, 60 and 30, a slice from 100 down to 30 spans two rows: 60 is above its
      // lower edge, 30 is not.
      for (size_t k = r + 1; k < rows.size() && rows[k]->edge > d->rect.top; ++k) ++d->rowSpan;
      d->colSpan = 1;
      for (LONG x : columns) {
        if (x >= d->rect.right) break;
        if (x > d->rect.left) ++d->colSpan;
      }
    }
  return TRUE;
}

void FreeSliceTable(std::vector<CSliceRow *> &rows) {
  for (CSliceRow *r : rows) delete r;
  rows.clear();
}
