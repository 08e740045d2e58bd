// The sample level as a player meets it: the door's underside, seen from
// the doorway once the door has risen, is lit like the passage around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/sample_game.h"
#include "models/model.h"
#include "support/model_env.h"

namespace {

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

}  // namespace
