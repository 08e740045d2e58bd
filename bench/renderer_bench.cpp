// The renderer's hot 2-D and effect paths on the X display the benchmarks
// run under: texture upload with resampling and palette expansion, strings
// of characters, and particles drawn and moved. Drawing waits for GL, so the
// times are wall time of CPU and the software rasteriser together.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstring>
#include <vector>

#include "client/client.h"
#include "client/view.h"
#include "core/common.h"
#include "core/host.h"
#include "gl_bench.h"
#include "lib/sample_game.h"
#include "platform/oglw.h"
#include "platform/video.h"
#include "renderer/draw.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"
#include "server/server.h"
#include "support/core_env.h"

namespace {

constexpr int BENCH_PARTICLES = 16384;

const char *StartRenderer() {
    static const char *reason = []() -> const char * {
        if (const char *why = BenchGl_Start()) return why;
        CoreEnv_Init();
        static std::vector<uint8_t> palette = SamplePalette();
        host_basepal = palette.data();
        VID_SetPalette(host_basepal);
        vid.width = vid.height = BENCH_GL_SIZE;
        r_viewportWidth = r_viewportHeight = BENCH_GL_SIZE;
        r_texture_maxsize.value = 1024;
        // The pool size is read from the command line once, at start-up.
        int argc = com_argc;
        const char **argv = com_argv;
        static const char *words[] = {"bench", "-particles", "16384"};
        com_argc = 3;
        com_argv = words;
        R_Particles_initialize();
        com_argc = argc;
        com_argv = argv;
        return nullptr;
    }();
    return reason;
}

// A 320 x 200 palette picture (the console background's size) resampled to
// 512 x 256 and expanded, then uploaded with mipmaps.
void BM_TextureUploadResampled(benchmark::State &state) {
    if (const char *why = StartRenderer()) {
        state.SkipWithError(why);
        return;
    }
    std::vector<uint8_t> pixels(320 * 200);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 7);
    oglwSetCurrentTextureUnitForced(0);
    oglwBindTextureForced(0, 900);
    for (auto _ : state) {
        R_Texture_load(pixels.data(), 320, 200, 1, 0, 0, d_8to24table);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 512 * 256);
}
BENCHMARK(BM_TextureUploadResampled)->UseRealTime();

// The same picture's conversion alone, without GL.
void BM_TextureResampleOnly(benchmark::State &state) {
    if (const char *why = StartRenderer()) {
        state.SkipWithError(why);
        return;
    }
    std::vector<uint8_t> pixels(320 * 200, 3);
    for (auto _ : state) {
        texture_image_t image;
        R_Texture_prepareImage(&image, pixels.data(), 320, 200, 0, d_8to24table);
        benchmark::DoNotOptimize(image.data);
        R_Texture_releaseImage(&image);
    }
    state.SetItemsProcessed(state.iterations() * 512 * 256);
}
BENCHMARK(BM_TextureResampleOnly);

// A console page: lines of 30 characters in one character batch.
void BM_DrawStrings(benchmark::State &state) {
    if (const char *why = StartRenderer()) {
        state.SkipWithError(why);
        return;
    }
    const int lines = int(state.range(0));
    R_setup2D();
    const char *text = "The quick brown fox jumps over";
    for (auto _ : state) {
        Draw_CharBegin();
        for (int i = 0; i < lines; i++) Draw_String(0, (i * 8) % BENCH_GL_SIZE, text);
        Draw_CharEnd();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * lines * int(strlen(text)));
}
BENCHMARK(BM_DrawStrings)->Arg(32)->Arg(256)->UseRealTime();

// Particles in front of the eye, drawn and moved once a frame.
void BM_ParticlesDrawAndMove(benchmark::State &state) {
    if (const char *why = StartRenderer()) {
        state.SkipWithError(why);
        return;
    }
    const int count = int(state.range(0));
    R_Particles_clear();
    const float origin[3] = {200, 0, 0}, direction[3] = {0, 0, 1};
    R_RunParticleEffect(origin, direction, 100, count);
    for (particle_t *p = R_Particles_active(); p; p = p->next) p->die = 1e9f;

    r_refdef.fov_horizontal = 90;
    r_refdef.view_rect = {0, 0, BENCH_GL_SIZE, BENCH_GL_SIZE, 0};
    VectorSet(r_viewOrigin, 0, 0, 0);
    VectorSet(r_viewRight, 0, -1, 0);
    VectorSet(r_viewUp, 0, 0, 1);
    oglwSetViewport(0, 0, BENCH_GL_SIZE, BENCH_GL_SIZE);
    oglwMatrixMode(GL_PROJECTION);
    oglwLoadIdentity();
    oglwFrustum(-4, 4, -4, 4, 4, 4096);
    oglwMatrixMode(GL_MODELVIEW);
    oglwLoadIdentity();
    oglwRotate(-90, 1, 0, 0);
    oglwRotate(90, 0, 0, 1);
    oglwEnableTexturing(0, 1);
    sv_gravity.value = 800;
    cl.client_time = 1;
    for (auto _ : state) {
        cl.previous_client_time = cl.client_time;
        cl.client_time += 0.001;
        R_Particles_draw();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ParticlesDrawAndMove)->Arg(2048)->Arg(BENCH_PARTICLES)->UseRealTime();

}  // namespace
