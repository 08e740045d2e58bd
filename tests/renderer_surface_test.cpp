// Load-time work on brush surfaces: sky and liquid surfaces cut into small
// polygons, and a sky texture split into its two layers.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "models/model.h"
#include "platform/video.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"
#include "support/core_env.h"
#include "support/level_env.h"

namespace {

// ------------------------------------------------------------ subdivision

struct Square {
    bsp_texinfo_t texinfo{};
    bsp_surface_t surface{};
    Square() {
        // s along x, t along y; the offsets are not part of these coordinates.
        texinfo.vecs[0][0] = 1;
        texinfo.vecs[0][3] = 5;
        texinfo.vecs[1][1] = 1;
        texinfo.vecs[1][3] = 7;
        surface.texinfo = &texinfo;
    }
    void Cut(float x0, float y0, float x1, float y1, float size) {
        const float verts[4][3] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
        R_Polygon_subdivide(4, &surface, verts, size);
    }
};

TEST(Subdivide, LiquidIsCutIntoGridPiecesCoveringTheSurface) {
    CoreEnv_Init();
    Square sq;
    sq.Cut(0, 0, 200, 200, 32);
    float area = 0;
    int pieces = 0;
    for (const surface_poly_t *p = sq.surface.polys; p; p = p->next, pieces++) {
        float mins[2] = {1e9f, 1e9f}, maxs[2] = {-1e9f, -1e9f};
        double twice_area = 0;
        for (int i = 0; i < p->numverts; i++) {
            const float *v = p->verts[i], *w = p->verts[(i + 1) % p->numverts];
            for (int k = 0; k < 2; k++) {
                mins[k] = std::min(mins[k], v[k]);
                maxs[k] = std::max(maxs[k], v[k]);
            }
            twice_area += double(v[0]) * w[1] - double(w[0]) * v[1];
            EXPECT_EQ(v[3], v[0]);
            EXPECT_EQ(v[4], v[1]);
            EXPECT_EQ(v[5], 0);
            EXPECT_EQ(v[6], 0);
        }
        area += float(twice_area / 2);
        // A piece stops being cut when a grid line leaves under 8 units on a side.
        EXPECT_LT(maxs[0] - mins[0], 48);
        EXPECT_LT(maxs[1] - mins[1], 48);
        EXPECT_EQ(p->flags, 0);
    }
    EXPECT_GT(pieces, 16);
    EXPECT_NEAR(area, 200 * 200, 1e-2);
}

// Maps reach 32768 units out: a surface lying wholly past 9999 units, in
// any direction, is cut like one near the origin (a box that started at
// +-9999 made such a surface be cut at a line it does not cross, for ever).
TEST(Subdivide, SurfaceFarFromTheOriginIsCutLikeAnyOther) {
    CoreEnv_Init();
    const float places[][2] = {{11136, 742}, {-32000, -20000}, {20000, -12000}};
    for (const auto &at : places) {
        SCOPED_TRACE(at[0]);
        Square sq;
        sq.Cut(at[0], at[1], at[0] + 1152, at[1] + 96, 32);
        int pieces = 0;
        double area = 0;
        for (const surface_poly_t *p = sq.surface.polys; p; p = p->next, pieces++) {
            for (int i = 0; i < p->numverts; i++) {
                const float *v = p->verts[i], *w = p->verts[(i + 1) % p->numverts];
                area += (double(v[0]) * w[1] - double(w[0]) * v[1]) / 2;
            }
        }
        EXPECT_EQ(pieces, 36 * 3);
        EXPECT_NEAR(area, 1152.0 * 96, 1);
    }
}

TEST(Subdivide, SmallSurfaceStaysWhole) {
    CoreEnv_Init();
    Square sq;
    sq.Cut(3, 3, 18, 18, 32);
    ASSERT_NE(sq.surface.polys, nullptr);
    EXPECT_EQ(sq.surface.polys->next, nullptr);
    EXPECT_EQ(sq.surface.polys->numverts, 4);
}

int PieceCount(const bsp_surface_t &s) {
    int n = 0;
    for (const surface_poly_t *p = s.polys; p; p = p->next) n++;
    return n;
}

// A polygon with more corners than the cut holds is handed back to the map
// loader, which refuses the map: the subdivider returns its vertex count.
// A zig-zag outline from a damaged map crosses the cut on every edge; the
// side it leaves is refused rather than written past its list.
TEST(Subdivide, TooManyVerticesAreHandedBack) {
    CoreEnv_Init();
    std::vector<float> flat(61 * 3, 0);
    float zigzag[60][3];
    for (int i = 0; i < 60; i++) {
        zigzag[i][0] = i % 2 ? 100.0f : -100.0f;
        zigzag[i][1] = float(i * 4);
        zigzag[i][2] = 0;
    }
    const float(*flat_verts)[3] = reinterpret_cast<const float(*)[3]>(flat.data());
    struct Case {
        const char *label;
        int n;
        const float (*verts)[3];
        int refused;
    } cases[] = {
        {"61 corners", 61, flat_verts, 61},
        {"60 corners in a zig-zag", 60, zigzag, 90},
        {"60 corners on a point", 60, flat_verts, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Square sq;
        EXPECT_EQ(R_Polygon_subdivide(c.n, &sq.surface, c.verts, 32), c.refused);
        if (!c.refused) {
            EXPECT_EQ(PieceCount(sq.surface), 1);
        }
    }
    // A surface says so before any of its edges is read.
    Square sq;
    sq.surface.numedges = 64;
    model_t empty{};
    EXPECT_EQ(R_Surface_subdivide(&empty, &sq.surface, 32), 64);
    EXPECT_EQ(sq.surface.polys, nullptr);
}

// ---------------------------------------------------------------- sky layers

class SkyLayers : public LevelRenderTest {
protected:
    std::vector<uint8_t> record;
    // A sky texture: the left half holds index 0 (the holes of the alpha
    // layer) in its top-left quarter and left elsewhere, the right half right.
    bsp_texture_t *Sky(int width, int height, uint8_t left, uint8_t right) {
        record.assign(sizeof(bsp_texture_t) + size_t(width * height), 0);
        bsp_texture_t *t = reinterpret_cast<bsp_texture_t *>(record.data());
        strcpy(t->name, "sky1");
        t->width = int16_t(width);
        t->height = int16_t(height);
        t->mipoffsets[0] = int(sizeof(bsp_texture_t));
        uint8_t *pixels = Mod_TextureMip(t, 0);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                bool hole = x < width / 4 && y < height / 2;
                pixels[y * width + x] = x >= width / 2 ? right : hole ? 0 : left;
            }
        return t;
    }
    // A layer over the whole window, on green, blended by its alpha.
    void Show(int texture) { ShowTexture(texture, true); }
};

TEST_F(SkyLayers, HalvesBecomeTheSolidAndTheAlphaLayer) {
    StartRenderer();
    EXPECT_EQ(r_sky_solid_texture, -1);
    bsp_texture_t *t = Sky(256, 128, 78, Shade(RAMP_BLUE, 14));
    R_Sky_loadTextures(t);
    ASSERT_GE(r_sky_solid_texture, 1);
    ASSERT_GE(r_sky_alpha_texture, 1);
    const texture_cache_entry_t &solid = r_textures[r_sky_solid_texture];
    EXPECT_STREQ(solid.name, "/sky-solid");
    EXPECT_EQ(solid.width, 128);
    EXPECT_EQ(solid.height, 128);
    EXPECT_STREQ(r_textures[r_sky_alpha_texture].name, "/sky-alpha");
    EXPECT_EQ(t->texture_number, r_sky_solid_texture);

    Show(r_sky_solid_texture);
    std::array<int, 3> right = PaletteColour(Shade(RAMP_BLUE, 14)), left = PaletteColour(78);
    EXPECT_PIXEL_NEAR(Pixel(16, 16), right[0], right[1], right[2]);
    // Texture row 0 is at the bottom: the holes are the bottom-left quarter.
    Show(r_sky_alpha_texture);
    EXPECT_PIXEL_NEAR(Pixel(12, 12), 0, 255, 0);
    EXPECT_PIXEL_NEAR(Pixel(48, 12), left[0], left[1], left[2]);
    EXPECT_PIXEL_NEAR(Pixel(12, 48), left[0], left[1], left[2]);
}

// Each level's sky refills the same two numbers, and the table's entries
// then describe the layers they hold (size and image), so the first sky
// asked for again is put back rather than taken for what the slot holds.
TEST_F(SkyLayers, LaterSkyRefillsTheSameTwoNumbers) {
    StartRenderer();
    R_Sky_loadTextures(Sky(256, 128, 78, Shade(RAMP_BLUE, 14)));
    int solid = r_sky_solid_texture, alpha = r_sky_alpha_texture, count = r_texture_count;
    uint64_t first_checksum = r_textures[solid].checksum;
    const struct {
        int width, height;
        uint8_t left, right;
    } skies[] = {{128, 64, 14, Shade(RAMP_YELLOW, 14)}, {256, 128, 78, Shade(RAMP_BLUE, 14)}};
    for (const auto &sky : skies) {
        SCOPED_TRACE(sky.width);
        R_Sky_loadTextures(Sky(sky.width, sky.height, sky.left, sky.right));
        EXPECT_EQ(r_sky_solid_texture, solid);
        EXPECT_EQ(r_sky_alpha_texture, alpha);
        EXPECT_EQ(r_texture_count, count);
        for (int number : {solid, alpha}) {
            EXPECT_EQ(r_textures[number].width, sky.width / 2);
            EXPECT_EQ(r_textures[number].height, sky.height);
        }
        EXPECT_EQ(r_textures[solid].checksum == first_checksum, sky.width == 256);
        Show(solid);
        std::array<int, 3> right = PaletteColour(sky.right);
        EXPECT_PIXEL_NEAR(Pixel(32, 32), right[0], right[1], right[2]);
    }
}

TEST_F(SkyLayers, TooNarrowASkyChangesNothing) {
    StartRenderer();
    R_Sky_loadTextures(Sky(1, 16, 78, Shade(RAMP_BLUE, 14)));
    EXPECT_EQ(r_sky_solid_texture, -1);
    EXPECT_EQ(r_sky_alpha_texture, -1);
}

}  // namespace
