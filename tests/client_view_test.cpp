// The view: roll, bob, kicks, the weapon, step smoothing, pitch drift,
// colour shifts, gamma, and the chase camera.
#include <gtest/gtest.h>

#include <cmath>

#include "client/chase.h"
#include "client/client.h"
#include "client/view.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "platform/video.h"
#include "renderer/render.h"
#include "lib/bsp.h"
#include "lib/bytes.h"
#include "support/client_env.h"
#include "support/core_start.h"

namespace {

// A box room from (0, 0, 0) to (256, 256, 128) to stand in; the renderer
// draws nothing without a level.
struct View : testing::Test {
    CoreScratch scratch;
    client_entity_t *player = nullptr;
    void SetUp() override {
        // The level has to be on disk before ClientEnv_LoadLevel asks for it by name.
        WriteFileBytes(scratch.game() + "/maps/box.bsp", BspBuild(BspBoxRoom()));
        scratch.StartFileSystem();
        ClientEnv_Init();
        ClientEnv_LoadLevel(1, {"maps/box.bsp"});
        ASSERT_NE(cl.world_model, nullptr);
        cl.view_entity = 1;
        player = CL_EntityNum(1);
        // Most expected positions below come from this origin and the view height: a still eye is
        // at height 50 + 22 = 72, plus a small offset.
        VectorSet(player->origin, 100, 200, 50);
        cl.view_height = 22;
        cl.stats[STAT_HEALTH] = 100;
        cl.client_time = 10;
        // The two client times and host_frametime describe the same frame of 0.05 seconds. Keep
        // them in step: the expected values for drift, fading and steps are worked out from it.
        cl.previous_client_time = 9.95;
        host_frametime = 0.05;
    }
    // The position is where the damage came from, not where the player stands; the direction of
    // the kick follows from the two.
    void Damage(int armor, int blood, float x, float y, float z) {
        ServerMessage m;
        ClientEnv_Parse(m.Byte(svc_damage).Byte(armor).Byte(blood).Coords(x, y, z));
    }
};

TEST_F(View, RollFollowsTheSidewaysSpeed) {
    vec3_t angles = {0, 0, 0};  // facing +x: right is -y
    // Roll grows with the speed to the right, 1 degree per 100 units, and is held at 2 from 200
    // units on. The forward speed of 50 must add nothing.
    struct Case {
        float vy, roll;
    } cases[] = {{0, 0}, {-100, 1}, {100, -1}, {-200, 2}, {-1000, 2}, {1000, -2}};
    for (const Case &c : cases) {
        vec3_t velocity = {50, c.vy, 0};
        EXPECT_NEAR(V_RollForVelocity(angles, velocity), c.roll, 1e-5) << c.vy;
    }
}

TEST_F(View, EyeSitsAtViewHeightAboveTheOrigin) {
    V_RenderView();
    // The eye is set 1/32 of a unit off the entity's origin, a fraction a float holds exactly.
    EXPECT_FLOAT_EQ(r_refdef.view_origin[0], 100 + 1.0f / 32);
    EXPECT_FLOAT_EQ(r_refdef.view_origin[2], 50 + 1.0f / 32 + 22);  // standing still: no bob
    // The player model turns with the view.
    cl.view_angles[0] = 30;
    cl.view_angles[1] = 45;
    V_RenderView();
    EXPECT_FLOAT_EQ(player->angles[1], 45);
    // The model's pitch has the opposite sign to the view's, while yaw is taken over as it is.
    EXPECT_FLOAT_EQ(player->angles[0], -30);
    EXPECT_FLOAT_EQ(r_refdef.view_angles[1], 45);
}

TEST_F(View, BobStaysWithinItsLimits) {
    cl.velocity[0] = 320;
    float low = 0, high = 0;
    // 120 steps of 0.01 seconds cover 1.2 seconds of client time. Subtracting the height of a
    // still eye leaves the bob alone.
    for (int i = 0; i < 120; i++) {
        cl.client_time = 10 + i * 0.01;
        V_RenderView();
        float bob = r_refdef.view_origin[2] - (50 + 1.0f / 32 + 22);
        low = std::min(low, bob);
        high = std::max(high, bob);
    }
    EXPECT_GE(low, -7);
    EXPECT_LE(high, 4);
    EXPECT_LT(low, -1);  // it does move
    EXPECT_GT(high, 1);
}

TEST_F(View, DeadPlayerLooksRolled) {
    // A health of exactly 0 already counts as dead.
    cl.stats[STAT_HEALTH] = 0;
    V_RenderView();
    EXPECT_FLOAT_EQ(r_refdef.view_angles[2], 80);
}

TEST_F(View, PunchAndOffsetsAndTheirClamp) {
    cl.punch_angles[0] = -4;
    Cvar_Set("scr_ofsx", "100");  // clamped to 14 units in front
    V_RenderView();
    EXPECT_FLOAT_EQ(r_refdef.view_angles[0], -4);
    // The limit is measured from the entity's origin, not from the shifted eye: 100 + 14 gives 114
    // without the 1/32.
    EXPECT_FLOAT_EQ(r_refdef.view_origin[0], 114);

    // More than one player: the offsets go back to 0 every frame.
    cl.max_clients = 2;
    V_RenderView();
    EXPECT_EQ(Cvar_VariableValue("scr_ofsx"), 0);
    EXPECT_FLOAT_EQ(r_refdef.view_origin[0], 100 + 1.0f / 32);
    cl.max_clients = 1;
}

TEST_F(View, WeaponFollowsTheStats) {
    model_t *gun = ClientEnv_Model("progs/v_gun.mdl");
    // The weapon stat is an index into the precached models, looked up again in each rendered
    // frame.
    cl.precached_models[7] = gun;
    cl.stats[STAT_WEAPON_MODEL] = 7;
    cl.stats[STAT_WEAPON_FRAME] = 3;
    V_RenderView();
    EXPECT_EQ(cl.weapon_entity.model, gun);
    EXPECT_EQ(cl.weapon_entity.frame, 3);
    // The weapon goes to the plain eye height of 72; the 1/32 offset belongs to the eye only.
    EXPECT_FLOAT_EQ(cl.weapon_entity.origin[2], 50 + 22);
    EXPECT_EQ(cl.weapon_entity.colour_map, ClientEnv_ColourMap());
    // A stat beyond the precache table names no model instead of reading past it.
    for (int bad : {256, -1, 100000}) {
        cl.stats[STAT_WEAPON_MODEL] = bad;
        V_RenderView();
        // The model found for index 7 must not linger from the earlier frame.
        EXPECT_EQ(cl.weapon_entity.model, nullptr) << bad;
    }
}

TEST_F(View, StepsAreClimbedSmoothly) {
    V_RenderView();  // off the ground the smoothed height follows at once
    cl.on_ground = 1;
    player->origin[2] = 66;  // a 16-unit step
    float eye = 0;
    // The smoothed height runs 54, 58, 62, 66, so four frames just complete the climb from 50.
    // Both client times have to advance, since the climb depends on the time between them.
    for (int i = 0; i < 4; i++) {
        cl.previous_client_time = cl.client_time;
        cl.client_time += 0.05;
        V_RenderView();
        // Taking off the view height and the 1/32 leaves the smoothed height of the origin.
        eye = r_refdef.view_origin[2] - (1.0f / 32 + 22);
        if (i == 0) {
            EXPECT_FLOAT_EQ(eye, 66 - 12);  // never more than 12 below
        } else if (i == 1) {
            EXPECT_FLOAT_EQ(eye, 54 + 4);  // then 80 units a second
        }
    }
    EXPECT_FLOAT_EQ(eye, 66);
}

TEST_F(View, IntermissionShowsTheEntitysViewWithoutWeapon) {
    cl.intermission_mode = IM_SCORES;
    VectorSet(player->angles, 10, 20, 0);
    // Set beforehand, so that a null model afterwards proves the weapon was taken away.
    cl.weapon_entity.model = ClientEnv_Model("progs/v_gun.mdl");
    V_RenderView();
    // Exactly the entity's own height: neither the view height nor the 1/32 is added in an
    // intermission.
    EXPECT_FLOAT_EQ(r_refdef.view_origin[2], 50);
    // At client time 10 the sway is 0.3 * sin(20), with the angle in radians, about 0.27 degrees
    // on top of the yaw of 20.
    EXPECT_NEAR(r_refdef.view_angles[1], 20 + 0.3f * sin(10 * 2), 1e-4);  // idle sway at scale 1
    EXPECT_EQ(cl.weapon_entity.model, nullptr);
}

TEST_F(View, NothingWhileTheConsoleFillsTheScreen) {
    con_forced_up = 1;
    // A marker: a rendered frame would put about 100 here, so finding -5 again shows that the view
    // was left alone.
    r_refdef.view_origin[0] = -5;
    V_RenderView();
    EXPECT_FLOAT_EQ(r_refdef.view_origin[0], -5);
    con_forced_up = 0;
}

TEST_F(View, TwinViewKeepsTheRectangleAndTheAspect) {
    Cvar_Set("lcd_x", "2");
    vid.aspectRatio = 0.75f;
    // Drawing two eyes changes the rectangle and the aspect on the way, so both are given values
    // here that must come back unchanged.
    r_refdef.view_rect = {1, 2, 300, 200, 0};
    V_RenderView();
    EXPECT_FLOAT_EQ(vid.aspectRatio, 0.75f);
    EXPECT_EQ(r_refdef.view_rect.width, 300);
    EXPECT_EQ(r_refdef.view_rect.x, 1);
    // Facing +x, the right eye sits 2 units along -y.
    EXPECT_NEAR(r_refdef.view_origin[1], 200 + 1.0f / 32 - 2, 1e-4);
    Cvar_Set("lcd_x", "0");
}

// The second eye is culled and drawn from where it stands and looks, not
// from the first eye's place.
TEST_F(View, TwinViewDrawsTheSecondEyeFromItsOwnPlace) {
    Cvar_Set("lcd_x", "2");
    // With a yaw as well as an offset the two eyes differ in direction too, so a stale view
    // direction would show up, not just a stale position.
    Cvar_Set("lcd_yaw", "10");
    V_RenderView();
    // r_refdef holds the view that was asked for and the r_view values what the renderer worked
    // with. The second eye is drawn last, so both must describe it.
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(r_viewOrigin[i], r_refdef.view_origin[i]) << i;
    vec3_t forward, right, up;
    AngleVectors(r_refdef.view_angles, forward, right, up);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(r_viewZ[i], forward[i], 1e-6) << i;
    Cvar_Set("lcd_x", "0");
    Cvar_Set("lcd_yaw", "0");
}

// ------------------------------------------------------------------ damage

TEST_F(View, DamageTintsAndKicks) {
    Damage(0, 4, 100, 300, 50);  // from the left of a player facing +x
    const colour_shift_t &shift = cl.colour_shifts[CSHIFT_DAMAGE];
    EXPECT_EQ(shift.percent, 30);  // a count of at least 10
    EXPECT_EQ(shift.red, 255);
    EXPECT_EQ(shift.green, 0);
    // The pain face lasts 0.2 seconds from client time 10.
    EXPECT_FLOAT_EQ(cl.pain_face_until, 10.2f);
    V_RenderView();
    EXPECT_LT(r_refdef.view_angles[2], -5);  // rolled away from the left

    // The balance of armor and blood picks the tint: more armor than blood gives red 200, some
    // armor but less than blood 220, and no armor the full 255. Repeated hits add up, but the
    // strength stops at 150.
    for (int i = 0; i < 20; i++) Damage(50, 40, 0, 0, 0);
    EXPECT_EQ(shift.percent, 150);
    EXPECT_EQ(shift.red, 200);
    Damage(5, 40, 0, 0, 0);
    EXPECT_EQ(shift.red, 220);
}

TEST_F(View, ColourShiftsBlendAndFade) {
    V_UpdateColorShifts();
    // Half of the 40 blood makes a count of 20, and each point of it adds 3.
    Damage(0, 40, 0, 0, 0);  // percent 60
    // One frame of 0.05 seconds at 150 a second is 7.5, of which the whole 7 is taken off, so 60
    // becomes 53.
    V_UpdateColorShifts();
    // Damage fades by 150 a second before the blend is taken.
    EXPECT_EQ(cl.colour_shifts[CSHIFT_DAMAGE].percent, 60 - 7);
    // The strength is a share of 255, not of 100, despite the field's name.
    EXPECT_NEAR(v_blend[3], 53.0f / 255, 1e-5);
    EXPECT_FLOAT_EQ(v_blend[0], 1);
    EXPECT_FLOAT_EQ(v_blend[1], 0);
    Cvar_Set("gl_cshiftpercent", "0");
    // Called directly, this builds the blend from the stored shifts without fading them any
    // further.
    V_ComputeBlend();
    EXPECT_EQ(v_blend[3], 0);
    Cvar_Set("gl_cshiftpercent", "100");

    // Both powerups share one shift, so only one can show: the blue of the quad wins over the
    // suit.
    cl.items = ITEM_QUAD | ITEM_SUIT;
    V_UpdateColorShifts();
    EXPECT_EQ(cl.colour_shifts[CSHIFT_POWERUP].blue, 255);
    EXPECT_EQ(cl.colour_shifts[CSHIFT_POWERUP].percent, 30);
    // Unlike damage, a powerup tint does not fade; it is gone in the first update without the
    // item.
    cl.items = 0;
    V_UpdateColorShifts();
    EXPECT_EQ(cl.colour_shifts[CSHIFT_POWERUP].percent, 0);
}

TEST_F(View, ContentsPresetsAndTheCommands) {
    struct Case {
        int contents;
        int red, percent;
    } cases[] = {{CONTENTS_EMPTY, 130, 0}, {CONTENTS_SOLID, 130, 0}, {CONTENTS_LAVA, 255, 150},
                 {CONTENTS_SLIME, 0, 150}, {CONTENTS_WATER, 130, 128}, {CONTENTS_SKY, 130, 128}};
    // Empty and solid give the same shift, lava and slime have their own, and the other contents
    // in the table, sky among them, get that of water.
    for (const Case &c : cases) {
        V_SetContentsShift(c.contents);
        EXPECT_EQ(cl.colour_shifts[CSHIFT_CONTENTS].red, c.red) << c.contents;
        EXPECT_EQ(cl.colour_shifts[CSHIFT_CONTENTS].percent, c.percent) << c.contents;
    }
    // The command changes the preset for empty contents, so its colour is seen once the contents
    // are set to empty again. Red is kept in a byte: 300 becomes 44.
    Cmd_ExecuteString("v_cshift 300 1 2 40", SRC_LOCAL);
    V_SetContentsShift(CONTENTS_EMPTY);
    EXPECT_EQ(cl.colour_shifts[CSHIFT_CONTENTS].red, 300 & 255);
    EXPECT_EQ(cl.colour_shifts[CSHIFT_CONTENTS].percent, 40);
    Cmd_ExecuteString("bf", SRC_LOCAL);
    EXPECT_EQ(cl.colour_shifts[CSHIFT_BONUS].red, 215);
    EXPECT_EQ(cl.colour_shifts[CSHIFT_BONUS].percent, 50);
}

TEST_F(View, GammaTableAndPalette) {
    // Static because host_basepal keeps pointing at it while the view code runs. The values start
    // again from 0 after each 256 entries.
    static byte base[768];
    for (int i = 0; i < 768; i++) base[i] = byte(i);
    host_basepal = base;

    vid.recalculateView = 0;
    V_UpdateColorShifts();  // the default gamma 0.5
    // Entry i is 255 * ((i + 0.5) / 255.5) ^ gamma + 0.5, cut to a whole number. For gamma 0.5,
    // entry 128 comes to 181.3 and entry 0 to 11.8, so even black is lifted to 11.
    EXPECT_EQ(v_gamma_table[128], 181);
    EXPECT_EQ(v_gamma_table[0], 11);
    EXPECT_EQ(v_gamma_table[255], 255);
    EXPECT_EQ(vid.recalculateView, 1);
    // Cleared by hand so that the next update shows whether it raises the flag again.
    vid.recalculateView = 0;
    V_UpdateColorShifts();
    EXPECT_EQ(vid.recalculateView, 0);  // once per change

    Cvar_Set("gamma", "1");
    V_UpdateColorShifts();
    for (int i = 0; i < 256; i++) ASSERT_EQ(v_gamma_table[i], i);
    EXPECT_EQ(vid.recalculateView, 1);
    host_basepal = nullptr;
}

// ------------------------------------------------------------- pitch drift

TEST_F(View, PitchDriftsBackToTheIdealPitch) {
    cl.on_ground = 1;
    cl.view_angles[0] = 30;
    cl.ideal_pitch = 0;
    V_StartPitchDrift();
    EXPECT_FLOAT_EQ(cl.pitch_velocity, 500);
    V_RenderView();
    EXPECT_FLOAT_EQ(cl.view_angles[0], 30 - 0.05f * 500);
    // After the first frame 5 degrees are left, and another step of about 25 would overshoot, so
    // the pitch is set to the ideal one and the speed to 0.
    V_RenderView();
    EXPECT_FLOAT_EQ(cl.view_angles[0], 0);  // lands on it
    EXPECT_EQ(cl.pitch_velocity, 0);

    // Stopped in this frame, a start is ignored.
    V_StopPitchDrift();
    V_StartPitchDrift();
    EXPECT_EQ(cl.no_drift, 1);

    // While stopped, moving forward long enough starts it again.
    cl.view_angles[0] = 20;
    cl.last_move.forwardmove = 400;
    // Time has to move past the moment of the stop, or the restart would be ignored as it was just
    // above.
    cl.client_time += 1;
    // Four frames are 0.2 seconds of moving forward; a single frame of 0.05 is not meant to be
    // enough.
    for (int i = 0; i < 4; i++) V_RenderView();
    EXPECT_EQ(cl.no_drift, 0);
    EXPECT_GT(cl.pitch_velocity, 0);
}

// -------------------------------------------------------------- chase camera

TEST_F(View, ChaseCameraStandsBehindAndAimsWhereThePlayerLooks) {
    Cvar_Set("chase_active", "1");
    struct Case {
        float pitch, expected;
    } cases[] = {{0, 0}, {45, 35.26439f}, {-30, -26.56505f}};
    // The camera's pitch is the arc tangent of the drop to the aimed point divided by the full
    // distance to it, which is atan(sin(pitch)). So 45 gives atan(0.7071) = 35.26 and -30 gives
    // -atan(0.5) = -26.57, however far away the point is.
    for (const Case &c : cases) {
        cl.view_angles[0] = c.pitch;
        V_RenderView();
        EXPECT_NEAR(r_refdef.view_angles[0], c.expected, 1e-3) << c.pitch;
    }
    cl.view_angles[0] = 0;
    V_RenderView();
    // The camera stands 100 units behind the eye and 16 above it, which here is just inside the
    // wall at x = 0.
    EXPECT_NEAR(r_refdef.view_origin[0], 100 + 1.0f / 32 - 100, 1e-3);
    EXPECT_NEAR(r_refdef.view_origin[2], 50 + 1.0f / 32 + 22 + 16, 1e-3);
    Cvar_Set("chase_active", "0");
}

}  // namespace
