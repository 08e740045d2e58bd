// The GL wrapper's OpenGL ES 2.0 side: one shader pair emulates the
// fixed-function texture units and alpha test, and the wrapper's own matrix
// stacks feed its transformation.
#include "platform/oglw_state.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>

// Builds the shader program, finds its uniforms and attributes, and turns the wrapper's
// fixed-function state into uniform values and attribute pointers. The shared code reaches these
// functions through the oglwBackend table. create must succeed before the apply and attach
// functions run, because they use the locations, matrices and current program it leaves in the
// state record. The matrices reach the shader only when applyMatrices finds them marked dirty. A
// failed create leaves what it made in the record, and destroy releases it.
static const char *const vertexShaderSource =
    "precision highp float;\n"
    "uniform mat4 u_transformation;\n"
    "attribute vec4 a_position;\n"
    "attribute vec4 a_color;\n"
    "attribute vec4 a_texcoord0;\n"
    "attribute vec4 a_texcoord1;\n"
    "varying vec4 v_color;\n"
    "varying vec4 v_texcoord0;\n"
    "varying vec4 v_texcoord1;\n"
    "void main() {\n"
    "    gl_Position = a_position * u_transformation;\n"
    "    v_color = a_color;\n"
    "    v_texcoord0 = a_texcoord0;\n"
    "    v_texcoord1 = a_texcoord1;\n"
    "}\n";

// The alpha test only zeroes the alpha of a failing fragment; with blending
// on that hides it, with blending off it still writes colour and depth.
static const char *const fragmentShaderSource =
    "precision mediump float;\n"
    "uniform bool u_tex0Enabled;\n"
    "uniform bool u_tex1Enabled;\n"
    "uniform bool u_tex0BlendingEnabled;\n"
    "uniform bool u_tex1BlendingEnabled;\n"
    "uniform sampler2D s_tex0;\n"
    "uniform sampler2D s_tex1;\n"
    "uniform float u_alphaThreshold;\n"
    "varying vec4 v_color;\n"
    "varying vec4 v_texcoord0;\n"
    "varying vec4 v_texcoord1;\n"
    "void main() {\n"
    "    vec4 color = v_color;\n"
    "    if (u_tex0Enabled) {\n"
    "        vec4 texel = texture2D(s_tex0, v_texcoord0.xy);\n"
    "        color = u_tex0BlendingEnabled ? color * texel : texel;\n"
    "    }\n"
    "    if (u_tex1Enabled) {\n"
    "        vec4 texel = texture2D(s_tex1, v_texcoord1.xy);\n"
    "        color = u_tex1BlendingEnabled ? color * texel : texel;\n"
    "    }\n"
    "    if (color.a < u_alphaThreshold)\n"
    "        color.a = 0.0;\n"
    "    gl_FragColor = color;\n"
    "}\n";

// Indexed by the OGLW_U_ constants, so the order here must follow that enum; a swapped pair would
// send values to the wrong uniform without any error.
static const char *const uniformNames[OGLW_UNIFORM_COUNT] = {
    "u_transformation",      "u_tex0Enabled", "u_tex1Enabled", "u_tex0BlendingEnabled",
    "u_tex1BlendingEnabled", "s_tex0",        "s_tex1",        "u_alphaThreshold"};
// The index also selects the byte offset in attachVertexArray and the saved slot in
// detachVertexArray, so the three orders must agree.
static const char *const attributeNames[OGLW_ATTRIBUTE_COUNT] = {"a_position", "a_color", "a_texcoord0",
                                                                 "a_texcoord1"};

constexpr int32_t GL_MODELVIEW_MODE = 0x1700;

// Prints the object's log through the format; 0 when there was no log to print.
static int printInfoLog(GLuint object, int isProgram, const char *format, const char *source) {
    // Stays 0 if the query fails, which then counts as having no log.
    GLint length = 0;
    if (isProgram) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminating null, so a length of 1 is an empty log.
    if (length <= 1) return 0;
    char *log = (char *)malloc(size_t(length));
    if (!log) return 0;
    if (isProgram) glGetProgramInfoLog(object, length, nullptr, log);
    else glGetShaderInfoLog(object, length, nullptr, log);
    // The format must match the source argument: two %s with a source, one without.
    if (source) printf(format, source, log);
    else printf(format, log);
    free(log);
    return 1;
}

// Returns a shader name the caller owns, or 0 after printing the reason. A shader that fails to
// compile is deleted here, so a failure leaves nothing for destroy to release.
static GLuint compileShader(GLenum type, const char *source) {
    GLuint shader = glCreateShader(type);
    if (!shader) {
        printf("Failed to created shader for '%s'\n", source);
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    // glCompileShader returns nothing; success can only be read from this status.
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        if (!printInfoLog(shader, 0, "Error compiling shader:\n'%s'\nLog:\n%s\n", source))
            printf("Error compiling shader:\n'%s'\n", source);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Stores each name in the record as soon as it exists and returns 1 at the first failure without
// cleaning up. destroy can then release exactly the parts that were made.
static int buildProgram(oglw_state_t *s) {
    s->vertexShader = compileShader(GL_VERTEX_SHADER, vertexShaderSource);
    if (!s->vertexShader) return 1;
    s->fragmentShader = compileShader(GL_FRAGMENT_SHADER, fragmentShaderSource);
    if (!s->fragmentShader) return 1;
    s->program = glCreateProgram();
    if (!s->program) {
        puts("Cannot create the shader program.");
        return 1;
    }
    glAttachShader(s->program, s->vertexShader);
    glAttachShader(s->program, s->fragmentShader);
    glLinkProgram(s->program);
    GLint linked = 0;
    glGetProgramiv(s->program, GL_LINK_STATUS, &linked);
    if (!linked) {
        if (!printInfoLog(s->program, 1, "Error linking program. Log:\n%s\n", nullptr))
            puts("Error linking program.");
        return 1;
    }
    return 0;
}

// Needs a linked program. A missing location is fatal, and a linker may drop a variable that does
// not affect the output, so each name in the two tables has to stay in real use in the shaders.
static int findLocations(oglw_state_t *s) {
    for (int i = 0; i < OGLW_ATTRIBUTE_COUNT; i++) {
        s->attributeLocations[i] = glGetAttribLocation(s->program, attributeNames[i]);
        if (s->attributeLocations[i] < 0) {
            printf("Cannot find attribute location for %s\n", attributeNames[i]);
            return 1;
        }
    }
    for (int i = 0; i < OGLW_UNIFORM_COUNT; i++) {
        s->uniformLocations[i] = glGetUniformLocation(s->program, uniformNames[i]);
        if (s->uniformLocations[i] < 0) {
            printf("Cannot find uniform location for %s\n", uniformNames[i]);
            return 1;
        }
    }
    return 0;
}

// Returns 1 on the first failed allocation; earlier allocations stay in the record for destroy to
// free.
static int createMatrices(oglw_state_t *s) {
    s->matrixMode = GL_MODELVIEW_MODE;
    if (oglwAllocateMatrixStack(&s->modelviewStack.matrices, &s->modelviewStack.capacity)) return 1;
    if (oglwAllocateMatrixStack(&s->projectionStack.matrices, &s->projectionStack.capacity)) return 1;
    s->modelviewStack.top = s->projectionStack.top = 0;
    s->combinedMatrix = (float *)calloc(16, sizeof(float));
    if (!s->combinedMatrix) return 1;
    // Steps of 5 hit the diagonal, elements 0, 5, 10 and 15, of the zeroed matrix.
    for (int i = 0; i < 16; i += 5) s->combinedMatrix[i] = 1.0f;
    // A fresh program's uniforms are zero, so the first applyMatrices has to upload even if no
    // matrix call came before it.
    s->matrixDirty = 1;
    return 0;
}

static int create(oglw_state_t *s) {
    if (buildProgram(s) || findLocations(s)) return 1;
    // glUniform calls act on the program in use, so this has to come before the sampler uniforms
    // are set and before any apply function runs.
    glUseProgram(s->program);
    if (createMatrices(s)) {
        puts("Cannot allocate the matrix stacks.");
        return 1;
    }
    // A sampler uniform holds a texture unit number, not a texture name. The units never change,
    // so setting them once is enough.
    glUniform1i(s->uniformLocations[OGLW_U_SAMPLER0], 0);
    glUniform1i(s->uniformLocations[OGLW_U_SAMPLER1], 1);
    return 0;
}

// Works after a partial create provided the fields it did not reach are zero: free accepts null
// and the GL names are tested. The fields are cleared afterwards, so a second call releases
// nothing twice.
static void destroy(oglw_state_t *s) {
    free(s->combinedMatrix);
    free(s->projectionStack.matrices);
    free(s->modelviewStack.matrices);
    s->combinedMatrix = nullptr;
    s->projectionStack.matrices = s->modelviewStack.matrices = nullptr;
    if (s->program) {
        // GL keeps a deleted program alive while it is current, so it is taken out of use first.
        // Deleting it also detaches the shaders, which lets them go at once below.
        glUseProgram(0);
        glDeleteProgram(s->program);
    }
    if (s->vertexShader) glDeleteShader(s->vertexShader);
    if (s->fragmentShader) glDeleteShader(s->fragmentShader);
    s->program = s->vertexShader = s->fragmentShader = 0;
}

// Combines and uploads only when a stack top has changed, so many matrix calls between two draws
// cost one multiplication and one upload.
static void applyMatrices(oglw_state_t *s) {
    if (!s->matrixDirty) return;
    s->matrixDirty = 0;
    // Each matrix takes 16 floats, so top 2 starts at float 32.
    const float *projection = s->projectionStack.matrices + 16 * s->projectionStack.top;
    const float *modelview = s->modelviewStack.matrices + 16 * s->modelviewStack.top;
    // Projection is the left factor, so a point passes through the model-view matrix first.
    oglwMultiplyMatrices(s->combinedMatrix, projection, modelview);
    // Row-major storage read by GL as columns is the transpose, which the
    // shader undoes by multiplying the position from the left.
    glUniformMatrix4fv(s->uniformLocations[OGLW_U_TRANSFORMATION], 1, GL_FALSE, s->combinedMatrix);
}

// The shader interpolates every colour; flat shading has no ES 2.0 equivalent.
static void applySmoothShading(oglw_state_t *, int) {}

// Any non-zero unit selects the second one. With the switch off, the shader skips that unit's
// texel and passes the colour on unchanged.
static void applyTexturing(oglw_state_t *s, int unit, int on) {
    glUniform1i(s->uniformLocations[unit ? OGLW_U_TEX1_ENABLED : OGLW_U_TEX0_ENABLED], on ? 1 : 0);
}

// GL_MODULATE multiplies the incoming colour by the texel; every other mode replaces it. With an
// incoming alpha of 0.5 and a texel alpha of 0.5, modulating gives 0.25 and replacing gives 0.5.
static void applyTextureMode(oglw_state_t *s, int unit, int mode) {
    glUniform1i(s->uniformLocations[unit ? OGLW_U_TEX1_BLENDING : OGLW_U_TEX0_BLENDING], mode == GL_MODULATE);
}

// The shader zeroes an alpha below the threshold. When on, 0.5 becomes 0 and 0.7 is kept; when
// off, the threshold is 0 and no alpha of 0 or more falls below it.
static void applyAlphaTest(oglw_state_t *s, int on) {
    glUniform1f(s->uniformLocations[OGLW_U_ALPHA_THRESHOLD], on ? 0.666f : 0.0f);
}

// Points each attribute at its four floats inside the interleaved vertices. GL keeps the address
// and reads the data at draw time, so this must run again whenever s->vertices moves. No buffer
// may be bound to GL_ARRAY_BUFFER, or GL would take the addresses as offsets into it.
static void attachVertexArray(oglw_state_t *s) {
    static const int offsets[OGLW_ATTRIBUTE_COUNT] = {0, 16, 32, 48};
    const char *base = (const char *)s->vertices;
    for (int i = 0; i < OGLW_ATTRIBUTE_COUNT; i++) {
        GLint location = s->attributeLocations[i];
        if (location < 0) continue;
        // Normalisation concerns integer data only, so the colour's GL_TRUE changes nothing while
        // the type is GL_FLOAT.
        glVertexAttribPointer(GLuint(location), 4, GL_FLOAT, i == 1 ? GL_TRUE : GL_FALSE,
                              GLsizei(sizeof(oglw_vertex_t)), base + offsets[i]);
        glEnableVertexAttribArray(GLuint(location));
    }
}

// Disables the arrays and restores the saved pointers, so that GL no longer holds addresses inside
// s->vertices.
static void detachVertexArray(oglw_state_t *s) {
    for (int i = 0; i < OGLW_ATTRIBUTE_COUNT; i++) {
        GLint location = s->attributeLocations[i];
        if (location < 0) continue;
        const oglw_attribute_slot_t *slot = &s->attributeSlots[i];
        glDisableVertexAttribArray(GLuint(location));
        glVertexAttribPointer(GLuint(location), slot->size, GLenum(slot->type), GL_FALSE, slot->stride,
                              slot->pointer);
    }
}

// Filled by position, so the order must follow the fields of oglw_framebuffer_api_t.
static const oglw_framebuffer_api_t framebufferFunctions = {
    glGenFramebuffers,     glBindFramebuffer,     glDeleteFramebuffers,      glGenRenderbuffers,
    glBindRenderbuffer,    glDeleteRenderbuffers, glRenderbufferStorage,     glFramebufferRenderbuffer,
    glCheckFramebufferStatus};

// Never null here, since framebuffer objects are core in OpenGL ES 2.0.
static const oglw_framebuffer_api_t *framebufferApi() { return &framebufferFunctions; }

// Also filled by position, in the field order of oglw_backend_t.
const oglw_backend_t oglwBackend = {create,         destroy,          applyMatrices,
                                    applySmoothShading, applyTexturing, applyTextureMode,
                                    applyAlphaTest, attachVertexArray, detachVertexArray,
                                    framebufferApi};

// Neither exists in OpenGL ES 2.0; the shader's fixed threshold stands in for
// the alpha function.
void oglwSetAlphaFunc(int32_t, float) {}
void oglwSetPointSize(float) {}
