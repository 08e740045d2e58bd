#include "ui/sbar.h"

// Placeholder: the status bar arrives later.
void Sbar_Init() {}
