// A scratch game directory with the file system and the model table up, for
// loading maps, meshes and sprites written by the project's own writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/core_start.h"

struct model_t;

struct ModelScratch : CoreScratch {
    // The file system over base()/vk1 and Mod_Init; once per process.
    ModelScratch();
    // Writes a loose file into the game directory (name like "maps/x.bsp").
    void Put(const std::string &name, const std::vector<uint8_t> &bytes);
    // Writes the file and loads it with Mod_ForName (crash set).
    model_t *Load(const std::string &name, const std::vector<uint8_t> &bytes);
};

// A load made the way a game makes it, with the host up and a client, so
// that Host_Error ends only the game.
struct CaughtLoad {
    bool ended = false;   // a Host_Error cut the load short
    std::string printed;  // what the console printed meanwhile
};
CaughtLoad ModelEnv_CatchLoad(const std::string &name, int crash = 1);

// True when the record holds nothing of a load: unloaded, without a pointer
// into the hunk or a cache block, with no frames, kind or box left over.
bool ModelEnv_HoldsNothing(const model_t *m);

// Loads name (a file already written) as a game would and checks that the
// game ended with "Host_Error: " + message and that nothing of the load is
// left: the record holds nothing, no other record was added, and the hunk
// is back where the load began.
void ModelEnv_ExpectRefused(const std::string &name, const std::string &message);

// How a load of damaged data in a child process ended.
struct ChildResult {
    bool exited = false;  // false: killed by a signal
    int status = -1;      // exit status when exited
    std::string err;      // what the child wrote to standard error
};

// Runs fn in a forked child with standard error captured; the child exits 0
// when fn returns.
ChildResult RunInChild(void (*fn)(const char *arg), const char *arg);

// Small deterministic damage for loader fuzzing: n random edits of bytes and
// little-endian words (with values that tend to break counts and indices).
std::vector<uint8_t> Damage(const std::vector<uint8_t> &file, uint32_t seed, int edits);
