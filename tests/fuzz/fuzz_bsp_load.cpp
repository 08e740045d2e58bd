// The level loader over arbitrary files, then every walk the engine makes
// over a loaded level: leaf look-ups, visibility rows, clip hulls from every
// submodel's head nodes, surface edges, leaf surface lists and texture
// animation chains. A file either loads into a level these walks can use, or
// ends in the loader's fatal error; a walk that passes a node twice means a
// graph the recursive walks of the renderer and server could not finish.
#include <cstring>

#include "core/cvar.h"
#include "fuzz.h"
#include "lib/bsp.h"
#include "model_fuzz.h"
#include "renderer/render.h"

namespace {

int visits;

void WalkNodes(const model_t *m, const bsp_node_t *node) {
    if (node->contents < 0) return;
    FuzzCheck(node >= m->nodes && node < m->nodes + m->numnodes, "child is no node");
    FuzzCheck(++visits <= m->numnodes, "a node is reached twice");
    for (int i = 0; i < node->numsurfaces; i++) {
        const bsp_surface_t *s = &m->surfaces[node->firstsurface + i];
        FuzzCheck(s->numedges >= 3, "surface with fewer than 3 edges");
    }
    WalkNodes(m, node->children[0]);
    WalkNodes(m, node->children[1]);
}

int HullContents(const model_t *m, const bsp_hull_t *hull, int num, const float p[3]) {
    int steps = 0;
    while (num >= 0) {
        FuzzCheck(num <= hull->lastclipnode, "clip node out of range");
        FuzzCheck(++steps <= (m->numclipnodes > m->numnodes ? m->numclipnodes : m->numnodes) + 1,
                  "clip hull walk loops");
        const bsp_clipnode_t *node = &hull->clipnodes[num];
        const bsp_plane_t *plane = &hull->planes[node->planenum];
        float d = plane->type < 3 ? p[plane->type] - plane->dist : DotProduct(p, plane->normal) - plane->dist;
        num = node->children[d < 0 ? 1 : 0];
    }
    return num;
}

void Walk(model_t *m) {
    for (int i = 0; i <= m->numleaves; i++) {
        const byte *row = Mod_LeafPVS(&m->leaves[i], m);
        FuzzCheck(row != nullptr, "no visibility row");
        const bsp_leaf_t *leaf = &m->leaves[i];
        for (int j = 0; j < leaf->nummarksurfaces; j++) {
            const bsp_surface_t *s = leaf->firstmarksurface[j];
            FuzzCheck(s >= m->surfaces && s < m->surfaces + m->numsurfaces, "mark surface outside the level");
        }
    }
    visits = 0;
    if (m->numnodes) WalkNodes(m, &m->nodes[m->hulls[0].firstclipnode]);

    for (float x = -300; x < 900; x += 97)
        for (float z = -100; z < 300; z += 61) {
            const float p[3] = {x, x * 0.7f + 3, z};
            bsp_leaf_t *leaf = Mod_PointInLeaf(p, m);
            FuzzCheck(leaf->contents < 0, "point lookup ended on a node");
            for (int h = 0; h < 3; h++)
                if (m->hulls[h].clipnodes) HullContents(m, &m->hulls[h], m->hulls[h].firstclipnode, p);
        }

    for (int i = 0; i < m->numownsurfaces; i++) {
        const bsp_surface_t *s = &m->surfaces[m->firstownsurface + i];
        float sum = 0;
        for (int e = 0; e < s->numedges; e++) sum += Mod_surfaceEdgeVertex(m, m->surfaceedges[s->firstedge + e])[0];
        (void)sum;
        FuzzCheck(s->texinfo >= m->texinfos && s->texinfo < m->texinfos + m->numtexinfos, "surface texinfo");
    }
}

void WalkTextures(const model_t *m) {
    for (int i = 0; i < m->numtextures; i++) {
        const bsp_texture_t *t = m->textures[i];
        if (!t) continue;
        FuzzCheck(memchr(t->name, 0, sizeof t->name) != nullptr, "texture name not terminated");
        if (!t->animtotal) continue;
        const bsp_texture_t *a = t;
        for (int k = 0; k < t->animtotal; k++) {
            FuzzCheck(a && a->animtotal, "broken animation chain");
            a = a->animnext;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = (ModelFuzzInit(), Cvar_RegisterVariable(&r_sky_subdivision),
                         Cvar_RegisterVariable(&r_water_subdivision), true);
    (void)ready;
    model_t *world = ModelFuzzLoad("maps/fuzz.bsp", data, size, Mod_LoadBrushModel);
    if (!world) return 0;
    WalkTextures(world);
    // The map's record, then its inline submodels "*1", "*2", ...
    for (int i = 0; i < mod_numknown; i++) {
        model_t *m = &mod_knownmodels[i];
        FuzzCheck(m->kind == MOD_BRUSH, "inline model of another kind");
        Walk(m);
    }
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    BspMapSpec small = BspBoxRoom({{0, 0, 0}, {128, 128, 64}});
    small.textures = {{"wall", 16, 16}};
    BspMapSpec dark = small;
    dark.light = -1;
    dark.vis = BspVis::None;
    BspMapSpec feature = BspFeatureRoom();
    for (BspTexture &t : feature.textures) t.width = t.height = 16;
    return {
        FuzzText(BspBuild(small)),
        FuzzText(BspBuild(dark)),
        FuzzText(BspBuild(BspDoorRoom())),
        FuzzText(BspBuild(feature)),
        FuzzText(BspBuild(BspTwoRooms())),
    };
}
