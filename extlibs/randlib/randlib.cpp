// randlib: the fields behind the random deformations, the colour-fill textures and the
// texture tools. See randlib.h for the contract.
#include "randlib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kPad = 16;           // values made past the length
constexpr int kMaxLength = 1 << 24;
constexpr int kWaves = 6;
constexpr int kOne = 4096;          // fixed-point unit of the noise values

// The thread's seed sequence lives in the static TLS block (initial-exec): the library comes
// and goes with the modules that load it, and a dynamic TLS block would outlive it.
thread_local uint64_t threadState __attribute__((tls_model("initial-exec"))) = 1;

// a / b rounded to nearest, halves away from zero (b > 0)
int64_t RoundDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }

uint64_t SplitMix(uint64_t *s) {
  uint64_t z = (*s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A small generator of its own for each field channel.
struct Rng {
  uint64_t s = 0;
  uint64_t Next() { return SplitMix(&s); }
  // uniform in -one .. one
  int Signed(int one) { return int(Next() % uint64_t(2 * one + 1)) - one; }
  double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
};

// Value noise on a lattice of cx x cy pixels: two lattice rows, and how far the current
// pixel row is between them.
struct Lattice {
  int cx = 1, cy = 1, n = 0, phase = 0;
  bool smooth = false;
  std::vector<int> top, bottom, blend;
  std::vector<int> wx;  // horizontal weight of each offset inside a cell, 0 .. kOne
  void Setup(int length, int gx, int gy, bool smoothStep) {
    cx = gx, cy = gy, smooth = smoothStep;
    n = (length + kPad) / cx + 2;
    top.assign(size_t(n), 0), bottom.assign(size_t(n), 0), blend.assign(size_t(n), 0);
    wx.resize(size_t(std::min(cx, length + kPad)));
    for (size_t f = 0; f < wx.size(); ++f) wx[f] = Weight(int(f), cx);
  }
  int Weight(int f, int c) const {
    const double t = double(f) / c;
    return int(std::lround((smooth ? t * t * (3 - 2 * t) : t) * kOne));
  }
  void Start(Rng &r) {
    phase = 0;
    for (int &v : top) v = r.Signed(kOne);
    for (int &v : bottom) v = r.Signed(kOne);
  }
  // the vertical blend of the current row (values in -kOne .. kOne), then one row on
  void Row(Rng &r) {
    const int wy = Weight(phase, cy);
    for (int i = 0; i < n; ++i) blend[size_t(i)] = top[size_t(i)] + int((int64_t(bottom[size_t(i)] - top[size_t(i)]) * wy) / kOne);
    if (++phase == cy) {
      phase = 0;
      top.swap(bottom);
      for (int &v : bottom) v = r.Signed(kOne);
    }
  }
  int At(int x) const {
    const int j = x / cx, f = x - j * cx;
    const int a = blend[size_t(j)], b = blend[size_t(j) + 1];
    return a + int((int64_t(b - a) * wx[size_t(f)]) / kOne);
  }
};

}  // namespace

struct RandField {
  int kind = 0, length = 0, amplitude = 0, gx = 1, gy = 1, channels = 0;
  Rng rng[3];
  std::vector<Lattice> lat[3];      // one lattice (or one per octave) a channel
  std::vector<int> octaveWeight;
  std::vector<float> waveS[3], waveC[3];  // per wave and column: sin and cos of the x term
  float waveB[3][kWaves] = {}, waveW[3][kWaves] = {};
  std::vector<int16_t> rows[3];

  void Seed(uint64_t seed) {
    for (int c = 0; c < 3; ++c) {
      rng[c].s = seed ^ (0xD1B54A32D192ED03ull * uint64_t(c + 1));
      rng[c].Next();
    }
    if (kind == 2) {
      BuildWaves();
      return;
    }
    for (int c = 0; c < channels; ++c)
      for (Lattice &l : lat[c]) l.Start(rng[c]);
  }

  void BuildWaves() {
    const int n = length + kPad;
    const double twoPi = 6.283185307179586;
    for (int c = 0; c < channels; ++c) {
      waveS[c].resize(size_t(kWaves) * n), waveC[c].resize(size_t(kWaves) * n);
      double sum = 0;
      for (int k = 0; k < kWaves; ++k) {
        // direction on the unit circle, wavelength 4..12 grains along each axis
        const double ang = twoPi * rng[c].Unit();
        const double lx = gx * (4 + 8 * rng[c].Unit()), ly = gy * (4 + 8 * rng[c].Unit());
        const double a = twoPi * std::cos(ang) / lx, b = twoPi * std::sin(ang) / ly;
        const double phi = twoPi * rng[c].Unit();
        const double w = 0.25 + rng[c].Unit();
        sum += w;
        waveB[c][k] = float(b);
        waveW[c][k] = float(w);
        for (int x = 0; x < n; ++x) {
          waveS[c][size_t(k) * n + x] = float(std::sin(a * x + phi));
          waveC[c][size_t(k) * n + x] = float(std::cos(a * x + phi));
        }
      }
      for (int k = 0; k < kWaves; ++k) waveW[c][k] = float(waveW[c][k] / sum);
    }
  }

  void MakeLatticeRow(int c) {
    const int n = length + kPad;
    int16_t *out = rows[c].data();
    if (kind == 3) {
      std::vector<Lattice> &ls = lat[c];
      for (Lattice &l : ls) l.Row(rng[c]);
      int64_t total = 0;
      for (int w : octaveWeight) total += w;
      for (int x = 0; x < n; ++x) {
        int64_t v = 0;
        for (size_t o = 0; o < ls.size(); ++o) v += int64_t(ls[o].At(x)) * octaveWeight[o];
        // |v| / (total kOne) in 0..1: cracks at 0, plateaus toward 1
        const int64_t e = amplitude - RoundDiv(2 * int64_t(amplitude) * (total * kOne - std::llabs(v)), total * kOne);
        out[x] = int16_t(std::clamp<int64_t>(e, -amplitude, amplitude));
      }
      return;
    }
    Lattice &l = lat[c][0];
    l.Row(rng[c]);
    for (int x = 0; x < n; ++x) out[x] = int16_t(RoundDiv(int64_t(l.At(x)) * amplitude, kOne));
  }

  void MakeWaveRow(int c, int row) {
    const int n = length + kPad;
    float sy[kWaves], cy[kWaves];
    for (int k = 0; k < kWaves; ++k) {
      const double p = double(waveB[c][k]) * row;
      sy[k] = float(std::sin(p)) * waveW[c][k];
      cy[k] = float(std::cos(p)) * waveW[c][k];
    }
    int16_t *out = rows[c].data();
    const float amp = float(amplitude);
    for (int x = 0; x < n; ++x) {
      float v = 0;
      for (int k = 0; k < kWaves; ++k) v += waveS[c][size_t(k) * n + x] * cy[k] + waveC[c][size_t(k) * n + x] * sy[k];
      out[x] = int16_t(std::clamp(int(std::lround(v * amp)), -amplitude, amplitude));
    }
  }
};

namespace {

RandField *Make(RANDSTATE *st, int kind, int length, int amplitude, int gx, int gy, int channels) {
  if (!st) return nullptr;
  std::memset(st, 0, sizeof *st);
  if (length < 1 || length > kMaxLength || amplitude < 1 || amplitude > 32767 || gx < 1 || gy < 1) return nullptr;
  RandField *f = new (std::nothrow) RandField;
  if (!f) return nullptr;
  try {
    f->kind = kind, f->length = length, f->amplitude = amplitude, f->gx = gx, f->gy = gy, f->channels = channels;
    for (int c = 0; c < channels; ++c) {
      f->rows[c].assign(size_t(length) + kPad, 0);
      if (kind == 1 || kind == 4) {
        f->lat[c].resize(1);
        f->lat[c][0].Setup(length, gx, gy, kind == 4);
      } else if (kind == 3) {
        f->lat[c].resize(size_t(gy));
        for (int o = 0; o < gy; ++o) f->lat[c][size_t(o)].Setup(length, 1 << o, 1 << o, false);
      }
    }
    if (kind == 3)
      for (int o = 0; o < gy; ++o) f->octaveWeight.push_back(1 << o);
  } catch (const std::bad_alloc &) {
    delete f;
    return nullptr;
  }
  st->kind = kind, st->length = length, st->amplitude = amplitude, st->grainX = gx, st->grainY = gy;
  st->field = f;
  st->seed = SplitMix(&threadState);
  st->reseed = 0;
  try {
    f->Seed(st->seed);
  } catch (const std::bad_alloc &) {
    delete f;
    std::memset(st, 0, sizeof *st);
    return nullptr;
  }
  return f;
}

// the common start of a Prepare call: the field, reseeded when the caller asked
RandField *Ready(RANDSTATE *st, int kind, int length) {
  if (!st || st->kind != kind || !st->field || length < 0 || length > st->length) return nullptr;
  if (st->reseed == 1) {
    st->reseed = 0;
    st->seed = SplitMix(&threadState);
    st->rows = 0;
    st->field->Seed(st->seed);
  }
  return st->field;
}

void Store(int16_t **p, int16_t *v) {
  if (p) *p = v;
}

}  // namespace

extern "C" {

void my_srand(unsigned seed) { threadState = seed; }

int GetMaxErosionDegree(void) { return RANDLIB_MAX_EROSION_DEGREE; }

int InitRandomGenerator(RANDSTATE *state, int length, int amplitude, int grainX, int grainY) {
  return Make(state, 1, length, amplitude, grainX, grainY, 2) ? 1 : 0;
}

int InitSmoothGenerator(RANDSTATE *state, int length, int amplitude, int grainX, int grainY) {
  return Make(state, 2, length, amplitude, grainX, grainY, 2) ? 1 : 0;
}

int InitErosion(RANDSTATE *state, int length, int amplitude, int scale) {
  if (scale > RANDLIB_MAX_EROSION_DEGREE) {
    if (state) std::memset(state, 0, sizeof *state);
    return 0;
  }
  return Make(state, 3, length, amplitude, 1, scale, 2) ? 1 : 0;
}

int InitFluc(RANDSTATE *state, int length, int amplitude, int grainX, int grainY) {
  return Make(state, 4, length, amplitude, grainX, grainY, 3) ? 1 : 0;
}

static int PrepareLattice(RANDSTATE *state, int kind, int16_t **p0, int16_t **p1, int16_t **p2, int length) {
  int16_t **ptr[3] = {p0, p1, p2};
  RandField *f = Ready(state, kind, length);
  if (!f) {
    for (int16_t **p : ptr) Store(p, nullptr);
    return 0;
  }
  for (int c = 0; c < f->channels; ++c) {
    f->MakeLatticeRow(c);  // every channel moves on, so each stays one field
    state->out[c] = f->rows[c].data();
    Store(ptr[c], state->out[c]);
  }
  ++state->rows;
  return 1;
}

int PrepareRandomShifts(RANDSTATE *state, int16_t **h, int16_t **v, int length) {
  return PrepareLattice(state, 1, h, v, nullptr, length);
}

int PrepareErosion(RANDSTATE *state, int16_t **h, int16_t **v, int length) {
  return PrepareLattice(state, 3, h, v, nullptr, length);
}

int PrepareFluc(RANDSTATE *state, int16_t **r1, int16_t **r2, int16_t **r3, int length) {
  return PrepareLattice(state, 4, r1, r2, r3, length);
}

int PrepareSmooth(RANDSTATE *state, int16_t **h, int16_t **v, int length, int row) {
  RandField *f = Ready(state, 2, length);
  if (!f) {
    Store(h, nullptr), Store(v, nullptr);
    return 0;
  }
  int16_t **ptr[2] = {h, v};
  for (int c = 0; c < 2; ++c) {
    if (!ptr[c]) continue;
    f->MakeWaveRow(c, row);
    state->out[c] = f->rows[c].data();
    *ptr[c] = state->out[c];
  }
  ++state->rows;
  return 1;
}

void ShutupRandomGenerator(RANDSTATE *state) {
  if (!state) return;
  delete state->field;
  std::memset(state, 0, sizeof *state);
}

}  // extern "C"
