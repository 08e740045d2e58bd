// The datagram driver's packet readers over arbitrary packets, delivered
// through the in-memory LAN transport. The input is a list of records
//   [destination byte] [length, 2 bytes little-endian] [packet bytes]
// whose destination picks the reader: a connection's data path
// (Datagram_GetMessage, with a reliable message of its own in flight so
// acknowledgements have something to act on), the server's accept socket
// (Datagram_AcceptNewConnection: connect, server, player and rule queries)
// or the client's control socket (Datagram_SearchServers: server replies).
// Every packet is refused or taken without a read or write outside the
// packet and the connection's buffers.
#include <cstring>

#include "client/client.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/zone.h"
#include "fuzz.h"
#include "net/net_dgrm.h"
#include "server/server.h"
#include "support/lan_mem.h"

namespace {

ksocket_t *connection;
net_address_t peer;

bool Init() {
    LanMem_Register();
    FuzzCoreInit(32, {"-listen"});
    FuzzSilence();
    Cvar_RegisterVariable(&deathmatch);
    cls.conn_state = CONN_DISCONNECTED;
    svs.maxclients = 4;
    svs.maxclientslimit = 4;
    svs.clients = static_cast<client_slot_t *>(Hunk_AllocName(4 * int(sizeof(client_slot_t)), "clients"));
    NET_Init();
    FuzzCheck(net_driverTable[1].initialized, "datagram driver did not start");
    // A connection of the datagram driver, made by hand as the accept would.
    connection = NET_NewKSocket();
    connection->driverIndex = 1;
    connection->lanDriverIndex = 0;
    connection->lanSocket = lan_driverTable[0].OpenSocket(0);
    peer = LanMem_Address("10.0.0.7", 27001);
    connection->peerAddress = peer;
    return true;
}

void ResetConnection() {
    ksocket_t *s = connection;
    s->ackedSeq = s->sendSeq = s->unreliableSendSeq = 0;
    s->recvSeq = s->unreliableRecvSeq = 0;
    s->recvLength = 0;
    s->recvDiscarding = 0;
    s->fragmentPending = 0;
    // Three fragments waiting for their acknowledgements.
    static byte message[3000];
    memset(message, 0x5A, sizeof message);
    sizebuf_t m{};
    m.data = message;
    m.max_size = m.cur_size = 3000;
    Datagram_SendMessage(s, &m);
    // Connections the accept made for the previous input go back to the pool.
    for (ksocket_t *a = net_activeSockets; a;) {
        ksocket_t *next = a->next;
        if (a != connection) NET_Close(a);
        a = next;
    }
    hostCacheCount = 0;
    LanMem_Log().clear();
}

void CheckConnection() {
    const ksocket_t *s = connection;
    FuzzCheck(s->recvLength >= 0 && s->recvLength <= NET_MAXMESSAGE, "reassembly length");
    FuzzCheck(s->sendLength >= 0 && s->sendLength <= NET_MAXMESSAGE, "send length");
    FuzzCheck(net_message.cur_size >= 0 && net_message.cur_size <= net_message.max_size, "message length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = Init();
    (void)ready;
    ResetConnection();
    const net_address_t clientHost = LanMem_Address("10.0.0.9", 27500);
    int data_packets = 0;
    for (size_t at = 0; at + 3 <= size;) {
        int kind = data[at] % 4;
        size_t length = size_t(data[at + 1] | data[at + 2] << 8);
        at += 3;
        if (length > size - at) length = size - at;
        std::vector<unsigned char> packet(data + at, data + at + length);
        at += length;
        switch (kind) {
        case 0: LanMem_Inject(peer, LanMem_SocketAddress(connection->lanSocket), packet); data_packets++; break;
        case 1: LanMem_Inject(clientHost, LanMem_ListenAddress(), packet); break;
        case 2: LanMem_Inject(LanMem_Address("10.0.0.1", 26000), LanMem_ControlAddress(), packet); break;
        default: LanMem_Inject(clientHost, LanMem_SocketAddress(connection->lanSocket), packet); break;
        }
    }
    bool ok = FuzzGuard([&] {
        for (int i = 0; i <= data_packets; i++) {
            int r = Datagram_GetMessage(connection);
            FuzzCheck(r >= -1 && r <= 2, "bad result");
            CheckConnection();
        }
        for (int i = 0; i < 64; i++)
            LanMem_AsServer([] { NET_AcceptNewConnection(); });
        Datagram_SearchServers(0);
    });
    FuzzCheck(ok, fuzz_fatal_message);
    FuzzCheck(hostCacheCount >= 0 && hostCacheCount <= HOSTCACHESIZE, "host cache count");
    for (int i = 0; i < hostCacheCount; i++)
        FuzzCheck(memchr(hostcache[i].name, 0, sizeof hostcache[i].name) != nullptr, "host name not terminated");
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    auto record = [](int kind, const std::vector<unsigned char> &p) {
        std::string s(1, char(kind));
        s += char(p.size() & 255);
        s += char(p.size() >> 8);
        return s + std::string(p.begin(), p.end());
    };
    std::vector<unsigned char> bytes(1500, 0x41);
    std::vector<unsigned char> half(bytes.begin(), bytes.begin() + 1024);
    std::vector<unsigned char> connect{CTRL_CONNECT_REQ};
    LanMem_PutString(connect, "KORVA");
    connect.push_back(3);
    std::vector<unsigned char> info{CTRL_SERVER_INFO_REQ};
    LanMem_PutString(info, "KORVA");
    std::vector<unsigned char> player{CTRL_PLAYER_INFO_REQ, 0};
    std::vector<unsigned char> rule{CTRL_RULE_INFO_REQ};
    LanMem_PutString(rule, "");
    std::vector<unsigned char> reply{CTRL_SERVER_INFO};
    LanMem_PutString(reply, "10.0.0.1:26000");
    LanMem_PutString(reply, "host");
    LanMem_PutString(reply, "start");
    reply.insert(reply.end(), {1, 4, 3});
    return {
        record(0, LanMem_Packet(DGRAM_DATA, 0, half)) + record(0, LanMem_Packet(DGRAM_DATA | DGRAM_EOM, 1, {1, 2})) +
            record(0, LanMem_Packet(DGRAM_UNRELIABLE, 5, {9, 9})) + record(0, LanMem_Packet(DGRAM_ACK, 0, {})),
        record(0, LanMem_Packet(DGRAM_ACK, 0, {})) + record(0, LanMem_Packet(DGRAM_ACK, 1, {})) +
            record(0, LanMem_Packet(DGRAM_ACK, 2, {})) + record(3, LanMem_Packet(DGRAM_DATA | DGRAM_EOM, 0, {7})),
        record(1, LanMem_Control(connect)) + record(1, LanMem_Control(info)) + record(1, LanMem_Control(player)) +
            record(1, LanMem_Control(rule)),
        record(2, LanMem_Control(reply)) + record(2, LanMem_Control(reply)),
    };
}
