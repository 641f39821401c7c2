#include "ZelkoJ2_RateAllocator.h"

#include <algorithm>
#include <cfloat>

namespace ZelkoJ2 {

RateAllocator::RateAllocator(std::vector<std::vector<RdPoint>> points) : points_(std::move(points)) {
    hulls_.resize(points_.size());
    std::vector<double> keys;
    for (size_t b = 0; b < points_.size(); ++b) {
        const auto &pts = points_[b];
        auto &hull = hulls_[b];
        // First hull point: the lowest distortion among P0 and the points of its rate.
        size_t q = 0;
        for (size_t i = 1; i < pts.size() && pts[i].rate == pts[0].rate; ++i)
            if (pts[i].distortion < pts[q].distortion) q = i;
        hull[0.0] = int(q);
        for (;;) {
            double best = DBL_MAX;
            size_t chosen = 0;
            bool found = false;
            for (size_t p = q + 1; p < pts.size(); ++p) {
                if (pts[p].rate == pts[q].rate || !(pts[p].distortion < pts[q].distortion)) continue;
                double k = (pts[p].rate - pts[q].rate) / (pts[q].distortion - pts[p].distortion);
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
        for (auto &e : hull) keys.push_back(e.first);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty()) keys.push_back(0.0);
    thresholds_ = std::move(keys);
}

std::vector<int> RateAllocator::PassesAt(double x) const {
    std::vector<int> out(hulls_.size());
    for (size_t b = 0; b < hulls_.size(); ++b) {
        auto it = hulls_[b].upper_bound(x);
        --it; // key 0.0 is always present and x >= 0
        out[b] = it->second;
    }
    return out;
}

double RateAllocator::RateAt(double x) const {
    double r = 0;
    for (size_t b = 0; b < hulls_.size(); ++b) {
        auto it = hulls_[b].upper_bound(x);
        --it;
        r += points_[b][size_t(it->second)].rate;
    }
    return r;
}

double RateAllocator::DistortionAt(double x) const {
    double d = 0;
    for (size_t b = 0; b < hulls_.size(); ++b) {
        auto it = hulls_[b].upper_bound(x);
        --it;
        d += points_[b][size_t(it->second)].distortion;
    }
    return d;
}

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
                if (hi == n - 1) {
                    double last = f(t[n - 1]);
                    if (last < v && last > fv) return t[n - 1];
                }
                return t[mid];
            }
            lo = mid;
        } else {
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
    double f0 = -DistortionAt(thresholds_.front());
    double f1 = -DistortionAt(thresholds_.back());
    double v = f0 + d * (f1 - f0);
    double x = Search([this](double t) { return -DistortionAt(t); }, v);
    return PassesAt(x);
}

} // namespace ZelkoJ2
