#include "net/net_vcr.h"

// Placeholder: traffic recording arrives with the datagram driver.
int vcrFile = -1;

void Host_InitVCR(host_parms_t *) {}
