// The version-29 level loader. Every count, index, offset and length in the
// file is checked against what was actually read before it is followed; a
// bad file ends the game (Host_Error), never in a partial load: the record
// reads unloaded, the hunk goes back to where the load began, and inline
// records get their copies of the map only once nothing can fail.
#include <climits>
#include <cmath>
#include <cstdio>

#include "models/model.h"
#include "models/model_local.h"
#include "renderer/render.h"
#include "renderer/texture.h"

// The file image and its lump directory during one load.
static const byte *bsp_base;
static bsp_disk_lump_t bsp_lumps[BSP_NUM_LUMPS];

K_NORETURN static void BadMap(const char *what) {
    Mod_LoadFailed("%s in %s", what, loadmodel->name);
}

// A zero-filled hunk array named for the load; null for an empty one.
static void *AllocArray(int64_t count, int64_t size) {
    if (count <= 0) return nullptr;
    if (count > INT_MAX / size) Mod_LoadFailed("Mod_LoadBrushModel: %s is too large", loadmodel->name);
    return Hunk_AllocName((int)(count * size), loadbasename);
}

// A cursor over one lump of fixed-size records, with its record count.
static mod_reader_t LumpRecords(int lump, int recordsize, int *count) {
    const bsp_disk_lump_t *l = &bsp_lumps[lump];
    if (l->length % recordsize) Mod_LoadFailed("MOD_LoadBmodel: funny lump size in %s", loadmodel->name);
    *count = l->length / recordsize;
    return ModR_Make(bsp_base + l->offset, l->length);
}

static mod_reader_t LumpBytes(int lump) {
    return ModR_Make(bsp_base + bsp_lumps[lump].offset, bsp_lumps[lump].length);
}

// Light data, visibility and entity text are kept as they are; an empty
// lump leaves the pointer null.
static byte *CopyLump(int lump, int extra) {
    int length = bsp_lumps[lump].length;
    if (!length) return nullptr;
    byte *out = (byte *)Hunk_AllocName(length + extra, loadbasename);
    K_memcpy(out, bsp_base + bsp_lumps[lump].offset, length);
    return out;
}

// ----------------------------------------------------------------- header

static void ReadHeader(const byte *buffer, int length) {
    mod_reader_t r = ModR_Make(buffer, length);
    int version = ModR_Long(&r);
    if (r.bad) Mod_LoadFailed("Mod_LoadBrushModel: %s has no header", loadmodel->name);
    if (version != BSP_VERSION)
        Mod_LoadFailed("Mod_LoadBrushModel: %s has wrong version number (%i should be %i)", loadmodel->name,
                       version, BSP_VERSION);
    for (int i = 0; i < BSP_NUM_LUMPS; i++) {
        bsp_lumps[i].offset = ModR_Long(&r);
        bsp_lumps[i].length = ModR_Long(&r);
    }
    if (r.bad) Mod_LoadFailed("Mod_LoadBrushModel: %s has no header", loadmodel->name);
    for (int i = 0; i < BSP_NUM_LUMPS; i++) {
        int64_t ofs = bsp_lumps[i].offset, len = bsp_lumps[i].length;
        if (ofs < 0 || len < 0 || ofs + len > length)
            Mod_LoadFailed("Mod_LoadBrushModel: lump %i of %s is outside the file", i, loadmodel->name);
    }
    bsp_base = buffer;
}

// ------------------------------------------------------- geometry lumps

static void LoadVertexes() {
    int count;
    mod_reader_t r = LumpRecords(LUMP_VERTEXES, BSP_VERTEX_SIZE, &count);
    vec3_t *out = (vec3_t *)AllocArray(count, sizeof(vec3_t));
    for (int i = 0; i < count; i++)
        for (int j = 0; j < 3; j++) out[i][j] = ModR_Float(&r);
    loadmodel->vertices = out;
    loadmodel->numvertices = count;
}

static void LoadEdges() {
    int count;
    mod_reader_t r = LumpRecords(LUMP_EDGES, BSP_EDGE_SIZE, &count);
    bsp_edge_t *out = (bsp_edge_t *)AllocArray(count, sizeof(bsp_edge_t));
    for (int i = 0; i < count; i++) {
        for (int j = 0; j < 2; j++) {
            out[i].v[j] = ModR_UShort(&r);
            if (out[i].v[j] >= loadmodel->numvertices) BadMap("Mod_LoadEdges: bad vertex number");
        }
    }
    loadmodel->edges = out;
    loadmodel->numedges = count;
}

static void LoadSurfedges() {
    int count;
    mod_reader_t r = LumpRecords(LUMP_SURFEDGES, BSP_SURFEDGE_SIZE, &count);
    int *out = (int *)AllocArray(count, sizeof(int));
    for (int i = 0; i < count; i++) {
        int e = ModR_Long(&r);
        // INT_MIN has no positive counterpart to name an edge.
        if (e == INT_MIN || (e < 0 ? -e : e) >= loadmodel->numedges) BadMap("Mod_LoadSurfedges: bad edge number");
        out[i] = e;
    }
    loadmodel->surfaceedges = out;
    loadmodel->numsurfaceedges = count;
}

static void LoadPlanes() {
    int count;
    mod_reader_t r = LumpRecords(LUMP_PLANES, BSP_PLANE_SIZE, &count);
    bsp_plane_t *out = (bsp_plane_t *)AllocArray(count, sizeof(bsp_plane_t));
    for (int i = 0; i < count; i++) {
        int bits = 0;
        for (int j = 0; j < 3; j++) {
            out[i].normal[j] = ModR_Float(&r);
            if (out[i].normal[j] < 0) bits |= 1 << j;
        }
        out[i].dist = ModR_Float(&r);
        out[i].type = (byte)ModR_Long(&r);
        out[i].signbits = (byte)bits;
    }
    loadmodel->planes = out;
    loadmodel->numplanes = count;
}

// --------------------------------------------------------------- textures

static bool IsSkyName(const char *name) { return !K_strncmp(name, "sky", 3); }

static void LoadOneTexture(mod_reader_t lump, int slot, int offset) {
    int lumplen = (int)ModR_Left(&lump);
    if (offset < 0 || offset > lumplen - BSP_MIPTEX_SIZE) BadMap("Mod_LoadTextures: bad texture offset");
    mod_reader_t r = ModR_Make(lump.p + offset, lumplen - offset);

    char name[BSP_TEXTURE_NAME];
    ModR_Bytes(&r, name, BSP_TEXTURE_NAME);
    name[BSP_TEXTURE_NAME - 1] = 0;  // the file does not promise a terminator
    uint32_t width = (uint32_t)ModR_Long(&r);
    uint32_t height = (uint32_t)ModR_Long(&r);
    uint32_t offsets[BSP_MIPLEVELS];
    for (int i = 0; i < BSP_MIPLEVELS; i++) offsets[i] = (uint32_t)ModR_Long(&r);

    if ((width & 15) || (height & 15)) Mod_LoadFailed("Texture %s is not 16 aligned", name);
    if (width > 0x7ff0 || height > 0x7ff0) Mod_LoadFailed("Mod_LoadTextures: texture %s is too large", name);
    int64_t pixels = (int64_t)width * height / 64 * 85;
    if (pixels > ModR_Left(&r)) Mod_LoadFailed("Mod_LoadTextures: texture %s is cut short", name);
    // Every mip level has to lie inside the pixels that are copied.
    for (int i = 0; i < BSP_MIPLEVELS; i++) {
        int64_t level = (int64_t)(width >> i) * (height >> i);
        if (offsets[i] < BSP_MIPTEX_SIZE || offsets[i] + level > BSP_MIPTEX_SIZE + pixels)
            Mod_LoadFailed("Mod_LoadTextures: bad mip offset in texture %s", name);
    }

    bsp_texture_t *tx = (bsp_texture_t *)Hunk_AllocName((int)(sizeof(bsp_texture_t) + pixels), loadbasename);
    K_memcpy(tx->name, name, BSP_TEXTURE_NAME);
    tx->width = (int16_t)width;
    tx->height = (int16_t)height;
    // The pixels follow the record in memory as they follow the header in
    // the file, so each offset moves by the difference of the two heads.
    for (int i = 0; i < BSP_MIPLEVELS; i++)
        tx->mipoffsets[i] = (int)(offsets[i] - BSP_MIPTEX_SIZE + sizeof(bsp_texture_t));
    K_memcpy(tx + 1, r.p, (int)pixels);
    loadmodel->textures[slot] = tx;

    if (!Mod_HaveVideo()) return;
    if (IsSkyName(tx->name)) R_Sky_loadTextures(tx);
    else tx->texture_number = R_Texture_create(tx->name, width, height, Mod_TextureMip(tx, 0), 1, 0, 1, 1);
}

static int UpperSecondChar(const bsp_texture_t *tx) {
    int c = (byte)tx->name[1];
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// Places a frame of an animated texture into the digit or letter table;
// false for a character that names neither.
static bool PlaceFrame(bsp_texture_t *tx, bsp_texture_t *anims[10], bsp_texture_t *alts[10], int *max, int *altmax) {
    int c = UpperSecondChar(tx);
    if (c >= '0' && c <= '9') {
        anims[c - '0'] = tx;
        if (c - '0' + 1 > *max) *max = c - '0' + 1;
        return true;
    }
    if (c >= 'A' && c <= 'J') {
        alts[c - 'A'] = tx;
        if (c - 'A' + 1 > *altmax) *altmax = c - 'A' + 1;
        return true;
    }
    return false;
}

static void LinkSequence(bsp_texture_t *table[10], int count, bsp_texture_t *other, const char *first) {
    for (int k = 0; k < count; k++) {
        bsp_texture_t *tx = table[k];
        if (!tx) Mod_LoadFailed("Missing frame %i of %s", k, first);
        tx->animtotal = count * 2;
        tx->animmin = k * 2;
        tx->animmax = (k + 1) * 2;
        tx->animnext = table[(k + 1) % count];
        if (other) tx->altanims = other;
    }
}

static void LinkAnimations() {
    for (int i = 0; i < loadmodel->numtextures; i++) {
        bsp_texture_t *tx = loadmodel->textures[i];
        if (!tx || tx->name[0] != '+' || tx->animnext) continue;

        bsp_texture_t *anims[10] = {}, *alts[10] = {};
        int max = 0, altmax = 0;
        if (!PlaceFrame(tx, anims, alts, &max, &altmax)) Mod_LoadFailed("Bad animating texture %s", tx->name);

        for (int j = i + 1; j < loadmodel->numtextures; j++) {
            bsp_texture_t *tx2 = loadmodel->textures[j];
            // A frame already linked into a sequence stays in it: moved into a
            // shorter one (two slots of one name), it would leave the frames
            // that lead to it in a cycle that never reaches their time.
            if (!tx2 || tx2->name[0] != '+' || tx2->animnext || K_strcmp(tx2->name + 2, tx->name + 2)) continue;
            if (!PlaceFrame(tx2, anims, alts, &max, &altmax)) Mod_LoadFailed("Bad animating texture %s", tx->name);
        }
        LinkSequence(anims, max, altmax ? alts[0] : nullptr, tx->name);
        LinkSequence(alts, altmax, max ? anims[0] : nullptr, tx->name);
    }
}

static void LoadTextures() {
    mod_reader_t lump = LumpBytes(LUMP_TEXTURES);
    if (!ModR_Left(&lump)) {
        loadmodel->textures = nullptr;
        loadmodel->numtextures = 0;
        return;
    }
    mod_reader_t r = lump;
    int count = ModR_Long(&r);
    if (r.bad || count < 0 || count > ModR_Left(&r) / 4) BadMap("Mod_LoadTextures: bad texture count");
    loadmodel->numtextures = count;
    loadmodel->textures = (bsp_texture_t **)AllocArray(count, sizeof(bsp_texture_t *));
    for (int i = 0; i < count; i++) {
        int offset = ModR_Long(&r);
        if (offset != -1) LoadOneTexture(lump, i, offset);
    }
    LinkAnimations();
}

static void LoadTexinfo() {
    int count;
    mod_reader_t r = LumpRecords(LUMP_TEXINFO, BSP_TEXINFO_SIZE, &count);
    bsp_texinfo_t *out = (bsp_texinfo_t *)AllocArray(count, sizeof(bsp_texinfo_t));
    for (int i = 0; i < count; i++) {
        for (int j = 0; j < 2; j++)
            for (int k = 0; k < 4; k++) out[i].vecs[j][k] = ModR_Float(&r);
        int miptex = ModR_Long(&r);
        out[i].flags = ModR_Long(&r);

        bsp_texture_t *tx = nullptr;
        if (loadmodel->textures) {
            if (miptex < 0 || miptex >= loadmodel->numtextures) Mod_LoadFailed("miptex >= loadmodel->numtextures");
            tx = loadmodel->textures[miptex];
        }
        if (!tx) {
            tx = r_notexture;
            out[i].flags = 0;
        }
        out[i].texture = tx;
    }
    loadmodel->texinfos = out;
    loadmodel->numtexinfos = count;
}

// ------------------------------------------------------------------ faces

static bool FitsShort(float v) { return v >= -32768.0f && v <= 32767.0f; }

static void CalcSurfaceExtents(bsp_surface_t *s) {
    float mins[2] = {999999, 999999}, maxs[2] = {-99999, -99999};
    const bsp_texinfo_t *tex = s->texinfo;
    for (int i = 0; i < s->numedges; i++) {
        const float *v = Mod_surfaceEdgeVertex(loadmodel, loadmodel->surfaceedges[s->firstedge + i]);
        for (int j = 0; j < 2; j++) {
            float val = v[0] * tex->vecs[j][0] + v[1] * tex->vecs[j][1] + tex->vecs[j][3] + v[2] * tex->vecs[j][2];
            if (val < mins[j]) mins[j] = val;
            if (val > maxs[j]) maxs[j] = val;
        }
    }
    for (int j = 0; j < 2; j++) {
        float bmin = floorf(mins[j] / 16), bmax = ceilf(maxs[j] / 16);
        float texmin = bmin * 16, extent = (bmax - bmin) * 16;
        // Also catches vertices far outside the map and NaN coordinates.
        if (!FitsShort(texmin) || !FitsShort(extent)) Mod_LoadFailed("Bad surface extents");
        s->texturemins[j] = (int16_t)texmin;
        s->extents[j] = (int16_t)extent;
        if (!(tex->flags & TEXINFO_SPECIAL) && s->extents[j] > 512) Mod_LoadFailed("Bad surface extents");
    }
}

// The renderer reads smax x tmax samples per style from a lit surface.
static void CheckSamples(const bsp_surface_t *s, int lightofs) {
    if (!s->samples || (s->flags & SURF_NO_LIGHTMAP)) return;
    int styles = 0;
    while (styles < BSP_MAX_LIGHTSTYLES && s->styles[styles] != 255) styles++;
    int64_t need = (int64_t)((s->extents[0] >> 4) + 1) * ((s->extents[1] >> 4) + 1) * styles;
    if (lightofs + need > bsp_lumps[LUMP_LIGHTING].length) BadMap("Mod_LoadFaces: bad light offset");
}

// Sky and liquid surfaces are cut into small polygons now; a face with more
// corners than the cut holds (or a twisted one whose pieces get more) is
// refused with the subdivider's words.
static void Subdivide(bsp_surface_t *s, float size) {
    int refused = R_Surface_subdivide(loadmodel, s, size);
    if (refused) Mod_LoadFailed("numverts = %i", refused);
}

static void LoadOneFace(mod_reader_t *r, bsp_surface_t *s) {
    int planenum = ModR_Short(r);
    int side = ModR_Short(r);
    s->firstedge = ModR_Long(r);
    s->numedges = ModR_Short(r);
    int texinfo = ModR_Short(r);
    for (int j = 0; j < BSP_MAX_LIGHTSTYLES; j++) s->styles[j] = ModR_Byte(r);
    int lightofs = ModR_Long(r);

    if (planenum < 0 || planenum >= loadmodel->numplanes) BadMap("Mod_LoadFaces: bad plane number");
    if (texinfo < 0 || texinfo >= loadmodel->numtexinfos) BadMap("Mod_LoadFaces: bad texinfo number");
    if (s->numedges < 3 || s->firstedge < 0 || s->firstedge > loadmodel->numsurfaceedges - s->numedges)
        BadMap("Mod_LoadFaces: bad edge range");

    s->flags = side ? SURF_BACKSIDE : 0;
    s->plane = loadmodel->planes + planenum;
    s->texinfo = loadmodel->texinfos + texinfo;
    CalcSurfaceExtents(s);

    s->samples = nullptr;
    if (lightofs != -1 && loadmodel->lightdata) {
        if (lightofs < 0 || lightofs >= bsp_lumps[LUMP_LIGHTING].length) BadMap("Mod_LoadFaces: bad light offset");
        s->samples = loadmodel->lightdata + lightofs;
    }

    // The placeholder texture is absent until the renderer builds it.
    const bsp_texture_t *tx = s->texinfo->texture;
    if (tx && IsSkyName(tx->name)) {
        s->flags |= SURF_SKY | SURF_NO_LIGHTMAP;
        Subdivide(s, r_sky_subdivision.value);
    } else if (tx && tx->name[0] == '*') {
        for (int j = 0; j < 2; j++) {
            s->extents[j] = 16384;
            s->texturemins[j] = -8192;
        }
        s->flags |= SURF_TURBULENT | SURF_NO_LIGHTMAP;
        Subdivide(s, r_water_subdivision.value);
    }
    CheckSamples(s, lightofs);
}

static void LoadFaces() {
    int count;
    mod_reader_t r = LumpRecords(LUMP_FACES, BSP_FACE_SIZE, &count);
    loadmodel->surfaces = (bsp_surface_t *)AllocArray(count, sizeof(bsp_surface_t));
    loadmodel->numsurfaces = count;
    for (int i = 0; i < count; i++) LoadOneFace(&r, &loadmodel->surfaces[i]);
}

static void LoadMarksurfaces() {
    int count;
    mod_reader_t r = LumpRecords(LUMP_MARKSURFACES, BSP_MARKSURFACE_SIZE, &count);
    bsp_surface_t **out = (bsp_surface_t **)AllocArray(count, sizeof(bsp_surface_t *));
    for (int i = 0; i < count; i++) {
        int j = ModR_UShort(&r);
        if (j >= loadmodel->numsurfaces) Mod_LoadFailed("Mod_ParseMarksurfaces: bad surface number");
        out[i] = loadmodel->surfaces + j;
    }
    loadmodel->marksurfaces = out;
    loadmodel->nummarksurfaces = count;
}

// ---------------------------------------------------------- leaves, nodes

static void ReadBox(mod_reader_t *r, float mins[3], float maxs[3]) {
    for (int j = 0; j < 3; j++) mins[j] = ModR_Short(r);
    for (int j = 0; j < 3; j++) maxs[j] = ModR_Short(r);
}

static void LoadOneLeaf(mod_reader_t *r, bsp_leaf_t *leaf) {
    leaf->contents = ModR_Long(r);
    int visofs = ModR_Long(r);
    ReadBox(r, leaf->mins, leaf->maxs);
    int first = ModR_UShort(r);
    int count = ModR_UShort(r);
    for (int j = 0; j < BSP_NUM_AMBIENTS; j++) leaf->ambient_levels[j] = ModR_Byte(r);

    // A leaf must read as a leaf through a child pointer (contents < 0), and
    // its contents must survive the 16-bit children of hull 0.
    if (leaf->contents >= 0 || leaf->contents < -32768) BadMap("Mod_LoadLeafs: bad contents");
    if (first + count > loadmodel->nummarksurfaces) BadMap("Mod_LoadLeafs: bad mark surface range");
    leaf->visrow = nullptr;
    if (visofs != -1 && loadmodel->visibility) {
        if (visofs < 0 || visofs >= loadmodel->visibilitysize) BadMap("Mod_LoadLeafs: bad visibility offset");
        leaf->visrow = loadmodel->visibility + visofs;
    }
    leaf->firstmarksurface = loadmodel->marksurfaces ? loadmodel->marksurfaces + first : nullptr;
    leaf->nummarksurfaces = count;
    if (leaf->contents != CONTENTS_EMPTY)
        for (int j = 0; j < count; j++) leaf->firstmarksurface[j]->flags |= SURF_UNDERLIQUID;
}

static void LoadLeafs() {
    int count;
    mod_reader_t r = LumpRecords(LUMP_LEAFS, BSP_LEAF_SIZE, &count);
    // Visibility rows are expanded into fixed buffers of MAX_MAP_LEAFS bits.
    if (count - 1 > MAX_MAP_LEAFS)
        Mod_LoadFailed("Mod_LoadLeafs: %s has more than %i leaves", loadmodel->name, MAX_MAP_LEAFS);
    loadmodel->leaves = (bsp_leaf_t *)AllocArray(count, sizeof(bsp_leaf_t));
    loadmodel->numleaves = count;
    for (int i = 0; i < count; i++) LoadOneLeaf(&r, &loadmodel->leaves[i]);
}

// Child i of graph node n: an index >= 0 names another node of the same
// array; a negative value ends the path.
typedef int (*graph_child_fn)(const model_t *mod, int n, int side);

static int NodeChild(const model_t *mod, int n, int side) {
    const bsp_node_t *c = mod->nodes[n].children[side];
    return c->contents < 0 ? -1 : (int)(c - mod->nodes);
}
static int ClipnodeChild(const model_t *mod, int n, int side) { return mod->clipnodes[n].children[side]; }

// Walks and traces follow children until they reach a leaf; a damaged file
// whose children lead back to a node would make them loop for ever, so such
// graphs are refused. Depth-first with an explicit stack: the work areas
// live on the hunk only for the check.
static bool GraphHasCycle(const model_t *mod, int count, graph_child_fn child) {
    if (count <= 0) return false;
    int mark = Hunk_LowMark();
    byte *state = (byte *)Hunk_AllocName(count, "graph");  // 0 unseen, 1 on the stack, 2 done
    int *stack = (int *)Hunk_AllocName(count * (int)sizeof(int), "graph");
    byte *side = (byte *)Hunk_AllocName(count, "graph");
    bool cycle = false;
    for (int root = 0; root < count && !cycle; root++) {
        if (state[root]) continue;
        int depth = 0;
        stack[depth] = root;
        side[depth++] = 0;
        state[root] = 1;
        while (depth && !cycle) {
            int n = stack[depth - 1];
            if (side[depth - 1] == 2) {
                state[n] = 2;
                depth--;
                continue;
            }
            int c = child(mod, n, side[depth - 1]++);
            if (c < 0 || state[c] == 2) continue;
            if (state[c] == 1) cycle = true;
            else {
                state[c] = 1;
                stack[depth] = c;
                side[depth++] = 0;
            }
        }
    }
    Hunk_FreeToLowMark(mark);
    return cycle;
}

// The drawing tree's walks (world drawing, dynamic lights, the server's
// leaf linking) recurse into both children, so a node that two parents share
// is walked once for every path to it, twice as often with every level of
// sharing: a small file could make them run for ever. Compiled trees never
// share a node; leaves may be shared.
static bool NodeHasTwoParents(const model_t *mod) {
    if (!mod->numnodes) return false;
    int mark = Hunk_LowMark();
    byte *seen = (byte *)Hunk_AllocName(mod->numnodes, "graph");
    bool shared = false;
    for (int n = 0; n < mod->numnodes && !shared; n++) {
        for (int side = 0; side < 2 && !shared; side++) {
            int c = NodeChild(mod, n, side);
            if (c >= 0) shared = seen[c]++ != 0;
        }
    }
    Hunk_FreeToLowMark(mark);
    return shared;
}

// Parents in depth-first order from node 0, as a recursive walk would set
// them. Loops and shared nodes are refused before, so every node is reached
// once at most; a shared leaf keeps its last parent.
static void SetParents() {
    model_t *mod = loadmodel;
    if (!mod->numnodes) return;
    int mark = Hunk_LowMark();
    bsp_node_t **stack = (bsp_node_t **)Hunk_AllocName(mod->numnodes * (int)sizeof(bsp_node_t *), "parents");
    byte *side = (byte *)Hunk_AllocName(mod->numnodes, "parents");
    int depth = 0;
    mod->nodes[0].parent = nullptr;
    stack[depth] = &mod->nodes[0];
    side[depth++] = 0;
    while (depth) {
        bsp_node_t *n = stack[depth - 1];
        if (side[depth - 1] == 2) {
            depth--;
            continue;
        }
        bsp_node_t *c = n->children[side[depth - 1]++];
        c->parent = n;
        if (c->contents < 0) continue;
        stack[depth] = c;
        side[depth++] = 0;
    }
    Hunk_FreeToLowMark(mark);
}

static bsp_node_t *ChildPointer(int child, int numleaves) {
    if (child >= 0) {
        if (child >= loadmodel->numnodes) BadMap("Mod_LoadNodes: bad child number");
        return loadmodel->nodes + child;
    }
    if (-1 - child >= numleaves) BadMap("Mod_LoadNodes: bad child number");
    return (bsp_node_t *)(loadmodel->leaves + (-1 - child));
}

static void LoadNodes() {
    int count;
    mod_reader_t r = LumpRecords(LUMP_NODES, BSP_NODE_SIZE, &count);
    bsp_node_t *out = (bsp_node_t *)AllocArray(count, sizeof(bsp_node_t));
    loadmodel->nodes = out;
    loadmodel->numnodes = count;
    for (int i = 0; i < count; i++) {
        int planenum = ModR_Long(&r);
        int children[2] = {ModR_Short(&r), ModR_Short(&r)};
        ReadBox(&r, out[i].mins, out[i].maxs);
        out[i].firstsurface = ModR_UShort(&r);
        out[i].numsurfaces = ModR_UShort(&r);
        if (planenum < 0 || planenum >= loadmodel->numplanes) BadMap("Mod_LoadNodes: bad plane number");
        if (out[i].firstsurface + out[i].numsurfaces > loadmodel->numsurfaces) BadMap("Mod_LoadNodes: bad surface range");
        out[i].plane = loadmodel->planes + planenum;
        for (int j = 0; j < 2; j++) out[i].children[j] = ChildPointer(children[j], loadmodel->numleaves);
    }
    if (GraphHasCycle(loadmodel, count, NodeChild)) BadMap("Mod_LoadNodes: node loop");
    if (NodeHasTwoParents(loadmodel)) BadMap("Mod_LoadNodes: shared node");
    SetParents();
}

// ------------------------------------------------------------------ hulls

static void SetHullBox(bsp_hull_t *hull, float x0, float y0, float z0, float x1, float y1, float z1) {
    hull->clipmins[0] = x0;
    hull->clipmins[1] = y0;
    hull->clipmins[2] = z0;
    hull->clipmaxs[0] = x1;
    hull->clipmaxs[1] = y1;
    hull->clipmaxs[2] = z1;
}

static void LoadClipnodes() {
    int count;
    mod_reader_t r = LumpRecords(LUMP_CLIPNODES, BSP_CLIPNODE_SIZE, &count);
    bsp_clipnode_t *out = (bsp_clipnode_t *)AllocArray(count, sizeof(bsp_clipnode_t));
    loadmodel->clipnodes = out;
    loadmodel->numclipnodes = count;
    for (int i = 0; i < count; i++) {
        out[i].planenum = ModR_Long(&r);
        out[i].children[0] = ModR_Short(&r);
        out[i].children[1] = ModR_Short(&r);
        if (out[i].planenum < 0 || out[i].planenum >= loadmodel->numplanes) BadMap("Mod_LoadClipnodes: bad plane number");
        for (int j = 0; j < 2; j++)
            if (out[i].children[j] >= count) BadMap("Mod_LoadClipnodes: bad child number");
    }
    if (GraphHasCycle(loadmodel, count, ClipnodeChild)) BadMap("Mod_LoadClipnodes: clip node loop");

    for (int h = 1; h <= 2; h++) {
        bsp_hull_t *hull = &loadmodel->hulls[h];
        hull->clipnodes = out;
        hull->firstclipnode = 0;
        hull->lastclipnode = count - 1;
        hull->planes = loadmodel->planes;
    }
    SetHullBox(&loadmodel->hulls[1], -16, -16, -24, 16, 16, 32);
    SetHullBox(&loadmodel->hulls[2], -32, -32, -24, 32, 32, 64);
}

// Hull 0 is the drawing tree as point-sized clip nodes.
static void MakeHull0() {
    int count = loadmodel->numnodes;
    bsp_clipnode_t *out = (bsp_clipnode_t *)AllocArray(count, sizeof(bsp_clipnode_t));
    for (int i = 0; i < count; i++) {
        const bsp_node_t *in = &loadmodel->nodes[i];
        out[i].planenum = (int)(in->plane - loadmodel->planes);
        for (int j = 0; j < 2; j++) {
            const bsp_node_t *c = in->children[j];
            out[i].children[j] = (int16_t)(c->contents < 0 ? c->contents : c - loadmodel->nodes);
        }
    }
    bsp_hull_t *hull = &loadmodel->hulls[0];
    hull->clipnodes = out;
    hull->firstclipnode = 0;
    hull->lastclipnode = count - 1;
    hull->planes = loadmodel->planes;
}

// -------------------------------------------------------------- submodels

static void LoadSubmodels() {
    int count;
    mod_reader_t r = LumpRecords(LUMP_MODELS, BSP_SUBMODEL_SIZE, &count);
    if (count < 1) BadMap("Mod_LoadSubmodels: no submodels");
    bsp_submodel_t *out = (bsp_submodel_t *)AllocArray(count, sizeof(bsp_submodel_t));
    for (int i = 0; i < count; i++) {
        bsp_submodel_t *m = &out[i];
        for (int j = 0; j < 3; j++) m->mins[j] = ModR_Float(&r) - 1;
        for (int j = 0; j < 3; j++) m->maxs[j] = ModR_Float(&r) + 1;
        for (int j = 0; j < 3; j++) m->origin[j] = ModR_Float(&r);
        for (int j = 0; j < BSP_MAX_HULLS; j++) m->headnode[j] = ModR_Long(&r);
        m->visleafs = ModR_Long(&r);
        m->firstface = ModR_Long(&r);
        m->numfaces = ModR_Long(&r);

        // Head node 0 is also where dynamic lights start on a brush entity,
        // so it must be a real node; clip hulls may start at a contents.
        if (m->headnode[0] < 0 || m->headnode[0] >= loadmodel->numnodes) BadMap("Mod_LoadSubmodels: bad head node");
        for (int h = 1; h <= 2; h++)
            if (m->headnode[h] >= loadmodel->numclipnodes) BadMap("Mod_LoadSubmodels: bad head node");
        if (m->firstface < 0 || m->numfaces < 0 || m->firstface > loadmodel->numsurfaces - m->numfaces)
            BadMap("Mod_LoadSubmodels: bad face range");
        // Leaf k + 1 answers to bit k of a visibility row.
        if (m->visleafs < 0 || m->visleafs > loadmodel->numleaves - 1) BadMap("Mod_LoadSubmodels: bad leaf count");
    }
    loadmodel->submodels = out;
    loadmodel->numsubmodels = count;
}

static float RadiusFromBounds(const float mins[3], const float maxs[3]) {
    vec3_t corner;
    for (int i = 0; i < 3; i++) corner[i] = fabsf(mins[i]) > fabsf(maxs[i]) ? fabsf(mins[i]) : fabsf(maxs[i]);
    return Length(corner);
}

static model_t *InlineRecord(int number) {
    char name[16];
    snprintf(name, sizeof name, "*%i", number);
    return Mod_lookupName(name);
}

// Submodel 0 stays in the map's own record; every further one gets an
// inline record "*%i" that shares the map's arrays. The records are looked
// up first, since the table may be full; only then is any of them filled.
static void SetupSubmodels(model_t *mod) {
    for (int i = 1; i < mod->numsubmodels; i++) InlineRecord(i);

    mod->numframes = 2;  // normal and alternate animated textures
    for (int i = 0; i < mod->numsubmodels; i++) {
        const bsp_submodel_t *bm = &mod->submodels[i];
        mod->hulls[0].firstclipnode = bm->headnode[0];
        for (int j = 1; j < BSP_MAX_HULLS; j++) {
            mod->hulls[j].firstclipnode = bm->headnode[j];
            mod->hulls[j].lastclipnode = mod->numclipnodes - 1;
        }
        mod->firstownsurface = bm->firstface;
        mod->numownsurfaces = bm->numfaces;
        VectorCopy(bm->maxs, mod->maxs);
        VectorCopy(bm->mins, mod->mins);
        mod->radius = RadiusFromBounds(mod->mins, mod->maxs);
        mod->numleaves = bm->visleafs;

        if (i < mod->numsubmodels - 1) {
            model_t *inline_mod = InlineRecord(i + 1);
            // A pack may hold a mesh of that name: its cache block goes
            // rather than being lost under the copy. (A map read under the
            // name "*1" is its own first inline record.)
            if (inline_mod != mod) {
                Mod_ForgetData(inline_mod);
                char name[MAX_MOD_NAME];
                K_memcpy(name, inline_mod->name, sizeof name);
                *inline_mod = *mod;
                K_memcpy(inline_mod->name, name, sizeof name);
            }
            inline_mod->loadneeded = 0;
            loadmodel = mod = inline_mod;
        }
    }
}

void Mod_LoadBrushModel(model_t *mod, byte *buffer, int length) {
    Mod_BeginLoad();
    mod->kind = MOD_BRUSH;
    ReadHeader(buffer, length);

    LoadVertexes();
    LoadEdges();
    LoadSurfedges();
    LoadTextures();
    mod->lightdata = CopyLump(LUMP_LIGHTING, 0);
    LoadPlanes();
    LoadTexinfo();
    LoadFaces();
    LoadMarksurfaces();
    mod->visibility = CopyLump(LUMP_VISIBILITY, 0);
    mod->visibilitysize = mod->visibility ? bsp_lumps[LUMP_VISIBILITY].length : 0;
    LoadLeafs();
    LoadNodes();
    LoadClipnodes();
    mod->entitytext = (char *)CopyLump(LUMP_ENTITIES, 1);
    LoadSubmodels();
    MakeHull0();
    SetupSubmodels(mod);
}
