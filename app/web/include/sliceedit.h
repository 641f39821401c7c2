// Editing the slice tiling with the mouse, without windows: the edge under the pointer, the
// slices along an edge and how far it may move, moving and erasing an edge, completing a cut
// line, and moving or resizing the selected slice with its neighbours following. Every
// operation turns a tiling of the image into a tiling.
//
// Rectangles are in image pixels with y upward (a RECT's top is the lower edge). For a
// horizontal edge side A holds the slices above it (their top on the line) and side B those
// below (their bottom on it); for a vertical edge side A holds the slices right of it (their
// left on the line) and side B those left of it.
#pragma once

#include <windows.h>

#include <vector>

#include "slice.h"

// The view's image-to-window mapping as the slice geometry reads it: p image pixels per
// window pixel, the scroll position, the image size.
struct SliceMapping {
  double p = 1.0;
  LONG scrollX = 0, scrollY = 0;
  LONG width = 0, height = 0;
  // r(v) = v / p + 0.5, truncated
  LONG R(double v) const;
  LONG WindowX(LONG x) const { return R(x) - scrollX; }
  LONG WindowY(LONG y) const { return R(double(height) - y) - scrollY; }
};

// An edge: its orientation, its start (left or lower end) and length.
struct SliceEdge {
  BOOL horizontal = FALSE;
  LONG x = 0, y = 0;
  LONG length = 0;
};

// The whole side of a slice that lies under the window point (image point given as well);
// FALSE when none. Edges on the image border are never found.
BOOL FindSliceEdge(const std::vector<CSlice *> &set, const SliceMapping &m, POINT window, POINT image,
                   SliceEdge *edge);
// The shorter slice side on the edge's line that holds the press point (erasing).
void NarrowSliceEdge(const std::vector<CSlice *> &set, SliceEdge *edge, POINT image);
// The two lists along the edge, each sorted along the line; with the whole-line flag they are
// extended to the run of slices without gaps that holds the edge. The span's ends (along the
// line) are given back.
void CollectEdgeSides(const std::vector<CSlice *> &set, const SliceEdge &edge, BOOL wholeLine,
                      std::vector<CSlice *> &sideA, std::vector<CSlice *> &sideB, LONG *spanStart, LONG *spanEnd);
// How far the edge may move toward smaller and toward larger coordinates, every slice along
// it keeping one pixel at least.
void EdgeDragLimits(const SliceEdge &edge, const std::vector<CSlice *> &sideA, const std::vector<CSlice *> &sideB,
                    LONG *toSmaller, LONG *toLarger);
// The distance clamped into the limits.
LONG ClampEdgeMove(LONG k, LONG toSmaller, LONG toLarger);
// Moves the edge by k (each changed slice separated from its sharers first).
void MoveSliceEdge(BOOL horizontal, LONG k, const std::vector<CSlice *> &sideA, const std::vector<CSlice *> &sideB);
// Merges the slices of the two lists across the edge (the lists are consumed); removed slices
// are released, new ones appended, the set sorted. The index of the selected slice, or -1.
int MergeAcrossEdge(std::vector<CSlice *> &set, BOOL horizontal, std::vector<CSlice *> &sideA,
                    std::vector<CSlice *> &sideB);
// A cut line from p1 to p2 (horizontal when the y values are equal, else vertical, at p1's
// row or column) clamped into the image and stretched to the edges of the slices under its
// ends. FALSE when it has no length.
BOOL CompleteCutLine(const std::vector<CSlice *> *set, LONG width, LONG height, POINT *p1, POINT *p2);

// The handle codes of a rectangle in window coordinates.
enum {
  SLICEHANDLE_NONE = 0,
  SLICEHANDLE_MOVE = 1,
  SLICEHANDLE_LEFT = 10,
  SLICEHANDLE_RIGHT = 11,
  SLICEHANDLE_TOP = 12,
  SLICEHANDLE_TOPLEFT = 13,
  SLICEHANDLE_TOPRIGHT = 14,
  SLICEHANDLE_BOTTOM = 15,
  SLICEHANDLE_BOTTOMLEFT = 16,
  SLICEHANDLE_BOTTOMRIGHT = 17,
};
// The handle of the window rectangle under the point (tolerance 4 pixels).
int SliceHandleAt(const RECT &window, POINT p);

// A slice along one of the selected slice's edge lines, with the side lists it was found in
// (bit k for list k: 0 left = P.left, 1 right = P.left, 2 right = P.right, 3 left = P.right,
// 4 top = P.top, 5 bottom = P.top, 6 bottom = P.bottom, 7 top = P.bottom).
struct SliceNeighbour {
  CSlice *slice = nullptr;
  BYTE lists = 0;
};
// The slices sharing one of the slice's edge lines within the runs that hold its sides
// (neighbours), and the slices that limit its move (anchors: every neighbour). A set of the
// slice alone gives it as the single anchor.
void CollectSliceNeighbours(const std::vector<CSlice *> &set, const CSlice *slice,
                            std::vector<SliceNeighbour> &neighbours, std::vector<SliceNeighbour> &anchors);
// The proposed rectangle held so that no anchor collapses and edges on the image border stay
// there (start: the slice's rectangle when the gesture began).
void ConstrainSliceRect(const std::vector<SliceNeighbour> &anchors, const RECT &start, RECT *proposed, int handle,
                        BOOL proportions, LONG width, LONG height);
// The slice given the rectangle, each neighbour following the lines it lies on; FALSE when
// nothing changed.
BOOL ApplySliceRect(CSlice *slice, const std::vector<SliceNeighbour> &neighbours, const RECT &start, const RECT &rect);
