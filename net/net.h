// The network layer: connections, the driver table and message delivery.
#pragma once

#include "core/common.h"
#include "core/msg.h"

constexpr int NET_MAXMESSAGE = 8192;

struct ksocket_t;

extern sizebuf_t net_message;
extern int net_activeconnections;
extern int net_recording;  // "-record": the traffic file is being written

void NET_Init();
void NET_Shutdown();
void NET_Poll();
