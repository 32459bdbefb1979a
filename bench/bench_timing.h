// Timing helpers the benchmarks share: one operation timed in microseconds,
// and the median of a set of timings.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

template <class F>
double micros_of(F&& operation) {
    auto start = std::chrono::steady_clock::now();
    operation();
    auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(stop - start).count();
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}
