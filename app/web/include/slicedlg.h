// The "Slice Attributes" palette (template 270): the slice tool's mode and create method, the
// selected slice's texts, position, size and file format, its format options and the "Slice
// Options" dialog. One palette in the program, floating over the active image's frame.
#pragma once

#include <windows.h>
#include <win/afx.h>

#include "slice.h"

class CLvex40Doc;
class CLvex40View;
class CSliceDlg;
namespace ZkWA2000 {
class WA;
}

// The palette (null when it does not exist) and its window.
CSliceDlg *GetSliceDlg();
HWND SliceDlgWindow();
// Made when it does not exist (owned by the active image's frame), filled from the active
// image, shown without activation; "SHOW" 1.
void ShowSliceDlg();
// Destroyed when it exists; "SHOW" 0.
void CloseSliceDlg();
BOOL IsSliceDlgVisible();
// "S&lice Attributes": shown when hidden, destroyed when shown.
void ToggleSliceDlg();
// Filled from the document (emptied for null) when the palette exists.
void UpdateSliceDlg(CLvex40Doc *doc);
// The palette shows the slice (a copy of it; none for null) of an image of width x height.
void FillSliceDlg(CSliceDlg *dlg, const CSlice *slice, int width, int height);
// An image view was activated (or none is): the palette follows its frame.
void UpdateSliceDlgForView(CLvex40View *view);

// The depth lists of the format options: GIF 8, 4, 1; PNG 24, 8, 4, 1.
int DepthToItemIndex(int depth, BOOL png);
int ItemIndexToDepth(int item, BOOL png);
// The format list's item of a format word: 2 "jpg", 1 "png", else 0.
int FormatItemOf(LPCSTR word);
// The selected slice's text of a kind (0 name, 1 link, 2 target, 3 status text, 4 alternative
// text) in the active image's document; FALSE without one.
BOOL SetSliceText(LPCSTR text, int kind);

// The options dialogs the palette opens (the preparation dialogs where the build has them):
// the values in, TRUE on OK with the values out.
struct SliceFormatOptions {
  int depthItem = 0;          // GIF and PNG
  int transparentIndex = -1;
  BOOL optimizedPalette = TRUE;
  BOOL dither = TRUE;
  BOOL interlace = FALSE;     // PNG
  COLORREF transparentColor = 0;
  int quality = 50;           // JPEG
  BOOL progressive = TRUE;
  BOOL optimize = TRUE;
};
typedef BOOL (*SliceOptionsEditor)(int format, ZkWA2000::WA *preview, SliceFormatOptions *options);
void SetSliceOptionsEditor(SliceOptionsEditor editor);  // null: the preparation dialogs
// "More...": the "Slice Options" dialog; TRUE on OK.
typedef BOOL (*SliceOptionsDialog)(HWND owner);
void SetSliceOptionsDialog(SliceOptionsDialog dialog);
