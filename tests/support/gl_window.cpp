/*
 * Gives each test a real SDL window with an EGL context and small helpers to draw into it and read
 * it back. SetUp builds the layers from the window up to the GL wrapper and TearDown takes them
 * down in reverse. Drawing goes through the wrapper's matrices and batches, so Setup2D's one unit
 * per pixel lets quads and Pixel share the same coordinates.
 */
#include "support/gl_window.h"
#include "support/display.h"

#include <SDL2/SDL.h>

#include <cstdlib>

// Both GL versions share these entry points and values.
#include <GLES2/gl2.h>

#include "platform/eglw.h"
#include "platform/sdlw.h"

void GlWindowTest::SetUp() {
    SKIP_WITHOUT_DISPLAY();
    // The suite runs SDL with its dummy driver, which has no native window for EGL.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(sdlwInitialize(nullptr, SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(sdlwCreateWindow("gl test", window_width, window_height, 0), 0) << SDL_GetError();
    ASSERT_EQ(eglwInitialize(nullptr, nullptr, 1), 0) << "no EGL context on this display";
    ASSERT_EQ(oglwCreate(), 0);
    Setup2D();
}

void GlWindowTest::TearDown() {
    // The GL wrapper goes first, while its context still exists, and the window goes last.
    oglwDestroy();
    eglwFinalize();
    sdlwFinalize();
}

void GlWindowTest::Setup2D() {
    oglwSetViewport(0, 0, window_width, window_height);
    oglwMatrixMode(0x1701);  // GL_PROJECTION
    oglwLoadIdentity();
    oglwOrtho(0, window_width, 0, window_height, -1, 1);
    oglwMatrixMode(0x1700);  // GL_MODELVIEW
    oglwLoadIdentity();
}

void GlWindowTest::ClearTo(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    oglwClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Needs an open oglwBegin batch. Corners run counter-clockwise from (x0, y0) when x0 < x1 and y0 <
// y1, and texture coordinates go from (0, 0) there to (1, 1) at the opposite corner.
void GlWindowTest::Quad(float x0, float y0, float x1, float y1, float r, float g, float b, float a, float z) {
    oglw_vertex_t *v = oglwAllocateQuad(4);
    ASSERT_NE(v, nullptr);
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const float texture[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Both texture units get the same coordinates.
    for (int i = 0; i < 4; i++) {
        v[i] = {{corners[i][0], corners[i][1], z, 1}, {r, g, b, a},
                {{texture[i][0], texture[i][1], 0, 1}, {texture[i][0], texture[i][1], 0, 1}}};
    }
}

void GlWindowTest::DrawQuad(float x0, float y0, float x1, float y1, float r, float g, float b, float a,
                            float z) {
    oglwBegin(GL_QUADS);
    Quad(x0, y0, x1, y1, r, g, b, a, z);
    oglwEnd();
}

void GlWindowTest::MakeTexture(uint32_t number, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t texel[4] = {r, g, b, a};
    // glTexImage2D and glTexParameteri act on the texture bound to the active unit, so unit 0 and
    // the binding come first. The texture stays bound afterwards.
    oglwSetCurrentTextureUnitForced(0);
    oglwBindTextureForced(0, number);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

std::array<int, 4> GlWindowTest::Pixel(int x, int y) {
    // One RGBA pixel is four bytes, which fits the default pack alignment of 4.
    uint8_t p[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}
