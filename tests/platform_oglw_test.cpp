// The GL wrapper's behaviour that both programs share, checked by drawing
// and reading the pixels back. This file is built into the OpenGL ES 2.0 and
// the OpenGL ES 1.1 test programs alike.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <vector>

#include "platform/oglw_state.h"
#include "support/gl_window.h"

using OglwDraw = GlWindowTest;

TEST_F(OglwDraw, QuadBatchDrawsEveryQuadInItsColour) {
    ClearTo(0, 0, 0, 1);
    oglwBegin(GL_QUADS);
    Quad(0, 0, 16, 16, 1, 0, 0, 1);
    Quad(16, 0, 32, 16, 0, 1, 0, 1);
    // Plain vertices in a quad batch are indexed when the batch ends.
    oglw_vertex_t *v = oglwAllocateVertex(4);
    // A refused allocation returns null, so the test stops here before it writes through the
    // pointer.
    ASSERT_NE(v, nullptr);
    const float corners[4][2] = {{32, 0}, {48, 0}, {48, 16}, {32, 16}};
    for (int i = 0; i < 4; i++) v[i] = {{corners[i][0], corners[i][1], 0, 1}, {0, 0, 1, 1}, {}};
    oglwEnd();
    EXPECT_PIXEL_NEAR(Pixel(8, 8), 255, 0, 0);
    EXPECT_PIXEL_NEAR(Pixel(24, 8), 0, 255, 0);
    EXPECT_PIXEL_NEAR(Pixel(40, 8), 0, 0, 255);
    // (56, 8) lies beyond the three quads, which end at x = 48, and (8, 40) beyond their edge at y
    // = 16. Both must keep the clear colour, so a triangle that strays over them is noticed.
    EXPECT_PIXEL_NEAR(Pixel(56, 8), 0, 0, 0);
    EXPECT_PIXEL_NEAR(Pixel(8, 40), 0, 0, 0);
}

TEST_F(OglwDraw, FansStripsAndImmediateVerticesShareATriangleBatch) {
    ClearTo(0, 0, 0, 1);
    oglwBegin(GL_TRIANGLES);
    oglw_vertex_t *fan = oglwAllocateTriangleFan(4);
    ASSERT_NE(fan, nullptr);
    const float fanCorners[4][2] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    for (int i = 0; i < 4; i++) fan[i] = {{fanCorners[i][0], fanCorners[i][1], 0, 1}, {1, 1, 0, 1}, {}};
    // The strip's vertices follow the fan's four in the same batch, so its indices have to start
    // at 4: triangles 4 5 6 and 5 7 6. Its corners zigzag between y = 0 and y = 16, while the
    // fan's go round the square.
    oglw_vertex_t *strip = oglwAllocateTriangleStrip(4);
    ASSERT_NE(strip, nullptr);
    const float stripCorners[4][2] = {{16, 0}, {32, 0}, {16, 16}, {32, 16}};
    for (int i = 0; i < 4; i++) strip[i] = {{stripCorners[i][0], stripCorners[i][1], 0, 1}, {0, 1, 1, 1}, {}};
    oglwEnd();

    oglwBegin(GL_QUADS);
    oglwColor4f(1, 0, 1, 1);
    oglwVertex2f(32, 0);
    oglwVertex2f(48, 0);
    oglwVertex2f(48, 16);
    oglwVertex2f(32, 16);
    oglwEnd();
    // The two yellow points lie on either side of the fan's diagonal, (12, 4) in triangle 0 1 2
    // and (4, 12) in triangle 0 2 3, so losing either triangle fails the test.
    EXPECT_PIXEL_NEAR(Pixel(4, 12), 255, 255, 0);
    EXPECT_PIXEL_NEAR(Pixel(12, 4), 255, 255, 0);
    EXPECT_PIXEL_NEAR(Pixel(20, 12), 0, 255, 255);
    EXPECT_PIXEL_NEAR(Pixel(28, 4), 0, 255, 255);
    EXPECT_PIXEL_NEAR(Pixel(40, 8), 255, 0, 255);
}

TEST_F(OglwDraw, BlendingMixesWithTheFramebuffer) {
    ClearTo(1, 0, 0, 1);
    oglwEnableBlending(1);
    oglwSetBlendingFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawQuad(0, 0, 32, 32, 0, 1, 0, 0.5f);
    oglwEnableBlending(0);
    DrawQuad(32, 0, 64, 32, 0, 1, 0, 0.5f);
    // Half of the quad's green plus half of the red already there gives 128, 128, 0. The second
    // quad has the same alpha of 0.5 but is drawn with blending off, so it simply overwrites.
    EXPECT_PIXEL_NEAR(Pixel(16, 16), 128, 128, 0);
    EXPECT_PIXEL_NEAR(Pixel(48, 16), 0, 255, 0);
}

TEST_F(OglwDraw, BlendFunctionWaitsUntilBlendingIsOn) {
    ClearTo(1, 0, 0, 1);
    // (ZERO, ONE) keeps the framebuffer: a quad drawn with it leaves no trace.
    oglwSetBlendingFunction(GL_ZERO, GL_ONE);
    DrawQuad(0, 0, 32, 32, 0, 0, 1, 1);
    // The quad has been drawn, yet the applied pair is still GL's initial (ONE, ZERO): with
    // blending off the requested pair stays pending. The blue pixel alone could not show this,
    // since GL ignores the blend function while blending is off.
    EXPECT_EQ(oglwState->blendSrcApplied, GL_ONE);
    EXPECT_EQ(oglwState->blendDstApplied, GL_ZERO);
    EXPECT_PIXEL_NEAR(Pixel(16, 16), 0, 0, 255);

    oglwEnableBlending(1);
    DrawQuad(0, 0, 32, 32, 0, 1, 0, 1);
    // The pending pair reaches GL with this draw, without being set a second time. Green times
    // zero plus the framebuffer times one leaves the first quad's blue.
    EXPECT_EQ(oglwState->blendSrcApplied, GL_ZERO);
    EXPECT_PIXEL_NEAR(Pixel(16, 16), 0, 0, 255);
}

TEST_F(OglwDraw, StateChangedAndChangedBackBetweenDrawsCostsNoGlCall) {
    ClearTo(1, 0, 0, 1);
    oglwEnableBlending(1);
    oglwSetBlendingFunction(GL_ZERO, GL_ONE);
    // This draw brings the request to GL, so the wrapper's record now has blending switched on.
    // The red that remains shows that (ZERO, ONE) took effect.
    DrawQuad(0, 0, 32, 32, 0, 0, 1, 1);
    EXPECT_PIXEL_NEAR(Pixel(16, 16), 255, 0, 0);

    // Behind the wrapper's back: if the next flush touched blending it would
    // enable it again and the quad would leave no trace.
    glDisable(GL_BLEND);
    // With no draw between the two calls the request ends where the applied value already stands.
    // The flush finds no difference, GL_BLEND stays disabled and the blue quad overwrites the red.
    oglwEnableBlending(0);
    oglwEnableBlending(1);
    DrawQuad(0, 0, 32, 32, 0, 0, 1, 1);
    EXPECT_PIXEL_NEAR(Pixel(16, 16), 0, 0, 255);
}

TEST_F(OglwDraw, AlphaTestHidesTranslucentFragmentsWhenBlending) {
    ClearTo(1, 0, 0, 1);
    oglwEnableBlending(1);
    oglwSetBlendingFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    oglwEnableAlphaTest(1);
    DrawQuad(0, 0, 32, 32, 0, 1, 0, 0.5f);
    DrawQuad(32, 0, 64, 32, 0, 1, 0, 0.9f);
    oglwEnableAlphaTest(0);
    DrawQuad(0, 32, 32, 64, 0, 1, 0, 0.5f);
    // Alpha 0.5 fails the test and leaves the red alone, while 0.9 passes and is blended: 0.1 of
    // red is about 26 and 0.9 of green about 230. With the test off again, the same 0.5 quad
    // blends half and half.
    EXPECT_PIXEL_NEAR(Pixel(16, 16), 255, 0, 0);
    EXPECT_PIXEL_NEAR(Pixel(48, 16), 26, 230, 0);
    EXPECT_PIXEL_NEAR(Pixel(16, 48), 128, 128, 0);
}

TEST_F(OglwDraw, TextureModesReplaceOrModulate) {
    ClearTo(0, 0, 0, 1);
    MakeTexture(5, 255, 128, 0, 255);
    oglwEnableTexturing(0, 1);
    oglwBindTexture(0, 5);
    oglwSetTextureBlending(0, GL_REPLACE);
    DrawQuad(0, 0, 32, 32, 0, 0, 1, 1);
    oglwSetTextureBlending(0, GL_MODULATE);
    DrawQuad(32, 0, 64, 32, 0.5f, 1, 1, 1);
    oglwEnableTexturing(0, 0);
    DrawQuad(0, 32, 32, 64, 0, 0, 1, 1);
    // GL_REPLACE shows the texture and ignores the quad's blue. GL_MODULATE multiplies the two, so
    // red 255 times 0.5 gives 128 while the texture's green of 128 is kept. With texturing off the
    // quad's own colour returns.
    EXPECT_PIXEL_NEAR(Pixel(16, 16), 255, 128, 0);
    EXPECT_PIXEL_NEAR(Pixel(48, 16), 128, 128, 0);
    EXPECT_PIXEL_NEAR(Pixel(16, 48), 0, 0, 255);
}

TEST_F(OglwDraw, SecondTextureUnitModulatesTheFirst) {
    ClearTo(0, 0, 0, 1);
    MakeTexture(3, 255, 255, 0, 255);
    MakeTexture(4, 128, 255, 255, 255);
    oglwEnableTexturing(0, 1);
    oglwBindTexture(0, 3);
    oglwSetTextureBlending(0, GL_REPLACE);
    oglwEnableTexturing(1, 1);
    oglwBindTexture(1, 4);
    oglwSetTextureBlending(1, GL_MODULATE);
    oglwSetCurrentTextureUnit(1);
    // Unit 0 replaces the quad's blue with (255, 255, 0), and unit 1 multiplies that by (128, 255,
    // 255), giving (128, 255, 0).
    DrawQuad(0, 0, 32, 32, 0, 0, 1, 1);
    EXPECT_PIXEL_NEAR(Pixel(16, 16), 128, 255, 0);
    // The unit the caller selected is the one left active after the flush.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE1);
}

TEST_F(OglwDraw, ForcedBindActsAtOnceAndRestoresTheSelectedUnit) {
    oglwSetCurrentTextureUnitForced(1);
    oglwBindTextureForced(0, 9);
    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE1);
    // The binding query answers for the active unit, so the test has to switch to unit 0 by hand.
    // It switches back afterwards so that GL again agrees with the unit selected through the
    // wrapper.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 9);
    glActiveTexture(GL_TEXTURE1);
    // A forced bind has to update both records. If the request kept its old value, it would differ
    // from the applied one and look like a change still to be made.
    EXPECT_EQ(oglwState->units[0].textureApplied, 9u);
    EXPECT_EQ(oglwState->units[0].textureRequested, 9u);
}

TEST_F(OglwDraw, DepthTestAndTheDepthMaskOfClears) {
    ClearTo(0, 0, 0, 1);
    oglwEnableDepthTest(1);
    DrawQuad(0, 0, 32, 32, 1, 0, 0, 1, 0.5f);
    DrawQuad(0, 0, 32, 32, 0, 1, 0, 1, -0.5f);  // behind the first
    EXPECT_PIXEL_NEAR(Pixel(16, 16), 255, 0, 0);

    // A depth clear with depth writes off leaves the depth buffer alone.
    oglwEnableDepthWrite(0);
    oglwClear(GL_DEPTH_BUFFER_BIT);
    DrawQuad(0, 0, 32, 32, 0, 1, 0, 1, -0.5f);
    EXPECT_PIXEL_NEAR(Pixel(16, 16), 255, 0, 0);

    // glClear obeys the depth mask, so the mask must be on in GL before the clear runs. This time
    // the stored depth goes, and the quad that was hidden twice becomes visible.
    oglwEnableDepthWrite(1);
    oglwClear(GL_DEPTH_BUFFER_BIT);
    DrawQuad(0, 0, 32, 32, 0, 1, 0, 1, -0.5f);
    EXPECT_PIXEL_NEAR(Pixel(16, 16), 0, 255, 0);
}

TEST_F(OglwDraw, MatrixStackMovesDrawingAndPopRestores) {
    ClearTo(0, 0, 0, 1);
    oglwPushMatrix();
    oglwTranslate(32, 0, 0);
    DrawQuad(0, 0, 16, 16, 1, 0, 0, 1);
    oglwPopMatrix();
    DrawQuad(0, 0, 16, 16, 0, 1, 0, 1);
    // A quarter turn about the z axis through the window's centre.
    oglwTranslate(32, 32, 0);
    // The later call acts on the vertices first: the quad is turned about the origin and then
    // moved to the centre. In the other order it would land elsewhere.
    oglwRotate(90, 0, 0, 1);
    DrawQuad(8, 8, 24, 24, 0, 0, 1, 1);
    EXPECT_PIXEL_NEAR(Pixel(40, 8), 255, 0, 0);
    EXPECT_PIXEL_NEAR(Pixel(8, 8), 0, 255, 0);
    EXPECT_PIXEL_NEAR(Pixel(16, 48), 0, 0, 255);  // (16, 16) from the centre turned to (-16, 16)
    // This is where the quad's middle would appear without the turn: (16, 16) plus (32, 32).
    EXPECT_PIXEL_NEAR(Pixel(48, 48), 0, 0, 0);
}

TEST_F(OglwDraw, ResetDropsEveryPushedMatrixAndSelectsModelview) {
    ClearTo(0, 0, 0, 1);
    // The bottoms: the window's projection and a model-view moved right.
    oglwTranslate(32, 0, 0);
    oglwPushMatrix();
    oglwTranslate(0, 32, 0);
    oglwPushMatrix();
    oglwRotate(90, 0, 0, 1);
    // The projection stack is left selected with an identity on top, so the reset has to unwind
    // both stacks as well as change the selection.
    oglwMatrixMode(0x1701);
    oglwPushMatrix();
    oglwLoadIdentity();
    oglwResetMatrixStacks();
    DrawQuad(0, 0, 16, 16, 1, 0, 0, 1);
    // Moving the model-view, not the projection (which would carry it off the window).
    oglwTranslate(0, 32, 0);
    DrawQuad(0, 0, 16, 16, 0, 1, 0, 1);
    EXPECT_PIXEL_NEAR(Pixel(40, 8), 255, 0, 0);
    EXPECT_PIXEL_NEAR(Pixel(40, 40), 0, 255, 0);
    // Both quads would land on these two points if the reset loaded an identity instead of keeping
    // the bottom matrix with its move of 32 to the right.
    EXPECT_PIXEL_NEAR(Pixel(8, 8), 0, 0, 0);
    EXPECT_PIXEL_NEAR(Pixel(8, 40), 0, 0, 0);
}

TEST_F(OglwDraw, GetMatrixReturnsColumnMajorTops) {
    oglwMatrixMode(0x1700);
    oglwLoadIdentity();
    oglwTranslate(1, 2, 3);
    float m[16];
    oglwGetMatrix(0x1700, m);
    EXPECT_FLOAT_EQ(m[12], 1);
    EXPECT_FLOAT_EQ(m[13], 2);
    EXPECT_FLOAT_EQ(m[14], 3);
    EXPECT_FLOAT_EQ(m[15], 1);
    // In a row-major layout the x translation of 1 would sit here.
    EXPECT_FLOAT_EQ(m[3], 0);

    // The scales and offsets are all different numbers, so a transposed or shifted copy cannot
    // pass.
    const float loaded[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
    oglwMatrixMode(0x1701);
    oglwLoadMatrix(loaded);
    oglwGetMatrix(0x1701, m);
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(m[i], loaded[i]) << i;
    oglwGetMatrix(0x1700, m);
    EXPECT_FLOAT_EQ(m[12], 1);
}

TEST_F(OglwDraw, ViewportAndDepthRangeReachGl) {
    oglwSetViewport(1, 2, 30, 40);
    // GL is asked directly, with no draw or flush in between, so the viewport must already have
    // been passed on. The depth range below is checked the same way.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[1], 2);
    EXPECT_EQ(viewport[2], 30);
    EXPECT_EQ(viewport[3], 40);
    oglwSetDepthRange(0.25f, 0.75f);
    GLfloat range[2];
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_FLOAT_EQ(range[0], 0.25f);
    EXPECT_FLOAT_EQ(range[1], 0.75f);
}

// ------------------------------------------------------------ batch indices

TEST_F(OglwDraw, IndexedAllocationsGenerateTriangleLists) {
    struct Case {
        const char *name;
        oglw_vertex_t *(*allocate)(int32_t);
        std::vector<int> counts;
        std::vector<int> indices;
    };
    // The quad allocator rounds down: 6 vertices are counted but give the indices of one quad. The
    // strip swaps two indices in its second triangle, 1 3 2, to keep the winding. The second fan
    // starts at vertex 4, and the loop adds 2 0 to close itself.
    const Case cases[] = {
        {"quad of 6", oglwAllocateQuad, {6}, {0, 1, 2, 0, 2, 3}},
        {"strip of 5", oglwAllocateTriangleStrip, {5}, {0, 1, 2, 1, 3, 2, 2, 3, 4}},
        {"two fans", oglwAllocateTriangleFan, {4, 4}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"line strip", oglwAllocateLineStrip, {3}, {0, 1, 1, 2}},
        {"line loop", oglwAllocateLineLoop, {3}, {0, 1, 1, 2, 2, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The line cases can use a triangle batch too, because the indices are inspected and then
        // discarded, not drawn.
        oglwBegin(GL_TRIANGLES);
        int vertices = 0;
        for (int n : c.counts) {
            ASSERT_NE(c.allocate(n), nullptr);
            vertices += n;
        }
        ASSERT_EQ(oglwState->vertexCount, vertices);
        // A wrong count must end the test here, or the loop below could read entries that were not
        // generated.
        ASSERT_EQ(oglwState->indexCount, int(c.indices.size()));
        for (size_t i = 0; i < c.indices.size(); i++) EXPECT_EQ(oglwState->indices[i], c.indices[i]) << i;
        oglwDiscard();
    }
}

TEST_F(OglwDraw, AllocationsRefuseTooFewVerticesAndClosedBatches) {
    EXPECT_EQ(oglwAllocateVertex(4), nullptr);
    EXPECT_EQ(oglwAllocateQuad(4), nullptr);
    oglwBegin(GL_TRIANGLES);
    EXPECT_EQ(oglwAllocateVertex(0), nullptr);
    EXPECT_EQ(oglwAllocateIndices(-1), nullptr);
    EXPECT_EQ(oglwAllocateQuad(3), nullptr);
    EXPECT_EQ(oglwAllocateTriangleFan(2), nullptr);
    EXPECT_EQ(oglwAllocateTriangleStrip(2), nullptr);
    EXPECT_EQ(oglwAllocateLineStrip(1), nullptr);
    EXPECT_EQ(oglwAllocateLineLoop(1), nullptr);
    // The refused calls must leave no trace, neither vertices nor indices.
    EXPECT_TRUE(oglwIsPrimitiveEmpty());
    ASSERT_NE(oglwAllocateVertex(3), nullptr);
    EXPECT_FALSE(oglwIsPrimitiveEmpty());
    oglwDiscard();
    EXPECT_TRUE(oglwIsPrimitiveEmpty());
    // Discarding closes the batch as well as emptying it, so even a single vertex is refused now.
    EXPECT_EQ(oglwAllocateVertex(1), nullptr);
}

TEST_F(OglwDraw, QuadBatchIsIndexedWhenItEnds) {
    ClearTo(0, 0, 0, 1);
    oglwBegin(GL_QUADS);
    oglw_vertex_t *v = oglwAllocateVertex(8);
    ASSERT_NE(v, nullptr);
    // Vertices 1 and 2 of a quad get x = 8, vertices 2 and 3 get y = 8, and the second quad is
    // moved by 32. Vertex 6, for example, comes out at (40, 8).
    for (int i = 0; i < 8; i++) v[i] = {{float(i % 4 == 1 || i % 4 == 2 ? 8 : 0) + (i >= 4 ? 32 : 0),
                                         float(i % 4 >= 2 ? 8 : 0), 0, 1}, {1, 1, 1, 1}, {}};
    oglwEnd();
    const int expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    // The counts are back at zero by now, but the index array still holds what the end of the
    // batch wrote, and that is what is compared.
    for (int i = 0; i < 12; i++) EXPECT_EQ(oglwState->indices[i], expected[i]) << i;
    EXPECT_EQ(oglwState->vertexCount, 0);
    EXPECT_EQ(oglwState->inBegin, 0);
    EXPECT_PIXEL_NEAR(Pixel(4, 4), 255, 255, 255);
    EXPECT_PIXEL_NEAR(Pixel(36, 4), 255, 255, 255);
}

TEST_F(OglwDraw, QuadBatchOfThreeVerticesDrawsNothing) {
    ClearTo(0, 0, 0, 1);
    oglwBegin(GL_QUADS);
    oglw_vertex_t *v = oglwAllocateVertex(3);
    ASSERT_NE(v, nullptr);
    // Taken as a triangle, these vertices would cover (48, 16) in white. As a quad batch they fall
    // one short of a quad.
    v[0] = {{0, 0, 0, 1}, {1, 1, 1, 1}, {}};
    v[1] = {{64, 0, 0, 1}, {1, 1, 1, 1}, {}};
    v[2] = {{64, 64, 0, 1}, {1, 1, 1, 1}, {}};
    oglwEnd();
    EXPECT_PIXEL_NEAR(Pixel(48, 16), 0, 0, 0);
}

TEST_F(OglwDraw, VertexArrayGrowsAndKeepsWrittenVertices) {
    ClearTo(0, 0, 0, 1);
    oglwBegin(GL_QUADS);
    Quad(0, 0, 16, 16, 1, 0, 0, 1);
    oglw_vertex_t *old = oglwState->vertices;
    // 20,000 more vertices: past the 16,384 the array starts with.
    oglw_vertex_t *filler = oglwAllocateQuad(20000);
    ASSERT_NE(filler, nullptr);
    for (int i = 0; i < 20000; i++) filler[i] = {{-10, -10, 0, 1}, {0, 0, 0, 1}, {}};
    EXPECT_NE(oglwState->vertices, old);
    // Growth reserves twice what is needed: the first quad's 4 vertices plus 20,000, doubled, is
    // 40,008. The array has moved, so a pointer from an earlier allocation must not be used after
    // a later one.
    EXPECT_EQ(oglwState->vertexCapacity, 2 * 20004);
    Quad(48, 48, 64, 64, 0, 1, 0, 1);
    oglwEnd();
    EXPECT_PIXEL_NEAR(Pixel(8, 8), 255, 0, 0);
    EXPECT_PIXEL_NEAR(Pixel(56, 56), 0, 255, 0);
}

TEST_F(OglwDraw, BatchPastSixteenBitIndicesIsDrawnInParts) {
    ClearTo(0, 0, 0, 1);
    oglwBegin(GL_TRIANGLES);
    Quad(0, 0, 16, 16, 1, 0, 0, 1);
    for (int i = 0; i < 16500; i++) Quad(-10, -10, -9, -9, 0, 0, 0, 1);
    // Vertex 66,004 onwards: 16-bit indices would wrap onto the red quad.
    Quad(48, 48, 64, 64, 0, 1, 0, 1);
    // 16,502 quads make 66,008 vertices, so a count within the limit while the batch is still open
    // means that earlier parts have already been drawn. Red comes from the first quad and green
    // from the last, so no part may be lost.
    EXPECT_LE(oglwState->vertexCount, OGLW_MAX_BATCH_VERTICES);
    oglwEnd();
    EXPECT_PIXEL_NEAR(Pixel(8, 8), 255, 0, 0);
    EXPECT_PIXEL_NEAR(Pixel(56, 56), 0, 255, 0);
    EXPECT_EQ(oglwAllocateQuad(OGLW_MAX_BATCH_VERTICES + 4), nullptr);
}

TEST_F(OglwDraw, CreatingTwiceKeepsTheFirstState) {
    oglw_state_t *first = oglwState;
    oglwEnableBlending(1);
    // A second creation reports success but must not reset anything: the pointer and the pending
    // blending request both survive.
    EXPECT_EQ(oglwCreate(), 0);
    EXPECT_EQ(oglwState, first);
    EXPECT_EQ(oglwState->blendingRequested, 1);
    EXPECT_TRUE(oglwIsCreated());
}

// ------------------------------------------------------------- no wrapper

// The target takes drawing, depth, clears and read-back until it is ended,
// starts as zero colour, may be larger than the window, and leaves the
// window's pixels alone; only one is in place at a time.
TEST_F(OglwDraw, OffscreenTargetTakesTheDrawingUntilEnded) {
    ClearTo(0, 1, 0, 1);
    // The calls report 0 or 1 here, so starting at 2 reveals a value that was not written, even
    // when the call fails.
    uint8_t stencil = 2, other = 2;
    ASSERT_EQ(oglwBeginOffscreen(128, 96, &stencil), 0);
    EXPECT_LE(stencil, 1);
    EXPECT_EQ(oglwBeginOffscreen(16, 16, &other), 1);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(Pixel(100, 90), (std::array<int, 4>{0, 0, 0, 0}));

    // The viewport and projection are the caller's to set for the target's size. Setup2D further
    // down does the same for the window after the target is ended.
    oglwSetViewport(0, 0, 128, 96);
    oglwMatrixMode(GL_PROJECTION);
    oglwLoadIdentity();
    oglwOrtho(0, 128, 0, 96, -1, 1);
    oglwMatrixMode(GL_MODELVIEW);
    oglwLoadIdentity();
    oglwEnableDepthTest(1);
    DrawQuad(64, 0, 128, 96, 1, 0, 0, 1, 0.5f);
    DrawQuad(0, 0, 128, 96, 0, 0, 1, 1, -0.5f);  // behind the first where they overlap
    oglwEnableDepthTest(0);
    EXPECT_PIXEL_NEAR(Pixel(100, 90), 255, 0, 0);
    EXPECT_PIXEL_NEAR(Pixel(10, 90), 0, 0, 255);

    oglwEndOffscreen();
    Setup2D();
    EXPECT_PIXEL_NEAR(Pixel(32, 32), 0, 255, 0);
    EXPECT_PIXEL_NEAR(Pixel(63, 63), 0, 255, 0);
    ASSERT_EQ(oglwBeginOffscreen(8, 8, &other), 0);
    oglwEndOffscreen();
    EXPECT_EQ(oglwBeginOffscreen(0, 8, &other), 1);
}

// No fixture is used here, so there is no wrapper state for these calls to work on. Calls with a
// result must still give a defined one: null, 1 for failure, or an identity matrix that shows
// nothing of the translation.
TEST(OglwAbsent, EveryCallDoesNothingWithoutTheWrapper) {
    ASSERT_EQ(oglwState, nullptr);
    EXPECT_FALSE(oglwIsCreated());
    oglwSetViewport(0, 0, 10, 10);
    oglwSetDepthRange(0, 1);
    oglwEnableBlending(1);
    oglwSetBlendingFunction(1, 1);
    oglwBindTexture(0, 1);
    oglwBindTextureForced(0, 1);
    oglwSetCurrentTextureUnitForced(1);
    oglwEnableTexturing(1, 1);
    oglwEnableAlphaTest(1);
    oglwSetAlphaFunc(0x0204, 0.5f);
    oglwSetPointSize(2);
    oglwMatrixMode(0x1701);
    oglwPushMatrix();
    oglwTranslate(1, 2, 3);
    oglwPopMatrix();
    oglwResetMatrixStacks();
    oglwClear(0);
    oglwFlushState();
    oglwBegin(GL_TRIANGLES);
    EXPECT_EQ(oglwAllocateVertex(3), nullptr);
    EXPECT_EQ(oglwAllocateQuad(4), nullptr);
    EXPECT_EQ(oglwAllocateIndices(3), nullptr);
    oglwVertex2f(1, 2);
    oglwColor4f(0, 0, 0, 0);
    oglwEnd();
    EXPECT_EQ(oglwResizeVertexArray(10), 1);
    uint8_t stencil = 2;
    EXPECT_EQ(oglwBeginOffscreen(8, 8, &stencil), 1);
    EXPECT_EQ(stencil, 0);
    oglwEndOffscreen();
    float m[16];
    oglwGetMatrix(0x1700, m);
    EXPECT_FLOAT_EQ(m[0], 1);
    EXPECT_FLOAT_EQ(m[12], 0);
    oglwDestroy();
}
