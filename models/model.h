// The model table shared by server and client.
#pragma once

#include "core/common.h"

void Mod_Init();
void Mod_ClearAll();

struct model_t;

// Placeholder: only the leaf fields that sound reads, until the BSP loader
// brings the full record.
struct bsp_leaf_t {
    int contents;
    byte ambient_levels[4];  // loudness of each ambient effect here, 0..255
};

bsp_leaf_t *Mod_PointInLeaf(const float point[3], model_t *model);
