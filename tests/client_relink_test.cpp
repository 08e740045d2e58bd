// Entity relinking, interpolation and dynamic lights.
#include <gtest/gtest.h>

#include "client/chase.h"
#include "client/client.h"
#include "core/cvar.h"
#include "support/client_env.h"

namespace {

// Each test begins on a new level with its clock halfway between the last two messages, so a
// linked entity lands on the midpoint unless the test changes the times. Tests write straight into
// the client globals, run one link, light or fraction call and read the globals back. Those
// globals are shared, so a test that switches on a mode also switches it off before it ends.
struct Relink : testing::Test {
    model_t *plain = nullptr;
    void SetUp() override {
        ClientEnv_Init();
        ClientEnv_NewLevel(1);
        plain = ClientEnv_Model("progs/thing.mdl");
        // Slot 0 holds the newest message and slot 1 the one before. The fraction is (1.95 - 1.9)
        // / (2.0 - 1.9) = 0.5.
        cl.message_times[0] = 2.0;
        cl.message_times[1] = 1.9;
        cl.client_time = 1.95;
    }
    // An entity seen in the last two messages, from `from` to `to`.
    client_entity_t *Moving(int number, const vec3_t from, const vec3_t to, float yaw_from = 0, float yaw_to = 0,
                            model_t *model = nullptr) {
        client_entity_t *e = CL_EntityNum(number);
        e->model = model ? model : plain;
        // Carrying the newest message's time is what marks the entity as still present; with an
        // older time the link drops it.
        e->message_time = cl.message_times[0];
        VectorCopy(to, e->message_origins[0]);
        VectorCopy(from, e->message_origins[1]);
        e->message_angles[0][1] = yaw_to;
        e->message_angles[1][1] = yaw_from;
        return e;
    }
};

TEST_F(Relink, InterpolationFraction) {
    struct Case {
        const char *what;
        double t0, t1, client_time;
        bool nolerp, local_server;
        float frac;
        // The call may also move the client clock and the older message time, so both are checked
        // afterwards.
        double client_time_after, t1_after;
    } cases[] = {
        {"half way", 2.0, 1.9, 1.95, false, false, 0.5f, 1.95, 1.9},
        {"window capped at 0.1 s", 2.0, 1.5, 1.95, false, false, 0.5f, 1.95, 1.9},
        {"no lerp", 2.0, 1.9, 1.95, true, false, 1, 2.0, 1.9},
        {"local server", 2.0, 1.9, 1.95, false, true, 1, 2.0, 1.9},
        {"same time twice", 2.0, 2.0, 1.5, false, false, 1, 2.0, 2.0},
        {"slightly early", 2.0, 1.9, 1.8995, false, false, 0, 1.8995, 1.9},
        {"far too early", 2.0, 1.9, 1.5, false, false, 0, 1.9, 1.9},
        {"slightly late", 2.0, 1.9, 2.0005, false, false, 1, 2.0005, 1.9},
        {"far too late", 2.0, 1.9, 3.0, false, false, 1, 2.0, 1.9},
    };
    // In the capped case the older time is pulled from 1.5 to 1.9, giving 0.05 / 0.1 = 0.5 instead
    // of 0.45 / 0.5 = 0.9. A clock at 1.8995 gives -0.005, which becomes 0 and leaves the clock
    // alone; at 1.5 it gives -4, and the clock is pulled up to 1.9 as well.
    for (const Case &c : cases) {
        cl.message_times[0] = c.t0;
        cl.message_times[1] = c.t1;
        cl.client_time = c.client_time;
        Cvar_SetValue("cl_nolerp", c.nolerp);
        sv.active = c.local_server;
        EXPECT_NEAR(CL_InterpolationFraction(), c.frac, 1e-4) << c.what;
        EXPECT_NEAR(cl.client_time, c.client_time_after, 1e-6) << c.what;
        EXPECT_NEAR(cl.message_times[1], c.t1_after, 1e-6) << c.what;
    }
    sv.active = 0;
}

TEST_F(Relink, MovesOfMoreThanAHundredUnitsAreTeleports) {
    // The two moves sit on either side of the limit: 99 is halved to 49.5, while 101 goes straight
    // to the new origin instead of 50.5.
    vec3_t zero = {0, 0, 0}, walked = {99, 0, 0}, jumped = {101, 0, 0};
    client_entity_t *a = Moving(1, zero, walked);
    client_entity_t *b = Moving(2, zero, jumped);
    CL_LinkVisibleEntities();
    EXPECT_FLOAT_EQ(a->origin[0], 49.5f);
    EXPECT_FLOAT_EQ(b->origin[0], 101);
}

TEST_F(Relink, YawTakesTheShortWayRound) {
    vec3_t o = {0, 0, 0};
    // The plain difference of -340 wraps to +20, and half of that added to 350 is 360. Without the
    // wrap the entity would face 180. The sum is not brought back to 0.
    client_entity_t *e = Moving(1, o, o, 350, 10);
    CL_LinkVisibleEntities();
    EXPECT_FLOAT_EQ(e->angles[1], 360);
}

TEST_F(Relink, SnappedEntityTakesTheNewestState) {
    vec3_t from = {0, 0, 0}, to = {40, 0, 0};
    client_entity_t *e = Moving(1, from, to, 0, 90);
    // The flag works once: the link uses it and clears it. Without it the result would be 20 and
    // yaw 45.
    e->snap_next = 1;
    CL_LinkVisibleEntities();
    EXPECT_FLOAT_EQ(e->origin[0], 40);
    EXPECT_FLOAT_EQ(e->angles[1], 90);
    EXPECT_EQ(e->snap_next, 0);
}

TEST_F(Relink, EntityMissingFromTheNewestMessageIsDropped) {
    vec3_t o = {0, 0, 0};
    client_entity_t *e = Moving(1, o, o);
    e->message_time = 1.9;
    CL_LinkVisibleEntities();
    EXPECT_EQ(e->model, nullptr);
    EXPECT_EQ(cl_visible_count, 0);
}

TEST_F(Relink, VisibleListSkipsTheViewAndHoldsAtMost256) {
    vec3_t o = {0, 0, 0};
    // With entity 1 skipped as the view, the list runs from 2 to 257, and 258 to 300 find no room.
    for (int i = 1; i <= 300; i++) Moving(i, o, o);
    cl.view_entity = 1;
    CL_LinkVisibleEntities();
    EXPECT_EQ(cl_visible_count, MAX_VISIBLE_ENTITIES);
    EXPECT_EQ(cl_visible_entities[0], &cl_entities[2]);
    EXPECT_EQ(cl_visible_entities[255], &cl_entities[257]);

    // The chase camera shows the player too.
    Cvar_Set("chase_active", "1");
    CL_LinkVisibleEntities();
    EXPECT_EQ(cl_visible_entities[0], &cl_entities[1]);
    Cvar_Set("chase_active", "0");
}

TEST_F(Relink, RotatingModelsTurnWithTheClock) {
    model_t *pickup = ClientEnv_Model("progs/pickup.mdl", MOD_ALIAS, MDLF_ROTATE);
    vec3_t o = {0, 0, 0};
    client_entity_t *e = Moving(1, o, o, 10, 10, pickup);
    CL_LinkVisibleEntities();
    // At 1.95 the yaw is about 195 degrees, whatever yaw the messages carried.
    EXPECT_FLOAT_EQ(e->angles[1], anglemod(float(100 * cl.client_time)));
}

TEST_F(Relink, EffectLights) {
    vec3_t o = {100, 0, 0};
    client_entity_t *flash = Moving(3, o, o);
    flash->effects = EFFECT_MUZZLE_FLASH;
    client_entity_t *both = Moving(4, o, o);
    both->effects = EFFECT_MUZZLE_FLASH | EFFECT_BRIGHT_LIGHT;
    client_entity_t *dim = Moving(5, o, o);
    dim->effects = EFFECT_DIM_LIGHT;
    model_t *rocket = ClientEnv_Model("progs/missile.mdl", MOD_ALIAS, MDLF_TRAIL_FIRE | MDLF_TRAIL_SMOKE);
    // This light comes from the model's flags; no effect bit is set on the entity.
    Moving(6, o, o, 0, 0, rocket);
    CL_LinkVisibleEntities();

    // Lights are handed out in entity order from an unused table, so entity 3 has slot 0 and
    // entity 4 slot 1.
    const dynamic_light_t &l3 = cl_dynamic_lights[0];
    EXPECT_EQ(l3.owner_key, 3);
    EXPECT_FLOAT_EQ(l3.origin[0], 118);  // 18 along the forward vector of yaw 0
    EXPECT_FLOAT_EQ(l3.origin[2], 16);
    // The radius may vary by up to 32 above its base, so only a range is checked.
    EXPECT_GE(l3.radius, 200);
    EXPECT_LT(l3.radius, 232);
    EXPECT_FLOAT_EQ(l3.min_light, 32);
    EXPECT_FLOAT_EQ(l3.expire_time, float(cl.client_time + 0.1));

    // One key, one light: the bright light replaced the flash.
    const dynamic_light_t &l4 = cl_dynamic_lights[1];
    EXPECT_EQ(l4.owner_key, 4);
    EXPECT_FLOAT_EQ(l4.origin[0], 100);
    EXPECT_FLOAT_EQ(l4.origin[2], 16);
    EXPECT_GE(l4.radius, 400);
    EXPECT_LT(l4.radius, 432);
    EXPECT_EQ(l4.min_light, 0);

    // Found by key rather than by slot; the counts also catch a second light for the same entity.
    int dim_count = 0, fire_count = 0;
    for (const dynamic_light_t &l : cl_dynamic_lights) {
        if (l.owner_key == 5) {
            dim_count++;
            EXPECT_FLOAT_EQ(l.origin[2], 0);
            EXPECT_GE(l.radius, 200);
        }
        if (l.owner_key == 6) {
            fire_count++;
            EXPECT_FLOAT_EQ(l.radius, 200);
            EXPECT_FLOAT_EQ(l.expire_time, float(cl.client_time + 0.01));
        }
    }
    EXPECT_EQ(dim_count, 1);
    EXPECT_EQ(fire_count, 1);
}

TEST_F(Relink, LightAllocation) {
    cl.client_time = 5;
    for (dynamic_light_t &l : cl_dynamic_lights) l.expire_time = 6, l.radius = 10;
    cl_dynamic_lights[9].owner_key = 77;
    // Every light alive: a keyless one takes light 0, a keyed one finds its own.
    EXPECT_EQ(CL_GetDynamicLight(0), &cl_dynamic_lights[0]);
    // A light with the same key is looked for before an expired one, and is cleared before it is
    // returned.
    EXPECT_EQ(CL_GetDynamicLight(77), &cl_dynamic_lights[9]);
    EXPECT_EQ(cl_dynamic_lights[9].radius, 0);
    EXPECT_EQ(cl_dynamic_lights[9].owner_key, 77);
    // Taking a light zeroes it, which leaves it expired for the next taker.
    EXPECT_EQ(CL_GetDynamicLight(78), &cl_dynamic_lights[0]);
    EXPECT_EQ(cl_dynamic_lights[0].owner_key, 78);
    // Revives the lights zeroed above, so that slot 12, expired at 4 with the clock at 5, is the
    // only one free for the new key 79.
    for (dynamic_light_t &l : cl_dynamic_lights) l.expire_time = 6;
    cl_dynamic_lights[12].expire_time = 4;
    EXPECT_EQ(CL_GetDynamicLight(79), &cl_dynamic_lights[12]);
}

TEST_F(Relink, ExplosionLightFadesTo200ByItsEnd) {
    cl.client_time = 10;
    dynamic_light_t *dl = CL_GetDynamicLight(0);
    dl->radius = 350;
    dl->decay_rate = 300;
    dl->expire_time = 10.5f;
    // Two steps of 0.25 s at 300 per second take 350 to 275 and then 200. The second falls exactly
    // on the expiry time and still counts.
    for (double t : {10.25, 10.5}) {
        // The fade covers the time between the two clocks, so the old one must be saved before the
        // new one is set.
        cl.previous_client_time = cl.client_time;
        cl.client_time = t;
        CL_FadeDynamicLights();
    }
    EXPECT_FLOAT_EQ(dl->radius, 200);

    // Once expired it is left alone; a live one never fades below 0.
    cl.previous_client_time = cl.client_time;
    cl.client_time = 11.5;
    CL_FadeDynamicLights();
    EXPECT_FLOAT_EQ(dl->radius, 200);
    // Alive again, the light would lose 300 over the same one-second step; 200 - 300 stops at 0.
    dl->expire_time = 100;
    CL_FadeDynamicLights();
    EXPECT_EQ(dl->radius, 0);
}

TEST_F(Relink, VelocityAndDemoAnglesAreInterpolated) {
    cl.message_velocities[1][0] = 100;
    cl.message_velocities[0][0] = 200;
    cls.demo_playing = 1;
    // From 170 to -170 the short way is +20, so halfway is 180; a plain average would give 0.
    cl.demo_view_angles[1][1] = 170;
    cl.demo_view_angles[0][1] = -170;
    CL_LinkVisibleEntities();
    cls.demo_playing = 0;
    EXPECT_FLOAT_EQ(cl.velocity[0], 150);
    EXPECT_FLOAT_EQ(cl.view_angles[1], 180);
}

}  // namespace
