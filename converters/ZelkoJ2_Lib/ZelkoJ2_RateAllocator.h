// Post-compression rate-distortion optimisation: one threshold on the convex hulls of all
// code-blocks' rate-distortion curves chooses the passes of each quality layer.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ZelkoJ2_BlockEncoder.h"

namespace ZelkoJ2 {

class RateAllocator {
public:
    explicit RateAllocator(std::vector<std::vector<RdPoint>> points);

    // Pass counts of every code-block for a cumulative code-block byte target.
    std::vector<int> AllocateBytes(double target) const;
    // Pass counts for a cumulative quality between 0 and 1.
    std::vector<int> AllocateQuality(double fraction) const;
    // Pass counts that take every hull point.
    std::vector<int> AllocateAll() const { return PassesAt(thresholds_.back()); }

    const std::vector<double> &Thresholds() const { return thresholds_; }
    std::vector<int> PassesAt(double x) const;
    double RateAt(double x) const;
    double DistortionAt(double x) const;

private:
    template <class F>
    double Search(F f, double v) const;

    std::vector<std::vector<RdPoint>> points_;
    std::vector<std::map<double, int>> hulls_;
    std::vector<double> thresholds_;
};

} // namespace ZelkoJ2
