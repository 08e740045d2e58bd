#include "server/server.h"

// The frame's shared events start empty in every server frame.
void SV_ClearDatagram() { SZ_Clear(&sv.datagram); }

// Placeholder: message sending arrives with the server's message writers.
void SV_SendClientMessages() {}
// Placeholder: sounds and particles of the frame are not written yet.
void SV_StartSound(edict_t *, int, const char *, int, float) {}
void SV_StartParticle(const float *, const float *, int, int) {}
