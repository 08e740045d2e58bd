// The GL wrapper's state record, shared by its source files and the tests;
// the rest of the engine goes through platform/oglw.h.
//
// Both programs use one record. The part that only OpenGL ES 2.0 needs (the
// shader pair and the matrix stacks) stays zero in the ES 1.1 program, where
// GL keeps the matrices itself.
#pragma once

#include "platform/oglw.h"

struct oglw_texture_unit_t {
    uint8_t texturingApplied, texturingRequested;
    uint32_t textureApplied, textureRequested;  // GL texture names (the renderer's slots)
    int32_t modeApplied, modeRequested;         // GL_MODULATE or GL_REPLACE
};

// The attribute pointer oglwDestroy puts back; the wrapper feeds every attribute.
struct oglw_attribute_slot_t {
    uint8_t unmanaged;  // always 0
    int32_t size;       // 4
    int32_t type;       // GL_FLOAT
    int32_t stride;     // 0
    const void *pointer;
};

struct oglw_matrix_stack_t {
    float *matrices;   // capacity row-major 4 x 4 matrices on the heap
    int32_t capacity;  // 16
    int32_t top;       // index of the current matrix
};

constexpr int OGLW_MATRIX_STACK_DEPTH = 16;
constexpr int OGLW_INITIAL_VERTICES = 16384;
constexpr int OGLW_INITIAL_INDICES = 98304;

enum {
    OGLW_U_TRANSFORMATION,
    OGLW_U_TEX0_ENABLED,
    OGLW_U_TEX1_ENABLED,
    OGLW_U_TEX0_BLENDING,
    OGLW_U_TEX1_BLENDING,
    OGLW_U_SAMPLER0,
    OGLW_U_SAMPLER1,
    OGLW_U_ALPHA_THRESHOLD,
    OGLW_UNIFORM_COUNT
};
constexpr int OGLW_ATTRIBUTE_COUNT = 4;  // position, colour, unit-0 and unit-1 coordinates

struct oglw_state_t {
    int32_t viewport[4];  // applied x, y, width, height
    float depthRangeNear, depthRangeFar;

    // OpenGL ES 2.0 only: the shader pair and the matrices it is fed.
    uint32_t vertexShader, fragmentShader, program;
    int32_t uniformLocations[OGLW_UNIFORM_COUNT];
    int32_t attributeLocations[OGLW_ATTRIBUTE_COUNT];
    int32_t matrixMode;
    oglw_matrix_stack_t projectionStack, modelviewStack;
    float *combinedMatrix;  // projection top x model-view top, last uploaded
    uint8_t matrixDirty;    // a stack top changed since the upload

    uint8_t smoothShadingApplied, smoothShadingRequested;
    int32_t activeUnitApplied, activeUnitRequested;
    oglw_texture_unit_t units[2];
    uint8_t blendingApplied, blendingRequested;
    int32_t blendSrcApplied, blendSrcRequested, blendDstApplied, blendDstRequested;
    uint8_t alphaTestApplied, alphaTestRequested;
    uint8_t depthTestApplied, depthTestRequested;
    uint8_t stencilTestApplied, stencilTestRequested;
    uint8_t depthWriteApplied, depthWriteRequested;

    oglw_vertex_t currentVertex;
    int32_t vertexCapacity, vertexCount;
    oglw_vertex_t *vertices;  // process heap; also the GL attribute source
    int32_t indexCapacity, indexCount;
    uint16_t *indices;
    uint8_t inBegin;
    int32_t primitive;
    oglw_attribute_slot_t attributeSlots[OGLW_ATTRIBUTE_COUNT];
};

extern oglw_state_t *oglwState;

// What differs between the two programs, one table chosen at link time. The
// shared code makes the GL calls both versions have in common.
// The framebuffer-object functions: core in OpenGL ES 2.0, an extension in 1.1.
struct oglw_framebuffer_api_t {
    void (*genFramebuffers)(int32_t count, uint32_t *names);
    void (*bindFramebuffer)(uint32_t target, uint32_t name);
    void (*deleteFramebuffers)(int32_t count, const uint32_t *names);
    void (*genRenderbuffers)(int32_t count, uint32_t *names);
    void (*bindRenderbuffer)(uint32_t target, uint32_t name);
    void (*deleteRenderbuffers)(int32_t count, const uint32_t *names);
    void (*renderbufferStorage)(uint32_t target, uint32_t format, int32_t width, int32_t height);
    void (*framebufferRenderbuffer)(uint32_t target, uint32_t attachment, uint32_t renderbufferTarget,
                                    uint32_t renderbuffer);
    uint32_t (*checkFramebufferStatus)(uint32_t target);
};

struct oglw_backend_t {
    int (*create)(oglw_state_t *s);    // after the viewport, before the units; 0 or 1
    void (*destroy)(oglw_state_t *s);  // releases what create made; tolerates a partial create
    void (*applyMatrices)(oglw_state_t *s);
    void (*applySmoothShading)(oglw_state_t *s, int on);
    void (*applyTexturing)(oglw_state_t *s, int unit, int on);  // the unit is active
    void (*applyTextureMode)(oglw_state_t *s, int unit, int mode);
    void (*applyAlphaTest)(oglw_state_t *s, int on);
    void (*attachVertexArray)(oglw_state_t *s);  // GL reads the vertices from s->vertices
    void (*detachVertexArray)(oglw_state_t *s);  // back to the saved attribute slots
    const oglw_framebuffer_api_t *(*framebufferApi)();  // null when the GL has no framebuffer objects
};
extern const oglw_backend_t oglwBackend;

// 1 when the current context lists the extension (a whole word of GL_EXTENSIONS).
int oglwHasExtension(const char *name);

// The ES 2.0 program's matrix stacks (row-major storage, points as M x v).
int oglwAllocateMatrixStack(float **matrices, int32_t *capacity);
void oglwMultiplyMatrices(float *out, const float *a, const float *b);
void oglwMultiplyMatrixInPlace(float *m, const float *b);
oglw_matrix_stack_t *oglwGetCurrentMatrixStack();
