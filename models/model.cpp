#include "models/model.h"

// Placeholder: the model table arrives with the loaders.
void Mod_Init() {}
void Mod_ClearAll() {}
