// Vectors and angles shared by physics, view, renderer and sound.
#pragma once

#include <cmath>

#include "core/common.h"

typedef float vec_t;
typedef vec_t vec3_t[3];

constexpr float K_PI = 3.14159265358979323846f;

extern vec3_t vec3_origin;

// A plane of the map; the renderer's frustum planes use the same record.
struct bsp_plane_t {
    vec3_t normal;
    float dist;
    byte type;      // axis kind: 0..2 axial on x, y, z; 3..5 nearest that axis
    byte signbits;  // bit i set when normal[i] is negative
    byte pad[2];
};

#define DotProduct(x, y) ((x)[0] * (y)[0] + (x)[1] * (y)[1] + (x)[2] * (y)[2])
#define VectorSubtract(a, b, c) ((c)[0] = (a)[0] - (b)[0], (c)[1] = (a)[1] - (b)[1], (c)[2] = (a)[2] - (b)[2])
#define VectorAdd(a, b, c) ((c)[0] = (a)[0] + (b)[0], (c)[1] = (a)[1] + (b)[1], (c)[2] = (a)[2] + (b)[2])
#define VectorCopy(a, b) ((b)[0] = (a)[0], (b)[1] = (a)[1], (b)[2] = (a)[2])
#define VectorClear(a) ((a)[0] = (a)[1] = (a)[2] = 0)
#define VectorNegate(a, b) ((b)[0] = -(a)[0], (b)[1] = -(a)[1], (b)[2] = -(a)[2])
#define VectorSet(v, x, y, z) ((v)[0] = (x), (v)[1] = (y), (v)[2] = (z))

void VectorMA(const vec3_t veca, float scale, const vec3_t vecb, vec3_t vecc);
int VectorCompare(const vec3_t v1, const vec3_t v2);
vec_t Length(const vec3_t v);
void CrossProduct(const vec3_t v1, const vec3_t v2, vec3_t cross);
float VectorNormalize(vec3_t v);
void VectorInverse(vec3_t v);
void VectorScale(const vec3_t in, vec_t scale, vec3_t out);

float anglemod(float a);
void AngleVectors(const vec3_t angles, vec3_t forward, vec3_t right, vec3_t up);
int BoxOnPlaneSide(const vec3_t emins, const vec3_t emaxs, const bsp_plane_t *plane);
void PerpendicularVector(vec3_t dst, const vec3_t src);
void RotatePointAroundVector(vec3_t dst, const vec3_t dir, const vec3_t point, float degrees);
void ConcatRotations(const float in1[3][3], const float in2[3][3], float out[3][3]);
void ConcatTransforms(const float in1[3][4], const float in2[3][4], float out[3][4]);
void FloorDivMod(double numer, double denom, int *quotient, int *rem);
int GreatestCommonDivisor(int i1, int i2);
int K_log2(int val);
