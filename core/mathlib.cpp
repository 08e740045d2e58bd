#include "core/mathlib.h"

// Placeholder: link stubs until this module is written.

vec3_t vec3_origin{};
void VectorMA(const vec3_t, float, const vec3_t, vec3_t) {}
int VectorCompare(const vec3_t, const vec3_t) { return 0; }
vec_t Length(const vec3_t) { return 0; }
void CrossProduct(const vec3_t, const vec3_t, vec3_t) {}
float VectorNormalize(vec3_t) { return 0; }
void VectorInverse(vec3_t) {}
void VectorScale(const vec3_t, vec_t, vec3_t) {}
float anglemod(float) { return 0; }
void AngleVectors(const vec3_t, vec3_t, vec3_t, vec3_t) {}
int BoxOnPlaneSide(const vec3_t, const vec3_t, const bsp_plane_t *) { return 0; }
void PerpendicularVector(vec3_t, const vec3_t) {}
void RotatePointAroundVector(vec3_t, const vec3_t, const vec3_t, float) {}
void ConcatRotations(const float in1[3][3], const float in2[3][3], float out[3][3]) {}
void ConcatTransforms(const float in1[3][4], const float in2[3][4], float out[3][4]) {}
void FloorDivMod(double, double, int *, int *) {}
int GreatestCommonDivisor(int, int) { return 0; }
int K_log2(int) { return 0; }
