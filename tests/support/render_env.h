// The renderer brought up in a test process over a real window: the core,
// a scratch game directory holding the sample game's palette and pictures
// as loose files, "gfx.wad", the palette expanded for uploads, and the
// screen size of the test window.
#pragma once

#include <string>
#include <vector>

#include "lib/pictures.h"
#include "support/core_start.h"
#include "support/gl_window.h"

class RenderTest : public GlWindowTest {
protected:
    CoreScratch scratch;

    void SetUp() override;
    // Writes the game (the sample pictures and extra_wad_pictures in
    // "gfx.wad"), starts the file system and the model table, loads the WAD
    // and the palette, and builds the placeholder texture record.
    // Tests that change the game do so before calling it.
    void StartCore(const std::vector<std::string> &args = {});
    // StartCore, then Draw_Init and R_Init as the host runs them.
    void StartRenderer(const std::vector<std::string> &args = {});
    // R_setup2D over the whole window.
    void Begin2D();
    // A loose file in the game directory.
    void WriteGameFile(const std::string &path, const std::vector<uint8_t> &bytes);
    // The pixel at screen position (x, y), y counted downwards as 2-D drawing does.
    std::array<int, 4> ScreenPixel(int x, int y) { return Pixel(x, kHeight - 1 - y); }
    // Red, green, blue bytes of a palette index.
    std::array<int, 3> PaletteColour(int index);

    std::vector<Picture> extra_wad_pictures;
};
