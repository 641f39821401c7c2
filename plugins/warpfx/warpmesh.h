// The Warp mesh: the mesh file reader and the curved-mesh row computation, apart from the
// module's entries so that the fuzz target and the tests reach them alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace warp {

constexpr int kMaxNodes = 16;

// Node offsets in thousandths, [column][row].
struct Offsets {
  int x[kMaxNodes][kMaxNodes];
  int y[kMaxNodes][kMaxNodes];
};

// The first 2048 bytes of a mesh file: 256 records of two little-endian signed 32-bit
// integers (x, y), record 16 r + c for node (c, r). Records the bytes do not hold are 0.
void ReadMesh(const unsigned char *bytes, size_t size, Offsets *out);

// The curved mesh of one run over a W x H output rectangle.
struct Mesh {
  int numX = 1, numY = 1, W = 0, H = 0, cw = 1, ch = 1;
  std::vector<std::vector<int>> vertical;    // numX tables, x at each output row
  std::vector<std::vector<int>> horizontal;  // numY tables, y at each output column
  // Builds the tables; false when memory runs out.
  bool Build(const Offsets &o, int numX, int numY, int W, int H);
  // Source positions (sixteenths) of the entries 0 .. W - 1 of output row y.
  void Row(int y, int ox, int *sx, int *sy) const;
};

// One value of the curve segment between P1 and P2 (neighbours P0 and P3) at free
// coordinate s; a segment whose nodes share the free coordinate is straight.
int CurveValue(const int s[4], const int z[4], int at);

}  // namespace warp
