// Recording and playback of network traffic ("korva.vcr").
#pragma once

struct host_parms_t;

extern int vcrFile;  // the traffic file's handle, -1 when none is open

void Host_InitVCR(host_parms_t *parms);
