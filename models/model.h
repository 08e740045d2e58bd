// The model table shared by server and client.
#pragma once

#include "core/common.h"

void Mod_Init();
void Mod_ClearAll();
