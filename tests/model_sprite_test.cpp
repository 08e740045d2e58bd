// The sprite loader, on sprites made by the project's own sprite writer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "lib/sprite.h"
#include "models/model.h"
#include "support/model_env.h"

namespace {

// The two single frames share a 32 by 16 image and the group's images are smaller, so the expected
// box follows the 32 by 16 size: half the width, 16, either way on both horizontal axes, and half
// the height, 8, up and down.
TEST(SpriteModel, FrameGeometryAndBoxComeFromTheImages) {
    ModelScratch scratch;
    SpriteSpec spec;
    spec.type = SPRITE_ORIENTED;
    spec.synctype = SYNC_RANDOM;
    spec.beamlength = 3;
    SpriteFrame single;
    SpriteImage img = SpriteCentredImage(32, 16, 7);
    single.images = {img};
    SpriteFrame group;
    group.group = true;
    group.intervals = {0.1f, 0.2f, 0.3f};
    group.images = {SpriteCentredImage(8, 8, 1), SpriteCentredImage(8, 8, 2), SpriteCentredImage(4, 2, 3)};
    spec.frames = {single, single, group};
    scratch.Put("progs/s_test.spr", SpriteWrite(spec));

    model_t *m = Mod_ForName("progs/s_test.spr", 1);
    EXPECT_EQ(m->kind, MOD_SPRITE);
    EXPECT_EQ(m->numframes, 3);
    EXPECT_EQ(m->synckind, SYNC_RANDOM);
    EXPECT_FLOAT_EQ(m->mins[0], -16);
    EXPECT_FLOAT_EQ(m->maxs[1], 16);
    EXPECT_FLOAT_EQ(m->mins[2], -8);
    EXPECT_FLOAT_EQ(m->maxs[2], 8);

    sprite_header_t *h = (sprite_header_t *)Mod_Extradata(m);
    // ASSERT rather than EXPECT, because everything below reads through this pointer.
    ASSERT_EQ(h, m->cache.data);
    EXPECT_EQ(h->kind, SPRITE_ORIENTED);
    EXPECT_EQ(h->width, 32);
    EXPECT_EQ(h->height, 16);
    EXPECT_FLOAT_EQ(h->beamlength, 3);
    // The kind tells which of the frame's two pointers may be followed, so it is asserted before
    // single is read here and before group is read for frame 2.
    ASSERT_EQ(h->frames[0].kind, SPRITE_FRAME_SINGLE);
    const sprite_frame_t *f = h->frames[0].single;
    EXPECT_EQ(f->width, 32);
    EXPECT_EQ(f->height, 16);
    EXPECT_FLOAT_EQ(f->up, 8);
    EXPECT_FLOAT_EQ(f->down, -8);
    EXPECT_FLOAT_EQ(f->left, -16);
    EXPECT_FLOAT_EQ(f->right, 16);

    ASSERT_NE(h->frames[2].kind, SPRITE_FRAME_SINGLE);
    const sprite_group_t *g = h->frames[2].group;
    ASSERT_EQ(g->count, 3);
    EXPECT_FLOAT_EQ(g->intervals[0], 0.1f);
    EXPECT_FLOAT_EQ(g->intervals[2], 0.3f);
    EXPECT_EQ(g->frames[2]->width, 4);
    // The last group image is 4 by 2, so its lower edge lies 1 below the centre. Each image in a
    // group keeps its own size and edges.
    EXPECT_FLOAT_EQ(g->frames[2]->down, -1);

    // A new level reloads the sprite.
    Mod_ClearAll();
    // The clear only marks the record. The pointer m stays good, and the next lookup fills that
    // same record again.
    EXPECT_EQ(m->loadneeded, 1);
    EXPECT_EQ(Mod_ForName("progs/s_test.spr", 1), m);
    EXPECT_EQ(m->loadneeded, 0);
}

// One way to spoil a sprite: change edits a spec that would otherwise load, and message is the
// error the load must then end with.
struct BadSprite {
    const char *label;
    std::function<void(SpriteSpec &)> change;
    std::string message;
};

SpriteFrame Single() {
    SpriteFrame f;
    f.images = {SpriteCentredImage(4, 4, 1)};
    return f;
}

// Each change starts from a spec with one ungrouped 4 by 4 frame. The messages quote
// progs/bad.spr, so they must match the path the test below writes to.
const BadSprite bad_sprites[] = {
    {"wrong version", [](SpriteSpec &s) { s.version = 2; }, "progs/bad.spr has wrong version number (2 should be 1)"},
    {"no frames", [](SpriteSpec &s) { s.frames.clear(); }, "Mod_LoadSpriteModel: Invalid # of frames: 0\n"},
    {"interval 0",
     [](SpriteSpec &s) {
         s.frames[0].group = true;
         s.frames[0].intervals = {0};
     },
     "Mod_LoadSpriteGroup: interval<=0"},
    {"negative interval",
     [](SpriteSpec &s) {
         s.frames[0].group = true;
         // A second image goes with the second interval. The first interval, 0.5, is valid, so the
         // refusal has to come from checking beyond the first entry.
         s.frames[0].images.push_back(s.frames[0].images[0]);
         s.frames[0].intervals = {0.5f, -1};
     },
     "Mod_LoadSpriteGroup: interval<=0"},
    {"empty group",
     [](SpriteSpec &s) {
         s.frames[0].group = true;
         s.frames[0].images.clear();
     },
     "Mod_LoadSpriteGroup: progs/bad.spr has an empty group"},
    {"negative size",
     [](SpriteSpec &s) {
         s.frames[0].images[0].width = -4;
         // One pixel cannot fill the stated size, yet the expected message is about the size and
         // not truncation, so the size has to be judged before the pixels are read. The two
         // oversized cases below work the same way.
         s.frames[0].images[0].pixels = {1};
     },
     "Mod_LoadSpriteModel: progs/bad.spr has a bad frame size"},
    {"wider than the texture table keeps",
     [](SpriteSpec &s) {
         // One more than the largest accepted width, 32767, while the height stays 4.
         s.frames[0].images[0].width = 32768;
         s.frames[0].images[0].pixels = {1};
     },
     "Mod_LoadSpriteModel: progs/bad.spr has a frame wider or taller than 32767"},
    {"taller than the texture table keeps",
     [](SpriteSpec &s) {
         s.frames[0].images[0].height = 32768;
         s.frames[0].images[0].pixels = {1};
     },
     "Mod_LoadSpriteModel: progs/bad.spr has a frame wider or taller than 32767"},
};

// A refused sprite ends the game that asked for it, not the program, and
// leaves nothing of itself; the same name loads once the file is good.
TEST(SpriteModel, RefusedSpritesEndOnlyTheGame) {
    ModelScratch scratch;
    for (const BadSprite &bad : bad_sprites) {
        SCOPED_TRACE(bad.label);
        SpriteSpec spec;
        // A fresh spec each round keeps one case's change from leaking into the next.
        spec.frames = {Single()};
        bad.change(spec);
        scratch.Put("progs/bad.spr", SpriteWrite(spec));
        ModelEnv_ExpectRefused("progs/bad.spr", bad.message);
    }
    // A frame count far beyond the bytes is refused before it sizes the header.
    SpriteSpec spec;
    spec.frames = {Single()};
    std::vector<uint8_t> file = SpriteWrite(spec);
    // Little-endian, these bytes make 0x7fffffff, or 2147483647. Being positive, the count is not
    // caught as an invalid number of frames and must fail against the length of the file.
    file[24] = 0xff, file[25] = 0xff, file[26] = 0xff, file[27] = 0x7f;
    scratch.Put("progs/bad.spr", file);
    ModelEnv_ExpectRefused("progs/bad.spr", "Mod_LoadSpriteModel: progs/bad.spr is truncated");

    // Only the byte copy was patched, so writing the spec again gives the good file.
    scratch.Put("progs/bad.spr", SpriteWrite(spec));
    CaughtLoad good = ModelEnv_CatchLoad("progs/bad.spr");
    EXPECT_FALSE(good.ended) << good.printed;
    EXPECT_EQ(Mod_ForName("progs/bad.spr", 1)->kind, MOD_SPRITE);
}

TEST(SpriteModel, EveryTruncationEndsInAnError) {
    ModelScratch scratch;
    SpriteSpec spec;
    SpriteFrame group;
    group.group = true;
    group.intervals = {0.1f, 0.2f};
    group.images = {SpriteCentredImage(4, 4, 1), SpriteCentredImage(4, 4, 2)};
    spec.frames = {Single(), group};
    std::vector<uint8_t> file = SpriteWrite(spec);
    // Every cut keeps the first four bytes, which mark the file as a sprite whatever its name. The
    // loop stops one byte short of the full file, which would load.
    for (size_t c = 4; c < file.size(); c++) {
        SCOPED_TRACE(c);
        scratch.Put("progs/cut.spr", std::vector<uint8_t>(file.begin(), file.begin() + (long)c));
        // The load runs in a child process, so the exit does not end the test run and no cut
        // leaves a record behind in the parent's table.
        EXPECT_EXIT(Mod_ForName("progs/cut.spr", 1), testing::ExitedWithCode(1),
                    "Error: Host_Error: Mod_LoadSpriteModel: progs/cut\\.spr is truncated");
    }
}

}  // namespace

namespace {

// Run in a child process by the damage test. It follows every frame and group pointer up to the
// loaded counts, so a damaged file that was accepted with a bad count or pointer shows up here.
void LoadAndWalk(const char *name) {
    model_t *m = Mod_ForName(name, 1);
    sprite_header_t *h = (sprite_header_t *)Mod_Extradata(m);
    float sum = 0;
    for (int i = 0; i < h->numframes; i++) {
        if (h->frames[i].kind == SPRITE_FRAME_SINGLE) {
            sum += h->frames[i].single->up;
            continue;
        }
        const sprite_group_t *g = h->frames[i].group;
        for (int j = 0; j < g->count; j++) sum += g->intervals[j] + g->frames[j]->right;
    }
    // Using the sum keeps the reads above from being optimised away. Only NaN differs from itself;
    // damaged floats can produce it, and printing it does not fail the test.
    if (sum != sum) fprintf(stderr, "nan\n");
}

TEST(SpriteModel, RandomDamageNeverCrashes) {
    ModelScratch scratch;
    SpriteSpec spec;
    SpriteFrame group;
    group.group = true;
    group.intervals = {0.1f, 0.2f};
    group.images = {SpriteCentredImage(4, 4, 1), SpriteCentredImage(4, 4, 2)};
    spec.frames = {Single(), group};
    std::vector<uint8_t> file = SpriteWrite(spec);
    // Fixed seeds make a failure repeatable from the seed number in its message.
    for (uint32_t seed = 1; seed <= 300; seed++) {
        // The last argument cycles through 2, 3 and 1 as the seed goes up.
        scratch.Put("progs/dmg.spr", Damage(file, seed, 1 + seed % 3));
        ChildResult r = RunInChild(LoadAndWalk, "progs/dmg.spr");
        ASSERT_TRUE(r.exited) << "seed " << seed << ": " << r.err;
        ASSERT_EQ(r.err.find("Sanitizer"), std::string::npos) << "seed " << seed << ": " << r.err;
        // Refusals end the game (the host is not up here, so the program).
        ASSERT_TRUE(r.status == 0 || (r.status == 1 && r.err.compare(0, 19, "Error: Host_Error: ") == 0))
            << "seed " << seed << ": " << r.err;
    }
}

}  // namespace
