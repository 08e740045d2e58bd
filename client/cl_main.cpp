#include "client/client.h"

// Placeholder: the client proper arrives later; the host needs its records now.
client_persistent_t cls;
client_level_t cl;

void CL_Init() {}
void CL_Disconnect() {}
void CL_WriteToServer() {}
void CL_ReadFromServer() {}
void CL_PlayNextStartDemo() {}
