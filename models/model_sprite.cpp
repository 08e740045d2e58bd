// The "VKSP" sprite loader: a list of frames, each one image or a timed
// group of images, built on the level hunk with one texture per image.
#include "models/model.h"
#include "models/model_local.h"
#include "renderer/texture.h"

K_NORETURN static void Truncated() { Mod_LoadFailed("Mod_LoadSpriteModel: %s is truncated", loadmodel->name); }

// One image: a single frame is named "%s_%i" with its frame number, image j
// of a group "%s_%i_%i" with the group's frame number and j, so no image
// of one frame can take the name of another's.
static sprite_frame_t *Mod_loadSpriteFrame(mod_reader_t *r, int number, int image) {
    int origin_x = ModR_Long(r);
    int origin_y = ModR_Long(r);
    int width = ModR_Long(r);
    int height = ModR_Long(r);
    if (r->bad) Truncated();
    if (width < 0 || height < 0) Mod_LoadFailed("Mod_LoadSpriteModel: %s has a bad frame size", loadmodel->name);
    if (width > TEXTURE_SIZE_LIMIT || height > TEXTURE_SIZE_LIMIT)
        Mod_LoadFailed("Mod_LoadSpriteModel: %s has a frame wider or taller than %d", loadmodel->name,
                       TEXTURE_SIZE_LIMIT);
    const byte *pixels = ModR_Take(r, (int64_t)width * height);
    if (!pixels) Truncated();

    sprite_frame_t *frame = (sprite_frame_t *)Hunk_AllocName(sizeof(sprite_frame_t), loadbasename);
    frame->width = width;
    frame->height = height;
    frame->up = (float)origin_y;
    frame->down = (float)origin_y - (float)height;
    frame->left = (float)origin_x;
    frame->right = (float)origin_x + (float)width;
    if (Mod_HaveVideo()) {
        char name[MOD_TEXTURE_NAME_SIZE];
        if (image < 0) Mod_TextureName(name, "%s_%i", loadmodel->name, number);
        else Mod_TextureName(name, "%s_%i_%i", loadmodel->name, number, image);
        frame->texture_number = R_Texture_create(name, width, height, pixels, 1, 1, 1, 1);
    }
    return frame;
}

static sprite_group_t *Mod_LoadSpriteGroup(mod_reader_t *r, int number) {
    int count = ModR_Long(r);
    if (r->bad) Truncated();
    if (count < 1) Mod_LoadFailed("Mod_LoadSpriteGroup: %s has an empty group", loadmodel->name);
    // Each image needs at least its 16-byte head; check before sizing anything.
    if (count > ModR_Left(r) / (4 + SPRITE_FRAME_SIZE)) Truncated();

    sprite_group_t *group = (sprite_group_t *)Hunk_AllocName(
        (int)(sizeof(sprite_group_t) + count * sizeof(sprite_frame_t *)), loadbasename);
    group->count = count;
    group->intervals = (float *)Hunk_AllocName(count * (int)sizeof(float), loadbasename);
    for (int i = 0; i < count; i++) {
        float interval = ModR_Float(r);
        if (!(interval > 0)) Mod_LoadFailed("Mod_LoadSpriteGroup: interval<=0");
        group->intervals[i] = interval;
    }
    for (int i = 0; i < count; i++) group->frames[i] = Mod_loadSpriteFrame(r, number, i);
    return group;
}

void Mod_LoadSpriteModel(model_t *mod, byte *buffer, int length) {
    Mod_BeginLoad();
    mod_reader_t r = ModR_Make(buffer, length);
    sprite_disk_header_t in;
    ModR_Bytes(&r, in.magic, 4);
    in.version = ModR_Long(&r);
    if (r.bad) Truncated();
    if (in.version != SPRITE_VERSION)
        Mod_LoadFailed("%s has wrong version number (%i should be %i)", mod->name, in.version, SPRITE_VERSION);
    in.type = ModR_Long(&r);
    in.bounding_radius = ModR_Float(&r);
    in.width = ModR_Long(&r);
    in.height = ModR_Long(&r);
    in.numframes = ModR_Long(&r);
    in.beamlength = ModR_Float(&r);
    in.synctype = ModR_Long(&r);
    if (r.bad) Truncated();

    // The count sizes the header, so it is checked first; every frame takes
    // at least its kind and one more word.
    if (in.numframes < 1) Mod_LoadFailed("Mod_LoadSpriteModel: Invalid # of frames: %d\n", in.numframes);
    if (in.numframes > ModR_Left(&r) / 8) Truncated();

    sprite_header_t *h = (sprite_header_t *)Hunk_AllocName(
        (int)(sizeof(sprite_header_t) + in.numframes * sizeof(sprite_frame_entry_t)), loadbasename);
    h->kind = in.type;
    h->width = in.width;
    h->height = in.height;
    h->beamlength = in.beamlength;
    h->numframes = in.numframes;
    mod->synckind = in.synctype;
    mod->mins[0] = mod->mins[1] = (float)-(in.width / 2);
    mod->maxs[0] = mod->maxs[1] = (float)(in.width / 2);
    mod->mins[2] = (float)-(in.height / 2);
    mod->maxs[2] = (float)(in.height / 2);
    mod->numframes = in.numframes;

    for (int i = 0; i < in.numframes; i++) {
        int kind = ModR_Long(&r);
        if (r.bad) Truncated();
        h->frames[i].kind = kind;
        if (kind == SPRITE_FRAME_SINGLE) h->frames[i].single = Mod_loadSpriteFrame(&r, i, -1);
        else h->frames[i].group = Mod_LoadSpriteGroup(&r, i);
    }
    // Only a whole sprite is reachable from the record.
    mod->cache.data = h;
    mod->kind = MOD_SPRITE;
}
