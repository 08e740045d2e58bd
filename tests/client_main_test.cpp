// Connecting and disconnecting, the per-frame reading and writing, the
// start-demo loop and the client's commands.
#include <gtest/gtest.h>

#include <string>

#include "client/client.h"
#include "client/input.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/keys.h"
#include "lib/bytes.h"
#include "support/client_env.h"
#include "support/core_start.h"

namespace {

// Runs the client's connection code against a server socket on the loopback and checks the global
// client state, the printed text and the messages that arrive. Connected makes the connection and
// accepts it, so a test can send as the server and let CL_ReadFromServer take it in, or call
// CL_WriteToServer and read the result at the other end. The accept has to follow the connect,
// since it picks up the waiting connection. The remaining tests cover refused connections, the
// start-demo loop and single commands; they set the global state they depend on by hand.
std::string Exec(const std::string &text) {
    testing::internal::CaptureStdout();
    Cmd_ExecuteString(text.c_str(), SRC_LOCAL);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

struct Connected : testing::Test {
    ksocket_t *server = nullptr;
    void SetUp() override {
        ClientEnv_Init();
        CL_EstablishConnection("local");
        server = NET_AcceptNewConnection();
        ASSERT_NE(server, nullptr);
    }
    // The flag picks the channel; the client's read takes messages from both.
    void Send(ServerMessage &m, bool reliable = true) {
        if (reliable)
            NET_SendMessage(server, &m.buf);
        else
            NET_SendUnreliableMessage(server, &m.buf);
    }
};

TEST(ClientConnect, ConnectingSetsTheState) {
    ClientEnv_Init();
    Cvar_Set("developer", "1");
    // Stale values from an earlier game, which connecting must reset: -1 turns the demo loop off.
    cls.demo_loop_index = 2;
    cls.signon_stage = SIGNON_2;
    testing::internal::CaptureStdout();
    CL_EstablishConnection("local");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("CL_EstablishConnection: connected to local\n"),
              std::string::npos);
    EXPECT_EQ(cls.conn_state, CONN_CONNECTED);
    EXPECT_NE(cls.connection, nullptr);
    EXPECT_EQ(cls.demo_loop_index, -1);
    EXPECT_EQ(cls.signon_stage, SIGNON_NONE);
}

TEST(ClientConnect, NothingInDedicatedModeOrDuringADemo) {
    ClientEnv_Init();
    cls.conn_state = CONN_DEDICATED;
    CL_EstablishConnection("local");
    EXPECT_EQ(cls.connection, nullptr);
    cls.conn_state = CONN_CONNECTED;
    cls.demo_playing = 1;
    CL_EstablishConnection("local");
    EXPECT_EQ(cls.connection, nullptr);
    cls.demo_playing = 0;
}

TEST(ClientConnect, AFailedConnectEndsTheGame) {
    ClientEnv_Init();
    bool ended = false;
    // ClientEnv_Catch sets the flag when the call was cut short by an error that ended the game,
    // and returns what was printed.
    std::string printed = ClientEnv_Catch([] { CL_EstablishConnection("nowhere"); }, &ended);
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("Host_Error: CL_Connect: connect failed\n"), std::string::npos);
    EXPECT_EQ(cls.conn_state, CONN_DISCONNECTED);
}

TEST_F(Connected, DisconnectTellsTheServer) {
    Cvar_Set("developer", "1");
    std::string printed = Exec("disconnect");
    EXPECT_NE(printed.find("Sending clc_disconnect\n"), std::string::npos);
    EXPECT_EQ(cls.conn_state, CONN_DISCONNECTED);
    EXPECT_EQ(cls.connection, nullptr);
    // The goodbye goes out unreliably, hence 2, and can still be read after the client has dropped
    // its socket.
    ASSERT_EQ(NET_GetMessage(server), 2);
    EXPECT_EQ(net_message.cur_size, 1);
    EXPECT_EQ(net_message.data[0], clc_disconnect);
}

// "disconnect" shuts a local server down even with no client connected.
TEST(ClientConnect, DisconnectCommandShutsTheLocalServerDown) {
    ClientEnv_Init();
    // Marks the server as running by hand; no level was started.
    sv.active = 1;
    Exec("disconnect");
    EXPECT_EQ(sv.active, 0);
}

TEST_F(Connected, ReliableCommandsOfOneFrameTravelAsOneMessage) {
    Cvar_Set("developer", "1");
    ClientEnv_NewLevel(1);
    ServerMessage m;
    // Two signon stages in one server message queue four commands before anything is written.
    ClientEnv_Parse(m.Byte(svc_signonnum).Byte(1).Byte(svc_signonnum).Byte(2));
    CL_WriteToServer();
    ASSERT_EQ(NET_GetMessage(server), 1);
    std::string sent(reinterpret_cast<char *>(net_message.data), size_t(net_message.cur_size));
    // A command is the opcode 4, its text and a zero byte, so the length 46 must be given: 10 + 16
    // + 12 + 8. The literal is split before "color" because the c would otherwise be read as
    // another digit of the hex escape.
    EXPECT_EQ(sent, std::string("\x04prespawn\0\x04name \"player\"\n\0\x04" "color 0 0\n\0\x04spawn \0", 46));
    EXPECT_EQ(cls.reliable_out.cur_size, 0);
}

TEST_F(Connected, UnsentCommandsWaitForTheServer) {
    Cvar_Set("developer", "1");
    MSG_WriteByte(&cls.reliable_out, clc_nop);
    CL_WriteToServer();
    MSG_WriteByte(&cls.reliable_out, clc_nop);
    testing::internal::CaptureStdout();
    // The server has not read the first message, so the channel is busy and the second byte stays
    // queued. The server's read below frees the channel, and the next write empties the queue.
    CL_WriteToServer();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CL_WriteToServer: can't send\n");
    EXPECT_EQ(cls.reliable_out.cur_size, 1);
    EXPECT_EQ(NET_GetMessage(server), 1);
    CL_WriteToServer();
    EXPECT_EQ(cls.reliable_out.cur_size, 0);
}

TEST(ClientWrite, MouseWindowedFollowsTheKeys) {
    ClientEnv_Init();
    struct Case {
        key_dest_t dest;
        float before, after;
    } cases[] = {
        {KD_CONSOLE, 1, 0}, {KD_MENU, 1, 0}, {KD_GAME, 0, 1}, {KD_MESSAGE, 0, 1}, {KD_GAME, 1, 1}, {KD_MENU, 0, 0},
    };
    for (const Case &c : cases) {
        Cvar_SetValue("mouse_windowed", c.before);
        key_dest = c.dest;
        CL_WriteToServer();
        // Game and message input switch the variable on, console and menu switch it off, whatever
        // it held before.
        EXPECT_EQ(mouse_windowed.value, c.after) << c.dest;
    }
    key_dest = KD_GAME;
}

TEST_F(Connected, ReadFromServerParsesWhatWaits) {
    ServerMessage a, b;
    a.Byte(svc_time).Float(3.0f);
    b.Byte(svc_time).Float(3.1f).Byte(svc_setview).Short(4);
    Send(a);
    Send(b, false);
    realtime = 55;
    host_frametime = 0.05;
    cl.client_time = 1;
    // One call reads both waiting messages: the newer time 3.1 and the view entity come from the
    // second.
    CL_ReadFromServer();
    EXPECT_DOUBLE_EQ(cl.previous_client_time, 1);
    // The time travels as a float, so the expected value is widened from 3.1f to carry the same
    // rounding.
    EXPECT_DOUBLE_EQ(cl.message_times[0], double(3.1f));
    EXPECT_EQ(cl.view_entity, 4);
    EXPECT_FLOAT_EQ(cl.last_message_realtime, 55);

    NET_Close(server);
    cls.connection->closed = 1;
    bool ended = false;
    // With the socket closed, the read ends the game instead of returning.
    std::string printed = ClientEnv_Catch(CL_ReadFromServer, &ended);
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("Host_Error: CL_ReadFromServer: lost server connection\n"), std::string::npos);
}

// Plays the next demo of the loop; returns the name it started.
std::string NextStartDemo() {
    testing::internal::CaptureStdout();
    // The call queues a console command, so the buffer has to be executed before the demo starts
    // and prints its name.
    CL_PlayNextStartDemo();
    Cbuf_Execute();
    std::string printed = testing::internal::GetCapturedStdout();
    size_t at = printed.find("Playing demo from ");
    // Without a demo the whole text is returned, so the caller can compare the message. Otherwise
    // 18 skips the words "Playing demo from ".
    if (at == std::string::npos) return printed;
    return printed.substr(at + 18, printed.find(".dem.", at) - at - 18);
}

TEST(ClientStartDemos, TheLoopPlaysItsEntriesInTurn) {
    CoreScratch scratch;
    // The track line alone is enough for a demo to start; these files hold no messages.
    for (int i = 0; i < 8; i++) WriteFileText(scratch.game() + "/d" + std::to_string(i) + ".dem", "-1\n");
    scratch.StartFileSystem();
    ClientEnv_Init();

    EXPECT_EQ(NextStartDemo(), "No demos listed with startdemos\n");
    EXPECT_EQ(cls.demo_loop_index, -1);
    CL_PlayNextStartDemo();  // the loop is off
    EXPECT_EQ(cls.demo_loop_index, -1);

    // A fourth entry that is empty sends the loop back to the start.
    for (int i = 0; i < 3; i++) K_strcpy(cls.demo_loop_names[i], ("d" + std::to_string(i)).c_str());
    // Three names are set from index 0, so the fourth call meets the empty entry and starts d0
    // again.
    cls.demo_loop_index = 0;
    std::vector<std::string> played;
    for (int i = 0; i < 5; i++) played.push_back(NextStartDemo());
    EXPECT_EQ(played, (std::vector<std::string>{"d0", "d1", "d2", "d0", "d1"}));

    // Eight full entries wrap after the eighth.
    for (int i = 0; i < MAX_DEMOS; i++) K_strcpy(cls.demo_loop_names[i], ("d" + std::to_string(i)).c_str());
    // Starting at 6 reaches the last entry, 7, on the second call and wraps to 0 on the third.
    cls.demo_loop_index = 6;
    played.clear();
    for (int i = 0; i < 3; i++) played.push_back(NextStartDemo());
    EXPECT_EQ(played, (std::vector<std::string>{"d6", "d7", "d0"}));
}

TEST(ClientCommands, EntitiesListsTheEntityPool) {
    ClientEnv_Init();
    ClientEnv_NewLevel(1);
    // Asking for entity 2 extends the pool to three entries, so 0 and 1 are listed as empty.
    CL_EntityNum(2)->model = ClientEnv_Model("progs/a.mdl");
    cl_entities[2].frame = 3;
    // Exactly halfway between two printed values; it comes out as 1.2.
    cl_entities[2].origin[0] = 1.25f;
    cl_entities[2].angles[1] = 90;
    EXPECT_EQ(Exec("entities"), "  0:EMPTY\n  1:EMPTY\n  2:progs/a.mdl: 3  (  1.2,  0.0,  0.0) [  0.0  90.0   0.0]\n");
}

}  // namespace
