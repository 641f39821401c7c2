// The stitch preview's zoom steps. A level L >= 1 shows L window pixels per frame pixel (L:1),
// L <= -1 one window pixel per -L frame pixels (1:-L).
#pragma once

#include <cstddef>

namespace stitchzoom {

// The reduction k a frame opens at: 1 when the window (outer size adjW x adjH) fits the screen,
// otherwise the larger of the rounded-up ratios on the two axes. The level is then -k.
int OpeningReduction(int adjW, int adjH, int screenW, int screenH);
// The current level from the view's frame columns per window pixel.
int LevelOf(double framePerWindow);
// The next level in, or out; 0 when the limit (32:1 or 1:32) is reached and nothing is done.
int ZoomIn(int current);
int ZoomOut(int current);
// Window pixels per frame pixel as the fraction n / d.
void Ratio(int level, int *n, int *d);
// "Stitch Preview %d:%d" for the level.
void Title(int level, char *out, size_t size);

}  // namespace stitchzoom
