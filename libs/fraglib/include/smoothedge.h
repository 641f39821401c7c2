// Smoothed (feathered) edges of fragments.
//
// A fragment can carry a smooth-edge value (the user's value x 10) and flags. SetSmoothEdge
// computes the fragment's smoothed coverage on a worker thread of its own: in edge mode the
// coverage widened by value / 10 pixels on every side and blurred (gaussblur.h); in density
// mode (SMOOTH_DENSITY) every selected pixel thinned by value / 10 (at most 255); with
// SMOOTH_RANDOM turned into 0 or 255 by pseudo-random thresholds (the C runtime's rand,
// seeded 1 in every worker, so the same settings give the same pattern).
//
// When the result is stored the worker posts WM_SMOOTHEDGE_DONE (wParam 0, lParam the
// fragment) to the window that the last SetSmoothEdge on *that fragment* named. The lParam
// identifies the fragment only: a receiver compares it with the fragment it owns and never
// dereferences a fragment it does not know (it may have been deleted since).
//
// All calls are made from one (the user-interface) thread; the worker shares only the abort
// flag with it and is joined before its results are read or dropped.
#pragma once

#include "fraglib.h"

#define WM_SMOOTHEDGE_DONE 0x4E0  // WM_USER + 224

#define SMOOTH_DENSITY 1
#define SMOOTH_RANDOM 2

// An open smoothed-edge row access (InitAccessToSmoothedEdge .. FreeAccessToSmoothedEdge).
struct SmoothedEdgeAccess;

extern "C" {

// Sets value, flags (& 15) and the fragment's notify window and (re)starts the worker: 1 when
// a worker runs or was started, 0 otherwise (also when nothing needs computing; the
// completion is then posted at once for an empty fragment or a value of 0). A negative value
// counts as 0.
LVEXPORT int SetSmoothEdge(FRAGMENT *f, int value, int flags, HWND window);
// The value; 0 for an invalid fragment and in density mode.
LVEXPORT int GetSmoothEdgeVal(FRAGMENT *f);
// Stops the worker and drops every result; value and flags stay. 1 when a buffer was freed.
LVEXPORT int TerminateEdgeSmoothing(FRAGMENT *f);
// A mask fragment of the smoothed result, or of the unsmoothed coverage (waits for the
// worker). The caller deletes it.
LVEXPORT FRAGMENT *GetSmoothMask(FRAGMENT *f);

// Row access to the smoothed edge. value: null keeps f's value; a pointer to 0 reads the
// unsmoothed coverage; another value smooths f with it (and waits for the result).
LVEXPORT SmoothedEdgeAccess *InitAccessToSmoothedEdge(FRAGMENT *f, int *value);
// count bytes of row y from column x: 255 - coverage (the coverage itself for an inverted
// fragment), so 255 leaves a pixel as it was. 0 for bad arguments.
LVEXPORT int GetSmoothedEdgeRow(unsigned char *dst, int y, int x, int count, SmoothedEdgeAccess *a);
// Distances to the edges of the smoothed selection (see EdgeDistances); 0 when they cannot be
// measured (a smoothed combined, polygon, text, line or empty fragment).
LVEXPORT int GetDistanceToSmoothedEdges(EdgeDistances *out, int y, int x, int count, SmoothedEdgeAccess *a);
LVEXPORT void FreeAccessToSmoothedEdge(SmoothedEdgeAccess *a);
}
