// What the main frame does with the attributes window's requests.
#pragma once

#include "paintattr.h"

struct LVSITE;

// Commands 32905 to 32909 and 32911 of the attribute bar: the add dialogs ("Add Shape", "Add
// Paper", "Add to predefined"; on the stamp page 32905 loads a stamp file through the host's
// file chooser) and the questions before a shape, paper or preset is removed.
void RunPaintAttributeRequest(CPaintAttributes *w, UINT id, CWnd *owner, LVSITE *site);
// Message 0x590 of a brush page: the "Edge Options" dialog over the page's record (only read);
// on OK the active page takes the result. IDOK or IDCANCEL.
int RunEdgeOptionsRequest(CPaintAttributes *w, const BRUSHEDGE *edge, CWnd *owner);
