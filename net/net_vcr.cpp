#include "net/net_vcr.h"

// Placeholder: traffic recording and playback arrive with the datagram driver.
int vcrFile = -1;

void Host_InitVCR(host_parms_t *) {}

void VCR_RecordAccept(const ksocket_t *) {}
void VCR_RecordGetMessage(const ksocket_t *, int) {}
void VCR_RecordSend(const ksocket_t *, int) {}
void VCR_RecordCanSend(const ksocket_t *, int) {}

int VCR_Init() { return -1; }
