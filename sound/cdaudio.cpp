#include "sound/cdaudio.h"

// Placeholder: the "cd" command arrives with the host commands.
void CDAudio_Init() {}
void CDAudio_Update() {}
void CDAudio_Shutdown() {}

// Placeholder: the CD-audio entry points arrive with the "cd" command; they play nothing.
void CDAudio_Play(byte, int) {}
void CDAudio_Pause() {}
void CDAudio_Resume() {}
