// The browse palette's thumbnails and their cache: CPaletteItem (one thumbnail of at most
// 120 x 90 pixels made by nearest sampling, with the file's last-write time), the cache file
// "LVBRWS.TMP" (the framework's archive of the map from full path to item) in the per-user
// cache folder, the extension test and the palette's grid arithmetic.
#pragma once

#include <rastercore.h>
#include <windows.h>
#include <win/afx.h>
#include <win/afxwin.h>

#include <map>
#include <string>
#include <vector>

class CPaletteItem : public CObject {
  DECLARE_SERIAL(CPaletteItem)
 public:
  CPaletteItem() = default;
  explicit CPaletteItem(const char *path);  // the file's picture, or none
  ~CPaletteItem() override;
  CPaletteItem(const CPaletteItem &) = delete;
  CPaletteItem &operator=(const CPaletteItem &) = delete;
  // Loading checks every size against the header and the bytes left; a bad item raises the
  // archive's exception, so the whole cache is dropped.
  void Serialize(CArchive &ar) override;
  // The thumbnail of a work area: the bitmap made (null without a picture).
  void MakeThumbnail(ZkWA2000::WA *wa);
  // A cell at (x, y): the thumbnail or a red cross, the two frames, the file name.
  void Draw(HDC dc, int x, int y, const char *path) const;

  DWORD m_timeLow = 0, m_timeHigh = 0;
  BITMAPINFOHEADER *m_dib = nullptr;  // header and rows; owned
  int m_width = 0, m_height = 0;
  int m_selected = 0;
};

namespace browse {

constexpr int kCellW = 140, kCellH = 120, kThumbW = 120, kThumbH = 90;

// Thumbnail size of a W x H image: 120 wide when H * 120 < W * 90, else 90 high.
SIZE ThumbnailSize(int width, int height);
inline int DibStride(int width) { return ((width * 3 + 3) / 4) * 4; }

// "$XDG_CACHE_HOME/lumivex/LVBRWS.TMP" ($HOME/.cache without a usable XDG_CACHE_HOME).
std::string CachePath();

using Cache = std::map<std::string, CPaletteItem *>;
// Reads the cache file; a missing, unreadable or bad file leaves the cache empty.
void LoadCache(const std::string &path, Cache &cache);
// The same from bytes in memory (the fuzz target's entry).
void LoadCacheBytes(const BYTE *data, size_t size, Cache &cache);
// Writes the cache (the folder made for the user alone); false on failure.
bool StoreCache(const std::string &path, const Cache &cache);
void FreeCache(Cache &cache);

// The extension test: the lowered extension (from the last dot) as a whole pattern "*.ext" of
// the layered formats or of the import library's read list.
bool IsShownFile(const std::string &path);
// The read list's text as the palette searches it: "desc|pattern|...", lowered, ended by "||".
std::string ReadFormatsText();

// Grid: columns of 140 pixels (at least 1), rows of 120.
int Columns(int clientWidth);
// The scroll range's maximum: the row of the last item (0 with one row or none).
int ScrollMax(int count, int columns);
// The item a client point hits, or -1.
int HitItem(int x, int y, int scroll, int columns, int count);

// The last-write time of a file as the two halves of a system file time; false when missing.
bool FileTime(const std::string &path, DWORD *low, DWORD *high);

}  // namespace browse
