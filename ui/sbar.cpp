#include "ui/sbar.h"

// Placeholder: the status bar arrives later.
void Sbar_Init() {}

// Placeholder: the status bar redraws every frame until it arrives.
void Sbar_Changed() {}
