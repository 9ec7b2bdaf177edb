#pragma once

#include "render/gdrRenderer.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <sched.h>
#include <vector>

// A view of width x height pixels on a screen of 96 dpi.
inline gdrViewGeometry screenGeometry(int32_t width, int32_t height) {
    constexpr double kDpi = 96;
    gdrViewGeometry geometry;
    geometry.width = width;
    geometry.height = height;
    geometry.widthCm = width / kDpi * 2.54;
    geometry.heightCm = height / kDpi * 2.54;
    return geometry;
}

// Frames on a shared machine only ever take longer for what other programs
// take from it: across repetitions the fastest ("min") is the least
// disturbed figure, reported beside mean and median.
inline benchmark::internal::Benchmark* withMinimum(benchmark::internal::Benchmark* benchmark) {
    return benchmark->ComputeStatistics("min", [](const std::vector<double>& values) {
        return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
    });
}

// The main of a renderer benchmark: pinned to one core (the renderer is
// single-threaded; pinning keeps the caches warm), with the toolkit's
// application object on the offscreen platform. prepare runs after the
// arguments are read and before the benchmarks.
template <typename Prepare> int runRenderBenchmarks(int argc, char** argv, Prepare prepare) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
