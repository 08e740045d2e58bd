// The collision world: area lists, links and traces.
#pragma once

struct edict_t;

void SV_UnlinkEdict(edict_t *ent);
