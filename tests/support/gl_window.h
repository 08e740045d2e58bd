// A real window with a current GL context made through the platform
// wrappers, for tests that draw through the GL wrapper and read pixels back.
// It needs an X display (the suite runs under xvfb-run); without one the test
// is reported as skipped with the reason, never passed silently.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/oglw.h"

class GlWindowTest : public testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 64;
    // The window's size; a fixture that needs a bigger screen sets these in
    // its constructor. Setup2D covers the whole window.
    int window_width = kWidth;
    int window_height = kHeight;

    void SetUp() override;
    void TearDown() override;

    // Viewport over the window, projection with (0, 0) at the bottom-left
    // pixel and one unit per pixel, z from -1 to 1; model-view identity.
    void Setup2D();
    // Clears colour (to the given colour) and depth through the wrapper.
    void ClearTo(float r, float g, float b, float a);
    // Appends one axis-aligned quad of one colour to the open batch.
    void Quad(float x0, float y0, float x1, float y1, float r, float g, float b, float a, float z = 0.0f);
    // Draws one quad in its own GL_QUADS batch.
    void DrawQuad(float x0, float y0, float x1, float y1, float r, float g, float b, float a, float z = 0.0f);
    // Uploads a texture of one RGBA texel under the given number, nearest filtering.
    void MakeTexture(uint32_t number, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // The RGBA bytes of the pixel at (x, y), bottom-left origin.
    std::array<int, 4> Pixel(int x, int y);
};

// The pixel is within one step of rounding of the expected bytes.
#define EXPECT_PIXEL_NEAR(pixel, r, g, b)                      \
    do {                                                       \
        std::array<int, 4> p_ = (pixel);                       \
        EXPECT_NEAR(p_[0], (r), 2) << "red";                   \
        EXPECT_NEAR(p_[1], (g), 2) << "green";                 \
        EXPECT_NEAR(p_[2], (b), 2) << "blue";                  \
    } while (0)
