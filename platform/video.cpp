#include "platform/video.h"

vid_t vid;

// Placeholder: video arrives with the platform layer.
void VID_Init(byte *) {}
void VID_Shutdown() {}
