// What the server writes, byte for byte: entity updates against baselines,
// visibility through the merged row, the room an update needs, the client
// data, sounds and particles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/zone.h"
#include "lib/sample_game.h"
#include "models/model.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/protocol.h"
#include "server/server.h"
#include "support/sv_env.h"
#include "support/sv_level.h"
#include "support/test_client.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const sizebuf_t &b) { return {b.data, b.data + b.cur_size}; }

void Append(Bytes *out, const Bytes &more) { out->insert(out->end(), more.begin(), more.end()); }

// The wire form of a coordinate: eighths of a unit as a 16-bit value, low byte first. 34 becomes
// 272, sent as 0x10, 0x01.
Bytes Coord(float f) {
    int v = int(f * 8);
    return {uint8_t(v), uint8_t(v >> 8)};
}

// A message buffer of its own storage.
struct Message {
    // buf points into storage, so a Message must not be copied: the copy's buf would still point
    // at the first one's bytes.
    std::vector<uint8_t> storage;
    sizebuf_t buf{};
    explicit Message(int size = MAX_DATAGRAM) : storage(size_t(size)) {
        buf.data = storage.data();
        buf.max_size = size;
    }
};

// Makes the entity equal to its baseline, so that an update carries only what a test changes
// afterwards. It must be called again after a move that should not show up in the bytes.
void MatchBaseline(edict_t *e) {
    entity_baseline_t &b = e->baseline;
    VectorCopy(e->v.origin, b.origin);
    VectorCopy(e->v.angles, b.angles);
    b.modelindex = int(e->v.model_index);
    b.frame = int(e->v.frame);
    b.colormap = int(e->v.colormap);
    b.skin = int(e->v.skin);
    // Set to 0 rather than copied, so effects on the entity still count as a difference.
    b.effects = 0;
}

// Lists the leaf the entity's origin is in, as linking would.
void PlaceInLeaf(edict_t *e) {
    bsp_leaf_t *leaf = Mod_PointInLeaf(e->v.origin, sv.worldmodel);
    e->leaf_count = 1;
    // Visibility rows leave out leaf 0, so bit 0 stands for leaf 1 and the stored index is one
    // less than the leaf's number.
    e->leaf_indices[0] = int16_t(leaf - sv.worldmodel->leaves - 1);
}

// A level of the sample game (or the given map) with nothing in it but the
// viewer, entity 1, which equals its baseline; entities are made by hand.
struct HandEntities : testing::Test {
    CoreScratch scratch;
    edict_t *viewer = nullptr;

    void Start(const BspMapSpec *map = nullptr) {
        SvEnvGame game = SvEnv_SampleGame();
        // The given map replaces the game's whole map list but keeps the name that is spawned
        // below.
        if (map) game.maps = {{"start", *map}};
        SvEnv_Init(scratch, game, 1);
        ASSERT_TRUE(SvEnv_Spawn("start"));
        // With one client, entity 1 is the player's. Everything the map and program spawned after
        // it is freed, so it cannot add updates.
        for (int i = 2; i < sv.num_edicts; i++) ED_Free(EDICT_NUM(i));
        viewer = EDICT_NUM(1);
        VectorSet(viewer->v.origin, 128, 128, 64);
        viewer->v.model_index = float(SV_ModelIndex(SAMPLE_PLAYER_MODEL));
        viewer->v.colormap = 1;
        // Taken after the fields above are set; otherwise the viewer's own update would carry them
        // and no longer be two bytes.
        MatchBaseline(viewer);
        sv_player = viewer;
    }
    edict_t *Entity(int n, float x, float y, float z) {
        // The count must cover n for the entity to be among those the server considers. Numbers
        // skipped on the way have no model and are not sent.
        if (sv.num_edicts <= n) sv.num_edicts = n + 1;
        edict_t *e = EDICT_NUM(n);
        ED_ClearEdict(e);
        e->v.model = PR_SetEngineString("progs/player.mdl");
        e->v.model_index = 3;
        VectorSet(e->v.origin, x, y, z);
        MatchBaseline(e);
        // Uses the origin as it is now. A test that moves the entity to another leaf afterwards
        // has to set the leaf again.
        PlaceInLeaf(e);
        return e;
    }
    // Returns the bytes of one entity pass for the viewer. size is the whole buffer, the viewer's
    // own update included, so tests can choose exactly how much room is left.
    Bytes Deltas(int size = MAX_DATAGRAM) {
        Message m(size);
        SV_WriteEntityDeltas(viewer, &m.buf);
        return Of(m.buf);
    }
};

// 0x80 marks an entity update with no field flags, so only the number, 1, follows.
const Bytes viewer_unchanged = {0x80, 1};

TEST_F(HandEntities, UpdatesCarryWhatDiffersFromTheBaseline) {
    Start();
    // change runs after the entity was matched to its baseline. Number 300 is 0x12c, sent as 0x2c,
    // 0x01; bit 0 of the first flag byte announces a second one, whose 0x40 says that the number
    // is a short.
    struct Case {
        const char *label;
        int number;
        void (*change)(edict_t *);
        Bytes expect;
    } cases[] = {
        {"nothing moved", 5, [](edict_t *) {}, {0x80, 5}},
        {"0.1 on every axis is no move", 5,
         [](edict_t *e) {
             for (float &o : e->v.origin) o += 0.1f;
         },
         {0x80, 5}},
        {"0.11 on x", 5, [](edict_t *e) { e->v.origin[0] += 0.11f; }, {0x82, 5, 0x00, 0x02}},  // 64.11 x 8 = 512
        {"step monsters are not interpolated", 5, [](edict_t *e) { e->v.movetype = MOVETYPE_STEP; }, {0xa0, 5}},
        {"frame and yaw", 5,
         [](edict_t *e) {
             // The frame is cut to 3, and a yaw of 90 degrees is 64 in 256ths of a turn. The flags
             // are 0x80, 0x40 for the frame and 0x10 for the yaw.
             e->v.frame = 3.7f;
             e->v.angles[1] = 90;
         },
         {0xd0, 5, 3, 64}},
        {"high numbers are shorts and need the second byte", 300, [](edict_t *) {}, {0x81, 0x40, 0x2c, 0x01}},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.label);
        // Freed before the count is lowered, because the count bounds this loop; the other way
        // round nothing would be freed.
        for (int i = 2; i < sv.num_edicts; i++) ED_Free(EDICT_NUM(i));
        sv.num_edicts = 2;
        t.change(Entity(t.number, 64, 64, 32));
        Bytes expect = viewer_unchanged;
        Append(&expect, t.expect);
        EXPECT_EQ(Deltas(), expect);
    }
}

TEST_F(HandEntities, TheLargestUpdateIsEighteenBytesAndRoundTrips) {
    Start();
    edict_t *e = Entity(300, 64, 64, 32);
    VectorSet(e->v.origin, 70, 80, 40);
    VectorSet(e->v.angles, 45, 90, 180);
    e->v.model_index = 2;
    e->v.frame = 4;
    e->v.colormap = 1;
    e->v.skin = 2;
    e->v.effects = 8;
    e->v.movetype = MOVETYPE_STEP;
    Bytes out = Deltas();
    // Flags 2, number 2, one byte each for model, frame, colormap, skin and effects, 6 for the
    // origin and 3 for the angles: 18. The step movetype costs only a flag bit.
    ASSERT_EQ(out.size(), viewer_unchanged.size() + 18);

    TestClient client;
    // The client starts from its baseline, so a decoded model of 2 shows that the value came from
    // the message.
    client.baselines[300].model = 3;
    client.Decode(out.data(), int(out.size()));
    ASSERT_EQ(client.error, "");
    const TestEntityUpdate *u = client.Entity(300);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->state.model, 2);
    EXPECT_EQ(u->state.frame, 4);
    EXPECT_EQ(u->state.colormap, 1);
    EXPECT_EQ(u->state.skin, 2);
    EXPECT_EQ(u->state.effects, 8);
    EXPECT_FLOAT_EQ(u->state.origin[1], 80);
    EXPECT_FLOAT_EQ(u->state.angles[1], 90);
    EXPECT_TRUE(u->bits & EU_NO_LERP);
}

TEST_F(HandEntities, OnlyEntitiesWithAModelInTheViewersSightAreSent) {
    BspMapSpec map = BspTwoRooms();
    Start(&map);
    VectorSet(viewer->v.origin, 128, 128, 64);  // room A
    Entity(2, 64, 64, 32);                      // room A
    Entity(3, 640, 640, 32);                    // room B, out of sight
    edict_t *no_model = Entity(4, 96, 96, 32);
    // Entities 4 and 5 stand in plain view. Each lacks just one of the two, index or name, which
    // shows that either is enough to leave an entity out.
    no_model->v.model_index = 0;
    edict_t *empty_name = Entity(5, 96, 96, 32);
    empty_name->v.model = 0;
    Bytes out = Deltas();
    EXPECT_EQ(out, (Bytes{0x80, 1, 0x80, 2}));

    // The viewer is always sent, with or without a model.
    viewer->v.model_index = 0;
    viewer->v.model = 0;
    out = Deltas();
    // The viewer's baseline still has the old model index, so its update grows: 0x81 announces a
    // second flag byte, 0x04 there announces the model, then come number 1 and model 0.
    EXPECT_EQ(out, (Bytes{0x81, 0x04, 1, 0, 0x80, 2}));
}

// A leaf seen from one side of a boundary but not from the other.
int LeafSeenOnlyFrom(const float seen_from[3], const float not_from[3]) {
    // Compares the visibility rows of the two points' leaves and returns the first bit set in one
    // row alone, or -1 if there is none. The result is a bit number, ready for leaf_indices; the
    // leaf itself is one higher.
    model_t *map = sv.worldmodel;
    int bytes = (map->numleaves + 7) / 8;
    std::vector<uint8_t> a(static_cast<size_t>(bytes)), b(static_cast<size_t>(bytes));
    // Each row is copied before the next is asked for, so the comparison holds even if both calls
    // hand out the same buffer.
    memcpy(a.data(), Mod_LeafPVS(Mod_PointInLeaf(seen_from, map), map), size_t(bytes));
    memcpy(b.data(), Mod_LeafPVS(Mod_PointInLeaf(not_from, map), map), size_t(bytes));
    for (int i = 0; i < map->numleaves; i++)
        if ((a[size_t(i >> 3)] >> (i & 7) & 1) && !(b[size_t(i >> 3)] >> (i & 7) & 1)) return i;
    return -1;
}

TEST_F(HandEntities, AnEyeNearALeafBoundarySeesWhatEitherSideSees) {
    BspMapSpec map = BspTwoRooms();
    Start(&map);
    // Room A ends at x = 256, where the corridor begins.
    const float near_eye[3] = {253, 224, 64}, beyond[3] = {260, 224, 64}, far_eye[3] = {200, 224, 64};
    // The test means nothing unless the boundary really separates the two points. near_eye is 3
    // units from it and far_eye 56.
    ASSERT_NE(Mod_PointInLeaf(near_eye, sv.worldmodel), Mod_PointInLeaf(beyond, sv.worldmodel));
    int leaf = LeafSeenOnlyFrom(beyond, far_eye);
    ASSERT_GE(leaf, 0) << "the corridor should see something room A does not";
    const bsp_leaf_t *l = &sv.worldmodel->leaves[leaf + 1];
    edict_t *e = Entity(2, 0, 0, 0);
    // The middle of the leaf's bounding box need not lie inside the leaf, so the leaf is listed by
    // hand below instead of being looked up from the origin.
    for (int i = 0; i < 3; i++) e->v.origin[i] = (l->mins[i] + l->maxs[i]) / 2;
    MatchBaseline(e);
    e->leaf_count = 1;
    e->leaf_indices[0] = int16_t(leaf);

    VectorCopy(near_eye, viewer->v.origin);
    // Without this the move itself would be sent, and the viewer's update would be longer than the
    // two bytes expected.
    MatchBaseline(viewer);
    EXPECT_EQ(Deltas(), (Bytes{0x80, 1, 0x80, 2}));
    VectorCopy(far_eye, viewer->v.origin);
    MatchBaseline(viewer);
    EXPECT_EQ(Deltas(), viewer_unchanged);
}

TEST_F(HandEntities, AnUpdateThatDoesNotFitWholeEndsTheEntitiesWithoutOverflow) {
    Start();
    // Entity 300 changes everything: 18 bytes after the viewer's 2.
    edict_t *e = Entity(300, 64, 64, 32);
    VectorSet(e->v.origin, 70, 80, 40);
    VectorSet(e->v.angles, 45, 90, 180);
    e->v.model_index = 2;
    e->v.frame = e->v.colormap = e->v.skin = e->v.effects = 1;
    // One byte too few, then an exact fit. In the first case nothing of entity 300 may be written,
    // so the viewer's two bytes are all that remains.
    for (int room : {17, 18}) {
        SCOPED_TRACE(room);
        testing::internal::CaptureStdout();
        Bytes out = Deltas(2 + room);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.size(), room == 18 ? 20u : 2u);
        EXPECT_EQ(printed, room == 18 ? "" : "packet overflow\n");
    }
}

TEST_F(HandEntities, AFullFrameStopsAtTheLastWholeUpdate) {
    Start();
    for (int n = 2; n < 202; n++) {
        // 200 updates of 6 bytes are more than a datagram holds. The changes below come after the
        // baseline was taken, so x, yaw and frame are sent for each entity.
        edict_t *e = Entity(n, 32 + n % 100, 64 + n / 100 * 8, 32);
        e->v.origin[0] += 1;
        e->v.angles[1] = 90;
        e->v.frame = 1;
    }
    testing::internal::CaptureStdout();
    Bytes out = Deltas();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "packet overflow\n");
    EXPECT_LE(out.size(), size_t(MAX_DATAGRAM));
    EXPECT_GT(out.size(), size_t(MAX_DATAGRAM - 16));
    TestClient client;
    client.Decode(out.data(), int(out.size()));
    EXPECT_EQ(client.error, "");
    // The viewer's update takes 2 bytes and the others 6 each, so the size gives the number sent:
    // 1022 bytes would be 170 updates and the viewer's.
    EXPECT_EQ(client.frame_updates.size(), 1 + (out.size() - 2) / 6);
}

TEST_F(HandEntities, TheMergedRowStaysInsideItsBufferOnTheLargestMaps) {
    Start();
    model_t *map = sv.worldmodel;
    const int leaves = map->numleaves;
    const float eye[3] = {128, 128, 64};
    const byte *row = SV_BuildViewPVS(eye);
    // Copied because row points into memory that the second call may write again. Only the whole
    // bytes of the real leaf count are compared.
    Bytes small(row, row + leaves / 8);
    // (8192 + 31) / 8 is 1027 bytes, three more than the row buffer holds.
    map->numleaves = MAX_MAP_LEAFS;
    row = SV_BuildViewPVS(eye);
    EXPECT_EQ(Bytes(row, row + leaves / 8), small);
    // The map stays loaded, so its real leaf count is put back for whatever uses it next.
    map->numleaves = leaves;
}

// ------------------------------------------------------------ client data

Bytes ClientData(edict_t *e) {
    // Returns the bytes of one client data write. The call also changes the entity: damage and
    // fixed angles are cleared once written, so a second call can give a different result.
    Message m;
    sv_player = e;
    SV_WriteClientdataToMessage(e, &m.buf);
    return Of(m.buf);
}

TEST_F(HandEntities, APlayerAtRestSendsOnlyItemsGroundAndWeaponModel) {
    Start();
    entity_vars_t &v = viewer->v;
    // 22 is the default view height and is not sent. A cleared entity has 0 there, which would add
    // a byte to the message.
    v.view_offset[2] = 22;
    v.flags = FL_ONGROUND;
    v.health = 100;
    v.items = 4097;
    // The flag word is 0x4600, low byte first, and the items are 0x1001 in four bytes. Then come
    // the weapon model, the health as a short, five ammunition bytes and the weapon.
    Bytes expect = {svc_clientdata, 0x00, 0x46, 0x01, 0x10, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ClientData(viewer), expect);
}

TEST_F(HandEntities, ClientDataCarriesEachFieldThatIsSet) {
    Start();
    struct Case {
        const char *label;
        void (*change)(entity_vars_t &);
        Bytes expect;  // without the five ammunition bytes and the weapon byte, all 0
    } cases[] = {
        {"view height and ideal pitch", [](entity_vars_t &v) { v.view_offset[2] = 30, v.ideal_pitch = -10; },
         {svc_clientdata, 0x03, 0x42, 30, 0xf6, 0, 0, 0, 0, 0, 0, 0}},
        {"punch and velocity interleave by axis",
         [](entity_vars_t &v) {
             v.view_offset[2] = 22;
             v.punch_angles[0] = 3;
             // Velocity is sent in 16ths, cut toward zero: 100 gives 6 and -40 gives -2, or 0xfe.
             // The z part is 0, so it has neither flag nor byte.
             VectorSet(v.velocity, 100, -40, 0);
         },
         {svc_clientdata, 0x64, 0x42, 3, 6, 0xfe, 0, 0, 0, 0, 0, 0, 0}},
        {"weapon frame, armour and water",
         [](entity_vars_t &v) {
             v.view_offset[2] = 22;
             v.weapon_frame = 2;
             v.armor_value = 50;
             // Water is a flag bit alone; no byte in the expected message belongs to it.
             v.water_level = 2;
         },
         {svc_clientdata, 0x00, 0x7a, 0, 0, 0, 0, 2, 50, 0, 0, 0}},
        {"weapon model", [](entity_vars_t &v) {
             v.view_offset[2] = 22;
             v.weapon_model = PR_SetEngineString("progs/player.mdl");
         },
         {svc_clientdata, 0x00, 0x42, 0, 0, 0, 0, uint8_t(SvEnv_SampleModelIndex(SAMPLE_PLAYER_MODEL)), 0, 0}},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.label);
        // Wipes the previous case's fields. It also clears the ground flag, which is why the
        // second flag byte here is based on 0x42 and not 0x46.
        ED_ClearEdict(viewer);
        t.change(viewer->v);
        Bytes expect = t.expect;
        Append(&expect, {0, 0, 0, 0, 0, 0});
        EXPECT_EQ(ClientData(viewer), expect);
    }
}

// The program names the view weapon: one it never precached ends the game,
// and the next level starts as usual.
TEST_F(HandEntities, AWeaponModelNotPrecachedEndsTheGame) {
    Start();
    viewer->v.weapon_model = PR_SetEngineString("progs/none.mdl");
    std::string out;
    // The error leaves ClientData before it can return, so the call runs inside a catcher, which
    // reports false. The lambda captures nothing; the entity reaches it through the void pointer.
    EXPECT_FALSE(SvLevel_Catch([](void *e) { ClientData(static_cast<edict_t *>(e)); }, viewer, &out));
    EXPECT_NE(out.find("Host_Error: SV_ModelIndex: model progs/none.mdl not precached\n"), std::string::npos) << out;
    EXPECT_FALSE(sv.active);
    EXPECT_TRUE(SvEnv_Spawn("start"));
}

TEST_F(HandEntities, DamageAndFixedAnglesGoOutOnceBeforeTheClientData) {
    Start();
    entity_vars_t &v = viewer->v;
    v.view_offset[2] = 22;
    v.damage_taken = 12;
    v.damage_saved = 3;
    edict_t *source = Entity(2, 64, 64, 32);
    // The damage is placed at the middle of the source's box: z is 32 + (0 + 16) / 2 = 40, while x
    // and y stay at 64.
    VectorSet(source->v.mins, -8, -8, 0);
    VectorSet(source->v.maxs, 8, 8, 16);
    v.damage_source = EDICT_TO_PROG(source);
    v.fix_angle = 1;
    VectorSet(v.angles, 0, 90, 0);
    Bytes out = ClientData(viewer);
    // Saved damage comes before taken damage, the reverse of the order in which they are set
    // above.
    Bytes expect = {svc_damage, 3, 12};
    Append(&expect, Coord(64));
    Append(&expect, Coord(64));
    Append(&expect, Coord(40));
    Append(&expect, {svc_setangle, 0, 64, 0, svc_clientdata});
    ASSERT_GE(out.size(), expect.size());
    // Only the start is compared, up to the client data's first byte; other tests cover the fields
    // behind it.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + long(expect.size())), expect);
    EXPECT_EQ(v.damage_taken, 0);
    EXPECT_EQ(v.damage_saved, 0);
    EXPECT_EQ(v.fix_angle, 0);
    EXPECT_EQ(ClientData(viewer)[0], svc_clientdata);
}

TEST_F(HandEntities, TheActiveWeaponIsTheBitOrItsNumber) {
    Start();
    struct Case {
        byte standard;
        float weapon;
        int expect;
    } cases[] = {{1, 8, 8}, {0, 8, 3}, {0, 4096 + 16, 4}, {0, 0, 0}};
    for (const Case &t : cases) {
        standard_korva = t.standard;
        ED_ClearEdict(viewer);
        viewer->v.view_offset[2] = 22;
        viewer->v.weapon = t.weapon;
        EXPECT_EQ(ClientData(viewer).back(), t.expect) << int(t.standard) << " " << t.weapon;
    }
    // The variable is global, so the tests that follow would otherwise see the last case's 0.
    standard_korva = 1;
}

// ---------------------------------------------- items2 (a hand-made level)

TEST(ClientItems, TheOptionalItemsFieldTakesTheHighBitsElseTheServerFlagsDo) {
    for (bool with_field : {false, true}) {
        SCOPED_TRACE(with_field);
        ProgsBuilder b;
        // The field has to be declared before the level is made from the builder, as the program's
        // entity layout comes from it.
        int items2 = with_field ? b.field("items2", PTYPE_FLOAT) : 0;
        SvLevel_Level(b);
        edict_t *e = EDICT_NUM(1);
        ED_ClearEdict(e);
        e->v.view_offset[2] = 22;
        e->v.items = 3;
        if (with_field) ED_FieldWord(e, items2)->_float = 5;
        pr_global_struct->server_flags = 2;
        Message m;
        sv_player = e;
        SV_WriteClientdataToMessage(e, &m.buf);
        // The items begin at byte 3, behind the message type and two flag bytes. That holds only
        // because the view height is the default and no other optional field is set.
        int32_t items = K_ReadLE32(m.buf.data + 3);
        EXPECT_EQ(items, with_field ? (3 | 5 << 23) : (3 | 2 << 28));
    }
}

// -------------------------------------------------- sounds and particles

struct SharedEvents : testing::Test {
    edict_t *ent = nullptr;
    void SetUp() override {
        ProgsBuilder b;
        SvLevel_Level(b);
        sv.sound_precache[0] = "";
        sv.sound_precache[1] = "a.wav";
        sv.sound_precache[2] = "b.wav";
        // Entity 3 is used without being allocated, so the count is raised to 4 to take it in.
        ent = EDICT_NUM(3);
        sv.num_edicts = 4;
        VectorSet(ent->v.origin, 10, 20, 30);
        VectorSet(ent->v.mins, -16, -16, -24);
        VectorSet(ent->v.maxs, 16, 16, 32);
    }
    Bytes Sound(int volume, float attenuation) {
        // Clears the shared datagram so that the result holds this sound alone.
        SZ_Clear(&sv.datagram);
        SV_StartSound(ent, 2, "b.wav", volume, attenuation);
        return Of(sv.datagram);
    }
};

TEST_F(SharedEvents, ASoundAtDefaultVolumeAndAttenuationHasNoOptionalBytes) {
    Bytes centre;
    Append(&centre, Coord(10));
    Append(&centre, Coord(20));
    Append(&centre, Coord(34));
    // The volume and attenuation bytes are present only when they differ from 255 and 1.
    // Attenuation is sent in 64ths, so 0.5 becomes 32, and the product is held at 255.
    struct Case {
        int volume;
        float attenuation;
        Bytes head;
    } cases[] = {
        {255, 1, {svc_sound, 0}},
        {128, 1, {svc_sound, SOUNDF_VOLUME, 128}},
        {255, 0.5f, {svc_sound, SOUNDF_ATTENUATION, 32}},
        {0, 4, {svc_sound, SOUNDF_VOLUME | SOUNDF_ATTENUATION, 0, 255}},  // 4 x 64 would wrap to 0
    };
    for (const Case &t : cases) {
        Bytes expect = t.head;
        Append(&expect, {26, 0, 2});  // entity 3 x 8 + channel 2, sound 2
        Append(&expect, centre);
        EXPECT_EQ(Sound(t.volume, t.attenuation), expect) << t.volume << " " << t.attenuation;
    }
}

TEST_F(SharedEvents, ASoundNotPrecachedIsReportedAndNotSent) {
    testing::internal::CaptureStdout();
    SV_StartSound(ent, 0, "c.wav", 255, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SV_StartSound: c.wav not precacheed\n");
    EXPECT_EQ(sv.datagram.cur_size, 0);
}

TEST_F(SharedEvents, OutOfRangeSoundsAreFatal) {
    EXPECT_EXIT(Sound(256, 1), testing::ExitedWithCode(1), "SV_StartSound: volume = 256");
    EXPECT_EXIT(Sound(255, 4.5f), testing::ExitedWithCode(1), "SV_StartSound: attenuation = 4.5");
    // The channel shares a short with the entity number, entity x 8 + channel, so 8 would run into
    // the number. The calls run in child processes, since each one ends its process.
    EXPECT_EXIT(SV_StartSound(ent, 8, "a.wav", 255, 1), testing::ExitedWithCode(1), "SV_StartSound: channel = 8");
}

TEST_F(SharedEvents, AParticleClampsItsDirection) {
    const float origin[3] = {1, 2, 3}, direction[3] = {1, -20, 0.5f};
    SV_StartParticle(origin, direction, 73, 255);
    Bytes expect = {svc_particle};
    for (float f : origin) Append(&expect, Coord(f));
    // The direction is sent in 16ths as signed bytes: 1 gives 16 and 0.5 gives 8, while -20 would
    // give -320 and is held at -128, or 0x80. The count goes before the colour.
    Append(&expect, {16, 0x80, 8, 255, 73});
    EXPECT_EQ(Of(sv.datagram), expect);
}

TEST_F(SharedEvents, ANearlyFullDatagramTakesNoMoreEvents) {
    const float v[3] = {0, 0, 0};
    // 1008 bytes is the last fill level at which an event is still taken. At 1009 the size must
    // stay the same, which shows that both the particle and the sound were refused.
    for (int filled : {1008, 1009}) {
        sv.datagram.cur_size = filled;
        SV_StartParticle(v, v, 0, 1);
        SV_StartSound(ent, 0, "a.wav", 255, 1);
        EXPECT_EQ(sv.datagram.cur_size > filled, filled == 1008) << filled;
    }
}

}  // namespace
