// A server brought up inside a test process over a game directory the test
// writes: the core, file system, host variables and commands, the game VM,
// models, network and server as Host_Init starts them, with Host_Error caught
// at an abort point of the test's own (the host is not dedicated, so an
// error returns instead of exiting).
#pragma once

#include <string>
#include <vector>

#include "lib/bsp.h"
#include "lib/progs_builder.h"
#include "support/core_start.h"

struct SvEnvGame {
    std::vector<uint8_t> progs;                                    // "progs.dat"
    std::vector<std::pair<std::string, BspMapSpec>> maps;          // "maps/<name>.bsp"
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // any other file
    bool player_model = true;                                      // "progs/player.mdl"
};

// The sample game's program and its map "start", with the player model.
SvEnvGame SvEnv_SampleGame();

// The model and sound precache lists the sample game's "start" leaves (from
// slot 1 on): the level, its inline models, then what its program precaches.
std::vector<std::string> SvEnv_SampleModels();
std::vector<std::string> SvEnv_SampleSounds();
// A name's slot in the sample level's model list.
int SvEnv_SampleModelIndex(const std::string &name);

// Writes the game as loose files into a game directory.
void SvEnv_WriteGame(const std::string &dir, const SvEnvGame &game);

// Writes the game as loose files under scratch's vk1 and brings the server
// up over it with maxclients slots ("-listen"); once per process.
void SvEnv_Init(CoreScratch &scratch, const SvEnvGame &game, int maxclients = 1);

// Runs SV_SpawnServer(map); false when a Host_Error ended it. What the
// console printed meanwhile is appended to *output when given.
bool SvEnv_Spawn(const std::string &map, std::string *output = nullptr);

// Runs console text through the command buffer and returns what it printed;
// a Host_Error ends the text early.
std::string SvEnv_Command(const std::string &text);

