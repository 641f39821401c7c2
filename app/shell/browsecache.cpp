// The browse palette's thumbnails, their cache file and the palette's grid arithmetic.
#include "browsecache.h"

#include <imgio.h>
#include <layerfiles.h>
#include <sys/stat.h>
#include <win/replacefile.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "browsecachefile.h"
#include "docopen.h"
#include "filedlgs.h"

// Samples pictures down to small 24-bit bitmaps, draws them as palette cells and keeps them in a
// cache file between runs. The path constructor reads a file and hands it to MakeThumbnail, which
// fills m_dib for Draw. StoreCache writes items through Serialize, but LoadCache reads them
// through browsefile::Parse, so the written layout and that parser must change together. A Cache
// map owns its items, and FreeCache deletes them.
IMPLEMENT_SERIAL(CPaletteItem, CObject, 1)

namespace {

std::string BrowseLower(std::string s) {
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string BrowseExtension(const std::string &path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/a.b/photo" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return BrowseLower(path.substr(dot));
}

// the patterns of one filter entry ("*.tif;*.tiff"), lowered
std::vector<std::string> BrowsePatterns(const std::string &field) {
  std::vector<std::string> out;
  size_t at = 0;
  // The end position itself is allowed: a trailing ";" gives one empty piece, which is dropped
  // below.
  while (at <= field.size()) {
    size_t end = field.find(';', at);
    std::string p = field.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!p.empty() && p.front() == ' ') p.erase(p.begin());
    while (!p.empty() && p.back() == ' ') p.pop_back();
    if (!p.empty()) out.push_back(BrowseLower(p));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

}  // namespace

// Each failure leaves m_dib null, which Draw shows as the cross. A null path counts as one without
// an extension and returns before it is used.
CPaletteItem::CPaletteItem(const char *path) {
  const std::string ext = BrowseExtension(path ? path : "");
  if (ext.empty()) return;
  ZkWA2000::WA *wa = nullptr;
  if (ext == ".lvd" || ext == ".psd") {
    // the layered reader reports a file it cannot read (cut short, a folder) by an exception:
    // such an item has no thumbnail
    try {
      wa = ReadLayeredFileComposite(path, nullptr);
    } catch (CException *e) {
      e->Delete();
      wa = nullptr;
    }
  } else {
    // the import library's first image in whatever pixel type it has (every type is sampled)
    CReadFileWA sink;
    std::string p(path);
    if (ImExp_ReadFile(&sink, AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, p.data(), 0xFFFF, nullptr,
                       nullptr, 0) &&
        sink.Image()) {
      wa = sink.Image();
      // Our own reference, because sink goes out of scope with this block; the Release after
      // MakeThumbnail gives it back.
      wa->AddRef();
    }
  }
  if (!wa) return;
  MakeThumbnail(wa);
  wa->Release();
}

CPaletteItem::~CPaletteItem() { std::free(m_dib); }

// The old bitmap goes first, so an early return leaves no thumbnail rather than a stale one.
void CPaletteItem::MakeThumbnail(ZkWA2000::WA *wa) {
  std::free(m_dib);
  m_dib = nullptr;
  m_width = m_height = 0;
  if (!wa) return;
  const int W = wa->GetW(), H = wa->GetH(), type = wa->GetType();
  if (W <= 0 || H <= 0) return;
  // A very long image can round to a zero side: 4000 x 10 gives 120 x 0. The block then holds a
  // header alone.
  SIZE t = browse::ThumbnailSize(W, H);
  const int w = t.cx, h = t.cy, stride = browse::DibStride(w);
  // Header and rows share one block, so one free releases both. The zero fill makes pixels that
  // are never sampled black.
  auto *bi = static_cast<BITMAPINFOHEADER *>(std::calloc(1, sizeof(BITMAPINFOHEADER) + size_t(h) * size_t(stride)));
  if (!bi) return;
  bi->biSize = sizeof(BITMAPINFOHEADER);
  bi->biWidth = w;
  bi->biHeight = h;
  bi->biPlanes = 1;
  bi->biBitCount = 24;
  bi->biCompression = BI_RGB;
  bi->biSizeImage = DWORD(h * stride);
  bi->biXPelsPerMeter = bi->biYPelsPerMeter = 2835;
  m_dib = bi;
  m_width = w;
  m_height = h;
  PALETTEENTRY pal[256] = {};
  if (int n = wa->GetPaletteSize(); n > 0) wa->GetPaletteEntries(0, WORD(std::min(n, 256)), pal);
  std::vector<int> xs(size_t(w > 0 ? w : 0));
  // Source columns are worked out once for all rows. With W = 4000 and w = 120, column 1 reads 33
  // and column 119 reads 3966, so the index stays below W.
  for (int i = 0; i < w; ++i) xs[size_t(i)] = int(LONGLONG(i) * W / w);
  BYTE *rows = reinterpret_cast<BYTE *>(bi + 1);
  // An exception from the work area ends the sampling but keeps the bitmap; rows not reached stay
  // black.
  try {
    WAPIX px(wa, 0);
    for (int j = 0; j < h; ++j) {
      const BYTE *src = px.GetAccessToRow(int(LONGLONG(j) * H / h));
      BYTE *d = rows + size_t(j) * size_t(stride);
      if (!src) continue;
      for (int i = 0; i < w; ++i, d += 3) {
        const int x = xs[size_t(i)];
        const PALETTEENTRY *e = nullptr;
        // Types 1, 2 and 4 hold palette indices of 1, 4 and 8 bits, the leftmost pixel in the high
        // bits: for type 1, x = 10 reads byte 1 shifted right by 5. Types 32 and 64 have 16-bit
        // samples, of which the high byte is kept. Other types leave the pixel black.
        switch (type) {
          case 1: e = &pal[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
          case 2: e = &pal[(x & 1) ? (src[x >> 1] & 15) : (src[x >> 1] >> 4)]; break;
          case 4: e = &pal[src[x]]; break;
          case 8: d[0] = d[1] = d[2] = src[x]; break;
          case 16: std::memcpy(d, src + 3 * x, 3); break;
          case 32: d[0] = d[1] = d[2] = src[2 * x + 1]; break;
          case 64:
            d[0] = src[6 * x + 1];
            d[1] = src[6 * x + 3];
            d[2] = src[6 * x + 5];
            break;
          default: break;
        }
        // Palette entries are stored red first, bitmap pixels blue first.
        if (e) {
          d[0] = e->peBlue;
          d[1] = e->peGreen;
          d[2] = e->peRed;
        }
      }
    }
  } catch (const ZkWA2000::Except &) {
  }
}

void CPaletteItem::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    const bool bits = m_width > 0 && m_height > 0 && m_dib;
    // sizes that announce a bitmap are written only with one
    const bool announce = m_width > 0 && m_height > 0;
    ar << m_timeLow << m_timeHigh << DWORD(announce && !bits ? 0 : m_width) << DWORD(announce && !bits ? 0 : m_height);
    if (bits) ar.Write(m_dib, UINT(sizeof(BITMAPINFOHEADER) + size_t(m_height) * size_t(browse::DibStride(m_width))));
    return;
  }
  DWORD w = 0, h = 0;
  ar >> m_timeLow >> m_timeHigh >> w >> h;
  // The item is emptied before the sizes are checked, so an exception leaves it without a dangling
  // bitmap.
  m_selected = 0;
  std::free(m_dib);
  m_dib = nullptr;
  m_width = m_height = 0;
  if (w == 0 || h == 0) {
    // a thumbnail without pixels: kept as none
    if (w > DWORD(browse::kThumbW) || h > DWORD(browse::kThumbH)) AfxThrowArchiveException(CArchiveException::genericException);
    m_width = int(w);
    m_height = int(h);
    return;
  }
  if (w > DWORD(browse::kThumbW) || h > DWORD(browse::kThumbH)) AfxThrowArchiveException(CArchiveException::genericException);
  const size_t bytes = sizeof(BITMAPINFOHEADER) + size_t(h) * size_t(browse::DibStride(int(w)));
  // The sizes have passed the limits, so bytes is at most 40 + 90 * 360 = 32440. The archive is
  // asked for them before memory is taken.
  ar.EnsureLeft(bytes);
  auto *bi = static_cast<BITMAPINFOHEADER *>(std::malloc(bytes));
  if (!bi) AfxThrowMemoryException();
  if (ar.Read(bi, UINT(bytes)) != bytes || bi->biSize != sizeof(BITMAPINFOHEADER) || bi->biWidth != LONG(w) ||
      bi->biHeight != LONG(h) || bi->biPlanes != 1 || bi->biBitCount != 24 || bi->biCompression != BI_RGB) {
    // The block is not yet in m_dib, so the destructor would not free it.
    std::free(bi);
    AfxThrowArchiveException(CArchiveException::genericException);
  }
  m_dib = bi;
  m_width = int(w);
  m_height = int(h);
}

void CPaletteItem::Draw(HDC dc, int x, int y, const char *path) const {
  RECT cell{x, y, x + browse::kCellW, y + browse::kCellH};
  if (!RectVisible(dc, &cell)) return;
  // The picture is centred across the cell: one 68 wide starts at x + 36. A bitmap with a zero
  // side draws neither picture nor cross.
  if (m_dib) {
    if (m_width > 0 && m_height > 0)
      SetDIBitsToDevice(dc, x + (browse::kCellW - m_width) / 2, y + 2, DWORD(m_width), DWORD(m_height), 0, 0, 0,
                        UINT(m_height), m_dib + 1, reinterpret_cast<const BITMAPINFO *>(m_dib), DIB_RGB_COLORS);
  } else {
    HPEN pen = CreatePen(PS_SOLID, 5, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, cell.left + 5, cell.top + 5, nullptr);
    LineTo(dc, cell.right - 5, cell.bottom - 5);
    MoveToEx(dc, cell.right - 5, cell.top + 5, nullptr);
    LineTo(dc, cell.left + 5, cell.bottom - 5);
    // The pen must leave the device context before it is deleted; the font below follows the same
    // order.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  // An unselected cell is framed too, in the button colour, which paints over an earlier black
  // frame.
  HBRUSH frame = CreateSolidBrush(m_selected ? RGB(0, 0, 0) : GetSysColor(COLOR_BTNFACE));
  FrameRect(dc, &cell, frame);
  RECT inner = cell;
  InflateRect(&inner, -1, -1);
  FrameRect(dc, &inner, frame);
  DeleteObject(frame);
  std::string p(path ? path : "");
  size_t slash = p.find_last_of("/\\");
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  // A negative height asks for the character height: 8 points at 96 dpi give -11.
  HFONT font = CreateFontA(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                           DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  HGDIOBJ oldFont = SelectObject(dc, font);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  // The name starts at y + 100, below the picture, which ends at y + 92 at the latest.
  RECT text{x, y + 100, x + browse::kCellW, y + browse::kCellH};
  DrawTextA(dc, name.c_str(), int(name.size()), &text, DT_CENTER | DT_SINGLELINE);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

namespace browse {

// Both sides must be positive, since they are divisors. 4000 x 1000 gives 120 x 30, and 4000 x
// 3000 takes the second branch and gives 120 x 90. Small images are enlarged: 60 x 45 also gives
// 120 x 90.
SIZE ThumbnailSize(int width, int height) {
  if (LONGLONG(height) * kThumbW < LONGLONG(width) * kThumbH)
    return SIZE{kThumbW, LONG(LONGLONG(height) * kThumbW / width)};
  return SIZE{LONG(LONGLONG(width) * kThumbH / height), kThumbH};
}

// Relative values of the variables are passed over. The empty result means no cache: LoadCache
// then loads nothing and StoreCache returns false.
std::string CachePath() {
  const char *x = std::getenv("XDG_CACHE_HOME");
  std::string base;
  if (x && x[0] == '/') {
    base = x;
  } else if (const char *home = std::getenv("HOME"); home && home[0] == '/') {
    base = std::string(home) + "/.cache";
  } else {
    return {};
  }
  return base + "/lumivex/LVBRWS.TMP";
}

void FreeCache(Cache &cache) {
  for (auto &e : cache) delete e.second;
  cache.clear();
}

void LoadCacheBytes(const BYTE *data, size_t size, Cache &cache) {
  FreeCache(cache);
  std::vector<browsefile::Entry> entries;
  // Parse gives all entries or none, so a bad file leaves the cache empty.
  if (!browsefile::Parse(data, size, entries)) return;
  for (browsefile::Entry &e : entries) {
    auto *item = new CPaletteItem;
    item->m_timeLow = e.timeLow;
    item->m_timeHigh = e.timeHigh;
    item->m_width = int(e.width);
    item->m_height = int(e.height);
    if (!e.dib.empty()) {
      item->m_dib = static_cast<BITMAPINFOHEADER *>(std::malloc(e.dib.size()));
      if (!item->m_dib) {
        delete item;
        continue;
      }
      std::memcpy(item->m_dib, e.dib.data(), e.dib.size());
    }
    // Parse refuses repeated keys, so no earlier item is overwritten and leaked here.
    cache[e.key] = item;
  }
}

void LoadCache(const std::string &path, Cache &cache) {
  FreeCache(cache);
  if (path.empty()) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // more than a full cache of a million thumbnails is not ours
  if (size <= 0 || size > (std::streamoff(1) << 34)) return;
  in.seekg(0);
  std::vector<BYTE> bytes(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char *>(bytes.data()), size)) return;
  LoadCacheBytes(bytes.data(), bytes.size(), cache);
}

bool StoreCache(const std::string &path, const Cache &cache) {
  if (path.empty()) return false;
  std::string dir = path.substr(0, path.find_last_of('/'));
  // the folder for the user alone
  for (size_t at = 1; at != std::string::npos && at <= dir.size();) {
    at = dir.find('/', at + 1);
    mkdir(dir.substr(0, at).c_str(), 0700);
  }
  // the cache it replaces stays whole until the new one is (a full disk keeps the old one)
  LvReplaceFile out;
  if (!out.Begin(path.c_str())) return false;
  CFile file;
  if (!file.Open(out.TempPath(), CFile::modeCreate | CFile::modeWrite)) return false;
  try {
    CArchive ar(&file, CArchive::store);
    // The count comes first, then key and item in turn, the order Parse expects.
    ar.WriteCount(cache.size());
    for (const auto &e : cache) {
      ar << CString(e.first.c_str());
      ar.WriteObject(e.second);
    }
    // Closing the archive flushes its buffer into the file, so it comes before closing the file,
    // and both come before Commit.
    ar.Close();
    file.Close();
  } catch (CException *e) {
    e->Delete();
    file.Abort();
    return false;
  }
  return out.Commit() != FALSE;
}

std::string ReadFormatsText() {
  std::string t = "Lumivex 5.0 PRO Document (*.LVD)|*.LVD|PhotoShop Document (*.PSD)|*.PSD|";
  // The first call, without a buffer, only asks for the size.
  int size = ImExp_FillReadFormatsInfo(nullptr, 0);
  if (size > 0) {
    std::string buf(size_t(size) + 2, '\0');
    ImExp_FillReadFormatsInfo(buf.data(), size);
    // The list's separating nulls become bars, and those at the end are cut so that the text
    // closes with exactly "||".
    for (char &c : buf)
      if (c == '\0') c = '|';
    while (!buf.empty() && buf.back() == '|') buf.pop_back();
    t += buf;
  }
  return BrowseLower(t + "||");
}

bool IsShownFile(const std::string &path) {
  const std::string ext = BrowseExtension(path);
  if (ext.empty()) return false;
  // Whole patterns are compared, so ".tif" does not match "*.tiff".
  const std::string want = "*" + ext;
  if (want == "*.lvd" || want == "*.psd") return true;
  for (const filedlgs::FilterEntry &e : filedlgs::ParseFilter(filedlgs::ImportFormatsList()))
    for (const std::string &p : BrowsePatterns(e.pattern))
      if (p == want) return true;
  return false;
}

int Columns(int clientWidth) { return std::max(1, clientWidth / kCellW); }

// Counted in rows, not pixels: 10 items in 3 columns give 9 / 3 = 3.
int ScrollMax(int count, int columns) {
  if (count <= 0 || columns <= 0) return 0;
  return (count - 1) / columns;
}

int HitItem(int x, int y, int scroll, int columns, int count) {
  if (x < 0 || y < 0 || columns <= 0 || x / kCellW >= columns) return -1;
  // scroll is in rows. With 3 columns, scroll 2 and the point (150, 130), the row is (130 + 240) /
  // 120 = 3 and the column 1, so item 10. Points past the last column or the last item give -1.
  LONGLONG n = LONGLONG(columns) * ((y + LONGLONG(kCellH) * scroll) / kCellH) + x / kCellW;
  return n < count ? int(n) : -1;
}

// On failure low and high are left as they were.
bool FileTime(const std::string &path, DWORD *low, DWORD *high) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return false;
  *low = d.ftLastWriteTime.dwLowDateTime;
  *high = d.ftLastWriteTime.dwHighDateTime;
  return true;
}

}  // namespace browse
