// The stroke painting of the artistic-brush modules (oil paint, automatic brush, patches,
// manual painting): a working copy of the output rectangle, brush strokes stamped on it in
// the colour of the source pixel under each stroke's centre, the brush turned along the local
// edge, the oil-paint relief, and the copy written back through the host's processed rows.
// The strokes are placed from a generator of the modules' own, one state a thread starting
// at 1 and never seeded, so a preview with unchanged settings repeats its strokes.
#pragma once

#include <hostapi.h>
#include <rastercore.h>

#include <cstddef>
#include <vector>

#include "psbrush.h"

namespace plugsupport {

// The next draw of this thread's stroke generator (s = s x 214013 + 2531011): 0 to 32767.
int ArtRandom();

// The state of one run, from ProcessBegin to ProcessEnd.
struct ArtRun {
  LVRECT out = {};  // the output rectangle, cut to the source image
  int type = 0;     // pixel type of the source (8, 16, 32 or 64)
  bool grey = false, wide = false;
  int size = 0;  // brush width and height
  std::vector<BYTE> mask;
  int cosine = 128, sine = 0;
  // the source image (read) with two accessors, for a row and the one above it
  ZkWA2000::WA *source = nullptr;
  WAPIX *srcPx[2] = {nullptr, nullptr};
  int srcW = 0, srcH = 0;
  // a copy of the source around the rectangle (the rectangle and half a brush above and to
  // the left of it), which the strokes and the auto angle read
  std::vector<BYTE> src;
  LVRECT srcRect = {};
  size_t srcStride = 0;
  // the working image: out.width x out.height pixels of the source's type, row 0 the
  // rectangle's first row
  std::vector<BYTE> work;
  size_t stride = 0;
  int pixelBytes = 0;
  // the processed-row output
  LVROWINSERTER *inserter = nullptr;
  int rowWidth = 0;
  std::vector<ULONGLONG> row;
  INT_PTR progress = 0;
};

// Samples of one pixel as B, G, R (colour) or the grey value in [0], as stored.
inline int ArtChannels(const ArtRun &r) { return r.grey ? 1 : 3; }

// Opens the run on the source image and the output rectangle (already cut to the image):
// accessors, the working image as a copy of the target's rectangle, the source around the
// rectangle (the run's brush size set before). 16 when memory runs out.
int ArtOpenRun(ArtRun &r, ZkWA2000::WA *source, ZkWA2000::WA *target, const LVRECT &cut);
// Releases the accessors, the working image, the mask and the row buffer; ends the row
// output when it was opened.
void ArtCloseRun(ArtRun &r, LVSITE *s, LVTOOLINSTANCE *t);

// The source pixel (image coordinates) as stored: B, G, R or grey; 0 outside.
void ArtSourcePixel(ArtRun &r, int x, int y, int c[3]);
// The brush mask of the run's size from the brush and the current rotation.
void ArtBuildMask(ArtRun &r, BrushState *b, int aspect, int edge);
// One stroke centred on image pixel (x, y).
void PaintStroke(ArtRun &r, int x, int y);
// Turns the brush along the strongest edge of the source under (x, y) and rebuilds the mask;
// true when the rotation changed.
bool AutoStrokeAngle(ArtRun &r, BrushState *b, int aspect, int edge, int x, int y);
// The oil-paint relief of the given depth over the whole working image. progressBase is the
// count of steps done before it, total the run's count. 1 when stopped by the user.
int ReliefPass(ArtRun &r, LVSITE *s, int depth, int progressBase, int total);
// The relief of depth 3 on the pixels under the brush square centred on the working image
// (manual painting).
void ReliefUnderStroke(ArtRun &r);
// Places and stamps the strokes of the automatic tools: 4 x nx x ny strokes in 2 x ny passes.
// 1 when stopped by the user.
int PlaceStrokes(ArtRun &r, LVSITE *s, BrushState *b, int stepX, int stepY, int random, int aspect, int edge,
                 bool autoAngle, int total);
// Opens the processed-row output (16 when it cannot) and writes every working row back
// (with a progress window "Inserting..." of string 20000 unless quiet). 1 when stopped.
int ArtOpenInsert(ArtRun &r, LVSITE *s, LVTOOLINSTANCE *t);
int ArtInsertRows(ArtRun &r, LVSITE *s, LVTOOLINSTANCE *t, HMODULE module, bool quiet);

}  // namespace plugsupport
