// The view host's own answers that the program keeps: the "Modify Selection" dialog of the
// image commands' library (none where that library is not built), the modification itself
// (the document's) and the layers menu of the view's context menu.
#include "lvex40view.h"

#ifdef LV_VIEW_NUMERIC_DIALOG
#include <imagedialogs.h>
// The image commands' selection width dialog (the name is its settings key).
int CViewHost::ModifySelectionDialog(UINT templateId, int largest, const char *name, int *value) {
  return RunModifySelectionDialog(templateId, largest, name, value);
}
#else
int CViewHost::ModifySelectionDialog(UINT, int, const char *, int *) { return 0; }
#endif
FRAGMENT *CViewHost::ModifySelection(CLvex40Doc *doc, FRAGMENT *selection, int value, int mode) {
  return doc ? doc->ModifySelection(selection, value, mode) : nullptr;
}

// Every layer whose rectangle holds the point, the top one first.
int CViewHost::FillLayersMenu(CLvex40Doc *doc, HMENU menu, POINT p) {
  CLayersManager *m = doc ? doc->Layers() : nullptr;
  int added = 0;
  for (int i = m ? m->GetLayerCount() - 1 : -1; i >= 0; --i) {
    CLayer *l = m->GetLayerAt(i);
    const RECT &r = l->Rect();
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
      ::AppendMenuA(menu, MF_STRING, UINT_PTR(i + 1), l->GetName());
      ++added;
    }
  }
  return added != 0;
}
