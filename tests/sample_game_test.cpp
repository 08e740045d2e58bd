// The sample game played end to end by a test client: the player spawns on
// the floor, walls and the closed door stop it, the door opens when walked
// into, the gun spends shells and brings the drone down, the drone hunts
// and hurts the player, a dead player starts the level again with a fresh
// press, pick-ups are taken once, the exit changes level, and long play
// raises no game error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "lib/sample_game.h"
#include "models/model.h"
#include "server/edict.h"
#include "server/protocol.h"
#include "server/server.h"
#include "server/world.h"
#include "support/sv_env.h"
#include "support/sv_level.h"
#include "support/test_client.h"

namespace {

constexpr int BUTTON_ATTACK = 1, BUTTON_JUMP = 2;

int FindClass(const char *classname) {
    for (int i = 1; i < sv.num_edicts; i++) {
        edict_t *e = EDICT_NUM(i);
        if (!e->free && e->v.classname && !strcmp(PR_GetString(e->v.classname), classname)) return i;
    }
    return -1;
}

struct SamplePlay : testing::Test {
    CoreScratch scratch;
    TestClient client;
    client_slot_t *slot = nullptr;
    edict_t *player = nullptr;
    std::string out;  // what the frames printed

    void SetUp() override {
        SvEnv_Init(scratch, SvEnv_SampleGame(), 1);
        Cvar_Set("developer", "1");
        ASSERT_TRUE(SvEnv_Spawn("start"));
        ASSERT_TRUE(SvLevel_SignOn(&client));
        slot = SvLevel_LoopbackSlot();
        ASSERT_NE(slot, nullptr);
        player = slot->edict;
        for (int i = 0; i < 10; i++) Step(0, SAMPLE_START_YAW);
    }
    void Step(float forward, float yaw, int buttons = 0) {
        const float angles[3] = {0, yaw, 0};
        client.Move(forward, 0, 0, angles, buttons);
        testing::internal::CaptureStdout();
        bool completed = SvLevel_Frame(&client);
        out += testing::internal::GetCapturedStdout();
        ASSERT_TRUE(completed) << out;
        ASSERT_EQ(client.error, "");
    }
    void Steps(int frames, float forward, float yaw, int buttons = 0) {
        for (int i = 0; i < frames && !HasFailure(); i++) Step(forward, yaw, buttons);
    }
    // Puts the player somewhere else on the floor, as a teleport would.
    void Place(float x, float y) {
        VectorSet(player->v.origin, x, y, 25);
        VectorClear(player->v.velocity);
        SV_LinkEdict(player, 0);
        Steps(6, 0, 0);
    }
    // Sets or clears a bit of the player's flags, as the cheat commands do.
    void Flag(int bit, bool on) {
        int flags = PR_TruncToInt(player->v.flags);
        player->v.flags = float(on ? flags | bit : flags & ~bit);
    }
    // The drone, moved to a spot of the store room and facing east, away
    // from the west end where the tests put the player.
    edict_t *DroneAt(float x, float y) {
        int number = FindClass("monster_drone");
        EXPECT_GT(number, 0);
        if (number <= 0) return nullptr;
        edict_t *drone = EDICT_NUM(number);
        VectorSet(drone->v.origin, x, y, 24);
        drone->v.angles[1] = 0;
        SV_LinkEdict(drone, 0);
        return drone;
    }
    // Runs what the program queued for the console, as the host does
    // between frames.
    void RunCommands() {
        ASSERT_TRUE(SvLevel_Catch([](void *) { Cbuf_Execute(); }, nullptr, &out)) << out;
    }
    std::string Prints() const {
        std::string all;
        for (const std::string &p : client.prints) all += p;
        return all;
    }
};

TEST_F(SamplePlay, ThePlayerStandsOnTheFloorAtTheStartWithItsGun) {
    EXPECT_TRUE(client.clientdata.bits & CD_ON_GROUND);
    // The hall's floor is z = 0 and the player's feet are 24 below its origin.
    EXPECT_NEAR(player->v.origin[0], SAMPLE_START[0], 0.01f);
    EXPECT_NEAR(player->v.origin[1], SAMPLE_START[1], 0.01f);
    EXPECT_NEAR(player->v.origin[2], 24, 0.1f);
    EXPECT_EQ(client.clientdata.health, 100);
    EXPECT_EQ(client.clientdata.armor, 50);
    EXPECT_EQ(client.clientdata.current_ammo, 25);
    EXPECT_EQ(client.clientdata.weapon_model, SvEnv_SampleModelIndex(SAMPLE_GUN_MODEL));
    EXPECT_EQ(client.serverinfo.title, "The Sample Hall");
}

TEST_F(SamplePlay, WallsStopThePlayerAndTheClosedDoorToo) {
    // West into the hall's wall at x = 0.
    Steps(40, 320, 180);
    EXPECT_NEAR(player->v.origin[0], 16, 0.25f);
    EXPECT_EQ(player->v.velocity[0], 0);
    // North through the middle of the doorway: the door stands at y = 264
    // until the touch has it rising, so the player waits in front of it.
    Place(192, 200);
    Step(320, 90);
    Step(320, 90);
    Step(320, 90);
    EXPECT_LE(player->v.origin[1], 264 - 16 + 0.25f);
}

TEST_F(SamplePlay, TheDoorOpensWhenWalkedIntoAndLetsThePlayerThrough) {
    int door = FindClass("func_door");
    ASSERT_GT(door, 0);
    edict_t *d = EDICT_NUM(door);
    EXPECT_EQ(d->v.origin[2], 0);
    Place(192, 220);
    Steps(60, 320, 90);  // three seconds pushing north
    EXPECT_NE(out.find("door opening\n"), std::string::npos) << out;
    EXPECT_GT(player->v.origin[1], 300);  // in the gallery room behind the door
    EXPECT_GT(d->v.origin[2] + EDICT_NUM(door)->v.mins[2], 0);
    // Left alone the door comes back down and closes.
    Steps(120, 0, 90);
    EXPECT_NE(out.find("door closed\n"), std::string::npos) << out;
    EXPECT_EQ(d->v.origin[2], 0);
}

// The pool along the hall's south side: its floor at z = -72, the water up
// to z = -8 and the hall floor, 8 units higher, all round it.
TEST_F(SamplePlay, JumpHeldInThePoolSwimsUpAndOnlyTheEdgeLiftsThePlayerOut) {
    // Down in the middle of the pool, far from every edge: with nothing held
    // the player sinks; jump held brings it up to the surface and keeps it
    // there, and there is no edge to climb.
    VectorSet(player->v.origin, 128, 64, -40);
    VectorClear(player->v.velocity);
    SV_LinkEdict(player, 0);
    Steps(10, 0, 270);
    EXPECT_LT(player->v.origin[2], -40);
    EXPECT_EQ(player->v.water_level, 3);
    Steps(40, 0, 270, BUTTON_JUMP);
    EXPECT_GT(player->v.origin[2], -24);  // the eyes are out
    EXPECT_LT(player->v.origin[2], 0);    // the feet are still in
    EXPECT_EQ(PR_TruncToInt(player->v.flags) & FL_WATERJUMP, 0);
}

TEST_F(SamplePlay, FromDeepInThePoolForwardAndJumpLiftThePlayerOutOverTheEdge) {
    // Deep down, facing the pool's south wall: forward alone swims to the
    // wall and stays under water there.
    VectorSet(player->v.origin, 128, 64, -40);
    VectorClear(player->v.velocity);
    SV_LinkEdict(player, 0);
    Steps(20, 400, 270);
    EXPECT_NEAR(player->v.origin[1], 32, 0.5f);
    EXPECT_EQ(player->v.water_level, 3);
    EXPECT_EQ(PR_TruncToInt(player->v.flags) & FL_WATERJUMP, 0);

    // Jump held as well: up to the surface, where the wall's top is close
    // in front, and out over it within a few seconds.
    bool lifted = false;
    int frames = 0;
    for (; frames < 60 && !HasFailure(); frames++) {
        Step(400, 270, BUTTON_JUMP);
        lifted |= (PR_TruncToInt(player->v.flags) & FL_WATERJUMP) != 0;
        if (player->v.origin[2] > 23 && (PR_TruncToInt(player->v.flags) & FL_ONGROUND)) break;
    }
    EXPECT_TRUE(lifted);
    ASSERT_LT(frames, 60) << "still in the pool at y " << player->v.origin[1] << ", z " << player->v.origin[2];
    // On the strip of hall floor between the pool and the south wall, dry;
    // the press that lifted the player does not jump again as it lands.
    Steps(20, 400, 270, BUTTON_JUMP);
    EXPECT_NEAR(player->v.origin[2], 24, 0.1f);
    EXPECT_LT(player->v.origin[1], 32);
    EXPECT_TRUE(PR_TruncToInt(player->v.flags) & FL_ONGROUND);
    EXPECT_EQ(player->v.water_level, 0);
    EXPECT_EQ(PR_TruncToInt(player->v.flags) & FL_WATERJUMP, 0);
}

TEST_F(SamplePlay, TheGunSpendsAShellAShotAndThreeShotsBringTheDroneDown) {
    int drone_number = FindClass("monster_drone");
    ASSERT_GT(drone_number, 0);
    edict_t *drone = EDICT_NUM(drone_number);
    EXPECT_EQ(pr_global_struct->total_monsters, 1);
    EXPECT_EQ(drone->v.health, SAMPLE_DRONE_HEALTH);

    // A shot at the wall costs a shell and hurts nothing; the button held
    // down fires again only once the gun is ready.
    Step(0, SAMPLE_START_YAW, BUTTON_ATTACK);
    EXPECT_EQ(player->v.ammo_shells, 24);
    EXPECT_EQ(client.clientdata.current_ammo, 24);
    EXPECT_EQ(player->v.weapon_frame, 1);  // the kick
    Steps(2, 0, SAMPLE_START_YAW, BUTTON_ATTACK);
    EXPECT_EQ(player->v.ammo_shells, 24);
    Steps(10, 0, SAMPLE_START_YAW, BUTTON_ATTACK);
    EXPECT_EQ(player->v.ammo_shells, 23);
    Steps(12, 0, SAMPLE_START_YAW);
    EXPECT_EQ(player->v.weapon_frame, 0);

    // Face the drone from across the store room and hold the trigger.
    drone->v.next_think = 0;  // it stands still for the test
    VectorSet(drone->v.origin, 440, 176, 24);
    SV_LinkEdict(drone, 0);
    Place(320, 176);
    Step(0, 0, BUTTON_ATTACK);
    EXPECT_EQ(drone->v.health, SAMPLE_DRONE_HEALTH - SAMPLE_GUN_DAMAGE);
    for (int i = 0; i < 40 && !drone->free; i++) Step(0, 0, BUTTON_ATTACK);
    EXPECT_TRUE(drone->free);
    EXPECT_EQ(player->v.ammo_shells, 23 - 3);
    EXPECT_EQ(pr_global_struct->killed_monsters, 1);
    EXPECT_EQ(client.killed_monsters, 1);
    EXPECT_NE(Prints().find("The drone is down\n"), std::string::npos) << Prints();
}

TEST_F(SamplePlay, TheDroneTurnsOnAPlayerInSightClosesInAndStings) {
    edict_t *drone = DroneAt(440, 176);
    ASSERT_NE(drone, nullptr);
    Place(330, 176);
    Steps(20, 0, 0);
    EXPECT_EQ(drone->v.enemy, EDICT_TO_PROG(player));
    EXPECT_NEAR(drone->v.angles[1], 180, 1);  // turned round to face the player
    Steps(60, 0, 0);
    EXPECT_LT(drone->v.origin[0] - player->v.origin[0], SAMPLE_DRONE_REACH);
    EXPECT_NEAR(player->v.origin[0], 330, 1);  // the player stood its ground
    // Stings: a third of each is taken by the armour while it lasts.
    EXPECT_LT(player->v.health, 100);
    EXPECT_LT(player->v.armor_value, 50);
    EXPECT_EQ(client.clientdata.health, int(player->v.health));
    EXPECT_EQ(client.clientdata.armor, int(player->v.armor_value));
    ASSERT_FALSE(client.damages.empty());
    int stings = 0;
    for (const TestDamage &d : client.damages) {
        EXPECT_GT(d.from[0], player->v.origin[0]);  // from the east, where the drone is
        stings += d.taken == 4 && d.saved == 2;
    }
    EXPECT_GE(stings, 1);
}

TEST_F(SamplePlay, InGodModeTheDronesStingsTakeNothing) {
    edict_t *drone = DroneAt(440, 176);
    ASSERT_NE(drone, nullptr);
    Place(330, 176);
    Flag(FL_GODMODE, true);
    Steps(80, 0, 0);
    EXPECT_EQ(drone->v.enemy, EDICT_TO_PROG(player));
    EXPECT_LT(drone->v.origin[0] - player->v.origin[0], SAMPLE_DRONE_REACH);
    EXPECT_EQ(player->v.health, 100);
    EXPECT_EQ(player->v.armor_value, 50);
    EXPECT_TRUE(client.damages.empty());
}

TEST_F(SamplePlay, WithNotargetTheDroneLeavesThePlayerAlone) {
    // In plain sight it does not notice the player.
    edict_t *drone = DroneAt(440, 176);
    ASSERT_NE(drone, nullptr);
    Place(330, 176);
    Flag(FL_NOTARGET, true);
    Steps(40, 0, 0);
    EXPECT_EQ(drone->v.enemy, 0);
    // Noticed once notarget is off, and forgotten as soon as it is back on,
    // before the drone had its moment to turn and strike.
    Flag(FL_NOTARGET, false);
    for (int i = 0; i < 4 && !drone->v.enemy && !HasFailure(); i++) Step(0, 0);
    ASSERT_EQ(drone->v.enemy, EDICT_TO_PROG(player));
    Flag(FL_NOTARGET, true);
    Steps(4, 0, 0);
    EXPECT_EQ(drone->v.enemy, 0);
    Steps(60, 0, 0);
    EXPECT_EQ(drone->v.enemy, 0);
    EXPECT_EQ(player->v.health, 100);
    EXPECT_TRUE(client.damages.empty());
}

TEST_F(SamplePlay, FromAfarTheDroneSendsASlowFireball) {
    edict_t *drone = DroneAt(470, 176);
    ASSERT_NE(drone, nullptr);
    Place(300, 176);
    int bolt = -1;
    for (int i = 0; i < 60 && bolt < 0 && !HasFailure(); i++) {
        Step(0, 0);
        bolt = FindClass("drone_bolt");
    }
    ASSERT_GT(bolt, 0);
    edict_t *b = EDICT_NUM(bolt);
    EXPECT_NEAR(Length(b->v.velocity), SAMPLE_DRONE_BOLT_SPEED, 0.5f);
    EXPECT_LT(b->v.velocity[0], 0);  // westwards, at the player
    EXPECT_EQ(player->v.health, 100);
    for (int i = 0; i < 40 && !b->free && !HasFailure(); i++) Step(0, 0);
    EXPECT_TRUE(b->free);
    ASSERT_EQ(client.damages.size(), 1u);
    EXPECT_EQ(client.damages[0].taken + client.damages[0].saved, SAMPLE_DRONE_BOLT_DAMAGE);
    EXPECT_EQ(player->v.health, 100 - client.damages[0].taken);
}

TEST_F(SamplePlay, ADeadPlayerSeesTheDeadViewAndAFreshPressStartsTheLevelAgain) {
    ASSERT_NE(DroneAt(400, 176), nullptr);
    Place(340, 176);
    player->v.health = 1;
    player->v.armor_value = 0;
    for (int i = 0; i < 80 && player->v.health > 0 && !HasFailure(); i++) Step(0, 0);
    ASSERT_LE(player->v.health, 0);
    Steps(2, 0, 0);
    EXPECT_LE(client.clientdata.health, 0);
    EXPECT_EQ(client.clientdata.view_height, -8);
    EXPECT_NE(Prints().find(" was brought down by the drone\n"), std::string::npos) << Prints();
    ASSERT_FALSE(client.centerprints.empty());
    EXPECT_EQ(client.centerprints.back(), "Press fire or jump to try again");
    edict_t *drone = EDICT_NUM(FindClass("monster_drone"));
    EXPECT_EQ(drone->v.enemy, 0);  // it has lost interest

    // Fire held from before, through the moment after dying, starts nothing.
    Steps(30, 0, 0, BUTTON_ATTACK);
    RunCommands();
    EXPECT_LE(player->v.health, 0);
    EXPECT_EQ(out.find("player placed\n"), std::string::npos);

    // Let go, then a press of jump: the level starts again and the player
    // is back at the start, whole, with the drone at its post.
    Step(0, 0);
    Steps(2, 0, 0, BUTTON_JUMP);
    RunCommands();
    for (int i = 0; i < 10 && !HasFailure(); i++) Step(0, SAMPLE_START_YAW);
    slot = SvLevel_LoopbackSlot();
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->spawned);
    player = slot->edict;
    EXPECT_EQ(player->v.health, 100);
    EXPECT_NEAR(player->v.origin[0], SAMPLE_START[0], 0.01f);
    EXPECT_NEAR(player->v.origin[1], SAMPLE_START[1], 0.01f);
    EXPECT_EQ(client.clientdata.health, 100);
    EXPECT_EQ(client.clientdata.view_height, 22);
    int again = FindClass("monster_drone");
    ASSERT_GT(again, 0);
    EXPECT_EQ(EDICT_NUM(again)->v.health, SAMPLE_DRONE_HEALTH);
}

int SoundIndex(const char *name) {
    std::vector<std::string> sounds = SvEnv_SampleSounds();
    for (size_t i = 0; i < sounds.size(); i++)
        if (sounds[i] == name) return int(i) + 1;
    return 0;
}

int Heard(const TestClient &client, const char *name) {
    int n = 0;
    for (const TestSound &s : client.sounds) n += s.sound == SoundIndex(name);
    return n;
}

TEST_F(SamplePlay, FootstepsAreHeardWhileWalkingAndTheGunWhenItFires) {
    Steps(20, 0, SAMPLE_START_YAW);
    EXPECT_EQ(Heard(client, SAMPLE_STEP_SOUND), 0);  // standing still
    Steps(20, 320, 0);  // a second's walk east: a step every 0.4 s
    EXPECT_GE(Heard(client, SAMPLE_STEP_SOUND), 2);
    EXPECT_LE(Heard(client, SAMPLE_STEP_SOUND), 3);
    EXPECT_EQ(Heard(client, SAMPLE_GUN_SOUND), 0);
    Step(0, 0, BUTTON_ATTACK);
    EXPECT_EQ(Heard(client, SAMPLE_GUN_SOUND), 1);
}

TEST_F(SamplePlay, AnEmptyGunClicksAndFiresNothing) {
    player->v.ammo_shells = 0;
    Step(0, SAMPLE_START_YAW, BUTTON_ATTACK);
    EXPECT_EQ(player->v.ammo_shells, 0);
    EXPECT_EQ(player->v.weapon_frame, 0);
    EXPECT_EQ(Heard(client, SAMPLE_GUN_SOUND), 0);
    EXPECT_EQ(Heard(client, SAMPLE_EMPTY_SOUND), 1);
}

TEST_F(SamplePlay, PickUpsAreTakenOnceAndOnlyWhenOfUse) {
    int health_box = FindClass("item_health");
    ASSERT_GT(health_box, 0);
    // Full health and more: the box stays.
    player->v.health = 150;
    Place(EDICT_NUM(health_box)->v.origin[0], EDICT_NUM(health_box)->v.origin[1]);
    EXPECT_FALSE(EDICT_NUM(health_box)->free);
    EXPECT_EQ(player->v.health, 150);
    // Hurt: it gives 25 and is gone.
    player->v.health = 60;
    Steps(2, 0, 0);
    EXPECT_TRUE(EDICT_NUM(health_box)->free);
    EXPECT_EQ(player->v.health, 85);
    EXPECT_NE(Prints().find("first-aid box"), std::string::npos) << Prints();

    int shells = FindClass("item_shells");
    ASSERT_GT(shells, 0);
    Place(EDICT_NUM(shells)->v.origin[0], EDICT_NUM(shells)->v.origin[1]);
    EXPECT_TRUE(EDICT_NUM(shells)->free);
    EXPECT_EQ(player->v.ammo_shells, 25 + SAMPLE_SHELLS_BOX);
    EXPECT_EQ(client.clientdata.current_ammo, 25 + SAMPLE_SHELLS_BOX);
}

TEST_F(SamplePlay, TheExitPadChangesToTheSecondLevel) {
    int exit = FindClass("trigger_changelevel");
    ASSERT_GT(exit, 0);
    edict_t *e = EDICT_NUM(exit);
    // Standing on the pad on the gallery, 128 up.
    VectorSet(player->v.origin, (e->v.abs_mins[0] + e->v.abs_maxs[0]) / 2, (e->v.abs_mins[1] + e->v.abs_maxs[1]) / 2,
              128 + 2 + 25);
    SV_LinkEdict(player, 0);
    Steps(4, 0, 0);
    EXPECT_EQ(svs.changelevel_issued, 1);
    EXPECT_NE(Prints().find("found the exit\n"), std::string::npos) << Prints();
}

TEST_F(SamplePlay, MinutesOfPlayRaiseNoGameError) {
    // Walking, turning, jumping and shooting all over the hall for a minute
    // of game time (any run-time error of the program fails a frame).
    for (int i = 0; i < 1200 && !HasFailure(); i++) {
        const float angles[3] = {0, float((i * 7) % 360), 0};
        int buttons = i % 3 == 0 ? BUTTON_ATTACK : 0;
        client.Move(i % 50 < 40 ? 320 : -200, i % 17 < 4 ? 200 : 0, 0, angles, buttons);
        if (i % 90 == 0) player->v.button_jump = 1;
        testing::internal::CaptureStdout();
        bool completed = SvLevel_Frame(&client);
        std::string frame = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(completed) << frame;
        ASSERT_EQ(client.error, "");
    }
    EXPECT_TRUE(sv.active);
    // Still inside the level: above the lowest floor (the pool's) and
    // inside its bounds.
    EXPECT_GT(player->v.origin[2], -72);
    for (int k = 0; k < 2; k++) {
        EXPECT_GT(player->v.origin[k], sv.worldmodel->mins[k]);
        EXPECT_LT(player->v.origin[k], sv.worldmodel->maxs[k]);
    }
}

TEST(SampleLevels, BothLevelsSpawnWithTheirEntities) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame(), 1);
    for (const char *map : {"second", "start"}) {
        SCOPED_TRACE(map);
        ASSERT_TRUE(SvEnv_Spawn(map));
        EXPECT_GT(FindClass("trigger_changelevel"), 0);
        EXPECT_GT(FindClass("item_health"), 0);
        EXPECT_NE(sv.worldmodel->lightdata, nullptr);
        EXPECT_NE(sv.worldmodel->visibility, nullptr);
    }
}

}  // namespace
