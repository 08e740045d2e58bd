/*
 * Simulates a LAN inside the process by moving packets between socket queues held in one shared
 * state. The driver table entry leads to the Mem_ functions: a write or broadcast is logged, given
 * a fate by the filter, and then queued at the sockets bound to the target address, where a read
 * takes it out. Reading an empty queue first runs the pump, so a test can play the other side.
 * Registration sets the host addresses and has to come before sockets are opened.
 */
#include "support/lan_mem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

namespace {

struct MemSocket {
    net_address_t addr;
    std::deque<LanMemPacket> queue;
    bool failNextRead = false;
};

struct LanMemState {
    uint32_t serverHost = 0;  // network order
    uint32_t clientHost = 0;
    uint32_t currentHost = 0;
    std::map<int, MemSocket> sockets;
    // Numbers start at 1 and are not reused, so -1 can stand for no socket and a closed number
    // stays invalid.
    int nextSocket = 1;
    // Given out when a socket is opened with port 0: the first gets 40000, the next 40001,
    // whichever host it is on.
    int nextPort = 40000;
    int acceptSocket = -1;
    int controlSocket = -1;
    std::vector<LanMemPacket> log;
    std::function<LanMemFate(const LanMemPacket &)> filter;
    std::function<void()> pump;
    bool pumping = false;
};

LanMemState lan;

uint32_t ParseIp(const char *text, bool *ok) {
    unsigned a, b, c, d;
    char tail;
    *ok = sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a < 256 && b < 256 && c < 256 && d < 256;
    unsigned char bytes[4] = {(unsigned char)a, (unsigned char)b, (unsigned char)c, (unsigned char)d};
    uint32_t ip;
    memcpy(&ip, bytes, 4);
    return ip;
}

// The layout is two port bytes, high byte first, then four address bytes. Port 40000 is 0x9C40, so
// data[0] is 0x9C and data[1] is 0x40.
net_address_t MakeAddress(uint32_t ip, int port) {
    net_address_t a{};
    a.family = NET_ADDRESS_FAMILY_IPV4;
    a.data[0] = (unsigned char)(port >> 8);
    a.data[1] = (unsigned char)port;
    memcpy(a.data + 2, &ip, 4);
    return a;
}

uint32_t IpOf(const net_address_t *a) {
    uint32_t ip;
    memcpy(&ip, a->data + 2, 4);
    return ip;
}

int PortOf(const net_address_t *a) { return a->data[0] << 8 | a->data[1]; }

bool SameAddress(const net_address_t &a, const net_address_t &b) {
    return a.family == b.family && IpOf(&a) == IpOf(&b) && PortOf(&a) == PortOf(&b);
}

int Open(uint32_t host, int port) {
    int id = lan.nextSocket++;
    lan.sockets[id].addr = MakeAddress(host, port ? port : lan.nextPort++);
    return id;
}

// A packet for an address where no socket is bound disappears without an error, as a UDP datagram
// would.
void Deliver(const LanMemPacket &p) {
    for (auto &entry : lan.sockets)
        if (SameAddress(entry.second.addr, p.to)) entry.second.queue.push_back(p);
}

// -------------------------------------------------------- the transport

int Mem_Init() {
    // The control socket belongs to the client host, even inside LanMem_AsServer.
    lan.controlSocket = Open(lan.clientHost, 0);
    return lan.controlSocket;
}

void Mem_CloseSocket(int socket) {
    lan.sockets.erase(socket);
    if (socket == lan.acceptSocket) lan.acceptSocket = -1;
}

void Mem_Listen(int state) {
    // Repeated calls with the same state change nothing. Closing through Mem_CloseSocket also
    // resets acceptSocket, so listening can start again.
    if (state && lan.acceptSocket == -1) lan.acceptSocket = Open(lan.serverHost, net_hostport);
    if (!state && lan.acceptSocket != -1) Mem_CloseSocket(lan.acceptSocket);
}

void Mem_Shutdown() {
    Mem_Listen(0);
    Mem_CloseSocket(lan.controlSocket);
}

int Mem_OpenSocket(int port) { return Open(lan.currentHost, port); }

int Mem_ConnectSocket(int socket, const net_address_t *) { return lan.sockets.count(socket) ? 0 : -1; }

int Mem_PendingSocket() {
    // The -1 test comes first because operator[] would create a map entry for a missing socket.
    if (lan.acceptSocket == -1 || lan.sockets[lan.acceptSocket].queue.empty()) return -1;
    return lan.acceptSocket;
}

int Mem_Read(int socket, byte *buf, int length, net_address_t *from) {
    auto it = lan.sockets.find(socket);
    if (it == lan.sockets.end()) return -1;
    // Checked before the queue, so a forced failure consumes no packet and the next read can still
    // return it.
    if (it->second.failNextRead) {
        it->second.failNextRead = false;
        return -1;
    }
    // The pump may itself read sockets; the pumping flag keeps such a read from starting it again.
    if (it->second.queue.empty() && lan.pump && !lan.pumping) {
        lan.pumping = true;
        lan.pump();
        lan.pumping = false;
        it = lan.sockets.find(socket);  // the pump may have opened or closed sockets
        if (it == lan.sockets.end()) return -1;
    }
    if (it->second.queue.empty()) return 0;
    LanMemPacket p = it->second.queue.front();
    it->second.queue.pop_front();
    // The rest of a longer packet is lost, since the packet has already left the queue: 10 bytes
    // read into a 4-byte buffer return 4.
    int n = int(p.data.size()) < length ? int(p.data.size()) : length;  // datagrams are cut to the buffer
    if (n > 0) memcpy(buf, p.data.data(), size_t(n));
    *from = p.from;
    return n;
}

void Send(const LanMemPacket &p) {
    // Logged before the filter decides, so dropped packets show up too. A duplicated one is logged
    // once and queued twice.
    lan.log.push_back(p);
    LanMemFate fate = lan.filter ? lan.filter(p) : LANMEM_DELIVER;
    if (fate == LANMEM_DROP) return;
    Deliver(p);
    if (fate == LANMEM_DUPLICATE) Deliver(p);
}

int Mem_Write(int socket, const byte *buf, int length, const net_address_t *to) {
    auto it = lan.sockets.find(socket);
    if (it == lan.sockets.end()) return -1;
    LanMemPacket p{std::vector<unsigned char>(buf, buf + length), it->second.addr, *to};
    Send(p);
    // The full length is returned even for a dropped packet, so the sender sees no sign of the
    // loss.
    return length;
}

void Mem_Broadcast(int socket, const byte *buf, int length) {
    auto it = lan.sockets.find(socket);
    if (it == lan.sockets.end()) return;
    net_address_t from = it->second.addr;
    // Targets are collected before sending because Send calls the test's filter, which could open
    // or close sockets and upset a walk over the map. The sender is left out, and each target gets
    // a packet of its own to be logged and filtered.
    std::vector<net_address_t> targets;
    for (auto &entry : lan.sockets)
        if (entry.first != socket && PortOf(&entry.second.addr) == net_hostport) targets.push_back(entry.second.addr);
    for (const net_address_t &to : targets) Send(LanMemPacket{std::vector<unsigned char>(buf, buf + length), from, to});
}

const char *Mem_AddressToText(const net_address_t *addr) {
    // The buffer is shared, so the text holds until the next call.
    static char text[32];
    snprintf(text, sizeof text, "%s", LanMem_Text(*addr).c_str());
    return text;
}

int Mem_NameToAddress(const char *name, net_address_t *addr) {
    char ip[64];
    int port = net_hostport;
    const char *colon = strchr(name, ':');
    size_t n = colon ? size_t(colon - name) : strlen(name);
    if (n >= sizeof ip) return -1;
    memcpy(ip, name, n);
    ip[n] = 0;
    if (colon) port = atoi(colon + 1);
    bool ok;
    uint32_t host = ParseIp(ip, &ok);
    if (!ok) return -1;
    *addr = MakeAddress(host, port);
    return 0;
}

int Mem_TextToAddress(const char *text, net_address_t *addr) { return Mem_NameToAddress(text, addr); }

void Mem_SocketAddress(int socket, net_address_t *addr) { *addr = LanMem_SocketAddress(socket); }

void Mem_AddressToName(const net_address_t *addr, char *name, int size) {
    snprintf(name, size_t(size), "%s", LanMem_Text(*addr).c_str());
}

// Returns 0 for the same host and port, 1 for the same host with another port, and -1 for a
// different host or family.
int Mem_CompareAddresses(const net_address_t *a, const net_address_t *b) {
    if (a->family != b->family || IpOf(a) != IpOf(b)) return -1;
    return PortOf(a) == PortOf(b) ? 0 : 1;
}

int Mem_AddressPort(const net_address_t *addr) { return PortOf(addr); }

void Mem_SetAddressPort(net_address_t *addr, int port) {
    addr->data[0] = (unsigned char)(port >> 8);
    addr->data[1] = (unsigned char)port;
}

}  // namespace

void LanMem_Register(const char *serverHost, const char *clientHost) {
    bool ok;
    lan.serverHost = ParseIp(serverHost, &ok);
    lan.clientHost = lan.currentHost = ParseIp(clientHost, &ok);
    // The entries are matched by position, so their order has to follow the fields of
    // lan_driver_t.
    lan_driverTable[lan_driverCount++] = lan_driver_t{
        "MemLAN",         0,
        0,                Mem_Init,
        Mem_Shutdown,     Mem_Listen,
        Mem_OpenSocket,   Mem_CloseSocket,
        Mem_ConnectSocket, Mem_PendingSocket,
        Mem_Read,         Mem_Write,
        Mem_Broadcast,    Mem_AddressToText,
        Mem_TextToAddress, Mem_SocketAddress,
        Mem_AddressToName, Mem_NameToAddress,
        Mem_CompareAddresses, Mem_AddressPort,
        Mem_SetAddressPort,
    };
}

net_address_t LanMem_Address(const char *ip, int port) {
    bool ok;
    return MakeAddress(ParseIp(ip, &ok), port);
}

std::string LanMem_Text(const net_address_t &addr) {
    unsigned char b[4];
    memcpy(b, addr.data + 2, 4);
    char text[32];
    snprintf(text, sizeof text, "%u.%u.%u.%u:%d", b[0], b[1], b[2], b[3], PortOf(&addr));
    return text;
}

net_address_t LanMem_SocketAddress(int socket) {
    auto it = lan.sockets.find(socket);
    // An unknown socket gives an all-zero address. That covers the -1 held while there is no
    // control or accept socket.
    return it == lan.sockets.end() ? net_address_t{} : it->second.addr;
}

net_address_t LanMem_ControlAddress() { return LanMem_SocketAddress(lan.controlSocket); }
net_address_t LanMem_ListenAddress() { return LanMem_SocketAddress(lan.acceptSocket); }

void LanMem_AsServer(const std::function<void()> &fn) {
    uint32_t saved = lan.currentHost;
    lan.currentHost = lan.serverHost;
    fn();
    lan.currentHost = saved;
}

void LanMem_Inject(const net_address_t &from, const net_address_t &to, const std::vector<unsigned char> &data) {
    // Goes straight to the queues, so an injected packet is neither logged nor filtered.
    Deliver(LanMemPacket{data, from, to});
}

std::vector<LanMemPacket> &LanMem_Log() { return lan.log; }

void LanMem_SetFilter(std::function<LanMemFate(const LanMemPacket &)> filter) { lan.filter = std::move(filter); }

void LanMem_SetPump(std::function<void()> pump) { lan.pump = std::move(pump); }

int LanMem_SocketAt(const net_address_t &addr) {
    for (auto &entry : lan.sockets)
        if (SameAddress(entry.second.addr, addr)) return entry.first;
    return -1;
}

void LanMem_FailNextRead(int socket) { lan.sockets[socket].failNextRead = true; }

int LanMem_OpenSocketCount() { return int(lan.sockets.size()); }

// Sized before it is filled: growing by push_back and then insert makes
// g++ 12 at -O3 warn about a copy that cannot happen.
static std::vector<unsigned char> PacketWithHeader(const uint32_t *words, int count,
                                                   const std::vector<unsigned char> &data) {
    std::vector<unsigned char> p(size_t(4 * count) + data.size());
    for (int w = 0; w < count; w++)
        for (int b = 0; b < 4; b++) p[size_t(4 * w + b)] = (unsigned char)(words[w] >> (24 - 8 * b));
    std::copy(data.begin(), data.end(), p.begin() + 4 * count);
    return p;
}

std::vector<unsigned char> LanMem_Packet(uint32_t flags, uint32_t sequence, const std::vector<unsigned char> &data) {
    // The low bits of the first word hold the total length including the 8 header bytes, so flags
    // must not overlap them. Three data bytes give a length of 11.
    const uint32_t words[2] = {flags | uint32_t(8 + data.size()), sequence};
    return PacketWithHeader(words, 2, data);
}

std::vector<unsigned char> LanMem_Control(const std::vector<unsigned char> &body) {
    // A control header is one word, so a 5-byte body gives a length of 9.
    const uint32_t words[1] = {DGRAM_CONTROL | uint32_t(4 + body.size())};
    return PacketWithHeader(words, 1, body);
}

void LanMem_PutString(std::vector<unsigned char> &body, const char *s) {
    // The + 1 copies the terminating zero as well: "ab" adds three bytes.
    body.insert(body.end(), s, s + strlen(s) + 1);
}

void LanMem_PutLong(std::vector<unsigned char> &body, int v) {
    // Low byte first, unlike the packet headers: 0x01020304 is added as 04 03 02 01.
    for (int i = 0; i < 4; i++) body.push_back((unsigned char)(uint32_t(v) >> (8 * i)));
}
