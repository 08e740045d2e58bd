#include "server/server.h"

// Placeholder: message sending arrives with the server.
void SV_ClearDatagram() {}
void SV_SendClientMessages() {}
