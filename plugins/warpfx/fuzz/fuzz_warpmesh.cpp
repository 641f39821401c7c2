// libFuzzer target: mesh files of any length and content, read and then bent over a small
// rectangle with the largest mesh.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../warpmesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  warp::Offsets o;
  warp::ReadMesh(data, size, &o);
  warp::Mesh m;
  const int nx = size ? 1 + data[0] % 16 : 3, ny = size > 1 ? 1 + data[1] % 16 : 3;
  if (!m.Build(o, nx, ny, 37, 23)) return 0;
  std::vector<int> sx(37), sy(37);
  for (int y = 0; y < 23; ++y) m.Row(y, 0, sx.data(), sy.data());
  return 0;
}
