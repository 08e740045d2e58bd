// Brush surface polygons: the vertex emitters of every look (plain,
// lightmap, two units, liquid turbulence, the wobble seen through liquids)
// and the load-time cut of sky and liquid surfaces into small polygons.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/host.h"
#include "core/zone.h"
#include "models/model.h"
#include "platform/oglw.h"
#include "renderer/r_local.h"

// ---------------------------------------------------------------- emitters

// A vertex whose position is the stored one (or moved by the wobble) and
// whose unit-0 coordinates start at float first0 of the stored vertex, the
// unit-1 ones at first1 (none when negative).
struct emit_style_t {
    int first0;
    int first1;
    bool wobble;
};

static void setPosition(oglw_vertex_t *out, const float *in, bool wobble, float t) {
    float x = in[0], y = in[1], z = in[2];
    if (wobble) {
        float sz = sinf(0.05f * z + t);
        out->position[0] = x + 8 * sz * sinf(0.05f * y + t);
        out->position[1] = y + 8 * sz * sinf(0.05f * x + t);
    } else {
        out->position[0] = x;
        out->position[1] = y;
    }
    out->position[2] = z;
    out->position[3] = 1;
}

static void setWhite(oglw_vertex_t *out) {
    out->color[0] = out->color[1] = out->color[2] = out->color[3] = 1;
}

static void setCoords(float *tc, float s, float t) {
    tc[0] = s;
    tc[1] = t;
    tc[2] = 0;
    tc[3] = 1;
}

void R_countPolys(const surface_poly_t *polys, int counts[2]) {
    counts[0]++;
    for (const surface_poly_t *p = polys; p; p = p->next) counts[1] += p->numverts - 2;
}

static void emitStored(const surface_poly_t *polys, emit_style_t style, int counts[2]) {
    R_countPolys(polys, counts);
    float t = float(realtime);
    for (const surface_poly_t *p = polys; p; p = p->next) {
        oglw_vertex_t *v = oglwAllocateTriangleFan(p->numverts);
        if (!v) continue;
        for (int i = 0; i < p->numverts; i++, v++) {
            const float *in = p->verts[i];
            setPosition(v, in, style.wobble, t);
            setWhite(v);
            setCoords(v->texCoord[0], in[style.first0], in[style.first0 + 1]);
            if (style.first1 >= 0) setCoords(v->texCoord[1], in[style.first1], in[style.first1 + 1]);
        }
    }
}

enum { PATH_PLAIN = 0, PATH_LIGHTMAP = 1, PATH_TWO_UNITS = 2 };

void R_Surface_emitPolys(const surface_poly_t *polys) {
    emitStored(polys, {POLY_TEXTURE, -1, false}, r_stats.normal[PATH_PLAIN]);
}

void R_Surface_emitWarpedPolys(const surface_poly_t *polys) {
    emitStored(polys, {POLY_TEXTURE, -1, true}, r_stats.warped[PATH_PLAIN]);
}

void R_Surface_emitLightmapPolys(const surface_poly_t *polys) {
    emitStored(polys, {POLY_LIGHTMAP, -1, false}, r_stats.normal[PATH_LIGHTMAP]);
}

void R_Surface_emitWarpedLightmapPolys(const surface_poly_t *polys) {
    emitStored(polys, {POLY_LIGHTMAP, -1, true}, r_stats.warped[PATH_LIGHTMAP]);
}

void R_Surface_emitTwoUnitPolys(const surface_poly_t *polys, int warped) {
    emitStored(polys, {POLY_TEXTURE, POLY_LIGHTMAP, warped != 0},
               warped ? r_stats.warped[PATH_TWO_UNITS] : r_stats.normal[PATH_TWO_UNITS]);
}

// 8 x sin(2 pi i / 256), kept to six significant digits.
static float turbsin[256];
static bool turbsin_built;

static void buildTurbsin() {
    for (int i = 0; i < 256; i++) {
        char text[32];
        snprintf(text, sizeof text, "%.6g", 8 * sin(2 * 3.14159265358979323846 * i / 256));
        turbsin[i] = strtof(text, nullptr);
    }
    turbsin_built = true;
}

static float turbulence(float coordinate, float time) {
    return turbsin[K_SaturateInt((coordinate * 0.125f + time) * 40.743664f) & 255];
}

void R_Surface_emitTurbulentPolys(const surface_poly_t *polys) {
    if (!turbsin_built) buildTurbsin();
    R_countPolys(polys, r_stats.liquid);
    float time = float(realtime);
    for (const surface_poly_t *p = polys; p; p = p->next) {
        oglw_vertex_t *v = oglwAllocateTriangleFan(p->numverts);
        if (!v) continue;
        for (int i = 0; i < p->numverts; i++, v++) {
            const float *in = p->verts[i];
            setPosition(v, in, false, 0);
            setWhite(v);
            float s = in[POLY_TEXTURE], t = in[POLY_TEXTURE + 1];
            setCoords(v->texCoord[0], (s + turbulence(t, time)) / 64, (t + turbulence(s, time)) / 64);
        }
    }
}

// ------------------------------------------------------------ subdivision

constexpr int MAX_SUBDIVIDE_VERTS = 60;
// A cut of an n-gon (n <= 60) adds at most one point per edge to each side,
// so a side list never holds more than 2n; a side beyond 60 is then refused.
constexpr int MAX_SIDE_VERTS = 2 * MAX_SUBDIVIDE_VERTS;

// The box starts at the first vertex: a fixed start such as +-9999 would
// leave the box wrong for a face lying wholly past it (maps reach 32768),
// and a cut at a line the face does not cross keeps the whole face on one
// side, to be cut again for ever.
static void boundVertices(int n, const float (*verts)[3], float mins[3], float maxs[3]) {
    for (int j = 0; j < 3; j++) mins[j] = maxs[j] = n > 0 ? verts[0][j] : 0;
    for (int i = 1; i < n; i++)
        for (int j = 0; j < 3; j++) {
            if (verts[i][j] < mins[j]) mins[j] = verts[i][j];
            if (verts[i][j] > maxs[j]) maxs[j] = verts[i][j];
        }
}

static void addVertex(float (*list)[3], int *count, const float *v) {
    VectorCopy(v, list[*count]);
    (*count)++;
}

static void storePolygon(int n, bsp_surface_t *surface, const float (*verts)[3]) {
    int size = int(sizeof(surface_poly_t)) + n * POLY_VERTEX_FLOATS * int(sizeof(float));
    surface_poly_t *poly = static_cast<surface_poly_t *>(Hunk_AllocName(size, "polys"));
    poly->next = surface->polys;
    poly->numverts = n;
    poly->flags = 0;
    surface->polys = poly;
    const bsp_texinfo_t *tex = surface->texinfo;
    for (int i = 0; i < n; i++) {
        float *out = poly->verts[i];
        VectorCopy(verts[i], out);
        out[3] = DotProduct(verts[i], tex->vecs[0]);
        out[4] = DotProduct(verts[i], tex->vecs[1]);
        out[5] = out[6] = 0;
    }
}

// Cuts the polygon on the first axis where the grid line nearest its middle
// leaves at least 8 units on both sides and cuts both halves in turn: the
// vertex count of a piece that had too many (0 when none), or -1 when no
// axis can be cut.
static int cutPolygon(int n, bsp_surface_t *surface, const float (*verts)[3], float size) {
    if (n < 3) return -1;
    float mins[3], maxs[3];
    boundVertices(n, verts, mins, maxs);
    for (int axis = 0; axis < 3; axis++) {
        float m = size * floorf((mins[axis] + maxs[axis]) / 2 / size + 0.5f);
        if (!(maxs[axis] - m >= 8 && m - mins[axis] >= 8)) continue;

        float dist[MAX_SUBDIVIDE_VERTS + 1];
        for (int j = 0; j < n; j++) dist[j] = verts[j][axis] - m;
        dist[n] = dist[0];
        float front[MAX_SIDE_VERTS][3], back[MAX_SIDE_VERTS][3];
        int nf = 0, nb = 0;
        for (int j = 0; j < n; j++) {
            const float *v = verts[j], *next = verts[(j + 1) % n];
            if (dist[j] >= 0) addVertex(front, &nf, v);
            if (dist[j] <= 0) addVertex(back, &nb, v);
            if (dist[j] == 0 || dist[j + 1] == 0) continue;
            if ((dist[j] > 0) == (dist[j + 1] > 0)) continue;
            float frac = dist[j] / (dist[j] - dist[j + 1]);
            vec3_t mid;
            for (int k = 0; k < 3; k++) mid[k] = v[k] + frac * (next[k] - v[k]);
            addVertex(front, &nf, mid);
            addVertex(back, &nb, mid);
        }
        int refused = R_Polygon_subdivide(nf, surface, front, size);
        return refused ? refused : R_Polygon_subdivide(nb, surface, back, size);
    }
    return -1;
}

// Returns the vertex count of a polygon or piece with more corners than the
// cut holds, 0 when every piece was stored. The caller (the map loader)
// then refuses the map, and the pieces stored so far go with its hunk.
int R_Polygon_subdivide(int n, bsp_surface_t *surface, const float (*verts)[3], float size) {
    if (n > MAX_SUBDIVIDE_VERTS) return n;
    int refused = cutPolygon(n, surface, verts, size);
    if (refused < 0) storePolygon(n, surface, verts);
    return refused < 0 ? 0 : refused;
}

int R_Surface_subdivide(model_t *model, bsp_surface_t *surface, float size) {
    int n = surface->numedges;
    if (n > MAX_SUBDIVIDE_VERTS) return n;
    float verts[MAX_SUBDIVIDE_VERTS][3];
    for (int i = 0; i < n; i++)
        VectorCopy(Mod_surfaceEdgeVertex(model, model->surfaceedges[surface->firstedge + i]), verts[i]);
    return R_Polygon_subdivide(n, surface, verts, size);
}
