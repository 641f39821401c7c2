// Hue, saturation and value of a colour in integers, as the tool modules use them: the
// 8-bit form with a hue of 240 steps (40 a sixth of the circle) and the 16-bit form with
// 61440 steps (10240 a sixth). Divisions truncate; the way back divides by 39 (10239) so
// that the last step of a sixth reaches its corner. The two ways are not exact inverses.
#pragma once

namespace plugsupport {

// red, green, blue 0..255 -> hue 0..239, saturation 0..255, value 0..255
void RgbToHsv240(int r, int g, int b, int *h, int *s, int *v);
// red, green, blue 0..65535 -> hue 0..61439, saturation 0..65535, value 0..65535
void RgbToHsv61440(int r, int g, int b, int *h, int *s, int *v);
// back: a hue of 240 (61440) or more counts from 0 again (taken off once); the results are
// taken to 8 (16) bits
void Hsv240ToRgb(int h, int s, int v, int *r, int *g, int *b);
void Hsv61440ToRgb(int h, int s, int v, int *r, int *g, int *b);

}  // namespace plugsupport

using plugsupport::Hsv240ToRgb;
using plugsupport::Hsv61440ToRgb;
using plugsupport::RgbToHsv240;
using plugsupport::RgbToHsv61440;
