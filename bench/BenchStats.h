#pragma once

#include <algorithm>
#include <numeric>
#include <vector>

// The middle value of a sample (0 for none): the benchmarks report medians.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The mean of a sample (0 for none).
inline double mean(const std::vector<double>& v)
{
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}
