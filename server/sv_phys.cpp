#include "server/server.h"

// Placeholder: physics arrives with the server.
void SV_Physics() {}
