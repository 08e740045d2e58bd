// Temporary entities: impacts, explosions and splashes handed to particles,
// lights and sounds, and beams redrawn every frame as chains of segments.
#include <cmath>
#include <cstring>

#include "client/client.h"
#include "core/console.h"
#include "core/host.h"
#include "models/model.h"
#include "renderer/render.h"
#include "sound/sound.h"

// Beams are drawn as model segments this far apart.
constexpr float BEAM_SEGMENT = 30;
constexpr float RADIANS_TO_DEGREES = 57.2957763671875f;

// These stay null until CL_InitTEnts fills them, so it has to run before CL_ParseTEnt plays
// anything.
static sfx_t *sfx_wizard_hit;
static sfx_t *sfx_knight_hit;
static sfx_t *sfx_tink1;
static sfx_t *sfx_ric1;
static sfx_t *sfx_ric2;
static sfx_t *sfx_ric3;
static sfx_t *sfx_r_exp3;

void CL_InitTEnts() {
    sfx_wizard_hit = S_PrecacheSound("wizard/hit.wav");
    sfx_knight_hit = S_PrecacheSound("hknight/hit.wav");
    sfx_tink1 = S_PrecacheSound("weapons/tink1.wav");
    sfx_ric1 = S_PrecacheSound("weapons/ric1.wav");
    sfx_ric2 = S_PrecacheSound("weapons/ric2.wav");
    sfx_ric3 = S_PrecacheSound("weapons/ric3.wav");
    sfx_r_exp3 = S_PrecacheSound("weapons/r_exp3.wav");
}

static void ReadPosition(vec3_t position) {
    for (int i = 0; i < 3; i++) position[i] = MSG_ReadCoord();
    // One check after the three reads is enough, because the coordinates are not used until it has
    // passed.
    CL_CheckRead();
}

static void PlayAt(sfx_t *sfx, const vec3_t position) { S_StartSound(-1, 0, sfx, position, 1, 1); }

static void ImpactSound(const vec3_t position) {
    // Four impacts in five give the plain tink. The rest ricochet: of the four values of r, 1 and
    // 2 pick ric1 and ric2, while 0 and 3 both pick ric3, making it twice as likely as either.
    if (rand() % 5) {
        PlayAt(sfx_tink1, position);
        return;
    }
    int r = rand() & 3;
    PlayAt(r == 1 ? sfx_ric1 : r == 2 ? sfx_ric2 : sfx_ric3, position);
}

static void ExplosionLight(const vec3_t position) {
    // Key 0 claims no owner, so explosions close together can have separate lights instead of
    // replacing one another.
    dynamic_light_t *dl = CL_GetDynamicLight(0);
    VectorCopy(position, dl->origin);
    dl->radius = 350;
    dl->expire_time = float(cl.client_time + 0.5);
    // At 300 units a second over half a second the radius falls from 350 to about 200, and then
    // the light expires.
    dl->decay_rate = 300;
}

// A game without the beam models has sent a beam it cannot show: that ends
// the game, with the loader's own words, but not the program.
static model_t *BeamModel(const char *name) {
    model_t *model = Mod_ForName(name, 0);
    if (!model) Host_Error("Mod_NumForName: %s not found", name);
    return model;
}

// Reads the whole beam before looking for a slot, so a full table loses the beam but leaves the
// message at the right place for the next read.
static void CL_ReadBeam(model_t *model) {
    int entity = MSG_ReadShort();
    vec3_t start, end;
    for (int i = 0; i < 3; i++) start[i] = MSG_ReadCoord();
    for (int i = 0; i < 3; i++) end[i] = MSG_ReadCoord();
    CL_CheckRead();

    beam_t *beam = nullptr;
    // A beam from the same entity is overwritten first, so a repeated bolt moves and renews its
    // slot rather than filling the table. Otherwise a free or expired slot will do.
    for (int i = 0; i < MAX_BEAMS && !beam; i++)
        if (cl_beams[i].entity == entity) beam = &cl_beams[i];
    for (int i = 0; i < MAX_BEAMS && !beam; i++)
        if (!cl_beams[i].model || cl_beams[i].expire_time < cl.client_time) beam = &cl_beams[i];
    if (!beam) {
        Con_Printf("beam list overflow!\n");
        return;
    }
    beam->entity = entity;
    beam->model = model;
    // The beam vanishes 0.2 seconds after its last message unless another one renews it.
    beam->expire_time = float(cl.client_time + 0.2);
    VectorCopy(start, beam->start);
    VectorCopy(end, beam->end);
}

// Reads one type byte and then the data that type carries. Nothing in the message gives the
// length, so a case must read exactly what was sent, or whatever follows is misread.
void CL_ParseTEnt() {
    vec3_t position;
    int type = MSG_ReadByte();
    CL_CheckRead();

    switch (type) {
    case TENT_SPIKE:
    case TENT_SUPERSPIKE:
        ReadPosition(position);
        R_RunParticleEffect(position, vec3_origin, 0, type == TENT_SPIKE ? 10 : 20);
        ImpactSound(position);
        break;

    case TENT_GUNSHOT:
        ReadPosition(position);
        R_RunParticleEffect(position, vec3_origin, 0, 20);
        break;

    case TENT_EXPLOSION:
        ReadPosition(position);
        R_ParticleExplosion(position);
        ExplosionLight(position);
        PlayAt(sfx_r_exp3, position);
        break;

    case TENT_TAR_EXPLOSION:
        ReadPosition(position);
        R_BlobExplosion(position);
        PlayAt(sfx_r_exp3, position);
        break;

    case TENT_LIGHTNING1:
        // The model is looked up before CL_ReadBeam starts reading, since it is an argument of the
        // call.
        CL_ReadBeam(BeamModel("progs/bolt.mdl"));
        break;

    case TENT_LIGHTNING2:
        CL_ReadBeam(BeamModel("progs/bolt2.mdl"));
        break;

    case TENT_WIZARD_SPIKE:
        ReadPosition(position);
        R_RunParticleEffect(position, vec3_origin, 20, 30);
        PlayAt(sfx_wizard_hit, position);
        break;

    case TENT_KNIGHT_SPIKE:
        ReadPosition(position);
        R_RunParticleEffect(position, vec3_origin, 226, 20);
        PlayAt(sfx_knight_hit, position);
        break;

    case TENT_LIGHTNING3:
        CL_ReadBeam(BeamModel("progs/bolt3.mdl"));
        break;

    case TENT_LAVA_SPLASH:
        ReadPosition(position);
        R_LavaSplash(position);
        break;

    case TENT_TELEPORT:
        ReadPosition(position);
        R_TeleportSplash(position);
        break;

    case TENT_COLOR_EXPLOSION: {
        ReadPosition(position);
        int first = MSG_ReadByte();
        int count = MSG_ReadByte();
        // Covers both colour bytes before they reach the particle code.
        CL_CheckRead();
        // The particles cycle through count colours: none would divide by zero.
        if (count == 0) count = 1;
        R_ParticleExplosion2(position, first, count);
        ExplosionLight(position);
        PlayAt(sfx_r_exp3, position);
        break;
    }

    case TENT_BEAM:
        CL_ReadBeam(BeamModel("progs/beam.mdl"));
        break;

    default:
        // The length of an unknown type's data is unknown too, so there is no way to find where
        // the next item begins.
        Host_Error("CL_ParseTEnt: bad type");
    }
}

// Returns null when either the temporary pool or the visible list is full, and callers must test
// for it. The entity is listed before it has a model, so the caller should fill it in at once. It
// lasts until CL_UpdateTEnts restarts the pool.
client_entity_t *CL_AllocTempEntity() {
    if (cl_visible_count >= MAX_VISIBLE_ENTITIES || cl_temp_entity_count >= MAX_TEMP_ENTITIES) return nullptr;
    client_entity_t *ent = &cl_temp_entities[cl_temp_entity_count++];
    memset(ent, 0, sizeof *ent);
    cl_visible_entities[cl_visible_count++] = ent;
    ent->colour_map = CL_VideoColourMap();
    return ent;
}

// Yaw and pitch of a direction in whole degrees, 0..359, computed in single
// precision so that the axis directions come out whole.
static void BeamAngles(const vec3_t dist, float *pitch, float *yaw) {
    // Straight up or down has no yaw, so 0 is chosen. A zero vector also lands here and gets pitch
    // 270.
    if (dist[0] == 0 && dist[1] == 0) {
        *yaw = 0;
        *pitch = dist[2] > 0 ? 90 : 270;
        return;
    }
    // The cast drops the fraction towards zero before the wrap: -45.7 becomes -45 and then 315.
    int y = int(atan2f(dist[1], dist[0]) * RADIANS_TO_DEGREES);
    if (y < 0) y += 360;
    float horizontal = sqrtf(dist[0] * dist[0] + dist[1] * dist[1]);
    int p = int(atan2f(dist[2], horizontal) * RADIANS_TO_DEGREES);
    if (p < 0) p += 360;
    *yaw = float(y);
    *pitch = float(p);
}

// Rebuilds the segments from scratch on each call, after CL_LinkVisibleEntities has restarted the
// visible list. Expired beams are merely skipped; their slots stay as they are until CL_ReadBeam
// reuses them.
void CL_UpdateTEnts() {
    cl_temp_entity_count = 0;

    for (int i = 0; i < MAX_BEAMS; i++) {
        beam_t *beam = &cl_beams[i];
        if (!beam->model || beam->expire_time < cl.client_time) continue;

        // The player's own beam starts where the player is drawn now.
        if (beam->entity == cl.view_entity) VectorCopy(cl_entities[cl.view_entity].origin, beam->start);

        vec3_t dist;
        VectorSubtract(beam->end, beam->start, dist);
        float pitch, yaw;
        BeamAngles(dist, &pitch, &yaw);
        // Leaves dist as a unit direction for the stepping below and keeps the length in d.
        float d = VectorNormalize(dist);

        vec3_t origin;
        VectorCopy(beam->start, origin);
        // A beam of length 100 gets segments at 0, 30, 60 and 90, so the last may reach past the
        // end. One of length 0 gets none.
        for (; d > 0; d -= BEAM_SEGMENT) {
            client_entity_t *ent = CL_AllocTempEntity();
            // No room for this segment means none for the remaining beams either.
            if (!ent) return;
            VectorCopy(origin, ent->origin);
            ent->model = beam->model;
            ent->angles[0] = pitch;
            ent->angles[1] = yaw;
            // A new random roll for each segment at each update makes the bolt flicker.
            ent->angles[2] = float(rand() % 360);
            VectorMA(origin, BEAM_SEGMENT, dist, origin);
        }
    }
}
