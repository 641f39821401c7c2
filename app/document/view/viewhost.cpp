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

// The document's menu of the layers that show at the point, the top one first.
int CViewHost::FillLayersMenu(CLvex40Doc *doc, HMENU menu, POINT p) {
  return doc && doc->FillLayerMenuAtPoint(menu, p.x, p.y) && ::GetMenuItemCount(menu) > 0;
}
