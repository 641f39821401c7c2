// Row compositors: one layer's run of pixels onto the pixels below it.
//
// step is the bytes a pixel: grey 1 or 2 (a little-endian word), colour 3 or 6 (B, G, R).
// Coverage rows are bytes 0..255 (absent = 255). The target coverage row is the
// transparency of what has been composed so far (absent = opaque target). at is the image
// position of the run's first pixel: Dissolve draws each pixel's value from it.
#pragma once

#include <windows.h>

#include "layer.h"

struct RowPlace {
  int x, y;
};

void ComposeRowGrey(CLayer &layer, int step, BYTE *dst, const BYTE *src, const BYTE *cov1, const BYTE *cov2,
                    int count, BYTE *targetCov, RowPlace at);
void ComposeRowColor(CLayer &layer, int step, BYTE *dst, const BYTE *src, const BYTE *cov1, const BYTE *cov2,
                     int count, BYTE *targetCov, RowPlace at);
// Merge into another layer's pixels: the opacity table applies in every mode, Dissolve
// merges like Normal, destination ranges apply where the flag row is not 0.
void MergeRowGrey(CLayer &layer, int step, BYTE *dst, const BYTE *src, const BYTE *cov1, const BYTE *cov2,
                  int count, const BYTE *flags);
void MergeRowColor(CLayer &layer, int step, BYTE *dst, const BYTE *src, const BYTE *cov1, const BYTE *cov2,
                   int count, const BYTE *flags);

// A clipped layer's run over its base. The base's pixel row has the run's step, except a
// mask-layer base (8-bit, one byte a pixel) under the locked compositor.
struct ClippedRow {
  int step;
  BYTE *dst;
  const BYTE *src, *mask, *cov2;
  BOOL fullCoverage;  // the clipped layer's mask is disabled
  int count;
  BYTE *targetCov;
  CLayer *base;
  const BYTE *basePix, *baseMask, *baseCov2;
};
// Base neither transparency-locked nor plain-mix.
void ComposeClippedRowGrey(CLayer &layer, const ClippedRow &row, RowPlace at);
void ComposeClippedRowColor(CLayer &layer, const ClippedRow &row, RowPlace at);
// Base with the plain-mix flag; locked is the base's transparency lock.
void ComposeClippedPlainRowGrey(CLayer &layer, const ClippedRow &row, BOOL locked, RowPlace at);
void ComposeClippedPlainRowColor(CLayer &layer, const ClippedRow &row, BOOL locked, RowPlace at);
// Transparency-locked base that is a mask layer or is not plain-mix.
void ComposeClippedLockedRowGrey(CLayer &layer, const ClippedRow &row, RowPlace at);
void ComposeClippedLockedRowColor(CLayer &layer, const ClippedRow &row, RowPlace at);

// One 8-bit value and one coverage of a base layer over v (the clipped mask view and overlay).
BYTE ComposeBasePixel(BYTE v, CLayer &base, BYTE basePixel, const BYTE *m, const BYTE *q);
BYTE ComposeBaseCoverage(BYTE v, CLayer &base, const BYTE *m, const BYTE *q);
