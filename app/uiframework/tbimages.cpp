// Toolbar button images: the image well written beside a toolbar's state file as a BMP,
// with the four button colours mapped to the user's system colours and back.
#include "uiframework.h"
#include "uifiles.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace {
// Paired by index with kStd below: the system colour at place i replaces the standard colour at
// place i. The search loops take the first match, so the order decides when two system colours are
// equal: if shadow and face are the same, reading back gives 0x808080, the lower index.
const int kSysIndex[4] = {COLOR_BTNTEXT, COLOR_BTNSHADOW, COLOR_BTNFACE, COLOR_BTNHIGHLIGHT};
const uint32_t kStd[4] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF};

// COLORREF (red low) <-> the stored order (blue low).
uint32_t Swap(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// A file no larger than this is read (a bar's images side by side are far smaller).
constexpr uint64_t kMaxFile = 64 << 20;

// The table has room for 256 entries because GetDIBits writes a full palette behind the header for
// an 8-bit picture.
struct Bmi {
  BITMAPINFOHEADER h;
  RGBQUAD colors[256];
};
}  // namespace

uint32_t CToolBarImages::StdColor(int i) { return kStd[i]; }
uint32_t CToolBarImages::SysColorStored(int i) { return Swap(GetSysColor(kSysIndex[i])); }

// Recolours a copy, so src keeps the standard colours. The caller owns the returned bitmap; null
// means that it could not be made or filled.
HBITMAP CToolBarImages::BitmapFromDib(const tbfile::Dib &src) {
  tbfile::Dib d = src;
  if (!d.colors.empty()) {
    for (auto &c : d.colors)
      for (int i = 0; i < 4; i++)
        if (c == kStd[i]) {
          // The search must stop here, because the new value may itself equal a later standard
          // colour. With white button text, black becomes 0xFFFFFF and would then be replaced
          // again by the highlight colour.
          c = SysColorStored(i);
          break;
        }
  } else if (d.bpp == 24 || d.bpp == 32) {
    int step = d.bpp / 8;
    for (int y = 0; y < d.height; y++) {
      uint8_t *row = d.bits.data() + size_t(y) * d.Stride();
      for (int x = 0; x < d.width; x++) {
        uint8_t *p = row + size_t(x) * step;
        // Blue is the low byte, the same order that SysColorStored returns, so the values compare
        // and write back directly. A fourth byte at 32 bits per pixel is left alone.
        uint32_t c = p[0] | p[1] << 8 | p[2] << 16;
        for (int i = 0; i < 4; i++)
          if (c == kStd[i]) {
            uint32_t s = SysColorStored(i);
            p[0] = uint8_t(s), p[1] = uint8_t(s >> 8), p[2] = uint8_t(s >> 16);
            break;
          }
      }
    }
  }
  auto bmi = std::make_unique<Bmi>();
  std::memset(bmi.get(), 0, sizeof(Bmi));
  bmi->h.biSize = 40;
  bmi->h.biWidth = d.width;
  // A positive height means that the rows in d.bits run from the bottom up.
  bmi->h.biHeight = d.height;
  bmi->h.biPlanes = 1;
  bmi->h.biBitCount = WORD(d.bpp);
  bmi->h.biCompression = BI_RGB;
  bmi->h.biClrUsed = DWORD(d.colors.size());
  for (size_t i = 0; i < d.colors.size(); i++) std::memcpy(&bmi->colors[i], &d.colors[i], 4), bmi->colors[i].rgbReserved = 0;
  HDC screen = GetDC(nullptr);
  // The bitmap takes the display's format, not the file's depth; SetDIBits converts the pixels.
  HBITMAP bmp = CreateCompatibleBitmap(screen, d.width, d.height);
  // SetDIBits returns the number of rows copied, so anything short of the full height counts as
  // failure and the bitmap is deleted.
  if (bmp && SetDIBits(screen, bmp, 0, UINT(d.height), d.bits.data(), reinterpret_cast<BITMAPINFO *>(bmi.get()),
                       DIB_RGB_COLORS) != d.height) {
    DeleteObject(bmp);
    bmp = nullptr;
  }
  ReleaseDC(nullptr, screen);
  return bmp;
}

// The reverse of BitmapFromDib. out is assigned only after the whole picture was read, so on FALSE
// it keeps its old content.
BOOL CToolBarImages::DibFromBitmap(HBITMAP bmp, tbfile::Dib &out) {
  BITMAP info{};
  if (!bmp || !GetObjectA(bmp, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return FALSE;
  int bpp = info.bmPlanes * info.bmBitsPixel;
  // Both depths are read as 24 bits, so the pixel loop below has to handle only three-byte pixels.
  if (bpp == 16 || bpp == 32) bpp = 24;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return FALSE;
  tbfile::Dib d;
  d.width = info.bmWidth, d.height = info.bmHeight, d.bpp = bpp;
  d.bits.resize(size_t(d.Stride()) * d.height);
  auto bmi = std::make_unique<Bmi>();
  std::memset(bmi.get(), 0, sizeof(Bmi));
  bmi->h.biSize = 40;
  bmi->h.biWidth = d.width;
  bmi->h.biHeight = d.height;
  bmi->h.biPlanes = 1;
  bmi->h.biBitCount = WORD(bpp);
  bmi->h.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  int rows = GetDIBits(screen, bmp, 0, UINT(d.height), d.bits.data(), reinterpret_cast<BITMAPINFO *>(bmi.get()),
                       DIB_RGB_COLORS);
  BOOL ok = rows == d.height;
  if (ok && bpp <= 8) {
    // One entry for each possible index, 16 at 4 bits; GetDIBits has filled them in bmi.
    d.colors.resize(size_t(1) << bpp);
    for (size_t i = 0; i < d.colors.size(); i++) {
      uint32_t c;
      std::memcpy(&c, &bmi->colors[i], 4);
      c &= 0xFFFFFF;
      for (int k = 0; k < 4; k++)
        if (c == SysColorStored(k)) {
          c = kStd[k];
          break;
        }
      d.colors[i] = c;
    }
  } else if (ok) {
    // The system colours as the display shows them: a 4 x 1 picture read back.
    uint32_t shown[4];
    // A display with fewer colours rounds what it is given, so the well's pixels may differ from
    // GetSysColor. The probe goes through the same rounding, and its pixels are what the well is
    // compared with.
    HBITMAP probe = CreateCompatibleBitmap(screen, 4, 1);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, probe);
    for (int k = 0; k < 4; k++) SetPixel(mem, k, 0, GetSysColor(kSysIndex[k]));
    // The probe must be out of the device context before GetDIBits may read it.
    SelectObject(mem, old);
    DeleteDC(mem);
    Bmi pb{};
    pb.h.biSize = 40, pb.h.biWidth = 4, pb.h.biHeight = 1, pb.h.biPlanes = 1, pb.h.biBitCount = 24;
    // Four pixels of three bytes fill 12 bytes, already a multiple of four, so the row needs no
    // padding.
    uint8_t px[16] = {};
    GetDIBits(screen, probe, 0, 1, px, reinterpret_cast<BITMAPINFO *>(&pb), DIB_RGB_COLORS);
    DeleteObject(probe);
    for (int k = 0; k < 4; k++) shown[k] = px[3 * k] | px[3 * k + 1] << 8 | px[3 * k + 2] << 16;
    for (int y = 0; y < d.height; y++) {
      uint8_t *row = d.bits.data() + size_t(y) * d.Stride();
      for (int x = 0; x < d.width; x++) {
        uint8_t *p = row + size_t(x) * 3;
        uint32_t c = p[0] | p[1] << 8 | p[2] << 16;
        for (int k = 0; k < 4; k++)
          if (c == shown[k]) {
            p[0] = uint8_t(kStd[k]), p[1] = uint8_t(kStd[k] >> 8), p[2] = uint8_t(kStd[k] >> 16);
            break;
          }
      }
    }
  }
  ReleaseDC(nullptr, screen);
  if (ok) out = std::move(d);
  return ok;
}

CToolBarImages::CToolBarImages(BOOL userImages) : m_userImages(userImages) {}

CToolBarImages::~CToolBarImages() {
  if (m_well) DeleteObject(m_well);
}

void CToolBarImages::SetSizes(int buttonW, int buttonH, int imageW, int imageH) {
  m_buttonW = buttonW, m_buttonH = buttonH, m_imageW = imageW, m_imageH = imageH;
  Recount();
}

// Whole images only: a well 100 pixels wide with 16-pixel images counts 6. Without a well or a
// positive image width the count is 0, so this must run after either changes.
void CToolBarImages::Recount() {
  BITMAP info{};
  m_count = m_well && m_imageW > 0 && GetObjectA(m_well, sizeof info, &info) ? info.bmWidth / m_imageW : 0;
}

// Hands the bitmap to the caller, who must delete it; the destructor then finds null.
HBITMAP CToolBarImages::DetachWell() {
  HBITMAP w = m_well;
  m_well = nullptr;
  m_count = 0;
  return w;
}

// A name without a slash, backslash or colon is looked for in the program's own directory; others
// are used as given. A failure leaves the well, path and flags unchanged.
BOOL CToolBarImages::Load(LPCSTR path) {
  if (!path) return FALSE;
  std::string p = path;
  if (p.find_first_of("\\/:") == std::string::npos) {
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir(exe, n);
    size_t slash = dir.find_last_of("\\/");
    p = (slash == std::string::npos ? std::string() : dir.substr(0, slash + 1)) + p;
  }
  std::vector<uint8_t> bytes;
  tbfile::Dib dib;
  if (!uifiles::Read(p, bytes, kMaxFile) || !tbfile::ParseBmp(bytes.data(), bytes.size(), dib)) return FALSE;
  HBITMAP bmp = BitmapFromDib(dib);
  if (!bmp) return FALSE;  // the old well stays
  if (m_well) DeleteObject(m_well);
  m_well = bmp;
  m_userImages = TRUE;
  m_path = p;
  Recount();
  return TRUE;
}

// Builds a wider well with the new picture at the right end, and returns the last image's index.
// Adding 16 pixels to a 32-pixel well gives 48, so index 2 with 16-pixel images. SetSizes must
// come first, since Recount needs the width. The caller still owns bitmap.
int CToolBarImages::AddImage(HBITMAP bitmap) {
  BITMAP add{}, old{};
  if (!bitmap || !GetObjectA(bitmap, sizeof add, &add)) return -1;
  if (m_well && !GetObjectA(m_well, sizeof old, &old)) return -1;
  // An existing well fixes the height; a taller addition is cut off at the bottom.
  int w = (m_well ? old.bmWidth : 0) + add.bmWidth, h = m_well ? old.bmHeight : add.bmHeight;
  HDC screen = GetDC(nullptr);
  HBITMAP nb = CreateCompatibleBitmap(screen, w, h);
  HDC dst = CreateCompatibleDC(screen), src = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (!nb || !dst || !src) {
    if (nb) DeleteObject(nb);
    if (dst) DeleteDC(dst);
    if (src) DeleteDC(src);
    return -1;
  }
  HGDIOBJ od = SelectObject(dst, nb);
  if (m_well) {
    HGDIOBJ os = SelectObject(src, m_well);
    BitBlt(dst, 0, 0, old.bmWidth, old.bmHeight, src, 0, 0, SRCCOPY);
    SelectObject(src, os);
  }
  HGDIOBJ os = SelectObject(src, bitmap);
  BitBlt(dst, m_well ? old.bmWidth : 0, 0, add.bmWidth, add.bmHeight, src, 0, 0, SRCCOPY);
  SelectObject(src, os);
  SelectObject(dst, od);
  DeleteDC(dst);
  DeleteDC(src);
  // Deleted only after it was copied and selected out of src, as a selected bitmap cannot be
  // deleted.
  if (m_well) DeleteObject(m_well);
  m_well = nb;
  m_modified = TRUE;
  Recount();
  return m_count - 1;
}

BOOL CToolBarImages::Save(LPCSTR path) {
  if (!m_well || !m_userImages) return FALSE;
  std::string target = path ? path : m_path;
  // An unchanged well already stands in its own file, so nothing is written.
  if (!m_modified && target == m_path) return TRUE;
  tbfile::Dib dib;
  if (!DibFromBitmap(m_well, dib)) return FALSE;
  std::vector<uint8_t> bytes = tbfile::WriteBmp(dib);
  if (!uifiles::Write(target, bytes)) return FALSE;
  // Cleared only after a successful write, so a failed Save is tried in full the next time.
  m_modified = FALSE;
  return TRUE;
}

// Replaces what follows the last dot, or adds the ending: "bar.dat" and "bar" both give "bar.tbi".
std::string ImagesPathOf(const std::string &statePath) {
  size_t dot = statePath.find_last_of('.');
  return (dot == std::string::npos ? statePath + "." : statePath.substr(0, dot + 1)) + "tbi";
}
