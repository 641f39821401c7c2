// Brightness/Contrast: a slope and an offset for each channel, in 64-bit arithmetic, and
// 256-entry tables for 8-bit data.
#include <psclamp.h>

#include <cstdint>

#include "coloradjust.h"

using plugsupport::Clamped;

// Maps samples through a line per channel, with slope and offset in 1/256 units, so slope 256 and
// offset 0 leave data unchanged. BuildBrightnessContrastTable derives the line from the settings
// for one pixel type and must run before rows of that type are made. The routine BCRowProc picks
// then reads the table for 8-bit data or computes from slope and offset for 16-bit data. Colour
// samples pass their own channel first, then the composite in slot 0.
void BCDefaults(AdjustColorData *d) {
  for (int k = 0; k < 8; ++k) d->bc.values[k] = 0;
  for (int c = 0; c < 4; ++c) {
    d->bc.slope[c] = 256;
    d->bc.offset[c] = 0;
    for (int i = 0; i < 256; ++i) d->bc.table[c][i] = BYTE(i);
  }
}

void BuildBrightnessContrastTable(int type, AdjustColorData *d, int channel) {
  if (type != 16 && type != 64) channel = 0;
  if (channel < 0 || channel > 3) return;
  const int64_t M = Is16Type(type) ? 65535 : 255, E = Is16Type(type) ? 32767 : 127;
  const int64_t b = Clamped(d->bc.values[2 * channel], -100, 100);
  const int64_t c = Clamped(d->bc.values[2 * channel + 1], -100, 100);
  int64_t e = (c < 0 ? -c : c) * M / 200;
  if (e > E) e = E;
  int64_t slope, offset;
  if (c >= 0) {
    // Positive contrast steepens the line around the middle. For 8-bit data with c = 50 and b = 0,
    // e is 63, div 129 and slope 506, so 63 gives 0 and 192 gives 254. At c = 100, div is 1 and
    // the line becomes a step from 127 to 128.
    int64_t div = M - 2 * e;
    slope = (M * 256) / (div < 1 ? 1 : div);
    offset = 0;
  } else {
    slope = ((M - 2 * e) * 256) / M;
    offset = e * 256;
  }
  offset += b * M * 256 / 100;
  if (c >= 0) offset -= slope * e;
  d->bc.slope[channel] = slope;
  d->bc.offset[channel] = offset;
  for (int i = 0; i < 256; ++i) d->bc.table[channel][i] = BYTE(Clamped<int64_t>((offset + slope * i) >> 8, 0, 255));
}

namespace {

// x is a 16-bit level times 256, so 1 << 24 is the first value past white; the limits are tested
// before the WORD cast could wrap.
inline int64_t L16(int64_t x) { return x >= (int64_t(1) << 24) ? 65535 : x < 0 ? 0 : x >> 8; }

void Grey8(AdjustColorData *d, BYTE *row, int count) {
  const BYTE *t0 = d->bc.table[0];
  for (int x = 0; x < count; ++x) row[x] = t0[row[x]];
}

void Colour24(AdjustColorData *d, BYTE *row, int count) {
  const BYTE *t0 = d->bc.table[0], *tr = d->bc.table[1], *tg = d->bc.table[2], *tb = d->bc.table[3];
  for (int x = 0; x < count; ++x, row += 3) {
    row[0] = t0[tb[row[0]]];
    row[1] = t0[tg[row[1]]];
    row[2] = t0[tr[row[2]]];
  }
}

void Grey16(AdjustColorData *d, BYTE *row, int count) {
  const int64_t s0 = d->bc.slope[0], o0 = d->bc.offset[0];
  WORD *p = reinterpret_cast<WORD *>(row);
  for (int x = 0; x < count; ++x) p[x] = WORD(L16(p[x] * s0 + o0));
}

void Colour48(AdjustColorData *d, BYTE *row, int count) {
  const int64_t s0 = d->bc.slope[0], o0 = d->bc.offset[0];
  const int64_t sc[3] = {d->bc.slope[3], d->bc.slope[2], d->bc.slope[1]};
  const int64_t oc[3] = {d->bc.offset[3], d->bc.offset[2], d->bc.offset[1]};
  WORD *p = reinterpret_cast<WORD *>(row);
  for (int x = 0; x < count; ++x, p += 3)
    for (int k = 0; k < 3; ++k) p[k] = WORD(L16(L16(p[k] * sc[k] + oc[k]) * s0 + o0));
}

}  // namespace

AdjustRowProc BCRowProc(int type) {
  switch (type) {
    case 8: return Grey8;
    case 16: return Colour24;
    case 32: return Grey16;
    case 64: return Colour48;
    default: return nullptr;
  }
}
