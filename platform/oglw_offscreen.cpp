// The GL wrapper's off-screen target, shared by both programs: one
// framebuffer object with renderbuffers for colour and for depth (with
// stencil where the GL packs the two). How the framebuffer functions are
// reached is the back end's.
#include "platform/oglw_state.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>

// The target in place; api is null while there is none.
static struct {
    const oglw_framebuffer_api_t *api;
    GLuint framebuffer, colour, depth;
} offscreen;

int oglwHasExtension(const char *name) {
    const char *list = (const char *)glGetString(GL_EXTENSIONS);
    size_t length = strlen(name);
    if (!list || !length) return 0;
    for (const char *p = strstr(list, name); p; p = strstr(p + length, name))
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == 0)) return 1;
    return 0;
}

static GLuint makeRenderbuffer(const oglw_framebuffer_api_t *api, GLenum format, GLsizei width, GLsizei height) {
    GLuint name = 0;
    api->genRenderbuffers(1, &name);
    api->bindRenderbuffer(GL_RENDERBUFFER, name);
    api->renderbufferStorage(GL_RENDERBUFFER, format, width, height);
    return name;
}

static void release() {
    const oglw_framebuffer_api_t *api = offscreen.api;
    api->bindFramebuffer(GL_FRAMEBUFFER, 0);
    api->bindRenderbuffer(GL_RENDERBUFFER, 0);
    if (offscreen.framebuffer) api->deleteFramebuffers(1, &offscreen.framebuffer);
    if (offscreen.colour) api->deleteRenderbuffers(1, &offscreen.colour);
    if (offscreen.depth) api->deleteRenderbuffers(1, &offscreen.depth);
    offscreen = {};
}

// New renderbuffers hold undefined values; the clear puts back the caller's
// clear values and the depth mask the wrapper last applied.
static void clearTarget(const oglw_state_t *s) {
    GLfloat colour[4], depth;
    GLint stencil;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &stencil);
    glClearColor(0, 0, 0, 0);
    glClearDepthf(1);
    glClearStencil(0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDepthMask(s->depthWriteApplied ? GL_TRUE : GL_FALSE);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClearDepthf(depth);
    glClearStencil(stencil);
}

int oglwBeginOffscreen(int32_t width, int32_t height, uint8_t *hasStencil) {
    *hasStencil = 0;
    const oglw_state_t *s = oglwState;
    if (!s || offscreen.api || width < 1 || height < 1) return 1;
    const oglw_framebuffer_api_t *api = oglwBackend.framebufferApi();
    // Colour of fewer than 8 bits a channel would read back otherwise than the window.
    if (!api || !oglwHasExtension("GL_OES_rgb8_rgba8")) return 1;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (largest < width || largest < height) return 1;

    offscreen.api = api;
    int packed = oglwHasExtension("GL_OES_packed_depth_stencil");
    offscreen.colour = makeRenderbuffer(api, GL_RGBA8_OES, width, height);
    offscreen.depth = makeRenderbuffer(api, packed ? GL_DEPTH24_STENCIL8_OES : GL_DEPTH_COMPONENT16, width, height);
    api->bindRenderbuffer(GL_RENDERBUFFER, 0);
    api->genFramebuffers(1, &offscreen.framebuffer);
    api->bindFramebuffer(GL_FRAMEBUFFER, offscreen.framebuffer);
    api->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, offscreen.colour);
    api->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, offscreen.depth);
    if (packed) api->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, offscreen.depth);
    // A storage the GL could not give leaves an attachment incomplete.
    if (api->checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        release();
        return 1;
    }
    clearTarget(s);
    *hasStencil = uint8_t(packed);
    return 0;
}

void oglwEndOffscreen() {
    if (offscreen.api) release();
}
