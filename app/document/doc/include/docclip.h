// The document's clipboard, paste, bitmap and mask-selection helpers: bitmaps from outside
// the program as work areas, the paste list and the paste operations (each answers 0 or a
// host error code already recorded with the source "paste"), selection masks and the
// layer-mask selections.
#pragma once

#include <windows.h>
#include <win/ole2.h>
#include <win/oledlg.h>

#include "lvex40doc.h"

// ---- bitmaps to work areas (bitmapwa.cpp); each answers a new work area or null

// A packed bitmap of `size` bytes with a 40-byte header: 1, 4, 8 bits keep their indices
// (8 bits with the full grey ramp give grey, type 8), 16, 24 and 32 bits give 24-bit colour.
ZkWA2000::WA *PackedDIBToWA(const void *dib, SIZE_T size);
// 0 when the header, the colour table and the rows lie within size, else 36.
int CheckPackedDIB(const void *dib, SIZE_T size);
// A device-dependent bitmap with its palette (null: the system's default palette).
ZkWA2000::WA *BitmapToWA(HBITMAP bitmap, HPALETTE palette);
// The scanner's path: a 40- or 12-byte header, 1, 4, 8 or 24 bits, always 24-bit colour.
ZkWA2000::WA *ExpandPackedDIBToWA(const void *dib, SIZE_T size);
ZkWA2000::WA *ExpandDIBHandleToWA(HGLOBAL block);
// An acquired image as a new image: a packed bitmap block (freed here) or a work area, at the
// scanner's resolution (0 or less: the screen's). 0, or host error 16 (source "New").
int NewDocumentFromDIB(HWND owner, HANDLE handle, BOOL isBitmap, double xRes, double yRes);
// Zero bits below a mask's lowest set bit, and its run of set bits from there.
int CountMaskShift(DWORD mask);
int CountMaskBits(DWORD mask);

// ---- paste (docpaste.cpp)

CLIPFORMAT MaskClipFormat();    // "LVex40 W32 Mask"
CLIPFORMAT MarkerClipFormat();  // "LVex40 W32 Pict Frg"
int FillPasteSpecialList(OLEUIPASTEENTRYA *list, int capacity, BOOL maskEntry, BOOL documentEntry,
                         BOOL openImageTexts);
void MarkAvailablePasteEntries(LPDATAOBJECT data, OLEUIPASTEENTRYA *list, int count);
// The first available entry a plain paste takes, or -1.
int GetClipboardFormatsInfo(LPDATAOBJECT data, OLEUIPASTEENTRYA *list, int count);
BOOL HasActiveImageWindow();
int PasteFromClipboard(CLvex40Doc *doc);
int PasteSpecial(CLvex40Doc *doc);
int PasteAsNewImage(CLvex40Doc **out);
// Whether Paste as New Image has something to take: a picture the plain paste takes, or the
// selection kind while an image window is active.
BOOL PasteAsNewImageOffered();
// FALSE (message 10127 shown) when a paletted document refuses the format.
BOOL CanPasteIntoDocument(CLvex40Doc *doc, CLIPFORMAT format);
int PasteDataIntoDocument(CLvex40Doc *doc, LPDATAOBJECT data, CLIPFORMAT format);
int PasteDataAsNewImage(LPDATAOBJECT data, CLIPFORMAT format, CLvex40Doc **out);
int PasteDIBAsLayer(CLvex40Doc *doc, LPDATAOBJECT data);
int PasteBitmapAsLayer(CLvex40Doc *doc, LPDATAOBJECT data);
int PasteStorageAsLayers(CLvex40Doc *doc, LPDATAOBJECT data);
int PasteMaskAsSelection(CLvex40Doc *doc, LPDATAOBJECT data, int selectionMode);
int PasteSelectionFromClipboard(CLvex40Doc *doc, int selectionMode);
int PasteMaskAsNewImage(LPDATAOBJECT data, CLvex40Doc **out);
// The centring offset of a picture of size w x h in an image W x H: (W - w) / 2, (H - h) / 2,
// each truncated toward zero.
POINT PasteCentre(int imageW, int imageH, int w, int h);
// The clipboard's data source for a document's copy: "Embed Source" (the clipboard layers as
// a layered stream) and the marker unless pictureOnly, the selection payload, the packed
// bitmap of the clipboard layers' composite.
BOOL PutDocumentFormatsOnClipboard(CLvex40Doc *doc, BOOL pictureOnly);

// ---- edit helpers (docclip.cpp)

// The fragment's coverage with its smoothed edge as a new mask fragment (the caller deletes
// it): over the rectangle (left, top, right, bottom) with clip, or, for a plain fragment
// without clip, over its own bounds. Null for a null fragment or on failure.
FRAGMENT *CreateFragmentMaskWA(FRAGMENT *f, int left, int top, int right, int bottom, BOOL clip);
// The layer's mask (made revealing all when it has none) times the 8-bit mask work area placed
// at rc's left-top, over what they share: v x m / 255, or v x (255 - m) / 255 with complement.
int MultiplyLayerMask(CLayer *l, const RECT &rc, ZkWA2000::WA *mask, BOOL complement);

// ---- layer-mask selections (docmasksel.cpp)

// IntersectLevel (percent, held to 0..100) as a mask value: level x 255 / 100, 0 taken as 1.
int IntersectThreshold(int level);
// The "IntersectLevel" setting's threshold.
int IntersectThresholdSetting();
FRAGMENT *MakeLayerMaskFragment(CLayer *l, int threshold, BOOL twoLevel);
FRAGMENT *CombineWithSelection(FRAGMENT *selection, FRAGMENT *f, int mode);
FRAGMENT *CreateMaskedLayerFragment(CLayer *l, FRAGMENT *selection);
FRAGMENT *CreateLayerContentFragment(CLayer *l, FRAGMENT *selection);
void ClearWARect(ZkWA2000::WA *wa, const RECT &rc);
FRAGMENT *MakeSelectionMask(FRAGMENT *f, int marginX, int marginY, BOOL twoLevel);
// A layer's name as menus show it: over 30 characters, the first 27 and "...".
CString MenuLayerName(const char *name);

// ---- the text tools (doctext.cpp)

// What the next placed text layer is: 0 a text layer, 1 a text selection (reset by a placing).
void SetTextToolMode(int mode);
int TextToolMode();
BOOL IsTextSelectionLayer(const CLayer *l);
// The program's hook that opens its Text window on the placed layer (none: nothing opens).
typedef void (*TextDialogOpener)(CLvex40Doc *doc, CLayer *layer);
void SetTextDialogOpener(TextDialogOpener opener);
// A new text layer of the document's pixel type hanging below the image point, inserted
// above the active layer and activated ("Insert layer" for a text layer, no step for a text
// selection); the layer (no reference added) or null.
CLayer *PlaceTextLayer(CLvex40Doc *doc, const POINT *imagePoint);
// The end of a text layer: a text selection's mask becomes the selection (replacing it, or
// added or subtracted by the host's selection mode 2 or 3) and its layer is deleted without an
// undo step; a text layer marks the document modified. *layer is cleared.
void FinishTextLayer(CLvex40Doc *doc, CLayer **layer);
// Cancel of the text dialog: a text-selection layer is deleted without an undo step.
void DiscardTextSelectionLayer(CLvex40Doc *doc, CLayer *l);

// ---- closing (docclose.cpp)

// The first steps of a document's close, before the framework's: 0x4DA to the active image
// window, the redraw worker stopped for good, the main frame's selection tool dropped after
// the last document (an embedded document with a view only stops its worker).
void CloseDocumentSteps(CLvex40Doc *doc);
