// The datagram driver end to end over the in-memory LAN transport: a client
// and a server in one process, each with its own host address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/keys.h"
#include "core/sys.h"
#include "support/core_env.h"
#include "support/lan_mem.h"
#include "support/net_env.h"
#include "ui/menu.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Runs both ends of a connection on one thread. A test calls the client half directly; while that
// waits on an empty socket, the transport calls the installed pump, which runs the server's accept
// and records the new socket in this list. After connecting, the tests alternate NET_GetMessage on
// the two sockets to move fragments and acknowledgements. Filters drop or duplicate packets,
// injected packets stand for other hosts, and the transport's log shows what went over the wire.
// DgramInit has to come first in a test.
std::vector<ksocket_t *> accepted;  // connections the server side has taken

// The server's accept, as its frame would run it, on the server host.
ksocket_t *ServerAccept() {
    ksocket_t *sock = nullptr;
    // The pump runs this in the middle of a client connect, which relies on the same two globals.
    // They are put back afterwards, so the interrupted connect goes on with its own driver and
    // transport.
    int level = net_driverlevel, transport = lan_currentDriver;
    LanMem_AsServer([&] { sock = NET_AcceptNewConnection(); });
    net_driverlevel = level;
    lan_currentDriver = transport;
    if (sock) {
        accepted.push_back(sock);
        // The connection count is kept by hand here, standing in for the server's frame. A test
        // that drops a connection has to lower it again.
        net_activeconnections++;
    }
    return sock;
}

// The server answers whenever the client waits on an empty socket, as if
// its frames ran meanwhile.
void ServeWhileWaiting() {
    // The pump stays installed until another one, or nullptr, replaces it.
    LanMem_SetPump([] { ServerAccept(); });
}

// Registers the in-memory transport before the network starts, so that the start finds it. The
// default arguments make this process a listening server with four slots.
void DgramInit(int maxclients = 4, std::vector<std::string> args = {"-listen"}) {
    LanMem_Register();
    NetEnv_Init({.args = args, .maxclients = maxclients, .maxclientslimit = 4});
    // Index 1 is the datagram driver. A failed ASSERT returns from this helper only; the calling
    // test goes on.
    ASSERT_EQ(net_driverTable[1].initialized, 1);
}

// The datagram driver's connect without the layer's search in front of it.
ksocket_t *ClientConnect(const char *host) {
    // The driver is called without the layer above, so the network clock and the driver index have
    // to be set here first.
    SetNetTime();
    net_driverlevel = 1;
    return Datagram_Connect(host);
}

// The server end is null if nothing was accepted, so tests assert on it before use.
struct Pair {
    ksocket_t *client;
    ksocket_t *server;
};

// Connects with the server answering from the pump, and checks the console text on the way. The
// pump is removed afterwards, so later waits no longer run the accept.
Pair ConnectPair() {
    ServeWhileWaiting();
    testing::internal::CaptureStdout();
    Pair p{ClientConnect("10.0.0.1"), nullptr};
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "trying...\nConnection accepted\n");
    LanMem_SetPump(nullptr);
    // The newest accepted socket belongs to the connect just made.
    p.server = accepted.empty() ? nullptr : accepted.back();
    return p;
}

// Fills each byte from its index. 1024 * 13 is a multiple of 256, so without the i >> 8 term all
// 1024-byte fragments would be alike and a swapped one would go unnoticed. With it, each fragment
// is shifted by 4 from the one before: for seed 1, byte 0 is 1 and byte 1024 is 5.
Bytes Pattern(int length, int seed) {
    Bytes b(static_cast<size_t>(length));
    for (int i = 0; i < length; i++) b[size_t(i)] = (unsigned char)(seed + i * 13 + (i >> 8));
    return b;
}

// Borrows the vector's memory without copying: the vector must outlive the view and must not be
// resized meanwhile.
sizebuf_t View(Bytes &b) {
    sizebuf_t s{};
    s.data = b.data();
    s.max_size = int(b.size());
    s.cur_size = int(b.size());
    return s;
}

// Copies the message out of the shared net_message, so a later receive cannot change what a test
// holds.
Bytes Received() { return Bytes(net_message.data, net_message.data + net_message.cur_size); }

// Runs both ends until `to` gets a message or the time is up.
int RunUntilReceived(ksocket_t *from, ksocket_t *to, double seconds = 3.0) {
    // Measures real time, so a lost message costs the whole limit and ends in 0. Otherwise the
    // result is that of NET_GetMessage: 1 reliable, 2 unreliable, -1 for a lost connection.
    double start = Sys_FloatTime();
    while (Sys_FloatTime() - start < seconds) {
        int r = NET_GetMessage(to);
        if (r != 0) return r;
        // The result is discarded, so a message on its way to `from` would be lost here; use this
        // for one direction at a time.
        NET_GetMessage(from);  // takes acknowledgements in, sends what is owed
    }
    return 0;
}

// The first four bytes, high byte first, hold the flags and the packet length. The packet must
// have at least four bytes.
uint32_t HeaderWord(const LanMemPacket &p) { return GetBigLong(p.data.data()); }
uint32_t SequenceOf(const LanMemPacket &p) { return GetBigLong(p.data.data() + 4); }
// The size is tested first, because control packets can be shorter than the eight bytes that the
// header and sequence words take.
bool IsData(const LanMemPacket &p) { return p.data.size() >= 8 && (HeaderWord(p) & DGRAM_DATA); }

// The data fragments written from `from`.
std::vector<LanMemPacket> DataFrom(const net_address_t &from) {
    // Fragments come out in the order of the log, so a resent one appears again with the same
    // sequence number.
    std::vector<LanMemPacket> out;
    for (const LanMemPacket &p : LanMem_Log())
        if (IsData(p) && LanMem_Text(p.from) == LanMem_Text(from)) out.push_back(p);
    return out;
}

// The last control packet written to `to`, without its header word.
Bytes LastReplyTo(const net_address_t &to) {
    // Walks the log backwards to find the newest match. The result is empty if there was no reply,
    // which tests use to prove silence.
    for (auto it = LanMem_Log().rbegin(); it != LanMem_Log().rend(); ++it)
        if (LanMem_Text(it->to) == LanMem_Text(to) && (HeaderWord(*it) & DGRAM_CONTROL))
            return Bytes(it->data.begin() + 4, it->data.end());
    return {};
}

// The defaults are a game name and version that the server accepts; tests change one of them to
// see the refusal.
Bytes ConnectRequest(const char *game = "KORVA", int version = 3) {
    Bytes body{CTRL_CONNECT_REQ};
    LanMem_PutString(body, game);
    body.push_back((unsigned char)version);
    return LanMem_Control(body);
}

// Built without the control header, so it compares directly with LastReplyTo(). To send it, wrap
// it in LanMem_Control().
Bytes Reject(const char *reason) {
    Bytes body{CTRL_REJECT};
    LanMem_PutString(body, reason);
    return body;
}

}  // namespace

// ------------------------------------------------------------------ traffic

TEST(NetDgram, ConnectAcceptedByTheServer) {
    DgramInit();
    Pair p = ConnectPair();
    ASSERT_NE(p.client, nullptr);
    ASSERT_NE(p.server, nullptr);
    EXPECT_EQ(p.client->driverIndex, 1);
    EXPECT_EQ(p.server->driverIndex, 1);
    // The port was not given in the connect; the driver filled it in.
    EXPECT_STREQ(p.client->addressText, "10.0.0.1:26000");
    EXPECT_EQ(std::string(p.server->addressText), LanMem_Text(LanMem_SocketAddress(p.client->lanSocket)));
    // The client now talks to the connection's own socket, not the accept socket.
    EXPECT_EQ(LanMem_Text(p.client->peerAddress), LanMem_Text(LanMem_SocketAddress(p.server->lanSocket)));
    EXPECT_EQ(menu_return_on_error, 0);
}

TEST(NetDgram, ReliableMessageIsFragmentedAndReassembled) {
    DgramInit();
    Pair p = ConnectPair();
    ASSERT_NE(p.server, nullptr);
    LanMem_Log().clear();

    // 8000 bytes are seven fragments of 1024 and one of 832.
    Bytes message = Pattern(8000, 1);
    sizebuf_t buf = View(message);
    ASSERT_EQ(NET_SendMessage(p.client, &buf), 1);
    // One reliable message at a time: sending stays closed until its last fragment is
    // acknowledged.
    EXPECT_EQ(NET_CanSendMessage(p.client), 0);
    ASSERT_EQ(RunUntilReceived(p.client, p.server), 1);
    EXPECT_EQ(Received(), message);

    std::vector<LanMemPacket> fragments = DataFrom(LanMem_SocketAddress(p.client->lanSocket));
    ASSERT_EQ(fragments.size(), 8u);
    for (size_t i = 0; i < fragments.size(); i++) {
        bool last = i + 1 == fragments.size();
        EXPECT_EQ(fragments[i].data.size(), last ? 8u + 832u : 8u + 1024u) << i;
        // The length field counts the eight header bytes too, so a full fragment says 1032.
        EXPECT_EQ(HeaderWord(fragments[i]) & DGRAM_LENGTH_MASK, fragments[i].data.size());
        EXPECT_EQ(bool(HeaderWord(fragments[i]) & DGRAM_EOM), last) << i;
        EXPECT_EQ(SequenceOf(fragments[i]), i);
    }

    // The last acknowledgement opens the gate again.
    NET_GetMessage(p.client);
    EXPECT_EQ(NET_CanSendMessage(p.client), 1);
    // The counters count whole messages, not the eight fragments.
    EXPECT_EQ(messagesSent, 1);
    EXPECT_EQ(messagesReceived, 1);
    EXPECT_EQ(packetsReSent, 0);

    // Exactly 1024 bytes is one fragment; 1025 are two.
    for (int length : {1024, 1025}) {
        LanMem_Log().clear();
        Bytes m = Pattern(length, length);
        sizebuf_t b = View(m);
        ASSERT_EQ(NET_SendMessage(p.server, &b), 1);
        ASSERT_EQ(RunUntilReceived(p.server, p.client), 1);
        EXPECT_EQ(Received(), m);
        EXPECT_EQ(DataFrom(LanMem_SocketAddress(p.server->lanSocket)).size(), length == 1024 ? 1u : 2u);
        // Takes in the last acknowledgement, without which the server could not send the next
        // length.
        NET_GetMessage(p.server);
    }
}

// The resend waits for more than one second of the network clock since the
// fragment went out, and no longer: the clock is set, not waited for.
TEST(NetDgram, DroppedFragmentIsResentAfterASecond) {
    DgramInit();
    Pair p = ConnectPair();
    ASSERT_NE(p.server, nullptr);

    bool dropped = false;
    LanMem_SetFilter([&](const LanMemPacket &pk) {
        // Hits the second fragment, and only the first time, so the resent copy gets through.
        if (!dropped && IsData(pk) && SequenceOf(pk) == 1) {
            dropped = true;
            return LANMEM_DROP;
        }
        return LANMEM_DELIVER;
    });

    // 2500 bytes make fragments 0, 1 and 2 of 1024, 1024 and 452 bytes.
    Bytes message = Pattern(2500, 7);
    sizebuf_t buf = View(message);
    ASSERT_EQ(NET_SendMessage(p.client, &buf), 1);
    EXPECT_EQ(NET_GetMessage(p.server), 0);  // takes the first fragment and acknowledges it
    EXPECT_EQ(NET_GetMessage(p.client), 0);  // takes the acknowledgement and sends the second, lost
    ASSERT_TRUE(dropped);
    // From here on the log can show the resend alone, not the first attempts.
    LanMem_Log().clear();

    const double sent = p.client->lastTransmitTime;
    struct Step {
        double after;
        int resent;
    } steps[] = {{0.5, 0}, {0.999, 0}, {1.001, 1}};
    for (const Step &s : steps) {
        net_time = sent + s.after;
        // Calls the driver directly, past the layer, so the clock set above is the one it compares
        // with. The counter is a running total: 0, 0, then 1.
        EXPECT_EQ(Datagram_GetMessage(p.client), 0);
        EXPECT_EQ(packetsReSent, s.resent) << s.after;
    }
    std::vector<LanMemPacket> resent = DataFrom(LanMem_SocketAddress(p.client->lanSocket));
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(SequenceOf(resent[0]), 1u);
    // The resend restarts the timer from the clock value just set, so the next wait is again a
    // full second.
    EXPECT_EQ(p.client->lastTransmitTime, sent + 1.001);

    ASSERT_EQ(RunUntilReceived(p.client, p.server, 5.0), 1);
    EXPECT_EQ(Received(), message);
    EXPECT_EQ(packetsReSent, 1);
}

TEST(NetDgram, DuplicatedPacketsAreDeliveredOnce) {
    DgramInit();
    Pair p = ConnectPair();
    ASSERT_NE(p.server, nullptr);
    // Acknowledgements are doubled as well, so both ends have to cope with copies.
    LanMem_SetFilter([](const LanMemPacket &) { return LANMEM_DUPLICATE; });

    for (int round = 0; round < 2; round++) {
        Bytes message = Pattern(3000, round);
        sizebuf_t buf = View(message);
        ASSERT_EQ(NET_SendMessage(p.client, &buf), 1);
        ASSERT_EQ(RunUntilReceived(p.client, p.server), 1);
        EXPECT_EQ(Received(), message);
        EXPECT_EQ(NET_GetMessage(p.server), 0);  // the copies are not a second message
        // Lets the client take in the last acknowledgement, so the second round may send.
        NET_GetMessage(p.client);
        EXPECT_EQ(NET_CanSendMessage(p.client), 1);
    }
    // Each message of 3000 bytes is three fragments, and each arrives twice: at least six copies
    // over the two rounds.
    EXPECT_GE(receivedDuplicateCount, 6);
    EXPECT_EQ(messagesReceived, 1 + 1);
}

TEST(NetDgram, UnreliableSequencing) {
    DgramInit();
    Pair p = ConnectPair();
    ASSERT_NE(p.server, nullptr);
    // Injected packets carry the real addresses of the pair, so they look as if the client had
    // sent them.
    net_address_t client = LanMem_SocketAddress(p.client->lanSocket);
    net_address_t server = LanMem_SocketAddress(p.server->lanSocket);

    // In order through the driver.
    for (int i = 0; i < 3; i++) {
        Bytes m = Pattern(10 + i, i);
        sizebuf_t b = View(m);
        ASSERT_EQ(NET_SendUnreliableMessage(p.client, &b), 1);
    }
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(NET_GetMessage(p.server), 2);
        EXPECT_EQ(Received(), Pattern(10 + i, i));
    }

    // One packet carries at most 1024 bytes; a refused one takes no sequence number.
    Bytes big = Pattern(1025, 0), fits = Pattern(1024, 0);
    sizebuf_t bigBuf = View(big), fitsBuf = View(fits);
    size_t logged = LanMem_Log().size();
    EXPECT_EQ(NET_SendUnreliableMessage(p.client, &bigBuf), 0);
    EXPECT_EQ(LanMem_Log().size(), logged);
    // Takes sequence 3, after 0 to 2 above. Had the refused message used a number, the receiver
    // would have counted a loss.
    EXPECT_EQ(NET_SendUnreliableMessage(p.client, &fitsBuf), 1);
    EXPECT_EQ(NET_GetMessage(p.server), 2);
    EXPECT_EQ(Received(), fits);
    EXPECT_EQ(droppedDatagrams, 0);

    // Sequence 6 while 4 is expected: delivered, two counted lost; then 5 is stale.
    LanMem_Inject(client, server, LanMem_Packet(DGRAM_UNRELIABLE, 6, {'f'}));
    EXPECT_EQ(NET_GetMessage(p.server), 2);
    EXPECT_EQ(Received(), Bytes{'f'});
    EXPECT_EQ(droppedDatagrams, 2);
    // The expected number jumps past the one delivered, which is what makes 5 stale.
    EXPECT_EQ(p.server->unreliableRecvSeq, 7u);
    LanMem_Inject(client, server, LanMem_Packet(DGRAM_UNRELIABLE, 5, {'e'}));
    LanMem_Inject(client, server, LanMem_Packet(DGRAM_UNRELIABLE, 7, {'g'}));
    // The stale packet ends this call with nothing delivered, although 7 is already queued; the
    // next call gets it.
    EXPECT_EQ(NET_GetMessage(p.server), 0);
    EXPECT_EQ(NET_GetMessage(p.server), 2);
    EXPECT_EQ(Received(), Bytes{'g'});
}

// A peer picks its sequence numbers: gaps of billions only wrap the
// lost-datagram counter, and every datagram still arrives.
TEST(NetDgram, HugeSequenceJumpsWrapTheLostCounter) {
    DgramInit();
    Pair p = ConnectPair();
    ASSERT_NE(p.server, nullptr);
    net_address_t client = LanMem_SocketAddress(p.client->lanSocket);
    net_address_t server = LanMem_SocketAddress(p.server->lanSocket);

    LanMem_Inject(client, server, LanMem_Packet(DGRAM_UNRELIABLE, 0x7fffffffu, {'a'}));
    EXPECT_EQ(NET_GetMessage(p.server), 2);
    // The receiver expected 0, so 0 to 0x7ffffffe count as lost, which just fits in an int.
    EXPECT_EQ(droppedDatagrams, 0x7fffffff);
    LanMem_Inject(client, server, LanMem_Packet(DGRAM_UNRELIABLE, 0xfffffffeu, {'b'}));
    EXPECT_EQ(NET_GetMessage(p.server), 2);
    EXPECT_EQ(Received(), Bytes{'b'});
    // Now 0x80000000 was expected, adding 0x7ffffffe. The sum is taken unsigned, 0xfffffffd, and
    // reads as -3 in the int counter.
    EXPECT_EQ(droppedDatagrams, int(0x7fffffffu + 0x7ffffffeu));
}

TEST(NetDgram, StaleAndDuplicateAcknowledgementsChangeNothing) {
    DgramInit();
    Pair p = ConnectPair();
    ASSERT_NE(p.server, nullptr);
    net_address_t client = LanMem_SocketAddress(p.client->lanSocket);
    net_address_t server = LanMem_SocketAddress(p.server->lanSocket);

    Bytes message = Pattern(1500, 3);
    sizebuf_t buf = View(message);
    ASSERT_EQ(NET_SendMessage(p.server, &buf), 1);  // fragment 0 awaits its acknowledgement
    // Acknowledges a fragment that was never sent, while number 0 is the one awaited.
    LanMem_Inject(client, server, LanMem_Packet(DGRAM_ACK, 7, {}));
    EXPECT_EQ(NET_GetMessage(p.server), 0);
    EXPECT_EQ(p.server->canSend, 0);
    // The full length is still owed: a wrong number must not advance the message.
    EXPECT_EQ(p.server->sendLength, 1500);
    ASSERT_EQ(RunUntilReceived(p.server, p.client), 1);
    EXPECT_EQ(Received(), message);
}

TEST(NetDgram, ReadErrorLosesTheConnection) {
    DgramInit();
    Pair p = ConnectPair();
    ASSERT_NE(p.server, nullptr);
    LanMem_FailNextRead(p.server->lanSocket);
    testing::internal::CaptureStdout();
    // -1 tells the caller that the connection is lost, unlike 0, which means nothing has arrived.
    EXPECT_EQ(NET_GetMessage(p.server), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Read error\n");
}

// A table of damaged or hostile packets sent to a live connection: none may
// be delivered, crash, or disturb the next good message.
struct BadPacketCase {
    // One row of the table. The packet is built by a plain function pointer, which lambdas without
    // captures convert to, so it is made when the test runs and not when the table is set up.
    const char *name;
    Bytes (*build)();
};

// GoogleTest finds this by argument lookup and names the case in its output, instead of dumping
// the struct's bytes.
void PrintTo(const BadPacketCase &c, std::ostream *os) { *os << c.name; }

class NetDgramBadPacket : public testing::TestWithParam<BadPacketCase> {};

TEST_P(NetDgramBadPacket, IsIgnored) {
    DgramInit();
    Pair p = ConnectPair();
    ASSERT_NE(p.server, nullptr);
    net_address_t client = LanMem_SocketAddress(p.client->lanSocket);
    net_address_t server = LanMem_SocketAddress(p.server->lanSocket);

    LanMem_Inject(client, server, GetParam().build());
    EXPECT_EQ(NET_GetMessage(p.server), 0);
    // Nothing of the bad packet may stay in the reassembly buffer, or it would end up in front of
    // the good message below.
    EXPECT_EQ(p.server->recvLength, 0);

    Bytes message = Pattern(2000, 9);
    sizebuf_t buf = View(message);
    ASSERT_EQ(NET_SendMessage(p.client, &buf), 1);
    ASSERT_EQ(RunUntilReceived(p.client, p.server), 1);
    EXPECT_EQ(Received(), message);
}

// Each row breaks a different rule: too few bytes for a header, a length field that disagrees with
// the bytes received, too much payload, or flags that do not belong on a data connection.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetDgramBadPacket,
    testing::Values(
        BadPacketCase{"short", [] { return Bytes{0, 0, 0}; }},
        BadPacketCase{"header only", [] { return Bytes{0x00, 0x01, 0x00, 0x08}; }},
        BadPacketCase{"length under header",
                      [] {
                          Bytes b = LanMem_Packet(DGRAM_DATA | DGRAM_EOM, 0, {1, 2, 3});
                          // The packet is 8 + 3 = 11 bytes long, and its last header byte now
                          // claims 4, less than the header itself.
                          b[3] = 4;
                          return b;
                      }},
        BadPacketCase{"length above bytes",
                      [] {
                          Bytes b = LanMem_Packet(DGRAM_DATA | DGRAM_EOM, 0, {1, 2, 3});
                          b[2] = 0x04;  // claims 1035 bytes
                          return b;
                      }},
        BadPacketCase{"length below bytes",
                      [] {
                          Bytes b = LanMem_Packet(DGRAM_UNRELIABLE, 0, Bytes(100, 7));
                          // 108 bytes arrive but the header claims 20, which would be a valid
                          // length by itself; only the comparison with the received size shows the
                          // damage.
                          b[3] = 20;
                          return b;
                      }},
        BadPacketCase{"oversize datagram", [] { return LanMem_Packet(DGRAM_UNRELIABLE, 0, Bytes(1500, 1)); }},
        BadPacketCase{"control on the data path", [] { return LanMem_Control({CTRL_ACCEPT, 0, 0, 0, 0}); }},
        BadPacketCase{"no flags", [] { return LanMem_Packet(0, 0, {1}); }}));

TEST(NetDgram, ReassemblyPastTheBufferDropsTheMessage) {
    DgramInit();
    Pair p = ConnectPair();
    ASSERT_NE(p.server, nullptr);
    net_address_t client = LanMem_SocketAddress(p.client->lanSocket);
    net_address_t server = LanMem_SocketAddress(p.server->lanSocket);

    // Nine full fragments before the end: 9216 bytes, more than any message.
    for (uint32_t seq = 0; seq < 9; seq++)
        LanMem_Inject(client, server, LanMem_Packet(DGRAM_DATA, seq, Bytes(1024, 0x55)));
    // The end flag arrives on a message already too long, so it must not deliver the part that did
    // fit.
    LanMem_Inject(client, server, LanMem_Packet(DGRAM_DATA | DGRAM_EOM, 9, Bytes(10, 0x66)));
    EXPECT_EQ(NET_GetMessage(p.server), 0);
    EXPECT_LE(p.server->recvLength, NET_MAXMESSAGE);

    // Every fragment was acknowledged, so the sequence goes on from there.
    EXPECT_EQ(p.server->recvSeq, 10u);
    // Uses the next number in sequence, and shows that no remains of the dropped message are put
    // in front of it.
    LanMem_Inject(client, server, LanMem_Packet(DGRAM_DATA | DGRAM_EOM, 10, {'o', 'k'}));
    EXPECT_EQ(NET_GetMessage(p.server), 1);
    EXPECT_EQ(Received(), (Bytes{'o', 'k'}));
}

TEST(NetDgram, OversizeReliableMessageIsRefused) {
    DgramInit();
    Pair p = ConnectPair();
    ASSERT_NE(p.server, nullptr);
    Bytes big = Pattern(NET_MAXMESSAGE + 1, 0);
    sizebuf_t b = View(big);
    // -1 here, where the oversize unreliable message gets 0.
    EXPECT_EQ(NET_SendMessage(p.client, &b), -1);
}

// ------------------------------------------------------------------ connect

TEST(NetDgram, ServerAcceptRules) {
    // Two slots, so the refusal of a full server is reached with few clients. The requests are
    // injected at the listening socket, and no client half runs.
    DgramInit(2);
    net_address_t listen = LanMem_ListenAddress();
    net_address_t a = LanMem_Address("10.0.0.7", 5000);
    net_address_t aOtherPort = LanMem_Address("10.0.0.7", 5001);
    net_address_t b = LanMem_Address("10.0.0.8", 5000);

    // Wrong game: no answer at all. Wrong version: refused.
    LanMem_Inject(a, listen, ConnectRequest("OTHER"));
    EXPECT_EQ(ServerAccept(), nullptr);
    EXPECT_TRUE(LastReplyTo(a).empty());
    LanMem_Inject(a, listen, ConnectRequest("KORVA", 2));
    EXPECT_EQ(ServerAccept(), nullptr);
    EXPECT_EQ(LastReplyTo(a), Reject("Incompatible version.\n"));

    LanMem_Inject(a, listen, ConnectRequest());
    ksocket_t *first = ServerAccept();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->addressText, "10.0.0.7:5000");
    Bytes accept = LastReplyTo(a);
    // One command byte and a four-byte port.
    ASSERT_EQ(accept.size(), 5u);
    EXPECT_EQ(accept[0], CTRL_ACCEPT);
    // The reply has the port low byte first, the socket address high byte first. Port 30001,
    // 0x7531, is 31 75 in the reply and 75 31 in the address.
    EXPECT_EQ(accept[1] | accept[2] << 8, LanMem_SocketAddress(first->lanSocket).data[0] << 8 |
                                              LanMem_SocketAddress(first->lanSocket).data[1]);

    // The same client again at once: its accept was lost, so it is repeated.
    LanMem_Log().clear();
    LanMem_Inject(a, listen, ConnectRequest());
    // Null because no new connection was made, although an answer went out.
    EXPECT_EQ(ServerAccept(), nullptr);
    EXPECT_EQ(LastReplyTo(a), accept);
    EXPECT_EQ(first->closed, 0);

    // Another port of the same host starts over: the old connection goes, no answer.
    LanMem_Log().clear();
    LanMem_Inject(aOtherPort, listen, ConnectRequest());
    EXPECT_EQ(ServerAccept(), nullptr);
    EXPECT_EQ(first->closed, 1);
    // ServerAccept() counted this connection. Without the correction the server would seem full
    // one client too early.
    net_activeconnections--;
    EXPECT_TRUE(LastReplyTo(aOtherPort).empty());
    // The first request only cleared the old connection away; a client that keeps asking gets its
    // new one now.
    LanMem_Inject(aOtherPort, listen, ConnectRequest());
    EXPECT_NE(ServerAccept(), nullptr);

    // Both slots taken.
    LanMem_Inject(b, listen, ConnectRequest());
    EXPECT_NE(ServerAccept(), nullptr);
    LanMem_Inject(LanMem_Address("10.0.0.9", 1), listen, ConnectRequest());
    EXPECT_EQ(ServerAccept(), nullptr);
    EXPECT_EQ(LastReplyTo(LanMem_Address("10.0.0.9", 1)), Reject("Server is full.\n"));
}

TEST(NetDgram, RemoteClientsWaitForListening) {
    // Starts without -listen, so there is no listening socket until the command below.
    DgramInit(4, {});
    EXPECT_EQ(net_listening, 0);
    CoreEnv_Run("listen 1\n");  // opens the listening socket
    net_address_t a = LanMem_Address("10.0.0.7", 5000);
    LanMem_Inject(a, LanMem_ListenAddress(), ConnectRequest());
    // Clears only the flag and leaves the socket open, so the request stays queued. It is sent
    // once and taken by the second accept.
    net_listening = 0;
    EXPECT_EQ(ServerAccept(), nullptr);
    net_listening = 1;
    EXPECT_NE(ServerAccept(), nullptr);
}

TEST(NetDgram, BannedClientIsRejected) {
    DgramInit();
    // With a local server active the ban command acts here; otherwise the line would be passed on
    // to a server.
    sv.active = 1;
    CoreEnv_Run("ban 10.0.0.2\n");
    ServeWhileWaiting();
    // Asks the driver to go back to a menu if the connect fails. The state number is what
    // menu_state must show afterwards.
    menu_return_on_error = 1;
    menu_return_state = 13;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ClientConnect("10.0.0.1"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "trying...\nYou have been banned.\n");
    EXPECT_STREQ(menu_return_reason, "You have been banned.\n");
    // The request is used up by one failure, so a later error does not open the menu again.
    EXPECT_EQ(menu_return_on_error, 0);
    EXPECT_EQ(key_dest, KD_MENU);
    EXPECT_EQ(menu_state, 13);
    EXPECT_TRUE(accepted.empty());
    // The socket taken for the attempt is given back.
    EXPECT_EQ(NetEnv_ActiveCount(), 0);

    // A network ban: the whole 10.0.0.x range.
    CoreEnv_Run("ban 10.0.0.0 255.255.255.0\n");
    LanMem_Inject(LanMem_Address("10.0.0.200", 9), LanMem_ListenAddress(), ConnectRequest());
    EXPECT_EQ(ServerAccept(), nullptr);
    EXPECT_EQ(LastReplyTo(LanMem_Address("10.0.0.200", 9)), Reject("You have been banned.\n"));
    LanMem_Inject(LanMem_Address("10.0.1.200", 9), LanMem_ListenAddress(), ConnectRequest());
    EXPECT_NE(ServerAccept(), nullptr);
}

TEST(NetDgram, RejectReasonIsCutForTheMenu) {
    DgramInit();
    LanMem_SetPump([] {
        const LanMemPacket &req = LanMem_Log().back();
        // Answers the newest packet in the log with its two addresses swapped, as the host it was
        // sent to would.
        LanMem_Inject(req.to, req.from, LanMem_Control(Reject("A reason far longer than thirty-one characters\n")));
    });
    testing::internal::CaptureStdout();
    EXPECT_EQ(ClientConnect("10.0.0.5"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "trying...\nA reason far longer than thirty-one characters\n");
    // The menu keeps 31 characters; the console above shows the whole text.
    EXPECT_STREQ(menu_return_reason, "A reason far longer than thirty");
}

TEST(NetDgram, ConnectFailures) {
    DgramInit();
    struct Case {
        Bytes reply;
        const char *reason;
    };
    // Replies that must end the attempt: a command that does not answer a connect, an unknown one,
    // and accepts with none or three of the four port bytes.
    for (const Case &c : {Case{LanMem_Control({CTRL_SERVER_INFO}), "Bad Response"},
                          Case{LanMem_Control({0x7f}), "Bad Response"},
                          // An accept must say which port the connection has.
                          Case{LanMem_Control({CTRL_ACCEPT}), "Bad Response"},
                          Case{LanMem_Control({CTRL_ACCEPT, 0x31, 0x75, 0}), "Bad Response"}}) {
        LanMem_SetPump([&] {
            const LanMemPacket &req = LanMem_Log().back();
            LanMem_Inject(req.to, req.from, c.reply);
        });
        testing::internal::CaptureStdout();
        EXPECT_EQ(ClientConnect("10.0.0.5"), nullptr);
        // The driver adds the line end for its own reasons on the console, and the menu text goes
        // without it. Reasons sent by a server bring their own.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("trying...\n") + c.reason + "\n");
        EXPECT_STREQ(menu_return_reason, c.reason);
        EXPECT_EQ(NetEnv_ActiveCount(), 0);
    }

    // A read error while waiting; the connect's socket is closed again.
    int before = LanMem_OpenSocketCount();
    // The sender of the last logged packet is the connect's own socket, so the next read there
    // fails.
    LanMem_SetPump([] { LanMem_FailNextRead(LanMem_SocketAt(LanMem_Log().back().from)); });
    testing::internal::CaptureStdout();
    EXPECT_EQ(ClientConnect("10.0.0.5"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "trying...\nNetwork Error\n");
    EXPECT_EQ(LanMem_OpenSocketCount(), before);

    // A name that no transport resolves is not even tried.
    testing::internal::CaptureStdout();
    // Null without any text: even the first "trying..." comes after the name is resolved.
    EXPECT_EQ(ClientConnect("no.such.host"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(NetDgram, SilenceEndsInNoResponse) {
    DgramInit();
    menu_return_on_error = 1;
    menu_return_state = 16;
    testing::internal::CaptureStdout();
    // Nothing answers at this address, so the connect waits through each of its tries in real
    // time.
    EXPECT_EQ(ClientConnect("10.0.0.9"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "trying...\nstill trying...\nstill trying...\nstill trying...\nNo Response\n");
    EXPECT_STREQ(menu_return_reason, "No Response");
    EXPECT_EQ(key_dest, KD_MENU);
    EXPECT_EQ(menu_state, 16);
    EXPECT_EQ(NetEnv_ActiveCount(), 0);

    int requests = 0;
    for (const LanMemPacket &p : LanMem_Log())
        if (LanMem_Text(p.to) == "10.0.0.9:26000") requests++;
    // One request per try: the first one and two repeats. The third "still trying..." is printed
    // after the last wait and sends nothing more.
    EXPECT_EQ(requests, 3);
}

// ------------------------------------------------------------------- search

TEST(NetDgram, SearchFindsAServerByNameAndConnects) {
    DgramInit();
    K_strncpy(sv.name, "e1m3", sizeof sv.name);  // answered by the server half; no local game here
    CoreEnv_Run("hostname Arena\n");
    // The server reports this count as its users, the 1 in "1/ 4"; the 4 is the number of slots
    // given to DgramInit().
    net_activeconnections = 1;
    ServeWhileWaiting();

    std::string out = CoreEnv_Run("slist\n");
    // The command only starts the search. The table comes out while this runs it to the end, so
    // both parts are joined before the comparison.
    out += NetEnv_FinishSearch();
    EXPECT_EQ(out,
              "Looking for Korva servers...\n"
              "Server          Map             Users\n"
              "--------------- --------------- -----\n"
              "Arena           e1m3             1/ 4\n"
              "== end list ==\n\n");
    ASSERT_EQ(hostCacheCount, 1);
    EXPECT_STREQ(hostcache[0].connectName, "10.0.0.1:26000");
    EXPECT_EQ(hostcache[0].driverIndex, 1);

    // The layer finds the name in the host cache and hands its address to the driver.
    testing::internal::CaptureStdout();
    // Written in capitals on purpose: the cache lookup ignores case.
    ksocket_t *sock = NET_Connect("ARENA");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "trying...\nConnection accepted\n");
    ASSERT_NE(sock, nullptr);
    EXPECT_EQ(sock->driverIndex, 1);
    EXPECT_EQ(accepted.size(), 1u);
}

// A server-information reply as a server at `ip` would send it.
void InjectServerInfo(const char *ip, const char *name, int version = 3, const char *map = "dm1") {
    Bytes body{CTRL_SERVER_INFO};
    std::string address = std::string(ip) + ":26000";
    LanMem_PutString(body, address.c_str());
    LanMem_PutString(body, name);
    LanMem_PutString(body, map);
    body.push_back(2);
    body.push_back(8);
    body.push_back((unsigned char)version);
    LanMem_Inject(LanMem_Address(ip, 26000), LanMem_ControlAddress(), LanMem_Control(body));
}

void CollectReplies() {
    // The layer normally selects the driver before calling it; here the search is called directly.
    net_driverlevel = 1;
    Datagram_SearchServers(0);
}

TEST(NetDgram, SearchRepliesAreListedUnderUniqueNames) {
    DgramInit();
    InjectServerInfo("10.0.1.1", "abc");
    InjectServerInfo("10.0.1.2", "ABC");
    InjectServerInfo("10.0.1.3", "abc");
    InjectServerInfo("10.0.1.3", "abc");  // the same server twice is listed once
    InjectServerInfo("10.0.1.4", "A sixteen-chars.", 2);
    InjectServerInfo("10.0.1.5", "");
    InjectServerInfo("10.0.1.6", "");
    CollectReplies();
    // Seven replies, one of them from an address already listed.
    ASSERT_EQ(hostCacheCount, 6);
    EXPECT_STREQ(hostcache[0].name, "abc");
    EXPECT_STREQ(hostcache[1].name, "ABC0");
    // Names are compared without case. "ABC" clashes with "abc" and gets a 0; the third would
    // become "abc0", which clashes with "ABC0", so its digit goes up to 1.
    EXPECT_STREQ(hostcache[2].name, "abc1");
    // Another version is marked with a star in front, and the name is cut to 15 characters with
    // the star included.
    EXPECT_STREQ(hostcache[3].name, "*A sixteen-char");
    EXPECT_STREQ(hostcache[4].name, "");
    // Two empty names clash like any others, so the second is just the digit.
    EXPECT_STREQ(hostcache[5].name, "0");
    EXPECT_STREQ(hostcache[2].connectName, "10.0.1.3:26000");
    EXPECT_EQ(hostcache[2].users, 2);
    EXPECT_EQ(hostcache[2].maxUsers, 8);
}

TEST(NetDgram, SearchSkipsOwnHostDamagedRepliesAndAFullCache) {
    DgramInit();
    // From our own host, cut short, the wrong command, a bad header length.
    Bytes body{CTRL_SERVER_INFO};
    LanMem_PutString(body, "10.0.0.2:26000");
    LanMem_PutString(body, "me");
    LanMem_PutString(body, "dm1");
    Bytes full = body;
    // Adds users, slots and version. Without these three bytes, body is the reply that was cut
    // short.
    full.insert(full.end(), {1, 8, 3});
    LanMem_Inject(LanMem_Address("10.0.0.2", 26000), LanMem_ControlAddress(), LanMem_Control(full));
    LanMem_Inject(LanMem_Address("10.0.3.1", 26000), LanMem_ControlAddress(), LanMem_Control(body));
    Bytes wrong = full;
    wrong[0] = CTRL_PLAYER_INFO;
    LanMem_Inject(LanMem_Address("10.0.3.2", 26000), LanMem_ControlAddress(), LanMem_Control(wrong));
    Bytes badLength = LanMem_Control(full);
    // The length is now one more than the bytes sent.
    badLength[3]++;
    LanMem_Inject(LanMem_Address("10.0.3.3", 26000), LanMem_ControlAddress(), badLength);
    CollectReplies();
    EXPECT_EQ(hostCacheCount, 0);

    for (int i = 0; i < 10; i++) InjectServerInfo(("10.0.2." + std::to_string(i + 1)).c_str(), "srv");
    CollectReplies();
    EXPECT_EQ(hostCacheCount, HOSTCACHESIZE);
    // The first keeps "srv" and the following get 0 to 6, which fills the eight entries; the last
    // two servers are left out.
    EXPECT_STREQ(hostcache[7].name, "srv6");
}

// -------------------------------------------------------- queries and bans

TEST(NetDgram, TestListsThePlayers) {
    DgramInit();
    Pair p = ConnectPair();
    ASSERT_NE(p.server, nullptr);
    client_slot_t *slot = &svs.clients[1];
    slot->active = 1;
    slot->netconnection = p.server;
    K_strncpy(slot->name, "Ranger", sizeof slot->name);
    // Two colours in one byte: 4 in the high four bits and 13 in the low, printed as "4 13".
    slot->colors = 4 * 16 + 13;
    // Static because the client slot keeps a pointer to it after this test returns.
    static edict_t player;
    // Shows that fractions of a frag are cut, not rounded: the list says 7.
    player.v.frags = 7.9f;
    slot->edict = &player;
    ServeWhileWaiting();

    std::string out = CoreEnv_Run("test 10.0.0.1\n");
    // Counted while the query's socket is still open, hence one less at the end.
    int sockets = LanMem_OpenSocketCount();
    testing::internal::CaptureStdout();
    // The query goes on from NET_Poll(), so the loop has to last until its final poll.
    double start = Sys_FloatTime();
    while (Sys_FloatTime() - start < 2.5) NET_Poll();
    out += testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Ranger\n  frags:  7  colors:4 13  time:0\n  " + std::string(p.server->addressText) + "\n");
    EXPECT_EQ(LanMem_OpenSocketCount(), sockets - 1);  // the query's socket is closed after 20 polls
}

TEST(NetDgram, WrongAnswerEndsTheQueryNotTheProgram) {
    DgramInit();
    LanMem_SetPump([] {
        const LanMemPacket &req = LanMem_Log().back();
        LanMem_Inject(req.to, req.from, LanMem_Control({CTRL_RULE_INFO}));
    });
    // Counted before the query opens its socket; the same number afterwards shows that the wrong
    // answer closed it.
    int sockets = LanMem_OpenSocketCount();
    CoreEnv_Run("test 10.0.0.5\n");
    testing::internal::CaptureStdout();
    // The query looks for its answer from a timed poll, so some time must pass before NET_Poll()
    // will run it.
    NetEnv_Sleep(0.15);
    NET_Poll();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unexpected repsonse to Player Info request\n");
    EXPECT_EQ(LanMem_OpenSocketCount(), sockets);

    // test2 ends the same way.
    LanMem_SetPump([] {
        const LanMemPacket &req = LanMem_Log().back();
        LanMem_Inject(req.to, req.from, LanMem_Control({CTRL_PLAYER_INFO}));
    });
    CoreEnv_Run("test2 10.0.0.5\n");
    testing::internal::CaptureStdout();
    NetEnv_Sleep(0.1);
    NET_Poll();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unexpected repsonse to Rule Info request\n");
    EXPECT_EQ(LanMem_OpenSocketCount(), sockets);
}

TEST(NetDgram, Test2ListsTheServerVariables) {
    // Static because registration links the variable itself into the global list. The last value
    // marks a server variable; quiet leaves it at zero and must not be listed.
    static cvar_t gravity = {"sv_gravity", "800", 0, 1};
    static cvar_t friction = {"sv_friction", "4", 0, 1};
    static cvar_t quiet = {"sv_quiet", "1"};
    DgramInit();
    Cvar_RegisterVariable(&gravity);
    Cvar_RegisterVariable(&quiet);
    // Registered last and so listed first, with quiet between the two to show that it is skipped.
    Cvar_RegisterVariable(&friction);
    ServeWhileWaiting();

    std::string out = CoreEnv_Run("test2 10.0.0.1\n");
    testing::internal::CaptureStdout();
    double start = Sys_FloatTime();
    while (Sys_FloatTime() - start < 0.5) NET_Poll();
    out += testing::internal::GetCapturedStdout();
    // Newest first, as the variable list holds them; only server variables.
    EXPECT_EQ(out, "sv_friction       4               \nsv_gravity        800             \n");
}

TEST(NetDgram, BanCommand) {
    DgramInit();
    sv.active = 1;
    EXPECT_EQ(CoreEnv_Run("ban\n"), "Banning not active\n");
    CoreEnv_Run("ban 10.1.2.3\n");
    // Without a mask all bits count, so the ban covers this one address.
    EXPECT_EQ(CoreEnv_Run("ban\n"), "Banning 10.1.2.3 [255.255.255.255]\n");
    CoreEnv_Run("ban 192.168.0.0 255.255.0.0\n");
    // The new ban replaced the earlier one: a single address and mask are kept.
    EXPECT_EQ(CoreEnv_Run("ban\n"), "Banning 192.168.0.0 [255.255.0.0]\n");
    EXPECT_EQ(CoreEnv_Run("ban 1 2 3\n"), "BAN ip_address [mask]\n");
    CoreEnv_Run("ban OFF\n");
    EXPECT_EQ(CoreEnv_Run("ban\n"), "Banning not active\n");

    // A client cannot change the server's ban list, in any game mode.
    Cmd_ExecuteString("ban 10.0.0.2", SRC_CLIENT);
    EXPECT_EQ(banAddress, 0u);

    // Without a local server the console hands the line to the server.
    sv.active = 0;
    // With no server here and no connection either, there is nobody to pass the line to, and the
    // list stays empty.
    EXPECT_EQ(CoreEnv_Run("ban 1.2.3.4\n"), "Can't \"ban\", not connected\n");
    EXPECT_EQ(banAddress, 0u);
}

TEST(NetDgram, NetStats) {
    DgramInit();
    Pair p = ConnectPair();
    ASSERT_NE(p.server, nullptr);
    Bytes m = Pattern(100, 0);
    sizebuf_t b = View(m);
    // One unreliable message across the pair, so the counters below have known values.
    NET_SendUnreliableMessage(p.client, &b);
    NET_GetMessage(p.server);

    std::string stats = CoreEnv_Run("net_stats\n");
    EXPECT_NE(stats.find("unreliable messages sent   = 1\n"), std::string::npos) << stats;
    EXPECT_NE(stats.find("unreliable messages recv   = 1\n"), std::string::npos) << stats;
    EXPECT_NE(stats.find("droppedDatagrams           = 0\n"), std::string::npos) << stats;
    EXPECT_EQ(std::count(stats.begin(), stats.end(), '\n'), 10);

    // An address holds a ':', which the command line splits on unless quoted.
    EXPECT_EQ(CoreEnv_Run(std::string("net_stats \"") + p.server->addressText + "\"\n"),
              "canSend =    1   \nsendSeq =    0   recvSeq =    0   \n\n");
    // An address that matches no connection prints nothing, not an error.
    EXPECT_EQ(CoreEnv_Run("net_stats \"1.1.1.1:1\"\n"), "");
    std::string all = CoreEnv_Run("net_stats *\n");
    // Three line ends per socket, the empty line included. The total matches the whole pool, so
    // unused sockets are listed too.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 3 * net_socketPoolSize);
}
