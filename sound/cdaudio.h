// The "cd" command, which parses its words and plays nothing.
#pragma once

void CDAudio_Init();
void CDAudio_Update();
void CDAudio_Shutdown();
