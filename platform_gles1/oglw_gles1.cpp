// The GL wrapper's OpenGL ES 1.1 side: the fixed-function pipeline is GL's
// own, so the state flush drives it directly and the matrix calls go to GL's
// stacks (with GL's depths and error rules).
#include "platform/oglw_state.h"

#include <EGL/egl.h>
#include <GLES/gl.h>

// Returning 0 reports success. With nothing built here, destroy has nothing to release, even after
// a creation that stopped early.
static int create(oglw_state_t *) { return 0; }
static void destroy(oglw_state_t *) {}
// Nothing is ever pending at the flush, because each matrix call below changes GL's own stack at
// once.
static void applyMatrices(oglw_state_t *) {}

static void applySmoothShading(oglw_state_t *, int on) { glShadeModel(on ? GL_SMOOTH : GL_FLAT); }

// The unit argument goes unused: GL_TEXTURE_2D is switched for whichever unit is active, so the
// right one must be selected beforehand.
static void applyTexturing(oglw_state_t *, int, int on) {
    if (on) glEnable(GL_TEXTURE_2D);
    else glDisable(GL_TEXTURE_2D);
}

static void applyTextureMode(oglw_state_t *, int, int mode) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
}

// Unlike the ES 2.0 shader this discards the fragments at or below the
// threshold, and switching the test on resets any comparison set since.
static void applyAlphaTest(oglw_state_t *, int on) {
    if (on) {
        glEnable(GL_ALPHA_TEST);
        // Faded pictures need the test off. With a limit of 180, a console background at 60 lines
        // has alpha 60 x 1.2 / 180 = 0.4, and every fragment would be dropped here.
        glAlphaFunc(GL_GREATER, 0.666f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
}

// GL stores the address, not the vertices, so this must run again whenever s->vertices moves. Each
// vertex holds four groups of four floats, hence the offsets 0, 16, 32 and 48.
static void attachVertexArray(oglw_state_t *s) {
    const char *base = (const char *)s->vertices;
    const GLsizei stride = GLsizei(sizeof(oglw_vertex_t));
    glVertexPointer(4, GL_FLOAT, stride, base);
    glEnableClientState(GL_VERTEX_ARRAY);
    glColorPointer(4, GL_FLOAT, stride, base + 16);
    glEnableClientState(GL_COLOR_ARRAY);
    // The client unit is separate from the active texture unit and decides which coordinate array
    // the next two calls affect. It is left at unit 0 afterwards.
    glClientActiveTexture(GL_TEXTURE0);
    glTexCoordPointer(4, GL_FLOAT, stride, base + 32);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE1);
    glTexCoordPointer(4, GL_FLOAT, stride, base + 48);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
}

// Slots 0 to 3 are position, colour, unit-0 and unit-1 coordinates. They must be filled in first:
// GL rejects a size of 0 and would keep pointing at the wrapper's vertices.
static void detachVertexArray(oglw_state_t *s) {
    const oglw_attribute_slot_t *slot = s->attributeSlots;
    glDisableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(slot[0].size, GLenum(slot[0].type), slot[0].stride, slot[0].pointer);
    glDisableClientState(GL_COLOR_ARRAY);
    glColorPointer(slot[1].size, GLenum(slot[1].type), slot[1].stride, slot[1].pointer);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(slot[2].size, GLenum(slot[2].type), slot[2].stride, slot[2].pointer);
    glClientActiveTexture(GL_TEXTURE1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(slot[3].size, GLenum(slot[3].type), slot[3].stride, slot[3].pointer);
    glClientActiveTexture(GL_TEXTURE0);
}

// Framebuffer objects are an extension here, reached through EGL; null when
// the context does not list it or lacks one of its functions.
template <typename F> static bool resolve(F *function, const char *name) {
    *function = reinterpret_cast<F>(eglGetProcAddress(name));
    return *function != nullptr;
}

static const oglw_framebuffer_api_t *framebufferApi() {
    // Static because oglwBeginOffscreen keeps the pointer until the target is released.
    static oglw_framebuffer_api_t api;
    // The list is checked first because eglGetProcAddress may return a non-null address for a
    // function the context does not support.
    if (!oglwHasExtension("GL_OES_framebuffer_object")) return nullptr;
    bool found = resolve(&api.genFramebuffers, "glGenFramebuffersOES") &&
                 resolve(&api.bindFramebuffer, "glBindFramebufferOES") &&
                 resolve(&api.deleteFramebuffers, "glDeleteFramebuffersOES") &&
                 resolve(&api.genRenderbuffers, "glGenRenderbuffersOES") &&
                 resolve(&api.bindRenderbuffer, "glBindRenderbufferOES") &&
                 resolve(&api.deleteRenderbuffers, "glDeleteRenderbuffersOES") &&
                 resolve(&api.renderbufferStorage, "glRenderbufferStorageOES") &&
                 resolve(&api.framebufferRenderbuffer, "glFramebufferRenderbufferOES") &&
                 resolve(&api.checkFramebufferStatus, "glCheckFramebufferStatusOES");
    // The chain stops at the first missing function, so the table may be half filled; null keeps
    // it from being used.
    return found ? &api : nullptr;
}

// Entries are matched by position, and several share a signature, so swapping applyTexturing with
// applyTextureMode, say, would still compile.
const oglw_backend_t oglwBackend = {create,         destroy,          applyMatrices,
                                    applySmoothShading, applyTexturing, applyTextureMode,
                                    applyAlphaTest, attachVertexArray, detachVertexArray,
                                    framebufferApi};

// This bypasses the state record, so an alpha test enable still waiting for the flush would
// overwrite it.
void oglwSetAlphaFunc(int32_t comparison, float reference) {
    if (oglwState) glAlphaFunc(GLenum(comparison), reference);
}

void oglwSetPointSize(float size) {
    if (oglwState) glPointSize(size);
}

// ------------------------------------------------------------ matrix stacks

void oglwMatrixMode(int32_t mode) {
    if (oglwState) glMatrixMode(GLenum(mode));
}

// Pushing onto a full stack, or popping the last matrix, only sets a GL error and leaves the stack
// as it was.
void oglwPushMatrix() {
    if (oglwState) glPushMatrix();
}

void oglwPopMatrix() {
    if (oglwState) glPopMatrix();
}

// GL keeps the stacks: pop each down to the matrix it started with.
static void popToBottom(GLenum mode, GLenum depthQuery) {
    glMatrixMode(mode);
    GLint depth = 1;
    glGetIntegerv(depthQuery, &depth);
    // The depth counts the bottom matrix too: 3 means two pops. If the query fails, the initial 1
    // means none.
    for (; depth > 1; depth--) glPopMatrix();
}

// The bottom matrices keep their values, and model-view is left as the current mode.
void oglwResetMatrixStacks() {
    if (!oglwState) return;
    popToBottom(GL_PROJECTION, GL_PROJECTION_STACK_DEPTH);
    popToBottom(GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH);
}

void oglwLoadIdentity() {
    if (oglwState) glLoadIdentity();
}

void oglwLoadMatrix(const float *matrix) {
    if (oglwState) glLoadMatrixf(matrix);
}

void oglwGetMatrix(int32_t mode, float *out) {
    if (!oglwState) {
        // Without a wrapper the caller still gets an identity: elements 0, 5, 10 and 15 are the
        // diagonal.
        for (int i = 0; i < 16; i++) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        return;
    }
    // Any mode other than GL_PROJECTION yields the model-view matrix. The layout is the one
    // oglwLoadMatrix takes.
    glGetFloatv(mode == GL_PROJECTION ? GL_PROJECTION_MATRIX : GL_MODELVIEW_MATRIX, out);
}

// Multiplies the current matrix rather than replacing it, so load the identity first for a plain
// projection. GL rejects near or far values that are not positive.
void oglwFrustum(float left, float right, float bottom, float top, float nearValue, float farValue) {
    if (oglwState) glFrustumf(left, right, bottom, top, nearValue, farValue);
}

void oglwOrtho(float left, float right, float bottom, float top, float nearValue, float farValue) {
    if (oglwState) glOrthof(left, right, bottom, top, nearValue, farValue);
}

// The latest call reaches the points first: translating by 10 and then scaling by 2 takes x = 1 to
// 12, not 22.
void oglwTranslate(float x, float y, float z) {
    if (oglwState) glTranslatef(x, y, z);
}

void oglwScale(float x, float y, float z) {
    if (oglwState) glScalef(x, y, z);
}

// The angle is in degrees: 90 about z turns the x axis onto the y axis.
void oglwRotate(float angle, float x, float y, float z) {
    if (oglwState) glRotatef(angle, x, y, z);
}
