// Vertex-batch throughput through the GL wrapper, on the X display the
// benchmarks run under (Mesa's software GL under Xvfb): vertices per second
// through oglwAllocate* and oglwEnd.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdlib>

#include "gl_bench.h"
#include "platform/oglw.h"

namespace {

const char *StartGl() { return BenchGl_Start(); }

void WriteQuad(oglw_vertex_t *v, float x, float y, float size) {
    const float corners[4][2] = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    for (int i = 0; i < 4; i++) {
        v[i].position[0] = corners[i][0];
        v[i].position[1] = corners[i][1];
        v[i].position[2] = 0;
        v[i].position[3] = 1;
        v[i].color[0] = v[i].color[1] = v[i].color[2] = v[i].color[3] = 1;
        v[i].texCoord[0][0] = v[i].texCoord[0][1] = 0;
        v[i].texCoord[0][2] = 0;
        v[i].texCoord[0][3] = 1;
    }
}

// Filling the batch alone: the wrapper's allocation and index generation.
void BM_QuadBatchFill(benchmark::State &state) {
    if (const char *why = StartGl()) {
        state.SkipWithError(why);
        return;
    }
    const int quads = int(state.range(0));
    for (auto _ : state) {
        oglwBegin(GL_TRIANGLES);
        for (int q = 0; q < quads; q++) {
            oglw_vertex_t *v = oglwAllocateQuad(4);
            WriteQuad(v, float(q % 250), float((q / 250) % 250), 1);
        }
        benchmark::DoNotOptimize(oglwIsPrimitiveEmpty());
        oglwDiscard();
    }
    state.SetItemsProcessed(state.iterations() * quads * 4);
}
BENCHMARK(BM_QuadBatchFill)->Arg(64)->Arg(1024)->Arg(8192);

// Fill, flush and draw, waiting for GL: what one batch of small quads costs.
// Wall time, since the software rasteriser works on threads of its own.
void BM_QuadBatchDraw(benchmark::State &state) {
    if (const char *why = StartGl()) {
        state.SkipWithError(why);
        return;
    }
    const int quads = int(state.range(0));
    for (auto _ : state) {
        oglwBegin(GL_TRIANGLES);
        for (int q = 0; q < quads; q++) {
            oglw_vertex_t *v = oglwAllocateQuad(4);
            WriteQuad(v, float(q % 250), float((q / 250) % 250), 1);
        }
        oglwEnd();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * quads * 4);
}
BENCHMARK(BM_QuadBatchDraw)->Arg(64)->Arg(1024)->Arg(8192)->UseRealTime();

// The 2-D path: a GL_QUADS batch of plain vertices indexed when it ends.
void BM_QuadsPrimitiveDraw(benchmark::State &state) {
    if (const char *why = StartGl()) {
        state.SkipWithError(why);
        return;
    }
    const int quads = int(state.range(0));
    for (auto _ : state) {
        oglwBegin(GL_QUADS);
        oglw_vertex_t *v = oglwAllocateVertex(quads * 4);
        for (int q = 0; q < quads; q++) WriteQuad(v + 4 * q, float(q % 250), float((q / 250) % 250), 1);
        oglwEnd();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * quads * 4);
}
BENCHMARK(BM_QuadsPrimitiveDraw)->Arg(1024)->UseRealTime();

// Fans of eight vertices, as the world surfaces are emitted.
void BM_FanBatchDraw(benchmark::State &state) {
    if (const char *why = StartGl()) {
        state.SkipWithError(why);
        return;
    }
    const int fans = int(state.range(0));
    for (auto _ : state) {
        oglwBegin(GL_TRIANGLES);
        for (int f = 0; f < fans; f++) {
            oglw_vertex_t *v = oglwAllocateTriangleFan(8);
            for (int i = 0; i < 8; i++) {
                v[i] = {{float(f % 250) + (i & 1), float((f / 250) % 250) + (i >> 2), 0, 1}, {1, 1, 1, 1}, {}};
            }
        }
        oglwEnd();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * fans * 8);
}
BENCHMARK(BM_FanBatchDraw)->Arg(1024)->UseRealTime();

}  // namespace
