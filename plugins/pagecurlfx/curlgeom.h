// The page-curl geometry: the cone of the rolled corner laid on a W x H rectangle, the class
// of each pixel (flat page, roll, uncovered, shaded) and its value. Rows of the rectangle
// count from its first row (the work area's smallest row number, the bottom of the picture).
#pragma once

namespace curl {

enum CURLCLASS { CURL_PAGE = 0, CURL_ROLL = 1, CURL_UNCOVERED = 2, CURL_SHADED = 3 };

struct Geometry {
  int x1, y1, x2, y2;  // the tangent points
  int cx, cy, r;       // the roll's circle
  float s1, s2;        // the tangent points' ratios
};

struct Frame {
  Geometry g;
  int direction;  // 0..7; anything else leaves every pixel as it is
  int W, H;
};

// Fills the geometry for curl phase A (1..99) and direction d (0..7) on W x H; false (and the
// geometry untouched) for a direction outside 0..7.
bool PrepareCurl(Frame *f, int A, int direction, int W, int H);

// The value of one channel of the pixel (x, yr) in rectangle coordinates (yr may be -1 or H
// for the smoothing samples) and its class; wide: 16-bit channels.
int CurlPixel(int src, int last, int bg, int x, int yr, const Frame &f, CURLCLASS *cls, int wide);

// The roll's shade at the cross position u.
int CurlShade(float u);

// The ratio of a point, 1024 h / v in single precision; forPixel: v below 1 counts as 1.
float CurlRatio(const Frame &f, int x, int yr, bool forPixel);

}  // namespace curl
