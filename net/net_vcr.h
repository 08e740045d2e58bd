// Recording and playback of network traffic ("korva.vcr").
#pragma once

#include "net/net.h"

struct host_parms_t;

constexpr int VCR_SIGNATURE = 0x56435231;  // the bytes "1RCV"

enum vcr_op_t {
    VCROP_ACCEPT = 1,
    VCROP_GETMESSAGE = 2,
    VCROP_SEND = 3,
    VCROP_CANSEND = 4,
};

extern int vcrFile;  // the traffic file's handle, -1 when none is open

void Host_InitVCR(host_parms_t *parms);

// Recording hooks of the layer, each written after the driver call.
void VCR_RecordAccept(const ksocket_t *sock);  // sock null: nobody connected
void VCR_RecordGetMessage(const ksocket_t *sock, int result);
void VCR_RecordSend(const ksocket_t *sock, int result);
void VCR_RecordCanSend(const ksocket_t *sock, int result);

// The playback driver's Init: takes over driver 0.
int VCR_Init();
