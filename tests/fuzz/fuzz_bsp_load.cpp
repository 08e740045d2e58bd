// The level loader over arbitrary files, then every walk the engine makes
// over a loaded level: leaf look-ups, visibility rows, clip hulls from every
// submodel's head nodes, surface edges, leaf surface lists, texture
// animation chains, and the collision world: the area tree over the map,
// entities (a door of the first inline model, a box) linked into it with
// their leaf lists, point contents and traces of a point, a player-sized
// and a large box. A file either loads into a level these walks can use, or
// ends in the loader's fatal error; a walk that passes a node twice means a
// graph the recursive walks of the renderer and server could not finish.
#include <cstring>

#include "core/cvar.h"
#include "fuzz.h"
#include "lib/bsp.h"
#include "lib/progs_builder.h"
#include "model_fuzz.h"
#include "renderer/r_local.h"
#include "renderer/render.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"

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

// The renderer follows a frame's chain every frame until it finds the frame
// for the time; it must find one for every tenth of the cycle, in the
// normal and the alternate sequence.
void WalkAnimation(const bsp_texture_t *start) {
    for (int r = 0; r < start->animtotal; r++) {
        const bsp_texture_t *a = start;
        int steps = 0;
        while (a && !(a->animmin <= r && r < a->animmax) && steps++ <= 100) a = a->animnext;
        FuzzCheck(a && steps <= 100, "animation chain misses a frame time");
    }
}

void WalkTextures(const model_t *m) {
    for (int i = 0; i < m->numtextures; i++) {
        const bsp_texture_t *t = m->textures[i];
        if (!t) continue;
        FuzzCheck(memchr(t->name, 0, sizeof t->name) != nullptr, "texture name not terminated");
        if (t->animtotal) WalkAnimation(t);
        if (t->altanims && t->altanims->animtotal) WalkAnimation(t->altanims);
    }
}

// Every sky and liquid surface is cut into stored pieces of at most the
// subdivider's 60 corners.
void WalkWarpedSurfaces(const model_t *m) {
    for (int i = 0; i < m->numsurfaces; i++) {
        const bsp_surface_t *s = &m->surfaces[i];
        if (!(s->flags & (SURF_SKY | SURF_TURBULENT))) continue;
        for (const surface_poly_t *p = s->polys; p; p = p->next)
            FuzzCheck(p->numverts >= 0 && p->numverts <= 60, "warped piece with too many corners");
    }
}

// A program for the entity records the world links, bound once.
void WorldSetup() {
    static const std::vector<uint8_t> program = ProgsBuilder().build();
    byte *copy = static_cast<byte *>(Hunk_AllocName(int(program.size()), "progs"));
    memcpy(copy, program.data(), program.size());
    PR_BindProgs(copy, int(program.size()));
    svs.maxclients = 1;
    sv.max_edicts = sv.num_edicts = 3;
    sv.edicts = static_cast<edict_t *>(Hunk_AllocName(3 * pr_edict_size, "edicts"));
}

void PlaceEntity(edict_t *e, int solid, int movetype, float model_index, float x, float size) {
    memset(e, 0, size_t(pr_edict_size));
    e->v.solid = float(solid);
    e->v.movetype = float(movetype);
    e->v.model_index = model_index;
    VectorSet(e->v.origin, x, x, 8);
    VectorSet(e->v.mins, -size, -size, -size);
    VectorSet(e->v.maxs, size, size, size);
    VectorSubtract(e->v.maxs, e->v.mins, e->v.size);
}

void Collide(model_t *world) {
    memset(sv.models, 0, sizeof sv.models);
    sv.worldmodel = sv.models[1] = world;
    sv.models[2] = mod_numknown > 1 ? &mod_knownmodels[1] : world;
    PlaceEntity(EDICT_NUM(0), SOLID_BSP, MOVETYPE_PUSH, 1, 0, 0);
    PlaceEntity(EDICT_NUM(1), SOLID_BSP, MOVETYPE_PUSH, 2, 40, 0);
    PlaceEntity(EDICT_NUM(2), SOLID_BOX, MOVETYPE_STEP, 7, 70, 16);
    VectorCopy(sv.models[2]->mins, EDICT_NUM(1)->v.mins);
    VectorCopy(sv.models[2]->maxs, EDICT_NUM(1)->v.maxs);
    SV_ClearWorld();
    for (int i = 1; i < 3; i++) {
        edict_t *e = EDICT_NUM(i);
        SV_LinkEdict(e, 0);
        FuzzCheck(e->leaf_count >= 0 && e->leaf_count <= MAX_ENT_LEAFS, "leaf list");
        for (int k = 0; k < e->leaf_count; k++)
            FuzzCheck(e->leaf_indices[k] >= 0 && e->leaf_indices[k] < world->numleaves, "leaf index");
    }
    static const float sizes[3] = {0, 16, 32};
    for (float size : sizes) {
        const float mins[3] = {-size, -size, -size}, maxs[3] = {size, size, size * 2};
        for (float x = -64; x < 400; x += 111) {
            const float start[3] = {x, 24, 24}, end[3] = {400 - x, x, -40};
            SV_PointContents(start);
            trace_t t = SV_Move(start, mins, maxs, end, TRACE_NORMAL, nullptr);
            FuzzCheck(!(t.fraction < 0) && !(t.fraction > 1), "trace fraction");
        }
    }
    for (int i = 1; i < 3; i++) SV_UnlinkEdict(EDICT_NUM(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = (ModelFuzzInit(WorldSetup), Cvar_RegisterVariable(&r_sky_subdivision),
                         Cvar_RegisterVariable(&r_water_subdivision), true);
    (void)ready;
    model_t *world = ModelFuzzLoad("maps/fuzz.bsp", data, size, Mod_LoadBrushModel);
    if (!world) return 0;
    WalkTextures(world);
    WalkWarpedSurfaces(world);
    // The map's record, then its inline submodels "*1", "*2", ...
    for (int i = 0; i < mod_numknown; i++) {
        model_t *m = &mod_knownmodels[i];
        FuzzCheck(m->kind == MOD_BRUSH, "inline model of another kind");
        Walk(m);
    }
    // Traces may end in their own fatal errors on a map they cannot use.
    FuzzGuard([&] { Collide(world); });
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
    // Frames of one sequence repeated and out of order, with an alternate.
    BspMapSpec repeated = small;
    for (const char *n : {"+2a", "+1a", "+0a", "+0a", "+aa"}) repeated.textures.push_back({n, 16, 16});
    // A liquid face whose outline runs over 58 surface edges of the map,
    // near the subdivider's limit and far from convex.
    BspData twisted = BspCompile(feature);
    for (bsp_disk_face_t &f : twisted.faces) {
        const bsp_disk_texinfo_t &t = twisted.texinfo[f.texinfo];
        int32_t offset;
        memcpy(&offset, twisted.textures.data() + 4 + 4 * t.miptex, 4);
        if (twisted.textures[size_t(offset)] != '*' || twisted.surfedges.size() < 58) continue;
        f.firstedge = 0;
        f.numedges = 58;
        break;
    }
    return {
        FuzzText(BspBuild(small)),
        FuzzText(BspBuild(dark)),
        FuzzText(BspBuild(BspDoorRoom())),
        FuzzText(BspBuild(feature)),
        FuzzText(BspBuild(BspTwoRooms())),
        FuzzText(BspBuild(repeated)),
        FuzzText(BspWrite(twisted)),
    };
}
