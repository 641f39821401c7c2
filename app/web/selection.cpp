// The slice set's selection: one selected slice, kept with the stack's selected index.
#include "webslices.h"

namespace {

void SetSelectedFlag(CSlice *s, BYTE on) {
  if (!s || !s->Data() || s->Data()->selected == on) return;
  s->MakeUnique();  // undo snapshots sharing the record keep their flag
  s->Data()->selected = on;
}

}  // namespace

BOOL SelectSliceIndex(CLayersManager *mgr, int index) {
  if (!mgr) return FALSE;
  std::vector<CSlice *> &set = mgr->Slices();
  if (index < 0 || index >= int(set.size()) || set[size_t(index)]->Data()->selected) return FALSE;
  int old = FindSelectedSlice(&set);
  if (old >= 0) SetSelectedFlag(set[size_t(old)], 0);
  SetSelectedFlag(set[size_t(index)], 1);
  mgr->SetCurrentSlice(index);
  return TRUE;
}

void SelectSliceHandleIn(CLayersManager *mgr, const CSlice *slice) {
  if (!mgr) return;
  int found = -1;
  std::vector<CSlice *> &set = mgr->Slices();
  for (size_t i = 0; i < set.size(); ++i) {
    bool is = slice && set[i] == slice;
    if (is) found = int(i);
    SetSelectedFlag(set[i], is ? 1 : 0);
  }
  mgr->SetCurrentSlice(found);
}
