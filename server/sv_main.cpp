#include "server/server.h"

// Placeholder: level spawning arrives with the server.
server_t sv;
server_persistent_t svs;
client_slot_t *host_client;
edict_t *sv_player;

void SV_Init() {}
void SV_CheckForNewClients() {}
