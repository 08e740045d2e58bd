// Host commands on a hand-made level (sv_level): the host and client
// variables the commands read, and ways to run a command as the local
// console or as any client and to see what each side received.
#pragma once

#include <string>
#include <vector>

#include "support/sv_level.h"

// Once per process: the hand-made level's environment and the variables;
// "playdemo" prints "playdemo <name>" in place of the client's.
void HostEnv_Init();

// A running level of the program named "test" with maxclients slots in use
// (none taken).
void HostEnv_Level(const ProgsBuilder &builder, int maxclients = 1);

// Takes slot i as a spawned client with its entity in use.
client_slot_t *HostEnv_Occupy(int i, const char *name);

// Runs text through the command buffer as local commands; returns what the
// console printed.
std::string HostEnv_Run(const std::string &text);

// Runs one command line as client slot i sent it; returns what the server's
// console printed.
std::string HostEnv_ClientCommand(int i, const std::string &line);

// The svc_print texts in slot i's reliable message, which is then cleared.
std::vector<std::string> HostEnv_Prints(int i);

// A connected local client for forwarding: forwarded commands then land in
// cls.reliable_out, which this clears.
void HostEnv_ConnectClient();
// The forwarded string commands, each shown after a '|' for its opcode.
std::string HostEnv_Forwarded();
