// The menu system.
#pragma once

void M_Init();
