#include "renderer/normals.h"

#include <cmath>

static float vertex_normals[NUM_VERTEX_NORMALS][3];
static int vertex_normal_count;

using point_t = double[3];

static void addNormal(const point_t p) {
    double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    float n[3] = {float(p[0] / length), float(p[1] / length), float(p[2] / length)};
    for (int i = 0; i < vertex_normal_count; i++) {
        const float *m = vertex_normals[i];
        if (std::fabs(m[0] - n[0]) < 1e-4f && std::fabs(m[1] - n[1]) < 1e-4f && std::fabs(m[2] - n[2]) < 1e-4f)
            return;
    }
    if (vertex_normal_count == NUM_VERTEX_NORMALS) return;
    for (int k = 0; k < 3; k++) vertex_normals[vertex_normal_count][k] = n[k];
    vertex_normal_count++;
}

static void midpoint(const point_t p, const point_t q, point_t out) {
    for (int k = 0; k < 3; k++) out[k] = (p[k] + q[k]) / 2;
}

// A triangle is halved along its sides into its three corner triangles,
// each led by its own corner and then the midpoints in the order of the
// triangle's other corners, and its middle one last. A point is numbered
// where it is first reached.
static void splitTriangle(const point_t a, const point_t b, const point_t c, int depth) {
    if (depth == 0) {
        addNormal(a);
        addNormal(b);
        addNormal(c);
        return;
    }
    point_t ab, ac, bc;
    midpoint(a, b, ab);
    midpoint(a, c, ac);
    midpoint(b, c, bc);
    splitTriangle(a, ab, ac, depth - 1);
    splitTriangle(b, ab, bc, depth - 1);
    splitTriangle(c, ac, bc, depth - 1);
    splitTriangle(ab, ac, bc, depth - 1);
}

static double dot(const point_t p, const point_t q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }

// Models index this table, so its order is part of the mesh format. The
// faces come in the order of their corner numbers; each starts at its
// lowest corner and turns clockwise seen from outside, and is halved twice.
static void buildTable() {
    const double a = 0.5257311121191336, b = 0.8506508083520399;
    const point_t corners[12] = {{-a, 0, b}, {a, 0, b},  {-a, 0, -b}, {a, 0, -b}, {0, b, a},  {0, b, -a},
                                 {0, -b, a}, {0, -b, -a}, {b, a, 0},  {-b, a, 0}, {b, -a, 0}, {-b, -a, 0}};
    // Faces are the corner triples whose sides all have the edge length 2a.
    const double edge2 = 4 * a * a;
    auto close = [&](int i, int j) {
        point_t d = {corners[i][0] - corners[j][0], corners[i][1] - corners[j][1], corners[i][2] - corners[j][2]};
        return std::fabs(dot(d, d) - edge2) < 1e-6;
    };
    for (int i = 0; i < 12; i++)
        for (int j = i + 1; j < 12; j++)
            for (int k = j + 1; k < 12; k++) {
                if (!close(i, j) || !close(j, k) || !close(i, k)) continue;
                const double *p = corners[i], *q = corners[j], *r = corners[k];
                point_t e1 = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, e2 = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
                point_t turn = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
                // p, q, r turning counter-clockwise from outside: take r before q.
                if (dot(turn, p) > 0) splitTriangle(p, r, q, 2);
                else splitTriangle(p, q, r, 2);
            }
}

const float (*R_VertexNormals())[3] {
    if (!vertex_normal_count) buildTable();
    return vertex_normals;
}
