// The "Slice Attributes" palette.
#include "slicedlg.h"

#include <lvex40view.h>

CSliceDlg *GetSliceDlg() { return nullptr; }
void ShowSliceDlg() {}
void CloseSliceDlg() {}
BOOL IsSliceDlgVisible() { return FALSE; }
void ToggleSliceDlg() {}
void UpdateSliceDlg(CLvex40Doc *) {}
void FillSliceDlg(CSliceDlg *, const CSlice *, int, int) {}
void UpdateSliceDlgForView(CLvex40View *) {}
