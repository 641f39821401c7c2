// The image document's server item: through it a container embeds the image, draws it and asks
// its size, and the copy commands put the copied image on the clipboard. It announces, delayed,
// the packed bitmap (flattened on white), the display bitmap and its palette, the selection
// ("LVex40 W32 Mask": 16-bit width, 16-bit height, the selection store), the marker
// ("LVex40 W32 Pict Frg": "LVEX") and the layer format (rendered by the layers' own source).
#pragma once

#include <win/afxole.h>

#include <lvex40doc.h>

class CLayersManager;

// The extent of an image of w x h pixels in hundredths of a millimetre at the packed
// resolution (low 16 bits horizontal, high 16 bits vertical dots per inch; a zero half is the
// screen's): w x 2540 / horizontal by h x 2540 / vertical, integer division.
SIZE ItemExtent(int w, int h, DWORD resolution, int screenX, int screenY);

class CLvex40SrvrItem : public COleServerItem {
  DECLARE_DYNAMIC(CLvex40SrvrItem)
 public:
  // An item of the copy renders the document's clipboard layers; the embedded item the
  // document's own. Automatic deletion is on.
  CLvex40SrvrItem(CLvex40Doc *doc, BOOL forCopy = FALSE);
  CLvex40Doc *GetDoc() const { return static_cast<CLvex40Doc *>(GetDocument()); }

  // The document's own serialization (for a copy, of its clipboard layers).
  void Serialize(CArchive &ar) override;
  // The image drawn into dc: window origin 0, 0 and extent W x H; true on success.
  BOOL OnDraw(CDC *dc, CSize &size) override;
  BOOL OnGetExtent(DVASPECT aspect, CSize &size) override;
  BOOL OnRenderData(LPFORMATETC fe, LPSTGMEDIUM medium) override;

  // The renderings (null when there is no image).
  HGLOBAL RenderPackedBitmap();
  // A bitmap compatible with the display with the image drawn on it; the palette of the
  // drawing goes to *palette when asked for (null on displays without one).
  HBITMAP RenderBitmap(HPALETTE *palette);
  HGLOBAL RenderSelection();
  static HGLOBAL RenderMarker();

  // The copy commands' clipboard: a data source rendering through a new item of the copy,
  // with the framework's embedding formats. FALSE when it could not be made.
  static BOOL CopyToClipboardOf(CLvex40Doc *doc);

 private:
  // The layers the renderings read, composed (no reference added); null without an image.
  CLayersManager *OutputLayers();
  // Draws the composite of m into dc within 0, 0, W, H (the vertical axis reversed).
  BOOL DrawImage(CLayersManager *m, HDC dc, HPALETTE *palette);
  BOOL m_forCopy;
};

// "LVex40 W32 Layer"
CLIPFORMAT LayerClipFormat();
