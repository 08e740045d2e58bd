// Alias (mesh) model drawing, the steps both programs share: culling, the
// light level, the pose, the placement, the skin, the mesh in strips and
// fans, and the flat shadow. Each program's R_AliasModel_draw strings them
// together (renderer/r_alias_gles2.cpp, platform_gles1/alias_gles1.cpp).
#include <GLES2/gl2.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "client/client.h"
#include "core/console.h"
#include "models/model.h"
#include "platform/oglw.h"
#include "platform/video.h"
#include "renderer/normals.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"

// ------------------------------------------------------------ shade table

// The light falls at 45 degrees from above and from the model's front at
// yaw 0; a model turned by a yaw sees it turned back by as much. A side
// brightens by its cosine to the light (no normal of the table meets the
// light square on, so 1.99 is the most); sides facing away darken by less,
// down to 0.70, so that their skin still shows. Steps of 0.01.
static float alias_shade_dots[SHADEDOT_ROWS][SHADEDOT_COLUMNS];
static bool alias_shade_dots_built;

static float shadeOfNormal(const float *n, float yaw_radians) {
    const float slope = 0.70710678f;  // cos 45 = sin 45
    float d = slope * (n[0] * cosf(yaw_radians) - n[1] * sinf(yaw_radians)) + slope * n[2];
    float shade = d >= 0 ? 1 + d : 1 + 0.3f * d;
    return roundf(shade * 100) / 100;
}

static void buildShadeDots() {
    const float (*normals)[3] = R_VertexNormals();
    for (int row = 0; row < SHADEDOT_ROWS; row++) {
        float yaw = float(row) * 2 * K_PI / SHADEDOT_ROWS;
        for (int i = 0; i < SHADEDOT_COLUMNS; i++)
            alias_shade_dots[row][i] = i < NUM_VERTEX_NORMALS ? shadeOfNormal(normals[i], yaw) : 1.0f;
    }
    alias_shade_dots_built = true;
}

const float (*R_AliasModel_shadeDots())[SHADEDOT_COLUMNS] {
    if (!alias_shade_dots_built) buildShadeDots();
    return alias_shade_dots;
}

// ---------------------------------------------------------------- set-up

static bool outsideFrustum(const client_entity_t *e) {
    vec3_t mins, maxs;
    VectorAdd(e->origin, e->model->mins, mins);
    VectorAdd(e->origin, e->model->maxs, maxs);
    for (const bsp_plane_t &plane : r_frustum)
        if (BoxOnPlaneSide(mins, maxs, &plane) == 2) return true;
    return false;
}

// The player slot number (1 .. max_clients) of an entity, or 0.
static int playerNumber(const client_entity_t *e) {
    uintptr_t first = reinterpret_cast<uintptr_t>(&cl_entities[0]);
    uintptr_t at = reinterpret_cast<uintptr_t>(e);
    if (at < first || at >= first + sizeof cl_entities) return 0;
    int number = int((at - first) / sizeof(client_entity_t));
    return number >= 1 && number <= cl.max_clients ? number : 0;
}

// The light under the entity; the floor point found on the way is where
// the shadow falls (on any level: surfaces without light still stop it).
static int ambientLight(model_t *world, client_entity_t *e, alias_draw_t *draw) {
    vec3_t end = {e->origin[0], e->origin[1], e->origin[2] - 2048};
    int light = -1;
    draw->has_lightspot = 0;
    if (world && world->nodes) {
        VectorCopy(e->origin, draw->lightspot);
        light = R_Light_sampleRecursive(draw->lightspot, world->nodes, e->origin, end, world);
        draw->has_lightspot = light >= 0;
    }
    if (!world || !world->lightdata) return 255;
    return light < 0 ? 0 : light;
}

static float shadeFactor(client_entity_t *e, int ambient) {
    const char *name = e->model->name;
    if (!K_strcmp(name, "progs/flame2.mdl") || !K_strcmp(name, "progs/flame.mdl")) return 1.28f;
    float level = float(ambient);
    if (e == &cl.weapon_entity && level < 24) level = 24;
    for (const dynamic_light_t &light : cl_dynamic_lights) {
        if (light.expire_time < cl.client_time) continue;
        vec3_t d;
        VectorSubtract(e->origin, light.origin, d);
        float add = light.radius - Length(d);
        if (add > 0) level += add;
    }
    if (level > 128) level = 128;
    if (playerNumber(e) && level < 8) level = 8;
    return level * 0.005f;
}

void R_AliasSetupFrame(client_entity_t *e, const alias_header_t *header, alias_draw_t *draw) {
    int frame = e->frame;
    if (frame < 0 || frame >= header->numframes) {
        Con_DPrintf("R_AliasSetupFrame: no such frame %d\n", frame);
        frame = 0;
    }
    const alias_frame_t *f = &header->frames[frame];
    int pose = f->firstpose;
    // A group's interval comes from the file and may be 0 or negative; such
    // a group stays on its first pose.
    if (f->numposes > 1 && f->interval > 0) {
        int step = K_SaturateInt(cl.client_time / double(f->interval)) % f->numposes;
        pose += step < 0 ? step + f->numposes : step;
    }
    draw->pose = pose;
}

// The skin number comes from the server; one beyond the model's own skins
// shows skin 0.
static int skinTexture(const client_entity_t *e, const alias_header_t *header) {
    int skin = e->skin >= 0 && e->skin < header->numskins && e->skin < MAX_ALIAS_SKINS ? e->skin : 0;
    int texture = header->skintextures[skin][K_SaturateInt(cl.client_time * 10) & 3];
    int player = playerNumber(e);
    if (e->colour_map != vid.colorMap && r_player_nocolors.value == 0 && player)
        texture = r_skin_texture_base + player - 1;
    return texture;
}

static void placeModel(const client_entity_t *e, const alias_header_t *h) {
    oglwPushMatrix();
    R_Entity_applyTransform(e);
    if (!K_strcmp(e->model->name, "progs/eyes.mdl") && r_meshmodel_double_eyes.value != 0) {
        oglwTranslate(h->scaleorigin[0], h->scaleorigin[1], h->scaleorigin[2] - 30);
        oglwScale(h->scale[0] * 2, h->scale[1] * 2, h->scale[2] * 2);
    } else {
        oglwTranslate(h->scaleorigin[0], h->scaleorigin[1], h->scaleorigin[2]);
        oglwScale(h->scale[0], h->scale[1], h->scale[2]);
    }
}

bool R_AliasModel_begin(model_t *world, client_entity_t *e, alias_draw_t *draw) {
    // The view model comes from the server and may name any kind of model.
    if (!e->model || e->model->kind != MOD_ALIAS || outsideFrustum(e)) return false;
    r_stats.alias_models++;
    draw->entity = e;
    draw->factor = shadeFactor(e, ambientLight(world, e, draw));
    const alias_header_t *header = static_cast<const alias_header_t *>(Mod_Extradata(e->model));
    draw->header = header;
    r_stats.alias_polygons += header->numtris;
    R_AliasSetupFrame(e, header, draw);
    int row = K_SaturateInt(e->angles[1] * (SHADEDOT_ROWS / 360.0f)) & (SHADEDOT_ROWS - 1);
    draw->shade = R_AliasModel_shadeDots()[row];

    placeModel(e, header);
    oglwBindTexture(0, uint32_t(skinTexture(e, header)));
    if (r_meshmodel_smooth_shading.value != 0) oglwEnableSmoothShading(1);
    oglwSetTextureBlending(0, GL_MODULATE);
    return true;
}

// ------------------------------------------------------------------ mesh

// Calls vertex(command vertex, pose vertex, s, t) for every vertex of the
// command list, each strip or fan allocated in the open batch.
template <typename VertexFn>
static void walkCommands(const alias_draw_t *draw, VertexFn vertex) {
    const alias_header_t *h = draw->header;
    const byte *base = reinterpret_cast<const byte *>(h);
    const int *cmd = reinterpret_cast<const int *>(base + h->commandsoffset);
    const alias_vertex_t *pose =
        reinterpret_cast<const alias_vertex_t *>(base + h->posedataoffset) + draw->pose * h->numorderverts;
    for (int n = *cmd++; n != 0; n = *cmd++) {
        int count = n > 0 ? n : -n;
        oglw_vertex_t *v = n > 0 ? oglwAllocateTriangleStrip(count) : oglwAllocateTriangleFan(count);
        if (!v) return;
        for (int i = 0; i < count; i++, v++, pose++, cmd += 2) {
            float st[2];
            memcpy(st, cmd, sizeof st);
            vertex(v, pose, st[0], st[1]);
        }
    }
}

void R_AliasModel_drawMesh(const alias_draw_t *draw) {
    oglwBegin(GL_TRIANGLES);
    const float *shade = draw->shade;
    float factor = draw->factor;
    walkCommands(draw, [shade, factor](oglw_vertex_t *v, const alias_vertex_t *p, float s, float t) {
        float c = factor * shade[p->normalindex];
        *v = {{float(p->v[0]), float(p->v[1]), float(p->v[2]), 1}, {c, c, c, 1}, {{s, t, 0, 1}, {}}};
    });
    oglwEnd();
}

void R_AliasModel_endMesh() {
    oglwSetTextureBlending(0, GL_REPLACE);
    oglwEnableSmoothShading(0);
    oglwPopMatrix();
}

// The mesh flattened onto the floor along a light from above and behind.
void R_AliasModel_drawShadow(const alias_draw_t *draw) {
    if (r_meshmodel_shadow.value == 0 || !draw->has_lightspot) return;
    const client_entity_t *e = draw->entity;
    const alias_header_t *h = draw->header;
    oglwPushMatrix();
    R_Entity_applyTransform(e);
    oglwEnableTexturing(0, 0);
    oglwEnableBlending(1);
    float a = e->angles[1] * 0.0174532942f;
    vec3_t shade = {cosf(a), sinf(-a), 1};
    VectorNormalize(shade);
    float lh = e->origin[2] - draw->lightspot[2];
    bool stencil = R_stencilShadows();
    if (stencil) oglwEnableStencilTest(1);

    oglwBegin(GL_TRIANGLES);
    walkCommands(draw, [h, shade, lh](oglw_vertex_t *v, const alias_vertex_t *p, float, float) {
        vec3_t pos;
        for (int k = 0; k < 3; k++) pos[k] = float(p->v[k]) * h->scale[k] + h->scaleorigin[k];
        float k = pos[2] + lh;
        *v = {{pos[0] - k * shade[0], pos[1] - k * shade[1], 1 - lh, 1}, {0, 0, 0, 0.5f}, {}};
    });
    oglwEnd();

    if (stencil) oglwEnableStencilTest(0);
    oglwEnableTexturing(0, 1);
    oglwEnableBlending(0);
    oglwPopMatrix();
}
