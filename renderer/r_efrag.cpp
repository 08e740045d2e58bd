// Entity fragments: the world leaves an entity's box touches, each linked to
// the entity through one record of the client's pool.
#include "client/client.h"
#include "core/console.h"
#include "models/model.h"
#include "renderer/r_local.h"

// The entity being linked by one R_Efrag_add.
static client_entity_t *efrag_entity;
static vec3_t efrag_mins, efrag_maxs;
// The first node whose plane cuts the box, or the single leaf that holds it; null if only solid
// was reached.
static bsp_node_t *efrag_top;
static efrag_t **efrag_lastlink;  // where the next fragment joins the entity's list

static void addToLeaf(bsp_leaf_t *leaf) {
    if (!efrag_top) efrag_top = reinterpret_cast<bsp_node_t *>(leaf);
    efrag_t *ef = cl.free_efrags;
    // Once the pool is dry the entity stays linked to the leaves found so far and is missing from
    // the rest.
    if (!ef) {
        Con_Printf("Too many efrags!\n");
        return;
    }
    // Free records are chained through next_of_entity, so it must be read before it is cleared
    // below.
    cl.free_efrags = ef->next_of_entity;
    ef->entity = efrag_entity;
    ef->next_of_entity = nullptr;
    *efrag_lastlink = ef;
    efrag_lastlink = &ef->next_of_entity;
    ef->leaf = leaf;
    ef->next_in_leaf = leaf->efrags;
    leaf->efrags = ef;
}

// 1 the box lies in front of the plane, 2 behind it, 3 across it.
static int boxSides(const bsp_plane_t *plane) {
    if (plane->type < 3) {
        // A box that merely touches the plane counts as on one side, which spares a needless
        // split.
        if (plane->dist <= efrag_mins[plane->type]) return 1;
        if (plane->dist >= efrag_maxs[plane->type]) return 2;
        return 3;
    }
    return BoxOnPlaneSide(efrag_mins, efrag_maxs, plane);
}

void R_Efrag_splitEntity(bsp_node_t *node) {
    for (;;) {
        if (node->contents == CONTENTS_SOLID) return;
        if (node->contents < 0) {
            addToLeaf(reinterpret_cast<bsp_leaf_t *>(node));
            return;
        }
        int sides = boxSides(node->plane);
        if (sides == 3) {
            // Set before descending, so the highest split wins over those below it.
            if (!efrag_top) efrag_top = node;
            R_Efrag_splitEntity(node->children[0]);
            node = node->children[1];
        } else {
            node = node->children[sides == 1 ? 0 : 1];
        }
    }
}

bsp_node_t *R_Efrag_add(client_entity_t *entity) {
    model_t *model = entity->model;
    model_t *world = cl.world_model;
    if (!model || !world) return nullptr;
    efrag_entity = entity;
    efrag_top = nullptr;
    // The list is started over, so fragments from an earlier add must first go through
    // R_Efrag_remove or their records are lost to the pool.
    efrag_lastlink = &entity->efrags;
    VectorAdd(entity->origin, model->mins, efrag_mins);
    VectorAdd(entity->origin, model->maxs, efrag_maxs);
    R_Efrag_splitEntity(world->nodes);
    entity->top_node = efrag_top;
    return efrag_top;
}

void R_Efrag_remove(client_entity_t *entity) {
    efrag_t *ef = entity->efrags;
    while (ef) {
        // Leaf lists link one way only, so the pointer leading to ef has to be searched for.
        for (efrag_t **link = &ef->leaf->efrags; *link; link = &(*link)->next_in_leaf) {
            if (*link == ef) {
                *link = ef->next_in_leaf;
                break;
            }
        }
        // Saved first, because next_of_entity is about to become the free list's link.
        efrag_t *next = ef->next_of_entity;
        ef->leaf = nullptr;
        ef->entity = nullptr;
        ef->next_in_leaf = nullptr;
        ef->next_of_entity = cl.free_efrags;
        cl.free_efrags = ef;
        ef = next;
    }
    entity->efrags = nullptr;
}
