// Tool icons: the control library's resource modules listed in "ctlkit.ini", the "IBV"
// icons composed over the button face and centred by their content, the default picture.
#include "uiframework.h"

#include <hostapi.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
// The face colour in the stored order (blue low), as the composed pixels are.
uint32_t FaceStored() {
  // COLORREF holds red in the low byte, the pixels hold blue there, so red and blue trade places:
  // 0x00C8D0D4 becomes 0x00D4D0C8. Green stays where it is.
  COLORREF c = GetSysColor(COLOR_BTNFACE);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// A display-compatible bitmap of top-down 0x00RRGGBB pixels.
HBITMAP BitmapOfPixels(HDC dc, const std::vector<uint32_t> &px, int w, int h) {
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  if (!bmp) return nullptr;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = 40;
  bi.bmiHeader.biWidth = w;
  // The negative height tells GDI that the first row given is the top one. With a positive height
  // the picture would come out upside down.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  // SetDIBits returns the number of rows it set. Fewer than h counts as failure, and the bitmap is
  // deleted here because the caller only gets null.
  if (SetDIBits(dc, bmp, 0, UINT(h), px.data(), &bi, DIB_RGB_COLORS) != h) {
    DeleteObject(bmp);
    return nullptr;
  }
  return bmp;
}

// The most modules read from the settings (a list far longer is not a real one).
constexpr int kMaxModules = 256;
}  // namespace

// Fills a table with one slot for each key "0" to "Number" - 1. The early refusals leave *count
// and *table untouched, so the caller should set them to 0 and null beforehand. After TRUE the
// table belongs to the caller until FreeControlResourceModules.
BOOL LoadControlResourceModules(LPCSTR settingsPath, int *count, HMODULE **table) {
  if (!settingsPath || !count || !table) return FALSE;
  std::string p = settingsPath;
  size_t slash = p.find_last_of("\\/");
  if (slash == std::string::npos) return FALSE;
  // The slash is kept, so "C:\app\x.ini" gives "C:\app\ctlkit.ini". A path without a slash is
  // refused above, since the profile functions look up a bare file name in the Windows directory.
  std::string ini = p.substr(0, slash + 1) + "ctlkit.ini";
  int n = int(GetPrivateProfileIntA("Resources", "Number", 0, ini.c_str()));
  if (n <= 0) return FALSE;
  n = std::min(n, kMaxModules);
  // Zeroed memory matters: a slot whose key is missing or whose module does not load stays null,
  // and the users of the table skip null slots.
  auto *t = static_cast<HMODULE *>(calloc(size_t(n), sizeof(HMODULE)));
  if (!t) {
    *count = 0;
    *table = nullptr;
    return FALSE;
  }
  for (int i = 0; i < n; i++) {
    char key[16], value[144];
    wsprintfA(key, "%d", i);
    GetPrivateProfileStringA("Resources", key, "", value, sizeof value, ini.c_str());
    if (value[0]) t[i] = LoadLibraryA(value);
  }
  *count = n;
  *table = t;
  return TRUE;
}

// Undoes LoadControlResourceModules: modules first, then the table, which came from calloc and so
// goes to free. Both outputs are reset, so a second call finds nothing to release.
void FreeControlResourceModules(int *count, HMODULE **table) {
  if (!count || !table) return;
  if (*table)
    for (int i = 0; i < *count; i++)
      if ((*table)[i]) FreeLibrary((*table)[i]);
  free(*table);
  *table = nullptr;
  *count = 0;
}

// Looks for the tool's icon name first in the tool's own library, then in the table in order; the
// first hit wins. The caller owns the returned bitmap.
HBITMAP LoadRegToolIconBitmap(LVSITE *site, HDC dc, WORD tool, SIZE size, int count, HMODULE *table) {
  char name[32] = {};
  const void *key = reinterpret_cast<const void *>(uintptr_t(tool));
  if (!site || !LVGetRegToolIconBitmap(site, key, 1, name, sizeof name) || !name[0]) return nullptr;
  name[sizeof name - 1] = 0;
  if (LVLockRegToolLibrary(site, key, 1)) {
    // The bitmap is built while the library is locked, as the icon's bytes lie inside that module.
    // The result is a copy and outlives the unlock.
    HBITMAP own = LoadIconResourceBitmap(LVGetRegToolModule(site, key, 1), name, dc, size);
    LVUnlockRegToolLibrary(site, key, 1);
    if (own) return own;
  }
  for (int i = 0; table && i < count; i++)
    if (table[i])
      if (HBITMAP b = LoadIconResourceBitmap(table[i], name, dc, size)) return b;
  return nullptr;
}

// Unlike LoadIconResourceBitmap, this keeps the icon's own size and centres nothing; it reports
// the content box instead, which is written only on success.
HBITMAP ComposeIconBitmap(HDC dc, const void *resource, DWORD resourceSize, RECT *contentBox) {
  tbfile::IconImage icon;
  if (!tbfile::ParseIcon(static_cast<const uint8_t *>(resource), resourceSize, icon)) return nullptr;
  tbfile::Composed c = tbfile::ComposeIcon(icon, FaceStored());
  HBITMAP bmp = BitmapOfPixels(dc, c.pixels, c.width, c.height);
  if (bmp && contentBox) *contentBox = RECT{c.left, c.top, c.right, c.bottom};
  return bmp;
}

std::vector<uint32_t> PlaceIconContent(const tbfile::Composed &c, int cx, int cy, uint32_t face) {
  std::vector<uint32_t> out(size_t(cx) * cy, face);
  if (c.top < 0) return out;  // nothing but face
  int bw = c.right - c.left, bh = c.bottom - c.top;
  // Oversized content gets a negative start and is cropped on both sides. In a width of 16,
  // content 10 wide starts at 3; content 20 wide starts at -2, so its columns 2 to 17 remain.
  int x0 = (cx - bw) / 2, y0 = (cy - bh) / 2;
  for (int y = 0; y < bh; y++)
    for (int x = 0; x < bw; x++) {
      int dx = x0 + x, dy = y0 + y;
      if (dx < 0 || dy < 0 || dx >= cx || dy >= cy) continue;
      out[size_t(dy) * cx + dx] = c.pixels[size_t(c.top + y) * c.width + c.left + x];
    }
  return out;
}

HBITMAP LoadIconResourceBitmap(HMODULE module, LPCSTR iconName, HDC dc, SIZE size) {
  if (!module || !iconName || size.cx <= 0 || size.cy <= 0) return nullptr;
  HRSRC r = FindResourceA(module, iconName, "IBV");
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(module, r);
  const void *data = g ? LockResource(g) : nullptr;
  DWORD n = SizeofResource(module, r);
  tbfile::IconImage icon;
  if (!data || !tbfile::ParseIcon(static_cast<const uint8_t *>(data), n, icon)) return nullptr;
  uint32_t face = FaceStored();
  tbfile::Composed c = tbfile::ComposeIcon(icon, face);
  return BitmapOfPixels(dc, PlaceIconContent(c, size.cx, size.cy, face), size.cx, size.cy);
}

HBITMAP ConvertToolBitmap(HMODULE module, SIZE size) {
  HRSRC r = module ? FindResourceA(module, MAKEINTRESOURCEA(245), RT_BITMAP) : nullptr;
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(module, r);
  const uint8_t *data = g ? static_cast<const uint8_t *>(LockResource(g)) : nullptr;
  DWORD n = SizeofResource(module, r);
  if (!data || n < 40) return nullptr;
  // A resource bitmap is a BMP without its file header: put one in front and read it.
  std::vector<uint8_t> file(14 + n);
  file[0] = 'B', file[1] = 'M';
  uint32_t total = 14 + n;
  std::memcpy(&file[2], &total, 4);
  uint32_t bpp = data[14] | data[15] << 8, used;
  std::memcpy(&used, data + 32, 4);
  // The pixel offset depends on the table's length. A count of zero or one too large means a full
  // table: 4 bits with 0 used gives 16 colours and offset 14 + 40 + 64 = 118.
  uint32_t colors = bpp < 16 ? (used && used < (1u << bpp) ? used : 1u << bpp) : 0;
  uint32_t off = 14 + 40 + colors * 4;
  std::memcpy(&file[10], &off, 4);
  std::memcpy(&file[14], data, n);
  tbfile::Dib dib;
  if (!tbfile::ParseBmp(file.data(), file.size(), dib)) return nullptr;
  // The 3D greys become the user's colours (as a bitmap loaded with them mapped).
  uint32_t face = FaceStored();
  // Only colour table entries are mapped, so 24 and 32 bit pictures keep their greys.
  COLORREF sh = GetSysColor(COLOR_BTNSHADOW);
  uint32_t shadow = ((sh & 0xFF) << 16) | (sh & 0xFF00) | ((sh >> 16) & 0xFF);
  for (auto &c : dib.colors)
    if (c == 0xC0C0C0) c = face;
    else if (c == 0x808080) c = shadow;
  HDC screen = GetDC(nullptr);
  // top-down pixels of the picture, then placed in the image size
  std::vector<uint32_t> px(size_t(dib.width) * dib.height);
  for (int y = 0; y < dib.height; y++) {
    // Stored rows run bottom-up, so y = 0 reads the last one.
    const uint8_t *row = dib.bits.data() + size_t(dib.height - 1 - y) * dib.Stride();
    for (int x = 0; x < dib.width; x++) {
      uint32_t v;
      switch (dib.bpp) {
        // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1. An index past a short
        // colour table takes its last entry.
        case 1: v = dib.colors[std::min<size_t>((row[x / 8] >> (7 - x % 8)) & 1, dib.colors.size() - 1)]; break;
        case 4: v = dib.colors[std::min<size_t>((x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4, dib.colors.size() - 1)]; break;
        case 8: v = dib.colors[std::min<size_t>(row[x], dib.colors.size() - 1)]; break;
        case 24: v = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16; break;
        case 32: v = row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16; break;
        default: v = face; break;
      }
      px[size_t(y) * dib.width + x] = v;
    }
  }
  std::vector<uint32_t> out(size_t(size.cx) * size.cy, face);
  int x0 = (size.cx - dib.width) / 2, y0 = (size.cy - dib.height) / 2;
  for (int y = 0; y < dib.height; y++)
    for (int x = 0; x < dib.width; x++) {
      int dx = x0 + x, dy = y0 + y;
      if (dx >= 0 && dy >= 0 && dx < size.cx && dy < size.cy) out[size_t(dy) * size.cx + dx] = px[size_t(y) * dib.width + x];
    }
  HBITMAP bmp = BitmapOfPixels(screen, out, size.cx, size.cy);
  ReleaseDC(nullptr, screen);
  return bmp;
}

// ---- tokens of hosted controls in drag data --------------------------------------------------------

namespace {
struct TokenTable {
  // Controls are held by plain pointer and not owned.
  std::vector<std::pair<uint32_t, CWnd *>> live;
  uint32_t salt = 0, next = 1;
};
TokenTable &Tokens() {
  static TokenTable t;
  // The salt fills the upper 16 bits and is made on first use; the lower 16 are left for the
  // counter. It must not be zero, as that marks it as not yet made.
  if (!t.salt) t.salt = (uint32_t(GetCurrentProcessId()) * 2654435761u ^ GetTickCount()) & 0xFFFF0000u;
  if (!t.salt) t.salt = 0x5A5A0000u;
  return t;
}
}  // namespace

// A control keeps one token for as long as it is listed. Zero stands for no control.
uint32_t LvControlToken(CWnd *control) {
  if (!control) return 0;
  TokenTable &t = Tokens();
  for (auto &e : t.live)
    if (e.second == control) return e.first;
  uint32_t token = t.salt | (t.next++ & 0xFFFF);
  // Skips a counter whose low half is zero: after 0xFFFF comes 0x10000, which is passed over for
  // 0x10001, giving a low half of 1.
  if (!(token & 0xFFFF)) token = t.salt | (t.next++ & 0xFFFF);
  t.live.emplace_back(token, control);
  return token;
}

// The token is only compared with the listed ones, never turned into a pointer. A listed control
// without a live window gives null.
CWnd *LvControlFromToken(uint32_t token) {
  if (!token) return nullptr;
  for (auto &e : Tokens().live)
    if (e.first == token) return e.second->m_hWnd && ::IsWindow(e.second->m_hWnd) ? e.second : nullptr;
  return nullptr;
}

// Must run before the control object is destroyed: a lookup reads m_hWnd through the stored
// pointer, and a new control at the same address would inherit the old token.
void LvForgetControlToken(CWnd *control) {
  auto &v = Tokens().live;
  v.erase(std::remove_if(v.begin(), v.end(), [&](auto &e) { return e.second == control; }), v.end());
}
