// Level and connection commands: the command table, "map", "changelevel",
// "connect", "status", "quit", "version" and the start-demo loop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/keys.h"
#include "net/net.h"
#include "server/server.h"
#include "support/host_env.h"
#include "support/sv_env.h"
#include "ui/menu.h"

namespace {

TEST(HostCommandTable, EveryHostCommandIsRegistered) {
    HostEnv_Init();
    for (const char *name :
         {"status", "quit", "god", "notarget", "fly", "map", "restart", "changelevel", "connect", "reconnect",
          "name", "noclip", "version", "say", "say_team", "tell", "color", "kill", "pause", "kick", "ping", "load",
          "save", "give", "startdemos", "demos", "stopdemo", "viewmodel", "viewframe", "viewnext", "viewprev",
          "mcache"})
        EXPECT_TRUE(Cmd_Exists(name)) << name;
}

// A map command that runs sets the loop index to -1, so the 2 that survives shows that this one
// stopped before doing anything.
TEST(HostMap, FromAClientDoesNothing) {
    HostEnv_Level(ProgsBuilder());
    HostEnv_Occupy(0, "player");
    cls.demo_loop_index = 2;
    HostEnv_ClientCommand(0, "map elsewhere");
    EXPECT_EQ(cls.demo_loop_index, 2);
    EXPECT_TRUE(sv.active);
}

// The command takes exactly one level name, so none and two both give the usage. A running server
// is not enough either: demo playback brings the same refusal as having no server.
TEST(HostChangelevel, RefusalsNameTheUsageOrTheServer) {
    HostEnv_Init();
    EXPECT_EQ(HostEnv_Run("changelevel\n"), "changelevel <levelname> : continue game on a new level\n");
    EXPECT_EQ(HostEnv_Run("changelevel a b\n"), "changelevel <levelname> : continue game on a new level\n");
    EXPECT_EQ(HostEnv_Run("changelevel start\n"), "Only the server may changelevel\n");

    HostEnv_Level(ProgsBuilder());
    cls.demo_playing = 1;
    EXPECT_EQ(HostEnv_Run("changelevel start\n"), "Only the server may changelevel\n");
}

TEST(HostConnect, ConnectAndReconnectWaitForTheServerInformation) {
    HostEnv_Init();
    cls.demo_loop_index = 4;
    cls.signon_stage = SIGNON_COMPLETE;
    HostEnv_Run("connect local\n");
    EXPECT_EQ(cls.demo_loop_index, -1);
    EXPECT_EQ(cls.signon_stage, SIGNON_NONE);

    // Moved off SIGNON_NONE again, since connect has just set it and reconnect would otherwise
    // have nothing to reset.
    cls.signon_stage = SIGNON_2;
    HostEnv_Run("reconnect\n");
    EXPECT_EQ(cls.signon_stage, SIGNON_NONE);
}

// A connection record of the test's own, aged by `seconds`.
ksocket_t *AgedConnection(double seconds, const char *address) {
    // Static, so the pointer stays valid after the return. Each call overwrites the same record,
    // so two slots cannot hold different ages at once.
    static ksocket_t connection;
    memset(&connection, 0, sizeof connection);
    connection.connectTime = net_time - seconds;
    K_strcpy(connection.addressText, address);
    return &connection;
}

TEST(HostStatus, ListsTheServerAndEachPlayerWithTheTimeConnected) {
    HostEnv_Level(ProgsBuilder(), 2);
    net_activeconnections = 1;
    K_strcpy(my_tcpip_address, "10.0.0.7");
    client_slot_t *client = HostEnv_Occupy(1, "ranger");
    // 3725.5 seconds are 3600 + 2 * 60 + 5.5 and print as 1:02:05, the half second dropped. In the
    // same way 12.7 frags print as 12, and slot 1 is listed as #2 because the list counts from
    // one.
    client->netconnection = AgedConnection(3725.5, "LOCAL");
    client->edict->v.frags = 12.7f;

    EXPECT_EQ(HostEnv_Run("status\n"),
              "host:    UNNAMED\n"
              "version: 1.09\n"
              "tcp/ip:  10.0.0.7\n"
              "map:     test\n"
              "players: 1 active (2 max)\n\n"
              "#2  ranger             12   1:02:05\n"
              "   LOCAL\n");
}

TEST(HostStatus, AClientAsksAndReceivesTheListItself) {
    HostEnv_Level(ProgsBuilder());
    HostEnv_Occupy(0, "solo")->netconnection = AgedConnection(59, "LOCAL");
    // Nothing may reach the server console: the client gets the list as one print per line, five
    // header lines and then two for the player. That puts the player's line at index 5.
    EXPECT_EQ(HostEnv_ClientCommand(0, "status"), "");
    std::vector<std::string> prints = HostEnv_Prints(0);
    ASSERT_EQ(prints.size(), 7u);
    EXPECT_EQ(prints[0], "host:    UNNAMED\n");
    EXPECT_EQ(prints[5], "#1  solo                0   0:00:59\n");
}

TEST(HostStatus, WithoutALocalServerTheServerIsAsked) {
    HostEnv_Init();
    HostEnv_ConnectClient();
    EXPECT_EQ(HostEnv_Run("status\n"), "");
    EXPECT_EQ(HostEnv_Forwarded(), "|status \n");
}

// With the keys going to the game, the command must not end the program at once but hand over to
// the menu, which takes the keys.
TEST(HostQuit, InTheGameTheQuitQuestionOpens) {
    HostEnv_Init();
    key_dest = KD_GAME;
    HostEnv_Run("quit\n");
    EXPECT_EQ(menu_state, MENU_QUIT);
    EXPECT_EQ(key_dest, KD_MENU);
}

TEST(HostVersion, PrintsTheVersionAndTheBuildStamp) {
    HostEnv_Init();
    std::string out = HostEnv_Run("version\n");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The build stamp differs between builds, so only the text around it is fixed.
    EXPECT_EQ(out.rfind("Version 1.09\nExe: ", 0), 0u) << out;
    EXPECT_EQ(out.back(), '\n');
}

TEST(HostStartdemos, TenNamesKeepEightAndStartTheLoop) {
    HostEnv_Init();
    // Zero lets the loop start; with -1 the command would only store the names. The index names
    // the next demo to play, so it is 1 once d1 has started.
    cls.demo_loop_index = 0;
    std::string out = HostEnv_Run("startdemos d1 d2 d3 d4 d5 d6 d7 d8 d9 d10\n");
    EXPECT_EQ(out, "Max 8 demos in demoloop\n8 demo(s) in loop\nplaydemo d1\n");
    EXPECT_STREQ(cls.demo_loop_names[0], "d1");
    EXPECT_STREQ(cls.demo_loop_names[7], "d8");
    EXPECT_EQ(cls.demo_loop_index, 1);
}

TEST(HostStartdemos, NoNamesKeepsTheOldListAndLongNamesAreCut) {
    HostEnv_Init();
    HostEnv_Run("startdemos abcdefghijklmnopqrstuvwxyz second\n");
    // 26 letters are cut to the first 15.
    EXPECT_STREQ(cls.demo_loop_names[0], "abcdefghijklmno");
    // The count covers only the names just given, hence 0, yet the loop starts over from the first
    // entry of the list kept from before.
    EXPECT_EQ(HostEnv_Run("startdemos\n"), "0 demo(s) in loop\nplaydemo abcdefghijklmno\n");
    EXPECT_STREQ(cls.demo_loop_names[1], "second");
}

// An index of -1 means that the loop is off, and giving new names does not turn it on again. A
// running server switches it off even when it stood at 2.
TEST(HostStartdemos, TheLoopStaysOffOnceSwitchedOffOrWhileAServerRuns) {
    HostEnv_Init();
    cls.demo_loop_index = -1;
    HostEnv_Run("startdemos d1\n");
    EXPECT_EQ(cls.demo_loop_index, -1);

    HostEnv_Level(ProgsBuilder());
    cls.demo_loop_index = 2;
    HostEnv_Run("startdemos d1\n");
    EXPECT_EQ(cls.demo_loop_index, -1);
}

TEST(HostDemos, RestartsAnEndedLoopAtItsSecondEntry) {
    HostEnv_Init();
    for (int i = 0; i < 3; i++) K_strcpy(cls.demo_loop_names[i], ("d" + std::to_string(i + 1)).c_str());
    // An ended loop goes from -1 to index 1, not 0, so d2 plays first. Playing it moves the index
    // to 2, which is why the second call gives d3.
    cls.demo_loop_index = -1;
    EXPECT_EQ(HostEnv_Run("demos\n"), "playdemo d2\n");
    // A running loop goes on where it is.
    EXPECT_EQ(HostEnv_Run("demos\n"), "playdemo d3\n");
}

// Stopping a demo would drop the connection, so a client that is connected but not playing one
// must keep its state.
TEST(HostStopdemo, WithoutPlaybackNothingHappens) {
    HostEnv_Init();
    cls.conn_state = CONN_CONNECTED;
    EXPECT_EQ(HostEnv_Run("stopdemo\n"), "");
    EXPECT_EQ(cls.conn_state, CONN_CONNECTED);
}

// ------------------------------------------------------------ on the sample game

struct SampleServer : testing::Test {
    // googletest builds a new fixture for each test, so each one has a scratch object of its own
    // and SetUp starts the server on it afresh.
    CoreScratch scratch;
    void SetUp() override { SvEnv_Init(scratch, SvEnv_SampleGame()); }
};

TEST_F(SampleServer, MapWithOneNameLeavesTheCommandTextAndNoSpawnArguments) {
    // Every value set here differs from what the command should leave, so the checks below cannot
    // pass on leftovers.
    cls.demo_loop_index = 3;
    svs.serverflags = 5;
    key_dest = KD_CONSOLE;
    K_strcpy(cls.spawn_arguments, "old ");
    SvEnv_Command("map start\n");
    EXPECT_TRUE(sv.active);
    EXPECT_STREQ(sv.name, "start");
    EXPECT_STREQ(cls.map_command, "map start \n");
    EXPECT_STREQ(cls.spawn_arguments, "");
    EXPECT_EQ(cls.demo_loop_index, -1);
    EXPECT_EQ(svs.serverflags, 0);
    EXPECT_EQ(key_dest, KD_GAME);

    SvEnv_Command("map start easy \"two words\"\n");
    // The stored text is joined from the parsed words, each followed by a space, so the quotes are
    // gone. The spawn arguments are the same words from the third on.
    EXPECT_STREQ(cls.map_command, "map start easy two words \n");
    EXPECT_STREQ(cls.spawn_arguments, "easy two words ");
}

TEST_F(SampleServer, AMapThatFailsKeepsItsCommandTextButStartsNothing) {
    std::string word(400, 'w');
    K_strcpy(cls.spawn_arguments, "old ");
    SvEnv_Command("map " + word + " " + word + "\n");
    EXPECT_FALSE(sv.active);
    std::string text = cls.map_command;
    // The full text would be 4 + 401 + 401 characters and a newline. The cut keeps 509 of them and
    // still ends the line: 405 for the command, first word and space, then 104 of the second word.
    EXPECT_EQ(text.size(), 510u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.substr(0, 5 + 400), "map " + word + " ");
    // Spawn arguments are replaced only when the level starts, so the old ones remain.
    EXPECT_STREQ(cls.spawn_arguments, "old ");
}

// The one slot taken by a loopback connection, with its entity's health.
void TakeSlot(float health) {
    // The connection must be waiting before the server looks for new clients, or the slot stays
    // empty. A failed assertion leaves only this helper, not the test that called it.
    ASSERT_NE(NET_Connect("local"), nullptr);
    SV_CheckForNewClients();
    ASSERT_TRUE(svs.clients[0].active);
    svs.clients[0].edict->v.health = health;
}

// The first parameter is 100 on entry and becomes 37, the player's health, when the level changes.
// The server flags go from the program's globals to svs and back into the globals of the new
// level.
TEST_F(SampleServer, ChangelevelCarriesSpawnParametersAndServerFlags) {
    SvEnv_Command("map start\n");
    TakeSlot(37);
    EXPECT_EQ(svs.clients[0].spawn_parms[0], 100);
    pr_global_struct->server_flags = 3;
    SvEnv_Command("changelevel start\n");
    EXPECT_TRUE(sv.active);
    EXPECT_TRUE(svs.clients[0].active);
    EXPECT_EQ(svs.clients[0].spawn_parms[0], 37);
    EXPECT_EQ(svs.serverflags, 3);
    EXPECT_EQ(pr_global_struct->server_flags, 3);
}

// Unlike changelevel, restart does not save the players' state first, so the parameter stays 100
// although the health is 37. The time below 50 shows that the level really was loaded again.
TEST_F(SampleServer, RestartKeepsTheParametersThePlayersEnteredWith) {
    SvEnv_Command("map start\n");
    TakeSlot(37);
    sv.time = 50;
    SvEnv_Command("restart\n");
    EXPECT_TRUE(sv.active);
    EXPECT_LT(sv.time, 50);
    EXPECT_EQ(svs.clients[0].spawn_parms[0], 100);
}

TEST_F(SampleServer, RestartDuringDemoPlaybackDoesNothing) {
    SvEnv_Command("map start\n");
    sv.time = 50;
    cls.demo_playing = 1;
    SvEnv_Command("restart\n");
    // A reload would have set the time back, so the unchanged 50 proves that none took place.
    EXPECT_EQ(sv.time, 50);
}

// A dedicated server has nobody to watch demos, so the names are not even stored and the map start
// runs in their place.
TEST_F(SampleServer, DedicatedStartdemosStartsTheFirstMapInstead) {
    cls.conn_state = CONN_DEDICATED;
    EXPECT_EQ(SvEnv_Command("startdemos d1 d2\n").find("demo"), std::string::npos);
    EXPECT_TRUE(sv.active);
    EXPECT_STREQ(cls.map_command, "map start \n");
    EXPECT_STREQ(cls.demo_loop_names[0], "");
}

}  // namespace
