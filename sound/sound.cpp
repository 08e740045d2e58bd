#include "sound/sound.h"

// Placeholder: sound arrives later.
void S_Init() {}
void S_Shutdown() {}
void S_Update(const vec3_t, const vec3_t, const vec3_t, const vec3_t) {}
void S_LocalSound(const char *) {}
