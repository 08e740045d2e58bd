#include "server/server.h"

// Placeholder: player movement arrives with the server.
void SV_RunClients() {}
