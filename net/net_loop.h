// The loopback driver: driver 0, joining the client and the server of this
// process through a pair of connection records.
#pragma once

#include "net/net.h"

// Space taken in a receive buffer by one record: a 4-byte header (type,
// 16-bit little-endian length, a spare byte) and the data, rounded up to 4.
constexpr int LOOP_RECORD_HEADER = 4;
constexpr int LOOP_TYPE_RELIABLE = 1;
constexpr int LOOP_TYPE_UNRELIABLE = 2;

extern ksocket_t *loop_clientSocket;  // addressText "localhost"
extern ksocket_t *loop_serverSocket;  // addressText "LOCAL"
extern int loop_connectPending;       // connected, not yet accepted by the server

int Loop_Init();
void Loop_Listen(int state);
void Loop_SearchServers(int transmit);
ksocket_t *Loop_Connect(const char *host);
ksocket_t *Loop_AcceptNewConnection();
int Loop_GetMessage(ksocket_t *sock);
int Loop_SendMessage(ksocket_t *sock, const sizebuf_t *message);
int Loop_SendUnreliableMessage(ksocket_t *sock, const sizebuf_t *message);
int Loop_CanSendMessage(ksocket_t *sock);
int Loop_CanSendUnreliableMessage(ksocket_t *sock);
void Loop_Close(ksocket_t *sock);
void Loop_Shutdown();
