// Brings the network layer up in a test process on top of the core services,
// with the server and client records the layer reads set as a host would.
#pragma once

#include <string>
#include <vector>

#include "client/client.h"
#include "net/net.h"
#include "server/server.h"

struct NetEnvOptions {
    std::vector<std::string> args = {};  // words after the program name
    bool dedicated = false;
    int maxclients = 1;
    int maxclientslimit = 4;
};

// Core, the host variables the network commands touch, svs and cls, then NET_Init.
void NetEnv_Init(const NetEnvOptions &options = {});

// A message buffer of its own storage, filled with `length` bytes of a
// pattern that starts at `seed`.
struct TestMessage {
    sizebuf_t buf;
    std::vector<unsigned char> storage;
};
TestMessage NetEnv_Message(int length, int seed = 0);

std::string NetEnv_MessageText();  // the bytes now in net_message

int NetEnv_FreeCount();  // records on the free list
int NetEnv_ActiveCount();

void NetEnv_Sleep(double seconds);

// Runs NET_Poll until the running search has ended; returns what it printed.
std::string NetEnv_FinishSearch();
