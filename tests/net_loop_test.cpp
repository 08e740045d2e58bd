// The loopback driver, driven through the network layer as client and server use it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/net_loop.h"
#include "support/core_env.h"
#include "support/net_env.h"

namespace {

struct LocalPair {
    ksocket_t *client;
    ksocket_t *server;
};

// Connects the way the client does and accepts the way the server does.
LocalPair ConnectLocal() {
    LocalPair p;
    p.client = NET_Connect("local");
    p.server = NET_AcceptNewConnection();
    if (p.server) net_activeconnections++;
    return p;
}

// The server drops its client, then the client closes its own end.
void DisconnectLocal(LocalPair p) {
    NET_Close(p.server);
    net_activeconnections--;
    NET_Close(p.client);
}

std::string Bytes(const TestMessage &m) {
    return std::string(reinterpret_cast<const char *>(m.buf.data), size_t(m.buf.cur_size));
}

}  // namespace

TEST(NetLoop, LocalConnectsClientEndToServerEnd) {
    NetEnv_Init();
    EXPECT_EQ(net_driverTable[0].initialized, 1);

    ksocket_t *client = NET_Connect("local");
    ASSERT_NE(client, nullptr);
    EXPECT_STREQ(client->addressText, "localhost");
    EXPECT_EQ(client->driverIndex, 0);

    ksocket_t *server = NET_AcceptNewConnection();
    ASSERT_NE(server, nullptr);
    EXPECT_STREQ(server->addressText, "LOCAL");
    EXPECT_EQ(server->driverLink, client);
    EXPECT_EQ(client->driverLink, server);

    // Accepted once only.
    EXPECT_EQ(NET_AcceptNewConnection(), nullptr);

    // Identifiers are small non-zero counters, not pieces of the record's address.
    EXPECT_NE(client->id, 0u);
    EXPECT_NE(server->id, 0u);
    EXPECT_NE(client->id, server->id);
    EXPECT_NE(uintptr_t(client->id), uintptr_t(client) & 0xffffffffu);
    EXPECT_LT(client->id, 16u);
}

TEST(NetLoop, RecordsAreFramedAndReadBackInOrder) {
    NetEnv_Init();
    LocalPair p = ConnectLocal();
    ASSERT_NE(p.client, nullptr);
    ASSERT_NE(p.server, nullptr);

    TestMessage u1 = NetEnv_Message(3, 10);
    TestMessage u2 = NetEnv_Message(0);
    TestMessage r = NetEnv_Message(5, 40);
    EXPECT_EQ(NET_SendUnreliableMessage(p.client, &u1.buf), 1);
    EXPECT_EQ(NET_SendUnreliableMessage(p.client, &u2.buf), 1);
    EXPECT_EQ(NET_SendMessage(p.client, &r.buf), 1);

    // 3 bytes take 8, an empty message 4, 5 bytes 12; every record starts on a multiple of 4.
    ASSERT_EQ(p.server->recvLength, 8 + 4 + 12);
    const byte *q = p.server->recvBuffer;
    EXPECT_EQ(q[0], LOOP_TYPE_UNRELIABLE);
    EXPECT_EQ(q[1] | q[2] << 8, 3);
    EXPECT_EQ(0, memcmp(q + 4, u1.buf.data, 3));
    EXPECT_EQ(q[8], LOOP_TYPE_UNRELIABLE);
    EXPECT_EQ(q[9] | q[10] << 8, 0);
    EXPECT_EQ(q[12], LOOP_TYPE_RELIABLE);
    EXPECT_EQ(q[13] | q[14] << 8, 5);
    EXPECT_EQ(0, memcmp(q + 16, r.buf.data, 5));

    // The sender's gate stays shut until the reliable record has been read.
    EXPECT_EQ(NET_CanSendMessage(p.client), 0);

    EXPECT_EQ(NET_GetMessage(p.server), 2);
    EXPECT_EQ(NetEnv_MessageText(), Bytes(u1));
    EXPECT_EQ(p.server->recvLength, 16);
    EXPECT_EQ(NET_CanSendMessage(p.client), 0);

    EXPECT_EQ(NET_GetMessage(p.server), 2);
    EXPECT_EQ(net_message.cur_size, 0);
    EXPECT_EQ(NET_CanSendMessage(p.client), 0);

    EXPECT_EQ(NET_GetMessage(p.server), 1);
    EXPECT_EQ(NetEnv_MessageText(), Bytes(r));
    EXPECT_EQ(NET_CanSendMessage(p.client), 1);

    EXPECT_EQ(NET_GetMessage(p.server), 0);
    EXPECT_EQ(p.server->recvLength, 0);

    // The other direction is a queue of its own.
    TestMessage back = NetEnv_Message(1000, 3);
    EXPECT_EQ(NET_SendMessage(p.server, &back.buf), 1);
    EXPECT_EQ(NET_CanSendMessage(p.server), 0);
    EXPECT_EQ(NET_CanSendMessage(p.client), 1);
    EXPECT_EQ(NET_GetMessage(p.client), 1);
    EXPECT_EQ(NetEnv_MessageText(), Bytes(back));
    EXPECT_EQ(NET_CanSendMessage(p.server), 1);

    // Loopback traffic is not counted.
    EXPECT_EQ(messagesSent + messagesReceived + unreliableMessagesSent + unreliableMessagesReceived, 0);
}

// A reliable record fits while the queued bytes plus its data are at most 8188.
struct ReliableFitCase {
    int queued;  // bytes of an unreliable message queued first (-1: none)
    int length;
    bool fits;
};

void PrintTo(const ReliableFitCase &c, std::ostream *os) {
    *os << "queued " << c.queued << " then " << c.length;
}

class NetLoopReliableFit : public testing::TestWithParam<ReliableFitCase> {};

TEST_P(NetLoopReliableFit, OverflowIsFatal) {
    const ReliableFitCase c = GetParam();
    NetEnv_Init();
    LocalPair p = ConnectLocal();
    if (c.queued >= 0) {
        TestMessage first = NetEnv_Message(c.queued);
        ASSERT_EQ(NET_SendUnreliableMessage(p.client, &first.buf), 1);
    }
    TestMessage m = NetEnv_Message(c.length, 1);
    if (c.fits) {
        EXPECT_EQ(NET_SendMessage(p.client, &m.buf), 1);
        if (c.queued >= 0) {
            EXPECT_EQ(NET_GetMessage(p.server), 2);
        }
        EXPECT_EQ(NET_GetMessage(p.server), 1);
        EXPECT_EQ(NetEnv_MessageText(), Bytes(m));
    } else {
        EXPECT_EXIT(NET_SendMessage(p.client, &m.buf), testing::ExitedWithCode(1), "Loop_SendMessage: overflow");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NetLoopReliableFit,
                         testing::Values(ReliableFitCase{-1, 8188, true}, ReliableFitCase{-1, 8189, false},
                                         ReliableFitCase{4, 8180, true},  // 8 bytes queued
                                         ReliableFitCase{4, 8181, false}, ReliableFitCase{1, 8180, true},
                                         ReliableFitCase{1, 8181, false}));

TEST(NetLoop, UnreliableFitsExactlyWhenTheWholeRecordFits) {
    NetEnv_Init();
    LocalPair p = ConnectLocal();

    TestMessage tooBig = NetEnv_Message(8189);
    EXPECT_EQ(NET_SendUnreliableMessage(p.client, &tooBig.buf), 0);
    EXPECT_EQ(p.server->recvLength, 0);

    TestMessage small = NetEnv_Message(2);  // occupies 8
    ASSERT_EQ(NET_SendUnreliableMessage(p.client, &small.buf), 1);
    TestMessage over = NetEnv_Message(8181);
    EXPECT_EQ(NET_SendUnreliableMessage(p.client, &over.buf), 0);
    EXPECT_EQ(p.server->recvLength, 8);
    TestMessage exact = NetEnv_Message(8180, 9);
    EXPECT_EQ(NET_SendUnreliableMessage(p.client, &exact.buf), 1);
    EXPECT_EQ(p.server->recvLength, 8192);

    // A full queue drops further unreliable messages and keeps what it holds.
    TestMessage empty = NetEnv_Message(0);
    EXPECT_EQ(NET_SendUnreliableMessage(p.client, &empty.buf), 0);
    EXPECT_EQ(NET_GetMessage(p.server), 2);
    EXPECT_EQ(NET_GetMessage(p.server), 2);
    EXPECT_EQ(NetEnv_MessageText(), Bytes(exact));
    EXPECT_EQ(NET_CanSendMessage(p.client), 1);  // unreliable sends never close the gate
}

TEST(NetLoop, OnlyExactLowerCaseLocalReachesTheLoopback) {
    NetEnv_Init();
    EXPECT_EQ(Loop_Connect("Local"), nullptr);
    EXPECT_EQ(Loop_Connect("LOCAL"), nullptr);
    EXPECT_EQ(Loop_Connect(nullptr), nullptr);
    EXPECT_EQ(NetEnv_ActiveCount(), 0);

    // The layer routes any letter case to the loopback alone, which refuses
    // it; the failure lists the (empty) host cache without searching.
    testing::internal::CaptureStdout();
    ksocket_t *sock = NET_Connect("LOCAL");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sock, nullptr);
    EXPECT_EQ(out,
              "\nServer          Map             Users\n"
              "--------------- --------------- -----\n"
              "No Korva servers found.\n\n");
    EXPECT_EQ(slistInProgress, 0);
}

TEST(NetLoop, ClosingOneEndUnpairsTheOther) {
    NetEnv_Init();
    LocalPair p = ConnectLocal();
    TestMessage m = NetEnv_Message(6, 2);
    ASSERT_EQ(NET_SendUnreliableMessage(p.server, &m.buf), 1);

    NET_Close(p.server);
    EXPECT_EQ(p.server->closed, 1);
    EXPECT_EQ(loop_serverSocket, nullptr);

    // What was queued is still read; new sends fail and the gate reads shut.
    EXPECT_EQ(NET_GetMessage(p.client), 2);
    EXPECT_EQ(NetEnv_MessageText(), Bytes(m));
    EXPECT_EQ(NET_GetMessage(p.client), 0);
    EXPECT_EQ(NET_SendMessage(p.client, &m.buf), -1);
    EXPECT_EQ(NET_SendUnreliableMessage(p.client, &m.buf), -1);
    EXPECT_EQ(NET_CanSendMessage(p.client), 0);

    // A holder of the closed record learns it from every call.
    testing::internal::CaptureStdout();
    EXPECT_EQ(NET_GetMessage(p.server), -1);
    EXPECT_EQ(NET_SendMessage(p.server, &m.buf), -1);
    EXPECT_EQ(NET_SendUnreliableMessage(p.server, &m.buf), -1);
    EXPECT_EQ(NET_CanSendMessage(p.server), 0);
    NET_Close(p.server);  // closing twice is harmless
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "NET_GetMessage: disconnected socket\n"
              "NET_SendMessage: disconnected socket\n"
              "NET_SendMessage: disconnected socket\n");

    EXPECT_EQ(NET_GetMessage(nullptr), -1);
    EXPECT_EQ(NET_SendMessage(nullptr, &m.buf), -1);
    EXPECT_EQ(NET_CanSendMessage(nullptr), 0);
}

TEST(NetLoop, ReconnectCyclesReuseRecordsWithoutLeaking) {
    NetEnv_Init({.maxclients = 1, .maxclientslimit = 4});
    const int pool = net_socketPoolSize;
    ASSERT_EQ(pool, 5);

    // Connecting again while connected (a level change) reuses both ends,
    // drops what was queued and takes no new record, even at the client limit.
    LocalPair p = ConnectLocal();
    ASSERT_NE(p.server, nullptr);
    ASSERT_EQ(net_activeconnections, svs.maxclients);
    TestMessage m = NetEnv_Message(20);
    ASSERT_EQ(NET_SendMessage(p.server, &m.buf), 1);
    EXPECT_EQ(NET_Connect("local"), p.client);
    EXPECT_EQ(p.client->recvLength, 0);
    EXPECT_EQ(NET_CanSendMessage(p.server), 1);
    EXPECT_EQ(NET_AcceptNewConnection(), p.server);
    EXPECT_EQ(NetEnv_ActiveCount(), 2);
    DisconnectLocal(p);
    EXPECT_EQ(NetEnv_FreeCount(), pool);

    uint32_t lastId = 0;
    for (int cycle = 0; cycle < 3 * pool; cycle++) {
        LocalPair c = ConnectLocal();
        ASSERT_NE(c.client, nullptr) << "cycle " << cycle;
        ASSERT_NE(c.server, nullptr) << "cycle " << cycle;
        EXPECT_GT(c.client->id, lastId);
        EXPECT_GT(c.server->id, c.client->id);
        lastId = c.server->id;
        TestMessage r = NetEnv_Message(100, cycle);
        ASSERT_EQ(NET_SendMessage(c.client, &r.buf), 1);
        ASSERT_EQ(NET_GetMessage(c.server), 1);
        DisconnectLocal(c);
        ASSERT_EQ(NetEnv_FreeCount(), pool);
        ASSERT_EQ(NetEnv_ActiveCount(), 0);
    }
}

TEST(NetLoop, NoRecordWhileTheServerIsFull) {
    NetEnv_Init({.maxclients = 1, .maxclientslimit = 4});
    net_activeconnections = 1;  // the server's one slot is taken
    testing::internal::CaptureStdout();
    EXPECT_EQ(Loop_Connect("local"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loop_Connect: no ksocket available\n");
    EXPECT_EQ(NetEnv_FreeCount(), net_socketPoolSize);
}

TEST(NetLoop, DedicatedProgramHasNoLoopback) {
    NetEnv_Init({.dedicated = true, .maxclients = 8, .maxclientslimit = 8});
    EXPECT_EQ(net_driverTable[0].initialized, 0);
    EXPECT_EQ(net_socketPoolSize, 8);
    testing::internal::CaptureStdout();
    EXPECT_EQ(NET_Connect("local"), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(NET_AcceptNewConnection(), nullptr);
}

TEST(NetLoop, SearchListsTheLocalServerOnlyWhileOneRuns) {
    NetEnv_Init({.maxclients = 4, .maxclientslimit = 8});
    Loop_SearchServers(1);
    EXPECT_EQ(hostCacheCount, 0);

    sv.active = 1;
    strcpy(sv.name, "averyveryverylongmapname");
    net_activeconnections = 2;
    net_driverlevel = 0;
    Loop_SearchServers(0);
    ASSERT_EQ(hostCacheCount, 1);
    EXPECT_STREQ(hostcache[0].name, "local");  // "hostname" still "UNNAMED"
    EXPECT_STREQ(hostcache[0].map, "averyveryverylo");
    EXPECT_STREQ(hostcache[0].connectName, "local");
    EXPECT_EQ(hostcache[0].users, 2);
    EXPECT_EQ(hostcache[0].maxUsers, 4);
    EXPECT_EQ(hostcache[0].driverIndex, 0);

    CoreEnv_Run("hostname \"The Sixteenth Ch\"\n");
    Loop_SearchServers(0);
    EXPECT_EQ(hostCacheCount, 1);
    EXPECT_STREQ(hostcache[0].name, "The Sixteenth C");
}
