// The GL wrapper: the fixed-function pipeline the renderer is written against
// (texture units, blending, alpha test, depth and stencil tests, shading,
// matrix stacks, immediate-style vertex batches). Setters only record a
// request; oglwEnd applies what changed just before it draws. The "Forced"
// calls act at once, for texture uploads.
//
// Arguments take the GL enum values (GL_TRIANGLES, GL_SRC_ALPHA, GL_TEXTURE0 + n
// ...); the desktop names that OpenGL ES 2.0 lacks are given below. Every
// function does nothing (allocations return null) while the wrapper is not created.
#pragma once

#include <cstdint>

#ifndef GL_QUADS
#define GL_QUADS 0x0007
#endif
#ifndef GL_POLYGON
#define GL_POLYGON 0x0009
#endif
#ifndef GL_MODULATE
#define GL_MODULATE 0x2100
#endif
#ifndef GL_MODELVIEW
#define GL_MODELVIEW 0x1700
#endif
#ifndef GL_PROJECTION
#define GL_PROJECTION 0x1701
#endif

// One vertex of a batch, written by the caller straight into the array GL reads.
struct oglw_vertex_t {
    float position[4];     // x, y, z, w
    float color[4];        // r, g, b, a in 0..1
    float texCoord[2][4];  // s, t, r, q for texture units 0 and 1
};
static_assert(sizeof(oglw_vertex_t) == 64, "the attribute stride is 64 bytes");

// Indices are 16-bit, so one draw addresses at most this many vertices.
constexpr int OGLW_MAX_BATCH_VERTICES = 65536;

// ------------------------------------------------------- state and creation
int oglwCreate();  // 0 for success, 1 for failure
void oglwDestroy();
int oglwIsCreated();
void oglwSetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void oglwSetDepthRange(float nearValue, float farValue);
void oglwEnableSmoothShading(int32_t enabled);
void oglwSetCurrentTextureUnit(int32_t unit);
void oglwSetCurrentTextureUnitForced(int32_t unit);
void oglwBindTexture(int32_t unit, uint32_t texture);
void oglwBindTextureForced(int32_t unit, uint32_t texture);
void oglwEnableTexturing(int32_t unit, int32_t enabled);
void oglwSetTextureBlending(int32_t unit, int32_t mode);  // GL_MODULATE or GL_REPLACE
void oglwEnableBlending(int32_t enabled);
void oglwSetBlendingFunction(int32_t source, int32_t destination);
void oglwEnableAlphaTest(int32_t enabled);
void oglwSetAlphaFunc(int32_t comparison, float reference);
void oglwEnableDepthTest(int32_t enabled);
void oglwEnableStencilTest(int32_t enabled);
void oglwEnableDepthWrite(int32_t enabled);
void oglwSetPointSize(float size);
void oglwClear(uint32_t mask);
void oglwFlushState();

// ------------------------------------------------------------ matrix stacks
// Matrices given and returned are column-major, as GL takes them.
void oglwMatrixMode(int32_t mode);  // GL_PROJECTION selects the projection stack, anything else model-view
void oglwPushMatrix();
void oglwPopMatrix();
void oglwLoadIdentity();
void oglwLoadMatrix(const float *matrix);
void oglwGetMatrix(int32_t mode, float *out);
void oglwFrustum(float left, float right, float bottom, float top, float nearValue, float farValue);
void oglwOrtho(float left, float right, float bottom, float top, float nearValue, float farValue);
void oglwTranslate(float x, float y, float z);
void oglwScale(float x, float y, float z);
void oglwRotate(float angle, float x, float y, float z);  // degrees
// Drops every pushed matrix of both stacks, leaving each at its bottom
// matrix, and selects model-view: the stacks as a frame expects to find them.
void oglwResetMatrixStacks();

// ----------------------------------------------------------- vertex batches
// A pointer returned by an allocation is valid until the next allocation of
// the same batch. The indexed forms drop the whole batch when they fail.
void oglwBegin(int32_t primitive);
void oglwEnd();
void oglwDiscard();
int oglwIsPrimitiveEmpty();
oglw_vertex_t *oglwAllocateVertex(int32_t count);
uint16_t *oglwAllocateIndices(int32_t count);
oglw_vertex_t *oglwAllocateQuad(int32_t count);
oglw_vertex_t *oglwAllocateTriangleFan(int32_t count);
oglw_vertex_t *oglwAllocateTriangleStrip(int32_t count);
oglw_vertex_t *oglwAllocateLineStrip(int32_t count);
oglw_vertex_t *oglwAllocateLineLoop(int32_t count);
int oglwResizeVertexArray(int32_t capacity);
int oglwResizeIndexArray(int32_t capacity);

// Immediate-style vertices built from a current vertex.
void oglwEmitVertex();
void oglwVertex2f(float x, float y);
void oglwVertex2i(int32_t x, int32_t y);
void oglwVertex3f(float x, float y, float z);
void oglwVertex3fv(const float *v);
void oglwColor3f(float r, float g, float b);
void oglwColor3fv(const float *c);
void oglwColor3ubv(const uint8_t *c);
void oglwColor4f(float r, float g, float b, float a);
void oglwColor4fv(const float *c);
void oglwGetColor(float *out);
void oglwTexCoord2f(float s, float t);
void oglwMultiTexCoord2f(int32_t target, float s, float t);  // target GL_TEXTURE0 + unit

// -------------------------------------------------------- off-screen target
// Sends drawing, clears and read-back to an off-screen target of the given
// size (colour, depth and, where the GL packs it with depth, stencil) until
// oglwEndOffscreen. The target starts as zero colour, far depth and zero
// stencil. 0 when it is in place, with *hasStencil telling whether it has
// stencil bits; 1 when the GL offers none of that size or one is in place
// already, and drawing stays where it was.
int oglwBeginOffscreen(int32_t width, int32_t height, uint8_t *hasStencil);
// Back to the window, releasing the target; nothing when none is in place.
void oglwEndOffscreen();
