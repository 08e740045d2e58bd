// The OpenGL ES 2.0 program's GL wrapper: the shader pair's alpha test and
// the wrapper's own matrix stacks.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdlib>

#include "platform/eglw.h"
#include "platform/oglw_state.h"
#include "support/gl_window.h"

using Gles2Wrapper = GlWindowTest;

// The shader writes the colour even when the alpha fails the limit, so with blending off the left
// quad is green with alpha 0 and does not let the red through.
TEST_F(Gles2Wrapper, AlphaTestZeroesAlphaButKeepsTheFragment) {
    if (eglwContext->chosen.alpha == 0) GTEST_SKIP() << "the chosen configuration has no alpha channel";
    ClearTo(1, 0, 0, 1);
    oglwEnableAlphaTest(1);
    DrawQuad(0, 0, 32, 32, 0, 1, 0, 0.5f);
    DrawQuad(32, 0, 64, 32, 0, 1, 0, 0.9f);
    std::array<int, 4> low = Pixel(16, 16), high = Pixel(48, 16);
    EXPECT_PIXEL_NEAR(low, 0, 255, 0);
    EXPECT_EQ(low[3], 0);
    EXPECT_PIXEL_NEAR(high, 0, 255, 0);
    // 0.9 x 255 is 229.5, and the tolerance covers rounding.
    EXPECT_NEAR(high[3], 230, 2);
}

TEST_F(Gles2Wrapper, DestroyDisablesTheAttributeArrays) {
    // The location is read while the wrapper is alive, because it is needed again after
    // oglwDestroy.
    GLint location = oglwState->attributeLocations[0];
    GLint enabled = 0;
    glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 1);
    oglwDestroy();
    glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    EXPECT_FALSE(oglwIsCreated());
}

// ------------------------------------------------- matrix stacks, no GL needed

// A wrapper state holding only the two stacks: the matrix code touches nothing else.
class MatrixStacks : public testing::Test {
protected:
    void SetUp() override {
        // Zeroed memory starts both stacks at top 0 and keeps their pointers null, so TearDown can
        // free them even if an allocation below fails.
        state = (oglw_state_t *)calloc(1, sizeof(oglw_state_t));
        ASSERT_EQ(oglwAllocateMatrixStack(&state->modelviewStack.matrices, &state->modelviewStack.capacity), 0);
        ASSERT_EQ(oglwAllocateMatrixStack(&state->projectionStack.matrices, &state->projectionStack.capacity), 0);
        // The OpenGL ES 2.0 header has no names for matrix modes, hence the numbers: 0x1700
        // selects the model-view stack and 0x1701 the projection stack.
        state->matrixMode = 0x1700;
        oglwState = state;
    }
    void TearDown() override {
        // The global is cleared before the memory goes, so that it does not point at a freed
        // state.
        oglwState = nullptr;
        free(state->modelviewStack.matrices);
        free(state->projectionStack.matrices);
        free(state);
    }
    static void ExpectMatricesNear(const float *a, const float *b) {
        for (int i = 0; i < 16; i++) EXPECT_NEAR(a[i], b[i], 1e-5f) << "element " << i;
    }
    // This reads the top of the stack the current mode selects, in GL's column order, with a
    // translation in elements 12 to 14.
    void Current(float *out) { oglwGetMatrix(state->matrixMode, out); }
    oglw_state_t *state = nullptr;
};

TEST_F(MatrixStacks, PushesStopAtSixteenAndPopsAtTheBottom) {
    EXPECT_EQ(state->modelviewStack.capacity, 16);
    oglwPopMatrix();
    EXPECT_EQ(state->modelviewStack.top, 0);
    oglwTranslate(5, 0, 0);
    // The first fifteen pushes raise top from 0 to 15, the last of the 16 entries. The sixteenth
    // is ignored.
    for (int i = 0; i < 16; i++) oglwPushMatrix();
    EXPECT_EQ(state->modelviewStack.top, 15);
    float m[16];
    Current(m);
    EXPECT_FLOAT_EQ(m[12], 5);  // each push copied the top
    // Only the top entry is overwritten, so the pop below uncovers the copy that still holds the
    // translation by 5.
    oglwLoadIdentity();
    oglwPopMatrix();
    Current(m);
    EXPECT_FLOAT_EQ(m[12], 5);
    EXPECT_EQ(state->projectionStack.top, 0);
}

TEST_F(MatrixStacks, ModeSelectsTheStackAndChangesMarkDirty) {
    oglwMatrixMode(0x1701);
    EXPECT_EQ(oglwGetCurrentMatrixStack(), &state->projectionStack);
    oglwMatrixMode(0x1702);  // GL_TEXTURE: anything else is model-view
    EXPECT_EQ(oglwGetCurrentMatrixStack(), &state->modelviewStack);
    // The flag is cleared by hand so that the next two checks can tell a mode switch, which leaves
    // it alone, from a matrix change, which sets it.
    state->matrixDirty = 0;
    oglwMatrixMode(0x1701);
    EXPECT_EQ(state->matrixDirty, 0);
    oglwScale(2, 2, 2);
    EXPECT_EQ(state->matrixDirty, 1);
    float m[16];
    oglwGetMatrix(0x1701, m);
    EXPECT_FLOAT_EQ(m[0], 2);
    oglwGetMatrix(0x1700, m);
    // The scale went to the projection stack only, and the model-view stack still has the identity
    // it was allocated with.
    EXPECT_FLOAT_EQ(m[0], 1);
}

TEST_F(MatrixStacks, RotationNormalisesItsAxisAndWrapsWholeTurns) {
    float reference[16], m[16];
    oglwRotate(90, 0, 0, 1);
    Current(reference);
    // A quarter turn about z takes x to y.
    EXPECT_NEAR(reference[0], 0, 1e-6f);
    EXPECT_NEAR(reference[1], 1, 1e-6f);
    EXPECT_NEAR(reference[4], -1, 1e-6f);

    struct Case {
        float angle, x, y, z;
    };
    // Each case is the same quarter turn: an axis of length 2 is scaled to 1, 450 - 360 is 90, and
    // -270 + 360 is 90.
    const Case same[] = {{90, 0, 0, 2}, {450, 0, 0, 1}, {-270, 0, 0, 1}};
    for (const Case &c : same) {
        oglwLoadIdentity();
        oglwRotate(c.angle, c.x, c.y, c.z);
        Current(m);
        SCOPED_TRACE(c.angle);
        ExpectMatricesNear(m, reference);
    }
    oglwLoadIdentity();
    oglwTranslate(1, 2, 3);
    float before[16];
    Current(before);
    // An axis of length zero has no direction to normalise, so the call must leave the matrix as
    // it was.
    oglwRotate(90, 0, 0, 0);
    Current(m);
    ExpectMatricesNear(m, before);
}

TEST_F(MatrixStacks, DegenerateProjectionsLeaveTheMatrixUnchanged) {
    // Starting from a translation also catches a rejected call that resets the matrix to the
    // identity.
    oglwTranslate(1, 2, 3);
    float before[16], m[16];
    Current(before);
    // The refused volumes are, in turn: near at 0, near equal to far, far negative, left equal to
    // right, and for oglwOrtho no width and no depth.
    oglwFrustum(-1, 1, -1, 1, 0, 10);
    oglwFrustum(-1, 1, -1, 1, 4, 4);
    oglwFrustum(-1, 1, -1, 1, 4, -10);
    oglwFrustum(1, 1, -1, 1, 4, 10);
    oglwOrtho(0, 0, 0, 1, -1, 1);
    oglwOrtho(0, 1, 0, 1, 1, 1);
    Current(m);
    ExpectMatricesNear(m, before);
}

TEST_F(MatrixStacks, ProjectionsMapTheirVolumeToClipSpace) {
    oglwMatrixMode(0x1701);
    oglwFrustum(-2, 2, -1, 1, 4, 4096);
    oglw_matrix_stack_t *stack = oglwGetCurrentMatrixStack();
    // The pointer stays good for the second half, because oglwLoadIdentity and oglwOrtho rewrite
    // the top entry in place.
    const float *f = stack->matrices + 16 * stack->top;
    // A point on the near plane's right edge lands on x = w, z = -w.
    const float p[4] = {2, 0, -4, 1};
    float clip[4];
    // The stack itself is stored by rows, unlike what oglwGetMatrix hands out, so row r starts at
    // 4 * r. For this point x is 2 * 4 / 4 * 2 = 4 and w is 4, which gives 1.
    for (int r = 0; r < 4; r++) clip[r] = f[4 * r] * p[0] + f[4 * r + 1] * p[1] + f[4 * r + 2] * p[2] + f[4 * r + 3] * p[3];
    EXPECT_NEAR(clip[0] / clip[3], 1, 1e-5f);
    EXPECT_NEAR(clip[2] / clip[3], -1, 1e-4f);

    oglwLoadIdentity();
    // Bottom is 200 and top is 0, so y grows downwards and the corner (320, 200) lands at x 1, y
    // -1. An orthographic w stays 1, so no division is needed.
    oglwOrtho(0, 320, 200, 0, -99999, 99999);
    const float corner[4] = {320, 200, 0, 1};
    for (int r = 0; r < 4; r++)
        clip[r] = f[4 * r] * corner[0] + f[4 * r + 1] * corner[1] + f[4 * r + 2] * corner[2] + f[4 * r + 3] * corner[3];
    EXPECT_NEAR(clip[0], 1, 1e-5f);
    EXPECT_NEAR(clip[1], -1, 1e-5f);
}

TEST(MatrixMath, ProductIsRowByColumnAndInPlaceMayAlias) {
    float a[16], b[16], out[16];
    // The two matrices do not commute, so swapped factors show: a times b starts with 80, b times
    // a with 386.
    for (int i = 0; i < 16; i++) {
        a[i] = float(i + 1);
        b[i] = float(16 - i);
    }
    oglwMultiplyMatrices(out, a, b);
    // Row 0 of a (1 2 3 4) by column 0 of b (16 12 8 4).
    EXPECT_FLOAT_EQ(out[0], 1 * 16 + 2 * 12 + 3 * 8 + 4 * 4);
    // Row 2 (9 10 11 12) by column 3 (13 9 5 1).
    EXPECT_FLOAT_EQ(out[11], 9 * 13 + 10 * 9 + 11 * 5 + 12 * 1);
    float m[16];
    for (int i = 0; i < 16; i++) m[i] = a[i];
    // The target is also the factor, so writing results straight into it would spoil elements
    // still to be read. The product into a separate buffer is the reference.
    oglwMultiplyMatrixInPlace(m, m);
    oglwMultiplyMatrices(out, a, a);
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(m[i], out[i]);
}
