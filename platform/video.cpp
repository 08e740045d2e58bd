#include "platform/video.h"

// Placeholder: video arrives with the platform layer.
void VID_Init(byte *) {}
void VID_Shutdown() {}
