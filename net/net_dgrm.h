// The datagram driver: driver 1, the packet protocol for remote play, and the
// table of LAN transports that carry its packets.
#pragma once

#include "net/net.h"

// One LAN transport. The program registers none; tests register an
// in-memory one before NET_Init.
struct lan_driver_t {
    const char *name;
    int initialized;
    int controlSocket;
    int (*Init)();  // the control socket, or -1 when unavailable
    void (*Shutdown)();
    void (*Listen)(int state);
    int (*OpenSocket)(int port);  // port 0: any; the socket or -1
    void (*CloseSocket)(int socket);
    int (*ConnectSocket)(int socket, const net_address_t *addr);  // -1 on failure
    int (*PendingSocket)();  // a listening socket holding an incoming packet, or -1
    // Bytes read (at most `length`), 0 when nothing is waiting, -1 on error.
    int (*Read)(int socket, byte *buf, int length, net_address_t *from);
    int (*Write)(int socket, const byte *buf, int length, const net_address_t *to);  // -1 on failure
    void (*Broadcast)(int socket, const byte *buf, int length);
    const char *(*AddressToText)(const net_address_t *addr);
    int (*TextToAddress)(const char *text, net_address_t *addr);
    void (*SocketAddress)(int socket, net_address_t *addr);
    void (*AddressToName)(const net_address_t *addr, char *name, int size);
    int (*NameToAddress)(const char *name, net_address_t *addr);  // -1 when it cannot be resolved
    // 0 same host and port, positive same host and another port, negative another host.
    int (*CompareAddresses)(const net_address_t *a, const net_address_t *b);
    int (*AddressPort)(const net_address_t *addr);
    void (*SetAddressPort)(net_address_t *addr, int port);
};

constexpr int MAX_LAN_DRIVERS = 8;

extern lan_driver_t lan_driverTable[MAX_LAN_DRIVERS];
extern int lan_driverCount;
extern int lan_currentDriver;

// Packet header: a big-endian word of flags and the packet length (header
// included), then for everything but control packets a big-endian sequence.
constexpr uint32_t DGRAM_LENGTH_MASK = 0x0000ffff;
constexpr uint32_t DGRAM_FLAG_MASK = 0xffff0000;
constexpr uint32_t DGRAM_DATA = 0x00010000;
constexpr uint32_t DGRAM_ACK = 0x00020000;
constexpr uint32_t DGRAM_EOM = 0x00080000;
constexpr uint32_t DGRAM_UNRELIABLE = 0x00100000;
constexpr uint32_t DGRAM_CONTROL = 0x80000000;

constexpr int DGRAM_HEADER_SIZE = 8;
constexpr int DGRAM_MAX_DATA = 1024;
constexpr int DGRAM_PACKET_SIZE = DGRAM_HEADER_SIZE + DGRAM_MAX_DATA;

constexpr int NET_CONTROL_VERSION = 3;
constexpr const char *NET_GAME_NAME = "KORVA";

enum control_command_t {
    CTRL_CONNECT_REQ = 0x01,
    CTRL_SERVER_INFO_REQ = 0x02,
    CTRL_PLAYER_INFO_REQ = 0x03,
    CTRL_RULE_INFO_REQ = 0x04,
    CTRL_ACCEPT = 0x81,
    CTRL_REJECT = 0x82,
    CTRL_SERVER_INFO = 0x83,
    CTRL_PLAYER_INFO = 0x84,
    CTRL_RULE_INFO = 0x85,
};

extern int datagram_driverIndex;
extern uint32_t banAddress;  // network order; 0 = off
extern uint32_t banAddressMask;

extern int packetsSent;
extern int packetsReSent;
extern int packetsReceived;
extern int receivedDuplicateCount;
extern int shortPacketCount;
extern int droppedDatagrams;

// Shared by the traffic and the control halves of the driver.
inline void PutBigLong(byte *p, uint32_t v) {
    p[0] = byte(v >> 24);
    p[1] = byte(v >> 16);
    p[2] = byte(v >> 8);
    p[3] = byte(v);
}
inline uint32_t GetBigLong(const byte *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
void Datagram_Stats_f();

int Datagram_Init();
void Datagram_Listen(int state);
void Datagram_SearchServers(int transmit);
ksocket_t *Datagram_Connect(const char *host);
ksocket_t *Datagram_AcceptNewConnection();
int Datagram_GetMessage(ksocket_t *sock);
int Datagram_SendMessage(ksocket_t *sock, const sizebuf_t *message);
int Datagram_SendUnreliableMessage(ksocket_t *sock, const sizebuf_t *message);
int Datagram_CanSendMessage(ksocket_t *sock);
int Datagram_CanSendUnreliableMessage(ksocket_t *sock);
void Datagram_Close(ksocket_t *sock);
void Datagram_Shutdown();
