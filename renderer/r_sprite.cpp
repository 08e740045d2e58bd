// Sprite drawing: one textured quad facing the viewer, or turned by the
// entity's angles for oriented sprites.
#include <GLES2/gl2.h>

#include "client/client.h"
#include "core/console.h"
#include "models/model.h"
#include "platform/oglw.h"
#include "renderer/r_local.h"

// Draws a sprite entity as one blended quad. R_DrawSprite finds the image through spriteImage,
// which passes animated groups to groupImage, then picks the quad's axes and has corner place each
// vertex around the entity's origin. It relies on the current view vectors and on the alpha
// threshold already set for the scene.
static const sprite_frame_t *groupImage(const sprite_group_t *group, const client_entity_t *e) {
    double time = cl.client_time + e->anim_phase;
    // The intervals are running end times, so the last is the length of the cycle and must be
    // above zero. With ends 0.1, 0.2 and 0.4, time 1.1 is two whole cycles plus 0.3, which passes
    // the first two ends and shows the third image.
    double full = group->intervals[group->count - 1];
    double r = time - double(K_SaturateInt(time / full)) * full;
    for (int i = 0; i < group->count - 1; i++)
        if (r < group->intervals[i]) return group->frames[i];
    return group->frames[group->count - 1];
}

static const sprite_frame_t *spriteImage(const sprite_header_t *sprite, const client_entity_t *e) {
    int f = e->frame;
    if (f < 0 || f >= sprite->numframes) {
        Con_Printf("R_DrawSprite: no such frame %d\n", f);
        // Frame 0 stands in for a bad number, so the caller must already have ruled out a sprite
        // without frames.
        f = 0;
    }
    const sprite_frame_entry_t *entry = &sprite->frames[f];
    if (entry->kind == SPRITE_FRAME_SINGLE) return entry->single;
    return groupImage(entry->group, e);
}

static void corner(oglw_vertex_t *v, const client_entity_t *e, float up, const vec3_t upv, float right,
                   const vec3_t rightv, float s, float t) {
    for (int k = 0; k < 3; k++) v->position[k] = e->origin[k] + up * upv[k] + right * rightv[k];
    v->position[3] = 1;
    v->color[0] = v->color[1] = v->color[2] = v->color[3] = 1;
    v->texCoord[0][0] = s;
    v->texCoord[0][1] = t;
    v->texCoord[0][2] = 0;
    v->texCoord[0][3] = 1;
}

// The scene counts the sprite as it walks the visible list.
void R_DrawSprite(client_entity_t *e) {
    const sprite_header_t *sprite = static_cast<const sprite_header_t *>(Mod_Extradata(e->model));
    if (!sprite || sprite->numframes < 1) return;
    const sprite_frame_t *image = spriteImage(sprite, e);

    vec3_t up, right;
    if (sprite->kind == SPRITE_ORIENTED) {
        vec3_t forward;
        AngleVectors(e->angles, forward, right, up);
    } else {
        // The view's own axes keep the quad parallel to the screen, whatever the entity's angles.
        VectorCopy(r_viewUp, up);
        VectorCopy(r_viewRight, right);
    }

    oglwBindTexture(0, uint32_t(image->texture_number));
    oglwEnableBlending(1);
    // Texels at or below the threshold are discarded and write no depth, so the quad's empty parts
    // do not hide what is drawn later.
    oglwEnableAlphaTest(1);
    oglwBegin(GL_TRIANGLES);
    if (oglw_vertex_t *v = oglwAllocateQuad(4)) {
        // The corners go clockwise from the lower left, matching the culling. Texture t is 0 along
        // the upper edge, so the image's first row is at the top.
        corner(&v[0], e, image->down, up, image->left, right, 0, 1);
        corner(&v[1], e, image->up, up, image->left, right, 0, 0);
        corner(&v[2], e, image->up, up, image->right, right, 1, 0);
        corner(&v[3], e, image->down, up, image->right, right, 1, 1);
    }
    oglwEnd();
    oglwEnableBlending(0);
    oglwEnableAlphaTest(0);
}
