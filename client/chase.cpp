#include "client/chase.h"

// Placeholder: the chase camera arrives with the client.
void Chase_Init() {}
