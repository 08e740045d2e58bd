#include "platform/eglw.h"

// Placeholder: the OpenGL ES 1.1 context arrives with its back end.
int eglwInitialize() { return 0; }
void eglwFinalize() {}
