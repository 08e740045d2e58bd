// The 3-D scene: clears and depth, the frustum, the projection and camera,
// the world, the entities, light flashes, particles, the view model and the
// full-screen tint.
#include <GLES2/gl2.h>

#include <cmath>

#include "client/chase.h"
#include "client/client.h"
#include "client/view.h"
#include "core/sys.h"
#include "models/model.h"
#include "platform/oglw.h"
#include "platform/video.h"
#include "renderer/r_local.h"
#include "sound/sound.h"

// Draws one 3-D view of the loaded level from r_refdef and the view vectors. R_renderView adds
// only the r_disabled check; R_renderScene does the work and may be called directly. It sets up
// depth, frustum, matrices and GL state, then draws the world, entities, flashes, particles,
// weapon and tint in that order. The steps share the depth range, r_frustum, v_blend and the GL
// state, so a step must put back what later ones rely on. The view vectors must match the view
// angles beforehand: culling uses the vectors, the camera the angles.
void R_renderView() {
    if (r_disabled.value != 0) return;
    R_renderScene();
}

// ---------------------------------------------------------------- set-up

static void setupClearAndDepth() {
    uint32_t mask = GL_DEPTH_BUFFER_BIT;
    if (r_clear.value != 0) {
        glClearColor(0, 0, 0, 1);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    GLenum func = GL_LEQUAL;
    if (r_ztrick.value == 0) {
        r_depth_min = 0;
        r_depth_max = 1;
        glClearDepthf(1);
    } else {
        // Alternate halves of the depth range, so the buffer never needs clearing.
        mask &= ~uint32_t(GL_DEPTH_BUFFER_BIT);
        // Odd frames run from 0 (near) to 0.49999 (far) and keep the smaller depth; even frames
        // run from 1 (near) to 0.5 (far) and keep the larger. Whatever the last frame left lies in
        // the other half and loses to anything drawn now. The range and the comparison must
        // therefore change together.
        if (++r_ztrick_frame & 1) {
            r_depth_min = 0;
            r_depth_max = 0.49999f;
        } else {
            func = GL_GEQUAL;
            r_depth_min = 1;
            r_depth_max = 0.5f;
        }
    }
    // The shadow test passes only where the stencil is still 0, so counts left from an earlier
    // scene would suppress this scene's shadows.
    if (R_stencilShadows()) {
        mask |= GL_STENCIL_BUFFER_BIT;
        glClearStencil(0);
    }
    if (mask) oglwClear(mask);
    glDepthFunc(func);
    oglwSetDepthRange(r_depth_min, r_depth_max);
    if (r_zfix.value != 0) {
        // On a reversed range a larger depth is nearer, so the offset changes sign to keep pushing
        // the same way. This sets only the amounts; GL applies them while polygon offset is
        // enabled.
        if (r_depth_max <= r_depth_min) glPolygonOffset(-0.05f, -1);
        else glPolygonOffset(0.05f, 1);
    }
}

// Completes a plane whose normal is set. The plane passes through the eye, so its distance comes
// from r_viewOrigin, which must be current. Bit j of signbits marks a negative component: a normal
// of (-1, -1, 1) gives 3.
static void finishPlane(bsp_plane_t *plane) {
    plane->type = 5;
    plane->dist = DotProduct(r_viewOrigin, plane->normal);
    plane->signbits = 0;
    for (int j = 0; j < 3; j++)
        if (plane->normal[j] < 0) plane->signbits |= byte(1 << j);
}

static void setupFrustum() {
    float fovx = r_refdef.fov_horizontal, fovy = r_refdef.fov_vertical;
    if (fovx == 90) {
        // The sum or difference of two perpendicular unit vectors lies 45 degrees from both, which
        // saves the rotations. These normals have length 1.41, but finishPlane takes the distance
        // from the same normal, so the side of a point is still right.
        VectorAdd(r_viewZ, r_viewRight, r_frustum[0].normal);
        VectorSubtract(r_viewZ, r_viewRight, r_frustum[1].normal);
        VectorAdd(r_viewZ, r_viewUp, r_frustum[2].normal);
        VectorSubtract(r_viewZ, r_viewUp, r_frustum[3].normal);
    } else {
        // Each normal points into the view, 90 degrees from its edge. With a horizontal field of
        // 60 the edge is 30 degrees off forward, so the normal is forward turned by 60.
        RotatePointAroundVector(r_frustum[0].normal, r_viewUp, r_viewZ, fovx / 2 - 90);
        RotatePointAroundVector(r_frustum[1].normal, r_viewUp, r_viewZ, 90 - fovx / 2);
        RotatePointAroundVector(r_frustum[2].normal, r_viewRight, r_viewZ, 90 - fovy / 2);
        RotatePointAroundVector(r_frustum[3].normal, r_viewRight, r_viewZ, fovy / 2 - 90);
    }
    for (bsp_plane_t &plane : r_frustum) finishPlane(&plane);
}

// The view rectangle (screen pixels, y downwards) in drawable pixels,
// widened by one pixel where there is room.
void R_viewportForRect(const view_rect_t *rect, int out[4]) {
    int W = vid.width > 0 ? vid.width : 1, H = vid.height > 0 ? vid.height : 1;
    int VW = r_viewportWidth, VH = r_viewportHeight;
    // For a 320x200 screen on a 640x400 drawable at offset 0, a rectangle at 0,0 of 320x152 gives
    // x 0 to 640 and y 96 to 400, as GL counts y from the bottom. Only y1 has room to widen, so
    // the result is 0, 95, 640, 305.
    int x1 = rect->x * VW / W, x2 = (rect->x + rect->width) * VW / W;
    int y2 = (H - rect->y) * VH / H, y1 = (H - (rect->y + rect->height)) * VH / H;
    if (x1 > 0) x1--;
    if (x2 < VW) x2++;
    if (y1 > 0) y1--;
    if (y2 < VH) y2++;
    out[0] = r_viewportX + x1;
    out[1] = r_viewportY + y1;
    out[2] = x2 - x1;
    out[3] = y2 - y1;
}

static void setupProjection() {
    oglwMatrixMode(GL_PROJECTION);
    oglwLoadIdentity();
    const view_rect_t *rect = &r_refdef.view_rect;
    if (r_envmap_active) {
        oglwSetViewport(r_viewportX, r_viewportY, 256, 256);
    } else {
        int viewport[4];
        R_viewportForRect(rect, viewport);
        oglwSetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    float aspect = rect->height ? float(rect->width) / float(rect->height) : 1;
    // Dividing by 360 halves the angle and turns it into radians; 4 is the near distance. A
    // vertical field of 73.74 gives ymax 3, and a 4:3 rectangle then reaches 4 sideways, which is
    // 90 degrees across. The width comes from the aspect, not from fov_horizontal, so the two must
    // agree or setupFrustum culls against a different view.
    float ymax = 4 * std::tan(r_refdef.fov_vertical * K_PI / 360);
    oglwFrustum(-ymax * aspect, ymax * aspect, -ymax, ymax, 4, 4096);
}

// The engine's axes (x forward, z up) turned into GL's, then the camera.
static void loadWorldAxes() {
    oglwLoadIdentity();
    // Forward (1, 0, 0) becomes (0, 1, 0) by the second rotation, then (0, 0, -1) by this one, the
    // direction GL looks in.
    oglwRotate(-90, 1, 0, 0);
    oglwRotate(90, 0, 0, 1);
}

static void setupModelview() {
    oglwMatrixMode(GL_MODELVIEW);
    loadWorldAxes();
    // The camera's own placement undone. GL applies the last call to a vertex first: the point is
    // moved relative to the eye, then yaw, pitch and roll are taken out. Another order would turn
    // the world about the wrong point or axis.
    oglwRotate(-r_refdef.view_angles[2], 1, 0, 0);
    oglwRotate(-r_refdef.view_angles[0], 0, 1, 0);
    oglwRotate(-r_refdef.view_angles[1], 0, 0, 1);
    oglwTranslate(-r_refdef.view_origin[0], -r_refdef.view_origin[1], -r_refdef.view_origin[2]);
}

static void setupWorldState() {
    glCullFace(GL_FRONT);
    if (r_cull.value != 0) glEnable(GL_CULL_FACE);
    else glDisable(GL_CULL_FACE);
    oglwEnableBlending(0);
    oglwSetBlendingFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    oglwEnableAlphaTest(0);
    oglwSetAlphaFunc(GL_GREATER, 0.666f);
    oglwEnableDepthTest(1);
    oglwEnableDepthWrite(1);
    oglwEnableStencilTest(0);
    if (R_stencilShadows()) {
        // The first shadow fragment on a pixel finds 0, passes and raises it to 1; later ones
        // fail, so overlapping shadows darken a pixel once. The test itself stays off here.
        glStencilFunc(GL_EQUAL, 0, 1);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    }
    oglwEnableSmoothShading(0);
    oglwEnableTexturing(0, 1);
    oglwEnableTexturing(1, 0);
    oglwSetTextureBlending(0, GL_REPLACE);
    oglwSetTextureBlending(1, GL_MODULATE);
}

// ------------------------------------------------------------- the world

static bsp_node_t *headNode(model_t *model) { return model->nodes + model->hulls[0].firstclipnode; }

static bool lightmapPass() { return r_lightmap_disabled.value == 0 && r_texture_sort.value != 0; }

static void drawWorld(model_t *world) {
    R_World_markLeaves(world);
    if (r_draw_world.value == 0) return;
    r_stats.brush_models++;
    R_World_drawNode(world, world->nodes, r_viewOrigin);
    R_Surface_drawTextureChains();
    if (lightmapPass()) R_Lightmap_drawChains();
}

static bool rotated(const client_entity_t *e) { return e->angles[0] || e->angles[1] || e->angles[2]; }

// Tells whether the entity's box lies wholly behind one of the planes. The model's bounds fit only
// the unturned model, so a turned one uses a cube of its radius, which holds it at any angle. A
// box outside near a corner may still pass and is then merely drawn for nothing.
static bool outsideFrustum(const client_entity_t *e, const model_t *model) {
    vec3_t mins, maxs;
    for (int j = 0; j < 3; j++) {
        mins[j] = e->origin[j] + (rotated(e) ? -model->radius : model->mins[j]);
        maxs[j] = e->origin[j] + (rotated(e) ? model->radius : model->maxs[j]);
    }
    for (const bsp_plane_t &plane : r_frustum)
        if (BoxOnPlaneSide(mins, maxs, &plane) == 2) return true;
    return false;
}

static void drawBrushEntity(client_entity_t *e) {
    model_t *model = e->model;
    if (outsideFrustum(e, model)) return;
    r_stats.brush_models++;

    vec3_t d, local;
    VectorSubtract(r_viewOrigin, e->origin, d);
    VectorCopy(d, local);
    if (rotated(e)) {
        vec3_t forward, right, up;
        AngleVectors(e->angles, forward, right, up);
        // The eye in the model's own axes, so the surface planes can be tested without
        // transforming them. Positive y is left in these axes, hence the minus on right.
        VectorSet(local, DotProduct(d, forward), -DotProduct(d, right), DotProduct(d, up));
    }
    if (model->firstownsurface != 0 && r_lightmap_dynamic.value != 0) R_Light_pushDynamicLights(model, headNode(model));

    oglwPushMatrix();
    // The transform takes pitch with the opposite sign to AngleVectors. The entity is shared, so
    // its angle is restored at once.
    e->angles[0] = -e->angles[0];
    R_Entity_applyTransform(e);
    e->angles[0] = -e->angles[0];
    for (int i = 0; i < model->numownsurfaces; i++) {
        bsp_surface_t *s = &model->surfaces[model->firstownsurface + i];
        float side = DotProduct(local, s->plane->normal) - s->plane->dist;
        // A surface flagged SURF_BACKSIDE faces against its plane's normal, so the test is
        // reversed. Surfaces seen within 0.01 of edge-on are skipped either way.
        if ((s->flags & SURF_BACKSIDE) ? side < -0.01f : side > 0.01f) R_Surface_drawOrChain(e, s);
    }
    // Surfaces chained by the loop must be drawn before the matrix is popped, or they would appear
    // without the entity's transform.
    R_Surface_drawTextureChains();
    if (lightmapPass()) R_Lightmap_drawChains();
    oglwPopMatrix();
}

static void drawEntities(model_t *world) {
    for (int i = 0; i < cl_visible_count; i++) {
        client_entity_t *e = cl_visible_entities[i];
        if (!e || !e->model) continue;
        if (e->model->kind == MOD_ALIAS) R_AliasModel_draw(world, e);
        else if (e->model->kind == MOD_BRUSH) drawBrushEntity(e);
    }
    // Sprites are blended, so they wait until the alias and brush models behind them are in the
    // framebuffer.
    for (int i = 0; i < cl_visible_count; i++) {
        client_entity_t *e = cl_visible_entities[i];
        if (!e || !e->model || e->model->kind != MOD_SPRITE) continue;
        r_stats.sprites++;
        R_DrawSprite(e);
    }
}

// ------------------------------------------------------------ light flashes

static void tintForFlash(float radius) {
    static const float colour[3] = {1, 0.5f, 0};
    float a2 = radius * 0.0003f;
    // Lays orange over the tint already in v_blend. With radius 200 the flash weighs 0.06: over an
    // alpha of 0.5 the result is 0.53, and orange takes 0.06 / 0.53, about 11 percent of the
    // colour. With no earlier tint the colour is pure orange. drawFullscreenTint shows the result,
    // so flashes must come first.
    float a = v_blend[3] + a2 * (1 - v_blend[3]);
    if (a <= 0) return;
    a2 /= a;
    for (int j = 0; j < 3; j++) v_blend[j] = v_blend[j] * (1 - a2) + colour[j] * a2;
    v_blend[3] = a;
}

// A cone with its glowing tip pulled towards the viewer and its rim around the light. The black
// rim adds nothing under additive blending, so the glow fades out smoothly. The 17 rim points are
// 22.5 degrees apart and the last repeats the first to close the fan; they run clockwise on
// screen, the winding kept when front faces are culled.
static void drawFlashFan(const dynamic_light_t *light, float rad) {
    oglw_vertex_t *v = oglwAllocateTriangleFan(18);
    if (!v) return;
    for (int j = 0; j < 3; j++) v[0].position[j] = light->origin[j] - r_viewZ[j] * rad;
    v[0].position[3] = 1;
    VectorSet(v[0].color, 0.2f, 0.1f, 0);
    v[0].color[3] = 1;
    for (int i = 16; i >= 0; i--) {
        oglw_vertex_t *rim = &v[17 - i];
        float c = std::cos(float(i) * K_PI / 8), s = std::sin(float(i) * K_PI / 8);
        for (int j = 0; j < 3; j++) rim->position[j] = light->origin[j] + (r_viewRight[j] * c + r_viewUp[j] * s) * rad;
        rim->position[3] = 1;
        VectorSet(rim->color, 0, 0, 0);
        rim->color[3] = 1;
    }
}

static void drawLightFlashes() {
    // Flashes are tested against depth but leave none, so they cannot hide each other or the
    // particles and weapon drawn later.
    oglwEnableDepthWrite(0);
    oglwEnableTexturing(0, 0);
    oglwEnableSmoothShading(1);
    oglwEnableBlending(1);
    oglwSetBlendingFunction(GL_ONE, GL_ONE);
    oglwBegin(GL_TRIANGLES);
    for (const dynamic_light_t &light : cl_dynamic_lights) {
        if (cl.client_time > light.expire_time || light.radius == 0) continue;
        float rad = light.radius * 0.35f;
        vec3_t d;
        // With the eye inside the glow (within 70 units for radius 200), the cone would not look
        // right from within, so the whole screen is tinted instead.
        VectorSubtract(light.origin, r_viewOrigin, d);
        if (Length(d) < rad) tintForFlash(light.radius);
        else drawFlashFan(&light, rad);
    }
    oglwEnd();
    oglwSetBlendingFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    oglwEnableBlending(0);
    oglwEnableSmoothShading(0);
    oglwEnableTexturing(0, 1);
    oglwEnableDepthWrite(1);
}

// --------------------------------------------------------- view model, tint

static void drawViewModel(model_t *world) {
    if (r_draw_viewmodel.value == 0 || chase_active.value != 0 || r_envmap_active || r_draw_entities.value == 0)
        return;
    if ((cl.items & ITEM_INVIS) || cl.stats[STAT_HEALTH] <= 0 || !cl.weapon_entity.model) return;
    // A third of the depth range, so the weapon never sinks into walls.
    oglwSetDepthRange(r_depth_min, r_depth_min + (r_depth_max - r_depth_min) * 0.3f);
    R_AliasModel_draw(world, &cl.weapon_entity);
    oglwSetDepthRange(r_depth_min, r_depth_max);
}

static void drawFullscreenTint() {
    if (r_fullscreenfx.value == 0 || v_blend[3] == 0) return;
    oglwEnableBlending(1);
    oglwEnableDepthTest(0);
    oglwEnableTexturing(0, 0);
    // Dropping the camera fixes the quad to the view, 10 units ahead and past the near plane at 4.
    // Reaching 100 units each way, it covers about 84 degrees to each side. The camera matrix is
    // lost and the depth test stays off; the next scene's set-up restores both.
    loadWorldAxes();
    oglwBegin(GL_TRIANGLES);
    if (oglw_vertex_t *v = oglwAllocateQuad(4)) {
        const float corners[4][2] = {{100, 100}, {-100, 100}, {-100, -100}, {100, -100}};
        for (int i = 0; i < 4; i++)
            v[i] = {{10, corners[i][0], corners[i][1], 1}, {v_blend[0], v_blend[1], v_blend[2], v_blend[3]}, {}};
    }
    oglwEnd();
    oglwEnableBlending(0);
    oglwEnableTexturing(0, 1);
}

// Totals are assigned afresh from the running counters, so repeated scenes do not add a total
// twice.
static void totalStatistics() {
    render_stats_t *s = &r_stats;
    for (int k = 0; k < 2; k++) {
        s->normal_total[k] = s->normal[0][k] + s->normal[1][k] + s->normal[2][k];
        s->warped_total[k] = s->warped[0][k] + s->warped[1][k] + s->warped[2][k];
        s->all_total[k] = s->normal_total[k] + s->warped_total[k] + s->liquid[k] + s->sky[k];
        for (int path = 0; path < 3; path++) s->path_total[path][k] = s->normal[path][k] + s->warped[path][k];
    }
}

void R_renderScene() {
    model_t *world = cl.world_model;
    if (!world) Sys_Error("R_renderView: NULL world model");
    setupClearAndDepth();
    setupFrustum();
    setupProjection();
    setupModelview();
    setupWorldState();
    drawWorld(world);
    S_ExtraUpdate();
    if (r_draw_entities.value != 0) drawEntities(world);
    if (r_lightflash.value != 0) drawLightFlashes();
    R_Particles_draw();
    drawViewModel(world);
    drawFullscreenTint();
    totalStatistics();
}
