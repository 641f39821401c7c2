// Layer thumbnails: a layer's image or mask drawn scaled into a rectangle of a work area.
#pragma once

#include <windows.h>

#include <rastercore.h>

class CLayer;

enum ThumbKind {
  THUMB_COLOUR,       // 24/48-bit layer into 24-bit, blended through the mask
  THUMB_GREY,         // 8/16-bit grey layer into 8-bit grey
  THUMB_GREY_RGB,     // grey layer into 24-bit (other destinations: nothing drawn)
  THUMB_COLOUR_MASK,  // the mask of a colour layer into 24-bit; 25 without mask
  THUMB_GREY_MASK,    // the mask of a grey layer into 8-bit; 25 without mask
  THUMB_NEAREST,      // paletted and 1-bit layers into their own type; 16 for another
};

int DrawLayerThumbnail(CLayer *layer, ZkWA2000::WA *dst, const RECT *rect, ThumbKind kind);

// AverageColorBlock and AverageGreyBlock (shared with image resampling).
#include "blockaverage.h"

// ---- thumbnail bitmaps and the transparency pattern
// The 16 x 16 grey-and-white checkerboard as a 24-bit packed DIB in locked global memory (the
// program's bitmap 322 when it has one); null without a work area or when it cannot be made.
BITMAPINFOHEADER *LoadTransparencyPattern(ZkWA2000::WA *wa);
// Covers rc (null: all) of a 24- or 48-bit work area with the pattern scaled by the percent;
// without a pattern fills it with the colour (0x00BBGGRR).
void TileTransparencyPattern(ZkWA2000::WA *wa, const BITMAPINFOHEADER *pattern, COLORREF colour, const RECT *rc,
                             int scale);
void FillWARectColor(ZkWA2000::WA *wa, COLORREF colour, const RECT *rc);
// The size of a thumbnail of a W x H image in a w x h target.
SIZE ThumbnailSize(int W, int H, int w, int h);
