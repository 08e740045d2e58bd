#include "net/net.h"

// Placeholder: the network layer arrives later.
sizebuf_t net_message;
int net_activeconnections;
int net_recording;

void NET_Init() {}
void NET_Shutdown() {}
void NET_Poll() {}
