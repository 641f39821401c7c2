// The edge templates: their catalogue (menu 141), their bitmaps checked before a byte is read,
// the cut of a layer mask by a template (through the picture frame factory), and the
// arithmetic of the dialog's thumbnails.
#include <rastercore.h>

#include <algorithm>

#include "edgedlg.h"
#include "picfactory.h"

// Supplies the edge templates to the dialog and cuts a mask by one of them. The catalogue comes
// from a menu whose popups are tabs and whose item ids are also the ids of the template bitmaps,
// so an id picked in the dialog leads to its bitmap. For a thumbnail the calls run in order: the
// size is fitted, a base is scaled from the picture, and the edge is painted over a copy of it.
void LvEdgeTemplateResources();

namespace {

HMODULE EtModule() {
  LvEdgeTemplateResources();
  return LvThisModule();
}

}  // namespace

std::vector<EdgeTemplateTab> LoadEdgeTemplateCatalogue() {
  std::vector<EdgeTemplateTab> tabs;
  HMENU menu = LoadMenuA(EtModule(), MAKEINTRESOURCEA(141));
  if (!menu) return tabs;
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    HMENU popup = GetSubMenu(menu, i);
    if (!popup) continue;
    EdgeTemplateTab tab;
    char text[128] = "";
    GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
    tab.name = text;
    const int m = GetMenuItemCount(popup);
    for (int k = 0; k < m; ++k) {
      const UINT id = GetMenuItemID(popup, k);
      // Separators have id 0 and nested popups give -1; neither names a template.
      if (id == 0 || id == UINT(-1)) continue;
      text[0] = 0;
      GetMenuStringA(popup, UINT(k), text, sizeof text, MF_BYPOSITION);
      tab.items.emplace_back(id, text);
    }
    tabs.push_back(std::move(tab));
  }
  DestroyMenu(menu);
  return tabs;
}

// Gives null for a resource that is not an uncompressed 8-bit DIB with a full palette and its rows
// inside the resource. The length is tested before a header field is read. The result points into
// the loaded module and is not freed.
const BITMAPINFOHEADER *FindEdgeTemplate(UINT id) {
  HMODULE m = EtModule();
  HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));
  if (!r) return nullptr;
  const DWORD size = SizeofResource(m, r);
  HGLOBAL g = LoadResource(m, r);
  const auto *bi = g ? static_cast<const BITMAPINFOHEADER *>(LockResource(g)) : nullptr;
  if (!bi || size < 40 + 1024 || bi->biSize != 40 || bi->biBitCount != 8 || bi->biCompression != 0 ||
      bi->biWidth <= 0 || bi->biHeight == 0 || bi->biWidth > 65535 || bi->biHeight > 65535 || bi->biHeight < -65535)
    return nullptr;
  const long long rows = 1LL * EdgeTemplateStride(bi) * EdgeTemplateHeight(bi);
  if (40 + 1024 + rows > (long long)size) return nullptr;
  return bi;
}

const BYTE *EdgeTemplateRows(const BITMAPINFOHEADER *t) { return reinterpret_cast<const BYTE *>(t) + 40 + 1024; }

int ApplyEdgeTemplateMask(ZkWA2000::WA *mask, UINT templateId) {
  // the picture frame factory lays it; the templates live in this library's module
  return CPicFactory::ApplyBitmapResourceMask(mask, templateId, EtModule());
}

// ---- thumbnails ------------------------------------------------------------------------------

namespace {

// The picture's rows: after the header and a palette of 2 to the bits entries.
bool EtPictureLayout(const BITMAPINFOHEADER *p, int *pw, int *ph, int *stride, const BYTE **rows) {
  if (!p || p->biWidth <= 0 || p->biHeight == 0 || (p->biBitCount != 24 && p->biBitCount != 8)) return false;
  *pw = int(p->biWidth);
  *ph = p->biHeight < 0 ? -int(p->biHeight) : int(p->biHeight);
  *stride = (*pw * (p->biBitCount / 8) + 3) / 4 * 4;
  *rows = reinterpret_cast<const BYTE *>(p) + p->biSize + (p->biBitCount == 8 ? 1024 : 0);
  return true;
}

}  // namespace

// Shrinks one side of the box to the picture's proportions. A box of 80 by 60 and a picture of 400
// by 200 compare 80 * 200 with 60 * 400, so the height becomes 80 * 200 / 400 = 40. An unusable
// picture leaves both sides as they were.
void EdgeThumbnailSize(const BITMAPINFOHEADER *picture, int *w, int *h) {
  int pw, ph, stride;
  const BYTE *rows;
  if (!EtPictureLayout(picture, &pw, &ph, &stride, &rows)) return;
  if (1LL * *w * ph < 1LL * *h * pw)
    *h = int(1LL * *w * ph / pw);
  else
    *w = int(1LL * *h * pw / ph);
}

std::vector<BYTE> EdgeThumbnailBase(const BITMAPINFOHEADER *picture, int w, int h) {
  int pw, ph, stride;
  const BYTE *rows;
  if (w <= 0 || h <= 0 || !EtPictureLayout(picture, &pw, &ph, &stride, &rows)) return {};
  const int out = (w * 3 + 3) / 4 * 4;
  std::vector<BYTE> b(size_t(out) * size_t(h), 0);
  const int bytes = picture->biBitCount / 8;
  for (int i = 0; i < h; ++i) {
    const BYTE *src = rows + size_t(1LL * i * ph / h) * size_t(stride);
    BYTE *dst = b.data() + size_t(i) * size_t(out);
    for (int j = 0; j < w; ++j) {
      const BYTE *s = src + size_t(1LL * j * pw / w) * size_t(bytes);
      if (bytes == 3) {
        dst[3 * j] = s[0], dst[3 * j + 1] = s[1], dst[3 * j + 2] = s[2];
      } else {
        // An 8-bit value is used as a grey level; the palette is not looked up.
        dst[3 * j] = dst[3 * j + 1] = dst[3 * j + 2] = s[0];
      }
    }
  }
  return b;
}

void PaintEdgeThumbnail(std::vector<BYTE> &rows, int w, int h, const BITMAPINFOHEADER *tmpl, COLORREF edge,
                        int shadow) {
  if (!tmpl || w <= 0 || h <= 0) return;
  const int out = (w * 3 + 3) / 4 * 4;
  if (rows.size() < size_t(out) * size_t(h)) return;
  const int tw = int(tmpl->biWidth), th = EdgeTemplateHeight(tmpl), ts = EdgeTemplateStride(tmpl);
  const BYTE *t = EdgeTemplateRows(tmpl);
  const int col[3] = {GetBValue(edge), GetGValue(edge), GetRValue(edge)};
  // Three hundredths of the longer side: 80 gives 2, and below 34 the shift is 0.
  const int shift = std::max(w, h) * 3 / 100;
  const int dx = (shadow == 1 || shadow == 3) ? -shift : shift;
  // The thumbnail is drawn bottom-up, so a larger row number lies higher and a positive dy looks
  // upwards.
  const int dy = (shadow == 3 || shadow == 4) ? -shift : shift;
  for (int i = 0; i < h; ++i) {
    BYTE *p = rows.data() + size_t(i) * size_t(out);
    const BYTE *trow = t + size_t(1LL * i * th / h) * size_t(ts);
    for (int j = 0; j < w; ++j) {
      const int C = trow[1LL * j * tw / w];
      // The template value is the cover of the edge colour: white over 100 at C = 51 gives (51 *
      // 255 + 100 * 204) / 255 = 131.
      for (int k = 0; k < 3; ++k) p[3 * j + k] = BYTE((C * col[k] + p[3 * j + k] * (255 - C)) / 255);
      if (shadow == 0 || C <= 191) continue;
      const int u = int(1LL * tw * (j + dx) / w), v = int(1LL * th * (i + dy) / h);
      if (u <= 0 || u >= tw || v <= 0 || v >= th) continue;
      const int S = t[size_t(v) * size_t(ts) + size_t(u)];
      // A well covered pixel is weighed against the template one shift away in the chosen
      // direction: with S = 255 it takes the edge colour, with S = 0 it falls to half, 255 to 127.
      for (int k = 0; k < 3; ++k) p[3 * j + k] = BYTE((S * col[k] + (p[3 * j + k] * (255 - S)) / 2) / 255);
    }
  }
}
