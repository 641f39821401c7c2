// The store that keeps a filter's output for the whole document while it runs, in tiles
// allocated on their first write. Host coordinates: rows counted from the bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace ZkWA2000 {
class WA;
}

namespace filterhost {

// A rectangle in host coordinates: columns x0 to x1 - 1, rows y0 (the lowest) to y1 - 1.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  int W() const { return x1 - x0; }
  int H() const { return y1 - y0; }
};
Box Intersect(const Box &a, const Box &b);
Box Union(const Box &a, const Box &b);  // an empty side gives the other

struct imTile_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct imTile_err_badparams : imTile_error {
  imTile_err_badparams() : imTile_error("bad tile store parameters") {}
};
struct imTile_err_badcolspace : imTile_error {
  imTile_err_badcolspace() : imTile_error("bad tile store type") {}
};

class ImageTileStore {
 public:
  // type: bit 0 16-bit samples, bit 1 a transparency channel, bit 2 colour
  ImageTileStore(int type, int width, int height, int tileWidth = 128, int tileHeight = 128);

  int Type() const { return type_; }
  int Channels() const { return channels_; }
  int SampleBytes() const { return bytes_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int TileWidth() const { return tileW_; }
  int TileHeight() const { return tileH_; }
  int TileColumns() const { return cols_; }
  int TileRows() const { return rows_; }
  Box Bounds() const { return {0, 0, width_, height_}; }

  // Interleaved buffer over `box`: channels first to last (each mapped through `map` when
  // given), rows top-down (the buffer's first row is box.y1 - 1) or bottom-up. Only the
  // part inside the store is touched; channels outside the store are left alone.
  void Read(const Box &box, int first, int last, uint8_t *buf, ptrdiff_t rowBytes, const int *map, bool topDown) const;
  void Write(const Box &box, int first, int last, const uint8_t *buf, ptrdiff_t rowBytes, const int *map, bool topDown);

  // The image work area placed at `at` (its size) into the colour channels (B, G, R through
  // the map 2, 1, 0), and a transparency work area into the last channel.
  void CopyImage(ZkWA2000::WA *wa, int x, int y);
  void CopyTransparency(ZkWA2000::WA *wa, int x, int y);

 private:
  uint8_t *Plane(int tile, int channel, bool create);
  template <bool kWrite>
  void Move(const Box &box, int first, int last, uint8_t *buf, ptrdiff_t rowBytes, const int *map, bool topDown) const;

  int type_, channels_, bytes_, width_, height_, tileW_, tileH_, cols_, rows_;
  mutable std::vector<std::vector<std::unique_ptr<uint8_t[]>>> tiles_;
};

}  // namespace filterhost
