#include "platform/eglw.h"

// OpenGL ES 2.0: EGL_OPENGL_ES2_BIT and client version 2.
const eglw_api_t eglwApi = {0x0004, 2};
