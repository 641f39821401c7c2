// Image lists: images of one size kept side by side, each with an optional mask (made
// from a mask bitmap or from a colour), drawn normally, transparently, blended with the
// selection colour (selected 50 %, focus 25 %), as their mask, or with an overlay.
// Handles are checked against the live lists; a stale one fails.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "bars_internal.h"

// Keeps images as pixel and mask arrays in memory and uses GDI to read bitmaps, draw and hand out
// info bitmaps. Strips pass through addStrip, which reads them with readBitmap and slices them
// with cut. Both draw calls meet in drawImage, where composite blends the colour in and blit puts
// the result on the DC. ImageList_Create enters a list in g_lists and ImageList_Destroy takes it
// out; handles are looked up there before use. Both arrays of an image hold cx * cy entries, so
// images fit just the size they were made for.
struct _IMAGELIST {
  int cx = 0, cy = 0;
  UINT flags = 0;
  int grow = 4;
  // CLR_NONE makes a masked image draw transparently when the caller asks for the list's own
  // background.
  COLORREF bk = CLR_NONE;
  struct Image {
    std::vector<uint32_t> px;    // 0x00RRGGBB, cx * cy, top row first
    std::vector<uint8_t> clear;  // 1 where the mask lets the background through
  };
  std::vector<Image> images;
  // Overlay number k is kept in slot k - 1 as an image index; -1 marks a free slot.
  int overlay[15];
  HBITMAP infoImage = nullptr, infoMask = nullptr;  // made on request for GetImageInfo
  bool masked() const { return (flags & ILC_MASK) != 0; }
};

namespace {

std::mutex g_mx;
// Looked up by pointer value alone, so testing a stale handle does not read freed memory.
std::set<HIMAGELIST> g_lists;

// The list behind a handle, or null when the handle is not a live list.
HIMAGELIST live(HIMAGELIST h) {
  std::lock_guard<std::mutex> lk(g_mx);
  return g_lists.count(h) ? h : nullptr;
}

// A COLORREF has red in the low byte, the pixels have it in the high one: RGB(255, 128, 0) is
// 0x0080FF and becomes 0xFF8000.
uint32_t fromColorRef(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
COLORREF toColorRef(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

BITMAPINFO topDown32(int cx, int cy) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = cx;
  // The negative height puts the top row first, as in Image::px. Rows of 32-bit pixels need no
  // padding, so a row is exactly cx entries.
  bi.bmiHeader.biHeight = -cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

// Reads a bitmap of any format as 32-bit pixels; false when it is not a bitmap.
bool readBitmap(HBITMAP bmp, int &w, int &h, std::vector<uint32_t> &out) {
  BITMAP bm{};
  if (!bmp || !GetObjectA(bmp, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return false;
  w = bm.bmWidth;
  h = bm.bmHeight;
  out.assign((size_t)w * h, 0);
  BITMAPINFO bi = topDown32(w, h);
  HDC dc = GetDC(nullptr);
  int lines = GetDIBits(dc, bmp, 0, (UINT)h, out.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (lines <= 0) return false;
  // Clears the unused top byte; otherwise comparing a pixel with the mask colour could fail.
  for (uint32_t &p : out) p &= 0xFFFFFF;
  return true;
}

// Cuts a strip into images of the list's size: as many whole images as the strip is
// wide; rows below the strip stay black and clear.
std::vector<_IMAGELIST::Image> cut(HIMAGELIST l, int w, int h, const std::vector<uint32_t> &px,
                                   const std::vector<uint32_t> *maskPx, bool byColor, uint32_t maskColor) {
  std::vector<_IMAGELIST::Image> out;
  if (l->cx <= 0) return out;
  // A strip 50 wide cut at 16 gives 3 images; the last 2 columns are dropped.
  int n = w / l->cx;
  for (int i = 0; i < n; i++) {
    _IMAGELIST::Image im;
    im.px.assign((size_t)l->cx * l->cy, 0);
    im.clear.assign((size_t)l->cx * l->cy, l->masked() ? 1 : 0);
    for (int y = 0; y < std::min(h, l->cy); y++)
      for (int x = 0; x < l->cx; x++) {
        // s indexes the strip, d the single image. With w 48, cx 16, image 1, row 2, column 3, s
        // is 96 + 16 + 3 = 115 and d is 32 + 3 = 35.
        size_t s = (size_t)y * w + i * l->cx + x, d = (size_t)y * l->cx + x;
        uint32_t p = px[s];
        bool clear = false;
        if (l->masked()) {
          if (byColor) clear = p == maskColor;
          else if (maskPx) clear = ((*maskPx)[s] & 0xFFFFFF) != 0;  // white lets through
        }
        im.clear[d] = clear ? 1 : 0;
        im.px[d] = clear ? 0 : p;  // a masked pixel is black in the image, as the mask draw needs
      }
    out.push_back(std::move(im));
  }
  return out;
}

// Answers the index of the first new image, or -1 with the list unchanged. With byColor set, the
// mask bitmap is ignored.
int addStrip(HIMAGELIST l, HBITMAP image, HBITMAP mask, bool byColor, COLORREF maskColor) {
  int w, h;
  std::vector<uint32_t> px, mpx;
  if (!readBitmap(image, w, h, px)) return -1;
  bool haveMask = false;
  if (mask && !byColor) {
    int mw, mh;
    // The mask must cover the strip's width, but in height just the rows the list can use.
    if (!readBitmap(mask, mw, mh, mpx) || mw < w || mh < std::min(h, l->cy)) return -1;
    // cut reads both arrays with one index, so their rows must be equally long.
    if (mw != w) {  // a wider mask: keep its left part row by row
      std::vector<uint32_t> t((size_t)w * h, 0);
      for (int y = 0; y < std::min(h, mh); y++) memcpy(&t[(size_t)y * w], &mpx[(size_t)y * mw], w * 4);
      mpx.swap(t);
    }
    // Pads a mask shorter than the strip. The added rows lie below the list's height, where cut
    // does not read.
    if ((int)mpx.size() < w * h) mpx.resize((size_t)w * h, 0xFFFFFF);
    haveMask = true;
  }
  auto imgs = cut(l, w, h, px, haveMask ? &mpx : nullptr, byColor, fromColorRef(maskColor));
  if (imgs.empty()) return -1;
  int first = (int)l->images.size();
  for (auto &im : imgs) l->images.push_back(std::move(im));
  return first;
}

// The image as it is drawn: the blend applied to the pixels the mask keeps.
void composite(const _IMAGELIST::Image &im, UINT style, COLORREF fg, std::vector<uint32_t> &out) {
  out = im.px;
  // When both blend flags are set, the 50 % one wins.
  int weight = (style & ILD_BLEND50) ? 2 : (style & ILD_BLEND25) ? 1 : 0;  // quarters of the colour
  if (!weight || fg == CLR_NONE) return;
  uint32_t c = fromColorRef(fg == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : fg);
  for (size_t i = 0; i < out.size(); i++) {
    // A masked pixel must stay black, or the OR step in drawImage would tint the background.
    if (im.clear[i]) continue;
    uint32_t p = out[i], r = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
      uint32_t a = (p >> sh) & 0xFF, b = (c >> sh) & 0xFF;
      // A channel of 200 blended with 40 gives (200 * 3 + 40) / 4 = 160 at weight 1 and (200 * 2 +
      // 40 * 2) / 4 = 120 at weight 2.
      r |= ((a * (4 - weight) + b * weight) / 4) << sh;
    }
    out[i] = r;
  }
}

// fullCx is the row length of px, which differs from cx when the drawing is clipped; using cx in
// the header would skew the rows. Source and target sizes match, so nothing is scaled.
void blit(HDC dc, int x, int y, int cx, int cy, int fullCx, const uint32_t *px, DWORD rop) {
  BITMAPINFO bi = topDown32(fullCx, cy);
  StretchDIBits(dc, x, y, cx, cy, 0, 0, cx, cy, px, &bi, DIB_RGB_COLORS, rop);
}

void dropInfoBitmaps(HIMAGELIST l) {
  if (l->infoImage) DeleteObject(l->infoImage);
  if (l->infoMask) DeleteObject(l->infoMask);
  // Cleared so that the next ImageList_GetImageInfo or the destroy does not delete them twice.
  l->infoImage = l->infoMask = nullptr;
}

// A dx or dy of zero or less means the full size, and a larger one is cut to it. The mask style
// returns early, without blend or overlay.
bool drawImage(HIMAGELIST l, int i, HDC dc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg, UINT style) {
  if (!dc || i < 0 || i >= (int)l->images.size()) return false;
  const auto &im = l->images[i];
  int cx = dx > 0 ? std::min(dx, l->cx) : l->cx;
  int cy = dy > 0 ? std::min(dy, l->cy) : l->cy;
  if (style & ILD_MASK) {  // the mask itself: black where the image shows
    std::vector<uint32_t> m(im.clear.size());
    for (size_t k = 0; k < m.size(); k++) m[k] = im.clear[k] ? 0xFFFFFF : 0;
    blit(dc, x, y, cx, cy, l->cx, m.data(), SRCCOPY);
    return true;
  }
  std::vector<uint32_t> px;
  composite(im, style, fg, px);
  // Must come before the transparency test, as the list's own colour may be CLR_NONE.
  if (bk == CLR_DEFAULT) bk = l->bk;
  bool transparent = l->masked() && !(style & ILD_IMAGE) && ((style & ILD_TRANSPARENT) || bk == CLR_NONE);
  if (!l->masked() || (style & ILD_IMAGE)) {
    blit(dc, x, y, cx, cy, l->cx, px.data(), SRCCOPY);
  } else if (!transparent) {  // the background colour shows through the mask
    uint32_t b = fromColorRef(bk);
    for (size_t k = 0; k < px.size(); k++)
      if (im.clear[k]) px[k] = b;
    blit(dc, x, y, cx, cy, l->cx, px.data(), SRCCOPY);
  } else {
    std::vector<uint32_t> m(im.clear.size());
    for (size_t k = 0; k < m.size(); k++) m[k] = im.clear[k] ? 0xFFFFFF : 0;
    // The order matters. AND with the mask keeps the background where it is white and blackens the
    // image's place; OR then fills that place, while the image's black masked pixels change
    // nothing.
    blit(dc, x, y, cx, cy, l->cx, m.data(), SRCAND);
    blit(dc, x, y, cx, cy, l->cx, px.data(), SRCPAINT);
  }
  // The overlay number sits in bits 8 to 11: style 0x200 gives 2, which reads slot 1. The nested
  // call passes a style without these bits, so the recursion stops after one level.
  int ov = (int)((style & ILD_OVERLAYMASK) >> 8);
  if (ov >= 1 && ov <= 15 && l->overlay[ov - 1] >= 0 && l->overlay[ov - 1] != i)
    drawImage(l, l->overlay[ov - 1], dc, x, y, dx, dy, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  return true;
}

}  // namespace

extern "C" {

// The list starts empty; initial just reserves room, clamped to 1024 so that a huge value costs no
// memory.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
  auto *l = new _IMAGELIST;
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  l->grow = std::max(1, grow);
  for (int &o : l->overlay) o = -1;
  l->images.reserve((size_t)std::clamp(initial, 0, 1024));
  std::lock_guard<std::mutex> lk(g_mx);
  g_lists.insert(l);
  return l;
}

BOOL ImageList_Destroy(HIMAGELIST h) {
  {
    std::lock_guard<std::mutex> lk(g_mx);
    // Leaving the set comes first, so a second call with the same handle finds nothing and fails.
    if (!g_lists.erase(h)) return FALSE;
  }
  // Bitmaps handed out by ImageList_GetImageInfo end with the list.
  dropInfoBitmaps(h);
  delete h;
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST h) { return live(h) ? (int)h->images.size() : 0; }

// Shrinking drops images from the end; growing adds black ones, fully clear in a masked list.
BOOL ImageList_SetImageCount(HIMAGELIST h, UINT count) {
  if (!live(h) || count > 65536) return FALSE;
  _IMAGELIST::Image blank;
  blank.px.assign((size_t)h->cx * h->cy, 0);
  blank.clear.assign((size_t)h->cx * h->cy, h->masked() ? 1 : 0);
  h->images.resize(count, blank);
  return TRUE;
}

int ImageList_Add(HIMAGELIST h, HBITMAP image, HBITMAP mask) {
  return live(h) ? addStrip(h, image, mask, false, CLR_NONE) : -1;
}

int ImageList_AddMasked(HIMAGELIST h, HBITMAP image, COLORREF maskColor) {
  if (!live(h)) return -1;
  // CLR_NONE means no mask colour, so the images go in opaque.
  return addStrip(h, image, nullptr, maskColor != CLR_NONE, maskColor);
}

BOOL ImageList_Replace(HIMAGELIST h, int i, HBITMAP image, HBITMAP mask) {
  if (!live(h) || i < 0 || i >= (int)h->images.size()) return FALSE;
  // Runs the new image through addStrip in a scratch list of the same size and flags, so a failure
  // leaves the old one in place. Of a wider strip, the first image is taken.
  _IMAGELIST tmp;
  tmp.cx = h->cx;
  tmp.cy = h->cy;
  tmp.flags = h->flags;
  if (addStrip(&tmp, image, mask, false, CLR_NONE) < 0) return FALSE;
  h->images[i] = std::move(tmp.images[0]);
  return TRUE;
}

// Draws the icon once on black and once on white; a pixel that shows both backgrounds unchanged
// was not painted. An icon's own black is black both times and so is kept. Index -1 appends.
int ImageList_ReplaceIcon(HIMAGELIST h, int i, HICON icon) {
  // icons are drawn into an image of the list's size; their transparent part stays clear
  if (!live(h) || !icon || i < -1 || i >= (int)h->images.size()) return -1;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  BITMAPINFO bi = topDown32(h->cx, h->cy);
  _IMAGELIST::Image im;
  std::vector<uint32_t> onBlack, onWhite;
  for (uint32_t back : {0x000000u, 0xFFFFFFu}) {
    void *bits = nullptr;
    HBITMAP b = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!b || !bits) {
      DeleteDC(mem);
      return -1;
    }
    HGDIOBJ old = SelectObject(mem, b);
    RECT r{0, 0, h->cx, h->cy};
    lvcc::fillColor(mem, r, RGB(back >> 16, (back >> 8) & 0xFF, back & 0xFF));
    DrawIcon(mem, 0, 0, icon);
    // GDI may still hold the drawing in its batch; bits is read directly, so it must be finished
    // first.
    GdiFlush();
    auto &dst = back ? onWhite : onBlack;
    dst.assign((const uint32_t *)bits, (const uint32_t *)bits + (size_t)h->cx * h->cy);
    // A bitmap cannot be deleted while it is selected into a DC.
    SelectObject(mem, old);
    DeleteObject(b);
  }
  DeleteDC(mem);
  im.px.resize(onBlack.size());
  im.clear.resize(onBlack.size());
  for (size_t k = 0; k < onBlack.size(); k++) {
    bool clear = (onBlack[k] & 0xFFFFFF) == 0 && (onWhite[k] & 0xFFFFFF) == 0xFFFFFF;
    im.clear[k] = h->masked() && clear ? 1 : 0;
    im.px[k] = im.clear[k] ? 0 : onBlack[k] & 0xFFFFFF;
  }
  if (i == -1) {
    h->images.push_back(std::move(im));
    return (int)h->images.size() - 1;
  }
  h->images[i] = std::move(im);
  return i;
}

BOOL ImageList_Remove(HIMAGELIST h, int i) {
  if (!live(h)) return FALSE;
  if (i == -1) {
    h->images.clear();
    return TRUE;
  }
  if (i < 0 || i >= (int)h->images.size()) return FALSE;
  h->images.erase(h->images.begin() + i);
  // Keeps overlays on their images as indices shift: after removing 2, a slot holding 2 becomes
  // free and one holding 5 holds 4.
  for (int &o : h->overlay)
    if (o == i) o = -1;
    else if (o > i) o--;
  return TRUE;
}

BOOL ImageList_Copy(HIMAGELIST dst, int iDst, HIMAGELIST src, int iSrc, UINT flags) {
  // Equal sizes are required because the pixel arrays are exchanged as they are, without scaling.
  if (!live(dst) || !live(src) || dst->cx != src->cx || dst->cy != src->cy) return FALSE;
  if (iSrc < 0 || iSrc >= (int)src->images.size() || iDst < 0 || iDst >= (int)dst->images.size()) return FALSE;
  // A swap works across two lists as well; a plain copy leaves the source image in place.
  if (flags & 1 /* ILCF_SWAP */) std::swap(dst->images[iDst], src->images[iSrc]);
  else dst->images[iDst] = src->images[iSrc];
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST h, int i, HDC dc, int x, int y, UINT style) {
  if (!live(h)) return FALSE;
  // No width or height means full size, and the default colours stand for the list's background
  // and the system highlight.
  return drawImage(h, i, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style) ? TRUE : FALSE;
}

BOOL ImageList_DrawEx(HIMAGELIST h, int i, HDC dc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg,
                      UINT style) {
  if (!live(h)) return FALSE;
  return drawImage(h, i, dc, x, y, dx, dy, bk, fg, style) ? TRUE : FALSE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST h, COLORREF bk) {
  if (!live(h)) return CLR_NONE;
  COLORREF old = h->bk;
  h->bk = bk;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST h) { return live(h) ? h->bk : CLR_NONE; }

BOOL ImageList_GetIconSize(HIMAGELIST h, int *cx, int *cy) {
  if (!live(h) || !cx || !cy) return FALSE;
  *cx = h->cx;
  *cy = h->cy;
  return TRUE;
}

// The images are dropped even when the size stays the same, so callers must add them again.
BOOL ImageList_SetIconSize(HIMAGELIST h, int cx, int cy) {
  if (!live(h) || cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return FALSE;
  h->cx = cx;
  h->cy = cy;
  h->images.clear();  // a new size empties the list
  return TRUE;
}

// Each successful call replaces the previous pair of bitmaps, so handles from an earlier call
// become invalid. Callers must not delete them. An unmasked list gives a null mask.
BOOL ImageList_GetImageInfo(HIMAGELIST h, int i, IMAGEINFO *info) {
  if (!live(h) || !info || i < 0 || i >= (int)h->images.size()) return FALSE;
  // the bitmaps hold every image side by side; they belong to the list
  dropInfoBitmaps(h);
  int n = (int)h->images.size();
  std::vector<uint32_t> all((size_t)h->cx * n * h->cy), mask(all.size());
  for (int k = 0; k < n; k++)
    for (int y = 0; y < h->cy; y++)
      for (int x = 0; x < h->cx; x++) {
        // A row of the wide bitmap spans all n images. With cx 16 and n 3, image 1, row 2, column
        // 3 lands at 2 * 48 + 16 + 3 = 115.
        size_t s = (size_t)y * h->cx + x, d = (size_t)y * h->cx * n + k * h->cx + x;
        all[d] = h->images[k].px[s];
        mask[d] = h->images[k].clear[s] ? 0xFFFFFF : 0;
      }
  BITMAPINFO bi = topDown32(h->cx * n, h->cy);
  HDC dc = GetDC(nullptr);
  h->infoImage = CreateDIBitmap(dc, &bi.bmiHeader, CBM_INIT, all.data(), &bi, DIB_RGB_COLORS);
  if (h->masked()) h->infoMask = CreateDIBitmap(dc, &bi.bmiHeader, CBM_INIT, mask.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  info->hbmImage = h->infoImage;
  info->hbmMask = h->infoMask;
  info->Unused1 = info->Unused2 = 0;
  info->rcImage = RECT{i * h->cx, 0, (i + 1) * h->cx, h->cy};
  return TRUE;
}

// The copy owns its images and overlay slots. The info bitmaps stay behind, since two lists
// holding them would both delete them.
HIMAGELIST ImageList_Duplicate(HIMAGELIST h) {
  if (!live(h)) return nullptr;
  HIMAGELIST d = ImageList_Create(h->cx, h->cy, h->flags, 0, h->grow);
  if (!d) return nullptr;
  d->bk = h->bk;
  d->images = h->images;
  memcpy(d->overlay, h->overlay, sizeof d->overlay);
  return d;
}

HIMAGELIST ImageList_Merge(HIMAGELIST a, int ia, HIMAGELIST b, int ib, int dx, int dy) {
  if (!live(a) || !live(b) || ia < 0 || ia >= (int)a->images.size() || ib < 0 || ib >= (int)b->images.size())
    return nullptr;
  // The canvas covers both images, with the origin moved for negative offsets. For two 16 x 16
  // images at dx -4, dy 8 it is 20 x 24, with a at (4, 0) and b at (0, 8).
  int x0 = std::min(0, dx), y0 = std::min(0, dy);
  int cx = std::max(a->cx, dx + b->cx) - x0, cy = std::max(a->cy, dy + b->cy) - y0;
  HIMAGELIST m = ImageList_Create(cx, cy, ILC_MASK, 1, 1);
  if (!m) return nullptr;
  _IMAGELIST::Image im;
  im.px.assign((size_t)cx * cy, 0);
  im.clear.assign((size_t)cx * cy, 1);
  auto put = [&](HIMAGELIST l, int i, int ox, int oy) {
    const auto &s = l->images[i];
    for (int y = 0; y < l->cy; y++)
      for (int x = 0; x < l->cx; x++) {
        size_t si = (size_t)y * l->cx + x, di = (size_t)(y + oy) * cx + x + ox;
        // Skipping clear pixels lets a show through the holes of b, which is put second and so
        // lies on top.
        if (s.clear[si]) continue;
        im.px[di] = s.px[si];
        im.clear[di] = 0;
      }
  };
  put(a, ia, -x0, -y0);
  put(b, ib, dx - x0, dy - y0);
  m->images.push_back(std::move(im));
  return m;
}

// Image -1 frees the slot.
BOOL ImageList_SetOverlayImage(HIMAGELIST h, int image, int overlay) {
  if (!live(h) || overlay < 1 || overlay > 15 || image < -1 || image >= (int)h->images.size()) return FALSE;
  h->overlay[overlay - 1] = image;
  return TRUE;
}

HIMAGELIST ImageList_LoadImageA(HINSTANCE inst, LPCSTR name, int cx, int grow, COLORREF mask, UINT type,
                                UINT flags) {
  if (type != IMAGE_BITMAP) return nullptr;
  HBITMAP bmp = (HBITMAP)LoadImageA(inst, name, IMAGE_BITMAP, 0, 0, flags);
  if (!bmp) return nullptr;
  int w, h;
  std::vector<uint32_t> px;
  HIMAGELIST l = nullptr;
  if (readBitmap(bmp, w, h, px)) {
    if (cx <= 0) cx = h;  // square images when no width is given
    // Rows are stored top first, so px[0] is the top left pixel; its colour becomes the
    // transparent one.
    if (mask == CLR_DEFAULT) mask = toColorRef(px[0]);
    l = ImageList_Create(cx, h, (mask != CLR_NONE ? ILC_MASK : 0) | ILC_COLOR32, std::max(1, w / cx), grow);
    // A bitmap narrower than cx yields no image, and the list is returned empty; with enough
    // width, a failure destroys the list.
    if (l && addStrip(l, bmp, nullptr, mask != CLR_NONE, mask) < 0 && w >= cx) {
      ImageList_Destroy(l);
      l = nullptr;
    }
  }
  // The list keeps its own copy of the pixels, so the bitmap is released whether or not a list was
  // made.
  DeleteObject(bmp);
  return l;
}

}  // extern "C"
