// The "VKPO" mesh model loader. The model is built in one run of hunk
// memory, then moved whole into one evictable cache block; every count in
// the file is checked against the work areas and the bytes left before it
// sizes anything.
#include "models/model.h"
#include "models/model_local.h"
#include "platform/video.h"
#include "renderer/texture.h"

// Work areas of one load. The pose pointers lead into the file image.
static alias_disk_stvert_t alias_stverts[MAX_ALIAS_VERTS];
// Like the texture vertices above, these are overwritten by each mesh load, so they mean something
// only between ReadMesh and the end of R_Mesh_buildModel.
static alias_disk_triangle_t alias_triangles[MAX_ALIAS_TRIS];
const alias_vertex_t *alias_poseverts[MAX_ALIAS_POSES];

// Also the index of the next free slot in alias_poseverts, and so the first pose number of the
// next frame.
static int alias_posecount;  // poses read so far

// Does not return, so a caller may use a pointer straight after its null check. Mod_LoadFailed
// gives the hunk space back and unloads the record before it raises the error.
K_NORETURN static void Truncated() { Mod_LoadFailed("Mod_LoadAliasModel: %s is truncated", loadmodel->name); }

// ------------------------------------------------------------------- skins

// Fills the background around the top-left pixel with the colour of the
// figure next to it, so filtered texture edges do not bleed the background
// colour in. Index 255 is transparent and serves as the visited mark.
static void Mod_floodFillSkin(byte *skin, int width, int height) {
    constexpr int QUEUE = 4096;  // a ring; a fuller queue overwrites its oldest entries
    static int queue_x[QUEUE], queue_y[QUEUE];

    int fill = skin[0];
    // The colour for background pixels that touch no figure pixel: the first palette index with
    // full alpha, or 0 when there is none.
    int target = 0;
    for (int i = 0; i < 256; i++) {
        if (((const byte *)&d_8to24table[i])[3] == 255) {
            target = i;
            break;
        }
    }
    // A fill of 255 could not be told from the visited mark. A fill equal to the target would let
    // finished pixels match the background again and be queued once more.
    if (fill == target || fill == 255) return;

    int in = 0, out = 0;
    queue_x[in] = 0;
    queue_y[in] = 0;
    in = (in + 1) & (QUEUE - 1);
    while (out != in) {
        int x = queue_x[out], y = queue_y[out];
        out = (out + 1) & (QUEUE - 1);
        byte *pos = skin + x + width * y;
        // The last neighbour that is neither background nor marked wins, in the order left, right,
        // up, down. Finished pixels count too, which carries the colour inwards. With fill 7 and
        // target 0, the one-row skin 7 7 9 becomes 0 9 9: the first pixel sees only background,
        // the second sees 0 and then 9.
        int colour = target;
        const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
        for (int k = 0; k < 4; k++) {
            int nx = x + dx[k], ny = y + dy[k];
            if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
            byte *n = skin + nx + width * ny;
            // Marking when queued, not when taken out, keeps a pixel from being queued once by
            // each of its neighbours.
            if (*n == fill) {
                *n = 255;
                queue_x[in] = nx;
                queue_y[in] = ny;
                in = (in + 1) & (QUEUE - 1);
            } else if (*n != 255) {
                colour = *n;
            }
        }
        *pos = (byte)colour;
    }
}

// The next skin image, writable: the flood fill works in the file image,
// which belongs to this load.
static byte *TakeImage(mod_reader_t *r, int64_t size) {
    const byte *image = ModR_Take(r, size);
    if (!image) Truncated();
    return const_cast<byte *>(image);
}

static int MakeSkinTexture(const char *name, const alias_header_t *h, const byte *image) {
    // A dedicated server still reads and checks the skins, but gets texture number 0 for them.
    if (!Mod_HaveVideo()) return 0;
    return R_Texture_create(name, h->skinwidth, h->skinheight, image, 1, 0, 1, 1);
}

// A copy of a skin's first image kept in the block for player colours.
static void KeepSkinImage(alias_header_t *h, int skin, const byte *image, int size) {
    byte *copy = (byte *)Hunk_AllocName(size, loadbasename);
    K_memcpy(copy, image, size);
    // An offset, not a pointer, because the finished block is copied into the cache and may move
    // there.
    h->skinpixeloffsets[skin] = (int)(copy - (byte *)h);
}

static void Mod_loadAliasSkins(mod_reader_t *r, alias_header_t *h) {
    // CheckCounts leaves this count alone, so it has to be checked here before it indexes the
    // fixed skin arrays in the header.
    if (h->numskins < 1 || h->numskins > MAX_ALIAS_SKINS)
        Mod_LoadFailed("Mod_LoadAliasModel: Invalid # of skins: %d\n", h->numskins);
    int64_t size = (int64_t)h->skinwidth * h->skinheight;
    char name[MOD_TEXTURE_NAME_SIZE];
    for (int i = 0; i < h->numskins; i++) {
        int kind = ModR_Long(r);
        if (kind == ALIAS_SKIN_SINGLE) {
            byte *image = TakeImage(r, size);
            // The fill comes before both the copy and the texture, so the two hold the same filled
            // pixels.
            Mod_floodFillSkin(image, h->skinwidth, h->skinheight);
            KeepSkinImage(h, i, image, (int)size);
            Mod_TextureName(name, "%s_%i", loadmodel->name, i);
            int texture = MakeSkinTexture(name, h, image);
            for (int j = 0; j < 4; j++) h->skintextures[i][j] = texture;
            continue;
        }
        int n = ModR_Long(r);
        if (r->bad) Truncated();
        if (n < 1) Mod_LoadFailed("Mod_LoadAliasModel: %s has an empty skin group", loadmodel->name);
        // The product is taken in 64 bits: a count of 1073741824 times 4 would wrap to 0 in 32
        // bits and pass as an empty list.
        if (!ModR_Take(r, (int64_t)n * 4)) Truncated();  // the intervals are not used
        for (int j = 0; j < n; j++) {
            byte *image = TakeImage(r, size);
            Mod_floodFillSkin(image, h->skinwidth, h->skinheight);
            if (j == 0) KeepSkinImage(h, i, image, (int)size);
            Mod_TextureName(name, "%s_%i_%i", loadmodel->name, i, j);
            // Images past the fourth wrap round and replace earlier slots: in a group of 6, images
            // 4 and 5 end up in slots 0 and 1.
            h->skintextures[i][j & 3] = MakeSkinTexture(name, h, image);
        }
        // A short group repeats its images over the four slots.
        for (int j = n; j < 4; j++) h->skintextures[i][j] = h->skintextures[i][j - n];
    }
}

// --------------------------------------------------------- vertices, frames

static void ReadMesh(mod_reader_t *r, const alias_header_t *h) {
    for (int i = 0; i < h->numverts; i++) {
        alias_stverts[i].onseam = ModR_Long(r);
        alias_stverts[i].s = ModR_Long(r);
        alias_stverts[i].t = ModR_Long(r);
    }
    for (int i = 0; i < h->numtris; i++) {
        alias_triangles[i].facesfront = ModR_Long(r);
        for (int j = 0; j < 3; j++) {
            int v = ModR_Long(r);
            // After a short read the value means nothing, so the index test is skipped and the
            // file is reported as truncated below, before the mesh is used.
            if (!r->bad && (v < 0 || v >= h->numverts))
                Mod_LoadFailed("Mod_LoadAliasModel: %s has a bad vertex index", loadmodel->name);
            alias_triangles[i].vertindex[j] = v;
        }
    }
    if (r->bad) Truncated();
}

// One pose body: box min and max, name, then the vertices.
static void ReadPose(mod_reader_t *r, const alias_header_t *h, char *name) {
    if (!ModR_Take(r, 2 * ALIAS_VERTEX_SIZE)) Truncated();
    char raw[ALIAS_FRAME_NAME];
    ModR_Bytes(r, raw, ALIAS_FRAME_NAME);
    // Only single frames keep their name; the poses of a group pass null. At most 15 characters
    // are kept, so the terminator fits.
    if (name) {
        K_memcpy(name, raw, ALIAS_FRAME_NAME - 1);
        name[ALIAS_FRAME_NAME - 1] = 0;
    }
    // The vertices are used in place, without a copy: the record is all single bytes, so neither
    // byte order nor alignment matters.
    const alias_vertex_t *verts = (const alias_vertex_t *)ModR_Take(r, (int64_t)h->numverts * ALIAS_VERTEX_SIZE);
    if (!verts) Truncated();
    for (int i = 0; i < h->numverts; i++)
        if (verts[i].normalindex >= ALIAS_NUM_NORMALS)
            Mod_LoadFailed("Mod_LoadAliasModel: %s has a bad normal index", loadmodel->name);
    // Groups are checked as a whole in ReadFrames; this catches single frames that follow groups
    // and run past the table.
    if (alias_posecount >= MAX_ALIAS_POSES)
        Mod_LoadFailed("Mod_LoadAliasModel: %s has too many poses", loadmodel->name);
    alias_poseverts[alias_posecount++] = verts;
}

static void ReadFrames(mod_reader_t *r, alias_header_t *h) {
    alias_posecount = 0;
    for (int i = 0; i < h->numframes; i++) {
        alias_frame_t *frame = &h->frames[i];
        int kind = ModR_Long(r);
        if (r->bad) Truncated();
        // Poses are numbered through all frames. A single, a group of 3 and another single start
        // at poses 0, 1 and 4, for 5 poses in total.
        frame->firstpose = alias_posecount;
        if (kind == ALIAS_FRAME_SINGLE) {
            frame->numposes = 1;
            ReadPose(r, h, frame->name);
            continue;
        }
        int n = ModR_Long(r);
        if (!ModR_Take(r, 2 * ALIAS_VERTEX_SIZE)) Truncated();
        if (n < 1) Mod_LoadFailed("Mod_LoadAliasModel: %s has an empty frame group", loadmodel->name);
        // Subtracting from the limit cannot overflow, whereas adding a huge count to the poses
        // read so far could.
        if (n > MAX_ALIAS_POSES - alias_posecount)
            Mod_LoadFailed("Mod_LoadAliasModel: %s has too many poses", loadmodel->name);
        frame->numposes = n;
        // The first interval serves for the whole group; the other n - 1 are skipped.
        frame->interval = ModR_Float(r);
        if (!ModR_Take(r, (int64_t)(n - 1) * 4)) Truncated();
        for (int j = 0; j < n; j++) ReadPose(r, h, nullptr);
    }
    h->numposes = alias_posecount;
}

// ------------------------------------------------------------------ header

static void CheckCounts(const alias_disk_header_t *in) {
    // These limits must hold before Mod_LoadAliasModel sizes the header block and before ReadMesh
    // fills the fixed work areas.
    const char *name = loadmodel->name;
    if (in->skinwidth < 1 || in->skinheight < 1) Mod_LoadFailed("model %s has a bad skin size", name);
    if (in->skinheight > MAX_ALIAS_SKIN_HEIGHT)
        Mod_LoadFailed("model %s has a skin taller than %d", name, MAX_ALIAS_SKIN_HEIGHT);
    if (in->skinwidth > TEXTURE_SIZE_LIMIT) Mod_LoadFailed("model %s has a skin wider than %d", name, TEXTURE_SIZE_LIMIT);
    if (in->numverts < 1) Mod_LoadFailed("model %s has no vertices", name);
    if (in->numverts > MAX_ALIAS_VERTS) Mod_LoadFailed("model %s has too many vertices", name);
    if (in->numtris < 1) Mod_LoadFailed("model %s has no triangles", name);
    if (in->numtris > MAX_ALIAS_TRIS) Mod_LoadFailed("model %s has too many triangles", name);
    // Every frame holds at least one pose.
    if (in->numframes < 1 || in->numframes > MAX_ALIAS_POSES)
        Mod_LoadFailed("Mod_LoadAliasModel: Invalid # of frames: %d\n", in->numframes);
}

static void ReadHeader(mod_reader_t *r, alias_disk_header_t *in) {
    ModR_Bytes(r, in->magic, 4);
    in->version = ModR_Long(r);
    if (r->bad) Truncated();
    // Tested before the remaining fields, so a file of another version is reported as such and its
    // fields are not read in this layout.
    if (in->version != ALIAS_VERSION)
        Mod_LoadFailed("%s has wrong version number (%i should be %i)", loadmodel->name, in->version, ALIAS_VERSION);
    for (int i = 0; i < 3; i++) in->scale[i] = ModR_Float(r);
    for (int i = 0; i < 3; i++) in->scale_origin[i] = ModR_Float(r);
    in->bounding_radius = ModR_Float(r);
    for (int i = 0; i < 3; i++) in->eye_position[i] = ModR_Float(r);
    in->numskins = ModR_Long(r);
    in->skinwidth = ModR_Long(r);
    in->skinheight = ModR_Long(r);
    in->numverts = ModR_Long(r);
    in->numtris = ModR_Long(r);
    in->numframes = ModR_Long(r);
    in->synctype = ModR_Long(r);
    in->flags = ModR_Long(r);
    in->size = ModR_Float(r);
    if (r->bad) Truncated();
}

void Mod_LoadAliasModel(model_t *mod, byte *buffer, int length) {
    // Records the mark that a failed load releases to; the local mark below serves the successful
    // path.
    Mod_BeginLoad();
    int mark = Hunk_LowMark();
    mod_reader_t r = ModR_Make(buffer, length);
    alias_disk_header_t in;
    ReadHeader(&r, &in);
    CheckCounts(&in);

    alias_header_t *h = (alias_header_t *)Hunk_AllocName(
        (int)(sizeof(alias_header_t) + in.numframes * sizeof(alias_frame_t)), loadbasename);
    mod->flags = in.flags;
    h->averagesize = in.size * 0.09090909f;
    h->numskins = in.numskins;
    h->skinwidth = in.skinwidth;
    h->skinheight = in.skinheight;
    h->numverts = in.numverts;
    h->numtris = in.numtris;
    h->numframes = in.numframes;
    mod->synckind = in.synctype;
    mod->numframes = in.numframes;
    VectorCopy(in.scale, h->scale);
    VectorCopy(in.scale_origin, h->scaleorigin);
    VectorCopy(in.eye_position, h->eyeposition);
    h->boundingradius = in.bounding_radius;

    // The reader only moves forward, so these three calls must keep the file's order: skins, mesh,
    // frames.
    Mod_loadAliasSkins(&r, h);
    ReadMesh(&r, h);
    ReadFrames(&r, h);

    mod->kind = MOD_ALIAS;
    // A fixed box of 16 units each way; the boxes stored with the frames are skipped.
    VectorSet(mod->mins, -16, -16, -16);
    VectorSet(mod->maxs, 16, 16, 16);

    // Must run while the file image is still held, since the pose pointers lead into it, and
    // before the total below, which needs the pose data offset and the order vertex count.
    R_Mesh_buildModel(mod, h, alias_triangles, alias_stverts);

    // The pose data is the last part of the block.
    int total = h->posedataoffset + h->numposes * h->numorderverts * ALIAS_VERTEX_SIZE;
    // With pose data at offset 20000, 10 poses and 300 order vertices, the block takes 20000 + 10
    // x 300 x 4 = 32000 bytes.
    void *block = Cache_Alloc(&mod->cache, total, loadbasename);
    K_memcpy(block, h, total);
    // Only after the copy, because h and all its parts lie above this mark.
    Hunk_FreeToLowMark(mark);
}
