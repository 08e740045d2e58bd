#include "server/progs.h"

// Placeholder: the game program loader arrives with the VM.
void PR_Init() {}
