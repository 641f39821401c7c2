/*
 * Reduces each code-block's rate-distortion points to a convex hull and picks pass counts for a
 * byte or quality target with one threshold shared by the blocks. AddBlock stores a hull in common
 * chunks, keyed by bytes spent per unit of distortion removed. Finish then gathers the distinct
 * keys as thresholds, so it must run after the last block and before an allocation. Search finds a
 * threshold by evaluating the summed rate or distortion at candidates, and PassesAt turns it into
 * a count per block.
 */
#include "ZelkoJ2_RateAllocator.h"

#include <algorithm>
#include <cfloat>
#include <map>

#include "ZelkoJ2_Errors.h"

namespace ZelkoJ2 {

RateAllocator::RateAllocator(size_t blocks, bool distortions)
    : withDistortions_(distortions), first_(blocks, 0), size_(blocks, 0) {}

RateAllocator::RateAllocator(const std::vector<std::vector<RdPoint>> &points) : RateAllocator(points.size()) {
    for (size_t b = 0; b < points.size(); ++b) AddBlock(b, points[b]);
    Finish();
}

void RateAllocator::AddBlock(size_t index, const std::vector<RdPoint> &pts) {
    std::map<double, int> hull;
    // First hull point: the lowest distortion among P0 and the points of its rate.
    size_t q = 0;
    for (size_t i = 1; i < pts.size() && pts[i].rate == pts[0].rate; ++i)
        if (pts[i].distortion < pts[q].distortion) q = i;
    hull[0.0] = int(q);
    // Each round moves to the later point with the cheapest distortion reduction. Points (rate,
    // distortion) of (0,100), (10,50), (30,40) get the keys 0, 10/50 = 0.2 and 20/10 = 2.
    for (;;) {
        double best = DBL_MAX;
        size_t chosen = 0;
        bool found = false;
        for (size_t p = q + 1; p < pts.size(); ++p) {
            // An equal rate would give key 0 and overwrite the start point; a distortion that does
            // not fall would make the divisor zero or negative.
            if (pts[p].rate == pts[q].rate || !(pts[p].distortion < pts[q].distortion)) continue;
            double k = (pts[p].rate - pts[q].rate) / (pts[q].distortion - pts[p].distortion);
            // On a tie the higher rate wins, so collinear points collapse into one hull point.
            if (!found || k < best || (k == best && pts[p].rate > pts[chosen].rate)) {
                best = k;
                chosen = p;
                found = true;
            }
        }
        if (!found) break;
        hull[best] = int(chosen);
        q = chosen;
    }
    first_[index] = uint32_t(count_);
    size_[index] = uint16_t(hull.size());
    // The map yields ascending keys, the order that the binary search in At relies on.
    for (auto &e : hull) {
        if (count_ % kChunk == 0) {
            Chunk c;
            c.keys = std::make_unique<double[]>(kChunk);
            c.rates = std::make_unique<uint32_t[]>(kChunk);
            c.passes = std::make_unique<uint8_t[]>(kChunk);
            if (withDistortions_) c.distortions = std::make_unique<double[]>(kChunk);
            chunks_.push_back(std::move(c));
        }
        const RdPoint &p = pts[size_t(e.second)];
        Chunk &c = chunks_[count_ / kChunk];
        const size_t k = count_ % kChunk;
        c.keys[k] = e.first;
        c.rates[k] = uint32_t(p.rate);
        c.passes[k] = uint8_t(e.second); // a block has fewer than 3 x 32 passes
        if (withDistortions_) c.distortions[k] = p.distortion;
        ++count_;
    }
}

void RateAllocator::Finish() {
    std::vector<double> keys;
    keys.reserve(count_);
    for (size_t i = 0; i < count_; ++i) keys.push_back(Key(i));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // Keeps front() and back() valid, and n - 1 in Search from wrapping, when no block has points.
    if (keys.empty()) keys.push_back(0.0);
    keys.shrink_to_fit();
    thresholds_ = std::move(keys);
}

// Callers skip blocks of size 0, for which lo would name another block's point. With keys 0, 0.2,
// 2 and x = 0.5 the result is the second point.
size_t RateAllocator::At(size_t b, double x) const {
    // Key 0.0 is always present and x >= 0: the first point whose key is above x, less one.
    size_t lo = first_[b], hi = lo + size_[b];
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (Key(mid) <= x) lo = mid;
        else hi = mid;
    }
    return lo;
}

std::vector<int> RateAllocator::PassesAt(double x) const {
    std::vector<int> out(first_.size());
    for (size_t b = 0; b < first_.size(); ++b) {
        if (!size_[b]) continue;
        const size_t i = At(b, x);
        out[b] = int(chunks_[i / kChunk].passes[i % kChunk]);
    }
    return out;
}

double RateAllocator::RateAt(double x) const {
    double r = 0;
    for (size_t b = 0; b < first_.size(); ++b) {
        if (!size_[b]) continue;
        const size_t i = At(b, x);
        r += double(chunks_[i / kChunk].rates[i % kChunk]);
    }
    return r;
}

double RateAllocator::DistortionAt(double x) const {
    // Without distortions the chunks hold no such array to read.
    if (!withDistortions_) RuntimeError::Raise("ZelkoJ2_RateAllocator", __LINE__);
    double d = 0;
    for (size_t b = 0; b < first_.size(); ++b) {
        if (!size_[b]) continue;
        const size_t i = At(b, x);
        d += chunks_[i / kChunk].distortions[i % kChunk];
    }
    return d;
}

// f must not fall as the threshold grows. With thresholds 0, 0.2, 2 and rates 0, 10, 30, a target
// of 12 returns 0.2, the highest that stays below it.
template <class F>
double RateAllocator::Search(F f, double v) const {
    const auto &t = thresholds_;
    size_t n = t.size();
    size_t lo = 0, hi = n - 1, mid = (n - 1) / 2;
    for (;;) {
        double fv = f(t[mid]);
        if (fv == v) return t[mid];
        if (fv < v) {
            if (lo == mid) {
                // The midpoint rounds down, so an upper end that never moved has not been
                // evaluated yet.
                if (hi == n - 1) {
                    double last = f(t[n - 1]);
                    if (last < v && last > fv) return t[n - 1];
                }
                return t[mid];
            }
            lo = mid;
        } else {
            // Only index 0 gets here, as a later lo was already seen below v: even the lowest
            // threshold overshoots, and it is returned all the same.
            if (lo == mid) return t[mid];
            hi = mid;
        }
        mid = (lo + hi) / 2;
    }
}

std::vector<int> RateAllocator::AllocateBytes(double target) const {
    double x = Search([this](double t) { return RateAt(t); }, target);
    return PassesAt(x);
}

std::vector<int> RateAllocator::AllocateQuality(double d) const {
    if (d >= 1) return PassesAt(thresholds_.back());
    if (d <= 0) return PassesAt(thresholds_.front());
    // Distortion falls as the threshold grows, so it is negated to rise as Search needs. With
    // distortions from 100 down to 40, a quality of 0.9 aims at -100 + 0.9 * 60 = -46.
    double f0 = -DistortionAt(thresholds_.front());
    double f1 = -DistortionAt(thresholds_.back());
    double v = f0 + d * (f1 - f0);
    double x = Search([this](double t) { return -DistortionAt(t); }, v);
    return PassesAt(x);
}

} // namespace ZelkoJ2
