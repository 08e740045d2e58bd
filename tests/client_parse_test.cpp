// Server message parsing: the commands' effects on the client records, and a
// table of malformed messages that must end in their error, never a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host.h"
#include "support/client_env.h"

namespace {

// ------------------------------------------------------ malformed messages

struct BadMessage {
    // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
    // but letters, digits and underscores.
    const char *name;
    // Appends the bytes to an empty message. Nothing checks them on the way, so a row can stop in
    // the middle of an operand.
    std::function<void(ServerMessage &)> write;
    // Text that must appear somewhere in the output; it need not be the whole line.
    const char *error;
};

// An opcode with none of its operands.
void Truncated(ServerMessage &m, int opcode) { m.Byte(opcode); }

// The rows run on a level of two players, so player slots 0 and 1 are valid and 2 is the first one
// refused. Limits are tried at the first bad value and often at the top of the byte or with a
// negative number, which a check of the upper bound alone would let through. A message that ends
// inside an operand must end in "Bad server message".
const BadMessage bad_messages[] = {
    {"StatIndexAboveTable", [](ServerMessage &m) { m.Byte(svc_updatestat).Byte(32).Long(1); },
     "svc_updatestat: 32 is invalid"},
    {"StatIndexTopByte", [](ServerMessage &m) { m.Byte(svc_updatestat).Byte(255).Long(1); },
     "svc_updatestat: 255 is invalid"},
    {"StatIndexMissing", [](ServerMessage &m) { Truncated(m, svc_updatestat); },
     "CL_ParseServerMessage: Bad server message"},
    {"StatValueCut", [](ServerMessage &m) { m.Byte(svc_updatestat).Byte(3).Short(1); },
     "CL_ParseServerMessage: Bad server message"},
    {"WrongProtocol", [](ServerMessage &m) { m.Byte(svc_version).Long(14); },
     "CL_ParseServerMessage: Server is protocol 14 instead of 15"},
    {"ViewEntityNegative", [](ServerMessage &m) { m.Byte(svc_setview).Short(-1); },
     "CL_ParseServerMessage: svc_setview -1 is invalid"},
    {"ViewEntityBeyondPool", [](ServerMessage &m) { m.Byte(svc_setview).Short(600); },
     "CL_ParseServerMessage: svc_setview 600 is invalid"},
    {"LightStyle64", [](ServerMessage &m) { m.Byte(svc_lightstyle).Byte(64).String("m"); },
     "svc_lightstyle > MAX_LIGHTSTYLES"},
    {"LightStyleTopByte", [](ServerMessage &m) { m.Byte(svc_lightstyle).Byte(255).String("m"); },
     "svc_lightstyle > MAX_LIGHTSTYLES"},
    {"LightStyleMissing", [](ServerMessage &m) { Truncated(m, svc_lightstyle); },
     "CL_ParseServerMessage: Bad server message"},
    {"NameSlotAtMax", [](ServerMessage &m) { m.Byte(svc_updatename).Byte(2).String("x"); },
     "CL_ParseServerMessage: svc_updatename > MAX_SCOREBOARD"},
    {"NameSlotMissing", [](ServerMessage &m) { Truncated(m, svc_updatename); },
     "CL_ParseServerMessage: Bad server message"},
    {"FragsSlotTop", [](ServerMessage &m) { m.Byte(svc_updatefrags).Byte(255).Short(1); },
     "CL_ParseServerMessage: svc_updatefrags > MAX_SCOREBOARD"},
    {"ColorsSlotAtMax", [](ServerMessage &m) { m.Byte(svc_updatecolors).Byte(2).Byte(0); },
     "CL_ParseServerMessage: svc_updatecolors > MAX_SCOREBOARD"},
    {"ColorsValueMissing", [](ServerMessage &m) { m.Byte(svc_updatecolors).Byte(1); },
     "CL_ParseServerMessage: Bad server message"},
    {"BaselineNegative", [](ServerMessage &m) { m.Byte(svc_spawnbaseline).Short(-1); },
     "CL_EntityNum: -1 is an invalid number"},
    {"BaselineBeyondPool", [](ServerMessage &m) { m.Byte(svc_spawnbaseline).Short(600); },
     "CL_EntityNum: 600 is an invalid number"},
    {"BaselineCut", [](ServerMessage &m) { m.Byte(svc_spawnbaseline).Short(3).Byte(1).Byte(0); },
     "CL_ParseServerMessage: Bad server message"},
    {"UpdateEntityBeyondPool",
     [](ServerMessage &m) { m.Byte(EU_FAST_SIGNAL | EU_MORE_BITS).Byte(EU_LONG_ENTITY >> 8).Short(600); }, "CL_EntityNum: 600 is an invalid number"},
    {"UpdateEntityNegative",
     [](ServerMessage &m) { m.Byte(EU_FAST_SIGNAL | EU_MORE_BITS).Byte(EU_LONG_ENTITY >> 8).Short(-5); },
     "CL_EntityNum: -5 is an invalid number"},
    {"UpdateMoreBitsMissing", [](ServerMessage &m) { m.Byte(EU_FAST_SIGNAL | EU_MORE_BITS); },
     "CL_ParseServerMessage: Bad server message"},
    {"UpdateColourMapAboveClients",
     [](ServerMessage &m) { m.Byte(EU_FAST_SIGNAL | EU_MORE_BITS).Byte(EU_COLORMAP >> 8).Byte(1).Byte(3); }, "i >= cl.maxclients"},
    {"BaselineColourMapAboveClients",
     [](ServerMessage &m) {
         // A baseline for entity 1 with model 0, frame 0, colour map 3 and skin 0. Three is above
         // the two players, yet the baseline itself is accepted.
         m.Byte(svc_spawnbaseline).Short(1).Byte(0).Byte(0).Byte(3).Byte(0);
         // Origin and angle alternate axis by axis; they are not sent as two groups of three.
         for (int i = 0; i < 3; i++) m.Coord(0).Angle(0);
         // This update names no colour map and falls back on the baseline's 3, so the bad value is
         // found here.
         m.Byte(EU_FAST_SIGNAL).Byte(1);
     },
     "i >= cl.maxclients"},
    {"UpdateColourMapMissing",
     [](ServerMessage &m) { m.Byte(EU_FAST_SIGNAL | EU_MORE_BITS).Byte(EU_COLORMAP >> 8).Byte(1); },
     "CL_ParseServerMessage: Bad server message"},
    {"UpdateOriginCut", [](ServerMessage &m) { m.Byte(EU_FAST_SIGNAL | EU_ORIGIN_X).Byte(1).Byte(7); },
     "CL_ParseServerMessage: Bad server message"},
    {"OpcodeBad", [](ServerMessage &m) { m.Byte(svc_bad); },
     "CL_ParseServerMessage: Illegible server message"},
    {"OpcodeSpawnBinary", [](ServerMessage &m) { m.Byte(svc_spawnbinary); },
     "CL_ParseServerMessage: Illegible server message"},
    {"Opcode35", [](ServerMessage &m) { m.Byte(35); }, "CL_ParseServerMessage: Illegible server message"},
    {"Opcode127", [](ServerMessage &m) { m.Byte(127); }, "CL_ParseServerMessage: Illegible server message"},
    {"SignonRepeated", [](ServerMessage &m) { m.Byte(svc_signonnum).Byte(1).Byte(svc_signonnum).Byte(1); },
     "Received signon 1 when at 1"},
    {"SignonZero", [](ServerMessage &m) { m.Byte(svc_signonnum).Byte(0); }, "Received signon 0 when at 0"},
    {"SignonBeyondComplete", [](ServerMessage &m) { m.Byte(svc_signonnum).Byte(9); },
     "Received signon 9 when at 0"},
    {"SoundEntity601", [](ServerMessage &m) { m.Byte(svc_sound).Byte(0).Short(601 * 8).Byte(1).Coords(0, 0, 0); }, "CL_ParseStartSoundPacket: ent = 601"},
    {"SoundEntityNegative", [](ServerMessage &m) { m.Byte(svc_sound).Byte(0).Short(-8).Byte(1).Coords(0, 0, 0); }, "CL_ParseStartSoundPacket: ent = -1"},
    {"SoundCut", [](ServerMessage &m) { m.Byte(svc_sound).Byte(SOUNDF_VOLUME); },
     "CL_ParseServerMessage: Bad server message"},
    {"TempEntityType14", [](ServerMessage &m) { m.Byte(svc_temp_entity).Byte(14).Coords(0, 0, 0); },
     "CL_ParseTEnt: bad type"},
    {"TempEntityTypeMissing", [](ServerMessage &m) { Truncated(m, svc_temp_entity); },
     "CL_ParseServerMessage: Bad server message"},
    {"TempEntityPositionCut", [](ServerMessage &m) { m.Byte(svc_temp_entity).Byte(TENT_EXPLOSION).Short(0); }, "CL_ParseServerMessage: Bad server message"},
    {"StaticEntity129",
     [](ServerMessage &m) {
         // A record is the opcode, model, frame, colour map, skin and three pairs of coordinate
         // and angle. The first 128 fit and the next one is refused.
         for (int i = 0; i < 129; i++) m.Byte(svc_spawnstatic).Byte(0).Byte(0).Byte(0).Byte(0).Coord(0).Angle(0).Coord(0).Angle(0).Coord(0).Angle(0);
     }, "Too many static entities"},
    {"StaticSoundCut", [](ServerMessage &m) { m.Byte(svc_spawnstaticsound).Coords(0, 0, 0).Byte(1); },
     "CL_ParseServerMessage: Bad server message"},
    {"ClientDataCut", [](ServerMessage &m) { m.Byte(svc_clientdata).Short(CD_VIEW_HEIGHT).Char(22).Long(0); }, "CL_ParseServerMessage: Bad server message"},
    {"StringUnterminated", [](ServerMessage &m) { m.Byte(svc_print).Byte('h').Byte('i'); },
     "CL_ParseServerMessage: Bad server message"},
    {"TimeCut", [](ServerMessage &m) { m.Byte(svc_time).Short(0); },
     "CL_ParseServerMessage: Bad server message"},
    {"ServerInfoCutInList",
     [](ServerMessage &m) {
         // The model list starts with a single letter and no closing zero, so the string runs off
         // the end of the message.
         m.Byte(svc_serverinfo).Long(GAME_PROTOCOL_VERSION).Byte(1).Byte(0).String("t").Byte('m');
     }, "CL_ParseServerMessage: Bad server message"},
    {"ServerInfoCutAtMaxClients", [](ServerMessage &m) { m.Byte(svc_serverinfo).Long(GAME_PROTOCOL_VERSION); }, "CL_ParseServerMessage: Bad server message"},
    {"Disconnect", [](ServerMessage &m) { m.Byte(svc_disconnect); }, "Server disconnected"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadMessage. A failure then shows the row's name instead of a dump of its bytes.
void PrintTo(const BadMessage &c, std::ostream *os) { *os << c.name; }

class MalformedMessage : public testing::TestWithParam<BadMessage> {};

// Runs one row on a fresh level, checks that the game ended with the row's text, then parses a
// good message to show that the client still works.
TEST_P(MalformedMessage, EndsInItsError) {
    const BadMessage &c = GetParam();
    ClientEnv_Init();
    Cvar_Set("developer", "1");
    // Two players is the size the rows' slot and colour map numbers are chosen for.
    ClientEnv_NewLevel(2);
    // Marked connected so that the disconnected state checked below is a change made by the error.
    cls.conn_state = CONN_CONNECTED;
    // With the demo loop off, ending the game cannot lead on to a start demo.
    cls.demo_loop_index = -1;
    ServerMessage m;
    c.write(m);

    bool ended = false;
    std::string printed = ClientEnv_ParseCatching(m, &ended);
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find(c.error), std::string::npos) << printed;
    EXPECT_EQ(cls.conn_state, CONN_DISCONNECTED);

    // Only the game ended: the next level parses as any other.
    ClientEnv_NewLevel(2);
    ServerMessage next;
    next.Byte(svc_updatestat).Byte(STAT_TOTAL_SECRETS).Long(3);
    // The flag still holds true from the bad message, so the check below also relies on this call
    // setting it back to false.
    ClientEnv_ParseCatching(next, &ended);
    EXPECT_FALSE(ended);
    EXPECT_EQ(cl.stats[STAT_TOTAL_SECRETS], 3);
}

// The last argument names the tests after their rows, as in
// Client/MalformedMessage.EndsInItsError/StatZero for a row called StatZero, so one row can be run
// by a filter.
INSTANTIATE_TEST_SUITE_P(Client, MalformedMessage, testing::ValuesIn(bad_messages),
                         [](const testing::TestParamInfo<BadMessage> &info) { return std::string(info.param.name); });

// ------------------------------------------------------------- server info

TEST(ClientServerInfo, ResetsTheLevelAndCutsTheTitle) {
    ClientEnv_Init();
    Cvar_Set("developer", "1");
    // Leftovers of an earlier level, which the server info must clear.
    cl_light_styles[5].length = 3;
    cl.stats[STAT_HEALTH] = 50;
    std::string title(60, 't');
    ServerMessage m;
    std::string printed = ClientEnv_Parse(ClientEnv_ServerInfo(m, 4, {}, {}, title));

    EXPECT_NE(printed.find("Serverinfo packet received.\n"), std::string::npos);
    EXPECT_NE(printed.find("\n\n\x1d\x1e"), std::string::npos);
    // Of the 60 letters 39 are kept, with the text still ended by a zero.
    EXPECT_EQ(std::string(cl.level_title), title.substr(0, 39));
    EXPECT_EQ(cl.max_clients, 4);
    ASSERT_NE(cl.scoreboard, nullptr);
    EXPECT_EQ(cl.stats[STAT_HEALTH], 0);
    EXPECT_EQ(cl_light_styles[5].length, 0);
    // The free list is rebuilt as a chain through the whole pool. The head, the last link and the
    // null at the end are checked.
    EXPECT_EQ(cl.free_efrags, &cl_efrag_pool[0]);
    EXPECT_EQ(cl_efrag_pool[MAX_EFRAGS - 2].next_of_entity, &cl_efrag_pool[MAX_EFRAGS - 1]);
    EXPECT_EQ(cl_efrag_pool[MAX_EFRAGS - 1].next_of_entity, nullptr);
}

// A refused server info leaves no scoreboard and no players: the slot checks
// that follow must refuse every slot instead of reaching the missing board.
TEST(ClientServerInfo, BadMaxClientsLeavesNoScoreboard) {
    ClientEnv_Init();
    // The level before has four players and a scoreboard, so slot 0 would be valid if the refused
    // server info left them in place.
    ClientEnv_NewLevel(4);
    cls.conn_state = CONN_CONNECTED;
    ServerMessage m;
    // The count 17 is refused right after it is read, and the rest of the message goes on as
    // ordinary commands. The name update behind it is therefore parsed, and with a player count of
    // 0 even slot 0 is too high.
    m.Byte(svc_serverinfo).Long(GAME_PROTOCOL_VERSION).Byte(17);
    m.Byte(svc_updatename).Byte(0).String("x");
    bool ended = false;
    std::string printed = ClientEnv_ParseCatching(m, &ended);
    EXPECT_NE(printed.find("Bad maxclients (17) from server\n"), std::string::npos);
    EXPECT_NE(printed.find("svc_updatename > MAX_SCOREBOARD"), std::string::npos);
    EXPECT_TRUE(ended);
    EXPECT_EQ(cl.max_clients, 0);
    EXPECT_EQ(cl.scoreboard, nullptr);
}

TEST(ClientServerInfo, WrongProtocolIsPrintedAndParsingGoesOn) {
    ClientEnv_Init();
    ServerMessage m;
    // Parsing of the server info stops after the version, so the next byte must be a command
    // again. The view entity shows that reading went on at the right place.
    m.Byte(svc_serverinfo).Long(14).Byte(svc_setview).Short(3);
    std::string printed = ClientEnv_Parse(m);
    EXPECT_NE(printed.find("Server returned version 14, not 15"), std::string::npos);
    EXPECT_EQ(cl.view_entity, 3);
}

TEST(ClientServerInfo, TooManyModelNamesIsPrinted) {
    ClientEnv_Init();
    ServerMessage m;
    m.Byte(svc_serverinfo).Long(GAME_PROTOCOL_VERSION).Byte(1).Byte(0).String("t");
    // Model numbers start at 1, so the last name asks for number 256, one more than the list
    // takes.
    for (int i = 1; i <= 256; i++) m.String("progs/m" + std::to_string(i) + ".mdl");
    m.String("");
    m.String("");
    bool ended = false;
    std::string printed = ClientEnv_ParseCatching(m, &ended);
    EXPECT_NE(printed.find("Server sent too many model precaches\n"), std::string::npos);
    // The rest of the list is read as commands and found illegible.
    EXPECT_TRUE(ended);
}

TEST(ClientServerInfo, MissingModelIsPrinted) {
    ClientEnv_Init();
    ServerMessage m;
    // The call returns normally: a missing model is reported without ending the game, but the
    // level is left without a world.
    std::string printed = ClientEnv_Parse(ClientEnv_ServerInfo(m, 1, {"maps/none.bsp"}));
    EXPECT_NE(printed.find("Model maps/none.bsp not found\n"), std::string::npos);
    EXPECT_EQ(cl.world_model, nullptr);
}

// ----------------------------------------------------------- signon replies

// The clc_command strings queued in reliable_out.
std::vector<std::string> QueuedCommands() {
    // Splits the buffer into its commands so that a test can compare their texts in order.
    std::vector<std::string> out;
    const sizebuf_t &b = cls.reliable_out;
    for (int i = 0; i < b.cur_size;) {
        EXPECT_EQ(b.data[i], clc_command);
        // Relies on the zero that ends the text; this constructor does not know where the buffer
        // stops.
        std::string s(reinterpret_cast<const char *>(b.data + i + 1));
        out.push_back(s);
        // Steps over the opcode, the text and its zero: "prespawn" takes 8 + 2 bytes.
        i += 2 + int(s.size());
    }
    return out;
}

// Parses a message with this one stage. Stages must rise from call to call, since a repeated
// number ends the game.
std::string Signon(int stage) {
    ServerMessage m;
    return ClientEnv_Parse(m.Byte(svc_signonnum).Byte(stage));
}

TEST(ClientSignon, EachStageQueuesItsReply) {
    ClientEnv_Init();
    Cvar_Set("developer", "1");
    ClientEnv_NewLevel(1);
    Cvar_Set("_cl_name", "Rook");
    // The fraction is dropped, leaving 77, which is 4 * 16 + 13.
    Cvar_Set("_cl_color", "77.9");
    // Appended to the "spawn" command as it stands, including the trailing space.
    K_strcpy(cls.spawn_arguments, "a b ");

    std::string printed = Signon(1);
    EXPECT_NE(printed.find("CL_SignonReply: 1\n"), std::string::npos);
    EXPECT_EQ(QueuedCommands(), std::vector<std::string>{"prespawn"});

    // Empties the queue so that the next comparison sees the reply to one stage and nothing older.
    SZ_Clear(&cls.reliable_out);
    Signon(2);
    // 77 is shirt 4 and pants 13.
    EXPECT_EQ(QueuedCommands(), (std::vector<std::string>{"name \"Rook\"\n", "color 4 13\n", "spawn a b "}));

    SZ_Clear(&cls.reliable_out);
    Signon(3);
    EXPECT_EQ(QueuedCommands(), std::vector<std::string>{"begin"});
    EXPECT_EQ(cls.signon_stage, SIGNON_SPAWNED);

    // The first entity update completes the signon before it is read.
    SZ_Clear(&cls.reliable_out);
    cl.precached_models[1] = ClientEnv_Model("progs/p.mdl");
    ServerMessage update;
    printed = ClientEnv_Parse(ClientEnv_FastUpdate(update, {}));
    EXPECT_NE(printed.find("CL_SignonReply: 4\n"), std::string::npos);
    EXPECT_EQ(cls.signon_stage, SIGNON_COMPLETE);
    // Completing the signon has nothing to ask of the server, so no reply is queued.
    EXPECT_EQ(cls.reliable_out.cur_size, 0);
}

// A name or spawn text longer than the reliable buffer is cut to fit.
TEST(ClientSignon, LongNameAndSpawnTextAreCutToTheBuffer) {
    ClientEnv_Init();
    ClientEnv_NewLevel(1);
    Cvar_Set("_cl_name", std::string(3000, 'n').c_str());
    // Fills all but the last byte, which is left for the closing zero.
    memset(cls.spawn_arguments, 's', sizeof cls.spawn_arguments - 1);
    Signon(1);
    SZ_Clear(&cls.reliable_out);
    Signon(2);
    EXPECT_LE(cls.reliable_out.cur_size, CL_RELIABLE_SIZE);
    std::vector<std::string> cmds = QueuedCommands();
    // Three commands can still be told apart, so the cut text kept its closing zero; without it
    // QueuedCommands would read past the buffer.
    ASSERT_EQ(cmds.size(), 3u);
    // The name is cut to 31 letters already, so it is the spawn text that meets the end of the
    // buffer.
    EXPECT_EQ(cmds[0], "name \"" + std::string(31, 'n') + "\"\n");
    EXPECT_EQ(cmds[1], "color 0 0\n");
    EXPECT_EQ(cmds[2].substr(0, 7), "spawn s");
    // The cut wastes no room: the spawn command and its zero end exactly at the buffer's last
    // byte.
    EXPECT_EQ(cls.reliable_out.cur_size, CL_RELIABLE_SIZE);
}

// ------------------------------------------------------------------ entities

struct EntityFixture : testing::Test {
    model_t *player = nullptr, *rocket = nullptr;
    void SetUp() override {
        ClientEnv_Init();
        ClientEnv_NewLevel(2);
        // The one model here that asks for a random animation phase; the rocket does not, and the
        // tests compare the two.
        player = ClientEnv_Model("progs/player.mdl", MOD_ALIAS, 0, SYNC_RANDOM);
        rocket = ClientEnv_Model("progs/missile.mdl");
        // Updates name a model by its slot in this list: 1 is the player and 2 the rocket. The
        // slots above are left empty for the missing model test.
        cl.precached_models[1] = player;
        cl.precached_models[2] = rocket;
        // Gives the clock an earlier message, so the time 1.0 set by a test has one before it.
        ClientEnv_ServerTime(0.9);
    }
    // Parses one entity update at the current server time. Whether the entity counts as new
    // depends on the ClientEnv_ServerTime call made before it.
    void Update(const EntityUpdate &u) {
        ServerMessage m;
        ClientEnv_Parse(ClientEnv_FastUpdate(m, u));
    }
};

TEST_F(EntityFixture, AnEntityNewToTheMessagesSnaps) {
    ClientEnv_ServerTime(1.0);
    // Entity 3 with model 2, an origin and a yaw of 90.
    Update({3, 2, {10, 20, 30}, 90});
    client_entity_t *e = &cl_entities[3];
    // The pool grew to take in number 3, so it now holds 0 to 3.
    EXPECT_EQ(cl.entity_count, 4);
    EXPECT_EQ(e->model, rocket);
    EXPECT_EQ(e->snap_next, 1);
    EXPECT_FLOAT_EQ(e->origin[0], 10);
    // The older half of the history gets the new origin too. Left at zero, it would make the
    // entity slide in from the middle of the map.
    EXPECT_FLOAT_EQ(e->message_origins[1][2], 30);
    EXPECT_FLOAT_EQ(e->angles[1], 90);
    EXPECT_EQ(e->anim_phase, 0);
    EXPECT_EQ(e->colour_map, ClientEnv_ColourMap());
    // Entities up to the number got the video colour map.
    EXPECT_EQ(cl_entities[2].colour_map, ClientEnv_ColourMap());

    // In the next message it only shifts its history.
    e->snap_next = 0;
    // The entity was also in the message before this one, so it is no longer new: the old origin
    // 10 moves to slot 1 and 12 goes into slot 0.
    ClientEnv_ServerTime(1.1);
    Update({3, 2, {12, 20, 30}, 90});
    EXPECT_EQ(e->snap_next, 0);
    EXPECT_FLOAT_EQ(e->message_origins[0][0], 12);
    EXPECT_FLOAT_EQ(e->message_origins[1][0], 10);
    // The shown origin stays at 10, because parsing an ordinary update fills the history and
    // leaves the moving to later code.
    EXPECT_FLOAT_EQ(e->origin[0], 10);

    // No lerp still shifts the history.
    ClientEnv_ServerTime(1.2);
    EntityUpdate u{3, 2, {14, 20, 30}, 90};
    // The flag forces a snap although the entity was in the last message. The history is shifted
    // first, so slot 1 holds 12 and not 14.
    u.no_lerp = true;
    Update(u);
    EXPECT_EQ(e->snap_next, 1);
    EXPECT_FLOAT_EQ(e->message_origins[1][0], 12);
    EXPECT_FLOAT_EQ(e->message_origins[0][0], 14);
}

TEST_F(EntityFixture, AnEmptyPrecacheSlotSnapsAndLeavesNoModel) {
    ClientEnv_ServerTime(1.0);
    Update({4, 2, {0, 0, 0}});
    // Cleared by hand, so that a snap found below must come from the second update.
    cl_entities[4].snap_next = 0;
    ClientEnv_ServerTime(1.1);
    // Slot 9 has no model. The entity was in the message before, so it would normally be left at
    // 0; losing its model makes it take the new origin at once.
    Update({4, 9, {50, 0, 0}});
    EXPECT_EQ(cl_entities[4].model, nullptr);
    EXPECT_EQ(cl_entities[4].snap_next, 1);
    EXPECT_FLOAT_EQ(cl_entities[4].origin[0], 50);
}

TEST_F(EntityFixture, PlayerColourMapAndRandomPhase) {
    ClientEnv_ServerTime(1.0);
    EntityUpdate u{2, 1, {0, 0, 0}};
    // Colour maps count players from 1, so 2 selects scoreboard entry 1; 0 means the common colour
    // map.
    u.colormap = 2;
    Update(u);
    EXPECT_EQ(cl_entities[2].colour_map, cl.scoreboard[1].translation[0]);
    // The phase is random, so its range is all that can be checked.
    EXPECT_GE(cl_entities[2].anim_phase, 0.0f);
    EXPECT_LE(cl_entities[2].anim_phase, 1.0f);
    u.colormap = 0;
    Update(u);
    EXPECT_EQ(cl_entities[2].colour_map, ClientEnv_ColourMap());
}

TEST_F(EntityFixture, BaselineFillsWhatAnUpdateLeavesOut) {
    ServerMessage m;
    // Entity 7 with model 2, frame 3, colour map 0 and skin 1. The line below adds origin and
    // angle in turn for each axis.
    m.Byte(svc_spawnbaseline).Short(7).Byte(2).Byte(3).Byte(0).Byte(1);
    m.Coord(100).Angle(0).Coord(200).Angle(45).Coord(-300).Angle(0);
    ClientEnv_Parse(m);
    ClientEnv_ServerTime(1.0);
    ServerMessage u;
    // The one field sent is x = 5. The model, frame, skin, yaw and the other two coordinates must
    // come from the baseline.
    ClientEnv_Parse(u.Byte(EU_FAST_SIGNAL | EU_ORIGIN_X).Byte(7).Coord(5));
    client_entity_t *e = &cl_entities[7];
    EXPECT_EQ(e->model, rocket);
    EXPECT_EQ(e->frame, 3);
    EXPECT_EQ(e->skin, 1);
    EXPECT_EQ(e->effects, 0);
    EXPECT_FLOAT_EQ(e->origin[0], 5);
    EXPECT_FLOAT_EQ(e->origin[1], 200);
    EXPECT_FLOAT_EQ(e->origin[2], -300);
    EXPECT_FLOAT_EQ(e->angles[1], 45);
}

TEST_F(EntityFixture, StaticEntityTakesItsBaseline) {
    ServerMessage m;
    // The same record as a baseline but without an entity number: a static entity takes the next
    // place in a table of its own.
    m.Byte(svc_spawnstatic).Byte(2).Byte(1).Byte(0).Byte(0).Coord(8).Angle(0).Coord(16).Angle(90).Coord(24).Angle(0);
    ClientEnv_Parse(m);
    EXPECT_EQ(cl.static_count, 1);
    EXPECT_EQ(cl_static_entities[0].model, rocket);
    EXPECT_EQ(cl_static_entities[0].frame, 1);
    EXPECT_FLOAT_EQ(cl_static_entities[0].origin[2], 24);
    EXPECT_FLOAT_EQ(cl_static_entities[0].angles[1], 90);
}

// --------------------------------------------------------------- client data

TEST(ClientData, DefaultsAndPickupTimes) {
    ClientEnv_Init();
    ClientEnv_NewLevel(1);
    // The time written for items picked up in the first message.
    cl.client_time = 3;
    // The message carries no weapon frame, so the old 7 must fall back to 0.
    cl.stats[STAT_WEAPON_FRAME] = 7;
    ServerMessage m;
    int bits = CD_ITEMS | CD_WEAPON_MODEL | CD_ON_GROUND | CD_VELOCITY_X | CD_PUNCH_YAW;
    // Optional fields go axis by axis, so the x velocity 10 comes before the yaw punch -2. The
    // items 0x11 are bits 0 and 4; then follow the weapon model, the health and the current ammo.
    m.Byte(svc_clientdata).Short(bits).Char(10).Char(-2).Long(0x11).Byte(5).Short(90).Byte(8);
    // Four ammo counts, ending with the 4 cells, and the active weapon.
    m.Byte(1).Byte(2).Byte(3).Byte(4).Byte(2);
    ClientEnv_Parse(m);
    // The view height was not sent, so its default of 22 applies.
    EXPECT_FLOAT_EQ(cl.view_height, 22);
    EXPECT_FLOAT_EQ(cl.ideal_pitch, 0);
    EXPECT_FLOAT_EQ(cl.punch_angles[1], -2);
    // Velocity is sent in steps of 16, so 10 means 160.
    EXPECT_FLOAT_EQ(cl.message_velocities[0][0], 160);
    EXPECT_EQ(cl.on_ground, 1);
    EXPECT_EQ(cl.in_water, 0);
    EXPECT_EQ(cl.stats[STAT_WEAPON_FRAME], 0);
    EXPECT_EQ(cl.stats[STAT_WEAPON_MODEL], 5);
    EXPECT_EQ(cl.stats[STAT_HEALTH], 90);
    EXPECT_EQ(cl.stats[STAT_CELLS], 4);
    // The standard game sends the weapon's item bit itself.
    EXPECT_EQ(cl.stats[STAT_ACTIVE_WEAPON], 2);
    EXPECT_FLOAT_EQ(cl.item_pickup_times[0], 3);
    EXPECT_FLOAT_EQ(cl.item_pickup_times[4], 3);

    // A bit already set keeps its time; a new one gets the new time.
    cl.client_time = 5;
    ServerMessage again;
    // 0x13 is 0x11 with bit 1 added, so item 1 is the single new one.
    again.Byte(svc_clientdata).Short(CD_ITEMS | CD_WEAPON_MODEL).Long(0x13).Byte(5).Short(90).Byte(8);
    again.Byte(1).Byte(2).Byte(3).Byte(4).Byte(2);
    ClientEnv_Parse(again);
    EXPECT_FLOAT_EQ(cl.item_pickup_times[0], 3);
    EXPECT_FLOAT_EQ(cl.item_pickup_times[1], 5);
    EXPECT_EQ(cl.on_ground, 0);
    // The older velocity moved to slot 1, and the one left out of this message counts as 0.
    EXPECT_FLOAT_EQ(cl.message_velocities[1][0], 160);
    EXPECT_FLOAT_EQ(cl.message_velocities[0][0], 0);
}


// Without the standard game the byte is a bit number; one beyond the item
// bits names no weapon instead of shifting past the int.
TEST(ClientData, MissionPackWeaponNumbers) {
    ClientEnv_Init();
    ClientEnv_NewLevel(1);
    // Switches to the rule for games other than the standard one, where the last byte of the
    // client data is a bit number.
    standard_korva = 0;
    ServerMessage first;
    first.Byte(svc_clientdata).Short(CD_ITEMS | CD_WEAPON_MODEL).Long(0).Byte(0).Short(100).Byte(0);
    // The closing 5 names bit 5, so the stored weapon is 32.
    first.Byte(0).Byte(0).Byte(0).Byte(0).Byte(5);
    ClientEnv_Parse(first);
    EXPECT_EQ(cl.stats[STAT_ACTIVE_WEAPON], 1 << 5);
    ServerMessage m;
    m.Byte(svc_clientdata).Short(CD_ITEMS | CD_WEAPON_MODEL).Long(0).Byte(0).Short(100).Byte(0);
    // There is no bit 40 in an int. The result must be 0, which also shows that the 32 from the
    // first message was replaced.
    m.Byte(0).Byte(0).Byte(0).Byte(0).Byte(40);
    ClientEnv_Parse(m);
    EXPECT_EQ(cl.stats[STAT_ACTIVE_WEAPON], 0);
}

// --------------------------------------------------- scoreboard and styles

TEST(ClientScoreboard, ColoursBuildTheTranslation) {
    ClientEnv_Init();
    ClientEnv_NewLevel(2);
    ServerMessage m;
    m.Byte(svc_updatename).Byte(1).String(std::string(40, 'a'));
    m.Byte(svc_updatefrags).Byte(1).Short(-3);
    // The high half is the shirt, 15, and the low half the pants, 3. Their colours start at 15 *
    // 16 = 240 and 3 * 16 = 48.
    m.Byte(svc_updatecolors).Byte(1).Byte(0xF3);
    ClientEnv_Parse(m);

    const scoreboard_entry_t &e = cl.scoreboard[1];
    EXPECT_EQ(std::string(e.name), std::string(31, 'a'));
    EXPECT_EQ(e.frags, -3);
    EXPECT_EQ(e.colors, 0xF3);
    const uint8_t *map = ClientEnv_ColourMap();
    // The first, a middle and the last of the 64 brightness rows, so a translation that stops
    // early is noticed.
    for (int row : {0, 31, 63}) {
        // Shirt colours replace entries 16 to 31 and pants colours 96 to 111. For the shirt, entry
        // 16 takes colour 255 and entry 31 takes 240.
        for (int j = 0; j < 16; j++) {
            // Shirt 240 and up runs backwards, pants 48 forwards.
            EXPECT_EQ(e.translation[row][16 + j], map[row * 256 + 240 + 15 - j]);
            EXPECT_EQ(e.translation[row][96 + j], map[row * 256 + 48 + j]);
        }
        // The entries next to the replaced ranges keep their own colours, which catches a copy
        // that runs one too far.
        EXPECT_EQ(e.translation[row][15], map[row * 256 + 15]);
        EXPECT_EQ(e.translation[row][32], map[row * 256 + 32]);
        EXPECT_EQ(e.translation[row][112], map[row * 256 + 112]);
    }
}

TEST(ClientLightStyle, LongPatternIsCut) {
    ClientEnv_Init();
    ClientEnv_NewLevel(1);
    ServerMessage m;
    // Style 63 is the highest valid number, so the cut pattern is also written at the very end of
    // the table.
    ClientEnv_Parse(m.Byte(svc_lightstyle).Byte(63).String(std::string(100, 'z')));
    EXPECT_EQ(cl_light_styles[63].length, 63);
    EXPECT_EQ(std::string(cl_light_styles[63].pattern), std::string(63, 'z'));
}

// -------------------------------------------------------------- other ops

TEST(ClientParse, ShowNetTracesEveryCommand) {
    ClientEnv_Init();
    ClientEnv_NewLevel(1);
    Cvar_Set("cl_shownet", "2");
    ServerMessage m;
    // The illegible third opcode ends the message, and it is not traced before the error.
    m.Byte(svc_nop).Byte(svc_time).Float(2.5f).Byte(svc_spawnbinary);
    bool ended = false;
    std::string printed = ClientEnv_ParseCatching(m, &ended);
    // The number before a name is the offset of its opcode. The text is cut at the error, whose
    // wording has tests of its own.
    EXPECT_EQ(printed.substr(0, printed.find("Host_Error")),
              "------------------\n  0:svc_nop\n  1:svc_time\n");
    EXPECT_TRUE(ended);

    ServerMessage ok;
    ok.Byte(svc_killedmonster).Byte(svc_foundsecret).Byte(svc_foundsecret);
    printed = ClientEnv_Parse(ok);
    // The closing line shows the number of bytes read less one, so it repeats the 2 of the last
    // command.
    EXPECT_EQ(printed, "------------------\n  0:svc_killedmonster\n  1:svc_foundsecret\n  2:svc_foundsecret\n"
                       "  2:END OF MESSAGE\n");
    EXPECT_EQ(cl.stats[STAT_KILLED_MONSTERS], 1);
    EXPECT_EQ(cl.stats[STAT_FOUND_SECRETS], 2);

    Cvar_Set("cl_shownet", "1");
    // At level 1 the trace is just the size of the message. Parsing it again adds to the kill and
    // secret counts, so they are checked before this.
    EXPECT_EQ(ClientEnv_Parse(ok), "3 ");
}

TEST(ClientParse, TimeAnglesPauseAndIntermission) {
    ClientEnv_Init();
    ClientEnv_NewLevel(1);
    // The finale stores the level time as a whole number, cutting 12.7 to 12.
    cl.client_time = 12.7;
    ServerMessage m;
    // Two times in one message shift the history twice, so the earlier 1.5 ends up in slot 1.
    m.Byte(svc_time).Float(1.5f).Byte(svc_time).Float(1.75f);
    // Both angles are whole steps of the byte encoding, 64 and -32, so they come back exactly.
    m.Byte(svc_setangle).Angle(90).Angle(-45).Angle(0);
    m.Byte(svc_setpause).Byte(1);
    m.Byte(svc_stufftext).String("echo hi\n");
    m.Byte(svc_print).String("printed\n");
    m.Byte(svc_finale).String("the end");
    std::string printed = ClientEnv_Parse(m);
    EXPECT_DOUBLE_EQ(cl.message_times[0], 1.75);
    EXPECT_DOUBLE_EQ(cl.message_times[1], 1.5);
    EXPECT_FLOAT_EQ(cl.view_angles[0], 90);
    EXPECT_FLOAT_EQ(cl.view_angles[1], -45);
    EXPECT_EQ(cl.paused, 1);
    EXPECT_EQ(cl.intermission_mode, IM_FINALE);
    EXPECT_EQ(cl.completed_time, 12);
    // The echo command was queued and not run during parsing, so its text is absent.
    EXPECT_EQ(printed, "printed\n");
}

// Sounds from every entity the pool can name, and 600, are accepted.
TEST(ClientParse, SoundFromEntity600IsAccepted) {
    ClientEnv_Init();
    ClientEnv_NewLevel(1);
    ServerMessage m;
    // Volume and attenuation come first because their bits are set. The short packs the entity and
    // the channel: 600 * 8 + 7 is entity 600 on channel 7.
    m.Byte(svc_sound).Byte(SOUNDF_VOLUME | SOUNDF_ATTENUATION).Byte(128).Byte(64).Short(600 * 8 + 7).Byte(3);
    m.Coords(1, 2, 3).Byte(svc_stopsound).Short(600 * 8);
    // Starts as true, so the check passes only if the parse itself reports that the game went on.
    bool ended = true;
    ClientEnv_ParseCatching(m, &ended);
    EXPECT_FALSE(ended);
}

}  // namespace
