// Host errors, dropping clients, server shutdown and the client prints.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/host.h"
#include "net/net.h"
#include "server/protocol.h"
#include "support/core_env.h"
#include "support/sv_level.h"

namespace {

// A game program whose disconnect function counts its calls in "disconnects"
// and, when "fail_on_disconnect" is set, calls builtin 1 (which raises an error).
struct DisconnectGame {
    ProgsBuilder b;
    int disconnects, fail;
    DisconnectGame() {
        disconnects = b.global("disconnects", PTYPE_FLOAT);
        fail = b.global("fail_on_disconnect", PTYPE_FLOAT);
        int error = b.builtin("error", 1);
        int error_word = b.cint(error);
        int fn = b.begin_function("ClientDisconnect");
        // Counts before testing the fail flag, so a call that goes on to raise an error is counted
        // too.
        b.op(OP_ADD_F, disconnects, b.cfloat(1), disconnects);
        b.jump_ifnot(fail, "done");
        b.call(error_word);
        b.label("done");
        b.end_function();
        b.entry(PR_GLOBAL_WORD(client_disconnect_fn), fn);
    }
};

void ErrorBuiltin() { Host_Error("inner"); }
// The game declares its builtin as number 1, so entry 0 is just a filler that keeps the index
// equal to the number.
builtin_t test_builtins[2] = {nullptr, ErrorBuiltin};

std::vector<uint8_t> Bytes(const sizebuf_t &buf) { return {buf.data, buf.data + buf.cur_size}; }

// The bytes every other client gets for an emptied slot.
std::vector<uint8_t> EmptySlot(int slot) {
    uint8_t s = uint8_t(slot);
    // Ten bytes in all: an empty name is its terminator alone, the frags take two zero bytes and
    // the colours one.
    return {svc_updatename, s, 0, svc_updatefrags, s, 0, 0, svc_updatecolors, s, 0};
}

struct HostErrors : testing::Test {
    DisconnectGame game;
    TestClient client;
    client_slot_t *slot = nullptr;

    // Slot 0 holds the loopback client, slots 1 and 2 clients without a connection.
    void Start(int maxclients = 3) {
        SvLevel_Level(game.b, maxclients);
        pr_builtin_table = test_builtins;
        pr_builtin_count = 2;
        client.auto_signon = false;
        // A failed ASSERT leaves just this function, not the test that called it.
        ASSERT_TRUE(client.Connect());
        slot = SvLevel_Accept();
        ASSERT_NE(slot, nullptr);
        // Throws away what connecting has queued, so a test sees just the messages it causes
        // itself.
        SZ_Clear(&slot->message);
        K_strncpy(slot->name, "alice", sizeof slot->name);
        for (int i = 1; i < maxclients; i++) SvLevel_Occupy(i, "other");
    }
};

void DropBody(void *crash) {
    // SV_DropClient takes no client argument; it works on host_client, which must be set first.
    host_client = svs.clients;
    SV_DropClient(*static_cast<int *>(crash));
}

TEST_F(HostErrors, DroppingAClientWarnsItRunsTheGameAndEmptiesTheSlotForOthers) {
    struct Case {
        const char *label;
        int spawned, crash;
        bool told, game_ran, printed;
    } cases[] = {
        {"graceful, spawned", 1, 0, true, true, true},
        {"graceful, still signing on", 0, 0, true, false, true},
        {"crash", 1, 1, false, false, false},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.label);
        // Each case gets a new client and a new level, so the game's counter starts from 0 and no
        // message is left over from the case before.
        client = TestClient{};
        Start();
        slot->spawned = t.spawned;
        // Read after connecting, so the drop must bring it down by exactly one.
        int before = net_activeconnections;
        std::string out;
        int crash = t.crash;
        ASSERT_TRUE(SvLevel_Catch(DropBody, &crash, &out));

        client.Pump();
        EXPECT_EQ(client.disconnected, t.told);
        EXPECT_EQ(pr_globals[game.disconnects], t.game_ran ? 1 : 0);
        EXPECT_EQ(out.find("Client alice removed\n") != std::string::npos, t.printed) << out;

        EXPECT_EQ(slot->active, 0);
        EXPECT_EQ(slot->netconnection, nullptr);
        EXPECT_EQ(slot->name[0], 0);
        EXPECT_EQ(slot->old_frags, -999999);
        EXPECT_EQ(net_activeconnections, before - 1);
        // Compares the whole buffer: the other slots, though not spawned, get the three updates
        // for slot 0 and nothing more.
        EXPECT_EQ(Bytes(svs.clients[1].message), EmptySlot(0));
        EXPECT_EQ(Bytes(svs.clients[2].message), EmptySlot(0));
        // The socket went back to the pool; the client end closes itself.
        NET_Close(client.socket);
    }
}

void ShutdownBody(void *) { Host_ShutdownServer(0); }

TEST_F(HostErrors, ShutdownFlushesWhatIsQueuedThenSaysGoodbyeAndForgetsTheLevel) {
    Start();
    slot->spawned = 1;
    MSG_WriteByte(&slot->message, svc_print);
    MSG_WriteString(&slot->message, "last words\n");
    std::string out;
    ASSERT_TRUE(SvLevel_Catch(ShutdownBody, nullptr, &out));

    client.Pump();
    ASSERT_EQ(client.prints.size(), 1u);
    EXPECT_EQ(client.prints[0], "last words\n");
    EXPECT_TRUE(client.disconnected);
    // Every active slot was dropped gracefully: the game heard of each.
    EXPECT_EQ(pr_globals[game.disconnects], 1);
    // Slots 1 and 2 are dropped with their message even without a connection. They add nothing to
    // the game's count of 1, because slot 0 alone was marked as spawned.
    EXPECT_NE(out.find("Client other removed\n"), std::string::npos);
    EXPECT_EQ(sv.active, 0);
    EXPECT_EQ(sv.edicts, nullptr);
    for (int i = 0; i < svs.maxclientslimit; i++) EXPECT_EQ(svs.clients[i].active, 0) << i;
}

TEST_F(HostErrors, ShutdownWithoutARunningServerSendsNothing) {
    Start();
    // Queued so that a flush would show up: with the server inactive this byte must not reach the
    // client.
    MSG_WriteByte(&slot->message, svc_nop);
    sv.active = 0;
    ASSERT_TRUE(SvLevel_Catch(ShutdownBody, nullptr));
    client.Pump();
    EXPECT_TRUE(client.received.empty());
    EXPECT_FALSE(client.disconnected);
    // A slot still active without a level was stranded by a level change
    // that failed half-way: it is released, so its connection is free again.
    EXPECT_EQ(slot->active, 0);
    EXPECT_EQ(slot->netconnection, nullptr);
}

void ErrorBody(void *) { Host_Error("boom %d", 7); }

TEST_F(HostErrors, HostErrorEndsTheServerAndReturnsToTheFrame) {
    Start();
    slot->spawned = 1;
    cls.demo_loop_index = 2;
    std::string out;
    // SvLevel_Catch returns false when the body was left through a host error and true when it
    // returned normally.
    EXPECT_FALSE(SvLevel_Catch(ErrorBody, nullptr, &out));
    EXPECT_NE(out.find("Host_Error: boom 7\n"), std::string::npos) << out;
    EXPECT_EQ(sv.active, 0);
    EXPECT_EQ(cls.demo_loop_index, -1);
    client.Pump();
    EXPECT_TRUE(client.disconnected);
    // The error is over: the next one is handled, not taken as a recursion.
    EXPECT_FALSE(SvLevel_Catch(ErrorBody, nullptr, &out));
}

void QueueThenRun(void *) {
    // Both commands sit in the buffer when the first one raises its error. The jump leaves
    // Cbuf_Execute early, so the echo has to survive in the buffer until the second Cbuf_Execute
    // below.
    Cbuf_AddText("raise\necho after the error\n");
    Cbuf_Execute();
}

TEST_F(HostErrors, TheCommandsAfterTheFailingOneStillRunInTheNextFrame) {
    // Registered while the host is still starting, as every command is.
    CoreEnv_Init();
    Cmd_AddCommand("raise", [] { Host_Error("raised"); });
    Start();
    std::string out;
    EXPECT_FALSE(SvLevel_Catch(QueueThenRun, nullptr, &out));
    EXPECT_EQ(sv.active, 0);
    EXPECT_EQ(out.find("after the error"), std::string::npos);
    out.clear();
    EXPECT_TRUE(SvLevel_Catch([](void *) { Cbuf_Execute(); }, nullptr, &out));
    EXPECT_NE(out.find("after the error"), std::string::npos) << out;
}

TEST_F(HostErrors, AnErrorWhileHandlingAnErrorIsFatal) {
    Start();
    // Needed for the recursion: the game's disconnect function runs for spawned clients. The first
    // error shuts the server down, dropping slot 0 calls that function, and with the fail flag set
    // its builtin enters Host_Error again.
    slot->spawned = 1;
    pr_globals[game.fail] = 1;
    EXPECT_EXIT(SvLevel_Catch(ErrorBody, nullptr), testing::ExitedWithCode(1), "Host_Error: recursively entered");
}

TEST_F(HostErrors, DedicatedHostsHaveNoGameToFallBackTo) {
    Start();
    cls.conn_state = CONN_DEDICATED;
    EXPECT_EXIT(SvLevel_Catch(ErrorBody, nullptr), testing::ExitedWithCode(1), "Host_Error: boom 7");
    // EXPECT_EXIT runs its statement in a child process, so the exit above did not end this test
    // or touch its level.
    EXPECT_EXIT(SvLevel_Catch([](void *) { Host_EndGame("over"); }, nullptr), testing::ExitedWithCode(1),
                "Host_EndGame: over");
}

TEST(HostErrorsEarly, AnErrorBeforeTheHostIsUpIsFatal) {
    // Uses no fixture, so none of this file's level set-up comes before the call.
    EXPECT_EXIT(Host_Error("too early"), testing::ExitedWithCode(1), "Host_Error: too early");
}

TEST_F(HostErrors, PrintsGoToOneClientOrToEverySpawnedOneCutAt1023Characters) {
    Start();
    svs.clients[1].spawned = 1;  // slot 2 is active but not spawned
    slot->spawned = 1;

    host_client = &svs.clients[1];
    // Longer than the limit on purpose: of 2000 characters 1023 are kept, which with the type byte
    // and the terminator makes a message of 1025 bytes.
    std::string longtext(2000, 'x');
    SV_ClientPrintf("%s", longtext.c_str());
    std::vector<uint8_t> expect = {svc_print};
    expect.insert(expect.end(), 1023, 'x');
    expect.push_back(0);
    EXPECT_EQ(Bytes(svs.clients[1].message), expect);

    // Empties the buffers so that the broadcast can be compared on its own.
    for (int i = 0; i < 3; i++) SZ_Clear(&svs.clients[i].message);
    SV_BroadcastPrintf("hi %s\n", "all");
    const std::vector<uint8_t> hi = {svc_print, 'h', 'i', ' ', 'a', 'l', 'l', '\n', 0};
    EXPECT_EQ(Bytes(svs.clients[0].message), hi);
    EXPECT_EQ(Bytes(svs.clients[1].message), hi);
    EXPECT_TRUE(Bytes(svs.clients[2].message).empty());

    // Slot 2 was passed over by the broadcast because it is not spawned, yet a command sent to it
    // directly is still queued.
    host_client = &svs.clients[2];
    Host_ClientCommands("bf\n");
    EXPECT_EQ(Bytes(svs.clients[2].message), (std::vector<uint8_t>{svc_stufftext, 'b', 'f', '\n', 0}));
}

}  // namespace
