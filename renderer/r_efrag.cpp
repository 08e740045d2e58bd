// Entity fragments: which world leaves each entity touches.
#include "renderer/render.h"

// Placeholder: fragments arrive with the entity-fragment code; no entity is
// linked into any leaf until then.
bsp_node_t *R_Efrag_add(client_entity_t *) { return nullptr; }
void R_Efrag_remove(client_entity_t *) {}
