// Hue, saturation and lightness in the system's integer units, as the colour tools carry
// them. 8-bit forms: hue in 1536 steps a turn (256 a sextant: 0 red, 512 green, 1024
// blue), saturation and lightness 0 to 256. 16-bit forms: hue 0 to 0x5FFFF (65536 a
// sextant), saturation and lightness 0 to 65536.
#pragma once

namespace plugsupport {

// One channel from a hue and the two levels m1 (low) and m2 (high); the hue is wrapped
// into the circle first.
int HueToRGBComponent(int hue, int m1, int m2);
int HueToRGBComponent16(int hue, int m1, int m2);

void RgbToHsl(int red, int green, int blue, int *hue, int *saturation, int *lightness);
void HslToRgbSat(int hue, int saturation, int lightness, int *red, int *green, int *blue);
void RgbToHsl16(int red, int green, int blue, int *hue, int *saturation, int *lightness);
void HslToRgb16(int hue, int saturation, int lightness, int *red, int *green, int *blue);

// The colour tools' own reading of a colour (Colorize, Sepia): the hue as above, the
// saturation held below 256 (below 0x10000 for the 16-bit form, whose hue is not wrapped).
void ColourToHls(int red, int green, int blue, int *hue, int *lightness, int *saturation);
void ColourToHls16(int red, int green, int blue, int *hue, int *lightness, int *saturation);
// Back to a colour: all three channels L for saturation 0; channels held to 255 (0xFFFF).
void HlsToColour(int hue, int lightness, int saturation, int *red, int *green, int *blue);
void HlsToColour16(int hue, int lightness, int saturation, int *red, int *green, int *blue);

}  // namespace plugsupport
