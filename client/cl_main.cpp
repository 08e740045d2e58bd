#include "client/client.h"

// Placeholder: the client proper arrives later; the host needs its records now.
client_persistent_t cls;
client_level_t cl;

client_entity_t cl_entities[MAX_EDICTS];
client_entity_t *cl_visible_entities[MAX_VISIBLE_ENTITIES];
int cl_visible_count;
dynamic_light_t cl_dynamic_lights[MAX_DLIGHTS];
light_style_t cl_light_styles[MAX_LIGHTSTYLES];

void CL_Init() {}
void CL_Disconnect() {}
void CL_WriteToServer() {}
void CL_ReadFromServer() {}
void CL_PlayNextStartDemo() {}
