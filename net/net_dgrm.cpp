#include "net/net_dgrm.h"

// Placeholder: the datagram transport and its control protocol arrive later;
// until then the driver declines to start, so it is never called.
int Datagram_Init() { return -1; }
void Datagram_Listen(int) {}
void Datagram_SearchServers(int) {}
ksocket_t *Datagram_Connect(const char *) { return nullptr; }
ksocket_t *Datagram_AcceptNewConnection() { return nullptr; }
int Datagram_GetMessage(ksocket_t *) { return -1; }
int Datagram_SendMessage(ksocket_t *, const sizebuf_t *) { return -1; }
int Datagram_SendUnreliableMessage(ksocket_t *, const sizebuf_t *) { return -1; }
int Datagram_CanSendMessage(ksocket_t *) { return 0; }
int Datagram_CanSendUnreliableMessage(ksocket_t *) { return 1; }
void Datagram_Close(ksocket_t *) {}
void Datagram_Shutdown() {}
