// The "cd" command, which parses its words and plays nothing.
#pragma once

#include "core/common.h"

void CDAudio_Init();
void CDAudio_Update();
void CDAudio_Shutdown();
void CDAudio_Play(byte track, int looping);
void CDAudio_Pause();
void CDAudio_Resume();
