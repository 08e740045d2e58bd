// Builtins that work on entities and the server's records: allocation,
// bounds and models, searches, sound precaches, light styles, static
// entities and sounds, level changes, the message writers, client messages
// and spawn parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/host.h"
#include "models/model.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/protocol.h"
#include "server/server.h"
#include "support/builtin_call.h"
#include "support/core_env.h"
#include "support/sv_env.h"
#include "support/vm_env.h"

namespace {

// The program's return slot holds an entity as the integer form that EDICT_TO_PROG makes, so it is
// read as an int and converted back. A search that finds nothing returns the world, which shows
// here as sv.edicts and not as null.
edict_t *ResultEdict(const BuiltinProgram &p) { return PROG_TO_EDICT(VmEnv_Int(p.result)); }
// Calls are built before VmEnv_Load, when no entity exists yet. They take their entity from a
// named global, and this fills that global just before a run, so one built call can be run again
// with another entity.
void SetEdict(std::pair<int, int> slot, edict_t *e) { G_INT(slot.first) = EDICT_TO_PROG(e); }
// The length comes from cur_size and not from a terminator, because messages contain zero bytes.
// Expected strings with zeros in them therefore need an explicit length too.
std::string Bytes(const sizebuf_t &b) { return std::string(reinterpret_cast<char *>(b.data), size_t(b.cur_size)); }

// Spawn takes the next free record, remove marks it free and stamps the time, and the walk to the
// next entity steps over free records and ends at the world.
TEST(BuiltinEntities, SpawnRemoveAndNextEntity) {
    BuiltinProgram p;
    auto e = p.slot("e");
    int spawn = p.call(14), remove = p.call(15, {e}), next = p.call(47, {e});
    // The world is entity 0 and two client records follow it, so the first spawned entity must get
    // number 3. With another client count the numbers below would shift.
    VmEnv_Load(p.b, 2);
    sv.time = 5;
    ASSERT_TRUE(VmEnv_Execute(spawn));
    edict_t *a = ResultEdict(p);
    EXPECT_EQ(NUM_FOR_EDICT(a), 3);
    ASSERT_TRUE(VmEnv_Execute(spawn));
    edict_t *b = ResultEdict(p);
    ASSERT_TRUE(VmEnv_Execute(spawn));
    edict_t *c = ResultEdict(p);
    // A think time that is pending makes the -1 checked after the removal prove that remove wrote
    // it.
    a->v.next_think = 9;

    SetEdict(e, a);
    ASSERT_TRUE(VmEnv_Execute(remove));
    EXPECT_EQ(a->free, 1);
    EXPECT_EQ(a->v.next_think, -1);
    EXPECT_EQ(a->freetime, 5);

    // From a client record the walk skips the freed one; after the last comes the world.
    SetEdict(e, EDICT_NUM(2));
    ASSERT_TRUE(VmEnv_Execute(next));
    EXPECT_EQ(ResultEdict(p), b);
    SetEdict(e, c);
    ASSERT_TRUE(VmEnv_Execute(next));
    EXPECT_EQ(ResultEdict(p), sv.edicts);
}

// Setting a size stores mins and maxs and derives size as their difference, for example 32 - (-24)
// = 56 on the z axis.
TEST(BuiltinEntities, OriginSizeAndBackwardsBounds) {
    BuiltinProgram p;
    auto e = p.slot("e");
    int origin = p.call(2, {e, p.v(1, 2, 3)});
    int size = p.call(4, {e, p.v(-16, -16, -24), p.v(16, 16, 32)});
    // Equal mins and maxs are allowed and give a size of 0; only a minimum above its maximum is
    // refused.
    int flat = p.call(4, {e, p.v(0, 0, 5), p.v(0, 0, 5)});
    // One axis that is wrong by one unit is enough: y runs from 16 to 15 while x and z are in
    // order.
    int backwards = p.call(4, {e, p.v(-16, 16, -24), p.v(16, 15, 32)});
    VmEnv_Load(p.b);
    edict_t *ent = ED_Alloc();
    SetEdict(e, ent);
    ASSERT_TRUE(VmEnv_Execute(origin));
    EXPECT_EQ(ent->v.origin[2], 3);
    ASSERT_TRUE(VmEnv_Execute(size));
    EXPECT_EQ(ent->v.mins[2], -24);
    EXPECT_EQ(ent->v.maxs[2], 32);
    EXPECT_EQ(ent->v.size[0], 32);
    EXPECT_EQ(ent->v.size[2], 56);
    ASSERT_TRUE(VmEnv_Execute(flat));
    EXPECT_EQ(ent->v.size[2], 0);
    VmRun r = VmEnv_Run(backwards);
    EXPECT_FALSE(r.completed);
    EXPECT_NE(r.output.find("backwards mins/maxs\n"), std::string::npos) << r.output;
    EXPECT_EQ(ent->v.mins[1], 0);  // unchanged by the refused call
}

// The name is looked up in sv.model_precache and its position becomes model_index. The bounds come
// from the entry of the same index in sv.models, if there is one.
TEST(BuiltinEntities, ModelNeedsAPrecacheAndTakesTheModelsBounds) {
    BuiltinProgram p;
    auto e = p.slot("e");
    int brush = p.call(3, {e, p.s("maps/x.bsp")});
    int unloaded = p.call(3, {e, p.s("progs/a.mdl")});
    int none = p.call(3, {e, p.s("")});
    int missing = p.call(3, {e, p.s("progs/nope.mdl")});
    VmEnv_Load(p.b);
    // Static storage zero-fills the fields that are not set below. The test only needs the bounds,
    // whose z size is 10 - (-10) = 20.
    static model_t map;
    map.mins[0] = -8, map.mins[1] = -9, map.mins[2] = -10;
    map.maxs[0] = 8, map.maxs[1] = 9, map.maxs[2] = 10;
    sv.model_precache[0] = "";
    sv.model_precache[1] = "maps/x.bsp";
    sv.model_precache[2] = "progs/a.mdl";
    sv.models[1] = &map;
    edict_t *ent = ED_Alloc();
    SetEdict(e, ent);

    ASSERT_TRUE(VmEnv_Execute(brush));
    EXPECT_EQ(ent->v.model_index, 1);
    EXPECT_STREQ(PR_GetString(ent->v.model), "maps/x.bsp");
    EXPECT_EQ(ent->v.mins[1], -9);
    EXPECT_EQ(ent->v.size[2], 20);
    // Entry 2 has a name but no model was put in sv.models[2]. The index is still set, and the
    // bounds drop to zero instead of keeping those of the brush model set before.
    ASSERT_TRUE(VmEnv_Execute(unloaded));
    EXPECT_EQ(ent->v.model_index, 2);
    EXPECT_EQ(ent->v.mins[1], 0);
    EXPECT_EQ(ent->v.size[2], 0);
    // The empty name is found at entry 0, so an entity can give up its model without an error.
    ASSERT_TRUE(VmEnv_Execute(none));
    EXPECT_EQ(ent->v.model_index, 0);
    VmRun r = VmEnv_Run(missing);
    EXPECT_FALSE(r.completed);
    EXPECT_NE(r.output.find("no precache: progs/nope.mdl\n"), std::string::npos) << r.output;
}

// The search begins with the record after the start entity, compares one string field, skips free
// records and returns the world when it runs out.
TEST(BuiltinEntities, FindWalksRecordsInUseAfterTheStart) {
    BuiltinProgram p;
    auto start = p.slot("start");
    // A program names a field by its word offset in the entity record, so the offsets are passed
    // as raw integers and not as floats.
    const int classname = PR_FIELD_WORD(classname), model = PR_FIELD_WORD(model);
    int find_a = p.call(18, {start, p.raw(classname), p.s("a")});
    int find_empty = p.call(18, {start, p.raw(model), p.s("")});
    int bad_field = p.call(18, {start, p.raw(100000), p.s("a")});
    VmEnv_Load(p.b);
    edict_t *e[5];
    const char *names[] = {"a", "b", "a", "a", "c"};
    for (int i = 0; i < 5; i++) {
        e[i] = ED_Alloc();
        e[i]->v.classname = PR_SetEngineString(names[i]);
        e[i]->v.model = PR_SetEngineString("m");
    }
    // The flag is set by hand so that the record keeps its class name "a". Only the free mark can
    // then make the search pass it over.
    e[3]->free = 1;
    // The other spawned records have the model "m", so e[4] is the only one of them that the
    // search for an empty model can return.
    e[4]->v.model = 0;

    SetEdict(start, sv.edicts);
    ASSERT_TRUE(VmEnv_Execute(find_a));
    EXPECT_EQ(ResultEdict(p), e[0]);
    // e[0] matches the name itself, yet the result is e[2]: the start is never part of the search.
    // This is what lets a program loop by passing each result back in.
    SetEdict(start, e[0]);
    ASSERT_TRUE(VmEnv_Execute(find_a));
    EXPECT_EQ(ResultEdict(p), e[2]);
    SetEdict(start, e[2]);  // e[3] is free
    ASSERT_TRUE(VmEnv_Execute(find_a));
    EXPECT_EQ(ResultEdict(p), sv.edicts);

    SetEdict(start, sv.edicts);
    ASSERT_TRUE(VmEnv_Execute(find_empty));
    EXPECT_EQ(ResultEdict(p), EDICT_NUM(1));  // the client record's model is empty too
    SetEdict(start, EDICT_NUM(1));
    ASSERT_TRUE(VmEnv_Execute(find_empty));
    EXPECT_EQ(ResultEdict(p), e[4]);

    VmRun r = VmEnv_Run(bad_field);
    EXPECT_FALSE(r.completed);
    EXPECT_NE(r.output.find("Bad field 100000"), std::string::npos) << r.output;
}

// Each entity found is put in front of the chain, so a search that goes up through the numbers
// gives a list that runs down. The last one's chain field holds the world, which ends the list.
TEST(BuiltinEntities, RadiusSearchChainsFromTheHighestNumberDown) {
    BuiltinProgram p;
    int radius = p.call(22, {p.v(0, 0, 0), p.f(10)});
    // With radius 0 the entity exactly at the centre is still found, because the distance may
    // equal the radius.
    int exact = p.call(22, {p.v(0, 0, 0), p.f(0)});
    VmEnv_Load(p.b);
    struct Placed {
        float x, y, z;
        int solid;
    } placed[] = {{0, 0, 0, SOLID_BOX}, {6, 8, 0, SOLID_TRIGGER}, {0, 0, 10.5f, SOLID_BSP},
                  {3, 0, 0, SOLID_NOT},           {0, 0, -4, SOLID_BOX}};
    // The distances from the search point are 0, 10 (6, 8 and 10 make a right triangle), 10, 3 and
    // 4. Two lie exactly on the radius of 10 and count; e[3] is close enough but is left out
    // because it is SOLID_NOT.
    edict_t *e[5];
    for (int i = 0; i < 5; i++) {
        e[i] = ED_Alloc();
        e[i]->v.origin[0] = placed[i].x;
        e[i]->v.origin[1] = placed[i].y;
        e[i]->v.origin[2] = placed[i].z;
        e[i]->v.solid = float(placed[i].solid);
    }
    // The box centre counts, not the origin: this one's centre is 0.5 below.
    e[2]->v.mins[2] = -1;
    // The z centre is 10.5 + (-1 + 0) / 2 = 10, just inside the radius. Measured from its origin,
    // 10.5, this entity would be missed.
    e[2]->v.maxs[2] = 0;

    ASSERT_TRUE(VmEnv_Execute(radius));
    std::vector<edict_t *> chain;
    // The chain field is an ordinary entity word of the program, so the walk converts each link
    // and stops at the world.
    for (edict_t *c = ResultEdict(p); c != sv.edicts; c = PROG_TO_EDICT(c->v.chain)) chain.push_back(c);
    EXPECT_EQ(chain, (std::vector<edict_t *>{e[4], e[2], e[1], e[0]}));

    ASSERT_TRUE(VmEnv_Execute(exact));
    EXPECT_EQ(ResultEdict(p), e[0]);
    EXPECT_EQ(PROG_TO_EDICT(e[0]->v.chain), sv.edicts);
}

// Builtins 19 and 76 fill the same table from slot 0 up, and a name that is already there takes no
// second slot.
TEST(BuiltinEntities, SoundPrecacheRules) {
    BuiltinProgram p;
    int first = p.call(19, {p.s("a.wav")});
    int second = p.call(76, {p.s("b.wav")});
    int again = p.call(19, {p.s("a.wav")});
    VmEnv_Load(p.b);
    ASSERT_TRUE(VmEnv_Execute(first));
    EXPECT_STREQ(PR_GetString(VmEnv_Int(p.result)), "a.wav");
    ASSERT_TRUE(VmEnv_Execute(second));
    ASSERT_TRUE(VmEnv_Execute(again));
    EXPECT_STREQ(sv.sound_precache[0], "a.wav");
    EXPECT_STREQ(sv.sound_precache[1], "b.wav");
    EXPECT_EQ(sv.sound_precache[2], nullptr);

    // Once the level runs, even a name already present is refused.
    sv.state = SS_ACTIVE;
    VmRun r = VmEnv_Run(again);
    EXPECT_FALSE(r.completed);
    EXPECT_NE(r.output.find("PF_Precache_*: Precache can only be done in spawn functions\n"), std::string::npos)
        << r.output;
}

TEST(BuiltinEntities, PrecacheRefusesNamesStartingWithBlanksOrHighBytes) {
    // The first byte must be above a blank and below 0x80. The last two names are larger than a
    // blank as unsigned bytes but are refused as well, so a change of signedness in that
    // comparison would show here.
    for (const char *name : {"", " a.wav", "\x01x", "\x80sound.wav", "\xff"}) {
        BuiltinProgram p;
        int sound = p.call(19, {p.s(name)});
        int model = p.call(20, {p.s(name)});
        VmEnv_Load(p.b);
        for (int fn : {sound, model}) {
            VmRun r = VmEnv_Run(fn);
            EXPECT_FALSE(r.completed) << int(name[0]);
            EXPECT_NE(r.output.find("Bad string\n"), std::string::npos) << r.output;
        }
    }
}

TEST(BuiltinEntities, SoundPrecacheOverflowsAfter256Names) {
    BuiltinProgram p;
    // All 257 calls have to happen in one loaded program, since they share one table, so the
    // function is built by hand with one call after another.
    int fill = p.b.builtin("precache_sound", 19);
    int fn = p.b.begin_function("fill");
    for (int i = 0; i < 257; i++) p.b.call(p.b.cint(fill), {p.s("s" + std::to_string(i) + ".wav")});
    p.b.end_function();
    VmEnv_Load(p.b);
    VmRun r = VmEnv_Run(fn);
    EXPECT_FALSE(r.completed);
    EXPECT_NE(r.output.find("PF_precache_sound: overflow\n"), std::string::npos) << r.output;
    // The table started empty, so name number i sits in slot i. The first 256 names fill slots 0
    // to 255, and s256.wav is the one that overflows.
    EXPECT_STREQ(sv.sound_precache[255], "s255.wav");
}

TEST(BuiltinEntities, PassthroughReturnsItsParameter) {
    BuiltinProgram p;
    int a = p.call(68, {p.s("anything")});
    int b = p.call(77, {p.s("other")});
    VmEnv_Load(p.b);
    ASSERT_TRUE(VmEnv_Execute(a));
    EXPECT_STREQ(PR_GetString(VmEnv_Int(p.result)), "anything");
    ASSERT_TRUE(VmEnv_Execute(b));
    EXPECT_STREQ(PR_GetString(VmEnv_Int(p.result)), "other");
    // These two builtins only hand back their string; neither precache table gains an entry.
    EXPECT_EQ(sv.sound_precache[0], nullptr);
    EXPECT_EQ(sv.model_precache[0], nullptr);
}

// The style is stored at any time but sent only in the active state. Style numbers 64 and -1 are
// refused before anything is stored.
TEST(BuiltinEntities, LightStylesAreStoredAndSentOnceTheLevelRuns) {
    BuiltinProgram p;
    // The style number arrives as a float and is truncated, so 5.9 means style 5.
    int style = p.call(35, {p.f(5.9f), p.s("az")});
    int too_high = p.call(35, {p.f(64), p.s("a")});
    int negative = p.call(35, {p.f(-1), p.s("a")});
    // There are three client records, but the next line sets up only two connections. The third
    // client shows that a slot without a connection is sent nothing.
    VmEnv_Load(p.b, 3);
    BuiltinEnv_Buffers(2);

    ASSERT_TRUE(VmEnv_Execute(style));
    EXPECT_STREQ(sv.lightstyles[5], "az");
    EXPECT_EQ(svs.clients[0].message.cur_size, 0);  // still loading

    sv.state = SS_ACTIVE;
    ASSERT_TRUE(VmEnv_Execute(style));
    // The message is a command byte, the style number, the text and a closing zero. The literal is
    // split because "\x05az" in one piece would read the a as another hex digit.
    const std::string sent = std::string("\x0c\x05" "az", 4) + '\0';
    EXPECT_EQ(Bytes(svs.clients[0].message), sent);
    EXPECT_EQ(Bytes(svs.clients[1].message), sent);
    EXPECT_EQ(svs.clients[2].message.cur_size, 0);

    for (int fn : {too_high, negative}) {
        VmRun r = VmEnv_Run(fn);
        EXPECT_FALSE(r.completed);
        EXPECT_NE(r.output.find("PF_lightstyle: bad style"), std::string::npos) << r.output;
    }
}

TEST(BuiltinEntities, StaticEntitiesAndSoundsGoToTheSignon) {
    BuiltinProgram p;
    auto e = p.slot("e");
    int make_static = p.call(69, {e});
    int ambient = p.call(74, {p.v(8, -16, 0.5f), p.s("amb.wav"), p.f(0.5f), p.f(2)});
    int unknown = p.call(74, {p.v(0, 0, 0), p.s("nope.wav"), p.f(1), p.f(1)});
    VmEnv_Load(p.b);
    BuiltinEnv_Buffers();
    sv.model_precache[0] = "";
    sv.model_precache[1] = "maps/x.bsp";
    sv.model_precache[2] = "progs/torch.mdl";
    sv.sound_precache[0] = "";
    sv.sound_precache[1] = "x.wav";
    sv.sound_precache[2] = "amb.wav";
    edict_t *torch = ED_Alloc();
    torch->v.model = PR_SetEngineString("progs/torch.mdl");
    torch->v.frame = 3.7f;
    torch->v.skin = 1;
    torch->v.origin[0] = 1;
    torch->v.origin[1] = 2;
    torch->v.origin[2] = -3;
    torch->v.angles[1] = 90;
    SetEdict(e, torch);

    ASSERT_TRUE(VmEnv_Execute(make_static));
    EXPECT_EQ(torch->free, 1);
    // After the command come model index 2, frame 3 (3.7 truncated) and, as the fifth byte, skin
    // 1. Then each axis has its origin times 8 as a little-endian short and its angle in 256ths of
    // a turn: 1 gives 8 0, the yaw of 90 gives 64, and -3 gives -24, which is e8 ff.
    const unsigned char expected_static[] = {svc_spawnstatic, 2, 3, 0, 1, 8, 0, 0, 16, 0, 64, 0xe8, 0xff, 0};
    EXPECT_EQ(Bytes(sv.signon), std::string(reinterpret_cast<const char *>(expected_static), sizeof expected_static));

    SZ_Clear(&sv.signon);
    ASSERT_TRUE(VmEnv_Execute(ambient));
    // The position is sent as three shorts in eighths of a unit: 64, -128 (80 ff) and 4. Then come
    // sound index 2, the volume 0.5 * 255 = 127.5 truncated to 127, and the attenuation 2 * 64 =
    // 128.
    const unsigned char expected_sound[] = {svc_spawnstaticsound, 64, 0, 0x80, 0xff, 4, 0, 2, 127, 128};
    EXPECT_EQ(Bytes(sv.signon), std::string(reinterpret_cast<const char *>(expected_sound), sizeof expected_sound));

    SZ_Clear(&sv.signon);
    // An ambient sound that was not precached only prints a line and the program runs on, unlike
    // the missing model below, which ends it.
    VmRun r = VmEnv_Run(unknown);
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.output, "no precache: nope.wav\n");
    EXPECT_EQ(sv.signon.cur_size, 0);

    // What the program gets wrong ends its game: a model it never
    // precached, or a signon with no room left for the record.
    edict_t *stray = ED_Alloc();
    stray->v.model = PR_SetEngineString("progs/none.mdl");
    SetEdict(e, stray);
    r = VmEnv_Run(make_static);
    EXPECT_FALSE(r.completed);
    EXPECT_NE(r.output.find("SV_ModelIndex: model progs/none.mdl not precached\n"), std::string::npos) << r.output;
    EXPECT_EQ(sv.signon.cur_size, 0);
    // The model lookup fails before anything is written or freed, so the entity outlives the
    // error.
    EXPECT_EQ(stray->free, 0);

    SetEdict(e, ED_Alloc());
    // The static entity record takes 14 bytes and the sound record 10, so 9 free bytes are one too
    // few for the shorter. The size must stay the same afterwards: half a record in the signon
    // would garble what follows it.
    sv.signon.cur_size = MAX_SIGNON - 9;  // room for neither record
    for (int fn : {make_static, ambient}) {
        r = VmEnv_Run(fn);
        EXPECT_FALSE(r.completed);
        EXPECT_NE(r.output.find("SZ_GetSpace: overflow without allowoverflow set\n"), std::string::npos) << r.output;
        EXPECT_EQ(sv.signon.cur_size, MAX_SIGNON - 9);
    }
}

TEST(BuiltinEntities, LevelChangeIsQueuedOncePerLevel) {
    BuiltinProgram p;
    int change = p.call(70, {p.s("e1m2")});
    VmEnv_Load(p.b);
    ASSERT_TRUE(VmEnv_Execute(change));
    // The first call sets svs.changelevel_issued, and the second one finds it set and queues
    // nothing. Without that, a trigger touched twice would queue two level changes.
    ASSERT_TRUE(VmEnv_Execute(change));
    EXPECT_EQ(svs.changelevel_issued, 1);
    // The queued line runs as an unknown command here: it shows up once.
    std::string out = CoreEnv_Run("");
    EXPECT_EQ(out, "Unknown command \"changelevel\"\n");
}

// The expected bytes are a std::string built with an explicit length where they contain zeros,
// since a plain literal would stop at the first one.
struct WriterCase {
    int builtin;
    float value;
    std::string bytes;
};

TEST(BuiltinEntities, MessageWritersEncodeTheirValue) {
    // Bytes and shorts drop the fraction and wrap negative values: 200.9 gives c8 and -2 gives fe,
    // or fe ff as a short. Longs are little-endian. The coordinate is -1.5 * 8 = -12, which is f4
    // ff, and the angle is 90 * 256 / 360 = 64, which is 40 in hex.
    const WriterCase cases[] = {
        {52, 200.9f, "\xc8"},         {53, -2, "\xfe"},
        {54, -2, std::string("\xfe\xff", 2)},
        {55, 65536, std::string("\x00\x00\x01\x00", 4)},
        {56, -1.5f, std::string("\xf4\xff", 2)},
        {57, 90, "\x40"},
    };
    for (const WriterCase &c : cases) {
        BuiltinProgram p;
        int fn = p.call(c.builtin, {p.f(0), p.f(c.value)});
        VmEnv_Load(p.b);
        BuiltinEnv_Buffers();
        ASSERT_TRUE(VmEnv_Execute(fn));
        EXPECT_EQ(Bytes(sv.datagram), c.bytes) << c.builtin;
    }
    BuiltinProgram p;
    auto e = p.slot("e");
    // The first parameter picks the buffer: 0 is the datagram, 1 the client in msg_target, 2 the
    // reliable datagram and 3 the signon.
    int text = p.call(58, {p.f(3), p.s("hi")});
    int entity = p.call(59, {p.f(2), e});
    VmEnv_Load(p.b);
    BuiltinEnv_Buffers();
    ASSERT_TRUE(VmEnv_Execute(text));
    EXPECT_EQ(Bytes(sv.signon), std::string("hi\0", 3));
    edict_t *far = nullptr;
    // The world and one client record come first, so the 300 entities are numbers 2 to 301. A
    // number above 255 is needed to show that the high byte is sent: 301 is 0x12d, written as 2d
    // 01.
    for (int i = 0; i < 300; i++) far = ED_Alloc();
    SetEdict(e, far);
    ASSERT_TRUE(VmEnv_Execute(entity));
    EXPECT_EQ(Bytes(sv.reliable_datagram), std::string("\x2d\x01", 2));  // entity 301
}

TEST(BuiltinEntities, MessageDestinations) {
    BuiltinProgram p;
    int to_one = p.call(52, {p.f(1), p.f(7)});
    int bad = p.call(52, {p.f(4), p.f(7)});
    int negative = p.call(52, {p.f(-1), p.f(7)});
    VmEnv_Load(p.b, 2);
    BuiltinEnv_Buffers(1);
    // Destination 1 takes its client from this global and not from a parameter, so it has to be
    // set before each run.
    pr_global_struct->msg_target = EDICT_TO_PROG(EDICT_NUM(1));
    ASSERT_TRUE(VmEnv_Execute(to_one));
    EXPECT_EQ(Bytes(svs.clients[0].message), "\x07");
    // A client record whose slot has no connection takes the byte and drops it.
    pr_global_struct->msg_target = EDICT_TO_PROG(EDICT_NUM(2));
    ASSERT_TRUE(VmEnv_Execute(to_one));
    EXPECT_EQ(svs.clients[1].message.cur_size, 0);

    edict_t *monster = ED_Alloc();
    pr_global_struct->msg_target = EDICT_TO_PROG(monster);
    VmRun r = VmEnv_Run(to_one);
    EXPECT_FALSE(r.completed);
    EXPECT_NE(r.output.find("WriteDest: not a client\n"), std::string::npos) << r.output;
    // The world is refused as well as the monster: client numbers begin at 1, so the check needs a
    // lower bound too.
    pr_global_struct->msg_target = EDICT_TO_PROG(sv.edicts);
    r = VmEnv_Run(to_one);
    EXPECT_NE(r.output.find("WriteDest: not a client\n"), std::string::npos) << r.output;
    for (int fn : {bad, negative}) {
        r = VmEnv_Run(fn);
        EXPECT_FALSE(r.completed);
        EXPECT_NE(r.output.find("WriteDest: bad destination\n"), std::string::npos) << r.output;
    }
}

TEST(BuiltinEntities, ClientPrintsReachOnlyClients) {
    BuiltinProgram p;
    auto e = p.slot("e");
    // The string parameters after the entity are joined into one message, so "you " and "won\n"
    // arrive under a single command byte.
    int print = p.call(24, {e, p.s("you "), p.s("won\n")});
    int centre = p.call(73, {e, p.s("look")});
    VmEnv_Load(p.b, 2);
    BuiltinEnv_Buffers(1);
    SetEdict(e, EDICT_NUM(1));
    ASSERT_TRUE(VmEnv_Execute(print));
    ASSERT_TRUE(VmEnv_Execute(centre));
    // The print is 1 + 8 + 1 bytes with its command and closing zero, and the centre print 1 + 4 +
    // 1, which makes the length of 16.
    EXPECT_EQ(Bytes(svs.clients[0].message), std::string("\x08you won\n\0\x1alook\0", 16));

    SetEdict(e, EDICT_NUM(2));  // no connection in that slot
    ASSERT_TRUE(VmEnv_Execute(print));
    EXPECT_EQ(svs.clients[1].message.cur_size, 0);

    // A wrong entity here only prints a line and the program continues. Both builtins print the
    // same text, centre print included.
    SetEdict(e, ED_Alloc());
    for (int fn : {print, centre}) {
        VmRun r = VmEnv_Run(fn);
        EXPECT_TRUE(r.completed);
        EXPECT_EQ(r.output, "tried to sprint to a non-client\n");
    }
}

TEST(BuiltinEntities, ClientOnlyBuiltinsRefuseOtherEntities) {
    BuiltinProgram p;
    auto e = p.slot("e");
    int stuff = p.call(21, {e, p.s("bind x y\n")});
    int parms = p.call(78, {e});
    VmEnv_Load(p.b, 3);
    BuiltinEnv_Buffers(2);
    // Each parameter gets its own value, so a copy that is shifted or taken from another client
    // would be noticed. Entity 2 belongs to clients[1], because entity numbers are one ahead of
    // the slots.
    for (int i = 0; i < NUM_SPAWN_PARMS; i++) svs.clients[1].spawn_parms[i] = float(10 + i);
    SetEdict(e, EDICT_NUM(2));
    ASSERT_TRUE(VmEnv_Execute(parms));
    for (int i = 0; i < NUM_SPAWN_PARMS; i++) EXPECT_EQ(pr_global_struct->spawn_parms[i], float(10 + i));
    // The server's current client must be the same after the call as before it, since code that
    // runs the program goes on using it.
    client_slot_t *before = host_client;
    ASSERT_TRUE(VmEnv_Execute(stuff));
    EXPECT_EQ(host_client, before);
    // The literal is split after \x09 because the b of "bind" is a hex digit and would join the
    // escape. The length is 1 + 9 + 1.
    EXPECT_EQ(Bytes(svs.clients[1].message), std::string("\x09" "bind x y\n", 11));
    // A client record without a connection: nothing to send, and no error.
    SetEdict(e, EDICT_NUM(3));
    ASSERT_TRUE(VmEnv_Execute(stuff));
    EXPECT_EQ(svs.clients[2].message.cur_size, 0);

    // The world lies just below the client numbers 1 to 3 and the new entity just above them, so
    // both ends of the range are tried.
    for (edict_t *not_client : {sv.edicts, ED_Alloc()}) {
        SetEdict(e, not_client);
        VmRun r = VmEnv_Run(stuff);
        EXPECT_FALSE(r.completed);
        EXPECT_NE(r.output.find("Parm 0 not a client\n"), std::string::npos) << r.output;
        r = VmEnv_Run(parms);
        EXPECT_FALSE(r.completed);
        EXPECT_NE(r.output.find("Entity is not a client\n"), std::string::npos) << r.output;
    }
}

TEST(BuiltinEntities, TurnTowardIdealYaw) {
    // The turn takes the shorter way round, is limited by the speed and ends up between 0 and 360.
    // From 350 to 10 is +20, cut to 15, giving 365 and so 5. A yaw of -90 counts as 270; 180 is 90
    // below it, cut to 45, giving 225. With speed 360 the turn stops at the ideal yaw and does not
    // overshoot.
    struct Case {
        float yaw, ideal, speed, result;
    } cases[] = {
        {350, 10, 15, 5},  {10, 350, 15, 355}, {0, 90, 20, 20}, {90, 0, 20, 70},
        {0, 180, 360, 180}, {30, 30, 5, 30},   {-90, 180, 45, 225}, {370, 20, 5, 15},
    };
    for (const Case &c : cases) {
        BuiltinProgram p;
        int fn = p.call(49);
        VmEnv_Load(p.b);
        edict_t *self = ED_Alloc();
        self->v.angles[1] = c.yaw;
        self->v.ideal_yaw = c.ideal;
        self->v.yaw_speed = c.speed;
        // This builtin has no parameters: it reads the yaw, the ideal and the speed from the
        // entity in the self global.
        pr_global_struct->self_entity = EDICT_TO_PROG(self);
        ASSERT_TRUE(VmEnv_Execute(fn));
        EXPECT_NEAR(self->v.angles[1], c.result, 0.01) << c.yaw << " to " << c.ideal;
    }
}

TEST(BuiltinEntities, WalkNeedsGroundFlightOrWater) {
    BuiltinProgram p;
    int fn = p.call(32, {p.f(90), p.f(10)});
    VmEnv_Load(p.b);
    edict_t *self = ED_Alloc();
    self->v.flags = 0x100;  // none of the three
    self->v.origin[0] = 4;
    pr_global_struct->self_entity = EDICT_TO_PROG(self);
    // A value other than 0 is left in the return slot first, so the 0 checked below must have been
    // written by the builtin.
    G_FLOAT(p.result) = 5;
    ASSERT_TRUE(VmEnv_Execute(fn));
    EXPECT_EQ(VmEnv_Float(p.result), 0);
    EXPECT_EQ(self->v.origin[0], 4);
    EXPECT_EQ(pr_global_struct->self_entity, EDICT_TO_PROG(self));
}

// The values come from the program: out of range ends its game, and the
// engine goes on.
TEST(BuiltinEntities, SoundRangesAreRunErrors) {
    // The volume is scaled to 0..255 and truncated before the check, so the messages show 2 * 255
    // = 510, 280.5 as 280 and -2.55 as -2. The NaN case matters because NaN compares false with
    // both limits: a check that only asks for "below 0 or above 4" would let it through.
    struct Case {
        float channel, volume, attenuation;
        const char *message;
    } cases[] = {
        {1, 2, 1, "SV_StartSound: volume = 510"},
        {1, 1.1f, 1, "SV_StartSound: volume = 280"},
        {1, -0.01f, 1, "SV_StartSound: volume = -2"},
        {1, 1, 4.5f, "SV_StartSound: attenuation = 4.5"},
        {1, 1, -1, "SV_StartSound: attenuation = -1"},
        {1, 1, NAN, "SV_StartSound: attenuation = nan"},
        {8, 1, 1, "SV_StartSound: channel = 8"},
        {-1, 1, 1, "SV_StartSound: channel = -1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        BuiltinProgram p;
        int fn = p.call(8, {p.raw(0), p.f(c.channel), p.s("x.wav"), p.f(c.volume), p.f(c.attenuation)});
        VmEnv_Load(p.b);
        VmRun r = VmEnv_Run(fn);
        EXPECT_FALSE(r.completed);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("Host_Error: Program error"), std::string::npos) << r.output;
    }
    // In range: handed to the sound writer without complaint.
    BuiltinProgram p;
    // Channel 7, volume 1 and attenuation 4 are the highest values accepted, so the limits
    // themselves are in range.
    int fn = p.call(8, {p.raw(0), p.f(7), p.s("x.wav"), p.f(1), p.f(4)});
    VmEnv_Load(p.b);
    EXPECT_TRUE(VmEnv_Execute(fn));
}

// A program that writes more than a message holds: the frame's broadcast
// drops it and is left out of the frame, a client's message overflows (and
// its client is dropped when it is sent), and the buffers that may not
// overflow end the game. None of it ends the engine.
TEST(BuiltinEntities, MessagesTooLongForTheirBufferNeverEndTheEngine) {
    // These are positions in the buffers array further down, not the destination numbers given to
    // the program: a client is destination 1 but position 3. Reordering that array means changing
    // these values.
    enum { BROADCAST = 0, CLIENT = 3 };
    // A long is 4 bytes: 256 of them make 1024 bytes and still fit the broadcast, while 400 make
    // 1600 and do not. The 2100 longs make 8400 bytes, more than a client's message or the signon
    // holds.
    struct Case {
        const char *label;
        float dest;
        int builtin;     // 55 writes a long, 58 a string
        int repeat;      // calls in one program run
        int text;        // length of the string written by 58
        bool completes;
        int overflowed;  // the buffer left marked overflowed: BROADCAST, CLIENT or none (-1)
    } cases[] = {
        {"400 longs to the broadcast", 0, 55, 400, 0, true, BROADCAST},
        {"a string longer than the broadcast", 0, 58, 1, 2000, true, BROADCAST},
        {"256 longs fit the broadcast", 0, 55, 256, 0, true, -1},
        {"2100 longs to a client", 1, 55, 2100, 0, true, CLIENT},
        {"a string longer than a client's message", 1, 58, 1, 9000, true, CLIENT},
        {"400 longs to all clients", 2, 55, 400, 0, false, -1},
        {"2100 longs to the signon", 3, 55, 2100, 0, false, -1},
        {"a string longer than the signon", 3, 58, 1, 9000, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        BuiltinProgram p;
        int writer = p.b.builtin("writer", c.builtin);
        int i = p.b.global("i", PTYPE_FLOAT);
        int value = c.builtin == 58 ? p.b.cstring(std::string(size_t(c.text), 'w')) : p.b.cfloat(7);
        int fn = p.b.begin_function("write");
        // The loop counts i down and tests it after the call, so the body runs at least once and
        // repeat must be 1 or more. A repeat of 0 would step to -1 and never reach zero.
        p.b.op(OP_STORE_F, p.b.cfloat(float(c.repeat)), i);
        p.b.label("top");
        p.b.call(p.b.cint(writer), {{p.b.cfloat(c.dest), 1}, {value, 1}});
        p.b.op(OP_SUB_F, i, p.b.cfloat(1), i);
        p.b.jump_if(i, "top");
        p.b.end_function();
        VmEnv_Load(p.b);
        BuiltinEnv_Buffers(1);
        pr_global_struct->msg_target = EDICT_TO_PROG(EDICT_NUM(1));
        VmRun r = VmEnv_Run(fn);
        EXPECT_EQ(r.completed, c.completes) << r.output;
        if (!c.completes) {
            EXPECT_NE(r.output.find("SZ_GetSpace: overflow without allowoverflow set\n"), std::string::npos)
                << r.output;
        }
        sizebuf_t *buffers[] = {&sv.datagram, &sv.reliable_datagram, &sv.signon, &svs.clients[0].message};
        for (int k = 0; k < 4; k++) {
            // At most one buffer may be marked. With -1 no position matches, so none may be: a
            // buffer that must not overflow raises the error without being marked.
            EXPECT_EQ(buffers[k]->overflowed != 0, k == c.overflowed) << k;
            EXPECT_LE(buffers[k]->cur_size, buffers[k]->max_size) << k;
        }
    }
}

// Text the program sends every client: one too long for a client's whole
// message overflows it instead of ending the engine.
TEST(BuiltinEntities, LightStyleTooLongForAClientOverflowsItsMessage) {
    BuiltinProgram p;
    int style = p.call(35, {p.f(3), p.s(std::string(9000, 'm'))});
    VmEnv_Load(p.b, 2);
    BuiltinEnv_Buffers(2);
    sv.state = SS_ACTIVE;
    ASSERT_TRUE(VmEnv_Execute(style));
    // Every connected client gets the style, so one client's overflow must not keep the next from
    // being handled.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(svs.clients[i].message.overflowed, 1) << i;
        // Overflow empties the buffer and the long text is not stored, so the command and style
        // bytes written ahead of it are gone too and no partial message remains.
        EXPECT_EQ(svs.clients[i].message.cur_size, 0) << i;
    }
}

}  // namespace
