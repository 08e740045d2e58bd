// World and brush surfaces: leaf marking, the front-to-back walk of the
// world, texture chains and animated textures.
#include <GLES2/gl2.h>

#include "client/client.h"
#include "core/sys.h"
#include "models/model.h"
#include "platform/oglw.h"
#include "renderer/r_local.h"

// Decides which world surfaces are drawn this frame and sends them to the emitters, at once or
// sorted by texture. Marking stamps the potentially visible leaves and their ancestors with
// r_visframecount, and the walk enters only nodes bearing that stamp, so marking has to come
// first. Leaves reached by the walk stamp their surfaces with r_framecount, which the nodes above
// them then test before drawing. With r_texture_sort on, surfaces collect in chains headed by
// texturechain_list until R_Surface_drawTextureChains empties them.
int r_visframecount;
bsp_texture_t *texturechain_list;
bsp_texture_t *r_sky_texture;
client_entity_t r_worldentity;

// ----------------------------------------------------------- visible leaves

void R_World_markLeaves(model_t *world) {
    // The marks depend only on the view leaf, so they stay valid while the eye remains in it; with
    // r_novis set they are rebuilt on every call.
    if (r_viewleaf == r_oldviewleaf && r_novis.value == 0) return;
    r_oldviewleaf = r_viewleaf;
    r_visframecount++;
    // Leaf 0, the shared solid leaf, answers with a row of all ones.
    const byte *vis = Mod_LeafPVS(r_novis.value != 0 || !r_viewleaf ? world->leaves : r_viewleaf, world);
    for (int i = 0; i < world->numleaves; i++) {
        if (!(vis[i >> 3] & (1 << (i & 7)))) continue;
        // Bit i stands for leaf i + 1, as leaf 0 has no bit: i = 10 is bit 2 of byte 1 and marks
        // leaf 11. The cast relies on leaves and nodes sharing their leading fields.
        bsp_node_t *node = reinterpret_cast<bsp_node_t *>(&world->leaves[i + 1]);
        // A node already stamped has stamped ancestors too, so the climb stops there and shared
        // ancestors are visited once.
        while (node && node->visitframe != r_visframecount) {
            node->visitframe = r_visframecount;
            node = node->parent;
        }
    }
}

// -------------------------------------------------------------- the walk

// A node's box holds its children's, so a plane the box lies wholly in
// front of cannot cull anything below it: the bit of such a plane is cleared
// in clipflags and the subtree skips that test.
constexpr int ALL_FRUSTUM_PLANES = (1 << 4) - 1;
static_assert(sizeof r_frustum / sizeof r_frustum[0] == 4, "one clip flag per frustum plane");

static bool outsideFrustum(const bsp_node_t *node, int *clipflags) {
    for (int i = 0; i < 4; i++) {
        if (!(*clipflags & (1 << i))) continue;
        int sides = BoxOnPlaneSide(node->mins, node->maxs, &r_frustum[i]);
        // Side 2 means wholly behind one plane, which is enough to reject the box; a box that
        // straddles a plane keeps its bit, so its children are tested again.
        if (sides == 2) return true;
        if (sides == 1) *clipflags &= ~(1 << i);
    }
    return false;
}

static void storeEntities(const bsp_leaf_t *leaf) {
    for (efrag_t *ef = leaf->efrags; ef; ef = ef->next_in_leaf) {
        client_entity_t *e = ef->entity;
        if (!e->model) continue;
        if (e->model->kind > MOD_ALIAS) Sys_Error("R_Efrag_store: Bad entity type %d\n", e->model->kind);
        // An entity touching several leaves is met once per leaf; the frame stamp lets it into the
        // list once. When the list is full, further entities are left out for this frame.
        if (e->visible_frame == r_framecount || cl_visible_count >= MAX_VISIBLE_ENTITIES) continue;
        cl_visible_entities[cl_visible_count++] = e;
        e->visible_frame = r_framecount;
    }
}

static void drawLeaf(bsp_leaf_t *leaf) {
    for (int i = 0; i < leaf->nummarksurfaces; i++) leaf->firstmarksurface[i]->visitframe = r_framecount;
    storeEntities(leaf);
}

static float planeDistance(const bsp_plane_t *plane, const vec3_t point) {
    // Types 0 to 2 are planes perpendicular to that axis, so one coordinate replaces the dot
    // product.
    if (plane->type < 3) return point[plane->type] - plane->dist;
    return DotProduct(point, plane->normal) - plane->dist;
}

// Recurses into the side holding the eye, draws the node's own surfaces, then loops on to the far
// side instead of recursing. clipflags is passed by value, so bits cleared inside the near subtree
// do not affect the far one, while bits cleared for this node serve both.
static void drawNode(model_t *world, bsp_node_t *node, const vec3_t origin, int clipflags) {
    for (;;) {
        if (node->contents == CONTENTS_SOLID || node->visitframe != r_visframecount) return;
        if (clipflags && outsideFrustum(node, &clipflags)) return;
        // Negative contents identify a leaf, which has no plane or children to go on with.
        if (node->contents < 0) {
            drawLeaf(reinterpret_cast<bsp_leaf_t *>(node));
            return;
        }
        float d = planeDistance(node->plane, origin);
        int side = d >= 0 ? 0 : 1;
        // This must precede the surface loop: the near leaves stamp the surfaces that the loop
        // checks against r_framecount.
        drawNode(world, node->children[side], origin, clipflags);

        // Surfaces seen through a liquid are not back-face culled.
        bsp_surface_t *s = world->surfaces + node->firstsurface;
        for (int i = 0; i < node->numsurfaces; i++, s++) {
            if (s->visitframe != r_framecount) continue;
            // A surface faces the eye when the eye's side of the plane matches its own: with d =
            // -5, one flagged SURF_BACKSIDE is drawn and one without the flag is skipped.
            if ((s->flags & SURF_UNDERLIQUID) || (d < 0) == ((s->flags & SURF_BACKSIDE) != 0))
                R_Surface_drawOrChain(&r_worldentity, s);
        }
        node = node->children[!side];
    }
}

void R_World_drawNode(model_t *world, bsp_node_t *node, const vec3_t origin) {
    drawNode(world, node, origin, ALL_FRUSTUM_PLANES);
}

// ------------------------------------------------------ animated textures

bsp_texture_t *R_BrushModel_getAnimatedTexture(int alternate, bsp_texture_t *t) {
    if (alternate && t->altanims) t = t->altanims;
    if (!t->animtotal) return t;
    // Time runs in tenths of a second: at 2.5 s the count is 25, and a cycle of 20 gives r = 5. A
    // negative time leaves a negative remainder, so -3 in a cycle of 10 is moved to 7.
    int r = K_SaturateInt(cl.client_time * 10) % t->animtotal;
    if (r < 0) r += t->animtotal;
    // The map loader links every frame into one cycle that covers its whole
    // time, so these stops only guard the loader's promise.
    int steps = 0;
    // Each frame covers animmin up to but not including animmax, so neighbouring frames do not
    // both claim a tick.
    while (t->animmin > r || t->animmax <= r) {
        t = t->animnext;
        if (!t) Sys_Error("R_BrushModel_getAnimatedTexture: broken cycle");
        if (++steps > 100) Sys_Error("R_BrushModel_getAnimatedTexture: infinite cycle");
    }
    return t;
}

// ------------------------------------------------------------ drawing

static void drawTurbulentNow(bsp_texture_t *t, bsp_surface_t *s) {
    oglwBindTexture(0, uint32_t(t->texture_number));
    oglwBegin(GL_TRIANGLES);
    R_Surface_emitTurbulentPolys(s->polys);
    oglwEnd();
}

static void emitTextured(const bsp_surface_t *s) {
    if (s->flags & SURF_UNDERLIQUID) R_Surface_emitWarpedPolys(s->polys);
    else R_Surface_emitPolys(s->polys);
}

static void emitLightmapped(const bsp_surface_t *s) {
    if (s->flags & SURF_UNDERLIQUID) R_Surface_emitWarpedLightmapPolys(s->polys);
    else R_Surface_emitLightmapPolys(s->polys);
}

static void drawTwoUnitNow(bsp_texture_t *t, bsp_surface_t *s) {
    oglwEnableTexturing(1, 1);
    oglwBindTexture(0, uint32_t(t->texture_number));
    R_Lightmap_bind(1, s->lightmap_block);
    oglwBegin(GL_TRIANGLES);
    R_Surface_emitTwoUnitPolys(s->polys, s->flags & SURF_UNDERLIQUID);
    oglwEnd();
    // Unit 1 is enabled for this batch alone; left on, it would also affect the single-texture
    // draws that follow.
    oglwEnableTexturing(1, 0);
}

static void drawTwoPassNow(bsp_texture_t *t, bsp_surface_t *s) {
    oglwBindTexture(0, uint32_t(t->texture_number));
    oglwBegin(GL_TRIANGLES);
    emitTextured(s);
    oglwEnd();
    // A surface without a block has no lightmap to multiply.
    if (!s->lightmap_block) return;
    oglwEnableBlending(1);
    // These factors multiply the colour already drawn by the lightmap: 0.8 under a light of 0.5
    // becomes 0.4. The usual alpha factors are put back afterwards.
    oglwSetBlendingFunction(GL_ZERO, GL_SRC_COLOR);
    R_Lightmap_bind(0, s->lightmap_block);
    oglwBegin(GL_TRIANGLES);
    emitLightmapped(s);
    oglwEnd();
    oglwSetBlendingFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    oglwEnableBlending(0);
}

static void chainSurface(bsp_texture_t *t, bsp_surface_t *s) {
    // Adding a surface twice would overwrite its link and could close the chain into a loop.
    if (s->in_texturechain) return;
    // An empty chain means the texture is not yet listed, so it joins texturechain_list with its
    // first surface only.
    if (!t->texturechain) {
        t->texturechain_next = texturechain_list;
        texturechain_list = t;
    }
    s->texturechain = t->texturechain;
    t->texturechain = s;
    s->in_texturechain = 1;
}

void R_Surface_drawOrChain(client_entity_t *entity, bsp_surface_t *s) {
    // The frame is chosen before chaining, so a surface waits under the texture it will be drawn
    // with.
    bsp_texture_t *t = R_BrushModel_getAnimatedTexture(entity->frame, s->texinfo->texture);
    if (r_texture_sort.value != 0) {
        chainSurface(t, s);
        return;
    }
    if (s->flags & SURF_TURBULENT) {
        drawTurbulentNow(t, s);
    } else if (s->flags & SURF_SKY) {
        R_Sky_drawChain(s);
    } else {
        R_Lightmap_updateSurface(s);
        if (r_multitexturing.value != 0 && s->lightmap_block) drawTwoUnitNow(t, s);
        else drawTwoPassNow(t, s);
    }
}

// One batch for all surfaces of a texture; lit surfaces wait in their
// block's chain for the lightmap pass.
static void drawChain(bsp_texture_t *t, bsp_surface_t *chain) {
    oglwBindTexture(0, uint32_t(t->texture_number));
    oglwBegin(GL_TRIANGLES);
    float sky_scroll = R_Sky_scroll(8);
    bool lightmap_pass = r_lightmap_disabled.value == 0 && r_texture_sort.value != 0;
    for (bsp_surface_t *s = chain; s;) {
        if (s->flags & SURF_SKY) {
            R_Sky_emitPolys(s->polys, sky_scroll);
        } else if (s->flags & SURF_TURBULENT) {
            R_Surface_emitTurbulentPolys(s->polys);
        } else {
            emitTextured(s);
            if (lightmap_pass) R_Lightmap_chainSurface(s);
            R_Lightmap_updateSurface(s);
        }
        // The link is read before it is cleared; clearing it and the flag lets the surface be
        // chained again next time.
        bsp_surface_t *next = s->texturechain;
        s->in_texturechain = 0;
        s->texturechain = nullptr;
        s = next;
    }
    oglwEnd();
}

void R_Surface_drawTextureChains() {
    bsp_texture_t *t = texturechain_list;
    // The list is detached and each texture's links are reset before drawing, because chainSurface
    // takes a null texturechain to mean that the texture is unlisted.
    texturechain_list = nullptr;
    while (t) {
        bsp_texture_t *next = t->texturechain_next;
        bsp_surface_t *chain = t->texturechain;
        t->texturechain = nullptr;
        t->texturechain_next = nullptr;
        r_stats.texture_chains++;
        if (t == r_sky_texture) R_Sky_drawChain(chain);
        else drawChain(t, chain);
        t = next;
    }
}
