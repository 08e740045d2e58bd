// A hand-made level inside a test process: the core, the network layer with its
// loopback driver, the host commands and a level built around a test's own
// game program, with client slots taken the way a level's clients are.
#pragma once

#include <string>

#include "lib/progs_builder.h"
#include "server/edict.h"
#include "server/server.h"
#include "support/core_start.h"
#include "support/test_client.h"

// Core, network (svs with maxclientslimit slots), host commands and the VM;
// once per process. host_initialized is set afterwards, so Host_Error jumps
// back to the abort point of the test's own.
void SvLevel_Init(int maxclientslimit = 4);

// A running level of the program with maxclients slots in use: entity
// records, the three message buffers, each slot's entity; active, running.
void SvLevel_Level(const ProgsBuilder &builder, int maxclients = 1);

// Takes a pending loopback connection into the first free slot, as a new
// client is taken, and returns the slot (null when none was pending).
client_slot_t *SvLevel_Accept();

// Takes slot i as a client without a connection (for the clients beside
// the loopback one): active, named, with its reliable message ready.
client_slot_t *SvLevel_Occupy(int i, const char *name);

// Connects a test client and runs server frames (which take the connection
// and run the signon commands), pumping the client in between, until its
// slot has spawned or `frames` ran out. True when signed on. Works for any
// running level whose server takes new connections itself.
bool SvLevel_SignOn(TestClient *client, int frames = 10);

// The slot that holds the loopback connection, or null.
client_slot_t *SvLevel_LoopbackSlot();

// The sample game's level "start" with maxclients slots and a test client
// signed on through the loopback; *slot is its slot. Fails the test (check
// with ASSERT_NO_FATAL_FAILURE) when any step does not come through.
void SvLevel_JoinSampleStart(CoreScratch &scratch, TestClient *client, client_slot_t **slot, int maxclients = 1);

// The number of the first entity in use with this model name, or -1.
int SvLevel_FindModel(const char *model);

// One server frame (the host's server tick), then the client reads what it
// was sent. False when a Host_Error ended the frame.
bool SvLevel_Frame(TestClient *client = nullptr, double frametime = 0.05);

// Runs body with an abort point armed; false when a Host_Error ended it.
// Console output meanwhile is appended to *output when given.
bool SvLevel_Catch(void (*body)(void *), void *context, std::string *output = nullptr);
