/*
 * Turns samples into wavelet coefficients by lifting: odd positions are corrected from their even
 * neighbours, then even ones from odd, first down the columns and then along the rows, with
 * mirrored samples past the edges. Two forms share the filter factors. The level functions work in
 * place on a whole rectangle, while the stage takes rows from top to bottom, holds them briefly in
 * a ring and sends finished half-rows to up to four child stages. Parity is counted in absolute
 * coordinates, so the rectangle's origin decides which samples are low-pass. Separately, a table
 * built on first use gives the bands' energy gains.
 */
#include "ZelkoJ2_ForwardDwt.h"

#include <cmath>
#include <cstring>
#include <climits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace ZelkoJ2 {

namespace {

// Lifting factors of the 9/7 filter: kAlpha and kGamma change odd positions, kBeta and kDelta even
// ones, in the order alpha, beta, gamma, delta.
constexpr double kAlpha = -1.586134342059924;
constexpr double kBeta = -0.052980118572961;
constexpr double kGamma = 0.882911075530934;
constexpr double kDelta = 0.443506852043971;
// Final scaling after the four steps: high (odd) samples are multiplied by kK, low (even) ones by
// its reciprocal.
constexpr double kK = 1.230174104914001;
constexpr double kInvK = 0.812893066115961;

// Periodic symmetric extension: the index inside [i0, i1) that k mirrors to.
inline int Mirror(int k, int i0, int i1) {
    int n = i1 - i0;
    // A single sample is its own mirror; the period below would be 0 and the remainder undefined.
    if (n == 1) return i0;
    // The end samples are not repeated. For [0, 5) the period is 8: k = -1 gives r = 7 and index
    // 1, k = 5 gives r = 5 and index 3. The period is even, so the result has the parity of k.
    int period = 2 * (n - 1);
    int r = (k - i0) % period;
    if (r < 0) r += period;
    if (r >= n) r = period - r;
    return i0 + r;
}

// The bit test also holds for negative coordinates, where v % 2 would give -1.
inline bool IsOdd(int v) { return v & 1; }

// Splits the rows of one level into low (even) then high (odd) rows, keeping their order.
// The rows move in place along the cycles of that permutation, through one spare row.
template <class T>
void SplitRows(T *data, ptrdiff_t stride, const Rect &r) {
    const int w = r.Width(), h = r.Height();
    const size_t rowBytes = sizeof(T) * size_t(w);
    // Rows 1 to 5 (y0 = 1, y1 = 6) give firstEven = 2, firstOdd = 1 and lows = 2, so the new order
    // is rows 2, 4, 1, 3, 5.
    const int firstEven = r.y0 + (r.y0 & 1), firstOdd = r.y0 | 1;
    const int lows = int(CeilDiv(r.y1, 2) - CeilDiv(r.y0, 2));
    // The row (from the top of the level) that ends at position p.
    auto source = [&](int p) { return p < lows ? firstEven + 2 * p - r.y0 : firstOdd + 2 * (p - lows) - r.y0; };
    auto row = [&](int i) { return data + ptrdiff_t(i) * stride; };
    std::vector<T> spare(static_cast<size_t>(w));
    std::vector<bool> done(size_t(h), false);
    for (int start = 0; start < h; ++start) {
        if (done[size_t(start)]) continue;
        // The loop runs through each cycle once; done keeps later starts from moving its rows
        // again.
        done[size_t(start)] = true;
        int s = source(start);
        if (s == start) continue;
        // The first copy of the cycle overwrites this row, so it waits in spare until its final
        // position comes free at the end.
        std::memcpy(spare.data(), row(start), rowBytes);
        int pos = start;
        while (s != start) {
            std::memcpy(row(pos), row(s), rowBytes);
            pos = s;
            done[size_t(pos)] = true;
            s = source(pos);
        }
        std::memcpy(row(pos), spare.data(), rowBytes);
    }
}

// Writes the even columns, then the odd ones, back to row. The source is the extended copy, whose
// column x0 sits at index margin, so nothing still to be read is overwritten.
template <class T>
void SplitRow(T *row, const T *ext, int x0, int x1, int margin) {
    int out = 0;
    int firstEven = x0 + (x0 & 1);
    for (int x = firstEven; x < x1; x += 2) row[out++] = ext[x - x0 + margin];
    int firstOdd = x0 + !(x0 & 1);
    for (int x = firstOdd; x < x1; x += 2) row[out++] = ext[x - x0 + margin];
}

} // namespace

// The vertical pass runs before the horizontal one; each integer step rounds, so swapping the
// passes would change the coefficients.
void ForwardDwt53Level(int32_t *data, ptrdiff_t stride, const Rect &r) {
    const int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0) return;
    // Vertical.
    if (h == 1) {
        // A single row has no neighbours to lift from: at an even position it stays as it is, at
        // an odd one it is a high row and is doubled.
        if (IsOdd(r.y0))
            for (int x = 0; x < w; ++x) data[x] *= 2;
    } else {
        // Rows past the edges fold back inside with their parity kept, so a step reads only rows
        // that it does not change itself.
        auto row = [&](int y) { return data + (Mirror(y, r.y0, r.y1) - r.y0) * stride; };
        // High rows: the sample less the halved sum of its neighbours. With 10 above, 13 below and
        // 12 here, 12 - (23 >> 1) = 1.
        for (int y = r.y0 | 1; y < r.y1; y += 2) {
            int32_t *c = row(y);
            const int32_t *a = row(y - 1), *b = row(y + 1);
            for (int x = 0; x < w; ++x) c[x] -= (a[x] + b[x]) >> 1;
        }
        // Low rows use the high rows just computed, so this loop must follow the one above. The
        // added 2 rounds the quarter to nearest.
        for (int y = r.y0 + (r.y0 & 1); y < r.y1; y += 2) {
            int32_t *c = row(y);
            const int32_t *a = row(y - 1), *b = row(y + 1);
            for (int x = 0; x < w; ++x) c[x] += (a[x] + b[x] + 2) >> 2;
        }
        // Only now may rows move: lifting relies on neighbours being adjacent.
        SplitRows(data, stride, r);
    }
    // Horizontal.
    if (w == 1) {
        if (IsOdd(r.x0))
            for (int k = 0; k < h; ++k) data[k * stride] *= 2;
        return;
    }
    const int M = 2;
    // Two extra samples on each side are just enough: with an even x0, the odd step at x0 - 1
    // reads x0 - 2.
    std::vector<int32_t> ext(size_t(w) + 2 * M);
    for (int k = 0; k < h; ++k) {
        int32_t *row = data + k * stride;
        for (int i = -M; i < w + M; ++i) ext[i + M] = row[Mirror(r.x0 + i, r.x0, r.x1) - r.x0];
        int32_t *e = ext.data() + M - r.x0; // e[x] is absolute column x
        // For an even x0 this is x0 - 1, in the margin, because the even step at x0 reads it. For
        // an odd x0 it is x0 itself.
        int oddStart = (r.x0 - 1) | 1;
        for (int x = oddStart; x <= r.x1; x += 2) e[x] -= (e[x - 1] + e[x + 1]) >> 1;
        for (int x = r.x0 + (r.x0 & 1); x < r.x1; x += 2) e[x] += (e[x - 1] + e[x + 1] + 2) >> 2;
        SplitRow(row, ext.data(), r.x0, r.x1, M);
    }
}

// Applies the four lifting steps in each direction, then merges the division by the band step
// sizes into the last horizontal scaling, so the divisors in div must not be zero.
void ForwardDwt97Level(double *data, ptrdiff_t stride, const Rect &r, const double div[4]) {
    const int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0) return;
    // The vertical split puts the low rows on top; from then on k < lowRows tells LL and HL rows
    // from LH and HH rows.
    int lowRows = int(CeilDiv(r.y1, 2) - CeilDiv(r.y0, 2));
    // Vertical.
    if (h == 1) {
        if (IsOdd(r.y0))
            for (int x = 0; x < w; ++x) data[x] *= 2;
    } else {
        auto row = [&](int y) { return data + (Mirror(y, r.y0, r.y1) - r.y0) * stride; };
        // Adds coef times both neighbours to the rows of one parity. A step reads what the
        // previous one wrote, so the four calls below cannot be reordered.
        auto lift = [&](int parity, double coef) {
            int start = r.y0 + ((r.y0 & 1) != parity ? 1 : 0);
            for (int y = start; y < r.y1; y += 2) {
                double *c = row(y);
                const double *a = row(y - 1), *b = row(y + 1);
                for (int x = 0; x < w; ++x) c[x] += coef * (a[x] + b[x]);
            }
        };
        lift(1, kAlpha);
        lift(0, kBeta);
        lift(1, kGamma);
        lift(0, kDelta);
        for (int y = r.y0; y < r.y1; ++y) {
            double *c = row(y);
            double f = IsOdd(y) ? kK : kInvK;
            for (int x = 0; x < w; ++x) c[x] *= f;
        }
        SplitRows(data, stride, r);
    }
    // Horizontal.
    if (w == 1) {
        double d0, d1;
        if (IsOdd(r.x0)) {
            // With one column there is no horizontal filter. An odd column is high-pass and
            // doubled; halving the divisor does that in the same division.
            d0 = div[1] * 0.5;
            d1 = div[3] * 0.5;
        } else {
            d0 = div[0];
            d1 = div[2];
        }
        for (int k = 0; k < h; ++k) data[k * stride] /= (k < lowRows ? d0 : d1);
        return;
    }
    const int M = 4;
    std::vector<double> ext(size_t(w) + 2 * M);
    for (int k = 0; k < h; ++k) {
        double *row = data + k * stride;
        for (int i = -M; i < w + M; ++i) ext[i + M] = row[Mirror(r.x0 + i, r.x0, r.x1) - r.x0];
        double *e = ext.data() + M - r.x0;
        int odd0 = (r.x0 - 1) | 1;  // first odd position >= x0 - 1
        int even0 = r.x0 + (r.x0 & 1);
        // Each step covers one sample less on each side than the one before, since it reads one
        // neighbour either way. With x0 = 0 the lower starts are -3, -2, -1 and 0, and the first
        // reads -4, the edge of the margin.
        for (int x = odd0 - 2; x <= r.x1 + 2; x += 2) e[x] += kAlpha * (e[x - 1] + e[x + 1]);
        for (int x = even0 - 2; x <= r.x1 + 1; x += 2) e[x] += kBeta * (e[x - 1] + e[x + 1]);
        for (int x = odd0; x <= r.x1; x += 2) e[x] += kGamma * (e[x - 1] + e[x + 1]);
        for (int x = even0; x < r.x1; x += 2) e[x] += kDelta * (e[x - 1] + e[x + 1]);
        bool lowRow = k < lowRows;
        double dl = lowRow ? div[0] : div[2], dh = lowRow ? div[1] : div[3];
        // One factor does both the filter scaling and the quantiser division.
        double fl = kInvK / dl, fh = kK / dh;
        for (int x = even0; x < r.x1; x += 2) e[x] *= fl;
        // For an even x0, odd0 lies in the margin and is not output, hence the test.
        for (int x = odd0; x < r.x1; x += 2)
            if (x >= r.x0) e[x] *= fh;
        SplitRow(row, ext.data(), r.x0, r.x1, M);
    }
}

// ---------------------------------------------------------------------------------
// The row-by-row stages. The vertical pass lifts rows as soon as the rows each step reads
// have reached the step before it, with the same operations in the same order as the
// whole-level functions above, so the coefficients are the same to the last bit; a row is
// final after its parity's last step, and it is then scaled, filtered horizontally and
// split between the children. Rows live in a small ring until no step and no output needs
// them; a row's buffer goes back to a pool when the row is dropped, so that the stage holds
// only as many buffers as rows are live at once, not one per ring slot.

namespace {

// The row-by-row form of both transforms. T chooses the arithmetic and rev_ the number of steps
// and the margin, so int32_t goes with true and double with false, as the two factory functions
// pair them.
template <class T>
class ForwardDwtStage : public LineStage {
public:
    // The children are LL, HL, LH and HH in that order; div may be null, which sets the divisors
    // to 1.
    ForwardDwtStage(const Rect &res, bool reversible, const double div[4], const Ref<LineStage> children[4])
        : LineStage(res), rev_(reversible) {
        for (int k = 0; k < 4; ++k) {
            ch_[k] = children[k];
            div_[k] = div ? div[k] : 1.0;
        }
        steps_ = rev_ ? 2 : 4;
        // Step s lifts the rows of parity 1, 0, 1, 0 in turn.
        for (int st = 0; st < steps_; ++st) next_[st] = FirstOfParity((st & 1) ? 0 : 1);
        // Odd rows are final after step 0 (5/3) or 2 (9/7), even rows after step 1 or 3.
        lastStep_[1] = rev_ ? 0 : 2;
        lastStep_[0] = rev_ ? 1 : 3;
        emit_ = res.y0;
        dropped_ = res.y0;
        for (auto &r : ringRow_) r = kFree;
        const int w = std::max(0, res.Width());
        const int margin = rev_ ? 2 : 4;
        ext_.resize(size_t(w) + 2 * size_t(margin));
        // One half of a row has at most (w + 1) / 2 samples, so w / 2 + 1 is enough for either
        // parity and for w = 1.
        low_.resize(size_t(w) / 2 + 1);
        high_.resize(size_t(w) / 2 + 1);
    }

    bool IsInteger() const override { return std::is_same_v<T, int32_t>; }

    void PutIntLine(int32_t *row) override {
        // if constexpr is needed here, since Put(row) with the other element type would not
        // compile.
        if constexpr (std::is_same_v<T, int32_t>) Put(row);
        else IntsAsDoubles(row);
    }
    void PutDoubleLine(double *row) override {
        if constexpr (std::is_same_v<T, double>) Put(row);
        else DoublesAsInts(row);
    }

private:
    // A power of two, so that y & (kRing - 1) picks the slot, for negative rows too.
    static constexpr int kRing = 16;
    static constexpr int32_t kFree = INT32_MIN;

    int32_t FirstOfParity(int p) const { return area_.y0 + ((area_.y0 & 1) != p ? 1 : 0); }
    int32_t M(int32_t y) const { return Mirror(y, area_.y0, area_.y1); }

    T *Row(int32_t y) { return ring_[size_t(y & (kRing - 1))]; }

    // Takes the next row from the top; its position follows from the count of rows received, so
    // callers must send them in order. Rows past the bottom are ignored.
    void Put(const T *row) {
        const int w = area_.Width();
        if (w <= 0 || area_.Height() <= 0) return;
        const int32_t y = area_.y0 + received_;
        if (y >= area_.y1) return;
        const size_t slot = size_t(y & (kRing - 1));
        // The row 16 above still occupies the slot; overwriting it would corrupt a lift or an
        // output still to come.
        if (ringRow_[slot] != kFree) throw std::logic_error("ZelkoJ2: wavelet ring overrun");
        ringRow_[slot] = y;
        if (free_.empty()) {
            buffers_.push_back(std::make_unique<T[]>(size_t(w)));
            free_.push_back(buffers_.back().get());
        }
        ring_[slot] = free_.back();
        free_.pop_back();
        // The row is copied because later steps change it in place, long after the caller may have
        // reused its buffer.
        std::memcpy(ring_[slot], row, sizeof(T) * size_t(w));
        ++received_;
        Advance();
    }

    // Tells whether step st can lift row k: the row must have had its own previous step, st - 2,
    // and both neighbours step st - 1. For the first steps, having arrived takes the place of a
    // missing earlier step.
    bool Ready(int st, int32_t k) const {
        const int32_t arrived = area_.y0 + received_;
        if (st < 2 ? k >= arrived : next_[st - 2] <= k) return false;
        // Steps go downwards, so the lower neighbour decides. At the bottom edge it mirrors to the
        // row above, and the last row needs no further input.
        const int32_t n = std::max(M(k - 1), M(k + 1));
        return st == 0 ? n < arrived : next_[st - 1] > n;
    }

    // Call only when Ready holds. The neighbours cannot be a step too far, because their next step
    // waits for this one.
    void Lift(int st, int32_t k) {
        T *c = Row(k);
        const T *a = Row(M(k - 1)), *b = Row(M(k + 1));
        const int w = area_.Width();
        if constexpr (std::is_same_v<T, int32_t>) {
            if (st == 0)
                for (int x = 0; x < w; ++x) c[x] -= (a[x] + b[x]) >> 1;
            else
                for (int x = 0; x < w; ++x) c[x] += (a[x] + b[x] + 2) >> 2;
        } else {
            static constexpr double coef[4] = {kAlpha, kBeta, kGamma, kDelta};
            const double f = coef[st];
            for (int x = 0; x < w; ++x) c[x] += f * (a[x] + b[x]);
        }
    }

    // Does all the work that the newest row allows. In the 5/3 case from y0 = 0, the arrival of
    // row 2 lets step 0 lift row 1 and step 1 lift row 0; rows 0 and 1 are then sent, but only row
    // 0 is dropped, since row 2 will still read row 1.
    void Advance() {
        const int32_t y1 = area_.y1;
        if (area_.Height() == 1) {
            Emit(area_.y0);
            Drop(area_.y0);
            emit_ = dropped_ = y1;
            return;
        }
        // One pass in ascending order is enough: a step can make later steps ready, but not
        // earlier ones.
        for (int st = 0; st < steps_; ++st)
            while (next_[st] < y1 && Ready(st, next_[st])) {
                Lift(st, next_[st]);
                next_[st] += 2;
            }
        while (emit_ < y1 && next_[lastStep_[emit_ & 1]] > emit_) Emit(emit_++);
        // Rows below every step's next row less one, and already sent on, are read no more.
        int32_t keep = emit_;
        // The next lift of a step reads the row just above its target, so that row must stay.
        for (int st = 0; st < steps_; ++st)
            if (next_[st] < y1) keep = std::min(keep, next_[st] - 1);
        if (emit_ >= y1) keep = y1;
        while (dropped_ < keep) Drop(dropped_++);
    }

    void Drop(int32_t y) {
        size_t slot = size_t(y & (kRing - 1));
        if (ringRow_[slot] != y) return;
        ringRow_[slot] = kFree;
        free_.push_back(ring_[slot]);
        ring_[slot] = nullptr;
    }

    // One final row: the vertical scaling, the horizontal pass and the split.
    void Emit(int32_t y) {
        const int w = area_.Width(), x0 = area_.x0, x1 = area_.x1;
        const T *src = Row(y);
        const int Mg = rev_ ? 2 : 4;
        // The scaled row goes straight into the middle of the extended row.
        T *ext = ext_.data();
        // Scaling a copy matters: a final odd row is still read, unscaled, by the lift of the even
        // row below it.
        T *v = ext + Mg;
        const bool odd = y & 1;
        if (area_.Height() == 1) {
            for (int x = 0; x < w; ++x) v[x] = odd ? T(src[x] * 2) : src[x];
        } else if constexpr (std::is_same_v<T, double>) {
            const double f = odd ? kK : kInvK;
            for (int x = 0; x < w; ++x) v[x] = src[x] * f;
        } else {
            std::memcpy(v, src, sizeof(T) * size_t(w));
        }
        // Vertical parity picks the pair of bands, LL and HL or LH and HH; horizontal parity then
        // picks within the pair.
        LineStage *lowChild = ch_[odd ? 2 : 0].get(), *highChild = ch_[odd ? 3 : 1].get();
        if (w == 1) {
            T s = v[0];
            if constexpr (std::is_same_v<T, int32_t>) {
                if (x0 & 1) s *= 2;
            } else {
                double d0, d1;
                if (x0 & 1) {
                    d0 = div_[1] * 0.5;
                    d1 = div_[3] * 0.5;
                } else {
                    d0 = div_[0];
                    d1 = div_[2];
                }
                s /= (odd ? d1 : d0);
            }
            low_[0] = s;
            // The single column belongs to one band only; its partner gets nothing.
            Send((x0 & 1) ? highChild : lowChild, low_.data());
            return;
        }
        // Only the margins are filled, from the middle part that already holds the row.
        for (int i = -Mg; i < 0; ++i) ext[i + Mg] = v[Mirror(x0 + i, x0, x1) - x0];
        for (int i = w; i < w + Mg; ++i) ext[i + Mg] = v[Mirror(x0 + i, x0, x1) - x0];
        T *e = ext + Mg - x0; // e[x] is absolute column x
        if constexpr (std::is_same_v<T, int32_t>) {
            int oddStart = (x0 - 1) | 1;
            for (int x = oddStart; x <= x1; x += 2) e[x] -= (e[x - 1] + e[x + 1]) >> 1;
            for (int x = x0 + (x0 & 1); x < x1; x += 2) e[x] += (e[x - 1] + e[x + 1] + 2) >> 2;
        } else {
            int odd0 = (x0 - 1) | 1;
            int even0 = x0 + (x0 & 1);
            for (int x = odd0 - 2; x <= x1 + 2; x += 2) e[x] += kAlpha * (e[x - 1] + e[x + 1]);
            for (int x = even0 - 2; x <= x1 + 1; x += 2) e[x] += kBeta * (e[x - 1] + e[x + 1]);
            for (int x = odd0; x <= x1; x += 2) e[x] += kGamma * (e[x - 1] + e[x + 1]);
            for (int x = even0; x < x1; x += 2) e[x] += kDelta * (e[x - 1] + e[x + 1]);
            double dl = odd ? div_[2] : div_[0], dh = odd ? div_[3] : div_[1];
            // Same merged scaling as in the whole-level function; writing it otherwise could
            // change the last bits.
            double fl = kInvK / dl, fh = kK / dh;
            for (int x = even0; x < x1; x += 2) e[x] *= fl;
            for (int x = odd0; x < x1; x += 2)
                if (x >= x0) e[x] *= fh;
        }
        int nl = 0, nh = 0;
        for (int x = x0 + (x0 & 1); x < x1; x += 2) low_[size_t(nl++)] = e[x];
        for (int x = x0 + !(x0 & 1); x < x1; x += 2) high_[size_t(nh++)] = e[x];
        if (nl) Send(lowChild, low_.data());
        if (nh) Send(highChild, high_.data());
    }

    // Skips absent children and those with an empty area. The row is one of this stage's own
    // buffers and is refilled at the next Emit, so the child may change it but must not keep the
    // pointer.
    static void Send(LineStage *child, T *row) {
        if (!child || child->Area().Empty()) return;
        if constexpr (std::is_same_v<T, int32_t>) child->PutIntLine(row);
        else child->PutDoubleLine(row);
    }

    bool rev_;
    Ref<LineStage> ch_[4];
    double div_[4];
    int steps_ = 0;
    // Per step, the next row to lift; it advances by 2, so rows of that parity above it are done.
    int32_t next_[4] = {};
    int lastStep_[2] = {};
    // received_ is a count, while emit_ and dropped_ are absolute rows.
    int32_t received_ = 0, emit_ = 0, dropped_ = 0;
    T *ring_[kRing] = {};
    // The row held by each slot, or kFree.
    int32_t ringRow_[kRing];
    // Owns the row buffers; ring_ and free_ only point into them.
    std::vector<std::unique_ptr<T[]>> buffers_;
    std::vector<T *> free_;
    std::vector<T> ext_, low_, high_;
};

} // namespace

Ref<LineStage> MakeForwardDwt53Stage(const Rect &res, const Ref<LineStage> children[4]) {
    return Ref<LineStage>(new ForwardDwtStage<int32_t>(res, true, nullptr, children));
}

Ref<LineStage> MakeForwardDwt97Stage(const Rect &res, const double div[4], const Ref<LineStage> children[4]) {
    return Ref<LineStage>(new ForwardDwtStage<double>(res, false, div, children));
}

// ---------------------------------------------------------------------------------

namespace {

using Filter = std::vector<double>; // centred: index i stands for tap i - (size - 1) / 2

// a convolved with f upsampled by `factor` (f's taps stand `factor` apart).
Filter ConvolveUpsampled(const Filter &a, const Filter &f, int factor) {
    // With {0.5, 1, 0.5} for both and factor 2, the length is 3 + 2 * 2 = 7 and the result 0.25,
    // 0.5, 0.75, 1, 0.75, 0.5, 0.25.
    Filter c(a.size() + (f.size() - 1) * size_t(factor), 0.0);
    for (size_t j = 0; j < f.size(); ++j)
        for (size_t i = 0; i < a.size(); ++i) c[i + j * size_t(factor)] += a[i] * f[j];
    return c;
}

double Energy(const Filter &f) {
    double e = 0;
    for (double v : f) e += v * v;
    return e;
}

// Gains for 16 levels of both filters. The two-dimensional filters are separable, so a band's gain
// is the product of two one-dimensional energies.
struct GainTables {
    double t[2][16][4]; // [reversible][nb - 1][kind]
    GainTables() {
        const double h0[9] = {0.02674875741081, -0.016864118442875, -0.07822326652899, 0.266864118442875,
                              0.60294901823636, 0.266864118442875, -0.07822326652899, -0.016864118442875,
                              0.02674875741081};
        const double h1[7] = {0.09127176311425, -0.0575435262285, -0.59127176311425, 1.115087052457,
                              -0.59127176311425, -0.0575435262285, 0.09127176311425};
        // Each synthesis filter is the opposite analysis filter with alternating signs. The
        // overall sign does not matter, as only squares are summed.
        Filter lo97(7), hi97(9);
        for (int n = -3; n <= 3; ++n) lo97[n + 3] = ((n & 1) ? -1.0 : 1.0) * h1[n + 3];
        for (int n = -4; n <= 4; ++n) hi97[n + 4] = ((n & 1) ? 1.0 : -1.0) * h0[n + 4];
        Filter lo53 = {0.5, 1.0, 0.5};
        Filter hi53 = {-0.125, -0.25, 0.75, -0.25, -0.125};
        for (int rev = 0; rev < 2; ++rev) {
            const Filter &lo = rev ? lo53 : lo97;
            const Filter &hi = rev ? hi53 : hi97;
            Filter low = {1.0};
            for (int nb = 1; nb <= 16; ++nb) {
                int f = 1 << (nb - 1);
                // The high band takes the low filter of the levels before, so eh must be computed
                // before low is replaced.
                Filter eh = ConvolveUpsampled(low, hi, f);
                low = ConvolveUpsampled(low, lo, f);
                double el = Energy(low), ehv = Energy(eh);
                // Stored divided by 4^(nb - 2). For 5/3 and nb = 1 the low energy is 0.25 + 1 +
                // 0.25 = 1.5, the gain 2.25 and the stored value 2.25 * 4 = 9.
                double scale = std::ldexp(1.0, -2 * (nb - 2));
                t[rev][nb - 1][0] = el * el * scale;
                t[rev][nb - 1][1] = ehv * el * scale;
                t[rev][nb - 1][2] = el * ehv * scale;
                t[rev][nb - 1][3] = ehv * ehv * scale;
            }
        }
    }
};

const GainTables &Gains() {
    // Built at the first call; initialisation of a local static is thread-safe.
    static const GainTables g;
    return g;
}

} // namespace

double SynthesisGainTable(bool reversible, int nb, int kind) {
    return Gains().t[reversible ? 1 : 0][nb - 1][kind];
}

double SynthesisGain(bool reversible, int nb, int kind) {
    if (nb <= 0) return 1.0;
    // Deeper levels reuse row 16, while the power of 4 still follows the real nb, so the gain
    // grows fourfold per extra level. No level at all has gain 1.
    int row = nb < 16 ? nb : 16;
    return std::ldexp(1.0, 2 * (nb - 2)) * SynthesisGainTable(reversible, row, kind);
}

} // namespace ZelkoJ2
