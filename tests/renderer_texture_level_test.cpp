// Texture names shared by the models of one level and across levels, in
// both programs: within a level the first image of a name stays and every
// model's texture of that name draws with it; a later level with another
// image under the name draws its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "core/host.h"
#include "lib/bsp.h"
#include "models/model.h"
#include "platform/oglw.h"
#include "platform/video.h"
#include "renderer/render.h"
#include "renderer/texture.h"
#include "support/level_env.h"

namespace {

struct WallLook {
    int size;
    uint8_t colour;
};

class SharedNameInLevel : public LevelRenderTest {
protected:
    // A box room lined with "vk_wall"; the eye looks at its +x wall.
    static BspMapSpec Room(WallLook look) {
        BspMapSpec m = BspBoxRoom();
        m.fill_texture = "vk_wall";
        m.textures = {{"vk_wall", look.size, look.size, look.colour, true}};
        m.inside = {{128, 192, 64}};
        return m;
    }
    // A level as the program loads one: the memory of the last released,
    // the world, then a brush model of another file (an item box, say),
    // then the renderer's preparation.
    model_t *Level(const std::string &map, WallLook world, const WallLook *box) {
        Host_ClearMemory();
        model_t *w = LoadLevel(Room(world), map);
        if (box) {
            WriteGameFile("maps/box.bsp", BspBuild(Room(*box)));
            box_model = Precache("maps/box.bsp");
            R_beginNewMap();
        }
        View(128, 192, 64);
        return w;
    }
    model_t *box_model = nullptr;
};

// The item box's image of the world's name, at another size or with other
// pixels, neither repaints the world's walls nor ends the game: the box
// draws with the world's image. The next level, whose world has another
// image of the name, draws its own, and so does a level that has no box.
TEST_F(SharedNameInLevel, TheWorldKeepsItsImageAndEachLevelDrawsItsOwn) {
    const struct {
        const char *label;
        WallLook world;
        bool has_box;
        WallLook box;
    } levels[] = {
        {"box of another size", {64, 14}, true, {32, 78}},
        {"box of the same size, other pixels", {64, 14}, true, {64, 110}},
        {"world of the previous box's image", {64, 110}, true, {32, 78}},
        {"world of another size, no box", {32, 78}, false, {}},
        {"the first level again", {64, 14}, true, {32, 78}},
    };
    int number = -1;
    for (const auto &level : levels) {
        SCOPED_TRACE(level.label);
        model_t *world = Level("maps/level.bsp", level.world, level.has_box ? &level.box : nullptr);
        int t = world->textures[0]->texture_number;
        if (number < 0) number = t;
        EXPECT_EQ(t, number);
        EXPECT_EQ(r_textures[t].width, level.world.size);
        if (level.has_box) {
            EXPECT_EQ(box_model->textures[0]->texture_number, t);
        }
        Frame(2);
        EXPECT_PALETTE_LIT(Centre(), level.world.colour, 1.0);
    }
}

// A level of the world and the box loaded again finds both images where
// the first load left them: nothing is uploaded (the slot, refilled behind
// the table's back, keeps what it was given).
TEST_F(SharedNameInLevel, TheSameLevelAgainUploadsNothing) {
    const WallLook world{64, 14}, box{32, 78};
    model_t *w = Level("maps/level.bsp", world, &box);
    int t = w->textures[0]->texture_number;
    int count = r_texture_count;
    std::vector<uint8_t> marker(64 * 64, 110);
    oglwSetCurrentTextureUnitForced(0);
    oglwBindTextureForced(0, uint32_t(t));
    ASSERT_EQ(R_Texture_load(marker.data(), 64, 64, 1, 0, 0, d_8to24table), 0);

    w = Level("maps/level.bsp", world, &box);
    EXPECT_EQ(w->textures[0]->texture_number, t);
    EXPECT_EQ(r_texture_count, count);
    Frame(2);
    EXPECT_PALETTE_LIT(Centre(), 110, 1.0);
}

}  // namespace
