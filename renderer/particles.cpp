// Particles: one fixed pool on the hunk, spawned by the client's effects,
// drawn once a frame as camera-facing quads and then moved by their kind.
#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "client/view.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/msg.h"
#include "core/zone.h"
#include "platform/oglw.h"
#include "platform/video.h"
#include "renderer/normals.h"
#include "renderer/r_local.h"
#include "renderer/render.h"
#include "renderer/texture.h"
#include "server/server.h"

// Particle records move between two singly linked lists threaded through the same next field:
// spawners take them from the free list, and moveParticles gives them back once die has passed.
// R_Particles_initialize has to run first, since until then the pool is empty and spawn returns
// null. A spawner sets position, colour, kind and expiry; from then on each R_Particles_draw
// advances the record by the rules of its kind. The point file command at the end fills the same
// pool with markers that stay put.
constexpr int DEFAULT_PARTICLES = 2048;
constexpr int MIN_PARTICLES = 512;
// A pool beyond this could not be addressed by the hunk's int sizes.
constexpr int MAX_PARTICLES = 1 << 20;
// Batch indices are 16-bit: four vertices per particle.
constexpr int PARTICLES_PER_BATCH = 16383;

// Palette indices picked by int(ramp). moveParticle expires a particle once its ramp reaches the
// table's length, 6 here and 8 for the two explosions, so the index stays inside the table.
static const int ramp_fire[6] = {109, 107, 6, 5, 4, 3};
static const int ramp_explosion[8] = {111, 109, 107, 105, 103, 101, 99, 97};
static const int ramp_explosion_fade[8] = {111, 110, 109, 108, 107, 106, 104, 102};

// Module state; the client's effects and the scene are its only users.
static struct {
    int count;                    // r_numparticles
    particle_t *pool;             // count records on the hunk
    particle_t *free_particles;   // spawning takes the head
    particle_t *active_particles; // newest first
    int texture;
    // Turning rates in radians per second, 0 to 2.55, filled by the first R_EntityParticles.
    float avelocities[NUM_VERTEX_NORMALS][3];
    // Tracers spawned so far: the low bit picks the side they drift to, bit 2 the shade.
    int tracer_count;
} part;

cvar_t r_particles_min_size{"r_particles_min_size", "2", 1};
cvar_t r_particles_max_size{"r_particles_max_size", "40", 1};
cvar_t r_particles_size{"r_particles_size", "40", 1};
cvar_t r_particles_att_a{"r_particles_att_a", "0.01", 1};
cvar_t r_particles_att_b{"r_particles_att_b", "0.0", 1};
cvar_t r_particles_att_c{"r_particles_att_c", "0.01", 1};

int r_numparticles;

// ------------------------------------------------------------------ pool

static void createTexture() {
    uint32_t image[16 * 16];
    for (int i = 0; i < 16; i++) {
        for (int j = 0; j < 16; j++) {
            float d2 = float((j - 8) * (j - 8) + (i - 8) * (i - 8));
            float a = 7.0f - std::sqrt(d2);
            // Solid within 6 texels of the centre, then a one-texel soft edge: at d2 = 40 the root
            // is 6.32, a is 0.675 and the alpha 172; from 7 texels outward it is 0.
            a = a < 0 ? 0 : a > 1 ? 1 : a;
            byte texel[4] = {255, 255, 255, d2 <= 36 ? byte(255) : byte(a * 255)};
            memcpy(&image[i * 16 + j], texel, 4);
        }
    }
    part.texture = R_Texture_create("", 16, 16, image, 1, 1, 0, 0);
}

void R_Particles_clear() {
    // Links the records in pool order. Every particle in flight is dropped, so pointers from
    // R_Particles_active or R_Particles_free do not survive this call.
    for (int i = 0; i < part.count; i++) part.pool[i].next = i + 1 < part.count ? &part.pool[i + 1] : nullptr;
    part.free_particles = part.count ? part.pool : nullptr;
    part.active_particles = nullptr;
}

void R_Particles_initialize() {
    int count = DEFAULT_PARTICLES;
    int i = COM_CheckParm("-particles");
    // A -particles with no value after it keeps the default; a value of 100 is raised to 512.
    if (i && i + 1 < com_argc) {
        count = K_atoi(com_argv[i + 1]);
        if (count < MIN_PARTICLES) count = MIN_PARTICLES;
        if (count > MAX_PARTICLES) count = MAX_PARTICLES;
    }
    part.count = r_numparticles = count;
    part.pool = static_cast<particle_t *>(Hunk_AllocName(count * int(sizeof(particle_t)), "particles"));
    // Hunk memory is not yet a list; the clear threads it, and needs count and pool to be set
    // already.
    R_Particles_clear();

    Cvar_RegisterVariable(&r_particles_min_size);
    Cvar_RegisterVariable(&r_particles_max_size);
    Cvar_RegisterVariable(&r_particles_size);
    Cvar_RegisterVariable(&r_particles_att_a);
    Cvar_RegisterVariable(&r_particles_att_b);
    Cvar_RegisterVariable(&r_particles_att_c);
    Cmd_AddCommand("pointfile", R_PointFile_f);
    createTexture();
}

// The next free particle, moved to the front of the active list; null when
// the pool is used up.
static particle_t *spawn() {
    particle_t *p = part.free_particles;
    if (!p) return nullptr;
    // The free list must step on before next is reused as the link of the active list.
    part.free_particles = p->next;
    p->next = part.active_particles;
    part.active_particles = p;
    // A recycled record still holds its last life's values. Only velocity and ramp are reset here,
    // so every spawner must set origin, die, colour and kind itself.
    VectorClear(p->velocity);
    p->ramp = 0;
    return p;
}

particle_t *R_Particles_active() { return part.active_particles; }
particle_t *R_Particles_free() { return part.free_particles; }

static float clientTime() { return float(cl.client_time); }

// ---------------------------------------------------------------- spawners

// Spread: origin + (rand() mod 32) - 16 and velocity (rand() mod 512) - 256 per axis.
static void scatter(particle_t *p, const float origin[3]) {
    for (int j = 0; j < 3; j++) {
        p->origin[j] = origin[j] + float(rand() % 32 - 16);
        p->velocity[j] = float(rand() % 512 - 256);
    }
}

void R_ParticleExplosion(const float origin[3]) {
    for (int i = 0; i < 1024; i++) {
        particle_t *p = spawn();
        if (!p) return;
        // Five seconds is only an upper bound: the ramp runs out first, after 0.8 seconds at most
        // for odd particles (8 steps at 10 a second) and about 0.53 for even ones (at 15 a
        // second).
        p->die = clientTime() + 5;
        p->colour = 111;
        // Starting 0 to 3 steps into the ramp keeps the particles from changing colour and
        // vanishing all at once.
        p->ramp = float(rand() & 3);
        p->kind = i & 1 ? PARTICLE_EXPLOSION : PARTICLE_EXPLOSION_FADE;
        scatter(p, origin);
    }
}

void R_ParticleExplosion2(const float origin[3], int first_colour, int colour_count) {
    // The count comes from a server message; no colours means the first one.
    if (colour_count < 1) colour_count = 1;
    for (int i = 0; i < 512; i++) {
        particle_t *p = spawn();
        if (!p) return;
        p->die = clientTime() + 0.3f;
        // Cycles through the range: first colour 10 with a count of 3 gives 10, 11, 12, 10 and so
        // on. A sum above 255 is wrapped when emitParticle looks it up.
        p->colour = float(first_colour + i % colour_count);
        p->kind = PARTICLE_BLOB_GROW;
        scatter(p, origin);
    }
}

void R_BlobExplosion(const float origin[3]) {
    for (int i = 0; i < 1024; i++) {
        particle_t *p = spawn();
        if (!p) return;
        // The mask leaves either 0 or 8, so a particle lives 1 or 1.4 seconds and nothing between.
        p->die = clientTime() + 1 + float(rand() & 8) * 0.05f;
        if (i & 1) {
            p->kind = PARTICLE_BLOB_GROW;
            p->colour = float(66 + rand() % 6);
        } else {
            p->kind = PARTICLE_BLOB_SHRINK;
            p->colour = float(150 + rand() % 6);
        }
        scatter(p, origin);
    }
}

void R_RunParticleEffect(const float origin[3], const float direction[3], int colour, int count) {
    // 1024 is a marker for a full explosion, not a number of particles; direction and colour are
    // then ignored.
    if (count == 1024) {
        R_ParticleExplosion(origin);
        return;
    }
    for (int i = 0; i < count; i++) {
        particle_t *p = spawn();
        if (!p) return;
        p->die = clientTime() + float(rand() % 5) * 0.1f;
        // Picks at random within the block of eight palette entries that holds colour: 73 gives 72
        // to 79.
        p->colour = float((colour & ~7) + (rand() & 7));
        p->kind = PARTICLE_SLOW_GRAVITY;
        for (int j = 0; j < 3; j++) {
            p->origin[j] = origin[j] + float((rand() & 15) - 8);
            // All particles of one effect share this velocity; only their starting points differ,
            // by -8 to 7 on each axis.
            p->velocity[j] = direction[j] * 15;
        }
    }
}

void R_ParseParticleEffect() {
    float origin[3], direction[3];
    for (int i = 0; i < 3; i++) origin[i] = MSG_ReadCoord();
    // Directions travel as signed sixteenths: a byte of 24 gives 1.5, which R_RunParticleEffect
    // turns into 22.5 units a second.
    for (int i = 0; i < 3; i++) direction[i] = float(MSG_ReadChar()) * (1.0f / 16);
    // Count precedes colour in the message. Reading both into locals fixes that order, which calls
    // placed in an argument list would not.
    int count = MSG_ReadByte();
    int colour = MSG_ReadByte();
    // A byte cannot hold 1024, so 255 stands for it and selects the explosion.
    R_RunParticleEffect(origin, direction, colour, count == 255 ? 1024 : count);
}

void R_LavaSplash(const float origin[3]) {
    for (int i = -16; i < 16; i++) {
        for (int j = -16; j < 16; j++) {
            particle_t *p = spawn();
            if (!p) return;
            p->die = clientTime() + 2 + float(rand() & 31) * 0.02f;
            p->colour = float(224 + (rand() & 7));
            p->kind = PARTICLE_SLOW_GRAVITY;
            // A 32 by 32 grid, 8 units apart with up to 7 of jitter, covers -128 to 127 on both
            // horizontal axes. The fixed 256 keeps every direction mostly upward.
            vec3_t dir = {float(j * 8 + (rand() & 7)), float(i * 8 + (rand() & 7)), 256};
            p->origin[0] = origin[0] + dir[0];
            p->origin[1] = origin[1] + dir[1];
            p->origin[2] = origin[2] + float(rand() & 63);
            // Only after the origin has used dir as an offset may it be cut to unit length; the
            // speed is then 50 to 113.
            VectorNormalize(dir);
            VectorScale(dir, float(50 + (rand() & 63)), p->velocity);
        }
    }
}

void R_TeleportSplash(const float origin[3]) {
    for (int i = -16; i < 16; i += 4) {
        for (int j = -16; j < 16; j += 4) {
            // 8 by 8 by 14 steps make 896 particles, filling a box about the size of a player; a
            // nearly empty pool leaves its last layers out.
            for (int k = -24; k < 32; k += 4) {
                particle_t *p = spawn();
                if (!p) return;
                p->die = clientTime() + 0.2f + float(rand() & 7) * 0.02f;
                p->colour = float(7 + (rand() & 7));
                p->kind = PARTICLE_SLOW_GRAVITY;
                vec3_t dir = {float(j * 8), float(i * 8), float(k * 8)};
                p->origin[0] = origin[0] + float(i + (rand() & 3));
                p->origin[1] = origin[1] + float(j + (rand() & 3));
                p->origin[2] = origin[2] + float(k + (rand() & 3));
                VectorNormalize(dir);
                VectorScale(dir, float(50 + (rand() & 63)), p->velocity);
            }
        }
    }
}

void R_EntityParticles(const client_entity_t *entity) {
    const float(*normals)[3] = R_VertexNormals();
    // A zero in the first entry marks the table as not yet filled, so the rates are normally drawn
    // once and each point keeps its own orbit from frame to frame.
    if (!part.avelocities[0][0])
        for (int i = 0; i < NUM_VERTEX_NORMALS; i++)
            for (int j = 0; j < 3; j++) part.avelocities[i][j] = float(rand() & 255) * 0.01f;
    const float time = clientTime();
    for (int n = 0; n < NUM_VERTEX_NORMALS; n++) {
        // Angles come from the absolute time, not from stored state, so the particles can be
        // thrown away and spawned afresh on each call without a jump in their motion.
        float a = time * part.avelocities[n][0], b = time * part.avelocities[n][1];
        vec3_t forward = {std::cos(b) * std::cos(a), std::cos(b) * std::sin(a), -std::sin(b)};
        particle_t *p = spawn();
        if (!p) return;
        // Meant to last a single frame; the caller has to spawn the set again for the next one.
        p->die = time + 0.01f;
        p->colour = 111;
        p->kind = PARTICLE_EXPLOSION;
        // Each point sits 64 units out along its normal and circles there at a radius of 16.
        for (int j = 0; j < 3; j++) p->origin[j] = entity->origin[j] + normals[n][j] * 64 + forward[j] * 16;
    }
}

// Fills one record of a trail. v is the unit direction of travel, and len is the caller's
// remaining length, which sparse blood shortens to thin itself out. Kinds that set no velocity
// rely on the zero left by spawn.
static void fillTrailParticle(particle_t *p, const float start[3], const vec3_t v, int kind, float *len) {
    const float time = clientTime();
    p->die = time + 2;
    switch (kind) {
    case 0:  // fire
    case 1:  // smoke
        p->kind = PARTICLE_FIRE;
        // Smoke starts two steps later than fire, at 2 to 5, so it skips the brightest colours and
        // burns out sooner: from 2 it lasts (6 - 2) / 5 = 0.8 seconds.
        p->ramp = float((rand() & 3) + (kind == 1 ? 2 : 0));
        p->colour = float(ramp_fire[int(p->ramp)]);
        for (int j = 0; j < 3; j++) p->origin[j] = start[j] + float(rand() % 6 - 3);
        break;
    case 4:  // sparse blood
        *len -= 3;
        // The extra 3 comes on top of the step taken by R_RocketTrail, so a length of 30 yields 5
        // particles instead of 10; all else is as for blood.
        [[fallthrough]];
    case 2:  // blood
        p->kind = PARTICLE_GRAVITY;
        p->colour = float(67 + (rand() & 3));
        for (int j = 0; j < 3; j++) p->origin[j] = start[j] + float(rand() % 6 - 3);
        break;
    case 3:  // tracer
    case 5:  // tracer of the other colour
        p->kind = PARTICLE_STATIC;
        p->die = time + 0.5f;
        // Four tracers in a row share a shade, then four take the one 8 entries on: kind 3
        // alternates between 52 and 60, kind 5 between 230 and 238.
        p->colour = float((kind == 3 ? 52 : 230) + ((part.tracer_count & 4) << 1));
        part.tracer_count++;
        VectorCopy(start, p->origin);
        // Both velocities are level and at right angles to the path, on opposite sides, so
        // successive tracers part to the left and right.
        if (part.tracer_count & 1) VectorSet(p->velocity, 30 * v[1], -30 * v[0], 0);
        else VectorSet(p->velocity, -30 * v[1], 30 * v[0], 0);
        break;
    default:  // spots (6); kinds the trail bits cannot name land here too
        p->kind = PARTICLE_STATIC;
        p->die = time + 0.3f;
        p->colour = float(152 + (rand() & 3));
        for (int j = 0; j < 3; j++) p->origin[j] = start[j] + float((rand() & 15) - 8);
        break;
    }
}

void R_RocketTrail(float start[3], const float end[3], int kind) {
    vec3_t v;
    VectorSubtract(end, start, v);
    float len = VectorNormalize(v);
    float step = 3;
    // Adding 128 to a kind asks for a denser trail: 130 is blood with a step of 1, three times as
    // many particles for the same length.
    if (kind >= 128) {
        kind -= 128;
        step = 1;
    }
    // A zero length spawns nothing.
    while (len > 0) {
        len -= step;
        particle_t *p = spawn();
        if (!p) return;
        fillTrailParticle(p, start, v, kind, &len);
        // Moves the caller's own vector, so start no longer holds the original point after the
        // call.
        VectorAdd(start, v, start);
    }
}

// ------------------------------------------------------------------ drawing

float R_Particles_sizeAtDistance(float d) {
    float a = r_particles_att_a.value, b = r_particles_att_b.value, c = r_particles_att_c.value;
    // The linear term counts only when b is positive; otherwise the quadratic one is used if c is
    // positive, else the constant.
    float att = b > 0 ? a + b * d + c * d * d : c > 0 ? a + c * d * d : a;
    float size = r_particles_size.value;
    if (att > 0) {
        // With the defaults, distance 100 gives att 100.01 and a size of about 4 pixels; at 1000
        // the 0.4 is raised to 2, and at 1 the 283 is cut to 40.
        size /= std::sqrt(att);
        if (size < r_particles_min_size.value) size = r_particles_min_size.value;
        if (size > r_particles_max_size.value) size = r_particles_max_size.value;
    }
    return size < 1 ? 1 : size;
}

static void emitParticle(oglw_vertex_t *v, const particle_t *p, float k) {
    vec3_t d;
    VectorSubtract(p->origin, r_viewOrigin, d);
    float distance = std::sqrt(DotProduct(d, d));
    // Scaling by distance cancels the perspective division, so the size chosen in pixels is what
    // shows on screen.
    float s = k * distance * R_Particles_sizeAtDistance(distance);
    // The mask brings any colour into 0 to 255, whatever a server message or a colour range added
    // up to: 260 reads entry 4.
    const byte *rgb = reinterpret_cast<const byte *>(&d_8to24table[int(p->colour) & 255]);
    float colour[4] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1};
    vec3_t corner[4];
    for (int j = 0; j < 3; j++) {
        // Starting half a size back along both view axes centres the quad on the particle; the
        // other corners follow around its edge.
        corner[0][j] = p->origin[j] - s * 0.5f * (r_viewRight[j] + r_viewUp[j]);
        corner[1][j] = corner[0][j] + s * r_viewUp[j];
        corner[2][j] = corner[0][j] + s * (r_viewUp[j] + r_viewRight[j]);
        corner[3][j] = corner[0][j] + s * r_viewRight[j];
    }
    // Which axis s and t run along does not matter, because the round image is the same when
    // mirrored across its diagonal.
    static const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
        v[i] = {{corner[i][0], corner[i][1], corner[i][2], 1},
                {colour[0], colour[1], colour[2], colour[3]},
                {{st[i][0], st[i][1], 0, 1}, {0, 0, 0, 1}}};
    }
}

// Batches of at most PARTICLES_PER_BATCH; a batch that finds no room is
// dropped, as is everything after it this frame.
static void drawParticles(int n) {
    // World units per pixel at distance 1, times a fixed enlargement. Dividing by 360 rather than
    // 180 halves the field of view on its way to radians.
    float k = 2 * std::tan(r_refdef.fov_horizontal * K_PI / 360) / float(r_refdef.view_rect.width) * 1.142857f;
    oglwBindTexture(0, uint32_t(part.texture));
    oglwEnableBlending(1);
    // Particles are not sorted by depth; if they wrote it, the clear corners of a near quad would
    // cut holes in those drawn later behind it.
    oglwEnableDepthWrite(0);
    oglwSetTextureBlending(0, GL_MODULATE);
    const particle_t *p = part.active_particles;
    while (n > 0) {
        int batch = n < PARTICLES_PER_BATCH ? n : PARTICLES_PER_BATCH;
        oglwBegin(GL_TRIANGLES);
        oglw_vertex_t *v = oglwAllocateQuad(4 * batch);
        if (!v) {
            oglwEnd();
            break;
        }
        // The list pointer carries over from batch to batch, so n must not exceed the length of
        // the active list.
        for (int i = 0; i < batch; i++, p = p->next, v += 4) emitParticle(v, p, k);
        oglwEnd();
        n -= batch;
    }
    // Reached also when a batch found no room, so the state is put back for whatever is drawn
    // next.
    oglwEnableDepthWrite(1);
    oglwEnableBlending(0);
    oglwSetTextureBlending(0, GL_REPLACE);
}

static void moveParticle(particle_t *p, float ft, float g) {
    // Moves by the velocity of the previous step for every kind, PARTICLE_STATIC included: that is
    // how tracers drift while keeping their speed.
    VectorMA(p->origin, ft, p->velocity, p->origin);
    switch (p->kind) {
    case PARTICLE_GRAVITY:
    case PARTICLE_SLOW_GRAVITY: p->velocity[2] -= g; break;
    case PARTICLE_FIRE:
        p->ramp += 5 * ft;
        // A spent ramp does not free the record here, which would disturb the walk in
        // moveParticles; a time in the past makes the next walk collect it.
        if (p->ramp >= 6) p->die = -1;
        else p->colour = float(ramp_fire[int(p->ramp)]);
        // Fire rises: gravity is added, not taken away.
        p->velocity[2] += g;
        break;
    case PARTICLE_EXPLOSION:
        p->ramp += 10 * ft;
        if (p->ramp >= 8) p->die = -1;
        else p->colour = float(ramp_explosion[int(p->ramp)]);
        // Speeds up outward by a factor of 4 a second: a frame of 0.05 seconds multiplies the
        // velocity by 1.2.
        VectorScale(p->velocity, 1 + 4 * ft, p->velocity);
        p->velocity[2] -= g;
        break;
    case PARTICLE_EXPLOSION_FADE:
        p->ramp += 15 * ft;
        if (p->ramp >= 8) p->die = -1;
        else p->colour = float(ramp_explosion_fade[int(p->ramp)]);
        VectorScale(p->velocity, 1 - ft, p->velocity);
        p->velocity[2] -= g;
        break;
    case PARTICLE_BLOB_GROW:
        VectorScale(p->velocity, 1 + 4 * ft, p->velocity);
        p->velocity[2] -= g;
        break;
    case PARTICLE_BLOB_SHRINK:
        // Only the sideways motion is damped, so these particles draw into a column while gravity
        // acts on them.
        p->velocity[0] *= 1 - 4 * ft;
        p->velocity[1] *= 1 - 4 * ft;
        p->velocity[2] -= g;
        break;
    default: break;
    }
}

static void moveParticles() {
    const float time = clientTime();
    const float ft = float(cl.client_time - cl.previous_client_time);
    const float g = sv_gravity.value * 0.05f * ft;
    // link points at whichever pointer leads to the current record, so the head and the middle of
    // the list are unlinked alike. After a removal it stays where it is, as it already leads to
    // the next record.
    particle_t **link = &part.active_particles;
    while (particle_t *p = *link) {
        if (p->die < time) {
            *link = p->next;
            p->next = part.free_particles;
            part.free_particles = p;
            continue;
        }
        moveParticle(p, ft, g);
        link = &p->next;
    }
}

void R_Particles_draw() {
    if (!part.active_particles) return;
    int n = 0;
    // The batches need their vertex counts before any quad is written, hence a separate pass to
    // count.
    for (const particle_t *p = part.active_particles; p; p = p->next) n++;
    drawParticles(n);
    // Expiry is checked only after drawing, so even a particle with a life of 0.01 seconds is seen
    // once.
    moveParticles();
}

// --------------------------------------------------------------- point file

// The point file's bytes, read a line at a time so that its size does not
// matter. Inside a pack the stream runs on into the next file, so the reader
// stops at the file's own length.
struct point_reader_t {
    FILE *file;
    int remaining;  // bytes of the file not yet read
};

static int nextPointChar(point_reader_t *r) {
    if (r->remaining <= 0) return EOF;
    int ch = getc(r->file);
    // Should the stream end before the stated length, later calls also report the end without
    // reading again.
    if (ch == EOF) r->remaining = 0;
    else r->remaining--;
    return ch;
}

// The next line without its newline, cut to fit line (the rest of a longer
// line is left unread); its length, or -1 at the end of the file.
static int readPointLine(point_reader_t *r, char *line, int size, bool *cut) {
    int n = 0, ch = EOF;
    *cut = false;
    while ((ch = nextPointChar(r)) != EOF && ch != '\n') {
        // Tested after the read, so the character that did not fit is consumed too. With 256 bytes
        // a line of 255 characters still fits whole.
        if (n == size - 1) {
            *cut = true;
            break;
        }
        line[n++] = char(ch);
    }
    line[n] = 0;
    // An empty line returns 0 because its newline was seen, and a last line without a newline
    // still counts; -1 needs both no characters and the end.
    return n > 0 || ch != EOF ? n : -1;
}

static void skipPointLine(point_reader_t *r) {
    for (int ch; (ch = nextPointChar(r)) != EOF && ch != '\n';) {
    }
}

// Only white space; a NUL byte is not.
static bool blankLine(const char *line, int length) {
    // The range from tab to carriage return takes in newline, vertical tab and form feed. An empty
    // line is blank too.
    for (int i = 0; i < length; i++)
        if (line[i] != ' ' && (line[i] < '\t' || line[i] > '\r')) return false;
    return true;
}

// Three finite numbers at the start of the line.
static bool parsePoint(const char *line, vec3_t point) {
    if (sscanf(line, "%f %f %f", &point[0], &point[1], &point[2]) != 3) return false;
    // sscanf also accepts words such as nan and inf, which would pass the count of three.
    return std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]);
}

void R_PointFile_f() {
    char name[512];
    snprintf(name, sizeof name, "maps/%s.pts", sv.name);
    FILE *f = nullptr;
    int length = COM_FOpenFile(name, &f);
    if (!f) {
        Con_Printf("couldn't open %s\n", name);
        return;
    }
    Con_Printf("Reading %s...\n", name);
    point_reader_t reader = {f, length};
    char line[256];
    bool cut;
    int c = 0, n;
    while ((n = readPointLine(&reader, line, int(sizeof line), &cut)) >= 0) {
        // Blank lines between points are passed over, as a scan for numbers would.
        if (blankLine(line, n)) {
            if (cut) skipPointLine(&reader);
            continue;
        }
        // The rest of a long line is read only once its start gave a point,
        // so a file that is not a point file stops at its first line.
        vec3_t point;
        if (!parsePoint(line, point)) break;
        if (cut) skipPointLine(&reader);
        // Counted before a particle is sought, so the total printed includes the point that found
        // none.
        c++;
        particle_t *p = spawn();
        if (!p) {
            Con_Printf("Not enough free particles\n");
            break;
        }
        VectorCopy(point, p->origin);
        // Far enough ahead to outlast normal play; with no velocity and a static kind, the marker
        // stays until the particles are cleared.
        p->die = 99999;
        // Runs down through the first 16 palette entries, so the order of the points can be seen:
        // 15 for the first, 14 for the second, 0 for the sixteenth.
        p->colour = float(-c & 15);
        p->kind = PARTICLE_STATIC;
    }
    fclose(f);
    Con_Printf("%i points read\n", c);
}
