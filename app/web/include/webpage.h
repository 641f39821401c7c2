// "Save as Web page": the page of a slice table and its image files, the references the page
// makes to them, and the HTML image maps (the map dialog and the layer-link page).
#pragma once

#include <windows.h>
#include <win/afx.h>

#include <string>
#include <vector>

#include "imgio.h"
#include "webslices.h"

// ---- what the web output needs of the program ---------------------------------------------------

struct LvWebSite {
  COLORREF (*backColor)() = nullptr;                // the program's background colour ("bk_rgb" default)
  void (*progressOpen)(UINT textId) = nullptr;       // opens the progress window with a text
  int (*progressStep)(int pos, int total) = nullptr; // 0 when the user pressed Esc
  void (*progressClose)() = nullptr;
  HWND (*messageOwner)() = nullptr;
};
void SetWebSite(const LvWebSite &site);
const LvWebSite &WebSite();

// ---- the image writers (colour reduction and the GIF, PNG and JPEG writers) ------------------------

struct WebWriters {
  // BuildWebPalette: 1 with a palette of 256 entries and a dither object, 0 on failure.
  int (*buildPalette)(ZkWA2000::WA *wa, int depth, int optimized, void **dither, PALETTEENTRY *palette) = nullptr;
  // ReduceColors: a new reference or null.
  ZkWA2000::WA *(*reduce)(ZkWA2000::WA *wa, int depth, int optimized, int dither, void *ditherObj,
                          PALETTEENTRY *palette) = nullptr;
  void (*destroyDither)(void *dither) = nullptr;
  int (*writeGIF)(LPCSTR path, ZkWA2000::WA *wa, PALETTEENTRY *palette, int transparent, CProgress *p) = nullptr;
  int (*writePNG)(LPCSTR path, ZkWA2000::WA *wa, PALETTEENTRY *palette, int depth, int interlace, int transparent,
                  COLORREF transparentColor, CProgress *p) = nullptr;
  int (*writeJPEG)(LPCSTR path, ZkWA2000::WA *wa, int quality, int progressive, int optimize, CProgress *p) = nullptr;
};
void SetWebWriters(const WebWriters &writers);
// The web output's own writers and colour reduction (the default).
WebWriters DefaultWebWriters();
void ResetWebWriters();
const WebWriters &GetWebWriters();

// ---- the page -----------------------------------------------------------------------------------

// Text made safe inside a double-quoted HTML attribute (& < > " ').
std::string HtmlAttr(LPCSTR text);
// Text made safe inside a single-quoted JavaScript string that sits in an HTML attribute.
std::string JsString(LPCSTR text);
// A reference as the page writes it: an absolute path becomes a "file://" URL; reserved
// characters of either are percent-escaped.
std::string ReferenceUrl(LPCSTR reference);

// Rewrites the file path into the page's reference to it: the bare name in the page's
// folder, a relative path with "/" below or beside it ("../" climbing), an absolute path when
// only the root is shared. "/" and "\" both separate.
void MakeRelativeReference(LPCSTR pagePath, CString &filePath);
// Creates every folder along the path; 0 when it holds no separator.
int CreateFolderPath(LPCSTR path);
// The 43-byte transparent one-pixel GIF.
extern const BYTE kSpacerGif[43];

// Appends the background body tag and the table; writes "spacer.gif" into the image folder.
// FALSE when "spacer.gif" could not be written (the text is then incomplete).
BOOL WriteSliceTableHtml(std::string &page, IWebDocument *doc, LPCSTR pagePath, LPCSTR imageFolder,
                         const std::vector<CSliceRow *> &rows, const std::vector<LONG> &columns,
                         const std::vector<CString> &paths, BOOL indent);
// The image folder of a page (ends with a separator): the page's folder, or the "folder"
// setting below it, or the setting itself when it is absolute.
CString WebImageFolder(LPCSTR pagePath);

// Writes the page and the slice images; TRUE when written or cancelled at a question, FALSE
// when nothing could be written. Files that failed are named in one message; the page is
// written through a new file renamed over the old one. The extension is not used.
BOOL SaveAsWebPage(IWebDocument *doc, LPCSTR pagePath, LPCSTR ext);
// One message naming every file that could not be written (nothing for an empty list).
void ReportWebFailures(const std::vector<CString> &files);

// ---- slice image files ---------------------------------------------------------------------------

// Progress over several files: done + position x current / count of the total.
class CMultiImageProgress : public CProgress {
 public:
  CMultiImageProgress(UINT textId, int total) : m_textId(textId), m_total(total) {}
  void Begin() override {}
  void End() override {}
  int Step(int position, int count) override;
  UINT m_textId;
  int m_total;
  int m_done = 0;
  int m_current = 0;
  BOOL m_cancelled = FALSE;
};

// Cuts every slice out of the composite and writes it to its path; FALSE only when the
// common palette cannot be built. Paths a writer failed on are added to failed (when given).
BOOL WriteSliceImages(ZkWA2000::WA *composite, const std::vector<CSliceRow *> &rows,
                      const std::vector<CString> &paths, std::vector<CString> *failed = nullptr);

// ---- image maps ----------------------------------------------------------------------------------

// The map dialog's rectangle of a selection bound x, y (from the bottom), w, h in an image
// H high: left x, top H - (y + h), right x + w, bottom H - y.
RECT MapRectFromBounds(int x, int y, int w, int h, int H);
// The map text: a rectangle area, or a polygon area of the points (y from the bottom,
// flipped against H).
CString BuildMapText(LPCSTR mapName, LPCSTR reference, const RECT &rect);
CString BuildPolygonMapText(LPCSTR mapName, LPCSTR reference, const std::vector<POINT> &points, int H);
// Writes name.htm beside the image with a map of the layers' web links; asks before
// replacing an existing page. 1 written, 0 not.
int WriteLayerLinkMap(CLayersManager *mgr, LPCSTR imagePath);
// The layer-link page's text (what WriteLayerLinkMap writes).
std::string LayerLinkMapText(CLayersManager *mgr, LPCSTR imagePath);

// "HTML Map" (template 475) over an image W x H: bounds is the selection's bounding box as
// x, y, x + w, y + h with y from the bottom (null: the whole image, as for an inverted
// selection); polygon the points of a polygon selection, or null.
int ShowHtmlMapDialog(HWND owner, int W, int H, const RECT *bounds, const std::vector<POINT> *polygon);
// The document's "&Map...": the dialog over the selection fragment (or none).
struct FRAGMENT;
int ShowHtmlMapForFragment(HWND owner, int W, int H, FRAGMENT *fragment);
