// The sample game: a small game directory made entirely by the project's own
// writers, used by README's run command and by end-to-end tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/bsp.h"
#include "lib/pictures.h"

// The 256-colour palette and the 64-level colour map of the sample game.
std::vector<uint8_t> SamplePalette();
std::vector<uint8_t> SampleColormap();

// The sample game's "gfx.wad": the character set and every picture lump,
// then the extra pictures.
std::vector<uint8_t> SampleWad(const std::vector<Picture> &extra = {});

// The sample game's "progs.dat": its map's spawn functions, a door that
// rises for a second once the level runs, and the client entry points.
std::vector<uint8_t> SampleProgs();

// "maps/start.bsp": a room with a pool, a sky ceiling and an animated wall;
// submodel 1 is a door in the far corner; the player starts at (64, 192, 24)
// facing 90 degrees.
BspMapSpec SampleMap();

constexpr const char *SAMPLE_PLAYER_MODEL = "progs/player.mdl";
constexpr const char *SAMPLE_DOOR_SOUND = "doors/slide.wav";  // under "sound/"
constexpr float SAMPLE_DOOR_SPEED = 24;  // units per second while the door rises

// Writes <dir>/vk1/pak0.pak (and anything loose the game needs). Returns false on an I/O error.
bool WriteSampleGame(const std::string &dir);
