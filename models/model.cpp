#include "models/model.h"

// Placeholder: the model table arrives with the loaders.
void Mod_Init() {}
void Mod_ClearAll() {}

// Placeholder: no level can be loaded yet, so there is no leaf to find.
bsp_leaf_t *Mod_PointInLeaf(const float *, model_t *) { return nullptr; }
