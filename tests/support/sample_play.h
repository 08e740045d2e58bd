// Playing the sample game on the real programs: scripts of the lines the key
// handler queues for the keys a player presses, through the bindings the
// game ships, and the player's state read back from the program's prints.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "support/engine_run.h"

// A file of the sample game as text; "" when the game has no such file.
std::string SampleGameText(const std::string &name);

// default.cfg's "bind KEY \"command\"" lines, by key name.
using Bindings = std::map<std::string, std::string>;
Bindings ShippedBindings();

// What the key handler queues when the named key, bound to a "+command",
// goes down ("+command KEYNUM") or up ("-command KEYNUM"). A key without
// such a binding fails the test.
std::string KeyEvent(const Bindings &bindings, const char *key, bool down);

// The key pressed, held for n frames and let go.
std::string HoldKey(const Bindings &bindings, const char *key, int frames);

// n frames, with the player printed ("edict 1") after every `every` of them.
std::string WatchPlayer(int frames, int every);

// One "edict 1" print. The print leaves out fields that are zero, and so
// does this record.
struct PlayerDump {
    size_t at = 0;  // where the print starts in the output
    float origin[3] = {0, 0, 0};
    int flags = 0, water_level = 0;
    int ground = 0;  // the entity stood on; 0 for the world, or in the air
};

std::vector<PlayerDump> PlayerDumps(const std::string &out);

// Writes a script for "exec NAME" into the game directory under
// scratch/game. One too long for the command buffer goes into a chain of
// files, each running the next as its last line. False on an I/O error.
bool WriteGameScript(const ScratchDir &scratch, const std::string &name, const std::string &text);

// Runs the program on the sample game under scratch/game in a 320 x 240
// window, with args after the game's own.
EngineResult RunSampleGame(const ScratchDir &scratch, const std::string &program,
                           const std::vector<std::string> &args = {}, EngineOptions options = EngineOptions());
