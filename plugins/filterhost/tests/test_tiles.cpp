// The tile store's reads and writes against a plain model of its planes: boxes across tile
// edges and outside the store, channel ranges and maps (channels outside the store left
// alone), tiles never written reading as zeros, buffers top-down and bottom-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tiles.h"

using namespace filterhost;

namespace {

struct Model {
  int w, h, channels, bytes;
  std::vector<uint8_t> s;  // sample bytes, channel-major
  uint8_t &At(int c, int x, int y, int b) { return s[((size_t(c) * h + y) * w + x) * bytes + b]; }
};

struct Move {
  Box box;
  int first, last;
  std::vector<int> map;  // empty: channels first .. last
  bool topDown;
};

// Applies a read or write of `m` to the model, as the store is to do it.
void ModelMove(Model &md, const Move &m, std::vector<uint8_t> &buf, ptrdiff_t rowBytes, bool write) {
  const int n = m.last - m.first + 1;
  for (int y = std::max(0, m.box.y0); y < std::min(md.h, m.box.y1); ++y) {
    const ptrdiff_t r = (m.topDown ? m.box.y1 - 1 - y : y - m.box.y0) * rowBytes;
    for (int x = std::max(0, m.box.x0); x < std::min(md.w, m.box.x1); ++x)
      for (int k = 0; k < n; ++k) {
        const int c = m.map.empty() ? m.first + k : m.map[size_t(k)];
        if (c < 0 || c >= md.channels) continue;
        for (int b = 0; b < md.bytes; ++b) {
          uint8_t &v = buf[size_t(r) + (size_t(x - m.box.x0) * n + k) * md.bytes + b];
          if (write)
            md.At(c, x, y, b) = v;
          else
            v = md.At(c, x, y, b);
        }
      }
  }
}

}  // namespace

TEST(Tiles, ReadsAndWritesMatchAPlainModel) {
  std::mt19937 rng(7);
  for (int type : {0, 2, 4, 6, 1, 5, 7}) {
    ImageTileStore store(type, 23, 17, 5, 4);
    Model md{23, 17, store.Channels(), store.SampleBytes(), {}};
    md.s.assign(size_t(md.channels) * md.w * md.h * md.bytes, 0);
    for (int step = 0; step < 300; ++step) {
      Move m;
      const int x0 = int(rng() % 30) - 4, y0 = int(rng() % 24) - 4;
      m.box = {x0, y0, x0 + 1 + int(rng() % 14), y0 + 1 + int(rng() % 9)};
      const int n = 1 + int(rng() % 4);
      m.first = int(rng() % 3), m.last = m.first + n - 1;
      if (rng() % 2) {
        // a map of channels, now and then one the store does not have
        for (int k = 0; k < n; ++k) m.map.push_back(int(rng() % (md.channels + 1)));
      }
      m.topDown = rng() % 2;
      const ptrdiff_t rowBytes = ptrdiff_t(m.box.W()) * n * md.bytes + int(rng() % 3);
      std::vector<uint8_t> buf(size_t(rowBytes) * m.box.H());
      const int *map = m.map.empty() ? nullptr : m.map.data();
      if (step < 150 || rng() % 2) {
        for (uint8_t &v : buf) v = uint8_t(rng());
        store.Write(m.box, m.first, m.last, buf.data(), rowBytes, map, m.topDown);
        ModelMove(md, m, buf, rowBytes, true);
      } else {
        for (uint8_t &v : buf) v = uint8_t(rng());
        std::vector<uint8_t> want = buf;
        store.Read(m.box, m.first, m.last, buf.data(), rowBytes, map, m.topDown);
        ModelMove(md, m, want, rowBytes, false);
        ASSERT_EQ(buf, want) << "type " << type << " step " << step;
      }
    }
    // the whole store, every channel
    Move all{{0, 0, 23, 17}, 0, md.channels - 1, {}, false};
    const ptrdiff_t rowBytes = ptrdiff_t(23) * md.channels * md.bytes;
    std::vector<uint8_t> buf(size_t(rowBytes) * 17), want(buf.size());
    store.Read(all.box, 0, md.channels - 1, buf.data(), rowBytes, nullptr, false);
    ModelMove(md, all, want, rowBytes, false);
    EXPECT_EQ(buf, want) << "type " << type;
  }
}
