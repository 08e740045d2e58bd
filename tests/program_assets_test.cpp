// Both real programs on game data made for trouble: levels of a map pack
// that share a texture name at other sizes, and a broken model, sprite and
// sound. Each level draws its own textures, and a broken file costs only
// the game (or the sound) that needed it: the program keeps running and the
// next "map start" is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/alias.h"
#include "lib/bsp.h"
#include "lib/bytes.h"
#include "lib/sprite.h"
#include "lib/wav.h"
#include "server/protocol.h"
#include "support/display.h"
#include "support/engine_run.h"
#include "support/screenshot.h"

namespace {

std::string Waits(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += "wait\n";
    return s;
}

// A demo whose only message is a server info listing the models.
std::vector<uint8_t> ServerInfoDemo(const std::vector<std::string> &models) {
    std::vector<uint8_t> message = {uint8_t(svc_serverinfo), GAME_PROTOCOL_VERSION, 0, 0, 0, 1, 0};
    auto string = [&](const std::string &s) {
        message.insert(message.end(), s.begin(), s.end());
        message.push_back(0);
    };
    string("Broken");
    for (const std::string &m : models) string(m);
    string("");
    string("");
    std::vector<uint8_t> demo = {'-', '1', '\n'};
    uint32_t length = uint32_t(message.size());
    for (int i = 0; i < 4; i++) demo.push_back(uint8_t(length >> (8 * i)));
    demo.insert(demo.end(), 12, 0);  // view angles
    demo.insert(demo.end(), message.begin(), message.end());
    return demo;
}

class ProgramAssets : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    }
    // Loose files in the writable directory, which is searched first.
    void Put(const std::string &path, const std::vector<uint8_t> &bytes) {
        std::string full = scratch.writable() + "/" + path;
        MakeDirs(full.substr(0, full.rfind('/')));
        ASSERT_TRUE(WriteFileBytes(full, bytes));
    }
    EngineResult Run(const std::string &script) {
        // The console goes up at once, so the shots see the whole view.
        std::string text = "scr_conspeed 0.001\n" + script;
        WriteFileBytes(scratch.sub("game/vk1/autoexec.cfg"), std::vector<uint8_t>(text.begin(), text.end()));
        EngineOptions options;
        options.program = GetParam();
        options.env = {{"SDL_VIDEODRIVER", "x11"}};
        return RunEngine(scratch, {"-basedir", scratch.sub("game"), "-winsize", "320", "240"}, options);
    }
    void ExpectCleanRun(const EngineResult &r) {
        ASSERT_FALSE(r.timed_out) << r.out;
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    }
    ScratchDir scratch;
};

// A box room lined with "vk_wall" in one colour of the sample palette.
std::vector<uint8_t> WallRoom(int size, uint8_t colour) {
    BspMapSpec m = BspBoxRoom();
    m.fill_texture = "vk_wall";
    for (BspBrush &b : m.brushes) b.texture = "vk_wall";
    m.textures = {{"vk_wall", size, size, colour, true}};
    m.inside = {{128, 128, 48}};
    return BspBuild(m);
}

TEST_P(ProgramAssets, LevelsSharingATextureNameEachDrawTheirOwn) {
    constexpr uint8_t RED = 4 * 16 + 15, BLUE = 13 * 16 + 15;  // the sample palette's ramps
    Put("maps/wall1.bsp", WallRoom(64, RED));
    Put("maps/wall2.bsp", WallRoom(32, BLUE));
    EngineResult r = Run("map wall1\n" + Waits(20) + "screenshot\nmap wall2\n" + Waits(20) +
                         "screenshot\ntoggleconsole\nquit\n");
    ExpectCleanRun(r);
    Shot first, second;
    ASSERT_TRUE(ReadShot(scratch.writable() + "/korva00.tga", &first)) << r.out;
    ASSERT_TRUE(ReadShot(scratch.writable() + "/korva01.tga", &second)) << r.out;
    // The upper part of the view, above the gun and the bar.
    std::array<int, 3> a = first.CommonestColour(0, 0, 320, 100), b = second.CommonestColour(0, 0, 320, 100);
    EXPECT_GT(a[0], 60);
    EXPECT_LT(a[2], 20);
    EXPECT_GT(b[2], 120);
    EXPECT_LT(b[0], 20);
}

TEST_P(ProgramAssets, ABrokenModelOrSoundCostsOnlyItsOwnPart) {
    AliasModelSpec mesh = AliasCube();
    mesh.skinwidth = 32768;
    mesh.skinheight = 1;
    mesh.skins = {AliasPlainSkin(32768, 1, 40, 40)};
    Put("progs/wide.mdl", AliasWrite(mesh));
    SpriteSpec sprite;
    SpriteFrame small, wide;
    small.images = {SpriteCentredImage(4, 4, 3)};
    wide.images = {SpriteCentredImage(32768, 1, 3)};
    sprite.frames = {small, wide};
    Put("progs/wide.spr", SpriteWrite(sprite));
    Put("wide_mdl.dem", ServerInfoDemo({"progs/wide.mdl"}));
    Put("wide_spr.dem", ServerInfoDemo({"progs/wide.spr"}));
    // The door's sound, with a loop marker past its data.
    WavSpec wav;
    wav.samples = WavRamp(100, 1, 16);
    wav.loop_start = 50;
    wav.loop_length = 51;
    Put("sound/doors/slide.wav", BuildWav(wav));

    EngineResult r = Run("playdemo wide_mdl\n" + Waits(3) + "playdemo wide_spr\n" + Waits(3) + "map start\n" +
                         Waits(20) + "screenshot\ntoggleconsole\nquit\n");
    ExpectCleanRun(r);
    for (const char *message : {"Host_Error: model progs/wide.mdl has a skin wider than 32767\n",
                                "Host_Error: Mod_LoadSpriteModel: progs/wide.spr has a frame wider or taller than 32767\n",
                                "Sound doors/slide.wav has a bad loop length\n"})
        EXPECT_NE(r.out.find(message), std::string::npos) << message << "\n" << r.out;
    EXPECT_NE(r.out.find("VERSION 1.09 SERVER"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("player entered the game"), std::string::npos) << r.out;
    Shot shot;
    ASSERT_TRUE(ReadShot(scratch.writable() + "/korva00.tga", &shot)) << r.out;
    // The textured, lit hall in many shades.
    EXPECT_GT(shot.Distinct(0, 0, 320, 190), 60);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramAssets, testing::Values(KORVA_ENGINE_GLES2, KORVA_ENGINE_GLES1),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.index == 0 ? "gles2" : "gles1");
                         });

}  // namespace
