#include "platform/eglw.h"

// Placeholder: the OpenGL ES 2.0 context arrives with the platform layer.
int eglwInitialize() { return 0; }
void eglwFinalize() {}
