#include "sound/cdaudio.h"

// Placeholder: the "cd" command arrives with the host commands.
void CDAudio_Init() {}
void CDAudio_Update() {}
void CDAudio_Shutdown() {}
