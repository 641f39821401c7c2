// The main window's arithmetic (see framecalc.h).
#include "framecalc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>

namespace framecalc {

// Splits the width W into three panes that add up to W, none of them negative. The first takes
// half, but at least 300 while there is room; the second gets T or what is left; the third gets
// the rest. W 1000 and T 100 give 500, 100, 400; W 350 gives 300, 50, 0; W 200 gives 200, 0, 0.
void StatusPaneWidths(int W, int T, int out[3]) {
  if (W < 0) W = 0;
  if (T < 0) T = 0;
  int p0 = W / 2 >= 300 ? W / 2 : (W < 300 ? W : 300);
  int p1 = T;
  if (W < T + p0) p1 = W - p0;
  out[0] = p0;
  out[1] = p1;
  out[2] = W - p0 - p1;
}

// The ratio is the inverse of the zoom: 0.5 gives 200 and 3 gives 33. The sign is ignored.
int ZoomPercent(double ratio) {
  double a = std::fabs(ratio);
  // Written as a negated comparison so that NaN is caught along with zero; ImageWindowTitle leaves
  // the percentage out on -1.
  if (!(a > 0.0)) return -1;
  double v = std::floor(100.0 / a + 0.5);
  // Clamped while still a double, since converting a value beyond the int range is undefined.
  return v > 2147483647.0 ? 2147483647 : int(v);
}

// Builds, for example, "photo* (640x480) 50% [Sky] : 2" for a modified document at ratio 2, then
// appends the window's own text. Without a document only that text remains.
std::string ImageWindowTitle(const TitleParts &p) {
  std::string t;
  if (p.haveDocument) {
    char b[64];
    t = p.name;
    if (p.modified) t += "*";
    snprintf(b, sizeof b, " (%dx%d)", p.width, p.height);
    t += b;
    int z = ZoomPercent(p.zoomRatio);
    if (z >= 0) {
      snprintf(b, sizeof b, " %d%%", z);
      t += b;
    }
    if (!p.layer.empty()) t += " [" + p.layer + "]";
    if (p.window > 0) {
      snprintf(b, sizeof b, " : %d", p.window);
      t += b;
    }
  }
  return t + p.own;
}

// ---- rulers -------------------------------------------------------------------------------

int RulerUnitsFromName(const char *name) {
  // A null or unknown name means pixels; the comparison is case-sensitive.
  if (!name) return kPixels;
  if (!strcmp(name, "cm")) return kCentimetres;
  if (!strcmp(name, "inches")) return kInches;
  if (!strcmp(name, "points")) return kPoints;
  return kPixels;
}

double RulerPixelsPerUnit(int units, int resolution, double scale) {
  // Zero tells RulerTicks to draw nothing. The resolution is required even for pixel units, which
  // do not use it.
  if (!(scale > 0.0) || resolution <= 0) return 0.0;
  switch (units) {
    case kCentimetres: return resolution / (2.54 * scale);
    case kInches:
    // Points also get the pixels per inch, not per point; RulerTicks divides the inch further. At
    // 96 dpi and scale 2 the result is 48.
    case kPoints: return resolution / scale;
    default: return 1.0 / scale;
  }
}

// Rounds to 1, 2 or 5 times a power of ten, going by the leading digit only: 37 and 39 give 20, 45
// gives 50, 70 gives 50 and 80 gives 100. Anything below 1 gives 1.
int RoundNumber(int n) {
  if (n < 1) return 1;
  // Grows to the largest power of ten not above n; comparing with n / 10 keeps the multiplication
  // from overflowing.
  int p = 1;
  while (p <= n / 10) p *= 10;
  int m = n / p;
  if (m <= 1) return p;
  if (m <= 4) return m - 2 <= 5 - m ? 2 * p : 5 * p;
  if (10 - m < m - 5) return p > 214748364 ? 2147483647 : 10 * p;
  return 5 * p;
}

int RulerHitTest(int x, int y, int thickness, int width, int height) {
  // The corner, 2, is tested first because both strips would accept it. The top strip is 0, the
  // left strip 1, and 3 is neither.
  if (x >= 0 && y >= 0 && x < thickness && y < thickness) return 2;
  if (y >= 0 && y < thickness && x >= 0 && x < width) return 0;
  if (x >= 0 && x < thickness && y >= 0 && y < height) return 1;
  return 3;
}

void RulerVisibleExtent(const RulerGeometry &g, int *first, int *count) {
  *first = g.scroll < 0 ? g.start - g.scroll : g.start;
  // Image pixels become screen pixels by dividing by the scale: an image of 1000 at scale 2 covers
  // 500, so a view of 800 shows 500 and a view of 400 shows 400.
  double extent = g.scale > 0.0 ? g.image / g.scale : 0.0;
  *count = int(std::min(double(g.view), std::floor(extent)));
  if (*count < 0) *count = 0;
}

namespace {

// The remainder in C++ takes the sign of the dividend; this one stays in 0 to m - 1, so Mod(-1, 5)
// is 4 and ticks before the ruler zero repeat the same pattern.
int Mod(long long i, int m) { return int(((i % m) + m) % m); }

// Tick length from the index counted from the ruler zero: the rounder the fraction, the longer the
// tick. With 32 parts to a label step (code 31), index 16 is the half and gets 8, index 24 gets 6,
// 4 gets 5, 2 gets 4 and 1 gets 3.
int InchLength(int code, bool perInch, long long i) {
  if (perInch) return Mod(i, 5) == 0 ? 6 : 4;
  switch (code) {
    case 31: return Mod(i, 16) == 0 ? 8 : Mod(i, 8) == 0 ? 6 : Mod(i, 4) == 0 ? 5 : Mod(i, 2) == 0 ? 4 : 3;
    case 15: return Mod(i, 8) == 0 ? 8 : Mod(i, 4) == 0 ? 6 : Mod(i, 2) == 0 ? 5 : 4;
    case 7: return Mod(i, 4) == 0 ? 8 : Mod(i, 2) == 0 ? 6 : 4;
    case 3: return Mod(i, 2) == 0 ? 8 : 4;
    default: return 4;
  }
}

// The binary subdivision of a label step: code 31, 15, 7, 3, 1; per inch (code N); none.
void InchSubdivision(double Q, int N, double P, int *code, bool *perInch, int *per) {
  // Tried from the finest down, and the first whose ticks are at least 5 pixels apart wins: a step
  // of 96 pixels fails at 32 parts (3 pixels) and takes 16 (6 pixels), giving code 15.
  static const int divs[] = {32, 16, 8, 4, 2};
  *perInch = false;
  for (int d : divs)
    if (Q / d >= 5.0) {
      *code = d - 1;
      *per = d;
      return;
    }
  if (N > 0 && Q / N >= 5.0 && P >= 5.0 && N > 1) {
    *code = N;
    *perInch = true;
    *per = N;
    return;
  }
  *code = 0;
  *per = 0;
}

// Halves go away from zero on both sides, 2.5 to 3 and -2.5 to -3, so ticks lie symmetrically
// around the ruler zero.
int RoundHalfAway(double v) { return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

}  // namespace

// Works in two stages: the branch for the unit picks the label step, the number of minor steps in
// it and a function for their lengths, then one common loop turns these into ticks in strip
// pixels.
std::vector<RulerTick> RulerTicks(const RulerGeometry &g) {
  std::vector<RulerTick> out;
  const double P = RulerPixelsPerUnit(g.units, g.resolution, g.scale);
  // a zoom no view offers (a unit under a millionth of a pixel or over ten million) has no ticks
  if (!(P > 1e-6) || P > 1e7 || g.length <= g.start) return out;
  // Strip position of the ruler zero. With start 15, scroll 40, origin 100 and scale 2 it is 15 -
  // 40 + 50 = 25. The division is safe from zero, since the check above has already rejected such
  // a scale.
  const double X0 = g.start - g.scroll + RoundHalfAway(g.origin / g.scale);

  double labelStep = 0;  // pixels
  int labelValue = 1;
  int per = 0;           // minor steps per label step
  bool halfLabels = false;
  // the minor tick length by its index counted from the ruler zero
  std::function<int(long long)> length = [](long long) { return 4; };

  if (g.units == kCentimetres) {
    int N = 1;
    bool half = true;
    if (P < 30.0) {
      // Labels every N centimetres, to keep them about 30 pixels apart: 18.9 pixels per centimetre
      // gives N = 2 and a step of 37.8. Rounding can leave a little less, as 21 gives N = 1.
      N = std::max(1, RoundHalfAway(30.0 / P));
      half = false;
    }
    double Q = N * P;
    labelStep = Q;
    labelValue = N;
    int code;
    // Picks the finest of millimetres, 2 millimetres and half centimetres that leaves 5 pixels
    // between ticks. At 37.8 pixels per centimetre millimetres are too dense (3.78), so 2
    // millimetres (7.56) are used.
    if (P / 10 >= 5.0) code = 1, per = 10 * N;
    else if (P / 5 >= 5.0) code = 2, per = 5 * N;
    else if (P / 2 >= 5.0) code = 5, per = 2 * N;
    else if (N > 1 && Q / (N - 1) >= 5.0) code = N - 1, per = N;
    else code = 0, per = 0;
    // Half-centimetre labels need millimetre ticks and wide spacing: with a text height of 12,
    // more than 240 pixels per centimetre.
    halfLabels = half && code == 1 && P > 20.0 * g.textHeight;
    if (code == 1) length = [](long long i) { return Mod(i, 5) == 0 ? 8 : 3; };
    else if (code == 5 && per == 2 * N) length = [](long long i) { return Mod(i, 2) == 0 ? 8 : 3; };
    else length = [](long long) { return 4; };
  } else if (g.units == kInches || g.units == kPoints) {
    int N = 1;
    if (P < 30.0) N = std::max(1, RoundHalfAway(30.0 / P));
    int code = 0;
    bool perInch = false;
    int L = 0;
    if (g.units == kPoints) {
      // Looks for the finest label step of at least 30 pixels, as a fraction of an inch. At 96
      // pixels per inch only the half inch fits, so labels come every 36 points, 48 pixels apart.
      // Below 60 none fits and whole inches are labelled.
      for (int l : {72, 24, 12, 6, 2})
        if (P / l >= 30.0) {
          L = l;
          break;
        }
    }
    if (L) {
      labelStep = P / L;
      labelValue = 72 / L;
      if (N == 1 && (L == 2 || L == 72)) {
        InchSubdivision(labelStep, 1, labelStep, &code, &perInch, &per);
      } else if (N == 1) {
        // Points in one label step; only divisors of it are tried, so ticks fall on whole points.
        // At 200 pixels per inch labels are 12 points (33.3 pixels) apart and six parts fit, one
        // tick every 2 points.
        int M = 72 / L;
        per = 0;
        for (int d : {12, 6, 4, 3, 2})
          if (M % d == 0 && labelStep / d >= 5.0) {
            code = d - 1;
            per = d;
            break;
          }
      } else {
        InchSubdivision(N * P, N, P, &code, &perInch, &per);
      }
    } else {
      labelStep = N * P;
      labelValue = g.units == kPoints ? 72 * N : N;
      InchSubdivision(labelStep, N, P, &code, &perInch, &per);
    }
    // Captured by value, because the function is called in the loop below, after these locals are
    // gone.
    length = [code, perInch](long long i) { return InchLength(code, perInch, i); };
  } else {
    const double S = g.scale;
    // Aims at labels 50 screen pixels apart, in round numbers of image pixels. At scale 3, 150
    // rounds to 100, which is 33.3 pixels; the cap keeps the conversion to int in range.
    int N = RoundNumber(int(std::min(50.0 * S, 1e9)));
    // Rounding down can crowd the labels: at scale 3.9, 195 becomes 100, only 25.6 pixels, so the
    // step is doubled to 200.
    if (N / S < 30.0) N = RoundNumber(int(std::min(2.0 * N, 1e9)));
    labelStep = N / S;
    labelValue = N;
    // Splits the step into its leading one or two digits and a power of ten, so 500 becomes 50
    // times 10 and shares the rules for 50.
    int lead = N, p = 1;
    while (lead > 99) lead /= 10, p *= 10;
    int every = 0, count = 0;
    auto fits = [&](int step) { return step / S >= 5.0; };
    // Here `every` is the minor step in image pixels and `count` the ticks between two labels. A
    // step of 50 at scale 1 gets ticks every 5, nine of them.
    if (lead == 50) {
      if (fits(5 * p)) every = 5 * p, count = 9;
      else if (fits(10 * p)) every = 10 * p, count = 4;
    } else if (lead == 20) {
      if (fits(2 * p)) every = 2 * p, count = 9;
      else if (fits(5 * p)) every = 5 * p, count = 3;
    } else if (lead == 10) {
      if (fits(p)) every = p, count = 9;
      else if (fits(2 * p)) every = 2 * p, count = 4;
      else if (fits(5 * p)) every = 5 * p, count = 1;
    } else if (lead == 5) {
      if (fits(p)) every = p, count = 4;
    } else if (lead == 2) {
      if (fits(p)) every = p, count = 1;
    }
    // Zero switches the minor ticks off; the loop then never calls the length function, which
    // would divide by it.
    per = every ? count + 1 : 0;
    const bool five = lead / (lead >= 10 ? 10 : 1) == 5;
    length = [count, five, per](long long i) {
      int j = Mod(i, per) - 1;  // index among the label step's minor ticks
      // With nine ticks the longer ones mark the round values: for a step of 50 those at 10, 20,
      // 30 and 40, for 10 or 20 just the middle one.
      if (count == 9) return (five ? (j % 2 == 1) : (j == 4)) ? 6 : 4;
      if (count == 3) return j == 1 ? 6 : 4;
      return 4;
    };
  }
  if (!(labelStep > 0.0)) return out;

  // numbered ticks and the minor ticks between them, over the strip from `start`
  const double first = g.start, last = g.length;
  // Starts and ends beyond the strip, so that minor ticks of a label step cut off by the edge, and
  // ticks moved by rounding, are still produced. The range checks in the loop drop the rest.
  long long kFrom = (long long)std::floor((first - X0) / labelStep) - 1;
  long long kTo = (long long)std::ceil((last - X0) / labelStep) + 1;
  if (kTo - kFrom > 100000) return out;  // a strip of that many labels is not drawn
  const double minor = per ? labelStep / per : 0.0;
  for (long long k = kFrom; k <= kTo; ++k) {
    // Computed afresh from the zero for each label, so rounding errors do not add up along the
    // strip.
    double x = X0 + k * labelStep;
    int xi = RoundHalfAway(x);
    if (xi >= first && xi < last) out.push_back({xi, 15, true, int(k * labelValue), false});
    if (!per || minor <= 0.0) continue;
    for (int j = 1; j < per; ++j) {
      long long i = k * per + j;
      int mi = RoundHalfAway(X0 + i * minor);
      if (mi < first || mi >= last) continue;
      // Tick 5 of each centimetre carries the whole number of the label before it and the half
      // flag: the one at 2.5 carries 2, the one at -0.5 carries -1.
      bool halfLabel = halfLabels && Mod(i, 10) == 5;
      out.push_back({mi, length(i), false, halfLabel ? int(k * labelValue) : 0, halfLabel});
    }
  }
  return out;
}

// ---- splash ------------------------------------------------------------------------------

bool SplashDismisses(UINT m) {
  switch (m) {
    case 256: case 260: case 513: case 516: case 519: case 161: case 164: case 167: return true;
    default: return false;
  }
}

// ---- scanner devices -----------------------------------------------------------------------

std::vector<std::string> InitialTwainDevices(const std::vector<std::string> &sources,
                                             const std::vector<std::string> &stored, const std::string &defaultSource) {
  std::vector<std::string> out;
  if (sources.empty()) return out;
  bool anyName = false;
  // Only the first ten stored entries count, empty ones included. Names keep their stored order,
  // and those not among the present sources are left out.
  for (size_t k = 0; k < stored.size() && k < 10; ++k) {
    const std::string &name = stored[k];
    if (name.empty()) continue;
    anyName = true;
    for (const std::string &s : sources)
      if (s == name) {
        out.push_back(name);
        break;
      }
  }
  // The default steps in only when no name was stored at all. If a stored source is merely absent,
  // the result can be empty.
  if (!anyName && !defaultSource.empty()) out.push_back(defaultSource);
  return out;
}

// ---- toolbar customisation -----------------------------------------------------------------

UINT CustomizeCategory(const char *group) {
  // Only the first two characters matter, and the digit check also rejects a lone ":". Null and
  // every other group fall to 10242.
  if (group && group[0] == ':' && group[1] >= '0' && group[1] <= '6') {
    switch (group[1]) {
      case '0': case '4': return 10239;
      case '1': return 10240;
      case '2': return 10241;
      case '3': case '5': return 10427;
      case '6': return 10428;
    }
  }
  return 10242;
}

UINT NameSourceCommand(UINT c) {
  static const UINT table[][2] = {{32805, 32979}, {40010, 32864}, {40011, 33089}, {40012, 33090}, {40013, 33091},
                                  {40014, 33127}, {40015, 33092}, {40016, 33128}, {40017, 33130}, {40018, 33129},
                                  {40019, 32930}, {40035, 32863}, {40036, 32865}};
  // A command without an entry stands for itself.
  for (const auto &e : table)
    if (e[0] == c) return e[1];
  return c;
}

UINT FixedNameString(UINT c) { return c == 33136 ? 10452 : c == 40030 ? 40037 : c == 57669 ? 10453 : 0; }

std::string CustomizeDisplayName(const std::string &text) {
  // Cuts at the first full stop or tab, whichever comes earlier; a missing one counts as the
  // largest position, so with neither the whole text stays. "&Save As...\tF12" ends up as "Save
  // As".
  std::string s = text.substr(0, std::min(text.find('.'), text.find('\t')));
  std::string out;
  for (char ch : s)
    if (ch != '&') out += ch;
  return out;
}

// ---- menu pictograms -----------------------------------------------------------------------

const UINT kPictogramCommands[12] = {33070, 33075, 33071, 33072, 33074, 33073, 32854, 32855, 32856, 32857, 32858, 32859};

// Describes the picture as one or two lines plus a grey and a white rectangle, scaled to w by h.
// For an unknown command it returns false and leaves *p untouched.
bool MenuPictogram(UINT c, int w, int h, Pictogram *p) {
  auto set = [p](bool horizontal, int lines, int a0, int a1, RECT grey, RECT white) {
    p->horizontal = horizontal;
    p->lines = lines;
    p->at[0] = a0;
    p->at[1] = a1;
    p->grey = grey;
    p->white = white;
    return true;
  };
  switch (c) {
    case 33070: return set(true, 1, 0, 0, {1, 2, w / 2, h}, {w / 2 + 1, 2, w - 1, 3 * h / 4});
    case 33075: return set(true, 1, (h + 1) / 2, 0, {1, 1, w / 2, h}, {w / 2 + 1, 4, w - 1, h - 3});
    // Mirrors 33070 from top to bottom: at 16 by 16 the line moves from 0 to 15 and the white part
    // from 2..12 to 4..14. Subtracting 3 * h / 4, instead of using h / 4, keeps the mirror exact
    // when the division rounds.
    case 33071: return set(true, 1, h - 1, 0, {1, 0, w / 2, h - 2}, {w / 2 + 1, h - 3 * h / 4, w - 1, h - 2});
    case 33072: return set(false, 1, 0, 0, {2, 1, w, h / 2}, {2, h / 2 + 1, 3 * w / 4, h - 1});
    case 33074: return set(false, 1, (w + 1) / 2, 0, {1, 1, w, h / 2}, {4, h / 2 + 1, w - 3, h - 1});
    case 33073: return set(false, 1, w - 1, 0, {0, 1, w - 2, h / 2}, {w - 3 * w / 4, h / 2 + 1, w - 2, h - 1});
    case 32854: return set(true, 2, 0, h / 2 + 1, {2, h / 2 + 1, w - 2, h}, {4, 1, w - 4, h / 2});
    // The two lines lie equally far from the edges: at height 16 they are at 4 and 11, each with
    // four rows outside it.
    case 32855: return set(true, 2, h / 3 - 1, h - h / 3, {2, h - h / 2, w - 2, h}, {4, 0, w - 4, h / 2});
    case 32856: return set(true, 2, h - 1, h / 2 - 1, {2, h / 2 + 1, w - 2, h}, {4, 0, w - 4, h / 2});
    case 32857: return set(false, 2, 0, w / 2 + 1, {0, 2, w / 2, h - 2}, {w / 2 + 1, 4, w, h - 4});
    case 32858: return set(false, 2, w / 3 - 1, w - w / 3, {w - w / 2, 2, w, h - 2}, {0, 4, w / 2, h - 4});
    case 32859: return set(false, 2, w - 1, w / 2 - 1, {0, 2, w / 2, h - 2}, {w / 2 + 1, 4, w, h - 4});
    default: return false;
  }
}

}  // namespace framecalc
