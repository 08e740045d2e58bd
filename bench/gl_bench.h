// One window and GL context for the whole benchmark run, on the X display
// the benchmarks run under (Mesa's software GL under Xvfb).
#pragma once

constexpr int BENCH_GL_SIZE = 256;

// Null when the window is ready (viewport over it, projection with (0, 0)
// at the bottom-left pixel, model-view identity), else why it is not.
const char *BenchGl_Start();
