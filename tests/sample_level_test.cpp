// The sample level as a player meets it: both programs walk from the start
// through the door and up the stairs to the gallery with the movement
// commands the default bindings give, and the door's underside, seen from
// the doorway once the door has risen, is lit like the passage around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/sample_game.h"
#include "models/model.h"
#include "support/display.h"
#include "support/engine_run.h"
#include "support/model_env.h"
#include "support/sample_play.h"

namespace {

// A movement command held for n frames, then let go.
std::string Hold(const std::string &button, int frames) {
    return "+" + button + "\n" + WaitLines(frames) + "-" + button + "\n";
}

class SampleWalk : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    }
    // Runs the program on the start level with a script of console lines;
    // every frame lasts 0.02 s of game time, so the walk is the same on
    // every run.
    EngineResult Walk(const std::string &script) {
        std::string text = "host_framerate 0.02\nmap start\n" + WaitLines(10) + script + "toggleconsole\nquit\n";
        EXPECT_TRUE(WriteGameScript(scratch, "walk.cfg", text));
        return RunSampleGame(scratch, GetParam(), {"+exec", "walk.cfg"});
    }
    ScratchDir scratch;
};

// The start faces north-east: walking on, the player slides along the
// hall's north wall into the doorway, opens the door and comes out in
// the gallery room by its south wall. Turned west it walks along that wall
// to the foot of the stairs, turned north it walks straight up them, and
// from the top step, turned east, onto the gallery.
TEST_P(SampleWalk, FromTheStartUpTheStairsOntoTheGallery) {
    EngineResult r = Walk(Hold("forward", 88) + Hold("left", 48) + Hold("forward", 40) + Hold("right", 30) +
                          Hold("forward", 80) + "edict 1\n" + Hold("right", 32) + Hold("forward", 20) + WaitLines(5) +
                          "edict 1\n");
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<PlayerDump> dumps = PlayerDumps(r.out);
    ASSERT_EQ(dumps.size(), 2u) << r.out;
    const float *top = dumps[0].origin, *gallery = dumps[1].origin;
    // On the top step, 112 up, against the north wall at y = 544; the
    // origin is 24 above the feet.
    EXPECT_NEAR(top[2], 112 + 24, 0.5f) << top[0] << " " << top[1];
    EXPECT_NEAR(top[1], 544 - 16, 1);
    // Then on the gallery, 128 up, east of the stairs.
    EXPECT_NEAR(gallery[2], 128 + 24, 0.5f) << gallery[0] << " " << gallery[1];
    EXPECT_GT(gallery[0], 128 + 16);
}

INSTANTIATE_TEST_SUITE_P(Programs, SampleWalk, testing::Values(KORVA_ENGINE_GLES2, KORVA_ENGINE_GLES1),
                         [](const testing::TestParamInfo<const char *> &info) { return ProgramTestName(info.param); });

struct Box {
    float mins[3], maxs[3];
};

Box SurfaceBox(const model_t *m, const bsp_surface_t &s) {
    Box b = {{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
    for (int i = 0; i < s.numedges; i++) {
        int e = m->surfaceedges[s.firstedge + i];
        const float *v = m->vertices[e >= 0 ? m->edges[e].v[0] : m->edges[-e].v[1]];
        for (int k = 0; k < 3; k++) {
            b.mins[k] = std::min(b.mins[k], v[k]);
            b.maxs[k] = std::max(b.maxs[k], v[k]);
        }
    }
    return b;
}

// The mean of a surface's light samples in its first style.
float MeanLight(const bsp_surface_t &s) {
    int size = ((s.extents[0] >> 4) + 1) * ((s.extents[1] >> 4) + 1);
    if (!s.samples || s.styles[0] == 255) return 0;
    float sum = 0;
    for (int i = 0; i < size; i++) sum += s.samples[i];
    return sum / float(size);
}

// The mean light of the surfaces of m that look down from height z over
// the rectangle (x0, y0)-(x1, y1).
float LightLookingDown(const model_t *m, float z, float x0, float y0, float x1, float y1) {
    float sum = 0;
    int n = 0;
    for (int i = m->firstownsurface; i < m->firstownsurface + m->numownsurfaces; i++) {
        const bsp_surface_t &s = m->surfaces[i];
        if (s.plane->normal[2] != 1 || !(s.flags & SURF_BACKSIDE)) continue;
        Box b = SurfaceBox(m, s);
        if (b.mins[2] != z || b.mins[0] < x0 || b.maxs[0] > x1 || b.mins[1] < y0 || b.maxs[1] > y1) continue;
        sum += MeanLight(s);
        n++;
    }
    EXPECT_GT(n, 0) << "nothing looks down from " << z;
    return n ? sum / float(n) : 0;
}

// The door fills the passage (160, 256)-(224, 288) under its ceiling at
// 112 and rises until its underside hangs just below that ceiling, where
// the passage's lamp lights both.
TEST(SampleLevelLight, TheDoorsUndersideIsLitLikeTheCeilingItRisesTo) {
    ModelScratch scratch;
    scratch.Load("maps/start.bsp", BspBuild(SampleMap()));
    model_t *door = Mod_ForName("*1", 0);
    ASSERT_NE(door, nullptr);
    float underside = LightLookingDown(door, 0, 160, 256, 224, 288);
    float ceiling = LightLookingDown(Mod_ForName("maps/start.bsp", 1), 112, 160, 256, 224, 288);
    EXPECT_GT(ceiling, 40);
    EXPECT_GE(underside, ceiling * 0.75f) << "ceiling " << ceiling;
}

// The lift rises from the floor to the gallery; seen from below once it is
// up, its underside must not be the dark band of the ambient level.
TEST(SampleLevelLight, TheLiftsUndersideIsLitOnceRaised) {
    ModelScratch scratch;
    BspMapSpec spec = SampleMap();
    scratch.Load("maps/start.bsp", BspBuild(spec));
    model_t *lift = Mod_ForName("*2", 0);
    ASSERT_NE(lift, nullptr);
    float underside = LightLookingDown(lift, 0, 304, 384, 368, 448);
    EXPECT_GE(underside, 3 * float(spec.light)) << "ambient " << spec.light;
}

}  // namespace
