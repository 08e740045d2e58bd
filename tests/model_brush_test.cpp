// The BSP loader, leaf lookup and visibility sets, on maps compiled by the
// project's own level writer.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib/bsp.h"
#include "models/model.h"
#include "renderer/texture.h"
#include "support/model_env.h"

namespace {

// What a hull trace sees at a point: d < 0 goes to child 1, on the plane to child 0.
int HullContents(const bsp_hull_t *hull, int num, const float p[3]) {
    // Numbers from zero up are clip node indexes and negative numbers are contents, so a head
    // number that is already negative returns at once. Nothing here stops a cycle: the walk ends
    // only because the loader refuses maps with a clip node loop.
    while (num >= 0) {
        const bsp_clipnode_t *node = &hull->clipnodes[num];
        const bsp_plane_t *plane = &hull->planes[node->planenum];
        // Plane types 0 to 2 lie across one axis, so the distance needs just that coordinate and
        // no dot product. For a floor plane at height 0, the point (128, 128, 0) gives d = 0 and
        // takes child 0.
        float d = plane->type < 3 ? p[plane->type] - plane->dist : DotProduct(p, plane->normal) - plane->dist;
        num = node->children[d < 0 ? 1 : 0];
    }
    return num;
}

// The walk starts at the hull's own firstclipnode, not at node 0, because a map and its submodels
// can share one node array and differ just in where they enter it.
int Contents(model_t *m, int hull, float x, float y, float z) {
    const float p[3] = {x, y, z};
    return HullContents(&m->hulls[hull], m->hulls[hull].firstclipnode, p);
}

// Ties on a plane go the other way here than in HullContents. The same floor point (128, 128, 0)
// is empty in hull 0 but falls in the solid leaf here, so the two helpers can't be swapped for
// points on a plane.
bsp_leaf_t *LeafAt(model_t *m, float x, float y, float z) {
    const float p[3] = {x, y, z};
    return Mod_PointInLeaf(p, m);
}

// Visibility bits start at leaf 1, since the shared solid leaf 0 has none. Leaf 1 is bit 0, and
// leaf 10 is bit 9: byte 1, mask 2. The target must not be leaf 0, whose bit would be -1 and lie
// before the row.
bool Sees(model_t *m, bsp_leaf_t *from, bsp_leaf_t *to) {
    const byte *row = Mod_LeafPVS(from, m);
    int bit = (int)(to - m->leaves) - 1;
    return row[bit >> 3] & (1 << (bit & 7));
}

// Slots of missing textures are null and are skipped. The match is case sensitive, and if a name
// fills two slots the lower one is returned.
bsp_texture_t *TextureNamed(model_t *m, const char *name) {
    for (int i = 0; i < m->numtextures; i++)
        if (m->textures[i] && !strcmp(m->textures[i]->name, name)) return m->textures[i];
    return nullptr;
}

TEST(BrushModel, BoxRoomLoadsWithHullsLeavesAndSurfaces) {
    ModelScratch scratch;
    model_t *m = scratch.Load("maps/box.bsp", BspBuild(BspBoxRoom()));

    EXPECT_EQ(m->kind, MOD_BRUSH);
    EXPECT_EQ(m->loadneeded, 0);
    EXPECT_EQ(m->numframes, 2);
    EXPECT_EQ(m->numsubmodels, 1);
    EXPECT_EQ(mod_numknown, 1);  // no inline records for a single submodel
    EXPECT_NE(strstr(m->entitytext, "\"info_player_start\""), nullptr);
    // The world box is the rock around the room, widened by 1.
    EXPECT_FLOAT_EQ(m->mins[0], -17);
    // The ceiling is at 128 and the rock above it is 16 thick, so 128 + 16 + 1 = 145. In the same
    // way the low side is 0 - 16 - 1 = -17.
    EXPECT_FLOAT_EQ(m->maxs[2], 145);
    EXPECT_EQ(m->firstownsurface, 0);
    EXPECT_EQ(m->numownsurfaces, m->numsurfaces);

    // Hull extents as the loader sets them up.
    const float h1min[3] = {-16, -16, -24}, h1max[3] = {16, 16, 32};
    const float h2min[3] = {-32, -32, -24}, h2max[3] = {32, 32, 64};
    for (int i = 0; i < 3; i++) {
        // Hull 0 traces a point, so its box has no size. The other two are boxes measured from the
        // origin of the moving thing, which is why their low and high z differ.
        EXPECT_EQ(m->hulls[0].clipmins[i], 0);
        EXPECT_EQ(m->hulls[1].clipmins[i], h1min[i]);
        EXPECT_EQ(m->hulls[1].clipmaxs[i], h1max[i]);
        EXPECT_EQ(m->hulls[2].clipmins[i], h2min[i]);
        EXPECT_EQ(m->hulls[2].clipmaxs[i], h2max[i]);
    }
    // The box hulls use the map's clip nodes, while hull 0 is laid out over the drawing nodes.
    // That is why its last index is compared with numnodes and not with numclipnodes.
    EXPECT_EQ(m->hulls[1].clipnodes, m->clipnodes);
    EXPECT_EQ(m->hulls[2].lastclipnode, m->numclipnodes - 1);
    EXPECT_EQ(m->hulls[0].lastclipnode, m->numnodes - 1);

    // Probe points in each hull: the room shrinks by each hull's box.
    struct Probe {
        // Index into the model's hulls: 0 for a point, 1 and 2 for the two boxes checked above.
        int hull;
        float x, y, z;
        int contents;
    } probes[] = {
        {0, 128, 128, 64, CONTENTS_EMPTY}, {0, 128, 128, -8, CONTENTS_SOLID}, {0, -8, 128, 64, CONTENTS_SOLID},
        {0, 1000, 0, 0, CONTENTS_SOLID},   {0, 128, 128, 0, CONTENTS_EMPTY},  // on the floor plane: front child
        {1, 17, 128, 64, CONTENTS_EMPTY},  {1, 15, 128, 64, CONTENTS_SOLID},  {1, 128, 128, 25, CONTENTS_EMPTY},
        {1, 128, 128, 23, CONTENTS_SOLID}, {1, 128, 128, 95, CONTENTS_EMPTY}, {1, 128, 128, 97, CONTENTS_SOLID},
        {2, 33, 128, 48, CONTENTS_EMPTY},  {2, 31, 128, 48, CONTENTS_SOLID},  {2, 128, 128, 63, CONTENTS_EMPTY},
        {2, 128, 128, 65, CONTENTS_SOLID}, {2, 128, 225, 40, CONTENTS_SOLID},
    };
    // The probes sit one unit on either side of each moved wall. Hull 1 reaches 24 down and 32 up,
    // so it fits from z = 24 to 128 - 32 = 96: 25 and 95 are empty, 23 and 97 solid. Hull 2
    // reaches 64 up, which puts its upper limit at 64, and 32 sideways, which puts its y limit at
    // 256 - 32 = 224, so 225 is solid.
    for (const Probe &p : probes)
        EXPECT_EQ(Contents(m, p.hull, p.x, p.y, p.z), p.contents) << "hull " << p.hull << " at " << p.x << " " << p.y
                                                                   << " " << p.z;

    // Point lookups: inside the room an empty leaf whose box holds the point;
    // in the rock the shared solid leaf; on a plane the back child wins.
    bsp_leaf_t *room = LeafAt(m, 128, 128, 64);
    EXPECT_EQ(room->contents, CONTENTS_EMPTY);
    // A positive index means the point did not land in leaf 0, the solid leaf that the rock
    // shares.
    EXPECT_GT(room - m->leaves, 0);
    EXPECT_LE(room->mins[0], 128);
    EXPECT_GE(room->maxs[2], 64);
    EXPECT_EQ(LeafAt(m, -8, 128, 64), m->leaves);
    EXPECT_EQ(LeafAt(m, 128, 128, 0), m->leaves);  // floor plane: below is rock
    EXPECT_EQ(LeafAt(m, 128, 128, 128), room);     // ceiling plane: below is the room
    EXPECT_EQ(m->leaves[0].contents, CONTENTS_SOLID);
    // A child pointer can lead to a node or to a leaf, hence the casts. Either side is accepted,
    // because which one holds the room depends on how the tree was split.
    EXPECT_EQ(room->parent->children[0] == (bsp_node_t *)room || room->parent->children[1] == (bsp_node_t *)room,
              true);
    // The root's null parent is what ends a walk up the tree from a leaf.
    EXPECT_EQ(m->nodes[0].parent, nullptr);

    // Surfaces: each lies on its plane, has lit samples and fits the limit.
    ASSERT_GT(m->numsurfaces, 0);
    ASSERT_NE(m->lightdata, nullptr);
    int floors = 0;
    for (int i = 0; i < m->numsurfaces; i++) {
        bsp_surface_t *s = &m->surfaces[i];
        EXPECT_GE(s->numedges, 3);
        for (int e = 0; e < s->numedges; e++) {
            // Surface edges are signed: the sign tells which end of the edge the face starts from.
            // Taking the vertex through the loader's own function tests that choice too, since the
            // wrong end would usually still lie on some plane but not give a proper outline.
            const float *v = Mod_surfaceEdgeVertex(m, m->surfaceedges[s->firstedge + e]);
            EXPECT_FLOAT_EQ(DotProduct(v, s->plane->normal), s->plane->dist);
        }
        EXPECT_LE(s->extents[0], 256);
        // Light samples are spaced 16 texels apart, so the low corner of a surface is rounded down
        // to that grid. A value off the grid would shift the lighting against the texture.
        EXPECT_EQ(s->texturemins[0] % 16, 0);
        ASSERT_NE(s->samples, nullptr);
        EXPECT_EQ(s->samples[0], 200);
        EXPECT_EQ(s->styles[0], 0);
        // 255 marks an unused style slot, so these surfaces carry a single light style, number 0.
        EXPECT_EQ(s->styles[1], 255);
        // SURF_BACKSIDE is masked out because a face may look against its plane's normal. No other
        // flag belongs on the plain textures of this room.
        EXPECT_EQ(s->flags & ~SURF_BACKSIDE, 0);
        if (!strcmp(s->texinfo->texture->name, "floor")) {
            floors++;
            EXPECT_EQ(s->plane->normal[2], 1);
            EXPECT_EQ(s->flags & SURF_BACKSIDE, 0);  // looks up, along the plane
        }
    }
    EXPECT_EQ(floors, 1);
    // The room's leaf lists every surface.
    EXPECT_EQ(room->nummarksurfaces, m->numsurfaces);

    // Textures keep their pixels after the record.
    bsp_texture_t *wall = TextureNamed(m, "wall");
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->width, 64);
    // Offsets count from the start of the record, and the levels follow each other without gaps.
    // With a width and height of 64, level 3 starts 4096 + 1024 + 256 = 5376 bytes after the
    // record's end.
    EXPECT_EQ(wall->mipoffsets[0], (int)sizeof(bsp_texture_t));
    EXPECT_EQ(wall->mipoffsets[1], (int)sizeof(bsp_texture_t) + 64 * 64);
    EXPECT_EQ(wall->mipoffsets[3], (int)sizeof(bsp_texture_t) + 64 * 64 + 32 * 32 + 16 * 16);
    EXPECT_EQ(Mod_TextureMip(wall, 0)[0], 16);
    // Texels 0 and 8 differ, so a buffer filled with one value, or a copy that is off by eight
    // bytes, would not pass both checks.
    EXPECT_EQ(Mod_TextureMip(wall, 0)[8], 17);
    EXPECT_EQ(Mod_TextureMip(wall, 3)[0], 16);
    // An animtotal of zero means the texture is not animated. The cycle test further down uses the
    // same sign to skip textures.
    EXPECT_EQ(wall->animtotal, 0);
}

TEST(BrushModel, TwoRoomsSeeTheCorridorButNotEachOther) {
    ModelScratch scratch;
    model_t *m = scratch.Load("maps/two.bsp", BspBuild(BspTwoRooms()));
    // This stops the test early, because without visibility data each row is all ones and the
    // checks for hidden rooms would fail for the wrong reason.
    ASSERT_NE(m->visibility, nullptr);

    bsp_leaf_t *a = LeafAt(m, 128, 128, 64), *b = LeafAt(m, 640, 640, 64);
    bsp_leaf_t *corner = LeafAt(m, 544, 224, 64);
    // The points must land in three different leaves, none of them leaf 0. Sees has no bit for
    // leaf 0, and two points in one leaf would make the expectations below contradict each other.
    ASSERT_NE(a, m->leaves);
    ASSERT_NE(b, m->leaves);
    ASSERT_NE(corner, a);
    ASSERT_NE(corner, b);
    EXPECT_TRUE(Sees(m, a, a));
    EXPECT_FALSE(Sees(m, a, b));
    EXPECT_FALSE(Sees(m, b, a));
    // The corner lies between the rooms and sees both, which shows that visibility does not pass
    // on: a sees the corner and the corner sees b, yet a does not see b.
    EXPECT_TRUE(Sees(m, corner, a));
    EXPECT_TRUE(Sees(m, corner, b));
    EXPECT_TRUE(Sees(m, a, corner));

    // Rows are symmetric, and the expansion covers numleaves bits.
    for (int i = 1; i <= m->numleaves; i++)
        for (int j = 1; j <= m->numleaves; j++)
            EXPECT_EQ(Sees(m, &m->leaves[i], &m->leaves[j]), Sees(m, &m->leaves[j], &m->leaves[i]));

    // Leaf 0 gives the all-visible row.
    const byte *all = Mod_LeafPVS(m->leaves, m);
    // The whole buffer is checked, not just the bytes this small map needs, so a caller may read
    // the row for leaf 0 at any length up to MAX_VIS_ROW.
    for (int i = 0; i < MAX_VIS_ROW; i++) ASSERT_EQ(all[i], 0xff);
}

TEST(BrushModel, WithoutVisibilityOrLightEveryRowIsAllVisible) {
    ModelScratch scratch;
    BspMapSpec spec = BspTwoRooms();
    spec.vis = BspVis::None;
    // A light of -1 makes a map without light data, so lightdata is null and, as checked at the
    // end, so are the samples of each surface.
    spec.light = -1;
    model_t *m = scratch.Load("maps/novis.bsp", BspBuild(spec));
    EXPECT_EQ(m->visibility, nullptr);
    EXPECT_EQ(m->lightdata, nullptr);
    // Rounds up to whole bytes: 20 leaves need (20 + 7) / 8 = 3. Bits past the last leaf in the
    // final byte are therefore compared as well.
    int rowbytes = (m->numleaves + 7) / 8;
    for (int i = 1; i <= m->numleaves; i++) {
        // A null visrow is how a leaf says it has no stored row. Mod_LeafPVS must then hand out
        // ones instead of reading a lump that isn't there.
        EXPECT_EQ(m->leaves[i].visrow, nullptr);
        const byte *row = Mod_LeafPVS(&m->leaves[i], m);
        for (int k = 0; k < rowbytes; k++) ASSERT_EQ(row[k], 0xff);
    }
    for (int i = 0; i < m->numsurfaces; i++) EXPECT_EQ(m->surfaces[i].samples, nullptr);
}

TEST(BrushModel, RowExpansionStopsAtRowAndLumpEnds) {
    ModelScratch scratch;
    model_t *m = scratch.Load("maps/box.bsp", BspBuild(BspBoxRoom()));
    // A model of 20 leaves has rows of 3 bytes; a run that would overshoot
    // stops there, and a row that ends with the lump leaves zeros.
    static byte vis[] = {0xff, 0x00, 0x09, 0x81, 0x00};
    // The fields of a loaded model are overwritten by hand, which allows rows that a compiled map
    // would not contain. The arrays are static so that the pointer left in the model stays valid
    // after the test body ends.
    m->visibility = vis;
    m->visibilitysize = sizeof vis;
    m->numleaves = 20;
    byte guard[8];
    memset(guard, 0x5a, sizeof guard);
    // A non-zero byte is copied as it is, and a zero is followed by the length of a run of zero
    // bytes. Here 0xff gives one byte, then 0x00 0x09 asks for nine zeros while the three-byte row
    // has room for two.
    byte *row = Mod_expandVisRow(vis, m);
    EXPECT_EQ(row[0], 0xff);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 0);
    EXPECT_EQ(row[3], 0);  // not written: zero from the earlier state of the buffer
    // This row starts at the fourth of five bytes, so the zero is the last byte of the lump.
    // Reading its count would pass visibilitysize, so the expansion must end there and clear the
    // remaining two bytes.
    row = Mod_expandVisRow(vis + 3, m);  // 0x81, then a zero with no count byte
    EXPECT_EQ(row[0], 0x81);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 0);
    // The largest level fills the whole row buffer.
    m->numleaves = MAX_MAP_LEAFS;
    // 8192 leaves need 1024 bytes. Four runs of 255 give 1020, so the fifth may write just 4 of
    // its 255 zeros before the buffer is full.
    static byte full[] = {0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff};
    m->visibility = full;
    m->visibilitysize = sizeof full;
    row = Mod_expandVisRow(full, m);
    for (int i = 0; i < MAX_VIS_ROW; i++) ASSERT_EQ(row[i], 0);
    // A null row stands for no visibility data and gives ones. Right after a row of zeros, this
    // also shows that the buffer is filled again over its full length.
    row = Mod_expandVisRow(nullptr, m);
    for (int i = 0; i < MAX_VIS_ROW; i++) ASSERT_EQ(row[i], 0xff);
}

TEST(BrushModel, DoorSubmodelGetsAnInlineRecordSharingTheMap) {
    ModelScratch scratch;
    model_t *m = scratch.Load("maps/door.bsp", BspBuild(BspDoorRoom()));
    ASSERT_EQ(m->numsubmodels, 2);
    // The inline record was made while the map loaded. It has no file of its own and is found by a
    // star and the submodel's number.
    model_t *door = Mod_lookupName("*1");
    EXPECT_EQ(mod_numknown, 2);
    EXPECT_EQ(door->loadneeded, 0);
    EXPECT_EQ(door->kind, MOD_BRUSH);
    EXPECT_STREQ(door->name, "*1");
    EXPECT_EQ(door->planes, m->planes);
    EXPECT_EQ(door->leaves, m->leaves);
    EXPECT_EQ(door->surfaces, m->surfaces);
    // Both models point at one surface array and own separate ranges of it. The world's range
    // comes first, the door's six box faces follow directly, and the two together use up the
    // array.
    EXPECT_EQ(door->firstownsurface, m->numownsurfaces);
    EXPECT_EQ(door->numownsurfaces, 6);
    EXPECT_EQ(door->firstownsurface + door->numownsurfaces, m->numsurfaces);
    // The door has no leaves of its own for visibility, although it shares the map's leaf array.
    EXPECT_EQ(door->numleaves, 0);
    EXPECT_FLOAT_EQ(door->mins[0], 111);
    EXPECT_FLOAT_EQ(door->maxs[1], 65);
    // The radius reaches from the origin to the farthest corner, using the larger absolute bound
    // on each axis: 145, 65 and 97, or about 186.2. It is not measured from the middle of the
    // door.
    EXPECT_FLOAT_EQ(door->radius, sqrtf(145.f * 145 + 65 * 65 + 97 * 97));
    EXPECT_NE(door->hulls[0].firstclipnode, m->hulls[0].firstclipnode);
    EXPECT_EQ(Contents(door, 0, 128, 32, 48), CONTENTS_SOLID);
    EXPECT_EQ(Contents(door, 0, 100, 32, 48), CONTENTS_EMPTY);
    // The door begins at x = 112. Hull 1 reaches 16 sideways, so it touches from 96 on: 97 is
    // solid and 95 empty. Hull 2 reaches 32, which moves the limit to 80.
    EXPECT_EQ(Contents(door, 1, 97, 32, 48), CONTENTS_SOLID);
    EXPECT_EQ(Contents(door, 1, 95, 32, 48), CONTENTS_EMPTY);
    EXPECT_EQ(Contents(door, 2, 81, 32, 48), CONTENTS_SOLID);
    EXPECT_EQ(Contents(door, 2, 79, 32, 48), CONTENTS_EMPTY);
    // The door's faces are not drawn by the world and not marked by its leaves.
    for (int i = 1; i <= m->numleaves; i++)
        for (int k = 0; k < m->leaves[i].nummarksurfaces; k++)
            EXPECT_LT(m->leaves[i].firstmarksurface[k] - m->surfaces, door->firstownsurface);

    // A new level marks both for reloading; loading again reuses the records.
    Mod_ClearAll();
    EXPECT_EQ(m->loadneeded, 1);
    EXPECT_EQ(door->loadneeded, 1);
    EXPECT_EQ(Mod_ForName("maps/door.bsp", 1), m);
    // The door is asked for after its map on purpose: loading the map is what fills the inline
    // record again. Getting the same pointer back means that holders of the old one stay valid.
    EXPECT_EQ(Mod_ForName("*1", 1), door);
    EXPECT_EQ(door->loadneeded, 0);
    EXPECT_EQ(mod_numknown, 2);
}

TEST(BrushModel, LiquidSkyAndAnimatedTexturesAreMarked) {
    ModelScratch scratch;
    model_t *m = scratch.Load("maps/feature.bsp", BspBuild(BspFeatureRoom()));

    // The three probes stand in the pool near the floor, above the 128 high ceiling in the sky,
    // and in the open room.
    EXPECT_EQ(LeafAt(m, 128, 64, 16)->contents, CONTENTS_WATER);
    EXPECT_EQ(LeafAt(m, 128, 128, 136)->contents, CONTENTS_SKY);
    EXPECT_EQ(LeafAt(m, 128, 192, 64)->contents, CONTENTS_EMPTY);

    int water = 0, sky = 0, under = 0;
    for (int i = 0; i < m->numsurfaces; i++) {
        bsp_surface_t *s = &m->surfaces[i];
        const char *name = s->texinfo->texture->name;
        if (name[0] == '*') {
            water++;
            EXPECT_EQ(s->flags & (SURF_TURBULENT | SURF_NO_LIGHTMAP), SURF_TURBULENT | SURF_NO_LIGHTMAP);
            // Liquids get a fixed range in place of a measured one: 16384 wide and starting at
            // -8192, so centred on zero. They have no light samples, so the usual limit of 256
            // does not apply to them.
            EXPECT_EQ(s->extents[0], 16384);
            EXPECT_EQ(s->extents[1], 16384);
            EXPECT_EQ(s->texturemins[0], -8192);
            EXPECT_EQ(s->samples, nullptr);
        } else if (!strncmp(name, "sky", 3)) {
            sky++;
            EXPECT_EQ(s->flags & (SURF_SKY | SURF_NO_LIGHTMAP), SURF_SKY | SURF_NO_LIGHTMAP);
        } else {
            // SURF_UNDERLIQUID is left out of this mask, because an ordinary wall or floor may
            // carry it where it is seen from inside the pool.
            EXPECT_EQ(s->flags & (SURF_SKY | SURF_TURBULENT | SURF_NO_LIGHTMAP), 0);
        }
        if (s->flags & SURF_UNDERLIQUID) under++;
    }
    EXPECT_GT(water, 0);
    EXPECT_GT(sky, 0);
    EXPECT_GT(under, 0);  // seen from inside the pool

    bsp_texture_t *t0 = TextureNamed(m, "+0slide"), *t1 = TextureNamed(m, "+1slide"), *t2 = TextureNamed(m, "+2slide");
    bsp_texture_t *ta = TextureNamed(m, "+aslide"), *tb = TextureNamed(m, "+bslide");
    ASSERT_TRUE(t0 && t1 && t2 && ta && tb);
    // Each frame lasts two tenths, so three frames make a cycle of 6. Frame 1 covers tenths 2 and
    // 3, written as animmin 2 and animmax 4.
    EXPECT_EQ(t0->animtotal, 6);
    EXPECT_EQ(t1->animmin, 2);
    EXPECT_EQ(t1->animmax, 4);
    EXPECT_EQ(t0->animnext, t1);
    EXPECT_EQ(t1->animnext, t2);
    EXPECT_EQ(t2->animnext, t0);
    // Lettered frames form a ring of their own, two frames making 4. A frame's altanims leads to
    // the first frame of the other ring, from whichever frame one starts, and the link works in
    // both directions.
    EXPECT_EQ(t2->altanims, ta);
    EXPECT_EQ(ta->animtotal, 4);
    EXPECT_EQ(ta->animnext, tb);
    EXPECT_EQ(tb->animnext, ta);
    EXPECT_EQ(tb->altanims, t0);
}

// Animation cycles form whatever the slot order of their frames.
TEST(BrushModel, AnimationCycleIgnoresSlotOrder) {
    ModelScratch scratch;
    const std::vector<std::vector<std::string>> orders = {
        {"+0lava", "+1lava", "+2lava"}, {"+2lava", "+0lava", "+1lava"}, {"+1LAVA", "+2LAVA", "+0LAVA"}};
    int n = 0;
    for (const auto &order : orders) {
        BspMapSpec spec = BspBoxRoom();
        for (const std::string &name : order) spec.textures.push_back({name, 16, 16, 64});
        // A new file name for each order makes the loader read the new map instead of finding a
        // record that is already loaded.
        std::string file = "maps/anim" + std::to_string(n++) + ".bsp";
        model_t *m = scratch.Load(file, BspBuild(spec));
        // Cutting off the plus sign and the frame digit leaves "lava", or "LAVA" in the third
        // order. The case has to be kept because TextureNamed compares exactly.
        std::string suffix = order[0].substr(2);
        bsp_texture_t *f[3];
        for (int k = 0; k < 3; k++) f[k] = TextureNamed(m, ("+" + std::to_string(k) + suffix).c_str());
        for (int k = 0; k < 3; k++) {
            ASSERT_NE(f[k], nullptr);
            EXPECT_EQ(f[k]->animtotal, 6);
            EXPECT_EQ(f[k]->animmin, 2 * k);
            // The remainder closes the ring: for k = 2 the next frame is (2 + 1) % 3 = 0.
            EXPECT_EQ(f[k]->animnext, f[(k + 1) % 3]);
            EXPECT_EQ(f[k]->altanims, nullptr);
        }
    }
}

// The frame the renderer shows at tenth r of t's cycle: following the
// chain from t until a frame covers r; null when 100 steps do not reach one.
const bsp_texture_t *FrameAt(const bsp_texture_t *t, int r) {
    // The step limit ends the search on a ring that never covers r, which would otherwise run
    // forever. A frame's range leaves out its upper end, so neighbours with 0 to 2 and 2 to 4 do
    // not both claim tenth 2.
    for (int steps = 0; t && steps <= 100; steps++, t = t->animnext)
        if (t->animmin <= r && r < t->animmax) return t;
    return nullptr;
}

// However a file orders or repeats the frames of a sequence, the chain of
// every frame reaches a frame for every tenth of its cycle, in the normal
// and the alternate sequence alike.
TEST(BrushModel, EveryAnimationChainReachesEachTimeOfItsCycle) {
    ModelScratch scratch;
    const std::vector<std::vector<std::string>> orders = {
        {"+0a", "+1a", "+2a"},
        {"+2a", "+1a", "+0a", "+0a"},          // a frame in two slots, after the others
        {"+1a", "+0a", "+1a", "+2a", "+aa"},    // one in the middle, and an alternate
        {"+0a", "+aa", "+1a", "+ba", "+aa", "+0a"},
    };
    int n = 0;
    for (const auto &order : orders) {
        // The trace takes n before the load raises it, so a failure names the index of the order
        // at fault.
        SCOPED_TRACE(n);
        BspMapSpec spec = BspBoxRoom();
        for (const std::string &name : order) spec.textures.push_back({name, 16, 16, 64});
        model_t *m = scratch.Load("maps/cycle" + std::to_string(n++) + ".bsp", BspBuild(spec));
        int animated = 0;
        for (int i = 0; i < m->numtextures; i++) {
            const bsp_texture_t *t = m->textures[i];
            if (!t || t->name[0] != '+') continue;
            // Each animated slot is tried as a starting point, and so is the head of its other
            // sequence. The cast gives both entries the same type, which the braced list needs.
            for (const bsp_texture_t *start : {t, static_cast<const bsp_texture_t *>(t->altanims)}) {
                // Skips a missing alternate, and a texture with no cycle, which has no tenths to
                // cover.
                if (!start || !start->animtotal) continue;
                animated++;
                for (int r = 0; r < start->animtotal; r++)
                    EXPECT_NE(FrameAt(start, r), nullptr) << start->name << " at " << r;
            }
        }
        // Guards against a test that passes because it skipped everything: each order names at
        // least three frames.
        EXPECT_GE(animated, 3);
    }
}

// ----------------------------------------------------------- bad maps

struct BadMap {
    const char *label;
    // The three edits act at different stages: on the description before compiling, on the
    // compiled lumps before writing, and on the finished bytes. A null one is skipped. A fault
    // belongs at the stage where nothing afterwards would repair it or reject it.
    std::function<void(BspMapSpec &)> spec;
    // Many of these edits use the first number that is just too large. A node child of -1 - n
    // means leaf n, so -1 - leaves.size() names the leaf right after the last. The leaf insertion
    // ends with MAX_MAP_LEAFS + 2 entries, which is leaf 0 and 8193 others.
    std::function<void(BspData &)> data;
    std::function<void(std::vector<uint8_t> &)> bytes;
    // The error text names the check that must fire. This matters because a damaged map could also
    // be refused by some other check, which would leave the intended one untested.
    std::string message;
};

// Little-endian word access into the written file.
void Put32(std::vector<uint8_t> &f, size_t at, int32_t v) {
    // The checked access throws when a test computes a place outside the file, so a wrong offset
    // shows up as a failure and not as stray writes. Shifting an unsigned value keeps negative
    // numbers well defined.
    for (int i = 0; i < 4; i++) f.at(at + i) = uint8_t(uint32_t(v) >> (8 * i));
}
int32_t Get32(const std::vector<uint8_t> &f, size_t at) {
    // The top byte is widened to unsigned before the shift, since shifting a byte of 128 or more
    // by 24 would not fit a signed int.
    return int32_t(f.at(at) | f.at(at + 1) << 8 | f.at(at + 2) << 16 | uint32_t(f.at(at + 3)) << 24);
}
// The header is a four-byte version and then an offset and a length for each lump. Lump 3 has its
// offset at 4 + 24 = 28 and its length at 32, which is why the tests write lengths at 8 + 8 *
// lump.
size_t LumpOffset(const std::vector<uint8_t> &f, int lump) { return (size_t)Get32(f, 4 + 8 * lump); }
size_t TextureAt(const std::vector<uint8_t> &f, int slot) {
    // The texture lump starts with a count, followed by one offset per slot. Those offsets count
    // from the start of the lump, so the lump's own place in the file is added.
    size_t lump = LumpOffset(f, LUMP_TEXTURES);
    return lump + (size_t)Get32(f, lump + 4 + 4 * slot);
}

// The name of texture slot miptex in a compiled texture lump.
std::string LumpTextureName(const BspData &d, int miptex) {
    // The offset is copied out because the lump is a plain byte array, with no promise about
    // alignment.
    int32_t offset;
    memcpy(&offset, d.textures.data() + 4 + 4 * miptex, 4);
    const char *name = reinterpret_cast<const char *>(d.textures.data() + offset);
    // A name may fill its 16 bytes without a closing zero, so the length is capped.
    return std::string(name, strnlen(name, 16));
}

// The first face of a liquid texture.
bsp_disk_face_t &LiquidFace(BspData &d) {
    // Follows face to texinfo to texture slot to name. The result is a reference into the compiled
    // data, so the caller's edits end up in the written map.
    for (bsp_disk_face_t &f : d.faces)
        if (LumpTextureName(d, d.texinfo[f.texinfo].miptex)[0] == '*') return f;
    // ADD_FAILURE marks the test as failed but carries on, so a valid face must still be returned.
    ADD_FAILURE() << "no liquid face";
    return d.faces[0];
}

// Each row breaks one thing in a good map. Some numbers sit right at a limit: a texture of 64 by
// 64 has 4096 * 85 / 64 = 5440 bytes in four levels after a 40 byte header. Its last level needs
// 64 bytes and so can start no later than 5416. The row uses 5417, one byte too far.
const BadMap bad_maps[] = {
    {"wrong version", nullptr, [](BspData &d) { d.version = 28; }, nullptr,
     "Mod_LoadBrushModel: maps/bad.bsp has wrong version number (28 should be 29)"},
    {"short header", nullptr, nullptr, [](std::vector<uint8_t> &f) { f.resize(60); },
     "Mod_LoadBrushModel: maps/bad.bsp has no header"},
    {"lump past the end", nullptr, nullptr, [](std::vector<uint8_t> &f) { Put32(f, 4 + 8 * 3, (int32_t)f.size()); },
     "Mod_LoadBrushModel: lump 3 of maps/bad.bsp is outside the file"},
    {"negative lump length", nullptr, nullptr, [](std::vector<uint8_t> &f) { Put32(f, 8 + 8 * 12, -4); },
     "Mod_LoadBrushModel: lump 12 of maps/bad.bsp is outside the file"},
    {"negative lump offset", nullptr, nullptr, [](std::vector<uint8_t> &f) { Put32(f, 4 + 8 * 1, -20); },
     "Mod_LoadBrushModel: lump 1 of maps/bad.bsp is outside the file"},
    {"funny lump size", nullptr, nullptr,
     [](std::vector<uint8_t> &f) { Put32(f, 8 + 8 * LUMP_PLANES, Get32(f, 8 + 8 * LUMP_PLANES) - 1); },
     "MOD_LoadBmodel: funny lump size in maps/bad.bsp"},
    {"edge vertex", nullptr, [](BspData &d) { d.edges[1].v[1] = uint16_t(d.vertices.size()); }, nullptr,
     "Mod_LoadEdges: bad vertex number in maps/bad.bsp"},
    {"surface edge", nullptr, [](BspData &d) { d.surfedges[2] = -(int32_t)d.edges.size(); }, nullptr,
     "Mod_LoadSurfedges: bad edge number in maps/bad.bsp"},
    {"surface edge INT_MIN", nullptr, [](BspData &d) { d.surfedges[0] = INT_MIN; }, nullptr,
     "Mod_LoadSurfedges: bad edge number in maps/bad.bsp"},
    {"texture not 16 aligned", [](BspMapSpec &s) { s.textures[0].width = 60; }, nullptr, nullptr,
     "Texture wall is not 16 aligned"},
    {"texture too large", nullptr, nullptr, [](std::vector<uint8_t> &f) { Put32(f, TextureAt(f, 0) + 16, 0x8000); },
     "Mod_LoadTextures: texture wall is too large"},
    {"texture cut short", nullptr, nullptr, [](std::vector<uint8_t> &f) { Put32(f, TextureAt(f, 1) + 20, 1024); },
     "Mod_LoadTextures: texture floor is cut short"},
    {"mip offset inside the header", nullptr, nullptr, [](std::vector<uint8_t> &f) { Put32(f, TextureAt(f, 0) + 24, 8); },
     "Mod_LoadTextures: bad mip offset in texture wall"},
    {"mip offset past the pixels", nullptr, nullptr,
     [](std::vector<uint8_t> &f) { Put32(f, TextureAt(f, 0) + 36, 40 + 64 * 64 * 85 / 64 - 63); },
     "Mod_LoadTextures: bad mip offset in texture wall"},
    {"texture count", nullptr, nullptr, [](std::vector<uint8_t> &f) { Put32(f, LumpOffset(f, LUMP_TEXTURES), 1 << 20); },
     "Mod_LoadTextures: bad texture count in maps/bad.bsp"},
    {"texture offset", nullptr, nullptr,
     [](std::vector<uint8_t> &f) { Put32(f, LumpOffset(f, LUMP_TEXTURES) + 4, 1 << 20); },
     "Mod_LoadTextures: bad texture offset in maps/bad.bsp"},
    {"animation frame missing", [](BspMapSpec &s) { s.textures.push_back({"+0slime", 16, 16}); s.textures.push_back({"+2slime", 16, 16}); },
     nullptr, nullptr, "Missing frame 1 of +0slime"},
    {"animation letter out of range",
     [](BspMapSpec &s) { s.textures.push_back({"+0x", 16, 16}); s.textures.push_back({"+kx", 16, 16}); }, nullptr,
     nullptr, "Bad animating texture +0x"},
    {"animation without a frame character", [](BspMapSpec &s) { s.textures.push_back({"+-x", 16, 16}); }, nullptr,
     nullptr, "Bad animating texture +-x"},
    {"texinfo texture beyond the table", nullptr, [](BspData &d) { d.texinfo[0].miptex = 2; }, nullptr,
     "miptex >= loadmodel->numtextures"},
    {"texinfo texture negative", nullptr, [](BspData &d) { d.texinfo[0].miptex = -1; }, nullptr,
     "miptex >= loadmodel->numtextures"},
    {"face plane", nullptr, [](BspData &d) { d.faces[0].planenum = int16_t(d.planes.size()); }, nullptr,
     "Mod_LoadFaces: bad plane number in maps/bad.bsp"},
    {"face texinfo", nullptr, [](BspData &d) { d.faces[3].texinfo = -1; }, nullptr,
     "Mod_LoadFaces: bad texinfo number in maps/bad.bsp"},
    {"face edges past the table", nullptr, [](BspData &d) { d.faces.back().firstedge += 1; }, nullptr,
     "Mod_LoadFaces: bad edge range in maps/bad.bsp"},
    {"face with two edges", nullptr, [](BspData &d) { d.faces[0].numedges = 2; }, nullptr,
     "Mod_LoadFaces: bad edge range in maps/bad.bsp"},
    {"liquid face with more corners than the cut holds", [](BspMapSpec &s) { s = BspFeatureRoom(); },
     [](BspData &d) {
         bsp_disk_face_t &f = LiquidFace(d);
         // Starting at edge 0 keeps 61 edges inside the table, so the edge range check lets the
         // face through and the limit on corners of a liquid face is what refuses it.
         f.firstedge = 0;
         f.numedges = 61;
     },
     nullptr, "numverts = 61"},
    {"surface extents",
     [](BspMapSpec &s) {
         s = BspBoxRoom({{0, 0, 0}, {528, 256, 128}});
         // The coarse grid keeps the 528 long faces in one piece. With a finer one the writer
         // would split them into pieces that fit the limit of 256, and the map would load.
         s.face_grid = 1024;
     },
     nullptr, nullptr,
     "Bad surface extents"},
    {"vertex far away", nullptr,
     [](BspData &d) {
         // The flag lifts the ordinary limit of 256, so what refuses this map is the check that
         // still holds for exempt projections.
         for (auto &t : d.texinfo) t.flags |= TEXINFO_SPECIAL;
         // Taking the vertex through an edge moves a corner that the geometry refers to, where an
         // arbitrary vertex number might not be.
         d.vertices[d.edges[1].v[0]].point[0] = 1e9f;
     },
     nullptr, "Bad surface extents"},
    {"light offset past the lump", nullptr, [](BspData &d) { d.faces[0].lightofs = (int32_t)d.lighting.size(); },
     nullptr, "Mod_LoadFaces: bad light offset in maps/bad.bsp"},
    {"light samples past the lump", nullptr,
     [](BspData &d) { d.faces[0].lightofs = (int32_t)d.lighting.size() - 1; }, nullptr,
     "Mod_LoadFaces: bad light offset in maps/bad.bsp"},
    {"mark surface", nullptr, [](BspData &d) { d.marksurfaces[0] = uint16_t(d.faces.size()); }, nullptr,
     "Mod_ParseMarksurfaces: bad surface number"},
    {"leaf contents reads as a node", nullptr, [](BspData &d) { d.leaves[1].contents = 0; }, nullptr,
     "Mod_LoadLeafs: bad contents in maps/bad.bsp"},
    {"leaf mark surfaces", nullptr, [](BspData &d) { d.leaves[1].nummarksurfaces = uint16_t(d.marksurfaces.size() + 1); },
     nullptr, "Mod_LoadLeafs: bad mark surface range in maps/bad.bsp"},
    {"leaf visibility offset", nullptr, [](BspData &d) { d.leaves[1].visofs = (int32_t)d.visibility.size(); }, nullptr,
     "Mod_LoadLeafs: bad visibility offset in maps/bad.bsp"},
    {"too many leaves", nullptr,
     [](BspData &d) { d.leaves.insert(d.leaves.end(), MAX_MAP_LEAFS + 1 - d.leaves.size() + 1, d.leaves[1]); }, nullptr,
     "Mod_LoadLeafs: maps/bad.bsp has more than 8192 leaves"},
    {"node plane", nullptr, [](BspData &d) { d.nodes[0].planenum = (int32_t)d.planes.size(); }, nullptr,
     "Mod_LoadNodes: bad plane number in maps/bad.bsp"},
    {"node child node", nullptr, [](BspData &d) { d.nodes[0].children[0] = int16_t(d.nodes.size()); }, nullptr,
     "Mod_LoadNodes: bad child number in maps/bad.bsp"},
    {"node child leaf", nullptr, [](BspData &d) { d.nodes[0].children[1] = int16_t(-1 - (int)d.leaves.size()); },
     nullptr, "Mod_LoadNodes: bad child number in maps/bad.bsp"},
    {"node surfaces", nullptr, [](BspData &d) { d.nodes[0].numfaces = uint16_t(d.faces.size() + 1); }, nullptr,
     "Mod_LoadNodes: bad surface range in maps/bad.bsp"},
    {"node loop", nullptr, [](BspData &d) { d.nodes.back().children[0] = 0; }, nullptr,
     "Mod_LoadNodes: node loop in maps/bad.bsp"},
    // Both sides of a node lead to one node: a walk of both children would
    // pass it twice, and a chain of such nodes doubles the walk at each step.
    {"shared node", nullptr,
     [](BspData &d) {
         // Child numbers from zero up are nodes and negative ones are leaves. The search needs a
         // node with another node in front, because sharing a leaf is normal.
         for (bsp_disk_node_t &n : d.nodes)
             if (n.children[0] >= 0) {
                 // The child lies further down the tree, so no cycle arises and the loop check
                 // alone would accept this map.
                 n.children[1] = n.children[0];
                 break;
             }
     },
     nullptr, "Mod_LoadNodes: shared node in maps/bad.bsp"},
    {"clip node plane", nullptr, [](BspData &d) { d.clipnodes[1].planenum = -1; }, nullptr,
     "Mod_LoadClipnodes: bad plane number in maps/bad.bsp"},
    {"clip node child", nullptr, [](BspData &d) { d.clipnodes[0].children[1] = int16_t(d.clipnodes.size()); }, nullptr,
     "Mod_LoadClipnodes: bad child number in maps/bad.bsp"},
    {"clip node loop", nullptr, [](BspData &d) { d.clipnodes.back().children[1] = int16_t(d.submodels[0].headnode[2]); },
     nullptr, "Mod_LoadClipnodes: clip node loop in maps/bad.bsp"},
    {"no submodels", nullptr, [](BspData &d) { d.submodels.clear(); }, nullptr,
     "Mod_LoadSubmodels: no submodels in maps/bad.bsp"},
    {"submodel head node", nullptr, [](BspData &d) { d.submodels[0].headnode[0] = -1; }, nullptr,
     "Mod_LoadSubmodels: bad head node in maps/bad.bsp"},
    {"submodel clip head node", nullptr, [](BspData &d) { d.submodels[0].headnode[2] = (int32_t)d.clipnodes.size(); },
     nullptr, "Mod_LoadSubmodels: bad head node in maps/bad.bsp"},
    {"submodel faces", nullptr, [](BspData &d) { d.submodels[0].numfaces += 1; }, nullptr,
     "Mod_LoadSubmodels: bad face range in maps/bad.bsp"},
    {"submodel leaves", nullptr, [](BspData &d) { d.submodels[0].visleafs = (int32_t)d.leaves.size(); }, nullptr,
     "Mod_LoadSubmodels: bad leaf count in maps/bad.bsp"},
};

// A bad map ends the game that asked for it, not the program, and leaves
// nothing of itself: no partial level, no inline record; the same name
// loads once the file is good.
TEST(BrushModel, BadMapsEndOnlyTheGame) {
    ModelScratch scratch;
    for (const BadMap &bad : bad_maps) {
        SCOPED_TRACE(bad.label);
        // A fresh good map for each row keeps one row's damage from reaching the next.
        BspMapSpec spec = BspBoxRoom();
        if (bad.spec) bad.spec(spec);
        BspData data = BspCompile(spec);
        if (bad.data) bad.data(data);
        std::vector<uint8_t> file = BspWrite(data);
        if (bad.bytes) bad.bytes(file);
        scratch.Put("maps/bad.bsp", file);
        // All rows use the same file name in one process, so whatever a refused load left behind
        // would disturb the rows after it.
        ModelEnv_ExpectRefused("maps/bad.bsp", bad.message);
    }
    // The good file has a door, so its load must also create an inline record under the name that
    // so many refused maps used before.
    scratch.Put("maps/bad.bsp", BspBuild(BspDoorRoom()));
    CaughtLoad good = ModelEnv_CatchLoad("maps/bad.bsp");
    EXPECT_FALSE(good.ended) << good.printed;
    model_t *m = Mod_ForName("maps/bad.bsp", 1);
    EXPECT_EQ(m->kind, MOD_BRUSH);
    EXPECT_EQ(m->numsubmodels, 2);
    // Equal node pointers show that the inline record belongs to this load and not to an earlier
    // one.
    EXPECT_EQ(Mod_ForName("*1", 0)->nodes, m->nodes);
}

// A face of extent 528 loads on a projection exempt from the limit.
TEST(BrushModel, SpecialProjectionPassesTheExtentLimit) {
    ModelScratch scratch;
    BspMapSpec spec = BspBoxRoom({{0, 0, 0}, {528, 256, 128}});
    spec.face_grid = 1024;
    BspData data = BspCompile(spec);
    // The flags are set on compiled data. Without them the same room is the "surface extents" row
    // of the bad maps, so the flag alone makes the difference.
    for (auto &t : data.texinfo) t.flags |= TEXINFO_SPECIAL;
    model_t *m = scratch.Load("maps/wide.bsp", BspWrite(data));
    int wide = 0;
    // Adds 1 for each surface that keeps its full length. A count of zero would mean the faces
    // were split and the exemption was never tried.
    for (int i = 0; i < m->numsurfaces; i++) wide += m->surfaces[i].extents[0] == 528;
    EXPECT_GT(wide, 0);
}

// Missing textures use the placeholder with flags cleared.
TEST(BrushModel, MissingTextureSlotUsesThePlaceholder) {
    ModelScratch scratch;
    BspMapSpec spec = BspBoxRoom();
    spec.textures[1].missing = true;  // "floor"
    BspData data = BspCompile(spec);
    // Starts with flags other than zero, so that the zero found later must come from the loader.
    for (auto &t : data.texinfo) t.flags = 7;
    model_t *m = scratch.Load("maps/missing.bsp", BspWrite(data));
    EXPECT_EQ(m->textures[1], nullptr);
    int placeholder = 0;
    for (int i = 0; i < m->numtexinfos; i++) {
        // Projections on the wall texture in slot 0 are passed over. The rest pointed at the
        // missing floor.
        if (m->texinfos[i].texture == m->textures[0]) continue;
        placeholder++;
        EXPECT_EQ(m->texinfos[i].texture, r_notexture);
        EXPECT_EQ(m->texinfos[i].flags, 0);
    }
    EXPECT_GT(placeholder, 0);
}

// Every cut of a valid map ends in an error, never a crash. The cuts are the
// header, both ends of every lump and a stride through the rest.
TEST(BrushModel, EveryTruncationEndsInAnError) {
    ModelScratch scratch;
    BspMapSpec spec = BspDoorRoom();
    std::vector<uint8_t> file = BspBuild(spec);
    // These cuts surround the version word and the end of the header, which takes 4 + 15 * 8 = 124
    // bytes: 123 lacks one byte of it, 124 is a full header with no data, and 125 has one byte
    // more.
    std::vector<size_t> cuts = {0, 1, 3, 4, 5, 64, 123, 124, 125};
    for (int l = 0; l < BSP_NUM_LUMPS; l++) {
        size_t ofs = LumpOffset(file, l), len = (size_t)Get32(file, 8 + 8 * l);
        // For an empty lump the last value is ofs - 1, which is still a usable cut in front of it.
        for (size_t c : {ofs, ofs + 1, ofs + len / 2, ofs + len - 1})
            if (c < file.size()) cuts.push_back(c);
    }
    // 97 is prime, so the cuts fall at changing places inside the records and not on their borders
    // each time.
    for (size_t c = 0; c < file.size(); c += 97) cuts.push_back(c);
    cuts.push_back(file.size() - 1);
    for (size_t c : cuts) {
        SCOPED_TRACE(c);
        scratch.Put("maps/cut.bsp", std::vector<uint8_t>(file.begin(), file.begin() + (long)c));
        // The load runs in a child process that must end with status 1 and this error text. The
        // test process itself goes on to the next cut.
        EXPECT_EXIT(Mod_ForName("maps/cut.bsp", 1), testing::ExitedWithCode(1),
                    "Error: Host_Error: Mod_LoadBrushModel: ");
    }
}

}  // namespace

namespace {

// Loads the damaged map and uses it the way the engine does.
void LoadAndWalk(const char *name) {
    // A refused map ends the process inside this call, so the rest runs just on maps the loader
    // accepted.
    model_t *m = Mod_ForName(name, 1);
    // The leaf array holds numleaves + 1 entries because leaf 0 is not counted, so the loop
    // includes its upper end.
    for (int i = 0; i <= m->numleaves; i++) Mod_LeafPVS(&m->leaves[i], m);
    for (float x = -32; x < 800; x += 37)
        for (float z = -32; z < 200; z += 29) {
            // y follows x, so two loops give a slanted sheet of points that reaches outside the
            // map as well as into it.
            const float p[3] = {x, x * 0.7f, z};
            Mod_PointInLeaf(p, m);
            // The results are dropped. What counts is that each walk ends and stays inside its
            // arrays.
            for (int h = 0; h < 3; h++) HullContents(&m->hulls[h], m->hulls[h].firstclipnode, p);
        }
    for (int i = 0; i < m->numsurfaces; i++)
        for (int e = 0; e < m->surfaces[i].numedges; e++)
            Mod_surfaceEdgeVertex(m, m->surfaceedges[m->surfaces[i].firstedge + e]);
}

// Randomly damaged maps either load and can be walked, or end in the
// loader's error; never a crash or a sanitizer report.
TEST(BrushModel, RandomDamageNeverCrashes) {
    ModelScratch scratch;
    std::vector<uint8_t> file = BspBuild(BspDoorRoom());
    int loaded = 0, refused = 0;
    for (uint32_t seed = 1; seed <= 300; seed++) {
        // The damage depends on the seed, so a failing seed can be run again by itself. The last
        // argument goes through 1 to 4 as the seeds advance.
        scratch.Put("maps/dmg.bsp", Damage(file, seed, 1 + seed % 4));
        ChildResult r = RunInChild(LoadAndWalk, "maps/dmg.bsp");
        // This separates a normal end, with whatever status, from a child killed by a signal.
        ASSERT_TRUE(r.exited) << "seed " << seed << ": " << r.err;
        // Checked before the status, because a sanitizer report can also end a process with status
        // 1 and would then look like a plain refusal.
        ASSERT_EQ(r.err.find("Sanitizer"), std::string::npos) << "seed " << seed << ": " << r.err;
        if (r.status == 0) loaded++;
        else {
            ASSERT_EQ(r.status, 1) << "seed " << seed;
            // Refusals end the game (the host is not up here, so the program).
            ASSERT_EQ(r.err.compare(0, 19, "Error: Host_Error: "), 0) << "seed " << seed << ": " << r.err;
            refused++;
        }
    }
    // Both outcomes must occur. If each map were refused the walk would never run, and if each one
    // loaded the damage would be too mild to reach the checks.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
