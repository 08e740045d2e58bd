// The game program: loader and look-ups.
#pragma once

#include "core/common.h"

void PR_Init();
