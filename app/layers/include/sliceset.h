// Operations on the slice set of a layer stack: sorting and numbering, placing a drawn slice
// over the others, and following the image when it is resized, rotated or flipped. The set
// keeps tiling the image. Without a document the automatic names are not renewed.
#pragma once

#include <vector>

#include "layermgr.h"
#include "slice.h"

// Orders the set from the top of the image downward (largest upper edge first, then the
// smaller left) and numbers it 1..99 in a cycle.
void SortSlices(std::vector<CSlice *> &set);
// Puts the slice (adopted) into the set, cutting the others around it; its index.
int PlaceUserSlice(CSlice *slice, std::vector<CSlice *> &set);
void ResizeSlices(CLayersDocument *doc, CLayersManager *mgr, int newW, int newH, int oldW, int oldH);
void FlipSlices(CLayersDocument *doc, CLayersManager *mgr, int newW, int newH, int oldW, int oldH, BOOL horizontal);
void RotateSlices(CLayersDocument *doc, CLayersManager *mgr, int newW, int newH, int oldW, int oldH, double angle,
                  int radians);
// What the geometric operations call, given a document, to renew the automatic names (the
// web output sets it; without it nothing is renamed).
typedef void (*SliceRenameHook)(CLayersDocument *doc, std::vector<CSlice *> &set);
void SetSliceRenameHook(SliceRenameHook hook);
// Index of the last selected slice, or -1.
int FindSelectedSlice(const std::vector<CSlice *> *set);
// Replaces the slice at the index by a grid of rows x columns cells (below 1 taken as 1),
// the top-left cell selected and given back; FALSE with the message 10448 when cells would be
// narrower or lower than a pixel (nothing changes).
BOOL SplitSlice(int index, int rows, int columns, std::vector<CSlice *> *set, CSlice **selected);
// Cuts every slice a horizontal (y1 = y2) or vertical line crosses into two; FALSE for no set
// or equal points.
BOOL CarveSlices(std::vector<CSlice *> *set, int x1, int y1, int x2, int y2, CSlice **selected);
