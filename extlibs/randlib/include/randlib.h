// randlib: random displacement and texture fields, made one row at a time.
//
// A caller embeds a RANDSTATE in its own data, sets its third 32-bit word (`reseed`) to 1,
// seeds the thread's generator with my_srand and calls one of the Init functions; each
// Prepare call then makes the next row of the field and stores the addresses of its rows
// of signed 16-bit values in the pointers it is given (a null address skips that row).
// ShutupRandomGenerator frees what the state holds; calling it again, or on a state that
// was never set up (all zero), does nothing.
//
// The fields (every row holds length + 16 values, so a caller may read 16 past its length):
//   random shifts  InitRandomGenerator(state, length, amplitude, grainX, grainY)
//                  PrepareRandomShifts(state, &h, &v, length)
//                  Two independent fields of value noise: uniform values in -amplitude ..
//                  amplitude on a lattice of grainX x grainY pixels, blended bilinearly in
//                  between, so grain 1 is white noise. Units are the caller's (sixteenths of
//                  a pixel for shifts, eighths for textures).
//   smooth waves   InitSmoothGenerator(state, length, amplitude, grainX, grainY)
//                  PrepareSmooth(state, &h, &v, length, row)
//                  Two fields, each a weighted sum of six plane waves of random direction
//                  and phase whose wavelengths are 4 to 12 times the grain on each axis;
//                  the weights sum to 1, so |value| <= amplitude. The row index picks the
//                  row directly (rows may come in any order).
//   erosion        InitErosion(state, length, amplitude, scale)
//                  PrepareErosion(state, &h, &v, length)
//                  Two fields of ridged fractal noise: octaves of value noise with cells of
//                  1, 2, 4, ... 2^(scale - 1) pixels, the larger cells weighing more, folded
//                  at 0 so that narrow cracks (at -amplitude) run through plateaus (toward
//                  +amplitude). scale is 1 .. GetMaxErosionDegree().
//   fluctuation    InitFluc(state, length, amplitude, grainX, grainY)
//                  PrepareFluc(state, &r1, &r2, &r3, length)
//                  Three independent fields (red, green, blue) of value noise like the
//                  random shifts, blended with a smooth step, for soft colour blotches.
//
// Init answers 1, or 0 (the state left empty) for a length, grain, amplitude or scale below
// 1, an amplitude above 32767, a length above 1 << 24, a scale above GetMaxErosionDegree()
// or memory that cannot be had. A Prepare call on an empty state, or with a length above
// the Init length, answers 0 and stores null pointers; otherwise 1.
//
// Seeds: my_srand sets the calling thread's generator; each Init, and the first Prepare
// after the caller sets `reseed` to 1 again, draws the field's seed from it (and clears
// `reseed`). So the same my_srand seed gives the same rows on any thread, and threads
// never disturb each other.
#pragma once

#include <stdint.h>

struct RandField;

// The caller-embedded state. The first three words are fixed; the rest is the library's.
struct RANDSTATE {
  int32_t kind;       // 0 empty, 1 random shifts, 2 smooth, 3 erosion, 4 fluctuation
  int32_t length;
  int32_t reseed;     // set to 1 by the caller: draw a new seed at the next Init or Prepare
  int32_t amplitude;
  int32_t grainX;
  int32_t grainY;     // the erosion scale for erosion fields
  int32_t rows;       // rows made since the last seed
  int32_t reserved;
  uint64_t seed;
  RandField *field;
  int16_t *out[3];
};

#define RANDLIB_MAX_EROSION_DEGREE 8

#if defined(__GNUC__)
#define RANDLIB_API __attribute__((visibility("default")))
#else
#define RANDLIB_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

RANDLIB_API void my_srand(unsigned seed);
RANDLIB_API int GetMaxErosionDegree(void);

RANDLIB_API int InitRandomGenerator(RANDSTATE *state, int length, int amplitude, int grainX, int grainY);
RANDLIB_API int InitSmoothGenerator(RANDSTATE *state, int length, int amplitude, int grainX, int grainY);
RANDLIB_API int InitErosion(RANDSTATE *state, int length, int amplitude, int scale);
RANDLIB_API int InitFluc(RANDSTATE *state, int length, int amplitude, int grainX, int grainY);

RANDLIB_API int PrepareRandomShifts(RANDSTATE *state, int16_t **h, int16_t **v, int length);
RANDLIB_API int PrepareSmooth(RANDSTATE *state, int16_t **h, int16_t **v, int length, int row);
RANDLIB_API int PrepareErosion(RANDSTATE *state, int16_t **h, int16_t **v, int length);
RANDLIB_API int PrepareFluc(RANDSTATE *state, int16_t **r1, int16_t **r2, int16_t **r3, int length);

RANDLIB_API void ShutupRandomGenerator(RANDSTATE *state);

#ifdef __cplusplus
}
#endif
