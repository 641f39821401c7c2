// What the smoothing sources share: the source coverage of each fragment type, the placement
// of a moved result, and waiting for a worker.
#pragma once

#include <atomic>

#include "fraginternal.h"
#include "smoothedge.h"

namespace frg {

// The coverage smoothing starts from, with one reference for the caller, or null; P is where
// its pixel (0, 0) lies in the image and the extent of the result before widening, R the
// part that is smoothed. An empty R is placed at P's top-left with size 0 x 0. May set the
// fragment's own-coverage flag.
ZkWA2000::WA *GetSourceCoverage(FRAGMENT *f, LVRECT *P, LVRECT *R);
// Top-left of the smoothed result after the fragment has moved (minus the widening when
// widen is set and the fragment is in edge mode).
POINT GetSmoothedOrigin(FRAGMENT *f, int widen);
// Waits for a running worker without stopping it; true when none runs any more.
bool WaitEdgeSmoothing(FRAGMENT *f);
// The widening of a fragment: value / 10 in edge mode, else 0 (never negative).
int SmoothWidening(const FRAGMENT *f);

inline HWND LoadNotify(FRAGMENT *f) {
  return std::atomic_ref<HWND>(f->smooth.notify).load(std::memory_order_acquire);
}
inline void StoreNotify(FRAGMENT *f, HWND w) {
  std::atomic_ref<HWND>(f->smooth.notify).store(w, std::memory_order_release);
}

}  // namespace frg
