/*
 * Builds a scratch game on disk and brings the engine up over it in dependency order. StartCore
 * writes palette, colour map, WAD and loose pictures before the file system starts, then loads
 * them back through the engine's own calls; StartRenderer adds drawing on top. extra_wad_pictures
 * is read while the WAD is written, so a test fills it first.
 */
#include "support/render_env.h"

#include "core/filesys.h"
#include "core/host.h"
#include "core/wad.h"
#include "lib/bytes.h"
#include "lib/sample_game.h"
#include "lib/wad.h"
#include "platform/video.h"
#include "renderer/draw.h"
#include "models/model.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"

void RenderTest::SetUp() { GlWindowTest::SetUp(); }

void RenderTest::WriteGameFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::string full = scratch.game() + "/" + path;
    MakeDirs(full.substr(0, full.rfind('/')));
    WriteFileBytes(full, bytes);
}

void RenderTest::StartCore(const std::vector<std::string> &args) {
    WriteGameFile("gfx/palette.lmp", SamplePalette());
    WriteGameFile("gfx/colormap.lmp", SampleColormap());
    WriteGameFile("gfx.wad", SampleWad(extra_wad_pictures));
    for (const Picture &p : SampleLoosePictures()) WriteGameFile(p.name, BuildPicture(p.width, p.height, p.pixels));
    scratch.StartFileSystem(args);
    Mod_Init();
    W_LoadWadFile("gfx.wad");
    R_initTextures();
    host_basepal = COM_LoadHunkFile("gfx/palette.lmp");
    VID_SetPalette(host_basepal);
    vid.width = window_width;
    vid.height = window_height;
}

void RenderTest::StartRenderer(const std::vector<std::string> &args) {
    StartCore(args);
    Draw_Init();
    R_Init();
}

void RenderTest::Begin2D() {
    r_viewportX = r_viewportY = 0;
    r_viewportWidth = kWidth;
    r_viewportHeight = kHeight;
    R_setup2D();
}

// Only the low eight bits of index count, so 256 reads entry 0. Bytes are taken in memory order,
// red first.
std::array<int, 3> RenderTest::PaletteColour(int index) {
    const uint8_t *rgba = reinterpret_cast<const uint8_t *>(&d_8to24table[index & 255]);
    return {rgba[0], rgba[1], rgba[2]};
}
