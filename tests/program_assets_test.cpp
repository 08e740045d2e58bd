// Both real programs on game data made for trouble: levels of a map pack
// that share a texture name at other sizes, broken models, sprites, maps,
// pictures and sounds, and lists that fill the model and sound tables. Each
// level draws its own textures, and a broken file costs only the game (or
// the sound or picture) that needed it: the program keeps running and the
// next "map start" is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/alias.h"
#include "lib/bsp.h"
#include "lib/sprite.h"
#include "lib/wav.h"
#include "support/demo_file.h"
#include "support/display.h"
#include "support/engine_run.h"
#include "support/sample_play.h"
#include "support/screenshot.h"

namespace {

class ProgramAssets : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    }
    // Loose files in the writable directory, which is searched first.
    void Put(const std::string &path, const std::vector<uint8_t> &bytes) {
        ASSERT_TRUE(scratch.putWritable(path, bytes));
    }
    EngineResult Run(const std::string &script) {
        // The console goes up at once, so the shots see the whole view.
        EXPECT_TRUE(WriteGameScript(scratch, "autoexec.cfg", "scr_conspeed 0.001\n" + script));
        return RunSampleGame(scratch, GetParam());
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
    constexpr uint8_t RED = Shade(RAMP_RED, 15), BLUE = Shade(RAMP_BLUE, 15);
    Put("maps/wall1.bsp", WallRoom(64, RED));
    Put("maps/wall2.bsp", WallRoom(32, BLUE));
    EngineResult r = Run("map wall1\n" + WaitLines(20) + "screenshot\nmap wall2\n" + WaitLines(20) +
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

AliasModelSpec WideMesh() {
    AliasModelSpec mesh = AliasCube();
    mesh.skinwidth = 32768;
    mesh.skinheight = 1;
    mesh.skins = {AliasPlainSkin(32768, 1, 40, 40)};
    return mesh;
}

SpriteSpec Sprite(const std::vector<SpriteFrame> &frames) {
    SpriteSpec sprite;
    sprite.frames = frames;
    return sprite;
}

SpriteFrame SpriteImage(int width, int height) {
    SpriteFrame f;
    f.images = {SpriteCentredImage(width, height, 3)};
    return f;
}

// One broken file, and what asks for it: a demo whose server info lists it
// (the client's model list) or "map" (the server's level spawn).
struct BrokenFile {
    std::string path;
    std::vector<uint8_t> bytes;
    std::string ask;
    std::string message;
};

std::vector<BrokenFile> BrokenFiles() {
    AliasModelSpec old_mesh = AliasCube();
    old_mesh.version = 5;
    SpriteFrame still = SpriteImage(4, 4);
    still.group = true;
    still.intervals = {0};
    BspMapSpec slime = BspBoxRoom();
    slime.textures.push_back({"+0slime", 16, 16});
    slime.textures.push_back({"+2slime", 16, 16});
    BspMapSpec unaligned = BspBoxRoom();
    unaligned.textures[0].width = 60;
    return {
        {"progs/wide.mdl", AliasWrite(WideMesh()), "demo",
         "Host_Error: model progs/wide.mdl has a skin wider than 32767\n"},
        {"progs/wide.spr", SpriteWrite(Sprite({SpriteImage(4, 4), SpriteImage(32768, 1)})), "demo",
         "Host_Error: Mod_LoadSpriteModel: progs/wide.spr has a frame wider or taller than 32767\n"},
        {"progs/old.mdl", AliasWrite(old_mesh), "demo",
         "Host_Error: progs/old.mdl has wrong version number (5 should be 6)\n"},
        {"progs/still.spr", SpriteWrite(Sprite({still})), "demo", "Host_Error: Mod_LoadSpriteGroup: interval<=0\n"},
        {"maps/slime.bsp", BspBuild(slime), "demo", "Host_Error: Missing frame 1 of +0slime\n"},
        {"maps/unaligned.bsp", BspBuild(unaligned), "map", "Host_Error: Texture wall is not 16 aligned\n"},
        // A mod whose loading plaque and pause plaque are broken: shown at a
        // level change and while the game is paused.
        {"gfx/loading.lmp", {8, 0, 0, 0, 8, 0, 0, 0, 1, 2, 3}, "", "Draw_CachePic: failed to load gfx/loading.lmp\n"},
        {"gfx/pause.lmp", {}, "", "Draw_CachePic: failed to load gfx/pause.lmp\n"},
    };
}

// Each broken model, sprite, map or picture costs only the game that asked
// for it, and a broken sound only itself; so do model and sound lists that
// together name more than the tables hold (the model table is emptied at
// the next level, the sound table gives back what nothing holds). The
// program keeps running and the next "map start" is drawn.
TEST_P(ProgramAssets, ABrokenModelOrSoundCostsOnlyItsOwnPart) {
    std::string script;
    std::vector<std::string> messages;
    for (const BrokenFile &b : BrokenFiles()) {
        Put(b.path, b.bytes);
        std::string file = b.path.substr(b.path.rfind('/') + 1);
        std::string base = file.substr(0, file.find('.'));
        if (b.ask == "demo") {
            file[file.find('.')] = '_';
            Put(file + ".dem", ServerInfoDemo({b.path}));
            script += "playdemo " + file + "\n" + WaitLines(3);
        } else if (b.ask == "map") {
            script += "map " + base + "\n" + WaitLines(3);
        }
        messages.push_back(b.message);
    }
    // Three levels' lists of 255 models each, and of 255 sounds each.
    for (int i = 0; i < 3; i++) {
        std::string n = std::to_string(i);
        Put("models" + n + ".dem", ServerInfoDemo(NumberedNames("progs/many" + n + "_", 255, ".mdl")));
        Put("sounds" + n + ".dem", ServerInfoDemo({"maps/start.bsp"}, NumberedNames("many" + n + "/", 255, ".wav")));
    }
    for (const char *list : {"models", "sounds"})
        for (int i = 0; i < 3; i++) script += "playdemo " + std::string(list) + std::to_string(i) + "\n" + WaitLines(3);
    messages.push_back("Host_Error: mod_numknown == MAX_MOD_KNOWN\n");
    messages.push_back("Couldn't load sound/many2/254.wav\n");
    // The door's sound, with a loop marker past its data.
    WavSpec wav;
    wav.samples = WavRamp(100, 1, 16);
    wav.loop_start = 50;
    wav.loop_length = 51;
    Put("sound/doors/slide.wav", BuildWav(wav));
    messages.push_back("Sound doors/slide.wav has a bad loop length\n");

    script += "map start\n" + WaitLines(20) + "pause\n" + WaitLines(3) + "pause\nchangelevel start\n" + WaitLines(20);
    EngineResult r = Run(script + "screenshot\ntoggleconsole\nquit\n");
    ExpectCleanRun(r);
    for (const std::string &message : messages)
        EXPECT_NE(r.out.find(message), std::string::npos) << message << "\n" << r.out;
    EXPECT_NE(r.out.find("VERSION 1.09 SERVER"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("player entered the game"), std::string::npos) << r.out;
    Shot shot;
    ASSERT_TRUE(ReadShot(scratch.writable() + "/korva00.tga", &shot)) << r.out;
    // The textured, lit hall in many shades.
    EXPECT_GT(shot.Distinct(0, 0, 320, 190), 60);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramAssets, testing::Values(KORVA_ENGINE_GLES2, KORVA_ENGINE_GLES1),
                         [](const testing::TestParamInfo<const char *> &info) { return ProgramTestName(info.param); });

}  // namespace
