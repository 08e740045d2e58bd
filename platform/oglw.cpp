// The GL wrapper's state cache, shared by both programs: creation and
// destruction, the setters, the forced calls and the flush. What differs
// between OpenGL ES 2.0 and 1.1 goes through oglwBackend.
#include "platform/oglw_state.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Holds GL calls down by storing two copies of a setting, the value requested and the value last
// applied, and calling GL where they differ. Setters write the requested copy; oglwFlushState,
// which the batch code runs before a draw, compares the two and brings GL into line. The viewport,
// the depth range and the Forced calls do not wait for it. Creation first puts GL into known
// values so that the applied copies start out true; a direct GL call that changed one of these
// settings elsewhere would leave its copy stale. All of this lives in the one record below, null
// until oglwCreate allocates it.
oglw_state_t *oglwState;

// The two-coordinate position calls leave z alone and the three-part colour calls leave alpha
// alone, so the z of 0 and alpha of 1 given here reach the vertices until a caller sets others.
static void resetCurrentVertex(oglw_vertex_t *v) {
    static const oglw_vertex_t initial = {{0, 0, 0, 1}, {1, 1, 1, 1}, {{0, 0, 0, 1}, {0, 0, 0, 1}}};
    *v = initial;
}

static void initTextureUnits(oglw_state_t *s) {
    // Counts down so that unit 0 is activated last, matching the activeUnitApplied of 0 stored
    // after the loop. Counting up would leave unit 1 active in GL while the record said 0.
    for (int u = 1; u >= 0; u--) {
        oglw_texture_unit_t *unit = &s->units[u];
        glActiveTexture(GLenum(GL_TEXTURE0 + u));
        oglwBackend.applyTexturing(s, u, 0);
        oglwBackend.applyTextureMode(s, u, GL_MODULATE);
        glBindTexture(GL_TEXTURE_2D, 0);
        unit->texturingApplied = unit->texturingRequested = 0;
        unit->modeApplied = unit->modeRequested = GL_MODULATE;
        unit->textureApplied = unit->textureRequested = 0;
    }
    s->activeUnitApplied = s->activeUnitRequested = 0;
}

// Calls GL without comparing, because the zeroed record says nothing about the context's real
// state. With both copies equal afterwards, the next flush has nothing to do here until a setter
// changes a request.
static void initRasterState(oglw_state_t *s) {
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    s->blendingApplied = s->blendingRequested = 0;
    s->blendSrcApplied = s->blendSrcRequested = GL_ONE;
    s->blendDstApplied = s->blendDstRequested = GL_ZERO;
    oglwBackend.applyAlphaTest(s, 0);
    s->alphaTestApplied = s->alphaTestRequested = 0;
    glDisable(GL_DEPTH_TEST);
    s->depthTestApplied = s->depthTestRequested = 0;
    glDisable(GL_STENCIL_TEST);
    s->stencilTestApplied = s->stencilTestRequested = 0;
    glDepthMask(GL_TRUE);
    s->depthWriteApplied = s->depthWriteRequested = 1;
}

int oglwCreate() {
    // A second call reports success and leaves the existing state as it is.
    if (oglwState) return 0;
    oglw_state_t *s = (oglw_state_t *)calloc(1, sizeof(oglw_state_t));
    if (!s) {
        puts("Cannot allocate the GL wrapper's state.");
        return 1;
    }
    // Published at once so that oglwDestroy can undo a partial creation.
    oglwState = s;
    // GL reports -1 for a location it cannot find, while the 0 left by calloc would be a valid
    // one.
    for (int i = 0; i < OGLW_UNIFORM_COUNT; i++) s->uniformLocations[i] = -1;
    for (int i = 0; i < OGLW_ATTRIBUTE_COUNT; i++) s->attributeLocations[i] = -1;
    for (int i = 0; i < OGLW_ATTRIBUTE_COUNT; i++) s->attributeSlots[i] = {0, 4, GL_FLOAT, 0, nullptr};

    resetCurrentVertex(&s->currentVertex);
    // Agrees with the zeros calloc left in s->viewport, so the first oglwSetViewport with a real
    // size differs from the record and gets through.
    glViewport(0, 0, 0, 0);
    glDepthRangef(0.0f, 1.0f);
    s->depthRangeNear = 0.0f;
    s->depthRangeFar = 1.0f;

    // oglwDestroy runs the back end's destroy even after a failed create, so that function has to
    // accept a half-built state.
    if (oglwBackend.create(s)) {
        oglwDestroy();
        return 1;
    }
    oglwBackend.applySmoothShading(s, 1);
    s->smoothShadingApplied = s->smoothShadingRequested = 1;
    initTextureUnits(s);
    initRasterState(s);

    s->inBegin = 0;
    s->primitive = GL_TRIANGLES;
    // Both functions find the state through oglwState, so it must be published by now. The vertex
    // one also calls the back end's attachVertexArray, hence its place after oglwBackend.create.
    if (oglwResizeVertexArray(OGLW_INITIAL_VERTICES) || oglwResizeIndexArray(OGLW_INITIAL_INDICES)) {
        puts("Cannot allocate the vertex arrays.");
        oglwDestroy();
        return 1;
    }
    return 0;
}

void oglwDestroy() {
    oglw_state_t *s = oglwState;
    if (!s) return;
    // Comes first, while oglwState is still set, because the wrapper's functions do nothing
    // without it.
    oglwEndOffscreen();
    oglwBackend.destroy(s);
    // GL was given the address of s->vertices, so it must let go of the array before the array is
    // freed.
    oglwBackend.detachVertexArray(s);
    free(s->vertices);
    free(s->indices);
    free(s);
    oglwState = nullptr;
}

int oglwIsCreated() { return oglwState != nullptr; }

void oglwSetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    oglw_state_t *s = oglwState;
    if (!s) return;
    if (s->viewport[0] == x && s->viewport[1] == y && s->viewport[2] == width && s->viewport[3] == height)
        return;
    s->viewport[0] = x;
    s->viewport[1] = y;
    s->viewport[2] = width;
    s->viewport[3] = height;
    glViewport(x, y, width, height);
}

void oglwSetDepthRange(float nearValue, float farValue) {
    oglw_state_t *s = oglwState;
    if (!s) return;
    if (s->depthRangeNear == nearValue && s->depthRangeFar == farValue) return;
    s->depthRangeNear = nearValue;
    s->depthRangeFar = farValue;
    glDepthRangef(nearValue, farValue);
}

// A unit outside 0 and 1 would index past the record.
static oglw_texture_unit_t *unitOf(int32_t unit) {
    if (!oglwState || unit < 0 || unit > 1) return nullptr;
    return &oglwState->units[unit];
}

// Changes the applied copy alone: work on the other unit must not lose the caller's own selection
// in activeUnitRequested.
static void activateUnit(oglw_state_t *s, int unit) {
    if (s->activeUnitApplied == unit) return;
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    s->activeUnitApplied = unit;
}

void oglwEnableSmoothShading(int32_t enabled) {
    if (oglwState) oglwState->smoothShadingRequested = enabled != 0;
}

void oglwSetCurrentTextureUnit(int32_t unit) {
    if (unitOf(unit)) oglwState->activeUnitRequested = unit;
}

void oglwSetCurrentTextureUnitForced(int32_t unit) {
    if (!unitOf(unit)) return;
    oglwState->activeUnitRequested = unit;
    activateUnit(oglwState, unit);
}

void oglwBindTexture(int32_t unit, uint32_t texture) {
    if (oglw_texture_unit_t *u = unitOf(unit)) u->textureRequested = texture;
}

// Returns to the requested unit when done, not to the one that was active before. With unit 0
// requested, binding on unit 1 activates 1, binds, then activates 0 again, so an upload that
// follows reaches this texture only if its unit is the selected one.
void oglwBindTextureForced(int32_t unit, uint32_t texture) {
    oglw_texture_unit_t *u = unitOf(unit);
    if (!u) return;
    oglw_state_t *s = oglwState;
    activateUnit(s, unit);
    u->textureRequested = texture;
    if (u->textureApplied != texture) {
        u->textureApplied = texture;
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    activateUnit(s, s->activeUnitRequested);
}

void oglwEnableTexturing(int32_t unit, int32_t enabled) {
    if (oglw_texture_unit_t *u = unitOf(unit)) u->texturingRequested = enabled != 0;
}

void oglwSetTextureBlending(int32_t unit, int32_t mode) {
    if (oglw_texture_unit_t *u = unitOf(unit)) u->modeRequested = mode;
}

void oglwEnableBlending(int32_t enabled) {
    // Reduced to 0 or 1 because the field is a byte compared for equality: a raw 2 would differ
    // from an applied 1, and a raw 256 would be stored as 0.
    if (oglwState) oglwState->blendingRequested = enabled != 0;
}

void oglwSetBlendingFunction(int32_t source, int32_t destination) {
    if (!oglwState) return;
    oglwState->blendSrcRequested = source;
    oglwState->blendDstRequested = destination;
}

void oglwEnableAlphaTest(int32_t enabled) {
    if (oglwState) oglwState->alphaTestRequested = enabled != 0;
}

void oglwEnableDepthTest(int32_t enabled) {
    if (oglwState) oglwState->depthTestRequested = enabled != 0;
}

void oglwEnableStencilTest(int32_t enabled) {
    if (oglwState) oglwState->stencilTestRequested = enabled != 0;
}

void oglwEnableDepthWrite(int32_t enabled) {
    if (oglwState) oglwState->depthWriteRequested = enabled != 0;
}

static void flushUnit(oglw_state_t *s, int index) {
    oglw_texture_unit_t *u = &s->units[index];
    // Leaves before activateUnit, so a unit with nothing pending costs no glActiveTexture call.
    if (u->texturingApplied == u->texturingRequested && u->modeApplied == u->modeRequested &&
        u->textureApplied == u->textureRequested)
        return;
    // glBindTexture acts on whichever unit is active, so the switch has to precede the changes
    // below.
    activateUnit(s, index);
    if (u->texturingApplied != u->texturingRequested) {
        u->texturingApplied = u->texturingRequested;
        oglwBackend.applyTexturing(s, index, u->texturingApplied);
    }
    if (u->modeApplied != u->modeRequested) {
        u->modeApplied = u->modeRequested;
        oglwBackend.applyTextureMode(s, index, u->modeApplied);
    }
    if (u->textureApplied != u->textureRequested) {
        u->textureApplied = u->textureRequested;
        glBindTexture(GL_TEXTURE_2D, u->textureApplied);
    }
}

static void enableCap(GLenum cap, uint8_t *applied, uint8_t requested) {
    if (*applied == requested) return;
    *applied = requested;
    if (requested) glEnable(cap);
    else glDisable(cap);
}

static void flushDepthWrite(oglw_state_t *s) {
    if (s->depthWriteApplied == s->depthWriteRequested) return;
    s->depthWriteApplied = s->depthWriteRequested;
    glDepthMask(s->depthWriteApplied ? GL_TRUE : GL_FALSE);
}

// Each applied copy is updated together with its GL call, so a second flush with no setter in
// between repeats none of the compared settings. Matrices are handed to the back end every time,
// without a comparison here.
void oglwFlushState() {
    oglw_state_t *s = oglwState;
    if (!s) return;
    oglwBackend.applyMatrices(s);
    if (s->smoothShadingApplied != s->smoothShadingRequested) {
        s->smoothShadingApplied = s->smoothShadingRequested;
        oglwBackend.applySmoothShading(s, s->smoothShadingApplied);
    }

    // The unit the caller selected goes last, so it is the one left active
    // when both change.
    flushUnit(s, 1 - s->activeUnitRequested);
    flushUnit(s, s->activeUnitRequested);

    enableCap(GL_BLEND, &s->blendingApplied, s->blendingRequested);
    // Factors wait until blending is on: a change made while it is off costs nothing.
    if (s->blendingApplied &&
        (s->blendSrcApplied != s->blendSrcRequested || s->blendDstApplied != s->blendDstRequested)) {
        // Factors changed while blending was off are still pending, and reach GL in the first
        // flush that finds it on.
        s->blendSrcApplied = s->blendSrcRequested;
        s->blendDstApplied = s->blendDstRequested;
        glBlendFunc(GLenum(s->blendSrcApplied), GLenum(s->blendDstApplied));
    }

    if (s->alphaTestApplied != s->alphaTestRequested) {
        s->alphaTestApplied = s->alphaTestRequested;
        oglwBackend.applyAlphaTest(s, s->alphaTestApplied);
    }
    enableCap(GL_DEPTH_TEST, &s->depthTestApplied, s->depthTestRequested);
    enableCap(GL_STENCIL_TEST, &s->stencilTestApplied, s->stencilTestRequested);
    flushDepthWrite(s);
}

// Applies the depth mask and no other request, since glClear ignores blending and the depth and
// stencil tests but leaves depth untouched while the mask is off.
void oglwClear(uint32_t mask) {
    oglw_state_t *s = oglwState;
    if (!s) return;
    // A depth clear honours the requested depth mask.
    flushDepthWrite(s);
    glClear(mask);
}
