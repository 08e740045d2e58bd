// The CD music player's interface, kept so that the client, the host and
// scripts written for a player keep working; nothing is ever played.
#pragma once

#include "core/common.h"

// Registers the "cd" command; returns 0.
int CDAudio_Init();
void CDAudio_Play(byte track, int looping);
void CDAudio_Stop();
void CDAudio_Pause();
void CDAudio_Resume();
void CDAudio_Update();
void CDAudio_Shutdown();
