// Leaf lookup and visibility sets of a loaded brush model.
#include "core/host.h"
#include "models/model.h"

// Both rows are static: the expansion buffer is overwritten by every
// expansion; the all-visible row is filled once and never changed.
static byte vis_expanded[MAX_VIS_ROW];
static byte vis_all[MAX_VIS_ROW];

void Mod_Init() { K_memset(vis_all, 0xff, sizeof vis_all); }

bsp_leaf_t *Mod_PointInLeaf(const float point[3], model_t *model) {
    // A map file that holds a mesh or a sprite reaches here as a world
    // without nodes: the game it was loaded for ends.
    if (!model || !model->nodes) Host_Error("Mod_PointInLeaf: bad model");

    // The loader has refused node graphs with cycles, so this ends.
    bsp_node_t *node = model->nodes;
    while (node->contents >= 0) {
        const bsp_plane_t *plane = node->plane;
        float d = (point[0] * plane->normal[0] + point[1] * plane->normal[1]) - plane->dist +
                  point[2] * plane->normal[2];
        node = node->children[d > 0 ? 0 : 1];
    }
    return (bsp_leaf_t *)node;
}

static int RowBytes(const model_t *model) { return (model->numleaves + 7) >> 3; }

byte *Mod_expandVisRow(const byte *row, model_t *model) {
    // The loader keeps numleaves within MAX_MAP_LEAFS, so rows fit the buffer.
    int rowbytes = RowBytes(model);
    if (!row) {
        K_memset(vis_expanded, 0xff, rowbytes);
        return vis_expanded;
    }

    // A row that runs out at the end of the visibility lump leaves the rest
    // of the expanded row at zero instead of reading past the lump.
    const byte *end = model->visibility + model->visibilitysize;
    byte *out = vis_expanded;
    byte *out_end = vis_expanded + rowbytes;
    while (out < out_end && row < end) {
        byte b = *row++;
        if (b) {
            *out++ = b;
            continue;
        }
        if (row == end) break;
        int count = *row++;
        if (count > out_end - out) count = (int)(out_end - out);
        K_memset(out, 0, count);
        out += count;
    }
    if (out < out_end) K_memset(out, 0, (int)(out_end - out));
    return vis_expanded;
}

const byte *Mod_LeafPVS(bsp_leaf_t *leaf, model_t *model) {
    if (leaf == model->leaves) return vis_all;
    return Mod_expandVisRow(leaf->visrow, model);
}
