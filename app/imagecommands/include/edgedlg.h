// "Edge style": the program's edge templates (8-bit coverage maps, 255 all edge, 0 all picture)
// as a paged grid of thumbnails on tabs, each the layer's picture with the template's edge
// painted over it; the Edges command lays the chosen one over the layer's mask.
#pragma once

#include <string>
#include <vector>

#include "uiframework.h"

namespace ZkWA2000 {
class WA;
}
class CLvex40Doc;

// ---- the templates ---------------------------------------------------------------------------

// One tab of the catalogue (menu 141): its name and its templates (bitmap id, name).
struct EdgeTemplateTab {
  std::string name;
  std::vector<std::pair<UINT, std::string>> items;
};
std::vector<EdgeTemplateTab> LoadEdgeTemplateCatalogue();

// The template's bitmap (information header, 256-entry palette, rows in storage order), or null
// when the resource is missing or not an uncompressed 8-bit bitmap whose rows fit its size.
const BITMAPINFOHEADER *FindEdgeTemplate(UINT id);
const BYTE *EdgeTemplateRows(const BITMAPINFOHEADER *t);  // after the header and the palette
inline int EdgeTemplateStride(const BITMAPINFOHEADER *t) { return (int(t->biWidth) + 3) / 4 * 4; }
inline int EdgeTemplateHeight(const BITMAPINFOHEADER *t) {
  return t->biHeight < 0 ? -int(t->biHeight) : int(t->biHeight);
}

// Lays the template over a one-byte-a-pixel work area (a layer mask) with the picture frame
// factory's ApplyBitmapResourceMask: the document's Edges command (SetEdgeTemplateProc). 1 done,
// 0 for a missing template or another pixel type.
int ApplyEdgeTemplateMask(ZkWA2000::WA *mask, UINT templateId);

// ---- thumbnails ------------------------------------------------------------------------------

// The thumbnail's size for a cell of w x h (the name's line already taken off) and a picture.
void EdgeThumbnailSize(const BITMAPINFOHEADER *picture, int *w, int *h);
// The picture (a packed 24-bit or 8-bit bitmap) scaled to w x h by nearest sample: 24-bit rows
// of ((w * 3 + 3) / 4) * 4 bytes in storage order; an 8-bit index goes to all three channels.
std::vector<BYTE> EdgeThumbnailBase(const BITMAPINFOHEADER *picture, int w, int h);
// The edge painted over a base picture in place: (C col + old (255 - C)) / 255 a channel, and
// with a shadow index 1..4 the edge's shadow where C > 191.
void PaintEdgeThumbnail(std::vector<BYTE> &rows, int w, int h, const BITMAPINFOHEADER *tmpl, COLORREF edge,
                        int shadow);

class CTemplateItem : public CObject {
  DECLARE_DYNCREATE(CTemplateItem)

 public:
  CTemplateItem();
  CTemplateItem(UINT id, const char *name, COLORREF edge, int shadow, const BITMAPINFOHEADER *picture);
  ~CTemplateItem() override;

  void Draw(HDC dc, const RECT &cell);
  // Makes the thumbnail for the cell (nothing when there is no picture or no template).
  void RenderThumbnail(HDC dc, const RECT &cell);

  UINT m_id = 0;
  CString m_name;
  int m_selected = 0;
  BITMAPINFOHEADER m_header = {};
  BYTE *m_bits = nullptr;  // 24-bit rows, owned

 private:
  bool m_usesBase = false;
};

// ---- the dialog ------------------------------------------------------------------------------

class CEdgeDlg : public CHelpSuppDlg {
 public:
  // picture: a packed bitmap of the layer (24 or 8 bits), kept by the caller.
  CEdgeDlg(ZkWA2000::WA *layer, const BITMAPINFOHEADER *picture, COLORREF edge, CWnd *parent);
  ~CEdgeDlg() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  void LoadTemplatePage(int tab, BOOL reset);
  void SyncShadowBall();
  void UpdatePageButtons();
  RECT GetCellRect(int n) const;
  int HitTestCell(POINT p) const;
  int Columns() const;
  int PageSize() const;
  // The section of the private settings this dialog keeps ("OPTIONS").
  static CString SettingsPath();

  CBallButton m_ball;
  int m_shadow = 0;
  UINT m_templateId = 0;  // the result
  ZkWA2000::WA *m_layer = nullptr;
  const BITMAPINFOHEADER *m_picture = nullptr;
  COLORREF m_edge = RGB(255, 255, 255);
  HFONT m_tabFont = nullptr;
  HWND m_tabs = nullptr;
  int m_tabHeight = 30;
  RECT m_area = {0, 0, 0, 0};
  int m_cellW = 120, m_cellH = 90;
  int m_sel = 0;
  int m_first = 0;
  int m_columns = 1;
  CString m_settings;
  std::vector<CTemplateItem *> m_items;
  int m_page = 0;

 private:
  std::vector<EdgeTemplateTab> m_catalogue;
  void DeleteItems();
  void InvalidateCell(int index);
  void SelectItem(int index);
};

// The Edges command's dialog over the document's active layer: IDOK with the template id and
// the shadow index.
int RunEdgeDialog(CLvex40Doc *doc, ZkWA2000::WA *image, UINT &templateId, int &lighting);
