// Per-pixel blend functions of the nineteen layer blend modes.
//
// A packed pixel is four 16-bit words from the low end: red, green, blue, marker (grey in
// the red word, green and blue 0). A result with the marker 0xFFFF keeps the destination.
// M is the channel maximum (255 or 65535); P is the layer's opacity byte, or for Add and
// Subtract (scale << 16) | (offset & 0xFFFF).
#pragma once

#include <cstdint>

typedef uint64_t (*BlendFunction)(uint64_t src, uint64_t dst, uint32_t param, uint32_t max);

enum LayerBlendMode {
  BLEND_NORMAL = 0, BLEND_DARKEN, BLEND_LIGHTEN, BLEND_HUE, BLEND_SATURATION, BLEND_COLOR,
  BLEND_LUMINOSITY, BLEND_MULTIPLY, BLEND_SCREEN, BLEND_DISSOLVE, BLEND_OVERLAY, BLEND_HARDLIGHT,
  BLEND_SOFTLIGHT, BLEND_DIFFERENCE, BLEND_EXCLUSION, BLEND_COLORDODGE, BLEND_COLORBURN, BLEND_ADD,
  BLEND_SUBTRACT, BLEND_MODE_COUNT
};

const uint64_t BLEND_KEEP_MARKER = 0xFFFFull << 48;

inline uint64_t PackPixel(uint32_t r, uint32_t g, uint32_t b) {
  return uint64_t(r & 0xFFFF) | (uint64_t(g & 0xFFFF) << 16) | (uint64_t(b & 0xFFFF) << 32);
}
inline uint32_t PixelWord(uint64_t p, int i) { return uint32_t(p >> (16 * i)) & 0xFFFF; }
inline bool KeepsDestination(uint64_t p) { return (p >> 48) == 0xFFFF; }

uint64_t BlendNormal(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendDarken(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendLighten(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendHue(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendSaturation(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendColor(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendLuminosity(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendMultiply(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendScreen(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
// Draws from the thread's rand(); the compositors draw a value of their own per pixel.
uint64_t BlendDissolve(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendOverlay(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendHardLight(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendSoftLight(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendDifference(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendExclusion(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendColorDodge(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendColorBurn(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendAdd(uint64_t s, uint64_t d, uint32_t P, uint32_t M);
uint64_t BlendSubtract(uint64_t s, uint64_t d, uint32_t P, uint32_t M);

// The function of a mode; any number outside 0..18 gives BlendNormal.
BlendFunction ChooseBlendCallback(int mode);

// Whether Dissolve shows the source for a drawn value r (0..32767) at opacity P.
inline bool DissolveShows(uint32_t r, uint32_t P) { return r <= (P & 0xFF) * 32767u / 255u; }
// The value Dissolve draws for one pixel: one step of the same generator, seeded from the
// pixel's position and the layer's id, so every redraw of a cell shows the same pattern.
uint32_t DissolveDraw(int x, int y, uint64_t layerId);
