// The water-paint flow fields: a smooth random displacement field computed row by row
// (Gravity, Wind) and a scatter of random drops on a turned grid (Wash Out). The state
// lives in the instance that runs, handed to every routine; the numbers come from the
// calling thread's rand.
#pragma once

#include <cstdint>

namespace wash {

// The cubic through four samples at t hundredths, as the flow rows form it (the third
// difference adds p0) and as Wash Out's lookup forms it (it subtracts p0).
int RowCubic(int p0, int p1, int p2, int p3, int t);
int LookupCubic(int f0, int f1, int f2, int f3, int t);
// A number between p and q: rand() % (|q - p| + 1) + min(p, q).
int Between(int p, int q);

// The field's control spacing sx and period sy from the density p0 (1..100) and the ratio p1:
// Gravity and Wash Out sx = max(1, p1 (103 - p0) / 200), sy = 103 - p0; Wind the two turned.
void Spacing(bool wind, int p0, int p1, int *sx, int *sy);

struct Flow {
  // set by the tool: bounds in the order first horizontal, first vertical, second
  // horizontal, second vertical; grid spacing; the turned grid's factors (x 1024)
  int bounds[4];
  int gx, gy;
  int C, S;
  // owned
  int *ctrl[8];  // control rows: 0..3 horizontal field, 4..7 vertical field
  int ctrlLen;
  int *DX, *DY;
  int resultLen;
  int boxW8, boxH8, cols, rows;

  // 1 when the buffers are allocated (kind 2 Wash Out), 0 when memory ran out.
  int Alloc(int kind, int width, int height);
  int Free();
  void Row(int width, int row);
  void Scatter(int width, int height);
  int Grid(int width, int height, int *boxW, int *boxH);
};

}  // namespace wash
