// Matrix stacks for OpenGL ES 2.0, which has none: projection and model-view,
// stored row-major, points transformed as column vectors (M x v). Every change
// of a top marks the matrices dirty; the flush uploads projection x model-view.
#include "platform/oglw_state.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Transforms edit the top of whichever stack the current mode selects: each builds a row-major 4x4
// matrix on the C stack and multiplies it into that top on the right. Push, pop, reset and load
// change the stacks directly, while the getter reads either one by mode. All of it goes through
// the shared oglwState, and calls do nothing while that is null, except the getter, which then
// returns identity.
constexpr int32_t GL_PROJECTION_MODE = 0x1701;

static void setIdentity(float *m) {
    // Indices 0, 5, 10 and 15 are the diagonal, the multiples of 5 in a 4x4 array.
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Returns 0 with a block the caller then owns, or 1 with a null pointer and zero capacity. The
// caller sets the stack's top itself.
int oglwAllocateMatrixStack(float **matrices, int32_t *capacity) {
    float *storage = (float *)malloc(sizeof(float) * 16 * OGLW_MATRIX_STACK_DEPTH);
    if (!storage) {
        *matrices = nullptr;
        *capacity = 0;
        return 1;
    }
    for (int i = 0; i < OGLW_MATRIX_STACK_DEPTH; i++) setIdentity(storage + 16 * i);
    *matrices = storage;
    *capacity = OGLW_MATRIX_STACK_DEPTH;
    return 0;
}

void oglwMultiplyMatrices(float *out, const float *a, const float *b) {
    // The product is built aside so that out may be the same array as a or b; the in-place form
    // relies on this.
    float product[16];
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) sum += a[4 * r + k] * b[4 * k + c];
            product[4 * r + c] = sum;
        }
    }
    memcpy(out, product, sizeof(product));
}

void oglwMultiplyMatrixInPlace(float *m, const float *b) { oglwMultiplyMatrices(m, m, b); }

static oglw_matrix_stack_t *stackFor(oglw_state_t *s, int32_t mode) {
    return mode == GL_PROJECTION_MODE ? &s->projectionStack : &s->modelviewStack;
}

oglw_matrix_stack_t *oglwGetCurrentMatrixStack() {
    oglw_state_t *s = oglwState;
    return s ? stackFor(s, s->matrixMode) : nullptr;
}

// The current top, or null when there is nothing to change.
static float *currentTop() {
    oglw_matrix_stack_t *stack = oglwGetCurrentMatrixStack();
    if (!stack || !stack->matrices) return nullptr;
    return stack->matrices + 16 * stack->top;
}

// Because b goes on the right, the latest transform reaches a point first: translate by 10, then
// scale by 2, takes x = 3 to 3 * 2 + 10 = 16.
static void multiplyTop(const float *b) {
    float *top = currentTop();
    if (!top) return;
    oglwMultiplyMatrixInPlace(top, b);
    oglwState->matrixDirty = 1;
}

void oglwMatrixMode(int32_t mode) {
    if (oglwState) oglwState->matrixMode = mode;
}

void oglwPushMatrix() {
    oglw_matrix_stack_t *stack = oglwGetCurrentMatrixStack();
    // A push onto a full stack is ignored, leaving top within the allocated levels.
    if (!stack || !stack->matrices || stack->top + 1 >= stack->capacity) return;
    memcpy(stack->matrices + 16 * (stack->top + 1), stack->matrices + 16 * stack->top, sizeof(float) * 16);
    stack->top++;
    oglwState->matrixDirty = 1;
}

void oglwPopMatrix() {
    oglw_matrix_stack_t *stack = oglwGetCurrentMatrixStack();
    // The bottom matrix is never popped, so a top always exists.
    if (!stack || stack->top <= 0) return;
    stack->top--;
    oglwState->matrixDirty = 1;
}

void oglwResetMatrixStacks() {
    oglw_state_t *s = oglwState;
    if (!s) return;
    // The bottom matrices keep their values; only the levels above them are dropped.
    s->projectionStack.top = s->modelviewStack.top = 0;
    s->matrixMode = GL_MODELVIEW;
    s->matrixDirty = 1;
}

void oglwLoadIdentity() {
    float *top = currentTop();
    if (!top) return;
    setIdentity(top);
    oglwState->matrixDirty = 1;
}

void oglwLoadMatrix(const float *matrix) {
    float *top = currentTop();
    if (!top) return;
    // Transposes from column-major: the x translation in matrix[12] lands in top[3].
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) top[4 * r + c] = matrix[4 * c + r];
    oglwState->matrixDirty = 1;
}

void oglwGetMatrix(int32_t mode, float *out) {
    oglw_state_t *s = oglwState;
    oglw_matrix_stack_t *stack = s ? stackFor(s, mode) : nullptr;
    if (!stack || !stack->matrices) {
        setIdentity(out);
        return;
    }
    const float *top = stack->matrices + 16 * stack->top;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) out[4 * c + r] = top[4 * r + c];
}

void oglwFrustum(float left, float right, float bottom, float top, float nearValue, float farValue) {
    // Written as negated comparisons so that a NaN distance is refused too; the equal pairs would
    // divide by zero below.
    if (!(nearValue > 0.0f) || !(farValue > 0.0f) || left == right || bottom == top || nearValue == farValue)
        return;
    float f[16] = {};
    f[0] = 2.0f * nearValue / (right - left);
    f[2] = (left + right) / (right - left);
    f[5] = 2.0f * nearValue / (top - bottom);
    f[6] = (bottom + top) / (top - bottom);
    f[10] = (nearValue + farValue) / (nearValue - farValue);
    f[11] = -2.0f * farValue * nearValue / (farValue - nearValue);
    // Makes w equal to -z for the perspective divide. With near 1 and far 3, f[10] is -2 and f[11]
    // is -3, so z = -1 maps to -1 and z = -3 to 3 / 3 = 1.
    f[14] = -1.0f;
    multiplyTop(f);
}

void oglwOrtho(float left, float right, float bottom, float top, float nearValue, float farValue) {
    if (left == right || bottom == top || nearValue == farValue) return;
    float o[16] = {};
    o[0] = 2.0f / (right - left);
    // With left 0 and right 640 this is -1, so x = 0 maps to -1 and x = 640 to 1.
    o[3] = (left + right) / (left - right);
    o[5] = 2.0f / (top - bottom);
    o[7] = (bottom + top) / (bottom - top);
    o[10] = -2.0f / (farValue - nearValue);
    o[11] = (nearValue + farValue) / (nearValue - farValue);
    o[15] = 1.0f;
    multiplyTop(o);
}

void oglwTranslate(float x, float y, float z) {
    float t[16];
    setIdentity(t);
    t[3] = x;
    t[7] = y;
    t[11] = z;
    multiplyTop(t);
}

void oglwScale(float x, float y, float z) {
    float m[16] = {};
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 1.0f;
    multiplyTop(m);
}

void oglwRotate(float angle, float x, float y, float z) {
    float lengthSquared = x * x + y * y + z * z;
    // A zero axis has no direction and would divide by zero; the top stays as it was.
    if (lengthSquared == 0.0f) return;
    float inverse = 1.0f / sqrtf(lengthSquared);
    x *= inverse;
    y *= inverse;
    z *= inverse;
    // The fraction of a turn keeps large angles exact in single precision.
    float a = fmodf(angle * 0.0027777778f, 1.0f) * 6.2831855f;
    // For 450 degrees the fraction is 0.25, a quarter turn: c is about 0 and s about 1.
    float c = cosf(a), s = sinf(a), t = 1.0f - c;
    float r[16] = {};
    r[0] = x * x * t + c;
    r[1] = x * y * t - z * s;
    r[2] = x * z * t + y * s;
    r[4] = x * y * t + z * s;
    r[5] = y * y * t + c;
    r[6] = y * z * t - x * s;
    r[8] = x * z * t - y * s;
    r[9] = y * z * t + x * s;
    r[10] = z * z * t + c;
    r[15] = 1.0f;
    multiplyTop(r);
}
