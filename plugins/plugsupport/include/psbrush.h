// The brush shapes the artistic-brush modules paint with: a square of side size whose every
// sample has a brush value, 0 where the brush lays its full colour and 255 where it lays
// nothing. The computed shapes (ellipse, crossed ellipses, rectangle; hard-edged twins for the
// patchwork), the built-in pictures (24-bit BITMAP resources of the module) and pictures
// loaded from image files (brushfile.cpp, which needs imgio). Each module keeps a BrushState
// in its instance data.
#pragma once

#include <rastercore.h>
#include <hostapi.h>

namespace plugsupport {

enum : int {
  kBrushElliptic = 25000,
  kBrushDoubleElliptic = 25001,
  kBrushRectangular = 25002,
  kBrushThick = 25003,
  kBrushStar = 25009,
  kBrushFromFile = 25010,
};

struct BrushState;
using BrushValueFn = int (*)(int x, int y, int size, int aspect, int cosine, int sine, int edge, BrushState *b);

struct BrushState {
  int id = kBrushElliptic;
  BrushValueFn value = nullptr;
  BYTE *picture = nullptr;  // header, colour table and bits of the built-in picture
  ZkWA2000::WA *fileImage = nullptr;
  WAPIX *fileAccess = nullptr;
  PALETTEENTRY filePalette[256] = {};
  char filePath[260] = {};
  char secondPath[260] = {};
  HMODULE module = nullptr;  // the module whose BITMAP resources are the built-in pictures
  int fileId = kBrushFromFile;  // the id of "From file..." (25003 in the patchwork)
};

// The rotation of a whole-degree angle as cosine and sine times 128, truncated.
void BrushRotation(int degrees, int *cosine, int *sine);

int EllipticBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int edge, BrushState *b);
int DoubleEllipticBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int edge, BrushState *b);
int RectangularBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int edge, BrushState *b);
// The patchwork's hard-edged shapes (the edge is not used).
int HardEllipticBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int edge, BrushState *b);
int HardDoubleEllipticBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int edge, BrushState *b);
int HardRectangularBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int edge, BrushState *b);
int BitmapBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int edge, BrushState *b);

// The resource name of a built-in picture id (25003..25009), else null.
const char *BrushPictureName(int id);
// Copies the built-in picture of the current id into the picture copy (left null for another
// id, a missing resource or no memory); FreeBrushPicture frees it.
void LoadBrushBitmap(BrushState *b);
void FreeBrushPicture(BrushState *b);
// Releases the file image and its accessor.
void FreeBrushImage(BrushState *b);
// The value function of the current brush id (soft shapes, or the hard ones when hard).
BrushValueFn BrushValueFor(const BrushState *b, bool hard);
// mask[y * size + x] = 255 - value; the value function is read again for every sample.
void BuildBrushMask(BrushState *b, int size, int aspect, int cosine, int sine, int edge, BYTE *mask);

// In brushfile.cpp (links imgio): the picture from the stored file path.
int FileBrushValue(int x, int y, int size, int aspect, int cosine, int sine, int edge, BrushState *b);
int LoadBrushFile(BrushState *b, LVSITE *site);

}  // namespace plugsupport
