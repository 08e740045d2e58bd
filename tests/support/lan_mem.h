// An in-memory LAN transport for the datagram driver, registered by the test
// binary only: sockets on made-up IPv4 hosts, packet queues, a log of every
// packet written, and hooks to drop, duplicate or answer packets.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "net/net_dgrm.h"

struct LanMemPacket {
    std::vector<unsigned char> data;
    net_address_t from;
    net_address_t to;
};

enum LanMemFate { LANMEM_DELIVER, LANMEM_DROP, LANMEM_DUPLICATE };

// Puts the transport in the LAN table; call before NET_Init. Sockets opened
// while listening belong to the server host, all others to the current host.
void LanMem_Register(const char *serverHost = "10.0.0.1", const char *clientHost = "10.0.0.2");

net_address_t LanMem_Address(const char *ip, int port);
std::string LanMem_Text(const net_address_t &addr);  // "a.b.c.d:port"
net_address_t LanMem_SocketAddress(int socket);
net_address_t LanMem_ControlAddress();  // the control socket's (on the client host)
net_address_t LanMem_ListenAddress();   // the accept socket's (on the server host)

// Runs `fn` with new sockets opened on the server host, as the server's
// accept would open them.
void LanMem_AsServer(const std::function<void()> &fn);

// Delivers a packet to whichever socket has address `to`.
void LanMem_Inject(const net_address_t &from, const net_address_t &to, const std::vector<unsigned char> &data);

// Every packet written or broadcast, in order, delivered or not.
std::vector<LanMemPacket> &LanMem_Log();

// Decides the fate of each written packet (deliver when unset).
void LanMem_SetFilter(std::function<LanMemFate(const LanMemPacket &)> filter);

// Runs when a socket is read while nothing waits for it; not re-entered.
void LanMem_SetPump(std::function<void()> pump);

// The socket bound at an address, or -1.
int LanMem_SocketAt(const net_address_t &addr);

// The next Read of this socket returns -1.
void LanMem_FailNextRead(int socket);

int LanMem_OpenSocketCount();

// Packet builders: a data-path packet and a control packet, big-endian headers.
std::vector<unsigned char> LanMem_Packet(uint32_t flags, uint32_t sequence, const std::vector<unsigned char> &data);
std::vector<unsigned char> LanMem_Control(const std::vector<unsigned char> &body);
void LanMem_PutString(std::vector<unsigned char> &body, const char *s);
void LanMem_PutLong(std::vector<unsigned char> &body, int v);
