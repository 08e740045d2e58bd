#include "client/chase.h"

// Placeholder: the chase camera arrives with the client; until then it is
// never active.
cvar_t chase_active{"chase_active", "0"};

void Chase_Init() {}
