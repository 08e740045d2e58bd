// The "cd" command and the music entry points, all without effect.
#include "sound/cdaudio.h"

#include "core/cmd.h"

// The words a music player's "cd" command knows. They are recognised and
// ignored, as is any other word.
static const char *const cd_words[] = {"on", "off", "play", "loop", "stop", "pause", "resume", "eject", "info"};

static void CDAudio_Command_f() {
    if (Cmd_Argc() < 2) return;
    const char *word = Cmd_Argv(1);
    for (const char *known : cd_words) {
        if (K_strcasecmp(word, known)) continue;
        if (!K_strcasecmp(word, "play") || !K_strcasecmp(word, "loop"))
            CDAudio_Play(byte(K_atoi(Cmd_Argv(2))), !K_strcasecmp(word, "loop"));
        return;
    }
}

int CDAudio_Init() {
    Cmd_AddCommand("cd", CDAudio_Command_f);
    return 0;
}

void CDAudio_Play(byte, int) {}
void CDAudio_Stop() {}
void CDAudio_Pause() {}
void CDAudio_Resume() {}
void CDAudio_Update() {}
void CDAudio_Shutdown() {}
