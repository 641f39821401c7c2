// The outline of a mask as chains of unit edge steps, and the perimeter along them.
#include <cmath>
#include <deque>
#include <new>
#include <unordered_map>

#include "measurecore.h"

namespace mt {

namespace {

// Turns a mask into outlines stored as run codes and measures their length. MaskPerimeter calls
// BuildMaskOutline, which passes the mask row by row to TraceMaskRow; that hands the exposed pixel
// edges to ChainBuilder::Add, and ChainsPerimeter sums the finished chains. A code holds its
// direction in the top two bits and its step count less one in the low six, so 132 is 128 + 4:
// five steps to the right.
enum : BYTE { kUp = 0, kLeft = 64, kRight = 128, kDown = 192 };
// The limit counts codes, not steps; one code covers up to 64 steps.
constexpr int kMaxCodes = 16384;

struct Chain {
  std::deque<BYTE> codes;
  POINT start, end;
  bool closed = false, alive = true;
};

// The uint32_t casts keep a negative y from sign-extending into the half that holds x.
uint64_t Key(POINT p) { return uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y); }

// Collects unit steps into chains: a step that goes on from the end of an open chain
// extends it, one that leads into the start of an open chain is put before it, any other
// starts a chain; a chain whose end meets the start of another is joined with it.
class ChainBuilder {
 public:
  // startAt and endAt hold indexes into this vector, so a joined chain is marked dead and stays in
  // place; erasing it would shift the others.
  std::vector<Chain> chains;

  // For a lone pixel at (0, 0), the top edge starts chain 0 and the bottom edge chain 1. The left
  // edge extends chain 1 to (0, 0), where chain 0 starts, so chain 0 is joined to it; the right
  // edge then closes the ring as left, up, right, down.
  void Add(POINT p, POINT q, BYTE dir) {
    auto e = endAt.find(Key(p));
    if (e != endAt.end()) {
      const int c = e->second;
      endAt.erase(e);
      Chain &ch = chains[size_t(c)];
      if (ch.codes.size() >= kMaxCodes) return;
      if (!ch.codes.empty() && (ch.codes.back() & 192) == dir && (ch.codes.back() & 63) < 63)
        ++ch.codes.back();
      else
        ch.codes.push_back(dir);
      ch.end = q;
      auto s = startAt.find(Key(q));
      if (s == startAt.end()) {
        endAt[Key(q)] = c;
      } else if (s->second == c) {
        // Both map entries are gone by now, so no later step can attach to the finished ring.
        ch.closed = true;
        startAt.erase(s);
      } else {
        const int d = s->second;
        startAt.erase(s);
        Chain &other = chains[size_t(d)];
        if (ch.codes.size() + other.codes.size() > kMaxCodes) {  // too long to join: both stay
          startAt[Key(q)] = d;
          endAt[Key(q)] = c;
          return;
        }
        for (BYTE code : other.codes) {
          // Each code stores its steps less one, hence the extra 1: runs of 3 and 4 steps (2 and
          // 3) merge to 2 + 3 + 1 = 6, seven steps.
          if ((ch.codes.back() & 192) == (code & 192) && (ch.codes.back() & 63) + (code & 63) + 1 <= 63)
            ch.codes.back() = BYTE(ch.codes.back() + (code & 63) + 1);
          else
            ch.codes.push_back(code);
        }
        ch.end = other.end;
        other.alive = false;
        other.codes.clear();
        // This replaces the entry that still named the absorbed chain.
        endAt[Key(ch.end)] = c;
        if (Key(ch.end) == Key(ch.start)) {  // the join closed the ring
          endAt.erase(Key(ch.end));
          startAt.erase(Key(ch.start));
          ch.closed = true;
        }
      }
      return;
    }
    // No open chain ends at p here, so putting the step in front cannot close a ring.
    auto s = startAt.find(Key(q));
    if (s != startAt.end()) {
      const int d = s->second;
      startAt.erase(s);
      Chain &ch = chains[size_t(d)];
      if (ch.codes.size() >= kMaxCodes) {
        startAt[Key(q)] = d;
        return;
      }
      if ((ch.codes.front() & 192) == dir && (ch.codes.front() & 63) < 63)
        ++ch.codes.front();
      else
        ch.codes.push_front(dir);
      ch.start = p;
      startAt[Key(p)] = d;
      return;
    }
    Chain ch;
    ch.codes.push_back(dir);
    ch.start = p, ch.end = q;
    chains.push_back(std::move(ch));
    const int c = int(chains.size()) - 1;
    startAt[Key(p)] = c;
    endAt[Key(q)] = c;
  }

 private:
  std::unordered_map<uint64_t, int> startAt, endAt;
};

// Edges run clockwise on screen, with the set pixel on the right of the direction of travel, so
// edges of neighbouring pixels meet end to start.
void TraceMaskRow(ChainBuilder &b, const BYTE *prev, const BYTE *row, const BYTE *next, int width, int y) {
  for (int x = 0; x < width; ++x) {
    if (!row[x]) continue;
    // Neighbours beyond the mask count as empty, so a region touching the border still gets edges
    // there.
    const int up = prev ? prev[x] : 0, down = next ? next[x] : 0;
    const int left = x > 0 ? row[x - 1] : 0, right = x + 1 < width ? row[x + 1] : 0;
    if (up && down && left && right) continue;
    if (!up) b.Add(POINT{x, y}, POINT{x + 1, y}, kRight);
    if (!down) b.Add(POINT{x + 1, y + 1}, POINT{x, y + 1}, kLeft);
    if (!left) b.Add(POINT{x, y + 1}, POINT{x, y}, kUp);
    if (!right) b.Add(POINT{x + 1, y}, POINT{x + 1, y + 1}, kDown);
  }
}

bool Horizontal(int d) { return d == kLeft || d == kRight; }

}  // namespace

bool BuildMaskOutline(ZkWA2000::WA *mask, OutlineChains *out) {
  out->chains.clear();
  if (!mask) return false;
  try {
    ChainBuilder b;
    // One accessor for each of the three rows that are in use together.
    WAPIX a(mask, 0), c(mask, 0), n(mask, 0);
    const int w = mask->GetW(), h = mask->GetH();
    for (int y = 0; y < h; ++y) {
      const BYTE *prev = y > 0 ? a.GetAccessToRow(y - 1) : nullptr;
      const BYTE *row = c.GetAccessToRow(y);
      const BYTE *next = y < h - 1 ? n.GetAccessToRow(y + 1) : nullptr;
      if (!row || (y > 0 && !prev) || (y < h - 1 && !next)) return false;
      TraceMaskRow(b, prev, row, next, w, y);
    }
    for (Chain &ch : b.chains)
      if (ch.alive && !ch.codes.empty()) out->chains.emplace_back(ch.codes.begin(), ch.codes.end());
  } catch (const std::bad_alloc &) {
    // The copy may have stopped halfway; a failed call leaves no chains behind.
    out->chains.clear();
    return false;
  }
  return true;
}

// Steps are divided by the resolution of their axis, so resolutions of 1 give pixels. Corners with
// a run of one step are cut diagonally: 3 right and 1 down count as sqrt(10), not 4, while a 10 x
// 20 rectangle keeps its full 60.
double ChainsPerimeter(const OutlineChains &chains, double xres, double yres) {
  auto res = [&](int d) { return Horizontal(d) ? xres : yres; };
  double sum = 0.0;
  for (const std::vector<BYTE> &codes : chains.chains) {
    if (codes.empty()) return sum;
    bool pending = false;
    int P = 0, pDir = -1, C = 0, D = -1;
    // The extra pass after the last code flushes the runs still held back.
    for (size_t i = 0; i <= codes.size(); ++i) {
      const bool endMark = i == codes.size();
      const int d = endMark ? -1 : codes[i] & 192, l = endMark ? 0 : (codes[i] & 63) + 1;
      // Runs longer than 64 steps span several codes and must be added up before the test for
      // length 1.
      if (d == D) {
        C += l;
        continue;
      }
      if (pending) {
        if (P == 1 || C == 1) {
          const double a = P / res(pDir), b = C / res(D);
          sum += std::sqrt(a * a + b * b);
          // Both runs are used up by the diagonal, so the new run starts afresh and cannot share a
          // corner with them.
          pending = false, C = l, D = d;
          if (endMark) break;
          continue;
        }
        // Only the earlier run is settled; the current one may still form a diagonal with the
        // next.
        sum += P / res(pDir);
        pending = false;
      }
      if (endMark) {
        if (D >= 0) sum += C / res(D);
        break;
      }
      if (D < 0) {
        C = l, D = d;
      } else if (Horizontal(d) != Horizontal(D)) {
        pending = true, P = C, pDir = D, C = l, D = d;
      } else {
        sum += C / res(D);
        C = l, D = d;
      }
    }
  }
  return sum;
}

double MaskPerimeter(ZkWA2000::WA *mask, double xres, double yres) {
  OutlineChains chains;
  // -1 marks a failure, while an empty mask gives 0.
  if (!BuildMaskOutline(mask, &chains)) return -1.0;
  return ChainsPerimeter(chains, xres, yres);
}

}  // namespace mt
