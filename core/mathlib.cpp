/*
 * Supplies vector, angle, plane and matrix arithmetic on arrays the caller owns, keeping no state
 * between calls. Angles come in degrees, as pitch, yaw and roll. Rotating a point chains several
 * helpers: a perpendicular and a cross product complete a frame, and two matrix products build the
 * rotation. The cross and matrix products write results while still reading their inputs, so their
 * output must be a separate array.
 */
#include "core/mathlib.h"

#include "core/sys.h"

vec3_t vec3_origin = {0, 0, 0};

void VectorMA(const vec3_t veca, float scale, const vec3_t vecb, vec3_t vecc) {
    vecc[0] = veca[0] + scale * vecb[0];
    vecc[1] = veca[1] + scale * vecb[1];
    vecc[2] = veca[2] + scale * vecb[2];
}

// Exact comparison without tolerance: a single rounding step makes vectors differ, and a NaN
// component never matches.
int VectorCompare(const vec3_t v1, const vec3_t v2) {
    for (int i = 0; i < 3; i++)
        if (v1[i] != v2[i]) return 0;
    return 1;
}

vec_t Length(const vec3_t v) { return (vec_t)sqrt(DotProduct(v, v)); }

void CrossProduct(const vec3_t v1, const vec3_t v2, vec3_t cross) {
    cross[0] = v1[1] * v2[2] - v1[2] * v2[1];
    cross[1] = v1[2] * v2[0] - v1[0] * v2[2];
    cross[2] = v1[0] * v2[1] - v1[1] * v2[0];
}

// Returns the length from before scaling. A zero vector stays unchanged and yields 0, which avoids
// dividing by zero.
float VectorNormalize(vec3_t v) {
    float length = (float)sqrt(DotProduct(v, v));
    if (length > 0) {
        float ilength = 1 / length;
        v[0] *= ilength;
        v[1] *= ilength;
        v[2] *= ilength;
    }
    return length;
}

void VectorInverse(vec3_t v) {
    v[0] = -v[0];
    v[1] = -v[1];
    v[2] = -v[2];
}

void VectorScale(const vec3_t in, vec_t scale, vec3_t out) {
    out[0] = in[0] * scale;
    out[1] = in[1] * scale;
    out[2] = in[2] * scale;
}

float anglemod(float a) {
    constexpr float to_steps = 65536.0f / 360.0f;  // 182.04445 in single precision
    // The mask wraps to one turn of 65536 steps, for negative angles too: -90 becomes -16384,
    // masks to 49152 and returns 270. The result stays below 360.
    return (360.0f / 65536) * (float)(K_SaturateInt(a * to_steps) & 65535);
}

// Zero angles give forward (1,0,0), right (0,-1,0) and up (0,0,1). Positive pitch tilts forward
// downward, hence the minus in forward[2].
void AngleVectors(const vec3_t angles, vec3_t forward, vec3_t right, vec3_t up) {
    constexpr float to_radians = K_PI * 2 / 360;
    float angle = angles[1] * to_radians;
    float sy = sinf(angle), cy = cosf(angle);
    angle = angles[0] * to_radians;
    float sp = sinf(angle), cp = cosf(angle);
    angle = angles[2] * to_radians;
    float sr = sinf(angle), cr = cosf(angle);

    forward[0] = cp * cy;
    forward[1] = cp * sy;
    forward[2] = -sp;
    right[0] = -sr * sp * cy + cr * sy;
    right[1] = -sr * sp * sy - cr * cy;
    right[2] = -sr * cp;
    up[0] = cr * sp * cy + sr * sy;
    up[1] = cr * sp * sy - sr * cy;
    up[2] = cr * cp;
}

// Returns 1 for in front, 2 for behind and 3 for straddling. With normal (1,0,0), dist 5 and x
// from 2 to 8, dist1 is 8 and dist2 is 2, giving 3. A box behind that just touches the plane also
// gives 3, as dist1 passes on equality. The signbits must match the normal.
int BoxOnPlaneSide(const vec3_t emins, const vec3_t emaxs, const bsp_plane_t *p) {
    if (p->signbits > 7) Sys_Error("BoxOnPlaneSide:  Bad signbits");
    // For each axis the first corner takes the end that lies farther along
    // the normal, so dist1 >= dist2.
    float dist1 = 0, dist2 = 0;
    for (int i = 0; i < 3; i++) {
        bool negative = (p->signbits >> i) & 1;
        dist1 += p->normal[i] * (negative ? emins[i] : emaxs[i]);
        dist2 += p->normal[i] * (negative ? emaxs[i] : emins[i]);
    }
    int sides = 0;
    if (dist1 >= p->dist) sides = 1;
    if (dist2 < p->dist) sides |= 2;
    return sides;
}

// Removes from p its part along normal, which must have unit length.
static void ProjectPointOnPlane(vec3_t dst, const vec3_t p, const vec3_t normal) {
    float inv_denom = 1.0f / DotProduct(normal, normal);
    float d = DotProduct(normal, p) * inv_denom;
    vec3_t n;
    VectorScale(normal, inv_denom, n);
    dst[0] = p[0] - d * n[0];
    dst[1] = p[1] - d * n[1];
    dst[2] = p[2] - d * n[2];
}

void PerpendicularVector(vec3_t dst, const vec3_t src) {
    int pos = 0;
    float minelem = 1.0f;
    // The axis least aligned with src keeps the projection well away from zero length. For (0,0,1)
    // the first zero wins, so x is chosen and the result is (1,0,0).
    for (int i = 0; i < 3; i++) {
        if (fabsf(src[i]) < minelem) {
            pos = i;
            minelem = fabsf(src[i]);
        }
    }
    vec3_t tempvec = {0, 0, 0};
    tempvec[pos] = 1.0f;
    ProjectPointOnPlane(dst, tempvec, src);
    VectorNormalize(dst);
}

// Turns point about dir, which must be a unit vector. By 90 degrees about (0,0,1), (1,0,0) goes to
// (0,1,0). dst must not be point, whose components are read again for each row.
void RotatePointAroundVector(vec3_t dst, const vec3_t dir, const vec3_t point, float degrees) {
    vec3_t vf, vr, vup;
    VectorCopy(dir, vf);
    PerpendicularVector(vr, dir);
    CrossProduct(vr, vf, vup);

    float m[3][3], im[3][3];
    for (int i = 0; i < 3; i++) {
        m[i][0] = vr[i];
        m[i][1] = vup[i];
        m[i][2] = vf[i];
    }
    // The frame's axes are perpendicular unit vectors, so the transpose is the inverse and takes
    // the point into the frame.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) im[i][j] = m[j][i];

    float zrot[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float rad = degrees * K_PI / 180.0f;
    zrot[0][0] = cosf(rad);
    zrot[0][1] = sinf(rad);
    zrot[1][0] = -sinf(rad);
    zrot[1][1] = cosf(rad);

    float tmpmat[3][3], rot[3][3];
    ConcatRotations(m, zrot, tmpmat);
    ConcatRotations(tmpmat, im, rot);
    for (int i = 0; i < 3; i++) dst[i] = rot[i][0] * point[0] + rot[i][1] * point[1] + rot[i][2] * point[2];
}

void ConcatRotations(const float in1[3][3], const float in2[3][3], float out[3][3]) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[i][j] = in1[i][0] * in2[0][j] + in1[i][1] * in2[1][j] + in1[i][2] * in2[2][j];
}

void ConcatTransforms(const float in1[3][4], const float in2[3][4], float out[3][4]) {
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 4; j++)
            out[i][j] = in1[i][0] * in2[0][j] + in1[i][1] * in2[1][j] + in1[i][2] * in2[2][j];
        // The loop has only rotated in2's translation; in1's own offset is added here. The result
        // applies in2 first, then in1.
        out[i][3] += in1[i][3];
    }
}

void FloorDivMod(double numer, double denom, int *quotient, int *rem) {
    if (denom <= 0.0) Sys_Error("FloorDivMod: bad denominator %d\n", K_SaturateInt(denom));
    int q, r;
    if (numer >= 0.0) {
        double x = floor(numer / denom);
        q = K_SaturateInt(x);
        r = K_SaturateInt(floor(numer - x * denom));
    } else {
        // Round toward minus infinity, keeping the remainder non-negative.
        double x = floor(-numer / denom);
        // For -7 over 3, x is 2 and r is 1; the correction makes q -3 and r 2, and -3 * 3 + 2 is
        // -7.
        q = -K_SaturateInt(x);
        r = K_SaturateInt(floor(-numer - x * denom));
        if (r != 0) {
            q--;
            r = K_SaturateInt(denom) - r;
        }
    }
    *quotient = q;
    *rem = r;
}

// For -12 and 18 the pairs run (12,18), (18,12), (12,6), (6,0), giving 6. If one input is zero the
// other's magnitude results.
int GreatestCommonDivisor(int i1, int i2) {
    // Euclid on the magnitudes: a signed remainder chain need not end for
    // negative inputs.
    unsigned a = i1 < 0 ? 0u - (unsigned)i1 : (unsigned)i1;
    unsigned b = i2 < 0 ? 0u - (unsigned)i2 : (unsigned)i2;
    while (b) {
        unsigned t = a % b;
        a = b;
        b = t;
    }
    return (int)a;
}

// Rounds down: 10 shifts through 5, 2 and 1, giving 3. Both 0 and 1 give 0, and a negative value
// gives 31 because its top bit is set.
int K_log2(int val) {
    int answer = 0;
    for (unsigned u = (unsigned)val; u >>= 1;) answer++;
    return answer;
}
