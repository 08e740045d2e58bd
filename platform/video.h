// The video entry points.
#pragma once

#include "core/common.h"

void VID_Init(byte *palette);
void VID_Shutdown();
