#pragma once

#include <algorithm>
#include <vector>

// The middle value of a sample (0 for none): the benchmarks report medians.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
