// What the OpenGL ES 1.1 program's GL wrapper does differently: GL's own
// fixed-function state, discarding alpha test, flat shading, alpha function
// and point size applied at once, GL's matrix stacks.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include "platform/eglw.h"
#include "platform/oglw_state.h"
#include "support/gl_window.h"

using Gles1Wrapper = GlWindowTest;

TEST_F(Gles1Wrapper, ContextIsOpenGlEs11) {
    const char *version = (const char *)glGetString(GL_VERSION);
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::string(version).find("OpenGL ES-CM 1.1"), std::string::npos) << version;
    // The version recorded in the wrapper has to agree with the one the driver reports.
    EXPECT_EQ(eglwApi.clientVersion, 1);
}

// Alpha 0.5 is below the 0.666 limit that switching the test on sets, so the left quad is dropped
// and the red clear colour stays. Alpha 0.9 passes and paints green.
TEST_F(Gles1Wrapper, AlphaTestDiscardsFragmentsEvenWithoutBlending) {
    ClearTo(1, 0, 0, 1);
    oglwEnableAlphaTest(1);
    DrawQuad(0, 0, 32, 32, 0, 1, 0, 0.5f);
    DrawQuad(32, 0, 64, 32, 0, 1, 0, 0.9f);
    EXPECT_PIXEL_NEAR(Pixel(16, 16), 255, 0, 0);
    EXPECT_PIXEL_NEAR(Pixel(48, 16), 0, 255, 0);
}

TEST_F(Gles1Wrapper, AlphaFunctionActsAtOnceUntilTheTestIsSwitchedOn) {
    // GL is asked directly, with no draw in between, so the function must have been passed on by
    // this very call.
    oglwSetAlphaFunc(GL_LESS, 0.25f);
    GLint func = 0;
    GLfloat ref = 0;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    EXPECT_EQ(func, GL_LESS);
    EXPECT_NEAR(ref, 0.25f, 0.01f);

    // Switching the test on replaces the caller's GL_LESS 0.25 by GL_GREATER 0.666, so a function
    // set beforehand does not survive it.
    oglwEnableAlphaTest(1);
    DrawQuad(0, 0, 8, 8, 1, 1, 1, 1);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    EXPECT_EQ(func, GL_GREATER);
    EXPECT_NEAR(ref, 0.666f, 0.01f);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
}

TEST_F(Gles1Wrapper, FlushDrivesShadingTexturingAndTheTextureEnvironment) {
    GLint value = 0;
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    oglwEnableSmoothShading(0);
    oglwEnableTexturing(0, 1);
    oglwSetTextureBlending(0, GL_REPLACE);
    MakeTexture(2, 0, 0, 255, 255);
    oglwBindTexture(0, 2);
    // State set through the wrapper may wait until something is drawn, so GL is queried after this
    // quad.
    DrawQuad(0, 0, 8, 8, 1, 1, 1, 1);
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_FLAT);
    // Both queries below read the active texture unit, so unit 0 is selected first.
    glActiveTexture(GL_TEXTURE0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    EXPECT_EQ(value, GL_REPLACE);
    // White modulated by blue would be blue as well: the pixel proves that the texture was used,
    // and the mode query above proves GL_REPLACE.
    EXPECT_PIXEL_NEAR(Pixel(4, 4), 0, 0, 255);
}

TEST_F(Gles1Wrapper, FlatShadingTakesTheLastVertexColour) {
    ClearTo(0, 0, 0, 1);
    oglwEnableSmoothShading(0);
    oglwBegin(GL_TRIANGLES);
    oglw_vertex_t *v = oglwAllocateVertex(3);
    ASSERT_NE(v, nullptr);
    v[0] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {}};
    v[1] = {{64, 0, 0, 1}, {1, 0, 0, 1}, {}};
    v[2] = {{0, 64, 0, 1}, {0, 0, 1, 1}, {}};
    oglwEnd();
    // This pixel lies close to the first red vertex. Smooth shading would give the blue vertex a
    // weight of only about 4.5 / 64, or 7 percent, so full blue can come only from flat shading.
    EXPECT_PIXEL_NEAR(Pixel(4, 4), 0, 0, 255);
}

TEST_F(Gles1Wrapper, PointSizeActsAtOnce) {
    oglwSetPointSize(3.0f);
    GLfloat size = 0;
    // No draw comes before this query, so a size held back until the next flush would fail here.
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_FLOAT_EQ(size, 3.0f);
}

TEST_F(Gles1Wrapper, MatricesLiveOnGlsStacks) {
    oglwMatrixMode(GL_MODELVIEW);
    oglwLoadIdentity();
    oglwScale(2, 3, 4);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Elements 0, 5 and 10 are the diagonal, which holds the scale factors in either storage
    // order.
    EXPECT_FLOAT_EQ(m[0], 2);
    EXPECT_FLOAT_EQ(m[5], 3);
    EXPECT_FLOAT_EQ(m[10], 4);
    GLint mode = 0;
    oglwMatrixMode(GL_PROJECTION);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    // The wrapper's own stack stays unallocated, because GL keeps the matrices here.
    EXPECT_EQ(oglwState->projectionStack.matrices, nullptr);
}

TEST_F(Gles1Wrapper, DestroyDisablesTheClientArrays) {
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    oglwDestroy();
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    // The texture coordinate array is switched per client texture unit, so units 0 and 1 are each
    // selected and checked.
    glClientActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    glClientActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_FALSE(oglwIsCreated());
}
