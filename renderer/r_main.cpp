// Renderer start-up, its variables and commands, the per-frame set-up, the
// switch to 2-D drawing and the entity transform.
#include <GLES2/gl2.h>

#include <cstring>

#include "client/client.h"
#include "client/view.h"
#include "core/cmd.h"
#include "models/model.h"
#include "platform/oglw.h"
#include "platform/video.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"

// Holds the renderer's shared state and brings it up to date for each frame. R_Init registers the
// variables and commands and reserves texture numbers. R_setupFrame then advances r_framecount,
// locates the eye's leaf, sends waiting lightmap blocks, and refreshes the style values and light
// marks that the lightmap code tests surfaces against. R_setup2D replaces the matrices and GL
// state for flat drawing, and R_Entity_applyTransform places a model in the world.
vec3_t r_viewOrigin;
vec3_t r_viewZ;
vec3_t r_viewRight;
vec3_t r_viewUp;
byte r_stencil_available;
int r_viewportX, r_viewportY, r_viewportWidth, r_viewportHeight;

int r_framecount;
bsp_leaf_t *r_viewleaf;
bsp_leaf_t *r_oldviewleaf;
bsp_plane_t r_frustum[4];
int r_lightstylevalue[256];
float r_depth_min, r_depth_max = 1;
int r_ztrick_frame;
int r_envmap_active;
render_stats_t r_stats;

cvar_t r_fullscreenfx{"r_fullscreenfx", "1", 1};
cvar_t r_player_nocolors{"r_player_nocolors", "0", 1};
cvar_t r_player_downsampling{"r_player_downsampling", "0", 1};
cvar_t r_meshmodel_double_eyes{"r_meshmodel_double_eyes", "1", 1};
cvar_t r_meshmodel_affine_filtering{"r_meshmodel_affine_filtering", "0", 1};
cvar_t r_meshmodel_smooth_shading{"r_meshmodel_smooth_shading", "1", 1};
cvar_t r_meshmodel_shadow_stencil{"r_meshmodel_shadow_stencil", "1", 1};
cvar_t r_meshmodel_shadow{"r_meshmodel_shadow", "1", 1};
cvar_t r_multitexturing{"r_multitexturing", "0", 1};
cvar_t r_texture_sort{"r_texture_sort", "1", 1};
cvar_t r_water_subdivision{"r_water_subdivision", "32", 1};
cvar_t r_sky_subdivision{"r_sky_subdivision", "256", 1};
cvar_t r_tjunctions_report{"r_tjunctions_report", "0", 1};
cvar_t r_tjunctions_keep{"r_tjunctions_keep", "0", 1};
cvar_t r_lightflash{"r_lightflash", "0", 1};
cvar_t r_lightmap_mipmap{"r_lightmap_mipmap", "0", 1};
cvar_t r_lightmap_upload_delayed{"r_lightmap_upload_delayed", "1", 1};
cvar_t r_lightmap_upload_full{"r_lightmap_upload_full", "0", 1};
cvar_t r_lightmap_backface_lighting{"r_lightmap_backface_lighting", "1", 1};
cvar_t r_lightmap_dynamic{"r_lightmap_dynamic", "1", 1};
cvar_t r_lightmap_only{"r_lightmap_only", "0"};
cvar_t r_lightmap_disabled{"r_lightmap_disabled", "0"};
cvar_t r_draw_viewmodel{"r_draw_viewmodel", "1"};
cvar_t r_draw_entities{"r_draw_entities", "1"};
cvar_t r_draw_world{"r_draw_world", "1"};
cvar_t r_novis{"r_novis", "0"};
cvar_t r_cull{"r_cull", "1"};
cvar_t r_zfix{"r_zfix", "0", 1};
cvar_t r_ztrick{"r_ztrick", "0", 1};
cvar_t r_clear{"r_clear", "1", 1};
cvar_t r_disabled{"r_disabled", "0"};
cvar_t r_texture_nobind{"r_texture_nobind", "0"};
cvar_t r_fullscreen{"r_fullscreen", "0", 1};

// From "r_disabled" up the table to "r_fullscreenfx": the order in which they
// are registered, and so written to the configuration.
static cvar_t *const registered_after_filtering[] = {
    &r_disabled,
    &r_clear,
    &r_ztrick,
    &r_zfix,
    &r_cull,
    &r_novis,
    &r_draw_world,
    &r_draw_entities,
    &r_draw_viewmodel,
    &r_lightmap_disabled,
    &r_lightmap_only,
    &r_lightmap_dynamic,
    &r_lightmap_backface_lighting,
    &r_lightmap_upload_full,
    &r_lightmap_upload_delayed,
    &r_lightmap_mipmap,
    &r_lightflash,
    &r_tjunctions_keep,
    &r_tjunctions_report,
    &r_sky_subdivision,
    &r_water_subdivision,
    &r_texture_sort,
    &r_multitexturing,
    &r_meshmodel_shadow,
    &r_meshmodel_shadow_stencil,
    &r_meshmodel_smooth_shading,
    &r_meshmodel_affine_filtering,
    &r_meshmodel_double_eyes,
    &r_player_downsampling,
    &r_player_nocolors,
    &r_fullscreenfx,
};

void R_Init() {
    Cmd_AddCommand("timerefresh", R_TimeRefresh_f);
    Cmd_AddCommand("r_envMap", R_EnvMap_f);
    Cvar_RegisterVariable(&r_fullscreen);
    Cvar_RegisterVariable(&r_texture_nobind);
    Cvar_RegisterVariable(&r_texture_maxsize);
    Cvar_RegisterVariable(&r_texture_downsampling);
    Cmd_AddCommand("r_texture_filtering", R_TextureFiltering_f);
    for (cvar_t *v : registered_after_filtering) Cvar_RegisterVariable(v);

    R_Particles_initialize();
    // The skins get a fixed run of SKIN_TEXTURE_COUNT numbers starting at the count reached so
    // far; raising the count keeps later textures out of it.
    r_skin_texture_base = r_texture_count;
    r_texture_count += SKIN_TEXTURE_COUNT;
    R_Texture_uploadPlaceholder();
}

bool R_stencilShadows() {
    return r_meshmodel_shadow.value != 0 && r_stencil_available && r_meshmodel_shadow_stencil.value != 0;
}

// ---------------------------------------------------------------- the frame

static void updateLightStyles() {
    // Patterns advance ten steps a second: at 2.37 seconds t is 23, which in a pattern of 12
    // letters picks index 11.
    int t = K_SaturateInt(cl.client_time * 10);
    // A negative t would make t % length negative and index before the pattern.
    if (t < 0) t = 0;
    for (int i = 0; i < MAX_LIGHTSTYLES; i++) {
        const light_style_t *style = &cl_light_styles[i];
        int length = style->length < MAX_STYLESTRING ? style->length : MAX_STYLESTRING;
        // A style without a pattern gets normal brightness. Otherwise each letter is worth 22: 'a'
        // is 0, 'm' is 12 * 22 = 264, slightly above normal, and 'z' is 550.
        if (length <= 0) r_lightstylevalue[i] = 256;
        else r_lightstylevalue[i] = (style->pattern[t % length] - 'a') * 22;
    }
}

void R_setupViewVectors() {
    VectorCopy(r_refdef.view_origin, r_viewOrigin);
    AngleVectors(r_refdef.view_angles, r_viewZ, r_viewRight, r_viewUp);
}

// The order matters: the view origin is needed to find the leaf, and the frame number must be new
// before any surface is stamped.
void R_setupFrame() {
    // Surfaces stamped with the previous number drop out at once, so their old dlight_bits need no
    // clearing.
    r_framecount++;
    R_setupViewVectors();

    // Saved before r_viewleaf is replaced, so the two can be compared to see whether the eye
    // changed leaf. Either may be null when no world is loaded.
    r_oldviewleaf = r_viewleaf;
    r_viewleaf = cl.world_model ? Mod_PointInLeaf(r_viewOrigin, cl.world_model) : nullptr;
    memset(&r_stats, 0, sizeof r_stats);

    // Outside any level the eye stands in empty space.
    V_SetContentsShift(r_viewleaf ? r_viewleaf->contents : -1);
    V_ComputeBlend();

    // With more than one client slot, full-bright surfaces are ruled out by resetting the variable
    // every frame.
    if (cl.max_clients > 1) Cvar_Set("r_lightmap_disabled", "0");
    // Sends the blocks changed since the last call, so with delayed upload on a lightmap change
    // shows a frame late.
    if (r_lightmap_upload_delayed.value != 0) R_Lightmap_uploadDelayed();
    updateLightStyles();
    if (r_lightmap_dynamic.value != 0 && cl.world_model)
        R_Light_pushDynamicLights(cl.world_model, cl.world_model->nodes);
}

void R_setup2D() {
    oglwSetViewport(r_viewportX, r_viewportY, r_viewportWidth, r_viewportHeight);
    oglwMatrixMode(GL_PROJECTION);
    oglwLoadIdentity();
    // Passing the height as the bottom edge puts the origin at the top left with y growing
    // downwards, in units of vid's size rather than the viewport's.
    oglwOrtho(0, float(vid.width), float(vid.height), 0, -99999, 99999);
    oglwMatrixMode(GL_MODELVIEW);
    oglwLoadIdentity();
    // Flipping y reverses the winding of polygons on screen, so culling could drop those meant to
    // be seen.
    glDisable(GL_CULL_FACE);
    oglwEnableBlending(1);
    oglwSetBlendingFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    oglwEnableAlphaTest(1);
    // Fragments need an alpha above 0.666 to be drawn: a byte alpha of 170 passes and 169 does
    // not.
    oglwSetAlphaFunc(GL_GREATER, 0.666f);
    oglwEnableDepthTest(0);
    oglwEnableSmoothShading(0);
    oglwEnableTexturing(0, 1);
    oglwEnableTexturing(1, 0);
    // The texture's colour is used as it is, so the current colour does not tint it.
    oglwSetTextureBlending(0, GL_REPLACE);
}

// Vertices meet these steps in reverse: roll about x, pitch about y, yaw about z, then the move to
// the origin. Negating the pitch makes a positive angle tilt the model's x axis towards positive
// z. The current matrix is changed in place, so a caller that needs it again has to save it first.
void R_Entity_applyTransform(const client_entity_t *entity) {
    oglwTranslate(entity->origin[0], entity->origin[1], entity->origin[2]);
    oglwRotate(entity->angles[1], 0, 0, 1);
    oglwRotate(-entity->angles[0], 0, 1, 0);
    oglwRotate(entity->angles[2], 1, 0, 0);
}
