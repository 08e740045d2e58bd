#include "platform/eglw.h"

// OpenGL ES 1.1: EGL_OPENGL_ES_BIT and client version 1.
const eglw_api_t eglwApi = {0x0001, 1};
