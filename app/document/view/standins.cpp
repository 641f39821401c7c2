// Least stand-ins for what later parts of the program provide; each answers "nothing done"
// until the real one lands: the "Modify Selection" dialog and the document's modification of a
// selection.
#include "lvex40view.h"

int CViewHost::ModifySelectionDialog(UINT, int, const char *, int *) { return 0; }
FRAGMENT *CViewHost::ModifySelection(CLvex40Doc *, FRAGMENT *, int, int) { return nullptr; }
