// The Dust Cleaner's analysis on planes, apart from the tool's entries so that the pieces
// can be followed one by one.
#pragma once

#include <windows.h>

#include <functional>

namespace dust {

// The 7 x 7 median of each pixel of an 8-bit plane (rows and columns outside repeat the
// nearest ones): the smallest level at which 25 window pixels are at or below it. A sliding
// histogram, rebuilt at the start of each row; `rowDone` is told every row (a stop when it
// answers true).
bool Median7(const BYTE *plane, int w, int h, BYTE *out, const std::function<bool(int)> &rowDone);

// Speck pixels (0) stay specks when at most `highest` specks lie in the size x size window
// around them, mirrored at the borders without repeating the edge; others become 255.
// False when memory runs out.
bool RejectDustClusters(BYTE *mask, int w, int h, int size, int lowest, int highest);

// Off the outer frame, a 255 pixel with a `mark` among its eight neighbours becomes `mark`.
bool GrowDustMask(BYTE *mask, int w, int h, int mark);

}  // namespace dust
