// Particles: the pool, the spawners' counts and patterns, size by distance,
// movement and retirement, the point file, and a drawn particle read back.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <string>

#include <unistd.h>

#include "client/client.h"
#include "client/view.h"
#include "core/msg.h"
#include "lib/pack.h"
#include "net/net.h"
#include "platform/oglw_state.h"
#include "platform/video.h"
#include "renderer/normals.h"
#include "renderer/r_local.h"
#include "server/server.h"
#include "support/core_env.h"
#include "support/render_env.h"

namespace {

using Particles = RenderTest;

int CountActive() {
    int n = 0;
    for (const particle_t *p = R_Particles_active(); p; p = p->next) n++;
    return n;
}

TEST_F(Particles, PoolHas2048ByDefaultAndNeverFewerThan512) {
    StartRenderer();
    EXPECT_EQ(r_numparticles, 2048);
    EXPECT_EQ(CountActive(), 0);
}

TEST_F(Particles, ParticlesOptionBelowTheMinimumGives512) {
    StartRenderer({"-particles", "100"});
    EXPECT_EQ(r_numparticles, 512);
    // A full pool silently limits the spawners.
    const float origin[3] = {0, 0, 0};
    R_ParticleExplosion(origin);
    EXPECT_EQ(CountActive(), 512);
    EXPECT_EQ(R_Particles_free(), nullptr);
    R_BlobExplosion(origin);
    EXPECT_EQ(CountActive(), 512);
    R_Particles_clear();
    EXPECT_EQ(CountActive(), 0);
    EXPECT_NE(R_Particles_free(), nullptr);
}

TEST_F(Particles, SizeFollowsTheAttenuation) {
    StartRenderer();
    // 0.01 + 0.01 x 100^2 = 100.01: 40 / 10.0005.
    EXPECT_NEAR(R_Particles_sizeAtDistance(100), 40 / std::sqrt(100.01f), 1e-3);
    // 1.01 at 10 units: 39.8, under the maximum.
    EXPECT_NEAR(R_Particles_sizeAtDistance(10), 40 / std::sqrt(1.01f), 1e-3);
    EXPECT_EQ(R_Particles_sizeAtDistance(0), 40.0f);
    r_particles_att_b.value = 1;
    EXPECT_NEAR(R_Particles_sizeAtDistance(10), 40 / std::sqrt(0.01f + 10 + 1), 1e-3);
    r_particles_att_b.value = 0;
    r_particles_att_c.value = 0;
    r_particles_att_a.value = 0;
    // No attenuation: the size as set, never below one pixel.
    r_particles_size.value = 0.25f;
    EXPECT_EQ(R_Particles_sizeAtDistance(500), 1.0f);
}

TEST_F(Particles, ServerEffectOfCount255IsTheExplosionWhateverItsColour) {
    StartRenderer();
    sizebuf_t buf{};
    byte data[32];
    buf.data = data;
    buf.max_size = sizeof data;
    for (float c : {8.0f, -16.0f, 32.0f}) MSG_WriteCoord(&buf, c);
    for (int d : {16, -16, 0}) MSG_WriteChar(&buf, d);
    MSG_WriteByte(&buf, 255);
    MSG_WriteByte(&buf, 40);
    net_message = buf;
    MSG_BeginReading();
    R_ParseParticleEffect();
    ASSERT_EQ(CountActive(), 1024);
    int kinds[8] = {};
    for (const particle_t *p = R_Particles_active(); p; p = p->next) {
        EXPECT_EQ(p->colour, 111.0f);
        EXPECT_LE(std::fabs(p->origin[0] - 8), 16.0f);
        EXPECT_LE(std::fabs(p->origin[1] + 16), 16.0f);
        kinds[p->kind]++;
    }
    EXPECT_EQ(kinds[PARTICLE_EXPLOSION], 512);
    EXPECT_EQ(kinds[PARTICLE_EXPLOSION_FADE], 512);
}

TEST_F(Particles, SmallServerEffectFallsSlowlyInTheMessageColour) {
    StartRenderer();
    const float origin[3] = {0, 0, 0}, direction[3] = {1, 0, -1};
    R_RunParticleEffect(origin, direction, 0x4d, 20);
    ASSERT_EQ(CountActive(), 20);
    for (const particle_t *p = R_Particles_active(); p; p = p->next) {
        EXPECT_EQ(p->kind, PARTICLE_SLOW_GRAVITY);
        EXPECT_GE(p->colour, 0x48);
        EXPECT_LE(p->colour, 0x4f);
        EXPECT_EQ(p->velocity[0], 15.0f);
        EXPECT_EQ(p->velocity[2], -15.0f);
    }
}

TEST_F(Particles, RocketTrailStepsAndMovesItsStart) {
    StartRenderer();
    float start[3] = {0, 0, 0};
    const float end[3] = {30, 0, 0};
    R_RocketTrail(start, end, 0);
    EXPECT_EQ(CountActive(), 10);
    EXPECT_FLOAT_EQ(start[0], 10.0f);
    // Step 1 with 128 added: one particle a unit.
    float again[3] = {0, 0, 0};
    R_RocketTrail(again, end, 128 + 2);
    EXPECT_EQ(CountActive(), 40);
    EXPECT_EQ(R_Particles_active()->kind, PARTICLE_GRAVITY);
    // Sparse blood spends three more units per particle.
    R_Particles_clear();
    float sparse[3] = {0, 0, 0};
    R_RocketTrail(sparse, end, 4);
    EXPECT_EQ(CountActive(), 5);
}

TEST_F(Particles, TracersAlternateSides) {
    StartRenderer();
    float start[3] = {0, 0, 0};
    const float end[3] = {6, 0, 0};
    R_RocketTrail(start, end, 3);
    ASSERT_EQ(CountActive(), 2);
    const particle_t *second = R_Particles_active(), *first = second->next;
    EXPECT_EQ(first->velocity[1], -30.0f);
    EXPECT_EQ(second->velocity[1], 30.0f);
    EXPECT_EQ(first->colour, 52.0f);
    EXPECT_EQ(first->kind, PARTICLE_STATIC);
}

TEST_F(Particles, SpawnerCountsAndTheExplosionWithoutColours) {
    StartRenderer({"-particles", "4096"});
    const float origin[3] = {0, 0, 0};
    R_TeleportSplash(origin);
    EXPECT_EQ(CountActive(), 896);
    R_Particles_clear();
    R_LavaSplash(origin);
    EXPECT_EQ(CountActive(), 1024);
    R_Particles_clear();
    // A colour count of 0 from the server uses the first colour.
    R_ParticleExplosion2(origin, 200, 0);
    ASSERT_EQ(CountActive(), 512);
    EXPECT_EQ(R_Particles_active()->colour, 200.0f);
    R_Particles_clear();
    client_entity_t entity{};
    R_EntityParticles(&entity);
    EXPECT_EQ(CountActive(), NUM_VERTEX_NORMALS);
}

TEST(VertexNormals, AreTheUnitNormalsOfTheMeshFormatInTheirOrder) {
    const float(*n)[3] = R_VertexNormals();
    const float first[3][3] = {{-0.525731f, 0, 0.850651f}, {-0.442863f, 0.238856f, 0.864188f}, {-0.295242f, 0, 0.955423f}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_NEAR(n[i][j], first[i][j], 1e-5) << i << "," << j;
    for (int i = 0; i < NUM_VERTEX_NORMALS; i++) {
        EXPECT_NEAR(n[i][0] * n[i][0] + n[i][1] * n[i][1] + n[i][2] * n[i][2], 1.0f, 1e-5);
        for (int k = 0; k < i; k++) {
            float d = std::fabs(n[i][0] - n[k][0]) + std::fabs(n[i][1] - n[k][1]) + std::fabs(n[i][2] - n[k][2]);
            EXPECT_GT(d, 0.01f) << i << " repeats " << k;
        }
    }
}

// A view from the origin along +x, over the whole window.
void LookAlongX() {
    r_refdef.fov_horizontal = 90;
    r_refdef.view_rect = {0, 0, 64, 64, 0};
    VectorSet(r_viewOrigin, 0, 0, 0);
    VectorSet(r_viewRight, 0, -1, 0);
    VectorSet(r_viewUp, 0, 0, 1);
    oglwMatrixMode(GL_PROJECTION);
    oglwLoadIdentity();
    oglwFrustum(-4, 4, -4, 4, 4, 4096);
    oglwMatrixMode(GL_MODELVIEW);
    oglwLoadIdentity();
    oglwRotate(-90, 1, 0, 0);
    oglwRotate(90, 0, 0, 1);
}

TEST_F(Particles, DrawnAsATexturedQuadInThePaletteColourThenMoved) {
    StartRenderer();
    ClearTo(0, 0, 0, 1);
    LookAlongX();
    oglwEnableTexturing(0, 1);
    const float origin[3] = {100, 0, 0}, none[3] = {0, 0, 0};
    cl.client_time = 1;
    cl.previous_client_time = 0.9;
    R_RunParticleEffect(origin, none, Shade(RAMP_BLUE, 8), 1);
    particle_t *p = R_Particles_active();
    ASSERT_NE(p, nullptr);
    p->colour = Shade(RAMP_BLUE, 15);
    p->die = 5;
    VectorCopy(origin, p->origin);
    VectorSet(p->velocity, 0, 0, 10);
    sv_gravity.value = 800;
    R_Particles_draw();

    std::array<int, 3> colour = PaletteColour(Shade(RAMP_BLUE, 15));
    EXPECT_PIXEL_NEAR(Pixel(32, 32), colour[0], colour[1], colour[2]);
    EXPECT_PIXEL_NEAR(Pixel(2, 2), 0, 0, 0);
    // State is put back for the rest of the scene.
    EXPECT_EQ(oglwState->depthWriteRequested, 1);
    EXPECT_EQ(oglwState->blendingRequested, 0);
    EXPECT_EQ(oglwState->units[0].modeRequested, GL_REPLACE);
    // Then it moved 0.1 s: up by its velocity, slowed by gravity.
    EXPECT_NEAR(p->origin[2], 1.0f, 1e-5);
    EXPECT_NEAR(p->velocity[2], 10 - 800 * 0.05f * 0.1f, 1e-4);
}

TEST_F(Particles, RampsEndAKindAndTheDeadAreRetiredTheNextFrame) {
    StartRenderer();
    LookAlongX();
    float start[3] = {50, 0, 0};
    const float end[3] = {51, 0, 0};
    cl.client_time = 1;
    R_RocketTrail(start, end, 0);
    ASSERT_EQ(CountActive(), 1);
    particle_t *fire = R_Particles_active();
    fire->ramp = 5.5f;
    cl.previous_client_time = 1;
    cl.client_time = 1.2;  // ramp + 1: past the end of the fire ramp
    R_Particles_draw();
    EXPECT_EQ(fire->die, -1.0f);
    EXPECT_EQ(CountActive(), 1);  // drawn in the frame it died
    R_Particles_draw();
    EXPECT_EQ(CountActive(), 0);
}

TEST_F(Particles, PointFileStopsWhenThePoolIsFullAndCountsEveryPoint) {
    WriteGameFile("maps/leak.pts", {'1', ' ', '2', ' ', '3', '\n', '4', ' ', '5', ' ', '6', '\n', '7', ' ', '8',
                                    ' ', '9', '\n'});
    StartRenderer({"-particles", "512"});
    snprintf(sv.name, sizeof sv.name, "leak");
    const float origin[3] = {0, 0, 0}, none[3] = {0, 0, 0};
    R_RunParticleEffect(origin, none, 0, 510);
    std::string out = CoreEnv_Run("pointfile\n");
    EXPECT_NE(out.find("Reading maps/leak.pts...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Not enough free particles\n3 points read\n"), std::string::npos) << out;
    const particle_t *p = R_Particles_active();
    EXPECT_EQ(p->origin[2], 6.0f);
    EXPECT_EQ(p->die, 99999.0f);
    EXPECT_EQ(p->colour, float(-2 & 15));

    snprintf(sv.name, sizeof sv.name, "none");
    out = CoreEnv_Run("pointfile\n");
    EXPECT_NE(out.find("couldn't open maps/none.pts\n"), std::string::npos) << out;
}

// The point file is read a line at a time, so its size does not matter, and
// only its own bytes are read, so a packed one stops where the next file in
// the archive begins.
TEST_F(Particles, PointFileIsReadLineByLineWithinItsOwnBytes) {
    struct Case {
        const char *map;
        std::string text;
        off_t pad_to;    // the file grows to this size with zero bytes, 0: as written
        bool packed;     // inside pak0.pak, followed by a file of more points
        int points;
        float last_x;    // the first number of the last point read
    };
    const Case cases[] = {
        // 20 MB: far more than the free hunk, and it is not a point file past its third line.
        {"huge", "1 2 3\n4 5 6\n7 8 9\n", 20 << 20, false, 3, 7},
        {"long", "1 2 3" + std::string(1000, ' ') + "\n4 5 6\n", 0, false, 2, 4},
        {"blank", "\n1 2 3\n\n   \n4 5 6\n", 0, false, 2, 4},
        {"stops", "1 2 3\nnot a point\n4 5 6\n", 0, false, 1, 1},
        {"notfinite", "1 2 3\n1 2 inf\n4 5 6\n", 0, false, 1, 1},
        {"nonewline", "1 2 3\n4 5 6", 0, false, 2, 4},
        {"packed", "1 2 3\n4 5 6", 0, true, 2, 4},
    };
    PackWriter pak;
    for (const Case &c : cases) {
        std::string name = std::string("maps/") + c.map + ".pts";
        if (c.packed) {
            pak.add_text(name, c.text);
            pak.add_text("maps/zz.pts", "\n7 8 9\n10 11 12\n");
            continue;
        }
        WriteGameFile(name, std::vector<uint8_t>(c.text.begin(), c.text.end()));
        if (c.pad_to) {
            ASSERT_EQ(truncate((scratch.game() + "/" + name).c_str(), c.pad_to), 0);
        }
    }
    ASSERT_TRUE(pak.write(scratch.game() + "/pak0.pak"));
    StartRenderer();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.map);
        R_Particles_clear();
        snprintf(sv.name, sizeof sv.name, "%s", c.map);
        std::string out = CoreEnv_Run("pointfile\n");
        EXPECT_NE(out.find(std::to_string(c.points) + " points read\n"), std::string::npos) << out;
        ASSERT_EQ(CountActive(), c.points);
        // The newest point is the last one read.
        EXPECT_EQ(R_Particles_active()->origin[0], c.last_x);
    }
}

}  // namespace
