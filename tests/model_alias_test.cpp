// The mesh model loader and the strip and fan command lists, on models made
// by the project's own mesh writer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib/alias.h"
#include "models/model.h"
#include "platform/video.h"
#include "support/model_env.h"

namespace {

// The header, command list and pose data lie in one block, and the last two are found by byte
// offsets from the header's start. Mod_Extradata may load the block again after a cache flush, so
// pointers taken from these three helpers must not be kept across one.
alias_header_t *Header(model_t *m) { return (alias_header_t *)Mod_Extradata(m); }
const int *Commands(alias_header_t *h) { return (const int *)((byte *)h + h->commandsoffset); }
const alias_vertex_t *Poses(alias_header_t *h) { return (const alias_vertex_t *)((byte *)h + h->posedataoffset); }

// Keeps a walk's reads from being optimised away; a false value is a broken model.
void FuzzSink(bool ok) {
    // abort ends the process by a signal and not with an exit status, so a broken walk inside a
    // child can't be mistaken for a refusal, which exits with 1.
    if (!ok) abort();
}

// The command list mixes int counts with float texture coordinates in one int array. Copying the
// four bytes keeps the bit pattern, where a cast to float would convert the integer value.
float Word(const int *w) {
    float f;
    memcpy(&f, w, 4);
    return f;
}

// A mesh of the given triangles over vertices 0..n-1 with texture vertex k at (4k, 2k).
AliasModelSpec Mesh(int numverts, const std::vector<alias_disk_triangle_t> &tris) {
    // Vertex k carries its own number twice: as x in the pose data and as 4k in s. Tests use this
    // to read the vertex order back from either place. The position bytes wrap once k passes 255,
    // so the trick only works on small meshes.
    AliasModelSpec m;
    m.skins.push_back(AliasPlainSkin(m.skinwidth, m.skinheight, 40, 0));
    std::vector<alias_vertex_t> verts;
    for (int k = 0; k < numverts; k++) {
        m.stverts.push_back({0, 4 * k, 2 * k});
        // The modulo keeps the normal index inside the table however many vertices are asked for.
        verts.push_back({{uint8_t(k), uint8_t(10 + k), uint8_t(20 + k)}, uint8_t(k % ALIAS_NUM_NORMALS)});
    }
    m.triangles = tris;
    m.frames.push_back(AliasSingleFrame("base", verts));
    return m;
}

TEST(AliasModel, SingleTriangleIsOneFanOfThree) {
    ModelScratch scratch;
    scratch.Put("progs/tri.mdl", AliasWrite(Mesh(3, {{1, {0, 1, 2}}})));
    testing::internal::CaptureStdout();
    model_t *m = Mod_ForName("progs/tri.mdl", 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("meshing progs/tri.mdl...\n"), std::string::npos);

    EXPECT_EQ(m->kind, MOD_ALIAS);
    EXPECT_EQ(m->numframes, 1);
    EXPECT_FLOAT_EQ(m->mins[0], -16);
    EXPECT_FLOAT_EQ(m->maxs[2], 16);
    alias_header_t *h = Header(m);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->numorderverts, 3);
    const int *c = Commands(h);
    // A negative count is a fan and a positive one a strip. The count is followed by one s, t pair
    // per vertex, so this fan fills words 0 to 6.
    EXPECT_EQ(c[0], -3);
    // (s + 0.5) / skinwidth and (t + 0.5) / skinheight of vertices 0, 1, 2.
    for (int k = 0; k < 3; k++) {
        // The half moves the coordinate to the middle of a texel. Vertex 2 has s = 8, which gives
        // 8.5 / 16 = 0.53125.
        EXPECT_FLOAT_EQ(Word(&c[1 + 2 * k]), (4 * k + 0.5f) / 16);
        EXPECT_FLOAT_EQ(Word(&c[2 + 2 * k]), (2 * k + 0.5f) / 16);
    }
    // A zero count ends the list; every walk in these tests stops on it.
    EXPECT_EQ(c[7], 0);
    const alias_vertex_t *p = Poses(h);
    for (int k = 0; k < 3; k++) EXPECT_EQ(p[k].v[1], 10 + k);
}

// The absolute values in commands must add up to the length of order, since each group lists its
// own vertices, shared ones again.
struct MeshCase {
    const char *label;
    int numverts;
    std::vector<alias_disk_triangle_t> tris;
    std::vector<int> commands;  // count words; the pairs are checked through the order
    std::vector<int> order;
};

TEST(AliasModel, CommandListsGroupTrianglesIntoFansAndStrips) {
    // A group of n triangles takes n + 2 vertices: three in a fan give -5 and four in a strip give
    // 6. Two triangles that can't join give -3, -3 and name their shared vertices twice.
    const MeshCase cases[] = {
        // The fan from vertex 2 covers both: ties between kinds keep the fan.
        {"two triangles sharing an edge", 4, {{1, {0, 1, 2}}, {1, {2, 1, 3}}}, {-4}, {2, 0, 1, 3}},
        // Wound the other way the edge is not shared in order: two groups.
        {"shared edge, wrong winding", 4, {{1, {0, 1, 2}}, {1, {1, 2, 3}}}, {-3, -3}, {0, 1, 2, 1, 2, 3}},
        // A fan around vertex 0.
        {"fan of three", 5, {{1, {0, 1, 2}}, {1, {0, 2, 3}}, {1, {0, 3, 4}}}, {-5}, {0, 1, 2, 3, 4}},
        // Three strip triangles all share vertex 2 and make a fan; the fourth
        // is reached only by the alternating strip.
        {"strip of four", 6, {{1, {0, 1, 2}}, {1, {2, 1, 3}}, {1, {2, 3, 4}}, {1, {4, 3, 5}}}, {6}, {0, 1, 2, 3, 4, 5}},
        // Front and back faces never join.
        {"facing differs", 4, {{1, {0, 1, 2}}, {0, {2, 1, 3}}}, {-3, -3}, {0, 1, 2, 2, 1, 3}},
    };
    ModelScratch scratch;
    int n = 0;
    for (const MeshCase &mc : cases) {
        SCOPED_TRACE(mc.label);
        // Each case needs its own name, because a model already loaded under a name is handed back
        // as it is and the new file would not be read.
        std::string name = "progs/mesh" + std::to_string(n++) + ".mdl";
        scratch.Put(name, AliasWrite(Mesh(mc.numverts, mc.tris)));
        alias_header_t *h = Header(Mod_ForName(name.c_str(), 1));
        const int *c = Commands(h);
        std::vector<int> counts, order;
        int k = 0;
        for (int g = 0; c[k]; g++) {
            int verts = c[k] < 0 ? -c[k] : c[k];
            counts.push_back(c[k]);
            // Undoes the texture mapping to get the vertex number. Vertex 3 is stored as 12.5 /
            // 16; times 16 and divided by 4 that is 3.125, which truncates to 3. It holds only
            // while no vertex is shifted for the seam.
            for (int v = 0; v < verts; v++) order.push_back((int)(Word(&c[k + 1 + 2 * v]) * 16 / 4));
            // Steps over the count word and two words for each vertex.
            k += 1 + 2 * verts;
        }
        EXPECT_EQ(counts, mc.commands);
        EXPECT_EQ(order, mc.order);
        // This counts vertices as drawn, not as stored: the wrongly wound pair has 4 vertices in
        // the mesh but 6 here.
        EXPECT_EQ(h->numorderverts, (int)mc.order.size());
        // The pose data follows the same order.
        for (size_t v = 0; v < mc.order.size(); v++) EXPECT_EQ(Poses(h)[v].v[0], mc.order[v]);
    }
}

TEST(AliasModel, BackFacingSeamVertexUsesTheRightHalfOfTheSkin) {
    ModelScratch scratch;
    AliasModelSpec spec = Mesh(3, {{0, {0, 1, 2}}});
    // The shift needs both a back-facing triangle and a vertex on the seam. Only vertex 1 is
    // marked, so 0 and 2 show that facing alone moves nothing.
    spec.stverts[1].onseam = 1;
    scratch.Put("progs/seam.mdl", AliasWrite(spec));
    const int *c = Commands(Header(Mod_ForName("progs/seam.mdl", 1)));
    ASSERT_EQ(c[0], -3);
    EXPECT_FLOAT_EQ(Word(&c[1]), 0.5f / 16);
    // s = 4 plus half of the 16 wide skin is 12, so the stored value is 12.5 / 16 = 0.78125.
    EXPECT_FLOAT_EQ(Word(&c[3]), (4 + 8 + 0.5f) / 16);  // shifted by skinwidth / 2
    EXPECT_FLOAT_EQ(Word(&c[5]), (8 + 0.5f) / 16);
}

TEST(AliasModel, ManyLooseTrianglesFitTheCommandList) {
    ModelScratch scratch;
    // Triangles that share no edge the right way round each cost 7 words:
    // more than a fixed list of 8192 holds.
    scratch.Put("progs/loose.mdl", AliasWrite(AliasLooseTriangles(1200)));
    // The whole list takes 1200 * 7 words and the closing zero, 8401 in all.
    alias_header_t *h = Header(Mod_ForName("progs/loose.mdl", 1));
    const int *c = Commands(h);
    int groups = 0, k = 0;
    while (c[k]) {
        EXPECT_EQ(c[k], -3);
        groups++;
        // One count and three pairs make 7 words; the check above makes sure that each group
        // really is a lone triangle.
        k += 7;
    }
    EXPECT_EQ(groups, 1200);
    EXPECT_EQ(h->numorderverts, 3600);
}

TEST(AliasModel, FramesAndGroupsNumberTheirPoses) {
    ModelScratch scratch;
    // The cube's single frame becomes pose 0, so the group added below takes poses 1 to 3.
    AliasModelSpec spec = AliasCube();
    AliasFrame group;
    group.group = true;
    group.intervals = {0.25f, 0.5f, 0.75f};
    for (int i = 0; i < 3; i++) {
        AliasPose p = spec.frames[0].poses[0];
        p.name = "g" + std::to_string(i);
        // Gives each pose in the group a height of its own. Pose p of the loaded model is group
        // member p - 1, hence the 49 + p looked for below.
        for (auto &v : p.verts) v.v[2] = uint8_t(50 + i);
        group.poses.push_back(p);
    }
    spec.frames[0].poses[0].name = "a_frame_name_longer_than_16";
    spec.frames.push_back(group);
    spec.flags = MDLF_ROTATE;
    spec.synctype = SYNC_RANDOM;
    spec.size = 11;
    scratch.Put("progs/frames.mdl", AliasWrite(spec));
    model_t *m = Mod_ForName("progs/frames.mdl", 1);
    EXPECT_EQ(m->numframes, 2);
    EXPECT_EQ(m->flags, MDLF_ROTATE);
    EXPECT_EQ(m->synckind, SYNC_RANDOM);
    alias_header_t *h = Header(m);
    EXPECT_EQ(h->numposes, 4);
    EXPECT_EQ(h->frames[0].firstpose, 0);
    EXPECT_EQ(h->frames[0].numposes, 1);
    EXPECT_STREQ(h->frames[0].name, "a_frame_name_lo");  // 15 characters
    EXPECT_EQ(h->frames[1].firstpose, 1);
    EXPECT_EQ(h->frames[1].numposes, 3);
    // The frame keeps the first of the group's three intervals.
    EXPECT_FLOAT_EQ(h->frames[1].interval, 0.25f);
    EXPECT_FLOAT_EQ(h->averagesize, 11 * 0.09090909f);
    EXPECT_EQ(h->numverts, 8);
    EXPECT_EQ(h->numtris, 12);
    EXPECT_FLOAT_EQ(h->scaleorigin[0], -128);
    EXPECT_FLOAT_EQ(h->eyeposition[2], 24);
    // Pose p of the data holds that pose's vertices.
    for (int p = 1; p < 4; p++)
        for (int k = 0; k < h->numorderverts; k++) EXPECT_EQ(Poses(h)[p * h->numorderverts + k].v[2], 49 + p);
    // The cube's 12 triangles: fans and strips use 2 more vertices than triangles each.
    const int *c = Commands(h);
    int tris = 0, verts = 0;
    for (int k = 0; c[k];) {
        int n = c[k] < 0 ? -c[k] : c[k];
        // A fan or strip of n vertices draws n - 2 triangles, so the sum comes to 12 only if no
        // triangle is lost or drawn twice.
        tris += n - 2;
        verts += n;
        k += 1 + 2 * n;
    }
    EXPECT_EQ(tris, 12);
    EXPECT_EQ(verts, h->numorderverts);
}

TEST(AliasModel, FloodFillReplacesTheBackgroundAroundTheTopLeft) {
    ModelScratch scratch;
    // Palette entries 0..2 are not opaque: the target colour is 3.
    for (int i = 3; i < 255; i++) ((byte *)&d_8to24table[i])[3] = 255;
    const uint8_t bg = 7, fig = 9;
    // corner is the colour of the whole image apart from the figure, and so the colour the fill
    // would start on. changes tells whether the loader is expected to alter the skin.
    struct Case {
        const char *label;
        uint8_t corner;
        bool changes;
    } cases[] = {{"background", bg, true}, {"already the target", 3, false}, {"transparent", 255, false}};
    int n = 0;
    for (const Case &fc : cases) {
        SCOPED_TRACE(fc.label);
        AliasModelSpec spec = AliasCube();
        std::vector<uint8_t> img(16 * 16, fc.corner);
        // Draws a 4 by 4 figure in rows and columns 6 to 9, leaving background on all sides for
        // the fill to run around.
        for (int y = 6; y < 10; y++)
            for (int x = 6; x < 10; x++) img[y * 16 + x] = fig;
        spec.skins[0].images[0] = img;
        std::string name = "progs/fill" + std::to_string(n++) + ".mdl";
        scratch.Put(name, AliasWrite(spec));
        alias_header_t *h = Header(Mod_ForName(name.c_str(), 1));
        const byte *skin = (const byte *)h + h->skinpixeloffsets[0];
        if (!fc.changes) {
            // With nothing to fill, the skin must come through byte for byte.
            EXPECT_EQ(memcmp(skin, img.data(), img.size()), 0);
            continue;
        }
        EXPECT_EQ(skin[0], 3);  // far from the figure: the target
        // Right above the figure the figure is the last neighbour looked at.
        for (int x = 6; x < 10; x++) EXPECT_EQ(skin[5 * 16 + x], fig);
        EXPECT_EQ(skin[7 * 16 + 7], fig);  // the figure itself is kept
        // Covers all 16 * 16 pixels: background is replaced by the target or by the figure's
        // colour, but none may stay.
        for (int i = 0; i < 256; i++) EXPECT_NE(skin[i], bg);
    }
}

TEST(AliasModel, SkinGroupsKeepTheirFirstImage) {
    ModelScratch scratch;
    AliasModelSpec spec = AliasCube();
    AliasSkin group;
    group.group = true;
    for (int j = 0; j < 6; j++) {
        // The intervals rise from 0.1 to 0.6 rather than being equal lengths.
        group.intervals.push_back(0.1f * (j + 1));
        // Image j is filled with colour 3 + j, so a single pixel tells which image was kept.
        group.images.push_back(std::vector<uint8_t>(16 * 16, uint8_t(3 + j)));
        group.images.back()[0] = 255;  // no flood fill
    }
    spec.skins.push_back(group);
    scratch.Put("progs/skins.mdl", AliasWrite(spec));
    alias_header_t *h = Header(Mod_ForName("progs/skins.mdl", 1));
    EXPECT_EQ(h->numskins, 2);
    const byte *first = (const byte *)h + h->skinpixeloffsets[1];
    // Colour 3 means image 0. Pixel 5 is read because pixel 0 was overwritten with 255 in every
    // image.
    EXPECT_EQ(first[5], 3);
    EXPECT_NE(h->skinpixeloffsets[0], h->skinpixeloffsets[1]);
}

TEST(AliasModel, LargestMeshLoads) {
    ModelScratch scratch;
    // The limit itself must be accepted; one more vertex is refused in the table further down. One
    // triangle is enough, as numverts also counts vertices that no triangle uses.
    AliasModelSpec spec = Mesh(MAX_ALIAS_VERTS, {{1, {0, 1, 2}}});
    scratch.Put("progs/big.mdl", AliasWrite(spec));
    EXPECT_EQ(Header(Mod_ForName("progs/big.mdl", 1))->numverts, MAX_ALIAS_VERTS);
}

TEST(AliasModel, EvictedDataIsReloadedOnUse) {
    ModelScratch scratch;
    scratch.Put("progs/cube.mdl", AliasWrite(AliasCube()));
    model_t *m = Mod_ForName("progs/cube.mdl", 1);
    ASSERT_NE(m->cache.data, nullptr);
    // Saves the offset as a number, since the header it came from goes away with the flush below.
    int commands = Header(m)->commandsoffset;

    Mod_ClearAll();  // alias models stay loaded
    EXPECT_EQ(m->loadneeded, 0);
    Cache_Flush_f();
    EXPECT_EQ(m->cache.data, nullptr);
    // Touching must not bring the data back, or the next step would not show that Header does the
    // reloading.
    Mod_TouchModel("progs/cube.mdl");  // touches only what is present
    EXPECT_EQ(m->cache.data, nullptr);
    alias_header_t *h = Header(m);
    ASSERT_NE(h, nullptr);
    // The same file gives the same layout, so an equal offset shows that the block was rebuilt in
    // full.
    EXPECT_EQ(h->commandsoffset, commands);
    Cache_Flush_f();
    // The model_t outlives its data: asking by name returns the same pointer and fills the cache
    // again.
    EXPECT_EQ(Mod_ForName("progs/cube.mdl", 1), m);
    EXPECT_NE(m->cache.data, nullptr);
    Mod_TouchModel("progs/cube.mdl");
}

// ----------------------------------------------------------- refusals

struct BadModel {
    const char *label;
    // Edits a fresh cube before it is written out, so an entry need only state what differs from a
    // good model.
    std::function<void(AliasModelSpec &)> change;
    std::string message;
};

// Repeats the first pose of frame 0, so the spec must still have that frame and pose. With n = 0
// the result is a group with no poses.
AliasFrame PoseGroup(const AliasModelSpec &s, int n) {
    AliasFrame f;
    f.group = true;
    for (int i = 0; i < n; i++) {
        f.intervals.push_back(0.1f);
        f.poses.push_back(s.frames[0].poses[0]);
    }
    return f;
}

// Each entry breaks one rule, and the size limits are passed by exactly one where that is
// possible: 33 skins, height 481, 1025 vertices, 2049 triangles, 257 frames. The 257 poses are the
// cube's own plus a group of 256. The cube's vertices are 0 to 7, so index 8 is the first bad one.
// Width 32767 is itself allowed but asks for more pixels than the file has, while 32768 meets the
// width limit first.
const BadModel bad_models[] = {
    {"wrong version", [](AliasModelSpec &s) { s.version = 5; }, "progs/bad.mdl has wrong version number (5 should be 6)"},
    {"33 skins", [](AliasModelSpec &s) { s.skins.resize(33, s.skins[0]); },
     "Mod_LoadAliasModel: Invalid # of skins: 33\n"},
    {"no skins", [](AliasModelSpec &s) { s.skins.clear(); }, "Mod_LoadAliasModel: Invalid # of skins: 0\n"},
    {"skin taller than 480", [](AliasModelSpec &s) { s.skinheight = 481; }, "model progs/bad.mdl has a skin taller than 480"},
    {"skin width 0", [](AliasModelSpec &s) { s.skinwidth = 0; }, "model progs/bad.mdl has a bad skin size"},
    {"no vertices", [](AliasModelSpec &s) { s.stverts.clear(); }, "model progs/bad.mdl has no vertices"},
    {"1025 vertices", [](AliasModelSpec &s) { s.stverts.resize(1025); }, "model progs/bad.mdl has too many vertices"},
    {"no triangles", [](AliasModelSpec &s) { s.triangles.clear(); }, "model progs/bad.mdl has no triangles"},
    {"2049 triangles", [](AliasModelSpec &s) { s.triangles.resize(2049, s.triangles[0]); },
     "model progs/bad.mdl has too many triangles"},
    {"no frames", [](AliasModelSpec &s) { s.frames.clear(); }, "Mod_LoadAliasModel: Invalid # of frames: 0\n"},
    {"257 frames", [](AliasModelSpec &s) { s.frames.resize(257, s.frames[0]); },
     "Mod_LoadAliasModel: Invalid # of frames: 257\n"},
    {"257 poses", [](AliasModelSpec &s) { s.frames.push_back(PoseGroup(s, 256)); },
     "Mod_LoadAliasModel: progs/bad.mdl has too many poses"},
    {"empty frame group", [](AliasModelSpec &s) { s.frames.push_back(PoseGroup(s, 0)); },
     "Mod_LoadAliasModel: progs/bad.mdl has an empty frame group"},
    {"empty skin group",
     [](AliasModelSpec &s) {
         // Both edits are needed: the flag makes the skin a group, and clearing the images leaves
         // it with none.
         s.skins[0].group = true;
         s.skins[0].images.clear();
     },
     "Mod_LoadAliasModel: progs/bad.mdl has an empty skin group"},
    {"vertex index past the mesh", [](AliasModelSpec &s) { s.triangles[3].vertindex[1] = 8; },
     "Mod_LoadAliasModel: progs/bad.mdl has a bad vertex index"},
    {"negative vertex index", [](AliasModelSpec &s) { s.triangles[0].vertindex[0] = -1; },
     "Mod_LoadAliasModel: progs/bad.mdl has a bad vertex index"},
    {"normal index past the table", [](AliasModelSpec &s) { s.frames[0].poses[0].verts[5].normalindex = 162; },
     "Mod_LoadAliasModel: progs/bad.mdl has a bad normal index"},
    {"skin larger than the file", [](AliasModelSpec &s) { s.skinwidth = 32767; },
     "Mod_LoadAliasModel: progs/bad.mdl is truncated"},
    {"skin wider than the texture table keeps", [](AliasModelSpec &s) { s.skinwidth = 32768; },
     "model progs/bad.mdl has a skin wider than 32767"},
};

// A refused model ends the game that asked for it, not the program, and
// leaves nothing of itself; the same name loads once the file is good.
TEST(AliasModel, RefusedModelsEndOnlyTheGame) {
    ModelScratch scratch;
    for (const BadModel &bad : bad_models) {
        SCOPED_TRACE(bad.label);
        // Starts from a new cube each time so that one entry's damage doesn't carry over into the
        // next.
        AliasModelSpec spec = AliasCube();
        bad.change(spec);
        scratch.Put("progs/bad.mdl", AliasWrite(spec));
        ModelEnv_ExpectRefused("progs/bad.mdl", bad.message);
    }
    // Uses the name that was just refused many times; anything left behind by those attempts would
    // show up here.
    scratch.Put("progs/bad.mdl", AliasWrite(AliasCube()));
    CaughtLoad good = ModelEnv_CatchLoad("progs/bad.mdl");
    EXPECT_FALSE(good.ended) << good.printed;
    EXPECT_EQ(Header(Mod_ForName("progs/bad.mdl", 1))->numverts, 8);
}

TEST(AliasModel, EveryTruncationEndsInAnError) {
    ModelScratch scratch;
    AliasModelSpec spec = AliasCube();
    // Adds a group so that cuts also fall inside group data, not only in single frames.
    spec.frames.push_back(PoseGroup(spec, 2));
    std::vector<uint8_t> file = AliasWrite(spec);
    // Tries each length from 4 to 100 bytes, then every 13th to keep the number of child processes
    // down. The length stays below the full size, so something is missing each time.
    for (size_t c = 4; c < file.size(); c += (c < 100 ? 1 : 13)) {
        SCOPED_TRACE(c);
        scratch.Put("progs/cut.mdl", std::vector<uint8_t>(file.begin(), file.begin() + (long)c));
        // The error ends the process here, so the load runs in a child. The parent never loads the
        // model and every cut starts from the same state.
        EXPECT_EXIT(Mod_ForName("progs/cut.mdl", 1), testing::ExitedWithCode(1),
                    "Error: Host_Error: Mod_LoadAliasModel: progs/cut.mdl is truncated");
    }
}

}  // namespace

namespace {

// Loads the damaged model and walks it the way the renderer does.
void LoadAndWalk(const char *name) {
    // Runs in a child process, as a refused file ends the program inside this call and the walk
    // below is then not reached.
    model_t *m = Mod_ForName(name, 1);
    alias_header_t *h = Header(m);
    const int *c = Commands(h);
    int k = 0, verts = 0;
    while (c[k]) {
        int n = c[k] < 0 ? -c[k] : c[k];
        verts += n;
        k += 1 + 2 * n;
    }
    // Each vertex in the command list takes the next pose vertex, so unequal totals would send a
    // drawing loop past the end of a pose or leave some of it unused.
    FuzzSink(verts == h->numorderverts);
    // Pose p starts at p * numorderverts. Going through the frames also checks that firstpose and
    // numposes stay within the pose data, and each normal index must be below 162 to be used in
    // the normal table.
    for (int f = 0; f < h->numframes; f++) {
        const alias_frame_t *fr = &h->frames[f];
        for (int p = fr->firstpose; p < fr->firstpose + fr->numposes; p++)
            for (int v = 0; v < h->numorderverts; v++) FuzzSink(Poses(h)[p * h->numorderverts + v].normalindex < 162);
    }
}

TEST(AliasModel, RandomDamageNeverCrashes) {
    ModelScratch scratch;
    AliasModelSpec spec = AliasCube();
    spec.frames.push_back(PoseGroup(spec, 2));
    std::vector<uint8_t> file = AliasWrite(spec);
    int loaded = 0;
    for (uint32_t seed = 1; seed <= 300; seed++) {
        // The last argument cycles through 2, 3 and 1 as the seed rises.
        scratch.Put("progs/dmg.mdl", Damage(file, seed, 1 + seed % 3));
        // A child for each seed keeps a crash away from the test itself, and no model from an
        // earlier seed is present under the name.
        ChildResult r = RunInChild(LoadAndWalk, "progs/dmg.mdl");
        // Failing here means the child did not end by a normal exit, as after a crash or the abort
        // in FuzzSink.
        ASSERT_TRUE(r.exited) << "seed " << seed << ": " << r.err;
        // A sanitizer report may still come with a normal exit, so the error text is searched as
        // well.
        ASSERT_EQ(r.err.find("Sanitizer"), std::string::npos) << "seed " << seed << ": " << r.err;
        // Refusals end the game (the host is not up here, so the program).
        ASSERT_TRUE(r.status == 0 || (r.status == 1 && r.err.compare(0, 19, "Error: Host_Error: ") == 0))
            << "seed " << seed << ": " << r.err;
        loaded += r.status == 0;
    }
    // If every file were refused, the walk would never have run and the loop would prove nothing
    // about models that load.
    EXPECT_GT(loaded, 0);
}

}  // namespace
