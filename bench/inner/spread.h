// Each benchmark runs in several repetitions (lumvex_bench_inner sets the
// default) and reports their minimum and maximum beside Google Benchmark's mean,
// median and standard deviation: BENCHMARK(name)->Apply(with_spread).
#pragma once

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

inline void with_spread(benchmark::internal::Benchmark* benchmark) {
    benchmark->ComputeStatistics(
        "min", [](const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); });
    benchmark->ComputeStatistics(
        "max", [](const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); });
}
