#include "renderer/normals.h"

#include <cmath>

static float vertex_normals[NUM_VERTEX_NORMALS][3];
static int vertex_normal_count;

static void addNormal(const double p[3]) {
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

// The icosahedron's twelve corners, listed so that its first corner and the
// first two points cut from its edges come first: models index this table,
// and those are the directions it has always begun with.
static void buildTable() {
    const double a = 0.5257311121191336, b = 0.8506508083520399;
    const double corners[12][3] = {{-a, 0, b}, {a, 0, b},  {-a, 0, -b}, {a, 0, -b}, {0, b, a},  {0, b, -a},
                                   {0, -b, a}, {0, -b, -a}, {b, a, 0},  {-b, a, 0}, {b, -a, 0}, {-b, -a, 0}};
    // Faces are the corner triples whose sides all have the edge length 2a.
    const double edge2 = 4 * a * a;
    auto close = [&](int i, int j) {
        double d[3] = {corners[i][0] - corners[j][0], corners[i][1] - corners[j][1], corners[i][2] - corners[j][2]};
        return std::fabs(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - edge2) < 1e-6;
    };
    for (int i = 0; i < 12; i++)
        for (int j = i + 1; j < 12; j++)
            for (int k = j + 1; k < 12; k++) {
                if (!close(i, j) || !close(j, k) || !close(i, k)) continue;
                for (int u = 4; u >= 0; u--)
                    for (int w = 4 - u; w >= 0; w--) {
                        int v = 4 - u - w;
                        double p[3];
                        for (int c = 0; c < 3; c++)
                            p[c] = (u * corners[i][c] + v * corners[j][c] + w * corners[k][c]) / 4.0;
                        addNormal(p);
                    }
            }
}

const float (*R_VertexNormals())[3] {
    if (!vertex_normal_count) buildTable();
    return vertex_normals;
}
