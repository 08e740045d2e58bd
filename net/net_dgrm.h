// The datagram driver: driver 1, the packet protocol for remote play.
#pragma once

#include "net/net.h"

int Datagram_Init();
void Datagram_Listen(int state);
void Datagram_SearchServers(int transmit);
ksocket_t *Datagram_Connect(const char *host);
ksocket_t *Datagram_AcceptNewConnection();
int Datagram_GetMessage(ksocket_t *sock);
int Datagram_SendMessage(ksocket_t *sock, const sizebuf_t *message);
int Datagram_SendUnreliableMessage(ksocket_t *sock, const sizebuf_t *message);
int Datagram_CanSendMessage(ksocket_t *sock);
int Datagram_CanSendUnreliableMessage(ksocket_t *sock);
void Datagram_Close(ksocket_t *sock);
void Datagram_Shutdown();
