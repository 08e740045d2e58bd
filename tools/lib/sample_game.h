// The sample game: a small game directory made entirely by the project's own
// writers, used by README's run command and by end-to-end tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lib/bsp.h"
#include "lib/pictures.h"

// The 256-colour palette and the 64-level colour map of the sample game.
std::vector<uint8_t> SamplePalette();
std::vector<uint8_t> SampleColormap();

// The sample game's "gfx.wad": the character set and every picture lump,
// then the extra pictures.
std::vector<uint8_t> SampleWad(const std::vector<Picture> &extra = {});

// The sample game's "progs.dat": spawn functions for its levels' entities
// (doors and lifts that rise when touched, the exit to the next level,
// first-aid and shell boxes, lamps, a drone that hunts the player and can
// be shot), the player's jumping, gun, footsteps, death and fresh start,
// and the client entry points.
std::vector<uint8_t> SampleProgs();

// "maps/start.bsp", The Sample Hall: the hall with its pool under the sky
// (inside (0,0,0)-(256,256,160); the player starts at SAMPLE_START facing
// SAMPLE_START_YAW), the door north of it (submodel 1, in the doorway
// (160,256)-(224,288)) to the gallery room with stairs and a lift
// (submodel 2) up to the gallery and the exit pad (trigger, submodel 3, to
// "second"), and the store room east of the hall with the first-aid box,
// a box of shells and the drone. Entities in order: worldspawn, the player
// start, the door, the lift, the exit, then the items, the drone and lamps.
BspMapSpec SampleMap();
// "maps/second.bsp", The Far Room: one room with four pillars, a first-aid
// box and the exit back to "start" (submodel 1).
BspMapSpec SampleSecondMap();

constexpr float SAMPLE_START[3] = {64, 192, 24};
constexpr float SAMPLE_START_YAW = 45;  // a whole number of the 256 steps angles are sent in

constexpr const char *SAMPLE_PLAYER_MODEL = "progs/player.mdl";
constexpr const char *SAMPLE_GUN_MODEL = "progs/v_gun.mdl";  // the player's view of the gun
constexpr const char *SAMPLE_HEALTH_MODEL = "progs/health.mdl";
constexpr const char *SAMPLE_SHELLS_MODEL = "progs/shells.mdl";
constexpr const char *SAMPLE_DRONE_MODEL = "progs/drone.mdl";
constexpr const char *SAMPLE_LAMP_SPRITE = "progs/lamp.spr";
// Everything the world's spawn function precaches, in that order; the
// model table holds the level and its inline models ahead of these.
constexpr const char *SAMPLE_MODELS[] = {SAMPLE_PLAYER_MODEL, SAMPLE_GUN_MODEL,   SAMPLE_HEALTH_MODEL,
                                         SAMPLE_SHELLS_MODEL, SAMPLE_DRONE_MODEL, SAMPLE_LAMP_SPRITE};

// Sounds, under "sound/".
constexpr const char *SAMPLE_DOOR_SOUND = "doors/slide.wav";
constexpr const char *SAMPLE_LIFT_SOUND = "plats/lift.wav";
constexpr const char *SAMPLE_HEALTH_SOUND = "items/health1.wav";
constexpr const char *SAMPLE_AMMO_SOUND = "items/ammo.wav";
constexpr const char *SAMPLE_GUN_SOUND = "weapons/gun.wav";
constexpr const char *SAMPLE_EMPTY_SOUND = "weapons/empty.wav";
constexpr const char *SAMPLE_STEP_SOUND = "player/step.wav";
constexpr const char *SAMPLE_DRONE_PAIN_SOUND = "drone/pain.wav";
constexpr const char *SAMPLE_DRONE_DEATH_SOUND = "drone/death.wav";
constexpr const char *SAMPLE_SOUNDS[] = {SAMPLE_DOOR_SOUND,       SAMPLE_LIFT_SOUND,        SAMPLE_HEALTH_SOUND,
                                         SAMPLE_AMMO_SOUND,       SAMPLE_GUN_SOUND,         SAMPLE_EMPTY_SOUND,
                                         SAMPLE_STEP_SOUND,       SAMPLE_DRONE_PAIN_SOUND,  SAMPLE_DRONE_DEATH_SOUND};

constexpr float SAMPLE_DOOR_SPEED = 100;  // units per second while the door moves
constexpr float SAMPLE_DOOR_TRAVEL = 104;
constexpr float SAMPLE_LIFT_SPEED = 80;
constexpr float SAMPLE_LIFT_TRAVEL = 120;
constexpr float SAMPLE_GUN_DAMAGE = 20;    // per shot, one shell each
constexpr float SAMPLE_GUN_DELAY = 0.5f;   // seconds between shots
constexpr float SAMPLE_DRONE_HEALTH = 50;
// The drone goes for a player in its sight: a sting when within reach, a
// slow fireball from up to 512 units away. The player's 100 health and 50
// armour outlast it for a good while.
constexpr float SAMPLE_DRONE_SPEED = 60;  // units per second while closing in
constexpr float SAMPLE_DRONE_REACH = 56;  // from its origin to the player's
constexpr float SAMPLE_DRONE_STING_DAMAGE = 6;
constexpr float SAMPLE_DRONE_STING_DELAY = 1;
constexpr float SAMPLE_DRONE_BOLT_DAMAGE = 8;
constexpr float SAMPLE_DRONE_BOLT_SPEED = 180;
constexpr float SAMPLE_DRONE_BOLT_DELAY = 3;
constexpr float SAMPLE_SHELLS_BOX = 20;

// Every file of the sample game, by its path in the game directory.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleGameFiles();

// Writes <dir>/vk1/pak0.pak (and anything loose the game needs). Returns false on an I/O error.
bool WriteSampleGame(const std::string &dir);
