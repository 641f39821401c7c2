// Writing the filter's output store into the layer under the selection's smooth edge.
#pragma once

#include <functional>

#include "tiles.h"

struct FRAGMENT;

namespace filterhost {

struct WriteBackArgs {
  const ImageTileStore *store = nullptr;
  Box out;  // document coordinates, inside the layer
  ZkWA2000::WA *image = nullptr;
  ZkWA2000::WA *alpha = nullptr;  // written when given and the store has a transparency channel
  Box layer;
  FRAGMENT *selection = nullptr;  // weights by its smooth edge when given
  FRAGMENT *second = nullptr;
  std::function<bool()> step;  // one call a row; true stops the writing
};

// The blend of one sample: weight 0 keeps the old value, 255 takes the new one.
inline unsigned Blend(unsigned now, unsigned old, unsigned w) { return (now * w + old * (255 - w)) / 255; }

void WriteStoreIntoLayer(const WriteBackArgs &a);

}  // namespace filterhost
