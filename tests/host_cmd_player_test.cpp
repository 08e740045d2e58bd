// Player commands: local forwarding, the client side of name, colour, chat,
// suicide, pause, ping, kick, the cheats and "give".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host.h"
#include "net/net.h"
#include "server/protocol.h"
#include "server/server.h"
#include "support/host_env.h"

namespace {

// A program with the functions the commands run (suicide records who asked)
// and, when asked for, the mission pack's extra ammunition fields.
struct PlayerProgram {
    ProgsBuilder b;
    // Offset of the global that ClientKill fills, to be read with G_INT after the command has run.
    int killer;
    explicit PlayerProgram(bool mission_fields = false) {
        killer = b.global("killer", PTYPE_ENTITY);
        int kill = b.begin_function("ClientKill");
        // The whole body is this one copy of self into killer, so the test can tell which player
        // the server ran it for.
        b.op(OP_STORE_ENT, PR_GLOBAL_WORD(self_entity), killer);
        b.end_function();
        b.entry(PR_GLOBAL_WORD(client_kill_fn), kill);
        // An empty function: dropping a client then has something to call that changes nothing.
        b.entry(PR_GLOBAL_WORD(client_disconnect_fn), b.begin_function("ClientDisconnect"));
        b.end_function();
        if (mission_fields)
            for (const char *name : {"ammo_shells1", "ammo_nails1", "ammo_lava_nails", "ammo_rockets1",
                                     "ammo_multi_rockets", "ammo_cells1", "ammo_plasma"})
                b.field(name, PTYPE_FLOAT);
    }
};

// Three spawned players in a level of four slots.
void ThreePlayers(const PlayerProgram &program = PlayerProgram()) {
    // The fourth slot stays free, so tests can aim at a slot that exists but holds nobody.
    HostEnv_Level(program.b, 4);
    HostEnv_Occupy(0, "alice");
    HostEnv_Occupy(1, "Bob");
    HostEnv_Occupy(2, "carol");
}

std::string Datagram() {
    // Built with an explicit length, because the messages are binary and may contain zero bytes
    // that would end a C string.
    return std::string(reinterpret_cast<const char *>(sv.reliable_datagram.data), size_t(sv.reliable_datagram.cur_size));
}

// Reading a slot's prints also empties them, so reading and dropping the result leaves all slots
// blank for the next step.
void ClearPrints() {
    for (int slot = 0; slot < svs.maxclients; slot++) HostEnv_Prints(slot);
}

entity_vars_t *Player(int slot) { return &svs.clients[slot].edict->v; }

// ------------------------------------------------------------ forwarding

TEST(HostPlayerLocal, TypedCommandsAreForwardedToTheServer) {
    HostEnv_Level(PlayerProgram().b);
    HostEnv_Occupy(0, "local");
    HostEnv_ConnectClient();
    HostEnv_Run("god\nkill\nsay \"hi there\"\ngive s 5\nping\n");
    // Each forwarded command starts with a bar here. A command without arguments is sent with a
    // space and a newline after it, while one with arguments is sent as typed, quotes included and
    // without a newline.
    EXPECT_EQ(HostEnv_Forwarded(), "|god \n|kill \n|say \"hi there\"|give s 5|ping \n");
    // The player's state is untouched because the commands were only written to the connection and
    // no server has read them yet.
    EXPECT_EQ(Player(0)->flags, 0);
    EXPECT_EQ(Player(0)->ammo_shells, 0);
    EXPECT_TRUE(HostEnv_Prints(0).empty());
}

// ------------------------------------------------------------ name

TEST(HostName, LocalNameIsCutTo15AndForwardedOnlyWhenItChanges) {
    HostEnv_Init();
    EXPECT_EQ(HostEnv_Run("name\n"), "\"name\" is \"player\"\n");
    HostEnv_ConnectClient();
    HostEnv_Run("name abcdefghijklmnopqrst\n");
    EXPECT_STREQ(Cvar_VariableString("_cl_name"), "abcdefghijklmno");
    // The local name is cut to 15 characters, but the server is sent all 20 as typed.
    EXPECT_EQ(HostEnv_Forwarded(), "|name abcdefghijklmnopqrst");
    HostEnv_ConnectClient();
    // This is already the stored name, so nothing is forwarded.
    HostEnv_Run("name abcdefghijklmno\n");
    EXPECT_EQ(HostEnv_Forwarded(), "");
    HostEnv_Run("name two words\n");
    EXPECT_STREQ(Cvar_VariableString("_cl_name"), "two words");
}

TEST(HostName, AClientRenamesItsSlotAndEveryoneIsTold) {
    ThreePlayers();
    EXPECT_EQ(HostEnv_ClientCommand(1, "name \"}{x\""), "Bob renamed to }{x\n");
    EXPECT_STREQ(svs.clients[1].name, "}{x");
    EXPECT_STREQ(PR_GetString(Player(1)->player_name), "}{x");
    // The message is its type byte, the slot number and the name with its closing zero. The zero
    // is added as a one-character string, because a literal would stop before it.
    EXPECT_EQ(Datagram(), (std::string{char(svc_updatename), 1} + "}{x" + std::string(1, 0)));

    // Taking over the placeholder name is not announced, and neither is the second call, which
    // changes nothing.
    K_strcpy(svs.clients[2].name, "unconnected");
    EXPECT_EQ(HostEnv_ClientCommand(2, "name carol"), "");
    EXPECT_EQ(HostEnv_ClientCommand(2, "name carol"), "");
}

// ------------------------------------------------------------ colour

struct ColorCase {
    const char *words;
    // Both colours in one number, the first times 16 plus the second.
    int colour;
};

class HostColor : public testing::TestWithParam<ColorCase> {};

// Each number keeps its low four bits and is then capped at 13: 14 gives 13, 17 gives 1, -1 gives
// 15 and so 13, and 200 gives 8. A single number counts for both colours. The team is the second
// colour plus one, so "3 5" puts the player in team 6.
TEST_P(HostColor, LocalAndClientColoursAreTakenModSixteenAndCappedAt13) {
    ThreePlayers();
    HostEnv_Run(std::string("color ") + GetParam().words + "\n");
    EXPECT_EQ(Cvar_VariableValue("_cl_color"), GetParam().colour);

    HostEnv_ClientCommand(1, std::string("color ") + GetParam().words);
    EXPECT_EQ(svs.clients[1].colors, GetParam().colour);
    EXPECT_EQ(Player(1)->team, (GetParam().colour & 15) + 1);
    EXPECT_EQ(Datagram(), (std::string{char(svc_updatecolors), 1, char(GetParam().colour)}));
}

INSTANTIATE_TEST_SUITE_P(Table, HostColor,
                         testing::Values(ColorCase{"14", 13 * 16 + 13}, ColorCase{"17", 1 * 16 + 1},
                                         ColorCase{"3 5", 3 * 16 + 5}, ColorCase{"-1", 13 * 16 + 13},
                                         ColorCase{"-14 -16", 2 * 16 + 0}, ColorCase{"0 13", 13},
                                         ColorCase{"12 200", 12 * 16 + 8}));

TEST(HostColorShow, OneWordShowsTheColoursAndTheUsage) {
    HostEnv_Init();
    // 53 is 3 * 16 + 5, hence the "3 5" below.
    Cvar_SetValue("_cl_color", 53);
    EXPECT_EQ(HostEnv_Run("color\n"), "\"color\" is \"3 5\"\ncolor <0-13> [0-13]\n");
}

// ------------------------------------------------------------ chat

TEST(HostSay, QuotedTextReachesEverySpawnedPlayer) {
    ThreePlayers();
    // Still connected but no longer spawned, so carol must hear nothing.
    svs.clients[2].spawned = 0;
    std::string console = HostEnv_ClientCommand(0, "say \"hello all\"");
    EXPECT_EQ(console, "alice: hello all\n");
    // The players' copy starts with a byte of value 1 that the console line lacks. It is written
    // in octal, which ends after three digits; a hex escape would also swallow the a of alice.
    for (int slot : {0, 1}) EXPECT_EQ(HostEnv_Prints(slot), std::vector<std::string>{"\001alice: hello all\n"});
    EXPECT_TRUE(HostEnv_Prints(2).empty());
}

TEST(HostSay, LongTextIsCutSoTheLineFitsSixtyFourBytes) {
    ThreePlayers();
    std::string text(80, 't');
    HostEnv_ClientCommand(0, "say " + text);
    std::vector<std::string> prints = HostEnv_Prints(1);
    ASSERT_EQ(prints.size(), 1u);
    // The start byte and "alice: " take 8 bytes, so 54 letters fit before the newline. That makes
    // 63 bytes, and the closing zero fills the 64.
    EXPECT_EQ(prints[0], "\001alice: " + std::string(62 - 8, 't') + "\n");
    EXPECT_EQ(prints[0].size(), 63u);
}

TEST(HostSay, ADedicatedServerSpeaksUnderItsHostNameHoweverLong) {
    ThreePlayers();
    cls.conn_state = CONN_DEDICATED;
    Cvar_Set("hostname", "box");
    EXPECT_EQ(HostEnv_Run("say_team ready\n"), "<box> ready\n");
    // With teamplay off, say_team goes to everyone, so slot 2 hears it too.
    EXPECT_EQ(HostEnv_Prints(2), std::vector<std::string>{"\001<box> ready\n"});

    Cvar_Set("hostname", std::string(100, 'h').c_str());
    ClearPrints();
    HostEnv_Run("say ready\n");
    std::vector<std::string> prints = HostEnv_Prints(0);
    ASSERT_EQ(prints.size(), 1u);
    // The long host name uses up the line: the start byte, the bracket and 60 letters make 62
    // bytes, then the newline. The closing bracket and the text itself are lost.
    EXPECT_EQ(prints[0], "\001<" + std::string(60, 'h') + "\n");
}

TEST(HostSay, SayTeamReachesOnlyTheTeamWhenTeamplayIsOn) {
    ThreePlayers();
    Player(0)->team = 3;
    Player(1)->team = 3;
    Player(2)->team = 5;
    HostEnv_ClientCommand(0, "say_team go");
    // Teamplay is still off here, so even the player of team 5 gets the line. Only the setting
    // changes before the second half, which shows that the team numbers alone do not limit it.
    EXPECT_EQ(HostEnv_Prints(2).size(), 1u);

    Cvar_SetValue("teamplay", 1);
    ClearPrints();
    HostEnv_ClientCommand(0, "say_team go");
    EXPECT_EQ(HostEnv_Prints(0).size(), 1u);
    EXPECT_EQ(HostEnv_Prints(1).size(), 1u);
    EXPECT_TRUE(HostEnv_Prints(2).empty());
}

TEST(HostSay, OneWordSaysNothing) {
    ThreePlayers();
    EXPECT_EQ(HostEnv_ClientCommand(0, "say"), "");
    EXPECT_TRUE(HostEnv_Prints(1).empty());
}

TEST(HostTell, OnlyTheNamedPlayerHearsIt) {
    ThreePlayers();
    EXPECT_EQ(HostEnv_ClientCommand(0, "tell bob meet me"), "");
    // The name matches whatever its case. The text keeps the name it was addressed to and has no
    // start byte, unlike say.
    EXPECT_EQ(HostEnv_Prints(1), std::vector<std::string>{"alice: bob meet me\n"});
    EXPECT_TRUE(HostEnv_Prints(0).empty());
    EXPECT_TRUE(HostEnv_Prints(2).empty());

    // The reads above emptied the slots, so anything found now would come from these two: a name
    // that nobody has, and a name without a text.
    HostEnv_ClientCommand(0, "tell nobody hello");
    HostEnv_ClientCommand(0, "tell bob");
    for (int slot : {0, 1, 2}) EXPECT_TRUE(HostEnv_Prints(slot).empty());
}

// ------------------------------------------------------------ kill, pause, ping

TEST(HostKill, AliveRunsTheSuicideDeadIsRefused) {
    PlayerProgram program;
    ThreePlayers(program);
    Player(1)->health = 100;
    HostEnv_ClientCommand(1, "kill");
    // Killer holds the asking player's entity, which shows that self was set before the function
    // ran.
    EXPECT_EQ(G_INT(program.killer), EDICT_TO_PROG(svs.clients[1].edict));

    // Zero health already counts as dead.
    Player(2)->health = 0;
    HostEnv_ClientCommand(2, "kill");
    EXPECT_EQ(HostEnv_Prints(2), std::vector<std::string>{"Can't suicide -- allready dead!\n"});
}

TEST(HostPause, TogglesAndTellsEveryoneUnlessNotPausable) {
    ThreePlayers();
    HostEnv_ClientCommand(1, "pause");
    EXPECT_EQ(sv.paused, 1);
    EXPECT_EQ(HostEnv_Prints(0), std::vector<std::string>{"Bob paused the game\n"});
    // Read before the second pause, which would add its own message to the same buffer.
    EXPECT_EQ(Datagram(), (std::string{char(svc_setpause), 1}));
    HostEnv_ClientCommand(0, "pause");
    EXPECT_EQ(sv.paused, 0);
    // Slot 2 was not read in between, so both lines are there in order.
    EXPECT_EQ(HostEnv_Prints(2), (std::vector<std::string>{"Bob paused the game\n", "alice unpaused the game\n"}));

    // Refusal leaves the pause state alone and answers the player who asked.
    Cvar_SetValue("pausable", 0);
    ClearPrints();
    HostEnv_ClientCommand(0, "pause");
    EXPECT_EQ(sv.paused, 0);
    EXPECT_EQ(HostEnv_Prints(0), std::vector<std::string>{"Pause not allowed.\n"});
}

TEST(HostPing, MeanOfTheSamplesInMilliseconds) {
    ThreePlayers();
    for (float &sample : svs.clients[1].ping_times) sample = 0.05f;
    // The mean covers all 16 samples, including those never set: 0.16 / 16 is 0.01 seconds, so
    // carol shows 10. Bob has 0.05 in every sample and shows 50, alice has none and shows 0.
    svs.clients[2].ping_times[0] = 0.16f;
    HostEnv_ClientCommand(0, "ping");
    EXPECT_EQ(HostEnv_Prints(0), (std::vector<std::string>{"Client ping times:\n", "   0 alice\n", "  50 Bob\n",
                                                           "  10 carol\n"}));
}

// ------------------------------------------------------------ kick

TEST(HostKick, ByNumberWithAMessage) {
    ThreePlayers();
    // Numbers count from one, so 2 is slot 1, Bob. The spaces inside the message are kept as
    // typed.
    HostEnv_ClientCommand(0, "kick # 2 go   away");
    EXPECT_FALSE(svs.clients[1].active);
    // The kicked slot's message still holds what it was told.
    EXPECT_EQ(HostEnv_Prints(1), std::vector<std::string>{"Kicked by alice: go   away\n"});
    EXPECT_TRUE(svs.clients[2].active);
}

TEST(HostKick, ByNameIgnoringCaseAndNobodyKicksThemselves) {
    ThreePlayers();
    // Alice is refused both by name and by number, so neither way of naming a target gets round
    // the rule.
    HostEnv_ClientCommand(0, "kick ALICE");
    EXPECT_TRUE(svs.clients[0].active);
    HostEnv_ClientCommand(0, "kick # 1");
    EXPECT_TRUE(svs.clients[0].active);
    HostEnv_ClientCommand(0, "kick CAROL");
    EXPECT_FALSE(svs.clients[2].active);
    EXPECT_EQ(HostEnv_Prints(2), std::vector<std::string>{"Kicked by alice\n"});
}

TEST(HostKick, UnknownTargetsAndSlotsOutOfRangeAreIgnored) {
    ThreePlayers();
    // Number 4 is the free slot of the level; 0, 9 and -1 lie outside the slots altogether and
    // must not be used as an index.
    for (const char *line : {"kick nobody", "kick # 0", "kick # 4", "kick # 9", "kick # -1"})
        HostEnv_ClientCommand(0, line);
    for (int slot : {0, 1, 2}) EXPECT_TRUE(svs.clients[slot].active);
}

TEST(HostKick, FromTheServerConsoleTheKickerIsTheLocalPlayerOrTheConsole) {
    ThreePlayers();
    HostEnv_Run("kick bob\n");
    // A command from the console has no client behind it, so the name comes from the local
    // player's setting, "player" by default. A dedicated server has no local player and signs as
    // Console.
    EXPECT_EQ(HostEnv_Prints(1), std::vector<std::string>{"Kicked by player\n"});
    cls.conn_state = CONN_DEDICATED;
    HostEnv_Run("kick carol \"be nice\"\n");
    // The message is the rest of the line as typed, so its quotes stay.
    EXPECT_EQ(HostEnv_Prints(2), std::vector<std::string>{"Kicked by Console: \"be nice\"\n"});
}

TEST(HostKick, DeathmatchKeepsClientsFromKicking) {
    ThreePlayers();
    // The rule looks at the program's global, so the test sets that and not a console variable.
    pr_global_struct->deathmatch_mode = 1;
    HostEnv_ClientCommand(0, "kick bob");
    EXPECT_TRUE(svs.clients[1].active);
}

// ------------------------------------------------------------ cheats

TEST(HostCheats, FlagsAndMoveTypesToggleWithTheirMessages) {
    ThreePlayers();
    struct {
        const char *command, *on, *off;
    } cases[] = {{"god", "godmode ON\n", "godmode OFF\n"},
                 {"notarget", "notarget ON\n", "notarget OFF\n"},
                 {"noclip", "noclip ON\n", "noclip OFF\n"},
                 {"fly", "flymode ON\n", "flymode OFF\n"}};
    // Run twice, each cheat must switch on and then off again, which leaves the player ready for
    // the next one.
    for (const auto &c : cases) {
        HostEnv_ClientCommand(0, c.command);
        HostEnv_ClientCommand(0, c.command);
        EXPECT_EQ(HostEnv_Prints(0), (std::vector<std::string>{c.on, c.off})) << c.command;
    }

    // Bits that no cheat owns, set to show that god adds only 0x40 and notarget only 0x80 and that
    // the others survive.
    Player(0)->flags = 0x201;
    HostEnv_ClientCommand(0, "god");
    HostEnv_ClientCommand(0, "notarget");
    EXPECT_EQ(Player(0)->flags, 0x201 | 0x40 | 0x80);
    HostEnv_ClientCommand(0, "noclip");
    EXPECT_EQ(Player(0)->movetype, MOVETYPE_NOCLIP);
    EXPECT_EQ(noclip_anglehack, 1);
    // Fly replaces noclip directly but leaves the angle hack on. Only switching noclip off clears
    // it, as the last step shows.
    HostEnv_ClientCommand(0, "fly");
    EXPECT_EQ(Player(0)->movetype, MOVETYPE_FLY);
    EXPECT_EQ(noclip_anglehack, 1);
    // The player is flying, so this switches noclip on again; the next one switches it off and
    // ends in walking, not flying.
    HostEnv_ClientCommand(0, "noclip");
    EXPECT_EQ(Player(0)->movetype, MOVETYPE_NOCLIP);
    HostEnv_ClientCommand(0, "noclip");
    EXPECT_EQ(Player(0)->movetype, MOVETYPE_WALK);
    EXPECT_EQ(noclip_anglehack, 0);
}

TEST(HostCheats, DeathmatchIgnoresThemSilently) {
    ThreePlayers();
    pr_global_struct->deathmatch_mode = 1;
    for (const char *command : {"god", "notarget", "noclip", "fly", "give h 999"}) HostEnv_ClientCommand(0, command);
    // A new slot has zero in these fields, so any cheat that got through would show.
    EXPECT_EQ(Player(0)->flags, 0);
    EXPECT_EQ(Player(0)->movetype, 0);
    EXPECT_EQ(Player(0)->health, 0);
    EXPECT_TRUE(HostEnv_Prints(0).empty());
}

// ------------------------------------------------------------ give

struct GiveCase {
    const char *words;
    // Copied into the globals of the same names before the command runs.
    byte tarne, glimvane;
    // Decides which standard ammunition field changes along with the extra one.
    float weapon;
    int items;                         // expected item bits
    float shells, nails, rockets, cells, health;
    const char *extra_field;           // mission-pack field expected to hold 7, or null
};

class HostGive : public testing::TestWithParam<GiveCase> {};

TEST_P(HostGive, ItemsAndAmmunition) {
    const GiveCase &c = GetParam();
    // All seven extra fields exist in every case, so a value written to the wrong one is caught.
    PlayerProgram program(true);
    ThreePlayers(program);
    tarne = c.tarne;
    glimvane = c.glimvane;
    // One bit is set beforehand to show that give adds to the items and does not replace them.
    Player(0)->items = 1;
    Player(0)->weapon = c.weapon;
    HostEnv_ClientCommand(0, std::string("give ") + c.words);
    EXPECT_EQ(int(Player(0)->items), c.items);
    EXPECT_EQ(Player(0)->ammo_shells, c.shells);
    EXPECT_EQ(Player(0)->ammo_nails, c.nails);
    EXPECT_EQ(Player(0)->ammo_rockets, c.rockets);
    EXPECT_EQ(Player(0)->ammo_cells, c.cells);
    EXPECT_EQ(Player(0)->health, c.health);
    for (const char *name : {"ammo_shells1", "ammo_nails1", "ammo_lava_nails", "ammo_rockets1", "ammo_multi_rockets",
                             "ammo_cells1", "ammo_plasma"}) {
        // At most one field may hold the 7; the other fields must still be zero.
        bool expected = c.extra_field && !strcmp(c.extra_field, name);
        EXPECT_EQ(GetEdictFieldValue(svs.clients[0].edict, name)->_float, expected ? 7 : 0) << name;
    }
}

// With both switches 0, a digit n from 2 to 9 sets bit n - 2: 5 gives 0x8 and 9 gives 0x80. With
// tarne set, the extra field takes the amount whatever the weapon, but the standard field follows
// only if the weapon fits: "n 7" with weapon 64 changes both, with 128 just ammo_nails1, while "l
// 7" does the reverse.
INSTANTIATE_TEST_SUITE_P(
    Table, HostGive,
    testing::Values(
        // digits
        GiveCase{"2", 0, 0, 1, 1 | 0x1, 0, 0, 0, 0, 0, nullptr},
        GiveCase{"5", 0, 0, 1, 1 | 0x8, 0, 0, 0, 0, 0, nullptr},
        GiveCase{"9", 0, 0, 1, 1 | 0x80, 0, 0, 0, 0, 0, nullptr},
        GiveCase{"6a", 0, 0, 1, 1 | 0x10, 0, 0, 0, 0, 0, nullptr},
        GiveCase{"1", 0, 0, 1, 1, 0, 0, 0, 0, 0, nullptr},
        GiveCase{"0", 0, 0, 1, 1, 0, 0, 0, 0, 0, nullptr},
        GiveCase{"0", 0, 1, 1, 1 | 0x80, 0, 0, 0, 0, 0, nullptr},
        GiveCase{"6", 0, 1, 1, 1 | 0x10, 0, 0, 0, 0, 0, nullptr},
        GiveCase{"6a", 0, 1, 1, 1 | 0x10000, 0, 0, 0, 0, 0, nullptr},
        GiveCase{"9", 0, 1, 1, 1 | 0x800000, 0, 0, 0, 0, 0, nullptr},
        GiveCase{"1", 0, 1, 1, 1, 0, 0, 0, 0, 0, nullptr},
        // standard ammunition and health
        GiveCase{"s 7", 0, 0, 1, 1, 7, 0, 0, 0, 0, nullptr},
        GiveCase{"n 7", 0, 0, 1, 1, 0, 7, 0, 0, 0, nullptr},
        GiveCase{"r 7", 0, 0, 1, 1, 0, 0, 7, 0, 0, nullptr},
        GiveCase{"c 7", 0, 0, 1, 1, 0, 0, 0, 7, 0, nullptr},
        GiveCase{"h 7", 0, 0, 1, 1, 0, 0, 0, 0, 7, nullptr},
        GiveCase{"l 7", 0, 0, 1, 1, 0, 0, 0, 0, 0, nullptr},
        GiveCase{"x 7", 0, 0, 1, 1, 0, 0, 0, 0, 0, nullptr},
        // the mission pack's ammunition follows the weapon in hand
        GiveCase{"s 7", 1, 0, 1, 1, 7, 0, 0, 0, 0, "ammo_shells1"},
        GiveCase{"n 7", 1, 0, 64, 1, 0, 7, 0, 0, 0, "ammo_nails1"},
        GiveCase{"n 7", 1, 0, 128, 1, 0, 0, 0, 0, 0, "ammo_nails1"},
        GiveCase{"l 7", 1, 0, 128, 1, 0, 7, 0, 0, 0, "ammo_lava_nails"},
        GiveCase{"l 7", 1, 0, 64, 1, 0, 0, 0, 0, 0, "ammo_lava_nails"},
        GiveCase{"r 7", 1, 0, 32, 1, 0, 0, 7, 0, 0, "ammo_rockets1"},
        GiveCase{"m 7", 1, 0, 4096, 1, 0, 0, 7, 0, 0, "ammo_multi_rockets"},
        GiveCase{"c 7", 1, 0, 8, 1, 0, 0, 0, 7, 0, "ammo_cells1"},
        GiveCase{"p 7", 1, 0, 8192, 1, 0, 0, 0, 7, 0, "ammo_plasma"},
        GiveCase{"p 7", 1, 0, 64, 1, 0, 0, 0, 0, 0, "ammo_plasma"}));

// Shells are set without looking at the extra field. For nails and plasma the standard field
// changes only after the extra one was found, so here both stay at zero.
TEST(HostGiveMissionPack, AProgramWithoutTheExtraFieldsGetsOnlyTheStandardChange) {
    ThreePlayers();
    tarne = 1;
    HostEnv_ClientCommand(0, "give s 9");
    HostEnv_ClientCommand(0, "give n 9");
    HostEnv_ClientCommand(0, "give p 9");
    EXPECT_EQ(Player(0)->ammo_shells, 9);
    EXPECT_EQ(Player(0)->ammo_nails, 0);
    EXPECT_EQ(Player(0)->ammo_cells, 0);
}

}  // namespace
