// Vector and angle helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/mathlib.h"

namespace {

// Checks the vector, angle and integer helpers against results worked out by hand, each test
// standing alone with its own local inputs. Exact comparisons are used where the result is exactly
// representable, tolerances where sine, cosine or normalising leaves rounding. Inputs the helpers
// refuse run as exit tests in a child process, so ending the program there does not end the test
// run.
TEST(Anglemod, WrapsInSixteenBitSteps) {
    // One step is 360/65536 degrees. 1.0 is 182.04 steps, cut to 182, which gives 0.999755859375;
    // -0.001 is cut to step 0 instead of wrapping to just under 360.
    struct Case {
        float in, out;
    } cases[] = {
        {720.5f, 0.4998779296875f}, {-0.001f, 0.0f}, {1.0f, 0.999755859375f},
        {-90.0f, 270.0f},           {360.0f, 0.0f},  {0.0f, 0.0f},
    };
    for (const Case &c : cases) EXPECT_EQ(anglemod(c.in), c.out) << c.in;
    // Values a bad game program can produce stay defined.
    EXPECT_EQ(anglemod(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // Far beyond the range of an int, so only the range of the result is pinned.
    float big = anglemod(1e30f);
    EXPECT_GE(big, 0.0f);
    EXPECT_LT(big, 360.0f);
}

TEST(Vectors, NormalizeReturnsTheLength) {
    vec3_t v = {3, 0, 4};
    EXPECT_FLOAT_EQ(VectorNormalize(v), 5.0f);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
    // A zero vector has no direction: it stays zero and the length returned is 0.
    vec3_t zero = {0, 0, 0};
    EXPECT_EQ(VectorNormalize(zero), 0.0f);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[1], 0.0f);
    EXPECT_EQ(zero[2], 0.0f);
}

// The tolerance is absolute because the cosine of 90 degrees comes out near 1e-8, which a relative
// comparison with 0 would reject.
void ExpectVec(const vec3_t v, float x, float y, float z) {
    EXPECT_NEAR(v[0], x, 1e-6);
    EXPECT_NEAR(v[1], y, 1e-6);
    EXPECT_NEAR(v[2], z, 1e-6);
}

TEST(Vectors, AngleVectorsOfAQuarterTurnOfYaw) {
    vec3_t angles = {0, 90, 0}, f, r, u;
    AngleVectors(angles, f, r, u);
    ExpectVec(f, 0, 1, 0);
    ExpectVec(r, 1, 0, 0);
    ExpectVec(u, 0, 0, 1);
    // Positive pitch looks down, hence forward becomes -z.
    vec3_t down = {90, 0, 0};
    AngleVectors(down, f, r, u);
    ExpectVec(f, 0, 0, -1);
}

// The result is 1 in front, 2 behind, 3 across: with the plane at x = 10, a box over x 5 to 15
// gives 3.
TEST(Vectors, BoxOnPlaneSide) {
    bsp_plane_t plane = {};
    plane.normal[0] = 1;
    plane.dist = 10;
    plane.signbits = 0;
    vec3_t mins = {0, 0, 0}, maxs = {5, 5, 5};
    EXPECT_EQ(BoxOnPlaneSide(mins, maxs, &plane), 2);
    vec3_t fmins = {11, 0, 0}, fmaxs = {12, 1, 1};
    EXPECT_EQ(BoxOnPlaneSide(fmins, fmaxs, &plane), 1);
    vec3_t cmins = {5, 0, 0}, cmaxs = {15, 1, 1};
    EXPECT_EQ(BoxOnPlaneSide(cmins, cmaxs, &plane), 3);
    // A flat box lying exactly on the plane counts as in front.
    vec3_t omins = {10, 0, 0}, omaxs = {10, 1, 1};
    EXPECT_EQ(BoxOnPlaneSide(omins, omaxs, &plane), 1);
    // A negative normal component picks the other corners.
    bsp_plane_t neg = {};
    neg.normal[1] = -1;
    neg.dist = -3;
    // Bit i is set when normal[i] is negative, so a negative y alone gives 2.
    neg.signbits = 2;
    vec3_t nmins = {0, 0, 0}, nmaxs = {1, 2, 1};  // y <= 2 < 3: in front of -y = -3
    EXPECT_EQ(BoxOnPlaneSide(nmins, nmaxs, &neg), 1);
}

TEST(VectorsDeath, BadSignbitsAreFatal) {
    bsp_plane_t plane = {};
    // Three axes use bits 0 to 2, so 7 is the highest valid value.
    plane.signbits = 8;
    vec3_t mins = {0, 0, 0}, maxs = {1, 1, 1};
    EXPECT_EXIT(BoxOnPlaneSide(mins, maxs, &plane), testing::ExitedWithCode(1), "BoxOnPlaneSide:  Bad signbits");
}

TEST(Vectors, PerpendicularAndRotation) {
    vec3_t z = {0, 0, 1}, out;
    PerpendicularVector(out, z);
    ExpectVec(out, 1, 0, 0);
    vec3_t diag = {0.6f, 0.8f, 0}, p;
    PerpendicularVector(p, diag);
    EXPECT_NEAR(DotProduct(p, diag), 0, 1e-6);
    EXPECT_NEAR(Length(p), 1, 1e-6);

    vec3_t point = {1, 0, 0}, rotated;
    RotatePointAroundVector(rotated, z, point, 90);
    ExpectVec(rotated, 0, 1, 0);
}

TEST(Vectors, ConcatTransformsAddsTranslation) {
    float a[3][4] = {{0, -1, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 3}};
    float b[3][4] = {{1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}};
    float out[3][4];
    ConcatTransforms(a, b, out);
    // Row 0 of a turns b's translation (10, 20, 30) into -20, then adds its own 1.
    EXPECT_FLOAT_EQ(out[0][3], -20 + 1);
    EXPECT_FLOAT_EQ(out[1][3], 10 + 2);
    EXPECT_FLOAT_EQ(out[2][3], 30 + 3);
    EXPECT_FLOAT_EQ(out[0][1], -1);
}

TEST(Integers, FloorDivModGcdLog2) {
    int q, r;
    FloorDivMod(7, 2, &q, &r);
    EXPECT_EQ(q, 3);
    EXPECT_EQ(r, 1);
    // C division would give -3 and -1; flooring keeps the remainder from going negative.
    FloorDivMod(-7, 2, &q, &r);
    EXPECT_EQ(q, -4);
    EXPECT_EQ(r, 1);
    FloorDivMod(-8, 2, &q, &r);
    EXPECT_EQ(q, -4);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(GreatestCommonDivisor(12, 8), 4);
    EXPECT_EQ(GreatestCommonDivisor(0, 5), 5);
    EXPECT_EQ(GreatestCommonDivisor(7, 0), 7);
    // The lowest int divided by -1 overflows in C, so this pair needs its own care.
    EXPECT_EQ(GreatestCommonDivisor(-2147483647 - 1, -1), 1);
    EXPECT_EQ(GreatestCommonDivisor(-12, 18), 6);
    EXPECT_EQ(K_log2(0), 0);
    EXPECT_EQ(K_log2(1), 0);
    EXPECT_EQ(K_log2(255), 7);
    EXPECT_EQ(K_log2(256), 8);
    EXPECT_EQ(K_log2(-1), 31);  // ends instead of shifting a sign bit for ever
}

TEST(IntegersDeath, FloorDivModRejectsNonPositiveDenominators) {
    int q, r;
    EXPECT_EXIT(FloorDivMod(1, 0, &q, &r), testing::ExitedWithCode(1), "FloorDivMod: bad denominator 0");
}

}  // namespace
