// A level drawn by the renderer over a real window: a map built by the
// project's writer, loaded as the client's world, prepared as the client
// prepares a new level, and viewed from a chosen eye over the whole window.
#pragma once

#include <string>

#include "lib/bsp.h"
#include "support/render_env.h"

struct model_t;

class LevelRenderTest : public RenderTest {
protected:
    // Starts the renderer once, writes the map and loads it as the world
    // (model precache slot 1), then runs R_beginNewMap.
    model_t *LoadLevel(const BspMapSpec &spec, const std::string &name = "maps/test.bsp");
    // Loads another model into the next free precache slot.
    model_t *Precache(const std::string &name);
    // The eye (origin, pitch-yaw-roll) over the whole window, 90 degrees of view.
    void View(float x, float y, float z, float pitch = 0, float yaw = 0, float roll = 0);
    // Frames of the 3-D view: set-up and scene. Lightmaps rebuilt in one
    // frame are uploaded at the start of the next, so a steady picture
    // takes two.
    void Frame(int count = 1);
    // A texture over the whole window (texture row 0 at the bottom) on a
    // background of green, blended by its alpha when asked.
    void ShowTexture(int texture, bool blend);
    // The pixel in the middle of the window.
    std::array<int, 4> Centre() { return Pixel(kWidth / 2, kHeight / 2); }

    bool renderer_started = false;
};

// Red, green and blue of a palette index times a light fraction.
#define EXPECT_PALETTE_LIT(pixel, index, fraction)                                       \
    do {                                                                                 \
        std::array<int, 3> c_ = PaletteColour(index);                                    \
        EXPECT_PIXEL_NEAR(pixel, int(c_[0] * (fraction) + 0.5), int(c_[1] * (fraction) + 0.5), \
                          int(c_[2] * (fraction) + 0.5));                                \
    } while (0)
