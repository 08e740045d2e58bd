// The EGL wrapper: display, configuration, context and window surface.
#pragma once

int eglwInitialize();
void eglwFinalize();
